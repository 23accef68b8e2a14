#pragma once

#include "CameraOperations.h"
#include "PivotBall.h"
#include "Renderer.h"

#include <vector>

namespace Dravik {

// Camera records of one navigation step, kept for stepping back through views.
class RewindHistory {
public:
    void BeginElementRecord(const CameraParameters& camera);
    void AddElementSubrecord(const CameraParameters& camera);
    void EndElementRecord(const CameraParameters& camera);
    const std::vector<std::vector<CameraParameters>>& Elements() const { return m_elements; }

private:
    std::vector<std::vector<CameraParameters>> m_elements;
    bool m_open = false;
};

// Base of the navigation tools. Mouse positions come with y growing upwards.
class Tool {
public:
    virtual ~Tool() = default;
    virtual void SetDravik(CameraOperations* ops) { m_dravik = ops; }
    virtual void SetRenderer(Renderer* renderer) { m_renderer = renderer; }
    virtual void SetRewindHistory(RewindHistory* history) { m_rewindHistory = history; }
    virtual bool OnDraw();
    virtual bool OnMouseMove(int x, int y);
    virtual bool OnMouseWheel(int x, int y, int delta);
    virtual bool OnMouseDown(int x, int y);
    virtual bool OnMouseUp(int x, int y);
    virtual bool OnKeyDown(KeyID key);
    virtual bool OnKeyUp(KeyID key);
    virtual bool Activate();
    virtual bool Deactivate();

    CameraOperations* GetDravik() const { return m_dravik; }
    Renderer* GetRenderer() const { return m_renderer; }
    PivotBall* pivotBall = nullptr;
    bool operationActive = false;
    bool toolBusy = false;
    Vector2 lastMousePosition;
    Vector2 pressMousePosition;
    int kind = 0;

protected:
    // y counted from the top, as the camera operations take it.
    int topY(int y) const;
    void showPivot(const CameraParameters& camera, bool show);

    CameraOperations* m_dravik = nullptr;
    Renderer* m_renderer = nullptr;
    RewindHistory* m_rewindHistory = nullptr;
};

// Turns the camera about its pivot while dragging (operation 1).
class OrbitTool : public Tool {
public:
    OrbitTool() { kind = 1; }
    bool OnMouseDown(int x, int y) override;
    bool OnMouseMove(int x, int y) override;
    bool OnMouseUp(int x, int y) override;

    bool orbitModeDefault = false;   // turntable orbit at press
    bool axisLocked = false;
    bool savedConstrainedOrbit = false;
    bool savedConstrainedOrbitOption = false;
};

// A tool that runs one camera operation from press to release.
class DragOperationTool : public Tool {
public:
    explicit DragOperationTool(int operation) : m_operation(operation) {}
    bool OnMouseDown(int x, int y) override;
    bool OnMouseMove(int x, int y) override;
    bool OnMouseUp(int x, int y) override;

private:
    int m_operation;
};

// Moves the camera sideways so that the pivot's depth follows the cursor (operation 0).
class PanTool : public DragOperationTool {
public:
    PanTool() : DragOperationTool(OPERATION_PAN) { kind = 2; }
    bool OnMouseDown(int x, int y) override;

    Vector3 savedPivot;
};

// Turns the view about the eye (operation 2).
class LookTool : public DragOperationTool {
public:
    LookTool() : DragOperationTool(OPERATION_LOOK) { kind = 4; }
};

// Drag zoom towards the target: dragging up brings the camera closer.
class ZoomTool : public Tool {
public:
    ZoomTool() { kind = 5; }
    bool OnMouseDown(int x, int y) override;
    bool OnMouseMove(int x, int y) override;
    bool OnMouseUp(int x, int y) override;
    virtual bool BeginZoom(int x, int y);
    virtual bool UpdateZoom(int x, int y);
    virtual bool EndZoom();

    // Scales the eye-target distance (perspective) or the window (orthographic) by 1 / factor.
    static bool ZoomCamera(CameraParameters& camera, double factor);

protected:
    CameraParameters m_startCamera;
    int m_startY = 0;
};

// Wheel zoom: each notch of 120 narrows the distance to the target by kStep.
class MouseWheelZoomTool : public ZoomTool {
public:
    static constexpr double kStep = 0.9;
    MouseWheelZoomTool() { kind = 6; }
    bool OnMouseWheel(int x, int y, int delta) override;
};

} // namespace Dravik
