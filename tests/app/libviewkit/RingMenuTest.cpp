#include "app/libviewkit/ringmenu1.h"
#include "app/libviewkit/ringmenucommon.h"
#include "app/libviewkit/ringmenuitem.h"
#include "app/libviewkit/ringmenupopup.h"
#include "app/libviewkit/ringmenusubcontrol.h"

#include "../libuiframe/UiTestApp.h"

#include <QAction>
#include <QActionGroup>
#include <QGraphicsDropShadowEffect>
#include <QHelpEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStateMachine>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QtMath>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>

using namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit;
using uiframe_test::WaitFor;

namespace {

const char* const SPAN_ERROR = "Span Angle must be in the range of (0, 360]";

// A base menu of the given items on a visible host, laid out in a 200 x 200 virtual area.
struct MenuFixture
{
    explicit MenuFixture(int count = 4, int side = 200)
    {
        host.resize(600, 600);
        menu = new RingMenu1(&host);
        menu->SetBaseMenu(true);
        for (int i = 0; i < count; ++i)
            Add(menu, QStringLiteral("item%1").arg(i));
        menu->SetVirtualSize(side, side);
        host.show();
    }
    RingMenuItem* Add(RingMenu1* target, const QString& text, bool checkable = false)
    {
        auto* action = new QAction(text, &host);
        action->setCheckable(checkable);
        return target->AddAction(action);
    }
    RingMenu1* Sub(RingMenuItem* parent, int count, const QString& prefix = QStringLiteral("sub"))
    {
        auto* sub = new RingMenu1(&host);
        for (int i = 0; i < count; ++i)
            Add(sub, QStringLiteral("%1%2").arg(prefix).arg(i));
        RingMenu1* owner = nullptr;
        for (RingMenu1* m : menu->AllMenus())
            if (m->Items().contains(parent))
                owner = m;
        owner->AddMenu(sub, parent);
        return sub;
    }
    // Laid out and shown full size, then opened as a user sees it (sub-menus closed).
    void Show()
    {
        menu->SetVirtualSize(menu->VirtualBounds().size());
        menu->ShowMe(false);
        ASSERT_TRUE(WaitFor([&] { return menu->IsExpanded(); }));
        QApplication::processEvents();
        menu->ShowMe();
    }
    // Menu coordinates on the middle circle of an item's ring, at an angle.
    QPoint On(RingMenuItem* item, double degrees) const
    {
        const QPointF c = item->ActualBounds().center();
        return Local(degrees, QLineF(c, item->GeomCenter()).length());
    }
    // Menu coordinates of a polar position around the ring's centre.
    QPoint Local(double degrees, double radius) const
    {
        const QPointF c = menu->Items().first()->ActualBounds().center();
        const double a = qDegreesToRadians(degrees);
        return QPointF(c.x() + radius * std::cos(a), c.y() - radius * std::sin(a)).toPoint();
    }
    void Move(QPoint local)
    {
        QMouseEvent e(QEvent::MouseMove, local, menu->mapToGlobal(local), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
        QApplication::sendEvent(menu, &e);
    }
    void Click(QPoint local, Qt::MouseButton button = Qt::LeftButton)
    {
        const QPoint g = menu->mapToGlobal(local);
        QMouseEvent press(QEvent::MouseButtonPress, local, g, button, button, Qt::NoModifier);
        QApplication::sendEvent(menu, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, local, g, button, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(menu, &release);
    }
    QWidget host;
    RingMenu1* menu = nullptr;
};

bool PointerMoves()
{
    QCursor::setPos(17, 23);
    return QCursor::pos() == QPoint(17, 23);
}

} // namespace

TEST(RingMenuTree, Defaults)
{
    RingMenu1 menu;
    EXPECT_EQ(menu.StartAngle(), 0);
    EXPECT_EQ(menu.SpanAngle(), 360);
    EXPECT_EQ(menu.SubItemSpanAngle(), 60);
    EXPECT_EQ(menu.ItemInnerRadiusRatio(), 0.4);
    EXPECT_EQ(menu.ItemOuterRadiusRatio(), 0.85);
    EXPECT_EQ(menu.MaximumSizeRatio(), 0.9);
    EXPECT_EQ(menu.MinimumSizeRatio(), 0.1);
    EXPECT_EQ(menu.GetExpandDuration(), 300);
    EXPECT_TRUE(menu.DelayActivateTimerEnabled());
    EXPECT_EQ(menu.DelayActivateTimer()->interval(), 500);
    EXPECT_EQ(menu.DelayHideTimer()->interval(), 1500);
    ASSERT_NE(menu.CustomTooltipTimer(), nullptr);
    EXPECT_EQ(menu.CustomTooltipTimer()->interval(), 1);
    EXPECT_EQ(menu.CustomTooltipShowUpTimer()->interval(), 20000);
    EXPECT_FALSE(menu.IsBaseMenu());
    EXPECT_EQ(menu.objectName(), QStringLiteral("base ring menu"));
    EXPECT_NE(menu.MenuPopUp(), nullptr);
    EXPECT_NE(menu.TooltipPopUp(), nullptr);
    EXPECT_NE(menu.SubControlHost(), nullptr);
}

TEST(RingMenuTree, SpanChecks)
{
    struct Case
    {
        double value;
        bool accepted;
    };
    const Case cases[] = {{360, true}, {45, true}, {360.0001, false}, {0, false}, {0.000001, false}, {-10, false}};
    for (const Case& c : cases) {
        for (bool sub : {false, true}) {
            RingMenu1 menu;
            auto set = [&](double v) { sub ? menu.SetSubItemSpanAngle(v) : menu.SetSpanAngle(v); };
            auto get = [&] { return sub ? menu.SubItemSpanAngle() : menu.SpanAngle(); };
            const double before = get();
            if (c.accepted) {
                EXPECT_NO_THROW(set(c.value));
                EXPECT_EQ(get(), c.value);
            } else {
                try {
                    set(c.value);
                    ADD_FAILURE() << "no exception for " << c.value;
                } catch (const std::runtime_error& e) {
                    EXPECT_STREQ(e.what(), SPAN_ERROR);
                }
                EXPECT_EQ(get(), before);
            }
        }
    }
}

TEST(RingMenuTree, RatioValidation)
{
    struct Case
    {
        const char* which;
        double value;
        double max, min, inner, outer;
    };
    const Case cases[] = {
        {"min", 0.95, 0.9, 0.01, 0.4, 0.85},
        {"max", 0.5, 0.5, 0.1, 0.1, 0.5},
        {"inner", 0.9, 0.9, 0.1, 0.1, 0.9},
        {"outer", 0.95, 0.9, 0.1, 0.4, 0.9},
        {"max", 0.05, 0.9, 0.01, 0.4, 0.85}, // not above the minimum: both reset
    };
    for (const Case& c : cases) {
        RingMenu1 menu;
        const std::string which = c.which;
        if (which == "min")
            menu.SetMinimumSizeRatio(c.value);
        else if (which == "max")
            menu.SetMaximumSizeRatio(c.value);
        else if (which == "inner")
            menu.SetItemInnerRadiusRatio(c.value);
        else
            menu.SetItemOuterRadiusRatio(c.value);
        EXPECT_DOUBLE_EQ(menu.MaximumSizeRatio(), c.max) << which << c.value;
        EXPECT_DOUBLE_EQ(menu.MinimumSizeRatio(), c.min) << which << c.value;
        EXPECT_DOUBLE_EQ(menu.ItemInnerRadiusRatio(), c.inner) << which << c.value;
        EXPECT_DOUBLE_EQ(menu.ItemOuterRadiusRatio(), c.outer) << which << c.value;
    }
}

TEST(RingMenuTree, SubMenusJoinTheRootAndWalksFollowTheTree)
{
    MenuFixture f(2);
    RingMenuItem* a = f.menu->Items().at(0);
    RingMenuItem* b = f.menu->Items().at(1);
    RingMenu1* subA = f.Sub(a, 2, QStringLiteral("a"));
    EXPECT_EQ(subA->ParentMenuItem(), a);
    EXPECT_EQ(subA->ParentMenu(), f.menu);
    for (RingMenuItem* x : subA->Items()) {
        EXPECT_EQ(x->parentWidget(), f.menu);
        EXPECT_TRUE(x->IsSubMenuItem());
    }
    // Two items opening one sub-menu: listed once among the menus.
    f.menu->AddMenu(subA, b);
    EXPECT_EQ(f.menu->AllMenus(), (QList<RingMenu1*>{f.menu, subA}));
    QStringList texts;
    for (RingMenuItem* x : f.menu->AllItems())
        texts << x->Text();
    EXPECT_EQ(texts, (QStringList{"item0", "a0", "a1", "item1", "a0", "a1"}));

    // A second sub-menu on the same item replaces the first; a foreign item changes nothing.
    RingMenu1 other;
    f.menu->AddMenu(&other, subA->Items().first());
    EXPECT_EQ(f.menu->RelationDict().size(), 2);
    RingMenu1* subB = f.Sub(b, 1, QStringLiteral("b"));
    EXPECT_EQ(f.menu->RelationDict().value(b), subB);
    EXPECT_EQ(f.menu->MaxLevel(), 0);
    f.menu->SetLevels();
    EXPECT_EQ(subB->Level(), 1);
    EXPECT_EQ(f.menu->GetMaxLevels(), 2);
    EXPECT_EQ(subA->RootMenu(), f.menu);
}

TEST(RingMenuTree, AddMenuRefusesLoops)
{
    MenuFixture f(1);
    RingMenu1* sub = f.Sub(f.menu->Items().first(), 1);
    // The root below its own sub-menu, and a menu below itself, would make every walk endless.
    sub->AddMenu(f.menu, sub->Items().first());
    f.menu->AddMenu(f.menu, f.menu->Items().first());
    EXPECT_TRUE(sub->RelationDict().isEmpty());
    EXPECT_EQ(f.menu->RelationDict().value(f.menu->Items().first()), sub);
    EXPECT_EQ(f.menu->AllItems().size(), 2);
    EXPECT_EQ(f.menu->ParentMenu(), nullptr);
}

TEST(RingMenuTree, AutoLayerInfo)
{
    MenuFixture f(2);
    f.menu->Items().first()->SetIsRing(false);
    f.menu->AutoCreateLayerInfo(true, 2);
    const QMap<int, RingMenuLayerParams>& info = f.menu->MultiLayerInfo();
    ASSERT_EQ(info.size(), 3);
    EXPECT_DOUBLE_EQ(info[0].inner, 0.4);
    EXPECT_DOUBLE_EQ(info[0].outer, 0.4);
    EXPECT_DOUBLE_EQ(info[1].outer, 0.625);
    EXPECT_DOUBLE_EQ(info[2].inner, 0.625);
    EXPECT_DOUBLE_EQ(info[2].outer, 0.85);
    f.menu->AutoCreateLayerInfo(false, 0);
    EXPECT_TRUE(f.menu->MultiLayerInfo().isEmpty());
}

TEST(RingMenuTree, DummyInnerCircle)
{
    MenuFixture f(3);
    f.menu->SetDummyInnerCircle(true);
    f.menu->CalculateMenuLayout();
    f.menu->CalculateMenuLayout();
    ASSERT_EQ(f.menu->Items().size(), 4);
    RingMenuItem* dummy = f.menu->DummyItem();
    ASSERT_NE(dummy, nullptr);
    EXPECT_EQ(dummy->Text(), QStringLiteral("abc"));
    EXPECT_FALSE(dummy->IsRing());
    EXPECT_TRUE(dummy->IsDummy());

    MenuFixture g(2);
    g.menu->Items().first()->SetIsRing(false);
    g.menu->SetDummyInnerCircle(true);
    g.menu->CalculateMenuLayout();
    EXPECT_FALSE(g.menu->DummyInnerCircle());
    EXPECT_EQ(g.menu->Items().size(), 2);
}

TEST(RingMenuTree, TooltipIntervals)
{
    RingMenu1 menu;
    menu.SetDelayActivateTimerInterval(800);
    EXPECT_EQ(menu.DelayActivateTimer()->interval(), 500);
    EXPECT_EQ(menu.CustomTooltipTimer()->interval(), 1);
    menu.SetTooltipParams(false, true, 1200, 3000);
    EXPECT_EQ(menu.CustomTooltipTimer()->interval(), 400);
    EXPECT_EQ(menu.CustomTooltipShowUpTimer()->interval(), 3000);
    menu.SetDelayActivateTimerEnabled(false);
    menu.SetDelayActivateTimerInterval(500);
    EXPECT_EQ(menu.CustomTooltipTimer()->interval(), 1200);
    menu.SetTooltipParams(true, true, 10, 10);
    EXPECT_EQ(menu.CustomTooltipTimer(), nullptr);
    EXPECT_EQ(menu.CustomTooltipShowUpTimer(), nullptr);
}

TEST(RingMenuLayout, FourEvenItems)
{
    struct Case
    {
        bool defaultStart;
        int count;
        QList<double> starts;
    };
    const Case cases[] = {{false, 4, {0, 90, 180, 270}}, {true, 4, {45, 135, 225, 315}}, {true, 1, {-90}}};
    for (const Case& c : cases) {
        MenuFixture f(c.count);
        f.menu->SetDefaultStartAngle(c.defaultStart);
        f.menu->CalculateMenuLayout();
        for (int i = 0; i < c.count; ++i) {
            RingMenuItem* item = f.menu->Items().at(i);
            EXPECT_DOUBLE_EQ(item->StartAngle(), c.starts.at(i));
            EXPECT_DOUBLE_EQ(item->SpanAngle(), 360.0 / c.count);
            EXPECT_DOUBLE_EQ(item->SizeRatio(), 0.9);
            EXPECT_DOUBLE_EQ(item->InnerRadiusRatio(), 0.4);
            EXPECT_DOUBLE_EQ(item->OuterRadiusRatio(), 0.85);
            if (!c.defaultStart) {
                EXPECT_EQ(item->TextClockwise(), i < 2) << i;
            }
        }
    }
}

TEST(RingMenuLayout, SubMenuPlacement)
{
    struct Case
    {
        double parentStart;
        bool centred;
        double start;
    };
    const Case cases[] = {{0, true, -45}, {0, false, 268}, {90, false, 92}, {45, false, 0}}; // middle at 90: centred
    for (const Case& c : cases) {
        MenuFixture f(1);
        f.menu->SetMenuItemIndividualAnglesSpecified(true);
        RingMenuItem* parent = f.menu->Items().first();
        parent->SetStartAngle(c.parentStart);
        parent->SetSpanAngle(90);
        RingMenu1* sub = f.Sub(parent, 3);
        sub->SetSubMenuBasePointCentered(c.centred);
        f.menu->SetLevels();
        f.menu->CalculateMenuLayout();
        EXPECT_DOUBLE_EQ(sub->StartAngle(), c.start) << c.parentStart << c.centred;
        EXPECT_DOUBLE_EQ(sub->SpanAngle(), 180);
        for (int i = 0; i < 3; ++i) {
            EXPECT_DOUBLE_EQ(sub->Items().at(i)->StartAngle(), c.start + 60 * i);
            EXPECT_DOUBLE_EQ(sub->Items().at(i)->SpanAngle(), 60);
        }
        // Two levels without ratios: the band is halved.
        EXPECT_DOUBLE_EQ(parent->OuterRadiusRatio(), 0.625);
        EXPECT_DOUBLE_EQ(sub->Items().first()->InnerRadiusRatio(), 0.625);
        EXPECT_DOUBLE_EQ(sub->Items().first()->OuterRadiusRatio(), 0.85);
        EXPECT_TRUE(sub->Items().first()->Hidden());
    }
}

TEST(RingMenuLayout, SevenSixtyDegreeItemsThrow)
{
    MenuFixture f(2);
    RingMenu1* sub = f.Sub(f.menu->Items().first(), 7);
    f.menu->SetLevels();
    try {
        f.menu->CalculateMenuLayout();
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), SPAN_ERROR);
    }
    EXPECT_EQ(sub->SpanAngle(), 360);
}

TEST(RingMenuLayout, LevelRatiosAndCentreDiscs)
{
    struct Case
    {
        QList<double> ratios;
        double l0inner, l0outer, l1inner, l1outer;
    };
    const Case cases[] = {
        {{}, 0.4, 0.625, 0.625, 0.85},
        {{0.5, 0.8}, 0.4, 0.5, 0.5, 0.8},
        {{0.5, 0.7, 0.8}, 0.4, 0.625, 0.625, 0.85}, // ratios for three levels of two: ignored
    };
    for (const Case& c : cases) {
        MenuFixture f(2);
        RingMenuItem* centre = f.Add(f.menu, QStringLiteral("centre"));
        centre->SetIsRing(false);
        for (int i = 0; i < c.ratios.size(); ++i)
            f.menu->SetMenuLevelRatio(i, c.ratios.at(i));
        RingMenu1* sub = f.Sub(f.menu->Items().first(), 2);
        f.menu->SetLevels();
        f.menu->CalculateMenuLayout();
        RingMenuItem* ring = f.menu->Items().first();
        EXPECT_DOUBLE_EQ(ring->InnerRadiusRatio(), c.l0inner);
        EXPECT_DOUBLE_EQ(ring->OuterRadiusRatio(), c.l0outer);
        EXPECT_DOUBLE_EQ(centre->InnerRadiusRatio(), c.l0inner);
        EXPECT_DOUBLE_EQ(centre->OuterRadiusRatio(), c.l0outer);
        EXPECT_FALSE(centre->FullSizePie());
        EXPECT_DOUBLE_EQ(centre->SpanAngle(), 360);
        EXPECT_DOUBLE_EQ(sub->Items().first()->InnerRadiusRatio(), c.l1inner);
        EXPECT_DOUBLE_EQ(sub->Items().first()->OuterRadiusRatio(), c.l1outer);
    }
}

TEST(RingMenuLayout, TotalAndIndividualAngles)
{
    struct Case
    {
        int growing;
        QList<double> spans;
    };
    const Case cases[] = {{2, {45, 45, 30, 30, 30}}, {0, {36, 36, 36, 36, 36}}};
    for (const Case& c : cases) {
        MenuFixture f(5);
        f.menu->SetMenuItemTotalAnglesSpecified(true);
        f.menu->SetMenuItemTotalSpanAngle(180);
        f.menu->SetMenuItemTotalStartAngle(10);
        f.menu->SetSubItemSpanAngle(30);
        for (int i = 0; i < c.growing; ++i)
            f.menu->Items().at(i)->SetGrowSpanAngleToFill(true);
        f.menu->CalculateMenuLayout();
        double start = 10;
        for (int i = 0; i < 5; ++i) {
            EXPECT_DOUBLE_EQ(f.menu->Items().at(i)->SpanAngle(), c.spans.at(i));
            EXPECT_DOUBLE_EQ(f.menu->Items().at(i)->StartAngle(), start);
            start += c.spans.at(i);
        }
        EXPECT_EQ(f.menu->StartAngle(), 0);
    }

    MenuFixture f(2);
    f.menu->SetMenuItemIndividualAnglesSpecified(true);
    f.menu->Items().at(0)->SetStartAngle(200);
    f.menu->Items().at(0)->SetSpanAngle(20);
    f.menu->CalculateMenuLayout();
    EXPECT_DOUBLE_EQ(f.menu->Items().at(0)->StartAngle(), 200);
    EXPECT_DOUBLE_EQ(f.menu->Items().at(0)->SpanAngle(), 20);
    EXPECT_FALSE(f.menu->Items().at(0)->TextClockwise());
    EXPECT_DOUBLE_EQ(f.menu->Items().at(0)->OuterRadiusRatio(), 0.85);

    // A menu that is not a base menu lays out nothing.
    MenuFixture plain(2);
    plain.menu->SetBaseMenu(false);
    plain.menu->CalculateMenuLayout();
    EXPECT_DOUBLE_EQ(plain.menu->Items().at(1)->StartAngle(), 0);
    EXPECT_DOUBLE_EQ(plain.menu->Items().at(1)->SpanAngle(), 90);
}

TEST(RingMenuLayout, MultiLayeredMode)
{
    MenuFixture f(2);
    f.menu->SetMultiLayered(true);
    RingMenuItem* centre = f.Add(f.menu, QStringLiteral("centre"));
    centre->SetIsRing(false);
    RingMenu1* sub = f.Sub(f.menu->Items().first(), 2);
    f.menu->SetLevels();
    f.menu->CalculateMenuLayout();
    const QMap<int, RingMenuLayerParams> base = f.menu->MultiLayerInfo();
    EXPECT_DOUBLE_EQ(base.value(0).inner, 0.4);
    EXPECT_DOUBLE_EQ(base.value(0).outer, 0.4);
    EXPECT_DOUBLE_EQ(base.value(1).inner, 0.4);
    EXPECT_DOUBLE_EQ(base.value(1).outer, 0.625);
    EXPECT_DOUBLE_EQ(sub->MultiLayerInfo().value(1).inner, 0.625);
    EXPECT_DOUBLE_EQ(sub->MultiLayerInfo().value(1).outer, 0.85);
    EXPECT_FALSE(sub->MultiLayerInfo().contains(0));
    // The two ring items of the base menu share its span; the disc sits under a ring layer.
    EXPECT_DOUBLE_EQ(f.menu->Items().at(1)->SpanAngle(), 180);
    EXPECT_DOUBLE_EQ(centre->SpanAngle(), 360);
    EXPECT_FALSE(centre->FullSizePie());

    f.menu->Items().at(1)->SetLevel(3);
    try {
        f.menu->CalculateMenuLayout();
        ADD_FAILURE() << "no exception";
    } catch (std::runtime_error* e) {
        std::unique_ptr<std::runtime_error> owned(e);
        EXPECT_STREQ(e->what(), "Level not found in Layer Info.");
    }
}

TEST(RingMenuGeometry, VirtualSizeZones)
{
    struct Case
    {
        double start, span;
        QSize widget;
        QPoint centre, offset;
    };
    const Case cases[] = {
        {0, 360, {280, 280}, {139, 139}, {0, 0}},   {90, 180, {140, 280}, {140, 140}, {0, 0}},
        {300, 100, {140, 280}, {0, 140}, {-140, 0}}, {0, 90, {140, 140}, {0, 140}, {-140, 0}},
        {30, 360, {140, 140}, {0, 140}, {-140, 0}},  {200, 300, {140, 140}, {140, 0}, {0, -140}},
        {-45, 90, {140, 140}, {140, 140}, {0, 0}},   {400, 90, {0, 0}, {0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        RingMenu1 menu;
        menu.SetStartAngle(c.start);
        menu.SetSpanAngle(c.span);
        menu.SetVirtualSize(280, 280);
        EXPECT_EQ(menu.size(), c.widget) << c.start << " " << c.span;
        if (c.widget.isEmpty())
            continue;
        EXPECT_EQ(menu.VirtualCenter(), c.centre) << c.start << " " << c.span;
        EXPECT_EQ(menu.GeomOffset(), c.offset) << c.start << " " << c.span;
        EXPECT_EQ(menu.VirtualBounds(), QRect(0, 0, 280, 280));
    }
}

TEST(RingMenuGeometry, ItemsCoverTheMenuAndActualSize)
{
    MenuFixture f(2, 300);
    for (RingMenuItem* item : f.menu->AllItems()) {
        EXPECT_EQ(item->size(), QSize(300, 300));
        EXPECT_EQ(item->VirtualBounds(), QRect(0, 0, 300, 300));
    }
    EXPECT_EQ(f.menu->GetActualSize(), 270);
    auto* shadow = new QGraphicsDropShadowEffect;
    shadow->setBlurRadius(10);
    shadow->setOffset(3, 5);
    f.menu->Items().at(1)->setGraphicsEffect(shadow);
    EXPECT_EQ(f.menu->GetActualSize(), 295);
    RingMenu1 empty;
    EXPECT_TRUE(empty.ShapePath().isEmpty());
}

TEST(RingMenuPlacement, AdjustRingMenuPos)
{
    MenuFixture f(4, 200);
    const int size = f.menu->GetActualSize(); // 180
    const QRegion region(0, 0, 500, 500);
    struct Case
    {
        QPoint point;
        QRegion region;
        bool adjust, placed;
        QPoint centre;
    };
    const Case cases[] = {
        {{250, 250}, region, true, true, {250, 250}},
        {{250, 250}, region, false, true, {250, 250}},
        {{60, 250}, region, true, true, {90, 250}}, // sticks out 30 pixels on the left
        {{600, 250}, region, true, false, {}},
        {{50, 50}, QRegion(0, 0, 100, 500), true, false, {}},
    };
    for (const Case& c : cases) {
        f.menu->move(7, 7);
        const bool placed = f.menu->AdjustRingMenuPos(c.point, c.region, c.adjust);
        EXPECT_EQ(placed, c.placed) << c.point.x();
        const QPoint centre = f.menu->pos() + f.menu->VirtualCenter();
        if (!c.placed) {
            EXPECT_EQ(f.menu->pos(), QPoint(7, 7));
            continue;
        }
        // Up to the integer halving of the remaining disc's centre.
        EXPECT_LE(std::abs(centre.x() - c.centre.x()), 2) << c.point.x();
        EXPECT_LE(std::abs(centre.y() - c.centre.y()), 2) << c.point.x();
    }
    EXPECT_EQ(size, 180);
}

TEST(RingMenuPointer, HoverActivatesAndFansOutTheSubMenu)
{
    MenuFixture f(4);
    f.menu->SetStartAngle(0);
    RingMenuItem* parent = f.menu->Items().at(0); // 0..90, middle 45
    RingMenu1* sub = f.Sub(parent, 2);
    RingMenu1* other = f.Sub(f.menu->Items().at(2), 2, QStringLiteral("o"));
    f.menu->DelayActivateTimer()->setInterval(20);
    f.Show();
    for (RingMenuItem* x : sub->Items())
        EXPECT_TRUE(x->Hidden());
    QSignalSpy entered(f.menu, &RingMenu1::MouseEntered);
    QSignalSpy left(f.menu, &RingMenu1::MouseLeft);
    f.Move(f.On(parent, 40));
    f.Move(f.On(parent, 50));
    EXPECT_EQ(f.menu->HoveredItem(), parent);
    EXPECT_EQ(entered.count(), 1);
    ASSERT_TRUE(WaitFor([&] { return !sub->Items().first()->Hidden(); }));
    for (RingMenuItem* x : sub->Items())
        EXPECT_FALSE(x->Hidden());
    for (RingMenuItem* x : other->Items())
        EXPECT_TRUE(x->Hidden());
    EXPECT_TRUE(parent->SubMenuItemShown());
    // Fading spares the hovered item's ring and its sub-menu.
    for (RingMenuItem* x : f.menu->Items())
        EXPECT_FALSE(x->IsFaded());
    for (RingMenuItem* x : sub->Items())
        EXPECT_FALSE(x->IsFaded());
    f.Move(QPoint(1, 1));
    EXPECT_EQ(f.menu->HoveredItem(), nullptr);
    EXPECT_EQ(left.count(), 1);
}

TEST(RingMenuPointer, ClickTriggersAndMenuActionReachesTheRoot)
{
    MenuFixture f(2);
    RingMenu1* sub = f.Sub(f.menu->Items().at(0), 2);
    f.menu->SetDelayActivateTimerEnabled(false);
    f.Show();
    QSignalSpy rootAction(f.menu, &RingMenu1::MenuAction);
    QSignalSpy subAction(sub, &RingMenu1::MenuAction);
    QSignalSpy triggered(f.menu->Items().at(1)->Action(), &QAction::triggered);
    // Item 1 spans 180..360 and opens nothing: a menu action.
    RingMenuItem* leaf = f.menu->Items().at(1);
    f.Move(f.On(leaf, 270));
    f.Click(f.On(leaf, 270));
    EXPECT_EQ(triggered.count(), 1);
    EXPECT_EQ(rootAction.count(), 1);
    EXPECT_EQ(f.menu->LastClickedMenuItem(), f.menu->Items().at(1));
    // Item 0 opens a sub-menu: no menu action, unless the sub-menu dismisses on trigger.
    RingMenuItem* opener = f.menu->Items().at(0);
    f.Move(f.On(opener, 90));
    f.Click(f.On(opener, 90));
    EXPECT_EQ(rootAction.count(), 1);
    sub->SetDismissOnTrigger(true);
    f.Click(f.On(opener, 90));
    EXPECT_EQ(rootAction.count(), 2);
    // A sub-menu item's trigger goes through the sub-menu's signal to the root.
    ASSERT_TRUE(WaitFor([&] { return !sub->Items().first()->Hidden() && !sub->Items().first()->Animated(); }));
    RingMenuItem* first = sub->Items().first();
    const QPointF c = first->ShapePath().boundingRect().center();
    first->OnMouseClicked(first->mapToGlobal(c.toPoint()), true, true);
    EXPECT_EQ(subAction.count(), 1);
    EXPECT_EQ(rootAction.count(), 3);
    EXPECT_EQ(f.menu->LastClickedMenuItem(), first);
}

TEST(RingMenuPointer, RightReleaseHidesWhenAsked)
{
    for (bool dismiss : {true, false}) {
        MenuFixture f(2);
        f.menu->SetDismissMenuOnRightClick(dismiss);
        f.Show();
        QSignalSpy triggered(f.menu->Items().at(0)->Action(), &QAction::triggered);
        f.Click(f.On(f.menu->Items().at(0), 45), Qt::RightButton);
        EXPECT_EQ(triggered.count(), 0);
        EXPECT_EQ(f.menu->isVisible(), !dismiss);
    }
}

TEST(RingMenuPointer, RadioItemsAndCheckItem)
{
    MenuFixture f(0);
    QActionGroup groupA(&f.host), groupB(&f.host);
    QList<RingMenuItem*> items;
    for (int i = 0; i < 3; ++i) {
        RingMenuItem* item = f.Add(f.menu, QStringLiteral("r%1").arg(i), true);
        (i < 2 ? groupA : groupB).addAction(item->Action());
        items << item;
    }
    f.menu->SetVirtualSize(200, 200);
    f.Show();
    items[2]->Action()->setChecked(true);
    items[0]->OnMouseClicked(QPoint(), true, true);
    EXPECT_TRUE(items[0]->Checked());
    EXPECT_FALSE(items[1]->Checked());
    EXPECT_FALSE(items[2]->Checked()); // another group's radio item is unchecked too
    f.menu->CheckItem(items[1]);
    EXPECT_FALSE(items[0]->Checked());
    EXPECT_TRUE(items[1]->Checked());
    f.menu->ClearAllCheckedItems();
    for (RingMenuItem* x : items)
        EXPECT_FALSE(x->Checked());
}

TEST(RingMenuPointer, DisabledMenuFindsNoItem)
{
    MenuFixture f(2);
    f.Show();
    f.menu->SetEnabled(false);
    EXPECT_FALSE(f.menu->IsEnabled());
    f.Move(f.On(f.menu->Items().at(0), 45));
    EXPECT_EQ(f.menu->HoveredItem(), nullptr);
    EXPECT_EQ(f.menu->cursor().shape(), Qt::ArrowCursor);
}

TEST(RingMenuKeys, ArrowKeysMoveThePointerBetweenItems)
{
    if (!PointerMoves())
        GTEST_SKIP() << "the platform does not move the pointer";
    MenuFixture f(4);
    RingMenu1* sub = f.Sub(f.menu->Items().at(1), 4);
    sub->SetSubItemSpanAngle(20);
    f.menu->SetAlwaysShowSubMenus(true);
    f.Show();
    auto under = [&]() -> RingMenuItem* {
        for (RingMenuItem* x : f.menu->AllItems())
            if (x->Entered(QCursor::pos(), false))
                return x;
        return nullptr;
    };
    const QList<RingMenuItem*>& ring = f.menu->Items();
    ring.at(3)->MoveCursorToGeomCenter();
    ASSERT_EQ(under(), ring.at(3));
    struct Step
    {
        int key;
        RingMenuItem* expected;
    };
    const Step steps[] = {
        {Qt::Key_Right, ring.at(0)},         {Qt::Key_Left, ring.at(3)},  {Qt::Key_Left, ring.at(2)},
        {Qt::Key_Left, ring.at(1)},          {Qt::Key_Up, sub->Items().at(2)}, {Qt::Key_Right, sub->Items().at(3)},
        {Qt::Key_Down, ring.at(1)},          {Qt::Key_Down, ring.at(1)},  {Qt::Key_Escape, ring.at(1)},
    };
    for (const Step& s : steps) {
        f.menu->OnKeyboardNavigation(s.key);
        EXPECT_EQ(under(), s.expected) << s.key;
    }
}

TEST(RingMenuCompanions, SubControlOnlyForCheckedRadioItems)
{
    MenuFixture f(0);
    QActionGroup group(&f.host);
    RingMenuItem* radio = f.Add(f.menu, QStringLiteral("radio"), true);
    group.addAction(radio->Action());
    f.Add(f.menu, QStringLiteral("plain"));
    QWidget control;
    control.resize(60, 30);
    radio->SetSubControl(&control);
    f.menu->SetVirtualSize(200, 200);
    f.Show();
    f.menu->ShowSubControl(radio);
    EXPECT_FALSE(f.menu->SubControlHost()->isVisible());
    radio->Action()->setChecked(true);
    f.menu->ShowSubControl(radio);
    EXPECT_TRUE(f.menu->SubControlHost()->isVisible());
    EXPECT_EQ(f.menu->SubControlHost()->ActiveWidget(), &control);
    const QPointF c = radio->ShapePath().boundingRect().center();
    const QPoint anchor = radio->mapToGlobal(QPoint(qRound(c.x()), qRound(c.y())));
    // Placement 2 by default: above the item's centre, centred.
    EXPECT_EQ(f.menu->SubControlHost()->pos(), anchor - QPoint(30, 30));
    f.menu->ShowSubControl(f.menu->Items().at(1));
    EXPECT_FALSE(f.menu->SubControlHost()->isVisible());
}

TEST(RingMenuCompanions, HoverShowsAnItemPopupInsteadOfSubMenus)
{
    MenuFixture f(2);
    RingMenuItem* item = f.menu->Items().at(0);
    QWidget* panel = RingMenuCommon::CreateRefineOptionsPopup(*f.menu, f.host, nullptr, nullptr);
    item->SetPopup(panel);
    RingMenu1* sub = f.Sub(item, 2);
    f.menu->SetDelayActivateTimerEnabled(false);
    f.Show();
    f.Move(f.On(item, 45));
    EXPECT_TRUE(f.menu->MenuPopUp()->isVisible());
    EXPECT_EQ(f.menu->MenuPopUp()->ActiveWidget(), panel);
    EXPECT_TRUE(sub->Items().first()->Hidden());
    f.menu->HideMe();
    EXPECT_FALSE(f.menu->MenuPopUp()->isVisible());
}

TEST(RingMenuCommonPopups, RadioPanels)
{
    RingMenu1 menu;
    QObject receiver;
    int flat = 0, smooth = 0;
    // Slots by signature need a QObject with them: use a helper action pair.
    QAction flatAction(&receiver), smoothAction(&receiver);
    QObject::connect(&flatAction, &QAction::triggered, [&] { ++flat; });
    QObject::connect(&smoothAction, &QAction::triggered, [&] { ++smooth; });
    QSignalSpy actions(&menu, &RingMenu1::MenuAction);

    std::unique_ptr<QWidget> fill(RingMenuCommon::CreateHoleFillOptionsPopup(
        menu, smoothAction, SLOT(trigger()), SLOT(trigger()), QMargins(2, 3, 4, 5)));
    QList<QRadioButton*> buttons = fill->findChildren<QRadioButton*>();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0]->text(), QStringLiteral("Flat"));
    EXPECT_TRUE(buttons[0]->isChecked());
    EXPECT_EQ(fill->findChild<QLabel*>()->text(), QStringLiteral("Fill..."));
    EXPECT_EQ(fill->width(), 115);
    EXPECT_EQ(fill->layout()->contentsMargins(), QMargins(2, 3, 4, 5));
    buttons[1]->click();
    EXPECT_EQ(smooth, 2 - 1);
    EXPECT_TRUE(buttons[1]->isChecked());
    EXPECT_FALSE(buttons[0]->isChecked());
    EXPECT_EQ(actions.count(), 1);

    std::unique_ptr<QWidget> three(RingMenuCommon::CreateHoleFillOptionsPopup(
        menu, flatAction, SLOT(trigger()), SLOT(trigger()), SLOT(trigger()), QMargins()));
    EXPECT_EQ(three->findChildren<QRadioButton*>().at(2)->text(), QStringLiteral("Delete && Fill")); // shown as "Delete & Fill"

    std::unique_ptr<QWidget> refine(RingMenuCommon::CreateRefineOptionsPopup(menu, flatAction, nullptr, nullptr));
    EXPECT_EQ(refine->findChildren<QRadioButton*>().size(), 2);
    EXPECT_EQ(refine->layout()->contentsMargins(), QMargins(11, 11, 11, 11));
    // Without a slot the release still counts as a menu action.
    refine->findChildren<QRadioButton*>().at(1)->click();
    EXPECT_EQ(actions.count(), 2);
    EXPECT_EQ(flat, 0);
}

TEST(RingMenuCompanions, CustomTooltipFollowsTheActivation)
{
    MenuFixture f(2);
    RingMenuItem* item = f.menu->Items().at(0);
    item->SetTooltip(RingMenuItem::CreateTooltipControl(QStringLiteral("first item")));
    f.menu->DelayActivateTimer()->setInterval(10);
    f.Show();
    qRegisterMetaType<RingMenuItem*>("RingMenuItem*");
    QSignalSpy update(f.menu, &RingMenu1::UpdateTooltip);
    f.Move(f.On(item, 45));
    ASSERT_TRUE(WaitFor([&] { return f.menu->TooltipPopUp()->isVisible(); }));
    ASSERT_EQ(update.count(), 1);
    EXPECT_EQ(update.at(0).at(0).value<RingMenuItem*>(), item);
    EXPECT_EQ(f.menu->TooltipPopUp()->ActiveWidget(), item->Tooltip());
    EXPECT_TRUE(f.menu->CustomTooltipShowUpTimer()->isActive());
    // Moving off the item closes it; an item without a tooltip shows none.
    // Once the hover delay and the tooltip timer have run, whatever they would show is there.
    const auto hoverRunsOut = [&] {
        EXPECT_TRUE(f.menu->DelayActivateTimer()->isActive()) << "the hover is handled after its delay";
        return WaitFor([&] {
            const QTimer* tip = f.menu->CustomTooltipTimer();
            return !f.menu->DelayActivateTimer()->isActive() && !(tip && tip->isActive());
        });
    };
    f.Move(f.On(f.menu->Items().at(1), 270));
    EXPECT_FALSE(f.menu->TooltipPopUp()->isVisible());
    ASSERT_TRUE(hoverRunsOut());
    EXPECT_FALSE(f.menu->TooltipPopUp()->isVisible());
    // With tooltips hidden nothing ever shows.
    f.menu->SetTooltipParams(true, true, 10, 10);
    f.Move(f.On(item, 45));
    ASSERT_TRUE(hoverRunsOut());
    EXPECT_FALSE(f.menu->TooltipPopUp()->isVisible());
}

TEST(RingMenuShowing, SubMenusCloseOnShowAndTheLastClickOpensOnce)
{
    for (bool always : {false, true}) {
        MenuFixture f(2);
        RingMenu1* sub = f.Sub(f.menu->Items().at(0), 2);
        f.menu->SetAlwaysShowSubMenus(always);
        f.Show();
        for (RingMenuItem* x : sub->Items())
            EXPECT_EQ(x->Hidden(), !always);
    }

    MenuFixture f(2);
    RingMenu1* sub = f.Sub(f.menu->Items().at(0), 2);
    f.Show();
    // The flag waits for a last clicked item under ShowMe(), and is spent by ShowMe(bool).
    f.menu->SetOneTimeExpandToLastClickedItem(true);
    f.menu->ShowMe();
    EXPECT_TRUE(f.menu->OneTimeExpandToLastClickedItem());
    f.menu->ShowMe(false);
    EXPECT_FALSE(f.menu->OneTimeExpandToLastClickedItem());
    f.menu->SetLastClickedMenuItem(sub->Items().at(1));
    f.menu->SetOneTimeExpandToLastClickedItem(true);
    f.menu->ShowMe();
    EXPECT_FALSE(f.menu->OneTimeExpandToLastClickedItem());
    for (RingMenuItem* x : sub->Items())
        EXPECT_FALSE(x->Hidden());
    f.menu->ShowMe();
    for (RingMenuItem* x : sub->Items())
        EXPECT_TRUE(x->Hidden());

    // HideSubMenus only on the root, and it hides the root too.
    sub->HideSubMenus();
    EXPECT_TRUE(f.menu->isVisible());
    f.menu->HideSubMenus();
    EXPECT_FALSE(f.menu->isVisible());
}

TEST(RingMenuShowing, ExpandedNeedsAShownEnabledTopItem)
{
    MenuFixture f(2);
    f.Show();
    EXPECT_TRUE(f.menu->IsExpanded());
    for (RingMenuItem* x : f.menu->Items())
        x->HideMe();
    EXPECT_FALSE(f.menu->IsExpanded());
    EXPECT_TRUE(f.menu->ItemsHidden());
}

TEST(RingMenuPointer, DraggingByAnOwnItem)
{
    if (!PointerMoves())
        GTEST_SKIP() << "the platform does not move the pointer";
    MenuFixture f(2);
    f.menu->SetDraggable(true);
    f.Show();
    f.menu->move(50, 50);
    const QPoint on = f.On(f.menu->Items().at(0), 45);
    QCursor::setPos(f.menu->mapToGlobal(on));
    EXPECT_TRUE(f.menu->SetDraggableCursor());
    EXPECT_EQ(f.menu->cursor().shape(), Qt::OpenHandCursor);
    QSignalSpy triggered(f.menu->Items().at(0)->Action(), &QAction::triggered);
    const QPoint g = f.menu->mapToGlobal(on);
    QMouseEvent press(QEvent::MouseButtonPress, on, g, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.menu, &press);
    EXPECT_EQ(f.menu->cursor().shape(), Qt::ClosedHandCursor);
    QMouseEvent move(QEvent::MouseMove, on + QPoint(20, 10), g + QPoint(20, 10), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(f.menu, &move);
    EXPECT_EQ(f.menu->pos(), QPoint(70, 60));
    QMouseEvent release(QEvent::MouseButtonRelease, on, g + QPoint(20, 10), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(f.menu, &release);
    EXPECT_EQ(f.menu->cursor().shape(), Qt::OpenHandCursor);
    EXPECT_EQ(triggered.count(), 0);
}

TEST(RingMenuCompanions, QtTooltipEventsWithoutCustomMode)
{
    if (!PointerMoves())
        GTEST_SKIP() << "the platform does not move the pointer";
    MenuFixture f(2);
    RingMenuItem* item = f.menu->Items().at(0);
    item->SetTooltip(RingMenuItem::CreateTooltipControl(QStringLiteral("tip")));
    f.menu->SetTooltipParams(false, false, 500, 20000);
    EXPECT_EQ(f.menu->CustomTooltipTimer(), nullptr);
    f.Show();
    auto tooltipAt = [&](QPoint local) {
        QCursor::setPos(f.menu->mapToGlobal(local));
        QApplication::processEvents();
        QHelpEvent e(QEvent::ToolTip, local, f.menu->mapToGlobal(local));
        e.accept();
        EXPECT_TRUE(QApplication::sendEvent(f.menu, &e));
        return e.isAccepted();
    };
    EXPECT_TRUE(tooltipAt(f.On(item, 45)));
    EXPECT_TRUE(f.menu->TooltipPopUp()->isVisible());
    EXPECT_FALSE(tooltipAt(QPoint(1, 1))); // away from every item: closed and left ignored
    EXPECT_FALSE(f.menu->TooltipPopUp()->isVisible());
}

namespace {
QStringList dumped;
void CollectDump(QtMsgType, const QMessageLogContext&, const QString& text)
{
    if (text.contains(QStringLiteral("item[ name: ")))
        dumped << text;
}
} // namespace

TEST(RingMenuTree, DumpIndentsByLevel)
{
    MenuFixture f(2);
    f.Sub(f.menu->Items().at(0), 1);
    f.menu->SetLevels();
    dumped.clear();
    QLoggingCategory::setFilterRules(QStringLiteral("veskaro.toolkit.debug=true"));
    const QtMessageHandler previous = qInstallMessageHandler(CollectDump);
    f.menu->Dump();
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    ASSERT_EQ(dumped.size(), 3);
    EXPECT_TRUE(dumped[0].startsWith(QStringLiteral("\"  item[ name: item0, global pos: \""))) << dumped[0].toStdString();
    EXPECT_TRUE(dumped[1].startsWith(QStringLiteral("\"    item[ name: sub0, global pos: \""))) << dumped[1].toStdString();
    EXPECT_TRUE(dumped[2].startsWith(QStringLiteral("\"  item[ name: item1"))) << dumped[2].toStdString();
}
