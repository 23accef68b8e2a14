// A turntable video through the workspace's export on OpenGL (run under a display, e.g.
// tests/platform/kvx/devices/with-display.sh): the wall time of the whole export, then its
// encoder alone on the video's own frames (dumped as PNG) against the ffmpeg program encoding
// those PNG files with the same codec and settings. Both sides read the PNG files.
// EDIT_BENCH_VIDEO_FACES (1,000,000 unless set); EDIT_BENCH_VIDEO_720P=1 for 720p, 1080p otherwise.
#include "EditBenchCanvas.h"
#include "tests/app/libeditspace/ExportPanelsFixture.h"

#include "app/libeditspace/exportvideoflyout.h"
#include "common/cliptools/ZvmFFmpegStream.h"
#include "common/ZVImage.h"

#include <QActionGroup>
#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QSlider>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <thread>

namespace {

namespace EW = Quarvel::Veskaro::EditWorkspace;
namespace VK = CanvasTest::VK;
namespace C = Quarvel::Dorimund::Common;

struct Workspace : ExportPanelsFixture {
    void TestBody() override {}
    bool Start(int triangles)
    {
        SetUp();
        return !::testing::Test::HasFatalFailure() && activateCanvasWithTriangles(triangles);
    }
    void Stop() { TearDown(); }
};

bool Run(const QString& program, const QStringList& arguments, int timeoutMs = 3600000)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    return process.waitForFinished(timeoutMs) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QString Probe(const QString& path, const QString& entries)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "v:0", "-show_entries", entries, "-of",
                                            "csv=p=0", path});
    if (!probe.waitForFinished(600000) || probe.exitCode() != 0)
        return QString();
    return QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
}

void BM_TurntableVideo(benchmark::State& state)
{
    if (!EditBench::StartGraphics(true)) {
        state.SkipWithError("no OpenGL 3.3 core context");
        return;
    }
    const int faces = int(EditBench::SizeFromEnv("EDIT_BENCH_VIDEO_FACES", 1000000) / 2 * 2);
    const bool small = EditBench::SizeFromEnv("EDIT_BENCH_VIDEO_720P", 0) == 1;
    Workspace w;
    if (!w.Start(faces)) {
        state.SkipWithError("workspace did not start");
        return;
    }
    w.host->resize(1600, 900);
    w.host->show();
    QActionGroup modes(nullptr);
    for (int i = 0; i < 5; ++i)
        modes.addAction(QString::number(i))->setCheckable(true);
    EW::ExportVideoFlyout panel(&modes, nullptr);
    panel.show();
    panel.findChild<QComboBox*>("resolution_option")
        ->setCurrentIndex(small ? EW::ExportVideoFlyout::Resolution720p : EW::ExportVideoFlyout::Resolution1080p);
    panel.findChild<QSlider*>("duration_slider")->setValue(10);
    VK::AVIExportParameters record;
    panel.getParameters(record);
    QTemporaryDir temp;
    record.FilePath(temp.filePath(QStringLiteral("turntable.avi")));
    int completed = -1;
    QObject::connect(w.plugin->GetMeshScene(), &VK::MeshGraphicsScene::MeshExportCompleted,
                     [&](CanvasTest::IO::MeshStatus status) { completed = int(status); });

    double wall = 0;
    for (auto _ : state) {
        completed = -1;
        QElapsedTimer clock;
        clock.start();
        w.plugin->GetMeshScene()->Export(&record, w.plugin->GetMeshView());
        const bool done = w.syncUntil([&] { return completed >= 0; }, 3600000);
        wall = double(clock.nsecsElapsed()) / 1e9;
        if (!done || completed != int(CanvasTest::IO::Written)) {
            state.SkipWithError("the video export failed");
            break;
        }
    }
    // Hidden while the workspace is still whole: the canvas's panels act on being hidden.
    panel.hide();
    w.host->hide();
    w.Stop();
    if (state.iterations() == 0 || completed != int(CanvasTest::IO::Written))
        return;

    // The video's own frames as PNG files.
    const QString frames = temp.filePath(QStringLiteral("frames"));
    QDir().mkpath(frames);
    if (!Run(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-i", record.FilePath(), frames + "/%04d.png"})) {
        state.SkipWithError("ffmpeg could not dump the frames");
        return;
    }
    const QStringList names = QDir(frames).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    const QString pixelFormat = Probe(record.FilePath(), QStringLiteral("stream=pix_fmt"));
    const QString bitRate = Probe(record.FilePath(), QStringLiteral("stream=bit_rate"));

    // The workspace's encoder on those frames.
    QImage first(QDir(frames).filePath(names.value(0)));
    double ours = 0;
    bool encoded = !names.isEmpty() && !first.isNull();
    if (encoded) {
        QElapsedTimer clock;
        clock.start();
        ZVMYTT::ZvmFFmpegStream stream;
        encoded = stream.Open(temp.filePath(QStringLiteral("ours.avi")).toLocal8Bit().constData(), first.width(),
                              first.height(), -1, 60);
        for (int i = 0; encoded && i < names.size(); ++i) {
            const QImage image = QImage(QDir(frames).filePath(names[i])).convertToFormat(QImage::Format_RGBA8888);
            C::ZVImageT<C::ZVRGBA> frame(image.width(), image.height(), false);
            if (image.isNull() || !frame.GetData()) {
                encoded = false;
                break;
            }
            for (int y = 0; y < image.height(); ++y)
                memcpy(frame.GetData() + size_t(y) * image.width(), image.constScanLine(y), size_t(image.width()) * 4);
            encoded = stream.AddFrame(&frame);
        }
        encoded = stream.Close() && encoded;
        ours = double(clock.nsecsElapsed()) / 1e9;
    }

    // The ffmpeg program with the encoder's settings: Motion-JPEG at quantiser 1, 60 frames a
    // second, one key frame a second, one slice, all cores.
    QElapsedTimer clock;
    clock.start();
    const bool theirsOk = Run(QStringLiteral("ffmpeg"),
                              {"-v", "error", "-y", "-framerate", "60", "-i", frames + "/%04d.png", "-c:v", "mjpeg",
                               "-q:v", "1", "-qmin", "1", "-qmax", "1", "-g", "60", "-slices", "1", "-threads",
                               QString::number(std::max(1u, std::thread::hardware_concurrency())), "-pix_fmt",
                               pixelFormat.isEmpty() ? QStringLiteral("yuvj420p") : pixelFormat, "-color_range", "pc",
                               temp.filePath(QStringLiteral("ffmpeg.avi"))});
    const double theirs = double(clock.nsecsElapsed()) / 1e9;

    state.counters["faces"] = double(faces);
    state.counters["frames"] = double(names.size());
    state.counters["height"] = double(first.height());
    state.counters["wall_s"] = wall;
    if (encoded)
        state.counters["encode_s"] = ours;
    if (theirsOk)
        state.counters["ffmpeg_s"] = theirs;
    if (encoded && theirsOk && theirs > 0)
        state.counters["encode_ratio"] = ours / theirs;
    state.SetLabel((pixelFormat + " " + bitRate).toStdString());
}
BENCHMARK(BM_TurntableVideo)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
