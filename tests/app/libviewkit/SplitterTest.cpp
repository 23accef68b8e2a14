#include "app/libviewkit/splitter.h"
#include "app/libviewkit/splitterhandle.h"
#include "app/libviewkit/splitterhandle_p.h"

#include <QElapsedTimer>
#include <QEasingCurve>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>

using namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit;

namespace {

const QString DEGREE = QString(QChar(0x00B0));

// A shown handle of the given size, so that its first resize has run.
struct Handle : ::testing::Test
{
    Handle() : spy(&handle, &SplitterHandle::RegionsUpdated)
    {
        handle.resize(800, 600);
        handle.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&handle));
        spy.clear();
    }
    SplitterHandle handle;
    QSignalSpy spy;
    SplitterHandlePrivate* d() { return handle.Private(); }
};

QWidget* ColouredPane(QWidget* parent, Qt::GlobalColor colour)
{
    auto* pane = new QWidget(parent);
    QPalette palette = pane->palette();
    palette.setColor(QPalette::Window, colour);
    pane->setPalette(palette);
    pane->setAutoFillBackground(true);
    return pane;
}

// A splitter of two coloured panes with its handle laid over them.
struct TwoPanes : ::testing::Test
{
    TwoPanes()
    {
        splitter.resize(800, 600);
        left = ColouredPane(&splitter, Qt::red);
        right = ColouredPane(&splitter, Qt::blue);
        splitter.AddWidget(left);
        splitter.AddWidget(right);
        handle = splitter.Handle(0);
        handle->setGeometry(0, 0, 800, 600);
        splitter.show();
        QCoreApplication::processEvents();
    }
    Splitter splitter;
    QWidget* left = nullptr;
    QWidget* right = nullptr;
    SplitterHandle* handle = nullptr;
};

} // namespace

TEST(SplitterHandleWidget, GeometryWaitsForTheFirstResize)
{
    SplitterHandle handle;
    QSignalSpy spy(&handle, &SplitterHandle::RegionsUpdated);
    EXPECT_TRUE(handle.Private()->angleText.isEmpty());
    EXPECT_EQ(handle.Angle(), 91);
    handle.resize(800, 600);
    handle.show();
    EXPECT_EQ(handle.CenterPoint(), QPointF(400, 300));
    EXPECT_EQ(handle.Private()->angleText, "-1" + DEGREE);
    ASSERT_EQ(spy.count(), 1);
    const auto a = spy.at(0).at(0).value<QPolygon>(), b = spy.at(0).at(1).value<QPolygon>();
    EXPECT_TRUE(a.containsPoint(QPoint(100, 300), Qt::OddEvenFill));
    EXPECT_FALSE(a.containsPoint(QPoint(700, 300), Qt::OddEvenFill));
    EXPECT_TRUE(b.containsPoint(QPoint(700, 300), Qt::OddEvenFill));
}

TEST_F(Handle, ResizeScalesTheCentreBeforeTheRegions)
{
    handle.MoveTo(QPoint(200, 150), false);
    handle.resize(400, 300);
    ASSERT_EQ(spy.count(), 1);
    const auto a = spy.at(0).at(0).value<QPolygon>();
    // The line runs through (100, 75) of the smaller widget, not through (200, 150).
    EXPECT_TRUE(a.containsPoint(QPoint(90, 75), Qt::OddEvenFill));
    EXPECT_FALSE(a.containsPoint(QPoint(110, 75), Qt::OddEvenFill));
}

TEST_F(Handle, MoveBeyondTheBorderIsClampedAndRecentred)
{
    handle.MoveTo(QPoint(900, 300), true);
    ASSERT_EQ(spy.count(), 1);
    // Clamped to (800, 300), then put on the middle of the line's part between the right and
    // top borders.
    const QPointF m = handle.CenterPoint();
    EXPECT_NEAR(m.x(), 800 + 150 / std::tan(91 * M_PI / 180), 1e-6);
    EXPECT_NEAR(m.y(), 150, 1e-6);
    const auto b = spy.at(0).at(1).value<QPolygon>();
    EXPECT_FALSE(b.containsPoint(QPoint(700, 300), Qt::OddEvenFill));

    spy.clear();
    handle.MoveTo(QPoint(200, 300), false);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_NEAR(handle.CenterPoint().x(), 200, 1e-9);
}

TEST_F(Handle, PressAndReleaseReportWorkingAndRegionsAfterPaint)
{
    // A point on the band below the centre circle (the line leans by cot 91° per pixel).
    const QPoint onBand(403, 500);
    const struct { Qt::MouseButton button; QList<bool> working; } cases[] = {
        {Qt::LeftButton, {true, false}},
        {Qt::RightButton, {false}},
    };
    for (const auto& c : cases) {
        QSignalSpy working(&handle, &SplitterHandle::SplitterWorking);
        QSignalSpy painted(&handle, &SplitterHandle::HandleUpdated);
        spy.clear();
        QTest::mousePress(&handle, c.button, {}, onBand);
        QTest::mouseRelease(&handle, c.button, {}, onBand);
        QList<bool> seen;
        for (const auto& args : working)
            seen << args.at(0).toBool();
        EXPECT_EQ(seen, c.working) << c.button;
        EXPECT_EQ(spy.count(), 0) << "regions wait for the paint";
        handle.repaint();
        EXPECT_EQ(painted.count(), 1) << c.button;
        EXPECT_EQ(spy.count(), 1) << c.button;
        handle.repaint();
        EXPECT_EQ(spy.count(), 1) << "only the paint after a release sends regions";
    }
}

TEST_F(Handle, DragShiftsTheBandAtItsAngle)
{
    const QPoint onBand(403, 500);
    QTest::mousePress(&handle, Qt::LeftButton, {}, onBand);
    for (int step = 1; step <= 10; ++step) {
        QMouseEvent move(QEvent::MouseMove, QPointF(onBand + QPoint(10 * step, 0)), Qt::LeftButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&handle, &move);
    }
    QTest::mouseRelease(&handle, Qt::LeftButton, {}, onBand + QPoint(100, 0));
    EXPECT_NEAR(handle.CenterPoint().x(), 500, 1.5);
    EXPECT_EQ(handle.Angle(), 91);
}

TEST_F(Handle, PaintsTheBandUnlessCollapsed)
{
    const QImage shown = handle.grab().toImage();
    const QColor band = shown.pixelColor(403, 500);
    EXPECT_EQ(band.alpha(), 255);
    EXPECT_NEAR(band.red(), 224, 2);
    EXPECT_EQ(shown.pixelColor(100, 300).alpha(), 0);

    handle.SetCollapse(true);
    EXPECT_TRUE(handle.IsCollapsed());
    const QImage collapsed = handle.grab().toImage();
    EXPECT_EQ(collapsed.pixelColor(403, 500).alpha(), 0);
}

TEST_F(Handle, AnimationsBlockForTheirDuration)
{
    QElapsedTimer clock;
    clock.start();
    handle.AnimateRotate(90, 10, QEasingCurve(QEasingCurve::InOutQuad));
    EXPECT_GE(clock.elapsed(), 90);
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_EQ(handle.Angle(), 90);
    EXPECT_EQ(handle.Private()->angleText, "0" + DEGREE);

    clock.restart();
    handle.AnimateMove(500, 2000, QEasingCurve(QEasingCurve::Linear));
    EXPECT_GE(clock.elapsed(), 45);
    EXPECT_NEAR(handle.CenterPoint().x(), 500, 1e-9);
    EXPECT_EQ(spy.count(), 0) << "animations send no regions";
}

TEST_F(Handle, NonPositiveSpeedsAndNoDistanceMoveAtOnce)
{
    const struct { int speed; int angle; int x; } cases[] = {{0, 45, 300}, {-20, 120, 600}, {10, 120, 600}};
    for (const auto& c : cases) {
        QElapsedTimer clock;
        clock.start();
        handle.AnimateRotate(c.angle, c.speed, QEasingCurve());
        handle.AnimateMove(c.x, c.speed, QEasingCurve());
        EXPECT_LT(clock.elapsed(), 50) << c.speed;
        EXPECT_EQ(handle.Angle(), c.angle) << c.speed;
        EXPECT_NEAR(handle.CenterPoint().x(), c.x, 1e-9) << c.speed;
    }
}

TEST(SplitterHandleWidget, DestroyingTheHandleEndsARunningAnimation)
{
    QPointer<SplitterHandle> handle = new SplitterHandle;
    handle->resize(800, 600);
    handle->show();
    QTimer::singleShot(50, [&] { delete handle.data(); });
    QElapsedTimer clock;
    clock.start();
    // 91 degrees at one degree per second would take 91 s.
    handle->AnimateRotate(0, 1, QEasingCurve());
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_TRUE(handle.isNull());
}

TEST(SplitterHandleWidget, SettingsHoldCentreFractionsAndAngle)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());

    SplitterHandle first;
    first.setObjectName("LeftRight");
    first.resize(800, 600);
    first.show();
    first.Private()->ReadSettings();
    EXPECT_EQ(first.CenterPoint(), QPointF(400, 300)) << "nothing stored yet";
    first.SetCenterPoint(QPointF(200, 150));
    first.SetAngle(120);
    first.Private()->WriteSettings();

    SplitterHandle second;
    second.setObjectName("LeftRight");
    second.resize(400, 300);
    second.show();
    second.Private()->ReadSettings();
    EXPECT_EQ(second.CenterPoint(), QPointF(100, 75));
    EXPECT_EQ(second.Angle(), 120);
    EXPECT_FALSE(second.Private()->unplaced);
    EXPECT_EQ(second.Private()->pressAngle, 120);

    SplitterHandle other;
    other.setObjectName("TopBottom");
    other.resize(400, 300);
    other.show();
    other.Private()->ReadSettings();
    EXPECT_EQ(other.Angle(), 91) << "another handle's group is its own";
}

TEST(SplitterPanes, AddingPanesCreatesHandlesBetweenThem)
{
    Splitter splitter;
    EXPECT_FALSE(splitter.AddWidget(nullptr));
    auto* a = new QWidget(&splitter);
    auto* b = new QWidget(&splitter);
    EXPECT_TRUE(splitter.AddWidget(a));
    EXPECT_EQ(splitter.Handle(0), nullptr) << "the first pane has no handle";
    EXPECT_TRUE(splitter.AddWidget(b));
    EXPECT_TRUE(splitter.AddWidget(b));
    EXPECT_NE(splitter.Handle(0), nullptr);
    EXPECT_EQ(splitter.Handle(0)->parentWidget(), &splitter);
    EXPECT_EQ(splitter.Handle(1), nullptr);
    EXPECT_EQ(splitter.Handle(-1), nullptr);

    splitter.resize(800, 600);
    splitter.show();
    EXPECT_EQ(a->size(), QSize(800, 600));
    EXPECT_EQ(b->size(), QSize(800, 600));

    const QPolygon marker(QVector<QPoint>{QPoint(1, 2)});
    QPolygon untouched = marker;
    auto* c = new QWidget(&splitter);
    EXPECT_FALSE(splitter.GetWidgetRegion(c, untouched));
    EXPECT_EQ(untouched, marker);
}

TEST_F(TwoPanes, MasksShowEachPaneOnItsSide)
{
    QPolygon first, second;
    ASSERT_TRUE(splitter.GetWidgetRegion(left, first));
    ASSERT_TRUE(splitter.GetWidgetRegion(right, second));
    EXPECT_TRUE(left->mask().contains(QPoint(100, 300)));
    EXPECT_FALSE(left->mask().contains(QPoint(700, 300)));
    EXPECT_TRUE(right->mask().contains(QPoint(700, 300)));

    const QImage picture = splitter.grab().toImage();
    EXPECT_EQ(picture.pixelColor(100, 300), QColor(Qt::red));
    EXPECT_EQ(picture.pixelColor(700, 300), QColor(Qt::blue));
    EXPECT_EQ(picture.pixelColor(100, 50), QColor(Qt::red));
    EXPECT_EQ(picture.pixelColor(700, 550), QColor(Qt::blue));
}

TEST_F(TwoPanes, CollapseWithoutAnimationPushesTheLineToAnEdge)
{
    const struct { int index; QPointF centre; QPoint shows; QWidget* TwoPanes::*visible; } cases[] = {
        {0, {0, 300}, {400, 300}, &TwoPanes::right},
        {1, {799, 300}, {400, 300}, &TwoPanes::left},
    };
    for (const auto& c : cases) {
        QSignalSpy regions(handle, &SplitterHandle::RegionsUpdated);
        QSignalSpy masks(&splitter, &Splitter::UpdateRegion);
        splitter.SetCollapsible(c.index, true, false);
        EXPECT_TRUE(handle->IsCollapsed());
        EXPECT_EQ(handle->Angle(), 90);
        EXPECT_EQ(handle->CenterPoint(), c.centre) << c.index;
        EXPECT_EQ(regions.count(), 1);
        EXPECT_EQ(masks.count(), 2);
        EXPECT_TRUE((this->*c.visible)->mask().contains(c.shows)) << c.index;

        splitter.SetCollapsible(c.index, true, false);
        EXPECT_EQ(regions.count(), 1) << "a second collapse does nothing";

        splitter.SetCollapsible(c.index, false, false);
        EXPECT_FALSE(handle->IsCollapsed());
        EXPECT_EQ(handle->Angle(), 91);
        EXPECT_NEAR(handle->CenterPoint().x(), 400, 1);
        EXPECT_EQ(regions.count(), 2);
        EXPECT_TRUE(left->mask().contains(QPoint(100, 300)));
        EXPECT_TRUE(right->mask().contains(QPoint(700, 300)));
    }
}

TEST_F(TwoPanes, AnimatedCollapseAndExpandRunInTurn)
{
    splitter.SetTranslationSpeed(4000);
    QElapsedTimer clock;
    clock.start();
    // 1 degree at 10 degrees per second, then 400 px at 4000 px per second.
    splitter.SetCollapsible(0, true, true);
    EXPECT_GE(clock.elapsed(), 180);
    EXPECT_EQ(handle->Angle(), 90);
    EXPECT_NEAR(handle->CenterPoint().x(), 0, 1e-9);
    EXPECT_TRUE(handle->IsCollapsed());

    splitter.SetCollapsible(0, false, true);
    EXPECT_EQ(handle->Angle(), 91);
    EXPECT_NEAR(handle->CenterPoint().x(), 400, 1.5);
    EXPECT_TRUE(left->mask().contains(QPoint(100, 300)));
}

TEST(SplitterPanes, ThirdPaneCollapsesOnlyThroughItsHandle)
{
    Splitter splitter;
    splitter.resize(800, 600);
    for (int i = 0; i < 3; ++i)
        splitter.AddWidget(new QWidget(&splitter));
    ASSERT_NE(splitter.Handle(1), nullptr);
    splitter.Handle(1)->setGeometry(0, 0, 800, 600);
    splitter.show();
    QSignalSpy regions(splitter.Handle(1), &SplitterHandle::RegionsUpdated);
    splitter.SetCollapsible(2, true, false);
    EXPECT_FALSE(splitter.Handle(1)->IsCollapsed());
    EXPECT_EQ(regions.count(), 0);

    splitter.Handle(1)->SetCollapse(true);
    splitter.SetCollapsible(2, false, false);
    EXPECT_FALSE(splitter.Handle(1)->IsCollapsed());
    EXPECT_EQ(regions.count(), 1);

    splitter.SetCollapsible(5, true, false);
    EXPECT_FALSE(splitter.Handle(0)->IsCollapsed());
}

TEST_F(Handle, RestingOnTheCentreShowsTheRingUntilThePointerLeavesIt)
{
    auto moveTo = [&](QPoint pos) {
        QCursor::setPos(handle.mapToGlobal(pos));
        QMouseEvent move(QEvent::MouseMove, QPointF(pos), Qt::NoButton, Qt::NoButton, {});
        QCoreApplication::sendEvent(&handle, &move);
    };
    QCursor::setPos(handle.mapToGlobal(QPoint(400, 300)));
    if (handle.mapFromGlobal(QCursor::pos()) != QPoint(400, 300))
        GTEST_SKIP() << "this platform cannot place the pointer";

    moveTo({400, 300});
    EXPECT_FALSE(d()->ringShown) << "the ring waits for the delay";
    QTRY_VERIFY_WITH_TIMEOUT(d()->ringShown, 1000);
    EXPECT_EQ(handle.grab().toImage().pixelColor(400 + 43, 300).alpha(), 255) << "the ring is drawn";

    moveTo({700, 300});
    QTRY_VERIFY_WITH_TIMEOUT(!d()->ringShown, 2000);
    QList<int> edges;
    ASSERT_EQ(d()->CalcHandleEndPoints(edges), 2);
    EXPECT_NEAR(handle.CenterPoint().y(), (d()->endPoint1.y() + d()->endPoint2.y()) / 2, 1e-6);
}

TEST_F(Handle, DragOverTheCentreCircleDoesNotMoveTheBand)
{
    const QPoint onBand(403, 500);
    QTest::mousePress(&handle, Qt::LeftButton, {}, onBand);
    const QPointF before = handle.CenterPoint();
    QMouseEvent move(QEvent::MouseMove, QPointF(405, 305), Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&handle, &move);
    EXPECT_EQ(handle.CenterPoint(), before);
    EXPECT_TRUE(d()->delayTimer->isActive());
    QTest::mouseRelease(&handle, Qt::LeftButton, {}, onBand);
}
