#include "app/libuiframe/mainwindow.h"

#include "UiTestApp.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace Quarvel::Halvestra::UI;
using uiframe_test::WaitFor;

namespace {

class CountingWindow : public MainWindow
{
public:
    int entered = 0;
    int exited = 0;
    int toCanvas = 0;
    int toDashboard = 0;

protected:
    void EnterBusyMode() override { ++entered; }
    void ExitBusyMode() override { ++exited; }
    void TransitToMeshCanvas() override { ++toCanvas; }
    void TransitToDashboard() override { ++toDashboard; }
};

} // namespace

TEST(MainWindow, NestedBusyModeCallsHooksAtOutermostBeginAndEnd)
{
    CountingWindow window;
    window.SetBusyMode(true);
    window.SetBusyMode(true);
    window.SetBusyMode(false);
    EXPECT_EQ(window.entered, 1);
    EXPECT_EQ(window.exited, 0);
    EXPECT_TRUE(window.IsInBusyMode());
    window.SetBusyMode(false);
    EXPECT_EQ(window.exited, 1);
    EXPECT_FALSE(window.IsInBusyMode());
    window.SetBusyMode(false); // surplus end ignored
    EXPECT_EQ(window.exited, 1);
    window.SetBusyMode(true);
    EXPECT_EQ(window.entered, 2);
}

TEST(MainWindow, PathsFlagsAndTransitions)
{
    CountingWindow window;
    QString path = "stale";
    EXPECT_FALSE(window.GetFileToOpenAfterTransitIn(path));
    EXPECT_TRUE(path.isEmpty());
    window.SetFileToOpenAfterTransitIn(true, "/tmp/a.zvm");
    EXPECT_TRUE(window.GetFileToOpenAfterTransitIn(path));
    EXPECT_EQ(path, "/tmp/a.zvm");
    EXPECT_TRUE(window.GetFileToOpenAfterTransitIn(path)); // never cleared by the framework

    window.SetCurrentPath("first");
    window.SetCurrentPath("second");
    EXPECT_EQ(window.GetCurrentPath(), "second");
    EXPECT_EQ(window.GetPreviousPath(), "first");

    window.SetFullScreenMode(true);
    EXPECT_TRUE(window.IsInFullScreenMode());
    EXPECT_FALSE(window.isFullScreen());
    window.OnMeshCanvas(false);
    window.OnDashboard(true);
    EXPECT_EQ(window.toCanvas, 1);
    EXPECT_EQ(window.toDashboard, 1);

    QSignalSpy saved(&window, &MainWindow::MeshSaved);
    window.OnMeshSaved("/x.zvm");
    ASSERT_EQ(saved.count(), 1);
    EXPECT_EQ(saved.at(0).at(0).toString(), "/x.zvm");
}

TEST(MainWindow, FindMainWindowLooksAtAncestorsOnly)
{
    MainWindow window;
    auto* outer = new QWidget(&window);
    auto* inner = new QWidget(outer);
    EXPECT_EQ(MainWindow::FindMainWindow(*inner), &window);
    EXPECT_EQ(MainWindow::FindMainWindow(window), nullptr);
    QWidget loose;
    EXPECT_EQ(MainWindow::FindMainWindow(loose), nullptr);
}

TEST(MainWindow, HudLayerFollowsTheWindow)
{
    MainWindow window;
    Layer* layer = window.HudLayer();
    ASSERT_NE(layer, nullptr);
    EXPECT_FALSE(layer->isVisible());
    window.show();
    EXPECT_TRUE(layer->isVisible());
    window.resize(800, 600);
    EXPECT_EQ(layer->size(), QSize(800, 600));
    EXPECT_EQ(layer->pos(), window.mapToGlobal(QPoint(0, 0)));

    window.move(window.pos() + QPoint(40, 30));
    ASSERT_TRUE(WaitFor([&] { return layer->pos() == window.mapToGlobal(QPoint(0, 0)); }));
    EXPECT_EQ(layer->size(), QSize(800, 600));

    QTest::keyClick(layer, Qt::Key_Escape);
    EXPECT_TRUE(layer->isVisible());
    window.hide();
    EXPECT_FALSE(layer->isVisible());
}

TEST(MainWindow, LayerWidgetsMirrorTheirTargets)
{
    MainWindow window;
    QWidget* target = new QWidget(&window);
    target->setGeometry(10, 10, 50, 50);
    LayerWidget* overlay = window.AddHudLayerWidget(*target);
    EXPECT_EQ(overlay->parentWidget(), window.HudLayer());
    EXPECT_TRUE(overlay->isHidden()); // hidden until its target next shows
    window.show();                     // which shows the target
    EXPECT_TRUE(overlay->isVisible());
    target->move(25, 35);
    EXPECT_EQ(overlay->pos(), QPoint(25, 35));
    target->resize(70, 20);
    EXPECT_EQ(overlay->size(), QSize(70, 20));
    target->hide();
    EXPECT_FALSE(overlay->isVisible());

    QWidget* second = new QWidget(&window);
    LayerWidget* nested = overlay->AddLayerWidget(*second);
    EXPECT_EQ(nested->parentWidget(), overlay);
}

TEST(LayoutBaseWidget, SizeHintIsWhatWasSet)
{
    LayoutBaseWidget widget;
    EXPECT_EQ(widget.sizeHint(), QSize(-1, -1));
    widget.SetSizeHint(QSize(30, 20));
    EXPECT_EQ(widget.sizeHint(), QSize(30, 20));
}
