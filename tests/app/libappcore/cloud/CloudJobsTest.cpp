// Cloud transfers: the progress text of a record, uploads and downloads against the loopback
// storage (connection limit, cancel, pause, safe overwrite) and the simulated paces.
#include "FakeCloud.h"

#include "../AppCoreTestSupport.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/CloudJobTimings.h"
#include "app/libappcore/CloudPlatformSession.h"
#include "app/libappcore/CloudSimulationSession.h"
#include "app/libappcore/DownloadTask.h"
#include "app/libappcore/MeshCreationTask.h"
#include "app/libappcore/RawPhotoSceneData.h"
#include "app/libappcore/UploadTask.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QThread>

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
        const QString tokenFile = home.filePath("token");
        QByteArray text = "<veskaro version=\"1.0\">";
        auto add = [&text](const char* key, const QString& value) { text += QByteArray("<") + key + ">" + value.toUtf8() + "</" + key + ">"; };
        add("consumerkey1", secrets.consumerKey);
        add("consumersecret1", secrets.consumerSecret);
        add("signinaddress1", server->Base());
        add("storageauthaddress1", server->Base());
        add("storageaddress1", server->Base());
        add("clientkey", CloudTest::RandomText(172));
        add("processingaddress0", server->Base());
        add("processingaddress1", server->Base());
        add("processingclientid", "PRODUCTIONCLIENT0000000000A");
        add("processingstagingclientid", "STAGINGCLIENT00000000000000");
        add("feedbackaddress", server->Base());
        add("galleryaddress1", server->Base());
        add("gallerycredential", secrets.galleryCredential);
        add("feedbackclientid", secrets.feedbackClient);
        add("feedbackkey", secrets.feedbackKey);
        add("tokenfile", tokenFile);
        text += "</veskaro>";
        ASSERT_TRUE(AppCoreTest::WriteText(home.filePath("deployment.cfg"), text));
        QFile::setPermissions(home.filePath("deployment.cfg"), QFile::ReadOwner | QFile::WriteOwner);
        ASSERT_TRUE(AppCoreTest::WriteText(
            tokenFile, QJsonDocument(QJsonObject{{"token", secrets.token}, {"secret", secrets.tokenSecret}}).toJson()));
        QFile::setPermissions(tokenFile, QFile::ReadOwner | QFile::WriteOwner);
        ASSERT_TRUE(AppCoreTest::WriteText(home.filePath("veskaro.cfg"),
                                           "<veskaro version=\"1.0\"><configurations><serverconfig>1</serverconfig>"
                                           "<uploadconnectionlimit>2</uploadconnectionlimit>"
                                           "<log><level>Debug</level><path>" + home.filePath("log/app.log").toUtf8() +
                                               "</path></log><uisettings>" MW_SOURCE_DIR "/tests/app/libappcore/data/veskaro_ui.cfg</uisettings>"
                                               "</configurations><deploymentsettings>" +
                                               home.filePath("deployment.cfg").toUtf8() + "</deploymentsettings></veskaro>"));
        service = ApplicationService::GetInstance();
        service->SetBaseFolderPath(home.path());
        service->SetConfigFilePath(home.filePath("veskaro.cfg"));
        ASSERT_TRUE(service->Initialize());
        service->SimulatedCloudSession(false);
        session = service->CloudSession();
        ASSERT_NE(session, nullptr);
        ASSERT_TRUE(session->Login(false));
        CloudJobTimings::ShortenForTests(300, 100, 2);
    }

    void TearDown() override { CloudJobTimings::Restore(); }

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
    session->Logout();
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
    QThread::msleep(400);
    EXPECT_FALSE(held.isFinished());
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
    ASSERT_TRUE(AppCoreTest::WaitFor([&] { return future.progressValue() > 0 || Stats().value("active_uploads").toInt() > 0; }, 10000));
    QThread::msleep(300);
    task.Pause();
    QThread::msleep(700);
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
    QThread::msleep(500);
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
    CloudJobTimings::Restore();
    const std::pair<int, int> delays[] = {{25000, 250}, {5000, 100}, {0, 100}, {1500, 100}, {10100, 101}};
    for (const auto& d : delays) EXPECT_EQ(CloudJobTimings::SimulatedStepDelayMs(d.first), d.second) << d.first;
    CloudJobTimings::ShortenForTests(300, 100, 1);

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
    QThread::msleep(200);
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

    session->Logout();
    QStringList kept{"kept"};
    EXPECT_FALSE(MeshCreationTask::GetTasksByStatus(MeshCreationTask::ETaskStatus_Done, kept));
    EXPECT_EQ(kept, QStringList({"kept"}));
    EXPECT_FALSE(MeshCreationTask::GetTaskStatus("PS2", untouched));
    EXPECT_FALSE(MeshCreationTask::GetTaskCreationParameters("PS2", params));
}
