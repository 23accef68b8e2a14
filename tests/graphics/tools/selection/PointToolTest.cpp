// The point selection tool as a hit-test service on the holed sphere, checked against the
// test's own ray cast: the closest visible hit, its cell and face, point, normal and
// triangle in model and world frames, tolerances and sizes.
#include <gtest/gtest.h>

#include "SelectionFixture.h"

#include "graphics/tools/selection/ZvmPointSelectionTool.h"

namespace Zenthor {
namespace Graphics {
namespace SelectionTest {
namespace {

using Objects::Vector2;

// The camera and the size a canvas would give the tool.
void aim(ISelectionTool& tool, const SphereView& v)
{
    dynamic_cast<ZvmSelector*>(tool.EditSelector())->SetCamera(v.camera);
    tool.SetSelectionArea(float(SphereView::kSize), float(SphereView::kSize));
}

void expectNear(const V3& a, const V3& b, float tolerance, const char* what)
{
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

const Vector2<float> kPixels[] = {{87.3f, 93.6f}, {120.2f, 70.7f}, {61.4f, 138.1f}, {100.6f, 56.3f},
                                  {133.3f, 131.9f}, {72.2f, 100.4f}};

TEST(PointTool, HitsTheFaceTheRayMeetsFirst)
{
    SphereView v;
    ZvmPointSelectionTool tool(v.viewport(), Models);
    aim(tool, v);
    ZvmSelectionManager manager(v.scene());
    for (const Vector2<float>& pixel : kPixels) {
        V3 expectedPoint;
        const FaceRef expected = v.rayCast(pixel.x, pixel.y, &expectedPoint);
        ASSERT_GE(expected.first, 0) << pixel.x << "," << pixel.y;

        Objects::OctreeNodeAddress address;
        int face = -7;
        ASSERT_TRUE(tool.GetHitPoint(pixel, address, face, HitFilter()));
        EXPECT_EQ(v.scene()->findNode(address).get(), v.cell(expected.first));
        EXPECT_EQ(face, expected.second);

        V3 point, normal;
        ASSERT_TRUE(tool.GetHitPoint(pixel, point, normal, true, HitFilter()));
        expectNear(point, expectedPoint, 1e-3f, "point");
        expectNear(normal, v.faceNormal(expected.first, expected.second), 1e-5f, "normal");

        // Through the manager: exactly that face.
        manager.Clear();
        EXPECT_TRUE(tool.Select(pixel.x, pixel.y));
        ASSERT_TRUE(manager.ProcessResult(tool, false));
        EXPECT_EQ(v.selected(manager), FaceSet{expected});
    }
}

TEST(PointTool, EmptySpaceAnswersNothing)
{
    SphereView v;
    ZvmPointSelectionTool tool(v.viewport(), Models);
    aim(tool, v);
    const Vector2<float> corner(3, 4);
    EXPECT_TRUE(tool.Select(corner.x, corner.y));
    EXPECT_FALSE(tool.HasIntersection());
    V3 point(9, 9, 9), normal(9, 9, 9), a, b, c;
    Objects::OctreeNodeAddress address;
    int face = -7;
    float distance = -1;
    EXPECT_FALSE(tool.GetHitPoint(corner, point, normal, true, HitFilter()));
    EXPECT_FALSE(tool.GetHitPoint(corner, point, false, HitFilter()));
    EXPECT_FALSE(tool.GetHitPoint(corner, address, face, HitFilter()));
    EXPECT_FALSE(tool.GetHitTriangle(corner, point, a, b, c, true, HitFilter()));
    EXPECT_EQ(tool.GetHitRenderNode(corner, point, distance, HitFilter()), nullptr);
    EXPECT_EQ(tool.GetHitWidget(corner, HitFilter()), nullptr);
    EXPECT_EQ(face, -7);
    expectNear(point, V3(9, 9, 9), 0, "point untouched");
    expectNear(normal, V3(9, 9, 9), 0, "normal untouched");
    // The manager has nothing to apply.
    ZvmSelectionManager manager(v.scene());
    EXPECT_FALSE(manager.ProcessResult(tool, false));
}

// A query without a filter takes its hit alone: the selector's list is left empty unless the
// tool lists its hits, and the node a query answers is held until the next pick.
TEST(PointTool, QueriesListTheirHitsOnlyWhenAsked)
{
    SphereView v;
    ZvmPointSelectionTool tool(v.viewport(), Models);
    aim(tool, v);
    const KVX::Devices::IIntersectionList& list = *tool.Selector()->GeIntersectionList();
    const Vector2<float> pixel = kPixels[1], corner(3, 4);
    for (const bool listed : {false, true}) {
        SCOPED_TRACE(listed ? "listed" : "alone");
        tool.SetListsHits(listed);
        ASSERT_TRUE(tool.Select(pixel.x, pixel.y));
        ASSERT_GT(list.Count(), 0);
        const int before = list.Count();
        V3 point, normal;
        ASSERT_TRUE(tool.GetHitPoint(pixel, point, normal, true, HitFilter()));
        EXPECT_EQ(list.Count(), listed ? before : 0);
        EXPECT_EQ(tool.HasIntersection(), listed);
        V3 expectedPoint;
        const FaceRef expected = v.rayCast(pixel.x, pixel.y, &expectedPoint);
        expectNear(point, expectedPoint, 1e-3f, "point");

        KVX::Graphics::ARenderNode* node = tool.GetHitRenderNode(pixel, HitFilter());
        ASSERT_EQ(node, v.cell(expected.first));
        const int held = node->RefCount();
        EXPECT_FALSE(tool.GetHitPoint(corner, point, normal, true, HitFilter()));
        EXPECT_EQ(node->RefCount(), held - (listed ? 2 : 1)) << "released by the next pick";
    }
}

// Picking through the model: hidden faces are passed over for the next closest hit.
TEST(PointTool, HiddenFacesArePassedOver)
{
    SphereView v;
    ZvmPointSelectionTool tool(v.viewport(), Models);
    aim(tool, v);
    tool.SetSelectionMode(SelectionModeThrough);
    const Vector2<float> pixel = kPixels[0];
    const std::vector<SphereView::RayHit> hits = v.castRay(v.eye, v.rayDirection(pixel.x, pixel.y), false);
    ASSERT_GE(hits.size(), 2u);
    ASSERT_NE(hits[0].face.first, hits[1].face.first) << "the fixture wants the two hits in two cells";
    Objects::OctreeNodeAddress address;
    int face = -1;
    ASSERT_TRUE(tool.GetHitPoint(pixel, address, face, HitFilter()));
    EXPECT_EQ(face, hits[0].face.second);

    v.cell(hits[0].face.first)->LodMesh(15)->SetFaceAttribute(hits[0].face.second, FACE_STATE_VISIBLE, false);
    ASSERT_TRUE(tool.GetHitPoint(pixel, address, face, HitFilter()));
    EXPECT_EQ(v.scene()->findNode(address).get(), v.cell(hits[1].face.first));
    EXPECT_EQ(face, hits[1].face.second);

    // A filter refusing the far cell leaves nothing.
    KVX::Graphics::ARenderNode* far = v.cell(hits[1].face.first);
    EXPECT_FALSE(tool.GetHitPoint(pixel, address, face,
                                  [far](KVX::Devices::IIntersection* hit) { return hit->Node() != far; }));
}

// Over a grid of pixels, the model turned and faces hidden, in both modes and with a filter:
// the tool's picks are those of the selector's own stage, whose node agent asks every node as
// the picks did before they were cast through the world at once.
TEST(PointTool, PicksAreThoseOfTheWalkOverEveryNode)
{
    SphereView v;
    using M = KVX::Objects::ADevMatrix;
    v.s.model->WorldMatrix(new KVX::Objects::SharedMatrix(
        M(M::Multiply(M::Rotation(1, 0.4f), M::Translation({0.3f, -0.2f, 0.1f})))));
    for (int f = 0; f < v.faceCount(0); f += 3)
        v.cell(0)->LodMesh(15)->SetFaceAttribute(f, FACE_STATE_VISIBLE, false);
    v.scene()->syncChanges();
    ZvmPointSelectionTool tool(v.viewport(), Models);
    aim(tool, v);
    auto* selector = dynamic_cast<ZvmSelector*>(tool.EditSelector());
    ASSERT_NE(selector, nullptr);
    KVX::Graphics::SelectionStage* walk = selector->Stage();
    ASSERT_TRUE(KVX::Objects::InterfaceCast<KVX::Graphics::ZvmNodeAgent>(walk->Agents()[0].get()));
    KVX::Devices::IIntersectionList* list = walk->IntersectionList();
    AutoPtr<KVX::Devices::PointRegion> region(new KVX::Devices::PointRegion(0, 0, 1.0f));
    region->SetTolerance(1.0f, 1.0f);
    const float size = float(SphereView::kSize);
    region->SetViewportSize(size, size, 1 / size, 1 / size);
    KVX::Graphics::ARenderNode* refused = v.cell(1);
    const HitFilter filters[] = {HitFilter(),
                                 [refused](KVX::Devices::IIntersection* hit) { return hit->Node() != refused; }};
    int hits = 0, misses = 0;
    for (const ESelectionMode mode : {SelectionModeVisible, SelectionModeThrough})
        for (const HitFilter& filter : filters) {
            tool.SetSelectionMode(mode);
            for (float y = 0.5f; y < size; y += 3.3f)
                for (float x = 0.5f; x < size; x += 3.1f) {
                    SCOPED_TRACE(testing::Message() << x << "," << y << " mode " << int(mode));
                    list->Clear();
                    region->SetCentre(x, y);
                    walk->SetSelectionRegion(region.get());
                    ASSERT_TRUE(walk->Run(0, true, 0.0));
                    walk->SetSelectionRegion(nullptr);
                    const AutoPtr<KVX::Devices::IIntersection> expected = ClosestHit(*list, filter);
                    const KVX::vec3<double> wanted = expected ? expected->Point() : KVX::vec3<double>();
                    const double wantedDepth = expected ? expected->Depth() : 0.0;
                    const int wantedFace = expected ? expected->Face() : -1;
                    KVX::Graphics::ARenderNode* wantedNode = expected ? expected->Node() : nullptr;

                    V3 point;
                    float distance = -1;
                    EXPECT_EQ(tool.GetHitRenderNode(Vector2<float>(x, y), point, distance, filter), wantedNode);
                    Objects::OctreeNodeAddress address;
                    int face = -1;
                    EXPECT_EQ(tool.GetHitPoint(Vector2<float>(x, y), address, face, filter), wantedNode != nullptr);
                    if (!wantedNode) {
                        ++misses;
                        continue;
                    }
                    ++hits;
                    EXPECT_EQ(v.scene()->findNode(address).get(), wantedNode);
                    EXPECT_EQ(face, wantedFace);
                    expectNear(point, V3(float(wanted.x), float(wanted.y), float(wanted.z)), 1e-5f, "point");
                    EXPECT_NEAR(distance, wantedDepth, 1e-5);
                }
        }
    // The grid crosses the sphere and the space around it.
    EXPECT_GT(hits, 1000);
    EXPECT_GT(misses, 1000);
}

// The closest hit: filter first, visible faces only (face 0 too), least depth, first among equals.
TEST(PointTool, ClosestHitRules)
{
    SphereView v;
    KVX::Devices::IIntersectionList list;
    auto add = [&](int cell, int face, double depth) {
        AutoPtr<KVX::Devices::IIntersection> hit(list.NewIntersection(v.cell(cell), face, {}, {}, depth));
        list.Append(hit.get());
    };
    add(0, 5, 3.0);
    add(1, 0, 2.0);
    add(2, 7, 2.0);
    add(3, -1, 2.5);
    auto faceOf = [&](const HitFilter& filter) {
        AutoPtr<KVX::Devices::IIntersection> hit = ClosestHit(list, filter);
        return hit ? FaceRef(v.cellIndex(hit->Node()), hit->Face()) : FaceRef(-1, -1);
    };
    EXPECT_EQ(faceOf(HitFilter()), FaceRef(1, 0)) << "first of two equal depths";
    v.cell(1)->LodMesh(15)->SetFaceAttribute(0, FACE_STATE_VISIBLE, false);
    EXPECT_EQ(faceOf(HitFilter()), FaceRef(2, 7)) << "a hidden face 0 is passed over";
    auto notCell2 = [&](KVX::Devices::IIntersection* hit) { return hit->Node() != v.cell(2); };
    EXPECT_EQ(faceOf(notCell2), FaceRef(3, -1));
    EXPECT_EQ(faceOf([](KVX::Devices::IIntersection*) { return false; }), FaceRef(-1, -1));

    // With the memo of the last hit's mesh, on a list of one hit: a mesh put in the cell's place
    // is the one asked, and a face hidden in it meanwhile too.
    v.cell(1)->LodMesh(15)->SetFaceAttribute(0, FACE_STATE_VISIBLE, true);
    KVX::Devices::IIntersectionList one;
    AutoPtr<KVX::Devices::IIntersection> only(one.NewIntersection(v.cell(1), 0, {}, {}, 2.0));
    one.Append(only.get());
    HitMeshMemo memo;
    auto memoHits = [&] { return bool(ClosestHit(one, HitFilter(), &memo)); };
    EXPECT_TRUE(memoHits());
    EXPECT_TRUE(memoHits()) << "from the memo";
    const MeshSpec& spec = v.specs[1];
    const std::vector<float> normals(spec.xyz.size(), 0.0f);
    AutoPtr<ZvmSimpleMesh> copy = ZvmSimpleMesh::fromBuffers<unsigned>(
        int(spec.xyz.size() / 3), spec.xyz.data(), normals.data(), nullptr, nullptr, int(spec.tris.size()), spec.tris.data());
    ASSERT_TRUE(copy);
    copy->SetFaceAttribute(0, FACE_STATE_VISIBLE, false);
    v.cell(1)->RenderGeometry(copy.get());
    EXPECT_FALSE(memoHits()) << "the new mesh hides face 0";
    copy->SetFaceAttribute(0, FACE_STATE_VISIBLE, true);
    EXPECT_TRUE(memoHits());
    copy->SetFaceAttribute(0, FACE_STATE_VISIBLE, false);
    EXPECT_FALSE(memoHits()) << "hidden in the mesh the memo holds";
}

// A main model moved and turned: the world flag chooses the frame of point, normal and corners.
TEST(PointTool, WorldFlagChoosesTheFrame)
{
    SphereView v;
    // A quarter turn about the sphere's centre, then a small shift.
    using M = KVX::Objects::ADevMatrix;
    const M turn(M::Multiply(M::Multiply(M::Translation({-4, -4, -4}), M::Rotation(2, 3.14159265f / 2)),
                             M::Translation({4.5f, 4.25f, 4})));
    const M world(turn);
    v.s.model->WorldMatrix(new KVX::Objects::SharedMatrix(world));
    v.scene()->syncChanges();
    const KVX::Objects::ADevMatrix inverse = KVX::Objects::ADevMatrix::Invert(world);

    ZvmPointSelectionTool tool(v.viewport(), Models);
    aim(tool, v);
    const Vector2<float> pixel = kPixels[1];
    const V3 dir = v.rayDirection(pixel.x, pixel.y);
    const V3 eyeModel(inverse.TransformPoint(v.eye)), dirModel(inverse.TransformVector(dir));
    const std::vector<SphereView::RayHit> hits = v.castRay(eyeModel, dirModel, true);
    ASSERT_FALSE(hits.empty());
    const FaceRef f = hits[0].face;
    const V3 modelHit = eyeModel + dirModel * float(hits[0].t), worldHit = v.eye + dir * float(hits[0].t);
    const V3 modelNormal = v.faceNormal(f.first, f.second);

    V3 point, normal;
    ASSERT_TRUE(tool.GetHitPoint(pixel, point, normal, false, HitFilter()));
    expectNear(point, modelHit, 1e-3f, "model point");
    expectNear(normal, modelNormal, 1e-5f, "model normal");
    ASSERT_TRUE(tool.GetHitPoint(pixel, point, normal, true, HitFilter()));
    expectNear(point, worldHit, 1e-3f, "world point");
    expectNear(normal, V3(world.TransformVector(modelNormal)), 1e-5f, "world normal");

    V3 a, b, c;
    ASSERT_TRUE(tool.GetHitTriangle(pixel, point, a, b, c, false, HitFilter()));
    expectNear(point, modelHit, 1e-3f, "triangle hit, model");
    expectNear(a, v.corner(f.first, f.second, 0), 1e-6f, "model corner a");
    expectNear(c, v.corner(f.first, f.second, 2), 1e-6f, "model corner c");
    ASSERT_TRUE(tool.GetHitTriangle(pixel, point, a, b, c, true, HitFilter()));
    expectNear(point, worldHit, 1e-3f, "triangle hit, world");
    expectNear(b, V3(world.TransformPoint(v.corner(f.first, f.second, 1))), 1e-5f, "world corner b");

    // The render node query answers the world point and the view depth.
    float distance = 0;
    EXPECT_EQ(tool.GetHitRenderNode(pixel, point, distance, HitFilter()), v.cell(f.first));
    expectNear(point, worldHit, 1e-3f, "render node point");
    EXPECT_NEAR(distance, dotOf(worldHit - v.eye, v.forward), 1e-3);

    // A world point in: projected, then picked (the model's own frame out).
    V3 again, againNormal;
    ASSERT_TRUE(tool.GetHitPoint(worldHit, again, againNormal, false, HitFilter()));
    expectNear(again, modelHit, 2e-2f, "re-read hit");
    EXPECT_FALSE(tool.GetHitPoint(V3(-40, 4, 4), again, againNormal, false, HitFilter()))
        << "a point that projects outside the view";
}

TEST(PointTool, ToleranceAreaAndModes)
{
    SphereView v;
    ZvmPointSelectionTool tool(v.viewport(), Models);
    EXPECT_EQ(tool.Region().ToleranceX(), 1.0f);
    const std::pair<int, float> tolerances[] = {{0, 1.0f}, {-2, 1.0f}, {3, 3.0f}, {0, 3.0f}};
    for (const auto& t : tolerances) {
        tool.SetTolerance(t.first);
        EXPECT_EQ(tool.Region().ToleranceX(), t.second);
        EXPECT_EQ(tool.Region().ToleranceY(), t.second);
    }

    dynamic_cast<ZvmSelector*>(tool.EditSelector())->SetCamera(v.camera);
    tool.Select(50.0f, 60.0f);
    EXPECT_EQ(tool.Region().ViewportWidth(), 200.0f) << "the live viewport size at the pick";
    EXPECT_EQ(tool.Region().NormalizedX(), 0.0f) << "no area stored yet";
    tool.SetSelectionArea(200, 200);
    tool.Select(50.0f, 60.0f);
    EXPECT_FLOAT_EQ(tool.Region().NormalizedX(), -0.5f);
    EXPECT_FLOAT_EQ(tool.Region().NormalizedY(), 0.4f);
    tool.SetSelectionArea(0, 480);
    EXPECT_EQ(tool.SelectionAreaWidth(), 0.0f);
    EXPECT_EQ(tool.SelectionAreaHeight(), 480.0f);
    EXPECT_EQ(tool.Selector()->SelectionAreaHeight(), 480.0f);
    EXPECT_EQ(tool.Region().ViewportHeight(), 200.0f);
    tool.SetSelectionArea(300, 400);
    EXPECT_EQ(tool.Region().ViewportWidth(), 300.0f);
    EXPECT_FLOAT_EQ(tool.Region().InverseViewportHeight(), 1.0f / 400);

    const KVX::Devices::SelectionContext& ctx = *tool.Selector()->Context();
    EXPECT_EQ(ctx.SelectionOutput(), KVX::Devices::SO_Point);
    EXPECT_TRUE(ctx.IsCullBackface());
    struct Step {
        int mode, type;
        bool cull, hw;
        int picking;
    } steps[] = {
        {1, -1, false, false, 1}, {2, -1, false, false, 1}, {0, -1, true, true, 3},
        {-1, 0, true, true, 1},   {-1, 5, true, true, 1},   {-1, 1, true, true, 3},
    };
    for (const Step& s : steps) {
        if (s.mode >= 0)
            tool.SetSelectionMode(ESelectionMode(s.mode));
        if (s.type >= 0)
            tool.SetSelectionType(ESelectionType(s.type));
        EXPECT_EQ(ctx.IsCullBackface(), s.cull) << s.mode << " " << s.type;
        EXPECT_EQ(ctx.HWSelection(), s.hw) << s.mode << " " << s.type;
        EXPECT_EQ(int(ctx.SelectionType()), s.picking) << s.mode << " " << s.type;
    }
}

// The template's drag: moves pick only while pressed.
TEST(PointTool, DragPicksOnlyWhilePressed)
{
    SphereView v;
    ZvmPointSelectionTool tool(v.viewport(), Models);
    aim(tool, v);
    tool.OnMouseMove(100, 100);
    EXPECT_FALSE(tool.HasIntersection());
    tool.OnMousePress(0, 0);
    tool.OnMouseMove(100, 100);
    EXPECT_TRUE(tool.HasIntersection());
    tool.OnMouseRelease(0, 0);
    tool.OnMouseMove(2, 2);
    EXPECT_TRUE(tool.HasIntersection()) << "the last hits stay";
    EXPECT_TRUE(tool.Commit());
    EXPECT_TRUE(tool.Discard());
    EXPECT_EQ(tool.GetSelectionSet(), nullptr);
}

} // namespace
} // namespace SelectionTest
} // namespace Graphics
} // namespace Zenthor
