#include "graphics/tools/ZvmTexelSampler.h"

#include "algorithm/repair/ZvmBVH.h"
#include "algorithm/uv/ZvmTriangleRasterizator.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace Zenthor {
namespace Graphics {

using Algorithm::ZvmBVH;
using Algorithm::ZvmRasterVertex;
typedef OpenMesh::Vec3f Vec3;

namespace {

// A texel waiting on its reference ray, with what the rest of its work needs.
struct ReferenceTexel {
    std::size_t t;
    TexelBufferSet* set;
    Vec3 N, T, B, position, d;
    bool normalHere;
};

int clampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

Vec3 texelVec(const float* p) { return Vec3(p[0], p[1], p[2]); }

void atomicAdd(std::atomic<double>& target, double value)
{
    double seen = target.load(std::memory_order_relaxed);
    while (!target.compare_exchange_weak(seen, seen + value, std::memory_order_relaxed))
        ;
}

const float kByte = 0.003921569f;

} // namespace

double RadicalInverse3(int i)
{
    double result = 0.0;
    double weight = 1.0 / 3.0;
    for (int n = i; n > 0; n /= 3) {
        result += double(n % 3) * weight;
        weight /= 3.0;
    }
    return result;
}

std::vector<double> FilterKernel(int half)
{
    if (half <= 0)
        return std::vector<double>(1, 1.0);
    const int side = 2 * half + 1;
    std::vector<double> weights(std::size_t(side) * side);
    double sum = 0.0;
    for (int dx = -half; dx <= half; ++dx)
        for (int dy = -half; dy <= half; ++dy) {
            const double w = std::exp(-double(dx * dx + dy * dy) / (2.0 * double(half) * double(half)));
            weights[std::size_t(dx + half) * side + std::size_t(dy + half)] = w;
            sum += w;
        }
    for (double& w : weights)
        w /= sum;
    return weights;
}

ZvmTexelSampling::RayWeights ZvmTexelSampling::OcclusionRayWeights() const
{
    RayWeights rays(std::size_t(std::max(0, occlusionRays)));
    const float inverseRays = occlusionRays > 0 ? 1.0f / float(occlusionRays) : 0.0f;
    for (int i = 0; i < occlusionRays; ++i) {
        const float phi = 3.1415925f * float(RadicalInverse3(i));
        const float cosTheta = std::sqrt(std::max(0.0f, 1.0f - float(i) * inverseRays));
        const float sinTheta = std::sqrt(std::max(0.0f, 1.0f - cosTheta * cosTheta));
        rays[std::size_t(i)] = {cosTheta, sinTheta * std::cos(phi), sinTheta * std::sin(phi)};
    }
    return rays;
}

void ZvmTexelSampling::BakeFace(int face) { BakeFace(face, OcclusionRayWeights()); }

void ZvmTexelSampling::BakeFace(int face, const RayWeights& rays)
{
    if (!working || !rasterizer || !buffers || width < 1 || height < 1)
        return;
    const OpenMesh::FaceHandle f(face);
    if (!f.is_valid() || face >= int(working->n_faces()))
        return;
    const bool hasTangents = tangents.is_valid() && bitangents.is_valid();
    const bool faceTextures = working->has_face_texture_index();
    const unsigned char atlas = faceTextures ? (unsigned char)working->texture_index(f) : 0;
    ZvmRasterVertex corners[3];
    int k = 0;
    for (auto v : working->fv_range(f)) {
        if (k == 3)
            break;
        ZvmRasterVertex& c = corners[k++];
        if (working->has_vertex_texcoords2D()) {
            const auto t = working->texcoord2D(v);
            c.texturePosition[0] = t[0];
            c.texturePosition[1] = t[1];
        }
        const auto p = working->point(v);
        const auto n = working->has_vertex_normals() ? working->normal(v) : Vec3(0, 0, 0);
        for (int j = 0; j < 3; ++j) {
            c.position[j] = p[j];
            c.normal[j] = n[j];
        }
        if (hasTangents) {
            const Vec3& t = working->property(tangents, v);
            const Vec3& b = working->property(bitangents, v);
            for (int j = 0; j < 3; ++j) {
                c.tangent[j] = t[j];
                c.bitangent[j] = b[j];
            }
        }
        c.flag = atlas;
    }
    if (k != 3)
        return;
    const bool colour = diffuse || luminance;
    const bool wantOcclusion = (occlusion || luminance) && workingBVH;
    const bool firstPass = pass == 1;
    const float s = float(size);
    const float nearRadius = nearFraction * s, mediumRadius = mediumFraction * s, range = rangeFraction * s;

    // The filter of a picture finer than the atlas, made once per face rather than per texel.
    std::vector<double> kernel;
    int kernelHalf = -1;
    // The rest of a texel's work once its reference ray is cast: the hit's colour, normal and
    // displacement.
    auto finishTexel = [&](const ReferenceTexel& texel, std::pair<int, float> hit) {
        const std::size_t t = texel.t;
        TexelBufferSet& set = *texel.set;
        const Vec3 &N = texel.N, &T = texel.T, &B = texel.B, &position = texel.position, &d = texel.d;
        const bool normalHere = texel.normalHere;
        if (hit.first < 0) {
            missedFirst.fetch_add(1, std::memory_order_relaxed);
            for (int retry = 1; retry <= 4 && hit.first < 0; ++retry) {
                const float offset = 10.0f * float(retry) * cage;
                hit = referenceBVH->RaycastCheck(position, d, 2.0f * offset, offset);
            }
            if (hit.first < 0) {
                missedForGood.fetch_add(1, std::memory_order_relaxed);
                return;
            }
        }
        if (hit.first >= int(reference->n_faces()))
            return;
        const float h = hit.second;
        const Vec3 Q = position - d * h;
        const OpenMesh::FaceHandle refFace(hit.first);
        ZvmRasterVertex refCorners[3];
        int m = 0;
        for (auto v : reference->fv_range(refFace)) {
            if (m == 3)
                break;
            ZvmRasterVertex& c = refCorners[m++];
            const auto p = reference->point(v);
            const auto n = reference->has_vertex_normals() ? reference->normal(v) : Vec3(0, 0, 0);
            for (int j = 0; j < 3; ++j) {
                c.position[j] = p[j];
                c.normal[j] = n[j];
            }
            if (colour && reference->has_vertex_texcoords2D()) {
                const auto uv = reference->texcoord2D(v);
                c.texturePosition[0] = uv[0];
                c.texturePosition[1] = uv[1];
            }
        }
        if (m != 3)
            return;
        ZvmRasterVertex out;
        rasterizer->GetBarycentricInterpolated(refCorners[0], refCorners[1], refCorners[2], Q, out);
        const float u = std::min(1.0f, std::max(0.0f, out.texturePosition[0]));
        const float v = std::min(1.0f, std::max(0.0f, out.texturePosition[1]));
        const Vec3 n = texelVec(out.normal);

        if (colour && firstPass && pictures && set.diffuse.size() > t && reference->has_face_texture_index()) {
            const int index = reference->texture_index(refFace);
            const QImage* picture = index >= 0 && std::size_t(index) < pictures->size() ? &(*pictures)[index] : nullptr;
            if (picture && !picture->isNull()) {
                const int pw = picture->width(), ph = picture->height();
                const int px = clampInt(int(double(u * float(pw)) + 0.5), 0, pw - 1);
                const int py = clampInt(int(double(ph) * (1.0 - double(v)) + 0.5), 0, ph - 1);
                if (width >= pw) {
                    const QRgb c = picture->pixel(px, py);
                    set.diffuse[t].Add(qRed(c) * kByte, qGreen(c) * kByte, qBlue(c) * kByte, 1);
                } else {
                    const int q = pw / width;
                    const int half = q / 2;
                    if (half != kernelHalf) {
                        kernel = FilterKernel(half);
                        kernelHalf = half;
                    }
                    const std::vector<double>& weights = kernel;
                    const int side = 2 * half + 1;
                    float sr = 0.0f, sg = 0.0f, sb = 0.0f;
                    for (int dx = -half; dx <= half; ++dx)
                        for (int dy = -half; dy <= half; ++dy) {
                            const int j = (px + dx) / (pw - 1);
                            const int x = clampInt(px + dx, 0, pw - 1);
                            const int y = clampInt(py + dy + j, 0, ph - 1);
                            const double w = weights[std::size_t(dx + half) * side + std::size_t(dy + half)];
                            const QRgb c = picture->pixel(x, y);
                            sr += float(double(qRed(c) * kByte) * w);
                            sg += float(double(qGreen(c) * kByte) * w);
                            sb += float(double(qBlue(c) * kByte) * w);
                        }
                    set.diffuse[t].Add(sr, sg, sb, 1);
                }
            }
        }
        if (normalHere && set.normal.size() > t) {
            const float length = n.norm();
            if (length > 0.0f && std::isfinite(length)) {
                const Vec3 nh = n / length;
                set.normal[t].Add(ZvmBVH::DotProduct(T, nh), ZvmBVH::DotProduct(B, nh), ZvmBVH::DotProduct(N, nh), 1);
            }
        }
        if (displacement && firstPass && set.displacement.size() > t) {
            const Vec3 offset = Q - position;
            const float sign = ZvmBVH::DotProduct(offset, n) > 0.0f ? 1.0f : -1.0f;
            const float value = offset.norm() * sign;
            set.displacement[t].Add(value, value, value, 1);
        }
    };
    // A face's reference rays are cast four texels at a time, neighbours in one search.
    ReferenceTexel queued[4];
    int queuedCount = 0;
    auto castQueued = [&]() {
        Algorithm::ZvmBVH::PacketRay packet[4];
        for (int i = 0; i < queuedCount; ++i) {
            packet[i].origin = queued[i].position;
            packet[i].direction = queued[i].d;
            packet[i].maxDistance = 2.0f * cage;
            packet[i].backOff = cage;
        }
        std::pair<int, float> hits[4];
        referenceBVH->RaycastCheckPacket(packet, (1u << queuedCount) - 1u, hits);
        for (int i = 0; i < queuedCount; ++i)
            finishTexel(queued[i], hits[i]);
        queuedCount = 0;
    };
    // Each covered texel is baked as the rasterizer reaches it; only the texels waiting on their
    // reference ray are kept.
    rasterizer->VisitTriangle(corners[0], corners[1], corners[2], [&](const ZvmRasterVertex& S) {
        const int column = clampInt(int(double(S.texturePosition[0]) + 0.5), 0, width - 1);
        const int row = clampInt(int(double(float(height - 1) - S.texturePosition[1]) + 0.5), 0, height - 1);
        const std::size_t t = std::size_t(row) * std::size_t(width) + std::size_t(column);
        if (S.flag >= buffers->size())
            return;
        // Whether this pass samples the texel's normal and occlusion.
        const std::vector<unsigned char>* marks =
            wanted && S.flag < wanted->size() && !(*wanted)[S.flag].empty() ? &(*wanted)[S.flag] : nullptr;
        const bool limited = marks ? marks->size() > t && (*marks)[t] == pass : firstPass;
        if (!firstPass && !limited)
            return;
        TexelBufferSet& set = (*buffers)[S.flag];
        const Vec3 N = texelVec(S.normal), T = texelVec(S.tangent), B = texelVec(S.bitangent);
        if (std::isnan(N[0]) || std::isnan(N[1]) || std::isnan(N[2]))
            return;
        const double lengthSquared = double(N[0]) * N[0] + double(N[1]) * N[1] + double(N[2]) * N[2];
        if (lengthSquared < 0.00001)
            return;
        Vec3 d = -N;
        d /= d.norm();
        const Vec3 position = texelVec(S.position);

        if (wantOcclusion && limited && set.occlusion.size() > t) {
            float r = 0.0f, g = 0.0f, b = 0.0f;
            int count = 0;
            for (const std::array<float, 3>& w : rays) {
                Vec3 D = N * w[0] + T * w[1] + B * w[2];
                const float length = D.norm();
                if (length > 0.0f)
                    D /= length;
                const std::pair<int, float> hit = workingBVH->RaycastCheck(position, D, range, -0.00001f);
                if (hit.first < 0) {
                    r += 1.0f;
                    g += 1.0f;
                    b += 1.0f;
                } else {
                    if (hit.second >= nearRadius)
                        r += 1.0f;
                    if (hit.second >= mediumRadius)
                        g += 1.0f;
                }
                ++count;
            }
            if (count >= 2) {
                const float k = 1.0f / float(count);
                r *= k;
                g *= k;
                b *= k;
                count = 1;
            }
            set.occlusion[t].Add(r, g, b, count);
        }

        // Where the displacement is sampled its ray serves the normal too.
        const bool normalHere = normal && (displacement ? firstPass : limited);
        if (!referenceBVH || !reference || !((firstPass && (colour || displacement)) || normalHere))
            return;
        queued[queuedCount++] = ReferenceTexel{t, &set, N, T, B, position, d, normalHere};
        if (queuedCount == 4)
            castQueued();
    });
    if (queuedCount > 0)
        castQueued();
    if (progress && firstPass && working->n_faces() > 0)
        atomicAdd(*progress, 0.28 / double(working->n_faces()));
}

void ZvmTexelSampling::BakeFaces()
{
    if (!working)
        return;
    const int count = int(working->n_faces());
    int first = 0;
    if (working->has_face_status())
        while (first < count && (working->status(OpenMesh::FaceHandle(first)).deleted() ||
                                 working->status(OpenMesh::FaceHandle(first)).hidden()))
            ++first;
    const bool status = working->has_face_status();
    const RayWeights rays = OcclusionRayWeights();
    tbb::parallel_for(tbb::blocked_range<int>(first, count, 1), [&](const tbb::blocked_range<int>& r) {
        for (int f = r.begin(); f != r.end(); ++f) {
            if (status && working->status(OpenMesh::FaceHandle(f)).deleted())
                continue;
            BakeFace(f, rays);
        }
    });
}

} // namespace Graphics
} // namespace Zenthor
