#include "graphics/tools/ZvmBrushBasedTool.h"

#include "graphics/objects/ZvmShapeNodes.h"
#include "graphics/system/ConfigController.h"
#include "graphics/system/TGSController.h"
#include "graphics/system/Viewport.h"
#include "graphics/system/ZVMRenderNode.h"
#include "graphics/system/ZvmScene.h"
#include "graphics/system/ZvmSubRenderNode.h"
#include "graphics/tools/ZvmTorvelROI.h"
#include "graphics/tools/selection/ZvmPointSelectionTool.h"
#include "graphics/tools/selection/ZvmSelector.h"
#include "graphics/tools/selection/ZvmSphereSelectionTool.h"
#include "platform/kvx/graphics/ChangePacket.h"
#include "platform/kvx/graphics/GeometryNode.h"
#include "platform/torvel/GSurface.h"
#include "platform/torvel/MeshSO.h"
#include "platform/torvel/Wm4Math.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace Zenthor {
namespace Graphics {

using KVX::Graphics::ZvmSubRenderNode;
using KVX::Objects::AutoPtr;

namespace {

const float kTolerance = Wm4::Math<float>::ZERO_TOLERANCE;

Wm4::Vector3f toWm(const KVX::vec3<float>& v)
{
    return Wm4::Vector3f(v.x, v.y, v.z);
}

Wm4::Vector3f normalised(Wm4::Vector3f v)
{
    if (v.Length() <= kTolerance)
        return Wm4::Vector3f();
    v.Normalize();
    return v;
}

std::function<float()>& memoryShare()
{
    static std::function<float()>* query = new std::function<float()>;
    return *query;
}

// Available over total system memory from the graphics system's resource query (1 when unknown).
float systemMemoryShare()
{
    if (memoryShare())
        return memoryShare()();
    TGSController* controller = GetTGSCtrl(nullptr);
    IResourceQuery* resources = controller ? controller->resourceQuery() : nullptr;
    if (!resources)
        return 1.0f;
    const double total = double(resources->TotalSysMemorySize());
    return total > 0 ? float(double(resources->AvailableSysMemorySize()) / total) : 1.0f;
}

void queueFlags(ZvmScene* scene, KVX::Graphics::ARenderNode* node, unsigned flags, SceneItemType type,
                KVX::Devices::SimpleMesh* mesh = nullptr)
{
    AutoPtr<KVX::Graphics::ItemChangePacket> packet(new KVX::Graphics::ItemChangePacket(node));
    packet->SetFlags(flags);
    if (mesh)
        packet->NewGeometry(mesh);
    scene->changeNode(packet.get(), type);
}

} // namespace

#ifdef MW_TEST_AIDS
template <class I>
void ZvmBrushBasedTool<I>::SetMemoryShareQuery(MemoryShare query)
{
    memoryShare() = std::move(query);
}
#endif

template <class I>
ZvmBrushBasedTool<I>::ZvmBrushBasedTool(IViewport* viewport) : mViewport(viewport)
{
    this->mStatus = StatusOk;
    mScene = viewport ? viewport->getScene() : nullptr;
    mSettings.iterations = 20;
    mSettings.depthOffset = 0.0f;
    mSettings.alongSegment = false;
    mSettings.inflateWeight = 0.2f;
    mSettings.keepBoundary = true;
    mPointPicker.reset(new ZvmPointSelectionTool(viewport, Models));
    if (auto* selector = dynamic_cast<ZvmSelector*>(mPointPicker->EditSelector())) {
        selector->SetHWSelection(false);
        selector->SetSelectionLevel(KVX::Devices::SL_Face);
        selector->SetSelectionOutput(2);
        selector->SetSelectionType(KVX::Devices::ESelectionType(3));
        selector->SetCullBackface(true);
    }
    mSpherePicker.reset(new ZvmSphereSelectionTool(viewport, Models));
    if (auto* selector = dynamic_cast<ZvmSelector*>(mSpherePicker->EditSelector())) {
        selector->SetSelectionLevel(KVX::Devices::SL_Node);
        selector->SetHWSelection(false);
        selector->SetCullBackface(true);
    }
    float size = 0.4f;
    if (mScene) {
        mScene->Register(this);
        if (AutoPtr<KVX::Graphics::ZVMRenderNode> model = mScene->getMainModelInternal()) {
            if (KVX::Objects::SharedMatrix* world = model->WorldMatrix()) {
                mModelMatrix = world->Matrix();
                mInverseModelMatrix = KVX::Objects::ADevMatrix::Invert(mModelMatrix);
            }
            size = DefaultBrushSize(model->ModelBox());
        }
    }
    SetBrushSize(size);
}

template <class I>
float ZvmBrushBasedTool<I>::DefaultBrushSize(const KVX::Objects::SBox3& modelBox)
{
    // 0.4 suits models a few units across; on larger ones (a scan in millimetres) it would
    // cover a few vertices only, so the brush takes a twentieth of the largest extent.
    const float base = 0.4f;
    if (modelBox.IsEmpty())
        return base;
    const double extent = std::max({modelBox.maxX - modelBox.minX, modelBox.maxY - modelBox.minY,
                                    modelBox.maxZ - modelBox.minZ});
    const float relative = float(extent / 20.0);
    return std::isfinite(relative) && relative > base ? relative : base;
}

template <class I>
ZvmBrushBasedTool<I>::~ZvmBrushBasedTool()
{
    if (mScene)
        mScene->Unregister(this);
    ClearPreviewNodes();
    mPointPicker.reset();
    mSpherePicker.reset();
    if (mHoverCircle)
        mHoverCircle->removeFromScene();
    mHoverCircle = nullptr;
    mRegionSO.reset();
    mRegion = nullptr;
}

template <class I>
float ZvmBrushBasedTool<I>::ModelScale() const
{
    const float x = mModelMatrix(0, 0), y = mModelMatrix(0, 1), z = mModelMatrix(0, 2);
    return std::sqrt(x * x + y * y + z * z);
}

template <class I>
void ZvmBrushBasedTool<I>::SetBrushSize(float size)
{
    mBrushSize = size > 0 ? size : 0.0f;
    OnBrushSizeChanged(size);
}

template <class I>
void ZvmBrushBasedTool<I>::SetBrushStrength(float strength)
{
    mSettings.strength = strength > 1 ? 1.0f : (strength > 0 ? strength : 0.0f);
    OnBrushStrengthChanged(strength);
}

template <class I>
void ZvmBrushBasedTool<I>::SetBrushSpacing(float spacing)
{
    mSettings.spacing = spacing > 1 ? 1.0f : (spacing > 0 ? spacing : 0.0f);
}

// ---- queries ----

template <class I>
bool ZvmBrushBasedTool<I>::GetScreenRay(float x, float y, Wm4::Vector3f& origin, Wm4::Vector3f& direction)
{
    Objects::Vector3<float> o, d;
    ICameraController* camera = mViewport ? mViewport->cameraController() : nullptr;
    if (!camera || !camera->getScreenRay(int(x), int(y), o, d)) {
        origin = Wm4::Vector3f();
        direction = Wm4::Vector3f();
        return true;
    }
    origin = toWm(mInverseModelMatrix.TransformPoint(KVX::vec3<float>(o.x, o.y, o.z)));
    direction = normalised(toWm(mInverseModelMatrix.TransformVector(KVX::vec3<float>(d.x, d.y, d.z))));
    return true;
}

template <class I>
bool ZvmBrushBasedTool<I>::FindSurfaceHit(const Wm4::Vector3f& origin, const Wm4::Vector3f& direction, ZvmBrushHit& hit,
                                          Wm4::Vector3f& point)
{
    if (!mRegion || !mRegionSO || !mRegionSO->GetMesh())
        return false;
    std::vector<qlx::TriangleOctree::RayHit> hits;
    mOctree.FindAllRayIntersections(origin, direction, hits);
    if (hits.empty())
        return false;
    point = hits.front().point;
    hit.triangle = hits.front().triangle;
    hit.frame = qlx::Frame3f(point, qlx::BrushNormals::FaceInterpNormal(*mRegionSO->GetMesh(), hit.triangle, point));
    return true;
}

template <class I>
void ZvmBrushBasedTool<I>::AlignFrameYToCameraUp(qlx::Frame3f& frame)
{
    ICameraController* camera = mViewport ? mViewport->cameraController() : nullptr;
    if (!camera)
        return;
    const Objects::Vector3<float> d = camera->direction(), u = camera->up(), p = camera->position();
    const Wm4::Vector3f direction = normalised(toWm(mInverseModelMatrix.TransformVector(KVX::vec3<float>(d.x, d.y, d.z))));
    const Wm4::Vector3f up = toWm(mInverseModelMatrix.TransformVector(KVX::vec3<float>(u.x, u.y, u.z)));
    const Wm4::Vector3f position = normalised(toWm(mInverseModelMatrix.TransformPoint(KVX::vec3<float>(p.x, p.y, p.z))));
    const Wm4::Vector3f w = normalised(normalised(frame.Origin() - direction) + up * 0.1f);
    const Wm4::Vector3f n = frame.Z();
    Wm4::Vector3f q = w;
    const float wn = w.Dot(n);
    if (wn != 0)
        q = position + w * ((frame.Origin() - position).Dot(n) / wn);
    const Wm4::Vector3f rel = q - frame.Origin();
    float a = rel.Dot(frame.X()), b = rel.Dot(frame.Y());
    const float len = std::sqrt(a * a + b * b);
    if (len <= kTolerance)
        return;
    a /= len;
    b /= len;
    frame.RotateAboutZ(std::atan2(b, a) - 3.14159265358979323846f / 2);
}

template <class I>
bool ZvmBrushBasedTool<I>::FindSpatialHit(float x, float y, ZvmBrushHit& hit)
{
    Wm4::Vector3f origin, direction;
    GetScreenRay(x, y, origin, direction);
    const Wm4::Vector3f n = mBrushPlane.Z();
    const float dn = direction.Dot(n);
    Wm4::Vector3f point = mBrushPlane.Origin();
    if (std::fabs(dn) > kTolerance)
        point = origin + direction * ((mBrushPlane.Origin() - origin).Dot(n) / dn);
    hit.triangle = qlx::IMesh::InvalidID;
    hit.frame = qlx::Frame3f(point, n);
    return true;
}

template <class I>
void ZvmBrushBasedTool<I>::FindNodesInRadar(const V3& worldPoint, bool neighbours,
                                            std::vector<AutoPtr<ZvmSubRenderNode>>& nodes)
{
    mSpherePicker->SetSphere(worldPoint, ModelScale() * mBrushSize + 0.01f);
    mSpherePicker->Select(0.0f, 0.0f);
    const auto* selector = dynamic_cast<const ZvmSelector*>(mSpherePicker->GetSelector());
    const KVX::Devices::IIntersectionList* list = selector ? selector->GeIntersectionList() : nullptr;
    for (int i = 0; list && i < list->Count(); ++i) {
        AutoPtr<KVX::Devices::IIntersection> hit = list->At(i);
        if (auto* cell = hit ? dynamic_cast<ZvmSubRenderNode*>(hit->Node()) : nullptr) {
            bool known = false;
            for (const auto& n : nodes)
                known = known || n.get() == cell;
            if (!known)
                nodes.push_back(AutoPtr<ZvmSubRenderNode>(cell));
        }
    }
    (void)neighbours; // the base never asks for the neighbouring cells
}

// ---- the region ----

template <class I>
bool ZvmBrushBasedTool<I>::PrepareROI(float x, float y)
{
    if (mCommitted) {
        Clear();
        mCommitted = false;
    }
    V3 point, normal;
    if (!mPointPicker->GetHitPoint(Objects::Vector2<float>(x, y), point, normal, true, HitFilter()))
        return false;
    std::vector<AutoPtr<ZvmSubRenderNode>> nodes;
    FindNodesInRadar(point, false, nodes);
    if (nodes.empty())
        return true;
    if (mRegion && mRegion->RefNodes().size() >= 2 && systemMemoryShare() <= float(1.0 - double(mMemoryLimit))) {
        std::cout << "Not enough memory" << std::endl;
        Commit();
        return PrepareROI(x, y);
    }
    AddNodesToROI(nodes);
    return true;
}

template <class I>
bool ZvmBrushBasedTool<I>::AddNodesToROI(const std::vector<AutoPtr<ZvmSubRenderNode>>& nodes)
{
    if (!mRegion)
        mRegion = new ZvmTorvelROI(mScene, false);
    bool added = false;
    for (const auto& node : nodes) {
        const IZvmROI::NodePtr ptr(node.get());
        if (mRegion->Contains(ptr))
            continue;
        if (mRegion->AddNode(ptr, false, false)) {
            OnNewNodeAddedToROI(node.get());
            added = true;
        }
    }
    boost::shared_ptr<qlx::GSurface> surface = mRegion->GetMesh();
    if (added && surface) {
        surface->NotifyMeshModified(false, false, true);
        mOctree.Compact(false);
    }
    if (!mRegionSO && surface) {
        mRegionSO = std::make_shared<tv::MeshSO>();
        mRegionSO->InitializeSurface(surface);
        mOctree.Initialize(surface->GetMesh());
    }
    return added;
}

template <class I>
bool ZvmBrushBasedTool<I>::GrowROIOver(const Wm4::Vector3f& lo, const Wm4::Vector3f& hi)
{
    AutoPtr<KVX::Graphics::ZVMRenderNode> model = mScene && mRegion ? mScene->getMainModelInternal() : nullptr;
    if (!model)
        return false;
    std::vector<AutoPtr<ZvmSubRenderNode>> nodes;
    for (const AutoPtr<ZvmSubRenderNode>& cell : model->GetSubRenderNodes()) {
        if (!cell || mRegion->Contains(IZvmROI::NodePtr(cell.get())))
            continue;
        const KVX::Objects::SBox3 box = cell->ModelBox();
        if (!box.IsEmpty() && box.minX <= hi.X() && box.maxX >= lo.X() && box.minY <= hi.Y() && box.maxY >= lo.Y() &&
            box.minZ <= hi.Z() && box.maxZ >= lo.Z())
            nodes.push_back(cell);
    }
    return !nodes.empty() && AddNodesToROI(nodes);
}

template <class I>
void ZvmBrushBasedTool<I>::OnNewNodeAddedToROI(KVX::Graphics::ARenderNode* node)
{
    std::cout << "Hide one node." << std::endl;
    if (mScene && node)
        queueFlags(mScene, node, KVX::Graphics::CF_Hide | KVX::Graphics::CF_Lock, Models);
}

// ---- pointer input ----

template <class I>
bool ZvmBrushBasedTool<I>::Hover(float x, float y)
{
    V3 point, normal;
    if (!mPointPicker->GetHitPoint(Objects::Vector2<float>(x, y), point, normal, true, HitFilter()))
        point = normal = V3();
    UpdateHoveringNode(point, normal);
    return OnHover(x, y);
}

template <class I>
bool ZvmBrushBasedTool<I>::StartStroke(float x, float y)
{
    PrepareROI(x, y);
    if (!mRegionSO)
        return false;
    mStrokeActive = true;
    OnStartStroke(x, y);
    RenderROI();
    return true;
}

template <class I>
bool ZvmBrushBasedTool<I>::Stroke(float x, float y)
{
    if (mInStrokeMove)
        return false;
    mInStrokeMove = true;
    bool result = false;
    {
        std::lock_guard<std::recursive_mutex> lock(mStrokeLock);
        PrepareROI(x, y);
        result = OnStroke(x, y);
        RenderROI();
    }
    mInStrokeMove = false;
    return result;
}

template <class I>
bool ZvmBrushBasedTool<I>::EndStroke(float x, float y)
{
    if (!mRegionSO)
        return false;
    if (mStrokeActive) {
        mStrokeActive = false;
        mOctree.Compact(false);
    }
    return OnEndStroke(x, y);
}

// ---- showing, committing, discarding ----

template <class I>
void ZvmBrushBasedTool<I>::RenderROI()
{
    if (!mRegion) {
        ClearPreviewNodes();
        return;
    }
    std::shared_ptr<IZvmROI::MeshMap> meshes = mRegion->GetRenderableMesh();
    std::map<KVX::Devices::EffectInstance*, bool> present;
    if (meshes && mScene)
        for (const auto& entry : *meshes) {
            KVX::Devices::EffectInstance* effect = entry.first.get();
            present[effect] = true;
            auto found = mPreviewNodes.find(effect);
            if (found == mPreviewNodes.end()) {
                AutoPtr<KVX::Graphics::GeometryNode> node(new KVX::Graphics::GeometryNode);
                node->RenderGeometry(entry.second.get());
                node->EffectInst(effect);
                node->WorldMatrix(new KVX::Objects::SharedMatrix(mModelMatrix));
                mScene->addSceneItem(node.get(), mPreviewType);
                mPreviewNodes[effect] = node;
                mPreviewEffects[effect] = entry.first;
            } else {
                queueFlags(mScene, found->second.get(), KVX::Graphics::CF_NewGeometry, mPreviewType, entry.second.get());
            }
        }
    for (auto it = mPreviewNodes.begin(); it != mPreviewNodes.end();) {
        if (present.count(it->first)) {
            ++it;
            continue;
        }
        if (mScene)
            queueFlags(mScene, it->second.get(), KVX::Graphics::CF_RemoveNode, mPreviewType);
        mPreviewEffects.erase(it->first);
        it = mPreviewNodes.erase(it);
    }
}

template <class I>
void ZvmBrushBasedTool<I>::ClearPreviewNodes()
{
    if (mScene)
        for (const auto& entry : mPreviewNodes)
            queueFlags(mScene, entry.second.get(), KVX::Graphics::CF_RemoveNode, mPreviewType);
    mPreviewNodes.clear();
    mPreviewEffects.clear();
}

template <class I>
bool ZvmBrushBasedTool<I>::Commit()
{
    bool ok = false;
    if (mRegion) {
        if (mScene)
            mScene->startOperation(true);
        ok = mRegion->Commit();
        if (mScene)
            mScene->endOperation(false);
    }
    mCommitted = true;
    ClearPreviewNodes();
    return ok;
}

template <class I>
bool ZvmBrushBasedTool<I>::AcceptChanges()
{
    if (mRegion && mScene)
        for (const auto& node : mRegion->RefNodes())
            queueFlags(mScene, node.get(), KVX::Graphics::CF_Show | KVX::Graphics::CF_Unlock, Models);
    if (mRegion)
        Commit();
    Clear();
    return true;
}

template <class I>
bool ZvmBrushBasedTool<I>::DiscardChanges()
{
    if (mRegion && mScene)
        for (const auto& node : mRegion->RefNodes())
            queueFlags(mScene, node.get(), KVX::Graphics::CF_Show | KVX::Graphics::CF_Unlock, Models);
    Clear();
    return true;
}

template <class I>
void ZvmBrushBasedTool<I>::Clear()
{
    ClearPreviewNodes();
    if (mHoverCircle)
        mHoverCircle->removeFromScene();
    mHoverCircle = nullptr;
    mRegionSO.reset();
    mOctree.Initialize(nullptr);
    mRegion = nullptr;
    mStrokeActive = false;
}

template class ZvmBrushBasedTool<IBrushOperationToolUV>;

} // namespace Graphics
} // namespace Zenthor
