// The canvas transform tool over the graphics system's trackball transform tool on the
// canvas's own scene: button filtering, the answers of a gesture and the forwarded matrix.
#include "graphics/tools/ZvmTransformTool.h"
#include "platform/kvx/graphics/GroupNode.h"

#include "CanvasStatesFixture.h"

#include "app/libviewkit/transformtool.h"

using namespace StatesTest;

namespace {

// The trackball tool, journalling what the canvas tool hands it.
class JournalTransform : public G::ZvmTransformTool {
public:
    using G::ZvmTransformTool::ZvmTransformTool;
    bool mouseDown(int x, int y) override
    {
        calls << QStringLiteral("down(%1,%2)").arg(x).arg(y);
        return G::ZvmTransformTool::mouseDown(x, y);
    }
    bool mouseMove(int x, int y) override
    {
        calls << QStringLiteral("move(%1,%2)").arg(x).arg(y);
        return G::ZvmTransformTool::mouseMove(x, y);
    }
    bool mouseUp(int x, int y) override
    {
        calls << QStringLiteral("up(%1,%2)").arg(x).arg(y);
        return G::ZvmTransformTool::mouseUp(x, y);
    }
    bool mouseWheel(int x, int y, int delta) override
    {
        calls << QStringLiteral("wheel(%1,%2,%3)").arg(x).arg(y).arg(delta);
        return G::ZvmTransformTool::mouseWheel(x, y, delta);
    }
    QString joined() const { return calls.join(QLatin1Char(' ')); }
    QStringList calls;
};

struct TransformTools : CanvasStates {
    std::unique_ptr<JournalTransform> trackball;
    KVX::Objects::AutoPtr<KVX::Graphics::ARenderNode> node;
    std::unique_ptr<VK::Transform> tool;

    void SetUp() override
    {
        CanvasStates::SetUp();
        trackball.reset(new JournalTransform(viewport));
        node = KVX::Objects::AutoPtr<KVX::Graphics::ARenderNode>(new KVX::Graphics::GroupNode);
        viewport->getScene()->addSceneItem(node.get(), G::Models);
        trackball->setTargetObject(node.get(), G::Models);
        trackball->setActiveOperation(G::ITransformTool::OrbitOperation);
        tool.reset(new VK::Transform(*view, trackball.get()));
    }
    void TearDown() override
    {
        tool.reset();
        trackball.reset();
        CanvasStates::TearDown();
    }
};

} // namespace

TEST_F(TransformTools, ADragTurnsTheTargetAndAClickChangesNothing)
{
    EXPECT_EQ(tool->GetToolCursor().shape(), Qt::ClosedHandCursor);
    EXPECT_EQ(tool->GetActivateButton(), Qt::LeftButton);

    EXPECT_TRUE(tool->OnMousePress(press(QPoint(200, 150), Qt::LeftButton)));
    EXPECT_TRUE(tool->InOperation());
    EXPECT_FALSE(tool->OnMouseRelease(release(QPoint(200, 150), Qt::LeftButton)));
    EXPECT_FALSE(tool->InOperation());
    EXPECT_TRUE(tool->GetTransformedMatrix().IsIdentity());

    EXPECT_TRUE(tool->OnMousePress(press(QPoint(200, 150), Qt::LeftButton)));
    EXPECT_TRUE(tool->OnMouseMove(drag(QPoint(260, 150), Qt::LeftButton)));
    EXPECT_TRUE(tool->OnMouseRelease(release(QPoint(260, 150), Qt::LeftButton)));
    EXPECT_EQ(trackball->joined(),
              QStringLiteral("down(200,150) up(200,150) down(200,150) move(260,150) up(260,150)"));
    // The accumulated rotation is the trackball's.
    const Zenthor::Objects::Matrix4<float> turned = tool->GetTransformedMatrix();
    EXPECT_FALSE(turned.IsIdentity());
    EXPECT_TRUE(turned == trackball->getTransformedMatrix());
}

TEST_F(TransformTools, OtherButtonsMovesWithoutTheButtonAndKeysAreRefused)
{
    EXPECT_FALSE(tool->OnMousePress(press(QPoint(10, 10), Qt::RightButton)));
    EXPECT_FALSE(tool->InOperation());
    EXPECT_FALSE(tool->OnMouseMove(drag(QPoint(50, 50), Qt::NoButton)));
    EXPECT_FALSE(tool->OnMouseMove(drag(QPoint(50, 50), Qt::RightButton)));
    EXPECT_FALSE(tool->OnMouseRelease(release(QPoint(50, 50), Qt::MiddleButton)));
    EXPECT_EQ(trackball->joined(), QString());

    EXPECT_FALSE(tool->OnKeyPress(key(QEvent::KeyPress, Qt::Key_Left)));
    EXPECT_FALSE(tool->OnKeyPress(key(QEvent::KeyPress, Qt::Key_Escape)));
    EXPECT_FALSE(tool->OnMouseDoubleClick(press(QPoint(10, 10), Qt::LeftButton)));

    // The wheel goes through with the canvas's step, and the trackball ignores it.
    EXPECT_FALSE(tool->OnMouseWheel(wheel(QPoint(4, 5), 120)));
    EXPECT_FALSE(tool->OnMouseWheel(wheel(QPoint(4, 5), -120, Qt::ControlModifier)));
    EXPECT_EQ(trackball->joined(), QStringLiteral("wheel(4,5,360) wheel(4,5,-120)"));
}

TEST_F(TransformTools, ApplyTransformPlacesTheTarget)
{
    const KVX::Objects::ADevMatrix shift = KVX::Objects::ADevMatrix::Translation(KVX::vec3<float>(1, 2, 3));
    tool->ApplyTransform(shift);
    viewport->getScene()->syncChanges();
    EXPECT_TRUE(node->LocalMatrix() == shift);
}

TEST_F(TransformTools, WithoutAGraphicsToolNothingIsConsumed)
{
    VK::Transform bare(*view, nullptr);
    EXPECT_FALSE(bare.OnMousePress(press(QPoint(10, 10), Qt::LeftButton)));
    EXPECT_FALSE(bare.OnMouseMove(drag(QPoint(20, 20), Qt::LeftButton)));
    EXPECT_FALSE(bare.OnMouseRelease(release(QPoint(20, 20), Qt::LeftButton)));
    EXPECT_FALSE(bare.OnMouseWheel(wheel(QPoint(20, 20), 120)));
    EXPECT_TRUE(bare.GetTransformedMatrix().IsIdentity());
}
