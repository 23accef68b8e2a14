// The difference analysis command in the edit workspace: its frame and form, the unit label,
// the reference file, the range and legend entries, runs of a stand-in analysis tool that ends
// when the test says so (also from another thread), the reports the command counts, and the
// end of the command while an analysis is still running.
#include "EditSpaceFixture.h"
#include "EditSpaceCommands.h"

#include "graphics/tools/ToolsController.h"
#include "graphics/tools/ZvmDiffAnalysisTool.h"
#include "graphics/system/Utils/ModelConversion.h"
#include "objects/Model.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/IConfigManager.h"
#include "app/libeditspace/diffanalysiscommand.h"
#include "app/libuiframe/flyoutbase.h"
#include "app/libviewkit/colorband.h"
#include "app/libviewkit/meshgraphicsscene.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace EditSpaceTest {

void InstallCommandFactories() {}

} // namespace EditSpaceTest

// The reference file dialog is answered through a seam of the testing-aids build.
#ifdef MW_TEST_AIDS

namespace EditSpaceTest {

namespace {

namespace EW = Quarvel::Veskaro::EditWorkspace;
namespace G = Zenthor::Graphics;

// An analysis tool that records what it is asked and ends its run when told.
class StandInTool : public G::IDiffAnalysisTool, public G::IConnection
{
public:
    ~StandInTool() override { deletedWhileRunning() = running.load(); ++deletions(); }
    static bool& deletedWhileRunning()
    {
        static bool flag = false;
        return flag;
    }
    static int& deletions()
    {
        static int n = 0;
        return n;
    }

    // The half width of the tolerance band a start gives.
    static double& startBound()
    {
        static double b = 0.36;
        return b;
    }
    void StartOperation() override
    {
        calls.push_back("start");
        range = 3.6;
        left = -startBound();
        right = startBound();
    }
    void EndOperation() override
    {
        calls.push_back("end");
        reference.clear();
    }
    void DoOperation() override
    {
        calls.push_back("do");
        running = true;
    }
    // Ends the run with the task state and status, as a graphics task would.
    void finish(int state, G::EOperationStatus status)
    {
        G::ITool::OperationStatus(status);
        running = false;
        G::ZvmTaskState s;
        s.state = Zenthor::Core::EZvmTaskState(state);
        s.progress = 100;
        ForwardUpdates(s);
    }
    void note(const std::string& what)
    {
        calls.push_back(what);
        if (running)
            ++writesWhileRunning;
    }

    void ReferenceModel(const wchar_t* path) override
    {
        reference = path ? path : L"";
        note("reference");
    }
    const wchar_t* ReferenceModel() const override { return reference.c_str(); }
    void LeftLowerBound(double v) override
    {
        left = v;
        note("left");
    }
    double LeftLowerBound() const override { return left; }
    void RightLowerBound(double v) override
    {
        right = v;
        note("right");
    }
    double RightLowerBound() const override { return right; }
    void Range(double v) override
    {
        range = v;
        note("range");
    }
    double Range() const override { return range; }
    void OutRangeColor(const Zenthor::Objects::Color3&) override {}
    Zenthor::Objects::Color3 OutRangeColor() const override { return {}; }
    double MinDiffVaule() const override { return 0; }
    double MaxDiffVaule() const override { return 0; }

    void SetSelectionResult(const G::ISelectionSet*, bool) override {}
    G::ISelectionSet* GetSelectionSet() override { return nullptr; }
    void SetROI(G::IROI*) override {}
    G::IROI* GetROI() const override { return nullptr; }
    void BuildROI() override {}
    bool InternalDoOperation() override { return true; }
    bool Commit() override { return true; }
    bool Discard() override { return true; }

    std::vector<std::string> calls;
    std::wstring reference;
    double left = 0, right = 0, range = 0;
    std::atomic<bool> running{false};
    int writesWhileRunning = 0;
};

// The graphics system's controller, handing out stand-ins for the analysis tool.
class Controller : public G::ToolsController
{
public:
    using G::ToolsController::ToolsController;
    static Controller* instance;
    G::IDiffAnalysisTool* GetDiffAnalysisTool(G::IViewport* viewport) override
    {
        if (real)
            return G::ToolsController::GetDiffAnalysisTool(viewport);
        auto* tool = new StandInTool;
        AddToConnectionQueue(tool);
        made.push_back(tool);
        return tool;
    }
    // Another tool whose reports reach the controller's reactors too.
    StandInTool* other()
    {
        auto* tool = new StandInTool;
        AddToConnectionQueue(tool);
        return tool;
    }
    std::vector<StandInTool*> made;
    // Hands out the graphics system's own analysis tool.
    bool real = false;
};
Controller* Controller::instance = nullptr;

class ControllerEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        G::TGSController::SetToolsControllerFactory([](G::ZvmScene* scene) -> G::IToolsController* {
            Controller::instance = new Controller(scene);
            return Controller::instance;
        });
    }
};
const ::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new ControllerEnvironment);

class DiffAnalysis : public ::testing::Test
{
protected:
    void SetUp() override
    {
        w = &Workspace::Get();
        ASSERT_NE(w->plugin, nullptr);
        EnsureModelLoaded();

        command = dynamic_cast<EW::DiffAnalysisCommand*>(w->plugin->GetCommand(WP::WorkspacePluginEdit::SlotDiffAnalysis));
        ASSERT_NE(command, nullptr);
        flyout = command->content();
        ASSERT_NE(flyout, nullptr);
        frame = qobject_cast<UI::FlyoutBase*>(command->flyout());
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(folder.isValid());
        reference = folder.filePath("reference.obj");
        QFile file(reference);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
        file.close();
        chosen.clear();
        EW::DiffAnalysisFlyout::SetOpenFileChooser([this](QWidget*, const QString& caption, const QString& dir,
                                                          const QString& filter) {
            captions << caption;
            folders << dir;
            filters << filter;
            return chosen;
        });
        w->window->statuses.clear();
        busyDepth = 0;
        entered = QObject::connect(w->plugin->GetMeshView(), &VK::MeshGraphicsView::BusyModeEntered,
                                   [this] { busyDepth = 1; });
        exited = QObject::connect(w->plugin->GetMeshView(), &VK::MeshGraphicsView::BusyModeExited,
                                  [this] { busyDepth = 0; });
    }
    void TearDown() override
    {
        Controller::instance->real = false;
        QObject::disconnect(entered);
        QObject::disconnect(exited);
        if (command && command->isActive()) {
            if (StandInTool* t = tool(); t && t->running)
                t->finish(Zenthor::Core::TaskDone, G::StatusOk);
            command->onExitCommand();
            if (command->isActive())
                command->onFinalize();
        }
        EW::DiffAnalysisFlyout::SetOpenFileChooser({});
    }

    void open(bool needStandIn = true)
    {
        if (!w->window->isVisible())
            w->window->show();
        command->onBegin();
        if (!uiframe_test::WaitFor([&] { return frame->isVisible(); }, 500))
            frame->show();
        ASSERT_TRUE(flyout->isVisible());
        ASSERT_NE(command->tool(), nullptr);
        if (needStandIn)
            ASSERT_NE(tool(), nullptr);
    }
    StandInTool* tool() const { return dynamic_cast<StandInTool*>(command->tool()); }
    template <typename T>
    T* child(const char* name) const
    {
        return flyout->findChild<T*>(QString::fromLatin1(name));
    }
    VK::ColorBand* band() const { return child<VK::ColorBand>("colorBand"); }
    void sync()
    {
        if (GetTGSCtrl(nullptr)->mainScene())
            GetTGSCtrl(nullptr)->mainScene()->syncChanges();
    }
    bool syncUntil(const std::function<bool()>& condition)
    {
        return uiframe_test::WaitFor(
            [&] {
                sync();
                return condition();
            },
            5000);
    }
    QStringList statusTexts() const
    {
        QStringList texts;
        for (const Status& s : w->window->statuses)
            texts << QStringLiteral("%1|%2|%3").arg(s.text).arg(s.fade).arg(s.duration);
        return texts;
    }
    // Busy mode as the canvas announces it.
    bool busy() const { return busyDepth > 0; }
    int busyDepth = 0;
    QMetaObject::Connection entered, exited;

    Workspace* w = nullptr;
    EW::DiffAnalysisCommand* command = nullptr;
    EW::DiffAnalysisFlyout* flyout = nullptr;
    UI::FlyoutBase* frame = nullptr;
    QTemporaryDir folder;
    QString reference;
    QString chosen;
    QStringList captions, folders, filters;
};

} // namespace

TEST_F(DiffAnalysis, CommandFrameAndFormAsGiven)
{
    EXPECT_EQ(command->objectName(), "diff analysis");
    EXPECT_EQ(command->action()->text(), "Difference analysis");
    EXPECT_EQ(command->action()->toolTip(), "Analyze the difference between two models");
    EXPECT_EQ(frame->MainPanel(), flyout);
    EXPECT_TRUE(command->onExecute(true));
    EXPECT_EQ(command->tool(), nullptr);

    EXPECT_EQ(flyout->minimumWidth(), 350);
    EXPECT_EQ(flyout->maximumWidth(), 350);
    EXPECT_EQ(flyout->minimumHeight(), 145);
    struct Text {
        const char* name;
        const char* text;
    } texts[] = {{"load_model_label", "Select a model to compare:"}, {"label_max_deviation", "Range:"},
                 {"label", "\u00b1"}, {"unit_label", "mm"}};
    for (const Text& t : texts) {
        QLabel* label = child<QLabel>(t.name);
        ASSERT_NE(label, nullptr) << t.name;
        EXPECT_EQ(label->text(), QString::fromUtf8(t.text)) << t.name;
    }
    struct Button {
        const char* name;
        const char* text;
    } buttons[] = {{"browse_button", "..."}, {"pushButton_apply_max_deviation", "Apply"}, {"apply_button", "Refresh"}};
    for (const Button& b : buttons) {
        QPushButton* button = child<QPushButton>(b.name);
        ASSERT_NE(button, nullptr) << b.name;
        EXPECT_EQ(button->text(), b.text);
        EXPECT_TRUE(button->isFlat()) << b.name;
        EXPECT_NE(button->graphicsEffect(), nullptr) << b.name;
    }
    EXPECT_EQ(child<QPushButton>("browse_button")->size(), QSize(25, 18));
    EXPECT_FALSE(child<QPushButton>("apply_button")->icon().isNull());
    ASSERT_NE(band(), nullptr);
    EXPECT_EQ(band()->minimumHeight(), 65);
    EXPECT_EQ(band()->maximumHeight(), 65);
    EXPECT_EQ(band()->PositiveOutOfRangeColor(), QColor(128, 0, 128));
    EXPECT_EQ(band()->NegativeOutOfRangeColor(), QColor(128, 0, 128));
    EXPECT_GE(child<QLineEdit>("le_max_deviation")->minimumWidth(), 120);
    ASSERT_NE(child<QLineEdit>("le_model_path"), nullptr);
    ASSERT_NE(child<QFrame>("line"), nullptr);
    ASSERT_NE(child<QFrame>("line_2"), nullptr);
    EXPECT_EQ(EW::DiffAnalysisFlyout::GetTextFromValue(2.5), "2.5000");
    EXPECT_EQ(EW::DiffAnalysisFlyout::GetTextFromValue(-0.123456), "-0.1235");
}

TEST_F(DiffAnalysis, BeginStartsItsOwnToolAndShowingFillsLegendRangeAndUnit)
{
    struct Case {
        Quarvel::Dorimund::Common::UnitType unit;
        const char* text;
    } cases[] = {{Quarvel::Dorimund::Common::ZVUnitService::Inch, "in"},
                 {Quarvel::Dorimund::Common::ZVUnitService::Centimeter, "cm"},
                 {Quarvel::Dorimund::Common::ZVUnitService::Millimeter, "mm"},
                 {Quarvel::Dorimund::Common::ZVUnitService::Meter, "mm"}};
    for (const Case& c : cases) {
        w->plugin->GetMeshScene()->SetUnits(c.unit);
        open();
        StandInTool* t = tool();
        EXPECT_EQ(t->calls.front(), "start");
        EXPECT_EQ(child<QLabel>("unit_label")->text(), c.text);
        EXPECT_DOUBLE_EQ(band()->MaxDeviation(), 3.6);
        EXPECT_EQ(child<QLineEdit>("le_max_deviation")->text(), "3.6000");
        EXPECT_TRUE(child<QLineEdit>("le_model_path")->text().isEmpty());
        // Until the first run the analysis controls stay off.
        EXPECT_FALSE(child<QPushButton>("apply_button")->isEnabled());
        EXPECT_FALSE(band()->isEnabled());

        const int deleted = StandInTool::deletions();
        command->onExitCommand();
        EXPECT_FALSE(command->isActive());
        EXPECT_EQ(command->tool(), nullptr);
        EXPECT_EQ(t == nullptr ? 0 : StandInTool::deletions() - deleted, 1);
    }
    w->plugin->GetMeshScene()->SetUnits(Quarvel::Dorimund::Common::ZVUnitService::Millimeter);
}

TEST_F(DiffAnalysis, AToleranceBandNarrowerThanOneLegendSectionIsWidenedToIt)
{
    StandInTool::startBound() = 0.001;
    open();
    StandInTool::startBound() = 0.36;
    const double unit = band()->SectionUnit();
    ASSERT_GT(unit, 0.002);
    EXPECT_NEAR(band()->NegativeMaxTolerance(), -0.5 * unit, 1e-9);
    EXPECT_NEAR(band()->PositiveMaxTolerance(), 0.5 * unit, 1e-9);
    // The tool keeps its own bounds until a run takes the legend's.
    EXPECT_DOUBLE_EQ(tool()->left, -0.001);
    chosen = reference;
    QTest::mouseClick(child<QPushButton>("browse_button"), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(tool()->left, band()->NegativeMaxTolerance());
    EXPECT_DOUBLE_EQ(tool()->right, band()->PositiveMaxTolerance());
    tool()->finish(Zenthor::Core::TaskDone, G::StatusOk);
    ASSERT_TRUE(syncUntil([&] { return !command->runPending(); }));
}

TEST_F(DiffAnalysis, ChoosingAReferenceRunsAtOnceWithTheLegendThenRestartsForAnother)
{
    open();
    StandInTool* t = tool();
    const double negative = band()->NegativeMaxTolerance(), positive = band()->PositiveMaxTolerance();
    t->calls.clear();
    chosen = reference;
    QTest::mouseClick(child<QPushButton>("browse_button"), Qt::LeftButton);
    ASSERT_EQ(captions.size(), 1);
    EXPECT_EQ(captions.front(), "Select a reference mesh model");
    EXPECT_TRUE(filters.front().contains("obj")) << filters.front().toStdString();
    EXPECT_EQ(App::ApplicationService::GetInstance()->GetConfigManager()->GetLastOpenedFolderPath(true),
              QFileInfo(reference).absolutePath());
    EXPECT_EQ(child<QLineEdit>("le_model_path")->text(), reference);

    // The first run takes the legend's values and does not restart the tool.
    EXPECT_EQ(t->calls, (std::vector<std::string>{"reference", "left", "right", "range", "do"}));
    EXPECT_EQ(t->reference, reference.toStdWString());
    EXPECT_DOUBLE_EQ(t->left, negative);
    EXPECT_DOUBLE_EQ(t->right, positive);
    EXPECT_DOUBLE_EQ(t->range, 3.6);
    EXPECT_TRUE(command->runPending());
    EXPECT_FALSE(flyout->isEnabled());
    EXPECT_TRUE(busy());
    EXPECT_FALSE(frame->isEnabled());
    EXPECT_EQ(statusTexts(), QStringList{"Analyzing the difference...|1|3000"});
    EXPECT_EQ(t->writesWhileRunning, 0);

    t->finish(Zenthor::Core::TaskDone, G::StatusOk);
    ASSERT_TRUE(syncUntil([&] { return !command->runPending(); }));
    EXPECT_EQ(statusTexts().last(), "Difference analysis completed|0|3000");
    EXPECT_TRUE(flyout->isEnabled());
    EXPECT_FALSE(busy());
    EXPECT_TRUE(child<QPushButton>("apply_button")->isEnabled());
    EXPECT_TRUE(band()->isEnabled());

    // Another reference restarts the tool, which takes range and bounds from the model again.
    t->calls.clear();
    QFile::copy(reference, folder.filePath("second.obj"));
    chosen = folder.filePath("second.obj");
    QTest::mouseClick(child<QPushButton>("browse_button"), Qt::LeftButton);
    EXPECT_EQ(t->calls, (std::vector<std::string>{"end", "reference", "left", "right", "range", "start", "do"}));
    EXPECT_EQ(t->writesWhileRunning, 0);
    t->finish(Zenthor::Core::TaskDone, G::StatusOk);
    ASSERT_TRUE(syncUntil([&] { return !command->runPending(); }));
}

TEST_F(DiffAnalysis, ParametersChangedDuringARunReachTheToolAfterIt)
{
    open();
    StandInTool* t = tool();
    chosen = reference;
    QTest::mouseClick(child<QPushButton>("browse_button"), Qt::LeftButton);
    ASSERT_TRUE(command->runPending());
    child<QLineEdit>("le_max_deviation")->setText("1.25");
    flyout->on_le_max_deviation_returnPressed();
    emit band()->SettingsChanged(true, true, -0.2);
    EXPECT_EQ(t->writesWhileRunning, 0);
    EXPECT_DOUBLE_EQ(band()->MaxDeviation(), 1.25);
    EXPECT_DOUBLE_EQ(t->range, 3.6);
    // A second request while the run goes on starts nothing.
    const size_t calls = t->calls.size();
    flyout->on_apply_button_clicked();
    EXPECT_EQ(std::count(t->calls.begin() + long(calls), t->calls.end(), std::string("do")), 0);

    t->finish(Zenthor::Core::TaskDone, G::StatusOk);
    ASSERT_TRUE(syncUntil([&] { return !command->runPending(); }));
    EXPECT_DOUBLE_EQ(t->range, 1.25);
    EXPECT_DOUBLE_EQ(t->left, -0.2);
}

TEST_F(DiffAnalysis, RangeEntriesAndLegendHandles)
{
    open();
    StandInTool* t = tool();
    flyout->EnableWidgets(true);
    struct Case {
        const char* entry;
        double expected;
    } cases[] = {{"-2.5", 2.5}, {"0", 2.5}, {"letters", 2.5}, {"nan", 2.5}, {"inf", 2.5}, {"-inf", 2.5}, {"", 2.5},
                 {" 0.75 ", 0.75}};
    for (const Case& c : cases) {
        child<QLineEdit>("le_max_deviation")->setText(c.entry);
        QTest::mouseClick(child<QPushButton>("pushButton_apply_max_deviation"), Qt::LeftButton);
        EXPECT_DOUBLE_EQ(band()->MaxDeviation(), c.expected) << c.entry;
        EXPECT_DOUBLE_EQ(t->range, c.expected) << c.entry;
    }
    child<QLineEdit>("le_max_deviation")->setText("-4");
    QTest::keyClick(child<QLineEdit>("le_max_deviation"), Qt::Key_Return);
    EXPECT_DOUBLE_EQ(t->range, 4.0);

    emit band()->SettingsChanged(true, true, -0.7);
    emit band()->SettingsChanged(true, false, 0.8);
    EXPECT_DOUBLE_EQ(t->left, -0.7);
    EXPECT_DOUBLE_EQ(t->right, 0.8);
    emit band()->SettingsChanged(false, false, 9.0);
    EXPECT_DOUBLE_EQ(t->range, 4.0);
}

TEST_F(DiffAnalysis, OnlyItsOwnToolsFinishedReportsEndARun)
{
    open();
    StandInTool* t = tool();
    chosen = reference;
    QTest::mouseClick(child<QPushButton>("browse_button"), Qt::LeftButton);
    ASSERT_TRUE(command->runPending());

    StandInTool* other = Controller::instance->other();
    other->finish(Zenthor::Core::TaskDone, G::StatusOk);
    // A progress report of its own tool does not end the run either.
    G::ZvmTaskState progress;
    progress.state = Zenthor::Core::TaskRunning;
    t->ForwardUpdates(progress);
    for (int i = 0; i < 5; ++i) {
        sync();
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(command->runPending());
    EXPECT_TRUE(busy());
    Controller::instance->DeleteTool(other);

    t->finish(Zenthor::Core::TaskDone, G::StatusOk);
    ASSERT_TRUE(syncUntil([&] { return !command->runPending(); }));
    EXPECT_FALSE(busy());
}

TEST_F(DiffAnalysis, FailedRunsReportFailure)
{
    struct Case {
        int state;
        G::EOperationStatus status;
        const char* text;
    } cases[] = {{Zenthor::Core::TaskDone, G::StatusOk, "Difference analysis completed|0|3000"},
                 {Zenthor::Core::TaskDone, G::StatusFailed, "Difference analysis failed|0|3000"},
                 {Zenthor::Core::TaskFailed, G::StatusOk, "Difference analysis failed|0|3000"}};
    open();
    StandInTool* t = tool();
    flyout->EnableWidgets(true);
    for (const Case& c : cases) {
        w->window->statuses.clear();
        // Refresh before any reference: the run goes with an empty path.
        QTest::mouseClick(child<QPushButton>("apply_button"), Qt::LeftButton);
        ASSERT_TRUE(command->runPending());
        t->finish(c.state, c.status);
        ASSERT_TRUE(syncUntil([&] { return !command->runPending(); }));
        EXPECT_EQ(statusTexts().last(), c.text);
        EXPECT_TRUE(flyout->isEnabled());
        EXPECT_FALSE(busy());
    }
}

TEST_F(DiffAnalysis, MissingOrCancelledReferenceStartsNothing)
{
    open();
    StandInTool* t = tool();
    t->calls.clear();
    DialogAnswers answers({});
    chosen = folder.filePath("gone.obj");
    QTest::mouseClick(child<QPushButton>("browse_button"), Qt::LeftButton);
    chosen.clear();
    QTest::mouseClick(child<QPushButton>("browse_button"), Qt::LeftButton);
    EXPECT_EQ(answers.buttons.size(), 1);
    EXPECT_TRUE(t->calls.empty());
    EXPECT_FALSE(command->runPending());
    EXPECT_TRUE(child<QLineEdit>("le_model_path")->text().isEmpty());

    // With a valid path already entered, a missing choice is not an error.
    child<QLineEdit>("le_model_path")->setText(reference);
    chosen = folder.filePath("gone.obj");
    QTest::mouseClick(child<QPushButton>("browse_button"), Qt::LeftButton);
    EXPECT_EQ(answers.buttons.size(), 1);
}

TEST_F(DiffAnalysis, EndingDuringARunWaitsForItBeforeDeletingTheTool)
{
    open();
    StandInTool* t = tool();
    chosen = reference;
    QTest::mouseClick(child<QPushButton>("browse_button"), Qt::LeftButton);
    ASSERT_TRUE(command->runPending());
    StandInTool::deletedWhileRunning() = true;
    const int deleted = StandInTool::deletions();
    // The run ends only once the end is seen waiting: the waiting command syncs the scene on
    // this thread while it is inside the reset's notice.
    struct Syncs : G::ZvmSceneReactor {
        void DataChangesSynced() override
        {
            if (ending && std::this_thread::get_id() == ender)
                waited = true;
        }
        std::thread::id ender = std::this_thread::get_id();
        std::atomic<bool> ending{false}, waited{false};
    } syncs;
    G::ZvmScene* scene = GetTGSCtrl(nullptr)->mainScene();
    ASSERT_NE(scene, nullptr);
    scene->Register(&syncs);
    std::atomic<bool> finishing{false}, returned{false};
    std::thread worker([t, &finishing, &syncs, &returned] {
        while (!syncs.waited && !returned)
            std::this_thread::yield();
        if (!syncs.waited)
            return; // the end did not wait: the tool may be gone
        finishing = true;
        t->finish(Zenthor::Core::TaskDone, G::StatusOk);
    });
    // The scene is about to be reset: the command ends at once.
    syncs.ending = true;
    emit w->plugin->GetMeshView()->SceneAboutToReset();
    syncs.ending = false;
    returned = true;
    EXPECT_TRUE(finishing.load()) << "the end waited for the run";
    worker.join();
    scene->Unregister(&syncs);
    EXPECT_FALSE(command->isActive());
    EXPECT_EQ(StandInTool::deletions() - deleted, 1);
    EXPECT_FALSE(StandInTool::deletedWhileRunning());
    EXPECT_EQ(command->tool(), nullptr);
    EXPECT_FALSE(command->runPending());
    EXPECT_FALSE(busy());
    EXPECT_EQ(statusTexts().last(), "Difference analysis completed|0|3000");
}

TEST_F(DiffAnalysis, RealToolColoursTheModelAgainstAReferenceFileAndFailsWithoutOne)
{
    // A box just outside the loaded model's box [1, 7]^3.
    const QString outer = folder.filePath("outer.obj");
    {
        QFile file(outer);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("v 0.9 0.9 0.9\nv 7.1 0.9 0.9\nv 7.1 7.1 0.9\nv 0.9 7.1 0.9\n"
                   "v 0.9 0.9 7.1\nv 7.1 0.9 7.1\nv 7.1 7.1 7.1\nv 0.9 7.1 7.1\n"
                   "f 1 3 2\nf 1 4 3\nf 5 6 7\nf 5 7 8\nf 1 2 6\nf 1 6 5\n"
                   "f 2 3 7\nf 2 7 6\nf 3 4 8\nf 3 8 7\nf 4 1 5\nf 4 5 8\n");
    }
    // The model: the box [1, 7]^3, each face its own four vertices with the face's normal.
    UnloadModels();
    Zenthor::Objects::Model source;
    auto* node = new Zenthor::Objects::Node(Zenthor::Objects::MeshIndexType32, 15);
    node->name = Zenthor::Objects::ZvmBasicString<wchar_t>(L"grey");
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side) {
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            float n[3] = {0, 0, 0};
            n[axis] = side ? 1.0f : -1.0f;
            const unsigned base = unsigned(node->mesh.positionsSize());
            for (int i = 0; i < 4; ++i) {
                float c[3];
                c[axis] = side ? 7.0f : 1.0f;
                c[u] = (i & 1) ? 7.0f : 1.0f;
                c[v] = (i & 2) ? 7.0f : 1.0f;
                node->mesh.pushBackPosition(Zenthor::Objects::Vector3<float>(c[0], c[1], c[2]));
                node->mesh.pushBackNormal(Zenthor::Objects::Vector3<float>(n[0], n[1], n[2]));
            }
            for (unsigned i : {0u, 1u, 3u, 0u, 3u, 2u})
                node->mesh.pushBackIndex(base + i);
        }
    source.groups.push_back(node);
    Zenthor::Objects::RawMaterial grey;
    grey.materialName(L"grey");
    source.materials.push_back(grey);
    source.extents = node->mesh.getBoundindBox(true);
    KVX::Objects::AutoPtr<KVX::Graphics::ZVMRenderNode> shown = G::Utils::ZvmRenderNodeFromModel(&source, nullptr);
    ASSERT_TRUE(shown);
    ASSERT_TRUE(GetTGSCtrl(nullptr)->mainScene()->addSceneItem(shown.get(), G::Models));
    sync();
    w->plugin->GetMeshScene()->LoadFromResourceManager();

    Controller::instance->real = true;
    open(false);
    // The tool took the model: its range is 6 % of the shortest side.
    EXPECT_NEAR(command->tool()->Range(), 0.36, 1e-5);
    EXPECT_NEAR(band()->MaxDeviation(), 0.36, 1e-5);

    // Refresh before any reference: the tool has nothing to compare with.
    flyout->EnableWidgets(true);
    QTest::mouseClick(child<QPushButton>("apply_button"), Qt::LeftButton);
    ASSERT_TRUE(syncUntil([&] { return !command->runPending(); }));
    EXPECT_EQ(statusTexts().last(), "Difference analysis failed|0|3000");

    // The reference then restarts the tool and the run succeeds.
    chosen = outer;
    QTest::mouseClick(child<QPushButton>("browse_button"), Qt::LeftButton);
    ASSERT_TRUE(command->runPending());
    ASSERT_TRUE(syncUntil([&] { return !command->runPending(); }));
    EXPECT_EQ(statusTexts().last(), "Difference analysis completed|0|3000");
    EXPECT_FALSE(busy());
    auto* real = dynamic_cast<G::ZvmDiffAnalysisTool*>(command->tool());
    ASSERT_NE(real, nullptr);
    // The coloured copy is shown; every vertex ray met the reference 0.1 away.
    EXPECT_NE(real->DisplayNode(), nullptr);
    EXPECT_EQ(real->MissingRays(), 0);
    EXPECT_NEAR(real->MaxDiffVaule(), 0.1, 1e-4);

    command->onExitCommand();
    EXPECT_FALSE(command->isActive());
    EXPECT_EQ(command->tool(), nullptr);
    UnloadModels();
}

} // namespace EditSpaceTest

#endif // MW_TEST_AIDS
