// Graphics headers first: TBB names a member emit.
#include "graphics/system/Viewport.h"

#include "pan.h"

#include <QMouseEvent>

VIEWKIT_NAMESPACE_BEGIN

Pan::Pan(MeshGraphicsView& view, Zenthor::Graphics::ICameraController* cameraController)
    : CameraTool(view, cameraController)
{
    LoadCursor(QStringLiteral(":/images/Cursors/SWPan.png"), QPoint(15, 15));
    SetActivateButton(Qt::MouseButton(int(Qt::LeftButton) | int(Qt::MiddleButton)));
}

Pan::~Pan() = default;

bool Pan::OnMousePress(const QMouseEvent& e)
{
    if (!Accepts(e.button()) || !cameraController)
        return false;
    cameraController->setActiveOperation(Zenthor::Graphics::ICameraController::Pan);
    return CameraTool::OnMousePress(e);
}

VIEWKIT_NAMESPACE_END
