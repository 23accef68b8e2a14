#pragma once
// Cells, materials and a scene with a main model for the editable-region tests.

#include "SceneViewport.h"

#include "graphics/objects/ZvmSimpleMesh.h"
#include "graphics/system/OctreeWorld.h"
#include "graphics/system/ZVMRenderNode.h"
#include "graphics/system/ZvmScene.h"
#include "graphics/system/ZvmSubRenderNode.h"
#include "graphics/tools/RegionMaterials.h"
#include "objects/RawMaterial.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Zenthor {
namespace Graphics {
namespace RegionTest {

using KVX::Objects::AutoPtr;

struct MeshSpec {
    MeshSpec() = default;
    MeshSpec(std::vector<float> positions, std::vector<unsigned> triangles, std::vector<float> texCoords = {})
        : xyz(std::move(positions)), tris(std::move(triangles)), uv(std::move(texCoords))
    {
    }
    std::vector<float> xyz;
    std::vector<unsigned> tris;
    std::vector<float> uv;          // two per vertex, or empty
    std::vector<int> hidden;        // faces not visible
    std::vector<int> selected;      // faces selected in the display mesh
};

inline AutoPtr<ZvmSimpleMesh> makeMesh(const MeshSpec& spec)
{
    const int n = int(spec.xyz.size() / 3);
    std::vector<float> normals(spec.xyz.size(), 0.0f);
    for (int i = 0; i < n; ++i)
        normals[3 * i + 2] = 1.0f;
    AutoPtr<ZvmSimpleMesh> mesh = ZvmSimpleMesh::fromBuffers<unsigned int>(
        n, spec.xyz.data(), normals.data(), spec.uv.empty() ? nullptr : spec.uv.data(), nullptr, int(spec.tris.size()),
        spec.tris.data());
    if (mesh) {
        for (int f : spec.hidden)
            mesh->SetFaceAttribute(f, FACE_STATE_VISIBLE, false);
        for (int f : spec.selected)
            mesh->SetFaceAttribute(f, FACE_STATE_SELECTED, true);
    }
    return mesh;
}

// The buffers as given, unchecked (display meshes from packages can be damaged).
inline AutoPtr<ZvmSimpleMesh> uncheckedMesh(const MeshSpec& spec)
{
    const unsigned format = KVX::Devices::VF_Position | KVX::Devices::VF_Normal;
    const std::uint32_t n = std::uint32_t(spec.xyz.size() / 3);
    AutoPtr<KVX::Devices::AVertexBuffer> vertices(new KVX::Devices::AVertexBuffer(format, n));
    float* w = vertices->Map(KVX::Devices::AVertexBuffer::MapReadWrite);
    for (std::uint32_t i = 0; i < n; ++i) {
        float* v = w + std::size_t(i) * vertices->Stride();
        v[0] = spec.xyz[3 * i], v[1] = spec.xyz[3 * i + 1], v[2] = spec.xyz[3 * i + 2];
        v[3] = 0, v[4] = 0, v[5] = 1;
    }
    vertices->Unmap();
    AutoPtr<KVX::Devices::AIndexBuffer> indices(new KVX::Devices::AIndexBuffer(KVX::Devices::IT_32, std::uint32_t(spec.tris.size())));
    auto* idx = static_cast<std::uint32_t*>(indices->Map(true));
    std::copy(spec.tris.begin(), spec.tris.end(), idx);
    indices->Unmap();
    return AutoPtr<ZvmSimpleMesh>(new ZvmSimpleMesh(KVX::Devices::PT_TriangleList, vertices.get(), indices.get()));
}

// A basic material named name, with a base texture tagged tag when tag is not empty.
inline AutoPtr<KVX::Devices::BasicMaterialEffectInstance> material(const std::wstring& name, const std::wstring& tag = L"",
                                                                    const KVX::Devices::Vec3& diffuse = {0.8f, 0.8f, 0.8f})
{
    AutoPtr<KVX::Devices::AEffect> effect(KVX::Devices::CreateStockEffect(nullptr, "Stock_BasicMaterial"));
    AutoPtr<KVX::Devices::EffectInstance> instance(effect ? effect->NewInstance() : nullptr);
    AutoPtr<KVX::Devices::BasicMaterialEffectInstance> basic(
        dynamic_cast<KVX::Devices::BasicMaterialEffectInstance*>(instance.get()));
    if (!basic)
        return basic;
    basic->SetMaterialName(name);
    basic->DiffuseColor(diffuse);
    if (!tag.empty()) {
        const std::uint8_t pixel[4] = {255, 0, 0, 255};
        AutoPtr<KVX::Devices::TextureInstance> texture(new KVX::Devices::TextureInstance(1, 1, pixel));
        texture->SetTag(tag);
        basic->BaseTexture(texture.get());
    }
    return basic;
}

// Installs a material factory of basic materials for the scope (the rendering side's role).
struct MaterialFactoryScope {
    MaterialFactoryScope()
    {
        RegionMaterials::SetFactory([](const RegionMaterials::Request& r) -> AutoPtr<KVX::Devices::EffectInstance> {
            if (r.kind == RegionMaterials::Request::Raw) {
                const wchar_t* name = r.raw->materialName();
                const wchar_t* tag = r.raw->textureTag();
                return AutoPtr<KVX::Devices::EffectInstance>(
                    material(name ? name : L"", tag && *tag ? tag : L"",
                             {r.raw->diffuse.r, r.raw->diffuse.g, r.raw->diffuse.b})
                        .get());
            }
            if (r.kind == RegionMaterials::Request::Colour)
                return AutoPtr<KVX::Devices::EffectInstance>(material(L"", L"", {r.colour.r, r.colour.g, r.colour.b}).get());
            return AutoPtr<KVX::Devices::EffectInstance>(material(L"Default").get());
        });
    }
    ~MaterialFactoryScope() { RegionMaterials::SetFactory(nullptr); }
};

// A scene whose main model has an octree world over [0, 8]^3.
struct RegionScene {
    ToolsTest::SceneViewport viewport;
    AutoPtr<KVX::Graphics::ZVMRenderNode> model{new KVX::Graphics::ZVMRenderNode(1)};
    std::vector<AutoPtr<KVX::Graphics::ZvmSubRenderNode>> cells;

    explicit RegionScene(int viewportSize = 1) : viewport(viewportSize)
    {
        model->World(new KVX::Graphics::OctreeWorld(KVX::Objects::SBox3(0, 0, 0, 8, 8, 8), model.get()));
    }
    ZvmScene* scene() const { return viewport.scene.get(); }

    // A cell at child code `code` of the root (0: the root itself).
    AutoPtr<KVX::Graphics::ZvmSubRenderNode> addCell(const MeshSpec& spec, int code, const std::wstring& materialName = L"M",
                                                      bool unchecked = false)
    {
        Objects::OctreeCellAdress address;
        if (code > 0)
            address.push_back((unsigned char)code);
        AutoPtr<KVX::Graphics::ZvmSubRenderNode> cell(
            new KVX::Graphics::ZvmSubRenderNode(Quarvel::Dorimund::Common::ZVUUID(), address));
        cell->AddLodMesh((unchecked ? uncheckedMesh(spec) : makeMesh(spec)).get(), 15);
        cell->MaterialInst(material(materialName).get());
        model->AddChild(cell.get());
        cells.push_back(cell);
        return cell;
    }
    void publish()
    {
        scene()->addSceneItem(model.get(), Models);
        scene()->syncChanges();
    }
};

// Sorted corner positions of every triangle of a cell's level-15 mesh: equal for the same
// triangles in any order.
inline std::vector<std::array<float, 9>> triangleSet(KVX::Graphics::ZvmSubRenderNode* cell)
{
    std::vector<std::array<float, 9>> out;
    ZvmSimpleMesh* mesh = cell ? cell->LodMesh(15) : nullptr;
    if (!mesh || !mesh->VertexBuffer() || !mesh->IndexBuffer())
        return out;
    const float* words = mesh->VertexBuffer()->Data();
    const unsigned stride = mesh->VertexBuffer()->Stride();
    for (std::uint32_t k = 0; 3 * k + 2 < mesh->IndexBuffer()->IndexCount(); ++k) {
        std::array<std::array<float, 3>, 3> corners;
        for (int j = 0; j < 3; ++j) {
            const float* p = words + std::size_t(mesh->IndexBuffer()->Index(3 * k + j)) * stride;
            corners[j] = {p[0], p[1], p[2]};
        }
        // Rotate so the smallest corner leads (winding kept).
        const int first = int(std::min_element(corners.begin(), corners.end()) - corners.begin());
        std::array<float, 9> t;
        for (int j = 0; j < 3; ++j)
            for (int c = 0; c < 3; ++c)
                t[3 * j + c] = corners[(first + j) % 3][c];
        out.push_back(t);
    }
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace RegionTest
} // namespace Graphics
} // namespace Zenthor
