#include "io/exchange/PlyFileLoader.h"

#include "io/exchange/ExchangeCommon.h"
#include "topology/MeshFileCheck.h"
#include "topology/OpenMeshUtility.h"

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <set>
#include <sstream>
#include <vector>

namespace Zenthor {
namespace IO {

namespace {

// What the header declares that the readers do not take: elements other than vertices and
// faces, and properties beside positions, normals, colours, texture coordinates and corners.
std::vector<std::string> UnreadPlyParts(const std::string& path)
{
    std::vector<std::string> found;
    std::ifstream file(path, std::ios::binary);
    std::string head(1 << 16, '\0');
    file.read(&head[0], std::streamsize(head.size()));
    head.resize(std::size_t(file.gcount()));
    const std::size_t mark = Topology::byteOrderMark(reinterpret_cast<const unsigned char*>(head.data()), head.size());
    const std::size_t end = head.find("end_header", mark);
    if (end == std::string::npos) return found;
    static const std::set<std::string> kVertex = {"x",  "y", "z", "nx", "ny",        "nz",       "red", "green",
                                                  "blue", "u", "v", "s",  "t", "texture_u", "texture_v"};
    std::istringstream lines(head.substr(mark, end - mark));
    std::string line, element;
    std::vector<std::string> vertexNames, vertexExtras, faceExtras;
    for (std::getline(lines, line); std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::string keyword;
        words >> keyword;
        if (keyword == "element") {
            std::string count;
            words >> element >> count;
            if (element != "vertex" && element != "face")
                found.push_back("the PLY element '" + element + "' (" + count + (count == "1" ? " record" : " records") +
                                ") is not read");
        } else if (keyword == "property") {
            std::vector<std::string> rest;
            for (std::string w; words >> w;) rest.push_back(w);
            const std::string name = rest.empty() ? std::string() : rest.back();
            if (element == "vertex") vertexNames.push_back(name);
            if (element == "face" && name != "vertex_indices" && name != "vertex_index")
                faceExtras.push_back("'" + name + "'");
        }
    }
    // A colour or a normal is read only whole.
    const auto whole = [&](std::initializer_list<const char*> parts) {
        for (const char* part : parts)
            if (std::find(vertexNames.begin(), vertexNames.end(), part) == vertexNames.end()) return false;
        return true;
    };
    const bool colour = whole({"red", "green", "blue"}), normal = whole({"nx", "ny", "nz"});
    for (const std::string& name : vertexNames) {
        const bool colourPart = name == "red" || name == "green" || name == "blue";
        const bool normalPart = name == "nx" || name == "ny" || name == "nz";
        if (!kVertex.count(name) || (colourPart && !colour) || (normalPart && !normal))
            vertexExtras.push_back("'" + name + "'");
    }
    const auto list = [](const std::vector<std::string>& names) {
        std::string text;
        for (const std::string& n : names) text += (text.empty() ? "" : ", ") + n;
        return text;
    };
    if (!vertexExtras.empty())
        found.push_back("the PLY vertex properties " + list(vertexExtras) + " are not read");
    if (!faceExtras.empty()) found.push_back("the PLY face properties " + list(faceExtras) + " are not read");
    return found;
}

}  // namespace

class PlyFileLoader::Impl {
public:
    explicit Impl(LoadReport& report) : report(report) {}
    LoadReport& report;
    GroupQueue queue;
};

PlyFileLoader::PlyFileLoader() : m_impl(nullptr) { GetMeshIOService()->RegisterFileLoader(this); }

PlyFileLoader::PlyFileLoader(LoadReport& report) : m_impl(new Impl(report)) {}

PlyFileLoader::~PlyFileLoader() {
    if (!m_impl) GetMeshIOService()->DeregisterFileLoader(this);
    delete m_impl;
}

const wchar_t* PlyFileLoader::FileExtension() const { return L"ply"; }

std::unique_ptr<IFileLoader> PlyFileLoader::NewLoad(LoadReport& report) const {
    return std::unique_ptr<IFileLoader>(new PlyFileLoader(report));
}

Objects::Model* PlyFileLoader::LoadStream(const std::wstring& path, MeshStatus& status) {
    return LoadStreamCounted(path, status, nullptr);
}

Objects::Model* PlyFileLoader::LoadStreamCounted(const std::wstring& path, MeshStatus& status,
                                                 Topology::ReadProgress* progress) {
    status = Corrupted;
    if (!m_impl) return nullptr;  // the registered loader reads nothing itself
    LoadReport& report = m_impl->report;
    // The topology reader checks the header's counts against the file before reading.
    std::uint64_t damaged = 0;
    Topology::MeshFileReport found;
    Objects::Model* model =
        Topology::OpenMeshUtility::ReadToRawMesh(NarrowPath(path).c_str(), &damaged, &found, progress);
    if (!model) {
        ReportFailure(path,
                      "not a readable PLY file: " +
                          (found.failure.empty() ? std::string("the file is malformed") : found.failure),
                      report);
        return nullptr;
    }
    const std::string name = NarrowPath(path);
    if (damaged)
        report.ReportLoss(name + ": " + std::to_string(damaged) +
                          " PLY faces have fewer than three corners or name a vertex the file does not "
                          "hold; they are left out");
    if (found.repeatedCorners)
        report.ReportLoss(name + ": " + std::to_string(found.repeatedCorners) +
                          " PLY faces name one vertex twice; they are left out");
    if (found.refusedFaces)
        report.ReportLoss(name + ": " + std::to_string(found.refusedFaces) +
                          " PLY faces could not be joined to the others (they would give an edge more "
                          "than two faces or turn against their neighbours); they are left out");
    for (const std::string& part : UnreadPlyParts(name)) report.ReportLoss(name + ": " + part);
    m_impl->queue.Clear();
    for (Objects::Group* group : model->groups) {
        if (auto* node = dynamic_cast<Objects::Node*>(group)) m_impl->queue.Push(node);
        else delete group;
    }
    model->groups.clear();
    status = InProgress;
    return model;
}

Objects::Group* PlyFileLoader::ReadGroup() { return m_impl ? m_impl->queue.Pop() : nullptr; }

void PlyFileLoader::UnloadStream() {
    if (m_impl) m_impl->queue.Clear();
}

bool PlyFileLoader::EndOfStream() const { return !m_impl || m_impl->queue.Empty(); }

static PlyFileLoader plyFileLoader;

}  // namespace IO
}  // namespace Zenthor
