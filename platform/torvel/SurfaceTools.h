#pragma once
// Surface operations the repair algorithms call on the mesh-editing SDK: material lookup by
// name, normal estimation, triangle frames and one-ring centroids.

#include "platform/torvel/GSurface.h"
#include "platform/torvel/Material.h"
#include "platform/torvel/VFTriangleMesh.h"

#include <boost/shared_ptr.hpp>

#include <set>
#include <vector>

namespace qlx
{

class SurfaceTools
{
public:
    // The material of that name, or a new one under the next free group id. id receives its group.
    static boost::shared_ptr<Material> FindOrCreateMaterial(MaterialSet& materials, const std::string& name,
                                                            unsigned int& id);
    // The group id of a material in the set, InvalidID when it is not there.
    static unsigned int MaterialID(const MaterialSet& materials, const boost::shared_ptr<Material>& material);

    // Vertex normals from the triangles around each vertex: mode 1 weights face normals by area,
    // any other mode averages unit face normals. Vertices without triangles keep their normal.
    static void EstimateNormals(VFTriangleMesh& mesh, int mode = 1);
    static void EstimateNormals(VFTriangleMesh& mesh, const std::set<unsigned int>& vertices, int mode = 1);
    static void EstimateNormals(VFTriangleMesh& mesh, const std::vector<unsigned int>& vertices, int mode = 1);

    // Unit normal (zero for a degenerate triangle), centroid and frame (two tangents, normal).
    static Wm4::Vector3f GetTriangleNormal(const VFTriangleMesh& mesh, unsigned int t);
    static Wm4::Vector3f GetTriangleCentroid(const VFTriangleMesh& mesh, unsigned int t);
    static void GetTriangleFrame(const VFTriangleMesh& mesh, unsigned int t, Wm4::Vector3f& tangent0,
                                 Wm4::Vector3f& tangent1, Wm4::Vector3f& normal);
    // Mean of the one-ring neighbour positions; the vertex itself when it has none.
    static Wm4::Vector3f OneRingCentroid(const VFTriangleMesh& mesh, unsigned int v);
};

} // namespace qlx
