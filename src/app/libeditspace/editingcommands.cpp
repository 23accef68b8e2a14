// Graphics headers (TBB) before Qt's.
#include "graphics/system/Viewport.h"
#include "graphics/system/ZVMRenderNode.h"
#include "graphics/system/ZvmScene.h"
#include "graphics/tools/IEditTools.h"
#include "graphics/tools/ToolsController.h"
#include "graphics/tools/ZvmDecimationTool.h"
#include "graphics/tools/ZvmSelectionSet.h"

#include "editingcommands.h"
#include "activeeditcanvas.h"
#include "editgraphicsview.h"
#include "exportoptionpanels.h"
#include "planecommands.h"
#include "workspacepluginedit.h"

#include "ui_bridgetoolflyout.h"
#include "ui_decimationoptionsflyout.h"

#include "app/libuiframe/flyoutbase.h"
#include "app/libuiframe/mainwindow.h"
#include "app/libuiframe/qtviewkit.h"
#include "app/libuiframe/scopedconnection.h"
#include "app/libuiresources/Strings.h"
#include "app/libviewkit/meshgraphicsscene.h"

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>

#include <cmath>

namespace Quarvel::Veskaro::EditWorkspace {

namespace G = Zenthor::Graphics;
namespace Texts = Quarvel::Halvestra::Tarnquist::Application::Resource::String;
using Quarvel::Halvestra::UI::FlyoutBase;
using Quarvel::Veskaro::UI::CommandBase;
using Quarvel::Halvestra::UI::QtViewKit;
using Quarvel::Halvestra::UI::ScopedConnection;

namespace {

ToolHandOverObserver& Observer()
{
    static ToolHandOverObserver observer;
    return observer;
}

// Builds a flyout frame around a main panel; the panel is reached later through MainPanel().
FlyoutBase* Frame(const QString& title, QWidget* panel, WorkspacePluginEdit* workspace)
{
    return QtViewKit::Instance()->CreateFlyout(title, panel, nullptr, true, false, true, false,
                                               WorkspaceWidget(workspace));
}

} // namespace

void ShowEditStatus(WorkspacePluginEdit* workspace, const QString& text, int fade, int milliseconds, bool closable)
{
    if (auto* window = workspace ? workspace->GetMainWindow() : nullptr)
        window->UpdateStatus(text, Quarvel::Halvestra::UI::ENotificationFadeOption(fade), milliseconds, closable,
                             nullptr, nullptr);
}

bool RunToolOnCanvas(MeshGraphicsView* view, G::IMeshTool* tool)
{
    if (!tool)
        return false;
    auto* canvas = qobject_cast<EditGraphicsView*>(view);
    G::IViewport* viewport = view ? view->GetViewport() : nullptr;
    G::IToolsControllerTools* tools = view ? view->ToolsController() : nullptr;
    // The canvas runs tools only while editing; any other tool goes back unused.
    if (!canvas || !viewport || !viewport->selectionManager() || canvas->GetState() != EditGraphicsView::EDITING_STATE) {
        if (tools)
            tools->DeleteTool(tool);
        else
            delete tool;
        return false;
    }
    if (Observer())
        Observer()(tool);
    // The tool takes the set over and deletes it when the canvas hands the tool back, which can
    // happen while the scene notifies its reactors: it gets a copy that is not one of them.
    std::unique_ptr<G::ZvmSelectionSet> result(viewport->selectionManager()->GetSelectedResult());
    G::ZvmSelectionSet* set = nullptr;
    if (result) {
        set = new G::ZvmSelectionSet(nullptr);
        *set = *result;
    }
    canvas->EditSelection(tool, set);
    return true;
}

void SetToolHandOverObserver(ToolHandOverObserver observer)
{
    Observer() = std::move(observer);
}

// ---------------------------------------------------------------------------------------------
// Immediate commands

ImmediateToolCommand::ImmediateToolCommand(WorkspacePluginEdit* workspace, const QString& name, const QString& icon,
                                           const QString& text, const QString& tooltip, ToolGetter getter)
    : EditCommand(workspace), mGetter(getter)
{
    DescribeCommand(*this, name, icon, text, tooltip);
    action()->setCheckable(false);
}

bool ImmediateToolCommand::onExecute(bool)
{
    MeshGraphicsView* view = meshView();
    if (!view || !view->GetViewport() || !view->ToolsController())
        return false;
    return RunToolOnCanvas(view, mGetter(*view));
}

DeleteCommand::DeleteCommand(WorkspacePluginEdit* workspace)
    : ImmediateToolCommand(workspace, QStringLiteral("delete selected mesh"), QStringLiteral("ap_delete"),
                           Texts::MESH_DELETE_BUTTON_TEXT, Texts::MESH_DELETE_TOOLTIP,
                           [](MeshGraphicsView& v) { return v.ToolsController()->GetFaceDeletionTool(v.GetViewport()); })
{
}

HoleFillCommand::HoleFillCommand(WorkspacePluginEdit* workspace)
    : ImmediateToolCommand(workspace, QStringLiteral("smooth fill"), QStringLiteral("ap_smoothfill"),
                           Texts::MESH_FILL_OPTION_SMOOTH_BUTTON_TEXT, Texts::MESH_SMOOTHFILL_TOOLTIP,
                           [](MeshGraphicsView& v) -> G::IMeshTool* {
                               return v.ToolsController()->GetTvHoleFillTool(v.GetViewport());
                           })
{
}

SmoothBoundaryCommand::SmoothBoundaryCommand(WorkspacePluginEdit* workspace)
    : ImmediateToolCommand(workspace, QStringLiteral("smooth boundary"), QStringLiteral("ap_smoothboundary"),
                           Texts::MESH_SMOOTH_BOUNDARY_BUTTON_TEXT, Texts::MESH_SMOOTHBOUNDARY_TOOLTIP,
                           [](MeshGraphicsView& v) { return v.ToolsController()->GetSmoothBoundaryTool(v.GetViewport()); })
{
}

SmoothCommand::SmoothCommand(WorkspacePluginEdit* workspace)
    : ImmediateToolCommand(workspace, QStringLiteral("retriangulate"), QStringLiteral("ap_refine"),
                           Texts::MESH_REFINE_OPTION_SMOOTH_BUTTON_TEXT, Texts::MESH_REFINE_SMOOTH_TOOLTIP,
                           [](MeshGraphicsView& v) { return v.ToolsController()->GetSmootherTool(v.GetViewport()); })
{
}

SubdivideCommand::SubdivideCommand(WorkspacePluginEdit* workspace)
    : ImmediateToolCommand(workspace, QStringLiteral("subdivide"), QStringLiteral("ap_subdivide"),
                           Texts::MESH_REFINE_OPTION_SUBDIVIDE_BUTTON_TEXT, Texts::MESH_REFINE_SUBDIVIDE_TOOLTIP,
                           [](MeshGraphicsView& v) { return v.ToolsController()->GetSubdividerTool(v.GetViewport()); })
{
}

// ---------------------------------------------------------------------------------------------
// Bridge

BridgeToolFlyout::BridgeToolFlyout(MeshGraphicsView& view, QWidget* parent)
    : QWidget(parent), ui(new Ui::bridgetoolflyout), mView(view)
{
    ui->setupUi(this);
    ui->mbridgetypecomboBox->setItemData(0, int(G::ZvmFillFlat));
    ui->mbridgetypecomboBox->setItemData(1, int(G::ZvmFillSmooth));
    ui->mbridgetypecomboBox->setCurrentIndex(1);
}

BridgeToolFlyout::~BridgeToolFlyout() = default;

int BridgeToolFlyout::bridgeType() const
{
    return ui->mbridgetypecomboBox->currentData().toInt();
}

QComboBox* BridgeToolFlyout::typeBox() const
{
    return ui->mbridgetypecomboBox;
}

namespace {

FlyoutBase* MakeBridgeFlyout(WorkspacePluginEdit* workspace)
{
    MeshGraphicsView* view = workspace ? workspace->GetMeshView() : nullptr;
    if (!view)
        return nullptr;
    auto* panel = new BridgeToolFlyout(*view, WorkspaceWidget(workspace));
    return Frame(Texts::MESH_BRIDGE_WIDGET_TITLE, panel, workspace);
}

} // namespace

BridgeCommand::BridgeCommand(WorkspacePluginEdit* workspace)
    : EditFlyoutCommand(MakeBridgeFlyout(workspace), workspace, false)
{
    mPanel = PanelOf<BridgeToolFlyout>(flyout());
    DescribeCommand(*this, QStringLiteral("bridge tool"), QStringLiteral("ap_bridge"), Texts::MESH_BRIDGE_BUTTON_TEXT,
             Texts::MESH_BRIDGE_TOOLTIP);
}

void BridgeCommand::onSafeBegin()
{
    MeshGraphicsView* view = meshView();
    if (!view)
        return;
    view->setFeatureEnabled(MeshGraphicsView::FeatureMeshActions, false);
    view->DisableThroughAndThroughSelection();
}

void BridgeCommand::onSafeFinalize()
{
    if (MeshGraphicsView* view = meshView())
        view->EnableThroughAndThroughSelection();
}

void BridgeCommand::onStateChanged()
{
    MeshGraphicsView* view = meshView();
    G::IViewport* viewport = view ? view->GetViewport() : nullptr;
    auto* frame = qobject_cast<FlyoutBase*>(flyout());
    if (!viewport || !frame)
        return;
    G::ISelectionManager* selection = viewport->selectionManager();
    frame->SetApplyButtonEnabled(selection && selection->HasSelection());
}

bool BridgeCommand::onExecute()
{
    return onExecute(false);
}

bool BridgeCommand::onExecute(bool)
{
    MeshGraphicsView* view = meshView();
    G::IViewport* viewport = view ? view->GetViewport() : nullptr;
    G::IToolsControllerTools* tools = view ? view->ToolsController() : nullptr;
    if (!viewport || !tools || !mPanel)
        return false;
    G::IBridgeTool* tool = tools->GetBridgeTool(viewport);
    if (!tool)
        return false;
    tool->SetFillType(G::EZvmFillType(mPanel->bridgeType()));
    return RunToolOnCanvas(view, tool);
}

// ---------------------------------------------------------------------------------------------
// Decimate

DecimationFlyout::DecimationFlyout(QWidget* parent) : QWidget(parent), ui(new Ui::DecimationOptionsFlyout)
{
    ui->setupUi(this);
    mFaces = new ExportDecimationFlyout(this);
    mFaces->RemoveTopSeparatorLine();
    ui->mainLayout->insertWidget(0, mFaces);
    ui->smoothgeom_checkbox->setChecked(false);
    ui->smoothgeom_checkbox->hide();
    ui->reprojectex_checkbox->hide();
}

DecimationFlyout::~DecimationFlyout() = default;

bool DecimationFlyout::PreserveTexture() const
{
    return !ui->smoothgeom_checkbox->isChecked();
}

bool DecimationFlyout::ReprojectTexture() const
{
    return ui->reprojectex_checkbox->isChecked();
}

double DecimationFlyout::DecimationLevel() const
{
    return mFaces->getDecimationLevel().second;
}

void DecimationFlyout::Update()
{
    mFaces->Update();
}

void DecimationFlyout::ProposeFromCurrentCount()
{
    mFaces->ResetToAllFaces();
}

void DecimationFlyout::EnablePreserveTextureOption(bool textured)
{
    if (textured) {
        ui->smoothgeom_checkbox->show();
        ui->smoothgeom_checkbox->setChecked(false);
    } else {
        ui->smoothgeom_checkbox->hide();
    }
}

QCheckBox* DecimationFlyout::bestGeometryBox() const
{
    return ui->smoothgeom_checkbox;
}

namespace {

FlyoutBase* MakeDecimationFlyout(WorkspacePluginEdit* workspace)
{
    auto* panel = new DecimationFlyout(WorkspaceWidget(workspace));
    return Frame(Texts::MESH_DECIMATION_WIDGET_TITLE, panel, workspace);
}

} // namespace

DecimateModelCommand::DecimateModelCommand(WorkspacePluginEdit* workspace)
    : EditFlyoutCommand(MakeDecimationFlyout(workspace), workspace, false)
{
    mPanel = PanelOf<DecimationFlyout>(flyout());
    DescribeCommand(*this, QStringLiteral("decimation tool"), QStringLiteral("ap_decimate"),
             Texts::MESH_DECIMATION_BUTTON_TEXT, Texts::MESH_DECIMATION_TOOLTIP);
}

DecimateModelCommand::~DecimateModelCommand() = default;

void DecimateModelCommand::onSafeBegin()
{
    MeshGraphicsView* view = meshView();
    if (!view)
        return;
    view->setFeatureEnabled(MeshGraphicsView::FeatureSelection | MeshGraphicsView::FeatureMeshActions, false);
    view->OnRestoreAll();
    G::IViewport* viewport = view->GetViewport();
    G::IScene* scene = viewport ? viewport->getScene() : nullptr;
    if (G::ZVMRenderNode* model = scene ? scene->getMainModel() : nullptr)
        mPanel->EnablePreserveTextureOption(model->IsTextured());
}

void DecimateModelCommand::onStateChanged()
{
    if (flyout() && flyout()->isVisible() && mPanel)
        mPanel->Update();
}

bool DecimateModelCommand::onExecute()
{
    return onExecute(false);
}

bool DecimateModelCommand::onExecute(bool)
{
    if (!mPanel)
        return false;
    const double level = mPanel->DecimationLevel();
    if (std::fabs(level) < 1e-6)
        return false;
    MeshGraphicsView* view = meshView();
    G::IViewport* viewport = view ? view->GetViewport() : nullptr;
    G::IToolsControllerTools* tools = view ? view->ToolsController() : nullptr;
    G::IDecimationTool* tool = viewport && tools ? tools->GetDecimationTool(viewport) : nullptr;
    if (!tool)
        return false;
    tool->SetDecimationPercentage(float(level));
    tool->PreserveTexture(mPanel->PreserveTexture());
    const auto* document = ActiveEditMeshScene();
    mFacesBefore = document ? document->GetTriangleCount() : 0;
    ShowEditStatus(workspace(), Texts::MESH_DECIMATION_OPERATION_START_INDICATOR, 1, 3000, false);
    mCompletion.reset(new ScopedConnection(view, SIGNAL(MeshOperationCompleted(Zenthor::Graphics::EOperationStatus)),
                                           this, SLOT(onDecimationCompleted(Zenthor::Graphics::EOperationStatus))));
    if (!RunToolOnCanvas(view, tool)) {
        mCompletion.reset();
        ShowEditStatus(workspace(), Texts::MESH_DECIMATION_OPERATION_FAIL_INDICATOR, 2, 3000, false);
        return false;
    }
    return true;
}

void DecimateModelCommand::proposeFromNewCount(quint64 before)
{
    // The cells take the committed faces as the scene applies its changes, which may be a
    // moment after the operation's end: while the count stands where it was, the proposal is
    // made again when the document tells that the count moved.
    disconnect(mCountMoved);
    MeshGraphicsView* view = meshView();
    G::IViewport* viewport = view ? view->GetViewport() : nullptr;
    if (auto* scene = dynamic_cast<G::ZvmScene*>(viewport ? viewport->getScene() : nullptr))
        scene->syncChanges();
    mPanel->ProposeFromCurrentCount();
    using Document = Quarvel::Halvestra::Tarnquist::Application::ViewKit::MeshGraphicsScene;
    Document* document = ActiveEditMeshScene();
    if (document && document->GetTriangleCount() == before)
        mCountMoved = connect(document, &Document::TriangleCountChanged, this, [this] {
            disconnect(mCountMoved);
            if (mPanel)
                mPanel->ProposeFromCurrentCount();
        });
}

void DecimateModelCommand::onDecimationCompleted(G::EOperationStatus status)
{
    mCompletion.reset();
    // The next proposal starts from what is left, not from the share just removed.
    if (status == 0 && mPanel) {
        proposeFromNewCount(mFacesBefore);
    }
    ShowEditStatus(workspace(),
                   status != 0 ? Texts::MESH_DECIMATION_OPERATION_FAIL_INDICATOR
                               : Texts::MESH_DECIMATION_OPERATION_FINISH_INDICATOR,
                   2, 3000, false);
}

// ---------------------------------------------------------------------------------------------
// Registration with the workspace's slots

void RegisterEditingCommands()
{
    using WP = WorkspacePluginEdit;
    auto put = [](int slot, WP::CommandFactory factory) { WP::SetCommandFactory(slot, std::move(factory)); };
    put(WP::SlotSlice, [](WP& w) -> CommandBase* { return new SliceCommand(&w); });
    put(WP::SlotExtrude, [](WP& w) -> CommandBase* { return new ExtrudeCommand(&w); });
    put(WP::SlotBridge, [](WP& w) -> CommandBase* { return new BridgeCommand(&w); });
    put(WP::SlotDelete, [](WP& w) -> CommandBase* { return new DeleteCommand(&w); });
    put(WP::SlotHoleFill, [](WP& w) -> CommandBase* { return new HoleFillCommand(&w); });
    put(WP::SlotSmoothBoundary, [](WP& w) -> CommandBase* { return new SmoothBoundaryCommand(&w); });
    put(WP::SlotDecimate, [](WP& w) -> CommandBase* { return new DecimateModelCommand(&w); });
    put(WP::SlotSmooth, [](WP& w) -> CommandBase* { return new SmoothCommand(&w); });
    put(WP::SlotSubdivide, [](WP& w) -> CommandBase* { return new SubdivideCommand(&w); });
}

namespace {
// The commands are in place as soon as the library is loaded.
const bool kEditingCommandsRegistered = (RegisterEditingCommands(), true);
} // namespace

} // namespace Quarvel::Veskaro::EditWorkspace
