// The picking selector: projection of world points, levels, cell lookups, the node agent's
// whole-cell answers, and picking with a ball region.
#include <gtest/gtest.h>

#include "SelectionFixture.h"

#include "graphics/tools/selection/ZvmAreaSelectionTools.h"

namespace Zenthor {
namespace Graphics {
namespace SelectionTest {
namespace {

Objects::Matrix4<float> identity()
{
    return Objects::Matrix4<float>();
}

// clip = (x, y, z, z): w is the point's depth.
Objects::Matrix4<float> depthAsW()
{
    Objects::Matrix4<float> m;
    m.M34 = 1.0f;
    m.M44 = 0.0f;
    return m;
}

TEST(Selector, ProjectsWorldPointsOntoTheTarget)
{
    ToolsTest::SceneViewport viewport(200);
    ZvmSelector selector(&viewport, Models);
    Objects::Vector2<float> pixel(-1, -1);
    EXPECT_FALSE(selector.WorldPointToScreenPoint(V3(0, 0, 0), pixel)) << "no camera yet";

    selector.SetSelectionArea(100, 50);
    struct Case {
        V3 point;
        bool perspective;
        float x, y;
        bool inside;
    } cases[] = {
        {V3(0, 0, 0), false, 50, 25, true},
        {V3(-1, 1, 0), false, 0, 0, true},
        {V3(1, 0, 0), false, 100, 25, false},    // on the right edge
        {V3(0, -1, 0), false, 50, 50, false},    // on the bottom edge
        {V3(0.99f, -0.99f, 0), false, 99.5f, 49.75f, true},
        {V3(1, 0, -2), true, 25, 25, true},      // behind the eye: still divided by w
        {V3(0.5f, 0, 0), true, 75, 25, true},    // w exactly 0: scale 1
        {V3(-3, 0, 0), false, -100, 25, false},
    };
    for (const Case& c : cases) {
        selector.SetCamera(identity(), c.perspective ? depthAsW() : identity());
        const bool inside = selector.WorldPointToScreenPoint(c.point, pixel);
        EXPECT_EQ(inside, c.inside) << c.point.x << "," << c.point.y << "," << c.point.z;
        EXPECT_NEAR(pixel.x, c.x, 1e-4);
        EXPECT_NEAR(pixel.y, c.y, 1e-4);
    }
    selector.SetSelectionArea(0, 50);
    EXPECT_FALSE(selector.WorldPointToScreenPoint(V3(0, 0, 0), pixel));
    EXPECT_EQ(pixel.x, 0.0f);
    EXPECT_EQ(pixel.y, 0.0f);
}

TEST(Selector, LevelsAndContextSettings)
{
    ToolsTest::SceneViewport viewport(200);
    ZvmSelector selector(&viewport, Models);
    const KVX::Devices::SelectionContext& ctx = *selector.Context();
    EXPECT_EQ(ctx.SelectionType(), 3);
    EXPECT_EQ(ctx.SelectionLevel(), KVX::Devices::SL_Face);
    EXPECT_EQ(ctx.SelectionHint(), KVX::Devices::SH_SortByDepth);
    EXPECT_FALSE(ctx.IsCullBackface());
    EXPECT_FALSE(ctx.StopAtFirstHit());
    EXPECT_FALSE(ctx.HWSelection());

    const std::pair<KVX::Devices::ESelectionLevel, int> levels[] = {
        {KVX::Devices::SL_Group, 1}, {KVX::Devices::SL_Node, 1}, {KVX::Devices::SL_Face, 2}};
    for (const auto& level : levels) {
        selector.SetSelectionLevel(level.first);
        EXPECT_EQ(int(selector.SelectionLevel()), level.second);
        EXPECT_EQ(int(ctx.SelectionLevel()), level.second);
    }
    selector.SetCullBackface(true);
    EXPECT_TRUE(selector.IsCullBackface());

    // The node agent answers before the face tests.
    const auto& names = selector.Stage()->AgentNames();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], KVX::Graphics::ZvmNodeAgent::StaticInterfaceID());
    EXPECT_EQ(names[1], KVX::Objects::Intern(L"EntityAgent"));
    EXPECT_TRUE(KVX::Objects::InterfaceCast<KVX::Graphics::ZvmNodeAgent>(selector.Stage()->Agents()[0].get()));
}

TEST(Selector, WithoutASceneFindsNothing)
{
    ZvmSelector selector(nullptr, Models);
    AutoPtr<KVX::Devices::RectangleRegion> region(new KVX::Devices::RectangleRegion(0, 0, 10, 10));
    EXPECT_FALSE(selector.InternalSelection(region.get()));
    EXPECT_FALSE(selector.HasIntersection());
    EXPECT_EQ(selector.GeIntersectionList(), nullptr);
    selector.SetCullBackface(true);
    EXPECT_FALSE(selector.IsCullBackface());
}

TEST(Selector, AddsCellFacesByAddress)
{
    SphereView v;
    ZvmSelector selector(v.viewport(), Models);
    ZvmSelectionSet set(v.scene());
    auto* cell = v.cell(2);
    const Objects::OctreeNodeAddress address(cell->CellAddress(), cell->Identifier());
    const Objects::OctreeNodeAddress unknown(cell->CellAddress(), Quarvel::Dorimund::Common::ZVUUID::nil());
    const unsigned count = unsigned(v.faceCount(2));
    struct Case {
        Objects::OctreeNodeAddress address;
        unsigned face;
        bool added;
    } cases[] = {
        {address, 0, true}, {address, count - 1, true}, {address, count, false}, {address, unsigned(-1), false},
        {unknown, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(selector.Select(Objects::OctreeCellFaceIndex(c.address, c.face), set), c.added) << c.face;
    EXPECT_EQ(v.facesOf(set), (FaceSet{{2, 0}, {2, int(count) - 1}}));
}

TEST(Selector, AreaStaysForRegionsWithoutScreenSize)
{
    SphereView v;
    ZvmSelector selector(v.viewport(), Models);
    selector.SetCamera(v.camera);
    selector.SetSelectionArea(33, 44);
    AutoPtr<KVX::Devices::RayRegion> ray(new KVX::Devices::RayRegion({4, 4, 16}, {0, 0, -1}));
    EXPECT_TRUE(selector.InternalSelection(ray.get()));
    EXPECT_EQ(selector.SelectionAreaWidth(), 33.0f);
    EXPECT_EQ(selector.SelectionAreaHeight(), 44.0f);
    AutoPtr<KVX::Devices::RectangleRegion> rect(new KVX::Devices::RectangleRegion(0, 0, 200, 200));
    EXPECT_TRUE(selector.InternalSelection(rect.get()));
    EXPECT_EQ(selector.SelectionAreaWidth(), 200.0f);
    EXPECT_EQ(rect->ViewportWidth(), 200.0f);
    EXPECT_FLOAT_EQ(rect->InverseViewportHeight(), 1.0f / 200);
}

// Cells wholly inside an area are one hit each (face -1) unless faces are asked for.
TEST(Selector, NodeAgentAnswersWholeCells)
{
    SphereView v;
    ZvmSelector selector(v.viewport(), Models);
    selector.SetCamera(v.camera);
    selector.SetSelectionType(KVX::Devices::ESelectionType(1));
    AutoPtr<KVX::Devices::RectangleRegion> all(new KVX::Devices::RectangleRegion(0, 0, 200, 200));
    struct Case {
        bool cull;
        int output;
        int wholeCells;
    } cases[] = {{false, 0, 8}, {true, 0, 0}, {false, KVX::Devices::SO_Point, 0}};
    for (const Case& c : cases) {
        selector.SetCullBackface(c.cull);
        selector.SetSelectionOutput(c.output);
        ASSERT_TRUE(selector.InternalSelection(all.get()));
        const auto& list = *selector.GeIntersectionList();
        int whole = 0;
        std::set<const KVX::Graphics::ARenderNode*> nodes;
        for (int i = 0; i < list.Count(); ++i) {
            whole += list.At(i)->Face() == -1;
            nodes.insert(list.At(i)->Node());
        }
        EXPECT_EQ(whole, c.wholeCells) << c.cull << " " << c.output;
        EXPECT_EQ(nodes.size(), c.cull ? 4u : 8u) << "culling leaves the front cells";
        if (c.wholeCells) {
            EXPECT_EQ(list.Count(), 8);
        }
    }
}

// A ball picks the faces it meets.
TEST(Selector, BallRegionPicksFacesItMeets)
{
    SphereView v;
    ZvmSelector selector(v.viewport(), Models);
    selector.SetCamera(v.camera);
    selector.SetSelectionType(KVX::Devices::ESelectionType(3));
    selector.SetSelectionOutput(KVX::Devices::SO_FaceIndex);
    // Vertex 40 of the sphere (ring 2): exactly the faces around it.
    const V3 vertex(&v.sphere.xyz[3 * 40]);
    FaceSet around;
    v.forEachFace([&](int c, int f) {
        for (int k = 0; k < 3; ++k)
            if (v.corner(c, f, k).distanceTo(vertex) < 1e-6f)
                around.insert({c, f});
    });
    ASSERT_EQ(around.size(), 6u);
    struct Case {
        V3 centre;
        float radius;
        FaceSet expected;
    } cases[] = {
        {V3(4, 4, 4), 2.9f, {}},
        {V3(4, 4, 4), 3.1f, v.allFaces()},
        {vertex, 0.01f, around},
        {V3(20, 20, 20), 1.0f, {}},
    };
    for (const Case& c : cases) {
        AutoPtr<KVX::Devices::SphereRegion> ball(new KVX::Devices::SphereRegion(c.centre, c.radius));
        EXPECT_EQ(ball->SquaredRadius(), c.radius * c.radius);
        selector.InternalSelection(ball.get());
        FaceSet got;
        const auto& list = *selector.GeIntersectionList();
        for (int i = 0; i < list.Count(); ++i)
            got.insert({v.cellIndex(list.At(i)->Node()), list.At(i)->Face()});
        EXPECT_EQ(got, c.expected) << c.radius;
    }
    AutoPtr<KVX::Devices::SphereRegion> ball(new KVX::Devices::SphereRegion(V3(1, 2, 3), 2.0f));
    ball->Set(V3(0, 0, 0), -1.0f); // keeps the radius
    EXPECT_EQ(ball->Radius(), 2.0f);
    EXPECT_EQ(ball->SquaredRadius(), 4.0f);
}

} // namespace
} // namespace SelectionTest
} // namespace Graphics
} // namespace Zenthor
