#include "io/exchange/PlyFileLoader.h"

#include "io/exchange/ExchangeCommon.h"
#include "topology/OpenMeshUtility.h"

namespace Zenthor {
namespace IO {

class PlyFileLoader::Impl {
public:
    GroupQueue queue;
};

PlyFileLoader::PlyFileLoader() : m_impl(new Impl) { GetMeshIOService()->RegisterFileLoader(this); }

PlyFileLoader::~PlyFileLoader() {
    GetMeshIOService()->DeregisterFileLoader(this);
    delete m_impl;
}

const wchar_t* PlyFileLoader::FileExtension() const { return L"ply"; }

Objects::Model* PlyFileLoader::LoadStream(const std::wstring& path, MeshStatus& status) {
    return LoadStreamCounted(path, status, nullptr);
}

Objects::Model* PlyFileLoader::LoadStreamCounted(const std::wstring& path, MeshStatus& status,
                                                 Topology::ReadProgress* progress) {
    status = Corrupted;
    // The topology reader checks the header's counts against the file before reading.
    std::uint64_t damaged = 0;
    Objects::Model* model = Topology::OpenMeshUtility::ReadToRawMesh(NarrowPath(path).c_str(), &damaged, progress);
    if (!model) {
        ReportFailure(path, "not a readable PLY file: bad header, or counts the file does not hold, or a bad index or coordinate, or the file was shortened while it was read");
        return nullptr;
    }
    if (damaged)
        GetMeshIOService()->ReportLoadLoss(NarrowPath(path) + ": " + std::to_string(damaged) +
                                           " PLY faces have fewer than three corners or name a vertex the file does not "
                                           "hold; they are left out");
    m_impl->queue.Clear();
    for (Objects::Group* group : model->groups) {
        if (auto* node = dynamic_cast<Objects::Node*>(group)) m_impl->queue.Push(node);
        else delete group;
    }
    model->groups.clear();
    status = InProgress;
    return model;
}

Objects::Group* PlyFileLoader::ReadGroup() { return m_impl->queue.Pop(); }

void PlyFileLoader::UnloadStream() { m_impl->queue.Clear(); }

bool PlyFileLoader::EndOfStream() const { return m_impl->queue.Empty(); }

static PlyFileLoader plyFileLoader;

}  // namespace IO
}  // namespace Zenthor
