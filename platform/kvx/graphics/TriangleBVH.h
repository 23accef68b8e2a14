// A bounding-volume hierarchy over the triangles of one mesh, for picking on the CPU.
#pragma once

#include "platform/kvx/Types.h"
#include "common/HugePages.h"

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace KVX {
namespace Graphics {

class TriangleBVH {
public:
    TriangleBVH();
    ~TriangleBVH();
    TriangleBVH(const TriangleBVH&) = delete;
    TriangleBVH& operator=(const TriangleBVH&) = delete;

    struct Hit {
        int face = -1;
        double t = 0.0; // ray parameter: origin + t * direction
        double u = 0.0, v = 0.0;
        int slot = -1; // the face's slot (as Slot reads it)
    };

    // Triangles (i0, i1, i2) over positions of vertexCount vertices, the position being the
    // first three floats of each stride-float vertex. Triangles with an index out of range
    // or a non-finite corner are left out; face numbers stay those of the input.
    bool Build(const float* vertices, std::uint32_t vertexCount, std::uint32_t strideFloats,
               const std::uint32_t* indices, std::uint32_t indexCount);
    bool Empty() const { return mNodes.empty(); }
    int TriangleCount() const { return int(mTriangles.size()); }
    Objects::SBox3 Bounds() const;

    // Nearest hit with t in [tMin, tMax]; cullBack drops triangles whose winding is clockwise
    // seen from the ray origin (counter-clockwise faces the viewer).
    bool Nearest(const vec3<double>& origin, const vec3<double>& direction, double tMin, double tMax, bool cullBack,
                 Hit& hit) const;
    // The same among the hits that accept takes (it sees each hit nearer than the best so far).
    bool Nearest(const vec3<double>& origin, const vec3<double>& direction, double tMin, double tMax, bool cullBack,
                 const std::function<bool(const Hit&)>& accept, Hit& hit) const;
    // The nearest hit as above, found without the kernels: every triangle whose box the ray
    // meets is tested. For a ray that the kernels' rounding may have taken past a triangle
    // the ray meets.
    bool NearestExact(const vec3<double>& origin, const vec3<double>& direction, double tMin, double tMax,
                      bool cullBack, const std::function<bool(const Hit&)>& accept, Hit& hit) const;
    // Every hit in the range, unsorted.
    void AllHits(const vec3<double>& origin, const vec3<double>& direction, double tMin, double tMax, bool cullBack,
                 std::vector<Hit>& hits) const;
    // Visits the triangles of every leaf whose box the test accepts (the test sees node boxes
    // from the root down); the visitor gets the face and its three corners, and may stop the walk
    // by returning false.
    void Query(const std::function<bool(const Objects::SBox3&)>& boxTest,
               const std::function<bool(int face, const vec3<double>& a, const vec3<double>& b, const vec3<double>& c)>&
                   visitor) const;

    // The slot ranges [first, end) of the leaves whose boxes the test accepts, in the order
    // Query visits them (the slots as Slot reads them).
    void Leaves(const std::function<bool(const Objects::SBox3&)>& boxTest,
                std::vector<std::pair<std::uint32_t, std::uint32_t>>& ranges) const;

    // The ray tracing kernels' scene over the triangles (an RTCScene; null while empty), whose
    // primitive i is input face i (faces left out are never met); its filter calls the filter
    // of the query's KernelsContext.
    void* KernelsScene() const { return mScene; }
    // The largest, over the triangles of some area, of the longest edge squared over twice the
    // area: bounds how far a point's place on a triangle moves as the point moves.
    double Slenderness() const { return mSlenderness; }
    // Differs for every build in the process.
    std::uint64_t Serial() const { return mSerial; }
    // The slots as they are stored, valid while the hierarchy lives and is not rebuilt.
    class Slots {
    public:
        Slots() = default;
        // Face and corners of a slot; false out of range.
        bool Get(std::uint32_t slot, int& face, vec3<double>& a, vec3<double>& b, vec3<double>& c) const;
        // Starts fetching a slot's corners into the cache, for a Get soon after. Always inlined:
        // the compiler takes a call that only prefetches for one without effect and drops it.
        __attribute__((always_inline)) inline void Prefetch(std::uint32_t slot) const;

    private:
        friend class TriangleBVH;
        const void* mData = nullptr;
        std::uint32_t mCount = 0;
    };
    Slots SlotTable() const;
    // Face and corners of a slot; false out of range.
    bool Slot(std::uint32_t slot, int& face, vec3<double>& a, vec3<double>& b, vec3<double>& c) const
    {
        return SlotTable().Get(slot, face, a, b, c);
    }

    // Corners of an input face; false for a face left out or out of range.
    bool Triangle(int face, vec3<double>& a, vec3<double>& b, vec3<double>& c) const;
    // The slot of an input face; -1 for a face left out or out of range.
    int SlotOfFace(int face) const
    {
        return face < 0 || std::size_t(face) >= mSlotOfFace.size() ? -1 : mSlotOfFace[std::size_t(face)];
    }

    // Möller-Trumbore in doubles; false for parallel rays and degenerate triangles. grazed (when
    // given) is set where the ray crosses the triangle's plane beside the triangle, on its border
    // or within rounding of it, where a neighbour may be met instead or as well.
    static bool IntersectTriangle(const vec3<double>& origin, const vec3<double>& direction, const vec3<double>& a,
                                  const vec3<double>& b, const vec3<double>& c, bool cullBack, double& t, double& u,
                                  double& v, bool* grazed = nullptr);

private:
    struct Node {
        float lo[3], hi[3];
        std::uint32_t first; // first triangle (leaf) or left child (inner)
        std::uint32_t count; // triangle count; 0 for an inner node (right child = left + 1 ... stored below)
        std::uint32_t right;
    };
    // Corners as given (floats), taken to doubles where tested.
    struct Tri {
        float p[9];
        int face;
        vec3<double> A() const { return vec3<double>(p[0], p[1], p[2]); }
        vec3<double> B() const { return vec3<double>(p[3], p[4], p[5]); }
        vec3<double> C() const { return vec3<double>(p[6], p[7], p[8]); }
    };
    struct RayWalk;
    // Offers onTri every triangle of a leaf whose box (padded) the ray meets within [tMin, tMax].
    template <typename F>
    void walkBoxes(const vec3<double>& o, const vec3<double>& d, double tMin, double tMax, F&& onTri) const;
    // Offers onTri (returning the distance up to which the walk goes on) every triangle that
    // the ray may meet within [tMin, tMax]; the same triangles in double precision decide.
    template <typename F>
    void walkRay(const vec3<double>& o, const vec3<double>& d, double tMin, double tMax, F&& onTri) const;
    bool buildScene();
    void releaseScene();

    std::vector<Node> mNodes;
    // Read at random by picks over many meshes: kept on large pages.
    std::vector<Tri, Quarvel::Dorimund::Common::HugePages::Allocator<Tri>> mTriangles;
    std::vector<int> mSlotOfFace; // -1 for faces left out
    // The ray tracing kernels' scene over the same triangles (primitive i is face i).
    void* mScene = nullptr;
    double mSlenderness = 0;
    std::uint64_t mSerial = 0;
};

inline TriangleBVH::Slots TriangleBVH::SlotTable() const
{
    Slots t;
    t.mData = mTriangles.data();
    t.mCount = std::uint32_t(mTriangles.size());
    return t;
}

inline bool TriangleBVH::Slots::Get(std::uint32_t slot, int& face, vec3<double>& a, vec3<double>& b,
                                    vec3<double>& c) const
{
    if (slot >= mCount)
        return false;
    const Tri& t = static_cast<const Tri*>(mData)[slot];
    face = t.face;
    a = t.A();
    b = t.B();
    c = t.C();
    return true;
}

inline void TriangleBVH::Slots::Prefetch(std::uint32_t slot) const
{
    if (slot < mCount) {
        const char* at = static_cast<const char*>(mData) + std::size_t(slot) * sizeof(Tri);
        __builtin_prefetch(at);
        __builtin_prefetch(at + sizeof(Tri) - 1);
    }
}

} // namespace Graphics
} // namespace KVX
