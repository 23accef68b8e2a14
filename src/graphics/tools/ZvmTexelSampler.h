// Sampling of the texels of the working mesh: occlusion rays against the working surface
// and one inward ray (with wider retries) against the reference surface for colour, normal
// and displacement, added to the atlas's texel buffers.
#pragma once

#include "graphics/tools/ZvmTexelBuffers.h"

#include <QImage>
#include <OpenMesh/Core/Geometry/VectorT.hh>

#include <array>
#include <atomic>
#include <vector>

namespace Zenthor {
namespace Algorithm {
class ZvmBVH;
class ZvmTriangleRasterizator;
} // namespace Algorithm
namespace Graphics {

struct ZvmTexelSampling {
    typedef Topology::ZvmOMTopology Mesh;

    int width = 0;
    int height = 0;
    int occlusionRays = 30;
    float nearFraction = 0.005f;
    float mediumFraction = 0.05f;
    float rangeFraction = 0.25f;
    // Smallest extent of the baked model's bounding box.
    double size = 0.0;
    bool diffuse = false, normal = false, displacement = false, occlusion = false, luminance = false;
    float cage = 0.0f;

    const Mesh* working = nullptr;
    OpenMesh::VPropHandleT<OpenMesh::Vec3f> tangents;
    OpenMesh::VPropHandleT<OpenMesh::Vec3f> bitangents;
    const Mesh* reference = nullptr;
    const Algorithm::ZvmBVH* workingBVH = nullptr;
    const Algorithm::ZvmBVH* referenceBVH = nullptr;
    const Algorithm::ZvmTriangleRasterizator* rasterizer = nullptr;
    // Reference pictures by texture index; null pictures are empty slots.
    const std::vector<QImage>* pictures = nullptr;
    std::vector<TexelBufferSet>* buffers = nullptr;
    // Per atlas, the pass (1 or 2) in which each texel's normal and occlusion are sampled, 0
    // for texels whose normal and occlusion no map keeps; none: every texel in pass 1. The
    // colour, the displacement (with the normal, when both are baked) and the progress are
    // sampled in pass 1 only.
    const std::vector<std::vector<unsigned char>>* wanted = nullptr;
    unsigned char pass = 1;

    std::atomic<long long> missedFirst{0};
    std::atomic<long long> missedForGood{0};
    std::atomic<double>* progress = nullptr;

    // The occlusion rays' weights on a texel's normal, tangent and bitangent (the same for
    // every texel).
    typedef std::vector<std::array<float, 3>> RayWeights;
    RayWeights OcclusionRayWeights() const;

    // Samples every texel of one face of the working mesh.
    void BakeFace(int face);
    // All faces from the first one neither deleted nor hidden to the last, in parallel.
    void BakeFaces();

private:
    void BakeFace(int face, const RayWeights& rays);
};

// The radical inverse of i in base 3 (digits least significant first).
double RadicalInverse3(int i);
// Normalised Gaussian weights of the (2h + 1)² filter of a picture finer than the atlas, row
// by row over dx (outer) and dy (inner); a single weight 1 for h = 0.
std::vector<double> FilterKernel(int half);

} // namespace Graphics
} // namespace Zenthor
