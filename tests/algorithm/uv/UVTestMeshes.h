// Small surfaces for the UV mapper's tests.
#pragma once

#include "algorithm/uv/zvmfastuvunwrapper.h"
#include "platform/torvel/GSurface.h"
#include "topology/ZvmTvSurface.h"

#include <boost/shared_ptr.hpp>

#include <array>
#include <cmath>
#include <map>
#include <functional>

namespace uvtest {

// How a chart's triangles turn in its UVs (its vertices in the order they first come, one UV
// each): `matched` is false when the UVs are not one a vertex.
struct ChartTurns {
    bool matched = false;
    int positive = 0, negative = 0;
};
inline ChartTurns chartTurns(const Zenthor::Algorithm::FaceGroupInfo& chart)
{
    ChartTurns turns;
    std::map<unsigned int, size_t> index;
    for (unsigned int v : chart.vertexIds) index.emplace(v, index.size());
    if (chart.uvs.size() != index.size()) return turns;
    turns.matched = true;
    for (size_t k = 0; k + 2 < chart.vertexIds.size(); k += 3) {
        const auto& a = chart.uvs[index[chart.vertexIds[k]]];
        const auto& b = chart.uvs[index[chart.vertexIds[k + 1]]];
        const auto& d = chart.uvs[index[chart.vertexIds[k + 2]]];
        const double area = (b.X() - a.X()) * (d.Y() - a.Y()) - (d.X() - a.X()) * (b.Y() - a.Y());
        turns.positive += area > 0.0;
        turns.negative += area < 0.0;
    }
    return turns;
}

// An n x n grid of quads (two triangles each) on z = height(x, y), spacing 1.
inline boost::shared_ptr<qlx::GSurface> makeGrid(int n, const std::function<float(float, float)>& height)
{
    boost::shared_ptr<qlx::GSurface> surface(new Zenthor::Topology::ZvmTvSurface());
    qlx::VFTriangleMesh* mesh = surface->GetMesh();
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x)
            mesh->AppendVertex(Wm4::Vector3f(float(x), float(y), height(float(x), float(y))));
    auto id = [n](int x, int y) { return static_cast<unsigned int>(y * (n + 1) + x); };
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            mesh->AppendTriangle(id(x, y), id(x + 1, y), id(x + 1, y + 1));
            mesh->AppendTriangle(id(x, y), id(x + 1, y + 1), id(x, y + 1));
        }
    return surface;
}

// A closed octahedron subdivided `levels` times and pushed onto the unit sphere.
inline boost::shared_ptr<qlx::GSurface> makeSphere(int levels)
{
    std::vector<Wm4::Vector3f> points = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    std::vector<std::array<unsigned int, 3>> faces = {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4},
                                                      {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}};
    for (int l = 0; l < levels; ++l) {
        std::map<std::pair<unsigned int, unsigned int>, unsigned int> mid;
        auto middle = [&](unsigned int a, unsigned int b) {
            auto key = std::make_pair(std::min(a, b), std::max(a, b));
            auto it = mid.find(key);
            if (it != mid.end()) return it->second;
            Wm4::Vector3f p = (points[a] + points[b]) * 0.5f;
            p.Normalize();
            points.push_back(p);
            mid[key] = static_cast<unsigned int>(points.size() - 1);
            return mid[key];
        };
        std::vector<std::array<unsigned int, 3>> next;
        for (auto& f : faces) {
            const unsigned int a = middle(f[0], f[1]), b = middle(f[1], f[2]), c = middle(f[2], f[0]);
            next.push_back({f[0], a, c});
            next.push_back({a, f[1], b});
            next.push_back({c, b, f[2]});
            next.push_back({a, b, c});
        }
        faces.swap(next);
    }
    boost::shared_ptr<qlx::GSurface> surface(new Zenthor::Topology::ZvmTvSurface());
    for (auto& p : points) surface->GetMesh()->AppendVertex(p);
    for (auto& f : faces) surface->GetMesh()->AppendTriangle(f[0], f[1], f[2]);
    return surface;
}

// A ring of `around` x `across` quads, each cut into two triangles, wrapped around two circles:
// closed (a torus of radii 2 and 0.7) or open across its tube (a cylinder of radius 1 and
// height `across` x 0.5, with two border loops).
inline boost::shared_ptr<qlx::GSurface> makeRing(int around, int across, bool torus)
{
    boost::shared_ptr<qlx::GSurface> surface(new Zenthor::Topology::ZvmTvSurface());
    qlx::VFTriangleMesh* mesh = surface->GetMesh();
    const int rows = torus ? across : across + 1;
    const float pi = 3.14159265358979f;
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < around; ++i) {
            const float a = 2.0f * pi * float(i) / float(around);
            if (torus) {
                const float b = 2.0f * pi * float(j) / float(across);
                const float r = 2.0f + 0.7f * std::cos(b);
                mesh->AppendVertex(Wm4::Vector3f(r * std::cos(a), r * std::sin(a), 0.7f * std::sin(b)));
            } else {
                mesh->AppendVertex(Wm4::Vector3f(std::cos(a), std::sin(a), 0.5f * float(j)));
            }
        }
    auto id = [&](int i, int j) { return static_cast<unsigned int>((j % rows) * around + (i % around)); };
    for (int j = 0; j < across; ++j)
        for (int i = 0; i < around; ++i) {
            mesh->AppendTriangle(id(i, j), id(i + 1, j), id(i + 1, j + 1));
            mesh->AppendTriangle(id(i, j), id(i + 1, j + 1), id(i, j + 1));
        }
    return surface;
}

} // namespace uvtest
