#include "app/libuiframe/flyoutbase.h"
#include "app/libuiframe/toolbar.h"
#include "app/libuiframe/toolbuttonwithbuttonmenu.h"
#include "app/libuiframe/toolbuttonwithwidgetmenu.h"
#include "app/libuiframe/tooltipobject.h"

#include "UiTestApp.h"

#include <QAction>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace Quarvel::Halvestra::UI;

namespace {

QIcon TwoStateIcon()
{
    QPixmap normal(24, 24), active(24, 24);
    normal.fill(Qt::red);
    active.fill(Qt::green);
    QIcon icon;
    icon.addPixmap(normal, QIcon::Normal, QIcon::On);
    icon.addPixmap(active, QIcon::Active, QIcon::On);
    return icon;
}

QColor IconColor(const QToolButton& b)
{
    return b.icon().pixmap(QSize(24, 24)).toImage().pixelColor(3, 3);
}

class CountingButton : public ToolButton
{
public:
    using ToolButton::ToolButton;
    int handled = 0;
    void ClickedHandler() override { ++handled; }
};

struct Handler : ToolButton::IToolButtonCallbackHandler
{
    bool answer;
    int calls = 0;
    explicit Handler(bool a) : answer(a) {}
    bool operator()(QAction*) override
    {
        ++calls;
        return answer;
    }
};

struct Buttons : ::testing::Test
{
    QWidget host;
    ToolBar* bar = nullptr;
    void SetUp() override
    {
        host.resize(600, 400);
        bar = new ToolBar(&host, Qt::TopToolBarArea);
        host.show();
    }
};

} // namespace

TEST_F(Buttons, ClickProtocol)
{
    QAction action(TwoStateIcon(), "act", nullptr);
    CountingButton button(&action, bar, &host, &host);
    button.resize(36, 36);
    button.show();
    bool requestedDuringSignal = false;
    QObject::connect(&button, &ToolButton::ToolButtonClicked,
                     [&] { requestedDuringSignal = button.ClickedHandlerRequested(); });

    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_TRUE(requestedDuringSignal);
    EXPECT_FALSE(button.ClickedHandlerRequested());
    EXPECT_EQ(button.handled, 1);
    button.click();
    EXPECT_FALSE(requestedDuringSignal);
    EXPECT_EQ(button.handled, 2);

    QSignalSpy clicked(&button, &ToolButton::ToolButtonClicked);
    button.SuppressClickedHandler(true);
    button.click();
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(button.handled, 2);
    button.click();
    EXPECT_EQ(button.handled, 3);

    button.SetLocked(true);
    EXPECT_FALSE(button.GetTooltipObject()->IsTooltipEnabled());
    button.click();
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 2);
    EXPECT_EQ(button.handled, 3);
    button.SetLocked(false);
    EXPECT_TRUE(button.GetTooltipObject()->IsTooltipEnabled());
}

TEST_F(Buttons, BareButtonHasNoTooltipObject)
{
    ToolButton bare(&host);
    EXPECT_EQ(bare.GetTooltipObject(), nullptr);
    bare.SetTooltipParameters(ArrowedWindow::SArrowParam(), DIRECTION_LEFT, 3, ALIGN_END, QPoint());
    bare.RefreshTooltip();
    bare.RaiseTooltip();
    bare.SetLocked(true);
    EXPECT_TRUE(bare.IsLocked());

    QAction action("act", nullptr);
    action.setToolTip("first");
    ToolButton wired(&action, bar, nullptr, &host);
    ASSERT_NE(wired.GetTooltipObject(), nullptr);
    EXPECT_EQ(wired.UiLayer(), &host); // the tool bar's parent
    action.setToolTip("second");
    wired.RefreshTooltip();
    auto* label = wired.GetTooltipObject()->TooltipControl()->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "second");
}

TEST_F(Buttons, EnabledStateFromHandlers)
{
    QAction action("act", nullptr);
    ToolButton button(&action, bar, &host, &host);
    button.EnableActions(); // no handlers: both unchanged
    EXPECT_TRUE(button.isEnabled());
    EXPECT_TRUE(action.isEnabled());
    Handler no(false), yes(true);
    button.SetCallbackHandler(&action, &no);
    button.SetCallbackHandler(&action, &yes);
    button.SetCallbackHandler(nullptr, &yes);
    button.EnableActions();
    EXPECT_EQ(no.calls, 1);
    EXPECT_EQ(yes.calls, 0);
    EXPECT_FALSE(button.isEnabled());
    EXPECT_FALSE(action.isEnabled());

    // The tool bar hands a handler to the first button carrying the action only.
    ToolButton* first = bar->AddAction(&action);
    ToolButton* second = bar->AddAction(&action);
    Handler counted(true);
    bar->AddCallbackHandler(&counted, &action);
    first->EnableActions();
    second->EnableActions();
    EXPECT_EQ(counted.calls, 1);
}

TEST_F(Buttons, HoverAndCheckedIcons)
{
    QAction action(TwoStateIcon(), "act", nullptr);
    ToolButton button(&action, bar, &host, &host);
    button.show();
    QEvent enter(QEvent::Enter), leave(QEvent::Leave);
    QApplication::sendEvent(&button, &enter);
    EXPECT_EQ(IconColor(button), QColor(Qt::green));
    QApplication::sendEvent(&button, &leave);
    EXPECT_EQ(IconColor(button), QColor(Qt::red));
    button.setCheckable(true);
    button.setChecked(true);
    QApplication::sendEvent(&button, &enter);
    QApplication::sendEvent(&button, &leave);
    EXPECT_EQ(IconColor(button), QColor(Qt::green)); // checked keeps the active icon

    EXPECT_TRUE(ToolButton::CreateToolButtonIcon(QString(), QString()).isNull());
    QAction* plain = ToolButton::CreateToolButtonAction(&host, "t", QIcon(), QString());
    EXPECT_FALSE(plain->isCheckable());
    EXPECT_TRUE(plain->toolTip() == "t");
}

TEST_F(Buttons, ButtonMenuArrowSelectionAndSameMenu)
{
    auto* sub = new ToolBar(&host, Qt::TopToolBarArea);
    QAction* pick = new QAction(TwoStateIcon(), "pick", sub);
    pick->setCheckable(true);
    pick->setChecked(true);
    sub->AddAction(pick);
    QAction* other = new QAction("other", sub);
    other->setCheckable(true);
    sub->AddAction(other);
    ToolButtonWithButtonMenu* button = bar->AddAction(QIcon(), sub, false);
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->icon().isNull()); // the checked item's icon
    EXPECT_EQ(sub->ParentButton(), button);
    EXPECT_FALSE(sub->isVisible());

    // Installing the same menu again keeps it alive.
    QPointer<ToolBar> guard(sub);
    button->SetMenu(sub);
    ASSERT_FALSE(guard.isNull());
    EXPECT_EQ(button->GetMenu(), sub);

    button->SetMenuParameters(DIRECTION_BOTTOM, 5, ALIGN_CENTER, QPoint());
    const QPolygonF down = button->ArrowPath().toFillPolygon();
    EXPECT_TRUE(down.contains(QPointF(27, 30)) && down.contains(QPointF(32, 30)) && down.contains(QPointF(30, 33)));
    QSignalSpy visibility(bar, &ToolBar::ButtonMenuVisibilityChange);
    button->ShowMenu();
    button->ShowMenu();
    EXPECT_EQ(visibility.count(), 1);
    EXPECT_TRUE(sub->isVisible());
    const QPolygonF up = button->ArrowPath().toFillPolygon();
    EXPECT_TRUE(up.contains(QPointF(27, 33)) && up.contains(QPointF(30, 30)));

    QSignalSpy cleared(button, &ToolButtonWithButtonMenu::ButtonMenuCleared);
    button->SetClearSelectionOnHide(true);
    button->HideMenu();
    EXPECT_EQ(visibility.count(), 2);
    EXPECT_EQ(cleared.count(), 1);
    button->SetClearSelectionOnHide(false);
    button->HideMenu(); // already hidden: no visibility signal
    EXPECT_EQ(visibility.count(), 2);
    EXPECT_FALSE(pick->isChecked());
    EXPECT_TRUE(button->GetFirstSubMenuAction(true) == nullptr);
}

TEST_F(Buttons, WidgetMenuReplacementAndNoHideOnClick)
{
    auto* firstPanel = new QWidget;
    firstPanel->setFixedSize(80, 40);
    QPointer<FlyoutBase> first = new FlyoutBase("one", firstPanel);
    QAction* action = new QAction("w", bar);
    ToolButtonWithWidgetMenu* button = bar->AddAction(action, first.data());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(first->ToolButton(), button);
    EXPECT_EQ(button->GetMenu(), button->GetArrowedWindow());

    button->setCheckable(true);
    button->SetNoHideMenuOnClick(true);
    button->click();
    EXPECT_TRUE(button->IsMenuShowing());
    button->click();
    EXPECT_TRUE(button->IsMenuShowing());

    button->SetMenu(first, true); // the same menu changes nothing
    ASSERT_FALSE(first.isNull());

    auto* secondPanel = new QWidget;
    secondPanel->setFixedSize(80, 40);
    auto* second = new FlyoutBase("two", secondPanel);
    button->SetMenu(second, true);
    EXPECT_TRUE(first.isNull()); // the previous flyout is deleted
    EXPECT_EQ(button->GetArrowedWindow()->InternalWidget(), second);
}
