// Defect display slots, colours, the display filter and the detection task on the holed sphere.
#include "RegionFixtures.h"
#include "SphereFixture.h"

#include "graphics/system/TGSController.h"
#include "graphics/system/ZvmTask.h"
#include "graphics/tools/ToolsController.h"
#include "graphics/tools/ZvmDefectTool.h"
#include "graphics/tools/ZvmSelectionSet.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>

using namespace Zenthor::Graphics;
using namespace Zenthor::Graphics::RegionTest;
using Zenthor::Objects::Color4;
using Zenthor::Objects::Defect;

namespace {

void expectColor(const Color4& a, const Color4& b)
{
    EXPECT_FLOAT_EQ(a.r, b.r);
    EXPECT_FLOAT_EQ(a.g, b.g);
    EXPECT_FLOAT_EQ(a.b, b.b);
    EXPECT_FLOAT_EQ(a.a, b.a);
}

// Records every completion; with hold set, the running report (partial refresh) waits for release,
// or with untilCancelled for its task to be asked to stop (at most 20 s).
class RecordingHandler : public ITaskCompletionHandler {
public:
    void operator()(Zenthor::Core::EZvmTaskState state, EZvmStatus status) override
    {
        std::unique_lock<std::mutex> lock(mutex);
        calls.emplace_back(int(state), int(status));
        changed.notify_all();
        if (state != Zenthor::Core::TaskRunning)
            return;
        if (untilCancelled) {
            // The cancel flag tells no one: look at it now and then.
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!Zenthor::Graphics::ZvmTask::CancelRequestedHere() && std::chrono::steady_clock::now() < giveUp)
                changed.wait_for(lock, std::chrono::milliseconds(1));
            return;
        }
        changed.wait(lock, [&] { return !hold; });
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        hold = false;
        changed.notify_all();
    }
    void waitForCalls(std::size_t n)
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(20), [&] { return calls.size() >= n; });
    }
    std::vector<std::pair<int, int>> snapshot()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<int, int>> calls;
    bool hold = false;
    bool untilCancelled = false;
};

struct HoledSphere : ::testing::Test {
    HoledSphere()
    {
        TGSController* ctrl = GetTGSCtrl(nullptr);
        if (!ctrl->TaskScheduler()) {
            EXPECT_EQ(ctrl->Initialize(), 0);
            initialized = true;
        }
        addSphere(s, sphere, Sphere::fiveHoles());
        s.publish();
        manager = dynamic_cast<DefectManager*>(s.scene()->defectManager());
    }
    // The process-wide controller is left as found: a later case initializes it with its own
    // device and tools.
    ~HoledSphere() override
    {
        if (initialized)
            GetTGSCtrl(nullptr)->Terminate();
    }
    DefectManager::DetectionSettings holesOnly() const
    {
        DefectManager::DetectionSettings settings;
        settings.excludedTypes = 64 | 4 | 16 | 8 | 32;
        return settings;
    }
    unsigned facesOf(const Defect& d) const { return unsigned(d.faces.size()); }

    MaterialFactoryScope materials;
    Sphere sphere;
    RegionScene s;
    DefectManager* manager = nullptr;
    bool initialized = false;
};

} // namespace

TEST(DefectTool, SlotsAndColours)
{
    const struct {
        unsigned type;
        int slot;
    } slotCases[] = {{1, 0}, {2, 1}, {4, 2}, {8, 3}, {16, 4}, {32, 5}, {64, 6}, {6, 2}, {0, -1}, {128, -1}, {0xFFFFFFFFu, -1}};
    for (const auto& c : slotCases)
        EXPECT_EQ(ZvmDefectTool::SlotOfType(c.type), c.slot) << c.type;

    ToolsTest::SceneViewport viewport;
    ZvmDefectTool tool(&viewport, Models);
    const Color4 defaults[] = {{1, 1, 1, 0},          {0, 0.8f, 0, 0.5f}, {0, 0, 0.9f, 0.5f}, {1, 0.5f, 0.75f, 0.5f},
                               {1, 0.5f, 0.15f, 0.5f}, {0, 1, 1, 0.5f},   {0, 0.5f, 1, 0.5f}};
    for (int slot = 0; slot < ZvmDefectTool::SlotCount; ++slot)
        expectColor(tool.SlotColor(slot), defaults[slot]);

    const Color4 red(1, 0, 0, 1);
    tool.defectDisplayColor(2 | 16, red);
    expectColor(tool.SlotColor(1), red);
    expectColor(tool.SlotColor(4), red);
    expectColor(tool.SlotColor(2), defaults[2]);
    tool.defectDisplayColor(127, Color4(0, 0, 0, 0.5f)); // not all zero: slots 1 to 6, never 0
    for (int slot = 1; slot < ZvmDefectTool::SlotCount; ++slot)
        expectColor(tool.SlotColor(slot), Color4(0, 0, 0, 0.5f));
    expectColor(tool.SlotColor(0), defaults[0]);
    tool.defectDisplayColor(127, Color4(0, 0, 0, 0));
    for (int slot = 0; slot < ZvmDefectTool::SlotCount; ++slot)
        expectColor(tool.SlotColor(slot), defaults[slot]);

    // Without a viewport: default colours of the record, no scene to refresh.
    ZvmDefectTool bare(nullptr, Models);
    expectColor(bare.SlotColor(1), Color4());
    EXPECT_FALSE(bare.refreshDefects(true));
    EXPECT_FALSE(bare.defectsDisplayed());
    bare.displayDefects();
    EXPECT_FALSE(bare.cleanupDefects());
}

TEST_F(HoledSphere, HolesShowInTheirSlotAndFilteredOnesStayUncoloured)
{
    ASSERT_NE(manager, nullptr);
    ZvmDefectTool tool(&s.viewport, Models);
    tool.detectionSettings(holesOnly());
    EXPECT_EQ(tool.detectionSettings().excludedTypes, holesOnly().excludedTypes);
    ASSERT_TRUE(tool.refreshDefects(true));
    const auto defects = manager->defects();
    ASSERT_EQ(defects.size(), 5u);
    unsigned total = 0;
    for (const Defect& d : defects)
        total += facesOf(d);
    ASSERT_GT(total, 0u);

    EXPECT_FALSE(tool.defectsDisplayed());
    tool.displayDefects();
    ASSERT_NE(tool.SlotSet(1), nullptr);
    EXPECT_EQ(tool.SlotSet(1)->TriangleCount(), total);
    EXPECT_TRUE(tool.defectsDisplayed());
    for (int slot = 2; slot < ZvmDefectTool::SlotCount; ++slot)
        EXPECT_EQ(tool.SlotSet(slot), nullptr) << "no other kind found";

    // A filtered hole moves to slot 0; an equal copy brings it back.
    const Defect first = *defects.begin();
    tool.addToDisplayFilterList(&first);
    tool.displayDefects();
    ASSERT_NE(tool.SlotSet(0), nullptr);
    EXPECT_EQ(tool.SlotSet(0)->TriangleCount(), facesOf(first));
    EXPECT_EQ(tool.SlotSet(1)->TriangleCount(), total - facesOf(first));
    const Defect copy = first;
    tool.removeFromDisplayFilterList(&copy);
    tool.displayDefects();
    EXPECT_EQ(tool.SlotSet(0)->TriangleCount(), 0u);
    EXPECT_EQ(tool.SlotSet(1)->TriangleCount(), total);

    // Only filtered defects displayed still counts as displayed.
    for (const Defect& d : defects)
        tool.addToDisplayFilterList(&d);
    tool.displayDefects();
    EXPECT_EQ(tool.SlotSet(1)->TriangleCount(), 0u);
    EXPECT_TRUE(tool.defectsDisplayed());
    tool.clearDisplayFilterList();

    tool.hideDefects();
    for (int slot = 0; slot < ZvmDefectTool::SlotCount; ++slot) {
        if (tool.SlotSet(slot)) {
            EXPECT_EQ(tool.SlotSet(slot)->TriangleCount(), 0u);
        }
    }
    EXPECT_FALSE(tool.defectsDisplayed());
}

TEST_F(HoledSphere, DisplayTaskByIdsInListOrder)
{
    ZvmDefectTool tool(&s.viewport, Models);
    tool.detectionSettings(holesOnly());
    ASSERT_TRUE(tool.refreshDefects(true));
    const auto defects = manager->defects();
    ASSERT_GE(defects.size(), 3u);
    auto it = defects.begin();
    const Defect a = *it++;
    ++it;
    const Defect c = *it;
    RecordingHandler handler;
    Zenthor::Objects::DefectIdList ids;
    ids.push_back(c.id);
    ids.push_back(99999); // no such defect
    ids.push_back(a.id);
    tool.displayDefects(&handler, ids);
    tool.waitForTasks();
    handler.waitForCalls(1);
    EXPECT_EQ(handler.snapshot(), (std::vector<std::pair<int, int>>{{0, 0}}));
    ASSERT_NE(tool.SlotSet(1), nullptr);
    EXPECT_EQ(tool.SlotSet(1)->TriangleCount(), facesOf(a) + facesOf(c));

    RecordingHandler all;
    tool.displayDefects(&all);
    tool.waitForTasks();
    all.waitForCalls(1);
    unsigned total = 0;
    for (const Defect& d : defects)
        total += facesOf(d);
    EXPECT_EQ(tool.SlotSet(1)->TriangleCount(), total);
}

TEST_F(HoledSphere, DetectionTaskRefusesOverlapAndReportsCancellation)
{
    ZvmDefectTool tool(&s.viewport, Models);
    tool.detectionSettings(holesOnly());
    ASSERT_TRUE(tool.refreshDefects(true));
    RecordingHandler handler;
    handler.hold = true;
    ASSERT_TRUE(tool.refreshDefects(&handler, false));
    handler.waitForCalls(1);
    // Held in its running report: a second task and the immediate refresh are refused.
    EXPECT_FALSE(tool.refreshDefects(&handler, false));
    EXPECT_FALSE(tool.refreshDefects(true));
    handler.release();
    tool.waitForTasks();
    handler.waitForCalls(2);
    EXPECT_EQ(handler.snapshot(), (std::vector<std::pair<int, int>>{{2, 0}, {0, 0}}));
    EXPECT_EQ(manager->defects().size(), 5u) << "nothing changed since the full refresh";
    EXPECT_TRUE(tool.refreshDefects(true));

    // Cancelled while held: the task fails with status 6, and the immediate refresh is refused
    // until a later task completes.
    RecordingHandler cancelled;
    cancelled.untilCancelled = true;
    ASSERT_TRUE(tool.refreshDefects(&cancelled, false));
    cancelled.waitForCalls(1);
    tool.cancel();
    cancelled.waitForCalls(2);
    EXPECT_EQ(cancelled.snapshot(), (std::vector<std::pair<int, int>>{{2, 0}, {1, 6}}));
    EXPECT_FALSE(tool.refreshDefects(true));
    RecordingHandler again;
    ASSERT_TRUE(tool.refreshDefects(&again, true));
    tool.waitForTasks();
    again.waitForCalls(1);
    EXPECT_EQ(again.snapshot(), (std::vector<std::pair<int, int>>{{0, 0}}));
    EXPECT_TRUE(tool.refreshDefects(true));
}

TEST_F(HoledSphere, DestroyedWhileDetecting)
{
    RecordingHandler handler;
    {
        ZvmDefectTool tool(&s.viewport, Models);
        tool.detectionSettings(holesOnly());
        ASSERT_TRUE(tool.refreshDefects(&handler, true));
    }
    // The destructor waited for the task: its report came before.
    EXPECT_EQ(handler.snapshot().size(), 1u);
}

TEST_F(HoledSphere, ToolsControllerHandsOutADefectToolOwnedByTheCaller)
{
    auto* tools = dynamic_cast<ToolsController*>(GetTGSCtrl(nullptr)->toolsController());
    ASSERT_NE(tools, nullptr);
    std::unique_ptr<IDefectTool> tool(tools->GetDefectTool(&s.viewport));
    auto* defects = dynamic_cast<ZvmDefectTool*>(tool.get());
    ASSERT_NE(defects, nullptr);
    expectColor(defects->SlotColor(1), Color4(0, 0.8f, 0, 0.5f));
    tool->detectionSettings(holesOnly());
    EXPECT_TRUE(tool->refreshDefects(true));
    tool->displayDefects();
    EXPECT_TRUE(tool->defectsDisplayed());
}
