// A unit cube (24 vertices with face normals, 36 indices) and helpers shared by the
// device tests.
#pragma once

#include "platform/kvx/devices/Buffers.h"

namespace KVX {
namespace Devices {
namespace TestSupport {

// Face f has normal kCubeNormals[f] and corners 4f … 4f+3.
static const float kCubeNormals[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};

inline void cubeCorners(int face, float out[4][3])
{
    const float* n = kCubeNormals[face];
    int axis = n[0] != 0 ? 0 : n[1] != 0 ? 1 : 2;
    int u = (axis + 1) % 3, v = (axis + 2) % 3;
    const float uv[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
    for (int k = 0; k < 4; ++k) {
        out[k][axis] = 0.5f * n[axis];
        out[k][u] = uv[k][0];
        out[k][v] = uv[k][1];
    }
}

inline SimpleMesh* makeCube(bool wideIndices = false)
{
    std::vector<float> pos, nrm;
    std::vector<uint32_t> idx;
    for (int f = 0; f < 6; ++f) {
        float c[4][3];
        cubeCorners(f, c);
        for (int k = 0; k < 4; ++k) {
            pos.insert(pos.end(), {c[k][0], c[k][1], c[k][2]});
            nrm.insert(nrm.end(), {kCubeNormals[f][0], kCubeNormals[f][1], kCubeNormals[f][2]});
        }
        const uint32_t b = uint32_t(4 * f);
        idx.insert(idx.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
    }
    VertexBufferBuilder vb(VF_Position | VF_Normal);
    vb.SetPositions(pos.data(), 24);
    vb.SetNormals(nrm.data(), 24);
    IndexBufferBuilder ib(36, wideIndices);
    for (uint32_t i : idx)
        ib.Add(i);
    AutoPtr<AVertexBuffer> v(vb.Build());
    AutoPtr<AIndexBuffer> i(ib.Build());
    return SimpleMesh::Create(v, i, PT_TriangleList);
}

} // namespace TestSupport
} // namespace Devices
} // namespace KVX
