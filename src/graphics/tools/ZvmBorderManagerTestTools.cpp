#include "graphics/tools/ZvmBorderManagerTestTools.h"

#include "core/Kernel.h"
#include "graphics/objects/ZvmEffectsUtil.h"
#include "graphics/system/ConfigController.h"
#include "graphics/system/TGSController.h"
#include "graphics/system/Utils/KernelBridges.h"
#include "graphics/system/Utils/MeshUtils.h"
#include "graphics/system/ZVMRenderNode.h"
#include "graphics/system/ZvmSubRenderNode.h"
#include "graphics/tools/ZvmHighlighter.h"
#include "graphics/tools/ZvmOpenMeshROI.h"
#include "graphics/tools/ZvmSelectionSet.h"
#include "graphics/tools/selection/ZvmPointSelectionTool.h"
#include "graphics/tools/selection/ZvmSelectionManager.h"
#include "graphics/tools/selection/ZvmSelector.h"
#include "platform/kvx/graphics/ChangePacket.h"
#include "platform/kvx/graphics/GeometryNode.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <iostream>
#include <set>
#include <utility>

namespace Zenthor {
namespace Graphics {

using KVX::Graphics::ZvmSubRenderNode;
using KVX::Objects::AutoPtr;

namespace {

const char* const kBorderTestSource = "src/graphics/tools/zvmbordermanagertesttools";

Core::ILogger* logger()
{
    return Core::Kernel::Instance()->Logger();
}

// The first hit of the selector's list that lies on a cell, with its face.
AutoPtr<ZvmSubRenderNode> firstCellHit(const ZvmPointSelectionTool& tool, int& face)
{
    face = -1;
    const auto* selector = dynamic_cast<const ZvmSelector*>(tool.GetSelector());
    const KVX::Devices::IIntersectionList* list = selector ? selector->GeIntersectionList() : nullptr;
    if (!list)
        return nullptr;
    for (int i = 0; i < list->Count(); ++i) {
        AutoPtr<KVX::Devices::IIntersection> hit = list->At(i);
        if (!hit)
            continue;
        if (auto* cell = dynamic_cast<ZvmSubRenderNode*>(hit->Node())) {
            face = hit->Face();
            return AutoPtr<ZvmSubRenderNode>(cell);
        }
    }
    return nullptr;
}

void printPoint(const char* label, const Objects::Vector3<float>& p)
{
    std::cout << label << p.x << ",  " << p.y << ",  " << p.z << "\n";
}

void queuePacket(ZvmScene* scene, KVX::Graphics::GeometryNode* node, unsigned flags,
                 KVX::Devices::SimpleMesh* mesh = nullptr)
{
    AutoPtr<KVX::Graphics::ItemChangePacket> packet(new KVX::Graphics::ItemChangePacket(node));
    packet->SetFlags(flags);
    if (mesh)
        packet->NewGeometry(mesh);
    scene->changeNode(packet.get(), ToolFeedback);
}

} // namespace

// ---- node test tool ----

ZvmConnectivityNodeTestTool::ZvmConnectivityNodeTestTool(IViewport* viewport, SceneItemType type)
    : ZvmTool_Imp<IBrushOperationTool>(viewport, type, false, true)
{
    mPointTool.reset(new ZvmPointSelectionTool(viewport, type));
    if (ISelector* selector = mPointTool->EditSelector())
        selector->SetSelectionLevel(KVX::Devices::SL_Face);
    mPointTool->SetTolerance(4);
    mHighlighter.reset(new ZvmHighlighter(mScene));
    mSecondHighlighter.reset(new ZvmHighlighter(mScene));
    mSecondHighlighter->SetColor(Objects::Color4(0.29f, 0.38f, 0.84f, 0.78f));
}

ZvmConnectivityNodeTestTool::~ZvmConnectivityNodeTestTool()
{
    mHighlighter.reset();
    mSecondHighlighter.reset();
    mPicked = nullptr;
}

ZvmSubRenderNode* ZvmConnectivityNodeTestTool::PickedCell() const
{
    return mPicked.get();
}

bool ZvmConnectivityNodeTestTool::pick(float x, float y)
{
    mPicked = nullptr;
    mPointTool->Select(x, y);
    int face = -1;
    mPicked = firstCellHit(*mPointTool, face);
    return mPicked.get() != nullptr;
}

bool ZvmConnectivityNodeTestTool::Hover(float x, float y)
{
    if (mInvert)
        return true;
    const AutoPtr<ZvmSubRenderNode> previous = mPicked;
    if (!pick(x, y))
        return false;
    if (mPicked.get() != previous.get())
        mHighlighter->UnHighlight();
    mHighlighter->HighlightEntireNode(mPicked.get());
    return true;
}

bool ZvmConnectivityNodeTestTool::Stroke(float x, float y)
{
    if (mInvert) {
        mPointTool->Select(x, y);
        const auto* selector = dynamic_cast<const ZvmSelector*>(mPointTool->GetSelector());
        const KVX::Devices::IIntersectionList* list = selector ? selector->GeIntersectionList() : nullptr;
        if (!list || list->Count() == 0)
            return false;
        for (int i = 0; i < list->Count(); ++i) {
            AutoPtr<KVX::Devices::IIntersection> hit = list->At(i);
            Objects::Vector3<float> p0, p1, p2;
            // Whole-cell answers (face -1) name no facet to print.
            if (!hit || hit->Face() < 0 || !Utils::GetFacetVertices(hit->Node(), hit->Face(), p0, p1, p2))
                continue;
            printPoint("Vertex0: ", p0);
            printPoint("Vertex1: ", p1);
            printPoint("Vertex2: ", p2);
        }
        return true;
    }
    if (!pick(x, y) || !mScene)
        return false;
    KVX::Graphics::ZVMRenderNode* model = mScene->getMainModel();
    if (!model)
        return false;
    const std::uint64_t address = std::uint64_t(static_cast<long long>(mPicked->CellAddress()));
    const std::uint64_t hash =
        16337u + 31u * address + std::uint64_t(std::hash<Quarvel::Dorimund::Common::ZVUUID>()(mPicked->Identifier()));
    std::cout << hash << "\n";
    const Objects::ZvmBorderInfo* border = model->GetBorderInfo();
    const std::set<Quarvel::Dorimund::Common::ZVUUID>* dependencies =
        border ? border->FindNodeDependencies(mPicked->Identifier()) : nullptr;
    if (!dependencies || dependencies->empty())
        return false;
    for (const auto& id : *dependencies)
        if (AutoPtr<ZvmSubRenderNode> cell = mScene->findNode(id))
            mHighlighter->HighlightEntireNode(cell.get());
    return true;
}

bool ZvmConnectivityNodeTestTool::DiscardChanges()
{
    mHighlighter->UnHighlight();
    mSecondHighlighter->UnHighlight();
    return true;
}

// ---- vertex test tool ----

ZvmConnectivityVertexTestTool::ZvmConnectivityVertexTestTool(IViewport* viewport, SceneItemType type)
    : ZvmTool_Imp<IBrushOperationTool>(viewport, type, false, true)
{
    mPointTool.reset(new ZvmPointSelectionTool(viewport, type));
    if (ISelector* selector = mPointTool->EditSelector())
        selector->SetSelectionLevel(KVX::Devices::SL_Face);
    mRegion = new ZvmOpenMeshROI(mScene);
    Objects::Color4 preview(1.0f, 1.0f, 0.0f, 0.8f);
    if (TGSController* controller = GetTGSCtrl(nullptr))
        if (IConfigController* config = controller->configController())
            preview = config->SelectionPreviewColor();
    mHoverEffect = ZvmEffectsUtil::createBasicMaterialEffect(KVX::vec4<float>(preview.r, preview.g, preview.b, preview.a),
                                                             true);
    mSelectionEffect = ZvmEffectsUtil::createBasicMaterialEffect(KVX::vec4<float>(0.84f, 0.38f, 0.29f, 0.78f), true);
    mHighlighter.reset(new ZvmHighlighter(mScene));
}

ZvmConnectivityVertexTestTool::~ZvmConnectivityVertexTestTool()
{
    if (mScene)
        for (KVX::Graphics::GeometryNode* node : {mHoverNode.get(), mSelectionNode.get()})
            if (node)
                queuePacket(mScene, node, KVX::Graphics::CF_RemoveNode);
    mHighlighter->UnHighlight();
}

bool ZvmConnectivityVertexTestTool::pick(float x, float y)
{
    mPicked = nullptr;
    mPickedFacet = -1;
    mPointTool->Select(x, y);
    mPicked = firstCellHit(*mPointTool, mPickedFacet);
    return mPicked && mPickedFacet >= 0;
}

bool ZvmConnectivityVertexTestTool::Hover(float x, float y)
{
    if (!pick(x, y))
        return false;
    mEdgeLoopMode = false;
    prepareRegion();
    updatePreview(mHoverNode, mHoverEffect.get());
    return true;
}

bool ZvmConnectivityVertexTestTool::Stroke(float x, float y)
{
    if (!mInStroke)
        return false;
    const auto start = std::chrono::steady_clock::now();
    if (!pick(x, y))
        return false;
    mEdgeLoopMode = true;
    prepareRegion();
    updatePreview(mSelectionNode, mSelectionEffect.get());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (Core::ILogger* log = logger())
        log->Log(Core::ZvmLogDebug, kBorderTestSource, 317, nullptr, L"Select edge loop in %f seconds.", seconds);
    return true;
}

void ZvmConnectivityVertexTestTool::prepareRegion()
{
    if (!mPicked || mPickedFacet < 0 || !mScene || !mScene->getMainModel() || !mRegion)
        return;
    mFaces.clear();
    mRegion->AddNode(IZvmROI::NodePtr(mPicked.get()), false, false);
    growRings();
    if (mEdgeLoopMode)
        selectEdgeLoop();
}

void ZvmConnectivityVertexTestTool::growRings()
{
    ZvmOpenMeshROI::Mesh* mesh = mRegion->mMesh;
    const std::int32_t first = mRegion->GetROIFaceIndex(IZvmROI::NodePtr(mPicked.get()), unsigned(mPickedFacet));
    if (!mesh || first < 0 || std::size_t(first) >= mesh->n_faces())
        return;
    const OpenMesh::FaceHandle face(first);
    mFaces.insert(first);
    std::deque<std::pair<OpenMesh::VertexHandle, int>> queue;
    for (auto h : mesh->fh_range(face))
        queue.emplace_back(mesh->to_vertex_handle(h), 1);
    const int maxRing = int(mBrushSize);
    std::set<int> visited;
    while (!queue.empty()) {
        const auto entry = queue.front();
        queue.pop_front();
        if (entry.second > maxRing || visited.count(entry.first.idx()))
            continue;
        // May pull in neighbouring cells: the mesh grows, handles stay valid.
        mRegion->CheckAndAddDependency(entry.first.idx());
        visited.insert(entry.first.idx());
        for (auto f : mesh->vf_range(entry.first))
            mFaces.insert(f.idx());
        for (auto v : mesh->vv_range(entry.first))
            queue.emplace_back(v, entry.second + 1);
    }
}

bool ZvmConnectivityVertexTestTool::walkLoop(int start)
{
    ZvmOpenMeshROI::Mesh* mesh = mRegion->mMesh;
    mLoopEdges = 0;
    OpenMesh::HalfedgeHandle h(start);
    // A closed border loop is never longer than the mesh's halfedges; the region may grow under
    // the walk, so the bound is read afresh.
    std::size_t steps = 0;
    do {
        if (!mesh->is_boundary(h) || ++steps > mesh->n_halfedges()) {
            if (Core::ILogger* log = logger())
                log->Log(Core::ZvmLogDebug, kBorderTestSource, 616, nullptr,
                         L"Failed to select loop, encounter a non boundary edge");
            const auto from = mesh->point(mesh->from_vertex_handle(h));
            const auto to = mesh->point(mesh->to_vertex_handle(h));
            std::cout << "From point:" << from[0] << " " << from[1] << " " << from[2] << "\n";
            std::cout << "To point:" << to[0] << " " << to[1] << " " << to[2] << "\n";
            mFaces.clear();
            return false;
        }
        const OpenMesh::VertexHandle end = mesh->to_vertex_handle(h);
        mRegion->CheckAndAddDependency(end.idx());
        const OpenMesh::FaceHandle across = mesh->face_handle(mesh->opposite_halfedge_handle(h));
        if (across.is_valid())
            mFaces.insert(across.idx());
        for (auto f : mesh->vf_range(end))
            mFaces.insert(f.idx());
        ++mLoopEdges;
        h = mesh->next_halfedge_handle(h);
    } while (h.idx() != start);
    return true;
}

void ZvmConnectivityVertexTestTool::selectEdgeLoop()
{
    ZvmOpenMeshROI::Mesh* mesh = mRegion->mMesh;
    if (mFaces.empty() || !mesh)
        return;
    int start = -1;
    for (int f : mFaces) {
        if (f < 0 || std::size_t(f) >= mesh->n_faces())
            continue;
        for (auto h : mesh->fh_range(OpenMesh::FaceHandle(f))) {
            const auto opposite = mesh->opposite_halfedge_handle(h);
            if (mesh->is_boundary(opposite) && !mRegion->isNodeBoundary(mesh->from_vertex_handle(h).idx())) {
                start = opposite.idx();
                break;
            }
        }
        if (start >= 0)
            break;
    }
    if (start < 0) {
        mFaces.clear();
        if (Core::ILogger* log = logger())
            log->Log(Core::ZvmLogInfo, kBorderTestSource, 585, nullptr, L"There is no boundary face\n");
        return;
    }
    // The first walk pulls the cells along the loop into the region; the second reports it.
    mFaces.clear();
    walkLoop(start);
    mFaces.clear();
    walkLoop(start);
    if (Core::ILogger* log = logger())
        log->Log(Core::ZvmLogInfo, kBorderTestSource, 641, nullptr, L"%d edges, %d faces are selected", mLoopEdges,
                 int(mFaces.size()));
    auto* manager = mViewport ? dynamic_cast<ZvmSelectionManager*>(mViewport->selectionManager()) : nullptr;
    if (mFaces.empty() || !manager)
        return;
    ZvmSelectionSet set(mScene);
    for (int f : mFaces) {
        KVX::Graphics::ARenderNode* cell = nullptr;
        const std::int32_t cellFace = mRegion->GetNodeFaceIndex(unsigned(f), cell);
        if (cell && cellFace >= 0)
            set.AppendNodeFace(cell, cellFace);
    }
    manager->ProcessResult(set, false);
}

void ZvmConnectivityVertexTestTool::updatePreview(AutoPtr<KVX::Graphics::GeometryNode>& node,
                                                  KVX::Devices::EffectInstance* effect)
{
    if (!mScene)
        return;
    if (!mFaces.empty() && mRegion->mMesh) {
        AutoPtr<KVX::Devices::SimpleMesh> mesh = OpenMeshUtils::GenerateSimpleMeshForOMTris(*mRegion->mMesh, mFaces);
        if (node) {
            queuePacket(mScene, node.get(), KVX::Graphics::CF_NewGeometry | KVX::Graphics::CF_Show, mesh.get());
        } else {
            node = new KVX::Graphics::GeometryNode;
            node->RenderGeometry(mesh.get());
            node->EffectInst(effect);
            mScene->addSceneItem(node.get(), ToolFeedback);
        }
    } else if (node) {
        queuePacket(mScene, node.get(), KVX::Graphics::CF_Hide);
    }
}

} // namespace Graphics
} // namespace Zenthor
