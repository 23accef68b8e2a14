#include "app/libeditspace/gridlayout.h"

#include <QGraphicsRectItem>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin::GridLayout;

namespace {

// A rectangle item whose bounding rectangle is exactly (0, 0, w, h).
class Box : public QGraphicsItem
{
public:
    Box(qreal w, qreal h) : size(w, h) {}
    QRectF boundingRect() const override { return QRectF(QPointF(0, 0), size); }
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}
    QSizeF size;
};

void ExpectRect(const QRectF& actual, const QRectF& expected)
{
    EXPECT_DOUBLE_EQ(actual.x(), expected.x());
    EXPECT_DOUBLE_EQ(actual.y(), expected.y());
    EXPECT_DOUBLE_EQ(actual.width(), expected.width());
    EXPECT_DOUBLE_EQ(actual.height(), expected.height());
}

} // namespace

TEST(GridLayout, WorkedExamplePlacesCentreAndAllFourBands)
{
    GridLayout layout;
    Box centre(100, 50);
    // One item per band, each shaped to fill its band so its placement shows the band.
    Box top(1000, 95), bottom(1000, 95), left(95, 400), right(95, 400);
    layout.AppendItem(centre, GridLayout::Center);
    layout.AppendItem(top, GridLayout::Top);
    layout.AppendItem(bottom, GridLayout::Bottom);
    layout.AppendItem(left, GridLayout::Left);
    layout.AppendItem(right, GridLayout::Right);
    ASSERT_TRUE(layout.Run(QRectF(0, 0, 1000, 600)));

    EXPECT_DOUBLE_EQ(centre.scale(), 8.0);
    EXPECT_EQ(centre.pos(), QPointF(100, 100));
    struct Case {
        const char* name;
        Box* item;
        QRectF band;
    };
    const std::vector<Case> cases = {
        {"top", &top, {0, 0, 1000, 95}},
        {"bottom", &bottom, {0, 505, 1000, 95}},
        {"left", &left, {0, 100, 95, 400}},
        {"right", &right, {905, 100, 95, 400}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(c.item->scale(), 1.0);
        ExpectRect(c.item->mapRectToParent(c.item->boundingRect()), c.band);
    }
    // The centre box (95, 95)-(905, 505) plus the four bands covers the whole rectangle.
    ExpectRect(layout.GetBoundingRect(), QRectF(0, 0, 1000, 600));
}

TEST(GridLayout, RowIsScaledCentredAndPushedAgainstTheCentre)
{
    GridLayout layout;
    Box centre(100, 50);
    Box a(10, 10), b(10, 10), c(10, 10);
    layout.AppendItem(centre, GridLayout::Center);
    layout.AppendItem(b, GridLayout::Top);
    layout.AppendItem(c, GridLayout::Top);
    layout.PrependItem(a, GridLayout::Top);
    EXPECT_EQ(layout.GetCount(GridLayout::Top), 3);
    EXPECT_EQ(layout.GetCount(GridLayout::Left), 0);
    ASSERT_TRUE(layout.Run(QRectF(0, 0, 1000, 600)));
    // k = min(996 / 30, 95 / 10) = 9.5; the 289 wide row starts at 355.5; items end at y = 95.
    const double xs[] = {355.5, 355.5 + 95 + 2, 355.5 + 2 * (95 + 2)};
    Box* items[] = {&a, &b, &c};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(items[i]->scale(), 9.5);
        EXPECT_DOUBLE_EQ(items[i]->x(), xs[i]);
        EXPECT_DOUBLE_EQ(items[i]->y(), 0.0);
    }
    // Only the top band counts beside the centre box.
    ExpectRect(layout.GetBoundingRect(), QRectF(95, 0, 810, 505));
}

TEST(GridLayout, CentreOnlyAndDegenerateRectangles)
{
    struct Case {
        const char* name;
        QRectF rect;
        double scale;
        QPointF pos;
        QRectF bounds;
    };
    // Centre 100 x 50: in (0, 0, 1000, 600) the bounding box is the centre box; a rectangle
    // without area lays the item out in its own bounding rectangle at 0.8 of its width.
    const std::vector<Case> cases = {
        {"rect", {0, 0, 1000, 600}, 8.0, {100, 100}, {95, 95, 810, 410}},
        {"empty", {}, 0.8, {10, 5}, {5, 0, 90, 50}},
        {"zero width", {0, 0, 0, 300}, 0.8, {10, 5}, {5, 0, 90, 50}},
        {"negative height", {0, 0, 300, -2}, 0.8, {10, 5}, {5, 0, 90, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GridLayout layout;
        Box centre(100, 50);
        layout.AppendItem(centre, GridLayout::Center);
        ASSERT_TRUE(layout.Run(c.rect));
        EXPECT_DOUBLE_EQ(centre.scale(), c.scale);
        EXPECT_EQ(centre.pos(), c.pos);
        ExpectRect(layout.GetBoundingRect(), c.bounds);
    }
}

TEST(GridLayout, RefusesWithoutExactlyOneCentreItem)
{
    GridLayout layout;
    Box first(100, 50), second(100, 50), band(10, 10);
    layout.AppendItem(band, GridLayout::Top);
    EXPECT_FALSE(layout.Run(QRectF(0, 0, 1000, 600)));
    layout.AppendItem(first, GridLayout::Center);
    ASSERT_TRUE(layout.Run(QRectF(0, 0, 1000, 600)));
    const QRectF before = layout.GetBoundingRect();
    layout.AppendItem(second, GridLayout::Center);
    first.setPos(1, 2);
    EXPECT_FALSE(layout.Run(QRectF(0, 0, 500, 500)));
    EXPECT_EQ(first.pos(), QPointF(1, 2));
    EXPECT_EQ(second.pos(), QPointF(0, 0));
    EXPECT_EQ(layout.GetBoundingRect(), before);
}

TEST(GridLayout, ItemsWithoutAreaAndBandsWithoutRoomAreSkipped)
{
    // A zero-height item in a row is left alone and the others still fit; a zero-size centre
    // item cannot be laid out.
    {
        GridLayout layout;
        Box centre(100, 50), flat(10, 0), good(10, 10);
        layout.AppendItem(centre, GridLayout::Center);
        layout.AppendItem(flat, GridLayout::Bottom);
        layout.AppendItem(good, GridLayout::Bottom);
        ASSERT_TRUE(layout.Run(QRectF(0, 0, 1000, 600)));
        EXPECT_DOUBLE_EQ(flat.scale(), 1.0);
        EXPECT_EQ(flat.pos(), QPointF(0, 0));
        EXPECT_DOUBLE_EQ(good.scale(), 9.5);
        EXPECT_DOUBLE_EQ(good.y(), 505.0);
        EXPECT_TRUE(qIsFinite(good.x()));
    }
    {
        GridLayout layout;
        Box centre(0, 50);
        layout.AppendItem(centre, GridLayout::Center);
        EXPECT_FALSE(layout.Run(QRectF(0, 0, 1000, 600)));
        EXPECT_DOUBLE_EQ(centre.scale(), 1.0);
    }
    // A centre item that fills the rectangle leaves the side bands no room: their items keep
    // their scale and the bounding box is the centre box alone.
    {
        GridLayout layout;
        layout.SetCenterItemScale(1.0);
        Box centre(100, 50), side(10, 10);
        layout.AppendItem(centre, GridLayout::Center);
        layout.AppendItem(side, GridLayout::Left);
        ASSERT_TRUE(layout.Run(QRectF(0, 0, 100, 50)));
        EXPECT_DOUBLE_EQ(side.scale(), 1.0);
        ExpectRect(layout.GetBoundingRect(), QRectF(-5, -5, 110, 60));
    }
}

TEST(GridLayout, MarginAndSpacingSettersChangeThePlacement)
{
    GridLayout layout;
    layout.SetCenterItemMargin(10);
    layout.SetCenterItemScale(0.5);
    layout.SetVerticalSpacing(4);
    Box centre(100, 50), a(10, 10), b(10, 10);
    layout.AppendItem(centre, GridLayout::Center);
    layout.AppendItem(a, GridLayout::Right);
    layout.AppendItem(b, GridLayout::Right);
    ASSERT_TRUE(layout.Run(QRectF(0, 0, 400, 400)));
    // Centre 200 x 100 at (100, 150); right band (310, 150, 90, 100):
    // k = min((100 - 4) / 20, 90 / 10) = 4.8; the 100 high column fills the band, left-aligned.
    EXPECT_EQ(centre.pos(), QPointF(100, 150));
    EXPECT_DOUBLE_EQ(a.scale(), 4.8);
    EXPECT_DOUBLE_EQ(a.x(), 310.0);
    EXPECT_DOUBLE_EQ(a.y(), 150.0);
    EXPECT_DOUBLE_EQ(b.y(), 150.0 + 48 + 4);
    ExpectRect(layout.GetBoundingRect(), QRectF(90, 140, 220 + 90, 120));
}
