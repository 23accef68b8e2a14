// A video exported from the edit workspace's video flyout on OpenGL (Mesa's software
// renderer under the test display), its frames counted by ffprobe; the turntable rig as the
// canvas's widget layer draws it.
#include "ExportPanelsFixture.h"

#include "graphics/objects/ZvmGroupNode.h"
#include "graphics/system/OffscreenRenderer.h"
#include "objects/CameraInfo.h"

#include "app/libeditspace/turntablewidget.h"
#include "app/libmanipkit/CompositeWidgets.h"

#include "app/libeditspace/exportcommand.h"
#include "app/libeditspace/exportvideoflyout.h"
#include "tests/OutsideJudge.h"
#include "tests/TestProcess.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QComboBox>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

namespace EW = Quarvel::Veskaro::EditWorkspace;
namespace VK = Quarvel::Halvestra::Tarnquist::Application::ViewKit;
using namespace CanvasTest;

namespace CanvasTest {
HookedToolsController* HookedToolsController::instance = nullptr;
}

namespace {

bool glReady = false;

class VideoGLEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        glReady = StartOnOpenGL();
    }
};
const ::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new VideoGLEnvironment);

int countFrames(const QString& path, QString& size)
{
    std::string out;
    if (!TestTools::capture({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                             "stream=width,height,nb_read_frames", "-of", "csv=p=0", path.toStdString()},
                            out))
        return -1;
    const QStringList parts = QString::fromStdString(out).trimmed().split(',');
    if (parts.size() != 3)
        return -1;
    size = parts[0] + "x" + parts[1];
    return parts[2].toInt();
}

} // namespace

struct ExportVideoGL : ExportPanelsFixture {
    void SetUp() override
    {
        if (!glReady) {
            if (mwtest::JudgesRequired())
                FAIL() << "no OpenGL 3.3 core context";
            GTEST_SKIP() << "no OpenGL 3.3 core context";
        }
        if (!TestTools::haveProgram("ffprobe"))
            MW_SKIP_WITHOUT_JUDGE("ffprobe");
        ExportPanelsFixture::SetUp();
    }

    using Picture = Quarvel::Dorimund::Common::ZVImageT<Quarvel::Dorimund::Common::ZVRGBA>;
    struct Rig {
        QActionGroup modes{nullptr};
        std::unique_ptr<EW::ExportVideoFlyout> panel;
        int size = 400;
        Zenthor::Objects::CameraInfo shot;
        Picture picture{400, 400, true};
    };
    // The closed box [1, 7]^3 in the canvas, framed and at rest, the video panel showing its
    // turntable rig, placed, and the canvas's widget layer drawn from the user's eye.
    void ShowRigOfTheBox(Rig& rig)
    {
        ASSERT_TRUE(activateCanvasWith(CanvasTest::closedBox()));
        host->show();
        QActionGroup& modes = rig.modes;
        std::unique_ptr<EW::ExportVideoFlyout>& panel = rig.panel;
        for (int i = 0; i < 5; ++i)
            modes.addAction(QString::number(i))->setCheckable(true);
        G::IViewport* viewport = plugin->GetMeshView()->GetViewport();
        // The rig is placed for the eye where the canvas's framing of the model has brought it.
        ASSERT_TRUE(syncUntil([&] {
            viewport->render();
            return !viewport->cameraController()->isMoving();
        }));
        panel = std::make_unique<EW::ExportVideoFlyout>(&modes, nullptr);
        panel->show();
        vsko::editspace::TurnTableWidget* turntable = panel->turnTable();
        ASSERT_TRUE(turntable && turntable->isActive() && turntable->cameraSymbol());
        sync();
        ASSERT_TRUE(WidgetsFromTheEye(viewport, rig.size, rig.shot, rig.picture));
    }

    // The canvas's widget layer (no depth test) drawn from the user's eye as it is now into a
    // square picture of the shot's size; false when nothing could be drawn.
    bool WidgetsFromTheEye(G::IViewport* viewport, int size, Zenthor::Objects::CameraInfo& shot, Picture& picture)
    {
        G::ICameraController* camera = viewport->cameraController();
        const Zenthor::Objects::Vector3<float> eye = camera->position(), target = camera->target();
        shot.imageWidth = shot.imageHeight = float(size);
        shot.position = eye;
        shot.direction = Zenthor::Objects::Vector3<float>(target.x - eye.x, target.y - eye.y, target.z - eye.z);
        shot.up = camera->up();
        shot.fovy = camera->fovy();
        shot.aspectRatio = 1.0f;
        shot.perspective = true;
        shot.principalPointX = shot.principalPointY = 0.5;
        std::unique_ptr<G::OffscreenRenderer> renderer(dynamic_cast<G::OffscreenRenderer*>(tgs->getOffscreenRenderer(tgs->mainScene())));
        if (!renderer)
            return false;
        renderer->SetWorld(G::GlowWidgets);
        renderer->SetCamera(shot);
        renderer->SetViewportSize(float(size), float(size));
        renderer->SetDisplayMode(G::IRenderSettingController::Solid);
        return renderer->SaveScreen(picture);
    }
};

// Two poses 2000 ms apart at 720p in both containers: 2 s at 60 frames a second.
#ifdef MW_TEST_AIDS
TEST_F(ExportVideoGL, TwoKeyFramesTwoSecondsApartGive120Frames)
{
    ASSERT_TRUE(activateCanvasWithTriangles(200));
    host->show();
    QTemporaryDir temp;
    QString answer;
    EW::ExportFlyout::FileChooser chooser;
    chooser.saveFile = [&](QWidget*, const QString&, const QString&, const QString&) { return answer; };
    EW::ExportFlyout::SetFileChooser(chooser);
    EW::ExportFlyout flyout(EW::VideoExport, *plugin->GetMeshView(), nullptr);
    QObject::connect(&flyout, &EW::ExportFlyout::Export, plugin->GetMeshScene(), &VK::MeshGraphicsScene::Export);
    std::vector<int> completed;
    QObject::connect(plugin->GetMeshScene(), &VK::MeshGraphicsScene::MeshExportCompleted,
                     [&](IO::MeshStatus status) { completed.push_back(int(status)); });
    flyout.show();
    EW::ExportVideoFlyout* video = flyout.videoPanel();
    video->findChild<QComboBox*>("resolution_option")->setCurrentIndex(EW::ExportVideoFlyout::Resolution720p);
    video->findChild<QRadioButton*>("keyFrameRadioButton")->click();
    video->findChild<QSlider*>("kfIntervalSlider")->setValue(2000);
    G::ICameraController* camera = plugin->GetMeshView()->GetViewport()->cameraController();
    auto* mark = video->findChild<QPushButton*>("kfButton");
    auto* formats = flyout.findChild<QComboBox*>("FileTypeComboBox");
    for (const QString& format : {QString("AVI"), QString("MKV")}) {
        SCOPED_TRACE(format.toStdString());
        formats->setCurrentIndex(formats->findText(format));
        // Choosing a format shows the panel anew, which discards marked poses: mark them now.
        EXPECT_TRUE(video->keyFrames().isEmpty());
        mark->click();
        Zenthor::Objects::Vector3<float> up = camera->up();
        camera->rotate(up, 0.5);
        mark->click();
        ASSERT_EQ(video->keyFrames().size(), 2);
        completed.clear();
        answer = temp.filePath("clip");
        flyout.OnApplyChanges();
        ASSERT_TRUE(syncUntil([&] { return !completed.empty(); }, 120000));
        EXPECT_EQ(completed, std::vector<int>{int(IO::Written)});
        const QString path = temp.filePath("clip." + format.toLower());
        QString size;
        EXPECT_EQ(countFrames(path, size), 120) << path.toStdString();
        EXPECT_EQ(size, "1280x720");
    }
    EW::ExportFlyout::SetFileChooser({});
}
#endif

// A turntable of the panel's shortest duration (10 s) at 720p: one turn in 600 frames.
TEST_F(ExportVideoGL, TurntableOfTenSecondsGives600Frames)
{
    ASSERT_TRUE(activateCanvasWithTriangles(200));
    host->show();
    QActionGroup modes(nullptr);
    for (int i = 0; i < 5; ++i)
        modes.addAction(QString::number(i))->setCheckable(true);
    EW::ExportVideoFlyout panel(&modes, nullptr);
    panel.show();
    panel.findChild<QComboBox*>("resolution_option")->setCurrentIndex(EW::ExportVideoFlyout::Resolution720p);
    panel.findChild<QSlider*>("duration_slider")->setValue(10);
    ASSERT_TRUE(panel.cameraPathProblem().isEmpty());
    VK::AVIExportParameters record;
    panel.getParameters(record);
    ASSERT_EQ(record.KeyFrames.size(), 1);
    QTemporaryDir temp;
    record.FilePath(temp.filePath("turntable.avi"));
    std::vector<int> completed;
    QObject::connect(plugin->GetMeshScene(), &VK::MeshGraphicsScene::MeshExportCompleted,
                     [&](IO::MeshStatus status) { completed.push_back(int(status)); });
    plugin->GetMeshScene()->Export(&record, plugin->GetMeshView());
    ASSERT_TRUE(syncUntil([&] { return !completed.empty(); }, 240000));
    EXPECT_EQ(completed, std::vector<int>{int(IO::Written)});
    QString size;
    EXPECT_EQ(countFrames(record.FilePath(), size), 600);
    EXPECT_EQ(size, "1280x720");
}

// The rig of a small model, drawn by the canvas's widget layer (no depth test) from the user's
// eye, which looks along the camera symbol at the centre: the orange grabber handle lies over
// the symbol, and nothing over the symbol is black.
TEST_F(ExportVideoGL, TurntableRigOfASmallModelShowsItsHandleOverTheCameraSymbol)
{
    Rig rig;
    ASSERT_NO_FATAL_FAILURE(ShowRigOfTheBox(rig));
    const int size = rig.size;
    const Zenthor::Objects::CameraInfo& shot = rig.shot;
    const Picture& picture = rig.picture;
    const Zenthor::Objects::Vector3<float> eye = shot.position;
    const vsko::editspace::TurnTableWidget* turntable = rig.panel->turnTable();

    // The symbol's disc on the picture: its cone's radius at its distance from the eye.
    const KVX::vec3<float> at = turntable->cameraSymbol()->getPosition();
    const float dx = at.x - eye.x, dy = at.y - eye.y, dz = at.z - eye.z;
    const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    const float symbolRadius = turntable->cameraSymbol()->getXLength() / 2;
    const float pixels = float(size) / 2 / std::tan(shot.fovy / 2) * symbolRadius / distance;
    ASSERT_GT(pixels, 6.0f) << "the symbol is too small to judge";
    int dark = 0, inside = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float ox = x + 0.5f - size / 2.0f, oy = y + 0.5f - size / 2.0f;
            if (ox * ox + oy * oy > 0.8f * 0.8f * pixels * pixels)
                continue;
            ++inside;
            const auto& p = picture(x, y);
            dark += p.r < 60 && p.g < 60 && p.b < 60 ? 1 : 0;
        }
    EXPECT_EQ(dark, 0) << "of " << inside << " pixels over the camera symbol";
    // At the centre: the grabber's arrow along the view, in its orange.
    const auto& centre = picture(size / 2, size / 2);
    EXPECT_TRUE(centre.r > 150 && centre.r > centre.g + 30 && centre.g > centre.b + 20)
        << "centre " << int(centre.r) << "," << int(centre.g) << "," << int(centre.b);
}

// The rig's arrow heads as the user's eye sees them: the grabber of the orbit circle lies on the
// line of sight, and its up and side arrow heads are drawn beyond the model's outline and inside
// the window, not over the model nor cut by the window's edge.
TEST_F(ExportVideoGL, TurntableRigArrowHeadsLieBesideTheModelInsideTheWindow)
{
    Rig rig;
    ASSERT_NO_FATAL_FAILURE(ShowRigOfTheBox(rig));
    const int size = rig.size;
    const Zenthor::Objects::Vector3<float> eye = rig.shot.position;
    const Zenthor::Objects::CameraInfo& shot = rig.shot;
    const Picture& picture = rig.picture;

    // The model's outline: its bounding sphere (centre (4, 4, 4), radius √27) seen from the eye.
    const float cx = 4 - eye.x, cy = 4 - eye.y, cz = 4 - eye.z;
    const float toCentre = std::sqrt(cx * cx + cy * cy + cz * cz);
    const float focal = float(size) / 2 / std::tan(shot.fovy / 2);
    const float outline = focal * std::sqrt(27.0f) / toCentre;
    ASSERT_LT(outline, size / 2.0f) << "the model fills the view";
    // The up head is green, the side head blue: tinted pixels of the widget layer.
    int heads = 0, overModel = 0, atEdge = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const auto& p = picture(x, y);
            const bool green = p.g > p.r + 30 && p.g > p.b + 10, blue = p.b > p.r + 40 && p.b > p.g + 10;
            if (!green && !blue)
                continue;
            ++heads;
            const float ox = x + 0.5f - size / 2.0f, oy = y + 0.5f - size / 2.0f;
            overModel += ox * ox + oy * oy < outline * outline ? 1 : 0;
            atEdge += x == 0 || y == 0 || x == size - 1 || y == size - 1 ? 1 : 0;
        }
    EXPECT_GT(heads, 40) << "no arrow heads drawn";
    EXPECT_LT(overModel, heads / 20) << overModel << " of " << heads << " arrow-head pixels lie over the model";
    EXPECT_EQ(atEdge, 0) << "an arrow head is cut by the window's edge";
}
