#include "DefectFixtures.h"

#include "algorithm/defects/MeshPrimitivesDetection.h"

#include <gtest/gtest.h>

using namespace DefectFixtures;
using Zenthor::Algorithm::DetectPlane;
using Zenthor::Algorithm::MeshPrimitivesDetection;
using Zenthor::Objects::Vector3;

TEST(MeshPrimitivesDetection, MajorPlaneOfFlatGridCubeAndRing)
{
    struct Case {
        const char* name;
        IndexedMesh mesh;
        Vector3<double> direction;
        bool found;
    };
    IndexedMesh cube;
    for (int k = 0; k < 8; ++k) {
        cube.AddVertex(k & 1, (k >> 1) & 1, (k >> 2) & 1);
    }
    const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& q : quads) {
        cube.AddTriangle(q[0], q[1], q[2]);
        cube.AddTriangle(q[0], q[2], q[3]);
    }
    const Case cases[] = {
        {"flat grid facing +z", FlatGrid(10), Vector3<double>(0, 0, -1), true},
        {"flat grid, direction away from its normal", FlatGrid(10), Vector3<double>(0, 0, 1), false},
        {"closed cube", cube, Vector3<double>(0, 0, -1), false},
        {"flat ring", FlatGrid(12, [](int i, int j) { return i >= 3 && i <= 7 && j >= 3 && j <= 7; }),
         Vector3<double>(0, 0, -1), false},
    };
    for (const Case& c : cases) {
        ReMesh::Polyhedron p;
        ASSERT_TRUE(ReMesh::BuildDefectPolyhedron(p, c.mesh.xyz, c.mesh.tris, nullptr)) << c.name;
        Vector3<double> normal(7, 7, 7);
        MeshPrimitivesDetection::GetMajorPlaneNormal(p, normal, c.direction);
        if (c.found) {
            EXPECT_NEAR(0.0, normal.x, 1e-9) << c.name;
            EXPECT_NEAR(0.0, normal.y, 1e-9) << c.name;
            EXPECT_NEAR(1.0, normal.z, 1e-9) << c.name;
        } else {
            EXPECT_EQ(7.0, normal.x) << c.name;
            EXPECT_EQ(7.0, normal.z) << c.name;
        }
    }
}

TEST(MeshPrimitivesDetection, PlaneZoneOfGridIsADisc)
{
    IndexedMesh grid = FlatGrid(8);
    ReMesh::Polyhedron p;
    ASSERT_TRUE(ReMesh::BuildDefectPolyhedron(p, grid.xyz, grid.tris, nullptr));
    DetectPlane<ReMesh::Polyhedron> detector(p);
    std::vector<DetectPlane<ReMesh::Polyhedron>::PlaneZone> zones;
    ASSERT_TRUE(detector.DetectMajorPlane(zones));
    ASSERT_EQ(1u, zones.size());
    typedef ReMesh::TopoUtil<ReMesh::Polyhedron> Topo;
    const auto& faces = zones[0].faces;
    EXPECT_EQ(1, static_cast<int>(Topo::VertexCount(p, faces)) - static_cast<int>(Topo::EdgeCount(p, faces))
                     + static_cast<int>(faces.size()));
    EXPECT_GT(faces.size(), 60u);
}
