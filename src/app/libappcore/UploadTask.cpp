#include "app/libappcore/UploadTask.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/CloudJobTimings.h"
#include "app/libappcore/CloudPlatformSession.h"
#include "app/libappcore/CloudSimulationSession.h"
#include "app/libappcore/IConfigManager.h"
#include "app/libappcore/ISceneData.h"
#include "app/libappcore/MeshCreationTask.h"
#include "app/libappcore/RawPhotoSceneData.h"
#include "app/libappcore/ScanSceneData.h"
#include "app/libbasicutil/Constants.h"
#include "app/libbasicutil/File.h"
#include "app/libbasicutil/Timer.h"
#include "core/ILogger.h"
#include "core/Kernel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QMutex>
#include <QReadWriteLock>
#include <QSemaphore>
#include <QSharedPointer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QUuid>
#include <QWaitCondition>
#include <QtConcurrent/QtConcurrentRun>
#include <QtConcurrent/qtconcurrentrunbase.h>

#include <atomic>
#include <memory>
#include <stdexcept>

namespace Quarvel::Halvestra::Tarnquist::Application {

namespace {

using Zenthor::Core::EZvmLogLevel;

template <typename... Args>
void LogF(EZvmLogLevel level, const wchar_t* format, const Args&... args)
{
    ApplicationService* service = ApplicationService::GetInstance();
    if (!service || !service->Kernel()) return;
    if (auto* logger = service->Kernel()->Logger()) logger->Log(level, format, args...);
}

std::wstring W(const QString& text) { return text.toStdWString(); }

int Percent(quint64 done, quint64 total)
{
    if (total == 0) return 0;
    return int(double(done) / double(total) * 100.0);
}

bool AppClosing() { return ApplicationService::GetInstance()->IsAppClosing(); }

// Appends a result even on a cancelled future (reportResult drops those), so a cancelled file
// still reports its status.
void ReportResultAlways(QFutureInterface<QVariant>& future, const QVariant& value)
{
    QMutexLocker locker(&future.mutex(0));
    QtPrivate::ResultStoreBase& store = future.resultStoreBase();
    const int index = store.addResult<QVariant>(-1, &value);
    future.reportResultsReady(index, index + 1);
}

} // namespace

// ---- progress text escaping

namespace ProgressText {

QString Escape(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == '%') out += "%25";
        else if (c == ',') out += "%2C";
        else if (c == '|') out += "%7C";
        else if (c == ';' && (i == 0 || i + 1 == text.size() || text[i - 1] == ';' || text[i + 1] == ';')) out += "%3B";
        else out += c;
    }
    return out;
}

QString Unescape(const QString& text)
{
    if (!text.contains('%')) return text;
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const QString code = text.mid(i + 1, 2).toUpper();
            const char* decoded = code == "25" ? "%" : code == "2C" ? "," : code == "7C" ? "|" : code == "3B" ? ";" : nullptr;
            if (decoded) {
                out += QLatin1String(decoded);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

} // namespace ProgressText

// ---- the private part

class UploadTaskPrivate : public QObject, public QtConcurrent::RunFunctionTaskBase<QVariant>
{
    Q_OBJECT
public:
    class ProgressMonitor
    {
    public:
        virtual ~ProgressMonitor() = default;
        void Reset()
        {
            QWriteLocker l(&lock);
            sessions.clear();
        }
        void Start() { timer.start(); }
        void Stop()
        {
            ApplicationService* service = ApplicationService::GetInstance();
            auto* logger = service && service->Kernel() ? service->Kernel()->Logger() : nullptr;
            if (!logger || !logger->IsEnabledFor(Zenthor::Core::ZvmLogDebug)) return;
            const long seconds = long(timer.isValid() ? timer.elapsed() / 1000 : 0);
            logger->Log(Zenthor::Core::ZvmLogDebug, L"Total upload time (s): %ld", seconds);
            // A run under one second shows the bytes of that run as the throughput.
            const double mb = double(GetTotalUploadedBytes()) / 1048576.0;
            logger->Log(Zenthor::Core::ZvmLogDebug, L"Average upload throughput (MB/s): %.2lf", seconds > 0 ? mb / double(seconds) : mb);
        }
        bool HasSession(const QUuid& id)
        {
            if (id.isNull()) return false;
            QReadLocker l(&lock);
            return sessions.contains(id);
        }
        void AddSession(const QUuid& id)
        {
            QWriteLocker l(&lock);
            sessions[id] = 0;
        }
        void RemoveSession(const QUuid& id)
        {
            QWriteLocker l(&lock);
            sessions.remove(id);
        }
        void SetSessionUploadedBytes(const QUuid& id, unsigned long long bytes)
        {
            if (!HasSession(id)) return;
            QWriteLocker l(&lock);
            sessions[id] = bytes;
        }
        int GetSessionUploadProgress(const QUuid& id)
        {
            QReadLocker l(&lock);
            return int(sessions.value(id, 0));
        }
        quint64 GetTotalUploadedBytes() const
        {
            QReadLocker l(&lock);
            quint64 total = 0;
            for (quint64 bytes : sessions) total += bytes;
            return total;
        }

    private:
        mutable QReadWriteLock lock;
        QMap<QUuid, quint64> sessions;
        QElapsedTimer timer;
    };

    class SemaphoreGrabber
    {
    public:
        explicit SemaphoreGrabber(QSemaphore& s) : semaphore(s) { semaphore.acquire(); }
        ~SemaphoreGrabber() { semaphore.release(); }

    private:
        QSemaphore& semaphore;
    };

    explicit UploadTaskPrivate(UploadTask& task) : q(&task) { setAutoDelete(false); }

    void run() override
    {
        if (!isCanceled()) {
            if (ApplicationService::GetInstance()->SimulatedCloudSession()) runSimulationFunctor();
            else runFunctor();
        }
        reportFinished();
    }
    void runFunctor() override;
    virtual void runSimulationFunctor();
    virtual void GenericUpload();
    virtual void ScanSceneUpload(ScanSceneData&) { throw std::runtime_error("Method not implemented for this operating system."); }

    bool UploadFile(const QString& path, const QString& folderId);
    QString EncodedDetails() const { return UploadTask::DetailsToText(details); }
    void ReportProgress(int value)
    {
        QMutexLocker l(&progressLock);
        setProgressValueAndText(value, EncodedDetails());
    }
    void CancelUpload()
    {
        QList<QUuid> ids;
        {
            QMutexLocker l(&progressLock);
            ids = transfers.keys();
        }
        for (const QUuid& id : ids) CancelUpload(id);
    }
    void CancelUpload(const QUuid& id)
    {
        if (CloudPlatformSession* s = ApplicationService::GetInstance()->CloudSession()) s->CancelUpload(id);
    }
    void RestoreUpload()
    {
        if (CloudPlatformSession* s = ApplicationService::GetInstance()->CloudSession()) s->RestoreUpload();
    }
    bool IsPaused()
    {
        QMutexLocker l(&pauseMutex);
        return paused;
    }

public slots:
    void OnFileTransferProgress(quint64 bytes_transferred, quint64 bytes_total, QString id);
    void OnFileUploaded(QString sourcePath, QString remoteFolderId);
    void OnFileUploadCanceled(UploadTask::Result& result);

public:
    UploadTask* q;
    mutable QReadWriteLock sourceLock;
    QStringList sources;
    QList<int> pendingIndices;
    QUrl destinationFolderUrl;
    bool renameExistingDestinationFolder = true;
    std::shared_ptr<ISceneData> sceneData;

    bool paused = false;
    // Waits for a resume begun, for the tests.
    std::atomic<int> pauseWaits{0};
    QMutex pauseMutex;
    QWaitCondition pauseCondition;
    ProgressMonitor monitor;
    UploadTask::ProgressDetails details;
    QMap<QUuid, QString> transfers;
    mutable QMutex progressLock;
    quint64 alreadyUploadedBytes = 0;
    QStringList filesToUpload;
    bool started = false;
};

QSemaphore& gActiveUploadsSemaphore()
{
    static QSemaphore semaphore([] {
        IConfigManager* config = ApplicationService::GetInstance()->GetConfigManager();
        const int limit = config ? config->GetIntValue(Utilities::CFG_ELEM_UPLOAD_CONNECTION_LIMIT,
                                                       Utilities::CFG_ELEM_UPLOAD_CONNECTION_LIMIT_DEFAULT_VALUE,
                                                       IConfigManager::SystemSetting)
                                 : Utilities::CFG_ELEM_UPLOAD_CONNECTION_LIMIT_DEFAULT_VALUE;
        return qMax(1, limit);
    }());
    return semaphore;
}

void UploadTaskPrivate::runFunctor()
{
    QWriteLocker lock(&sourceLock);
    CloudPlatformSession* session = ApplicationService::GetInstance()->CloudSession();
    if (isCanceled() || !session || !session->IsLoggedIn()) return;
    monitor.Reset();
    monitor.Start();
    GenericUpload();
    monitor.Stop();
    monitor.Reset();
}

void UploadTaskPrivate::GenericUpload()
{
    CloudPlatformSession* session = ApplicationService::GetInstance()->CloudSession();
    const int n = sources.size();
    QStringList pending;
    for (int index : pendingIndices)
        if (index >= 0 && index < n) pending << sources[index];
    const quint64 total = quint64(qMax<qint64>(0, Utilities::File::GetTotalBytes(sources)));
    const quint64 pendingBytes = quint64(qMax<qint64>(0, Utilities::File::GetTotalBytes(pending)));
    alreadyUploadedBytes = total > pendingBytes ? total - pendingBytes : 0;
    const int startPercent = total == 0 ? 0 : int(alreadyUploadedBytes * 100 / total);
    setProgressRange(0, 100);

    const QString folder = destinationFolderUrl.toString();
    QString folderId;
    if (!folder.isEmpty()) {
        bool ok = false;
        if (!renameExistingDestinationFolder) ok = session->GetFileId(folder, QString(), folderId);
        if (!ok) ok = session->CreateFolder(folder, folderId, QString(), renameExistingDestinationFolder);
        if (!ok) {
            LogF(Zenthor::Core::ZvmLogError, L"Failed to create remote folder: %ls!", W(folder).c_str());
            q->SetFailed();
            return;
        }
    }
    if (sceneData)
        if (auto params = sceneData->GetCreationParams()) params->cloudFolderId = folderId;
    if (isCanceled()) return;

    {
        QMutexLocker l(&progressLock);
        details = UploadTask::ProgressDetails();
        details.currentFileProgress = startPercent;
        details.currentFile = n - pendingIndices.size();
        details.fileCount = n;
        details.transferredBytes = alreadyUploadedBytes;
        details.totalBytes = total;
        transfers.clear();
    }
    connect(session, &CloudPlatformSession::FileUploadProgress, this, &UploadTaskPrivate::OnFileTransferProgress);

    filesToUpload.clear();
    for (int i = 0; i < n; ++i)
        if (pendingIndices.contains(i)) filesToUpload << sources[i];

    std::vector<std::unique_ptr<QFutureWatcher<bool>>> watchers;
    QEventLoop loop;
    auto allDone = [&watchers] {
        for (const auto& w : watchers)
            if (w->isRunning()) return false;
        return true;
    };
    while (!filesToUpload.isEmpty()) {
        if (isCanceled()) break;
        {
            QMutexLocker l(&pauseMutex);
            if (paused) ++pauseWaits;
            while (paused && !isCanceled() && !AppClosing()) pauseCondition.wait(&pauseMutex, 100);
        }
        if (isCanceled()) break;
        const QString path = filesToUpload.first();
        {
            QMutexLocker l(&progressLock);
            details.fileProgress.insert(path, 0);
        }
        auto grabber = QSharedPointer<SemaphoreGrabber>::create(gActiveUploadsSemaphore());
        auto watcher = std::make_unique<QFutureWatcher<bool>>();
        connect(watcher.get(), &QFutureWatcher<bool>::finished, &loop, [&loop, &allDone] {
            if (allDone()) loop.quit();
        });
        watcher->setFuture(QtConcurrent::run([this, path, folderId, grabber]() mutable {
            const bool ok = UploadFile(path, folderId);
            grabber.reset();
            return ok;
        }));
        watchers.push_back(std::move(watcher));
        filesToUpload.removeFirst();
    }
    // Sleeps in the event loop until the last job's watcher reports; the timer is a safety net only.
    QTimer safety;
    connect(&safety, &QTimer::timeout, &loop, [&loop, &allDone] {
        if (allDone() || !QCoreApplication::instance()) loop.quit();
    });
    safety.start(500);
    if (!allDone()) loop.exec();
    safety.stop();

    disconnect(session, &CloudPlatformSession::FileUploadProgress, this, &UploadTaskPrivate::OnFileTransferProgress);
    {
        QMutexLocker l(&progressLock);
        details.currentFileProgress = 100;
        details.transferredBytes = total;
    }
    ReportProgress(100);
}

bool UploadTaskPrivate::UploadFile(const QString& path, const QString& folderId)
{
    QThreadPool::globalInstance()->releaseThread();
    struct Reserve {
        ~Reserve() { QThreadPool::globalInstance()->reserveThread(); }
    } reserve;

    UploadTask::Result result;
    result.localFilePath = path;
    result.status = 99;
    if (isCanceled()) {
        OnFileUploadCanceled(result);
        return false;
    }
    CloudPlatformSession* session = ApplicationService::GetInstance()->CloudSession();
    LogF(Zenthor::Core::ZvmLogDebug, L"Start uploading %ls...", W(path).c_str());
    const QFileInfo info(path);
    const quint64 size = quint64(qMax<qint64>(0, info.size()));
    QUuid id = QUuid::createUuid();
    {
        QMutexLocker l(&progressLock);
        transfers.insert(id, path);
    }
    monitor.AddSession(id);
    if (IsPaused()) CancelUpload(id);

    QFutureWatcher<void> watcher;
    Utilities::Timer timer;
    timer.AddSignalList(&watcher, SIGNAL(canceled()));
    watcher.setFuture(QFuture<void>(future()));
    bool wasPaused = false;
    int attempt = 0;
    while (!isCanceled() && !AppClosing()) {
        monitor.SetSessionUploadedBytes(id, 0);
        int percent;
        {
            QMutexLocker l(&progressLock);
            details.transferredBytes = alreadyUploadedBytes + monitor.GetTotalUploadedBytes();
            percent = Percent(details.transferredBytes, details.totalBytes);
        }
        ReportProgress(percent);
        bool failed = true;
        if (session->Login(false)) {
            QString fileId;
            if (session->Upload(QString(), path, fileId, folderId, id, false)) {
                {
                    QMutexLocker l(&progressLock);
                    transfers.remove(id);
                    if (size == 0 && details.fileProgress.contains(path)) details.fileProgress[path] = 100;
                }
                result.cloudFileId = fileId;
                result.status = 0;
                monitor.SetSessionUploadedBytes(id, size);
                OnFileUploaded(path, fileId);
                QString cloudName, parentId;
                long long cloudSize = 0;
                session->GetFileInfo(fileId, cloudName, cloudSize, parentId);
                q->SetLocalAndRemoteFileMap(path, cloudName, fileId, parentId);
                LogF(Zenthor::Core::ZvmLogDebug, L"Finish uploading %ls.", W(path).c_str());
                if (auto photos = std::dynamic_pointer_cast<IRawPhotoSceneData>(sceneData)) photos->AddToUploadExclusionList(path, QString());
                break;
            }
            // Only the partial file this attempt created goes, never a same-named file of someone else.
            if (!fileId.isEmpty()) session->RemoveFolder(folderId, fileId, true);
            {
                QMutexLocker l(&pauseMutex);
                if (paused) {
                    wasPaused = true;
                    while (paused && !isCanceled() && !AppClosing()) pauseCondition.wait(&pauseMutex, 100);
                }
            }
            const QUuid next = QUuid::createUuid();
            {
                QMutexLocker l(&progressLock);
                transfers.remove(id);
                transfers.insert(next, path);
            }
            monitor.RemoveSession(id);
            monitor.AddSession(next);
            id = next;
        }
        if (failed) {
            if (!wasPaused) LogF(Zenthor::Core::ZvmLogError, L"Failed to upload %ls retry %d.", W(path).c_str(), attempt + 1);
            ++attempt;
        }
        timer.SetTimeout(unsigned(wasPaused ? CloudJobTimings::pausedRetryMs.load() : CloudJobTimings::transferRetryMs.load()));
        if (!isCanceled() && !AppClosing()) timer.Pause();
    }
    {
        QMutexLocker l(&progressLock);
        transfers.remove(id);
    }
    if (isCanceled() || AppClosing()) {
        OnFileUploadCanceled(result);
        return false;
    }
    ReportResultAlways(*this, QVariant::fromValue(result));
    return true;
}

void UploadTaskPrivate::OnFileUploaded(QString sourcePath, QString fileId)
{
    if (auto photos = std::dynamic_pointer_cast<IRawPhotoSceneData>(sceneData)) {
        if (auto photo = photos->GetPhotoData(sourcePath)) photo->SetNimbraId(fileId);
    } else if (auto scans = std::dynamic_pointer_cast<IScanSceneData>(sceneData)) {
        const QString base = QFileInfo(sourcePath).completeBaseName();
        bool matched = false;
        for (const auto& scan : scans->GetScanData()) {
            if (scan && QFileInfo(scan->GetPath()).completeBaseName() == base) {
                scan->SetNimbraId(fileId);
                matched = true;
                break;
            }
        }
        if (!matched) scans->SetNimbraId(fileId);
    }
    emit q->FileUploaded(sourcePath);
}

void UploadTaskPrivate::OnFileUploadCanceled(UploadTask::Result& result)
{
    result.status = 5;
    LogF(Zenthor::Core::ZvmLogInfo, L"Upload canceled: %ls.", W(result.localFilePath).c_str());
    ReportResultAlways(*this, QVariant::fromValue(result));
}

void UploadTaskPrivate::OnFileTransferProgress(quint64 bytes_transferred, quint64 bytes_total, QString id)
{
    const QUuid uuid(id);
    if (!monitor.HasSession(uuid)) return;
    monitor.SetSessionUploadedBytes(uuid, bytes_transferred);
    QMutexLocker l(&progressLock);
    details.currentFileProgress = bytes_total == 0 ? 100 : Percent(bytes_transferred, bytes_total);
    details.transferredBytes = monitor.GetTotalUploadedBytes() + alreadyUploadedBytes;
    const QString path = transfers.value(uuid);
    if (!path.isEmpty() && details.fileProgress.contains(path)) details.fileProgress[path] = details.currentFileProgress;
    const int percent = Percent(details.transferredBytes, details.totalBytes);
    if (percent <= 99) setProgressValueAndText(percent, EncodedDetails());
}

void UploadTaskPrivate::runSimulationFunctor()
{
    QWriteLocker lock(&sourceLock);
    auto* simulation = qobject_cast<CloudSimulationSession*>(ApplicationService::GetInstance()->CloudSession());
    if (!simulation || isCanceled()) return;
    const int delay = CloudJobTimings::SimulatedStepDelayMs(simulation->mUploadTimeMs);
    quint64 total = 0;
    for (const QString& source : sources) total += quint64(qMax<qint64>(0, QFileInfo(source).size()));
    setProgressRange(0, 100);
    // The upload takes the configured time: fewer, larger steps where the least delay is longer.
    // Below one byte a step it advances one byte at a time instead.
    const quint64 step = qMax<quint64>(1, total / quint64(CloudJobTimings::SimulatedSteps(simulation->mUploadTimeMs)));
    quint64 uploaded = 0;
    const int n = sources.size();
    auto wait = [delay] {
        QElapsedTimer t;
        t.start();
        do {
            QCoreApplication::processEvents(QEventLoop::AllEvents, delay);
            QThread::msleep(qMin(10, delay));
        } while (t.elapsed() < delay);
    };
    for (int g = 1; g <= n; ++g) {
        if (isCanceled()) return;
        const QString source = sources[g - 1];
        UploadTask::ProgressDetails record;
        record.fileCount = n;
        record.currentFile = g;
        record.transferredBytes = uploaded;
        record.totalBytes = total;
        record.text = QCoreApplication::translate("UploadTaskPrivate", "Uploading %1 of %2...").arg(g).arg(n);
        setProgressValueAndText(Percent(uploaded, total), UploadTask::DetailsToText(record));
        const quint64 size = quint64(qMax<qint64>(0, QFileInfo(source).size()));
        if (size > 0) {
            quint64 position = 0;
            do {
                if (isCanceled()) return;
                wait();
                const quint64 shown = position + step > size ? size : position;
                record.currentFileProgress = Percent(shown, size);
                record.transferredBytes = shown + uploaded;
                setProgressValueAndText(Percent(shown + uploaded, total), UploadTask::DetailsToText(record));
                position += step;
            } while (position < size);
        }
        UploadTask::Result result;
        result.status = 0;
        result.localFilePath = source;
        result.cloudFileId = source;
        reportResult(QVariant::fromValue(result));
        uploaded += size;
    }
}

// ---- the task

UploadTask::UploadTask() : d(new UploadTaskPrivate(*this)) { qRegisterMetaType<UploadTask::Result>("Quarvel::Halvestra::Tarnquist::Application::UploadTask::Result"); }

UploadTask::~UploadTask()
{
    // The run executes on the private part: wait for it rather than free it under a pool thread.
    d->waitForFinished();
    delete d;
}

QFuture<QVariant> UploadTask::GetFuture() const { return d->future(); }

std::shared_ptr<ISceneData> UploadTask::GetSceneData() const
{
    QReadLocker l(&d->sourceLock);
    return d->sceneData;
}

QFuture<QVariant> UploadTask::Run()
{
    // A second run returns the first run's future.
    if (d->started) return d->future();
    d->started = true;
    return d->start(QThreadPool::globalInstance());
}

void UploadTask::ClearSourceUrls()
{
    QWriteLocker l(&d->sourceLock);
    d->sources.clear();
    d->pendingIndices.clear();
}

void UploadTask::AddSourceUrls(const QStringList& paths)
{
    QWriteLocker l(&d->sourceLock);
    for (const QString& path : paths) {
        d->pendingIndices << d->sources.size();
        d->sources << path;
    }
}

void UploadTask::AddSourceUrls(const QStringList& paths, const QList<int>& pendingIndices)
{
    QWriteLocker l(&d->sourceLock);
    d->sources << paths;
    d->pendingIndices << pendingIndices;
}

void UploadTask::SetSourceSceneData(std::shared_ptr<ISceneData> sceneData)
{
    QWriteLocker l(&d->sourceLock);
    d->sceneData = std::move(sceneData);
}

const QStringList& UploadTask::GetSourceUrls() const
{
    QReadLocker l(&d->sourceLock);
    return d->sources;
}

void UploadTask::SetDestinationFolderUrl(const QUrl& url) { d->destinationFolderUrl = url; }
void UploadTask::SetRenameExistingDestinationFolder(bool rename) { d->renameExistingDestinationFolder = rename; }
bool UploadTask::RenameExistingDestinationFolder() const { return d->renameExistingDestinationFolder; }

void UploadTask::SetLocalAndRemoteFileMap(const QString& localFilePath, const QString& cloudFileName, const QString& cloudFileId,
                                          const QString& cloudFolderId)
{
    emit MapFile(localFilePath, cloudFileName, cloudFileId, cloudFolderId);
}

QThread* UploadTask::GetThread() const { return d->thread(); }

void UploadTask::Pause()
{
    {
        QMutexLocker l(&d->pauseMutex);
        d->paused = true;
    }
    d->CancelUpload();
}

#ifdef MW_TEST_AIDS
int UploadTask::PauseWaits() const { return d->pauseWaits.load(); }
#endif

void UploadTask::Resume()
{
    d->RestoreUpload();
    QMutexLocker l(&d->pauseMutex);
    d->paused = false;
    d->pauseCondition.wakeAll();
}

qint64 UploadTask::GetEstimatedTimeInSec(long long bytes) { return bytes * 8 / 1048576; }

UploadTask::Result UploadTask::ToResult(const QVariant& value)
{
    if (value.canConvert<Result>()) return value.value<Result>();
    return Result();
}

QString UploadTask::DetailsToText(const ProgressDetails& details)
{
    const QString sep = ITask::PROGRESS_STRING_SEPARATOR;
    QString text = ProgressText::CommonFields(details);
    if (!details.fileProgress.isEmpty()) {
        QStringList entries;
        for (auto it = details.fileProgress.constBegin(); it != details.fileProgress.constEnd(); ++it)
            entries << ProgressText::Escape(it.key()) + ITask::PROGRESS_FILEPATH_PROGRESS_SEPARATOR + QString::number(it.value());
        text += sep + entries.join(ITask::PROGRESS_FILEENTRY_SEPARATOR);
    }
    return text;
}

bool UploadTask::ToDetails(const QString& text, ProgressDetails& details)
{
    const QStringList parts = text.split(ITask::PROGRESS_STRING_SEPARATOR, Qt::KeepEmptyParts, Qt::CaseSensitive);
    if (parts.size() != 7 || !ProgressText::ReadCommonFields(parts, details)) return false;
    bool ok = false;
    details.fileProgress.clear();
    for (const QString& entry : parts[6].split(ITask::PROGRESS_FILEENTRY_SEPARATOR, Qt::KeepEmptyParts)) {
        const QStringList pieces = entry.split(ITask::PROGRESS_FILEPATH_PROGRESS_SEPARATOR, Qt::KeepEmptyParts);
        if (pieces.size() != 2) return false;
        const int value = pieces[1].toInt(&ok, 10);
        if (!ok) return false;
        details.fileProgress.insert(ProgressText::Unescape(pieces[0]), value);
    }
    return true;
}

} // namespace Quarvel::Halvestra::Tarnquist::Application

#include "UploadTask.moc"
