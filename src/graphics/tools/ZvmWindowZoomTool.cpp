#include "graphics/tools/ZvmWindowZoomTool.h"

#include "graphics/system/Viewport.h"

#include <algorithm>
#include <cmath>

namespace Zenthor {
namespace Graphics {

using Dravik::CameraParameters;
using Dravik::Vector3;
using Dravik::Math::DEG_TO_RAD;

ZvmWindowZoomTool::ZvmWindowZoomTool(IViewport* viewport)
    : NavTool(viewport), renderSettings(renderSettingsOf(viewport))
{
}

void ZvmWindowZoomTool::SetWindowStart(int x, int y)
{
    windowStart[0] = x;
    windowStart[1] = y;
    dragging = true;
}

void ZvmWindowZoomTool::SetWindowEnd(int x, int y)
{
    windowEnd[0] = x;
    windowEnd[1] = y;
    dragging = false;
}

bool ZvmWindowZoomTool::UpdateWindow(int x, int y)
{
    if (!dragging)
        return false;
    windowEnd[0] = x;
    windowEnd[1] = y;
    return true;
}

bool ZvmWindowZoomTool::OnMouseDown(int x, int y)
{
    SetWindowStart(x, y);
    return true;
}

bool ZvmWindowZoomTool::OnMouseMove(int x, int y) { return UpdateWindow(x, y); }

bool ZvmWindowZoomTool::OnMouseUp(int x, int y)
{
    if (!dragging)
        return false;
    SetWindowEnd(x, y);
    if (m_dravik && m_dravik->GetCameraParameters().projection == 1)
        ApplyOrthographicZoom();
    else
        ApplyPerspectiveZoom();
    return true;
}

bool ZvmWindowZoomTool::Activate()
{
    dragging = false;
    return true;
}

bool ZvmWindowZoomTool::Deactivate()
{
    if (pivotBall)
        pivotBall->Show(false);
    return true;
}

void ZvmWindowZoomTool::Reset()
{
    if (pivotBall)
        pivotBall->Show(false);
}

bool ZvmWindowZoomTool::UpdateZoom(int x, int y)
{
    if (!Dravik::ZoomTool::UpdateZoom(x, y))
        return false;
    if (pivotBall && m_dravik)
        pivotBall->FitToCamera(m_dravik->GetCameraParameters());
    return true;
}

bool ZvmWindowZoomTool::EndZoom()
{
    if (!Dravik::ZoomTool::EndZoom())
        return false;
    if (viewport)
        viewport->render();
    return true;
}

void ZvmWindowZoomTool::ApplyOrthographicZoom()
{
    if (!m_dravik)
        return;
    const Dravik::ApplicationParameters& app = m_dravik->GetApplicationParameters();
    const int w = app.viewportWidth, h = app.viewportHeight;
    if (w <= 0 || h <= 0)
        return;
    CameraParameters W;
    m_dravik->QueryCameraParameters(W);
    const int x0 = windowStart[0], y0 = windowStart[1], x1 = windowEnd[0], y1 = windowEnd[1];
    const float fx = float(std::abs(x1 - x0)) / float(w);
    const float fy = float(std::abs(y1 - y0)) / float(h);
    const double scale = std::max(fx, fy);
    // A rectangle without extent would shrink the window to nothing.
    if (!(scale > 0.0))
        return;
    const Vector3 v = (W.target - W.eye).Normalized();
    const Vector3 r = v.Cross(W.up).Normalized();
    const Vector3 u = r.Cross(v).Normalized();
    const double ox = ((x0 + x1 - w) * 0.5) * W.orthoWidth / w;
    const double oy = ((y0 + y1 - h) * 0.5) * W.orthoHeight / h;
    const Vector3 shift = r * ox + u * oy;
    W.eye += shift;
    W.target += shift;
    W.orthoWidth *= scale;
    W.orthoHeight *= scale;
    Dravik::TransitionShotParameters shot;
    shot.camera = W;
    shot.factor = 1.0;
    shot.duration = 1.0;
    m_dravik->BeginShot(shot);
}

void ZvmWindowZoomTool::ApplyPerspectiveZoom()
{
    if (!m_dravik)
        return;
    const Dravik::ApplicationParameters& app = m_dravik->GetApplicationParameters();
    const int w = app.viewportWidth, h = app.viewportHeight;
    if (w <= 0 || h <= 0)
        return;
    CameraParameters W;
    m_dravik->QueryCameraParameters(W);
    const double n = sceneNearClip(renderSettings), f = sceneFarClip(renderSettings);
    const Objects::Matrix4<float> view = viewMatrix(), projection = projectionMatrix();
    TrianglePick pick;
    const bool hit = PickTriangle(viewport, pickRequest(m_dravik, view, projection, float(w * 0.5), float(h * 0.5)), pick);

    const int x0 = windowStart[0], y0 = windowStart[1], x1 = windowEnd[0], y1 = windowEnd[1];
    const double a = std::max(float(std::abs(x1 - x0)) / float(w), float(std::abs(y1 - y0)) / float(h));
    const double F = hit ? (Vector3(pick.hit.x, pick.hit.y, pick.hit.z) - W.eye).Length() : (n + f) * 0.5;
    const Vector3 v = (W.target - W.eye).Normalized();
    const Vector3 r = v.Cross(W.up).Normalized();
    const Vector3 u = r.Cross(v).Normalized();
    const double width = 2.0 * F * std::tan(std::max(W.fovLeft, W.fovRight) * DEG_TO_RAD);
    const double height = 2.0 * F * std::tan(std::max(W.fovBottom, W.fovTop) * DEG_TO_RAD);
    const double ox = width / w * ((x0 + x1 - w) * 0.5);
    const double oy = height / h * ((y0 + y1 - h) * 0.5);
    const Vector3 move = (u * oy + r * ox + v * ((1.0 - a) * F)) * double(0.9f);
    W.eye += move;
    W.target += move;
    avoidCollision(m_dravik, W, view, projection, 5.0, std::max(n - move.Length() + 0.001, 0.001));
    Dravik::TransitionShotParameters shot;
    shot.camera = W;
    shot.factor = 1.0;
    shot.duration = 1.0;
    m_dravik->BeginShot(shot);
}

} // namespace Graphics
} // namespace Zenthor
