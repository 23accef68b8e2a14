// The renderer of a viewport: camera, light, draw context, targets and one retained renderer
// per scene layer; draws a frame on request (scene changes first) and holds the display
// settings (mode, background, light, ground shadow, occlusion view, HUD). It is also the
// navigation library's renderer back-end for the viewport (pivot ball, ray queries).
#pragma once

#include "graphics/system/KVXRenderer.h"
#include "graphics/system/Renderers.h"
#include "graphics/system/Viewport.h"
#include "graphics/system/ZvmNotifier.h"
#include "platform/kvx/RenderCamera.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace KVX {
namespace Devices {
class GraphicScheme;
class ZvmDrawContext;
} // namespace Devices
namespace Graphics {
class ARenderNode;
class FrameRateMonitor;
class GeometryNode;
class Billboard;
} // namespace Graphics
namespace Text {
class ATextNode;
}
} // namespace KVX

namespace Zenthor {
namespace Graphics {

class TGSController;
class Viewport;
class ZvmMaterial;

// Told of display-mode changes (old mode, new mode).
class RenderSettingControllerReactor : public ZvmReactor {
public:
    virtual void DisplayModeChanged(IRenderSettingController::DisplayMode from,
                                    IRenderSettingController::DisplayMode to) = 0;
};

// Picks the scene along a world ray for the viewport: true with the hit point. Set by the
// selection tools; unset, ray queries find nothing.
typedef std::function<bool(IViewport*, const Objects::Vector3<float>& origin, const Objects::Vector3<float>& direction,
                           Objects::Vector3<float>& hit)>
    SceneRayQuery;

class RenderSettingController : public ZvmNotifierImp<IRenderSettingController, RenderSettingControllerReactor>,
                                public Dravik::KVXRenderer {
public:
    // Ambient occlusion switched off while the camera is dragged, restored afterwards.
    class TempOptimization : public KVX::Objects::ARefCounted,
                             public KVX::Objects::NetObjectCountImpl<TempOptimization> {
    public:
        explicit TempOptimization(RenderSettingController* owner);
        ~TempOptimization() override;
        void init();
        void restore();
        static int CurObjectCount() { return NetObjectCount(); }

    private:
        RenderSettingController* mOwner;
        bool mSavedAmbientOcclusion = false;
    };

    RenderSettingController(Viewport* viewport, TGSController* controller);
    ~RenderSettingController() override;

    static void SetSceneRayQuery(SceneRayQuery query);
    // The viewport seam: every viewport gets one of these.
    static void Install();
#ifdef MW_TEST_AIDS
    // Testing aid: called on the drawing thread once a frame's layers are drawn, before it is
    // shown (what another thread may change meanwhile); empty for none.
    static void SetFrameDrawnHook(std::function<void()> hook);
#endif
    static RendererType ToRendererType(SceneItemType type);

    // IRenderSettingController
    void displayMode(DisplayMode mode) override;
    using IRenderSettingController::displayMode;
    void cullMode(CullMode mode) override;
    void multisamples(int count, int quality) override;
    int MaxMultiSampleCount() const override;
    int MaxMultiSampleQuality(int samples) const override;
    int multisampleCount() const { return mMultisampleCount; }
    int multisampleQuality() const { return mMultisampleQuality; }
    void backgroundColor(const Objects::Color3& top, const Objects::Color3& middle,
                         const Objects::Color3& bottom) override;
    void backgroundColor(const Objects::Color3& colour) override;
    void setBackgroundColor(const Objects::Color3& top, const Objects::Color3& middle,
                            const Objects::Color3& bottom) override;
    void setBackgroundColor(const Objects::Color3& colour) override;
    void lightColor(const Objects::Color3& colour) override;
    void onCameraChanged() override;
    void enableOccludedView(bool on) override;
    void increaseOcclusionViewDepth(float delta) override;
    void resetOcclusionViewDepth() override;
    void enableMultiThreadRendering(bool on) override;
    void enableAmbientOcclusion(bool on) override;
    void enableClippingBorderHighlight(bool on) override;
    bool enableClippingBorderHighlight() const override;
    void enableGroundShadow(bool on) override;
    void updateGroundShadow() override;
    void groundShadowColor(const Objects::Color4& colour) override;
    void groundPlaneColor(const Objects::Color4& colour) override;
    void setDefaultSolidMaterial(const Objects::RawMaterial& material) override;
    void displayHUD(bool show, bool debug) override;
    bool displayHUD() const override { return mHUDShown; }
    void displaySpatialTreeStructure(bool on) override
    {
        mSpatialTree = on;
        invalidate();
    }
    bool displaySpatialTreeStructure() const override { return mSpatialTree; }
    void screenToWorld(const Objects::Vector2<float>& pixel, Objects::Ray3<float>& ray) override;
    void worldToScreen(const Objects::Vector3<float>& point, Objects::Vector2<float>& pixel) override;
    void showPivotBall(bool on) override;
    void setPivotBallColors(const Objects::Color4& visible, const Objects::Color4& hidden) override;
    void injectStringInHUD(const std::wstring& text) override
    {
        mInjected = text;
        invalidate();
    }
    void enableTempOptimization(bool on) override;

    bool init() override;
    void terminate() override;
    void render() override;
    bool refresh(bool reshow) override;
    void updateTargets() override;
    void resetRenderer() override;
    KVX::Objects::Threads::SpinMutex& drawingFlag() override { return mRendering; }

    void updateTargets(int width, int height);
    KVX::Devices::ARenderCamera* camera() const { return mCamera.get(); }
    KVX::Devices::ZvmDrawContext* DrawContext() const { return mContext.get(); }
    Viewport* viewport() const { return mViewport; }
    KVX::Objects::SBox3 GetPivotBallBoundingBox() const;
    bool HidePivotBall();
    bool DestroyPivotBall();
    bool CreatePivotBall();
    bool isGroundShadowEnabled() const;
    bool isAmbientOcclusionEnabled() const;
    const std::vector<std::unique_ptr<IRenderer>>& renderers() const { return mRenderers; }
    KVX::Devices::GraphicScheme* lightScheme() const { return mScheme.get(); }
    KVX::Devices::ARenderTarget* finalTarget() const { return mFinal; }
    KVX::Graphics::ARenderNode* groundPlaneNode() const;
    KVX::Graphics::ARenderNode* groundShadowNode() const;
    KVX::Text::ATextNode* hudTextNode() const;
    KVX::Graphics::GeometryNode* pivotBallNode(int which) const;
    ZvmMaterial* defaultSolidMaterial() const { return mDefaultMaterial.get(); }
    // Repaints asked for (refresh), frames drawn, and repaints that showed the last frame again.
    std::uint64_t refreshes() const { return mRefreshes.load(std::memory_order_acquire); }
    std::uint64_t drawnFrames() const { return mDrawnFrames.load(std::memory_order_acquire); }
    std::uint64_t presentedFrames() const { return mPresentedFrames.load(std::memory_order_acquire); }
    // The next refresh draws.
    void invalidate() { mSettingsRevision.fetch_add(1, std::memory_order_acq_rel); }
    // The HUD's text as the next frame shows it (timing and frame-rate lines included).
    std::wstring buildHUDString();
    std::wstring buildDebugHUDString();

    // Dravik::KVXRenderer: what the navigation library asks of the scene.
    bool Render(const Dravik::ResourceIcon3D* icon) override;
    using Dravik::KVXRenderer::Render;
    bool QueryRaySceneIntersection(const Dravik::Vector3& origin, const Dravik::Vector3& direction,
                                   Dravik::Vector3& hit) override;
    KVX::Devices::TextureInstance* AcquireTexture(Dravik::TextureID) override { return nullptr; }
    bool LoadStringResource(Dravik::StringID, std::string&) override { return false; }
    bool CreateImageData(int, int, const std::uint8_t*, Dravik::DynamicIcon2D*&) override { return false; }
    bool CreateSceneScreenshot(int, int, Dravik::DynamicIcon2D*&) override { return false; }
    bool CreateTextLabel(const std::string&, Dravik::DynamicIcon2D*&) override { return false; }
    bool CreateTooltip(const std::string&, Dravik::DynamicIcon2D*&) override { return false; }
    bool CreateTooltipHUD(const std::string&, Dravik::DynamicIcon2D*&) override { return false; }
    bool CreateMessageHUD(const std::string&, Dravik::DynamicIcon2D*&) override { return false; }
    bool CreatePivotLabel(const std::string&, Dravik::DynamicIcon2D*&) override { return false; }
    bool CreateMiniWheelLabel(const std::string&, Dravik::DynamicIcon2D*&) override { return false; }
    bool CreateUCSMenuLabel(const std::string&, Dravik::DynamicIcon2D*&) override { return false; }
    bool SetCursorPosition(int, int) override { return false; }
    bool OpenMenu(Dravik::MenuID, int, int) override { return false; }
    bool OpenUCSMenu(int, int) override { return false; }
    bool SetCursorIcon(Dravik::CursorID) override { return false; }

private:
    void newCamera();
    void newLights();
    bool newRenderer();
    bool newTargets();
    void deleteTargets();
    void deleteRenderers();
    bool newHUD();
    void drawSpatialTree();
    void removeGroundNodes();
    IRenderer* mainRenderer() const;
    ZvmScene* zvmScene() const;

    KVX::Objects::AutoPtr<KVX::Devices::ARenderCamera> mCamera;
    KVX::Objects::AutoPtr<KVX::Devices::GraphicScheme> mScheme;
    std::vector<std::unique_ptr<IRenderer>> mRenderers;
    KVX::Devices::ARenderTarget* mFinal = nullptr;        // from the device's target cache
    KVX::Devices::ARenderTarget* mDepthStencil = nullptr; // likewise
    // The viewport's native window as a target of the device, and the window it was made for.
    KVX::Objects::AutoPtr<KVX::Devices::ARenderTarget> mWindowTarget;
    void* mWindowOf = nullptr;
    void presentInWindow();
    void releaseWindowTarget();
    // What a frame showed: camera, targets, and the revisions of the scene, the nodes, the
    // buffers and the settings.
    struct FrameState {
        float view[16] = {}, projection[16] = {};
        const void* target = nullptr;
        int width = 0, height = 0;
        std::uint64_t nodes = 0, buffers = 0, synced = 0, settings = 0;
        std::uint64_t membership[kSceneLayerCount] = {};
        bool operator==(const FrameState& o) const;
    };
    FrameState frameState() const;
    bool frameWanted() const;
    bool mHasFrame = false;
    FrameState mLastFrame;
    std::atomic<std::uint64_t> mSettingsRevision{1};
    std::atomic<std::uint64_t> mRefreshes{0}, mDrawnFrames{0}, mPresentedFrames{0};
    // The viewport's target pixels per pixel of the view, and the draw context told of it.
    double pixelRatio() const;
    void applyViewportSize();
    KVX::Objects::AutoPtr<KVX::Devices::ZvmDrawContext> mContext;
    TGSController* mController;
    int mWidth, mHeight;
    KVX::Objects::Threads::SpinMutex mRendering;
    bool mSpatialTree = false;
    std::unique_ptr<ZvmMaterial> mDefaultMaterial;
    bool mHUDShown = false, mDebugHUD = false;
    std::uint64_t mLastHUDTicks = 0;
    KVX::Objects::AutoPtr<KVX::Text::ATextNode> mHUDText;
    KVX::Objects::AutoPtr<KVX::Graphics::Billboard> mHUDBillboard;
    KVX::Objects::AutoPtr<KVX::Graphics::FrameRateMonitor> mFrameRate;
    KVX::Objects::AutoPtr<KVX::Graphics::GeometryNode> mPivotVisible, mPivotHidden;
    bool mShowPivotBall = true;
    std::wstring mInjected;
    KVX::Objects::AutoPtr<KVX::Graphics::ARenderNode> mGroundPlane, mGroundShadow;
    Objects::Color4 mGroundPlaneColor{0.812f, 0.83f, 0.87f, 0.4f};
    Objects::Color4 mGroundShadowColor{0.0f, 0.0f, 0.0f, 1.0f};
    Objects::Color3 mTop{1, 1, 1}, mMiddle{1, 1, 1}, mBottom{1, 1, 1};
    bool mSavedGroundShadow = false, mSavedAmbientOcclusion = false;
    KVX::Objects::AutoPtr<TempOptimization> mTempOptimization;
    Viewport* mViewport;
};

} // namespace Graphics
} // namespace Zenthor
