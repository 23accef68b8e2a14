#pragma once

#include "CameraParameters.h"

#include <chrono>
#include <memory>

namespace Dravik {

struct ApplicationParameters {
    int viewportWidth = 0;
    int viewportHeight = 0;

    // Orbit settings.
    bool constrainedOrbit = false;       // turntable: horizontal drags turn about the world up
    bool constrainedOrbitOption = false;
    bool useWorldDirections = false;
    bool orbitAroundAxis = false;        // horizontal drags turn about orbitAxis
    bool orbitAroundSecondAxis = false;  // vertical drags turn about orbitSecondAxis
    bool orbitAxisOption = false;
    Vector3 orbitAxis;                   // zero: the world up
    Vector3 orbitSecondAxis;             // zero: the camera's right
    Vector3 defaultOrbitAxis;
    Vector3 defaultOrbitSecondAxis;

    bool lookFlag = false;
    double panFactor = 1.0;
    double zoomSpeed = 1.0;

    Vector3 worldUp{0, 0, 1};
    Vector3 worldFront{0, -1, 0};
    Vector3 homeWorldUp{0, 0, 1};
    Vector3 homeWorldFront{0, -1, 0};
    CameraParameters homeCamera;

    double sceneQuarterSize = 0.0;
    int sceneBoundsKind = 1;             // 1 box, otherwise sphere
    double sceneRadius = 0.0;
    Vector3 sceneCenter;
    Box3 sceneBox;

    double translateSpeed = 1.0;
    double rotateSpeed = 1.0;
};

class Shot {
public:
    virtual ~Shot() = default;
    // Moves the shot on by dt seconds; true once it has reached its end.
    virtual bool Advance(double dt, CameraParameters& camera) = 0;
};

// Eased move from the camera at its start to a destination camera.
class TransitionShot : public Shot {
public:
    TransitionShot(const CameraParameters& start, const TransitionShotParameters& params);
    bool Advance(double dt, CameraParameters& camera) override;
    const CameraParameters& Destination() const { return m_params.camera; }
    const CameraParameters& Start() const { return m_start; }
    double Elapsed() const { return m_elapsed; }
    double Duration() const { return m_params.duration; }

private:
    CameraParameters m_start;
    TransitionShotParameters m_params;
    double m_elapsed = 0.0;
};

// Camera state of the application and the operations the navigation tools run on it.
// Operations: 0 pan, 1 orbit, 2 look; 12 ends whichever runs. Positions given to the
// operations count y from the top of the view.
class CameraOperations {
public:
    CameraOperations();
    virtual ~CameraOperations();
    CameraOperations(const CameraOperations&) = delete;
    CameraOperations& operator=(const CameraOperations&) = delete;

    // Provided by the application.
    virtual bool ApplyCameraParameters(CameraParameters& camera) = 0;
    virtual bool QueryCameraParameters(CameraParameters& camera) = 0;
    virtual const CameraParameters& GetCameraParameters() = 0;
    virtual void RequestApplicationUpdate() = 0;
    virtual bool CheckCamerasEqual(const CameraParameters& a, const CameraParameters& b);
    virtual const CameraParameters& GetHomeCamera();
    virtual void RecalculateSceneBounds();
    virtual void RecalculateSelectionBounds();
    virtual void RecalculateGlobalBounds();
    virtual void OnEndShot(Shot* shot);

    // Interactive operations.
    bool BeginOperation(int type, int x, int y);
    bool UpdateOperationParams(int x, int y, int type);
    bool EndOperation(int type);
    bool IsOperationActive(int type) const;
    int ActiveOperation() const { return m_operation; }

    // Pending work of a frame: moves the active shot on by the time since the last call.
    void PerformOperations();

    // Shots.
    bool BeginShot(const TransitionShotParameters& params);
    bool BeginShot(std::unique_ptr<Shot> shot);
    void EndShot();
    bool AdvanceActiveShot(double dt);
    bool IsShotActive() const { return m_shot != nullptr; }
    Shot* ActiveShot() const { return m_shot.get(); }
    // True while a new shot is ending the running one (seen from OnEndShot).
    bool IsReplacingShot() const { return m_replacingShot; }

    ApplicationParameters& GetApplicationParameters() { return m_app; }
    const ApplicationParameters& GetApplicationParameters() const { return m_app; }
    Vector3 GetWorldUpDirection() const;
    Vector3 GetWorldFrontDirection() const;

    // Moves an off-screen or behind-the-eye pivot onto the view axis.
    bool ConstrainPivotToViewport();

    // Framing: write into camera a view along direction (up hint up) that shows the whole
    // box or sphere; the camera's frustum or window shape is kept.
    bool FitBoundingBoxToView(const Vector3& center, const Box3& box, const Vector3& direction,
                              const Vector3& up, CameraParameters& camera) const;
    bool FitBoundingSphereToView(const Vector3& center, double radius, const Vector3& direction,
                                 const Vector3& up, CameraParameters& camera) const;

    // Applies camera when every value is finite, then asks for an update; false otherwise.
    bool ApplyChecked(CameraParameters& camera);

private:
    // Frame of the camera at the operation's start; false without a view size or a usable camera.
    bool startFrame(Vector3& right, Vector3& up, Vector3& forward) const;
    void orbitTo(double dx, double dy);
    void panTo(double dx, double dy);
    void lookTo(double dx, double dy);

    ApplicationParameters m_app;
    std::unique_ptr<Shot> m_shot;
    bool m_replacingShot = false;
    std::chrono::steady_clock::time_point m_lastPerform;
    bool m_performClock = false;

    int m_operation = -1;
    int m_pressX = 0, m_pressY = 0;
    CameraParameters m_startCamera;
};

} // namespace Dravik
