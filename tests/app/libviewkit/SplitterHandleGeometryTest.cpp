#include "app/libviewkit/splitterhandle_p.h"

#include <QLoggingCategory>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>

using namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit;

namespace {

QStringList messages;

void Collect(QtMsgType, const QMessageLogContext&, const QString& text)
{
    messages << text;
}

struct Geometry : ::testing::Test
{
    Geometry() : d(&widget)
    {
        widget.resize(800, 600);
        d.UpdateBorders();
    }
    void Place(QPointF centre, int angle)
    {
        d.centerPoint = centre;
        d.angle = angle;
        d.OnAngleChanged();
        d.CalcRegions();
    }
    QWidget widget;
    SplitterHandlePrivate d;
};

} // namespace

TEST(SplitterHandleAngle, TextsOfTheTilt)
{
    const struct { int angle; const char* text; } cases[] = {
        {90, "0"}, {91, "-1"}, {0, "+90"}, {180, "-90"}, {270, "-180"}, {271, "+179"}, {359, "+91"}, {45, "+45"},
        {120, "-30"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitterHandlePrivate::AngleText(c.angle), QString::fromLatin1(c.text) + QChar(0x00B0)) << c.angle;
}

TEST_F(Geometry, NearlyUprightLineEndPointsAndRegions)
{
    Place(QPointF(400, 300), 91);
    QList<int> edges;
    ASSERT_EQ(d.CalcHandleEndPoints(edges), 2);
    EXPECT_EQ(edges, (QList<int>{1, 3}));
    EXPECT_NEAR(d.endPoint1.x(), 405.236, 1e-3);
    EXPECT_DOUBLE_EQ(d.endPoint1.y(), 600);
    EXPECT_NEAR(d.endPoint2.x(), 394.764, 1e-3);
    d.SetCenterPoint();
    EXPECT_NEAR(d.centerPoint.x(), 400, 1e-9);
    EXPECT_NEAR(d.centerPoint.y(), 300, 1e-9);
    // Region A left of the line, region B right of it.
    EXPECT_TRUE(d.regionA.containsPoint(QPoint(100, 300), Qt::OddEvenFill));
    EXPECT_FALSE(d.regionA.containsPoint(QPoint(700, 300), Qt::OddEvenFill));
    EXPECT_TRUE(d.regionB.containsPoint(QPoint(700, 300), Qt::OddEvenFill));
    EXPECT_FALSE(d.regionB.containsPoint(QPoint(100, 300), Qt::OddEvenFill));
    EXPECT_EQ(d.angleText, QStringLiteral("-1\u00B0"));
}

TEST_F(Geometry, RegionSidesFollowTheDirection)
{
    // Region A always lies left of the direction (cos a, -sin a) as seen on screen.
    const struct { int angle; QPoint inA; QPoint inB; } cases[] = {
        {0, {400, 100}, {400, 500}},   {180, {400, 500}, {400, 100}}, {90, {100, 300}, {700, 300}},
        {270, {700, 300}, {100, 300}}, {45, {100, 100}, {700, 500}},  {-90, {700, 300}, {100, 300}},
    };
    for (const auto& c : cases) {
        Place(QPointF(400, 300), c.angle);
        EXPECT_TRUE(d.regionA.containsPoint(c.inA, Qt::OddEvenFill)) << c.angle;
        EXPECT_TRUE(d.regionB.containsPoint(c.inB, Qt::OddEvenFill)) << c.angle;
        EXPECT_FALSE(d.regionA.containsPoint(c.inB, Qt::OddEvenFill)) << c.angle;
    }
}

TEST_F(Geometry, LineThroughACornerTakesItOnce)
{
    // From (0, 600) up to (600, 0): 45 degrees through the bottom-left corner.
    Place(QPointF(300, 300), 45);
    QList<int> edges;
    ASSERT_EQ(d.CalcHandleEndPoints(edges), 2);
    EXPECT_EQ(edges, (QList<int>{0, 3}));
    EXPECT_NEAR(d.endPoint1.x(), 0, 1e-9);
    EXPECT_NEAR(d.endPoint1.y(), 600, 1e-9);
    EXPECT_NEAR(d.endPoint2.x(), 600, 1e-9);
    EXPECT_NEAR(d.endPoint2.y(), 0, 1e-9);
    EXPECT_TRUE(d.regionA.containsPoint(QPoint(100, 100), Qt::OddEvenFill));
    EXPECT_TRUE(d.regionB.containsPoint(QPoint(700, 500), Qt::OddEvenFill));
}

TEST_F(Geometry, LineMissingTheWidgetKeepsTheRegions)
{
    Place(QPointF(400, 300), 91);
    const QPolygon a = d.regionA, b = d.regionB;
    messages.clear();
    QLoggingCategory::setFilterRules(QStringLiteral("veskaro.toolkit.debug=true"));
    const QtMessageHandler previous = qInstallMessageHandler(Collect);
    Place(QPointF(400, -3000), 0);
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    EXPECT_TRUE(messages.contains(QStringLiteral("Not enough intersection points found @ CalcHandleEndPoints()...")));
    EXPECT_TRUE(messages.contains(QStringLiteral("ERROR in calcuating the widget regions.")));
    EXPECT_EQ(d.regionA, a);
    EXPECT_EQ(d.regionB, b);
}

TEST_F(Geometry, BandClipsToTheWidgetAndTakesCoveredCorners)
{
    Place(QPointF(400, 300), 90);
    QRectF bounds = d.handleBounds.boundingRect();
    EXPECT_NEAR(bounds.left(), 395, 1e-9);
    EXPECT_NEAR(bounds.right(), 405, 1e-9);
    EXPECT_NEAR(bounds.top(), 0, 1e-9);
    EXPECT_NEAR(bounds.bottom(), 600, 1e-9);
    // A wide band along the diagonal near the top-left corner covers that corner.
    d.handleWidth = 200;
    Place(QPointF(40, 40), 135);
    bool hasCorner = false;
    for (const QPointF& p : d.handleBounds)
        hasCorner = hasCorner || p == QPointF(0, 0);
    EXPECT_TRUE(hasCorner);
}

TEST_F(Geometry, KnobSetsTheAngleFromThePointer)
{
    Place(QPointF(400, 300), 91);
    const struct { QPointF pointer; int angle; } cases[] = {
        {{300, 300}, 0}, {{400, 400}, 90}, {{500, 300}, 180}, {{400, 200}, 270}, {{400, 300}, 270},
    };
    for (const auto& c : cases) {
        d.CalcSliderPos(c.pointer);
        EXPECT_EQ(d.angle, c.angle);
        if (c.pointer != d.centerPoint) {
            // The knob sits on the ring between the centre and the pointer.
            const QLineF toKnob(d.centerPoint, d.sliderCenter), toPointer(d.centerPoint, c.pointer);
            EXPECT_NEAR(toKnob.length(), 42.5, 1e-9);
            EXPECT_NEAR(toKnob.angleTo(toPointer), 0, 1e-6);
        }
    }
}

TEST_F(Geometry, DraggingShiftsTheBandAtItsAngle)
{
    const struct { int angle; QPointF move; QPointF shift; } cases[] = {
        {90, {12, 7}, {12, 0}}, {0, {12, 7}, {0, 7}}, {180, {5, -9}, {0, -9}}, {45, {10, 6}, {16, 0}},
    };
    for (const auto& c : cases) {
        Place(QPointF(400, 300), c.angle);
        QList<int> edges;
        d.CalcHandleEndPoints(edges);
        const QPointF before = d.centerPoint;
        d.BeginDrag(QPointF(400, 300));
        EXPECT_FALSE(d.DragBand(QPointF(400, 300) + c.move));
        EXPECT_NEAR(d.centerPoint.x() - before.x(), c.shift.x(), 1e-6) << c.angle;
        EXPECT_NEAR(d.centerPoint.y() - before.y(), c.shift.y(), 1e-6) << c.angle;
        EXPECT_TRUE(d.DragBand(QPointF(400, 300) + c.move * 2)) << c.angle;
    }
}

TEST_F(Geometry, ValidationClampsAndRecentring)
{
    const struct { QPointF centre; bool margins; bool ok; QPointF result; } cases[] = {
        {{400, 300}, true, true, {400, 300}}, {{5, 300}, true, false, {11, 300}},
        {{790, 300}, true, false, {779, 300}}, {{790, 300}, false, true, {790, 300}},
        {{900, 300}, false, false, {800, 300}}, {{400, 595}, false, false, {400, 579}},
    };
    for (const auto& c : cases) {
        d.centerPoint = c.centre;
        EXPECT_EQ(d.ValidateHandleCenterPosition(c.margins), c.ok) << c.centre.x();
        EXPECT_EQ(d.centerPoint, c.result) << c.centre.x();
    }
    // Clamped to (800, 200); at 45 degrees that line leaves the widget at (800, 200) and (400, 600).
    d.angle = 45;
    d.centerPoint = QPointF(900, 200);
    EXPECT_FALSE(d.ValidateHandleCenterPosition(false));
    d.ResetCenterPoint();
    EXPECT_NEAR(d.centerPoint.x(), 600, 1e-9);
    EXPECT_NEAR(d.centerPoint.y(), 400, 1e-9);
}

TEST_F(Geometry, HitShapes)
{
    Place(QPointF(400, 300), 90);
    EXPECT_TRUE(d.GetHandlePath().intersects(d.GetCursorPath(QPoint(408, 100))));
    EXPECT_FALSE(d.GetHandlePath().intersects(d.GetCursorPath(QPoint(420, 100))));
    // The centre circle belongs to the handle only while the ring is hidden.
    EXPECT_TRUE(d.GetHandlePath().contains(QPointF(407, 307)));
    d.ringShown = true;
    EXPECT_FALSE(d.GetHandlePath().contains(QPointF(407, 307)));
    EXPECT_TRUE(d.GetOuterRingPath().contains(QPointF(445, 300)));
    EXPECT_FALSE(d.GetInnerRingPath().contains(QPointF(445, 300)));
}
