#include "retopology/include/Tess/TopoMeshRemesh.h"
#include "retopology/include/UtilMetadata.h"
#include "TestMeshes.h"
#include "tests/OutsideJudge.h"
#include "tests/TestProcess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

using kxLinear::Point;

namespace {

int undirectedEdges(const TopoMesh& mesh)
{
    int boundary = 0;
    for (TopoMeshEdge e = mesh.firstEdge(); !e.isNull(); e = e.next())
        boundary += e.twin().isNull();
    return (mesh.numEdges() + boundary) / 2;
}

int euler(const TopoMesh& mesh) { return mesh.numVertices() - undirectedEdges(mesh) + mesh.numFaces(); }

bool allTriangles(const TopoMesh& mesh)
{
    for (TopoMeshFace f = mesh.firstFace(); !f.isNull(); f = f.next())
        if (f.numVertices() != 3)
            return false;
    return true;
}

// Every edge of a test mesh starts with plain metadata.
void resetMetadata(TopoMesh& mesh)
{
    for (TopoMeshEdge e = mesh.firstEdge(); !e.isNull(); e = e.next())
        initializeEdgeMetadata(e);
    for (TopoMeshVertex v = mesh.firstVertex(); !v.isNull(); v = v.next()) {
        setVertexSizeMax(v, 1.0f);
        setVertexSizeMin(v, 1.0f);
    }
}

struct Shares {
    double inRange = 0, valence6 = 0;
};

Shares shares(const TopoMesh& mesh, double L)
{
    int edges = 0, good = 0;
    for (TopoMeshEdge e = mesh.firstEdge(); !e.isNull(); e = e.next()) {
        if (!e.twin().isNull() && e.twin() < e)
            continue;
        ++edges;
        double l = e.length();
        good += l >= L / 2 && l <= 4 * L / 3;
    }
    int interior = 0, six = 0;
    for (TopoMeshVertex v = mesh.firstVertex(); !v.isNull(); v = v.next()) {
        if (v.onBoundary())
            continue;
        ++interior;
        six += v.valence() == 6;
    }
    return {double(good) / edges, double(six) / std::max(interior, 1)};
}

// Distance of p from the torus about z with radii R and r.
double torusDistance(const Point& p, double R, double r)
{
    double rho = std::sqrt(p.x * p.x + p.y * p.y);
    return std::fabs(std::sqrt((rho - R) * (rho - R) + p.z * p.z) - r);
}

// Marks the outer equator of the generated torus as feature 5.
int markEquator(TopoMesh& mesh, double R, double r)
{
    int n = 0;
    for (TopoMeshEdge e = mesh.firstEdge(); !e.isNull(); e = e.next()) {
        Point a = e.origin().point(), b = e.dest().point();
        if (std::fabs(a.z) < 1e-9 && std::fabs(b.z) < 1e-9 && std::hypot(a.x, a.y) > R + r / 2 &&
            std::hypot(b.x, b.y) > R + r / 2) {
            setEdgeFeatureMark(e, 5);
            ++n;
        }
    }
    return n;
}

// Each vertex touching a feature edge has exactly two of them: the marks form closed chains.
bool featureChainsClosed(const TopoMesh& mesh, int* featureEdges)
{
    std::map<TopoMeshVertex, int> degree;
    int count = 0;
    for (TopoMeshEdge e = mesh.firstEdge(); !e.isNull(); e = e.next()) {
        if (getEdgeFeatureMark(e) == 0 || (!e.twin().isNull() && e.twin() < e))
            continue;
        ++count;
        ++degree[e.origin()];
        ++degree[e.dest()];
    }
    *featureEdges = count;
    for (auto& kv : degree)
        if (kv.second != 2)
            return false;
    return count > 0;
}

std::vector<double> positions(const TopoMesh& mesh)
{
    std::vector<double> out;
    for (TopoMeshVertex v = mesh.firstVertex(); !v.isNull(); v = v.next())
        out.insert(out.end(), {v.point().x, v.point().y, v.point().z});
    return out;
}

// Flips every fifth interior non-feature edge so that valences leave 6.
void scrambleValences(TopoMesh& mesh)
{
    std::vector<TopoMeshEdge> picks;
    int k = 0;
    for (TopoMeshEdge e = mesh.firstEdge(); !e.isNull(); e = e.next())
        if (!e.twin().isNull() && e < e.twin() && getEdgeFeatureMark(e) == 0 && ++k % 5 == 0)
            picks.push_back(e);
    for (TopoMeshEdge e : picks)
        mesh.swapEdge(e);
}

void writeObj(const std::string& path, const TopoMesh& mesh)
{
    std::ofstream out(path);
    out.precision(17);
    std::map<TopoMeshVertex, int> index;
    int next = 1;
    for (TopoMeshVertex v = mesh.firstVertex(); !v.isNull(); v = v.next()) {
        index[v] = next++;
        out << "v " << v.point().x << " " << v.point().y << " " << v.point().z << "\n";
    }
    for (TopoMeshFace f = mesh.firstFace(); !f.isNull(); f = f.next()) {
        out << "f";
        for (TopoMeshVertex v : faceVertices(f)) out << " " << index[v];
        out << "\n";
    }
}

// The surface a remesher starts from, kept as a file while the test measures against it.
struct InputSurface {
    std::string path;
    InputSurface(const TopoMesh& mesh, const std::string& name)
        : path(std::string(MW_BINARY_DIR) + "/remesh_input_" + name + ".obj")
    {
        writeObj(path, mesh);
    }
    ~InputSurface() { std::remove(path.c_str()); }
    InputSurface(const InputSurface&) = delete;
    InputSurface& operator=(const InputSurface&) = delete;
};

// Largest distances from the vertices of results to their input surfaces, measured by
// open3d's raycasting scene in one python run for all of them (the import is most of a
// run's cost). Each result is written when it is added; expectAllNear judges them.
class NearInputJudge {
public:
    ~NearInputJudge()
    {
        for (const Entry& e : m_entries) std::remove(e.result.c_str());
    }
    void add(const TopoMesh& result, const std::shared_ptr<InputSurface>& input, double limit, const std::string& name)
    {
        const std::string path = std::string(MW_BINARY_DIR) + "/remesh_result_" + name + ".obj";
        writeObj(path, result);
        m_entries.push_back({path, input, limit, name});
    }
    void expectAllNear()
    {
        if (m_entries.empty()) return;
        std::vector<std::pair<std::string, std::string>> pairs;
        for (const Entry& e : m_entries) pairs.emplace_back(e.result, e.input->path);
        const std::vector<double> distances = testmesh::judgedOneSidedDistances(pairs);
        for (size_t i = 0; i < m_entries.size(); ++i) {
            const Entry& e = m_entries[i];
            const double d = distances[i];
            if (d < 0) {
                mwtest::NoteMissingJudge("python3 open3d (one-sided distance of " + e.name + ")");
                continue;
            }
            EXPECT_LT(d, e.limit) << e.name;
        }
    }

private:
    struct Entry {
        std::string result;
        std::shared_ptr<InputSurface> input;
        double limit;
        std::string name;
    };
    std::vector<Entry> m_entries;
};

TopoMeshVertex interiorVertexNear(TopoMesh& mesh, const Point& p)
{
    TopoMeshVertex best;
    double d = 1e30;
    for (TopoMeshVertex v = mesh.firstVertex(); !v.isNull(); v = v.next())
        if (!v.onBoundary() && (v.point() - p).length() < d) {
            d = (v.point() - p).length();
            best = v;
        }
    return best;
}

} // namespace

TEST(AdaptiveSubdivisionLevels, CurvatureAgainstEdgeLength)
{
    // On the grid plane an interior vertex's edges average h (4 + 2 sqrt 2) / 6.
    const double perSpacing = (4 + 2 * std::sqrt(2.0)) / 6;
    struct Case {
        double average;
        float curvature;
        unsigned level;
    } cases[] = {{0.5, 1.0f, 1}, {0.8, 1.0f, 2}, {0.3, 1.0f, 0}, {5.0, 0.0f, 0}, {5.0, 5e-6f, 0}};
    for (const Case& c : cases) {
        const double h = c.average / perSpacing;
        TopoMesh mesh;
        testmesh::buildTopoMesh(testmesh::plane(6 * h, 6), mesh);
        std::vector<float> a(mesh.numVertices(), c.curvature), b(1, 99.0f);
        kx::vector<float> curvA(a.begin(), a.end()), curvB(b.begin(), b.end());
        tess::calculateFaceSubdLevelForAdaptiveSubd(mesh, curvA, curvB, 1.0f);
        TopoMeshVertex centre = interiorVertexNear(mesh, Point(3 * h, 3 * h, 0));
        ASSERT_NEAR(averageEdgeLength(centre), c.average, 1e-9);
        EXPECT_EQ(getVertexSubdLevel(centre), c.level) << c.average << " " << c.curvature;
        EXPECT_EQ(curvA.size(), a.size()) << "given lists are not recomputed";
        // Faces on the boundary get no curvature level.
        for (TopoMeshFace f = mesh.firstFace(); !f.isNull(); f = f.next())
            for (TopoMeshEdge h2 : faceEdges(f))
                if (h2.origin().onBoundary()) {
                    EXPECT_LE(getFaceSubdLevel(f), 1) << "only neighbour raising reaches the border";
                }
    }
}

TEST(AdaptiveSubdivisionLevels, LoneLevelIsSmoothedAway)
{
    TopoMesh mesh;
    testmesh::buildTopoMesh(testmesh::plane(1.0, 4), mesh);
    for (TopoMeshFace f = mesh.firstFace(); !f.isNull(); f = f.next())
        setFaceSubdLevel(f, 0);
    // An interior face with three neighbours.
    TopoMeshFace lone;
    for (TopoMeshFace f = mesh.firstFace(); !f.isNull() && lone.isNull(); f = f.next()) {
        bool inner = true;
        for (TopoMeshEdge h : faceEdges(f))
            inner = inner && !h.twin().isNull();
        if (inner)
            lone = f;
    }
    ASSERT_FALSE(lone.isNull());
    setFaceSubdLevel(lone, 1);
    tess::smoothTessLevels(mesh);
    for (TopoMeshFace f = mesh.firstFace(); !f.isNull(); f = f.next())
        EXPECT_EQ(getFaceSubdLevel(f), 0);

    // A uniform level survives smoothing.
    for (TopoMeshFace f = mesh.firstFace(); !f.isNull(); f = f.next())
        setFaceSubdLevel(f, 2);
    tess::smoothTessLevels(mesh);
    for (TopoMeshFace f = mesh.firstFace(); !f.isNull(); f = f.next())
        EXPECT_EQ(getFaceSubdLevel(f), 2);
}

TEST(AdaptiveSubdivision, RedGreenTemplates)
{
    // Strip T0 = (p0 p1 p2), T1 = (p1 p3 p2), T2 = (p1 p4 p3); T1 shares a side with each.
    TopoMesh mesh;
    TopoMeshVertex p[5];
    Point pts[5] = {{0, 0, 0}, {1, 0, 0}, {0.5, 1, 0}, {1.5, 1, 0}, {2, 0, 0}};
    for (int i = 0; i < 5; ++i)
        p[i] = mesh.allocVertex(pts[i]);
    TopoMeshFace t0 = mesh.allocFace({p[0], p[1], p[2]});
    TopoMeshFace t1 = mesh.allocFace({p[1], p[3], p[2]});
    TopoMeshFace t2 = mesh.allocFace({p[1], p[4], p[3]});
    kxGeom::meshTwin(mesh);
    resetMetadata(mesh);
    setFaceSubdLevel(t0, 1);
    setFaceSubdLevel(t1, 0);
    setFaceSubdLevel(t2, 1);
    kx::vector<tess::NewVertex> added;
    tess::adaptiveSubd(mesh, added);
    ASSERT_TRUE(mesh.isConsistent());
    EXPECT_TRUE(allTriangles(mesh)) << "the triangle-and-quad of T1 is split at once";
    EXPECT_EQ(added.size(), 6u);
    EXPECT_EQ(mesh.numVertices(), 11);
    EXPECT_EQ(mesh.numFaces(), 4 + 3 + 4);
    EXPECT_EQ(euler(mesh), 1);
    int boundaryRecords = 0;
    for (const tess::NewVertex& nv : added) {
        Point mid = (nv.fromVertex.point() + nv.toVertex.point()) * 0.5;
        EXPECT_NEAR((nv.vertex.point() - mid).length(), 0.0, 1e-12);
        boundaryRecords += nv.isFeatureOrBoundary;
    }
    EXPECT_EQ(boundaryRecords, 4);

    // Level 2 recurses: every face of the first step is cut once more.
    TopoMesh one;
    TopoMeshVertex q[3] = {one.allocVertex(Point(0, 0, 0)), one.allocVertex(Point(1, 0, 0)), one.allocVertex(Point(0, 1, 0))};
    TopoMeshFace f = one.allocFace({q[0], q[1], q[2]});
    kxGeom::meshTwin(one);
    resetMetadata(one);
    setFaceSubdLevel(f, 2);
    added.clear();
    tess::adaptiveSubd(one, added);
    EXPECT_TRUE(one.isConsistent());
    EXPECT_EQ(one.numFaces(), 16);
    EXPECT_EQ(one.numVertices(), 15);
}

TEST(IsotropicRemeshThresholds, SplitAndCollapseLengths)
{
    // Two triangles on a shared interior edge of length l.
    struct SplitCase {
        double l;
        bool split;
    } splits[] = {{1.34, true}, {1.33, false}};
    for (const SplitCase& c : splits) {
        TopoMesh mesh;
        TopoMeshVertex a = mesh.allocVertex(Point(0, 0, 0)), b = mesh.allocVertex(Point(c.l, 0, 0));
        TopoMeshVertex up = mesh.allocVertex(Point(c.l / 2, 0.5, 0)), dn = mesh.allocVertex(Point(c.l / 2, -0.5, 0));
        mesh.allocFace({a, b, up});
        mesh.allocFace({b, a, dn});
        kxGeom::meshTwin(mesh);
        resetMetadata(mesh);
        tess::reduceLongEdgeBySplitEdge(mesh, 1.0, 4.0 / 3.0, false);
        EXPECT_EQ(mesh.numVertices(), c.split ? 5 : 4) << c.l;
        EXPECT_EQ(mesh.numFaces(), c.split ? 4 : 2) << c.l;
        EXPECT_TRUE(allTriangles(mesh));
    }

    // Interior edge a-b of length l inside a ring of eight boundary vertices.
    struct CollapseCase {
        const char* name;
        double l;
        int featureLine; // 0 none, 1 along a-b, 2 across a (through T and B)
        bool collapsed;
    } collapses[] = {
        {"0.49 collapses", 0.49, 0, true},
        {"0.5 stays", 0.5, 0, false},
        {"along a feature line", 0.49, 1, true},
        {"across a feature line", 0.49, 2, false},
    };
    for (const CollapseCase& c : collapses) {
        TopoMesh mesh;
        auto V = [&](double x, double y) { return mesh.allocVertex(Point(x, y, 0)); };
        TopoMeshVertex a = V(-c.l / 2, 0), b = V(c.l / 2, 0);
        TopoMeshVertex T = V(0, 1), UL = V(-1, 0.8), L = V(-1.5, 0), LL = V(-1, -0.8), B = V(0, -1), LR = V(1, -0.8),
                       R = V(1.5, 0), UR = V(1, 0.8);
        for (auto tri : std::vector<std::vector<TopoMeshVertex>>{{a, T, UL}, {a, UL, L}, {a, L, LL}, {a, LL, B}, {a, B, b},
                                                                 {a, b, T}, {b, B, LR}, {b, LR, R}, {b, R, UR}, {b, UR, T}})
            mesh.allocFace(tri);
        kxGeom::meshTwin(mesh);
        resetMetadata(mesh);
        if (c.featureLine == 1)
            for (auto pr : {std::make_pair(L, a), std::make_pair(a, b), std::make_pair(b, R)})
                setEdgeFeatureMark(mesh.findEdge(pr.first, pr.second), 3);
        if (c.featureLine == 2)
            for (auto pr : {std::make_pair(T, a), std::make_pair(a, B)})
                setEdgeFeatureMark(mesh.findEdge(pr.first, pr.second), 3);
        tess::collapseShortEdge(mesh, 0.5, 4.0 / 3.0);
        ASSERT_TRUE(mesh.isConsistent()) << c.name;
        EXPECT_EQ(mesh.numVertices(), c.collapsed ? 9 : 10) << c.name;
        EXPECT_TRUE(allTriangles(mesh)) << c.name;
        if (c.featureLine == 1 && c.collapsed) {
            int n = 0;
            EXPECT_TRUE(featureChainsClosed(mesh, &n) || n == 2) << "the line L - kept vertex - R survives";
            EXPECT_EQ(n, 2) << c.name;
        }
    }
}

TEST(IsotropicRemeshThresholds, SwapTowardValenceSix)
{
    TopoMesh mesh;
    testmesh::buildTopoMesh(testmesh::plane(1.0, 8), mesh);
    resetMetadata(mesh);
    // An interior edge between two valence-6 vertices whose opposite corners have valence 6.
    TopoMeshVertex a = interiorVertexNear(mesh, Point(0.5, 0.5, 0));
    TopoMeshEdge e = a.edge();
    while (e.dest().onBoundary())
        e = e.prevInFace().twin();
    ASSERT_EQ(a.valence(), 6);
    ASSERT_EQ(e.dest().valence(), 6);
    EXPECT_FALSE(tess::isEdgeSwapable(e)) << "valences 6, 6, 6, 6";
    TopoMeshVertex c = e.prevInFace().origin(), d = e.twin().prevInFace().origin();
    ASSERT_TRUE(mesh.swapEdge(e));
    TopoMeshEdge flipped = mesh.findEdge(c, d);
    ASSERT_FALSE(flipped.isNull());
    EXPECT_EQ(flipped.origin().valence(), 7);
    EXPECT_EQ(flipped.dest().valence(), 7);
    EXPECT_TRUE(tess::isEdgeSwapable(flipped)) << "valences 7, 7, 5, 5";
    setEdgeFeatureMark(flipped, 1);
    tess::reduceHighValence(mesh);
    EXPECT_FALSE(mesh.findEdge(c, d).isNull()) << "a feature edge is never flipped";
    setEdgeFeatureMark(flipped, 0);
    tess::reduceHighValence(mesh);
    EXPECT_TRUE(mesh.findEdge(c, d).isNull());
    EXPECT_EQ(a.valence(), 6);
}

TEST(IsotropicRemesh, TorusAndNoisySurfaceKeepTopologyFeaturesAndShape)
{
    const double R = 1.0, r = 0.4;
    struct Case {
        const char* name;
        testmesh::Mesh input;
        bool torus;
    } cases[] = {{"torus", testmesh::torus(R, r, 40, 16), true}, {"noisy surface", testmesh::noisyBumpySphere(3), false}};
    NearInputJudge judge;
    for (Case& c : cases) {
        TopoMesh mesh;
        testmesh::buildTopoMesh(c.input, mesh);
        resetMetadata(mesh);
        const double diag = testmesh::diagonal(c.input);
        if (c.torus) {
            ASSERT_GT(markEquator(mesh, R, r), 0);
        }
        scrambleValences(mesh);
        const auto remeshInput = std::make_shared<InputSurface>(mesh, std::string(c.name) + "_remesh");
        double inputDeviation = 0;
        // Points of the input surface lie at most about the face-centre sag off the torus.
        if (c.torus)
            for (TopoMeshFace f = mesh.firstFace(); !f.isNull(); f = f.next()) {
                Point centre;
                for (TopoMeshVertex v : faceVertices(f))
                    centre += v.point() / 3.0;
                inputDeviation = std::max(inputDeviation, torusDistance(centre, R, r));
            }
        const int chi = euler(mesh);
        const double L = 0.8 * averageEdgeLength(mesh);
        Shares before = shares(mesh, L);

        kx::vector<tess::NewVertex> added;
        tess::triangleIsotropicRemesh(mesh, float(L), true, false, 0, true, true, false, added);
        ASSERT_TRUE(mesh.isConsistent()) << c.name;
        EXPECT_TRUE(allTriangles(mesh)) << c.name;
        EXPECT_EQ(euler(mesh), chi) << c.name;
        Shares after = shares(mesh, L);
        EXPECT_GT(after.inRange, before.inRange) << c.name;
        EXPECT_GT(after.valence6, before.valence6) << c.name;
        judge.add(mesh, remeshInput, 0.005 * diag, std::string(c.name) + "_remeshed");
        if (c.torus) {
            int n = 0;
            EXPECT_TRUE(featureChainsClosed(mesh, &n)) << "the equator stays one closed chain";
            for (TopoMeshVertex v = mesh.firstVertex(); !v.isNull(); v = v.next())
                ASSERT_LE(torusDistance(v.point(), R, r), inputDeviation + 0.005 * diag) << c.name;
        }

        // Adaptive subdivision of the same input: its new vertices lie on the input faces.
        TopoMesh fresh;
        testmesh::buildTopoMesh(c.input, fresh);
        resetMetadata(fresh);
        if (c.torus)
            markEquator(fresh, R, r);
        scrambleValences(fresh);
        const auto subdivisionInput = std::make_shared<InputSurface>(fresh, std::string(c.name) + "_subdivision");
        const int faces = fresh.numFaces();
        kx::vector<float> ca, cb;
        added.clear();
        tess::adaptiveTessHighCurvatureRegion(fresh, ca, cb, false, 3.0f, added);
        ASSERT_TRUE(fresh.isConsistent()) << c.name;
        EXPECT_TRUE(allTriangles(fresh)) << c.name;
        EXPECT_EQ(euler(fresh), chi) << c.name;
        EXPECT_GT(fresh.numFaces(), faces) << c.name;
        EXPECT_FALSE(added.empty()) << c.name;
        EXPECT_EQ(int(ca.size()), fresh.numVertices() - int(added.size())) << c.name;
        judge.add(fresh, subdivisionInput, 0.005 * diag, std::string(c.name) + "_subdivided");
        if (c.torus) {
            int n = 0;
            EXPECT_TRUE(featureChainsClosed(fresh, &n)) << c.name;
            for (TopoMeshVertex v = fresh.firstVertex(); !v.isNull(); v = v.next())
                ASSERT_LE(torusDistance(v.point(), R, r), inputDeviation + 0.005 * diag) << c.name;
        }
    }
    judge.expectAllNear();
}

TEST(IsotropicRemesh, RunsAreRepeatable)
{
    std::vector<double> first;
    for (int run = 0; run < 2; ++run) {
        TopoMesh mesh;
        testmesh::buildTopoMesh(testmesh::noisyBumpySphere(3), mesh);
        resetMetadata(mesh);
        kx::vector<tess::NewVertex> added;
        tess::triangleIsotropicRemesh(mesh, float(0.7 * averageEdgeLength(mesh)), true, false, 1, true, true, true, added);
        std::vector<double> p = positions(mesh);
        if (run == 0)
            first = p;
        else
            EXPECT_TRUE(p.size() == first.size() && std::memcmp(p.data(), first.data(), p.size() * sizeof(double)) == 0);
    }
}
