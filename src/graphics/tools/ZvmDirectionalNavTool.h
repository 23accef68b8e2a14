// Arrow keys and wheel walk the camera in steps sized to the model (an orthographic view zooms
// and steps sideways instead); dragging looks around, or pans in the control variant.
#pragma once

#include "graphics/tools/NavTool.h"
#include "platform/dravik/Tools.h"

namespace Zenthor {
namespace Graphics {

class ZvmDirectionalNavTool : public Dravik::PanTool, public NavTool {
public:
    enum Key : Dravik::KeyID { KeyLeft = 0x01000012, KeyUp = 0x01000013, KeyRight = 0x01000014, KeyDown = 0x01000015 };

    explicit ZvmDirectionalNavTool(IViewport* viewport);

    bool OnMouseMove(int x, int y) override;
    bool OnMouseWheel(int x, int y, int delta) override;
    bool OnMouseDown(int x, int y) override;
    bool OnMouseUp(int x, int y) override;
    bool OnKeyDown(Dravik::KeyID key) override;
    bool Activate() override;
    bool Deactivate() override;
    void Reset();
    void setControlModifier(bool on) { controlModifier = on; }
    bool LookToolOnMouseDown(int x, int y);

    Objects::Matrix4<float> viewMatrix() const { return sceneViewMatrix(renderSettings); }
    Objects::Matrix4<float> projectionMatrix() const { return sceneProjectionMatrix(renderSettings); }
    int toDravikPointY(int y) const { return NavTool::toDravikPointY(m_dravik, y); }

    RenderSettingController* renderSettings;
    Dravik::ApplicationParameters savedParameters;
    bool controlModifier = false;
    double stepSize = 100.0;
    bool hasSavedParameters = false;

private:
    bool movePerspective(Dravik::KeyID key);
    bool moveOrthographic(Dravik::KeyID key);
    void leave();
};

} // namespace Graphics
} // namespace Zenthor
