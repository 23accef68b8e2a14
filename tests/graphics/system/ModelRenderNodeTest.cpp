// The model render node: identifiers, the pending world matrix and the transforms that
// travel as packets, units and measurements with their notifications, survey points and
// alignment, the cell index, aggregates over cells and the surface area with its restart.
#include <gtest/gtest.h>

#include "graphics/system/ZvmScene.h"
#include "graphics/tools/DefectManager.h"
#include "tests/graphics/system/Fixtures.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

using namespace Zenthor::Graphics;
using KVX::Objects::ADevMatrix;
using KVX::Objects::AutoPtr;
using KVX::Objects::SharedMatrix;
using Zenthor::Objects::SurveyPoint;
using Vec3f = Zenthor::Objects::Vector3<float>;

namespace {

struct UnitReactor : RenderNodeReactor {
    std::vector<std::tuple<ARenderNode*, unsigned, SceneItemType>> calls;
    void NodeStateChanged(ARenderNode* n, unsigned changes, SceneItemType type) override
    {
        calls.emplace_back(n, changes, type);
    }
};

AutoPtr<SharedMatrix> matrix(const KVX::mat4<float>& m)
{
    return AutoPtr<SharedMatrix>(new SharedMatrix(m));
}

Vec3f scaleOf(KVX::Objects::SharedMatrix* m)
{
    return Zenthor::Objects::Matrix4<float>(m->Matrix()).extractScale();
}

// A model over [0, 8]^3 with cells at the child codes 1.., each a level-15 mesh of n triangles.
AutoPtr<ZVMRenderNode> modelWithCells(std::vector<AutoPtr<ZvmSubRenderNode>>& cells, std::vector<int> faces)
{
    AutoPtr<ZVMRenderNode> m(new ZVMRenderNode(KVX::Objects::SBox3(0, 0, 0, 8, 8, 8), L"model.zvm"));
    int code = 1;
    for (int n : faces) {
        const auto at = tgs_test::address({code++});
        AutoPtr<ZvmSubRenderNode> c(new ZvmSubRenderNode(Quarvel::Dorimund::Common::ZVUUID(), at));
        c->AddLodMesh(tgs_test::boxMesh(1, 2, n), 15);
        m->AddChild(c);
        cells.push_back(c);
    }
    return m;
}

} // namespace

TEST(ZVMRenderNode, IdentifiersCountUpAndNeverRepeat)
{
    AutoPtr<ZVMRenderNode> a(new ZVMRenderNode(KVX::Objects::SBox3(0, 0, 0, 1, 1, 1), L"a.zvm"));
    AutoPtr<ZVMRenderNode> b(new ZVMRenderNode);
    AutoPtr<ZVMRenderNode> c(new ZVMRenderNode(*a));
    EXPECT_GT(a->GetZVMIdentifier(), 0);
    EXPECT_EQ(b->GetZVMIdentifier(), a->GetZVMIdentifier() + 1);
    EXPECT_EQ(c->GetZVMIdentifier(), b->GetZVMIdentifier() + 1);
    EXPECT_EQ(ZVMRenderNode::GetNextIdentifier(), c->GetZVMIdentifier() + 1);
    EXPECT_EQ(std::wstring(a->Path().c_str()), L"a.zvm");
    EXPECT_EQ(std::wstring(c->Path().c_str()), L""); // a copy starts without path and cells
    EXPECT_EQ(a->GetUnitType(), 19);
    EXPECT_EQ(a->GetStatus(), 0u);
    ASSERT_NE(a->GetBorderInfo(), nullptr);
}

TEST(ZVMRenderNode, WorldMatrixWaitsForTheSceneAndUnusableTransformsQueueNothing)
{
    AutoPtr<ZVMRenderNode> node(new ZVMRenderNode(KVX::Objects::SBox3(0, 0, 0, 2, 2, 2), L"m.zvm"));
    // Outside a scene a matrix applies at once; all zeros and null are ignored.
    node->SetWorldMatrix(matrix(ADevMatrix::Translation(KVX::vec3<float>(1, 2, 3))));
    EXPECT_EQ(node->PendingWorldMatrix(), nullptr);
    EXPECT_FLOAT_EQ(node->WorldMatrix()->Matrix().m[12], 1.0f);
    KVX::mat4<float> zeros;
    for (float& v : zeros.m)
        v = 0.0f;
    node->SetWorldMatrix(matrix(zeros));
    node->SetWorldMatrix(nullptr);
    EXPECT_FLOAT_EQ(node->WorldMatrix()->Matrix().m[13], 2.0f);

    AutoPtr<ZvmScene> scene(new ZvmScene);
    ASSERT_TRUE(scene->addSceneItem(node.get(), Models));
    scene->syncChanges();

    // Transforms that change nothing queue no packet.
    const std::function<void()> idle[] = {
        [&] { node->TranslateBy(KVX::vec3<float>(0, 0, 0)); },
        [&] { node->RotateBy(0.0f, KVX::vec3<float>(0, 0, 1)); },
        [&] { node->RotateBy(0.5f, KVX::vec3<float>(0, 0, 0)); },
        [&] { node->ScaleBy(0.0f); },
        [&] { node->ScaleBy(0.000001f); },
        [&] { node->TransformBy(ADevMatrix::Identity()); },
        [&] { node->SetWorldMatrix(matrix(zeros)); },
    };
    for (size_t i = 0; i < sizeof idle / sizeof idle[0]; ++i) {
        idle[i]();
        EXPECT_FALSE(scene->hasPendingUpdates(Models)) << i;
        EXPECT_EQ(node->PendingWorldMatrix(), nullptr) << i;
    }

    // In a scene the node answers the pending matrix until the scene applied it.
    node->ScaleBy(0.0001f, KVX::vec3<float>(0, 0, 0));
    ASSERT_TRUE(scene->hasPendingUpdates(Models));
    ASSERT_NE(node->PendingWorldMatrix(), nullptr);
    EXPECT_FLOAT_EQ(node->WorldMatrix()->Matrix().m[0], 0.0001f);
    EXPECT_FLOAT_EQ(static_cast<const ZVMRenderNode&>(*node).WorldMatrix()->Matrix().m[0], 1.0f); // drawn as before
    scene->syncChanges();
    EXPECT_EQ(node->PendingWorldMatrix(), nullptr);
    EXPECT_FLOAT_EQ(static_cast<const ZVMRenderNode&>(*node).WorldMatrix()->Matrix().m[0], 0.0001f);
    // The scale follows the node's matrix: its translation is scaled too.
    EXPECT_NEAR(static_cast<const ZVMRenderNode&>(*node).WorldMatrix()->Matrix().m[12], 0.0001f, 1e-7);
    scene->removeSceneItem(node.get(), Models);
}

TEST(ZVMRenderNode, RotationAndScaleTurnAboutTheCentre)
{
    std::vector<AutoPtr<ZvmSubRenderNode>> cells;
    AutoPtr<ZVMRenderNode> node = modelWithCells(cells, {2});
    const KVX::vec3<float> centre = node->GetCenter();
    EXPECT_FLOAT_EQ(centre.x, 1.5f);
    node->RotateBy(float(M_PI), KVX::vec3<float>(0, 0, 2));
    const KVX::vec3<float> after = node->GetCenter();
    EXPECT_NEAR(after.x, centre.x, 1e-4);
    EXPECT_NEAR(after.y, centre.y, 1e-4);
    node->ScaleBy(2.0f);
    const KVX::Objects::SBox3 box = node->WorldBox();
    EXPECT_NEAR(box.maxX - box.minX, 2.0, 1e-4);
    EXPECT_NEAR(node->GetCenter().x, centre.x, 1e-4);
}

TEST(ZVMRenderNode, DistancesReplaceTheScaleAndTellTheReactorsOnce)
{
    AutoPtr<ZVMRenderNode> node(new ZVMRenderNode(KVX::Objects::SBox3(0, 0, 0, 2, 2, 2), L"m.zvm"));
    UnitReactor reactor;
    ZvmSceneReactor other;
    node->Register(&other); // not a render node reactor: ignored
    node->Register(&reactor);
    node->SetWorldMatrix(matrix(ADevMatrix::Scale(KVX::vec3<float>(3, 3, 3))));

    node->SetDistanceWithUnits(10.0, 20.0, 0);
    EXPECT_NEAR(scaleOf(node->WorldMatrix()).x, 2.0f, 1e-5);
    EXPECT_NEAR(scaleOf(node->WorldMatrix()).z, 2.0f, 1e-5);
    ASSERT_EQ(reactor.calls.size(), 1u);
    EXPECT_EQ(std::get<0>(reactor.calls[0]), node.get());
    EXPECT_EQ(std::get<1>(reactor.calls[0]), 0u);
    EXPECT_EQ(std::get<2>(reactor.calls[0]), SceneItemType(4));

    // Unusable distances change nothing and tell nobody.
    node->SetDistanceWithUnits(0.000001, 20.0, 0);
    node->SetDistanceWithUnits(10.0, 0.0, 0);
    EXPECT_EQ(reactor.calls.size(), 1u);
    // Through two points, in centimetres: 1 cm over a model distance of 5 mm is scale 2.
    node->SetDistanceWithUnits(Vec3f(0, 0, 0), Vec3f(3, 4, 0), 1.0, 7);
    EXPECT_NEAR(scaleOf(node->WorldMatrix()).y, 2.0f, 1e-5);

    struct Case {
        int unit;
        double expected;
    } cases[] = {{0, 10.0}, {19, 10.0}, {7, 1.0}, {1, 0.01}};
    for (const Case& c : cases) {
        std::wstring text;
        EXPECT_NEAR(node->GetDistanceWithUnits(5.0, text, c.unit), c.expected, 1e-9) << c.unit;
        EXPECT_FALSE(text.empty());
    }
    std::wstring mm, cm;
    node->GetDistanceWithUnits(1.0, mm, 19);
    node->GetDistanceWithUnits(1.0, cm, 7);
    EXPECT_NE(mm, cm);

    node->SetWorldMatrix(matrix(ADevMatrix::Multiply(ADevMatrix::Scale(KVX::vec3<float>(2, 2, 2)),
                                                     ADevMatrix::Translation(KVX::vec3<float>(0, 0, 100)))));
    std::wstring text;
    Vec3f world;
    EXPECT_NEAR(node->GetElevationWithUnits(Vec3f(0, 0, 5), text, world, 7), 11.0, 1e-5); // (5·2 + 100) mm
    EXPECT_NEAR(world.z, 110.0f, 1e-4);

    node->SetUnitType(7);
    EXPECT_EQ(node->GetUnitType(), 7);
    node->SetUnitType(0); // keeps the unit, still tells
    EXPECT_EQ(node->GetUnitType(), 7);
    EXPECT_EQ(reactor.calls.size(), 4u);

    node->ResetScaleAndUnits();
    EXPECT_EQ(node->GetUnitType(), 19);
    EXPECT_NEAR(scaleOf(node->WorldMatrix()).x, 1.0f, 1e-5);
    EXPECT_FLOAT_EQ(node->WorldMatrix()->Matrix().m[14], 100.0f); // translation kept
    EXPECT_EQ(reactor.calls.size(), 4u);

    node->Register(&reactor); // twice registered, twice told
    node->SetUnitType(19);
    EXPECT_EQ(reactor.calls.size(), 6u);
    node->Unregister(&reactor);
    node->SetUnitType(19);
    EXPECT_EQ(reactor.calls.size(), 6u);
}

TEST(ZVMRenderNode, SurveyPointsByLabelAndAlignment)
{
    AutoPtr<ZVMRenderNode> node(new ZVMRenderNode(KVX::Objects::SBox3(0, 0, 0, 2, 2, 2), L"m.zvm"));
    EXPECT_TRUE(node->AddSurveyPoint(SurveyPoint(L"Corner", Vec3f(0, 0, 0), Vec3f(10, 0, 0))));
    EXPECT_FALSE(node->AddSurveyPoint(SurveyPoint(L"CORNER", Vec3f(5, 5, 5))));
    EXPECT_TRUE(node->AddSurveyPoint(SurveyPoint(L"Edge", Vec3f(1, 0, 0), Vec3f(11, 0, 0))));
    EXPECT_TRUE(node->AllowSetDistance());
    EXPECT_FALSE(node->AlignUsingSurveyPoints()); // two references are too few
    EXPECT_EQ(node->PendingWorldMatrix(), nullptr);
    EXPECT_TRUE(node->AddSurveyPoint(SurveyPoint(L"Top", Vec3f(0, 1, 0), Vec3f(10, 1, 0))));
    EXPECT_FALSE(node->AllowSetDistance());
    EXPECT_FALSE(node->AllowSetOrientation());

    SurveyPoint found(L"", Vec3f());
    ASSERT_TRUE(node->GetSurveyPoint(L"edge", found));
    EXPECT_FLOAT_EQ(found.getUnitlessCoordinate().x, 1.0f);
    EXPECT_FALSE(node->GetSurveyPoint(L"missing", found));

    ASSERT_TRUE(node->AlignUsingSurveyPoints());
    const Vec3f moved = Zenthor::Objects::Matrix4<float>(node->WorldMatrix()->Matrix()).TransformPoint(Vec3f(0, 1, 0));
    EXPECT_NEAR(moved.x, 10.0f, 1e-3);
    EXPECT_NEAR(moved.y, 1.0f, 1e-3);

    EXPECT_TRUE(node->RemoveSurveyPoint(L"EDGE"));
    EXPECT_FALSE(node->RemoveSurveyPoint(L"Edge"));
    ASSERT_EQ(node->GetSurveyPoints().size(), 2u);
    EXPECT_EQ(node->GetSurveyPoints()[1].getLabel(), L"Top"); // order kept
    EXPECT_TRUE(node->SetSurveyPointsStatus(false));
    EXPECT_FALSE(node->GetSurveyPoints()[0].hasReferenceCoordinate());
}

TEST(ZVMRenderNode, CellIndexFollowsChildrenAndTheOctree)
{
    std::vector<AutoPtr<ZvmSubRenderNode>> cells;
    AutoPtr<ZVMRenderNode> node = modelWithCells(cells, {2, 3});
    EXPECT_EQ(node->GetSubRenderNode(cells[1]->Identifier()).get(), cells[1].get());
    EXPECT_EQ(node->GetSubRenderNodes().size(), 2u);
    Zenthor::Objects::OctreeCellAdress where;
    ASSERT_TRUE(node->FindAddress(cells[1]->Identifier(), where));
    EXPECT_EQ(tgs_test::codes(where), std::vector<int>({2}));
    ASSERT_NE(node->FindCell(tgs_test::address({1})), nullptr);
    EXPECT_EQ(node->FindCell(tgs_test::address({1}))->Member(0), cells[0].get());
    EXPECT_EQ(node->FindCell(tgs_test::address({3, 3, 3, 3})), nullptr);

    // A second cell with the same identifier replaces the index entry; removing the first
    // still erases the entry.
    AutoPtr<ZvmSubRenderNode> twin(new ZvmSubRenderNode(cells[0]->Identifier(), tgs_test::address({5})));
    twin->AddLodMesh(tgs_test::boxMesh(5, 6), 15);
    ASSERT_TRUE(node->AddChild(twin));
    EXPECT_EQ(node->GetSubRenderNode(cells[0]->Identifier()).get(), twin.get());
    ASSERT_TRUE(node->RemoveChild(cells[0]));
    EXPECT_EQ(node->GetSubRenderNode(cells[0]->Identifier()).get(), nullptr);
    EXPECT_TRUE(node->HasChild(twin));
    EXPECT_FALSE(node->RemoveChild(cells[0])); // no longer a child

    Zenthor::Objects::ModelInfo info = node->GetInfo();
    EXPECT_EQ(info.value, 2u);
    EXPECT_EQ(info.count2, 3u + 2u);
    EXPECT_EQ(node->FacetCount(), 5u);
    EXPECT_EQ(node->VertexCount(), 15u);
}

TEST(ZVMRenderNode, MaterialsOnceEachInTheOrderOfTheCells)
{
    std::vector<AutoPtr<ZvmSubRenderNode>> cells;
    AutoPtr<ZVMRenderNode> node = modelWithCells(cells, {1, 1, 1});
    cells[0]->MaterialName(L"wood");
    cells[1]->MaterialName(L"stone");
    cells[2]->MaterialName(L"wood");
    Zenthor::Objects::RawMaterialList header;
    Zenthor::Objects::RawMaterial stone(Zenthor::Objects::Color3(0, 0, 0), Zenthor::Objects::Color3(0.5f, 0.5f, 0.5f),
                                        Zenthor::Objects::Color3(0, 0, 0), 0.25f, 8.0f);
    stone.materialName(L"stone");
    header.push_back(stone);
    node->SetHeaderMaterials(header);
    const Zenthor::Objects::RawMaterialList materials = node->GetMaterials();
    // Whatever order the octree visits the cells in, each name comes once.
    ASSERT_EQ(materials.size(), 2u);
    std::set<std::wstring> names;
    for (const auto& m : materials) {
        names.insert(m.materialName());
        if (std::wstring(m.materialName()) == L"stone") {
            EXPECT_FLOAT_EQ(m.opacity, 0.25f);
        }
    }
    EXPECT_EQ(names, (std::set<std::wstring>{L"wood", L"stone"}));
}

TEST(ZVMRenderNode, SurfaceAreaOfVisibleOrSelectedFacesInUnitsSquared)
{
    std::vector<AutoPtr<ZvmSubRenderNode>> cells;
    AutoPtr<ZVMRenderNode> node = modelWithCells(cells, {2, 4});
    auto area = [&](int unit) {
        double result = -1;
        std::wstring text;
        std::thread::id where;
        node->GetSurfaceAreaWithUnits(
            [&](double a, std::wstring t) {
                result = a;
                text = t;
                where = std::this_thread::get_id();
            },
            unit);
        EXPECT_NE(where, std::this_thread::get_id()); // ran on a worker, before the call returned
        EXPECT_FALSE(text.empty());
        return result;
    };
    const double whole = cells[0]->GetSurfaceArea() + cells[1]->GetSurfaceArea();
    EXPECT_NEAR(area(0), whole, 1e-9);
    // One selected face anywhere: only selected faces count, over all cells.
    cells[1]->GetBestLODMesh()->Select(2);
    EXPECT_NEAR(area(19), cells[1]->GetSurfaceAreaOfSelection(), 1e-9);
    cells[1]->GetBestLODMesh()->DeSelect(nullptr);
    // A world scale of 2 gives four times the area; centimetres squared are 100 mm².
    node->SetWorldMatrix(matrix(ADevMatrix::Scale(KVX::vec3<float>(2, 2, 2))));
    EXPECT_NEAR(area(7), whole * 4.0 / 100.0, 1e-9);
}

namespace {
// A cell whose area computation waits for the test once.
struct SlowCell : ZvmSubRenderNode {
    using ZvmSubRenderNode::ZvmSubRenderNode;
    std::mutex m;
    std::condition_variable cv;
    bool entered = false, release = false;
    std::atomic<int> runs{0};
    double GetSurfaceArea() override
    {
        if (runs++ == 0) {
            std::unique_lock<std::mutex> lock(m);
            entered = true;
            cv.notify_all();
            cv.wait(lock, [&] { return release; });
        }
        return ZvmSubRenderNode::GetSurfaceArea();
    }
};
} // namespace

TEST(ZVMRenderNode, ASecondAreaRequestWhileOneRunsMakesItStartOverOnce)
{
    AutoPtr<ZVMRenderNode> node(new ZVMRenderNode(KVX::Objects::SBox3(0, 0, 0, 8, 8, 8), L"m.zvm"));
    AutoPtr<SlowCell> slow(new SlowCell(Quarvel::Dorimund::Common::ZVUUID(), tgs_test::address({1})));
    slow->AddLodMesh(tgs_test::boxMesh(1, 2, 2), 15);
    node->AddChild(slow);
    std::atomic<int> firstCalls{0}, secondCalls{0};
    std::thread first([&] { node->GetSurfaceAreaWithUnits([&](double, std::wstring) { ++firstCalls; }, 0); });
    {
        std::unique_lock<std::mutex> lock(slow->m);
        ASSERT_TRUE(slow->cv.wait_for(lock, std::chrono::seconds(20), [&] { return slow->entered; }));
    }
    node->GetSurfaceAreaWithUnits([&](double, std::wstring) { ++secondCalls; }, 0);
    {
        std::lock_guard<std::mutex> lock(slow->m);
        slow->release = true;
    }
    slow->cv.notify_all();
    first.join();
    EXPECT_EQ(secondCalls.load(), 0);
    EXPECT_EQ(firstCalls.load(), 1);
    EXPECT_EQ(slow->runs.load(), 2); // computed once more before reporting
}

TEST(ZVMRenderNode, CellsRenumberedByOctreeGrowthReachTheDefectsWhileInAScene)
{
    ZvmScene::SetDefectManagerFactory([](ZvmScene* s) -> IDefectManager* { return new DefectManager(s); });
    AutoPtr<ZvmScene> scene(new ZvmScene);
    std::vector<AutoPtr<ZvmSubRenderNode>> cells;
    AutoPtr<ZVMRenderNode> node = modelWithCells(cells, {2});
    Zenthor::Objects::Defect defect(Zenthor::Objects::EZvmDefectType(1), 1);
    defect.nodes.push_back(Zenthor::Objects::OctreeNodeAddress(tgs_test::address({1}), cells[0]->Identifier()));
    Zenthor::Objects::DefectList list;
    list.push_back(defect);
    ASSERT_NE(scene->defectManager(), nullptr);
    scene->defectManager()->defects(list);
    ASSERT_TRUE(scene->addSceneItem(node.get(), Models));
    auto firstCellOfDefect = [&] { return tgs_test::codes(scene->defectManager()->defects()[0].nodes[0].cell); };

    // A cell beyond the root makes the octree grow: the old root becomes a child.
    AutoPtr<ZvmSubRenderNode> far(new ZvmSubRenderNode);
    far->AddLodMesh(tgs_test::boxMesh(20, 21), 15);
    ASSERT_TRUE(node->AddChild(far));
    const std::vector<int> moved = firstCellOfDefect();
    ASSERT_GT(moved.size(), 1u); // one code more per level the root grew
    EXPECT_EQ(moved.back(), 1);
    Zenthor::Objects::OctreeCellAdress where;
    ASSERT_TRUE(node->FindAddress(cells[0]->Identifier(), where));
    EXPECT_EQ(tgs_test::codes(where), moved); // the defect follows its cell

    // Out of the scene the model no longer tells the manager.
    scene->removeSceneItem(node.get(), Models);
    AutoPtr<ZvmSubRenderNode> farther(new ZvmSubRenderNode);
    farther->AddLodMesh(tgs_test::boxMesh(200, 201), 15);
    ASSERT_TRUE(node->AddChild(farther));
    EXPECT_EQ(firstCellOfDefect(), moved);

    // A model that outlives its scene is let go by it.
    AutoPtr<ZvmScene> brief(new ZvmScene);
    ASSERT_TRUE(brief->addSceneItem(node.get(), Models));
    EXPECT_EQ(node->Scene(), brief.get());
    brief.reset();
    EXPECT_EQ(node->Scene(), nullptr);
    AutoPtr<ZvmSubRenderNode> farthest(new ZvmSubRenderNode);
    farthest->AddLodMesh(tgs_test::boxMesh(2000, 2001), 15);
    EXPECT_TRUE(node->AddChild(farthest)); // grows without a listener
}
