#pragma once

#include "Renderer.h"

namespace Dravik {

class CameraOperations;

// The marker of the orbit pivot: a ball with rings, sized to stay the same on screen.
class PivotBall {
public:
    // Share of the view height the ball covers.
    static constexpr double kScreenFraction = 0.04;

    void SetCameraOperations(CameraOperations* ops) { m_ops = ops; }
    void SetRenderer(Renderer* renderer) { m_renderer = renderer; }
    void SetLabel(StringID label) { m_label = label; }
    StringID Label() const { return m_label; }

    bool Setup();
    void Teardown();
    bool IsSetUp() const { return m_setUp; }

    void SetPosition(const Vector3& p) { m_position = p; }
    const Vector3& Position() const { return m_position; }
    void Show(bool on) { m_visible = on; }
    bool IsVisible() const { return m_visible; }
    // World size that covers kScreenFraction of the view of camera at the ball.
    bool FitToCamera(const CameraParameters& camera);
    double Size() const { return m_size; }

    // The two 3D icons of the ball (resource 0, visible part; resource 1, rings).
    ResourceIcon3D Icon(int modelResource) const;
    // Draws both icons through the renderer with camera; false without renderer or when hidden.
    bool Draw(const CameraParameters& camera, int viewportWidth, int viewportHeight);
    bool Draw();

private:
    CameraOperations* m_ops = nullptr;
    Renderer* m_renderer = nullptr;
    StringID m_label = 0;
    Vector3 m_position;
    double m_size = 1.0;
    bool m_visible = false;
    bool m_setUp = false;
};

} // namespace Dravik
