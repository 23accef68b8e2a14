#include "app/libuiframe/arrowedwindow.h"

#include "UiTestApp.h"

#include <QGraphicsDropShadowEffect>
#include <QLayout>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

using namespace Quarvel::Halvestra::UI;
using uiframe_test::Grab;

namespace {

QWidget* MakeContent(int w, int h, QColor color = QColor(255, 0, 0))
{
    auto* content = new QWidget;
    content->setFixedSize(w, h);
    QPalette palette = content->palette();
    palette.setColor(QPalette::Window, color);
    content->setPalette(palette);
    return content;
}

struct Fixture : ::testing::Test
{
    ArrowedWindow window;
    void Attach(int w, int h, QColor color = QColor(255, 0, 0)) { window.AttachWidget(MakeContent(w, h, color)); }
};

} // namespace

TEST_F(Fixture, TopArrowOnHundredByFortyContentGivesKnownGeometry)
{
    Attach(100, 40);
    window.SetArrow(ARROW_TOP, 10, false, 90, 90, true, 0);

    ArrowedWindow::SArrowParam current;
    ASSERT_TRUE(window.GetCurrentArrowParam(current));
    EXPECT_EQ(current.anchor, QPoint(49, 0));
    EXPECT_EQ(current.angle, 270);
    EXPECT_EQ(window.size(), QSize(123, 68));
    EXPECT_EQ(window.GetArrowPoint(), QPoint(60, 6));
    EXPECT_EQ(window.GetBounds(), QRect(6, 11, 110, 50));
    EXPECT_EQ(window.layout()->contentsMargins(), QMargins(11, 16, 12, 12));
    // The outline's box starts at the body margin on the left and top.
    EXPECT_EQ(window.Outline().boundingRect().toAlignedRect().topLeft(), QPoint(6, 6));
}

TEST_F(Fixture, PictureShowsBodyArrowAndBand)
{
    Attach(100, 40);
    window.SetBorder(QColor(0, 255, 0), 1);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(0, 0, 255));
    window.setPalette(palette);
    window.SetArrow(ARROW_TOP, 10, false, 90, 90, true, 0);
    window.SetPartialBackgroundColor(true, QRect(0, 10, 100, 5), QColor(255, 255, 0));

    const QImage image = Grab(window);
    ASSERT_EQ(image.size(), QSize(123, 68));
    const QRgb fill = qRgb(255, 0, 0), outside = qRgb(0, 0, 255), band = qRgb(255, 255, 0);
    EXPECT_EQ(image.pixel(8, 40), fill);      // body rim left of the content
    EXPECT_EQ(image.pixel(60, 12), fill);     // inside the arrow triangle
    EXPECT_EQ(image.pixel(50, 8), outside);   // beside the arrow, above the body
    EXPECT_EQ(image.pixel(1, 1), outside);    // outside the outline
    EXPECT_EQ(image.pixel(120, 65), outside); // right of the body
    EXPECT_EQ(image.pixel(10, 28), band);     // band rows 26 to 30 across the body
    EXPECT_EQ(image.pixel(10, 32), fill);
    // The border line runs along the body's left edge.
    const QColor edge = image.pixelColor(6, 40);
    EXPECT_GT(edge.green(), 150);
    EXPECT_LT(edge.blue(), 100);
}

TEST_F(Fixture, NearlyTransparentContentIsDrawnOnHalfWhite)
{
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(0, 0, 0));
    window.setPalette(palette);
    auto rimPixel = [this](QColor contentColor) {
        Attach(40, 20, contentColor);
        window.SetArrow(ARROW_LEFT, 10, false, 0, 90, true, 0);
        const QImage image = Grab(window);
        return image.pixelColor(window.GetBounds().left() + 2, window.GetBounds().center().y());
    };
    const QColor belowLimit = rimPixel(QColor(200, 0, 0, 30)); // white at alpha 128 over black
    EXPECT_NEAR(belowLimit.red(), 128, 3);
    EXPECT_NEAR(belowLimit.green(), 128, 3);
    const QColor atLimit = rimPixel(QColor(200, 0, 0, 50)); // used as it is
    EXPECT_NEAR(atLimit.red(), 200 * 50 / 255, 3);
    EXPECT_EQ(atLimit.green(), 0);
}

TEST_F(Fixture, AngleAndAnchorRules)
{
    Attach(100, 40);
    struct Case
    {
        EArrowPosition position;
        bool custom;
        int angle;
        int offset;
        QPoint anchor;
        int resultAngle;
    };
    const Case cases[] = {
        {ARROW_TOP, false, 0, 60, QPoint(49, 0), 270},   // offset leaving the content is ignored
        {ARROW_TOP, false, 0, 20, QPoint(69, 0), 270},
        {ARROW_LEFT, true, 45, 0, QPoint(0, 19), 180},
        {ARROW_RIGHT, true, 300, 0, QPoint(99, 19), 300},
        {ARROW_RIGHT, true, 90, 0, QPoint(99, 19), 0},
        {ARROW_BOTTOM, true, 200, 0, QPoint(49, 39), 90},
        {ARROW_BOTTOM, true, 100, 0, QPoint(49, 39), 100},
        {ARROW_TOP_RIGHT, true, 100, 0, QPoint(99, 0), 270},   // top-edge rule
        {ARROW_BOTTOM_RIGHT, true, 100, 0, QPoint(99, 39), 0}, // right-edge rule
        {ARROW_TOP_LEFT, false, 0, 0, QPoint(0, 0), 225},
        {ARROW_BOTTOM_LEFT, false, 0, 0, QPoint(0, 39), 135},
    };
    for (const Case& c : cases) {
        ArrowedWindow::SArrowParam param(c.position, 10, c.custom, c.angle, 90, true, c.offset);
        QSize size;
        QPoint tip;
        ASSERT_TRUE(window.GetArrowWindowSize(param, size, tip));
        EXPECT_EQ(param.anchor, c.anchor) << c.position;
        EXPECT_EQ(param.angle, c.resultAngle) << c.position;
        EXPECT_EQ(size, window.size());
        EXPECT_EQ(tip, window.GetArrowPoint());
    }
}

TEST_F(Fixture, ArrowListRules)
{
    const QSize before = window.size();
    // A fresh window: AddArrow appends, keeps the default bottom arrow and lays nothing out.
    window.AddArrow(ARROW_LEFT, 10, false, 0, 90, true, 0);
    EXPECT_EQ(window.GetArrowParams().size(), 2);
    ArrowedWindow::SArrowParam current;
    window.GetCurrentArrowParam(current);
    EXPECT_EQ(current.position, ARROW_BOTTOM);
    EXPECT_EQ(window.size(), before);

    Attach(60, 30);
    window.SetArrow(ARROW_TOP, 10, false, 0, 90, true, 0);
    const QSize laidOut = window.size();
    window.SetArrow(ARROW_NONE, 10, false, 0, 90, true, 0);
    EXPECT_EQ(window.GetArrowParams().size(), 1);
    EXPECT_EQ(window.size(), laidOut);
    window.GetCurrentArrowParam(current);
    EXPECT_EQ(current.position, ARROW_TOP);

    // A generated arrow made current joins the list on the next read.
    ArrowedWindow::SArrowParam generated(ARROW_RIGHT, 10, false, 0, 90, true, 0);
    QSize size;
    QPoint tip;
    ASSERT_TRUE(window.GetArrowWindowSize(generated, size, tip));
    const auto& list = window.GetArrowParams();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list.last(), generated);
    ArrowedWindow::SArrowParam none(ARROW_NONE, 10, false, 0, 90, true, 0);
    EXPECT_FALSE(window.GetArrowWindowSize(none, size, tip));
}

TEST_F(Fixture, WithoutContentNothingIsLaidOut)
{
    ArrowedWindow::SArrowParam param(ARROW_TOP, 10, false, 0, 90, true, 0);
    QSize size(7, 7);
    QPoint tip(3, 3);
    EXPECT_FALSE(window.GetArrowWindowSize(param, size, tip));
    EXPECT_EQ(size, QSize(7, 7));
    EXPECT_EQ(tip, QPoint(3, 3));
    EXPECT_EQ(window.DetachWidget(), nullptr);
}

TEST_F(Fixture, ClosedArrowFallsBackToArrowlessSize)
{
    Attach(100, 40);
    window.SetArrow(ARROW_TOP, 10, false, 0, 0, true, 0); // spread 0: never a proper triangle
    // The fixed-size layout settles the window at the content plus the body margin 6 all round.
    EXPECT_EQ(window.layout()->contentsMargins(), QMargins(6, 6, 6, 6));
    EXPECT_EQ(window.size(), QSize(112, 52));
    EXPECT_EQ(window.GetArrowPoint(), QPoint(49, -10));
    EXPECT_EQ(window.GetBounds(), QRect(0, 0, 100, 40));
}

TEST_F(Fixture, WindowFollowsItsContent)
{
    QWidget* content = MakeContent(60, 30);
    window.AttachWidget(content);
    window.SetArrow(ARROW_LEFT, 10, false, 0, 90, true, 0);
    window.show();
    ASSERT_TRUE(window.isVisible());
    const QSize small = window.size();

    content->setFixedSize(80, 30); // visible: relaid at once
    EXPECT_EQ(window.size(), small + QSize(20, 0));

    content->hide();
    EXPECT_FALSE(window.isVisible());
    content->setFixedSize(80, 50); // hidden: relaid at the next show
    window.show();
    EXPECT_TRUE(content->isVisible());
    EXPECT_EQ(window.size(), small + QSize(20, 20));

    EXPECT_EQ(window.DetachWidget(), content);
    EXPECT_EQ(window.InternalWidget(), nullptr);
    EXPECT_FALSE(content->isVisible());
    delete content;
}

TEST_F(Fixture, ShadowCanBeTurnedOffAndOnAgain)
{
    EXPECT_EQ(window.graphicsEffect(), nullptr);
    window.EnableShadow(true);
    ASSERT_NE(window.graphicsEffect(), nullptr);
    window.GetShadow()->setBlurRadius(4);
    window.EnableShadow(false);
    EXPECT_EQ(window.graphicsEffect(), nullptr);
    ASSERT_NE(window.GetShadow(), nullptr);
    window.EnableShadow(true);
    auto* effect = qobject_cast<QGraphicsDropShadowEffect*>(window.graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->blurRadius(), 4);
    EXPECT_EQ(effect->color(), QColor(192, 192, 192, 166));
}

TEST_F(Fixture, AsAWindowOfItsOwnItKeepsToItsOutline)
{
    Attach(100, 40);
    window.SetArrow(ARROW_TOP, 10, false, 90, 90, true, 0);
    ASSERT_TRUE(window.isWindow());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QWindow* handle = window.windowHandle();
    ASSERT_NE(handle, nullptr);
    // The body and the arrow's tip take input; the corners beside the arrow do not.
    ASSERT_TRUE(QTest::qWaitFor([&] { return handle->mask().contains(window.GetBounds().center()); }));
    EXPECT_TRUE(handle->mask().contains(window.GetArrowPoint() + QPoint(0, 2)));
    EXPECT_FALSE(handle->mask().contains(QPoint(1, 1)));
    EXPECT_FALSE(handle->mask().contains(QPoint(window.width() - 2, 2)));
}
