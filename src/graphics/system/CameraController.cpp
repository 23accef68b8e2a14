#include "graphics/system/CameraController.h"

#include "graphics/system/RenderSettingController.h"
#include "graphics/tools/NavigationMath.h"
#include "platform/kvx/RenderCamera.h"

#include <algorithm>
#include <cmath>

namespace Zenthor {
namespace Graphics {

using KVX::Objects::SBox3;

namespace {

const bool gInstalled = (CameraController::Install(), true);

KVX::vec3<float> toFloat(const Dravik::Vector3& v) { return KVX::vec3<float>(float(v.x), float(v.y), float(v.z)); }

// The first bounds comparison must fail: minimum at +infinity, maximum at -infinity.
SBox3 unsetBounds()
{
    SBox3 b(SBox3::mInfinity, SBox3::mInfinity, SBox3::mInfinity, -SBox3::mInfinity, -SBox3::mInfinity,
            -SBox3::mInfinity);
    b.radius = -1.0;
    return b;
}

bool componentsTiny(float x, float y, float z)
{
    return std::fabs(x) < 1e-6f && std::fabs(y) < 1e-6f && std::fabs(z) < 1e-6f;
}

void normaliseF(float& x, float& y, float& z)
{
    const float l = std::sqrt(x * x + y * y + z * z);
    if (l > 0.0f) {
        x /= l;
        y /= l;
        z /= l;
    }
}

} // namespace

void CameraController::Install()
{
    (void)gInstalled;
    Viewport::SetCameraControllerFactory(
        [](IViewport* viewport) -> ICameraController* { return new CameraController(static_cast<Viewport*>(viewport)); });
}

CameraController::CameraController(Viewport* viewport) : mViewport(viewport), mLastBounds(unsetBounds())
{
    if (mViewport)
        mRender = dynamic_cast<RenderSettingController*>(mViewport->renderSettingController());
    if (mRender)
        mRenderCamera = mRender->camera();
    if (mViewport && mViewport->width() > 0 && mViewport->height() > 0) {
        mAspect = float(mViewport->width()) / float(mViewport->height());
        GetApplicationParameters().viewportWidth = mViewport->width();
        GetApplicationParameters().viewportHeight = mViewport->height();
    }
    // Home view: looking along the reversed world front, a 45 degree vertical field of view.
    Dravik::ApplicationParameters& app = GetApplicationParameters();
    mInitial.target = Dravik::Vector3();
    mInitial.eye = app.worldFront * 5.0;
    mInitial.up = app.worldUp;
    mInitial.fovBottom = mInitial.fovTop = 22.5;
    correctCamera(mInitial);
    app.homeCamera = mInitial;
    mCurrent = mInitial;
}

CameraController::~CameraController() { mHandlers.clear(); }

void CameraController::addCameraStateChangedHander(CameraStateChangedHandler* handler)
{
    if (handler)
        mHandlers.push_back(handler);
}

void CameraController::removeCameraStateChangedHander(CameraStateChangedHandler* handler)
{
    if (handler)
        mHandlers.erase(std::remove(mHandlers.begin(), mHandlers.end(), handler), mHandlers.end());
}

void CameraController::emitCameraStateChanged()
{
    if (mHandlers.empty() || !mRenderCamera)
        return;
    for (CameraStateChangedHandler* h : mHandlers) {
        const KVX::Objects::ADevMatrix& v = mRenderCamera->ViewMatrix()->Matrix();
        const KVX::vec3<float> eye = mRenderCamera->EyePosition();
        h->CameraStateChanged(Objects::Vector3<float>(eye.x, eye.y, eye.z), Objects::Vector3<float>(v.m[1], v.m[5], v.m[9]),
                              Objects::Vector3<float>(v.m[2], v.m[6], v.m[10]));
    }
}

void CameraController::correctCamera(Dravik::CameraParameters& camera) const
{
    Navigation::completeFrustum(camera, mAspect);
}

void CameraController::updateAspectRatio(int width, int height)
{
    double aspect = mAspect;
    if (Navigation::aspectRatioOf(width, height, aspect)) {
        mAspect = float(aspect);
        GetApplicationParameters().viewportWidth = width;
        GetApplicationParameters().viewportHeight = height;
    }
    correctCamera(mCurrent);
    translateCameraParams(true);
    RequestApplicationUpdate();
}

bool CameraController::ApplyCameraParameters(Dravik::CameraParameters& camera)
{
    if (!camera.IsFinite())
        return false;
    Dravik::CameraParameters next = camera;
    correctCamera(next);
    const Dravik::ApplicationParameters& app = GetApplicationParameters();
    Navigation::matchOrthoToViewport(next, app.viewportWidth, app.viewportHeight, mAspect);
    if (!next.IsFinite())
        return false;
    mCurrent = next;
    translateCameraParams(true);
    return true;
}

bool CameraController::QueryCameraParameters(Dravik::CameraParameters& camera)
{
    camera = mCurrent;
    return true;
}

bool CameraController::CheckCamerasEqual(const Dravik::CameraParameters& a, const Dravik::CameraParameters& b)
{
    return Navigation::camerasEqual(a, b);
}

void CameraController::translateCameraParams(bool emit)
{
    if (!mRenderCamera)
        return;
    mRenderCamera->LookAt(toFloat(mCurrent.eye), toFloat(mCurrent.target), toFloat(mCurrent.up));
    const KVX::Objects::ADevMatrix view = mRenderCamera->ViewMatrix()->Matrix();

    SBox3 box = mLastBounds;
    if (mRender)
        box.Rebox(mRender->GetPivotBallBoundingBox());
    float zNear = mRenderCamera->NearClip(), zFar = mRenderCamera->FarClip();
    if (!box.IsEmpty()) {
        const SBox3 viewBox = box.Transformed(view);
        Navigation::fitNearFar(float(viewBox.minZ), float(viewBox.maxZ), zNear, zFar);
    }
    if (mCurrent.projection == 1) {
        mRenderCamera->Orthographic(float(mCurrent.orthoWidth), float(mCurrent.orthoHeight), zNear, zFar);
    } else {
        const double v = std::max(mCurrent.fovBottom, mCurrent.fovTop);
        mRenderCamera->Perspective(float(2.0 * v * Dravik::Math::DEG_TO_RAD), mAspect, zNear, zFar);
    }
    mUpdatePending = true;
    if (emit)
        emitCameraStateChanged();
}

void CameraController::RequestApplicationUpdate()
{
    if (!mUpdatePending && !IsShotActive())
        return;
    if (!mCallbacks.requestApplicationUpdate)
        return;
    mCallbacks.requestApplicationUpdate(mCallbacks.userData);
    emitCameraStateChanged();
    mUpdatePending = false;
}

void CameraController::setPerspectiveProjection(bool perspective)
{
    Dravik::CameraParameters copy = mCurrent;
    copy.projection = perspective ? 0 : 1;
    if (mRender)
        mRender->enableGroundShadow(perspective);
    ApplyCameraParameters(copy);
}

void CameraController::setSceneUp(const Objects::Vector3<float>& up)
{
    GetApplicationParameters().worldUp = Dravik::Vector3(up.x, up.y, up.z);
}

Objects::Vector3<double> CameraController::sceneUp() const
{
    const Dravik::Vector3& u = GetApplicationParameters().worldUp;
    return Objects::Vector3<double>(u.x, u.y, u.z);
}

void CameraController::setSceneFront(const Objects::Vector3<float>& front)
{
    const Dravik::Vector3& up = GetApplicationParameters().worldUp;
    float ux = float(up.x), uy = float(up.y), uz = float(up.z);
    float nx = front.x, ny = front.y, nz = front.z;
    normaliseF(ux, uy, uz);
    normaliseF(nx, ny, nz);
    // s = u x n
    const float sx = uy * nz - uz * ny, sy = uz * nx - ux * nz, sz = ux * ny - uy * nx;
    if (componentsTiny(sx, sy, sz))
        return;
    // s x u: the part of the front perpendicular to up
    float fx = sy * uz - sz * uy, fy = sz * ux - sx * uz, fz = sx * uy - sy * ux;
    normaliseF(fx, fy, fz);
    GetApplicationParameters().worldFront = Dravik::Vector3(fx, fy, fz);
}

Objects::Vector3<double> CameraController::sceneFront() const
{
    const Dravik::Vector3& f = GetApplicationParameters().worldFront;
    return Objects::Vector3<double>(f.x, f.y, f.z);
}

float CameraController::nearClip() const { return mRenderCamera ? mRenderCamera->NearClip() : 0.0f; }
float CameraController::farClip() const { return mRenderCamera ? mRenderCamera->FarClip() : 0.0f; }

void CameraController::RecalculateGlobalBounds()
{
    if (!mViewport)
        return;
    SBox3 b = mViewport->getBoundingBox();
    const KVX::vec3<double> len = b.Extent();
    if (b.IsEmpty() || len.x < 1e-5 || len.y < 1e-5 || len.z < 1e-5) {
        b = SBox3(-1, -1, -1, 1, 1, 1);
        b.radius = -1.0;
    }
    const double t = 1e-5;
    if (std::fabs(b.minX - mLastBounds.minX) <= t && std::fabs(b.minY - mLastBounds.minY) <= t &&
        std::fabs(b.minZ - mLastBounds.minZ) <= t && std::fabs(b.maxX - mLastBounds.maxX) <= t &&
        std::fabs(b.maxY - mLastBounds.maxY) <= t && std::fabs(b.maxZ - mLastBounds.maxZ) <= t)
        return;
    mLastBounds = b;
    Dravik::ApplicationParameters& app = GetApplicationParameters();
    const KVX::vec3<double> c = b.Center(), e = b.Extent();
    app.sceneBox.center = Dravik::Vector3(c.x, c.y, c.z);
    app.sceneBox.extents = Dravik::Vector3(e.x, e.y, e.z);
    app.sceneBox.axes[0] = Dravik::Vector3(1, 0, 0);
    app.sceneBox.axes[1] = Dravik::Vector3(0, 1, 0);
    app.sceneBox.axes[2] = Dravik::Vector3(0, 0, 1);
    app.sceneBox.SetCorners();
    app.sceneCenter = app.sceneBox.center;
    app.sceneRadius = mLastBounds.ValidateSphere();
    translateCameraParams(false);
}

void CameraController::RecalculateSceneBounds()
{
    Dravik::CameraOperations::RecalculateSceneBounds();
    Dravik::ApplicationParameters& app = GetApplicationParameters();
    app.sceneQuarterSize = 0.25 * (app.sceneBoundsKind == 1 ? app.sceneBox.extents.Length() : app.sceneRadius);
}

} // namespace Graphics
} // namespace Zenthor
