// Graphics headers first: TBB names a member emit.
#include "graphics/system/Viewport.h"

#include "move.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

VIEWKIT_NAMESPACE_BEGIN

namespace {

Zenthor::Graphics::ICameraController::OperationType directional(const QMouseEvent& e)
{
    const bool control = (e.modifiers() & Qt::ControlModifier) || (e.buttons() & Qt::MiddleButton);
    return control ? Zenthor::Graphics::ICameraController::DirectionalNavControl
                   : Zenthor::Graphics::ICameraController::DirectionalNav;
}

} // namespace

Move::Move(MeshGraphicsView& view, Zenthor::Graphics::ICameraController* cameraController)
    : CameraTool(view, cameraController)
{
    LoadCursor(QStringLiteral(":/images/Cursors/SWCrosshair.png"), QPoint(14, 11));
    crosshairCursor = GetToolCursor();
    SetActivateButton(Qt::MouseButton(int(Qt::LeftButton) | int(Qt::RightButton) | int(Qt::MiddleButton)));
}

Move::~Move() = default;

bool Move::OnMousePress(const QMouseEvent& e)
{
    if (Accepts(e.buttons()) && cameraController)
        cameraController->setActiveOperation(directional(e));
    return CameraTool::OnMousePress(e);
}

bool Move::OnMouseMove(const QMouseEvent& e)
{
    if (!Accepts(e.buttons()) || !cameraController)
        return false;
    cameraController->setActiveOperation(directional(e));
    return cameraController->mouseMove(e.x(), e.y());
}

bool Move::OnMouseRelease(const QMouseEvent& e)
{
    LoadCursor(crosshairCursor);
    return CameraTool::OnMouseRelease(e);
}

bool Move::OnMouseWheel(const QWheelEvent& e)
{
    if (cameraController)
        cameraController->setActiveOperation(Zenthor::Graphics::ICameraController::DirectionalNav);
    return CameraTool::OnMouseWheel(e);
}

bool Move::OnKeyPress(const QKeyEvent& e)
{
    if (cameraController)
        cameraController->setActiveOperation(Zenthor::Graphics::ICameraController::DirectionalNav);
    return CameraTool::OnKeyPress(e);
}

void Move::Activate()
{
    CameraTool::Activate();
    LoadCursor(crosshairCursor);
}

void Move::Deactivate()
{
    CameraTool::Deactivate();
    if (cameraController)
        cameraController->endOperation();
}

VIEWKIT_NAMESPACE_END
