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

TEST(TopoMesh, SubdivisionsKeepConnectivity)
{
    TopoMesh mesh;
    auto v = makeGrid(mesh, 3);
    TopoMeshEdge diag = mesh.findEdge(v[0], v[4]);
    EXPECT_EQ(mesh.findEdge(v[4], v[0]), diag.twin()); // the half-edge from the first vertex first
    TopoMeshVertex w = mesh.subdivideEdge(diag, Point(0.5, 0.5, 0));
    EXPECT_TRUE(mesh.isConsistent());
    EXPECT_EQ(w.valence(), 2);
    EXPECT_EQ(diag.origin(), v[0]); // e keeps its origin and ends at the new vertex
    EXPECT_EQ(diag.dest(), w);
    EXPECT_EQ(diag.face().numVertices(), 4);
    // Cut the quad back into triangles.
    TopoMeshEdge cut = mesh.subdivideFace(diag.face(), w, v[3]);
    ASSERT_FALSE(cut.isNull());
    EXPECT_EQ(cut.origin(), w);
    EXPECT_EQ(cut.dest(), v[3]);
    EXPECT_TRUE(mesh.isConsistent());
    EXPECT_TRUE(mesh.subdivideFace(cut.face(), w, v[4]).isNull()); // adjacent corners

    TopoMeshVertex c = mesh.subdivideFace(v[4].adjacent(v[8]), Point(1.6, 1.3, 0));
    EXPECT_EQ(c.valence(), 3);
    EXPECT_TRUE(mesh.isConsistent());

    // A vertex joined to both ends of a boundary edge cuts its triangle off.
    TopoMeshEdge side = mesh.findEdge(v[1], v[2]);
    int faces = mesh.numFaces();
    TopoMeshVertex m = mesh.subdivideFace(side.face(), side, Point(1.5, 0.2, 0));
    EXPECT_EQ(mesh.numFaces(), faces + 1);
    EXPECT_EQ(side.face().numVertices(), 3);
    EXPECT_EQ(side.nextInFace().dest(), m);
    EXPECT_EQ(m.valence(), 2);
    EXPECT_TRUE(mesh.isConsistent());
    TopoMesh open;
    auto o0 = open.allocVertex(Point(0, 0, 0)), o1 = open.allocVertex(Point(1, 0, 0)), o2 = open.allocVertex(Point(0, 1, 0));
    open.allocFace({o0, o1, o2});
    EXPECT_EQ(open.findEdge(o1, o0).origin(), o0); // only the other direction exists
}

TEST(TopoMesh, SplitFaceAndAdjacency)
{
    TopoMesh mesh;
    auto a = mesh.allocVertex(Point(0, 0, 0)), b = mesh.allocVertex(Point(1, 0, 0)), c = mesh.allocVertex(Point(1, 1, 0)), d = mesh.allocVertex(Point(0, 1, 0));
    TopoMeshFace quad = mesh.allocFace({a, b, c, d});
    meshTwin(mesh);
    TopoMeshEdge e1 = quad.adjacent(a), e2 = quad.adjacent(c);
    TopoMeshEdge n = mesh.splitFace(e1, e2);
    ASSERT_FALSE(n.isNull());
    EXPECT_EQ(n.origin(), a);
    EXPECT_EQ(n.dest(), c);
    EXPECT_EQ(e1.prevInFace(), n.twin()); // the new edge's twin precedes e1
    EXPECT_TRUE(mesh.isConsistent());
    EXPECT_EQ(n.face().adjacent(e1.face()), n);
    EXPECT_EQ(e1.adjacent(n), a);
    EXPECT_TRUE(mesh.findEdge(a, b).adjacent(mesh.findEdge(c, d)).isNull());
    TopoMeshCoord centre(n.face(), 0.5, 0.25);
    EXPECT_TRUE(centre.evaluate().x >= 0);
    TopoMesh q;
    auto q0 = q.allocVertex(Point(0, 0, 0)), q1 = q.allocVertex(Point(2, 0, 0)), q2 = q.allocVertex(Point(2, 2, 0)), q3 = q.allocVertex(Point(0, 2, 0));
    TopoMeshFace qf = q.allocFace({q0, q1, q2, q3});
    Point bilinear = TopoMeshCoord(qf, 0.25, 0.5).evaluate();
    EXPECT_DOUBLE_EQ(bilinear.x, 0.5);
    EXPECT_DOUBLE_EQ(bilinear.y, 1.0);
    int loop = 0;
    for (TopoMeshFaceEdgeIterator it(qf); it.valid(); it.next()) ++loop;
    EXPECT_EQ(loop, 4);
    // Points map back to their parameters, on quads and triangles.
    TopoMeshCoord back;
    ASSERT_TRUE(back.setFromPoint(qf, bilinear));
    EXPECT_NEAR(back.u, 0.25, 1e-12);
    EXPECT_NEAR(back.v, 0.5, 1e-12);
    q.setPoint(q2, Point(3, 2.5, 0.5)); // a skewed, non-planar quad
    Point skewed = TopoMeshCoord(qf, 0.7, 0.2).evaluate();
    ASSERT_TRUE(back.setFromPoint(qf, skewed));
    EXPECT_NEAR(back.u, 0.7, 1e-9);
    EXPECT_NEAR(back.v, 0.2, 1e-9);
    TopoMeshFace tri = n.face();
    Point inTri = TopoMeshCoord(tri, 0.2, 0.3).evaluate();
    ASSERT_TRUE(back.setFromPoint(tri, inTri + kxLinear::Vector(0, 0, 1))); // off the plane: projected
    EXPECT_NEAR(back.u, 0.2, 1e-12);
    EXPECT_NEAR(back.v, 0.3, 1e-12);
    double w[4];
    back.evaluateBase(3, w);
    EXPECT_NEAR(w[0] + w[1] + w[2], 1.0, 1e-12);
}

TEST(TopoMesh, SwapCollapseOpenAndValenceTwoRemoval)
{
    TopoMesh mesh;
    auto v = makeGrid(mesh, 3);
    TopoMeshEdge diag = mesh.findEdge(v[0], v[4]);
    ASSERT_TRUE(mesh.swapEdge(diag));
    EXPECT_TRUE(mesh.isConsistent());
    EXPECT_TRUE(mesh.findEdge(v[0], v[4]).isNull());
    EXPECT_FALSE(mesh.findEdge(v[1], v[3]).isNull());
    EXPECT_FALSE(mesh.swapEdge(mesh.findEdge(v[0], v[1]))); // boundary

    TopoMesh m2;
    auto g = makeGrid(m2, 4);
    int nv = m2.numVertices(), nf = m2.numFaces();
    ASSERT_TRUE(m2.collapseEdge(m2.findEdge(g[5], g[6]))); // g[5] merges into g[6]
    EXPECT_TRUE(m2.isConsistent());
    EXPECT_EQ(m2.numVertices(), nv - 1);
    EXPECT_EQ(m2.numFaces(), nf - 2);
    EXPECT_DOUBLE_EQ(g[6].point().x, 2.0); // the end keeps its position
    EXPECT_EQ(countTwinless(m2), 12);
    EXPECT_FALSE(m2.findEdge(g[6], g[4]).isNull()); // g[5]'s neighbours now meet g[6]
    ASSERT_TRUE(m2.collapseEdge(m2.findEdge(g[9], g[10]), Point(1.5, 2, 0)));
    EXPECT_DOUBLE_EQ(g[10].point().x, 1.5);
    EXPECT_TRUE(m2.isConsistent());
    // An interior edge between two boundary vertices would pinch the mesh.
    TopoMesh square;
    auto sq = makeGrid(square, 2);
    EXPECT_FALSE(square.collapseEdge(square.findEdge(sq[0], sq[3])));
    EXPECT_EQ(square.numFaces(), 2);
    // ... but it can be opened into two boundary edges.
    ASSERT_TRUE(square.splitEdge(square.findEdge(sq[0], sq[3])));
    EXPECT_TRUE(square.isConsistent());
    EXPECT_EQ(countTwinless(square), 6);
    EXPECT_EQ(square.numVertices(), 6); // the two triangles come apart
    TopoMesh strip;
    auto s = makeGrid(strip, 3);
    EXPECT_FALSE(strip.splitEdge(strip.findEdge(s[1], s[4]))); // s[4] is interior

    TopoMesh m3;
    auto q0 = m3.allocVertex(Point(0, 0, 0)), q1 = m3.allocVertex(Point(1, 0, 0)), q2 = m3.allocVertex(Point(1, 1, 0)), q3 = m3.allocVertex(Point(0, 1, 0));
    auto q4 = m3.allocVertex(Point(2, 0, 0)), q5 = m3.allocVertex(Point(2, 1, 0));
    m3.allocFace({q0, q1, q2, q3});
    m3.allocFace({q1, q4, q5, q2});
    meshTwin(m3);
    TopoMeshVertex mid = m3.subdivideEdge(m3.findEdge(q1, q2), Point(1, 0.5, 0));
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

TEST(TopoMesh, OpeningAnEdgeAcrossAStripCopiesEnds)
{
    // Two squares side by side sharing the edge (1,0)-(1,1): both ends on the boundary,
    // each with two fans once the edge is opened.
    TopoMesh mesh;
    auto v = makeGrid(mesh, 2);
    std::vector<TopoMeshVertex> right = {v[1], mesh.allocVertex(Point(2, 0, 0)), mesh.allocVertex(Point(2, 1, 0)), v[3]};
    mesh.allocFace({right[0], right[1], right[2]});
    mesh.allocFace({right[0], right[2], right[3]});
    meshTwin(mesh);
    ASSERT_EQ(countTwinless(mesh), 6);
    ASSERT_TRUE(mesh.splitEdge(mesh.findEdge(v[1], v[3])));
    EXPECT_TRUE(mesh.isConsistent());
    EXPECT_EQ(mesh.numVertices(), 8);
    EXPECT_EQ(countTwinless(mesh), 8);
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
    kx::unordered_map<TopoMeshVertex, int> ids;
    ids[a] = 1;
    ids[b] = 2;
    EXPECT_EQ(ids[a], 1);
    EXPECT_EQ(ids.size(), 2u);
}

TEST(TopoMesh, SplitVertexOpensTheMesh)
{
    TopoMesh mesh;
    auto v = makeGrid(mesh, 3);
    TopoMeshEdge e = mesh.findEdge(v[1], v[4]);
    ASSERT_EQ(e.origin(), v[1]);
    EXPECT_TRUE(mesh.splitVertex(v[4], mesh.findEdge(v[4], v[7])).isNull()); // v[4] is interior
    TopoMeshVertex copy = mesh.splitVertex(v[1], e);
    ASSERT_FALSE(copy.isNull());
    EXPECT_TRUE(mesh.isConsistent());
    EXPECT_EQ(mesh.numVertices(), 10);
    EXPECT_EQ(countTwinless(mesh), 10);
    EXPECT_TRUE(e.twin().isNull());
    EXPECT_EQ(copy.point().x, v[1].point().x);
    EXPECT_TRUE(v[4].onBoundary()); // the slit ends there

    TopoMesh grid4;
    auto g = makeGrid(grid4, 4);
    TopoMeshEdge in = grid4.findEdge(g[4], g[5]), out = grid4.findEdge(g[5], g[6]);
    ASSERT_EQ(in.dest(), g[5]);
    ASSERT_EQ(out.origin(), g[5]);
    TopoMeshVertex split = grid4.splitVertex(in, out);
    ASSERT_FALSE(split.isNull());
    EXPECT_TRUE(grid4.isConsistent());
    EXPECT_EQ(grid4.numVertices(), 18); // g[5] and the boundary end g[4] both split
    EXPECT_EQ(countTwinless(grid4), 12 + 4);
    EXPECT_TRUE(grid4.splitVertex(out, in).isNull()); // out does not enter in's origin
}
