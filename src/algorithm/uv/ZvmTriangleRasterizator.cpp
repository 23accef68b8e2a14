#include "algorithm/uv/ZvmTriangleRasterizator.h"

#include <algorithm>
#include <cmath>

namespace Zenthor {
namespace Algorithm {

ZvmTriangleRasterizator::ZvmTriangleRasterizator(int width, int height) : m_width(width), m_height(height) {}

ZvmTriangleRasterizator::~ZvmTriangleRasterizator() = default;

ZvmRasterSamples ZvmTriangleRasterizator::RasterizeTriangle(const ZvmRasterVertex& v0, const ZvmRasterVertex& v1,
                                                            const ZvmRasterVertex& v2) const
{
    ZvmRasterSamples samples;
    VisitTriangle(v0, v1, v2, [&samples](const ZvmRasterVertex& sample) { samples.push_back(sample); });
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
