#include "graphics/tools/ZvmBorderInfoTool.h"

#include "algorithm/repair/ZvmBorderInfoBuilder.h"
#include "core/Kernel.h"
#include "graphics/objects/ZvmSimpleMesh.h"
#include "graphics/system/Utils/MeshUtils.h"
#include "graphics/system/ZvmSubRenderNode.h"
#include "graphics/tools/ZvmBorderInfoMesh.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <chrono>
#include <memory>

namespace Zenthor {
namespace Graphics {

using KVX::Objects::AutoPtr;
using Quarvel::Dorimund::Common::ZVUUID;

namespace {
const char* const kBorderInfoSource = "src/graphics/tools/zvmborderinfotool";

// The scene keeps the tables of changed cells up to date through this hook.
const bool kUpdaterSet = [] {
    ZvmScene::SetBorderInfoUpdater([](const std::set<ZVUUID>& cells, KVX::Graphics::ZVMRenderNode* model) {
        ZvmBorderInfoTool::UpdateBorderInfo(cells, model);
    });
    return true;
}();
} // namespace

Algorithm::HalfEdgeMesh* OMeshFromSubRenderNode(KVX::Graphics::ZvmSubRenderNode* cell)
{
    if (!cell)
        return nullptr;
    AutoPtr<ZvmSimpleMesh> display = Utils::GetSimpleMesh(cell, 15);
    if (!display || !display->VertexBuffer() || !display->IndexBuffer())
        return nullptr;
    const KVX::Devices::AVertexBuffer& vertices = *display->VertexBuffer();
    const KVX::Devices::AIndexBuffer& indices = *display->IndexBuffer();
    const std::uint32_t vertexCount = vertices.VertexCount();
    const std::uint32_t indexCount = indices.IndexCount();
    const float* words = vertices.Data();
    if (indexCount % 3 != 0 || (vertexCount > 0 && !words) || vertices.Stride() < 3)
        return nullptr;
    for (std::uint32_t i = 0; i < indexCount; ++i)
        if (indices.Index(i) >= vertexCount)
            return nullptr;
    std::unique_ptr<Algorithm::HalfEdgeMesh> mesh(new Algorithm::HalfEdgeMesh);
    mesh->request_vertex_status();
    mesh->request_edge_status();
    mesh->request_face_status();
    mesh->reserve(vertexCount + 1, indexCount / 2 + 1, indexCount / 3 + 1);
    std::vector<Algorithm::HalfEdgeMesh::VertexHandle> handles(vertexCount);
    for (std::uint32_t v = 0; v < vertexCount; ++v) {
        const float* p = words + std::size_t(v) * vertices.Stride();
        handles[v] = mesh->add_vertex(Algorithm::HalfEdgeMesh::Point(p[0], p[1], p[2]));
    }
    for (std::uint32_t i = 0; i + 2 < indexCount; i += 3)
        mesh->add_face(handles[indices.Index(i)], handles[indices.Index(i + 1)], handles[indices.Index(i + 2)]);
    return mesh.release();
}

ZvmBorderInfoTool::ZvmBorderInfoTool(IViewport* viewport) : ZvmTool_Imp<ITool>(viewport, Models, false, true)
{
    (void)kUpdaterSet;
}

bool ZvmBorderInfoTool::InternalDoOperation()
{
    if (!mViewport || !mScene)
        return false;
    AutoPtr<KVX::Graphics::ZVMRenderNode> model = mScene->getMainModelInternal();
    if (!model)
        return false;
    Objects::ZvmBorderInfo* table = model->GetBorderInfo();
    if (!table || table->IsInitialized())
        return false;
    table->Clear();
    return BuildBorderInfo(model->GetSubRenderNodes(), model.get());
}

bool ZvmBorderInfoTool::BuildBorderInfo(const std::vector<AutoPtr<KVX::Graphics::ZvmSubRenderNode>>& cells,
                                        KVX::Graphics::ZVMRenderNode* model)
{
    if (!model || cells.empty() || !model->GetBorderInfo())
        return false;
    const auto start = std::chrono::system_clock::now();
    Core::ILogger* logger = Core::Kernel::Instance()->Logger();
    if (logger)
        logger->Log(Core::ZvmLogDebug, kBorderInfoSource, 146, nullptr,
                    L"Start building border information, there are total %d nodes.", int(cells.size()));
    Algorithm::ZvmBorderInfoBuilder builder(model->BoundingBox(), model->GetBorderInfo());
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, cells.size(), 1),
        [&](const tbb::blocked_range<std::size_t>& range) {
            for (std::size_t i = range.begin(); i != range.end(); ++i) {
                if (!cells[i])
                    continue;
                std::unique_ptr<Algorithm::HalfEdgeMesh> mesh(OMeshFromSubRenderNode(cells[i].get()));
                builder.ProcessNode(mesh.get(), cells[i]->Identifier());
            }
        },
        tbb::auto_partitioner());
    builder.Update();
    const double seconds = std::chrono::duration<double>(std::chrono::system_clock::now() - start).count();
    if (logger)
        logger->Log(Core::ZvmLogDebug, kBorderInfoSource, 170, nullptr, L"finished building border information in %f seconds.",
                    seconds);
    return true;
}

bool ZvmBorderInfoTool::UpdateBorderInfo(const std::set<ZVUUID>& changedCells, KVX::Graphics::ZVMRenderNode* model)
{
    if (changedCells.empty() || !model)
        return false;
    Objects::ZvmBorderInfo* table = model->GetBorderInfo();
    if (!table || !table->IsInitialized())
        return false;
    std::vector<AutoPtr<KVX::Graphics::ZvmSubRenderNode>> rebuild;
    std::set<ZVUUID> taken;
    for (const ZVUUID& id : changedCells) {
        const std::set<ZVUUID>* neighbours = table->FindNodeDependencies(id);
        if (!neighbours)
            continue;
        for (const ZVUUID& other : *neighbours) {
            if (changedCells.count(other) || !taken.insert(other).second)
                continue;
            if (AutoPtr<KVX::Graphics::ZvmSubRenderNode> cell = model->GetSubRenderNode(other))
                rebuild.push_back(cell);
        }
    }
    for (const ZVUUID& id : changedCells)
        table->RemoveNode(id);
    for (const ZVUUID& id : changedCells)
        if (AutoPtr<KVX::Graphics::ZvmSubRenderNode> cell = model->GetSubRenderNode(id))
            rebuild.push_back(cell);
    return BuildBorderInfo(rebuild, model);
}

} // namespace Graphics
} // namespace Zenthor
