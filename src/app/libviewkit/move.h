#pragma once
// Ghost navigation: every gesture, wheel step and arrow key goes to the camera controller's
// directional navigation (its Control variant with Control or the middle button).

#include "cameratool.h"

VIEWKIT_NAMESPACE_BEGIN

class Move : public CameraTool
{
public:
    Move(MeshGraphicsView& view, Zenthor::Graphics::ICameraController* cameraController);
    ~Move() override;

    void Activate() override;
    void Deactivate() override;
    bool OnMousePress(const QMouseEvent& e) override;
    bool OnMouseRelease(const QMouseEvent& e) override;
    bool OnMouseMove(const QMouseEvent& e) override;
    bool OnMouseWheel(const QWheelEvent& e) override;
    bool OnKeyPress(const QKeyEvent& e) override;

private:
    QCursor crosshairCursor;
};

VIEWKIT_NAMESPACE_END
