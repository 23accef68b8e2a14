#pragma once
// Hierarchy of axis-aligned boxes over a triangle soup gathered from data-model meshes, for
// finding along a line the triangle nearest to a point.

#include <Eigen/Core>
#include <Eigen/StdVector>

#include <cstdint>
#include <utility>
#include <vector>

namespace Zenthor
{
namespace Objects
{
class RawMesh;
class Model;
} // namespace Objects

namespace Algorithm
{

class ZvmBVHRawMesh
{
public:
    struct Triangle
    {
        int32_t v[3];
    };

    struct Mesh
    {
        std::vector<Eigen::Vector3f> positions;
        std::vector<Eigen::Vector3f> normals;
        std::vector<Eigen::Vector2f, Eigen::aligned_allocator<Eigen::Vector2f>> textureCoords;
        std::vector<Triangle> triangles;
    };

    struct BVH_Node
    {
        float min[3];
        float max[3];
        BVH_Node* first = nullptr;
        BVH_Node* second = nullptr;
        std::vector<int> triangles;
        int32_t axis = 0;
        bool leaf = false;
        BVH_Node();
        void grow(const Eigen::Vector3f& p);
    };

    enum SplitPlaneAxis
    {
        AxisX = 0,
        AxisY = 1,
        AxisZ = 2
    };

    static const int MaxDepth = 64;

    ZvmBVHRawMesh() = default;
    ~ZvmBVHRawMesh();
    ZvmBVHRawMesh(const ZvmBVHRawMesh&) = delete;
    ZvmBVHRawMesh& operator=(const ZvmBVHRawMesh&) = delete;

    // Soup of this one mesh, then the tree; a null mesh does nothing.
    void BuildBVH(Objects::RawMesh* mesh);
    // Soup of the model's full-resolution node meshes in world coordinates (the model's own
    // meshes are not changed), then the tree; a null model does nothing.
    void BuildBVH(Objects::Model* model);

    // Triangle met by the line through the origin among the boxes that the segment
    // origin -/+ halfLength * direction overlaps, and its signed distance; (-1, FLT_MAX) when none.
    std::pair<int, float> RaycastCheck(const Eigen::Vector3f& origin, const Eigen::Vector3f& direction,
                                       float halfLength) const;

    void AddFaceAndGrowAABB(BVH_Node* node, int triangle) const;
    void BuildBVHRecursion(BVH_Node* node, SplitPlaneAxis parentAxis, int depth = 0);
    void sortFace(BVH_Node* node, int axis) const;
    static void RecursiveFree(BVH_Node* node);

    const Mesh& soup() const { return mMesh; }
    BVH_Node* root() const { return mpRoot; }

    bool mbNearestHit = false;
    bool mbOneSided = false;
    uint64_t mLeafSize = 24;

private:
    void BuildTree();

    BVH_Node* mpRoot = nullptr;
    Mesh mMesh;
};

// Appends one raw mesh to a soup: positions, normals and texture coordinates (one per
// position, when present) and the triangles with indices offset by the soup's vertex count.
void AppendMesh(Objects::RawMesh& mesh, ZvmBVHRawMesh::Mesh& soup);

} // namespace Algorithm
} // namespace Zenthor
