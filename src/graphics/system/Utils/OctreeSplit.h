// Cutting per-material meshes into pieces that each fit one cell of a model's octree and
// can be drawn with 16-bit indices (at most 65534 vertices per piece).
#pragma once

#include "platform/kvx/RefCounted.h"
#include "topology/MaterialGroup.h"

#include <tbb/concurrent_vector.h>

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace KVX {
namespace Graphics {
class ARenderNode;
class OctreeCell;
} // namespace Graphics
} // namespace KVX

namespace Zenthor {
namespace Graphics {
namespace Utils {

typedef tbb::concurrent_vector<Objects::MaterialGroup> MaterialGroupPieces;

// Largest vertex count of a piece (16-bit indices).
constexpr std::size_t kMaxPieceVertices = 0xFFFE;
// Cells are split no deeper than this below the root; a group still too large there is cut
// by faces into pieces.
constexpr int kMaxSplitDepth = 24;

// Replaces the groups by their pieces, placed in a scratch copy of the model render node's
// octree. False for a node without octree world; false also when a group fits no cell:
// that group is kept as it came, the others are split.
bool SplitMatGroupsIntoOctreeCells(KVX::Objects::AutoPtr<KVX::Graphics::ARenderNode> node,
                                   std::vector<Objects::MaterialGroup>& groups);
// Places the group in the cell or its descendants, splitting it among the children while
// it has too many vertices.
bool SplitMatGroupIntoOctreeCells(KVX::Graphics::OctreeCell* cell, Objects::MaterialGroup& group,
                                  MaterialGroupPieces& pieces);
// Places a small group in the deepest cell below that holds it, else in the nearest
// ancestor that does.
bool FindOctreeCellForMatGroup(KVX::Graphics::OctreeCell* cell, Objects::MaterialGroup& group,
                               MaterialGroupPieces& pieces);
// Appends the group as a piece when the cell (enlarged by the fit tolerance) holds it.
bool PutMatGroupInOctreeCell(KVX::Graphics::OctreeCell* cell, Objects::MaterialGroup& group,
                             MaterialGroupPieces& pieces);
// Copies the face whose first corner is at firstCorner (positions, normals, texture
// coordinates and per-face values), sharing vertices through the map.
void AddFaceToMatGroup(Objects::MaterialGroup& source, Objects::MaterialGroup& target,
                       std::unordered_map<std::uint32_t, std::uint32_t>& vertexMap, std::size_t firstCorner);

} // namespace Utils
} // namespace Graphics
} // namespace Zenthor
