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

// What the header declares that the readers do not take.
std::vector<std::string> UnreadPlyParts(const std::string& path) { return Topology::unreadPlyParts(path); }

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
