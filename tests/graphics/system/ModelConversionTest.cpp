// Conversions between data-model models and model render nodes, and boxes of buffers.
#include "photoscene/CtkmlDocument.h"
#include "graphics/system/Utils/Conversions.h"
#include "graphics/system/Utils/MaterialMerge.h"
#include "graphics/system/Utils/MeshUtils.h"
#include "graphics/system/Utils/ModelConversion.h"
#include "graphics/system/OctreeWorld.h"
#include "graphics/system/ZVMRenderNode.h"
#include "graphics/system/ZvmBasicMaterialEffect.h"
#include "graphics/system/ZvmMaterial.h"
#include "graphics/system/ZvmSubRenderNode.h"
#include "objects/Model.h"
#include "platform/kvx/SharedMatrix.h"
#include "platform/kvx/devices/Buffers.h"
#include "platform/kvx/graphics/GeometryNode.h"
#include "tests/graphics/system/RenderFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Zenthor::Graphics;
using namespace Zenthor::Objects;
using KVX::Devices::ZvmBasicMaterialEffectInstance;
using KVX::Graphics::ZVMRenderNode;
using KVX::Graphics::ZvmSubRenderNode;
using KVX::Objects::AutoPtr;

namespace {

typedef tgs_test::NullDeviceFixture ConversionFixture;

// faces separate triangles starting at x0; the node's material name is name.
Node* triangles(unsigned short level, int faces, const wchar_t* name, float x0 = 0.0f)
{
    const Quarvel::Dorimund::Common::ZVUUID id;
    Node* node = new Node(id, MeshIndexType32, level);
    node->address = OctreeNodeAddress(OctreeCellAdress(), id);
    node->name = ZvmBasicString<wchar_t>(name);
    for (int f = 0; f < faces; ++f) {
        for (int k = 0; k < 3; ++k) {
            node->mesh.pushBackPosition(Vector3<float>(x0 + float(f) + (k == 1), float(k == 2), 0.5f * f));
            node->mesh.pushBackNormal(Vector3<float>(0, 0, 1));
            node->mesh.pushBackTextureCoord(Vector2<float>(0.1f * k, 0.2f));
            node->mesh.pushBackIndex(unsigned(3 * f + k));
        }
    }
    return node;
}

RawMaterial material(const wchar_t* name, float red, const std::wstring& tag = std::wstring())
{
    RawMaterial raw(Color3(0.1f, 0.1f, 0.1f), Color3(red, 0.5f, 0.25f), Color3(0.2f, 0.2f, 0.2f), 0.75f, 16.0f);
    raw.materialName(name);
    if (!tag.empty())
        raw.textureTag(tag.c_str());
    return raw;
}

std::vector<AutoPtr<ZvmSubRenderNode>> cellsOf(ZVMRenderNode* node)
{
    std::vector<AutoPtr<ZvmSubRenderNode>> cells;
    node->GetSubRenderNodes(cells);
    return cells;
}

ZvmBasicMaterialEffectInstance* basicOf(ZvmSubRenderNode* cell)
{
    return KVX::Objects::InterfaceCast<ZvmBasicMaterialEffectInstance>(cell->MaterialInst());
}

Matrix4<float> translation(float x, float y, float z)
{
    Matrix4<float> m;
    m.SetIdentity();
    m.M41 = x;
    m.M42 = y;
    m.M43 = z;
    return m;
}

} // namespace

TEST_F(ConversionFixture, ModelsBecomeRenderNodesOfTheirFullResolutionNodes)
{
    Model model;
    model.modelName(L"/meshes/rock.zvm");
    model.extents = Box<double>(Vector3<double>(0, 0, 0), Vector3<double>(10, 2, 3));
    model.unitId = 7;
    model.worldMatrix = translation(1, 2, 3);
    model.cameras = std::shared_ptr<::CtkmlDocument>();
    model.materials.push_back(material(L"bark", 0.1f));
    model.materials.push_back(material(L"bark", 0.9f)); // the later one of a name wins
    model.materials.push_back(material(L"", 0.3f));      // filed under the default name
    model.groups.push_back(triangles(14, 2, L"bark"));   // below full resolution: skipped
    model.groups.push_back(triangles(15, 3, L"bark"));
    model.groups.push_back(triangles(16, 1, L"bark"));
    model.groups.push_back(triangles(15, 1, Utils::kDefaultMaterialName));
    model.groups.push_back(triangles(15, 1, L""));       // empty name: the default material
    model.groups.push_back(triangles(15, 1, L"unknown"));

    AutoPtr<ZVMRenderNode> node = Utils::ZvmRenderNodeFromModel(&model, nullptr);
    ASSERT_TRUE(node);
    EXPECT_EQ(std::wstring(node->Path().c_str()), L"/meshes/rock.zvm");
    EXPECT_EQ(node->GetUnitType(), 7);
    EXPECT_EQ(node->SpatialTreeBounds().maxX(), 10.0); // the extents became the octree's root
    ASSERT_TRUE(node->WorldMatrix());
    EXPECT_EQ(node->WorldMatrix()->Matrix()(3, 2), 3.0f);

    const auto cells = cellsOf(node.get());
    ASSERT_EQ(cells.size(), 5u);
    int bark = 0, named = 0, fallback = 0;
    for (const auto& cell : cells) {
        ZvmBasicMaterialEffectInstance* instance = basicOf(cell.get());
        ASSERT_TRUE(instance);
        ASSERT_TRUE(Utils::GetSimpleMesh(cell.get(), 15));
        const float red = instance->DiffuseColor().x;
        if (cell->MaterialName() == L"bark") {
            EXPECT_FLOAT_EQ(red, 0.9f);
            ++bark;
        } else if (cell->MaterialName() == Utils::kDefaultMaterialName) {
            EXPECT_FLOAT_EQ(red, 0.3f);
            ++named;
        } else {
            EXPECT_FLOAT_EQ(red, 0.8f); // the default material
            ++fallback;
        }
        if (auto* geometry = dynamic_cast<KVX::Graphics::GeometryNode*>(cell.get())) {
            EXPECT_EQ(geometry->EffectInst(), cell->MaterialInst());
        }
    }
    EXPECT_EQ(bark, 2);
    EXPECT_EQ(named, 1);
    EXPECT_EQ(fallback, 2);
    EXPECT_FALSE(Utils::ZvmRenderNodeFromModel(nullptr, nullptr));
}

TEST_F(ConversionFixture, AnOverrideEffectDrawsWhileTheMaterialStays)
{
    Model model;
    model.materials.push_back(material(L"bark", 0.9f));
    model.groups.push_back(triangles(15, 1, L"bark"));
    model.groups.push_back(triangles(15, 2, L"bark"));
    ZvmMaterial overrideMaterial(Color4(0, 1, 0, 1));
    AutoPtr<ZVMRenderNode> node = Utils::ZvmRenderNodeFromModel(&model, overrideMaterial.effectInstance());
    for (const auto& cell : cellsOf(node.get())) {
        ASSERT_TRUE(basicOf(cell.get()));
        EXPECT_FLOAT_EQ(basicOf(cell.get())->DiffuseColor().x, 0.9f);
        EXPECT_NE(cell->MaterialInst(), overrideMaterial.effectInstance());
        if (auto* geometry = dynamic_cast<KVX::Graphics::GeometryNode*>(cell.get())) {
            EXPECT_EQ(geometry->EffectInst(), overrideMaterial.effectInstance());
        }
    }
}

TEST_F(ConversionFixture, AnEmptyModelKeepsCamerasUnitAndMatrix)
{
    Model model;
    model.unitId = 4;
    model.worldMatrix = translation(0, 5, 0);
    model.cameras = std::make_shared<CtkmlDocument>();
    AutoPtr<ZVMRenderNode> node = Utils::ZvmRenderNodeFromModel(&model, nullptr);
    ASSERT_TRUE(node);
    EXPECT_TRUE(cellsOf(node.get()).empty());
    EXPECT_EQ(node->GetCameraTkml(), model.cameras); // shared, not copied
    EXPECT_EQ(node->GetUnitType(), 4);
    EXPECT_EQ(node->WorldMatrix()->Matrix()(3, 1), 5.0f);
    // And back: no cells, no groups; the box of no cells is the zero box.
    auto back = Utils::ModelFromZvmRenderNode(AutoPtr<KVX::Graphics::ARenderNode>(node.get()), false);
    EXPECT_TRUE(back->groups.empty());
    EXPECT_TRUE(back->materials.empty());
    EXPECT_EQ(back->unitId, 4);
    EXPECT_EQ(back->cameras, model.cameras);
    EXPECT_EQ(Utils::GetBoundingBox(AutoPtr<KVX::Graphics::ARenderNode>(node.get())), Box<double>());
}

TEST_F(ConversionFixture, ThereAndBackKeepsGeometryMaterialsAndPlacement)
{
    const std::wstring tag = picture("bark.png", 4, 4, qRgb(90, 60, 30));
    Model model;
    model.modelName(L"tree");
    model.extents = Box<double>(Vector3<double>(0, 0, 0), Vector3<double>(4, 1, 2));
    model.unitId = 8;
    model.worldMatrix = translation(-1, 0, 2);
    model.materials.push_back(material(L"bark", 0.6f, tag));
    model.materials.push_back(material(L"leaf", 0.2f));
    model.groups.push_back(triangles(15, 2, L"bark"));
    model.groups.push_back(triangles(15, 3, L"leaf", 10.0f));
    AutoPtr<ZVMRenderNode> node = Utils::ZvmRenderNodeFromModel(&model, nullptr);

    auto back = Utils::ModelFromZvmRenderNode(AutoPtr<KVX::Graphics::ARenderNode>(node.get()), false);
    ASSERT_TRUE(back);
    EXPECT_STREQ(back->modelName(), L"tree");
    EXPECT_EQ(back->unitId, 8);
    EXPECT_EQ(back->worldMatrix.M41, -1.0f);
    EXPECT_EQ(back->worldMatrix.M43, 2.0f);
    // The extents: the node's world box made a cube on its longest side.
    const Box<double> world = node->BoundingBox();
    const double side = std::max({world.width(), world.height(), world.depth()});
    EXPECT_GT(side, 4.0); // the cells reach beyond the header's box
    EXPECT_DOUBLE_EQ(back->extents.minX(), world.minX());
    EXPECT_DOUBLE_EQ(back->extents.minZ(), world.minZ());
    EXPECT_DOUBLE_EQ(back->extents.maxX() - back->extents.minX(), side);
    EXPECT_DOUBLE_EQ(back->extents.maxY() - back->extents.minY(), side);
    EXPECT_DOUBLE_EQ(back->extents.maxZ() - back->extents.minZ(), side);

    ASSERT_EQ(back->materials.size(), 2u);
    for (const RawMaterial& raw : back->materials) {
        const std::wstring name = raw.materialName();
        EXPECT_FLOAT_EQ(raw.diffuse.r, name == L"bark" ? 0.6f : 0.2f);
        EXPECT_FLOAT_EQ(raw.opacity, 0.75f);
        EXPECT_FLOAT_EQ(raw.glossiness, 16.0f);
        EXPECT_FLOAT_EQ(raw.ambient.g, 0.1f);
        EXPECT_FLOAT_EQ(raw.specular.b, 0.2f);
        if (name == L"bark") {
            ASSERT_TRUE(raw.textureTag());
            EXPECT_EQ(std::wstring(raw.textureTag()), tag);
        } else {
            EXPECT_TRUE(!raw.textureTag() || !*raw.textureTag());
        }
    }
    ASSERT_EQ(back->groups.size(), 2u);
    // Groups come in name order.
    auto* first = dynamic_cast<Node*>(back->groups[0]);
    auto* second = dynamic_cast<Node*>(back->groups[1]);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(std::wstring(first->name.c_str()), L"bark");
    EXPECT_EQ(first->lodLevel, 15);
    EXPECT_EQ(first->mesh.indicesSize(), 6u);
    EXPECT_EQ(second->mesh.indicesSize(), 9u);
    EXPECT_FLOAT_EQ(second->mesh.positionAt(second->mesh.indexAt(3)).x, 11.0f);
    EXPECT_FLOAT_EQ(second->mesh.positionAt(second->mesh.indexAt(8)).z, 1.0f);
}

TEST_F(ConversionFixture, MaterialsComeInFirstUseOrderAndGroupsInNameOrder)
{
    AutoPtr<ZVMRenderNode> node(new ZVMRenderNode(KVX::Objects::SBox3(-1, -1, -1, 100, 100, 100), L"m"));
    std::vector<std::pair<std::wstring, int>> cells = {{L"b", 1}, {L"a", 2}, {L"b", 3}};
    std::vector<std::unique_ptr<ZvmMaterial>> keep;
    for (const auto& c : cells) {
        RawMaterial raw = material(c.first.c_str(), 0.1f * c.second);
        keep.emplace_back(new ZvmMaterial(raw, false));
        std::unique_ptr<Node> source(triangles(15, c.second, c.first.c_str(), 10.0f * c.second));
        AutoPtr<ZvmSubRenderNode> cell(new ZvmSubRenderNode());
        cell->AddLodMesh(ZvmSimpleMesh::fromRawMesh(&source->mesh).get(), 15);
        cell->MaterialInst(keep.back()->effectInstance());
        ASSERT_TRUE(node->AddChild(cell.get(), false));
    }
    // A cell of another effect is left out.
    AutoPtr<ZvmSubRenderNode> foreign(new ZvmSubRenderNode());
    std::unique_ptr<Node> source(triangles(15, 1, L"x"));
    foreign->AddLodMesh(ZvmSimpleMesh::fromRawMesh(&source->mesh).get(), 15);
    foreign->MaterialInst(KVX::Devices::EffectCache::Acquire(tgs.virtualDevice(), "Stock_BasicMaterial")->NewInstance());
    ASSERT_TRUE(node->AddChild(foreign.get(), false));
    ASSERT_EQ(cellsOf(node.get()).size(), 4u);

    auto model = Utils::ModelFromZvmRenderNode(AutoPtr<KVX::Graphics::ARenderNode>(node.get()), false);
    ASSERT_EQ(model->materials.size(), 2u);
    EXPECT_EQ(std::wstring(model->materials[0].materialName()), L"b");
    EXPECT_EQ(std::wstring(model->materials[1].materialName()), L"a");
    EXPECT_FLOAT_EQ(model->materials[0].diffuse.r, 0.1f); // the first cell of "b"
    ASSERT_EQ(model->groups.size(), 3u);
    std::vector<std::pair<std::wstring, std::size_t>> groups;
    for (Group* g : model->groups) {
        auto* n = dynamic_cast<Node*>(g);
        groups.emplace_back(n->name.c_str(), n->mesh.indicesSize() / 3);
    }
    EXPECT_EQ(groups, (std::vector<std::pair<std::wstring, std::size_t>>{{L"a", 2}, {L"b", 1}, {L"b", 3}}));
    EXPECT_TRUE(Utils::ModelFromZvmRenderNode(AutoPtr<KVX::Graphics::ARenderNode>(), false)->groups.empty());

    // Merging by material needs the editable region's merger (the tools install one when the
    // library loads); without one no group is made.
    Utils::SetMaterialMerger(nullptr);
    auto unmerged = Utils::ModelFromZvmRenderNode(AutoPtr<KVX::Graphics::ARenderNode>(node.get()), true);
    EXPECT_EQ(unmerged->materials.size(), 2u);
    EXPECT_TRUE(unmerged->groups.empty());
    std::vector<std::size_t> bucketSizes;
    Utils::SetMaterialMerger([&](const std::vector<AutoPtr<ZvmSubRenderNode>>& bucket) {
        bucketSizes.push_back(bucket.size());
        auto* merged = new Model;
        merged->groups.push_back(triangles(15, int(bucket.size()), L"ignored"));
        merged->groups.push_back(triangles(15, 1, L"extra"));
        return merged;
    });
    auto mergedModel = Utils::ModelFromZvmRenderNode(AutoPtr<KVX::Graphics::ARenderNode>(node.get()), true);
    Utils::SetMaterialMerger(nullptr);
    EXPECT_EQ(bucketSizes, (std::vector<std::size_t>{1, 2}));
    ASSERT_EQ(mergedModel->groups.size(), 2u);
    auto* b = dynamic_cast<Node*>(mergedModel->groups[1]);
    EXPECT_EQ(std::wstring(b->name.c_str()), L"b");
    EXPECT_EQ(b->mesh.indicesSize(), 6u);
    EXPECT_FLOAT_EQ(b->mesh.textureCoordAt(0).y, 0.8f); // V flipped
}

TEST_F(ConversionFixture, BoxesOfBuffersAndNodes)
{
    using KVX::Devices::AVertexBuffer;
    EXPECT_EQ(Utils::GetBoundingBox(static_cast<AVertexBuffer*>(nullptr), translation(0, 0, 0)), Box<double>());
    AutoPtr<AVertexBuffer> none(new AVertexBuffer(KVX::Devices::VF_Position, 0));
    const Box<double> start = Utils::GetBoundingBox(none.get(), translation(0, 0, 0));
    EXPECT_EQ(start.minX(), 1.7976931348623157e308);
    EXPECT_EQ(start.maxZ(), -1.7976931348623157e308);

    // Positions behind normals in the vertex: the format's position offset is used.
    const unsigned format = KVX::Devices::VF_Position | KVX::Devices::VF_Normal;
    const std::uint32_t count = 5000;
    AutoPtr<AVertexBuffer> vb(new AVertexBuffer(format, count));
    float* words = vb->Map(AVertexBuffer::MapReadWrite);
    for (std::uint32_t v = 0; v < count; ++v) {
        float* p = words + v * vb->Stride();
        p[0] = float(v % 100);
        p[1] = -float(v % 7);
        p[2] = 0.5f;
        p[3] = p[4] = p[5] = 99.0f;
    }
    vb->Unmap();
    Matrix4<float> scaleAndMove = translation(10, 0, 0);
    scaleAndMove.M11 = 2.0f;
    const Box<double> box = Utils::GetBoundingBox(vb.get(), scaleAndMove);
    EXPECT_EQ(box, Box<double>(Vector3<double>(10, -6, 0.5), Vector3<double>(208, 0, 0.5)));

    KVX::Objects::ADevMatrix lift = KVX::Objects::ADevMatrix::Translation(KVX::vec3<float>(0, 0, 1));
    EXPECT_FALSE(Utils::TransformVertexBuffer(nullptr, &lift));
    EXPECT_FALSE(Utils::TransformVertexBuffer(vb.get(), nullptr));
    EXPECT_FALSE(Utils::TransformVertexBuffer(none.get(), &lift));
    const std::uint64_t revision = vb->Revision();
    ASSERT_TRUE(Utils::TransformVertexBuffer(vb.get(), &lift));
    EXPECT_GT(vb->Revision(), revision); // marked for upload
    EXPECT_EQ(vb->Data()[2], 1.5f);

    // A model render node: its cells' level-15 meshes under the node's world matrix.
    Model model;
    model.worldMatrix = translation(0, 100, 0);
    model.groups.push_back(triangles(15, 2, L"a"));
    model.groups.push_back(triangles(15, 1, L"a", -5.0f));
    AutoPtr<ZVMRenderNode> node = Utils::ZvmRenderNodeFromModel(&model, nullptr);
    const Box<double> nodeBox = Utils::GetBoundingBox(AutoPtr<KVX::Graphics::ARenderNode>(node.get()));
    EXPECT_EQ(nodeBox, Box<double>(Vector3<double>(-5, 100, 0), Vector3<double>(2, 101, 0.5)));
}

TEST_F(ConversionFixture, OneMeshMakesOneBestLevelCell)
{
    EXPECT_EQ(Utils::CreateNode(nullptr), nullptr);
    std::unique_ptr<Node> source(triangles(15, 2, L"x"));
    AutoPtr<ZvmSimpleMesh> mesh = ZvmSimpleMesh::fromRawMesh(&source->mesh);
    AutoPtr<ZvmSubRenderNode> cell(Utils::CreateNode(mesh.get()));
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->ForceUseBestLOD());
    EXPECT_EQ(Utils::GetSimpleMesh(cell.get(), 15).get(), mesh.get());
    EXPECT_EQ(Utils::GetSimpleMesh(cell.get(), 4).get(), mesh.get());
}
