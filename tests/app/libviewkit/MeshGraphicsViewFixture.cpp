// The graphics system of the canvas tests: the null device and the hooked tools controller,
// made once for the program; and the signal log.
#include "MeshGraphicsViewFixture.h"

namespace CanvasTest {

HookedToolsController* HookedToolsController::instance = nullptr;

SignalLog::SignalLog(VK::MeshGraphicsView& view)
{
    typedef VK::MeshGraphicsView V;
    auto add = [this](const char* name) { return [this, name] { names << QLatin1String(name); }; };
    connect(&view, &V::BusyModeEntered, this, add("BusyModeEntered"));
    connect(&view, &V::BusyModeExited, this, add("BusyModeExited"));
    connect(&view, &V::SceneChanged, this, add("SceneChanged"));
    connect(&view, &V::ViewTransitionCompleted, this, add("ViewTransitionCompleted"));
    connect(&view, &V::MeshOperationStarted, this, add("MeshOperationStarted"));
    connect(&view, &V::SceneAboutToReset, this, add("SceneAboutToReset"));
    connect(&view, &V::SceneReset, this, add("SceneReset"));
    connect(&view, &V::MeshUndo, this, add("MeshUndo"));
    connect(&view, &V::MeshRedo, this, add("MeshRedo"));
    connect(&view, &V::SetBackColor, this, add("SetBackColor"));
    connect(&view, &V::StateChanged, this, [this](QString s) { names << QStringLiteral("StateChanged(%1)").arg(s); });
    connect(&view, &V::BrushSizeChanged, this, [this](qreal s) { names << QStringLiteral("BrushSizeChanged(%1)").arg(s); });
    connect(&view, &V::MeshOperationCompleted, this,
            [this](G::EOperationStatus s) { names << QStringLiteral("MeshOperationCompleted(%1)").arg(int(s)); });
    connect(&view, &V::Undoable, this, [this](bool b) { names << QStringLiteral("Undoable(%1)").arg(b ? "true" : "false"); });
    connect(&view, &V::Redoable, this, [this](bool b) { names << QStringLiteral("Redoable(%1)").arg(b ? "true" : "false"); });
    connect(&view, &V::MousePressed, this, [this](bool b) { names << QStringLiteral("MousePressed(%1)").arg(b ? "true" : "false"); });
    connect(&view, &V::MouseClicked, this, [this](bool b) { names << QStringLiteral("MouseClicked(%1)").arg(b ? "true" : "false"); });
}

namespace {

class CanvasGraphicsEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        G::TGSController::SetToolsControllerFactory([](G::ZvmScene* scene) -> G::IToolsController* {
            HookedToolsController::instance = new HookedToolsController(scene);
            return HookedToolsController::instance;
        });
        G::TGSController* tgs = GetTGSCtrl(nullptr);
        ASSERT_FALSE(tgs->initialized());
        tgs->configController()->VirtualDevice(L"Null");
        ASSERT_EQ(tgs->Initialize(), 0);
    }
};

const ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new CanvasGraphicsEnvironment);

} // namespace

} // namespace CanvasTest
