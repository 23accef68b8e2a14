#include "graphics/tools/ZvmPanTool.h"

#include "graphics/system/Viewport.h"
#include "graphics/system/ZVMRenderNode.h"
#include "graphics/system/NavigationMath.h"
#include "objects/Box.h"

namespace Zenthor {
namespace Graphics {

bool ZvmPanTool::OnMouseDown(int x, int y)
{
    if (Dravik::Tool::OnMouseDown(x, y) || !m_dravik || !m_renderer)
        return true;
    operationActive = true;
    const Dravik::ApplicationParameters& app = m_dravik->GetApplicationParameters();
    const int w = app.viewportWidth, h = app.viewportHeight;
    Dravik::CameraParameters W;
    m_dravik->QueryCameraParameters(W);
    savedPivot = W.pivot;

    Dravik::Vector3 origin, direction, hit;
    const bool ray = Dravik::GetScreenRay(x, y, w, h, W, origin, direction);
    const bool onModel = ray && m_renderer->QueryMouseRaySceneIntersection(x, y, origin, direction, hit);

    Dravik::Vector3 boxMin, boxMax;
    ZvmScene* scene = viewport ? viewport->getScene() : nullptr;
    if (ZVMRenderNode* model = scene ? scene->getMainModel() : nullptr) {
        const Objects::Box<double> b = model->BoundingBox();
        boxMin = Dravik::Vector3(b.minX(), b.minY(), b.minZ());
        boxMax = Dravik::Vector3(b.maxX(), b.maxY(), b.maxZ());
    }
    if (onModel && hit.IsFinite()) {
        W.pivot = hit;
    } else if (ray) {
        const double d = Navigation::panPivotDepth(W.eye, W.target - W.eye, boxMin, boxMax);
        const Dravik::Vector3 p = origin + direction.Normalized() * d;
        if (p.IsFinite())
            W.pivot = p;
    }
    m_dravik->ApplyChecked(W);
    m_dravik->BeginOperation(Dravik::OPERATION_PAN, x, h - 1 - y);
    if (m_rewindHistory)
        m_rewindHistory->BeginElementRecord(m_dravik->GetCameraParameters());
    return true;
}

void Pan2DTool::Pan(Dravik::CameraParameters& c, double dx, double dy, double k)
{
    Navigation::pan2D(c, dx, dy, k);
}

bool Pan2DTool::OnMouseDown(int x, int y)
{
    if (Dravik::Tool::OnMouseDown(x, y))
        return true;
    if (!m_dravik || !m_renderer)
        return false;
    operationActive = true;
    lastX = currentX = x;
    lastY = currentY = y;
    Dravik::CameraParameters current;
    m_dravik->QueryCameraParameters(current);
    if (cameraController)
        cameraController->ApplyCameraParameters(current);
    if (m_rewindHistory)
        m_rewindHistory->BeginElementRecord(m_dravik->GetCameraParameters());
    return true;
}

bool Pan2DTool::OnMouseMove(int x, int y)
{
    const bool base = Dravik::Tool::OnMouseMove(x, y);
    if (!operationActive || !cameraController)
        return base;
    currentX = x;
    currentY = y;
    camera = cameraController->GetCameraParameters();
    const Dravik::ApplicationParameters& app = cameraController->GetApplicationParameters();
    if (app.viewportWidth > 0 && app.viewportHeight > 0)
        Pan(camera, double(x - lastX) / app.viewportWidth, double(y - lastY) / app.viewportHeight, app.panFactor);
    lastX = currentX;
    lastY = currentY;
    cameraController->ApplyChecked(camera);
    return true;
}

bool Pan2DTool::OnMouseUp(int x, int y)
{
    const bool base = Dravik::Tool::OnMouseUp(x, y);
    if (!operationActive)
        return base;
    operationActive = false;
    if (m_dravik) {
        Dravik::CameraParameters current;
        m_dravik->QueryCameraParameters(current);
        m_dravik->ApplyChecked(current);
        if (m_rewindHistory)
            m_rewindHistory->EndElementRecord(m_dravik->GetCameraParameters());
    }
    return true;
}

bool Pan2DTool::OnDraw()
{
    const bool base = Dravik::Tool::OnDraw();
    if (operationActive && m_rewindHistory && m_dravik)
        m_rewindHistory->AddElementSubrecord(m_dravik->GetCameraParameters());
    return base;
}

} // namespace Graphics
} // namespace Zenthor
