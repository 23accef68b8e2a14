#include "app/libviewkit/popupwidget.h"
#include "app/libviewkit/ringmenuitem.h"
#include "app/libviewkit/ringmenupopup.h"
#include "app/libviewkit/ringmenusubcontrol.h"

#include "../libuiframe/UiTestApp.h"

#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QStateMachine>
#include <QTimer>
#include <QVBoxLayout>
#include <QtMath>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit;
using namespace Quarvel::Halvestra::UI;
using uiframe_test::WaitFor;

namespace {

// A visible host covering the item, with the item laid out in it as a ring menu would do.
struct ItemFixture
{
    explicit ItemFixture(int side = 200, bool checkable = false)
    {
        host.resize(side, side);
        action = new QAction(QStringLiteral("Go"), &host);
        action->setCheckable(checkable);
        item = new RingMenuItem(action, &host);
        item->SetVirtualBounds(QRect(0, 0, side, side));
        item->resize(side, side);
        host.show();
    }
    void Place(double start, double span)
    {
        item->SetCriticalParams(0.9, start, span);
        item->OnGeometryChanged(QRect(0, 0, host.width(), host.height()));
    }
    void Start(bool minimised = false)
    {
        item->InitStatusStateMachine(minimised);
        ASSERT_TRUE(WaitFor([&] { return item->StatusStateMachine()->isRunning(); }));
        QApplication::processEvents();
    }
    QString StateName() const
    {
        QStringList names;
        for (QAbstractState* s : item->StatusStateMachine()->configuration())
            if (s->objectName() != RingMenuItem::MAX_STATE_OBJECT_NAME)
                names << s->objectName();
        return names.join(QLatin1Char(','));
    }
    // A global point at a polar position around the item's centre.
    QPoint At(double degrees, double radius) const
    {
        const QPointF c = item->ActualBounds().center();
        const double a = qDegreesToRadians(degrees);
        return item->mapToGlobal(QPointF(c.x() + radius * std::cos(a), c.y() - radius * std::sin(a)).toPoint());
    }
    QWidget host;
    QAction* action = nullptr;
    RingMenuItem* item = nullptr;
};

} // namespace

TEST(RingMenuItemGeometry, RadiiCentreAndDiameterLimit)
{
    struct Case
    {
        int side;
        bool ring;
        double outerRadius, innerRadius, centre;
    };
    // Defaults: size 0.9, inner 0.75, outer 1.0, gaps 2 and 4.
    const Case cases[] = {
        {200, true, 88.0, 69.5, 99.0},
        {200, false, 88.0, 65.5, 99.0},
        {50, true, 19.0, 17.75, 24.0}, // 50 - 45 < 8: the diameter becomes 42
    };
    for (const Case& c : cases) {
        ItemFixture f(c.side);
        f.item->SetIsRing(c.ring);
        EXPECT_EQ(f.item->Level(), c.ring ? 1 : 0);
        f.Place(0, 360);
        const QRectF outer = f.item->ActualBounds();
        EXPECT_DOUBLE_EQ(outer.width() / 2, c.outerRadius) << c.side;
        EXPECT_DOUBLE_EQ(outer.center().x(), c.centre);
        EXPECT_DOUBLE_EQ(outer.center().y(), c.centre);
        const QPainterPath& shape = f.item->ShapePath();
        const QPointF centre = outer.center();
        auto inside = [&](double r) { return shape.contains(centre + QPointF(r, 0.3)); };
        // A full ring is the outer disc minus the inner one; a full pie is the inner disc.
        if (c.ring) {
            EXPECT_TRUE(inside(c.outerRadius - 0.5));
            EXPECT_FALSE(inside(c.outerRadius + 0.5));
            EXPECT_TRUE(inside(c.innerRadius + 0.5));
            EXPECT_FALSE(inside(c.innerRadius - 0.5));
        } else {
            EXPECT_TRUE(inside(c.innerRadius - 0.5));
            EXPECT_FALSE(inside(c.innerRadius + 0.5));
        }
    }
}

TEST(RingMenuItemGeometry, SectorShapeAndCentreFollowTheTargetAngles)
{
    ItemFixture f;
    f.Place(30, 60);
    const QPainterPath& shape = f.item->ShapePath();
    const QPointF c = f.item->ActualBounds().center();
    auto polar = [&](double deg, double r) {
        const double a = qDegreesToRadians(deg);
        return QPointF(c.x() + r * std::cos(a), c.y() - r * std::sin(a));
    };
    EXPECT_TRUE(shape.contains(polar(60, 80)));
    EXPECT_FALSE(shape.contains(polar(100, 80)));
    EXPECT_FALSE(shape.contains(polar(0, 80)));
    EXPECT_FALSE(shape.contains(polar(60, 60)));
    // Geometry centre: the middle angle on the middle circle (radius (69.5 + 88) / 2).
    const QPointF g = f.item->GeomCenter();
    EXPECT_NEAR(QLineF(c, g).length(), (69.5 + 88.0) / 2, 1e-6);
    EXPECT_NEAR(QLineF(c, g).angle(), 60.0, 1e-6);
    // A full span keeps the geometry centre where it was.
    f.Place(0, 360);
    EXPECT_EQ(f.item->GeomCenter(), g);
}

TEST(RingMenuItemPainting, SectorFillBorderAndNothingWithoutAction)
{
    ItemFixture f;
    f.item->Colors()->SetBackColor(QColor(10, 200, 30));
    f.item->Colors()->SetBorderColor(QColor(250, 0, 0));
    f.Place(0, 90);
    f.Start();
    QImage image(200, 200, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        f.item->PaintOn(&p);
    }
    const QPointF c = f.item->ActualBounds().center();
    auto pixel = [&](double deg, double r) {
        const double a = qDegreesToRadians(deg);
        return image.pixelColor(QPointF(c.x() + r * std::cos(a), c.y() - r * std::sin(a)).toPoint());
    };
    EXPECT_EQ(pixel(20, 78), QColor(10, 200, 30));
    EXPECT_EQ(pixel(180, 78).alpha(), 0);
    EXPECT_EQ(pixel(45, 40).alpha(), 0);
    // The border band: the outer edge of the sector carries the border colour.
    bool border = false;
    for (double r = 84; r <= 89; r += 0.25)
        border = border || pixel(45, r).red() > 100;
    EXPECT_TRUE(border);

    RingMenuItem bare(nullptr, &f.host);
    bare.SetVirtualBounds(QRect(0, 0, 200, 200));
    bare.resize(200, 200);
    bare.SetCriticalParams(0.9, 0, 90);
    bare.OnGeometryChanged(QRect(0, 0, 200, 200));
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        bare.PaintOn(&p);
    }
    EXPECT_EQ(image.pixelColor(QPoint(int(c.x() + 55), int(c.y() - 55))).alpha(), 0);
    EXPECT_EQ(bare.Text(), QString(""));
    bare.SetText(QStringLiteral("x"));
    EXPECT_EQ(bare.Text(), QString(""));
}

TEST(RingMenuItemPainting, LabelDrawnOnlyWhenItFitsTheArc)
{
    struct Case
    {
        QString text;
        bool drawn;
    };
    const Case cases[] = {{QStringLiteral("Go"), true}, {QString(200, QLatin1Char('W')), false}};
    for (const Case& c : cases) {
        ItemFixture f;
        f.action->setText(c.text);
        f.item->Colors()->SetBackColor(Qt::white);
        f.item->Colors()->SetTextColor(Qt::black);
        f.item->SetShowBorder(false);
        f.Place(45, 90);
        f.Start();
        QImage image(200, 200, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            f.item->PaintOn(&p);
        }
        int dark = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x)
                dark += image.pixelColor(x, y).alpha() > 0 && image.pixelColor(x, y).lightness() < 100;
        EXPECT_EQ(dark > 0, c.drawn) << c.text.size();
    }
}

TEST(RingMenuItemStates, MachineBuiltOnceAndSubMenuItemsHaveNoMinState)
{
    ItemFixture f;
    EXPECT_EQ(f.item->GetPropertyAnimationDuration(true), 0);
    f.Place(0, 90);
    f.Start(true);
    QStateMachine* machine = f.item->StatusStateMachine();
    EXPECT_EQ(f.StateName(), RingMenuItem::MIN_STATE_OBJECT_NAME);
    EXPECT_FALSE(f.item->IsExpanded());
    EXPECT_EQ(f.item->GetPropertyAnimationDuration(true), 200);
    f.item->UpdatePropertyAnimationDurations(true, 20);
    EXPECT_EQ(f.item->GetPropertyAnimationDuration(true), 20);
    f.item->InitStatusStateMachine(false);
    EXPECT_EQ(f.item->StatusStateMachine(), machine);

    QSignalSpy expanded(f.item, &RingMenuItem::FullyExpanded);
    f.item->ExpandMe();
    ASSERT_TRUE(WaitFor([&] { return expanded.count() == 1; }));
    EXPECT_TRUE(WaitFor([&] { return f.item->IsExpanded(); }));
    EXPECT_DOUBLE_EQ(f.item->CurrentSizeRatio(), 0.9);

    ItemFixture sub;
    sub.item->SetSubMenuItem(true);
    sub.Place(0, 90);
    sub.Start(true);
    EXPECT_TRUE(sub.item->IsExpanded());
    EXPECT_EQ(sub.StateName(), RingMenuItem::NORMAL_STATE_OBJECT_NAME);
    sub.item->OnCollapse();
    QApplication::processEvents();
    EXPECT_TRUE(sub.item->IsExpanded());
    EXPECT_EQ(sub.item->GetPropertyAnimationDuration(false), 0);
}

TEST(RingMenuItemStates, DisablingACheckedItemAndEnablingItAgain)
{
    ItemFixture f(200, true);
    f.item->SetStatusAnimationDuration(10);
    f.action->setChecked(true);
    f.Place(0, 90);
    f.Start();
    ASSERT_TRUE(WaitFor([&] { return f.StateName() == RingMenuItem::CHECKED_STATE_OBJECT_NAME; }));
    f.item->SetEnabled(false);
    EXPECT_TRUE(WaitFor([&] { return f.StateName() == RingMenuItem::DISABLED_STATE_OBJECT_NAME; }));
    EXPECT_FALSE(f.item->isEnabled());
    EXPECT_TRUE(WaitFor([&] { return f.item->CurrentBackColor() == QColor(210, 210, 210); }));
    f.item->SetEnabled(true);
    EXPECT_TRUE(WaitFor([&] { return f.StateName() == RingMenuItem::CHECKED_STATE_OBJECT_NAME; }));
    EXPECT_EQ(f.item->CurrentBackColor(), QColor(0, 113, 188));
}

TEST(RingMenuItemInteraction, HoverHighlightsUnlessChecked)
{
    for (bool checked : {false, true}) {
        ItemFixture f(200, true);
        f.action->setChecked(checked);
        f.Place(0, 90);
        f.Start();
        QSignalSpy hovered(f.item, &RingMenuItem::Hovered);
        QSignalSpy highlight(f.item, &RingMenuItem::Highlight);
        EXPECT_TRUE(f.item->Entered(f.At(45, 80), false));
        EXPECT_EQ(hovered.count(), 1);
        EXPECT_TRUE(hovered.at(0).at(0).toBool());
        EXPECT_EQ(highlight.count(), checked ? 0 : 1);
        EXPECT_TRUE(WaitFor([&] {
            return f.StateName() == (checked ? RingMenuItem::CHECKED_STATE_OBJECT_NAME
                                             : RingMenuItem::HIGHLIGHTED_STATE_OBJECT_NAME);
        }));
        EXPECT_FALSE(f.item->Entered(f.At(200, 80), false));
        EXPECT_FALSE(f.item->IsHovered());
        // A hidden item answers false without testing.
        f.item->HideMe();
        EXPECT_FALSE(f.item->Entered(f.At(45, 80), false));
        EXPECT_TRUE(f.item->Entered(f.At(45, 80), true));
    }
}

TEST(RingMenuItemInteraction, ClicksToggleOrKeepRadioItemsChecked)
{
    struct Case
    {
        bool radio;
        bool checkedAfter;
    };
    for (const Case& c : {Case{true, true}, Case{false, false}}) {
        ItemFixture f(200, true);
        QActionGroup group(&f.host);
        group.setExclusive(true);
        if (c.radio)
            group.addAction(f.action);
        f.action->setChecked(true);
        f.Place(0, 90);
        f.Start();
        QSignalSpy triggered(f.item, SIGNAL(Triggered()));
        EXPECT_EQ(f.item->IsRadioCheck(), c.radio);
        f.item->OnMouseClicked(f.At(45, 80), true, false);
        EXPECT_EQ(f.item->Checked(), c.checkedAfter);
        EXPECT_EQ(triggered.count(), 1);
        // A click outside, or with another button, triggers nothing.
        f.item->OnMouseClicked(f.At(200, 80), true, false);
        f.item->OnMouseClicked(f.At(45, 80), false, false);
        EXPECT_EQ(triggered.count(), 1);
    }
}

TEST(RingMenuItemInteraction, PressMoveAndRelease)
{
    ItemFixture f;
    f.Place(0, 90);
    f.Start();
    QSignalSpy press(f.item, &RingMenuItem::Press);
    QSignalSpy triggered(f.item, SIGNAL(Triggered()));
    const QPoint in = f.item->mapFromGlobal(f.At(45, 80));
    const QPoint out = f.item->mapFromGlobal(f.At(200, 80));
    auto event = [&](QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons buttons) {
        return QMouseEvent(type, local, f.item->mapToGlobal(local), button, buttons, Qt::NoModifier);
    };
    // The right button held as well: pressed, but no pressed state.
    QMouseEvent both = event(QEvent::MouseButtonPress, in, Qt::LeftButton, Qt::LeftButton | Qt::RightButton);
    f.item->MousePressed(&both);
    EXPECT_TRUE(f.item->IsPressed());
    EXPECT_EQ(press.count(), 0);
    QMouseEvent moveOut = event(QEvent::MouseMove, out, Qt::NoButton, Qt::LeftButton);
    EXPECT_FALSE(f.item->MouseMoved(&moveOut));
    EXPECT_FALSE(f.item->IsPressed());
    QMouseEvent releaseOut = event(QEvent::MouseButtonRelease, out, Qt::LeftButton, Qt::NoButton);
    f.item->MouseReleased(&releaseOut);
    EXPECT_EQ(triggered.count(), 0);

    QMouseEvent left = event(QEvent::MouseButtonPress, in, Qt::LeftButton, Qt::LeftButton);
    f.item->MousePressed(&left);
    EXPECT_EQ(press.count(), 1);
    QMouseEvent release = event(QEvent::MouseButtonRelease, in, Qt::LeftButton, Qt::NoButton);
    f.item->MouseReleased(&release);
    EXPECT_EQ(triggered.count(), 1);
    EXPECT_FALSE(f.item->IsPressed());
}

TEST(RingMenuItemTimers, FadeRepaintsUntilTheStatusDurationHasPassed)
{
    ItemFixture f;
    f.Place(0, 90);
    f.Start();
    QSignalSpy ticks(f.item->RepaintTimer(), &QTimer::timeout);
    f.item->FadeMe();
    EXPECT_TRUE(f.item->IsFaded());
    ASSERT_TRUE(WaitFor([&] { return !f.item->RepaintTimer()->isActive(); }));
    EXPECT_EQ(ticks.count(), 6);
}

TEST(RingMenuItemAttachments, TooltipControls)
{
    EXPECT_EQ(RingMenuItem::CreateTooltipControl(QString()), nullptr);
    std::unique_ptr<QWidget> empty(RingMenuItem::CreateTooltipControl(QString("")));
    ASSERT_NE(empty, nullptr);
    auto* label = empty->findChild<QLabel*>(RingMenuItem::RINGMENUITEM_TOOLTIP_LABEL_OBJECT_NAME);
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->text().isEmpty());
    EXPECT_FALSE(RingMenuItem::HasTooltip(empty.get()));
    EXPECT_TRUE(RingMenuItem::HasTooltip(nullptr));

    ItemFixture f;
    QSignalSpy updated(f.item, &RingMenuItem::TooltipUpdated);
    EXPECT_TRUE(f.item->UpdateTooltipControl(QStringLiteral("none yet")));
    f.item->SetTooltip(RingMenuItem::CreateTooltipControl(QStringLiteral("first")));
    EXPECT_TRUE(f.item->UpdateTooltipControl(QStringLiteral("second")));
    EXPECT_EQ(f.item->Tooltip()->findChild<QLabel*>()->text(), QStringLiteral("second"));
    EXPECT_EQ(updated.count(), 2);
    // A replaced tooltip widget is deleted; one without a layout cannot be updated.
    QPointer<QWidget> old = f.item->Tooltip();
    f.item->SetTooltip(new QWidget);
    EXPECT_TRUE(old.isNull());
    EXPECT_FALSE(f.item->UpdateTooltipControl(QStringLiteral("x")));
}

TEST(RingMenuSubControlHost, PlacementTable)
{
    RingMenuSubControl host;
    QWidget page;
    page.resize(101, 51);
    host.SetActiveWidget(page);
    EXPECT_EQ(host.ActiveWidget(), &page);
    EXPECT_EQ(host.size(), QSize(101, 51));
    struct Case
    {
        int placement;
        QPoint offset, corner;
    };
    const Case cases[] = {
        {1, {}, {150, 100}}, {2, {0, -4}, {150, 45}}, {3, {}, {200, 75}}, {4, {}, {99, 75}},
        {5, {}, {200, 100}}, {6, {}, {99, 100}},      {7, {}, {99, 49}},  {8, {}, {200, 49}},
        {0, {}, {200, 100}}, {9, {1, 1}, {201, 101}},
    };
    for (const Case& c : cases) {
        host.MoveOnOffset(QPoint(200, 100), EArrowPosition(c.placement), c.offset);
        EXPECT_EQ(host.pos(), c.corner) << c.placement;
    }
}

TEST(RingMenuSubControlHost, HidesUnlessThePointerIsOverIt)
{
    RingMenuSubControl host;
    QWidget page;
    page.resize(80, 40);
    host.SetActiveWidget(page);
    host.ShowMe(QPoint(300, 300), ARROW_TOP_LEFT, QPoint());
    ASSERT_TRUE(host.isVisible());
    QCursor::setPos(host.mapToGlobal(QPoint(10, 10)));
    if (!host.MouseOnWidget())
        GTEST_SKIP() << "the platform does not move the pointer";
    host.HideMe(false);
    EXPECT_TRUE(host.isVisible());
    host.HideMe(true);
    EXPECT_FALSE(host.isVisible());
}

TEST(RingMenuPopUpPages, ActivePageIsTheContent)
{
    RingMenuPopUp popup;
    QWidget a, b;
    popup.AddWidget(a);
    popup.AddWidget(b);
    popup.SetActiveWidget(b);
    EXPECT_EQ(popup.ActiveWidget(), &b);
    EXPECT_EQ(a.sizePolicy().horizontalPolicy(), QSizePolicy::Ignored);
    popup.SetActiveWidget(a);
    EXPECT_EQ(popup.ActiveWidget(), &a);
    EXPECT_EQ(b.sizePolicy().horizontalPolicy(), QSizePolicy::Ignored);
    EXPECT_EQ(a.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
}

TEST(PopUpCornerCut, NotchTowardsARingItem)
{
    ItemFixture f(200);
    f.host.move(0, 0);
    f.Place(0, 90);
    QWidget content;
    content.resize(60, 40);
    PopUpWidget popup;
    // The item's centre maps to G; a pop-up below and to the left of it (position 6) gets the cut.
    const QPoint g = f.item->mapToGlobal(f.item->ActualBounds().center().toPoint());
    const QPoint point = g + QPoint(-70, 70);
    struct Case
    {
        EPopupLayout layout;
        QWidget* anchor;
        bool cut;
    };
    const Case cases[] = {{EPopupLayout_CornerCut, f.item, true},
                          {EPopupLayout_Plain, f.item, false},
                          {EPopupLayout_CornerCut, &f.host, false}};
    for (const Case& c : cases) {
        popup.SetPopupLayout(c.layout);
        const QPoint plain = [&] {
            popup.SetPopupLayout(EPopupLayout_Plain);
            return popup.CalcGeometry(c.anchor, point, QPainterPath(), QPainterPath(), &content, ARROW_TOP_RIGHT);
        }();
        popup.SetPopupLayout(c.layout);
        const QPoint corner =
            popup.CalcGeometry(c.anchor, point, QPainterPath(), QPainterPath(), &content, ARROW_TOP_RIGHT);
        const QPainterPath shape = popup.Shape();
        // The top-right corner of the body lies towards the item: the notch removes it.
        EXPECT_EQ(!shape.contains(QPointF(59, 1)), c.cut);
        EXPECT_TRUE(shape.contains(QPointF(2, 38)));
        EXPECT_EQ(corner != plain, c.cut);
        if (c.cut) {
            // Moved by 15 pixels (truncated per axis) along the line through the item's centre.
            EXPECT_EQ(corner - plain, QPoint(10, -10));
            EXPECT_GT(corner.x(), plain.x());
            EXPECT_LT(corner.y(), plain.y());
        }
    }
}
