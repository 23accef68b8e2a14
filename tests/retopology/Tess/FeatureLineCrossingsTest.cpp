#include "retopology/include/Tess/FeatureLineMeshOperation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

using kxLinear::Point;

namespace {

// One regular n-gon face in the plane z = 0.
struct Polygon {
    TopoMesh mesh;
    std::vector<TopoMeshVertex> v;
    TopoMeshFace face;
    explicit Polygon(int n)
    {
        for (int i = 0; i < n; ++i)
            v.push_back(mesh.allocVertex(Point(std::cos(2 * M_PI * i / n), std::sin(2 * M_PI * i / n), 0)));
        face = mesh.allocFace(v);
        kxGeom::meshTwin(mesh);
    }
};

kx::vector<cc::TopoPoint> g_noPoints;

cc::LineSeg chord(TopoMeshVertex a, TopoMeshVertex b)
{
    kx::vector<int> none;
    return cc::LineSeg(&g_noPoints, a, b, none, 0, 0, false, false);
}

// The edges join a to b (in any orientation).
bool connects(const kx::list<TopoMeshEdge>& edges, TopoMeshVertex a, TopoMeshVertex b)
{
    std::map<TopoMeshVertex, std::set<TopoMeshVertex>> adj;
    for (TopoMeshEdge e : edges) {
        adj[e.origin()].insert(e.dest());
        adj[e.dest()].insert(e.origin());
    }
    std::set<TopoMeshVertex> seen{a};
    std::vector<TopoMeshVertex> todo{a};
    while (!todo.empty()) {
        TopoMeshVertex x = todo.back();
        todo.pop_back();
        for (TopoMeshVertex y : adj[x])
            if (seen.insert(y).second)
                todo.push_back(y);
    }
    return seen.count(b) > 0;
}

std::set<TopoMeshVertex> verticesOf(const kx::list<TopoMeshEdge>& edges)
{
    std::set<TopoMeshVertex> s;
    for (TopoMeshEdge e : edges) {
        s.insert(e.origin());
        s.insert(e.dest());
    }
    return s;
}

} // namespace

TEST(SegmentCrossing, ExtendedStrictTest)
{
    struct Case {
        const char* name;
        Point p1, p2, q1, q2;
        bool crosses;
        double s, t;
    } cases[] = {
        {"plain crossing", {0, 0, 0}, {2, 0, 0}, {0.5, -1, 0}, {0.5, 1, 0}, true, 0.25, 0.5},
        {"end point on the other segment", {0, 0, 0}, {2, 0, 0}, {1, 0, 0}, {1, 1, 0}, true, 0.5, 0.0},
        {"lines meet outside one segment", {0, 0, 0}, {2, 0, 0}, {3, -1, 0}, {3, 1, 0}, false, 0, 0},
        {"parallel", {0, 0, 0}, {2, 0, 0}, {0, 1, 0}, {2, 1, 0}, false, 0, 0},
        {"skew in space", {0, 0, 0}, {2, 0, 0}, {1, -1, 1}, {1, 1, 1}, false, 0, 0},
    };
    for (const Case& c : cases) {
        Point X;
        double s = -1, t = -1;
        EXPECT_EQ(cc::intersect(c.p1, c.p2, c.q1, c.q2, X, s, t), c.crosses) << c.name;
        if (c.crosses) {
            EXPECT_NEAR(s, c.s, 1e-5) << c.name;
            EXPECT_NEAR(t, c.t, 1e-5) << c.name;
            Point expect = c.p1 + (c.p2 - c.p1) * c.s;
            EXPECT_NEAR((X - expect).length(), 0.0, 1e-5) << c.name;
        }
    }
}

TEST(SegmentCrossing, SameKeyGivesOneNode)
{
    // Two polylines cross segment 0 at the same point: one node on segment 0.
    kx::vector<kx::vector<Point>> pos = {
        {{0, 0, 0}, {2, 0, 0}},
        {{1, -1, 0}, {1, 1, 0}},
        {{0, -1, 0}, {2, 1, 0}},
    };
    kx::vector<kx::vector<int>> params = {{0, 1}, {0, 1}, {0, 1}};
    kx::vector<kx::vector<cc::INode*>> nodes;
    cc::calcIntersections(pos, params, kxLinear::Vector(0, 0, 1), nodes);
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[0].size(), 1u);
    EXPECT_EQ(nodes[1].size(), 1u);
    EXPECT_EQ(nodes[2].size(), 1u);
    std::set<cc::INode*> all;
    for (auto& l : nodes)
        all.insert(l.begin(), l.end());
    for (cc::INode* n : all) {
        EXPECT_TRUE(n->valid);
        EXPECT_NEAR(n->position.x, 1.0, 1e-6);
        delete n;
    }
}

TEST(MultiSegmentCut, TwoCrossingChordsShareOneVertex)
{
    Polygon quad(4);
    kx::vector<cc::LineSeg> segs{chord(quad.v[0], quad.v[2]), chord(quad.v[1], quad.v[3])};
    kx::vector<kx::list<TopoMeshEdge>> edges(2);
    cc::scoreFaceWithLineSegs(quad.mesh, cc::CCParameter{}, quad.face, segs, edges);
    ASSERT_TRUE(quad.mesh.isConsistent());
    EXPECT_EQ(quad.mesh.numVertices(), 5);
    EXPECT_EQ(quad.mesh.numFaces(), 4);
    EXPECT_EQ(edges[0].size(), 2u);
    EXPECT_EQ(edges[1].size(), 2u);
    EXPECT_TRUE(connects(edges[0], quad.v[0], quad.v[2]));
    EXPECT_TRUE(connects(edges[1], quad.v[1], quad.v[3]));
    std::set<TopoMeshVertex> a = verticesOf(edges[0]), b = verticesOf(edges[1]), shared;
    for (TopoMeshVertex x : a)
        if (b.count(x))
            shared.insert(x);
    ASSERT_EQ(shared.size(), 1u);
    EXPECT_NEAR(shared.begin()->point().length(), 0.0, 1e-9);
}

TEST(MultiSegmentCut, ThreeChordsByCrossingPairs)
{
    {
        // Two of the three pairs cross: the face is left uncut.
        Polygon hex(6);
        kx::vector<cc::LineSeg> segs{chord(hex.v[0], hex.v[3]), chord(hex.v[1], hex.v[5]), chord(hex.v[2], hex.v[4])};
        kx::vector<kx::list<TopoMeshEdge>> edges(3);
        cc::scoreFaceWithLineSegs(hex.mesh, cc::CCParameter{}, hex.face, segs, edges);
        EXPECT_EQ(hex.mesh.numFaces(), 1);
        for (auto& l : edges)
            EXPECT_TRUE(l.empty());
    }
    {
        // One crossing pair: the third chord plain, the pair through one vertex.
        Polygon hex(8);
        kx::vector<cc::LineSeg> segs{chord(hex.v[0], hex.v[4]), chord(hex.v[1], hex.v[5]), chord(hex.v[6], hex.v[7])};
        kx::vector<kx::list<TopoMeshEdge>> edges(3);
        cc::scoreFaceWithLineSegs(hex.mesh, cc::CCParameter{}, hex.face, segs, edges);
        ASSERT_TRUE(hex.mesh.isConsistent());
        EXPECT_EQ(hex.mesh.numVertices(), 9);
        EXPECT_TRUE(connects(edges[0], hex.v[0], hex.v[4]));
        EXPECT_TRUE(connects(edges[1], hex.v[1], hex.v[5]));
        EXPECT_TRUE(connects(edges[2], hex.v[6], hex.v[7]));
    }
}

TEST(MultiSegmentCut, CrossingGraphJoinsEveryCrossing)
{
    // Octagon: A and B cross at the centre, C and D each cut across B near its ends.
    Polygon oct(8);
    kx::vector<cc::LineSeg> segs{chord(oct.v[0], oct.v[4]), chord(oct.v[2], oct.v[6]), chord(oct.v[1], oct.v[3]),
                                 chord(oct.v[5], oct.v[7])};
    kx::vector<kx::list<TopoMeshEdge>> edges(4);
    cc::scoreFaceWithLineSegs(oct.mesh, cc::CCParameter{}, oct.face, segs, edges);
    ASSERT_TRUE(oct.mesh.isConsistent());
    EXPECT_EQ(oct.mesh.numVertices(), 8 + 3);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(connects(edges[i], segs[i].startVertex, segs[i].stopVertex)) << i;
    std::set<TopoMeshVertex> b = verticesOf(edges[1]);
    EXPECT_EQ(b.size(), 5u) << "B passes its two ends and three crossings";
    for (int i : {0, 2, 3}) {
        int shared = 0;
        for (TopoMeshVertex x : verticesOf(edges[i]))
            shared += b.count(x) && x != segs[1].startVertex && x != segs[1].stopVertex;
        EXPECT_EQ(shared, 1) << i;
    }
    // V - E + F of a disc stays 1.
    int halfEdges = oct.mesh.numEdges(), boundary = 0;
    for (TopoMeshEdge e = oct.mesh.firstEdge(); !e.isNull(); e = e.next())
        boundary += e.twin().isNull();
    int E = (halfEdges + boundary) / 2;
    EXPECT_EQ(oct.mesh.numVertices() - E + oct.mesh.numFaces(), 1);
}

TEST(MultiSegmentCut, ChordsWithACommonEndMeetThere)
{
    // Chords that share an end vertex touch only there; the face keeps one vertex per corner.
    struct Case {
        const char* name;
        int corners;
        std::vector<std::pair<int, int>> chords;
        int crossings; // new vertices where chords really cross
    } cases[] = {
        {"two chords", 6, {{0, 3}, {3, 5}}, 0},
        {"three chords, none crossing", 8, {{0, 4}, {4, 6}, {1, 3}}, 0},
        {"three chords, one pair crossing", 8, {{0, 4}, {4, 6}, {1, 7}}, 1},
        {"crossing graph", 8, {{0, 4}, {2, 6}, {4, 7}, {1, 3}}, 3},
    };
    for (const Case& c : cases) {
        Polygon poly(c.corners);
        kx::vector<cc::LineSeg> segs;
        for (auto& ch : c.chords)
            segs.push_back(chord(poly.v[ch.first], poly.v[ch.second]));
        kx::vector<kx::list<TopoMeshEdge>> edges(segs.size());
        cc::scoreFaceWithLineSegs(poly.mesh, cc::CCParameter{}, poly.face, segs, edges);
        ASSERT_TRUE(poly.mesh.isConsistent()) << c.name;
        EXPECT_EQ(poly.mesh.numVertices(), c.corners + c.crossings) << c.name;
        for (size_t i = 0; i < segs.size(); ++i)
            EXPECT_TRUE(connects(edges[i], segs[i].startVertex, segs[i].stopVertex)) << c.name << " chord " << i;
        int apart = 0;
        for (TopoMeshVertex a = poly.mesh.firstVertex(); !a.isNull(); a = a.next())
            for (TopoMeshVertex b = a.next(); !b.isNull(); b = b.next())
                apart += (a.point() - b.point()).length() < 1e-6;
        EXPECT_EQ(apart, 0) << c.name << ": two vertices at one place";
        for (TopoMeshEdge e = poly.mesh.firstEdge(); !e.isNull(); e = e.next())
            EXPECT_GT((e.dest().point() - e.origin().point()).length(), 1e-6) << c.name << ": an edge of no length";
    }
    {
        // A curve that begins at an end of a full chord and ends inside the face meets the
        // chord at that end.
        Polygon hex(6);
        kx::vector<cc::TopoPoint> inside(1);
        inside[0].type = cc::TopoPoint::OnFace;
        inside[0].position = (hex.v[1].point() + hex.v[2].point()) * 0.4;
        kx::vector<int> first{0};
        kx::vector<cc::LineSeg> segs{chord(hex.v[0], hex.v[3]),
                                     cc::LineSeg(&inside, hex.v[0], TopoMeshVertex(), first, -1, -1, false, false)};
        kx::vector<kx::list<TopoMeshEdge>> edges(2);
        cc::scoreFaceWithLineSegs(hex.mesh, cc::CCParameter{}, hex.face, segs, edges);
        ASSERT_TRUE(hex.mesh.isConsistent());
        EXPECT_EQ(hex.mesh.numVertices(), 6);
        ASSERT_EQ(edges[0].size(), 1u);
        EXPECT_TRUE(connects(edges[0], hex.v[0], hex.v[3]));
    }
}
