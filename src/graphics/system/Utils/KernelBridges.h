// Bridges from the two editing mesh kernels (the mesh SDK's triangle mesh and the half-edge
// mesh) to display meshes, SDK surfaces and temporary texture files.
#pragma once

#include "platform/kvx/RefCounted.h"

#include <boost/shared_ptr.hpp>
#include <tbb/concurrent_unordered_set.h>
#include <tbb/concurrent_vector.h>

#include <memory>
#include <string>
#include <vector>

namespace OpenMesh {
struct DefaultTraits;
class FaceHandle;
} // namespace OpenMesh

namespace qlx {
class VFTriangleMesh;
}

namespace KVX {
namespace Devices {
class SimpleMesh;
}
} // namespace KVX

namespace Zenthor {
namespace Topology {
template <class Traits>
class ZvmOMTopologyT;
class ZvmTvSurface;
} // namespace Topology

namespace Graphics {

class TvUtils {
public:
    // A triangle soup (positions only, three vertices per triangle, no indices) of the listed
    // triangles; ids that are not triangles are skipped. Null when nothing is left.
    static KVX::Objects::AutoPtr<KVX::Devices::SimpleMesh>
    GenerateSimpleMeshForTvTris(const qlx::VFTriangleMesh& mesh, const std::vector<unsigned int>& triangles);
};

class OpenMeshUtils {
public:
    typedef Topology::ZvmOMTopologyT<OpenMesh::DefaultTraits> Mesh;
    typedef tbb::concurrent_vector<boost::shared_ptr<Topology::ZvmTvSurface>> Surfaces;
    typedef std::vector<std::shared_ptr<std::wstring>> TemporaryTextures;

    // The same soup of the faces of the set, in its iteration order.
    static KVX::Objects::AutoPtr<KVX::Devices::SimpleMesh>
    GenerateSimpleMeshForOMTris(const Mesh& mesh, const tbb::concurrent_unordered_set<int>& faces);
    // One SDK surface per face list, each with its own copies of the vertices it uses
    // (positions and vertex normals). Order of the surfaces undefined.
    static Surfaces GenerateSegmentsFromBVH(const Mesh* mesh,
                                            const tbb::concurrent_vector<std::vector<OpenMesh::FaceHandle>>& faceLists);
    // Extracts every texture of the mesh's texture table into a temporary file and points the
    // table at those files (an empty name where a texture could not be extracted). The files
    // live as long as the returned list holds them. Empty without a texture table.
    static TemporaryTextures CreateTemporaryTextureFiles(Mesh& mesh);
};

} // namespace Graphics
} // namespace Zenthor
