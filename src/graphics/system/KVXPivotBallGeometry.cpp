#include "graphics/system/KVXPivotBallGeometry.h"

#include <cmath>
#include <vector>

namespace Dravik {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRadius = 0.4;

float round6(double v)
{
    const double r = std::round(v * 1e6) / 1e6;
    return float(r == 0.0 ? 0.0 : r); // no negative zero
}

// Latitude-longitude sphere: poles on y, 20 segments, 10 bands.
struct Ball {
    std::vector<float> vertices;
    std::vector<std::uint32_t> indices;

    Ball()
    {
        auto add = [this](double x, double y, double z) {
            vertices.push_back(round6(x));
            vertices.push_back(round6(y));
            vertices.push_back(round6(z));
        };
        add(0.0, kRadius, 0.0);
        for (int r = 1; r <= 9; ++r) {
            const double a = 18.0 * r * kPi / 180.0;
            for (int k = 0; k < 20; ++k) {
                const double b = 18.0 * k * kPi / 180.0;
                add(-kRadius * std::sin(a) * std::sin(b), kRadius * std::cos(a), -kRadius * std::sin(a) * std::cos(b));
            }
        }
        add(0.0, -kRadius, 0.0);

        auto tri = [this](unsigned a, unsigned b, unsigned c) {
            indices.push_back(a);
            indices.push_back(b);
            indices.push_back(c);
        };
        for (unsigned k = 0; k < 20; ++k)
            tri(0, 1 + k, 1 + (k + 1) % 20);
        for (unsigned r = 0; r < 8; ++r)
            for (unsigned k = 0; k < 20; ++k) {
                const unsigned a = 1 + 20 * r + k, a2 = 1 + 20 * r + (k + 1) % 20;
                const unsigned b = a + 20, b2 = a2 + 20;
                tri(a, b, b2);
                tri(a, b2, a2);
            }
        for (unsigned k = 0; k < 20; ++k)
            tri(181, 161 + (k + 1) % 20, 161 + k);
    }
};

// Three tori (major radius 0.4, tube 0.040265 in the ring's plane and 0.04 across it),
// 28 positions along each ring and 16 samples around the tube.
struct Rings {
    std::vector<float> vertices;
    std::vector<std::uint32_t> indices;

    Rings()
    {
        // Tube centres within one quarter of the ring, in degrees.
        static const double quarter[7] = {0.0, 13.25, 26.07, 38.71, 51.29, 63.93, 76.76};
        const double inPlane = 0.040265, across = 0.04;
        for (int t = 0; t < 3; ++t) {
            for (int j = 0; j < 28; ++j) {
                const double phi = (90.0 * (j / 7) + quarter[j % 7]) * kPi / 180.0;
                // start axis s and advance axis d of the ring, and the across axis n
                double s[3] = {0, 0, 0}, d[3] = {0, 0, 0}, n[3] = {0, 0, 0};
                if (t == 0) {        // y-z plane: from +z towards +y, across -x
                    s[2] = 1; d[1] = 1; n[0] = -1;
                } else if (t == 1) { // x-z plane: from +z towards +x, across +y
                    s[2] = 1; d[0] = 1; n[1] = 1;
                } else {             // x-y plane: from +y towards +x, across -z
                    s[1] = 1; d[0] = 1; n[2] = -1;
                }
                double radial[3];
                for (int c = 0; c < 3; ++c)
                    radial[c] = s[c] * std::cos(phi) + d[c] * std::sin(phi);
                for (int m = 0; m < 16; ++m) {
                    const double theta = 22.5 * m * kPi / 180.0;
                    for (int c = 0; c < 3; ++c)
                        vertices.push_back(round6(radial[c] * (kRadius - inPlane * std::cos(theta)) +
                                                  n[c] * across * std::sin(theta)));
                }
            }
            const unsigned base = 448u * unsigned(t);
            for (unsigned j = 0; j < 28; ++j)
                for (unsigned m = 0; m < 16; ++m) {
                    const unsigned a = base + 16 * j + m, a2 = base + 16 * j + (m + 1) % 16;
                    const unsigned b = base + 16 * ((j + 1) % 28) + m, b2 = base + 16 * ((j + 1) % 28) + (m + 1) % 16;
                    indices.insert(indices.end(), {a, a2, b2, b2, b, a});
                }
        }
    }
};

const Ball& ball()
{
    static const Ball* b = new Ball;
    return *b;
}

const Rings& rings()
{
    static const Rings* r = new Rings;
    return *r;
}

} // namespace

const float* KVXPivotBallGeometry::kVertices = ball().vertices.data();
const std::uint32_t* KVXPivotBallGeometry::kIndices = ball().indices.data();
const float* KVXPivotBallHiddenGeometry::kVertices = rings().vertices.data();
const std::uint32_t* KVXPivotBallHiddenGeometry::kIndices = rings().indices.data();

} // namespace Dravik
