#include "graphics/tools/selection/ZvmBrushSelectionTool.h"

#include "core/Kernel.h"
#include "graphics/objects/ZvmEffectsUtil.h"
#include "graphics/system/TGSController.h"
#include "graphics/system/Utils/KernelBridges.h"
#include "graphics/system/ZVMRenderNode.h"
#include "graphics/system/ZvmSubRenderNode.h"
#include "graphics/tools/ZvmOpenMeshROI.h"
#include "graphics/tools/selection/ZvmBrushSelectionProbe.h"
#include "platform/kvx/graphics/GeometryNode.h"

#include <tbb/parallel_for_each.h>

#include <cstdio>
#include <deque>
#include <stdexcept>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Zenthor {
namespace Graphics {

using KVX::Graphics::ZVMRenderNode;
using KVX::Objects::AutoPtr;
typedef ZvmOpenMeshROI::Mesh RegionMesh;

namespace {

IResourceQuery* resourceQuery()
{
    TGSController* controller = GetTGSCtrl(nullptr);
    return controller ? controller->resourceQuery() : nullptr;
}

void waypoint(const wchar_t* name)
{
    if (Core::Kernel* kernel = Core::Kernel::Instance())
        kernel->ProfilerWaypoint(name);
}

} // namespace

ZvmBrushSelectionTool::ZvmBrushSelectionTool(IViewport* viewport, SceneItemType)
    : mBrushScene(viewport ? viewport->getScene() : nullptr), mBrushViewport(viewport), mSelection(mBrushScene)
{
    if (mBrushScene)
        mBrushScene->Register(this);
    mPickTool = FacePicker::CreatePicker(viewport, Models);
    Objects::Color4 preview(1.0f, 1.0f, 0.0f, 0.8f);
    if (TGSController* controller = GetTGSCtrl(nullptr))
        if (IConfigController* config = controller->configController())
            preview = config->SelectionPreviewColor();
    mHoverEffect = ZvmEffectsUtil::createBasicMaterialEffect(KVX::vec4<float>(preview.r, preview.g, preview.b, preview.a), true);
}

ZvmBrushSelectionTool::~ZvmBrushSelectionTool()
{
    if (mBrushScene)
        mBrushScene->Unregister(this);
    std::lock_guard<std::recursive_mutex> hold(mBrushMutex);
    mRegion = nullptr;
    mHoverOverlay = nullptr;
}

AutoPtr<ZvmOpenMeshROI> ZvmBrushSelectionTool::Region() const { return mRegion; }

void ZvmBrushSelectionTool::StartOperation()
{
    ResumeOperation();
    BuildROI();
}

void ZvmBrushSelectionTool::EndOperation()
{
    SuspendOperation();
    std::lock_guard<std::recursive_mutex> hold(mBrushMutex);
    mRegion = nullptr;
    mBrushedFaces.clear();
    mRegionPrebuilt = false;
}

void ZvmBrushSelectionTool::SuspendOperation()
{
    mSuspended = true;
    if (mHoverOverlay && mBrushScene) {
        AutoPtr<KVX::Graphics::ItemChangePacket> packet(new KVX::Graphics::ItemChangePacket(mHoverOverlay.get()));
        packet->SetFlags(KVX::Graphics::CF_RemoveNode);
        mBrushScene->changeNode(packet.get(), ToolFeedback);
    }
    mHoverOverlay = nullptr;
}

ISelector* ZvmBrushSelectionTool::EditSelector()
{
    throw std::runtime_error("The method or operation is not implemented.");
}

void ZvmBrushSelectionTool::Clear()
{
    std::lock_guard<std::recursive_mutex> hold(mBrushMutex);
    mRegion = nullptr;
    mBrushedFaces.clear();
    mRegionPrebuilt = false;
}

bool ZvmBrushSelectionTool::HasEnoughSysMemory()
{
    IResourceQuery* query = resourceQuery();
    if (!query)
        return true;
    const double total = double(query->TotalSysMemorySize());
    if (total <= 0.0)
        return true;
    return double(query->AvailableSysMemorySize()) / total > 1.0 - double(mMemoryShare);
}

void ZvmBrushSelectionTool::SetSelectionRadius(float r)
{
    mRingRadius = BrushSelectionProbe::NextRadius(mRingRadius, r, mBrushedFaces.size());
}

void ZvmBrushSelectionTool::NodeStateChanged(ARenderNode* node, unsigned flags, SceneItemType item)
{
    std::lock_guard<std::recursive_mutex> hold(mBrushMutex);
    if (BrushSelectionProbe::ChangeResetsRegion(mRegion.get(), mRegion && mRegion->mMesh, node, flags, int(item)))
        mRegionStale = true;
}

// ---- region ----

void ZvmBrushSelectionTool::BuildROI()
{
    TGSController* controller = GetTGSCtrl(nullptr);
    IConfigController* config = controller ? controller->configController() : nullptr;
    if (!mBrushScene || !config || !config->PrebuildROI())
        return;
    waypoint(L"BUILDING WRAP-AROUND BRUSH MODEL ROI");
    AutoPtr<ZVMRenderNode> model = mBrushScene->getMainModelInternal();
    if (!model)
        return;
    if (IResourceQuery* query = resourceQuery()) {
        const double needed = double(model->VertexCount()) / 1000000.0 * 1.2 * 400.0 * 1024.0 * 1024.0;
        if (needed > double(query->AvailableSysMemorySize())) {
            waypoint(L"BUILD ROI FAILED: INSUFFICIENT MEMORY");
            return;
        }
    }
    std::lock_guard<std::recursive_mutex> hold(mBrushMutex);
    mRegion = new ZvmOpenMeshROI(mBrushScene);
    std::vector<AutoPtr<KVX::Graphics::ZvmSubRenderNode>> cells;
    model->GetSubRenderNodes(cells);
    for (const auto& cell : cells)
        mRegion->AddNode(IZvmROI::NodePtr(cell.get()), false, false);
    mRegionPrebuilt = true;
    waypoint(L"BUILD ROI COMPLETE");
}

void ZvmBrushSelectionTool::dropStaleRegion()
{
    if (!mRegionStale)
        return;
    mRegion = nullptr;
    mBrushedFaces.clear();
    mRegionPrebuilt = false;
    mRegionStale = false;
}

bool ZvmBrushSelectionTool::PrepareROI(float x, float y)
{
    mBrushedFaces.clear();
    if (!mBrushScene || !mBrushScene->getMainModelInternal())
        return false;
    Objects::OctreeNodeAddress address;
    int face = -1;
    if (!mPickTool || !mPickTool->GetHitPoint(x, y, address, face))
        return false;
    AutoPtr<KVX::Graphics::ZvmSubRenderNode> cell = mBrushScene->findNode(address);
    if (!cell)
        return false;
    mHoveredNode = cell.get();
    mHoveredFace = face;
    if (!mRegionPrebuilt) {
        bool lowMemory = false;
        if (mRegion && mRegion->RefNodes().size() > 1) {
            lowMemory = !HasEnoughSysMemory();
            if (lowMemory) {
                std::printf("Not enough memory, releasing memory...\n");
                std::fflush(stdout);
                mRegion = nullptr;
                mBrushedFaces.clear();
                mRegionPrebuilt = false;
                mHoveredFace = -1;
            }
        }
        if (!mRegion || lowMemory)
            mRegion = new ZvmOpenMeshROI(mBrushScene);
        if (!mRegion->Contains(IZvmROI::NodePtr(cell.get())))
            mRegion->AddNode(IZvmROI::NodePtr(cell.get()), false, false);
    }
    return mHoveredNode && mHoveredFace >= 0;
}

bool ZvmBrushSelectionTool::GetTrianglesInRegion()
{
    if (!mRegion || !mRegion->mMesh || mHoveredFace == -1 || !mHoveredNode)
        return false;
    mBrushedFaces.clear();
    const int seed = mRegion->GetROIFaceIndex(IZvmROI::NodePtr(mHoveredNode.get()), unsigned(mHoveredFace));
    if (seed < 0)
        return false;
    RegionMesh& mesh = *mRegion->mMesh;
    if (seed >= int(mesh.n_faces()))
        return false;
    mBrushedFaces.insert(seed);
    std::deque<std::pair<int, int>> queue;
    for (auto v = mesh.fv_iter(OpenMesh::FaceHandle(seed)); v.is_valid(); ++v)
        queue.emplace_back(v->idx(), 1);
    std::unordered_set<int> visited;
    while (!queue.empty()) {
        const std::pair<int, int> item = queue.front();
        queue.pop_front();
        if (item.second > mRingRadius || visited.count(item.first))
            continue;
        // Pulls in the cells across a cell border; the mesh may grow.
        mRegion->CheckAndAddDependency(item.first);
        visited.insert(item.first);
        RegionMesh& grown = *mRegion->mMesh;
        const OpenMesh::VertexHandle v(item.first);
        for (auto f = grown.vf_iter(v); f.is_valid(); ++f)
            mBrushedFaces.insert(f->idx());
        for (auto n = grown.vv_iter(v); n.is_valid(); ++n)
            queue.emplace_back(n->idx(), item.second + 1);
    }
    return true;
}

bool ZvmBrushSelectionTool::FindEdgeLoop(bool onlyLoop)
{
    if (mBrushedFaces.empty() || !mRegion || !mRegion->mMesh)
        return false;
    RegionMesh* mesh = mRegion->mMesh;
    OpenMesh::HalfedgeHandle start;
    for (int f : mBrushedFaces) {
        if (f < 0 || f >= int(mesh->n_faces()))
            continue;
        for (auto h = mesh->fh_iter(OpenMesh::FaceHandle(f)); h.is_valid(); ++h) {
            const OpenMesh::HalfedgeHandle across = mesh->opposite_halfedge_handle(*h);
            if (mesh->is_boundary(across) && !mRegion->isNodeBoundary(mesh->from_vertex_handle(across).idx())) {
                start = across;
                break;
            }
        }
        if (start.is_valid())
            break;
    }
    if (!start.is_valid()) {
        if (onlyLoop)
            mBrushedFaces.clear();
        return false;
    }
    FaceSet aside;
    aside.swap(mBrushedFaces);
    for (int pass = 0; pass < 2; ++pass) {
        mBrushedFaces.clear();
        OpenMesh::HalfedgeHandle h = start;
        // A loop has at most as many halfedges as the mesh; the bound also ends a walk that
        // the growing mesh would keep from closing.
        std::size_t steps = 0;
        do {
            mRegion->CheckAndAddDependency(mRegion->mMesh->to_vertex_handle(h).idx());
            mesh = mRegion->mMesh;
            if (!mesh->is_boundary(h)) {
                mBrushedFaces.clear(); // a neighbour cell closed the gap
                break;
            }
            const OpenMesh::FaceHandle inside = mesh->face_handle(mesh->opposite_halfedge_handle(h));
            if (inside.is_valid())
                mBrushedFaces.insert(inside.idx());
            for (auto f = mesh->vf_iter(mesh->to_vertex_handle(h)); f.is_valid(); ++f)
                mBrushedFaces.insert(f->idx());
            h = mesh->next_halfedge_handle(h);
        } while (h != start && ++steps <= mesh->n_halfedges());
    }
    if (!onlyLoop)
        for (int f : aside)
            mBrushedFaces.insert(f);
    return true;
}

void ZvmBrushSelectionTool::RemoveHiddenTriangles()
{
    if (!mRegion)
        return;
    FaceSet visible;
    tbb::parallel_for_each(mBrushedFaces.begin(), mBrushedFaces.end(), [&](int f) {
        if (!mRegion->isFaceHidden(f))
            visible.insert(f);
    });
    mBrushedFaces.swap(visible);
}

void ZvmBrushSelectionTool::BuildSelectionSet()
{
    mSelection.Clear();
    if (!mRegion || mBrushedFaces.empty())
        return;
    tbb::parallel_for_each(mBrushedFaces.begin(), mBrushedFaces.end(), [&](int f) {
        KVX::Graphics::ARenderNode* cell = nullptr;
        const int face = mRegion->GetNodeFaceIndex(unsigned(f), cell);
        if (face >= 0 && cell)
            mSelection.AppendNodeFace(cell, face);
    });
}

void ZvmBrushSelectionTool::UpdateHoveringNode()
{
    if (!mBrushScene)
        return;
    if (mBrushedFaces.empty() || !mRegion || !mRegion->mMesh) {
        if (mHoverOverlay) {
            AutoPtr<KVX::Graphics::ItemChangePacket> packet(new KVX::Graphics::ItemChangePacket(mHoverOverlay.get()));
            packet->SetFlags(KVX::Graphics::CF_Hide);
            mBrushScene->changeNode(packet.get(), ToolFeedback);
        }
        return;
    }
    AutoPtr<KVX::Devices::SimpleMesh> mesh = OpenMeshUtils::GenerateSimpleMeshForOMTris(*mRegion->mMesh, mBrushedFaces);
    AutoPtr<ZVMRenderNode> model = mBrushScene->getMainModelInternal();
    KVX::Objects::SharedMatrix* matrix = model ? model->WorldMatrix() : nullptr;
    if (!mHoverOverlay) {
        mHoverOverlay = new KVX::Graphics::GeometryNode;
        mHoverOverlay->RenderGeometry(mesh.get());
        mHoverOverlay->EffectInst(mHoverEffect.get());
        if (matrix)
            mHoverOverlay->WorldMatrix(matrix);
        mBrushScene->addSceneItem(mHoverOverlay.get(), ToolFeedback);
    } else {
        AutoPtr<KVX::Graphics::ItemChangePacket> packet(new KVX::Graphics::ItemChangePacket(mHoverOverlay.get()));
        packet->SetFlags(KVX::Graphics::CF_NewGeometry | KVX::Graphics::CF_NewMatrix | KVX::Graphics::CF_Show);
        packet->NewGeometry(mesh.get());
        packet->NewMatrix(matrix);
        mBrushScene->changeNode(packet.get(), ToolFeedback);
    }
}

// ---- hover and select ----

bool ZvmBrushSelectionTool::Hover(float x, float y)
{
    if (mSuspended || mBusy)
        return false;
    const Objects::Vector2<float> point(x, y);
    if (point == mLastHoverPoint && mRingRadius == mLastRingRadius)
        return true;
    mLastHoverPoint = point;
    mLastRingRadius = mRingRadius;
    mBusy = true;
    std::lock_guard<std::recursive_mutex> hold(mBrushMutex);
    dropStaleRegion();
    PrepareROI(x, y);
    GetTrianglesInRegion();
    if (mBrushType == BrushBoundaryLoop)
        FindEdgeLoop(false);
    RemoveHiddenTriangles();
    UpdateHoveringNode();
    mBusy = false;
    return true;
}

bool ZvmBrushSelectionTool::Select(float, float)
{
    if (mSuspended || mBusy)
        return false;
    mBusy = true;
    std::lock_guard<std::recursive_mutex> hold(mBrushMutex);
    dropStaleRegion();
    if (mBrushedFaces.empty() || mBrushType == BrushBoundaryLoop) {
        GetTrianglesInRegion();
        if (mBrushType == BrushBoundaryLoop)
            FindEdgeLoop(true);
    }
    RemoveHiddenTriangles();
    BuildSelectionSet();
    mBusy = false;
    return true;
}

void ZvmBrushSelectionTool::GetPositionAndNormal(Objects::Vector3<float>& position, Objects::Vector3<float>& normal)
{
    if (mBrushedFaces.empty() || !mBrushScene)
        return;
    const std::vector<int> faces(mBrushedFaces.begin(), mBrushedFaces.end());
    BrushSelectionProbe::PositionAndNormal(mRegion.get(), IZvmROI::NodePtr(mHoveredNode.get()), mHoveredFace, faces,
                                           BrushSelectionProbe::MainModelMatrix(mBrushScene), position, normal);
}

} // namespace Graphics
} // namespace Zenthor
