// The patch computations of the wrap-around brush on an SDK surface: face rings, geodesic and
// crease-limited discs over the surface's exponential map, the boundary-loop walk, and the
// hidden-face and back-face tests.
#pragma once

#include "platform/torvel/Frame3.h"

#include <functional>
#include <vector>

namespace qlx {
class VFTriangleMesh;
}
namespace tv {
class MeshSO;
}

namespace Zenthor {
namespace Graphics {
namespace WraparoundPatch {

// Called for each vertex whose neighbouring cells should be pulled into the region.
typedef std::function<void(int vertex)> DependencyHook;

// The seed plus n rings of triangles sharing a vertex with the patch (hash-set order); empty
// for an invalid seed.
std::vector<unsigned> RingPatch(qlx::VFTriangleMesh& mesh, unsigned seed, int rings, const DependencyHook& hook);

// The disc of triangles whose three vertices lie within radius of the frame's origin, measured
// by the exponential map grown from seed up to maxDistance. Brush types 0 and 2: every inside
// candidate but the seed in candidate order, then the seed. Type 1: flood from the seed that
// crosses to a neighbour only where the normals turn by less than creaseThreshold (radians),
// or where the neighbour already has two patch neighbours.
std::vector<unsigned> GeodesicPatch(tv::MeshSO& surface, const qlx::Frame3f& frame, unsigned seed, float maxDistance,
                                    float radius, int brushType, float creaseThreshold);

// Replaces (or, without replace, extends) triangles by the triangles around the mesh boundary
// loops that they touch, ascending. False when the list is empty, the mesh has nothing, or no
// touched vertex is on a boundary (with replace the list is then empty).
bool BoundaryLoop(qlx::VFTriangleMesh& mesh, std::vector<unsigned>& triangles, bool replace,
                  const DependencyHook& hook);

// Drops triangles flagged hidden in the region, keeping the order of the others.
void RemoveHidden(const qlx::VFTriangleMesh& mesh, std::vector<unsigned>& triangles);

// True when the brush frame sits on a surface turned away from a camera at cameraPosition.
bool FacesAway(const qlx::Frame3f& frame, const Wm4::Vector3f& cameraPosition);

} // namespace WraparoundPatch
} // namespace Graphics
} // namespace Zenthor
