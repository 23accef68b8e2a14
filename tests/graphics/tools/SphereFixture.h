#pragma once
// A latitude-longitude sphere of radius 3 around (4, 4, 4), split into the eight child cells of
// the [0, 8] octree root by face centroid, with square holes cut at chosen (ring, sector) quads.

#include "RegionFixtures.h"

#include <cmath>
#include <map>
#include <set>
#include <utility>

namespace Zenthor {
namespace Graphics {
namespace RegionTest {

struct Sphere {
    static constexpr int kRings = 16, kSectors = 32;
    std::vector<float> xyz;                 // global vertices
    std::vector<std::array<unsigned, 3>> faces;
    std::vector<int> quadOfFace;            // ring * kSectors + sector, -1 for pole fans

    Sphere()
    {
        const double pi = 3.14159265358979323846;
        auto push = [&](double theta, double phi) {
            xyz.push_back(float(4 + 3 * std::sin(theta) * std::cos(phi)));
            xyz.push_back(float(4 + 3 * std::cos(theta)));
            xyz.push_back(float(4 + 3 * std::sin(theta) * std::sin(phi)));
        };
        push(0, 0); // north pole 0
        for (int i = 1; i < kRings; ++i)
            for (int j = 0; j < kSectors; ++j)
                push(pi * i / kRings, 2 * pi * j / kSectors);
        push(pi, 0); // south pole
        const unsigned south = unsigned(xyz.size() / 3 - 1);
        auto v = [](int ring, int sector) { return unsigned(1 + (ring - 1) * kSectors + (sector % kSectors)); };
        for (int j = 0; j < kSectors; ++j) {
            faces.push_back({0, v(1, j + 1), v(1, j)});
            quadOfFace.push_back(-1);
        }
        for (int i = 1; i + 1 < kRings; ++i)
            for (int j = 0; j < kSectors; ++j) {
                faces.push_back({v(i, j), v(i, j + 1), v(i + 1, j + 1)});
                faces.push_back({v(i, j), v(i + 1, j + 1), v(i + 1, j)});
                quadOfFace.push_back(i * kSectors + j);
                quadOfFace.push_back(i * kSectors + j);
            }
        for (int j = 0; j < kSectors; ++j) {
            faces.push_back({south, v(kRings - 1, j), v(kRings - 1, j + 1)});
            quadOfFace.push_back(-1);
        }
    }

    // Child code (1..8) of the octant holding a point, as the octree lays out its children.
    static int octant(float x, float y, float z)
    {
        static const int upper[8][3] = {{0, 1, 0}, {0, 1, 1}, {1, 1, 0}, {1, 1, 1}, {0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {1, 0, 1}};
        const int want[3] = {x >= 4, y >= 4, z >= 4};
        for (int c = 0; c < 8; ++c)
            if (upper[c][0] == want[0] && upper[c][1] == want[1] && upper[c][2] == want[2])
                return c + 1;
        return 1;
    }
    int octantOfFace(std::size_t f) const
    {
        float c[3] = {0, 0, 0};
        for (unsigned k : faces[f])
            for (int a = 0; a < 3; ++a)
                c[a] += xyz[3 * k + a] / 3;
        return octant(c[0], c[1], c[2]);
    }

    // The cell meshes: faces per octant without the holed quads, each cell with its own
    // copy of the vertices it uses (bit-identical across cells, so borders weld).
    std::map<int, MeshSpec> cells(const std::set<int>& holes) const
    {
        std::map<int, MeshSpec> out;
        std::map<int, std::map<unsigned, unsigned>> local;
        for (std::size_t f = 0; f < faces.size(); ++f) {
            if (holes.count(quadOfFace[f]))
                continue;
            const int code = octantOfFace(f);
            MeshSpec& spec = out[code];
            auto& map = local[code];
            for (unsigned k : faces[f]) {
                auto found = map.find(k);
                if (found == map.end()) {
                    found = map.emplace(k, unsigned(spec.xyz.size() / 3)).first;
                    spec.xyz.insert(spec.xyz.end(), {xyz[3 * k], xyz[3 * k + 1], xyz[3 * k + 2]});
                }
                spec.tris.push_back(found->second);
            }
        }
        return out;
    }

    // Holes at quads well inside five different octants.
    static std::set<int> fiveHoles()
    {
        return {4 * kSectors + 4, 4 * kSectors + 12, 4 * kSectors + 20, 12 * kSectors + 20, 12 * kSectors + 28};
    }
    int octantOfQuad(int quad) const
    {
        for (std::size_t f = 0; f < faces.size(); ++f)
            if (quadOfFace[f] == quad)
                return octantOfFace(f);
        return 0;
    }
    // The two faces of a quad as positions (for filling a hole back in).
    std::vector<std::array<std::array<float, 3>, 3>> quadFaces(int quad) const
    {
        std::vector<std::array<std::array<float, 3>, 3>> out;
        for (std::size_t f = 0; f < faces.size(); ++f)
            if (quadOfFace[f] == quad) {
                std::array<std::array<float, 3>, 3> t;
                for (int j = 0; j < 3; ++j)
                    t[j] = {xyz[3 * faces[f][j]], xyz[3 * faces[f][j] + 1], xyz[3 * faces[f][j] + 2]};
                out.push_back(t);
            }
        return out;
    }
};

// The sphere's cells in a scene (codes in ascending order).
inline void addSphere(RegionScene& s, const Sphere& sphere, const std::set<int>& holes)
{
    for (const auto& cell : sphere.cells(holes))
        s.addCell(cell.second, cell.first);
}

} // namespace RegionTest
} // namespace Graphics
} // namespace Zenthor
