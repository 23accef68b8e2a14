#include "MeshFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

using qlx::IMesh;
using qlx::VFTriangleMesh;

namespace {

std::set<unsigned int> neighbourVertices(const VFTriangleMesh& mesh, unsigned int v)
{
    std::set<unsigned int> result;
    IMesh::VtxNbrItr itr(v);
    mesh.BeginVtxEdges(itr);
    for (unsigned int w = mesh.GetNextVtxVertex(itr); w != IMesh::InvalidID; w = mesh.GetNextVtxVertex(itr)) {
        result.insert(w);
    }
    return result;
}

// Every edge record names triangles that really contain both of its ends, and the counts agree.
void expectConsistent(const VFTriangleMesh& mesh)
{
    unsigned int edges = 0;
    for (unsigned int e : mesh.Edges()) {
        ++edges;
        unsigned int v[2], t[2];
        ASSERT_TRUE(mesh.GetEdge(e, v, t));
        ASSERT_NE(t[0], IMesh::InvalidID);
        for (unsigned int tri : mesh.GetEdgeTriangles(e)) {
            unsigned int c[3];
            mesh.GetTriangle(tri, c);
            EXPECT_TRUE(std::count(c, c + 3, v[0]) == 1 && std::count(c, c + 3, v[1]) == 1);
        }
    }
    EXPECT_EQ(edges, mesh.GetEdgeCount());
    unsigned int triangles = 0;
    for (unsigned int t : mesh.Triangles()) {
        ++triangles;
        unsigned int c[3];
        mesh.GetTriangle(t, c);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NE(mesh.FindEdge(c[k], c[(k + 1) % 3]), IMesh::InvalidID);
        }
    }
    EXPECT_EQ(triangles, mesh.GetTriangleCount());
}

} // namespace

TEST(VFTriangleMesh, GridAdjacencyAndBoundary)
{
    VFTriangleMesh mesh;
    buildGrid(mesh, 3); // 16 vertices, 18 triangles, 33 edges
    EXPECT_EQ(mesh.GetVertexCount(), 16u);
    EXPECT_EQ(mesh.GetTriangleCount(), 18u);
    EXPECT_EQ(mesh.GetEdgeCount(), 33u);
    expectConsistent(mesh);

    unsigned int boundary = 0;
    for (unsigned int e : mesh.Edges()) {
        boundary += mesh.IsBoundaryEdge(e);
    }
    EXPECT_EQ(boundary, 12u);
    EXPECT_TRUE(mesh.IsBoundaryEdge(0u, 1u));
    EXPECT_FALSE(mesh.IsBoundaryEdge(5u, 10u)); // interior diagonal
    EXPECT_FALSE(mesh.IsBoundaryEdge(0u, 15u)); // no such edge
    EXPECT_EQ(mesh.FindEdge(0, 15), IMesh::InvalidID);

    // Interior vertex 5: six triangles, six neighbours; corner 0: two triangles.
    EXPECT_EQ(mesh.GetVertexTriangleCount(5), 6u);
    EXPECT_EQ(neighbourVertices(mesh, 5), (std::set<unsigned int>{0, 1, 4, 6, 9, 10}));
    EXPECT_EQ(mesh.GetVertexTriangleCount(0), 2u);
    for (unsigned int v : mesh.Vertices()) {
        EXPECT_TRUE(mesh.IsManifoldVertex(v));
    }

    // Triangle 0 (0, 1, 5): neighbour across (0, 1) is none, across (1, 5) is triangle 3, across (5, 0) is 1.
    unsigned int n[3];
    mesh.FindNeighbours(0, n);
    EXPECT_EQ(n[0], IMesh::InvalidID);
    EXPECT_EQ(n[1], 3u);
    EXPECT_EQ(n[2], 1u);
    EXPECT_TRUE(mesh.IsBoundaryTriangle(0));
    EXPECT_FALSE(mesh.IsBoundaryTriangle(8)); // centre quad

    IMesh::VtxNbrItr itr(5);
    mesh.BeginVtxTriangles(itr);
    unsigned int around = 0;
    while (mesh.GetNextVtxTriangle(itr) != IMesh::InvalidID) {
        ++around;
    }
    EXPECT_EQ(around, 6u);
}

TEST(VFTriangleMesh, SharedEdgesAndVertexRings)
{
    VFTriangleMesh mesh;
    buildGrid(mesh, 3);
    // Triangle 0 (0, 1, 5) meets 3 across (1, 5), 1 across (5, 0), and 2 at no edge.
    struct Case { unsigned int a, b; std::vector<unsigned int> edges; };
    const Case cases[] = {
        {0, 3, {mesh.FindEdge(1, 5)}}, {0, 1, {mesh.FindEdge(0, 5)}}, {3, 0, {mesh.FindEdge(1, 5)}},
        {0, 2, {}}, {0, 0, {mesh.FindEdge(0, 1), mesh.FindEdge(1, 5), mesh.FindEdge(5, 0)}},
        {0, IMesh::InvalidID, {}}, {99, 0, {}},
    };
    for (const Case& c : cases) {
        unsigned int shared[3] = {7, 7, 7};
        const unsigned int n = mesh.FindSharedEdges(c.a, c.b, shared);
        EXPECT_EQ(std::vector<unsigned int>(shared, shared + n), c.edges) << c.a << " " << c.b;
    }
    std::vector<unsigned int> ring{42};
    mesh.VertexOneRing(5, ring);
    EXPECT_EQ(std::set<unsigned int>(ring.begin(), ring.end()), neighbourVertices(mesh, 5));
    EXPECT_EQ(ring.size(), 6u);
    mesh.VertexOneRing(0, ring, true);
    EXPECT_EQ(ring.size(), 6u + neighbourVertices(mesh, 0).size());
    mesh.VertexOneRing(99, ring);
    EXPECT_TRUE(ring.empty());
}

TEST(VFTriangleMesh, RejectsBadTrianglesAndIds)
{
    VFTriangleMesh mesh;
    const unsigned int a = mesh.AppendVertex({0, 0, 0}), b = mesh.AppendVertex({1, 0, 0});
    EXPECT_EQ(mesh.AppendTriangle(a, b, b), IMesh::InvalidID);
    EXPECT_EQ(mesh.AppendTriangle(a, b, 7), IMesh::InvalidID);
    EXPECT_EQ(mesh.GetTriangleCount(), 0u);
    EXPECT_FALSE(mesh.IsTriangle(IMesh::InvalidID));
    EXPECT_EQ(mesh.GetTriVertex(IMesh::InvalidID, 0), IMesh::InvalidID);
    unsigned int v[2], t[2];
    EXPECT_FALSE(mesh.GetEdge(42, v, t));
    EXPECT_EQ(v[0], IMesh::InvalidID);
    EXPECT_FALSE(mesh.IsManifoldVertex(99));
    EXPECT_FALSE(mesh.RemoveTriangle(3));
    EXPECT_FALSE(mesh.CollapseEdge(IMesh::InvalidID, nullptr, nullptr, true));
}

TEST(VFTriangleMesh, NonManifoldEdgesAndBowTie)
{
    // Three triangles on edge (0, 1): the edge is non-manifold; removing one makes it manifold again.
    VFTriangleMesh fin;
    for (auto p : {Wm4::Vector3f(0, 0, 0), Wm4::Vector3f(1, 0, 0), Wm4::Vector3f(0, 1, 0), Wm4::Vector3f(0, -1, 0),
                   Wm4::Vector3f(0, 0, 1)}) {
        fin.AppendVertex(p);
    }
    fin.AppendTriangle(0, 1, 2);
    fin.AppendTriangle(1, 0, 3);
    const unsigned int third = fin.AppendTriangle(0, 1, 4);
    const unsigned int e = fin.FindEdge(0, 1);
    EXPECT_EQ(fin.GetNonManifoldEdges(), std::set<unsigned int>{e});
    EXPECT_EQ(fin.GetEdgeTriangles(e).size(), 3u);
    EXPECT_FALSE(fin.IsManifoldVertex(0));
    EXPECT_FALSE(fin.IsBoundaryEdge(e));
    EXPECT_FALSE(fin.CollapseEdge(e, nullptr, nullptr, false));
    EXPECT_TRUE(fin.RemoveTriangle(third));
    EXPECT_TRUE(fin.GetNonManifoldEdges().empty());
    EXPECT_TRUE(fin.IsManifoldVertex(0));
    expectConsistent(fin);

    // Two triangles touching at vertex 0 only.
    VFTriangleMesh bowTie;
    for (auto p : {Wm4::Vector3f(0, 0, 0), Wm4::Vector3f(1, 0, 0), Wm4::Vector3f(1, 1, 0), Wm4::Vector3f(-1, 0, 0),
                   Wm4::Vector3f(-1, -1, 0)}) {
        bowTie.AppendVertex(p);
    }
    bowTie.AppendTriangle(0, 1, 2);
    bowTie.AppendTriangle(0, 3, 4);
    EXPECT_FALSE(bowTie.IsManifoldVertex(0));
    EXPECT_TRUE(bowTie.IsManifoldVertex(1));
}

TEST(VFTriangleMesh, RemoveAndCleanUpKeepIds)
{
    VFTriangleMesh mesh;
    buildGrid(mesh, 2);
    mesh.SetBitT(7, 3);
    EXPECT_TRUE(mesh.RemoveTriangle(0));
    EXPECT_FALSE(mesh.IsTriangle(0));
    EXPECT_TRUE(mesh.IsTriangle(7));
    EXPECT_TRUE(mesh.GetBitT(7, 3));
    EXPECT_EQ(mesh.RemoveUnreferencedGeometry(), 0u); // vertex 0 still used by triangle 1
    EXPECT_TRUE(mesh.RemoveTriangle(1));
    EXPECT_EQ(mesh.RemoveUnreferencedGeometry(), 1u);
    EXPECT_FALSE(mesh.IsVertex(0));
    EXPECT_EQ(mesh.GetVertexCount(), 8u);
    EXPECT_EQ(*mesh.Triangles().begin(), 2u);
    expectConsistent(mesh);
    // New triangles get new ids; freed edge records are reused without breaking lookups.
    const unsigned int t = mesh.AppendTriangle(1, 4, 3);
    EXPECT_EQ(t, 8u);
    expectConsistent(mesh);
}

TEST(VFTriangleMesh, FlagAndGroupWords)
{
    VFTriangleMesh mesh;
    buildGrid(mesh, 1);
    mesh.SetBitT(0, 33); // bit 1
    mesh.SetBitT(0, 31);
    EXPECT_EQ(mesh.GetFlagsT(0), 0x80000002u);
    EXPECT_TRUE(mesh.GetBitT(0, 1));
    mesh.ClearBitT(0, 1);
    EXPECT_EQ(mesh.GetFlagsT(0), 0x80000000u);
    EXPECT_EQ(mesh.GetFlagsT(1), 0u);
    mesh.SetGroupT(1, 12);
    EXPECT_EQ(mesh.GetGroupT(1), 12u);
    EXPECT_EQ(mesh.GetFlagsT(5), 0u); // invalid id reads as 0
}

TEST(VFTriangleMesh, CollapseInteriorEdge)
{
    VFTriangleMesh mesh;
    buildGrid(mesh, 3);
    mesh.SetBitT(4, 2);
    const unsigned int e = mesh.FindEdge(5, 6);
    unsigned int removed = IMesh::InvalidID;
    const Wm4::Vector3f mid(1.5f, 1.0f, 0.0f);
    ASSERT_TRUE(mesh.CollapseEdge(e, &removed, &mid, true));
    EXPECT_TRUE(removed == 5 || removed == 6);
    const unsigned int kept = removed == 5 ? 6 : 5;
    EXPECT_FALSE(mesh.IsVertex(removed));
    EXPECT_EQ(mesh.GetVertex(kept), mid);
    EXPECT_EQ(mesh.GetTriangleCount(), 16u);
    EXPECT_EQ(mesh.GetVertexCount(), 15u);
    EXPECT_EQ(mesh.GetEdgeCount(), 30u);
    expectConsistent(mesh);
    for (unsigned int t : mesh.Triangles()) {
        unsigned int c[3];
        mesh.GetTriangle(t, c);
        EXPECT_EQ(std::count(c, c + 3, removed), 0);
    }
    for (unsigned int v : mesh.Vertices()) {
        EXPECT_TRUE(mesh.IsManifoldVertex(v));
    }
}

TEST(VFTriangleMesh, CollapseRefusalsAndBorderPreference)
{
    // An interior edge joining two border vertices would pinch the surface.
    VFTriangleMesh quad;
    buildGrid(quad, 1);
    EXPECT_FALSE(quad.CollapseEdge(quad.FindEdge(0, 3), nullptr, nullptr, true));
    EXPECT_EQ(quad.GetTriangleCount(), 2u);
    // Collapsing an edge from the border into the interior keeps the border vertex.
    unsigned int removed = IMesh::InvalidID;
    VFTriangleMesh grid3;
    buildGrid(grid3, 3);
    ASSERT_TRUE(grid3.CollapseEdge(grid3.FindEdge(5, 1), &removed, nullptr, true));
    EXPECT_EQ(removed, 5u);
    EXPECT_EQ(grid3.GetVertex(1), Wm4::Vector3f(1, 0, 0));
    expectConsistent(grid3);

    // A lone triangle cannot collapse away.
    VFTriangleMesh single;
    buildGrid(single, 1);
    single.RemoveTriangle(1);
    EXPECT_FALSE(single.CollapseEdge(single.FindEdge(0, 1), nullptr, nullptr, true));

    // Closed tetrahedron.
    VFTriangleMesh tetra;
    for (auto p : {Wm4::Vector3f(0, 0, 0), Wm4::Vector3f(1, 0, 0), Wm4::Vector3f(0, 1, 0), Wm4::Vector3f(0, 0, 1)}) {
        tetra.AppendVertex(p);
    }
    tetra.AppendTriangle(0, 2, 1);
    tetra.AppendTriangle(0, 1, 3);
    tetra.AppendTriangle(1, 2, 3);
    tetra.AppendTriangle(0, 3, 2);
    EXPECT_FALSE(tetra.CollapseEdge(tetra.FindEdge(0, 1), nullptr, nullptr, true));
    EXPECT_EQ(tetra.GetTriangleCount(), 4u);
}

// A hub with more faces and edges than a usual fan: its lists keep their order through
// growth, removal and copies, and a copy owns its lists.
TEST(VFTriangleMesh, WideFansKeepOrderThroughRemovalAndCopies)
{
    VFTriangleMesh mesh;
    const unsigned int hub = mesh.AppendVertex({0, 0, 0});
    const unsigned int spokes = 14;
    for (unsigned int k = 0; k < spokes; ++k) {
        const float a = 6.2831853f * float(k) / float(spokes);
        mesh.AppendVertex({std::cos(a), std::sin(a), 0});
    }
    for (unsigned int k = 0; k < spokes; ++k) {
        ASSERT_EQ(mesh.AppendTriangle(hub, 1 + k, 1 + (k + 1) % spokes), k);
    }
    auto ring = [](const VFTriangleMesh& m, unsigned int v) {
        std::vector<unsigned int> faces, around;
        m.TriangleOneRing(v, faces, false, &around);
        faces.insert(faces.end(), around.begin(), around.end());
        return faces;
    };
    std::vector<unsigned int> expected;
    for (unsigned int k = 0; k < spokes; ++k) {
        expected.push_back(k);
    }
    expected.push_back(1); // the first face brings spokes 1 and 2, each later one the next
    for (unsigned int k = 1; k < spokes; ++k) {
        expected.push_back(1 + k);
    }
    EXPECT_EQ(ring(mesh, hub), expected);

    VFTriangleMesh copy(mesh);
    for (unsigned int t : {0u, 5u, 13u}) {
        ASSERT_TRUE(copy.RemoveTriangle(t));
    }
    EXPECT_EQ(ring(mesh, hub), expected);
    expectConsistent(mesh);
    // Faces 0 and 13 took spoke 1's edge with them, face 5 none of the hub's edges.
    EXPECT_EQ(ring(copy, hub), (std::vector<unsigned int>{1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 2, 3, 4, 5, 6, 7, 8, 9,
                                                          10, 11, 12, 13, 14}));
    expectConsistent(copy);
    EXPECT_EQ(copy.GetVertexTriangleCount(hub), spokes - 3);
    mesh = copy;
    EXPECT_EQ(ring(mesh, hub), ring(copy, hub));
    VFTriangleMesh moved(std::move(copy));
    EXPECT_EQ(ring(moved, hub), ring(mesh, hub));
}
