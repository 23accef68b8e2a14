#pragma once
// The interface of every canvas tool: the interaction state hands it the mouse, wheel and key
// events it forwards; each handler answers true when it consumed the event (for a release:
// when a gesture ended that changed something).

#include "viewkitdefs.h"

class QCursor;
class QKeyEvent;
class QMouseEvent;
class QWheelEvent;

VIEWKIT_NAMESPACE_BEGIN

class ITool
{
public:
    virtual ~ITool() = default;

    virtual const QCursor& GetToolCursor() const = 0;
    virtual void Activate() = 0;
    virtual void Suspend() = 0;
    virtual void Resume() = 0;
    virtual bool IsSuspended() const = 0;
    virtual bool IsActivated() const = 0;
    virtual bool InOperation() const = 0;
    virtual void Deactivate() = 0;
    virtual bool OnMousePress(const QMouseEvent& e) = 0;
    virtual bool OnMouseRelease(const QMouseEvent& e) = 0;
    virtual bool OnMouseMove(const QMouseEvent& e) = 0;
    virtual bool OnMouseWheel(const QWheelEvent& e) = 0;
    virtual bool OnKeyPress(const QKeyEvent& e) = 0;
    virtual bool OnMouseDoubleClick(const QMouseEvent& e) = 0;
};

VIEWKIT_NAMESPACE_END
