#include "graphics/tools/selection/ZvmWraparoundBrush.h"

#include "core/Kernel.h"
#include "graphics/objects/ZvmEffectsUtil.h"
#include "graphics/system/ConfigController.h"
#include "graphics/system/TGSController.h"
#include "graphics/system/Utils/KernelBridges.h"
#include "graphics/system/ZVMRenderNode.h"
#include "graphics/system/ZvmScene.h"
#include "graphics/system/ZvmSubRenderNode.h"
#include "graphics/tools/ZvmSelectionSet.h"
#include "graphics/tools/ZvmTorvelROI.h"
#include "graphics/tools/selection/ZvmBrushSelectionProbe.h"
#include "graphics/tools/selection/ZvmWraparoundPatch.h"
#include "platform/kvx/graphics/ChangePacket.h"
#include "platform/kvx/graphics/GeometryNode.h"
#include "platform/torvel/GSurface.h"
#include "platform/torvel/MeshSO.h"

#include <algorithm>
#include <iostream>

namespace Zenthor {
namespace Graphics {

using KVX::Graphics::GeometryNode;
using KVX::Objects::AutoPtr;

namespace {

IConfigController* config()
{
    TGSController* ctrl = GetTGSCtrl(nullptr);
    return ctrl ? ctrl->configController() : nullptr;
}

// The controller's query once it is initialised, else the host's own figures.
IResourceQuery* resources()
{
    TGSController* ctrl = GetTGSCtrl(nullptr);
    if (ctrl && ctrl->resourceQuery()) {
        return ctrl->resourceQuery();
    }
    static ZvmMacResourceQuery host;
    return &host;
}

bool useRings()
{
    IConfigController* c = config();
    return c ? c->BrushUseRings() : true;
}

void wraparoundWaypoint(const wchar_t* name) { Core::Kernel::Instance()->ProfilerWaypoint(name); }

// Clears the busy flag on every way out.
struct BusyScope {
    explicit BusyScope(std::atomic<bool>& flag) : busy(flag) {}
    ~BusyScope() { busy = false; }
    std::atomic<bool>& busy;
};

} // namespace

ZvmWraparoundBrush::ZvmWraparoundBrush(ZvmScene* scene, Picker* picker)
    : mScene(scene), mPicker(picker), mSelection(new ZvmSelectionSet(scene))
{
    IConfigController* c = config();
    const Objects::Color4 colour = c ? c->SelectionPreviewColor() : Objects::Color4(1.0f, 1.0f, 0.0f, 0.8f);
    mPreviewEffect = AutoPtr<KVX::Devices::EffectInstance>(
        ZvmEffectsUtil::createBasicMaterialEffect(KVX::vec4<float>(colour.r, colour.g, colour.b, colour.a), true));
}

ZvmWraparoundBrush::~ZvmWraparoundBrush()
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    mRegion.reset();
    mSurface.reset();
    mSelection.reset();
    mPreviewEffect.reset();
    mPreviewNode.reset();
}

KVX::Graphics::GeometryNode* ZvmWraparoundBrush::PreviewNode() const { return mPreviewNode.get(); }

void ZvmWraparoundBrush::SetSelectionRadius(float radius)
{
    const float r = radius < 0.0f ? 0.0f : radius;
    if (r > mRadius && mBrushTriangles.size() > std::size_t(TriangleLimit)) {
        return;
    }
    mRadius = r;
    if (useRings()) {
        mRingCount = int(r + 0.5f);
    }
}

void ZvmWraparoundBrush::SetCreaseThreshold(float delta)
{
    mCreaseThreshold = std::max(0.0f, std::min(0.2f, mCreaseThreshold + delta));
}

void ZvmWraparoundBrush::Start()
{
    Resume();
    BuildROI();
}

void ZvmWraparoundBrush::End()
{
    Suspend();
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    dropRegion();
}

void ZvmWraparoundBrush::dropRegion()
{
    mRegion.reset();
    mSurface.reset();
    mBrushTriangles.clear();
    mPrebuilt = false;
}

void ZvmWraparoundBrush::Suspend()
{
    mSuspended = true;
    if (mPreviewNode && mScene) {
        AutoPtr<KVX::Graphics::IChangePacket> packet(mPreviewNode->NewChangePacket());
        packet->SetFlags(KVX::Graphics::CF_RemoveNode);
        mScene->changeNode(packet.get(), ToolFeedback);
    }
    mPreviewNode.reset();
}

bool ZvmWraparoundBrush::BuildROI()
{
    IConfigController* c = config();
    if (!mScene || (c && !c->PrebuildROI())) {
        return false;
    }
    wraparoundWaypoint(L"BUILDING WRAP-AROUND BRUSH MODEL ROI");
    AutoPtr<KVX::Graphics::ZVMRenderNode> model = mScene->getMainModelInternal();
    if (!model) {
        return false;
    }
    const double need = double(model->VertexCount()) / 1e6 * 1.2 * 400.0 * 1024.0 * 1024.0;
    IResourceQuery* r = resources();
    const double available = r ? double(r->AvailableSysMemorySize()) : 0.0;
    if (need > available) {
        wraparoundWaypoint(L"BUILD ROI FAILED: INSUFFICIENT MEMORY");
        return false;
    }
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    mRegion = AutoPtr<ZvmTorvelROI>(new ZvmTorvelROI(mScene, false));
    for (const auto& cell : model->GetSubRenderNodes()) {
        mRegion->AddNode(NodePtr(cell.get()), false, false);
    }
    mSurface.reset(new tv::MeshSO);
    mSurface->InitializeSurface(mRegion->GetMesh());
    mPrebuilt = true;
    wraparoundWaypoint(L"BUILD ROI COMPLETE");
    return true;
}

void ZvmWraparoundBrush::mapHitTriangle(const Hit& hit)
{
    if (!mRegion) {
        return;
    }
    auto* geometry = dynamic_cast<GeometryNode*>(hit.node.get());
    // A cell outside the region leaves the hit triangle invalid.
    if (!geometry || !mRegion->Contains(NodePtr(geometry)) || hit.face < 0) {
        return;
    }
    const std::int32_t t = mRegion->GetROIFaceIndex(NodePtr(geometry), unsigned(hit.face));
    if (t < 0) {
        return;
    }
    boost::shared_ptr<qlx::GSurface> surface = mRegion->GetMesh();
    if (surface && surface->GetMesh()->IsTriangle(unsigned(t))) {
        mHitTriangle = unsigned(t);
    }
}

bool ZvmWraparoundBrush::prepareROI(float x, float y)
{
    mHitTriangle = InvalidTriangle;
    mBrushTriangles.clear();
    Hit hit;
    if (!mPicker || !mPicker->PickHit(x, y, hit)) {
        return false;
    }
    mHit = hit;
    mapHitTriangle(hit);
    mFrame = qlx::Frame3f(Wm4::Vector3f(hit.point.x, hit.point.y, hit.point.z),
                          Wm4::Vector3f(hit.normal.x, hit.normal.y, hit.normal.z));
    if (mPrebuilt) {
        return false;
    }

    std::vector<NodePtr> cells;
    if (useRings()) {
        if (auto* geometry = dynamic_cast<GeometryNode*>(hit.node.get())) {
            cells.push_back(NodePtr(geometry));
        }
    } else {
        const Wm4::Vector3f& o = mFrame.Origin();
        for (const NodePtr& cell : mPicker->CellsInSphere(x, y, Objects::Vector3<float>(o.X(), o.Y(), o.Z()),
                                                          mRadius + 1e-6f)) {
            if (dynamic_cast<GeometryNode*>(cell.get())) {
                cells.push_back(cell);
            }
        }
    }
    if (cells.empty()) {
        return true;
    }
    if (mRegion && mRegion->RefNodes().size() > 1) {
        IResourceQuery* r = resources();
        const double total = r ? double(r->TotalSysMemorySize()) : 0.0;
        const double available = r ? double(r->AvailableSysMemorySize()) : 0.0;
        if (total > 0 && !(available / total > 1.0 - mMemoryFraction)) {
            std::cout << "Not enough memory, releasing memory..." << std::endl;
            dropRegion();
            mHitTriangle = InvalidTriangle;
        }
    }
    if (!mRegion) {
        mRegion = AutoPtr<ZvmTorvelROI>(new ZvmTorvelROI(mScene, false));
    }
    bool added = false;
    for (const NodePtr& cell : cells) {
        if (!mRegion->Contains(cell)) {
            added = mRegion->AddNode(cell, false, false) || added;
        }
    }
    boost::shared_ptr<qlx::GSurface> surface = mRegion->GetMesh();
    if (added && surface) {
        surface->NotifyMeshModified(false, false, true);
        mapHitTriangle(hit);
    }
    if (!mSurface && surface) {
        mSurface.reset(new tv::MeshSO);
        mSurface->InitializeSurface(surface);
    }
    return true;
}

qlx::Frame3f ZvmWraparoundBrush::modelFrame() const
{
    // The surface holds model coordinates; the hit is in world coordinates.
    Objects::Matrix4<float> inverse = BrushSelectionProbe::MainModelMatrix(mScene);
    if (inverse.IsIdentity() || !inverse.Invert()) {
        return mFrame;
    }
    const Wm4::Vector3f& o = mFrame.Origin();
    const Wm4::Vector3f& z = mFrame.Z();
    const Objects::Vector3<float> origin = inverse.TransformPoint(Objects::Vector3<float>(o.X(), o.Y(), o.Z()));
    // Normals turn by the inverse transpose of the model matrix's linear part.
    Objects::Matrix4<float> transposed = inverse;
    transposed.Transpose();
    const Objects::Vector3<float> normal = transposed.TransformVector(Objects::Vector3<float>(z.X(), z.Y(), z.Z()));
    return qlx::Frame3f(Wm4::Vector3f(origin.x, origin.y, origin.z), Wm4::Vector3f(normal.x, normal.y, normal.z));
}

void ZvmWraparoundBrush::computeBrushRegion(std::vector<unsigned>& out)
{
    out.clear();
    if (!mSurface || !mSurface->GetMesh() || mHitTriangle == InvalidTriangle) {
        return;
    }
    if (!mSkipBackFaceTest && mPicker) {
        Objects::Vector3<float> eye;
        if (mPicker->CameraPosition(eye) && WraparoundPatch::FacesAway(mFrame, Wm4::Vector3f(eye.x, eye.y, eye.z))) {
            return;
        }
    }
    qlx::VFTriangleMesh& mesh = *mSurface->GetMesh();
    ZvmTorvelROI* region = mRegion.get();
    auto hook = [region](int v) {
        if (region) {
            region->CheckAndAddDependency(v);
        }
    };
    if (useRings()) {
        out = WraparoundPatch::RingPatch(mesh, mHitTriangle, mRingCount, hook);
    } else if (mRegion) {
        out = WraparoundPatch::GeodesicPatch(*mSurface, modelFrame(), mHitTriangle, mRadius * 1.5f, mRadius, mBrushType,
                                             mCreaseThreshold);
    }
    WraparoundPatch::RemoveHidden(mesh, out);
}

bool ZvmWraparoundBrush::boundaryLoop(std::vector<unsigned>& triangles, bool replace)
{
    if (!mSurface || !mSurface->GetMesh()) {
        return false;
    }
    ZvmTorvelROI* region = mRegion.get();
    return WraparoundPatch::BoundaryLoop(*mSurface->GetMesh(), triangles, replace, [region](int v) {
        if (region) {
            region->CheckAndAddDependency(v);
        }
    });
}

bool ZvmWraparoundBrush::Hover(float x, float y)
{
    if (mSuspended) {
        return false;
    }
    bool expected = false;
    if (!mBusy.compare_exchange_strong(expected, true)) {
        return false;
    }
    BusyScope busy(mBusy);
    if (x == mLastX && y == mLastY && mRadius == mLastRadius) {
        return true;
    }
    mLastX = x;
    mLastY = y;
    mLastRadius = mRadius;
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    if (mReset) {
        dropRegion();
        mReset = false;
    }
    prepareROI(x, y);
    computeBrushRegion(mBrushTriangles);
    if (mBrushType == 2) {
        boundaryLoop(mBrushTriangles, false);
    }
    updatePreview();
    return true;
}

bool ZvmWraparoundBrush::Select(float, float)
{
    if (mSuspended) {
        return false;
    }
    bool expected = false;
    if (!mBusy.compare_exchange_strong(expected, true)) {
        return false;
    }
    BusyScope busy(mBusy);
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    if (mReset) {
        dropRegion();
        mReset = false;
    }
    if (mBrushTriangles.empty() || mBrushType == 2) {
        computeBrushRegion(mBrushTriangles);
        if (mBrushType == 2) {
            boundaryLoop(mBrushTriangles, true);
        }
    }
    mSelection->Clear();
    if (mRegion) {
        for (unsigned t : mBrushTriangles) {
            KVX::Graphics::ARenderNode* cell = nullptr;
            const std::int32_t face = mRegion->GetNodeFaceIndex(t, cell);
            if (face < 0 || !dynamic_cast<GeometryNode*>(cell)) {
                continue;
            }
            mSelection->AppendNodeFace(cell, face);
        }
    }
    return true;
}

std::vector<unsigned> ZvmWraparoundBrush::GetTrianglesInRegion(float x, float y, ZvmTorvelROI* region)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    if (region != mRegion.get()) {
        mRegion = AutoPtr<ZvmTorvelROI>(region);
        mSurface.reset();
        if (region && region->GetMesh()) {
            mSurface.reset(new tv::MeshSO);
            mSurface->InitializeSurface(region->GetMesh());
        }
    }
    prepareROI(x, y);
    std::vector<unsigned> out;
    computeBrushRegion(out);
    return out;
}

bool ZvmWraparoundBrush::GetPositionAndNormal(Objects::Vector3<float>& position, Objects::Vector3<float>& normal)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    if (mBrushTriangles.empty() || !mSurface || !mSurface->GetMesh()) {
        return false;
    }
    const qlx::VFTriangleMesh& mesh = *mSurface->GetMesh();
    const Objects::Matrix4<float> world = BrushSelectionProbe::MainModelMatrix(mScene);
    Wm4::Vector3f sum;
    for (unsigned t : mBrushTriangles) {
        Wm4::Vector3f p[3];
        mesh.GetTriangle(t, p, nullptr);
        Wm4::Vector3f n = (p[1] - p[0]).Cross(p[2] - p[0]);
        n.Normalize();
        sum += n;
    }
    sum *= 1.0f / float(mBrushTriangles.size());
    normal = world.TransformVector(Objects::Vector3<float>(sum.X(), sum.Y(), sum.Z()));
    if (mesh.IsTriangle(mHitTriangle)) {
        Wm4::Vector3f p[3];
        mesh.GetTriangle(mHitTriangle, p, nullptr);
        const Wm4::Vector3f c = (p[0] + p[1] + p[2]) / 3.0f;
        position = world.TransformPoint(Objects::Vector3<float>(c.X(), c.Y(), c.Z()));
    }
    return true;
}

void ZvmWraparoundBrush::NodeStateChanged(KVX::Graphics::ARenderNode* node, unsigned flags, SceneItemType type)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    if (BrushSelectionProbe::ChangeResetsRegion(mRegion.get(), mRegion && mRegion->GetMesh(), node, flags, int(type))) {
        mReset = true;
    }
}

void ZvmWraparoundBrush::updatePreview()
{
    if (!mScene) {
        return;
    }
    const KVX::Objects::ADevMatrix world(static_cast<KVX::mat4<float>>(BrushSelectionProbe::MainModelMatrix(mScene)));
    if (!mBrushTriangles.empty() && mSurface && mSurface->GetMesh()) {
        AutoPtr<KVX::Devices::SimpleMesh> geometry = TvUtils::GenerateSimpleMeshForTvTris(*mSurface->GetMesh(), mBrushTriangles);
        if (geometry) {
            AutoPtr<KVX::Objects::SharedMatrix> matrix(new KVX::Objects::SharedMatrix(world));
            if (mPreviewNode) {
                AutoPtr<KVX::Graphics::IChangePacket> packet(mPreviewNode->NewChangePacket());
                if (auto* item = dynamic_cast<KVX::Graphics::ItemChangePacket*>(packet.get())) {
                    item->NewGeometry(geometry.get());
                    item->NewMatrix(matrix.get());
                    item->SetFlags(KVX::Graphics::CF_NewGeometry | KVX::Graphics::CF_NewMatrix | KVX::Graphics::CF_Show);
                    mScene->changeNode(item, ToolFeedback);
                }
            } else {
                mPreviewNode = AutoPtr<GeometryNode>(new GeometryNode);
                mPreviewNode->RenderGeometry(geometry.get());
                mPreviewNode->EffectInst(mPreviewEffect.get());
                mPreviewNode->WorldMatrix(matrix.get(), true);
                mScene->addSceneItem(mPreviewNode.get(), ToolFeedback);
            }
            return;
        }
    }
    if (mPreviewNode) {
        AutoPtr<KVX::Graphics::IChangePacket> packet(mPreviewNode->NewChangePacket());
        packet->SetFlags(KVX::Graphics::CF_Hide);
        mScene->changeNode(packet.get(), ToolFeedback);
    }
}

} // namespace Graphics
} // namespace Zenthor
