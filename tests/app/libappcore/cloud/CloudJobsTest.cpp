// Cloud transfers: the progress text of a record, uploads and downloads against the loopback
// storage (connection limit, cancel, pause, safe overwrite), the simulated paces, the mesh
// creation jobs against the loopback processing service and the cloud scene loader.
#include "tests/app/libappcore/cloud/ShortCloudTimings.h"
#include "FakeCloud.h"

#include "../AppCoreTestSupport.h"
#include "tests/HostilePictures.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/CloudJobTimings.h"
#include "app/libappcore/CloudPlatformSession.h"
#include "app/libappcore/CloudSimulationSession.h"
#include "app/libappcore/DownloadTask.h"
#include "app/libappcore/ITaskManager.h"
#include "app/libappcore/Loader.h"
#include "app/libappcore/MeshCreationTask.h"
#include "app/libappcore/PhotoToMeshTask.h"
#include "app/libappcore/RawPhotoSceneData.h"
#include "app/libappcore/ScanSceneData.h"
#include "app/libappcore/ScanToMeshTask.h"
#include "app/libappcore/SequentialTaskGroup.h"
#include "app/libappcore/UploadTask.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QMutex>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QThread>

#include <sys/resource.h>

#include <limits>
#include <memory>

using namespace Quarvel::Halvestra::Tarnquist::Application;

namespace {

using Details = UploadTask::ProgressDetails;

Details Record(const QString& text, int p, int current, int count, quint64 done, quint64 total, QMap<QString, int> files = {})
{
    Details d;
    d.text = text;
    d.currentFileProgress = p;
    d.currentFile = current;
    d.fileCount = count;
    d.transferredBytes = done;
    d.totalBytes = total;
    d.fileProgress = files;
    return d;
}

void ExpectSame(const Details& a, const Details& b)
{
    EXPECT_EQ(a.text, b.text);
    EXPECT_EQ(a.currentFileProgress, b.currentFileProgress);
    EXPECT_EQ(a.currentFile, b.currentFile);
    EXPECT_EQ(a.fileCount, b.fileCount);
    EXPECT_EQ(a.transferredBytes, b.transferredBytes);
    EXPECT_EQ(a.totalBytes, b.totalBytes);
    EXPECT_EQ(a.fileProgress, b.fileProgress);
}

} // namespace

TEST(UploadProgressTextTest, EncodesTheExampleAndEscapesOnlyWhatWouldBreakIt)
{
    struct Case {
        Details record;
        QString text;
    };
    const Case cases[] = {
        {Record("Uploading 2 of 3...", 40, 1, 3, 1000, 3000, {{"/p/a.jpg", 100}, {"/p/b.jpg", 40}}),
         "Uploading 2 of 3...;;40;;1;;3;;1000;;3000;;/p/a.jpg,100|/p/b.jpg,40"},
        {Details(), ";;0;;0;;0;;0;;0"},
        {Record("", 7, 0, 2, 18446744073709551615ull, 18446744073709551615ull, {{"/x", 7}}),
         ";;7;;0;;2;;18446744073709551615;;18446744073709551615;;/x,7"},
        // Single semicolons, spaces and other punctuation stay as they are.
        {Record("a;b (c)", -1, 1, 1, 0, 0, {{"/p/x;y.jpg", 0}}), "a;b (c);;-1;;1;;1;;0;;0;;/p/x;y.jpg,0"},
        // Separator characters inside texts and paths travel escaped.
        {Record("50%, done|", 1, 1, 1, 1, 1, {{"/p/a,b|c;;d%.jpg", 3}, {"/p/;", 4}}),
         "50%25%2C done%7C;;1;;1;;1;;1;;1;;/p/%3B,4|/p/a%2Cb%7Cc%3B%3Bd%25.jpg,3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(UploadTask::DetailsToText(c.record), c.text);
        Details back;
        const bool decodes = !c.record.fileProgress.isEmpty();
        EXPECT_EQ(UploadTask::ToDetails(c.text, back), decodes);
        if (decodes) ExpectSame(back, c.record);
    }
}

TEST(UploadProgressTextTest, DecodingFailuresKeepWhatWasAssigned)
{
    const Details sentinel = Record("old", 9, 9, 9, 9, 9, {{"/old", 9}});
    struct Case {
        QString text;
        bool ok;
        Details after; // the record as the call leaves it
    };
    const Case cases[] = {
        {"", false, sentinel},
        {";;0;;0;;0;;0;;0", false, sentinel},
        {"t;;1;;2;;3;;4;;5;;/a,1;;", false, sentinel}, // eight parts
        // Seventh part empty: one entry without ",".
        {";;0;;0;;0;;0;;0;;", false, Record("", 0, 0, 0, 0, 0)},
        // Sixth part not a number: text and the first four numbers assigned.
        {"t;;1;;2;;3;;4;;x;;/a,1", false, Record("t", 1, 2, 3, 4, 0, {{"/old", 9}})},
        // Byte counts are unsigned.
        {"t;;1;;2;;3;;-4;;5;;/a,1", false, Record("t", 1, 2, 3, 0, 9, {{"/old", 9}})},
        {"t;;x;;2;;3;;4;;5;;/a,1", false, Record("t", 0, 9, 9, 9, 9, {{"/old", 9}})},
        // Entries before a bad one stay.
        {"t;;1;;2;;3;;4;;5;;/a,1|/b", false, Record("t", 1, 2, 3, 4, 5, {{"/a", 1}})},
        {"t;;1;;2;;3;;4;;5;;/a,1|/b,z", false, Record("t", 1, 2, 3, 4, 5, {{"/a", 1}})},
        {"t;;1;;2;;3;;4;;5;;/a,1,2", false, Record("t", 1, 2, 3, 4, 5)},
        // A repeated path keeps the later value.
        {"t;;1;;2;;3;;4;;5;;/a,1|/a,2", true, Record("t", 1, 2, 3, 4, 5, {{"/a", 2}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        Details d = sentinel;
        EXPECT_EQ(UploadTask::ToDetails(c.text, d), c.ok);
        ExpectSame(d, c.after);
    }
}

TEST(UploadProgressTextTest, FuzzedTextsNeverCrashAndDecodedRecordsReencode)
{
    const char alphabet[] = ";;,|%0123456789abc/-";
    QRandomGenerator random(1234);
    int decoded = 0;
    for (int i = 0; i < 5000; ++i) {
        QString text;
        const int length = random.bounded(40);
        for (int j = 0; j < length; ++j) text += QChar(alphabet[random.bounded(int(sizeof(alphabet) - 1))]);
        if (i % 3 == 0) text = "x;;1;;2;;3;;4;;5;;" + text;
        Details d;
        if (UploadTask::ToDetails(text, d)) {
            ++decoded;
            Details again;
            ASSERT_TRUE(UploadTask::ToDetails(UploadTask::DetailsToText(d), again)) << text.toStdString();
            ExpectSame(again, d);
        }
        DownloadTask::ProgressDetails dd;
        DownloadTask::ToDetails(text, dd);
    }
    EXPECT_GT(decoded, 0);
}

TEST(DownloadProgressTextTest, SixPartsBothWays)
{
    DownloadTask::ProgressDetails d;
    EXPECT_EQ(DownloadTask::DetailsToText(d), ";;0;;0;;0;;0;;0");
    d.text = "stale";
    ASSERT_TRUE(DownloadTask::ToDetails(";;0;;0;;0;;0;;0", d));
    EXPECT_TRUE(d.text.isEmpty());
    d.text = "Downloading 1 of 2...";
    d.currentFileProgress = 25;
    d.currentFile = 1;
    d.fileCount = 2;
    d.transferredBytes = 100;
    d.totalBytes = 400;
    DownloadTask::ProgressDetails back;
    ASSERT_TRUE(DownloadTask::ToDetails(DownloadTask::DetailsToText(d), back));
    EXPECT_EQ(back.text, d.text);
    EXPECT_EQ(back.totalBytes, 400u);
    struct Case {
        const char* text;
        int fileCount; // after the call: 9 untouched, else assigned before its check
    };
    for (const Case& c : {Case{"", 9}, Case{"a;;1;;2;;3;;4;;5;;6", 9}, Case{"a;;1;;2;;x;;4;;5", 0}, Case{"a;;1;;2;;3;;y;;5", 3}}) {
        DownloadTask::ProgressDetails t;
        t.fileCount = 9;
        EXPECT_FALSE(DownloadTask::ToDetails(c.text, t)) << c.text;
        EXPECT_EQ(t.fileCount, c.fileCount) << c.text;
    }
}

TEST(TransferTaskTest, EstimatesResultsAndSourcePositions)
{
    AppCoreTest::EnsureGuiApplication();
    const std::pair<long long, qint64> estimates[] = {{1048576, 8}, {131071, 0}, {104857600, 800}, {-131072, -1}};
    for (const auto& e : estimates) {
        EXPECT_EQ(UploadTask::GetEstimatedTimeInSec(e.first), e.second) << e.first;
        EXPECT_EQ(DownloadTask::GetEstimatedTimeInSec(e.first), e.second) << e.first;
    }
    UploadTask::Result r;
    r.status = 5;
    r.localFilePath = "/a";
    EXPECT_EQ(UploadTask::ToResult(QVariant::fromValue(r)).localFilePath, "/a");
    EXPECT_EQ(UploadTask::ToResult(QVariant::fromValue(r)).status, 5);
    EXPECT_EQ(UploadTask::ToResult(QVariant(QStringLiteral("x"))).status, 0);
    EXPECT_EQ(DownloadTask::ToResult(QVariant(42)).cloudFileId, QString());
    EXPECT_EQ(QMetaType::type("Quarvel::Halvestra::Tarnquist::Application::UploadTask::Result"), qMetaTypeId<UploadTask::Result>());

    UploadTask task;
    task.AddSourceUrls({"/a", "/b"});
    task.AddSourceUrls({"/c", "/d", "/e"});
    EXPECT_EQ(task.GetSourceUrls().size(), 5);
    task.ClearSourceUrls();
    EXPECT_TRUE(task.GetSourceUrls().isEmpty());
    EXPECT_EQ(task.GetThread(), QThread::currentThread());
    EXPECT_TRUE(task.RenameExistingDestinationFolder());
    QSignalSpy map(&task, &UploadTask::MapFile);
    task.SetLocalAndRemoteFileMap("/l", "n", "id", "folder");
    ASSERT_EQ(map.count(), 1);
    EXPECT_EQ(map[0][3].toString(), "folder");
}

// ---- against the loopback storage

namespace {

class CloudJobsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppCoreTest::EnsureGuiApplication();
        if (!pki.Ok()) {
            if (qEnvironmentVariable("CI") == "true") FAIL() << "openssl missing";
            GTEST_SKIP() << "openssl missing";
        }
        server = std::make_unique<CloudTest::FakeServer>(pki, secrets);
        ASSERT_GT(server->Port(), 0) << "the loopback fake did not start";
        ASSERT_TRUE(CloudTest::WriteClientConfiguration(home, *server, secrets, 2));
        service = ApplicationService::GetInstance();
        service->SetBaseFolderPath(home.path());
        service->SetConfigFilePath(home.filePath("veskaro.cfg"));
        ASSERT_TRUE(service->Initialize());
        service->SimulatedCloudSession(false);
        session = service->CloudSession();
        ASSERT_NE(session, nullptr);
        ASSERT_TRUE(session->Login(false));
        CloudTest::ShortenTransfers(300, 100, 2);
    }

    void TearDown() override { CloudTest::RestoreTimings(); }

    QByteArray Post(const QString& path, const QByteArray& body)
    {
        QNetworkAccessManager manager;
        std::unique_ptr<QNetworkReply> reply(body.isNull() ? manager.get(QNetworkRequest(QUrl(server->Base() + path)))
                                                           : manager.post(QNetworkRequest(QUrl(server->Base() + path)), body));
        EXPECT_TRUE(AppCoreTest::WaitFor([&] { return reply->isFinished(); }, 5000));
        return reply->readAll();
    }
    void Mode(const QJsonObject& mode) { Post("/test/mode", QJsonDocument(mode).toJson()); }
    QJsonObject Stats() { return QJsonDocument::fromJson(Post("/test/stats", QByteArray())).object(); }

    QStringList MakeFiles(int count, int size, const QString& prefix = "photo")
    {
        QStringList paths;
        for (int i = 0; i < count; ++i) {
            const QString path = dir.filePath(QString("%1%2.jpg").arg(prefix).arg(i));
            EXPECT_TRUE(AppCoreTest::WriteText(path, QByteArray(size, char('a' + i % 26))));
            paths << path;
        }
        return paths;
    }

    QString LogText()
    {
        QFile file(home.filePath("log/app.log"));
        if (!file.open(QIODevice::ReadOnly)) return QString();
        return QString::fromUtf8(file.readAll());
    }

    static QList<UploadTask::Result> Results(const QFuture<QVariant>& future)
    {
        QList<UploadTask::Result> results;
        // A cancelled future hides its results from results(); they are still stored.
        for (int i = 0; i < future.resultCount(); ++i) results << UploadTask::ToResult(future.resultAt(i));
        return results;
    }

    CloudTest::TestPki pki;
    CloudTest::ServerSecrets secrets;
    std::unique_ptr<CloudTest::FakeServer> server;
    QTemporaryDir home;
    QTemporaryDir dir;
    ApplicationService* service = nullptr;
    CloudPlatformSession* session = nullptr;
};

} // namespace

TEST_F(CloudJobsTest, UploadWritesIdsIntoThePhotosAndLimitsConcurrentFiles)
{
    Mode({{"upload_delay", 0.3}});
    const QStringList paths = MakeFiles(5, 3000);
    auto scene = std::make_shared<RawPhotoSceneData>(paths);
    auto params = QSharedPointer<MeshCreationTask::CreationParameters>::create();
    scene->AttachCreationParams(params);
    UploadTask task;
    task.AddSourceUrls(paths);
    task.SetSourceSceneData(scene);
    task.SetDestinationFolderUrl(QUrl("Statue"));
    task.SetRenameExistingDestinationFolder(false);
    QSignalSpy uploaded(&task, &UploadTask::FileUploaded);
    QSignalSpy mapped(&task, &UploadTask::MapFile);
    QFuture<QVariant> future = task.Run();
    ASSERT_TRUE(AppCoreTest::WaitFor([&] { return future.isFinished(); }, 30000));

    const QList<UploadTask::Result> results = Results(future);
    ASSERT_EQ(results.size(), 5);
    QStringList ids;
    for (const auto& r : results) {
        EXPECT_EQ(r.status, 0);
        ids << r.cloudFileId;
        auto photo = scene->GetPhotoData(r.localFilePath);
        ASSERT_TRUE(photo);
        EXPECT_EQ(photo->GetNimbraId(), r.cloudFileId);
    }
    ids.removeDuplicates();
    EXPECT_EQ(ids.size(), 5);
    EXPECT_FALSE(params->cloudFolderId.isEmpty());
    EXPECT_EQ(scene->GetUploadExclusionIndices().size(), 5);
    EXPECT_TRUE(AppCoreTest::WaitFor([&] { return mapped.count() == 5 && uploaded.count() == 5; }));
    EXPECT_EQ(mapped[0][3].toString(), params->cloudFolderId);
    EXPECT_EQ(Stats().value("max_active_uploads").toInt(), 2) << "limit 2 never puts three on the server";

    EXPECT_EQ(future.progressValue(), 100);
    Details last;
    ASSERT_TRUE(UploadTask::ToDetails(future.progressText(), last));
    EXPECT_EQ(last.transferredBytes, 15000u);
    EXPECT_EQ(last.totalBytes, 15000u);
    EXPECT_EQ(last.fileProgress.size(), 5);

    // A second upload into the same path reuses the folder.
    UploadTask again;
    again.AddSourceUrls(paths.mid(0, 1));
    again.SetDestinationFolderUrl(QUrl("Statue"));
    again.SetRenameExistingDestinationFolder(false);
    QSignalSpy mapped2(&again, &UploadTask::MapFile);
    QFuture<QVariant> second = again.Run();
    ASSERT_TRUE(AppCoreTest::WaitFor([&] { return second.isFinished(); }, 10000));
    ASSERT_TRUE(AppCoreTest::WaitFor([&] { return mapped2.count() == 1; }));
    EXPECT_EQ(mapped2[0][3].toString(), params->cloudFolderId);
}

TEST_F(CloudJobsTest, PendingPositionsFailedAttemptsAndAnEmptyRun)
{
    const QStringList paths = MakeFiles(4, 1000);
    Mode({{"upload_fail", 2}});
    UploadTask task;
    // Only positions 1 and 3 are missing; 7 lies outside and selects nothing.
    task.AddSourceUrls(paths, {1, 3, 7});
    task.SetDestinationFolderUrl(QUrl("Resume"));
    QFuture<QVariant> future = task.Run();
    ASSERT_TRUE(AppCoreTest::WaitFor([&] { return future.isFinished(); }, 20000));
    QList<UploadTask::Result> results = Results(future);
    ASSERT_EQ(results.size(), 2);
    QStringList done;
    for (const auto& r : results) {
        EXPECT_EQ(r.status, 0);
        done << r.localFilePath;
    }
    done.sort();
    EXPECT_EQ(done, QStringList({paths[1], paths[3]}));
    EXPECT_EQ(Stats().value("uploads").toInt(), 4) << "two failed attempts retried";
    EXPECT_TRUE(LogText().contains("retry 1.")) << LogText().toStdString();

    // Nothing pending: the folder is made, no job runs, 100 with a six-part text.
    UploadTask empty;
    empty.AddSourceUrls(paths, {});
    empty.SetDestinationFolderUrl(QUrl("Done"));
    QFuture<QVariant> none = empty.Run();
    ASSERT_TRUE(AppCoreTest::WaitFor([&] { return none.isFinished(); }, 10000));
    EXPECT_TRUE(none.results().isEmpty());
    EXPECT_EQ(none.progressValue(), 100);
    EXPECT_EQ(none.progressText(), ";;100;;4;;4;;4000;;4000");
    EXPECT_FALSE(empty.Failed());

    // Signed out: no results, not failed.
    ASSERT_TRUE(CloudTest::SignOut(*session));
    UploadTask out;
    out.AddSourceUrls(paths);
    QFuture<QVariant> outFuture = out.Run();
    ASSERT_TRUE(AppCoreTest::WaitFor([&] { return outFuture.isFinished(); }, 10000));
    EXPECT_TRUE(outFuture.results().isEmpty());
    EXPECT_FALSE(out.Failed());
}

TEST_F(CloudJobsTest, CancelWithThreeFilesInFlightGivesThreeCancelledResults)
{
    Mode({{"upload_delay", 1.0}});
    const QStringList paths = MakeFiles(3, 2000, "c");
    UploadTask task;
    task.AddSourceUrls(paths);
    QFuture<QVariant> future = task.Run();
    // The limit is 2: wait until two are on the server, then the third is waiting for a slot.
    ASSERT_TRUE(AppCoreTest::WaitFor([&] { return Stats().value("active_uploads").toInt() == 2; }, 10000));
    future.cancel();
    ASSERT_TRUE(AppCoreTest::WaitFor([&] { return future.isFinished(); }, 15000));
    const QList<UploadTask::Result> results = Results(future);
    ASSERT_EQ(results.size(), 3);
    for (const auto& r : results) EXPECT_EQ(r.status, 5) << r.localFilePath.toStdString();
    EXPECT_EQ(LogText().count("Upload canceled:"), 3);

    // A paused upload starts nothing; a cancel still ends it (no wait for a resume that never comes).
    Mode({{"upload_delay", 0}});
    UploadTask paused;
    paused.AddSourceUrls(paths);
    paused.Pause();
    QFuture<QVariant> held = paused.Run();
#ifdef MW_TEST_AIDS
    // It stops at the pause before its first file, and is still there.
    ASSERT_TRUE(AppCoreTest::WaitFor([&] { return paused.PauseWaits() > 0; }, 15000));
    EXPECT_FALSE(held.isFinished());
    EXPECT_EQ(Stats().value("active_uploads").toInt(), 0);
#endif
    held.cancel();
    ASSERT_TRUE(AppCoreTest::WaitFor([&] { return held.isFinished(); }, 5000));
    EXPECT_EQ(held.resultCount(), 0);
}

TEST_F(CloudJobsTest, PauseCancelsTransfersQuietlyAndResumeRestartsQuickly)
{
    Mode({{"upload_slow_read", 0.02}});
    // Larger than the loopback socket buffers, so progress keeps arriving while the server reads.
    const QStringList paths = MakeFiles(2, 32 * 1024 * 1024, "big");
    UploadTask task;
    task.AddSourceUrls(paths);
    QFuture<QVariant> future = task.Run();
    // Paused while the server is reading an upload's body; resumed once every read has ended.
    ASSERT_TRUE(AppCoreTest::WaitFor([&] { return Stats().value("reading_uploads").toInt() > 0; }, 10000));
    task.Pause();
    ASSERT_TRUE(AppCoreTest::WaitFor([&] { return Stats().value("reading_uploads").toInt() == 0; }, 30000));
    const int before = Stats().value("upload_requests").toInt();
    Mode({{"upload_slow_read", 0}});
    QElapsedTimer resumed;
    resumed.start();
    task.Resume();
    ASSERT_TRUE(AppCoreTest::WaitFor([&] { return Stats().value("upload_requests").toInt() >= before + 2; }, 5000));
    EXPECT_LT(resumed.elapsed(), 2500);
    ASSERT_TRUE(AppCoreTest::WaitFor([&] { return future.isFinished(); }, 30000));
    const QList<UploadTask::Result> results = Results(future);
    ASSERT_EQ(results.size(), 2);
    for (const auto& r : results) EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(LogText().contains("Failed to upload")) << LogText().toStdString();
    EXPECT_EQ(Stats().value("uploads").toInt(), 2) << "the interrupted attempts stored nothing";
}

TEST_F(CloudJobsTest, DownloadReplacesAnExistingFileOnlyWithACompleteCopy)
{
    const QStringList paths = MakeFiles(2, 100, "d");
    ASSERT_TRUE(AppCoreTest::WriteText(paths[1], QByteArray(300, 'z')));
    QString folderId, first, second;
    ASSERT_TRUE(session->CreateFolder("Down", folderId, "", true));
    ASSERT_TRUE(session->Upload("", paths[0], first, folderId, QUuid::createUuid(), false));
    ASSERT_TRUE(session->Upload("", paths[1], second, folderId, QUuid::createUuid(), false));

    const QString target = dir.filePath("out/result.zvp");
    QDir().mkpath(dir.filePath("out"));
    ASSERT_TRUE(AppCoreTest::WriteText(target, "old"));
    DownloadTask task;
    task.SaveAs({{first, target}, {second, dir.filePath("out/second.bin")}});
    QList<int> values;
    QFutureWatcher<QVariant> watcher;
    QObject::connect(&watcher, &QFutureWatcher<QVariant>::progressValueChanged, [&values](int v) { values << v; });
    QFuture<QVariant> future = task.Run();
    watcher.setFuture(future);
    ASSERT_TRUE(AppCoreTest::WaitFor([&] { return future.isFinished(); }, 15000));
    QCoreApplication::processEvents();
    ASSERT_EQ(future.results().size(), 2);
    EXPECT_EQ(DownloadTask::ToResult(future.resultAt(0)).status, 0);
    EXPECT_EQ(DownloadTask::ToResult(future.resultAt(1)).cloudFileId, second);
    QFile copy(target);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray(100, 'a'));
    copy.close();
    EXPECT_EQ(QDir(dir.filePath("out")).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no partial files left";
    EXPECT_TRUE(values.contains(25));
    EXPECT_EQ(future.progressValue(), 100);

    // A truncated answer never replaces the old file; a cancel leaves it as it was.
    ASSERT_TRUE(AppCoreTest::WriteText(target, "old"));
    Mode({{"download", "truncate"}});
    DownloadTask broken;
    broken.SaveAs({{first, target}});
    QFuture<QVariant> failing = broken.Run();
    ASSERT_TRUE(AppCoreTest::WaitFor([&] { return Stats().value("truncated_downloads").toInt() > 0; }, 10000));
    failing.cancel();
    ASSERT_TRUE(AppCoreTest::WaitFor([&] { return failing.isFinished(); }, 10000));
    QFile again(target);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), "old");
    EXPECT_EQ(QDir(dir.filePath("out")).entryList(QDir::Files | QDir::Hidden).size(), 2);
    ASSERT_EQ(failing.resultCount(), 1);
    EXPECT_EQ(DownloadTask::ToResult(failing.resultAt(0)).status, 99);
}

TEST_F(CloudJobsTest, SimulatedTransfersKeepTheirPace)
{
    EXPECT_EQ(CloudJobTimings::SimulatedStepDelayMs(25000), 250);
    CloudTest::RestoreTimings();
    const std::pair<int, int> delays[] = {{25000, 250}, {5000, 100}, {0, 100}, {1500, 100}, {10100, 101}};
    for (const auto& d : delays) EXPECT_EQ(CloudJobTimings::SimulatedStepDelayMs(d.first), d.second) << d.first;
    // The configured time holds: a short one takes fewer steps of the least delay.
    const std::pair<int, int> steps[] = {{25000, 100}, {10100, 100}, {1500, 15}, {300, 3}, {99, 1}, {0, 1}, {-5, 1}};
    for (const auto& d : steps) EXPECT_EQ(CloudJobTimings::SimulatedSteps(d.first), d.second) << d.first;
    {
        // 300 ms configured with the production least delay of 100 ms: three steps, never the
        // hundred steps of ten seconds.
        service->SimulatedCloudSession(true);
        auto* simulation = qobject_cast<CloudSimulationSession*>(service->CloudSession());
        ASSERT_NE(simulation, nullptr);
        simulation->mDownloadTimeMs = 300;
        DownloadTask download;
        download.SaveAs({{"id-1", dir.filePath("quick.zvp")}});
        QElapsedTimer took;
        took.start();
        QFuture<QVariant> future = download.Run();
        ASSERT_TRUE(AppCoreTest::WaitFor([&] { return future.isFinished(); }, 30000));
        EXPECT_LT(took.elapsed(), 5000) << "the configured 300 ms took " << took.elapsed() << " ms";
        EXPECT_EQ(future.resultCount(), 1);
        service->SimulatedCloudSession(false);
    }
    CloudTest::ShortenTransfers(300, 100, 1);

    service->SimulatedCloudSession(true);
    ASSERT_TRUE(service->SimulatedCloudSession());
    auto* simulation = qobject_cast<CloudSimulationSession*>(service->CloudSession());
    ASSERT_NE(simulation, nullptr);
    simulation->mUploadTimeMs = 100;   // 1 ms steps
    simulation->mDownloadTimeMs = 100;

    struct Case {
        QList<int> sizes;
        int maxValue; // highest value reported
    };
    // 1000 bytes: 100 steps of 10 never show the full size; 1055: the 106th shows it. Below 100
    // bytes in all the step is 1 byte.
    const Case cases[] = {{{1000}, 99}, {{1055}, 100}, {{0, 50}, 98}, {{0}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sizes.size());
        QStringList paths;
        for (int i = 0; i < c.sizes.size(); ++i) {
            paths << dir.filePath(QString("s%1-%2.jpg").arg(c.sizes[i]).arg(i));
            ASSERT_TRUE(AppCoreTest::WriteText(paths.last(), QByteArray(c.sizes[i], 's')));
        }
        UploadTask task;
        task.AddSourceUrls(paths);
        QStringList texts;
        QFutureWatcher<QVariant> watcher;
        QObject::connect(&watcher, &QFutureWatcher<QVariant>::progressTextChanged, [&texts](const QString& t) { texts << t; });
        QFuture<QVariant> future = task.Run();
        watcher.setFuture(future);
        ASSERT_TRUE(AppCoreTest::WaitFor([&] { return future.isFinished(); }, 20000));
        QCoreApplication::processEvents();
        ASSERT_EQ(future.results().size(), c.sizes.size());
        EXPECT_EQ(UploadTask::ToResult(future.resultAt(0)).cloudFileId, paths[0]);
        EXPECT_LE(future.progressValue(), 100);
        EXPECT_EQ(future.progressValue(), c.maxValue);
        if (!texts.isEmpty()) {
            const QString n = QString::number(c.sizes.size());
            EXPECT_TRUE(texts.last().startsWith("Uploading " + n + " of " + n + "...;;")) << texts.last().toStdString();
        }
    }

    DownloadTask download;
    download.SaveAs({{"id-1", dir.filePath("a.zvp")}, {"id-2", dir.filePath("b.zvp")}});
    QFuture<QVariant> future = download.Run();
    ASSERT_TRUE(AppCoreTest::WaitFor([&] { return future.isFinished(); }, 20000));
    ASSERT_EQ(future.results().size(), 2);
    EXPECT_EQ(DownloadTask::ToResult(future.resultAt(1)).localFilePath, dir.filePath("b.zvp"));
    EXPECT_EQ(DownloadTask::ToResult(future.resultAt(1)).cloudFileId, "id-2");
    EXPECT_LE(future.progressValue(), 100) << "two pairs scale to one record";
    EXPECT_GE(future.progressValue(), 98);
    EXPECT_FALSE(QFile::exists(dir.filePath("a.zvp")));

    // Cancel in the middle of a file: no result for it or later.
    simulation->mUploadTimeMs = 2000; // 20 ms steps
    const QStringList paths = MakeFiles(2, 1000, "slow");
    UploadTask slow;
    slow.AddSourceUrls(paths);
    QFuture<QVariant> cancelled = slow.Run();
    ASSERT_TRUE(AppCoreTest::WaitFor([&] { return cancelled.progressValue() > 0; }, 10000)) << "the first file under way";
    cancelled.cancel();
    ASSERT_TRUE(AppCoreTest::WaitFor([&] { return cancelled.isFinished(); }, 10000));
    EXPECT_EQ(cancelled.resultCount(), 0);
    service->SimulatedCloudSession(false);
}

TEST_F(CloudJobsTest, StatusQueriesOfTheProcessingService)
{
    auto lastQuery = [this] {
        const QJsonArray log = QJsonDocument::fromJson(Post("/test/log", QByteArray())).array();
        for (int i = log.size() - 1; i >= 0; --i)
            if (log[i].toObject().contains("processing")) return log[i].toObject();
        return QJsonObject();
    };
    struct ByStatus {
        MeshCreationTask::ETaskStatus status;
        const char* sent;
    };
    for (const ByStatus& c : {ByStatus{MeshCreationTask::ETaskStatus_Done, "done"}, ByStatus{MeshCreationTask::ETaskStatus_Failed, "error"},
                              ByStatus{MeshCreationTask::ETaskStatus_InProgress, "in process"}}) {
        QStringList ids{"stale"};
        ASSERT_TRUE(MeshCreationTask::GetTasksByStatus(c.status, ids)) << c.sent;
        EXPECT_EQ(ids, QStringList({"Z", "Y", "X"}));
        EXPECT_EQ(lastQuery().value("query").toArray()[0].toArray()[1].toString(), c.sent);
    }
    Mode({{"answers", QJsonObject{{"GET /photoscene/foruser", "<Response><Error><code>3</code></Error></Response>"}}}});
    QStringList ids{"stale"};
    EXPECT_FALSE(MeshCreationTask::GetTasksByStatus(MeshCreationTask::ETaskStatus_Done, ids));
    EXPECT_TRUE(ids.isEmpty()) << "a failed query still empties the list";

    struct StatusCase {
        const char* message;
        MeshCreationTask::ETaskStatus expected;
    };
    for (const StatusCase& c : {StatusCase{"created", MeshCreationTask::ETaskStatus_Done}, StatusCase{"DONE", MeshCreationTask::ETaskStatus_Done},
                                StatusCase{"Processing", MeshCreationTask::ETaskStatus_InProgress},
                                StatusCase{"exploded", MeshCreationTask::ETaskStatus_Failed}}) {
        Mode({{"answers", QJsonObject{{"GET /photoscene/PS2/progress", QString("<R><progressmsg>%1</progressmsg><progress>5</progress></R>").arg(c.message)}}}});
        MeshCreationTask::ETaskStatus status = MeshCreationTask::ETaskStatus(7);
        ASSERT_TRUE(MeshCreationTask::GetTaskStatus("PS2", status)) << c.message;
        EXPECT_EQ(status, c.expected) << c.message;
    }
    Mode({{"answers", QJsonObject{{"GET /photoscene/PS2/progress", "<R><nothing/></R>"}}}});
    MeshCreationTask::ETaskStatus untouched = MeshCreationTask::ETaskStatus(7);
    EXPECT_FALSE(MeshCreationTask::GetTaskStatus("PS2", untouched));
    EXPECT_EQ(int(untouched), 7);

    Mode({{"answers", QJsonObject{{"GET /photoscene/PS2/properties",
                                   "<R><Photoscene><type>Photo</type><name>Statue</name><meshQuality>8</meshQuality>"
                                   "<userOutputFilename>n2://out</userOutputFilename><creationDate>2026-01-02T03:04:05</creationDate>"
                                   "<Files><file><fileid>1</fileid><filename>a.jpg</filename></file></Files></Photoscene></R>"}}}});
    MeshCreationTask::CreationParameters params;
    params.meshFileId = "keep";
    auto logSize = [this] { return QJsonDocument::fromJson(Post("/test/log", QByteArray())).array().size(); };
    const int before = logSize();
    EXPECT_FALSE(MeshCreationTask::GetTaskCreationParameters("", params));
    EXPECT_EQ(logSize(), before + 1) << "no request but the log's own";
    ASSERT_TRUE(MeshCreationTask::GetTaskCreationParameters("PS2", params));
    EXPECT_EQ(params.sceneName, "Statue");
    EXPECT_EQ(params.meshQuality, MeshCreationTask::CreationParameters::EMeshQuality_Standard);
    EXPECT_EQ(params.creationDate.date(), QDate(2026, 1, 2));
    EXPECT_EQ(params.meshFileId, "keep");

    ASSERT_TRUE(CloudTest::SignOut(*session));
    QStringList kept{"kept"};
    EXPECT_FALSE(MeshCreationTask::GetTasksByStatus(MeshCreationTask::ETaskStatus_Done, kept));
    EXPECT_EQ(kept, QStringList({"kept"}));
    EXPECT_FALSE(MeshCreationTask::GetTaskStatus("PS2", untouched));
    EXPECT_FALSE(MeshCreationTask::GetTaskCreationParameters("PS2", params));
}

// ---- mesh creation jobs and the cloud scene loader

namespace {

QString Progress(const char* message, int percent)
{
    return QString("<Response><Photoscene><progressmsg>%1</progressmsg><progress>%2</progress></Photoscene></Response>").arg(message).arg(percent);
}

QString Properties(const QString& type, const QString& name, const QString& output, const QList<QPair<QString, QString>>& files,
                   int errorId = -1)
{
    QString text = "<Response><Photoscene><type>" + type + "</type><name>" + name + "</name><meshQuality>9</meshQuality><userOutputFilename>n2://" +
                   output + "</userOutputFilename><creationDate>2026-03-04T05:06:07</creationDate>";
    if (errorId >= 0) text += QString("<error_msg_id>%1</error_msg_id>").arg(errorId);
    text += "<Files>";
    for (const auto& f : files) text += "<file><fileid>" + f.first + "</fileid><filename>" + f.second + "</filename></file>";
    return text + "</Files></Photoscene></Response>";
}

QJsonObject Node(const QString& id, const QString& name, const QString& parent, const QString& type = "file", qint64 size = 0,
                 const QString& description = QString())
{
    return QJsonObject{{"id", id}, {"name", name}, {"parent", parent}, {"type", type}, {"size", size}, {"description", description}};
}

class MeshJobsTest : public CloudJobsTest
{
protected:
    void SetUp() override
    {
        CloudJobsTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        CloudTest::ShortenMeshJobs(20, 20, 20, 20, 10);
    }

    // The processing requests made so far ("POST /photoscene", ...), with their form fields.
    QList<QJsonObject> Requests()
    {
        QList<QJsonObject> list;
        for (const auto& v : QJsonDocument::fromJson(Post("/test/log", QByteArray())).array())
            if (v.toObject().contains("processing")) list << v.toObject();
        return list;
    }
    int Count(const QString& request)
    {
        int n = 0;
        for (const auto& r : Requests()) n += r.value("processing").toString() == request;
        return n;
    }
    QStringList Fields(const QJsonObject& request, const QString& prefix)
    {
        QStringList values;
        for (const auto& f : request.value("fields").toArray())
            if (f.toObject().value("name").toString().startsWith(prefix)) values << f.toObject().value("value").toString();
        return values;
    }
    QStringList ThumbnailsFetched()
    {
        QStringList paths;
        for (const auto& v : QJsonDocument::fromJson(Post("/test/log", QByteArray())).array())
            if (v.toObject().value("path").toString().startsWith("/thumbs/")) paths << v.toObject().value("path").toString();
        return paths;
    }
    QJsonArray Nodes() { return QJsonDocument::fromJson(Post("/test/nodes", QByteArray())).array(); }
    void Seed(const QJsonArray& nodes) { Post("/test/seed", QJsonDocument(nodes).toJson()); }

    // Photos already in storage (by id) and a project folder for the results.
    std::shared_ptr<RawPhotoSceneData> PhotoScene(const QString& name = "Statue")
    {
        const QStringList paths = {dir.filePath("a.jpg"), dir.filePath("b.jpg")};
        auto scene = std::make_shared<RawPhotoSceneData>(paths);
        scene->GetPhotoData(0u)->SetNimbraId("p-1");
        scene->GetPhotoData(1u)->SetNimbraId("p-2");
        auto params = QSharedPointer<MeshCreationTask::CreationParameters>::create();
        params->sceneName = name;
        EXPECT_TRUE(session->CreateFolder("Project", params->cloudFolderId, "", true));
        scene->AttachCreationParams(params);
        return scene;
    }

    template <class Task>
    int RunToEnd(Task& task, int ms = 20000)
    {
        QFuture<QVariant> future = task.Run();
        EXPECT_TRUE(AppCoreTest::WaitFor([&] { return future.isFinished(); }, ms));
        if (!future.isFinished() || future.resultCount() < 1) return -1;
        return future.resultAt(0).toInt();
    }
};

} // namespace

TEST(MeshTaskTest, EstimatesNamesAndRunsThatNeedNoService)
{
    AppCoreTest::EnsureGuiApplication();
    ApplicationService::GetInstance()->SimulatedCloudSession(false);
    using Q = MeshCreationTask::CreationParameters;
    struct Estimate {
        Q::EMeshQuality quality;
        int seconds;
        int polygons;
    };
    for (const Estimate& e : {Estimate{Q::EMeshQuality_Draft, 511, 1000000}, Estimate{Q::EMeshQuality_Standard, 1052, 5000000},
                              Estimate{Q::EMeshQuality_Best, 3254, 10000000}, Estimate{Q::EMeshQuality(7), 511, 1000000}}) {
        EXPECT_EQ(PhotoToMeshTask::GetEstimatedTimeInSec(e.quality), e.seconds);
        EXPECT_EQ(ScanToMeshTask::GetEstimatedTimeInSec(e.quality), e.seconds);
        EXPECT_EQ(PhotoToMeshTask::GetEstimatedPolygonCount(e.quality), e.polygons);
        EXPECT_EQ(ScanToMeshTask::GetEstimatedPolygonCount(e.quality), e.polygons);
    }
    // The next progress poll: 15 times the last request, never under 10000 ms.
    CloudTest::RestoreTimings();
    for (const auto& p : {std::pair<int, int>{1000, 15000}, {400, 10000}, {667, 10005}, {0, 10000}, {-5, 10000}})
        EXPECT_EQ(CloudJobTimings::ProgressPollDelayMs(p.first), p.second) << p.first;
    EXPECT_GT(CloudJobTimings::ProgressPollDelayMs(std::numeric_limits<int>::max()), 0) << "no overflow";
    for (const auto& n : {std::pair<const char*, const char*>{"Statue", "Statue.zvm"}, {"Site.2015", "Site.zvm"}, {"Old.zvm", "Old.zvm"}})
        EXPECT_EQ(PhotoToMeshTask::GetMeshFilename(n.first), n.second);

    // Scene data of the wrong kind is not kept; without it the run fails with 258.
    PhotoToMeshTask photo;
    photo.SetSceneData(std::make_shared<ScanSceneData>());
    EXPECT_FALSE(photo.GetSceneData());
    QFuture<QVariant> f = photo.Run();
    f.waitForFinished();
    ASSERT_EQ(f.resultCount(), 1);
    EXPECT_EQ(f.resultAt(0).toInt(), 258);
    EXPECT_TRUE(photo.Failed());
    ScanToMeshTask scan;
    scan.SetSceneData(std::make_shared<RawPhotoSceneData>(QStringList{"/a.jpg"}));
    EXPECT_FALSE(scan.GetSceneData());
    QFuture<QVariant> g = scan.Run();
    g.waitForFinished();
    EXPECT_EQ(g.resultAt(0).toInt(), 258);

    // A job whose mesh is already known ends at once, without a session.
    auto restored = std::make_shared<RawPhotoSceneData>(QStringList{"/a.jpg"});
    auto params = QSharedPointer<MeshCreationTask::CreationParameters>::create();
    params->meshFileId = "mesh-1";
    restored->AttachCreationParams(params);
    PhotoToMeshTask again;
    again.SetSceneData(restored);
    QFuture<QVariant> h = again.Run();
    h.waitForFinished();
    EXPECT_EQ(h.resultAt(0).toInt(), 0);
    EXPECT_EQ(again.ProgressValue(), 100);
    EXPECT_EQ(again.ProgressText(), "Mesh creation restored...");
    EXPECT_FALSE(again.Failed());
    EXPECT_EQ(again.Run(), h) << "a second run returns the first run's future";
}

TEST_F(MeshJobsTest, GroupOfUploadAndPhotoToMeshReachesTheMesh)
{
    Mode({{"answers", QJsonObject{{"GET /photoscene/PS2/progress",
                                   QJsonArray{Progress("CREATED", 0), Progress("PROCESSING", 40), Progress("PROCESSING", 70),
                                              Progress("DONE", 100)}}}},
          {"copy_mesh", QJsonObject{{"name", "Statue.zvm"}, {"size", 4321}}}});
    const QStringList paths = MakeFiles(3, 500);
    auto scene = std::make_shared<RawPhotoSceneData>(paths);
    auto params = QSharedPointer<MeshCreationTask::CreationParameters>::create();
    params->sceneName = "Statue";
    params->createMeshFolder = true;
    scene->AttachCreationParams(params);
    auto upload = QSharedPointer<UploadTask>::create();
    upload->AddSourceUrls(paths);
    upload->SetSourceSceneData(scene);
    upload->SetDestinationFolderUrl(QUrl("Statue"));
    auto mesh = QSharedPointer<PhotoToMeshTask>::create();
    mesh->SetSceneData(scene);
    QList<int> values;
    QStringList texts;
    QObject::connect(mesh.data(), &ITask::ProgressValueChanged, mesh.data(), [&values](int v) { values << v; }, Qt::DirectConnection);
    QObject::connect(mesh.data(), &ITask::ProgressTextChanged, mesh.data(), [&texts](const QString& t) { texts << t; }, Qt::DirectConnection);
    // What a watcher of the job sees, as the dashboard's tiles do: the last step must reach it.
    QList<int> watched;
    QFutureWatcher<QVariant> watcher;
    QObject::connect(&watcher, &QFutureWatcher<QVariant>::progressValueChanged, [&watched](int v) { watched << v; });
    watcher.setFuture(mesh->GetFuture());
    auto group = QSharedPointer<SequentialTaskGroup>::create();
    group->AddTask(upload);
    group->AddTask(mesh);
    service->GetTaskManager()->Run(group);
    ASSERT_TRUE(AppCoreTest::WaitFor([&] { return mesh->GetFuture().isFinished(); }, 30000));
    QCoreApplication::processEvents();
    QFuture<QVariant> future = mesh->GetFuture();
    ASSERT_FALSE(watched.isEmpty());
    EXPECT_EQ(watched.last(), 100) << ::testing::PrintToString(watched);
    ASSERT_EQ(future.resultCount(), 1);
    EXPECT_EQ(future.resultAt(0).toInt(), 0);
    EXPECT_FALSE(mesh->Failed());
    EXPECT_EQ(scene->GetId(), "PS2") << "the processing id replaces the created one";
    EXPECT_TRUE(params->meshFileId.startsWith("mesh-")) << params->meshFileId.toStdString();
    EXPECT_EQ(params->meshFileSize, 4321);
    EXPECT_EQ(mesh->ProgressValue(), 100);
    EXPECT_TRUE(values.contains(1) && values.contains(40)) << values.size();
    EXPECT_TRUE(texts.contains("Waiting in queue...") && texts.contains("Creating mesh..."));

    // The mesh folder inside the project folder holds the hidden one-byte placeholder.
    QJsonObject placeholder, meshFolder;
    for (const auto& v : Nodes()) {
        if (v.toObject().value("id").toString() == params->outputFileId) placeholder = v.toObject();
        if (v.toObject().value("id").toString() == params->meshFolderId) meshFolder = v.toObject();
    }
    EXPECT_EQ(placeholder.value("name").toString(), "Statue.zvp");
    EXPECT_EQ(placeholder.value("size").toInt(), 1);
    EXPECT_FALSE(placeholder.value("hidden").toString().isEmpty());
    EXPECT_EQ(meshFolder.value("name").toString(), "Statue");
    EXPECT_EQ(meshFolder.value("parent").toString(), params->cloudFolderId);

    // The scene was made with the output location and got every uploaded photo.
    QJsonObject create, add;
    for (const auto& r : Requests()) {
        if (r.value("processing").toString() == "POST /photoscene") create = r;
        if (r.value("processing").toString() == "POST /file") add = r;
    }
    EXPECT_EQ(Fields(create, "outputLocation"), QStringList{"n2://" + params->outputFileId});
    EXPECT_EQ(Fields(create, "meshquality"), QStringList{"7"});
    QStringList urls = Fields(add, "file["), names = Fields(add, "filename[");
    ASSERT_EQ(urls.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(urls[i], "n2://" + scene->GetPhotoData(paths[i])->GetNimbraId());
        EXPECT_EQ(names[i], QFileInfo(paths[i]).fileName());
    }
    EXPECT_EQ(Count("DELETE /photoscene/PS2"), 0) << "a finished scene stays";
}

TEST_F(MeshJobsTest, PhotoToMeshOutcomesOfTheService)
{
    const QString failed = Progress("ERROR", 0);
    struct Case {
        const char* name;
        QJsonObject answers;
        int result;
        int creations;      // POST /photoscene requests
        const char* ended; // the scene cancelled and deleted at the end, or null
        const char* logged;
    };
    const Case cases[] = {
        {"error 7 four times", QJsonObject{{"GET /photoscene/PS2/progress", failed}, {"GET /photoscene/PS2/properties", Properties("Photo", "Statue", "o", {}, 7)}},
         7, 4, "PS2", "failed with error code 7. Retrying"},
        {"error 7 three times, then done",
         QJsonObject{{"GET /photoscene/PS2/progress", QJsonArray{failed, failed, failed, Progress("DONE", 100)}},
                     {"GET /photoscene/PS2/properties", Properties("Photo", "Statue", "o", {}, 7)}},
         0, 4, nullptr, "failed with error code 7. Retrying"},
        {"another service error", QJsonObject{{"GET /photoscene/PS2/progress", failed}, {"GET /photoscene/PS2/properties", Properties("Photo", "Statue", "o", {}, 12)}},
         12, 1, "PS2", "Photo scene processing failed (id = 'PS2')."},
        {"properties unreadable", QJsonObject{{"GET /photoscene/PS2/progress", failed}}, 262, 1, "PS2", nullptr},
        {"files never added", QJsonObject{{"POST /file", "<Response><Error><code>9</code></Error></Response>"}, {"DELETE /photoscene/PS1", "<R><deleted>1</deleted></R>"}},
         261, 11, "PS1", "Failed to add 2 photos out of 2 to scene (id = 'PS1')(error = 9). retry 10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Post("/test/mode", QJsonDocument(QJsonObject{{"answers", c.answers}, {"copy_mesh", QJsonObject{{"name", "Statue.zvm"}, {"size", 7}}}}).toJson());
        const int before = Count("POST /photoscene");
        const QString cancel = QString("POST /photoscene/%1/cancel").arg(c.ended), remove = QString("DELETE /photoscene/%1").arg(c.ended);
        const int cancels = Count(cancel), removals = Count(remove);
        auto scene = PhotoScene();
        auto params = scene->GetCreationParams();
        ASSERT_TRUE(session->Upload("", MakeFiles(1, 1, "mesh")[0], params->meshFileId, params->cloudFolderId, QUuid(), false));
        // The job looks for Statue.zvm; the fake copies it only on a finished progress answer.
        params->meshFileId.clear();
        PhotoToMeshTask task;
        task.SetSceneData(scene);
        EXPECT_EQ(RunToEnd(task), c.result);
        EXPECT_EQ(task.Failed(), c.result != 0);
        EXPECT_EQ(Count("POST /photoscene") - before, c.creations);
        // Each restart deletes the previous scene too; only the end cancels.
        EXPECT_EQ(Count(cancel) - cancels, c.ended ? 1 : 0);
        if (c.ended) {
            EXPECT_GE(Count(remove) - removals, 1);
        }
        if (c.logged) {
            EXPECT_TRUE(LogText().contains(c.logged)) << LogText().toStdString();
        }
        if (c.result == 0) {
            EXPECT_EQ(params->meshFileSize, 7);
        }
    }
}

TEST_F(MeshJobsTest, PhotoToMeshStopsEarlyOnBadInputAndCancels)
{
    // Early failures: nothing reaches the service.
    {
        auto scene = PhotoScene("../escape");
        PhotoToMeshTask task;
        task.SetSceneData(scene);
        EXPECT_EQ(RunToEnd(task), 257) << "a scene name that is no plain file name";
        auto none = PhotoScene();
        for (const auto& p : none->GetPhotoData()) p->SetNimbraId(QString());
        PhotoToMeshTask missing;
        missing.SetSceneData(none);
        EXPECT_EQ(RunToEnd(missing), 258);
        EXPECT_TRUE(LogText().contains("Failed to find input photos on server."));
        EXPECT_TRUE(LogText().contains("Input photo is not uploaded: " + dir.filePath("a.jpg")));
        EXPECT_EQ(Count("POST /photoscene"), 0);
    }
    // A scene already on the service is polled at once; the first answer at 100 shows 98.
    {
        Mode({{"answers", QJsonObject{{"GET /photoscene/PS2/progress", Progress("DONE", 100)}}}, {"copy_mesh", QJsonObject{{"name", "Statue.zvm"}}}});
        auto scene = PhotoScene();
        scene->SetSceneId("PS2");
        scene->GetCreationParams()->meshFolderId = scene->GetCreationParams()->cloudFolderId;
        PhotoToMeshTask task;
        task.SetSceneData(scene);
        QList<int> values;
        QObject::connect(&task, &ITask::ProgressValueChanged, &task, [&values](int v) { values << v; }, Qt::DirectConnection);
        // No placeholder: the mesh lands in the folder the fake is told.
        Mode({{"copy_mesh", QJsonObject{{"name", "Statue.zvm"}, {"parent", scene->GetCreationParams()->cloudFolderId}}}});
        EXPECT_EQ(RunToEnd(task), 0);
        EXPECT_EQ(Count("POST /photoscene"), 0);
        EXPECT_EQ(values, (QList<int>{0, 98, 100}));
    }
    // A mesh copied elsewhere is never found: the wait keeps looking in the mesh folder until cancelled.
    {
        Mode({{"answers", QJsonObject{{"GET /photoscene/PS2/progress", Progress("DONE", 100)}}}, {"copy_mesh", QJsonObject{{"name", "Statue.zvm"}, {"parent", "root"}}}});
        auto scene = PhotoScene();
        PhotoToMeshTask task;
        task.SetSceneData(scene);
        auto lookups = [&] {
            int n = 0;
            const QString path = "/v1/my/folders/" + scene->GetCreationParams()->meshFolderId + "/contents";
            for (const auto& v : QJsonDocument::fromJson(Post("/test/log", QByteArray())).array()) n += v.toObject().value("path").toString() == path;
            return n;
        };
        QFuture<QVariant> future = task.Run();
        ASSERT_TRUE(AppCoreTest::WaitFor([&] { return task.ProgressValue() == 98 && lookups() >= 5; }, 10000));
        EXPECT_FALSE(future.isFinished());
        EXPECT_TRUE(scene->GetCreationParams()->meshFileId.isEmpty());
        future.cancel();
        ASSERT_TRUE(AppCoreTest::WaitFor([&] { return future.isFinished(); }, 10000));
        EXPECT_EQ(future.resultAt(0).toInt(), 256);
    }
    // A cancel while polling: 256, the scene cancelled and deleted.
    {
        Mode({{"answers", QJsonObject{{"GET /photoscene/PS2/progress", Progress("PROCESSING", 40)}}}});
        auto scene = PhotoScene();
        PhotoToMeshTask task;
        task.SetSceneData(scene);
        QFuture<QVariant> future = task.Run();
        ASSERT_TRUE(AppCoreTest::WaitFor([&] { return task.ProgressValue() == 40; }, 10000));
        future.cancel();
        ASSERT_TRUE(AppCoreTest::WaitFor([&] { return future.isFinished(); }, 10000));
        ASSERT_EQ(future.resultCount(), 1);
        EXPECT_EQ(future.resultAt(0).toInt(), 256);
        EXPECT_TRUE(task.Failed());
        EXPECT_EQ(Count("POST /photoscene/PS2/cancel"), 2) << "this run's and the one before";
        EXPECT_EQ(Count("DELETE /photoscene/PS2"), 2);
    }
    // Quitting mid-run: 256, never 0, and the scene stays for the next restore.
    {
        auto scene = PhotoScene();
        PhotoToMeshTask task;
        task.SetSceneData(scene);
        QFuture<QVariant> future = task.Run();
        ASSERT_TRUE(AppCoreTest::WaitFor([&] { return task.ProgressValue() == 40; }, 10000));
        service->IsAppClosing(true);
        const bool ended = AppCoreTest::WaitFor([&] { return future.isFinished(); }, 10000);
        service->IsAppClosing(false);
        ASSERT_TRUE(ended);
        EXPECT_EQ(future.resultAt(0).toInt(), 256);
        EXPECT_EQ(Count("DELETE /photoscene/PS2"), 2) << "only the cancelled runs' deletions";
    }
    // Signed out at the start: 259.
    auto outScene = PhotoScene();
    ASSERT_TRUE(CloudTest::SignOut(*session));
    PhotoToMeshTask out;
    out.SetSceneData(outScene);
    EXPECT_EQ(RunToEnd(out), 259);
    EXPECT_TRUE(out.Failed());
}

namespace {

std::shared_ptr<ScanSceneData> ScanScene(const QString& folderId, bool withIds = true)
{
    auto scene = std::make_shared<ScanSceneData>();
    scene->CreateScanProject("/projects/Site.zvp");
    for (const char* name : {"s1", "s2"})
        scene->AddShot(std::make_shared<LaserShot>(QString(name), QString(), QString("/scans/%1.fls").arg(name), QString(name)), false);
    if (withIds) {
        scene->GetScanData(0u)->SetNimbraId("scan-1");
        scene->GetScanData(1u)->SetNimbraId("scan-2");
        scene->SetNimbraId("project-1");
    }
    auto params = QSharedPointer<MeshCreationTask::CreationParameters>::create();
    params->sceneName = "Site";
    params->cloudFolderId = folderId;
    scene->AttachCreationParams(params);
    return scene;
}

} // namespace

TEST_F(MeshJobsTest, ScanToMeshPassesItsStatesAndLeavesAFailedScene)
{
    QString folderId;
    ASSERT_TRUE(session->CreateFolder("Scans", folderId, "", true));
    Mode({{"answers", QJsonObject{{"GET /photoscene/SC2/progress", QJsonArray{Progress("PROCESSING", 0), Progress("PROCESSING", 50), Progress("DONE", 100)}}}},
          {"copy_mesh", QJsonObject{{"name", "Site.zvm"}, {"size", 99}, {"parent", folderId}}}});
    auto scene = ScanScene(folderId);
    ScanToMeshTask task;
    task.SetSceneData(scene);
    EXPECT_EQ(RunToEnd(task), 0);
    EXPECT_FALSE(task.Failed());
    EXPECT_EQ(scene->GetId(), "SC2");
    EXPECT_EQ(scene->GetCreationParams()->meshFileSize, 99);
    QStringList order;
    QJsonObject create, scans, project;
    for (const auto& r : Requests()) {
        const QString name = r.value("processing").toString();
        if (order.isEmpty() || order.last() != name) order << name;
        if (name == "POST /scan/scan2meshscene") create = r;
        if (name == "POST /file" && Fields(r, "type") == QStringList{"scan"}) scans = r;
        if (name == "POST /file" && Fields(r, "type") == QStringList{"source"}) project = r;
    }
    EXPECT_EQ(order, (QStringList{"POST /scan/scan2meshscene", "POST /file", "POST /scan/SC1", "GET /photoscene/SC2/progress"}));
    EXPECT_EQ(Fields(create, "outputLocation"), QStringList{"n2://scan-1"});
    EXPECT_EQ(Fields(scans, "file["), (QStringList{"n2://scan-1", "n2://scan-2"}));
    EXPECT_EQ(Fields(scans, "filename["), (QStringList{"s1.fls", "s2.fls"}));
    EXPECT_EQ(Fields(project, "file["), QStringList{"n2://project-1"});
    EXPECT_EQ(Fields(project, "filename["), QStringList{"Site.zvp"});

    // The service fails the scene: its error id, flagged failed, the scene left on the service.
    Mode({{"answers", QJsonObject{{"GET /photoscene/SC2/progress", Progress("ERROR", 0)},
                                  {"GET /photoscene/SC2/properties", Properties("scan2mesh", "Site", "o", {}, 5)}}}});
    auto failing = ScanScene(folderId);
    ScanToMeshTask broken;
    broken.SetSceneData(failing);
    EXPECT_EQ(RunToEnd(broken), 5);
    EXPECT_TRUE(broken.Failed());
    EXPECT_EQ(Count("DELETE /photoscene/SC2") + Count("POST /photoscene/SC2/cancel"), 0);
    EXPECT_TRUE(LogText().contains("Scan scene processing failed (id = 'SC2')."));

    // A cancel deletes it.
    Mode({{"answers", QJsonObject{{"GET /photoscene/SC2/progress", Progress("PROCESSING", 30)},
                                  {"DELETE /photoscene/SC2", "<R><deleted>1</deleted></R>"}, {"POST /photoscene/SC2/cancel", "<R/>"}}}});
    ScanToMeshTask cancelled;
    cancelled.SetSceneData(ScanScene(folderId));
    QFuture<QVariant> future = cancelled.Run();
    ASSERT_TRUE(AppCoreTest::WaitFor([&] { return cancelled.ProgressValue() == 30; }, 10000));
    future.cancel();
    ASSERT_TRUE(AppCoreTest::WaitFor([&] { return future.isFinished(); }, 10000));
    EXPECT_EQ(future.resultAt(0).toInt(), 256);
    EXPECT_EQ(Count("DELETE /photoscene/SC2"), 1);
}

TEST_F(MeshJobsTest, ScanToMeshInputsRetriesAndClosing)
{
    QString folderId;
    ASSERT_TRUE(session->CreateFolder("Scans", folderId, "", true));
    // A scan without an id is skipped with a warning; none at all, or no project id: 258.
    struct Case {
        bool firstId, secondId, projectId;
        int result;
    };
    for (const Case& c : {Case{false, false, true, 258}, Case{true, true, false, 258}}) {
        auto scene = ScanScene(folderId, false);
        if (c.firstId) scene->GetScanData(0u)->SetNimbraId("scan-1");
        if (c.secondId) scene->GetScanData(1u)->SetNimbraId("scan-2");
        if (c.projectId) scene->SetNimbraId("project-1");
        ScanToMeshTask task;
        task.SetSceneData(scene);
        EXPECT_EQ(RunToEnd(task), c.result);
        EXPECT_TRUE(task.Failed());
    }
    EXPECT_TRUE(LogText().contains("scan file s1.fls does not exist on your cloud folder."));
    EXPECT_TRUE(LogText().contains("The scan project file does not exist on your cloud folder."));
    EXPECT_EQ(Count("POST /scan/scan2meshscene"), 0);

    // Creation failing: retried without limit, the retry number counted from 0.
    Mode({{"answers", QJsonObject{{"POST /scan/scan2meshscene", "<Response><Error><code>4</code></Error></Response>"}}}});
    auto scene = ScanScene(folderId);
    scene->GetScanData(1u)->SetNimbraId(QString());
    ScanToMeshTask task;
    task.SetSceneData(scene);
    QList<int> codes;
    QMutex codesLock;
    QObject::connect(&task, &ITask::ErrorCodeChanged, &task, [&](int c) {
        QMutexLocker l(&codesLock);
        codes << c;
    }, Qt::DirectConnection);
    QFuture<QVariant> future = task.Run();
    ASSERT_TRUE(AppCoreTest::WaitFor([&] { return Count("POST /scan/scan2meshscene") >= 13; }, 15000)) << "past the photo job's limit";
    EXPECT_FALSE(future.isFinished());
    {
        QMutexLocker l(&codesLock);
        EXPECT_TRUE(codes.contains(4)) << "the service's error code while retrying";
    }
    EXPECT_TRUE(LogText().contains("Could not create scan scene: 'Site' retry 0"));
    EXPECT_TRUE(LogText().contains("Could not create scan scene: 'Site' retry 2"));
    EXPECT_TRUE(LogText().contains("scan file s2.fls does not exist on your cloud folder."));

    // The application closing ends the engine at once, even with long waits between attempts.
    CloudTest::ShortenMeshJobs(60000, 20, 20, 20, 10);
    ScanToMeshTask slow;
    slow.SetSceneData(ScanScene(folderId));
    const int before = Count("POST /scan/scan2meshscene");
    QFuture<QVariant> waiting = slow.Run();
    ASSERT_TRUE(AppCoreTest::WaitFor([&] { return Count("POST /scan/scan2meshscene") > before; }, 10000));
    QElapsedTimer clock;
    clock.start();
    service->IsAppClosing(true);
    const bool ended = AppCoreTest::WaitFor([&] { return waiting.isFinished(); }, 10000);
    service->IsAppClosing(false);
    ASSERT_TRUE(ended);
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(waiting.resultAt(0).toInt(), 256);
    future.cancel();
    ASSERT_TRUE(AppCoreTest::WaitFor([&] { return future.isFinished(); }, 15000));
    EXPECT_EQ(future.resultAt(0).toInt(), 256);
}

TEST_F(MeshJobsTest, SimulatedMeshCreationPaces)
{
    service->SimulatedCloudSession(true);
    auto* simulation = qobject_cast<CloudSimulationSession*>(service->CloudSession());
    ASSERT_NE(simulation, nullptr);
    simulation->mMeshCreationTimeMs = 200;
    PhotoToMeshTask photo;
    ScanToMeshTask scan;
    for (MeshCreationTask* task : {static_cast<MeshCreationTask*>(&photo), static_cast<MeshCreationTask*>(&scan)}) {
        QList<int> values;
        QObject::connect(task, &ITask::ProgressValueChanged, task, [&values](int v) { values << v; }, Qt::DirectConnection);
        QFuture<QVariant> future = task->Run();
        ASSERT_TRUE(AppCoreTest::WaitFor([&] { return future.isFinished(); }, 10000));
        EXPECT_EQ(future.resultAt(0).toInt(), 0);
        EXPECT_EQ(values, (QList<int>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
        EXPECT_EQ(task->ProgressText(), "Creating mesh geometry...");
    }
    service->SimulatedCloudSession(false);
}

TEST_F(MeshJobsTest, CloudSceneLoaderRebuildsAPhotoScene)
{
    const QString thumbs = QString("<File><Links><Link rel=\"thumbnail\" href=\"%1/thumbs/6\"/></Links></File>").arg(server->Base());
    struct Case {
        const char* name;
        QJsonArray outputFolder; // entries besides the placeholder
        QString meshId;
        qint64 size;
        bool zipped;
    };
    const Case cases[] = {
        {"zipped, then plain", {Node("z1", "Statue.zvm.zip", "d2", "file", 5), Node("m1", "STATUE.ZVM", "d2", "file", 9)}, "m1", 9, false},
        {"plain, then zipped", {Node("m1", "Statue.zvm", "d2", "file", 9), Node("z1", "statue.zvm.zip", "d2", "file", 5)}, "m1", 9, false},
        {"zipped only", {Node("z1", "Statue.zvm.zip", "d2", "file", 5), Node("z2", "Statue.zvm.zip", "d2", "file", 6)}, "z2", 6, true},
        {"neither", {Node("x1", "Statue.obj", "d2", "file", 5)}, "", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonArray nodes{Node("d1", "Photos", "root", "folder"), Node("d2", "Out", "root", "folder"), Node("p1", "a.jpg", "d1", "file", 3),
                         Node("p2", "b.jpg", "d1", "file", 4, thumbs), Node("o1", "Statue.zvp", "d2", "file", 1)};
        for (const auto& n : c.outputFolder) nodes.append(n);
        Seed(nodes);
        Mode({{"answers", QJsonObject{{"GET /photoscene/PS7/properties", Properties("Photo", "Statue", "o1", {{"p2", "b.jpg"}, {"p1", "a.jpg"}})}}}});
        LoaderPhotoScene loader;
        QSignalSpy completed(static_cast<ILoaderPlugin*>(&loader), &ILoaderPlugin::LoadCompleted);
        auto loaded = std::dynamic_pointer_cast<RawPhotoSceneData>(loader.Load("PS7"));
        ASSERT_TRUE(loaded);
        ASSERT_EQ(completed.count(), 1);
        EXPECT_EQ(completed[0][0].toInt(), 0);
        EXPECT_EQ(loaded->GetId(), "PS7");
        ASSERT_EQ(loaded->GetPhotoDataCount(), 2u);
        // The i-th photo gets the i-th listed file's id.
        EXPECT_EQ(loaded->GetPhotoData(0u)->GetPath(), "b.jpg");
        EXPECT_EQ(loaded->GetPhotoData(0u)->GetNimbraId(), "p2");
        EXPECT_EQ(loaded->GetPhotoData(1u)->GetNimbraId(), "p1");
        auto params = loaded->GetCreationParams();
        ASSERT_TRUE(params);
        EXPECT_EQ(params->sceneName, "Statue");
        EXPECT_EQ(params->meshQuality, MeshCreationTask::CreationParameters::EMeshQuality_Best);
        EXPECT_EQ(params->creationDate.date(), QDate(2026, 3, 4));
        EXPECT_EQ(params->cloudFolderId, "d1");
        EXPECT_EQ(params->meshFolderId, "d2");
        EXPECT_TRUE(params->createMeshFolder);
        EXPECT_EQ(params->meshFileId, c.meshId);
        EXPECT_EQ(params->meshFileSize, c.size);
        EXPECT_EQ(params->meshIsZipped, c.zipped);
        EXPECT_EQ(loaded->thread(), QCoreApplication::instance()->thread());
        EXPECT_FALSE(std::dynamic_pointer_cast<RawPhotoData>(loaded->GetPhotoData(0u))->GetPreviewImage().isNull());
    }
    EXPECT_EQ(ThumbnailsFetched(), (QStringList{"/thumbs/6", "/thumbs/6", "/thumbs/6", "/thumbs/6"})) << "the first photo's own thumbnail, nothing else";

    // Without a thumbnail of the first photo, the first output entry with one gives the preview.
    const QString link = QString("<File><Links><Link rel=\"thumbnail\" href=\"%1/thumbs/%2\"/></Links></File>");
    // A thumbnail whose PNG text chunk claims 2 GB is skipped like one that does not come, never
    // given to the picture reader.
    Seed({Node("d1", "Photos", "root", "folder"), Node("p1", "a.jpg", "d1", "file", 3), Node("o1", "Statue.zvp", "d1", "file", 1),
          Node("e1", "empty.png", "d1", "file", 1, link.arg("https://elsewhere.invalid").arg(3)),
          Node("h1", "claims.png", "d1", "file", 1, link.arg(server->Base()).arg("claims")),
          Node("m1", "Statue.zvm", "d1", "file", 9, link.arg(server->Base()).arg(5))});
    Mode({{"answers", QJsonObject{{"GET /photoscene/PS7/properties", Properties("Photo", "Statue", "o1", {{"p1", "a.jpg"}})}}},
          {"raw", QJsonObject{{"GET /thumbs/claims", QJsonArray{QString::fromLatin1(TestPictures::PngClaimingAHugeChunk().toBase64())}}}},
          {"raw_type", "image/png"}});
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const long peakBefore = usage.ru_maxrss;
    LoaderPhotoScene loader;
    auto loaded = std::dynamic_pointer_cast<RawPhotoSceneData>(loader.Load("PS7"));
    getrusage(RUSAGE_SELF, &usage);
    EXPECT_LT(usage.ru_maxrss - peakBefore, 64 * 1024) << "kilobytes more at the peak";
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(loaded->GetCreationParams()->createMeshFolder);
    auto first = std::dynamic_pointer_cast<RawPhotoData>(loaded->GetPhotoData(0u));
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->GetPreviewImage().isNull());
    EXPECT_EQ(ThumbnailsFetched().last(), "/thumbs/5") << "the link to another host is skipped";
}

TEST_F(MeshJobsTest, CloudSceneLoaderScanScenesAndFailures)
{
    // Listed b before a: scans come in the order a, b, each with its own file's id.
    auto seed = [this](bool twoProjects) {
        QJsonArray nodes{Node("d1", "Site", "root", "folder"), Node("sa", "a.fls", "d1", "file", 3), Node("sb", "b.fls", "d1", "file", 4),
                         Node("pz", "Site.ZVP", "d1", "file", 8), Node("o1", "out.bin", "d1", "file", 1)};
        if (twoProjects) nodes.append(Node("pz2", "copy.zvp", "d1", "file", 8));
        Seed(nodes);
    };
    Mode({{"answers", QJsonObject{{"GET /photoscene/SC7/properties", Properties("scan2mesh", "Site", "o1", {{"sb", "b.fls"}, {"sa", "a.fls"}})}}}});
    for (bool two : {false, true}) {
        SCOPED_TRACE(two);
        seed(two);
        LoaderPhotoScene loader;
        auto loaded = std::dynamic_pointer_cast<ScanSceneData>(loader.Load("SC7"));
        ASSERT_TRUE(loaded);
        ASSERT_EQ(loaded->GetScanDataCount(), 2u);
        EXPECT_EQ(loaded->GetScanData(0u)->GetPath(), "a.fls");
        EXPECT_EQ(loaded->GetScanData(0u)->GetNimbraId(), "sa");
        EXPECT_EQ(loaded->GetScanData(1u)->GetPath(), "b.fls");
        EXPECT_EQ(loaded->GetScanData(1u)->GetNimbraId(), "sb");
        EXPECT_EQ(loaded->GetNimbraId(), two ? QString() : QString("pz")) << "one project package, or none chosen";
        EXPECT_EQ(loaded->GetId(), "SC7");
        EXPECT_EQ(loaded->GetCreationParams()->cloudFolderId, "d1");
    }

    // Failures: 4 with a signal, or an empty answer without one.
    struct Failure {
        const char* name;
        QString id;
        QString properties; // empty: the service has none
        int reports;
    };
    const Failure failures[] = {
        {"empty id", "", "", 1},
        {"no properties", "SC8", "", 1},
        {"first file unknown", "SC9", Properties("Photo", "Statue", "o1", {{"nope", "a.jpg"}}), 1},
        {"output unknown", "SC9", Properties("Photo", "Statue", "nope", {{"sa", "a.fls"}}), 1},
        {"no files", "SC9", Properties("Photo", "Statue", "o1", {}), 0},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.name);
        Mode({{"answers", f.properties.isEmpty() ? QJsonObject{} : QJsonObject{{"GET /photoscene/SC9/properties", f.properties}}}});
        LoaderPhotoScene loader;
        QSignalSpy completed(static_cast<ILoaderPlugin*>(&loader), &ILoaderPlugin::LoadCompleted);
        EXPECT_FALSE(loader.Load(f.id));
        ASSERT_EQ(completed.count(), f.reports);
        if (f.reports) {
            EXPECT_EQ(completed[0][0].toInt(), 4);
        }
    }
    ASSERT_TRUE(CloudTest::SignOut(*session));
    const int before = Requests().size();
    LoaderPhotoScene loader;
    QSignalSpy completed(static_cast<ILoaderPlugin*>(&loader), &ILoaderPlugin::LoadCompleted);
    EXPECT_FALSE(loader.Load("SC7"));
    ASSERT_EQ(completed.count(), 1);
    EXPECT_EQ(completed[0][0].toInt(), 4);
    EXPECT_EQ(Requests().size(), before) << "signed out: the service is not asked";
}

TEST_F(MeshJobsTest, UploadWritesIdsIntoScansAndTheProjectPackage)
{
    const QStringList scans = {dir.filePath("s1.fls"), dir.filePath("s2.fls")};
    const QString project = dir.filePath("Site.zvp");
    for (const QString& path : scans + QStringList{project}) ASSERT_TRUE(AppCoreTest::WriteText(path, "scan"));
    auto scene = std::make_shared<ScanSceneData>();
    scene->CreateScanProject(project);
    for (int i = 0; i < 2; ++i)
        scene->AddShot(std::make_shared<LaserShot>(QString("id%1").arg(i), QString(), scans[i], QString("shot%1").arg(i)), false);
    scene->AttachCreationParams(QSharedPointer<MeshCreationTask::CreationParameters>::create());
    UploadTask task;
    task.AddSourceUrls(scans + QStringList{project});
    task.SetSourceSceneData(scene);
    task.SetDestinationFolderUrl(QUrl("Site"));
    QFuture<QVariant> future = task.Run();
    ASSERT_TRUE(AppCoreTest::WaitFor([&] { return future.isFinished(); }, 20000));
    ASSERT_EQ(future.resultCount(), 3);
    QMap<QString, QString> ids;
    for (const auto& r : Results(future)) ids[r.localFilePath] = r.cloudFileId;
    // Scans by their base name; the file no scan claims is the project package.
    EXPECT_EQ(scene->GetScanData(0u)->GetNimbraId(), ids[scans[0]]);
    EXPECT_EQ(scene->GetScanData(1u)->GetNimbraId(), ids[scans[1]]);
    EXPECT_EQ(scene->GetNimbraId(), ids[project]);
    EXPECT_FALSE(scene->GetCreationParams()->cloudFolderId.isEmpty());
}
