#pragma once
// Small hand-made meshes for the complex's tests.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "TestMeshes.h"
#include "platform/kxgeom/TopoMesh.h"
#include "retopology/include/MSC/MSCImp.h"
#include "retopology/include/UtilMetadata.h"
#include "retopology/include/UtilTime.h"
#include "retopology/include/UtilTopoMeshIterator.h"

namespace msctest {

// A centre vertex with k neighbours on a circle: a closed fan, or an open one whose
// first and last neighbours lie on the boundary.
struct Fan {
    kxGeom::TopoMesh mesh;
    kxGeom::TopoMeshVertex centre;
    kx::vector<kxGeom::TopoMeshVertex> ring; // in one-ring order of the centre
    Fan(int k, bool boundary)
    {
        centre = mesh.allocVertex(kxLinear::Point(0, 0, 0));
        std::vector<kxGeom::TopoMeshVertex> r;
        const double span = boundary ? M_PI : 2 * M_PI;
        for (int i = 0; i < k; ++i) {
            const double a = span * i / (boundary ? k - 1 : k);
            r.push_back(mesh.allocVertex(kxLinear::Point(std::cos(a), std::sin(a), 0)));
        }
        for (int i = 0; i + 1 < k; ++i) mesh.allocFace({centre, r[i], r[i + 1]});
        if (!boundary) mesh.allocFace({centre, r[k - 1], r[0]});
        kxGeom::meshTwin(mesh);
        kx::vector<kxGeom::TopoMeshEdge> spokes;
        getOneRing(centre, ring, spokes);
    }
};

// A grid mesh with its vertices in point order, row by row.
struct Grid {
    kxGeom::TopoMesh mesh;
    std::vector<kxGeom::TopoMeshVertex> v;
    int n;
    explicit Grid(int cells, double size = 1.0) : n(cells) { testmesh::buildTopoMesh(testmesh::plane(size, cells), mesh, &v); }
    kxGeom::TopoMeshVertex at(int i, int j) const { return v[j * (n + 1) + i]; }
};

inline std::unique_ptr<Retopo::MSCImp> complexOn(kxGeom::TopoMesh& mesh)
{
    return std::unique_ptr<Retopo::MSCImp>(static_cast<Retopo::MSCImp*>(Retopo::CreateComplex(&mesh)));
}

// Runs the complex's checks in order; an error one raises is a test failure.
template <class... Checks>
void expectChecksPass(Retopo::MSCImp* msc, Checks... checks)
{
    try {
        (checks(msc), ...);
    } catch (RetopoError* e) {
        ADD_FAILURE() << e->message();
        delete e;
    }
}

} // namespace msctest
