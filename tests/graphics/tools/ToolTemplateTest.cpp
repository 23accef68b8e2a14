#include "SceneViewport.h"
#include "core/Kernel.h"
#include "graphics/system/OctreeWorld.h"
#include "graphics/system/TGSController.h"
#include "graphics/system/Viewport.h"
#include "graphics/system/ZvmScene.h"
#include "graphics/tools/ISelectionSet.h"
#include "graphics/tools/ZvmSelectionSet.h"
#include "graphics/tools/ZvmToolsChainExecutor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <condition_variable>
#include <functional>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace Zenthor::Graphics;
using KVX::Objects::AutoPtr;

namespace {

struct CountingSelectionManager : ISelectionManager {
    int clears = 0;
    void Clear() override { ++clears; }
};

// Ten pixels square, with a selection manager that counts its clears.
struct FakeViewport : ToolsTest::SceneViewport {
    FakeViewport() : SceneViewport(10, &selection) {}
    CountingSelectionManager selection;
};

// A region that records what the tool did with it.
class FakeROI : public AZvmROI {
public:
    FakeROI() : AZvmROI(nullptr) {}
    bool Commit() override
    {
        ++commits;
        return commitResult;
    }
    void Clear(bool all) override
    {
        ++clears;
        AZvmROI::Clear(all);
    }
    bool AddNode(NodePtr, bool, bool) override { return true; }
    std::shared_ptr<MeshMap> GetRenderableMesh() override { return nullptr; }
    void SelectFace(NodePtr, int) override {}
    void GenerateFaceList() override {}

    bool commitResult = true;
    int commits = 0;
    int clears = 0;
};

class FakeBuilder : public ZvmROIBuilder {
public:
    explicit FakeBuilder(IScene* scene) : ZvmROIBuilder(scene) { mROI = new FakeROI; }
    void BuildROI(ISelectionSet*, bool) override { ++builds; }
    int builds = 0;
};

struct NotStandard {};

enum class Outcome { Ok, Fail, Throw, ThrowOther };

// A mesh tool whose operation ends as told.
class TestTool : public ZvmModelBasedTool<IMeshTool> {
public:
    TestTool(IViewport* v, bool undoable, bool commit, bool withBuilder)
        : ZvmModelBasedTool<IMeshTool>(v, Models, undoable, commit)
    {
        if (withBuilder) {
            auto* b = new FakeBuilder(v->getScene());
            mROIBuilder.reset(b);
            builder = b;
            region = AutoPtr<FakeROI>(static_cast<FakeROI*>(b->mROI));
        }
    }
    ~TestTool() override
    {
        if (deleted)
            ++*deleted;
    }
    void BuildROI() override
    {
        if (mROIBuilder)
            mROIBuilder->Build(static_cast<ISelectionSet*>(nullptr), false);
    }
    bool InternalDoOperation() override
    {
        ++runs;
        if (gate)
            gate();
        if (seenRegion)
            *seenRegion = GetROI();
        switch (outcome) {
        case Outcome::Ok: return true;
        case Outcome::Fail: return false;
        case Outcome::Throw: throw std::runtime_error("broken %s %n");
        case Outcome::ThrowOther: throw NotStandard();
        }
        return false;
    }
    void PreBuildROI(IZvmROI* r) override { hooks.push_back(r ? "pre" : "pre-null"); }
    void PostBuildROI(IZvmROI* r) override { hooks.push_back(r ? "post" : "post-null"); }

    Outcome outcome = Outcome::Ok;
    int runs = 0;
    int* deleted = nullptr;
    IROI** seenRegion = nullptr;
    std::function<void()> gate;
    FakeBuilder* builder = nullptr;
    AutoPtr<FakeROI> region;
    std::vector<std::string> hooks;
};

struct Report {
    ITool* tool;
    ZvmOperationState state;
};

} // namespace

TEST(ToolInterfaces, DefaultsAndForwardedState)
{
    FakeViewport v;
    TestTool tool(&v, true, true, false);
    EXPECT_EQ(tool.OperationStatus(), StatusOk);
    EXPECT_FALSE(tool.IsSuspended());
    EXPECT_TRUE(tool.Asyn());
    EXPECT_EQ(tool.State().state, 2);
    EXPECT_EQ(tool.State().progress, 0);

    std::vector<Report> reports;
    auto slot = [&](ITool* t, const ZvmOperationState& s) { reports.push_back({t, s}); };
    tool.Connect(slot);
    auto second = tool.Connect(slot);
    ZvmTaskState ts;
    ts.state = 1;
    ts.progress = 37;
    tool.ForwardUpdates(ts);
    ASSERT_EQ(reports.size(), 2u); // connected twice, told twice
    for (const Report& r : reports) {
        EXPECT_EQ(r.tool, static_cast<ITool*>(&tool));
        EXPECT_EQ(r.state.state, 1);
        EXPECT_EQ(r.state.progress, 37);
    }
    EXPECT_EQ(tool.State().state, 1);
    EXPECT_EQ(tool.State().progress, 37);
    second.disconnect();
    tool.ForwardUpdates(ts);
    EXPECT_EQ(reports.size(), 3u);
}

TEST(ToolTemplate, StatusTableOfARun)
{
    const struct {
        const char* name;
        Outcome outcome;
        bool commit;
        bool region;
        bool regionCommits;
        EOperationStatus status;
        int regionCommitCalls;
        unsigned undoSteps; // undoable tools only
    } table[] = {
        {"ok, commit ok", Outcome::Ok, true, true, true, StatusOk, 1, 1},
        {"ok, commit failed", Outcome::Ok, true, true, false, StatusCommitFailed, 1, 1},
        {"ok, no region", Outcome::Ok, true, false, true, StatusOk, 0, 1},
        {"failed, region", Outcome::Fail, true, true, true, StatusDiscarded, 0, 0},
        {"threw, region", Outcome::Throw, true, true, true, StatusDiscarded, 0, 0},
        {"failed, no region", Outcome::Fail, true, false, true, StatusFailed, 0, 0},
        {"threw, no region", Outcome::Throw, true, false, true, StatusFailed, 0, 0},
        {"ok, not committing", Outcome::Ok, false, true, true, StatusOk, 0, 0},
        {"ok, not committing, no region", Outcome::Ok, false, false, true, StatusOk, 0, 0},
        {"failed, not committing", Outcome::Fail, false, true, true, StatusFailed, 0, 0},
        {"threw, not committing", Outcome::Throw, false, false, true, StatusFailed, 0, 0},
    };
    for (const auto& row : table) {
        FakeViewport v;
        TestTool tool(&v, true, row.commit, row.region);
        tool.Asyn(false);
        tool.outcome = row.outcome;
        if (tool.region)
            tool.region->commitResult = row.regionCommits;
        std::vector<ZvmOperationState> reports;
        tool.Connect([&](ITool*, const ZvmOperationState& s) { reports.push_back(s); });
        tool.OperationStatus(StatusDiscarded);
        tool.StartOperation();
        // Without a builder the start leaves the status alone.
        EXPECT_EQ(tool.OperationStatus(), row.region ? StatusOk : StatusDiscarded) << row.name;
        tool.OperationStatus(StatusOk);
        tool.DoOperation();
        EXPECT_EQ(tool.OperationStatus(), row.status) << row.name;
        ASSERT_EQ(reports.size(), 1u) << row.name;
        EXPECT_EQ(reports[0].state, 0) << row.name; // the run ended without escaping exception
        EXPECT_EQ(reports[0].progress, 100) << row.name;
        EXPECT_EQ(v.selection.clears, 1) << row.name;
        EXPECT_EQ(v.scene->undoManager()->getUndoStackSize(), row.commit ? row.undoSteps : 0u) << row.name;
        if (row.region) {
            EXPECT_EQ(tool.region->commits, row.regionCommitCalls) << row.name;
            EXPECT_EQ(tool.region->clears, 1) << row.name; // cleared once after every run
            EXPECT_EQ(tool.GetROI(), tool.region.get()) << row.name;
            EXPECT_EQ(tool.hooks, (std::vector<std::string>{"pre", "post"})) << row.name;
        }
    }
}

TEST(ToolTemplate, NonStandardExceptionClosesTheSceneOperationOnly)
{
    FakeViewport v;
    TestTool tool(&v, true, true, true);
    tool.Asyn(false);
    tool.outcome = Outcome::ThrowOther;
    std::vector<ZvmOperationState> reports;
    tool.Connect([&](ITool*, const ZvmOperationState& s) { reports.push_back(s); });
    tool.StartOperation();
    tool.DoOperation();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].state, 1);
    EXPECT_EQ(reports[0].progress, 100);
    EXPECT_EQ(tool.OperationStatus(), StatusOk);         // as StartOperation left it
    EXPECT_EQ(tool.region->commits + tool.region->clears, 0); // neither committed nor cleared
    // The undo step was dropped and the operation closed: a later operation records its own.
    EXPECT_EQ(v.scene->undoManager()->getUndoStackSize(), 0u);
    v.scene->startOperation(true);
    v.scene->endOperation(false);
    EXPECT_EQ(v.scene->undoManager()->getUndoStackSize(), 1u);
    // The run mutex was released: the tool runs again.
    tool.outcome = Outcome::Ok;
    tool.DoOperation();
    EXPECT_EQ(tool.runs, 2);
    EXPECT_EQ(reports.size(), 2u);
}

TEST(ToolTemplate, NotUndoableOrNotCommittingRecordsNoStep)
{
    for (bool undoable : {false, true}) {
        for (bool commit : {false, true}) {
            FakeViewport v;
            TestTool tool(&v, undoable, commit, true);
            tool.Asyn(false);
            tool.StartOperation();
            tool.DoOperation();
            EXPECT_EQ(v.scene->undoManager()->getUndoStackSize(), undoable && commit ? 1u : 0u)
                << undoable << commit;
        }
    }
}

TEST(ToolTemplate, OverlappingRunTouchesNothingAndReportsNothing)
{
    FakeViewport v;
    TestTool tool(&v, true, true, true);
    tool.Asyn(false);
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    bool first = true;
    tool.gate = [&] {
        if (first) {
            first = false;
            entered.set_value();
            released.wait();
        }
    };
    std::vector<ZvmOperationState> reports;
    std::mutex reportsLock;
    tool.Connect([&](ITool*, const ZvmOperationState& s) {
        std::lock_guard<std::mutex> l(reportsLock);
        reports.push_back(s);
    });
    tool.StartOperation();
    std::thread running([&] { tool.DoOperation(); });
    entered.get_future().wait();
    tool.OperationStatus(StatusOk);
    tool.DoOperation(); // finds the run mutex held
    EXPECT_EQ(tool.runs, 1);
    EXPECT_EQ(tool.region->clears, 0);
    EXPECT_EQ(tool.region->commits, 0);
    {
        std::lock_guard<std::mutex> l(reportsLock);
        EXPECT_TRUE(reports.empty());
    }
    release.set_value();
    running.join();
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_EQ(tool.region->commits, 1);
}

TEST(ToolTemplate, AsynchronousRunReportsFromTheTaskThread)
{
    TGSController* ctrl = GetTGSCtrl(nullptr);
    ASSERT_NE(ctrl, nullptr);
    if (!ctrl->TaskScheduler()) {
        ASSERT_EQ(ctrl->Initialize(), 0);
    }
    ASSERT_NE(GetTaskScheduler(), nullptr);
    FakeViewport v;
    TestTool tool(&v, true, true, true);
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::pair<ZvmOperationState, std::thread::id>> reports;
    tool.Connect([&](ITool*, const ZvmOperationState& s) {
        std::lock_guard<std::mutex> l(m);
        reports.emplace_back(s, std::this_thread::get_id());
        cv.notify_all();
    });
    tool.StartOperation();
    tool.DoOperation();
    std::unique_lock<std::mutex> l(m);
    ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(10), [&] { return !reports.empty(); }));
    EXPECT_EQ(reports[0].first.state, 0);
    EXPECT_NE(reports[0].second, std::this_thread::get_id());
    EXPECT_EQ(tool.region->commits, 1);
    EXPECT_EQ(v.scene->undoManager()->getUndoStackSize(), 1u);
}

TEST(ToolTemplate, DestructorDisconnectsAndReleasesTheRegion)
{
    FakeViewport v;
    int calls = 0;
    boost::signals2::connection c;
    AutoPtr<FakeROI> keep;
    {
        TestTool tool(&v, true, true, true);
        c = tool.Connect([&](ITool*, const ZvmOperationState&) { ++calls; });
        tool.StartOperation();
        keep = tool.region;
        EXPECT_GE(keep->RefCount(), 2);
    }
    EXPECT_FALSE(c.connected());
    EXPECT_EQ(keep->RefCount(), 1);
}

TEST(ChainExecutor, RunsMembersInOrderOnTheFirstMembersRegion)
{
    FakeViewport v;
    ZvmToolsChainExecutor chain(&v, Models, true);
    int deleted = 0;
    IROI* seen[3] = {};
    TestTool* tools[3];
    for (int i = 0; i < 3; ++i) {
        tools[i] = new TestTool(&v, true, true, i == 0);
        tools[i]->deleted = &deleted;
        tools[i]->seenRegion = &seen[i];
        chain.AddTool(tools[i]);
    }
    chain.AddTool(tools[1]); // once only
    EXPECT_EQ(chain.GetTools(), (std::list<IMeshTool*>{tools[0], tools[1], tools[2]}));
    chain.Asyn(false);
    chain.StartOperation();
    chain.SetSelectionResult(nullptr, false);
    chain.DoOperation();
    EXPECT_EQ(chain.OperationStatus(), StatusOk);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(tools[i]->runs, 1);
        EXPECT_EQ(seen[i], tools[0]->region.get()) << i;
    }
    EXPECT_EQ(tools[0]->region->commits, 1); // committed once, by the executor
    EXPECT_EQ(v.scene->undoManager()->getUndoStackSize(), 0u); // a chain records no step

    chain.RemoveTool(tools[2]);
    EXPECT_EQ(deleted, 1);
    chain.RemoveTool(tools[2]); // no longer a member: nothing
    EXPECT_EQ(deleted, 1);
}

TEST(ChainExecutor, FailingMemberStopsTheChain)
{
    for (bool commit : {true, false}) {
        FakeViewport v;
        auto* chain = new ZvmToolsChainExecutor(&v, Models, commit);
        int deleted = 0;
        TestTool* tools[3];
        for (int i = 0; i < 3; ++i) {
            tools[i] = new TestTool(&v, true, true, i == 0);
            tools[i]->deleted = &deleted;
            chain->AddTool(tools[i]);
        }
        tools[1]->outcome = Outcome::Fail;
        chain->Asyn(false);
        chain->StartOperation();
        chain->DoOperation();
        EXPECT_EQ(tools[0]->runs, 1);
        EXPECT_EQ(tools[2]->runs, 0);
        EXPECT_EQ(tools[1]->OperationStatus(), StatusFailed);
        EXPECT_EQ(chain->OperationStatus(), commit ? StatusDiscarded : StatusFailed);
        EXPECT_EQ(tools[0]->region->commits, 0);
        EXPECT_EQ(tools[0]->region->clears, 1);
        delete chain;
        EXPECT_EQ(deleted, 3);
    }
}

TEST(ChainExecutor, EmptyChainSucceedsWithoutRegion)
{
    FakeViewport v;
    ZvmToolsChainExecutor chain(&v, Models, true);
    chain.Asyn(false);
    chain.StartOperation();
    chain.SetSelectionResult(nullptr, true);
    chain.DoOperation();
    EXPECT_EQ(chain.OperationStatus(), StatusOk);
    EXPECT_EQ(chain.GetROI(), nullptr);
    EXPECT_EQ(chain.GetSelectionSet(), nullptr);
}

TEST(ToolTemplate, ModelBasedRegionTakesEveryCellOfTheMainModel)
{
    struct Recording : FakeROI {
        bool AddNode(NodePtr node, bool selectAll, bool referenceOnly) override
        {
            added.push_back(node.get());
            EXPECT_TRUE(selectAll);
            EXPECT_FALSE(referenceOnly);
            return true;
        }
        std::vector<KVX::Graphics::ARenderNode*> added;
    };
    struct WholeModel : ZvmModelBasedTool<IMeshTool> {
        explicit WholeModel(IViewport* v) : ZvmModelBasedTool<IMeshTool>(v, Models, true, true)
        {
            struct B : ZvmROIBuilder {
                explicit B(IScene* s) : ZvmROIBuilder(s) { mROI = new Recording; }
                void BuildROI(ISelectionSet*, bool) override {}
            };
            mROIBuilder.reset(new B(v->getScene()));
        }
        bool InternalDoOperation() override { return true; }
        void PreBuildROI(IZvmROI*) override { order.push_back("pre"); }
        void PostBuildROI(IZvmROI* r) override
        {
            order.push_back("post " + std::to_string(static_cast<Recording*>(r)->added.size()));
        }
        std::vector<std::string> order;
    };

    FakeViewport v;
    WholeModel empty(&v);
    empty.StartOperation();
    empty.BuildROI(); // no main model: nothing, no hook
    EXPECT_TRUE(empty.order.empty());

    AutoPtr<KVX::Graphics::ZVMRenderNode> model(new KVX::Graphics::ZVMRenderNode(1));
    model->World(new KVX::Graphics::OctreeWorld(KVX::Objects::SBox3(0, 0, 0, 8, 8, 8), model.get()));
    std::vector<AutoPtr<KVX::Graphics::ZvmSubRenderNode>> cells;
    for (int i = 0; i < 3; ++i) {
        cells.emplace_back(new KVX::Graphics::ZvmSubRenderNode);
        model->AddChild(cells.back().get());
    }
    ASSERT_TRUE(v.scene->addSceneItem(model.get(), Models));
    v.scene->syncChanges();
    ASSERT_EQ(v.scene->getMainModelInternal().get(), model.get());
    WholeModel tool(&v);
    tool.StartOperation();
    tool.BuildROI();
    EXPECT_EQ(tool.order, (std::vector<std::string>{"pre", "post 3"}));
    EXPECT_EQ(static_cast<Recording*>(tool.GetROI())->added.size(), 3u);
    EXPECT_EQ(tool.GetSelectionSet(), nullptr);
}

TEST(ChainExecutor, SelectionIsTheFirstMembersAndStaysItsOwn)
{
    struct Held : TestTool {
        using TestTool::TestTool;
        void SetSelectionResult(const ISelectionSet* set, bool) override { mSelectionSet = const_cast<ISelectionSet*>(set); }
        ISelectionSet* GetSelectionSet() override { return mSelectionSet; }
    };
    FakeViewport v;
    auto* chain = new ZvmToolsChainExecutor(&v, Models, false);
    auto* first = new Held(&v, true, true, true);
    auto* selection = new ZvmSelectionSet(nullptr);
    first->SetSelectionResult(selection, false);
    chain->AddTool(first);
    ZvmSelectionSet other(nullptr);
    chain->SetSelectionResult(&other, false); // the arguments are not used
    EXPECT_EQ(chain->GetSelectionSet(), selection);
    EXPECT_EQ(first->GetSelectionSet(), selection);
    delete chain; // the member deletes its selection, once
}

TEST(ToolTemplate, CaughtExceptionTextIsLoggedLiterally)
{
    const std::string path = std::string(MW_BINARY_DIR) + "/tool_template_log.txt";
    std::remove(path.c_str());
    Zenthor::Core::Kernel* kernel = Zenthor::Core::Kernel::Instance();
    kernel->SetLogFilePath(std::wstring(path.begin(), path.end()).c_str());
    kernel->SetTruncateLogFile(true);
    ASSERT_EQ(kernel->Initialize(), 0);
    {
        FakeViewport v;
        TestTool tool(&v, true, true, true);
        tool.Asyn(false);
        tool.outcome = Outcome::Throw; // "broken %s %n"
        tool.StartOperation();
        tool.DoOperation();
        EXPECT_EQ(tool.OperationStatus(), StatusDiscarded);
    }
    kernel->Terminate();
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("broken %s %n"), std::string::npos) << text;
    std::remove(path.c_str());
}
