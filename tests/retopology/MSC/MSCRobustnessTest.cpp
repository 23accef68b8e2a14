#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "MSCFixtures.h"
#include "retopology/include/UtilTime.h"

using namespace Retopo;

namespace {

struct Shape {
    const char* name;
    testmesh::Mesh mesh;
};

testmesh::Mesh twoIslands()
{
    testmesh::Mesh a = testmesh::plane(1.0, 5);
    const int n = static_cast<int>(a.points.size());
    testmesh::Mesh out = a;
    for (auto p : a.points) out.points.push_back({p[0] + 3, p[1], p[2]});
    for (auto t : a.triangles) out.triangles.push_back({t[0] + n, t[1] + n, t[2] + n});
    return out;
}

// A grid folded sharply along its middle column.
testmesh::Mesh fold()
{
    testmesh::Mesh m = testmesh::plane(1.0, 8);
    for (auto& p : m.points)
        if (p[0] > 0.5) {
            const double d = p[0] - 0.5;
            p = {0.5 - d * std::cos(0.3), p[1], d * std::sin(0.3)};
        }
    return m;
}

// Two grids sharing one corner vertex: a pinched boundary.
testmesh::Mesh pinched()
{
    testmesh::Mesh a = testmesh::plane(1.0, 4);
    const int n = static_cast<int>(a.points.size());
    testmesh::Mesh out = a;
    const int corner = n - 1; // (1, 1)
    std::vector<int> map(n);
    for (int k = 0; k < n; ++k) {
        if (k == 0) {
            map[k] = corner;
            continue;
        }
        map[k] = static_cast<int>(out.points.size());
        out.points.push_back({a.points[k][0] + 1, a.points[k][1] + 1, a.points[k][2]});
    }
    for (auto t : a.triangles) out.triangles.push_back({map[t[0]], map[t[1]], map[t[2]]});
    return out;
}

std::vector<Shape> shapes()
{
    return {{"grid", testmesh::plane(1.0, 7)},      {"islands", twoIslands()},
            {"cylinder", testmesh::cylinder(1.0, 1.0, 10, 6)}, {"fold", fold()},
            {"pinched", pinched()},                  {"torus", testmesh::torus(1.0, 0.4, 12, 8)},
            {"sphere", testmesh::icosphere(2)}};
}

// Runs phases 31 to 36 straight on the complex; an error must be a RetopoError and
// a finished run must leave a consistent complex.
std::string run(const testmesh::Mesh& m, unsigned seed, int field, int& reached)
{
    reached = 30;
    kxGeom::TopoMesh mesh;
    testmesh::buildTopoMesh(m, mesh);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1, 1);
    for (auto v = mesh.firstVertex(); !v.isNull(); v = v.next()) {
        const kxLinear::Point& p = v.point();
        float s = 0;
        switch (field) {
        case 0: s = u(rng); break;                                                     // noise
        case 1: s = 0.25f; break;                                                      // constant
        case 2: s = static_cast<float>(std::sin(9 * p.x) * std::cos(7 * p.y) + 0.3 * p.z); break;
        default: s = std::round(u(rng) * 2) / 2; break;                                // many ties
        }
        setVertexScalar(v, s);
    }
    std::unique_ptr<MSCImp> msc = msctest::complexOn(mesh);
    try {
        msc->classifyVertices();
        msc->splitMonkeySaddles();
        msc->fixSaddles();
        msc->findPaths();
        msc->traceBoundaryPaths();
        reached = 35;
        CheckArcs(msc.get());
        CheckNodes(msc.get());
        msc->fixMissingPaths();
        reached = 36;
        CheckArcs(msc.get());
        CheckNodes(msc.get());
        CheckJunctions(msc.get());
        CheckVertexUnique(msc.get());
        CheckFaceUnique(msc.get());
        EXPECT_TRUE(mesh.isConsistent());
        return "";
    } catch (RetopoError* e) {
        std::string text = e->message();
        if (!e->vertex().isNull()) msc->removePartialMSC(e->vertex()); // the driver's island retry
        delete e;
        return text;
    }
}

TEST(ComplexRobustness, FuzzedSmallMeshesAndFieldsEndInResultsOrErrors)
{
    for (const Shape& s : shapes())
        for (int field = 0; field < 4; ++field)
            for (unsigned seed = 1; seed <= 3; ++seed) {
                int reached = 0;
                const std::string error = run(s.mesh, seed * 7919u + field, field, reached);
                if (getenv("MSC_FUZZ_LOG") && !error.empty()) fprintf(stderr, "%s %d %u: %s\n", s.name, field, seed, error.c_str());
                // Up to the boundary paths every field finishes on a manifold mesh; a
                // pinched boundary stops with the vertex for the island retry. Regions
                // that need repairs stop phase 36 with a reported error.
                if (std::string(s.name) != "pinched") {
                    EXPECT_GE(reached, 35) << s.name << " " << field << ": " << error;
                }
                if (field == 1) break; // a constant field is the same for every seed
            }
}

TEST(ComplexRobustness, ConstantFieldClassifiesByVertexOrder)
{
    msctest::Grid g(5);
    for (auto v = g.mesh.firstVertex(); !v.isNull(); v = v.next()) setVertexScalar(v, 1.0f);
    auto msc = msctest::complexOn(g.mesh);
    msc->classifyVertices();
    // The first vertex orders below all others: it is the one minimum; the last one
    // orders above all its neighbours.
    EXPECT_EQ(msc->getVertexType(g.mesh.firstVertex()), MSCImp::eMinimum);
    EXPECT_EQ(msc->getVertexType(g.v.back()), MSCImp::eMaximum);
}

} // namespace
