// The two command bases on the workspace's canvas: begin and finalise of a flyout command, its
// prompt, dismissal and scoped connections, and the selection rule of immediate commands.
#include "EditSpaceFixture.h"
#include "graphics/objects/ZvmGroupNode.h"

#include "app/libeditspace/editcommand.h"
#include "app/libeditspace/testingcommand.h"
#include "app/libeditspace/viewcommands.h"
#include "app/libuiframe/flyoutbase.h"
#include "app/libuiframe/qtviewkit.h"
#include "app/libviewkit/meshgraphicsscene.h"

#include "app/libeditspace/viewflyouts.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#include <memory>

namespace EditSpaceTest {

namespace EW = Quarvel::Veskaro::EditWorkspace;

namespace {

class CountingFlyoutCommand : public EW::EditFlyoutCommand
{
public:
    CountingFlyoutCommand(QWidget* flyout, WP::WorkspacePluginEdit* workspace, bool simple = true)
        : EditFlyoutCommand(flyout, workspace, simple)
    {
    }
    bool onExecute(bool) override { return true; }
    void onSafeBegin() override
    {
        ++begun;
        meshView()->setFeatureEnabled(EW::MeshGraphicsView::FeatureSelection, false);
    }
    void onSafeFinalize() override { ++finalised; }
    int begun = 0;
    int finalised = 0;
};

class SelectionCommand : public EW::EditCommand
{
public:
    using EditCommand::EditCommand;
    bool onExecute(bool) override { return true; }
};

} // namespace

TEST(EditCommandBases, FlyoutCommandBeginsOnceFinalisesOnceAndRestoresTheCanvas)
{
    Workspace& w = Workspace::Get();
    auto* flyout = new QWidget(w.plugin->GetWorkspaceWidget());
    CountingFlyoutCommand command(flyout, w.plugin);
    EXPECT_EQ(command.parent(), w.plugin->GetWorkspaceWidget());
    EXPECT_TRUE(w.plugin->GetWorkspaceWidget()->actions().contains(command.action()));
    auto* view = w.plugin->GetMeshView();

    command.onFinalize();
    EXPECT_EQ(command.finalised, 0);
    command.action()->trigger();
    command.action()->trigger();
    EXPECT_TRUE(command.isActive());
    EXPECT_EQ(command.begun, 1);
    EXPECT_EQ(view->eventHandler(), static_cast<Quarvel::Veskaro::UI::EventHandlerBase*>(&command));
    // Hidden flyout: leaving through the exit path does nothing.
    command.onExitCommand();
    EXPECT_TRUE(command.isActive());
    command.onFinalize();
    EXPECT_FALSE(command.isActive());
    EXPECT_EQ(command.finalised, 1);
    EXPECT_EQ(view->eventHandler(), nullptr);
    command.onFinalize();
    EXPECT_EQ(command.finalised, 1);

    // A safe connection whose signal does not exist keeps nothing.
    EXPECT_FALSE(command.safeConnect(flyout, SIGNAL(noSuchSignal()), &command, SLOT(onExitCommand())));
    EXPECT_TRUE(command.safeConnect(view, SIGNAL(SceneReset()), &command, SLOT(onExitCommand())));
    delete flyout;
}

TEST(EditCommandBases, DeclinedPromptLeavesTheCommandInactiveAndAsksAgain)
{
    Workspace& w = Workspace::Get();
    // A window of its own, so that showing it makes it visible.
    std::unique_ptr<QWidget> panel(new QWidget);
    QWidget* flyout = panel.get();
    CountingFlyoutCommand command(flyout, w.plugin);
    command.setPromptToContinue(true);
    command.setPromptToContinueText({QStringLiteral("Go on?"), QStringLiteral("It takes long.")});
    {
        DialogAnswers answers({4, 4});
        command.action()->trigger();
        EXPECT_FALSE(command.isActive());
        command.action()->trigger();
        EXPECT_FALSE(command.isActive());
        ASSERT_EQ(answers.buttons.size(), 2);
        EXPECT_EQ(answers.buttons[0], (QStringList{"No", "Yes"}));
        EXPECT_EQ(command.begun, 0);
    }
    {
        DialogAnswers answers({3});
        command.action()->trigger();
        EXPECT_TRUE(command.isActive());
        EXPECT_EQ(command.begun, 1);
    }
    // A visible simple flyout: a left click in the canvas ends the command when asked to.
    command.onFinalize();
    command.setClickAnywhereToDismiss(true);
    {
        DialogAnswers answers({3});
        command.action()->trigger();
    }
    flyout->show();
    emit w.plugin->GetMeshView()->MousePressed(false);
    EXPECT_TRUE(command.isActive());
    emit w.plugin->GetMeshView()->MousePressed(true);
    EXPECT_FALSE(command.isActive());
    EXPECT_FALSE(flyout->isVisible());
    EXPECT_EQ(command.finalised, 2);
    // The canvas's scene reset ends an open command too.
    {
        DialogAnswers answers({3});
        command.action()->trigger();
    }
    flyout->show();
    emit w.plugin->GetMeshView()->SceneAboutToReset();
    EXPECT_FALSE(command.isActive());
}

// Escape on the canvas ends an open flyout's command (as a click on its close button does) and
// is consumed; a busy flyout stays open and the canvas gets the key.
TEST(EditCommandBases, EscapeOnTheCanvasClosesTheOpenFlyout)
{
    Workspace& w = Workspace::Get();
    auto* view = w.plugin->GetMeshView();
    const auto escape = [&] {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(view, &key);
    };
    {
        std::unique_ptr<QWidget> simple(new QWidget);
        CountingFlyoutCommand command(simple.get(), w.plugin);
        command.action()->trigger();
        simple->show();
        escape();
        EXPECT_FALSE(command.isActive());
        EXPECT_FALSE(simple->isVisible());
        EXPECT_EQ(command.finalised, 1);
    }
    for (const bool busy : {false, true}) {
        SCOPED_TRACE(busy);
        std::unique_ptr<UI::FlyoutBase> frame(
            UI::QtViewKit::Instance()->CreateFlyout(QStringLiteral("Tool"), new QLabel(QStringLiteral("x")), nullptr,
                                                    true, false, false, false, nullptr));
        CountingFlyoutCommand command(frame.get(), w.plugin, false);
        QSignalSpy closed(frame.get(), &UI::FlyoutBase::CloseFlyout);
        command.action()->trigger();
        frame->show();
        if (busy)
            emit view->BusyModeEntered();
        escape();
        EXPECT_EQ(closed.count(), busy ? 0 : 1);
        EXPECT_EQ(frame->isVisible(), busy);
        if (busy)
            emit view->BusyModeExited();
        command.onFinalize();
    }
}

TEST(EditCommandBases, ImmediateCommandIsEnabledExactlyWithASelection)
{
    Workspace& w = Workspace::Get();
    SelectionCommand command(w.plugin);
    EXPECT_EQ(command.parent(), w.plugin);
    ASSERT_NE(w.plugin->GetMeshView()->GetViewport(), nullptr);
    w.plugin->GetMeshView()->ClearSelection();
    command.action()->setEnabled(true);
    emit w.plugin->stateChanged();
    EXPECT_FALSE(command.action()->isEnabled());
}

// Shows a tool-bar panel as opening its button's pop-up does: the layer, the pop-up, the panel.
void ShowInPopup(QWidget& panel)
{
    QList<QWidget*> chain;
    for (QWidget* w = &panel; w; w = w->parentWidget())
        chain.prepend(w);
    for (QWidget* w : chain)
        w->show();
    ASSERT_TRUE(panel.isVisible());
}

TEST(EditCommandBases, SeeThroughAndOrientationFlyoutsEndWhenHidden)
{
    Workspace& w = Workspace::Get();
    auto* seeThrough = qobject_cast<EW::SeeThroughCommand*>(w.plugin->GetCommand(30));
    auto* orientation = qobject_cast<EW::SetOrientationCommand*>(w.plugin->GetCommand(26));
    ASSERT_TRUE(seeThrough && orientation);
    seeThrough->action()->trigger();
    EXPECT_TRUE(seeThrough->isActive());
    // The panel sits in its tool-bar button's pop-up on the workspace layer: the pop-up shows
    // and hides it.
    ShowInPopup(*seeThrough->panel());
    seeThrough->panel()->parentWidget()->hide();
    EXPECT_FALSE(seeThrough->isActive());
    EXPECT_EQ(w.plugin->GetMeshView()->eventHandler(), nullptr);

    orientation->action()->trigger();
    EXPECT_TRUE(orientation->isActive());
    EXPECT_TRUE(orientation->sanityCheck());
    ShowInPopup(*orientation->panel());
    orientation->panel()->parentWidget()->hide();
    EXPECT_FALSE(orientation->isActive());
}

TEST(TestingCommand, CubesMarchAlongTheDiagonalAndEscapeIsConsumed)
{
    Workspace& w = Workspace::Get();
    auto* command = qobject_cast<EW::TestingCommand*>(w.plugin->GetCommand(34));
    ASSERT_NE(command, nullptr);
    EXPECT_NE(qobject_cast<UI::FlyoutBase*>(command->flyout()), nullptr);
    command->action()->trigger();
    ASSERT_TRUE(command->isActive());
    EXPECT_EQ(command->panel()->status->text(), QStringLiteral("Press 'ESC' to stop a tool."));

    const QStringList expected = {"Cube (0, 0, 0)", "Cube (10, 10, 10)", "Cube (20, 20, 20)"};
    for (int i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        command->panel()->cube->click();
        EXPECT_EQ(command->panel()->status->text(), expected[i]);
        ASSERT_NE(command->extraNode(), nullptr);
        EXPECT_EQ(command->extraNode()->numberOfChildren(), i + 1);
    }
    // Every cube is 10 on a side.
    command->extraNode()->enumerateChildNodes([](Zenthor::Graphics::ZvmGraphicsNode* child, bool&) {
        EXPECT_FLOAT_EQ(child->getUntransformedXLength(), 10.0f);
        EXPECT_FLOAT_EQ(child->getUntransformedZLength(), 10.0f);
    });

    // Escape with no test tool is still consumed; other keys are not.
    QKeyEvent escape(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
    QKeyEvent other(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier);
    EXPECT_TRUE(command->keyReleaseEvent(&escape));
    EXPECT_FALSE(command->keyReleaseEvent(&other));

#ifdef MW_TEST_AIDS
    // A cancelled file choice keeps the node and its cubes.
    EW::TestingCommand::SetOpenFileChooser([](QWidget*, const QString&, const QString&, const QString&) {
        return QString();
    });
    Zenthor::Graphics::ZvmMeshNode* node = command->extraNode();
    command->panel()->fromFile->click();
    EXPECT_EQ(command->extraNode(), node);
    EXPECT_EQ(node->numberOfChildren(), 3);
    EW::TestingCommand::SetOpenFileChooser({});
#endif

    // An empty frame count turns nothing and reports 0 frames per second.
    command->panel()->frames->setText(QString());
    {
        DialogAnswers answers({1});
        command->panel()->benchmark->click();
        EXPECT_EQ(answers.buttons.size(), 1);
    }
    EXPECT_TRUE(command->panel()->status->text().startsWith(QStringLiteral("FPS:\t\t0\n")))
        << command->panel()->status->text().toStdString();
    command->onExitCommand();
    command->onFinalize();
    EXPECT_FALSE(command->isActive());
}

} // namespace EditSpaceTest
