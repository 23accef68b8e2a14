#include <gtest/gtest.h>

#include "platform/kxgeom/TopoMesh.h"

using namespace kxGeom;
using kxLinear::Point;

namespace {
// n by n grid of vertices, each square cut into two triangles.
std::vector<TopoMeshVertex> makeGrid(TopoMesh& mesh, int n)
{
    std::vector<TopoMeshVertex> v;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) v.push_back(mesh.allocVertex(Point(i, j, 0)));
    for (int j = 0; j + 1 < n; ++j)
        for (int i = 0; i + 1 < n; ++i) {
            TopoMeshVertex a = v[j * n + i], b = v[j * n + i + 1], c = v[(j + 1) * n + i + 1], d = v[(j + 1) * n + i];
            mesh.allocFace({a, b, c});
            mesh.allocFace({a, c, d});
        }
    meshTwin(mesh);
    return v;
}

int countTwinless(const TopoMesh& mesh)
{
    int n = 0;
    for (TopoMeshEdge e = mesh.firstEdge(); e; e = e.next()) n += e.twin().isNull();
    return n;
}
} // namespace

TEST(TopoMesh, BuildsTwinsAndCounts)
{
    TopoMesh mesh;
    auto v = makeGrid(mesh, 4);
    EXPECT_EQ(mesh.numVertices(), 16);
    EXPECT_EQ(mesh.numFaces(), 18);
    EXPECT_EQ(mesh.numEdges(), 54);
    EXPECT_EQ(countTwinless(mesh), 12);
    EXPECT_TRUE(mesh.isConsistent());
    EXPECT_TRUE(v[0].onBoundary());
    EXPECT_FALSE(v[5].onBoundary());
    EXPECT_EQ(v[5].valence(), 6);
    EXPECT_EQ(v[0].valence(), 3); // corner: right, diagonal, up
    EXPECT_EQ(mesh.findEdge(v[0], v[1]).dest(), v[1]);
    EXPECT_TRUE(mesh.findEdge(v[0], v[6]).isNull());
    EXPECT_FALSE(v[0].adjacent(v[5]).isNull());
    EXPECT_TRUE(v[0].adjacent(v[10]).isNull());
}

TEST(TopoMesh, IteratorRunsRotationOrderFromBoundary)
{
    TopoMesh mesh;
    auto v = makeGrid(mesh, 3);
    // Boundary vertex 1 (bottom middle): walk starts at the twinless outgoing edge.
    TopoMeshEdgeVertexIterator it(v[1]);
    it.resetFirstEdge();
    std::vector<TopoMeshVertex> ring;
    for (TopoMeshEdge e = it.edge(); !e.isNull(); e = it.next()) ring.push_back(e.dest());
    ASSERT_FALSE(ring.empty());
    EXPECT_TRUE(mesh.findEdge(v[1], ring.front()).twin().isNull());
    // Consecutive ring vertices bound one face with the centre.
    for (size_t i = 0; i + 1 < ring.size(); ++i) {
        TopoMeshEdge e = mesh.findEdge(v[1], ring[i]);
        EXPECT_EQ(e.nextInFace().dest(), ring[i + 1]);
    }
    // Interior vertex: every outgoing edge once.
    TopoMeshEdgeVertexIterator in(v[4]);
    int count = 0;
    for (TopoMeshEdge e = in.edge(); !e.isNull(); e = in.next()) ++count;
    EXPECT_EQ(count, 6);
}

TEST(TopoMesh, SplitsKeepConnectivity)
{
    TopoMesh mesh;
    auto v = makeGrid(mesh, 3);
    TopoMeshEdge diag = mesh.findEdge(v[0], v[4]);
    TopoMeshVertex w = mesh.splitEdge(diag, Point(0.5, 0.5, 0));
    EXPECT_TRUE(mesh.isConsistent());
    EXPECT_EQ(w.valence(), 2);
    EXPECT_EQ(diag.face().numVertices(), 4);
    EXPECT_EQ(w.edge().dest(), v[4]);
    // Cut the quad back into triangles, then remove nothing else.
    TopoMeshEdge cut = mesh.splitFace(diag.face(), w, v[3]);
    ASSERT_FALSE(cut.isNull());
    EXPECT_EQ(cut.origin(), w);
    EXPECT_EQ(cut.dest(), v[3]);
    EXPECT_TRUE(mesh.isConsistent());
    EXPECT_TRUE(mesh.splitFace(cut.face(), w, v[4]).isNull()); // adjacent corners

    TopoMeshVertex c = mesh.subdivideFace(v[4].adjacent(v[8]), Point(1.6, 1.3, 0));
    EXPECT_EQ(c.valence(), 3);
    EXPECT_TRUE(mesh.isConsistent());

    int faces = mesh.numFaces();
    TopoMeshVertex m = mesh.subdivideEdge(mesh.findEdge(v[1], v[2]), Point(1.5, 0, 0));
    EXPECT_EQ(mesh.numFaces(), faces + 1); // boundary edge: one triangle split
    EXPECT_TRUE(m.onBoundary());
    EXPECT_TRUE(mesh.isConsistent());
}

TEST(TopoMesh, SwapCollapseAndValenceTwoRemoval)
{
    TopoMesh mesh;
    auto v = makeGrid(mesh, 3);
    TopoMeshEdge diag = mesh.findEdge(v[0], v[4]);
    ASSERT_TRUE(mesh.swapEdge(diag));
    EXPECT_TRUE(mesh.isConsistent());
    EXPECT_TRUE(mesh.findEdge(v[0], v[4]).isNull());
    EXPECT_FALSE(mesh.findEdge(v[1], v[3]).isNull() && mesh.findEdge(v[3], v[1]).isNull());
    EXPECT_FALSE(mesh.swapEdge(mesh.findEdge(v[0], v[1]))); // boundary

    TopoMesh m2;
    auto g = makeGrid(m2, 4);
    int nv = m2.numVertices(), nf = m2.numFaces();
    ASSERT_TRUE(m2.collapseEdge(m2.findEdge(g[5], g[6]), Point(1.5, 1, 0)));
    EXPECT_TRUE(m2.isConsistent());
    EXPECT_EQ(m2.numVertices(), nv - 1);
    EXPECT_EQ(m2.numFaces(), nf - 2);
    EXPECT_DOUBLE_EQ(g[5].point().x, 1.5);
    EXPECT_EQ(countTwinless(m2), 12);
    // An interior edge between two boundary vertices would pinch the mesh.
    TopoMesh square;
    auto sq = makeGrid(square, 2);
    EXPECT_FALSE(square.collapseEdge(square.findEdge(sq[0], sq[3])));
    EXPECT_EQ(square.numFaces(), 2);

    TopoMesh m3;
    auto q0 = m3.allocVertex(Point(0, 0, 0)), q1 = m3.allocVertex(Point(1, 0, 0)), q2 = m3.allocVertex(Point(1, 1, 0)), q3 = m3.allocVertex(Point(0, 1, 0));
    auto q4 = m3.allocVertex(Point(2, 0, 0)), q5 = m3.allocVertex(Point(2, 1, 0));
    m3.allocFace({q0, q1, q2, q3});
    m3.allocFace({q1, q4, q5, q2});
    meshTwin(m3);
    TopoMeshVertex mid = m3.splitEdge(m3.findEdge(q1, q2), Point(1, 0.5, 0));
    EXPECT_EQ(m3.numEdges(), 10);
    ASSERT_TRUE(m3.deleteValenceTwoVertex(mid));
    EXPECT_EQ(m3.numEdges(), 8);
    EXPECT_EQ(m3.numVertices(), 6);
    EXPECT_TRUE(m3.isConsistent());
    // A boundary corner of a quad goes too; a triangle corner stays.
    ASSERT_TRUE(m3.deleteValenceTwoVertex(q0));
    EXPECT_TRUE(m3.isConsistent());
    EXPECT_FALSE(m3.deleteValenceTwoVertex(q3));
}

TEST(TopoMesh, SplitVertexMovesFan)
{
    TopoMesh mesh;
    auto v = makeGrid(mesh, 3);
    TopoMeshEdge e1 = mesh.findEdge(v[4], v[5]);
    TopoMeshEdge e2 = mesh.findEdge(v[4], v[3]);
    int ne = mesh.numEdges();
    TopoMeshVertex w = mesh.splitVertex(v[4], e1, e2, Point(1.2, 1.1, 0));
    ASSERT_FALSE(w.isNull());
    EXPECT_TRUE(mesh.isConsistent());
    EXPECT_EQ(mesh.numEdges(), ne + 2);
    EXPECT_FALSE(mesh.findEdge(v[4], w).isNull());
    EXPECT_FALSE(mesh.findEdge(w, v[4]).isNull());
}

TEST(TopoMesh, BlindDataAndOrder)
{
    BlindData d(1.5f);
    EXPECT_EQ(d.kind(), BlindData::Float);
    EXPECT_FLOAT_EQ(d.as<float>(), 1.5f);
    BlindData empty;
    EXPECT_EQ(empty.kind(), BlindData::None);
    EXPECT_EQ(empty.as<int>(), 0);
    EXPECT_EQ(empty.as<void*>(), nullptr);
    TopoMesh mesh;
    auto a = mesh.allocVertex(Point());
    auto b = mesh.allocVertex(Point());
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(b < a);
    kx::set<TopoMeshVertex> s{b, a};
    EXPECT_EQ(*s.begin(), a);
}
