#include "app/libuiframe/actionpanel.h"
#include "app/libuiframe/arrowedwindow.h"
#include "app/libuiframe/commandbase.h"
#include "app/libuiframe/flyoutbase.h"
#include "app/libuiframe/mainwindow.h"
#include "app/libuiframe/qtviewkit.h"
#include "app/libuiframe/toolbuttonwithbuttonmenu.h"
#include "app/libuiframe/toolbuttonwithwidgetmenu.h"

#include "UiTestApp.h"

#include <QAction>
#include <QPushButton>
#include <QToolButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace Quarvel::Halvestra::UI;
using Quarvel::Veskaro::UI::CommandBase;
using Quarvel::Veskaro::UI::FlyoutCommand;
using uiframe_test::WaitFor;

namespace {

class PlainCommand : public CommandBase
{
public:
    explicit PlainCommand(const QString& text, QObject* parent = nullptr) : CommandBase(parent)
    {
        action()->setText(text);
    }
    QList<bool> runs;
    bool onExecute(bool checked) override
    {
        runs << checked;
        return true;
    }
};

class PanelFlyoutCommand : public FlyoutCommand
{
public:
    PanelFlyoutCommand(QWidget* flyout, bool simple = false) : FlyoutCommand(flyout, nullptr, simple)
    {
        action()->setText("Flyout");
    }
    QList<bool> runs;
    int begins = 0;
    int finals = 0;
    bool onExecute(bool checked) override
    {
        runs << checked;
        return true;
    }
    void onBegin() override
    {
        ++begins;
        FlyoutCommand::onBegin();
    }
    void onFinalize() override { ++finals; }
};

class ResettablePanel : public QWidget
{
    Q_OBJECT
signals:
    void ResetValues();
};

QWidget* Panel()
{
    auto* p = new QWidget;
    p->setFixedSize(150, 60);
    return p;
}

} // namespace

TEST(Commands, PlainAndFlyoutWiring)
{
    PlainCommand plain("p");
    plain.action()->setCheckable(true);
    plain.action()->trigger();
    EXPECT_EQ(plain.runs, QList<bool>{true});
    plain.setProperty("enabled", false);
    EXPECT_FALSE(plain.action()->isEnabled());
    EXPECT_FALSE(plain.isEnabled());

    auto* main = new ResettablePanel;
    main->setFixedSize(50, 50);
    FlyoutBase flyout("f", main, nullptr, true, true, true, true);
    PanelFlyoutCommand command(&flyout);
    EXPECT_EQ(command.flyout(), &flyout);
    command.action()->trigger();
    EXPECT_EQ(command.begins, 1);
    EXPECT_TRUE(command.runs.isEmpty());
    emit flyout.ApplyChanges();
    EXPECT_EQ(command.runs, QList<bool>{false});
    flyout.show();
    flyout.CloseMe();
    EXPECT_EQ(command.finals, 1);
    QSignalSpy reset(main, SIGNAL(ResetValues()));
    emit flyout.ResetValues();
    EXPECT_EQ(reset.count(), 1);

    FlyoutBase noReset("f", new ResettablePanel);
    PanelFlyoutCommand withoutReset(&noReset);
    QSignalSpy notForwarded(noReset.MainPanel(), SIGNAL(ResetValues()));
    emit noReset.ResetValues();
    EXPECT_EQ(notForwarded.count(), 0);

    PanelFlyoutCommand simple(&flyout, true);
    EXPECT_EQ(simple.flyout(), nullptr);
    EXPECT_EQ(simple.simpleFlyout(), &flyout);
    emit flyout.ApplyChanges();
    EXPECT_TRUE(simple.runs.isEmpty());
    simple.setIsActive(true);
    EXPECT_TRUE(simple.isActive());
}

TEST(ActionPanel, BuildsGroupButtonsAndFollowsBusyFlyouts)
{
    MainWindow window;
    window.resize(1000, 800);
    auto* host = new QWidget;
    window.setCentralWidget(host);
    auto* panel = new ActionPanel(host);
    EXPECT_EQ(panel->objectName(), ActionPanel::OBJECT_NAME);
    EXPECT_FALSE(QtViewKit::Instance()->AddToActionPanel(nullptr, {}, "n", "t", "i", "g"));

    // Five commands, one with a flyout: a grid sub tool bar.
    auto* flyout = new FlyoutBase("Smooth", Panel(), nullptr, true, true, true, false, host);
    PanelFlyoutCommand flyoutCommand(flyout);
    flyoutCommand.setObjectName("smooth");
    QList<PlainCommand*> plains;
    QList<QPair<CommandBase*, QString>> list{{&flyoutCommand, QString()}, {nullptr, QString()}};
    for (int i = 0; i < 4; ++i) {
        plains << new PlainCommand(QString("plain %1").arg(i), &window);
        list << qMakePair(static_cast<CommandBase*>(plains.last()), QString());
    }
    ASSERT_TRUE(QtViewKit::Instance()->AddToActionPanel(panel, list, "edit", "Edit tools", "probe_delete", "g"));
    auto groups = panel->GetButtons<ToolButtonWithButtonMenu>(false);
    ASSERT_EQ(groups.size(), 1);
    ToolButtonWithButtonMenu* group = groups.first();
    EXPECT_EQ(group->objectName(), "edit");
    EXPECT_TRUE(group->isCheckable());
    EXPECT_FALSE(group->isEnabled());
    ToolBar* sub = group->GetMenu();
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(sub->IsGridLayout());
    EXPECT_EQ(sub->GetButtons<ToolButton>(false).size(), 5);

    panel->OnFlyoutIdle();
    window.show();
    ASSERT_TRUE(WaitFor([&] { return group->isVisible(); }));
    QTest::mouseClick(group, Qt::LeftButton);
    EXPECT_TRUE(sub->isVisible());

    auto widgetButtons = sub->GetButtons<ToolButtonWithWidgetMenu>(false);
    ASSERT_EQ(widgetButtons.size(), 1);
    ToolButtonWithWidgetMenu* commandButton = widgetButtons.first();
    EXPECT_EQ(commandButton->objectName(), "smooth");
    QTest::mouseClick(commandButton, Qt::LeftButton);
    ArrowedWindow* window_ = commandButton->GetArrowedWindow();
    ASSERT_TRUE(WaitFor([&] { return flyout->isVisible() && window_->isVisible(); }));
    EXPECT_FALSE(sub->isVisible()); // extend mode: the flyout stands in for the sub tool bar
    EXPECT_EQ(flyoutCommand.begins, 1);
    EXPECT_TRUE(flyoutCommand.runs.isEmpty());

    // The tip sits 7 pixels right of the group button, at its middle row.
    const QRect R(group->mapTo(host, QPoint(0, 0)), group->size());
    EXPECT_EQ(window_->pos() + window_->GetArrowPoint(), QPoint(R.right() + 7, (R.top() + R.bottom()) / 2));

    QTest::mouseClick(flyout->GetApplyButton(), Qt::LeftButton);
    EXPECT_EQ(flyoutCommand.runs, QList<bool>{false});

    QObject::connect(flyout, &FlyoutBase::EnterBusyMode, panel, &ActionPanel::OnFlyoutBusy);
    QObject::connect(flyout, &FlyoutBase::ExitBusyMode, panel, &ActionPanel::OnFlyoutIdle);
    flyout->OnEnterBusyMode();
    EXPECT_FALSE(flyout->GetCloseButton()->isEnabled());
    EXPECT_FALSE(flyout->GetCancelButton()->isEnabled());
    EXPECT_FALSE(flyout->GetApplyButton()->isEnabled());
    EXPECT_FALSE(group->isEnabled());
    EXPECT_TRUE(commandButton->isEnabled()); // sub tool bar buttons keep their state
    flyout->OnExitBusyMode();
    EXPECT_TRUE(group->isEnabled());

    QSignalSpy visibility(sub, &ToolBar::ButtonMenuVisibilityChange);
    QTest::mouseClick(flyout->GetCloseButton(), Qt::LeftButton);
    EXPECT_EQ(flyoutCommand.finals, 1);
    EXPECT_FALSE(window_->isVisible());
    EXPECT_FALSE(group->isChecked());
}

#include "ActionPanelTest.moc"
