// The orient command on the workspace's canvas: quarter turns about the world axes, close
// restoring and Apply keeping (and marking) the orientation, Reset, the survey-point prompt.
#include "ToolCommandsFixture.h"

#include "graphics/system/TGSController.h"
#include "graphics/system/ZvmScene.h"

#include "app/libeditspace/orientmodelcommand.h"
#include "app/libuiframe/flyoutbase.h"
#include "app/libviewkit/brushselection.h"
#include "app/libviewkit/meshgraphicsscene.h"
#include "app/libviewkit/taskdialog.h"

#include <QAction>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVector3D>
#include <QToolButton>

namespace EditSpaceTest {

namespace {

KVX::Objects::ADevMatrix World()
{
    return MainModel()->WorldMatrix()->Matrix();
}

// Row r of the world matrix: the model's axis r in world coordinates.
void ExpectRow(int r, float x, float y, float z)
{
    const KVX::Objects::ADevMatrix m = World();
    EXPECT_NEAR(m(r, 0), x, 1e-4) << "row " << r;
    EXPECT_NEAR(m(r, 1), y, 1e-4) << "row " << r;
    EXPECT_NEAR(m(r, 2), z, 1e-4) << "row " << r;
}

struct OrientFixture : ::testing::Test {
    Workspace& w = Workspace::Get();
    EW::OrientModelCommand* command = nullptr;
    UI::FlyoutBase* frame = nullptr;
    void SetUp() override
    {
        ShowWorkspace();
        ResetModel();
        command = qobject_cast<EW::OrientModelCommand*>(w.plugin->GetCommand(WP::WorkspacePluginEdit::SlotOrientModel));
        ASSERT_NE(command, nullptr);
        frame = qobject_cast<UI::FlyoutBase*>(command->flyout());
        ASSERT_NE(frame, nullptr);
        emit w.plugin->stateChanged();
    }
    void TearDown() override
    {
        if (command && command->isActive())
            command->onFinalize();
        if (frame)
            frame->hide();
        ResetModel();
    }
    void Begin()
    {
        command->action()->trigger();
        ASSERT_TRUE(command->isActive());
        ShowFlyout(frame);
        ASSERT_TRUE(command->content()->isVisible());
    }
    void Turn(const char* button, int times = 1)
    {
        auto* b = command->content()->findChild<QToolButton*>(QString::fromLatin1(button));
        ASSERT_NE(b, nullptr);
        for (int i = 0; i < times; ++i)
            b->click();
    }
};

} // namespace

TEST_F(OrientFixture, CommandTexts)
{
    EXPECT_EQ(command->objectName(), QStringLiteral("orient model"));
    EXPECT_EQ(command->action()->text(), QStringLiteral("Set upright"));
    EXPECT_EQ(command->action()->toolTip(), QStringLiteral("Set model upright<br>Shortcut: Alt + C"));
    EXPECT_TRUE(w.iconNames.values().contains(QStringLiteral("ap_upvector")));
    EXPECT_TRUE(frame->IsResetButtonVisible());
}

TEST_F(OrientFixture, QuarterTurnsAboutTheWorldAxesAndFourComeBack)
{
    Begin();
    EXPECT_FALSE(command->pickMode());
    // Up: about world Z, so the model's X axis turns onto Y.
    Turn("rotateAlongUp_button");
    ExpectRow(0, 0, 1, 0);
    ExpectRow(2, 0, 0, 1);
    Turn("rotateAlongUp_button", 3);
    ExpectRow(0, 1, 0, 0);
    // Right: about world X, so Z turns onto -Y.
    Turn("rotateAlongRight_button");
    ExpectRow(0, 1, 0, 0);
    ExpectRow(2, 0, -1, 0);
    Turn("rotateAlongRight_button", 3);
    // Front: about world Y, so Z turns onto X.
    Turn("rotateAlongFront_button");
    ExpectRow(1, 0, 1, 0);
    ExpectRow(2, 1, 0, 0);
}

TEST_F(OrientFixture, CloseRestoresApplyKeepsAndMarksTheSceneModified)
{
    Begin();
    Turn("rotateAlongRight_button");
    frame->CloseMe();
    EXPECT_FALSE(command->isActive());
    EXPECT_TRUE(World().IsIdentity());

    w.plugin->GetMeshScene()->SetIsSceneModified(false);
    Begin();
    Turn("rotateAlongRight_button");
    EXPECT_TRUE(command->onExecute(false));
    EXPECT_FALSE(command->isActive());
    ExpectRow(2, 0, -1, 0);
    EXPECT_TRUE(w.plugin->GetMeshScene()->IsSceneModified()) << "an applied turn is a change to save";

    // An Apply that changed nothing marks nothing.
    w.plugin->GetMeshScene()->SetIsSceneModified(false);
    Begin();
    EXPECT_TRUE(command->onExecute(false));
    EXPECT_FALSE(w.plugin->GetMeshScene()->IsSceneModified());
}

TEST_F(OrientFixture, ResetBringsTheModelZAxisUpAndMarksTheScene)
{
    Begin();
    Turn("rotateAlongFront_button");
    ExpectRow(2, 1, 0, 0);
    w.plugin->GetMeshScene()->SetIsSceneModified(false);
    emit frame->ResetValues();
    ExpectRow(2, 0, 0, 1);
    EXPECT_TRUE(w.plugin->GetMeshScene()->IsSceneModified());
    // Already upright: not turned.
    const KVX::Objects::ADevMatrix before = World();
    emit frame->ResetValues();
    EXPECT_TRUE(World() == before);
}

TEST_F(OrientFixture, KeyOIsTakenAndTheSurveyPointPromptGuardsAnAlignedModel)
{
    Begin();
    QKeyEvent o(QEvent::KeyPress, Qt::Key_O, Qt::NoModifier);
    EXPECT_TRUE(command->keyPressEvent(&o));
    command->keyPressEvent(&o);
    QKeyEvent p(QEvent::KeyPress, Qt::Key_P, Qt::NoModifier);
    EXPECT_FALSE(command->keyPressEvent(&p));
    frame->CloseMe();
    EXPECT_FALSE(command->isActive());

    AddReferencedPoints(3);
    emit w.plugin->stateChanged();
    EXPECT_TRUE(command->promptToContinue());
    {
        DialogAnswers answers({VK::DialogResultNo});
        command->action()->trigger();
        EXPECT_FALSE(command->isActive());
        EXPECT_EQ(ReferencedPointCount(), 3);
        ASSERT_EQ(answers.buttons.size(), 1);
    }
    {
        DialogAnswers answers({VK::DialogResultYes});
        command->action()->trigger();
        EXPECT_TRUE(command->isActive());
        EXPECT_EQ(ReferencedPointCount(), 0);
    }
}

} // namespace EditSpaceTest

namespace EditSpaceTest {

TEST_F(OrientFixture, PickASurfaceTakesOnlyTheBrushButtonsRelease)
{
    Begin();
    auto* brush = w.plugin->GetMeshView()->getBrushSelectionTool();
    ASSERT_NE(brush, nullptr);
    QMouseEvent before(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), brush->GetActivateButton(),
                       Qt::NoButton, Qt::NoModifier);
    EXPECT_FALSE(command->mouseReleaseEvent(&before)) << "orientation-tool mode leaves clicks to the canvas";
    command->onToggleBrush(true);
    ASSERT_TRUE(command->pickMode());
    const Qt::MouseButton other = brush->GetActivateButton() == Qt::LeftButton ? Qt::MiddleButton : Qt::LeftButton;
    QMouseEvent wrong(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), other, Qt::NoButton, Qt::NoModifier);
    EXPECT_FALSE(command->mouseReleaseEvent(&wrong));
    const KVX::Objects::ADevMatrix start = World();
    QVector3D point, normal;
    if (!brush->GetLastHitPoint(point, normal, true)) {
        EXPECT_TRUE(command->mouseReleaseEvent(&before)) << "no surface hit yet: consumed, nothing turned";
        EXPECT_TRUE(World() == start);
    }
    command->onToggleBrush(false);
    EXPECT_FALSE(command->pickMode());
}

} // namespace EditSpaceTest
