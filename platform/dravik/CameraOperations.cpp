#include "CameraOperations.h"

#include <algorithm>
#include <cmath>

namespace Dravik {

void Box3::SetCorners()
{
    for (Vector3& a : axes)
        a = a.Normalized();
    int i = 0;
    for (int sx = -1; sx <= 1; sx += 2)
        for (int sy = -1; sy <= 1; sy += 2)
            for (int sz = -1; sz <= 1; sz += 2)
                corners[i++] = center + axes[0] * (sx * extents.x) + axes[1] * (sy * extents.y)
                               + axes[2] * (sz * extents.z);
}

bool CameraParameters::IsFinite() const
{
    return eye.IsFinite() && target.IsFinite() && up.IsFinite() && pivot.IsFinite()
           && std::isfinite(fovLeft) && std::isfinite(fovRight) && std::isfinite(fovBottom)
           && std::isfinite(fovTop) && std::isfinite(orthoWidth) && std::isfinite(orthoHeight)
           && std::isfinite(rangeMin) && std::isfinite(rangeMax) && std::isfinite(extra0)
           && std::isfinite(extra1);
}

namespace {

bool near(double a, double b, double tol) { return std::fabs(a - b) <= tol; }

bool nearPoint(const Vector3& a, const Vector3& b, double scale)
{
    return (a - b).Length() <= 1e-6 * std::max(1.0, scale);
}

double ease(double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

Vector3 lerp(const Vector3& a, const Vector3& b, double t) { return a + (b - a) * t; }

// Tangents of the four frustum half-angles.
struct Tangents {
    double left, right, bottom, top;
};

Tangents tangentsOf(const CameraParameters& c)
{
    return {std::tan(c.fovLeft * Math::DEG_TO_RAD), std::tan(c.fovRight * Math::DEG_TO_RAD),
            std::tan(c.fovBottom * Math::DEG_TO_RAD), std::tan(c.fovTop * Math::DEG_TO_RAD)};
}

} // namespace

bool CameraCheckEqual(const CameraParameters& a, const CameraParameters& b)
{
    const double scale = std::max({a.eye.Length(), a.target.Length(), b.eye.Length(), b.target.Length()});
    return a.projection == b.projection && nearPoint(a.eye, b.eye, scale)
           && nearPoint(a.target, b.target, scale) && nearPoint(a.pivot, b.pivot, scale)
           && (a.up.Normalized() - b.up.Normalized()).Length() <= 1e-6
           && near(a.fovLeft, b.fovLeft, 1e-6) && near(a.fovRight, b.fovRight, 1e-6)
           && near(a.fovBottom, b.fovBottom, 1e-6) && near(a.fovTop, b.fovTop, 1e-6)
           && near(a.orthoWidth, b.orthoWidth, 1e-6 * std::max(1.0, std::fabs(a.orthoWidth)))
           && near(a.orthoHeight, b.orthoHeight, 1e-6 * std::max(1.0, std::fabs(a.orthoHeight)));
}

bool CameraFrame(const CameraParameters& camera, Vector3& right, Vector3& up, Vector3& forward)
{
    forward = (camera.target - camera.eye).Normalized();
    right = forward.Cross(camera.up).Normalized();
    if (forward.LengthSquared() == 0.0 || right.LengthSquared() == 0.0)
        return false;
    up = right.Cross(forward);
    return true;
}

bool GetScreenRay(double x, double y, int width, int height, const CameraParameters& camera,
                  Vector3& origin, Vector3& direction)
{
    Vector3 r, u, f;
    if (width <= 0 || height <= 0 || !std::isfinite(x) || !std::isfinite(y) || !CameraFrame(camera, r, u, f))
        return false;
    const double sx = (x + 0.5) / width;   // 0 at the left edge, 1 at the right one
    const double sy = (y + 0.5) / height;  // 0 at the bottom
    if (camera.IsOrthographic()) {
        origin = camera.eye + r * ((sx - 0.5) * camera.orthoWidth) + u * ((sy - 0.5) * camera.orthoHeight);
        direction = f;
    } else {
        const Tangents tan = tangentsOf(camera);
        const double tl = tan.left, tr = tan.right, tb = tan.bottom, tt = tan.top;
        origin = camera.eye;
        direction = (f + r * (-tl + sx * (tl + tr)) + u * (-tb + sy * (tb + tt))).Normalized();
    }
    return origin.IsFinite() && direction.IsFinite() && direction.LengthSquared() > 0.0;
}

bool ProjectToViewport(const Vector3& point, int width, int height, const CameraParameters& camera,
                       Vector2& out)
{
    Vector3 r, u, f;
    if (width <= 0 || height <= 0 || !CameraFrame(camera, r, u, f))
        return false;
    const Vector3 d = point - camera.eye;
    double sx, sy;
    if (camera.IsOrthographic()) {
        if (!(camera.orthoWidth > 0.0) || !(camera.orthoHeight > 0.0))
            return false;
        sx = d.Dot(r) / camera.orthoWidth + 0.5;
        sy = d.Dot(u) / camera.orthoHeight + 0.5;
    } else {
        const double depth = d.Dot(f);
        if (!(depth > Math::EPSILON_VALUE))
            return false;
        const Tangents tan = tangentsOf(camera);
        const double tl = tan.left, tr = tan.right, tb = tan.bottom, tt = tan.top;
        if (!(tl + tr > 0.0) || !(tb + tt > 0.0))
            return false;
        sx = (d.Dot(r) / depth + tl) / (tl + tr);
        sy = (d.Dot(u) / depth + tb) / (tb + tt);
    }
    out = Vector2(sx * width - 0.5, sy * height - 0.5);
    return std::isfinite(out.x) && std::isfinite(out.y);
}

TransitionShot::TransitionShot(const CameraParameters& start, const TransitionShotParameters& params)
    : m_start(start), m_params(params)
{
}

bool TransitionShot::Advance(double dt, CameraParameters& camera)
{
    if (std::isfinite(dt) && dt > 0.0)
        m_elapsed += dt;
    const double duration = m_params.duration;
    if (!(duration > 0.0) || m_elapsed >= duration) {
        camera = m_params.camera;
        return true;
    }
    const double t = ease(m_elapsed / duration);
    const CameraParameters& a = m_start;
    const CameraParameters& b = m_params.camera;
    camera = b;
    camera.eye = lerp(a.eye, b.eye, t);
    camera.target = lerp(a.target, b.target, t);
    camera.pivot = lerp(a.pivot, b.pivot, t);
    const Vector3 upMix = lerp(a.up.Normalized(), b.up.Normalized(), t);
    camera.up = upMix.LengthSquared() > 0.0 ? upMix.Normalized() : b.up;
    if (a.projection == b.projection) {
        camera.fovLeft = a.fovLeft + (b.fovLeft - a.fovLeft) * t;
        camera.fovRight = a.fovRight + (b.fovRight - a.fovRight) * t;
        camera.fovBottom = a.fovBottom + (b.fovBottom - a.fovBottom) * t;
        camera.fovTop = a.fovTop + (b.fovTop - a.fovTop) * t;
        camera.orthoWidth = a.orthoWidth + (b.orthoWidth - a.orthoWidth) * t;
        camera.orthoHeight = a.orthoHeight + (b.orthoHeight - a.orthoHeight) * t;
    }
    return false;
}

CameraOperations::CameraOperations() = default;
CameraOperations::~CameraOperations() = default;

bool CameraOperations::CheckCamerasEqual(const CameraParameters& a, const CameraParameters& b)
{
    return CameraCheckEqual(a, b);
}

const CameraParameters& CameraOperations::GetHomeCamera() { return m_app.homeCamera; }

void CameraOperations::RecalculateSceneBounds()
{
    m_app.sceneBox.SetCorners();
    m_app.sceneCenter = m_app.sceneBox.center;
    m_app.sceneRadius = m_app.sceneBox.Radius();
}

void CameraOperations::RecalculateSelectionBounds() {}
void CameraOperations::RecalculateGlobalBounds() {}
void CameraOperations::OnEndShot(Shot*) {}

Vector3 CameraOperations::GetWorldUpDirection() const { return m_app.worldUp.Normalized(); }
Vector3 CameraOperations::GetWorldFrontDirection() const { return m_app.worldFront.Normalized(); }

bool CameraOperations::ApplyChecked(CameraParameters& camera)
{
    if (!camera.IsFinite())
        return false;
    const bool applied = ApplyCameraParameters(camera);
    RequestApplicationUpdate();
    return applied;
}

bool CameraOperations::BeginOperation(int type, int x, int y)
{
    if (type != OPERATION_PAN && type != OPERATION_ORBIT && type != OPERATION_LOOK)
        return false;
    if (!QueryCameraParameters(m_startCamera))
        return false;
    m_operation = type;
    m_pressX = x;
    m_pressY = y;
    if (type == OPERATION_PAN) {
        // Pan keeps the pivot's depth under the cursor; without a pivot in front use the target.
        const Vector3 f = m_startCamera.ViewDirection();
        if (!((m_startCamera.pivot - m_startCamera.eye).Dot(f) > Math::EPSILON_VALUE))
            m_startCamera.pivot = m_startCamera.target;
    }
    return true;
}

bool CameraOperations::UpdateOperationParams(int x, int y, int type)
{
    if (m_operation < 0 || (type != m_operation && type != OPERATION_ALL))
        return false;
    const double dx = double(x) - m_pressX;
    const double dy = double(y) - m_pressY;  // positive downwards
    switch (m_operation) {
    case OPERATION_ORBIT: orbitTo(dx, dy); break;
    case OPERATION_PAN: panTo(dx, dy); break;
    case OPERATION_LOOK: lookTo(dx, dy); break;
    default: return false;
    }
    return true;
}

bool CameraOperations::EndOperation(int type)
{
    if (m_operation < 0 || (type != m_operation && type != OPERATION_ALL))
        return false;
    m_operation = -1;
    RequestApplicationUpdate();
    return true;
}

bool CameraOperations::IsOperationActive(int type) const
{
    return m_operation >= 0 && (type == OPERATION_ALL || type == m_operation);
}

bool CameraOperations::startFrame(Vector3& right, Vector3& up, Vector3& forward) const
{
    return m_app.viewportWidth > 0 && m_app.viewportHeight > 0 && CameraFrame(m_startCamera, right, up, forward);
}

void CameraOperations::orbitTo(double dx, double dy)
{
    const int w = m_app.viewportWidth, h = m_app.viewportHeight;
    const CameraParameters& s = m_startCamera;
    Vector3 right, up, forward;
    if (!startFrame(right, up, forward))
        return;
    // A drag across the whole view turns by a full turn.
    const double yaw = -2.0 * Math::PI * dx / w;
    const double pitch = -2.0 * Math::PI * dy / h;

    Vector3 axis1, axis2;
    double angle1 = 0.0, angle2 = 0.0;
    const Vector3 worldUp = GetWorldUpDirection();
    if (m_app.orbitAroundAxis || m_app.orbitAroundSecondAxis) {
        if (m_app.orbitAroundAxis) {
            axis1 = m_app.orbitAxis.Normalized();
            if (axis1.LengthSquared() == 0.0)
                axis1 = worldUp;
            angle1 = yaw;
        }
        if (m_app.orbitAroundSecondAxis) {
            axis2 = m_app.orbitSecondAxis.Normalized();
            if (axis2.LengthSquared() == 0.0)
                axis2 = right;
            angle2 = pitch;
        }
    } else {
        axis1 = m_app.constrainedOrbit && worldUp.LengthSquared() > 0.0 ? worldUp : up;
        angle1 = yaw;
        axis2 = right;
        angle2 = pitch;
    }
    auto turn = [&](const Vector3& v, bool point) {
        Vector3 p = point ? v - s.pivot : v;
        if (axis1.LengthSquared() > 0.0 && angle1 != 0.0)
            p = RotateAboutAxis(p, axis1, angle1);
        if (axis2.LengthSquared() > 0.0 && angle2 != 0.0)
            p = RotateAboutAxis(p, axis2, angle2);
        return point ? p + s.pivot : p;
    };
    CameraParameters n = s;
    n.eye = turn(s.eye, true);
    n.target = turn(s.target, true);
    n.up = turn(s.up, false);
    ApplyChecked(n);
}

void CameraOperations::panTo(double dx, double dy)
{
    const int w = m_app.viewportWidth, h = m_app.viewportHeight;
    const CameraParameters& s = m_startCamera;
    Vector3 right, up, forward;
    if (!startFrame(right, up, forward))
        return;
    double perPixelX, perPixelY;
    if (s.IsOrthographic()) {
        perPixelX = s.orthoWidth / w;
        perPixelY = s.orthoHeight / h;
    } else {
        const double depth = (s.pivot - s.eye).Dot(forward);
        const Tangents tan = tangentsOf(s);
        perPixelX = depth * (tan.left + tan.right) / w;
        perPixelY = depth * (tan.bottom + tan.top) / h;
    }
    const double k = m_app.panFactor;
    // The scene follows the cursor: the camera moves the other way.
    const Vector3 shift = right * (-dx * perPixelX * k) + up * (dy * perPixelY * k);
    CameraParameters n = s;
    n.eye = s.eye + shift;
    n.target = s.target + shift;
    ApplyChecked(n);
}

void CameraOperations::lookTo(double dx, double dy)
{
    const int w = m_app.viewportWidth, h = m_app.viewportHeight;
    const CameraParameters& s = m_startCamera;
    Vector3 right, up, forward;
    if (!startFrame(right, up, forward))
        return;
    double hspan = (s.fovLeft + s.fovRight) * Math::DEG_TO_RAD;
    double vspan = (s.fovBottom + s.fovTop) * Math::DEG_TO_RAD;
    if (s.IsOrthographic() || !(hspan > 0.0) || !(vspan > 0.0))
        hspan = vspan = Math::PI / 2.0;
    const Vector3 worldUp = GetWorldUpDirection();
    const Vector3 yawAxis = worldUp.LengthSquared() > 0.0 ? worldUp : up;
    // The view turns with the cursor: the point under it stays roughly under it.
    const double yaw = hspan * dx / w;
    const double pitch = vspan * dy / h;
    auto turn = [&](const Vector3& v) {
        return RotateAboutAxis(RotateAboutAxis(v, yawAxis, yaw), right, pitch);
    };
    CameraParameters n = s;
    n.target = s.eye + turn(s.target - s.eye);
    n.up = turn(s.up);
    ApplyChecked(n);
}

void CameraOperations::PerformOperations()
{
    const auto now = std::chrono::steady_clock::now();
    double dt = 0.0;
    if (m_performClock)
        dt = std::chrono::duration<double>(now - m_lastPerform).count();
    m_lastPerform = now;
    m_performClock = m_shot != nullptr;
    if (m_shot)
        AdvanceActiveShot(dt);
}

bool CameraOperations::BeginShot(const TransitionShotParameters& params)
{
    if (!params.camera.IsFinite())
        return false;
    CameraParameters start;
    if (!QueryCameraParameters(start))
        start = GetCameraParameters();
    return BeginShot(std::make_unique<TransitionShot>(start, params));
}

bool CameraOperations::BeginShot(std::unique_ptr<Shot> shot)
{
    if (!shot)
        return false;
    m_replacingShot = true;
    EndShot();
    m_replacingShot = false;
    m_shot = std::move(shot);
    m_performClock = false;
    // A shot without duration lands at once.
    if (auto* t = dynamic_cast<TransitionShot*>(m_shot.get()); t && !(t->Duration() > 0.0))
        AdvanceActiveShot(0.0);
    return true;
}

void CameraOperations::EndShot()
{
    if (!m_shot)
        return;
    std::unique_ptr<Shot> ended = std::move(m_shot);
    OnEndShot(ended.get());
}

bool CameraOperations::AdvanceActiveShot(double dt)
{
    if (!m_shot)
        return false;
    CameraParameters camera = GetCameraParameters();
    const bool done = m_shot->Advance(dt, camera);
    ApplyChecked(camera);
    if (done)
        EndShot();
    return true;
}

bool CameraOperations::ConstrainPivotToViewport()
{
    CameraParameters c;
    if (!QueryCameraParameters(c))
        return false;
    Vector2 p;
    const int w = m_app.viewportWidth, h = m_app.viewportHeight;
    if (ProjectToViewport(c.pivot, w, h, c, p) && p.x >= -0.5 && p.y >= -0.5 && p.x <= w - 0.5 && p.y <= h - 0.5)
        return true;
    const Vector3 f = c.ViewDirection();
    const double depth = (c.pivot - c.eye).Dot(f);
    c.pivot = depth > Math::EPSILON_VALUE ? c.eye + f * depth : c.target;
    return ApplyChecked(c);
}

bool CameraOperations::FitBoundingBoxToView(const Vector3& center, const Box3& box, const Vector3& direction,
                                            const Vector3& up, CameraParameters& camera) const
{
    // The sphere around every corner holds the whole box.
    double radius = 0.0;
    for (const Vector3& corner : box.corners)
        radius = std::max(radius, (corner - center).Length());
    return FitBoundingSphereToView(center, radius, direction, up, camera);
}

bool CameraOperations::FitBoundingSphereToView(const Vector3& center, double radius, const Vector3& direction,
                                               const Vector3& up, CameraParameters& camera) const
{
    const Vector3 d = direction.Normalized();
    if (!center.IsFinite() || !std::isfinite(radius) || !(radius > Math::EPSILON_VALUE) || d.LengthSquared() == 0.0)
        return false;
    Vector3 u = (up - d * up.Dot(d)).Normalized();
    if (u.LengthSquared() == 0.0) {
        u = (camera.up - d * camera.up.Dot(d)).Normalized();
        if (u.LengthSquared() == 0.0)
            return false;
    }
    CameraParameters c = camera;
    if (c.IsOrthographic()) {
        double aspect = c.orthoHeight > 0.0 && c.orthoWidth > 0.0 ? c.orthoWidth / c.orthoHeight : 0.0;
        if (!(aspect > 0.0))
            aspect = m_app.viewportHeight > 0 && m_app.viewportWidth > 0
                         ? double(m_app.viewportWidth) / m_app.viewportHeight
                         : 1.0;
        if (aspect >= 1.0) {
            c.orthoHeight = 2.0 * radius;
            c.orthoWidth = c.orthoHeight * aspect;
        } else {
            c.orthoWidth = 2.0 * radius;
            c.orthoHeight = c.orthoWidth / aspect;
        }
        const double distance = 2.0 * radius;
        c.eye = center - d * distance;
    } else {
        const double half = std::min({c.fovLeft, c.fovRight, c.fovBottom, c.fovTop}) * Math::DEG_TO_RAD;
        if (!(half > 0.0) || !(half < Math::PI / 2.0))
            return false;
        // Each frustum side sits on the sphere; asymmetric frusta use the narrowest side.
        const double distance = radius / std::sin(half);
        c.eye = center - d * distance;
    }
    c.target = center;
    c.pivot = center;
    c.up = u;
    if (!c.IsFinite())
        return false;
    camera = c;
    return true;
}

} // namespace Dravik
