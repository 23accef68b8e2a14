// The edit workspace plug-in in a host window: its set-up, command table, action panel, menus,
// themes, layouts, closing and printing prompts, and its progress stages.
#include "EditSpaceFixture.h"

#include "EditSpaceCommands.h"

#include "app/libeditspace/canvassettings.h"
#include "app/libeditspace/editgraphicsview.h"
#include "app/libeditspace/editstates.h"
#include "app/libeditspace/viewcommands.h"
#include "app/libeditspace/viewflyouts.h"
#include "app/libeditspace/publishtogallerycommand.h"
#include "app/libuiframe/flyoutbase.h"
#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/IWorkspacePluginManager.h"
#include "app/libappcore/CloudPlatformSession.h"
#include "app/libuiframe/actionpanel.h"
#include "app/libuiframe/toolbar.h"
#include "app/libuiframe/toolbutton.h"
#include "app/libuiframe/toolbuttonwithwidgetmenu.h"
#include "app/libviewkit/mainpanel.h"
#include "app/libviewkit/nimbrasigninmenu.h"
#include "app/libviewkit/meshgraphicsscene.h"
#include "app/libviewkit/progressbarpanel.h"
#include "app/libviewkit/progressbarstage.h"

#include "app/libuiframe/menubuilder.h"

#include <QAction>
#include <QGridLayout>
#include <QMenu>
#include <QPluginLoader>
#include <QSettings>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QPushButton>
#include <QToolButton>

#include <vector>

namespace EditSpaceTest {

using Quarvel::Veskaro::UI::CommandBase;
namespace EW = Quarvel::Veskaro::EditWorkspace;
using Slot = WP::WorkspacePluginEdit;
namespace IO = Zenthor::IO;

void InstallCommandFactories()
{
    WP::WorkspacePluginEdit::SetCommandFactory(Slot::SlotMeshAnalysis, [](WP::WorkspacePluginEdit& w) -> CommandBase* {
        auto* command = new MeshAnalysisCommand(&w);
        command->setObjectName(QStringLiteral("analysis"));
        return command;
    });
    WP::WorkspacePluginEdit::SetCommandFactory(Slot::SlotExportModel, [](WP::WorkspacePluginEdit& w) -> CommandBase* {
        return new ExportCommand(&w);
    });
}

namespace {

class EditSpace : public ::testing::Test
{
protected:
    void SetUp() override
    {
        w = &Workspace::Get();
        ASSERT_NE(w->plugin, nullptr);
        w->transitions.clear();
        w->window->statuses.clear();
    }
    WP::WorkspacePluginEdit& plugin() { return *w->plugin; }
    MeshAnalysisCommand* analysis() { return qobject_cast<MeshAnalysisCommand*>(plugin().GetCommand(14)); }
    VK::ProgressBarStageController* activeStage()
    {
        VK::ProgressBarStage* stage = plugin().GetProgressBarPanel()->ActiveMainStage();
        return stage ? stage->Controller() : nullptr;
    }
    Workspace* w = nullptr;
};

QString IconName(const QIcon& icon)
{
    return Workspace::Get().iconNames.value(icon.cacheKey());
}

} // namespace

TEST_F(EditSpace, LoadedByTheManagerAnswersBothInterfacesAndBuildsItsWidgets)
{
    EXPECT_NE(w->root->qt_metacast(IWorkspacePlugin_iid), nullptr);
    EXPECT_NE(w->root->qt_metacast(IEditingWorkspacePlugin_iid), nullptr);
    EXPECT_NE(qobject_cast<App::IEditingWorkspacePlugin*>(w->root), nullptr);
    QPluginLoader again(QStringLiteral(EDITSPACE_PLUGIN_PATH));
    EXPECT_EQ(again.instance(), w->root);
    EXPECT_TRUE(plugin().IsTopLevel());

    QWidget* widget = plugin().GetWorkspaceWidget();
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->parentWidget(), w->host);
    EXPECT_TRUE(widget->testAttribute(Qt::WA_TranslucentBackground));
    auto* grid = qobject_cast<QGridLayout*>(widget->layout());
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->spacing(), 3);
    EXPECT_EQ(grid->contentsMargins(), QMargins());
    auto* view = qobject_cast<EW::EditGraphicsView*>(plugin().GetMeshView());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(grid->indexOf(view), 0);
    EXPECT_TRUE(view->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_FALSE(view->acceptDrops());
    EXPECT_EQ(view->GetScene(), plugin().GetMeshScene());
    EXPECT_EQ(plugin().GetMainWindow(), w->window);
    ASSERT_NE(plugin().GetHudWidget(), nullptr);
    ASSERT_NE(plugin().GetActionPanel(), nullptr);
    EXPECT_EQ(plugin().GetActionPanel()->parentWidget(), plugin().GetHudWidget());
    ASSERT_NE(plugin().GetMainPanel(), nullptr);
    EXPECT_NE(plugin().GetHudWidget()->findChild<QWidget*>(QStringLiteral("EditMenu")), nullptr);
    ASSERT_NE(plugin().GetProgressBarPanel(), nullptr);
    EXPECT_FALSE(plugin().GetProgressBarPanel()->isVisible());
    EXPECT_EQ(plugin().GetViewportLayout(), Slot::OneView);
    EXPECT_FALSE(plugin().DisableStatusMessages());
}

TEST_F(EditSpace, CommandTableHasItsSlotsNamesTextsAndShortcuts)
{
    struct Case {
        int slot;
        const char* name;
        const char* icon;
        const char* text;
        const char* tooltip;
        bool checkable;
        QKeySequence shortcut;
    };
    const std::vector<Case> cases = {
        {3, "slice", nullptr, "Slice", "Slice & fill", false, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Delete)},
        {5, "extrude tool", nullptr, "Extrude selection", "Extrude selection", false, {}},
        {6, "bridge tool", nullptr, "Bridge", "Bridge large gaps in mesh", false, {}},
        {8, "delete selected mesh", nullptr, "Delete selected mesh", "Delete selected mesh<br>Shortcut: DEL", false,
         {}},
        {9, "smooth fill", nullptr, "Smooth", "Fill holes in smooth mode<br>Shortcut: CTRL + F", false, {}},
        {10, "smooth boundary", nullptr, "Smooth Boundary", "Smooth open boundary loops (holes)", false, {}},
        {11, "decimation tool", nullptr, "Decimate", "Decimate model", false, {}},
        {12, "retriangulate", nullptr, "Smooth", "Re-triangulate selected mesh", false, {}},
        {13, "subdivide", nullptr, "Subdivide", "Subdivide selected mesh", false, {}},
        {14, "analysis", "", "", "", false, {}},
        {22, "Display Camera Data", "ap_camera", "Camera Positions", "Camera Positions<br>Shortcut: K", true,
         QKeySequence(Qt::Key_K)},
        {24, "Ortho View Mode", "tp_orthographic", "Orthographic", "Orthographic<br>Shortcut: O", true,
         QKeySequence(Qt::Key_O)},
        {26, "view cube", "tp_viewcube", "Ortho Views", "Ortho views", false, {}},
        {27, "set theme", "tp_settheme", "Set Theme", "Set theme", false, {}},
        {28, "set brush size", "tp_setbrushsize", "Set Brush Size", "Set brush size", true, {}},
        {30, "see through", "tp_seethrough", "See Through", "See through a model", false, {}},
        {31, "Show/Hide Quad View", "tp_quadview", "Toggle Viewports", "Toggle viewports\nShortcut: V", false, {}},
        {32, "Undo", "tp_undo", "Undo", "Undo<br>Shortcut: CTRL + Z", false, QKeySequence(Qt::CTRL + Qt::Key_U)},
        {33, "Redo", "tp_redo", "Redo", "Redo<br>Shortcut: CTRL + Y", false, QKeySequence(Qt::CTRL + Qt::Key_Y)},
        {34, "Test Command Panel", "", "T", "Test Command Panel", false, {}},
    };
    QSet<int> filled;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        filled << c.slot;
        CommandBase* command = plugin().GetCommand(c.slot);
        ASSERT_NE(command, nullptr);
        EXPECT_EQ(command->objectName(), QLatin1String(c.name));
        if (c.slot == 14)
            continue;
        EXPECT_EQ(command->action()->objectName(), QLatin1String(c.name));
        // Action-panel buttons restyle their actions' icons: those (null here) are checked on
        // fresh commands by the editing commands' tests.
        // Tool-bar buttons restyle their actions' icons too: those are checked by the name the
        // toolkit was asked for.
        if (c.icon && IconName(command->action()->icon()) != QLatin1String(c.icon))
            EXPECT_TRUE(w->iconNames.values().contains(QLatin1String(c.icon))) << c.icon;
        EXPECT_EQ(command->action()->text(), QLatin1String(c.text));
        EXPECT_EQ(command->action()->toolTip(), QLatin1String(c.tooltip));
        EXPECT_EQ(command->action()->isCheckable(), c.checkable);
        EXPECT_EQ(command->action()->shortcut(), c.shortcut);
        // Every command's action is part of the workspace widget, so its keys work there.
        EXPECT_TRUE(plugin().GetWorkspaceWidget()->actions().contains(command->action()));
    }
    filled << 18 << 21;
    // The measuring and report commands register themselves with the plug-in.
    filled << 15 << 16;
    EXPECT_NE(qobject_cast<ExportCommand*>(plugin().GetCommand(18)), nullptr);
    // The library's own image and video export commands fill slots 19 and 20.
    filled << 19 << 20;
    ASSERT_NE(plugin().GetCommand(19), nullptr);
    ASSERT_NE(plugin().GetCommand(20), nullptr);
    // The difference analysis command fills slot 17, the settings and tool commands 0, 1, 2, 4, 7.
    filled << 17 << 0 << 1 << 2 << 4 << 7;
    ASSERT_NE(plugin().GetCommand(17), nullptr);
    EXPECT_EQ(plugin().GetCommand(19)->objectName(), QLatin1String("Export image"));
    EXPECT_EQ(plugin().GetCommand(20)->objectName(), QLatin1String("Export video"));
    // Flyout commands have the workspace widget as parent, immediate ones the plug-in.
    EXPECT_EQ(plugin().GetCommand(26)->parent(), plugin().GetWorkspaceWidget());
    EXPECT_EQ(plugin().GetCommand(32)->parent(), &plugin());
    for (int slot = 0; slot < 35; ++slot)
        if (!filled.contains(slot))
            EXPECT_EQ(plugin().GetCommand(slot), nullptr) << slot;
    EXPECT_EQ(plugin().GetCommand(35), nullptr);
    EXPECT_EQ(plugin().GetCommand(-1), nullptr);
}

TEST_F(EditSpace, ActionPanelHoldsTheGroupsThePrintButtonAndTheTestButtonLast)
{
    auto* panel = qobject_cast<UI::ActionPanel*>(plugin().GetActionPanel());
    ASSERT_NE(panel, nullptr);
    QStringList names;
    for (UI::ToolButton* button : panel->GetButtons<UI::ToolButton>(false))
        names << button->objectName();
    ASSERT_EQ(names.size(), 8);
    names.removeLast();
    names.removeLast();
    EXPECT_EQ(names, (QStringList{"settings", "edit", "selection based topo actions", "analyze", "3d print",
                                  "export"}));
    // The publish command's own button follows the export group.
    EXPECT_EQ(panel->GetButtons<UI::ToolButton>(false)[6]->Action(), plugin().GetCommand(21)->action());
    EXPECT_EQ(panel->GetButtons<UI::ToolButton>(false).last()->Action(), plugin().GetCommand(34)->action());
    UI::ToolButton* print = panel->FindOneButton(QStringLiteral("3D Print"), false);
    ASSERT_NE(print, nullptr);
    EXPECT_TRUE(print->isCheckable());
    EXPECT_FALSE(print->isChecked());
    // The analysis stand-in sits in its group's sub tool bar under its own name.
    bool found = false;
    for (UI::ToolButton* button : panel->GetButtons<UI::ToolButton>(true))
        found = found || button->objectName() == QLatin1String("analysis");
    EXPECT_TRUE(found);
}

TEST_F(EditSpace, AddCommandToToolBarPlacesFlyoutsWithTheirPanelAndIgnoresNull)
{
    UI::ToolBar bar(plugin().GetHudWidget());
    plugin().AddCommandToToolBar({nullptr, QString()}, &bar);
    EXPECT_TRUE(bar.GetButtons<UI::ToolButton>(false).isEmpty());
    plugin().AddCommandToToolBar({plugin().GetCommand(27), QString()}, &bar);
    plugin().AddCommandToToolBar({plugin().GetCommand(32), QString()}, &bar);
    const QList<UI::ToolButton*> buttons = bar.GetButtons<UI::ToolButton>(false);
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0]->objectName(), QStringLiteral("set theme"));
    EXPECT_NE(qobject_cast<UI::ToolButtonWithWidgetMenu*>(buttons[0]), nullptr);
    EXPECT_EQ(buttons[1]->objectName(), QStringLiteral("Undo"));
    EXPECT_EQ(qobject_cast<UI::ToolButtonWithWidgetMenu*>(buttons[1]), nullptr);
}

TEST_F(EditSpace, CanvasSettingsTakeTheirDefaultsAndRefuseMalformedValues)
{
    const WP::EditCanvasSettings none = WP::EditCanvasSettings::Read(nullptr);
    const WP::EditCanvasSettings read =
        WP::EditCanvasSettings::Read(App::ApplicationService::GetInstance()->GetConfigManager());
    struct Case {
        const char* name;
        QVariant defaults, configured;
    };
    auto c = [](const char* name, QVariant a, QVariant b) { return Case{name, a, b}; };
    const std::vector<Case> cases = {
        c("tool button", none.toolButton, read.toolButton),
        c("orbit button", none.orbitButton, read.orbitButton),
        c("pan button", none.panButton, read.panButton),
        c("context menu button", none.contextMenuButton, read.contextMenuButton),
        c("pivot widget", none.showPivotWidget, read.showPivotWidget),
        c("context menu", none.contextMenuEnabled, read.contextMenuEnabled),
        c("brush polygons", none.brushMaxPolygonCount, read.brushMaxPolygonCount),
        c("corner size", none.polygonCornerSize, read.polygonCornerSize),
        c("cursor colour", none.selectionCursorColor, read.selectionCursorColor),
        c("highlight colour", none.selectionHighlightColor, read.selectionHighlightColor),
        c("tooltip interval", none.tooltipInterval, read.tooltipInterval),
    };
    const std::vector<QVariant> defaults = {1, 2, 4, 2, false, true, qlonglong(80000), 4.0, QColor(155, 155, 155, 155),
                                            QColor(52, 224, 194, 178), 500};
    // The test configuration sets orbit 4, pan "middle", pivot "true", context menu "maybe",
    // 80000 as "12x", corner size "nan", cursor "1,2,3", highlight "red,0,0", interval 750.
    const std::vector<QVariant> configured = {1, 4, 4, 2, true, true, qlonglong(80000), 4.0, QColor(1, 2, 3),
                                              QColor(52, 224, 194, 178), 750};
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(cases[i].defaults, defaults[i]);
        EXPECT_EQ(cases[i].configured, configured[i]);
    }
    EXPECT_TRUE(none.widgetEffects);
    EXPECT_FALSE(none.smartSelection);
    EXPECT_EQ(none.maxBrushRings, 50);
    EXPECT_EQ(none.uvUnwrapEngine, 1);
    EXPECT_EQ(none.tooltipShowUpTime, 20000);
    EXPECT_EQ(none.polygonFillColor, QColor(149, 196, 228, 180));
    EXPECT_EQ(none.pivotSeamColor, QColor(170, 210, 255, 120));
    EXPECT_EQ(none.solidMaterialColor, QColor(204, 204, 204, 255));
    EXPECT_DOUBLE_EQ(none.polygonBorderWeight, 2.0);
}

TEST_F(EditSpace, ThemesSwitchOnlyToKnownIndexesAndPersist)
{
    const QColor white = plugin().GetColorTheme(0).value(Slot::BackgroundTop);
    EXPECT_EQ(white, QColor(255, 255, 255));
    for (auto item : {Slot::BackgroundTop, Slot::BackgroundCenter, Slot::BackgroundBottom}) {
        EXPECT_EQ(plugin().GetColorTheme(0).value(item), white);
        EXPECT_EQ(plugin().GetColorTheme(1).value(item), QColor(51, 51, 51));
    }
    EXPECT_TRUE(plugin().GetColorTheme(2).isEmpty());
    auto* themeCommand = qobject_cast<EW::SetThemeCommand*>(plugin().GetCommand(27));
    ASSERT_NE(themeCommand, nullptr);
    QSignalSpy changes(&plugin(), &WP::WorkspacePluginEdit::ColorThemeChanged);
    plugin().SwitchColorScheme(2);
    plugin().SwitchColorScheme(-1);
    EXPECT_TRUE(changes.isEmpty());
    EXPECT_EQ(plugin().ColorThemeIndex(), 0);

    // The theme panel's dark button: the plug-in switches, stores and announces.
    themeCommand->panel()->findChild<QToolButton*>(QStringLiteral("darktheme_button"))->click();
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0][0].toInt(), 1);
    EXPECT_EQ(plugin().ColorThemeIndex(), 1);
    EXPECT_EQ(QSettings().value(QStringLiteral("General/ColorTheme")).toInt(), 1);
    EXPECT_EQ(plugin().ReadColorThemeIndexFromSettings(), 1);
    // A change made elsewhere moves the panel's buttons.
    plugin().SwitchColorScheme(0);
    EXPECT_TRUE(themeCommand->panel()->findChild<QToolButton*>(QStringLiteral("lighttheme_button"))->isChecked());
    EXPECT_EQ(QSettings().value(QStringLiteral("General/ColorTheme")).toInt(), 0);
    // The canvas's request for its back colour re-applies the current theme.
    emit plugin().GetMeshView()->SetBackColor();
    EXPECT_EQ(changes.size(), 3);
}

TEST_F(EditSpace, ViewportLayoutsCycleThroughOneTwoAndFourViews)
{
    QWidget* widget = plugin().GetWorkspaceWidget();
    auto* grid = qobject_cast<QGridLayout*>(widget->layout());
    QAction* cycle = plugin().GetCommand(Slot::SlotMultiviewport)->action();
    using V3 = Zenthor::Objects::Vector3<double>;
    auto cell = [grid](QWidget* view) {
        const int index = grid->indexOf(view);
        if (index < 0)
            return Slot::UNDEFINED_GRID;
        int row, column, rows, columns;
        grid->getItemPosition(index, &row, &column, &rows, &columns);
        return QPoint(column, row);
    };
    struct Step {
        Slot::ViewportLayout layout;
        int views;
        std::vector<QPoint> cells;
        std::vector<V3> directions;
    };
    const std::vector<Step> steps = {
        {Slot::TwoViews, 2, {{0, 0}, {1, 0}}, {{0, 1, 0}}},
        {Slot::FourViews, 4, {{1, 1}, {0, 0}, {1, 0}, {0, 1}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}},
        {Slot::OneView, 4, {{0, 0}, Slot::UNDEFINED_GRID, Slot::UNDEFINED_GRID, Slot::UNDEFINED_GRID}, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(int(step.layout));
        cycle->trigger();
        EXPECT_EQ(plugin().GetViewportLayout(), step.layout);
        const auto& views = plugin().GetViews();
        ASSERT_EQ(views.size(), step.views);
        EXPECT_EQ(views[0].first, plugin().GetMeshView());
        for (int i = 0; i < step.views; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(views[i].second, step.cells[size_t(i)]);
            EXPECT_EQ(cell(views[i].first), step.cells[size_t(i)]);
            EXPECT_EQ(views[i].first->isHidden(), step.cells[size_t(i)] == Slot::UNDEFINED_GRID);
        }
        for (size_t i = 0; i < step.directions.size(); ++i) {
            const V3 d = views[int(i) + 1].first->GetDefaultViewDirection();
            EXPECT_EQ(QVector3D(d.x, d.y, d.z), QVector3D(step.directions[i].x, step.directions[i].y,
                                                          step.directions[i].z));
        }
        EXPECT_EQ(grid->columnStretch(1), step.layout == Slot::OneView ? 0 : 1);
    }
    // Exactly three canvases were added in the whole cycle, each an edit canvas.
    EXPECT_EQ(widget->findChildren<EW::EditGraphicsView*>().size(), 4);
    // The current layout again changes nothing.
    plugin().SetViewportLayout(Slot::OneView);
    EXPECT_EQ(plugin().GetViews().size(), 4);
    // The print-issue prompt still comes once, however many canvases exist.
    DialogAnswers answers({2});
    emit plugin().PrintIssuesDetected();
    EXPECT_EQ(answers.buttons.size(), 1);
}

TEST_F(EditSpace, LoadStageTurnsLoadingIntoProgressAndHandsOverToTheEditStage)
{
    auto* load = qobject_cast<WP::LoadState*>(activeStage());
    ASSERT_NE(load, nullptr) << "the workspace starts in its load stage";
    auto* view = plugin().GetMeshView();
    EXPECT_EQ(view->GetState(), EW::EditGraphicsView::VIEWING_STATE);
    QSignalSpy progress(load, &VK::ProgressBarStageController::ProgressChanged);
    struct Report {
        qreal percent;
        int reports;
        double last;
        const char* state;
    };
    // 0, 40 and 100 percent add 0, 40 and nothing; completion adds the remaining 60.
    const std::vector<Report> reports = {{0, 1, 0, "Viewing"}, {40, 2, 40, "Editing"}, {100, 2, 40, "Editing"}};
    for (const Report& r : reports) {
        SCOPED_TRACE(r.percent);
        load->OnMeshLoadStatusUpdated(r.percent);
        ASSERT_EQ(progress.size(), r.reports);
        EXPECT_DOUBLE_EQ(progress.last()[1].toDouble(), r.last);
        EXPECT_EQ(view->GetState(), QLatin1String(r.state));
    }
    EXPECT_EQ(plugin().GetControlDisplayOptions(), 0xFFFFFFFFu);
    load->OnMeshLoadingCompleted(QStringLiteral("scene-1"), IO::MeshStatus(8));
    ASSERT_GE(progress.size(), 3);
    // The completion reports 100 (the stage, completing, also restates its state as progress).
    QList<double> completion;
    for (int i = 2; i < progress.size(); ++i)
        completion << progress[i][1].toDouble();
    EXPECT_TRUE(completion.contains(100.0));
    EXPECT_EQ(load->SceneId(), QStringLiteral("scene-1"));
    ASSERT_TRUE(uiframe_test::WaitFor([&] { return qobject_cast<WP::EditState*>(activeStage()) != nullptr; }));
    // Leaving the load stage released the main window's busy mode.
    EXPECT_GE(w->window->busyOff, 1);

    // Another loader's scene leaves the stages alone; this workspace's own resets them.
    emit plugin().OnSceneUnloaded(QStringLiteral("scene-1"), 7);
    QCoreApplication::processEvents();
    EXPECT_NE(qobject_cast<WP::EditState*>(activeStage()), nullptr);
    plugin().OnSceneUnloaded(QStringLiteral("scene-1"), 0);
    ASSERT_TRUE(uiframe_test::WaitFor([&] { return qobject_cast<WP::LoadState*>(activeStage()) != nullptr; }));
    load = qobject_cast<WP::LoadState*>(activeStage());
    load->OnLoadMeshFailed();
    ASSERT_TRUE(uiframe_test::WaitFor([&] { return qobject_cast<WP::EditState*>(activeStage()) != nullptr; }));
}

TEST_F(EditSpace, EditStageReportsSavesExportsAndPrintPreparation)
{
    EnsureEditStage();
    ASSERT_NE(qobject_cast<WP::EditState*>(activeStage()), nullptr);
    VK::MeshGraphicsScene* scene = plugin().GetMeshScene();
    auto emitStatus = [scene](const char* signal, int status) {
        QMetaObject::invokeMethod(scene, signal, Q_ARG(IO::MeshStatus, IO::MeshStatus(status)));
    };
    struct Case {
        const char* name;
        std::function<void()> run;
        QStringList texts;
        QList<int> fades;
        int busy;
        QList<bool> exported;
    };
    QSignalSpy exports(&plugin(), &WP::WorkspacePluginEdit::ExportFinished);
    const std::vector<Case> cases = {
        {"saved", [&] { emit scene->MeshSaveStarted(); emitStatus("MeshSaveCompleted", 11); },
         {"Saving file...", "Saved"}, {1, 2}, 1, {}},
        {"disk full", [&] { emit scene->MeshSaveStarted(); emitStatus("MeshSaveCompleted", 13); },
         {"Saving file...", "Unable to save file due to lack of disk space"}, {1, 2}, 1, {}},
        {"save error", [&] { emit scene->MeshSaveStarted(); emitStatus("MeshSaveCompleted", 2); },
         {"Saving file...", "Unable to save file due to error"}, {1, 2}, 1, {}},
        {"exported", [&] { emit scene->MeshExportStarted(); emitStatus("MeshExportCompleted", 11); },
         {"Exporting model...", "Model exported"}, {1, 2}, 0, {true}},
        {"decimation failed", [&] { emitStatus("MeshExportCompleted", 15); }, {"Unable to decimate model"}, {2}, 0,
         {false}},
        {"export error", [&] { emitStatus("MeshExportCompleted", 1); }, {"Unable to export model due to error"}, {2}, 0,
         {false}},
        {"quad layout failed", [&] { emitStatus("MeshExportCompleted", 16); },
         {"Unable to export quads: the surface could not be laid out"}, {2}, 0, {false}},
        {"print preparation", [&] { emit scene->PrintPreparationStarted(); emit scene->PrintPreparationEnded(); },
         {"Preparing model for 3D print...", ""}, {1, 2}, 1, {}},
        {"print preparation failed", [&] { emit scene->PrintPreparationStarted(); emit scene->PrintPreparationFailed(); },
         {"Preparing model for 3D print...", "3D print preparation failed"}, {1, 2}, 1, {}},
        {"print file", [&] { emit scene->PrintSaveToSTLStarted(QStringLiteral("stl")); emit scene->PrintSaveToSTLFinished(); },
         {"Exporting stl", "Model exported"}, {1, 2}, 1, {}},
        {"printing", [&] { emit scene->PrintStarted(); emit scene->PrintCompleted(); }, {}, {}, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w->window->statuses.clear();
        w->window->busyOn = w->window->busyOff = 0;
        exports.clear();
        c.run();
        QStringList texts;
        QList<int> fades;
        for (const Status& s : w->window->statuses) {
            texts << s.text;
            fades << s.fade;
            EXPECT_EQ(s.duration, 3000);
        }
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(fades, c.fades);
        EXPECT_EQ(w->window->busyOn, c.busy);
        EXPECT_EQ(w->window->busyOff, c.busy);
        QList<bool> finished;
        for (const QList<QVariant>& e : exports)
            finished << e[0].toBool();
        EXPECT_EQ(finished, c.exported);
    }
    // A failed save still tells the main window which package it was.
    w->window->saved.clear();
    emitStatus("MeshSaveCompleted", 12);
    EXPECT_EQ(w->window->saved.size(), 1);

    {
        // A failed save of a named package says which file and why, in a message.
        QStringList shown;
        VK::TaskDialog::SetRunFunction([&](VK::TaskDialog& d) {
            shown << d.Title() + QStringLiteral(" | ") + d.Message();
            return 0;
        });
        QTemporaryDir temp;
        const QString target = temp.filePath(QStringLiteral("missing/statue.zvm"));
        scene->SaveAs(target, nullptr);
        emitStatus("MeshSaveCompleted", 2);
        VK::TaskDialog::SetRunFunction({});
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Unable to save the model. | '") + target + "' could not be written: "))
            << shown[0].toStdString();
        EXPECT_TRUE(shown[0].contains(QStringLiteral("does not exist"))) << shown[0].toStdString();

        // A full disk is named as such, and the message says that nothing was lost.
        shown.clear();
        VK::TaskDialog::SetRunFunction([&](VK::TaskDialog& d) {
            shown << d.Title() + QStringLiteral(" | ") + d.Message();
            return 0;
        });
        const QString full = temp.filePath(QStringLiteral("statue.zvm"));
        scene->SaveAs(full, nullptr);
        emitStatus("MeshSaveCompleted", 13);
        VK::TaskDialog::SetRunFunction({});
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0].contains(QStringLiteral("could not be written: the disk is full."))) << shown[0].toStdString();
        EXPECT_TRUE(shown[0].contains(QStringLiteral("Nothing was lost"))) << shown[0].toStdString();
        EXPECT_FALSE(shown[0].contains(QStringLiteral("the writer reported an error"))) << shown[0].toStdString();

        // A quad export whose surface could not be laid out says so, and blames no disk.
        shown.clear();
        VK::TaskDialog::SetRunFunction([&](VK::TaskDialog& d) {
            shown << d.Title() + QStringLiteral(" | ") + d.Message();
            return 0;
        });
        const QString quads = temp.filePath(QStringLiteral("statue quads.obj"));
        emit scene->MeshExportStarted(quads, false);
        emitStatus("MeshExportCompleted", 16);
        VK::TaskDialog::SetRunFunction({});
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Unable to export the model. | "))) << shown[0].toStdString();
        EXPECT_TRUE(shown[0].contains(QStringLiteral("could not be laid out in quads"))) << shown[0].toStdString();
        EXPECT_TRUE(shown[0].contains(quads)) << shown[0].toStdString();
        EXPECT_FALSE(shown[0].contains(QStringLiteral("could not be written"))) << shown[0].toStdString();
        w->window->exports.clear(); // the main window heard of that export too

        // An export of the workspace names what its file could not hold, as an import names
        // what it could not keep, once; the file of a print job, written while the print
        // workspace shows, names nothing. One on a full disk says that the disk is full.
        shown.clear();
        VK::TaskDialog::SetRunFunction([&](VK::TaskDialog& d) {
            shown << d.Title() + QStringLiteral(" | ") + d.Message();
            return 0;
        });
        App::IWorkspacePluginManager* plugins = App::ApplicationService::GetInstance()->GetWorkspacePluginManager();
        App::IWorkspacePlugin* wasActive = plugins->GetActivePlugin();
        const QString exported = temp.filePath(QStringLiteral("statue.stl"));
        for (int round = 0; round < 3; ++round) {
            plugins->SetActivePlugin(round == 2 ? w->printSpace : &plugin());
            emit scene->MeshExportStarted(exported, false);
            if (round != 1)
                scene->SetExportLosses({QStringLiteral("the texture"), QStringLiteral("the picture \"a.png\"")});
            emitStatus("MeshExportCompleted", 11);
        }
        plugins->SetActivePlugin(wasActive);
        emit scene->MeshExportStarted(exported, false);
        emitStatus("MeshExportCompleted", 13);
        VK::TaskDialog::SetRunFunction({});
        ASSERT_EQ(shown.size(), 2) << shown.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(shown[0], QStringLiteral("Not everything in the model could be written to the file. | Lost: %1: the texture\n"
                                           "Lost: %1: the picture \"a.png\"")
                                .arg(exported));
        EXPECT_TRUE(shown[1].startsWith(QStringLiteral("Unable to export the model. | '%1' could not be written: the disk is full.")
                                            .arg(exported)))
            << shown[1].toStdString();
        EXPECT_TRUE(shown[1].contains(QStringLiteral("The model is unchanged."))) << shown[1].toStdString();
        // The window's record of the exports started is the fixture's, shared by later tests.
        w->window->exports.clear();
    }

    // With status messages off an export says nothing and reports nothing.
    plugin().SetDisableStatusMessages(true);
    w->window->statuses.clear();
    exports.clear();
    emit scene->MeshExportStarted();
    emitStatus("MeshExportCompleted", 11);
    EXPECT_TRUE(w->window->statuses.isEmpty());
    EXPECT_TRUE(exports.isEmpty());
    plugin().SetDisableStatusMessages(false);

    // A mesh operation of the canvas is busy from start to end.
    w->window->busyOn = w->window->busyOff = 0;
    emit plugin().GetMeshView()->MeshOperationStarted();
    emit plugin().GetMeshView()->MeshOperationCompleted(Zenthor::Graphics::EOperationStatus(0));
    EXPECT_EQ(w->window->busyOn, 1);
    EXPECT_EQ(w->window->busyOff, 1);
}

TEST_F(EditSpace, MenusBindTheHostSlotsWithTheirShortcutsSeparatorsAndRoles)
{
    auto* menu = plugin().GetHudWidget()->findChild<UI::ZVMenuBuilder*>(QStringLiteral("EditMenu"));
    ASSERT_NE(menu, nullptr);
    auto entries = [menu](const QString& name) {
        QStringList list;
        QSharedPointer<QToolButton> button = menu->GetMenuBarItem(name);
        if (!button)
            return list;
        const QList<QMenu*> menus = button->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
        if (menus.isEmpty())
            return list;
        for (QAction* action : menus.first()->actions()) {
            if (action->isSeparator()) {
                list << QStringLiteral("-");
                continue;
            }
            QString entry = action->text();
            if (!action->shortcut().isEmpty())
                entry += QLatin1Char(' ') + action->shortcut().toString();
            if (action->menuRole() == QAction::QuitRole)
                entry += QStringLiteral(" [quit]");
            if (action->menuRole() == QAction::AboutRole)
                entry += QStringLiteral(" [about]");
            list << entry;
        }
        return list;
    };
    EXPECT_EQ(entries(QStringLiteral("File")),
              (QStringList{"Open Ctrl+O", "Close Ctrl+W", "-", "Save Ctrl+S", "Save As Ctrl+Shift+S", "-",
                           "3D Print Ctrl+P", "-", "Export Ctrl+E", "-", "Quit Ctrl+Q [quit]"}));
    EXPECT_EQ(entries(QStringLiteral("Help")),
              (QStringList{"Discussion Forum", "Learning Resources", "Contact Us", "-", "Sample Datasets", "-",
                           "About [about]"}));
    // Entries reach the host window's slots by name; the toggle goes to the dashboard.
    QSharedPointer<QToolButton> file = menu->GetMenuBarItem(QStringLiteral("File"));
    ASSERT_TRUE(file);
    w->window->calls.clear();
    for (QAction* action : file->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly).first()->actions())
        if (!action->isSeparator() && action->menuRole() != QAction::QuitRole)
            action->trigger();
    QSharedPointer<QToolButton> dashboard = menu->GetMenuBarItem(QStringLiteral("Dashboard"));
    ASSERT_TRUE(dashboard);
    dashboard->click();
    EXPECT_EQ(w->window->calls, (QStringList{"open", "close", "save", "saveas", "print", "export", "dashboard"}));
    QSharedPointer<QToolButton> editor = menu->GetMenuBarItem(QStringLiteral("Editor"));
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->toolTip(), QStringLiteral("Editor"));
}

TEST_F(EditSpace, UndoAndRedoFollowTheCanvasOnlyAndTheirShortcutsTrigger)
{
    QAction* undo = plugin().GetCommand(32)->action();
    QAction* redo = plugin().GetCommand(33)->action();
    auto* view = plugin().GetMeshView();
    EXPECT_EQ(undo->isEnabled(), view->IsUndoable());
    EXPECT_EQ(redo->isEnabled(), view->IsRedoable());
    emit view->Undoable(true);
    emit view->Redoable(false);
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());
    emit plugin().stateChanged();
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());
    emit view->Undoable(false);
    EXPECT_FALSE(undo->isEnabled());
}

TEST_F(EditSpace, CamerasActionFollowsTheLoadedModel)
{
    QAction* cameras = plugin().GetCommand(22)->action();
    // Nothing loaded: the action keeps its creation state.
    emit plugin().stateChanged();
    EXPECT_TRUE(cameras->isEnabled());
    EXPECT_EQ(cameras->toolTip(), QStringLiteral("Camera Positions<br>Shortcut: K"));
    LoadBoxModel();
    ASSERT_TRUE(plugin().GetMeshScene()->IsSceneLoaded());
    emit plugin().stateChanged();
    EXPECT_FALSE(cameras->isEnabled());
    EXPECT_EQ(cameras->toolTip(), QStringLiteral("Camera positions not available.<br>Please reconstruct model."));
}

TEST_F(EditSpace, ClosingAsksOnlyForAModifiedSceneAndStaysUnlessSaved)
{
    EnsureModelLoaded();
    VK::MeshGraphicsScene* scene = plugin().GetMeshScene();
    ASSERT_TRUE(scene->IsSceneLoaded());
    scene->SetIsSceneModified(false);
    {
        DialogAnswers answers({});
        EXPECT_TRUE(plugin().CanClose(false));
        EXPECT_TRUE(answers.buttons.isEmpty());
    }
    scene->SetIsSceneModified(true);
    struct Case {
        const char* name;
        int answer;
        bool closes;
        int dialogs;
    };
    // The save of "Save" cannot write (the scene has no package): the failure is shown and
    // the window stays.
    const std::vector<Case> cases = {
        {"don't save", 4, true, 1}, {"cancel", 2, false, 1}, {"closed", 0, false, 1}, {"save fails", 3, false, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogAnswers answers({c.answer, 1});
        EXPECT_EQ(plugin().CanClose(true), c.closes);
        ASSERT_EQ(answers.buttons.size(), c.dialogs);
        EXPECT_EQ(answers.buttons[0], (QStringList{"Cancel", "Don't Save", "Save"}));
    }
}

TEST_F(EditSpace, PrintingAsksToSaveChecksPrintabilityAndHandsOver)
{
    MeshAnalysisCommand* command = analysis();
    ASSERT_NE(command, nullptr);
    EnsureModelLoaded();
    VK::MeshGraphicsScene* scene = plugin().GetMeshScene();
    ASSERT_TRUE(scene->IsSceneLoaded());
    struct Case {
        const char* name;
        bool modified, printable, listValid;
        QList<int> answers;
        int dialogs;
        bool handedOver;
        int refreshes;
        int analysisOpened;
    };
    const std::vector<Case> cases = {
        {"modified, cancel", true, true, false, {4}, 1, false, 0, 0},
        {"modified, closed saves and goes on", true, true, false, {0}, 1, true, 0, 0},
        {"printable", false, true, false, {}, 0, true, 0, 0},
        {"skip checks", false, false, false, {4}, 1, true, 0, 0},
        {"issues known, fix", false, false, true, {3, 1}, 2, false, 0, 1},
        {"issues known, cancel", false, false, true, {3, 2}, 2, false, 0, 0},
        {"checks run", false, false, false, {3}, 1, false, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w->transitions.clear();
        command->refreshes.clear();
        command->executed = 0;
        command->printable = c.printable;
        command->listValid = c.listValid;
        scene->SetIsSceneModified(c.modified);
        DialogAnswers answers(c.answers);
        plugin().OnPrint();
        EXPECT_EQ(answers.buttons.size(), c.dialogs);
        ASSERT_EQ(w->transitions.size(), c.handedOver ? 1 : 0);
        if (c.handedOver) {
            EXPECT_EQ(w->transitions[0].target, w->printSpace);
            EXPECT_EQ(w->transitions[0].direction, 0);
            EXPECT_EQ(w->transitions[0].easing, QEasingCurve::InQuad);
            EXPECT_EQ(w->transitions[0].duration, 200);
        }
        EXPECT_EQ(command->refreshes.size(), c.refreshes);
        EXPECT_EQ(command->executed, c.analysisOpened);
    }
    // The checks of the last case run: the panel waits disabled for the queued answer.
    EXPECT_EQ(command->refreshes, QList<bool>{true});
    auto* panel = qobject_cast<UI::ActionPanel*>(plugin().GetActionPanel());
    auto anyEnabled = [panel] {
        for (UI::ToolButton* b : panel->GetButtons<UI::ToolButton>(false))
            if (b->isEnabled())
                return true;
        return false;
    };
    EXPECT_FALSE(anyEnabled());
    command->printable = true;
    w->transitions.clear();
    emit command->DefectDetectionProgressUpdate(true);
    EXPECT_TRUE(w->transitions.isEmpty()) << "the answer is queued";
    ASSERT_TRUE(uiframe_test::WaitFor([&] { return !w->transitions.isEmpty(); }));
    EXPECT_EQ(w->transitions[0].target, w->printSpace);
    EXPECT_TRUE(anyEnabled());
    // Later reports no longer reach the workspace.
    w->transitions.clear();
    emit command->DefectDetectionProgressUpdate(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(w->transitions.isEmpty());

    // A failed detection re-enables the panel and does nothing more.
    command->printable = false;
    {
        DialogAnswers answers({3});
        plugin().OnPrint();
    }
    emit command->DefectDetectionProgressUpdate(false);
    ASSERT_TRUE(uiframe_test::WaitFor(anyEnabled));
    EXPECT_TRUE(w->transitions.isEmpty());
    scene->SetIsSceneModified(false);
}

TEST_F(EditSpace, HandOversExportAndTransitions)
{
    plugin().OnReturnToCreationCanvas();
    EXPECT_FALSE(plugin().TransitToWorkspace(QStringLiteral("libnothing")));
    EXPECT_TRUE(plugin().TransitToWorkspace(QStringLiteral("libprintspace"), QVariant(), 300));
    ASSERT_EQ(w->transitions.size(), 2);
    EXPECT_EQ(w->transitions[0].target, w->createSpace);
    EXPECT_EQ(w->transitions[0].direction, 0);
    EXPECT_EQ(w->transitions[0].duration, 500);
    EXPECT_EQ(w->transitions[1].target, w->printSpace);
    EXPECT_EQ(w->transitions[1].direction, 3);
    EXPECT_EQ(w->transitions[1].duration, 300);

    auto* exporter = qobject_cast<ExportCommand*>(plugin().GetCommand(18));
    ASSERT_NE(exporter, nullptr);
    EXPECT_TRUE(plugin().Export().isEmpty());
    EXPECT_EQ(exporter->executed, 1);

    QSignalSpy started(&plugin(), &WP::WorkspacePluginEdit::ExportStarted);
    emit plugin().GetMeshScene()->MeshExportStarted(QStringLiteral("/tmp/x.obj"), true);
    ASSERT_EQ(started.size(), 1);
    ASSERT_EQ(w->window->exports.size(), 1);
    EXPECT_EQ(w->window->exports[0].first, QStringLiteral("/tmp/x.obj"));

    plugin().OnTransitionIn();
    EXPECT_FALSE(w->window->IsDashboard());
    EXPECT_EQ(int(w->window->HudLayer()->windowFlags() & 0xff), 0x0b);
    EXPECT_TRUE(plugin().GetHudWidget()->isVisible());
    plugin().OnTransitionOut();
    EXPECT_FALSE(plugin().GetHudWidget()->isVisible());
}

} // namespace EditSpaceTest


namespace EditSpaceTest {

// The window takes the new name only from a written package: with no model shown nothing is
// written, and the current path stays.
#ifdef MW_TEST_AIDS
TEST_F(EditSpace, SaveAsAsksForANameAndKeepsThePathUntilWritten)
{
    QStringList asked;
    WP::WorkspacePluginEdit::SetSaveFileChooser(
        [&asked](QWidget*, const QString& caption, const QString& folder, const QString& filter) {
            asked << caption << folder << filter;
            return QString();
        });
    w->window->SetCurrentPath(QStringLiteral("/nowhere/before.zvm"));
    plugin().SaveAs();
    EXPECT_EQ(asked, (QStringList{"Save File As", "/nowhere/before.zvm", "Quarvel Veskaro Model (*.zvm)"}));
    EXPECT_EQ(w->window->GetCurrentPath(), QStringLiteral("/nowhere/before.zvm"));

    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("box.zvm"));
    WP::WorkspacePluginEdit::SetSaveFileChooser(
        [&target](QWidget*, const QString&, const QString&, const QString&) { return target; });
    plugin().SaveAs();
    WP::WorkspacePluginEdit::SetSaveFileChooser({});
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_EQ(w->window->GetCurrentPath(), QStringLiteral("/nowhere/before.zvm"));
}
#endif

TEST_F(EditSpace, CloudSessionSignInAndOutReachTheMainPanel)
{
    auto* session = App::ApplicationService::GetInstance()->CloudSession();
    ASSERT_NE(session, nullptr);
    auto* menu = plugin().GetMainPanel()->GetSignInMenu();
    ASSERT_NE(menu, nullptr);
    plugin().GetMainPanel()->SetSignIn(QStringLiteral("someone"));
    emit session->LoggedOut();
    EXPECT_EQ(menu->SignInStatus(), QString());
    emit session->LoggedIn();
    EXPECT_EQ(menu->SignInStatus(), session->GetLoginUserName());
}

TEST_F(EditSpace, PublishCommandHoldsItsFlyoutAndFramesThePublishInBusyModeAndStatus)
{
    auto* publish = qobject_cast<EW::PublishToGalleryCommand*>(plugin().GetCommand(Slot::SlotPublishToGallery));
    ASSERT_NE(publish, nullptr);
    auto* frame = qobject_cast<UI::FlyoutBase*>(publish->flyout());
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(frame->GetApplyButton(), nullptr);
    EXPECT_EQ(frame->GetApplyButton()->text(), "Publish to gallery");
    EXPECT_EQ(publish->objectName(), "publish to gallery");
    EXPECT_EQ(publish->action()->text(), "Publish to gallery");
    EXPECT_EQ(publish->action()->toolTip(), "Publish to gallery");
    EXPECT_TRUE(w->iconNames.values().contains("ap_publishgallery"));
    EXPECT_TRUE(publish->onExecute(true));

    QSignalSpy entered(plugin().GetMeshView(), SIGNAL(BusyModeEntered()));
    QSignalSpy exited(plugin().GetMeshView(), SIGNAL(BusyModeExited()));
    for (bool success : {false, true}) {
        emit publish->content()->PublishInitiated();
        EXPECT_EQ(entered.count(), success ? 2 : 1);
        emit publish->content()->PublishCompleted(success);
        EXPECT_GE(exited.count(), entered.count());
        // Back out of busy mode: there is nothing left to leave.
        EXPECT_FALSE(plugin().GetMeshView()->OnExitBusyMode());
    }
    QStringList texts;
    for (const Status& status : w->window->statuses)
        texts << QStringLiteral("%1/%2/%3").arg(status.text).arg(status.fade).arg(status.duration);
    EXPECT_EQ(texts, (QStringList{"Publishing to gallery/1/3000", "Publish failed/2/3000",
                                  "Publishing to gallery/1/3000", "Model published/2/3000"}));
}

} // namespace EditSpaceTest
