#pragma once
// How a mesh made of rendered photos is judged against a scene's true surface: the largest
// group of connected faces on one plane, and the mesh's separate pieces.

#include <Eigen/Dense>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numeric>
#include <vector>

namespace SceneMeasures {

using V3 = Eigen::Vector3d;

inline V3 FaceNormal(const std::vector<V3>& vertices, const std::array<int, 3>& t)
{
    return (vertices[t[1]] - vertices[t[0]]).cross(vertices[t[2]] - vertices[t[0]]);
}

// Each vertex's place number: vertices at one place (split by the unwrap's seams) share one.
inline std::vector<int> Places(const std::vector<V3>& vertices)
{
    std::map<std::array<double, 3>, int> joined;
    std::vector<int> place(vertices.size());
    for (std::size_t i = 0; i < vertices.size(); ++i)
        place[i] = joined.emplace(std::array<double, 3>{vertices[i].x(), vertices[i].y(), vertices[i].z()}, int(joined.size())).first->second;
    return place;
}

// Faces on one plane with the seed: connected over shared edges (vertices joined by their
// places), their normals within a degree of the seed's and their corners within `flat` of its
// plane. The largest such group's area, among the faces `member` marks.
inline double LargestCoplanar(const std::vector<V3>& vertices, const std::vector<std::array<int, 3>>& triangles,
                              const std::vector<char>& member, double flat)
{
    const std::vector<int> place = Places(vertices);
    std::map<std::pair<int, int>, std::vector<int>> byEdge;
    for (int f = 0; f < int(triangles.size()); ++f)
        if (member[f])
            for (int k = 0; k < 3; ++k) {
                const int a = place[triangles[f][k]], b = place[triangles[f][(k + 1) % 3]];
                byEdge[{std::min(a, b), std::max(a, b)}].push_back(f);
            }
    auto normal = [&](int f) { return FaceNormal(vertices, triangles[f]); };
    double largest = 0;
    std::vector<char> done(triangles.size(), 0);
    for (int seed = 0; seed < int(triangles.size()); ++seed) {
        if (!member[seed] || done[seed] || normal(seed).norm() < 1e-12)
            continue;
        const V3 n = normal(seed).normalized();
        const double offset = n.dot(vertices[triangles[seed][0]]);
        std::vector<int> group{seed};
        std::vector<char> in(triangles.size(), 0);
        in[seed] = 1;
        double area = 0;
        for (std::size_t next = 0; next < group.size(); ++next) {
            const int f = group[next];
            area += 0.5 * normal(f).norm();
            for (int k = 0; k < 3; ++k) {
                const int a = place[triangles[f][k]], b = place[triangles[f][(k + 1) % 3]];
                for (int g : byEdge[{std::min(a, b), std::max(a, b)}]) {
                    if (in[g] || normal(g).norm() < 1e-12 || std::abs(normal(g).normalized().dot(n)) < std::cos(M_PI / 180))
                        continue;
                    bool onPlane = true;
                    for (int v : triangles[g])
                        onPlane = onPlane && std::abs(n.dot(vertices[v]) - offset) <= flat;
                    if (onPlane) {
                        in[g] = 1;
                        group.push_back(g);
                    }
                }
            }
        }
        // A face in a group of more than one face seeds no group of its own.
        if (group.size() > 1)
            for (int f : group)
                done[f] = 1;
        largest = std::max(largest, area);
    }
    return largest;
}

// The mesh's pieces (faces joined over shared edges, vertices joined by their places): each
// piece's number per face.
inline std::vector<int> Pieces(const std::vector<V3>& vertices, const std::vector<std::array<int, 3>>& triangles, int& count)
{
    const std::vector<int> place = Places(vertices);
    std::vector<int> parent(triangles.size());
    std::iota(parent.begin(), parent.end(), 0);
    auto root = [&](int i) {
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    };
    std::map<std::pair<int, int>, int> firstOn;
    for (int f = 0; f < int(triangles.size()); ++f)
        for (int k = 0; k < 3; ++k) {
            const int a = place[triangles[f][k]], b = place[triangles[f][(k + 1) % 3]];
            const auto found = firstOn.emplace(std::make_pair(std::min(a, b), std::max(a, b)), f);
            if (!found.second)
                parent[root(f)] = root(found.first->second);
        }
    std::map<int, int> number;
    std::vector<int> piece(triangles.size());
    for (int f = 0; f < int(triangles.size()); ++f)
        piece[f] = number.emplace(root(f), int(number.size())).first->second;
    count = int(number.size());
    return piece;
}

} // namespace SceneMeasures
