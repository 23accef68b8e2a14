#include "PivotBall.h"

#include "CameraOperations.h"

#include <cmath>

namespace Dravik {

bool PivotBall::Setup()
{
    m_setUp = true;
    return true;
}

void PivotBall::Teardown()
{
    m_setUp = false;
    m_visible = false;
}

bool PivotBall::FitToCamera(const CameraParameters& camera)
{
    double size;
    if (camera.IsOrthographic()) {
        size = kScreenFraction * camera.orthoHeight;
    } else {
        const Vector3 f = camera.ViewDirection();
        const double depth = (m_position - camera.eye).Dot(f);
        const double t = std::tan(camera.fovBottom * Math::DEG_TO_RAD) + std::tan(camera.fovTop * Math::DEG_TO_RAD);
        size = kScreenFraction * depth * t;
    }
    if (!std::isfinite(size) || !(size > 0.0))
        return false;
    m_size = size;
    return true;
}

ResourceIcon3D PivotBall::Icon(int modelResource) const
{
    ResourceIcon3D icon;
    icon.modelResource = modelResource;
    icon.size = m_size;
    icon.position = m_position;
    if (modelResource == 0) {
        icon.material.red = 0.0f;
        icon.material.green = 1.0f;
        icon.material.blue = 0.0f;
    } else {
        icon.material.red = 0.0f;
        icon.material.green = 0.25f;
        icon.material.blue = 0.0f;
        icon.material.opacity = 0.5f;
        icon.material.drawMode = Renderer::DRAW_TRANSPARENT_NO_DEPTH;
    }
    return icon;
}

bool PivotBall::Draw(const CameraParameters& camera, int viewportWidth, int viewportHeight)
{
    if (!m_renderer || !m_visible || viewportWidth <= 0 || viewportHeight <= 0)
        return false;
    const Box2 view(Vector2(viewportWidth * 0.5, viewportHeight * 0.5), Vector2(viewportWidth * 0.5, viewportHeight * 0.5));
    if (!m_renderer->BeginRender(view, camera, Renderer::RENDER_3D_SCENE))
        return false;
    const ResourceIcon3D ball = Icon(0), rings = Icon(1);
    const bool drawn = m_renderer->Render(&rings) && m_renderer->Render(&ball);
    return m_renderer->EndRender() && drawn;
}

bool PivotBall::Draw()
{
    if (!m_ops)
        return false;
    const ApplicationParameters& app = m_ops->GetApplicationParameters();
    return Draw(m_ops->GetCameraParameters(), app.viewportWidth, app.viewportHeight);
}

} // namespace Dravik
