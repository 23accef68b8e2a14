// Viewports: one 3D view of a scene (the main one or its own) with its camera controller,
// render-setting controller and selection manager; the viewport controller owns them.
// The three controllers come from factories that their own libraries set; unset, the
// member stays null and the viewport does without it.
#pragma once

#include "graphics/system/ZvmScene.h"
#include "objects/Color.h"
#include "objects/Ray3.h"
#include "objects/RawMaterial.h"
#include "objects/Box.h"
#include "objects/Lists.h"
#include "objects/Matrix.h"
#include "objects/ShotParameters.h"
#include "objects/Vector.h"
#include "platform/dravik/CameraParameters.h"
#include "platform/kvx/Vec2.h"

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
    virtual void CameraStateChanged(Objects::Vector3<float> position, Objects::Vector3<float> up,
                                    Objects::Vector3<float> direction) = 0;
};

class ViewportChangedHandler {
public:
    virtual ~ViewportChangedHandler() = default;
    virtual void ViewportChanged(int width, int height) = 0;
};

// The camera of a viewport as the canvas and the viewport reach it. Pixel positions have y
// growing downwards.
class ICameraController {
public:
    // The tool that receives mouse input.
    enum OperationType {
        None = 0,
        Pan = 1,
        Orbit = 2,
        Zoom = 3,
        ZoomToSurface = 4,
        ZoomToSurfaceControl = 5,
        ZoomToSurfaceAlt = 6,
        ZoomToSurfaceShift = 7,
        WindowZoom = 8,
        Look = 9,
        DirectionalNav = 10,
        DirectionalNavControl = 11
    };
    // Functions of the host, each handed userData.
    struct Callbacks {
        void (*requestApplicationUpdate)(void*) = nullptr;
        void (*endOfViewTransition)(void*) = nullptr;
        void* userData = nullptr;
    };

    virtual ~ICameraController() = default;

    virtual Objects::Vector3<float> position() = 0;
    virtual Objects::Vector3<float> target() = 0;
    virtual Objects::Vector3<float> direction() = 0;
    virtual float targetDistance() = 0;
    virtual Objects::Vector3<float> up() = 0;
    virtual Objects::Vector3<float> right() = 0;
    // Quaternion (x, y, z, w) of the view matrix.
    virtual Objects::Vector4<float> orientation() = 0;
    virtual KVX::vec2<float> extents() = 0;
    // Full vertical field of view, radians.
    virtual float fovy() = 0;
    virtual float nearClip() = 0;
    virtual float farClip() = 0;
    virtual Objects::Matrix4<float> viewMatrix() = 0;
    // The view keeping target and distance with the view direction made perpendicular to up.
    virtual Objects::Matrix4<float> viewMatrix(Objects::Vector3<float>& up) = 0;
    virtual Objects::Matrix4<float> projectionMatrix() = 0;
    // The projection fitted to the scene as seen through view; nothing is stored.
    virtual Objects::Matrix4<float> projectionMatrix(Objects::Matrix4<float>& view) = 0;
    virtual Objects::Box<double> frustumBox() = 0;
    virtual void setPerspectiveProjection(bool perspective) = 0;
    virtual void showOrthoGrid(bool on) = 0;
    virtual bool isPerspectiveProjection() = 0;
    virtual bool isOrthoGridOn() = 0;
    // Quarter turn about the camera's up (0), right (1) or view direction (2).
    virtual void rotateAlongAxis(int kind) = 0;
    virtual void setActiveOperation(OperationType type) = 0;
    virtual bool inOperation() = 0;
    virtual bool endOperation() = 0;
    // The world ray through a viewport pixel; false when the controller cannot tell.
    virtual bool getScreenRay(int x, int y, Objects::Vector3<float>& origin, Objects::Vector3<float>& direction) = 0;
    virtual void setPivotPoint(int x, int y) = 0;
    virtual void setPivotPoint(Objects::Vector3<double>& point) = 0;
    virtual bool isEntireModelInView(Objects::Vector3<double>& centre, double scale) = 0;
    virtual bool worldToScreenPoint(Objects::Vector3<double>& point, Objects::Vector2<double>& screen) = 0;
    virtual double orthoWidth() = 0;
    virtual double orthoHeight() = 0;
    virtual bool mouseMove(int x, int y) = 0;
    virtual bool mouseWheel(int x, int y, int delta) = 0;
    virtual bool mouseDown(int x, int y) = 0;
    virtual bool mouseDoubleClick(int x, int y) = 0;
    virtual bool mouseUp(int x, int y) = 0;
    virtual bool keyPress(int key) = 0;
    virtual void registerCallbacks(Callbacks& callbacks) = 0;
    virtual bool ApplyCameraParameters(Dravik::CameraParameters& camera) = 0;
    virtual const Dravik::CameraParameters& GetCameraParameters() = 0;
    virtual void lockViewDirection(bool lock) = 0;
    virtual bool isViewDirectionLocked() = 0;
    virtual void freeOrbit(bool on) = 0;
    virtual bool isFreeOrbit() = 0;
    virtual void rotate(Objects::Vector3<float>& axis, double angle) = 0;
    virtual void dualTurnTableOrbit(bool on) = 0;
    virtual void setSceneUp() = 0;
    virtual void setSceneUp(Objects::Vector3<float>& up) = 0;
    virtual Objects::Vector3<double> sceneUp() = 0;
    virtual void setSceneFront() = 0;
    virtual void setSceneFront(Objects::Vector3<float>& front) = 0;
    virtual Objects::Vector3<double> sceneFront() = 0;
    virtual void transition(Objects::ShotParameters& shot) = 0;
    virtual void transition(Objects::ShotParametersList& shots) = 0;
    virtual void zoomToFit(float scale, Objects::Vector3<double> direction, bool animated) = 0;
    // A transition is moving the camera.
    virtual bool isMoving() const = 0;
    virtual void setZoomToFitIso(bool iso) = 0;
    virtual bool isZoomToFitIso() = 0;
    virtual void addCameraStateChangedHander(CameraStateChangedHandler* handler) = 0;
    virtual void removeCameraStateChangedHander(CameraStateChangedHandler* handler) = 0;
    virtual void resetCamera() = 0;
    virtual void RecalculateSceneBounds() = 0;
    virtual void translateCameraParams(bool notify) = 0;
    virtual const Dravik::CameraParameters& GetHomeCamera() = 0;

    // What the viewport and the render settings call.
    virtual ZvmSceneReactor* sceneReactor() = 0;
    virtual void updateAspectRatio(int width, int height) = 0;
    // The pending navigation operations (transitions) of the frame about to be drawn.
    virtual void PerformOperations() = 0;
    // The navigation overlays of the frame being drawn.
    virtual void OnDraw() = 0;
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
    // A repaint: draws as render() does when anything shown may have changed since the last
    // frame; else copies the last frame to the window again when reshow is set (the window may
    // have lost it), or does nothing. True when it drew.
    virtual bool refresh(bool reshow)
    {
        (void)reshow;
        render();
        return true;
    }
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
    // A repaint: a new frame only when something shown changed since the last one, else the
    // last frame shown again when reshow is set.
    virtual void refresh(bool reshow)
    {
        (void)reshow;
        render();
    }
    // Sizes and positions are in the view's pixels (a window system's logical pixels, as its
    // mouse events give them); the frame is drawn with pixelRatio target pixels to each.
    virtual void resize(int width, int height) = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual void setPixelRatio(double) {}
    virtual double pixelRatio() const { return 1.0; }
    // The frame's size in target pixels.
    int pixelWidth() const { return ScaledSize(width(), pixelRatio()); }
    int pixelHeight() const { return ScaledSize(height(), pixelRatio()); }
    // A size of the view's pixels in target pixels (at least one when size is).
    static int ScaledSize(int size, double ratio);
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
    void refresh(bool reshow) override;
    void resize(int width, int height) override;
    int width() const override { return mWidth; }
    int height() const override { return mHeight; }
    // A ratio that is not a finite positive number counts as 1.
    void setPixelRatio(double ratio) override;
    double pixelRatio() const override { return mPixelRatio; }
    ICameraController* cameraController() const override { return mCamera.get(); }
    IRenderSettingController* renderSettingController() const override { return mRender.get(); }
    ISelectionManager* selectionManager() const override { return mSelection.get(); }
    bool useMainScene() const override { return mUseMain; }
    void useMainScene(bool flag) override;
    ZvmScene* getScene() const override { return mScene.get(); }
    void* windID() const override { return mWindow; }
    void setWinID(void* windowId) override;

    void CameraStateChanged(Objects::Vector3<float> position, Objects::Vector3<float> up,
                            Objects::Vector3<float> direction) override;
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
    double mPixelRatio = 1.0;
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
