#include "SurfaceDistance.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>

#include <unistd.h>

#include "tests/OutsideJudge.h"
#include "tests/TestProcess.h"

namespace quadcheck {

namespace {

// open3d computes in single precision: rounding the coordinates (|x| below the diagonal) to
// 24 bits moves a point and its closest triangle by under 2e-7 of the diagonal, and the float
// arithmetic of the closest-point search adds a few times that. The judges may differ by ten
// times that, still 2500 times under the mean bound.
constexpr double kAgreement = 2e-6;

void writeObj(const std::string& path, const testmesh::Mesh& m)
{
    std::ofstream out(path);
    out.precision(17);
    for (const auto& p : m.points) out << "v " << p[0] << " " << p[1] << " " << p[2] << "\n";
    for (const auto& t : m.triangles) out << "f " << t[0] + 1 << " " << t[1] + 1 << " " << t[2] + 1 << "\n";
}

} // namespace

std::vector<Point> samplesOnQuads(const QuadMesh& m)
{
    std::vector<Point> out;
    auto at = [&](const std::vector<int>& f, double s, double t) {
        Point p;
        for (int k = 0; k < 3; ++k)
            p[k] = (1 - s) * (1 - t) * m.positions[f[0]][k] + s * (1 - t) * m.positions[f[1]][k] + s * t * m.positions[f[2]][k] +
                   (1 - s) * t * m.positions[f[3]][k];
        out.push_back(p);
    };
    const int n = static_cast<int>(m.positions.size());
    for (const auto& f : m.faces) {
        if (f.size() != 4) continue;
        bool inside = true;
        for (int c : f) inside = inside && c >= 0 && c < n;
        if (!inside) continue;
        for (int i = 0; i < 4; ++i) {
            at(f, i == 1 || i == 2, i >= 2);
            for (int j = 0; j < 4; ++j) at(f, (2 * i + 1) / 8.0, (2 * j + 1) / 8.0);
        }
    }
    return out;
}

Distances open3dDistances(const std::vector<Point>& points, const testmesh::Mesh& input, const std::string& name)
{
    // the process id keeps runs of the same case in several programs or builds apart
    const std::string dir = std::string(MW_BINARY_DIR) + "/" + std::to_string(getpid()) + "_";
    const std::string surface = dir + "quadcheck_input_" + name + ".obj", samples = dir + "quadcheck_points_" + name + ".xyz";
    writeObj(surface, input);
    {
        std::ofstream out(samples);
        out.precision(9);
        for (const auto& p : points) out << p[0] << " " << p[1] << " " << p[2] << "\n";
    }
    const std::string script =
        "import sys, numpy as np, open3d as o3d\n"
        "b = o3d.io.read_triangle_mesh(sys.argv[1])\n"
        "s = o3d.t.geometry.RaycastingScene(); s.add_triangles(o3d.t.geometry.TriangleMesh.from_legacy(b))\n"
        "p = np.loadtxt(sys.argv[2], dtype=np.float32).reshape(-1, 3)\n"
        "d = s.compute_distance(o3d.core.Tensor(p)).numpy()\n"
        "print('mean', float(d.mean())); print('max', float(d.max()))\n";
    std::string text;
    const bool ran = TestTools::capture({"/usr/bin/python3", "-c", script, surface, samples}, text);
    std::remove(surface.c_str());
    std::remove(samples.c_str());
    Distances d;
    const auto values = TestTools::keyValues(text);
    if (ran && values.count("mean") && values.count("max")) {
        d.mean = values.at("mean");
        d.max = values.at("max");
    }
    return d;
}

void expectCloseToInput(const QuadMesh& m, const testmesh::Mesh& input, const std::string& name, double meanBound, double maxBound)
{
    const std::vector<Point> points = samplesOnQuads(m);
    ASSERT_FALSE(points.empty()) << name << ": no quad to sample";
    const double diagonal = testmesh::diagonal(input);
    std::string file = name;
    for (char& c : file)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    const Distances cgal = cgalDistances(points, input);
    const Distances o3d = open3dDistances(points, input, file);
    ASSERT_TRUE(cgal.valid()) << name << ": the input has no triangle to measure against";
    std::printf("%s: distance to the input by CGAL mean %.4g %%, max %.4g %% of the diagonal\n", name.c_str(),
                100 * cgal.mean / diagonal, 100 * cgal.max / diagonal);
    EXPECT_LE(cgal.mean, meanBound * diagonal) << name << " (CGAL)";
    EXPECT_LE(cgal.max, maxBound * diagonal) << name << " (CGAL)";
    if (!o3d.valid()) {
        mwtest::NoteMissingJudge("python3 open3d (distance of the quads of " + name + ")");
        return;
    }
    std::printf("%s: by open3d mean %.4g %%, max %.4g %%; the judges differ by %.2g and %.2g of the diagonal\n", name.c_str(),
                100 * o3d.mean / diagonal, 100 * o3d.max / diagonal, std::fabs(o3d.mean - cgal.mean) / diagonal,
                std::fabs(o3d.max - cgal.max) / diagonal);
    EXPECT_LE(o3d.mean, meanBound * diagonal) << name << " (open3d)";
    EXPECT_LE(o3d.max, maxBound * diagonal) << name << " (open3d)";
    EXPECT_NEAR(o3d.mean, cgal.mean, kAgreement * diagonal) << name << ": the judges disagree on the mean";
    EXPECT_NEAR(o3d.max, cgal.max, kAgreement * diagonal) << name << ": the judges disagree on the max";
}

} // namespace quadcheck
