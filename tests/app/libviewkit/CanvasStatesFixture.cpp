// The graphics system of the state and tool tests, made once for the program; the journalling
// camera; the recording canvas; and event builders.
#include "CanvasStatesFixture.h"

namespace StatesTest {

QStringList& cameraJournal()
{
    static QStringList entries;
    return entries;
}

namespace {

void note(const QString& entry)
{
    cameraJournal() << entry;
}

class StatesGraphicsEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        G::TGSController* tgs = GetTGSCtrl(nullptr);
        ASSERT_FALSE(tgs->initialized());
        tgs->configController()->VirtualDevice(L"Null");
        ASSERT_EQ(tgs->Initialize(), 0);
        G::Viewport::SetCameraControllerFactory(
            [](G::IViewport* viewport) -> G::ICameraController* { return new JournalCamera(static_cast<G::Viewport*>(viewport)); });
    }
};

const ::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new StatesGraphicsEnvironment);

} // namespace

void JournalCamera::setActiveOperation(OperationType type)
{
    note(QStringLiteral("op(%1)").arg(int(type)));
    G::CameraController::setActiveOperation(type);
}

bool JournalCamera::endOperation()
{
    note(QStringLiteral("end"));
    return G::CameraController::endOperation();
}

bool JournalCamera::mouseMove(int x, int y)
{
    note(QStringLiteral("move(%1,%2)").arg(x).arg(y));
    return G::CameraController::mouseMove(x, y);
}

bool JournalCamera::mouseWheel(int x, int y, int delta)
{
    note(QStringLiteral("wheel(%1,%2,%3)").arg(x).arg(y).arg(delta));
    return G::CameraController::mouseWheel(x, y, delta);
}

bool JournalCamera::mouseDown(int x, int y)
{
    note(QStringLiteral("down(%1,%2)").arg(x).arg(y));
    return G::CameraController::mouseDown(x, y);
}

bool JournalCamera::mouseDoubleClick(int x, int y)
{
    note(QStringLiteral("double(%1,%2)").arg(x).arg(y));
    return G::CameraController::mouseDoubleClick(x, y);
}

bool JournalCamera::mouseUp(int x, int y)
{
    note(QStringLiteral("up(%1,%2)").arg(x).arg(y));
    return G::CameraController::mouseUp(x, y);
}

bool JournalCamera::keyPress(int key)
{
    note(QStringLiteral("key(%1)").arg(key));
    return G::CameraController::keyPress(key);
}

void JournalCamera::setPivotPoint(int x, int y)
{
    note(QStringLiteral("pivotAt(%1,%2)").arg(x).arg(y));
    G::CameraController::setPivotPoint(x, y);
}

void JournalCamera::setPivotPoint(Zenthor::Objects::Vector3<double>& point)
{
    note(QStringLiteral("pivot(%1,%2,%3)").arg(point.x).arg(point.y).arg(point.z));
    G::CameraController::setPivotPoint(point);
}

void JournalCamera::lockViewDirection(bool lock)
{
    note(QStringLiteral("lock(%1)").arg(lock));
    G::CameraController::lockViewDirection(lock);
}

void JournalCamera::freeOrbit(bool on)
{
    note(QStringLiteral("free(%1)").arg(on));
    G::CameraController::freeOrbit(on);
}

void JournalCamera::dualTurnTableOrbit(bool on)
{
    note(QStringLiteral("dual(%1)").arg(on));
    G::CameraController::dualTurnTableOrbit(on);
}

void JournalCamera::rotateAlongAxis(int kind)
{
    note(QStringLiteral("rotate(%1)").arg(kind));
    G::CameraController::rotateAlongAxis(kind);
}

void JournalCamera::showOrthoGrid(bool on)
{
    note(QStringLiteral("grid(%1)").arg(on));
    G::CameraController::showOrthoGrid(on);
}

RecordingView::RecordingView() : VK::MeshGraphicsView(nullptr) {}

QMouseEvent mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons,
                  Qt::KeyboardModifiers modifiers)
{
    return QMouseEvent(type, QPointF(at), QPointF(at), QPointF(at) + QPointF(1000, 2000), button, buttons, modifiers);
}

QMouseEvent press(QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    return mouse(QEvent::MouseButtonPress, at, button, button, modifiers);
}

QMouseEvent drag(QPoint at, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    return mouse(QEvent::MouseMove, at, Qt::NoButton, buttons, modifiers);
}

QMouseEvent release(QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    return mouse(QEvent::MouseButtonRelease, at, button, Qt::NoButton, modifiers);
}

QWheelEvent wheel(QPoint at, int delta, Qt::KeyboardModifiers modifiers, bool horizontal)
{
    const QPoint angle = horizontal ? QPoint(delta, 0) : QPoint(0, delta);
    return QWheelEvent(QPointF(at), QPointF(at), QPoint(), angle, Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
}

QKeyEvent key(QEvent::Type type, int code, Qt::KeyboardModifiers modifiers, bool autoRepeat)
{
    return QKeyEvent(type, code, modifiers, QString(), autoRepeat);
}

void CanvasStates::SetUp()
{
    view.reset(new RecordingView);
    view->resize(400, 300);
    view->SetScene(nullptr, false);
    viewport = view->GetViewport();
    ASSERT_NE(viewport, nullptr);
    camera = dynamic_cast<JournalCamera*>(viewport->cameraController());
    ASSERT_NE(camera, nullptr);
    camera->updateAspectRatio(400, 300);
    Dravik::CameraParameters eye;
    eye.eye = Dravik::Vector3(0, 0, 10);
    eye.target = Dravik::Vector3(0, 0, 0);
    eye.up = Dravik::Vector3(0, 1, 0);
    eye.fovBottom = eye.fovTop = eye.fovLeft = eye.fovRight = 22.5;
    ASSERT_TRUE(camera->ApplyCameraParameters(eye));
    // The view makes its tools with its first state.
    view->SetState(QStringLiteral("Viewing"));
    ASSERT_NE(tool<VK::Orbit>(), nullptr);
    clearJournals();
}

void CanvasStates::TearDown()
{
    view.reset();
    cameraJournal().clear();
}

} // namespace StatesTest
