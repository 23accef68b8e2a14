// Cloud transfers on the loopback TLS fake against curl on the same files and server:
// - 250 photos of 4 MiB through one upload task with "uploadconnectionlimit" 4, against
//   curl --cacert run 4-wide (xargs -P4);
// - a 500 MiB result through the download task (size check, rename; four ranged connections),
//   against curl -o (one connection).
// Counters: ratio (task wall time / curl wall time) and cpu_s (this process's CPU seconds
// while the task ran). Then the CPU cost of waiting: a blocked wait for a 2 s answer and a
// 3 s retry pause, each as cpu_per_waited_s (a figure a second of waiting, whatever the wait). Needs openssl, python3 and curl; about 1.5 GiB of temporary files.
#include "tests/app/libappcore/cloud/FakeCloud.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/AutoRetryTask.h"
#include "app/libappcore/CloudPlatformSession.h"
#include "app/libappcore/DownloadTask.h"
#include "app/libappcore/NetworkHelper.h"
#include "app/libappcore/UploadTask.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThreadPool>
#include <QTimer>
#include <QUuid>

#include <sys/resource.h>

#include <memory>

using namespace Quarvel::Halvestra::Tarnquist::Application;

namespace {

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

template <class F>
void Spin(F done)
{
    // Sleeps between events (a timer wakes it every 20 ms) rather than polling: a spinning
    // main thread would take processor time from the transfer it measures.
    QTimer tick;
    tick.start(20);
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

struct Environment {
    Environment()
    {
        static int argc = 1;
        static char name[] = "bench";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
        // The connection limit is clamped to half the pool.
        QThreadPool::globalInstance()->setMaxThreadCount(std::max(8, QThreadPool::globalInstance()->maxThreadCount()));
        if (!pki.Ok()) return;
        server = std::make_unique<CloudTest::FakeServer>(pki, secrets, false, 7200);
        if (server->Port() <= 0 || !CloudTest::WriteClientConfiguration(home, *server, secrets, 4)) return;
        ApplicationService* service = ApplicationService::GetInstance();
        service->SetBaseFolderPath(home.path());
        service->SetConfigFilePath(home.filePath("veskaro.cfg"));
        ok = service->Initialize() && service->CloudSession() && service->CloudSession()->Login(false);
    }

    void Post(const QString& path, const QByteArray& body)
    {
        QNetworkAccessManager manager;
        std::unique_ptr<QNetworkReply> reply(manager.post(QNetworkRequest(QUrl(server->Base() + path)), body));
        Spin([&] { return reply->isFinished(); });
    }

    // Runs curl through xargs (argument lists, no shell); the wall time in seconds.
    double Curl(const QStringList& xargsArguments, const QByteArray& input)
    {
        QProcess process;
        QElapsedTimer clock;
        clock.start();
        process.start("xargs", xargsArguments);
        process.write(input);
        process.closeWriteChannel();
        process.waitForFinished(-1);
        return clock.elapsed() / 1000.0;
    }

    CloudTest::TestPki pki;
    CloudTest::ServerSecrets secrets;
    std::unique_ptr<CloudTest::FakeServer> server;
    QTemporaryDir home;
    QTemporaryDir files;
    bool ok = false;
};

Environment& Env()
{
    static Environment environment;
    return environment;
}

void BM_Upload250PhotosAgainstCurl4Wide(benchmark::State& state)
{
    Environment& env = Env();
    if (!env.ok) {
        state.SkipWithError("the loopback fake did not start");
        return;
    }
    QStringList paths;
    QByteArray list;
    const QByteArray photo(4 * 1024 * 1024, 'p');
    for (int i = 0; i < 250; ++i) {
        paths << env.files.filePath(QString("photo%1.jpg").arg(i));
        CloudTest::WriteFile(paths.last(), photo);
        list += paths.last().toUtf8() + "\n";
    }
    for (auto _ : state) {
        UploadTask task;
        task.AddSourceUrls(paths);
        task.SetDestinationFolderUrl(QUrl("Bench"));
        const double cpu = CpuSeconds();
        QElapsedTimer clock;
        clock.start();
        QFuture<QVariant> future = task.Run();
        Spin([&] { return future.isFinished(); });
        const double seconds = clock.elapsed() / 1000.0;
        state.counters["cpu_s"] = CpuSeconds() - cpu;
        state.SetIterationTime(seconds);
        const double curl = env.Curl({"-P4", "-I{}", "curl", "-s", "-o", "/dev/null", "--cacert", env.pki.Path("ca.pem"), "--data-binary",
                                      "@{}", env.server->Base() + "/test/sink"},
                                     list);
        state.counters["curl_s"] = curl;
        state.counters["ratio"] = curl > 0 ? seconds / curl : 0;
    }
    for (const QString& path : paths) QFile::remove(path);
}
BENCHMARK(BM_Upload250PhotosAgainstCurl4Wide)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_Download500MiBAgainstCurl(benchmark::State& state)
{
    Environment& env = Env();
    if (!env.ok) {
        state.SkipWithError("the loopback fake did not start");
        return;
    }
    env.Post("/test/blob", "{\"id\": \"big\", \"name\": \"result.zvm\", \"size\": 524288000}");
    const QString target = env.files.filePath("result.zvm"), reference = env.files.filePath("curl.zvm");
    for (auto _ : state) {
        DownloadTask task;
        task.SaveAs({{"big", target}});
        const double cpu = CpuSeconds();
        QElapsedTimer clock;
        clock.start();
        QFuture<QVariant> future = task.Run();
        Spin([&] { return future.isFinished(); });
        const double seconds = clock.elapsed() / 1000.0;
        state.counters["cpu_s"] = CpuSeconds() - cpu;
        state.SetIterationTime(seconds);
        if (QFileInfo(target).size() != 524288000) state.SkipWithError("the download is incomplete");
        const double curl = env.Curl({"curl", "-s", "--cacert", env.pki.Path("ca.pem"), "-o", reference, env.server->Base() + "/test/content/big"}, {});
        state.counters["curl_s"] = curl;
        state.counters["ratio"] = curl > 0 ? seconds / curl : 0;
    }
    QFile::remove(target);
    QFile::remove(reference);
}
BENCHMARK(BM_Download500MiBAgainstCurl)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The storage session's own download of the same file, without the task: tells the task's
// share of the time from the storage layer's.
void BM_SessionDownload500MiB(benchmark::State& state)
{
    Environment& env = Env();
    if (!env.ok) {
        state.SkipWithError("the loopback fake did not start");
        return;
    }
    env.Post("/test/blob", "{\"id\": \"big\", \"name\": \"result.zvm\", \"size\": 524288000}");
    const QString target = env.files.filePath("session.zvm");
    CloudPlatformSession* session = ApplicationService::GetInstance()->CloudSession();
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        if (!session->Download(target, QString("big"), QUuid::createUuid(), true)) state.SkipWithError("the download failed");
        state.SetIterationTime(clock.elapsed() / 1000.0);
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        state.counters["peak_rss_mib"] = double(usage.ru_maxrss) / 1024.0;
    }
    QFile::remove(target);
}
BENCHMARK(BM_SessionDownload500MiB)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// CPU seconds spent per second of waiting: a wait that spins shows up here.
void BM_BlockedWaitForA2sAnswer(benchmark::State& state)
{
    Environment& env = Env();
    if (!env.ok) {
        state.SkipWithError("the loopback fake did not start");
        return;
    }
    QNetworkAccessManager manager;
    for (auto _ : state) {
        std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(QUrl(env.server->Base() + "/slow?ms=2000"))));
        const double cpu = CpuSeconds();
        QElapsedTimer clock;
        clock.start();
        if (!NetworkHelper::WaitForFinished(reply.get(), nullptr)) state.SkipWithError("the wait failed");
        const double seconds = clock.elapsed() / 1000.0;
        state.SetIterationTime(seconds);
        state.counters["cpu_per_waited_s"] = seconds > 0 ? (CpuSeconds() - cpu) / seconds : 0;
    }
}
BENCHMARK(BM_BlockedWaitForA2sAnswer)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

class SecondAttemptSucceeds : public IAutoRetryTaskDelegate
{
public:
    bool OnExecute() override { return ++calls == 2; }
    int calls = 0;
};

void BM_AutoRetryPauseOf3s(benchmark::State& state)
{
    Env();
    for (auto _ : state) {
        AutoRetryTask task;
        SecondAttemptSucceeds delegate;
        task.SetDelegate(&delegate);
        task.SetRetryInterval(3000);
        const double cpu = CpuSeconds();
        QElapsedTimer clock;
        clock.start();
        if (!task.Run()) state.SkipWithError("the retry did not succeed");
        const double seconds = clock.elapsed() / 1000.0;
        state.SetIterationTime(seconds);
        state.counters["cpu_per_waited_s"] = seconds > 0 ? (CpuSeconds() - cpu) / seconds : 0;
    }
}
BENCHMARK(BM_AutoRetryPauseOf3s)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
