// A camera controller answering every operation with nothing, for fakes that override only
// what their test needs.
#pragma once

#include "graphics/system/Viewport.h"

namespace tgs_test {

struct QuietCamera : Zenthor::Graphics::ICameraController {
    using V3 = Zenthor::Objects::Vector3<float>;
    using M4 = Zenthor::Objects::Matrix4<float>;
    Dravik::CameraParameters camera;
    V3 position() override { return V3(); }
    V3 target() override { return V3(); }
    V3 direction() override { return V3(); }
    float targetDistance() override { return 0; }
    V3 up() override { return V3(); }
    V3 right() override { return V3(); }
    Zenthor::Objects::Vector4<float> orientation() override { return Zenthor::Objects::Vector4<float>(); }
    KVX::vec2<float> extents() override { return KVX::vec2<float>(); }
    float fovy() override { return 0; }
    float nearClip() override { return 0; }
    float farClip() override { return 0; }
    M4 viewMatrix() override { return M4(); }
    M4 viewMatrix(V3&) override { return M4(); }
    M4 projectionMatrix() override { return M4(); }
    M4 projectionMatrix(M4&) override { return M4(); }
    Zenthor::Objects::Box<double> frustumBox() override { return Zenthor::Objects::Box<double>(); }
    void setPerspectiveProjection(bool) override {}
    void showOrthoGrid(bool) override {}
    bool isPerspectiveProjection() override { return true; }
    bool isOrthoGridOn() override { return false; }
    void rotateAlongAxis(int) override {}
    void setActiveOperation(OperationType) override {}
    bool inOperation() override { return false; }
    bool endOperation() override { return true; }
    bool getScreenRay(int, int, V3&, V3&) override { return false; }
    void setPivotPoint(int, int) override {}
    void setPivotPoint(Zenthor::Objects::Vector3<double>&) override {}
    bool isEntireModelInView(Zenthor::Objects::Vector3<double>&, double) override { return false; }
    bool worldToScreenPoint(Zenthor::Objects::Vector3<double>&, Zenthor::Objects::Vector2<double>&) override { return false; }
    double orthoWidth() override { return 0; }
    double orthoHeight() override { return 0; }
    bool mouseMove(int, int) override { return false; }
    bool mouseWheel(int, int, int) override { return false; }
    bool mouseDown(int, int) override { return false; }
    bool mouseDoubleClick(int, int) override { return false; }
    bool mouseUp(int, int) override { return false; }
    bool keyPress(int) override { return false; }
    void registerCallbacks(Callbacks&) override {}
    bool ApplyCameraParameters(Dravik::CameraParameters&) override { return false; }
    const Dravik::CameraParameters& GetCameraParameters() override { return camera; }
    void lockViewDirection(bool) override {}
    bool isViewDirectionLocked() override { return false; }
    void freeOrbit(bool) override {}
    bool isFreeOrbit() override { return false; }
    void rotate(V3&, double) override {}
    void dualTurnTableOrbit(bool) override {}
    void setSceneUp() override {}
    void setSceneUp(V3&) override {}
    Zenthor::Objects::Vector3<double> sceneUp() override { return Zenthor::Objects::Vector3<double>(); }
    void setSceneFront() override {}
    void setSceneFront(V3&) override {}
    Zenthor::Objects::Vector3<double> sceneFront() override { return Zenthor::Objects::Vector3<double>(); }
    void transition(Zenthor::Objects::ShotParameters&) override {}
    void transition(Zenthor::Objects::ShotParametersList&) override {}
    void zoomToFit(float, Zenthor::Objects::Vector3<double>, bool) override {}
    void setZoomToFitIso(bool) override {}
    bool isZoomToFitIso() override { return false; }
    bool isMoving() const override { return false; }
    void resetCamera() override {}
    void RecalculateSceneBounds() override {}
    void translateCameraParams(bool) override {}
    const Dravik::CameraParameters& GetHomeCamera() override { return camera; }
    void OnDraw() override {}
};

} // namespace tgs_test
