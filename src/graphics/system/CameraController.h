// The camera of one viewport: keeps the navigation library's camera record, pushes it into the
// render camera (view, projection, near and far fitted to the scene) and tells its observers;
// routes mouse, wheel and key input to the navigation tools, frames the scene, animates to
// photo cameras and drives the 3D mouse.
#pragma once

#include "graphics/system/NavigationTools.h"
#include "graphics/system/Viewport.h"
#include "platform/dravik/CameraOperations.h"
#include "platform/dravik/PivotBall.h"
#include "platform/dravik/Tools.h"
#include "platform/kvx/Types.h"
#include "platform/spacemouse/ZvmSMTransformTool.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace KVX {
namespace Devices {
class ARenderCamera;
}
} // namespace KVX

namespace SPACEMOUSE {
class Q3DxDevice;
}

namespace Zenthor {
namespace Graphics {

class RenderSettingController;
class ZvmGrid;

// View matrix from its frame: elements 0, 4, 8 right; 1, 5, 9 up; 2, 6, 10 forward.
KVX::mat4<float> FillViewMatrix(KVX::vec3<float>& forward, KVX::vec3<float>& up, KVX::vec3<float>& right,
                                KVX::vec3<float>& eye);

class CameraController : public ICameraController, public Dravik::CameraOperations, public ZvmSceneReactor {
public:
    // Sets the viewport's camera-controller factory.
    static void Install();
    // The tools of every controller made from now on; unset, the system's own.
#ifdef MW_TEST_AIDS
    static void SetNavigationToolsFactory(NavigationToolsFactory factory);
#endif

    explicit CameraController(Viewport* viewport);
    ~CameraController() override;

    // ---- camera reads (the render camera's values)
    Objects::Vector3<float> position() override;
    Objects::Vector3<float> target() override;
    Objects::Vector3<float> direction() override;
    float targetDistance() override;
    Objects::Vector3<float> up() override;
    Objects::Vector3<float> right() override;
    Objects::Vector4<float> orientation() override;
    KVX::vec2<float> extents() override;
    float fovy() override;
    float nearClip() override;
    float farClip() override;
    Objects::Matrix4<float> viewMatrix() override;
    Objects::Matrix4<float> viewMatrix(Objects::Vector3<float>& up) override;
    Objects::Matrix4<float> projectionMatrix() override;
    Objects::Matrix4<float> projectionMatrix(Objects::Matrix4<float>& view) override;
    Objects::Box<double> frustumBox() override;

    // ---- projection and grid
    void setPerspectiveProjection(bool perspective) override;
    void showOrthoGrid(bool on) override;
    bool isPerspectiveProjection() override { return mCurrent.projection == 0; }
    bool isOrthoGridOn() override;
    double orthoWidth() override { return mCurrent.orthoWidth; }
    double orthoHeight() override { return mCurrent.orthoHeight; }

    // ---- tools and input
    void rotateAlongAxis(int kind) override;
    void setActiveOperation(OperationType type) override;
    bool inOperation() override;
    bool endOperation() override;
    bool mouseMove(int x, int y) override;
    bool mouseWheel(int x, int y, int delta) override;
    bool mouseDown(int x, int y) override;
    bool mouseDoubleClick(int x, int y) override;
    bool mouseUp(int x, int y) override;
    bool keyPress(int key) override;
    void lockViewDirection(bool lock) override;
    bool isViewDirectionLocked() override;
    void freeOrbit(bool on) override;
    bool isFreeOrbit() override;
    void rotate(Objects::Vector3<float>& axis, double angle) override;
    void dualTurnTableOrbit(bool on) override;

    // ---- pivot, rays, screen points
    bool getScreenRay(int x, int y, Objects::Vector3<float>& origin, Objects::Vector3<float>& direction) override;
    void setPivotPoint(int x, int y) override;
    void setPivotPoint(Objects::Vector3<double>& point) override;
    bool isEntireModelInView(Objects::Vector3<double>& centre, double scale) override;
    bool worldToScreenPoint(Objects::Vector3<double>& point, Objects::Vector2<double>& screen) override;
    double convertDistanceOnNearPlaneToPixels(double length) const;

    // ---- framing, transitions, home
    void zoomToFit(float scale, Objects::Vector3<double> direction, bool animated) override;
    void setZoomToFitIso(bool iso) override { mZoomToFitIso = iso; }
    bool isZoomToFitIso() override { return mZoomToFitIso; }
    bool isMoving() const override { return IsShotActive(); }
    void internalZoomToFit();
    void transition(Objects::ShotParameters& shot) override;
    void transition(Objects::ShotParametersList& shots) override;
    Dravik::CameraParameters toCameraParameters(const Objects::ShotParameters& shot) const;
    void resetCamera() override;

    // ---- scene up and front
    void setSceneUp() override;
    void setSceneUp(Objects::Vector3<float>& up) override;
    Objects::Vector3<double> sceneUp() override;
    void setSceneFront() override;
    void setSceneFront(Objects::Vector3<float>& front) override;
    Objects::Vector3<double> sceneFront() override;

    // ---- observers and host
    void addCameraStateChangedHander(CameraStateChangedHandler* handler) override;
    void removeCameraStateChangedHander(CameraStateChangedHandler* handler) override;
    void registerCallbacks(Callbacks& callbacks) override { mCallbacks = callbacks; }
    void emitCameraStateChanged();

    // ---- camera record (interface and library)
    bool ApplyCameraParameters(Dravik::CameraParameters& camera) override;
    bool QueryCameraParameters(Dravik::CameraParameters& camera) override;
    const Dravik::CameraParameters& GetCameraParameters() override { return mCurrent; }
    const Dravik::CameraParameters& GetHomeCamera() override { return Dravik::CameraOperations::GetHomeCamera(); }
    void RequestApplicationUpdate() override;
    bool CheckCamerasEqual(const Dravik::CameraParameters& a, const Dravik::CameraParameters& b) override;
    void RecalculateSceneBounds() override;
    void RecalculateSelectionBounds() override {}
    void RecalculateGlobalBounds() override;
    void OnEndShot(Dravik::Shot* shot) override;
    void translateCameraParams(bool notify) override;
    void copyCameraParameters(Dravik::CameraParameters& camera);
    void correctCamera(Dravik::CameraParameters& camera) const;
    void changeCamera(Objects::Vector3<float>& eye, Objects::Vector3<float>& target, Objects::Vector3<float>& up);

    // ---- viewport and renderer side
    ZvmSceneReactor* sceneReactor() override { return this; }
    void updateAspectRatio(int width, int height) override;
    void PerformOperations() override { Dravik::CameraOperations::PerformOperations(); }
    void OnDraw() override;
    void DrawPivotBall();

    // ---- scene side
    void NodeStateChanged(KVX::Graphics::ARenderNode*, unsigned, SceneItemType) override {}
    void DataChangesSynced() override { RecalculateGlobalBounds(); }

    // ---- start-up and tools
    void initializeDravik();
    void initTool(Dravik::Tool* tool);
    Dravik::Tool* getTool(OperationType type) const;
    void resetTool();
    Dravik::PivotBall* InstantiatePivotBall();

    // ---- 3D mouse
    void initializeSpaceMouse();
    void terminateSpaceMouse();
    void OnSpaceMouseMove(const std::int64_t* axes);
    void OnSpaceMousePress(unsigned button);
    void OnSpaceMouseRelease(unsigned button);
    void OnSpaceMouseStateChange();

    // ---- state, for the owner and inspection
    float aspectRatio() const { return mAspect; }
    bool updatePending() const { return mUpdatePending; }
    bool zoomToFitPending() const { return mZoomToFitPending; }
    float zoomToFitScale() const { return mZoomToFitScale; }
    const Objects::Vector3<double>& zoomToFitDirection() const { return mZoomToFitDirection; }
    const Dravik::CameraParameters& initialCamera() const { return mInitial; }
    const KVX::Objects::SBox3& lastSceneBounds() const { return mLastBounds; }
    KVX::Devices::ARenderCamera* renderCamera() const { return mRenderCamera; }
    RenderSettingController* renderSettingController() const { return mRender; }
    Viewport* viewport() const { return mViewport; }
    Dravik::Tool* activeTool() const { return mActiveTool; }
    INavigationTools* navigationTools() const { return mTools.get(); }
    Dravik::LookTool& lookTool() { return mLookTool; }
    Dravik::PivotBall* pivotBall() const { return mPivotBall.get(); }
    ZvmGrid* orthoGrid() const { return mGrid.get(); }
    SPACEMOUSE::ZvmSMTransformTool& spaceMouseTool() { return mSpaceMouseTool; }
    SPACEMOUSE::Q3DxDevice* spaceMouseDevice() const { return mSpaceMouseDevice.get(); }

private:
    void endActiveTool();
    // Fits near and far to box seen through view; false (values unchanged) for an empty box.
    bool fitClipPlanes(KVX::Objects::SBox3 box, const KVX::Objects::ADevMatrix& view, bool floor, float& zNear,
                       float& zFar) const;
    KVX::Objects::ADevMatrix buildProjection(float zNear, float zFar) const;
    bool projectToPixels(const KVX::vec3<float>& p, double& sx, double& sy) const;

    float mZoomToFitScale = 1.0f;
    Objects::Vector3<double> mZoomToFitDirection;
    bool mZoomToFitPending = false;
    bool mZoomToFitIso = false;
    KVX::Devices::ARenderCamera* mRenderCamera = nullptr;
    Dravik::CameraParameters mCurrent;
    Dravik::CameraParameters mInitial;
    Dravik::Tool* mActiveTool = nullptr;
    std::unique_ptr<INavigationTools> mTools;
    Dravik::LookTool mLookTool;
    SPACEMOUSE::ZvmSMTransformTool mSpaceMouseTool;
    std::unique_ptr<SPACEMOUSE::Q3DxDevice> mSpaceMouseDevice;
    Callbacks mCallbacks;
    std::unique_ptr<Dravik::PivotBall> mPivotBall;
    std::unique_ptr<ZvmGrid> mGrid;
    Viewport* mViewport;
    RenderSettingController* mRender = nullptr;
    float mAspect = 1.0f;
    bool mUpdatePending = false;
    bool mZoomToFitAnimated = true;
    KVX::Objects::SBox3 mLastBounds;
    int mLastMouseX = 0, mLastMouseY = 0;
    std::vector<CameraStateChangedHandler*> mHandlers;
};

} // namespace Graphics
} // namespace Zenthor
