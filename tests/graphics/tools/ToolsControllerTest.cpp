#include "graphics/system/TGSController.h"
#include "graphics/tools/ToolsController.h"
#include "graphics/tools/ZvmToolsChainExecutor.h"
#include "SceneViewport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

using namespace Zenthor::Graphics;
using KVX::Objects::AutoPtr;

namespace {


class Tool : public ZvmModelBasedTool<IMeshTool> {
public:
    explicit Tool(IViewport* v) : ZvmModelBasedTool<IMeshTool>(v, Models, true, true) {}
    bool InternalDoOperation() override { return true; }
    std::size_t Slots() const { return mSignal.num_slots(); }
    void Report(int state, int progress)
    {
        ZvmTaskState s;
        s.state = state;
        s.progress = progress;
        ForwardUpdates(s);
    }
};

struct Heard {
    ITool* tool;
    int state, progress;
};

class Reactor : public ToolsControllerReactor {
public:
    void OperationStateChanged(ITool* tool, const ZvmOperationState& s) override
    {
        heard.push_back({tool, s.state, s.progress});
    }
    std::vector<Heard> heard;
};

class ToolsControllerRelay : public ::testing::Test {
protected:
    ToolsControllerRelay() : controller(v.scene.get()) { v.scene->Register(controller.sceneReactor()); }
    ~ToolsControllerRelay() override { v.scene->Unregister(controller.sceneReactor()); }
    ToolsTest::SceneViewport v;
    ToolsController controller;
};

} // namespace

TEST_F(ToolsControllerRelay, ReportsReachReactorsOnlyAtTheSyncInOrder)
{
    Reactor once, twice;
    controller.Register(&once);
    controller.Register(&twice);
    controller.Register(&twice);
    controller.Register(nullptr);
    auto* tool = new Tool(&v);
    controller.AddToConnectionQueue(tool);
    controller.AddToConnectionQueue(tool); // connected once only
    EXPECT_EQ(tool->Slots(), 1u);
    tool->Report(2, 40);
    tool->Report(0, 100);
    EXPECT_TRUE(once.heard.empty()); // nothing without a sync
    v.scene->syncChanges();
    ASSERT_EQ(once.heard.size(), 2u);
    EXPECT_EQ(once.heard[0].tool, tool);
    EXPECT_EQ(once.heard[0].progress, 40);
    EXPECT_EQ(once.heard[1].state, 0);
    EXPECT_EQ(twice.heard.size(), 4u);
    v.scene->syncChanges(); // delivered once
    EXPECT_EQ(once.heard.size(), 2u);
    controller.Unregister(&twice);
    tool->Report(1, 100);
    v.scene->syncChanges();
    EXPECT_EQ(once.heard.size(), 3u);
    EXPECT_EQ(twice.heard.size(), 4u);
    controller.DeleteTool(tool);
    controller.DeleteTool(nullptr);
}

TEST_F(ToolsControllerRelay, DeletingAChainDisconnectsItsMembers)
{
    Reactor r;
    controller.Register(&r);
    IToolsChainExecutor* chain = controller.GetToolsChainExecutor(&v, false);
    ASSERT_NE(chain, nullptr);
    auto* member = new Tool(&v);
    controller.AddToConnectionQueue(member);
    chain->AddTool(member);
    auto* outsider = new Tool(&v);
    controller.AddToConnectionQueue(outsider);
    controller.DeleteTool(chain); // deletes the member too
    outsider->Report(0, 100);
    v.scene->syncChanges();
    ASSERT_EQ(r.heard.size(), 1u);
    EXPECT_EQ(r.heard[0].tool, outsider);
    controller.DeleteTool(outsider);
}

TEST_F(ToolsControllerRelay, TerminateAndDestructionDisconnectEveryTool)
{
    auto* tool = new Tool(&v);
    controller.AddToConnectionQueue(tool);
    controller.Terminate();
    EXPECT_EQ(tool->Slots(), 0u);
    tool->Report(0, 100);
    Reactor r;
    controller.Register(&r);
    v.scene->syncChanges();
    EXPECT_TRUE(r.heard.empty());

    Tool survivor(&v);
    {
        ToolsController shortLived(v.scene.get());
        shortLived.AddToConnectionQueue(&survivor);
        EXPECT_EQ(survivor.Slots(), 1u);
    }
    EXPECT_EQ(survivor.Slots(), 0u);
    survivor.Report(0, 100); // reaches no freed controller
    delete tool;
}

TEST_F(ToolsControllerRelay, AsynchronousChainReportsAfterTheSync)
{
    TGSController* ctrl = GetTGSCtrl(nullptr);
    if (!ctrl->TaskScheduler()) {
        ASSERT_EQ(ctrl->Initialize(), 0);
    }
    Reactor r;
    controller.Register(&r);
    IToolsChainExecutor* chain = controller.GetToolsChainExecutor(&v, true);
    chain->StartOperation();
    chain->DoOperation();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (r.heard.empty() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        v.scene->syncChanges();
    }
    ASSERT_EQ(r.heard.size(), 1u);
    EXPECT_EQ(r.heard[0].tool, static_cast<ITool*>(chain));
    EXPECT_EQ(r.heard[0].state, 0);
    EXPECT_EQ(chain->OperationStatus(), StatusOk);
    controller.DeleteTool(chain);
}

TEST(ToolsControllerFactory, TheGraphicsSystemMakesItsToolsController)
{
    TGSController system;
    ASSERT_EQ(system.Initialize(), 0);
    auto* tools = dynamic_cast<ToolsController*>(system.toolsController());
    ASSERT_NE(tools, nullptr);
    EXPECT_EQ(tools->Scene(), system.mainScene());
    EXPECT_EQ(tools->GetSmootherTool(nullptr), nullptr); // built by the editing tools
    system.Terminate();
}
