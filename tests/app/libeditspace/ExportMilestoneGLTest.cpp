// Exports of a loaded scene on OpenGL (Mesa's software renderer under the test display):
// meshes read back by Open3D, pictures measured by identify and videos counted by ffprobe.
#include "ExportPanelsFixture.h"

#include "GalleryFixture.h"

#include "app/libeditspace/exportcommand.h"
#include "app/libeditspace/exportoptionpanels.h"
#include "app/libeditspace/exportvideoflyout.h"
#include "app/libeditspace/meshanalysiscommand.h"
#include "graphics/tools/DefectManager.h"
#include "tests/graphics/tools/SphereFixture.h"
#include "app/libeditspace/publishtogallerycommand.h"
#include "app/libviewkit/taskdialog.h"
#include "app/libviewkit/exportparameters.h"
#include "graphics/system/ZvmMaterial.h"
#include "objects/CameraInfo.h"
#include "objects/RawMaterial.h"
#include "tests/OutsideJudge.h"
#include "tests/TestProcess.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTimer>
#include <QRectF>
#include <QSlider>
#include <QVector3D>
#include <QTemporaryDir>

#include <iterator>
#include <string>
#include <vector>

namespace EW = Quarvel::Veskaro::EditWorkspace;
namespace VK = Quarvel::Halvestra::Tarnquist::Application::ViewKit;
using namespace CanvasTest;

// The export dialogs are answered through a seam of the testing-aids build.
#ifdef MW_TEST_AIDS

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

// Open3D reads files alike on one thread; its idle workers would only spin.
const char* const oneThread = "import os\nos.environ['OMP_NUM_THREADS'] = '1'\n";

bool haveOpen3d()
{
    std::string out;
    return TestTools::capture({python, "-c", std::string(oneThread) + "import open3d"}, out);
}

// "vertices triangles ymin ymax zmin zmax" of each mesh as Open3D reads it, shared corners
// merged, all in one run; an empty list for a file it read no corners of.
std::vector<QStringList> meshFacts(const QStringList& paths)
{
    static const char* const script =
        "import sys, open3d as o3d, numpy as np\n"
        "for path in sys.argv[1:]:\n"
        "    m = o3d.io.read_triangle_mesh(path)\n"
        "    m.remove_duplicated_vertices()\n"
        "    v = np.asarray(m.vertices)\n"
        "    if len(v) == 0:\n"
        "        print('-')\n"
        "        continue\n"
        "    print(len(v), len(m.triangles), '%.3f %.3f %.3f %.3f' % (v[:,1].min(), v[:,1].max(), v[:,2].min(), v[:,2].max()))\n";
    std::vector<std::string> args = {python, "-c", std::string(oneThread) + script};
    for (const QString& path : paths)
        args.push_back(path.toStdString());
    std::string out;
    std::vector<QStringList> facts(std::size_t(paths.size()));
    if (!TestTools::capture(args, out))
        return facts;
    const QStringList lines = QString::fromStdString(out).split('\n', Qt::SkipEmptyParts);
    for (int i = 0; i < lines.size() && i < paths.size(); ++i)
        if (lines[i].trimmed() != "-")
            facts[std::size_t(i)] = lines[i].trimmed().split(' ');
    return facts;
}

int distanceOf(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

// Where a world point lands in a picture of the camera record, by the record's own numbers
// (view direction, up, vertical field of view, aspect), independent of the renderer.
QPointF projectPoint(const Zenthor::Objects::CameraInfo& c, const QVector3D& p)
{
    const QVector3D eye(c.position.x, c.position.y, c.position.z);
    const QVector3D dir = QVector3D(c.direction.x, c.direction.y, c.direction.z).normalized();
    const QVector3D right = QVector3D::crossProduct(dir, QVector3D(c.up.x, c.up.y, c.up.z)).normalized();
    const QVector3D up = QVector3D::crossProduct(right, dir);
    const QVector3D d = p - eye;
    const float depth = QVector3D::dotProduct(d, dir);
    const float half = depth * std::tan(c.fovy / 2);
    const float x = QVector3D::dotProduct(d, right) / (half * c.aspectRatio), y = QVector3D::dotProduct(d, up) / half;
    return QPointF((x + 1) / 2 * c.imageWidth, (1 - y) / 2 * c.imageHeight);
}

} // namespace

struct ExportMilestoneGL : ExportPanelsFixture {
    QTemporaryDir temp;
    std::unique_ptr<Zenthor::Graphics::ZvmMaterial> texturedMaterial;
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
    // The canvas fixture's cells carry a material for the null device and no drawing effect, so
    // OpenGL draws nothing of them; a loaded model's cells draw with their material's effect.
    // A textured model's cells take its material the same way.
    void makeDrawable(KVX::Devices::EffectInstance* effect = nullptr)
    {
        static Zenthor::Graphics::ZvmMaterial material{Zenthor::Objects::Color4(0.9f, 0.2f, 0.2f, 1.0f)};
        if (!effect)
            effect = material.effectInstance();
        for (const auto& child : model->Children())
            if (auto* cell = dynamic_cast<KVX::Graphics::ZvmSubRenderNode*>(child.get())) {
                cell->EffectInst(effect);
                cell->MaterialInst(effect);
            }
    }
    // The camera straight above the grid's centre, looking down with +y up.
    void lookDown(VK::MeshGraphicsView& view, double height)
    {
        Zenthor::Graphics::ICameraController* camera = view.GetViewport()->cameraController();
        ASSERT_NE(camera, nullptr);
        camera->setPerspectiveProjection(true);
        Dravik::CameraParameters c = camera->GetCameraParameters();
        c.eye = Dravik::Vector3(4, 4, 4 + height);
        c.target = c.pivot = Dravik::Vector3(4, 4, 4);
        c.up = Dravik::Vector3(0, 1, 0);
        ASSERT_TRUE(camera->ApplyCameraParameters(c));
    }
    // The canvas at 1600 x 900 looking down on the loaded model, whatever framing the load
    // started ended.
    void showLookingDown(double height)
    {
        host->resize(1600, 900);
        host->show();
        syncUntil([] { return false; }, 1000);
        VK::MeshGraphicsView* view = plugin->GetMeshView();
        view->resize(1600, 900);
        lookDown(*view, height);
    }
    // Publishes through the flyout on the canvas with the title and tags typed; the titles of
    // the task dialogs it showed (each accepted).
    QStringList publish(const QString& title, const QString& tags)
    {
        // The export tool's reports come through the scene's change synchronisation.
        QTimer pump;
        QObject::connect(&pump, &QTimer::timeout, [this] { sync(); });
        pump.start(5);
        QStringList titles;
        VK::TaskDialog::SetRunFunction([&titles](VK::TaskDialog& dialog) {
            titles << dialog.Title();
            return int(VK::DialogResultAccepted);
        });
        struct Reset {
            ~Reset() { VK::TaskDialog::SetRunFunction({}); }
        } reset;
        EW::PublishToGalleryFlyout flyout(*plugin->GetMeshView(), nullptr);
        flyout.show();
        flyout.findChild<QLineEdit*>("lineEdit_projecttitle")->setText(title);
        flyout.findChild<QLineEdit*>("lineEdit_tags")->setText(tags);
        flyout.OnApplyChanges();
        return titles;
    }
    // The files the gallery received, by name, and the project's title.
    struct Received {
        QMap<QString, QByteArray> files;
        QString projectTitle;
    };
    static Received received(GalleryTestSupport::LoopbackGallery& gallery)
    {
        Received r;
        for (const QJsonValue& entry : gallery.Log()) {
            const QString request = entry.toObject().value("gallery").toString();
            for (const QJsonValue& f : entry.toObject().value("fields").toArray()) {
                const QJsonObject field = f.toObject();
                if (request == "POST upload" && !field.value("filename").isNull())
                    r.files[field.value("filename").toString()] =
                        QByteArray::fromBase64(field.value("data").toString().toLatin1());
                if (request == "POST projects" && field.value("name").toString() == "project[title]")
                    r.projectTitle = field.value("value").toString();
            }
        }
        return r;
    }
    static bool save(const QString& path, const QByteArray& bytes)
    {
        QFile out(path);
        return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
    }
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
    QStringList written;
    for (const Case& c : cases) {
        SCOPED_TRACE((c.format + " " + c.name).toStdString());
        formats->setCurrentIndex(formats->findText(c.format));
        ASSERT_EQ(formats->currentText(), c.format);
        ASSERT_NE(flyout.yUpPanel(), nullptr);
        flyout.yUpPanel()->findChild<QCheckBox*>("checkBox")->setChecked(c.yUp);
        ASSERT_TRUE(exportAs(flyout, c.name));
        written << temp.filePath(c.written);
    }
    // Every file in one reading; each has a name of its own.
    const std::vector<QStringList> read = meshFacts(written);
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE((c.format + " " + c.name).toStdString());
        const QStringList& facts = read[k];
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
    makeDrawable();
    host->resize(1600, 900);
    host->show();
    // Whatever framing the load started ends before the camera is placed.
    syncUntil([] { return false; }, 1000);
    VK::MeshGraphicsView* view = plugin->GetMeshView();
    view->resize(1600, 900);
    ASSERT_EQ(view->size(), QSize(1600, 900));
    lookDown(*view, 16);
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

    // The grid's corners projected by the camera record: inside, the model's own pixels;
    // outside (past a margin for smoothing), the light theme's white background.
    Zenthor::Objects::CameraInfo camera;
    ASSERT_TRUE(view->ToCameraInfo(QSize(4096, 2304), camera));
    const QRectF grid = QRectF(projectPoint(camera, QVector3D(1, 7, 4)), projectPoint(camera, QVector3D(7, 1, 4))).normalized();
    ASSERT_TRUE(QRectF(0, 0, 4096, 2304).contains(grid)) << "the whole grid is in view";
    ASSERT_GT(grid.width(), 500);
    const QImage picture(temp.filePath("shot.png"));
    ASSERT_EQ(picture.size(), QSize(4096, 2304));
    const QRgb white = qRgb(255, 255, 255);
    int modelPixels = 0, samples = 0, background = 0, outside = 0;
    for (int i = 0; i <= 10; ++i)
        for (int j = 0; j <= 10; ++j) {
            const QRectF in = grid.adjusted(12, 12, -12, -12);
            const QPoint p(int(in.left() + in.width() * i / 10), int(in.top() + in.height() * j / 10));
            ++samples;
            modelPixels += distanceOf(picture.pixel(p), white) > 90;
        }
    const QRectF margin = grid.adjusted(-12, -12, 12, 12);
    for (int x = 0; x < 4096; x += 64)
        for (int y = 0; y < 2304; y += 64)
            if (!margin.contains(QPointF(x, y))) {
                ++outside;
                background += distanceOf(picture.pixel(x, y), white) <= 6;
            }
    EXPECT_EQ(modelPixels, samples);
    EXPECT_EQ(background, outside);
    EXPECT_GT(outside, 1000);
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

// Publishing to the loopback gallery: the capture (1280 x 720, the model over white) and the
// zip of the exported model as the gallery received them, the project record, and the offer to
// open the project page, which opens the gallery's https address.
TEST_F(ExportMilestoneGL, PublishSendsTheCaptureTheZipAndTheProject)
{
    if (!TestTools::haveProgram("identify"))
        MW_SKIP_WITHOUT_JUDGE("identify");
    GalleryTestSupport::LoopbackGallery gallery;
    REQUIRE_GALLERY(&gallery);
    gallery.SetMode("{}");
    ASSERT_TRUE(activateCanvasWithTriangles(200));
    makeDrawable();
    showLookingDown(12);
    VK::MeshGraphicsView* view = plugin->GetMeshView();
    EXPECT_EQ(publish("Grid 1/2", "flat,grid"), QStringList({"Model has been published successfully."}));

    // The uploaded files, by name, as the gallery received them.
    const Received got = received(gallery);
    EXPECT_EQ(got.projectTitle, "Grid 1/2");
    ASSERT_EQ(got.files.keys(), QStringList({"Grid 1-2.png", "Grid 1-2.zip"}));
    const QString capture = temp.filePath("capture.png"), archive = temp.filePath("model.zip");
    ASSERT_TRUE(save(capture, got.files["Grid 1-2.png"]));
    ASSERT_TRUE(save(archive, got.files["Grid 1-2.zip"]));

    // The zip as Python reads it: the untextured grid packs as one OBJ (a material library and
    // textures come with textures only); every picture in it is at most 4096 wide; the OBJ
    // holds the whole grid.
    static const char* const listing =
        "import sys, zipfile, struct\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "assert z.testzip() is None\n"
        "for n in sorted(z.namelist()):\n"
        "    d = z.read(n)\n"
        "    w = struct.unpack('>I', d[16:20])[0] if d[:8] == b'\\x89PNG\\r\\n\\x1a\\n' else 0\n"
        "    print(n.rsplit('.', 1)[-1].lower(), w, len(d) > 0)\n"
        "    if n.lower().endswith('.obj'): open(sys.argv[2], 'wb').write(d)\n";
    const QString unpacked = temp.filePath("unpacked.obj");
    std::string out;
    ASSERT_TRUE(TestTools::capture({python, "-c", listing, archive.toStdString(), unpacked.toStdString()}, out)) << out;
    QStringList kinds;
    for (const QString& line : QString::fromStdString(out).trimmed().split('\n')) {
        const QStringList parts = line.split(' ');
        ASSERT_EQ(parts.size(), 3) << line.toStdString();
        EXPECT_EQ(parts[2], "True") << line.toStdString();
        EXPECT_LE(parts[1].toInt(), 4096) << line.toStdString();
        kinds << parts[0];
    }
    EXPECT_EQ(kinds, QStringList({"obj"})) << out;
    if (haveOpen3d()) {
        const QStringList facts = meshFacts(QStringList{unpacked}).front();
        ASSERT_EQ(facts.size(), 6) << facts.join(' ').toStdString();
        EXPECT_EQ(facts[0], "202");
        EXPECT_EQ(facts[1], "200");
    }

    // The capture: 1280 x 720, the grid where the camera puts it, white around it.
    ASSERT_TRUE(TestTools::capture({"identify", "-format", "%wx%h %m", capture.toStdString()}, out));
    EXPECT_EQ(QString::fromStdString(out).trimmed(), "1280x720 PNG");
    Zenthor::Objects::CameraInfo camera;
    ASSERT_TRUE(view->ToCameraInfo(QSize(1280, 720), camera));
    const QRectF grid = QRectF(projectPoint(camera, QVector3D(1, 7, 4)), projectPoint(camera, QVector3D(7, 1, 4))).normalized();
    ASSERT_TRUE(QRectF(0, 0, 1280, 720).contains(grid));
    const QImage picture(capture);
    ASSERT_EQ(picture.size(), QSize(1280, 720));
    const QRgb white = qRgb(255, 255, 255);
    int inside = 0, model = 0, outside = 0, background = 0;
    const QRectF in = grid.adjusted(6, 6, -6, -6), margin = grid.adjusted(-6, -6, 6, 6);
    for (int x = 0; x < 1280; x += 16)
        for (int y = 0; y < 720; y += 16) {
            const QRgb pixel = picture.pixel(x, y);
            if (in.contains(QPointF(x, y))) {
                ++inside;
                model += distanceOf(pixel, white) > 90;
            } else if (!margin.contains(QPointF(x, y))) {
                ++outside;
                background += distanceOf(pixel, white) <= 6;
            }
        }
    EXPECT_GT(inside, 100);
    EXPECT_EQ(model, inside);
    EXPECT_EQ(background, outside);

    // "Launch Gallery" opened the project page on the gallery, and nothing else.
    ASSERT_EQ(gallery.browser->opened.size(), 1);
    EXPECT_EQ(gallery.browser->opened.first().toString(), gallery.Base() + "/projects/42");
}

// A textured model published: the zip holds its OBJ, the material library naming the texture,
// and the texture, whose 4097 x 2048 came down to the gallery's 4096 wide with its aspect
// (4096 x 2047); the OBJ keeps the grid's texture coordinates (u = (x - 1) / 6, v along y).
TEST_F(ExportMilestoneGL, PublishSendsATexturedModelWithItsTextureScaledTo4096Wide)
{
    if (!TestTools::haveProgram("identify"))
        MW_SKIP_WITHOUT_JUDGE("identify");
    GalleryTestSupport::LoopbackGallery gallery;
    REQUIRE_GALLERY(&gallery);
    gallery.SetMode("{}");
    CanvasTest::G::RegionTest::MeshSpec spec = grid(200);
    for (std::size_t i = 0; i < spec.xyz.size(); i += 3)
        spec.uv.insert(spec.uv.end(), {(spec.xyz[i] - 1) / 6, (spec.xyz[i + 1] - 1) / 6});
    ASSERT_TRUE(activateCanvasWith(spec));
    // One colour compresses to a few kilobytes at any size.
    const QRgb colour = qRgb(10, 200, 30);
    const QString source = temp.filePath("stone.png");
    {
        QImage texture(4097, 2048, QImage::Format_RGB32);
        texture.fill(colour);
        ASSERT_TRUE(texture.save(source));
    }
    Zenthor::Objects::RawMaterial raw;
    raw.materialName(L"stone");
    const std::wstring tag = source.toStdWString();
    raw.textureTag(tag.c_str());
    texturedMaterial.reset(new Zenthor::Graphics::ZvmMaterial(raw, true));
    ASSERT_NE(texturedMaterial->texture(), nullptr) << "the texture is loaded";
    makeDrawable(texturedMaterial->effectInstance());
    showLookingDown(12);
    EXPECT_EQ(publish("Stone tile", "textured"), QStringList({"Model has been published successfully."}));

    const Received got = received(gallery);
    EXPECT_EQ(got.projectTitle.toStdString(), "Stone tile");
    ASSERT_EQ(got.files.keys(), QStringList({"Stone tile.png", "Stone tile.zip"}));
    const QString archive = temp.filePath("textured.zip"), unpacked = temp.filePath("unpacked");
    ASSERT_TRUE(save(archive, got.files["Stone tile.zip"]));

    // Python unpacks the zip; its entries, one a line.
    static const char* const unzip =
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "assert z.testzip() is None\n"
        "z.extractall(sys.argv[2])\n"
        "print('\\n'.join(sorted(z.namelist())))\n";
    std::string out;
    ASSERT_TRUE(TestTools::capture({python, "-c", unzip, archive.toStdString(), unpacked.toStdString()}, out)) << out;
    EXPECT_EQ(QString::fromStdString(out).trimmed().split('\n'),
              QStringList({"Stone tile.mtl", "Stone tile.obj", "stone.png"}))
        << out;

    // A plain reading of the OBJ and its library: "mtllib|map_Kd|v|vt|f|faces whose every corner
    // names a texture coordinate that exists".
    static const char* const reading =
        "import sys, os\n"
        "d = sys.argv[1]\n"
        "obj = open(os.path.join(d, 'Stone tile.obj')).read().splitlines()\n"
        "libs = [l.split(None, 1)[1].strip() for l in obj if l.startswith('mtllib ')]\n"
        "maps = [l.split(None, 1)[1].strip() for lib in libs if os.path.isfile(os.path.join(d, lib))\n"
        "        for l in open(os.path.join(d, lib)).read().splitlines() if l.startswith('map_Kd ')]\n"
        "count = lambda k: sum(1 for l in obj if l.split()[:1] == [k])\n"
        "vt = count('vt')\n"
        "def named(c):\n"
        "    p = c.split('/')\n"
        "    return len(p) >= 2 and p[1] != '' and 1 <= int(p[1]) <= vt\n"
        "faces = [l.split()[1:] for l in obj if l.startswith('f ')]\n"
        "good = sum(1 for f in faces if len(f) == 3 and all(named(c) for c in f))\n"
        "print('|'.join([','.join(libs), ','.join(maps), str(count('v')), str(vt), str(len(faces)), str(good)]))\n";
    ASSERT_TRUE(TestTools::capture({python, "-c", reading, unpacked.toStdString()}, out)) << out;
    const QStringList obj = QString::fromStdString(out).trimmed().split('|');
    ASSERT_EQ(obj.size(), 6) << out;
    EXPECT_EQ(obj[0].toStdString(), "Stone tile.mtl");
    EXPECT_EQ(obj[1].toStdString(), "stone.png");
    EXPECT_EQ(obj[2].toStdString(), "202");
    EXPECT_GE(obj[3].toInt(), 121) << "one texture coordinate per grid corner at least";
    EXPECT_EQ(obj[4].toStdString(), "200");
    EXPECT_EQ(obj[5].toStdString(), "200");

    // The texture as identify sees it, still the one colour.
    const QString texture = QDir(unpacked).filePath("stone.png");
    ASSERT_TRUE(TestTools::capture({"identify", "-format", "%wx%h %m", texture.toStdString()}, out));
    EXPECT_EQ(QString::fromStdString(out).trimmed().toStdString(), "4096x2047 PNG");
    const QImage scaled(texture);
    ASSERT_FALSE(scaled.isNull());
    EXPECT_EQ(scaled.pixel(0, 0), colour);
    EXPECT_EQ(scaled.pixel(4095, 2046), colour);

    // Open3D reads the OBJ with its texture, and every corner's coordinates are the grid's: u
    // from x, v from the other coordinate that spans the grid (Y-up moved it, and either
    // direction of v is allowed).
    if (!haveOpen3d())
        MW_SKIP_WITHOUT_JUDGE("open3d in /usr/bin/python3");
    static const char* const coordinates =
        "import sys, open3d as o3d, numpy as np\n"
        "m = o3d.io.read_triangle_mesh(sys.argv[1], True)\n"
        "t = np.asarray(m.triangles)\n"
        "uv = np.asarray(m.triangle_uvs)\n"
        "p = np.asarray(m.vertices)[t.reshape(-1)]\n"
        "a = [i for i in (1, 2) if np.ptp(p[:, i]) > 1][0]\n"
        "s = (p[:, a] - p[:, a].min()) / 6\n"
        "u = int(len(uv) == len(p) and np.abs(uv[:, 0] - (p[:, 0] - 1) / 6).max() < 1e-3)\n"
        "v = int(len(uv) == len(p) and min(np.abs(uv[:, 1] - s).max(), np.abs(uv[:, 1] - (1 - s)).max()) < 1e-3)\n"
        "sizes = [tuple(int(x) for x in i.get_max_bound()) for i in m.textures if not i.is_empty()]\n"
        "print(len(t), len(uv), sizes, u, v)\n";
    ASSERT_TRUE(TestTools::capture({python, "-c", coordinates, QDir(unpacked).filePath("Stone tile.obj").toStdString()}, out))
        << out;
    EXPECT_EQ(QString::fromStdString(out).trimmed().toStdString(), "200 600 [(4096, 2047)] 1 1");
}

// The sphere of radius 3 around (4, 4, 4) as one cell with two square holes; an equator vertex
// pulled through to the far side, so that its faces cross the surface there; and a small
// piece apart from it.
CanvasTest::G::RegionTest::MeshSpec defectiveSphere()
{
    const CanvasTest::G::RegionTest::Sphere sphere;
    const int k = CanvasTest::G::RegionTest::Sphere::kSectors;
    const std::set<int> holes = {3 * k + 1, 3 * k + 5};
    CanvasTest::G::RegionTest::MeshSpec spec;
    spec.xyz = sphere.xyz;
    for (std::size_t f = 0; f < sphere.faces.size(); ++f)
        if (!holes.count(sphere.quadOfFace[f]))
            spec.tris.insert(spec.tris.end(), sphere.faces[f].begin(), sphere.faces[f].end());
    // Ring 8, sector 0 lies at (7, 4, 4).
    const unsigned pulled = 1 + 7 * k;
    spec.xyz[3 * pulled] = 0.4f;
    const unsigned base = unsigned(spec.xyz.size() / 3);
    // One triangle: its three corners are below 1% of the vertex count, so an island.
    const float island[] = {0.3f, 0.3f, 0.3f, 0.5f, 0.3f, 0.3f, 0.3f, 0.5f, 0.3f};
    spec.xyz.insert(spec.xyz.end(), std::begin(island), std::end(island));
    spec.tris.insert(spec.tris.end(), {base, base + 1, base + 2});
    return spec;
}

// Diagnostics on the loaded defective sphere: the holes, the island and the crossing are found;
// "fix all" on each tab that has defects repairs them, and a new detection finds nothing left.
TEST_F(ExportMilestoneGL, FixAllOnEachTabLeavesAPrintableMesh)
{
    host.reset(new QWidget);
    host->resize(800, 600);
    plugin.reset(new Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin::WorkspacePluginEdit);
    ASSERT_TRUE(plugin->Initialize(host.get()));
    loadModel(defectiveSphere());
    plugin->GetMeshScene()->LoadFromResourceManager();
    manager()->SetActivePlugin(plugin.get());
    makeDrawable();
    host->show();
    syncUntil([] { return false; }, 500);
    auto* command = qobject_cast<EW::MeshAnalysisCommand*>(plugin->GetCommand(14));
    ASSERT_NE(command, nullptr);
    command->onBegin();
    command->flyout()->show();
    ASSERT_TRUE(syncUntil([&] { return command->isActive(); }));
    EW::MeshAnalysisFlyout* panel = command->analysisPanel();
    ASSERT_NE(panel, nullptr);
    Zenthor::Graphics::DefectManager* defects = EW::CanvasDefectManager(*plugin->GetMeshView());
    ASSERT_NE(defects, nullptr);
    auto detect = [&] {
        QSignalSpy done(command, &EW::MeshAnalysisCommand::DefectDetectionProgressUpdate);
        panel->findChild<QPushButton*>("refresh_button")->click();
        ASSERT_TRUE(syncUntil([&] { return !done.isEmpty(); }, 60000));
        EXPECT_TRUE(done.first().at(0).toBool());
        ASSERT_TRUE(syncUntil([&] { return !panel->IsBusy() && !command->isDetecting(); }));
    };
    const unsigned valid = Zenthor::Objects::ZvmDefectValid;
    detect();
    ASSERT_TRUE(command->isDefectListValid());
    EXPECT_EQ(defects->defectCount(Zenthor::Objects::ZvmDefectHole, valid), 2);
    EXPECT_EQ(defects->defectCount(Zenthor::Objects::ZvmDefectIsland, valid), 1);
    EXPECT_GE(defects->defectCount(Zenthor::Objects::ZvmDefectSelfIntersection, valid), 1);
    EXPECT_FALSE(command->isMeshPrintable());

    // Crossing faces are repaired by cutting them out, which opens holes: holes come last.
    auto* tabs = panel->findChild<QTabWidget*>("defect_tabs");
    ASSERT_NE(tabs, nullptr);
    const struct {
        int tab;
        unsigned type;
        const char* button;
    } steps[] = {{0, Zenthor::Objects::ZvmDefectIsland, "fix_all_particles"},
                 {2, Zenthor::Objects::ZvmDefectSelfIntersection, "fix_all_intersect"},
                 {1, Zenthor::Objects::ZvmDefectHole, "fix_all_holes"}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.button);
        if (defects->defectCount(step.type, valid) == 0 || !tabs->isTabEnabled(step.tab))
            continue;
        tabs->setCurrentIndex(step.tab);
        QSignalSpy operations(plugin->GetMeshView(), &VK::MeshGraphicsView::MeshOperationCompleted);
        panel->findChild<QPushButton*>(step.button)->click();
        ASSERT_TRUE(syncUntil([&] { return !operations.isEmpty(); }, 60000));
        EXPECT_EQ(operations.first().at(0).toInt(), 0);
        ASSERT_TRUE(syncUntil([&] { return !panel->IsBusy(); }));
        detect();
    }
    // Spikes and tunnels are not looked for (the configuration's mask).
    EXPECT_EQ(defects->defectCount(Zenthor::Objects::ZvmDefectAllTypes & ~20u, valid), 0);
    EXPECT_TRUE(command->isMeshPrintable());
    command->onFinalize();
}

#endif // MW_TEST_AIDS
