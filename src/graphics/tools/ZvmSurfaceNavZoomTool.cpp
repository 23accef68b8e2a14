#include "graphics/tools/ZvmSurfaceNavZoomTool.h"

#include "graphics/system/RenderSettingController.h"
#include "graphics/system/Viewport.h"
#include "objects/Box.h"
#include "objects/Ray3.h"

#include <algorithm>
#include <cmath>

namespace Zenthor {
namespace Graphics {

using Dravik::CameraParameters;
using Dravik::Vector3;
using Dravik::Math::DEG_TO_RAD;
using Dravik::Math::RAD_TO_DEG;

namespace {

Vector3 toDravikVector3(const Objects::Vector3<float>& v) { return Vector3(v.x, v.y, v.z); }

double maxSide(const Objects::Box<double>& b) { return std::max({b.width(), b.height(), b.depth()}); }

} // namespace

ZvmSurfaceNavZoomTool::ZvmSurfaceNavZoomTool(IViewport* viewport)
    : NavTool(viewport), renderSettings(renderSettingsOf(viewport))
{
}

double ZvmSurfaceNavZoomTool::computeDelta(double distance, double minimumStep, double sign) const
{
    const double S = sceneSize, k = zoomRate;
    const double t = std::max(0.0, distance / S);
    double step;
    if (t > 1.0)
        step = std::max(k * S, 2.0 * k * t * S);
    else
        step = std::min(S, std::max(minimumStep, 2.0 * k * std::pow(t, 1.3) * S));
    return step * sign;
}

double ZvmSurfaceNavZoomTool::computeOrthoDelta(double height, double minimumStep, double sign) const
{
    const double S = sceneSize, k = zoomRate;
    const double t = std::min(1.0, std::max(0.0, height / S));
    return std::min(S, std::max(minimumStep, 2.0 * k * std::pow(t, 1.3) * S)) * sign;
}

double ZvmSurfaceNavZoomTool::homeHalf()
{
    if (!m_dravik)
        return 0.0;
    const CameraParameters& home = m_dravik->GetHomeCamera();
    return std::max(home.fovBottom, home.fovTop);
}

bool ZvmSurfaceNavZoomTool::pickAt(int x, int y, TrianglePick& pick) const
{
    const TrianglePickRequest request =
        pickRequest(m_dravik, viewMatrix(), projectionMatrix(), float(x), float(toDravikPointY(y)));
    return PickTriangle(viewport, request, pick);
}

void ZvmSurfaceNavZoomTool::targetPick(const TrianglePick& pick, const CameraParameters& W)
{
    zoomPoint = toDravikVector3(pick.hit);
    const Vector3 a = toDravikVector3(pick.corners[0]), b = toDravikVector3(pick.corners[1]), c = toDravikVector3(pick.corners[2]);
    zoomDirection = (b - a).Cross(c - a).Normalized();
    if ((W.target - W.eye).Dot(zoomDirection) > 0.0)
        zoomDirection = -zoomDirection;
}

void ZvmSurfaceNavZoomTool::clearModifiers()
{
    controlModifier = altModifier = shiftModifier = false;
    holdDistance = false;
}

void ZvmSurfaceNavZoomTool::resetFieldOfView(CameraParameters& W)
{
    const double half = homeHalf();
    W.fovBottom = W.fovTop = half;
    if (W.orthoHeight != 0.0)
        W.fovLeft = W.fovRight = (W.orthoWidth / W.orthoHeight) * half;
    fovRatio = 1.0;
}

void ZvmSurfaceNavZoomTool::ApplyOrthographicZoom(CameraParameters& W, int x, int y, double q)
{
    const double H = W.orthoHeight;
    if (!(H - q >= 1.0) || !m_dravik)
        return;
    const Dravik::ApplicationParameters& app = m_dravik->GetApplicationParameters();
    const double w = app.viewportWidth, h = app.viewportHeight;
    if (!(w > 0.0) || !(h > 0.0))
        return;
    CameraParameters R = W;
    R.orthoHeight = H - q;
    R.orthoWidth = W.orthoWidth - (W.orthoWidth / H) * q;
    const Vector3 f = (W.target - W.eye).Normalized();
    const Vector3 r = f.Cross(W.up).Normalized();
    const double dy = (y - 0.5 * h) * 2.0 * q / h;
    const double dx = (x - 0.5 * w) * 2.0 * q / w;
    const Vector3 shift = r * dx + W.up * dy;
    R.eye += shift;
    R.target += shift;
    if (R.IsFinite())
        W = R;
}

void ZvmSurfaceNavZoomTool::ApplyFrustrumZoom(CameraParameters& W, const Vector3& w, const Vector3& v, double tanV,
                                              double tanH, double c, bool narrow)
{
    if (narrow) {
        const double d = 0.05 * c;
        W.fovBottom = W.fovTop = std::atan(tanV * (1.0 - d)) * RAD_TO_DEG;
        W.fovLeft = W.fovRight = std::atan(tanH * (1.0 - d)) * RAD_TO_DEG;
        if (W.projection == 0) {
            const Vector3 p = w * std::tan(d);
            const Vector3 across = p - v * p.Dot(v);
            W.eye += across;
            W.target += across;
        }
        constrainTilt(W);
        return;
    }
    fovRatio = 0.05;
    const double half = 0.05 * homeHalf();
    W.fovBottom = W.fovTop = half;
    if (W.orthoHeight != 0.0)
        W.fovLeft = W.fovRight = (W.orthoWidth / W.orthoHeight) * half;
}

bool ZvmSurfaceNavZoomTool::OnMouseWheel(int x, int y, int delta)
{
    Dravik::Tool::OnMouseWheel(x, y, delta);
    if (delta == 0 || !m_dravik)
        return false;
    CameraParameters W;
    m_dravik->QueryCameraParameters(W);
    const Vector3 v = (W.target - W.eye).Normalized();
    const double s = delta > 0 ? 1.0 : -1.0;
    double dist = (zoomPoint - W.eye).Length();

    if (retarget || controlModifier || altModifier || shiftModifier) {
        TrianglePick pick;
        const bool hit = !shiftModifier && pickAt(x, y, pick);
        if (hit) {
            targetPick(pick, W);
            dist = (zoomPoint - W.eye).Length();
            if (controlModifier || altModifier) {
                if (!holdDistance) {
                    TrianglePick centre;
                    const Dravik::ApplicationParameters& app = m_dravik->GetApplicationParameters();
                    const TrianglePickRequest request =
                        pickRequest(m_dravik, viewMatrix(), projectionMatrix(), float(app.viewportWidth * 0.5),
                                    float(app.viewportHeight * 0.5));
                    stepDistance = PickTriangle(viewport, request, centre) ? (toDravikVector3(centre.hit) - W.eye).Length()
                                                                           : (zoomPoint - W.eye).Length();
                    holdDistance = true;
                }
            } else {
                stepDistance = stopScalar * std::max(shortestEdge(pick.corners[0], pick.corners[1], pick.corners[2]), 0.001);
                holdDistance = false;
            }
            const double q = computeDelta(dist, stepDistance, s);
            if (holdDistance && s < 0.0)
                stepDistance -= q;
            retarget = false;
        } else {
            if (controlModifier || altModifier)
                return true;
            Objects::Box<double> box;
            const bool model = mainModelBox(box);
            zoomPoint = model ? Vector3(box.center().x, box.center().y, box.center().z) : Vector3();
            stepDistance = 0.0;
            if (W.projection == 1) {
                ApplyOrthographicZoom(W, x, y, computeOrthoDelta(W.orthoHeight, 1.0, s));
            } else {
                Objects::Ray3<float> ray;
                if (renderSettings)
                    renderSettings->screenToWorld(Objects::Vector2<float>(float(x), float(toDravikPointY(y))), ray);
                const Vector3 direction = toDravikVector3(ray.direction());
                const double amount =
                    shiftModifier ? s * zoomRate * sceneSize : computeDelta((zoomPoint - W.eye).Dot(v), 0.0, s);
                const Vector3 move = direction * amount;
                const Vector3 toCentre = zoomPoint - W.eye;
                double halfDiagonal2 = 0.0;
                if (model) {
                    const double hx = 0.5 * box.width(), hy = 0.5 * box.height(), hz = 0.5 * box.depth();
                    halfDiagonal2 = hx * hx + hy * hy + hz * hz;
                }
                if (s > 0.0 && 1.21 * toCentre.LengthSquared() > halfDiagonal2) {
                    // The step must head into the view cone of the model's centre.
                    const double lengths = move.Length() * toCentre.Length();
                    const double cosine = lengths > 0.0 ? move.Dot(toCentre) / lengths : 1.0;
                    const float fov = float((W.fovLeft + W.fovRight) * DEG_TO_RAD);
                    if (cosine < double(std::cos(fov)))
                        return false;
                }
                W.eye += move;
                W.target += move;
            }
            retarget = true;
            holdDistance = false;
            m_dravik->ApplyChecked(W);
            return true;
        }
    }

    if (holdDistance) {
        W.target = zoomPoint;
        W.eye = zoomPoint + (altModifier ? zoomDirection : -v) * stepDistance;
        constrainAngle(m_dravik, W);
        avoidCollision(m_dravik, W, viewMatrix(), projectionMatrix(), stopScalar, sceneNearClip(renderSettings));
        if (tiltConstrained)
            constrainTilt(W);
        Dravik::TransitionShotParameters shot;
        shot.camera = W;
        shot.factor = 1.0;
        shot.duration = 0.25;
        m_dravik->BeginShot(shot);
        retarget = true;
        return true;
    }
    if (W.projection == 1) {
        ApplyOrthographicZoom(W, x, y, computeOrthoDelta(W.orthoHeight, 1.0, s));
        m_dravik->ApplyChecked(W);
        return true;
    }
    if (W.projection == 0) {
        const double q = computeDelta(dist, stepDistance, s);
        const double n = sceneNearClip(renderSettings);
        const double gap = std::max(n - q + 0.001, 0.001);
        const double vHalf = std::max(W.fovBottom, W.fovTop);
        const double home = homeHalf();
        fovRatio = home > 0.0 ? vHalf / home : 1.0;
        const double tanV = std::tan(vHalf * DEG_TO_RAD);
        const double tanH = std::tan(std::max(W.fovLeft, W.fovRight) * DEG_TO_RAD);
        if (gap + stepDistance >= dist - q && s > 0.0) {
            ApplyFrustrumZoom(W, zoomPoint - W.eye, v, tanV, tanH, s, fovRatio > 0.05);
        } else if (fovRatio < 1.0) {
            ApplyFrustrumZoom(W, zoomPoint - W.eye, v, tanV, tanH, s, s < 0.0 || fovRatio > 0.05);
        } else if (dist > 0.0) {
            const Vector3 move = (zoomPoint - W.eye) * (q / dist);
            W.eye += move;
            W.target += move;
            resetFieldOfView(W);
        }
    }
    m_dravik->ApplyChecked(W);
    return true;
}

bool ZvmSurfaceNavZoomTool::OnMouseDoubleClick(int x, int y)
{
    if (!m_dravik)
        return false;
    CameraParameters W;
    m_dravik->QueryCameraParameters(W);
    TrianglePick pick;
    if (!pickAt(x, y, pick))
        return false;
    targetPick(pick, W);
    stepDistance = stopScalar * std::max(shortestEdge(pick.corners[0], pick.corners[1], pick.corners[2]), 0.001);
    const double N = (zoomPoint - W.eye).Length();
    if (altModifier) {
        W.target = zoomPoint;
        W.eye = zoomPoint + zoomDirection * N;
        constrainAngle(m_dravik, W);
        avoidCollision(m_dravik, W, viewMatrix(), projectionMatrix(), stopScalar, sceneNearClip(renderSettings));
    } else if (W.projection == 1) {
        W.target = zoomPoint;
        W.eye = zoomPoint + zoomDirection * N;
        if (W.orthoHeight != 0.0)
            W.orthoWidth = W.orthoWidth / W.orthoHeight;
        W.orthoHeight = 1.0;
    } else {
        W.eye = zoomPoint - zoomDirection * stepDistance;
        W.target = zoomPoint - zoomDirection * (2.0 * stepDistance);
    }
    constrainTilt(W);
    altModifier = false;
    holdDistance = false;
    Dravik::TransitionShotParameters shot;
    shot.camera = W;
    shot.factor = 1.0;
    shot.duration = 0.5;
    m_dravik->BeginShot(shot);
    return false;
}

void ZvmSurfaceNavZoomTool::ZoomTransition(const Vector3& p, const Vector3& u, float a, float b)
{
    if (!m_dravik)
        return;
    CameraParameters W;
    m_dravik->QueryCameraParameters(W);
    const CameraParameters start = W;
    const Vector3 v = (W.target - W.eye).Normalized();
    zoomPoint = p;
    zoomDirection = (-u).Normalized();
    if (zoomDirection.Dot(v) > 0.0)
        zoomDirection = -zoomDirection;
    if (W.projection == 1) {
        const Dravik::ApplicationParameters& app = m_dravik->GetApplicationParameters();
        Dravik::Vector2 screen;
        if (a > 0.0f && Dravik::ProjectToViewport(p, app.viewportWidth, app.viewportHeight, W, screen))
            ApplyOrthographicZoom(W, int(screen.x), int(screen.y),
                                  computeDelta(W.orthoHeight, 1.0, (p - W.eye).Length() / a));
    } else {
        const double D = std::max(a, b);
        W.eye = p + zoomDirection * D;
        W.target = p;
        if (b > a && a > 0.0f) {
            const double vHalf = std::max(start.fovBottom, start.fovTop);
            const double home = homeHalf();
            fovRatio = home > 0.0 ? vHalf / home : 1.0;
            ApplyFrustrumZoom(W, p - start.eye, v, std::tan(vHalf * DEG_TO_RAD),
                              std::tan(std::max(start.fovLeft, start.fovRight) * DEG_TO_RAD), std::ceil(D / a),
                              fovRatio > 0.05);
        }
    }
    constrainAngle(m_dravik, W);
    avoidCollision(m_dravik, W, viewMatrix(), projectionMatrix(), stopScalar, sceneNearClip(renderSettings));
    if (tiltConstrained)
        constrainTilt(W);
    Dravik::TransitionShotParameters shot;
    shot.camera = W;
    shot.factor = 1.0;
    shot.duration = 0.25;
    m_dravik->BeginShot(shot);
}

bool ZvmSurfaceNavZoomTool::Activate()
{
    retarget = true;
    Objects::Box<double> box;
    if (mainModelBox(box)) {
        const bool ortho = m_dravik && m_dravik->GetCameraParameters().projection == 1;
        sceneSize = ortho ? double(viewport->height()) : maxSide(box);
    }
    return Dravik::MouseWheelZoomTool::Activate();
}

bool ZvmSurfaceNavZoomTool::Deactivate()
{
    retarget = true;
    clearModifiers();
    if (pivotBall)
        pivotBall->Show(false);
    return Dravik::MouseWheelZoomTool::Deactivate();
}

void ZvmSurfaceNavZoomTool::Reset()
{
    retarget = true;
    clearModifiers();
    if (m_dravik) {
        CameraParameters W;
        m_dravik->QueryCameraParameters(W);
        resetFieldOfView(W);
        m_dravik->ApplyChecked(W);
    }
    if (pivotBall)
        pivotBall->Show(false);
}

bool ZvmSurfaceNavZoomTool::UpdateZoom(int x, int y)
{
    if (!Dravik::MouseWheelZoomTool::UpdateZoom(x, y))
        return false;
    if (pivotBall && m_dravik)
        pivotBall->FitToCamera(m_dravik->GetCameraParameters());
    return true;
}

bool ZvmSurfaceNavZoomTool::EndZoom()
{
    retarget = true;
    clearModifiers();
    if (!Dravik::MouseWheelZoomTool::EndZoom())
        return false;
    if (viewport)
        viewport->render();
    return true;
}

} // namespace Graphics
} // namespace Zenthor
