#include "platform/kvx/RenderCamera.h"

#include <algorithm>
#include <cmath>

namespace KVX {
namespace Devices {

using Objects::ADevMatrix;
using Objects::SharedMatrix;

ARenderCamera::ARenderCamera() : mView(SharedMatrix::Identity()), mProjection(SharedMatrix::Identity()) {}

ARenderCamera::ARenderCamera(SharedMatrix* view, SharedMatrix* projection, bool glDepth)
    : mView(view ? view : SharedMatrix::Identity()), mProjection(projection ? projection : SharedMatrix::Identity()),
      mGLDepth(glDepth)
{
}

void ARenderCamera::SetViewMatrix(SharedMatrix* m)
{
    mView = m ? m : SharedMatrix::Identity();
    mInverseView = nullptr;
}

void ARenderCamera::SetProjectionMatrix(SharedMatrix* m)
{
    mProjection = m ? m : SharedMatrix::Identity();
}

void ARenderCamera::LookAt(const vec3<float>& eye, const vec3<float>& target, const vec3<float>& up)
{
    mView = new SharedMatrix(ADevMatrix::LookAtMatrix(eye, target, up));
    mInverseView = nullptr;
    const float dx = target.x - eye.x, dy = target.y - eye.y, dz = target.z - eye.z;
    mTargetDistance = std::sqrt(dx * dx + dy * dy + dz * dz);
}

void ARenderCamera::Perspective(float fovY, float aspect, float zNear, float zFar)
{
    mProjection = new SharedMatrix(ADevMatrix::ComputeFOVProjection(fovY, aspect, zNear, zFar, mGLDepth));
    mNear = zNear;
    mFar = zFar;
}

void ARenderCamera::Orthographic(float width, float height, float zNear, float zFar)
{
    mProjection = new SharedMatrix(ADevMatrix::ComputeOrthoProjection(width, height, zNear, zFar, mGLDepth));
    mNear = zNear;
    mFar = zFar;
}

ADevMatrix ARenderCamera::ViewProjection() const
{
    return ADevMatrix::Multiply(mView->Matrix(), mProjection->Matrix());
}

vec3<float> ARenderCamera::EyePosition() const
{
    const ADevMatrix inv = mView->Inverse();
    return vec3<float>(inv.m[12], inv.m[13], inv.m[14]);
}

vec3<float> ARenderCamera::Right() const
{
    const ADevMatrix& v = mView->Matrix();
    return vec3<float>(v.m[0], v.m[4], v.m[8]);
}

vec3<float> ARenderCamera::Up() const
{
    const ADevMatrix& v = mView->Matrix();
    return vec3<float>(v.m[1], v.m[5], v.m[9]);
}

vec3<float> ARenderCamera::ViewDirection() const
{
    const ADevMatrix& v = mView->Matrix();
    return vec3<float>(v.m[2], v.m[6], v.m[10]);
}

vec3<float> ARenderCamera::TargetPoint() const
{
    const vec3<float> e = EyePosition(), d = ViewDirection();
    return vec3<float>(e.x + d.x * mTargetDistance, e.y + d.y * mTargetDistance, e.z + d.z * mTargetDistance);
}

float ARenderCamera::FieldOfView() const
{
    const float m5 = mProjection->Matrix().m[5];
    if (!IsPerspective() || !(std::fabs(m5) > 0.0f))
        return 0.0f;
    return 2.0f * std::atan(1.0f / std::fabs(m5));
}

vec2<float> ARenderCamera::Extents() const
{
    const ADevMatrix& p = mProjection->Matrix();
    if (!(std::fabs(p.m[0]) > 0.0f) || !(std::fabs(p.m[5]) > 0.0f))
        return vec2<float>();
    // x and y scales of the projection: 2 / size for a window, 2 / (size at unit depth) for a frustum
    const float depth = IsPerspective() ? mTargetDistance : 1.0f;
    return vec2<float>(2.0f * depth / std::fabs(p.m[0]), 2.0f * depth / std::fabs(p.m[5]));
}

SharedMatrix* ARenderCamera::InverseViewMatrix() const
{
    if (!mInverseView)
        mInverseView = new SharedMatrix(mView->Inverse());
    return mInverseView.get();
}

Objects::SBox3 ARenderCamera::FrustumBox(const mat4<float>& world) const
{
    bool ok = false;
    const ADevMatrix inv = ADevMatrix::Invert(ADevMatrix::Multiply(world, ViewProjection()), &ok);
    Objects::SBox3 box = Objects::SBox3::Empty();
    if (!ok)
        return box;
    const float zLow = mGLDepth ? -1.0f : 0.0f;
    for (int i = 0; i < 8; ++i) {
        vec3<float> p;
        if (inv.TransformPointProjective(vec3<float>(i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : zLow), p))
            box.Rebox(p);
    }
    return box;
}

} // namespace Devices
} // namespace KVX
