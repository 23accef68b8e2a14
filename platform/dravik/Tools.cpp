#include "Tools.h"

#include <cmath>

namespace Dravik {

void RewindHistory::BeginElementRecord(const CameraParameters& camera)
{
    m_elements.push_back({camera});
    m_open = true;
}

void RewindHistory::AddElementSubrecord(const CameraParameters& camera)
{
    if (m_open)
        m_elements.back().push_back(camera);
}

void RewindHistory::EndElementRecord(const CameraParameters& camera)
{
    if (!m_open)
        return;
    m_elements.back().push_back(camera);
    m_open = false;
}

bool Tool::OnDraw() { return false; }

bool Tool::OnMouseMove(int x, int y)
{
    lastMousePosition = Vector2(x, y);
    return false;
}

bool Tool::OnMouseWheel(int, int, int) { return false; }

bool Tool::OnMouseDown(int x, int y)
{
    pressMousePosition = lastMousePosition = Vector2(x, y);
    return false;
}

bool Tool::OnMouseUp(int x, int y)
{
    lastMousePosition = Vector2(x, y);
    return false;
}

bool Tool::OnKeyDown(KeyID) { return false; }
bool Tool::OnKeyUp(KeyID) { return false; }
bool Tool::Activate() { return true; }

bool Tool::Deactivate()
{
    if (operationActive && m_dravik)
        m_dravik->EndOperation(OPERATION_ALL);
    operationActive = false;
    return true;
}

int Tool::topY(int y) const
{
    return m_dravik ? m_dravik->GetApplicationParameters().viewportHeight - 1 - y : y;
}

void Tool::showPivot(const CameraParameters& camera, bool show)
{
    if (!pivotBall)
        return;
    pivotBall->SetPosition(camera.pivot);
    pivotBall->Show(show);
    pivotBall->FitToCamera(camera);
}

bool OrbitTool::OnMouseDown(int x, int y)
{
    if (Tool::OnMouseDown(x, y))
        return true;
    if (!m_dravik)
        return false;
    ApplicationParameters& app = m_dravik->GetApplicationParameters();
    savedConstrainedOrbit = app.constrainedOrbit;
    savedConstrainedOrbitOption = app.constrainedOrbitOption;
    if (!axisLocked)
        app.constrainedOrbit = orbitModeDefault;
    m_dravik->ConstrainPivotToViewport();
    if (!m_dravik->BeginOperation(OPERATION_ORBIT, x, topY(y)))
        return false;
    operationActive = true;
    showPivot(m_dravik->GetCameraParameters(), true);
    if (m_rewindHistory)
        m_rewindHistory->BeginElementRecord(m_dravik->GetCameraParameters());
    return true;
}

bool OrbitTool::OnMouseMove(int x, int y)
{
    Tool::OnMouseMove(x, y);
    if (!operationActive || !m_dravik)
        return false;
    toolBusy = true;
    const bool moved = m_dravik->UpdateOperationParams(x, topY(y), OPERATION_ORBIT);
    toolBusy = false;
    if (pivotBall)
        pivotBall->FitToCamera(m_dravik->GetCameraParameters());
    if (m_rewindHistory)
        m_rewindHistory->AddElementSubrecord(m_dravik->GetCameraParameters());
    return moved;
}

bool OrbitTool::OnMouseUp(int x, int y)
{
    Tool::OnMouseUp(x, y);
    if (!operationActive || !m_dravik)
        return false;
    operationActive = false;
    m_dravik->EndOperation(OPERATION_ORBIT);
    ApplicationParameters& app = m_dravik->GetApplicationParameters();
    app.constrainedOrbit = savedConstrainedOrbit;
    app.constrainedOrbitOption = savedConstrainedOrbitOption;
    if (pivotBall)
        pivotBall->Show(false);
    if (m_rewindHistory)
        m_rewindHistory->EndElementRecord(m_dravik->GetCameraParameters());
    return true;
}

bool DragOperationTool::OnMouseDown(int x, int y)
{
    if (Tool::OnMouseDown(x, y))
        return true;
    if (!m_dravik || !m_dravik->BeginOperation(m_operation, x, topY(y)))
        return false;
    operationActive = true;
    if (m_rewindHistory)
        m_rewindHistory->BeginElementRecord(m_dravik->GetCameraParameters());
    return true;
}

bool DragOperationTool::OnMouseMove(int x, int y)
{
    Tool::OnMouseMove(x, y);
    if (!operationActive || !m_dravik)
        return false;
    const bool moved = m_dravik->UpdateOperationParams(x, topY(y), m_operation);
    if (moved && m_rewindHistory)
        m_rewindHistory->AddElementSubrecord(m_dravik->GetCameraParameters());
    return moved;
}

bool DragOperationTool::OnMouseUp(int x, int y)
{
    Tool::OnMouseUp(x, y);
    if (!operationActive || !m_dravik)
        return false;
    operationActive = false;
    m_dravik->EndOperation(m_operation);
    if (m_rewindHistory)
        m_rewindHistory->EndElementRecord(m_dravik->GetCameraParameters());
    return true;
}

bool PanTool::OnMouseDown(int x, int y)
{
    if (m_dravik)
        savedPivot = m_dravik->GetCameraParameters().pivot;
    return DragOperationTool::OnMouseDown(x, y);
}

bool ZoomTool::ZoomCamera(CameraParameters& camera, double factor)
{
    if (!std::isfinite(factor) || !(factor > 0.0))
        return false;
    CameraParameters c = camera;
    if (c.IsOrthographic()) {
        c.orthoWidth /= factor;
        c.orthoHeight /= factor;
        if (!(c.orthoWidth > 0.0) || !(c.orthoHeight > 0.0))
            return false;
    } else {
        const Vector3 back = c.eye - c.target;
        if (!(back.Length() > Math::EPSILON_VALUE))
            return false;
        c.eye = c.target + back * (1.0 / factor);
    }
    if (!c.IsFinite())
        return false;
    camera = c;
    return true;
}

bool ZoomTool::OnMouseDown(int x, int y)
{
    if (Tool::OnMouseDown(x, y))
        return true;
    return BeginZoom(x, y);
}

bool ZoomTool::OnMouseMove(int x, int y)
{
    Tool::OnMouseMove(x, y);
    return UpdateZoom(x, y);
}

bool ZoomTool::OnMouseUp(int x, int y)
{
    Tool::OnMouseUp(x, y);
    return EndZoom();
}

bool ZoomTool::BeginZoom(int, int y)
{
    if (!m_dravik || !m_dravik->QueryCameraParameters(m_startCamera))
        return false;
    m_startY = y;
    operationActive = true;
    return true;
}

bool ZoomTool::UpdateZoom(int, int y)
{
    if (!operationActive || !m_dravik)
        return false;
    const int h = m_dravik->GetApplicationParameters().viewportHeight;
    if (h <= 0)
        return false;
    // A drag over the whole height zooms by e^2.
    const double factor = std::exp(2.0 * m_dravik->GetApplicationParameters().zoomSpeed * (y - m_startY) / h);
    CameraParameters c = m_startCamera;
    if (!ZoomCamera(c, factor))
        return false;
    return m_dravik->ApplyChecked(c);
}

bool ZoomTool::EndZoom()
{
    if (!operationActive)
        return false;
    operationActive = false;
    if (m_dravik)
        m_dravik->RequestApplicationUpdate();
    return true;
}

bool MouseWheelZoomTool::OnMouseWheel(int x, int y, int delta)
{
    Tool::OnMouseWheel(x, y, delta);
    if (!m_dravik || delta == 0)
        return false;
    CameraParameters c;
    if (!m_dravik->QueryCameraParameters(c))
        return false;
    const double notches = delta / 120.0;
    if (!ZoomCamera(c, std::pow(kStep, -notches)))
        return false;
    return m_dravik->ApplyChecked(c);
}

} // namespace Dravik
