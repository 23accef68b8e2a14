// Cells and their packets: levels of detail, identity, surface areas with caching and the
// uniform-scale rule, isolation keeping the selection, and packet application and merging.
#include <gtest/gtest.h>

#include "graphics/system/ZvmSubRenderNode.h"
#include "platform/kvx/devices/DrawManager.h"
#include "platform/kvx/devices/NullDevice.h"
#include "platform/kvx/graphics/ObjectManager.h"
#include "platform/kvx/graphics/SceneRenderer.h"
#include "tests/graphics/system/Fixtures.h"

using namespace KVX::Graphics;
using KVX::Objects::AutoPtr;
using Zenthor::Graphics::ZvmFaceStateList;
using Zenthor::Graphics::ZvmSimpleMesh;

namespace {

// n unit right triangles side by side (area 0.5 each).
// n separate triangles facing +z; with `bent` their corners' normals lean apart, as those of a
// coarse level over a curved surface do.
AutoPtr<ZvmSimpleMesh> triangles(int n, bool bent = false)
{
    std::vector<float> p, nn;
    std::vector<unsigned> idx;
    for (int f = 0; f < n; ++f) {
        const float x = 2.0f * f;
        const float t[9] = {x, 0, 0, x + 1, 0, 0, x, 1, 0};
        p.insert(p.end(), t, t + 9);
        for (int k = 0; k < 3; ++k) {
            const float lean = bent ? 0.5f * float(k - 1) : 0.0f;
            nn.insert(nn.end(), {lean, 0, 1});
            idx.push_back(unsigned(3 * f + k));
        }
    }
    return ZvmSimpleMesh::fromBuffers<unsigned>(3 * n, p.data(), nn.data(), nullptr, nullptr, int(idx.size()),
                                                idx.data());
}

AutoPtr<ZvmSubRenderNode> nodeWith(AutoPtr<ZvmSimpleMesh> mesh)
{
    AutoPtr<ZvmSubRenderNode> node(new ZvmSubRenderNode);
    node->AddLodMesh(mesh, 15);
    return node;
}

} // namespace

TEST(ZvmSubRenderNode, LevelsOutsideTwoToFifteenAreIgnored)
{
    AutoPtr<ZvmSubRenderNode> node(new ZvmSubRenderNode);
    auto mesh = triangles(1);
    node->AddLodMesh(mesh, 1);
    node->AddLodMesh(mesh, 16);
    node->AddLodMesh(nullptr, 15);
    EXPECT_TRUE(node->LodMeshes().empty());
    EXPECT_FALSE(node->GetBestLODMesh());
    node->AddLodMesh(mesh, 15);
    EXPECT_EQ(node->LODMapSchema()->BestLOD(), 15);
    EXPECT_EQ(node->GetBestLODMesh().get(), mesh.get());

    EXPECT_FALSE(node->Identifier().isNil());
    EXPECT_FALSE(node->StateFlags() & SRN_HasAddress);
    AutoPtr<ZvmSubRenderNode> placed(new ZvmSubRenderNode(Quarvel::Dorimund::Common::ZVUUID(), tgs_test::address({3, 1})));
    EXPECT_TRUE(placed->StateFlags() & SRN_HasAddress);
    EXPECT_EQ(tgs_test::codes(placed->CellAddress()), std::vector<int>({3, 1}));
}

TEST(ZvmSubRenderNode, SurfaceAreaIsCachedAndScaledOnlyWhenUniform)
{
    auto node = nodeWith(triangles(4));
    EXPECT_DOUBLE_EQ(node->GetSurfaceArea(), 2.0);
    EXPECT_TRUE(node->StateFlags() & SRN_AreaValid);
    // Moving vertices behind the cache's back shows that the second answer is the cached one.
    float* words = node->GetBestLODMesh()->VertexBuffer()->Map(KVX::Devices::AVertexBuffer::MapReadWrite);
    words[node->GetBestLODMesh()->VertexBuffer()->Stride()] = 3.0f; // vertex 1 x: 1 -> 3
    node->GetBestLODMesh()->VertexBuffer()->Unmap();
    EXPECT_DOUBLE_EQ(node->GetSurfaceArea(), 2.0);

    // A packet that installs a direct geometry drops the cache.
    AutoPtr<ZvmSubRenderNodeChangePacket> packet(static_cast<ZvmSubRenderNodeChangePacket*>(node->NewChangePacket()));
    packet->NewGeometry(triangles(2));
    packet->SetFlags(CF_NewGeometry);
    EXPECT_TRUE(packet->UpdateNode());
    EXPECT_DOUBLE_EQ(node->GetSurfaceArea(), 1.0);

    struct Case {
        float sx, sy, sz;
        double area;
    };
    for (const Case& c : {Case{2, 2.5f, 2, 4.0}, Case{2, 3.5f, 2, 1.0}}) {
        AutoPtr<KVX::Objects::SharedMatrix> m(
            new KVX::Objects::SharedMatrix(KVX::Objects::ADevMatrix::Scale(KVX::vec3<float>(c.sx, c.sy, c.sz))));
        node->WorldMatrix(m);
        EXPECT_DOUBLE_EQ(node->GetSurfaceArea(), c.area) << c.sy;
    }
    node->SetFlag(NF_Hidden, true);
    EXPECT_DOUBLE_EQ(node->GetSurfaceArea(), 0.0);
    EXPECT_TRUE(node->HasIsolationFacets());
}

TEST(ZvmSubRenderNode, SelectionAreaAndIsolationKeepTheSelection)
{
    auto node = nodeWith(triangles(4));
    auto mesh = node->GetBestLODMesh();
    EXPECT_DOUBLE_EQ(node->GetSurfaceAreaOfSelection(), 0.0);
    mesh->Select(nullptr);
    EXPECT_DOUBLE_EQ(node->GetSurfaceAreaOfSelection(), node->GetSurfaceArea());
    mesh->DeSelect(nullptr);
    mesh->Select(1);
    mesh->Select(2);
    EXPECT_DOUBLE_EQ(node->GetSurfaceAreaOfSelection(), 1.0);

    std::unique_ptr<ZvmFaceStateList> saved(node->IsolationStates());
    auto* isolated = new ZvmFaceStateList;
    mesh->IsolateSelection(*isolated);
    node->UpdateIsolation(isolated);
    EXPECT_EQ(mesh->VisibleCount(), 2u);
    EXPECT_EQ(mesh->SelectedCount(), 2u);
    EXPECT_TRUE(mesh->TestFaceAttribute(1, 3, true));
    EXPECT_TRUE(node->ForceUseBestLOD()); // partly isolated cell draws its best level
    EXPECT_TRUE(node->HasIsolationFacets());
    EXPECT_DOUBLE_EQ(node->GetSurfaceArea(), 1.0);
    // The saved copy did not follow the mesh.
    EXPECT_EQ((*saved)[0] & 2, 2);

    node->UpdateIsolation(nullptr);
    EXPECT_FALSE(node->ForceUseBestLOD());
    node->UpdateMeshChange(); // never switches forcing off, here nothing to switch on
    EXPECT_FALSE(node->ForceUseBestLOD());
}

TEST(ZvmSubRenderNodeChangePacket, LevelsApplyAndThePendingMeshOfALevelWinsAMerge)
{
    AutoPtr<ZvmSubRenderNode> node(new ZvmSubRenderNode);
    auto pendingFull = triangles(3), newerFull = triangles(5), coarse = triangles(1);
    StandardObjectManager manager;
    AutoPtr<ZvmSubRenderNodeChangePacket> first(static_cast<ZvmSubRenderNodeChangePacket*>(node->NewChangePacket()));
    first->NewMesh(pendingFull, 15);
    first->SetFlags(CF_NewGeometry);
    AutoPtr<ZvmSubRenderNodeChangePacket> second(static_cast<ZvmSubRenderNodeChangePacket*>(node->NewChangePacket()));
    second->NewMesh(newerFull, 15);
    second->NewMesh(coarse, 3);
    second->SetFlags(CF_NewGeometry);
    manager.AddChange(first);
    manager.AddChange(second);
    EXPECT_EQ(manager.PendingCount(), 1);
    EXPECT_EQ(manager.Update(), 1);
    EXPECT_EQ(node->LodMesh(15), pendingFull.get());
    EXPECT_EQ(node->LodMesh(3), coarse.get());
    EXPECT_EQ(node->MeshForLevel(2).get(), coarse.get());
    EXPECT_EQ(node->MeshForLevel(4).get(), pendingFull.get());

    // A packet for a node that is no cell changes nothing.
    AutoPtr<GroupNode> group(new GroupNode);
    AutoPtr<ZvmSubRenderNodeChangePacket> stray(new ZvmSubRenderNodeChangePacket(group));
    stray->SetFlags(CF_NewGeometry | CF_Hide);
    EXPECT_FALSE(stray->UpdateNode());
    EXPECT_FALSE(group->IsHidden());

    // Material and face states.
    AutoPtr<ZvmSubRenderNodeChangePacket> third(static_cast<ZvmSubRenderNodeChangePacket*>(node->NewChangePacket()));
    auto* hideAll = new ZvmFaceStateList(3, 0);
    third->NewFaceStateList(hideAll);
    third->SetFlags(ZvmSubRenderNodeChangePacket::CF_FaceStates);
    third->UpdateNode();
    EXPECT_EQ(pendingFull->VisibleCount(), 0u);
    EXPECT_EQ(pendingFull->FaceStates(), hideAll); // the mesh adopted the list
}

TEST(ZvmSubRenderNode, TheSceneRendererDrawsTheRequestedLevelOrTheSingleMeshInItsPlace)
{
    using KVX::Objects::ADevMatrix;
    AutoPtr<KVX::Devices::AVirtualDevice> device(KVX::Devices::Sys::DefaultVirtualDevice("Null"));
    ASSERT_TRUE(device);
    auto* null = static_cast<KVX::Devices::NullDevice*>(device.get());
    AutoPtr<KVX::Devices::ADrawContext> context(new KVX::Devices::ADrawContext(device));
    context->SetViewportSize(400, 300);
    context->SetProjectionMatrix(ADevMatrix::ComputeFOVProjection(0.8f, 4.0f / 3.0f, 0.1f, 100000.0f, true));
    AutoPtr<ARenderList> world(new ARenderList(nullptr, 1));
    SceneRenderer renderer;
    renderer.LODStrategy().SetFullResolutionPixels(20000);

    AutoPtr<ZvmSubRenderNode> node(new ZvmSubRenderNode);
    auto coarse = triangles(1, true), fine = triangles(5), single = triangles(2);
    node->AddLodMesh(coarse, 3);
    node->AddLodMesh(fine, 15);
    AutoPtr<KVX::Devices::EffectInstance> effect(device->Effects().Acquire("Stock_Solid")->NewInstance());
    node->EffectInst(effect);
    world->Add(node);
    auto drawnAt = [&](float distance) -> int {
        context->SetViewMatrix(ADevMatrix::LookAtMatrix(KVX::vec3<float>(4.5f, 0.5f, distance),
                                                        KVX::vec3<float>(4.5f, 0.5f, 0), KVX::vec3<float>(0, 1, 0)));
        null->ClearRecords();
        renderer.Draw(device, *context, world);
        const auto draws = null->RecordsOf(KVX::Devices::DeviceRecord::Draw);
        return draws.size() == 1 ? int(draws[0].primitives) : -1;
    };
    struct Case {
        const char* what;
        std::function<void()> change;
        int nearFaces, farFaces;
    } cases[] = {
        {"levels by size", [] {}, 5, 1},
        {"forced best", [&] { node->ForceUseBestLOD(true); }, 5, 5},
        {"single mesh", [&] { node->RenderGeometry(single); }, 2, 2},
        {"levels back", [&] { node->ForceUseBestLOD(false); node->RenderGeometry(nullptr); }, 5, 1},
    };
    for (const Case& c : cases) {
        c.change();
        EXPECT_EQ(drawnAt(3.0f), c.nearFaces) << c.what;
        EXPECT_EQ(drawnAt(5000.0f), c.farFaces) << c.what;
    }
    // While a single mesh stands in for the levels, new levels are not taken.
    node->RenderGeometry(single);
    node->AddLodMesh(triangles(3), 9);
    EXPECT_EQ(node->GetBestLODMesh().get(), single.get());
    node->RenderGeometry(nullptr);
    EXPECT_EQ(node->LodMeshes().size(), 2u);
    EXPECT_EQ(node->LevelMesh()->Levels(), (std::vector<int>{3, 15}));
    EXPECT_EQ(node->PickKind(), 1); // picked by its triangles like any geometry node
    ASSERT_NE(node->PickTriangles(), nullptr);
}
