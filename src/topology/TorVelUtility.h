#pragma once

#include "platform/torvel/GSurface.h"
#include "platform/torvel/VFTriangleMesh.h"
#include "platform/torvel/Wm4Vector3.h"

#include <boost/shared_ptr.hpp>
#include <tbb/concurrent_unordered_set.h>

#include <functional>
#include <set>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Zenthor {
namespace Objects {
class RawMesh;
struct MaterialGroup;
} // namespace Objects

namespace Topology {

// Static operations over the SDK's triangle mesh: boundaries of flagged regions, flood fills,
// one-rings, face flags, face removal and splitting a surface into raw meshes per material group.
// A triangle carries flag n when bit (n mod 32) of its flag word is set.
class TorVelUtility {
public:
    typedef std::vector<unsigned int> VertexList;
    typedef std::vector<VertexList> VertexLists;
    typedef tbb::concurrent_unordered_set<unsigned int> ConcurrentSet;

    TorVelUtility() = delete;

    // ---- boundaries of flagged regions ----
    static void FindBoundariesWithFlag(const qlx::VFTriangleMesh& mesh, unsigned int flag, VertexLists& loops,
                                       VertexLists& paths);
    static void GetBoundaryTrianglesWithFlag(const qlx::VFTriangleMesh& mesh, unsigned int flag,
                                             std::vector<unsigned int>& out);
    static void GetConnectedSelection(const qlx::VFTriangleMesh& mesh, unsigned int seedTriangle,
                                      std::set<unsigned int>& triangles, unsigned int flag);
    static void GetConnectedSelection(const qlx::VFTriangleMesh& mesh, unsigned int seedVertex,
                                      std::unordered_set<unsigned int>& vertices, unsigned int flag);
    static void RemovePathsAdjacentToLongerPaths(const qlx::VFTriangleMesh& mesh, VertexLists& paths, unsigned int flag);
    static void RemovePathsAdjacentToLoops(const qlx::VFTriangleMesh& mesh, VertexLists& paths, VertexLists& loops,
                                           unsigned int flag);
    static void RemoveNonManifoldPaths(const qlx::VFTriangleMesh& mesh, VertexLists& paths, bool closed);
    static std::vector<unsigned int> GetTrianglesOfBoundary(const qlx::VFTriangleMesh& mesh,
                                                            const std::vector<unsigned int>& boundary, bool closed);
    static std::pair<unsigned int, unsigned int> GetTrianglesAtBoundaryPathEnds(const qlx::VFTriangleMesh& mesh,
                                                                                const std::vector<unsigned int>& path);
    // Appends vertices along the mesh border; never revisits a vertex of the path, so it always ends.
    static void ExtendBoundaryPath(const qlx::VFTriangleMesh& mesh, std::vector<unsigned int>& path,
                                   unsigned int stopVertex);
    static std::pair<int, int> GetClosestBoundaryPaths(const qlx::VFTriangleMesh& mesh, const VertexLists& paths,
                                                       bool skipTouching);
    static unsigned int GetVertexOfTriangle(const qlx::VFTriangleMesh& mesh, unsigned int triangle,
                                            const Wm4::Vector3<float>& point);
    static double ComputeAngle(Wm4::Vector3<float> apex, Wm4::Vector3<float> a, Wm4::Vector3<float> b);
    static void CheckAndFixManifoldBoundariesInSelection(const qlx::VFTriangleMesh& mesh,
                                                         std::set<unsigned int>& selection);

    // ---- one-rings, flags, removal, material groups ----
    static void TrisToOneRing(const qlx::VFTriangleMesh& mesh, const std::unordered_set<unsigned int>& triangles,
                              std::vector<unsigned int>& ringTriangles, std::vector<unsigned int>& ringVertices);
    static void TrisToOneRing(const qlx::VFTriangleMesh& mesh, std::unordered_set<unsigned int>& triangles,
                              std::unordered_set<unsigned int>& ringTriangles,
                              std::unordered_set<unsigned int>& ringVertices);
    static void TrisBoundaryEdges(const qlx::VFTriangleMesh& mesh, ConcurrentSet& triangles,
                                  ConcurrentSet& outsideTriangles, ConcurrentSet& edges);
    static void GetVOneRings(const qlx::VFTriangleMesh& mesh, std::vector<unsigned int> vertices,
                             std::set<unsigned int>& triangles);
    static void FlagFaces(qlx::VFTriangleMesh& mesh, std::vector<unsigned int> faces, unsigned int flag, bool clear);
    // The share of the triangles looked at is told as it goes (when a listener is given).
    static std::unordered_set<unsigned int>
    FindFacesConnectedToNonManifoldVertices(const qlx::VFTriangleMesh& mesh, unsigned int flag,
                                            const std::function<void(float)>& told = {});
    // The first round's share looked at is told as it goes, the end as 1.
    static unsigned int RemoveFacesConnectedToNonManifoldVertices(qlx::VFTriangleMesh& mesh, unsigned int flag,
                                                                  unsigned int maxRounds,
                                                                  const std::function<void(float)>& told = {});
    // A null surface changes nothing.
    static void RemoveFacesWithFlag(boost::shared_ptr<qlx::GSurface> surface, unsigned int flag);
    // facesDone, when given, is called with each count of faces it has gone through, on any of
    // the threads a large group is welded on.
    static Zenthor::Objects::RawMesh* CreateRawMeshFromFaces(boost::shared_ptr<qlx::GSurface> surface,
                                                             const std::vector<unsigned int>& faces,
                                                             std::vector<unsigned int>& faceFlags,
                                                             std::vector<unsigned int>& faceDefects,
                                                             const std::function<void(std::size_t)>& facesDone = {});
    // The share of the faces gone through is told as it goes, on the calling thread.
    static void SeparateMeshByGroups(boost::shared_ptr<qlx::GSurface> surface,
                                     std::vector<Zenthor::Objects::MaterialGroup>& groups, unsigned int defaultGroup,
                                     const std::function<void(float)>& told = {});
#ifdef MW_TEST_AIDS
    // Testing aid: the faces of one run when CreateRawMeshFromFaces welds a group in runs at once
    // (a group of fewer than two runs' faces is welded as one).
    static void SetWeldRunFaces(std::size_t faces);
#endif
};

} // namespace Topology
} // namespace Zenthor
