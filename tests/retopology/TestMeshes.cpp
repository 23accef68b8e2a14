#include "TestMeshes.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <sstream>
#include <cmath>
#include <map>
#include <random>

#include "retopology/include/Interface.h"
#include "tests/TestProcess.h"

namespace testmesh {

namespace {
std::array<double, 3> unit(std::array<double, 3> p)
{
    const double l = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    return {p[0] / l, p[1] / l, p[2] / l};
}
} // namespace

Mesh icosphere(int levels)
{
    Mesh m;
    const double t = (1.0 + std::sqrt(5.0)) / 2.0;
    const double v[12][3] = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                             {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    for (auto& p : v) m.points.push_back(unit({p[0], p[1], p[2]}));
    m.triangles = {{0, 11, 5}, {0, 5, 1}, {0, 1, 7}, {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
                   {11, 10, 2}, {10, 7, 6}, {7, 1, 8}, {3, 9, 4}, {3, 4, 2}, {3, 2, 6}, {3, 6, 8},
                   {3, 8, 9}, {4, 9, 5}, {2, 4, 11}, {6, 2, 10}, {8, 6, 7}, {9, 8, 1}};
    for (int l = 0; l < levels; ++l) {
        std::map<std::pair<int, int>, int> mid;
        auto midpoint = [&](int a, int b) {
            auto key = std::make_pair(std::min(a, b), std::max(a, b));
            auto it = mid.find(key);
            if (it != mid.end()) return it->second;
            const auto& p = m.points[a];
            const auto& q = m.points[b];
            m.points.push_back(unit({(p[0] + q[0]) / 2, (p[1] + q[1]) / 2, (p[2] + q[2]) / 2}));
            return mid[key] = static_cast<int>(m.points.size()) - 1;
        };
        std::vector<std::array<int, 3>> next;
        for (auto& f : m.triangles) {
            const int a = midpoint(f[0], f[1]), b = midpoint(f[1], f[2]), c = midpoint(f[2], f[0]);
            next.push_back({f[0], a, c});
            next.push_back({f[1], b, a});
            next.push_back({f[2], c, b});
            next.push_back({a, b, c});
        }
        m.triangles.swap(next);
    }
    return m;
}

Mesh geodesicSphere(int n)
{
    const Mesh ico = icosphere(0);
    Mesh m;
    // A lattice point is named by its corners with integer weights, smallest corner first,
    // so that faces sharing an edge compute the same point.
    std::map<std::array<int, 6>, int> index;
    auto vertex = [&](const std::array<int, 3>& f, int i, int j) {
        std::array<std::pair<int, int>, 3> w = {{{f[0], n - i - j}, {f[1], i}, {f[2], j}}};
        std::sort(w.begin(), w.end());
        std::array<int, 6> key{};
        int k = 0;
        for (auto& c : w)
            if (c.second) key[k++] = c.first, key[k++] = c.second;
        for (; k < 6; k += 2) key[k] = -1;
        auto it = index.find(key);
        if (it != index.end()) return it->second;
        std::array<double, 3> p{0, 0, 0};
        for (auto& c : w)
            for (int d = 0; d < 3; ++d) p[d] += ico.points[c.first][d] * c.second / n;
        m.points.push_back(unit(p));
        return index[key] = static_cast<int>(m.points.size()) - 1;
    };
    for (const auto& f : ico.triangles)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i + j < n; ++i) {
                m.triangles.push_back({vertex(f, i, j), vertex(f, i + 1, j), vertex(f, i, j + 1)});
                if (i + j + 1 < n) m.triangles.push_back({vertex(f, i + 1, j), vertex(f, i + 1, j + 1), vertex(f, i, j + 1)});
            }
    return m;
}

Mesh torus(double R, double r, int around, int tube)
{
    Mesh m;
    for (int i = 0; i < around; ++i)
        for (int j = 0; j < tube; ++j) {
            const double u = 2 * M_PI * i / around, v = 2 * M_PI * j / tube;
            m.points.push_back({(R + r * std::cos(v)) * std::cos(u), (R + r * std::cos(v)) * std::sin(u), r * std::sin(v)});
        }
    auto id = [&](int i, int j) { return ((i + around) % around) * tube + (j + tube) % tube; };
    for (int i = 0; i < around; ++i)
        for (int j = 0; j < tube; ++j) {
            m.triangles.push_back({id(i, j), id(i + 1, j), id(i + 1, j + 1)});
            m.triangles.push_back({id(i, j), id(i + 1, j + 1), id(i, j + 1)});
        }
    return m;
}

Mesh cylinder(double radius, double height, int around, int rings)
{
    Mesh m;
    for (int k = 0; k <= rings; ++k)
        for (int i = 0; i < around; ++i) {
            const double u = 2 * M_PI * (i + 0.5 * (k % 2)) / around;
            m.points.push_back({radius * std::cos(u), radius * std::sin(u), height * k / rings});
        }
    auto id = [&](int k, int i) { return k * around + (i + around) % around; };
    for (int k = 0; k < rings; ++k)
        for (int i = 0; i < around; ++i) {
            if (k % 2 == 0) {
                m.triangles.push_back({id(k, i), id(k, i + 1), id(k + 1, i)});
                m.triangles.push_back({id(k, i + 1), id(k + 1, i + 1), id(k + 1, i)});
            } else {
                m.triangles.push_back({id(k, i), id(k, i + 1), id(k + 1, i + 1)});
                m.triangles.push_back({id(k, i), id(k + 1, i + 1), id(k + 1, i)});
            }
        }
    return m;
}

Mesh plane(double size, int n)
{
    Mesh m;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) m.points.push_back({size * i / n, size * j / n, 0});
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int a = j * (n + 1) + i, b = a + 1, c = a + n + 2, d = a + n + 1;
            m.triangles.push_back({a, b, c});
            m.triangles.push_back({a, c, d});
        }
    return m;
}

Mesh cube(int n)
{
    Mesh m;
    std::map<std::array<int, 3>, int> index; // lattice point -> vertex, shared along the cube's edges
    auto vertex = [&](std::array<int, 3> q) {
        auto it = index.find(q);
        if (it != index.end()) return it->second;
        const int id = static_cast<int>(m.points.size());
        m.points.push_back({2.0 * q[0] / n - 1, 2.0 * q[1] / n - 1, 2.0 * q[2] / n - 1});
        index.emplace(q, id);
        return id;
    };
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side) {
            const int u = (axis + 1) % 3, v = (axis + 2) % 3; // u x v points along +axis
            auto at = [&](int i, int j) {
                std::array<int, 3> q{};
                q[axis] = side * n;
                q[u] = i;
                q[v] = j;
                return vertex(q);
            };
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i) {
                    const int a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
                    if (side) {
                        m.triangles.push_back({a, b, c});
                        m.triangles.push_back({a, c, d});
                    } else {
                        m.triangles.push_back({a, c, b});
                        m.triangles.push_back({a, d, c});
                    }
                }
        }
    return m;
}

Mesh noisyBumpySphere(int levels, unsigned seed, double noise) { return bumpy(icosphere(levels), seed, noise); }

Mesh bumpy(Mesh m, unsigned seed, double noise)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> jitter(-noise, noise);
    for (auto& p : m.points) {
        const double bump = 1.0 + 0.15 * std::sin(3 * p[0]) * std::cos(4 * p[1]) + 0.1 * std::sin(5 * p[2]);
        const double s = bump + jitter(rng);
        p = {p[0] * s, p[1] * s, p[2] * s};
    }
    return m;
}

Mesh uvSphere(double radius, int rings, int segments)
{
    Mesh m;
    m.points.push_back({0, 0, radius});
    for (int i = 1; i < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            const double t = M_PI * i / rings, p = 2 * M_PI * j / segments;
            m.points.push_back({radius * std::sin(t) * std::cos(p), radius * std::sin(t) * std::sin(p), radius * std::cos(t)});
        }
    m.points.push_back({0, 0, -radius});
    const int south = static_cast<int>(m.points.size()) - 1;
    auto at = [segments](int ring, int j) { return 1 + (ring - 1) * segments + j % segments; };
    for (int j = 0; j < segments; ++j) m.triangles.push_back({0, at(1, j), at(1, j + 1)});
    for (int i = 1; i + 1 < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            m.triangles.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            m.triangles.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    for (int j = 0; j < segments; ++j) m.triangles.push_back({south, at(rings - 1, j + 1), at(rings - 1, j)});
    return m;
}

Mesh scannedBlob(double radius, int rings, int segments)
{
    Mesh m = uvSphere(1.0, rings, segments);
    for (auto& p : m.points) {
        const double t = std::acos(std::max(-1.0, std::min(1.0, p[2]))), phi = std::atan2(p[1], p[0]);
        const double r = radius * (1 + 0.05 * std::sin(3 * t) * std::cos(2 * phi) + 0.01 * std::sin(12 * phi) * std::sin(6 * t));
        p = {r * p[0], 0.8 * r * p[1], r * p[2]};
    }
    return m;
}

Mesh withScanNoise(Mesh m, double deviation, unsigned seed)
{
    std::vector<std::array<double, 3>> normal(m.points.size(), {0, 0, 0});
    for (const auto& f : m.triangles) {
        const auto &a = m.points[f[0]], &b = m.points[f[1]], &c = m.points[f[2]];
        const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        for (int k : f)
            for (int d = 0; d < 3; ++d) normal[k][d] += n[d];
    }
    std::mt19937 rng(seed);
    std::normal_distribution<double> depth(0, deviation);
    for (size_t i = 0; i < m.points.size(); ++i) {
        const double d = depth(rng);
        const auto& n = normal[i];
        if (n[0] == 0 && n[1] == 0 && n[2] == 0) continue;
        const std::array<double, 3> u = unit(n);
        for (int c = 0; c < 3; ++c) m.points[i][c] += d * u[c];
    }
    return m;
}

void loadInto(const Mesh& m, Retopo::Interface& itf)
{
    itf.setNumVertices(static_cast<int>(m.points.size()));
    for (size_t i = 0; i < m.points.size(); ++i)
        itf.setVertexPosition(static_cast<int>(i), static_cast<float>(m.points[i][0]), static_cast<float>(m.points[i][1]),
                              static_cast<float>(m.points[i][2]));
    itf.setNumFaces(static_cast<int>(m.triangles.size()));
    for (size_t f = 0; f < m.triangles.size(); ++f)
        itf.setTriangleCorners(static_cast<int>(f), m.triangles[f][0], m.triangles[f][1], m.triangles[f][2]);
}

void buildTopoMesh(const Mesh& m, kxGeom::TopoMesh& mesh, std::vector<kxGeom::TopoMeshVertex>* vertices)
{
    std::vector<kxGeom::TopoMeshVertex> vs;
    for (auto& p : m.points) vs.push_back(mesh.allocVertex(kxLinear::Point(p[0], p[1], p[2])));
    for (auto& f : m.triangles) mesh.allocFace({vs[f[0]], vs[f[1]], vs[f[2]]});
    kxGeom::meshTwin(mesh);
    if (vertices) *vertices = vs;
}

double area(const Mesh& m)
{
    double sum = 0;
    for (const auto& t : m.triangles) {
        const auto &a = m.points[t[0]], &b = m.points[t[1]], &c = m.points[t[2]];
        const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        sum += 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    }
    return sum;
}

double diagonal(const Mesh& m)
{
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    for (auto& p : m.points)
        for (int c = 0; c < 3; ++c) {
            lo[c] = std::min(lo[c], p[c]);
            hi[c] = std::max(hi[c], p[c]);
        }
    double s = 0;
    for (int c = 0; c < 3; ++c) s += (hi[c] - lo[c]) * (hi[c] - lo[c]);
    return std::sqrt(s);
}

std::vector<Segment> cubeEdges()
{
    std::vector<Segment> edges;
    for (int axis = 0; axis < 3; ++axis)
        for (int a = -1; a <= 1; a += 2)
            for (int b = -1; b <= 1; b += 2) {
                Segment e;
                e.from[axis] = -1;
                e.to[axis] = 1;
                e.from[(axis + 1) % 3] = e.to[(axis + 1) % 3] = a;
                e.from[(axis + 2) % 3] = e.to[(axis + 2) % 3] = b;
                edges.push_back(e);
            }
    return edges;
}

double distanceToSegment(const std::array<double, 3>& p, const std::array<double, 3>& a, const std::array<double, 3>& b)
{
    double d[3], w[3], dd = 0, t = 0;
    for (int k = 0; k < 3; ++k) {
        d[k] = b[k] - a[k];
        w[k] = p[k] - a[k];
        dd += d[k] * d[k];
        t += w[k] * d[k];
    }
    t = dd > 0 ? std::max(0.0, std::min(1.0, t / dd)) : 0;
    double r = 0;
    for (int k = 0; k < 3; ++k) r += (w[k] - t * d[k]) * (w[k] - t * d[k]);
    return std::sqrt(r);
}

std::vector<TrianglePoint> pointsAlong(const Mesh& m, const Segment& e, int steps)
{
    std::vector<TrianglePoint> out;
    for (int k = 0; k <= steps; ++k) {
        std::array<double, 3> p;
        for (int j = 0; j < 3; ++j) p[j] = e.from[j] + (e.to[j] - e.from[j]) * k / steps;
        TrianglePoint tp{-1, 0, 0, p};
        for (size_t f = 0; f < m.triangles.size() && tp.face < 0; ++f)
            for (int j = 0; j < 3 && tp.face < 0; ++j) {
                const auto& a = m.points[m.triangles[f][j]];
                const auto& b = m.points[m.triangles[f][(j + 1) % 3]];
                if (distanceToSegment(a, e.from, e.to) > 1e-9 || distanceToSegment(b, e.from, e.to) > 1e-9 ||
                    distanceToSegment(p, a, b) > 1e-9)
                    continue;
                double len2 = 0, t = 0;
                for (int x = 0; x < 3; ++x) {
                    len2 += (b[x] - a[x]) * (b[x] - a[x]);
                    t += (p[x] - a[x]) * (b[x] - a[x]);
                }
                t /= len2;
                double w[3] = {0, 0, 0};
                w[j] = 1 - t;
                w[(j + 1) % 3] = t;
                tp.face = static_cast<int>(f);
                tp.u = w[1];
                tp.v = w[2];
            }
        if (tp.face < 0) return {};
        out.push_back(tp);
    }
    return out;
}

FinalMesh readBack(Retopo::Interface& itf)
{
    FinalMesh m;
    for (int v = 0; v < itf.getNumVertices(); ++v)
        m.positions.push_back({itf.getVertexPositionX(v), itf.getVertexPositionY(v), itf.getVertexPositionZ(v)});
    for (int f = 0; f < itf.getNumFaces(); ++f) {
        std::vector<int> face;
        for (int j = 0; j < itf.getFaceSize(f); ++j) face.push_back(itf.getFaceCorner(f, j));
        m.faces.push_back(face);
    }
    return m;
}

std::vector<double> judgedOneSidedDistances(const std::vector<std::pair<std::string, std::string>>& resultAndInput)
{
    const std::string script =
        "import sys, numpy as np, open3d as o3d\n"
        "for i in range(1, len(sys.argv), 2):\n"
        "    a = o3d.io.read_triangle_mesh(sys.argv[i]); b = o3d.io.read_triangle_mesh(sys.argv[i + 1])\n"
        "    s = o3d.t.geometry.RaycastingScene(); s.add_triangles(o3d.t.geometry.TriangleMesh.from_legacy(b))\n"
        "    p = np.asarray(a.vertices, dtype=np.float32)\n"
        "    print(float(s.compute_distance(o3d.core.Tensor(p)).numpy().max()))\n";
    std::vector<std::string> args{"/usr/bin/python3", "-c", script};
    for (const auto& e : resultAndInput) {
        args.push_back(e.first);
        args.push_back(e.second);
    }
    std::vector<double> out(resultAndInput.size(), -1);
    std::string text;
    if (!TestTools::capture(args, text)) return out;
    std::istringstream lines(text);
    for (double& d : out) {
        std::string line;
        if (!std::getline(lines, line)) break;
        char* end = nullptr;
        const double value = std::strtod(line.c_str(), &end);
        if (end != line.c_str()) d = value;
    }
    return out;
}

} // namespace testmesh
