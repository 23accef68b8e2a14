// The canvas tool base and the four camera tools against a real viewport's camera controller:
// the operations they select, what they hand on, and when they consume an event.
#include "CanvasStatesFixture.h"

#include "app/libmanipkit/ZvmPolygonSelectionNode.h"

#include <QPixmap>

using namespace StatesTest;

namespace {

struct CameraTools : CanvasStates {
    // Tools of the test's own, apart from the view's.
    std::unique_ptr<VK::Orbit> orbit;
    std::unique_ptr<VK::Pan> pan;
    std::unique_ptr<VK::Zoom> zoom;
    std::unique_ptr<VK::Move> move;

    void SetUp() override
    {
        CanvasStates::SetUp();
        orbit.reset(new VK::Orbit(*view, camera));
        pan.reset(new VK::Pan(*view, camera));
        zoom.reset(new VK::Zoom(*view, camera));
        move.reset(new VK::Move(*view, camera));
        clearJournals();
    }
};

} // namespace

TEST_F(CameraTools, BaseToolActivationSuspensionAndButtons)
{
    VK::Pan& tool = *pan;
    EXPECT_FALSE(tool.IsActivated());
    EXPECT_TRUE(tool.IsSuspended());
    tool.Resume();
    EXPECT_TRUE(tool.IsActivated());
    tool.Suspend();
    EXPECT_FALSE(tool.IsActivated());

    // The activate button is a mask: the pan tool takes the left and the middle button.
    EXPECT_EQ(int(tool.GetActivateButton()), int(Qt::LeftButton) | int(Qt::MiddleButton));
    EXPECT_FALSE(tool.OnMousePress(press(QPoint(5, 5), Qt::RightButton)));
    EXPECT_EQ(journal(), QString());
    tool.OnMousePress(press(QPoint(5, 6), Qt::MiddleButton));
    EXPECT_TRUE(tool.InOperation());
    EXPECT_EQ(journal(), QStringLiteral("op(1) down(5,6)"));

    // Deactivation ends the gesture.
    tool.Activate();
    tool.Deactivate();
    EXPECT_FALSE(tool.InOperation());

    // A missing pixmap leaves the cursor as it was.
    const Qt::CursorShape before = tool.GetToolCursor().shape();
    tool.LoadCursor(QStringLiteral(":/images/Cursors/NoSuchCursor.png"), QPoint(1, 1));
    EXPECT_EQ(tool.GetToolCursor().shape(), before);
    tool.LoadCursor(QCursor(Qt::IBeamCursor));
    EXPECT_EQ(tool.GetToolCursor().shape(), Qt::IBeamCursor);
}

TEST_F(CameraTools, CursorsComeFromTheToolkitResources)
{
    struct Case {
        const char* what;
        const VK::ATool* tool;
        QPoint hotSpot;
    };
    const Case cases[] = {
        {"orbit", orbit.get(), QPoint(15, 15)},
        {"pan", pan.get(), QPoint(15, 15)},
        {"zoom", zoom.get(), QPoint(14, 11)},
        {"move", move.get(), QPoint(14, 11)},
    };
    for (const Case& c : cases) {
        const QCursor& cursor = c.tool->GetToolCursor();
        EXPECT_EQ(cursor.shape(), Qt::BitmapCursor) << c.what;
        EXPECT_FALSE(cursor.pixmap().isNull()) << c.what;
        EXPECT_EQ(cursor.hotSpot(), c.hotSpot) << c.what;
    }
}

TEST_F(CameraTools, WheelNotchesAreHandedOnAsThreeOrOneSteps)
{
    struct Case {
        int delta;
        Qt::KeyboardModifiers modifiers;
        int step;
    };
    const Case cases[] = {
        {120, Qt::NoModifier, 360},       {-120, Qt::NoModifier, -360},     {120, Qt::ControlModifier, 120},
        {-120, Qt::ControlModifier, -120}, {15, Qt::NoModifier, 360},        {-1, Qt::ShiftModifier, -360},
    };
    for (const Case& c : cases) {
        clearJournals();
        pan->OnMouseWheel(wheel(QPoint(30, 40), c.delta, c.modifiers));
        EXPECT_EQ(journal(), QStringLiteral("wheel(30,40,%1)").arg(c.step)) << c.delta << " " << int(c.modifiers);
    }
}

TEST_F(CameraTools, AReleaseAnswersTrueOnlyAfterAMove)
{
    // Pan on a real camera: a drag moves the eye, a click changes nothing.
    const Zenthor::Objects::Vector3<float> eye = camera->position();
    pan->OnMousePress(press(QPoint(100, 100), Qt::LeftButton));
    EXPECT_FALSE(pan->OnMouseRelease(release(QPoint(100, 100), Qt::LeftButton)));
    EXPECT_FALSE(pan->InOperation());

    pan->OnMousePress(press(QPoint(100, 100), Qt::LeftButton));
    EXPECT_TRUE(pan->OnMouseMove(drag(QPoint(160, 130), Qt::LeftButton)));
    EXPECT_TRUE(pan->OnMouseRelease(release(QPoint(160, 130), Qt::LeftButton)));
    const Zenthor::Objects::Vector3<float> moved = camera->position();
    EXPECT_GT(std::abs(moved.x - eye.x) + std::abs(moved.y - eye.y) + std::abs(moved.z - eye.z), 1e-4f);

    // Moves without the tool's buttons and releases of other buttons are left alone.
    clearJournals();
    EXPECT_FALSE(pan->OnMouseMove(drag(QPoint(10, 10), Qt::RightButton)));
    EXPECT_FALSE(pan->OnMouseRelease(release(QPoint(10, 10), Qt::RightButton)));
    EXPECT_EQ(journal(), QString());
}

TEST_F(CameraTools, OrbitSelectsOrbitLookAndTheViewDirectionLock)
{
    struct Case {
        const char* what;
        VK::Orbit::EOrbitMode mode;
        Qt::KeyboardModifiers modifiers;
        const char* pressJournal;
        bool lookCursor;
    };
    const Case cases[] = {
        {"plain", VK::Orbit::TurnTableOrbit, Qt::NoModifier, "pivotAt(50,60) op(2) down(50,60)", false},
        {"Alt looks", VK::Orbit::TurnTableOrbit, Qt::AltModifier, "pivotAt(50,60) op(9) down(50,60)", true},
        {"Alt in dual turntable", VK::Orbit::DualTurnTableOrbit, Qt::AltModifier, "pivotAt(50,60) op(2) down(50,60)",
         false},
        {"Control locks", VK::Orbit::FreeOrbit, Qt::ControlModifier, "pivotAt(50,60) lock(1) op(2) down(50,60)",
         false},
        {"Control in dual turntable", VK::Orbit::DualTurnTableOrbit, Qt::ControlModifier,
         "pivotAt(50,60) op(2) down(50,60)", false},
    };
    const QPixmap look = QPixmap(QStringLiteral(":/images/Cursors/SWLook.png"));
    for (const Case& c : cases) {
        VK::Orbit tool(*view, camera);
        tool.OrbitMode(c.mode);
        camera->lockViewDirection(false);
        clearJournals();
        tool.OnMousePress(press(QPoint(50, 60), Qt::LeftButton, c.modifiers));
        EXPECT_EQ(journal(), QString::fromLatin1(c.pressJournal)) << c.what;
        EXPECT_EQ(tool.GetToolCursor().pixmap().toImage() == look.toImage(), c.lookCursor) << c.what;
        tool.OnMouseRelease(release(QPoint(50, 60), Qt::LeftButton));
        EXPECT_FALSE(camera->isViewDirectionLocked()) << c.what << ": the lock is given back at the release";
    }
}

TEST_F(CameraTools, ControlOrbitRestoresTheLockItFound)
{
    camera->lockViewDirection(true);
    clearJournals();
    orbit->OnMousePress(press(QPoint(50, 60), Qt::LeftButton, Qt::ControlModifier));
    // A second Control press before the release keeps the state saved by the first.
    orbit->OnMousePress(press(QPoint(50, 60), Qt::LeftButton, Qt::ControlModifier));
    orbit->OnMouseRelease(release(QPoint(50, 60), Qt::LeftButton));
    EXPECT_TRUE(camera->isViewDirectionLocked());

    camera->lockViewDirection(false);
    orbit->OnMousePress(press(QPoint(50, 60), Qt::LeftButton, Qt::ControlModifier));
    EXPECT_TRUE(camera->isViewDirectionLocked());
    orbit->OnMousePress(press(QPoint(50, 60), Qt::LeftButton, Qt::ControlModifier));
    orbit->OnMouseRelease(release(QPoint(50, 60), Qt::LeftButton));
    EXPECT_FALSE(camera->isViewDirectionLocked());
}

TEST_F(CameraTools, OrbitIgnoresMovesWithinThreePixelsAndLockedPivotsWin)
{
    orbit->OnMousePress(press(QPoint(100, 100), Qt::LeftButton));
    clearJournals();
    EXPECT_FALSE(orbit->OnMouseMove(drag(QPoint(102, 102), Qt::LeftButton)));
    EXPECT_FALSE(orbit->OnMouseMove(drag(QPoint(100, 97) + QPoint(0, 1), Qt::LeftButton)));
    EXPECT_EQ(journal(), QString());
    EXPECT_FALSE(orbit->OnMouseRelease(release(QPoint(102, 102), Qt::LeftButton)));
    // Moves without a button are never the orbit's.
    EXPECT_FALSE(orbit->OnMouseMove(drag(QPoint(150, 150), Qt::NoButton)));

    orbit->OnMousePress(press(QPoint(100, 100), Qt::LeftButton));
    clearJournals();
    orbit->OnMouseMove(drag(QPoint(100, 103), Qt::LeftButton));
    EXPECT_EQ(journal(), QStringLiteral("move(100,103)"));
    orbit->OnMouseRelease(release(QPoint(100, 103), Qt::LeftButton));

    orbit->lockPivotPoint(Zenthor::Objects::Vector3<double>(1, 2, 3));
    clearJournals();
    orbit->OnMousePress(press(QPoint(10, 20), Qt::LeftButton));
    EXPECT_EQ(journal(), QStringLiteral("pivot(1,2,3) op(2) down(10,20)"));
    orbit->OnMouseRelease(release(QPoint(10, 20), Qt::LeftButton));
    orbit->unlockPivotPoint();
    clearJournals();
    orbit->OnMousePress(press(QPoint(10, 20), Qt::LeftButton));
    EXPECT_EQ(journal(), QStringLiteral("pivotAt(10,20) op(2) down(10,20)"));
}

TEST_F(CameraTools, OrbitModes)
{
    struct Case {
        VK::Orbit::EOrbitMode mode;
        const char* calls;
    };
    const Case cases[] = {
        {VK::Orbit::TurnTableOrbit, "dual(0) free(0)"},
        {VK::Orbit::TurnTableOrbit2, "dual(0) free(0)"},
        {VK::Orbit::FreeOrbit, "dual(0) free(1)"},
        {VK::Orbit::DualTurnTableOrbit, "dual(0) dual(1)"},
        {VK::Orbit::NoOrbit, "dual(0)"},
    };
    for (const Case& c : cases) {
        clearJournals();
        orbit->OrbitMode(c.mode);
        EXPECT_EQ(journal(), QString::fromLatin1(c.calls)) << int(c.mode);
        EXPECT_EQ(orbit->OrbitMode(), c.mode);
    }
    // Switched off, the orbit refuses every gesture and asks nothing of the camera.
    clearJournals();
    EXPECT_FALSE(orbit->OnMousePress(press(QPoint(10, 10), Qt::LeftButton)));
    EXPECT_FALSE(orbit->OnMouseMove(drag(QPoint(50, 50), Qt::LeftButton)));
    EXPECT_FALSE(orbit->OnMouseRelease(release(QPoint(50, 50), Qt::LeftButton)));
    EXPECT_EQ(journal(), QString());
}

TEST_F(CameraTools, ZoomOperationsByModifier)
{
    struct Case {
        Qt::KeyboardModifiers modifiers;
        int operation;
        const char* cursor;
    };
    const Case cases[] = {
        {Qt::NoModifier, 4, "SWZoom"},
        {Qt::ShiftModifier, 7, "SWZoom"},
        {Qt::ShiftModifier | Qt::ControlModifier, 7, "SWZoom"},
        {Qt::ControlModifier, 5, "SWHover"},
        {Qt::AltModifier, 6, "SWLookAt"},
    };
    for (const Case& c : cases) {
        clearJournals();
        zoom->OnMouseWheel(wheel(QPoint(70, 80), 120, c.modifiers));
        const int step = (c.modifiers & Qt::ControlModifier) ? 120 : 360;
        EXPECT_EQ(journal(), QStringLiteral("op(%1) wheel(70,80,%2)").arg(c.operation).arg(step)) << int(c.modifiers);
        const QImage expected = QPixmap(QStringLiteral(":/images/Cursors/%1.png").arg(c.cursor)).toImage();
        EXPECT_TRUE(zoom->GetToolCursor().pixmap().toImage() == expected) << c.cursor;
    }
    // A sideways wheel is not the zoom's.
    clearJournals();
    EXPECT_FALSE(zoom->OnMouseWheel(wheel(QPoint(70, 80), 120, Qt::NoModifier, true)));
    EXPECT_EQ(journal(), QString());

    // Double clicks zoom to the surface, with Alt in its Alt variant.
    zoom->OnMouseDoubleClick(mouse(QEvent::MouseButtonDblClick, QPoint(5, 6), Qt::LeftButton, Qt::LeftButton));
    zoom->OnMouseDoubleClick(
        mouse(QEvent::MouseButtonDblClick, QPoint(5, 6), Qt::LeftButton, Qt::LeftButton, Qt::AltModifier));
    EXPECT_EQ(journal(), QStringLiteral("op(4) double(5,6) op(6) double(5,6)"));
}

TEST_F(CameraTools, ZoomWheelWithALockedPivotZoomsAboutThePivot)
{
    Zenthor::Objects::Vector3<double> pivot(0.5, -0.25, 0);
    Zenthor::Objects::Vector2<double> screen;
    ASSERT_TRUE(camera->worldToScreenPoint(pivot, screen));
    zoom->lockPivotPoint(pivot);
    zoom->OnMouseWheel(wheel(QPoint(3, 4), -120));
    EXPECT_EQ(journal(), QStringLiteral("op(4) wheel(%1,%2,-360)").arg(int(screen.x)).arg(int(screen.y)));
    EXPECT_NE(QPoint(int(screen.x), int(screen.y)), QPoint(3, 4));
}

TEST_F(CameraTools, WindowZoomDrawsItsFrameUntilTheRelease)
{
    typedef Quarvel::Halvestra::Tarnquist::UiWidget::ZvmPolygonSelectionNode Frame;
    zoom->OnMousePress(press(QPoint(20, 30), Qt::LeftButton));
    EXPECT_EQ(journal(), QStringLiteral("op(8) down(20,30)"));
    Frame* frame = zoom->GetWindowFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isClosed());
    EXPECT_EQ(frame->numberOfPoints(), 0);

    zoom->OnMouseMove(drag(QPoint(120, 90), Qt::LeftButton));
    ASSERT_EQ(frame->numberOfPoints(), 4);
    const KVX::vec3<float> corners[] = {{20, 30, 0.01f}, {20, 90, 0.01f}, {120, 90, 0.01f}, {120, 30, 0.01f}};
    for (int i = 0; i < 4; ++i) {
        const KVX::vec3<float> p = frame->getPointAtIndex(i);
        EXPECT_FLOAT_EQ(p.x, corners[i].x) << i;
        EXPECT_FLOAT_EQ(p.y, corners[i].y) << i;
        EXPECT_FLOAT_EQ(p.z, corners[i].z) << i;
    }
    // A second press during the drag keeps the frame.
    zoom->OnMousePress(press(QPoint(20, 30), Qt::LeftButton));
    EXPECT_EQ(zoom->GetWindowFrame(), frame);

    zoom->OnMouseRelease(release(QPoint(120, 90), Qt::LeftButton));
    EXPECT_EQ(zoom->GetWindowFrame(), nullptr);

    // Deactivation ends the camera's operation.
    clearJournals();
    zoom->Activate();
    zoom->Deactivate();
    EXPECT_EQ(journal(), QStringLiteral("end"));
}

TEST_F(CameraTools, WindowZoomWithoutASceneRunsWithoutAFrame)
{
    VK::MeshGraphicsView unbound;
    VK::Zoom tool(unbound, camera);
    clearJournals();
    tool.OnMousePress(press(QPoint(20, 30), Qt::LeftButton));
    EXPECT_EQ(tool.GetWindowFrame(), nullptr);
    EXPECT_EQ(journal(), QStringLiteral("op(8) down(20,30)"));
    tool.OnMouseMove(drag(QPoint(40, 50), Qt::LeftButton));
    tool.OnMouseRelease(release(QPoint(40, 50), Qt::LeftButton));
}

TEST_F(CameraTools, MoveNavigatesWithEveryButton)
{
    struct Case {
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
        int operation;
    };
    const Case cases[] = {
        {Qt::LeftButton, Qt::NoModifier, 10},   {Qt::RightButton, Qt::NoModifier, 10},
        {Qt::MiddleButton, Qt::NoModifier, 11}, {Qt::LeftButton, Qt::ControlModifier, 11},
    };
    for (const Case& c : cases) {
        clearJournals();
        move->OnMousePress(press(QPoint(1, 2), c.button, c.modifiers));
        move->OnMouseMove(drag(QPoint(3, 4), c.button, c.modifiers));
        move->OnMouseRelease(release(QPoint(3, 4), c.button, c.modifiers));
        EXPECT_EQ(journal(), QStringLiteral("op(%1) down(1,2) op(%1) move(3,4) up(3,4)").arg(c.operation))
            << int(c.button) << " " << int(c.modifiers);
    }
    clearJournals();
    EXPECT_FALSE(move->OnMouseMove(drag(QPoint(3, 4), Qt::NoButton)));
    move->OnMouseWheel(wheel(QPoint(8, 9), 120));
    move->OnKeyPress(key(QEvent::KeyPress, Qt::Key_Up));
    EXPECT_EQ(journal(), QStringLiteral("op(10) wheel(8,9,360) op(10) key(%1)").arg(int(Qt::Key_Up)));

    clearJournals();
    move->Activate();
    move->Deactivate();
    EXPECT_EQ(journal(), QStringLiteral("end"));
}
