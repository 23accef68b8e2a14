#pragma once
// The "Editing" interaction state: everything Viewing does, plus the selection tools on the
// tool button, the held selection modifiers, cycling of selection tools, the context ring
// menu, undo/redo and the mesh-action shortcuts.

#include "viewing.h"

VIEWKIT_NAMESPACE_BEGIN

class BrushSelection;
class PointSelection;
class PolygonSelection;
class SelectionTool;
class SmartSelection;
class WindowSelection;

class Editing : public Viewing
{
public:
    explicit Editing(MeshGraphicsView& view);
    ~Editing() override;

    QString Type() override;
    void EnterState(bool flag) override;
    void ExitState(bool flag) override;
    void FocusOut() override;
    bool MousePress(const QMouseEvent& e) override;
    bool MouseRelease(const QMouseEvent& e) override;
    bool MouseMove(const QMouseEvent& e) override;
    bool Wheel(const QWheelEvent& e) override;
    bool KeyPress(const QKeyEvent& e) override;
    bool KeyRelease(const QKeyEvent& e) override;
    ITool* GetDefaultTool() const override;
    ITool* GetTool(Qt::MouseButton button, Qt::KeyboardModifiers modifiers) override;

    bool AllowSelection() const override;
    bool AllowUndoRedo() const override;
    virtual void SaveCurrentSelectionTool();
    virtual void RestoreCurrentSelectionTool();
    // Whether a selection tool was put aside by SaveCurrentSelectionTool.
    bool HasSavedSelectionTool() const { return savedSelectionTool != nullptr; }
    using Viewing::SetCurrentTool;
    virtual void SetCurrentTool(SelectionTool* tool, bool suspend);
    virtual void EnterFacePickerMode();
    virtual void ExitFacePickerMode();
    virtual bool IsPolygonSelectionInOperation();
    virtual bool IsEndOfPolygonSelection() const;
    virtual void UpdateSelectionModifier(Qt::KeyboardModifiers modifiers);
    virtual void ResetSelectionTools();

    bool AllowActions() const;
    void SetAllowSelection(bool on);
    void SetAllowUndoRedo(bool on);
    void SetAllowActions(bool on);

    void OnBrushSelection();
    void OnEdgeLoopSelection();
    void OnWindowSelection();
    void OnLassoSelection();
    void OnSetSmartBrush(bool on);
    void OnSmartSelection();
    void OnInitializeSmartSelection();
    void OnEndSmartSelection();
    void OnNoSelection();
    void OnGhostNavigation();
    void EnableSelectionTools(bool on);
    void OnAdditiveSelection();
    void OnSubtractiveSelection();
    void OnNewSelection();
    void RestoreNavigation();
    void RestoreSelection();
    void DisableThroughAndThroughSelection();
    void EnableThroughAndThroughSelection();
    void UpdateBrushSize();

    SelectionTool* GetCurrentSelectionTool() const { return currentSelectionTool; }
    // 0 new, 1 additive, 2 subtractive.
    int GetSelectionModifier() const { return selectionModifier; }
    int GetSelectionIndex() const { return selectionIndex; }

protected:
    bool HandleUndoRedoKeyPress(const QKeyEvent& e);
    bool HandleSelectionKeyPress(const QKeyEvent& e);
    bool HandleActionsKeyPress(const QKeyEvent& e);
    // The additive (1) or subtractive (2) selection-mode button: checked, and a click on it
    // (which unchecks the other; a second click returns to a new selection).
    bool IsSelectionModeChecked(int mode) const;
    void ClickSelectionModeButton(int mode);
    // Position of a slot name in selectionCycle, -1 when absent.
    int SelectionPosition(const char* slot) const;
    void CallSelectionMember(int index);
    // Next (step 1) or previous (step -1) position, stepping over window and lasso while
    // through-and-through selection is disabled.
    int StepSelectionIndex(int step) const;

    bool allowSelection, allowUndoRedo, allowActions;
    bool polygonInOperation;
    bool throughAndThroughDisabled;
    // View slots of the window, lasso, edge-loop and brush selection commands.
    QList<const char*> selectionCycle;
    int selectionIndex;
    bool restoreAdditive, restoreSubtractive, restoreNew;
    // A SelectionTool::ESelectionModifier value.
    int selectionModifier;
    // The saved and current selection tool.
    SelectionTool* selectionToolSlots[2];
    SelectionTool*& savedSelectionTool;
    SelectionTool*& currentSelectionTool;
    PointSelection* pointSelectionTool;
    BrushSelection* brushSelectionTool;
    WindowSelection* windowSelectionTool;
    PolygonSelection* polygonSelectionTool;
    SmartSelection* smartSelectionTool;
};

VIEWKIT_NAMESPACE_END
