#include "graphics/tools/ZvmSeqKeyframeTool.h"

#include <QFile>
#include <QString>

#include <tbb/parallel_for.h>

#include <cmath>
#include <cstdio>
#include <memory>

namespace Zenthor {
namespace Graphics {

void InitCubicPoly(float x0, float x1, float t0, float t1, CubicPoly& p)
{
    p.c0 = x0;
    p.c1 = t0;
    p.c2 = -3.0f * x0 + 3.0f * x1 - 2.0f * t0 - t1;
    p.c3 = 2.0f * x0 - 2.0f * x1 + t0 + t1;
}

void InitNonuniformCatmullRom(float x0, float x1, float x2, float x3, float dt0, float dt1, float dt2,
                              CubicPoly& p)
{
    float t1 = (x1 - x0) / dt0 - (x2 - x0) / (dt0 + dt1) + (x2 - x1) / dt1;
    float t2 = (x2 - x1) / dt1 - (x3 - x1) / (dt1 + dt2) + (x3 - x2) / dt2;
    t1 *= dt1;
    t2 *= dt1;
    InitCubicPoly(x1, x2, t1, t2, p);
}

void InitCentripetalCR(const Objects::Vector3<float>& p0, const Objects::Vector3<float>& p1, const Objects::Vector3<float>& p2,
                       const Objects::Vector3<float>& p3, CubicPoly& px, CubicPoly& py, CubicPoly& pz)
{
    float dt0 = std::pow((p1 - p0).length(), 0.25f);
    float dt1 = std::pow((p2 - p1).length(), 0.25f);
    float dt2 = std::pow((p3 - p2).length(), 0.25f);
    if (dt1 < 1e-4f)
        dt1 = 1.0f;
    if (dt0 < 1e-4f)
        dt0 = dt1;
    if (dt2 < 1e-4f)
        dt2 = dt1;
    InitNonuniformCatmullRom(p0.x, p1.x, p2.x, p3.x, dt0, dt1, dt2, px);
    InitNonuniformCatmullRom(p0.y, p1.y, p2.y, p3.y, dt0, dt1, dt2, py);
    InitNonuniformCatmullRom(p0.z, p1.z, p2.z, p3.z, dt0, dt1, dt2, pz);
}

namespace {

void deleteAll(std::vector<zvmVidKFInfo*>& records)
{
    tbb::parallel_for(std::size_t(0), records.size(), [&](std::size_t i) {
        delete records[i];
        records[i] = nullptr;
    });
    records.clear();
}

Objects::Vector3<float> along(const Objects::Vector3<float>& a, const Objects::Vector3<float>& b, float u) { return a + (b - a) * u; }

} // namespace

ZvmSeqKeyframeTool::ZvmSeqKeyframeTool(IViewport* viewport)
    : ZvmModelBasedTool<IVideoExportTool>(viewport, SceneItemType(0), false, false),
      mBackground(1.0f, 1.0f, 1.0f)
{
    this->mAsyn = false;
}

ZvmSeqKeyframeTool::~ZvmSeqKeyframeTool()
{
    RemoveAllKeyframes();
    clearFrames();
}

void ZvmSeqKeyframeTool::AddKeyframe(const Objects::Vector3<float>& eye, const Objects::Vector3<float>& target,
                                     const Objects::Vector3<float>& up, unsigned int interval,
                                     IRenderSettingController::DisplayMode mode)
{
    auto* record = new zvmVidKFInfo(eye, target, interval, mode);
    record->up = up;
    if (mKeyframes.empty()) {
        record->interval = 0;
        mTotalTime = 0;
    } else {
        mTotalTime += interval;
    }
    mKeyframes.push_back(record);
}

void ZvmSeqKeyframeTool::recomputeTotal()
{
    // the first keyframe travels from nowhere
    mTotalTime = 0;
    for (std::size_t i = 1; i < mKeyframes.size(); ++i)
        mTotalTime += mKeyframes[i]->interval;
}

void ZvmSeqKeyframeTool::RemoveKeyframe(int index)
{
    if (unsigned(index) >= mKeyframes.size())
        return;
    delete mKeyframes[std::size_t(index)];
    mKeyframes.erase(mKeyframes.begin() + index);
    recomputeTotal();
}

void ZvmSeqKeyframeTool::RemoveAllKeyframes()
{
    deleteAll(mKeyframes);
    mTotalTime = 0;
}

void ZvmSeqKeyframeTool::clearFrames() { deleteAll(mFrames); }

bool ZvmSeqKeyframeTool::UploadVideo(const char*)
{
    mProgress = 0;
    mStatusText = "Uploading";
    std::printf("Uploading to youtube\n");
    return true;
}

void ZvmSeqKeyframeTool::UpdateProgress(int p)
{
    if (!mCallback)
        return;
    mProgress = p;
    mCallback(YTTask_{p, mStatusText});
}

int ZvmSeqKeyframeTool::GenerateIntermediateFramesWithCentripetalCatmull_Rom()
{
    clearFrames();
    if (mKeyframes.empty() || mFrameRate <= 0)
        return 0;
    if (mKeyframes.size() == 1) {
        mFrames.push_back(new zvmVidKFInfo(*mKeyframes.front()));
        return 1;
    }
    const std::size_t m = mKeyframes.size();
    const zvmVidKFInfo& k0 = *mKeyframes[0];
    const zvmVidKFInfo& k1 = *mKeyframes[1];
    const zvmVidKFInfo& kl = *mKeyframes[m - 1];
    const zvmVidKFInfo& kp = *mKeyframes[m - 2];
    zvmVidKFInfo e0(along(k0.eye, k1.eye, -0.1f), along(k0.target, k1.target, -0.1f), 0, k0.displayMode);
    e0.up = along(k0.up, k1.up, -0.1f);
    e0.blendToMode = k0.blendToMode;
    zvmVidKFInfo e1(along(kp.eye, kl.eye, 1.1f), along(kp.target, kl.target, 1.1f), 0, kl.displayMode);
    e1.up = along(kp.up, kl.up, 1.1f);
    e1.blendToMode = kl.blendToMode;
    std::vector<const zvmVidKFInfo*> path;
    path.push_back(&e0);
    for (zvmVidKFInfo* k : mKeyframes)
        path.push_back(k);
    path.push_back(&e1);

    const int size = int(float(mTotalTime) * 0.001f * float(mFrameRate));
    std::printf("Total mFrames buffer size: %d\n", size);
    mFrames.reserve(std::size_t(std::max(0, size)));

    int offset = 0;
    for (std::size_t s = 1; s < m; ++s) {
        const zvmVidKFInfo& a = *path[s];
        const zvmVidKFInfo& b = *path[s + 1];
        const int c = int(float(b.interval) * 0.001f * float(mFrameRate));
        const bool blends = a.displayMode != b.displayMode;
        int start = c;
        if (blends) {
            start = c - 2 * mFrameRate;
            if (start < 1)
                start = c / 2;
        }
        CubicPoly px, py, pz;
        InitCentripetalCR(path[s - 1]->eye, a.eye, b.eye, path[s + 2]->eye, px, py, pz);
        std::printf("Generating %d mFrames\n", c);
        if (c <= 0)
            continue;
        // the segment's slots are filled in parallel
        mFrames.resize(std::size_t(offset + c), nullptr);
        const float stepU = 1.0f / float(c);
        const float stepBlend = c > start ? 1.0f / float(c - start) : 0.0f;
        tbb::parallel_for(0, c, [&](int j) {
            const float u = float(j) * stepU;
            auto* f = new zvmVidKFInfo(Objects::Vector3<float>(px.eval(u), py.eval(u), pz.eval(u)),
                                       along(a.target, b.target, u), 0, a.displayMode);
            f->up = along(a.up, b.up, u);
            if (blends && j >= start)
                f->setBlend(b.displayMode, float(j - start) * stepBlend);
            mFrames[std::size_t(offset + j)] = f;
        });
        offset += c;
    }
    std::printf("Frames generated: %d\n", offset);
    return offset;
}

bool ZvmSeqKeyframeTool::InternalDoOperation()
{
    if (mPath.empty())
        return false;
    mProgress = 0;
    mStatusText = "Rendering";
    if (mKeyframes.empty() || mFrameRate <= 0 || mWidth <= 0 || mHeight <= 0)
        return false;
    std::unique_ptr<ZvmSeqVideoTool> video(new ZvmSeqVideoTool(mViewport));
    video->SetVideoBackgroundColor(mBackground);
    video->AddWaterMark(mWatermark, mWatermarkX, mWatermarkY);

    video->SetFrameDone([this](int done, int total) { UpdateProgress(total > 0 ? done * 100 / total : 0); });
    if (mTotalTime == 0)
        return video->ExportCakeSpinVideo(mPath, *mKeyframes.back(), mWidth, mHeight, mDuration, mFrameRate);

    const int n = GenerateIntermediateFramesWithCentripetalCatmull_Rom();
    if (n == 0)
        return true;
    mDuration = int(float(n) / float(mFrameRate) * 1000.0f);
    const bool opened = video->OpenVideo(mPath, mWidth, mHeight, mDuration, mFrameRate);
    bool ok = opened;
    if (opened) {
        int done = 0;
        for (zvmVidKFInfo* frame : mFrames) {
            if (!video->AddFrame(*frame)) {
                ok = false;
                break;
            }
            UpdateProgress(++done * 100 / n);
        }
    }
    video->CloseVideo();
    // a video missing frames is no video
    if (opened && !ok)
        QFile::remove(QString::fromStdString(mPath));
    clearFrames();
    UpdateProgress(100);
    return ok;
}

} // namespace Graphics
} // namespace Zenthor
