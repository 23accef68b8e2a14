// An idle canvas on OpenGL 3.3 (Mesa's software renderer under the test display): its refresh
// timer's repaints neither draw the scene nor copy the last frame again until something shown
// changes or the window is exposed; what the window then shows is what a fresh frame shows.
#include "MeshGraphicsViewFixture.h"
#include "graphics/system/RenderSettingController.h"
#include "graphics/system/ZvmMaterial.h"
#include "platform/kvx/graphics/GeometryNode.h"
#include "tests/platform/kvx/devices/GLTestSupport.h"

#include <QImage>
#include <QPalette>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

using namespace CanvasTest;

namespace CanvasTest {
HookedToolsController* HookedToolsController::instance = nullptr;
}

namespace {

bool glReady = false;

class IdleGLEnvironment : public ::testing::Environment {
public:
    void SetUp() override { glReady = StartOnOpenGL(); }
};

const ::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new IdleGLEnvironment);

AutoPtr<KVX::Graphics::GeometryNode> boxNode(const G::ZvmMaterial& material, float low, float high)
{
    AutoPtr<KVX::Graphics::GeometryNode> box(new KVX::Graphics::GeometryNode);
    G::RegionTest::MeshSpec spec = closedBox();
    for (float& v : spec.xyz)
        v = v < 4 ? low : high;
    box->RenderGeometry(G::RegionTest::makeMesh(spec).get());
    box->EffectInst(material.effectInstance());
    return box;
}

struct IdleCanvas : CanvasFixture {
    void SetUp() override
    {
        KVX_SKIP_WITHOUT_GL(glReady);
        CanvasFixture::SetUp();
        view->resize(320, 240);
        view->show();
        ASSERT_TRUE(uiframe_test::WaitFor([&] {
            QWindow* surface = view->viewport()->windowHandle();
            return view->isVisible() && surface && surface->isExposed();
        }));
        view->ResizeViewport();
        // The closed box [1, 7]^3 as one plainly coloured geometry node of a model.
        model = AutoPtr<KVX::Graphics::ZVMRenderNode>(
            new KVX::Graphics::ZVMRenderNode(KVX::Objects::SBox3(1, 1, 1, 7, 7, 7), L""));
        model->AddChild(boxNode(material, 1, 7).get());
        model->GetBorderInfo()->SetInitialized(true);
        tgs->mainScene()->addSceneItem(model.get(), G::Models);
        tgs->mainScene()->syncChanges();
        document->LoadFromResourceManager();
        setBackground(0.35f);
        render = dynamic_cast<G::RenderSettingController*>(view->GetViewport()->renderSettingController());
        ASSERT_NE(render, nullptr);
        ASSERT_TRUE(settle()) << "the canvas never comes to rest after the load";
    }
    void setBackground(float grey)
    {
        const Zenthor::Objects::Color3 c(grey, grey, grey);
        view->GetViewport()->renderSettingController()->setBackgroundColor(c, c, c);
    }
    std::uint64_t refreshes() const { return render->refreshes(); }
    std::uint64_t drawn() const { return render->drawnFrames(); }
    std::uint64_t presented() const { return render->presentedFrames(); }
    // One repaint of the render surface, as its refresh timer asks for it; true once the
    // graphics system has answered it.
    bool repaint()
    {
        const std::uint64_t before = refreshes();
        view->viewport()->update();
        return uiframe_test::WaitFor([&] { return refreshes() > before; }, 20000);
    }
    // Repaints until one draws nothing: the load's camera move has ended.
    bool settle()
    {
        return uiframe_test::WaitFor(
            [&] {
                const std::uint64_t before = drawn();
                return repaint() && drawn() == before;
            },
            30000);
    }
    QImage shown() const
    {
        QScreen* screen = QGuiApplication::primaryScreen();
        return screen->grabWindow(view->viewport()->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    }
    // The window after a frame drawn afresh.
    QImage fresh()
    {
        view->Render();
        QApplication::processEvents();
        return shown();
    }
    G::ZvmMaterial material{Zenthor::Objects::Color4(0.95f, 0.6f, 0.2f, 1.0f)};
    G::ZvmMaterial overlayMaterial{Zenthor::Objects::Color4(0.2f, 0.3f, 0.95f, 1.0f)};
    G::RenderSettingController* render = nullptr;
};

int differingPixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return -1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            n += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) > 6;
        }
    return n;
}

} // namespace

// Five ticks of the canvas's own refresh timer draw nothing; a camera moved without asking for
// a frame is drawn by the next tick, once.
TEST_F(IdleCanvas, TheRefreshTimerDrawsTheSceneOnlyAfterAChange)
{
    QTimer* refresh = nullptr;
    for (QTimer* t : view->viewport()->findChildren<QTimer*>())
        if (t->interval() == 1000 && t->isActive())
            refresh = t;
    ASSERT_NE(refresh, nullptr) << "the render surface's refresh timer runs";

    const std::uint64_t drawnBefore = drawn(), presentedBefore = presented(), ticks = refreshes();
    ASSERT_TRUE(uiframe_test::WaitFor([&] { return refreshes() >= ticks + 5; }, 60000));
    EXPECT_EQ(drawn(), drawnBefore) << "an idle canvas drew its scene again";
    EXPECT_EQ(presented(), presentedBefore) << "an idle canvas copied its frame to the window again";

    G::ICameraController* camera = view->GetViewport()->cameraController();
    Dravik::CameraParameters moved = camera->GetCameraParameters();
    const Dravik::Vector3 side = moved.ViewDirection().Cross(moved.up).Normalized();
    moved.eye = moved.eye + side * 0.5;
    moved.target = moved.target + side * 0.5;
    moved.pivot = moved.pivot + side * 0.5;
    ASSERT_TRUE(camera->ApplyCameraParameters(moved));
    const std::uint64_t ticksAfterMove = refreshes();
    ASSERT_TRUE(uiframe_test::WaitFor([&] { return refreshes() >= ticksAfterMove + 3; }, 60000));
    EXPECT_EQ(drawn(), drawnBefore + 1) << "the moved camera is drawn by one frame";
}

// Each change, made without asking for a frame, is drawn by the next repaint, which then shows
// what a frame drawn afresh shows; with no change the window keeps the last frame, which is
// also what a fresh frame shows.
TEST_F(IdleCanvas, ARepaintShowsWhatAFreshFrameShows)
{
    AutoPtr<KVX::Graphics::GeometryNode> overlay = boxNode(overlayMaterial, 4, 8.5f);
    const struct {
        const char* name;
        std::function<void()> change;
        std::function<void()> undo;
    } cases[] = {
        {"nothing", [] {}, [] {}},
        {"camera",
         [&] {
             G::ICameraController* camera = view->GetViewport()->cameraController();
             Dravik::CameraParameters c = camera->GetCameraParameters();
             const Dravik::Vector3 up = c.up.Normalized();
             c.eye = c.eye + up * 1.5;
             c.target = c.target + up * 1.5;
             camera->ApplyCameraParameters(c);
         },
         [] {}},
        {"background", [&] { setBackground(0.8f); }, [&] { setBackground(0.35f); }},
        {"hidden model", [&] { tgs->mainScene()->hideNode(model.get(), G::Models); },
         [&] { tgs->mainScene()->showNode(model.get(), G::Models); }},
        {"overlay node", [&] { tgs->mainScene()->addSceneItem(overlay.get(), G::ToolFeedback); },
         [&] { tgs->mainScene()->removeSceneItem(overlay.get(), G::ToolFeedback); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(settle());
        const QImage before = shown();
        const std::uint64_t drawnBefore = drawn(), presentedBefore = presented();
        c.change();
        ASSERT_TRUE(repaint());
        const bool changed = std::string(c.name) != "nothing";
        EXPECT_EQ(drawn(), drawnBefore + (changed ? 1 : 0));
        EXPECT_EQ(presented(), presentedBefore);
        const QImage repainted = shown();
        if (changed)
            EXPECT_GT(differingPixels(before, repainted), 50) << "the change is shown";
        EXPECT_EQ(differingPixels(repainted, fresh()), 0) << "the repaint shows a stale frame";
        c.undo();
    }
}

// A window laid over the canvas and taken away again: the uncovered canvas shows its last
// frame again, copied without drawing the scene.
TEST_F(IdleCanvas, AnUncoveredCanvasShowsItsLastFrameAgain)
{
    const QImage before = shown();
    const std::uint64_t drawnBefore = drawn(), presentedBefore = presented();
    QWidget cover;
    cover.setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    cover.setAutoFillBackground(true);
    QPalette red = cover.palette();
    red.setColor(QPalette::Window, Qt::red);
    cover.setPalette(red);
    cover.setGeometry(QRect(view->viewport()->mapToGlobal(QPoint(0, 0)), view->viewport()->size()));
    cover.show();
    cover.raise();
    ASSERT_TRUE(uiframe_test::WaitFor([&] {
        const QImage covered = shown();
        return covered.size() == before.size() && covered.pixel(covered.width() / 2, covered.height() / 2) == qRgb(255, 0, 0);
    })) << "the cover never lay over the canvas";
    cover.hide();
    ASSERT_TRUE(uiframe_test::WaitFor([&] { return presented() > presentedBefore; }, 20000))
        << "the uncovered canvas was not shown again";
    EXPECT_EQ(drawn(), drawnBefore);
    EXPECT_EQ(differingPixels(shown(), before), 0);
}

#ifdef MW_TEST_AIDS
// The model hidden and the scene synced on another thread while a frame is drawn (as a loader
// or a tool syncs its changes): the next repaint shows the scene as it now is, not that frame.
TEST_F(IdleCanvas, ASceneSyncedWhileAFrameIsDrawnIsShownByTheNextRepaint)
{
    const QImage before = shown();
    bool synced = false;
    G::RenderSettingController::SetFrameDrawnHook([&] {
        if (synced)
            return;
        synced = true;
        std::thread([&] {
            tgs->mainScene()->hideNode(model.get(), G::Models);
            tgs->mainScene()->syncChanges();
        }).join();
    });
    view->Render();
    G::RenderSettingController::SetFrameDrawnHook(nullptr);
    ASSERT_TRUE(synced);
    ASSERT_TRUE(repaint());
    const QImage repainted = shown();
    EXPECT_GT(differingPixels(before, repainted), 50) << "the hidden model is still shown";
    EXPECT_EQ(differingPixels(repainted, fresh()), 0) << "the repaint shows a stale frame";
}
#endif
