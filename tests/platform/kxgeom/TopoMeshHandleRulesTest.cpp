#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/kxgeom/TopoMesh.h"

using namespace kxGeom;
using kxLinear::Point;

namespace {
// Two triangles a b c and b a d sharing the edge a-b.
struct Diamond {
    TopoMesh mesh;
    TopoMeshVertex a, b, c, d;
    TopoMeshFace abc, bad;
    Diamond()
    {
        a = mesh.allocVertex(Point(0, 0, 0));
        b = mesh.allocVertex(Point(2, 0, 0));
        c = mesh.allocVertex(Point(1, 1, 0));
        d = mesh.allocVertex(Point(1, -1, 0));
        abc = mesh.allocFace({a, b, c});
        bad = mesh.allocFace({b, a, d});
        meshTwin(mesh);
    }
};

// A strip of two squares whose boundary loops touch at one vertex (a bow tie).
struct BowTie {
    TopoMesh mesh;
    std::vector<TopoMeshVertex> v;
    BowTie()
    {
        const Point p[7] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 1, 0}, {2, 2, 0}, {1, 2, 0}};
        for (const Point& q : p) v.push_back(mesh.allocVertex(q));
        mesh.allocFace({v[0], v[1], v[2]});
        mesh.allocFace({v[0], v[2], v[3]});
        mesh.allocFace({v[2], v[4], v[5]});
        mesh.allocFace({v[2], v[5], v[6]});
        meshTwin(mesh);
    }
};
} // namespace

TEST(TopoMeshHandleRules, SubdivideEdgeKeepsBothOldHandles)
{
    Diamond m;
    TopoMeshEdge e = m.mesh.findEdge(m.a, m.b);
    TopoMeshEdge t = e.twin();
    ASSERT_FALSE(t.isNull());
    TopoMeshVertex u = m.mesh.subdivideEdge(e, Point(1, 0, 0));
    EXPECT_EQ(e.origin(), m.a);
    EXPECT_EQ(e.dest(), u);
    EXPECT_EQ(e.nextInFace().origin(), u);
    EXPECT_EQ(e.nextInFace().dest(), m.b);
    EXPECT_EQ(t.origin(), m.b);
    EXPECT_EQ(t.dest(), u);
    EXPECT_EQ(t.nextInFace().dest(), m.a);
    EXPECT_EQ(e.twin(), t.nextInFace()); // the new half u->a is e's twin
    EXPECT_EQ(t.twin(), e.nextInFace());
    EXPECT_EQ(m.abc.numVertices(), 4); // no face is cut
    EXPECT_EQ(m.bad.numVertices(), 4);
    EXPECT_TRUE(m.mesh.isConsistent());
}

TEST(TopoMeshHandleRules, SubdivideFaceRules)
{
    {
        Diamond m;
        std::vector<TopoMeshEdge> old;
        TopoMeshEdge h = m.abc.edge();
        for (int i = 0; i < 3; ++i, h = h.nextInFace()) old.push_back(h);
        TopoMeshVertex w = m.mesh.subdivideFace(m.abc, Point(1, 0.3, 0));
        for (const TopoMeshEdge& o : old) {
            EXPECT_EQ(o.face().numVertices(), 3);
            EXPECT_EQ(o.nextInFace().origin(), o.dest()); // spoke from the old edge's end...
            EXPECT_EQ(o.nextInFace().dest(), w);          // ...to the new vertex
        }
        EXPECT_EQ(m.mesh.numFaces(), 4);
        EXPECT_TRUE(m.mesh.isConsistent());
    }
    {
        TopoMesh mesh;
        std::vector<TopoMeshVertex> q;
        for (const Point& p : {Point(0, 0, 0), Point(1, 0, 0), Point(1, 1, 0), Point(0, 1, 0)}) q.push_back(mesh.allocVertex(p));
        TopoMeshFace f = mesh.allocFace(q);
        meshTwin(mesh);
        TopoMeshEdge cut = mesh.subdivideFace(f, q[0], q[2]);
        ASSERT_FALSE(cut.isNull());
        EXPECT_EQ(cut.origin(), q[0]);
        EXPECT_EQ(cut.face(), f);                   // f keeps the half x->y
        EXPECT_EQ(cut.prevInFace().dest(), q[0]);   // which follows the half-edge ending at x
        EXPECT_EQ(cut.twin().origin(), q[2]);
        EXPECT_NE(cut.twin().face(), f);
    }
}

TEST(TopoMeshHandleRules, CollapseRemovesOriginAndKeepsOuterHalves)
{
    // Fan around an interior vertex u: collapsing u->w keeps w and the outer half-edges.
    TopoMesh mesh;
    TopoMeshVertex u = mesh.allocVertex(Point(0, 0, 0));
    std::vector<TopoMeshVertex> r;
    for (int i = 0; i < 6; ++i) r.push_back(mesh.allocVertex(Point(std::cos(i * M_PI / 3), std::sin(i * M_PI / 3), 0)));
    for (int i = 0; i < 6; ++i) mesh.allocFace({u, r[i], r[(i + 1) % 6]});
    meshTwin(mesh);
    TopoMeshEdge e = mesh.findEdge(u, r[0]);
    // The halves on u's side of the two merged edge pairs lie outside e's triangles.
    TopoMeshEdge uSide1 = mesh.findEdge(u, r[1]).face() == e.face() ? mesh.findEdge(r[1], u) : mesh.findEdge(u, r[1]);
    TopoMeshEdge uSide2 = mesh.findEdge(r[5], u);
    ASSERT_NE(uSide1.face(), e.face());
    ASSERT_NE(uSide2.face(), e.twin().face());
    const int faces = mesh.numFaces();
    ASSERT_TRUE(mesh.collapseEdge(e));
    EXPECT_EQ(mesh.numVertices(), 6);
    EXPECT_EQ(mesh.numFaces(), faces - 2);
    EXPECT_EQ(uSide1.origin(), r[0]); // u's half now leaves the kept end w
    EXPECT_EQ(uSide1.dest(), r[1]);
    EXPECT_EQ(uSide2.origin(), r[5]);
    EXPECT_EQ(uSide2.dest(), r[0]);
    EXPECT_EQ(r[0].point().x, 1.0); // w keeps its position
    EXPECT_TRUE(mesh.isConsistent());
}

TEST(TopoMeshBoundaryIterator, WalksLoopsBothWaysAndStaysInItsFan)
{
    {
        Diamond m;
        TopoMeshEdge prev, next;
        ASSERT_TRUE(TopoMeshBoundaryIterator::getPrevNextEdges(m.a, prev, next));
        EXPECT_EQ(next.origin(), m.a);
        EXPECT_EQ(prev.dest(), m.a);
        EXPECT_TRUE(prev.twin().isNull() && next.twin().isNull());
        for (bool forward : {true, false}) {
            TopoMeshBoundaryIterator it;
            it.reset(m.a, forward);
            std::vector<TopoMeshEdge> seen;
            for (TopoMeshEdge e = it.edge(); !e.isNull(); e = it.next()) seen.push_back(e);
            ASSERT_EQ(seen.size(), 4u);
            for (size_t i = 0; i + 1 < seen.size(); ++i) {
                if (forward) EXPECT_EQ(seen[i].dest(), seen[i + 1].origin());
                else EXPECT_EQ(seen[i].origin(), seen[i + 1].dest());
            }
        }
        TopoMeshEdge interior = m.mesh.findEdge(m.a, m.b);
        EXPECT_FALSE(TopoMeshBoundaryIterator::getPrevNextEdges(TopoMeshVertex(), prev, next));
        TopoMeshBoundaryIterator none;
        none.reset(interior, true);
        EXPECT_FALSE(none.valid());
    }
    {
        BowTie m; // the two loops meet at v[2]
        TopoMeshBoundaryIterator it;
        it.reset(m.mesh.findEdge(m.v[0], m.v[1]), true);
        int n = 0;
        for (TopoMeshEdge e = it.edge(); !e.isNull() && n < 20; e = it.next()) ++n;
        EXPECT_EQ(n, 4); // its own square only, though v[2] also lies on the other loop
    }
}
