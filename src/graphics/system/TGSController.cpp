#include "graphics/system/TGSController.h"

#include "graphics/system/OffscreenRenderer.h"
#include "graphics/system/ShaderEffectController.h"

#include "platform/kvx/devices/DrawManager.h"
#include "platform/kvx/devices/Text.h"
#include "platform/kvx/graphics/GFXToolkit.h"
#include "platform/kvx/graphics/TextNode.h"

#include <sys/stat.h>
#include <unistd.h>

#include <codecvt>
#include <locale>
#include <map>

namespace Zenthor {
namespace Graphics {

using KVX::Objects::AutoPtr;

namespace {

ToolsControllerFactory& toolsFactory()
{
    static ToolsControllerFactory* f = new ToolsControllerFactory;
    return *f;
}

// The graphics layer asks the application for memory through this handler.
class ResourceMemoryHandler : public KVX::Devices::Sys::IMemoryQueryHandler {
public:
    explicit ResourceMemoryHandler(ZvmMacResourceQuery* query) : mQuery(query) {}
    uint64_t AvailableVideoMemory() override { return mQuery->AvailableDeviceMemorySize(0); }
    uint64_t TotalVideoMemory() override { return mQuery->TotalDeviceMemorySize(0); }
    uint64_t AvailableSystemMemory() override { return mQuery->AvailableSysMemorySize(); }
    uint64_t TotalSystemMemory() override { return mQuery->TotalSysMemorySize(); }
    ZvmMacResourceQuery* Query() const { return mQuery.get(); }

private:
    std::unique_ptr<ZvmMacResourceQuery> mQuery;
};

// Lives on once installed: the layer keeps asking it after the controller terminated.
std::unique_ptr<ResourceMemoryHandler>& memoryHandler()
{
    static auto* h = new std::unique_ptr<ResourceMemoryHandler>;
    return *h;
}

std::wstring expandHome(const std::wstring& folder)
{
    if (folder.empty() || folder[0] != L'~')
        return folder;
    const char* home = ::getenv("HOME");
    if (!home)
        return folder;
    const std::string h(home);
    return std::wstring(h.begin(), h.end()) + folder.substr(1);
}

std::wstring& applicationDir()
{
    static std::wstring* dir = new std::wstring;
    return *dir;
}

std::string narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text)
        out.push_back(c < 0x80 ? char(c) : '?');
    return out;
}

std::wstring programDir()
{
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return std::wstring();
    std::string path(buffer, size_t(n));
    const size_t slash = path.rfind('/');
    path = slash == std::string::npos ? std::string() : path.substr(0, slash);
    return std::wstring(path.begin(), path.end());
}

} // namespace

void KVXErrorHandler::LogError(KVX::Objects::KString* a, KVX::Objects::KString* b, KVX::Objects::KString* c,
                               KVX::Objects::KString* d, const wchar_t* e, int f)
{
    if (!mClient)
        return;
    auto text = [](KVX::Objects::KString* s) { return s ? s->Text() : std::wstring(); };
    mClient->LogError(text(a).c_str(), text(b).c_str(), text(c).c_str(), text(d).c_str(), e, f);
}

// System, local, user and legacy user font folders.
const wchar_t* const kFontFolders[4] = {L"/usr/share/fonts", L"/usr/local/share/fonts", L"~/.local/share/fonts",
                                        L"~/.fonts"};

void TGSController::SetToolsControllerFactory(ToolsControllerFactory factory) { toolsFactory() = std::move(factory); }
IOffscreenRenderer* TGSController::getOffscreenRenderer(IScene* scene)
{
    return new OffscreenRenderer(dynamic_cast<ZvmScene*>(scene), this);
}
#ifdef MW_TEST_AIDS
void TGSController::SetApplicationDir(const std::wstring& dir) { applicationDir() = dir; }
#endif

TGSController::TGSController() : mConfig(new ConfigController), mErrors(new KVXErrorHandler) {}

TGSController::~TGSController()
{
    mConfig.reset();
    if (KVX::Objects::ObjModel::ErrorHandler() == mErrors.get())
        KVX::Objects::ObjModel::SetErrorHandler(nullptr);
    mErrors.reset();
    mResources.reset();
    releaseRuntime();
}

void TGSController::releaseRuntime()
{
    if (mShaderEffects)
        mShaderEffects->Terminate();
    mShaderEffects.reset();
    mScheduler.reset();
    mViewports.reset();
    mWidgets.reset();
    if (mScene && mTools && mTools->sceneReactor())
        mScene->Unregister(mTools->sceneReactor());
    mTools.reset();
    mScene.reset();
    if (KVX::Devices::Sys::mDrawManager.VirtualDevice() == mDevice.get())
        KVX::Devices::Sys::mDrawManager.VirtualDevice(nullptr);
    mDevice.reset();
}

void TGSController::reportError(const wchar_t* message)
{
    if (mErrors->Client())
        mErrors->Client()->LogError(message, nullptr, nullptr, nullptr, nullptr, 0);
}

long TGSController::Initialize()
{
    if (mInitialized)
        return 0;
    KVX::Objects::HeapManager::mUseCRTAllocation = true;
    mResources.reset(new ZvmMacResourceQuery);
    if (!memoryHandler()) {
        memoryHandler().reset(new ResourceMemoryHandler(new ZvmMacResourceQuery));
        KVX::Devices::Sys::mMemoryQueryHandler = memoryHandler().get();
    }
    KVX::Devices::Sys::mGPULimitPercent = 0.95f;
    KVX::Devices::Sys::mEnableDualBufferMode = true;
    KVX::Graphics::GFXToolkit::Initialize();

    const std::string name = narrow(mConfig->VirtualDevice());
    mDevice = KVX::Devices::Sys::DefaultVirtualDevice(name);
    if (!mDevice) {
        reportError(L"Can't create specified virtual device, will create with default parameters.");
        mDevice = KVX::Devices::Sys::DefaultVirtualDevice(std::string());
        if (!mDevice)
            reportError(L"No virtual device could be created.");
    }
    if (mDevice) {
        KVX::Devices::Sys::mDrawManager.VirtualDevice(mDevice.get());
        if (mDevice->Caps().totalMemoryKB > 0) {
            mResources->SetDeviceMemoryKB(mDevice->Caps().totalMemoryKB);
            memoryHandler()->Query()->SetDeviceMemoryKB(mDevice->Caps().totalMemoryKB);
        }
    }

    const uint64_t limit = uint64_t(float(mResources->TotalDeviceMemorySize(0)) * 0.95f);
    KVX::Objects::ObjModel::GPUMemoryLimit(limit, false);
    KVX::Objects::ObjModel::mMemoryMonitor.SetBudget(limit ? limit : KVX::Objects::MemoryMonitor::mDefaultBudget);
    KVX::Objects::ObjModel::mMemoryMonitor.Recompute();

    const std::wstring fragments = Utils::FindFileInApplicationDir(KVX::Devices::Sys::FileHandler::FragmentLibraryName());
    if (!fragments.empty())
        KVX::Devices::Sys::FileHandler::Instance().SetBasePath(fragments.substr(0, fragments.rfind(L'/')));

    KVX::Text::TextGlobalSetting& text = KVX::Text::TextGlobalSetting::Instance();
    for (const wchar_t* folder : kFontFolders)
        text.AddFontFolder(expandHome(folder));
    KVX::Text::TextSystem::Create()->Initialize(mDevice.get());
    KVX::Graphics::InitStyleGraphs();
    KVX::Graphics::InitRetainedVisualEffects();

    mScene = new ZvmScene;
    mViewports.reset(new ViewportController(this));
    if (toolsFactory()) {
        mTools.reset(toolsFactory()(mScene.get()));
        if (mTools && mTools->sceneReactor())
            mScene->Register(mTools->sceneReactor());
    }
    mScheduler = new ZvmTaskScheduler;
    mWidgets.reset(new WidgetController(this));
    mShaderEffects.reset(new ZvmShaderEffectController(this));
    mShaderEffects->Initialize();
    mInitialized = true;
    return 0;
}

void TGSController::Terminate()
{
    mInitialized = false;
    if (mScene)
        mScene->syncChanges();
    releaseRuntime();
    KVX::Text::TextSystem::Delete(); // shuts it down first
    KVX::Graphics::GFXToolkit::Reset();
    KVX::Graphics::GFXToolkit::Shutdown();
}

void TGSController::errorHandler(Graphics::IErrorHandler* handler)
{
    mErrors->Client(handler);
    KVX::Objects::ObjModel::SetErrorHandler(handler ? mErrors.get() : nullptr);
}

std::wstring TGSController::deviceName()
{
    if (!mDevice)
        return std::wstring();
    const std::string n = mDevice->TypeName();
    return std::wstring(n.begin(), n.end());
}

unsigned TGSController::FramesRendered()
{
    return KVX::Devices::Sys::FrameStamp();
}

bool Utils::IsGLDevice()
{
    KVX::Devices::AVirtualDevice* device = GetTGSCtrl(nullptr)->virtualDevice();
    return device && std::string(device->TypeName()) == "VirtualDeviceGLCore";
}

std::wstring Utils::FindFileInApplicationDir(const std::wstring& name)
{
    if (name.empty() || name.find(L'/') != std::wstring::npos)
        return std::wstring();
    const std::wstring dir = applicationDir().empty() ? programDir() : applicationDir();
    if (dir.empty())
        return std::wstring();
    const std::wstring path = dir + L"/" + name;
    struct stat info;
    if (::stat(narrow(path).c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::wstring();
    return path;
}

ZvmTaskScheduler* GetTaskScheduler()
{
    return GetTGSCtrl(nullptr)->TaskScheduler();
}

} // namespace Graphics
} // namespace Zenthor

namespace {
using Zenthor::Graphics::TGSController;

KVX::Objects::Threads::SpinMutex gKeyLock;
std::map<void*, TGSController*>& keyMap()
{
    static std::map<void*, TGSController*>* m = new std::map<void*, TGSController*>;
    return *m;
}
TGSController& processController()
{
    static TGSController* c = new TGSController; // lives until the process ends
    return *c;
}
} // namespace

extern "C" TGSController* GetTGSCtrl(void* key)
{
    if (!key)
        return &processController();
    KVX::Objects::Threads::SpinLock lock(gKeyLock);
    TGSController*& c = keyMap()[key];
    if (!c)
        c = new TGSController;
    return c;
}

extern "C" void ReleaseTGSCtrl(void* key)
{
    if (!key)
        return;
    KVX::Objects::Threads::SpinLock lock(gKeyLock);
    keyMap().erase(key);
}
