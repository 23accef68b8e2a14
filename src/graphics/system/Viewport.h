// Viewports: one 3D view of a scene (the main one or its own) with its camera controller,
// render-setting controller and selection manager; the viewport controller owns them.
// The three controllers come from factories that their own libraries set; unset, the
// member stays null and the viewport does without it.
#pragma once

#include "graphics/system/ZvmScene.h"
#include "objects/Vector.h"

#include <functional>
#include <memory>
#include <vector>

namespace Zenthor {
namespace Graphics {

class TGSController;
class IViewport;

class CameraStateChangedHandler {
public:
    virtual ~CameraStateChangedHandler() = default;
    virtual void CameraStateChanged(Objects::Vector3<float> eye, Objects::Vector3<float> target,
                                    Objects::Vector3<float> up) = 0;
};

class ViewportChangedHandler {
public:
    virtual ~ViewportChangedHandler() = default;
    virtual void ViewportChanged(int width, int height) = 0;
};

// What the viewport needs of the camera controller (navigation and camera).
class ICameraController {
public:
    virtual ~ICameraController() = default;
    virtual ZvmSceneReactor* sceneReactor() = 0;
    virtual void addCameraStateChangedHander(CameraStateChangedHandler* handler) = 0;
    virtual void removeCameraStateChangedHander(CameraStateChangedHandler* handler) = 0;
    virtual void updateAspectRatio(int width, int height) = 0;
    // The pending navigation operations.
    virtual void PerformOperations() = 0;
};

// What the viewport needs of the render-setting controller (rendering).
class IRenderSettingController {
public:
    // Display mode bits.
    enum DisplayMode { Wireframe = 1, Solid = 2, Textured = 4, WireframeOverlay = 8, XRay = 16 };
    virtual ~IRenderSettingController() = default;
    virtual bool init() = 0;
    virtual void terminate() = 0;
    // Applies the scene's changes, then draws (skipping the frame while a draw runs).
    virtual void render() = 0;
    virtual void updateTargets() = 0;
    virtual void resetRenderer() = 0;
    virtual void onCameraChanged() = 0;
    // Held for a whole draw.
    virtual KVX::Objects::Threads::SpinMutex& drawingFlag() = 0;
};

class ISelectionManager {
public:
    virtual ~ISelectionManager() = default;
    virtual void Clear() = 0;
};

typedef std::function<ICameraController*(IViewport*)> CameraControllerFactory;
typedef std::function<IRenderSettingController*(IViewport*, TGSController*)> RenderSettingControllerFactory;
typedef std::function<ISelectionManager*(IRenderSettingController*, TGSController*)> SelectionManagerFactory;

class IViewport {
public:
    virtual ~IViewport() = default;
    virtual void render() = 0;
    virtual void resize(int width, int height) = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual ICameraController* cameraController() const = 0;
    virtual IRenderSettingController* renderSettingController() const = 0;
    virtual ISelectionManager* selectionManager() const = 0;
    virtual bool useMainScene() const = 0;
    virtual void useMainScene(bool flag) = 0;
    virtual ZvmScene* getScene() const = 0;
    virtual void* windID() const = 0;
    virtual void setWinID(void* windowId) = 0;
};

class Viewport : public IViewport, public CameraStateChangedHandler {
public:
    static void SetCameraControllerFactory(CameraControllerFactory f);
    static void SetRenderSettingControllerFactory(RenderSettingControllerFactory f);
    static void SetSelectionManagerFactory(SelectionManagerFactory f);

    Viewport(int width, int height, void* windowId, TGSController* controller, bool useMainScene);
    ~Viewport() override;

    void render() override;
    void resize(int width, int height) override;
    int width() const override { return mWidth; }
    int height() const override { return mHeight; }
    ICameraController* cameraController() const override { return mCamera.get(); }
    IRenderSettingController* renderSettingController() const override { return mRender.get(); }
    ISelectionManager* selectionManager() const override { return mSelection.get(); }
    bool useMainScene() const override { return mUseMain; }
    void useMainScene(bool flag) override;
    ZvmScene* getScene() const override { return mScene.get(); }
    void* windID() const override { return mWindow; }
    void setWinID(void* windowId) override;

    void CameraStateChanged(Objects::Vector3<float> eye, Objects::Vector3<float> target,
                            Objects::Vector3<float> up) override;
    void addViewportChangedHandler(ViewportChangedHandler* handler);
    void removeViewportChangedHandler(ViewportChangedHandler* handler);
    void emitViewportChanged();

    TGSController* gsController() const { return mController; }
    // Everything in the scene, rounded to single precision; throws std::runtime_error
    // "NULL scene!" without a scene.
    KVX::Objects::SBox3 getBoundingBox() const;

private:
    KVX::Objects::Threads::SpinMutex& drawingFlag();
    KVX::Objects::AutoPtr<ZvmScene> sceneFor(bool main) const;

    std::unique_ptr<ICameraController> mCamera;
    std::unique_ptr<IRenderSettingController> mRender;
    std::unique_ptr<ISelectionManager> mSelection;
    TGSController* mController;
    void* mWindow;
    int mWidth, mHeight;
    std::vector<ViewportChangedHandler*> mHandlers;
    bool mUseMain;
    KVX::Objects::AutoPtr<ZvmScene> mScene;
    KVX::Objects::Threads::SpinMutex mOwnFlag; // without a render-setting controller
};

class IViewportController {
public:
    virtual ~IViewportController() = default;
    virtual IViewport* newViewport(int width, int height, void* windowId, bool useMainScene) = 0;
    virtual bool deleteViewport(IViewport* viewport) = 0;
};

class ViewportController : public IViewportController {
public:
    explicit ViewportController(TGSController* owner) : mOwner(owner) {}
    ~ViewportController() override;
    IViewport* newViewport(int width, int height, void* windowId, bool useMainScene) override;
    bool deleteViewport(IViewport* viewport) override;
    const std::vector<Viewport*>& viewports() const { return mViewports; }

private:
    TGSController* mOwner;
    std::vector<Viewport*> mViewports;
};

} // namespace Graphics
} // namespace Zenthor
