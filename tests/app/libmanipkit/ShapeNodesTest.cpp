// The manipulators' shapes: arrow, box of hollow squares, lasso outline with its fill and
// corner markers, axis tripod; their interface names and live counts.
#include "app/libmanipkit/ZvmArrowNode.h"
#include "app/libmanipkit/ZvmBoxNode.h"
#include "app/libmanipkit/ZvmHollowPlaneNode.h"
#include "app/libmanipkit/ZvmPolygonSelectionNode.h"
#include "app/libmanipkit/ZvmUpVectorNode.h"
#include "graphics/objects/ZvmShapeNodes.h"
#include "graphics/objects/ZvmTextNode.h"
#include "platform/kvx/graphics/Billboard.h"
#include "tests/graphics/objects/NodeTestSupport.h"

#include <string>
#include <vector>

using namespace Zenthor::Graphics;
using namespace Quarvel::Halvestra::Tarnquist::UiWidget;
using KVX::Objects::AutoPtr;
using KVX::Objects::InterfaceCast;
using vec3 = KVX::vec3<float>;
using vec4 = KVX::vec4<float>;

namespace {

void expectColour(const vec4& c, float r, float g, float b, float a)
{
    EXPECT_NEAR(c.x, r, 1e-3);
    EXPECT_NEAR(c.y, g, 1e-3);
    EXPECT_NEAR(c.z, b, 1e-3);
    EXPECT_NEAR(c.w, a, 1e-3);
}

// "rgba(102, 174, 195, 60%)"
void expectWidgetBlue(const vec4& c) { expectColour(c, 102 / 255.f, 174 / 255.f, 195 / 255.f, 0.6f); }

std::vector<ZvmGraphicsNode*> childrenOf(ZvmGroupNode* group)
{
    std::vector<ZvmGraphicsNode*> out;
    group->enumerateChildNodes([&](ZvmGraphicsNode* child, bool&) { out.push_back(child); });
    return out;
}

template <typename T>
T* as(ZvmGraphicsNode* node)
{
    return node ? static_cast<T*>(node->GetInterface(T::StaticInterfaceID())) : nullptr;
}

} // namespace

// The graphics system of the test program gives the shapes their device.
using ShapeNodes = ::testing::Test;

TEST_F(ShapeNodes, ArrowIsShaftDiscAndHeadInWidgetBlue)
{
    AutoPtr<ZvmArrowNode> arrow = made<ZvmArrowNode>();
    const std::vector<ZvmGraphicsNode*> parts = childrenOf(arrow.get());
    ASSERT_EQ(parts.size(), 3u);

    auto* shaft = as<ZvmLineSegmentNode>(parts[0]);
    ASSERT_TRUE(shaft);
    expectVec(shaft->getStartPoint(), 0, 0, 0);
    expectVec(shaft->getEndPoint(), 0, 0, 0.85f);

    auto* disc = as<ZvmCircleNode>(parts[1]);
    ASSERT_TRUE(disc);
    EXPECT_TRUE(disc->isFillable());
    EXPECT_NEAR(disc->getRadius(), 0.1f, 1e-5);
    expectVec(disc->getPosition(), 0, 0, 0.85f);

    auto* head = as<ZvmConeNode>(parts[2]);
    ASSERT_TRUE(head);
    EXPECT_NEAR(head->getRadius(), 0.1f, 1e-5);
    EXPECT_NEAR(head->getHeight(), 0.15f, 1e-5);
    expectVec(head->getPosition(), 0, 0, 0.85f);
    expectVec(head->getZDirection(), 0, 0, 1);

    for (ZvmGraphicsNode* part : parts)
        expectWidgetBlue(part->getColor());
    EXPECT_NEAR(arrow->getZLength(), 1.0f, 1e-4); // the tip at z = 1
}

TEST_F(ShapeNodes, HollowPlaneFrameComesFromItsCorners)
{
    AutoPtr<ZvmHollowPlaneNode> plane = made<ZvmHollowPlaneNode>();
    ASSERT_EQ(plane->numberOfPoints(), 4);
    const vec3 corners[4] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
    for (int i = 0; i < 4; ++i)
        expectVec(plane->getPointAtIndex(i), corners[i].x, corners[i].y, corners[i].z);
    EXPECT_TRUE(plane->isClosed());
    expectWidgetBlue(plane->getColor());

    expectVec(plane->getUntransformedPosition(), 0, 0, 0);
    expectVec(plane->getUntransformedXDirection(), 1, 0, 0);
    expectVec(plane->getUntransformedYDirection(), 0, 1, 0);
    expectVec(plane->getUntransformedZDirection(), 0, 0, 1);
    EXPECT_FLOAT_EQ(plane->getUntransformedXLength(), 1.0f);
    EXPECT_FLOAT_EQ(plane->getUntransformedYLength(), 1.0f);
    EXPECT_FLOAT_EQ(plane->getUntransformedZLength(), 0.0f);

    // Moved and turned, its world frame follows.
    plane->setXYDirections(vec3(0, 1, 0), vec3(0, 0, 1));
    plane->setPosition(vec3(2, 0, 0));
    expectVec(plane->getPosition(), 2, 0, 0);
    expectVec(plane->getZDirection(), 1, 0, 0);

    // A square that lost its corners reports a null frame, not garbage.
    plane->removeAllPoints();
    expectVec(plane->getUntransformedXDirection(), 0, 0, 0);
    EXPECT_FLOAT_EQ(plane->getUntransformedXLength(), 0.0f);
}

TEST_F(ShapeNodes, BoxFacesFollowThePlaneTableAndFillOneByOne)
{
    AutoPtr<ZvmBoxNode> box = made<ZvmBoxNode>();
    const std::vector<ZvmGraphicsNode*> faces = childrenOf(box.get());
    ASSERT_EQ(faces.size(), 6u);
    struct Row {
        ZvmBoxNode::Plane plane;
        vec3 x, y, centre;
    };
    const Row rows[6] = {
        {ZvmBoxNode::PositiveX, {0, 1, 0}, {0, 0, 1}, {0.5f, 0, 0}},
        {ZvmBoxNode::NegativeX, {0, -1, 0}, {0, 0, 1}, {-0.5f, 0, 0}},
        {ZvmBoxNode::PositiveY, {-1, 0, 0}, {0, 0, 1}, {0, 0.5f, 0}},
        {ZvmBoxNode::NegativeY, {1, 0, 0}, {0, 0, 1}, {0, -0.5f, 0}},
        {ZvmBoxNode::PositiveZ, {1, 0, 0}, {0, 1, 0}, {0, 0, 0.5f}},
        {ZvmBoxNode::NegativeZ, {-1, 0, 0}, {0, 1, 0}, {0, 0, -0.5f}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(int(row.plane));
        auto* face = as<ZvmHollowPlaneNode>(faces[size_t(row.plane)]);
        ASSERT_TRUE(face);
        expectVec(face->getXDirection(), row.x.x, row.x.y, row.x.z);
        expectVec(face->getYDirection(), row.y.x, row.y.y, row.y.z);
        expectVec(face->getPosition(), row.centre.x, row.centre.y, row.centre.z);
        // The face's outward side: its normal points from the cube's centre to the face.
        const vec3 n = face->getZDirection();
        EXPECT_GT(n.x * row.centre.x + n.y * row.centre.y + n.z * row.centre.z, 0.0f);
        EXPECT_FALSE(face->isFillable());
        expectWidgetBlue(face->getColor());
    }

    const vec4 red(1, 0, 0, 1), blue(0, 0, 1, 1);
    box->setFillWithColor(ZvmBoxNode::NegativeZ, true, red);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(as<ZvmHollowPlaneNode>(faces[size_t(i)])->isFillable(), i == 5) << i;
    expectColour(faces[5]->getColor(), 1, 0, 0, 1);
    expectWidgetBlue(faces[4]->getColor());

    box->setFillWithColor(ZvmBoxNode::NegativeZ, false, blue);
    EXPECT_FALSE(as<ZvmHollowPlaneNode>(faces[5])->isFillable());
    expectColour(faces[5]->getColor(), 0, 0, 1, 1);

    // A slot holding something else than a square is left alone.
    AutoPtr<ZvmBoxNode> odd(new ZvmBoxNode);
    static_cast<ZvmGroupNode*>(odd.get())->init();
    AutoPtr<ZvmCircleNode> circle = made<ZvmCircleNode>();
    circle->setColor(blue);
    odd->addChildNode(circle.get(), false);
    odd->setFillWithColor(ZvmBoxNode::PositiveX, true, red);
    odd->setFillWithColor(ZvmBoxNode::NegativeZ, true, red); // empty slot
    EXPECT_FALSE(circle->isFillable());
    expectColour(circle->getColor(), 0, 0, 1, 1);
}

TEST_F(ShapeNodes, LassoKeepsOutlineFillAndMarkersInStep)
{
    AutoPtr<ZvmPolygonSelectionNode> lasso = made<ZvmPolygonSelectionNode>();
    EXPECT_FLOAT_EQ(lasso->getWeight(), 20.0f);
    EXPECT_TRUE(lasso->isClosed());
    ASSERT_TRUE(lasso->fillPolygon());
    EXPECT_FLOAT_EQ(lasso->fillPolygon()->getWeight(), 0.01f);
    EXPECT_TRUE(lasso->fillPolygon()->isClosed());
    EXPECT_TRUE(lasso->fillPolygon()->isFillable());
    EXPECT_TRUE(lasso->areEndPointsShown());

    const vec3 p[3] = {{10, 20, 0.01f}, {30, 20, 0.01f}, {20, 40, 0.01f}};
    for (const vec3& q : p)
        lasso->addPoint(q);

    auto expectPoints = [&](std::vector<vec3> want) {
        ASSERT_EQ(lasso->numberOfPoints(), int(want.size()));
        ASSERT_EQ(lasso->fillPolygon()->numberOfPoints(), int(want.size()));
        ASSERT_EQ(lasso->numberOfEndPointMarkers(), int(want.size()));
        for (size_t i = 0; i < want.size(); ++i) {
            SCOPED_TRACE(i);
            expectVec(lasso->getPointAtIndex(int(i)), want[i].x, want[i].y, want[i].z);
            expectVec(lasso->fillPolygon()->getPointAtIndex(int(i)), want[i].x, want[i].y, want[i].z);
            auto* bb = InterfaceCast<KVX::Graphics::Billboard>(lasso->endPointMarker(int(i))->getBillboard());
            ASSERT_TRUE(bb);
            expectVec(bb->secondPosition, want[i].x, want[i].y, want[i].z);
        }
    };
    expectPoints({p[0], p[1], p[2]});

    // Markers: filled dots facing the viewer with a fixed size on screen.
    ZvmCircleNode* marker = lasso->endPointMarker(0);
    EXPECT_TRUE(marker->isFillable());
    auto* bb = InterfaceCast<KVX::Graphics::Billboard>(marker->getBillboard());
    EXPECT_EQ(bb->mode, 1u);
    EXPECT_TRUE(bb->screenAligned);
    EXPECT_FALSE(bb->keepNodeMatrix);
    EXPECT_LT(bb->factorX, 0.0f);
    EXPECT_FLOAT_EQ(bb->factorX, bb->factorY);

    // A failed insertion changes none of the three.
    EXPECT_FALSE(lasso->insertPointAtIndex(5, vec3(1, 1, 0)));
    EXPECT_FALSE(lasso->insertPointAtIndex(-1, vec3(1, 1, 0)));
    EXPECT_FALSE(lasso->removePointAtIndex(3));
    expectPoints({p[0], p[1], p[2]});

    EXPECT_TRUE(lasso->insertPointAtIndex(1, vec3(5, 5, 0.01f)));
    expectPoints({p[0], vec3(5, 5, 0.01f), p[1], p[2]});
    EXPECT_TRUE(lasso->removePointAtIndex(1));
    EXPECT_TRUE(lasso->removePointAtIndex(1));
    expectPoints({p[0], p[2]});

    lasso->removeAllPoints();
    expectPoints({});
}

TEST_F(ShapeNodes, LassoColoursAndEndPointVisibility)
{
    AutoPtr<ZvmPolygonSelectionNode> lasso = made<ZvmPolygonSelectionNode>();
    const vec4 outline(1, 0, 0, 1), fill(0, 1, 0, 0.5f), later(0, 0, 1, 1);
    lasso->setColor(outline);
    lasso->setFillableColor(fill);
    lasso->addPoint(vec3(0, 0, 0.01f));
    lasso->addPoint(vec3(10, 0, 0.01f));
    expectColour(lasso->endPointMarker(1)->getColor(), 1, 0, 0, 1); // a new marker takes the outline's colour

    lasso->setColor(later);
    expectColour(lasso->getColor(), 0, 0, 1, 1);
    expectColour(lasso->endPointMarker(0)->getColor(), 0, 0, 1, 1);
    expectColour(lasso->getFillableColor(), 0, 1, 0, 0.5f);
    lasso->setFillableColor(outline);
    expectColour(lasso->getFillableColor(), 1, 0, 0, 1);
    expectColour(lasso->getColor(), 0, 0, 1, 1);

    lasso->showEndPoints(false);
    EXPECT_FALSE(lasso->areEndPointsShown());
    lasso->addPoint(vec3(10, 10, 0.01f));
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(lasso->endPointMarker(i)->isVisible()) << i;
    lasso->showEndPoints(true);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(lasso->endPointMarker(i)->isVisible()) << i;
    EXPECT_TRUE(lasso->isVisible());
}

TEST_F(ShapeNodes, LassoBringsFillAndMarkersIntoAndOutOfItsScene)
{
    SyncScene scene;
    AutoPtr<ZvmPolygonSelectionNode> lasso = made<ZvmPolygonSelectionNode>();
    lasso->addPoint(vec3(0, 0, 0.01f));
    lasso->addToScene(&scene, SceneItemType(3));
    EXPECT_TRUE(lasso->isAddedToScene());
    EXPECT_TRUE(lasso->fillPolygon()->isAddedToScene());
    ASSERT_TRUE(lasso->endPointMarker(0)->isAddedToScene());
    EXPECT_EQ(lasso->endPointMarker(0)->getSceneType(), SceneItemType(3));

    // Later markers join at once, always in the markers' layer 1.
    lasso->addPoint(vec3(10, 0, 0.01f));
    ASSERT_TRUE(lasso->endPointMarker(1)->isAddedToScene());
    EXPECT_EQ(lasso->endPointMarker(1)->getSceneType(), SceneItemType(1));

    // A removed corner's marker leaves the scene with it.
    AutoPtr<ZvmCircleNode> removed(lasso->endPointMarker(1));
    lasso->removePointAtIndex(1);
    EXPECT_FALSE(removed->isAddedToScene());

    lasso->removeFromScene();
    EXPECT_FALSE(lasso->isAddedToScene());
    EXPECT_FALSE(lasso->fillPolygon()->isAddedToScene());
    EXPECT_FALSE(lasso->endPointMarker(0)->isAddedToScene());
    lasso->addPoint(vec3(5, 5, 0.01f)); // out of the scene: the marker stays out too
    EXPECT_FALSE(lasso->endPointMarker(1)->isAddedToScene());
}

TEST_F(ShapeNodes, LassoMovesFillAndMarkersWithItsMatrix)
{
    AutoPtr<ZvmPolygonSelectionNode> lasso = made<ZvmPolygonSelectionNode>();
    lasso->addPoint(vec3(0, 0, 0));
    lasso->addPoint(vec3(4, 0, 0));
    AutoPtr<KVX::Objects::SharedMatrix> m(
        new KVX::Objects::SharedMatrix(KVX::Objects::ADevMatrix::Translation(vec3(1, 2, 0))));
    lasso->setWorldMatrix(m.get());
    EXPECT_EQ(lasso->getWorldMatrix(), m.get());
    EXPECT_EQ(lasso->fillPolygon()->getWorldMatrix(), m.get());
    EXPECT_EQ(lasso->endPointMarker(1)->getWorldMatrix(), m.get());
    expectVec(lasso->fillPolygon()->getPointAtIndex(1), 5, 2, 0);
}

TEST_F(ShapeNodes, UpVectorIsThreeLabelledArrows)
{
    AutoPtr<ZvmUpVectorNode> tripod = made<ZvmUpVectorNode>();
    const std::vector<ZvmGraphicsNode*> subs = childrenOf(tripod.get());
    ASSERT_EQ(subs.size(), 3u);
    struct Row {
        vec3 axis;
        const wchar_t* label;
        vec4 colour;
    };
    const Row rows[3] = {
        {{0, 0, 1}, L"Z", {112 / 255.f, 173 / 255.f, 193 / 255.f, 1}},
        {{1, 0, 0}, L"X", {255 / 255.f, 170 / 255.f, 89 / 255.f, 1}},
        {{0, 1, 0}, L"Y", {158 / 255.f, 192 / 255.f, 152 / 255.f, 1}},
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Row& row = rows[i];
        auto* sub = as<ZvmGroupNode>(subs[size_t(i)]);
        ASSERT_TRUE(sub);
        const std::vector<ZvmGraphicsNode*> parts = childrenOf(sub);
        ASSERT_EQ(parts.size(), 2u);
        auto* arrow = as<ZvmArrowNode>(parts[0]);
        auto* label = as<ZvmTextNode>(parts[1]);
        ASSERT_TRUE(arrow && label);

        EXPECT_NEAR(arrow->getZLength(), 0.3f, 1e-4);
        expectVec(arrow->getZDirection(), 0.3f * row.axis.x, 0.3f * row.axis.y, 0.3f * row.axis.z);
        auto* shaft = as<ZvmLineSegmentNode>(childrenOf(arrow)[0]);
        ASSERT_TRUE(shaft);
        EXPECT_FLOAT_EQ(shaft->getWeight(), 1.5f);

        EXPECT_EQ(std::wstring(label->getText()), row.label);
        expectVec(label->getPosition(), 0.4f * row.axis.x, 0.4f * row.axis.y, 0.4f * row.axis.z);
        auto* bb = InterfaceCast<KVX::Graphics::Billboard>(label->getBillboard());
        ASSERT_TRUE(bb);
        EXPECT_EQ(bb->mode, 1u);
        EXPECT_FALSE(bb->keepNodeMatrix);

        const vec4& c = row.colour;
        expectColour(arrow->getColor(), c.x, c.y, c.z, c.w);
        expectColour(label->getColor(), c.x, c.y, c.z, c.w);
    }
}

// The labels' billboards replace their nodes' placement, so the tripod anchors them itself:
// after each move, turn or scale every letter sits 0.4 (times the scale) out along its turned
// axis, just beyond its arrow's tip, and keeps the label's size of 0.1 times the scale.
TEST_F(ShapeNodes, UpVectorLabelsFollowTheMovedTripod)
{
    const float quarter = 1.57079633f;
    struct Move {
        const char* name;
        std::function<void(ZvmUpVectorNode&)> apply;
        vec3 position;
        vec3 z, x, y; // where the tripod's Z, X and Y axes point afterwards
        float scale;
    };
    const Move moves[] = {
        {"as built", [](ZvmUpVectorNode&) {}, {0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, 1},
        {"moved", [](ZvmUpVectorNode& t) { t.setPosition(vec3(2, -1, 3)); }, {2, -1, 3}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, 1},
        {"turned about z", [&](ZvmUpVectorNode& t) { t.rotateBy(quarter, vec3(0, 0, 1)); }, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}, 1},
        {"moved, then turned about x",
         [&](ZvmUpVectorNode& t) {
             t.translateBy(vec3(1, 1, 0));
             t.rotateBy(quarter, vec3(1, 0, 0));
         },
         {1, 1, 0}, {0, -1, 0}, {1, 0, 0}, {0, 0, 1}, 1},
        {"z pointed along x", [](ZvmUpVectorNode& t) { t.setXZDirections(vec3(0, 0, -1), vec3(1, 0, 0)); }, {0, 0, 0}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}, 1},
        {"scaled, then moved",
         [](ZvmUpVectorNode& t) {
             t.setScale(2.0f);
             t.setPosition(vec3(0, 5, 0));
         },
         {0, 5, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, 2},
        {"whole matrix", [](ZvmUpVectorNode& t) {
             AutoPtr<KVX::Objects::SharedMatrix> m(new KVX::Objects::SharedMatrix(KVX::Objects::ADevMatrix::Multiply(
                 KVX::Objects::ADevMatrix::Scale(vec3(3, 3, 3)), KVX::Objects::ADevMatrix::Translation(vec3(-4, 0, 1)))));
             t.setWorldMatrix(m.get());
         },
         {-4, 0, 1}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, 3},
    };
    for (const Move& move : moves) {
        SCOPED_TRACE(move.name);
        AutoPtr<ZvmUpVectorNode> tripod = made<ZvmUpVectorNode>();
        move.apply(*tripod);
        expectVec(tripod->getPosition(), move.position.x, move.position.y, move.position.z);
        const vec3 axes[3] = {move.z, move.x, move.y};
        const std::vector<ZvmGraphicsNode*> subs = childrenOf(tripod.get());
        ASSERT_EQ(subs.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            auto* label = as<ZvmTextNode>(childrenOf(as<ZvmGroupNode>(subs[size_t(i)]))[1]);
            ASSERT_TRUE(label);
            auto* bb = InterfaceCast<KVX::Graphics::Billboard>(label->getBillboard());
            ASSERT_TRUE(bb);
            const float out = 0.4f * move.scale;
            expectVec(bb->secondPosition, move.position.x + out * axes[i].x, move.position.y + out * axes[i].y,
                      move.position.z + out * axes[i].z);
            expectVec(bb->firstPosition, 0, 0, 0);
            EXPECT_NEAR(bb->factorX, 0.1f * move.scale, 1e-4);
            EXPECT_NEAR(bb->factorY, 0.1f * move.scale, 1e-4);
            EXPECT_EQ(bb->mode, 1u);
        }
    }
}

TEST_F(ShapeNodes, InterfaceNamesAndLiveCounts)
{
    struct Case {
        const wchar_t* name;
        std::function<ZvmGraphicsNode*()> make;
        std::function<int()> count;
    };
    const Case cases[] = {
        {L"ZvmArrowNode", [] { return new ZvmArrowNode; }, [] { return ZvmArrowNode::NetObjectCount(); }},
        {L"ZvmBoxNode", [] { return new ZvmBoxNode; }, [] { return ZvmBoxNode::NetObjectCount(); }},
        {L"ZvmHollowPlaneNode", [] { return new ZvmHollowPlaneNode; }, [] { return ZvmHollowPlaneNode::NetObjectCount(); }},
        {L"ZvmPolygonSelectionNode", [] { return new ZvmPolygonSelectionNode; },
         [] { return ZvmPolygonSelectionNode::NetObjectCount(); }},
        {L"ZvmUpVectorNode", [] { return new ZvmUpVectorNode; }, [] { return ZvmUpVectorNode::NetObjectCount(); }},
    };
    const int squaresBefore = ZvmHollowPlaneNode::NetObjectCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::wstring(c.name).size());
        const int before = c.count();
        {
            AutoPtr<ZvmGraphicsNode> node(c.make());
            node->init();
            EXPECT_EQ(c.count(), before + 1);
            const KVX::Objects::UString* id = KVX::Objects::Intern(c.name);
            EXPECT_EQ(node->InterfaceID(), id);
            EXPECT_EQ(std::wstring(node->ClassName()), c.name);
            EXPECT_EQ(node->GetInterface(id), static_cast<void*>(node.get()));
            EXPECT_TRUE(node->GetInterface(ZvmGraphicsNode::StaticInterfaceID())); // the base still answers
            EXPECT_EQ(node->GetInterface(KVX::Objects::Intern(L"NoSuchNode")), nullptr);
        }
        EXPECT_EQ(c.count(), before);
    }
    EXPECT_EQ(ZvmHollowPlaneNode::NetObjectCount(), squaresBefore); // the box's faces went with it
}

// The handles are grabbed by hidden proxies: hidden and pickable must stay pickable, while a
// node only hidden, or made unpickable, is passed over by picking.
TEST_F(ShapeNodes, HiddenPickProxyStaysPickable)
{
    AutoPtr<ZvmTorusNode> proxy = made<ZvmTorusNode>();
    AutoPtr<ZvmCircleNode> shown = made<ZvmCircleNode>();
    AutoPtr<ZvmGraphicsNodeWithProxy> pair(ZvmGraphicsNodeWithProxy::createGraphicsNodeWithProxy(shown.get(), proxy.get()));
    ASSERT_TRUE(pair);
    EXPECT_TRUE(proxy->renderNode()->IsHidden());
    EXPECT_TRUE(proxy->renderNode()->IsPickable());
    EXPECT_FALSE(shown->renderNode()->IsHidden());

    AutoPtr<ZvmSphereNode> plain = made<ZvmSphereNode>();
    plain->setVisible(false);
    EXPECT_FALSE(plain->renderNode()->IsPickable());
    plain->setPickable(true);
    EXPECT_TRUE(plain->renderNode()->IsPickable());
    plain->setPickable(false);
    EXPECT_FALSE(plain->renderNode()->IsPickable());
    plain->setVisible(true);
    EXPECT_TRUE(plain->renderNode()->IsPickable());
    EXPECT_FALSE(plain->renderNode()->IsHidden());
}
