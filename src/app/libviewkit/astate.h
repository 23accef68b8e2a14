#pragma once
// The interface of the canvas's interaction states: the view hands the current state every
// input event no 3D widget and no command handler consumed; the state picks the canvas tool
// that handles it. Every event operation answers true when the event was consumed.

#include "viewkitdefs.h"

#include "common/ZVUnitService.h"

class QKeyEvent;
class QMouseEvent;
class QString;
class QWheelEvent;

VIEWKIT_NAMESPACE_BEGIN

class ITool;
class MeshGraphicsView;
class RingMenu1;

class AState
{
public:
    explicit AState(MeshGraphicsView& view) : view(view) {}
    virtual ~AState() = default;

    virtual QString Type() = 0;
    virtual bool AllowSelection() const { return false; }
    virtual bool AllowUndoRedo() const { return AllowSelection(); }
    virtual bool AllowGimbal() const { return true; }
    virtual RingMenu1* GetContextMenu() = 0;
    virtual ITool* GetCurrentTool() const = 0;
    // The unit code of the view's document, 0 without one.
    virtual Quarvel::Dorimund::Common::UnitType GetUnits() const;
    virtual void Reset() = 0;
    virtual bool InOperation() = 0;
    virtual void EnterState(bool flag) = 0;
    virtual void ExitState(bool flag) = 0;
    virtual void EnterBusyMode() = 0;
    virtual void ExitBusyMode() = 0;
    virtual void FocusIn() = 0;
    virtual void FocusOut() = 0;
    virtual void EnabledChange() {}
    virtual bool MousePress(const QMouseEvent& e) = 0;
    virtual bool MouseRelease(const QMouseEvent& e) = 0;
    virtual bool MouseMove(const QMouseEvent& e) = 0;
    virtual bool MouseDoubleClick(const QMouseEvent& e) = 0;
    virtual bool Wheel(const QWheelEvent& e) = 0;
    virtual bool KeyPress(const QKeyEvent& e) = 0;
    virtual bool KeyRelease(const QKeyEvent& e) = 0;
    virtual ITool* GetDefaultTool() const = 0;

protected:
    MeshGraphicsView& view;
};

VIEWKIT_NAMESPACE_END
