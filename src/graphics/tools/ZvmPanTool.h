// Pans of the camera controller: ZvmPanTool lets the library pan with the pivot moved to the
// surface under the cursor (the depth that then follows it); Pan2DTool slides the frustum
// window instead of moving the camera.
#pragma once

#include "platform/dravik/Tools.h"

namespace Zenthor {
namespace Graphics {

class IViewport;

class ZvmPanTool : public Dravik::PanTool {
public:
    explicit ZvmPanTool(IViewport* viewport) : viewport(viewport) {}
    bool OnMouseDown(int x, int y) override;

    IViewport* const viewport;
};

class Pan2DTool : public Dravik::Tool {
public:
    Pan2DTool() { kind = 3; }

    bool OnDraw() override;
    bool OnMouseMove(int x, int y) override;
    bool OnMouseDown(int x, int y) override;
    bool OnMouseUp(int x, int y) override;

    void SetCameraController(Dravik::CameraOperations* controller) { cameraController = controller; }
    // Slides the window of a perspective camera by fractions dx, dy of the view, times k.
    static void Pan(Dravik::CameraParameters& camera, double dx, double dy, double k);

    int lastX = 0, lastY = 0;
    int currentX = 0, currentY = 0;
    Dravik::CameraOperations* cameraController = nullptr;
    Dravik::CameraParameters camera;
};

} // namespace Graphics
} // namespace Zenthor
