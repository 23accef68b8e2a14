// Canvas input: the dispatch chain (3D widgets, command handler, state), the loaded-mesh
// gate, the press and click signals, the HUD layer's key filter, keyboard grab and the
// one-level tool stack.
#include "MeshGraphicsViewFixture.h"

#include "graphics/objects/ZvmShapeNodes.h"
#include "graphics/system/CameraController.h"

#include "app/libmanipkit/IWidget3D.h"
#include "app/libmanipkit/Widget3DEventHandler.h"
#include "app/libuiframe/mainwindow.h"
#include "app/libviewkit/meshgraphicsview_p.h"
#include "app/libviewkit/pointselection.h"
#include "app/libviewkit/selectiontool.h"

#include <QKeyEvent>
#include <QTest>
#include <QVBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QWheelEvent>

namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit {
struct MeshGraphicsViewTestPeer {
    static MeshGraphicsViewPrivate& of(MeshGraphicsView& view) { return *view.d; }
};
} // namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit

using namespace CanvasTest;
using VK::MeshGraphicsView;
namespace UW = Quarvel::Halvestra::Tarnquist::UiWidget;

namespace {

// A command that records what reaches it and consumes it when told.
class RecordingHandler : public Quarvel::Veskaro::UI::EventHandlerBase {
public:
    bool mousePressEvent(QMouseEvent*) override { return note("press"); }
    bool mouseReleaseEvent(QMouseEvent*) override { return note("release"); }
    bool mouseMoveEvent(QMouseEvent*) override { return note("move"); }
    bool mouseDoubleClickEvent(QMouseEvent*) override { return note("double"); }
    bool wheelEvent(QWheelEvent*) override { return note("wheel"); }
    bool keyPressEvent(QKeyEvent*) override { return note("keypress"); }
    bool keyReleaseEvent(QKeyEvent*) override { return note("keyrelease"); }
    bool note(const char* what)
    {
        seen << QLatin1String(what);
        return consume;
    }
    QStringList seen;
    bool consume = true;
};

// A sphere widget at the origin that takes every press.
class GrabbingWidget : public UW::IWidget3D {
public:
    GrabbingWidget(UW::Widget3DEventHandler* router) : UW::IWidget3D(router, G::SceneItemType(4)) {}
    void init() override
    {
        AutoPtr<G::ZvmSphereNode> s(new G::ZvmSphereNode);
        s->init();
        s->setRadius(1.0f);
        addGraphicsNode(s.get());
    }
    bool mouseDown(const UW::Widget3DMouseEvent&) override
    {
        ++downs;
        return true;
    }
    KVX::Objects::ADevMatrix mouseUp(const UW::Widget3DMouseEvent&) override { return KVX::Objects::ADevMatrix(); }
    int downs = 0;
};

// The press handler reached directly, as Qt would for a second press of a double click.
class OpenView : public MeshGraphicsView {
public:
    using MeshGraphicsView::MeshGraphicsView;
    using MeshGraphicsView::mousePressEvent;
};

QMouseEvent mouse(QEvent::Type type, QPointF at, Qt::MouseButton button)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease || type == QEvent::MouseMove ? Qt::NoButton : button;
    return QMouseEvent(type, at, at, at, button, held, Qt::NoModifier);
}

void send(MeshGraphicsView& view, const std::string& what, QPointF at = QPointF(200, 150),
          Qt::MouseButton button = Qt::LeftButton)
{
    QWidget* surface = view.viewport();
    if (what == "press" || what == "release" || what == "move" || what == "double") {
        const QEvent::Type type = what == "press"     ? QEvent::MouseButtonPress
                                  : what == "release" ? QEvent::MouseButtonRelease
                                  : what == "move"    ? QEvent::MouseMove
                                                      : QEvent::MouseButtonDblClick;
        QMouseEvent e = mouse(type, at, what == "move" ? Qt::NoButton : button);
        QApplication::sendEvent(surface, &e);
    } else if (what == "wheel" || what == "wheel0") {
        const QPoint delta(0, what == "wheel" ? 120 : 0);
        QWheelEvent e(at, at, QPoint(), delta, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(surface, &e);
    } else {
        QKeyEvent e(what == "keypress" ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a");
        QApplication::sendEvent(&view, &e);
    }
}

// Lets the event loop turn a few times, so that queued renders and paints are done.
void DrainEvents()
{
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
}

} // namespace

TEST_F(CanvasFixture, WithoutAMeshOnlyKeysAreDispatched)
{
    RecordingHandler handler;
    view->setEventHandler(&handler);
    EXPECT_EQ(view->eventHandler(), &handler);
    SignalLog log(*view);
    for (const char* what : {"press", "release", "move", "double", "wheel", "keypress", "keyrelease"})
        send(*view, what);
    EXPECT_EQ(handler.seen.join(' '), "keypress keyrelease");
    EXPECT_EQ(log.joined(), "") << "no press or click signals either";

    loadModel();
    handler.seen.clear();
    for (const char* what : {"press", "release", "move", "double", "wheel", "keypress", "keyrelease"})
        send(*view, what);
    EXPECT_EQ(handler.seen.join(' '), "press release move double wheel keypress keyrelease");
}

TEST_F(CanvasFixture, PressAndClickSignalsFollowTheButton)
{
    loadModel();
    RecordingHandler handler;
    view->setEventHandler(&handler);
    const struct {
        Qt::MouseButton button;
        const char* expected;
    } cases[] = {
        {Qt::LeftButton, "MousePressed(true) MouseClicked(true)"},
        {Qt::RightButton, "MousePressed(false) MouseClicked(false)"},
        {Qt::MiddleButton, ""},
    };
    for (const auto& c : cases) {
        SignalLog log(*view);
        send(*view, "press", QPointF(10, 10), c.button);
        send(*view, "release", QPointF(10, 10), c.button);
        EXPECT_EQ(log.joined(), c.expected) << int(c.button);
    }
    // Consumed by the command or not, the signals come all the same.
    handler.consume = false;
    SignalLog log(*view);
    send(*view, "press");
    EXPECT_EQ(log.joined(), "MousePressed(true)");
}

TEST_F(CanvasFixture, TheRouterComesBeforeTheCommandAndStillLetsTheCanvasRender)
{
    loadModel();
    view->ResizeViewport();
    auto* camera = dynamic_cast<G::CameraController*>(view->GetViewport()->cameraController());
    ASSERT_NE(camera, nullptr);
    camera->updateAspectRatio(400, 300);
    Dravik::CameraParameters c;
    c.eye = Dravik::Vector3(0, 0, 20);
    c.target = Dravik::Vector3(0, 0, 0);
    c.up = Dravik::Vector3(0, 1, 0);
    c.fovBottom = c.fovTop = 22.5;
    ASSERT_TRUE(camera->ApplyCameraParameters(c));
    Zenthor::Objects::Vector3<double> origin(0, 0, 0);
    Zenthor::Objects::Vector2<double> centre;
    ASSERT_TRUE(camera->worldToScreenPoint(origin, centre));

    GrabbingWidget widget(view->GetWidget3DEventHandler());
    widget.init();
    view->GetWidget3DEventHandler()->addWidget3D(&widget);
    view->GetViewport()->getScene()->syncChanges();

    RecordingHandler handler;
    view->setEventHandler(&handler);
    SignalLog log(*view);
    const unsigned frames = tgs->FramesRendered();
    send(*view, "press", QPointF(centre.x, centre.y));
    EXPECT_EQ(widget.downs, 1);
    EXPECT_TRUE(handler.seen.isEmpty()) << handler.seen.join(' ').toStdString();
    EXPECT_EQ(log.joined(), "MousePressed(true)");
    EXPECT_GT(tgs->FramesRendered(), frames);

    // Away from the widget the command gets the press.
    send(*view, "press", QPointF(5, 5));
    EXPECT_EQ(handler.seen.join(' '), "press");
    view->GetWidget3DEventHandler()->removeWidget3D(&widget);
}

// Moves and wheel turns that arrive together share one frame, drawn once the event loop has
// handled them; a frame drawn meanwhile takes its place; a press draws at once.
TEST_F(CanvasFixture, MovesOfOneTurnShareOneFrame)
{
    loadModel();
    view->ResizeViewport();
    QCoreApplication::processEvents();
    RecordingHandler handler;
    handler.consume = false;
    view->setEventHandler(&handler);
    DrainEvents();

    unsigned frames = tgs->FramesRendered();
    for (int k = 0; k < 5; ++k)
        send(*view, "move", QPointF(10 + k, 10));
    send(*view, "wheel");
    EXPECT_EQ(tgs->FramesRendered(), frames) << "no frame before the event loop runs";
    DrainEvents();
    EXPECT_EQ(tgs->FramesRendered(), frames + 1) << "one frame for six events";

    frames = tgs->FramesRendered();
    send(*view, "move", QPointF(30, 10));
    view->Render();
    EXPECT_EQ(tgs->FramesRendered(), frames + 1);
    DrainEvents();
    EXPECT_EQ(tgs->FramesRendered(), frames + 1) << "the frame drawn meanwhile showed the move";

    frames = tgs->FramesRendered();
    send(*view, "move", QPointF(40, 10));
    send(*view, "press", QPointF(40, 10));
    EXPECT_EQ(tgs->FramesRendered(), frames + 1) << "a press draws at once";
    send(*view, "release", QPointF(40, 10));
    DrainEvents();
    EXPECT_EQ(tgs->FramesRendered(), frames + 2);
    EXPECT_EQ(handler.seen.count(QStringLiteral("move")), 7) << handler.seen.join(' ').toStdString();
}

// Frames asked for by a stream of changes keep a distance of three times the last frame's
// drawing time from it; a frame asked for at once takes their place.
TEST_F(CanvasFixture, StreamedFramesKeepTheirDistanceFromTheLastFrame)
{
    loadModel();
    view->ResizeViewport();
    DrainEvents();
    VK::MeshGraphicsViewPrivate& d = VK::MeshGraphicsViewTestPeer::of(*view);
    ASSERT_TRUE(d.frameClock.isValid());

    // The last frame took a second and has just ended: the next one waits two seconds.
    unsigned frames = tgs->FramesRendered();
    d.lastFrameEnd = d.frameClock.elapsed();
    d.lastFrameCost = 1000;
    view->RenderSoon();
    view->RenderSoon();
    DrainEvents();
    EXPECT_EQ(tgs->FramesRendered(), frames) << "too soon after a slow frame";
    view->RenderLater();
    DrainEvents();
    EXPECT_EQ(tgs->FramesRendered(), frames + 1) << "a frame asked for at once is not held back";
    DrainEvents();
    EXPECT_EQ(tgs->FramesRendered(), frames + 1) << "the held-back request was drawn by it";

    // A quick last frame, or one long ago, holds nothing back.
    frames = tgs->FramesRendered();
    d.lastFrameEnd = d.frameClock.elapsed();
    d.lastFrameCost = 0;
    view->RenderSoon();
    DrainEvents();
    EXPECT_EQ(tgs->FramesRendered(), frames + 1);
    d.lastFrameEnd = d.frameClock.elapsed() - 10000;
    d.lastFrameCost = 1000;
    view->RenderSoon();
    DrainEvents();
    EXPECT_EQ(tgs->FramesRendered(), frames + 2);
}

// While the document loads a model, paint requests (a camera flight's among them) are paced
// as the frames of the cells coming in are; before and after, they are drawn at once.
TEST_F(CanvasFixture, PaintRequestsWhileAModelStreamsInKeepTheirDistance)
{
    loadModel();
    view->ResizeViewport();
    auto paint = [&] {
        QPaintEvent e(QRect(0, 0, 10, 10));
        QApplication::sendEvent(view->viewport(), &e);
    };
    DrainEvents();
    VK::MeshGraphicsViewPrivate& d = VK::MeshGraphicsViewTestPeer::of(*view);

    unsigned frames = tgs->FramesRendered();
    paint();
    DrainEvents();
    EXPECT_EQ(tgs->FramesRendered(), frames + 1) << "no load: a paint request is drawn at once";

    emit document->MeshLoadingStarted();
    frames = tgs->FramesRendered();
    d.lastFrameEnd = d.frameClock.elapsed();
    d.lastFrameCost = 1000;
    paint();
    paint();
    DrainEvents();
    EXPECT_EQ(tgs->FramesRendered(), frames) << "too soon after a slow frame while the model comes in";

    emit document->MeshLoadingCompleted(QStringLiteral("x"), IO::Cancelled);
    paint();
    DrainEvents();
    EXPECT_EQ(tgs->FramesRendered(), frames + 1) << "after the load, one frame for the waiting and the new request";
}

// Renders while frames are held draw nothing; the end of the last hold asks for one frame,
// which the event loop draws with the paint requests of that turn. The handlers of a
// completed load render under such a hold.
TEST_F(CanvasFixture, HeldRendersShareOneFrameDrawnWhenTheLastHoldEnds)
{
    loadModel();
    view->ResizeViewport();
    DrainEvents();

    unsigned frames = tgs->FramesRendered();
    view->HoldFrames();
    view->HoldFrames();
    view->Render();
    view->Render();
    view->ReleaseFrames();
    DrainEvents();
    EXPECT_EQ(tgs->FramesRendered(), frames) << "still held once";
    view->ReleaseFrames();
    EXPECT_EQ(tgs->FramesRendered(), frames) << "drawn by the event loop, not at once";
    view->update();
    DrainEvents();
    EXPECT_EQ(tgs->FramesRendered(), frames + 1) << "two renders and a paint request of the turn";
    view->ReleaseFrames(); // one too many: nothing held, nothing drawn
    view->Render();
    EXPECT_EQ(tgs->FramesRendered(), frames + 2) << "unheld, a render draws at once";
    DrainEvents();
    EXPECT_EQ(tgs->FramesRendered(), frames + 2);

    frames = tgs->FramesRendered();
    unsigned inHandlers = 0;
    QObject::connect(document.get(), &VK::MeshGraphicsScene::MeshLoadingCompleted,
                     [&] { inHandlers = tgs->FramesRendered() - frames; });
    document->OnMeshLoadingCompleted(QStringLiteral("x"), IO::Loaded);
    EXPECT_EQ(inHandlers, 0u) << "the canvas's handlers drew nothing themselves";
    DrainEvents();
    EXPECT_GE(tgs->FramesRendered(), frames + 1) << "the completed load is drawn";
}

// A canvas hidden in its shown window draws no frame that is asked for; it draws once it is
// shown again. Frames asked for at once are still drawn.
TEST_F(CanvasFixture, AHiddenCanvasDrawsWhenShownAgain)
{
    loadModel();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    view->setParent(&window);
    layout->addWidget(view.get());
    window.resize(400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    DrainEvents();

    view->hide();
    DrainEvents();
    unsigned frames = tgs->FramesRendered();
    view->RenderLater();
    view->update();
    DrainEvents();
    EXPECT_EQ(tgs->FramesRendered(), frames) << "no frame for a hidden canvas";
    view->Render();
    EXPECT_EQ(tgs->FramesRendered(), frames + 1);

    frames = tgs->FramesRendered();
    view->RenderLater();
    view->show();
    DrainEvents();
    EXPECT_GE(tgs->FramesRendered(), frames + 1) << "shown again, it draws";

    layout->removeWidget(view.get());
    view->setParent(nullptr);
}

TEST_F(CanvasFixture, IgnoredEvents)
{
    loadModel();
    RecordingHandler handler;
    view->setEventHandler(&handler);
    send(*view, "wheel0");
    EXPECT_TRUE(handler.seen.isEmpty()) << "a wheel turn of 0";

    OpenView open(document.get(), nullptr, false);
    open.setEventHandler(&handler);
    QMouseEvent doubled = mouse(QEvent::MouseButtonDblClick, QPointF(3, 3), Qt::LeftButton);
    open.mousePressEvent(&doubled);
    EXPECT_TRUE(handler.seen.isEmpty()) << "a double click given to the press handler";
    send(open, "double", QPointF(3, 3));
    EXPECT_EQ(handler.seen.join(' '), "double");
}

TEST_F(CanvasFixture, HudLayerParentForwardsKeysUnlessATextFieldHasTheFocus)
{
    Quarvel::Halvestra::UI::MainWindow window;
    QWidget target(&window);
    auto* layer = new Quarvel::Halvestra::UI::LayerWidget(*window.HudLayer(), target);
    ASSERT_NE(layer->parent(), nullptr);
    view->SetHudLayer(*layer);
    RecordingHandler handler;
    view->setEventHandler(&handler);
    QObject* filter = view.get();
    QObject* parent = layer->parent();

    QKeyEvent key(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, "b");
    EXPECT_TRUE(filter->eventFilter(parent, &key));
    EXPECT_EQ(handler.seen.join(' '), "keypress");

    QLineEdit field;
    field.show();
    field.activateWindow();
    field.setFocus();
    ASSERT_TRUE(uiframe_test::WaitFor([&] { return QApplication::focusWidget() == &field; }));
    handler.seen.clear();
    EXPECT_FALSE(filter->eventFilter(parent, &key));
    EXPECT_TRUE(handler.seen.isEmpty());
    delete layer;
}

TEST_F(CanvasFixture, EnteringGrabsTheKeyboardOnlyOverALoadedMesh)
{
    view->show();
    view->OnMouseEnter();
    EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
    loadModel();
    view->OnMouseEnter();
    EXPECT_EQ(QWidget::keyboardGrabber(), view.get());
    view->OnMouseLeave();
    EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
}

TEST_F(CanvasFixture, TheToolStackIsOneLevelDeepAndOnlyInTheEditingState)
{
    VK::PointSelection* point = view->getPointSelectionTool();
    ASSERT_NE(point, nullptr);
    ASSERT_EQ(view->GetState(), "Viewing");
    EXPECT_FALSE(view->pushTool(point));
    EXPECT_EQ(view->popTool(), nullptr);

    loadModel();
    view->SetState("Editing");
    EXPECT_TRUE(view->pushTool(point));
    EXPECT_EQ(view->popTool(), point) << "the pushed tool comes back";
    EXPECT_NE(view->popTool(), point) << "the tool current before the push is current again";
}
