// Surface and mesh operations of the editing SDK that the UV mapper relies on: id maps,
// sub-surfaces, triangle lists, connected components of triangle sets, triangle normals and
// centroids.
#pragma once

#include "platform/torvel/GSurface.h"
#include "platform/torvel/VFTriangleMesh.h"

#include <set>
#include <unordered_map>
#include <vector>

namespace qlx {

// Map from old to new element ids; Lookup answers IMesh::InvalidID for an id never mapped.
template <typename T>
class IDMap {
public:
    void Set(T from, T to) { m_map[from] = to; }
    T Lookup(T from) const
    {
        auto it = m_map.find(from);
        return it == m_map.end() ? static_cast<T>(IMesh::InvalidID) : it->second;
    }
    bool Contains(T from) const { return m_map.count(from) != 0; }
    size_t Size() const { return m_map.size(); }
    void Clear() { m_map.clear(); }

private:
    std::unordered_map<T, T> m_map;
};

// Copies the listed triangles of source (with their vertices, group words and the triangles of
// UV layer 0) into target, whose mesh should be empty; the maps receive old -> new ids.
// Ids that are not valid triangles of source are skipped.
void GetSubMesh(const GSurface& source, GSurface& target, const std::vector<unsigned int>& triangles,
                IDMap<unsigned int>* vertexMap, IDMap<unsigned int>* triangleMap);

// Valid triangle ids in ascending order.
void GetTriangleIDList(const VFTriangleMesh& mesh, std::vector<unsigned int>& ids);

// Edge-connected components of a triangle set (ids not valid in the mesh are left out).
void FindConnectedGroupComponents(const VFTriangleMesh& mesh, const std::set<unsigned int>& triangles,
                                  std::vector<std::vector<unsigned int>>& components, bool bSort);

// Triangles around a vertex (empty for an invalid vertex).
void TriangleOneRing(const VFTriangleMesh& mesh, unsigned int vertex, std::vector<unsigned int>& triangles,
                     bool bAppend, bool* bBoundary);

// Unit normal (zero for a degenerate triangle) and centroid of a valid triangle.
Wm4::Vector3f GetTriangleNormal(const VFTriangleMesh& mesh, unsigned int triangle);
Wm4::Vector3f GetTriangleCentroid(const VFTriangleMesh& mesh, unsigned int triangle);
float GetTriangleArea(const VFTriangleMesh& mesh, unsigned int triangle);

// A mesh is usable when it has at least one valid triangle.
bool IsValid(const VFTriangleMesh& mesh);

} // namespace qlx
