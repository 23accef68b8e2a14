#include <gtest/gtest.h>

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "TestMeshes.h"
#include "retopology/include/Parameters.h"
#include "retopology/include/PrincipalDirections.h"
#include "retopology/include/Tess/TopoMeshCurvature.h"
#include "retopology/include/UtilMetadata.h"
#include "retopology/include/UtilTime.h"

using kxLinear::Vector;

namespace {
struct Estimated {
    kxGeom::TopoMesh mesh;
    double diagonal;
    Estimated(const testmesh::Mesh& m, float ratio)
    {
        testmesh::buildTopoMesh(m, mesh);
        diagonal = testmesh::diagonal(m);
        Retopo::Parameters p;
        p.fReservedRatio = ratio;
        p.FixIllegalParameters();
        CalculatePrincipalDirections(&mesh, static_cast<float>(diagonal), &p, false, false, true);
    }
};

double angleDeg(const Vector& a, const Vector& b)
{
    return std::acos(std::min(1.0, std::fabs(a.normalized() * b.normalized()))) * 180 / M_PI;
}
} // namespace

TEST(PrincipalDirections, AnalyticSurfaces)
{
    {
        Estimated plane(testmesh::plane(1.0, 12), 0.1f);
        for (auto v = plane.mesh.firstVertex(); !v.isNull(); v = v.next()) {
            float k1, k2;
            getVertexPrincipleCurvatures(v, &k1, &k2);
            EXPECT_EQ(k1, 0.0f);
            EXPECT_EQ(k2, 0.0f);
            EXPECT_EQ(getVertexLocalHoleRadius(v), -1.0f);
        }
    }
    {
        Estimated cyl(testmesh::cylinder(1.0, 2.0, 96, 48), 0.04f);
        int checked = 0, good = 0;
        for (auto v = cyl.mesh.firstVertex(); !v.isNull(); v = v.next()) {
            if (v.point().z < 0.4 || v.point().z > 1.6) continue; // away from the rims
            float kmax, kmin;
            getVertexPrincipleCurvatures(v, &kmax, &kmin);
            Vector d1, d2;
            getVertexPrincipleDirections(v, d1, d2);
            ++checked;
            good += std::fabs(kmin) < 0.1 * std::fabs(kmax) && angleDeg(d2, Vector(0, 0, 1)) < 10 &&
                    std::fabs(std::fabs(kmax) - 1.0) < 0.15;
            // The stored frame is right-handed about the outward normal.
            const Vector n(v.point().x, v.point().y, 0);
            EXPECT_GT(kxLinear::cross(d1, d2) * n, 0.9);
        }
        EXPECT_GT(checked, 100);
        EXPECT_GE(good, checked * 95 / 100);
    }
    {
        // The distance-weighted estimate runs some per cent high at this resolution.
        Estimated torus(testmesh::torus(1.0, 0.4, 200, 60), 0.03f);
        int total = 0, good = 0;
        double sum = 0;
        for (auto v = torus.mesh.firstVertex(); !v.isNull(); v = v.next(), ++total) {
            float kmax, kmin;
            getVertexPrincipleCurvatures(v, &kmax, &kmin);
            sum += std::fabs(kmax);
            good += std::fabs(std::fabs(kmax) - 2.5) < 0.375;
            EXPECT_LT(std::fabs(kmin), std::fabs(kmax));
        }
        EXPECT_NEAR(sum / total, 2.5, 0.25);
        EXPECT_GE(good, total * 70 / 100);
    }
}

TEST(PrincipalDirections, HandleInsideTheBallAndRestrictedMode)
{
    // A thin tube fits inside the ball: every ball holds a tunnel.
    Estimated thin(testmesh::torus(1.0, 0.05, 64, 12), 0.1f);
    const float r = static_cast<float>(thin.diagonal * 0.1);
    int holes = 0, total = 0;
    for (auto v = thin.mesh.firstVertex(); !v.isNull(); v = v.next(), ++total) holes += getVertexLocalHoleRadius(v) > 0;
    EXPECT_GT(holes, total / 2);
    bool sawHalf = false;
    for (auto v = thin.mesh.firstVertex(); !v.isNull(); v = v.next())
        if (getVertexLocalHoleRadius(v) > 0) sawHalf |= std::fabs(getVertexLocalHoleRadius(v) - r / 2) < 1e-4 ||
                                                       getVertexLocalHoleRadius(v) < r / 2;
    EXPECT_TRUE(sawHalf);

    // Restricted to marked vertices with none marked: values stay, IDs and radii reset.
    Estimated cyl(testmesh::cylinder(1.0, 2.0, 24, 8), 0.1f);
    for (auto v = cyl.mesh.firstVertex(); !v.isNull(); v = v.next()) {
        setVertexMark(v, false);
        setVertexPrincipleCurvatures(v, 7.0f, 8.0f);
        setVertexID(v, -5);
    }
    Retopo::Parameters p;
    CalculatePrincipalDirections(&cyl.mesh, static_cast<float>(cyl.diagonal), &p, true, true, false);
    int id = 0;
    for (auto v = cyl.mesh.firstVertex(); !v.isNull(); v = v.next(), ++id) {
        float a, b;
        getVertexPrincipleCurvatures(v, &a, &b);
        EXPECT_EQ(a, 7.0f);
        EXPECT_EQ(getVertexID(v), id);
        EXPECT_EQ(getVertexLocalHoleRadius(v), -1.0f);
    }
}

TEST(PrincipalDirections, SameResultForOneAndEightThreads)
{
    auto run = [](int threads) {
        omp_set_num_threads(threads);
        Estimated t(testmesh::noisyBumpySphere(3), 0.05f);
        std::vector<float> out;
        for (auto v = t.mesh.firstVertex(); !v.isNull(); v = v.next()) {
            float a, b;
            getVertexPrincipleCurvatures(v, &a, &b);
            out.push_back(a);
            out.push_back(b);
        }
        return out;
    };
    const std::vector<float> one = run(1), eight = run(8);
    omp_set_num_threads(omp_get_num_procs());
    EXPECT_EQ(one, eight);
}

TEST(DiscreteCurvature, DeficitAndMeanCurvature)
{
    // A flat fan of six equilateral triangles: no deficit, no mean curvature, and the
    // mixed area is the Voronoi area, a third of the fan.
    kxGeom::TopoMesh mesh;
    auto centre = mesh.allocVertex(kxLinear::Point(0, 0, 0));
    std::vector<kxGeom::TopoMeshVertex> ring;
    for (int i = 0; i < 6; ++i) ring.push_back(mesh.allocVertex(kxLinear::Point(std::cos(i * M_PI / 3), std::sin(i * M_PI / 3), 0)));
    for (int i = 0; i < 6; ++i) mesh.allocFace({centre, ring[i], ring[(i + 1) % 6]});
    kxGeom::meshTwin(mesh);
    computeGaussianCurvature(mesh);
    computeMeanCurvature(mesh);
    Vector Hn;
    double A;
    getVertexMeanCurvature(centre, Hn, A);
    EXPECT_NEAR(getVertexGaussianCurvature(centre), 0, 1e-12);
    EXPECT_NEAR(Hn.length(), 0, 1e-12);
    EXPECT_NEAR(A, 6 * (std::sqrt(3.0) / 4) / 3, 1e-9);
    // Tip of a cone: 2 pi minus the apex angles.
    kxGeom::TopoMesh cone;
    auto tip = cone.allocVertex(kxLinear::Point(0, 0, 1));
    std::vector<kxGeom::TopoMeshVertex> rim;
    for (int i = 0; i < 8; ++i) rim.push_back(cone.allocVertex(kxLinear::Point(std::cos(i * M_PI / 4), std::sin(i * M_PI / 4), 0)));
    for (int i = 0; i < 8; ++i) cone.allocFace({tip, rim[i], rim[(i + 1) % 8]});
    kxGeom::meshTwin(cone);
    const Vector a = rim[0].point() - tip.point(), b = rim[1].point() - tip.point();
    const double apex = std::acos(a.normalized() * b.normalized());
    EXPECT_NEAR(computeGaussianCurvature(tip), 2 * M_PI - 8 * apex, 1e-12);
}


namespace {
// The share of vertices given a curvature above the noise, and the median of those curvatures.
std::pair<double, double> aboveNoise(const testmesh::Mesh& m, double largestRadius)
{
    kxGeom::TopoMesh mesh;
    testmesh::buildTopoMesh(m, mesh);
    std::vector<float> k = CurvatureAboveNoise(&mesh, largestRadius, 0.6);
    EXPECT_EQ(k.size(), m.points.size());
    std::vector<float> found;
    for (float x : k)
        if (x >= 0) found.push_back(x);
    if (found.empty()) return {0, -1};
    std::nth_element(found.begin(), found.begin() + found.size() / 2, found.end());
    return {static_cast<double>(found.size()) / k.size(), found[found.size() / 2]};
}
} // namespace

TEST(PrincipalDirections, NoiseIsToldFromShapeByHowItsCurvatureFallsWithTheBall)
{
    // A unit sphere's curvature tensor has the norm sqrt(2) at every scale; bumps keep theirs
    // over balls smaller than they are; noise of half an edge (0.03) falls as the ball grows.
    const double largest = 0.5; // about eight edges of the level-4 sphere
    const auto clean = aboveNoise(testmesh::icosphere(4), largest);
    EXPECT_LT(clean.first, 0.05);
    const auto bumps = aboveNoise(testmesh::noisyBumpySphere(4, 3, 0.0), largest);
    EXPECT_LT(bumps.first, 0.1);
    const auto noisy = aboveNoise(testmesh::withScanNoise(testmesh::icosphere(4), 0.03, 3), largest);
    EXPECT_GT(noisy.first, 0.5);
    EXPECT_GT(noisy.second, std::sqrt(2.0) / 2);
    EXPECT_LT(noisy.second, 2 * std::sqrt(2.0));
    // The ball never grows past the largest radius: below two sizes there is no walk.
    EXPECT_EQ(aboveNoise(testmesh::withScanNoise(testmesh::icosphere(4), 0.03, 3), 0.07).first, 0.0);
}

TEST(PrincipalDirections, HandlesAreCountedOverTheWholeMesh)
{
    auto joined = [](testmesh::Mesh a, const testmesh::Mesh& b) {
        const int offset = static_cast<int>(a.points.size());
        for (auto p : b.points) a.points.push_back({p[0] + 5, p[1], p[2]});
        for (auto t : b.triangles) a.triangles.push_back({t[0] + offset, t[1] + offset, t[2] + offset});
        return a;
    };
    const struct {
        const char* name;
        testmesh::Mesh mesh;
        bool handles;
    } cases[] = {
        {"sphere", testmesh::icosphere(2), false},
        {"open cylinder", testmesh::cylinder(), false},
        {"plane", testmesh::plane(), false},
        {"torus", testmesh::torus(), true},
        {"two spheres", joined(testmesh::icosphere(2), testmesh::icosphere(1)), false},
        {"sphere and torus", joined(testmesh::icosphere(2), testmesh::torus()), true},
    };
    for (const auto& c : cases) {
        kxGeom::TopoMesh mesh;
        testmesh::buildTopoMesh(c.mesh, mesh);
        EXPECT_EQ(MeshHasHandles(&mesh), c.handles) << c.name;
    }
}

namespace {
// Edges whose two faces meet at more than 60 degrees, and the root mean square of the vertices'
// distances from the sphere of the given radius about the origin.
struct Bends {
    int bent = 0;
    double offSphere = 0;
};

Bends bendsOf(kxGeom::TopoMesh& mesh, double radius)
{
    Bends b;
    auto normal = [](kxGeom::TopoMeshFace f) {
        const kxGeom::TopoMeshEdge e = f.edge();
        return kxLinear::cross(e.dest().point() - e.origin().point(), e.nextInFace().dest().point() - e.origin().point());
    };
    for (auto e = mesh.firstEdge(); !e.isNull(); e = e.next()) {
        if (e.twin().isNull() || !(e.origin() < e.dest())) continue;
        const Vector n1 = normal(e.face()), n2 = normal(e.twin().face());
        if (n1 * n2 < 0.5 * n1.length() * n2.length()) ++b.bent;
    }
    double sum = 0;
    int count = 0;
    for (auto v = mesh.firstVertex(); !v.isNull(); v = v.next(), ++count) {
        const double d = Vector(v.point().x, v.point().y, v.point().z).length() - radius;
        sum += d * d;
    }
    b.offSphere = count ? std::sqrt(sum / count) : 0;
    return b;
}
} // namespace

// Depth noise of an edge or more folds the faces of a scan onto each other; the rounds of plane
// fits moved each vertex along its own plane's normal, and where those tilt a little a vertex
// slid past its neighbour (the slivers of a pole's fan most of all): the smoothed sphere kept
// hundreds of folded or sharply bent edges, each a turn of the direction field made on it. A
// cube's creases fold nothing in the input and keep what the rounds make of them.
TEST(PrincipalDirections, SmoothingAScanWithNoiseAsDeepAsItsEdgesLeavesNoFoldedFaces)
{
    const struct {
        const char* name;
        testmesh::Mesh mesh;
        double deviation; // of the noise on a sphere of radius 50; 0 for the cube
    } cases[] = {
        {"sphere, noise 3 % of the radius", testmesh::withScanNoise(testmesh::uvSphere(50, 60, 120), 1.5, 11), 1.5},
        {"sphere, noise 4 % of the radius", testmesh::withScanNoise(testmesh::uvSphere(50, 60, 120), 2.0, 13), 2.0},
        {"sphere, noise 3 % with finer fans", testmesh::withScanNoise(testmesh::uvSphere(50, 80, 160), 1.5, 23), 1.5},
        {"cube", testmesh::cube(8), 0},
    };
    for (const auto& c : cases) {
        kxGeom::TopoMesh mesh;
        testmesh::buildTopoMesh(c.mesh, mesh);
        ASSERT_TRUE(DenoiseWorkingMesh(&mesh, 2.0f, 3)) << c.name;
        const Bends b = bendsOf(mesh, 50);
        std::printf("%s: %d bent edges\n", c.name, b.bent);
        if (c.deviation > 0) {
            std::printf("%s: %.3f off the sphere (root mean square)\n", c.name, b.offSphere);
            EXPECT_EQ(b.bent, 0) << c.name;
            // Closer to the sphere than the plane fits alone brought it (0.48 to 0.59 of the noise).
            EXPECT_LT(b.offSphere, 0.45 * c.deviation) << c.name;
        } else {
            EXPECT_GT(b.bent, 0) << c.name;
        }
    }
}
