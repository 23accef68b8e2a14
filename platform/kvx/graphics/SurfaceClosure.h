// Cells that together close one surface: what lies behind it is never seen from outside, so
// a cell all of whose triangles face away from the eye can be left undrawn.
#pragma once

#include "platform/kvx/RefCounted.h"
#include "platform/kvx/Types.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace KVX {
namespace Devices {
class SimpleMesh;
class AVertexBuffer;
class AIndexBuffer;
} // namespace Devices

namespace Graphics {

class GeometryNode;

// The directions of a mesh's triangles, (b - a) x (c - a) of each: an axis and the cosine of
// the widest angle from it to a triangle's direction. Not valid when the directions spread over
// a half space or more, or the mesh is no list of triangles.
struct NormalCone {
    double axis[3] = {0.0, 0.0, 0.0};
    double cosSpread = -1.0;
    bool valid = false;
};
NormalCone FacingCone(const Devices::SimpleMesh& mesh);

// True when every triangle of a cell whose directions lie in the cone (turned round for an
// orientation of -1) and whose points lie in the sphere faces away from the eye (model space).
bool FacesAway(const NormalCone& cone, int orientation, const double centre[3], double radius, const double eye[3]);

// One cell's full-resolution mesh as the closure sees it: its directed edges that no triangle
// of the cell runs back along, by the positions of their ends, its signed volume and the
// directions of its triangles. A coarser level of the cell lies within a pixel of it where it
// is drawn, so the finest level's directions stand for the cell's.
struct CellSeams {
    std::vector<std::array<float, 6>> open;
    double volume = 0.0;
    bool manifold = false; // no directed edge twice, every index in range
    NormalCone cone;
    // The buffers measured, and their change counters then.
    const void* vertices = nullptr;
    const void* indices = nullptr;
    std::uint64_t vertexRevision = 0, indexRevision = 0;
};
CellSeams MeasureSeams(const Devices::SimpleMesh& mesh);

// The directed edges (from, to) of a list of triangles' corners (each below `vertices`) that no
// triangle runs back along, in order of their first vertex; `oriented` false where two triangles
// run along one direction.
struct DirectedEdges {
    std::vector<std::uint32_t> from, to;
    bool oriented = true;
};
DirectedEdges OpenDirectedEdges(const std::vector<std::uint32_t>& corners, std::uint32_t vertices);

// A mesh held as it was seen: its buffers and their change counters then.
struct HeldMesh {
    Objects::AutoPtr<Devices::SimpleMesh> mesh;
    Objects::AutoPtr<Devices::AVertexBuffer> vertices;
    Objects::AutoPtr<Devices::AIndexBuffer> indices;
    std::uint64_t vertexRevision = 0, indexRevision = 0;
    // Whether the mesh is the one held, drawing the same buffers, unchanged since.
    bool Same(const Devices::SimpleMesh* other) const;
};

class SurfaceClosure : public Objects::ARefCounted {
public:
    // The closure of the cells' meshes when their open edges all meet a reverse edge of another
    // cell, each once: orientation +1 when the triangles' directions point out of the closed
    // volume, -1 when in. Null when they leave a hole, or a mesh is missing or measured from
    // other buffers than it holds now.
    struct Member {
        GeometryNode* node;
        Devices::SimpleMesh* mesh; // the node's finest mesh, measured
        const CellSeams* seams;
    };
    static SurfaceClosure* Close(const std::vector<Member>& members);

    int Orientation() const { return mOrientation; }
    std::size_t Members() const { return mMembers; }
    // Whether the node is a member still drawing the mesh measured, unchanged, and the
    // directions of that mesh's triangles. Once a member's finest mesh is replaced or changed,
    // the closure holds no more (and lets the meshes measured go).
    bool Holds(const GeometryNode& node, NormalCone* cone = nullptr) const;
    bool Broken() const;

private:
    struct Key {
        HeldMesh held;
        NormalCone cone;
    };
    mutable std::mutex mLock;
    mutable std::map<const GeometryNode*, Key> mKeys;
    mutable bool mBroken = false;
    std::size_t mMembers = 0;
    int mOrientation = 0;
};

} // namespace Graphics
} // namespace KVX
