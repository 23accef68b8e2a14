#include "algorithm/uv/ZvmTriangleRasterizator.h"

#include <algorithm>
#include <cmath>

namespace Zenthor {
namespace Algorithm {

namespace {

// Unit length, or the vector unchanged when it has no length.
void normalise3(float v[3])
{
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length > 0.0f && std::isfinite(length)) {
        for (int i = 0; i < 3; ++i) v[i] /= length;
    }
}

void interpolate3(const float a[3], const float b[3], const float c[3], float s, float t, float out[3])
{
    for (int i = 0; i < 3; ++i) out[i] = a[i] + s * (b[i] - a[i]) + t * (c[i] - a[i]);
}

void mean3(const float a[3], const float b[3], const float c[3], float out[3])
{
    for (int i = 0; i < 3; ++i) out[i] = (a[i] + b[i] + c[i]) / 3.0f;
}

} // namespace

ZvmTriangleRasterizator::ZvmTriangleRasterizator(int width, int height) : m_width(width), m_height(height) {}

ZvmTriangleRasterizator::~ZvmTriangleRasterizator() = default;

ZvmRasterSamples ZvmTriangleRasterizator::RasterizeTriangle(const ZvmRasterVertex& v0, const ZvmRasterVertex& v1,
                                                            const ZvmRasterVertex& v2) const
{
    ZvmRasterSamples samples;
    const float w = static_cast<float>(m_width), h = static_cast<float>(m_height);
    const float p0x = v0.texturePosition[0] * w, p0y = v0.texturePosition[1] * h;
    const float p1x = v1.texturePosition[0] * w, p1y = v1.texturePosition[1] * h;
    const float p2x = v2.texturePosition[0] * w, p2y = v2.texturePosition[1] * h;
    const float minX = std::min({p0x, p1x, p2x}), maxX = std::max({p0x, p1x, p2x});
    const float minY = std::min({p0y, p1y, p2y}), maxY = std::max({p0y, p1y, p2y});

    const float e1x = p1x - p0x, e1y = p1y - p0y, e2x = p2x - p0x, e2y = p2y - p0y;
    const float d = e1x * e2y - e2x * e1y;

    // A box that is not finite or absurdly large (corners far outside texture space) scans
    // nothing, so the loop bounds never come from an out-of-range conversion.
    const double limit = 1.0e8;
    const double y0d = static_cast<double>(minY) - 0.5, y1d = static_cast<double>(maxY) + 0.5;
    const double x0d = static_cast<double>(minX) - 0.5, x1d = static_cast<double>(maxX) + 0.5;
    const bool scannable = d != 0.0f && std::isfinite(d) && std::fabs(y0d) < limit && std::fabs(y1d) < limit &&
                           std::fabs(x0d) < limit && std::fabs(x1d) < limit;
    if (scannable) {
        const long long rowBegin = static_cast<long long>(y0d), rowEnd = static_cast<long long>(y1d);
        const long long colBegin = static_cast<long long>(x0d), colEnd = static_cast<long long>(x1d);
        for (long long y = rowBegin; y <= rowEnd; ++y) {
            const float fy = static_cast<float>(y);
            const float rowT = (fy - p0y) * e1x;
            const float rowS = e2x * (fy - p0y);
            for (long long x = colBegin; x <= colEnd; ++x) {
                const float fx = static_cast<float>(x);
                const float t = (rowT - e1y * (fx - p0x)) / d;
                const float s = ((fx - p0x) * e2y - rowS) / d;
                if (!(t >= 0.0f && s >= 0.0f && s + t <= 1.0f)) continue;
                ZvmRasterVertex sample;
                sample.texturePosition[0] = fx;
                sample.texturePosition[1] = fy;
                interpolate3(v0.position, v1.position, v2.position, s, t, sample.position);
                interpolate3(v0.normal, v1.normal, v2.normal, s, t, sample.normal);
                interpolate3(v0.tangent, v1.tangent, v2.tangent, s, t, sample.tangent);
                interpolate3(v0.bitangent, v1.bitangent, v2.bitangent, s, t, sample.bitangent);
                normalise3(sample.normal);
                normalise3(sample.tangent);
                normalise3(sample.bitangent);
                sample.flag = v0.flag;
                samples.push_back(sample);
            }
        }
    }
    if (samples.empty()) {
        ZvmRasterVertex sample;
        sample.texturePosition[0] = (minX + maxX) * 0.5f;
        sample.texturePosition[1] = (minY + maxY) * 0.5f;
        mean3(v0.position, v1.position, v2.position, sample.position);
        mean3(v0.normal, v1.normal, v2.normal, sample.normal);
        mean3(v0.tangent, v1.tangent, v2.tangent, sample.tangent);
        mean3(v0.bitangent, v1.bitangent, v2.bitangent, sample.bitangent);
        normalise3(sample.normal);
        normalise3(sample.tangent);
        normalise3(sample.bitangent);
        sample.flag = v0.flag;
        samples.push_back(sample);
    }
    return samples;
}

void ZvmTriangleRasterizator::GetBarycentricInterpolated(const ZvmRasterVertex& v0, const ZvmRasterVertex& v1,
                                                         const ZvmRasterVertex& v2, const OpenMesh::VectorT<float, 3>& P,
                                                         ZvmRasterVertex& out) const
{
    float a[3], b[3], c[3];
    for (int i = 0; i < 3; ++i) {
        a[i] = v1.position[i] - v0.position[i];
        b[i] = v2.position[i] - v0.position[i];
        c[i] = P[i] - v0.position[i];
    }
    auto dot = [](const float* x, const float* y) { return x[0] * y[0] + x[1] * y[1] + x[2] * y[2]; };
    const float d00 = dot(a, a), d01 = dot(a, b), d11 = dot(b, b), d20 = dot(c, a), d21 = dot(c, b);
    const float den = d00 * d11 - d01 * d01;
    float beta = 0.0f, gamma = 0.0f;
    if (den != 0.0f && std::isfinite(den)) {
        const float k = 1.0f / den;
        beta = (d11 * d20 - d01 * d21) * k;
        gamma = (d00 * d21 - d01 * d20) * k;
        if (!std::isfinite(beta) || !std::isfinite(gamma)) beta = gamma = 0.0f;
    }
    const float alpha = 1.0f - beta - gamma;
    for (int i = 0; i < 3; ++i) out.position[i] = P[i];
    for (int i = 0; i < 2; ++i) {
        const float tex = alpha * v0.texturePosition[i] + beta * v1.texturePosition[i] + gamma * v2.texturePosition[i];
        out.texturePosition[i] = tex < 0.0f ? 0.0f : (tex > 1.0f ? 1.0f : tex);
    }
    for (int i = 0; i < 3; ++i) out.normal[i] = alpha * v0.normal[i] + beta * v1.normal[i] + gamma * v2.normal[i];
}

} // namespace Algorithm
} // namespace Zenthor
