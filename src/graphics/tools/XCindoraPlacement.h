// Where the 3D-print tool puts the model, kept in double precision: a model far from the
// origin is scaled and moved onto the bed by amounts that cancel, and single precision loses
// a millimetre on the way. Laid out as the graphics system's matrices (row vectors, the
// translation in 12 to 14); the model's world matrix is this placement rounded once.
#pragma once

#include "platform/kvx/Types.h"

#include <array>

namespace Zenthor {
namespace Graphics {

using PrintPlacement = std::array<double, 16>;

inline PrintPlacement PlacementOf(const KVX::mat4<float>& m)
{
    PrintPlacement p{};
    for (int i = 0; i < 16; ++i)
        p[std::size_t(i)] = double(m.m[i]);
    return p;
}

inline KVX::Objects::ADevMatrix MatrixOf(const PrintPlacement& p)
{
    KVX::Objects::ADevMatrix m;
    for (int i = 0; i < 16; ++i)
        m.m[i] = float(p[std::size_t(i)]);
    return m;
}

inline PrintPlacement IdentityPlacement()
{
    PrintPlacement p{};
    p[0] = p[5] = p[10] = p[15] = 1.0;
    return p;
}

// a, then b.
inline PrintPlacement Multiply(const PrintPlacement& a, const PrintPlacement& b)
{
    PrintPlacement r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += a[std::size_t(4 * i + k)] * b[std::size_t(4 * k + j)];
            r[std::size_t(4 * i + j)] = sum;
        }
    return r;
}

inline PrintPlacement TranslationPlacement(double x, double y, double z)
{
    PrintPlacement p = IdentityPlacement();
    p[12] = x;
    p[13] = y;
    p[14] = z;
    return p;
}

// A uniform scale by f about the point (x, y, z).
inline PrintPlacement ScalePlacement(double f, double x, double y, double z)
{
    PrintPlacement p = IdentityPlacement();
    p[0] = p[5] = p[10] = f;
    p[12] = x - f * x;
    p[13] = y - f * y;
    p[14] = z - f * z;
    return p;
}

inline void PlacePoint(const PrintPlacement& p, double x, double y, double z, double out[3])
{
    for (int j = 0; j < 3; ++j)
        out[j] = x * p[std::size_t(j)] + y * p[std::size_t(4 + j)] + z * p[std::size_t(8 + j)] + p[std::size_t(12 + j)];
}

} // namespace Graphics
} // namespace Zenthor
