// Curve and surface styles, line segments and polylines in world and node coordinates,
// the polyline's fill rule, and the screen-space polyline's anchor.
#include "graphics/objects/ZvmEffectsUtil.h"
#include "graphics/objects/ZvmPrimitiveNode.h"
#include "graphics/objects/ZvmShapeNodes.h"
#include "platform/kvx/ObjModel.h"
#include "platform/kvx/graphics/Billboard.h"
#include "tests/graphics/objects/NodeTestSupport.h"

#include <string>
#include <vector>

using namespace Zenthor::Graphics;
using namespace KVX::Graphics;
using KVX::Objects::AutoPtr;
using KVX::Objects::InterfaceCast;
using vec3 = KVX::vec3<float>;
using vec4 = KVX::vec4<float>;

namespace {

struct ErrorLog : KVX::Objects::IErrorHandler {
    std::vector<std::wstring> messages;
    void LogError(KVX::Objects::KString*, KVX::Objects::KString* message, KVX::Objects::KString*,
                  KVX::Objects::KString*, const wchar_t*, int) override
    {
        messages.push_back(message->Text());
    }
};

KVX::Objects::Polyline<float>* drawnPolyline(ZvmPolylineNode* node)
{
    auto* outside = InterfaceCast<PolylineNode<float>>(node->renderNode());
    return outside ? outside->Model() : nullptr;
}

} // namespace

TEST_F(OnNullDeviceNodes, LineSegmentDefaultsStyleAndColour)
{
    AutoPtr<ZvmLineSegmentNode> line = made<ZvmLineSegmentNode>();
    expectVec(line->getStartPoint(), 0, 0, 0);
    expectVec(line->getEndPoint(), 1, 0, 0);
    EXPECT_NEAR(line->getXLength(), 1, 1e-5);
    EXPECT_EQ(line->getYLength(), 0.0f);
    EXPECT_FLOAT_EQ(line->getWeight(), 1.0f);
    ASSERT_TRUE(line->getLineStroke());
    EXPECT_EQ(line->getLineStroke()->Color(), PackColor(DEFAULT_BLUE_COLOR));

    auto* outside = InterfaceCast<LineSegmentNode<float>>(line->renderNode());
    ASSERT_TRUE(outside);
    EXPECT_EQ(outside->Style(), line->getOrCreateStyle()); // the style reached the render node
    EXPECT_EQ(outside->Style()->Graph(), StyleGraphs::Symbolize());
    EXPECT_TRUE(outside->Style()->EffectFromStroke());

    line->setWeight(3);
    EXPECT_FLOAT_EQ(line->getWeight(), 3.0f);
    line->setColor(vec4(1, 0, 0, 0.5f));
    EXPECT_EQ(line->getLineStroke()->Color(), PackColor(vec4(1, 0, 0, 0.5f)));
    const vec4 c = line->getColor(); // the effect's colour and opacity
    EXPECT_FLOAT_EQ(c.x, 1);
    EXPECT_FLOAT_EQ(c.w, 0.5f);
    EXPECT_EQ(outside->EffectInst(), line->getEffect());

    AutoPtr<LineStroke> stroke(new LineStroke(7.0, 0xFF00FF00u));
    line->setLineStroke(stroke);
    EXPECT_EQ(line->getLineStroke(), stroke.get());
    line->setLineStroke(nullptr);
    EXPECT_EQ(line->getLineStroke(), stroke.get());
    line->participateInLighting(false);
    EXPECT_TRUE(InterfaceCast<KVX::Devices::SolidEffectInstance>(line->getEffect()));
    EXPECT_FLOAT_EQ(line->getColor().x, 1);
}

TEST_F(OnNullDeviceNodes, EndPointsAreStoredInTheNodesFrame)
{
    AutoPtr<ZvmLineSegmentNode> line = made<ZvmLineSegmentNode>();
    line->translateBy(vec3(5, 0, 0));
    line->setStartPoint(vec3(5, 0, 0));
    expectVec(line->getStartPoint(), 0, 0, 0);
    line->setEndPoint(vec3(5, 2, 0));
    expectVec(line->getEndPoint(), 0, 2, 0);
    expectVec(line->getXDirection(), 0, 1, 0);
    EXPECT_NEAR(line->getXLength(), 2, 1e-5);
    expectVec(line->getPosition(), 5, 0, 0);

    AutoPtr<ZvmPolylineNode> poly = made<ZvmPolylineNode>();
    poly->translateBy(vec3(5, 0, 0));
    poly->addPoint(vec3(5, 0, 0));
    expectVec(poly->getPointAtIndex(0), 5, 0, 0);
    expectVec(drawnPolyline(poly)->Points()[0], 0, 0, 0);
    expectVec(poly->getPointAtIndex(1), 0, 0, 0); // out of range
    expectVec(poly->getPointAtIndex(-1), 0, 0, 0);
}

TEST_F(OnNullDeviceNodes, PolylinePointEdits)
{
    AutoPtr<ZvmPolylineNode> poly = made<ZvmPolylineNode>();
    EXPECT_NEAR(poly->getXLength(), 0, 1e-5);
    poly->setPoints({vec3(0, 0, 0), vec3(2, 0, 0), vec3(2, 2, 0)});
    EXPECT_EQ(poly->numberOfPoints(), 3);
    EXPECT_TRUE(poly->insertPointAtIndex(poly->numberOfPoints(), vec3(0, 2, 0))); // appends
    EXPECT_FALSE(poly->insertPointAtIndex(poly->numberOfPoints() + 1, vec3(9, 9, 9)));
    EXPECT_FALSE(poly->insertPointAtIndex(-1, vec3(9, 9, 9)));
    EXPECT_TRUE(poly->insertPointAtIndex(1, vec3(1, -1, 0)));
    EXPECT_FALSE(poly->removePointAtIndex(5));
    EXPECT_FALSE(poly->setPointAtIndex(5, vec3(9, 9, 9)));
    EXPECT_EQ(poly->numberOfPoints(), 5);
    EXPECT_TRUE(poly->setPointAtIndex(4, vec3(0, 3, 0)));
    EXPECT_TRUE(poly->removePointAtIndex(0));

    const std::vector<vec3> expected = {vec3(1, -1, 0), vec3(2, 0, 0), vec3(2, 2, 0), vec3(0, 3, 0)};
    ASSERT_EQ(poly->numberOfPoints(), 4);
    for (int i = 0; i < 4; ++i)
        expectVec(poly->getPointAtIndex(i), expected[i].x, expected[i].y, expected[i].z);
    EXPECT_EQ(drawnPolyline(poly)->PointCount(), 4); // the drawn polyline is the edited one

    // Untransformed frame from the first two points.
    expectVec(poly->getPosition(), 1, -1, 0);
    EXPECT_NEAR(poly->getXLength(), std::sqrt(2.0f), 1e-5);

    // Enumeration passes world points and stops right after the call that says so.
    poly->translateBy(vec3(0, 0, 10));
    std::vector<vec3> seen;
    poly->enumeratePoints([&](int i, const vec3& p, bool& stop) {
        seen.push_back(p);
        stop = i == 1;
    });
    ASSERT_EQ(seen.size(), 2u);
    expectVec(seen[1], 2, 0, 10);
    poly->enumeratePoints(nullptr);

    poly->removeAllPoints();
    EXPECT_EQ(poly->numberOfPoints(), 0);
    expectVec(poly->getXDirection(), 1, 0, 0);
}

TEST_F(OnNullDeviceNodes, PolylineFillFollowsClosedAndPointCount)
{
    ErrorLog log;
    KVX::Objects::IErrorHandler* previous = KVX::Objects::ObjModel::SetErrorHandler(&log);
    AutoPtr<ZvmPolylineNode> poly = made<ZvmPolylineNode>();
    poly->setClosed(true);
    EXPECT_TRUE(poly->isClosed());
    poly->setPoints({vec3(0, 0, 0), vec3(1, 0, 0), vec3(1, 1, 0)});
    poly->setFillable(true);
    EXPECT_TRUE(drawnPolyline(poly)->Fillable());

    struct Step {
        const char* what;
        bool add;
        bool filled;
    };
    const Step steps[] = {{"remove to 2 points", false, false}, {"add back to 3", true, true}, {"add a 4th", true, true}};
    for (const Step& s : steps) {
        if (s.add)
            poly->addPoint(vec3(0, 2, 0));
        else
            poly->removePointAtIndex(2);
        EXPECT_EQ(drawnPolyline(poly)->Fillable(), s.filled) << s.what;
        EXPECT_TRUE(poly->isFillable()) << s.what; // the request stays
    }
    EXPECT_TRUE(log.messages.empty());

    // An open polyline refuses the fill, again at each change of the count.
    poly->setClosed(false);
    poly->addPoint(vec3(-1, 1, 0));
    EXPECT_FALSE(drawnPolyline(poly)->Fillable());
    EXPECT_TRUE(poly->isFillable());
    ASSERT_FALSE(log.messages.empty());
    EXPECT_EQ(log.messages.back(), L"Cannot fill opened polyline.");
    const size_t refusals = log.messages.size();
    poly->addPoint(vec3(-2, 1, 0));
    EXPECT_GT(log.messages.size(), refusals);
    KVX::Objects::ObjModel::SetErrorHandler(previous);
}

TEST_F(OnNullDeviceNodes, CurveChangesWaitForTheScene)
{
    SyncScene scene;
    AutoPtr<ZvmLineSegmentNode> line = made<ZvmLineSegmentNode>();
    line->addToScene(&scene, ToolFeedback);
    auto* outside = InterfaceCast<LineSegmentNode<float>>(line->renderNode());
    AutoPtr<KVX::Objects::LineSegment<float>> other(
        new KVX::Objects::LineSegment<float>(vec3(0, 0, 0), vec3(0, 0, 4)));
    line->setMathModel(other.get());
    EXPECT_NE(outside->Primitive(), other.get());
    scene.sync();
    EXPECT_EQ(outside->Primitive(), other.get());
    EXPECT_NEAR(line->getZLength(), 0, 1e-5);
    EXPECT_NEAR(line->getXLength(), 4, 1e-5);
}

TEST_F(OnNullDeviceNodes, ScreenPolylineAnchorsAtItsFirstPoint)
{
    AutoPtr<ZvmPolyline2dNode> lasso = made<ZvmPolyline2dNode>();
    auto* billboard = InterfaceCast<Billboard>(lasso->getBillboard());
    ASSERT_TRUE(billboard);
    EXPECT_EQ(billboard->mode, 1u);
    EXPECT_FLOAT_EQ(billboard->factorX, -1.0f);
    EXPECT_FLOAT_EQ(billboard->factorY, -1.0f);
    EXPECT_EQ(billboard->screenAligned, 1);
    EXPECT_EQ(billboard->keepNodeMatrix, 0);
    EXPECT_TRUE(lasso->renderNode()->HasFlag(NF_Billboard));
    EXPECT_EQ(lasso->getOrCreateStyle()->Graph(), StyleGraphs::ScreenSymbolizationGraph());

    lasso->addPoint(vec3(3, 4, 5));
    expectVec(billboard->firstPosition, 3, 4, 5);
    expectVec(billboard->secondPosition, 3, 4, 5);
    lasso->addPoint(vec3(7, 7, 7));
    lasso->insertPointAtIndex(0, vec3(8, 8, 8));
    lasso->removePointAtIndex(1);
    expectVec(billboard->secondPosition, 3, 4, 5); // stays where the first point put it
}

TEST_F(OnNullDeviceNodes, SurfaceStyleViewTypeAndEffect)
{
    AutoPtr<ZvmSphereNode> sphere = made<ZvmSphereNode>();
    auto* outside = InterfaceCast<ASurfaceNode>(sphere->renderNode());
    ASSERT_TRUE(outside);
    EXPECT_EQ(outside->Style(), sphere->getOrCreateStyle());
    EXPECT_TRUE(InterfaceCast<KVX::Devices::BasicMaterialEffectInstance>(sphere->getEffect()));
    const int shaded = sphere->getViewType();
    sphere->setViewType(SurfaceStyle::VT_Wireframe);
    sphere->setViewType(SurfaceStyle::VT_Silhouette);
    EXPECT_EQ(sphere->getViewType(), shaded | SurfaceStyle::VT_Wireframe | SurfaceStyle::VT_Silhouette);
    sphere->setColor(vec4(0, 1, 0, 1));
    EXPECT_FLOAT_EQ(sphere->getColor().y, 1);
    EXPECT_EQ(outside->DrawEffect(), sphere->getEffect());
    AutoPtr<KVX::Devices::EffectInstance> solid(ZvmEffectsUtil::createSolidEffect(vec4(1, 1, 0, 1)));
    sphere->setEffect(solid);
    EXPECT_EQ(sphere->getOrCreateStyle()->EffectInst(), solid.get());
    sphere->setEffect(nullptr);
    EXPECT_EQ(sphere->getEffect(), solid.get());
}
