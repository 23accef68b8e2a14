#pragma once
// Hierarchy of axis-aligned boxes over the faces of one half-edge mesh: spatially compact
// face groups (midpoint partition) and ray casts (median partition).

#include "algorithm/repair/HalfEdgeMesh.h"

#include <OpenMesh/Core/Geometry/VectorT.hh>
#include <OpenMesh/Core/Mesh/Handles.hh>
#include <tbb/concurrent_vector.h>

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Zenthor
{
namespace Algorithm
{

// Allocator of search arrays: large ones on their own pages, marked for the kernel's large
// pages so that rays scattered over them miss the address cache less.
template <typename T>
struct SearchArrayAllocator
{
    using value_type = T;
    SearchArrayAllocator() = default;
    template <typename U>
    SearchArrayAllocator(const SearchArrayAllocator<U>&)
    {
    }
    T* allocate(std::size_t n);
    void deallocate(T* p, std::size_t n);
    template <typename U>
    bool operator==(const SearchArrayAllocator<U>&) const
    {
        return true;
    }
    template <typename U>
    bool operator!=(const SearchArrayAllocator<U>&) const
    {
        return false;
    }
};

class ZvmBVH
{
public:
    using Vec3 = OpenMesh::VectorT<float, 3>;
    using FaceList = std::vector<OpenMesh::FaceHandle>;

    struct AABB
    {
        float min[3];
        float max[3];
        AABB();
        void grow(const Vec3& p);
    };

    struct BVH_Node
    {
        AABB box;
        BVH_Node* first = nullptr;
        BVH_Node* second = nullptr;
        FaceList faces;
        int32_t axis = 0;
        bool leaf = false;
    };

    enum PartitionType
    {
        MedianSplit = 0,
        MidpointSplit = 1
    };

    enum SplitPlaneAxis
    {
        AxisX = 0,
        AxisY = 1,
        AxisZ = 2
    };

    // Deepest split before a node is made a leaf whatever it holds.
    static const int MaxDepth = 64;

    ZvmBVH(unsigned long leafSize, PartitionType partition);
    ~ZvmBVH();
    ZvmBVH(const ZvmBVH&) = delete;
    ZvmBVH& operator=(const ZvmBVH&) = delete;

    void BuildBVH(const HalfEdgeMesh* mesh);
    tbb::concurrent_vector<FaceList> GetChildrenFacesPartition() const;
    std::pair<int, float> RaycastCheck(const Vec3& origin, const Vec3& direction, float maxDistance,
                                       float backOff) const;
    // One ray of a packet, as RaycastCheck takes it.
    struct PacketRay
    {
        Vec3 origin, direction;
        float maxDistance = 0.0f, backOff = 0.0f;
    };
    // The rays of the lanes set in active searched together, each node loaded once for the rays
    // that meet it; each ray's result is exactly RaycastCheck's for it, an inactive lane's
    // (-1, FLT_MAX). Meant for rays that run close together, such as the texels of one face.
    void RaycastCheckPacket(const PacketRay (&rays)[4], unsigned active, std::pair<int, float> (&results)[4]) const;

    static float DotProduct(const Vec3& a, const Vec3& b);
    static float Length(const Vec3& v);
    static Vec3 FindCentroid(const AABB& box);
    Vec3 FindMedian(FaceList& faces, int axis) const;
    static void ClearVector(FaceList& faces);
    static bool RayIntersectAABB(const AABB& box, const Vec3& origin, const Vec3& inverseDirection, float& t);
    static bool LineSegmentIntersectAABB(const AABB& box, const Vec3& start, const Vec3& direction, float length);
    bool LineSegmentIntersectTriangle(OpenMesh::FaceHandle face, const Vec3& start, const Vec3& direction,
                                      float& t, float maximum) const;
    // Which side of the point the face's corners lie on along the axis: -1 all below,
    // 1 all at or above, 0 straddling.
    int SplitPartition(OpenMesh::FaceHandle face, const Vec3& point, int axis) const;
    // Ray/triangle test by signed volumes; on a hit, distance is from the origin to the hit point.
    bool RayIntersectTriangle(OpenMesh::FaceHandle face, const Vec3& origin, const Vec3& direction,
                              float& distance) const;

    BVH_Node* root() const { return mpRoot; }

    bool mbNearestHit = false;
    bool mbFrontSide = false;

private:
    struct RayQuery
    {
        Vec3 origin, direction, start;
        float maxDistance, backOff, speed, bound;
    };
    // Tree laid out for queries as nodes of up to four slots: a node stands for an interior
    // node of the tree of even height (or the root), its slots for its grandchildren (or its
    // children where those are leaves or of even height), each a node of the same kind or a
    // leaf's run of triangle blocks. A node slot's box is tested in its parent. Nodes and blocks
    // are in depth-first order, so a leaf's first block grows from the first subtree to the
    // second.
    struct alignas(64) QuadNode
    {
        // Per slot and axis, the box the ray must meet for the slot to be searched: a node
        // slot's own, a leaf slot's below an interior child that child's (lanes of the other
        // slots unused).
        float gateLo[3][4], gateHi[3][4];
        // Each slot's box widened by a margin covering the triangle test's tolerances.
        float grownLo[3][4], grownHi[3][4];
        uint32_t ref[4];    // node index, or first triangle block of a leaf
        uint32_t count[4];  // faces of a leaf
        uint8_t occupied;   // slots in use
        uint8_t nodeSlots;  // slots holding a node
        uint8_t gatedSlots; // slots with a gate box
    };
public:
    // Four leaf faces as the triangle test uses them, one lane each, per coordinate: P0,
    // P1 - P0 and P2 - P0. A leaf's faces fill whole blocks; the lanes past its count hold
    // face -1.
    struct alignas(16) TriangleBlock
    {
        float p0[3][4], e1[3][4], e2[3][4];
        int face[4];
    };

private:
    std::pair<int, float> RaycastCheckRecursive(const BVH_Node* node, RayQuery& query) const;
    // RaycastCheckPacket's search of a packet of lanes met by the root box.
    void SearchPacket(const PacketRay (&rays)[4], unsigned active, std::pair<int, float> (&results)[4]) const;
    void SearchPacketAvx(const PacketRay (&rays)[4], unsigned active, std::pair<int, float> (&results)[4]) const;
    // Node heights (edges to the deepest leaf below) decide which tree nodes begin a search node.
    using Heights = std::unordered_map<const BVH_Node*, int>;
    uint32_t Flatten(const BVH_Node* node, const Heights& heights);
    void AppendLeafBlocks(const BVH_Node* leaf);
    // Starts loading the node or the leaf blocks a search slot refers to.
    void PrefetchSlot(uint32_t ref, uint32_t count) const;
    void AddFaceAndGrowAABB(BVH_Node* node, OpenMesh::FaceHandle face, bool grow) const;
    void BuildBVHRecursion(BVH_Node* node, SplitPlaneAxis parentAxis, int depth);
    void Corners(OpenMesh::FaceHandle face, Vec3& p0, Vec3& p1, Vec3& p2) const;
    Vec3 ReferencePoint(OpenMesh::FaceHandle face) const;
    static void RecursiveFree(BVH_Node* node);
    static void CollectLeaves(const BVH_Node* node, tbb::concurrent_vector<FaceList>& out);

    // Each face's reference point and corner box, kept by face index while the tree is built.
    void CacheFaces();
    Vec3 CachedReferencePoint(OpenMesh::FaceHandle face) const;
    void AddFaceWithCachedBox(BVH_Node* node, OpenMesh::FaceHandle face) const;

    BVH_Node* mpRoot = nullptr;
    const HalfEdgeMesh* mpMesh = nullptr;
    std::vector<Vec3> mReferencePoints;
    std::vector<AABB> mFaceBoxes;
    PartitionType mPartition;
    std::vector<QuadNode, SearchArrayAllocator<QuadNode>> mQuadNodes;
    std::vector<TriangleBlock, SearchArrayAllocator<TriangleBlock>> mTriangleBlocks;
    bool mRootLeaf = false; // a root leaf's faces are the blocks alone

public:
    bool mbCullBackFaces = true;
    // Packets are searched in the processor's AVX encodings where it has them (the same
    // operations and results); false keeps to SSE2.
    bool mbWideEncodings = true;

private:
    uint64_t mLeafSize;
};

} // namespace Algorithm
} // namespace Zenthor
