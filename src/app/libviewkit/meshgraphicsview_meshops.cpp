// Mesh operations with their begin and end brackets, undo and redo, and the document's
// conversion, load and export notifications. The graphics headers (TBB) come before Qt's.
#include "graphics/system/TGSController.h"
#include "graphics/system/ZvmScene.h"
#include "graphics/tools/ToolsController.h"
#include "graphics/tools/ZvmFaceDeletionTool.h"
#include "graphics/tools/ZvmSelectionSet.h"

#include "meshgraphicsview_handlers.h"

#include "app/libbasicutil/Conversion.h"
#include "app/libuiframe/mainwindow.h"
#include "app/libuiframe/toolbar.h"
#include "app/libuiresources/Strings.h"
#include "astate.h"
#include "editing.h"
#include "meshgraphicsscene.h"
#include "ringmenu1.h"
#include "taskdialog.h"

#include <QAction>


VIEWKIT_NAMESPACE_BEGIN

using namespace Zenthor;
namespace Text = Quarvel::Halvestra::Tarnquist::Application::Resource::String;
using Quarvel::Halvestra::Tarnquist::Application::Utilities::Conversion;

// ---------------------------------------------------------------------------------------------
// Brackets

namespace {

struct UndoStacks {
    const void* top = nullptr;
    size_t undo = 0;
    size_t redo = 0;
};

UndoStacks StacksOf(Graphics::IUndoManager* manager)
{
    UndoStacks stacks;
    if (auto* undo = dynamic_cast<Graphics::UndoManager*>(manager)) {
        stacks.undo = undo->UndoSteps().size();
        stacks.redo = undo->RedoSteps().size();
        stacks.top = undo->UndoSteps().empty() ? nullptr : undo->UndoSteps().back().get();
    }
    return stacks;
}

} // namespace

void MeshGraphicsView::MeshOpCallbackHandler::begin()
{
    MeshGraphicsViewPrivate* d = view->d;
    if (d->actionsMenu)
        d->actionsMenu->setEnabled(false);
    if (d->selectionsMenu)
        d->selectionsMenu->setEnabled(false);
    const UndoStacks stacks = StacksOf(d->UndoManager());
    undoTop = stacks.top;
    undoSize = stacks.undo;
    redoSize = stacks.redo;
    if (d->scene && !d->operationKeepsModel)
        d->scene->MarkOperationStarted();
    d->StartOperationPoll();
    emit view->MeshOperationStarted();
}

void MeshGraphicsView::MeshOpCallbackHandler::end(Graphics::EOperationStatus status)
{
    MeshGraphicsViewPrivate* d = view->d;
    d->StopOperationPoll();
    d->operationKeepsModel = false;
    view->SetBrushSizeMinMax();
    d->circularBrushSize = qBound(d->circularBrushMinSize, d->circularBrushSize, d->circularBrushMaxSize);
    emit view->BrushSizeChanged(d->circularBrushSize);

    if (d->actionsMenu)
        d->actionsMenu->setEnabled(true);
    if (d->selectionsMenu)
        d->selectionsMenu->setEnabled(true);
    if (clearSelectionOnCompleteFlag)
        view->ClearSelection();

    Graphics::ZvmScene* scene = d->GetScene();
    if (scene)
        scene->syncChanges();

    // An undo moves a step onto the redo stack, a redo takes one off it, and a new step puts
    // another on top of the undo stack (its oldest step may go to make room).
    const UndoStacks stacks = StacksOf(d->UndoManager());
    if (d->scene) {
        using Move = MeshGraphicsScene::UndoMove;
        if (stacks.redo < redoSize)
            d->scene->MoveUndoPosition(Move::Redone);
        else if (stacks.undo < undoSize && stacks.redo > redoSize)
            d->scene->MoveUndoPosition(Move::Undone);
        else if (stacks.top && stacks.top != undoTop && stacks.undo + 1 >= undoSize)
            d->scene->MoveUndoPosition(Move::NewStep);
    }
    if (d->renderMode == RenderTextured || d->renderMode == RenderTexturedWireframe) {
        Graphics::ZVMRenderNode* model = scene ? scene->getMainModel() : nullptr;
        if (model && !model->IsTextured())
            d->CycleRenderMode();
    }

    emit view->MeshOperationCompleted(status);
    // The changed model is drawn now, not on the next camera move.
    view->Render();

    Graphics::IUndoManager* undo = d->UndoManager();
    const bool allow = d->state && d->state->AllowUndoRedo();
    emit view->Undoable(undo && !undo->isUndoStackEmpty() && allow);
    emit view->Redoable(undo && !undo->isRedoStackEmpty() && allow);
}

void MeshGraphicsView::BeginToolCommit()
{
    if (d->meshOpCallback)
        d->meshOpCallback->begin();
}

void MeshGraphicsView::EndToolCommit(bool committed)
{
    if (d->meshOpCallback)
        d->meshOpCallback->end(committed ? Graphics::StatusOk : Graphics::StatusCommitFailed);
}

// ---------------------------------------------------------------------------------------------
// Running tools

void MeshGraphicsView::EditSelection(Graphics::IMeshTool* tool, const Graphics::ISelectionSet* set)
{
    if (!d->state || d->state != d->editState)
        return;
    Graphics::IToolsControllerTools* controller = d->ToolsController();
    if (!controller)
        return;
    d->EditSelection(*controller, tool, set);
}

void MeshGraphicsViewPrivate::EditSelection(Graphics::IToolsControllerTools&, Graphics::IMeshTool* tool,
                                            const Graphics::ISelectionSet* set)
{
    if (!tool)
        return;
    currentTool = tool;
    meshOpCallback->begin();
    tool->StartOperation();
    tool->SetSelectionResult(set, false);
    tool->DoOperation();
}

void MeshGraphicsViewPrivate::RunTool(Graphics::IToolsControllerTools&, Graphics::ITool* tool)
{
    if (!tool)
        return;
    currentTool = tool;
    meshOpCallback->begin();
    tool->StartOperation();
    tool->DoOperation();
}

void MeshGraphicsViewPrivate::OperationStateChanged(Graphics::ITool* tool, const Graphics::ZvmOperationState& state)
{
    emit MeshOperationStateChanged(tool, state);
}

void MeshGraphicsViewPrivate::OnMeshOperationStateChanged(Graphics::ITool* tool,
                                                          const Graphics::ZvmOperationState& state)
{
    if (scene)
        scene->update();
    if (!tool || tool != currentTool)
        return;
    lastOperationState = state.state;
    if (state.state == Core::TaskRunning)
        return;
    Graphics::ITool* finished = currentTool;
    finished->EndOperation();
    const Graphics::EOperationStatus status = finished->OperationStatus();
    // Ctrl+F with nothing selected fills the holes of the last delete that changed the mesh.
    if (auto* deletion = dynamic_cast<Graphics::ZvmFaceDeletionTool*>(finished))
        if (status == Graphics::StatusOk)
            removedCorners = deletion->RemovedCorners();
    meshOpCallback->end(status);
    if (Graphics::IToolsControllerTools* controller = ToolsController())
        controller->DeleteTool(finished);
    else
        delete finished;
    if (currentTool == finished)
        currentTool = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Undo and redo

namespace {

// One undo or redo step as a mesh operation; the isolation bar follows the restored isolation.
void StepUndoStack(MeshGraphicsViewPrivate& d, bool redo)
{
    d.removedCorners.clear();
    Graphics::IUndoManager* manager = d.UndoManager();
    // A step on an empty stack changes nothing, also not the unsaved mark.
    const bool nothingToStep = !manager || (redo ? manager->isRedoStackEmpty() : manager->isUndoStackEmpty());
    const bool wasModified = d.scene && d.scene->IsSceneModified();
    d.meshOpCallback->begin();
    if (Graphics::IUndoManager* undo = d.UndoManager()) {
        if (redo)
            undo->redo();
        else
            undo->undo();
    }
    d.meshOpCallback->end(Graphics::StatusOk);
    if (nothingToStep && !wasModified && d.scene)
        d.scene->SetIsSceneModified(false);
    Graphics::ISelectionManager* selection = d.viewport ? d.viewport->selectionManager() : nullptr;
    if (d.mainToolBar && d.isolationToolBar) {
        if (selection && selection->HasIsolation())
            d.mainToolBar->Attach(d.isolationToolBar, Quarvel::Halvestra::UI::EDirection(2));
        else
            d.mainToolBar->Detach(d.isolationToolBar);
    }
}

} // namespace

void MeshGraphicsView::OnUndo()
{
    if (d->undoAction && !d->undoAction->isEnabled())
        return;
    StepUndoStack(*d, false);
    emit MeshUndo();
}

void MeshGraphicsView::OnRedo()
{
    if (d->redoAction && !d->redoAction->isEnabled())
        return;
    StepUndoStack(*d, true);
    emit MeshRedo();
}

bool MeshGraphicsView::IsUndoable()
{
    Graphics::IUndoManager* undo = d->UndoManager();
    if (!undo || undo->isUndoStackEmpty() || !d->state)
        return false;
    return d->state->AllowUndoRedo();
}

bool MeshGraphicsView::IsRedoable()
{
    Graphics::IUndoManager* undo = d->UndoManager();
    if (!undo || undo->isRedoStackEmpty() || !d->state)
        return false;
    return d->state->AllowUndoRedo();
}

// ---------------------------------------------------------------------------------------------
// Document notifications

void MeshGraphicsView::OnMeshConversionStarted()
{
    d->busyText = Text::MESH_CANVAS_BUSY_INDICATOR_MESH_CONVERSION_STARTED_TOOLTIP;
    d->busyIndicatorState = &MeshGraphicsScene::OnCancelLoad;
    d->ShowOpenProgress(tr("Converting the model..."), 0.0);
}

void MeshGraphicsView::OnMeshConversionProgress(qreal percentDone)
{
    if (d->openProgress && !d->openProgress->isHidden())
        d->ShowOpenProgress(tr("Converting the model..."), percentDone);
}

void MeshGraphicsView::OnMeshConversionCompleted(IO::MeshStatus status)
{
    d->busyText.clear();
    d->busyIndicatorState = nullptr;
    // A written package is loaded next, and the bar goes on with the load.
    if (status != IO::Written)
        d->HideOpenProgress();
}

void MeshGraphicsView::OnMeshLoadProgress(qreal percentDone)
{
    if (d->modelStreaming)
        d->ShowOpenProgress(tr("Loading the model..."), percentDone);
}

void MeshGraphicsView::OnMeshLoadingStarted()
{
    d->modelStreaming = true;
    d->ShowOpenProgress(tr("Loading the model..."), 0.0);
    d->busyText = Text::MESH_CANVAS_BUSY_INDICATOR_MESH_LOADING_STARTED_TOOLTIP;
    d->busyIndicatorState = &MeshGraphicsScene::OnCancelLoad;
    Graphics::IRenderSettingController* render = d->viewport ? d->viewport->renderSettingController() : nullptr;
    if (d->showPivotWidget && render) {
        render->showPivotBall(true);
        render->setPivotBallColors(Conversion::ToColor4(d->pivotCoreColor), Conversion::ToColor4(d->pivotSeamColor));
    }
}

void MeshGraphicsView::OnMeshExportStarted()
{
    d->busyText = Text::MESH_CANVAS_BUSY_INDICATOR_MESH_EXPORT_STARTED_TOOLTIP;
    d->busyIndicatorState = &MeshGraphicsScene::OnCancelExport;
}

void MeshGraphicsView::OnMeshExportCompleted(IO::MeshStatus)
{
    d->busyText.clear();
    d->busyIndicatorState = nullptr;
}

void MeshGraphicsView::OnMeshLoadingCompleted(const QString&, IO::MeshStatus status)
{
    d->modelStreaming = false;
    d->HideOpenProgress();
    d->busyText.clear();
    d->busyIndicatorState = nullptr;
    if (status != IO::Loaded)
        return;

    SetBrushSizeMinMax();
    const double size = d->circularBrushMinSize + 0.2 * (d->circularBrushMaxSize - d->circularBrushMinSize);
    d->circularBrushSize = qBound(d->circularBrushMinSize, size, d->circularBrushMaxSize);
    emit BrushSizeChanged(d->circularBrushSize);

    Graphics::ZvmScene* scene = d->GetScene();
    Graphics::ZVMRenderNode* model = scene ? scene->getMainModel() : nullptr;
    QAction* mode = (model && model->IsTextured()) ? d->renderModeActions[RenderTextured]
                                                   : d->renderModeActions[RenderSolid];
    if (mode)
        mode->activate(QAction::Trigger);

    if (Graphics::ICameraController* camera = d->GetActiveCamera())
        camera->zoomToFit(0.65f, d->defaultViewDirection, true);
    Render();

    OnUIInitialized();
    d->RefreshToolBar();
    OnBuildBorderInfo();
}

void MeshGraphicsView::OnBuildBorderInfo()
{
    const QString text = Text::MESH_CANVAS_BUSY_INDICATOR_MESH_UPDATING_TOOLTIP;
    emit ShowMeshOperationStatus(text, Quarvel::Halvestra::UI::NotificationFadeIn);
    d->busyText = text;
    Render();

    Graphics::ZvmScene* scene = d->GetScene();
    Graphics::ZVMRenderNode* model = scene ? scene->getMainModel() : nullptr;
    Objects::ZvmBorderInfo* border = model ? model->GetBorderInfo() : nullptr;
    if (!border || border->IsInitialized())
        return;
    Graphics::IToolsControllerTools* controller = d->ToolsController();
    if (!controller)
        return;
    d->RunTool(*controller, controller->GetBorderInfoBuilderTool(d->viewport));
    if (d->scene)
        d->scene->update();
}

void MeshGraphicsView::OnCloseModel()
{
    if (!d->viewport)
        return;
    Graphics::ZvmScene* scene = d->GetScene();
    Graphics::IDefectManager* defects = scene ? scene->defectManager() : nullptr;
    Graphics::IToolsControllerTools* controller = d->ToolsController();
    if (defects && defects->state() == 1 && controller) {
        Graphics::IMeshTool* tool = controller->GetCloseMeshTool(d->viewport);
        if (tool) {
            Graphics::ISelectionManager* selection = d->viewport->selectionManager();
            // The tool takes the new set over.
            d->EditSelection(*controller, tool, selection ? selection->GetSelectedResult() : nullptr);
        }
        if (d->scene)
            d->scene->update();
        return;
    }
    TaskDialog::ShowErrorMessage(this, tr("Please run defect detection first."));
}

VIEWKIT_NAMESPACE_END
