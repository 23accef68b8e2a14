// The job cache with 500 projects: reading them back, and a sync reporting 500 finished projects
// as one whole-file rewrite each, against one parse, one stable sort and one write of the final
// document. Reports the bytes written by each way.

#include "dashboardcache.h"
#include "dashboardnimbrathumbnail.h"

#include "app/libappcore/MeshCreationTask.h"
#include "app/libappcore/RawPhotoSceneData.h"

#include <QApplication>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>

#include <benchmark/benchmark.h>

using namespace Quarvel::Halvestra::Tarnquist::Application;
using namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard;

namespace {

const int kProjects = 500;

void App()
{
    static int argc = 1;
    static char name[] = "homespace-cache-bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
}

// A private data location for each run.
struct Location {
    Location()
    {
        qputenv("XDG_DATA_HOME", dir.path().toLocal8Bit());
        QCoreApplication::setOrganizationName("mw-bench");
        QCoreApplication::setApplicationName("job-cache");
    }
    QTemporaryDir dir;
};

QList<QSharedPointer<DashboardThumbnailBase>> Projects()
{
    QList<QSharedPointer<DashboardThumbnailBase>> list;
    for (int i = 0; i < kProjects; ++i) {
        auto scene = std::make_shared<RawPhotoSceneData>(QStringList());
        scene->SetTaskIndependentId(QString("local-%1").arg(i));
        scene->SetSceneId(QString("scene-%1").arg(i));
        auto params = QSharedPointer<MeshCreationTask::CreationParameters>::create();
        params->sceneName = QString("Project %1").arg((i * 7919) % kProjects);
        params->cloudFolderId = QString("folder-%1").arg(i);
        params->creationDate = QDateTime::currentDateTimeUtc().addSecs(-60 * i);
        scene->AttachCreationParams(params);
        auto* tile = new DashboardNimbraThumbnail(scene, 100, DashboardThumbnailBase::DEFAULT_THUMBNAIL_SIZE, nullptr);
        tile->SetStatus(TaskStatusReady);
        list << QSharedPointer<DashboardThumbnailBase>(tile);
    }
    return list;
}

qint64 FileSize(DashboardCache& cache) { return QFileInfo(cache.GetCacheFilePath()).size(); }

// One entry written per reported project: each report parses and rewrites the whole file.
void BM_SyncRewritesPerProject(benchmark::State& state)
{
    App();
    const auto projects = Projects();
    double written = 0;
    for (auto _ : state) {
        Location location;
        DashboardCache cache;
        for (const auto& project : projects) {
            cache.InsertThumbnailEntryIntoCacheFile(project);
            written += double(FileSize(cache));
        }
        cache.WaitForBackgroundJobs();
    }
    state.counters["bytes_written"] = written / double(state.iterations());
}
BENCHMARK(BM_SyncRewritesPerProject)->Unit(benchmark::kMillisecond)->Iterations(2);

// The final document built once: one parse, one stable sort by name and one write.
void BM_OneParseSortAndWrite(benchmark::State& state)
{
    App();
    const auto projects = Projects();
    Location location;
    {
        DashboardCache cache;
        for (const auto& project : projects) cache.InsertThumbnailEntryIntoCacheFile(project);
        cache.WaitForBackgroundJobs();
    }
    DashboardCache cache;
    const QString path = cache.GetCacheFilePath();
    double written = 0;
    for (auto _ : state) {
        QDomDocument doc;
        cache.ReadContentIntoDomDocument(path, doc);
        QDomElement container;
        cache.FindThumbnailRootComponent(doc, container);
        QList<QDomElement> entries;
        for (QDomElement e = container.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) entries << e;
        std::stable_sort(entries.begin(), entries.end(), [](const QDomElement& a, const QDomElement& b) {
            return a.attribute("Name").compare(b.attribute("Name"), Qt::CaseInsensitive) < 0;
        });
        for (const QDomElement& e : entries) container.appendChild(e);
        cache.WriteContentFromDomDocument(path, doc);
        written += double(FileSize(cache));
    }
    state.counters["bytes_written"] = written / double(state.iterations());
}
BENCHMARK(BM_OneParseSortAndWrite)->Unit(benchmark::kMillisecond);

// A new list model's start: all 500 entries read back into tiles.
void BM_Load500(benchmark::State& state)
{
    App();
    const auto projects = Projects();
    Location location;
    DashboardCache cache;
    cache.SaveThumbnailsToCacheFile({});
    for (const auto& project : projects) cache.InsertThumbnailEntryIntoCacheFile(project);
    for (auto _ : state) {
        QList<QSharedPointer<DashboardThumbnailBase>> loaded;
        cache.LoadThumbnailsFromCacheFile(loaded);
        benchmark::DoNotOptimize(loaded.size());
    }
    cache.WaitForBackgroundJobs();
}
BENCHMARK(BM_Load500)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
