// Mesh extraction from octree cells and solid voxelisation by parity fill along y.
#pragma once

#include "graphics/tools/ZvmVolume.h"
#include "platform/kvx/RefCounted.h"

#include <Eigen/Geometry>

#include <memory>

namespace KVX {
namespace Objects {
class SharedMatrix;
}
namespace Graphics {
class ARenderNode;
}
namespace Devices {
class AIndexBuffer;
class AVertexBuffer;
} // namespace Devices
} // namespace KVX

namespace Zenthor {
namespace Graphics {

typedef Eigen::Transform<float, 3, Eigen::Affine, Eigen::ColMajor> VoxelTransform;

// The cell's level-15 display mesh with positions mapped by the world matrix (identity
// when null); empty when the cell has no mesh or its buffers cannot be read.
std::shared_ptr<MeshNode> get_mesh(const KVX::Objects::AutoPtr<KVX::Graphics::ARenderNode>& node,
                                   KVX::Objects::SharedMatrix* worldMatrix);
// A copy of the buffers with indices of type T; empty when a buffer cannot be mapped or
// holds elements of another width.
template <typename T>
std::shared_ptr<MeshNode> get_mesh(const KVX::Objects::AutoPtr<KVX::Devices::AIndexBuffer>& indices,
                                   const KVX::Objects::AutoPtr<KVX::Devices::AVertexBuffer>& vertices);

inline std::shared_ptr<MeshNode> getmesh(const KVX::Objects::AutoPtr<KVX::Graphics::ARenderNode>& node,
                                         KVX::Objects::SharedMatrix* worldMatrix)
{
    return get_mesh(node, worldMatrix);
}
template <typename T>
std::shared_ptr<MeshNode> getmesh(const KVX::Objects::AutoPtr<KVX::Devices::AIndexBuffer>& indices,
                                  const KVX::Objects::AutoPtr<KVX::Devices::AVertexBuffer>& vertices)
{
    return get_mesh<T>(indices, vertices);
}

// Flips, for every crossing of the transformed surface with a cell column along y, the
// cells from y = 0 up to the crossing. False only for a null grid. Triangles naming a
// vertex the mesh lacks, or with non-finite coordinates, are skipped.
template <typename Volume>
bool solidVoxelization(const MeshNode& mesh, Volume* grid, const VoxelTransform& toGrid);
// The same with a list of sample offsets per cell (one offset, the cell centre, here).
template <typename Volume>
bool solidVoxelization2(const MeshNode& mesh, Volume* grid, const VoxelTransform& toGrid);

} // namespace Graphics
} // namespace Zenthor
