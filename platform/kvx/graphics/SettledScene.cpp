#include "platform/kvx/graphics/SettledScene.h"

#include "common/HugePages.h"
#include "platform/kvx/graphics/RayKernels.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>

namespace KVX {
namespace Graphics {

namespace {

// At most this many are kept, and at most one of them is building.
constexpr std::size_t kKept = 2;

struct Registry {
    std::mutex mutex;
    std::deque<std::shared_ptr<SettledScene>> scenes; // oldest first
    std::atomic<double> delay{0.3};
    std::atomic<std::uint64_t> maxTriangles{4000000};
    std::atomic<std::uint64_t> started{0};
#ifdef MW_TEST_AIDS
    // Builds held before they are marked done, until released.
    std::mutex holdMutex;
    std::condition_variable held;
    bool hold = false;
#endif
};

Registry& registry()
{
    // Never destroyed: a build still running at exit is waited for instead.
    static Registry* r = [] {
        auto* made = new Registry;
        std::atexit([] { SettledScene::WaitAll(); });
        return made;
    }();
    return *r;
}

} // namespace

SettledScene::~SettledScene()
{
    wait();
    if (mScene)
        rtcReleaseScene(mScene);
}

void SettledScene::wait()
{
    std::lock_guard<std::mutex> lock(mJoin);
    if (mBuilder.joinable())
        mBuilder.join();
}

std::shared_ptr<SettledScene> SettledScene::Find(std::uint64_t key)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (const auto& s : r.scenes)
        if (s->mKey == key)
            return s;
    return nullptr;
}

std::shared_ptr<SettledScene> SettledScene::Start(std::uint64_t key, const std::vector<RTCGeometry>& geometries)
{
    RTCDevice device = KernelsDevice();
    if (!device)
        return nullptr;
    RTCScene scene = rtcNewScene(device);
    if (!scene)
        return nullptr;
    // Watertight and conservative, as the meshes' own scenes.
    rtcSetSceneFlags(scene, RTC_SCENE_FLAG_ROBUST);
    for (std::size_t i = 0; i < geometries.size(); ++i)
        if (geometries[i])
            rtcAttachGeometryByID(scene, geometries[i], unsigned(i));
    if (rtcGetDeviceError(device) != RTC_ERROR_NONE) {
        rtcReleaseScene(scene);
        return nullptr;
    }
    std::shared_ptr<SettledScene> s(new SettledScene);
    s->mKey = key;
    s->mScene = scene;
    SettledScene* self = s.get();

    Registry& r = registry();
    std::vector<std::shared_ptr<SettledScene>> dropped; // released outside the lock
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        // One build at a time: under a run of edits each would take some 84 bytes a triangle
        // while the next starts. The caller asks again later.
        for (const auto& x : r.scenes)
            if (!x->mDone.load(std::memory_order_acquire))
                return nullptr; // s releases the scene
        s->mBuilder = std::thread([self, device] {
            rtcCommitScene(self->mScene);
            // Errors are noted per thread: these are the build's own.
            const bool ok = rtcGetDeviceError(device) == RTC_ERROR_NONE;
#ifdef MW_TEST_AIDS
            {
                Registry& held = registry();
                std::unique_lock<std::mutex> wait(held.holdMutex);
                held.held.wait(wait, [&held] { return !held.hold; });
            }
#endif
            // Its hierarchy is walked at random by every pick.
            Quarvel::Dorimund::Common::HugePages::AdviseHeap();
            self->mReady.store(ok, std::memory_order_release);
            self->mDone.store(true, std::memory_order_release);
        });
        r.started.fetch_add(1);
        r.scenes.push_back(s);
        while (r.scenes.size() > kKept) {
            auto done = std::find_if(r.scenes.begin(), r.scenes.end() - 1, [](const auto& x) {
                return x->mDone.load(std::memory_order_acquire);
            });
            if (done == r.scenes.end() - 1)
                break;
            (*done)->mKept.store(false, std::memory_order_release);
            dropped.push_back(*done);
            r.scenes.erase(done);
        }
    }
    return s;
}

void SettledScene::WaitAll()
{
    std::vector<std::shared_ptr<SettledScene>> all;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        all.assign(r.scenes.begin(), r.scenes.end());
    }
    for (const auto& s : all)
        s->wait();
}

double SettledScene::Delay()
{
    return registry().delay.load();
}

std::uint64_t SettledScene::MaxTriangles()
{
    return registry().maxTriangles.load();
}

#ifdef MW_TEST_AIDS
int SettledScene::ReadyCount()
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return int(std::count_if(r.scenes.begin(), r.scenes.end(), [](const auto& s) { return s->Scene() != nullptr; }));
}

std::uint64_t SettledScene::Started()
{
    return registry().started.load();
}

void SettledScene::SetDelay(double seconds)
{
    registry().delay.store(seconds >= 0 ? seconds : 0);
}

void SettledScene::SetMaxTriangles(std::uint64_t count)
{
    registry().maxTriangles.store(count);
}

void SettledScene::HoldBuilds(bool hold)
{
    Registry& r = registry();
    {
        std::lock_guard<std::mutex> lock(r.holdMutex);
        r.hold = hold;
    }
    r.held.notify_all();
}
#endif // MW_TEST_AIDS

} // namespace Graphics
} // namespace KVX
