#include "retopology/include/Tess/FeatureLineMeshOperation.h"
#include "retopology/include/UtilRetopo.h"

#include <gtest/gtest.h>

#include <cmath>

using kxLinear::Point;

namespace {

struct Polyline {
    kx::vector<cc::TopoPoint> points;
    kx::vector<int> indices;
    kx::vector<Point> positions;
    void add(const Point& p)
    {
        cc::TopoPoint tp;
        tp.position = p;
        indices.push_back(int(points.size()));
        points.push_back(tp);
        positions.push_back(p);
    }
};

struct Sampled {
    kx::vector<Point> samples;
    kx::vector<double> params;
    int first = -1, last = -1;
};

Sampled sample(TopoMesh& mesh, TopoMeshVertex s, const Polyline& pl, TopoMeshVertex e, float step, bool ks, bool ke)
{
    Sampled r;
    cc::samplePoints(mesh, pl.points, s, pl.indices, pl.positions, e, step, ks, ke, r.first, r.last, r.samples, r.params);
    return r;
}

// Unit quad V0..V3 counter-clockwise, each corner with an origin entry on input face 0.
struct QuadFixture {
    TopoMesh mesh;
    TopoMeshVertex v[4];
    TopoMeshFace quad;
    QuadFixture()
    {
        Point pts[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        double uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int i = 0; i < 4; ++i) {
            v[i] = mesh.allocVertex(pts[i]);
            Retopo::VertexOrigin o;
            o.face = 0;
            o.u = uv[i][0];
            o.v = uv[i][1];
            o.x = pts[i].x;
            o.y = pts[i].y;
            setVertexOrigin(v[i], new Retopo::VertexOriginList{o});
        }
        quad = mesh.allocFace({v[0], v[1], v[2], v[3]});
        kxGeom::meshTwin(mesh);
        enableVertexOriginInfo();
    }
    ~QuadFixture()
    {
        for (TopoMeshVertex x = mesh.firstVertex(); !x.isNull(); x = x.next())
            delete static_cast<Retopo::VertexOriginList*>(getVertexOrigin(x));
        disableVertexOriginInfo();
    }
};

// A curve along the quad's diagonal V0 -> V2 with points at the given fractions, each
// a face point of input face 0 with origin parameters equal to its position.
kx::vector<cc::TopoPoint> diagonalCurve(std::initializer_list<double> fractions, kx::vector<int>& indices)
{
    kx::vector<cc::TopoPoint> pts;
    for (double f : fractions) {
        cc::TopoPoint p;
        p.position = Point(f, f, 0);
        p.originFace = 0;
        p.originU = float(f);
        p.originV = float(f);
        indices.push_back(int(pts.size()));
        pts.push_back(p);
    }
    return pts;
}

bool chainRuns(const kx::list<TopoMeshEdge>& edges, TopoMeshVertex from, TopoMeshVertex to)
{
    TopoMeshVertex at = from;
    for (TopoMeshEdge e : edges) {
        if (e.origin() != at)
            return false;
        at = e.dest();
    }
    return at == to;
}

} // namespace

TEST(CurveResampling, SpacingDroppedTailAndShortPolylines)
{
    TopoMesh mesh;
    TopoMeshVertex S = mesh.allocVertex(Point(0, 0, 0));
    TopoMeshVertex E = mesh.allocVertex(Point(2.5, 0, 0));

    // 2.5 steps: k = 3 pieces of L/3, the sample landing on E is dropped.
    Polyline mid;
    mid.add(Point(1.25, 0, 0));
    Sampled r = sample(mesh, S, mid, E, 1.0f, false, false);
    ASSERT_EQ(r.samples.size(), 2u);
    EXPECT_NEAR(r.samples[0].x, 2.5 / 3, 1e-6);
    EXPECT_NEAR(r.samples[1].x, 5.0 / 3, 1e-6);
    EXPECT_NEAR(r.params[0], -1 + (2.5 / 3) / 1.25, 1e-6) << "parameter on the leg from S";
    EXPECT_NEAR(r.params[1], (5.0 / 3 - 1.25) / 1.25, 1e-6);

    // Kept ends: p0 near S is appended first, p1 replaces a sample closer than d/2.
    Polyline two;
    two.add(Point(0.3, 0, 0));
    two.add(Point(2.2, 0, 0));
    r = sample(mesh, S, two, E, 1.0f, true, true);
    ASSERT_EQ(r.samples.size(), 3u);
    EXPECT_EQ(r.first, 0);
    EXPECT_EQ(r.last, 2);
    EXPECT_NEAR(r.samples[0].x, 0.3, 1e-9);
    EXPECT_NEAR(r.samples[1].x, 0.3 + 2.5 / 3, 1e-6);
    EXPECT_NEAR(r.samples[2].x, 2.2, 1e-9);
    EXPECT_EQ(r.params[2], 1.0);

    // The kept end point within 1e-4 of the stop vertex is dropped; last keeps its index.
    Polyline tail;
    tail.add(Point(0.5, 0, 0));
    tail.add(Point(2.49995, 0, 0));
    r = sample(mesh, S, tail, E, 1.0f, false, true);
    ASSERT_FALSE(r.samples.empty());
    EXPECT_LT(r.samples.back().x, 2.4);
    EXPECT_EQ(r.last, int(r.samples.size()));

    // Shorter than the step: a single point with both ends kept is kept once.
    Polyline one;
    one.add(Point(1.0, 0, 0));
    r = sample(mesh, S, one, E, 10.0f, true, true);
    ASSERT_EQ(r.samples.size(), 1u);
    EXPECT_EQ(r.first, 0);
    r = sample(mesh, S, one, E, 10.0f, false, false);
    EXPECT_TRUE(r.samples.empty());
}

TEST(SingleSegmentCut, ExistingEdgeWithoutSamplesIsReturnedOriented)
{
    TopoMesh mesh;
    TopoMeshVertex v[4];
    Point pts[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    for (int i = 0; i < 4; ++i)
        v[i] = mesh.allocVertex(pts[i]);
    TopoMeshFace t0 = mesh.allocFace({v[0], v[1], v[2]});
    mesh.allocFace({v[0], v[2], v[3]});
    kxGeom::meshTwin(mesh);

    kx::vector<cc::TopoPoint> none;
    kx::vector<int> noIndices;
    kx::vector<cc::LineSeg> segs{cc::LineSeg(&none, v[0], v[2], noIndices, 0, 0, false, false)};
    kx::list<TopoMeshEdge> edges;
    cc::scoreFaceWithOneLineSeg(mesh, cc::CCParameter{}, t0, segs, edges);
    ASSERT_EQ(edges.size(), 1u);
    EXPECT_EQ(edges.front().origin(), v[0]);
    EXPECT_EQ(edges.front().dest(), v[2]);
    EXPECT_EQ(mesh.numFaces(), 2);

    // A partial segment is not cut.
    edges.clear();
    segs[0].stopVertex = TopoMeshVertex();
    cc::scoreFaceWithOneLineSeg(mesh, cc::CCParameter{}, t0, segs, edges);
    EXPECT_TRUE(edges.empty());
}

TEST(SingleSegmentCut, KeptEndsBoundTheMarkedEdges)
{
    struct Case {
        const char* name;
        bool closed;
        int sampleMode;
        size_t expectEdges; // 0: just check the chain
    } cases[] = {
        {"open, no resampling: only between the curve's end points", false, 0, 1},
        {"closed: the curve's points are not kept, the whole chord is marked", true, 0, 1},
        {"open, resampled", false, 1, 0},
        {"closed, resampled: every path edge", true, 1, 0},
    };
    for (const Case& c : cases) {
        QuadFixture f;
        kx::vector<int> idx;
        kx::vector<cc::TopoPoint> pts = diagonalCurve({0.25, 0.75}, idx);
        kx::vector<cc::LineSeg> segs{cc::LineSeg(&pts, f.v[0], f.v[2], idx, 1, 1, c.closed, false)};
        cc::CCParameter param;
        param.sampleMode = c.sampleMode;
        param.sampleLength = 0.2;
        kx::list<TopoMeshEdge> edges;
        cc::scoreFaceWithOneLineSeg(f.mesh, param, f.quad, segs, edges);
        ASSERT_TRUE(f.mesh.isConsistent()) << c.name;
        ASSERT_FALSE(edges.empty()) << c.name;
        if (!c.closed) {
            // The chain runs from the curve's first point to its last.
            EXPECT_NEAR(edges.front().origin().point().x, 0.25, 1e-9) << c.name;
            EXPECT_NEAR(edges.back().dest().point().x, 0.75, 1e-9) << c.name;
            EXPECT_TRUE(chainRuns(edges, edges.front().origin(), edges.back().dest())) << c.name;
            if (c.expectEdges)
                EXPECT_EQ(edges.size(), c.expectEdges) << c.name;
            else
                EXPECT_GE(edges.size(), 2u) << c.name;
        } else {
            if (c.expectEdges)
                EXPECT_EQ(edges.size(), c.expectEdges) << c.name;
            else
                EXPECT_GE(edges.size(), 5u) << c.name; // diagonal of length 1.41 at spacing 0.2
            EXPECT_TRUE(chainRuns(edges, f.v[0], f.v[2])) << c.name;
        }
        // Every vertex of the cut knows where it lies on the input face.
        for (TopoMeshVertex x = f.mesh.firstVertex(); !x.isNull(); x = x.next()) {
            auto* list = static_cast<Retopo::VertexOriginList*>(getVertexOrigin(x));
            ASSERT_TRUE(list && !list->empty()) << c.name;
            EXPECT_NEAR(list->front().u, x.point().x, 1e-5) << c.name;
            EXPECT_NEAR(list->front().v, x.point().y, 1e-5) << c.name;
        }
    }
}
