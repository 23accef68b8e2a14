#pragma once
// How a triangle surface keeps the flat faces and sharp edges of an axis-aligned box: over each
// face it covers, how far its vertices lie from the plane fitted to them, and along each edge
// between two covered faces, how far the true edge lies from the surface.

#include <Eigen/Dense>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

namespace BoxShape {

struct Fit
{
    int faces = 0;          // faces covered over at least half their area
    int edges = 0;          // edges between two covered faces
    double flatness = 0;    // largest distance of a covered face's vertices (off its border) to their plane
    double rounding = 0;    // 95th percentile of the distances of the edges' points to the surface
    double roundingMax = 0; // the largest of them
};

inline double PointTriangle(const Eigen::Vector3d& p, const Eigen::Vector3d& a, const Eigen::Vector3d& b,
                            const Eigen::Vector3d& c)
{
    // Closest point by the triangle's regions.
    const Eigen::Vector3d ab = b - a, ac = c - a, ap = p - a;
    const double d1 = ab.dot(ap), d2 = ac.dot(ap);
    if (d1 <= 0 && d2 <= 0)
        return ap.norm();
    const Eigen::Vector3d bp = p - b;
    const double d3 = ab.dot(bp), d4 = ac.dot(bp);
    if (d3 >= 0 && d4 <= d3)
        return bp.norm();
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0)
        return (p - (a + ab * (d1 / (d1 - d3)))).norm();
    const Eigen::Vector3d cp = p - c;
    const double d5 = ab.dot(cp), d6 = ac.dot(cp);
    if (d6 >= 0 && d5 <= d6)
        return cp.norm();
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0)
        return (p - (a + ac * (d2 / (d2 - d6)))).norm();
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0)
        return (p - (b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6))))).norm();
    const double denominator = 1 / (va + vb + vc);
    return (p - (a + ab * (vb * denominator) + ac * (vc * denominator))).norm();
}

// `near`: how far from a face's plane the surface still counts as that face. The vertices
// `leaveOut` takes (those on another surface standing on a face) are not judged for flatness.
template <typename Index>
Fit Measure(const std::vector<Eigen::Vector3d>& vertices, const std::vector<std::array<Index, 3>>& triangles,
            const Eigen::Vector3d& centre, double half, double near,
            const std::function<bool(const Eigen::Vector3d&)>& leaveOut = {})
{
    Fit fit;
    const double side = 2 * half, border = 0.05 * side;
    // Face k: axis k / 2, on the side sign(k % 2).
    auto faceOffset = [&](int k, const Eigen::Vector3d& p) {
        const int axis = k / 2;
        return p[axis] - (centre[axis] + (k % 2 ? half : -half));
    };
    auto onFace = [&](int k, const Eigen::Vector3d& p, double inset) {
        if (std::abs(faceOffset(k, p)) > near)
            return false;
        for (int a = 0; a < 3; ++a)
            if (a != k / 2 && std::abs(p[a] - centre[a]) > half - inset)
                return false;
        return true;
    };
    bool covered[6] = {};
    for (int k = 0; k < 6; ++k) {
        double area = 0;
        for (const auto& t : triangles) {
            const Eigen::Vector3d &a = vertices[t[0]], &b = vertices[t[1]], &c = vertices[t[2]];
            if (onFace(k, (a + b + c) / 3, 0))
                area += 0.5 * (b - a).cross(c - a).norm();
        }
        covered[k] = area >= 0.5 * side * side;
        if (!covered[k])
            continue;
        ++fit.faces;
        std::vector<Eigen::Vector3d> points;
        for (const Eigen::Vector3d& v : vertices)
            if (onFace(k, v, border) && !(leaveOut && leaveOut(v)))
                points.push_back(v);
        if (points.size() < 3)
            continue;
        Eigen::Vector3d mean = Eigen::Vector3d::Zero();
        for (const auto& p : points)
            mean += p;
        mean /= double(points.size());
        Eigen::Matrix3d scatter = Eigen::Matrix3d::Zero();
        for (const auto& p : points)
            scatter += (p - mean) * (p - mean).transpose();
        const Eigen::Vector3d normal = Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d>(scatter).eigenvectors().col(0);
        for (const auto& p : points)
            fit.flatness = std::max(fit.flatness, std::abs((p - mean).dot(normal)));
    }
    // Edges: the pairs of covered faces on different axes; points over the middle 90 % of each.
    std::vector<double> distances;
    for (int k = 0; k < 6; ++k)
        for (int l = k + 1; l < 6; ++l) {
            if (k / 2 == l / 2 || !covered[k] || !covered[l])
                continue;
            ++fit.edges;
            const int along = 3 - k / 2 - l / 2;
            for (int s = 0; s <= 40; ++s) {
                Eigen::Vector3d p = centre;
                p[k / 2] += k % 2 ? half : -half;
                p[l / 2] += l % 2 ? half : -half;
                p[along] += half * 0.9 * (s / 20.0 - 1);
                double best = INFINITY;
                for (const auto& t : triangles) {
                    const Eigen::Vector3d &a = vertices[t[0]], &b = vertices[t[1]], &c = vertices[t[2]];
                    if ((a - p).squaredNorm() < 0.04 * side * side)
                        best = std::min(best, PointTriangle(p, a, b, c));
                }
                distances.push_back(best);
            }
        }
    if (!distances.empty()) {
        std::sort(distances.begin(), distances.end());
        fit.rounding = distances[distances.size() * 95 / 100];
        fit.roundingMax = distances.back();
    }
    return fit;
}

} // namespace BoxShape
