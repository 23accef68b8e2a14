// Keyframe records, the sampled camera path of the keyframe tool, and videos rendered off
// screen on Mesa's software renderer, their frames counted by ffprobe.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/cliptools/ZvmFFmpegStream.h"
#include "graphics/system/CameraController.h"
#include "graphics/system/TGSController.h"
#include "graphics/system/ZVMRenderNode.h"
#include "graphics/system/ZvmMaterial.h"
#include "graphics/tools/ToolsController.h"
#include "graphics/tools/ZvmSeqKeyframeTool.h"
#include "graphics/tools/ZvmSeqVideoTool.h"
#include "platform/kvx/graphics/GeometryNode.h"
#include "tests/OutsideJudge.h"
#include "tests/TestProcess.h"
#include "tests/graphics/system/GLFixtures.h"
#include "tests/graphics/tools/SceneViewport.h"
#include "tests/platform/kvx/devices/CubeFixture.h"
#include "tests/platform/kvx/devices/GLTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

using namespace Zenthor::Graphics;
using KVX::Objects::AutoPtr;
using Zenthor::Objects::Color3;
using Zenthor::Objects::Vector3;
using DM = IRenderSettingController::DisplayMode;
using Zenthor::Graphics::ToolsTest::SceneViewport;

namespace {

const Vector3<float> kUp(0, 1, 0);
const Vector3<float> kOrigin(0, 0, 0);

Vector3<float> eyeAt(float x) { return Vector3<float>(x, 0, 8); }

zvmVidKFInfo keyAt(const Vector3<float>& eye, const Vector3<float>& target, const Vector3<float>& up)
{
    zvmVidKFInfo k(eye, target, 0, IRenderSettingController::Solid);
    k.up = up;
    return k;
}

} // namespace

TEST(KeyframeRecord, BlendWeightIsClampedAndOwnModeIgnored)
{
    struct Case {
        DM to;
        float weight;
        DM wantTo;
        float wantBlend;
        bool need;
    };
    const Case cases[] = {
        {IRenderSettingController::Textured, 1.7f, IRenderSettingController::Textured, 1.0f, true},
        {IRenderSettingController::Textured, -0.2f, IRenderSettingController::Textured, 0.0f, false},
        {IRenderSettingController::Textured, 1e-5f, IRenderSettingController::Textured, 1e-5f, false},
        {IRenderSettingController::Textured, 0.5f, IRenderSettingController::Textured, 0.5f, true},
        {IRenderSettingController::Solid, 0.8f, IRenderSettingController::Solid, 0.25f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.weight);
        zvmVidKFInfo k(kOrigin, kOrigin, 0, IRenderSettingController::Solid);
        k.blend = 0.25f;
        if (c.to == IRenderSettingController::Solid) {
            k.setBlend(c.to, c.weight); // the record's own mode: nothing changes
        } else {
            k.blend = 0.0f;
            k.setBlend(c.to, c.weight);
        }
        EXPECT_EQ(k.blendToMode, c.wantTo);
        EXPECT_FLOAT_EQ(k.blend, c.wantBlend);
        EXPECT_EQ(k.needBlend(), c.need);
    }
}

TEST(KeyframeCurve, PassesThroughItsKeysAndStaysPutOnCoincidingEyes)
{
    CubicPoly x, y, z;
    InitCentripetalCR(Vector3<float>(-1, 0, 0), Vector3<float>(0, 0, 0), Vector3<float>(4, 1, 0),
                      Vector3<float>(9, 0, 2), x, y, z);
    EXPECT_FLOAT_EQ(x.eval(0), 0.0f);
    EXPECT_FLOAT_EQ(x.eval(1), 4.0f);
    EXPECT_NEAR(y.eval(1), 1.0f, 1e-6);
    EXPECT_NEAR(z.eval(1), 0.0f, 1e-6);

    const Vector3<float> p(2, 3, 4);
    InitCentripetalCR(p, p, p, p, x, y, z);
    for (float u : {0.0f, 0.3f, 0.7f, 1.0f}) {
        EXPECT_FLOAT_EQ(x.eval(u), 2.0f);
        EXPECT_FLOAT_EQ(y.eval(u), 3.0f);
        EXPECT_FLOAT_EQ(z.eval(u), 4.0f);
        EXPECT_FALSE(std::isnan(x.eval(u)));
    }
}

TEST(KeyframeTool, SampledFrameCountsAndFades)
{
    struct Case {
        const char* name;
        std::vector<unsigned> intervals; // of the keyframes after the first
        DM second;
        int fps;
        int frames;
        int blendStart; // -1: no frame blends
    };
    const Case cases[] = {
        {"2000 ms at 30", {2000}, IRenderSettingController::Solid, 30, 60, -1},
        {"modes 2 to 4 over 3000 ms at 60", {3000}, IRenderSettingController::Textured, 60, 180, 60},
        {"modes 2 to 4 over 1000 ms at 60", {1000}, IRenderSettingController::Textured, 60, 60, 30},
        {"segment too short for a frame", {10}, IRenderSettingController::Solid, 60, 0, -1},
        {"three segments, one empty", {500, 10, 250}, IRenderSettingController::Solid, 60, 45, -1},
    };
    SceneViewport viewport;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZvmSeqKeyframeTool tool(&viewport);
        tool.SetFPS(c.fps);
        tool.AddKeyframe(eyeAt(0), kOrigin, kUp, 777, IRenderSettingController::Solid);
        float x = 0;
        for (unsigned ms : c.intervals)
            tool.AddKeyframe(eyeAt(x += 1), kOrigin, kUp, ms, c.second);
        EXPECT_EQ(tool.keyframes().front()->interval, 0u);
        ASSERT_EQ(tool.GenerateIntermediateFramesWithCentripetalCatmull_Rom(), c.frames);
        ASSERT_EQ(int(tool.frames().size()), c.frames) << "no empty slots";
        for (int i = 0; i < c.frames; ++i) {
            const zvmVidKFInfo* f = tool.frames()[std::size_t(i)];
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(f->displayMode, IRenderSettingController::Solid);
            if (c.blendStart < 0 || i < c.blendStart) {
                EXPECT_FALSE(f->needBlend()) << i;
            } else {
                EXPECT_EQ(f->blendToMode, IRenderSettingController::Textured);
                EXPECT_NEAR(f->blend, float(i - c.blendStart) / float(c.frames - c.blendStart), 1e-5) << i;
            }
        }
        // the temporary end keys are gone again
        EXPECT_EQ(tool.GetKeyCount(), int(c.intervals.size()) + 1);
    }
}

TEST(KeyframeTool, PathStartsAtTheFirstKeyAndInterpolatesTargetAndUp)
{
    SceneViewport viewport;
    ZvmSeqKeyframeTool tool(&viewport);
    tool.SetFPS(10);
    tool.AddKeyframe(eyeAt(0), Vector3<float>(0, 0, 0), Vector3<float>(0, 1, 0), 0, IRenderSettingController::Solid);
    tool.AddKeyframe(eyeAt(5), Vector3<float>(10, 0, 0), Vector3<float>(1, 1, 0), 1000, IRenderSettingController::Solid);
    ASSERT_EQ(tool.GenerateIntermediateFramesWithCentripetalCatmull_Rom(), 10);
    const zvmVidKFInfo& first = *tool.frames()[0];
    EXPECT_FLOAT_EQ(first.eye.x, 0.0f);
    EXPECT_FLOAT_EQ(first.eye.z, 8.0f);
    const zvmVidKFInfo& mid = *tool.frames()[5];
    EXPECT_FLOAT_EQ(mid.target.x, 5.0f);
    EXPECT_FLOAT_EQ(mid.up.x, 0.5f);
    EXPECT_FLOAT_EQ(mid.up.y, 1.0f);
    // eyes move forward along x
    for (int i = 1; i < 10; ++i)
        EXPECT_GT(tool.frames()[std::size_t(i)]->eye.x, tool.frames()[std::size_t(i - 1)]->eye.x);
}

TEST(KeyframeTool, RemovingKeyframesRecomputesTheTotalTime)
{
    SceneViewport viewport;
    ZvmSeqKeyframeTool tool(&viewport);
    tool.AddKeyframe(eyeAt(0), kOrigin, kUp, 100, IRenderSettingController::Solid);
    tool.AddKeyframe(eyeAt(1), kOrigin, kUp, 2000, IRenderSettingController::Solid);
    tool.AddKeyframe(eyeAt(2), kOrigin, kUp, 500, IRenderSettingController::Solid);
    EXPECT_EQ(tool.totalKeyframeTime(), 2500u);
    for (int bad : {3, -1, 1 << 30})
        tool.RemoveKeyframe(bad);
    EXPECT_EQ(tool.GetKeyCount(), 3);
    tool.RemoveKeyframe(1);
    EXPECT_EQ(tool.GetKeyCount(), 2);
    EXPECT_EQ(tool.totalKeyframeTime(), 500u);
    tool.RemoveKeyframe(1);
    EXPECT_EQ(tool.totalKeyframeTime(), 0u) << "one keyframe left: a turntable";
    tool.AddKeyframe(eyeAt(1), kOrigin, kUp, 300, IRenderSettingController::Solid);
    tool.RemoveAllKeyframes();
    EXPECT_EQ(tool.GetKeyCount(), 0);
    EXPECT_EQ(tool.totalKeyframeTime(), 0u);
}

TEST(KeyframeTool, SettersProgressAndUpload)
{
    SceneViewport viewport;
    ToolsController controller(viewport.getScene());
    IVideoExportTool* tool = controller.GetKeyframeTool(&viewport);
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->GetFPS(), 60);
    EXPECT_EQ(tool->VideoWidth(), 512);
    EXPECT_EQ(tool->VideoDuration(), 15000);
    EXPECT_FLOAT_EQ(tool->VideoBackgroundColor().g, 1.0f);
    std::vector<int> seen;
    tool->SetUpdateCallBack([&](YTTask_ t) { seen.push_back(t.progress); });
    EXPECT_TRUE(tool->UploadVideo("x"));
    EXPECT_EQ(static_cast<ZvmSeqKeyframeTool*>(tool)->statusText(), "Uploading");
    // a keyframe video whose segments are all too short ends with 100 and no file
    tool->SaveToVideo("/nonexistent-dir/never.avi");
    tool->AddKeyframe(eyeAt(0), kOrigin, kUp, 0, IRenderSettingController::Solid);
    tool->AddKeyframe(eyeAt(1), kOrigin, kUp, 10, IRenderSettingController::Solid);
    tool->StartOperation();
    tool->DoOperation();
    EXPECT_EQ(tool->OperationStatus(), StatusOk);
    tool->EndOperation();
    EXPECT_EQ(tool->GetKeyCount(), 0);
    controller.DeleteTool(tool);
    EXPECT_TRUE(seen.empty()) << "nothing rendered, nothing reported";
}

namespace {

struct VideoGLTest : ::testing::Test {
    TGSController tgs;
    Viewport* viewport = nullptr;
    AutoPtr<KVX::Graphics::GeometryNode> cube;
    AutoPtr<KVX::Graphics::ZVMRenderNode> model;
    QTemporaryDir dir;

    void SetUp() override
    {
        CameraController::Install();
        MW_REQUIRE_GL_CORE(tgs);
        if (!TestTools::haveProgram("ffprobe"))
            MW_SKIP_WITHOUT_JUDGE("ffprobe");
        viewport = dynamic_cast<Viewport*>(tgs.viewportController()->newViewport(200, 100, nullptr, true));
        ASSERT_NE(viewport, nullptr);
        cube = new KVX::Graphics::GeometryNode;
        AutoPtr<KVX::Devices::SimpleMesh> mesh(KVX::Devices::TestSupport::makeCube());
        cube->RenderGeometry(mesh.get());
        ZvmMaterial red(Zenthor::Objects::Color4(1.0f, 0.0f, 0.0f, 1.0f));
        cube->EffectInst(red.effectInstance());
        tgs.mainScene()->addSceneItem(cube.get(), Models);
        tgs.mainScene()->syncChanges();
    }
    void TearDown() override
    {
        if (viewport)
            tgs.viewportController()->deleteViewport(viewport);
        tgs.Terminate();
    }
    void addMainModel()
    {
        model = new KVX::Graphics::ZVMRenderNode(1);
        ASSERT_TRUE(tgs.mainScene()->addSceneItem(model, Models));
        tgs.mainScene()->syncChanges();
        ASSERT_NE(tgs.mainScene()->getMainModel(), nullptr);
    }
    std::string file(const char* name) const { return QDir(dir.path()).filePath(name).toStdString(); }
    static int countFrames(const std::string& path)
    {
        std::string out;
        if (!TestTools::capture({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                 "stream=nb_read_frames,width,height", "-of", "csv=p=0", path},
                                out))
            return -1;
        const QStringList parts = QString::fromStdString(out).trimmed().split(',');
        return parts.size() == 3 ? parts[2].toInt() : -1;
    }
    static std::string size(const std::string& path)
    {
        std::string out;
        TestTools::capture({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                            "stream=width,height", "-of", "csv=p=0", path},
                           out);
        return QString::fromStdString(out).trimmed().toStdString();
    }
};

} // namespace

TEST_F(VideoGLTest, TurntableFrameCountsFollowWholeSeconds)
{
    addMainModel();
    struct Case {
        const char* name;
        int ms, fps, frames;
    };
    for (const Case& c : {Case{"t15000.avi", 15000, 60, 900}, Case{"t1500.avi", 1500, 60, 60}}) {
        SCOPED_TRACE(c.name);
        ZvmSeqVideoTool video(viewport);
        const zvmVidKFInfo key = keyAt(eyeAt(0), kOrigin, kUp);
        ASSERT_TRUE(video.ExportCakeSpinVideo(file(c.name), key, 32, 24, c.ms, c.fps));
        EXPECT_EQ(video.frameCount(), c.frames);
        EXPECT_EQ(countFrames(file(c.name)), c.frames);
        EXPECT_EQ(size(file(c.name)), "32,24");
    }
}

TEST_F(VideoGLTest, TurntableWithoutFramesOrModelAndDegenerateCameras)
{
    {
        // no main model: opened and closed without frames
        ZvmSeqVideoTool video(viewport);
        const zvmVidKFInfo key = keyAt(eyeAt(0), kOrigin, kUp);
        EXPECT_TRUE(video.ExportCakeSpinVideo(file("empty.avi"), key, 32, 24, 5000, 30));
        EXPECT_EQ(video.frameCount(), 0);
        EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(file("empty.avi"))));
    }
    addMainModel();
    struct Case {
        const char* name;
        zvmVidKFInfo key;
        int w, h, ms, fps;
        bool ok;
    };
    zvmVidKFInfo noUp(eyeAt(0), kOrigin, 0, IRenderSettingController::Solid);
    zvmVidKFInfo onTarget(kOrigin, kOrigin, 0, IRenderSettingController::Solid);
    onTarget.up = kUp;
    const zvmVidKFInfo good = keyAt(eyeAt(0), kOrigin, kUp);
    const Case cases[] = {
        {"zero up", noUp, 32, 24, 2000, 30, false},     {"eye on target", onTarget, 32, 24, 2000, 30, false},
        {"zero width", good, 0, 24, 2000, 30, false},   {"negative rate", good, 32, 24, 2000, -1, false},
        {"zero duration", good, 32, 24, 0, 30, false},  {"under a second", good, 32, 24, 999, 30, true},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZvmSeqVideoTool video(viewport);
        const std::string path = file(("d" + std::to_string(i++) + ".avi").c_str());
        EXPECT_EQ(video.ExportCakeSpinVideo(path, c.key, c.w, c.h, c.ms, c.fps), c.ok);
        EXPECT_EQ(video.frameCount(), 0);
        EXPECT_EQ(QFileInfo::exists(QString::fromStdString(path)), c.ok);
    }
}

TEST_F(VideoGLTest, KeyframeVideoOfTwoKeysAndItsCameraRestored)
{
    auto* camera = dynamic_cast<CameraController*>(viewport->cameraController());
    ASSERT_NE(camera, nullptr);
    const float aspectBefore = camera->aspectRatio();
    ToolsController controller(tgs.mainScene());
    IVideoExportTool* tool = controller.GetKeyframeTool(viewport);
    tool->VideoWidth(40);
    tool->VideoHeight(40);
    tool->SetFPS(30);
    const std::string path = file("Модель ü.mkv");
    tool->SaveToVideo(path.c_str());
    tool->AddKeyframe(eyeAt(-2), kOrigin, kUp, 0, IRenderSettingController::Solid);
    tool->AddKeyframe(eyeAt(2), kOrigin, kUp, 2000, IRenderSettingController::Wireframe);
    int last = -1;
    tool->SetUpdateCallBack([&](YTTask_ t) { last = t.progress; });
    tool->StartOperation();
    tool->DoOperation();
    EXPECT_EQ(tool->OperationStatus(), StatusOk);
    EXPECT_EQ(tool->VideoDuration(), 2000);
    EXPECT_EQ(last, 100);
    EXPECT_EQ(countFrames(path), 60);
    EXPECT_EQ(size(path), "40,40");
    EXPECT_FLOAT_EQ(camera->aspectRatio(), aspectBefore) << "the viewport's camera keeps its own shape";
    tool->EndOperation();
    controller.DeleteTool(tool);
}

// A turntable (one keyframe) tells its progress frame by frame, rising to 100.
TEST_F(VideoGLTest, ATurntableReportsItsProgressAsItRenders)
{
    addMainModel();
    ToolsController controller(tgs.mainScene());
    IVideoExportTool* tool = controller.GetKeyframeTool(viewport);
    tool->VideoWidth(32);
    tool->VideoHeight(24);
    tool->SetFPS(30);
    tool->VideoDuration(2000);
    const std::string path = file("spin-progress.avi");
    tool->SaveToVideo(path.c_str());
    tool->AddKeyframe(eyeAt(0), kOrigin, kUp, 0, IRenderSettingController::Solid);
    std::vector<int> seen;
    tool->SetUpdateCallBack([&](YTTask_ t) { seen.push_back(t.progress); });
    tool->StartOperation();
    tool->DoOperation();
    EXPECT_EQ(tool->OperationStatus(), StatusOk);
    tool->EndOperation();
    controller.DeleteTool(tool);
    EXPECT_EQ(countFrames(path), 60);
    ASSERT_GE(seen.size(), 60u) << "not every frame was reported";
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_LT(seen.front(), 5);
    EXPECT_EQ(seen.back(), 100);
}

TEST_F(VideoGLTest, WatermarkIsLaidOverEveryFrame)
{
    const QString markPath = QDir(dir.path()).filePath("mark.png");
    QImage mark(8, 4, QImage::Format_ARGB32);
    mark.fill(QColor(0, 0, 255, 255));
    ASSERT_TRUE(mark.save(markPath));
    ZvmSeqVideoTool video(viewport);
    EXPECT_FALSE(video.AddWaterMark("", 0, 0));
    EXPECT_FALSE(video.AddWaterMark(file("missing.png"), 0, 0));
    EXPECT_EQ(video.watermark(), nullptr);
    ASSERT_TRUE(video.AddWaterMark(markPath.toStdString(), 3, 4));
    ASSERT_NE(video.watermark(), nullptr);
    EXPECT_EQ(video.watermark()->GetData()[0].b, 255);
    EXPECT_EQ(video.watermark()->GetData()[0].a, 255);

    video.SetVideoBackgroundColor(Color3(1, 1, 1));
    ASSERT_TRUE(video.OpenVideo(file("mark.avi"), 32, 32, 1000, 10));
    zvmVidKFInfo key = keyAt(eyeAt(0), kOrigin, kUp);
    ASSERT_TRUE(video.AddFrame(key));
    // the white background shows where no watermark lies, blue where it does
    const auto* f = video.framePicture();
    ASSERT_NE(f, nullptr);
    int blue = 0, white = 0;
    for (int i = 0; i < 32 * 32; ++i) {
        const auto& p = f->GetData()[i];
        blue += p.b > 200 && p.r < 60 && p.g < 60;
        white += p.r > 200 && p.g > 200 && p.b > 200;
    }
    EXPECT_EQ(blue, 32) << "an 8 x 4 mark";
    EXPECT_GT(white, 100);
    EXPECT_TRUE(video.CloseVideo());
    EXPECT_EQ(countFrames(file("mark.avi")), 1);
}

TEST_F(VideoGLTest, KeyframeToolRefusesWithoutPathKeyframesOrSaneSettings)
{
    addMainModel();
    const std::string path = file("v.avi");
    struct Case {
        const char* name;
        bool withPath, withKey;
        int fps, w, h;
    };
    const Case cases[] = {
        {"no path", false, true, 30, 16, 16}, {"no keyframe", true, false, 30, 16, 16},
        {"zero rate", true, true, 0, 16, 16}, {"negative width", true, true, 30, -4, 16},
        {"zero height", true, true, 30, 16, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZvmSeqKeyframeTool tool(viewport);
        tool.SetFPS(c.fps);
        tool.VideoWidth(c.w);
        tool.VideoHeight(c.h);
        if (c.withPath)
            tool.SaveToVideo(path.c_str());
        if (c.withKey) {
            tool.AddKeyframe(eyeAt(0), kOrigin, kUp, 0, IRenderSettingController::Solid);
            tool.AddKeyframe(eyeAt(1), kOrigin, kUp, 1000, IRenderSettingController::Solid);
        }
        tool.StartOperation();
        tool.DoOperation();
        EXPECT_EQ(tool.OperationStatus(), StatusFailed);
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(path)));
    }
    ZvmSeqKeyframeTool tool(viewport);
    tool.SaveToVideo(nullptr);
    EXPECT_FALSE(tool.InternalDoOperation());
}


#ifdef MW_TEST_AIDS
namespace {

// The FFmpeg stream, refusing frame number failAt (counted from 0) and every later one, as
// an encoder that fails part way through does.
struct FailingStream : ZVMYTT::IZvmVideoSeqSaver {
    explicit FailingStream(int at) : failAt(at) {}
    bool Open(const char* path, int width, int height, int bitRate, int frameRate) override
    {
        return real.Open(path, width, height, bitRate, frameRate);
    }
    bool AddFrame(ZvmSeqVideoTool::Image* image) override
    {
        if (added >= failAt)
            return false;
        ++added;
        return real.AddFrame(image);
    }
    bool Close() override { return real.Close(); }
    int getWidth() const override { return real.getWidth(); }
    int getHeight() const override { return real.getHeight(); }

    ZVMYTT::ZvmFFmpegStream real;
    int failAt;
    int added = 0;
};

struct FailingStreamScope {
    explicit FailingStreamScope(int at)
    {
        ZvmSeqVideoTool::SetStreamFactory([at] { return new FailingStream(at); });
    }
    ~FailingStreamScope() { ZvmSeqVideoTool::SetStreamFactory(nullptr); }
};

} // namespace

TEST_F(VideoGLTest, AFrameFailingPartWayEndsTheVideoFalseWithoutAFile)
{
    addMainModel();
    auto* camera = dynamic_cast<CameraController*>(viewport->cameraController());
    ASSERT_NE(camera, nullptr);
    const float aspectBefore = camera->aspectRatio();
    const zvmVidKFInfo key = keyAt(eyeAt(0), kOrigin, kUp);
    {
        // A stream that never fails writes every frame: the seam itself changes nothing.
        FailingStreamScope scope(1000);
        ZvmSeqVideoTool video(viewport);
        ASSERT_TRUE(video.ExportCakeSpinVideo(file("whole.avi"), key, 32, 24, 2000, 30));
        EXPECT_EQ(countFrames(file("whole.avi")), 60);
    }
    {
        // The turntable's encoder refuses frame 10 of 60.
        FailingStreamScope scope(10);
        ZvmSeqVideoTool video(viewport);
        EXPECT_FALSE(video.ExportCakeSpinVideo(file("spin.avi"), key, 32, 24, 2000, 30));
        EXPECT_EQ(video.frameCount(), 10);
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(file("spin.avi"))));
    }
    struct Case {
        const char* name;
        int failAt;           // frame the stream refuses (-1: none)
        bool middleOnTarget;  // the middle keyframe's eye on its own target: that frame cannot render
    };
    const Case cases[] = {
        {"encoder fails at frame 30 of 60", 30, false},
        {"encoder fails at the last frame", 59, false},
        {"a frame cannot be rendered", -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<FailingStreamScope> scope(c.failAt >= 0 ? new FailingStreamScope(c.failAt) : nullptr);
        ToolsController controller(tgs.mainScene());
        IVideoExportTool* tool = controller.GetKeyframeTool(viewport);
        tool->VideoWidth(32);
        tool->VideoHeight(32);
        tool->SetFPS(30);
        const std::string path = file("keys.mkv");
        tool->SaveToVideo(path.c_str());
        tool->AddKeyframe(eyeAt(-2), kOrigin, kUp, 0, IRenderSettingController::Solid);
        tool->AddKeyframe(c.middleOnTarget ? kOrigin : eyeAt(0), kOrigin, kUp, 1000, IRenderSettingController::Solid);
        tool->AddKeyframe(eyeAt(2), kOrigin, kUp, 1000, IRenderSettingController::Solid);
        tool->StartOperation();
        tool->DoOperation();
        EXPECT_EQ(tool->OperationStatus(), StatusFailed);
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(path)));
        EXPECT_FLOAT_EQ(camera->aspectRatio(), aspectBefore) << "the viewport's camera is given back";
        tool->EndOperation();
        controller.DeleteTool(tool);
    }
}
#endif
