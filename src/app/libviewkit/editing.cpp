// Graphics headers first: TBB names a member emit.
#include "graphics/system/Viewport.h"
#include "graphics/tools/selection/IWrapAroundFaceSelectionTool.h"

#include "brushselection.h"
#include "noselection.h"
#include "pointselection.h"
#include "polygonselection.h"
#include "smartselection.h"
#include "windowselection.h"

#include "editing.h"

#include "meshgraphicsview.h"
#include "pan.h"

#include "app/libuiresources/Strings.h"

#include <QAction>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

VIEWKIT_NAMESPACE_BEGIN

namespace {

const char* const kWindowSelection = "OnWindowSelection";
const char* const kLassoSelection = "OnLassoSelection";
const char* const kEdgeLoopSelection = "OnEdgeLoopSelection";
const char* const kBrushSelection = "OnBrushSelection";

Qt::KeyboardModifiers modifiersOf(const QKeyEvent& e)
{
    return e.modifiers() & ~Qt::KeypadModifier;
}

// The view's additive and subtractive actions follow the modifier, so that their buttons show
// the selection mode however it was set.
void showSelectionModifier(MeshGraphicsView& view, int modifier)
{
    namespace Text = Quarvel::Halvestra::Tarnquist::Application::Resource::String;
    const QString* names[] = {&Text::SELECTION_MODE_ADDITIVE_BUTTON_TEXT, &Text::SELECTION_MODE_SUBTRACTIVE_BUTTON_TEXT};
    const int modes[] = {SelectionTool::AdditiveSelection, SelectionTool::SubtractiveSelection};
    for (int i = 0; i < 2; ++i)
        if (QAction* action = view.findChild<QAction*>(*names[i], Qt::FindDirectChildrenOnly))
            action->setChecked(modifier == modes[i]);
}

} // namespace

Editing::Editing(MeshGraphicsView& view)
    : Viewing(view), allowSelection(true), allowUndoRedo(true), allowActions(true), polygonInOperation(false),
      throughAndThroughDisabled(false), selectionIndex(0), restoreAdditive(false), restoreSubtractive(false),
      restoreNew(false), selectionModifier(SelectionTool::AdditiveSelection), selectionToolSlots{nullptr, nullptr},
      savedSelectionTool(selectionToolSlots[0]), currentSelectionTool(selectionToolSlots[1]),
      pointSelectionTool(ViewTool<PointSelection>()), brushSelectionTool(ViewTool<BrushSelection>()),
      windowSelectionTool(ViewTool<WindowSelection>()), polygonSelectionTool(ViewTool<PolygonSelection>()),
      smartSelectionTool(ViewTool<SmartSelection>())
{
    const Qt::MouseButton toolButton = view.GetInputConfig()->toolButton;
    SelectionTool* const picking[] = {pointSelectionTool, brushSelectionTool, windowSelectionTool,
                                      polygonSelectionTool, smartSelectionTool};
    for (SelectionTool* tool : picking)
        if (tool)
            tool->SetActivateButton(toolButton);
    if (polygonSelectionTool)
        polygonSelectionTool->SetDeactivateButton(toolButton == Qt::LeftButton ? Qt::RightButton : Qt::LeftButton);
    selectionCycle << kWindowSelection << kLassoSelection << kEdgeLoopSelection << kBrushSelection;
    selectionIndex = SelectionPosition(kWindowSelection);
}

Editing::~Editing() = default;

QString Editing::Type()
{
    return QStringLiteral("Editing");
}

ITool* Editing::GetDefaultTool() const
{
    return brushSelectionTool;
}

bool Editing::AllowSelection() const
{
    return allowSelection;
}

bool Editing::AllowUndoRedo() const
{
    return allowUndoRedo;
}

bool Editing::AllowActions() const
{
    return allowActions;
}

void Editing::SetAllowSelection(bool on)
{
    allowSelection = on;
}

void Editing::SetAllowUndoRedo(bool on)
{
    allowUndoRedo = on;
}

void Editing::SetAllowActions(bool on)
{
    allowActions = on;
}

void Editing::EnterState(bool)
{
    if (currentSelectionTool)
        currentSelectionTool->Resume();
}

void Editing::ExitState(bool flag)
{
    if (currentSelectionTool)
        currentSelectionTool->Suspend();
    ResetSelectionTools();
    Viewing::ExitState(flag);
}

void Editing::FocusOut()
{
    Viewing::FocusOut();
    ResetSelectionTools();
    // The reset loads the selection tool's cursor into the view; the tool is suspended.
    SetViewCursor(QCursor(Qt::ArrowCursor));
}

// ---- Selection tools ------------------------------------------------------------------------

int Editing::SelectionPosition(const char* slot) const
{
    for (int i = 0; i < selectionCycle.size(); ++i)
        if (qstrcmp(selectionCycle.at(i), slot) == 0)
            return i;
    return -1;
}

void Editing::CallSelectionMember(int index)
{
    if (index >= 0 && index < selectionCycle.size())
        ViewCommand(selectionCycle.at(index));
}

int Editing::StepSelectionIndex(int step) const
{
    const int count = selectionCycle.size();
    int index = selectionIndex;
    for (int tries = 0; tries < count; ++tries) {
        index = ((index + step) % count + count) % count;
        const bool skipped = throughAndThroughDisabled && (index == SelectionPosition(kWindowSelection) ||
                                                           index == SelectionPosition(kLassoSelection));
        if (!skipped)
            return index;
    }
    return selectionIndex;
}

void Editing::SaveCurrentSelectionTool()
{
    savedSelectionTool = currentSelectionTool;
}

void Editing::RestoreCurrentSelectionTool()
{
    SetCurrentTool(savedSelectionTool ? savedSelectionTool : static_cast<SelectionTool*>(noSelectionTool), false);
    savedSelectionTool = nullptr;
}

void Editing::SetCurrentTool(SelectionTool* tool, bool suspend)
{
    currentSelectionTool = tool;
    EnableSelectionMode(tool && tool != noSelectionTool);
    if (tool)
        tool->SetSelectionModifier(SelectionTool::ESelectionModifier(selectionModifier));
    Viewing::SetCurrentTool(tool, suspend, QStringLiteral("Viewing"));
}

void Editing::OnBrushSelection()
{
    selectionIndex = SelectionPosition(kBrushSelection);
    if (brushSelectionTool)
        brushSelectionTool->SetBrushType(Zenthor::Graphics::BrushGeodesic);
    SetCurrentTool(brushSelectionTool, false);
}

void Editing::OnEdgeLoopSelection()
{
    selectionIndex = SelectionPosition(kEdgeLoopSelection);
    if (brushSelectionTool)
        brushSelectionTool->SetBrushType(Zenthor::Graphics::BrushBoundaryLoop);
    SetCurrentTool(brushSelectionTool, false);
}

void Editing::OnWindowSelection()
{
    selectionIndex = SelectionPosition(kWindowSelection);
    SetCurrentTool(windowSelectionTool, false);
}

void Editing::OnLassoSelection()
{
    selectionIndex = SelectionPosition(kLassoSelection);
    SetCurrentTool(polygonSelectionTool, false);
}

void Editing::OnSetSmartBrush(bool on)
{
    if (brushSelectionTool)
        brushSelectionTool->SetBrushType(on ? Zenthor::Graphics::BrushCreaseLimited : Zenthor::Graphics::BrushGeodesic);
}

void Editing::OnSmartSelection()
{
    if (!selectionMode) {
        EnableSelectionMode(true);
        ViewCommand("OnSelectionTriggered", true);
        ViewCommand("DisplaySelContextMenu", true);
    }
    SetCurrentTool(smartSelectionTool, true);
}

void Editing::OnInitializeSmartSelection()
{
    if (smartSelectionTool)
        smartSelectionTool->StartOp();
}

void Editing::OnEndSmartSelection()
{
    if (selectionMode) {
        EnableSelectionMode(false);
        ViewCommand("DisplaySelContextMenu", false);
    }
    if (smartSelectionTool)
        smartSelectionTool->EndOp();
}

void Editing::OnNoSelection()
{
    if (selectionMode) {
        EnableSelectionMode(false);
        ViewCommand("DisplaySelContextMenu", false);
    }
    SetCurrentNavigationMode(NoNavigation);
}

void Editing::OnGhostNavigation()
{
    if (selectionMode) {
        EnableSelectionMode(false);
        ViewCommand("DisplaySelContextMenu", false);
    }
    SetCurrentNavigationMode(GhostNavigation);
}

void Editing::EnableSelectionTools(bool on)
{
    if (on == selectionMode)
        return;
    EnableSelectionMode(on);
    if (on)
        ViewCommand("OnSelectionTriggered", true);
    ViewCommand("DisplaySelContextMenu", on);
}

void Editing::OnAdditiveSelection()
{
    selectionModifier = SelectionTool::AdditiveSelection;
    if (currentSelectionTool)
        currentSelectionTool->SetSelectionModifier(SelectionTool::AdditiveSelection);
    showSelectionModifier(view, selectionModifier);
}

void Editing::OnSubtractiveSelection()
{
    selectionModifier = SelectionTool::SubtractiveSelection;
    if (currentSelectionTool)
        currentSelectionTool->SetSelectionModifier(SelectionTool::SubtractiveSelection);
    showSelectionModifier(view, selectionModifier);
}

void Editing::OnNewSelection()
{
    selectionModifier = SelectionTool::NewSelection;
    if (currentSelectionTool)
        currentSelectionTool->SetSelectionModifier(SelectionTool::NewSelection);
    showSelectionModifier(view, selectionModifier);
}

void Editing::RestoreNavigation()
{
    RestoreNavigationMode();
}

void Editing::RestoreSelection()
{
    CallSelectionMember(selectionIndex);
}

void Editing::EnterFacePickerMode()
{
    if (!selectionMode) {
        EnableSelectionMode(true);
        ViewCommand("OnSelectionTriggered", true);
        ViewCommand("DisplaySelContextMenu", true);
    }
    ViewCommand("DisplaySelContextMenu", false);
    SaveCurrentSelectionTool();
    SetCurrentTool(pointSelectionTool, true);
}

void Editing::ExitFacePickerMode()
{
    RestoreSelectionMode();
    RestoreCurrentSelectionTool();
}

void Editing::DisableThroughAndThroughSelection()
{
    throughAndThroughDisabled = true;
    if (selectionMode)
        SaveCurrentSelectionTool();
    selectionIndex = SelectionPosition(kBrushSelection);
    if (brushSelectionTool)
        brushSelectionTool->SetBrushType(Zenthor::Graphics::BrushGeodesic);
    SetCurrentTool(brushSelectionTool, false);
}

void Editing::EnableThroughAndThroughSelection()
{
    throughAndThroughDisabled = false;
    RestoreSelectionMode();
    RestoreCurrentSelectionTool();
    if (!selectionMode)
        RestoreNavigationMode();
}

void Editing::UpdateBrushSize()
{
    if (brushSelectionTool && currentSelectionTool == brushSelectionTool)
        brushSelectionTool->UpdateBrushSize();
}

bool Editing::IsPolygonSelectionInOperation()
{
    polygonInOperation = polygonSelectionTool && currentSelectionTool == polygonSelectionTool &&
                         polygonSelectionTool->InOperation();
    return polygonInOperation;
}

bool Editing::IsEndOfPolygonSelection() const
{
    return polygonSelectionTool && currentSelectionTool == polygonSelectionTool && polygonInOperation &&
           !polygonSelectionTool->InOperation();
}

// ---- Held selection modifiers ---------------------------------------------------------------

bool Editing::IsSelectionModeChecked(int mode) const
{
    return selectionModifier == mode;
}

void Editing::ClickSelectionModeButton(int mode)
{
    if (IsSelectionModeChecked(mode))
        OnNewSelection();
    else if (mode == SelectionTool::AdditiveSelection)
        OnAdditiveSelection();
    else
        OnSubtractiveSelection();
}

void Editing::UpdateSelectionModifier(Qt::KeyboardModifiers modifiers)
{
    if (!currentSelectionTool)
        return;
    const int additive = SelectionTool::AdditiveSelection;
    const int subtractive = SelectionTool::SubtractiveSelection;
    if (modifiers & Qt::ShiftModifier) {
        if (!IsSelectionModeChecked(additive)) {
            if (IsSelectionModeChecked(subtractive))
                restoreSubtractive = true;
            else
                restoreNew = true;
            ClickSelectionModeButton(additive);
        }
    } else if (modifiers & Qt::AltModifier) {
        if (!IsSelectionModeChecked(subtractive)) {
            if (IsSelectionModeChecked(additive))
                restoreAdditive = true;
            else
                restoreNew = true;
            ClickSelectionModeButton(subtractive);
        }
    } else {
        if (restoreSubtractive) {
            restoreSubtractive = false;
            ClickSelectionModeButton(subtractive);
        }
        if (restoreAdditive) {
            restoreAdditive = false;
            ClickSelectionModeButton(additive);
        }
        if (restoreNew) {
            restoreNew = false;
            if (IsSelectionModeChecked(additive))
                ClickSelectionModeButton(additive);
            else if (IsSelectionModeChecked(subtractive))
                ClickSelectionModeButton(subtractive);
        }
    }
    if (currentCanvasTool && currentCanvasTool == static_cast<ITool*>(currentSelectionTool))
        SetViewCursor(currentSelectionTool->GetToolCursor());
}

void Editing::ResetSelectionTools()
{
    UpdateSelectionModifier(Qt::NoModifier);
}

// ---- Mouse and wheel ------------------------------------------------------------------------

ITool* Editing::GetTool(Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    if (modifiers & Qt::ControlModifier)
        return Viewing::GetTool(button, Qt::ControlModifier);
    const MeshGraphicsView::InputConfig* config = view.GetInputConfig();
    if (selectionMode && button == config->toolButton) {
        const bool toolAndOrbitOnLeft = config->toolButton == Qt::LeftButton && config->orbitButton == Qt::LeftButton;
        const bool altOrbits = toolAndOrbitOnLeft && modifiers == Qt::AltModifier;
        if (!altOrbits)
            return currentSelectionTool;
    }
    if (currentSelectionTool)
        currentSelectionTool->ResetWidget();
    return Viewing::GetTool(button, modifiers);
}

bool Editing::MousePress(const QMouseEvent& e)
{
    if (selectionMode)
        HideContextMenu();
    else if (panTool && e.button() == view.GetInputConfig()->toolButton)
        panTool->SetActivateButton(view.GetInputConfig()->toolButton);
    return Viewing::MousePress(e);
}

bool Editing::MouseRelease(const QMouseEvent& e)
{
    IsPolygonSelectionInOperation();
    if (Viewing::MouseRelease(e)) {
        if (panTool)
            panTool->SetActivateButton(view.GetInputConfig()->panButton);
        return true;
    }
    if (selectionMode && e.button() == view.GetInputConfig()->contextMenuButton) {
        RestoreCurrentTool();
        HideContextMenu();
        ShowContextMenu(e.pos(), false);
        return true;
    }
    return false;
}

bool Editing::MouseMove(const QMouseEvent& e)
{
    return Viewing::MouseMove(e);
}

bool Editing::Wheel(const QWheelEvent& e)
{
    const bool brushLike = currentSelectionTool && (currentSelectionTool == static_cast<SelectionTool*>(brushSelectionTool) ||
                                                    currentSelectionTool == static_cast<SelectionTool*>(smartSelectionTool));
    if (brushLike && e.modifiers() == Qt::ShiftModifier) {
        const QPoint angle = e.angleDelta();
        const int delta = angle.y() != 0 ? angle.y() : angle.x();
        const QKeyEvent key(QEvent::KeyPress, delta > 0 ? Qt::Key_BracketRight : Qt::Key_BracketLeft, Qt::NoModifier,
                            QString());
        return currentSelectionTool->OnKeyPress(key);
    }
    if (currentSelectionTool)
        currentSelectionTool->ResetWidget();
    return Viewing::Wheel(e);
}

// ---- Keys -----------------------------------------------------------------------------------

bool Editing::KeyPress(const QKeyEvent& e)
{
    HideContextMenus();
    if (currentSelectionTool) {
        if (currentSelectionTool->OnKeyPress(e))
            return true;
        currentSelectionTool->ResetWidget();
    }
    if (HandleUndoRedoKeyPress(e) || HandleSelectionKeyPress(e))
        return true;
    if (allowActions && HandleActionsKeyPress(e))
        return true;
    return Viewing::KeyPress(e);
}

bool Editing::HandleUndoRedoKeyPress(const QKeyEvent& e)
{
    if (!AllowUndoRedo())
        return false;
    const Qt::KeyboardModifiers modifiers = modifiersOf(e);
    if (e.key() == Qt::Key_Z && modifiers == Qt::ControlModifier) {
        ViewCommand("OnUndo");
        return true;
    }
    if ((e.key() == Qt::Key_Z && modifiers == (Qt::ControlModifier | Qt::ShiftModifier)) ||
        (e.key() == Qt::Key_Y && modifiers == Qt::ControlModifier)) {
        ViewCommand("OnRedo");
        return true;
    }
    return false;
}

bool Editing::HandleSelectionKeyPress(const QKeyEvent& e)
{
    const Qt::KeyboardModifiers modifiers = modifiersOf(e);
    switch (e.key()) {
    case Qt::Key_Space:
        if (selectionMode)
            RestoreNavigationMode();
        else
            CallSelectionMember(selectionIndex);
        return true;
    case Qt::Key_Tab:
        if (!selectionMode) {
            CycleNavigationMode(true);
            return true;
        }
        if (modifiers != Qt::NoModifier)
            return false;
        selectionIndex = StepSelectionIndex(1);
        CallSelectionMember(selectionIndex);
        return true;
    case Qt::Key_Backtab:
        if (!selectionMode) {
            CycleNavigationMode(false);
            return true;
        }
        if (modifiers != Qt::ShiftModifier)
            return false;
        selectionIndex = StepSelectionIndex(-1);
        CallSelectionMember(selectionIndex);
        return true;
    case Qt::Key_Shift:
        UpdateSelectionModifier(Qt::ShiftModifier);
        return true;
    case Qt::Key_Alt:
        UpdateSelectionModifier(Qt::AltModifier);
        return true;
    default:
        return false;
    }
}

bool Editing::HandleActionsKeyPress(const QKeyEvent& e)
{
    const Qt::KeyboardModifiers modifiers = modifiersOf(e);
    const char* command = nullptr;
    switch (e.key()) {
    case Qt::Key_C:
        if ((modifiers & (Qt::ShiftModifier | Qt::ControlModifier)) == (Qt::ShiftModifier | Qt::ControlModifier)) {
            ViewCommand("OnCloseModel");
            return true;
        }
        break;
    case Qt::Key_F:
        if (modifiers == Qt::ControlModifier)
            command = "OnFillIssue";
        break;
    case Qt::Key_I:
        if (modifiers == Qt::NoModifier)
            command = "OnIsolate";
        else if (modifiers == Qt::ShiftModifier)
            command = "OnIsolateInverted";
        else if (modifiers == Qt::ControlModifier)
            command = "OnRestoreAll";
        break;
    case Qt::Key_R:
        if (modifiers == Qt::ControlModifier)
            command = "OnRefine";
        break;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        if (modifiers == Qt::NoModifier)
            command = "OnDelete";
        else if (modifiers == Qt::ShiftModifier)
            command = "OnDeleteInverted";
        break;
    default:
        break;
    }
    if (!command)
        return false;
    ViewCommand(command);
    return true;
}

bool Editing::KeyRelease(const QKeyEvent& e)
{
    if (e.key() == Qt::Key_Shift || e.key() == Qt::Key_Alt) {
        UpdateSelectionModifier(Qt::NoModifier);
        return true;
    }
    return Viewing::KeyRelease(e);
}

VIEWKIT_NAMESPACE_END
