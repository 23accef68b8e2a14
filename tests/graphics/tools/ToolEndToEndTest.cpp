// A selection tool on the scheduler edits faces of three cells of a holed sphere through the
// half-edge region; its report reaches the reactor at the sync, and one undo step puts every
// cell back.
#include "SphereFixture.h"

#include "graphics/system/TGSController.h"
#include "graphics/tools/ToolsController.h"
#include "graphics/tools/ZvmOpenMeshROI.h"
#include "graphics/tools/ZvmROIBuilders.h"
#include "graphics/tools/ZvmSelectionBasedTool.h"
#include "graphics/tools/ZvmSelectionSet.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace Zenthor::Graphics;
using namespace Zenthor::Graphics::RegionTest;
using KVX::Graphics::ZvmSubRenderNode;

namespace {

enum class Edit { Push, Nothing, Cancel };

class EditTool : public ZvmSelectionBasedTool<IMeshTool> {
public:
    EditTool(IViewport* v, Edit edit) : ZvmSelectionBasedTool<IMeshTool>(v, Models, true, true), mEdit(edit)
    {
        mROIBuilder.reset(new ZvmOpenMeshROIBuilder(mScene));
    }
    bool InternalDoOperation() override
    {
        if (mEdit == Edit::Cancel)
            throw "Thread cancelled"; // how long work ends on a cancelled task
        auto* roi = dynamic_cast<ZvmOpenMeshROI*>(mROI.get());
        if (!roi || !roi->mMesh)
            return false;
        if (mEdit == Edit::Nothing)
            return true;
        auto& mesh = *roi->mMesh;
        for (auto v : mesh.vertices())
            if (mesh.status(v).selected() && !mesh.status(v).locked()) {
                auto p = mesh.point(v);
                const ZvmOpenMeshROI::Mesh::Point centre(4, 4, 4);
                mesh.set_point(v, centre + (p - centre) * 1.05f);
                ++moved;
            }
        return true;
    }
    Edit mEdit;
    int moved = 0;
};

class Reactor : public ToolsControllerReactor {
public:
    void OperationStateChanged(ITool* tool, const ZvmOperationState& s) override { heard.push_back({tool, s.state}); }
    std::vector<std::pair<ITool*, int>> heard;
};

struct EndToEnd : ::testing::Test {
    MaterialFactoryScope materials;
    Sphere sphere;
    RegionScene s;
    ToolsController controller{s.scene()};
    Reactor reactor;
    // Three cells that share no face (their boxes meet at most along an edge).
    const std::vector<int> edited{5, 3, 8};

    void SetUp() override
    {
        TGSController* ctrl = GetTGSCtrl(nullptr);
        if (!ctrl->TaskScheduler()) {
            ASSERT_EQ(ctrl->Initialize(), 0);
        }
        addSphere(s, sphere, Sphere::fiveHoles());
        s.publish();
        s.scene()->Register(controller.sceneReactor());
        controller.Register(&reactor);
    }
    void TearDown() override { s.scene()->Unregister(controller.sceneReactor()); }

    ZvmSubRenderNode* cell(int code) const
    {
        for (const auto& c : s.cells)
            if (c->CellAddress().size() && c->CellAddress().at(0) == code)
                return c.get();
        return nullptr;
    }
    std::map<int, std::vector<std::array<float, 9>>> hashes() const
    {
        std::map<int, std::vector<std::array<float, 9>>> out;
        for (int code = 1; code <= 8; ++code)
            out[code] = triangleSet(cell(code));
        return out;
    }
    // A few faces in the middle of each edited cell.
    ZvmSelectionSet* selection() const
    {
        auto* set = new ZvmSelectionSet(s.scene());
        for (int code : edited) {
            ZvmSubRenderNode* c = cell(code);
            const int faces = int(c->LodMesh(15)->PrimitiveCount());
            for (int f = faces / 2; f < faces / 2 + 4; ++f)
                set->AppendNodeFace(c, f);
        }
        return set;
    }
    void run(EditTool* tool)
    {
        controller.AddToConnectionQueue(tool);
        tool->SetSelectionResult(selection(), false);
        tool->Asyn(true);
        tool->StartOperation();
        const std::size_t before = reactor.heard.size();
        tool->DoOperation();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (reactor.heard.size() == before && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            s.scene()->syncChanges();
        }
        ASSERT_EQ(reactor.heard.size(), before + 1);
        EXPECT_EQ(reactor.heard.back().first, static_cast<ITool*>(tool));
        s.scene()->syncChanges();
    }
};

} // namespace

TEST_F(EndToEnd, EditThreeCellsThenUndoRestoresEveryCell)
{
    const auto original = hashes();
    IUndoManager* undo = s.scene()->undoManager();
    const auto steps = undo->getUndoStackSize();

    auto* tool = new EditTool(&s.viewport, Edit::Push);
    run(tool);
    EXPECT_EQ(reactor.heard.back().second, int(Zenthor::Core::TaskDone));
    EXPECT_EQ(tool->OperationStatus(), StatusOk);
    EXPECT_GT(tool->moved, 0);
    EXPECT_EQ(undo->getUndoStackSize(), steps + 1);
    const auto edited = hashes();
    for (int code = 1; code <= 8; ++code) {
        const bool wasEdited = std::find(this->edited.begin(), this->edited.end(), code) != this->edited.end();
        EXPECT_EQ(edited.at(code) != original.at(code), wasEdited) << "cell " << code;
    }
    undo->undo();
    s.scene()->syncChanges();
    EXPECT_EQ(hashes(), original);
    controller.DeleteTool(tool);
}

TEST_F(EndToEnd, AToolThatEditsNothingCommitsTheSameTriangles)
{
    const auto original = hashes();
    auto* tool = new EditTool(&s.viewport, Edit::Nothing);
    run(tool);
    EXPECT_EQ(tool->OperationStatus(), StatusOk);
    EXPECT_EQ(hashes(), original);
    for (int code : edited) {
        EXPECT_TRUE(cell(code)->StateFlags() & KVX::Graphics::SRN_MeshModified);
    }
    controller.DeleteTool(tool);
}

TEST_F(EndToEnd, ACancelledRunLeavesNoStepAndNoOpenOperation)
{
    const auto original = hashes();
    IUndoManager* undo = s.scene()->undoManager();
    const auto steps = undo->getUndoStackSize();
    auto* cancelled = new EditTool(&s.viewport, Edit::Cancel);
    run(cancelled);
    EXPECT_EQ(reactor.heard.back().second, int(Zenthor::Core::TaskFailed));
    EXPECT_EQ(undo->getUndoStackSize(), steps);
    EXPECT_EQ(hashes(), original);
    // The next edit gets a step of its own (no operation was left open to join).
    auto* next = new EditTool(&s.viewport, Edit::Push);
    run(next);
    EXPECT_EQ(undo->getUndoStackSize(), steps + 1);
    undo->undo();
    s.scene()->syncChanges();
    EXPECT_EQ(hashes(), original);
    controller.DeleteTool(cancelled);
    controller.DeleteTool(next);
}
