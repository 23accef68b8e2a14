#include "platform/kvx/RenderCamera.h"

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
}

void ARenderCamera::SetProjectionMatrix(SharedMatrix* m)
{
    mProjection = m ? m : SharedMatrix::Identity();
}

void ARenderCamera::LookAt(const vec3<float>& eye, const vec3<float>& target, const vec3<float>& up)
{
    mView = new SharedMatrix(ADevMatrix::LookAtMatrix(eye, target, up));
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

} // namespace Devices
} // namespace KVX
