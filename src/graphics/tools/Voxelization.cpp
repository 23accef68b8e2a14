#include "graphics/tools/Voxelization.h"

#include "graphics/system/ZvmSubRenderNode.h"
#include "platform/kvx/SharedMatrix.h"
#include "platform/kvx/devices/Buffers.h"
#include "platform/kvx/graphics/GeometryNode.h"

#include <tbb/blocked_range.h>
#include <tbb/blocked_range2d.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

#include <immintrin.h>

namespace Zenthor {
namespace Graphics {

using KVX::Devices::AIndexBuffer;
using KVX::Devices::AVertexBuffer;
using KVX::Devices::SimpleMesh;
using KVX::Objects::AutoPtr;

namespace {

// The display mesh that voxelisation reads: a plain geometry when the node has one,
// else level 15 of its level-of-detail meshes.
AutoPtr<SimpleMesh> displayMeshOf(KVX::Graphics::ARenderNode* node)
{
    if (!node)
        return {};
    if (auto* sub = dynamic_cast<KVX::Graphics::ZvmSubRenderNode*>(node)) {
        AutoPtr<KVX::Graphics::ZvmSubRenderNode::Mesh> best = sub->GetBestLODMesh();
        return AutoPtr<SimpleMesh>(best.get());
    }
    if (auto* geometry = dynamic_cast<KVX::Graphics::GeometryNode*>(node)) {
        if (SimpleMesh* plain = geometry->RenderGeometry())
            return AutoPtr<SimpleMesh>(plain);
        if (KVX::Devices::LODMesh* lod = geometry->LODGeometry())
            return AutoPtr<SimpleMesh>(lod->Level(15));
    }
    return {};
}

// One-byte lock taken by compare-and-exchange, with doubling pauses, then yields.
class ColumnLock {
public:
    void lock()
    {
        int pauses = 1;
        for (;;) {
            unsigned char expected = 0;
            if (mFlag.compare_exchange_weak(expected, 1, std::memory_order_acquire))
                return;
            if (pauses <= 16) {
                for (int i = 0; i < pauses; ++i)
                    _mm_pause();
                pauses *= 2;
            } else {
                std::this_thread::yield();
            }
        }
    }
    void unlock() { mFlag.store(0, std::memory_order_release); }

private:
    std::atomic<unsigned char> mFlag{0};
};

const double kEpsilon = double(std::numeric_limits<float>::min()); // 2^-126

template <typename Volume>
bool voxelize(const MeshNode& mesh, Volume* grid, const VoxelTransform& toGrid,
              const std::vector<std::pair<double, double>>& offsets, bool passOnAbove)
{
    if (!grid)
        return false;
    const int dimX = grid->dimX, dimY = grid->dimY, dimZ = grid->dimZ;
    if (dimX <= 0 || dimY <= 0 || dimZ <= 0)
        return true;
    std::vector<ColumnLock> locks(static_cast<size_t>(dimX));
    const size_t triangles = mesh.indices.size() / 3;
    const size_t vertexCount = mesh.positions.size();
    if (triangles == 0)
        return true;

    tbb::parallel_for(size_t(0), triangles, [&](size_t t) {
        std::uint32_t idx[3] = {mesh.indices[3 * t], mesh.indices[3 * t + 1], mesh.indices[3 * t + 2]};
        if (idx[0] >= vertexCount || idx[1] >= vertexCount || idx[2] >= vertexCount)
            return;
        std::sort(idx, idx + 3);
        double X[3], Y[3], Z[3];
        for (int i = 0; i < 3; ++i) {
            const Eigen::Vector3f p = toGrid * mesh.positions[idx[i]];
            X[i] = p.x();
            Y[i] = p.y();
            Z[i] = p.z();
            if (!std::isfinite(X[i]) || !std::isfinite(Y[i]) || !std::isfinite(Z[i]))
                return;
        }
        const double minX = std::min({X[0], X[1], X[2]}), maxX = std::max({X[0], X[1], X[2]});
        const double minZ = std::min({Z[0], Z[1], Z[2]}), maxZ = std::max({Z[0], Z[1], Z[2]});
        const int x0 = int(std::max(0.0, std::floor(minX + 0.5)));
        const int x1 = int(std::min(double(dimX), std::floor(maxX + 0.5)));
        const int z0 = int(std::max(0.0, std::floor(minZ + 0.5)));
        const int z1 = int(std::min(double(dimZ), std::floor(maxZ + 0.5)));
        if (x0 >= x1 || z0 >= z1)
            return;

        const Eigen::Vector3d P0(X[0], Y[0], Z[0]), P1(X[1], Y[1], Z[1]), P2(X[2], Y[2], Z[2]);
        Eigen::Vector3d N = (P1 - P0).cross(P2 - P0);
        if (std::fabs(N.y()) < kEpsilon) {
            N = (P2 - P1).cross(P2 - P0);
            if (std::fabs(N.y()) < kEpsilon)
                return;
        }
        const double d = N.dot(P0);

        double e[3][2] = {{-(Z[1] - Z[0]), X[1] - X[0]}, {-(Z[2] - Z[1]), X[2] - X[1]}, {Z[2] - Z[0], -(X[2] - X[0])}};
        if (N.y() > 0)
            for (auto& edge : e) {
                edge[0] = -edge[0];
                edge[1] = -edge[1];
            }
        const double c[3] = {e[0][0] * X[0] + e[0][1] * Z[0], e[1][0] * X[1] + e[1][1] * Z[1],
                             e[2][0] * X[0] + e[2][1] * Z[0]};
        double bias[3];
        for (int i = 0; i < 3; ++i)
            bias[i] = (e[i][0] > 0 || (std::fabs(e[i][0]) < kEpsilon && e[i][1] < 0)) ? kEpsilon : 0.0;

        for (int z = z0; z < z1; ++z)
            for (int x = x0; x < x1; ++x)
                for (const auto& offset : offsets) {
                    const double px = x + offset.first, pz = z + offset.second;
                    bool inside = true;
                    for (int i = 0; i < 3 && inside; ++i)
                        inside = e[i][0] * px + e[i][1] * pz - c[i] + bias[i] >= kEpsilon;
                    if (!inside)
                        continue;
                    const double yhit = (d - N.x() * px - N.z() * pz) / N.y();
                    const double level = std::trunc(0.5 + yhit);
                    if (!(level < double(dimY))) { // also NaN
                        if (passOnAbove)
                            continue;
                        break;
                    }
                    const int n = std::max(0, int(std::max(level, -1.0)));
                    locks[size_t(x)].lock();
                    for (int y = 0; y <= n; ++y)
                        grid->flip(x, y, z);
                    locks[size_t(x)].unlock();
                    break;
                }
    });
    return true;
}

} // namespace

std::shared_ptr<ZvmVolume<bool>> clone(std::shared_ptr<ZvmVolume<bool>> volume)
{
    if (!volume)
        return nullptr;
    auto copy = std::make_shared<ZvmVolume<bool>>(volume->dimX, volume->dimY, volume->dimZ);
    const std::uint64_t words = volume->words();
    tbb::parallel_for(tbb::blocked_range<std::uint64_t>(0, words), [&](const tbb::blocked_range<std::uint64_t>& r) {
        std::copy(volume->data + r.begin(), volume->data + r.end(), copy->data + r.begin());
    });
    return copy;
}

template <typename T>
std::shared_ptr<MeshNode> get_mesh(const AutoPtr<AIndexBuffer>& indices, const AutoPtr<AVertexBuffer>& vertices)
{
    if (!indices || !vertices)
        return nullptr;
    // Reading a buffer with the wrong element width would run past its data.
    if ((indices->ElementType() == KVX::Devices::IT_16) != (sizeof(T) == 2))
        return nullptr;
    auto mesh = std::make_shared<MeshNode>();
    const unsigned stride = vertices->Stride();
    const std::uint32_t vertexCount = vertices->VertexCount();
    const std::uint32_t indexCount = indices->IndexCount();
    const float* vertexData = vertices->Map(AVertexBuffer::MapRead);
    const void* indexData = indices->Map(false);
    bool ok = true;
    if (vertexCount > 0) {
        if (!vertexData || stride < 3) {
            ok = false;
        } else {
            mesh->positions.reserve(vertexCount);
            for (std::uint32_t i = 0; i < vertexCount; ++i) {
                const float* p = vertexData + size_t(i) * stride;
                mesh->positions.emplace_back(p[0], p[1], p[2]);
            }
        }
    }
    if (ok && indexCount > 0) {
        if (!indexData) {
            ok = false;
        } else {
            const T* typed = static_cast<const T*>(indexData);
            mesh->indices.assign(typed, typed + indexCount);
        }
    }
    if (indexData)
        indices->Unmap();
    if (vertexData)
        vertices->Unmap();
    return ok ? mesh : nullptr;
}

template std::shared_ptr<MeshNode> get_mesh<unsigned short>(const AutoPtr<AIndexBuffer>&, const AutoPtr<AVertexBuffer>&);
template std::shared_ptr<MeshNode> get_mesh<unsigned int>(const AutoPtr<AIndexBuffer>&, const AutoPtr<AVertexBuffer>&);

std::shared_ptr<MeshNode> get_mesh(const AutoPtr<KVX::Graphics::ARenderNode>& node, KVX::Objects::SharedMatrix* worldMatrix)
{
    AutoPtr<SimpleMesh> display = displayMeshOf(node.get());
    if (!display)
        return nullptr;
    AutoPtr<AIndexBuffer> indices(display->IndexBuffer());
    AutoPtr<AVertexBuffer> vertices(display->VertexBuffer());
    if (!indices || !vertices)
        return nullptr;
    std::shared_ptr<MeshNode> mesh = indices->ElementType() == KVX::Devices::IT_16
                                         ? get_mesh<unsigned short>(indices, vertices)
                                         : get_mesh<unsigned int>(indices, vertices);
    if (!mesh)
        return nullptr;
    if (worldMatrix) {
        const KVX::Objects::ADevMatrix& m = worldMatrix->Matrix();
        for (Eigen::Vector3f& p : mesh->positions) {
            const KVX::vec3<float> q = m.TransformPoint(KVX::vec3<float>(p.x(), p.y(), p.z()));
            p = Eigen::Vector3f(q.x, q.y, q.z);
        }
    }
    return mesh;
}

template <typename Volume>
bool solidVoxelization(const MeshNode& mesh, Volume* grid, const VoxelTransform& toGrid)
{
    return voxelize(mesh, grid, toGrid, {{0.5, 0.5}}, false);
}

template <typename Volume>
bool solidVoxelization2(const MeshNode& mesh, Volume* grid, const VoxelTransform& toGrid)
{
    return voxelize(mesh, grid, toGrid, {{0.5, 0.5}}, true);
}

template bool solidVoxelization<ZvmVolume<bool>>(const MeshNode&, ZvmVolume<bool>*, const VoxelTransform&);
template bool solidVoxelization2<ZvmVolume<bool>>(const MeshNode&, ZvmVolume<bool>*, const VoxelTransform&);

} // namespace Graphics
} // namespace Zenthor
