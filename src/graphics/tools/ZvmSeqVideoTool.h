// Camera keyframes, and the renderer that turns camera records into video frames: the
// viewport's scene drawn off screen, optionally faded between two display modes, with a
// watermark laid over, and fed to a video stream; also the turntable video of one keyframe.
#pragma once

#include "common/ZVImage.h"
#include "graphics/system/Viewport.h"
#include "objects/CameraInfo.h"
#include "objects/Color.h"
#include "objects/Vector.h"
#include "platform/dravik/CameraParameters.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ZVMYTT {
class IZvmVideoSeqSaver;
}

namespace Zenthor {
namespace Graphics {

class OffscreenRenderer;
class ZvmScene;

struct zvmVidKFInfo {
    Objects::Vector3<float> eye;
    Objects::Vector3<float> target;
    Objects::Vector3<float> up;
    unsigned int interval = 0; // milliseconds from the previous keyframe
    float blend = 0.0f;        // weight of the blend-to mode
    IRenderSettingController::DisplayMode displayMode = IRenderSettingController::Solid;
    IRenderSettingController::DisplayMode blendToMode = IRenderSettingController::Solid;

    zvmVidKFInfo() = default;
    zvmVidKFInfo(const Objects::Vector3<float>& e, const Objects::Vector3<float>& t, unsigned int ms,
                 IRenderSettingController::DisplayMode mode);
    zvmVidKFInfo(const Dravik::Vector3& e, const Dravik::Vector3& t, const Dravik::Vector3& u, unsigned int ms,
                 IRenderSettingController::DisplayMode mode);
    zvmVidKFInfo(const Objects::Vector3<float>& e, const Objects::Vector3<float>& t, unsigned int ms);

    // Fades towards mode by weight (clamped to 0..1); the record's own mode changes nothing.
    void setBlend(IRenderSettingController::DisplayMode mode, float weight);
    bool needBlend() const;
};

class ZvmSeqVideoTool {
public:
    using Image = Quarvel::Dorimund::Common::ZVImageT<Quarvel::Dorimund::Common::ZVRGBA>;
    using StreamFactory = std::function<ZVMYTT::IZvmVideoSeqSaver*()>;

#ifdef MW_TEST_AIDS
    // Testing aid: makes the stream of every video opened afterwards (the tool owns it); an
    // empty factory restores the FFmpeg stream.
    static void SetStreamFactory(StreamFactory factory);
#endif

    explicit ZvmSeqVideoTool(IViewport* viewport);
    ~ZvmSeqVideoTool();
    ZvmSeqVideoTool(const ZvmSeqVideoTool&) = delete;
    ZvmSeqVideoTool& operator=(const ZvmSeqVideoTool&) = delete;

    void SetVideoBackgroundColor(const Objects::Color3& colour) { mBackground = colour; }
    // False for an empty path or a picture that cannot be read (Qt resources allowed).
    bool AddWaterMark(const std::string& path, int x, int y);
    bool OpenVideo(const std::string& path, int width, int height, int duration, int frameRate);
    // False when the frame cannot be rendered or encoded.
    bool AddFrame(zvmVidKFInfo& keyframe);
    // Closes the stream, hands the renderer back and gives the viewport's camera its own
    // size again; safe when nothing is open.
    bool CloseVideo();
    // One turn about the up axis through the keyframe's target, (duration / 1000) x rate
    // frames. False for bad sizes, a degenerate camera, or a frame that failed (the file is
    // then removed).
    bool ExportCakeSpinVideo(const std::string& path, const zvmVidKFInfo& keyframe, int width, int height,
                             int duration, int frameRate);
    int GetRenderProgress() const { return 0; }
    // Called after every frame of a turntable with the frames done and the frames in all.
    void SetFrameDone(std::function<void(int done, int total)> done) { mFrameDone = std::move(done); }

    int frameCount() const { return mFrameCounter; }
    const Image* watermark() const { return mWatermark.get(); }
    const Image* framePicture() const { return mFrame.get(); }

private:
    std::function<void(int, int)> mFrameDone;
    bool renderInto(Image& image);
    bool encodeFrame();
    void restoreCamera();

    ZvmScene* mScene = nullptr;
    Viewport* mViewport = nullptr;
    ZVMYTT::IZvmVideoSeqSaver* mStream = nullptr;
    Objects::CameraInfo mCamera;
    int mFrameCounter = 0;
    OffscreenRenderer* mRenderer = nullptr;
    zvmVidKFInfo mSpinKeyframe;
    int mFrameRate = 0;
    std::int64_t mDuration = 0;
    int mWidth = 0, mHeight = 0;
    std::string mPath;
    std::shared_ptr<Image> mFrame;
    std::shared_ptr<Image> mBlendFrame;
    std::shared_ptr<Image> mWatermark;
    int mWatermarkX = -1, mWatermarkY = -1;
    Objects::Color3 mBackground;
    // The viewport camera as it was before OpenVideo resized it.
    bool mCameraSaved = false;
    Dravik::CameraParameters mSavedCamera;
};

} // namespace Graphics
} // namespace Zenthor
