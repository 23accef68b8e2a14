#include "graphics/tools/ZvmOrbitTool.h"

#include "graphics/system/NavigationMath.h"

#include <algorithm>
#include <cmath>

namespace Zenthor {
namespace Graphics {

bool ZvmOrbitTool::OnMouseDown(int x, int y)
{
    moved = false;
    if (Dravik::Tool::OnMouseDown(x, y))
        return true;
    if (!m_dravik || !m_renderer)
        return false;
    operationActive = true;
    m_dravik->QueryCameraParameters(startCamera);
    m_dravik->ConstrainPivotToViewport();
    if (pivotBall) {
        pivotBall->SetPosition(startCamera.pivot);
        pivotBall->Show(showPivotBall);
        pivotBall->FitToCamera(startCamera);
    }
    if (isFreeOrbitMode()) {
        pressPosition = Dravik::Vector2(x, y);
        startPoint = MapToSphere(x, y);
        return true;
    }
    Dravik::ApplicationParameters& app = m_dravik->GetApplicationParameters();
    savedConstrainedOrbit = app.constrainedOrbit;
    savedConstrainedOrbitOption = app.constrainedOrbitOption;
    if (axisLocked) {
        app.useWorldDirections = true;
        app.worldFront = m_dravik->GetWorldFrontDirection();
        app.worldUp = m_dravik->GetWorldUpDirection();
        app.constrainedOrbit = true;
        app.constrainedOrbitOption = false;
    } else {
        app.constrainedOrbit = orbitModeDefault;
        app.constrainedOrbitOption = orbitModeOption;
    }
    m_dravik->BeginOperation(Dravik::OPERATION_ORBIT, x, app.viewportHeight - 1 - y);
    if (m_rewindHistory)
        m_rewindHistory->BeginElementRecord(m_dravik->GetCameraParameters());
    return true;
}

bool ZvmOrbitTool::OnMouseMove(int x, int y)
{
    if (!isFreeOrbitMode()) {
        if (operationActive && dualTurnTableOrbit && !moved && m_dravik) {
            Dravik::ApplicationParameters& app = m_dravik->GetApplicationParameters();
            savedOrbitAroundAxis = app.orbitAroundAxis;
            savedOrbitAroundSecondAxis = app.orbitAroundSecondAxis;
            const double dx = x - pressMousePosition.x, dy = y - pressMousePosition.y;
            const bool second = std::fabs(dx) < std::fabs(dy);
            app.orbitAroundSecondAxis = second;
            app.orbitAroundAxis = !second;
        }
        moved = true;
        return Dravik::OrbitTool::OnMouseMove(x, y);
    }

    const bool base = Dravik::Tool::OnMouseMove(x, y);
    if (!operationActive || !m_dravik)
        return base;
    const Dravik::Vector3 p = MapToSphere(x, y);
    currentPoint = p;
    if (p == startPoint)
        return true;
    Dravik::CameraParameters n;
    m_dravik->QueryCameraParameters(n);
    const Dravik::Vector3& s = startPoint;
    const double lengths = s.Length() * p.Length();
    const double cosine = lengths > 0.0 ? std::clamp(s.Dot(p) / lengths, -1.0, 1.0) : 1.0;
    const double theta = std::acos(cosine);
    DoOrbitTransformations(startCamera, n, s.Cross(p), 2.0 * theta);
    m_dravik->ApplyChecked(n);
    moved = true;
    return true;
}

bool ZvmOrbitTool::OnMouseUp(int x, int y)
{
    moved = false;
    if (!isFreeOrbitMode()) {
        if (operationActive && dualTurnTableOrbit && m_dravik) {
            Dravik::ApplicationParameters& app = m_dravik->GetApplicationParameters();
            app.orbitAroundSecondAxis = savedOrbitAroundSecondAxis;
            app.orbitAroundAxis = savedOrbitAroundAxis;
        }
        return Dravik::OrbitTool::OnMouseUp(x, y);
    }
    const bool base = Dravik::Tool::OnMouseUp(x, y);
    if (!operationActive)
        return base;
    operationActive = false;
    if (pivotBall)
        pivotBall->Show(false);
    return true;
}

Dravik::Vector3 ZvmOrbitTool::MapToSphere(int x, int y) const
{
    Dravik::ApplicationParameters app;
    if (m_dravik)
        app = m_dravik->GetApplicationParameters();
    return Navigation::mapToSphere(x, y, pressPosition, app.viewportWidth, app.viewportHeight);
}

KVX::Objects::ADevMatrix ZvmOrbitTool::ComputeViewTransform(const KVX::vec3<float>& eye, const KVX::vec3<float>& target,
                                                            const KVX::vec3<float>& up)
{
    return Navigation::computeOrbitViewTransform(eye, target, up);
}

void ZvmOrbitTool::DoOrbitTransformations(const Dravik::CameraParameters& source, Dravik::CameraParameters& destination,
                                          const Dravik::Vector3& axis, double angle)
{
    Navigation::doOrbitTransformations(source, destination, axis, angle);
}

void ZvmOrbitTool::Rotate(Dravik::Vector3& axis, double angle)
{
    if (!m_dravik)
        return;
    Dravik::CameraParameters s, d;
    m_dravik->QueryCameraParameters(s);
    m_dravik->QueryCameraParameters(d);
    const KVX::Objects::ADevMatrix v = ComputeViewTransform(
        KVX::vec3<float>(float(s.eye.x), float(s.eye.y), float(s.eye.z)),
        KVX::vec3<float>(float(s.target.x), float(s.target.y), float(s.target.z)),
        KVX::vec3<float>(float(s.up.x), float(s.up.y), float(s.up.z)));
    const KVX::vec3<float> a = v.TransformVector(KVX::vec3<float>(float(axis.x), float(axis.y), float(axis.z)));
    axis = Dravik::Vector3(a.x, a.y, a.z);
    DoOrbitTransformations(s, d, axis, angle);
    m_dravik->ApplyChecked(d);
    m_dravik->BeginOperation(Dravik::OPERATION_ORBIT, int(lastMousePosition.x), int(lastMousePosition.y));
    m_dravik->EndOperation(Dravik::OPERATION_ORBIT);
}

void ZvmOrbitTool::endAxisLock()
{
    axisLocked = false;
    if (!m_dravik)
        return;
    Dravik::ApplicationParameters& app = m_dravik->GetApplicationParameters();
    app.orbitAxis = app.defaultOrbitAxis;
    app.orbitSecondAxis = app.defaultOrbitSecondAxis;
    app.orbitAxisOption = savedOrbitAxisOption;
    app.orbitAroundAxis = savedOrbitAroundAxis;
}

void ZvmOrbitTool::LockOrbitAxis(Dravik::Vector3 axis)
{
    if (toolBusy || axisLocked || !m_dravik)
        return;
    Dravik::ApplicationParameters& app = m_dravik->GetApplicationParameters();
    if (dualTurnTableOrbit) {
        if (app.orbitAroundSecondAxis && app.orbitAroundAxis)
            app.orbitAroundSecondAxis = false;
        dualTurnTableOrbit = false;
    }
    axisLocked = true;
    axis = axis.Normalized();
    savedOrbitAxisOption = app.orbitAxisOption;
    savedOrbitAroundAxis = app.orbitAroundAxis;
    app.orbitAxisOption = false;
    app.orbitAroundAxis = true;
    app.orbitAxis = axis;
    app.orbitSecondAxis = Navigation::lockedSecondAxis(axis);
}

void ZvmOrbitTool::UnlockOrbitAxis()
{
    if (toolBusy || !axisLocked)
        return;
    endAxisLock();
}

void ZvmOrbitTool::DualTurnTableOrbit(bool on)
{
    if (toolBusy || on == dualTurnTableOrbit)
        return;
    if (m_dravik) {
        Dravik::ApplicationParameters& app = m_dravik->GetApplicationParameters();
        if (!on && app.orbitAroundSecondAxis && app.orbitAroundAxis)
            app.orbitAroundSecondAxis = false;
        if (on && axisLocked)
            endAxisLock();
        if (on) {
            // What a release restores when a drag had no move.
            savedOrbitAroundAxis = app.orbitAroundAxis;
            savedOrbitAroundSecondAxis = app.orbitAroundSecondAxis;
        }
    } else if (on && axisLocked) {
        axisLocked = false;
    }
    dualTurnTableOrbit = on;
}

} // namespace Graphics
} // namespace Zenthor
