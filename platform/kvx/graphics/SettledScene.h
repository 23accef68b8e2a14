// Every triangle of a world's meshes in one hierarchy of the ray tracing kernels, built on a
// thread of its own once the world has stayed as it is for a while. Picks go through it in
// place of the instances of the meshes' own scenes, which are quick to make again after an
// edit but slower to walk. A few of them are kept for the whole process, so that the stages
// picking in one world share one.
#pragma once

#include <embree3/rtcore.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace KVX {
namespace Graphics {

class SettledScene {
public:
    ~SettledScene();
    SettledScene(const SettledScene&) = delete;
    SettledScene& operator=(const SettledScene&) = delete;

    // The one kept for key (a digest of what its slots hold), built or building; null if none.
    static std::shared_ptr<SettledScene> Find(std::uint64_t key);
    // Starts building one whose slot i holds geometries[i] (none where null), and keeps it;
    // null while another is building (one build at a time) or where the kernels fail.
    static std::shared_ptr<SettledScene> Start(std::uint64_t key, const std::vector<RTCGeometry>& geometries);
    // The built scene; null while building or where the build failed.
    RTCScene Scene() const { return mReady.load(std::memory_order_acquire) ? mScene : nullptr; }
    // Whether the registry still keeps it (once let go, it is freed with its last holder).
    bool Kept() const { return mKept.load(std::memory_order_acquire); }
    // Waits until every scene being built is done.
    static void WaitAll();
    // Seconds a world must stay as it is before its scene is built (0: at the first pick).
    static double Delay();
    // A world of more triangles is picked through its instances alone: the settled scene would
    // take some 84 bytes a triangle more.
    static std::uint64_t MaxTriangles();
#ifdef MW_TEST_AIDS
    // Testing aids: how many of those kept are built and sound; how many builds were started in
    // the process; another delay and limit; builds that finish only once released (WaitAll
    // waits for them: release first).
    static int ReadyCount();
    static std::uint64_t Started();
    static void SetDelay(double seconds);
    static void SetMaxTriangles(std::uint64_t count);
    static void HoldBuilds(bool hold);
#endif

private:
    SettledScene() = default;
    void wait();

    std::uint64_t mKey = 0;
    RTCScene mScene = nullptr;
    std::atomic<bool> mReady{false};
    std::atomic<bool> mDone{false};
    std::atomic<bool> mKept{true};
    std::mutex mJoin;
    std::thread mBuilder;
};

} // namespace Graphics
} // namespace KVX
