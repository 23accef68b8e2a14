#pragma once
// A latitude-longitude sphere of radius 3 around (4, 4, 4) cut into the eight octants by face
// centroid, each cell with its own copies of the vertices it uses; optional radial noise and
// holes (quads left out) for scan-like inputs of the editing benchmarks.

#include "graphics/objects/ZvmSimpleMesh.h"

#include <array>
#include <cmath>
#include <map>
#include <set>
#include <vector>

namespace BenchSphere {

struct CellMesh {
    std::vector<float> xyz;
    std::vector<unsigned> tris;
};

inline std::map<int, CellMesh> sphereCells(int rings, int sectors, float noise = 0.0f,
                                           const std::set<long long>& holes = {})
{
    const double pi = 3.14159265358979323846;
    auto point = [&](int i, int j) {
        const int jj = (i == 0 || i == rings) ? 0 : (j % sectors);
        const double t = pi * i / rings, p = 2 * pi * jj / sectors;
        // A fixed pseudo-random bump per vertex, the same in every cell.
        const double r = 3.0 * (1.0 + noise * double(((i * 7919 + jj * 104729) % 1000) - 500) / 500.0);
        return std::array<float, 3>{float(4 + r * std::sin(t) * std::cos(p)), float(4 + r * std::cos(t)),
                                    float(4 + r * std::sin(t) * std::sin(p))};
    };
    std::map<int, CellMesh> cells;
    std::map<int, std::map<long long, unsigned>> local;
    auto corner = [&](int code, int i, int j) {
        const long long key = (i == 0 || i == rings) ? (long long)i * sectors : (long long)i * sectors + (j % sectors);
        auto& map = local[code];
        auto found = map.find(key);
        if (found != map.end())
            return found->second;
        CellMesh& m = cells[code];
        const auto p = point(i, j);
        const unsigned id = unsigned(m.xyz.size() / 3);
        m.xyz.insert(m.xyz.end(), p.begin(), p.end());
        map.emplace(key, id);
        return id;
    };
    auto face = [&](int a0, int a1, int b0, int b1, int c0, int c1) {
        const auto pa = point(a0, a1), pb = point(b0, b1), pc = point(c0, c1);
        const float cx = (pa[0] + pb[0] + pc[0]) / 3, cy = (pa[1] + pb[1] + pc[1]) / 3, cz = (pa[2] + pb[2] + pc[2]) / 3;
        static const int upper[8][3] = {{0, 1, 0}, {0, 1, 1}, {1, 1, 0}, {1, 1, 1}, {0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {1, 0, 1}};
        int code = 1;
        for (int c = 0; c < 8; ++c)
            if (upper[c][0] == (cx >= 4) && upper[c][1] == (cy >= 4) && upper[c][2] == (cz >= 4))
                code = c + 1;
        CellMesh& m = cells[code];
        m.tris.push_back(corner(code, a0, a1));
        m.tris.push_back(corner(code, b0, b1));
        m.tris.push_back(corner(code, c0, c1));
    };
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < sectors; ++j) {
            if (holes.count((long long)i * sectors + j))
                continue;
            if (i > 0)
                face(i, j, i, j + 1, i + 1, j + 1);
            if (i + 1 < rings)
                face(i, j, i + 1, j + 1, i + 1, j);
        }
    return cells;
}

inline KVX::Objects::AutoPtr<Zenthor::Graphics::ZvmSimpleMesh> toMesh(const CellMesh& c)
{
    const int n = int(c.xyz.size() / 3);
    std::vector<float> normals(c.xyz.size());
    for (int v = 0; v < n; ++v) {
        const float d[3] = {c.xyz[3 * v] - 4, c.xyz[3 * v + 1] - 4, c.xyz[3 * v + 2] - 4};
        const float l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        for (int a = 0; a < 3; ++a)
            normals[3 * v + a] = l > 0 ? d[a] / l : 0.0f;
    }
    return Zenthor::Graphics::ZvmSimpleMesh::fromBuffers<unsigned int>(n, c.xyz.data(), normals.data(), nullptr, nullptr,
                                                                       int(c.tris.size()), c.tris.data());
}

} // namespace BenchSphere
