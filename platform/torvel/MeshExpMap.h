#pragma once

#include "platform/torvel/Frame3.h"
#include "platform/torvel/VFTriangleMesh.h"
#include "platform/torvel/Wm4Vector2.h"

#include <unordered_map>
#include <vector>

namespace qlx {

// Per-vertex 2D coordinates (a UV set keyed by vertex id).
typedef std::unordered_map<IMesh::VertexID, Wm4::Vector2f> VertexUVMap;

// Discrete exponential map of a triangle mesh around a seed frame: 2D coordinates grown outwards
// from the seed triangle, each vertex's coordinate carried from already processed neighbours
// through their tangent frames (the seed frame turned along the surface). The length of a
// vertex's coordinate is its geodesic distance from the frame's origin.
class MeshExpMap {
public:
    enum StopType {
        StopAtMapDistance = 0, // stop once the coordinate length exceeds the maximum
        StopAtPathDistance = 1 // stop once the edge-path length exceeds the maximum
    };

    explicit MeshExpMap(const VFTriangleMesh* mesh = nullptr) : m_mesh(mesh) {}

    void SetMesh(const VFTriangleMesh* mesh);
    const VFTriangleMesh* GetMesh() const { return m_mesh; }
    void Clear();

    // Grows the map from the seed triangle's corners (placed by the frame) to every vertex
    // within maxDistance. False, with an empty map, without a mesh, for an invalid seed, a
    // negative or non-finite distance, a non-finite frame or an unknown stop type.
    bool ComputeExpMap(const Frame3f& frame, IMesh::TriangleID seed, float maxDistance, int stopType);

    // The map's vertices in the order they were reached, with their coordinates.
    void GetVertexUVs(std::vector<IMesh::VertexID>& vertices, std::vector<Wm4::Vector2f>& uvs) const;
    // Adds every vertex joined by an edge to a map vertex, placed from its map neighbours.
    void ExpandToOneRings();
    // Replaces target's contents with the map's coordinates.
    void CopyVertexUVs(VertexUVMap& target) const;

    bool GetUV(IMesh::VertexID v, Wm4::Vector2f& uv) const;
    std::size_t GetVertexCount() const { return m_order.size(); }

private:
    struct Node {
        Wm4::Vector2f uv;          // final coordinate (done) or best candidate (front)
        Frame3f frame;             // tangent frame (done)
        IMesh::VertexID parent = IMesh::InvalidID;
        float key = 0;             // queue key of the best candidate
        float path = 0;            // edge-path length
        bool done = false;
    };

    Wm4::Vector3f vertexNormal(IMesh::VertexID v) const;
    // Coordinate of q carried from the processed vertex p.
    Wm4::Vector2f carry(const Node& p, const Wm4::Vector3f& pPos, const Wm4::Vector3f& qPos) const;
    // Places q from all its processed neighbours and turns the parent's frame onto q's normal.
    void finalize(IMesh::VertexID q, Node& node);

    const VFTriangleMesh* m_mesh = nullptr;
    std::unordered_map<IMesh::VertexID, Node> m_nodes;
    std::vector<IMesh::VertexID> m_order;
};

} // namespace qlx
