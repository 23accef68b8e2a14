// The quad-mesh retopology tool through the tools controller and the scheduler: clamps, the
// failures before the library, the non-manifold repair in the region's copy, and a written
// quad mesh that another program reads as quads only, the scene left as it was.
#include <gtest/gtest.h>

#include "EditFixtures.h"
#include "tests/OutsideJudge.h"
#include "tests/TestProcess.h"

#include "graphics/tools/ZvmDecimationTool.h"
#include "graphics/tools/ZvmOpenMeshROI.h"
#include "graphics/tools/ZvmRetopoTool.h"
#include "topology/OpenMeshUtility.h"

#include "tests/CgalSurfaceMesh.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/self_intersections.h>
#include <CGAL/Surface_mesh.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <unistd.h>

namespace Zenthor {
namespace Graphics {
namespace EditTest {
namespace {

std::string outputPath(const char* name)
{
    return std::string(MW_BINARY_DIR) + "/retopo_" + std::to_string(::getpid()) + "_" + name;
}

bool exists(const std::string& path)
{
    return std::ifstream(path).good();
}

ZvmRetopoTool* retopoTool(EditScene& s)
{
    auto* tool = dynamic_cast<ZvmRetopoTool*>(s.controller.GetMeshRetopoTool(s.viewport()));
    EXPECT_NE(tool, nullptr);
    return tool;
}

// Corner counts of the OBJ's faces, in file order.
std::vector<int> objFaceSizes(const std::string& path)
{
    std::vector<int> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("f ", 0) != 0)
            continue;
        std::istringstream words(line.substr(2));
        int n = 0;
        for (std::string w; words >> w;)
            ++n;
        out.push_back(n);
    }
    return out;
}

// An icosphere of radius 3 about (4, 4, 4), the icosahedron's faces cut `levels` times in four,
// each coordinate moved by seeded normal noise of noise * radius.
MeshSpec noisyIcosphere(int levels, double noise, unsigned seed)
{
    const double t = (1 + std::sqrt(5.0)) / 2;
    std::vector<std::array<double, 3>> p = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                                            {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    std::vector<std::array<unsigned, 3>> f = {{0, 11, 5}, {0, 5, 1}, {0, 1, 7}, {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
                                              {11, 10, 2}, {10, 7, 6}, {7, 1, 8}, {3, 9, 4}, {3, 4, 2}, {3, 2, 6}, {3, 6, 8},
                                              {3, 8, 9}, {4, 9, 5}, {2, 4, 11}, {6, 2, 10}, {8, 6, 7}, {9, 8, 1}};
    for (int level = 0; level < levels; ++level) {
        std::map<std::pair<unsigned, unsigned>, unsigned> middle;
        auto mid = [&](unsigned a, unsigned b) {
            const auto key = std::make_pair(std::min(a, b), std::max(a, b));
            const auto found = middle.find(key);
            if (found != middle.end())
                return found->second;
            p.push_back({(p[a][0] + p[b][0]) / 2, (p[a][1] + p[b][1]) / 2, (p[a][2] + p[b][2]) / 2});
            return middle[key] = unsigned(p.size() - 1);
        };
        std::vector<std::array<unsigned, 3>> next;
        for (const auto& t3 : f) {
            const unsigned a = mid(t3[0], t3[1]), b = mid(t3[1], t3[2]), c = mid(t3[2], t3[0]);
            next.insert(next.end(), {{t3[0], a, c}, {t3[1], b, a}, {t3[2], c, b}, {a, b, c}});
        }
        f.swap(next);
    }
    const double radius = 3;
    std::mt19937 rng(seed);
    std::normal_distribution<double> jitter(0, noise * radius);
    MeshSpec m;
    for (const auto& q : p) {
        const double l = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
        for (int c = 0; c < 3; ++c)
            m.xyz.push_back(float(4 + radius * q[c] / l + (noise > 0 ? jitter(rng) : 0)));
    }
    for (const auto& t3 : f)
        m.tris.insert(m.tris.end(), {t3[0], t3[1], t3[2]});
    return m;
}

struct ObjMesh {
    std::vector<std::array<double, 3>> points;
    std::vector<std::vector<int>> faces; // 0-based corners
};

ObjMesh readObj(const std::string& path)
{
    ObjMesh m;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "v") {
            std::array<double, 3> q{};
            words >> q[0] >> q[1] >> q[2];
            m.points.push_back(q);
        } else if (kind == "f") {
            std::vector<int> face;
            for (std::string w; words >> w;)
                face.push_back(std::atoi(w.c_str()) - 1);
            m.faces.push_back(face);
        }
    }
    return m;
}

// Pairs of quads whose triangles cross, as CGAL finds them with every quad cut along its first
// diagonal (corners 0-2) and, separately, along its second (1-3): a viewer may take either.
std::set<std::pair<int, int>> crossingQuadPairs(const ObjMesh& m)
{
    typedef CGAL::Surface_mesh<CGAL::Exact_predicates_inexact_constructions_kernel::Point_3> Mesh;
    std::set<std::pair<int, int>> out;
    for (int diagonal = 0; diagonal < 2; ++diagonal) {
        std::vector<std::array<int, 3>> triangles;
        std::vector<int> quadOf;
        for (std::size_t f = 0; f < m.faces.size(); ++f) {
            const std::vector<int>& q = m.faces[f];
            if (q.size() != 4)
                continue;
            const int k = diagonal;
            triangles.push_back({q[k], q[k + 1], q[(k + 2) % 4]});
            triangles.push_back({q[k], q[(k + 2) % 4], q[(k + 3) % 4]});
            quadOf.insert(quadOf.end(), {int(f), int(f)});
        }
        Mesh mesh;
        CgalSurfaceMesh::AddTriangles(mesh, m.points, triangles);
        EXPECT_EQ(mesh.number_of_faces(), triangles.size()) << "triangles CGAL refused (diagonal " << diagonal << ")";
        std::vector<std::pair<Mesh::Face_index, Mesh::Face_index>> pairs;
        CGAL::Polygon_mesh_processing::self_intersections(mesh, std::back_inserter(pairs));
        for (const auto& pair : pairs) {
            const int a = quadOf[std::size_t(pair.first)], b = quadOf[std::size_t(pair.second)];
            out.insert({std::min(a, b), std::max(a, b)});
        }
    }
    return out;
}

// Every edge in exactly two quads, once each way, and a sphere's Euler characteristic.
void expectClosedQuads(const ObjMesh& m)
{
    std::set<std::pair<int, int>> directed;
    int repeated = 0;
    for (const auto& q : m.faces) {
        ASSERT_EQ(q.size(), 4u);
        for (int j = 0; j < 4; ++j) {
            ASSERT_GE(q[j], 0);
            ASSERT_LT(q[j], int(m.points.size()));
            repeated += directed.insert({q[j], q[(j + 1) % 4]}).second ? 0 : 1;
        }
    }
    EXPECT_EQ(repeated, 0) << "edges used twice the same way";
    int open = 0;
    for (const auto& e : directed)
        open += directed.count({e.second, e.first}) ? 0 : 1;
    EXPECT_EQ(open, 0) << "edges with one quad";
    const long edges = long(directed.size()) / 2;
    EXPECT_EQ(long(m.points.size()) - edges + long(m.faces.size()), 2);
}

TEST(RetopoTool, SettersClampToTheirRanges)
{
    EditScene s;
    ZvmRetopoTool* tool = retopoTool(s);
    EXPECT_EQ(tool->MaxSupportedFaceCount(), 700000);
    EXPECT_EQ(tool->TargetBaseFaceCount(), 3000);
    EXPECT_FLOAT_EQ(tool->TargetFaceUniformity(), 1.0f);
    EXPECT_STREQ(tool->OutputFileName(), L"");
    const std::pair<int, int> counts[] = {{0, 1}, {-5, 1}, {1, 1}, {4321, 4321}, {8000, 8000}, {9000, 8000}};
    for (const auto& c : counts) {
        tool->TargetBaseFaceCount(c.first);
        EXPECT_EQ(tool->TargetBaseFaceCount(), c.second) << c.first;
    }
    const std::pair<float, float> uniformity[] = {{-0.5f, 0.0f}, {0.0f, 0.0f}, {0.3f, 0.3f}, {1.0f, 1.0f}, {2.0f, 1.0f},
                                                  {std::nanf(""), 0.0f}};
    for (const auto& u : uniformity) {
        tool->TargetFaceUniformity(u.first);
        EXPECT_FLOAT_EQ(tool->TargetFaceUniformity(), u.second) << u.first;
    }
    tool->OutputFileName(L"a.obj");
    EXPECT_STREQ(tool->OutputFileName(), L"a.obj");
    tool->OutputFileName(nullptr);
    EXPECT_STREQ(tool->OutputFileName(), L"");
    s.controller.DeleteTool(tool);
}

TEST(RetopoTool, RunsThatFailBeforeTheExportWriteNothingAndLeaveTheScene)
{
    // An empty name on a real model; a model without faces, which the library cannot lay out;
    // a quad mesh for a folder that does not exist, which the writer cannot write. Only the
    // second is a failed layout.
    struct Run {
        EOperationStatus status;
        bool layoutFailed;
    };
    auto run = [](EditScene& scene, ZvmRetopoTool* tool) {
        tool->StartOperation();
        scene.awaitEnd(tool);
        scene.scene()->syncChanges();
        tool->EndOperation();
        const Run r{tool->OperationStatus(), tool->LayoutFailed()};
        scene.controller.DeleteTool(tool);
        return r;
    };
    SphereScene s({});
    const auto before = cellHashes(s.model());
    const Run unnamed = run(s, retopoTool(s));
    EXPECT_EQ(unnamed.status, StatusFailed);
    EXPECT_FALSE(unnamed.layoutFailed);
    EditScene empty;
    const std::string path = outputPath("empty.obj");
    ZvmRetopoTool* tool = retopoTool(empty);
    tool->OutputFileName(std::wstring(path.begin(), path.end()).c_str());
    const Run nothing = run(empty, tool);
    EXPECT_EQ(nothing.status, StatusFailed);
    EXPECT_TRUE(nothing.layoutFailed);
    EXPECT_FALSE(exists(path));
    const std::string nowhere = outputPath("no such folder/sphere.obj");
    ZvmRetopoTool* unwritable = retopoTool(s);
    unwritable->OutputFileName(std::wstring(nowhere.begin(), nowhere.end()).c_str());
    unwritable->TargetBaseFaceCount(100);
    const Run unwritten = run(s, unwritable);
    EXPECT_EQ(unwritten.status, StatusFailed);
    EXPECT_FALSE(unwritten.layoutFailed) << "a file that cannot be written is no failed layout";
    EXPECT_FALSE(exists(nowhere));
    EXPECT_EQ(cellHashes(s.model()), before);
    EXPECT_EQ(s.undoSteps(), 0);
}

TEST(RetopoTool, ValidationRepairsOnlyTheRegionsCopyAndRefusesTooManyFaces)
{
    // Two sphere cells of the same scene joined at one extra fan: a second sheet through
    // one sphere vertex makes it non-manifold.
    SphereScene s({});
    const unsigned apex = 1 + 4 * Sphere::kSectors + 4; // ring 5, sector 4
    const float* a = &s.sphere.xyz[3 * apex];
    MeshSpec fan({a[0], a[1], a[2], a[0] + 2, a[1], a[2], a[0] + 2, a[1] + 2, a[2], a[0], a[1] + 2, a[2] + 2},
                 {0, 1, 2, 0, 2, 3});
    s.s.addCell(fan, 1);
    s.scene()->syncChanges();
    const auto before = cellHashes(s.model());

    ZvmRetopoTool* tool = retopoTool(s);
    tool->StartOperation();
    tool->BuildROI();
    auto* region = dynamic_cast<ZvmOpenMeshROI*>(tool->GetROI());
    ASSERT_NE(region, nullptr);
    ASSERT_TRUE(region->mMesh);
    ASSERT_TRUE(Topology::OpenMeshUtility::HasNonManifoldVertices(*region->mMesh));
    const std::size_t faces = region->mMesh->n_faces();
    EXPECT_TRUE(tool->ValidateMesh());
    EXPECT_FALSE(Topology::OpenMeshUtility::HasNonManifoldVertices(*region->mMesh));
    EXPECT_LT(region->mMesh->n_faces(), faces);
    EXPECT_EQ(cellHashes(s.model()), before);

    // Exactly the limit passes, one face more is refused before any repair.
    for (std::size_t n : {std::size_t(700000), std::size_t(700001)}) {
        auto* big = new ZvmOpenMeshROI(s.scene());
        ZvmOpenMeshROI::Mesh& m = *big->mMesh;
        // A strip of triangles over two rows of vertices.
        const std::size_t columns = n / 2 + 2;
        std::vector<OpenMesh::VertexHandle> row0, row1;
        for (std::size_t i = 0; i < columns; ++i) {
            row0.push_back(m.add_vertex({float(i), 0, 0}));
            row1.push_back(m.add_vertex({float(i), 1, 0}));
        }
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t i = k / 2;
            if (k % 2 == 0)
                m.add_face(row0[i], row0[i + 1], row1[i + 1]);
            else
                m.add_face(row0[i], row1[i + 1], row1[i]);
        }
        ASSERT_EQ(m.n_faces(), n);
        tool->SetROI(big);
        EXPECT_EQ(tool->ValidateMesh(), n == 700000) << n;
        EXPECT_EQ(m.n_faces(), n); // nothing to repair, nothing removed
    }
    tool->SetROI(nullptr);
    s.controller.DeleteTool(tool);
}

TEST(RetopoTool, WritesAQuadMeshFileAndLeavesTheModelAsItWas)
{
    SphereScene s({});
    const auto before = cellHashes(s.model());
    const std::string path = outputPath("sphere.obj");
    std::remove(path.c_str());
    ZvmRetopoTool* tool = retopoTool(s);
    tool->OutputFileName(std::wstring(path.begin(), path.end()).c_str());
    tool->TargetBaseFaceCount(100);
    tool->TargetFaceUniformity(0.5f);
    tool->StartOperation();
    const std::size_t heard = s.reactor.heard.size();
    s.awaitEnd(tool);
    ASSERT_EQ(s.reactor.heard.size(), heard + 1);
    EXPECT_EQ(tool->OperationStatus(), StatusOk);
    // The library was given the face size of the model's area over the target count.
    const double area = 4 * 3.14159265358979 * 9; // a sphere of radius 3, slightly more than its facets
    EXPECT_NEAR(tool->LastFaceSize(), std::sqrt(area / 100), 0.05);
    EXPECT_EQ(tool->LastIslandCount(), 1);
    s.controller.DeleteTool(tool);

    const std::vector<int> sizes = objFaceSizes(path);
    ASSERT_FALSE(sizes.empty());
    for (int n : sizes)
        ASSERT_EQ(n, 4);
    EXPECT_GT(sizes.size(), 25u);
    EXPECT_LT(sizes.size(), 400u);
    EXPECT_EQ(cellHashes(s.model()), before);
    EXPECT_EQ(s.undoSteps(), 0);

    if (::access("/usr/bin/python3", X_OK) != 0)
        MW_SKIP_WITHOUT_JUDGE("no /usr/bin/python3");
    const std::string script = "import sys\n"
                               "try:\n"
                               "    import meshio\n"
                               "except ImportError:\n"
                               "    sys.exit(3)\n"
                               "m = meshio.read(sys.argv[1])\n"
                               "print(' '.join(sorted(set(c.type for c in m.cells))), sum(len(c.data) for c in m.cells))\n";
    std::string out;
    const bool ran = TestTools::capture({"/usr/bin/python3", "-c", script, path}, out);
    if (!ran || out.empty())
        MW_SKIP_WITHOUT_JUDGE("python3 meshio");
    EXPECT_EQ(out, "quad " + std::to_string(sizes.size()) + "\n");
    std::remove(path.c_str());
}

// The library's phases move the tool's progress up to the whole; a cancel asked for before the
// run ends it failed with nothing written.
TEST(RetopoTool, TellsItsProgressAndStopsWhenCancelled)
{
    SphereScene s({});
    const auto before = cellHashes(s.model());
    for (bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "whole run");
        const std::string path = outputPath(cancel ? "cancelled.obj" : "progress.obj");
        std::remove(path.c_str());
        ZvmRetopoTool* tool = retopoTool(s);
        EXPECT_LT(tool->ProgressFraction(), 0.0f) << "a fraction before any run";
        EXPECT_FALSE(tool->CancelRequested());
        tool->OutputFileName(std::wstring(path.begin(), path.end()).c_str());
        tool->TargetBaseFaceCount(100);
        if (cancel)
            tool->RequestCancel();
        tool->StartOperation();
        const std::size_t heard = s.reactor.heard.size();
        s.awaitEnd(tool);
        ASSERT_EQ(s.reactor.heard.size(), heard + 1);
        EXPECT_EQ(tool->OperationStatus(), cancel ? StatusFailed : StatusOk);
        EXPECT_EQ(exists(path), !cancel);
        if (!cancel)
            EXPECT_FLOAT_EQ(tool->ProgressFraction(), 1.0f);
        EXPECT_EQ(tool->CancelRequested(), cancel);
        s.controller.DeleteTool(tool);
        std::remove(path.c_str());
    }
    EXPECT_EQ(cellHashes(s.model()), before);
    EXPECT_EQ(s.undoSteps(), 0);
}

TEST(RetopoTool, AfterADecimationInAChainThatNeverCommits)
{
    // As the canvas exports a quad mesh of a model past the tool's limit: decimation first.
    SphereScene s({});
    const auto before = cellHashes(s.model());
    const std::string path = outputPath("chain.obj");
    std::remove(path.c_str());
    IToolsChainExecutor* chain = s.controller.GetToolsChainExecutor(s.viewport(), false);
    IDecimationTool* decimation = s.controller.GetDecimationTool(s.viewport());
    ASSERT_NE(decimation, nullptr);
    decimation->PreserveTexture(false);
    decimation->SetDecimationPercentage(0.25f);
    ZvmRetopoTool* tool = retopoTool(s);
    tool->OutputFileName(std::wstring(path.begin(), path.end()).c_str());
    tool->TargetBaseFaceCount(100);
    chain->AddTool(decimation);
    chain->AddTool(tool);
    EXPECT_EQ(s.run(chain, nullptr), StatusOk);
    const std::vector<int> sizes = objFaceSizes(path);
    ASSERT_FALSE(sizes.empty());
    for (int n : sizes)
        EXPECT_EQ(n, 4);
    EXPECT_EQ(cellHashes(s.model()), before);
    EXPECT_EQ(s.undoSteps(), 0);
    std::remove(path.c_str());
}

// Spheres with normal noise on their vertices, as scans give them, through the tool as the canvas
// runs it: a closed quad mesh near the target count whose quads do not cross. The noise used to
// rule the curvature estimate, giving several times the quads asked for, and corners that made
// quads concave, whose triangles crossed the neighbours'. The clean sphere stays as good.
TEST(RetopoTool, NoisySpheresGiveClosedQuadMeshesWithoutCrossingQuads)
{
    struct Case {
        int levels;
        double noise; // of the radius
        unsigned seed;
        int target;
    };
    const Case cases[] = {{5, 0.007, 1, 500}, {4, 0.01, 2, 200}, {4, 0.0, 0, 200}};
    for (const Case& c : cases) {
        const std::string name = "levels " + std::to_string(c.levels) + " noise " + std::to_string(c.noise) + " seed " +
                                 std::to_string(c.seed) + " target " + std::to_string(c.target);
        SCOPED_TRACE(name);
        EditScene s;
        s.s.addCell(noisyIcosphere(c.levels, c.noise, c.seed), 0);
        s.s.publish();
        const std::string path = outputPath("noisy.obj");
        std::remove(path.c_str());
        ZvmRetopoTool* tool = retopoTool(s);
        tool->OutputFileName(std::wstring(path.begin(), path.end()).c_str());
        tool->TargetBaseFaceCount(c.target);
        const auto start = std::chrono::steady_clock::now();
        const EOperationStatus status = s.run(tool, nullptr);
        EXPECT_EQ(status, StatusOk);
        if (status != StatusOk)
            continue;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const ObjMesh m = readObj(path);
        std::remove(path.c_str());
        EXPECT_FALSE(m.faces.empty());
        expectClosedQuads(m);
        const std::set<std::pair<int, int>> crossing = crossingQuadPairs(m);
        std::printf("%s: %zu quads, %zu crossing quad pairs, %.1f s\n", name.c_str(), m.faces.size(), crossing.size(), seconds);
        EXPECT_EQ(crossing.size(), 0u);
        EXPECT_GE(m.faces.size(), std::size_t(c.target / 2));
        EXPECT_LE(m.faces.size(), std::size_t(2 * c.target));
    }
}

} // namespace
} // namespace EditTest
} // namespace Graphics
} // namespace Zenthor
