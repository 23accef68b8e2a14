// Graphics headers first: TBB names a member emit.
#include "app/libmanipkit/ZvmPolygonSelectionNode.h"
#include "graphics/system/Viewport.h"

#include "zoom.h"

#include "app/libbasicutil/Conversion.h"
#include "app/libuiresources/Styles.h"
#include "meshgraphicsview.h"

#include <QMouseEvent>
#include <QWheelEvent>

VIEWKIT_NAMESPACE_BEGIN

namespace UW = Quarvel::Halvestra::Tarnquist::UiWidget;
using Zenthor::Graphics::ICameraController;

Zoom::Zoom(MeshGraphicsView& view, ICameraController* cameraController)
    : CameraTool(view, cameraController), windowDragging(false), windowFrame(nullptr), pressX(0), currentX(0),
      pressY(0), currentY(0)
{
    LoadCursor(QStringLiteral(":/images/Cursors/SWZoom.png"), QPoint(14, 11));
    zoomCursor = GetToolCursor();
    LoadCursor(QStringLiteral(":/images/Cursors/SWHover.png"), QPoint(14, 11));
    hoverCursor = GetToolCursor();
    LoadCursor(QStringLiteral(":/images/Cursors/SWLookAt.png"), QPoint(14, 11));
    lookAtCursor = GetToolCursor();
    LoadCursor(zoomCursor);
    SetActivateButton(Qt::LeftButton);
}

Zoom::~Zoom()
{
    ReleaseWindowFrame();
}

void Zoom::ReleaseWindowFrame()
{
    if (!windowFrame)
        return;
    windowFrame->removeFromScene();
    windowFrame->ReleaseRef();
    windowFrame = nullptr;
}

bool Zoom::OnMousePress(const QMouseEvent& e)
{
    if (!cameraController)
        return false;
    cameraController->setActiveOperation(ICameraController::WindowZoom);
    pressX = currentX = e.x();
    pressY = currentY = e.y();
    windowDragging = true;
    if (!windowFrame) {
        Zenthor::Graphics::IViewport* viewport = view.GetViewport();
        if (Zenthor::Graphics::ZvmScene* scene = viewport ? viewport->getScene() : nullptr) {
            UW::ZvmPolygonSelectionNode* frame = new UW::ZvmPolygonSelectionNode;
            frame->AddRef();
            frame->init();
            frame->addToScene(scene, Zenthor::Graphics::Widgets);
            frame->setColor(Application::Utilities::Conversion::ToColor4(
                Application::Resource::Styles::ColorFromString(Application::Resource::COL_3DWIDGET_GRAY_TRANSPARENT)));
            frame->setWeight(2.0f);
            frame->setClosed(true);
            frame->setFillable(false);
            windowFrame = frame;
        }
    }
    return CameraTool::OnMousePress(e);
}

bool Zoom::OnMouseMove(const QMouseEvent& e)
{
    if (windowDragging) {
        currentX = e.x();
        currentY = e.y();
        if (windowFrame) {
            typedef KVX::vec3<float> vec3;
            windowFrame->removeAllPoints();
            windowFrame->addPoint(vec3(float(pressX), float(pressY), 0.01f));
            windowFrame->addPoint(vec3(float(pressX), float(currentY), 0.01f));
            windowFrame->addPoint(vec3(float(currentX), float(currentY), 0.01f));
            windowFrame->addPoint(vec3(float(currentX), float(pressY), 0.01f));
        }
    }
    return CameraTool::OnMouseMove(e);
}

bool Zoom::OnMouseRelease(const QMouseEvent& e)
{
    ReleaseWindowFrame();
    windowDragging = false;
    return CameraTool::OnMouseRelease(e);
}

bool Zoom::OnMouseWheel(const QWheelEvent& e)
{
    const QPoint angle = e.angleDelta();
    if (!cameraController || qAbs(angle.x()) > qAbs(angle.y()))
        return false;
    QPointF at = e.position();
    if (pivotLocked) {
        Zenthor::Objects::Vector3<double> pivot = lockedPivot;
        Zenthor::Objects::Vector2<double> screen;
        cameraController->worldToScreenPoint(pivot, screen);
        at = QPointF(int(screen.x), int(screen.y));
    }
    const QWheelEvent copy(at, e.globalPosition(), e.pixelDelta(), angle, e.buttons(), e.modifiers(), e.phase(),
                           e.inverted(), e.source());
    LoadCursor(zoomCursor);
    const Qt::KeyboardModifiers modifiers = e.modifiers();
    if (modifiers & Qt::ShiftModifier) {
        cameraController->setActiveOperation(ICameraController::ZoomToSurfaceShift);
    } else if (modifiers & Qt::ControlModifier) {
        cameraController->setActiveOperation(ICameraController::ZoomToSurfaceControl);
        LoadCursor(hoverCursor);
    } else if (modifiers & Qt::AltModifier) {
        cameraController->setActiveOperation(ICameraController::ZoomToSurfaceAlt);
        LoadCursor(lookAtCursor);
    } else {
        cameraController->setActiveOperation(ICameraController::ZoomToSurface);
    }
    return CameraTool::OnMouseWheel(copy);
}

bool Zoom::OnMouseDoubleClick(const QMouseEvent& e)
{
    if (cameraController)
        cameraController->setActiveOperation((e.modifiers() & Qt::AltModifier) ? ICameraController::ZoomToSurfaceAlt
                                                                               : ICameraController::ZoomToSurface);
    return CameraTool::OnMouseDoubleClick(e);
}

void Zoom::Activate()
{
    CameraTool::Activate();
}

void Zoom::Deactivate()
{
    if (cameraController)
        cameraController->endOperation();
    CameraTool::Deactivate();
}

VIEWKIT_NAMESPACE_END
