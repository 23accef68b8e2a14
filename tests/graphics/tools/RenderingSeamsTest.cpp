// The rendering hooks the tool library installs: octree cells for committed groups, texture
// reloads of painted materials, merging by material and surfaces of a model.
#include "RegionFixtures.h"
#include "tests/graphics/system/RenderFixtures.h"

#include "graphics/system/Utils/ModelConversion.h"
#include "graphics/system/ZvmBasicMaterialEffect.h"
#include "graphics/system/ZvmMaterial.h"
#include "graphics/tools/ZvmOpenMeshROI.h"
#include "graphics/tools/ZvmTorvelROI.h"
#include "objects/Model.h"
#include "platform/torvel/GSurface.h"
#include "platform/torvel/VFTriangleMesh.h"
#include "topology/ZvmTvSurface.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include <set>

using namespace Zenthor::Graphics;
using namespace Zenthor::Graphics::RegionTest;
using KVX::Graphics::ZvmSubRenderNode;

namespace {

// A flat grid of n x n vertices over [0.5, 7.5]^2 at z = 1 (two triangles per square).
MeshSpec grid(unsigned n)
{
    MeshSpec spec;
    const float step = 7.0f / float(n - 1);
    for (unsigned y = 0; y < n; ++y)
        for (unsigned x = 0; x < n; ++x)
            spec.xyz.insert(spec.xyz.end(), {0.5f + step * x, 0.5f + step * y, 1.0f});
    for (unsigned y = 0; y + 1 < n; ++y)
        for (unsigned x = 0; x + 1 < n; ++x) {
            const unsigned a = y * n + x, b = a + 1, c = a + n, d = c + 1;
            spec.tris.insert(spec.tris.end(), {a, b, c, b, d, c});
        }
    return spec;
}

Zenthor::Objects::Node* nodeOf(const MeshSpec& spec, unsigned short level)
{
    auto* node = new Zenthor::Objects::Node(Zenthor::Objects::MeshIndexType32, level);
    for (std::size_t i = 0; i + 2 < spec.xyz.size(); i += 3)
        node->mesh.pushBackPosition(Zenthor::Objects::Vector3<float>(spec.xyz[i], spec.xyz[i + 1], spec.xyz[i + 2]));
    for (unsigned index : spec.tris)
        node->mesh.pushBackIndex(index);
    return node;
}

std::size_t triangleCount(const OpenMeshUtils::Surfaces& surfaces)
{
    std::size_t n = 0;
    for (const auto& s : surfaces)
        n += s->GetMesh()->GetTriangleCount();
    return n;
}

} // namespace

// 258 x 258 vertices is more than one 16-bit cell can hold.
TEST(RenderingSeams, CommittedGroupsAreCutIntoOctreeCells)
{
    MaterialFactoryScope materials;
    RegionScene s;
    const MeshSpec big = grid(258);
    auto cell = s.addCell(big, 1);
    s.publish();
    AutoPtr<ZvmTorvelROI> region(new ZvmTorvelROI(s.scene(), false));
    ASSERT_TRUE(region->AddNode(cell.get(), true, false));
    ASSERT_TRUE(region->Commit());
    s.scene()->syncChanges();

    std::vector<AutoPtr<ZvmSubRenderNode>> now;
    s.model->GetSubRenderNodes(now);
    ASSERT_GT(now.size(), 1u);
    std::size_t triangles = 0;
    for (const auto& piece : now) {
        ZvmSimpleMesh* mesh = piece->LodMesh(15);
        ASSERT_NE(mesh, nullptr);
        EXPECT_LE(mesh->VertexBuffer()->VertexCount(), 65534u);
        EXPECT_EQ(piece->MaterialName(), L"M");
        triangles += mesh->PrimitiveCount();
    }
    EXPECT_EQ(triangles, big.tris.size() / 3);
}

typedef tgs_test::NullDeviceFixture RenderingSeamsOnNullDevice;

TEST_F(RenderingSeamsOnNullDevice, PaintedTextureIsReloadedIntoTheDrawnMaterial)
{
    const std::wstring file = picture("painted.png", 6, 3, qRgb(255, 0, 0));
    Zenthor::Graphics::ZvmMaterial drawn(Zenthor::Objects::Color4(1, 1, 1, 1));
    AutoPtr<KVX::Devices::EffectInstance> effect(drawn.effectInstance());
    ASSERT_TRUE(RegionMaterials::IsBasicMaterial(effect.get()));
    EXPECT_TRUE(RegionMaterials::BaseTextureTag(effect.get()).empty());

    // The null device is no OpenGL device: the texture is replaced at once.
    ASSERT_TRUE(RegionMaterials::ReloadTexture(effect.get(), file, nullptr, nullptr));
    EXPECT_EQ(RegionMaterials::BaseTextureTag(effect.get()), file);
    auto* basic = dynamic_cast<KVX::Devices::ZvmBasicMaterialEffectInstance*>(effect.get());
    ASSERT_NE(basic, nullptr);
    ASSERT_NE(basic->BaseTexture(), nullptr);
    EXPECT_EQ(basic->BaseTexture()->Width(), 6);
    EXPECT_EQ(basic->BaseTexture()->Height(), 3);

    // A file that cannot be read leaves the drawn texture as it was.
    ASSERT_TRUE(RegionMaterials::ReloadTexture(effect.get(), dir.filePath("missing.png").toStdWString(), nullptr, nullptr));
    EXPECT_EQ(RegionMaterials::BaseTextureTag(effect.get()), file);
}

TEST_F(RenderingSeamsOnNullDevice, MergedConversionJoinsTheCellsOfAMaterial)
{
    AutoPtr<KVX::Graphics::ZVMRenderNode> model(new KVX::Graphics::ZVMRenderNode(1));
    model->World(new KVX::Graphics::OctreeWorld(KVX::Objects::SBox3(0, 0, 0, 8, 8, 8), model.get()));
    std::vector<std::unique_ptr<Zenthor::Graphics::ZvmMaterial>> kept;
    auto add = [&](const MeshSpec& spec, unsigned char code, const wchar_t* name) {
        Zenthor::Objects::RawMaterial raw;
        raw.materialName(name);
        kept.emplace_back(new Zenthor::Graphics::ZvmMaterial(raw, false));
        Zenthor::Objects::OctreeCellAdress address;
        address.push_back(code);
        AutoPtr<ZvmSubRenderNode> cell(new ZvmSubRenderNode(Quarvel::Dorimund::Common::ZVUUID(), address));
        cell->AddLodMesh(makeMesh(spec).get(), 15);
        cell->MaterialInst(kept.back()->effectInstance());
        model->AddChild(cell.get());
    };
    // Two cells of "M" sharing an edge, one of "W" apart.
    add(MeshSpec{{0, 0, 1, 1, 0, 1, 0, 1, 1}, {0, 1, 2}}, 1, L"M");
    add(MeshSpec{{1, 0, 1, 1, 1, 1, 0, 1, 1}, {0, 1, 2}}, 2, L"M");
    add(MeshSpec{{5, 5, 1, 6, 5, 1, 5, 6, 1}, {0, 1, 2}}, 3, L"W");
    auto converted = Utils::ModelFromZvmRenderNode(AutoPtr<KVX::Graphics::ARenderNode>(model.get()), true);
    ASSERT_TRUE(converted);
    ASSERT_EQ(converted->groups.size(), 2u);
    std::map<std::wstring, std::pair<std::size_t, std::size_t>> byName; // name -> (vertices, triangles)
    for (auto* group : converted->groups) {
        auto* node = dynamic_cast<Zenthor::Objects::Node*>(group);
        ASSERT_NE(node, nullptr);
        byName[node->name.c_str()] = {node->mesh.positionsSize(), node->mesh.indicesSize() / 3};
    }
    using Counts = std::pair<std::size_t, std::size_t>;
    EXPECT_EQ(byName[L"M"], Counts(4, 2)); // the shared edge is welded
    EXPECT_EQ(byName[L"W"], Counts(3, 1));
}

TEST(RenderingSeams, SurfacesOfAModel)
{
    {
        EXPECT_TRUE(ZVMModelToROI::ExtractSurfacesFromModel(nullptr).empty());
        EXPECT_TRUE(ZVMModelToROI::ExtractSurfacesFromOpenMeshModel(nullptr).empty());
    }
    {
        // Coarse levels are not read; two triangles apart make one small surface.
        Zenthor::Objects::Model model;
        model.groups.push_back(nodeOf(grid(20), 3));
        model.groups.push_back(nodeOf(MeshSpec{{0, 0, 0, 1, 0, 0, 0, 1, 0, 5, 5, 5, 6, 5, 5, 5, 6, 5}, {0, 1, 2, 3, 4, 5}}, 15));
        const OpenMeshUtils::Surfaces surfaces = ZVMModelToROI::ExtractSurfacesFromModel(&model);
        ASSERT_EQ(surfaces.size(), 1u);
        EXPECT_EQ(surfaces[0]->GetMesh()->GetTriangleCount(), 2u);
        EXPECT_EQ(surfaces[0]->GetMesh()->GetVertexCount(), 6u);
    }
    {
        // More faces than one leaf holds: several surfaces that together keep every face.
        Zenthor::Objects::Model model;
        const MeshSpec big = grid(200);
        model.groups.push_back(nodeOf(big, 15));
        const OpenMeshUtils::Surfaces surfaces = ZVMModelToROI::ExtractSurfacesFromModel(&model);
        EXPECT_GT(surfaces.size(), 1u);
        EXPECT_EQ(triangleCount(surfaces), big.tris.size() / 3);
        for (const auto& surface : surfaces)
            EXPECT_LE(surface->GetMesh()->GetTriangleCount(), 65536u);
    }
}
