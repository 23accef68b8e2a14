#include "ZvmSMTransformTool.h"

#include "platform/kvx/Types.h"

#include <cmath>

namespace SPACEMOUSE {

using Dravik::CameraParameters;
using Dravik::Vector3;
using KVX::Objects::ADevMatrix;
using KVX::vec3;

namespace {

vec3<float> toFloat3(const Vector3& v) { return vec3<float>(float(v.x), float(v.y), float(v.z)); }
Vector3 toVector3(const vec3<float>& v) { return Vector3(v.x, v.y, v.z); }

} // namespace

ZvmSMTransformTool::ZvmSMTransformTool(float translate, float rotate)
    : translateMult(translate, translate, translate), rotateMult(rotate, rotate, rotate)
{
}

void ZvmSMTransformTool::TransformCam(CameraParameters& camera, const std::int64_t axes[6]) const
{
    CameraParameters c = camera;
    TranslateCam(c, axes[0], axes[2], axes[1]);
    RotateCam(c, axes[3], axes[5], axes[4]);
    if (c.IsFinite())
        camera = c;
}

void ZvmSMTransformTool::TranslateCam(CameraParameters& camera, std::int64_t a, std::int64_t b, std::int64_t c) const
{
    const double A = double(a) * translateMult.x;
    const double B = double(b) * translateMult.y;
    const double C = double(c) * translateMult.z;
    const Vector3 back = (camera.eye - camera.target).Normalized();
    const Vector3 down = (-camera.up).Normalized();
    const Vector3 side = down.Cross(back).Normalized();
    const Vector3 delta = side * A + back * B + down * C;
    if (!delta.IsFinite())
        return;
    camera.eye += delta;
    camera.target += delta;
}

void ZvmSMTransformTool::RotateCam(CameraParameters& camera, std::int64_t a, std::int64_t b, std::int64_t c) const
{
    const double thx = double(a) * rotateMult.x;
    const double thy = -double(c) * rotateMult.z;
    const double thz = -double(b) * rotateMult.y;
    // Each half-angle makes a unit quaternion, so each axis turns by twice it.
    const ADevMatrix rx = ADevMatrix::Rotation(0, float(2.0 * thx));
    const ADevMatrix ry = ADevMatrix::Rotation(1, float(2.0 * thy));
    const ADevMatrix rz = ADevMatrix::Rotation(2, float(2.0 * thz));

    const ADevMatrix view = ADevMatrix::LookAtMatrix(toFloat3(camera.eye), toFloat3(camera.target), toFloat3(camera.up));
    const vec3<float> p = view.TransformPoint(toFloat3(camera.pivot));
    const ADevMatrix t = ADevMatrix::Translation(vec3<float>(-p.x, -p.y, -p.z));
    const ADevMatrix tInv = ADevMatrix::Translation(p);
    const ADevMatrix viewInv = ADevMatrix::Invert(view);
    ADevMatrix m = ADevMatrix::Multiply(view, t);
    m = ADevMatrix::Multiply(m, rx);
    m = ADevMatrix::Multiply(m, ry);
    m = ADevMatrix::Multiply(m, rz);
    m = ADevMatrix::Multiply(m, tInv);
    m = ADevMatrix::Multiply(m, viewInv);

    const Vector3 e1 = toVector3(m.TransformPoint(toFloat3(camera.eye)));
    const Vector3 t1 = toVector3(m.TransformPoint(toFloat3(camera.target)));
    const Vector3 u1 = toVector3(m.TransformVector(toFloat3(camera.up)));

    const double eyeDistance = (camera.eye - camera.pivot).Length();
    const double viewDistance = (camera.target - camera.eye).Length();
    const Vector3 eye = camera.pivot + (e1 - camera.pivot).Normalized() * eyeDistance;
    const Vector3 target = eye + (t1 - eye).Normalized() * viewDistance;
    const Vector3 f = target - eye;
    camera.eye = eye;
    camera.target = target;
    camera.up = f.Cross(u1).Cross(f).Normalized();
}

Vector3 ZvmSMTransformTool::smRotatePointAroundAxis(float x, float y, float z, float a, float b, float c, float u,
                                                    float v, float w, float theta)
{
    const double ct = std::cos(double(theta));
    const double st = std::sin(double(theta));
    const float omc = float(1.0 - ct);
    const float dot = u * x + v * y + w * z;
    const float px = (a * (v * v + w * w) - u * (b * v + c * w - dot)) * omc + float(x * ct)
                     + float((-c * v + b * w - w * y + v * z) * st);
    const float py = (b * (u * u + w * w) - v * (a * u + c * w - dot)) * omc + float(y * ct)
                     + float((c * u - a * w + w * x - u * z) * st);
    const float pz = (c * (u * u + v * v) - w * (a * u + b * v - dot)) * omc + float(z * ct)
                     + float((-b * u + a * v - v * x + u * y) * st);
    return Vector3(px, py, pz);
}

} // namespace SPACEMOUSE
