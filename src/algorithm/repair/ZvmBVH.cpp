#include "algorithm/repair/ZvmBVH.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Local copies of the vector helpers, so the query loops inline them.
inline float dot(const ZvmBVH::Vec3& a, const ZvmBVH::Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

inline float length(const ZvmBVH::Vec3& v) { return std::sqrt(dot(v, v)); }

// Slab test of the ray start + t * direction; false when an axis with a zero direction
// component leaves the ray outside the slab.
inline __attribute__((always_inline)) bool slabs(const ZvmBVH::AABB& box, const ZvmBVH::Vec3& start, const ZvmBVH::Vec3& direction, float& entry,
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

// Box widened on every axis by a margin covering the triangle test's tolerances.
ZvmBVH::AABB grownBox(const ZvmBVH::AABB& box)
{
    ZvmBVH::AABB grown = box;
    for (int a = 0; a < 3; ++a)
    {
        const float margin = 1e-4f * (1.0f + grown.max[a] - grown.min[a]);
        grown.min[a] -= margin;
        grown.max[a] += margin;
    }
    return grown;
}

// A ray with its per-axis inverse direction, for slab tests by multiplication.
struct FastRay
{
    ZvmBVH::Vec3 start, direction;
    float inverse[3];
    bool zero[3];
    bool exactOnly; // a direction component so small that its inverse is unreliable
};

FastRay makeFastRay(const ZvmBVH::Vec3& start, const ZvmBVH::Vec3& direction)
{
    FastRay ray;
    ray.start = start;
    ray.direction = direction;
    ray.exactOnly = false;
    for (int a = 0; a < 3; ++a)
    {
        ray.zero[a] = direction[a] == 0.0f;
        ray.inverse[a] = ray.zero[a] ? 0.0f : 1.0f / direction[a];
        if (!ray.zero[a] && !(std::fabs(direction[a]) >= 1e-30f))
            ray.exactOnly = true;
    }
    return ray;
}

// Slab test as slabs() but multiplying by the inverse direction; the parameters differ from
// the divided ones by a few units in the last place.
inline __attribute__((always_inline)) bool fastSlabs(const ZvmBVH::AABB& box, const FastRay& ray, float& entry,
                                                     float& exit)
{
    entry = -std::numeric_limits<float>::infinity();
    exit = std::numeric_limits<float>::infinity();
    for (int axis = 0; axis < 3; ++axis)
    {
        if (ray.zero[axis])
        {
            if (ray.start[axis] < box.min[axis] || ray.start[axis] > box.max[axis])
                return false;
            continue;
        }
        float t0 = (box.min[axis] - ray.start[axis]) * ray.inverse[axis];
        float t1 = (box.max[axis] - ray.start[axis]) * ray.inverse[axis];
        if (t0 > t1)
            std::swap(t0, t1);
        entry = std::max(entry, t0);
        exit = std::min(exit, t1);
    }
    return true;
}

// Whether a < b might come out the other way under the rounding difference of fastSlabs.
inline bool nearTie(float a, float b)
{
    const float gap = std::fabs(a - b);
    return !(gap > 1e-6f * (std::fabs(a) + std::fabs(b)) + 1e-30f);
}

// The node test of the hierarchy: the ray misses when its exit parameter is below -kEps, when
// the maximum is below the entry parameter, or when it leaves before it enters. Decided by
// multiplication, and by division whenever rounding could change the answer.
inline __attribute__((always_inline)) bool nodeHit(const ZvmBVH::AABB& box, const FastRay& ray, float maxDistance,
                                                   float& entry)
{
    float exit;
    if (!ray.exactOnly)
    {
        if (!fastSlabs(box, ray, entry, exit))
            return false;
        const bool huge = !(std::fabs(entry) < 1e30f && std::fabs(exit) < 1e30f);
        const bool inf = std::isinf(entry) && std::isinf(exit); // every axis a zero component
        if (inf || (!huge && !nearTie(exit, -kEps) && !nearTie(maxDistance, entry) && !nearTie(exit, entry)))
        {
            if (exit < -kEps || maxDistance < entry || exit < entry)
                return false;
            if (!inf)
                return true;
        }
    }
    if (!slabs(box, ray.start, ray.direction, entry, exit))
        return false;
    return !(exit < -kEps || maxDistance < entry || exit < entry);
}

// Entry parameter of the ray into a widened child box, infinity when the ray misses it. The
// widening dwarfs the rounding of the inverse direction.
inline __attribute__((always_inline)) float grownEntry(const ZvmBVH::AABB& grown, const FastRay& ray)
{
    float e, x;
    const bool met = ray.exactOnly ? slabs(grown, ray.start, ray.direction, e, x) : fastSlabs(grown, ray, e, x);
    if (!met || x < e || x < -kEps)
        return std::numeric_limits<float>::infinity();
    return e;
}

// A child's box of a flattened node.
template <typename Node>
inline ZvmBVH::AABB childBox(const Node& node, int c)
{
    ZvmBVH::AABB box;
    for (int a = 0; a < 3; ++a)
    {
        box.min[a] = node.box[a][c];
        box.max[a] = node.box[a][2 + c];
    }
    return box;
}

// The tests of an interior node's two children: whether the ray meets each interior child's
// box (leaves are entered without one) with its entry parameter, and the entry parameters into
// the widened boxes (infinity for a miss) when the nearest hit is searched.
template <typename Node>
inline __attribute__((always_inline)) void scalarChildTests(const Node& node, const FastRay& ray, float maxDistance,
                                                            bool nearest, bool met[2], float entry[2], float grown[2])
{
    for (int c = 0; c < 2; ++c)
    {
        entry[c] = 0.0f;
        met[c] = node.childLeaf[c] || nodeHit(childBox(node, c), ray, maxDistance, entry[c]);
        if (nearest)
            grown[c] = grownEntry(grownBox(childBox(node, c)), ray);
    }
}

#if defined(__SSE2__)
// The same tests side by side: lanes 0 and 1 the children's boxes, 2 and 3 the same boxes
// widened as grownBox() widens them. Only for rays without zero or tiny direction components;
// a lane whose answer the rounding of the inverse direction could change is decided by the
// scalar test, so the answers are those of scalarChildTests.
template <typename Node>
inline __attribute__((always_inline)) void vectorChildTests(const Node& node, const FastRay& ray, float maxDistance,
                                                            bool nearest, bool met[2], float entry[2], float grown[2])
{
    __m128 in = _mm_set1_ps(-std::numeric_limits<float>::infinity());
    __m128 out = _mm_set1_ps(std::numeric_limits<float>::infinity());
    const __m128 widened = _mm_castsi128_ps(_mm_set_epi32(-1, -1, 0, 0));
    for (int a = 0; a < 3; ++a)
    {
        const __m128 bounds = _mm_load_ps(node.box[a]);
        const __m128 lower = _mm_shuffle_ps(bounds, bounds, _MM_SHUFFLE(1, 0, 1, 0));
        const __m128 upper = _mm_shuffle_ps(bounds, bounds, _MM_SHUFFLE(3, 2, 3, 2));
        const __m128 margin = _mm_and_ps(
            widened, _mm_mul_ps(_mm_set1_ps(1e-4f), _mm_sub_ps(_mm_add_ps(_mm_set1_ps(1.0f), upper), lower)));
        const __m128 s = _mm_set1_ps(ray.start[a]), inv = _mm_set1_ps(ray.inverse[a]);
        const __m128 t0 = _mm_mul_ps(_mm_sub_ps(_mm_sub_ps(lower, margin), s), inv);
        const __m128 t1 = _mm_mul_ps(_mm_sub_ps(_mm_add_ps(upper, margin), s), inv);
        in = _mm_max_ps(_mm_min_ps(t0, t1), in);
        out = _mm_min_ps(_mm_max_ps(t0, t1), out);
    }
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128 negEps = _mm_set1_ps(-kEps), maxD = _mm_set1_ps(maxDistance);
    auto abs = [&](__m128 v) { return _mm_andnot_ps(sign, v); };
    auto tie = [&](__m128 x, __m128 y) {
        const __m128 bound = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(1e-6f), _mm_add_ps(abs(x), abs(y))), _mm_set1_ps(1e-30f));
        return _mm_cmpngt_ps(abs(_mm_sub_ps(x, y)), bound);
    };
    const __m128 large = _mm_set1_ps(1e30f);
    const __m128 huge = _mm_or_ps(_mm_cmpnlt_ps(abs(in), large), _mm_cmpnlt_ps(abs(out), large));
    const __m128 unsure = _mm_or_ps(_mm_or_ps(huge, tie(out, negEps)), _mm_or_ps(tie(maxD, in), tie(out, in)));
    const __m128 miss = _mm_or_ps(_mm_or_ps(_mm_cmplt_ps(out, negEps), _mm_cmplt_ps(maxD, in)), _mm_cmplt_ps(out, in));
    const int unsureBits = _mm_movemask_ps(unsure), missBits = _mm_movemask_ps(miss);
    alignas(16) float entries[4], exits[4];
    _mm_store_ps(entries, in);
    _mm_store_ps(exits, out);
    for (int c = 0; c < 2; ++c)
    {
        entry[c] = 0.0f;
        if (node.childLeaf[c])
            met[c] = true;
        else if (unsureBits & (1 << c))
            met[c] = nodeHit(childBox(node, c), ray, maxDistance, entry[c]);
        else
        {
            met[c] = !(missBits & (1 << c));
            entry[c] = entries[c];
        }
        if (nearest)
        {
            // The widened boxes: a miss when the ray leaves before it enters or behind the start.
            const bool gone = exits[2 + c] < entries[2 + c] || exits[2 + c] < -kEps;
            grown[c] = gone ? std::numeric_limits<float>::infinity() : entries[2 + c];
        }
    }
}
#endif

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
        float key = CachedReferencePoint(f)[axis];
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
    return CachedReferencePoint(faces[faces.size() / 2]);
}

void ZvmBVH::CacheFaces()
{
    const size_t n = mpMesh->n_faces();
    mReferencePoints.resize(n);
    mFaceBoxes.resize(n);
    tbb::parallel_for(tbb::blocked_range<size_t>(0, n), [&](const tbb::blocked_range<size_t>& r) {
        for (size_t i = r.begin(); i != r.end(); ++i)
        {
            const OpenMesh::FaceHandle f(static_cast<int>(i));
            mReferencePoints[i] = ReferencePoint(f);
            AABB box;
            for (auto fv = mpMesh->cfv_iter(f); fv.is_valid(); ++fv)
                box.grow(mpMesh->point(*fv));
            mFaceBoxes[i] = box;
        }
    });
}

ZvmBVH::Vec3 ZvmBVH::CachedReferencePoint(OpenMesh::FaceHandle face) const
{
    const size_t i = size_t(face.idx());
    return i < mReferencePoints.size() ? mReferencePoints[i] : ReferencePoint(face);
}

void ZvmBVH::AddFaceWithCachedBox(BVH_Node* node, OpenMesh::FaceHandle face) const
{
    const size_t i = size_t(face.idx());
    if (i >= mFaceBoxes.size())
    {
        AddFaceAndGrowAABB(node, face, true);
        return;
    }
    // The corners' minimum and maximum taken per face first come out the same.
    const AABB& box = mFaceBoxes[i];
    for (int a = 0; a < 3; ++a)
    {
        node->box.min[a] = std::min(node->box.min[a], box.min[a]);
        node->box.max[a] = std::max(node->box.max[a], box.max[a]);
    }
    node->faces.push_back(face);
}

void ZvmBVH::BuildBVH(const HalfEdgeMesh* mesh)
{
    RecursiveFree(mpRoot);
    mpRoot = nullptr;
    mpMesh = mesh;
    mFlatNodes.clear();
    mTriangleBlocks.clear();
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
    if (mPartition == MedianSplit)
        CacheFaces();
    BuildBVHRecursion(mpRoot, AxisZ, 0);
    std::vector<Vec3>().swap(mReferencePoints);
    std::vector<AABB>().swap(mFaceBoxes);
    Flatten(mpRoot);
}

void ZvmBVH::Flatten(const BVH_Node* node)
{
    const size_t index = mFlatNodes.size();
    mFlatNodes.emplace_back();
    FlatNode flat;
    for (int a = 0; a < 3; ++a)
    {
        flat.box[a][0] = flat.box[a][1] = FLT_MAX;
        flat.box[a][2] = flat.box[a][3] = -FLT_MAX;
    }
    if (index == 0)
        mRootBox = node->box;
    flat.second = 0;
    flat.childLeaf[0] = flat.childLeaf[1] = false;
    flat.begin = uint32_t(mTriangleBlocks.size());
    flat.count = 0;
    // An interior node always has both children; anything else searches as an empty leaf.
    flat.leaf = node->leaf || !node->first || !node->second;
    if (node->leaf)
    {
        const size_t n = node->faces.size();
        for (size_t k = 0; k < n; k += 4)
        {
            TriangleBlock block = {};
            for (int lane = 0; lane < 4; ++lane)
            {
                block.face[lane] = -1;
                if (k + lane >= n)
                    continue;
                const OpenMesh::FaceHandle f = node->faces[k + lane];
                Vec3 p0, p1, p2;
                Corners(f, p0, p1, p2);
                const Vec3 e1 = p1 - p0, e2 = p2 - p0, normal = cross(e1, e2);
                for (int a = 0; a < 3; ++a)
                {
                    block.p0[a][lane] = p0[a];
                    block.e1[a][lane] = e1[a];
                    block.e2[a][lane] = e2[a];
                    block.normal[a][lane] = normal[a];
                }
                block.face[lane] = f.idx();
            }
            mTriangleBlocks.push_back(block);
        }
        flat.count = uint32_t(n);
    }
    else if (!flat.leaf)
    {
        for (int a = 0; a < 3; ++a)
        {
            flat.box[a][0] = node->first->box.min[a];
            flat.box[a][1] = node->second->box.min[a];
            flat.box[a][2] = node->first->box.max[a];
            flat.box[a][3] = node->second->box.max[a];
        }
        flat.childLeaf[0] = node->first->leaf || !node->first->first || !node->first->second;
        flat.childLeaf[1] = node->second->leaf || !node->second->first || !node->second->second;
        Flatten(node->first);
        // An interior node's count is that of its first subtree, whose blocks come first.
        flat.count = uint32_t(mTriangleBlocks.size()) - flat.begin;
        flat.second = uint32_t(mFlatNodes.size());
        Flatten(node->second);
    }
    mFlatNodes[index] = flat;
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
        first->faces.reserve(half);
        second->faces.reserve(n - half);
        for (size_t i = 0; i < n; ++i)
            AddFaceWithCachedBox(i < half ? first.get() : second.get(), node->faces[i]);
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

namespace
{

// The triangle test of a block's four faces: the lanes whose face passes every test but the
// range of the ray parameter, with that parameter in t. Each lane computes what
// LineSegmentIntersectTriangle computes, in the same order of operations.
inline __attribute__((always_inline)) int blockHits(const ZvmBVH::TriangleBlock& block, const ZvmBVH::Vec3& start,
                                                    const ZvmBVH::Vec3& direction, bool cullBackFaces,
                                                    bool frontSide, float t[4])
{
#if defined(__SSE2__)
    const __m128 d[3] = {_mm_set1_ps(direction[0]), _mm_set1_ps(direction[1]), _mm_set1_ps(direction[2])};
    auto load = [](const float (&v)[3][4], int a) { return _mm_load_ps(v[a]); };
    auto dot = [](const __m128 a[3], const __m128 b[3]) {
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(a[0], b[0]), _mm_mul_ps(a[1], b[1])), _mm_mul_ps(a[2], b[2]));
    };
    auto cross = [](const __m128 a[3], const __m128 b[3], __m128 out[3]) {
        out[0] = _mm_sub_ps(_mm_mul_ps(a[1], b[2]), _mm_mul_ps(a[2], b[1]));
        out[1] = _mm_sub_ps(_mm_mul_ps(a[2], b[0]), _mm_mul_ps(a[0], b[2]));
        out[2] = _mm_sub_ps(_mm_mul_ps(a[0], b[1]), _mm_mul_ps(a[1], b[0]));
    };
    const __m128 eps = _mm_set1_ps(kEps), negEps = _mm_set1_ps(-kEps), top = _mm_set1_ps(1.00001f);
    __m128 ok = _mm_castsi128_ps(_mm_cmpgt_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(block.face)),
                                                 _mm_set1_epi32(-1)));
    if (cullBackFaces)
    {
        const __m128 n[3] = {load(block.normal, 0), load(block.normal, 1), load(block.normal, 2)};
        ok = _mm_and_ps(ok, _mm_cmpngt_ps(dot(d, n), negEps));
    }
    const __m128 e1[3] = {load(block.e1, 0), load(block.e1, 1), load(block.e1, 2)};
    const __m128 e2[3] = {load(block.e2, 0), load(block.e2, 1), load(block.e2, 2)};
    __m128 pvec[3];
    cross(d, e2, pvec);
    const __m128 det = dot(e1, pvec);
    ok = _mm_and_ps(ok, frontSide ? _mm_cmpnlt_ps(det, negEps) : _mm_cmpngt_ps(det, eps));
    ok = _mm_andnot_ps(_mm_and_ps(_mm_cmpgt_ps(det, negEps), _mm_cmplt_ps(det, eps)), ok);
    if (!_mm_movemask_ps(ok))
        return 0;
    const __m128 s[3] = {_mm_set1_ps(start[0]), _mm_set1_ps(start[1]), _mm_set1_ps(start[2])};
    const __m128 tvec[3] = {_mm_sub_ps(s[0], load(block.p0, 0)), _mm_sub_ps(s[1], load(block.p0, 1)),
                            _mm_sub_ps(s[2], load(block.p0, 2))};
    const __m128 u = _mm_div_ps(dot(tvec, pvec), det);
    ok = _mm_andnot_ps(_mm_or_ps(_mm_cmplt_ps(u, negEps), _mm_cmpgt_ps(u, top)), ok);
    if (!_mm_movemask_ps(ok))
        return 0;
    __m128 q[3];
    cross(tvec, e1, q);
    const __m128 v = _mm_div_ps(dot(d, q), det);
    ok = _mm_andnot_ps(_mm_or_ps(_mm_cmplt_ps(v, negEps), _mm_cmpgt_ps(_mm_add_ps(u, v), top)), ok);
    const int mask = _mm_movemask_ps(ok);
    if (mask)
        _mm_storeu_ps(t, _mm_div_ps(dot(e2, q), det));
    return mask;
#else
    int mask = 0;
    for (int lane = 0; lane < 4; ++lane)
    {
        if (block.face[lane] < 0)
            continue;
        ZvmBVH::Vec3 p0, e1, e2, normal;
        for (int a = 0; a < 3; ++a)
        {
            p0[a] = block.p0[a][lane];
            e1[a] = block.e1[a][lane];
            e2[a] = block.e2[a][lane];
            normal[a] = block.normal[a][lane];
        }
        if (cullBackFaces && dot(direction, normal) > -kEps)
            continue;
        const ZvmBVH::Vec3 pvec = cross(direction, e2);
        const float det = dot(e1, pvec);
        if (frontSide ? det < -kEps : det > kEps)
            continue;
        if (det > -kEps && det < kEps)
            continue;
        const ZvmBVH::Vec3 tvec = start - p0;
        const float u = dot(tvec, pvec) / det;
        if (u < -kEps || u > 1.00001f)
            continue;
        const ZvmBVH::Vec3 q = cross(tvec, e1);
        const float v = dot(direction, q) / det;
        if (v < -kEps || u + v > 1.00001f)
            continue;
        t[lane] = dot(e2, q) / det;
        mask |= 1 << lane;
    }
    return mask;
#endif
}

} // namespace

std::pair<int, float> ZvmBVH::RaycastCheck(const Vec3& origin, const Vec3& direction, float maxDistance,
                                           float backOff) const
{
    if (!mpRoot || !mpMesh || mFlatNodes.empty())
        return std::make_pair(-1, FLT_MAX);
    const Vec3 start = origin - direction * backOff;
    const float speed = length(direction);
    const FastRay ray = makeFastRay(start, direction);
    const bool vectorRay = !ray.exactOnly && !ray.zero[0] && !ray.zero[1] && !ray.zero[2];
    const bool cullBackFaces = mbCullBackFaces, frontSide = mbFrontSide;
    const bool pruneLeaves = mbNearestHit && mPartition == MedianSplit;
    const float inf = std::numeric_limits<float>::infinity();
    float bound = inf;
    int bestFace = -1;
    float best = FLT_MAX;
    uint32_t bestNode = 0;
    // Each interior node replaces itself by at most two children, so the stack never holds
    // more than the depth plus one. A node goes on the stack with the entry parameter of its
    // box (interior nodes) once the ray is known to meet that box.
    struct Pending
    {
        uint32_t index;
        float entry;
    };
    Pending stack[2 * MaxDepth + 8];
    int top = 0;
    {
        float entry = 0.0f;
        if (!mFlatNodes[0].leaf && !nodeHit(mRootBox, ray, maxDistance, entry))
            return std::make_pair(-1, FLT_MAX);
        stack[top++] = Pending{0, entry};
    }
    while (top > 0)
    {
        const Pending pending = stack[--top];
        const uint32_t index = pending.index;
        const FlatNode& node = mFlatNodes[index];
        if (node.leaf)
        {
            // Median boxes bound their faces, so a leaf whose widened box starts beyond the
            // nearest hit so far holds no nearer one either.
            if (pruneLeaves && pending.entry > bound + 1e-4f * (1.0f + std::fabs(bound)))
                continue;
            bool improved = false;
            const TriangleBlock* block = mTriangleBlocks.data() + node.begin;
            for (uint32_t k = 0; k < node.count; k += 4, ++block)
            {
                float ts[4];
                for (int lanes = blockHits(*block, start, direction, cullBackFaces, frontSide, ts); lanes;
                     lanes &= lanes - 1)
                {
                    const int lane = __builtin_ctz(unsigned(lanes));
                    const float t = ts[lane];
                    if (!(double(t) > -double(kEps) && double(t) < double(maxDistance) + double(kEps)))
                        continue;
                    const float distance = length(origin - (start + direction * t));
                    if (!(distance < maxDistance))
                        continue;
                    if (!mbNearestHit)
                    {
                        if (distance < FLT_MAX)
                            return std::make_pair(block->face[lane], distance);
                        continue;
                    }
                    // Of equal distances the hit in the later leaf (the second subtree) wins;
                    // within a leaf the first one stays.
                    if (distance < best || (distance == best && index > bestNode))
                    {
                        best = distance;
                        bestFace = block->face[lane];
                        bestNode = index;
                        improved = true;
                    }
                }
            }
            // A nearer hit can only lie at a ray parameter below this bound.
            if (improved && speed > 0.0f)
                bound = std::min(bound, backOff + best / speed);
            continue;
        }
        // Boxes that start beyond the nearest hit so far cannot hold a nearer one.
        if (mbNearestHit && pending.entry > bound + 1e-4f * (1.0f + std::fabs(bound)))
            continue;
        const uint32_t child[2] = {index + 1, node.second};
        // The test of an interior child's own box; leaves are entered without one.
        float childEntry[2], grown[2];
        bool childMet[2];
#if defined(__SSE2__)
        if (vectorRay)
            vectorChildTests(node, ray, maxDistance, mbNearestHit, childMet, childEntry, grown);
        else
#endif
            scalarChildTests(node, ray, maxDistance, mbNearestHit, childMet, childEntry, grown);
        for (int c = 0; c < 2; ++c)
        {
            // The nodes far down the array are rarely in cache; start loading them now.
            if (!childMet[c])
                continue;
            __builtin_prefetch(&mFlatNodes[child[c]]);
            if (node.childLeaf[c])
            {
                const char* tri = reinterpret_cast<const char*>(mTriangleBlocks.data() + node.begin +
                                                                (c == 0 ? 0 : node.count));
                for (int line = 0; line < 4; ++line)
                    __builtin_prefetch(tri + 64 * line);
            }
        }
        if (!mbNearestHit)
        {
            if (childMet[1])
                stack[top++] = Pending{child[1], childEntry[1]};
            if (childMet[0])
                stack[top++] = Pending{child[0], childEntry[0]};
            continue;
        }
        // The nearer child first, so the bound prunes more; a child whose widened box the ray
        // misses holds no hit.
        const float firstEntry = grown[0], secondEntry = grown[1];
        if (node.childLeaf[0])
            childEntry[0] = firstEntry;
        if (node.childLeaf[1])
            childEntry[1] = secondEntry;
        if (secondEntry < firstEntry)
        {
            if (firstEntry != inf && childMet[0])
                stack[top++] = Pending{child[0], childEntry[0]};
            if (childMet[1])
                stack[top++] = Pending{child[1], childEntry[1]};
        }
        else
        {
            if (secondEntry != inf && childMet[1])
                stack[top++] = Pending{child[1], childEntry[1]};
            if (firstEntry != inf && childMet[0])
                stack[top++] = Pending{child[0], childEntry[0]};
        }
    }
    return std::make_pair(bestFace, best);
}

} // namespace Algorithm
} // namespace Zenthor
