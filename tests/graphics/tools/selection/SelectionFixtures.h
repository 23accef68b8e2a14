#pragma once
// Hand-countable surfaces for the selection tools' tests (a tilted grid, a rotated cube, a
// cylinder), and a picker that answers the cell face the test put under a screen point.

#include "../RegionFixtures.h"

#include "graphics/tools/selection/FacePicker.h"

#include <cmath>
#include <map>
#include <memory>
#include <utility>

namespace Zenthor {
namespace Graphics {
namespace SurfaceSelectionTest {

using RegionTest::MeshSpec;

struct Surface {
    std::vector<std::array<float, 3>> points;
    std::vector<std::array<unsigned, 3>> faces;
    std::vector<int> label;        // side of the cube, row of the grid, ring of the cylinder
    std::vector<std::array<float, 2>> uv;

    void quad(unsigned a, unsigned b, unsigned c, unsigned d, int tag)
    {
        faces.push_back({a, b, c});
        faces.push_back({a, c, d});
        label.push_back(tag);
        label.push_back(tag);
    }
    std::array<float, 3> centroid(std::size_t f) const
    {
        std::array<float, 3> c{{0, 0, 0}};
        for (unsigned k : faces[f])
            for (int a = 0; a < 3; ++a)
                c[a] += points[k][a] / 3;
        return c;
    }
    // The mesh of the faces for which keep answers true (all of them by default).
    template <class Keep>
    MeshSpec spec(Keep keep) const
    {
        MeshSpec out;
        std::map<unsigned, unsigned> local;
        for (std::size_t f = 0; f < faces.size(); ++f) {
            if (!keep(f))
                continue;
            for (unsigned k : faces[f]) {
                auto found = local.find(k);
                if (found == local.end()) {
                    found = local.emplace(k, unsigned(out.xyz.size() / 3)).first;
                    out.xyz.insert(out.xyz.end(), points[k].begin(), points[k].end());
                    if (!uv.empty())
                        out.uv.insert(out.uv.end(), uv[k].begin(), uv[k].end());
                }
                out.tris.push_back(found->second);
            }
        }
        return out;
    }
    MeshSpec spec() const
    {
        return spec([](std::size_t) { return true; });
    }
};

// Rotation about the unit axis (x, y, z) by angle, applied about the centre (4, 4, 4).
inline std::array<float, 3> rotate(std::array<double, 3> p, std::array<double, 3> axis, double angle)
{
    const double c = std::cos(angle), s = std::sin(angle);
    const double n = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    const double x = axis[0] / n, y = axis[1] / n, z = axis[2] / n;
    const double q[3] = {p[0] - 4, p[1] - 4, p[2] - 4};
    const double r[3] = {
        (c + x * x * (1 - c)) * q[0] + (x * y * (1 - c) - z * s) * q[1] + (x * z * (1 - c) + y * s) * q[2],
        (y * x * (1 - c) + z * s) * q[0] + (c + y * y * (1 - c)) * q[1] + (y * z * (1 - c) - x * s) * q[2],
        (z * x * (1 - c) - y * s) * q[0] + (z * y * (1 - c) + x * s) * q[1] + (c + z * z * (1 - c)) * q[2]};
    return {{float(r[0] + 4), float(r[1] + 4), float(r[2] + 4)}};
}

// An n x n grid of quads over [1, 7]^2 in a plane tilted off every axis; label = row.
inline Surface tiltedGrid(int n)
{
    Surface s;
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= n; ++j) {
            s.points.push_back(rotate({{1 + 6.0 * j / n, 1 + 6.0 * i / n, 4}}, {{1, 2, 0}}, 0.5));
            s.uv.push_back({{float(j) / n, float(i) / n}});
        }
    auto v = [n](int i, int j) { return unsigned(i * (n + 1) + j); };
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            s.quad(v(i, j), v(i, j + 1), v(i + 1, j + 1), v(i + 1, j), i);
    return s;
}

// A cube of side 4 around (4, 4, 4), each side an n x n grid of quads, turned off the axes;
// label = side (0 to 5). Corners shared between sides are one vertex.
inline Surface rotatedCube(int n)
{
    Surface s;
    std::map<std::array<int, 3>, unsigned> index;
    auto at = [&](std::array<int, 3> g) {
        auto found = index.find(g);
        if (found != index.end())
            return found->second;
        const unsigned id = unsigned(s.points.size());
        s.points.push_back(rotate({{2 + 4.0 * g[0] / n, 2 + 4.0 * g[1] / n, 2 + 4.0 * g[2] / n}}, {{1, 1, 0.3}}, 0.6));
        index.emplace(g, id);
        return id;
    };
    for (int side = 0; side < 6; ++side) {
        const int axis = side / 2, level = (side % 2) ? n : 0;
        const int u = (axis + 1) % 3, w = (axis + 2) % 3;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                auto corner = [&](int a, int b) {
                    std::array<int, 3> g{};
                    g[axis] = level, g[u] = a, g[w] = b;
                    return at(g);
                };
                // Outward winding on both sides of the axis.
                if (side % 2)
                    s.quad(corner(i, j), corner(i + 1, j), corner(i + 1, j + 1), corner(i, j + 1), side);
                else
                    s.quad(corner(i, j), corner(i, j + 1), corner(i + 1, j + 1), corner(i + 1, j), side);
            }
    }
    return s;
}

// An open cylinder of radius 2 and height 6 along a tilted axis; label = ring.
inline Surface cylinder(int rings, int sectors)
{
    Surface s;
    const double pi = 3.14159265358979323846;
    for (int i = 0; i <= rings; ++i)
        for (int j = 0; j < sectors; ++j)
            s.points.push_back(rotate({{4 + 2 * std::cos(2 * pi * j / sectors), 1 + 6.0 * i / rings, 4 + 2 * std::sin(2 * pi * j / sectors)}},
                                      {{1, 0, 1}}, 0.4));
    auto v = [sectors](int i, int j) { return unsigned(i * sectors + (j % sectors)); };
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < sectors; ++j)
            s.quad(v(i, j), v(i + 1, j), v(i + 1, j + 1), v(i, j + 1), i);
    return s;
}

// Answers, for a screen point, the cell face the test placed there.
class TablePicker : public IFacePicker {
public:
    typedef std::map<std::pair<int, int>, std::pair<KVX::Objects::AutoPtr<KVX::Graphics::ZvmSubRenderNode>, int>> Table;
    explicit TablePicker(std::shared_ptr<Table> table) : mTable(std::move(table)) {}
    bool GetHitPoint(float x, float y, Objects::OctreeNodeAddress& address, int& face) override
    {
        const auto found = mTable->find(std::make_pair(int(x), int(y)));
        if (found == mTable->end() || !found->second.first)
            return false;
        address = Objects::OctreeNodeAddress(found->second.first->CellAddress(), found->second.first->Identifier());
        face = found->second.second;
        return true;
    }

private:
    std::shared_ptr<Table> mTable;
};

} // namespace SurfaceSelectionTest
} // namespace Graphics
} // namespace Zenthor
