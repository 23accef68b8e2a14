// A cell's display mesh as a half-edge mesh, the input of the border-information builder.
#pragma once

#include "algorithm/repair/HalfEdgeMesh.h"

namespace KVX {
namespace Graphics {
class ZvmSubRenderNode;
}
} // namespace KVX

namespace Zenthor {
namespace Graphics {

// A new mesh owned by the caller: one vertex per buffer vertex (none merged), one face per
// index triple. Null for a null cell, a cell without level-15 buffers, an index count that
// is not a multiple of 3, or an index past the vertex count.
Algorithm::HalfEdgeMesh* OMeshFromSubRenderNode(KVX::Graphics::ZvmSubRenderNode* cell);

} // namespace Graphics
} // namespace Zenthor
