#pragma once
// Masked smoothing of a triangle mesh: a triangle selection limits which vertices move.

#include "platform/torvel/VFTriangleMesh.h"

#include <vector>

namespace qlx {

// A set of triangles of one mesh.
class MeshSelection {
public:
    explicit MeshSelection(const VFTriangleMesh& mesh) : m_mesh(&mesh), m_selected(mesh.GetMaxTriangleID(), 0) {}

    // False (nothing selected) when t is not a triangle of the mesh.
    bool SelectFace(unsigned int t);
    bool IsSelected(unsigned int t) const { return t < m_selected.size() && m_selected[t]; }
    // Each selected triangle once, in the order of selection.
    const std::vector<unsigned int>& Faces() const { return m_faces; }
    bool IsEmpty() const { return m_faces.empty(); }
    const VFTriangleMesh* GetMesh() const { return m_mesh; }

private:
    const VFTriangleMesh* m_mesh;
    std::vector<char> m_selected; // over the triangle ids
    std::vector<unsigned int> m_faces;
};

class MeshSmoother {
public:
    void SetSurface(VFTriangleMesh* mesh) { m_mesh = mesh; }
    // Only vertices all of whose triangles are in the mask move; without a mask nothing does.
    void SetMask(const MeshSelection* mask) { m_mask = mask; }

    // Shape-keeping umbrella smoothing: each pass moves every free vertex by weight (clamped to
    // 0..1) towards the mean of its neighbours, all from the positions before the pass, then
    // puts it back on the surface as it was before the first pass. A vertex moves only in its
    // tangent plane; one on a crease (exactly two sharp edges) only along the crease; a corner
    // (one or more than two sharp edges) stays. Border vertices of the mesh stay, so seams with
    // neighbouring pieces hold. Normals of moved vertices follow. Returns how many vertices moved.
    // "Back on the surface" is the nearest point of the surface around the vertex: from the
    // triangles round it, the search walks on across the edge or corner it lands on while that
    // brings it nearer.
    unsigned int DoLaplacianSmooth(int iterations, float weight);

    // Edges whose faces' normals differ by more than this many degrees are sharp.
    static constexpr float kSharpEdgeDegrees = 40.0f;

private:
    VFTriangleMesh* m_mesh = nullptr;
    const MeshSelection* m_mask = nullptr;
};

} // namespace qlx
