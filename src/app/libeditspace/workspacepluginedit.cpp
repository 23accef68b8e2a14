// Graphics headers (TBB) before Qt's.
#include "graphics/system/TGSController.h"
#include "graphics/system/Viewport.h"

#include "workspacepluginedit.h"

#include "canvassettings.h"
#include "editgraphicsview.h"
#include "editmenu.h"
#include "editstates.h"
#include "testingcommand.h"
#include "viewcommands.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/CloudPlatformSession.h"
#include "app/libappcore/IConfigManager.h"
#include "app/libappcore/ISceneData.h"
#include "app/libappcore/ISceneDataManager.h"
#include "app/libappcore/MeshSceneData.h"
#include "app/libappcore/IWorkspacePluginManager.h"
#include "app/libbasicutil/Constants.h"
#include "app/libuiframe/actionpanel.h"
#include "app/libuiframe/commandbase.h"
#include "app/libuiframe/mainwindow.h"
#include "app/libuiframe/qtviewkit.h"
#include "app/libuiframe/toolbar.h"
#include "app/libuiframe/toolbutton.h"
#include "app/libuiframe/toolbuttonwithbuttonmenu.h"
#include "app/libuiframe/toolbuttonwithmenu.h"
#include "app/libuiframe/toolbuttonwithwidgetmenu.h"
#include "app/libuiresources/SharedResources.h"
#include "app/libuiresources/Strings.h"
#include "app/libuiresources/Styles.h"
#include "app/libviewkit/mainpanel.h"
#include "app/libviewkit/meshgraphicsscene.h"
#include "app/libviewkit/meshloader.h"
#include "app/libviewkit/progressbarpanel.h"
#include "app/libviewkit/progressbarstage.h"
#include "app/libviewkit/taskdialog.h"
#include "core/Kernel.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QSettings>

#include <utility>

namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin {

namespace UIF = Quarvel::Halvestra::UI;
namespace VK = ViewKit;
namespace Texts = Resource::String;
namespace Cfg = Utilities;
namespace EW = Quarvel::Veskaro::EditWorkspace;
using Resource::Styles;
using Quarvel::Veskaro::UI::FlyoutCommand;

const QPoint WorkspacePluginEdit::UNDEFINED_GRID(-1, -1);

namespace {

QMap<int, WorkspacePluginEdit::CommandFactory>& Factories()
{
    static QMap<int, WorkspacePluginEdit::CommandFactory> factories;
    return factories;
}

WorkspacePluginEdit::SaveFileChooser& Chooser()
{
    static WorkspacePluginEdit::SaveFileChooser chooser;
    return chooser;
}

IWorkspacePluginManager* PluginManager()
{
    return ApplicationService::GetInstance()->GetWorkspacePluginManager();
}

IConfigManager* Config()
{
    return ApplicationService::GetInstance()->GetConfigManager();
}

Zenthor::Objects::Vector3<double> Direction(double x, double y, double z)
{
    return Zenthor::Objects::Vector3<double>(x, y, z);
}

constexpr qreal kFitToViewZoomFactor = 0.65;

// Says in the application log how a load or a save of a model ended: `done` ("loaded",
// "saved") when it succeeded, else "not" `done` with its status.
void LogModelStep(const QString& path, IO::MeshStatus status, bool succeeded, const wchar_t* done)
{
    Zenthor::Core::Kernel* kernel = Zenthor::Core::Kernel::Instance();
    Zenthor::Core::ILogger* logger = kernel ? kernel->Logger() : nullptr;
    if (!logger)
        return;
    if (succeeded)
        logger->Log(Zenthor::Core::ZvmLogInfo, L"Model %ls: %ls", done, path.toStdWString().c_str());
    else
        logger->Log(Zenthor::Core::ZvmLogError, L"Model not %ls: %ls (status %d)", done, path.toStdWString().c_str(),
                    int(status));
}

void LogModelLoad(const QString& path, IO::MeshStatus status) { LogModelStep(path, status, status == IO::Loaded, L"loaded"); }

void LogModelSave(const QString& path, IO::MeshStatus status) { LogModelStep(path, status, status == IO::Written, L"saved"); }

// A panel shared by pointer but owned, as a widget, by its Qt parent: whichever goes first, it
// is deleted once, and never after the application object.
template <class T>
QSharedPointer<T> Guarded(T* widget)
{
    QPointer<T> guard(widget);
    return QSharedPointer<T>(widget, [guard](T*) {
        if (QCoreApplication::instance())
            delete guard.data();
    });
}

} // namespace

void WorkspacePluginEdit::SetCommandFactory(int slot, CommandFactory factory)
{
    if (slot < 0 || slot > SlotPublishToGallery)
        return;
    if (factory)
        Factories().insert(slot, std::move(factory));
    else
        Factories().remove(slot);
}

#ifdef MW_TEST_AIDS
void WorkspacePluginEdit::SetSaveFileChooser(SaveFileChooser chooser)
{
    Chooser() = std::move(chooser);
}
#endif

WorkspacePluginEdit::WorkspacePluginEdit() : mCommands(CommandSlotCount, nullptr) {}

WorkspacePluginEdit::~WorkspacePluginEdit()
{
    mColorThemes.clear();
    mViews.clear();
    mLoadedScenes.clear();
    // Widgets and the scene cannot outlive the application object; at process exit, after it
    // has gone, they are left to the system.
    if (!QCoreApplication::instance()) {
        mMeshScene = nullptr;
        mMeshView = nullptr;
        mActionPanel.reset();
        mMainPanel.reset();
        mCommands.clear();
        return;
    }
    // The canvases go before the scene they show, also the one a workspace that borrowed it
    // left without a parent.
    if (mWorkspaceWidget)
        for (MeshGraphicsView* view : mWorkspaceWidget->findChildren<MeshGraphicsView*>())
            delete view;
    if (mMeshView && !mMeshView->parent())
        delete mMeshView.data();
    delete mMeshScene;
    mMeshScene = nullptr;
    mActionPanel.reset();
    mMainPanel.reset();
    mCommands.clear();
}

bool WorkspacePluginEdit::Initialize(QWidget* host)
{
    if (!host)
        return false;
    mMainWindow = UIF::MainWindow::FindMainWindow(*host);

    if (!mWorkspaceWidget) {
        auto* widget = new QWidget(host, Qt::FramelessWindowHint);
        widget->setAttribute(Qt::WA_TranslucentBackground);
        auto* grid = new QGridLayout(widget);
        grid->setSpacing(3);
        grid->setContentsMargins(0, 0, 0, 0);
        mWorkspaceWidget = widget;
    }

    delete mMeshScene;
    mMeshScene = new MeshGraphicsScene(nullptr);

    if (mMainWindow)
        mHudWidget = mMainWindow->AddHudLayerWidget(*mWorkspaceWidget);
    if (mHudWidget)
        mActionPanel = Guarded(new UIF::ActionPanel(mHudWidget));

    mMeshView = CreateMeshView();
    if (mMeshView) {
        static_cast<QGridLayout*>(mWorkspaceWidget->layout())->addWidget(mMeshView, 0, 0);
        mMeshView->show();
    }

    if (auto* manager = ApplicationService::GetInstance()->GetSceneDataManager()) {
        connect(manager, &ISceneDataManager::SceneDataRemoved, this, &WorkspacePluginEdit::OnSceneUnloaded);
        // Queued: the host has finished announcing before the save question is asked.
        connect(manager, &ISceneDataManager::SceneDataAdded, this, &WorkspacePluginEdit::OnSceneAnnounced,
                Qt::QueuedConnection);
    }

    if (mMeshView) {
        mMeshView->InitializeCanvasWidgets();
        AddPanelsToToolBar();
        mMeshView->AddButtonsToToolBar();
        AddCommandsToSubToolBar();
    }
    InitializeCommands();

    connect(mMeshScene, SIGNAL(MeshLoadingCompleted(QString, IO::MeshStatus)), this, SIGNAL(stateChanged()),
            Qt::QueuedConnection);
    // Queued: logged after the canvas has taken the model.
    connect(
        mMeshScene, &MeshGraphicsScene::MeshLoadingCompleted, this,
        [this](const QString&, IO::MeshStatus status) {
            const QString package = mMeshScene ? mMeshScene->GetActiveZvmPath() : QString();
            LogModelLoad(package, status);
            // The recent list names the package shown; a file that did not open leaves it (the
            // window knows which file was asked for: the package named here may be the model
            // still shown).
            if (mMainWindow && status == IO::Loaded && !package.isEmpty())
                mMainWindow->AddToRecentFileList(package, false);
            else if (mMainWindow && status != IO::Loaded && status != IO::Cancelled)
                mMainWindow->RemoveFromRecentFileList(QString());
        },
        Qt::QueuedConnection);
    connect(mMeshScene, &MeshGraphicsScene::SelectionCleared, this, &WorkspacePluginEdit::stateChanged,
            Qt::QueuedConnection);
    // The window's title marks unsaved changes.
    if (mMainWindow)
        connect(mMeshScene, &MeshGraphicsScene::ModifiedChanged, mMainWindow, &QWidget::setWindowModified);
    connect(mMeshScene, &MeshGraphicsScene::MeshConversionCompleted, this,
            [this](IO::MeshStatus status) { OnImportConverted(int(status)); });
    // Queued: the save's own reactions come first, then what was opened meanwhile.
    connect(
        mMeshScene, &MeshGraphicsScene::MeshSaveCompleted, this,
        [this](IO::MeshStatus status) {
            LogModelSave(mMeshScene ? mMeshScene->SaveTarget() : QString(), status);
            const QStringList waiting = std::exchange(mOpensAfterSave, QStringList());
            for (const QString& id : waiting)
                OnSceneAnnounced(id, 0);
        },
        Qt::QueuedConnection);
    connect(mMeshScene, &MeshGraphicsScene::SelectionAdded, this, &WorkspacePluginEdit::stateChanged,
            Qt::QueuedConnection);

    if (mMainWindow && mHudWidget) {
        auto* menu = new VK::EditMenu(QStringLiteral("EditMenu"), mMainWindow, mHudWidget);
        mMainPanel = Guarded(new UIF::MainPanel(mMainWindow, menu, mHudWidget));
    }

    if (CloudPlatformSession* session = ApplicationService::GetInstance()->CloudSession()) {
        connect(session, &CloudPlatformSession::LoggedIn, this, &WorkspacePluginEdit::OnSignedIn);
        connect(session, &CloudPlatformSession::LoggedOut, this, &WorkspacePluginEdit::OnSignedOut);
    }

    InitProgressBarPanel();
    return true;
}

WorkspacePluginEdit::MeshGraphicsView* WorkspacePluginEdit::CreateMeshView()
{
    if (!mWorkspaceWidget || !qobject_cast<QGridLayout*>(mWorkspaceWidget->layout()))
        return nullptr;
    const EditCanvasSettings settings = EditCanvasSettings::Read(Config());
    Zenthor::Graphics::TGSController* tgs = GetTGSCtrl(nullptr);
    Zenthor::Graphics::IConfigController* graphics = tgs ? tgs->configController() : nullptr;
    if (graphics)
        graphics->WidgetEffects(settings.widgetEffects);

    const bool debug = Config() && Config()->IsDebugEnabled();
    auto* view = new EW::EditGraphicsView(this, mWorkspaceWidget, debug);
    view->setAttribute(Qt::WA_DeleteOnClose);
    if (auto* layer = qobject_cast<UIF::LayerWidget*>(mHudWidget.data()))
        view->SetHudLayer(*layer);
    view->setAcceptDrops(false);

    MeshGraphicsView::InputConfig input;
    input.toolButton = Qt::MouseButton(settings.toolButton);
    input.orbitButton = Qt::MouseButton(settings.orbitButton);
    input.panButton = Qt::MouseButton(settings.panButton);
    input.contextMenuButton = Qt::MouseButton(settings.contextMenuButton);
    input.smartSelectionEnabled = settings.smartSelection;
    view->ConfigureInputs(input);
    if (Zenthor::Graphics::IViewport* viewport = view->GetViewport())
        if (viewport->renderSettingController())
            viewport->renderSettingController()->enableClippingBorderHighlight(settings.highlightClippingBorder);
    if (graphics) {
        graphics->BrushMaxRings(settings.maxBrushRings);
        graphics->ForcedUseDx9UVUnwrap(settings.uvUnwrapEngine == 0);
    }
    view->SetTooltipParams(settings.tooltipHideAll || settings.tooltipHideContextMenu, !settings.tooltipUseSystemEvent,
                           settings.tooltipInterval, settings.tooltipShowUpTime);

    const QColor light = Styles::ColorFromString(Resource::COL_MESHCANVAS_BACK_LIGHT);
    const QColor dark = Styles::ColorFromString(Resource::COL_MESHCANVAS_BACK_DARK);
    for (EColorSchemeItem item : {BackgroundTop, BackgroundCenter, BackgroundBottom}) {
        mColorThemes[0][item] = light;
        mColorThemes[1][item] = dark;
    }
    const int stored = ReadColorThemeIndexFromSettings();
    mColorThemeIndex = mColorThemes.contains(static_cast<signed char>(stored)) ? stored : 0;
    const QMap<EColorSchemeItem, QColor> theme = mColorThemes.value(static_cast<signed char>(mColorThemeIndex));
    view->SetBackgroundColor(theme.value(BackgroundTop), theme.value(BackgroundCenter), theme.value(BackgroundBottom));

    view->SetCircularBrushColor(settings.selectionCursorColor);
    view->SetPolygonSelectionBorder(settings.polygonBorderColor, settings.polygonBorderWeight);
    view->SetPolygonSelectionCornerSize(settings.polygonCornerSize);
    view->SetPolygonSelectionFillColor(settings.polygonFillColor);
    if (mMeshScene)
        mMeshScene->SetSelectionBrushPreviewColor(settings.polygonFillColor);
    view->SetCalibrationArrowColor(settings.calibrationArrowColor);
    view->SetSelectionHighlightColor(settings.selectionHighlightColor);
    view->SetSelectionType(Zenthor::Graphics::ESelectionType(settings.selectionType != 0 ? 1 : 0));
    view->ShowContextMenu(settings.contextMenuEnabled);
    view->ShowContextMenuOnSelection(settings.showActionContextMenu);
    view->SetImagePlaneVisibility(settings.displayImagePlane);
    view->ShowPivotWidget(settings.showPivotWidget);
    view->SetPivotWidgetColors(settings.pivotCoreColor, settings.pivotSeamColor);
    view->SetCircularBrushMaxPolygonCount(settings.brushMaxPolygonCount);
    view->SetMeshSolidMaterialColor(settings.solidMaterialColor);
    view->EnableShaderEffect(settings.enableShaderEffect);
    view->EnableShaderSelection(settings.enableShaderSelection);
    view->XRayColor(settings.xRayColor);

    connect(view, &MeshGraphicsView::SetBackColor, this, &WorkspacePluginEdit::OnSetMeshViewBackColor);

    if (!mMeshView) {
        connect(this, &WorkspacePluginEdit::PrintIssuesDetected, this, &WorkspacePluginEdit::OnPrintIssuesDetected,
                Qt::UniqueConnection);
        if (mMeshScene)
            connect(mMeshScene, QOverload<QString, bool>::of(&MeshGraphicsScene::MeshExportStarted), this,
                    &WorkspacePluginEdit::ExportStarted);
        if (mMainWindow)
            connect(this, SIGNAL(ExportStarted(QString, bool)), mMainWindow, SLOT(OnExportFileStarted(QString, bool)));
    }
    return view;
}

WorkspacePluginEdit::CommandBase* WorkspacePluginEdit::MakeCommand(int slot)
{
    CommandBase* command = nullptr;
    const CommandFactory factory = Factories().value(slot);
    if (factory)
        command = factory(*this);
    mCommands[slot] = command;
    return command;
}

bool WorkspacePluginEdit::AddPanelsToToolBar()
{
    UIF::ToolBar* toolBar = mMeshView ? mMeshView->GetToolBar() : nullptr;
    mCommands[SlotUndo] = new EW::UndoCommand(this);
    mCommands[SlotRedo] = new EW::RedoCommand(this);
    AddCommandToToolBar({mCommands[SlotUndo], QString()}, toolBar);
    AddCommandToToolBar({mCommands[SlotRedo], QString()}, toolBar);

    mCommands[SlotDisplayCameras] = new EW::DisplayCamerasCommand(this);
    mCommands[SlotOrtho] = new EW::OrthoCommand(this);
    mCommands[SlotMultiviewport] = new EW::MultiviewportCommand(this);
    mCommands[SlotSetOrientation] = new EW::SetOrientationCommand(this);
    mCommands[SlotSetTheme] = new EW::SetThemeCommand(this);
    mCommands[SlotSeeThrough] = new EW::SeeThroughCommand(this);
    QList<CommandEntry> options;
    for (int slot : {SlotDisplayCameras, SlotOrtho, SlotMultiviewport, SlotSetOrientation, SlotSetTheme, SlotSeeThrough})
        options << CommandEntry(mCommands[slot], QString());
    InitializeToolBarPanel(options, QStringLiteral("options"), Texts::OPTIONS_GROUP_TOOLTIP, QStringLiteral("tp_options"),
                           Texts::TOOLS_GROUP_TEXT, true, 2);
    return true;
}

void WorkspacePluginEdit::InitializeToolBarPanel(const QList<CommandEntry>& commands, const QString&,
                                                 const QString& tooltip, const QString& iconName,
                                                 const QString& groupText, bool buttonFlag, int columns)
{
    UIF::ToolBar* toolBar = mMeshView ? mMeshView->GetToolBar() : nullptr;
    if (!toolBar)
        return;
    UIF::ToolBar* panel =
        UIF::ToolBar::CreateMainToolBarButtonMenu(mHudWidget, toolBar, QSize(-1, -1), QSize(-1, -1), true, columns);
    if (!panel)
        return;
    for (const CommandEntry& entry : commands)
        AddCommandToToolBar(entry, panel);
    UIF::ToolButtonWithButtonMenu* button =
        UIF::ToolBar::CreateToolButton(mHudWidget, *toolBar, panel, groupText,
                                       UIF::QtViewKit::Instance()->CreateIcon(iconName), buttonFlag, true, tooltip,
                                       tooltip);
    if (!button)
        return;
    button->setCheckable(false);
    button->setEnabled(true);
    for (const CommandEntry& entry : commands) {
        if (auto* flyoutCommand = qobject_cast<EW::EditFlyoutCommand*>(entry.first)) {
            flyoutCommand->setClickAnywhereToDismiss(true);
            connect(button, SIGNAL(clicked()), flyoutCommand, SLOT(onExitCommand()));
        }
    }
}

void WorkspacePluginEdit::AddCommandsToSubToolBar()
{
    mCommands[SlotSetBrushSize] = new EW::SetBrushSizeCommand(this);
    UIF::ToolBar* brushBar = nullptr;
    if (mMeshView)
        brushBar = mMeshView->GetBrushOptionsToolBar();
    if (brushBar)
        AddCommandToToolBar({mCommands[SlotSetBrushSize], QString()}, brushBar);
}

void WorkspacePluginEdit::AddCommandToToolBar(CommandEntry command, UIF::ToolBar* toolBar)
{
    if (!command.first || !toolBar)
        return;
    const QString group = command.second.isEmpty() ? UIF::ToolBar::DEFAULT_BUTTON_GROUP : command.second;
    UIF::ToolButton* button = nullptr;
    if (auto* flyoutCommand = qobject_cast<FlyoutCommand*>(command.first))
        button = toolBar->AddAction(command.first->action(), flyoutCommand->simpleFlyout(), group, mHudWidget, true, true);
    else
        button = toolBar->AddAction(command.first->action(), group, mHudWidget, true, true);
    if (button && !command.first->objectName().isEmpty())
        button->setObjectName(command.first->objectName());
}

bool WorkspacePluginEdit::InitializeCommands()
{
    auto group = [this](std::initializer_list<int> slotList, const QString& name, const QString& tooltip,
                        const QString& icon, const QString& groupText) {
        QList<CommandEntry> commands;
        for (int slot : slotList)
            commands << CommandEntry(MakeCommand(slot), QString());
        UIF::QtViewKit::Instance()->AddToActionPanel(mActionPanel.data(), commands, name, tooltip, icon, groupText);
        commands.clear();
    };
    group({SlotOrientModel, SlotSetScaleUnits, SlotSurveyPoint}, QStringLiteral("settings"),
          Texts::SETTINGS_GROUP_TOOLTIP, QStringLiteral("ap_meshsettings"), Texts::ACTIONS_GROUP_TEXT);
    group({SlotSlice, SlotSculpt, SlotDelete, SlotHoleFill, SlotSmoothBoundary, SlotBridge, SlotExtrude,
           SlotSmartSelect},
          QStringLiteral("edit"), Texts::MESH_TOOLS_GROUP_TOOLTIP, QStringLiteral("ap_meshtools"),
          Texts::ACTIONS_GROUP_TEXT);
    group({SlotSmooth, SlotSubdivide, SlotDecimate}, QStringLiteral("selection based topo actions"),
          Texts::TOPO_TOOLS_GROUP_TOOLTIP, QStringLiteral("ap_topotools"), Texts::ACTIONS_GROUP_TEXT);
    group({SlotMeshAnalysis, SlotMeasureDistance, SlotMeshReport, SlotDiffAnalysis}, QStringLiteral("analyze"),
          Texts::ENQUIRE_GROUP_TOOLTIP, QStringLiteral("ap_meshanalyze"), Texts::ACTIONS_GROUP_TEXT);
    InitializeActionPanelPrintButton();
    group({SlotExportModel, SlotExportImage, SlotExportVideo}, QStringLiteral("export"), Texts::MESH_EXPORT_TOOLTIP,
          QStringLiteral("ap_export"), Texts::FEATURES_GROUP_TEXT);

    auto ownButton = [this](CommandBase* command) {
        auto* flyoutCommand = qobject_cast<FlyoutCommand*>(command);
        if (!flyoutCommand || !mActionPanel)
            return;
        UIF::ToolButtonWithWidgetMenu* button = mActionPanel->AddAction(
            command->action(), flyoutCommand->flyout(), Texts::FEATURES_GROUP_TEXT, mHudWidget, true, true);
        if (!button)
            return;
        button->SetNoHideMenuOnClick(false);
        button->show();
    };
    ownButton(MakeCommand(SlotPublishToGallery));
    IConfigManager* config = Config();
    if (config && !config->IsProductServer()) {
        mCommands[SlotTesting] = new EW::TestingCommand(this);
        ownButton(mCommands[SlotTesting]);
    }
    return !mCommands.isEmpty();
}

void WorkspacePluginEdit::InitializeActionPanelPrintButton()
{
    if (!mActionPanel)
        return;
    QAction* action = UIF::ToolButton::CreateToolButtonAction(
        mHudWidget, Texts::MESH_PREPARE_3D_PRINT_BUTTON_TEXT, QStringLiteral(":/images/ap_3dp_normal.png"),
        QStringLiteral(":/images/ap_3dp_active.png"), Texts::MESH_PREPARE_3D_PRINT_TOOLTIP, this, SLOT(OnPrint()));
    if (!action)
        return;
    if (UIF::ToolButton* button = mActionPanel->AddAction(action, Texts::FEATURES_GROUP_TEXT, mHudWidget, true, true)) {
        button->setCheckable(true);
        button->setChecked(false);
        button->setObjectName(QStringLiteral("3d print"));
    }
}

void WorkspacePluginEdit::InitProgressBarPanel()
{
    mProgressBarPanel = new VK::ProgressBarPanel(mHudWidget, false);
    mProgressBarPanel->hide();
    SetupProgressBarStages();
}

void WorkspacePluginEdit::SetupProgressBarStages()
{
    if (!mProgressBarPanel)
        return;
    mProgressBarPanel->BeginSetupStages(nullptr);
    auto* load = new VK::ProgressBarStage(new LoadState(*this));
    load->SetAutoAdvance(true);
    mProgressBarPanel->AppendStage(load, nullptr);
    mProgressBarPanel->SetIntialStage(load);
    auto* edit = new VK::ProgressBarStage(new EditState(*this));
    mProgressBarPanel->AppendStage(edit, load);
    auto* end = new VK::ProgressBarStage(nullptr);
    mProgressBarPanel->AppendStage(end, edit);
    mProgressBarPanel->EndSetupStages();
    mProgressBarPanel->Start();
}

QWidget* WorkspacePluginEdit::GetWorkspaceWidget()
{
    return mWorkspaceWidget;
}

UIF::MainPanel* WorkspacePluginEdit::GetMainPanel()
{
    return mMainPanel.data();
}

UIF::ActionPanel* WorkspacePluginEdit::GetActionPanel()
{
    return mActionPanel.data();
}

QWidget* WorkspacePluginEdit::GetHudWidget() const
{
    return mHudWidget;
}

UIF::MainWindow* WorkspacePluginEdit::GetMainWindow() const
{
    return mMainWindow;
}

WorkspacePluginEdit::MeshGraphicsView* WorkspacePluginEdit::GetMeshView() const
{
    return mMeshView;
}

WorkspacePluginEdit::MeshGraphicsScene* WorkspacePluginEdit::GetMeshScene() const
{
    return mMeshScene;
}

WorkspacePluginEdit::CommandBase* WorkspacePluginEdit::GetCommand(int slot) const
{
    return slot >= 0 && slot < mCommands.size() ? mCommands[slot] : nullptr;
}

const QList<QPair<WorkspacePluginEdit::MeshGraphicsView*, QPoint>>& WorkspacePluginEdit::GetViews() const
{
    return mViews;
}

QMap<WorkspacePluginEdit::EColorSchemeItem, QColor> WorkspacePluginEdit::GetColorTheme(int index) const
{
    return mColorThemes.value(static_cast<signed char>(index));
}

VK::ProgressBarPanel* WorkspacePluginEdit::GetProgressBarPanel() const
{
    return mProgressBarPanel;
}

void WorkspacePluginEdit::SetEnabled(bool enabled)
{
    if (mMeshView)
        mMeshView->SetEnabled(enabled);
}

bool WorkspacePluginEdit::DisableStatusMessages() const
{
    return mStatusMessagesDisabled;
}

void WorkspacePluginEdit::SetDisableStatusMessages(bool disabled)
{
    mStatusMessagesDisabled = disabled;
}

// Sign-in, scenes, saving and hand-overs.

void WorkspacePluginEdit::OnSignedIn()
{
    if (!mMainPanel)
        return;
    CloudPlatformSession* session = ApplicationService::GetInstance()->CloudSession();
    mMainPanel->SetSignIn(session ? session->GetLoginUserName() : QString());
}

void WorkspacePluginEdit::OnSignedOut()
{
    if (mMainPanel)
        mMainPanel->SetSignIn(QString());
}

void WorkspacePluginEdit::RegisterLoadedScene(const QString& id, std::shared_ptr<ISceneData> data)
{
    mLoadedScenes[id] = std::move(data);
}

QList<std::shared_ptr<ISceneData>> WorkspacePluginEdit::GetLoadedScenes() const
{
    QList<std::shared_ptr<ISceneData>> scenes;
    for (const auto& entry : mLoadedScenes)
        scenes << entry.second;
    return scenes;
}

void WorkspacePluginEdit::OnSceneUnloaded(QString id, int magicNumber)
{
    if (magicNumber != 0)
        return;
    auto it = mLoadedScenes.find(id);
    // A scene that never reached the canvas leaves the shown one alone.
    if (it == mLoadedScenes.end() && !mLoadedScenes.empty())
        return;
    // A conversion for an open over the closed model goes with it.
    if (it != mLoadedScenes.end() && !mImport.id.isEmpty()) {
        const QString pending = mImport.id;
        mImport = PendingImport();
        if (auto* manager = ApplicationService::GetInstance()->GetSceneDataManager())
            manager->RemoveSceneData(pending, 0);
    }
    if (mProgressBarPanel)
        mProgressBarPanel->Reset();
    if (it == mLoadedScenes.end())
        return;
    if (auto* object = dynamic_cast<QObject*>(it->second.get()))
        QObject::disconnect(object, nullptr, nullptr, nullptr);
    mLoadedScenes.erase(it);
}

void WorkspacePluginEdit::OnSceneAnnounced(QString id, int magicNumber)
{
    ISceneDataManager* manager = ApplicationService::GetInstance()->GetSceneDataManager();
    if (magicNumber != 0 || !manager || !mProgressBarPanel || mLoadedScenes.count(id))
        return;
    // In the load stage the stage's own loader takes it.
    VK::ProgressBarStage* stage = mProgressBarPanel->ActiveMainStage();
    if (!stage || !qobject_cast<EditState*>(stage->Controller()))
        return;
    // Only a mesh takes the canvas's place.
    const std::shared_ptr<ISceneData> incoming = manager->GetSceneData(id, 0);
    auto* mesh = dynamic_cast<IMeshSceneData*>(incoming.get());
    if (!mesh)
        return;
    // The model being written stays shown, and named, until its save has reported.
    if (mMeshScene && mMeshScene->IsSaving()) {
        if (!mOpensAfterSave.contains(id))
            mOpensAfterSave << id;
        const std::shared_ptr<IMeshData> waiting = mesh->GetMeshData();
        if (mMainWindow)
            mMainWindow->UpdateStatus(tr("%1 opens once the model is saved.")
                                          .arg(QFileInfo(waiting ? waiting->GetMeshPath() : QString()).fileName()),
                                      UIF::ENotificationFadeOption(1), 0, false, nullptr, nullptr);
        return;
    }
    if (!CanClose(false)) {
        manager->RemoveSceneData(id, 0);
        return;
    }
    // A file that needs converting is converted first, while the shown model stays.
    const std::shared_ptr<IMeshData> meshData = mesh->GetMeshData();
    const QString source = meshData ? meshData->GetMeshPath() : QString();
    if (!mLoadedScenes.empty() && mMeshScene && mMeshView && mMainWindow && mMeshScene->IsConversionNeeded(source)) {
        QString note;
        const QString package = VK::MeshLoader::ChoosePackagePath(*mMeshView, *mMainWindow, source, &note);
        if (package.isEmpty()) {
            manager->RemoveSceneData(id, 0);
            return;
        }
        mImport = PendingImport{id, package};
        mMeshScene->Convert(source, package);
        if (!note.isEmpty())
            mMeshScene->AddConversionNote(note);
        return;
    }
    ReplaceShownScene(id);
}

void WorkspacePluginEdit::OnImportConverted(int status)
{
    if (mImport.id.isEmpty())
        return;
    const PendingImport import = mImport;
    mImport = PendingImport();
    ISceneDataManager* manager = ApplicationService::GetInstance()->GetSceneDataManager();
    const std::shared_ptr<ISceneData> incoming = manager ? manager->GetSceneData(import.id, 0) : nullptr;
    auto* mesh = dynamic_cast<IMeshSceneData*>(incoming.get());
    if (!mesh || !mesh->EditMeshData())
        return;
    if (status != int(IO::Written)) {
        manager->RemoveSceneData(import.id, 0);
        if (status != int(IO::Cancelled) && mMainWindow)
            mMainWindow->RemoveFromRecentFileList(QString());
        if (status != int(IO::Cancelled)) {
            const QString reason = mMeshScene ? mMeshScene->ConversionFailure() : QString();
            if (!reason.isEmpty())
                VK::MeshLoader::LogUserMessage(true, tr("Failed to import the mesh."), reason);
            VK::TaskDialog::ShowErrorMessage(mMeshView, tr("Failed to import the mesh."),
                                             reason.isEmpty() ? tr("An unknown error has occurred.") : reason);
        }
        return;
    }
    // The package loads without a second conversion; the window names it once it is shown. (It
    // lies in the user's cache folder where the file's own had no room.)
    const QString written = mMeshScene ? mMeshScene->ConvertedPackage() : QString();
    mesh->EditMeshData()->SetMeshPath(written.isEmpty() ? import.package : written);
    ReplaceShownScene(import.id);
}

void WorkspacePluginEdit::ReplaceShownScene(const QString& id)
{
    ISceneDataManager* manager = ApplicationService::GetInstance()->GetSceneDataManager();
    if (!manager || !mProgressBarPanel)
        return;
    mReplaced = ReplacedScene();
    if (!mLoadedScenes.empty() && mMeshScene && QFileInfo(mMeshScene->GetActiveZvmPath()).isFile())
        mReplaced = ReplacedScene{mLoadedScenes.begin()->second, mMeshScene->GetActiveZvmPath()};
    // Removing the shown scenes takes the workspace back to its load stage.
    const std::map<QString, std::shared_ptr<ISceneData>> shown = mLoadedScenes;
    for (const auto& entry : shown)
        manager->RemoveSceneData(entry.first, 0);
    if (shown.empty())
        mProgressBarPanel->Reset();
    VK::ProgressBarStage* stage = mProgressBarPanel->ActiveMainStage();
    if (auto* load = stage ? qobject_cast<LoadState*>(stage->Controller()) : nullptr)
        load->LoadAnnouncedScene(id);
}

bool WorkspacePluginEdit::RestoreReplacedScene(const QString& failedId)
{
    ISceneDataManager* manager = ApplicationService::GetInstance()->GetSceneDataManager();
    const ReplacedScene replaced = mReplaced;
    mReplaced = ReplacedScene();
    auto* mesh = dynamic_cast<IMeshSceneData*>(replaced.data.get());
    if (!manager || !mesh || !mesh->EditMeshData() || !QFileInfo(replaced.package).isFile())
        return false;
    if (!failedId.isEmpty())
        manager->RemoveSceneData(failedId, 0);
    // Its package, written or converted before, loads without a conversion.
    mesh->EditMeshData()->SetMeshPath(replaced.package);
    manager->RemoveSceneData(replaced.data->GetId(), 0);
    manager->AddSceneData(replaced.data, 0);
    return true;
}

bool WorkspacePluginEdit::HasReplacedScene() const
{
    const auto* mesh = dynamic_cast<IMeshSceneData*>(mReplaced.data.get());
    return mesh && mesh->EditMeshData() && QFileInfo(mReplaced.package).isFile();
}

void WorkspacePluginEdit::ForgetReplacedScene()
{
    mReplaced = ReplacedScene();
}

void WorkspacePluginEdit::Save()
{
    if (!mMeshScene)
        return;
    mMeshScene->Save(mMeshView ? mMeshView->GenerateThumbnail() : nullptr);
}

void WorkspacePluginEdit::SaveAs()
{
    if (!mMeshScene)
        return;
    const QString folder = mMainWindow ? QFileInfo(mMainWindow->GetCurrentPath()).absoluteFilePath() : QString();
    QWidget* parent = mMainWindow ? mMainWindow->HudLayer() : nullptr;
    const QString caption = tr("Save File As");
    const QString name = Chooser() ? Chooser()(parent, caption, folder, Texts::FILE_FORMAT_ZVM_FILTER_TEXT)
                                   : QFileDialog::getSaveFileName(parent, caption, folder,
                                                                  Texts::FILE_FORMAT_ZVM_FILTER_TEXT);
    if (name.isEmpty())
        return;
    // The window takes the name once the package is written (EditState::OnMeshSceneSaved).
    mMeshScene->SaveAs(name, mMeshView ? mMeshView->GenerateThumbnail() : nullptr);
    if (mProgressBarPanel && mProgressBarPanel->ActiveMainStage())
        mProgressBarPanel->ActiveMainStage()->Restart();
}

bool WorkspacePluginEdit::CanClose(bool)
{
    if (!mMeshScene || !mMeshScene->IsSceneLoaded() || !mMeshScene->IsSceneModified())
        return true;
    const QList<VK::SIconButton> buttons = {
        {QString(), QString()}, {QString(), tr("Don't Save")}, {QStringLiteral(":/images/issue_fix.png"), tr("Save")}};
    const int answer = VK::TaskDialog::ShowMessage(mMeshView, tr("Want to save changes before you leave?"),
                                                   VK::DialogButtonsCancelNoYes, VK::DialogIconExclamation, buttons);
    if (answer == VK::DialogResultNo)
        return true;
    if (answer != VK::DialogResultYes)
        return false;
    // Only a save that reports the file written lets the window close.
    IO::MeshStatus status = IO::MeshStatus(12);
    const QMetaObject::Connection watch = connect(mMeshScene, &MeshGraphicsScene::MeshSaveCompleted, this,
                                                  [&status](IO::MeshStatus s) { status = s; });
    mMeshScene->Save(nullptr);
    disconnect(watch);
    if (status == IO::MeshStatus(11))
        return true;
    VK::TaskDialog::ShowMessage(mMeshView, tr("Unable to save file"),
                                status == IO::MeshStatus(13) ? tr("Unable to save file due to lack of disk space")
                                                             : tr("Unable to save file due to error"),
                                VK::DialogButtonsOk, VK::DialogIconExclamation);
    return false;
}

QString WorkspacePluginEdit::Export()
{
    if (CommandBase* command = GetCommand(SlotExportModel))
        if (command->action())
            command->action()->activate(QAction::Trigger);
    return QString();
}

void WorkspacePluginEdit::ShowFullScreenMode(bool on)
{
    if (!mMeshView)
        return;
    if (on)
        mMeshView->HideCanvasWidgets(true);
    else
        mMeshView->ShowCanvasWidgets();
}

bool WorkspacePluginEdit::HandOver(const QString& name, int direction, int duration)
{
    IWorkspacePluginManager* manager = PluginManager();
    IWorkspacePlugin* target = manager ? manager->GetPlugin(name) : nullptr;
    if (!target)
        return false;
    emit TransitionTriggered(target, UIF::ETransitionDirection(direction), QEasingCurve::InQuad, duration, QVariant());
    return true;
}

bool WorkspacePluginEdit::TransitToWorkspace(const QString& workspaceName, QVariant params, int duration,
                                             UIF::ETransitionDirection direction)
{
    IWorkspacePluginManager* manager = PluginManager();
    IWorkspacePlugin* target = manager ? manager->GetPlugin(workspaceName) : nullptr;
    if (!target)
        return false;
    emit TransitionTriggered(target, direction, QEasingCurve::InQuad, duration, params);
    return true;
}

void WorkspacePluginEdit::OnReturnToCreationCanvas()
{
    HandOver(QStringLiteral("libcreatespace"), 0, 500);
}

void WorkspacePluginEdit::OnTransitionIn(QVariant)
{
    if (mMeshView) {
        mMeshView->SetEnabled(true);
        mMeshView->ShowCanvasWidgets();
        mMeshView->ZoomToFit(kFitToViewZoomFactor, Direction(0, 0, 0), true);
    }
    if (mMainWindow) {
        mMainWindow->SetDashboard(false);
        if (QWidget* layer = mMainWindow->HudLayer()) {
            const Qt::WindowFlags flags = layer->windowFlags();
            layer->setWindowFlags(Qt::WindowFlags((int(flags) & ~0xff) | 0x0b));
            layer->show();
        }
    }
    if (mHudWidget)
        mHudWidget->show();
    QCoreApplication::processEvents();
}

void WorkspacePluginEdit::OnTransitionOut()
{
    if (mMeshView) {
        mMeshView->OnMouseLeave();
        mMeshView->SetEnabled(false);
        mMeshView->HideCanvasWidgets(false);
    }
    if (mHudWidget)
        mHudWidget->hide();
}

quint32 WorkspacePluginEdit::GetControlDisplayOptions() const
{
    const QString state = mMeshView ? mMeshView->GetState() : QString();
    if (state == EW::EditGraphicsView::EDITING_STATE || state == EW::EditGraphicsView::VIEWING_STATE)
        return 0xFFFFFFFFu;
    return 2;
}

void WorkspacePluginEdit::OnExportFinished(bool success)
{
    emit ExportFinished(success);
}

// Printing.

QObject* WorkspacePluginEdit::AnalysisCommand() const
{
    CommandBase* command = GetCommand(SlotMeshAnalysis);
    if (!command)
        return nullptr;
    const QByteArray name = command->metaObject()->className();
    return name == "MeshAnalysisCommand" || name.endsWith("::MeshAnalysisCommand") ? command : nullptr;
}

namespace {

bool Ask(QObject* command, const char* method)
{
    bool answer = false;
    QMetaObject::invokeMethod(command, method, Qt::DirectConnection, Q_RETURN_ARG(bool, answer));
    return answer;
}

} // namespace

void WorkspacePluginEdit::OnPrint()
{
    QObject* analysis = AnalysisCommand();
    if (!analysis)
        return;
    if (mMeshScene && mMeshScene->IsSceneLoaded() && mMeshScene->IsSceneModified()) {
        const QList<VK::SIconButton> buttons = {{QString(), tr("Cancel")},
                                                {QStringLiteral(":/images/issue_fix.png"), tr("Save")}};
        const int answer = VK::TaskDialog::ShowMessage(mMeshView, tr("Save your work?"), VK::DialogButtonsNoYes,
                                                       VK::DialogIconExclamation, buttons);
        if (answer == VK::DialogResultNo)
            return;
        mMeshScene->Save(nullptr);
    }
    bool printable = Ask(analysis, "isMeshPrintable");
    if (!printable && PromptPrintabilityChecks() == VK::DialogResultNo)
        printable = true;
    if (printable) {
        HandOver(QStringLiteral("libprintspace"), 0, 200);
        return;
    }
    if (Ask(analysis, "isDefectListValid")) {
        emit PrintIssuesDetected();
        return;
    }
    connect(analysis, SIGNAL(DefectDetectionProgressUpdate(bool)), this, SLOT(OnDefectDetectionForPrintComplete(bool)),
            Qt::QueuedConnection);
    if (mActionPanel) {
        mActionPanel->SetEnabled(false);
        mActionPanelWaiting = true;
    }
    QMetaObject::invokeMethod(analysis, "refreshDefectList", Qt::DirectConnection, Q_ARG(bool, true));
}

void WorkspacePluginEdit::PrintPreview()
{
    OnPrint();
}

int WorkspacePluginEdit::PromptPrintabilityChecks()
{
    const QList<VK::SIconButton> buttons = {{QString(), tr("Skip checks")},
                                            {QStringLiteral(":/images/message_box_button_yes.png"), tr("Continue")}};
    return VK::TaskDialog::ShowMessage(mWorkspaceWidget, tr("Checking for printability might take a while!"),
                                       tr("Are you sure you want to continue?"), VK::DialogButtonsNoYes,
                                       VK::DialogIconWarning, buttons);
}

void WorkspacePluginEdit::OnDefectDetectionForPrintComplete(bool ok)
{
    QObject* analysis = AnalysisCommand();
    if (!analysis)
        return;
    disconnect(analysis, SIGNAL(DefectDetectionProgressUpdate(bool)), this,
               SLOT(OnDefectDetectionForPrintComplete(bool)));
    if (mActionPanel && mActionPanelWaiting)
        mActionPanel->SetEnabled(true);
    mActionPanelWaiting = false;
    if (!ok)
        return;
    if (!Ask(analysis, "isMeshPrintable"))
        emit PrintIssuesDetected();
    else
        HandOver(QStringLiteral("libprintspace"), 0, 200);
}

void WorkspacePluginEdit::OnPrintIssuesDetected()
{
    if (!CanActivateMeshAnalysisWidget())
        return;
    if (CommandBase* command = GetCommand(SlotMeshAnalysis))
        command->action()->activate(QAction::Trigger);
}

bool WorkspacePluginEdit::CanActivateMeshAnalysisWidget()
{
    const QList<VK::SIconButton> buttons = {{QString(), QString()},
                                            {QStringLiteral(":/images/issue_fix.png"), tr("Fix")}};
    return VK::TaskDialog::ShowMessage(mMeshView, tr("Unable to 3D print!"), tr("Use analysis tools to fix the model."),
                                       VK::DialogButtonsCancelOk, VK::DialogIconNone, buttons) ==
           VK::DialogResultAccepted;
}

// Colour themes and layouts.

void WorkspacePluginEdit::SwitchColorScheme(signed char index)
{
    if (index < 0 || index >= mColorThemes.size() || !mColorThemes.contains(index))
        return;
    const QMap<EColorSchemeItem, QColor> theme = mColorThemes.value(index);
    if (mMeshView)
        mMeshView->SetBackgroundColor(theme.value(BackgroundTop), theme.value(BackgroundCenter), theme.value(BackgroundBottom));
    mColorThemeIndex = index;
    SaveColorThemeIndexToSettings();
    emit ColorThemeChanged(index);
}

int WorkspacePluginEdit::ColorThemeIndex() const
{
    return mColorThemeIndex;
}

void WorkspacePluginEdit::OnSetMeshViewBackColor()
{
    SwitchColorScheme(static_cast<signed char>(mColorThemeIndex));
}

void WorkspacePluginEdit::SaveColorThemeIndexToSettings()
{
    QSettings settings;
    settings.beginGroup(Cfg::CFG_ELEM_GENERAL);
    settings.setValue(Texts::SETTINGS_COLOR_THEME_INDEX, mColorThemeIndex);
    settings.endGroup();
}

int WorkspacePluginEdit::ReadColorThemeIndexFromSettings() const
{
    QSettings settings;
    settings.beginGroup(Cfg::CFG_ELEM_GENERAL);
    bool ok = false;
    const int index = settings.value(Texts::SETTINGS_COLOR_THEME_INDEX, 0).toInt(&ok);
    settings.endGroup();
    return ok ? index : 0;
}

WorkspacePluginEdit::ViewportLayout WorkspacePluginEdit::GetViewportLayout() const
{
    return mViewportLayout;
}

void WorkspacePluginEdit::PrepareViews(ViewportLayout layout)
{
    if (mViews.isEmpty()) {
        if (!mMeshView)
            return;
        mViews << qMakePair(mMeshView.data(), QPoint(0, 0));
    }
    auto addView = [this]() {
        MeshGraphicsView* view = CreateMeshView();
        if (!view)
            return false;
        mViews << qMakePair(view, UNDEFINED_GRID);
        if (mHudWidget && mHudWidget->parent())
            mHudWidget->parent()->removeEventFilter(view);
        return true;
    };
    if (layout == FourViews) {
        while (mViews.size() < 4)
            if (!addView())
                return;
        mViews[0].second = QPoint(1, 1);
        mViews[1].second = QPoint(0, 0);
        mViews[1].first->SetDefaultViewDirection(Direction(0, 0, 1));
        mViews[2].second = QPoint(1, 0);
        mViews[2].first->SetDefaultViewDirection(Direction(1, 0, 0));
        mViews[3].second = QPoint(0, 1);
        mViews[3].first->SetDefaultViewDirection(Direction(0, 1, 0));
    } else if (layout == TwoViews) {
        if (mViews.size() == 1 && !addView())
            return;
        mViews[0].second = QPoint(0, 0);
        mViews[1].second = QPoint(1, 0);
        mViews[1].first->SetDefaultViewDirection(Direction(0, 1, 0));
        for (int i = 2; i < mViews.size(); ++i)
            mViews[i].second = UNDEFINED_GRID;
    } else {
        mViews[0].second = QPoint(0, 0);
        for (int i = 1; i < mViews.size(); ++i)
            mViews[i].second = UNDEFINED_GRID;
    }
    for (int i = 1; i < mViews.size(); ++i) {
        if (mViews[i].second == UNDEFINED_GRID)
            continue;
        mViews[i].first->ZoomToFit(kFitToViewZoomFactor, mViews[i].first->GetDefaultViewDirection(), true);
        mViews[i].first->update();
    }
}

void WorkspacePluginEdit::SetViewportLayout(ViewportLayout layout)
{
    if (layout == mViewportLayout)
        return;
    if (layout != OneView && layout != TwoViews && layout != FourViews)
        return;
    auto* grid = mWorkspaceWidget ? qobject_cast<QGridLayout*>(mWorkspaceWidget->layout()) : nullptr;
    if (!grid)
        return;
    PrepareViews(layout);
    for (const auto& entry : qAsConst(mViews))
        grid->removeWidget(entry.first);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, layout == OneView ? 0 : 1);
    mViewportLayout = layout;
    for (const auto& entry : qAsConst(mViews)) {
        if (entry.second == UNDEFINED_GRID) {
            entry.first->hide();
            continue;
        }
        entry.first->show();
        grid->addWidget(entry.first, entry.second.y(), entry.second.x());
    }
    mWorkspaceWidget->adjustSize();
}

} // namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin
