#include "objects/NormalKernels.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/spin_mutex.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Zenthor {
namespace Objects {

namespace {

const size_t kParallelTriangleThreshold = 89999; // parallel from 90000 triangles on
const size_t kVertexGrain = 90000;
// Faces per task of the pass that finds where each range of vertices is named.
const size_t kWindowGrain = 1 << 16;
const size_t kLockCount = 977;

struct StripedLocks {
    tbb::spin_mutex locks[kLockCount];
    tbb::spin_mutex& of(size_t vertex) { return locks[vertex % kLockCount]; }
};

double length3(const KernelVec3& v)
{
    return std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
}

// Unit copy by the kernels' rule; zero or NaN length gives the zero vector.
KernelVec3 unitOrZero(const KernelVec3& v)
{
    const double len = length3(v);
    if (len > 0.0) {
        const float k = 1.0f / float(len);
        return KernelVec3(v.x * k, v.y * k, v.z * k);
    }
    return KernelVec3(0.0f, 0.0f, 0.0f);
}

KernelVec3 faceNormal(const KernelVec3& p0, const KernelVec3& p1, const KernelVec3& p2, bool& valid)
{
    const KernelVec3 n = (p1 - p0).cross(p2 - p0);
    const double len = length3(n);
    valid = false;
    if (len > 0.0) {
        const float k = 1.0f / float(len);
        const KernelVec3 u(n.x * k, n.y * k, n.z * k);
        if (std::isnan(u.x) || std::isnan(u.y) || std::isnan(u.z))
            return KernelVec3(0.0f, 0.0f, 0.0f);
        valid = true;
        return u;
    }
    return KernelVec3(0.0f, 0.0f, 0.0f);
}

template <typename T>
bool tangentOfTriangle(const KernelVec3* positions, const KernelVec2* uv, const _Triangle<T>& t,
                       KernelVec3& tangent, KernelVec3& bitangent)
{
    const KernelVec3 e1 = positions[t.i1] - positions[t.i0];
    const KernelVec3 e2 = positions[t.i2] - positions[t.i0];
    const float du1 = uv[t.i1].x - uv[t.i0].x, dv1 = uv[t.i1].y - uv[t.i0].y;
    const float du2 = uv[t.i2].x - uv[t.i0].x, dv2 = uv[t.i2].y - uv[t.i0].y;
    const float det = du1 * dv2 - du2 * dv1;
    const float r = 1.0f / det;
    if (det == 0.0f || !std::isfinite(r))
        return false; // no texture area: nothing to add
    tangent = (e1 * dv2 - e2 * dv1) * r;
    bitangent = (e2 * du1 - e1 * du2) * r;
    return std::isfinite(tangent.x) && std::isfinite(tangent.y) && std::isfinite(tangent.z) &&
           std::isfinite(bitangent.x) && std::isfinite(bitangent.y) && std::isfinite(bitangent.z);
}

} // namespace

template <typename T>
void _CalcNormal(size_t vertexCount, const KernelVec3* positions, KernelVec3* normals,
                 size_t triangleCount, const _Triangle<T>* triangles)
{
    // Each vertex sums its faces' normals in the order of the faces, as one pass over them
    // would: a worker owns a range of vertices and reads the faces, adding only to its own.
    const size_t workers = triangleCount > kParallelTriangleThreshold
                               ? std::max<size_t>(1, std::min<size_t>(size_t(tbb::this_task_arena::max_concurrency()),
                                                                      vertexCount / 1024 + 1))
                               : 1;
    // Ranges of a power of two vertices, so that a corner's range is a shift away.
    int shift = 0;
    while ((size_t(1) << shift) * workers < vertexCount)
        ++shift;
    const size_t span = size_t(1) << shift;
    const size_t blocks = std::max<size_t>(1, (vertexCount + span - 1) >> shift);
    // A range's faces lie from the first to the last face naming one of its vertices: it
    // reads only those. Where vertices are numbered as the faces first use them, that is
    // about its share of the faces.
    std::vector<size_t> firstFace(blocks, 0), endFace(blocks, triangleCount);
    if (blocks > 1) {
        const size_t chunks = (triangleCount + kWindowGrain - 1) / kWindowGrain;
        std::vector<size_t> chunkFirst(chunks * blocks, triangleCount), chunkEnd(chunks * blocks, 0);
        tbb::parallel_for(size_t(0), chunks, [&](size_t chunk) {
            size_t* first = &chunkFirst[chunk * blocks];
            size_t* end = &chunkEnd[chunk * blocks];
            for (size_t k = chunk * kWindowGrain, last = std::min(triangleCount, k + kWindowGrain); k < last; ++k) {
                const _Triangle<T>& t = triangles[k];
                if (size_t(t.i0) >= vertexCount || size_t(t.i1) >= vertexCount || size_t(t.i2) >= vertexCount)
                    continue;
                for (const size_t v : {size_t(t.i0), size_t(t.i1), size_t(t.i2)}) {
                    const size_t b = v >> shift;
                    first[b] = std::min(first[b], k);
                    end[b] = k + 1;
                }
            }
        });
        for (size_t b = 0; b < blocks; ++b) {
            firstFace[b] = triangleCount;
            endFace[b] = 0;
            for (size_t chunk = 0; chunk < chunks; ++chunk) {
                firstFace[b] = std::min(firstFace[b], chunkFirst[chunk * blocks + b]);
                endFace[b] = std::max(endFace[b], chunkEnd[chunk * blocks + b]);
            }
        }
    }
    tbb::parallel_for(size_t(0), blocks, [&](size_t block) {
        const size_t low = block * span, high = std::min(vertexCount, low + span);
        for (size_t k = firstFace[block]; k < endFace[block]; ++k) {
            const _Triangle<T>& t = triangles[k];
            const size_t corners[3] = {t.i0, t.i1, t.i2};
            const bool mine = (corners[0] >= low && corners[0] < high) || (corners[1] >= low && corners[1] < high) ||
                              (corners[2] >= low && corners[2] < high);
            if (!mine || corners[0] >= vertexCount || corners[1] >= vertexCount || corners[2] >= vertexCount)
                continue;
            bool valid;
            const KernelVec3 n = faceNormal(positions[t.i0], positions[t.i1], positions[t.i2], valid);
            if (!valid)
                continue;
            for (size_t v : corners)
                if (v >= low && v < high)
                    normals[v] += n;
        }
    });

    tbb::parallel_for(tbb::blocked_range<size_t>(0, vertexCount, kVertexGrain), [&](const tbb::blocked_range<size_t>& r) {
        for (size_t v = r.begin(); v != r.end(); ++v)
            normals[v] = unitOrZero(normals[v]);
    });
}

template <typename T>
bool _CalcTangentNormal(size_t vertexCount, const KernelVec3* positions, const KernelVec3* normals,
                        const KernelVec2* texCoords, size_t triangleCount, const _Triangle<T>* triangles,
                        KernelVec3* tangents, KernelVec3* bitangents)
{
    if (triangleCount > kParallelTriangleThreshold) {
        StripedLocks locks;
        tbb::parallel_for(size_t(0), triangleCount, [&](size_t k) {
            const _Triangle<T>& t = triangles[k];
            KernelVec3 tangent, bitangent;
            if (!tangentOfTriangle(positions, texCoords, t, tangent, bitangent))
                return;
            const size_t corners[3] = {t.i0, t.i1, t.i2};
            for (size_t v : corners) {
                tbb::spin_mutex::scoped_lock lock(locks.of(v));
                tangents[v] += tangent;
                bitangents[v] += bitangent;
            }
        });
    } else {
        for (size_t k = 0; k < triangleCount; ++k) {
            const _Triangle<T>& t = triangles[k];
            KernelVec3 tangent, bitangent;
            if (!tangentOfTriangle(positions, texCoords, t, tangent, bitangent))
                continue;
            const size_t corners[3] = {t.i0, t.i1, t.i2};
            for (size_t v : corners) {
                tangents[v] += tangent;
                bitangents[v] += bitangent;
            }
        }
    }

    tbb::parallel_for(tbb::blocked_range<size_t>(0, vertexCount, kVertexGrain), [&](const tbb::blocked_range<size_t>& r) {
        for (size_t v = r.begin(); v != r.end(); ++v) {
            const KernelVec3& n = normals[v];
            KernelVec3 t = tangents[v];
            const KernelVec3 b = bitangents[v];
            const float h = float(double(n.x) * t.x + double(n.y) * t.y + double(n.z) * t.z);
            t = unitOrZero(t - n * h);
            const KernelVec3 c = n.cross(t);
            const double bc = double(b.x) * c.x + double(b.y) * c.y + double(b.z) * c.z;
            const float w = bc < 0.0 ? 1.0f : -1.0f;
            tangents[v] = unitOrZero(t);
            bitangents[v] = unitOrZero(c * w);
        }
    });
    return true;
}

template void _CalcNormal<unsigned int>(size_t, const KernelVec3*, KernelVec3*, size_t, const _Triangle<unsigned int>*);
template void _CalcNormal<unsigned short>(size_t, const KernelVec3*, KernelVec3*, size_t, const _Triangle<unsigned short>*);
template bool _CalcTangentNormal<unsigned int>(size_t, const KernelVec3*, const KernelVec3*, const KernelVec2*, size_t,
                                               const _Triangle<unsigned int>*, KernelVec3*, KernelVec3*);
template bool _CalcTangentNormal<unsigned short>(size_t, const KernelVec3*, const KernelVec3*, const KernelVec2*, size_t,
                                                 const _Triangle<unsigned short>*, KernelVec3*, KernelVec3*);

} // namespace Objects
} // namespace Zenthor
