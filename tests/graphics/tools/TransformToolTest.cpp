// The trackball transform tool on a real viewport and scene: sphere mapping, drags, the
// listener and the stand-alone placement.
#include "graphics/system/Viewport.h"
#include "graphics/system/ZvmScene.h"
#include "graphics/tools/ZvmTransformTool.h"
#include "platform/kvx/SharedMatrix.h"
#include "platform/kvx/graphics/GroupNode.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Zenthor;
using namespace Zenthor::Graphics;
using KVX::Objects::ADevMatrix;
using KVX::Objects::AutoPtr;

namespace {

const float kPi = 3.14159265358979f;

struct TransformScene {
    explicit TransformScene(int width = 800, int height = 600)
        : viewport(width, height, nullptr, nullptr, false), tool(&viewport), node(new KVX::Graphics::GroupNode)
    {
        viewport.getScene()->addSceneItem(node.get(), Models);
        tool.setTargetObject(node.get(), Models);
        tool.setActiveOperation(ITransformTool::OrbitOperation);
    }
    ADevMatrix placed()
    {
        viewport.getScene()->syncChanges();
        return node->LocalMatrix();
    }
    Viewport viewport;
    ZvmTransformTool tool;
    AutoPtr<KVX::Graphics::ARenderNode> node;
};

void expectNear(const ADevMatrix& a, const ADevMatrix& b, const char* what)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.m[i], b.m[i], 1e-5f) << what << " element " << i;
}

bool finite(const ADevMatrix& m)
{
    for (float v : m.m)
        if (!std::isfinite(v))
            return false;
    return true;
}

} // namespace

TEST(TransformTool, MapsPixelsOntoTheTrackball)
{
    struct Case {
        int x, y;
        float X, Y, Z;
    };
    // Press at (400, 300) of an 800 x 600 viewport.
    const float h = std::sqrt(0.75f);
    const Case cases[] = {
        {400, 300, 0, 0, 1},       // the press itself
        {600, 300, 0.5f, 0, h},    // a quarter width right: 30 degrees over
        {200, 300, -0.5f, 0, h},   // and left
        {400, 150, 0, -0.5f, h},   // straight up: phi is pi/2
        {400, 450, 0, 0.5f, h},    // straight down
        {800, 300, 1, 0, 0},       // half a width: the rim
        {1000, 300, 0.5f, 0, -h},  // past the rim onto the back
        {1200, 300, 0, 0, -1},     // a full width: the back pole
        {1400, 300, -0.5f, 0, -h}, // further round
    };
    TransformScene w;
    ASSERT_TRUE(w.tool.mouseDown(400, 300));
    for (const Case& c : cases) {
        const KVX::vec3<float> p = w.tool.MapToSphere(c.x, c.y);
        EXPECT_NEAR(p.x, c.X, 1e-5f) << c.x << "," << c.y;
        EXPECT_NEAR(p.y, c.Y, 1e-5f) << c.x << "," << c.y;
        EXPECT_NEAR(p.z, c.Z, 1e-5f) << c.x << "," << c.y;
    }
}

TEST(TransformTool, AQuarterWidthDragTurnsSixtyDegreesAboutY)
{
    TransformScene w;
    Objects::Matrix4<float> heard;
    int calls = 0;
    w.tool.postObjectUpdate([&](const Objects::Matrix4<float>& m) {
        heard = m;
        ++calls;
    });
    ASSERT_TRUE(w.tool.mouseDown(100, 100));
    EXPECT_TRUE(w.tool.isOperating());
    ASSERT_TRUE(w.tool.mouseMove(300, 100));
    const ADevMatrix expected = ADevMatrix::Rotation(1, kPi / 3);
    expectNear(w.placed(), expected, "after the move");
    ASSERT_TRUE(w.tool.mouseUp(300, 100));
    EXPECT_FALSE(w.tool.isOperating());
    EXPECT_EQ(calls, 2); // the move and the release
    expectNear(ADevMatrix(static_cast<KVX::mat4<float>>(heard)), expected, "heard");
    // A second drag turns from where the first one ended.
    ASSERT_TRUE(w.tool.mouseDown(0, 0));
    ASSERT_TRUE(w.tool.mouseMove(200, 0));
    expectNear(w.placed(), ADevMatrix::Rotation(1, 2 * kPi / 3), "second drag");
}

TEST(TransformTool, TheResultDependsOnThePointerNotOnHowManyMovesArrived)
{
    TransformScene one, many;
    one.tool.mouseDown(400, 300);
    one.tool.mouseMove(520, 380);
    many.tool.mouseDown(400, 300);
    for (int step = 1; step <= 6; ++step)
        many.tool.mouseMove(400 + 20 * step, 300 + 80 * step / 6);
    expectNear(many.placed(), one.placed(), "six moves against one");
    // Back at the press pixel the placement of the press returns.
    many.tool.mouseMove(400, 300);
    expectNear(many.placed(), ADevMatrix(), "back at the press");
}

TEST(TransformTool, OppositeAndDegeneratePointsNeverWriteNaN)
{
    {
        // A drag of exactly one width reaches the back pole, opposite the press point.
        TransformScene w;
        w.tool.mouseDown(100, 300);
        w.tool.mouseMove(900, 300);
        const ADevMatrix m = w.placed();
        EXPECT_TRUE(finite(m));
        expectNear(m, ADevMatrix(), "full turn");
    }
    {
        // A viewport without size maps everything to zero: moves leave the node alone.
        TransformScene w(0, 0);
        w.node->WorldMatrix(new KVX::Objects::SharedMatrix(ADevMatrix::Translation(KVX::vec3<float>(1, 2, 3))));
        ASSERT_TRUE(w.tool.mouseDown(5, 5));
        EXPECT_TRUE(w.tool.mouseMove(50, 9));
        EXPECT_FALSE(w.viewport.getScene()->hasPendingUpdates(Models));
        expectNear(w.placed(), ADevMatrix::Translation(KVX::vec3<float>(1, 2, 3)), "zero viewport");
    }
}

TEST(TransformTool, OnlyTheOrbitOperationRotatesAndEveryCallNeedsATarget)
{
    TransformScene w;
    w.tool.setActiveOperation(1);
    ASSERT_TRUE(w.tool.mouseDown(0, 0));
    EXPECT_TRUE(w.tool.mouseMove(200, 0));
    EXPECT_FALSE(w.viewport.getScene()->hasPendingUpdates(Models));
    EXPECT_FALSE(w.tool.mouseWheel(0, 0, 120));
    EXPECT_TRUE(w.tool.mouseUp(200, 0));
    // Moves and releases outside a drag are refused.
    EXPECT_FALSE(w.tool.mouseMove(10, 10));
    EXPECT_FALSE(w.tool.mouseUp(10, 10));

    ZvmTransformTool bare(&w.viewport);
    EXPECT_FALSE(bare.mouseDown(0, 0));
    EXPECT_FALSE(bare.mouseMove(1, 1));
    EXPECT_FALSE(bare.mouseUp(1, 1));
    bare.ApplyTransform(ADevMatrix::Rotation(0, 1.0f));
    EXPECT_FALSE(w.viewport.getScene()->hasPendingUpdates(Models));

    // A viewport that is not a full viewport gives no scene and no sphere.
    ZvmTransformTool detached(nullptr);
    detached.setTargetObject(w.node.get(), Models);
    EXPECT_TRUE(detached.mouseDown(0, 0));
    const KVX::vec3<float> p = detached.MapToSphere(40, 40);
    EXPECT_EQ(p.x + p.y + p.z, 0.0f);
    detached.ApplyTransform(ADevMatrix::Rotation(0, 1.0f));
    EXPECT_FALSE(w.viewport.getScene()->hasPendingUpdates(Models));
}

TEST(TransformTool, PlacesObjectsAbsolutelyOrRelatively)
{
    TransformScene w;
    ZvmScene* scene = w.viewport.getScene();
    const ADevMatrix move = ADevMatrix::Translation(KVX::vec3<float>(1, 0, 0));
    ZvmTransformTool::ApplyTransformToObject(scene, w.node.get(), move, false);
    expectNear(w.placed(), move, "absolute");
    ZvmTransformTool::ApplyTransformToObject(scene, w.node.get(), Objects::Matrix4<float>(ADevMatrix::Rotation(2, kPi / 2)), true);
    // Row vectors: first the translation, then the turn about z.
    const KVX::vec3<float> p = w.placed().TransformPoint(KVX::vec3<float>(0, 0, 0));
    EXPECT_NEAR(p.x, 0.0f, 1e-6f);
    EXPECT_NEAR(p.y, 1.0f, 1e-6f);
    ZvmTransformTool::ApplyTransformToObject(nullptr, w.node.get(), move, false);
    ZvmTransformTool::ApplyTransformToObject(scene, nullptr, move, false);
    EXPECT_FALSE(scene->hasPendingUpdates(Models));
    // The tool's own apply multiplies onto the node's matrix and tells the listener.
    int calls = 0;
    w.tool.postObjectUpdate([&](const Objects::Matrix4<float>&) { ++calls; });
    w.tool.ApplyTransform(move);
    EXPECT_EQ(calls, 1);
    const KVX::vec3<float> q = w.placed().TransformPoint(KVX::vec3<float>(0, 0, 0));
    EXPECT_NEAR(q.x, 1.0f, 1e-6f);
    EXPECT_NEAR(q.y, 1.0f, 1e-6f);
    w.tool.clearPostObjectUpdate();
    w.tool.ApplyTransform(move);
    EXPECT_EQ(calls, 1);
    EXPECT_NEAR(w.placed().TransformPoint(KVX::vec3<float>(0, 0, 0)).x, 2.0f, 1e-6f);
}
