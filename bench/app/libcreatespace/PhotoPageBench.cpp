// The photo page with many large local photos: time until every tile shows its picture, peak
// RSS, and the longest stall of the GUI thread (the worst lateness of a 10 ms timer), against
// ImageMagick making the same thumbnails (convert -define jpeg:size=356x320 -thumbnail 178x160)
// one file after another. MW_BENCH_PHOTOS (default 250) names are hard-linked onto
// MW_BENCH_DISTINCT (default 25) distinct pictures of MW_BENCH_MEGAPIXELS (default 20).

#include "app/libcreatespace/cloudfolderphotoinfo.h"
#include "app/libcreatespace/photomodel.h"
#include "app/libcreatespace/photopagehost.h"
#include "app/libcreatespace/photopreview.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/ILoaderPluginManager.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>

using namespace Quarvel::Halvestra::Tarnquist::Application;
using namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin;
using ViewKit::SCloudFile;

namespace {

int EnvInt(const char* name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

void App()
{
    static int argc = 1;
    static char name[] = "createspace-photo-page-bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    ApplicationService::GetInstance()->GetLoaderPluginManager()->Initialize();
}

class Plugin : public IPhotoPagePlugin
{
public:
    Quarvel::Halvestra::UI::MainWindow* GetMainWindow() const override { return nullptr; }
    QWidget* GetWorkspaceWidget() const override { return nullptr; }
    const QStringList& GetSupportedFileLoaders() const override { return loaders; }
    bool IsSupportedFileFormat(const QString&) const override { return true; }
    QString RetrieveMruFolder() const override { return QString(); }
    void EnableValidatePhotoActionButton(bool) override {}
    QStringList loaders{QStringLiteral("jpg")};
};

class State : public IPhotoPageState
{
public:
    SCloudFile GetCurrentFolder() const override { return folder; }
    CloudFolderPhotoInfo& GetPhotoInfo() override { return registry; }
    bool IsNewProject() const override { return true; }
    bool IsNoFileSelected() override { return false; }
    int SelectedFileCount() override { return 0; }
    QString GetProvisionalFolderName() const override { return folder.name; }
    void SetProvisionalFolderName(const QString&) override {}
    void SetModelName(const QString&) override {}
    bool UpdateCloudFolderInPhotoInfo(const QString&, const QString&) override { return false; }
    void OnSignIn() override {}
    ICreateModelDialog* CreateModelDialog(QWidget*) override { return nullptr; }

    SCloudFile folder{QStringLiteral("{bench}"), QString()};
    CloudFolderPhotoInfo registry;
};

// A noisy picture, so the encoder cannot shrink it to nothing.
QImage Picture(int megapixels, int seed)
{
    const int width = int(std::sqrt(megapixels * 1e6 * 3 / 2));
    const int height = width * 2 / 3;
    QImage image(width, height, QImage::Format_RGB32);
    quint32 state = 2166136261u ^ quint32(seed);
    for (int y = 0; y < height; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            line[x] = qRgb((x + seed * 37) & 255, (y + (state >> 24)) & 255, (state >> 16) & 255);
        }
    }
    return image;
}

struct Photos {
    Photos()
    {
        const int count = EnvInt("MW_BENCH_PHOTOS", 250);
        const int distinct = qMin(count, EnvInt("MW_BENCH_DISTINCT", 25));
        const int megapixels = EnvInt("MW_BENCH_MEGAPIXELS", 20);
        for (int i = 0; i < distinct; ++i) {
            const QString path = dir.filePath(QStringLiteral("src%1.jpg").arg(i));
            Picture(megapixels, i).save(path, "JPG", 90);
            sources << path;
        }
        for (int i = 0; i < count; ++i) {
            const QString path = dir.filePath(QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QChar('0')));
            if (::link(QFile::encodeName(sources.at(i % distinct)).constData(), QFile::encodeName(path).constData()) == 0)
                paths << path;
        }
    }
    QTemporaryDir dir;
    QStringList sources;
    QStringList paths;
};

Photos& SharedPhotos()
{
    static Photos photos;
    return photos;
}

long PeakRssKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

void BM_PhotoPageTiles(benchmark::State& bench)
{
    App();
    Photos& photos = SharedPhotos();
    for (auto _ : bench) {
        Plugin plugin;
        State state;
        QList<SCloudFile> files;
        for (const QString& path : photos.paths)
            files << SCloudFile(path, QString());
        state.registry.AddBatchPhotoInfo(state.folder, files, PhotoLocal, true);
        PhotoPreview page(plugin, state);
        page.resize(1200, 900);
        page.show();

        QElapsedTimer clock;
        clock.start();
        qint64 worstLateMs = 0;
        qint64 lastTick = 0;
        QTimer ticker;
        ticker.setInterval(10);
        QObject::connect(&ticker, &QTimer::timeout, [&]() {
            const qint64 now = clock.elapsed();
            worstLateMs = qMax(worstLateMs, now - lastTick - 10);
            lastTick = now;
        });
        ticker.start();
        page.AddFilesToView(state.registry.PhotosInFolder(state.folder, AnyPhotoStatus), true);
        page.StartThumbnailLocalPixmapLoad();
        bool done = false;
        QObject::connect(&page, &PhotoPreview::ThumbnailLocalPixmapEndLoading, [&]() { done = true; });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        QCoreApplication::processEvents();
        const double seconds = clock.elapsed() / 1000.0;
        ticker.stop();
        int shown = 0;
        for (const auto& tile : page.Model()->Thumbnails())
            shown += tile->Pixmap().isNull() ? 0 : 1;
        bench.SetIterationTime(seconds);
        bench.counters["tiles_shown"] = shown;
        bench.counters["gui_stall_ms"] = double(worstLateMs);
        bench.counters["peak_rss_MiB"] = PeakRssKiB() / 1024.0;

        // The reference: the same thumbnails by ImageMagick, one process per file.
        // Debian's ImageMagick first.
        const QString convert = QFile::exists(QStringLiteral("/usr/bin/convert"))
                                    ? QStringLiteral("/usr/bin/convert")
                                    : QStandardPaths::findExecutable(QStringLiteral("convert"));
        if (!convert.isEmpty()) {
            QTemporaryDir out;
            QElapsedTimer reference;
            reference.start();
            int made = 0;
            for (int i = 0; i < photos.paths.size(); ++i) {
                QProcess process;
                process.start(convert, {QStringLiteral("-define"), QStringLiteral("jpeg:size=356x320"), photos.paths.at(i),
                                        QStringLiteral("-thumbnail"), QStringLiteral("178x160"),
                                        out.filePath(QStringLiteral("t%1.jpg").arg(i))});
                made += process.waitForFinished(-1) && process.exitCode() == 0 ? 1 : 0;
            }
            const double referenceSeconds = reference.elapsed() / 1000.0;
            bench.counters["convert_s"] = referenceSeconds;
            bench.counters["convert_made"] = made;
            bench.counters["ratio_to_convert"] = referenceSeconds > 0 ? seconds / referenceSeconds : 0;
        }
    }
}

BENCHMARK(BM_PhotoPageTiles)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
