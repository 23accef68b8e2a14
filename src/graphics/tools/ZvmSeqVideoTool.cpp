#include "graphics/tools/ZvmSeqVideoTool.h"

#include "common/cliptools/ZvmFFmpegStream.h"
#include "core/Kernel.h"
#include "graphics/system/CameraController.h"
#include "graphics/system/OffscreenRenderer.h"
#include "graphics/system/TGSController.h"
#include "graphics/system/Utils/Conversions.h"
#include "graphics/system/Utils/ImageUtils.h"
#include "graphics/system/ZvmScene.h"
#include "objects/Matrix.h"

#include <QFile>
#include <QImage>
#include <QString>

#include <algorithm>
#include <cmath>

namespace Zenthor {
namespace Graphics {

zvmVidKFInfo::zvmVidKFInfo(const Objects::Vector3<float>& e, const Objects::Vector3<float>& t, unsigned int ms,
                           IRenderSettingController::DisplayMode mode)
    : eye(e), target(t), interval(ms), displayMode(mode), blendToMode(mode)
{
}

zvmVidKFInfo::zvmVidKFInfo(const Dravik::Vector3& e, const Dravik::Vector3& t, const Dravik::Vector3& u,
                           unsigned int ms, IRenderSettingController::DisplayMode mode)
    : eye(Utils::Vector3ToVector3f(e)), target(Utils::Vector3ToVector3f(t)), up(Utils::Vector3ToVector3f(u)),
      interval(ms), displayMode(mode), blendToMode(mode)
{
}

zvmVidKFInfo::zvmVidKFInfo(const Objects::Vector3<float>& e, const Objects::Vector3<float>& t, unsigned int ms)
    : eye(e), target(t), interval(ms)
{
}

void zvmVidKFInfo::setBlend(IRenderSettingController::DisplayMode mode, float weight)
{
    if (mode == displayMode)
        return;
    blendToMode = mode;
    blend = std::min(1.0f, std::max(0.0f, weight));
}

bool zvmVidKFInfo::needBlend() const
{
    if (displayMode == blendToMode)
        return false;
    return double(blend) > 1e-5;
}

namespace {

bool finite(const Objects::Vector3<float>& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

void logRenderFailure(long frame)
{
    Core::ILogger* logger = Core::Kernel::Instance()->Logger();
    if (logger)
        logger->Log(Core::ZvmLogError, __FILE__, __LINE__, nullptr, L"Failed to render screen %ld!\n", frame);
}

float fovyOf(const Dravik::CameraParameters& c)
{
    const double degrees = std::fabs(c.fovTop) + std::fabs(c.fovBottom);
    return degrees > 0.0 ? float(degrees * M_PI / 180.0) : float(M_PI / 4.0);
}

ZvmSeqVideoTool::StreamFactory& streamFactory()
{
    static ZvmSeqVideoTool::StreamFactory factory;
    return factory;
}

} // namespace

#ifdef MW_TEST_AIDS
void ZvmSeqVideoTool::SetStreamFactory(StreamFactory factory) { streamFactory() = std::move(factory); }
#endif

ZvmSeqVideoTool::ZvmSeqVideoTool(IViewport* viewport)
    : mScene(viewport ? viewport->getScene() : nullptr), mViewport(dynamic_cast<Viewport*>(viewport)),
      mBackground(1.0f, 1.0f, 1.0f)
{
}

ZvmSeqVideoTool::~ZvmSeqVideoTool()
{
    CloseVideo();
    mWatermark.reset();
    delete mStream;
}

bool ZvmSeqVideoTool::AddWaterMark(const std::string& path, int x, int y)
{
    if (path.empty())
        return false;
    QImage picture;
    if (!picture.load(QString::fromStdString(path)) || picture.isNull())
        return false;
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    auto mark = std::make_shared<Image>(argb.width(), argb.height(), true);
    if (!mark->GetData())
        return false;
    Quarvel::Dorimund::Common::ZVRGBA* out = mark->GetData();
    for (int row = 0; row < argb.height(); ++row) {
        const QRgb* in = reinterpret_cast<const QRgb*>(argb.constScanLine(row));
        for (int col = 0; col < argb.width(); ++col) {
            Quarvel::Dorimund::Common::ZVRGBA& p = out[std::size_t(row) * argb.width() + col];
            p.r = std::uint8_t(qRed(in[col]));
            p.g = std::uint8_t(qGreen(in[col]));
            p.b = std::uint8_t(qBlue(in[col]));
            p.a = std::uint8_t(qAlpha(in[col]));
        }
    }
    mWatermark = mark;
    mWatermarkX = x;
    mWatermarkY = y;
    return true;
}

bool ZvmSeqVideoTool::OpenVideo(const std::string& path, int width, int height, int duration, int frameRate)
{
    if (width <= 0 || height <= 0 || duration <= 0 || frameRate <= 0)
        return false;
    if (!mViewport || !mScene || !mViewport->gsController())
        return false;
    CloseVideo();
    mPath = path;
    mWidth = width;
    mHeight = height;
    mDuration = duration;
    mFrameRate = frameRate;
    mFrameCounter = 0;

    const StreamFactory& factory = streamFactory();
    mStream = factory ? factory() : new ZVMYTT::ZvmFFmpegStream;
    if (!mStream || !mStream->Open(path.c_str(), width, height, -1, frameRate))
        return false;

    mRenderer = dynamic_cast<OffscreenRenderer*>(mViewport->gsController()->getOffscreenRenderer(mScene));
    if (!mRenderer) {
        // The stream has made the file already: a video that cannot be rendered leaves none.
        CloseVideo();
        QFile::remove(QString::fromStdString(path));
        return false;
    }

    mCamera = Objects::CameraInfo();
    mCamera.perspective = true;
    mCamera.fovy = float(M_PI / 4.0);
    auto* camera = dynamic_cast<CameraController*>(mViewport->cameraController());
    if (camera) {
        mSavedCamera = camera->GetCameraParameters();
        mCameraSaved = true;
        camera->updateAspectRatio(width, height);
        Dravik::CameraParameters copy = camera->GetCameraParameters();
        camera->ApplyCameraParameters(copy);
        const Dravik::CameraParameters& now = camera->GetCameraParameters();
        mCamera.perspective = !now.IsOrthographic();
        mCamera.fovy = fovyOf(now);
        mCamera.orthoWidth = float(now.orthoWidth);
        mCamera.orthoHeight = float(now.orthoHeight);
        mCamera.nearClip = camera->nearClip();
        mCamera.farClip = camera->farClip();
        mCamera.up = Utils::Vector3ToVector3f(now.up);
    }

    mRenderer->SetWorld(Models);
    mRenderer->SetViewportSize(float(width), float(height));
    mRenderer->SetBackgroundColor(mBackground, mBackground, mBackground);
    if (mViewport->renderSettingController())
        mRenderer->SetDisplayMode(mViewport->renderSettingController()->displayMode());

    mCamera.aspectRatio = float(width) / float(height);
    mCamera.imageWidth = float(width);
    mCamera.imageHeight = float(height);
    mCamera.principalPointX = width * 0.5;
    mCamera.principalPointY = height * 0.5;

    mFrame = std::make_shared<Image>(width, height, false);
    mBlendFrame = std::make_shared<Image>(width, height, false);
    if (mFrame->GetData() && mBlendFrame->GetData())
        return true;
    CloseVideo();
    QFile::remove(QString::fromStdString(path));
    return false;
}

bool ZvmSeqVideoTool::renderInto(Image& image)
{
    if (!mRenderer || !mRenderer->SaveScreen(image)) {
        logRenderFailure(mFrameCounter);
        return false;
    }
    return true;
}

bool ZvmSeqVideoTool::encodeFrame()
{
    if (mWatermark)
        ZVImageUtils::OverlayImage(mFrame.get(), mWatermark.get(), -1, -1);
    if (!mStream || !mStream->AddFrame(mFrame.get()))
        return false;
    ++mFrameCounter;
    return true;
}

bool ZvmSeqVideoTool::AddFrame(zvmVidKFInfo& keyframe)
{
    if (!mRenderer || !mFrame)
        return false;
    const Objects::Vector3<float> direction = keyframe.target - keyframe.eye;
    if (!finite(keyframe.eye) || !finite(direction) || direction.isZeroLength() || keyframe.up.isZeroLength()) {
        logRenderFailure(mFrameCounter);
        return false;
    }
    mCamera.position = keyframe.eye;
    mCamera.direction = direction;
    mCamera.up = keyframe.up;
    mCamera.imageWidth = float(mWidth);
    mCamera.imageHeight = float(mHeight);
    mRenderer->SetCamera(mCamera);
    mRenderer->SetDisplayMode(keyframe.displayMode);
    if (!renderInto(*mFrame))
        return false;
    if (keyframe.needBlend()) {
        mRenderer->SetDisplayMode(keyframe.blendToMode);
        if (!renderInto(*mBlendFrame))
            return false;
        ZVImageUtils::BlendImage(mFrame.get(), mBlendFrame.get(), keyframe.blend);
    }
    return encodeFrame();
}

void ZvmSeqVideoTool::restoreCamera()
{
    if (!mCameraSaved || !mViewport)
        return;
    mCameraSaved = false;
    auto* camera = dynamic_cast<CameraController*>(mViewport->cameraController());
    if (!camera)
        return;
    camera->updateAspectRatio(mViewport->width(), mViewport->height());
    camera->ApplyCameraParameters(mSavedCamera);
}

bool ZvmSeqVideoTool::CloseVideo()
{
    if (!mViewport)
        return false;
    if (mRenderer && mViewport->gsController())
        mViewport->gsController()->releaseOffscreenRenderer(mRenderer);
    mRenderer = nullptr;
    if (mStream) {
        mStream->Close();
        delete mStream;
        mStream = nullptr;
    }
    mFrame.reset();
    mBlendFrame.reset();
    restoreCamera();
    return true;
}

bool ZvmSeqVideoTool::ExportCakeSpinVideo(const std::string& path, const zvmVidKFInfo& keyframe, int width,
                                          int height, int duration, int frameRate)
{
    if (width <= 0 || height <= 0 || duration <= 0 || frameRate <= 0)
        return false;
    // a camera without a direction or an up vector has no view
    const Objects::Vector3<float> look = keyframe.target - keyframe.eye;
    if (!finite(keyframe.eye) || !finite(keyframe.target) || !finite(keyframe.up) || look.isZeroLength() ||
        keyframe.up.isZeroLength())
        return false;
    mPath = path;
    mWidth = width;
    mHeight = height;
    mSpinKeyframe = keyframe;
    mDuration = duration;
    if (!OpenVideo(path, width, height, duration, frameRate)) {
        CloseVideo();
        return false;
    }
    bool ok = true;
    if (mScene->getMainModel()) {
        Objects::CameraInfo spin;
        spin.position = keyframe.eye;
        spin.direction = look;
        spin.up = keyframe.up;
        spin.fovy = mCamera.fovy;
        spin.perspective = mCamera.perspective;
        spin.orthoWidth = mCamera.orthoWidth;
        spin.orthoHeight = mCamera.orthoHeight;
        spin.aspectRatio = float(width) / float(height);
        spin.imageWidth = float(width);
        spin.imageHeight = float(height);
        mRenderer->SetCamera(spin);

        const int n = (duration / 1000) * frameRate;
        const double step = 6.28318 / n;
        const Objects::Vector3<float> axis = keyframe.up.normalize();
        const KVX::Objects::XLine<float> line(KVX::vec3<float>(keyframe.target.x, keyframe.target.y, keyframe.target.z),
                                              KVX::vec3<float>(axis.x, axis.y, axis.z));
        for (int i = 0; i < n && ok; ++i) {
            Objects::Matrix4<float> turn;
            turn.Rotation(line, float(i * step));
            spin.position = turn.TransformPoint(keyframe.eye);
            spin.direction = keyframe.target - spin.position;
            mRenderer->SetCamera(spin);
            ok = renderInto(*mFrame) && encodeFrame();
            if (ok && mFrameDone)
                mFrameDone(i + 1, n);
        }
    }
    CloseVideo();
    if (!ok)
        QFile::remove(QString::fromStdString(path));
    return ok;
}

} // namespace Graphics
} // namespace Zenthor
