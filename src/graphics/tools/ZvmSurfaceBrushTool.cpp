#include "graphics/tools/ZvmSurfaceBrushTool.h"

#include "graphics/objects/ZvmShapeNodes.h"
#include "graphics/system/ConfigController.h"
#include "graphics/system/TGSController.h"
#include "graphics/system/Viewport.h"
#include "graphics/system/ZvmScene.h"
#include "graphics/tools/ZvmFaceChange.h"
#include "graphics/tools/ZvmTorvelROI.h"
#include "platform/torvel/GSurface.h"
#include "platform/torvel/MeshSO.h"
#include "platform/torvel/SurfaceChange.h"
#include "platform/torvel/SurfaceCrossings.h"
#include "platform/torvel/Wm4Math.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cmath>

namespace Zenthor {
namespace Graphics {

namespace {

const float kSurfaceBrushTolerance = Wm4::Math<float>::ZERO_TOLERANCE;
// Dabs along a move lie at most this share of the brush size apart on the brush plane.
const float kDabSpacing = 0.25f;
const int kMaxDabsPerMove = 1024;
// How far one stroke moves a vertex at most, in brush sizes.
const float kMaxStrokeReach = 2.0f;
// How near a dab brings the surface to another part of itself at most, in brush sizes: a file
// written with six digits moves a vertex by a millionth of the model's size.
const float kCrossingGap = 1e-3f;

Wm4::Vector3f unit(Wm4::Vector3f v)
{
    if (v.Length() <= kSurfaceBrushTolerance)
        return Wm4::Vector3f();
    v.Normalize();
    return v;
}

// Puts the listed vertices back where a stroke found them for as long as it lives.
class StrokeStartPose {
public:
    StrokeStartPose(qlx::VFTriangleMesh& mesh, const std::unordered_map<qlx::IMesh::VertexID, Wm4::Vector3f>& start)
        : mMesh(mesh)
    {
        mNow.reserve(start.size());
        for (const auto& entry : start) {
            mNow.emplace_back(entry.first, mesh.GetVertex(entry.first));
            mesh.SetVertex(entry.first, entry.second);
        }
    }
    ~StrokeStartPose()
    {
        for (const auto& entry : mNow)
            mMesh.SetVertex(entry.first, entry.second);
    }
    StrokeStartPose(const StrokeStartPose&) = delete;
    StrokeStartPose& operator=(const StrokeStartPose&) = delete;

private:
    qlx::VFTriangleMesh& mMesh;
    std::vector<std::pair<qlx::IMesh::VertexID, Wm4::Vector3f>> mNow;
};

// Barycentric coordinates of a point of the triangle abc; the centre's for a degenerate one.
Wm4::Vector3f barycentric(const Wm4::Vector3f& p, const Wm4::Vector3f& a, const Wm4::Vector3f& b,
                          const Wm4::Vector3f& c)
{
    const Wm4::Vector3f e0 = b - a, e1 = c - a, d = p - a;
    const float d00 = e0.Dot(e0), d01 = e0.Dot(e1), d11 = e1.Dot(e1), d20 = d.Dot(e0), d21 = d.Dot(e1);
    const float det = d00 * d11 - d01 * d01;
    if (!(std::fabs(det) > 0) || !std::isfinite(det))
        return Wm4::Vector3f(1.0f / 3, 1.0f / 3, 1.0f / 3);
    const float v = (d11 * d20 - d01 * d21) / det, w = (d00 * d21 - d01 * d20) / det;
    return Wm4::Vector3f(1 - v - w, v, w);
}

// Where the ray (origin, unit direction) crosses the plane through the point with the normal;
// false when it runs along the plane or crosses it behind its origin.
bool crossing(const std::pair<Wm4::Vector3f, Wm4::Vector3f>& ray, const Wm4::Vector3f& point,
              const Wm4::Vector3f& normal, Wm4::Vector3f& at)
{
    const float along = ray.second.Dot(normal);
    if (!(std::fabs(along) > 1e-6f))
        return false;
    const float t = (point - ray.first).Dot(normal) / along;
    if (!(t >= 0) || !std::isfinite(t))
        return false;
    at = ray.first + ray.second * t;
    return true;
}

} // namespace

// ---- factory ----

std::shared_ptr<qlx::ScalarStampUV> TvBrushOperationFactory::GetStampUV(EStampUV kind)
{
    auto found = mStamps.find(int(kind));
    if (found != mStamps.end())
        return found->second;
    std::shared_ptr<qlx::ScalarStampUV> stamp;
    switch (kind) {
    case StampUVConstant: stamp = std::make_shared<qlx::ConstantStampUV>(1.0f, 1.0f); break;
    case StampUVBumpW: stamp = std::make_shared<qlx::WyvillPointStampUV>(1.0f); break;
    case StampUVFlatBumpW: stamp = std::make_shared<qlx::WyvillDiscStampUV>(1.0f, 0.4f); break;
    case StampUVBumpC: stamp = std::make_shared<qlx::CosineStampUV>(1.0f); break;
    case StampUVSuctionCup: stamp = std::make_shared<qlx::SuctionCupStampUV>(1.0f); break;
    case StampUVBubble: stamp = std::make_shared<qlx::HemisphereStampUV>(1.0f); break;
    default: return nullptr;
    }
    mStamps[int(kind)] = stamp;
    return stamp;
}

std::shared_ptr<qlx::BrushOperationUV> TvBrushOperationFactory::GetBrushUV(EBrushTypeUV type)
{
    auto found = mBrushes.find(int(type));
    if (found != mBrushes.end())
        return found->second;
    std::shared_ptr<qlx::BrushOperationUV> brush;
    switch (type) {
    case BrushUVSmoothInflate: brush = std::make_shared<qlx::SmoothInflateOpUV>(); break;
    case BrushUVSmooth: brush = std::make_shared<qlx::SmoothOpUV>(); break;
    case BrushUVDraw: brush = std::make_shared<qlx::Draw2OpUV>(-1.0f); break;
    default: return nullptr;
    }
    mBrushes[int(type)] = brush;
    return brush;
}

// ---- tool ----

ZvmSurfaceBrushTool::ZvmSurfaceBrushTool(IViewport* viewport) : ZvmBrushBasedTool<IBrushOperationToolUV>(viewport)
{
    mSettings.useStampSize = true;
    mSettings.updateNormals = true;
    mSettings.invert = false;
}

void ZvmSurfaceBrushTool::SetStampUV(EStampUV kind)
{
    if (kind == mStampKind)
        return;
    mStampKind = kind;
    mStamp = mFactory.GetStampUV(kind);
    if (mStamp)
        mStamp->SetSize(mBrushSize);
}

void ZvmSurfaceBrushTool::SetBrushTypeUV(EBrushTypeUV type)
{
    if (type == mBrushType)
        return;
    mBrushType = type;
    mBrushOperation = mFactory.GetBrushUV(type);
}

bool ZvmSurfaceBrushTool::Stroke(float x, float y)
{
    using Base = ZvmBrushBasedTool<IBrushOperationToolUV>;
    if (!mStrokeActive || mInStrokeMove || !mRegionSO || !(mBrushSize > 0))
        return Base::Stroke(x, y);
    // The travel over the plane the stroke began on, facing the view.
    int steps = 1;
    Wm4::Vector3f origin, direction, a, b;
    GetScreenRay(mLastX, mLastY, origin, direction);
    const std::pair<Wm4::Vector3f, Wm4::Vector3f> from{origin, direction};
    GetScreenRay(x, y, origin, direction);
    const std::pair<Wm4::Vector3f, Wm4::Vector3f> to{origin, direction};
    if (crossing(from, mBrushPlane.Origin(), mBrushPlane.Z(), a) && crossing(to, mBrushPlane.Origin(), mBrushPlane.Z(), b)) {
        const float travel = (b - a).Length() / (kDabSpacing * mBrushSize);
        if (std::isfinite(travel) && travel > 1)
            steps = travel < kMaxDabsPerMove ? int(std::ceil(travel)) : kMaxDabsPerMove;
    }
    const float x0 = mLastX, y0 = mLastY;
    bool applied = true;
    for (int i = 1; i <= steps; ++i) {
        const float t = float(i) / float(steps);
        applied = Base::Stroke(i == steps ? x : x0 + (x - x0) * t, i == steps ? y : y0 + (y - y0) * t) && applied;
    }
    return applied;
}

bool ZvmSurfaceBrushTool::OnStartStroke(float x, float y)
{
    mLastX = x;
    mLastY = y;
    Wm4::Vector3f origin, direction, point;
    GetScreenRay(x, y, origin, direction);
    mPreviousRay = mCurrentRay = {origin, direction};
    FindSurfaceHit(origin, direction, mStrokeStartHit, point);
    Wm4::Vector3f view;
    if (ICameraController* camera = mViewport ? mViewport->cameraController() : nullptr) {
        const Objects::Vector3<float> d = camera->direction();
        const KVX::vec3<float> m = mInverseModelMatrix.TransformVector(KVX::vec3<float>(d.x, d.y, d.z));
        view = unit(Wm4::Vector3f(m.x, m.y, m.z));
    }
    mBrushPlane = qlx::Frame3f(mStrokeStartHit.frame.Origin(), view);
    mStrokeStart.clear();
    ZvmBrushHit planeHit;
    FindSpatialHit(x, y, planeHit);
    mPreviousPosition = mCurrentPosition = planeHit.frame.Origin();
    mFirstSample = true;
    return true;
}

bool ZvmSurfaceBrushTool::OnStroke(float x, float y)
{
    if (!mRegionSO || !mStrokeActive)
        return false;
    mLastX = x;
    mLastY = y;
    mPreviousPosition = mCurrentPosition;
    Wm4::Vector3f origin, direction, point;
    GetScreenRay(x, y, origin, direction);
    mPreviousRay = mCurrentRay;
    mCurrentRay = {origin, direction};
    ZvmBrushHit hit;
    if (FindSurfaceHit(origin, direction, hit, point) && hit.triangle != qlx::IMesh::InvalidID)
        mCurrentPosition = point;
    mFirstSample = false;
    GetBrushROI();
    return ApplyBrushOps();
}

void ZvmSurfaceBrushTool::GetBrushROI()
{
    mBuffers.assign(1, qlx::BrushROIBuffer());
    qlx::BrushROIBuffer& buffer = mBuffers.front();
    qlx::VFTriangleMesh* mesh = mRegionSO ? mRegionSO->GetMesh() : nullptr;
    Wm4::Vector3f nearest;
    qlx::IMesh::TriangleID seed = qlx::IMesh::InvalidID;
    if (!mesh || !mOctree.FindNearest(mPreviousPosition, kSurfaceBrushTolerance, nearest, seed))
        return;
    Wm4::Vector3f now[3];
    mesh->GetTriangle(seed, now, nullptr);
    const Wm4::Vector3f at = barycentric(nearest, now[0], now[1], now[2]);
    {
        const StrokeStartPose pose(*mesh, mStrokeStart);
        Wm4::Vector3f start[3];
        mesh->GetTriangle(seed, start, nullptr);
        buffer.frame =
            qlx::BrushNormals::GetTriangleFrame(*mesh, seed, start[0] * at[0] + start[1] * at[1] + start[2] * at[2]);
        AlignFrameYToCameraUp(buffer.frame);
        qlx::MeshExpMap& map = mRegionSO->ExpMap();
        map.ComputeExpMap(buffer.frame, seed, mBrushSize * std::sqrt(2.0f), qlx::MeshExpMap::StopAtMapDistance);
        buffer.vertices.clear();
        buffer.uvs.clear();
        map.GetVertexUVs(buffer.vertices, buffer.uvs);
        map.ExpandToOneRings();
        map.CopyVertexUVs(mRegionSO->VertexUVs());
        if (qlx::ScalarStampUV* stamp = BrushStamp())
            buffer.normal = qlx::BrushNormals::PatchNormal(*mesh, buffer, *stamp);
    }
    // Vertices not listed yet are still where the stroke found them.
    for (qlx::IMesh::VertexID v : buffer.vertices)
        mStrokeStart.emplace(v, mesh->GetVertex(v));
}

qlx::ScalarStampUV* ZvmSurfaceBrushTool::BrushStamp()
{
    if (!mStamp) {
        mStamp = mFactory.GetStampUV(mStampKind);
        // A stamp fetched here has the factory's size; the brush's is the one meant.
        if (mStamp)
            mStamp->SetSize(mBrushSize);
    }
    return mStamp.get();
}

void ZvmSurfaceBrushTool::Clear()
{
    mStrokeStart.clear();
    ZvmBrushBasedTool<IBrushOperationToolUV>::Clear();
}

bool ZvmSurfaceBrushTool::ApplyBrushOps()
{
    if (!mStrokeActive || !mRegion || !mRegionSO || !mRegionSO->GetMesh())
        return false;
    qlx::VFTriangleMesh& mesh = *mRegionSO->GetMesh();
    if (!mBrushOperation)
        mBrushOperation = mFactory.GetBrushUV(mBrushType);
    // Kinds the factory lacks leave the surface unchanged.
    if (!mBrushOperation || !BrushStamp())
        return false;
    qlx::BrushOperationContext context;
    context.mesh = &mesh;
    context.octree = &mOctree;
    for (qlx::BrushROIBuffer& buffer : mBuffers) {
        // The pointer's move met with the patch's plane; the surface hits where a ray runs along
        // it. A hit that jumps past a wall the stroke raised is no travel of the pointer.
        Wm4::Vector3f from = mPreviousPosition, to = mCurrentPosition;
        const Wm4::Vector3f normal = buffer.normal.SquaredLength() > 0 ? buffer.normal : buffer.frame.Z();
        Wm4::Vector3f a, b;
        if (crossing(mPreviousRay, buffer.frame.Origin(), normal, a) &&
            crossing(mCurrentRay, buffer.frame.Origin(), normal, b)) {
            from = a;
            to = b;
        }
        std::vector<qlx::CrossingGuard::Start> starts;
        starts.reserve(buffer.vertices.size());
        for (qlx::IMesh::VertexID v : buffer.vertices)
            if (mesh.IsVertex(v))
                starts.emplace_back(v, mesh.GetVertex(v));
        mBrushOperation->SetSegment(from, to);
        mBrushOperation->Apply(context, buffer, mSettings, *mStamp);
        // Within a stroke no vertex goes farther than kMaxStrokeReach brush sizes from where the
        // stroke found it: a slow hand, or a slow frame, repeats the dabs in place at every
        // sample and would raise a tower.
        const float reachMost = kMaxStrokeReach * mBrushSize;
        for (qlx::IMesh::VertexID v : buffer.modified) {
            const auto found = mStrokeStart.find(v);
            if (found == mStrokeStart.end() || !mesh.IsVertex(v))
                continue;
            const Wm4::Vector3f away = mesh.GetVertex(v) - found->second;
            const float length = away.Length();
            if (length > reachMost && std::isfinite(length))
                mesh.SetVertex(v, found->second + away * (reachMost / length));
        }
        // A dab goes only as far as the surface stays clear of itself, the cells it could reach
        // (the far side of a thin part, seen from behind) in the region to be judged with it.
        starts.erase(std::remove_if(starts.begin(), starts.end(),
                                    [&](const qlx::CrossingGuard::Start& s) { return !buffer.modified.count(s.first); }),
                     starts.end());
        if (starts.empty())
            continue;
        Wm4::Vector3f lo = starts.front().second, hi = lo;
        const auto reach = [&](const Wm4::Vector3f& p) {
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], p[k]);
                hi[k] = std::max(hi[k], p[k]);
            }
        };
        std::vector<qlx::IMesh::VertexID> ring;
        for (const qlx::CrossingGuard::Start& s : starts) {
            reach(s.second);
            reach(mesh.GetVertex(s.first));
            mesh.VertexOneRing(s.first, ring);
            for (qlx::IMesh::VertexID n : ring)
                reach(mesh.GetVertex(n));
        }
        const float gap = kCrossingGap * mBrushSize;
        GrowROIOver(lo - Wm4::Vector3f(gap, gap, gap), hi + Wm4::Vector3f(gap, gap, gap));
        qlx::CrossingGuard::LimitMove(mesh, mOctree, starts, gap);
    }
    std::vector<qlx::IMesh::VertexID> modified;
    qlx::BrushNormals::GenerateModifiedListV(mBuffers, modified);
    qlx::BrushNormals::EstimateNormals(mesh, modified, 1);
    auto change = boost::make_shared<ZvmFaceChange>();
    qlx::BrushNormals::VertsToTriOneRings(mesh, modified, change->mTriangles);
    for (qlx::IMesh::VertexID v : modified)
        mesh.SetNormal(v, qlx::BrushNormals::EstimateNormal(mesh, v, 1));
    qlx::BrushNormals::SetToSmoothedNormals(mesh, modified, 0.25f);
    mOctree.UpdateTriangles(change->mTriangles);
    mOctree.UpdateTriangles(change->mTriangles, qlx::IMesh::InvalidID);
    mOctree.Compact(false);
    mRegionSO->ExpMap().Clear();
    qlx::SurfaceChange surfaceChange;
    qlx::SurfaceChangeEntry entry;
    entry.record = change;
    surfaceChange.AppendEntry(entry);
    std::vector<unsigned> materials;
    mRegion->HandleChanges(&surfaceChange, materials);
    return true;
}

void ZvmSurfaceBrushTool::UpdateHoveringNode(const V3& point, const V3& normal)
{
    if (!mScene)
        return;
    if (!mHoverCircle) {
        mHoverCircle = new ZvmCircleNode;
        mHoverCircle->init();
        mHoverCircle->addToScene(mScene, mHoverCircleType);
        Objects::Color4 colour(1.0f, 1.0f, 1.0f, 1.0f);
        double width = 1.0;
        if (TGSController* controller = GetTGSCtrl(nullptr))
            if (IConfigController* config = controller->configController()) {
                colour = config->BrushWidgetColor();
                width = config->BrushWidgetLineWidth();
            }
        mHoverCircle->setColor(KVX::vec4<float>(colour.r, colour.g, colour.b, colour.a));
        mHoverCircle->setWeight(float(width));
    }
    mHoverCircle->setPosition(KVX::vec3<float>(point.x, point.y, point.z));
    mHoverCircle->setRadius(ModelScale() * mBrushSize);
    mHoverCircle->setNormal(KVX::vec3<float>(normal.x, normal.y, normal.z));
}

void ZvmSurfaceBrushTool::OnBrushSizeChanged(float)
{
    if (!mStamp)
        mStamp = mFactory.GetStampUV(mStampKind);
    if (mStamp)
        mStamp->SetSize(mBrushSize);
    const Wm4::Vector3f o = mStrokeStartHit.frame.Origin(), z = mStrokeStartHit.frame.Z();
    const KVX::vec3<float> p = mModelMatrix.TransformPoint(KVX::vec3<float>(o.X(), o.Y(), o.Z()));
    const Wm4::Vector3f n = unit([&] {
        const KVX::vec3<float> m = mModelMatrix.TransformVector(KVX::vec3<float>(z.X(), z.Y(), z.Z()));
        return Wm4::Vector3f(m.x, m.y, m.z);
    }());
    UpdateHoveringNode(V3(p.x, p.y, p.z), V3(n.X(), n.Y(), n.Z()));
}

} // namespace Graphics
} // namespace Zenthor
