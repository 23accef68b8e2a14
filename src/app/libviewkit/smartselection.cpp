// The graphics headers come before Qt's (TBB names a member emit).
#include "graphics/system/Viewport.h"
#include "graphics/system/ZVMRenderNode.h"
#include "graphics/system/ZvmScene.h"
#include "graphics/tools/ToolsController.h"
#include "graphics/tools/selection/ZvmSmartSelectionTool.h"

#include "smartselection.h"

#include "app/libuiframe/mainwindow.h"
#include "app/libuiresources/Strings.h"
#include "meshgraphicsview.h"

#include <QKeyEvent>
#include <QMouseEvent>

VIEWKIT_NAMESPACE_BEGIN

using Zenthor::Graphics::ISmartSelectionTool;

SmartSelection::SmartSelection(MeshGraphicsView& view) : SelectionTool(view, NewSelection)
{
    const QPoint hotSpot(15, 15);
    newCursor = LoadCursor(":/images/Cursors/SWSelSmart.png", hotSpot);
    addCursor = LoadCursor(":/images/Cursors/SWSelSmart.png", hotSpot);
    subtractCursor = LoadCursor(":/images/Cursors/SWSelSmart.png", hotSpot);
    ATool::LoadCursor(newCursor);
    Zenthor::Graphics::IToolsControllerTools* tools = GetToolsController();
    if (tools)
        selectionTool = tools->GetSmartSelectionTool(view.GetViewport());
    connect(this, &SmartSelection::SmartSelectOperationStateChanged, this,
            &SmartSelection::OnSmartSelectOperationStateChanged, Qt::QueuedConnection);
    if (tools)
        tools->Register(this);
}

SmartSelection::~SmartSelection()
{
    if (Zenthor::Graphics::IToolsControllerTools* tools = GetToolsController())
        tools->Unregister(this);
}

ISmartSelectionTool* SmartSelection::GetTool() { return dynamic_cast<ISmartSelectionTool*>(selectionTool); }

void SmartSelection::Activate()
{
    ATool::Activate();
    UpdateBrushSize();
}

void SmartSelection::Deactivate() { ATool::Deactivate(); }

void SmartSelection::Suspend()
{
    if (selectionTool)
        selectionTool->SuspendOperation();
}

void SmartSelection::Resume()
{
    if (selectionTool)
        selectionTool->ResumeOperation();
}

bool SmartSelection::IsSuspended() const { return selectionTool && selectionTool->IsSuspended(); }

Zenthor::Graphics::ESmartSelectMode SmartSelection::GetMode()
{
    ISmartSelectionTool* tool = GetTool();
    return tool ? tool->GetMode() : Zenthor::Graphics::ESmartSelectMode(3);
}

void SmartSelection::SetMode(Zenthor::Graphics::ESmartSelectMode mode)
{
    if (ISmartSelectionTool* tool = GetTool())
        tool->SetMode(mode);
}

void SmartSelection::SetColorThreshold(int threshold)
{
    if (ISmartSelectionTool* tool = GetTool())
        tool->SetColorThreshold(threshold);
}

void SmartSelection::SetGeomThreshold(int threshold)
{
    if (ISmartSelectionTool* tool = GetTool())
        tool->SetGeomThreshold(threshold);
}

void SmartSelection::SetBoundaryNThreshold(int threshold)
{
    if (ISmartSelectionTool* tool = GetTool())
        tool->SetBoundaryNThreshold(threshold);
}

bool SmartSelection::IsPatchSelectionPossible()
{
    ISmartSelectionTool* tool = GetTool();
    return tool && tool->IsPatchSelectionPossible();
}

void SmartSelection::StartOp()
{
    if (ISmartSelectionTool* tool = GetTool())
        tool->StartOperation();
}

void SmartSelection::EndOp()
{
    if (ISmartSelectionTool* tool = GetTool())
        tool->EndOperation();
}

void SmartSelection::DoOp()
{
    ISmartSelectionTool* tool = GetTool();
    if (!tool)
        return;
    emit view.ShowMeshOperationStatus(Resource::String::MESH_SMART_SELECT_START_INDICATOR, UI::NotificationFadeIn);
    emit view.MeshOperationStarted();
    StartSelection();
    tool->DoOperation();
}

void SmartSelection::CancelOp()
{
    if (ISmartSelectionTool* tool = GetTool())
        tool->Cancel();
}

bool SmartSelection::IsModelTextured()
{
    Zenthor::Graphics::IViewport* viewport = view.GetViewport();
    Zenthor::Graphics::ZvmScene* scene = viewport ? viewport->getScene() : nullptr;
    KVX::Graphics::ZVMRenderNode* model = scene ? scene->getMainModel() : nullptr;
    return model && model->IsTextured();
}

void SmartSelection::useColor(bool on)
{
    if (ISmartSelectionTool* tool = GetTool())
        tool->useColor(on);
}

void SmartSelection::useGeom(bool on)
{
    if (ISmartSelectionTool* tool = GetTool())
        tool->useGeom(on);
}

void SmartSelection::DetectPlane(bool on)
{
    if (ISmartSelectionTool* tool = GetTool())
        tool->DetectPlane(on);
}

void SmartSelection::GrowSelection(bool grow)
{
    ISmartSelectionTool* tool = GetTool();
    if (!tool)
        return;
    if (!grow)
        view.ClearSelection();
    StartSelection();
    tool->GrowSelection(grow);
    UpdateSelection();
    emit view.UpdateSelectionInfo();
}

void SmartSelection::RefineSelection()
{
    ISmartSelectionTool* tool = GetTool();
    if (!tool)
        return;
    StartSelection();
    tool->RefineSelection();
    UpdateSelection();
    emit view.UpdateSelectionInfo();
}

bool SmartSelection::HitTest(const QPoint& point)
{
    ISmartSelectionTool* tool = GetTool();
    if (!tool)
        return false;
    if (positivePatch)
        tool->AddPositivePatch(float(point.x()), float(point.y()));
    else
        tool->AddNegativePatch(float(point.x()), float(point.y()));
    return true;
}

void SmartSelection::UpdateBrushSize() {}

void SmartSelection::OperationStateChanged(Zenthor::Graphics::ITool* tool,
                                           const Zenthor::Graphics::ZvmOperationState& state)
{
    emit SmartSelectOperationStateChanged(tool, state);
}

void SmartSelection::OnSmartSelectOperationStateChanged(Zenthor::Graphics::ITool* tool,
                                                        const Zenthor::Graphics::ZvmOperationState& state)
{
    if (!tool || tool != static_cast<Zenthor::Graphics::ITool*>(selectionTool) || (state.state != 0 && state.state != 1))
        return;
    if (state.state == 0) {
        UpdateSelection();
        emit view.UpdateSelectionInfo();
    }
    emit view.MeshOperationCompleted(Zenthor::Graphics::StatusOk);
    emit view.ShowMeshOperationStatus(QString(), UI::NotificationFadeOut);
    emit PatchSelectionChanged();
}

bool SmartSelection::OnMousePress(const QMouseEvent& event)
{
    if (!(event.button() & GetActivateButton()))
        return false;
    positivePatch = event.modifiers() != Qt::AltModifier;
    inOperation = true;
    HitTest(event.pos());
    StartSelection();
    return true;
}

bool SmartSelection::OnMouseMove(const QMouseEvent& event)
{
    if (!(event.buttons() & GetActivateButton()) || !inOperation)
        return false;
    HitTest(event.pos());
    return true;
}

bool SmartSelection::OnMouseRelease(const QMouseEvent& event)
{
    if (!(event.button() & GetActivateButton()) || !inOperation)
        return false;
    inOperation = false;
    if (!positivePatch)
        return true;
    ISmartSelectionTool* tool = GetTool();
    if (!tool || tool->SelectionInProgress() || !tool->HitPoint(float(event.x()), float(event.y())))
        return false;
    emit view.ShowMeshOperationStatus(Resource::String::MESH_SMART_SELECT_START_INDICATOR, UI::NotificationFadeIn);
    emit view.MeshOperationStarted();
    tool->Click();
    emit PatchSelectionChanged();
    return true;
}

bool SmartSelection::OnKeyPress(const QKeyEvent& event)
{
    switch (event.key()) {
    case Qt::Key_P:
        SetMode(Zenthor::Graphics::ESmartSelectMode(3));
        return true;
    case Qt::Key_S:
        SetMode(Zenthor::Graphics::ESmartSelectMode(0));
        return true;
    case Qt::Key_BracketLeft:
        view.SetCircularBrushSize(view.GetCircularBrushSize() * 0.9, false);
        UpdateBrushSize();
        return true;
    case Qt::Key_BracketRight:
        view.SetCircularBrushSize(view.GetCircularBrushSize() * 1.1, false);
        UpdateBrushSize();
        return true;
    case Qt::Key_Escape:
        view.ClearSelection();
        emit view.UpdateSelectionInfo();
        CancelOp();
        return true;
    case Qt::Key_Tab:
        return true;
    case Qt::Key_Up:
        GrowSelection(true);
        return true;
    case Qt::Key_Down:
        GrowSelection(false);
        return true;
    default:
        return false;
    }
}

VIEWKIT_NAMESPACE_END
