// The Diagnostics, Mesh report and Measure distance commands in the edit workspace: their slots,
// the detection settings, real detection and repair of holes on a holed sphere, the count
// labels, stepping, the report's figures and the measured distance in each unit.
#include "EditSpaceFixture.h"

#include "tests/graphics/tools/SphereFixture.h"

#include "graphics/tools/DefectManager.h"
#include "graphics/tools/IDefectTool.h"

#include "app/libeditspace/meshanalysiscommand.h"
#include "app/libeditspace/measurecommands.h"
#include "app/libuiframe/commandbase.h"
#include "app/libuiframe/flyoutbase.h"
#include "app/libviewkit/measurementtool.h"
#include "app/libviewkit/meshgraphicsscene.h"
#include "app/libviewkit/meshgraphicsview.h"
#include "app/libviewkit/meshinfopanel.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLocale>
#include <QMap>
#include <QMouseEvent>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QAbstractButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

namespace EditSpaceTest {

// The plug-in registers its own commands for these slots.
void InstallCommandFactories() {}

namespace {

namespace EW = Quarvel::Veskaro::EditWorkspace;
namespace G = Zenthor::Graphics;
using Slot = WP::WorkspacePluginEdit;
using KVX::Objects::AutoPtr;

AutoPtr<KVX::Graphics::ZVMRenderNode>& Sphere()
{
    static AutoPtr<KVX::Graphics::ZVMRenderNode> model;
    return model;
}

using CellEdit = std::function<void(std::map<int, G::RegionTest::MeshSpec>&)>;

// The holed sphere of the graphics tests as the workspace's loaded model; `edit` changes the
// cell meshes before they are loaded.
void LoadHoledSphere(const std::set<int>& holes, const CellEdit& edit = {})
{
    // A defect display task of the previous model ends before that model goes.
    auto* analysis = qobject_cast<Quarvel::Veskaro::EditWorkspace::MeshAnalysisCommand*>(
        Workspace::Get().plugin->GetCommand(14));
    if (analysis && analysis->defectTool())
        uiframe_test::WaitFor([&] {
            analysis->defectTool()->hideDefects();
            return !analysis->defectTool()->defectsDisplayed();
        });
    UnloadModels();
    Sphere() = AutoPtr<KVX::Graphics::ZVMRenderNode>();
    G::TGSController* tgs = GetTGSCtrl(nullptr);
    static G::RegionTest::MaterialFactoryScope materials;
    AutoPtr<KVX::Graphics::ZVMRenderNode>& model = Sphere();
    model = AutoPtr<KVX::Graphics::ZVMRenderNode>(new KVX::Graphics::ZVMRenderNode(1));
    model->World(new KVX::Graphics::OctreeWorld(KVX::Objects::SBox3(0, 0, 0, 8, 8, 8), model.get()));
    const G::RegionTest::Sphere sphere;
    std::map<int, G::RegionTest::MeshSpec> cells = sphere.cells(holes);
    if (edit)
        edit(cells);
    for (const auto& cell : cells) {
        Zenthor::Objects::OctreeCellAdress address;
        address.push_back((unsigned char)cell.first);
        AutoPtr<KVX::Graphics::ZvmSubRenderNode> node(
            new KVX::Graphics::ZvmSubRenderNode(Quarvel::Dorimund::Common::ZVUUID(), address));
        node->AddLodMesh(G::RegionTest::makeMesh(cell.second).get(), 15);
        node->MaterialInst(G::RegionTest::material(L"M").get());
        model->AddChild(node.get());
    }
    tgs->mainScene()->addSceneItem(model.get(), G::Models);
    tgs->mainScene()->syncChanges();
    Workspace::Get().plugin->GetMeshScene()->LoadFromResourceManager();
    // The queued work that follows a load ends before the user can act.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Lets the queued work that follows a load (the scene reset among it) end.
void Settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

std::set<int> Holes(int n)
{
    std::set<int> holes;
    const int k = G::RegionTest::Sphere::kSectors;
    for (int i = 0; i < n; ++i)
        holes.insert((3 + 2 * (i / 8)) * k + 4 * (i % 8) + 1);
    return holes;
}

// Turns a hang into a failure that names the test and shows where each thread stands: a
// test still running at the bound prints every thread's stack (with gdb at hand) and aborts.
class HangWatch
{
public:
    explicit HangWatch(std::chrono::seconds bound) : watcher([this, bound] { watch(bound); }) {}
    ~HangWatch()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        ended.notify_all();
        watcher.join();
    }

private:
    void watch(std::chrono::seconds bound)
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (ended.wait_for(lock, bound, [this] { return done; }))
            return;
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::fprintf(stderr, "%s.%s still runs after %lld s: the threads' stacks follow\n",
                     test ? test->test_suite_name() : "?", test ? test->name() : "?", (long long)bound.count());
        std::fflush(stderr);
        prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
        std::string pid = std::to_string(getpid());
        char gdb[] = "gdb", batch[] = "-batch", attach[] = "-p", ex[] = "-ex", all[] = "thread apply all bt 40";
        char* argv[] = {gdb, batch, attach, &pid[0], ex, all, nullptr};
        pid_t child = 0;
        if (posix_spawnp(&child, "gdb", nullptr, nullptr, argv, environ) == 0)
            waitpid(child, nullptr, 0);
        std::abort();
    }

    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::thread watcher;
};

class Analysis : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test ends well within the run's own time limit, also on a loaded machine.
        watch.reset(new HangWatch(std::chrono::seconds(300)));
        w = &Workspace::Get();
        ASSERT_NE(w->plugin, nullptr);
        EnsureEditStage();
    }
    void TearDown() override
    {
        for (int slot : {14, 15, 16})
            close(qobject_cast<Quarvel::Veskaro::UI::FlyoutCommand*>(plugin().GetCommand(slot)));
        watch.reset();
    }
    // What the close button does: hide the frame and end the command.
    static void close(Quarvel::Veskaro::UI::FlyoutCommand* command)
    {
        if (!command)
            return;
        if (auto* frame = qobject_cast<UI::FlyoutBase*>(command->flyout()))
            frame->CloseMe();
        if (command->isActive())
            command->onFinalize();
        QCoreApplication::processEvents();
    }
    WP::WorkspacePluginEdit& plugin() { return *w->plugin; }
    EW::MeshAnalysisCommand* analysis() { return qobject_cast<EW::MeshAnalysisCommand*>(plugin().GetCommand(14)); }
    G::DefectManager* defects() { return EW::CanvasDefectManager(*plugin().GetMeshView()); }
    template <class T>
    T* child(QWidget* panel, const char* name)
    {
        return panel->findChild<T*>(QString::fromLatin1(name));
    }
    void open(Quarvel::Veskaro::UI::FlyoutCommand* command)
    {
        // What the action panel's button does: begin the command and show its flyout frame.
        w->window->show();
        command->onBegin();
        // A begin from code asks the action panel's button for its click (which shows or hides
        // the flyout's window) through the event queue: it is handled now, not in a later test.
        if (auto* frame = qobject_cast<UI::FlyoutBase*>(command->flyout()))
            if (QWidget* button = frame->ToolButton())
                QCoreApplication::sendPostedEvents(button, QEvent::MetaCall);
        command->flyout()->show();
        ASSERT_TRUE(uiframe_test::WaitFor([&]() -> bool { return command->isActive() && command->flyout()->isVisible(); }));
    }
    // Brings a tab of the analysis panel to the front as the user does, by clicking it.
    void chooseTab(EW::MeshAnalysisFlyout* panel, int index)
    {
        auto* tabs = child<QTabWidget>(panel, "defect_tabs");
        auto* bar = tabs->findChild<QTabBar*>();
        ASSERT_TRUE(bar && bar->isTabEnabled(index));
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(index).center());
        ASSERT_EQ(tabs->currentIndex(), index);
    }
    // "Fill all holes" through the panel's button; detection runs again once the fill is done.
    void fillAllHoles(EW::MeshAnalysisFlyout* panel)
    {
        QSignalSpy operations(plugin().GetMeshView(), &VK::MeshGraphicsView::MeshOperationCompleted);
        child<QPushButton>(panel, "fix_all_holes")->click();
        ASSERT_TRUE(uiframe_test::WaitFor([&] { return !operations.isEmpty(); }, 20000));
        EXPECT_EQ(operations.first().at(0).toInt(), 0);
        ASSERT_TRUE(uiframe_test::WaitFor([&] { return !panel->IsBusy(); }));
        QCoreApplication::processEvents();
        detect();
    }
    // Runs detection through the panel's button and waits until the panel has reloaded.
    void detect()
    {
        EW::MeshAnalysisCommand* c = analysis();
        QSignalSpy done(c, &EW::MeshAnalysisCommand::DefectDetectionProgressUpdate);
        child<QPushButton>(c->analysisPanel(), "refresh_button")->click();
        ASSERT_TRUE(uiframe_test::WaitFor([&] { return !done.isEmpty(); }, 20000));
        EXPECT_TRUE(done.first().at(0).toBool());
        ASSERT_TRUE(uiframe_test::WaitFor([&] { return !c->analysisPanel()->IsBusy() && !c->isDetecting(); }));
        QCoreApplication::processEvents();
    }
    Workspace* w = nullptr;
    std::unique_ptr<HangWatch> watch;
};

TEST_F(Analysis, SlotsHoldTheCommandsWithTheirNamesIconsAndTexts)
{
    struct Row {
        int slot;
        const char* className;
        const char* name;
        const char* icon;
        const char* text;
        const char* tooltip;
    };
    const Row rows[] = {
        {14, "Quarvel::Veskaro::EditWorkspace::MeshAnalysisCommand", "analysis", "ap_meshdiagnostics", "Diagnostics",
         "Detect and fix mesh issues"},
        {15, "Quarvel::Veskaro::EditWorkspace::EditFlyoutCommand", "measure tool", "ap_distance", "Measure distance",
         "Measure distance"},
        {16, "Quarvel::Veskaro::EditWorkspace::MeshReportCommand", "mesh report", "ap_meshreport", "Mesh report",
         "Mesh report"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Quarvel::Veskaro::UI::CommandBase* command = plugin().GetCommand(row.slot);
        ASSERT_NE(command, nullptr);
        EXPECT_STREQ(command->metaObject()->className(), row.className);
        EXPECT_EQ(command->objectName(), row.name);
        // The action panel dresses the icon up; the name asked for is among the recorded ones.
        EXPECT_TRUE(Workspace::Get().iconNames.values().contains(row.icon));
        EXPECT_EQ(command->action()->text(), row.text);
        EXPECT_EQ(command->action()->toolTip(), row.tooltip);
    }
    EXPECT_NE(dynamic_cast<EW::MeasureDistanceCommand*>(plugin().GetCommand(15)), nullptr);
    // The workspace's print hand-off finds the analysis command through its meta-object.
    bool printable = true;
    ASSERT_TRUE(QMetaObject::invokeMethod(plugin().GetCommand(14), "isMeshPrintable", Qt::DirectConnection,
                                          Q_RETURN_ARG(bool, printable)));
}

TEST_F(Analysis, DetectionSettingsComeFromTheConfigurationAndFollowTheBoxes)
{
    EnsureModelLoaded();
    Settle();
    EW::MeshAnalysisCommand* c = analysis();
    ASSERT_TRUE(c && c->defectTool());
    G::DefectManager::DetectionSettings s = c->defectTool()->detectionSettings();
    EXPECT_DOUBLE_EQ(s.spikeAngle, 120.0);
    EXPECT_DOUBLE_EQ(s.tunnelAngle, 90.0);
    EXPECT_DOUBLE_EQ(s.islandSizeFactor, 0.01);
    const unsigned initial = s.excludedTypes;
    EXPECT_TRUE(initial == 84u || initial == 20u) << initial;

    open(c);
    EW::MeshAnalysisSettings* settings = c->settingsPanel();
    auto* particles = child<QCheckBox>(settings, "detect_particles");
    auto* holes = child<QCheckBox>(settings, "detect_holes");
    auto* intersections = child<QCheckBox>(settings, "detect_intersections");
    ASSERT_TRUE(particles && holes && intersections);
    EXPECT_TRUE(particles->isChecked() && holes->isChecked() && intersections->isChecked());

    struct Case {
        bool particles, holes, intersections;
        unsigned disabled;
    };
    const Case cases[] = {{true, true, true, 20},  {false, true, true, 52}, {true, false, true, 22},
                          {true, true, false, 28}, {false, false, false, 62}};
    for (const Case& k : cases) {
        particles->setChecked(k.particles);
        holes->setChecked(k.holes);
        intersections->setChecked(k.intersections);
        EXPECT_EQ(settings->GetDisabledIssueTypes(), k.disabled);
        // The debug bit of the mask (64) is kept as the configuration set it.
        EXPECT_EQ(c->defectTool()->detectionSettings().excludedTypes, (initial & 0xC1u) | k.disabled);
    }
    // The boxes are set from the mask on each opening; a scene reset checks them all again.
    close(c);
    open(c);
    EXPECT_FALSE(particles->isChecked() || holes->isChecked() || intersections->isChecked());
    settings->OnSceneReset();
    EXPECT_TRUE(particles->isChecked() && holes->isChecked() && intersections->isChecked());
    EXPECT_EQ(c->defectTool()->detectionSettings().excludedTypes, initial);
}

TEST_F(Analysis, CountLabelsWriteThousandsShortAndNeverBelowZero)
{
    EnsureModelLoaded();
    Settle();
    EW::MeshAnalysisFlyout* panel = analysis()->analysisPanel();
    struct Case {
        int tab;
        long long count, shown;
        const char* text;
    };
    const Case cases[] = {{1, 12, 3, "3 out of 12 selected"}, {0, 1500, 1500, "1k out of 1k selected"},
                          {2, 2500000, 0, "0 out of 2M selected"}, {1, -1, -3, "0 out of 0 selected"}};
    for (const Case& k : cases)
        EXPECT_EQ(panel->CountLabel(k.tab, k.count, k.shown), k.text);
}

TEST_F(Analysis, HolesAreDetectedShownSteppedAndFilledDownToTheRemainingOnes)
{
    LoadHoledSphere(Holes(10));
    EW::MeshAnalysisCommand* c = analysis();
    ASSERT_NE(c, nullptr);
    // Never analysed: not printable, and opening the flyout runs no detection.
    EXPECT_FALSE(c->isDefectListValid());
    EXPECT_FALSE(c->isMeshPrintable());
    open(c);
    EW::MeshAnalysisFlyout* panel = c->analysisPanel();
    EXPECT_FALSE(c->isDetecting());
    EXPECT_EQ(child<QPushButton>(panel, "refresh_button")->text(), "Detect issues");

    detect();
    ASSERT_TRUE(c->isDefectListValid());
    EXPECT_FALSE(c->isMeshPrintable());
    ASSERT_EQ(defects()->defectCount(2, 1), 10);
    auto* tabs = child<QTabWidget>(panel, "defect_tabs");
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_FALSE(tabs->isTabEnabled(0));
    EXPECT_FALSE(tabs->isTabEnabled(2));
    EXPECT_EQ(child<QLabel>(panel, "hole_count")->text(), "10 out of 10 selected");
    EXPECT_EQ(panel->CachedDefectIds().size(), 10u);

    // Three of ten shown: the three smallest holes are stepped through, wrapping at the end.
    auto* slider = child<QSlider>(panel, "hole_slider");
    slider->setValue(3);
    EXPECT_EQ(child<QLabel>(panel, "hole_count")->text(), "3 out of 10 selected");
    ASSERT_EQ(panel->CachedDefectIds().size(), 3u);
    const std::vector<unsigned> bySize = defects()->findDefectIds(2);
    EXPECT_EQ(panel->CachedDefectIds(), std::vector<unsigned>(bySize.begin(), bySize.begin() + 3));
    auto* next = child<QPushButton>(panel, "next_button");
    auto* prev = child<QPushButton>(panel, "prev_button");
    prev->click();
    EXPECT_EQ(panel->CurrentIndex(), 2);
    next->click();
    EXPECT_EQ(panel->CurrentIndex(), 0);
    next->click();
    next->click();
    EXPECT_EQ(panel->CurrentIndex(), 2);
    next->click();
    EXPECT_EQ(panel->CurrentIndex(), 0);

    // "Fill all holes" repairs exactly the three shown ones; seven are left and none is shown.
    fillAllHoles(panel);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(defects()->defectCount(2, 1), 7);
    EXPECT_EQ(child<QLabel>(panel, "hole_count")->text(), "0 out of 7 selected");
    EXPECT_EQ(panel->ShownCount(), 0);
    EXPECT_TRUE(panel->CachedDefectIds().empty());
    EXPECT_FALSE(c->isMeshPrintable());
}

// A sphere with one face removed, one face wound the other way and a loose triangle inside.
TEST_F(Analysis, FillAllHolesClosesTheMissingFaceAndTurnsTheReversedOne)
{
    LoadHoledSphere({}, [](std::map<int, G::RegionTest::MeshSpec>& cells) {
        ASSERT_GE(cells.size(), 3u);
        auto cell = cells.begin();
        G::RegionTest::MeshSpec& holed = cell->second;
        holed.tris.erase(holed.tris.begin() + 3 * 20, holed.tris.begin() + 3 * 21);
        G::RegionTest::MeshSpec& reversed = (++cell)->second;
        std::swap(reversed.tris[3 * 20 + 1], reversed.tris[3 * 20 + 2]);
        G::RegionTest::MeshSpec& loose = (++cell)->second;
        const unsigned first = unsigned(loose.xyz.size() / 3);
        loose.xyz.insert(loose.xyz.end(), {4.2f, 4.2f, 4.2f, 4.6f, 4.2f, 4.2f, 4.2f, 4.6f, 4.2f});
        loose.tris.insert(loose.tris.end(), {first, first + 1, first + 2});
    });
    EW::MeshAnalysisCommand* c = analysis();
    open(c);
    detect();
    EW::MeshAnalysisFlyout* panel = c->analysisPanel();
    // The reversed face leaves a gap of three edges in the analysed surface: a hole of its own.
    ASSERT_EQ(defects()->defectCount(2, 1), 2);
    EXPECT_EQ(defects()->defectCount(32, 1), 1);
    // The island's tab comes first; the holes are on their own tab.
    chooseTab(panel, 1);
    if (HasFatalFailure())
        return;
    child<QSlider>(panel, "hole_slider")->setValue(2);
    EXPECT_EQ(child<QLabel>(panel, "hole_count")->text(), "2 out of 2 selected");
    EXPECT_EQ(panel->CachedDefectIds().size(), 2u);

    // "Fill all holes" at its first fill choice (smooth).
    fillAllHoles(panel);
    if (HasFatalFailure())
        return;
    // Every hole it was shown is closed; the island is left for its own tab.
    EXPECT_EQ(defects()->defectCount(2, 1), 0);
    EXPECT_EQ(defects()->defectCount(32, 1), 1);
}

// The Diagnostics button clicked twice while "Fill all holes" runs hides the panel and shows it
// again: the defects are not drawn meanwhile (a display then would race the fill's commit for
// the scene), and the fill ends with the holes it was shown closed.
TEST_F(Analysis, DefectsAreNotDrawnWhileTheFillRuns)
{
    LoadHoledSphere(Holes(3));
    EW::MeshAnalysisCommand* c = analysis();
    open(c);
    detect();
    EW::MeshAnalysisFlyout* panel = c->analysisPanel();
    ASSERT_EQ(defects()->defectCount(2, 1), 3);
    ASSERT_EQ(child<QTabWidget>(panel, "defect_tabs")->currentIndex(), 1);
    // Two of three shown: their display starts on its own task.
    child<QSlider>(panel, "hole_slider")->setValue(2);
    ASSERT_EQ(panel->CachedDefectIds().size(), 2u);
    QSignalSpy operations(plugin().GetMeshView(), &VK::MeshGraphicsView::MeshOperationCompleted);
    child<QPushButton>(panel, "fix_all_holes")->click();
    // The fill has not ended for the panel before the canvas has handled its end.
    ASSERT_TRUE(panel->IsBusy());
    auto* button = qobject_cast<QAbstractButton*>(qobject_cast<UI::FlyoutBase*>(c->flyout())->ToolButton());
    ASSERT_NE(button, nullptr);
    button->click();
    EXPECT_FALSE(panel->isVisible());
    button->click();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(c->defectTool()->defectsDisplayed());
    ASSERT_TRUE(uiframe_test::WaitFor([&] { return !operations.isEmpty(); }, 20000));
    EXPECT_EQ(operations.first().at(0).toInt(), 0);
    ASSERT_TRUE(uiframe_test::WaitFor([&] { return !panel->IsBusy(); }));
    QCoreApplication::processEvents();
    detect();
    EXPECT_EQ(defects()->defectCount(2, 1), 1);
}

TEST_F(Analysis, ACountFallingBelowTheShownShareShowsNothingRatherThanEverything)
{
    LoadHoledSphere(Holes(6));
    EW::MeshAnalysisCommand* c = analysis();
    open(c);
    detect();
    EW::MeshAnalysisFlyout* panel = c->analysisPanel();
    child<QSlider>(panel, "hole_slider")->setValue(2);
    ASSERT_EQ(panel->CachedDefectIds().size(), 2u);
    // A new detection on a mesh with two holes: 2 - 6 + 2 would be negative.
    close(c);
    LoadHoledSphere(Holes(2));
    open(c);
    detect();
    EXPECT_EQ(defects()->defectCount(2, 1), 2);
    EXPECT_EQ(panel->ShownCount(), 0);
    EXPECT_EQ(child<QLabel>(panel, "hole_count")->text(), "0 out of 2 selected");
    EXPECT_TRUE(panel->CachedDefectIds().empty());
}

TEST_F(Analysis, AClosedMeshIsPrintableAfterDetectionAndNotAfterAReset)
{
    LoadHoledSphere({});
    EW::MeshAnalysisCommand* c = analysis();
    open(c);
    EXPECT_FALSE(c->isMeshPrintable());
    // While detection runs, refresh, sliders and repairs are switched off; the other tabs' step buttons are
    // left as they were (their pages may still be off as a whole).
    EW::MeshAnalysisFlyout* panel = c->analysisPanel();
    QMap<QString, bool> duringBusy;
    const QMetaObject::Connection watch =
        QObject::connect(plugin().GetMeshView(), &VK::MeshGraphicsView::BusyModeEntered, [&] {
            for (const char* name : {"refresh_button", "fix_all_holes", "prev_hole_button", "prev_particle_button",
                                     "next_intersect_button"})
                duringBusy[name] = !child<QPushButton>(panel, name)->testAttribute(Qt::WA_ForceDisabled);
            duringBusy["hole_slider"] = !child<QSlider>(panel, "hole_slider")->testAttribute(Qt::WA_ForceDisabled);
            duringBusy["settings"] = c->settingsPanel()->isEnabled();
        });
    detect();
    QObject::disconnect(watch);
    const QMap<QString, bool> expected = {{"refresh_button", false}, {"fix_all_holes", false},
                                          {"prev_hole_button", false}, {"prev_particle_button", true},
                                          {"next_intersect_button", true}, {"hole_slider", false},
                                          {"settings", false}};
    EXPECT_EQ(duringBusy, expected);
    EXPECT_TRUE(child<QPushButton>(panel, "refresh_button")->isEnabled());
    EXPECT_TRUE(c->settingsPanel()->isEnabled());
    EXPECT_TRUE(c->isMeshPrintable());
    EXPECT_EQ(child<QPushButton>(panel, "refresh_button")->text(), "Detect issues (no defects)");
    EXPECT_FALSE(child<QTabWidget>(panel, "defect_tabs")->isVisible());
    for (const char* name : {"prev_button", "next_button", "fix_button", "fix_all_holes"})
        EXPECT_FALSE(child<QPushButton>(panel, name)->isEnabled()) << name;
    // Repairing an empty or unknown list starts no operation.
    QSignalSpy started(plugin().GetMeshView(), &VK::MeshGraphicsView::MeshOperationStarted);
    c->fixDefects({}, G::ZvmFillFlat);
    c->fixDefects({4242u}, G::ZvmFillSmooth);
    EXPECT_TRUE(started.isEmpty());
    // A reset empties the list: the flyout closes and printability is unknown again.
    panel->OnSceneReset();
    EXPECT_FALSE(c->isActive());
    EXPECT_EQ(defects()->defectCount(127, 15), 0);
}

TEST_F(Analysis, DetectionReportsItsStartAndEndThroughTheStatusAndThePrintHandOff)
{
    LoadHoledSphere({});
    EW::MeshAnalysisCommand* c = analysis();
    open(c);
    w->window->statuses.clear();
    detect();
    ASSERT_EQ(w->window->statuses.size(), 2);
    EXPECT_EQ(w->window->statuses[0].text, "Looking for defects...");
    EXPECT_EQ(w->window->statuses[0].fade, 1);
    EXPECT_EQ(w->window->statuses[0].duration, 3000);
    EXPECT_EQ(w->window->statuses[1].text, "");
    EXPECT_EQ(w->window->statuses[1].fade, 2);

    // The ends a detection task can report: the status text and what the print hand-off hears.
    struct Case {
        Zenthor::Core::EZvmTaskState state;
        G::EZvmStatus result;
        bool answered;
        int statuses;
        const char* text;
    };
    const Case cases[] = {{Zenthor::Core::TaskDone, G::ZvmStatusSucceeded, true, 1, ""},
                          {Zenthor::Core::TaskDone, G::ZvmStatusFailed, true, 1, "Unable to analyze current model"},
                          {Zenthor::Core::TaskFailed, G::ZvmStatusFailed, false, 1, ""},
                          {Zenthor::Core::TaskRunning, G::ZvmStatusSucceeded, true, 0, ""}};
    for (const Case& k : cases) {
        SCOPED_TRACE(int(k.state) * 10 + int(k.result));
        w->window->statuses.clear();
        QSignalSpy answer(c, &EW::MeshAnalysisCommand::DefectDetectionProgressUpdate);
        c->onDefectRefreshStateChanged(k.state, k.result);
        ASSERT_EQ(answer.size(), 1);
        EXPECT_EQ(answer.first().at(0).toBool(), k.answered);
        ASSERT_EQ(w->window->statuses.size(), k.statuses);
        if (k.statuses) {
            EXPECT_EQ(w->window->statuses[0].text, k.text);
            EXPECT_EQ(w->window->statuses[0].fade, 2);
            EXPECT_EQ(w->window->statuses[0].duration, 3000);
        }
    }
    EXPECT_FALSE(c->isDetecting());
}

TEST_F(Analysis, NothingIsPickedWhileTheDefectsAreHiddenOrWithTheOtherButton)
{
    LoadHoledSphere({8 * G::RegionTest::Sphere::kSectors + 8});
    EW::MeshAnalysisCommand* c = analysis();
    open(c);
    detect();
    ASSERT_EQ(defects()->defectCount(2, 1), 1);
    VK::MeshGraphicsView* view = plugin().GetMeshView();
    const QPoint centre = view->GetBoundingRect().center();
    QMouseEvent right(QEvent::MouseButtonPress, centre, Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    EXPECT_FALSE(c->mousePressEvent(&right));
    QMouseEvent drag(QEvent::MouseMove, centre, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    EXPECT_FALSE(c->mouseMoveEvent(&drag));
    ASSERT_TRUE(uiframe_test::WaitFor([&] {
        c->defectTool()->hideDefects();
        return !c->defectTool()->defectsDisplayed();
    }));
    const QRect r = view->GetBoundingRect();
    for (const QPoint& at : {centre, r.topLeft(), r.bottomRight()}) {
        EXPECT_EQ(c->getDefect(at), nullptr);
        QMouseEvent hover(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        EXPECT_FALSE(c->mouseMoveEvent(&hover));
        QMouseEvent press(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        EXPECT_FALSE(c->mousePressEvent(&press));
    }
}

class Measure : public Analysis
{
protected:
    EW::MeasureDistanceCommand* command() { return dynamic_cast<EW::MeasureDistanceCommand*>(plugin().GetCommand(15)); }
};

TEST_F(Measure, TheDistanceIsShownInTheChosenUnitAndTheToolLivesWhileOpen)
{
    EnsureModelLoaded();
    Settle();
    EW::MeasureDistanceCommand* c = command();
    ASSERT_NE(c, nullptr);
    EW::MeasureFlyout* flyout = c->measureFlyout();
    QComboBox* units = flyout->unitsComboBox();
    const QStringList texts = {QString::fromUtf8("µm"), "mm", "cm", "inches", "meters"};
    const QList<int> codes = {51, 19, 7, 6, 1};
    ASSERT_EQ(units->count(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(units->itemText(i), texts[i]);
        EXPECT_EQ(units->itemData(i).toInt(), codes[i]);
    }
    flyout->setUnits(Quarvel::Dorimund::Common::UnitType(19));
    EXPECT_EQ(units->currentIndex(), 1);
    flyout->setUnits(Quarvel::Dorimund::Common::UnitType(3));
    EXPECT_EQ(units->currentIndex(), 0);

    EXPECT_EQ(c->tool(), nullptr);
    open(c);
    ASSERT_NE(c->tool(), nullptr);
    VK::MeshGraphicsScene* scene = plugin().GetMeshScene();
    units->setCurrentIndex(units->findData(int(scene->GetUnits())) < 0 ? 0 : units->findData(int(scene->GetUnits())));
    EXPECT_EQ(flyout->distanceLabel()->text(), QLocale::system().toString(0.0, 'f', 2));

    // The tool reports; the stored distance is converted again on every unit change.
    emit c->tool()->ReadyWithDistance(true, 25.4);
    for (int i = 0; i < 5; ++i) {
        units->setCurrentIndex(i);
        QString unitText;
        const double expected =
            scene->GetDistanceWithUnits(25.4, unitText, Quarvel::Dorimund::Common::UnitType(codes[i]));
        EXPECT_EQ(flyout->distanceLabel()->text(), QLocale::system().toString(expected, 'f', 2)) << i;
    }
    EXPECT_DOUBLE_EQ(flyout->distance(), 25.4);
    // One point only: distance 0.
    emit c->tool()->ReadyWithDistance(false, 0);
    EXPECT_EQ(flyout->distanceLabel()->text(), QLocale::system().toString(0.0, 'f', 2));
    c->reset();
    close(c);
    EXPECT_EQ(c->tool(), nullptr);
}

TEST_F(Analysis, ReportShowsTheCountsAtOnceAndTheVolumeWhenComputed)
{
    UnloadModels();
    LoadBoxModel();
    Settle();
    auto* c = qobject_cast<EW::MeshReportCommand*>(plugin().GetCommand(16));
    ASSERT_NE(c, nullptr);
    VK::MeshInfoPanel* panel = c->reportPanel();
    EXPECT_FALSE(panel->IsPanelTitleShown());
    open(c);
    ASSERT_TRUE(uiframe_test::WaitFor([&] { return panel->isVisible(); }));
    EXPECT_EQ(panel->VertexCountEdit()->text(), QLocale::system().toString(8));
    EXPECT_EQ(panel->TriangleCountEdit()->text(), QLocale::system().toString(12));
    ASSERT_TRUE(uiframe_test::WaitFor([&] { return panel->VolumeEdit()->text() != "Calculating..."; }, 60000));
    // The closed 6 mm cube's exact volume, three decimals and the cubic unit.
    const QString volume = panel->VolumeEdit()->text();
    const QStringList parts = volume.split(QLatin1Char(' '));
    ASSERT_EQ(parts.size(), 2) << volume.toStdString();
    bool number = false;
    EXPECT_EQ(parts[0], QLocale::system().toString(216.0, 'f', 3));
    QLocale::system().toDouble(parts[0], &number);
    EXPECT_TRUE(number);
    EXPECT_EQ(parts[0].section(QLocale::system().decimalPoint(), 1).size(), 3);
    EXPECT_TRUE(parts[1].endsWith(QChar(0x00B3))) << volume.toStdString();
    close(c);
    EXPECT_FALSE(c->isActive());
}

} // namespace
} // namespace EditSpaceTest
