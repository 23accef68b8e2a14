// Small scenes for the graphics tests: display meshes from arrays, a unit cube and a grid.
#pragma once

#include "platform/kvx/devices/Buffers.h"
#include "platform/kvx/graphics/GeometryNode.h"

#include <vector>

namespace KvxTest {

using KVX::Objects::AutoPtr;

inline KVX::Devices::SimpleMesh* makeMesh(const std::vector<float>& xyz, const std::vector<std::uint32_t>& indices)
{
    KVX::Devices::VertexBufferBuilder vb(KVX::Devices::VF_Position);
    vb.SetPositions(xyz.data(), std::uint32_t(xyz.size() / 3));
    KVX::Devices::IndexBufferBuilder ib;
    ib.SetIndices(indices.data(), std::uint32_t(indices.size()));
    AutoPtr<KVX::Devices::AVertexBuffer> v(vb.Build());
    AutoPtr<KVX::Devices::AIndexBuffer> i(ib.Build());
    return KVX::Devices::SimpleMesh::Create(v, i, KVX::Devices::PT_TriangleList);
}

// The cube [-0.5, 0.5]^3, faces counter-clockwise seen from outside, two triangles a side
// in the order -x, +x, -y, +y, -z, +z (faces 10 and 11 look along +z).
inline KVX::Devices::SimpleMesh* makeCube()
{
    std::vector<float> p;
    std::vector<std::uint32_t> idx;
    for (int axis = 0; axis < 3; ++axis)
        for (int sign = -1; sign <= 1; sign += 2) {
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            const std::uint32_t base = std::uint32_t(p.size() / 3);
            const float corners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
            for (const auto& c : corners) {
                float q[3];
                q[axis] = 0.5f * float(sign);
                q[u] = c[0];
                q[v] = c[1];
                p.insert(p.end(), {q[0], q[1], q[2]});
            }
            // (u, v, axis) is right-handed, so u-then-v is counter-clockwise seen from +axis.
            if (sign > 0)
                idx.insert(idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
            else
                idx.insert(idx.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
        }
    return makeMesh(p, idx);
}

// n x n unit squares in the plane z = 0 from (0, 0) to (n, n), facing +z; square (i, j)
// (column i, row j) is faces 2 (j n + i) and 2 (j n + i) + 1.
inline KVX::Devices::SimpleMesh* makeGrid(int n)
{
    std::vector<float> p;
    std::vector<std::uint32_t> idx;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            p.insert(p.end(), {float(i), float(j), 0.0f});
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const std::uint32_t a = std::uint32_t(j * (n + 1) + i), b = a + 1, c = a + std::uint32_t(n) + 2,
                                d = a + std::uint32_t(n) + 1;
            idx.insert(idx.end(), {a, b, c, a, c, d});
        }
    return makeMesh(p, idx);
}

inline KVX::Graphics::GeometryNode* geometryNode(KVX::Devices::SimpleMesh* mesh)
{
    AutoPtr<KVX::Devices::SimpleMesh> hold(mesh);
    auto* node = new KVX::Graphics::GeometryNode;
    node->RenderGeometry(mesh);
    return node;
}

} // namespace KvxTest
