// The single entry into the graphics system: GetTGSCtrl hands out the process-wide
// controller (null key) or one per key; the controller owns the device, the main scene,
// the task scheduler and the settings.
#pragma once

#include "graphics/system/ConfigController.h"
#include "graphics/system/IOffscreenRenderer.h"
#include "graphics/system/ZvmScene.h"
#include "graphics/system/Viewport.h"
#include "graphics/system/WidgetController.h"
#include "graphics/system/ZvmTask.h"
#include "platform/kvx/ObjModel.h"
#include "platform/kvx/devices/VirtualDevice.h"

#include <functional>
#include <memory>

namespace Zenthor {
namespace Graphics {

// The client's error callback.
class IErrorHandler {
public:
    virtual ~IErrorHandler() = default;
    virtual void LogError(const wchar_t* message, const wchar_t* text2, const wchar_t* text3, const wchar_t* text4,
                          const wchar_t* text5, int value) = 0;
};

// Forwards the graphics layer's errors to the client's handler.
class KVXErrorHandler : public KVX::Objects::IErrorHandler {
public:
    void Client(Graphics::IErrorHandler* client) { mClient = client; }
    Graphics::IErrorHandler* Client() const { return mClient; }
    // The four texts (null ones empty), then e and f, to the client.
    void LogError(KVX::Objects::KString* a, KVX::Objects::KString* b, KVX::Objects::KString* c,
                  KVX::Objects::KString* d, const wchar_t* e, int f) override;

private:
    Graphics::IErrorHandler* mClient = nullptr;
};

// The tools controller is built with the tool framework: its factory makes it for the
// main scene and hands out its scene-reactor part; unset, the controller has none.
class IToolsController {
public:
    virtual ~IToolsController() = default;
    virtual ZvmSceneReactor* sceneReactor() = 0;
};
typedef std::function<IToolsController*(ZvmScene*)> ToolsControllerFactory;

// Made in Initialize once the device exists.
class IShaderEffectController;

// Font folders handed to the text settings at initialisation, in this order.
extern const wchar_t* const kFontFolders[4];

class IGraphicsSystem {
public:
    virtual ~IGraphicsSystem() = default;
    virtual long Initialize() = 0;
    virtual void Terminate() = 0;
    virtual IScene* getMainScene() = 0;
    virtual IToolsController* toolsController() = 0;
    virtual IConfigController* configController() = 0;
    virtual IResourceQuery* resourceQuery() = 0;
    virtual void errorHandler(Graphics::IErrorHandler* handler) = 0;
    virtual Graphics::IErrorHandler* errorHandler() = 0;
    virtual std::wstring deviceName() = 0;
    virtual long MemoryAllocated() = 0;
    virtual unsigned FramesRendered() = 0;
};

class TGSController : public IGraphicsSystem {
public:
    TGSController();
    ~TGSController() override;
    TGSController(const TGSController&) = delete;
    TGSController& operator=(const TGSController&) = delete;

    static void SetToolsControllerFactory(ToolsControllerFactory factory);
    // Where the application's files are looked up (the program's folder by default).
#ifdef MW_TEST_AIDS
    static void SetApplicationDir(const std::wstring& dir);
#endif

    long Initialize() override;
    void Terminate() override;
    IScene* getMainScene() override { return mScene.get(); }
    ZvmScene* mainScene() const { return mScene.get(); }
    IToolsController* toolsController() override { return mTools.get(); }
    IViewportController* viewportController() { return mViewports.get(); }
    IWidgetController* widgetController() { return mWidgets.get(); }
    // A new renderer over scene when it is the graphics system's scene, else over none; the
    // caller owns it (releaseOffscreenRenderer).
    IOffscreenRenderer* getOffscreenRenderer(IScene* scene);
    void releaseOffscreenRenderer(IOffscreenRenderer* renderer) { delete renderer; }
    IConfigController* configController() override { return mConfig.get(); }
    IResourceQuery* resourceQuery() override { return mResources.get(); }
    void errorHandler(Graphics::IErrorHandler* handler) override;
    Graphics::IErrorHandler* errorHandler() override { return mErrors->Client(); }
    std::wstring deviceName() override;
    long MemoryAllocated() override { return 0; }
    unsigned FramesRendered() override;

    KVX::Devices::AVirtualDevice* virtualDevice() const { return mDevice.get(); }
    ZvmTaskScheduler* TaskScheduler() const { return mScheduler.get(); }
    // Made last in Initialize, once the device exists.
    IShaderEffectController* shaderEffectController() const { return mShaderEffects.get(); }
    bool initialized() const { return mInitialized; }

private:
    void reportError(const wchar_t* message);
    // Everything Initialize builds, in the order Terminate lets it go.
    void releaseRuntime();

    bool mInitialized = false;
    KVX::Objects::AutoPtr<KVX::Devices::AVirtualDevice> mDevice;
    std::unique_ptr<ViewportController> mViewports;
    KVX::Objects::AutoPtr<ZvmScene> mScene;
    std::unique_ptr<IToolsController> mTools;
    KVX::Objects::AutoPtr<ZvmTaskScheduler> mScheduler;
    std::unique_ptr<WidgetController> mWidgets;
    std::unique_ptr<ZvmMacResourceQuery> mResources;
    std::unique_ptr<ConfigController> mConfig;
    std::unique_ptr<KVXErrorHandler> mErrors;
    std::unique_ptr<IShaderEffectController> mShaderEffects;
};

namespace Utils {
// Whether the process-wide controller draws through OpenGL.
bool IsGLDevice();
// The file of that name in the application folder, empty when there is none.
std::wstring FindFileInApplicationDir(const std::wstring& name);
} // namespace Utils

ZvmTaskScheduler* GetTaskScheduler();

} // namespace Graphics
} // namespace Zenthor

extern "C" {
Zenthor::Graphics::TGSController* GetTGSCtrl(void* key);
void ReleaseTGSCtrl(void* key);
}
