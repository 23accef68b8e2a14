// The editing commands on the workspace's canvas: which tool each runs with which settings,
// their enabling, and the geometry they leave behind.
#include "EditSpaceFixture.h"
#include "graphics/system/Utils/MeshUtils.h"
#include "graphics/system/ZVMRenderNode.h"
#include "graphics/tools/IEditTools.h"
#include "graphics/tools/ToolsController.h"
#include "graphics/tools/ZvmDecimationTool.h"
#include "graphics/tools/ZvmSelectionSet.h"
#include "graphics/tools/selection/ZvmSelectionManager.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/IWorkspacePluginManager.h"
#include "app/libeditspace/editgraphicsview.h"
#include "app/libeditspace/editingcommands.h"
#include "app/libeditspace/exportoptionpanels.h"
#include "app/libeditspace/planecommands.h"
#include "app/libmanipkit/CompositeWidgets.h"
#include "app/libuiframe/flyoutbase.h"
#include "app/libviewkit/meshgraphicsscene.h"
#include "app/libviewkit/slicetool.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>

#include <array>
#include <cmath>
#include <map>
#include <typeinfo>

namespace EditSpaceTest {

void InstallCommandFactories() {}

namespace EW = Quarvel::Veskaro::EditWorkspace;
namespace G = Zenthor::Graphics;
using KVX::Objects::AutoPtr;
using Slot = WP::WorkspacePluginEdit;

namespace {

AutoPtr<KVX::Graphics::ZVMRenderNode>& Loaded()
{
    static AutoPtr<KVX::Graphics::ZVMRenderNode> model;
    return model;
}

// The model's one cell and its face count when loaded.
AutoPtr<KVX::Graphics::ZvmSubRenderNode>& LoadedCell()
{
    static AutoPtr<KVX::Graphics::ZvmSubRenderNode> cell;
    return cell;
}
int& LoadedFaces()
{
    static int faces = 0;
    return faces;
}

// Replaces the scene's model by one cell holding the mesh.
void LoadMesh(const G::RegionTest::MeshSpec& spec, float size)
{
    UnloadModels();
    Loaded() = AutoPtr<KVX::Graphics::ZVMRenderNode>();
    G::TGSController* tgs = GetTGSCtrl(nullptr);
    static G::RegionTest::MaterialFactoryScope materials;
    AutoPtr<KVX::Graphics::ZVMRenderNode>& model = Loaded();
    model = AutoPtr<KVX::Graphics::ZVMRenderNode>(new KVX::Graphics::ZVMRenderNode(1));
    model->World(new KVX::Graphics::OctreeWorld(KVX::Objects::SBox3(-1, -1, -1, size, size, size), model.get()));
    AutoPtr<KVX::Graphics::ZvmSubRenderNode> cell(
        new KVX::Graphics::ZvmSubRenderNode(Quarvel::Dorimund::Common::ZVUUID(), Zenthor::Objects::OctreeCellAdress()));
    cell->AddLodMesh(G::RegionTest::makeMesh(spec).get(), 15);
    cell->MaterialInst(G::RegionTest::material(L"M").get());
    model->AddChild(cell.get());
    LoadedCell() = cell;
    LoadedFaces() = int(spec.tris.size() / 3);
    model->GetBorderInfo()->SetInitialized(true);
    tgs->mainScene()->addSceneItem(model.get(), G::Models);
    tgs->mainScene()->syncChanges();
    Workspace::Get().plugin->GetMeshScene()->LoadFromResourceManager();
}

// A closed box from (0, 0, 0) to (10, 10, 10); with openTop its two top triangles are missing.
G::RegionTest::MeshSpec Box(bool openTop)
{
    G::RegionTest::MeshSpec spec;
    spec.xyz = {0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0, 0, 0, 10, 10, 0, 10, 10, 10, 10, 0, 10, 10};
    spec.tris = {0, 2, 1, 0, 3, 2, 0, 1, 5, 0, 5, 4, 1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7};
    if (!openTop)
        spec.tris.insert(spec.tris.end(), {4, 5, 6, 4, 6, 7});
    return spec;
}

// A flat grid of n x m squares, two triangles each, in the plane z = 0.
G::RegionTest::MeshSpec Grid(int n, int m)
{
    G::RegionTest::MeshSpec spec;
    for (int j = 0; j <= m; ++j)
        for (int i = 0; i <= n; ++i)
            spec.xyz.insert(spec.xyz.end(), {float(i), float(j), 0.f});
    for (int j = 0; j < m; ++j)
        for (int i = 0; i < n; ++i) {
            const unsigned a = unsigned(j * (n + 1) + i), b = a + 1, c = a + unsigned(n + 1), d = c + 1;
            spec.tris.insert(spec.tris.end(), {a, b, d, a, d, c});
        }
    return spec;
}

EW::EditGraphicsView* Canvas()
{
    return qobject_cast<EW::EditGraphicsView*>(Workspace::Get().plugin->GetMeshView());
}

// Selects every face of the model's cells and lets the queued state change arrive.
void SelectAll()
{
    G::IViewport* viewport = Canvas()->GetViewport();
    auto* manager = dynamic_cast<G::ZvmSelectionManager*>(viewport->selectionManager());
    ASSERT_NE(manager, nullptr);
    GetTGSCtrl(nullptr)->mainScene()->syncChanges();
    AutoPtr<KVX::Graphics::ZVMRenderNode> model = GetTGSCtrl(nullptr)->mainScene()->getMainModelInternal();
    ASSERT_TRUE(model);
    for (const auto& sub : model->GetSubRenderNodes()) {
        auto* cell = KVX::Objects::InterfaceCast<KVX::Graphics::GeometryNode>(sub.get());
        if (!cell)
            continue;
        Zenthor::Objects::Vector3<float> a, b, c;
        for (int f = 0; G::Utils::GetFacetVertices(sub.get(), f, a, b, c); ++f)
            manager->ProcessResult(cell, f, false);
    }
    ASSERT_TRUE(manager->HasSelection());
    emit Canvas()->GetScene()->SelectionAdded();
    QCoreApplication::processEvents();
}

void ClearSelection()
{
    Canvas()->ClearSelection();
    QCoreApplication::processEvents();
}

// Records the tools handed to the canvas, with the settings read when they were handed over.
struct HandOvers {
    HandOvers()
    {
        EW::SetToolHandOverObserver([this](G::IMeshTool* tool) {
            tools << QString::fromLatin1(typeid(*tool).name());
            if (auto* fill = dynamic_cast<G::IFillTool*>(tool))
                fillTypes << int(fill->GetFillType());
            if (auto* slice = dynamic_cast<G::ISliceTool*>(tool)) {
                sliceFills << int(slice->FillType());
                planes << slice->CutPlane();
            }
            if (auto* extrude = dynamic_cast<G::IExtrudeTool*>(tool)) {
                endTypes << int(extrude->GetExtrudeEndType());
                points << extrude->GetExtrudePoint();
                fills << extrude->GetFillExtrusion();
            }
            if (auto* decimation = dynamic_cast<G::IDecimationTool*>(tool))
                preserve << decimation->PreserveTexture();
        });
    }
    ~HandOvers() { EW::SetToolHandOverObserver(nullptr); }
    QStringList tools;
    QList<int> fillTypes, sliceFills, endTypes;
    QList<bool> fills, preserve;
    QList<Zenthor::Objects::Plane3<float>> planes;
    QList<Zenthor::Objects::Vector3<float>> points;
};

template <class W>
W* Child(EW::ExtrudeCommand* command, const char* name)
{
    W* widget = command->panel()->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// Shows a command's flyout as its tool button would: the frame and the window around it.
void ShowFlyout(Quarvel::Veskaro::UI::FlyoutCommand* command)
{
    // The tool button's own queued click handling comes first.
    QCoreApplication::processEvents();
    for (QWidget* w = command->flyout(); w && !w->isVisible(); w = w->parentWidget())
        w->show();
}

void HideFlyout(Quarvel::Veskaro::UI::FlyoutCommand* command)
{
    if (QWidget* frame = command->flyout())
        if (frame->parentWidget())
            frame->parentWidget()->hide();
}

bool WaitForOperation(QSignalSpy& completed, int count = 1)
{
    // Tool reports reach the canvas at the scene's synchronisations.
    return uiframe_test::WaitFor(
        [&] {
            if (G::TGSController* tgs = GetTGSCtrl(nullptr))
                tgs->mainScene()->syncChanges();
            return completed.count() >= count;
        },
        20000);
}

// Edges of the model used by one face only, matched by corner positions across cells.
int OpenEdges()
{
    GetTGSCtrl(nullptr)->mainScene()->syncChanges();
    AutoPtr<KVX::Graphics::ZVMRenderNode> model = GetTGSCtrl(nullptr)->mainScene()->getMainModelInternal();
    if (!model)
        return -1;
    using Key = std::array<long, 3>;
    auto key = [](const Zenthor::Objects::Vector3<float>& v) {
        return Key{std::lround(v.x * 1000), std::lround(v.y * 1000), std::lround(v.z * 1000)};
    };
    std::map<std::pair<Key, Key>, int> uses;
    for (const auto& sub : model->GetSubRenderNodes()) {
        Zenthor::Objects::Vector3<float> p[3];
        for (int f = 0; G::Utils::GetFacetVertices(sub.get(), f, p[0], p[1], p[2]); ++f)
            for (int e = 0; e < 3; ++e) {
                Key a = key(p[e]), b = key(p[(e + 1) % 3]);
                if (a == b)
                    continue;
                if (b < a)
                    std::swap(a, b);
                ++uses[{a, b}];
            }
    }
    int open = 0;
    for (const auto& u : uses)
        open += u.second == 1 ? 1 : 0;
    return open;
}

// The model's face count once the scene has taken the last change.
quint64 Faces()
{
    GetTGSCtrl(nullptr)->mainScene()->syncChanges();
    return Canvas()->GetScene()->GetTriangleCount();
}

QStringList StatusTexts()
{
    QStringList texts;
    for (const Status& s : Workspace::Get().window->statuses)
        texts << s.text;
    return texts;
}

class EditingCommands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureEditStage();
        ASSERT_NE(Canvas(), nullptr);
        Canvas()->SetState(EW::EditGraphicsView::EDITING_STATE);
        // Flyouts show only inside a visible workspace; panels find the canvas as the active one.
        Workspace::Get().window->show();
        Workspace::Get().plugin->GetWorkspaceWidget()->show();
        App::ApplicationService::GetInstance()->GetWorkspacePluginManager()->SetActivePlugin(Workspace::Get().root);
        Workspace::Get().window->statuses.clear();
    }
    void TearDown() override { ClearSelection(); }
    template <class T>
    T* command(int slot)
    {
        return qobject_cast<T*>(Workspace::Get().plugin->GetCommand(slot));
    }
};

} // namespace

TEST_F(EditingCommands, ImmediateCommandsFollowTheSelectionAndHandOverTheirOwnTool)
{
    LoadMesh(Box(true), 11);
    struct Case {
        int slot;
        const char* tool;
    };
    const Case cases[] = {{Slot::SlotDelete, "FaceDeletion"}, {Slot::SlotHoleFill, "HoleFill"},
                          {Slot::SlotSmoothBoundary, "SmoothBoundary"}, {Slot::SlotSmooth, "Smoother"},
                          {Slot::SlotSubdivide, "Subdivider"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        Quarvel::Veskaro::UI::CommandBase* cmd = Workspace::Get().plugin->GetCommand(c.slot);
        ASSERT_NE(cmd, nullptr);
        EXPECT_EQ(cmd->parent(), Workspace::Get().plugin);
        ClearSelection();
        emit Workspace::Get().plugin->stateChanged();
        EXPECT_FALSE(cmd->action()->isEnabled());
        SelectAll();
        EXPECT_TRUE(cmd->action()->isEnabled());
    }
    // Outside the Editing state the canvas runs nothing: no tool is handed over.
    HandOvers seen;
    Canvas()->SetState(EW::EditGraphicsView::VIEWING_STATE);
    EXPECT_FALSE(Workspace::Get().plugin->GetCommand(Slot::SlotDelete)->onExecute(false));
    EXPECT_TRUE(seen.tools.isEmpty());
    Canvas()->SetState(EW::EditGraphicsView::EDITING_STATE);
    // Icons of fresh commands (the action panel restyles those of the workspace's own).
    auto iconOf = [](const Quarvel::Veskaro::UI::CommandBase& c) {
        return Workspace::Get().iconNames.value(c.action()->icon().cacheKey());
    };
    WP::WorkspacePluginEdit* plugin = Workspace::Get().plugin;
    EXPECT_EQ(iconOf(EW::DeleteCommand(plugin)), QStringLiteral("ap_delete"));
    EXPECT_EQ(iconOf(EW::HoleFillCommand(plugin)), QStringLiteral("ap_smoothfill"));
    EXPECT_EQ(iconOf(EW::SmoothBoundaryCommand(plugin)), QStringLiteral("ap_smoothboundary"));
    EXPECT_EQ(iconOf(EW::SmoothCommand(plugin)), QStringLiteral("ap_refine"));
    EXPECT_EQ(iconOf(EW::SubdivideCommand(plugin)), QStringLiteral("ap_subdivide"));
    EXPECT_EQ(iconOf(EW::BridgeCommand(plugin)), QStringLiteral("ap_bridge"));
    EXPECT_EQ(iconOf(EW::ExtrudeCommand(plugin)), QStringLiteral("ap_extrude"));
    EXPECT_EQ(iconOf(EW::SliceCommand(plugin)), QStringLiteral("ap_slice"));
    EXPECT_EQ(iconOf(EW::DecimateModelCommand(plugin)), QStringLiteral("ap_decimate"));
    // A command without workspace has no canvas.
    EW::DeleteCommand orphan(nullptr);
    EXPECT_FALSE(orphan.onExecute(false));
}

TEST_F(EditingCommands, DeleteIsOneUndoStepAndHoleFillClosesInSmoothMode)
{
    LoadMesh(Box(true), 11);
    EXPECT_EQ(Faces(), 10u);
    HandOvers seen;
    QSignalSpy completed(Canvas(), SIGNAL(MeshOperationCompleted(Zenthor::Graphics::EOperationStatus)));

    // Fill the open top: the box is closed again with smooth filling.
    SelectAll();
    ASSERT_TRUE(Workspace::Get().plugin->GetCommand(Slot::SlotHoleFill)->onExecute(false));
    ASSERT_TRUE(WaitForOperation(completed));
    EXPECT_EQ(completed.last().at(0).toInt(), 0);
    ASSERT_EQ(seen.fillTypes, QList<int>{2});
    EXPECT_GT(Faces(), 10u);
    const quint64 filled = Faces();

    // Delete everything selected, then one undo brings it back.
    ClearSelection();
    SelectAll();
    ASSERT_TRUE(Workspace::Get().plugin->GetCommand(Slot::SlotDelete)->onExecute(false));
    ASSERT_TRUE(WaitForOperation(completed, 2));
    EXPECT_LT(Faces(), filled);
    ASSERT_TRUE(uiframe_test::WaitFor([] { return Canvas()->GetState() == EW::EditGraphicsView::EDITING_STATE; }));
    Canvas()->OnUndo();
    EXPECT_EQ(Faces(), filled);
    EXPECT_EQ(seen.tools.size(), 2);
}

TEST_F(EditingCommands, BridgeOffersSmoothFirstAndPassesTheChosenFillType)
{
    LoadMesh(Box(true), 11);
    auto* bridge = command<EW::BridgeCommand>(Slot::SlotBridge);
    ASSERT_NE(bridge, nullptr);
    auto* frame = qobject_cast<Quarvel::Halvestra::UI::FlyoutBase*>(bridge->flyout());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(bridge->panel()->typeBox()->currentText(), QStringLiteral("smooth"));
    bridge->action()->trigger();
    ASSERT_TRUE(bridge->isActive());
    ClearSelection();
    emit Workspace::Get().plugin->stateChanged();
    EXPECT_FALSE(frame->GetApplyButton()->isEnabled());
    SelectAll();
    EXPECT_TRUE(frame->GetApplyButton()->isEnabled());

    HandOvers seen;
    QSignalSpy completed(Canvas(), SIGNAL(MeshOperationCompleted(Zenthor::Graphics::EOperationStatus)));
    EXPECT_TRUE(bridge->onExecute());
    ASSERT_TRUE(WaitForOperation(completed));
    ASSERT_TRUE(uiframe_test::WaitFor([] { return Canvas()->GetState() == EW::EditGraphicsView::EDITING_STATE; }));
    bridge->panel()->typeBox()->setCurrentIndex(0);
    EXPECT_TRUE(bridge->onExecute());
    ASSERT_TRUE(WaitForOperation(completed, 2));
    EXPECT_EQ(seen.fillTypes, (QList<int>{2, 1}));
    // Reopening keeps the choice; closing clears the selection.
    bridge->onFinalize();
    EXPECT_FALSE(bridge->isActive());
    EXPECT_FALSE(Canvas()->GetViewport()->selectionManager()->HasSelection());
    EXPECT_EQ(bridge->panel()->bridgeType(), 1);
    bridge->panel()->typeBox()->setCurrentIndex(1);
}

TEST_F(EditingCommands, ExtrudePlaneStartsBelowTheModelAndCarriesTheOptions)
{
    LoadMesh(Box(true), 11);
    auto* extrude = command<EW::ExtrudeCommand>(Slot::SlotExtrude);
    ASSERT_NE(extrude, nullptr);
    extrude->action()->trigger();
    ASSERT_TRUE(extrude->isActive());
    ShowFlyout(extrude);
    ASSERT_TRUE(extrude->panel()->isVisible());
    ASSERT_NE(extrude->panel()->planeWidget(), nullptr);
    auto p = extrude->panel()->planeWidget()->getPosition();
    EXPECT_FLOAT_EQ(p.x, 5.f);
    EXPECT_FLOAT_EQ(p.y, 5.f);
    EXPECT_FLOAT_EQ(p.z, -0.5f);
    auto d = extrude->panel()->planeWidget()->getDirection();
    EXPECT_FLOAT_EQ(d.z, 1.f);
    EXPECT_NE(extrude->panel()->circle(), nullptr);

    // Without a selection: the hint, no tool.
    HandOvers seen;
    ClearSelection();
    Child<QPushButton>(extrude, "extrudeButton")->click();
    EXPECT_TRUE(seen.tools.isEmpty());
    EXPECT_EQ(StatusTexts().last(), QStringLiteral("Select a boundary to extrude"));

    SelectAll();
    QSignalSpy completed(Canvas(), SIGNAL(MeshOperationCompleted(Zenthor::Graphics::EOperationStatus)));
    Child<QRadioButton>(extrude, "rdoOffset")->setChecked(true);
    Child<QCheckBox>(extrude, "fill_checkbox")->setChecked(false);
    ShowFlyout(extrude);
    ASSERT_NE(extrude->panel()->planeWidget(), nullptr);
    Child<QPushButton>(extrude, "extrudeButton")->click();
    ASSERT_TRUE(WaitForOperation(completed));
    ASSERT_EQ(seen.endTypes, QList<int>{1});
    EXPECT_EQ(seen.fills, QList<bool>{false});
    EXPECT_FLOAT_EQ(seen.points[0].z, -0.5f);

    // A moved plane goes back under the (now extruded) model when the flyout is shown again.
    extrude->panel()->planeWidget()->setPosition(KVX::vec3<float>(1, 2, 3));
    HideFlyout(extrude);
    EXPECT_EQ(extrude->panel()->planeWidget(), nullptr);
    GetTGSCtrl(nullptr)->mainScene()->syncChanges();
    const QVector3D low = Canvas()->GetScene()->GetMinBound(), high = Canvas()->GetScene()->GetMaxBound();
    EXPECT_LT(low.z(), 0.f);
    ShowFlyout(extrude);
    ASSERT_NE(extrude->panel()->planeWidget(), nullptr);
    EXPECT_NEAR(extrude->panel()->planeWidget()->getPosition().z, low.z() - 0.05f * (high.z() - low.z()), 1e-4);
    HideFlyout(extrude);
    extrude->onFinalize();
    Child<QRadioButton>(extrude, "rdoFlat")->setChecked(true);
    Child<QCheckBox>(extrude, "fill_checkbox")->setChecked(true);
    EXPECT_FALSE(extrude->isActive());
}

TEST_F(EditingCommands, SliceShowsThePreviewRestoresTheViewAndHandlesUndoKeys)
{
    LoadMesh(Box(false), 11);
    auto* slice = command<EW::SliceCommand>(Slot::SlotSlice);
    ASSERT_NE(slice, nullptr);
    EXPECT_EQ(slice->previewAction()->shortcut(), QKeySequence(Qt::Key_P));
    EXPECT_EQ(slice->flipAction()->shortcut(), QKeySequence(Qt::Key_F));
    G::ICameraController* camera = Canvas()->GetViewport()->cameraController();
    ASSERT_NE(camera, nullptr);
    camera->setPerspectiveProjection(false);
    ASSERT_TRUE(Canvas()->IsOrthoModeOn());
    Canvas()->SetZoomToIso(false);

    slice->action()->trigger();
    ASSERT_TRUE(slice->isActive());
    EXPECT_TRUE(slice->previewAction()->isChecked());
    EXPECT_FALSE(Canvas()->IsOrthoModeOn());
    EXPECT_TRUE(Canvas()->IsZoomToIso());
    ASSERT_NE(slice->planeTool(), nullptr);
    EXPECT_TRUE(slice->planeTool()->IsPreviewMode());
    // The panel's actions: the preview switches off and on, the flip turns the kept side.
    slice->previewAction()->trigger();
    EXPECT_FALSE(slice->planeTool()->IsPreviewMode());
    slice->previewAction()->trigger();
    EXPECT_TRUE(slice->planeTool()->IsPreviewMode());
    const float normal = slice->planeTool()->GetSlicePlane().normal().z;
    slice->flipAction()->trigger();
    EXPECT_FLOAT_EQ(slice->planeTool()->GetSlicePlane().normal().z, -normal);

    // Keys: Ctrl+Z and Ctrl+Y are consumed as undo and redo, other Z and Y presses swallowed.
    struct Key {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool consumed;
    };
    const Key keys[] = {{Qt::Key_Z, Qt::ControlModifier, true}, {Qt::Key_Y, Qt::ControlModifier, true},
                        {Qt::Key_Z, Qt::NoModifier, true}, {Qt::Key_Y, Qt::ShiftModifier | Qt::ControlModifier, true},
                        {Qt::Key_X, Qt::ControlModifier, false}, {Qt::Key_P, Qt::NoModifier, false}};
    for (const Key& k : keys) {
        QKeyEvent event(QEvent::KeyPress, k.key, k.modifiers);
        EXPECT_EQ(slice->keyPressEvent(&event), k.consumed) << k.key;
    }

    slice->onFinalize();
    EXPECT_FALSE(slice->previewAction()->isChecked());
    EXPECT_FALSE(Canvas()->IsZoomToIso());
    EXPECT_EQ(slice->planeTool(), nullptr);
    camera->setPerspectiveProjection(true);
}

TEST_F(EditingCommands, SliceAppliesTheFillChoiceAndClosesOnSuccess)
{
    LoadMesh(Box(false), 11);
    auto* slice = command<EW::SliceCommand>(Slot::SlotSlice);
    ASSERT_NE(slice, nullptr);
    HandOvers seen;
    QSignalSpy completed(Canvas(), SIGNAL(MeshOperationCompleted(Zenthor::Graphics::EOperationStatus)));
    slice->action()->trigger();
    ShowFlyout(slice);
    ASSERT_NE(slice->planeTool(), nullptr);
    EXPECT_TRUE(slice->panel()->Fill());
    ASSERT_TRUE(slice->onExecute());
    EXPECT_EQ(slice->planeTool(), nullptr);
    ASSERT_TRUE(WaitForOperation(completed));
    ASSERT_EQ(seen.sliceFills, QList<int>{2});
    // The plane through the box's centre, normal along z.
    EXPECT_FLOAT_EQ(seen.planes[0].point().z, 5.f);
    EXPECT_FLOAT_EQ(seen.planes[0].normal().z, 1.f);
    ASSERT_EQ(completed.last().at(0).toInt(), 0);
    EXPECT_TRUE(StatusTexts().contains(QStringLiteral("Model Sliced")));
    EXPECT_FALSE(slice->isActive());
    EXPECT_TRUE(StatusTexts().contains(QStringLiteral("Slicing model")));
    // Half the box is left, and the filled cut leaves no open boundary.
    GetTGSCtrl(nullptr)->mainScene()->syncChanges();
    EXPECT_NEAR(Canvas()->GetScene()->GetMinBound().z(), 5.f, 1e-3);
    EXPECT_NEAR(Canvas()->GetScene()->GetMaxBound().z(), 10.f, 1e-3);
    EXPECT_EQ(OpenEdges(), 0);

    // "no fill" passes 0.
    ASSERT_TRUE(uiframe_test::WaitFor([] { return Canvas()->GetState() == EW::EditGraphicsView::EDITING_STATE; }));
    LoadMesh(Box(false), 11);
    slice->action()->trigger();
    slice->panel()->typeBox()->setCurrentIndex(1);
    EXPECT_FALSE(slice->panel()->Fill());
    ASSERT_TRUE(slice->onExecute());
    ASSERT_TRUE(WaitForOperation(completed, 2));
    EXPECT_EQ(seen.sliceFills, (QList<int>{2, 0}));
    EXPECT_EQ(completed.last().at(0).toInt(), 0);
    // An open cut: its rim is an open boundary.
    EXPECT_GT(OpenEdges(), 0);
    slice->panel()->typeBox()->setCurrentIndex(0);
    if (slice->isActive())
        slice->onFinalize();
}

TEST_F(EditingCommands, SliceFailureBringsThePlaneBackAtTheSamePlace)
{
    LoadMesh(Box(false), 11);
    auto* slice = command<EW::SliceCommand>(Slot::SlotSlice);
    ASSERT_NE(slice, nullptr);
    slice->action()->trigger();
    ShowFlyout(slice);
    ASSERT_NE(slice->planeTool(), nullptr);
    slice->planeTool()->FlipSlicePlaneNormal();
    const auto plane = slice->planeTool()->GetSlicePlane();
    // The canvas refuses tools outside its Editing state: Apply fails and the plane returns.
    Canvas()->SetState(EW::EditGraphicsView::VIEWING_STATE);
    EXPECT_FALSE(slice->onExecute());
    Canvas()->SetState(EW::EditGraphicsView::EDITING_STATE);
    EXPECT_TRUE(StatusTexts().contains(QStringLiteral("Unable to slice model due to an error")));
    EXPECT_TRUE(slice->isActive());
    if (!slice->planeTool()) {
        QMetaObject::invokeMethod(slice, "onSliceCompleted", Q_ARG(Zenthor::Graphics::EOperationStatus,
                                                                   Zenthor::Graphics::EOperationStatus(1)));
        ASSERT_TRUE(uiframe_test::WaitFor([&] { return slice->planeTool() != nullptr; }));
    }
    ASSERT_NE(slice->planeTool(), nullptr);
    EXPECT_FLOAT_EQ(slice->planeTool()->GetSlicePlane().normal().z, plane.normal().z);
    EXPECT_FLOAT_EQ(slice->planeTool()->GetSlicePlane().point().z, plane.point().z);
    slice->onFinalize();
    EXPECT_EQ(slice->planeTool(), nullptr);
}

TEST_F(EditingCommands, DecimateRemovesTheChosenShareAndReportsIt)
{
    LoadMesh(Grid(25, 20), 26);
    ASSERT_EQ(Faces(), 1000u);
    auto* decimate = command<EW::DecimateModelCommand>(Slot::SlotDecimate);
    ASSERT_NE(decimate, nullptr);
    decimate->action()->trigger();
    ShowFlyout(decimate);
    ASSERT_TRUE(decimate->isActive());
    // An untextured model: the best-geometry box stays hidden and the texture is preserved.
    EXPECT_FALSE(decimate->panel()->bestGeometryBox()->isVisible());
    EXPECT_TRUE(decimate->panel()->PreserveTexture());

    auto* faces = decimate->panel()->facePanel()->findChild<QLineEdit*>(QStringLiteral("lineeditFaceCount"));
    ASSERT_NE(faces, nullptr);
    struct Case {
        const char* target;
        double level;
    };
    const Case cases[] = {{"1000", 0.0}, {"5000", 0.0}, {"0", 0.0}, {"250", 0.75}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        faces->setText(QString::fromLatin1(c.target));
        EXPECT_NEAR(decimate->panel()->DecimationLevel(), c.level, 1e-9);
        if (c.level == 0.0) {
            EXPECT_FALSE(decimate->onExecute());
        }
    }
    HandOvers seen;
    QSignalSpy completed(Canvas(), SIGNAL(MeshOperationCompleted(Zenthor::Graphics::EOperationStatus)));
    QSignalSpy counted(Canvas()->GetScene(), &App::ViewKit::MeshGraphicsScene::TriangleCountChanged);
    ASSERT_TRUE(decimate->onExecute());
    ASSERT_TRUE(WaitForOperation(completed));
    EXPECT_EQ(completed.last().at(0).toInt(), 0);
    EXPECT_EQ(seen.preserve, QList<bool>{true});
    EXPECT_TRUE(StatusTexts().contains(QStringLiteral("Decimating model")));
    EXPECT_TRUE(StatusTexts().contains(QStringLiteral("Model Decimated")));
    // The document tells the count the scene has taken, once; the flyout stays open for
    // another run, proposing the faces left and removing none.
    if (counted.isEmpty()) {
        ASSERT_TRUE(counted.wait(20000));
    }
    ASSERT_EQ(counted.size(), 1);
    EXPECT_EQ(counted.last().at(0).toULongLong(), Faces());
    EXPECT_NEAR(double(Faces()), 250.0, 30.0);
    EXPECT_TRUE(decimate->isActive());
    EXPECT_EQ(faces->text(), QLocale::system().toString(qlonglong(Faces())));
    EXPECT_EQ(decimate->panel()->DecimationLevel(), 0.0);
    EXPECT_FALSE(decimate->onExecute());
    HideFlyout(decimate);
    decimate->onFinalize();
}

// The target field shows every digit of the largest count it takes.
TEST_F(EditingCommands, DecimationTargetFieldHoldsTheWholeCount)
{
    LoadMesh(Grid(50, 40), 26);
    ASSERT_EQ(Faces(), 4000u);
    auto* decimate = command<EW::DecimateModelCommand>(Slot::SlotDecimate);
    ASSERT_NE(decimate, nullptr);
    decimate->action()->trigger();
    ShowFlyout(decimate);
    auto* faces = decimate->panel()->facePanel()->findChild<QLineEdit*>(QStringLiteral("lineeditFaceCount"));
    ASSERT_NE(faces, nullptr);
    faces->setText(QLocale::system().toString(3999));
    // As narrow as its layout lets the panel be.
    QWidget* panel = decimate->panel()->facePanel();
    panel->setMinimumWidth(0);
    panel->resize(panel->minimumSizeHint().width(), panel->height());
    QCoreApplication::processEvents();
    QStyleOptionFrame option;
    option.initFrom(faces);
    const QRect text = faces->style()->subElementRect(QStyle::SE_LineEditContents, &option, faces);
    EXPECT_GE(text.width() - 2 * 2, faces->fontMetrics().horizontalAdvance(faces->text())) << faces->width();
    HideFlyout(decimate);
    decimate->onFinalize();
}

TEST_F(EditingCommands, DecimationBestGeometryBoxFollowsTexturedModels)
{
    EW::DecimationFlyout panel(nullptr);
    panel.show();
    EXPECT_FALSE(panel.bestGeometryBox()->isVisible());
    panel.EnablePreserveTextureOption(true);
    EXPECT_TRUE(panel.bestGeometryBox()->isVisible());
    EXPECT_FALSE(panel.bestGeometryBox()->isChecked());
    panel.bestGeometryBox()->setChecked(true);
    EXPECT_FALSE(panel.PreserveTexture());
    // Hiding keeps the state; a textured begin unchecks it again.
    panel.EnablePreserveTextureOption(false);
    EXPECT_FALSE(panel.bestGeometryBox()->isVisible());
    EXPECT_TRUE(panel.bestGeometryBox()->isChecked());
    panel.EnablePreserveTextureOption(true);
    EXPECT_TRUE(panel.PreserveTexture());
    EXPECT_FALSE(panel.ReprojectTexture());
}

} // namespace EditSpaceTest
