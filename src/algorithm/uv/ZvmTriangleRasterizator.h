// Lists the texels a triangle covers in texture space with the surface attributes
// interpolated at each covered texel.
#pragma once

#include <OpenMesh/Core/Geometry/VectorT.hh>
#include <tbb/cache_aligned_allocator.h>
#include <tbb/concurrent_vector.h>

#include <algorithm>
#include <cmath>

namespace Zenthor {
namespace Algorithm {

struct ZvmRasterVertex {
    float texturePosition[2] = {0.0f, 0.0f};
    float position[3] = {0.0f, 0.0f, 0.0f};
    float normal[3] = {0.0f, 0.0f, 0.0f};
    float tangent[3] = {0.0f, 0.0f, 0.0f};
    float bitangent[3] = {0.0f, 0.0f, 0.0f};
    unsigned char flag = 0;
};

typedef tbb::concurrent_vector<ZvmRasterVertex, tbb::cache_aligned_allocator<ZvmRasterVertex>> ZvmRasterSamples;

class ZvmTriangleRasterizator {
public:
    ZvmTriangleRasterizator(int width, int height);
    ~ZvmTriangleRasterizator();

    // At least one sample per triangle; samples outside the map are not clipped.
    ZvmRasterSamples RasterizeTriangle(const ZvmRasterVertex& v0, const ZvmRasterVertex& v1,
                                       const ZvmRasterVertex& v2) const;
    // Hands the same samples, in the same order, to visit(const ZvmRasterVertex&) one at a
    // time instead of listing them.
    template <class Visit>
    void VisitTriangle(const ZvmRasterVertex& v0, const ZvmRasterVertex& v1, const ZvmRasterVertex& v2,
                       Visit&& visit) const;
    // Texture position (clamped to [0, 1]) and normal of point P on the triangle. A triangle of
    // zero area gives the first corner's attributes.
    void GetBarycentricInterpolated(const ZvmRasterVertex& v0, const ZvmRasterVertex& v1, const ZvmRasterVertex& v2,
                                    const OpenMesh::VectorT<float, 3>& P, ZvmRasterVertex& out) const;

private:
    int m_width;
    int m_height;
};

namespace RasterDetail {

// Unit length, or the vector unchanged when it has no length.
inline void normalise3(float v[3])
{
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length > 0.0f && std::isfinite(length)) {
        for (int i = 0; i < 3; ++i) v[i] /= length;
    }
}

inline void interpolate3(const float a[3], const float b[3], const float c[3], float s, float t, float out[3])
{
    for (int i = 0; i < 3; ++i) out[i] = a[i] + s * (b[i] - a[i]) + t * (c[i] - a[i]);
}

inline void mean3(const float a[3], const float b[3], const float c[3], float out[3])
{
    for (int i = 0; i < 3; ++i) out[i] = (a[i] + b[i] + c[i]) / 3.0f;
}

} // namespace RasterDetail

template <class Visit>
void ZvmTriangleRasterizator::VisitTriangle(const ZvmRasterVertex& v0, const ZvmRasterVertex& v1,
                                            const ZvmRasterVertex& v2, Visit&& visit) const
{
    using namespace RasterDetail;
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
    bool any = false;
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
                any = true;
                visit(static_cast<const ZvmRasterVertex&>(sample));
            }
        }
    }
    if (!any) {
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
        visit(static_cast<const ZvmRasterVertex&>(sample));
    }
}

} // namespace Algorithm
} // namespace Zenthor
