// A video from camera keyframes: a smooth camera path through them (centripetal Catmull-Rom
// for the eye, straight lines for target and up) with fades between display modes, rendered
// off screen frame by frame; a turntable around the last keyframe when no keyframe travels.
#pragma once

#include "graphics/tools/ZvmSeqVideoTool.h"
#include "graphics/tools/ZvmTool_Imp.h"
#include "objects/Color.h"

#include <functional>
#include <string>
#include <vector>

namespace Zenthor {
namespace Graphics {

struct YTTask_ {
    int progress = 0;
    std::string status;
};

class IVideoExportTool : public virtual ITool {
public:
    ~IVideoExportTool() override = default;
    virtual void AddKeyframe(const Objects::Vector3<float>& eye, const Objects::Vector3<float>& target,
                             const Objects::Vector3<float>& up, unsigned int interval,
                             IRenderSettingController::DisplayMode mode) = 0;
    virtual void RemoveKeyframe(int index) = 0;
    virtual void RemoveAllKeyframes() = 0;
    virtual int GetKeyCount() = 0;
    virtual void SaveToVideo(const char* path) = 0;
    virtual bool UploadVideo(const char* path) = 0;
    virtual void SetFPS(int fps) = 0;
    virtual int GetFPS() const = 0;
    virtual void VideoWidth(int width) = 0;
    virtual int VideoWidth() const = 0;
    virtual void VideoHeight(int height) = 0;
    virtual int VideoHeight() const = 0;
    virtual void VideoDuration(int ms) = 0;
    virtual int VideoDuration() const = 0;
    virtual void VideoBackgroundColor(const Objects::Color3& colour) = 0;
    virtual Objects::Color3 VideoBackgroundColor() const = 0;
    virtual void AddWaterMark(const char* path) = 0;
    virtual void SetUpdateCallBack(std::function<void(YTTask_)> callback) = 0;
};

// The cubic of one eye segment from p1 (u = 0) to p2 (u = 1), knots from the fourth root
// of the distances.
struct CubicPoly {
    float c0 = 0, c1 = 0, c2 = 0, c3 = 0;
    float eval(float u) const { return c0 + c1 * u + c2 * u * u + c3 * u * u * u; }
};
void InitCubicPoly(float x0, float x1, float t0, float t1, CubicPoly& p);
void InitNonuniformCatmullRom(float x0, float x1, float x2, float x3, float dt0, float dt1, float dt2,
                              CubicPoly& p);
void InitCentripetalCR(const Objects::Vector3<float>& p0, const Objects::Vector3<float>& p1,
                       const Objects::Vector3<float>& p2, const Objects::Vector3<float>& p3, CubicPoly& px,
                       CubicPoly& py, CubicPoly& pz);

class ZvmSeqKeyframeTool : public ZvmModelBasedTool<IVideoExportTool> {
public:
    explicit ZvmSeqKeyframeTool(IViewport* viewport);
    ~ZvmSeqKeyframeTool() override;

    void AddKeyframe(const Objects::Vector3<float>& eye, const Objects::Vector3<float>& target,
                     const Objects::Vector3<float>& up, unsigned int interval,
                     IRenderSettingController::DisplayMode mode) override;
    void RemoveKeyframe(int index) override;
    void RemoveAllKeyframes() override;
    int GetKeyCount() override { return int(mKeyframes.size()); }
    void SaveToVideo(const char* path) override { mPath = path ? path : ""; }
    bool UploadVideo(const char* path) override;
    void SetFPS(int fps) override { mFrameRate = fps; }
    int GetFPS() const override { return mFrameRate; }
    void VideoWidth(int width) override { mWidth = width; }
    int VideoWidth() const override { return mWidth; }
    void VideoHeight(int height) override { mHeight = height; }
    int VideoHeight() const override { return mHeight; }
    void VideoDuration(int ms) override { mDuration = ms; }
    int VideoDuration() const override { return mDuration; }
    void VideoBackgroundColor(const Objects::Color3& colour) override { mBackground = colour; }
    Objects::Color3 VideoBackgroundColor() const override { return mBackground; }
    void AddWaterMark(const char* path) override
    {
        if (path)
            mWatermark = path;
    }
    void SetUpdateCallBack(std::function<void(YTTask_)> callback) override { mCallback = std::move(callback); }

    void StartOperation() override { this->mStatus = StatusOk; }
    void EndOperation() override { RemoveAllKeyframes(); }
    void DoOperation() override { this->mStatus = InternalDoOperation() ? StatusOk : StatusFailed; }
    bool InternalDoOperation() override;

    // Samples the camera path into the frame list; the number of frames.
    int GenerateIntermediateFramesWithCentripetalCatmull_Rom();

    unsigned int totalKeyframeTime() const { return mTotalTime; }
    const std::vector<zvmVidKFInfo*>& keyframes() const { return mKeyframes; }
    const std::vector<zvmVidKFInfo*>& frames() const { return mFrames; }
    int progress() const { return mProgress; }
    const std::string& statusText() const { return mStatusText; }

private:
    void UpdateProgress(int p);
    void clearFrames();
    void recomputeTotal();

    std::vector<zvmVidKFInfo*> mKeyframes;
    std::vector<zvmVidKFInfo*> mFrames;
    unsigned int mTotalTime = 0;
    int mFrameRate = 60;
    int mWidth = 512;
    int mHeight = 512;
    int mDuration = 15000;
    Objects::Color3 mBackground;
    std::string mPath;
    int mProgress = 0;
    std::string mStatusText = "Idle";
    std::function<void(YTTask_)> mCallback;
    std::string mWatermark;
    int mWatermarkX = -1, mWatermarkY = -1;
};

} // namespace Graphics
} // namespace Zenthor
