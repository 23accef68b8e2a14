#include "app/libviewkit/dialogex.h"
#include "app/libviewkit/popupwidget.h"
#include "app/libviewkit/ringmenucommon.h"
#include "app/libviewkit/sdialog.h"
#include "app/libuiframe/overlayshape.h"

#include "mainwindow.h"

#include <QApplication>
#include <QCursor>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

using namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit;
using namespace Quarvel::Halvestra::UI;

namespace {

void Key(QWidget* w, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

void Mouse(QWidget* w, QEvent::Type type, QPoint local, Qt::MouseButtons buttons = Qt::LeftButton)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, local, w->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

QWidget* Content(QSize size)
{
    auto* w = new QWidget;
    w->resize(size);
    return w;
}

QPainterPath Rect(int x, int y, int w, int h)
{
    QPainterPath p;
    p.addRect(x, y, w, h);
    return p;
}

} // namespace

TEST(SDialog, FramelessTranslucentNamed)
{
    SDialog d;
    EXPECT_TRUE(d.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(d.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(d.testAttribute(Qt::WA_MouseTracking));
    EXPECT_EQ(d.objectName(), QStringLiteral("shadowdialog"));
    d.SetWindowTitle(QStringLiteral("task dialog"));
    EXPECT_EQ(d.GetWindowTitle(), QStringLiteral("task dialog"));
    EXPECT_TRUE(d.windowTitle().isEmpty());
    d.resize(300, 200);
    d.show();
    EXPECT_EQ(d.ShapePath().boundingRect(), QRectF(0, 0, 300, 200));
}

TEST(SDialog, ShadowKeepsTheEffectColourAndOnlyChangesAlpha)
{
    SDialog d;
    d.SetShadow(false, 15, QPointF(), 0.5, Qt::red);
    EXPECT_EQ(d.graphicsEffect(), nullptr);
    d.SetShadow(true, 15, QPointF(0, 0), 0.65, QColor(192, 192, 192));
    auto* effect = qobject_cast<QGraphicsDropShadowEffect*>(d.graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->color().rgb(), QColor(63, 63, 63).rgb());
    EXPECT_NEAR(effect->color().alphaF(), 0.65, 0.01);
    EXPECT_EQ(effect->blurRadius(), 15);
    EXPECT_EQ(d.ShadowColor(), effect->color());
    d.SetShadow(true, 8, QPointF(2, 3), 0.3, Qt::white);
    EXPECT_EQ(d.graphicsEffect(), effect);
    EXPECT_EQ(effect->color().rgb(), QColor(63, 63, 63).rgb());
    EXPECT_NEAR(effect->color().alphaF(), 0.3, 0.01);
    EXPECT_EQ(effect->offset(), QPointF(2, 3));
    d.SetShadow(false, 8, QPointF(), 0.3, Qt::white);
    EXPECT_EQ(d.graphicsEffect(), effect);
    EXPECT_FALSE(effect->isEnabled());
}

TEST(SDialog, DismissKeys)
{
    SDialog d;
    d.SetDismissByDefaultEvents(false);
    d.show();
    QSignalSpy finished(&d, &QDialog::finished);
    for (int key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter})
        Key(&d, key);
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(finished.count(), 0);
    d.SetDismissByDefaultEvents(true);
    Key(&d, Qt::Key_Escape);
    EXPECT_FALSE(d.isVisible());
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), int(QDialog::Rejected));
}

TEST(SDialog, TooltipControlAndBalloon)
{
    SDialog d;
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), QPoint(5, 5));
    EXPECT_TRUE(QApplication::sendEvent(&d, &help)); // disabled: consumed, nothing shown
    EXPECT_EQ(d.TooltipPopup(), nullptr);

    QPointer<QWidget> first = Content(QSize(60, 30));
    d.SetTooltipControl(first);
    d.SetTooltipControl(first);
    EXPECT_FALSE(first.isNull());
    QPointer<QWidget> second = Content(QSize(80, 40));
    d.SetTooltipControl(second);
    EXPECT_TRUE(first.isNull());

    d.EnableTooltip(true);
    PopUpWidget* balloon = d.TooltipPopup();
    ASSERT_NE(balloon, nullptr);
    d.resize(200, 100);
    d.move(200, 200);
    d.show();
    QSignalSpy shown(balloon, &PopUpWidget::PopupShown);
    d.ShowTooltip(nullptr, QPoint(), QPainterPath());
    EXPECT_EQ(shown.count(), 1);
    EXPECT_TRUE(balloon->isVisible());
    EXPECT_EQ(second->parentWidget(), balloon);
    EXPECT_EQ(balloon->size(), QSize(84, 44));
    d.EnableTooltip(false);
    EXPECT_EQ(d.TooltipPopup(), balloon); // disabling keeps it
    QSignalSpy hidden(balloon, &PopUpWidget::PopupHidden);
    d.ShowTooltip(nullptr, QPoint(), QPainterPath());
    EXPECT_EQ(hidden.count(), 1);
    EXPECT_FALSE(balloon->isVisible());
}

TEST(PopUpWidget, AutomaticSideFromTheCellAndTheRoom)
{
    PopUpWidget popup;
    std::unique_ptr<QWidget> owner(Content(QSize(1, 1)));
    const QPainterPath grid = Rect(100, 100, 300, 300);
    struct Case { QPoint point; QSize size; QPainterPath shape; EArrowPosition expected; };
    const Case cases[] = {
        {{250, 250}, {50, 50}, grid, ARROW_TOP},              // centre cell
        {{250, 350}, {50, 50}, grid, ARROW_TOP},              // bottom middle cell
        {{200, 150}, {50, 50}, grid, ARROW_BOTTOM_RIGHT},     // border: the earlier cell
        {{150, 150}, {50, 50}, grid, ARROW_BOTTOM_RIGHT},     // top-left cell
        {{350, 150}, {50, 50}, grid, ARROW_BOTTOM_LEFT},      // top-right cell
        {{350, 250}, {50, 50}, grid, ARROW_LEFT},             // right middle
        {{150, 250}, {50, 50}, grid, ARROW_RIGHT},            // left middle
        {{150, 350}, {50, 50}, grid, ARROW_TOP_RIGHT},        // bottom-left cell
        {{600, 550}, {50, 50}, grid, ARROW_BOTTOM_RIGHT},     // outside the box
        {{250, 250}, {50, 50}, Rect(100, 100, 0, 300), ARROW_BOTTOM_RIGHT},
        {{250, 250}, {50, 500}, grid, ARROW_BOTTOM},          // too tall below
        {{650, 500}, {200, 200}, Rect(100, 100, 600, 450), ARROW_BOTTOM_RIGHT}, // 5 -> 6 -> 7
    };
    for (const Case& c : cases) {
        QWidget* content = Content(c.size);
        popup.CalcGeometry(nullptr, c.point, QPainterPath(), c.shape, content, ARROW_NONE);
        EXPECT_EQ(popup.LastArrowPosition(), c.expected) << c.point.x() << "," << c.point.y();
        delete content;
    }
    // A caller's position is kept even off the screen.
    std::unique_ptr<QWidget> big(Content(QSize(200, 200)));
    const QPoint corner = popup.CalcGeometry(nullptr, QPoint(750, 550), QPainterPath(), grid, big.get(),
                                             ARROW_TOP_LEFT);
    EXPECT_EQ(popup.LastArrowPosition(), ARROW_TOP_LEFT);
    EXPECT_EQ(corner, QPoint(750, 550));
    EXPECT_EQ(popup.size(), QSize(204, 204));
}

TEST(PopUpWidget, TipOnTheShapeAndOutlines)
{
    PopUpWidget popup;
    std::unique_ptr<QWidget> content(Content(QSize(40, 20)));
    const QPainterPath target = Rect(100, 100, 100, 100);
    // Below the target: the tip sits on its bottom edge.
    EXPECT_EQ(popup.CalcGeometry(nullptr, QPoint(150, 150), target, target, content.get(), ARROW_TOP),
              QPoint(130, 200));
    EXPECT_EQ(popup.CalcGeometry(nullptr, QPoint(150, 150), target, target, content.get(), ARROW_LEFT),
              QPoint(200, 140));
    EXPECT_EQ(popup.CalcGeometry(nullptr, QPoint(150, 150), target, target, content.get(), ARROW_TOP_LEFT),
              QPoint(200, 200));

    popup.CalcGeometry(nullptr, QPoint(10, 10), QPainterPath(), target, content.get(), ARROW_TOP_LEFT);
    EXPECT_EQ(popup.Shape().boundingRect(), QRectF(0, 0, 40, 20)); // plain: no arrow
    popup.SetPopupLayout(EPopupLayout_Arrow);
    popup.CalcGeometry(nullptr, QPoint(10, 10), QPainterPath(), target, content.get(), ARROW_TOP_LEFT);
    EXPECT_EQ(popup.Shape().boundingRect(), QRectF(0, 0, 50, 30));
    EXPECT_TRUE(popup.Shape().contains(QPointF(4, 4)));   // the arrow
    EXPECT_FALSE(popup.Shape().contains(QPointF(8, 1)));  // beside the arrow
    EXPECT_TRUE(popup.Shape().contains(QPointF(30, 20))); // the body
}

TEST(PopUpWidget, KeptInsideTheApplicationFrame)
{
    MainWindow window;
    window.setGeometry(0, 0, 700, 500);
    PopUpWidget popup;
    popup.SetForceWithinAppFrame(true);
    std::unique_ptr<QWidget> content(Content(QSize(100, 50)));
    EXPECT_EQ(popup.CalcGeometry(nullptr, QPoint(3, 3), QPainterPath(), QPainterPath(), content.get(),
                                 ARROW_TOP_LEFT),
              QPoint(5, 5));
    EXPECT_EQ(popup.CalcGeometry(nullptr, QPoint(650, 480), QPainterPath(), QPainterPath(), content.get(),
                                 ARROW_TOP_LEFT),
              QPoint(699 - 5 - 100, 499 - 5 - 50));
}

TEST(PopUpWidget, ShowHideAndDismissal)
{
    QWidget owner;
    owner.setGeometry(0, 0, 50, 50);
    owner.show();
    auto* popup = new PopUpWidget(&owner);
    QSignalSpy shown(popup, &PopUpWidget::PopupShown);
    QSignalSpy hidden(popup, &PopUpWidget::PopupHidden);
    QWidget* content = Content(QSize(60, 40));
    popup->Show(&owner, QPoint(300, 300), QPainterPath(), QPainterPath(), content, ARROW_TOP);
    popup->Show(&owner, QPoint(320, 300), QPainterPath(), QPainterPath(), content, ARROW_TOP);
    EXPECT_EQ(shown.count(), 2);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(content->parentWidget(), popup);
    const QImage picture = popup->grab().toImage();
    EXPECT_EQ(picture.pixelColor(30, 1), QColor(Qt::white));

    // Leaving starts the collapse timer; the time-out closes it with the pointer elsewhere.
    ASSERT_NE(popup->CollapseTimer(), nullptr);
    popup->CollapseTimer()->setInterval(5);
    QCursor::setPos(700, 550);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(popup, &leave);
    EXPECT_TRUE(popup->CollapseTimer()->isActive());
    ASSERT_TRUE(hidden.wait(2000));
    EXPECT_FALSE(popup->isVisible());

    // The pointer over the parent keeps it.
    popup->Show(&owner, QPoint(300, 300), QPainterPath(), QPainterPath(), content, ARROW_TOP);
    QCursor::setPos(owner.mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(popup, &leave);
    QSignalSpy timeout(popup->CollapseTimer(), &QTimer::timeout);
    ASSERT_TRUE(timeout.wait(2000));
    EXPECT_TRUE(popup->isVisible());

    popup->SetRightClickToDismiss(true);
    QMouseEvent right(QEvent::MouseButtonRelease, QPoint(5, 5), Qt::RightButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(popup, &right);
    EXPECT_EQ(hidden.count(), 2);

    popup->SetUseCollapseTimer(false);
    EXPECT_EQ(popup->CollapseTimer(), nullptr);
    QApplication::sendEvent(popup, &leave); // nothing left to start
}

TEST(RingMenuCommon, AlignsLayoutWidgetsAndLabelText)
{
    RingMenuCommon::SetWidgetAlignment(nullptr, Qt::AlignRight);
    QWidget bare;
    RingMenuCommon::SetWidgetAlignment(&bare, Qt::AlignRight);
    QWidget panel;
    auto* layout = new QHBoxLayout(&panel);
    auto* label = new QLabel(QStringLiteral("text"));
    auto* other = new QWidget;
    layout->addWidget(label);
    layout->addWidget(other);
    RingMenuCommon::SetWidgetAlignment(&panel, Qt::AlignRight);
    EXPECT_EQ(label->alignment(), Qt::AlignRight);
    EXPECT_EQ(layout->itemAt(0)->alignment(), Qt::AlignRight);
    EXPECT_EQ(layout->itemAt(1)->alignment(), Qt::AlignRight);
}

TEST(DialogEx, MoveAndResizeZones)
{
    DialogEx d(nullptr, true);
    d.resize(400, 300);
    d.move(50, 50);
    d.show();
    EXPECT_EQ(d.minimumSize(), QSize(300, 300));
    ASSERT_EQ(d.ResizeZones().size(), 2);
    EXPECT_EQ(d.ResizeZones()[0], QRect(QPoint(369, 269), QPoint(388, 288)));
    EXPECT_EQ(d.ResizeZones()[1], QRect(QPoint(369, 289), QPoint(398, 298)));
    EXPECT_EQ(d.MoveZone(), QRect(QPoint(0, 0), QPoint(399, 31)));

    // A press, a 30-pixel move right and a release: only the move zone moves the dialog.
    struct Case { QPoint press; bool moves; bool resizes; };
    const Case cases[] = {{{399, 299}, false, false}, {{380, 290}, false, true}, {{378, 280}, false, true},
                          {{200, 10}, true, false},    {{200, 100}, false, false}};
    for (const Case& c : cases) {
        d.setGeometry(50, 50, 400, 300);
        const QPoint pos = d.pos();
        Mouse(&d, QEvent::MouseButtonPress, c.press);
        Mouse(&d, QEvent::MouseMove, c.press + QPoint(30, 0));
        Mouse(&d, QEvent::MouseButtonRelease, c.press + QPoint(30, 0));
        EXPECT_EQ(d.pos() != pos, c.moves) << c.press.x() << "," << c.press.y();
        EXPECT_EQ(d.width() != 400, c.resizes) << c.press.x() << "," << c.press.y();
    }
    d.setGeometry(50, 50, 400, 300);
    Mouse(&d, QEvent::MouseButtonPress, QPoint(380, 290));
    Mouse(&d, QEvent::MouseMove, QPoint(430, 310));
    Mouse(&d, QEvent::MouseButtonRelease, QPoint(430, 310));
    EXPECT_EQ(d.geometry(), QRect(50, 50, 450, 320));
    Mouse(&d, QEvent::MouseMove, QPoint(445, 312), Qt::NoButton);
    EXPECT_EQ(d.cursor().shape(), Qt::SizeFDiagCursor);
    Mouse(&d, QEvent::MouseMove, QPoint(100, 100), Qt::NoButton);
    EXPECT_EQ(d.cursor().shape(), Qt::ArrowCursor);
}

TEST(DialogEx, FramedDialogMovesByRowsTenToThirtyOne)
{
    DialogEx d(nullptr, false);
    EXPECT_TRUE(d.windowFlags() & Qt::CustomizeWindowHint);
    EXPECT_FALSE(d.windowFlags() & Qt::FramelessWindowHint);
    d.resize(400, 300);
    d.show();
    EXPECT_EQ(d.MoveZone(), QRect(QPoint(0, 10), QPoint(399, 31)));
    EXPECT_TRUE(d.ResizeZones().isEmpty());
    d.SetMoveBarHeight(8);
    EXPECT_TRUE(d.MoveZone().isEmpty());
}

TEST(DialogEx, KeysAndCentring)
{
    DialogEx d;
    d.SetDismissByDefaultEvents(false);
    d.show();
    Key(&d, Qt::Key_Escape);
    EXPECT_TRUE(d.isVisible());
    d.SetDismissByDefaultEvents(true);
    Key(&d, Qt::Key_Escape);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), int(QDialog::Rejected));

    QWidget parent;
    parent.setGeometry(100, 100, 800, 600);
    parent.show();
    auto* child = new DialogEx(&parent);
    child->resize(300, 300);
    child->ShowInMiddle(false);
    EXPECT_TRUE(child->isVisible());
    EXPECT_EQ(child->pos(), QPoint(349, 249));

    // Modal, answered from a timer.
    auto* modal = new DialogEx(&parent);
    modal->resize(300, 300);
    QTimer::singleShot(0, modal, [modal] { Key(modal, Qt::Key_Escape); });
    modal->ShowInMiddle(true);
    EXPECT_EQ(modal->result(), int(QDialog::Rejected));
    EXPECT_EQ(modal->pos(), QPoint(349, 249));
}

TEST(SDialogWindow, KeepsToWhatItDrawsAndGoesWithTheWidgetItBelongsTo)
{
    QWidget host;
    host.resize(300, 200);
    auto* panel = new QWidget(&host);
    panel->setGeometry(0, 0, 300, 200);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));

    SDialog dialog(panel);
    ASSERT_TRUE(dialog.isWindow());
    dialog.resize(120, 80);
    auto* content = new QLabel(QStringLiteral("content"), &dialog);
    content->setStyleSheet(QStringLiteral("background-color: rgb(20, 120, 200);"));
    content->setGeometry(10, 15, 60, 30);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Its window shape, and so where it takes input, is the label it draws and no more.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.windowHandle()->mask() == QRegion(10, 15, 60, 30); }))
        << "shape " << dialog.windowHandle()->mask().boundingRect().width();

    // Hiding the widget it belongs to takes the dialog away too.
    panel->hide();
    EXPECT_FALSE(dialog.isVisible());

    // On a display that does not blend translucent windows it is made opaque.
    SetTranslucencyProbe([] { return false; });
    SDialog opaque(panel);
    SetTranslucencyProbe({});
    EXPECT_FALSE(opaque.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(dialog.testAttribute(Qt::WA_TranslucentBackground));
}

TEST(SDialogWindow, WithItsDropShadowKeepsToItsBodyAndShadow)
{
    // The shadow is the dialog's own graphics effect: the shape is measured through it, as
    // the screen draws the dialog, not left empty (nothing drawn, no input).
    QWidget host;
    host.resize(300, 200);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    SDialog dialog(&host);
    dialog.resize(160, 120);
    auto* body = new QLabel(QStringLiteral("body"), &dialog);
    body->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
    body->setGeometry(40, 30, 80, 50);
    dialog.SetShadow(true, 10, QPointF(0, 0), 0.8, Qt::black);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QRect bodyRect = body->geometry();
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog.windowHandle()->mask() & bodyRect) == QRegion(bodyRect); }))
        << "shape " << dialog.windowHandle()->mask().boundingRect().width();
    const QRegion shape = dialog.windowHandle()->mask();
    EXPECT_TRUE(shape.contains(QPoint(36, 55))) << "the shadow beside the body is drawn";
    EXPECT_FALSE(shape.contains(QPoint(2, 2))) << "the corner away from the shadow takes no input";
    EXPECT_FALSE(shape.contains(QPoint(157, 117)));

    // Where the display does not blend, the shadow could only be a dark frame: it is left off
    // and the shape is the body alone.
    SetTranslucencyProbe([] { return false; });
    SDialog opaque(&host);
    SetTranslucencyProbe({});
    opaque.resize(160, 120);
    auto* opaqueBody = new QLabel(QStringLiteral("body"), &opaque);
    opaqueBody->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
    opaqueBody->setGeometry(40, 30, 80, 50);
    opaque.SetShadow(true, 10, QPointF(0, 0), 0.8, Qt::black);
    ASSERT_TRUE(opaque.graphicsEffect());
    EXPECT_FALSE(opaque.graphicsEffect()->isEnabled());
    opaque.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&opaque));
    EXPECT_TRUE(QTest::qWaitFor([&] { return opaque.windowHandle()->mask() == QRegion(opaqueBody->geometry()); }))
        << "shape " << opaque.windowHandle()->mask().boundingRect().width();
}
