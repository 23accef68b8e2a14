#pragma once
// Meshes, cells and models of the voxel and slicer tests.

#include "graphics/system/ConfigController.h"
#include "graphics/system/ZVMRenderNode.h"
#include "graphics/system/ZvmSubRenderNode.h"
#include "graphics/tools/ZvmVolume.h"

#include <QDir>
#include <QTemporaryDir>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Zenthor {
namespace Graphics {
namespace PrintTest {

struct Triangles {
    std::vector<float> positions; // x, y, z per vertex
    std::vector<std::uint32_t> indices;

    std::uint32_t vertex(float x, float y, float z)
    {
        positions.insert(positions.end(), {x, y, z});
        return std::uint32_t(positions.size() / 3 - 1);
    }
    void triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) { indices.insert(indices.end(), {a, b, c}); }
    // A closed axis-aligned box, two triangles a face, faces wound outwards.
    void box(float x0, float y0, float z0, float x1, float y1, float z1)
    {
        const std::uint32_t v[8] = {vertex(x0, y0, z0), vertex(x1, y0, z0), vertex(x1, y1, z0), vertex(x0, y1, z0),
                                    vertex(x0, y0, z1), vertex(x1, y0, z1), vertex(x1, y1, z1), vertex(x0, y1, z1)};
        const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {2, 3, 7, 6}, {1, 2, 6, 5}, {0, 4, 7, 3}};
        for (const auto& f : faces) {
            triangle(v[f[0]], v[f[1]], v[f[2]]);
            triangle(v[f[0]], v[f[2]], v[f[3]]);
        }
    }
    MeshNode node() const
    {
        MeshNode mesh;
        for (size_t i = 0; i + 2 < positions.size(); i += 3)
            mesh.positions.emplace_back(positions[i], positions[i + 1], positions[i + 2]);
        mesh.indices = indices;
        return mesh;
    }
};

// A cell whose level-15 display mesh holds the triangles (16-bit indices when asked).
inline KVX::Objects::AutoPtr<KVX::Graphics::ZvmSubRenderNode> cellOf(const Triangles& t, bool sixteenBit = false)
{
    const int count = int(t.positions.size() / 3);
    std::vector<float> normals(t.positions.size(), 0.0f);
    for (size_t i = 2; i < normals.size(); i += 3)
        normals[i] = 1.0f;
    KVX::Objects::AutoPtr<KVX::Graphics::ZvmSubRenderNode> cell(new KVX::Graphics::ZvmSubRenderNode);
    KVX::Objects::AutoPtr<ZvmSimpleMesh> mesh;
    if (sixteenBit) {
        std::vector<unsigned short> small(t.indices.begin(), t.indices.end());
        mesh = ZvmSimpleMesh::fromBuffers<unsigned short>(count, t.positions.data(), normals.data(), nullptr, nullptr,
                                                          int(small.size()), small.data());
    } else {
        mesh = ZvmSimpleMesh::fromBuffers<unsigned>(count, t.positions.data(), normals.data(), nullptr, nullptr,
                                                    int(t.indices.size()), t.indices.data());
    }
    cell->AddLodMesh(mesh.get(), 15);
    return cell;
}

// A model render node whose cells are the given ones.
inline KVX::Objects::AutoPtr<KVX::Graphics::ZVMRenderNode>
modelOf(const std::vector<KVX::Objects::AutoPtr<KVX::Graphics::ZvmSubRenderNode>>& cells, int id = 1)
{
    KVX::Objects::AutoPtr<KVX::Graphics::ZVMRenderNode> model(new KVX::Graphics::ZVMRenderNode(id));
    model->World(new KVX::Graphics::OctreeWorld(KVX::Objects::SBox3(-1000, -1000, -1000, 1000, 1000, 1000), model.get()));
    for (const auto& cell : cells)
        model->AddChild(cell.get());
    return model;
}

inline int countSet(const ZvmVolume<bool>& v)
{
    int n = 0;
    for (int y = 0; y < v.dimY; ++y)
        for (int x = 0; x < v.dimX; ++x)
            for (int z = 0; z < v.dimZ; ++z)
                n += v.test(x, y, z);
    return n;
}

inline std::string toStd(const QString& s) { return s.toUtf8().toStdString(); }

// The machine's memory as a slicer asks for it, as given.
struct FakeMemory : IResourceQuery {
    FakeMemory(uint64_t total, uint64_t available) : total(total), available(available) {}
    uint64_t TotalDeviceMemorySize(int) override { return 0; }
    uint64_t AvailableDeviceMemorySize(int) override { return 0; }
    uint64_t TotalSysMemorySize() override { return total; }
    uint64_t AvailableSysMemorySize() override { return available; }
    uint64_t DeviceMemorySize(int) override { return 0; }
    uint64_t SysMemorySize() override { return total; }
    void UpdateMemoryState() override {}
    uint64_t total, available;
};

} // namespace PrintTest
} // namespace Graphics
} // namespace Zenthor
