// Degenerate and awkward inputs through phases 3 to 27: every run ends, by success, a
// failed phase or a RetopoError, and leaves no value that is not a number.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "TestMeshes.h"
#include "retopology/include/Interface.h"
#include "retopology/include/State.h"
#include "retopology/include/UtilMetadata.h"
#include "retopology/include/UtilTime.h"

using namespace Retopo;

namespace {
void quiet(const char*) {}

testmesh::Mesh slimStrip()
{
    testmesh::Mesh m;
    for (int i = 0; i <= 6; ++i) {
        m.points.push_back({i * 0.2, 0, 0});
        m.points.push_back({i * 0.2 + 0.1, 1e-7, 0});
    }
    for (int i = 0; i < 6; ++i) {
        const int a = 2 * i;
        m.triangles.push_back({a, a + 2, a + 1});
        m.triangles.push_back({a + 1, a + 2, a + 3});
    }
    return m;
}

testmesh::Mesh jitteredPlane(unsigned seed)
{
    testmesh::Mesh m = testmesh::plane(1.0, 4);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(m.points.size()) - 1);
    std::uniform_real_distribution<double> jitter(-0.05, 0.05);
    for (auto& p : m.points) p = {p[0] + jitter(rng), p[1] + jitter(rng), jitter(rng)};
    for (int k = 0; k < 5; ++k) m.points[pick(rng)] = m.points[pick(rng)]; // coincident vertices
    m.points.push_back({5, 5, 5});                                         // isolated vertex
    return m;
}

testmesh::Mesh twoIslands()
{
    testmesh::Mesh a = testmesh::icosphere(1), b = testmesh::icosphere(1);
    const int offset = static_cast<int>(a.points.size());
    for (auto p : b.points) a.points.push_back({p[0] + 30, p[1], p[2]}); // far apart: coarse bounds
    for (auto t : b.triangles) a.triangles.push_back({t[0] + offset, t[1] + offset, t[2] + offset});
    return a;
}

testmesh::Mesh pinched()
{
    testmesh::Mesh m;
    m.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 1, 0}, {2, 2, 0}, {1, 2, 0}};
    m.triangles = {{0, 1, 2}, {0, 2, 3}, {2, 4, 5}, {2, 5, 6}};
    return m;
}

testmesh::Mesh zeroArea()
{
    testmesh::Mesh m = testmesh::plane(1.0, 3);
    m.points[5] = m.points[6]; // a collapsed edge: two faces of zero area
    m.points.push_back({0.5, 0.5, 0});
    m.points.push_back({0.6, 0.5, 0});
    m.points.push_back({0.7, 0.5, 0});
    const int n = static_cast<int>(m.points.size());
    m.triangles.push_back({n - 3, n - 2, n - 1}); // collinear corners, an island of its own
    return m;
}
} // namespace

TEST(FieldRobustness, AwkwardMeshesEndEveryRun)
{
    struct Case {
        std::string name;
        testmesh::Mesh mesh;
        int islands;
    };
    std::vector<Case> cases = {{"slim", slimStrip(), 1},     {"zero area", zeroArea(), 2},   {"two islands", twoIslands(), 2},
                               {"pinched", pinched(), 1},   {"one triangle", {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}}, 1}};
    for (unsigned seed = 1; seed <= 2; ++seed) cases.push_back({"jittered " + std::to_string(seed), jitteredPlane(seed), 1});
    for (auto& c : cases)
        for (bool tessellate : {false, true}) {
            Interface itf;
            itf.setLogCallback(quiet);
            testmesh::loadInto(c.mesh, itf);
            itf.setIslandCount(c.islands);
            Parameters p;
            p.fTargetFaceCount = 20;
            p.bTessellate = tessellate;
            p.fMinLengthRatio = 0.3f;
            itf.setParameters(p);
            bool ok = false;
            try {
                ok = itf.process(27);
            } catch (RetopoError* e) {
                delete e;
            }
            if (ok) {
                for (auto v = itf.state()->m_pMesh->firstVertex(); !v.isNull(); v = v.next())
                    EXPECT_TRUE(std::isfinite(getVertexScalar(v))) << c.name;
            }
            EXPECT_GT(itf.state()->m_pMesh->numFaces(), 0) << c.name;
        }
}
