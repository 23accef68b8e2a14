// Exports of a loaded scene on OpenGL (Mesa's software renderer under the test display):
// meshes read back by Open3D, pictures measured by identify and videos counted by ffprobe.
#include "ExportPanelsFixture.h"

#include "app/libeditspace/exportcommand.h"
#include "app/libeditspace/exportoptionpanels.h"
#include "app/libeditspace/exportvideoflyout.h"
#include "app/libviewkit/exportparameters.h"
#include "tests/OutsideJudge.h"
#include "tests/TestProcess.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QSlider>
#include <QTemporaryDir>

namespace EW = Quarvel::Veskaro::EditWorkspace;
namespace VK = Quarvel::Halvestra::Tarnquist::Application::ViewKit;
using namespace CanvasTest;

namespace CanvasTest {
HookedToolsController* HookedToolsController::instance = nullptr;
}

namespace {

bool glReady = false;

class MilestoneGLEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        glReady = StartOnOpenGL();
    }
};
const ::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new MilestoneGLEnvironment);

const char* const python = "/usr/bin/python3";

bool haveOpen3d()
{
    std::string out;
    return TestTools::capture({python, "-c", "import open3d"}, out);
}

// "vertices triangles ymin ymax zmin zmax" of a mesh as Open3D reads it, shared corners merged.
QStringList meshFacts(const QString& path)
{
    static const char* const script =
        "import sys, open3d as o3d, numpy as np\n"
        "m = o3d.io.read_triangle_mesh(sys.argv[1])\n"
        "m.remove_duplicated_vertices()\n"
        "v = np.asarray(m.vertices)\n"
        "if len(v) == 0: sys.exit(2)\n"
        "print(len(v), len(m.triangles), '%.3f %.3f %.3f %.3f' % (v[:,1].min(), v[:,1].max(), v[:,2].min(), v[:,2].max()))\n";
    std::string out;
    if (!TestTools::capture({python, "-c", script, path.toStdString()}, out))
        return {};
    return QString::fromStdString(out).trimmed().split(' ');
}

} // namespace

struct ExportMilestoneGL : ExportPanelsFixture {
    QTemporaryDir temp;
    QString answer;
    std::vector<int> completed;
    void SetUp() override
    {
        if (!glReady) {
            if (mwtest::JudgesRequired())
                FAIL() << "no OpenGL 3.3 core context";
            GTEST_SKIP() << "no OpenGL 3.3 core context";
        }
        ExportPanelsFixture::SetUp();
        EW::ExportFlyout::FileChooser chooser;
        chooser.saveFile = [this](QWidget*, const QString&, const QString&, const QString&) { return answer; };
        EW::ExportFlyout::SetFileChooser(chooser);
    }
    void TearDown() override
    {
        EW::ExportFlyout::SetFileChooser({});
        ExportPanelsFixture::TearDown();
    }
    void connectFlyout(EW::ExportFlyout& flyout)
    {
        QObject::connect(&flyout, &EW::ExportFlyout::Export, plugin->GetMeshScene(), &VK::MeshGraphicsScene::Export);
        QObject::connect(plugin->GetMeshScene(), &VK::MeshGraphicsScene::MeshExportCompleted,
                         [this](IO::MeshStatus status) { completed.push_back(int(status)); });
    }
    // Applies the flyout with `name` typed in the save dialog; true when one export ended written.
    bool exportAs(EW::ExportFlyout& flyout, const QString& name)
    {
        completed.clear();
        answer = temp.filePath(name);
        flyout.OnApplyChanges();
        return syncUntil([&] { return !completed.empty(); }, 120000) && completed == std::vector<int>{int(IO::Written)};
    }
};

// The grid of 200 triangles (202 corners) lies flat at height 4 over x, y in [1, 7]; Y-up
// turns its height onto the Y axis.
TEST_F(ExportMilestoneGL, ModelFormatsAndYUpReadBackByOpen3d)
{
    if (!haveOpen3d())
        MW_SKIP_WITHOUT_JUDGE("open3d in /usr/bin/python3");
    ASSERT_TRUE(activateCanvasWithTriangles(200));
    host->show();
    EW::ExportFlyout flyout(EW::ModelExport, *plugin->GetMeshView(), nullptr);
    connectFlyout(flyout);
    flyout.show();
    auto* formats = flyout.findChild<QComboBox*>("FileTypeComboBox");
    struct Case {
        QString format, name, written;
        bool yUp;
    } cases[] = {
        {"OBJ", "grid", "grid.obj", false},
        {"PLY", "grid", "grid.ply", false},
        {"STL", "grid", "grid.stl", false},
        {"OBJ", "upright", "upright.obj", true},
        {"PLY", "upright", "upright.ply", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.format + " " + c.name).toStdString());
        formats->setCurrentIndex(formats->findText(c.format));
        ASSERT_EQ(formats->currentText(), c.format);
        ASSERT_NE(flyout.yUpPanel(), nullptr);
        flyout.yUpPanel()->findChild<QCheckBox*>("checkBox")->setChecked(c.yUp);
        ASSERT_TRUE(exportAs(flyout, c.name));
        const QStringList facts = meshFacts(temp.filePath(c.written));
        ASSERT_EQ(facts.size(), 6) << facts.join(' ').toStdString();
        EXPECT_EQ(facts[0], "202");
        EXPECT_EQ(facts[1], "200");
        const double ymin = facts[2].toDouble(), ymax = facts[3].toDouble();
        const double zmin = facts[4].toDouble(), zmax = facts[5].toDouble();
        if (c.yUp) {
            EXPECT_NEAR(ymin, ymax, 1e-3);
            EXPECT_NEAR(std::abs(ymin), 4.0, 1e-3);
            EXPECT_NEAR(zmax - zmin, 6.0, 1e-3);
        } else {
            EXPECT_NEAR(zmin, 4.0, 1e-3);
            EXPECT_NEAR(zmax, 4.0, 1e-3);
            EXPECT_NEAR(ymin, 1.0, 1e-3);
            EXPECT_NEAR(ymax, 7.0, 1e-3);
        }
    }
}

// The picture's larger side is the panel's 4096 and keeps the canvas's 16:9.
TEST_F(ExportMilestoneGL, PictureOf4096OnA1600By900Canvas)
{
    if (!TestTools::haveProgram("identify"))
        MW_SKIP_WITHOUT_JUDGE("identify");
    ASSERT_TRUE(activateCanvasWithTriangles(200));
    host->resize(1600, 900);
    host->show();
    VK::MeshGraphicsView* view = plugin->GetMeshView();
    view->resize(1600, 900);
    ASSERT_EQ(view->size(), QSize(1600, 900));
    EW::ExportFlyout flyout(EW::ImageExport, *view, nullptr);
    connectFlyout(flyout);
    flyout.show();
    ASSERT_TRUE(exportAs(flyout, "shot"));
    std::string out;
    ASSERT_TRUE(TestTools::capture({"identify", "-format", "%wx%h %m", temp.filePath("shot.png").toStdString()}, out));
    const QStringList facts = QString::fromStdString(out).trimmed().split(' ');
    ASSERT_EQ(facts.size(), 2) << out;
    EXPECT_EQ(facts[0], "4096x2304");
    EXPECT_EQ(facts[1], "PNG");
}

// The panel's default turntable of 15 s at 60 frames a second, in both containers.
TEST_F(ExportMilestoneGL, TurntablesOfFifteenSecondsGive900Frames)
{
    if (!TestTools::haveProgram("ffprobe"))
        MW_SKIP_WITHOUT_JUDGE("ffprobe");
    ASSERT_TRUE(activateCanvasWithTriangles(200));
    host->show();
    QActionGroup modes(nullptr);
    for (int i = 0; i < 5; ++i)
        modes.addAction(QString::number(i))->setCheckable(true);
    EW::ExportVideoFlyout panel(&modes, nullptr);
    panel.show();
    panel.findChild<QComboBox*>("resolution_option")->setCurrentIndex(EW::ExportVideoFlyout::Resolution720p);
    panel.findChild<QSlider*>("duration_slider")->setValue(15);
    ASSERT_TRUE(panel.cameraPathProblem().isEmpty());
    QObject::connect(plugin->GetMeshScene(), &VK::MeshGraphicsScene::MeshExportCompleted,
                     [this](IO::MeshStatus status) { completed.push_back(int(status)); });
    for (const char* name : {"turntable.avi", "turntable.mkv"}) {
        SCOPED_TRACE(name);
        VK::AVIExportParameters record;
        panel.getParameters(record);
        ASSERT_EQ(record.KeyFrames.size(), 1);
        record.FilePath(temp.filePath(name));
        completed.clear();
        plugin->GetMeshScene()->Export(&record, plugin->GetMeshView());
        ASSERT_TRUE(syncUntil([&] { return !completed.empty(); }, 360000));
        EXPECT_EQ(completed, std::vector<int>{int(IO::Written)});
        std::string out;
        ASSERT_TRUE(TestTools::capture({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                        "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0",
                                        record.FilePath().toStdString()},
                                       out));
        EXPECT_EQ(QString::fromStdString(out).trimmed(), "900");
    }
}
