// The Viewing and Editing interaction states on a real canvas: construction, the tool stack,
// the dispatch of buttons to tools, the wheel, key-held navigation, the navigation-mode and
// selection-tool cycles, held selection modifiers and the key tables.
#include "CanvasStatesFixture.h"

#include <QCursor>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace StatesTest;

namespace {

struct States : CanvasStates {
    std::unique_ptr<VK::Editing> editing;

    void SetUp() override
    {
        CanvasStates::SetUp();
        editing.reset(new VK::Editing(*view));
        clearJournals();
    }
    void TearDown() override
    {
        editing.reset();
        CanvasStates::TearDown();
    }
    VK::Editing& state() { return *editing; }
    // Selection off, navigation mode 0.
    void navigationOnly()
    {
        state().OnNoSelection();
        ASSERT_FALSE(state().IsSelectionMode());
        clearJournals();
    }
    QString last() const { return view->commands.isEmpty() ? QString() : view->commands.last(); }
};

} // namespace

TEST_F(States, ConstructionTakesTheViewsToolsAndBindings)
{
    VK::Viewing viewing(*view);
    EXPECT_EQ(viewing.Type(), QStringLiteral("Viewing"));
    EXPECT_EQ(viewing.GetDefaultTool(), tool<VK::NoSelection>());
    EXPECT_EQ(viewing.GetCurrentTool(), tool<VK::NoSelection>());
    EXPECT_FALSE(viewing.AllowSelection());
    EXPECT_FALSE(viewing.AllowUndoRedo());
    EXPECT_TRUE(viewing.AllowGimbal());
    EXPECT_EQ(int(viewing.GetUnits()), 0) << "no document";
    EXPECT_TRUE(viewing.IsSelectionMode());
    EXPECT_EQ(viewing.GetNavigationMode(), VK::Viewing::NoNavigation);

    // The Editing state starts additive, with the brush as its default tool while the current
    // canvas tool is the no-selection tool.
    EXPECT_EQ(state().Type(), QStringLiteral("Editing"));
    EXPECT_EQ(state().GetDefaultTool(), tool<VK::BrushSelection>());
    EXPECT_EQ(state().GetCurrentTool(), tool<VK::NoSelection>());
    EXPECT_EQ(state().GetSelectionModifier(), int(VK::SelectionTool::AdditiveSelection));
    EXPECT_EQ(state().GetSelectionIndex(), 0);
    EXPECT_TRUE(state().AllowSelection());
    EXPECT_TRUE(state().AllowUndoRedo());
    EXPECT_TRUE(state().AllowActions());

    // Bindings: orbit and pan from the input configuration, the selection tools on the tool
    // button, the polygon tool's cancel on the other button.
    EXPECT_EQ(tool<VK::Orbit>()->GetActivateButton(), Qt::RightButton);
    EXPECT_EQ(tool<VK::Pan>()->GetActivateButton(), Qt::MiddleButton);
    EXPECT_EQ(tool<VK::BrushSelection>()->GetActivateButton(), Qt::LeftButton);
    EXPECT_EQ(tool<VK::WindowSelection>()->GetActivateButton(), Qt::LeftButton);
    EXPECT_EQ(tool<VK::PolygonSelection>()->GetDeactivateButton(), Qt::RightButton);
}

TEST_F(States, ButtonsPickToolsByTheirBindings)
{
    struct Case {
        const char* what;
        bool selection;
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
        const char* expected;
    };
    const Case cases[] = {
        {"tool button selects", true, Qt::LeftButton, Qt::NoModifier, "window"},
        {"Alt keeps selecting", true, Qt::LeftButton, Qt::AltModifier, "window"},
        {"Control window-zooms", true, Qt::LeftButton, Qt::ControlModifier, "zoom"},
        {"Control+Shift window-zooms", true, Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier, "zoom"},
        {"orbit button", true, Qt::RightButton, Qt::NoModifier, "orbit"},
        {"pan button", true, Qt::MiddleButton, Qt::NoModifier, "pan"},
        {"tool button outside selection", false, Qt::LeftButton, Qt::NoModifier, "none"},
        {"orbit outside selection", false, Qt::RightButton, Qt::NoModifier, "orbit"},
    };
    auto name = [this](VK::ITool* t) -> QString {
        if (!t)
            return QStringLiteral("none");
        if (t == tool<VK::WindowSelection>())
            return QStringLiteral("window");
        if (t == tool<VK::Zoom>())
            return QStringLiteral("zoom");
        if (t == tool<VK::Orbit>())
            return QStringLiteral("orbit");
        if (t == tool<VK::Pan>())
            return QStringLiteral("pan");
        return QStringLiteral("other");
    };
    for (const Case& c : cases) {
        state().OnWindowSelection();
        if (!c.selection)
            state().OnNoSelection();
        EXPECT_EQ(name(state().GetTool(c.button, c.modifiers)), QString::fromLatin1(c.expected)) << c.what;
    }

    // With tool and orbit both on the left button, Alt + left orbits instead.
    VK::MeshGraphicsView::InputConfig config;
    config.orbitButton = Qt::LeftButton;
    view->ConfigureInputs(config);
    VK::Editing leftOrbit(*view);
    leftOrbit.OnWindowSelection();
    EXPECT_EQ(name(leftOrbit.GetTool(Qt::LeftButton, Qt::AltModifier)), QStringLiteral("orbit"));
    EXPECT_EQ(name(leftOrbit.GetTool(Qt::LeftButton, Qt::NoModifier)), QStringLiteral("window"));
}

TEST_F(States, OutsideSelectionTheToolButtonPansUntilTheRelease)
{
    navigationOnly();
    VK::Pan* pan = tool<VK::Pan>();
    EXPECT_TRUE(state().MousePress(press(QPoint(100, 100), Qt::LeftButton)));
    EXPECT_EQ(state().GetCurrentTool(), pan);
    EXPECT_EQ(pan->GetActivateButton(), Qt::LeftButton);
    EXPECT_TRUE(state().MouseMove(drag(QPoint(130, 110), Qt::LeftButton)));
    EXPECT_TRUE(state().MouseRelease(release(QPoint(130, 110), Qt::LeftButton)));
    EXPECT_EQ(pan->GetActivateButton(), Qt::MiddleButton);
    EXPECT_EQ(journal(), QStringLiteral("op(1) down(100,100) move(130,110) up(130,110)"));
}

TEST_F(States, AnOrbitClickKeepsTheOrbitAndADragGivesTheToolBack)
{
    VK::Viewing viewing(*view);
    QSignalSpy moved(view.get(), &VK::MeshGraphicsView::CameraPositionChanged);
    VK::Orbit* orbit = tool<VK::Orbit>();

    EXPECT_TRUE(viewing.MousePress(press(QPoint(100, 100), Qt::RightButton)));
    EXPECT_EQ(viewing.GetCurrentTool(), orbit);
    EXPECT_FALSE(viewing.MouseRelease(release(QPoint(100, 100), Qt::RightButton)));
    EXPECT_EQ(viewing.GetCurrentTool(), orbit) << "a click leaves the orbit current";
    EXPECT_EQ(moved.count(), 0);

    // The next press picks again (the orbit, a camera tool, is never saved), and the end of
    // the drag gives back the tool saved before the first press.
    EXPECT_TRUE(viewing.MousePress(press(QPoint(100, 100), Qt::RightButton)));
    EXPECT_TRUE(viewing.MouseMove(drag(QPoint(160, 120), Qt::RightButton)));
    EXPECT_TRUE(viewing.MouseRelease(release(QPoint(160, 120), Qt::RightButton)));
    ASSERT_EQ(moved.count(), 1);
    const QMatrix4x4 sent = moved.first().first().value<QMatrix4x4>();
    const Zenthor::Objects::Matrix4<float> m = camera->viewMatrix();
    const float expected[16] = {m.M11, m.M12, m.M13, m.M14, m.M21, m.M22, m.M23, m.M24,
                                m.M31, m.M32, m.M33, m.M34, m.M41, m.M42, m.M43, m.M44};
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(sent(i / 4, i % 4), expected[i]) << "row " << i / 4 << " column " << i % 4;
    EXPECT_EQ(viewing.GetCurrentTool(), tool<VK::NoSelection>()) << "the tool the first press saved";

    // A selection tool current before the navigation comes back after it.
    state().OnBrushSelection();
    EXPECT_TRUE(state().MousePress(press(QPoint(100, 100), Qt::MiddleButton)));
    EXPECT_EQ(state().GetCurrentTool(), tool<VK::Pan>());
    state().MouseMove(drag(QPoint(120, 100), Qt::MiddleButton));
    EXPECT_TRUE(state().MouseRelease(release(QPoint(120, 100), Qt::MiddleButton)));
    EXPECT_EQ(state().GetCurrentTool(), tool<VK::BrushSelection>());

    // In selection mode a click of the context-menu button is the context menu's: taken, and
    // the selection tool is back at once.
    EXPECT_TRUE(state().MousePress(press(QPoint(100, 100), Qt::RightButton)));
    EXPECT_TRUE(state().MouseRelease(release(QPoint(100, 100), Qt::RightButton)));
    EXPECT_EQ(state().GetCurrentTool(), tool<VK::BrushSelection>());
}

TEST_F(States, ARequestDuringAGestureWaitsForTheRestore)
{
    state().OnBrushSelection();
    state().MousePress(press(QPoint(100, 100), Qt::RightButton));
    ASSERT_TRUE(state().InOperation());
    state().OnWindowSelection();
    EXPECT_EQ(state().GetCurrentTool(), tool<VK::Orbit>()) << "the running drag keeps its tool";
    state().MouseMove(drag(QPoint(150, 100), Qt::RightButton));
    state().MouseRelease(release(QPoint(150, 100), Qt::RightButton));
    EXPECT_EQ(state().GetCurrentTool(), tool<VK::WindowSelection>());
}

TEST_F(States, WheelBurstsZoomAndTheToolReturnsAfterHalfASecond)
{
    state().OnBrushSelection();
    EXPECT_TRUE(state().Wheel(wheel(QPoint(40, 50), 120)));
    EXPECT_EQ(state().GetCurrentTool(), tool<VK::Zoom>());
#ifdef MW_TEST_AIDS
    QTimer& restore = state().WheelRestoreTimerForTesting();
    ASSERT_TRUE(restore.isActive());
    EXPECT_TRUE(restore.isSingleShot());
    EXPECT_EQ(restore.interval(), 500);
    // Held open for the test (an hour, measured to the millisecond) until a later step has
    // clearly come after some of it ran down.
    restore.setTimerType(Qt::PreciseTimer);
    restore.start(3600 * 1000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return restore.remainingTime() < 3600 * 1000 - 300; }, 10000));
    const int left = restore.remainingTime();
    EXPECT_TRUE(state().Wheel(wheel(QPoint(40, 50), -120, Qt::ControlModifier)));
    EXPECT_GT(restore.remainingTime(), left) << "each step restarts the timer";
    EXPECT_EQ(state().GetCurrentTool(), tool<VK::Zoom>());
    EXPECT_EQ(journal(), QStringLiteral("op(4) wheel(40,50,360) op(5) wheel(40,50,-120)"));
    // Its time-out gives the tool back.
    restore.start(0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return state().GetCurrentTool() == tool<VK::BrushSelection>(); }, 5000));
    restore.setInterval(500);
#else
    EXPECT_TRUE(state().Wheel(wheel(QPoint(40, 50), -120, Qt::ControlModifier)));
    EXPECT_EQ(state().GetCurrentTool(), tool<VK::Zoom>());
    EXPECT_EQ(journal(), QStringLiteral("op(4) wheel(40,50,360) op(5) wheel(40,50,-120)"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return state().GetCurrentTool() == tool<VK::BrushSelection>(); }, 5000));
#endif

    // Shift + wheel belongs to the brush (its size), not to the zoom.
    clearJournals();
    state().Wheel(wheel(QPoint(40, 50), 120, Qt::ShiftModifier));
    EXPECT_EQ(state().GetCurrentTool(), tool<VK::BrushSelection>());
    EXPECT_EQ(journal(), QString());

    // While a drag runs with another tool the wheel is not taken.
    state().MousePress(press(QPoint(100, 100), Qt::RightButton));
    clearJournals();
    EXPECT_FALSE(state().Wheel(wheel(QPoint(40, 50), 120)));
    EXPECT_EQ(state().GetCurrentTool(), tool<VK::Orbit>());
    EXPECT_EQ(journal(), QString());
}

TEST_F(States, KeyHeldZoomFollowsVerticalMovesAboutTheCentre)
{
    VK::Viewing viewing(*view);
    QWidget* surface = view->viewport();
    const int threshold = surface->height() / 30;
    const QPoint centre(surface->width() / 2, surface->height() / 2);
    viewing.MouseMove(drag(QPoint(100, 100), Qt::NoButton));
    EXPECT_TRUE(viewing.KeyPress(key(QEvent::KeyPress, Qt::Key_Z)));
    EXPECT_EQ(viewing.GetCurrentTool(), tool<VK::Zoom>());
    clearJournals();

    // Presses, releases and the wheel are not taken while the key is held.
    EXPECT_FALSE(viewing.MousePress(press(QPoint(100, 100), Qt::LeftButton)));
    EXPECT_FALSE(viewing.MouseRelease(release(QPoint(100, 100), Qt::LeftButton)));
    EXPECT_FALSE(viewing.Wheel(wheel(QPoint(100, 100), 120)));
    // A move within a thirtieth of the height changes nothing and is not recorded.
    EXPECT_FALSE(viewing.MouseMove(drag(QPoint(100, 100 - threshold), Qt::NoButton)));
    EXPECT_EQ(journal(), QString());
    // Up by more zooms in about the centre, twice per move.
    viewing.MouseMove(drag(QPoint(100, 100 - threshold - 1), Qt::NoButton));
    const QString in = QStringLiteral("op(4) wheel(%1,%2,360)").arg(centre.x()).arg(centre.y());
    EXPECT_EQ(journal(), in + QLatin1Char(' ') + in);
    clearJournals();
    viewing.MouseMove(drag(QPoint(100, 100 + 2 * threshold), Qt::NoButton));
    const QString out = QStringLiteral("op(4) wheel(%1,%2,-360)").arg(centre.x()).arg(centre.y());
    EXPECT_EQ(journal(), out + QLatin1Char(' ') + out);

    // An auto-repeated release does not end it; the release returns to the no-selection tool.
    EXPECT_FALSE(viewing.KeyRelease(key(QEvent::KeyRelease, Qt::Key_Z, Qt::NoModifier, true)));
    EXPECT_FALSE(viewing.MousePress(press(QPoint(100, 100), Qt::RightButton)));
    EXPECT_FALSE(viewing.KeyRelease(key(QEvent::KeyRelease, Qt::Key_Z)));
    EXPECT_EQ(viewing.GetCurrentTool(), tool<VK::NoSelection>());
    EXPECT_TRUE(viewing.MousePress(press(QPoint(100, 100), Qt::RightButton)));
}

TEST_F(States, KeyHeldOrbitAndPanDriveTheirToolWithItsOwnButton)
{
    struct Case {
        int key;
        const char* operation;
        Qt::MouseButton button;
    };
    const Case cases[] = {{Qt::Key_C, "op(2)", Qt::RightButton}, {Qt::Key_X, "op(1)", Qt::MiddleButton}};
    for (const Case& c : cases) {
        VK::Viewing viewing(*view);
        viewing.MouseMove(drag(QPoint(100, 100), Qt::NoButton));
        clearJournals();
        EXPECT_TRUE(viewing.KeyPress(key(QEvent::KeyPress, c.key)));
        // Repeats of the key start nothing more.
        EXPECT_TRUE(viewing.KeyPress(key(QEvent::KeyPress, c.key, Qt::NoModifier, true)));
        EXPECT_TRUE(viewing.MouseMove(drag(QPoint(120, 130), Qt::NoButton)));
        EXPECT_FALSE(viewing.KeyRelease(key(QEvent::KeyRelease, c.key)));
        const QString pivot = c.key == Qt::Key_C ? QStringLiteral("pivotAt(100,100) ") : QString();
        EXPECT_EQ(journal(), pivot + QString::fromLatin1(c.operation) +
                                 QStringLiteral(" down(100,100) move(120,130) up(120,130)"))
            << c.key;
        EXPECT_EQ(viewing.GetCurrentTool(), tool<VK::NoSelection>());
        (void)c.button;
    }
}

TEST_F(States, GhostNavigationGivesEverythingToTheMoveTool)
{
    state().OnGhostNavigation();
    EXPECT_EQ(state().GetNavigationMode(), VK::Viewing::GhostNavigation);
    EXPECT_FALSE(state().IsSelectionMode());
    EXPECT_EQ(state().GetCurrentTool(), tool<VK::Move>());
    EXPECT_EQ(view->joined(), QStringLiteral("DisplaySelContextMenu(0)"));
    clearJournals();

    state().MousePress(press(QPoint(10, 20), Qt::LeftButton));
    state().MouseMove(drag(QPoint(12, 25), Qt::LeftButton));
    state().MouseRelease(release(QPoint(12, 25), Qt::LeftButton));
    EXPECT_TRUE(state().KeyPress(key(QEvent::KeyPress, Qt::Key_Up)));
    EXPECT_TRUE(state().KeyPress(key(QEvent::KeyPress, Qt::Key_Left)));
    EXPECT_EQ(journal(), QStringLiteral("op(10) down(10,20) op(10) move(12,25) up(12,25) op(10) key(%1) op(10) key(%2)")
                             .arg(int(Qt::Key_Up))
                             .arg(int(Qt::Key_Left)));

    // Outside ghost navigation Up and Down are one zoom step at the pointer while it is on the
    // canvas, and at the canvas's middle while it is elsewhere (the last move seen is stale).
    state().OnNoSelection();
    QWidget* surface = view->viewport();
    surface->resize(200, 100);
    const struct {
        QPoint pointer;
        Qt::Key key;
        const char* journal;
    } steps[] = {
        {QPoint(12, 25), Qt::Key_Down, "op(4) wheel(12,25,-360)"},
        {QPoint(150, 80), Qt::Key_Up, "op(4) wheel(150,80,360)"},
        {QPoint(-40, 25), Qt::Key_Up, "op(4) wheel(99,49,360)"},
        {QPoint(12, 400), Qt::Key_Down, "op(4) wheel(99,49,-360)"},
    };
    for (const auto& s : steps) {
        QCursor::setPos(surface->mapToGlobal(s.pointer));
        ASSERT_EQ(surface->mapFromGlobal(QCursor::pos()), s.pointer) << "the platform does not move the pointer";
        clearJournals();
        EXPECT_TRUE(state().KeyPress(key(QEvent::KeyPress, s.key)));
        EXPECT_EQ(journal(), QString::fromLatin1(s.journal)) << s.pointer.x() << "," << s.pointer.y();
        EXPECT_EQ(state().GetCurrentTool(), tool<VK::Zoom>());
    }
}

TEST_F(States, NavigationModesCycleThroughOrbitZoomPanAndGhost)
{
    // The four modes 0, 2, 3, 4 sit at the four positions of the cycle.
    struct Case {
        VK::Viewing::NavigationMode mode;
        bool forward;
        const char* command;
    };
    const Case cases[] = {
        {VK::Viewing::NoNavigation, true, "OnZoom"},        {VK::Viewing::ZoomNavigation, true, "OnPan"},
        {VK::Viewing::PanNavigation, true, "OnGhostNavigation"}, {VK::Viewing::GhostNavigation, true, "OnOrbit"},
        {VK::Viewing::NoNavigation, false, "OnGhostNavigation"}, {VK::Viewing::ZoomNavigation, false, "OnOrbit"},
        {VK::Viewing::PanNavigation, false, "OnZoom"},       {VK::Viewing::GhostNavigation, false, "OnPan"},
    };
    navigationOnly();
    for (const Case& c : cases) {
        state().SetCurrentNavigationMode(c.mode);
        view->commands.clear();
        state().CycleNavigationMode(c.forward);
        EXPECT_EQ(view->joined(), QString::fromLatin1(c.command)) << int(c.mode) << (c.forward ? " forward" : " back");
    }
    // Tab and Shift+Tab do the same outside selection mode.
    state().SetCurrentNavigationMode(VK::Viewing::GhostNavigation);
    view->commands.clear();
    EXPECT_TRUE(state().KeyPress(key(QEvent::KeyPress, Qt::Key_Tab)));
    EXPECT_TRUE(state().KeyPress(key(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier)));
    EXPECT_EQ(view->joined(), QStringLiteral("OnOrbit OnPan"));
}

TEST_F(States, SelectionModeRemembersTheNavigationModeItLeft)
{
    const VK::Viewing::NavigationMode modes[] = {VK::Viewing::NoNavigation, VK::Viewing::ZoomNavigation,
                                                 VK::Viewing::PanNavigation, VK::Viewing::GhostNavigation};
    const char* commands[] = {"OnOrbit", "OnZoom", "OnPan", "OnGhostNavigation"};
    for (int i = 0; i < 4; ++i) {
        navigationOnly();
        state().SetCurrentNavigationMode(modes[i]);
        state().EnableSelectionMode(true);
        EXPECT_EQ(state().GetNavigationMode(), VK::Viewing::NoNavigation);
        view->commands.clear();
        // Space in selection mode goes back to the navigation that was left.
        EXPECT_TRUE(state().KeyPress(key(QEvent::KeyPress, Qt::Key_Space)));
        EXPECT_EQ(view->joined(), QString::fromLatin1(commands[i])) << i;
        // Switching selection off restores the mode itself.
        state().EnableSelectionMode(false);
        EXPECT_EQ(state().GetNavigationMode(), modes[i]) << i;
    }
    // Space outside selection mode returns to the last selection tool.
    state().OnLassoSelection();
    navigationOnly();
    EXPECT_TRUE(state().KeyPress(key(QEvent::KeyPress, Qt::Key_Space)));
    EXPECT_EQ(view->joined(), QStringLiteral("OnLassoSelection"));
}

TEST_F(States, TabCyclesTheSelectionTools)
{
    state().OnWindowSelection();
    for (const char* next : {"OnLassoSelection", "OnEdgeLoopSelection", "OnBrushSelection", "OnWindowSelection"}) {
        EXPECT_TRUE(state().KeyPress(key(QEvent::KeyPress, Qt::Key_Tab)));
        EXPECT_EQ(last(), QString::fromLatin1(next));
    }
    for (const char* previous : {"OnBrushSelection", "OnEdgeLoopSelection", "OnLassoSelection"}) {
        EXPECT_TRUE(state().KeyPress(key(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier)));
        EXPECT_EQ(last(), QString::fromLatin1(previous));
    }
    // Tab with a modifier, Shift+Tab with another one, are not taken.
    view->commands.clear();
    EXPECT_FALSE(state().KeyPress(key(QEvent::KeyPress, Qt::Key_Tab, Qt::ControlModifier)));
    EXPECT_FALSE(state().KeyPress(key(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier | Qt::AltModifier)));
    EXPECT_EQ(view->joined(), QString());

    // Without through-and-through selection only edge loop and brush take part.
    state().DisableThroughAndThroughSelection();
    EXPECT_EQ(state().GetCurrentTool(), tool<VK::BrushSelection>());
    EXPECT_EQ(tool<VK::BrushSelection>()->GetBrushType(), G::BrushGeodesic);
    for (const char* next : {"OnEdgeLoopSelection", "OnBrushSelection", "OnEdgeLoopSelection"}) {
        EXPECT_TRUE(state().KeyPress(key(QEvent::KeyPress, Qt::Key_Tab)));
        EXPECT_EQ(last(), QString::fromLatin1(next));
    }
    EXPECT_TRUE(state().KeyPress(key(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier)));
    EXPECT_EQ(last(), QStringLiteral("OnBrushSelection"));
    state().EnableThroughAndThroughSelection();
    EXPECT_EQ(state().GetCurrentTool(), tool<VK::WindowSelection>()) << "the tool saved when it was disabled";
}

TEST_F(States, SelectionToolsOfTheState)
{
    VK::BrushSelection* brush = tool<VK::BrushSelection>();
    state().OnEdgeLoopSelection();
    EXPECT_EQ(state().GetCurrentTool(), brush);
    EXPECT_EQ(brush->GetBrushType(), G::BrushBoundaryLoop);
    EXPECT_EQ(state().GetSelectionIndex(), 2);
    state().OnSetSmartBrush(true);
    EXPECT_EQ(brush->GetBrushType(), G::BrushCreaseLimited);
    state().OnBrushSelection();
    EXPECT_EQ(brush->GetBrushType(), G::BrushGeodesic);
    EXPECT_EQ(state().GetSelectionIndex(), 3);

    // The one-level tool stack of the face picker.
    state().EnterFacePickerMode();
    EXPECT_EQ(state().GetCurrentTool(), tool<VK::PointSelection>());
    state().ExitFacePickerMode();
    EXPECT_EQ(state().GetCurrentTool(), brush);

    // A selection tool gets the state's modifier when it becomes current.
    state().OnSubtractiveSelection();
    state().OnWindowSelection();
    EXPECT_EQ(tool<VK::WindowSelection>()->GetSelectionModifier(), VK::SelectionTool::SubtractiveSelection);
    state().OnNewSelection();
    EXPECT_EQ(tool<VK::WindowSelection>()->GetSelectionModifier(), VK::SelectionTool::NewSelection);
}

TEST_F(States, HeldShiftAndAltSwitchTheModifierForAsLongAsTheyAreDown)
{
    struct Case {
        void (VK::Editing::*start)();
        int startModifier;
        int key;
        int held;
    };
    const int add = VK::SelectionTool::AdditiveSelection;
    const int sub = VK::SelectionTool::SubtractiveSelection;
    const int none = VK::SelectionTool::NewSelection;
    const Case cases[] = {
        {&VK::Editing::OnNewSelection, none, Qt::Key_Shift, add},
        {&VK::Editing::OnSubtractiveSelection, sub, Qt::Key_Shift, add},
        {&VK::Editing::OnAdditiveSelection, add, Qt::Key_Shift, add},
        {&VK::Editing::OnNewSelection, none, Qt::Key_Alt, sub},
        {&VK::Editing::OnAdditiveSelection, add, Qt::Key_Alt, sub},
        {&VK::Editing::OnSubtractiveSelection, sub, Qt::Key_Alt, sub},
    };
    state().OnWindowSelection();
    VK::WindowSelection* window = tool<VK::WindowSelection>();
    for (const Case& c : cases) {
        ((*editing).*(c.start))();
        const Qt::KeyboardModifiers modifier = c.key == Qt::Key_Shift ? Qt::ShiftModifier : Qt::AltModifier;
        EXPECT_TRUE(state().KeyPress(key(QEvent::KeyPress, c.key, modifier)));
        EXPECT_EQ(state().GetSelectionModifier(), c.held) << c.key << " from " << c.startModifier;
        EXPECT_EQ(int(window->GetSelectionModifier()), c.held);
        // Auto-repeat of the held key changes nothing.
        state().KeyPress(key(QEvent::KeyPress, c.key, modifier, true));
        EXPECT_EQ(state().GetSelectionModifier(), c.held);
        EXPECT_TRUE(state().KeyRelease(key(QEvent::KeyRelease, c.key)));
        EXPECT_EQ(state().GetSelectionModifier(), c.startModifier) << c.key << " released";
        EXPECT_EQ(int(window->GetSelectionModifier()), c.startModifier);
    }
    // Leaving the state gives back a modifier still held.
    state().OnNewSelection();
    state().KeyPress(key(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier));
    state().ExitState(false);
    EXPECT_EQ(state().GetSelectionModifier(), none);
}

TEST_F(States, KeysOfTheEditingState)
{
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool consumed;
        const char* commands;
    };
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier, alt = Qt::AltModifier;
    const Case cases[] = {
        {Qt::Key_Z, ctrl, true, "OnUndo"},
        {Qt::Key_Z, ctrl | shift, true, "OnRedo"},
        {Qt::Key_Y, ctrl, true, "OnRedo"},
        {Qt::Key_Y, Qt::NoModifier, false, ""},
        {Qt::Key_C, ctrl | shift, true, "OnCloseModel"},
        {Qt::Key_C, ctrl | shift | alt, true, "OnCloseModel"},
        {Qt::Key_F, ctrl, true, "OnFillIssue"},
        {Qt::Key_F, Qt::NoModifier, false, ""},
        {Qt::Key_I, Qt::NoModifier, true, "OnIsolate"},
        {Qt::Key_I, shift, true, "OnIsolateInverted"},
        {Qt::Key_I, ctrl, true, "OnRestoreAll"},
        {Qt::Key_I, alt, false, ""},
        {Qt::Key_R, ctrl, true, "OnRefine"},
        {Qt::Key_R, Qt::NoModifier, false, ""},
        {Qt::Key_Delete, Qt::NoModifier, true, "OnDelete"},
        {Qt::Key_Backspace, Qt::NoModifier, true, "OnDelete"},
        {Qt::Key_Backspace, shift, true, "OnDeleteInverted"},
        {Qt::Key_Delete, ctrl, false, ""},
        {Qt::Key_D, Qt::NoModifier, true, "ToggleStatusMsgOnOff(1)"},
        {Qt::Key_Escape, Qt::NoModifier, true, "UncheckNavigationButtons"},
        {Qt::Key_Home, Qt::NoModifier, true, "OnHome"},
        {Qt::Key_Backslash, Qt::NoModifier, true, "CycleRenderMode"},
        {Qt::Key_Backslash, shift, true, ""},
        {Qt::Key_T, ctrl | alt, true, "ToggleToolkitPluginVisibility"},
        {Qt::Key_T, Qt::NoModifier, true, ""},
        {Qt::Key_K, Qt::NoModifier, true, ""},
        {Qt::Key_W, ctrl, true, ""},
        {Qt::Key_1, Qt::NoModifier, true, ""},
        {Qt::Key_A, Qt::NoModifier, true, ""},
        {Qt::Key_E, Qt::NoModifier, true, ""},
        {Qt::Key_Q, Qt::NoModifier, false, ""},
    };
    for (const Case& c : cases) {
        view->commands.clear();
        EXPECT_EQ(state().KeyPress(key(QEvent::KeyPress, c.key, c.modifiers)), c.consumed)
            << c.key << " " << int(c.modifiers);
        EXPECT_EQ(view->joined(), QString::fromLatin1(c.commands)) << c.key << " " << int(c.modifiers);
    }

    // The feature switches close their groups of keys.
    state().SetAllowUndoRedo(false);
    state().SetAllowActions(false);
    view->commands.clear();
    EXPECT_FALSE(state().KeyPress(key(QEvent::KeyPress, Qt::Key_F, ctrl)));
    EXPECT_FALSE(state().KeyPress(key(QEvent::KeyPress, Qt::Key_Delete)));
    EXPECT_FALSE(state().KeyPress(key(QEvent::KeyPress, Qt::Key_Y, ctrl)));
    EXPECT_EQ(view->joined(), QString());
    EXPECT_FALSE(state().AllowUndoRedo());
}

TEST_F(States, KeyReleasesOfTheViewingState)
{
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool orthographic;
        const char* camera;
        const char* commands;
    };
    const Case cases[] = {
        {Qt::Key_P, Qt::NoModifier, false, "rotate(2)", ""},
        {Qt::Key_P, Qt::ShiftModifier, false, "rotate(0)", ""},
        {Qt::Key_P, Qt::ShiftModifier | Qt::AltModifier, false, "rotate(0)", ""},
        {Qt::Key_P, Qt::AltModifier, false, "rotate(1)", ""},
        {Qt::Key_0, Qt::NoModifier, false, "key(48)", ""},
        {Qt::Key_Plus, Qt::NoModifier, false, "", "OnStepOccludedViewDepth(1)"},
        {Qt::Key_Equal, Qt::NoModifier, false, "", "OnStepOccludedViewDepth(1)"},
        {Qt::Key_Minus, Qt::NoModifier, false, "", "OnStepOccludedViewDepth(0)"},
        {Qt::Key_Underscore, Qt::NoModifier, false, "", "OnStepOccludedViewDepth(0)"},
        {Qt::Key_Plus, Qt::NoModifier, true, "key(43)", ""},
        {Qt::Key_Minus, Qt::NoModifier, true, "key(45)", ""},
        {Qt::Key_I, Qt::NoModifier, false, "grid(1)", ""},
        {Qt::Key_Q, Qt::NoModifier, false, "", ""},
    };
    VK::Viewing viewing(*view);
    for (const Case& c : cases) {
        camera->setPerspectiveProjection(!c.orthographic);
        camera->showOrthoGrid(false);
        clearJournals();
        EXPECT_FALSE(viewing.KeyRelease(key(QEvent::KeyRelease, c.key, c.modifiers)));
        EXPECT_EQ(journal(), QString::fromLatin1(c.camera)) << c.key << " " << int(c.modifiers);
        EXPECT_EQ(view->joined(), QString::fromLatin1(c.commands)) << c.key;
    }
}

TEST_F(States, AViewWithoutViewportTakesNoKeys)
{
    RecordingView unbound;
    VK::Editing bare(unbound);
    EXPECT_FALSE(bare.KeyPress(key(QEvent::KeyPress, Qt::Key_Home)));
    EXPECT_FALSE(bare.KeyPress(key(QEvent::KeyPress, Qt::Key_1)));
    EXPECT_FALSE(bare.KeyRelease(key(QEvent::KeyRelease, Qt::Key_P)));
    EXPECT_EQ(unbound.joined(), QString());
    // Nor mouse events: it has no tools.
    EXPECT_FALSE(bare.MousePress(press(QPoint(1, 1), Qt::RightButton)));
    EXPECT_FALSE(bare.Wheel(wheel(QPoint(1, 1), 120)));
}

#ifdef MW_TEST_AIDS
TEST_F(States, TheOpenFileKeyHandsTheChoiceToTheDocument)
{
    VK::MeshGraphicsScene document;
    view->SetScene(&document, false);
    QList<int> completed;
    QObject::connect(&document, &VK::MeshGraphicsScene::MeshLoadingCompleted,
                     [&](QString, Zenthor::IO::MeshStatus status) { completed << int(status); });
    QStringList asked;
    QString answer;
    VK::Viewing::SetOpenFileChooser([&](QWidget* parent, const QString& caption, const QString& folder,
                                        const QString& filter) {
        asked << caption << folder << filter;
        EXPECT_EQ(parent, view.get());
        return answer;
    });
    const QKeyEvent open = key(QEvent::KeyPress, Qt::Key_O, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    // A cancelled dialog reports nothing.
    EXPECT_TRUE(state().KeyPress(open));
    ASSERT_EQ(asked.size(), 3);
    EXPECT_EQ(asked[0], QStringLiteral("Open File"));
    EXPECT_EQ(asked[1], QString());
    EXPECT_EQ(asked[2], QStringLiteral("All Supported files (*.zvm *.obj *.stl *.stlb *.stla *.ply);;Zvm files (*.zvm);;"
                                       "Obj files (*.obj);;Stl files (*.stl *.stlb *.stla);;PLY files (*.ply)"));
    EXPECT_TRUE(completed.isEmpty());
    // A chosen file goes to the document as a reference model (this one does not exist).
    answer = QStringLiteral("/nonexistent/reference.obj");
    EXPECT_TRUE(state().KeyPress(open));
    EXPECT_EQ(completed, QList<int>{int(Zenthor::IO::FileNotFound)});
    VK::Viewing::SetOpenFileChooser(nullptr);
    view->SetScene(nullptr, false);
}
#endif

TEST_F(States, BusyModeKeepsTheToolDown)
{
    state().OnBrushSelection();
    VK::BrushSelection* brush = tool<VK::BrushSelection>();
    ASSERT_TRUE(brush->IsActivated());
    state().EnterBusyMode();
    EXPECT_TRUE(state().IsBusy());
    EXPECT_FALSE(brush->IsActivated());
    EXPECT_EQ(view->cursor().shape(), Qt::BusyCursor);
    state().FocusIn();
    state().ActivateCurrentTool();
    state().OnWindowSelection();
    EXPECT_FALSE(tool<VK::WindowSelection>()->IsActivated());
    state().ExitBusyMode();
    EXPECT_TRUE(tool<VK::WindowSelection>()->IsActivated());
    EXPECT_FALSE(state().IsBusy());

    // Focus out suspends the tool and shows the arrow; focus in resumes it.
    state().FocusOut();
    EXPECT_FALSE(tool<VK::WindowSelection>()->IsActivated());
    EXPECT_EQ(view->cursor().shape(), Qt::ArrowCursor);
    state().FocusIn();
    EXPECT_TRUE(tool<VK::WindowSelection>()->IsActivated());
}
