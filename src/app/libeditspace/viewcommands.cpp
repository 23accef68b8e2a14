// Graphics headers (TBB) before Qt's.
#include "graphics/system/TGSController.h"
#include "graphics/system/Viewport.h"
#include "graphics/system/ZVMRenderNode.h"
#include "graphics/system/ZvmScene.h"

#include "viewcommands.h"

#include "viewflyouts.h"
#include "workspacepluginedit.h"

#include "photoscene/CtkmlDocument.h"
#include "photoscene/CtkmlElements.h"
#include "app/libuiframe/actionpanel.h"
#include "app/libuiframe/mainwindow.h"
#include "app/libuiframe/qtviewkit.h"
#include "app/libuiframe/toolbutton.h"
#include "app/libuiresources/Strings.h"
#include "app/libviewkit/meshgraphicsscene.h"

#include <QAction>
#include <QShortcut>

namespace Quarvel::Veskaro::EditWorkspace {

namespace Texts = Quarvel::Halvestra::Tarnquist::Application::Resource::String;
using Quarvel::Halvestra::UI::QtViewKit;

namespace {

// Object name, icon, text and tooltip of a command's action; the command carries the name too.
void Describe(Quarvel::Veskaro::UI::CommandBase& command, const QString& name, const QString& icon,
              const QString& text, const QString& tooltip)
{
    QAction* action = command.action();
    command.setObjectName(name);
    action->setObjectName(name);
    action->setIcon(QtViewKit::Instance()->CreateIcon(icon));
    action->setText(text);
    action->setToolTip(tooltip);
}

Zenthor::Objects::Vector3<double> Zero()
{
    return Zenthor::Objects::Vector3<double>(0, 0, 0);
}

constexpr qreal kFitToViewZoomFactor = 0.65;

} // namespace

MultiviewportCommand::MultiviewportCommand(WorkspacePluginEdit* workspace) : EditCommand(workspace)
{
    Describe(*this, QStringLiteral("Show/Hide Quad View"), QStringLiteral("tp_quadview"), Texts::QUADVIEW_BUTTON_TEXT,
             Texts::QUADVIEW_TOOLTIP);
    QWidget* window = workspace ? workspace->GetMainWindow() : nullptr;
    if (window) {
        mShortcut = new QShortcut(QKeySequence(tr("v")), window, nullptr, nullptr, Qt::WindowShortcut);
        connect(action(), &QAction::triggered, mShortcut, &QShortcut::activated);
        connect(mShortcut, &QShortcut::activated, this, &MultiviewportCommand::onViewportLayoutChanged);
    } else {
        connect(action(), &QAction::triggered, this, &MultiviewportCommand::onViewportLayoutChanged);
    }
}

bool MultiviewportCommand::onExecute(bool)
{
    return true;
}

void MultiviewportCommand::onStateChanged()
{
    action()->setEnabled(true);
}

void MultiviewportCommand::onViewportLayoutChanged()
{
    if (!workspace())
        return;
    int layout = workspace()->GetViewportLayout();
    if (layout >= 0 && layout <= 2)
        layout = (layout + 1) % 3;
    workspace()->SetViewportLayout(WorkspacePluginEdit::ViewportLayout(layout));
}

FirstPersonNavigationCommand::FirstPersonNavigationCommand(WorkspacePluginEdit* workspace) : EditCommand(workspace)
{
    Describe(*this, QStringLiteral("Ghost View Mode"), QStringLiteral("tp_ghostnav"),
             Texts::NAVIGATION_FPSNAV_BUTTON_TEXT, Texts::NAVIGATION_FPSNAV_TOOLTIP);
    action()->setCheckable(true);
}

bool FirstPersonNavigationCommand::onExecute(bool checked)
{
    if (MeshGraphicsView* view = meshView()) {
        if (checked)
            QMetaObject::invokeMethod(view, "OnGhostNavigationTriggered", Q_ARG(bool, true));
        else
            QMetaObject::invokeMethod(view, "OnNoSelectionTriggered", Q_ARG(bool, true));
    }
    return true;
}

void FirstPersonNavigationCommand::onStateChanged()
{
    action()->setEnabled(true);
}

OrthoCommand::OrthoCommand(WorkspacePluginEdit* workspace) : EditCommand(workspace)
{
    Describe(*this, QStringLiteral("Ortho View Mode"), QStringLiteral("tp_orthographic"),
             Texts::ORTHOGRAPHIC_PROJECTION_BUTTON_TEXT, Texts::ORTHOGRAPHIC_PROJECTION_TOOLTIP);
    action()->setCheckable(true);
    action()->setShortcut(QKeySequence(Qt::Key_O));
    setActionChecked();
}

void OrthoCommand::setActionChecked()
{
    if (MeshGraphicsView* view = meshView())
        action()->setChecked(view->IsOrthoModeOn());
}

bool OrthoCommand::onExecute(bool)
{
    if (MeshGraphicsView* view = meshView())
        view->ToggleOrthoModeOnOff();
    return true;
}

void OrthoCommand::onStateChanged()
{
    action()->setEnabled(true);
}

ShowStatusMsgCommand::ShowStatusMsgCommand(WorkspacePluginEdit* workspace) : EditCommand(workspace)
{
    Describe(*this, QStringLiteral("Show/Hide Status Message"), QStringLiteral("tp_statusmsg"),
             Texts::SHOWSTATUSMSG_BUTTON_TEXT, Texts::SHOWSTATUSMSG_TOOLTIP);
    action()->setCheckable(true);
    action()->setShortcut(QKeySequence(Qt::Key_D));
}

bool ShowStatusMsgCommand::onExecute(bool checked)
{
    if (MeshGraphicsView* view = meshView())
        QMetaObject::invokeMethod(view, "ToggleStatusMsgOnOff", Q_ARG(bool, checked));
    return true;
}

void ShowStatusMsgCommand::onStateChanged()
{
    action()->setEnabled(true);
}

UndoCommand::UndoCommand(WorkspacePluginEdit* workspace) : EditCommand(workspace)
{
    Describe(*this, QStringLiteral("Undo"), QStringLiteral("tp_undo"), Texts::UNDO_BUTTON_TEXT, Texts::UNDO_TOOLTIP);
    action()->setShortcut(QKeySequence(Qt::CTRL + Qt::Key_U));
    if (MeshGraphicsView* view = meshView()) {
        action()->setEnabled(view->IsUndoable());
        connect(view, &MeshGraphicsView::Undoable, action(), &QAction::setEnabled);
    }
}

bool UndoCommand::onExecute(bool)
{
    if (MeshGraphicsView* view = meshView())
        view->OnUndo();
    return true;
}

RedoCommand::RedoCommand(WorkspacePluginEdit* workspace) : EditCommand(workspace)
{
    Describe(*this, QStringLiteral("Redo"), QStringLiteral("tp_redo"), Texts::REDO_BUTTON_TEXT, Texts::REDO_TOOLTIP);
    action()->setShortcut(QKeySequence(Qt::CTRL + Qt::Key_Y));
    if (MeshGraphicsView* view = meshView()) {
        action()->setEnabled(view->IsRedoable());
        connect(view, &MeshGraphicsView::Redoable, action(), &QAction::setEnabled);
    }
}

bool RedoCommand::onExecute(bool)
{
    if (MeshGraphicsView* view = meshView())
        view->OnRedo();
    return true;
}

DisplayCamerasCommand::DisplayCamerasCommand(WorkspacePluginEdit* workspace) : EditCommand(workspace)
{
    Describe(*this, QStringLiteral("Display Camera Data"), QStringLiteral("ap_camera"),
             Texts::CAMERA_POSITION_BUTTON_TEXT, Texts::CAMERA_POSITION_TOOLTIP);
    action()->setCheckable(true);
    action()->setShortcut(QKeySequence(Qt::Key_K));
}

bool DisplayCamerasCommand::onExecute(bool checked)
{
    if (Zenthor::Graphics::TGSController* tgs = GetTGSCtrl(nullptr))
        if (tgs->widgetController())
            tgs->widgetController()->DisplayCameras(checked);
    return true;
}

bool DisplayCamerasCommand::sceneHasCameras()
{
    MeshGraphicsView* view = meshView();
    Zenthor::Graphics::IViewport* viewport = view ? view->GetViewport() : nullptr;
    if (!viewport || !viewport->getScene())
        return false;
    Zenthor::Graphics::ZVMRenderNode* model = viewport->getScene()->getMainModel();
    if (!model)
        return false;
    std::shared_ptr<::CtkmlDocument> cameras = model->GetCameraTkml();
    const ::CtkmlProject* project = cameras ? cameras->GetProject() : nullptr;
    if (!project)
        return false;
    for (std::uint32_t i = 0; i < project->GetShotCount(); ++i) {
        const ::CtkmlShot* shot = project->GetShot(i);
        if (!shot || shot->GetCameraFrameCount() == 0)
            continue;
        const ::CtkmlCameraFrame* frame = shot->GetCameraFrame(0);
        if (frame && frame->GetCalibrationFlag() && shot->GetImagePlane())
            return true;
    }
    return false;
}

void DisplayCamerasCommand::onStateChanged()
{
    MeshGraphicsScene* scene = meshScene();
    if (!scene || !scene->IsSceneLoaded())
        return;
    const bool cameras = sceneHasCameras();
    action()->setEnabled(cameras);
    action()->setToolTip(cameras ? Texts::CAMERA_POSITION_TOOLTIP : Texts::CAMERA_POSITION_NOT_AVAILABLE_TOOLTIP);
    if (auto* panel = qobject_cast<Quarvel::Halvestra::UI::ActionPanel*>(workspace()->GetActionPanel()))
        if (Quarvel::Halvestra::UI::ToolButton* button = panel->FindOneButton(Texts::CAMERA_POSITION_BUTTON_TEXT, true))
            button->RefreshTooltip();
}

// Flyout commands: each makes its panel on the workspace widget before the base is built.

SeeThroughCommand::SeeThroughCommand(WorkspacePluginEdit* workspace)
    : SeeThroughCommand(new SeeThroughFlyout(workspace ? workspace->GetWorkspaceWidget() : nullptr), workspace)
{
}

SeeThroughCommand::SeeThroughCommand(SeeThroughFlyout* flyout, WorkspacePluginEdit* workspace)
    : EditFlyoutCommand(flyout, workspace, true), mFlyout(flyout)
{
    Describe(*this, QStringLiteral("see through"), QStringLiteral("tp_seethrough"), Texts::SEETHROUGH_BUTTON_TEXT,
             Texts::SEETHROUGH_TOOLTIP);
    connect(mFlyout, &SeeThroughFlyout::CloseFlyout, this, &SeeThroughCommand::onFinalize);
}

void SeeThroughCommand::onSafeBegin()
{
    MeshGraphicsView* view = meshView();
    if (!view)
        return;
    safeConnect(mFlyout, SIGNAL(ResetOccludedViewDepth()), view, SLOT(OnResetOccludedViewDepth()));
    safeConnect(mFlyout, SIGNAL(StepOccludedViewDepth(bool)), view, SLOT(OnStepOccludedViewDepth(bool)));
    view->ToggleOccludedViewMode(true);
}

void SeeThroughCommand::onSafeFinalize()
{
    if (MeshGraphicsView* view = meshView())
        view->ToggleOccludedViewMode(false);
}

SetBrushSizeCommand::SetBrushSizeCommand(WorkspacePluginEdit* workspace)
    : SetBrushSizeCommand(new SetBrushSizeFlyout(workspace ? workspace->GetWorkspaceWidget() : nullptr), workspace)
{
}

SetBrushSizeCommand::SetBrushSizeCommand(SetBrushSizeFlyout* flyout, WorkspacePluginEdit* workspace)
    : EditFlyoutCommand(flyout, workspace, true), mFlyout(flyout)
{
    Describe(*this, QStringLiteral("set brush size"), QStringLiteral("tp_setbrushsize"),
             Texts::SETBRUSHSIZE_BUTTON_TEXT, Texts::SETBRUSHSIZE_TOOLTIP);
    action()->setCheckable(true);
    action()->setChecked(false);
    connect(this, &SetBrushSizeCommand::SetBrushSize, mFlyout, &SetBrushSizeFlyout::onSetBrushSize);
    connect(mFlyout, &SetBrushSizeFlyout::BrushSizeChanged, this, &SetBrushSizeCommand::onBrushSizeChanged);
    if (MeshGraphicsView* view = meshView())
        connect(view, &MeshGraphicsView::BrushSizeChanged, mFlyout, &SetBrushSizeFlyout::onBrushSizeChanged);
}

void SetBrushSizeCommand::onSafeBegin()
{
    MeshGraphicsView* view = meshView();
    if (!view)
        return;
    // The canvas's brush range: from nothing to the graphics system's ring limit.
    double minimum = 0.0;
    double maximum = 0.0;
    if (Zenthor::Graphics::TGSController* tgs = GetTGSCtrl(nullptr))
        if (tgs->configController())
            maximum = double(tgs->configController()->BrushMaxRings());
    emit SetBrushSize(view->GetCircularBrushSize(), minimum, maximum);
}

void SetBrushSizeCommand::onBrushSizeChanged(qreal size)
{
    if (MeshGraphicsView* view = meshView())
        view->SetCircularBrushSize(size, true);
}

SetOrientationCommand::SetOrientationCommand(WorkspacePluginEdit* workspace)
    : SetOrientationCommand(new SetOrientationFlyout(workspace ? workspace->GetWorkspaceWidget() : nullptr), workspace)
{
}

SetOrientationCommand::SetOrientationCommand(SetOrientationFlyout* flyout, WorkspacePluginEdit* workspace)
    : EditFlyoutCommand(flyout, workspace, true), mFlyout(flyout)
{
    Describe(*this, QStringLiteral("view cube"), QStringLiteral("tp_viewcube"), Texts::SETORIENTATION_BUTTON_TEXT,
             Texts::SETORIENTATION_TOOLTIP);
    connect(mFlyout, &SetOrientationFlyout::CloseFlyout, this, &SetOrientationCommand::onFinalize);
}

SetOrientationCommand::~SetOrientationCommand()
{
    mCameraController = nullptr;
    mFlyout = nullptr;
}

bool SetOrientationCommand::sanityCheck() const
{
    MeshGraphicsView* view = meshView();
    Zenthor::Graphics::IViewport* viewport = view ? view->GetViewport() : nullptr;
    return workspace() && mCameraController && viewport && viewport->getScene() && viewport->cameraController();
}

void SetOrientationCommand::onSafeBegin()
{
    MeshGraphicsView* view = meshView();
    if (!view)
        return;
    view->ClearSelection();
    Zenthor::Graphics::IViewport* viewport = view->GetViewport();
    mCameraController = viewport ? viewport->cameraController() : nullptr;
    if (!sanityCheck())
        return;
    view->ZoomToFit(kFitToViewZoomFactor, Zero(), true);
    safeConnect(mFlyout, SIGNAL(RotateAlongAxis(int)), this, SLOT(onRotateAlongAxis(int)));
}

void SetOrientationCommand::onRotateAlongAxis(int axis)
{
    if (mCameraController)
        mCameraController->rotateAlongAxis(axis);
}

void SetOrientationCommand::onSafeFinalize()
{
    if (MeshGraphicsView* view = meshView())
        view->ZoomToFit(kFitToViewZoomFactor, Zero(), true);
}

SetThemeCommand::SetThemeCommand(WorkspacePluginEdit* workspace)
    : SetThemeCommand(new SetThemeFlyout(workspace ? workspace->GetWorkspaceWidget() : nullptr), workspace)
{
}

SetThemeCommand::SetThemeCommand(SetThemeFlyout* flyout, WorkspacePluginEdit* workspace)
    : EditFlyoutCommand(flyout, workspace, true), mFlyout(flyout)
{
    Describe(*this, QStringLiteral("set theme"), QStringLiteral("tp_settheme"), Texts::SETTHEME_BUTTON_TEXT,
             Texts::SETTHEME_TOOLTIP);
    connect(mFlyout, &SetThemeFlyout::SetThemeIndex, this, &SetThemeCommand::onSetThemeIndex);
    if (workspace)
        connect(workspace, &WorkspacePluginEdit::ColorThemeChanged, mFlyout, &SetThemeFlyout::onSetThemeIndex);
    connect(mFlyout, &SetThemeFlyout::CloseFlyout, this, &SetThemeCommand::onFinalize);
}

void SetThemeCommand::onSetThemeIndex(int index)
{
    if (workspace())
        workspace()->SwitchColorScheme(static_cast<signed char>(index));
}

TurntableCommand::TurntableCommand(WorkspacePluginEdit* workspace)
    : TurntableCommand(new TurntableFlyout(workspace ? workspace->GetWorkspaceWidget() : nullptr), workspace)
{
}

TurntableCommand::TurntableCommand(TurntableFlyout* flyout, WorkspacePluginEdit* workspace)
    : EditFlyoutCommand(flyout, workspace, true), mFlyout(flyout)
{
    Describe(*this, QStringLiteral("set turntable"), QStringLiteral("tp_turntable"), Texts::TURNTABLE_BUTTON_TEXT,
             Texts::TURNTABLE_TOOLTIP);
}

} // namespace Quarvel::Veskaro::EditWorkspace
