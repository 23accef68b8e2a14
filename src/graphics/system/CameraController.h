// The camera of one viewport: keeps the navigation library's camera record, pushes it into the
// render camera (view, projection, near and far fitted to the scene) and tells its observers.
#pragma once

#include "graphics/system/Viewport.h"
#include "platform/dravik/CameraOperations.h"
#include "platform/kvx/Types.h"

#include <vector>

namespace KVX {
namespace Devices {
class ARenderCamera;
}
} // namespace KVX

namespace Zenthor {
namespace Graphics {

class RenderSettingController;

class CameraController : public ICameraController, public Dravik::CameraOperations, public ZvmSceneReactor {
public:
    struct Callbacks {
        void (*requestApplicationUpdate)(void*) = nullptr;
        void (*endOfViewTransition)(void*) = nullptr;
        void* userData = nullptr;
    };

    // Sets the viewport's camera-controller factory.
    static void Install();

    explicit CameraController(Viewport* viewport);
    ~CameraController() override;

    // Viewport side.
    ZvmSceneReactor* sceneReactor() override { return this; }
    void addCameraStateChangedHander(CameraStateChangedHandler* handler) override;
    void removeCameraStateChangedHander(CameraStateChangedHandler* handler) override;
    void updateAspectRatio(int width, int height) override;
    void PerformOperations() override { Dravik::CameraOperations::PerformOperations(); }

    // Library side.
    bool ApplyCameraParameters(Dravik::CameraParameters& camera) override;
    bool QueryCameraParameters(Dravik::CameraParameters& camera) override;
    const Dravik::CameraParameters& GetCameraParameters() override { return mCurrent; }
    void RequestApplicationUpdate() override;
    bool CheckCamerasEqual(const Dravik::CameraParameters& a, const Dravik::CameraParameters& b) override;
    void RecalculateSceneBounds() override;
    void RecalculateSelectionBounds() override {}
    void RecalculateGlobalBounds() override;

    // Scene side.
    void DataChangesSynced() override { RecalculateGlobalBounds(); }

    void registerCallbacks(const Callbacks& callbacks) { mCallbacks = callbacks; }
    void translateCameraParams(bool emit);
    void emitCameraStateChanged();
    void correctCamera(Dravik::CameraParameters& camera) const;

    void setPerspectiveProjection(bool perspective);
    bool isPerspectiveProjection() const { return mCurrent.projection == 0; }
    double orthoWidth() const { return mCurrent.orthoWidth; }
    double orthoHeight() const { return mCurrent.orthoHeight; }
    float aspectRatio() const { return mAspect; }
    bool updatePending() const { return mUpdatePending; }

    void setSceneUp(const Objects::Vector3<float>& up);
    Objects::Vector3<double> sceneUp() const;
    void setSceneFront(const Objects::Vector3<float>& front);
    Objects::Vector3<double> sceneFront() const;

    float nearClip() const;
    float farClip() const;
    const KVX::Objects::SBox3& lastSceneBounds() const { return mLastBounds; }
    KVX::Devices::ARenderCamera* renderCamera() const { return mRenderCamera; }

private:
    Viewport* mViewport;
    RenderSettingController* mRender = nullptr;
    KVX::Devices::ARenderCamera* mRenderCamera = nullptr;
    Dravik::CameraParameters mCurrent;
    Dravik::CameraParameters mInitial;
    Callbacks mCallbacks;
    float mAspect = 1.0f;
    bool mUpdatePending = false;
    KVX::Objects::SBox3 mLastBounds;
    std::vector<CameraStateChangedHandler*> mHandlers;
};

} // namespace Graphics
} // namespace Zenthor
