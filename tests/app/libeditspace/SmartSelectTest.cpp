// The smart selection command on the workspace's canvas: tolerance tables, the range slider,
// what the form's controls hand to the tool, and preparation of the tool off the GUI thread.
#include "ToolCommandsFixture.h"

#include "app/libeditspace/smartselectcommand.h"
#include "app/libuiframe/flyoutbase.h"
#include "app/libviewkit/meshinfopanel.h"
#include "app/libviewkit/smartselection.h"

#include "graphics/tools/selection/ZvmSmartSelectionTool.h"

#include <QAction>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>

namespace EditSpaceTest {

namespace {

// The canvas tool with its parameter calls recorded.
class RecordingSmartSelection : public VK::SmartSelection
{
public:
    using SmartSelection::SmartSelection;
    void SetMode(Zenthor::Graphics::ESmartSelectMode mode) override { calls << QStringLiteral("mode=%1").arg(int(mode)); }
    void SetColorThreshold(int t) override { calls << QStringLiteral("color=%1").arg(t); }
    void SetGeomThreshold(int t) override { calls << QStringLiteral("geom=%1").arg(t); }
    void DetectPlane(bool on) override { calls << QStringLiteral("plane=%1").arg(on); }
    void useColor(bool on) override { calls << QStringLiteral("useColor=%1").arg(on); }
    void useGeom(bool on) override { calls << QStringLiteral("useGeom=%1").arg(on); }
    void GrowSelection(bool grow) override { calls << QStringLiteral("grow=%1").arg(grow); }
    void DoOp() override { calls << QStringLiteral("do"); }
    void EndOp() override { calls << QStringLiteral("end"); }
    bool IsModelTextured() override { return textured; }
    bool IsPatchSelectionPossible() override { return possible; }
    QString last(const QString& prefix) const
    {
        for (int i = calls.size() - 1; i >= 0; --i)
            if (calls[i].startsWith(prefix))
                return calls[i];
        return QString();
    }
    QStringList calls;
    bool textured = false;
    bool possible = false;
};

template <class T>
T* Child(QWidget* w, const char* name)
{
    return w->findChild<T*>(QString::fromLatin1(name));
}

} // namespace

TEST(SmartSelectTables, ColourAndGeometryThresholds)
{
    const int colour[][2] = {{0, 2}, {1, 5}, {2, 7}, {3, 10}, {4, 15}, {5, 10}, {-1, 10}};
    for (const auto& c : colour)
        EXPECT_EQ(EW::SmartSelectFlyout::ColorThreshold(c[0]), c[1]) << c[0];
    const struct {
        int value;
        bool planar;
        int threshold;
    } geometry[] = {{5, true, 2}, {10, true, 4}, {12, true, 4}, {25, true, 10}, {12, false, 12}, {5, false, 5}};
    for (const auto& g : geometry)
        EXPECT_EQ(EW::SmartSelectFlyout::GeomThreshold(g.value, g.planar), g.threshold) << g.value << g.planar;
}

TEST(SmartSelectRangeSlider, HandleWidthFollowsTheControlAndTheDisplaySnapsBack)
{
    QWidget parent;
    QSlider control(Qt::Horizontal, &parent), display(Qt::Horizontal, &parent);
    control.setRange(0, 4);
    display.setRange(0, 4);
    display.setStyleSheet(QStringLiteral("QSlider::handle:horizontal { width: 9px; }"));
    const QString base = display.styleSheet();
    display.resize(209, 22);
    EW::RangeSliderWidget range(control, display, &parent);
    EXPECT_EQ(display.value(), 2);
    QSignalSpy changes(&range, &EW::RangeSliderWidget::SliderRangeChanged);

    control.setValue(4);
    EXPECT_EQ(range.GetSliderHandleWidth(), 204);
    EXPECT_EQ(display.styleSheet(), base + QStringLiteral("QSlider::handle:horizontal { width: 204px; }"));
    control.setValue(2);
    EXPECT_EQ(range.GetSliderHandleWidth(), 99);
    control.setValue(0);
    EXPECT_EQ(display.styleSheet(), base);
    ASSERT_EQ(changes.count(), 3);
    EXPECT_EQ(changes.at(0).at(0).toInt(), 4);
    EXPECT_EQ(changes.at(2).at(0).toInt(), 0);

    display.setValue(4);
    EXPECT_EQ(display.value(), 2);
    display.setValue(0);
    EXPECT_EQ(display.value(), 2);
    range.SetEnabled(false);
    EXPECT_FALSE(control.isEnabled() || display.isEnabled());
}

struct SmartSelectFixture : ::testing::Test {
    Workspace& w = Workspace::Get();
    EW::SmartSelectCommand* command = nullptr;
    void SetUp() override
    {
        ShowWorkspace();
        command = qobject_cast<EW::SmartSelectCommand*>(w.plugin->GetCommand(WP::WorkspacePluginEdit::SlotSmartSelect));
        ASSERT_NE(command, nullptr);
    }
    void TearDown() override
    {
        if (command && command->isActive())
            command->onFinalize();
        if (command && command->flyout())
            command->flyout()->hide();
    }
};

TEST_F(SmartSelectFixture, CommandTextsAndForm)
{
    EXPECT_EQ(command->objectName(), QStringLiteral("smart selection"));
    EXPECT_EQ(command->action()->text(), QStringLiteral("Select"));
    EXPECT_EQ(command->action()->toolTip(), QStringLiteral("Smart selection based on texture and/or geometry"));
    EXPECT_TRUE(w.iconNames.values().contains(QStringLiteral("ap_selsmartbrush")));
    EXPECT_EQ(command->promptToContinueText().first,
              QStringLiteral("For big models, entering the mode and selection might take a while!"));
    EXPECT_EQ(command->promptToContinueText().second, QStringLiteral("Are you sure you want to continue?"));
    auto* frame = qobject_cast<UI::FlyoutBase*>(command->flyout());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->MainPanel(), command->content());
    EXPECT_EQ(frame->AdvancedPanel(), command->infoPanel());
    QWidget* form = command->content();
    EXPECT_EQ(form->size(), QSize(230, 220));
    auto* geom = Child<QSlider>(form, "geom_horizontalSlider");
    ASSERT_NE(geom, nullptr);
    EXPECT_EQ(geom->minimum(), 5);
    EXPECT_EQ(geom->maximum(), 25);
    EXPECT_EQ(geom->value(), 10);
    EXPECT_EQ(Child<QPushButton>(form, "Select_pushButton")->text(), QStringLiteral("Refine Selection"));
    EXPECT_TRUE(Child<QCheckBox>(form, "GeomTh_checkbox")->isChecked());
    EXPECT_FALSE(Child<QCheckBox>(form, "ColorTh_checkbox")->isChecked());
    EXPECT_TRUE(Child<QRadioButton>(form, "Plane_radioButton")->isChecked());
    EXPECT_EQ(Child<QSlider>(form, "ColorThCtrl_horizontalSlider")->value(), 2);
}

TEST_F(SmartSelectFixture, ControlsSetTheToolAndAHideRestoresTheDefaults)
{
    RecordingSmartSelection tool(*w.plugin->GetMeshView());
    EW::SmartSelectFlyout form(*w.plugin->GetMeshView(), nullptr);
    form.show();
    tool.possible = true;
    form.SetTool(&tool);
    EXPECT_EQ(tool.last("mode="), QStringLiteral("mode=0"));
    EXPECT_TRUE(Child<QPushButton>(&form, "growSel_pushButton")->isEnabled());
    // Untextured: the texture box and the colour sliders stay off.
    EXPECT_FALSE(Child<QCheckBox>(&form, "ColorTh_checkbox")->isEnabled());
    EXPECT_FALSE(Child<QSlider>(&form, "ColorThCtrl_horizontalSlider")->isEnabled());

    Child<QSlider>(&form, "geom_horizontalSlider")->setValue(12);
    EXPECT_EQ(tool.last("geom="), QStringLiteral("geom=4"));
    Child<QRadioButton>(&form, "Organic_radioButton")->click();
    EXPECT_EQ(tool.last("plane="), QStringLiteral("plane=0"));
    EXPECT_EQ(tool.last("geom="), QStringLiteral("geom=12"));
    Child<QSlider>(&form, "ColorThCtrl_horizontalSlider")->setValue(0);
    EXPECT_EQ(tool.last("color="), QStringLiteral("color=2"));
    Child<QSlider>(&form, "ColorThCtrl_horizontalSlider")->setValue(4);
    EXPECT_EQ(tool.last("color="), QStringLiteral("color=15"));

    tool.calls.clear();
    Child<QPushButton>(&form, "growSel_pushButton")->click();
    Child<QPushButton>(&form, "shrinkSel_pushButton")->click();
    Child<QPushButton>(&form, "Select_pushButton")->click();
    EXPECT_EQ(tool.calls, QStringList({"grow=1", "grow=0", "do"}));

    // Curvature off disables the geometry controls; both off is allowed.
    Child<QCheckBox>(&form, "GeomTh_checkbox")->click();
    EXPECT_EQ(tool.last("useGeom="), QStringLiteral("useGeom=0"));
    EXPECT_FALSE(Child<QSlider>(&form, "geom_horizontalSlider")->isEnabled());
    EXPECT_FALSE(Child<QRadioButton>(&form, "Plane_radioButton")->isEnabled());

    // A textured model offers the colour controls once "Texture" is checked.
    tool.textured = true;
    form.EnableControls();
    EXPECT_TRUE(Child<QCheckBox>(&form, "ColorTh_checkbox")->isEnabled());
    Child<QCheckBox>(&form, "ColorTh_checkbox")->click();
    EXPECT_EQ(tool.last("useColor="), QStringLiteral("useColor=1"));
    EXPECT_EQ(tool.last("mode="), QStringLiteral("mode=3"));
    EXPECT_TRUE(Child<QSlider>(&form, "ColorThCtrl_horizontalSlider")->isEnabled());

    tool.calls.clear();
    tool.possible = false;
    form.hide();
    EXPECT_EQ(tool.calls.value(0), QStringLiteral("end"));
    EXPECT_EQ(tool.last("color="), QStringLiteral("color=7"));
    EXPECT_EQ(tool.last("geom="), QStringLiteral("geom=4"));
    EXPECT_EQ(tool.last("plane="), QStringLiteral("plane=1"));
    EXPECT_EQ(tool.last("useGeom="), QStringLiteral("useGeom=1"));
    EXPECT_EQ(tool.last("useColor="), QStringLiteral("useColor=0"));
    EXPECT_EQ(Child<QSlider>(&form, "geom_horizontalSlider")->value(), 10);
    EXPECT_TRUE(Child<QRadioButton>(&form, "Plane_radioButton")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(&form, "GeomTh_checkbox")->isChecked());
    EXPECT_FALSE(Child<QCheckBox>(&form, "ColorTh_checkbox")->isChecked());
    EXPECT_EQ(Child<QSlider>(&form, "ColorThCtrl_horizontalSlider")->value(), 2);
    EXPECT_FALSE(Child<QPushButton>(&form, "Select_pushButton")->isEnabled());
    form.SetTool(nullptr);
}

TEST_F(SmartSelectFixture, ToolIsPreparedOffTheGuiThreadThenPushedAndPoppedAtTheEnd)
{
    auto* view = w.plugin->GetMeshView();
    QSignalSpy entered(view, SIGNAL(BusyModeEntered()));
    QSignalSpy exited(view, SIGNAL(BusyModeExited()));
    command->action()->trigger();
    ASSERT_TRUE(command->isActive());
    EXPECT_EQ(entered.count(), 1);
    EXPECT_FALSE(command->content()->isEnabled()) << "the form waits for the tool";
    ASSERT_TRUE(uiframe_test::WaitFor([&] { return exited.count() == 1; }));
    EXPECT_TRUE(command->watcher().isFinished());
    EXPECT_TRUE(command->content()->isEnabled());
    EXPECT_EQ(command->tool(), view->temporary_getSmartSelectionTool());
    EXPECT_EQ(command->content()->Tool(), command->tool());

    command->onFinalize();
    EXPECT_FALSE(command->isActive());
    EXPECT_EQ(command->tool(), nullptr);
    EXPECT_EQ(view->eventHandler(), nullptr);
}

TEST_F(SmartSelectFixture, EndingWhilePreparingWaitsAndPushesNothing)
{
    auto* view = w.plugin->GetMeshView();
    QSignalSpy exited(view, SIGNAL(BusyModeExited()));
    command->action()->trigger();
    ASSERT_TRUE(command->isActive());
    command->onFinalize();
    EXPECT_TRUE(command->watcher().future().isFinished());
    EXPECT_EQ(command->tool(), nullptr);
    // The late end of preparation still leaves busy mode but hands the form no tool.
    ASSERT_TRUE(uiframe_test::WaitFor([&] { return exited.count() == 1; }));
    EXPECT_EQ(command->tool(), nullptr);
    EXPECT_TRUE(command->content()->isEnabledTo(command->flyout()));
}

} // namespace EditSpaceTest
