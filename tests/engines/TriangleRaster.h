#pragma once
// Pixel coverage of a projected triangle, as the tests draw a mesh seen from a camera.
#include <algorithm>
#include <cmath>

namespace TriangleRaster {

// Corners at pixel positions (px, py) and camera depths z (all > 0). For every pixel of a
// width x height picture whose centre the triangle covers, calls
// visit(x, y, depth, weights): the depth there and the perspective-correct weights of the corners.
template <typename Visit>
void Draw(const double (&px)[3], const double (&py)[3], const double (&z)[3], int width, int height, Visit&& visit)
{
    const double area = (px[1] - px[0]) * (py[2] - py[0]) - (px[2] - px[0]) * (py[1] - py[0]);
    if (std::abs(area) < 1e-12)
        return;
    const int x0 = std::max(0, int(std::floor(std::min({px[0], px[1], px[2]}))));
    const int x1 = std::min(width - 1, int(std::ceil(std::max({px[0], px[1], px[2]}))));
    const int y0 = std::max(0, int(std::floor(std::min({py[0], py[1], py[2]}))));
    const int y1 = std::min(height - 1, int(std::ceil(std::max({py[0], py[1], py[2]}))));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const double sx = x + 0.5, sy = y + 0.5;
            double b[3];
            b[0] = ((px[1] - sx) * (py[2] - sy) - (px[2] - sx) * (py[1] - sy)) / area;
            b[1] = ((px[2] - sx) * (py[0] - sy) - (px[0] - sx) * (py[2] - sy)) / area;
            b[2] = 1 - b[0] - b[1];
            if (b[0] < 0 || b[1] < 0 || b[2] < 0)
                continue;
            double w[3], sum = 0;
            for (int k = 0; k < 3; ++k)
                sum += w[k] = b[k] / z[k];
            const double depth = 1 / sum;
            for (double& wk : w)
                wk *= depth;
            visit(x, y, depth, static_cast<const double(&)[3]>(w));
        }
}

} // namespace TriangleRaster
