#include "app/libviewkit/collapsedringmenu.h"
#include "app/libviewkit/collapsibleringmenu.h"
#include "app/libviewkit/iconringmenuitem.h"
#include "app/libviewkit/minimizableringmenu.h"
#include "app/libviewkit/ringmenuitem.h"

#include "../libuiframe/UiTestApp.h"

#include <QAction>
#include <QActionGroup>
#include <QHelpEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QStateMachine>
#include <QTimer>
#include <QtMath>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit;
using uiframe_test::WaitFor;

namespace {

QPixmap Solid(int w, int h, QColor color)
{
    QPixmap p(w, h);
    p.fill(color);
    return p;
}

// Menu coordinates on the middle circle of an item, at an angle.
QPoint On(RingMenuItem* item, double degrees)
{
    const QPointF c = item->ActualBounds().center();
    const double r = QLineF(c, item->GeomCenter()).length();
    const double a = qDegreesToRadians(degrees);
    return QPointF(c.x() + r * std::cos(a), c.y() - r * std::sin(a)).toPoint();
}

void MoveOver(QWidget* menu, QPoint local)
{
    QMouseEvent e(QEvent::MouseMove, local, menu->mapToGlobal(local), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(menu, &e);
}

void Click(QWidget* menu, QPoint local, Qt::MouseButton button = Qt::LeftButton)
{
    const QPoint g = menu->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, g, button, button, Qt::NoModifier);
    QApplication::sendEvent(menu, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, g, button, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(menu, &release);
}

// A canvas-like main ring: four bordered top-level items, the first three opening icon sub-rings.
struct MainRing
{
    MainRing()
    {
        host.resize(800, 600);
        menu = new CollapsibleRingMenu(&host);
        menu->SetDelayCollapseInterval(60000);
        for (int i = 0; i < 4; ++i) {
            BorderedIconRingMenuItem* item = BorderedIconRingMenuItem::CreateIconRingMenuItem(
                QString(), QString(), QStringLiteral("top%1").arg(i), &host);
            item->SetIcon(Solid(16, 16, Qt::darkBlue));
            menu->AddMenuItem(item);
            top << item;
        }
        auto* radios = new QActionGroup(&host);
        for (int s = 0; s < 3; ++s) {
            auto* sub = new RingMenu1(&host);
            for (int j = 0; j < 4 + s; ++j) {
                IconRingMenuItem* item = IconRingMenuItem::CreateIconRingMenuItem(
                    QString(), QString(), QStringLiteral("s%1.%2").arg(s).arg(j), &host, nullptr, s == 0);
                item->SetIcon(Solid(12, 12, Qt::darkRed));
                item->SetLargeIcon(Solid(24, 24, QColor(s * 40, 200, 0)));
                if (s == 0)
                    radios->addAction(item->Action());
                sub->AddMenuItem(item);
            }
            menu->AddMenu(sub, top[s]);
            subs << sub;
        }
        menu->SetExpandDuration(20);
        menu->SetVirtualSize(280, 280);
        host.show();
        // The canvas primes a new menu like this.
        menu->ShowMe(true);
        menu->HideMe();
        // The items' state machines start from the event loop.
        WaitFor([&] { return top.first()->StatusStateMachine()->isRunning(); });
    }
    bool Expand()
    {
        QSignalSpy expanded(menu, &CollapsibleRingMenu::FullyExpanded);
        menu->ExpandMe();
        return WaitFor([&] { return expanded.count() > 0 && menu->IsExpanded(); });
    }
    QWidget host;
    CollapsibleRingMenu* menu = nullptr;
    QList<RingMenuItem*> top;
    QList<RingMenu1*> subs;
};

bool VariantPointerMoves()
{
    QCursor::setPos(17, 23);
    return QCursor::pos() == QPoint(17, 23);
}

} // namespace

TEST(IconRingItems, PicturesAndFlags)
{
    QWidget host;
    QAction action(QStringLiteral("Icon"), &host);
    IconRingMenuItem item(&action, QString(), &host);
    EXPECT_FALSE(item.IsRing());
    EXPECT_EQ(item.Level(), 0);
    item.SetIcon(Solid(10, 10, Qt::red));
    EXPECT_EQ(item.LargeIcon().size(), QSize(10, 10)); // no large picture: the normal one
    item.SetLargeIcon(Solid(20, 20, Qt::red));
    item.SetLargeIcon(QString());
    EXPECT_EQ(item.LargeIcon().size(), QSize(20, 20));
    item.SetSubMenuItem(true);
    EXPECT_TRUE(item.IsRing());
    EXPECT_EQ(item.Level(), 1);

    QHelpEvent tip(QEvent::ToolTip, QPoint(1, 1), QPoint(1, 1));
    tip.accept();
    EXPECT_TRUE(QApplication::sendEvent(&item, &tip));
    EXPECT_FALSE(tip.isAccepted());

    QSignalSpy changed(&item, &IconRingMenuItem::ChangeBaseIcon);
    QEvent leave(QEvent::Leave);
    item.MouseLeft(&leave);
    item.SetCopyIconToParentMenuItem(false);
    item.MouseLeft(&leave);
    EXPECT_EQ(changed.count(), 1);
}

TEST(IconRingItems, Factories)
{
    QWidget host;
    IconRingMenuItem* made = IconRingMenuItem::CreateIconRingMenuItem(
        QString(), QString(), QStringLiteral("Fill"), &host, nullptr, true, false, QKeySequence(Qt::Key_F));
    ASSERT_NE(made->Action(), nullptr);
    EXPECT_EQ(made->Action()->text(), QStringLiteral("Fill"));
    EXPECT_TRUE(made->Action()->isCheckable());
    EXPECT_FALSE(made->Action()->isEnabled());
    EXPECT_EQ(made->Action()->statusTip(), QStringLiteral("Fill"));
    EXPECT_EQ(made->toolTip(), QStringLiteral("Fill"));
    EXPECT_EQ(made->Action()->shortcut(), QKeySequence(Qt::Key_F));

    QAction given(QStringLiteral("Given"), &host);
    given.setStatusTip(QStringLiteral("keep"));
    IconRingMenuItem* wrapped = IconRingMenuItem::CreateIconRingMenuItem(
        &given, QString(), QString(), QStringLiteral("ignored"), &host, nullptr, true, false, QKeySequence(),
        QStringLiteral("tip"));
    EXPECT_EQ(wrapped->Action(), &given);
    EXPECT_FALSE(given.isCheckable());
    EXPECT_TRUE(given.isEnabled());
    EXPECT_EQ(given.statusTip(), QStringLiteral("keep"));
    EXPECT_EQ(wrapped->toolTip(), QStringLiteral("tip"));
    QSignalSpy triggered(&given, &QAction::triggered);
    wrapped->OnMouseClicked(QPoint(), true, true);
    EXPECT_EQ(triggered.count(), 1);
}

TEST(IconRingItems, ArcTextReservesNoArcOnAnEmptyCircle)
{
    QWidget host;
    QAction action(QStringLiteral("a"), &host);
    IconRingMenuItem item(&action, QString(), &host);
    item.SetIcon(Solid(16, 16, Qt::red));
    item.SetIconTextAlignment(IconRingMenuItem::IconClockwiseOfArcText);
    item.SetVirtualBounds(QRect(0, 0, 200, 200));
    item.SetCriticalParams(0.9, 0, 90);
    item.OnGeometryChanged(QRect(0, 0, 200, 200));
    EXPECT_GT(item.IconArc(), 0);
    EXPECT_TRUE(std::isfinite(item.IconArc()));
    // A 10-pixel area: the diameter limit leaves a negative radius and no text circle.
    item.SetVirtualBounds(QRect(0, 0, 8, 8));
    item.OnGeometryChanged(QRect(0, 0, 8, 8));
    EXPECT_TRUE(std::isfinite(item.IconArc()));
}

TEST(IconRingItems, BorderedItemBorderBand)
{
    QWidget host;
    host.resize(200, 200);
    BorderedIconRingMenuItem* item = BorderedIconRingMenuItem::CreateIconRingMenuItem(
        QString(), QString(), QStringLiteral("b"), &host);
    item->SetVirtualBounds(QRect(0, 0, 200, 200));
    item->resize(200, 200);
    item->SetCriticalParams(0.9, 0, 90);
    item->SetFullSizePie(true);
    item->OnGeometryChanged(QRect(0, 0, 200, 200));
    item->InitStatusStateMachine(false);
    host.show();
    ASSERT_TRUE(WaitFor([&] { return item->IsExpanded(); }));
    EXPECT_FALSE(item->BorderPath().isEmpty());
    QImage image(200, 200, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        item->PaintOn(&p);
    }
    const QPointF c = item->ActualBounds().center();
    const double outer = item->ActualBounds().width() / 2;
    auto pixel = [&](double deg, double r) {
        const double a = qDegreesToRadians(deg);
        return image.pixelColor(QPointF(c.x() + r * std::cos(a), c.y() - r * std::sin(a)).toPoint());
    };
    // The outer 6 pixels carry the border colour, the rest of the sector the back colour.
    EXPECT_EQ(pixel(45, outer - 3), QColor(210, 203, 195));
    EXPECT_EQ(pixel(45, outer - 20), QColor(255, 255, 255));
    EXPECT_EQ(pixel(135, outer - 3).alpha(), 0);
    // Highlighted (forced) and enabled: the highlight border.
    item->SetHighlight(true);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        item->PaintOn(&p);
    }
    EXPECT_EQ(pixel(45, outer - 3), QColor(0, 113, 188));
    // A border as thick as the radius leaves no band.
    item->SetBorderThickness(int(outer) + 1);
    item->OnGeometryChanged(QRect(0, 0, 200, 200));
    EXPECT_TRUE(item->BorderPath().isEmpty());
}

TEST(CollapsedRingMenuWindow, SizeBoundsAndEntry)
{
    QImage picture(100, 60, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    CollapsedRingMenu window(QPoint(300, 200), QVector3D(1, 2, 3), &picture);
    EXPECT_EQ(window.size(), QSize(120, 72));
    EXPECT_EQ(window.pos(), QPoint(300 - 59, 200 - 35));
    EXPECT_EQ(window.Bounds(), QRect(300 - 59, 200 - 35, 120, 72));
    EXPECT_EQ(window.PointOnMesh(), QVector3D(1, 2, 3));
    window.SetCenter(QPoint(10, 10));
    EXPECT_EQ(window.Bounds().topLeft(), QPoint(10 - 59, 10 - 35));
    EXPECT_EQ(window.pos(), QPoint(241, 165));
    QSignalSpy entered(&window, &ACollapsedRingMenu::CollapsedMenuEntered);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&window, &enter);
    ASSERT_EQ(entered.count(), 1);
    EXPECT_EQ(entered.at(0).at(0).value<ACollapsedRingMenu*>(), &window);
    CollapsedRingMenu empty(QPoint(5, 5), QVector3D(), nullptr);
    EXPECT_EQ(empty.Image(), nullptr);
}

TEST(CollapsibleRing, OpensAtAPointFansOutAndTriggers)
{
    MainRing f;
    EXPECT_FALSE(f.menu->IsExpanded());
    EXPECT_TRUE(f.menu->IsBaseMenu());
    ASSERT_TRUE(f.menu->AdjustRingMenuPos(QPoint(400, 300), QRegion(0, 0, 800, 600), true));
    const QPoint centre = f.menu->pos() + f.menu->VirtualCenter();
    EXPECT_LE((centre - QPoint(400, 300)).manhattanLength(), 3); // integer halving of the disc's box
    f.menu->ShowMe();
    ASSERT_TRUE(f.Expand());
    for (RingMenu1* sub : f.subs)
        for (RingMenuItem* x : sub->Items())
            EXPECT_TRUE(x->Hidden());
    QSignalSpy action(f.menu, &RingMenu1::MenuAction);
    // Resting over the first top item for the delayed activation fans its sub-ring out.
    MoveOver(f.menu, On(f.top[0], 40));
    MoveOver(f.menu, On(f.top[0], 50));
    EXPECT_EQ(f.menu->HoveredItem(), f.top[0]);
    EXPECT_TRUE(f.subs[0]->Items().first()->Hidden());
    ASSERT_TRUE(WaitFor([&] { return !f.subs[0]->Items().first()->Hidden(); }, 3000));
    for (RingMenuItem* x : f.subs[1]->Items())
        EXPECT_TRUE(x->Hidden());
    ASSERT_TRUE(WaitFor([&] { return !f.subs[0]->Items().first()->Animated(); }));
    // A click on a sub-ring item triggers its action and the menu action reaches the root.
    RingMenuItem* target = f.subs[0]->Items().at(1);
    QSignalSpy triggered(target->Action(), &QAction::triggered);
    const QPoint at = target->GeomCenter().toPoint();
    MoveOver(f.menu, at);
    Click(f.menu, at);
    EXPECT_EQ(triggered.count(), 1);
    EXPECT_EQ(action.count(), 1);
    EXPECT_EQ(f.menu->LastClickedMenuItem(), target);
    // The checked radio sub-item's picture now stands on its parent.
    EXPECT_TRUE(target->Checked());
    auto* parent = qobject_cast<IconRingMenuItem*>(f.top[0]);
    const QImage icon = parent->Icon().toImage();
    EXPECT_EQ(icon.size(), QSize(24, 24));
    EXPECT_EQ(icon.pixelColor(5, 5), QColor(0, 200, 0));

    if (!VariantPointerMoves())
        return;
    // Arrow keys move the pointer between the top items.
    f.top[1]->MoveCursorToGeomCenter();
    f.menu->OnKeyboardNavigation(Qt::Key_Right);
    EXPECT_TRUE(f.top[2]->Entered(QCursor::pos(), false));
    f.menu->OnKeyboardNavigation(Qt::Key_Left);
    EXPECT_TRUE(f.top[1]->Entered(QCursor::pos(), false));
}

TEST(CollapsibleRing, TriggersAndCallback)
{
    struct Veto : RingMenu1::IRingMenuCallbackHandler
    {
        bool answer = false;
        int asked = 0;
        bool operator()(RingMenu1*) override
        {
            ++asked;
            return answer;
        }
    };
    MainRing f;
    f.menu->move(0, 0);
    f.menu->ShowMe();
    EXPECT_FALSE(f.menu->TriggerArea().isEmpty());
    auto enterAt = [&](QPoint local) {
        QCursor::setPos(f.menu->mapToGlobal(local));
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(f.menu, &enter);
        QApplication::processEvents();
    };
    if (!VariantPointerMoves())
        GTEST_SKIP() << "the platform does not move the pointer";
    const QPoint centre = f.menu->VirtualCenter();
    Veto veto;
    f.menu->SetTriggerCallback(&veto);
    enterAt(centre);
    EXPECT_GE(veto.asked, 1); // moving the pointer may deliver an enter of its own
    EXPECT_FALSE(f.menu->IsExpanded());
    f.menu->SetTriggerCallback(nullptr);
    enterAt(QPoint(1, 1)); // outside the trigger area
    EXPECT_FALSE(WaitFor([&] { return f.menu->IsExpanded(); }, 200));
    // Modes 0: no pointer trigger at all; a click with the default modes does nothing either.
    f.menu->SetTriggerModes(CollapsibleRingMenu::TriggerNone);
    enterAt(centre);
    Click(f.menu, centre);
    EXPECT_FALSE(WaitFor([&] { return f.menu->IsExpanded(); }, 200));
    f.menu->SetTriggerModes(CollapsibleRingMenu::TriggerOnRelease);
    Click(f.menu, centre, Qt::RightButton);
    EXPECT_FALSE(WaitFor([&] { return f.menu->IsExpanded(); }, 200));
    Click(f.menu, centre);
    EXPECT_TRUE(WaitFor([&] { return f.menu->IsExpanded(); }));
}

TEST(CollapsibleRing, CollapsesByTimerAndByRequest)
{
    MainRing f;
    f.menu->move(0, 0);
    f.menu->ShowMe();
    ASSERT_TRUE(f.Expand());
    if (VariantPointerMoves())
        QCursor::setPos(f.menu->mapToGlobal(QPoint(-50, -50)));
    // Always expand holds the menu open against the timer.
    f.menu->SetAlwaysExpand(true);
    f.menu->SetDelayCollapseInterval(30);
    f.menu->DelayCollapseTimer()->start();
    EXPECT_FALSE(WaitFor([&] { return !f.menu->IsExpanded(); }, 300));
    f.menu->SetAlwaysExpand(false);
    QSignalSpy collapsed(f.menu, &CollapsibleRingMenu::FullyCollapsed);
    f.menu->DelayCollapseTimer()->start();
    ASSERT_TRUE(WaitFor([&] { return collapsed.count() == 1; }));
    EXPECT_TRUE(f.menu->isVisible());
    for (RingMenu1* sub : f.subs)
        for (RingMenuItem* x : sub->Items())
            EXPECT_TRUE(x->Hidden());

    // Collapsing at once and hiding when done; the duration comes back. Expanding restarts the
    // collapse timer, so its short interval would race the expansion on a loaded machine.
    f.menu->SetDelayCollapseInterval(60000);
    ASSERT_TRUE(f.Expand());
    const int duration = f.menu->GetSizeAnimationDuration(false);
    f.menu->CollapseMe(true, true);
    EXPECT_EQ(f.menu->GetSizeAnimationDuration(false), duration);
    ASSERT_TRUE(WaitFor([&] { return collapsed.count() == 2; }));
    EXPECT_FALSE(f.menu->isVisible());
}

TEST(CollapsibleRing, CollapseGroupsAndCollapsedMenus)
{
    CollapsibleRingMenu menu;
    menu.SetMenuItemIndividualAnglesSpecified(true);
    QList<RingMenuItem*> group;
    const double spans[] = {30, 40, 50};
    double start = 10;
    for (double span : spans) {
        RingMenuItem* item = menu.AddAction(new QAction(QStringLiteral("g"), &menu));
        item->SetStartAngle(start);
        item->SetSpanAngle(span);
        start += span;
        group << item;
    }
    EXPECT_DOUBLE_EQ(group[0]->MinInnerRadiusRatio(), 0.55);
    menu.AddMenuItemCollapseGroup(group);
    menu.CalculateMenuLayout();
    for (RingMenuItem* item : group) {
        EXPECT_DOUBLE_EQ(item->MinAngle(), 10);
        EXPECT_DOUBLE_EQ(item->MinSpanAngle(), 120);
        EXPECT_DOUBLE_EQ(item->MinSizeRatio(), 0.1);
    }

    auto* collapsed = new CollapsedRingMenu(QPoint(), QVector3D(), nullptr);
    QPointer<ACollapsedRingMenu> guard(collapsed);
    menu.AddCollapsedMenu(collapsed);
    menu.AddCollapsedMenu(collapsed);
    EXPECT_EQ(menu.CollapsedMenus().size(), 1);
    ACollapsedRingMenu* handle = collapsed;
    menu.DeleteCollapsedMenu(handle);
    EXPECT_EQ(handle, nullptr);
    EXPECT_TRUE(guard.isNull());
    EXPECT_TRUE(menu.CollapsedMenus().isEmpty());
}

TEST(MinimizableRing, GrowsOnShowAndHidesAfterShrinking)
{
    QWidget host;
    host.resize(400, 400);
    auto* menu = new MinimizableRingMenu(&host);
    EXPECT_TRUE(menu->IsBaseMenu());
    EXPECT_EQ(menu->MinimumSizeRatio(), 0);
    for (int i = 0; i < 3; ++i)
        menu->AddAction(new QAction(QStringLiteral("m%1").arg(i), &host));
    menu->SetExpandDuration(20);
    menu->SetVirtualSize(200, 200);
    host.show();
    menu->ShowMe(true);
    menu->HideMe();
    EXPECT_FALSE(menu->isVisible());
    ASSERT_TRUE(WaitFor([&] { return menu->Items().first()->StatusStateMachine()->isRunning(); }));
    QSignalSpy expand(menu, &MinimizableRingMenu::Expand);
    menu->ShowMe();
    ASSERT_TRUE(WaitFor([&] { return menu->IsExpanded(); }));
    menu->ShowMe();
    EXPECT_EQ(expand.count(), 1);
    QSignalSpy collapsed(menu->Items().first(), &RingMenuItem::FullyCollapsed);
    menu->HideMe();
    EXPECT_TRUE(menu->isVisible());
    ASSERT_TRUE(WaitFor([&] { return collapsed.count() == 1; }));
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(MinimizableRingMenu::CreateMinToMaxTransitionAnimations(nullptr), nullptr);
    EXPECT_EQ(MinimizableRingMenu::CreateMaxToMinTransitionAnimations(menu->Items().first()), nullptr);
}

TEST(CollapsibleRing, DelayedExpandIsCancelledByLeaving)
{
    if (!VariantPointerMoves())
        GTEST_SKIP() << "the platform does not move the pointer";
    MainRing f;
    f.menu->move(0, 0);
    f.menu->SetEnableDelayExpand(true);
    f.menu->ShowMe();
    QCursor::setPos(f.menu->mapToGlobal(f.menu->VirtualCenter()));
    // Moving the pointer may bring an enter of its own: let it arrive first.
    QApplication::processEvents();
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(f.menu, &enter);
    EXPECT_TRUE(f.menu->DelayExpandTimer()->isActive());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(f.menu, &leave);
    EXPECT_FALSE(f.menu->DelayExpandTimer()->isActive());
    EXPECT_FALSE(WaitFor([&] { return f.menu->IsExpanded(); }, 500));
    QApplication::sendEvent(f.menu, &enter);
    EXPECT_TRUE(WaitFor([&] { return f.menu->IsExpanded(); }));
}

TEST(CollapsibleRing, WithoutItemsHasNoHoveredItem)
{
    QWidget host;
    auto* menu = new CollapsibleRingMenu(&host);
    menu->SetVirtualSize(100, 100);
    host.show();
    menu->ShowMe(false);
    MoveOver(menu, QPoint(50, 50));
    EXPECT_EQ(menu->HoveredItem(), nullptr);
    EXPECT_FALSE(menu->IsExpanded());
    EXPECT_TRUE(menu->TriggerArea().isEmpty());
}

TEST(CollapsibleRing, PictureOfTheCollapsedLook)
{
    MainRing f;
    const QImage picture = f.menu->PaintMenuToImage();
    // (280 - 1) x 0.1 truncated, around the centre.
    EXPECT_EQ(picture.size(), QSize(27, 27));
    bool drawn = false;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            drawn = drawn || qAlpha(picture.pixel(x, y)) > 0;
    EXPECT_TRUE(drawn);
}
