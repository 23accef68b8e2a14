#include "app/libuiframe/arrowedwindow.h"
#include "app/libuiframe/mainwindow.h"
#include "app/libuiframe/util.h"
#include "app/libuiframe/widgetposcalculator.h"

#include "UiTestApp.h"

#include <gtest/gtest.h>

using namespace Quarvel::Halvestra::UI;

namespace {

struct Placement : ::testing::Test
{
    MainWindow window;
    QWidget* ref = nullptr;
    QWidget* popup = nullptr;
    WidgetPosCalculator calc;

    void SetUp() override
    {
        window.resize(1000, 800);
        ref = new QWidget(&window);
        ref->setGeometry(100, 50, 40, 20);
        popup = new QWidget(&window);
        popup->resize(60, 30);
        calc.SetWidget(popup);
        calc.SetRefWidget(ref);
    }
};

QList<EDirection> Completed(QList<EDirection> list)
{
    WidgetPosCalculator calc;
    calc.SetDirections(list);
    return calc.Directions();
}

} // namespace

TEST(WidgetPosCalculatorDirections, PriorityListIsCompleted)
{
    using L = QList<EDirection>;
    EXPECT_EQ(Completed({DIRECTION_TOP}), (L{DIRECTION_TOP, DIRECTION_BOTTOM, DIRECTION_LEFT, DIRECTION_RIGHT}));
    EXPECT_EQ(Completed({DIRECTION_BOTTOM}), (L{DIRECTION_BOTTOM, DIRECTION_TOP, DIRECTION_LEFT, DIRECTION_RIGHT}));
    EXPECT_EQ(Completed({DIRECTION_LEFT}), (L{DIRECTION_LEFT, DIRECTION_RIGHT, DIRECTION_TOP, DIRECTION_BOTTOM}));
    EXPECT_EQ(Completed({DIRECTION_RIGHT}), (L{DIRECTION_RIGHT, DIRECTION_LEFT, DIRECTION_TOP, DIRECTION_BOTTOM}));
    EXPECT_EQ(Completed({DIRECTION_NONE}), (L{DIRECTION_LEFT, DIRECTION_TOP, DIRECTION_RIGHT, DIRECTION_BOTTOM}));
    EXPECT_EQ(Completed({DIRECTION_RIGHT, DIRECTION_TOP}),
              (L{DIRECTION_RIGHT, DIRECTION_TOP, DIRECTION_LEFT, DIRECTION_BOTTOM}));

    WidgetPosCalculator fresh;
    EXPECT_EQ(fresh.Directions(), L{DIRECTION_TOP});
    fresh.SetDirection(DIRECTION_NONE);
    EXPECT_EQ(fresh.Directions(), (L{DIRECTION_LEFT, DIRECTION_TOP, DIRECTION_RIGHT, DIRECTION_BOTTOM}));
    EXPECT_EQ(fresh.Direction(0), DIRECTION_NONE);
}

TEST(WidgetPosCalculatorDirections, DirectionSurvivesAVariant)
{
    for (EDirection d : {DIRECTION_LEFT, DIRECTION_TOP, DIRECTION_RIGHT, DIRECTION_BOTTOM, DIRECTION_NONE}) {
        RegisterDirectionMetaType();
        const QVariant v = QVariant::fromValue(d);
        EXPECT_EQ(v.value<EDirection>(), d);
        EXPECT_STREQ(v.typeName(), "Quarvel::Halvestra::UI::EDirection");
    }
}

TEST_F(Placement, PlainPlacementBySideAndAlignment)
{
    struct Case
    {
        EDirection direction;
        EWidgetsAlign align;
        QPoint expected;
    };
    const Case cases[] = {
        {DIRECTION_TOP, ALIGN_CENTER, QPoint(90, 10)},   {DIRECTION_BOTTOM, ALIGN_CENTER, QPoint(90, 79)},
        {DIRECTION_LEFT, ALIGN_BEGIN, QPoint(30, 50)},   {DIRECTION_RIGHT, ALIGN_END, QPoint(149, 39)},
        {DIRECTION_TOP, ALIGN_BEGIN, QPoint(100, 10)},   {DIRECTION_BOTTOM, ALIGN_END, QPoint(79, 79)},
        {DIRECTION_RIGHT, ALIGN_CENTER, QPoint(149, 45)},
    };
    // The top placement needs room above: give the reference more of it.
    ref->move(100, 150);
    for (const Case& c : cases) {
        calc.SetDirection(c.direction);
        calc.SetAlignment(c.align);
        QPoint pos;
        ASSERT_TRUE(calc.GetPosition(pos, QRect()));
        EXPECT_EQ(pos, c.expected + QPoint(0, 100)) << c.direction << " " << c.align;
        EXPECT_EQ(calc.Direction(), c.direction);
    }
    // Centring rounds toward zero: a 41-pixel reference gives R.left - 9.
    ref->resize(41, 20);
    calc.SetDirection(DIRECTION_BOTTOM);
    calc.SetAlignment(ALIGN_CENTER);
    QPoint pos;
    calc.GetPosition(pos, QRect());
    EXPECT_EQ(pos.x(), 91);
    // The additional offset shifts plain candidates.
    calc.SetAdditionalOffset(QPoint(3, 4));
    calc.GetPosition(pos, QRect());
    EXPECT_EQ(pos, QPoint(94, 150 + 19 + 10 + 4));
}

TEST_F(Placement, SideThatDoesNotFitIsSkipped)
{
    // 50 pixels above the reference leave no room within the 30-pixel rim.
    calc.SetDirection(DIRECTION_TOP);
    QPoint pos;
    ASSERT_TRUE(calc.GetPosition(pos, QRect()));
    EXPECT_EQ(pos, QPoint(90, 79));
    EXPECT_EQ(calc.Direction(), DIRECTION_BOTTOM);
}

TEST_F(Placement, MissingWidgetOrReferenceGivesFalse)
{
    QPoint pos(5, 5);
    calc.SetRefWidget(nullptr);
    EXPECT_FALSE(calc.GetPosition(pos, QRect()));
    calc.SetRefWidget(ref);
    calc.SetWidget(nullptr);
    EXPECT_FALSE(calc.GetPosition(pos, QRect()));
    EXPECT_EQ(pos, QPoint(5, 5));
    QRect area(1, 1, 1, 1);
    EXPECT_FALSE(calc.GetMaxAvailableMovingArea(area));
    EXPECT_EQ(area, QRect(1, 1, 1, 1));
}

TEST_F(Placement, AreaAndOverflow)
{
    window.resize(800, 600);
    QRect area;
    ASSERT_TRUE(calc.GetMaxAvailableMovingArea(area));
    EXPECT_EQ(area, QRect(QPoint(30, 30), QPoint(769, 569)));

    struct Case
    {
        QPoint pos;
        QSize size;
        bool fits;
        QPoint overflow;
    };
    const Case cases[] = {
        {QPoint(100, 100), QSize(200, 100), true, QPoint(9, 9)},
        {QPoint(700, 100), QSize(200, 100), false, QPoint(130, 0)},
        {QPoint(750, 100), QSize(200, 100), false, QPoint(130, 0)}, // 180 capped to 200 - 70
        {QPoint(-10, 100), QSize(200, 100), false, QPoint(-40, 0)},
        {QPoint(25, 100), QSize(60, 30), false, QPoint(10, 0)}, // negative cap -10 kept as it stands
        {QPoint(100, 10), QSize(200, 100), false, QPoint(0, -20)},
        {QPoint(100, 500), QSize(200, 100), false, QPoint(0, 30)},
    };
    for (const Case& c : cases) {
        QPoint overflow(9, 9);
        EXPECT_EQ(calc.VerifyPosition(c.pos, QRect(QPoint(0, 0), c.size), overflow), c.fits) << c.pos.x();
        EXPECT_EQ(overflow, c.overflow) << c.pos.x() << "," << c.pos.y();
    }
}

TEST_F(Placement, VisibleSatellitesNarrowTheArea)
{
    window.resize(800, 600);
    window.show();
    auto* right = new QWidget(&window);
    right->resize(150, 40);
    Util::SetDirectionProperty(right, DIRECTION_RIGHT);
    auto* hidden = new QWidget(&window);
    hidden->resize(100, 100);
    Util::SetDirectionProperty(hidden, DIRECTION_TOP);
    hidden->hide();
    auto* unmarked = new QWidget(&window);
    unmarked->resize(20, 20);
    Util::SetSubWidgetsProperty(popup, {right, hidden, unmarked, nullptr});
    right->show();
    unmarked->show();

    QRect area;
    ASSERT_TRUE(calc.GetMaxAvailableMovingArea(area));
    EXPECT_EQ(area.right(), 619);
    EXPECT_EQ(area.top(), 30);
    EXPECT_EQ(area.left(), 50); // no property reads as the left side
}

TEST(WidgetPosCalculatorNoWindow, FirstDirectionWinsWithoutMainWindow)
{
    QWidget parent;
    auto* ref = new QWidget(&parent);
    ref->setGeometry(10, 10, 20, 20);
    auto* popup = new QWidget(&parent);
    popup->resize(5000, 5000);
    WidgetPosCalculator calc;
    calc.SetWidget(popup);
    calc.SetRefWidget(ref);
    calc.SetDirection(DIRECTION_LEFT);
    QPoint pos;
    ASSERT_TRUE(calc.GetPosition(pos, QRect()));
    EXPECT_EQ(pos, QPoint(10 - 10 - 5000, 10 + (20 - 5000) / 2));
    EXPECT_EQ(calc.Direction(), DIRECTION_LEFT);
}

namespace {

struct ArrowedPlacement : Placement
{
    ArrowedWindow* arrowed = nullptr;
    void SetUp() override
    {
        Placement::SetUp();
        ref->move(400, 300);
        arrowed = new ArrowedWindow(&window);
        auto* content = new QWidget;
        content->setFixedSize(100, 40);
        arrowed->AttachWidget(content);
        calc.SetWidget(arrowed);
    }
    QPoint TipAfterPlacement()
    {
        QPoint pos;
        EXPECT_TRUE(calc.GetPosition(pos, QRect(), true));
        return pos + arrowed->GetArrowPoint();
    }
};

} // namespace

TEST_F(ArrowedPlacement, FirstArrowDecidesSideAndTip)
{
    const QRect R(400, 300, 40, 20);
    const int g = 10;
    struct Case
    {
        EArrowPosition arrow;
        QPoint tip;
        EDirection side;
    };
    const Case cases[] = {
        {ARROW_LEFT, QPoint(R.right() + g, (R.top() + R.bottom()) / 2), DIRECTION_RIGHT},
        {ARROW_TOP_LEFT, QPoint(R.right() + g, R.bottom() + g), DIRECTION_RIGHT},
        {ARROW_BOTTOM_RIGHT, QPoint(R.left() - g - 1, R.top() - g), DIRECTION_LEFT},
        {ARROW_TOP, QPoint((R.left() + R.right()) / 2, R.bottom() + g), DIRECTION_BOTTOM},
        {ARROW_BOTTOM, QPoint((R.left() + R.right()) / 2, R.top() - g - 1), DIRECTION_TOP},
    };
    calc.SetDirection(DIRECTION_TOP); // the arrow's side wins over the settings
    for (const Case& c : cases) {
        arrowed->SetArrow(c.arrow, 10, false, 0, 90, true, 0);
        EXPECT_EQ(TipAfterPlacement(), c.tip) << c.arrow;
        EXPECT_EQ(calc.Direction(), c.side);
        ArrowedWindow::SArrowParam current;
        arrowed->GetCurrentArrowParam(current);
        EXPECT_EQ(current.position, c.arrow);
    }
}

TEST_F(ArrowedPlacement, WindowStickingOutSlidesAlongItsArrow)
{
    window.resize(600, 600);
    ref->move(520, 300); // centre x 539; a 123-wide window centred there ends past 569
    arrowed->SetArrow(ARROW_TOP, 10, false, 0, 90, true, 0);
    QPoint pos;
    ASSERT_TRUE(calc.GetPosition(pos, QRect(), true));
    EXPECT_EQ(pos + arrowed->GetArrowPoint(), QPoint(539, 329)); // tip stays on target
    EXPECT_EQ(pos.x() + arrowed->width() - 1, 569);              // window pulled back inside
    ArrowedWindow::SArrowParam current;
    arrowed->GetCurrentArrowParam(current);
    EXPECT_TRUE(current.offsetAlongX);
    EXPECT_GT(current.offset, 0);
}

TEST_F(ArrowedPlacement, PairsFollowArrowsThenGeneratedSidesThenFirstAgain)
{
    QList<ArrowedWindow::SArrowParam> arrows{ArrowedWindow::SArrowParam(ARROW_LEFT, 12, false, 0, 80, true, 0),
                                             ArrowedWindow::SArrowParam(ARROW_NONE, 10, false, 0, 90, true, 0)};
    calc.SetDirections({DIRECTION_TOP, DIRECTION_LEFT});
    calc.PrepareArrowParamPairs(arrows, true);
    const auto& pairs = calc.ArrowParamPairs();
    ASSERT_EQ(pairs.size(), 1 + 4 * 3 + 1);
    EXPECT_EQ(pairs[0].second, DIRECTION_RIGHT);
    EXPECT_EQ(pairs[1].first.position, ARROW_BOTTOM);
    EXPECT_EQ(pairs[1].first.length, 12);
    EXPECT_EQ(pairs[1].second, DIRECTION_TOP);
    EXPECT_EQ(pairs[4].first.position, ARROW_RIGHT);
    EXPECT_EQ(pairs.last().first, pairs.first().first);

    calc.PrepareArrowParamPairs(arrows, false);
    EXPECT_EQ(calc.ArrowParamPairs().size(), 1);

    // A plain widget cannot be placed by arrow.
    calc.SetWidget(popup);
    QPoint pos(5, 5);
    ASSERT_TRUE(calc.GetPosition(pos, QRect(), true));
    EXPECT_EQ(pos, QPoint(0, 0));
}
