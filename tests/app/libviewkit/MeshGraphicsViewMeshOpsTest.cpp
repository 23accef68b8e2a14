// Mesh operations: the begin and end brackets around a tool reporting through the tools
// controller, the ignored reports, undo and redo, and what a finished load prepares.
#include "MeshGraphicsViewFixture.h"

#include "graphics/tools/IToolProgress.h"
#include "graphics/tools/ZvmSelectionSet.h"

#include "app/libviewkit/taskdialog.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cmath>

using namespace CanvasTest;
using VK::MeshGraphicsView;

namespace {

typedef RecordingTool<G::IMeshTool> Op;

std::string journalText()
{
    std::string out;
    for (const std::string& e : journal())
        out += (out.empty() ? "" : " ") + e;
    return out;
}

// A model loaded into the editing state; its undo manager, without steps as a model opened
// starts (null without one).
G::IUndoManager* editingWithoutSteps(CanvasFixture& f)
{
    f.loadModel();
    f.view->SetState("Editing");
    G::IUndoManager* undo = f.tgs->mainScene()->undoManager();
    if (undo) {
        undo->clearUndoStack();
        undo->clearRedoStack();
    }
    return undo;
}

} // namespace

TEST_F(CanvasFixture, AnOperationIsBracketedFromStartToItsReport)
{
    loadModel();
    view->SetState("Editing");
    view->SetBrushSizeMinMax();
    view->SetCircularBrushSize(1e9, false);
    document->SetIsSceneModified(false);
    const struct {
        G::EOperationStatus status;
        const char* completed;
    } cases[] = {{G::StatusOk, "MeshOperationCompleted(0)"},
                 {G::StatusFailed, "MeshOperationCompleted(1)"},
                 {G::StatusCommitFailed, "MeshOperationCompleted(2)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.completed);
        journal().clear();
        Op* tool = new Op("op");
        tool->finalStatus = c.status;
        tools->AddToConnectionQueue(tool);
        const int deleted = tools->deleted;
        SignalLog log(*view);
        view->EditSelection(tool, nullptr);
        EXPECT_EQ(journalText(), "op.start op.selection(null) op.do");
        EXPECT_EQ(log.joined(), "BusyModeEntered MeshOperationStarted") << "the report waits for the sync";
        EXPECT_TRUE(document->IsSceneModified());
        sync();
        EXPECT_EQ(journalText(), "op.start op.selection(null) op.do op.end");
        const double maximum = tgs->configController()->BrushMaxRings();
        EXPECT_EQ(log.joined(), QStringLiteral("BusyModeEntered MeshOperationStarted BrushSizeChanged(%1) BusyModeExited %2 "
                                               "Undoable(false) Redoable(false)")
                                    .arg(maximum)
                                    .arg(c.completed));
        EXPECT_EQ(tools->deleted, deleted + 1) << "the canvas hands the tool back";
    }
}

TEST_F(CanvasFixture, ReportsStillRunningOrOfOtherToolsChangeNothing)
{
    loadModel();
    view->SetState("Editing");
    Op* tool = new Op("op");
    tool->reportOnDo = false;
    tools->AddToConnectionQueue(tool);
    Op* other = new Op("other");
    tools->AddToConnectionQueue(other);
    view->EditSelection(tool, nullptr);

    SignalLog log(*view);
    tool->report(Zenthor::Core::TaskRunning);
    other->report(Zenthor::Core::TaskDone);
    sync();
    EXPECT_EQ(log.joined(), "");
    EXPECT_EQ(journalText(), "op.start op.selection(null) op.do");

    tool->report(Zenthor::Core::TaskDone);
    sync();
    EXPECT_TRUE(log.names.contains("MeshOperationCompleted(0)"));
    tools->DeleteTool(other);
}

TEST_F(CanvasFixture, NothingStartsWithoutAToolOrOutsideTheEditingState)
{
    loadModel();
    SignalLog log(*view);
    Op* tool = new Op("op");
    view->EditSelection(tool, nullptr);
    EXPECT_EQ(view->GetState(), "Viewing");
    EXPECT_TRUE(journal().empty()) << "the tool stays with the caller";
    delete tool;
    view->SetState("Editing");
    log.clear();
    view->EditSelection(nullptr, nullptr);
    EXPECT_EQ(log.joined(), "");
}

TEST_F(CanvasFixture, UndoAndRedoRunTheBracketsEvenOnEmptyStacks)
{
    loadModel();
    view->SetState("Editing");
    EXPECT_FALSE(view->IsUndoable());
    EXPECT_FALSE(view->IsRedoable());
    const struct {
        std::function<void()> step;
        const char* last;
    } cases[] = {{[&] { view->OnUndo(); }, "MeshUndo"}, {[&] { view->OnRedo(); }, "MeshRedo"}};
    for (const auto& c : cases) {
        SignalLog log(*view);
        c.step();
        ASSERT_GE(log.names.size(), 4);
        EXPECT_EQ(log.names.mid(0, 2).join(' '), "BusyModeEntered MeshOperationStarted");
        EXPECT_TRUE(log.names.contains("MeshOperationCompleted(0)"));
        EXPECT_EQ(log.names.last(), c.last);
        EXPECT_FALSE(view->OnExitBusyMode()) << "busy mode closed again";
    }
}

// The unsaved mark follows the undo position: an undo or redo back to where the model was
// loaded or last written clears it, unless a new step below that place or a change outside the
// undo steps put the written state out of reach.
TEST_F(CanvasFixture, UndoBackToTheSavedPositionClearsTheUnsavedMark)
{
    // A tool whose operation leaves one undo step.
    struct StepTool : Op {
        explicit StepTool(G::IUndoManager* undo) : Op("step"), undo(undo) {}
        void DoOperation() override
        {
            undo->startUndoableOperation();
            undo->endUndoableOperation(false);
            Op::DoOperation();
        }
        G::IUndoManager* undo;
    };
    const struct {
        const char* moves; // S new step, U undo, R redo, W written, X change outside the undo steps
        const char* marks; // the unsaved mark after each move
    } cases[] = {
        {"SURU", "1010"},   {"SSWURR", "110100"}, {"SSWUSUR", "1101111"},
        {"SWXUR", "10111"}, {"SUU", "100"},       {"SSSWUUURRR", "1110111110"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.moves);
        G::IUndoManager* undo = editingWithoutSteps(*this);
        ASSERT_NE(undo, nullptr);
        ASSERT_FALSE(document->IsSceneModified());
        std::string marks;
        for (const char* m = c.moves; *m; ++m) {
            switch (*m) {
            case 'S': {
                auto* tool = new StepTool(undo);
                tools->AddToConnectionQueue(tool);
                view->EditSelection(tool, nullptr);
                sync();
                break;
            }
            case 'U': view->OnUndo(); break;
            case 'R': view->OnRedo(); break;
            case 'W': document->SetIsSceneModified(false); break;
            case 'X': document->SetIsSceneModified(true); break;
            }
            marks += document->IsSceneModified() ? '1' : '0';
        }
        EXPECT_EQ(marks, c.marks);
    }
}

TEST_F(CanvasFixture, AFinishedLoadSetsTheBrushFramesTheModelAndBuildsMissingBorders)
{
    struct Case {
        bool borderReady;
        const char* journal;
    };
    const Case cases[] = {{true, ""}, {false, "border.start border.do"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.borderReady ? "borders ready" : "borders missing");
        TearDown();
        SetUp();
        tools->borderInfo = [] {
            auto* t = new Op("border");
            t->reportOnDo = false;
            return t;
        };
        QSignalSpy status(view.get(), &MeshGraphicsView::ShowMeshOperationStatus);
        SignalLog log(*view);
        loadModel(closedBox(), c.borderReady);
        const double maximum = tgs->configController()->BrushMaxRings();
        EXPECT_DOUBLE_EQ(view->GetCircularBrushSize(), 0.2 * maximum);
        EXPECT_TRUE(log.names.contains(QStringLiteral("BrushSizeChanged(%1)").arg(0.2 * maximum)));
        ASSERT_EQ(status.count(), 1);
        EXPECT_EQ(status.at(0).at(0).toString(), "Updating mesh...");
        EXPECT_EQ(journalText(), c.journal);
        EXPECT_EQ(log.names.contains("MeshOperationStarted"), !c.borderReady);
        // The camera flies to look at the model's centre.
        G::ICameraController* camera = view->GetViewport()->cameraController();
        EXPECT_TRUE(uiframe_test::WaitFor(
            [&] {
                view->Render();
                const auto t = camera->target();
                return std::fabs(t.x - 4) < 0.5 && std::fabs(t.y - 4) < 0.5 && std::fabs(t.z - 4) < 0.5;
            },
            10000));
    }
}

TEST_F(CanvasFixture, AFailedLoadOnlyClearsTheBusyText)
{
    SignalLog log(*view);
    const double before = view->GetCircularBrushSize();
    emit document->MeshLoadingStarted();
    emit document->MeshLoadingCompleted(QStringLiteral("x"), IO::Corrupted);
    EXPECT_EQ(log.joined(), "BusyModeEntered BusyModeExited");
    EXPECT_EQ(view->GetCircularBrushSize(), before);
}

TEST_F(CanvasFixture, ClosingTheModelWaitsForACompletedDefectDetection)
{
    loadModel();
    view->SetState("Editing");
    G::IDefectManager* defects = tgs->mainScene()->defectManager();
    ASSERT_NE(defects, nullptr);
    defects->state(0);
    int dialogs = 0;
    VK::TaskDialog::SetRunFunction([&](VK::TaskDialog& dialog) {
        ++dialogs;
        EXPECT_EQ(dialog.IconType(), VK::DialogIconError);
        return 0;
    });
    SignalLog log(*view);
    view->OnCloseModel();
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(log.joined(), "") << "nothing runs";

    defects->state(1);
    view->OnCloseModel();
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(log.names.contains("MeshOperationStarted"));
    EXPECT_TRUE(syncUntil([&] { return log.joined().contains("MeshOperationCompleted"); }));
    VK::TaskDialog::SetRunFunction(nullptr);
    defects->state(0);
}

// The open's progress over the canvas: the converter's share, then the load's, forward only
// within a stage; a failed conversion, the end of the load and Cancel take it away. (Cancel
// stopping the converter is the document's, tested with it.)
TEST_F(CanvasFixture, TheOpenShowsItsProgressWithACancel)
{
    const auto panel = [&] { return view->findChild<QWidget*>(QStringLiteral("open_progress")); };
    const auto bar = [&] { return view->findChild<QProgressBar*>(QStringLiteral("open_progress_bar")); };
    const auto stage = [&] { return view->findChild<QLabel*>(QStringLiteral("open_progress_stage")); };
    const auto shown = [&] { return panel() && !panel()->isHidden(); };
    EXPECT_FALSE(shown());

    emit document->MeshConversionStarted();
    ASSERT_TRUE(shown());
    ASSERT_TRUE(bar() && stage());
    EXPECT_EQ(stage()->text(), "Converting the model...");
    EXPECT_EQ(bar()->value(), 0);
    emit document->MeshConversionProgress(42.5);
    EXPECT_EQ(bar()->value(), 425);
    emit document->MeshConversionCompleted(IO::Written);
    EXPECT_TRUE(shown()) << "the load goes on with the bar";
    emit document->MeshLoadingStarted();
    EXPECT_EQ(stage()->text(), "Loading the model...");
    EXPECT_EQ(bar()->value(), 0);
    emit document->LoadStatusUpdated(60.0);
    EXPECT_EQ(bar()->value(), 600);
    emit document->LoadStatusUpdated(30.0);
    EXPECT_EQ(bar()->value(), 600) << "the bar ran back";
    emit document->MeshLoadingCompleted(QStringLiteral("x"), IO::Loaded);
    EXPECT_FALSE(shown());

    emit document->MeshConversionStarted();
    emit document->MeshConversionCompleted(IO::WriteFailed);
    EXPECT_FALSE(shown()) << "a failed conversion left the bar";

    emit document->MeshConversionStarted();
    ASSERT_TRUE(shown());
    auto* cancel = view->findChild<QPushButton*>(QStringLiteral("open_progress_cancel"));
    ASSERT_TRUE(cancel);
    cancel->click();
    EXPECT_FALSE(shown());
}

// A running operation whose chain holds a tool that tells its progress shows a bar over the
// canvas that moves forward with it, and a Cancel that asks that tool to stop; the bar goes
// with the operation's end. An operation that tells nothing shows none.
TEST_F(CanvasFixture, ARunningOperationShowsItsProgressWithACancel)
{
    struct Telling : Op, G::IToolProgress {
        Telling() : Op("telling") {}
        float ProgressFraction() const override { return fraction; }
        void RequestCancel() override { cancel = true; }
        bool CancelRequested() const override { return cancel; }
        float fraction = -1.0f;
        bool cancel = false;
    };
    loadModel();
    view->SetState("Editing");
    const auto panel = [&] { return view->findChild<QWidget*>(QStringLiteral("operation_progress")); };
    const auto bar = [&] { return view->findChild<QProgressBar*>(QStringLiteral("operation_progress_bar")); };
    const auto shown = [&] { return panel() && !panel()->isHidden(); };
    const auto poll = [&] {
        QTimer* timer = nullptr;
        for (QTimer* t : view->findChildren<QTimer*>())
            if (t->objectName() == QLatin1String("operation progress poll"))
                timer = t;
        return timer;
    };

    auto* chain = new RecordingChain;
    chain->reportOnDo = false;
    auto* telling = new Telling;
    chain->AddTool(telling);
    tools->AddToConnectionQueue(chain);
    view->EditSelection(chain, nullptr);
    QTimer* timer = poll();
    ASSERT_TRUE(timer && timer->isActive()) << "nothing follows the running operation";
    QMetaObject::invokeMethod(timer, "timeout");
    EXPECT_FALSE(shown()) << "a bar before the tool knows how far it is";

    telling->fraction = 0.3f;
    ASSERT_TRUE(QTest::qWaitFor(shown, 10000));
    EXPECT_EQ(bar()->value(), 300);
    telling->fraction = 0.65f;
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar()->value() == 650; }, 10000));
    auto* cancel = view->findChild<QPushButton*>(QStringLiteral("operation_progress_cancel"));
    ASSERT_TRUE(cancel && cancel->isEnabled());
    cancel->click();
    EXPECT_TRUE(telling->cancel);
    EXPECT_FALSE(cancel->isEnabled());

    chain->report(Zenthor::Core::TaskFailed);
    sync();
    EXPECT_FALSE(shown());
    EXPECT_FALSE(timer->isActive());

    // A plain tool: no bar.
    auto* op = new Op("op");
    op->reportOnDo = false;
    tools->AddToConnectionQueue(op);
    view->EditSelection(op, nullptr);
    QMetaObject::invokeMethod(timer, "timeout");
    EXPECT_FALSE(shown());
    op->report(Zenthor::Core::TaskDone);
    sync();
}

// A step committed while a tool holds undo off (as the sculpt panel does) is offered by the
// Undo button as soon as the tool gives undo back, and none is offered while it is off.
TEST_F(CanvasFixture, UndoButtonsFollowUndoBeingTurnedOffAndOn)
{
    G::IUndoManager* undo = editingWithoutSteps(*this);
    ASSERT_NE(undo, nullptr);
    SignalLog log(*view);
    view->setFeatureEnabled(MeshGraphicsView::FeatureUndoRedo, false);
    EXPECT_EQ(log.joined(), "Undoable(false) Redoable(false)");
    view->BeginToolCommit();
    undo->startUndoableOperation();
    undo->endUndoableOperation(false);
    view->EndToolCommit(true);
    ASSERT_FALSE(undo->isUndoStackEmpty());
    EXPECT_FALSE(view->IsUndoable());
    EXPECT_EQ(log.names.filter("Undoable").last(), "Undoable(false)");
    log.clear();
    view->setFeatureEnabled(MeshGraphicsView::FeatureUndoRedo, true);
    EXPECT_EQ(log.joined(), "Undoable(true) Redoable(false)");
    EXPECT_TRUE(view->IsUndoable());
    // Turning off other features leaves the buttons alone.
    log.clear();
    view->setFeatureEnabled(MeshGraphicsView::FeatureMeshActions, false);
    EXPECT_FALSE(log.names.join(' ').contains("Undoable"));
    view->setFeatureEnabled(MeshGraphicsView::FeatureMeshActions, true);
}
