// Graphics headers first: TBB names a member emit.
#include "graphics/system/Viewport.h"

#include "noselection.h"
#include "pointselection.h"

#include "viewing.h"

#include "meshgraphicsscene.h"
#include "meshgraphicsview.h"
#include "minimizableringmenu.h"
#include "move.h"
#include "orbit.h"
#include "pan.h"
#include "zoom.h"

#include <QCursor>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMatrix4x4>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QtDebug>

#include <cstdlib>

VIEWKIT_NAMESPACE_BEGIN

MinimizableRingMenu* Viewing::mpContextMenu = nullptr;

namespace {

const char* const kStateName = "Viewing";

// The navigation modes in cycle order and the view command of each.
const int kNavigationModes[] = {0, 2, 3, 4};

Viewing::OpenFileChooser& openFileChooser()
{
    static Viewing::OpenFileChooser chooser;
    return chooser;
}

bool exactly(const QKeyEvent& e, Qt::KeyboardModifiers modifiers)
{
    return (e.modifiers() & ~Qt::KeypadModifier) == modifiers;
}

bool held(const QKeyEvent& e, Qt::KeyboardModifiers modifiers)
{
    return (e.modifiers() & modifiers) == modifiers;
}

QMouseEvent syntheticMouse(QEvent::Type type, const QPoint& at, Qt::MouseButton button)
{
    return QMouseEvent(type, QPointF(at), button, Qt::MouseButtons(button), Qt::NoModifier);
}

QWheelEvent syntheticWheel(const QPoint& at, int delta, Qt::MouseButtons buttons)
{
    return QWheelEvent(QPointF(at), QPointF(at), QPoint(), QPoint(0, delta), buttons, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
}

} // namespace

#ifdef MW_TEST_AIDS
void Viewing::SetOpenFileChooser(OpenFileChooser chooser)
{
    openFileChooser() = std::move(chooser);
}
#endif

Viewing::Viewing(MeshGraphicsView& view)
    : QObject(nullptr), AState(view), canvasToolSlots{nullptr, nullptr}, currentCanvasTool(canvasToolSlots[0]),
      savedCanvasTool(canvasToolSlots[1]), orbitTool(ViewTool<Orbit>()), panTool(ViewTool<Pan>()),
      zoomTool(ViewTool<Zoom>()), moveTool(ViewTool<Move>()), noSelectionTool(ViewTool<NoSelection>()),
      restoreState(nullptr),
      springLoadedFilter(view), contextMenuWasExpanded(false), busy(false), lastMouseX(0), lastMouseY(0),
      selectionMode(true), previousSelectionMode(true), navigationMode(NoNavigation),
      savedNavigationMode(NoNavigation), keySpringActive(false)
{
    if (!orbitTool || !panTool || !zoomTool || !moveTool || !noSelectionTool)
        qWarning("Interaction state made before the view's camera tools: navigation is missing");
    view.installEventFilter(&springLoadedFilter);
    if (QWidget* surface = view.viewport())
        surface->installEventFilter(&springLoadedFilter);
    const MeshGraphicsView::InputConfig* config = view.GetInputConfig();
    if (orbitTool && config)
        orbitTool->SetActivateButton(config->orbitButton);
    if (panTool && config)
        panTool->SetActivateButton(config->panButton);
    currentCanvasTool = Viewing::GetDefaultTool();
    restoreTimer.setSingleShot(true);
    restoreTimer.setInterval(500);
    connect(&restoreTimer, &QTimer::timeout, this, &Viewing::RestoreCurrentTool);
    navigationCycle << "OnOrbit" << "OnZoom" << "OnPan" << "OnGhostNavigation";
    busyCursor = QCursor(Qt::BusyCursor);
}

Viewing::~Viewing()
{
    HideContextMenus();
}

// ---- View commands --------------------------------------------------------------------------

bool Viewing::ViewHas(const char* signature) const
{
    return view.metaObject()->indexOfMethod(QMetaObject::normalizedSignature(signature).constData()) >= 0;
}

bool Viewing::ViewCommand(const char* slot)
{
    return ViewHas(QByteArray(slot).append("()").constData()) &&
           QMetaObject::invokeMethod(&view, slot, Qt::DirectConnection);
}

bool Viewing::ViewCommand(const char* slot, bool argument)
{
    return ViewHas(QByteArray(slot).append("(bool)").constData()) &&
           QMetaObject::invokeMethod(&view, slot, Qt::DirectConnection, Q_ARG(bool, argument));
}

void Viewing::RenderViewport()
{
    view.RenderLater();
}

// ---- AState ---------------------------------------------------------------------------------

void Viewing::SetRestoreState(AState* state)
{
    restoreState = state;
}

void Viewing::RestoreState()
{
    view.SetState(restoreState ? restoreState->Type() : QString());
}

QString Viewing::Type()
{
    return QString::fromLatin1(kStateName);
}

ITool* Viewing::GetDefaultTool() const
{
    return noSelectionTool;
}

ITool* Viewing::GetCurrentTool() const
{
    return currentCanvasTool;
}

void Viewing::Reset()
{
    HideContextMenus();
}

bool Viewing::InOperation()
{
    return currentCanvasTool && currentCanvasTool->InOperation();
}

void Viewing::EnterState(bool)
{
}

void Viewing::ExitState(bool)
{
    Zenthor::Graphics::IViewport* viewport = view.GetViewport();
    if (Zenthor::Graphics::ICameraController* camera = viewport ? viewport->cameraController() : nullptr)
        camera->endOperation();
    if (currentCanvasTool)
        currentCanvasTool->Deactivate();
}

void Viewing::EnterBusyMode()
{
    busy = true;
    SetViewCursor(busyCursor);
    if (currentCanvasTool)
        currentCanvasTool->Deactivate();
}

void Viewing::ExitBusyMode()
{
    busy = false;
    ActivateCurrentTool();
    if (currentCanvasTool)
        SetViewCursor(currentCanvasTool->GetToolCursor());
}

void Viewing::FocusIn()
{
    if (!currentCanvasTool || busy)
        return;
    currentCanvasTool->Resume();
    SetViewCursor(currentCanvasTool->GetToolCursor());
}

void Viewing::FocusOut()
{
    if (currentCanvasTool)
        currentCanvasTool->Suspend();
    SetViewCursor(QCursor(Qt::ArrowCursor));
}

void Viewing::SetViewCursor(QCursor c)
{
    view.setCursor(c);
}

// ---- Tool stack -----------------------------------------------------------------------------

ITool* Viewing::GetTool(Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    ITool* tool = nullptr;
    if (orbitTool && orbitTool->GetActivateButton() == button)
        tool = orbitTool;
    else if (zoomTool && zoomTool->GetActivateButton() == button && modifiers == Qt::ControlModifier)
        tool = zoomTool;
    else if (panTool && panTool->GetActivateButton() == button)
        tool = panTool;
    if (tool) {
        SaveCurrentTool();
        return tool;
    }
    savedCanvasTool = nullptr;
    return nullptr;
}

void Viewing::SaveTool(ITool* tool)
{
    if (!dynamic_cast<CameraTool*>(tool))
        savedCanvasTool = tool;
}

void Viewing::SaveCurrentTool()
{
    SaveTool(currentCanvasTool);
}

void Viewing::SetCurrentTool(ITool* tool, bool suspend, const QString&)
{
    if (tool != currentCanvasTool && currentCanvasTool) {
        if (currentCanvasTool->InOperation()) {
            // The running gesture keeps its tool; the request waits for the next restore.
            SaveTool(tool);
            return;
        }
        if (suspend)
            currentCanvasTool->Suspend();
        else
            currentCanvasTool->Deactivate();
        currentCanvasTool = tool;
    } else if (!currentCanvasTool) {
        currentCanvasTool = tool;
    }
    if (!currentCanvasTool) {
        currentCanvasTool = noSelectionTool;
    } else if (suspend && currentCanvasTool->IsSuspended()) {
        if (!busy)
            currentCanvasTool->Resume();
    } else {
        ActivateCurrentTool();
    }
    if (currentCanvasTool)
        SetViewCursor(currentCanvasTool->GetToolCursor());
}

void Viewing::ActivateCurrentTool()
{
    if (currentCanvasTool && !busy)
        currentCanvasTool->Activate();
}

void Viewing::RestoreCurrentTool()
{
    Zenthor::Graphics::IViewport* viewport = view.GetViewport();
    if (Zenthor::Graphics::IRenderSettingController* settings = viewport ? viewport->renderSettingController() : nullptr)
        settings->enableTempOptimization(false);
    RenderViewport();
    if (savedCanvasTool) {
        SetCurrentTool(savedCanvasTool, true, QString::fromLatin1(kStateName));
        savedCanvasTool = nullptr;
    }
}

void Viewing::EnsureMoveTool()
{
    if (currentCanvasTool != moveTool) {
        SaveCurrentTool();
        SetCurrentTool(moveTool, true, QString::fromLatin1(kStateName));
    }
}

// ---- Mouse and wheel ------------------------------------------------------------------------

bool Viewing::MousePress(const QMouseEvent& e)
{
    if (keySpringActive)
        return false;
    if (navigationMode == GhostNavigation) {
        EnsureMoveTool();
        return currentCanvasTool && currentCanvasTool->OnMousePress(e);
    }
    if (currentCanvasTool && currentCanvasTool->InOperation())
        return currentCanvasTool->OnMousePress(e);
    ITool* tool = GetTool(e.button(), e.modifiers());
    if (!tool) {
        SetCurrentTool(nullptr, false, QString::fromLatin1(kStateName));
        return false;
    }
    restoreTimer.stop();
    SetCurrentTool(tool, true, QString::fromLatin1(kStateName));
    return currentCanvasTool && currentCanvasTool->OnMousePress(e);
}

bool Viewing::MouseRelease(const QMouseEvent& e)
{
    if (keySpringActive)
        return false;
    if (navigationMode == GhostNavigation) {
        EnsureMoveTool();
        return currentCanvasTool && currentCanvasTool->OnMouseRelease(e);
    }
    if (!currentCanvasTool || !currentCanvasTool->OnMouseRelease(e))
        return false;
    if (currentCanvasTool == orbitTool) {
        Zenthor::Graphics::IViewport* viewport = view.GetViewport();
        if (Zenthor::Graphics::ICameraController* camera = viewport ? viewport->cameraController() : nullptr) {
            const Zenthor::Objects::Matrix4<float> m = camera->viewMatrix();
            emit view.CameraPositionChanged(QMatrix4x4(m.M11, m.M12, m.M13, m.M14, m.M21, m.M22, m.M23, m.M24, m.M31,
                                                       m.M32, m.M33, m.M34, m.M41, m.M42, m.M43, m.M44));
        }
    }
    RestoreCurrentTool();
    return true;
}

bool Viewing::MouseMove(const QMouseEvent& e)
{
    if (currentCanvasTool && currentCanvasTool->IsActivated())
        SetViewCursor(currentCanvasTool->GetToolCursor());

    if (keySpringActive) {
        bool result = false;
        if (currentCanvasTool && currentCanvasTool == zoomTool) {
            QWidget* surface = view.viewport();
            const int height = surface ? surface->height() : view.height();
            const int width = surface ? surface->width() : view.width();
            if (std::abs(lastMouseY - e.y()) <= height / 30)
                return false;
            const QWheelEvent wheel = syntheticWheel(QPoint(width / 2, height / 2), lastMouseY - e.y(), e.buttons());
            zoomTool->OnMouseWheel(wheel);
            lastMouseX = e.x();
            lastMouseY = e.y();
            return zoomTool->OnMouseWheel(wheel);
        }
        CameraTool* dragged = nullptr;
        if (currentCanvasTool && currentCanvasTool == panTool)
            dragged = panTool;
        else if (currentCanvasTool && currentCanvasTool == orbitTool)
            dragged = orbitTool;
        if (dragged) {
            const QMouseEvent move(e.type(), e.localPos(), dragged->GetActivateButton(),
                                   Qt::MouseButtons(dragged->GetActivateButton()), Qt::NoModifier);
            result = dragged->OnMouseMove(move);
        }
        lastMouseX = e.x();
        lastMouseY = e.y();
        return result;
    }

    lastMouseX = e.x();
    lastMouseY = e.y();
    if (!selectionMode && navigationMode == GhostNavigation) {
        EnsureMoveTool();
        return currentCanvasTool && currentCanvasTool->OnMouseMove(e);
    }
    if (!currentCanvasTool)
        return false;
    if (currentCanvasTool->InOperation())
        return currentCanvasTool->OnMouseMove(e);

    Zenthor::Graphics::IViewport* viewport = view.GetViewport();
    Zenthor::Graphics::IRenderSettingController* settings = viewport ? viewport->renderSettingController() : nullptr;
    if (settings && settings->displayHUD()) {
        QString text;
        PointSelection* picker = view.getPointSelectionTool();
        QVector3D position, normal;
        if (picker && picker->HitTest(e.pos()) && picker->GetLastHitPoint(position, normal, true)) {
            QString unitText;
            QVector3D converted;
            double elevation = position.z();
            if (MeshGraphicsScene* scene = view.GetScene())
                elevation = scene->GetElevationWithUnits(position, unitText, converted,
                                                         Quarvel::Dorimund::Common::UnitType(0));
            text = QStringLiteral("Elevation: %1 %2\nX:%3 Y:%4 Z:%5")
                       .arg(elevation, 0, 'f', 2)
                       .arg(unitText)
                       .arg(double(converted.x()), 0, 'f', 2)
                       .arg(double(converted.y()), 0, 'f', 2)
                       .arg(double(converted.z()), 0, 'f', 2);
        }
        settings->injectStringInHUD(text.toStdWString());
    }
    return currentCanvasTool->OnMouseMove(e);
}

bool Viewing::Wheel(const QWheelEvent& e)
{
    if (keySpringActive)
        return false;
    if (navigationMode == GhostNavigation) {
        EnsureMoveTool();
        return currentCanvasTool && currentCanvasTool->OnMouseWheel(e);
    }
    Zenthor::Graphics::IViewport* viewport = view.GetViewport();
    if (restoreTimer.isActive()) {
        restoreTimer.stop();
    } else {
        if (currentCanvasTool && currentCanvasTool != zoomTool && currentCanvasTool->InOperation())
            return false;
        SaveCurrentTool();
        if (Zenthor::Graphics::IRenderSettingController* settings =
                viewport ? viewport->renderSettingController() : nullptr)
            settings->enableTempOptimization(true);
        SetCurrentTool(zoomTool, true, QString::fromLatin1(kStateName));
    }
    if (!currentCanvasTool || !currentCanvasTool->OnMouseWheel(e)) {
        RestoreCurrentTool();
        return false;
    }
    RenderViewport();
    restoreTimer.start();
    return true;
}

bool Viewing::MouseDoubleClick(const QMouseEvent&)
{
    return false;
}

// ---- Keys -----------------------------------------------------------------------------------

bool Viewing::KeyPress(const QKeyEvent& e)
{
    Zenthor::Graphics::IViewport* viewport = view.GetViewport();
    if (!viewport)
        return false;
    Zenthor::Graphics::IRenderSettingController* settings = viewport->renderSettingController();
    static bool bOccludedView = false;
    static bool ambientOcclusion = false;
    const Qt::KeyboardModifiers controlAlt = Qt::ControlModifier | Qt::AltModifier;
    const Qt::KeyboardModifiers controlAltShift = controlAlt | Qt::ShiftModifier;

    switch (e.key()) {
    case Qt::Key_1:
        bOccludedView = !bOccludedView;
        view.ToggleOccludedViewMode(bOccludedView);
        return true;
    case Qt::Key_A:
        ambientOcclusion = !ambientOcclusion;
        if (settings)
            settings->enableAmbientOcclusion(ambientOcclusion);
        view.RenderLater();
        return true;
    case Qt::Key_C:
    case Qt::Key_X:
        if (!keySpringActive && navigationMode != GhostNavigation && !e.isAutoRepeat()) {
            CameraTool* tool = e.key() == Qt::Key_C ? static_cast<CameraTool*>(orbitTool) : panTool;
            if (tool) {
                const QMouseEvent press = syntheticMouse(QEvent::MouseButtonPress, QPoint(lastMouseX, lastMouseY),
                                                         tool->GetActivateButton());
                MousePress(press);
            }
            keySpringActive = true;
        }
        return true;
    case Qt::Key_Z:
        if (navigationMode != GhostNavigation && !e.isAutoRepeat()) {
            keySpringActive = true;
            SetCurrentTool(zoomTool, false, QString::fromLatin1(kStateName));
        }
        return true;
    case Qt::Key_D:
        if (settings)
            ViewCommand("ToggleStatusMsgOnOff", !settings->displayHUD());
        return true;
    case Qt::Key_E: {
        bool xray = false;
        if (ViewHas("EnableShaderXRayEffect()") &&
            QMetaObject::invokeMethod(&view, "EnableShaderXRayEffect", Qt::DirectConnection, Q_RETURN_ARG(bool, xray)))
            ViewCommand("EnableShaderXRayEffect", !xray);
        view.RenderLater();
        return true;
    }
    case Qt::Key_K:
        // The spatial-tree display belongs to the view's debug mode, which the view does not
        // tell its states: the key is taken and does nothing.
        return true;
    case Qt::Key_O:
        if (held(e, controlAltShift)) {
            const QString caption = QStringLiteral("Open File");
            const QString filter = QStringLiteral(
                "All Supported files (*.zvm *.obj *.stl *.stlb *.stla *.ply);;Zvm files (*.zvm);;Obj files "
                "(*.obj);;Stl files (*.stl *.stlb *.stla);;PLY files (*.ply)");
            const QString path = openFileChooser()
                                     ? openFileChooser()(&view, caption, QString(), filter)
                                     : QFileDialog::getOpenFileName(&view, caption, QString(), filter);
            // A cancelled dialog loads nothing and reports nothing.
            if (!path.isEmpty())
                if (MeshGraphicsScene* scene = view.GetScene())
                    scene->LoadRefModel(path);
        } else if (exactly(e, Qt::NoModifier)) {
            view.ToggleOrthoModeOnOff();
        }
        return true;
    case Qt::Key_T:
        if (held(e, controlAlt))
            ViewCommand("ToggleToolkitPluginVisibility");
        return true;
    case Qt::Key_W:
        if (held(e, controlAltShift))
            if (MeshGraphicsScene* scene = view.GetScene())
                scene->CloseRefModels();
        return true;
    case Qt::Key_Backslash:
        if (exactly(e, Qt::NoModifier))
            ViewCommand("CycleRenderMode");
        return true;
    case Qt::Key_Escape:
        view.ClearSelection();
        ViewCommand("UncheckNavigationButtons");
        return true;
    case Qt::Key_Home:
        ViewCommand("OnHome");
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Control:
        if (navigationMode == GhostNavigation && currentCanvasTool)
            currentCanvasTool->OnKeyPress(e);
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (navigationMode == GhostNavigation) {
            if (currentCanvasTool)
                currentCanvasTool->OnKeyPress(e);
        } else {
            // A step toward the pointer while it is on the canvas; toward the middle while it is
            // elsewhere (the last position seen may be far off, or none seen yet).
            QPoint at(lastMouseX, lastMouseY);
            if (QWidget* surface = view.viewport()) {
                const QPoint pointer = surface->mapFromGlobal(QCursor::pos());
                at = surface->rect().contains(pointer) ? pointer : surface->rect().center();
            }
            const QWheelEvent wheel = syntheticWheel(at, e.key() == Qt::Key_Up ? 1 : -1, Qt::NoButton);
            Wheel(wheel);
        }
        return true;
    default:
        return false;
    }
}

bool Viewing::KeyRelease(const QKeyEvent& e)
{
    Zenthor::Graphics::IViewport* viewport = view.GetViewport();
    if (!viewport)
        return false;
    Zenthor::Graphics::ICameraController* camera = viewport->cameraController();
    switch (e.key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
    case Qt::Key_Minus:
    case Qt::Key_Underscore: {
        const bool increase = e.key() == Qt::Key_Plus || e.key() == Qt::Key_Equal;
        if (view.IsOrthoModeOn()) {
            if (camera)
                camera->keyPress(e.key());
        } else {
            ViewCommand("OnStepOccludedViewDepth", increase);
        }
        break;
    }
    case Qt::Key_0:
        if (camera)
            camera->keyPress(e.key());
        break;
    case Qt::Key_P:
        if (camera) {
            if (e.modifiers() & Qt::ShiftModifier)
                camera->rotateAlongAxis(0);
            else if (e.modifiers() & Qt::AltModifier)
                camera->rotateAlongAxis(1);
            else
                camera->rotateAlongAxis(2);
        }
        break;
    case Qt::Key_I:
        view.ToggleOrthoGridOnOff();
        break;
    case Qt::Key_C:
    case Qt::Key_X:
    case Qt::Key_Z:
        if (keySpringActive && !e.isAutoRepeat()) {
            CameraTool* tool = e.key() == Qt::Key_C ? static_cast<CameraTool*>(orbitTool)
                               : e.key() == Qt::Key_X ? static_cast<CameraTool*>(panTool)
                                                      : nullptr;
            if (tool) {
                const QMouseEvent release = syntheticMouse(QEvent::MouseButtonRelease,
                                                           QPoint(lastMouseX, lastMouseY), tool->GetActivateButton());
                tool->OnMouseRelease(release);
            }
            keySpringActive = false;
            SetCurrentTool(navigationMode == NoNavigation ? static_cast<ITool*>(noSelectionTool) : moveTool, false,
                           QString::fromLatin1(kStateName));
        }
        break;
    default:
        break;
    }
    return false;
}

// ---- Selection and navigation modes ---------------------------------------------------------

void Viewing::EnableSelectionMode(bool on)
{
    if (on == selectionMode)
        return;
    if (on) {
        savedNavigationMode = navigationMode;
        SetCurrentNavigationMode(NoNavigation);
    } else {
        SetCurrentNavigationMode(savedNavigationMode);
    }
    previousSelectionMode = selectionMode;
    selectionMode = on;
}

void Viewing::RestoreSelectionMode()
{
    if (previousSelectionMode == selectionMode)
        return;
    EnableSelectionMode(previousSelectionMode);
}

void Viewing::SetCurrentNavigationMode(NavigationMode mode)
{
    if (mode == navigationMode)
        return;
    navigationMode = mode;
    SaveCurrentTool();
    SetCurrentTool(mode == GhostNavigation ? static_cast<ITool*>(moveTool) : noSelectionTool, false,
                   QString::fromLatin1(kStateName));
    ActivateCurrentTool();
}

int Viewing::NavigationPosition(int mode)
{
    for (int i = 0; i < 4; ++i)
        if (kNavigationModes[i] == mode)
            return i;
    return 0;
}

void Viewing::CycleNavigationMode(bool forward)
{
    const int position = (NavigationPosition(navigationMode) + (forward ? 1 : 3)) % 4;
    ViewCommand(navigationCycle.at(position));
}

void Viewing::RestoreNavigationMode()
{
    ViewCommand(navigationCycle.at(NavigationPosition(savedNavigationMode)));
}

// ---- Spring-loaded navigation ---------------------------------------------------------------

void Viewing::OnSpringLoadedZoom()
{
    springLoadedFilter.EndSpringLoadedNavEvent();
    springLoadedFilter.SpringLoadedZoom();
    SetCurrentNavigationMode(ZoomNavigation);
}

void Viewing::OnSpringLoadedPan()
{
    springLoadedFilter.EndSpringLoadedNavEvent();
    springLoadedFilter.SpringLoadedPan();
    SetCurrentNavigationMode(PanNavigation);
}

void Viewing::OnSpringLoadedOrbit()
{
    springLoadedFilter.EndSpringLoadedNavEvent();
    springLoadedFilter.SpringLoadedAutoOrbit();
}

void Viewing::OnSpringLoadedConstrainedOrbit()
{
    springLoadedFilter.EndSpringLoadedNavEvent();
    springLoadedFilter.SpringLoadedConstrainedOrbit();
}

void Viewing::OnEndSpringLoadedNavEvent()
{
    springLoadedFilter.EndSpringLoadedNavEvent();
}

// ---- Context ring menu ----------------------------------------------------------------------

RingMenu1* Viewing::GetContextMenu()
{
    if (mpContextMenu)
        return mpContextMenu;
    QWidget* container = view.GetWidgetContainer();
    MinimizableRingMenu* menu = nullptr;
    if (!ViewHas("CreateDefaultRingMenu(QWidget*)") ||
        !QMetaObject::invokeMethod(&view, "CreateDefaultRingMenu", Qt::DirectConnection,
                                   Q_RETURN_ARG(MinimizableRingMenu*, menu), Q_ARG(QWidget*, container)) ||
        !menu)
        return nullptr;
    mpContextMenu = menu;
    connect(menu, &RingMenu1::MenuAction, this, &Viewing::OnMenuItemValueSet);
    if (container)
        connect(container, &QObject::destroyed, this, &Viewing::OnHudWidgetDestroyed);
    menu->SetMenuItemIndividualAnglesSpecified(true);
    menu->SetDisableFading(true);
    RingMenu1* ring = menu;
    for (const char* build : {"CreateSelectSubMenu", "CreateRenderSubMenu", "CreateEditSubMenu"})
        if (ViewHas(QByteArray(build).append("(RingMenu1*)").constData()))
            QMetaObject::invokeMethod(&view, build, Qt::DirectConnection, Q_ARG(RingMenu1*, ring));
    menu->SetExpandDuration(120);
    menu->SetVirtualSize(280, 280);
    menu->ShowMe(true);
    menu->HideMe();
    return menu;
}

void Viewing::ShowContextMenu(const QPoint& pos, bool flag)
{
    RingMenu1* menu = GetContextMenu();
    if (!menu)
        return;
    if (currentCanvasTool)
        currentCanvasTool->Deactivate();
    SetViewCursor(QCursor(Qt::ArrowCursor));
    if (ViewHas("ShowContextMenu(RingMenu1*,QPoint,bool)"))
        QMetaObject::invokeMethod(&view, "ShowContextMenu", Qt::DirectConnection, Q_ARG(RingMenu1*, menu),
                                  Q_ARG(QPoint, pos), Q_ARG(bool, flag));
}

void Viewing::HideContextMenu()
{
    RingMenu1* menu = mpContextMenu;
    if (!menu)
        return;
    contextMenuWasExpanded = menu->IsExpanded();
    if (!contextMenuWasExpanded)
        return;
    if (ViewHas("HideContextMenu(RingMenu1*)"))
        QMetaObject::invokeMethod(&view, "HideContextMenu", Qt::DirectConnection, Q_ARG(RingMenu1*, menu));
    if (currentCanvasTool && !currentCanvasTool->IsActivated()) {
        ActivateCurrentTool();
        SetViewCursor(currentCanvasTool->GetToolCursor());
    }
}

void Viewing::HideContextMenus()
{
    ViewCommand("HideContextMenus");
    HideContextMenu();
}

void Viewing::ResetContextMenu()
{
    ViewCommand("ResetSubMenus");
    delete mpContextMenu;
    mpContextMenu = nullptr;
}

void Viewing::ForgetContextMenu(const QObject* menu)
{
    if (menu && static_cast<const QObject*>(mpContextMenu) == menu)
        mpContextMenu = nullptr;
}

void Viewing::OnMenuItemValueSet()
{
    HideContextMenu();
}

void Viewing::OnHudWidgetDestroyed()
{
    mpContextMenu = nullptr;
}

VIEWKIT_NAMESPACE_END
