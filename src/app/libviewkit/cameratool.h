#pragma once
// Base of the navigation tools: each hands its gestures to the viewport's camera controller,
// which owns the navigation tool of every operation and moves the camera. A press or release
// is accepted when its button is among the activate buttons, a move when a held button is.

#include "atool.h"

#include "objects/Vector.h"

namespace Zenthor {
namespace Graphics {
class ICameraController;
} // namespace Graphics
} // namespace Zenthor

VIEWKIT_NAMESPACE_BEGIN

class CameraTool : public ATool
{
public:
    CameraTool(MeshGraphicsView& view, Zenthor::Graphics::ICameraController* cameraController);
    ~CameraTool() override;

    void Activate() override;
    void Deactivate() override;
    bool OnMouseDoubleClick(const QMouseEvent& e) override;

    bool InOperation() const override;
    bool OnMousePress(const QMouseEvent& e) override;
    bool OnMouseRelease(const QMouseEvent& e) override;
    bool OnMouseMove(const QMouseEvent& e) override;
    // One notch is a step of 360, or 120 with Control held.
    bool OnMouseWheel(const QWheelEvent& e) override;
    bool OnKeyPress(const QKeyEvent& e) override;
    virtual void lockPivotPoint(Zenthor::Objects::Vector3<double> pivot);
    virtual void unlockPivotPoint();

    Zenthor::Graphics::ICameraController* GetCameraController() const { return cameraController; }

protected:
    Zenthor::Graphics::ICameraController* cameraController;
    bool inOperation;
    bool moved;
    bool pivotLocked;
    Zenthor::Objects::Vector3<double> lockedPivot;
};

VIEWKIT_NAMESPACE_END
