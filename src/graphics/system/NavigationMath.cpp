#include "NavigationMath.h"

#include <algorithm>
#include <cmath>

namespace Zenthor {
namespace Graphics {
namespace Navigation {

using Dravik::Math::DEG_TO_RAD;
using Dravik::Math::EPSILON_VALUE;
using Dravik::Math::PI;
using Dravik::Math::RAD_TO_DEG;
using KVX::vec3;
using KVX::Objects::ADevMatrix;

namespace {

using F3 = vec3<float>;

F3 sub(const F3& a, const F3& b) { return F3(a.x - b.x, a.y - b.y, a.z - b.z); }
F3 add(const F3& a, const F3& b) { return F3(a.x + b.x, a.y + b.y, a.z + b.z); }
F3 mul(const F3& a, float s) { return F3(a.x * s, a.y * s, a.z * s); }
float dot(const F3& a, const F3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
F3 cross(const F3& a, const F3& b) { return F3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x); }
F3 normalise(const F3& a)
{
    const float l = std::sqrt(dot(a, a));
    return l > float(EPSILON_VALUE) ? mul(a, 1.0f / l) : F3();
}
F3 toF3(const Vector3& v) { return F3(float(v.x), float(v.y), float(v.z)); }
Vector3 toV3(const F3& v) { return Vector3(v.x, v.y, v.z); }

// v turned by angle about the unit axis (right hand), single precision.
F3 rotate(const F3& v, const F3& axis, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    return add(add(mul(v, c), mul(cross(axis, v), s)), mul(axis, dot(axis, v) * (1.0f - c)));
}

} // namespace

bool aspectRatioOf(int width, int height, double& aspect)
{
    if (width <= 0 || height <= 0)
        return false;
    aspect = double(width) / double(height);
    return true;
}

void completeFrustum(CameraParameters& camera, double aspectRatio)
{
    const double v = std::max(camera.fovBottom, camera.fovTop);
    const double d = (camera.target - camera.eye).Length();
    const double h = std::atan(aspectRatio * std::tan(v * DEG_TO_RAD)) * RAD_TO_DEG;
    if (!std::isfinite(h))
        return;
    camera.fovLeft = camera.fovRight = h;
    if (camera.projection == 0) {
        const double w = 2.0 * d * std::tan(h * DEG_TO_RAD);
        const double ht = 2.0 * d * std::tan(v * DEG_TO_RAD);
        if (std::isfinite(w) && std::isfinite(ht)) {
            camera.orthoWidth = w;
            camera.orthoHeight = ht;
        }
    }
}

void matchOrthoToViewport(CameraParameters& camera, int viewportWidth, int viewportHeight, double aspectRatio)
{
    if (!std::isfinite(aspectRatio) || !(aspectRatio > 0.0))
        return;
    if (viewportWidth < viewportHeight)
        camera.orthoHeight = camera.orthoWidth / aspectRatio;
    else
        camera.orthoWidth = aspectRatio * camera.orthoHeight;
}

bool fitNearFar(float zmin, float zmax, float& zNear, float& zFar)
{
    if (!std::isfinite(zmin) || !std::isfinite(zmax))
        return false;
    const float f = zmax;
    const float n = std::max({zmin - 0.001f, 0.001f, 0.001f * f});
    zNear = n;
    // Everything behind the eye: keep a usable range in front of it.
    zFar = f > n ? f : n * 1000.0f;
    return true;
}

bool camerasEqual(const CameraParameters& a, const CameraParameters& b)
{
    constexpr double bound = 2.220446049250313e-16;  // 2^-52, on the squared distance
    return Dravik::CameraCheckEqual(a, b) && (a.eye - b.eye).LengthSquared() <= bound
           && (a.target - b.target).LengthSquared() <= bound;
}

void boxDepthRange(const Vector3& eye, const Vector3& c, const Vector3& boxMin, const Vector3& boxMax, double& dmin,
                   double& dmax)
{
    const double lo[3] = {boxMin.x - eye.x, boxMin.y - eye.y, boxMin.z - eye.z};
    const double hi[3] = {boxMax.x - eye.x, boxMax.y - eye.y, boxMax.z - eye.z};
    const double v[3] = {c.x, c.y, c.z};
    dmin = dmax = 0.0;
    for (int i = 0; i < 3; ++i) {
        const double p = lo[i] * v[i], q = hi[i] * v[i];
        dmin += std::min(p, q);
        dmax += std::max(p, q);
    }
}

double offModelPivotDistance(const Vector3& eye, const Vector3& viewDirection, const Vector3& boxMin,
                             const Vector3& boxMax, double nearClip)
{
    const Vector3 c = viewDirection.Normalized();
    const Vector3 centre = (boxMin + boxMax) * 0.5;
    double s;
    if ((centre - eye).Dot(c) <= nearClip) {
        const Vector3 size = boxMax - boxMin;
        s = 0.5 * std::min({size.x, size.y, size.z});
    } else {
        double dmin, dmax;
        boxDepthRange(eye, c, boxMin, boxMax, dmin, dmax);
        s = 0.333 * (dmax - std::max(dmin, 0.0));
    }
    return nearClip + s;
}

double panPivotDepth(const Vector3& eye, const Vector3& viewDirection, const Vector3& boxMin, const Vector3& boxMax)
{
    double dmin, dmax;
    boxDepthRange(eye, viewDirection.Normalized(), boxMin, boxMax, dmin, dmax);
    return (std::max(0.0, dmin) + dmax) * 0.5;
}

Vector3 mapToSphere(double x, double y, const Vector2& press, int viewportWidth, int viewportHeight)
{
    if (viewportWidth <= 0 || viewportHeight <= 0 || !std::isfinite(x) || !std::isfinite(y))
        return Vector3(0, 0, 0.5);
    const double nx = (x - press.x) / viewportWidth;
    const double ny = (y - press.y) / viewportHeight;
    const double r = std::sqrt(nx * nx + ny * ny);
    const double kd = std::trunc(2.0 * r);
    if (!(kd < 1e15))
        return Vector3(0, 0, 0.5);
    const long long k = static_cast<long long>(kd);
    const double rho = r - 0.5 * double(k);
    double phi = 0.0;
    if (nx != 0.0 && ny != 0.0)
        phi = std::atan(std::fabs(ny / nx));
    else if (nx == 0.0 && ny != 0.0)
        phi = PI / 2.0;
    double radius, sign;
    switch (k % 4) {
    case 0: radius = rho; sign = 1.0; break;
    case 1: radius = 0.5 - rho; sign = -1.0; break;
    case 2: radius = -rho; sign = -1.0; break;
    default: radius = -(0.5 - rho); sign = 1.0; break;
    }
    const double sx = nx >= 0.0 ? 1.0 : -1.0, sy = ny >= 0.0 ? 1.0 : -1.0;
    const double X = sx * radius * std::cos(phi);
    const double Y = sy * radius * std::sin(phi);
    // Rounding can take the radicand just below zero on the equator.
    const double Z = sign * std::sqrt(std::max(0.0, 0.25 - X * X - Y * Y));
    return Vector3(X, Y, Z);
}

ADevMatrix computeOrbitViewTransform(const F3& eye, const F3& target, const F3& up)
{
    const F3 f = normalise(sub(eye, target));
    F3 s = cross(up, f);
    if (std::fabs(s.x) < 1e-6f && std::fabs(s.y) < 1e-6f && std::fabs(s.z) < 1e-6f)
        return ADevMatrix();
    s = normalise(s);
    const F3 u = cross(f, s);
    // Row vectors: the axes are the columns, the translation the fourth row.
    ADevMatrix m;
    m(0, 0) = s.x; m(1, 0) = s.y; m(2, 0) = s.z;
    m(0, 1) = u.x; m(1, 1) = u.y; m(2, 1) = u.z;
    m(0, 2) = f.x; m(1, 2) = f.y; m(2, 2) = f.z;
    m(3, 0) = -dot(s, target);
    m(3, 1) = -dot(u, target);
    m(3, 2) = -dot(f, target);
    return m;
}

void doOrbitTransformations(const CameraParameters& S, CameraParameters& D, const Vector3& axis, double angle)
{
    if (angle == 0.0 || axis.Length() == 0.0 || !std::isfinite(angle) || !axis.IsFinite())
        return;
    const ADevMatrix V = computeOrbitViewTransform(toF3(S.eye), toF3(S.target), toF3(S.up));
    bool ok = true;
    const ADevMatrix Vinv = ADevMatrix::Invert(V, &ok);
    if (!ok)
        return;
    const F3 pv = V.TransformPoint(toF3(S.pivot));
    const F3 e = sub(V.TransformPoint(toF3(S.eye)), pv);
    const F3 t = sub(V.TransformPoint(toF3(S.target)), pv);
    const F3 a = toF3(axis.Normalized());
    const float th = -float(angle);
    const F3 e1 = rotate(e, a, th), t1 = rotate(t, a, th), u1 = rotate(F3(0, 1, 0), a, th);

    CameraParameters R = D;
    R.eye = toV3(Vinv.TransformPoint(add(e1, pv)));
    R.target = toV3(Vinv.TransformPoint(add(t1, pv)));
    R.up = toV3(normalise(Vinv.TransformVector(u1)));
    R.eye = R.pivot + (R.eye - R.pivot).Normalized() * (S.pivot - S.eye).Length();
    R.target = R.eye + (R.target - R.eye).Normalized() * (S.target - S.eye).Length();
    const Vector3 d = R.target - R.eye;
    R.up = d.Cross(R.up).Cross(d).Normalized();
    if (R.IsFinite())
        D = R;
}

Vector3 lockedSecondAxis(const Vector3& a)
{
    const Vector3 z(0, 0, 1);
    if (a == z)
        return Vector3(1, 0, 0);
    const Vector3 b = a.Cross(a.Cross(z));
    return b.Length() > EPSILON_VALUE ? b : Vector3();
}

void pan2D(CameraParameters& W, double dx, double dy, double k)
{
    if (W.projection == 1)
        return;
    const double D = (W.target - W.eye).Length();
    if (!(D > 0.0) || !std::isfinite(D))
        return;
    CameraParameters R = W;
    if (std::trunc(dx) != 0.0) {
        const double L = std::tan(W.fovLeft * DEG_TO_RAD) * D, Rt = std::tan(W.fovRight * DEG_TO_RAD) * D;
        const double s = (L + Rt) * dx * k;
        R.fovLeft = std::atan((L + s) / D) * RAD_TO_DEG;
        R.fovRight = std::atan((Rt - s) / D) * RAD_TO_DEG;
    }
    if (std::trunc(dy) != 0.0) {
        const double B = std::tan(W.fovBottom * DEG_TO_RAD) * D, T = std::tan(W.fovTop * DEG_TO_RAD) * D;
        const double s = (B + T) * dy * k;
        R.fovBottom = std::atan((B - s) / D) * RAD_TO_DEG;
        R.fovTop = std::atan((T + s) / D) * RAD_TO_DEG;
    }
    if (R.IsFinite())
        W = R;
}

void constrainTiltCamera(CameraParameters& camera)
{
    const Vector3 z(0, 0, 1);
    const Vector3 d = (camera.target - camera.eye).Normalized();
    if (std::fabs(d.Dot(z)) >= 0.99)
        return;
    const Vector3 n = z.Cross(d).Normalized();
    camera.up = (camera.up - n * camera.up.Dot(n)).Normalized();
}

void constrainAngleCamera(const CameraParameters& current, CameraParameters& proposed)
{
    const Vector3 c = (current.target - current.eye).Normalized();
    const Vector3 v = proposed.target - proposed.eye;
    const double L = v.Length();
    if (!(L > 0.0) || (v * (1.0 / L)).Dot(c) >= 0.866)
        return;
    const Vector3 w = c.Cross(v);
    const Vector3 u = w.Cross(c).Normalized() * 0.134;
    const Vector3 n = (c * 0.866 + u).Normalized();
    const Vector3 eye = proposed.target - n * L;
    if (eye.IsFinite())
        proposed.eye = eye;
}

double shortestEdge(const F3& a, const F3& b, const F3& c)
{
    const F3 ab = sub(a, b), bc = sub(b, c), ca = sub(c, a);
    return double(std::sqrt(std::min({dot(ab, ab), dot(bc, bc), dot(ca, ca)})));
}

double triangleRadius(const F3& a, const F3& b, const F3& c)
{
    const F3 centre = mul(add(add(a, b), c), 0.33333334f);
    const F3 da = sub(a, centre), db = sub(b, centre), dc = sub(c, centre);
    return double(std::sqrt(std::max({dot(da, da), dot(db, db), dot(dc, dc)})));
}

bool stopBeforeSurface(const Vector3& currentEye, Vector3& proposedEye, const Vector3& hit, const F3& a, const F3& b,
                       const F3& c, double scale, double offset)
{
    const double margin = shortestEdge(a, b, c) * scale + offset;
    const double dHit = (hit - currentEye).Length();
    const double dMove = (proposedEye - currentEye).Length();
    if (!(dMove > dHit - margin))
        return false;
    const Vector3 eye = hit - (proposedEye - currentEye).Normalized() * margin;
    if (!eye.IsFinite())
        return false;
    proposedEye = eye;
    return true;
}

int updateCornerGridSpacing(double D, double& spacing, bool& flag)
{
    auto count = [&](double s) { return std::trunc(D / s); };
    if (!std::isfinite(D) || !(D > 0.0) || !std::isfinite(spacing) || !(spacing > 0.0))
        return 1;
    // Each pass changes the spacing by a factor of at least 2: a few hundred passes reach any double.
    for (int guard = 0; count(spacing) >= 11 && guard < 4096; ++guard) {
        spacing *= flag ? 2.0 : 5.0;
        flag = !flag;
    }
    if (count(spacing) <= 1)
        for (int guard = 0; count(spacing) < 2 && guard < 4096; ++guard) {
            spacing /= flag ? 5.0 : 2.0;
            flag = !flag;
        }
    const double n = count(spacing);
    return n < 0 ? 1 : int(std::min(n, 1e9)) + 1;
}

int centredGridLineCount(int count, int key, int viewportHeight)
{
    if (count % 2 == 0)
        ++count;
    if (count < viewportHeight / 4 && (key == '+' || key == '='))
        count += 2;
    else if (count >= 4 && (key == '-' || key == '_'))
        count -= 2;
    return count;
}

} // namespace Navigation
} // namespace Graphics
} // namespace Zenthor
