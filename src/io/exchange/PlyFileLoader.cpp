#include "io/exchange/PlyFileLoader.h"

#include "io/exchange/ExchangeCommon.h"
#include "io/exchange/ObjParser.h"
#include "objects/Model.h"
#include "objects/Util.h"
#include "topology/MeshFileCheck.h"
#include "topology/OpenMeshUtility.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <set>
#include <sstream>
#include <vector>

namespace Zenthor {
namespace IO {

namespace {

// What the header declares that the readers do not take.
std::vector<std::string> UnreadPlyParts(const std::string& path) { return Topology::unreadPlyParts(path); }

// The picture a "comment TextureFile" line names becomes the texture of the model's material,
// when the vertices have texture coordinates to lay it on; what cannot be taken is named.
void TakeTextureFile(const std::string& path, Objects::Model& model, LoadReport& report)
{
    const std::vector<std::string> names = Topology::plyTextureFiles(path);
    if (names.empty()) return;
    const std::string& name = names.front();
    if (names.size() > 1) {
        std::string others;
        for (std::size_t i = 1; i < names.size(); ++i) others += (i > 1 ? ", '" : "'") + names[i] + "'";
        report.ReportLoss(path + ": the PLY names " + std::to_string(names.size()) + " pictures; only the first ('" +
                          name + "') is taken, not " + others);
    }
    bool textured = false;
    for (Objects::Group* group : model.groups) {
        const auto* node = dynamic_cast<const Objects::Node*>(group);
        textured = textured || (node && node->mesh.textureCoordsSize() > 0);
    }
    if (!textured) {
        report.ReportLoss(path + ": the picture '" + name + "' the PLY names is not taken: its vertices have no "
                                 "texture coordinates");
        return;
    }
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
    const std::string picture = ObjParser::ResolvePath(folder, name);
    const std::wstring wide = Objects::Util::PathToWide(picture);
    if (!IsPictureFile(wide)) {
        report.ReportWarning("texture '" + name + "' named by the PLY " +
                             (QFileInfo::exists(QFile::decodeName(picture.c_str())) ? "is not a picture"
                                                                                     : "not found") +
                             "; the material stays untextured");
        return;
    }
    for (Objects::RawMaterial& material : model.materials) material.textureTag(wide.c_str());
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
    if (found.extraFaces)
        report.ReportLoss(name + ": the PLY holds " + std::to_string(found.extraFaces) + " faces more than the " +
                          std::to_string(found.declaredFaces) + " its header counts; they are left out");
    if (found.texcoordMismatches)
        report.ReportLoss(name + ": " + std::to_string(found.texcoordMismatches) +
                          " PLY faces do not give two texture coordinates for each corner; their corners keep "
                          "their vertices' own");
    for (const std::string& part : UnreadPlyParts(name)) report.ReportLoss(name + ": " + part);
    TakeTextureFile(name, *model, report);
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
