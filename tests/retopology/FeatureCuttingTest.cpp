#include "retopology/include/FeatureCutting.h"
#include "retopology/include/Interface.h"
#include "retopology/include/Parameters.h"
#include "retopology/include/State.h"
#include "retopology/include/Tess/TopoMeshRemesh.h"
#include "retopology/include/UtilMetadata.h"
#include "retopology/include/UtilRetopo.h"
#include "TestMeshes.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

using kxLinear::Point;

namespace {

struct CurvePoint {
    int face;
    double u, v; // weights of corners 1 and 2
    Point p;
};
typedef std::vector<CurvePoint> Curve;

Point at(const testmesh::Mesh& m, int i) { return Point(m.points[i][0], m.points[i][1], m.points[i][2]); }

// Loops where the plane n.x = d cuts the triangles, one point per crossed triangle (the
// middle of its chord), in order along each loop.
std::vector<Curve> planeSections(const testmesh::Mesh& m, const Point& n, double d)
{
    auto side = [&](int i) { return at(m, i) * n - d; };
    std::map<std::pair<int, int>, std::vector<int>> byEdge;
    std::vector<std::vector<std::pair<int, int>>> crossed(m.triangles.size());
    for (size_t f = 0; f < m.triangles.size(); ++f)
        for (int k = 0; k < 3; ++k) {
            int a = m.triangles[f][k], b = m.triangles[f][(k + 1) % 3];
            if ((side(a) < 0) != (side(b) < 0)) {
                auto key = std::minmax(a, b);
                byEdge[key].push_back(int(f));
                crossed[f].push_back(key);
            }
        }
    std::vector<bool> used(m.triangles.size(), false);
    std::vector<Curve> loops;
    for (size_t start = 0; start < m.triangles.size(); ++start) {
        if (used[start] || crossed[start].size() != 2)
            continue;
        Curve loop;
        int f = int(start);
        std::pair<int, int> came = crossed[f][0];
        while (f >= 0 && !used[f] && crossed[f].size() == 2) {
            used[f] = true;
            Point w[3];
            for (int k = 0; k < 3; ++k)
                w[k] = Point();
            for (auto e : crossed[f]) {
                double sa = side(e.first), sb = side(e.second);
                double t = sa / (sa - sb);
                for (int k = 0; k < 3; ++k) {
                    if (m.triangles[f][k] == e.first)
                        w[0][k] += 0.5 * (1 - t);
                    if (m.triangles[f][k] == e.second)
                        w[0][k] += 0.5 * t;
                }
            }
            CurvePoint cp;
            cp.face = f;
            cp.u = w[0][1];
            cp.v = w[0][2];
            cp.p = at(m, m.triangles[f][0]) * w[0][0] + at(m, m.triangles[f][1]) * w[0][1] + at(m, m.triangles[f][2]) * w[0][2];
            loop.push_back(cp);
            std::pair<int, int> out = crossed[f][0] == came ? crossed[f][1] : crossed[f][0];
            int nextFace = -1;
            for (int g : byEdge[out])
                if (g != f)
                    nextFace = g;
            came = out;
            f = nextFace;
        }
        if (loop.size() > 2) {
            loop.push_back(loop.front()); // a closed loop comes back to its first point
            loops.push_back(loop);
        }
    }
    return loops;
}

int euler(const TopoMesh& mesh)
{
    int boundary = 0;
    for (TopoMeshEdge e = mesh.firstEdge(); !e.isNull(); e = e.next())
        boundary += e.twin().isNull();
    return mesh.numVertices() - (mesh.numEdges() + boundary) / 2 + mesh.numFaces();
}

int eulerOf(const testmesh::Mesh& m)
{
    TopoMesh mesh;
    testmesh::buildTopoMesh(m, mesh);
    return euler(mesh);
}

double segmentDistance(const Point& p, const Point& a, const Point& b)
{
    Point d = b - a;
    double t = d.lengthSquared() > 0 ? ((p - a) * d) / d.lengthSquared() : 0;
    t = std::max(0.0, std::min(1.0, t));
    return (p - (a + d * t)).length();
}

struct Given {
    Curve points;
    bool closed;
    int mark;
};

enum Mode { Triangles, Polygons };

struct Outcome {
    bool ok = false;
    std::vector<std::string> log;
};

std::vector<std::string>* g_log = nullptr;
void collect(const char* line)
{
    if (g_log)
        g_log->push_back(line);
}

// Loads the mesh and the curves and runs the pipeline up to triangulation.
void run(Retopo::Interface& itf, const testmesh::Mesh& m, const std::vector<Given>& curves, Mode mode, Outcome& out)
{
    g_log = &out.log;
    itf.setLogCallback(collect);
    testmesh::loadInto(m, itf);
    itf.setNumFeatureCurves(int(curves.size()));
    for (size_t c = 0; c < curves.size(); ++c) {
        itf.setFeatureCurveSize(int(c), int(curves[c].points.size()), curves[c].closed, curves[c].mark);
        for (size_t k = 0; k < curves[c].points.size(); ++k) {
            const CurvePoint& p = curves[c].points[k];
            if (mode == Triangles)
                itf.setFeatureCurvePointOnTriangle(int(c), int(k), unsigned(p.face), float(p.u), float(p.v), float(p.p.x),
                                                   float(p.p.y), float(p.p.z));
            else
                itf.setFeatureCurvePointOnPolygon(int(c), int(k), unsigned(p.face), 0, float(p.u), float(p.v), float(p.p.x),
                                                  float(p.p.y), float(p.p.z));
        }
    }
    out.ok = itf.process(4);
    g_log = nullptr;
}

void checkCut(const TopoMesh& mesh, const std::vector<Given>& curves, double diag, int chi, const char* name)
{
    ASSERT_TRUE(mesh.isConsistent()) << name;
    EXPECT_EQ(euler(mesh), chi) << name;
    int without = 0;
    for (TopoMeshVertex v = mesh.firstVertex(); !v.isNull(); v = v.next())
        without += !hasVertexOrigin(v);
    EXPECT_EQ(without, 0) << name;
    std::map<int, std::vector<std::pair<Point, Point>>> marked;
    for (TopoMeshEdge e = mesh.firstEdge(); !e.isNull(); e = e.next())
        if (getEdgeFeatureMark(e) != 0)
            marked[getEdgeFeatureMark(e)].push_back({e.origin().point(), e.dest().point()});
    for (const Given& g : curves) {
        ASSERT_FALSE(marked[g.mark].empty()) << name << " mark " << g.mark;
        int far = 0;
        for (const CurvePoint& p : g.points) {
            double best = 1e30;
            for (auto& s : marked[g.mark])
                best = std::min(best, segmentDistance(p.p, s.first, s.second));
            far += best > 0.001 * diag;

        }
        EXPECT_EQ(far, 0) << name << " mark " << g.mark << ": points off the marked edges";
    }
}

std::set<TopoMeshVertex> verticesWithMark(const TopoMesh& mesh, int mark)
{
    std::set<TopoMeshVertex> s;
    for (TopoMeshEdge e = mesh.firstEdge(); !e.isNull(); e = e.next())
        if (getEdgeFeatureMark(e) == mark) {
            s.insert(e.origin());
            s.insert(e.dest());
        }
    return s;
}

Retopo::Parameters cutOnly()
{
    Retopo::Parameters p;
    p.bTessellate = false; // keep the cut as phase 1 left it
    return p;
}

} // namespace

TEST(FeatureCutting, PlaneSectionsFollowMarkedEdges)
{
    struct Case {
        const char* name;
        testmesh::Mesh mesh;
        Point normal;
        double offset;
        Mode mode;
        bool openPiece; // also give the first half of the first loop as an open curve
    } cases[] = {
        {"torus, triangles", testmesh::torus(), Point(std::sin(0.3), -std::cos(0.3), 0), 0.0, Triangles, false},
        {"torus, polygons", testmesh::torus(), Point(0, 0, 1), 0.13, Polygons, false},
        {"cylinder, ring", testmesh::cylinder(), Point(0.1, 0, 1).normalized(), 1.03, Triangles, false},
        {"noisy surface", testmesh::noisyBumpySphere(3), Point(0.2, 0.3, 1).normalized(), 0.05, Triangles, true},
    };
    for (Case& c : cases) {
        std::vector<Curve> loops = planeSections(c.mesh, c.normal, c.offset);
        ASSERT_FALSE(loops.empty()) << c.name;
        std::vector<Given> curves;
        int mark = 1;
        for (Curve& l : loops)
            curves.push_back({l, true, mark++});
        if (c.openPiece) {
            Curve half(loops[0].begin() + 2, loops[0].begin() + loops[0].size() / 2);
            ASSERT_GT(half.size(), 3u);
            // an open curve that ends inside faces, away from the loop it copies
            curves.clear();
            curves.push_back({half, false, 7});
        }
        Retopo::Interface itf;
        itf.setParameters(cutOnly());
        Outcome out;
        run(itf, c.mesh, curves, c.mode, out);
        ASSERT_TRUE(out.ok) << c.name;
        bool guarded = false;
        for (auto& line : out.log)
            guarded = guarded || line == "## Feature cutting - guarding test, 0 vertices without vertex origin info.\n";
        EXPECT_TRUE(guarded) << c.name;
        checkCut(*itf.state()->m_pMesh, curves, testmesh::diagonal(c.mesh), eulerOf(c.mesh), c.name);
    }
}

TEST(FeatureCutting, CrossingCurvesShareOneVertexPerCrossing)
{
    testmesh::Mesh torus = testmesh::torus();
    std::vector<Curve> meridian = planeSections(torus, Point(std::sin(0.3), -std::cos(0.3), 0), 0.0);
    std::vector<Curve> level = planeSections(torus, Point(0, 0, 1), 0.13);
    ASSERT_EQ(meridian.size(), 2u);
    ASSERT_EQ(level.size(), 2u);
    std::vector<Given> curves = {{meridian[0], true, 1}, {meridian[1], true, 1}, {level[0], true, 2}, {level[1], true, 2}};
    Retopo::Interface itf;
    itf.setParameters(cutOnly());
    Outcome out;
    run(itf, torus, curves, Triangles, out);
    ASSERT_TRUE(out.ok);
    const TopoMesh& mesh = *itf.state()->m_pMesh;
    checkCut(mesh, curves, testmesh::diagonal(torus), eulerOf(torus), "crossing");
    std::set<TopoMeshVertex> a = verticesWithMark(mesh, 1), b = verticesWithMark(mesh, 2);
    // The mark written last wins on shared edges, so count vertices touching both marks.
    std::set<TopoMeshVertex> both;
    for (TopoMeshVertex v : a)
        if (b.count(v))
            both.insert(v);
    EXPECT_EQ(both.size(), 4u);
}

TEST(FeatureCutting, BadCurvesAreSkippedWithALogLine)
{
    testmesh::Mesh torus = testmesh::torus();
    Curve loop = planeSections(torus, Point(0, 0, 1), 0.13)[0];
    const int faces = int(torus.triangles.size());
    struct Case {
        const char* name;
        Curve points;
        bool expectCut;
    } cases[] = {
        {"one point", Curve(loop.begin(), loop.begin() + 1), false},
        {"face out of range", Curve{{faces + 5, 0.2, 0.2, loop[0].p}, {faces + 9, 0.2, 0.2, loop[1].p}}, false},
        {"non-finite coordinates", Curve{{0, NAN, 0.2, loop[0].p}, {1, 0.2, INFINITY, loop[1].p}}, false},
    };
    for (Case& c : cases) {
        Retopo::Interface itf;
        itf.setParameters(cutOnly());
        Outcome out;
        run(itf, torus, {{c.points, false, 3}}, Triangles, out);
        EXPECT_TRUE(out.ok) << c.name;
        const TopoMesh& mesh = *itf.state()->m_pMesh;
        EXPECT_TRUE(mesh.isConsistent()) << c.name;
        EXPECT_TRUE(verticesWithMark(mesh, 3).empty()) << c.name;
        EXPECT_EQ(mesh.numVertices(), int(torus.points.size())) << c.name;
    }
}

TEST(FeatureCutting, BoundaryCurvesAreDroppedAboveNinetyPercent)
{
    testmesh::Mesh cyl = testmesh::cylinder();
    // Points on the bottom rim (z = 0), given on the triangles that hold rim edges.
    Curve rim;
    for (size_t f = 0; f < cyl.triangles.size() && rim.size() < 10; ++f) {
        auto& t = cyl.triangles[f];
        for (int k = 0; k < 3; ++k) {
            int a = t[k], b = t[(k + 1) % 3];
            if (cyl.points[a][2] == 0 && cyl.points[b][2] == 0) {
                double w[3] = {0, 0, 0};
                w[k] = 0.5;
                w[(k + 1) % 3] = 0.5;
                rim.push_back({int(f), w[1], w[2], (at(cyl, a) + at(cyl, b)) * 0.5});
            }
        }
    }
    ASSERT_EQ(rim.size(), 10u);
    Curve nine = rim;
    nine[9].u = nine[9].v = 1.0 / 3; // one point off the rim
    struct Case {
        const char* name;
        Curve points;
        bool kept;
    } cases[] = {{"all ten on the boundary", rim, false}, {"nine of ten", nine, true}};
    for (Case& c : cases) {
        Retopo::Interface itf;
        itf.setParameters(cutOnly());
        Outcome out;
        run(itf, cyl, {{c.points, false, 4}}, Triangles, out);
        EXPECT_TRUE(out.ok);
        bool cut = false;
        for (auto& line : out.log)
            cut = cut || line.find("guarding test") != std::string::npos;
        EXPECT_EQ(cut, c.kept) << c.name;
    }
}

TEST(FeatureCutting, RepeatedRunsGiveIdenticalMeshes)
{
    testmesh::Mesh torus = testmesh::torus();
    std::vector<Curve> loops = planeSections(torus, Point(0, 0, 1), 0.13);
    std::vector<Given> curves = {{loops[0], true, 1}, {loops[1], true, 2}};
    std::vector<double> first;
    // One thread, then eight twice: the same bytes every time, with the tessellation of
    // phases 3 and 4 after the cut.
    const int threads[3] = {1, 8, 8};
    const int before = omp_get_max_threads();
    for (int r = 0; r < 3; ++r) {
        omp_set_num_threads(threads[r]);
        Retopo::Interface itf;
        Retopo::Parameters tessellated;
        itf.setParameters(tessellated);
        Outcome out;
        run(itf, torus, curves, Triangles, out);
        ASSERT_TRUE(out.ok);
        std::vector<double> p;
        for (TopoMeshVertex v = itf.state()->m_pMesh->firstVertex(); !v.isNull(); v = v.next())
            p.insert(p.end(), {v.point().x, v.point().y, v.point().z});
        if (r == 0)
            first = p;
        else
            EXPECT_TRUE(p.size() == first.size() && std::memcmp(p.data(), first.data(), p.size() * sizeof(double)) == 0)
                << threads[r] << " threads, run " << r;
    }
    omp_set_num_threads(before);
}

TEST(FeatureCutting, QuadCylinderInQuadAndPolygonModes)
{
    const int around = 24, rings = 8;
    const double radius = 1.0, height = 2.0;
    testmesh::Mesh points;
    for (int k = 0; k <= rings; ++k)
        for (int i = 0; i < around; ++i) {
            double a = 2 * M_PI * i / around;
            points.points.push_back({radius * std::cos(a), radius * std::sin(a), height * k / rings});
        }
    auto id = [&](int k, int i) { return k * around + (i % around); };
    std::vector<std::array<int, 4>> quads;
    for (int k = 0; k < rings; ++k)
        for (int i = 0; i < around; ++i)
            quads.push_back({id(k, i), id(k, i + 1), id(k + 1, i + 1), id(k + 1, i)});
    const double diag = std::sqrt(4.0 + 4.0 + height * height);

    // A wavy closed ring through row 3 and an open rising curve in row 5 that ends inside a face.
    struct Case {
        const char* name;
        bool polygon;
    } cases[] = {{"quad mode", false}, {"polygon mode", true}};
    for (const Case& c : cases) {
        Retopo::Interface itf;
        itf.setParameters(cutOnly());
        std::vector<std::string> log;
        g_log = &log;
        itf.setLogCallback(collect);
        itf.setNumVertices(int(points.points.size()));
        for (size_t i = 0; i < points.points.size(); ++i)
            itf.setVertexPosition(int(i), float(points.points[i][0]), float(points.points[i][1]), float(points.points[i][2]));
        itf.setNumFaces(int(quads.size()));
        for (size_t f = 0; f < quads.size(); ++f)
            itf.setQuadCorners(int(f), quads[f][0], quads[f][1], quads[f][2], quads[f][3]);
        struct P {
            int face;
            double s, t;
            Point p;
        };
        auto quadPoint = [&](int k, int i, double s, double t) {
            const std::array<int, 4>& q = quads[k * around + i];
            Point v0 = at(points, q[0]), v1 = at(points, q[1]), v2 = at(points, q[2]), v3 = at(points, q[3]);
            Point a = v0 + (v1 - v0) * s, b = v3 + (v2 - v3) * s;
            return P{k * around + i, s, t, a + (b - a) * t};
        };
        // Three points per quad, so that both triangles of a split quad hold curve points.
        std::vector<std::vector<P>> curves(2);
        for (int i = 0; i < around; ++i)
            for (double s : {0.15, 0.5, 0.85})
                curves[0].push_back(quadPoint(3, i, s, 0.5 + 0.1 * std::sin(4 * M_PI * (i + s) / around)));
        curves[0].push_back(curves[0].front());
        for (int i = 0; i < 5; ++i)
            for (double s : {0.15, 0.5, 0.85})
                curves[1].push_back(quadPoint(5, i, s, 0.2 + 0.6 * (i + s) / 5));
        itf.setNumFeatureCurves(2);
        std::vector<Given> given;
        for (int ci = 0; ci < 2; ++ci) {
            itf.setFeatureCurveSize(ci, int(curves[ci].size()), ci == 0, ci + 1);
            Given g{{}, ci == 0, ci + 1};
            for (size_t k = 0; k < curves[ci].size(); ++k) {
                const P& p = curves[ci][k];
                if (!c.polygon) {
                    itf.setFeatureCurvePointOnQuad(ci, int(k), unsigned(p.face), float(p.s), float(p.t), float(p.p.x),
                                                   float(p.p.y), float(p.p.z));
                } else {
                    // Sub-triangle 0 (V0 V1 V2) holds t <= s, sub-triangle 1 (V0 V2 V3) the rest.
                    if (p.t <= p.s)
                        itf.setFeatureCurvePointOnPolygon(ci, int(k), unsigned(p.face), 0, float(p.s - p.t), float(p.t),
                                                          float(p.p.x), float(p.p.y), float(p.p.z));
                    else
                        itf.setFeatureCurvePointOnPolygon(ci, int(k), unsigned(p.face), 1, float(p.s), float(p.t - p.s),
                                                          float(p.p.x), float(p.p.y), float(p.p.z));
                }
                g.points.push_back({p.face, 0, 0, p.p});
            }
            given.push_back(g);
        }
        ASSERT_TRUE(itf.process(4)) << c.name;
        g_log = nullptr;
        bool mismatch = false, guarded = false;
        for (auto& line : log) {
            mismatch = mismatch || line.find("position not match") != std::string::npos;
            guarded = guarded || line == "## Feature cutting - guarding test, 0 vertices without vertex origin info.\n";
        }
        EXPECT_FALSE(mismatch) << c.name;
        EXPECT_TRUE(guarded) << c.name;
        const TopoMesh& mesh = *itf.state()->m_pMesh;
        for (TopoMeshFace f = mesh.firstFace(); !f.isNull(); f = f.next())
            ASSERT_EQ(f.numVertices(), 3) << c.name;
        checkCut(mesh, given, diag, 0, c.name);
    }
}

namespace {
int g_progressCalls = 0;
bool cancelFirst(float)
{
    return g_progressCalls++ == 0;
}
} // namespace

TEST(FeatureCutting, CancelAtTheStartLeavesTheMeshUncut)
{
    testmesh::Mesh torus = testmesh::torus();
    std::vector<Curve> loops = planeSections(torus, Point(0, 0, 1), 0.13);
    std::vector<Given> curves = {{loops[0], true, 1}};
    Retopo::Interface itf;
    itf.setParameters(cutOnly());
    g_progressCalls = 0;
    itf.setProgressCallback(cancelFirst);
    testmesh::loadInto(torus, itf);
    itf.setNumFeatureCurves(1);
    itf.setFeatureCurveSize(0, int(loops[0].size()), true, 1);
    for (size_t k = 0; k < loops[0].size(); ++k) {
        const CurvePoint& p = loops[0][k];
        itf.setFeatureCurvePointOnTriangle(0, int(k), unsigned(p.face), float(p.u), float(p.v), float(p.p.x), float(p.p.y),
                                           float(p.p.z));
    }
    EXPECT_FALSE(itf.process(1));
    EXPECT_EQ(itf.currentPhase(), 0);
    if (itf.state()->m_pMesh) {
        EXPECT_TRUE(verticesWithMark(*itf.state()->m_pMesh, 1).empty());
    }
    ASSERT_TRUE(itf.process(1));
    checkCut(*itf.state()->m_pMesh, curves, testmesh::diagonal(torus), eulerOf(torus), "after cancel");
}

TEST(FeatureCutting, RandomCurvesNeverBreakTheMesh)
{
    // Random points on random faces (some outside the face range, some at corners or on
    // edges) in all three input kinds, then both exported refinements on the result.
    std::vector<testmesh::Mesh> meshes = {testmesh::plane(1.0, 3), testmesh::cylinder(1.0, 1.0, 6, 2),
                                          testmesh::torus(1.0, 0.4, 8, 5)};
    unsigned state = 12345;
    auto rnd = [&]() {
        state = state * 1103515245u + 12345u;
        return (state >> 8) & 0xffff;
    };
    auto unit = [&]() { return (rnd() % 5 == 0) ? double(rnd() % 2) : double(rnd()) / 65535.0; };
    for (int round = 0; round < 30; ++round) {
        const testmesh::Mesh& m = meshes[round % meshes.size()];
        const int faces = int(m.triangles.size());
        Retopo::Interface itf;
        itf.setParameters(cutOnly());
        testmesh::loadInto(m, itf);
        const int curveCount = 1 + int(rnd() % 3);
        itf.setNumFeatureCurves(curveCount);
        const int kind = round % 3;
        for (int c = 0; c < curveCount; ++c) {
            const int n = int(rnd() % 12);
            itf.setFeatureCurveSize(c, n, rnd() % 2 == 0, c + 1);
            for (int k = 0; k < n; ++k) {
                int f = int(rnd() % (faces + 3)) - (kind == 2 ? 1 : 0);
                double u = unit(), v = unit() * (1 - u);
                const auto& t = m.triangles[std::min(std::max(f, 0), faces - 1)];
                Point p = at(m, t[0]) * (1 - u - v) + at(m, t[1]) * u + at(m, t[2]) * v;
                if (kind == 0)
                    itf.setFeatureCurvePointOnTriangle(c, k, unsigned(f), float(u), float(v), float(p.x), float(p.y), float(p.z));
                else if (kind == 1)
                    itf.setFeatureCurvePointOnQuad(c, k, unsigned(f), float(u), float(v), float(p.x), float(p.y), float(p.z));
                else
                    itf.setFeatureCurvePointOnPolygon(c, k, unsigned(f), rnd() % 2, float(u), float(v), float(p.x),
                                                      float(p.y), float(p.z));
            }
        }
        ASSERT_TRUE(itf.process(1)) << round;
        TopoMesh& mesh = *itf.state()->m_pMesh;
        ASSERT_TRUE(mesh.isConsistent()) << round;
        EXPECT_EQ(euler(mesh), eulerOf(m)) << round;
        bool triangles = true;
        for (TopoMeshFace f = mesh.firstFace(); !f.isNull(); f = f.next())
            triangles = triangles && f.numVertices() == 3;
        if (!triangles)
            continue;
        kx::vector<tess::NewVertex> added;
        tess::triangleIsotropicRemesh(mesh, float(0.7 * averageEdgeLength(mesh)), true, rnd() % 2 == 0, int(rnd() % 2),
                                      true, true, true, added);
        ASSERT_TRUE(mesh.isConsistent()) << round;
        kx::vector<float> a, b;
        tess::adaptiveTessHighCurvatureRegion(mesh, a, b, true, 4.0f, added);
        ASSERT_TRUE(mesh.isConsistent()) << round;
        EXPECT_EQ(euler(mesh), eulerOf(m)) << round;
    }
}

TEST(CurveClassification, IsolatedAndCrossedCurves)
{
    TopoMesh mesh;
    testmesh::buildTopoMesh(testmesh::plane(1.0, 4), mesh);
    std::vector<TopoMeshFace> faces;
    for (TopoMeshFace f = mesh.firstFace(); !f.isNull(); f = f.next())
        faces.push_back(f);
    auto curveOn = [&](std::vector<int> ids) {
        cc::CurvePoints c;
        for (int id : ids)
            c.push_back(cc::CreateTopoPointHOnTri(faces[id], 0.4f, 0.3f, 0.3f));
        return c;
    };
    struct Case {
        const char* name;
        std::vector<std::vector<int>> curves;
        std::vector<bool> isolated;
        int crossingFaces;
    } cases[] = {
        {"a single curve", {{0, 1, 2}}, {true}, 0},
        {"boxes overlap, no shared face", {{0, 1, 2, 3}, {8, 9, 10}}, {true, true}, 0},
        {"one shared face", {{0, 1, 2}, {9, 2, 11}}, {false, false}, 1},
        {"third curve apart", {{0, 1, 2}, {9, 2, 11}, {30, 31}}, {false, false, true}, 1},
    };
    for (const Case& c : cases) {
        kx::list<cc::CurvePoints> curves;
        for (auto& ids : c.curves)
            curves.push_back(curveOn(ids));
        kx::vector<bool> isolated;
        cc::detectIsolatedCurves(mesh, curves, isolated);
        EXPECT_EQ(std::vector<bool>(isolated.begin(), isolated.end()), c.isolated) << c.name;
        kx::vector<TopoMeshFace> touched, crossing;
        kx::vector<kx::vector<cc::CurvePoints*>> touchedCurves, crossingCurves;
        cc::findCrossFaces(curves, touched, touchedCurves, crossing, crossingCurves);
        EXPECT_EQ(int(crossing.size()), c.crossingFaces) << c.name;
        if (c.crossingFaces == 1) {
            EXPECT_EQ(crossing[0], faces[2]) << c.name;
            EXPECT_EQ(crossingCurves[0].size(), 2u) << c.name;
        }
        for (auto& cv : curves)
            for (cc::TopoPoint* p : cv)
                delete p;
    }
}

TEST(FeatureCutting, CubeEdgeCurvesMeetAtOneVertexPerCorner)
{
    // Curves along the cube's edges. With points on the half-way points of the mesh edges
    // too, two curves share the corner triangle that holds both their first face points.
    const testmesh::Mesh cube = testmesh::cube(8);
    const std::vector<testmesh::Segment> cubeEdges = testmesh::cubeEdges();
    struct Case {
        const char* name;
        std::vector<int> curves; // indices into cubeEdges
        int steps;
        int crosses, segments;
    } cases[] = {
        {"three curves at one corner, mid-edge points", {9, 2, 4}, 16, 4, 3},
        {"twelve curves, lattice points", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 8, 8, 12},
        {"twelve curves, mid-edge points", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 16, 8, 12},
    };
    for (const Case& c : cases) {
        std::vector<Given> curves;
        for (int k : c.curves) {
            Curve points;
            for (const testmesh::TrianglePoint& p : testmesh::pointsAlong(cube, cubeEdges[k], c.steps))
                points.push_back({p.face, p.u, p.v, Point(p.p[0], p.p[1], p.p[2])});
            ASSERT_EQ(int(points.size()), c.steps + 1) << c.name;
            curves.push_back({points, false, k + 2});
        }
        Retopo::Interface itf;
        itf.setParameters(cutOnly());
        Outcome out;
        run(itf, cube, curves, Triangles, out);
        ASSERT_TRUE(out.ok) << c.name;
        const TopoMesh& mesh = *itf.state()->m_pMesh;
        checkCut(mesh, curves, testmesh::diagonal(cube), eulerOf(cube), c.name);

        std::map<std::array<double, 3>, int> atPosition;
        for (TopoMeshVertex v = mesh.firstVertex(); !v.isNull(); v = v.next())
            ++atPosition[{v.point().x, v.point().y, v.point().z}];
        int repeated = 0;
        for (auto& kv : atPosition)
            repeated += kv.second > 1;
        EXPECT_EQ(repeated, 0) << c.name << ": two vertices at one place";

        // The marked edges as a graph: crosses are vertices with other than two of them.
        std::map<TopoMeshVertex, std::multiset<int>> marksAt;
        for (TopoMeshEdge e = mesh.firstEdge(); !e.isNull(); e = e.next())
            if (getEdgeFeatureMark(e) != 0 && (e.twin().isNull() || e.origin() < e.dest())) {
                marksAt[e.origin()].insert(getEdgeFeatureMark(e));
                marksAt[e.dest()].insert(getEdgeFeatureMark(e));
            }
        int crosses = 0, ends = 0;
        for (auto& kv : marksAt) {
            if (kv.second.size() == 2)
                continue;
            ++crosses;
            ends += int(kv.second.size());
            // a cube corner where every curve ending there has one edge
            std::multiset<int> expected;
            for (int k : c.curves)
                for (const auto& q : {cubeEdges[k].from, cubeEdges[k].to})
                    if ((kv.first.point() - Point(q[0], q[1], q[2])).length() < 1e-9)
                        expected.insert(k + 2);
            EXPECT_EQ(kv.second, expected) << c.name << " at " << kv.first.point().x << " " << kv.first.point().y << " "
                                           << kv.first.point().z;
        }
        EXPECT_EQ(crosses, c.crosses) << c.name;
        EXPECT_EQ(ends / 2, c.segments) << c.name << ": cross-to-cross pieces";
    }
}
