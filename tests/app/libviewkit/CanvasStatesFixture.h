#pragma once
// The interaction states and canvas tools on a real canvas: the process-wide graphics system
// on the null device, a canvas view with its own viewport (no document), and a camera
// controller that journals what the tools ask of it before doing it. The view records the
// commands that its tool bars and ring menus would carry, which the states reach by name.

// TBB, under the graphics headers, names a member emit: those headers come before Qt's.
#include "graphics/system/CameraController.h"
#include "graphics/system/RenderSettingController.h"
#include "graphics/system/TGSController.h"
#include "graphics/tools/selection/IWrapAroundFaceSelectionTool.h"

#include "app/libviewkit/brushselection.h"
#include "app/libviewkit/noselection.h"
#include "app/libviewkit/pointselection.h"
#include "app/libviewkit/polygonselection.h"
#include "app/libviewkit/smartselection.h"
#include "app/libviewkit/windowselection.h"

#include "app/libviewkit/editing.h"
#include "app/libviewkit/meshgraphicsscene.h"
#include "app/libviewkit/meshgraphicsview.h"
#include "app/libviewkit/move.h"
#include "app/libviewkit/orbit.h"
#include "app/libviewkit/pan.h"
#include "app/libviewkit/viewing.h"
#include "app/libviewkit/zoom.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStringList>
#include <QWheelEvent>

#include <memory>
#include <ostream>

// Readable failures for Qt's strings.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace StatesTest {

namespace VK = Quarvel::Halvestra::Tarnquist::Application::ViewKit;
namespace G = Zenthor::Graphics;
typedef G::ICameraController::OperationType Op;

// What the camera controllers were asked, in order ("op(2)", "down(10,20)", ...).
QStringList& cameraJournal();

// The graphics system's camera controller, journalling the calls of the canvas tools.
class JournalCamera : public G::CameraController {
public:
    using G::CameraController::CameraController;
    void setActiveOperation(OperationType type) override;
    bool endOperation() override;
    bool mouseMove(int x, int y) override;
    bool mouseWheel(int x, int y, int delta) override;
    bool mouseDown(int x, int y) override;
    bool mouseDoubleClick(int x, int y) override;
    bool mouseUp(int x, int y) override;
    bool keyPress(int key) override;
    void setPivotPoint(int x, int y) override;
    void setPivotPoint(Zenthor::Objects::Vector3<double>& point) override;
    void lockViewDirection(bool lock) override;
    void freeOrbit(bool on) override;
    void dualTurnTableOrbit(bool on) override;
    void rotateAlongAxis(int kind) override;
    void showOrthoGrid(bool on) override;
};

// The canvas with the commands of its tool bars, ring menus and mesh-operation commands
// recorded instead of carried out.
class RecordingView : public VK::MeshGraphicsView {
    Q_OBJECT
public:
    RecordingView();
    QStringList commands;
    QString joined() const { return commands.join(QLatin1Char(' ')); }

public slots:
    void OnOrbit() { commands << QStringLiteral("OnOrbit"); }
    void OnZoom() { commands << QStringLiteral("OnZoom"); }
    void OnPan() { commands << QStringLiteral("OnPan"); }
    void OnGhostNavigation() { commands << QStringLiteral("OnGhostNavigation"); }
    void OnWindowSelection() { commands << QStringLiteral("OnWindowSelection"); }
    void OnLassoSelection() { commands << QStringLiteral("OnLassoSelection"); }
    void OnEdgeLoopSelection() { commands << QStringLiteral("OnEdgeLoopSelection"); }
    void OnBrushSelection() { commands << QStringLiteral("OnBrushSelection"); }
    void OnSelectionTriggered(bool on) { commands << QStringLiteral("OnSelectionTriggered(%1)").arg(on); }
    void DisplaySelContextMenu(bool on) { commands << QStringLiteral("DisplaySelContextMenu(%1)").arg(on); }
    void ToggleStatusMsgOnOff(bool on) { commands << QStringLiteral("ToggleStatusMsgOnOff(%1)").arg(on); }
    void UncheckNavigationButtons() { commands << QStringLiteral("UncheckNavigationButtons"); }
    void OnStepOccludedViewDepth(bool up) { commands << QStringLiteral("OnStepOccludedViewDepth(%1)").arg(up); }
    void CycleRenderMode() { commands << QStringLiteral("CycleRenderMode"); }
    void ToggleToolkitPluginVisibility() { commands << QStringLiteral("ToggleToolkitPluginVisibility"); }
    void OnUndo() { commands << QStringLiteral("OnUndo"); }
    void OnRedo() { commands << QStringLiteral("OnRedo"); }
    void OnHome() { commands << QStringLiteral("OnHome"); }
    void OnCloseModel() { commands << QStringLiteral("OnCloseModel"); }
    void OnFillIssue() { commands << QStringLiteral("OnFillIssue"); }
    void OnIsolate() { commands << QStringLiteral("OnIsolate"); }
    void OnIsolateInverted() { commands << QStringLiteral("OnIsolateInverted"); }
    void OnRestoreAll() { commands << QStringLiteral("OnRestoreAll"); }
    void OnRefine() { commands << QStringLiteral("OnRefine"); }
    void OnDelete() { commands << QStringLiteral("OnDelete"); }
    void OnDeleteInverted() { commands << QStringLiteral("OnDeleteInverted"); }
};

// Events as Qt delivers them to the canvas.
QMouseEvent mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons,
                  Qt::KeyboardModifiers modifiers = Qt::NoModifier);
QMouseEvent press(QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
QMouseEvent drag(QPoint at, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
QMouseEvent release(QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
QWheelEvent wheel(QPoint at, int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool horizontal = false);
QKeyEvent key(QEvent::Type type, int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool autoRepeat = false);

// A canvas of 400 x 300 with its tools made (the view makes them with its first state).
struct CanvasStates : ::testing::Test {
    std::unique_ptr<RecordingView> view;
    G::IViewport* viewport = nullptr;
    JournalCamera* camera = nullptr;

    void SetUp() override;
    void TearDown() override;

    template <typename T> T* tool() const
    {
        for (VK::ATool* t : VK::ATool::ToolsOf(*view))
            if (T* typed = dynamic_cast<T*>(t))
                return typed;
        return nullptr;
    }
    QString journal() const { return cameraJournal().join(QLatin1Char(' ')); }
    void clearJournals()
    {
        cameraJournal().clear();
        view->commands.clear();
    }
};

} // namespace StatesTest
