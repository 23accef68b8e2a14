#include "algorithm/repair/ZvmBVH.h"

#include "common/HugePages.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <new>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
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


// Four boxes' bounds on one axis widened by a margin covering the triangle test's tolerances.
inline void growBounds(const float (&lo)[4], const float (&hi)[4], float (&grownLo)[4], float (&grownHi)[4])
{
#if defined(__SSE2__)
    const __m128 l = _mm_loadu_ps(lo), h = _mm_loadu_ps(hi);
    const __m128 margin = _mm_mul_ps(_mm_set1_ps(1e-4f), _mm_sub_ps(_mm_add_ps(_mm_set1_ps(1.0f), h), l));
    _mm_storeu_ps(grownLo, _mm_sub_ps(l, margin));
    _mm_storeu_ps(grownHi, _mm_add_ps(h, margin));
#else
    for (int k = 0; k < 4; ++k)
    {
        const float margin = 1e-4f * (1.0f + hi[k] - lo[k]);
        grownLo[k] = lo[k] - margin;
        grownHi[k] = hi[k] + margin;
    }
#endif
}

// A node that searches as a leaf: a leaf, or anything without both children (no faces).
inline bool searchesAsLeaf(const ZvmBVH::BVH_Node* node) { return node->leaf || !node->first || !node->second; }

// The bounds of an unbounded lane.
const float kUnbounded = std::numeric_limits<float>::infinity();

#if defined(__SSE2__)
// A ray as four equal lanes per axis, for the four-box slab tests.
struct RayLanes
{
    __m128 start[3], direction[3], inverse[3];
    bool zero[3];
    bool anyZero;
    bool multiply; // no direction component so small that its inverse is unreliable
    bool reciprocal; // every inverse of a nonzero component a normal number
};

inline void setRayLanes(RayLanes& ray, const ZvmBVH::Vec3& start, const ZvmBVH::Vec3& direction)
{
    ray.anyZero = false;
    ray.multiply = true;
    ray.reciprocal = true;
    for (int a = 0; a < 3; ++a)
    {
        ray.start[a] = _mm_set1_ps(start[a]);
        ray.direction[a] = _mm_set1_ps(direction[a]);
        ray.zero[a] = direction[a] == 0.0f;
        ray.anyZero |= ray.zero[a];
        ray.inverse[a] = _mm_set1_ps(ray.zero[a] ? 0.0f : 1.0f / direction[a]);
        if (!ray.zero[a] && !(std::fabs(direction[a]) >= 1e-30f))
            ray.multiply = false;
        if (!ray.zero[a] && !(std::fabs(direction[a]) >= 1e-30f && std::fabs(direction[a]) <= 1e30f))
            ray.reciprocal = false;
    }
}

// Entry and exit parameters of the ray into four boxes, per axis (box bound - start) /
// direction as the node test divides, or multiplied by the inverse direction (a few units in
// the last place apart); an axis with a zero direction component instead marks the lanes
// whose slab leaves out the start (returned as bits).
template <bool Divide>
inline __attribute__((always_inline)) int slabs4(const __m128 (&lo)[3], const __m128 (&hi)[3], const RayLanes& ray,
                                                 __m128& entry, __m128& exit)
{
    __m128 in = _mm_set1_ps(-kUnbounded), out = _mm_set1_ps(kUnbounded);
    __m128 outside = _mm_setzero_ps();
    #pragma GCC unroll 3
    for (int a = 0; a < 3; ++a)
    {
        const __m128 l = lo[a], h = hi[a];
        if (ray.anyZero && ray.zero[a])
        {
            outside = _mm_or_ps(outside, _mm_or_ps(_mm_cmplt_ps(ray.start[a], l), _mm_cmpgt_ps(ray.start[a], h)));
            continue;
        }
        __m128 t0 = _mm_sub_ps(l, ray.start[a]), t1 = _mm_sub_ps(h, ray.start[a]);
        if (Divide)
        {
            t0 = _mm_div_ps(t0, ray.direction[a]);
            t1 = _mm_div_ps(t1, ray.direction[a]);
        }
        else
        {
            t0 = _mm_mul_ps(t0, ray.inverse[a]);
            t1 = _mm_mul_ps(t1, ray.inverse[a]);
        }
        // A not-a-number parameter leaves the running bound as it is.
        in = _mm_max_ps(_mm_min_ps(t0, t1), in);
        out = _mm_min_ps(_mm_max_ps(t0, t1), out);
    }
    entry = in;
    exit = out;
    return _mm_movemask_ps(outside);
}

// The node test from entry and exit parameters multiplied by the inverse direction: these lie
// within a few units in the last place of the quotients the test divides for (well within
// 2^-20 of their magnitude plus 1e-30), so a lane whose outcome holds across that margin is
// decided. True, with the lanes missed, when every lane in want is.
inline __attribute__((always_inline)) bool decidedByProducts(__m128 in, __m128 out, int outside, __m128 maxD, int want,
                                                             int& missed)
{
    const __m128 negEps = _mm_set1_ps(-kEps);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 relative = _mm_set1_ps(1.0f / (1 << 20)), floor = _mm_set1_ps(1e-30f);
    const __m128 inMargin = _mm_add_ps(_mm_mul_ps(_mm_and_ps(in, magnitude), relative), floor);
    const __m128 outMargin = _mm_add_ps(_mm_mul_ps(_mm_and_ps(out, magnitude), relative), floor);
    const __m128 inLow = _mm_sub_ps(in, inMargin), inHigh = _mm_add_ps(in, inMargin);
    const __m128 outLow = _mm_sub_ps(out, outMargin), outHigh = _mm_add_ps(out, outMargin);
    missed = outside | _mm_movemask_ps(_mm_or_ps(_mm_or_ps(_mm_cmplt_ps(outHigh, negEps), _mm_cmplt_ps(maxD, inLow)),
                                                 _mm_cmplt_ps(outHigh, inLow)));
    const int met = _mm_movemask_ps(
        _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(outLow, negEps), _mm_cmpge_ps(maxD, inHigh)), _mm_cmpge_ps(outLow, inHigh)));
    return !(want & ~(missed | met));
}

// The node test on four boxes: the lanes missed, when the exit parameter is below -1e-5, the
// maximum distance below the entry parameter or the exit below the entry; right for the lanes
// in want. The divisions are made only when the products leave a wanted lane undecided.
inline __attribute__((always_inline)) int missedBoxes(const __m128 (&lo)[3], const __m128 (&hi)[3],
                                                      const RayLanes& ray, float maxDistance, int want)
{
    const __m128 negEps = _mm_set1_ps(-kEps), maxD = _mm_set1_ps(maxDistance);
    __m128 in, out;
    if (ray.reciprocal)
    {
        const int outside = slabs4<false>(lo, hi, ray, in, out);
        int missed;
        if (decidedByProducts(in, out, outside, maxD, want, missed))
            return missed;
    }
    const int outside = slabs4<true>(lo, hi, ray, in, out);
    return outside | _mm_movemask_ps(
                         _mm_or_ps(_mm_or_ps(_mm_cmplt_ps(out, negEps), _mm_cmplt_ps(maxD, in)), _mm_cmplt_ps(out, in)));
}

// Each set of four lanes (as bits) as a mask.
#define MW_LANE_MASK(b) {(b) & 1 ? -1 : 0, (b) & 2 ? -1 : 0, (b) & 4 ? -1 : 0, (b) & 8 ? -1 : 0}
alignas(16) const int32_t kLaneMasks[16][4] = {
    MW_LANE_MASK(0),  MW_LANE_MASK(1),  MW_LANE_MASK(2),  MW_LANE_MASK(3),  MW_LANE_MASK(4),  MW_LANE_MASK(5),
    MW_LANE_MASK(6),  MW_LANE_MASK(7),  MW_LANE_MASK(8),  MW_LANE_MASK(9),  MW_LANE_MASK(10), MW_LANE_MASK(11),
    MW_LANE_MASK(12), MW_LANE_MASK(13), MW_LANE_MASK(14), MW_LANE_MASK(15)};
#undef MW_LANE_MASK

// The four rays of a packet, one lane each, per axis, for testing one box against all four;
// each lane computes what slabs4 and missedBoxes compute for its ray.
struct PacketLanes
{
    __m128 start[3], direction[3], inverse[3];
    __m128 zero[3];   // lanes whose direction component is zero
    __m128 multiply;  // lanes that multiply by the inverse in the widened-box test
    int multiplyBits; // the same as bits
    int reciprocal;   // lanes whose every inverse is a normal number
    bool anyZero;
};

// Entry and exit parameters of the four rays into one box (the same in every lane): divided
// (Mode 0), multiplied by the inverse (Mode 1) or each lane as its multiply flag says (Mode 2);
// the lanes whose slab on an axis with a zero direction component leaves out the start
// returned as bits.
template <int Mode>
inline __attribute__((always_inline)) int slabsRays(const __m128 (&lo)[3], const __m128 (&hi)[3],
                                                    const PacketLanes& rays, __m128& entry, __m128& exit)
{
    __m128 in = _mm_set1_ps(-kUnbounded), out = _mm_set1_ps(kUnbounded);
    __m128 outside = _mm_setzero_ps();
    #pragma GCC unroll 3
    for (int a = 0; a < 3; ++a)
    {
        const __m128 l = lo[a], h = hi[a];
        __m128 t0 = _mm_sub_ps(l, rays.start[a]), t1 = _mm_sub_ps(h, rays.start[a]);
        if (Mode == 0)
        {
            t0 = _mm_div_ps(t0, rays.direction[a]);
            t1 = _mm_div_ps(t1, rays.direction[a]);
        }
        else if (Mode == 1)
        {
            t0 = _mm_mul_ps(t0, rays.inverse[a]);
            t1 = _mm_mul_ps(t1, rays.inverse[a]);
        }
        else
        {
            const __m128 m = rays.multiply;
            t0 = _mm_or_ps(_mm_and_ps(m, _mm_mul_ps(t0, rays.inverse[a])),
                           _mm_andnot_ps(m, _mm_div_ps(t0, rays.direction[a])));
            t1 = _mm_or_ps(_mm_and_ps(m, _mm_mul_ps(t1, rays.inverse[a])),
                           _mm_andnot_ps(m, _mm_div_ps(t1, rays.direction[a])));
        }
        const __m128 nextIn = _mm_max_ps(_mm_min_ps(t0, t1), in);
        const __m128 nextOut = _mm_min_ps(_mm_max_ps(t0, t1), out);
        if (rays.anyZero)
        {
            const __m128 z = rays.zero[a];
            outside = _mm_or_ps(outside, _mm_and_ps(z, _mm_or_ps(_mm_cmplt_ps(rays.start[a], l),
                                                                 _mm_cmpgt_ps(rays.start[a], h))));
            in = _mm_or_ps(_mm_and_ps(z, in), _mm_andnot_ps(z, nextIn));
            out = _mm_or_ps(_mm_and_ps(z, out), _mm_andnot_ps(z, nextOut));
        }
        else
        {
            in = nextIn;
            out = nextOut;
        }
    }
    entry = in;
    exit = out;
    return _mm_movemask_ps(outside);
}

// missedBoxes for the four rays and one box: the lanes missed, right for the lanes in want.
inline __attribute__((always_inline)) int missedByRays(const __m128 (&lo)[3], const __m128 (&hi)[3],
                                                       const PacketLanes& rays, __m128 maxD, int want)
{
    const __m128 negEps = _mm_set1_ps(-kEps);
    __m128 in, out;
    if (!(want & ~rays.reciprocal))
    {
        const int outside = slabsRays<1>(lo, hi, rays, in, out);
        int missed;
        if (decidedByProducts(in, out, outside, maxD, want, missed))
            return missed;
    }
    const int outside = slabsRays<0>(lo, hi, rays, in, out);
    return outside | _mm_movemask_ps(
                         _mm_or_ps(_mm_or_ps(_mm_cmplt_ps(out, negEps), _mm_cmplt_ps(maxD, in)), _mm_cmplt_ps(out, in)));
}
#endif

// A slot waiting on the search stack.
struct Pending
{
    uint32_t ref, count; // node index or first block; faces of a leaf, kNodeSlot for a node
    float entry, exit;   // parameters of the ray in the slot's widened box
};

const uint32_t kNodeSlot = 0xffffffffu;

} // namespace

namespace
{

void* allocateSearchArray(std::size_t bytes) { return Quarvel::Dorimund::Common::HugePages::Allocate(bytes); }

void freeSearchArray(void* p, std::size_t bytes) { Quarvel::Dorimund::Common::HugePages::Free(p, bytes); }

} // namespace

template <typename T>
T* SearchArrayAllocator<T>::allocate(std::size_t n)
{
    if (n > std::size_t(-1) / sizeof(T))
        throw std::bad_alloc();
    return static_cast<T*>(allocateSearchArray(n * sizeof(T)));
}

template <typename T>
void SearchArrayAllocator<T>::deallocate(T* p, std::size_t n)
{
    freeSearchArray(p, n * sizeof(T));
}

template struct SearchArrayAllocator<ZvmBVH::QuadNode>;
template struct SearchArrayAllocator<ZvmBVH::TriangleBlock>;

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
    mQuadNodes.clear();
    mTriangleBlocks.clear();
    mRootLeaf = false;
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
    if (searchesAsLeaf(mpRoot))
    {
        mRootLeaf = true;
        AppendLeafBlocks(mpRoot);
    }
    else
    {
        Heights heights;
        std::function<int(const BVH_Node*)> height = [&](const BVH_Node* n) {
            const int h = searchesAsLeaf(n) ? 0 : 1 + std::max(height(n->first), height(n->second));
            heights[n] = h;
            return h;
        };
        height(mpRoot);
        Flatten(mpRoot, heights);
    }
}

void ZvmBVH::AppendLeafBlocks(const BVH_Node* leaf)
{
    const size_t n = leaf->leaf ? leaf->faces.size() : 0;
    for (size_t k = 0; k < n; k += 4)
    {
        TriangleBlock block = {};
        for (int lane = 0; lane < 4; ++lane)
        {
            block.face[lane] = -1;
            if (k + lane >= n)
                continue;
            const OpenMesh::FaceHandle f = leaf->faces[k + lane];
            Vec3 p0, p1, p2;
            Corners(f, p0, p1, p2);
            const Vec3 e1 = p1 - p0, e2 = p2 - p0;
            for (int a = 0; a < 3; ++a)
            {
                block.p0[a][lane] = p0[a];
                block.e1[a][lane] = e1[a];
                block.e2[a][lane] = e2[a];
            }
            block.face[lane] = f.idx();
        }
        mTriangleBlocks.push_back(block);
    }
}

uint32_t ZvmBVH::Flatten(const BVH_Node* node, const Heights& heights)
{
    const uint32_t index = uint32_t(mQuadNodes.size());
    mQuadNodes.emplace_back();
    QuadNode quad;
    std::memset(&quad, 0, sizeof quad);
    float slotLo[3][4] = {}, slotHi[3][4] = {};
    auto setGate = [&](int slot, const AABB& box) {
        for (int a = 0; a < 3; ++a)
        {
            quad.gateLo[a][slot] = box.min[a];
            quad.gateHi[a][slot] = box.max[a];
        }
        quad.gatedSlots |= uint8_t(1 << slot);
    };
    // Slots in depth-first order, each subtree flattened as its slot is reached.
    auto addSlot = [&](int slot, const BVH_Node* child) {
        for (int a = 0; a < 3; ++a)
        {
            slotLo[a][slot] = child->box.min[a];
            slotHi[a][slot] = child->box.max[a];
        }
        if (searchesAsLeaf(child))
        {
            const uint32_t begin = uint32_t(mTriangleBlocks.size());
            AppendLeafBlocks(child);
            const uint32_t count = child->leaf ? uint32_t(child->faces.size()) : 0;
            if (count == 0)
                return false;
            quad.ref[slot] = begin;
            quad.count[slot] = count;
        }
        else
        {
            quad.ref[slot] = Flatten(child, heights);
            quad.count[slot] = kNodeSlot;
            quad.nodeSlots |= uint8_t(1 << slot);
            setGate(slot, child->box);
        }
        quad.occupied |= uint8_t(1 << slot);
        return true;
    };
    const BVH_Node* children[2] = {node->first, node->second};
    for (int c = 0; c < 2; ++c)
    {
        const BVH_Node* child = children[c];
        // Nodes of even height begin nodes of their own, so the lowest ones hold four leaves.
        if (searchesAsLeaf(child) || heights.at(child) % 2 == 0)
        {
            addSlot(2 * c, child);
            continue;
        }
        for (int g = 0; g < 2; ++g)
        {
            const BVH_Node* grandchild = g == 0 ? child->first : child->second;
            if (addSlot(2 * c + g, grandchild) && searchesAsLeaf(grandchild))
                setGate(2 * c + g, child->box);
        }
    }
    for (int a = 0; a < 3; ++a)
        growBounds(slotLo[a], slotHi[a], quad.grownLo[a], quad.grownHi[a]);
    mQuadNodes[index] = quad;
    return index;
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
    SplitPlaneAxis axis = SplitPlaneAxis((int(parentAxis) + 1) % 3);
    if (mPartition == MedianSplit)
    {
        // Across the longest side of the faces' box: a cut across a thin side (the height of a
        // sheet) leaves two children over the same ground, which every ray then searches.
        float longest = -1.0f;
        for (int a = 0; a < 3; ++a)
        {
            const float side = node->box.max[a] - node->box.min[a];
            if (side > longest)
            {
                longest = side;
                axis = SplitPlaneAxis(a);
            }
        }
    }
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
    // Median boxes that start beyond the nearest hit so far cannot hold a nearer one.
    const bool median = mPartition == MedianSplit;
    if (median && entry > query.bound + 1e-4f * (1.0f + std::fabs(query.bound)))
        return best;
    // The nearer child first, so the bound prunes more; ties still go to the second child.
    // A child whose box (grown by a margin for the triangle test's tolerances) the ray misses
    // holds no hit.
    auto entryOf = [&](const BVH_Node* child) {
        if (!child)
            return std::numeric_limits<float>::infinity();
        if (!median)
            return -std::numeric_limits<float>::infinity();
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
    const __m128 e1[3] = {load(block.e1, 0), load(block.e1, 1), load(block.e1, 2)};
    const __m128 e2[3] = {load(block.e2, 0), load(block.e2, 1), load(block.e2, 2)};
    if (cullBackFaces)
    {
        __m128 n[3];
        cross(e1, e2, n);
        ok = _mm_and_ps(ok, _mm_cmpngt_ps(dot(d, n), negEps));
    }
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
        ZvmBVH::Vec3 p0, e1, e2;
        for (int a = 0; a < 3; ++a)
        {
            p0[a] = block.p0[a][lane];
            e1[a] = block.e1[a][lane];
            e2[a] = block.e2[a][lane];
        }
        if (cullBackFaces && dot(direction, cross(e1, e2)) > -kEps)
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

// Slack of a pruning bound: the boxes' widening and the rounding of points far from zero.
inline float pruneSlack(float bound, float scale) { return 1e-4f * (1.0f + std::fabs(bound)) + 1e-6f * scale; }

// The slots set in slots, in slot order, or by ascending key (ties in slot order) when the
// nearest hit is searched; returns how many.
inline __attribute__((always_inline)) int searchOrder(int slots, const float (&keys)[4], bool nearest, int (&order)[4])
{
    int n = 0;
    for (int bits = slots; bits; bits &= bits - 1)
        order[n++] = __builtin_ctz(unsigned(bits));
    if (nearest)
        for (int i = 1; i < n; ++i)
            for (int j = i; j > 0 && keys[order[j - 1]] > keys[order[j]]; --j)
                std::swap(order[j - 1], order[j]);
    return n;
}

// The largest parameter below maxDistance + 1e-5 taken in double precision.
inline float lastParameterOf(float maxDistance)
{
    const double limit = double(maxDistance) + double(kEps);
    const float last = float(limit);
    return double(last) < limit ? last : std::nextafter(last, -std::numeric_limits<float>::infinity());
}

// Of a block's hits, the lanes whose ray parameter lies above -1e-5 and at most lastParameter
// and whose hit point lies nearer the origin than maxDistance, with those distances: the casts'
// tests of each hit, for the four faces at once.
inline __attribute__((always_inline)) int blockCandidates(int hits, const float (&ts)[4], const ZvmBVH::Vec3& origin,
                                                          const ZvmBVH::Vec3& start, const ZvmBVH::Vec3& direction,
                                                          float maxDistance, float lastParameter, float (&distances)[4])
{
#if defined(__SSE2__)
    const __m128 t = _mm_loadu_ps(ts);
    __m128 offset[3];
#pragma GCC unroll 3
    for (int a = 0; a < 3; ++a)
        offset[a] = _mm_sub_ps(_mm_set1_ps(origin[a]), _mm_add_ps(_mm_set1_ps(start[a]), _mm_mul_ps(_mm_set1_ps(direction[a]), t)));
    const __m128 lengths = _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(offset[0], offset[0]), _mm_mul_ps(offset[1], offset[1])),
                                                  _mm_mul_ps(offset[2], offset[2])));
    _mm_storeu_ps(distances, lengths);
    return hits & _mm_movemask_ps(_mm_and_ps(
                      _mm_and_ps(_mm_cmpgt_ps(t, _mm_set1_ps(-kEps)), _mm_cmple_ps(t, _mm_set1_ps(lastParameter))),
                      _mm_cmplt_ps(lengths, _mm_set1_ps(maxDistance))));
#else
    for (int bits = hits; bits; bits &= bits - 1)
    {
        const int lane = __builtin_ctz(unsigned(bits));
        const float t = ts[lane];
        distances[lane] = length(origin - (start + direction * t));
        if (!(t > -kEps && t <= lastParameter && distances[lane] < maxDistance))
            hits &= ~(1 << lane);
    }
    return hits;
#endif
}

} // namespace

inline __attribute__((always_inline)) void ZvmBVH::PrefetchSlot(uint32_t ref, uint32_t count) const
{
    const char* data;
    int lines;
    if (count == kNodeSlot)
    {
        data = reinterpret_cast<const char*>(&mQuadNodes[ref]);
        lines = int(sizeof(QuadNode) / 64);
    }
    else
    {
        data = reinterpret_cast<const char*>(mTriangleBlocks.data() + ref);
        lines = int(std::min<uint32_t>(6, (count + 3) / 4 * sizeof(TriangleBlock) / 64 + 1));
    }
    for (int line = 0; line < lines; ++line)
        __builtin_prefetch(data + 64 * line);
}

std::pair<int, float> ZvmBVH::RaycastCheck(const Vec3& origin, const Vec3& direction, float maxDistance,
                                           float backOff) const
{
    const std::pair<int, float> none(-1, FLT_MAX);
    if (!mpRoot || !mpMesh || (mQuadNodes.empty() && !mRootLeaf))
        return none;
    const Vec3 start = origin - direction * backOff;
    const float speed = length(direction);
    const bool nearest = mbNearestHit, cullBackFaces = mbCullBackFaces, frontSide = mbFrontSide;
    const bool median = mPartition == MedianSplit;
    // Median boxes bound their faces, so boxes that the ray meets only farther from the origin
    // than the nearest hit so far (on either side of it) hold no nearer one.
    const bool prune = nearest && median && speed > 0.0f && std::isfinite(speed);
    float scale = 0.0f;
    for (int a = 0; a < 3; ++a)
        scale = std::max(scale, std::max(std::fabs(start[a]), std::fabs(origin[a])));
    scale /= speed > 0.0f ? speed : 1.0f;
    float farCut = kUnbounded, nearCut = -kUnbounded;
    const float lastParameter = lastParameterOf(maxDistance);
    int bestFace = -1;
    float best = FLT_MAX;
    uint32_t bestLeaf = 0;

    // Scans a leaf's blocks; true when the first hit is wanted and found.
    auto scanLeaf = [&](uint32_t begin, uint32_t count) {
        bool improved = false;
        const TriangleBlock* block = mTriangleBlocks.data() + begin;
        for (uint32_t k = 0; k < count; k += 4, ++block)
        {
            float ts[4], distances[4];
            int lanes = blockHits(*block, start, direction, cullBackFaces, frontSide, ts);
            if (!lanes)
                continue;
            for (lanes = blockCandidates(lanes, ts, origin, start, direction, maxDistance, lastParameter, distances); lanes;
                 lanes &= lanes - 1)
            {
                const int lane = __builtin_ctz(unsigned(lanes));
                const float distance = distances[lane];
                if (!nearest)
                {
                    if (distance < best)
                    {
                        best = distance;
                        bestFace = block->face[lane];
                        return true;
                    }
                    continue;
                }
                // Of equal distances the hit in the later leaf (the second subtree) wins;
                // within a leaf the first one stays.
                if (distance < best || (distance == best && begin > bestLeaf))
                {
                    best = distance;
                    bestFace = block->face[lane];
                    bestLeaf = begin;
                    improved = true;
                }
            }
        }
        if (improved && prune)
        {
            const float far = backOff + best / speed, near = backOff - best / speed;
            farCut = far + pruneSlack(far, scale);
            nearCut = near - pruneSlack(near, scale);
        }
        return false;
    };
    if (mRootLeaf)
    {
        scanLeaf(0, uint32_t(mpRoot->faces.size()));
        return bestFace >= 0 ? std::make_pair(bestFace, best) : none;
    }

#if defined(__SSE2__)
    RayLanes ray;
    setRayLanes(ray, start, direction);
    const __m128 negEps = _mm_set1_ps(-kEps);
#endif
    {
        // The root's own box; every other node's box is tested in its parent.
        float entry, exit;
        if (!slabs(mpRoot->box, start, direction, entry, exit) || exit < -kEps || maxDistance < entry || exit < entry)
            return none;
    }
    // Each node replaces itself by at most four slots, one level of nodes per two levels of
    // the tree.
    Pending stack[4 * (MaxDepth / 2 + 2)];
    int top = 0;
    // The next slot from the stack that may still hold a nearer hit; false when none is left.
    auto popSlot = [&](Pending& slot) {
        while (top > 0)
        {
            slot = stack[--top];
            if (!(slot.entry > farCut || slot.exit < nearCut))
                return true;
        }
        return false;
    };
    // The slot searched now; the first slot of a node goes on without the stack.
    Pending pending{0, kNodeSlot, -kUnbounded, kUnbounded};
    for (;;)
    {
        if (pending.count != kNodeSlot)
        {
            if (scanLeaf(pending.ref, pending.count))
                break;
            if (!popSlot(pending))
                break;
            continue;
        }
        const QuadNode& node = mQuadNodes[pending.ref];
        float entries[4], exits[4], keys[4];
        int slots = node.occupied;
#if defined(__SSE2__)
        if (node.gatedSlots)
        {
            const __m128 lo[3] = {_mm_load_ps(node.gateLo[0]), _mm_load_ps(node.gateLo[1]), _mm_load_ps(node.gateLo[2])};
            const __m128 hi[3] = {_mm_load_ps(node.gateHi[0]), _mm_load_ps(node.gateHi[1]), _mm_load_ps(node.gateHi[2])};
            slots &= ~(missedBoxes(lo, hi, ray, maxDistance, node.gatedSlots) & node.gatedSlots);
        }
        if (median && slots)
        {
            // A leaf slot whose widened box the ray misses holds no hit, when the nearest one
            // is searched.
            const __m128 grownLo[3] = {_mm_load_ps(node.grownLo[0]), _mm_load_ps(node.grownLo[1]),
                                       _mm_load_ps(node.grownLo[2])};
            const __m128 grownHi[3] = {_mm_load_ps(node.grownHi[0]), _mm_load_ps(node.grownHi[1]),
                                       _mm_load_ps(node.grownHi[2])};
            __m128 in, out;
            const int outside = ray.multiply ? slabs4<false>(grownLo, grownHi, ray, in, out)
                                             : slabs4<true>(grownLo, grownHi, ray, in, out);
            if (nearest)
            {
                const int missed =
                    outside | _mm_movemask_ps(_mm_or_ps(_mm_cmplt_ps(out, negEps), _mm_cmplt_ps(out, in)));
                // Slots met only farther from the origin than the nearest hit so far.
                const int beyond = _mm_movemask_ps(
                    _mm_or_ps(_mm_cmpgt_ps(in, _mm_set1_ps(farCut)), _mm_cmplt_ps(out, _mm_set1_ps(nearCut))));
                slots &= ~((missed & ~node.nodeSlots) | beyond);
                const __m128 b = _mm_set1_ps(backOff);
                _mm_storeu_ps(keys, _mm_max_ps(_mm_sub_ps(in, b), _mm_sub_ps(b, out)));
            }
            _mm_storeu_ps(entries, in);
            _mm_storeu_ps(exits, out);
        }
        else
        {
            for (int k = 0; k < 4; ++k)
            {
                entries[k] = -kUnbounded;
                exits[k] = kUnbounded;
                keys[k] = -kUnbounded;
            }
        }
#else
        auto met = [&](const AABB& box) {
            float e, x;
            return slabs(box, start, direction, e, x) && !(x < -kEps || maxDistance < e || x < e);
        };
        for (int k = 0; k < 4; ++k)
        {
            entries[k] = -kUnbounded;
            exits[k] = kUnbounded;
            keys[k] = -kUnbounded;
            if (!(slots & (1 << k)))
                continue;
            AABB box;
            for (int a = 0; a < 3; ++a)
            {
                box.min[a] = node.gateLo[a][k];
                box.max[a] = node.gateHi[a][k];
            }
            if ((node.gatedSlots & (1 << k)) && !met(box))
            {
                slots &= ~(1 << k);
                continue;
            }
            if (!median)
                continue;
            for (int a = 0; a < 3; ++a)
            {
                box.min[a] = node.grownLo[a][k];
                box.max[a] = node.grownHi[a][k];
            }
            float e, x;
            const bool hit = slabs(box, start, direction, e, x) && !(x < -kEps || x < e);
            if (!hit && nearest && !(node.nodeSlots & (1 << k)))
                slots &= ~(1 << k);
            if (nearest && (e > farCut || x < nearCut))
                slots &= ~(1 << k);
            entries[k] = e;
            exits[k] = x;
            keys[k] = std::max(e - backOff, backOff - x);
        }
#endif
        if (!slots)
        {
            if (!popSlot(pending))
                break;
            continue;
        }
        // The slot to search first goes on at once, the others on the stack so that the next
        // popped is the next to search: in order without the nearest hit, nearest to the
        // origin (how far the slot's stretch of the ray lies from it) first with it.
        int order[4];
        const int n = searchOrder(slots, keys, nearest, order);
        const Pending next{node.ref[order[0]], node.count[order[0]], entries[order[0]], exits[order[0]]};
        for (int i = n - 1; i >= 0; --i)
        {
            const int k = order[i];
            if (i > 0)
                stack[top++] = Pending{node.ref[k], node.count[k], entries[k], exits[k]};
            // The slots far down the arrays are rarely in cache; start loading them now.
            PrefetchSlot(node.ref[k], node.count[k]);
        }
        pending = next;
    }
    return bestFace >= 0 ? std::make_pair(bestFace, best) : none;
}

#if defined(__SSE2__)
namespace
{

// One lane's state in a packet search, as RaycastCheck keeps it for its one ray.
struct PacketLane
{
    ZvmBVH::Vec3 origin, direction, start;
    float maxDistance, backOff, speed, scale, farCut, nearCut, best;
    // The largest parameter below maxDistance + 1e-5 (taken in double precision).
    float lastParameter;
    int bestFace;
    uint32_t bestLeaf;
    bool prune;
};

// The lanes' rays for the box tests as they are loaded into the packet, and each lane's
// pruning bounds; lanes left out hold a harmless ray.
struct PacketArrays
{
    alignas(16) float starts[3][4], directions[3][4], inverses[3][4], maxDistances[4], backOffs[4];
    alignas(16) float farCuts[4], nearCuts[4];
    alignas(16) int32_t zeros[3][4], multiplies[4];
};

// Sets up the lanes of the active rays and the packet's flags; returns the lanes whose rays
// meet the root box.
inline __attribute__((always_inline)) unsigned setUpLanes(const ZvmBVH::PacketRay (&rays)[4], unsigned active,
                                                          bool prunable, const ZvmBVH::AABB& root,
                                                          PacketLane (&lanes)[4], PacketArrays& arrays,
                                                          PacketLanes& packet)
{
    packet.anyZero = false;
    packet.multiplyBits = 15;
    packet.reciprocal = 15;
    for (int l = 0; l < 4; ++l)
    {
        for (int a = 0; a < 3; ++a)
        {
            arrays.starts[a][l] = 0.0f;
            arrays.directions[a][l] = 1.0f;
            arrays.inverses[a][l] = 1.0f;
            arrays.zeros[a][l] = 0;
        }
        arrays.multiplies[l] = -1;
        arrays.maxDistances[l] = 0.0f;
        arrays.backOffs[l] = 0.0f;
        arrays.farCuts[l] = kUnbounded;
        arrays.nearCuts[l] = -kUnbounded;
    }
    for (int l = 0; l < 4; ++l)
    {
        if (!(active & (1u << l)))
            continue;
        PacketLane& lane = lanes[l];
        lane.origin = rays[l].origin;
        lane.direction = rays[l].direction;
        lane.maxDistance = rays[l].maxDistance;
        lane.backOff = rays[l].backOff;
        lane.start = lane.origin - lane.direction * lane.backOff;
        lane.lastParameter = lastParameterOf(lane.maxDistance);
        lane.speed = length(lane.direction);
        lane.prune = prunable && lane.speed > 0.0f && std::isfinite(lane.speed);
        float scale = 0.0f;
#pragma GCC unroll 3
        for (int a = 0; a < 3; ++a)
            scale = std::max(scale, std::max(std::fabs(lane.start[a]), std::fabs(lane.origin[a])));
        lane.scale = scale / (lane.speed > 0.0f ? lane.speed : 1.0f);
        lane.farCut = kUnbounded;
        lane.nearCut = -kUnbounded;
        lane.best = FLT_MAX;
        lane.bestFace = -1;
        lane.bestLeaf = 0;
        // The inverse direction and its flags as setRayLanes takes them.
        bool multiply = true, reciprocal = true;
#pragma GCC unroll 3
        for (int a = 0; a < 3; ++a)
        {
            const float d = lane.direction[a];
            const bool zero = d == 0.0f;
            arrays.starts[a][l] = lane.start[a];
            arrays.directions[a][l] = d;
            arrays.inverses[a][l] = zero ? 0.0f : 1.0f / d;
            arrays.zeros[a][l] = zero ? -1 : 0;
            packet.anyZero |= zero;
            if (!zero && !(std::fabs(d) >= 1e-30f))
                multiply = false;
            if (!zero && !(std::fabs(d) >= 1e-30f && std::fabs(d) <= 1e30f))
                reciprocal = false;
        }
        if (!multiply)
        {
            arrays.multiplies[l] = 0;
            packet.multiplyBits &= ~(1 << l);
        }
        if (!reciprocal)
            packet.reciprocal &= ~(1 << l);
        arrays.maxDistances[l] = lane.maxDistance;
        arrays.backOffs[l] = lane.backOff;
        float entry, exit;
        if (!slabs(root, lane.start, lane.direction, entry, exit) || exit < -kEps || lane.maxDistance < entry ||
            exit < entry)
            active &= ~(1u << l);
    }
    return active;
}

// Loads the lanes' rays into the packet's registers.
inline __attribute__((always_inline)) void loadPacket(const PacketArrays& arrays, PacketLanes& packet)
{
    for (int a = 0; a < 3; ++a)
    {
        packet.start[a] = _mm_load_ps(arrays.starts[a]);
        packet.direction[a] = _mm_load_ps(arrays.directions[a]);
        packet.inverse[a] = _mm_load_ps(arrays.inverses[a]);
        packet.zero[a] = _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(arrays.zeros[a])));
    }
    packet.multiply = _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(arrays.multiplies)));
}

// Per occupied slot of a search node the lanes that descend into it, tested as RaycastCheck
// tests them, with their entry and exit parameters and the slot's search key; returns the
// slots any lane descends into.
template <class Node>
inline __attribute__((always_inline)) int testSlots(const Node& node, unsigned laneBits, const PacketLanes& packet,
                                                    __m128 maxD, __m128 backOffV, __m128 farCut, __m128 nearCut,
                                                    bool nearest, bool median, float (&entries)[4][4],
                                                    float (&exits)[4][4], unsigned (&slotLanes)[4],
                                                    float (&slotKey)[4])
{
    const __m128 negEps = _mm_set1_ps(-kEps);
    int anySlots = 0;
    for (int bits = node.occupied; bits; bits &= bits - 1)
    {
        const int k = __builtin_ctz(unsigned(bits));
        unsigned met = laneBits;
        if (node.gatedSlots & (1 << k))
        {
            const __m128 lo[3] = {_mm_set1_ps(node.gateLo[0][k]), _mm_set1_ps(node.gateLo[1][k]),
                                  _mm_set1_ps(node.gateLo[2][k])};
            const __m128 hi[3] = {_mm_set1_ps(node.gateHi[0][k]), _mm_set1_ps(node.gateHi[1][k]),
                                  _mm_set1_ps(node.gateHi[2][k])};
            met &= ~unsigned(missedByRays(lo, hi, packet, maxD, int(met)));
            if (!met)
                continue;
        }
        float key = nearest ? -kUnbounded : kUnbounded;
        if (median)
        {
            const __m128 lo[3] = {_mm_set1_ps(node.grownLo[0][k]), _mm_set1_ps(node.grownLo[1][k]),
                                  _mm_set1_ps(node.grownLo[2][k])};
            const __m128 hi[3] = {_mm_set1_ps(node.grownHi[0][k]), _mm_set1_ps(node.grownHi[1][k]),
                                  _mm_set1_ps(node.grownHi[2][k])};
            __m128 in, out;
            const int outside = !(int(met) & ~packet.multiplyBits) ? slabsRays<1>(lo, hi, packet, in, out)
                                                                   : slabsRays<2>(lo, hi, packet, in, out);
            if (nearest)
            {
                const int missed =
                    outside | _mm_movemask_ps(_mm_or_ps(_mm_cmplt_ps(out, negEps), _mm_cmplt_ps(out, in)));
                const int beyond =
                    _mm_movemask_ps(_mm_or_ps(_mm_cmpgt_ps(in, farCut), _mm_cmplt_ps(out, nearCut)));
                met &= ~unsigned(((node.nodeSlots & (1 << k)) ? 0 : missed) | beyond);
                // The least key of the lanes that meet the slot (a not-a-number key counts
                // as none).
                __m128 keys = _mm_max_ps(_mm_sub_ps(in, backOffV), _mm_sub_ps(backOffV, out));
                const __m128 counted = _mm_and_ps(_mm_load_ps(reinterpret_cast<const float*>(kLaneMasks[met])), _mm_cmpord_ps(keys, keys));
                keys = _mm_or_ps(_mm_and_ps(counted, keys), _mm_andnot_ps(counted, _mm_set1_ps(kUnbounded)));
                keys = _mm_min_ps(keys, _mm_shuffle_ps(keys, keys, _MM_SHUFFLE(1, 0, 3, 2)));
                keys = _mm_min_ps(keys, _mm_shuffle_ps(keys, keys, _MM_SHUFFLE(2, 3, 0, 1)));
                key = _mm_cvtss_f32(keys);
            }
            _mm_store_ps(entries[k], in);
            _mm_store_ps(exits[k], out);
        }
        else
        {
            _mm_store_ps(entries[k], _mm_set1_ps(-kUnbounded));
            _mm_store_ps(exits[k], _mm_set1_ps(kUnbounded));
        }
        if (!met)
            continue;
        slotLanes[k] = met;
        slotKey[k] = key;
        anySlots |= 1 << k;
    }
    return anySlots;
}

} // namespace

inline __attribute__((always_inline)) void ZvmBVH::SearchPacket(const PacketRay (&rays)[4], unsigned active,
                                                                std::pair<int, float> (&results)[4]) const
{
    const bool nearest = mbNearestHit, cullBackFaces = mbCullBackFaces, frontSide = mbFrontSide;
    const bool median = mPartition == MedianSplit;
    PacketLane lanes[4];
    PacketLanes packet;
    PacketArrays arrays;
    active = setUpLanes(rays, active, nearest && median, mpRoot->box, lanes, arrays, packet);
    const unsigned requested = active;
    if (!active)
        return;
    loadPacket(arrays, packet);
    float (&farCuts)[4] = arrays.farCuts;
    float (&nearCuts)[4] = arrays.nearCuts;
    const __m128 maxD = _mm_load_ps(arrays.maxDistances), backOffV = _mm_load_ps(arrays.backOffs);

    // Scans a leaf's blocks for one lane; true when the first hit is wanted and found.
    auto scanLeaf = [&](PacketLane& lane, uint32_t begin, uint32_t count) __attribute__((always_inline)) {
        bool improved = false;
        const TriangleBlock* block = mTriangleBlocks.data() + begin;
        for (uint32_t k = 0; k < count; k += 4, ++block)
        {
            float ts[4];
            int hits = blockHits(*block, lane.start, lane.direction, cullBackFaces, frontSide, ts);
            if (!hits)
                continue;
            float distances[4];
            hits = blockCandidates(hits, ts, lane.origin, lane.start, lane.direction, lane.maxDistance, lane.lastParameter,
                                   distances);
            for (; hits; hits &= hits - 1)
            {
                const int h = __builtin_ctz(unsigned(hits));
                const float distance = distances[h];
                if (!nearest)
                {
                    if (distance < lane.best)
                    {
                        lane.best = distance;
                        lane.bestFace = block->face[h];
                        return true;
                    }
                    continue;
                }
                if (distance < lane.best || (distance == lane.best && begin > lane.bestLeaf))
                {
                    lane.best = distance;
                    lane.bestFace = block->face[h];
                    lane.bestLeaf = begin;
                    improved = true;
                }
            }
        }
        if (improved && lane.prune)
        {
            const float far = lane.backOff + lane.best / lane.speed, near = lane.backOff - lane.best / lane.speed;
            lane.farCut = far + pruneSlack(far, lane.scale);
            lane.nearCut = near - pruneSlack(near, lane.scale);
        }
        return false;
    };

    // A slot waiting on the stack, with the lanes that descend into it and their parameters.
    struct PacketPending
    {
        uint32_t ref, count;
        unsigned lanes;
        float entry[4], exit[4];
    };
    PacketPending stack[4 * (MaxDepth / 2 + 2)];
    int top = 0;
    // The next slot from the stack with the lanes that may still find a nearer hit in it.
    auto popSlot = [&](PacketPending& slot) __attribute__((always_inline)) {
        while (top > 0)
        {
            slot = stack[--top];
            const unsigned beyond = unsigned(_mm_movemask_ps(_mm_or_ps(_mm_cmpgt_ps(_mm_loadu_ps(slot.entry), _mm_load_ps(farCuts)),
                                                                      _mm_cmplt_ps(_mm_loadu_ps(slot.exit), _mm_load_ps(nearCuts)))));
            const unsigned keep = slot.lanes & active & ~beyond;
            slot.lanes = keep;
            if (keep)
                return true;
        }
        return false;
    };
    PacketPending pending{0, kNodeSlot, active, {}, {}};
    for (;;)
    {
        if (pending.count != kNodeSlot)
        {
            for (unsigned bits = pending.lanes & active; bits; bits &= bits - 1)
            {
                const int l = __builtin_ctz(bits);
                if (scanLeaf(lanes[l], pending.ref, pending.count))
                    active &= ~(1u << l);
                farCuts[l] = lanes[l].farCut;
                nearCuts[l] = lanes[l].nearCut;
            }
            if (!active || !popSlot(pending))
                break;
            continue;
        }
        const QuadNode& node = mQuadNodes[pending.ref];
        // Per slot the lanes that descend into it, tested as RaycastCheck tests them.
        const unsigned laneBits = pending.lanes & active;
        const __m128 farCut = _mm_load_ps(farCuts), nearCut = _mm_load_ps(nearCuts);
        alignas(16) float entries[4][4], exits[4][4];
        unsigned slotLanes[4] = {0, 0, 0, 0};
        float slotKey[4];
        const int anySlots = testSlots(node, laneBits, packet, maxD, backOffV, farCut, nearCut, nearest, median,
                                       entries, exits, slotLanes, slotKey);
        if (!anySlots)
        {
            if (!popSlot(pending))
                break;
            continue;
        }
        // A slot is searched when any lane meets it, nearest first by the least key of its lanes.
        int order[4];
        const int n = searchOrder(anySlots, slotKey, nearest, order);
        auto slotEntry = [&](int k) __attribute__((always_inline)) {
            PacketPending p;
            p.ref = node.ref[k];
            p.count = node.count[k];
            p.lanes = slotLanes[k];
            std::memcpy(p.entry, entries[k], sizeof p.entry);
            std::memcpy(p.exit, exits[k], sizeof p.exit);
            return p;
        };
        const PacketPending next = slotEntry(order[0]);
        for (int i = n - 1; i >= 0; --i)
        {
            const int k = order[i];
            if (i > 0)
            {
                stack[top++] = slotEntry(k);
                PrefetchSlot(node.ref[k], node.count[k]);
            }
        }
        pending = next;
    }
    for (unsigned bits = requested; bits; bits &= bits - 1)
    {
        const int l = __builtin_ctz(bits);
        if (lanes[l].bestFace >= 0)
            results[l] = std::make_pair(lanes[l].bestFace, lanes[l].best);
    }
}

#if defined(__x86_64__) || defined(__i386__)
// The same search in the AVX encodings of the same operations (no fused multiply-add), so the
// same results with fewer register copies.
__attribute__((target("avx"))) void ZvmBVH::SearchPacketAvx(const PacketRay (&rays)[4], unsigned active,
                                                           std::pair<int, float> (&results)[4]) const
{
    SearchPacket(rays, active, results);
}
#endif
#endif

void ZvmBVH::RaycastCheckPacket(const PacketRay (&rays)[4], unsigned active,
                                std::pair<int, float> (&results)[4]) const
{
    const std::pair<int, float> none(-1, FLT_MAX);
    for (int l = 0; l < 4; ++l)
        results[l] = none;
    active &= 15u;
    if (!active || !mpRoot || !mpMesh || (mQuadNodes.empty() && !mRootLeaf))
        return;
#if defined(__SSE2__)
    if (mRootLeaf)
#endif
    {
        for (int l = 0; l < 4; ++l)
            if (active & (1u << l))
                results[l] = RaycastCheck(rays[l].origin, rays[l].direction, rays[l].maxDistance, rays[l].backOff);
        return;
    }
#if defined(__SSE2__)
#if defined(__x86_64__) || defined(__i386__)
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx && mbWideEncodings)
    {
        SearchPacketAvx(rays, active, results);
        return;
    }
#endif
    SearchPacket(rays, active, results);
#endif
}

} // namespace Algorithm
} // namespace Zenthor
