// Viewports: one 3D view of a scene (the main one or its own) with its camera controller,
// render-setting controller and selection manager; the viewport controller owns them.
// The three controllers come from factories that their own libraries set; unset, the
// member stays null and the viewport does without it.
#pragma once

#include "graphics/system/ZvmScene.h"
#include "objects/Color.h"
#include "objects/Ray3.h"
#include "objects/RawMaterial.h"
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
    // The navigation overlays of the frame being drawn.
    virtual void OnDraw() {}
    // The world ray through a viewport pixel; false when the controller cannot tell.
    virtual bool getScreenRay(int x, int y, Objects::Vector3<float>& origin, Objects::Vector3<float>& direction)
    {
        (void)x;
        (void)y;
        (void)origin;
        (void)direction;
        return false;
    }
};

// What the viewport needs of the render-setting controller (rendering).
class IRenderSettingController {
public:
    // Display mode bits.
    enum DisplayMode { Wireframe = 1, Solid = 2, Textured = 4, WireframeOverlay = 8, XRay = 16 };
    enum CullMode { CullNone = 0 };
    virtual ~IRenderSettingController() = default;

    virtual void displayMode(DisplayMode mode) { mDisplayMode = mode; }
    virtual void cullMode(CullMode mode) = 0;
    virtual DisplayMode displayMode() const { return mDisplayMode; }
    virtual void multisamples(int count, int quality)
    {
        mMultisampleCount = count;
        mMultisampleQuality = quality;
    }
    virtual int MaxMultiSampleCount() const = 0;
    virtual int MaxMultiSampleQuality(int samples) const = 0;
    // A gradient for the main renderer, not stored.
    virtual void backgroundColor(const Objects::Color3& top, const Objects::Color3& middle,
                                 const Objects::Color3& bottom) = 0;
    virtual void backgroundColor(const Objects::Color3& colour) = 0;
    virtual void setBackgroundColor(const Objects::Color3& top, const Objects::Color3& middle,
                                    const Objects::Color3& bottom) = 0;
    virtual void setBackgroundColor(const Objects::Color3& colour) = 0;
    virtual void lightColor(const Objects::Color3& colour) = 0;
    virtual void onCameraChanged() = 0;
    virtual void enableOccludedView(bool on) = 0;
    virtual void increaseOcclusionViewDepth(float delta) = 0;
    virtual void resetOcclusionViewDepth() = 0;
    virtual void enableMultiThreadRendering(bool on) = 0;
    virtual void enableAmbientOcclusion(bool on) = 0;
    virtual void enableClippingBorderHighlight(bool on) = 0;
    virtual bool enableClippingBorderHighlight() const = 0;
    virtual void enableGroundShadow(bool on) = 0;
    virtual void updateGroundShadow() = 0;
    virtual void groundShadowColor(const Objects::Color4& colour) = 0;
    virtual void groundPlaneColor(const Objects::Color4& colour) = 0;
    virtual void setDefaultSolidMaterial(const Objects::RawMaterial& material) = 0;
    virtual void displayHUD(bool show, bool debug) = 0;
    virtual bool displayHUD() const = 0;
    virtual void displaySpatialTreeStructure(bool on) = 0;
    virtual bool displaySpatialTreeStructure() const = 0;
    virtual void screenToWorld(const Objects::Vector2<float>& pixel, Objects::Ray3<float>& ray) = 0;
    virtual void worldToScreen(const Objects::Vector3<float>& point, Objects::Vector2<float>& pixel) = 0;
    virtual void showPivotBall(bool on) = 0;
    virtual void setPivotBallColors(const Objects::Color4& visible, const Objects::Color4& hidden) = 0;
    virtual void injectStringInHUD(const std::wstring& text) = 0;
    virtual void enableTempOptimization(bool on) = 0;
    virtual void Register(ZvmReactor* reactor) = 0;
    virtual void Unregister(ZvmReactor* reactor) = 0;

    // What the viewport calls.
    virtual bool init() = 0;
    virtual void terminate() = 0;
    // Applies the scene's changes, then draws (skipping the frame while a draw runs).
    virtual void render() = 0;
    // New targets of the viewport's size.
    virtual void updateTargets() = 0;
    virtual void resetRenderer() = 0;
    // Held for a whole draw.
    virtual KVX::Objects::Threads::SpinMutex& drawingFlag() = 0;

protected:
    DisplayMode mDisplayMode = Textured;
    int mMultisampleCount = 0;
    int mMultisampleQuality = 0;
};

class ISelectionTool;
class ZvmSelectionSet;

// The face selection of a viewport (graphics/tools/selection). A manager that holds no
// selection answers false or null.
class ISelectionManager {
public:
    virtual void SetHighlightColor(const Objects::Color4&) {}
    virtual void Highlight() {}
    virtual void UnHighlight() {}
    virtual void Clear() = 0;
    // Adds (remove false) or removes the tool's result; true when it had one.
    virtual bool ProcessResult(const ISelectionTool&, bool) { return false; }
    virtual bool HasSelection() { return false; }
    // A new set of every selected face, owned by the caller.
    virtual ZvmSelectionSet* GetSelectedResult() { return nullptr; }
    virtual void InvertSelection() {}
    // Hides every unselected face (one undo step); RestoreAll shows everything again.
    virtual void Isolation() {}
    virtual void RestoreAll() {}
    virtual bool HasIsolation() { return false; }
    virtual ~ISelectionManager() = default;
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
