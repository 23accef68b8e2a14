// The canvas end to end on OpenGL 3.3 (Mesa's software renderer under the test display), in a
// main window: the mesh loader imports a generated open box through the real converter, the
// window shows it over the background gradient, a window drag highlights what it encloses,
// Ctrl+F closes the hole with undo and redo, the OBJ export is closed (judged by an outside
// program), a saved fill survives reopening, and a save that cannot be written keeps the old
// package and the unsaved state.
#include "MeshGraphicsViewFixture.h"
#include "tests/app/libviewkit/MeshGraphicsSceneFixture.h"

#include "meshloader.h"
#include "taskdialog.h"

#include "app/libappcore/ISceneDataManager.h"
#include "app/libappcore/MeshSceneData.h"
#include "app/libuiframe/mainwindow.h"
#include "app/libviewkit/exportparameters.h"
#include "graphics/tools/selection/ISelectionTools.h"
#include "tests/OutsideJudge.h"
#include "tests/app/CanvasMeshes.h"
#include "tests/platform/kvx/devices/GLTestSupport.h"

#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QProcess>
#include <QScreen>
#include <QWindow>

#include <unistd.h>

#include <array>
#include <cmath>
#include <map>

using namespace CanvasTest;
using VK::MeshGraphicsView;
namespace App = Quarvel::Halvestra::Tarnquist::Application;

namespace CanvasTest {
HookedToolsController* HookedToolsController::instance = nullptr;
}

namespace {

bool glReady = false;

class MilestoneEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        glReady = StartOnOpenGL();
        App::ApplicationService::GetInstance()->GetLoaderPluginManager()->Initialize();
    }
};

const ::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new MilestoneEnvironment);

// Edges of the model's triangles that only one triangle uses (corners welded on position).
int boundaryEdges(KVX::Graphics::ZVMRenderNode* model)
{
    return AppTest::OpenEdgeCount(model, G::RegionTest::triangleSet);
}

int distanceOf(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

// An outside count of an OBJ file's faces and of its edges used by one face only (corners
// welded on their written position): "faces boundary", or empty when the judge is missing.
const char* const kEdgeCounter = R"(
import sys
from collections import Counter
verts, edges, faces = [], Counter(), 0
for line in open(sys.argv[1], encoding='utf-8', errors='replace'):
    parts = line.split()
    if not parts:
        continue
    if parts[0] == 'v':
        verts.append(tuple(round(float(c), 5) for c in parts[1:4]))
    elif parts[0] == 'f':
        ids = []
        for token in parts[1:]:
            i = int(token.split('/')[0])
            ids.append(verts[i - 1 if i > 0 else len(verts) + i])
        faces += 1
        for k in range(len(ids)):
            a, b = ids[k], ids[(k + 1) % len(ids)]
            edges[(min(a, b), max(a, b))] += 1
print(faces, sum(1 for n in edges.values() if n == 1))
)";

QString judgeObj(const QString& file)
{
    const QString python = QStringLiteral("/usr/bin/python3");
    if (!QFileInfo(python).isExecutable())
        return QString();
    QProcess judge;
    judge.start(python, {QStringLiteral("-c"), QString::fromLatin1(kEdgeCounter), file});
    if (!judge.waitForFinished(60000) || judge.exitStatus() != QProcess::NormalExit || judge.exitCode() != 0)
        return QStringLiteral("judge failed: ") + QString::fromUtf8(judge.readAllStandardError());
    return QString::fromUtf8(judge.readAllStandardOutput()).trimmed();
}

struct CanvasMilestone : ::testing::Test {
    QTemporaryDir dir;
    G::TGSController* tgs = nullptr;
    std::unique_ptr<G::RegionTest::MaterialFactoryScope> materials;
    std::unique_ptr<Quarvel::Halvestra::UI::MainWindow> window;
    std::unique_ptr<VK::MeshGraphicsScene> scene;
    MeshGraphicsView* view = nullptr; // owned by the window
    std::unique_ptr<VK::MeshLoader> loader;
    std::unique_ptr<doc_test::Recorder> recorder;
    QStringList completions;
    int dialogs = 0;
    int serial = 0;
    QTimer syncTimer;

    void SetUp() override
    {
        KVX_SKIP_WITHOUT_GL(glReady);
        ASSERT_TRUE(dir.isValid());
        tgs = GetTGSCtrl(nullptr);
        ASSERT_NE(HookedToolsController::instance, nullptr);
        HookedToolsController::instance->clearHooks(); // the graphics system's own tools
        materials.reset(new G::RegionTest::MaterialFactoryScope);
        window.reset(new Quarvel::Halvestra::UI::MainWindow);
        scene.reset(new VK::MeshGraphicsScene(nullptr));
        view = new MeshGraphicsView(scene.get(), nullptr, false);
        window->setCentralWidget(view);
        recorder.reset(new doc_test::Recorder(*scene));
        loader.reset(new VK::MeshLoader(*window, *view, 0));
        loader->ConnectSignalSlots(true);
        VK::TaskDialog::SetRunFunction([this](VK::TaskDialog&) {
            ++dialogs;
            return 1;
        });
        QObject::connect(loader.get(), &VK::MeshLoader::MeshLoadingCompleted,
                         [this](QString id, IO::MeshStatus s) { completions << QString("%1 %2").arg(id).arg(int(s)); });
        // What a canvas render does before drawing, between the frames the test asks for.
        QObject::connect(&syncTimer, &QTimer::timeout, [] {
            if (G::ZvmScene* main = doc_test::mainScene())
                main->syncChanges();
        });
        syncTimer.start(5);
    }
    void TearDown() override
    {
        syncTimer.stop();
        VK::TaskDialog::SetRunFunction(nullptr);
        loader.reset();
        if (window)
            window->hide();
        if (tgs && tgs->mainScene()) {
            doc_test::waitUntil([] { return doc_test::mainScene()->taskCount() == 0; });
        }
        recorder.reset();
        window.reset();
        scene.reset();
        if (tgs && tgs->mainScene()) {
            tgs->mainScene()->unloadAllModels();
            tgs->mainScene()->syncChanges();
        }
        IO::GetMeshIOService()->CloseCurrentlyLoadedMesh();
    }

    // Announces a mesh file as the scene-data manager does; true once the loader has reported.
    bool announce(const QString& file)
    {
        auto data = std::make_shared<App::MeshSceneData>();
        data->EditMeshData()->SetMeshPath(file);
        data->SetFileName(QString("%1#%2").arg(file).arg(++serial));
        App::ISceneDataManager* manager = App::ApplicationService::GetInstance()->GetSceneDataManager();
        const int before = completions.size();
        manager->AddSceneData(data, 0);
        const QString id = data->GetId();
        manager->RemoveSceneData(id, 0);
        return doc_test::waitUntil([&] { return completions.size() > before; }, 120000);
    }
    KVX::Graphics::ZVMRenderNode* model() { return doc_test::mainScene()->getMainModel(); }

    // Frames for the given time (the camera's flights end in it).
    void renderFor(int milliseconds)
    {
        uiframe_test::WaitFor(
            [&] {
                view->Render();
                return false;
            },
            milliseconds);
    }
    QImage grab()
    {
        for (int i = 0; i < 5; ++i) {
            view->Render();
            QApplication::processEvents();
        }
        return QGuiApplication::primaryScreen()
            ->grabWindow(view->viewport()->winId())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
    // The model's bounding box as projected into the canvas.
    QRect projectedBox()
    {
        const QVector3D lo = scene->GetMinBound(), hi = scene->GetMaxBound();
        QRectF box;
        for (int i = 0; i < 8; ++i) {
            const QVector3D corner(i & 1 ? hi.x() : lo.x(), i & 2 ? hi.y() : lo.y(), i & 4 ? hi.z() : lo.z());
            const QPointF p = view->MapFromSceneF(corner);
            box = i ? box.united(QRectF(p, QSizeF(0.01, 0.01))) : QRectF(p, QSizeF(0.01, 0.01));
        }
        return box.toAlignedRect();
    }
    void mouse(QEvent::Type type, const QPoint& at, Qt::MouseButtons held)
    {
        QMouseEvent e(type, at, view->viewport()->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &e);
    }
    // A left-button window drag from one pixel of the canvas to another.
    void drag(const QPoint& from, const QPoint& to)
    {
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        const int steps = 6;
        for (int k = 1; k <= steps; ++k) {
            QMouseEvent e(QEvent::MouseMove, from + (to - from) * k / steps,
                          view->viewport()->mapToGlobal(from + (to - from) * k / steps), Qt::NoButton, Qt::LeftButton,
                          Qt::NoModifier);
            QApplication::sendEvent(view->viewport(), &e);
        }
        QMouseEvent release(QEvent::MouseButtonRelease, to, view->viewport()->mapToGlobal(to), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &release);
    }
    void control(int key)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier);
        QApplication::sendEvent(view, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::ControlModifier);
        QApplication::sendEvent(view, &release);
    }
    bool waitForEdges(int open, int milliseconds = 20000)
    {
        return doc_test::waitUntil([&] { return boundaryEdges(model()) == open; }, milliseconds);
    }
};

} // namespace

TEST_F(CanvasMilestone, ImportShowSelectFillUndoExportSaveAndFailedSave)
{
    // The package is made in a folder of its own, which the last step makes unwritable.
    const int n = 4;
    ASSERT_TRUE(QDir(dir.path()).mkpath("box folder"));
    const QString folder = dir.filePath("box folder");
    const QString obj = folder + "/open box.obj";
    const QString zvm = folder + "/open box.zvm";
    ASSERT_TRUE(doc_test::writeFile(obj, AppTest::OpenBoxObj(n)));

    window->resize(480, 360);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_TRUE(uiframe_test::WaitFor([&] {
        QWindow* surface = view->viewport()->windowHandle();
        return surface && surface->isExposed();
    }));
    view->ResizeViewport();

    // The loader converts the OBJ with the real converter beside the test programs and loads it.
    ASSERT_TRUE(announce(obj));
    ASSERT_EQ(completions.size(), 1);
    EXPECT_TRUE(completions[0].endsWith(" 8")) << completions[0].toStdString();
    EXPECT_EQ(dialogs, 0);
    ASSERT_TRUE(QFileInfo(zvm).isFile());
    ASSERT_NE(model(), nullptr);
    EXPECT_EQ(scene->GetActiveZvmPath(), zvm);
    EXPECT_EQ(boundaryEdges(model()), 4 * n) << "the imported hole";

    // The window: the model inside its projected box, only the gradient outside it. The load
    // showed the tool bars and the ground shadow; the picture is of the model alone.
    view->HideCanvasWidgets(false);
    const QColor top(200, 30, 30), centre(30, 200, 30), bottom(30, 30, 200);
    view->GetViewport()->renderSettingController()->setBackgroundColor(
        Zenthor::Objects::Color3(top.redF(), top.greenF(), top.blueF()),
        Zenthor::Objects::Color3(centre.redF(), centre.greenF(), centre.blueF()),
        Zenthor::Objects::Color3(bottom.redF(), bottom.greenF(), bottom.blueF()));
    renderFor(1500);
    const QImage picture = grab();
    const QSize size = view->viewport()->size();
    ASSERT_EQ(picture.size(), size);
    const QRect inside = projectedBox();
    ASSERT_TRUE(QRect(QPoint(0, 0), size).contains(inside.center())) << "the model is in view";
    {
        const QRect margin = inside.adjusted(-3, -3, 3, 3);
        int outside = 0, gradientLike = 0, modelPixels = 0, insideCount = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                const QRgb p = picture.pixel(x, y);
                if (!margin.contains(x, y)) {
                    ++outside;
                    const bool ok = y < 20 ? qRed(p) > qBlue(p) : y > size.height() - 20 ? qBlue(p) > qRed(p) : true;
                    gradientLike += ok && distanceOf(p, picture.pixel(std::min(size.width() - 1, x + 1), y)) < 24;
                } else if (inside.contains(x, y)) {
                    ++insideCount;
                    modelPixels += distanceOf(p, picture.pixel(0, y)) > 60;
                }
            }
        ASSERT_GT(outside, 0);
        EXPECT_EQ(gradientLike, outside) << "nothing of the model outside its box";
        EXPECT_GT(modelPixels, insideCount / 10) << "the model fills its box";
    }

    // A window drag over part of the model highlights the faces it encloses: all of the
    // rectangle, and beyond it at most the faces crossing its edges (picking takes every
    // face the rectangle meets), one side square of the model wide.
    view->SetState("Editing");
    view->OnWindowSelection();
    const QImage unselected = grab();
    const QRect part(inside.left() + inside.width() / 8, inside.top() + inside.height() / 8, inside.width() / 2,
                     inside.height() / 2);
    drag(part.topLeft(), part.bottomRight());
    EXPECT_TRUE(view->HasSelection());
    {
        const QImage highlighted = grab();
        ASSERT_EQ(highlighted.size(), unselected.size());
        const int square = inside.width() / n + 2;
        const QRect crossing = part.adjusted(-square, -square, square, square);
        int unchangedInside = 0, changedBeyond = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                const bool changed = distanceOf(highlighted.pixel(x, y), unselected.pixel(x, y)) > 30;
                if (part.contains(x, y))
                    unchangedInside += !changed;
                else if (!crossing.contains(x, y))
                    changedBeyond += changed;
            }
        EXPECT_LT(unchangedInside, part.width() * part.height() / 50) << "the enclosed faces are highlighted";
        EXPECT_EQ(changedBeyond, 0) << "nothing away from the rectangle is";
    }

    // Ctrl+F on everything (selected through the model, the hole's far rim too) closes the
    // hole; Ctrl+Z reopens it, Ctrl+Y closes it again.
    view->SetSelectionType(G::SelectionTypeThrough);
    drag(QPoint(1, 1), QPoint(size.width() - 2, size.height() - 2));
    ASSERT_TRUE(view->HasSelection());
    QList<int> completed;
    QObject::connect(view, &MeshGraphicsView::MeshOperationCompleted, view,
                     [&completed](G::EOperationStatus s) { completed << int(s); });
    control(Qt::Key_F);
    ASSERT_TRUE(doc_test::waitUntil([&] { return !completed.isEmpty(); }, 60000));
    EXPECT_EQ(completed.first(), int(G::StatusOk));
    ASSERT_TRUE(waitForEdges(0)) << "the hole is closed, open edges: " << boundaryEdges(model());
    EXPECT_TRUE(view->IsUndoable());
    control(Qt::Key_Z);
    ASSERT_TRUE(waitForEdges(4 * n)) << "undo reopens it, open edges: " << boundaryEdges(model());
    control(Qt::Key_Y);
    ASSERT_TRUE(waitForEdges(0)) << "redo closes it, open edges: " << boundaryEdges(model());
    EXPECT_TRUE(scene->IsSceneModified());

    // Export type 0 writes an OBJ that an outside count finds closed.
    const QString exported = dir.filePath("closed box.obj");
    VK::OBJExportParameters objExport;
    objExport.FilePath(exported);
    recorder->log.clear();
    scene->Export(&objExport, view);
    ASSERT_TRUE(doc_test::waitUntil([&] { return recorder->count("exported ") > 0; }, 60000));
    EXPECT_EQ(recorder->log.filter("exported "), QStringList({"exported 11"}));
    ASSERT_TRUE(QFileInfo(exported).isFile());
    const QString judged = judgeObj(exported);
    if (!judged.isEmpty())
        EXPECT_EQ(judgeObj(obj), QString("%1 %2").arg(10 * n * n).arg(4 * n)) << "the count sees the imported hole";
    if (judged.isEmpty()) {
        mwtest::NoteMissingJudge("/usr/bin/python3 (counts the exported OBJ's open edges)");
    } else {
        const QStringList counts = judged.split(' ');
        ASSERT_EQ(counts.size(), 2) << judged.toStdString();
        EXPECT_GT(counts[0].toInt(), 10 * n * n) << "the five sides and the fill";
        EXPECT_EQ(counts[1], "0") << "no boundary edges in the export";
    }

    // Save, reset and reopen through the loader: the fill is in the package.
    const int filledFaces = [&] {
        int faces = 0;
        for (const auto& cell : model()->GetSubRenderNodes())
            faces += int(G::RegionTest::triangleSet(cell.get()).size());
        return faces;
    }();
    EXPECT_GT(filledFaces, 10 * n * n);
    recorder->log.clear();
    scene->Save(nullptr);
    EXPECT_EQ(recorder->log, QStringList({"save started", "saved 11"}));
    EXPECT_FALSE(scene->IsSceneModified());
    scene->Reset();
    ASSERT_EQ(model(), nullptr);
    completions.clear();
    ASSERT_TRUE(announce(zvm));
    ASSERT_EQ(completions.size(), 1);
    EXPECT_TRUE(completions[0].endsWith(" 8")) << completions[0].toStdString();
    ASSERT_NE(model(), nullptr);
    EXPECT_EQ(boundaryEdges(model()), 0) << "the reopened package keeps the fill";
    int reopenedFaces = 0;
    for (const auto& cell : model()->GetSubRenderNodes())
        reopenedFaces += int(G::RegionTest::triangleSet(cell.get()).size());
    EXPECT_EQ(reopenedFaces, filledFaces);

    // A Save into a folder that cannot be written keeps the old package and the unsaved state.
    // The tests may run as root, whom file modes do not stop: then the folder moves aside and
    // a plain file takes its name, so that nothing can be created under the package's path.
    const QByteArray before = doc_test::readFile(zvm);
    ASSERT_FALSE(before.isEmpty());
    const bool root = ::geteuid() == 0;
    const QString kept = root ? dir.filePath("box folder kept") : folder;
    if (root) {
        ASSERT_TRUE(QDir(dir.path()).rename("box folder", "box folder kept"));
        ASSERT_TRUE(doc_test::writeFile(folder, "not a folder"));
    } else {
        ASSERT_TRUE(QFile::setPermissions(zvm, QFile::ReadOwner));
        ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    }
    scene->SetIsSceneModified(true);
    recorder->log.clear();
    scene->Save(nullptr);
    ASSERT_EQ(recorder->log.size(), 2) << recorder->log.join(", ").toStdString();
    EXPECT_EQ(recorder->log[0], "save started");
    EXPECT_NE(recorder->log[1], "saved 11");
    EXPECT_TRUE(scene->IsSceneModified());
    EXPECT_EQ(scene->GetActiveZvmPath(), zvm);
    EXPECT_EQ(doc_test::readFile(kept + "/open box.zvm"), before);
    if (!root) {
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::setPermissions(zvm, QFile::ReadOwner | QFile::WriteOwner);
    }
}
