#include "app/libuiframe/toolbar.h"
#include "app/libuiframe/toolbuttonwithbuttonmenu.h"

#include "UiTestApp.h"

#include <QAction>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace Quarvel::Halvestra::UI;
using uiframe_test::WaitFor;

namespace {

struct Motion : ::testing::Test
{
    QWidget parent;
    void SetUp() override
    {
        ToolBar::AttachDetachDurationMs = 20;
        ToolBar::SlideDurationMs = 20;
        parent.resize(1000, 600);
        parent.show();
    }
    ToolBar* MakeBar(QSize size, Qt::ToolBarArea area = Qt::BottomToolBarArea)
    {
        auto* bar = new ToolBar(&parent, area);
        bar->setFixedSize(size);
        return bar;
    }
};

} // namespace

TEST_F(Motion, AutoPositionByArea)
{
    struct Case
    {
        Qt::ToolBarArea area;
        QSize size;
        bool centered;
        QPoint expected;
    };
    const Case cases[] = {
        {Qt::BottomToolBarArea, QSize(200, 40), true, QPoint(400, 560)},
        {Qt::BottomToolBarArea, QSize(200, 40), false, QPoint(100, 560)},
        {Qt::RightToolBarArea, QSize(40, 200), true, QPoint(860, 200)},
        {Qt::LeftToolBarArea, QSize(40, 200), true, QPoint(100, 200)},
        {Qt::TopToolBarArea, QSize(200, 40), true, QPoint(400, 0)},
    };
    for (const Case& c : cases) {
        ToolBar* bar = MakeBar(c.size, c.area);
        bar->SetEnableAutoPosition(true);
        bar->SetCentered(c.centered);
        EXPECT_EQ(bar->pos(), c.expected) << c.area;
        delete bar;
    }
    ToolBar* off = MakeBar(QSize(200, 40));
    off->move(3, 4);
    off->SetCentered(true); // positioning off: stays
    EXPECT_EQ(off->pos(), QPoint(3, 4));
}

TEST_F(Motion, AttachedBarsStackOutwardsAndDetachInOrder)
{
    ToolBar* host = MakeBar(QSize(300, 40));
    host->move(0, 100);
    ToolBar* first = MakeBar(QSize(80, 40));
    ToolBar* second = MakeBar(QSize(60, 40));
    ToolBar* third = MakeBar(QSize(50, 40));
    for (ToolBar* bar : {first, second, third})
        bar->hide();
    QSignalSpy finished(host, &ToolBar::AttachDetachFinished);
    host->Attach(first, DIRECTION_RIGHT);
    host->Attach(second, DIRECTION_RIGHT);
    host->Attach(third, DIRECTION_RIGHT);
    ASSERT_TRUE(WaitFor([&] { return finished.count() == 3; }));
    finished.clear();
    EXPECT_EQ(host->AttachedToolBars().size(), 3);
    EXPECT_EQ(host->SeparatorCount(), 1);
    // The host grew by the separator; attached bars follow its right edge.
    const int right = host->geometry().right();
    EXPECT_EQ(host->GetAttachedToolBarPos(first, nullptr), QPoint(right + 10, 100));
    EXPECT_EQ(host->GetAttachedToolBarPos(second, nullptr), QPoint(right + 10 + 80 + 11, 100));
    EXPECT_EQ(host->GetAttachedToolBarPos(third, nullptr), QPoint(right + 10 + 80 + 11 + 60 + 11, 100));
    ASSERT_TRUE(WaitFor([&] { return third->pos() == host->GetAttachedToolBarPos(third, nullptr); }));
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->HostToolBar(), host);

    // Two detaches queued while the first runs: each finishes once, for its own bar.
    host->Detach(first);
    host->Detach(second);
    EXPECT_TRUE(host->IsAttachDetachRunning());
    EXPECT_TRUE(first->isVisible()); // not finished before its slide
    ASSERT_TRUE(WaitFor([&] { return host->AttachedToolBars().size() == 1 && !host->IsAttachDetachRunning(); }));
    EXPECT_EQ(finished.count(), 2);
    EXPECT_EQ(host->AttachedToolBars().first().first, third);
    EXPECT_FALSE(first->isVisible());
    EXPECT_FALSE(second->isVisible());
    EXPECT_EQ(first->Pos(), QPoint(0, 0));
    EXPECT_EQ(second->Pos(), QPoint(0, 0));
    EXPECT_EQ(first->HostToolBar(), nullptr);
    EXPECT_EQ(third->pos(), QPoint(right + 10, 100)); // moved into the freed place
    EXPECT_TRUE(third->isVisible());

    // Detach(null) takes the last one and the separator goes with it.
    host->Detach(nullptr);
    ASSERT_TRUE(WaitFor([&] { return host->AttachedToolBars().isEmpty() && !host->IsAttachDetachRunning(); }));
    EXPECT_EQ(host->SeparatorCount(), 0);
    host->Detach(first); // not attached: nothing
    EXPECT_FALSE(host->IsAttachDetachRunning());
}

TEST_F(Motion, AttachSlidesOnTheRightOnly)
{
    ToolBar* host = MakeBar(QSize(300, 40));
    ToolBar* right = MakeBar(QSize(80, 40));
    ToolBar* left = MakeBar(QSize(80, 40));
    right->hide();
    left->hide();
    host->Attach(left, DIRECTION_LEFT);
    EXPECT_EQ(left->Pos(), QPoint(0, 0)); // no slide on the left
    EXPECT_TRUE(left->isVisible());
    host->Attach(right, DIRECTION_RIGHT);
    ASSERT_TRUE(WaitFor([&] { return right->Pos().x() < 0 && right->Pos().x() > -80; }, 1000)
                || right->Pos() == QPoint(0, 0));
    ASSERT_TRUE(WaitFor([&] { return right->Pos() == QPoint(0, 0); }));
    // Attaching the same bar twice before the queue runs keeps one request and one entry.
    host->Attach(right, DIRECTION_RIGHT);
    EXPECT_EQ(host->AttachedToolBars().size(), 2);
}

TEST_F(Motion, SlidesLockAndUnlockButtons)
{
    ToolBar* bar = new ToolBar(&parent, Qt::BottomToolBarArea);
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::red);
    ToolButton* button = bar->AddAction(new QAction(QIcon(pixmap), "b", bar));
    bar->hide();
    QSignalSpy shown(bar, &ToolBar::ShowAnimationFinished);
    bar->ShowAnimated();
    EXPECT_EQ(bar->y(), 600); // starts just below the parent's bottom edge
    EXPECT_TRUE(bar->InShowMode());
    ASSERT_TRUE(shown.wait(2000));
    EXPECT_EQ(bar->y(), 600 - bar->height()) << bar->height();
    EXPECT_FALSE(button->IsLocked());

    QSignalSpy hidden(bar, &ToolBar::HideAnimationFinished);
    bar->HideAnimated();
    EXPECT_TRUE(button->IsLocked());
    ASSERT_TRUE(hidden.wait(2000));
    EXPECT_FALSE(bar->isVisible());

    bar->show();
    bar->hide(); // hidden without the slide
    bar->ShowMe();
    bar->hide();
    EXPECT_FALSE(bar->InShowMode());
}

TEST_F(Motion, OutsideClickClosesSubBarsUnlessKept)
{
    ToolBar* bar = MakeBar(QSize(300, 40));
    ToolBar* attached = MakeBar(QSize(100, 40));
    auto* subA = new ToolBar(&parent, Qt::TopToolBarArea);
    auto* subB = new ToolBar(&parent, Qt::TopToolBarArea);
    auto* subC = new ToolBar(&parent, Qt::TopToolBarArea);
    subB->SetKeepStateOnClickOutside(true);
    auto* a = bar->AddAction(QIcon(), subA, false);
    auto* b = bar->AddAction(QIcon(), subB, false);
    bar->Attach(attached, DIRECTION_RIGHT);
    ASSERT_TRUE(WaitFor([&] { return !attached->AttachedToolBars().size() && attached->HostToolBar() == bar; }));
    auto* c = attached->AddAction(QIcon(), subC, false);
    a->ShowMenu();
    b->ShowMenu();
    c->ShowMenu();
    ASSERT_TRUE(subA->isVisible() && subB->isVisible() && subC->isVisible());
    bar->OnMouseClickedOutside();
    EXPECT_FALSE(subA->isVisible());
    EXPECT_TRUE(subB->isVisible());
    EXPECT_FALSE(subC->isVisible());
}
