#include "graphics/system/Viewport.h"

#include "graphics/system/TGSController.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Zenthor {
namespace Graphics {

namespace Threads = KVX::Objects::Threads;
using KVX::Objects::AutoPtr;

namespace {
CameraControllerFactory& cameraFactory()
{
    static CameraControllerFactory* f = new CameraControllerFactory;
    return *f;
}
RenderSettingControllerFactory& renderFactory()
{
    static RenderSettingControllerFactory* f = new RenderSettingControllerFactory;
    return *f;
}
SelectionManagerFactory& selectionFactory()
{
    static SelectionManagerFactory* f = new SelectionManagerFactory;
    return *f;
}
} // namespace

void Viewport::SetCameraControllerFactory(CameraControllerFactory f) { cameraFactory() = std::move(f); }
void Viewport::SetRenderSettingControllerFactory(RenderSettingControllerFactory f) { renderFactory() = std::move(f); }
void Viewport::SetSelectionManagerFactory(SelectionManagerFactory f) { selectionFactory() = std::move(f); }

AutoPtr<ZvmScene> Viewport::sceneFor(bool main) const
{
    if (main && mController && mController->mainScene())
        return AutoPtr<ZvmScene>(mController->mainScene());
    return AutoPtr<ZvmScene>(new ZvmScene);
}

Viewport::Viewport(int width, int height, void* windowId, TGSController* controller, bool useMainScene)
    : mController(controller), mWindow(windowId), mWidth(width), mHeight(height), mUseMain(useMainScene)
{
    mScene = sceneFor(useMainScene);
    if (renderFactory())
        mRender.reset(renderFactory()(this, controller));
    if (selectionFactory())
        mSelection.reset(selectionFactory()(mRender.get(), controller));
    if (mRender)
        mRender->init();
    if (cameraFactory())
        mCamera.reset(cameraFactory()(this));
    if (mCamera) {
        mCamera->addCameraStateChangedHander(this);
        if (mCamera->sceneReactor())
            mScene->Register(mCamera->sceneReactor());
    }
}

Viewport::~Viewport()
{
    if (mCamera) {
        mCamera->removeCameraStateChangedHander(this);
        if (mCamera->sceneReactor() && mScene)
            mScene->Unregister(mCamera->sceneReactor());
        mCamera.reset();
    }
    if (mSelection) {
        mSelection->Clear();
        mSelection.reset();
    }
    if (mRender) {
        mRender->terminate();
        mRender.reset();
    }
    mScene.reset();
    mHandlers.clear();
}

Threads::SpinMutex& Viewport::drawingFlag()
{
    return mRender ? mRender->drawingFlag() : mOwnFlag;
}

void Viewport::render()
{
    if (mCamera)
        mCamera->PerformOperations();
    if (mRender)
        mRender->render();
}

void Viewport::refresh(bool reshow)
{
    if (mCamera)
        mCamera->PerformOperations();
    if (mRender)
        mRender->refresh(reshow);
}

void Viewport::resize(int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    Threads::SpinLock lock(drawingFlag());
    mWidth = width;
    mHeight = height;
    if (mRender)
        mRender->updateTargets();
    if (mCamera)
        mCamera->updateAspectRatio(width, height);
    emitViewportChanged();
}

int IViewport::ScaledSize(int size, double ratio)
{
    if (size <= 0)
        return 0;
    if (!std::isfinite(ratio) || !(ratio > 0.0))
        ratio = 1.0;
    return std::max(1, int(std::lround(double(size) * ratio)));
}

void Viewport::setPixelRatio(double ratio)
{
    if (!std::isfinite(ratio) || !(ratio > 0.0))
        ratio = 1.0;
    if (ratio == mPixelRatio)
        return;
    Threads::SpinLock lock(drawingFlag());
    mPixelRatio = ratio;
    // The targets follow; the camera and the view's pixels stay as they are.
    if (mRender && mWidth > 0 && mHeight > 0)
        mRender->updateTargets();
}

void Viewport::setWinID(void* windowId)
{
    mWindow = windowId;
    if (windowId)
        return;
    Threads::SpinLock lock(drawingFlag());
    mWindow = nullptr;
    if (mRender)
        mRender->resetRenderer();
}

void Viewport::useMainScene(bool flag)
{
    if (flag == mUseMain)
        return;
    mUseMain = flag;
    Threads::SpinLock lock(drawingFlag());
    ZvmSceneReactor* reactor = mCamera ? mCamera->sceneReactor() : nullptr;
    if (reactor && mScene)
        mScene->Unregister(reactor);
    mScene = sceneFor(flag);
    if (mRender)
        mRender->resetRenderer();
    if (reactor)
        mScene->Register(reactor);
}

void Viewport::CameraStateChanged(Objects::Vector3<float>, Objects::Vector3<float>, Objects::Vector3<float>)
{
    if (mRender)
        mRender->onCameraChanged();
}

void Viewport::addViewportChangedHandler(ViewportChangedHandler* handler)
{
    mHandlers.push_back(handler);
}

void Viewport::removeViewportChangedHandler(ViewportChangedHandler* handler)
{
    mHandlers.erase(std::remove(mHandlers.begin(), mHandlers.end(), handler), mHandlers.end());
}

void Viewport::emitViewportChanged()
{
    const std::vector<ViewportChangedHandler*> handlers = mHandlers;
    for (ViewportChangedHandler* h : handlers)
        if (h)
            h->ViewportChanged(mWidth, mHeight);
}

KVX::Objects::SBox3 Viewport::getBoundingBox() const
{
    if (!mScene)
        throw std::runtime_error("NULL scene!");
    Objects::Box<double> box = mScene->boundingBoxOfEverythingInView();
    KVX::Objects::SBox3 b = box;
    b.minX = float(b.minX);
    b.minY = float(b.minY);
    b.minZ = float(b.minZ);
    b.maxX = float(b.maxX);
    b.maxY = float(b.maxY);
    b.maxZ = float(b.maxZ);
    return b;
}

ViewportController::~ViewportController()
{
    while (!mViewports.empty()) {
        delete mViewports.back();
        mViewports.pop_back();
    }
}

IViewport* ViewportController::newViewport(int width, int height, void* windowId, bool useMainScene)
{
    mViewports.push_back(new Viewport(width, height, windowId, mOwner, useMainScene));
    return mViewports.back();
}

bool ViewportController::deleteViewport(IViewport* viewport)
{
    auto it = std::find(mViewports.begin(), mViewports.end(), viewport);
    if (it != mViewports.end()) {
        Viewport* doomed = *it;
        mViewports.erase(it);
        delete doomed;
    }
    return true;
}

} // namespace Graphics
} // namespace Zenthor
