// Graphics headers (TBB) before Qt's.
#include "graphics/objects/ZvmShapeNodes.h"
#include "graphics/system/Viewport.h"
#include "graphics/system/ZvmScene.h"
#include "graphics/tools/IEditTools.h"
#include "graphics/tools/ToolsController.h"

#include "app/libmanipkit/CompositeWidgets.h"
#include "app/libmanipkit/Widget3DEventHandler.h"

#include "planecommands.h"
#include "editingcommands.h"
#include "workspacepluginedit.h"

#include "ui_extrudeflyout.h"
#include "ui_slicemainpanel.h"

#include "app/libbasicutil/Conversion.h"
#include "app/libuiframe/flyoutbase.h"
#include "app/libuiframe/qtviewkit.h"
#include "app/libuiframe/scopedconnection.h"
#include "app/libuiframe/tooltipobject.h"
#include "app/libuiresources/Strings.h"
#include "app/libuiresources/Styles.h"
#include "app/libviewkit/meshgraphicsscene.h"
#include "app/libviewkit/ringmenuitem.h"
#include "app/libviewkit/slicetool.h"

#include <QAction>
#include <QComboBox>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>

#include <cmath>

namespace Quarvel::Veskaro::EditWorkspace {

namespace G = Zenthor::Graphics;
namespace Texts = Quarvel::Halvestra::Tarnquist::Application::Resource::String;
namespace VK = Quarvel::Halvestra::Tarnquist::Application::ViewKit;
using Quarvel::Halvestra::Tarnquist::UiWidget::PlaneTranslateRotateWidget;
using Quarvel::Halvestra::UI::FlyoutBase;
using Quarvel::Veskaro::UI::CommandBase;
using Quarvel::Halvestra::UI::QtViewKit;
using Quarvel::Halvestra::UI::ScopedConnection;
using Quarvel::Halvestra::UI::TooltipObject;
using vec3f = KVX::vec3<float>;

namespace {

void SetGroundShadow(MeshGraphicsView* view, bool on)
{
    G::IViewport* viewport = view ? view->GetViewport() : nullptr;
    if (G::IRenderSettingController* render = viewport ? viewport->renderSettingController() : nullptr)
        render->enableGroundShadow(on);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Extrude

ExtrudeFlyout::ExtrudeFlyout(WorkspacePluginEdit& workspace, QWidget* parent)
    : QWidget(parent), mWorkspace(workspace), mView(workspace.GetMeshView()), ui(new Ui::ExtrudeFlyout)
{
    ui->setupUi(this);
    auto* shadow = new QGraphicsDropShadowEffect(ui->extrudeButton);
    shadow->setBlurRadius(7);
    shadow->setOffset(0, 0);
    ui->extrudeButton->setGraphicsEffect(shadow);
}

ExtrudeFlyout::~ExtrudeFlyout()
{
    delete mWidget;
    mWidget = nullptr;
    if (mCircle) {
        mCircle->removeFromScene();
        mCircle->ReleaseRef();
    }
    mCircle = nullptr;
}

void ExtrudeFlyout::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    MeshGraphicsScene* scene = mView ? mView->GetScene() : nullptr;
    if (!mView || !scene)
        return;
    const QVector3D m = scene->GetMinBound();
    const QVector3D M = scene->GetMaxBound();
    const double px = (double(m.x()) + double(M.x())) / 2;
    const double py = (double(m.y()) + double(M.y())) / 2;
    const double pz = double(m.z()) - 0.05 * (double(M.z()) - double(m.z()));
    const vec3f p{float(px), float(py), float(pz)};
    const float diagonal = (M - m).length();

    delete mWidget;
    mWidget = new PlaneTranslateRotateWidget(mView->GetWidget3DEventHandler(), G::GlowWidgets);
    mWidget->init();
    mWidget->setPosition(p);
    mWidget->setDirection(vec3f(0, 0, 1));
    mWidget->setScale(0.25f * diagonal);

    G::IViewport* viewport = mView->GetViewport();
    if (viewport && viewport->getScene()) {
        if (mCircle) {
            mCircle->removeFromScene();
            mCircle->ReleaseRef();
        }
        mCircle = new G::ZvmCircleNode;
        mCircle->init();
        mCircle->addToScene(viewport->getScene(), G::Widgets);
        mCircle->AddRef();
        mCircle->setPickable(false);
        mCircle->setPosition(p);
        mCircle->setNormal(vec3f(0, 0, 1));
        mCircle->setColor(Quarvel::Halvestra::Tarnquist::Application::Utilities::Conversion::ToColor4(
            Quarvel::Halvestra::Tarnquist::Application::Resource::Styles::Instance()->Color3DWidgetGrayTransparent()));
        mCircle->participateInLighting(false);
        mCircle->setRadius(0.5f * diagonal);
    }
    connect(mWidget, &PlaneTranslateRotateWidget::widgetAxisRotate, this, &ExtrudeFlyout::OnWidgetAxisRotate);
    connect(mWidget, &PlaneTranslateRotateWidget::widgetAxisTranslate, this, &ExtrudeFlyout::OnWidgetTranslate);
    SetGroundShadow(mView, false);
}

void ExtrudeFlyout::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    ReleaseWidgets();
    SetGroundShadow(mView, true);
}

void ExtrudeFlyout::ReleaseWidgets()
{
    delete mWidget;
    mWidget = nullptr;
    if (mCircle) {
        mCircle->removeFromScene();
        mCircle->ReleaseRef();
    }
    mCircle = nullptr;
}

void ExtrudeFlyout::OnWidgetAxisRotate(float radians, KVX::Objects::XLine<float> rotationLine)
{
    if (mCircle)
        mCircle->rotateBy(radians, rotationLine);
}

void ExtrudeFlyout::OnWidgetTranslate(KVX::float3 translate)
{
    if (mCircle)
        mCircle->translateBy(vec3f(translate.x, translate.y, translate.z));
}

void ExtrudeFlyout::on_extrudeButton_clicked()
{
    G::IViewport* viewport = mView ? mView->GetViewport() : nullptr;
    G::ISelectionManager* selection = viewport ? viewport->selectionManager() : nullptr;
    if (!selection || !selection->HasSelection()) {
        ShowEditStatus(&mWorkspace, Texts::MESH_EXTRUDE_MAKE_SELECTION, 0, 3000, false);
        return;
    }
    G::IToolsControllerTools* tools = mView->ToolsController();
    // The target plane is the widget's; without it (panel not shown) there is none.
    G::IExtrudeTool* tool = tools && mWidget ? tools->GetExtrudeTool(viewport) : nullptr;
    if (!tool)
        return;
    tool->SetFillExtrusion(ui->fill_checkbox->isChecked());
    tool->SetExtrudeEndType(ui->rdoOffset->isChecked() ? G::ZvmExtrudeEndOffset : G::ZvmExtrudeEndFlat);
    tool->SetSmoothBoundary(ui->smoothBoundary_checkbox->isChecked());
    const vec3f direction = mWidget->getDirection();
    const vec3f position = mWidget->getPosition();
    tool->SetExtrudeDirection(Zenthor::Objects::Vector3<float>(direction.x, direction.y, direction.z));
    tool->SetExtrudePoint(Zenthor::Objects::Vector3<float>(position.x, position.y, position.z));
    RunToolOnCanvas(mView, tool);
    if (MeshGraphicsScene* scene = mView->GetScene())
        scene->update();
}

namespace {

FlyoutBase* MakeExtrudeFlyout(WorkspacePluginEdit* workspace)
{
    if (!workspace)
        return nullptr;
    auto* panel = new ExtrudeFlyout(*workspace, WorkspaceWidget(workspace));
    return QtViewKit::Instance()->CreateFlyout(Texts::MESH_EXTRUDE_WIDGET_TITLE, panel, nullptr, true, false, false,
                                               false, WorkspaceWidget(workspace));
}

} // namespace

ExtrudeCommand::ExtrudeCommand(WorkspacePluginEdit* workspace)
    : EditFlyoutCommand(MakeExtrudeFlyout(workspace), workspace, false)
{
    mPanel = PanelOf<ExtrudeFlyout>(flyout());
    DescribeCommand(*this, QStringLiteral("extrude tool"), QStringLiteral("ap_extrude"), Texts::MESH_EXTRUDE_BUTTON_TEXT,
             Texts::MESH_EXTRUDE_TOOLTIP);
}

void ExtrudeCommand::onSafeBegin()
{
    MeshGraphicsView* view = meshView();
    if (!view)
        return;
    view->setFeatureEnabled(MeshGraphicsView::FeatureMeshActions, false);
    view->OnEdgeLoopSelection();
    view->OnRestoreAll();
    ShowEditStatus(workspace(), Texts::MESH_EXTRUDE_MAKE_SELECTION, 0, 20000, true);
}

void ExtrudeCommand::onSafeFinalize()
{
    if (MeshGraphicsView* view = meshView()) {
        view->OnWindowSelection();
        view->OnNoSelectionTriggered(true);
    }
    ShowEditStatus(workspace(), QString(), 2, 3000, false);
}

bool ExtrudeCommand::onExecute()
{
    return onExecute(false);
}

bool ExtrudeCommand::onExecute(bool)
{
    return true;
}

void ExtrudeCommand::onStateChanged()
{
    MeshGraphicsView* view = meshView();
    G::IViewport* viewport = view ? view->GetViewport() : nullptr;
    auto* frame = qobject_cast<FlyoutBase*>(flyout());
    if (!viewport || !frame)
        return;
    G::ISelectionManager* selection = viewport->selectionManager();
    frame->SetApplyButtonEnabled(selection && selection->HasSelection());
}

// ---------------------------------------------------------------------------------------------
// Slice

namespace {

TooltipObject* MakeButtonTooltip(QToolButton* button, QWidget* hud, QObject* owner)
{
    auto* tip = new TooltipObject(QStringLiteral("SliceFlyout"), hud, owner);
    QWidget* control = VK::RingMenuItem::CreateTooltipControl(button->defaultAction() ? button->defaultAction()->toolTip()
                                                                                      : button->toolTip());
    tip->SetTooltipControl(control, true, hud);
    if (QWidget* shown = tip->TooltipControl())
        shown->setStyleSheet(QStringLiteral("border: 1px solid rgba(64, 64, 64, 150);"));
    tip->SetUseCustomTooltipSettings(true);
    tip->SetCustomTooltipShowUpTime(0);
    tip->SetCustomTooltipDismissTime(0);
    tip->AttachTo(button);
    tip->HideTooltip();
    return tip;
}

} // namespace

SliceMainPanel::SliceMainPanel(QAction* preview, QAction* flip, QWidget* hud, QWidget* parent)
    : QWidget(parent), mHud(hud), ui(new Ui::SliceMainPanel)
{
    ui->setupUi(this);
    ui->slice_type->setItemData(0, true);
    ui->slice_type->setItemData(1, false);
    ui->slice_type->setCurrentIndex(0);
    if (preview)
        ui->previewButton->setDefaultAction(preview);
    if (flip)
        ui->flipNormalButton->setDefaultAction(flip);
    if (hud) {
        mPreviewTip = MakeButtonTooltip(ui->previewButton, hud, this);
        mFlipTip = MakeButtonTooltip(ui->flipNormalButton, hud, this);
    }
}

SliceMainPanel::~SliceMainPanel() = default;

bool SliceMainPanel::Fill() const
{
    return ui->slice_type->currentData().toBool();
}

QComboBox* SliceMainPanel::typeBox() const
{
    return ui->slice_type;
}

QAction* SliceMainPanel::previewAction() const
{
    return ui->previewButton->defaultAction();
}

QAction* SliceMainPanel::flipAction() const
{
    return ui->flipNormalButton->defaultAction();
}

namespace {

// The actions exist before the panel that shows them; the command takes them from its buttons.
FlyoutBase* MakeSliceFlyout(WorkspacePluginEdit* workspace)
{
    auto* panel = new SliceMainPanel(new QAction(nullptr), new QAction(nullptr),
                                     workspace ? workspace->GetHudWidget() : nullptr, WorkspaceWidget(workspace));
    return QtViewKit::Instance()->CreateFlyout(Texts::MESH_SLICE_WIDGET_TITLE, panel, nullptr, true, false, true,
                                               false, WorkspaceWidget(workspace));
}

} // namespace

SliceCommand::SliceCommand(WorkspacePluginEdit* workspace)
    : EditFlyoutCommand(MakeSliceFlyout(workspace), workspace, false)
{
    mPanel = PanelOf<SliceMainPanel>(flyout());
    QWidget* frame = flyout() ? flyout() : WorkspaceWidget(workspace);
    mPreview = mPanel ? mPanel->previewAction() : nullptr;
    mFlip = mPanel ? mPanel->flipAction() : nullptr;
    if (!mPreview)
        mPreview = new QAction(frame);
    if (!mFlip)
        mFlip = new QAction(frame);
    mPreview->setParent(frame);
    mFlip->setParent(frame);

    DescribeCommand(*this, QStringLiteral("slice"), QStringLiteral("ap_slice"), Texts::MESH_SLICE_BUTTON_TEXT, Texts::MESH_SLICE_TOOLTIP);
    action()->setCheckable(false);
    action()->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Delete));

    mPreview->setIcon(QtViewKit::Instance()->CreateIcon(QStringLiteral("action_slicepreview_24.png")));
    mPreview->setCheckable(true);
    mPreview->setText(Texts::MESH_SLICE_PREVIEW_BUTTON_TEXT);
    mPreview->setToolTip(Texts::MESH_SLICE_PREVIEW_TOOLTIP);
    mPreview->setShortcut(QKeySequence(Qt::Key_P));

    mFlip->setIcon(QtViewKit::Instance()->CreateIcon(QStringLiteral("action_slicedirection_24.png")));
    mFlip->setCheckable(false);
    mFlip->setText(Texts::MESH_SLICE_PLANE_FLIP_NORMAL_TOOLTIP);
    mFlip->setToolTip(Texts::MESH_SLICE_PLANE_FLIP_NORMAL_TOOLTIP);
    mFlip->setShortcut(QKeySequence(Qt::Key_F));
}

SliceCommand::~SliceCommand()
{
    mCompletion.reset();
    mPlaneTool = nullptr;
}

void SliceCommand::onSafeBegin()
{
    MeshGraphicsView* view = meshView();
    if (!view)
        return;
    view->setFeatureEnabled(MeshGraphicsView::FeatureSelection | MeshGraphicsView::FeatureMeshActions, false);
    view->OnRestoreAll();
    mWasOrtho = view->IsOrthoModeOn();
    if (mWasOrtho)
        view->ToggleOrthoModeOnOff();
    SetGroundShadow(view, false);
    mWasZoomToIso = view->IsZoomToIso();
    view->SetZoomToIso(true);
    view->ZoomToFit(0.65, Zenthor::Objects::Vector3<double>(0, 0, 0), true);

    DropPlaneTool();
    mPlaneTool = view->temporary_createSliceTool();
    if (mPlaneTool) {
        mPlaneTool->setParent(this);
        view->pushTool(mPlaneTool);
    }
    safeConnect(mPreview, SIGNAL(triggered()), this, SLOT(onSlicePreview()));
    safeConnect(mFlip, SIGNAL(triggered()), this, SLOT(onFlipSlicePlaneNormal()));
    if (!mPreview->isChecked())
        mPreview->trigger();
}

void SliceCommand::onSlicePreview()
{
    if (!mPlaneTool || sender() != mPreview)
        return;
    if (mPreview->isChecked())
        mPlaneTool->BeginPreviewMode();
    else
        mPlaneTool->EndPreviewMode();
    if (MeshGraphicsScene* scene = meshScene())
        scene->update();
}

void SliceCommand::onFlipSlicePlaneNormal()
{
    if (!mPlaneTool)
        return;
    mPlaneTool->FlipSlicePlaneNormal();
    if (MeshGraphicsScene* scene = meshScene())
        scene->update();
}

bool SliceCommand::onExecute()
{
    return onExecute(false);
}

bool SliceCommand::onExecute(bool)
{
    MeshGraphicsView* view = meshView();
    G::IViewport* viewport = view ? view->GetViewport() : nullptr;
    G::IToolsControllerTools* tools = view ? view->ToolsController() : nullptr;
    if (!viewport || !tools || !mPlaneTool)
        return false;
    G::IMeshTool* made = tools->GetSliceTool(viewport);
    auto* tool = dynamic_cast<G::ISliceTool*>(made);
    if (!tool) {
        if (made)
            tools->DeleteTool(made);
        return false;
    }
    const Zenthor::Objects::Plane3<float> plane = mPlaneTool->GetSlicePlane();
    tool->SetCutPlane(plane);
    tool->FillType(mPanel && mPanel->Fill() ? G::ZvmSliceFillCap : G::ZvmSliceFillNone);
    const Zenthor::Objects::Vector3<float> point = plane.point();
    const Zenthor::Objects::Vector3<float> normal = plane.normal();
    mAppliedPoint[0] = point.x;
    mAppliedPoint[1] = point.y;
    mAppliedPoint[2] = point.z;
    mAppliedNormal[0] = normal.x;
    mAppliedNormal[1] = normal.y;
    mAppliedNormal[2] = normal.z;
    ShowEditStatus(workspace(), Texts::MESH_SLICE_OPERATION_START_INDICATOR, 1, 3000, false);
    DropPlaneTool();
    mCompletion.reset(new ScopedConnection(view, SIGNAL(MeshOperationCompleted(Zenthor::Graphics::EOperationStatus)),
                                           this, SLOT(onSliceCompleted(Zenthor::Graphics::EOperationStatus))));
    if (!RunToolOnCanvas(view, tool)) {
        mCompletion.reset();
        ShowEditStatus(workspace(), Texts::MESH_SLICE_OPERATION_FAIL_INDICATOR, 2, 3000, false);
        RestorePlaneTool();
        return false;
    }
    return true;
}

void SliceCommand::onSliceCompleted(G::EOperationStatus status)
{
    mCompletion.reset();
    ShowEditStatus(workspace(),
                   status != 0 ? Texts::MESH_SLICE_OPERATION_FAIL_INDICATOR : Texts::MESH_SLICE_OPERATION_FINISH_INDICATOR,
                   2, 3000, false);
    if (status == 0) {
        if (auto* frame = qobject_cast<FlyoutBase*>(flyout()))
            frame->CloseMe();
        return;
    }
    // The canvas leaves its busy mode after this report: offer the plane again once it has.
    QMetaObject::invokeMethod(this, [this] { RestorePlaneTool(); }, Qt::QueuedConnection);
}

void SliceCommand::RestorePlaneTool()
{
    MeshGraphicsView* view = meshView();
    if (!isActive() || !view || mPlaneTool)
        return;
    mPlaneTool = view->temporary_createSliceTool();
    if (!mPlaneTool)
        return;
    mPlaneTool->setParent(this);
    const vec3f point(mAppliedPoint[0], mAppliedPoint[1], mAppliedPoint[2]);
    const vec3f normal(mAppliedNormal[0], mAppliedNormal[1], mAppliedNormal[2]);
    if (G::ZvmCircleNode* disc = mPlaneTool->GetPreviewSlicePlane()) {
        disc->setPosition(point);
        disc->setNormal(normal);
    }
    if (auto* gimbal = mPlaneTool->GetGimbal()) {
        gimbal->setPosition(point);
        gimbal->setDirection(normal);
    }
    view->pushTool(mPlaneTool);
    if (mPreview->isChecked())
        mPlaneTool->BeginPreviewMode();
}

void SliceCommand::DropPlaneTool()
{
    if (!mPlaneTool)
        return;
    MeshGraphicsView* view = meshView();
    // Outside its Editing state the canvas keeps its tools: one it still holds stays alive
    // (a child of this command) rather than leaving it a deleted tool.
    const bool taken = view && view->popTool() == mPlaneTool;
    if (taken || !view)
        mPlaneTool->deleteLater();
    mPlaneTool = nullptr;
}

void SliceCommand::onSafeFinalize()
{
    mPreview->setChecked(false);
    DropPlaneTool();
    MeshGraphicsView* view = meshView();
    if (!view)
        return;
    SetGroundShadow(view, true);
    if (view->IsOrthoModeOn() != mWasOrtho)
        view->ToggleOrthoModeOnOff();
    if (view->IsZoomToIso() != mWasZoomToIso)
        view->SetZoomToIso(false);
}

bool SliceCommand::keyPressEvent(QKeyEvent* event)
{
    if (!event || (event->key() != Qt::Key_Y && event->key() != Qt::Key_Z))
        return EditFlyoutCommand::keyPressEvent(event);
    if (event->modifiers() == Qt::ControlModifier) {
        MeshGraphicsView* view = meshView();
        G::IViewport* viewport = view ? view->GetViewport() : nullptr;
        G::IScene* scene = viewport ? viewport->getScene() : nullptr;
        if (G::IUndoManager* undo = scene ? scene->undoManager() : nullptr) {
            if (event->key() == Qt::Key_Y)
                undo->redo();
            else
                undo->undo();
        }
    }
    return true;
}

} // namespace Quarvel::Veskaro::EditWorkspace
