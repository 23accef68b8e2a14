// The edit workspace end to end on OpenGL under the test display: an open box announced as
// scene data goes through the load stage into the edit stage, then the workspace's own
// commands edit it and the saved package is read back by the package reader.
#include "graphics/tools/selection/ISelectionTools.h"
#include "CanvasModel.h"
#include "EditSpaceFixture.h"
#include "WorkspaceCanvas.h"
#include "graphics/system/ZVMRenderNode.h"
#include "io/package/MeshIOService.h"
#include "objects/Model.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/ISceneDataManager.h"
#include "app/libappcore/IWorkspacePluginManager.h"
#include "app/libappcore/MeshSceneData.h"
#include "app/libeditspace/editgraphicsview.h"
#include "app/libeditspace/editingcommands.h"
#include "app/libeditspace/editstates.h"
#include "app/libeditspace/exportoptionpanels.h"
#include "app/libeditspace/orientmodelcommand.h"
#include "app/libeditspace/planecommands.h"
#include "app/libuiframe/flyoutbase.h"
#include "app/libviewkit/meshgraphicsscene.h"
#include "app/libviewkit/progressbarpanel.h"
#include "app/libviewkit/progressbarstage.h"
#include "tests/platform/kvx/devices/GLTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVector3D>
#include <QWindow>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>

namespace EditSpaceTest {

void InstallCommandFactories() {}

using Slot = WP::WorkspacePluginEdit;

namespace {

int Faces()
{
    return AppTest::FaceCount(MainModel(), G::RegionTest::triangleSet);
}

// Edges used by one triangle only, corners welded on position; -1 without a model.
int OpenEdges()
{
    return AppTest::OpenEdgeCount(MainModel(), G::RegionTest::triangleSet);
}

bool WaitForOperation(QSignalSpy& completed, int count)
{
    return WaitFor([&] { return completed.count() >= count; }) &&
           WaitFor([] { return Canvas()->GetState() == EW::EditGraphicsView::EDITING_STATE; });
}

void Mouse(QWidget* target, QEvent::Type type, const QPoint& at, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent e(type, at, target->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &e);
}

// A left-button window drag across the canvas.
void Drag(const QPoint& from, const QPoint& to)
{
    QWidget* target = Canvas()->viewport();
    Mouse(target, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    const int steps = 6;
    for (int k = 1; k <= steps; ++k)
        Mouse(target, QEvent::MouseMove, from + (to - from) * k / steps, Qt::NoButton, Qt::LeftButton);
    Mouse(target, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    QCoreApplication::processEvents();
}

void ShowFlyout(Quarvel::Veskaro::UI::FlyoutCommand* command)
{
    QCoreApplication::processEvents();
    for (QWidget* w = command->flyout(); w && !w->isVisible(); w = w->parentWidget())
        w->show();
}

} // namespace

TEST(EditWorkspaceMilestone, LoadSelectDeleteFillSliceDecimateOrientAndSave)
{
    Workspace& w = Workspace::Get();
    G::TGSController* tgs = GetTGSCtrl(nullptr);
    KVX_SKIP_WITHOUT_GL(tgs->virtualDevice() && std::string(tgs->virtualDevice()->TypeName()) == "VirtualDeviceGLCore");
    static G::RegionTest::MaterialFactoryScope materials;
    DialogAnswers answers({});
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    w.window->resize(560, 400);
    w.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window));
    // The host makes the workspace it shows the active one; panels find the canvas through it.
    App::ApplicationService::GetInstance()->GetWorkspacePluginManager()->SetActivePlugin(w.root);
    ASSERT_TRUE(uiframe_test::WaitFor([] {
        QWindow* surface = Canvas()->viewport()->windowHandle();
        return surface && surface->isExposed();
    }));
    Canvas()->ResizeViewport();

    // The open box, announced as scene data, converted and loaded by the load stage's loader.
    const int n = 4;
    const QString obj = dir.filePath("open box.obj");
    {
        QFile file(obj);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(OpenBoxObj(n)), OpenBoxObj(n).size());
    }
    ASSERT_NE(qobject_cast<WP::LoadState*>(ActiveStage()), nullptr) << "the workspace starts in its load stage";
    auto data = std::make_shared<App::MeshSceneData>();
    data->EditMeshData()->SetMeshPath(obj);
    data->SetFileName(obj);
    App::ISceneDataManager* manager = App::ApplicationService::GetInstance()->GetSceneDataManager();
    ASSERT_TRUE(manager->AddSceneData(data, 0));
    ASSERT_TRUE(WaitFor([] { return qobject_cast<WP::EditState*>(ActiveStage()) != nullptr; }, 120000))
        << "the load stage hands over to the edit stage";
    ASSERT_NE(MainModel(), nullptr);
    EXPECT_TRUE(w.plugin->GetMeshScene()->IsSceneLoaded());
    EXPECT_EQ(w.plugin->GetLoadedScenes().size(), 1) << "the loaded scene is registered";
    const QString zvm = w.plugin->GetMeshScene()->GetActiveZvmPath();
    EXPECT_TRUE(QFileInfo(zvm).isFile()) << zvm.toStdString();
    const int imported = Faces();
    EXPECT_EQ(imported, 10 * n * n);
    EXPECT_EQ(OpenEdges(), 4 * n) << "the imported hole";
    for (int i = 0; i < 10; ++i) {
        Canvas()->Render();
        QApplication::processEvents();
    }
    // The host's central widget has no layout: the canvas is given the window's size and fits the model.
    Canvas()->resize(w.host->size());
    Canvas()->ResizeViewport();
    Canvas()->ZoomToFit();
    for (int i = 0; i < 20; ++i) {
        Canvas()->Render();
        QApplication::processEvents();
    }
    QSignalSpy completed(Canvas(), SIGNAL(MeshOperationCompleted(Zenthor::Graphics::EOperationStatus)));

    // A window selection over part of the model, then Delete: faces go, one undo restores them.
    Canvas()->SetState(EW::EditGraphicsView::EDITING_STATE);
    Canvas()->OnWindowSelection();
    const QSize size = Canvas()->viewport()->size();
    // Part of the model as projected into the canvas.
    QRectF box;
    {
        const QVector3D lo = w.plugin->GetMeshScene()->GetMinBound(), hi = w.plugin->GetMeshScene()->GetMaxBound();
        for (int i = 0; i < 8; ++i) {
            const QVector3D corner(i & 1 ? hi.x() : lo.x(), i & 2 ? hi.y() : lo.y(), i & 4 ? hi.z() : lo.z());
            const QPointF p = Canvas()->MapFromSceneF(corner);
            box = i ? box.united(QRectF(p, QSizeF(0.01, 0.01))) : QRectF(p, QSizeF(0.01, 0.01));
        }
    }
    const QRect inside = box.toAlignedRect();
    ASSERT_TRUE(QRect(QPoint(0, 0), size).contains(inside.center())) << "the model is in view";
    Drag(inside.topLeft() + QPoint(inside.width() / 8, inside.height() / 8),
         inside.topLeft() + QPoint(inside.width() * 3 / 8, inside.height() * 3 / 8));
    ASSERT_TRUE(Canvas()->HasSelection()) << "the window selection picked faces in " << inside.x() << "," << inside.y()
                                          << " " << inside.width() << "x" << inside.height() << " of "
                                          << size.width() << "x" << size.height();
    ASSERT_TRUE(w.plugin->GetCommand(Slot::SlotDelete)->onExecute(false));
    ASSERT_TRUE(WaitForOperation(completed, 1));
    EXPECT_EQ(completed.last().at(0).toInt(), 0);
    // Only the faces under the window go.
    ASSERT_TRUE(WaitFor([&] { return Faces() > 0 && Faces() < imported; }, 5000)) << "faces: " << Faces();
    ASSERT_TRUE(Canvas()->IsUndoable());
    Canvas()->OnUndo();
    ASSERT_TRUE(WaitFor([&] { return Faces() == imported; })) << "one undo step, faces: " << Faces();
    EXPECT_EQ(OpenEdges(), 4 * n);
    // The hole fill on everything (selected through the model: from the front, below the rim,
    // only the front wall is seen) closes the box.
    Canvas()->ClearSelection();
    QCoreApplication::processEvents();
    Canvas()->SetSelectionType(Zenthor::Graphics::SelectionTypeThrough);
    Canvas()->OnWindowSelection();
    Drag(QPoint(1, 1), QPoint(size.width() - 2, size.height() - 2));
    ASSERT_TRUE(Canvas()->HasSelection());
    ASSERT_TRUE(w.plugin->GetCommand(Slot::SlotHoleFill)->onExecute(false));
    ASSERT_TRUE(WaitForOperation(completed, 2));
    EXPECT_EQ(completed.last().at(0).toInt(), 0);
    ASSERT_TRUE(WaitFor([] { return OpenEdges() == 0; })) << "the hole is closed, open edges: " << OpenEdges();
    EXPECT_GT(Faces(), imported);
    Canvas()->ClearSelection();
    Canvas()->SetSelectionType(Zenthor::Graphics::SelectionTypeVisible);
    QCoreApplication::processEvents();
    // A slice with fill through the closed box keeps half of it, closed.
    const float height = w.plugin->GetMeshScene()->GetMaxBound().z() - w.plugin->GetMeshScene()->GetMinBound().z();
    auto* slice = qobject_cast<EW::SliceCommand*>(w.plugin->GetCommand(Slot::SlotSlice));
    ASSERT_NE(slice, nullptr);
    slice->action()->trigger();
    ShowFlyout(slice);
    ASSERT_NE(slice->planeTool(), nullptr);
    ASSERT_TRUE(slice->panel()->Fill());
    ASSERT_TRUE(slice->onExecute());
    ASSERT_TRUE(WaitForOperation(completed, 3));
    EXPECT_EQ(completed.last().at(0).toInt(), 0);
    EXPECT_NEAR(w.plugin->GetMeshScene()->GetMaxBound().z() - w.plugin->GetMeshScene()->GetMinBound().z(),
                height / 2, 1e-3)
        << "half the box is left";
    EXPECT_EQ(OpenEdges(), 0) << "the filled cut leaves no open boundary";
    if (slice->isActive())
        slice->onFinalize();

    // The decimation panel, asked for half the faces, halves them.
    {
        const int sliced = Faces();
        auto* decimate = qobject_cast<EW::DecimateModelCommand*>(w.plugin->GetCommand(Slot::SlotDecimate));
        ASSERT_NE(decimate, nullptr);
        decimate->action()->trigger();
        ShowFlyout(decimate);
        ASSERT_TRUE(decimate->isActive());
        auto* target = decimate->panel()->facePanel()->findChild<QLineEdit*>(QStringLiteral("lineeditFaceCount"));
        auto* range = decimate->panel()->facePanel()->findChild<QLabel*>(QStringLiteral("labelTotalFaces"));
        ASSERT_TRUE(target && range);
        EXPECT_EQ(range->text(), QStringLiteral("(1 to %1)").arg(sliced)) << "the panel counts the canvas's faces";
        EXPECT_EQ(target->text(), QString::number(sliced));
        target->setText(QString::number(sliced / 2));
        EXPECT_DOUBLE_EQ(decimate->panel()->DecimationLevel(), 0.5);
        QSignalSpy counted(w.plugin->GetMeshScene(), &App::ViewKit::MeshGraphicsScene::TriangleCountChanged);
        ASSERT_TRUE(decimate->onExecute());
        ASSERT_TRUE(WaitForOperation(completed, 4));
        EXPECT_EQ(completed.last().at(0).toInt(), 0);
        // The document tells the count once the scene has taken the faces, and the panel
        // proposes what is left.
        if (counted.isEmpty()) {
            ASSERT_TRUE(counted.wait(5000));
        }
        EXPECT_LT(Faces(), sliced);
        EXPECT_EQ(counted.last().at(0).toULongLong(), w.plugin->GetMeshScene()->GetTriangleCount());
        EXPECT_EQ(target->text(), QLocale::system().toString(qlonglong(w.plugin->GetMeshScene()->GetTriangleCount())));
        EXPECT_NEAR(double(Faces()), sliced / 2.0, sliced * 0.1) << "half the faces are left";
        EXPECT_EQ(OpenEdges(), 0) << "still closed";
        if (decimate->isActive())
            decimate->onFinalize();
    }

    // An applied quarter turn about x marks the scene, so closing asks to save.
    const QVector3D upright = w.plugin->GetMeshScene()->GetMaxBound() - w.plugin->GetMeshScene()->GetMinBound();
    const QVector3D turned(upright.x(), upright.z(), upright.y());
    ASSERT_GT(std::abs(upright.y() - upright.z()), 0.5f) << "the turn shows in the extents";
    w.plugin->GetMeshScene()->SetIsSceneModified(false);
    EXPECT_TRUE(w.plugin->CanClose(true)) << "nothing to save, nothing asked";
    auto* orient = qobject_cast<EW::OrientModelCommand*>(w.plugin->GetCommand(Slot::SlotOrientModel));
    ASSERT_NE(orient, nullptr);
    orient->action()->trigger();
    ASSERT_TRUE(orient->isActive());
    ShowFlyout(orient);
    auto* turn = orient->content()->findChild<QToolButton*>(QStringLiteral("rotateAlongRight_button"));
    ASSERT_NE(turn, nullptr);
    turn->click();
    ASSERT_TRUE(orient->onExecute(false));
    EXPECT_TRUE(w.plugin->GetMeshScene()->IsSceneModified());
    {
        const QVector3D shown = w.plugin->GetMeshScene()->GetMaxBound() - w.plugin->GetMeshScene()->GetMinBound();
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(shown[c], turned[c], 1e-3) << "axis " << c;
    }

    // Quit: the save question, answered Save, writes the package and lets the window close.
    QByteArray before;
    {
        QFile file(zvm);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        before = file.readAll();
    }
    {
        DialogAnswers save({VK::DialogResultYes});
        EXPECT_TRUE(w.plugin->CanClose(true));
        ASSERT_EQ(save.buttons.size(), 1) << "one question, the save question";
        EXPECT_TRUE(save.buttons[0].contains(QStringLiteral("Save")));
    }
    EXPECT_FALSE(w.plugin->GetMeshScene()->IsSceneModified());
    QByteArray after;
    {
        QFile file(zvm);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        after = file.readAll();
    }
    EXPECT_NE(after, before) << "the package was rewritten";

    // The package reader opens it with the edited faces.
    Zenthor::IO::LoadResult loaded = Zenthor::IO::GetMeshIOService()->LoadMeshSynchronously(zvm.toStdWString());
    ASSERT_NE(loaded.model, nullptr) << loaded.report.failure;
    std::unique_ptr<Zenthor::Objects::Model> package = std::move(loaded.model);
    EXPECT_EQ(int(package->faceCount()), Faces());
    // Its full-resolution faces placed by its matrix: the turned extents, and still closed.
    {
        typedef std::array<float, 3> P;
        std::map<std::pair<P, P>, int> uses;
        QVector3D lo(1e30f, 1e30f, 1e30f), hi(-1e30f, -1e30f, -1e30f);
        for (Zenthor::Objects::Group* group : package->groups) {
            auto* node = dynamic_cast<Zenthor::Objects::Node*>(group);
            if (!node || node->lodLevel < Zenthor::Objects::kFullResolutionLod)
                continue;
            Zenthor::Objects::RawMesh& mesh = node->mesh;
            for (size_t i = 0; i < mesh.positionsSize(); ++i) {
                const auto placed = package->worldMatrix.TransformPoint(mesh.positionAt(i));
                const QVector3D p(placed.x, placed.y, placed.z);
                for (int c = 0; c < 3; ++c) {
                    lo[c] = std::min(lo[c], p[c]);
                    hi[c] = std::max(hi[c], p[c]);
                }
            }
            for (size_t t = 0; t + 2 < mesh.indicesSize(); t += 3)
                for (int k = 0; k < 3; ++k) {
                    const auto& a = mesh.positionAt(mesh.indexAt(t + k));
                    const auto& b = mesh.positionAt(mesh.indexAt(t + (k + 1) % 3));
                    const P pa{a.x, a.y, a.z}, pb{b.x, b.y, b.z};
                    ++uses[pa < pb ? std::make_pair(pa, pb) : std::make_pair(pb, pa)];
                }
        }
        ASSERT_FALSE(uses.empty()) << "no full-resolution faces in the package";
        int open = 0;
        for (const auto& e : uses)
            open += e.second == 1;
        EXPECT_EQ(open, 0) << "open edges in the saved model";
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(hi[c] - lo[c], turned[c], 1e-3) << "saved extent on axis " << c;
    }
}

} // namespace EditSpaceTest
