#include "ShellTestSupport.h"

#include "adashboardstate.h"
#include "dashboardmainstate.h"
#include "dashboardmenu.h"
#include "dashboardnimbrathumbnail.h"
#include "dashboardrecentthumbnail.h"
#include "dashboardrecentthumbnailmodel.h"
#include "dashboardsigninwidget.h"
#include "dashboardwidget.h"
#include "workspaceplugindashboard.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/MeshCreationTask.h"
#include "app/libappcore/RawPhotoSceneData.h"
#include "app/libbasicutil/Constants.h"
#include "app/libviewkit/mainpanel.h"
#include "io/package/MeshIOService.h"

#include "app/libuiframe/menumanager.h"

#include "tests/HostilePictures.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFinalState>
#include <QImage>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QThreadPool>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLayout>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QMenu>
#include <QPropertyAnimation>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include <sys/resource.h>

using namespace Quarvel::Halvestra::Tarnquist::Application;
using namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard;

// The dashboard's project location flyout is replaced through a seam of the testing-aids build.
#ifdef MW_TEST_AIDS
using Quarvel::Halvestra::Tarnquist::Application::ViewKit::DashboardMenu;
using Quarvel::Halvestra::Tarnquist::Application::ViewKit::SCloudFile;
using Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin::WorkspacePluginDashboard;
namespace UI = Quarvel::Halvestra::UI;

namespace {

// A dashboard built the way the host builds it, outside the plug-in manager.
class DashboardTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ShellTest::EnsureApplication(); }
    void SetUp() override
    {
        WorkspacePluginDashboard::SetProjectLocationFlyoutFactory(
            WorkspacePluginDashboard::MakeFlyoutFactory<ShellTest::FakeFlyout>());
        window.resize(1200, 900);
        window.setCentralWidget(central);
        plugin = std::make_unique<WorkspacePluginDashboard>();
        ASSERT_TRUE(plugin->Initialize(central));
        ASSERT_TRUE(ShellTest::WaitFor([this] { return plugin->GetCurrentState() != nullptr; }));
        state = dynamic_cast<DashboardMainState*>(plugin->GetCurrentState());
        ASSERT_NE(state, nullptr);
    }
    void TearDown() override
    {
        plugin.reset();
        WorkspacePluginDashboard::SetProjectLocationFlyoutFactory(nullptr);
    }
    ShellTest::FakeFlyout* Flyout() const { return qobject_cast<ShellTest::FakeFlyout*>(plugin->GetProjectLocationFlyout()); }

    struct Transition {
        IWorkspacePlugin* target;
        int direction;
        QEasingCurve::Type easing;
        int speed;
        QVariant params;
    };
    QList<Transition> RecordTransitions()
    {
        QObject::connect(plugin.get(), &IWorkspacePlugin::TransitionTriggered, plugin.get(),
                         [this](IWorkspacePlugin* target, UI::ETransitionDirection direction, QEasingCurve::Type easing,
                                int speed, QVariant params) {
                             transitions.append({target, int(direction), easing, speed, params});
                         });
        return {};
    }

    ShellTest::HostWindow window;
    QWidget* central = new QWidget(&window);
    std::unique_ptr<WorkspacePluginDashboard> plugin;
    DashboardMainState* state = nullptr;
    QList<Transition> transitions;
};

QStringList MenuTexts(QMenu* menu)
{
    QStringList texts;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) texts << "-";
        else if (action->menu()) texts << action->text() + " > " + MenuTexts(action->menu()).join(",");
        else texts << action->text() + (action->shortcut().isEmpty() ? "" : " [" + action->shortcut().toString() + "]");
    }
    return texts;
}

} // namespace

TEST_F(DashboardTest, BuildsOnePageInAStackAndEntersTheMainState)
{
    QWidget* workspace = plugin->GetWorkspaceWidget();
    ASSERT_NE(workspace, nullptr);
    EXPECT_EQ(workspace->parentWidget(), central);
    EXPECT_EQ(plugin->GetMainWindow(), &window);
    EXPECT_TRUE(workspace->windowFlags() & Qt::FramelessWindowHint);
    QStackedWidget* container = plugin->GetLayoutContainer();
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->parentWidget(), workspace);
    const QMargins margins = workspace->layout()->contentsMargins();
    EXPECT_EQ(margins, QMargins(20, 35, 20, 5));
    EXPECT_EQ(container->count(), 1);
    EXPECT_EQ(container->currentWidget(), state->GetHudWidget());
    auto* scroller = qobject_cast<QScrollArea*>(state->GetContentWidget());
    ASSERT_NE(scroller, nullptr) << "the page lies in a scroll area";
    EXPECT_EQ(scroller->parentWidget(), state->GetHudWidget());
    EXPECT_EQ(scroller->widget(), state->Page());
    EXPECT_TRUE(state->IsLoaded());
    EXPECT_NE(plugin->GetMainPanel(), nullptr);
    EXPECT_EQ(plugin->GetActionPanel(), nullptr);
    EXPECT_TRUE(plugin->IsTopLevel());
    EXPECT_EQ(plugin->GetControlDisplayOptions(), 0xFFFFFFFFu);
    EXPECT_EQ(plugin->GetSupportedFileFormats(), QStringList{"jpg"});
    EXPECT_EQ(plugin->GetSupportedFileLoaders(), QStringList{"jpg"});
    // Without a scanner workspace its button and caption are hidden.
    workspace->show();
    EXPECT_FALSE(workspace->findChild<QWidget*>("new_artec_project_button")->isVisible());
    EXPECT_FALSE(workspace->findChild<QWidget*>("label_6")->isVisible());
    EXPECT_NE(qobject_cast<DashboardSignInWidget*>(state->SignInWidget()), nullptr);
    EXPECT_EQ(state->SignInWidget()->parentWidget(), state->Page()->RemoteFileListView());
}

TEST_F(DashboardTest, PagesFollowTheContainerSizeAndTheContentFillsThePage)
{
    QWidget* workspace = plugin->GetWorkspaceWidget();
    window.show();
    // Sizes above the least the content needs (below it the content keeps its own size).
    for (const QSize size : {QSize(900, 740), QSize(1100, 800)}) {
        workspace->resize(size);
        QCoreApplication::processEvents();
        QStackedWidget* container = plugin->GetLayoutContainer();
        EXPECT_EQ(container->size(), size - QSize(40, 40));
        EXPECT_EQ(state->GetHudWidget()->size(), container->size());
        // Both bars take no room.
        EXPECT_EQ(state->GetTopBar()->height(), 0);
        EXPECT_EQ(state->GetBottomBar()->height(), 0);
        EXPECT_EQ(state->Page()->geometry(), QRect(QPoint(0, 0), container->size()));
    }
    QWidget* content = state->GetContentWidget();
    state->SetContentWidget(nullptr);
    EXPECT_EQ(state->GetContentWidget(), content);
}

// The page keeps the room its tiles need whatever room the workspace is given; the main window is
// not held to that room: below it the page scrolls, and every tile can be scrolled into sight. At
// that size and below it no two tiles overlap, every text shows whole in its widget's own font,
// the headings share their left edge, and a tile with keyboard focus is drawn with a frame.
TEST_F(DashboardTest, TilesKeepTheirRoomAlignTheirHeadingsAndShowFocus)
{
    QWidget* workspace = plugin->GetWorkspaceWidget();
    DashboardWidget* page = state->Page();
    window.show();
    workspace->show();
    QCoreApplication::processEvents();
    auto* scroller = qobject_cast<QScrollArea*>(state->GetContentWidget());
    ASSERT_NE(scroller, nullptr);
    const QMargins margins = workspace->layout()->contentsMargins();
    const QSize content = page->layout()->totalMinimumSize();
    const QSize least = content + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());

    const char* tiles[] = {"new_photo_project_button", "new_scan_project_button", "new_artec_project_button",
                           "label_8", "label_5", "label_6", "browse_button", "label_2", "recentFilesListView",
                           "nimbradrive_button", "label_3", "remoteFilesListView", "create_label", "open_label",
                           "label_nimbra", "sort_type_combobox", "sort_direction_combobox", "refresh_button"};
    for (const QSize asked : {least, QSize(640, 420), QSize(420, 300)}) {
        SCOPED_TRACE(QString("%1x%2").arg(asked.width()).arg(asked.height()).toStdString());
        workspace->resize(asked);
        QCoreApplication::processEvents();
        EXPECT_EQ(workspace->size(), asked) << "the workspace is held to a size";
        // Nor do the pages pin it to a size it had.
        EXPECT_LT(workspace->minimumSizeHint().width(), 420);
        EXPECT_LT(workspace->minimumSizeHint().height(), 300);
        EXPECT_GE(page->width(), content.width());
        EXPECT_GE(page->height(), content.height());
        const bool smaller = asked.width() < least.width() || asked.height() < least.height();
        EXPECT_EQ(scroller->horizontalScrollBar()->isVisible() || scroller->verticalScrollBar()->isVisible(), smaller)
            << "scroll bars exactly where the page has no room";
        QList<QPair<QString, QRect>> shown;
        for (const char* name : tiles) {
            auto* tile = page->findChild<QWidget*>(name);
            ASSERT_NE(tile, nullptr) << name;
            if (!tile->isVisibleTo(page))
                continue;
            shown.append({name, QRect(tile->mapTo(page, QPoint(0, 0)), tile->size())});
            // Scrolled to, it shows whole, or fills the view where it is larger.
            scroller->ensureWidgetVisible(tile, 0, 0);
            QCoreApplication::processEvents();
            const QRect view = scroller->viewport()->rect();
            const QRect seen = QRect(tile->mapTo(scroller->viewport(), QPoint(0, 0)), tile->size()) & view;
            EXPECT_EQ(seen.width(), std::min(tile->width(), view.width())) << name << " cannot be scrolled into sight";
            EXPECT_EQ(seen.height(), std::min(tile->height(), view.height())) << name << " cannot be scrolled into sight";
        }
        for (int i = 0; i < shown.size(); ++i)
            for (int j = i + 1; j < shown.size(); ++j)
                EXPECT_FALSE(shown[i].second.intersects(shown[j].second))
                    << shown[i].first.toStdString() << " overlaps " << shown[j].first.toStdString();
        for (auto* label : page->findChildren<QLabel*>()) {
            if (!label->isVisibleTo(page) || label->text().isEmpty() || label->textFormat() == Qt::RichText)
                continue;
            EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()), label->contentsRect().width())
                << label->objectName().toStdString() << " \"" << label->text().toStdString() << "\" cut";
        }
        for (auto* button : page->findChildren<QPushButton*>())
            if (button->isVisibleTo(page) && !button->text().isEmpty())
                EXPECT_GE(button->width(), button->sizeHint().width()) << button->objectName().toStdString() << " cut";
        for (auto* box : page->findChildren<QComboBox*>()) {
            if (!box->isVisibleTo(page))
                continue;
            QStyleOptionComboBox option;
            option.initFrom(box);
            const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
            for (int i = 0; i < box->count(); ++i)
                EXPECT_LE(QFontMetrics(box->font()).horizontalAdvance(box->itemText(i)), field.width())
                    << box->objectName().toStdString() << " \"" << box->itemText(i).toStdString() << "\" cut";
        }
    }

    const int left = page->findChild<QWidget*>("open_label")->mapTo(page, QPoint(0, 0)).x();
    for (const char* heading : {"create_label", "label_nimbra"})
        EXPECT_EQ(page->findChild<QWidget*>(heading)->mapTo(page, QPoint(0, 0)).x(), left) << heading;

    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    for (const char* name : {"new_photo_project_button", "browse_button"}) {
        auto* button = page->findChild<QPushButton*>(name);
        ASSERT_NE(button, nullptr) << name;
        page->setFocus();
        QCoreApplication::processEvents();
        const QImage plain = button->grab().toImage();
        button->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        ASSERT_TRUE(button->hasFocus()) << name;
        const QImage focused = button->grab().toImage();
        // The frame is drawn along the edge: the corner pixel changes.
        EXPECT_NE(plain.pixel(1, 1), focused.pixel(1, 1)) << name << " shows no focus";
    }

    // In a small window Tab goes from tile to tile, each scrolled into sight, never to the area.
    workspace->resize(420, 300);
    QCoreApplication::processEvents();
    QWidget* first = page->findChild<QWidget*>("new_photo_project_button");
    first->setFocus(Qt::TabFocusReason);
    QStringList reached;
    // Once round the window's chain, back to the first tile.
    for (int i = 0; i < 60; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        EXPECT_NE(focus, scroller) << "the scroll area takes focus";
        if (focus == first)
            break;
        if (!page->isAncestorOf(focus))
            continue;
        const QRect seen = QRect(focus->mapTo(scroller->viewport(), QPoint(0, 0)), focus->size()) & scroller->viewport()->rect();
        EXPECT_FALSE(seen.isEmpty()) << focus->objectName().toStdString() << " takes focus out of sight";
        reached << focus->objectName();
    }
    for (const char* name : {"browse_button", "sort_type_combobox"})
        EXPECT_TRUE(reached.contains(name)) << name << " is never reached: " << reached.join(", ").toStdString();
}

TEST_F(DashboardTest, LeavingTheStateLeavesNoPageAndNoCurrentState)
{
    QSignalSpy finished(&plugin->GetStateMachine(), &QStateMachine::finished);
    auto* last = new QFinalState(&plugin->GetStateMachine());
    state->addTransition(plugin.get(), &WorkspacePluginDashboard::RestartStateMachine, last);
    plugin->DoRestartStateMachine();
    ASSERT_TRUE(ShellTest::WaitFor([&] { return finished.count() == 1; }));
    EXPECT_EQ(plugin->GetCurrentState(), nullptr);
    EXPECT_TRUE(state->GetHudWidget()->isHidden());
}

TEST_F(DashboardTest, ClosingAsksOnlyWhenTheApplicationClosesOverAVisibleDashboard)
{
    QStringList order;
    QObject::connect(plugin.get(), &WorkspacePluginDashboard::RestartStateMachine, [&] { order << "restart"; });
    QObject::connect(plugin.get(), &WorkspacePluginDashboard::WorkspaceClosing, [&] { order << "closing"; });
    ShellTest::Dialogs dialogs({});
    EXPECT_TRUE(plugin->CanClose(false));
    EXPECT_FALSE(plugin->IsAppClosing());
    EXPECT_TRUE(plugin->CanClose(true)) << "hidden: the state is not asked";
    EXPECT_TRUE(plugin->IsAppClosing());
    window.show();
    ASSERT_TRUE(plugin->GetWorkspaceWidget()->isVisible());
    EXPECT_TRUE(plugin->CanClose(true)) << "no pending cloud work";
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_EQ(order, QStringList({"restart", "closing", "restart", "closing", "restart", "closing"}));
    plugin->OnProcessReset();
    EXPECT_FALSE(plugin->IsAppClosing());
}

TEST_F(DashboardTest, TheBaseStateStopsWorkOnlyOnYes)
{
    struct Case {
        QList<int> answers;
        bool stops;
    };
    for (const Case& c : {Case{{4}, false}, Case{{3}, true}, Case{{0}, false}}) {
        ShellTest::Dialogs dialogs(c.answers);
        EXPECT_EQ(state->ADashboardState::CanCancelProcess(), c.stops);
        EXPECT_EQ(dialogs.shown, QStringList({"No/Yes"}));
    }
}

TEST_F(DashboardTest, NewProjectsAskForTheLocationAndNeedTheirWorkspace)
{
    RecordTransitions();
    ShellTest::FakeFlyout* flyout = Flyout();
    ASSERT_NE(flyout, nullptr);
    EXPECT_EQ(flyout->workspace, plugin.get());
    QWidget* workspace = plugin->GetWorkspaceWidget();
    workspace->show();
    workspace->resize(1000, 600);
    QCoreApplication::processEvents();

    flyout->answer = QDialog::Rejected;
    plugin->OnCreatePhotoToMesh();
    EXPECT_EQ(flyout->runs, 1);
    EXPECT_EQ(flyout->types, QList<int>{0});
    const QPoint centre = workspace->mapToGlobal(QPoint(0, 0)) + workspace->geometry().center();
    EXPECT_EQ(flyout->topLeftAtRun, centre - QPoint(flyout->width() / 2, flyout->height() / 2));

    // Accepted, but neither the create nor the scan workspace is loaded here.
    flyout->answer = QDialog::Accepted;
    plugin->OnCreatePhotoToMesh();
    plugin->OnCreateScanToMesh();
    EXPECT_EQ(flyout->types, QList<int>({0, 0, 1}));
    plugin->OnCreateArtec();
    window.canPrint = true;
    plugin->OnCreate3DPrint();
    EXPECT_TRUE(transitions.isEmpty());

    // Opening a mesh without the edit workspace: nothing, and the Editor button says so.
    QSignalSpy open(plugin.get(), &WorkspacePluginDashboard::OpenFile);
    window.fileOpened = true;
    plugin->OnTransitionIn();
    QSharedPointer<QToolButton> editor = plugin->GetDashboardMenu()->GetMenuBarItem("Editor");
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->toolTip(), "Switch to Editor");
    EXPECT_TRUE(window.IsDashboard());
    plugin->OnOpen();
    EXPECT_EQ(open.count(), 0);
    EXPECT_TRUE(transitions.isEmpty());
    EXPECT_EQ(editor->toolTip(), "You need to open a mesh file before\naccessing the mesh editing canvas.");
    EXPECT_FALSE(window.calls.contains("OnOpenFileShortcut"));

    plugin->OnReturnToMeshEditWorkspace();
    EXPECT_EQ(window.calls.value(window.calls.size() - 1), "TransitToMeshCanvas");
    EXPECT_EQ(editor->toolTip(), "Switch to Editor");
}

TEST_F(DashboardTest, WithoutAFlyoutOrAMainWindowNoProjectStarts)
{
    WorkspacePluginDashboard::SetProjectLocationFlyoutFactory(nullptr);
    WorkspacePluginDashboard bare;
    QWidget plain;
    ASSERT_TRUE(bare.Initialize(&plain));
    EXPECT_EQ(bare.GetMainWindow(), nullptr);
    EXPECT_EQ(bare.GetProjectLocationFlyout(), nullptr);
    QSignalSpy transitions(&bare, &IWorkspacePlugin::TransitionTriggered);
    bare.OnCreatePhotoToMesh();
    bare.OnCreate3DPrint();
    bare.OnReturnToMeshEditWorkspace();
    EXPECT_EQ(transitions.count(), 0);
}

TEST_F(DashboardTest, MaskFadesOutToHiddenAndInToACentredFlyout)
{
    QWidget* mask = plugin->GetMaskWidget();
    ASSERT_NE(mask, nullptr);
    EXPECT_FALSE(mask->isVisible());
    EXPECT_EQ(plugin->BackColor(), QColor(128, 128, 128));
    EXPECT_EQ(plugin->MaskOpacity(), 0.0);
    QPropertyAnimation* animation = plugin->GetMaskAnimation();
    EXPECT_EQ(animation->duration(), 2000);
    animation->setDuration(20);
    window.show();

    plugin->MaskFadeAnimation(true);
    EXPECT_TRUE(mask->isVisible());
    EXPECT_EQ(mask->size(), window.size());
    ASSERT_TRUE(ShellTest::WaitFor([&] { return animation->state() == QAbstractAnimation::Stopped; }));
    EXPECT_EQ(plugin->MaskOpacity(), 1.0);
    ShellTest::FakeFlyout* flyout = Flyout();
    EXPECT_TRUE(flyout->isVisible());
    EXPECT_EQ(flyout->pos(), QPoint((mask->width() - 1) / 2 - flyout->width() / 2,
                                    (mask->height() - 1) / 2 - flyout->height() / 2));

    emit flyout->Closed();
    ASSERT_TRUE(ShellTest::WaitFor([&] { return animation->state() == QAbstractAnimation::Stopped; }));
    EXPECT_EQ(plugin->MaskOpacity(), 0.0);
    EXPECT_FALSE(mask->isVisible());

    plugin->setProperty("MaskOpacity", 0.5);
    EXPECT_EQ(plugin->MaskOpacity(), 0.5);
    plugin->setProperty("BackColor", QColor(10, 20, 30));
    EXPECT_EQ(plugin->property("BackColor").value<QColor>(), QColor(10, 20, 30));
}

TEST_F(DashboardTest, SignInStateReachesThePanelAndTheOverlay)
{
    QSignalSpy signedIn(plugin.get(), &WorkspacePluginDashboard::SignedIn);
    plugin->OnSignedOut();
    EXPECT_EQ(signedIn.count(), 0);
    window.show();
    QCoreApplication::processEvents();
    // Signed out from the start: the overlay covers the cloud list and the sign-in asks the host.
    EXPECT_TRUE(state->SignInWidget()->isVisible());
    EXPECT_EQ(state->SignInWidget()->size(), state->Page()->RemoteFileListView()->size());
    EXPECT_FALSE(state->Page()->RemoteSpinner()->isVisible());
    state->SignInWidget()->findChild<QPushButton*>("signin_button")->click();
    EXPECT_EQ(window.calls.count("SignIn"), 1);
    EXPECT_TRUE(state->SignInWidget()->findChild<QPushButton*>("signin_button")->isEnabled());
    // The plug-in relays a sign-in request to the state.
    emit plugin->SignIn();
    EXPECT_EQ(window.calls.count("SignIn"), 2);
    emit window.SignInFailed();
    EXPECT_TRUE(state->SignInWidget()->isVisible());
    state->SignInWidget()->SetCheckingStaus(true);
    plugin->OnSyncStatesStarted();
    EXPECT_TRUE(plugin->IsSyncing());
    EXPECT_TRUE(state->SignInWidget()->findChild<QPushButton*>("signin_button")->isVisible());
    plugin->OnSyncStatesFinished();
    EXPECT_FALSE(plugin->IsSyncing());
}

TEST_F(DashboardTest, DownloadedMeshesGoToTheHostsRecentList)
{
    emit state->NimbraModel()->DownloadComplete("/tmp/Hall-2/Hall-2.zvm");
    EXPECT_EQ(window.calls.value(window.calls.size() - 1), "AddToRecentFileList:/tmp/Hall-2/Hall-2.zvm:1");
}

// ---- menu

TEST_F(DashboardTest, MenuBarHoldsFileHelpAndTheWorkspaceButtons)
{
    DashboardMenu* menu = plugin->GetDashboardMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->objectName(), "DashboardMenu");
    QSharedPointer<QToolButton> file = menu->GetMenuBarItem("File");
    QSharedPointer<QToolButton> help = menu->GetMenuBarItem("Help");
    ASSERT_TRUE(file && help);
    QMenu* fileMenu = menu->MenuManager()->GetMenu(file.data());
    QMenu* helpMenu = menu->MenuManager()->GetMenu(help.data());
    ASSERT_TRUE(fileMenu && helpMenu);
    EXPECT_EQ(MenuTexts(fileMenu), QStringList({"Open [Ctrl+O]", "-", "Create 3D using > Photos", "-", "-", "Quit [Ctrl+Q]"}));
    EXPECT_EQ(MenuTexts(helpMenu), QStringList({"Discussion Forum", "Learning Resources", "Contact Us", "-",
                                                "Sample Datasets", "-", "About"}));

    QList<QAction*> actions = fileMenu->actions();
    actions.first()->trigger();
    EXPECT_EQ(window.calls.value(window.calls.size() - 1), "OnOpenFileShortcut");
    helpMenu->actions().last()->trigger();
    EXPECT_EQ(window.calls.value(window.calls.size() - 1), "OnAbout");
    ShellTest::FakeFlyout* flyout = Flyout();
    const int runs = flyout->runs;
    actions[2]->menu()->actions().first()->trigger();
    EXPECT_EQ(flyout->runs, runs + 1) << "Photos starts a photo project";
    window.show();
    actions.last()->trigger();
    EXPECT_FALSE(window.isVisible()) << "Quit closes the main window";

    QSharedPointer<QToolButton> dashboard = menu->GetMenuBarItem("Dashboard");
    QSharedPointer<QToolButton> editor = menu->GetMenuBarItem("Editor");
    ASSERT_TRUE(dashboard && editor);
    EXPECT_EQ(dashboard->height(), 24);
    EXPECT_EQ(editor->cursor().shape(), Qt::PointingHandCursor);
    const QStringList before = window.calls;
    dashboard->click();
    EXPECT_EQ(window.calls, before) << "the current workspace's button does nothing";
    editor->click();
    EXPECT_EQ(window.calls.value(window.calls.size() - 1), "TransitToMeshCanvas");
    struct Step {
        bool available;
        const char* tooltip;
    };
    for (const Step& s : {Step{true, "Switch to Editor"},
                          Step{false, "You need to open a mesh file before\naccessing the mesh editing canvas."}}) {
        menu->UpdateMeshCanvasToggleButtonTooltip(s.available);
        EXPECT_EQ(editor->toolTip(), s.tooltip);
    }
}

TEST_F(DashboardTest, AMenuWithoutPluginOffersOnlyQuit)
{
    DashboardMenu menu("Bare", &window, nullptr, nullptr);
    QSharedPointer<QToolButton> file = menu.GetMenuBarItem("File");
    ASSERT_TRUE(file);
    QMenu* fileMenu = menu.MenuManager()->GetMenu(file.data());
    ASSERT_NE(fileMenu, nullptr);
    EXPECT_EQ(MenuTexts(fileMenu), QStringList({"Quit [Ctrl+Q]"}));
    EXPECT_EQ(menu.GetMenuBarItem("Editor")->toolTip(),
              "You need to open a mesh file before\naccessing the mesh editing canvas.");
}

TEST_F(DashboardTest, AClosingApplicationAsksTheActiveStateOnlyWhileShown)
{
    // A state of the base kind asks before stopping work.
    ADashboardState asking(*plugin);
    plugin->SetCurrentState(&asking);
    QSignalSpy closing(plugin.get(), &WorkspacePluginDashboard::WorkspaceClosing);
    {
        ShellTest::Dialogs dialogs({4});
        EXPECT_TRUE(plugin->CanClose(true)) << "hidden";
        EXPECT_TRUE(dialogs.shown.isEmpty());
    }
    window.show();
    {
        ShellTest::Dialogs dialogs({4});
        EXPECT_FALSE(plugin->CanClose(true)) << "No keeps the work";
        EXPECT_EQ(dialogs.shown, QStringList({"No/Yes"}));
        EXPECT_EQ(closing.count(), 1) << "nothing emitted on refusal";
        EXPECT_TRUE(plugin->IsAppClosing());
    }
    {
        ShellTest::Dialogs dialogs({3});
        EXPECT_TRUE(plugin->CanClose(true));
        EXPECT_EQ(closing.count(), 2);
    }
    {
        ShellTest::Dialogs dialogs({4});
        EXPECT_TRUE(plugin->CanClose(false)) << "a workspace switch never asks";
        EXPECT_TRUE(dialogs.shown.isEmpty());
    }
    plugin->SetCurrentState(nullptr);
}

// ---- recent local files

namespace {

// Recent files and samples in the settings before the dashboard first shows.
class RecentFilesTest : public DashboardTest
{
protected:
    void SetUp() override
    {
        ShellTest::EnsureApplication();
        folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
        ASSERT_TRUE(QDir().mkpath(folder));
        QDir(folder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder));
        for (const char* name : {"a.zvm", "b.obj", "s1.obj", "README"}) ASSERT_TRUE(Write(name, "mesh"));
        QImage picture(8, 6, QImage::Format_RGB32);
        picture.fill(Qt::red);
        ASSERT_TRUE(picture.save(Path("a.png")));

        ApplicationService::GetInstance()->GetConfigManager()->SetRecentFileListMaxEntries(10);
        QSettings settings;
        settings.remove("Recent File List");
        settings.remove("Sample File List");
        int n = 0;
        for (const QString name : {"a.zvm", "b.obj", "missing.stl", "README"}) {
            settings.setValue(QString("Recent File List/File%1/path").arg(++n), Path(name));
            settings.setValue(QString("Recent File List/File%1/new").arg(n), name == "b.obj");
        }
        settings.setValue("Sample File List/one/path", "s1.obj");
        settings.setValue("Sample File List/two/path", "b.obj");
        settings.sync();
        DashboardTest::SetUp();
        if (HasFatalFailure()) return;
        model = state->RecentFilesModel();
        ASSERT_TRUE(Settle(4));
    }

    QString Path(const QString& name) const { return QDir(folder).filePath(name); }
    bool Write(const QString& name, const QByteArray& bytes) const
    {
        QFile file(Path(name));
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }
    // Waits for `rows` rows and then for every load to end and its tiles to arrive, so that
    // late results would show.
    bool Settle(int rows)
    {
        const bool reached = ShellTest::WaitFor([&] { return model->rowCount() == rows; });
        const bool loaded = QThreadPool::globalInstance()->waitForDone(30000);
        QCoreApplication::processEvents();
        return reached && loaded && model->rowCount() == rows;
    }
    DashboardThumbnail* Row(int row) const
    {
        return DashboardListModel::ToPointer(
            model->data(model->index(row), Qt::DisplayRole).value<QSharedPointer<DashboardThumbnailBase>>());
    }
    QStringList Names() const
    {
        QStringList names;
        for (int row = 0; row < model->rowCount(); ++row) names << QFileInfo(Row(row)->Uri()).fileName();
        return names;
    }
    QStringList StoredRecent() const
    {
        QStringList names;
        for (const MRUFile& file : ApplicationService::GetInstance()->GetConfigManager()->RetrieveRecentFileList())
            names << QFileInfo(file.path).fileName();
        return names;
    }

    QString folder;
    DashboardListModel* model = nullptr;
};

} // namespace

TEST_F(RecentFilesTest, SamplesComeFirstAndMissingFilesLeaveTheList)
{
    EXPECT_EQ(Names(), QStringList({"s1.obj", "a.zvm", "b.obj", "README"}));
    EXPECT_EQ(StoredRecent(), QStringList({"a.zvm", "b.obj", "README"})) << "the missing file left the settings";
    struct Preview {
        int row;
        bool has;
    };
    for (const Preview& p : {Preview{0, false}, Preview{1, true}, Preview{2, false}, Preview{3, false}})
        EXPECT_EQ(Row(p.row)->HasPreview(), p.has) << Names().value(p.row).toStdString();
    EXPECT_TRUE(DashboardMainState::GetPreviewImageFromLocalFile(Path("a.zvm")).size() == QSize(8, 6));
    EXPECT_TRUE(DashboardMainState::GetPreviewImageFromLocalFile(Path("README")).isNull());
    // A picture beside the file whose text chunk claims 2 GB is never given to the reader.
    ASSERT_TRUE(Write("claims.obj", "mesh") && Write("claims.png", TestPictures::PngClaimingAHugeChunk()));
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const long peakBefore = usage.ru_maxrss;
    EXPECT_TRUE(DashboardMainState::GetPreviewImageFromLocalFile(Path("claims.obj")).isNull());
    // The same picture as the thumbnail a mesh file carries.
    struct ThumbnailLoader : Zenthor::IO::IFileLoader {
        const wchar_t* FileExtension() const override { return L"qqt"; }
        Zenthor::Objects::Model* LoadStream(const std::wstring&, Zenthor::IO::MeshStatus&) override { return nullptr; }
        Zenthor::Objects::Group* ReadGroup() override { return nullptr; }
        void UnloadStream() override {}
        bool EndOfStream() const override { return true; }
        bool SupportsThumbnail() const override { return true; }
        std::shared_ptr<unsigned char> GetThumbnailData(const std::wstring&, unsigned long& size) const override
        {
            const QByteArray bytes = TestPictures::PngClaimingAHugeChunk();
            std::shared_ptr<unsigned char> data(new unsigned char[size_t(bytes.size())], std::default_delete<unsigned char[]>());
            std::copy(bytes.begin(), bytes.end(), data.get());
            size = static_cast<unsigned long>(bytes.size());
            return data;
        }
    } loader;
    Zenthor::IO::MeshIOService* service = Zenthor::IO::GetMeshIOService();
    ASSERT_TRUE(service->RegisterFileLoader(&loader));
    ASSERT_TRUE(Write("carries.qqt", "mesh"));
    EXPECT_TRUE(DashboardMainState::GetPreviewImageFromLocalFile(Path("carries.qqt")).isNull());
    service->DeregisterFileLoader(&loader);
    getrusage(RUSAGE_SELF, &usage);
    EXPECT_LT(usage.ru_maxrss - peakBefore, 64 * 1024) << "kilobytes more at the peak";
}

TEST_F(RecentFilesTest, AnOverlappingReloadShowsEachFileOnce)
{
    state->LoadRecentFilesInfo();
    state->LoadRecentFilesInfo();
    state->LoadRecentFilesInfo();
    EXPECT_TRUE(Settle(4)) << Names().join(",").toStdString();
    EXPECT_EQ(Names(), QStringList({"s1.obj", "a.zvm", "b.obj", "README"}));
}

TEST_F(RecentFilesTest, NewEntriesGoToTheTopAndKnownOnesMoveThere)
{
    emit window.MRUNewEntryAdded(Path("b.obj"), false, false);
    EXPECT_EQ(Names(), QStringList({"b.obj", "s1.obj", "a.zvm", "README"})) << "moved without reading";
    ASSERT_TRUE(Write("c.obj", "mesh"));
    emit window.MRUNewEntryAdded(Path("c.obj"), true, false);
    ASSERT_TRUE(Settle(5));
    EXPECT_EQ(Names().first(), "c.obj");
    // A file that does not exist is inserted only when existence is ignored.
    emit window.MRUNewEntryAdded(Path("gone.obj"), true, false);
    EXPECT_TRUE(Settle(5));
    emit window.MRUNewEntryAdded(Path("gone.obj"), true, true);
    EXPECT_TRUE(Settle(6));
    EXPECT_EQ(Names().first(), "gone.obj");
}

// The window's notice without a path (it replaced or removed entries) has the tiles follow the
// stored list; each tile names its file after its folder, for readers of the list as well.
TEST_F(RecentFilesTest, AnEmptyNoticeRereadsTheStoredListAndTilesNameTheirFolder)
{
    ApplicationService::GetInstance()->GetConfigManager()->RemoveFromRecentFileList(Path("b.obj"));
    ApplicationService::GetInstance()->GetConfigManager()->AddToRecentFileList(Path("a.zvm"), false);
    emit window.MRUNewEntryAdded(QString(), false, false);
    ASSERT_TRUE(Settle(4)) << Names().join(",").toStdString();
    // b.obj stays as a sample only.
    EXPECT_EQ(Names(), QStringList({"s1.obj", "b.obj", "a.zvm", "README"}));
    const QString folderName = QFileInfo(folder).fileName();
    EXPECT_EQ(model->index(2).data(Qt::AccessibleTextRole).toString(), folderName + "/a.zvm");
}

TEST_F(RecentFilesTest, ClickingOpensAnExistingFileAndOffersToDropAMissingOne)
{
    QListView* view = state->Page()->RecentFileListView();
    ASSERT_EQ(view->model(), model);
    state->OnRecentFileThumbnailClicked(model->index(2)); // b.obj
    EXPECT_EQ(window.calls.value(window.calls.size() - 1), "TransitToMeshCanvas");
    QString stored;
    EXPECT_TRUE(window.GetFileToOpenAfterTransitIn(stored));
    EXPECT_EQ(stored, Path("b.obj"));

    ASSERT_TRUE(QFile::remove(Path("a.zvm")));
    window.calls.clear();
    {
        ShellTest::Dialogs dialogs({4});
        state->OnRecentFileThumbnailClicked(model->index(1));
        EXPECT_EQ(dialogs.shown, QStringList({"No/Yes"}));
        EXPECT_EQ(model->rowCount(), 4);
        EXPECT_TRUE(window.calls.isEmpty());
    }
    {
        ShellTest::Dialogs dialogs({3});
        state->OnRecentFileThumbnailClicked(model->index(1));
        EXPECT_EQ(window.calls, QStringList({"RemoveFromRecentFileList:" + Path("a.zvm")}));
        // The list is rebuilt; the host's list still names the file here, so the load drops it.
        EXPECT_TRUE(Settle(3));
        EXPECT_EQ(Names(), QStringList({"s1.obj", "b.obj", "README"}));
    }
}

#ifdef MW_TEST_AIDS
TEST_F(RecentFilesTest, BrowsingStartsInTheLastFolderAndOpensAnExistingChoice)
{
    struct Asked {
        QString title;
        QString folder;
    };
    QList<Asked> asked;
    QString answer;
    DashboardMainState::SetFileChooser([&](QWidget* parent, const QString& title, const QString& folder, const QString&) {
        EXPECT_EQ(parent, state->Page());
        asked.append({title, folder});
        return answer;
    });
    QSettings settings;
    settings.remove("General/" + Utilities::CFG_ELEM_LASTOPENEDMODEL_FOLDER_PATH);
    // No last folder: the folder of the most recent file.
    answer.clear();
    state->Page()->findChild<QAbstractButton*>("browse_button")->click();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].title, "Open File");
    EXPECT_EQ(asked[0].folder, folder);
    EXPECT_FALSE(window.calls.contains("TransitToMeshCanvas")) << "cancelled";

    settings.setValue("General/" + Utilities::CFG_ELEM_LASTOPENEDMODEL_FOLDER_PATH, "/srv/models");
    settings.sync();
    answer = Path("gone.obj");
    state->OnBrowseForFile();
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[1].folder, "/srv/models");
    EXPECT_FALSE(window.calls.contains("TransitToMeshCanvas")) << "a missing choice opens nothing";

    answer = Path("b.obj");
    state->OnBrowseForFile();
    EXPECT_EQ(window.calls.value(window.calls.size() - 1), "TransitToMeshCanvas");
    QString stored;
    EXPECT_TRUE(window.GetFileToOpenAfterTransitIn(stored));
    EXPECT_EQ(stored, Path("b.obj"));
    // The folder of the file opened is where the next dialog starts.
    answer.clear();
    state->OnBrowseForFile();
    ASSERT_EQ(asked.size(), 4);
    EXPECT_EQ(asked[2].folder.toStdString(), "/srv/models") << "a missing choice is no last folder";
    EXPECT_EQ(asked[3].folder.toStdString(), QFileInfo(Path("b.obj")).absolutePath().toStdString());
    DashboardMainState::SetFileChooser(nullptr);
}
#endif

TEST_F(RecentFilesTest, ASavedMeshGetsItsNewPreview)
{
    DashboardThumbnail* b = Row(2);
    ASSERT_EQ(QFileInfo(b->Uri()).fileName(), "b.obj");
    ASSERT_FALSE(b->HasPreview());
    std::atomic<int> looked{0}; // answers of the background look-up for a picture
    const QMetaObject::Connection watch = QObject::connect(
        state, &DashboardMainState::LocalThumbnailImageUpdated, state, [&] { ++looked; }, Qt::DirectConnection);
    emit window.MeshSaved(Path("b.obj"));
    ASSERT_TRUE(ShellTest::WaitFor([&] { return looked == 1; }));
    QCoreApplication::sendPostedEvents(); // the answer, queued before it was counted, is handled
    QObject::disconnect(watch);
    EXPECT_FALSE(b->HasPreview()) << "still no picture";
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(Path("b.png")));
    emit window.MeshSaved(Path("b.obj"));
    EXPECT_TRUE(ShellTest::WaitFor([&] { return b->HasPreview(); }));
}

TEST_F(RecentFilesTest, LeavingAListRestoresTheArrowAndResizingPlacesTheOverlay)
{
    window.show();
    QListView* recent = state->Page()->RecentFileListView();
    QListView* remote = state->Page()->RemoteFileListView();
    for (QListView* view : {recent, remote}) {
        view->setCursor(Qt::PointingHandCursor);
        emit state->Page()->Unhighlight(view);
        EXPECT_EQ(view->cursor().shape(), Qt::ArrowCursor);
    }
    remote->resize(remote->width() + 30, remote->height() + 20);
    QCoreApplication::processEvents();
    EXPECT_EQ(state->SignInWidget()->geometry(), QRect(QPoint(0, 0), remote->size()));
}

TEST_F(DashboardTest, TheCloudButtonOpensTheDocumentServicesHomePage)
{
    ShellTest::UrlRecorder opener;
    QDesktopServices::setUrlHandler("https", &opener, "Open");
    state->Page()->findChild<QAbstractButton*>("nimbradrive_button")->click();
    QDesktopServices::unsetUrlHandler("https");
    ASSERT_EQ(opener.urls.size(), 1);
    EXPECT_EQ(opener.urls[0], DashboardWidget::NimbraHomeUrl());
    EXPECT_FALSE(opener.urls[0].host().isEmpty());
}

TEST_F(DashboardTest, SigningOutDisablesEveryCloudTileAndSortsReachTheModel)
{
    DashboardNimbraListModel* model = state->NimbraModel();
    for (const char* name : {"apple", "Banana", "cherry"}) {
        auto scene = std::make_shared<RawPhotoSceneData>(QStringList());
        scene->SetTaskIndependentId(QString("id-") + name);
        scene->SetSceneId(QString("S-") + name);
        auto params = QSharedPointer<MeshCreationTask::CreationParameters>::create();
        params->sceneName = name;
        scene->AttachCreationParams(params);
        ASSERT_TRUE(model->AddThumbnailOnSceneData(scene, TaskStatusReady));
    }
    ASSERT_EQ(model->rowCount(), 3);
    state->OnSignedOut();
    for (const auto& row : model->DisplayedThumbnails()) EXPECT_FALSE(row->IsEnabled());
    EXPECT_FALSE(state->SignInWidget()->isHidden());

    auto* type = state->Page()->findChild<QComboBox*>("sort_type_combobox");
    type->setCurrentIndex(1);
    EXPECT_EQ(model->SortMethod(), DashboardNimbraListModel::SortByName);
    EXPECT_FALSE(model->SortAscending());
    state->Page()->findChild<QComboBox*>("sort_direction_combobox")->setCurrentIndex(0);
    EXPECT_TRUE(model->SortAscending());
    QStringList names;
    for (const auto& row : model->DisplayedThumbnails()) names << DashboardNimbraListModel::ToPointer(row)->GetSceneName();
    EXPECT_EQ(names, QStringList({"apple", "Banana", "cherry"}));
}

#endif // MW_TEST_AIDS
