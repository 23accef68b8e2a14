// Cells of one surface drawn at different levels of detail meet at T-junctions: the finer cell's
// border has vertices midway along the coarser cell's straight border edges, and the slits
// between them let single pixels of what lies behind through. A stitch fills each slit with a
// fan of triangles over the finer cell's own border vertices, so it shares that cell's vertex
// buffer and meets both borders edge for edge.
#pragma once

#include "platform/kvx/RefCounted.h"

#include <cstdint>
#include <vector>

namespace KVX {
namespace Devices {
class SimpleMesh;
} // namespace Devices

namespace Graphics {

// For meshes drawn in one model space, the triangles (indices into each mesh's vertices) that
// close the slits along their shared borders: for each mesh, those over its own vertices, empty
// where it meets no coarser neighbour. A slit is an open edge of one mesh whose ends another
// mesh joins by a chain of its own open edges lying near that edge; real holes and outer
// borders are left open. Meshes that are no list of triangles take no part.
std::vector<std::vector<std::uint32_t>> StitchSeams(const std::vector<const Devices::SimpleMesh*>& meshes);

// The same as meshes over each mesh's vertex buffer (null where nothing is stitched), kept from
// one call to the next while a mesh's stitch stays the same, so its buffers are uploaded once.
std::vector<Objects::AutoPtr<Devices::SimpleMesh>> SeamStitches(const std::vector<Devices::SimpleMesh*>& meshes);

} // namespace Graphics
} // namespace KVX
