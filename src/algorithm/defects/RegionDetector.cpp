#include "algorithm/defects/RegionDetector.h"

#include "algorithm/defects/SelectionSdk.h"
#include "topology/TorVelUtility.h"

#include <tbb/parallel_for_each.h>

#include <cmath>

namespace Zenthor {
namespace Algorithm {

using namespace SelectionSdk;

void RegionDetector::setGeomNormalThreshold(int degrees)
{
    geomNormalThreshold = static_cast<double>(degrees) * M_PI / 180.0;
}

void RegionDetector::setGeomEdgeThreshold(int degrees)
{
    geomEdgeThreshold = static_cast<double>(degrees) * M_PI / 180.0;
}

void RegionDetector::GetGeometricEdges(qlx::VFTriangleMesh& mesh, unsigned int bit)
{
    AtomicFaceFlags flags(mesh);
    const std::vector<unsigned int> ids = GetTriangleIDList(mesh);
    tbb::parallel_for_each(ids.begin(), ids.end(), [&](unsigned int t) {
        if (!mesh.IsTriangle(t)) {
            return;
        }
        unsigned int c[3];
        mesh.GetTriangle(t, c);
        const Wm4::Vector3f nt = GetTriangleNormal(mesh, t);
        for (int i = 0; i < 3; ++i) {
            const unsigned int e = mesh.FindEdge(c[i], c[(i + 1) % 3]);
            if (mesh.IsBoundaryEdge(e)) {
                return;
            }
            unsigned int ends[2], tris[2];
            mesh.GetEdge(e, ends, tris);
            for (unsigned int f : tris) {
                if (!mesh.IsTriangle(f)) {
                    return;
                }
                if (!flags.TestAndSet(f, bit)) {
                    continue;
                }
                const Wm4::Vector3f nf = GetTriangleNormal(mesh, f);
                const float d = nt.Dot(nf);
                const double angle = d <= -1.0f ? M_PI : (d >= 1.0f ? 0.0 : std::acos(static_cast<double>(d)));
                if (std::fabs(angle) > geomEdgeThreshold) {
                    flags.Set(f, GEOMETRIC_EDGE_BIT);
                }
            }
        }
    });
    flags.StoreTo(mesh);
}

void RegionDetector::GrowRegionByOneRing(qlx::VFTriangleMesh& mesh)
{
    if (!region) {
        return;
    }
    const Topology::MeshRegion::FaceSet faces = region->Faces();
    tbb::parallel_for_each(faces.begin(), faces.end(), [&](unsigned int t) {
        if (!mesh.IsTriangle(t)) {
            return;
        }
        std::vector<unsigned int> ring;
        mesh.TriangleOneRing(mesh.GetTriVertex(t, 0), ring);
        for (unsigned int n : ring) {
            if (faces.find(n) == faces.end()) {
                region->addF(n);
            }
        }
    });
}

Topology::MeshRegion* SmartSelector::extractEdges(boost::shared_ptr<qlx::GSurface> surface)
{
    if (!surface || !surface->GetMesh()) {
        return nullptr;
    }
    qlx::VFTriangleMesh copy(*surface->GetMesh());
    if (!AllocateBitT(copy, LOCAL_BIT_1)) {
        wgAssertReport("bAllocated");
    }
    Topology::TorVelUtility::FlagFaces(copy, GetTriangleIDList(copy), LOCAL_BIT_1, true);
    GetGeometricEdges(copy, LOCAL_BIT_1);
    ReleaseBitT(copy, LOCAL_BIT_1);
    return nullptr;
}

Topology::MeshRegion* SmartSelector::extractOpenBoundaries(qlx::VFTriangleMesh& mesh)
{
    auto* result = new Topology::MeshRegion();
    const std::vector<unsigned int> boundary = FindBoundaryVertices(mesh);
    AtomicFaceFlags flags(mesh);
    tbb::parallel_for_each(boundary.begin(), boundary.end(), [&](unsigned int v) {
        if (!mesh.IsVertex(v)) {
            return;
        }
        qlx::IMesh::VtxNbrItr itr(v);
        mesh.BeginVtxTriangles(itr);
        for (unsigned int t = mesh.GetNextVtxTriangle(itr); t != qlx::IMesh::InvalidID; t = mesh.GetNextVtxTriangle(itr)) {
            result->addF(t);
            flags.Set(t, GEOMETRIC_EDGE_BIT);
        }
    });
    flags.StoreTo(mesh);
    return result;
}

} // namespace Algorithm
} // namespace Zenthor
