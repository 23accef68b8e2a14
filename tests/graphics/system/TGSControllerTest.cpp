// The facade: controllers per key, initialisation once, the device named by the settings
// with its fallback reported to the client, the error hand-over, and terminate/restart.
#include <gtest/gtest.h>

#include "graphics/system/OffscreenRenderer.h"
#include "graphics/system/TGSController.h"
#include "platform/kvx/devices/DrawManager.h"
#include "platform/kvx/devices/Text.h"
#include "platform/kvx/graphics/GFXToolkit.h"
#include "platform/kvx/graphics/TextNode.h"

#include <algorithm>

#include <string>
#include <vector>

using namespace Zenthor::Graphics;

namespace {

struct RecordingErrors : Zenthor::Graphics::IErrorHandler {
    std::vector<std::wstring> messages;
    std::vector<std::wstring> seconds;
    void LogError(const wchar_t* m, const wchar_t* second, const wchar_t*, const wchar_t*, const wchar_t*, int) override
    {
        messages.emplace_back(m ? m : L"");
        seconds.emplace_back(second ? second : L"");
    }
};

struct FakeTools : IToolsController {
    struct Reactor : ZvmSceneReactor {
        int synced = 0;
        void DataChangesSynced() override { ++synced; }
    } reactor;
    ZvmSceneReactor* sceneReactor() override { return &reactor; }
};

} // namespace

TEST(GetTGSCtrl, NullKeyIsTheProcessControllerAndOtherKeysGetTheirOwn)
{
    EXPECT_EQ(GetTGSCtrl(nullptr), GetTGSCtrl(nullptr));
    int key = 0;
    TGSController* mine = GetTGSCtrl(&key);
    ASSERT_NE(mine, nullptr);
    EXPECT_NE(mine, GetTGSCtrl(nullptr));
    EXPECT_EQ(mine->getMainScene(), nullptr);
    EXPECT_NE(mine->configController(), nullptr); // settings exist before Initialize
    EXPECT_EQ(GetTGSCtrl(&key), mine);
    ReleaseTGSCtrl(&key);
    ReleaseTGSCtrl(nullptr);
    EXPECT_NE(GetTGSCtrl(&key), mine);
    ReleaseTGSCtrl(&key);
}

TEST(TGSController, InitializeOnceWithTheConfiguredDeviceAndRestartAfterTerminate)
{
    TGSController c;
    FakeTools* tools = nullptr;
    TGSController::SetToolsControllerFactory([&](ZvmScene*) { return tools = new FakeTools; });
    c.configController()->VirtualDevice(L"Null");
    EXPECT_EQ(c.Initialize(), 0);
    TGSController::SetToolsControllerFactory(nullptr);
    EXPECT_EQ(c.deviceName(), L"VirtualDeviceNull");
    IScene* scene = c.getMainScene();
    ASSERT_NE(scene, nullptr);
    ASSERT_NE(c.TaskScheduler(), nullptr);
    ASSERT_NE(tools, nullptr);
    c.mainScene()->syncChanges();
    EXPECT_EQ(tools->reactor.synced, 1); // registered with the main scene
    EXPECT_GT(KVX::Objects::ObjModel::GPUMemoryLimit(), 0u);
    EXPECT_EQ(c.Initialize(), 0);
    EXPECT_EQ(c.getMainScene(), scene); // nothing rebuilt

    c.Terminate();
    EXPECT_EQ(c.getMainScene(), nullptr);
    EXPECT_EQ(c.virtualDevice(), nullptr);
    EXPECT_EQ(c.toolsController(), nullptr);
    EXPECT_EQ(c.Initialize(), 0);
    EXPECT_NE(c.getMainScene(), nullptr);
    c.Terminate();
}

TEST(TGSController, UnknownDeviceIsReportedAndEverythingCopesWithoutOne)
{
    TGSController c;
    RecordingErrors errors;
    c.errorHandler(&errors);
    EXPECT_EQ(c.errorHandler(), &errors);
    c.configController()->VirtualDevice(L"Direct3D");
    EXPECT_EQ(c.Initialize(), 0);
    ASSERT_FALSE(errors.messages.empty());
    EXPECT_EQ(errors.messages[0], L"Can't create specified virtual device, will create with default parameters.");
    if (c.virtualDevice())
        EXPECT_EQ(errors.messages.size(), 1u);
    else
        EXPECT_EQ(c.deviceName(), L""); // no OpenGL here either: told, and nothing breaks
    ASSERT_NE(c.getMainScene(), nullptr);
    c.mainScene()->syncChanges();

    // Outside errors reach the client until the handler is taken away.
    const size_t before = errors.messages.size();
    KVX::Objects::ObjModel::Error(std::wstring(L"boom"));
    ASSERT_EQ(errors.messages.size(), before + 1);
    EXPECT_EQ(errors.messages.back(), L"Error"); // severity, then the message
    EXPECT_EQ(errors.seconds.back(), L"boom");
    c.errorHandler(nullptr);
    EXPECT_EQ(c.errorHandler(), nullptr);
    EXPECT_EQ(KVX::Objects::ObjModel::ErrorHandler(), nullptr);
    c.Terminate();
}

#ifdef MW_TEST_AIDS
TEST(TGSController, ApplicationFilesAreRegularFilesOfTheApplicationFolder)
{
    TGSController::SetApplicationDir(std::wstring(MW_SOURCE_DIR L"/src/graphics/system"));
    EXPECT_FALSE(Utils::FindFileInApplicationDir(L"TGSController.cpp").empty());
    EXPECT_TRUE(Utils::FindFileInApplicationDir(L"absent.kvxf").empty());
    EXPECT_TRUE(Utils::FindFileInApplicationDir(L"../system/TGSController.cpp").empty());
    EXPECT_TRUE(Utils::FindFileInApplicationDir(L"").empty());
    TGSController::SetApplicationDir(std::wstring());
}
#endif


TEST(TGSController, TextFontsMemoryAndRenderingPartsFollowInitializeAndTerminate)
{
    TGSController c;
    c.configController()->VirtualDevice(L"Null");
    ASSERT_EQ(c.Initialize(), 0);
    EXPECT_NE(c.shaderEffectController(), nullptr);

    // Text: the font folders in order, the text system on this device, the scene library up.
    const std::vector<std::wstring> folders = KVX::Text::TextGlobalSetting::Instance().FontFolders();
    std::vector<size_t> at;
    for (const wchar_t* f : kFontFolders) {
        std::wstring folder = f;
        if (folder[0] == L'~' && ::getenv("HOME")) {
            const std::string home = ::getenv("HOME");
            folder = std::wstring(home.begin(), home.end()) + folder.substr(1);
        }
        const auto it = std::find(folders.begin(), folders.end(), folder);
        ASSERT_NE(it, folders.end()) << std::string(folder.begin(), folder.end());
        at.push_back(size_t(it - folders.begin()));
    }
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end()));
    ASSERT_NE(KVX::Text::TextSystem::Instance(), nullptr);
    EXPECT_EQ(KVX::Text::TextSystem::Instance()->Device(), c.virtualDevice());
    EXPECT_TRUE(KVX::Graphics::GFXToolkit::IsInitialized());
    ASSERT_NE(KVX::Devices::Sys::mMemoryQueryHandler, nullptr);
    EXPECT_GT(KVX::Devices::Sys::mMemoryQueryHandler->TotalSystemMemory(), 0u);
    EXPECT_FLOAT_EQ(KVX::Devices::Sys::mGPULimitPercent, 0.95f);
    EXPECT_TRUE(KVX::Devices::Sys::mEnableDualBufferMode);
    EXPECT_EQ(KVX::Objects::ObjModel::mMemoryMonitor.Budget(), KVX::Objects::ObjModel::GPUMemoryLimit());

    // Off-screen renderers over the graphics system's scenes only; the caller lets them go.
    IOffscreenRenderer* main = c.getOffscreenRenderer(c.getMainScene());
    IOffscreenRenderer* none = c.getOffscreenRenderer(nullptr);
    ASSERT_NE(dynamic_cast<OffscreenRenderer*>(main), nullptr);
    ASSERT_NE(dynamic_cast<OffscreenRenderer*>(none), nullptr);
    EXPECT_EQ(dynamic_cast<OffscreenRenderer*>(main)->scene(), c.mainScene());
    EXPECT_EQ(dynamic_cast<OffscreenRenderer*>(none)->scene(), nullptr);
    c.releaseOffscreenRenderer(main);
    c.releaseOffscreenRenderer(none);
    c.releaseOffscreenRenderer(nullptr);

    KVX::Text::GlyphAtlas::ForFont(KVX::Text::FontDescription());
    EXPECT_GT(KVX::Text::GlyphAtlas::AtlasCount(), 0);
    c.Terminate();
    EXPECT_EQ(KVX::Text::GlyphAtlas::AtlasCount(), 0); // glyph pictures of the old device dropped
    EXPECT_EQ(c.shaderEffectController(), nullptr);
    EXPECT_EQ(KVX::Text::TextSystem::Instance(), nullptr);
    EXPECT_FALSE(KVX::Graphics::GFXToolkit::IsInitialized());
    EXPECT_NE(KVX::Devices::Sys::mMemoryQueryHandler, nullptr); // stays installed
}
