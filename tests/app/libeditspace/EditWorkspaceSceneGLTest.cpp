// The edit workspace on OpenGL under the test display, with the real converter: a model opened
// while another is shown replaces it (a failed open keeps it); the canvas draws every change of
// the scene without a camera move, and exports write what it shows, in its orientation.
#include "CanvasModel.h"
#include "EditSpaceFixture.h"
#include "WorkspaceCanvas.h"
#include "graphics/system/RenderSettingController.h"
#include "tests/OutsideJudge.h"
#include "tests/TestProcess.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/ISceneDataManager.h"
#include "app/libappcore/IWorkspacePluginManager.h"
#include "app/libappcore/MeshSceneData.h"
#include "app/libeditspace/editgraphicsview.h"
#include "app/libeditspace/editstates.h"
#include "app/libuiframe/commandbase.h"
#include "app/libviewkit/exportparameters.h"
#include "app/libviewkit/meshgraphicsscene.h"
#include "app/libviewkit/progressbarpanel.h"
#include "app/libviewkit/progressbarstage.h"
#include "tests/platform/kvx/devices/GLTestSupport.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace EditSpaceTest {

void InstallCommandFactories() {}

using Slot = WP::WorkspacePluginEdit;

namespace {

const char* const python = "/usr/bin/python3";

bool InEditStage()
{
    return qobject_cast<WP::EditState*>(ActiveStage()) != nullptr;
}

App::ISceneDataManager* Manager()
{
    return App::ApplicationService::GetInstance()->GetSceneDataManager();
}

// Announces a mesh file as the host's File > Open does; the scene data's id.
QString Announce(const QString& path)
{
    auto data = std::make_shared<App::MeshSceneData>();
    data->EditMeshData()->SetMeshPath(path);
    data->SetFileName(path);
    Manager()->AddSceneData(data, 0);
    return data->GetId();
}

QStringList LoadedIds()
{
    QStringList ids;
    for (const auto& scene : Workspace::Get().plugin->GetLoadedScenes())
        ids << scene->GetId();
    return ids;
}

// The frame the canvas last drew, as read back from its final target.
QImage CanvasFrame()
{
    G::IViewport* viewport = Canvas()->GetViewport();
    auto* render = viewport ? dynamic_cast<G::RenderSettingController*>(viewport->renderSettingController()) : nullptr;
    KVX::Devices::ARenderTarget* target = render ? render->finalTarget() : nullptr;
    std::vector<uint8_t> pixels;
    if (!target || !target->Map(pixels))
        return QImage();
    QImage frame(target->Width(), target->Height(), QImage::Format_RGBA8888);
    for (int y = 0; y < frame.height(); ++y)
        std::memcpy(frame.scanLine(y), pixels.data() + size_t(y) * size_t(frame.width()) * 4, size_t(frame.width()) * 4);
    return frame.convertToFormat(QImage::Format_RGB32);
}

// The frame the canvas shows once `signal` of `sender` has been handled: read on the next
// pass of the event loop after it, before any later frame the test or a timer asks for.
template <class Sender, class Signal>
class FrameAfter
{
public:
    FrameAfter(Sender* sender, Signal signal)
    {
        watch = QObject::connect(sender, signal, sender, [this] {
            if (frame.isNull())
                frame = CanvasFrame();
        }, Qt::QueuedConnection);
    }
    ~FrameAfter() { QObject::disconnect(watch); }
    QImage Get()
    {
        WaitFor([this] { return !frame.isNull(); });
        return frame;
    }

private:
    QMetaObject::Connection watch;
    QImage frame;
};

void Mouse(QWidget* target, QEvent::Type type, const QPoint& at, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent e(type, at, target->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &e);
}

void WindowSelect(const QPoint& from, const QPoint& to)
{
    Canvas()->SetState(EW::EditGraphicsView::EDITING_STATE);
    Canvas()->OnWindowSelection();
    QWidget* target = Canvas()->viewport();
    Mouse(target, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    for (int k = 1; k <= 6; ++k)
        Mouse(target, QEvent::MouseMove, from + (to - from) * k / 6, Qt::NoButton, Qt::LeftButton);
    Mouse(target, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

// Open edges of an OBJ file as Open3D reads it, corners welded; -1 when it cannot tell.
int ObjOpenEdges(const QString& path)
{
    static const char* const script =
        "import os, sys\n"
        "os.environ['OMP_NUM_THREADS'] = '1'\n"
        "import open3d as o3d, numpy as np\n"
        "m = o3d.io.read_triangle_mesh(sys.argv[1])\n"
        "m.remove_duplicated_vertices()\n"
        "t = np.asarray(m.triangles)\n"
        "if len(t) == 0: sys.exit(1)\n"
        "e = np.sort(np.concatenate([t[:, [0, 1]], t[:, [1, 2]], t[:, [2, 0]]]), axis=1)\n"
        "_, n = np.unique(e, axis=0, return_counts=True)\n"
        "print(int((n == 1).sum()))\n";
    std::string out;
    if (!TestTools::capture({python, "-c", script, path.toStdString()}, out))
        return -1;
    bool ok = false;
    const int open = QString::fromStdString(out).trimmed().toInt(&ok);
    return ok ? open : -1;
}

bool HaveOpen3d()
{
    std::string out;
    return TestTools::capture({python, "-c", "import open3d"}, out);
}

// Runs one export through the document's dispatch; true once it reported the file written.
bool ExportTo(VK::ExportParameters& parameters, const QString& path)
{
    parameters.FilePath(path);
    VK::MeshGraphicsScene* document = Workspace::Get().plugin->GetMeshScene();
    QList<int> reports;
    const QMetaObject::Connection watch = QObject::connect(
        document, &VK::MeshGraphicsScene::MeshExportCompleted, [&reports](Zenthor::IO::MeshStatus s) { reports << int(s); });
    document->Export(&parameters, Canvas());
    const bool ended = WaitFor([&] { return !reports.isEmpty(); });
    QObject::disconnect(watch);
    return ended && reports.first() == int(Zenthor::IO::Written) && QFileInfo(path).isFile();
}

// Qt's warnings while it lives.
class Warnings
{
public:
    Warnings() : previous(qInstallMessageHandler(&Warnings::Record)) { Texts().clear(); }
    ~Warnings() { qInstallMessageHandler(previous); }
    // The recorded warnings that contain `text`.
    QStringList Containing(const QString& text) const { return Texts().filter(text); }

private:
    static QStringList& Texts()
    {
        static QStringList texts;
        return texts;
    }
    static void Record(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        if (type == QtWarningMsg)
            Texts() << text;
    }
    QtMessageHandler previous;
};

// The camera up and to the side of the box, so that its open top shows.
void LookFromAbove(const Dravik::Vector3& target = Dravik::Vector3(1, 1, 1))
{
    G::ICameraController* camera = Canvas()->GetViewport()->cameraController();
    ASSERT_NE(camera, nullptr);
    camera->setPerspectiveProjection(true);
    Dravik::CameraParameters c = camera->GetCameraParameters();
    c.eye = Dravik::Vector3(target.x + 4.5, target.y - 4.5, target.z + 5.5);
    c.target = c.pivot = target;
    c.up = Dravik::Vector3(0, 0, 1);
    ASSERT_TRUE(camera->ApplyCameraParameters(c));
    for (int i = 0; i < 5; ++i) {
        Canvas()->Render();
        QApplication::processEvents();
    }
}

} // namespace

class EditWorkspaceSceneGL : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        Workspace& w = Workspace::Get();
        G::TGSController* tgs = GetTGSCtrl(nullptr);
        glReady = tgs->virtualDevice() && std::string(tgs->virtualDevice()->TypeName()) == "VirtualDeviceGLCore";
        if (!glReady)
            return;
        static G::RegionTest::MaterialFactoryScope materials;
        w.window->resize(640, 480);
        w.window->show();
        glReady = QTest::qWaitForWindowExposed(w.window);
        App::ApplicationService::GetInstance()->GetWorkspacePluginManager()->SetActivePlugin(w.root);
        uiframe_test::WaitFor([] {
            QWindow* surface = Canvas()->viewport()->windowHandle();
            return surface && surface->isExposed();
        });
        Canvas()->resize(w.host->size());
        Canvas()->ResizeViewport();
    }
    void SetUp() override
    {
        KVX_SKIP_WITHOUT_GL(glReady);
        ASSERT_TRUE(dir.isValid());
    }
    QString Write(const QString& name, const QByteArray& content)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return QString();
        return path;
    }
    // Opens a file while the edit stage shows a model or none; true once the edit stage shows
    // a model of `faces` faces.
    bool Open(const QString& path, int faces)
    {
        const QString id = Announce(path);
        return WaitFor([&] { return InEditStage() && LoadedIds() == QStringList({id}) && ModelFaces() == faces; },
                       120000);
    }

    static bool glReady;
    QTemporaryDir dir;
};

bool EditWorkspaceSceneGL::glReady = false;

TEST_F(EditWorkspaceSceneGL, AnOpenReplacesTheShownModelAndAFailedOneKeepsIt)
{
    Workspace& w = Workspace::Get();
    VK::MeshGraphicsScene* document = w.plugin->GetMeshScene();
    const QString first = Write("first box.obj", OpenBoxObj(4));
    const QString second = Write("second box.obj", OpenBoxObj(2));
    const QString broken = Write("broken.obj", "this is no mesh\n");
    ASSERT_FALSE(first.isEmpty() || second.isEmpty() || broken.isEmpty());

    ASSERT_TRUE(Open(first, 160)) << "faces: " << ModelFaces();
    const QStringList firstIds = LoadedIds();
    ASSERT_EQ(firstIds.size(), 1);

    // Unsaved edits: the close question first, answered "Don't Save"; then the second model
    // takes the canvas and the first one's scene data goes.
    document->SetIsSceneModified(true);
    {
        DialogAnswers answers({VK::DialogResultNo});
        const QString id = Announce(second);
        ASSERT_TRUE(WaitFor([] { return InEditStage() && ModelFaces() == 40; }, 120000)) << "faces: " << ModelFaces();
        ASSERT_EQ(answers.titles.size(), 1) << answers.titles.join(" | ").toStdString();
        EXPECT_EQ(answers.titles[0], QStringLiteral("Want to save changes before you leave?"));
        EXPECT_EQ(LoadedIds(), QStringList({id}));
    }
    EXPECT_EQ(Manager()->GetSceneData(firstIds[0], 0), nullptr);
    EXPECT_EQ(QFileInfo(document->GetActiveZvmPath()).completeBaseName(), QStringLiteral("second box"));
    EXPECT_EQ(ModelOpenEdges(), 8);
    EXPECT_FALSE(document->IsSceneModified());

    // The question cancelled: the shown model stays and the announced one is dropped.
    document->SetIsSceneModified(true);
    {
        DialogAnswers answers({VK::DialogResultCancelled});
        const QString id = Announce(first);
        ASSERT_TRUE(WaitFor([&] { return answers.titles.size() == 1 && !Manager()->GetSceneData(id, 0); }));
        QCoreApplication::processEvents();
        EXPECT_TRUE(InEditStage());
        EXPECT_EQ(ModelFaces(), 40);
        EXPECT_TRUE(document->IsSceneModified()) << "nothing was saved or reloaded";
    }
    document->SetIsSceneModified(false);

    // A file the converter cannot read: the error says why, and the second model stays shown
    // all along.
    {
        const QStringList shownIds = LoadedIds();
        QList<int> facesAtTheError;
        VK::TaskDialog::SetRunFunction([&facesAtTheError](VK::TaskDialog& dialog) {
            if (dialog.Title() == QStringLiteral("Failed to import the mesh."))
                facesAtTheError << ModelFaces();
            return 0;
        });
        const QString id = Announce(broken);
        const bool reported = WaitFor([&] { return !facesAtTheError.isEmpty() && !Manager()->GetSceneData(id, 0); }, 120000);
        VK::TaskDialog::SetRunFunction({});
        ASSERT_TRUE(reported);
        EXPECT_EQ(facesAtTheError, QList<int>({40})) << "the second model while the error shows";
        EXPECT_TRUE(InEditStage());
        EXPECT_EQ(ModelFaces(), 40);
        EXPECT_EQ(LoadedIds(), shownIds);
    }
    // A damaged package, which needs no conversion: its load fails, says why, and the second
    // model's package is loaded again.
    {
        DialogAnswers answers({});
        const QString id = Announce(Write("damaged.zvm", QByteArray("PK\3\4 no package", 17)));
        ASSERT_TRUE(WaitFor([&] { return !answers.titles.isEmpty() && !Manager()->GetSceneData(id, 0); }, 120000));
        ASSERT_TRUE(WaitFor([] { return InEditStage() && ModelFaces() == 40; }, 120000)) << "faces: " << ModelFaces();
        EXPECT_EQ(answers.titles, QStringList({QStringLiteral("Failed to load the mesh.")}));
        EXPECT_EQ(LoadedIds().size(), 1);
    }
    EXPECT_EQ(QFileInfo(document->GetActiveZvmPath()).completeBaseName(), QStringLiteral("second box"));
    EXPECT_EQ(ModelOpenEdges(), 8);

    // The next open over unsaved edits, answered "Save": the shown package is written first,
    // then the first model's package is converted again ("Overwrite") and shown.
    document->SetIsSceneModified(true);
    const QString shownPackage = document->GetActiveZvmPath();
    w.window->saved.clear();
    {
        DialogAnswers answers({VK::DialogResultYes, VK::DialogResultNo});
        ASSERT_TRUE(Open(first, 160)) << "faces: " << ModelFaces();
        EXPECT_EQ(answers.titles, QStringList({QStringLiteral("Want to save changes before you leave?"),
                                               QStringLiteral("Importing the OBJ.")}));
    }
    EXPECT_EQ(w.window->saved, QStringList({shownPackage})) << "the replaced model was saved";
    EXPECT_EQ(ModelOpenEdges(), 16);
}

// Each change of the scene shows on the canvas without a camera move, and the OBJ export
// holds the open edges of what is shown.
TEST_F(EditWorkspaceSceneGL, TheCanvasDrawsEveryChangeAndExportsWriteIt)
{
    if (!HaveOpen3d())
        MW_SKIP_WITHOUT_JUDGE("open3d in /usr/bin/python3");
    Workspace& w = Workspace::Get();
    {
        DialogAnswers answers({VK::DialogResultNo});
        ASSERT_TRUE(Open(Write("box.obj", OpenBoxObj(4)), 160)) << "faces: " << ModelFaces();
    }
    ASSERT_EQ(ModelOpenEdges(), 16);
    // Frames go to the canvas's own exposed window, without a painter on its render surface.
    const Warnings warnings;
    LookFromAbove();
    QSignalSpy completed(Canvas(), SIGNAL(MeshOperationCompleted(Zenthor::Graphics::EOperationStatus)));
    const QSize size = Canvas()->viewport()->size();

    auto check = [&](const char* step, int open) {
        SCOPED_TRACE(step);
        EXPECT_EQ(ModelOpenEdges(), open);
        VK::OBJExportParameters obj;
        const QString path = dir.filePath(QStringLiteral("%1.obj").arg(step));
        ASSERT_TRUE(ExportTo(obj, path));
        EXPECT_EQ(ObjOpenEdges(path), open) << "the exported " << step;
    };
    check("loaded", 16);

    // The window selection shows.
    QImage before = CanvasFrame();
    ASSERT_FALSE(before.isNull());
    {
        FrameAfter<VK::MeshGraphicsScene, void (VK::MeshGraphicsScene::*)()> shown(
            w.plugin->GetMeshScene(), &VK::MeshGraphicsScene::SelectionAdded);
        // The frame the canvas draws on the announcement itself already holds the highlight:
        // on a large model each further frame costs a user a visible wait.
        QImage announced;
        const QMetaObject::Connection atOnce = QObject::connect(
            w.plugin->GetMeshScene(), &VK::MeshGraphicsScene::SelectionAdded, Canvas(),
            [&] {
                if (announced.isNull())
                    announced = CanvasFrame();
            },
            Qt::DirectConnection);
        WindowSelect(QPoint(1, 1), QPoint(size.width() - 2, size.height() - 2));
        QObject::disconnect(atOnce);
        ASSERT_TRUE(Canvas()->HasSelection());
        ASSERT_FALSE(announced.isNull()) << "the selection was not announced";
        EXPECT_NE(announced, before) << "the frame drawn on the announcement lacks the selection";
        EXPECT_NE(shown.Get(), before) << "the selection is not drawn";
    }

    struct Step {
        const char* name;
        std::function<void()> run;
        int open;
    } steps[] = {
        {"fill", [] { QTest::keyClick(Canvas(), Qt::Key_F, Qt::ControlModifier); }, 0},
        {"undo", [] { QTest::keyClick(Canvas(), Qt::Key_Z, Qt::ControlModifier); }, 16},
        {"redo", [] { QTest::keyClick(Canvas(), Qt::Key_Y, Qt::ControlModifier); }, 0},
        {"undo again", [] { QTest::keyClick(Canvas(), Qt::Key_Z, Qt::ControlModifier); }, 16},
        {"redo again", [] { QTest::keyClick(Canvas(), Qt::Key_Y, Qt::ControlModifier); }, 0},
    };
    int operations = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        before = CanvasFrame();
        FrameAfter<VK::MeshGraphicsView, void (VK::MeshGraphicsView::*)(Zenthor::Graphics::EOperationStatus)> shown(
            Canvas(), &VK::MeshGraphicsView::MeshOperationCompleted);
        s.run();
        ++operations;
        ASSERT_TRUE(WaitFor([&] { return completed.count() >= operations; })) << s.name;
        EXPECT_NE(shown.Get(), before) << s.name << " is not drawn";
        check(s.name, s.open);
    }
    EXPECT_EQ(warnings.Containing("non-exposed"), QStringList());
    EXPECT_EQ(warnings.Containing("Paint device returned engine == 0"), QStringList());
}

// Delete leaves no selection; a following Ctrl+F fills the hole it made, from the faces around
// what it removed. The window seen from above takes wall faces up to the box's open top, so the
// hole made runs into the opening and the fill closes the box. Undo and redo then step over the
// fill, and the exported OBJ follows each step.
TEST_F(EditWorkspaceSceneGL, FillAfterDeleteClosesTheHoleItMade)
{
    if (!HaveOpen3d())
        MW_SKIP_WITHOUT_JUDGE("open3d in /usr/bin/python3");
    {
        DialogAnswers answers({VK::DialogResultNo});
        ASSERT_TRUE(Open(Write("box.obj", OpenBoxObj(4)), 160)) << "faces: " << ModelFaces();
    }
    ASSERT_EQ(ModelOpenEdges(), 16);
    LookFromAbove();
    QSignalSpy completed(Canvas(), SIGNAL(MeshOperationCompleted(Zenthor::Graphics::EOperationStatus)));
    // Every operation that begins ends with one completion: the chain is idle when they match.
    QSignalSpy began(Canvas(), SIGNAL(MeshOperationStarted()));
    const QSize size = Canvas()->viewport()->size();
    const QPoint middle(size.width() / 2, size.height() / 2);
    const QPoint reach(size.width() / 10, size.height() / 10);
    WindowSelect(middle - reach, middle + reach);
    ASSERT_TRUE(Canvas()->HasSelection());
    ASSERT_EQ(began.count(), completed.count());

    auto exported = [&](const char* step) {
        VK::OBJExportParameters obj;
        const QString path = dir.filePath(QStringLiteral("%1.obj").arg(QLatin1String(step)));
        return ExportTo(obj, path) ? ObjOpenEdges(path) : -1;
    };
    QTest::keyClick(Canvas(), Qt::Key_Delete);
    ASSERT_TRUE(WaitFor([&] { return completed.count() >= 1; }));
    const int hole = ModelOpenEdges();
    ASSERT_GT(hole, 16) << "Delete made no hole";
    EXPECT_FALSE(Canvas()->HasSelection());
    // The OBJ writer leaves out the faces around vertices where two fans meet, which the deletion
    // leaves at the rim: the export has a hole of its own, the same after each step that keeps it.
    const int exportedHole = exported("delete");
    EXPECT_GT(exportedHole, 16) << "the export has no hole";

    struct Step {
        const char* name;
        int key;
        int open;
    } const steps[] = {{"fill", Qt::Key_F, 0}, {"undo", Qt::Key_Z, hole}, {"redo", Qt::Key_Y, 0}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        const int before = completed.count();
        QTest::keyClick(Canvas(), Qt::Key(s.key), Qt::ControlModifier);
        ASSERT_TRUE(WaitFor([&] { return completed.count() > before; }));
        EXPECT_EQ(ModelOpenEdges(), s.open);
        EXPECT_EQ(exported(s.name), s.open == hole ? exportedHole : s.open);
    }
}

namespace {

// Pixels of `image` (scaled to the frame's size) whose foreground mask differs from the
// frame's, as it is and mirrored left to right; the foreground: away from each picture's
// colour at its top centre.
struct MaskDifference {
    int same = 0, mirrored = 0, foreground = 0;
};
MaskDifference CompareMasks(const QImage& frame, QImage image)
{
    image = image.convertToFormat(QImage::Format_RGB32).scaled(frame.size());
    auto mask = [](const QImage& picture) {
        const QRgb background = picture.pixel(picture.width() / 2, 1);
        std::vector<bool> m(size_t(picture.width()) * picture.height());
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QRgb p = picture.pixel(x, y);
                m[size_t(y) * picture.width() + x] = std::abs(qRed(p) - qRed(background)) +
                                                         std::abs(qGreen(p) - qGreen(background)) +
                                                         std::abs(qBlue(p) - qBlue(background)) > 60;
            }
        return m;
    };
    const std::vector<bool> shown = mask(frame), written = mask(image);
    const int w = frame.width();
    MaskDifference d;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < w; ++x) {
            const bool s = shown[size_t(y) * w + x];
            d.foreground += s;
            d.same += s != written[size_t(y) * w + x];
            d.mirrored += s != written[size_t(y) * w + (w - 1 - x)];
        }
    return d;
}

} // namespace

// The picture export and a video from the canvas's pose show the canvas as drawn, not its
// mirror image.
TEST_F(EditWorkspaceSceneGL, PictureAndVideoExportsHaveTheCanvasOrientation)
{
    {
        DialogAnswers answers({VK::DialogResultNo});
        ASSERT_TRUE(Open(Write("box.obj", OpenBoxObj(4)), 160)) << "faces: " << ModelFaces();
    }
    // The box to one side of the canvas: its mirror image lies on the other side.
    LookFromAbove(Dravik::Vector3(2.5, 2.5, 1));
    const QImage canvas = CanvasFrame();
    ASSERT_FALSE(canvas.isNull());

    VK::PNGExportParameters png;
    png.MaxImageSize = std::max(canvas.width(), canvas.height());
    ASSERT_TRUE(ExportTo(png, dir.filePath("picture.png")));
    const QImage picture(dir.filePath("picture.png"));
    ASSERT_FALSE(picture.isNull());

    // Two key frames at the canvas's pose, at the canvas's size (even, for the encoder).
    QImage videoFrame;
    if (!TestTools::haveProgram("ffmpeg")) {
        mwtest::NoteMissingJudge("ffmpeg");
    } else {
        G::IViewport* viewport = Canvas()->GetViewport();
        G::ICameraController* camera = viewport->cameraController();
        VK::AVIExportParameters video;
        video.Width = canvas.width() & ~1;
        video.Height = canvas.height() & ~1;
        video.FrameRate = 10;
        video.Duration = 1;
        video.BackgroundColor = QColor(255, 255, 255);
        VK::AVIExportParameters::KeyFrame key;
        key.Position = camera->position();
        key.Target = camera->target();
        key.Up = camera->up();
        key.DisplayMode = viewport->renderSettingController()->displayMode();
        video.KeyFrames << key;
        key.Interval = 1000;
        video.KeyFrames << key;
        ASSERT_TRUE(ExportTo(video, dir.filePath("clip.avi")));
        std::string out;
        ASSERT_TRUE(TestTools::capture({"ffmpeg", "-v", "error", "-i", dir.filePath("clip.avi").toStdString(), "-frames:v",
                                        "1", dir.filePath("frame.png").toStdString()},
                                       out))
            << out;
        videoFrame = QImage(dir.filePath("frame.png"));
        ASSERT_FALSE(videoFrame.isNull());
    }

    const struct {
        const char* name;
        QImage image;
    } exports[] = {{"picture", picture}, {"video frame", videoFrame}};
    for (const auto& e : exports) {
        if (e.image.isNull())
            continue;
        SCOPED_TRACE(e.name);
        const MaskDifference d = CompareMasks(canvas, e.image);
        ASSERT_GT(d.foreground, canvas.width() * canvas.height() / 50) << "the box fills part of the canvas";
        EXPECT_LT(d.same, d.mirrored / 4) << "pixels off: " << d.same << " as exported, " << d.mirrored << " mirrored";
    }
}

} // namespace EditSpaceTest
