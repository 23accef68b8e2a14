// The render surface kept in step with the viewport, camera operations and transitions,
// scene/screen mapping, hit tests, renders to file and thumbnails. The graphics headers (TBB)
// come before Qt's.
#include "graphics/system/TGSController.h"
#include "graphics/tools/ToolsController.h"
#include "graphics/tools/selection/ISelectionTools.h"
#include "graphics/tools/selection/ZvmSelector.h"
#include "objects/CameraInfo.h"
#include "objects/Lists.h"
#include "objects/Ray3.h"
#include "objects/ShotParameters.h"

#include "meshgraphicsview_p.h"
#include "toolkitlog_p.h"

#include <QSignalBlocker>

#include "astate.h"
#include "gswidget.h"
#include "meshgraphicsscene.h"
#include "ringmenu1.h"

#include <QAction>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QResizeEvent>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThread>
#include <QWindow>

#include <algorithm>
#include <cmath>

VIEWKIT_NAMESPACE_BEGIN

using namespace Zenthor;

namespace {
Graphics::IRenderSettingController* renderSettingsOf(Graphics::IViewport* viewport)
{
    return viewport ? viewport->renderSettingController() : nullptr;
}
Objects::Vector3<float> toFloat(const QVector3D& v) { return Objects::Vector3<float>(v.x(), v.y(), v.z()); }
QVector3D toQt(const Objects::Vector3<float>& v) { return QVector3D(v.x, v.y, v.z); }
} // namespace

// ---------------------------------------------------------------------------------------------
// Render surface and viewport

void MeshGraphicsView::OnGSWidgetWinIDChanged()
{
    if (!d->viewport)
        return;
    d->viewport->setWinID(reinterpret_cast<void*>(d->renderSurface->effectiveWinId()));
    qCDebug(Quarvel::Halvestra::Tarnquist::Application::ViewKit::toolkitDebug) << "3D canvas's window ID is changed!";
}

void MeshGraphicsView::drawBackground(QPainter*, const QRectF&)
{
    if (!ResizeViewportAndRender())
        d->RenderForPaint();
}

void MeshGraphicsView::paintEvent(QPaintEvent* e)
{
    if (!viewport() || viewport()->paintEngine()) {
        QGraphicsView::paintEvent(e);
        return;
    }
    // A painter on the render surface, which has no paint engine, could only fail: a paint
    // request asks for a frame of the graphics system instead (a resize has drawn one).
    if (!ResizeViewportAndRender())
        d->RenderForPaint();
}

bool MeshGraphicsView::ResizeViewportAndRender()
{
    const QRegion before = d->lastAppliedRegion;
    const qreal ratio = d->lastAppliedRatio;
    ResizeViewport();
    return d->viewport && (d->lastAppliedRegion != before || d->lastAppliedRatio != ratio);
}

void MeshGraphicsView::ResizeViewport()
{
    QRegion region = mask();
    if (region.isEmpty())
        region = QRegion(0, 0, width(), height());
    // Compared in the view's own coordinates, so a view away from its parent's origin does not
    // redo this on every draw. The viewport takes logical pixels, as the mouse events give
    // them, and draws its frame in the surface's device pixels (another screen changes them).
    const qreal ratio = d->renderSurface->devicePixelRatioF();
    if (region == d->lastAppliedRegion && ratio == d->lastAppliedRatio)
        return;
    d->lastAppliedRegion = region;
    d->lastAppliedRatio = ratio;
    const QRect bounds = region.boundingRect();
    d->renderSurface->setGeometry(bounds);
    if (d->viewport) {
        d->viewport->setPixelRatio(ratio);
        d->viewport->resize(bounds.width(), bounds.height());
        Render();
    }
    QPoint offset(0, 0);
    if (QWidget* parent = parentWidget())
        offset = parent->mapFromGlobal(mapToGlobal(QPoint(0, 0)));
    d->viewportRegion = region.translated(offset);
}

void MeshGraphicsView::update()
{
    RenderLater();
    QWidget::update();
}

void MeshGraphicsView::Render()
{
    if (!d->viewport)
        return;
    if (d->framesHeld > 0) {
        d->framePending = true;
        return;
    }
    d->framePending = false;
    d->repaintPending = false;
    const qint64 start = d->frameClock.isValid() ? d->frameClock.elapsed() : 0;
    d->viewport->render();
    if (d->frameClock.isValid()) {
        d->lastFrameEnd = d->frameClock.elapsed();
        d->lastFrameCost = d->lastFrameEnd - start;
    }
}

void MeshGraphicsView::RenderLater() { RequestFrame(false); }

void MeshGraphicsView::RenderSoon() { RequestFrame(true); }

void MeshGraphicsView::RequestFrame(bool paced)
{
    if (!d->viewport)
        return;
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, paced] { RequestFrame(paced); }, Qt::QueuedConnection);
        return;
    }
    d->framePending = true;
    if (!d->frameTimer)
        return;
    qint64 wait = 0;
    if (paced && d->lastFrameEnd >= 0 && d->frameClock.isValid()) {
        const qint64 gap = std::min<qint64>(3 * d->lastFrameCost, 2000);
        wait = std::max<qint64>(0, d->lastFrameEnd + gap - d->frameClock.elapsed());
    }
    if (!d->frameTimer->isActive() || d->frameTimer->remainingTime() > wait)
        d->frameTimer->start(int(wait));
}

void MeshGraphicsView::HoldFrames() { ++d->framesHeld; }

void MeshGraphicsView::ReleaseFrames()
{
    if (d->framesHeld <= 0 || --d->framesHeld > 0)
        return;
    if (d->framePending)
        RenderLater();
    else if (d->repaintPending)
        d->RequestRepaint();
}

void MeshGraphicsViewPrivate::RenderForPaint()
{
    if (modelStreaming)
        view->RenderSoon();
    else
        RequestRepaint();
}

void MeshGraphicsViewPrivate::RequestRepaint()
{
    if (!viewport)
        return;
    repaintPending = true;
    // A frame held back for its distance from the last one is drawn with it now.
    if (frameTimer && (!frameTimer->isActive() || frameTimer->remainingTime() > 0))
        frameTimer->start(0);
}

void MeshGraphicsViewPrivate::Refresh()
{
    repaintPending = false;
    if (viewport)
        viewport->refresh(renderSurface->TakeExposed());
}

bool MeshGraphicsViewPrivate::OnScreen() const
{
    const QWidget* top = view->window();
    if (!top->isVisible())
        return true;
    if (top->isMinimized() || !renderSurface->isVisible())
        return false;
    const QWindow* surface = renderSurface->windowHandle();
    return !surface || surface->isExposed();
}

void MeshGraphicsView::resizeEvent(QResizeEvent* e)
{
    if (d->state) {
        if (RingMenu1* menu = d->state->GetContextMenu())
            if (menu->isVisible())
                d->HideContextMenu(*menu);
    }
    if (d->scene)
        d->scene->setSceneRect(0, 0, e->size().width(), e->size().height());
    emit ViewportChanged(e->size());
    if (d->actionLabel) {
        d->RepositionActionLabel(e->size().height());
        d->RepositionInstructionPanel();
    }
    d->RepositionOpenProgress();
    QGraphicsView::resizeEvent(e);
}

void MeshGraphicsView::OnUpdateGroundPlane()
{
    if (Graphics::IRenderSettingController* render = renderSettingsOf(d->viewport))
        render->updateGroundShadow();
}

// ---------------------------------------------------------------------------------------------
// Camera

void MeshGraphicsView::ZoomToFit(qreal percentage, Objects::Vector3<double> viewDir, bool animate)
{
    if (Graphics::ICameraController* camera = d->GetActiveCamera())
        camera->zoomToFit(float(percentage), viewDir, animate);
    Render();
}

bool MeshGraphicsView::IsMoving() const
{
    const Graphics::ICameraController* camera = d->GetActiveCamera();
    return camera && camera->isMoving();
}

void MeshGraphicsView::OnHome() { ZoomToFit(0.65, Objects::Vector3<double>(0, 0, 0), true); }

void MeshGraphicsView::SetUpDirection(Objects::Vector3<double> up, Objects::Vector3<double> front)
{
    auto zero = [](const Objects::Vector3<double>& v) { return v.x == 0 && v.y == 0 && v.z == 0; };
    if (zero(up) || zero(front)) {
        up = Objects::Vector3<double>(0, 0, 1);
        front = Objects::Vector3<double>(0, -1, 0);
    }
    Graphics::ICameraController* camera = d->GetActiveCamera();
    if (!camera)
        return;
    Objects::Vector3<float> u(float(up.x), float(up.y), float(up.z));
    Objects::Vector3<float> f(float(front.x), float(front.y), float(front.z));
    camera->setSceneUp(u);
    camera->setSceneFront(f);
    camera->zoomToFit(0.65f, Objects::Vector3<double>(0, 0, 0), true);
    Render();
    if (Graphics::IRenderSettingController* render = renderSettingsOf(d->viewport))
        render->updateGroundShadow();
}

Objects::Vector3<double> MeshGraphicsView::GetDefaultViewDirection() const { return d->defaultViewDirection; }

void MeshGraphicsView::SetDefaultViewDirection(const Objects::Vector3<double>& direction)
{
    d->defaultViewDirection = direction;
}

Objects::ShotParameters MeshGraphicsViewPrivate::ToShotParameters(const MeshGraphicsView::TransitionParameters& target)
{
    Objects::ShotParameters shot;
    float* m = &shot.matrix.M11;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[4 * r + c] = float(target.cameraMatrix(r, c));
    shot.targetDistance = float(target.targetDistance);
    shot.fieldOfView = float(target.fieldOfView);
    shot.duration = float(target.duration);
    return shot;
}

void MeshGraphicsViewPrivate::PushTransitionParameters(const MeshGraphicsView::TransitionParameters& target)
{
    QWriteLocker lock(transitionLock);
    pendingTransitions->append(new MeshGraphicsView::TransitionParameters(target));
}

void MeshGraphicsViewPrivate::RequestApplicationUpdateCb(void* data)
{
    if (!data)
        return;
    static_cast<MeshGraphicsViewPrivate*>(data)->renderSurface->update();
}

void MeshGraphicsViewPrivate::EndOfViewTransitionStaticCb(void* data)
{
    if (!data)
        return;
    auto* self = static_cast<MeshGraphicsViewPrivate*>(data);
    // Runs after the camera controller's call has returned, on the view's own thread, which is
    // the one that drives the camera; a view gone by then takes its queued call with it.
    QMetaObject::invokeMethod(
        self->view, [self] { self->EndOfViewTransitionCb(); }, Qt::QueuedConnection);
}

void MeshGraphicsViewPrivate::EndOfViewTransitionCb()
{
    QWriteLocker lock(transitionLock);
    if (pendingTransitions->isEmpty()) {
        emit view->ViewTransitionCompleted();
        return;
    }
    MeshGraphicsView::TransitionParameters* next = pendingTransitions->takeFirst();
    Objects::ShotParameters shot = ToShotParameters(*next);
    delete next;
    if (Graphics::ICameraController* camera = GetActiveCamera())
        camera->transition(shot);
}

void MeshGraphicsView::TransitView(const TransitionParameters& target, bool zoomFirst, double percentage)
{
    if (!d->IsSceneLoaded())
        return;
    Graphics::ICameraController* camera = d->GetActiveCamera();
    if (!camera)
        return;
    if (zoomFirst) {
        d->PushTransitionParameters(target);
        camera->zoomToFit(float(percentage), Objects::Vector3<double>(0, 0, 0), true);
        Render();
        return;
    }
    Objects::ShotParameters shot = MeshGraphicsViewPrivate::ToShotParameters(target);
    camera->transition(shot);
    if (d->scene)
        d->scene->update();
}

void MeshGraphicsView::TransitView(const QList<TransitionParameters>& path)
{
    if (!d->IsSceneLoaded())
        return;
    Graphics::ICameraController* camera = d->GetActiveCamera();
    if (!camera)
        return;
    Objects::ShotParametersList shots;
    for (const TransitionParameters& target : path)
        shots.push_back(MeshGraphicsViewPrivate::ToShotParameters(target));
    camera->transition(shots);
    if (d->scene)
        d->scene->update();
}

void MeshGraphicsView::ToggleOrthoModeOnOff()
{
    if (d->projectionModeAction) {
        // The camera can be switched without the action; a toggle flips what the camera shows.
        {
            const QSignalBlocker blocker(d->projectionModeAction);
            d->projectionModeAction->setChecked(IsOrthoModeOn());
        }
        d->projectionModeAction->trigger();
        return;
    }
    // Without the projection action the switch goes to the camera directly.
    Graphics::ICameraController* camera = d->GetActiveCamera();
    if (!camera)
        return;
    const bool orthographic = camera->isPerspectiveProjection();
    camera->setPerspectiveProjection(!orthographic);
    Render();
    camera->RecalculateSceneBounds();
    camera->showOrthoGrid(orthographic && !d->orthoGridDisabled);
}

bool MeshGraphicsView::IsOrthoModeOn() const
{
    Graphics::ICameraController* camera = d->GetActiveCamera();
    return camera && !camera->isPerspectiveProjection();
}

void MeshGraphicsView::ToggleOrthoGridOnOff()
{
    if (Graphics::ICameraController* camera = d->GetActiveCamera())
        camera->showOrthoGrid(!camera->isOrthoGridOn());
}

bool MeshGraphicsView::IsOrthoGridOn() const
{
    Graphics::ICameraController* camera = d->GetActiveCamera();
    return camera && camera->isOrthoGridOn();
}

void MeshGraphicsView::setOrthoGridDisabled(bool disabled) { d->orthoGridDisabled = disabled; }
bool MeshGraphicsView::orthoGridDisabled() const { return d->orthoGridDisabled; }

void MeshGraphicsView::SetZoomToIso(bool iso)
{
    if (Graphics::ICameraController* camera = d->GetActiveCamera())
        camera->setZoomToFitIso(iso);
}

bool MeshGraphicsView::IsZoomToIso() const
{
    Graphics::ICameraController* camera = d->GetActiveCamera();
    return camera && camera->isZoomToFitIso();
}

void MeshGraphicsView::ToggleOccludedViewMode(bool on)
{
    if (Graphics::IRenderSettingController* render = renderSettingsOf(d->viewport))
        render->enableOccludedView(on);
}

// ---------------------------------------------------------------------------------------------
// Mapping and hit testing

QPointF MeshGraphicsView::MapFromSceneF(const QVector3D& p) const
{
    Graphics::IRenderSettingController* render = renderSettingsOf(d->viewport);
    if (!render)
        return QPointF();
    Objects::Vector2<float> pixel;
    render->worldToScreen(toFloat(p), pixel);
    return QPointF(pixel.x, pixel.y);
}

QPoint MeshGraphicsView::MapFromScene(const QVector3D& p) const
{
    const QPointF f = MapFromSceneF(p);
    return QPoint(qRound(f.x()), qRound(f.y()));
}

QVector3D MeshGraphicsView::MapToScene(const QPoint& s) const
{
    Graphics::IRenderSettingController* render = renderSettingsOf(d->viewport);
    if (!render)
        return QVector3D();
    Objects::Ray3<float> ray;
    render->screenToWorld(Objects::Vector2<float>(float(s.x()), float(s.y())), ray);
    return toQt(ray.origin());
}

qreal MeshGraphicsView::MapToScene(int pixels, const QVector3D& p) const
{
    Graphics::ICameraController* camera = d->GetActiveCamera();
    Graphics::IRenderSettingController* render = renderSettingsOf(d->viewport);
    if (!camera || !render)
        return 0;
    QVector3D right = toQt(camera->right()).normalized();
    Objects::Vector2<float> a, b;
    render->worldToScreen(toFloat(p), a);
    render->worldToScreen(toFloat(p + right), b);
    const double span = std::fabs(double(b.x) - a.x) + std::fabs(double(b.y) - a.y);
    if (span == 0)
        return 0;
    return qreal(pixels) / span;
}

bool MeshGraphicsView::PointHitTest(const QPoint& s, QVector3D& hit)
{
    Graphics::ICameraController* camera = d->GetActiveCamera();
    Graphics::IToolsControllerTools* controller = d->ToolsController();
    if (!camera || !controller)
        return false;
    Graphics::IPointSelectionTool* tool = controller->GetPointSelectionTool(d->viewport, Graphics::SceneItemType(0));
    if (!tool)
        return false;
    if (Graphics::ISelector* selector = tool->EditSelector())
        selector->SetCamera(camera->viewMatrix(), camera->projectionMatrix());
    Objects::Vector3<float> point;
    const bool found =
        tool->GetHitPoint(Objects::Vector2<float>(float(s.x()), float(s.y())), point, true, Graphics::HitFilter());
    if (found)
        hit = toQt(point);
    controller->DeleteTool(tool);
    return found;
}

bool MeshGraphicsView::PointHitTest(const QVector3D& eye, const QVector3D& direction, const QVector3D& up,
                                    QVector3D& hit)
{
    Graphics::ICameraController* camera = d->GetActiveCamera();
    Graphics::IToolsControllerTools* controller = d->ToolsController();
    if (!camera || !controller || !d->viewport || d->viewport->height() == 0)
        return false;
    Objects::CameraInfo info;
    info.position = toFloat(eye);
    info.direction = toFloat(direction);
    info.up = toFloat(up);
    info.fovy = camera->fovy();
    info.aspectRatio = float(d->viewport->width()) / float(d->viewport->height());
    Graphics::IPointSelectionTool* tool = controller->GetPointSelectionTool(d->viewport, Graphics::SceneItemType(0));
    if (!tool)
        return false;
    if (Graphics::ISelector* selector = tool->EditSelector())
        selector->SetCamera(info);
    Objects::Vector3<float> point;
    const Objects::Vector2<float> centre(0.5f * d->viewport->width(), 0.5f * d->viewport->height());
    const bool found = tool->GetHitPoint(centre, point, true, Graphics::HitFilter());
    if (found)
        hit = toQt(point);
    controller->DeleteTool(tool);
    return found;
}

// ---------------------------------------------------------------------------------------------
// Rendering to files

bool MeshGraphicsView::ToCameraInfo(const QSize& size, Objects::CameraInfo& info) const
{
    Graphics::ICameraController* camera = d->GetActiveCamera();
    if (!d->viewport || !camera)
        return false;
    info.position = camera->position();
    info.direction = camera->direction();
    info.up = camera->up();
    info.fovy = camera->fovy();
    info.orthoWidth = float(camera->orthoWidth());
    info.orthoHeight = float(camera->orthoHeight());
    info.perspective = camera->isPerspectiveProjection();
    info.imageWidth = float(size.width());
    info.imageHeight = float(size.height());
    info.aspectRatio = float(size.width()) / float(size.height());
    if (Graphics::IRenderSettingController* render = renderSettingsOf(d->viewport))
        info.displayMode = render->displayMode();
    return true;
}

// The canvas as the screen shows it: in its device pixels.
bool MeshGraphicsView::RenderView(const QString& path) { return RenderView(path, size() * devicePixelRatioF()); }

bool MeshGraphicsView::RenderView(const QString& path, const QSize& size)
{
    if (!d->scene)
        return false;
    Objects::CameraInfo info;
    if (!ToCameraInfo(size, info))
        return false;
    return d->scene->RenderToFile(info, path, false, d->backgroundColors[0], d->backgroundColors[1],
                                  d->backgroundColors[2]);
}

std::shared_ptr<std::wstring> MeshGraphicsView::GenerateThumbnail()
{
    // A name in the canvas's own folder (0700), not in the shared temporary folder.
    if (!d->thumbnailDir || !d->thumbnailDir->isValid())
        d->thumbnailDir.reset(new QTemporaryDir(QDir(QDir::tempPath()).filePath(QStringLiteral("canvas-XXXXXX"))));
    if (!d->thumbnailDir->isValid())
        return nullptr;
    QString name;
    {
        QTemporaryFile reserve(QDir(d->thumbnailDir->path()).filePath(QStringLiteral("XXXXXX.png")));
        if (!reserve.open())
            return nullptr;
        name = reserve.fileName();
    }
    if (!RenderView(name, QSize(320, 240))) {
        QFile::remove(name);
        return nullptr;
    }
    return std::shared_ptr<std::wstring>(new std::wstring(name.toStdWString()), [](std::wstring* path) {
        QFile::remove(QString::fromStdWString(*path));
        delete path;
    });
}

VIEWKIT_NAMESPACE_END
