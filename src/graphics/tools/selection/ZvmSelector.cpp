#include "graphics/tools/selection/ZvmSelector.h"

#include "graphics/system/RenderSettingController.h"
#include "graphics/system/Utils/MeshUtils.h"
#include "graphics/system/Viewport.h"
#include "graphics/system/ZvmSubRenderNode.h"
#include "graphics/tools/ZvmSelectionSet.h"
#include "platform/kvx/ObjModel.h"
#include "platform/kvx/graphics/GroupNode.h"
#include "platform/kvx/graphics/TriangleBVH.h"
#include "platform/kvx/graphics/World.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

namespace Zenthor {
namespace Graphics {

using KVX::Objects::AutoPtr;
using KVX::Objects::SharedMatrix;
namespace Names = KVX::Graphics::StageParameterNames;

namespace {

KVX::Objects::IWorld* worldOf(ZvmScene* scene, SceneItemType type)
{
    KVX::Graphics::StandardObjectManager* manager = scene ? scene->objectManager(type) : nullptr;
    return manager ? manager->World() : nullptr;
}

} // namespace

ZvmSelector::ZvmSelector(IViewport* viewport, SceneItemType type) : mViewport(viewport)
{
    mScene = viewport ? viewport->getScene() : nullptr;
    if (!mScene)
        return;
    mStage = new KVX::Graphics::SelectionStage(nullptr);
    mStage->Setup(true);
    // The node agent answers before the face tests.
    mStage->InsertAgent(KVX::Graphics::ZvmNodeAgent::StaticInterfaceID(), new KVX::Graphics::ZvmNodeAgent,
                        KVX::Objects::Intern(L"EntityAgent"));
    mStage->SetWorld(worldOf(mScene, type));
    mContext.reset(new KVX::Devices::SelectionContext);
    mStage->SetSelectionContext(mContext.get());
    mStage->Setup(0);
    mContext->SetSelectionType(KVX::Devices::ESelectionType(3));
    mContext->SetSelectionLevel(KVX::Devices::SL_Face);
    mContext->SetHWSelection(false);
    mContext->SetSelectionHint(KVX::Devices::SH_SortByDepth);
    mContext->SetCullBackface(false);
    mContext->SetStopAtFirstHit(false);
    if (auto* vp = dynamic_cast<Viewport*>(viewport)) {
        mWidth = float(vp->width());
        mHeight = float(vp->height());
        auto* render = dynamic_cast<RenderSettingController*>(vp->renderSettingController());
        if (KVX::Devices::ARenderCamera* camera = render ? render->camera() : nullptr) {
            mStage->SetCamera(camera);
            UpdateViewProjMatrix(*camera->ViewMatrix(), *camera->ProjectionMatrix());
            mContext->SetCameraFlag(camera->GLDepth());
        }
    }
    mList.reset(new KVX::Devices::IIntersectionList);
    mStage->SetIntersectionList(mList.get());
    mStage->Setup(0);
    mFaceStage = new KVX::Graphics::SelectionStage(nullptr);
    mFaceStage->Setup(true);
    mFaceStage->SetSelectionContext(mContext.get());
    mFaceStage->SetIntersectionList(mList.get());
    mFaceStage->Setup(0);
}

ZvmSelector::~ZvmSelector()
{
    mViewProj = nullptr;
    mList.reset();
    mFaceStage = nullptr;
    mStage = nullptr;
    mContext.reset();
}

bool ZvmSelector::HasIntersection() const
{
    return mList && mList->Count() > 0;
}

void ZvmSelector::SetSelectionLevel(KVX::Devices::ESelectionLevel level)
{
    mLevel = level == KVX::Devices::SL_Group ? KVX::Devices::SL_Node : level;
    if (mContext)
        mContext->SetSelectionLevel(mLevel);
}

void ZvmSelector::SetWorld(IScene* scene, SceneItemType type)
{
    auto* zvm = dynamic_cast<ZvmScene*>(scene);
    if (!zvm)
        return;
    mScene = zvm;
    if (KVX::Objects::IWorld* world = worldOf(zvm, type))
        if (mStage)
            mStage->SetWorld(world);
}

void ZvmSelector::AddWorld(IScene* scene, SceneItemType type)
{
    auto* zvm = dynamic_cast<ZvmScene*>(scene);
    if (!zvm || !mStage)
        return;
    mScene = zvm;
    KVX::Objects::IWorld* added = worldOf(zvm, type);
    if (!added)
        return;
    KVX::Objects::IWorld* current = mStage->World();
    if (!current) {
        mStage->SetWorld(added);
        return;
    }
    // Both worlds as children of one list (held by the list's groups).
    AutoPtr<KVX::Graphics::ARenderList> list(new KVX::Graphics::ARenderList(nullptr, 0));
    for (KVX::Objects::IWorld* world : {current, added}) {
        AutoPtr<KVX::Graphics::GroupNode> group(new KVX::Graphics::GroupNode);
        group->SetFlag(KVX::Graphics::NF_SharedWorld, true);
        group->SetFlag(KVX::Graphics::NF_BoxCulling, false);
        group->World(world);
        list->Add(group.get());
    }
    mStage->SetWorld(list.get());
}

void ZvmSelector::SetCamera(const Objects::Matrix4<float>& view, const Objects::Matrix4<float>& projection)
{
    AutoPtr<SharedMatrix> v(new SharedMatrix(KVX::mat4<float>(view)));
    AutoPtr<SharedMatrix> p(new SharedMatrix(KVX::mat4<float>(projection)));
    SetCamera(v.get(), p.get());
}

void ZvmSelector::SetCamera(const Objects::CameraInfo& camera)
{
    const KVX::Objects::ADevMatrix view = KVX::Objects::ADevMatrix::ComputeViewMatrix(
        KVX::vec3<float>(camera.position), KVX::vec3<float>(camera.direction), KVX::vec3<float>(camera.up));
    const KVX::Objects::ADevMatrix projection = KVX::Objects::ADevMatrix::ComputeFOVProjection(
        camera.fovy, camera.aspectRatio, camera.nearClip, camera.farClip, false);
    SetCamera(Objects::Matrix4<float>(view), Objects::Matrix4<float>(projection));
}

void ZvmSelector::SetCullBackface(bool on)
{
    if (mContext)
        mContext->SetCullBackface(on);
}

bool ZvmSelector::IsCullBackface() const
{
    return mContext && mContext->IsCullBackface();
}

void ZvmSelector::SetSelectionArea(float width, float height)
{
    mWidth = width;
    mHeight = height;
}

void ZvmSelector::SetCamera(SharedMatrix* view, SharedMatrix* projection)
{
    if (!view || !projection)
        return;
    if (mStage) {
        AutoPtr<KVX::Devices::ARenderCamera> camera(new KVX::Devices::ARenderCamera(view, projection));
        mStage->SetCamera(camera.get());
    }
    UpdateViewProjMatrix(*view, *projection);
}

void ZvmSelector::UpdateViewProjMatrix(const SharedMatrix& view, const SharedMatrix& projection)
{
    if (!mViewProj)
        mViewProj = new SharedMatrix;
    mViewProj->SetMatrix(KVX::Objects::ADevMatrix::Multiply(view.Matrix(), projection.Matrix()));
}

bool ZvmSelector::WorldPointToScreenPoint(const Objects::Vector3<float>& point, Objects::Vector2<float>& screen) const
{
    if (!mViewProj)
        return false;
    const KVX::Objects::ADevMatrix& m = mViewProj->Matrix();
    float clip[4];
    for (int j = 0; j < 4; ++j)
        clip[j] = point.x * m.m[j] + point.y * m.m[4 + j] + point.z * m.m[8 + j] + m.m[12 + j];
    const float scale = clip[3] == 0.0f ? 1.0f : 1.0f / clip[3];
    if (!(mWidth > 0)) {
        KVX::Objects::ObjModel::Error(std::string("bad target size = 0"));
        screen = Objects::Vector2<float>(0, 0);
        return false;
    }
    screen.x = (clip[0] * scale * 0.5f + 0.5f) * mWidth;
    screen.y = (0.5f - clip[1] * scale * 0.5f) * mHeight;
    // NaN fails every comparison, so a non-finite pixel is outside.
    return screen.x >= 0 && screen.y >= 0 && float(int(screen.x)) < mWidth && screen.y < mHeight;
}

void ZvmSelector::SetSelectionOutput(int output)
{
    if (mContext)
        mContext->SetSelectionOutput(output);
}

void ZvmSelector::SetSelectionType(KVX::Devices::ESelectionType type)
{
    if (mContext)
        mContext->SetSelectionType(type);
}

void ZvmSelector::SetSelectionHint(KVX::Devices::ESelectionHint hint)
{
    mHint = hint;
    if (mContext)
        mContext->SetSelectionHint(hint);
}

void ZvmSelector::SetStopAtFirstHit(bool on)
{
    if (mContext)
        mContext->SetStopAtFirstHit(on);
}

void ZvmSelector::SetHWSelection(bool on)
{
    if (mContext)
        mContext->SetHWSelection(on);
}

void ZvmSelector::SetVisibleOnly(bool on)
{
    mVisibleOnly = on;
    if (!on || !mStage || mRayStage)
        return;
    mRayStage = new KVX::Graphics::SelectionStage(nullptr);
    mRayStage->Setup(true);
    mRayContext.reset(new KVX::Devices::SelectionContext);
    mRayContext->SetSelectionType(KVX::Devices::ST_All);
    mRayContext->SetSelectionLevel(KVX::Devices::SL_Face);
    mRayContext->SetSelectionHint(KVX::Devices::SH_SortByDepth);
    mRayContext->SetSelectionOutput(KVX::Devices::SO_FaceIndex);
    mRayContext->SetCullBackface(false);
    mRayContext->SetStopAtFirstHit(false);
    mRayStage->SetSelectionContext(mRayContext.get());
    mRayList.reset(new KVX::Devices::IIntersectionList);
    mRayStage->SetIntersectionList(mRayList.get());
    mRay = new KVX::Devices::RayRegion(KVX::vec3<double>(), KVX::vec3<double>(0, 0, 1));
    mRayStage->Setup(0);
}

KVX::Graphics::SelectionStage::PickRay ZvmSelector::rayTo(const KVX::vec3<double>& point) const
{
    using D3 = KVX::vec3<double>;
    D3 origin = mEye;
    if (!mPerspective) {
        const double back = mReach + std::fabs((point.x - mEye.x) * mViewDir.x + (point.y - mEye.y) * mViewDir.y +
                                               (point.z - mEye.z) * mViewDir.z);
        origin = D3(point.x - mViewDir.x * back, point.y - mViewDir.y * back, point.z - mViewDir.z * back);
    }
    // The point lies at ray parameter 1.
    return {origin, D3(point.x - origin.x, point.y - origin.y, point.z - origin.z)};
}

bool ZvmSelector::seesAlong(const KVX::Graphics::SelectionStage::PickRay& ray, KVX::Graphics::ARenderNode* node,
                            int face)
{
    mRay->Set(ray.origin, ray.direction);
    mRayList->Clear();
    mRayStage->Run(0, true, 0.0);
    KVX::Objects::AutoPtr<KVX::Devices::IIntersection> first = mRayList->At(0);
    KVX::Graphics::SelectionStage::RayHit hit;
    hit.answered = true;
    if (first) {
        hit.node = first->Node();
        hit.face = first->Face();
        hit.t = first->Depth();
    }
    return sees(hit, node, face);
}

bool ZvmSelector::sees(const KVX::Graphics::SelectionStage::RayHit& first, KVX::Graphics::ARenderNode* node, int face)
{
    if (!first.node)
        return true; // the ray met nothing, not even the face: nothing hides it
    if (first.node == node && first.face == face)
        return true;
    // Another face at the same distance (a shared edge or corner, a coincident face) hides nothing.
    return first.t >= 1.0 - 1e-6;
}

void ZvmSelector::keepVisible()
{
    using D3 = KVX::vec3<double>;
    using Stage = KVX::Graphics::SelectionStage;
    KVX::Devices::IRenderCamera* camera = mStage->Camera();
    if (!camera || !mRayStage || mList->Count() == 0)
        return;
    bool ok = false;
    const KVX::Objects::ADevMatrix inverseView = KVX::Objects::ADevMatrix::Invert(camera->ViewMatrix()->Matrix(), &ok);
    if (!ok)
        return;
    mEye = D3(inverseView.m[12], inverseView.m[13], inverseView.m[14]);
    mViewDir = D3(inverseView.m[8], inverseView.m[9], inverseView.m[10]);
    const double length = std::sqrt(mViewDir.x * mViewDir.x + mViewDir.y * mViewDir.y + mViewDir.z * mViewDir.z);
    if (!(length > 0) || !std::isfinite(length))
        return;
    mViewDir = D3(mViewDir.x / length, mViewDir.y / length, mViewDir.z / length);
    mPerspective = camera->ProjectionMatrix()->Matrix().m[11] != 0.0f;
    KVX::Objects::IWorld* world = mStage->World();
    mReach = 1.0;
    if (world) {
        const KVX::Objects::SBox3 box = world->Box();
        if (!box.IsEmpty()) {
            const double dx = box.maxX - box.minX, dy = box.maxY - box.minY, dz = box.maxZ - box.minZ;
            const double diagonal = std::sqrt(dx * dx + dy * dy + dz * dz);
            if (std::isfinite(diagonal))
                mReach += 2 * diagonal;
        }
    }
    mRayStage->SetWorld(world);
    mRayStage->SetCamera(camera);
    mRayStage->SetSelectionRegion(mRay.get());

    // The hits come node by node: each node's triangles and place, looked up once.
    std::vector<KVX::Devices::IIntersection*> items;
    mList->Items(items);
    const std::size_t count = items.size();
    struct Place {
        KVX::Graphics::ARenderNode* node;
        const KVX::Graphics::TriangleBVH* bvh;
        KVX::Objects::ADevMatrix model;
    };
    std::vector<Place> places;
    std::vector<std::int32_t> placeOf(count, -1);
    for (std::size_t i = 0; i < count; ++i) {
        KVX::Graphics::ARenderNode* node = items[i] ? items[i]->Node() : nullptr;
        if (!node)
            continue;
        if (places.empty() || places.back().node != node) {
            const KVX::Graphics::TriangleBVH* bvh = node->PickTriangles();
            places.push_back({node, bvh, bvh ? node->ModelToWorld() : KVX::Objects::ADevMatrix()});
        }
        placeOf[i] = std::int32_t(places.size() - 1);
    }
    // The world corners of each hit face. State: 0 not a triangle (kept as picked), 1 not seen
    // so far, 2 seen, 3 left to a run of its own.
    std::vector<std::uint8_t> state(count, 0);
    std::vector<float> corners(9 * count);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 4096), [&](const tbb::blocked_range<std::size_t>& range) {
        for (std::size_t i = range.begin(); i != range.end(); ++i) {
            if (placeOf[i] < 0)
                continue;
            const Place& place = places[std::size_t(placeOf[i])];
            const int face = items[i]->Face();
            D3 p[3];
            if (!place.bvh || face < 0 || !place.bvh->Triangle(face, p[0], p[1], p[2]))
                continue;
            for (int k = 0; k < 3; ++k) {
                const KVX::vec3<float> w =
                    place.model.TransformPoint(KVX::vec3<float>(float(p[k].x), float(p[k].y), float(p[k].z)));
                corners[9 * i + 3 * std::size_t(k)] = w.x;
                corners[9 * i + 3 * std::size_t(k) + 1] = w.y;
                corners[9 * i + 3 * std::size_t(k) + 2] = w.z;
            }
            state[i] = 1;
        }
    });

    // A face is seen at its centroid, or else near one of its corners (partly hidden): one batch
    // of rays for each point, to the faces not seen so far.
    std::vector<std::uint32_t> asked;
    for (int point = 0; point < 4; ++point) {
        asked.clear();
        for (std::size_t i = 0; i < count; ++i)
            if (state[i] == 1)
                asked.push_back(std::uint32_t(i));
        if (asked.empty())
            break;
        auto rayOf = [&](std::size_t j) {
            const float* c = &corners[9 * std::size_t(asked[j])];
            const D3 a(c[0], c[1], c[2]), b(c[3], c[4], c[5]), e(c[6], c[7], c[8]);
            D3 p((a.x + b.x + e.x) / 3, (a.y + b.y + e.y) / 3, (a.z + b.z + e.z) / 3);
            if (point > 0) {
                const D3& corner = point == 1 ? a : (point == 2 ? b : e);
                p = D3(p.x + 0.9 * (corner.x - p.x), p.y + 0.9 * (corner.y - p.y), p.z + 0.9 * (corner.z - p.z));
            }
            return rayTo(p);
        };
        auto nodeOf = [&](std::uint32_t i) { return places[std::size_t(placeOf[i])].node; };
        // The centroids' rays are most of the work, the corners' the rest; someone told how far
        // the pick has come hears it between parts of a batch.
        const float from = point == 0 ? 0.5f : 0.85f + 0.05f * float(point - 1), to = from + (point == 0 ? 0.35f : 0.05f);
        const std::size_t parts = mProgress ? 8 : 1;
        bool batched = true;
        for (std::size_t part = 0; part < parts && batched; ++part) {
            const std::size_t first = asked.size() * part / parts, end = asked.size() * (part + 1) / parts;
            batched = mRayStage->NearestAlongRays(
                end - first, [&](std::size_t j) { return rayOf(first + j); },
                [&](std::size_t j, const Stage::RayHit& hit) {
                    const std::uint32_t i = asked[first + j];
                    if (!hit.answered)
                        state[i] = 3;
                    else if (sees(hit, nodeOf(i), items[i]->Face()))
                        state[i] = 2;
                });
            if (mProgress)
                mProgress(from + (to - from) * float(part + 1) / float(parts));
        }
        for (std::size_t j = 0; j < asked.size(); ++j) {
            const std::uint32_t i = asked[j];
            if (!batched || state[i] == 3)
                state[i] = seesAlong(rayOf(j), nodeOf(i), items[i]->Face()) ? 2 : 1;
        }
    }

    mRayStage->SetSelectionRegion(nullptr);
    mRayList->Clear();
    for (std::uint8_t& s : state)
        s = s != 1;
    mList->Keep(state);
}

KVX::Graphics::SelectionStage* ZvmSelector::prepare(KVX::Devices::ISelectionRegion* region)
{
    return prepare(KVX::Objects::InterfaceCast<KVX::Devices::ISelectionRegion2D>(region));
}

KVX::Graphics::SelectionStage* ZvmSelector::prepare(KVX::Devices::ISelectionRegion2D* region2D)
{
    if (region2D) {
        if (mViewport) {
            mWidth = float(mViewport->width());
            mHeight = float(mViewport->height());
            // Set again only when the viewport has changed.
            if (mWidth > 0 && mHeight > 0 &&
                (region2D->ViewportWidth() != mWidth || region2D->ViewportHeight() != mHeight))
                region2D->SetViewportSize(mWidth, mHeight, 1.0f / mWidth, 1.0f / mHeight);
        }
    }
    mList->Clear();
    // Without answers of the node agent both stages give the same hits.
    KVX::Graphics::SelectionStage* stage = mStage.get();
    if (mFaceStage && !KVX::Graphics::ZvmNodeAgent::MayAnswer(*mContext)) {
        stage = mFaceStage.get();
        if (stage->World() != mStage->World())
            stage->SetWorld(mStage->World());
        if (stage->Camera() != mStage->Camera())
            stage->SetCamera(mStage->Camera());
    }
    return stage;
}

bool ZvmSelector::InternalSelection(KVX::Devices::ISelectionRegion* region)
{
    if (!mStage || !mList)
        return false;
    KVX::Graphics::SelectionStage* stage = prepare(region);
    const bool visible = mVisibleOnly && KVX::Objects::InterfaceCast<KVX::Devices::ISelectionRegion2D>(region) &&
                         !KVX::Objects::InterfaceCast<KVX::Devices::PointRegion>(region);
    // The visible pick's rays take about as long as the pass before them.
    const float passShare = visible ? 0.5f : 1.0f;
    if (mProgress)
        stage->SetProgressListener([this, passShare](float done) { mProgress(passShare * done); });
    // The stage keeps no region between picks.
    stage->RunWith(region);
    stage->SetSelectionRegion(nullptr);
    stage->SetProgressListener(nullptr);
    if (visible)
        keepVisible();
    if (mProgress)
        mProgress(1.0f);
    return mList->Count() > 0;
}

bool ZvmSelector::PickPoint(KVX::Devices::PointRegion* region, KVX::Graphics::HitReceiver& receiver)
{
    // A listener is told of a pick through the list's path.
    if (!mStage || !mList || mProgress)
        return false;
    KVX::Graphics::SelectionStage* stage = prepare(static_cast<KVX::Devices::ISelectionRegion2D*>(region));
    const bool ran = stage->RunWith(region, receiver);
    stage->SetSelectionRegion(nullptr);
    return ran;
}

bool ZvmSelector::Select(const Objects::OctreeCellFaceIndexList& faces, ZvmSelectionSet& set) const
{
    for (const Objects::OctreeCellFaceIndex& face : faces)
        Select(face, set);
    return true;
}

bool ZvmSelector::Select(const Objects::OctreeCellFaceIndex& face, ZvmSelectionSet& set) const
{
    if (!mScene)
        return false;
    AutoPtr<KVX::Graphics::ZvmSubRenderNode> cell = mScene->findNode(face.address);
    if (!cell)
        return false;
    AutoPtr<ZvmSimpleMesh> mesh = Utils::GetSimpleMesh(cell.get(), 15);
    if (!mesh || face.index >= mesh->FaceCount())
        return false;
    return set.AppendNodeFace(cell.get(), int(face.index));
}

} // namespace Graphics
} // namespace Zenthor

namespace KVX {
namespace Graphics {

ZvmNodeAgent::ZvmNodeAgent()
{
    mParameters.Add(StageParameterNames::SelectionContext());
    mParameters.Add(StageParameterNames::IntersectionList());
}

ZvmNodeAgent::~ZvmNodeAgent() = default;

int ZvmNodeAgent::BeginPass(Devices::ADrawContext&, Objects::IWorld*, bool)
{
    mContext = static_cast<Devices::SelectionContext*>(mParameters.Get(StageParameterNames::SelectionContext()));
    mList = static_cast<Devices::IIntersectionList*>(mParameters.Get(StageParameterNames::IntersectionList()));
    return 0;
}

int ZvmNodeAgent::Visit(Devices::ADrawContext&, TraversalState* state, Objects::IWorldIterator**)
{
    ARenderNode* node = state ? state->CurrentNode() : nullptr;
    if (!node)
        return AR_Skip;
    if (state->SpatialCell() || !state->IsOriginal())
        return AR_Skip;
    if (!Objects::InterfaceCast<ZvmSubRenderNode>(node))
        return AR_Continue;
    if (!mContext || !mList || !MayAnswer(*mContext) || (state->Flags() & TS_InsideRegion) == 0)
        return AR_Continue;
    const vec3<double> centre = state->WorldBox().Center();
    Devices::IIntersection* hit = mList->NewIntersection(node, -1, centre, vec3<double>(), 0.0);
    Objects::AutoPtr<Devices::IIntersection> hold(hit);
    mList->Append(hit);
    bool satisfied = false;
    const Devices::SelectionCallbacks& callbacks = mContext->Callbacks();
    if (callbacks.callback) {
        Devices::SelectionCBData data;
        data.intersection = hit;
        data.userData = callbacks.userData;
        satisfied = callbacks.callback(data);
    }
    if (mContext->StopAtFirstHit() || satisfied)
        return AR_Stop;
    return AR_Handled;
}

int ZvmNodeAgent::EndPass(Devices::ADrawContext&, Objects::IWorld*)
{
    return 0;
}

bool ZvmNodeAgent::MayAnswer(const Devices::SelectionContext& context)
{
    return !context.IsCullBackface() && (context.SelectionOutput() & 0x0F) == 0;
}

} // namespace Graphics
} // namespace KVX
