// Lists the texels a triangle covers in texture space with the surface attributes
// interpolated at each covered texel.
#pragma once

#include <OpenMesh/Core/Geometry/VectorT.hh>
#include <tbb/cache_aligned_allocator.h>
#include <tbb/concurrent_vector.h>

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
    // Texture position (clamped to [0, 1]) and normal of point P on the triangle. A triangle of
    // zero area gives the first corner's attributes.
    void GetBarycentricInterpolated(const ZvmRasterVertex& v0, const ZvmRasterVertex& v1, const ZvmRasterVertex& v2,
                                    const OpenMesh::VectorT<float, 3>& P, ZvmRasterVertex& out) const;

private:
    int m_width;
    int m_height;
};

} // namespace Algorithm
} // namespace Zenthor
