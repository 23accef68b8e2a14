// Orbit of the camera about its pivot while dragging: a free trackball of its own, or the
// library's orbit (turntable, dual turntable, a locked axis) with the parameters it prepares.
#pragma once

#include "platform/dravik/Tools.h"
#include "platform/kvx/Types.h"

namespace Zenthor {
namespace Graphics {

class ZvmOrbitTool : public Dravik::OrbitTool {
public:
    ZvmOrbitTool() = default;

    bool OnMouseMove(int x, int y) override;
    bool OnMouseDown(int x, int y) override;
    bool OnMouseUp(int x, int y) override;

    // Turns the current camera about its pivot; the axis (world) is overwritten with its
    // view-space form.
    void Rotate(Dravik::Vector3& axis, double angle);

    void FreeOrbit(bool on) { freeOrbit = on; }
    bool FreeOrbit() const { return freeOrbit; }
    void DualTurnTableOrbit(bool on);
    bool DualTurnTableOrbit() const { return dualTurnTableOrbit; }
    void LockOrbitAxis(Dravik::Vector3 axis);
    bool LockOrbitAxis() const { return axisLocked; }
    void UnlockOrbitAxis();
    void ShowPivotBall(bool on) { showPivotBall = on; }
    bool isFreeOrbitMode() const { return freeOrbit && !dualTurnTableOrbit && !axisLocked; }

    Dravik::Vector3 MapToSphere(int x, int y) const;
    static KVX::Objects::ADevMatrix ComputeViewTransform(const KVX::vec3<float>& eye, const KVX::vec3<float>& target,
                                                         const KVX::vec3<float>& up);
    static void DoOrbitTransformations(const Dravik::CameraParameters& source, Dravik::CameraParameters& destination,
                                       const Dravik::Vector3& axis, double angle);

    bool orbitModeOption = false;
    bool freeOrbit = false;
    bool dualTurnTableOrbit = false;
    bool savedOrbitAroundSecondAxis = false;
    bool savedOrbitAroundAxis = false;
    bool savedOrbitAxisOption = false;
    bool showPivotBall = true;
    bool moved = false;
    Dravik::Vector3 startPoint;
    Dravik::Vector3 currentPoint;
    Dravik::Vector2 pressPosition;
    Dravik::CameraParameters startCamera;

private:
    void endAxisLock();
};

} // namespace Graphics
} // namespace Zenthor
