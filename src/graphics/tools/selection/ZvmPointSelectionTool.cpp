#include "graphics/tools/selection/ZvmPointSelectionTool.h"

#include "graphics/system/SceneItems.h"
#include "graphics/system/Utils/MeshUtils.h"
#include "graphics/system/ZVMRenderNode.h"
#include "graphics/system/ZvmSubRenderNode.h"

#include <limits>
#include <utility>

namespace Zenthor {
namespace Graphics {

using KVX::Devices::IIntersection;
using KVX::Objects::AutoPtr;
using V3 = Objects::Vector3<float>;

namespace {

// The main model's world matrix (identity when it has none); false without a main model.
bool mainModelMatrix(ZvmScene* scene, Objects::Matrix4<float>& out)
{
    AutoPtr<KVX::Graphics::ZVMRenderNode> model = scene ? scene->getMainModelInternal() : nullptr;
    if (!model)
        return false;
    const KVX::Graphics::ZVMRenderNode& applied = *model;
    const KVX::Objects::SharedMatrix* m = applied.WorldMatrix();
    out = m ? Objects::Matrix4<float>(m->Matrix()) : Objects::Matrix4<float>();
    return true;
}

V3 transformPoint(const Objects::Matrix4<float>& m, const V3& p)
{
    return V3(p.x * m.M11 + p.y * m.M21 + p.z * m.M31 + m.M41, p.x * m.M12 + p.y * m.M22 + p.z * m.M32 + m.M42,
              p.x * m.M13 + p.y * m.M23 + p.z * m.M33 + m.M43);
}

V3 transformVector(const Objects::Matrix4<float>& m, const V3& v)
{
    return V3(v.x * m.M11 + v.y * m.M21 + v.z * m.M31, v.x * m.M12 + v.y * m.M22 + v.z * m.M32,
              v.x * m.M13 + v.y * m.M23 + v.z * m.M33);
}

V3 cross(const V3& a, const V3& b)
{
    return V3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// Unit normal of a face; false for a degenerate one.
bool unitNormal(const V3& p, const V3& q, const V3& r, V3& n)
{
    const V3 c = cross(q - p, r - p);
    if (!(c.lengthSquared() > 0) || !std::isfinite(c.lengthSquared()))
        return false;
    n = c.normalize();
    return true;
}

// Whether a hit's face is shown: every face index, 0 included, of a node's mesh is tested.
bool faceShown(KVX::Graphics::ARenderNode* node, int face, HitMeshMemo* memo)
{
    if (face < 0)
        return true;
    AutoPtr<ZvmSimpleMesh> found;
    ZvmSimpleMesh* mesh = nullptr;
    // Read before the look-up: a change meanwhile leaves the memo behind the scene.
    const std::uint64_t revision = KVX::Graphics::ARenderNode::SceneRevision();
    // The memo holds only mesh nodes.
    if (memo && memo->node == node && memo->revision == revision) {
        mesh = memo->mesh.get();
    } else {
        if (!KVX::Objects::InterfaceCast<KVX::Graphics::GeometryNode>(node))
            return true;
        found = Utils::GetSimpleMeshOfSupportedTypes(node);
        mesh = found.get();
        if (memo) {
            memo->node = node;
            memo->revision = revision;
            memo->mesh = found;
        }
    }
    return !mesh || mesh->TestFaceAttribute(face, FACE_STATE_VISIBLE, true);
}

// Keeps the hit ClosestHit would take of the list the hits make: least depth on a shown face,
// the first in the walk's order among equals (the list's sort keeps that order).
class NearestShown final : public KVX::Graphics::HitReceiver {
public:
    NearestShown(ZvmPointSelectionTool::Hit& hit, HitMeshMemo* memo) : mHit(hit), mMemo(memo) {}
    void Take(KVX::Graphics::ARenderNode* node, int face, const KVX::vec3<double>& point,
              const KVX::vec3<double>& normal, double depth) override
    {
        if (!(depth < mBest) || !faceShown(node, face, mMemo))
            return;
        mBest = depth;
        mFound = true;
        mHit.node = node;
        mHit.face = face;
        mHit.point = point;
        mHit.normal = normal;
        mHit.depth = depth;
    }
    // The face's state is read while the run decides.
    void Expect(KVX::Graphics::ARenderNode* node, int face) override { faceShown(node, face, mMemo); }
    bool Found() const { return mFound; }

private:
    ZvmPointSelectionTool::Hit& mHit;
    HitMeshMemo* mMemo;
    double mBest = std::numeric_limits<float>::max();
    bool mFound = false;
};

} // namespace

AutoPtr<IIntersection> ClosestHit(const KVX::Devices::IIntersectionList& list, const HitFilter& filter,
                                  HitMeshMemo* memo)
{
    double best = std::numeric_limits<float>::max();
    AutoPtr<IIntersection> closest;
    for (int i = 0, n = list.Count(); i < n; ++i) {
        AutoPtr<IIntersection> hit = list.At(i);
        if (!hit)
            continue;
        if (filter && !filter(hit.get()))
            continue;
        if (!faceShown(hit->Node(), hit->Face(), memo))
            continue;
        if (hit->Depth() < best) {
            best = hit->Depth();
            closest = std::move(hit);
        }
    }
    return closest;
}

ZvmPointSelectionTool::ZvmPointSelectionTool(IViewport* viewport, SceneItemType type)
    : ZvmSelectionToolImp<IPointSelectionTool>(viewport, type), mRegion(new KVX::Devices::PointRegion(0, 0, 1.0f))
{
    mRegion->SetTolerance(1.0f, 1.0f);
    sizeRegion(*mRegion, mWidth, mHeight);
    mSelector->SetSelectionOutput(KVX::Devices::SO_Point);
    mSelector->SetSelectionType(KVX::Devices::ESelectionType(3));
    mSelector->SetSelectionHint(KVX::Devices::SH_SortByDepth);
    mSelector->SetCullBackface(true);
    mSelector->SetStopAtFirstHit(false);
    mSelector->SetSelectionLevel(KVX::Devices::SL_Face);
}

ZvmPointSelectionTool::~ZvmPointSelectionTool()
{
    mRegion = nullptr;
}

void ZvmPointSelectionTool::SetSelectionArea(float width, float height)
{
    ZvmSelectionToolImp<IPointSelectionTool>::SetSelectionArea(width, height);
    sizeRegion(*mRegion, width, height);
}

void ZvmPointSelectionTool::SetTolerance(int pixels)
{
    if (pixels > 0)
        mRegion->SetTolerance(float(pixels), float(pixels));
}

KVX::Devices::ISelectionRegion* ZvmPointSelectionTool::CreateSelectRegion(float x, float y)
{
    placeCentre(*mRegion, x, y);
    return mRegion.get();
}

bool ZvmPointSelectionTool::pick(const Objects::Vector2<float>& screen, const HitFilter& filter, Hit& hit)
{
    mAnswered = nullptr;
    hit = Hit();
    KVX::Devices::PointRegion* region = static_cast<KVX::Devices::PointRegion*>(CreateSelectRegion(screen.x, screen.y));
    // A filter is handed listed intersections.
    if (!filter && !mListsHits) {
        NearestShown nearest(hit, &mHitMesh);
        if (mSelector->PickPoint(region, nearest))
            return nearest.Found();
    }
    mSelector->InternalSelection(region);
    if (!mSelector->HasIntersection())
        return false;
    const AutoPtr<IIntersection> closest = ClosestHit(*mSelector->GeIntersectionList(), filter, &mHitMesh);
    if (!closest)
        return false;
    // The list holds the node until the next pick.
    hit.node = closest->Node();
    hit.face = closest->Face();
    hit.point = closest->Point();
    hit.normal = closest->Normal();
    hit.depth = closest->Depth();
    return true;
}

V3 ZvmPointSelectionTool::hitPoint(const Hit& hit, bool inWorld) const
{
    const KVX::vec3<double>& p = hit.point;
    V3 point(float(p.x), float(p.y), float(p.z));
    Objects::Matrix4<float> world;
    if (!inWorld && mainModelMatrix(mSelector->Scene(), world)) {
        Objects::Matrix4<float> inverse = world;
        if (inverse.Invert())
            point = transformPoint(inverse, point);
    }
    return point;
}

bool ZvmPointSelectionTool::GetHitPoint(const Objects::Vector2<float>& screen, V3& point, V3& normal, bool inWorld,
                                        HitFilter filter)
{
    Hit hit;
    if (!pick(screen, filter, hit))
        return false;
    point = hitPoint(hit, inWorld);
    V3 p, q, r, n;
    if (hit.face >= 0 && KVX::Objects::InterfaceCast<KVX::Graphics::GeometryNode>(hit.node) &&
        Utils::GetFacetVertices(hit.node, hit.face, p, q, r) && unitNormal(p, q, r, n)) {
        Objects::Matrix4<float> world;
        if (inWorld && mainModelMatrix(mSelector->Scene(), world)) {
            V3 rotated = transformVector(world, n);
            if (rotated.lengthSquared() > 0)
                n = rotated.normalize();
        }
        normal = n;
    }
    return true;
}

bool ZvmPointSelectionTool::GetHitPoint(const Objects::Vector2<float>& screen, V3& point, bool inWorld, HitFilter filter)
{
    V3 normal(0.0f, 0.0f, 0.0f);
    return GetHitPoint(screen, point, normal, inWorld, filter);
}

bool ZvmPointSelectionTool::GetHitPoint(const V3& world, V3& point, V3& normal, bool inWorld, HitFilter filter)
{
    Objects::Vector2<float> screen;
    if (!mSelector->WorldPointToScreenPoint(world, screen))
        return false;
    return GetHitPoint(screen, point, normal, inWorld, filter);
}

bool ZvmPointSelectionTool::GetHitPoint(const Objects::Vector2<float>& screen, Objects::OctreeNodeAddress& cell,
                                        int& face, HitFilter filter)
{
    Hit hit;
    if (!pick(screen, filter, hit))
        return false;
    auto* sub = KVX::Objects::InterfaceCast<KVX::Graphics::ZvmSubRenderNode>(hit.node);
    if (!sub || hit.face < 0)
        return false;
    // Assigned part by part: the caller's address keeps its room, and no copy is made between.
    cell.cell = sub->CellAddress();
    cell.id = sub->Identifier();
    face = hit.face;
    return true;
}

KVX::Graphics::ARenderNode* ZvmPointSelectionTool::GetHitRenderNode(const Objects::Vector2<float>& screen, V3& point,
                                                                    float& distance, HitFilter filter)
{
    Hit hit;
    if (!pick(screen, filter, hit))
        return nullptr;
    const KVX::vec3<double>& p = hit.point;
    point = V3(float(p.x), float(p.y), float(p.z));
    distance = float(hit.depth);
    // The scene holds the node; the tool keeps it until the next pick.
    mAnswered = hit.node;
    return hit.node;
}

KVX::Graphics::ARenderNode* ZvmPointSelectionTool::GetHitRenderNode(const Objects::Vector2<float>& screen,
                                                                    HitFilter filter)
{
    V3 point;
    float distance = 0;
    return GetHitRenderNode(screen, point, distance, filter);
}

ISceneItem* ZvmPointSelectionTool::GetHitWidget(const Objects::Vector2<float>& screen, V3& point, float& distance,
                                                HitFilter filter)
{
    return dynamic_cast<ISceneItem*>(GetHitRenderNode(screen, point, distance, filter));
}

ISceneItem* ZvmPointSelectionTool::GetHitWidget(const Objects::Vector2<float>& screen, HitFilter filter)
{
    V3 point;
    float distance = 0;
    return GetHitWidget(screen, point, distance, filter);
}

ISceneItem* ZvmPointSelectionTool::GetHitWidget(const V3& world, HitFilter filter)
{
    Objects::Vector2<float> screen;
    if (!mSelector->WorldPointToScreenPoint(world, screen))
        return nullptr;
    return GetHitWidget(screen, filter);
}

bool ZvmPointSelectionTool::GetHitTriangle(const Objects::Vector2<float>& screen, V3& point, V3& a, V3& b, V3& c,
                                           bool inWorld, HitFilter filter)
{
    Hit hit;
    if (!pick(screen, filter, hit))
        return false;
    point = hitPoint(hit, inWorld);
    V3 p, q, r;
    if (hit.face < 0 || !KVX::Objects::InterfaceCast<KVX::Graphics::GeometryNode>(hit.node) ||
        !Utils::GetFacetVertices(hit.node, hit.face, p, q, r))
        return false;
    // Corners come in model coordinates; the world flag carries them with the hit point.
    Objects::Matrix4<float> world;
    if (inWorld && mainModelMatrix(mSelector->Scene(), world)) {
        p = transformPoint(world, p);
        q = transformPoint(world, q);
        r = transformPoint(world, r);
    }
    a = p;
    b = q;
    c = r;
    return true;
}

ISceneItem* HitWidgetAt(IPointSelectionTool* tool, const Objects::Vector2<float>& point)
{
    return tool ? tool->GetHitWidget(point, HitFilter()) : nullptr;
}

} // namespace Graphics
} // namespace Zenthor
