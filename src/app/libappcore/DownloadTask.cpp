#include "app/libappcore/DownloadTask.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/CloudJobTimings.h"
#include "app/libappcore/CloudPlatformSession.h"
#include "app/libappcore/CloudSimulationSession.h"
#include "app/libappcore/UploadTask.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QMutex>
#include <QReadWriteLock>
#include <QTemporaryFile>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QUuid>
#include <QtConcurrent/qtconcurrentrunbase.h>

#include <cstdio>

namespace Quarvel::Halvestra::Tarnquist::Application {

namespace {

int DownloadPercent(quint64 done, quint64 total)
{
    if (total == 0) return 0;
    return int(double(done) / double(total) * 100.0);
}

// A new, empty file next to the target, made exclusively; empty when that fails.
QString CreateSibling(const QString& localPath)
{
    const QFileInfo info(localPath);
    QTemporaryFile file(info.absolutePath() + "/." + info.fileName() + ".part-XXXXXX");
    file.setAutoRemove(false);
    if (!file.open()) return QString();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    const QString name = file.fileName();
    file.close();
    return name;
}

bool ReplaceAtomically(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Appends a result even on a cancelled future (reportResult drops those), so a cancelled file
// still reports its status.
void ReportDownloadResult(QFutureInterface<QVariant>& future, const QVariant& value)
{
    QMutexLocker locker(&future.mutex(0));
    QtPrivate::ResultStoreBase& store = future.resultStoreBase();
    const int index = store.addResult<QVariant>(-1, &value);
    future.reportResultsReady(index, index + 1);
}

} // namespace

class DownloadTaskPrivate : public QObject, public QtConcurrent::RunFunctionTaskBase<QVariant>
{
    Q_OBJECT
public:
    explicit DownloadTaskPrivate(DownloadTask& task) : q(&task) { setAutoDelete(false); }

    void run() override
    {
        if (!isCanceled()) {
            if (ApplicationService::GetInstance()->SimulatedCloudSession()) runSimulationFunctor();
            else runFunctor();
        }
        reportFinished();
    }
    void runFunctor() override
    {
        QWriteLocker lock(&filesLock);
        CloudPlatformSession* session = ApplicationService::GetInstance()->CloudSession();
        if (isCanceled() || !session || !session->IsLoggedIn()) return;
        SetTransfer(QUuid());
        GenericDownload();
        SetTransfer(QUuid());
    }
    virtual void runSimulationFunctor();
    virtual void GenericDownload();

    // Waits ms, ended early by a cancel of the task or the application quitting.
    virtual void Pause(int ms)
    {
        QEventLoop loop;
        QFutureWatcher<void> watcher;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        connect(&watcher, &QFutureWatcher<void>::canceled, &loop, &QEventLoop::quit);
        if (QCoreApplication::instance()) connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &loop, &QEventLoop::quit);
        watcher.setFuture(QFuture<void>(future()));
        if (!isCanceled()) loop.exec();
    }

    void SetTransfer(const QUuid& id)
    {
        QMutexLocker l(&mutex);
        transferId = id;
    }
    void Report(int value)
    {
        QMutexLocker l(&mutex);
        setProgressValueAndText(value, DownloadTask::DetailsToText(details));
    }

public slots:
    void OnFileTransferProgress(quint64 done, quint64 total, QString id)
    {
        QMutexLocker l(&mutex);
        if (transferId.isNull() || transferId != QUuid(id) || done == total) return;
        details.currentFileProgress = DownloadPercent(done, total);
        details.transferredBytes = done + completedBytes;
        setProgressValueAndText(DownloadPercent(done + completedBytes, details.totalBytes), DownloadTask::DetailsToText(details));
    }

public:
    QReadWriteLock filesLock;
    QList<QPair<QString, QString>> files;
    DownloadTask* q;
    QUuid transferId;
    quint64 completedBytes = 0;
    DownloadTask::ProgressDetails details;
    QMutex mutex;
    bool started = false;
};

void DownloadTaskPrivate::GenericDownload()
{
    CloudPlatformSession* session = ApplicationService::GetInstance()->CloudSession();
    const int retryMs = CloudJobTimings::transferRetryMs.load();
    QList<quint64> sizes;
    {
        QMutexLocker l(&mutex);
        details = DownloadTask::ProgressDetails();
    }
    for (const auto& pair : files) {
        quint64 size = 0;
        do {
            QString name, parent;
            long long reported = 0;
            if (session->Login(false) && session->GetFileInfo(pair.first, name, reported, parent)) {
                size = quint64(qMax<long long>(0, reported));
                break;
            }
            if (!isCanceled()) Pause(retryMs);
        } while (!isCanceled());
        sizes << size;
        QMutexLocker l(&mutex);
        details.totalBytes += size;
    }
    {
        QMutexLocker l(&mutex);
        completedBytes = 0;
        details.currentFileProgress = 0;
        details.currentFile = 1;
        details.fileCount = files.size();
        details.transferredBytes = 0;
        details.text = QCoreApplication::translate("DownloadTaskPrivate", "Downloading %1 of %2...").arg(details.currentFile).arg(details.fileCount);
    }
    Report(0);

    for (int i = 0; i < files.size(); ++i) {
        const QString localPath = files[i].second;
        const QString folder = QFileInfo(localPath).absolutePath();
        if (!QDir(folder).exists()) QDir().mkpath(folder);
        if (isCanceled()) return;
        DownloadTask::Result result;
        connect(session, &CloudPlatformSession::FileDownloadProgress, this, &DownloadTaskPrivate::OnFileTransferProgress);
        for (;;) {
            bool done = false;
            if (session->Login(false)) {
                // Each attempt lands in a new sibling file; only a complete copy replaces the target.
                const QString partial = CreateSibling(localPath);
                const QUuid id = QUuid::createUuid();
                SetTransfer(id);
                if (!partial.isEmpty() && session->Download(partial, files[i].first, id, true) && quint64(QFileInfo(partial).size()) == sizes[i]
                    && ReplaceAtomically(partial, localPath)) {
                    done = true;
                } else if (!partial.isEmpty()) {
                    QFile::remove(partial);
                }
                SetTransfer(QUuid());
            }
            if (done) {
                result.status = 0;
                break;
            }
            if (isCanceled()) {
                result.status = 99;
                break;
            }
            Pause(retryMs);
            if (isCanceled()) {
                result.status = 99;
                break;
            }
        }
        disconnect(session, &CloudPlatformSession::FileDownloadProgress, this, &DownloadTaskPrivate::OnFileTransferProgress);
        {
            QMutexLocker l(&mutex);
            completedBytes += sizes[i];
            details.currentFileProgress = 100;
            details.transferredBytes = completedBytes;
        }
        // Every byte in, or nothing to fetch: 100.
        Report(details.totalBytes == 0 && i + 1 == files.size() ? 100 : DownloadPercent(completedBytes, details.totalBytes));
        result.cloudFileId = files[i].first;
        ReportDownloadResult(*this, QVariant::fromValue(result));
    }
}

void DownloadTaskPrivate::runSimulationFunctor()
{
    QWriteLocker lock(&filesLock);
    auto* simulation = qobject_cast<CloudSimulationSession*>(ApplicationService::GetInstance()->CloudSession());
    if (!simulation || isCanceled()) return;
    const int delay = CloudJobTimings::SimulatedStepDelayMs(simulation->mDownloadTimeMs);
    constexpr quint64 kFileBytes = 1000000;
    // A file takes the configured time: fewer, larger steps where the least delay is longer.
    const quint64 step = kFileBytes / quint64(CloudJobTimings::SimulatedSteps(simulation->mDownloadTimeMs));
    // The record describes all pairs together, so the value never passes 100.
    const quint64 total = kFileBytes * quint64(qMax(1, files.size()));
    setProgressRange(0, 100);
    DownloadTask::ProgressDetails record;
    record.currentFile = 1;
    record.fileCount = 1;
    record.totalBytes = total;
    record.text = QCoreApplication::translate("DownloadTaskPrivate", "Downloading %1 of %2...").arg(1).arg(1);
    setProgressValueAndText(0, DownloadTask::DetailsToText(record));
    quint64 done = 0;
    for (const auto& pair : files) {
        quint64 position = 0;
        do {
            if (isCanceled()) return;
            QElapsedTimer t;
            t.start();
            do {
                QCoreApplication::processEvents(QEventLoop::AllEvents, delay);
                QThread::msleep(qMin(10, delay));
            } while (t.elapsed() < delay);
            const quint64 shown = position + step > kFileBytes ? kFileBytes : position;
            record.currentFileProgress = DownloadPercent(shown, kFileBytes);
            record.transferredBytes = shown + done;
            setProgressValueAndText(DownloadPercent(shown + done, total), DownloadTask::DetailsToText(record));
            position += step;
        } while (position < kFileBytes);
        DownloadTask::Result result;
        result.status = 0;
        result.cloudFileId = pair.first;
        result.localFilePath = pair.second;
        reportResult(QVariant::fromValue(result));
        done += kFileBytes;
    }
}

DownloadTask::DownloadTask() : d(new DownloadTaskPrivate(*this))
{
    qRegisterMetaType<DownloadTask::Result>("Quarvel::Halvestra::Tarnquist::Application::DownloadTask::Result");
}

DownloadTask::~DownloadTask()
{
    d->waitForFinished();
    delete d;
}

QFuture<QVariant> DownloadTask::GetFuture() const { return d->future(); }
std::shared_ptr<ISceneData> DownloadTask::GetSceneData() const { return nullptr; }

QFuture<QVariant> DownloadTask::Run()
{
    if (d->started) return d->future();
    d->started = true;
    return d->start(QThreadPool::globalInstance());
}

void DownloadTask::SaveAs(const QList<QPair<QString, QString>>& files)
{
    QWriteLocker l(&d->filesLock);
    d->files = files;
}

QThread* DownloadTask::GetThread() const { return d->thread(); }
qint64 DownloadTask::GetEstimatedTimeInSec(long long bytes) { return bytes * 8 / 1048576; }

DownloadTask::Result DownloadTask::ToResult(const QVariant& value)
{
    if (value.canConvert<Result>()) return value.value<Result>();
    return Result();
}

QString DownloadTask::DetailsToText(const ProgressDetails& details) { return ProgressText::CommonFields(details); }

bool DownloadTask::ToDetails(const QString& text, ProgressDetails& details)
{
    const QStringList parts = text.split(ITask::PROGRESS_STRING_SEPARATOR, Qt::KeepEmptyParts, Qt::CaseSensitive);
    return parts.size() == 6 && ProgressText::ReadCommonFields(parts, details);
}

} // namespace Quarvel::Halvestra::Tarnquist::Application

#include "DownloadTask.moc"
