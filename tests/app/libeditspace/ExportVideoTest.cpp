// The video panel (resolutions, colour, turntable and key-frame camera paths, the preview) and
// the turntable rig it shows in the edit canvas.
#include "ExportPanelsFixture.h"

#include "graphics/objects/ZvmGroupNode.h"
#include "graphics/objects/ZvmShapeNodes.h"

#include "app/libeditspace/exportcommand.h"
#include "app/libeditspace/exportvideoflyout.h"
#include "app/libuiframe/flyoutbase.h"
#include "app/libeditspace/turntablewidget.h"
#include "app/libmanipkit/CompositeWidgets.h"
#include "app/libviewkit/exportparameters.h"

#include <QAction>
#include <QActionGroup>
#include <QColorDialog>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <vector>

namespace EW = Quarvel::Veskaro::EditWorkspace;
namespace VK = Quarvel::Halvestra::Tarnquist::Application::ViewKit;
namespace G = Zenthor::Graphics;
using vec3 = KVX::vec3<float>;
using Plugin = Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin::WorkspacePluginEdit;
namespace IO = Zenthor::IO;

namespace {

float length(const vec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
vec3 minus(const vec3& a, const vec3& b) { return vec3(a.x - b.x, a.y - b.y, a.z - b.z); }
float cosine(const vec3& a, const vec3& b)
{
    return (a.x * b.x + a.y * b.y + a.z * b.z) / (length(a) * length(b));
}
void expectNear(const vec3& a, const vec3& b, float tolerance = 1e-3f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}
vec3 v(const Zenthor::Objects::Vector3<float>& p) { return vec3(p.x, p.y, p.z); }
vec3 v(const Dravik::Vector3& p) { return vec3(float(p.x), float(p.y), float(p.z)); }

G::ZvmConeNode* coneOf(G::ZvmGroupNode& group)
{
    G::ZvmConeNode* cone = nullptr;
    group.enumerateChildNodes([&](G::ZvmGraphicsNode* child, bool& stop) {
        cone = KVX::Objects::InterfaceCast<G::ZvmConeNode>(child);
        stop = cone != nullptr;
    });
    return cone;
}

struct VideoPanelTest : ExportPanelsFixture {
    QActionGroup modes{nullptr};
    std::unique_ptr<EW::ExportVideoFlyout> panel;
    void open(int triangles = 200)
    {
        ASSERT_TRUE(activateCanvasWithTriangles(triangles));
        for (int i = 0; i < 5; ++i)
            modes.addAction(QString::number(i))->setCheckable(true);
        panel.reset(new EW::ExportVideoFlyout(&modes, nullptr));
        panel->show();
        // The first frame applies the view the load set up; tests move the camera after it.
        plugin->GetMeshView()->GetViewport()->render();
    }
    template <class T>
    T* child(const char* name)
    {
        T* found = panel->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    G::ICameraController* camera() { return plugin->GetMeshView()->GetViewport()->cameraController(); }
    void TearDown() override
    {
        panel.reset();
        ExportPanelsFixture::TearDown();
    }
};

} // namespace

TEST(VideoPanel, SizesOfTheResolutions)
{
    const struct {
        int code, width, height;
    } cases[] = {{0, 3840, 2160}, {1, 1920, 1080}, {2, 1280, 720}, {3, -1, -1}, {-1, -1, -1}};
    for (const auto& c : cases) {
        int w = -1, h = -1;
        EW::ExportVideoFlyout::getVideoSize(EW::ExportVideoFlyout::EVideoResolution(c.code), w, h);
        EXPECT_EQ(w, c.width) << c.code;
        EXPECT_EQ(h, c.height) << c.code;
    }
}

TEST_F(VideoPanelTest, FreshTurntableRecordAndResolutions)
{
    open();
    auto* rig = panel->turnTable();
    ASSERT_NE(rig, nullptr);
    ASSERT_NE(rig->gimbal(), nullptr);
    EXPECT_TRUE(rig->isActive());
    VK::AVIExportParameters record;
    panel->getParameters(record);
    EXPECT_EQ(record.Width, 1920);
    EXPECT_EQ(record.Height, 1080);
    EXPECT_EQ(record.FrameRate, 60);
    EXPECT_EQ(record.Duration, 15);
    EXPECT_EQ(record.BackgroundColor, QColor(Qt::white));
    ASSERT_EQ(record.KeyFrames.size(), 1);
    const VK::AVIExportParameters::KeyFrame& key = record.KeyFrames.first();
    EXPECT_EQ(key.Interval, 0u);
    expectNear(v(key.Position), rig->orbitCircle()->getGrabberPosition());
    expectNear(v(key.Target), rig->gimbal()->getPosition());
    expectNear(v(key.Up), rig->gimbal()->getDirection());
    EXPECT_EQ(child<QPushButton>("bcg_color")->styleSheet(), "border: 1px solid gray;background-color:#ffffff");
    EXPECT_TRUE(panel->cameraPathProblem().isEmpty());

    const struct {
        int index, width, height;
        EW::ExportVideoFlyout::EVideoResolution code;
    } sizes[] = {{0, 3840, 2160, EW::ExportVideoFlyout::Resolution4K}, {2, 1280, 720, EW::ExportVideoFlyout::Resolution720p}};
    for (const auto& s : sizes) {
        child<QComboBox>("resolution_option")->setCurrentIndex(s.index);
        EXPECT_EQ(panel->getVideoResolution(), s.code);
        panel->getParameters(record);
        EXPECT_EQ(record.Width, s.width);
        EXPECT_EQ(record.Height, s.height);
    }
    child<QSlider>("duration_slider")->setValue(40);
    EXPECT_EQ(child<QLabel>("video_duration")->text(), "40");
    panel->getParameters(record);
    EXPECT_EQ(record.Duration, 40);

    // Hiding the panel takes the rig out of the canvas: no camera path then.
    panel->hide();
    EXPECT_EQ(rig->gimbal(), nullptr);
    EXPECT_FALSE(panel->cameraPathProblem().isEmpty());
}

TEST_F(VideoPanelTest, MarkedKeyFramesCountAndAreDiscardedOnSwitchOrReshow)
{
    open();
    child<QRadioButton>("keyFrameRadioButton")->click();
    EXPECT_EQ(panel->turnTable()->gimbal(), nullptr);
    EXPECT_FALSE(child<QWidget>("duration_frame")->isVisible());
    EXPECT_TRUE(child<QWidget>("keyframes_frame")->isVisible());
    auto* mark = child<QPushButton>("kfButton");
    EXPECT_EQ(mark->text(), "Mark key frame");
    EXPECT_FALSE(panel->cameraPathProblem().isEmpty());

    child<QSlider>("kfIntervalSlider")->setValue(12500);
    EXPECT_EQ(child<QLabel>("kfIntervalLabel")->text(), "12.5");
    for (int i = 0; i < 3; ++i)
        mark->click();
    EXPECT_EQ(mark->text(), "Mark key frame (3)");
    VK::AVIExportParameters record;
    panel->getParameters(record);
    ASSERT_EQ(record.KeyFrames.size(), 3);
    for (const auto& key : record.KeyFrames) {
        EXPECT_EQ(key.Interval, 12500u);
        expectNear(v(key.Position), v(camera()->position()));
        expectNear(v(key.Target), v(camera()->target()));
        expectNear(v(key.Up), v(camera()->up()));
        EXPECT_EQ(key.DisplayMode, plugin->GetMeshView()->GetViewport()->renderSettingController()->displayMode());
    }

    child<QRadioButton>("keyFrameRadioButton")->click();
    EXPECT_TRUE(panel->keyFrames().isEmpty());
    EXPECT_EQ(mark->text(), "Mark key frame");
    mark->click();
    panel->hide();
    panel->show();
    EXPECT_TRUE(panel->keyFrames().isEmpty());
    EXPECT_EQ(child<QLabel>("kfIntervalLabel")->text(), "12.5");
}

TEST_F(VideoPanelTest, RigFitsTheNarrowerFieldOfView)
{
    open();
    VK::MeshGraphicsView* view = plugin->GetMeshView();
    const struct {
        int width, height;
    } shapes[] = {{800, 450}, {300, 600}};
    for (const auto& shape : shapes) {
        SCOPED_TRACE(std::to_string(shape.width) + "x" + std::to_string(shape.height));
        view->resize(shape.width, shape.height);
        view->ResizeViewport();
        G::IViewport* viewport = view->GetViewport();
        ASSERT_EQ(viewport->width(), shape.width);
        ASSERT_EQ(viewport->height(), shape.height);
        // Reshowing rebuilds and places the rig for the new shape.
        panel->hide();
        panel->show();
        auto* rig = panel->turnTable();
        ASSERT_TRUE(rig->isActive());
        const float w = float(shape.width), h = float(shape.height), fovy = camera()->fovy();
        const float landscape = w / h;
        const float R = float(view->GetScene()->GetBoundRadius());
        const QVector3D c = (view->GetScene()->GetMaxBound() + view->GetScene()->GetMinBound()) * 0.5f;
        ASSERT_GT(R, 0.0f);
        G::ZvmConeNode* cone = coneOf(*rig->cameraSymbol());
        ASSERT_NE(cone, nullptr);
        const float coneRadius = std::tan(fovy * (landscape > 1 ? landscape : 1.0f) * 0.5f);
        const float distance = R / std::tan(fovy * (landscape > 1 ? 1.0f : landscape) * 0.5f);
        EXPECT_NEAR(cone->getRadius(), coneRadius, 1e-4f);
        EXPECT_NEAR(rig->orbitCircle()->getScale(), distance, 1e-3f * distance);
        EXPECT_NEAR(rig->gimbal()->getScale(), 0.6f * R, 1e-4f * R);
        expectNear(rig->gimbal()->getPosition(), vec3(c.x(), c.y(), c.z()));
        const vec3 grabber = rig->orbitCircle()->getGrabberPosition();
        EXPECT_NEAR(length(minus(grabber, rig->gimbal()->getPosition())), distance, 1e-3f * distance);
        expectNear(rig->cameraSymbol()->getPosition(), grabber);
        EXPECT_NEAR(cosine(rig->cameraSymbol()->getZDirection(), minus(grabber, rig->gimbal()->getPosition())), 1.0f, 1e-4f);
        // The symbol is drawn at 0.05 R, whatever size the model has.
        plugin->GetMeshView()->GetViewport()->render();
        G::ZvmGroupNode* symbol = rig->cameraSymbol();
        ASSERT_GT(symbol->getUntransformedZLength(), 0.0f);
        EXPECT_NEAR(symbol->getZLength() / symbol->getUntransformedZLength(), 0.05f * R, 1e-3f * R);
    }
}

TEST_F(VideoPanelTest, RigPartsFollowTheHandles)
{
    open();
    vsko::editspace::TurnTableWidget& rig = *panel->turnTable();
    auto* gimbal = rig.gimbal();
    EXPECT_TRUE(rig.InitWidgets());
    EXPECT_EQ(rig.gimbal(), gimbal);
    EXPECT_TRUE(rig.isActive());

    // Dragging the grabber: the symbol moves onto it and points away from the centre.
    const vec3 centre = rig.gimbal()->getPosition();
    const vec3 outward = minus(rig.orbitCircle()->getGrabberPosition(), centre);
    const vec3 farther(centre.x + 2 * outward.x, centre.y + 2 * outward.y, centre.z + 2 * outward.z);
    rig.orbitCircle()->setGrabberPosition(farther);
    emit rig.orbitCircle()->widgetScale(2 * length(outward));
    expectNear(rig.cameraSymbol()->getPosition(), rig.orbitCircle()->getGrabberPosition());
    EXPECT_NEAR(cosine(rig.cameraSymbol()->getZDirection(), minus(rig.cameraSymbol()->getPosition(), centre)), 1.0f, 1e-4f);

    // Tilting the gimbal turns the symbol about the same line and keeps it aimed outward.
    const vec3 before = rig.cameraSymbol()->getPosition();
    const vec3 axis = rig.gimbal()->getDirection();
    const KVX::Objects::XLine<float> line(centre, axis);
    emit rig.gimbal()->widgetAxisRotate(float(M_PI / 2), line);
    const vec3 after = rig.cameraSymbol()->getPosition();
    auto along = [&](const vec3& p) {
        const vec3 d = minus(p, centre);
        return d.x * axis.x + d.y * axis.y + d.z * axis.z;
    };
    EXPECT_NEAR(length(minus(after, centre)), length(minus(before, centre)), 1e-3f);
    EXPECT_NEAR(along(after), along(before), 1e-3f);
    EXPECT_NEAR(cosine(minus(after, centre), minus(before, centre)), 0.0f, 1e-3f);
    EXPECT_NEAR(cosine(rig.cameraSymbol()->getZDirection(), minus(after, rig.gimbal()->getPosition())), 1.0f, 1e-4f);

    // Moving the gimbal moves the symbol by the same amount.
    emit rig.gimbal()->widgetThreeAxisTranslate(KVX::float3(1, 2, 3));
    expectNear(rig.cameraSymbol()->getPosition(), vec3(after.x + 1, after.y + 2, after.z + 3));

    rig.Show(false);
    EXPECT_EQ(rig.gimbal(), nullptr);
    EXPECT_EQ(rig.orbitCircle(), nullptr);
    EXPECT_EQ(rig.cameraSymbol(), nullptr);
    EXPECT_TRUE(rig.InitWidgets());
    EXPECT_FALSE(rig.isActive());
    rig.ResetWidgets();
    EXPECT_TRUE(rig.isActive());
}

TEST(TurnTableRig, NothingWithoutAnEditWorkspace)
{
    vsko::editspace::TurnTableWidget rig;
    EXPECT_FALSE(rig.InitWidgets());
    rig.ResetWidgets();
    EXPECT_FALSE(rig.isActive());
    EXPECT_EQ(rig.gimbal(), nullptr);
}

TEST_F(VideoPanelTest, PreviewTurnsOnceInTheDurationAndRestoresCameraAndRig)
{
    open();
    child<QSlider>("duration_slider")->setValue(10);
    auto* rig = panel->turnTable();
    const Dravik::CameraParameters saved = camera()->GetCameraParameters();
    const vec3 grabber = rig->orbitCircle()->getGrabberPosition(), centre = rig->gimbal()->getPosition(),
               axis = rig->gimbal()->getDirection(), symbol = rig->cameraSymbol()->getPosition();
    const float circleScale = rig->orbitCircle()->getScale(), gimbalScale = rig->gimbal()->getScale();

    // Samples of the view direction's turn about the axis; a stop after two seconds ends the loop.
    QElapsedTimer clock;
    std::vector<std::pair<double, double>> samples;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        const vec3 d = minus(v(camera()->target()), v(camera()->position()));
        // Angle of the direction in the plane across the axis (the axis is Z here).
        samples.emplace_back(clock.elapsed() / 1000.0, std::atan2(d.y, d.x));
        if (clock.elapsed() > 2000)
            panel->OnStopPreview();
    });
    ASSERT_NEAR(axis.z, 1.0f, 1e-5f);
    sampler.start(100);
    clock.start();
    child<QPushButton>("previewButton")->click();
    sampler.stop();
    const double total = clock.elapsed() / 1000.0;
    EXPECT_LT(total, 4.0);
    ASSERT_GE(samples.size(), 4u);
    // One full turn in d = 10 seconds of wall time. The first frame puts the canvas's own view
    // back on the null device, so the rate is taken from the second sample on.
    double turned = 0;
    for (size_t i = 2; i < samples.size(); ++i) {
        double step = samples[i].second - samples[i - 1].second;
        step -= 2 * M_PI * std::round(step / (2 * M_PI));
        turned += step;
    }
    const double span = samples.back().first - samples[1].first;
    EXPECT_NEAR(std::fabs(turned) / span, 6.28318 / 10, 0.06) << turned << " in " << span;

    EXPECT_TRUE(Dravik::CameraCheckEqual(camera()->GetCameraParameters(), saved));
    ASSERT_NE(rig->gimbal(), nullptr);
    expectNear(rig->orbitCircle()->getGrabberPosition(), grabber);
    expectNear(rig->gimbal()->getPosition(), centre);
    expectNear(rig->gimbal()->getDirection(), axis);
    expectNear(rig->cameraSymbol()->getPosition(), symbol);
    EXPECT_FLOAT_EQ(rig->orbitCircle()->getScale(), circleScale);
    EXPECT_FLOAT_EQ(rig->gimbal()->getScale(), gimbalScale);
    // The rig counts as not placed: the next showing places it anew.
    EXPECT_FALSE(rig->isActive());
}

TEST_F(VideoPanelTest, ChosenColourStaysWhenALaterDialogIsCancelled)
{
    open();
    panel->OnColorDialogColorSelected(QColor(255, 0, 0));
    EXPECT_EQ(panel->backgroundColor(), QColor(255, 0, 0));
    EXPECT_EQ(child<QPushButton>("bcg_color")->styleSheet(), "border: 1px solid gray;background-color:#ff0000");
    child<QPushButton>("bcg_color")->click();
    ASSERT_NE(panel->colorDialog(), nullptr);
    EXPECT_TRUE(panel->colorDialog()->isVisible());
    EXPECT_EQ(panel->colorDialog()->windowModality(), Qt::WindowModal);
    panel->colorDialog()->reject();
    panel->OnColorDialogColorSelected(QColor());
    VK::AVIExportParameters record;
    panel->getParameters(record);
    EXPECT_EQ(record.BackgroundColor, QColor(255, 0, 0));
}

namespace {

// The key-frame tool that keeps what the canvas handed it and renders nothing.
class RecordingVideoTool : public G::ZvmSeqKeyframeTool {
public:
    struct Seen {
        int width = 0, height = 0, fps = 0, duration = 0;
        std::string path;
        std::vector<std::pair<vec3, unsigned>> keys;
        bool ran = false;
    };
    static Seen& seen()
    {
        static Seen s;
        return s;
    }
    using G::ZvmSeqKeyframeTool::ZvmSeqKeyframeTool;
    void AddKeyframe(const Zenthor::Objects::Vector3<float>& eye, const Zenthor::Objects::Vector3<float>& target,
                     const Zenthor::Objects::Vector3<float>& up, unsigned int interval,
                     G::IRenderSettingController::DisplayMode mode) override
    {
        seen().keys.emplace_back(v(eye), interval);
        G::ZvmSeqKeyframeTool::AddKeyframe(eye, target, up, interval, mode);
    }
    void SaveToVideo(const char* path) override
    {
        seen().path = path ? path : "";
        G::ZvmSeqKeyframeTool::SaveToVideo(path);
    }
    void DoOperation() override
    {
        Seen& s = seen();
        s.width = VideoWidth(), s.height = VideoHeight(), s.fps = GetFPS(), s.duration = VideoDuration();
        s.ran = true;
        OperationStatus(G::StatusOk);
    }
};

} // namespace

#ifdef MW_TEST_AIDS
TEST_F(VideoPanelTest, VideoCommandHandsTheCameraPathToTheKeyFrameTool)
{
    open();
    panel.reset();
    QTemporaryDir temp;
    EW::ExportFlyout::FileChooser chooser;
    QString answer = temp.filePath("clip");
    chooser.saveFile = [&](QWidget*, const QString&, const QString&, const QString&) { return answer; };
    EW::ExportFlyout::SetFileChooser(chooser);
    G::IViewport* viewport = plugin->GetMeshView()->GetViewport();
    tools->keyframe = [viewport] { return new RecordingVideoTool(viewport); };
    std::vector<int> completed;
    QObject::connect(plugin->GetMeshScene(), &VK::MeshGraphicsScene::MeshExportCompleted,
                     [&](IO::MeshStatus status) { completed.push_back(int(status)); });

    auto* cmd = qobject_cast<EW::ExportCommand*>(plugin->GetCommand(Plugin::SlotExportVideo));
    ASSERT_NE(cmd, nullptr);
    host->show();
    cmd->action()->trigger();
    cmd->flyout()->show();
    EW::ExportVideoFlyout* video = cmd->exportFlyout()->videoPanel();
    ASSERT_TRUE(video->isVisible());
    // Without the canvas's display-mode group the panel has no rig: the turntable is refused.
    if (!video->turnTable())
        EXPECT_FALSE(video->cameraPathProblem().isEmpty());
    // Two marked poses 2000 ms apart.
    video->findChild<QRadioButton*>("keyFrameRadioButton")->click();
    video->findChild<QSlider*>("kfIntervalSlider")->setValue(2000);
    auto* mark = video->findChild<QPushButton*>("kfButton");
    mark->click();
    const vec3 first = v(camera()->position());
    Zenthor::Objects::Vector3<float> up = camera()->up();
    camera()->rotate(up, 0.5);
    mark->click();
    const vec3 second = v(camera()->position());
    RecordingVideoTool::seen() = {};
    emit qobject_cast<Quarvel::Halvestra::UI::FlyoutBase*>(cmd->flyout())->ApplyChanges();
    ASSERT_TRUE(syncUntil([&] { return !completed.empty(); }));
    EXPECT_EQ(completed, std::vector<int>{int(IO::Written)});
    const RecordingVideoTool::Seen& s = RecordingVideoTool::seen();
    EXPECT_TRUE(s.ran);
    EXPECT_EQ(QString::fromStdString(s.path), temp.filePath("clip.avi"));
    EXPECT_EQ(s.width, 1920);
    EXPECT_EQ(s.height, 1080);
    EXPECT_EQ(s.fps, 60);
    EXPECT_EQ(s.duration, 15000);
    ASSERT_EQ(s.keys.size(), 2u);
    expectNear(s.keys[0].first, first);
    expectNear(s.keys[1].first, second);
    EXPECT_EQ(s.keys[0].second, 2000u);
    EXPECT_EQ(s.keys[1].second, 2000u);
    EXPECT_FALSE(cmd->isActive());
    EW::ExportFlyout::SetFileChooser({});
}
#endif

// The turntable starts where the user looks from: its grabber lies on the circle on the eye's
// side, for any turn of the camera about the rig's up.
TEST_F(VideoPanelTest, TurntableStartsFromTheUsersView)
{
    open();
    for (const double turn : {0.0, 1.2, 2.5}) {
        SCOPED_TRACE(turn);
        Zenthor::Objects::Vector3<float> up = camera()->up();
        camera()->rotate(up, turn);
        plugin->GetMeshView()->GetViewport()->render();
        panel->hide();
        panel->show();
        auto* rig = panel->turnTable();
        ASSERT_TRUE(rig && rig->isActive());
        const vec3 centre = rig->gimbal()->getPosition(), axis = rig->gimbal()->getDirection();
        const auto flat = [&](const vec3& p) {
            const vec3 d = minus(p, centre);
            const float along = (d.x * axis.x + d.y * axis.y + d.z * axis.z) / (length(axis) * length(axis));
            return vec3(d.x - along * axis.x, d.y - along * axis.y, d.z - along * axis.z);
        };
        EXPECT_NEAR(cosine(flat(rig->orbitCircle()->getGrabberPosition()), flat(v(camera()->position()))), 1.0f, 1e-3f);
        VK::AVIExportParameters record;
        panel->getParameters(record);
        ASSERT_EQ(record.KeyFrames.size(), 1);
        expectNear(v(record.KeyFrames.first().Position), rig->orbitCircle()->getGrabberPosition());
    }
}
