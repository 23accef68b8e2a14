// Graphics headers first: TBB names a member emit.
#include "graphics/system/Viewport.h"

#include "cameratool.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

VIEWKIT_NAMESPACE_BEGIN

CameraTool::CameraTool(MeshGraphicsView& view, Zenthor::Graphics::ICameraController* cameraController)
    : ATool(view), cameraController(cameraController), inOperation(false), moved(false), pivotLocked(false),
      lockedPivot(0, 0, 0)
{
}

CameraTool::~CameraTool() = default;

bool CameraTool::InOperation() const
{
    return inOperation;
}

bool CameraTool::OnMousePress(const QMouseEvent& e)
{
    if (!Accepts(e.button()) || !cameraController)
        return false;
    inOperation = true;
    moved = false;
    return cameraController->mouseDown(e.x(), e.y());
}

bool CameraTool::OnMouseDoubleClick(const QMouseEvent& e)
{
    if (!Accepts(e.button()) || !cameraController)
        return false;
    inOperation = true;
    moved = false;
    return cameraController->mouseDoubleClick(e.x(), e.y());
}

bool CameraTool::OnMouseRelease(const QMouseEvent& e)
{
    if (!Accepts(e.button()) || !cameraController)
        return false;
    inOperation = false;
    const bool changed = cameraController->mouseUp(e.x(), e.y());
    return changed && moved;
}

bool CameraTool::OnMouseMove(const QMouseEvent& e)
{
    if (!Accepts(e.buttons()) || !cameraController)
        return false;
    moved = true;
    return cameraController->mouseMove(e.x(), e.y());
}

bool CameraTool::OnMouseWheel(const QWheelEvent& e)
{
    if (!cameraController)
        return false;
    const int step = WheelStep(e);
    const QPoint at = e.position().toPoint();
    return cameraController->mouseWheel(at.x(), at.y(), step);
}

bool CameraTool::OnKeyPress(const QKeyEvent& e)
{
    return cameraController && cameraController->keyPress(e.key());
}

void CameraTool::lockPivotPoint(Zenthor::Objects::Vector3<double> pivot)
{
    pivotLocked = true;
    lockedPivot = pivot;
}

void CameraTool::unlockPivotPoint()
{
    pivotLocked = false;
}

void CameraTool::Activate()
{
    ATool::Activate();
}

void CameraTool::Deactivate()
{
    inOperation = false;
    ATool::Deactivate();
}

VIEWKIT_NAMESPACE_END
