#include "graphics/system/CameraController.h"

#include "graphics/system/RenderSettingController.h"
#include "graphics/system/ZVMRenderNode.h"
#include "graphics/system/ZvmGrid.h"
#include "graphics/system/ZvmSubRenderNode.h"
#include "graphics/system/NavigationMath.h"
#include "platform/kvx/RenderCamera.h"
#include "platform/spacemouse/Q3DxDevice.h"

#include <algorithm>
#include <cmath>

namespace Zenthor {
namespace Graphics {

using KVX::Objects::ADevMatrix;
using KVX::Objects::AutoPtr;
using KVX::Objects::SBox3;
using KVX::Objects::SharedMatrix;

namespace {

const bool gCameraInstalled = (CameraController::Install(), true);

NavigationToolsFactory& navigationToolsFactory()
{
    static NavigationToolsFactory* f = new NavigationToolsFactory;
    return *f;
}

KVX::vec3<float> toFloat(const Dravik::Vector3& v) { return KVX::vec3<float>(float(v.x), float(v.y), float(v.z)); }
Dravik::Vector3 toDravik(const KVX::vec3<float>& v) { return Dravik::Vector3(v.x, v.y, v.z); }
Objects::Vector3<float> toObjects(const KVX::vec3<float>& v) { return Objects::Vector3<float>(v.x, v.y, v.z); }

// The first bounds comparison must fail: minimum at +infinity, maximum at -infinity.
SBox3 unsetBounds()
{
    SBox3 b(SBox3::mInfinity, SBox3::mInfinity, SBox3::mInfinity, -SBox3::mInfinity, -SBox3::mInfinity,
            -SBox3::mInfinity);
    b.radius = -1.0;
    return b;
}

bool componentsTiny(const KVX::vec3<float>& v)
{
    return std::fabs(v.x) < 1e-6f && std::fabs(v.y) < 1e-6f && std::fabs(v.z) < 1e-6f;
}

KVX::vec3<float> normalisedF(KVX::vec3<float> v)
{
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (l > 0.0f) {
        v.x /= l;
        v.y /= l;
        v.z /= l;
    }
    return v;
}

KVX::vec3<float> crossF(const KVX::vec3<float>& a, const KVX::vec3<float>& b)
{
    return KVX::vec3<float>(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

float dotF(const KVX::vec3<float>& a, const KVX::vec3<float>& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

double volumeOf(const SBox3& b)
{
    if (b.IsEmpty())
        return 0.0;
    const KVX::vec3<double> e = b.Extent();
    return e.x * e.y * e.z;
}

// The controller's pictures show the world as the navigation library sees it (right-handed):
// the layer's view puts up x forward on x, so the projection mirrors x.
ADevMatrix mirrored(const ADevMatrix& projection)
{
    return ADevMatrix::Multiply(projection, ADevMatrix::Scale(KVX::vec3<float>(-1.0f, 1.0f, 1.0f)));
}

} // namespace

KVX::mat4<float> FillViewMatrix(KVX::vec3<float>& forward, KVX::vec3<float>& up, KVX::vec3<float>& right,
                                KVX::vec3<float>& eye)
{
    KVX::mat4<float> m;
    m.m[0] = right.x, m.m[4] = right.y, m.m[8] = right.z;
    m.m[1] = up.x, m.m[5] = up.y, m.m[9] = up.z;
    m.m[2] = forward.x, m.m[6] = forward.y, m.m[10] = forward.z;
    m.m[3] = m.m[7] = m.m[11] = 0.0f;
    m.m[12] = -dotF(right, eye);
    m.m[13] = -dotF(up, eye);
    m.m[14] = -dotF(forward, eye);
    m.m[15] = 1.0f;
    return m;
}

void CameraController::Install()
{
    (void)gCameraInstalled;
    Viewport::SetCameraControllerFactory(
        [](IViewport* viewport) -> ICameraController* { return new CameraController(static_cast<Viewport*>(viewport)); });
}

#ifdef MW_TEST_AIDS
void CameraController::SetNavigationToolsFactory(NavigationToolsFactory factory) { navigationToolsFactory() = std::move(factory); }
#endif

// ---- state and lifecycle ------------------------------------------------------------

CameraController::CameraController(Viewport* viewport)
    : mSpaceMouseTool(1.0f, 1.0f), mSpaceMouseDevice(new SPACEMOUSE::Q3DxDevice(nullptr)), mViewport(viewport),
      mLastBounds(unsetBounds())
{
    mTools = navigationToolsFactory() ? navigationToolsFactory()(viewport) : MakeNavigationTools(viewport);
    if (mViewport)
        mRender = dynamic_cast<RenderSettingController*>(mViewport->renderSettingController());
    if (mRender)
        mRenderCamera = mRender->camera();
    if (mViewport && mViewport->width() > 0 && mViewport->height() > 0) {
        mAspect = float(mViewport->width()) / float(mViewport->height());
        GetApplicationParameters().viewportWidth = mViewport->width();
        GetApplicationParameters().viewportHeight = mViewport->height();
    }
    initializeDravik();
    initializeSpaceMouse();
}

CameraController::~CameraController()
{
    if (mPivotBall)
        mPivotBall->Teardown();
    if (SPACEMOUSE::Q3DxDevice* device = SPACEMOUSE::Q3DxDevice::sm_instance) {
        if (device->isInitialized())
            device->cleanup();
        // The process-wide device may outlive this controller: leave it nothing bound to us.
        device->setAxisChangeCb(nullptr);
        device->setButtonPressCb(nullptr);
        device->setButtonReleaseCb(nullptr);
        device->setDeviceStateChangeCb(nullptr);
    }
    mHandlers.clear();
    mPivotBall.reset();
    mActiveTool = nullptr;
    mGrid.reset();
}

void CameraController::initializeDravik()
{
    copyCameraParameters(mInitial);
    resetCamera();
    Dravik::PivotBall* ball = InstantiatePivotBall();
    if (mPivotBall.get() != ball)
        mPivotBall.reset(ball);
    mPivotBall->Setup();
    for (int type = Pan; type <= DirectionalNavControl; ++type)
        initTool(getTool(OperationType(type)));
}

Dravik::PivotBall* CameraController::InstantiatePivotBall()
{
    auto* ball = new Dravik::PivotBall;
    ball->SetCameraOperations(this);
    ball->SetRenderer(mRender);
    ball->SetLabel(102);
    return ball;
}

void CameraController::initTool(Dravik::Tool* tool)
{
    if (!tool)
        return;
    tool->SetDravik(this);
    tool->SetRenderer(mRender);
    tool->pivotBall = mPivotBall.get();
}

Dravik::Tool* CameraController::getTool(OperationType type) const
{
    if (type == Look)
        return const_cast<Dravik::LookTool*>(&mLookTool);
    if (!mTools)
        return nullptr;
    switch (type) {
    case Pan: return mTools->panTool();
    case Orbit: return mTools->orbitTool();
    case Zoom:
    case ZoomToSurface:
    case ZoomToSurfaceControl:
    case ZoomToSurfaceAlt:
    case ZoomToSurfaceShift: return mTools->surfaceZoomTool();
    case WindowZoom: return mTools->windowZoomTool();
    case DirectionalNav:
    case DirectionalNavControl: return mTools->directionalNavTool();
    default: return nullptr;
    }
}

// ---- camera record --------------------------------------------------------------------

void CameraController::correctCamera(Dravik::CameraParameters& camera) const
{
    Navigation::completeFrustum(camera, mAspect);
}

void CameraController::copyCameraParameters(Dravik::CameraParameters& camera)
{
    if (mRenderCamera) {
        camera.eye = toDravik(mRenderCamera->EyePosition());
        camera.target = toDravik(mRenderCamera->TargetPoint());
        camera.up = toDravik(mRenderCamera->Up());
        camera.fovBottom = camera.fovTop = double(mRenderCamera->FieldOfView()) * 0.5 * Dravik::Math::RAD_TO_DEG;
    }
    camera.projection = 0;
    correctCamera(camera);
}

void CameraController::changeCamera(Objects::Vector3<float>& eye, Objects::Vector3<float>& target,
                                    Objects::Vector3<float>& up)
{
    if (IsShotActive())
        return;
    Dravik::CameraParameters c;
    c.eye = Dravik::Vector3(eye.x, eye.y, eye.z);
    c.target = Dravik::Vector3(target.x, target.y, target.z);
    c.up = Dravik::Vector3(up.x, up.y, up.z);
    c.fovBottom = c.fovTop = double(fovy()) * 0.5 * Dravik::Math::RAD_TO_DEG;
    c.projection = 0;
    correctCamera(c);
    ApplyCameraParameters(c);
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

bool CameraController::fitClipPlanes(SBox3 box, const ADevMatrix& view, bool floor, float& zNear, float& zFar) const
{
    if (mRender)
        box.Rebox(mRender->GetPivotBallBoundingBox());
    if (box.IsEmpty())
        return false;
    const SBox3 viewBox = box.Transformed(view);
    const float zmin = float(viewBox.minZ), zmax = float(viewBox.maxZ);
    if (floor)
        return Navigation::fitNearFar(zmin, zmax, zNear, zFar);
    if (!std::isfinite(zmin) || !std::isfinite(zmax))
        return false;
    const float n = std::max(zmin - 0.001f, 0.001f * zmax);
    // A scene at or behind the eye leaves no usable range without the floor: take it then.
    if (!(n > 0.0f) || !(zmax > n))
        return Navigation::fitNearFar(zmin, zmax, zNear, zFar);
    zNear = n;
    zFar = zmax;
    return true;
}

ADevMatrix CameraController::buildProjection(float zNear, float zFar) const
{
    const bool gl = mRenderCamera ? mRenderCamera->GLDepth() : true;
    if (mCurrent.projection == 1)
        return mirrored(ADevMatrix::ComputeOrthoProjection(float(mCurrent.orthoWidth), float(mCurrent.orthoHeight),
                                                           zNear, zFar, gl));
    const double v = std::max(mCurrent.fovBottom, mCurrent.fovTop);
    return mirrored(ADevMatrix::ComputeFOVProjection(float(2.0 * v * Dravik::Math::DEG_TO_RAD), mAspect, zNear, zFar, gl));
}

void CameraController::translateCameraParams(bool notify)
{
    if (!mRenderCamera)
        return;
    const ADevMatrix view = ADevMatrix::LookAtMatrix(toFloat(mCurrent.eye), toFloat(mCurrent.target), toFloat(mCurrent.up));
    mRenderCamera->SetViewMatrix(AutoPtr<SharedMatrix>(new SharedMatrix(view)).get());
    mRenderCamera->SetInverseViewMatrix(AutoPtr<SharedMatrix>(new SharedMatrix(ADevMatrix::Invert(view))).get());

    float zNear = mRenderCamera->NearClip(), zFar = mRenderCamera->FarClip();
    fitClipPlanes(mLastBounds, view, true, zNear, zFar);
    mRenderCamera->SetProjectionMatrix(AutoPtr<SharedMatrix>(new SharedMatrix(buildProjection(zNear, zFar))).get());
    mRenderCamera->SetClipRange(zNear, zFar);
    mRenderCamera->SetTargetDistance(float((mCurrent.target - mCurrent.eye).Length()));
    // The grid takes its depths from the new clip range.
    if (mCurrent.projection == 1 && mGrid && mGrid->isActive())
        mGrid->updateGridlines(false);
    mUpdatePending = true;
    if (notify)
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

// ---- observers --------------------------------------------------------------------------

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
    for (CameraStateChangedHandler* h : mHandlers)
        h->CameraStateChanged(toObjects(mRenderCamera->EyePosition()), toObjects(mRenderCamera->Up()),
                              toObjects(mRenderCamera->ViewDirection()));
}

// ---- camera reads ---------------------------------------------------------------------------

Objects::Vector3<float> CameraController::position()
{
    return mRenderCamera ? toObjects(mRenderCamera->EyePosition()) : Objects::Vector3<float>();
}

Objects::Vector3<float> CameraController::target()
{
    return mRenderCamera ? toObjects(mRenderCamera->TargetPoint()) : Objects::Vector3<float>();
}

Objects::Vector3<float> CameraController::direction()
{
    return mRenderCamera ? toObjects(mRenderCamera->ViewDirection()) : Objects::Vector3<float>();
}

float CameraController::targetDistance() { return mRenderCamera ? mRenderCamera->TargetDistance() : 0.0f; }

Objects::Vector3<float> CameraController::up()
{
    return mRenderCamera ? toObjects(mRenderCamera->Up()) : Objects::Vector3<float>();
}

Objects::Vector3<float> CameraController::right()
{
    return mRenderCamera ? toObjects(mRenderCamera->Right()) : Objects::Vector3<float>();
}

KVX::vec2<float> CameraController::extents() { return mRenderCamera ? mRenderCamera->Extents() : KVX::vec2<float>(); }
float CameraController::fovy() { return mRenderCamera ? mRenderCamera->FieldOfView() : 0.0f; }
float CameraController::nearClip() { return mRenderCamera ? mRenderCamera->NearClip() : 0.0f; }
float CameraController::farClip() { return mRenderCamera ? mRenderCamera->FarClip() : 0.0f; }

Objects::Matrix4<float> CameraController::viewMatrix()
{
    return mRenderCamera ? Objects::Matrix4<float>(mRenderCamera->ViewMatrix()->Matrix()) : Objects::Matrix4<float>();
}

Objects::Matrix4<float> CameraController::projectionMatrix()
{
    return mRenderCamera ? Objects::Matrix4<float>(mRenderCamera->ProjectionMatrix()->Matrix())
                         : Objects::Matrix4<float>();
}

Objects::Vector4<float> CameraController::orientation()
{
    const ADevMatrix v = mRenderCamera ? mRenderCamera->ViewMatrix()->Matrix() : ADevMatrix();
    const float* m = v.m;
    float q[4];
    if (m[0] >= 0.0f) {
        if (m[5] + m[10] >= 0.0f) {
            q[0] = m[6] - m[9], q[1] = m[8] - m[2], q[2] = m[1] - m[4], q[3] = m[0] + 1.0f + m[5] + m[10];
        } else {
            q[0] = m[0] + 1.0f - (m[5] + m[10]), q[1] = m[1] + m[4], q[2] = m[2] + m[8], q[3] = m[6] - m[9];
        }
    } else {
        if (m[5] - m[10] >= 0.0f) {
            q[0] = m[1] + m[4], q[1] = 1.0f - m[0] + (m[5] - m[10]), q[2] = m[6] + m[9], q[3] = m[8] - m[2];
        } else {
            q[0] = m[2] + m[8], q[1] = m[6] + m[9], q[2] = 1.0f - m[0] - (m[5] - m[10]), q[3] = m[1] - m[4];
        }
    }
    const float l2 = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
    if (l2 != 1.0f && l2 > 0.0f) {
        const float l = std::sqrt(l2);
        for (float& c : q)
            c /= l;
    }
    return Objects::Vector4<float>(q[0], q[1], q[2], q[3]);
}

Objects::Matrix4<float> CameraController::viewMatrix(Objects::Vector3<float>& upVector)
{
    if (!mRenderCamera)
        return Objects::Matrix4<float>();
    const KVX::vec3<float> a = normalisedF(KVX::vec3<float>(upVector.x, upVector.y, upVector.z));
    const KVX::vec3<float> c = normalisedF(mRenderCamera->ViewDirection());
    KVX::vec3<float> r = crossF(a, c);
    if (componentsTiny(r))
        return Objects::Matrix4<float>();
    KVX::vec3<float> f = normalisedF(crossF(r, a));
    const KVX::vec3<float> t = mRenderCamera->TargetPoint();
    const float d = mRenderCamera->TargetDistance();
    KVX::vec3<float> e(t.x - f.x * d, t.y - f.y * d, t.z - f.z * d);
    KVX::vec3<float> upA = a;
    return Objects::Matrix4<float>(FillViewMatrix(f, upA, r, e));
}

Objects::Matrix4<float> CameraController::projectionMatrix(Objects::Matrix4<float>& view)
{
    if (!mViewport)
        return Objects::Matrix4<float>();
    float zNear = nearClip(), zFar = farClip();
    fitClipPlanes(mViewport->getBoundingBox(), ADevMatrix(KVX::mat4<float>(view)), false, zNear, zFar);
    return Objects::Matrix4<float>(buildProjection(zNear, zFar));
}

Objects::Box<double> CameraController::frustumBox()
{
    Objects::Box<double> out;
    if (!mRenderCamera)
        return out;
    return Objects::Box<double>(mRenderCamera->FrustumBox(KVX::mat4<float>()));
}

// ---- projection and grid --------------------------------------------------------------------

void CameraController::setPerspectiveProjection(bool perspective)
{
    // A running transition lays its own projection over the camera on each frame: it lands
    // first, so that the switch is not undone by the next frame.
    if (auto* shot = dynamic_cast<Dravik::TransitionShot*>(ActiveShot()))
        AdvanceActiveShot(std::max(shot->Duration(), 0.0) + 1.0);
    else if (IsShotActive())
        EndShot();
    Dravik::CameraParameters copy = mCurrent;
    copy.projection = perspective ? 0 : 1;
    if (perspective) {
        if (mGrid) {
            mGrid->removeGrid();
            mGrid.reset();
        }
        if (mRender)
            mRender->enableGroundShadow(true);
    } else {
        if (!mGrid)
            mGrid.reset(new ZvmGrid(this, mRender));
        if (mRender)
            mRender->enableGroundShadow(false);
    }
    ApplyCameraParameters(copy);
}

void CameraController::showOrthoGrid(bool on)
{
    if (!mGrid)
        return;
    if (!on)
        mGrid->removeGrid();
    else if (mCurrent.projection == 1)
        mGrid->updateGridlines(true);
}

bool CameraController::isOrthoGridOn() { return mGrid && mGrid->isActive(); }

// ---- scene up and front -----------------------------------------------------------------

void CameraController::setSceneUp(Objects::Vector3<float>& upVector)
{
    GetApplicationParameters().worldUp = Dravik::Vector3(upVector.x, upVector.y, upVector.z);
}

void CameraController::setSceneUp()
{
    Objects::Vector3<float> u = up();
    setSceneUp(u);
}

Objects::Vector3<double> CameraController::sceneUp()
{
    const Dravik::Vector3& u = GetApplicationParameters().worldUp;
    return Objects::Vector3<double>(u.x, u.y, u.z);
}

void CameraController::setSceneFront(Objects::Vector3<float>& front)
{
    const Objects::Vector3<double> su = sceneUp();
    const KVX::vec3<float> u = normalisedF(KVX::vec3<float>(float(su.x), float(su.y), float(su.z)));
    const KVX::vec3<float> n = normalisedF(KVX::vec3<float>(front.x, front.y, front.z));
    const KVX::vec3<float> s = crossF(u, n);
    if (componentsTiny(s))
        return;
    const KVX::vec3<float> f = normalisedF(crossF(s, u));
    GetApplicationParameters().worldFront = Dravik::Vector3(f.x, f.y, f.z);
}

void CameraController::setSceneFront()
{
    const Objects::Vector3<float> d = direction();
    Objects::Vector3<float> towardsViewer(-d.x, -d.y, -d.z);
    setSceneFront(towardsViewer);
}

Objects::Vector3<double> CameraController::sceneFront()
{
    const Dravik::Vector3& f = GetApplicationParameters().worldFront;
    return Objects::Vector3<double>(f.x, f.y, f.z);
}

// ---- scene bounds -------------------------------------------------------------------------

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

// ---- tool selection and input ---------------------------------------------------------------

void CameraController::endActiveTool()
{
    if (mActiveTool) {
        if (mTools && mActiveTool == mTools->surfaceZoomTool())
            mTools->endZoom();
        else
            mActiveTool->OnMouseUp(mLastMouseX, mLastMouseY);
    }
    mActiveTool = nullptr;
}

void CameraController::resetTool() { endActiveTool(); }

void CameraController::setActiveOperation(OperationType type)
{
    Dravik::Tool* tool = getTool(type);
    if (mTools) {
        switch (type) {
        case ZoomToSurfaceControl: mTools->setZoomModifier(INavigationTools::Control, true); break;
        case ZoomToSurfaceAlt: mTools->setZoomModifier(INavigationTools::Alt, true); break;
        case ZoomToSurfaceShift: mTools->setZoomModifier(INavigationTools::Shift, true); break;
        case DirectionalNavControl: mTools->setDirectionalControlModifier(true); break;
        default: break;
        }
    }
    if (tool && tool == mActiveTool)
        return;
    if (mActiveTool)
        endActiveTool();
    mActiveTool = tool;
    if (mActiveTool)
        mActiveTool->Activate();
}

bool CameraController::inOperation() { return mActiveTool && mActiveTool->operationActive; }

bool CameraController::endOperation()
{
    if (!mActiveTool)
        return true;
    if (mTools && mActiveTool == mTools->surfaceZoomTool())
        return mTools->endZoom();
    const bool ended = EndOperation(Dravik::OPERATION_ALL);
    mActiveTool->Deactivate();
    return ended;
}

bool CameraController::mouseDown(int x, int y)
{
    mLastMouseX = x, mLastMouseY = y;
    if (IsShotActive() || !mActiveTool)
        return false;
    return mActiveTool->OnMouseDown(x, GetApplicationParameters().viewportHeight - 1 - y);
}

bool CameraController::mouseMove(int x, int y)
{
    mLastMouseX = x, mLastMouseY = y;
    if (IsShotActive() || !mActiveTool)
        return false;
    if (mActiveTool->toolBusy && mRender)
        mRender->enableTempOptimization(true);
    return mActiveTool->OnMouseMove(x, GetApplicationParameters().viewportHeight - 1 - y);
}

bool CameraController::mouseUp(int x, int y)
{
    mLastMouseX = x, mLastMouseY = y;
    if (IsShotActive() || !mActiveTool)
        return false;
    if (mRender)
        mRender->enableTempOptimization(false);
    return mActiveTool->OnMouseUp(x, GetApplicationParameters().viewportHeight - 1 - y);
}

bool CameraController::mouseWheel(int x, int y, int delta)
{
    mLastMouseX = x, mLastMouseY = y;
    if (IsShotActive() || !mActiveTool)
        return false;
    return mActiveTool->OnMouseWheel(x, GetApplicationParameters().viewportHeight - 1 - y, delta);
}

bool CameraController::mouseDoubleClick(int x, int y)
{
    mLastMouseX = x, mLastMouseY = y;
    if (IsShotActive() || !mActiveTool || !mTools)
        return false;
    return mTools->zoomDoubleClick(x, GetApplicationParameters().viewportHeight - 1 - y);
}

bool CameraController::keyPress(int key)
{
    if (mGrid && (key == '+' || key == '-' || key == '0' || key == '=' || key == '_'))
        mGrid->keyPress(key);
    if (!mActiveTool || !mTools || !mTools->directionalNavTool())
        return false;
    return mTools->directionalNavTool()->OnKeyDown(key);
}

void CameraController::rotateAlongAxis(int kind)
{
    const Dravik::Vector3 forward = mCurrent.target - mCurrent.eye;
    Dravik::Vector3 axis;
    switch (kind) {
    case 0: axis = mCurrent.up; break;
    case 1: axis = forward.Cross(mCurrent.up).Normalized(); break;
    case 2: axis = forward.Normalized(); break;
    default: return;
    }
    Objects::Vector3<float> a(float(axis.x), float(axis.y), float(axis.z));
    rotate(a, 1.5707963267948966);
}

void CameraController::lockViewDirection(bool lock)
{
    if (!mTools)
        return;
    if (lock)
        mTools->lockOrbitAxis(mCurrent.target - mCurrent.eye);
    else
        mTools->unlockOrbitAxis();
}

bool CameraController::isViewDirectionLocked() { return mTools && mTools->isOrbitAxisLocked(); }

void CameraController::freeOrbit(bool on)
{
    if (mTools)
        mTools->freeOrbit(on);
}

bool CameraController::isFreeOrbit() { return mTools && mTools->isFreeOrbit(); }

void CameraController::dualTurnTableOrbit(bool on)
{
    if (mTools)
        mTools->dualTurnTableOrbit(on);
}

void CameraController::rotate(Objects::Vector3<float>& axis, double angle)
{
    if (mTools)
        mTools->rotate(Dravik::Vector3(axis.x, axis.y, axis.z), angle);
}

// ---- pivot, rays, screen points -------------------------------------------------------------

void CameraController::setPivotPoint(Objects::Vector3<double>& point)
{
    mCurrent.pivot = Dravik::Vector3(point.x, point.y, point.z);
    if (mTools)
        mTools->showPivotBall(false);
}

void CameraController::setPivotPoint(int x, int y)
{
    ZvmScene* scene = mViewport ? mViewport->getScene() : nullptr;
    ZVMRenderNode* model = scene ? scene->getMainModel() : nullptr;
    if (!model)
        return;
    Objects::Vector3<float> o, d;
    if (!getScreenRay(x, y, o, d))
        return;
    const Dravik::Vector3 origin(o.x, o.y, o.z), dir(d.x, d.y, d.z);
    Dravik::Vector3 pivot;
    if (!(mRender && mRender->QueryRaySceneIntersection(origin, dir, pivot))) {
        const Objects::Box<double> b = model->BoundingBox();
        const Objects::Vector3<double>&lo = b.minimum(), &hi = b.maximum();
        const double n = nearClip();
        const double s = Navigation::offModelPivotDistance(mCurrent.eye, mCurrent.target - mCurrent.eye,
                                                           Dravik::Vector3(lo.x, lo.y, lo.z),
                                                           Dravik::Vector3(hi.x, hi.y, hi.z), n);
        pivot = mCurrent.eye + dir.Normalized() * s;
    }
    if (!pivot.IsFinite())
        return;
    mCurrent.pivot = pivot;
    if (mTools)
        mTools->showPivotBall(true);
}

bool CameraController::getScreenRay(int x, int y, Objects::Vector3<float>& origin, Objects::Vector3<float>& dir)
{
    const Dravik::ApplicationParameters& app = GetApplicationParameters();
    const int w = app.viewportWidth, h = app.viewportHeight;
    const double yUp = double(h) - 1.0 - double(y);
    Dravik::Vector3 o, d;
    if (mCurrent.projection == 1) {
        if (w <= 0 || h <= 0)
            return false;
        d = (mCurrent.target - mCurrent.eye).Normalized();
        const Dravik::Vector3 r = d.Cross(mCurrent.up).Normalized();
        const Dravik::Vector3 u = r.Cross(d).Normalized();
        o = mCurrent.eye + r * (mCurrent.orthoWidth * (double(x) / double(w) - 0.5)) +
            u * (mCurrent.orthoHeight * (yUp / double(h) - 0.5));
    } else {
        if (!Dravik::GetScreenRay(x, yUp, w, h, mCurrent, o, d))
            return false;
        d = d.Normalized();
    }
    if (!o.IsFinite() || !d.IsFinite())
        return false;
    origin = Objects::Vector3<float>(float(o.x), float(o.y), float(o.z));
    dir = Objects::Vector3<float>(float(d.x), float(d.y), float(d.z));
    return true;
}

bool CameraController::projectToPixels(const KVX::vec3<float>& p, double& sx, double& sy) const
{
    if (!mRenderCamera)
        return false;
    const ADevMatrix vp = ADevMatrix::Multiply(mRenderCamera->ViewMatrix()->Matrix(), mRenderCamera->ProjectionMatrix()->Matrix());
    const float* m = vp.m;
    float x = p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12];
    float y = p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13];
    const float w = p.x * m[3] + p.y * m[7] + p.z * m[11] + m[15];
    if (w != 0.0f) {
        x /= w;
        y /= w;
    }
    const Dravik::ApplicationParameters& app = GetApplicationParameters();
    sx = (double(x) * 0.5 + 0.5) * app.viewportWidth;
    sy = (0.5 - double(y) * 0.5) * app.viewportHeight;
    return true;
}

bool CameraController::worldToScreenPoint(Objects::Vector3<double>& point, Objects::Vector2<double>& screen)
{
    double sx = 0.0, sy = 0.0;
    if (!projectToPixels(KVX::vec3<float>(float(point.x), float(point.y), float(point.z)), sx, sy))
        return false;
    screen = Objects::Vector2<double>(sx, sy);
    const Dravik::ApplicationParameters& app = GetApplicationParameters();
    return sx >= 0.0 && sx < app.viewportWidth && sy >= 0.0 && sy < app.viewportHeight;
}

double CameraController::convertDistanceOnNearPlaneToPixels(double length) const
{
    if (!mRenderCamera)
        return 0.0;
    const KVX::vec3<float> e = mRenderCamera->EyePosition();
    const KVX::vec3<float> d = normalisedF(mRenderCamera->ViewDirection());
    const KVX::vec3<float> r = normalisedF(mRenderCamera->Right());
    const float n = mRenderCamera->NearClip(), half = float(length / 2.0), full = float(length);
    const KVX::vec3<float> c(e.x + d.x * n, e.y + d.y * n, e.z + d.z * n);
    const KVX::vec3<float> a(c.x - r.x * half, c.y - r.y * half, c.z - r.z * half);
    const KVX::vec3<float> b(a.x + r.x * full, a.y + r.y * full, a.z + r.z * full);
    double ax, ay, bx, by;
    if (!projectToPixels(a, ax, ay) || !projectToPixels(b, bx, by))
        return 0.0;
    return std::hypot(bx - ax, by - ay);
}

bool CameraController::isEntireModelInView(Objects::Vector3<double>& centre, double scale)
{
    centre = Objects::Vector3<double>(0, 0, 0);
    ZvmScene* scene = mViewport ? mViewport->getScene() : nullptr;
    AutoPtr<ZVMRenderNode> model = scene ? scene->getMainModelInternal() : AutoPtr<ZVMRenderNode>();
    if (!model)
        return false;
    std::vector<AutoPtr<ZvmSubRenderNode>> nodes;
    model->GetSubRenderNodes(nodes);
    SharedMatrix* wm = model->WorldMatrix();
    const ADevMatrix world = wm ? wm->Matrix() : ADevMatrix();

    std::vector<SBox3> parts;
    double total = 0.0;
    for (const AutoPtr<ZvmSubRenderNode>& node : nodes) {
        if (!node || node->IsHidden())
            continue;
        SBox3 box = node->LocalBox();
        box.TransformAndRebox(world);
        parts.push_back(box);
        const double v = volumeOf(box);
        const KVX::vec3<double> c = box.Center();
        if (v > 0.0) {
            centre.x += v * c.x;
            centre.y += v * c.y;
            centre.z += v * c.z;
            total += v;
        }
    }
    if (total != 0.0) {
        centre.x /= total;
        centre.y /= total;
        centre.z /= total;
    } else {
        // Flat or hidden parts: the volume weighting has nothing to weigh, take the scene box's centre.
        const SBox3 sceneBox = scene->getSceneBbox(SceneItemType(0));
        if (!sceneBox.IsEmpty()) {
            const KVX::vec3<double> c = sceneBox.Center();
            centre = Objects::Vector3<double>(c.x, c.y, c.z);
        }
    }

    bool result = true;
    const bool rescale = !(std::fabs(scale) < 1e-5);
    for (SBox3 box : parts) {
        if (rescale) {
            box.minX = (box.minX - centre.x) * scale + centre.x;
            box.minY = (box.minY - centre.y) * scale + centre.y;
            box.minZ = (box.minZ - centre.z) * scale + centre.z;
            box.maxX = (box.maxX - centre.x) * scale + centre.x;
            box.maxY = (box.maxY - centre.y) * scale + centre.y;
            box.maxZ = (box.maxZ - centre.z) * scale + centre.z;
            box.radius = -1.0;
        }
        for (int i = 0; i < 8; ++i) {
            Objects::Vector3<double> corner(i & 1 ? box.maxX : box.minX, i & 2 ? box.maxY : box.minY,
                                            i & 4 ? box.maxZ : box.minZ);
            Objects::Vector2<double> screen;
            if (!worldToScreenPoint(corner, screen))
                result = false;
        }
    }
    return result;
}

// ---- framing, transitions, home -----------------------------------------------------------

void CameraController::zoomToFit(float scale, Objects::Vector3<double> dir, bool animated)
{
    if (mTools)
        mTools->resetZoom();
    mZoomToFitPending = true;
    mZoomToFitScale = scale;
    mZoomToFitAnimated = animated;
    if (mZoomToFitIso) {
        const Dravik::ApplicationParameters& app = GetApplicationParameters();
        const Dravik::Vector3 v = (app.worldFront + app.worldUp + app.worldUp.Cross(app.worldFront)).Normalized();
        mZoomToFitDirection = Objects::Vector3<double>(-v.x, -v.y, -v.z);
    } else {
        mZoomToFitDirection = dir;
    }
    internalZoomToFit();
}

void CameraController::internalZoomToFit()
{
    if (!mZoomToFitPending || inOperation())
        return;
    if (mTools)
        mTools->resetZoom();
    Dravik::CameraParameters c = mCurrent;
    endActiveTool();
    RecalculateGlobalBounds();
    mZoomToFitScale = std::min(mZoomToFitScale, 1.0f);
    if (auto* shot = dynamic_cast<Dravik::TransitionShot*>(ActiveShot()))
        c = shot->Destination();

    const Dravik::ApplicationParameters& app = GetApplicationParameters();
    Dravik::Vector3 d;
    if (mZoomToFitDirection.isZeroLength()) {
        d = -app.worldFront;
    } else {
        mZoomToFitDirection = mZoomToFitDirection.normalize();
        d = Dravik::Vector3(mZoomToFitDirection.x, mZoomToFitDirection.y, mZoomToFitDirection.z);
    }
    const Dravik::Vector3 u = app.worldUp;
    bool framed;
    if (app.sceneBoundsKind == 1) {
        Dravik::Box3 box = app.sceneBox;
        box.extents = box.extents * double(mZoomToFitScale);
        box.SetCorners();
        framed = FitBoundingBoxToView(app.sceneCenter, box, d, u, c);
    } else {
        framed = FitBoundingSphereToView(app.sceneCenter, double(mZoomToFitScale) * app.sceneRadius, d, u, c);
    }
    if (!framed)
        return;
    correctCamera(c);
    Dravik::TransitionShotParameters params;
    params.camera = c;
    params.factor = 1.0;
    params.duration = mZoomToFitAnimated ? 0.5 : 0.0;
    BeginShot(params);
}

void CameraController::OnEndShot(Dravik::Shot*)
{
    // A shot cut short by the next one is no end of a transition: the camera moves on, and the
    // host hears of it when the last shot ends.
    if (mCallbacks.endOfViewTransition && !IsReplacingShot())
        mCallbacks.endOfViewTransition(mCallbacks.userData);
    mZoomToFitPending = false;
}

Dravik::CameraParameters CameraController::toCameraParameters(const Objects::ShotParameters& shot) const
{
    Dravik::CameraParameters c;
    const KVX::mat4<float> m = shot.matrix;
    const ADevMatrix inverse = ADevMatrix::Invert(m);
    c.eye = Dravik::Vector3(inverse.m[12], inverse.m[13], inverse.m[14]);
    const Dravik::Vector3 forward(m.m[2], m.m[6], m.m[10]);
    c.target = c.eye + forward * double(shot.targetDistance);
    c.pivot = c.target;
    c.up = Dravik::Vector3(m.m[1], m.m[5], m.m[9]);
    c.fovBottom = c.fovTop = double(shot.fieldOfView) * 0.5 * Dravik::Math::RAD_TO_DEG;
    c.projection = 0;
    correctCamera(c);
    return c;
}

void CameraController::transition(Objects::ShotParameters& shot)
{
    if (inOperation())
        return;
    endActiveTool();
    Dravik::TransitionShotParameters params;
    params.camera = toCameraParameters(shot);
    params.factor = 1.0;
    params.duration = double(shot.duration);
    BeginShot(params);
}

void CameraController::transition(Objects::ShotParametersList&) {}

void CameraController::resetCamera()
{
    if (inOperation())
        return;
    endActiveTool();
    Dravik::ApplicationParameters& app = GetApplicationParameters();
    app.worldFront = app.homeWorldFront = Dravik::Vector3(0, -1, 0);
    app.worldUp = app.homeWorldUp = Dravik::Vector3(0, 0, 0.1);
    app.homeCamera = mInitial;
    app.sceneBoundsKind = 1;
    app.sceneBox = Dravik::Box3();
    app.sceneBox.axes[0] = app.sceneBox.axes[1] = app.sceneBox.axes[2] = Dravik::Vector3();
    // Forget the box handed over last, so that the next bounds recalculation (zoom to fit runs
    // one) fills the scene box again instead of framing the zero box.
    mLastBounds = unsetBounds();
    Dravik::CameraParameters home = app.homeCamera;
    ApplyCameraParameters(home);
}

// ---- drawing --------------------------------------------------------------------------------

void CameraController::DrawPivotBall()
{
    if (!mPivotBall)
        return;
    if (mPivotBall->IsVisible())
        mPivotBall->Draw();
    else if (mRender)
        mRender->HidePivotBall();
}

void CameraController::OnDraw()
{
    DrawPivotBall();
    if (!mActiveTool)
        return;
    if (Dravik::Renderer* renderer = mActiveTool->GetRenderer()) {
        renderer->QueueSetCursorID(true);
        mActiveTool->OnDraw();
        renderer->QueueSetCursorID(false);
    } else {
        mActiveTool->OnDraw();
    }
}

// ---- 3D mouse ---------------------------------------------------------------------------------

void CameraController::initializeSpaceMouse()
{
    SPACEMOUSE::Q3DxDevice* device = SPACEMOUSE::Q3DxDevice::sm_instance;
    if (!device)
        return;
    if (!device->isInitialized())
        device->initialize(0);
    device->setAxisChangeCb([this](const std::int64_t* axes) { OnSpaceMouseMove(axes); });
    device->setButtonPressCb([this](std::uint32_t b) { OnSpaceMousePress(b); });
    device->setButtonReleaseCb([this](std::uint32_t b) { OnSpaceMouseRelease(b); });
    device->setDeviceStateChangeCb([this]() { OnSpaceMouseStateChange(); });
}

void CameraController::terminateSpaceMouse()
{
    SPACEMOUSE::Q3DxDevice* device = SPACEMOUSE::Q3DxDevice::sm_instance;
    if (device && device->isInitialized())
        device->cleanup();
}

void CameraController::OnSpaceMouseMove(const std::int64_t* axes)
{
    if (!mViewport || !axes)
        return;
    const SBox3 b = mViewport->getBoundingBox();
    Objects::Vector3<double> centre;
    if (isEntireModelInView(centre, 1.0))
        setPivotPoint(centre);
    else
        setPivotPoint(mViewport->width() / 2, mViewport->height() / 2);
    const Dravik::ApplicationParameters& app = GetApplicationParameters();
    const double k = app.translateSpeed * 0.0001;
    mSpaceMouseTool.setTranslateMult(Dravik::Vector3(b.maxX * k, b.maxY * k, b.maxZ * k));
    mSpaceMouseTool.setRotateMult(float(app.rotateSpeed * 1e-5));
    mSpaceMouseTool.TransformCam(mCurrent, axes);
    translateCameraParams(true);
    RequestApplicationUpdate();
}

void CameraController::OnSpaceMousePress(unsigned) {}

void CameraController::OnSpaceMouseRelease(unsigned button)
{
    if (button == 2)
        zoomToFit(1.0f, Objects::Vector3<double>(0, 0, 0), true);
    translateCameraParams(true);
    RequestApplicationUpdate();
}

void CameraController::OnSpaceMouseStateChange() {}

} // namespace Graphics
} // namespace Zenthor
