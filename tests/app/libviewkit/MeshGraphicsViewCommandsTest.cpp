// The canvas's commands on a real canvas over the null device: its actions and tool bars,
// display modes, selection modes and brush slider, and the editing and isolation commands.
#include "MeshGraphicsViewFixture.h"

#include "graphics/system/RenderSettingController.h"
#include "graphics/system/ZvmBasicMaterialEffect.h"
#include "graphics/system/ZvmMaterial.h"
#include "graphics/system/Viewport.h"
#include "graphics/tools/IEditTools.h"
#include "graphics/tools/selection/ZvmSelectionManager.h"

#include "app/libuiframe/mainwindow.h"
#include "app/libuiframe/toolbar.h"
#include "app/libuiframe/toolbutton.h"
#include "app/libuiresources/Strings.h"
#include "app/libviewkit/brushselection.h"
#include "app/libviewkit/editing.h"
#include "app/libviewkit/flatslider.h"
#include "app/libviewkit/selectiontool.h"
#include "tests/app/CanvasMeshes.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QKeyEvent>
#include <QSlider>

#include <cmath>
#include <map>

using namespace CanvasTest;
using VK::MeshGraphicsView;
namespace Text = Quarvel::Halvestra::Tarnquist::Application::Resource::String;
namespace UI = Quarvel::Halvestra::UI;

namespace {

class RecordingFill : public RecordingTool<G::IFillTool> {
public:
    RecordingFill() : RecordingTool<G::IFillTool>("holefill") {}
    void SetFillType(G::EZvmFillType type) override
    {
        fill = type;
        journal().push_back("holefill.type=" + std::to_string(int(type)));
    }
    G::EZvmFillType GetFillType() const override { return fill; }
    G::EZvmFillType fill = G::ZvmFillFlat;
};

std::string commandsJournalText()
{
    std::string out;
    for (const std::string& e : journal())
        out += (out.empty() ? "" : " ") + e;
    return out;
}

struct Commands : CanvasFixture {
    AutoPtr<KVX::Graphics::ZvmSubRenderNode> cell;
    int savedMaxRings = 50;
    int savedAttachMs = 0;

    void SetUp() override
    {
        CanvasFixture::SetUp();
        savedMaxRings = tgs->configController()->BrushMaxRings();
        savedAttachMs = UI::ToolBar::AttachDetachDurationMs;
        UI::ToolBar::AttachDetachDurationMs = 0;
    }
    void TearDown() override
    {
        tgs->configController()->BrushMaxRings(savedMaxRings);
        UI::ToolBar::AttachDetachDurationMs = savedAttachMs;
        cell = AutoPtr<KVX::Graphics::ZvmSubRenderNode>();
        CanvasFixture::TearDown();
    }
    // The closed box as one cell, with a base texture when asked, announced as loaded.
    void load(bool textured = false)
    {
        model = AutoPtr<KVX::Graphics::ZVMRenderNode>(new KVX::Graphics::ZVMRenderNode(1));
        model->World(new KVX::Graphics::OctreeWorld(KVX::Objects::SBox3(0, 0, 0, 8, 8, 8), model.get()));
        cell = AutoPtr<KVX::Graphics::ZvmSubRenderNode>(
            new KVX::Graphics::ZvmSubRenderNode(Quarvel::Dorimund::Common::ZVUUID(), Zenthor::Objects::OctreeCellAdress()));
        cell->AddLodMesh(G::RegionTest::makeMesh(closedBox()).get(), 15);
        if (textured) {
            // The graphics system's own material, with a base texture.
            static AutoPtr<KVX::Devices::ZvmBasicMaterialEffect> effect(new KVX::Devices::ZvmBasicMaterialEffect(nullptr, false));
            AutoPtr<KVX::Devices::ZvmBasicMaterialEffectInstance> instance(
                new KVX::Devices::ZvmBasicMaterialEffectInstance(effect.get()));
            const std::uint8_t pixel[4] = {255, 0, 0, 255};
            AutoPtr<KVX::Devices::TextureInstance> texture(new KVX::Devices::TextureInstance(1, 1, pixel));
            texture->SetTag(L"tex");
            instance->BaseTexture(texture.get());
            cell->MaterialInst(instance.get());
            // What the rendering side draws with (no device realises it here).
            cell->EffectInst(instance.get());
        } else {
            cell->MaterialInst(G::RegionTest::material(L"M").get());
        }
        model->AddChild(cell.get());
        model->GetBorderInfo()->SetInitialized(true);
        tgs->mainScene()->addSceneItem(model.get(), G::Models);
        tgs->mainScene()->syncChanges();
        document->LoadFromResourceManager();
    }
    G::ZvmSelectionManager* manager()
    {
        return dynamic_cast<G::ZvmSelectionManager*>(view->GetViewport()->selectionManager());
    }
    void select(std::initializer_list<int> faces)
    {
        for (int f : faces)
            manager()->ProcessResult(KVX::Objects::InterfaceCast<KVX::Graphics::GeometryNode>(cell.get()), f, false);
    }
    std::set<int> selected()
    {
        std::set<int> out;
        std::unique_ptr<G::ZvmSelectionSet> set(manager()->GetSelectedResult());
        if (set)
            for (const auto& entry : set->Result()) {
                if (entry.second.empty())
                    for (int f = 0; f < 12; ++f)
                        out.insert(f);
                for (int f : entry.second)
                    out.insert(f);
            }
        return out;
    }
    G::RenderSettingController* render()
    {
        return dynamic_cast<G::RenderSettingController*>(view->GetViewport()->renderSettingController());
    }
    // The one action with this text and tooltip (null when none or several).
    QAction* action(const QString& text, const QString& tooltip, bool checkable)
    {
        QAction* found = nullptr;
        QList<QAction*> all = view->findChildren<QAction*>();
        for (QAction* a : all)
            if (a->text() == text && a->toolTip() == tooltip && a->isCheckable() == checkable) {
                if (found)
                    return nullptr;
                found = a;
            }
        return found;
    }
    QAction* act(const QString& text, const QString& tooltip) { return action(text, tooltip, true); }
    void key(QEvent::Type type, int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent e(type, k, modifiers);
        QApplication::sendEvent(view.get(), &e);
    }
    static bool attached(UI::ToolBar* main, UI::ToolBar* bar)
    {
        for (const auto& entry : main->AttachedToolBars())
            if (entry.first == bar)
                return true;
        return false;
    }
    // Lets queued attach and detach steps of the main tool bar run.
    void settleBars()
    {
        UI::ToolBar* main = view->GetToolBar();
        uiframe_test::WaitFor([&] { return !main || !main->IsAttachDetachRunning(); }, 2000);
        QApplication::processEvents();
        uiframe_test::WaitFor([&] { return !main || !main->IsAttachDetachRunning(); }, 2000);
    }
    void buildToolBars()
    {
        view->InitializeCanvasWidgets();
        view->AddButtonsToToolBar();
    }
};

} // namespace

TEST_F(Commands, EveryActionCarriesItsTextsCheckStateAndGroup)
{
    enum Group { None, Display, Selection, Navigation };
    const struct {
        const QString& text;
        const QString& tooltip;
        bool checkable;
        bool checked;
        Group group;
    } cases[] = {
        {Text::RENDER_SOLID_BUTTON_TEXT, Text::RENDER_SOLID_TOOLTIP, true, false, Display},
        {Text::RENDER_SOLIDWIREFRAME_BUTTON_TEXT, Text::RENDER_SOLIDWIREFRAME_TOOLTIP, true, false, Display},
        {Text::RENDER_TEXTURE_BUTTON_TEXT, Text::RENDER_TEXTURE_TOOLTIP, true, false, Display},
        {Text::RENDER_TEXTUREWIREFRAME_BUTTON_TEXT, Text::RENDER_TEXTUREWIREFRAME_TOOLTIP, true, false, Display},
        {Text::RENDER_XRAY_BUTTON_TEXT, Text::RENDER_XRAY_TOOLTIP, true, false, Display},
        {Text::ORTHOGRAPHIC_PROJECTION_BUTTON_TEXT, Text::ORTHOGRAPHIC_PROJECTION_TOOLTIP, true, false, None},
        {Text::SELECTION_TOOL_BRUSH_BUTTON_TEXT, Text::SELECTION_TOOL_BRUSH_TOOLTIP, true, false, Selection},
        {Text::SELECTION_TOOL_EDGELOOP_BUTTON_TEXT, Text::SELECTION_TOOL_EDGELOOP_TOOLTIP, true, false, Selection},
        {Text::SELECTION_TOOL_LASSO_BUTTON_TEXT, Text::SELECTION_TOOL_LASSO_TOOLTIP, true, false, Selection},
        {Text::SELECTION_TOOL_WINDOW_BUTTON_TEXT, Text::SELECTION_TOOL_WINDOW_TOOLTIP, true, true, Selection},
        {Text::SELECTION_TOOL_SELECTION_BUTTON_TEXT, Text::SELECTION_TOOL_SELECTION_TOOLTIP, true, false, None},
        {Text::SELECTION_MODE_ADDITIVE_BUTTON_TEXT, Text::SELECTION_MODE_ADDITIVE_TOOLTIP, true, false, None},
        {Text::SELECTION_MODE_SUBTRACTIVE_BUTTON_TEXT, Text::SELECTION_MODE_SUBTRACTIVE_TOOLTIP, true, false, None},
        {Text::SELECTION_MODE_INVERT_BUTTON_TEXT, Text::SELECTION_MODE_INVERT_TOOLTIP, false, false, None},
        {Text::SELECTION_TOOL_BRUSH_BUTTON_TEXT, Text::MESH_SMART_BRUSH_TOOLTIP, true, false, None},
        {Text::NAVIGATION_FPSNAV_BUTTON_TEXT, Text::NAVIGATION_FPSNAV_TOOLTIP, true, false, Navigation},
        {Text::NAVIGATION_DEFNAV_BUTTON_TEXT, Text::NAVIGATION_DEFNAV_TOOLTIP, true, false, Navigation},
        {Text::NAVIGATION_DEFNAV_BUTTON_TEXT, Text::NAVIGATION_DEFNAV_TOOLTIP, false, false, Navigation},
        {Text::NAVIGATION_ZOOM_TO_FIT_BUTTON_TEXT, Text::NAVIGATION_ZOOM_TO_FIT_TOOLTIP, false, false, Navigation},
        {Text::NAVIGATION_ZOOM_BUTTON_TEXT, Text::NAVIGATION_ZOOM_TOOLTIP, true, false, Navigation},
        {Text::NAVIGATION_PAN_BUTTON_TEXT, Text::NAVIGATION_PAN_TOOLTIP, true, false, Navigation},
        {Text::NAVIGATION_ORBIT_BUTTON_TEXT, Text::NAVIGATION_ORBIT_TOOLTIP, true, false, Navigation},
        {Text::UNDO_BUTTON_TEXT, Text::UNDO_TOOLTIP, false, false, None},
        {Text::REDO_BUTTON_TEXT, Text::REDO_TOOLTIP, false, false, None},
        {Text::MESH_END_ISOLATE_BUTTON_TEXT, Text::MESH_END_ISOLATE_TOOLTIP, false, false, None},
        {Text::MESH_ISOLATE_BUTTON_TEXT, Text::MESH_ISOLATE_TOOLTIP, false, false, None},
    };
    QActionGroup* groups[4] = {nullptr, view->getDisplayModeActionGroup(),
                               act(Text::SELECTION_TOOL_WINDOW_BUTTON_TEXT, Text::SELECTION_TOOL_WINDOW_TOOLTIP)
                                   ->actionGroup(),
                               act(Text::NAVIGATION_ZOOM_BUTTON_TEXT, Text::NAVIGATION_ZOOM_TOOLTIP)->actionGroup()};
    ASSERT_NE(groups[Display], nullptr);
    EXPECT_NE(groups[Selection], groups[Display]);
    EXPECT_NE(groups[Navigation], groups[Selection]);
    for (QActionGroup* g : {groups[1], groups[2], groups[3]}) {
        EXPECT_TRUE(g->isExclusive());
        EXPECT_EQ(g->parent(), view.get());
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tooltip.toStdString());
        QAction* a = action(c.text, c.tooltip, c.checkable);
        ASSERT_NE(a, nullptr) << "exactly one such action";
        EXPECT_EQ(a->isChecked(), c.checked);
        EXPECT_EQ(a->actionGroup(), groups[c.group]);
    }
    EXPECT_EQ(view->getProjectionModeAction()->objectName(), Text::ORTHOGRAPHIC_PROJECTION_BUTTON_TEXT);
    EXPECT_EQ(act(Text::SELECTION_TOOL_BRUSH_BUTTON_TEXT, Text::MESH_SMART_BRUSH_TOOLTIP)->parent(),
              view->GetWidgetContainer());
}

TEST_F(Commands, ModeCycleSkipsTexturedModesOnlyForAnUntexturedModel)
{
    const int display[5] = {4, 12, 2, 10, 16};
    const struct {
        const char* name;
        int model; // 0 none, 1 untextured, 2 textured
        MeshGraphicsView::RenderMode start;
        std::vector<int> visits;
    } cases[] = {
        {"no model visits all five", 0, MeshGraphicsView::RenderTextured, {1, 2, 3, 4, 0}},
        {"untextured skips 0 and 1", 1, MeshGraphicsView::RenderSolid, {3, 4, 2, 3}},
        {"textured from X-ray goes to 0", 2, MeshGraphicsView::RenderXRay, {0, 1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        if (c.model)
            load(c.model == 2);
        view->SetRenderMode(c.start);
        ASSERT_EQ(view->GetRenderMode(), c.start);
        for (int expected : c.visits) {
            QMetaObject::invokeMethod(view.get(), "CycleRenderMode", Qt::DirectConnection);
            EXPECT_EQ(int(view->GetRenderMode()), expected);
            EXPECT_EQ(int(render()->displayMode()), display[expected]);
            EXPECT_FALSE(render()->isAmbientOcclusionEnabled());
            QAction* checked = view->getDisplayModeActionGroup()->checkedAction();
            ASSERT_NE(checked, nullptr);
            const QString texts[5] = {Text::RENDER_TEXTURE_BUTTON_TEXT, Text::RENDER_TEXTUREWIREFRAME_BUTTON_TEXT,
                                      Text::RENDER_SOLID_BUTTON_TEXT, Text::RENDER_SOLIDWIREFRAME_BUTTON_TEXT,
                                      Text::RENDER_XRAY_BUTTON_TEXT};
            EXPECT_EQ(checked->text(), texts[expected]);
        }
    }
}

TEST_F(Commands, ModeSlotsAndSwitchesActOnlyOnWhatTheyShould)
{
    // Projection through its action (before a load flies the camera home).
    G::ICameraController* camera = view->GetViewport()->cameraController();
    view->getProjectionModeAction()->trigger();
    EXPECT_FALSE(camera->isPerspectiveProjection());
    EXPECT_TRUE(view->IsOrthoModeOn());
    view->getProjectionModeAction()->trigger();
    EXPECT_TRUE(camera->isPerspectiveProjection());

    load();
    EXPECT_EQ(view->GetRenderMode(), MeshGraphicsView::RenderSolid) << "an untextured load starts solid";
    view->SetRenderMode(MeshGraphicsView::RenderXRay);
    // Losing the check sends nothing; a value outside the modes is ignored.
    QMetaObject::invokeMethod(view.get(), "OnTexturedModeTriggered", Qt::DirectConnection, Q_ARG(bool, false));
    view->SetRenderMode(MeshGraphicsView::RenderMode(7));
    EXPECT_EQ(view->GetRenderMode(), MeshGraphicsView::RenderXRay);
    EXPECT_EQ(int(render()->displayMode()), 16);

    view->ToggleStatusMsgOnOff(true);
    EXPECT_TRUE(render()->displayHUD());
    view->ToggleStatusMsgOnOff(false);
    EXPECT_FALSE(render()->displayHUD());

    view->XRayColor(Qt::red);
    EXPECT_FALSE(view->XRayColor().isValid());
    view->EnableShaderXRayEffect(true);
    EXPECT_FALSE(view->EnableShaderXRayEffect());
}

TEST_F(Commands, ColoursAndDepthStepsReachTheRenderSettings)
{
    load(true);
    // Occluded-view depth in steps of 0.1 on the model's materials; a reset returns to 0.
    auto* drawn = KVX::Objects::InterfaceCast<KVX::Devices::ZvmBasicMaterialEffectInstance>(cell->EffectInst());
    ASSERT_NE(drawn, nullptr);
    const float start = drawn->OcclusionViewDepth();
    view->OnStepOccludedViewDepth(true);
    view->OnStepOccludedViewDepth(true);
    EXPECT_NEAR(drawn->OcclusionViewDepth(), start + 0.2f, 1e-6);
    view->OnStepOccludedViewDepth(false);
    EXPECT_NEAR(drawn->OcclusionViewDepth(), start + 0.1f, 1e-6);
    view->OnResetOccludedViewDepth();
    EXPECT_EQ(drawn->OcclusionViewDepth(), 0.0f);

    // The solid material takes the colour's red, green, blue and alpha.
    view->SetMeshSolidMaterialColor(QColor(51, 102, 153, 204));
    G::ZvmMaterial* solid = render()->defaultSolidMaterial();
    ASSERT_NE(solid, nullptr);
    auto* effect = dynamic_cast<KVX::Devices::ZvmBasicMaterialEffectInstance*>(solid->effectInstance());
    ASSERT_NE(effect, nullptr);
    EXPECT_NEAR(effect->DiffuseColor().x, 0.2f, 1e-6);
    EXPECT_NEAR(effect->DiffuseColor().y, 0.4f, 1e-6);
    EXPECT_NEAR(effect->DiffuseColor().z, 0.6f, 1e-6);
    EXPECT_NEAR(effect->Opacity(), 0.8f, 1e-6);
}

TEST_F(Commands, BrushSliderSetsTheSizeOnReleaseWithinTheBounds)
{
    const struct {
        int maxRings, sliderMin, sliderMax, value;
        double size;
    } cases[] = {
        {10, 0, 100, 100, 10.0}, // the maximum is BrushMaxRings
        {10, 0, 100, 0, 0.0},
        {10, 0, 100, 25, 2.5},
        {40, 20, 60, 30, 10.0},
        {10, 5, 5, 5, 0.0}, // minimum equals maximum: t = 0
    };
    load();
    view->SetState("Editing");
    auto* slider = dynamic_cast<VK::FlatSlider*>(view->CreateBrushSubControl(nullptr));
    ASSERT_NE(slider, nullptr);
    std::unique_ptr<QWidget> owner(slider);
    QSlider* handle = slider->findChild<QSlider*>();
    ASSERT_NE(handle, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        tgs->configController()->BrushMaxRings(c.maxRings);
        view->SetBrushSizeMinMax();
        double lo = -1, hi = -1;
        view->GetBrushSizeMinMaxValues(lo, hi);
        EXPECT_EQ(lo, 0.0);
        EXPECT_EQ(hi, double(c.maxRings));
        QSignalSpy announced(view.get(), &MeshGraphicsView::BrushSizeChanged);
        handle->setRange(c.sliderMin, c.sliderMax);
        handle->setValue(c.value);
        view->OnBrushSizeChanged(c.value);
        EXPECT_DOUBLE_EQ(view->GetCircularBrushSize(), c.size);
        EXPECT_EQ(announced.count(), 0) << "a slider change announces no size";
        EXPECT_DOUBLE_EQ(view->GetBrushSizePercentage(0),
                         c.sliderMax == c.sliderMin ? 0.0 : double(c.value - c.sliderMin) / (c.sliderMax - c.sliderMin));
    }
}

TEST_F(Commands, AnnouncedSizesMoveTheHandleWithoutComingBack)
{
    load();
    view->SetState("Editing");
    tgs->configController()->BrushMaxRings(10);
    view->SetBrushSizeMinMax();
    auto* slider = dynamic_cast<VK::FlatSlider*>(view->CreateBrushSubControl(nullptr));
    std::unique_ptr<QWidget> owner(slider);
    QSlider* handle = slider->findChild<QSlider*>();
    handle->setRange(0, 100);
    // A size between two handle steps survives the move of the handle.
    view->SetCircularBrushSize(10.0 / 3.0, false);
    EXPECT_EQ(handle->value(), 33);
    EXPECT_DOUBLE_EQ(view->GetCircularBrushSize(), 10.0 / 3.0);
    EXPECT_DOUBLE_EQ(view->OnBrushSizeGetSliderPercentage(), 1.0 / 3.0);
    // Beyond the bounds the size is clamped; showing the slider puts the handle at p.
    view->SetCircularBrushSize(25.0, false);
    EXPECT_EQ(view->GetCircularBrushSize(), 10.0);
    handle->blockSignals(true);
    handle->setValue(0);
    handle->blockSignals(false);
    view->OnBrushSizeControlToBeShown();
    EXPECT_EQ(handle->value(), 100);
    EXPECT_EQ(view->GetCircularBrushSize(), 10.0);

    // No rings at all: p is 0, not a division by zero.
    tgs->configController()->BrushMaxRings(0);
    view->SetBrushSizeMinMax();
    view->SetCircularBrushSize(3.0, false);
    EXPECT_EQ(view->GetCircularBrushSize(), 0.0);
    EXPECT_EQ(view->OnBrushSizeGetSliderPercentage(), 0.0);
    EXPECT_EQ(handle->value(), 0);
}

TEST_F(Commands, TabCyclesTheSelectionToolsThroughTheirActions)
{
    load();
    view->SetState("Editing");
    view->OnWindowSelection();
    const QString window = Text::SELECTION_TOOL_WINDOW_BUTTON_TEXT, lasso = Text::SELECTION_TOOL_LASSO_BUTTON_TEXT,
                  loop = Text::SELECTION_TOOL_EDGELOOP_BUTTON_TEXT, brush = Text::SELECTION_TOOL_BRUSH_BUTTON_TEXT;
    const struct {
        bool throughDisabled;
        std::vector<QString> visits;
    } cases[] = {
        {false, {lasso, loop, brush, window, lasso}},
        {true, {loop, brush, loop}},
    };
    for (const auto& c : cases) {
        if (c.throughDisabled)
            view->DisableThroughAndThroughSelection();
        for (const QString& expected : c.visits) {
            key(QEvent::KeyPress, Qt::Key_Tab);
            key(QEvent::KeyRelease, Qt::Key_Tab);
            QAction* checked = view->GetCheckedSelectionAction();
            ASSERT_NE(checked, nullptr);
            EXPECT_EQ(checked->text(), expected) << "through disabled: " << c.throughDisabled;
        }
        if (c.throughDisabled) {
            EXPECT_FALSE(act(window, Text::SELECTION_TOOL_WINDOW_TOOLTIP)->isEnabled());
            EXPECT_FALSE(act(lasso, Text::SELECTION_TOOL_LASSO_TOOLTIP)->isEnabled());
        }
    }
    view->EnableThroughAndThroughSelection();
    EXPECT_TRUE(act(window, Text::SELECTION_TOOL_WINDOW_TOOLTIP)->isEnabled());
    // Only the four selection-tool actions are taken.
    QAction* before = view->GetCheckedSelectionAction();
    view->SetCurrentSelectionAction(view->getProjectionModeAction());
    EXPECT_EQ(view->GetCheckedSelectionAction(), before);
    EXPECT_FALSE(view->IsOrthoModeOn());
}

TEST_F(Commands, HeldShiftAndAltShowTheirModeOnTheButtonsAndGiveItBack)
{
    load();
    view->SetState("Editing");
    view->OnBrushSelection();
    VK::SelectionTool* brush = view->getBrushSelectionTool();
    ASSERT_NE(brush, nullptr);
    QAction* add = act(Text::SELECTION_MODE_ADDITIVE_BUTTON_TEXT, Text::SELECTION_MODE_ADDITIVE_TOOLTIP);
    QAction* sub = act(Text::SELECTION_MODE_SUBTRACTIVE_BUTTON_TEXT, Text::SELECTION_MODE_SUBTRACTIVE_TOOLTIP);
    ASSERT_TRUE(add && sub);
    auto modeOf = [&] { return (add->isChecked() ? 1 : 0) + (sub->isChecked() ? 2 : 0); };
    // start: which button is clicked first (0 none, 1 additive, 2 subtractive).
    const struct {
        int start;
        int key;
        int held;
    } cases[] = {
        {0, Qt::Key_Shift, 1}, {2, Qt::Key_Shift, 1}, {1, Qt::Key_Shift, 1},
        {0, Qt::Key_Alt, 2},   {1, Qt::Key_Alt, 2},   {2, Qt::Key_Alt, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start * 10 + (c.key == Qt::Key_Shift ? 1 : 2));
        // Reach the start mode through the buttons' actions (a second click on one returns to a
        // new selection, which the state starts without).
        if (!add->isChecked())
            add->trigger();
        add->trigger();
        if (c.start == 1)
            add->trigger();
        if (c.start == 2)
            sub->trigger();
        ASSERT_EQ(modeOf(), c.start);
        const Qt::KeyboardModifiers modifier = c.key == Qt::Key_Shift ? Qt::ShiftModifier : Qt::AltModifier;
        key(QEvent::KeyPress, c.key, modifier);
        EXPECT_EQ(modeOf(), c.held);
        EXPECT_EQ(int(brush->GetSelectionModifier()), c.held) << "the tool follows the buttons";
        key(QEvent::KeyRelease, c.key);
        EXPECT_EQ(modeOf(), c.start);
        EXPECT_EQ(int(brush->GetSelectionModifier()), c.start);
    }
    // Additive then subtractive leaves only subtractive; unchecking it returns to a new selection.
    add->trigger();
    sub->trigger();
    EXPECT_EQ(modeOf(), 2);
    EXPECT_EQ(brush->GetSelectionModifier(), VK::SelectionTool::SubtractiveSelection);
    sub->trigger();
    EXPECT_EQ(modeOf(), 0);
    EXPECT_EQ(brush->GetSelectionModifier(), VK::SelectionTool::NewSelection);
}

TEST_F(Commands, ToolBarsAppearWithTheSceneAndFollowTheSelection)
{
    buildToolBars();
    UI::ToolBar* main = view->GetToolBar();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->objectName(), QStringLiteral("main tool bar"));
    EXPECT_EQ(main->parent(), view->GetWidgetContainer());
    ASSERT_NE(view->GetBrushOptionsToolBar(), nullptr);
    view->show();
    view->ShowCanvasWidgets();
    EXPECT_TRUE(main->isHidden()) << "nothing shows before a scene is loaded";

    load();
    view->SetState("Editing");
    view->ShowCanvasWidgets();
    EXPECT_FALSE(main->isHidden());
    EXPECT_TRUE(render()->isGroundShadowEnabled()) << "perspective camera";
    view->HideCanvasWidgets(true);
    EXPECT_TRUE(main->isHidden());
    EXPECT_FALSE(render()->isGroundShadowEnabled());

    // An untextured mesh disables the two textured modes once the bar re-evaluates.
    view->SetState("Viewing");
    view->SetState("Editing");
    EXPECT_FALSE(act(Text::RENDER_TEXTURE_BUTTON_TEXT, Text::RENDER_TEXTURE_TOOLTIP)->isEnabled());
    EXPECT_FALSE(act(Text::RENDER_TEXTUREWIREFRAME_BUTTON_TEXT, Text::RENDER_TEXTUREWIREFRAME_TOOLTIP)->isEnabled());
    EXPECT_TRUE(act(Text::RENDER_SOLID_BUTTON_TEXT, Text::RENDER_SOLID_TOOLTIP)->isEnabled());

    // The selection-menu bar (invert, isolate) comes with a selection and goes with it.
    QList<UI::ToolBar*> bars = view->GetWidgetContainer()->findChildren<UI::ToolBar*>();
    UI::ToolBar* selectionMenu = nullptr;
    UI::ToolBar* isolationBar = nullptr;
    for (UI::ToolBar* bar : bars) {
        for (UI::ToolButton* b : bar->GetButtons<UI::ToolButton>(false)) {
            if (b->Action() && b->Action()->text() == Text::SELECTION_MODE_INVERT_BUTTON_TEXT)
                selectionMenu = bar;
            if (b->Action() && b->Action()->text() == Text::MESH_END_ISOLATE_BUTTON_TEXT)
                isolationBar = bar;
        }
    }
    ASSERT_TRUE(selectionMenu && isolationBar);
    select({0, 1});
    emit document->SelectionAdded();
    settleBars();
    EXPECT_TRUE(attached(main, selectionMenu));
    view->ClearSelection();
    settleBars();
    EXPECT_FALSE(attached(main, selectionMenu));

    // The isolate button isolates once per click; the isolation bar follows.
    select({0, 1});
    emit document->SelectionAdded();
    settleBars();
    UI::ToolButton* isolate = nullptr;
    for (UI::ToolButton* b : selectionMenu->GetButtons<UI::ToolButton>(false))
        if (b->Action() && b->Action()->text() == Text::MESH_ISOLATE_BUTTON_TEXT)
            isolate = b;
    ASSERT_NE(isolate, nullptr);
    QSignalSpy isolation(document.get(), &VK::MeshGraphicsScene::IsolationChanged);
    isolate->click();
    EXPECT_EQ(isolation.count(), 1);
    sync();
    EXPECT_TRUE(view->HasIsolation());
    settleBars();
    EXPECT_TRUE(attached(main, isolationBar));
}

// Only the X-ray view puts the ground shadow away (and gives it back); the sculpt brush's
// switch to solid with wireframe and back, and the mesh edits, keep it under the model.
TEST_F(Commands, TheGroundShadowStaysThroughEveryModeButXRay)
{
    buildToolBars();
    view->show();
    load();
    view->SetState("Editing");
    view->ShowCanvasWidgets();
    ASSERT_TRUE(render()->isGroundShadowEnabled());
    ASSERT_NE(render()->groundShadowNode(), nullptr);
    const struct {
        MeshGraphicsView::RenderMode mode;
        bool shadow;
    } steps[] = {
        {MeshGraphicsView::RenderSolidWireframe, true}, {MeshGraphicsView::RenderSolid, true},
        {MeshGraphicsView::RenderXRay, false},          {MeshGraphicsView::RenderSolidWireframe, true},
        {MeshGraphicsView::RenderXRay, false},          {MeshGraphicsView::RenderSolid, true},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(int(s.mode));
        view->SetRenderMode(s.mode);
        ASSERT_EQ(view->GetRenderMode(), s.mode);
        EXPECT_EQ(render()->isGroundShadowEnabled(), s.shadow);
        EXPECT_EQ(render()->groundShadowNode() != nullptr, s.shadow);
        emit view->MeshOperationCompleted(G::StatusOk);
        EXPECT_EQ(render()->groundShadowNode() != nullptr, s.shadow) << "after a mesh edit";
    }
}

TEST_F(Commands, TheSelectionGroupButtonTakesTheCheckedToolAndLeavesNavigation)
{
    buildToolBars();
    load();
    view->SetState("Editing");
    UI::ToolBar* main = view->GetToolBar();
    QAction* brush = act(Text::SELECTION_TOOL_BRUSH_BUTTON_TEXT, Text::SELECTION_TOOL_BRUSH_TOOLTIP);
    QAction* ghost = act(Text::NAVIGATION_FPSNAV_BUTTON_TEXT, Text::NAVIGATION_FPSNAV_TOOLTIP);
    QAction* defaultNav = act(Text::NAVIGATION_DEFNAV_BUTTON_TEXT, Text::NAVIGATION_DEFNAV_TOOLTIP);
    QAction* zoom = act(Text::NAVIGATION_ZOOM_BUTTON_TEXT, Text::NAVIGATION_ZOOM_TOOLTIP);
    view->OnGhostNavigation();
    EXPECT_TRUE(ghost->isChecked());
    EXPECT_FALSE(view->isSelectionModeEnabled());
    view->OnNoSelection();
    EXPECT_TRUE(defaultNav->isChecked());
    EXPECT_FALSE(ghost->isChecked());
    brush->setChecked(true);
    QMetaObject::invokeMethod(view.get(), "OnSelectionButtonClicked", Qt::DirectConnection, Q_ARG(bool, true));
    settleBars();
    EXPECT_TRUE(attached(main, view->GetBrushOptionsToolBar()));
    for (QAction* a : {ghost, defaultNav, zoom})
        EXPECT_FALSE(a->isChecked()) << a->text().toStdString();
    EXPECT_TRUE(view->isSelectionModeEnabled());
    EXPECT_EQ(view->GetCheckedSelectionAction(), brush);
}

TEST_F(Commands, InvertingChangesTheSelectionOnlyWhenThereIsOne)
{
    load();
    view->SetState("Editing");
    QSignalSpy modified(document.get(), &VK::MeshGraphicsScene::SelectionModified);
    view->InvertSelection();
    EXPECT_EQ(modified.count(), 0);
    EXPECT_TRUE(selected().empty());
    select({0, 1});
    view->InvertSelection();
    EXPECT_EQ(modified.count(), 1);
    std::set<int> rest;
    for (int f = 2; f < 12; ++f)
        rest.insert(f);
    EXPECT_EQ(selected(), rest);
}

TEST_F(Commands, EditingCommandsRunTheirToolOnTheSelection)
{
    load();
    view->SetState("Editing");
    std::vector<std::string> asked;
    tools->editTool = [&](const std::string& which) -> G::IMeshTool* {
        asked.push_back(which);
        if (which == "holefill")
            return new RecordingFill;
        return new RecordingTool<G::IMeshTool>(which);
    };
    typedef void (MeshGraphicsView::*Command)();
    const struct {
        const char* name;
        Command command;
        bool selection;
        const char* journal; // what the tools were asked, "" for nothing
    } cases[] = {
        {"delete without selection", &MeshGraphicsView::OnDelete, false, ""},
        {"delete", &MeshGraphicsView::OnDelete, true, "deletion.start deletion.selection(set) deletion.do deletion.end"},
        // The Editing state's ring sets the smoother as the refine default when it is built.
        {"refine before a variant", &MeshGraphicsView::OnRefine, true,
         "smoother.start smoother.selection(set) smoother.do smoother.end"},
        {"subdivide", &MeshGraphicsView::OnRefineSubdivide, true,
         "subdivider.start subdivider.selection(set) subdivider.do subdivider.end"},
        {"refine keeps subdivide", &MeshGraphicsView::OnRefine, true,
         "subdivider.start subdivider.selection(set) subdivider.do subdivider.end"},
        {"smooth", &MeshGraphicsView::OnRefineSmooth, true,
         "smoother.start smoother.selection(set) smoother.do smoother.end"},
        {"fill without selection", &MeshGraphicsView::OnFillIssue, false, ""},
        {"flat fill", &MeshGraphicsView::OnFlatFill, true,
         "holefill.type=1 holefill.start holefill.selection(set) holefill.do holefill.end"},
        {"fill stays flat", &MeshGraphicsView::OnFillIssue, true,
         "holefill.type=1 holefill.start holefill.selection(set) holefill.do holefill.end"},
        {"smooth fill", &MeshGraphicsView::OnSmoothFill, true,
         "holefill.type=2 holefill.start holefill.selection(set) holefill.do holefill.end"},
        {"fill stays smooth", &MeshGraphicsView::OnFillIssue, true,
         "holefill.type=2 holefill.start holefill.selection(set) holefill.do holefill.end"},
        {"replace needs no selection and keeps the tool's type", &MeshGraphicsView::OnReplaceSmooth, false,
         "holefill.start holefill.selection(set) holefill.do holefill.end"},
        {"simplify does nothing", &MeshGraphicsView::OnRefineSimplify, true, ""},
        {"pedestal does nothing", &MeshGraphicsView::OnPedestalFill, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view->ClearSelection();
        if (c.selection)
            select({3});
        journal().clear();
        QSignalSpy started(view.get(), &MeshGraphicsView::MeshOperationStarted);
        (view.get()->*c.command)();
        sync();
        EXPECT_EQ(commandsJournalText(), c.journal);
        EXPECT_EQ(started.count(), *c.journal ? 1 : 0);
    }
}

TEST_F(Commands, DeletingTheUnselectedPartInvertsFirst)
{
    load();
    view->SetState("Editing");
    tools->editTool = [&](const std::string& which) -> G::IMeshTool* {
        return new RecordingTool<G::IMeshTool>(which);
    };
    select({0, 1});
    journal().clear();
    view->OnDeleteInverted();
    std::set<int> rest;
    for (int f = 2; f < 12; ++f)
        rest.insert(f);
    EXPECT_EQ(selected(), rest) << "the operation runs on the unselected part";
    sync();
    EXPECT_EQ(commandsJournalText(), "deletion.start deletion.selection(set) deletion.do deletion.end");
}

TEST_F(Commands, IsolationCommandsHideRestoreAndAlwaysAnnounce)
{
    load();
    view->SetState("Editing");
    typedef void (MeshGraphicsView::*Command)();
    const struct {
        const char* name;
        Command command;
        bool selectFirst;
        bool isolated;
        bool selectionAfter;
    } cases[] = {
        {"restore without isolation", &MeshGraphicsView::OnRestoreAll, false, false, false},
        {"isolate without selection", &MeshGraphicsView::OnIsolate, false, false, false},
        {"isolate", &MeshGraphicsView::OnIsolate, true, true, true},
        {"restore", &MeshGraphicsView::OnRestoreAll, false, false, true},
        {"isolate inverted", &MeshGraphicsView::OnIsolateInverted, true, true, false},
        {"restore again", &MeshGraphicsView::OnRestoreAll, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.selectFirst) {
            view->ClearSelection();
            select({0, 1});
        }
        QSignalSpy announced(document.get(), &VK::MeshGraphicsScene::IsolationChanged);
        (view.get()->*c.command)();
        sync();
        EXPECT_EQ(announced.count(), 1);
        EXPECT_EQ(view->HasIsolation(), c.isolated);
        EXPECT_EQ(view->HasSelection(), c.selectionAfter);
    }
}

namespace {

// Edges of the model's triangles that only one triangle uses (corners welded on position).
int boundaryEdges(KVX::Graphics::ZVMRenderNode* model)
{
    return AppTest::OpenEdgeCount(model, G::RegionTest::triangleSet);
}

} // namespace

TEST_F(Commands, ControlFFillsTheSelectedHoleAndUndoRedoFollow)
{
    // The box without its top (two triangles at z = 7): one square hole of four edges.
    G::RegionTest::MeshSpec open = closedBox();
    open.tris.erase(open.tris.begin() + 6, open.tris.begin() + 12);
    model = AutoPtr<KVX::Graphics::ZVMRenderNode>(new KVX::Graphics::ZVMRenderNode(1));
    model->World(new KVX::Graphics::OctreeWorld(KVX::Objects::SBox3(0, 0, 0, 8, 8, 8), model.get()));
    cell = AutoPtr<KVX::Graphics::ZvmSubRenderNode>(
        new KVX::Graphics::ZvmSubRenderNode(Quarvel::Dorimund::Common::ZVUUID(), Zenthor::Objects::OctreeCellAdress()));
    cell->AddLodMesh(G::RegionTest::makeMesh(open).get(), 15);
    cell->MaterialInst(G::RegionTest::material(L"M").get());
    model->AddChild(cell.get());
    model->GetBorderInfo()->SetInitialized(true);
    tgs->mainScene()->addSceneItem(model.get(), G::Models);
    tgs->mainScene()->syncChanges();
    document->LoadFromResourceManager();
    view->SetState("Editing");
    ASSERT_EQ(boundaryEdges(model.get()), 4);

    select({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    QSignalSpy completed(view.get(), &MeshGraphicsView::MeshOperationCompleted);
    key(QEvent::KeyPress, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(syncUntil([&] { return completed.count() == 1; }));
    sync();
    EXPECT_EQ(boundaryEdges(model.get()), 0) << "the hole is closed";
    EXPECT_TRUE(view->IsUndoable());

    const struct {
        int key;
        int open;
    } steps[] = {{Qt::Key_Z, 4}, {Qt::Key_Y, 0}, {Qt::Key_Z, 4}};
    for (const auto& s : steps) {
        key(QEvent::KeyPress, s.key, Qt::ControlModifier);
        key(QEvent::KeyRelease, s.key, Qt::ControlModifier);
        ASSERT_TRUE(syncUntil([&] { return boundaryEdges(model.get()) == s.open; }, 5000))
            << (s.key == Qt::Key_Z ? "undo" : "redo") << " leaves " << boundaryEdges(model.get());
    }
}

TEST_F(Commands, ToolBarsOnTheLayerOutliveNeitherTheirButtonsNorTheCanvas)
{
    Quarvel::Halvestra::UI::MainWindow window;
    QWidget target(&window);
    // The layer goes first: the canvas forgets the buttons that lived on it.
    auto* layer = new Quarvel::Halvestra::UI::LayerWidget(*window.HudLayer(), target);
    view->SetHudLayer(*layer);
    buildToolBars();
    ASSERT_EQ(view->GetToolBar()->parent(), layer);
    delete layer;
    EXPECT_EQ(view->GetToolBar(), nullptr);
    view->UncheckNavigationButtons();
    view->OnSpringLoadedZoom(true);
    QMetaObject::invokeMethod(view.get(), "OnSelectionButtonClicked", Qt::DirectConnection, Q_ARG(bool, true));

    // The canvas goes first: the bars left on the layer ask handlers that answer false.
    TearDown();
    SetUp();
    auto* second = new Quarvel::Halvestra::UI::LayerWidget(*window.HudLayer(), target);
    view->SetHudLayer(*second);
    buildToolBars();
    QPointer<UI::ToolBar> main = view->GetToolBar();
    view.reset();
    ASSERT_FALSE(main.isNull());
    main->EnableActions();
    delete second;
}
