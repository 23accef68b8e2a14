#include "algorithm/repair/ZvmBVH.h"

#include <tbb/parallel_invoke.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>

namespace Zenthor
{
namespace Algorithm
{

namespace
{

const float kEps = 1e-5f;

ZvmBVH::Vec3 cross(const ZvmBVH::Vec3& a, const ZvmBVH::Vec3& b)
{
    return ZvmBVH::Vec3(a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]);
}

// Slab test of the ray start + t * direction; false when an axis with a zero direction
// component leaves the ray outside the slab.
bool slabs(const ZvmBVH::AABB& box, const ZvmBVH::Vec3& start, const ZvmBVH::Vec3& direction, float& entry,
           float& exit)
{
    entry = -std::numeric_limits<float>::infinity();
    exit = std::numeric_limits<float>::infinity();
    for (int axis = 0; axis < 3; ++axis)
    {
        if (direction[axis] == 0.0f)
        {
            if (start[axis] < box.min[axis] || start[axis] > box.max[axis])
                return false;
            continue;
        }
        float t0 = (box.min[axis] - start[axis]) / direction[axis];
        float t1 = (box.max[axis] - start[axis]) / direction[axis];
        if (t0 > t1)
            std::swap(t0, t1);
        entry = std::max(entry, t0);
        exit = std::min(exit, t1);
    }
    return true;
}

} // namespace

ZvmBVH::AABB::AABB()
{
    for (int i = 0; i < 3; ++i)
    {
        min[i] = FLT_MAX;
        max[i] = -FLT_MAX;
    }
}

void ZvmBVH::AABB::grow(const Vec3& p)
{
    for (int i = 0; i < 3; ++i)
    {
        min[i] = std::min(min[i], p[i]);
        max[i] = std::max(max[i], p[i]);
    }
}

ZvmBVH::ZvmBVH(unsigned long leafSize, PartitionType partition) : mPartition(partition), mLeafSize(leafSize) {}

ZvmBVH::~ZvmBVH() { RecursiveFree(mpRoot); }

void ZvmBVH::RecursiveFree(BVH_Node* node)
{
    if (!node)
        return;
    RecursiveFree(node->first);
    RecursiveFree(node->second);
    delete node;
}

float ZvmBVH::DotProduct(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

float ZvmBVH::Length(const Vec3& v) { return std::sqrt(DotProduct(v, v)); }

ZvmBVH::Vec3 ZvmBVH::FindCentroid(const AABB& box)
{
    return Vec3(box.min[0] + (box.max[0] - box.min[0]) / 2, box.min[1] + (box.max[1] - box.min[1]) / 2,
                box.min[2] + (box.max[2] - box.min[2]) / 2);
}

void ZvmBVH::ClearVector(FaceList& faces) { FaceList().swap(faces); }

ZvmBVH::Vec3 ZvmBVH::ReferencePoint(OpenMesh::FaceHandle face) const
{
    return mpMesh->point(mpMesh->to_vertex_handle(mpMesh->halfedge_handle(face)));
}

void ZvmBVH::Corners(OpenMesh::FaceHandle face, Vec3& p0, Vec3& p1, Vec3& p2) const
{
    const auto h0 = mpMesh->halfedge_handle(face);
    const auto h1 = mpMesh->next_halfedge_handle(h0);
    const auto h2 = mpMesh->next_halfedge_handle(h1);
    p0 = mpMesh->point(mpMesh->to_vertex_handle(h0));
    p1 = mpMesh->point(mpMesh->to_vertex_handle(h1));
    p2 = mpMesh->point(mpMesh->to_vertex_handle(h2));
}

void ZvmBVH::AddFaceAndGrowAABB(BVH_Node* node, OpenMesh::FaceHandle face, bool grow) const
{
    if (grow)
        for (auto fv = mpMesh->cfv_iter(face); fv.is_valid(); ++fv)
            node->box.grow(mpMesh->point(*fv));
    node->faces.push_back(face);
}

ZvmBVH::Vec3 ZvmBVH::FindMedian(FaceList& faces, int axis) const
{
    if (faces.empty() || !mpMesh)
        return Vec3(0.0f, 0.0f, 0.0f);
    std::vector<std::pair<float, OpenMesh::FaceHandle>> keyed;
    keyed.reserve(faces.size());
    for (auto f : faces)
    {
        float key = ReferencePoint(f)[axis];
        if (std::isnan(key))
            key = -std::numeric_limits<float>::infinity();
        keyed.emplace_back(key, f);
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const std::pair<float, OpenMesh::FaceHandle>& a, const std::pair<float, OpenMesh::FaceHandle>& b) {
                         return a.first > b.first;
                     });
    for (size_t i = 0; i < faces.size(); ++i)
        faces[i] = keyed[i].second;
    return ReferencePoint(faces[faces.size() / 2]);
}

void ZvmBVH::BuildBVH(const HalfEdgeMesh* mesh)
{
    RecursiveFree(mpRoot);
    mpRoot = nullptr;
    mpMesh = mesh;
    if (!mesh)
        return;
    mpRoot = new BVH_Node();
    const bool hasStatus = mesh->has_face_status();
    for (auto f : mesh->faces())
        if (!hasStatus || !mesh->status(f).deleted())
            AddFaceAndGrowAABB(mpRoot, f, true);
    if (mPartition == MidpointSplit && !mpRoot->faces.empty())
    {
        float extent = 0.0f;
        for (int i = 0; i < 3; ++i)
            extent = std::max(extent, mpRoot->box.max[i] - mpRoot->box.min[i]);
        for (int i = 0; i < 3; ++i)
            mpRoot->box.max[i] = mpRoot->box.min[i] + extent;
    }
    BuildBVHRecursion(mpRoot, AxisZ, 0);
}

void ZvmBVH::BuildBVHRecursion(BVH_Node* node, SplitPlaneAxis parentAxis, int depth)
{
    const size_t n = node->faces.size();
    // A single face, or a branch too deep, cannot be split any further.
    if (n < mLeafSize || n <= 1 || depth >= MaxDepth)
    {
        node->leaf = true;
        return;
    }
    const SplitPlaneAxis axis = SplitPlaneAxis((int(parentAxis) + 1) % 3);
    node->axis = axis;
    std::unique_ptr<BVH_Node> first(new BVH_Node()), second(new BVH_Node());
    if (mPartition == MidpointSplit)
    {
        const float mid = FindCentroid(node->box)[axis];
        first->box = node->box;
        second->box = node->box;
        first->box.max[axis] = mid;
        second->box.min[axis] = mid;
        for (auto f : node->faces)
            AddFaceAndGrowAABB(mid > ReferencePoint(f)[axis] ? first.get() : second.get(), f, false);
        if (first->faces.empty() || second->faces.empty())
        {
            // Faces that all share one reference point can never be separated.
            const Vec3 p = ReferencePoint(node->faces.front());
            bool same = true;
            for (auto f : node->faces)
                if (!(ReferencePoint(f) == p))
                {
                    same = false;
                    break;
                }
            if (same)
            {
                node->leaf = true;
                return;
            }
        }
    }
    else
    {
        FindMedian(node->faces, axis);
        const size_t half = n / 2;
        for (size_t i = 0; i < n; ++i)
            AddFaceAndGrowAABB(i < half ? first.get() : second.get(), node->faces[i], true);
    }
    ClearVector(node->faces);
    node->first = first.release();
    node->second = second.release();
    tbb::parallel_invoke([&] { BuildBVHRecursion(node->first, axis, depth + 1); },
                         [&] { BuildBVHRecursion(node->second, axis, depth + 1); });
}

void ZvmBVH::CollectLeaves(const BVH_Node* node, tbb::concurrent_vector<FaceList>& out)
{
    if (!node)
        return;
    if (node->leaf)
    {
        out.push_back(node->faces);
        return;
    }
    tbb::concurrent_vector<FaceList> firstGroups, secondGroups;
    tbb::parallel_invoke([&] { CollectLeaves(node->first, firstGroups); },
                         [&] { CollectLeaves(node->second, secondGroups); });
    for (auto& g : firstGroups)
        out.push_back(std::move(g));
    for (auto& g : secondGroups)
        out.push_back(std::move(g));
}

tbb::concurrent_vector<ZvmBVH::FaceList> ZvmBVH::GetChildrenFacesPartition() const
{
    tbb::concurrent_vector<FaceList> groups;
    CollectLeaves(mpRoot, groups);
    return groups;
}

bool ZvmBVH::RayIntersectAABB(const AABB& box, const Vec3& origin, const Vec3& inverseDirection, float& t)
{
    float entry = -std::numeric_limits<float>::infinity();
    float exit = std::numeric_limits<float>::infinity();
    for (int axis = 0; axis < 3; ++axis)
    {
        float t0 = (box.min[axis] - origin[axis]) * inverseDirection[axis];
        float t1 = (box.max[axis] - origin[axis]) * inverseDirection[axis];
        if (std::isnan(t0) || std::isnan(t1))
            continue; // origin on the slab plane of an axis the ray runs parallel to
        if (t0 > t1)
            std::swap(t0, t1);
        entry = std::max(entry, t0);
        exit = std::min(exit, t1);
    }
    if (exit < -kEps || exit < entry)
    {
        t = exit;
        return false;
    }
    t = entry;
    return true;
}

bool ZvmBVH::LineSegmentIntersectAABB(const AABB& box, const Vec3& start, const Vec3& direction, float length)
{
    float entry, exit;
    if (!slabs(box, start, direction, entry, exit))
        return false;
    return exit >= -kEps && entry <= length && entry <= exit;
}

bool ZvmBVH::LineSegmentIntersectTriangle(OpenMesh::FaceHandle face, const Vec3& start, const Vec3& direction,
                                          float& t, float maximum) const
{
    Vec3 p0, p1, p2;
    Corners(face, p0, p1, p2);
    const Vec3 e1 = p1 - p0;
    const Vec3 e2 = p2 - p0;
    if (mbCullBackFaces && DotProduct(direction, cross(e1, e2)) > -kEps)
        return false;
    const Vec3 pvec = cross(direction, e2);
    const float det = DotProduct(e1, pvec);
    if (mbFrontSide ? det < -kEps : det > kEps)
        return false;
    if (det > -kEps && det < kEps)
        return false;
    const Vec3 tvec = start - p0;
    const float u = DotProduct(tvec, pvec) / det;
    if (u < -kEps || u > 1.00001f)
        return false;
    const Vec3 q = cross(tvec, e1);
    const float v = DotProduct(direction, q) / det;
    if (v < -kEps || u + v > 1.00001f)
        return false;
    const float hit = DotProduct(e2, q) / det;
    if (!(double(hit) > -double(kEps) && double(hit) < double(maximum) + double(kEps)))
        return false;
    t = hit;
    return true;
}

int ZvmBVH::SplitPartition(OpenMesh::FaceHandle face, const Vec3& point, int axis) const
{
    Vec3 p[3];
    Corners(face, p[0], p[1], p[2]);
    int below = 0;
    for (const auto& c : p)
        if (c[axis] < point[axis])
            ++below;
    return below == 3 ? -1 : (below == 0 ? 1 : 0);
}

bool ZvmBVH::RayIntersectTriangle(OpenMesh::FaceHandle face, const Vec3& origin, const Vec3& direction,
                                  float& distance) const
{
    Vec3 p0, p1, p2;
    Corners(face, p0, p1, p2);
    const Vec3 q = origin + direction;
    // Signed volumes of the tetrahedra the ray's line makes with each edge.
    auto volume = [](const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) {
        return DotProduct(cross(b - a, c - a), d - a);
    };
    const float v0 = volume(origin, q, p1, p2);
    const float v1 = volume(origin, q, p2, p0);
    const float v2 = volume(origin, q, p0, p1);
    const bool allPos = v0 >= 0 && v1 >= 0 && v2 >= 0;
    const bool allNeg = v0 <= 0 && v1 <= 0 && v2 <= 0;
    if (!allPos && !allNeg)
        return false;
    const Vec3 normal = cross(p1 - p0, p2 - p0);
    const float denom = DotProduct(normal, direction);
    if (std::fabs(denom) < kEps)
        return false;
    const float t = DotProduct(normal, p0 - origin) / denom;
    if (t < 0.0f)
        return false;
    distance = t * Length(direction);
    return true;
}

std::pair<int, float> ZvmBVH::RaycastCheckRecursive(const BVH_Node* node, RayQuery& query) const
{
    std::pair<int, float> best(-1, FLT_MAX);
    if (!node)
        return best;
    if (node->leaf)
    {
        for (auto f : node->faces)
        {
            float t = 0.0f;
            if (!LineSegmentIntersectTriangle(f, query.start, query.direction, t, query.maxDistance))
                continue;
            const float distance = Length(query.origin - (query.start + query.direction * t));
            if (distance < query.maxDistance && distance < best.second)
            {
                best = std::make_pair(f.idx(), distance);
                if (!mbNearestHit)
                    return best;
            }
        }
        // A nearer hit can only lie at a ray parameter below this bound.
        if (best.first >= 0 && query.speed > 0.0f)
            query.bound = std::min(query.bound, query.backOff + best.second / query.speed);
        return best;
    }
    float entry, exit;
    if (!slabs(node->box, query.start, query.direction, entry, exit))
        return best;
    if (exit < -kEps || query.maxDistance < entry || exit < entry)
        return best;
    if (!mbNearestHit)
    {
        best = RaycastCheckRecursive(node->first, query);
        if (best.first < 0)
            best = RaycastCheckRecursive(node->second, query);
        return best;
    }
    // Boxes that start beyond the nearest hit so far cannot hold a nearer one.
    if (entry > query.bound + 1e-4f * (1.0f + std::fabs(query.bound)))
        return best;
    // The nearer child first, so the bound prunes more; ties still go to the second child.
    // A child whose box (grown by a margin for the triangle test's tolerances) the ray misses
    // holds no hit.
    auto entryOf = [&](const BVH_Node* child) {
        if (!child)
            return std::numeric_limits<float>::infinity();
        AABB grown = child->box;
        for (int a = 0; a < 3; ++a)
        {
            const float margin = 1e-4f * (1.0f + grown.max[a] - grown.min[a]);
            grown.min[a] -= margin;
            grown.max[a] += margin;
        }
        float e, x;
        if (!slabs(grown, query.start, query.direction, e, x) || x < e || x < -kEps)
            return std::numeric_limits<float>::infinity();
        return e;
    };
    const float firstEntry = entryOf(node->first), secondEntry = entryOf(node->second);
    std::pair<int, float> first(-1, FLT_MAX), second(-1, FLT_MAX);
    const float inf = std::numeric_limits<float>::infinity();
    if (secondEntry < firstEntry)
    {
        second = RaycastCheckRecursive(node->second, query);
        if (firstEntry != inf)
            first = RaycastCheckRecursive(node->first, query);
    }
    else
    {
        if (firstEntry != inf)
            first = RaycastCheckRecursive(node->first, query);
        if (secondEntry != inf)
            second = RaycastCheckRecursive(node->second, query);
    }
    if (second.first >= 0 && (first.first < 0 || second.second <= first.second))
        return second;
    return first;
}

std::pair<int, float> ZvmBVH::RaycastCheck(const Vec3& origin, const Vec3& direction, float maxDistance,
                                           float backOff) const
{
    if (!mpRoot || !mpMesh)
        return std::make_pair(-1, FLT_MAX);
    RayQuery query;
    query.origin = origin;
    query.direction = direction;
    query.start = origin - direction * backOff;
    query.maxDistance = maxDistance;
    query.backOff = backOff;
    query.speed = Length(direction);
    query.bound = std::numeric_limits<float>::infinity();
    return RaycastCheckRecursive(mpRoot, query);
}

} // namespace Algorithm
} // namespace Zenthor
