// The scale command on the workspace's canvas: its unit list, the measured distance shown in
// the chosen unit, Set and Reset on the model's scale, and the survey-point confirmation.
#include "EditSpaceFixture.h"
#include "ToolCommandsFixture.h"

#include "app/libeditspace/setscaleunitscommand.h"
#include "app/libuiframe/flyoutbase.h"
#include "app/libviewkit/measurementtool.h"
#include "app/libviewkit/meshgraphicsscene.h"
#include "app/libviewkit/taskdialog.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

namespace EditSpaceTest {

namespace {

struct ScaleFixture : ::testing::Test {
    Workspace& w = Workspace::Get();
    EW::SetScaleUnitsCommand* command = nullptr;
    EW::SetDistanceFlyout* content = nullptr;
    QLineEdit* field = nullptr;
    QComboBox* units = nullptr;
    QPushButton* set = nullptr;

    void SetUp() override
    {
        ShowWorkspace();
        command = qobject_cast<EW::SetScaleUnitsCommand*>(w.plugin->GetCommand(WP::WorkspacePluginEdit::SlotSetScaleUnits));
        ASSERT_NE(command, nullptr);
        content = command->content();
        field = content->findChild<QLineEdit*>(QStringLiteral("distanceValue"));
        units = content->findChild<QComboBox*>(QStringLiteral("unitsComboBox"));
        set = content->findChild<QPushButton*>(QStringLiteral("setButton"));
        ASSERT_TRUE(field && units && set);
        ResetModel();
    }
    void TearDown() override
    {
        if (command && command->isActive())
            command->onFinalize();
        if (auto* frame = qobject_cast<UI::FlyoutBase*>(command ? command->flyout() : nullptr))
            frame->hide();
        ResetModel();
    }
    // Begins the command and shows its flyout as the tool button would.
    void Begin()
    {
        command->action()->trigger();
        ASSERT_TRUE(command->isActive());
        ShowFlyout(command->flyout());
        ASSERT_TRUE(content->isVisible());
    }
    void Report(bool ready, double distance)
    {
        ASSERT_NE(command->measurementTool(), nullptr);
        QMetaObject::invokeMethod(command->measurementTool(), "ReadyWithDistance", Qt::DirectConnection,
                                  Q_ARG(bool, ready), Q_ARG(qreal, distance));
    }
    double Shown(double modelDistance, int unit)
    {
        QString text;
        return w.plugin->GetMeshScene()->GetDistanceWithUnits(modelDistance, text, VK::MeshGraphicsScene::UnitType(unit));
    }
};

} // namespace

TEST_F(ScaleFixture, CommandTextsAndTheUnitList)
{
    EXPECT_EQ(command->objectName(), QStringLiteral("distance tool"));
    EXPECT_EQ(command->action()->text(), QStringLiteral("Set scale & units"));
    EXPECT_EQ(command->action()->toolTip(), QStringLiteral("Set scale & units"));
    EXPECT_TRUE(w.iconNames.values().contains(QStringLiteral("ap_setunits")));
    EXPECT_EQ(command->promptToContinueText().first, QStringLiteral("Survey points are set!"));
    EXPECT_EQ(command->promptToContinueText().second, QStringLiteral("Are you sure you want to continue?"));
    auto* frame = qobject_cast<UI::FlyoutBase*>(command->flyout());
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->IsResetButtonVisible());

    const QStringList texts{QString::fromUtf8("\xC2\xB5m"), "mm", "cm", "inches", "meters"};
    const QList<int> codes{51, 19, 7, 6, 1};
    ASSERT_EQ(units->count(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(units->itemText(i), texts[i]);
        EXPECT_EQ(units->itemData(i, Qt::UserRole).toInt(), codes[i]);
    }
    // Codes outside the list, and no unit at all, show the first entry.
    const struct {
        int unit, index;
    } cases[] = {{19, 1}, {1, 4}, {6, 3}, {4, 0}, {8, 0}, {0, 0}, {51, 0}, {7, 2}};
    for (const auto& c : cases) {
        units->setCurrentIndex(2);
        content->setUnits(c.unit);
        EXPECT_EQ(units->currentIndex(), c.index) << c.unit;
    }
}

TEST_F(ScaleFixture, MeasuredDistanceIsShownAndSetScalesTheModelInTheChosenUnit)
{
    Begin();
    EXPECT_EQ(units->currentText(), QStringLiteral("mm"));
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_FALSE(set->isEnabled());

    Report(true, 10.0);
    EXPECT_EQ(field->text(), QLocale::system().toString(10.0, 'f', 2));
    EXPECT_TRUE(set->isEnabled());

    units->setCurrentIndex(2);
    field->setText(QLocale::system().toString(50.0));
    w.plugin->GetMeshScene()->SetIsSceneModified(false);
    set->click();
    EXPECT_FALSE(command->isActive()) << "Set closes the flyout";
    EXPECT_EQ(int(w.plugin->GetMeshScene()->GetUnits()), 7);
    EXPECT_NEAR(Shown(10.0, 7), 50.0, 1e-6);
    EXPECT_NEAR(Shown(10.0, 19), 500.0, 1e-6);
    EXPECT_TRUE(w.plugin->GetMeshScene()->IsSceneModified());

    // Measured again, the same points read 50 in centimetres.
    command->flyout()->hide();
    Begin();
    EXPECT_EQ(units->currentText(), QStringLiteral("cm"));
    Report(true, 10.0);
    EXPECT_EQ(field->text(), QLocale::system().toString(50.0, 'f', 2));
}

TEST_F(ScaleFixture, SetIsEnabledOnlyWithTwoPointsAndAnAcceptableValue)
{
    Begin();
    // A value typed before the second point is kept and waits for it.
    field->setText(QStringLiteral("25"));
    EXPECT_FALSE(set->isEnabled());
    Report(false, 0.0);
    EXPECT_FALSE(set->isEnabled());
    Report(true, 4.0);
    EXPECT_EQ(field->text(), QStringLiteral("25"));
    EXPECT_TRUE(set->isEnabled());

    const struct {
        const char* text;
        bool enabled;
    } cases[] = {{"0", false}, {"-3", false}, {"abc", false}, {"", false}, {"0.0000001", false}, {"12", true}};
    for (const auto& c : cases) {
        field->setText(QString::fromLatin1(c.text));
        EXPECT_EQ(set->isEnabled(), c.enabled) << c.text;
    }
    Report(false, 0.0);
    EXPECT_FALSE(set->isEnabled());
}

TEST_F(ScaleFixture, ResetRemovesTheScaleAndReturnsToMillimetres)
{
    Begin();
    Report(true, 10.0);
    units->setCurrentIndex(4);
    field->setText(QStringLiteral("2"));
    set->click();
    ASSERT_EQ(int(w.plugin->GetMeshScene()->GetUnits()), 1);
    ASSERT_NEAR(Shown(10.0, 19), 2000.0, 1e-6);

    command->flyout()->hide();
    Begin();
    Report(true, 10.0);
    QSignalSpy reports(command->measurementTool(), SIGNAL(ReadyWithDistance(bool, qreal)));
    w.plugin->GetMeshScene()->SetIsSceneModified(false);
    emit qobject_cast<UI::FlyoutBase*>(command->flyout())->ResetValues();
    EXPECT_EQ(int(w.plugin->GetMeshScene()->GetUnits()), 19);
    EXPECT_NEAR(Shown(10.0, 19), 10.0, 1e-6);
    EXPECT_EQ(units->currentText(), QStringLiteral("mm"));
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_FALSE(set->isEnabled());
    EXPECT_TRUE(w.plugin->GetMeshScene()->IsSceneModified());
    EXPECT_EQ(command->measurementTool()->MarkerCount(), 0);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_FALSE(reports.at(0).at(0).toBool());
}

TEST_F(ScaleFixture, ClosingWithoutSetChangesNothing)
{
    Begin();
    Report(true, 10.0);
    field->setText(QStringLiteral("99"));
    auto* frame = qobject_cast<UI::FlyoutBase*>(command->flyout());
    frame->CloseMe();
    EXPECT_FALSE(command->isActive());
    EXPECT_EQ(command->measurementTool(), nullptr);
    EXPECT_EQ(int(w.plugin->GetMeshScene()->GetUnits()), 19);
    EXPECT_NEAR(Shown(10.0, 19), 10.0, 1e-6);
}

TEST_F(ScaleFixture, AlignedModelAsksFirstAndContinuingClearsTheReferenceFlags)
{
    AddReferencedPoints(3);
    emit w.plugin->stateChanged();
    QCoreApplication::processEvents();
    EXPECT_TRUE(command->promptToContinue());
    {
        DialogAnswers answers({VK::DialogResultNo});
        command->action()->trigger();
        EXPECT_FALSE(command->isActive());
        EXPECT_EQ(ReferencedPointCount(), 3);
    }
    {
        DialogAnswers answers({VK::DialogResultYes});
        command->action()->trigger();
        EXPECT_TRUE(command->isActive());
        EXPECT_EQ(ReferencedPointCount(), 0);
    }
    command->onFinalize();
    emit w.plugin->stateChanged();
    QCoreApplication::processEvents();
    EXPECT_FALSE(command->promptToContinue());
}

} // namespace EditSpaceTest
