// Zoom into a dragged rectangle: at the release the rectangle is centred and scaled to fill
// the view, by narrowing an orthographic window or by moving a perspective camera towards the
// surface at the view centre, as an animated transition.
#pragma once

#include "graphics/tools/NavTool.h"
#include "platform/dravik/Tools.h"

namespace Zenthor {
namespace Graphics {

class ZvmWindowZoomTool : public Dravik::ZoomTool, public NavTool {
public:
    explicit ZvmWindowZoomTool(IViewport* viewport);

    bool OnMouseMove(int x, int y) override;
    bool OnMouseDown(int x, int y) override;
    bool OnMouseUp(int x, int y) override;
    bool Activate() override;
    bool Deactivate() override;
    bool UpdateZoom(int x, int y) override;
    bool EndZoom() override;
    virtual void ApplyOrthographicZoom();
    virtual void ApplyPerspectiveZoom();
    virtual void SetWindowStart(int x, int y);
    virtual void SetWindowEnd(int x, int y);
    virtual bool UpdateWindow(int x, int y);
    void Reset();

    Objects::Matrix4<float> viewMatrix() const { return sceneViewMatrix(renderSettings); }
    Objects::Matrix4<float> projectionMatrix() const { return sceneProjectionMatrix(renderSettings); }
    int toDravikPointY(int y) const { return NavTool::toDravikPointY(m_dravik, y); }

    RenderSettingController* renderSettings;
    int windowStart[2] = {0, 0};
    int windowEnd[2] = {0, 0};
    bool dragging = false;
};

} // namespace Graphics
} // namespace Zenthor
