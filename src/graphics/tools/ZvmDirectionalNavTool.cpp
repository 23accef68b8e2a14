#include "graphics/tools/ZvmDirectionalNavTool.h"

#include "graphics/system/Viewport.h"
#include "objects/Box.h"

#include <algorithm>

namespace Zenthor {
namespace Graphics {

using Dravik::CameraParameters;
using Dravik::Vector3;

ZvmDirectionalNavTool::ZvmDirectionalNavTool(IViewport* viewport)
    : NavTool(viewport), renderSettings(renderSettingsOf(viewport))
{
    operationActive = false;
}

bool ZvmDirectionalNavTool::OnKeyDown(Dravik::KeyID key)
{
    Dravik::Tool::OnKeyDown(key);
    if (!m_dravik)
        return false;
    return m_dravik->GetCameraParameters().projection == 1 ? moveOrthographic(key) : movePerspective(key);
}

bool ZvmDirectionalNavTool::movePerspective(Dravik::KeyID key)
{
    CameraParameters W;
    m_dravik->QueryCameraParameters(W);
    const Vector3 d = W.target - W.eye;
    const Vector3 r = d.Cross(W.up).Normalized();
    const double s = stepSize;
    Vector3 move;
    switch (key) {
    case KeyLeft: move = r * -s; break;
    case KeyRight: move = r * s; break;
    case KeyUp: move = d.Normalized() * s; break;
    case KeyDown: move = d.Normalized() * -s; break;
    default: break;
    }
    if (move == Vector3())
        return false;
    W.eye += move;
    W.target += move;
    m_dravik->ApplyChecked(W);
    return true;
}

bool ZvmDirectionalNavTool::moveOrthographic(Dravik::KeyID key)
{
    CameraParameters W;
    m_dravik->QueryCameraParameters(W);
    const Vector3 r = (W.target - W.eye).Cross(W.up).Normalized();
    const double s = stepSize;
    Vector3 move;
    double z = 0.0;
    switch (key) {
    case KeyLeft: move = r * -s; break;
    case KeyRight: move = r * s; break;
    case KeyUp: z = s; break;
    case KeyDown: z = -s; break;
    default: break;
    }
    if (W.orthoHeight - z >= 1.0) {
        W.orthoWidth = W.orthoWidth - (W.orthoWidth / W.orthoHeight) * z;
        W.orthoHeight = W.orthoHeight - z;
    }
    W.eye += move;
    W.target += move;
    m_dravik->ApplyChecked(W);
    return true;
}

bool ZvmDirectionalNavTool::OnMouseWheel(int, int, int delta) { return OnKeyDown(delta >= 1 ? KeyUp : KeyDown); }

bool ZvmDirectionalNavTool::LookToolOnMouseDown(int x, int y)
{
    if (Dravik::Tool::OnMouseDown(x, y))
        return true;
    if (!m_dravik || !m_renderer)
        return false;
    Dravik::ApplicationParameters& app = m_dravik->GetApplicationParameters();
    app.lookFlag = false;
    app.constrainedOrbitOption = true;
    m_dravik->BeginOperation(Dravik::OPERATION_LOOK, x, app.viewportHeight - 1 - y);
    return true;
}

bool ZvmDirectionalNavTool::OnMouseDown(int x, int y)
{
    operationActive = true;
    if (controlModifier)
        return Dravik::PanTool::OnMouseDown(x, y);
    return LookToolOnMouseDown(x, y);
}

bool ZvmDirectionalNavTool::OnMouseMove(int x, int y)
{
    if (!operationActive)
        return false;
    if (controlModifier)
        return Dravik::PanTool::OnMouseMove(x, y);
    Dravik::Tool::OnMouseMove(x, y);
    if (m_dravik) {
        const int h = m_dravik->GetApplicationParameters().viewportHeight;
        const int px = int(pressMousePosition.x), py = int(pressMousePosition.y);
        // The offset from the press reaches the look operation mirrored on both axes.
        m_dravik->UpdateOperationParams(2 * px - x, y + h - 2 * py - 1, Dravik::OPERATION_LOOK);
    }
    return true;
}

bool ZvmDirectionalNavTool::OnMouseUp(int x, int y)
{
    // The pan of the control variant ends with its own release.
    Dravik::PanTool::OnMouseUp(x, y);
    operationActive = false;
    controlModifier = false;
    if (m_dravik)
        m_dravik->EndOperation(Dravik::OPERATION_LOOK);
    Dravik::Tool::OnMouseUp(x, y);
    return false;
}

bool ZvmDirectionalNavTool::Activate()
{
    Objects::Box<double> box;
    if (mainModelBox(box)) {
        const bool ortho = m_dravik && m_dravik->GetCameraParameters().projection == 1;
        stepSize = ortho ? viewport->height() * 0.0005 : 0.01 * std::max({box.width(), box.height(), box.depth()});
    }
    if (m_dravik) {
        savedParameters = m_dravik->GetApplicationParameters();
        hasSavedParameters = true;
    }
    operationActive = false;
    return true;
}

void ZvmDirectionalNavTool::leave()
{
    if (pivotBall)
        pivotBall->Show(false);
    controlModifier = false;
    if (m_dravik) {
        m_dravik->EndOperation(Dravik::OPERATION_ALL);
        if (hasSavedParameters) {
            // The settings come back; the view's size and the scene's bounds stay current.
            Dravik::ApplicationParameters& app = m_dravik->GetApplicationParameters();
            Dravik::ApplicationParameters restored = savedParameters;
            restored.viewportWidth = app.viewportWidth;
            restored.viewportHeight = app.viewportHeight;
            restored.sceneQuarterSize = app.sceneQuarterSize;
            restored.sceneBoundsKind = app.sceneBoundsKind;
            restored.sceneRadius = app.sceneRadius;
            restored.sceneCenter = app.sceneCenter;
            restored.sceneBox = app.sceneBox;
            app = restored;
        }
    }
}

bool ZvmDirectionalNavTool::Deactivate()
{
    leave();
    operationActive = false;
    return true;
}

void ZvmDirectionalNavTool::Reset() { leave(); }

} // namespace Graphics
} // namespace Zenthor
