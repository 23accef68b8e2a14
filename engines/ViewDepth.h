#pragma once
// The depth of a mesh's nearest surface along each pixel's line of sight in a view.

#include "engines/DenseStereo.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace LocalEngines {

// Nearer in a view's depth buffer than this before a place at depth z counts as hidden: a
// hundredth of the depth, and no more than a few pixels' span there, so that the far side of
// a thin wall is not taken for the near one.
inline double HiddenBelow(const StereoView& view, double z)
{
    return z - std::min(0.01, 4.0 / std::max(view.fx, view.fy)) * z;
}

// Whether the map is one of the view's pictures, of a size, with a depth for each pixel.
inline bool MapFits(const StereoView& view, const DepthMap& map)
{
    const std::size_t pixels = static_cast<std::size_t>(std::max(0, map.width)) * static_cast<std::size_t>(std::max(0, map.height));
    return map.width == view.width && map.height == view.height && pixels > 0 && map.depth.size() == pixels && view.fx > 0 && view.fy > 0;
}

// A place in the view's camera frame.
template <typename Position> std::array<double, 3> InCamera(const StereoView& v, const Position& x)
{
    const auto& R = v.R;
    return {R[0] * x[0] + R[1] * x[1] + R[2] * x[2] + v.t[0], R[3] * x[0] + R[4] * x[1] + R[5] * x[2] + v.t[1],
            R[6] * x[0] + R[7] * x[1] + R[8] * x[2] + v.t[2]};
}

// Each pixel of the view whose centre the triangle of corners `c` (in the camera's frame, all
// before it) covers, with the triangle's depth there: `visit(x, y, z)`. Nothing for a triangle
// seen edge on.
template <typename Visit>
void ForEachPixelOfTriangle(const StereoView& view, const std::array<std::array<double, 3>, 3>& c, Visit&& visit)
{
    double px[3], py[3], pz[3];
    for (int k = 0; k < 3; ++k) {
        px[k] = view.fx * c[k][0] / c[k][2] + view.cx - 0.5;
        py[k] = view.fy * c[k][1] / c[k][2] + view.cy - 0.5;
        pz[k] = 1.0 / c[k][2];
    }
    const double area = (px[1] - px[0]) * (py[2] - py[0]) - (px[2] - px[0]) * (py[1] - py[0]);
    if (!(std::abs(area) >= 1e-12))
        return;
    const double left = std::max(0.0, std::floor(std::min({px[0], px[1], px[2]})));
    const double right = std::min(view.width - 1.0, std::ceil(std::max({px[0], px[1], px[2]})));
    const double top = std::max(0.0, std::floor(std::min({py[0], py[1], py[2]})));
    const double bottom = std::min(view.height - 1.0, std::ceil(std::max({py[0], py[1], py[2]})));
    if (!(left <= right && top <= bottom))
        return;
    for (int y = static_cast<int>(top); y <= static_cast<int>(bottom); ++y)
        for (int x = static_cast<int>(left); x <= static_cast<int>(right); ++x) {
            const double w0 = ((px[1] - x) * (py[2] - y) - (px[2] - x) * (py[1] - y)) / area;
            const double w1 = ((px[2] - x) * (py[0] - y) - (px[0] - x) * (py[2] - y)) / area;
            const double w2 = 1 - w0 - w1;
            if (w0 < 0 || w1 < 0 || w2 < 0)
                continue;
            visit(x, y, 1.0 / (w0 * pz[0] + w1 * pz[1] + w2 * pz[2]));
        }
}

// Depth of the nearest face along each pixel's line of sight (pixel centres); infinity where
// there is none. Faces with a corner behind the camera or out of range are not drawn.
template <typename Position, typename Index>
std::vector<float> MeshDepthInView(const StereoView& view, const std::vector<Position>& positions,
                                   const std::vector<std::array<Index, 3>>& faces)
{
    const std::size_t pixels = static_cast<std::size_t>(std::max(0, view.width)) * static_cast<std::size_t>(std::max(0, view.height));
    std::vector<float> depth(pixels, std::numeric_limits<float>::infinity());
    for (const auto& f : faces) {
        std::array<std::array<double, 3>, 3> c;
        bool front = true;
        for (int k = 0; k < 3 && front; ++k) {
            front = static_cast<std::size_t>(f[k]) < positions.size();
            if (!front)
                break;
            c[k] = InCamera(view, positions[static_cast<std::size_t>(f[k])]);
            front = c[k][2] > 1e-6;
        }
        if (!front)
            continue;
        ForEachPixelOfTriangle(view, c, [&](int x, int y, double z) {
            float& d = depth[static_cast<std::size_t>(y) * view.width + x];
            d = std::min(d, static_cast<float>(z));
        });
    }
    return depth;
}

} // namespace LocalEngines
