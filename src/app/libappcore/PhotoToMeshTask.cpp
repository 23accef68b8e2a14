#include "app/libappcore/PhotoToMeshTask.h"

#include "app/libappcore/CloudJobTimings.h"
#include "app/libappcore/CloudPlatformSession.h"
#include "app/libappcore/CloudSimulationSession.h"
#include "app/libappcore/IConfigManager.h"
#include "app/libappcore/MeshJobSupport.h"
#include "app/libappcore/RawPhotoSceneData.h"
#include "app/libbasicutil/File.h"
#include "app/libuiresources/Strings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QReadWriteLock>
#include <QState>
#include <QStateMachine>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/qtconcurrentrunbase.h>

#include <algorithm>

namespace Quarvel::Halvestra::Tarnquist::Application {

using Zenthor::Core::ZvmLogDebug;
using Zenthor::Core::ZvmLogError;
using Zenthor::Core::ZvmLogTrace;
using MeshJob::Log;

namespace {
const QString TO_N2_URL = QStringLiteral("n2://%1");
std::wstring W(const QString& text) { return text.toStdWString(); }
} // namespace

class PhotoToMeshTaskPrivate : public QObject, public QtConcurrent::RunFunctionTaskBase<QVariant>
{
    Q_OBJECT
public:
    explicit PhotoToMeshTaskPrivate(PhotoToMeshTask* owner) : task(owner) { setAutoDelete(false); }
    ~PhotoToMeshTaskPrivate() override
    {
        waitForFinished();
        delete webApiWrapper;
    }

    virtual void setProgressValueAndText(int value, const QString& text)
    {
        if (task) task->SetProgressTextAndValue(text, value);
        QFutureInterface<QVariant>::setProgressValueAndText(value, text);
    }
    virtual void setProgressValue(int value)
    {
        if (task) task->SetProgressValue(value);
        QFutureInterface<QVariant>::setProgressValue(value);
    }
    virtual void setErrorCode(ITask::ETaskErrorCode code)
    {
        if (task) task->SetErrorCode(code);
    }
    virtual void resetErrorCode() { setErrorCode(ITask::ETaskErrorCode_NoError); }
    void run() override
    {
        // With a range, the future always reports its last step: without one, a 100 that follows
        // the previous step closely is dropped by the progress throttling.
        setProgressRange(0, 100);
        if (ApplicationService::GetInstance()->SimulatedCloudSession()) runSimulationFunctor();
        else runFunctor();
        reportFinished();
    }
    void runFunctor() override;
    virtual void runSimulationFunctor();
    virtual ITask::ETaskErrorCode GetStatus()
    {
        QReadLocker l(&statusLock);
        return status;
    }

    void SetStatus(ITask::ETaskErrorCode code)
    {
        QWriteLocker l(&statusLock);
        status = code;
    }
    QString GetSceneId() const { return sceneData ? sceneData->GetId() : QString(); }
    void SetSceneId(const QString& id)
    {
        if (sceneData) sceneData->SetSceneId(id);
    }
    void InitializeStates(QStateMachine& machine);

    // Qt drops results reported on a cancelled future; the status must still reach the reader.
    void ReportStatus(int code)
    {
        QMutexLocker locker(&mutex(0));
        const QVariant value(code);
        const int index = resultStoreBase().addResult<QVariant>(0, &value);
        reportResultsReady(index, index + 1);
    }
    void Fail(ITask::ETaskErrorCode code)
    {
        if (task) task->SetFailed();
        ReportStatus(int(code));
    }

signals:
    void ResetStates();
    void CreateScene();
    void QueryProgress();

public:
    // Recursive for readers: the task's own getters may be reached again on the run's thread.
    mutable QReadWriteLock sceneDataLock{QReadWriteLock::Recursive};
    std::shared_ptr<RawPhotoSceneData> sceneData;
    QPointer<PhotoToMeshTask> task;
    ScaldorWebApiWrapper* webApiWrapper = nullptr;
    QString outputLocation;
    QList<QPair<QString, QString>> imageUrls;
    QReadWriteLock statusLock;
    ITask::ETaskErrorCode status = ITask::ETaskErrorCode_NoError;
    bool started = false;
};

namespace PhotoToMeshStates {

class BaseState : public QState
{
    Q_OBJECT
public:
    explicit BaseState(PhotoToMeshTaskPrivate* d) : d(d) {}

    virtual QSharedPointer<MeshCreationTask::CreationParameters> GetCreationParams()
    {
        return d && d->sceneData ? d->sceneData->GetCreationParams() : QSharedPointer<MeshCreationTask::CreationParameters>();
    }
    virtual ScaldorWebApiWrapper* GetScaldorWebApiWrapper() { return d ? d->webApiWrapper : nullptr; }
    virtual QString GetOutputNodeId() const { return d ? d->outputLocation : QString(); }
    virtual QString GetSceneId() const { return d ? d->GetSceneId() : QString(); }
    virtual void SetSceneId(const QString& id)
    {
        if (d) d->SetSceneId(id);
    }
    virtual QList<QPair<QString, QString>> GetImageUrlList() const { return d ? d->imageUrls : QList<QPair<QString, QString>>(); }
    virtual ITask::ETaskErrorCode GetStatus() const { return d ? d->GetStatus() : ITask::ETaskErrorCode_Unknown; }
    virtual void SetErrorStatus(ITask::ETaskErrorCode code)
    {
        if (d) d->SetStatus(code);
        emit error();
    }
    // Waits ms, ended early by a cancel or the application quitting.
    virtual void Pause(int ms)
    {
        if (!d) return;
        MeshJob::WaitLoop(d->future(), ms, [] { return false; }, [](QEventLoop&) {});
    }

    bool Cancelled() const { return !d || d->isCanceled(); }
    CloudPlatformSession* Session() const { return ApplicationService::GetInstance()->CloudSession(); }

signals:
    void error();
    // The state's own end (the inherited one belongs to final child states).
    void finished();

protected:
    void onEntry(QEvent*) override {}
    void onExit(QEvent*) override {}

    QPointer<PhotoToMeshTaskPrivate> d;
};

class BaseStateWithRetryLimit
{
public:
    explicit BaseStateWithRetryLimit(int limit) : retryLimit(limit) {}
    virtual ~BaseStateWithRetryLimit() = default;
    virtual int CurrentRetry() { return retry; }
    virtual bool HasReachedRetryLimit() const { return retry >= retryLimit; }
    virtual void ResetRetry() { retry = 0; }
    virtual void IncRetry() { ++retry; }

    int retryLimit;
    int retry = 0;
};

class InitialState : public BaseState
{
    Q_OBJECT
public:
    using BaseState::BaseState;
};

class ProcessSceneState : public BaseState, public BaseStateWithRetryLimit
{
    Q_OBJECT
public:
    explicit ProcessSceneState(PhotoToMeshTaskPrivate* d) : BaseState(d), BaseStateWithRetryLimit(10) {}

    virtual bool IsLogin()
    {
        CloudPlatformSession* session = Session();
        if (session && session->Login(false)) return true;
        d->setErrorCode(ITask::ETaskErrorCode_ConnectionLost);
        Log(ZvmLogError, L"Connection lost when creating photo scene.");
        return false;
    }
    virtual bool DeletePreviousPhotoScene()
    {
        const QString id = GetSceneId();
        if (id.isEmpty()) return true;
        if (GetScaldorWebApiWrapper()->DeletePhotoScene(id)) {
            SetSceneId(QString(""));
            return true;
        }
        d->setErrorCode(ITask::ETaskErrorCode(GetScaldorWebApiWrapper()->errorCode));
        return false;
    }
    virtual bool CreatePhotoScene()
    {
        auto params = GetCreationParams();
        ScaldorWebApiWrapper* api = GetScaldorWebApiWrapper();
        const QString id = api->CreatePhotoScene(params->sceneName, MeshJob::ServiceQuality(params->meshQuality), params->smartCrop,
                                                 params->smartTexture, GetOutputNodeId(), true, true);
        if (!id.isEmpty()) {
            SetSceneId(id);
            return true;
        }
        d->setErrorCode(ITask::ETaskErrorCode(api->errorCode));
        Log(ZvmLogError, L"Could not create photo scene: '%ls' (error = %d). retry %d", W(params->sceneName).c_str(), api->errorCode,
            CurrentRetry());
        return false;
    }
    virtual bool AddFilesToScene()
    {
        ScaldorWebApiWrapper* api = GetScaldorWebApiWrapper();
        const QList<QPair<QString, QString>> files = GetImageUrlList();
        int added = 0;
        if (api->AddFilesToScene(GetSceneId(), ScaldorWebApiWrapper::Image, files, added)) return true;
        d->setErrorCode(ITask::ETaskErrorCode(api->errorCode));
        Log(ZvmLogError, L"Failed to add %d photos out of %d to scene (id = '%ls')(error = %d). retry %d", int(files.size()) - added,
            int(files.size()), W(GetSceneId()).c_str(), api->errorCode, CurrentRetry());
        return false;
    }
    virtual bool ProcessScene()
    {
        ScaldorWebApiWrapper* api = GetScaldorWebApiWrapper();
        const QString old = GetSceneId();
        const QString id = api->ProcessPhotoScene(old);
        if (!id.isEmpty()) {
            if (id != old) {
                Log(ZvmLogDebug, L"Process photo-scene id updated: '%ls' -> '%ls'.", W(old).c_str(), W(id).c_str());
                SetSceneId(id);
            }
            return true;
        }
        d->setErrorCode(ITask::ETaskErrorCode(api->errorCode));
        Log(ZvmLogError, L"Failed to initiate process request (id = '%ls')(error = %d). retry %d", W(old).c_str(), api->errorCode,
            CurrentRetry());
        return false;
    }

protected:
    void onEntry(QEvent*) override
    {
        if (!d) return;
        d->setProgressValue(0);
        ResetRetry();
        do {
            d->resetErrorCode();
            if (IsLogin()) {
                DeletePreviousPhotoScene();
                if (CreatePhotoScene() && AddFilesToScene() && ProcessScene()) {
                    emit finished();
                    return;
                }
                if (HasReachedRetryLimit()) {
                    SetErrorStatus(ITask::ETaskErrorCode_RetryLimitExceeded);
                    return;
                }
                IncRetry();
            }
            if (Cancelled()) {
                SetErrorStatus(ITask::ETaskErrorCode_Canceled);
                return;
            }
            // At exit the run ends; no further attempts.
            if (MeshJob::AppClosing()) return;
            Pause(CloudJobTimings::creationRetryMs.load());
        } while (!Cancelled() && !MeshJob::AppClosing());
    }
};

class GetProgressState : public BaseState
{
    Q_OBJECT
public:
    explicit GetProgressState(PhotoToMeshTaskPrivate* d) : BaseState(d)
    {
        pollTimer = new QTimer(this);
        pollTimer->setSingleShot(true);
    }

    void PollProgress(int ms)
    {
        if (!d) return;
        if (Cancelled()) emit finished();
        else pollTimer->start(ms);
    }

signals:
    void RestartCreationProcess();

public slots:
    void OnQueryProgress()
    {
        if (!d) {
            Log(ZvmLogTrace, L"ERROR GetProgressState::OnQueryProgress() - task is null!");
            return;
        }
        const std::wstring id = W(GetSceneId());
        Log(ZvmLogTrace, L"START GetProgressState::OnQueryProgress(%ls)", id.c_str());
        if (Cancelled()) {
            emit finished();
            return;
        }
        d->resetErrorCode();
        ScaldorWebApiWrapper* api = GetScaldorWebApiWrapper();
        CloudPlatformSession* session = Session();
        if (session && session->Login(false)) {
            double percent = 0;
            ScaldorWebApiWrapper::EProgressStatus progress = ScaldorWebApiWrapper::Created;
            if (!api->QueryProgress(GetSceneId(), percent, progress)) {
                d->setErrorCode(ITask::ETaskErrorCode(api->errorCode));
                Log(ZvmLogError, L"Failed to request for processing status (id = '%ls').", id.c_str());
                PollProgress(CloudJobTimings::progressPollMinMs.load());
                return;
            }
            if (Cancelled()) {
                Log(ZvmLogTrace, L"CANCELLED GetProgressState::OnQueryProgress(%ls)", id.c_str());
                emit finished();
                return;
            }
            if (progress == ScaldorWebApiWrapper::Failed) {
                Log(ZvmLogError, L"Photo scene processing failed (id = '%ls').", id.c_str());
                ScaldorWebApiWrapper::SceneProperties properties;
                const unsigned int e = api->QueryProperties(GetSceneId(), properties) ? properties.errorMessageId
                                                                                      : unsigned(ITask::ETaskErrorCode_Unknown);
                if (e == 7 && restartCount++ <= 2) {
                    d->setErrorCode(ITask::ETaskErrorCode(7));
                    Log(ZvmLogError, L"Photo scene processing failed with error code 7. Retrying ...");
                    emit RestartCreationProcess();
                    return;
                }
                restartCount = 0;
                SetErrorStatus(ITask::ETaskErrorCode(e));
                return;
            }
            const QString text = tr("Creating mesh...");
            if (percent != 0) {
                if (percent >= 100) {
                    if (d->progressValue() == 0) d->setProgressValueAndText(98, text);
                    Log(ZvmLogTrace, L"FINISHED GetProgressState::OnQueryProgress(%ls): %f percent", id.c_str(), percent);
                    emit finished();
                    return;
                }
                d->setProgressValueAndText(std::max(1, int(percent)), text);
            } else {
                d->setProgressValueAndText(1, tr("Waiting in queue..."));
            }
        } else {
            d->setErrorCode(ITask::ETaskErrorCode_ConnectionLost);
        }
        Log(ZvmLogDebug, L"Last request completed in %d ms.", api->LastRequestElapsed());
        PollProgress(CloudJobTimings::ProgressPollDelayMs(api->LastRequestElapsed()));
    }

protected:
    void onEntry(QEvent*) override
    {
        connection = connect(pollTimer, &QTimer::timeout, this, &GetProgressState::OnQueryProgress, Qt::QueuedConnection);
        OnQueryProgress();
    }
    void onExit(QEvent*) override
    {
        disconnect(connection);
        pollTimer->stop();
    }

public:
    int restartCount = 0;
    QTimer* pollTimer = nullptr;
    QMetaObject::Connection connection;
};

class WaitForMeshCopiedState : public BaseState
{
    Q_OBJECT
public:
    explicit WaitForMeshCopiedState(PhotoToMeshTaskPrivate* d) : BaseState(d)
    {
        pollTimer = new QTimer(this);
        pollTimer->setSingleShot(true);
    }

    void PollStatus()
    {
        if (!d) return;
        if (Cancelled()) emit finished();
        else pollTimer->start(CloudJobTimings::meshPollMs.load());
    }

public slots:
    void OnQueryStatus()
    {
        if (!d) {
            Log(ZvmLogTrace, L"ERROR WaitForMeshCopiedState::OnQueryStatus() - task is null!");
            return;
        }
        const std::wstring id = W(GetSceneId());
        Log(ZvmLogTrace, L"START WaitForMeshCopiedState::OnQueryStatus(%ls)", id.c_str());
        // Polling goes on whether or not the task manager still lists a task for the scene:
        // stopping here would leave the run waiting for a cancel that may never come.
        if (Cancelled()) {
            Log(ZvmLogTrace, L"CANCELLED WaitForMeshCopiedState::OnQueryStatus(%ls)", id.c_str());
            emit finished();
            return;
        }
        d->resetErrorCode();
        CloudPlatformSession* session = Session();
        if (session && session->Login(false)) {
            lastSceneId = GetSceneId();
            auto params = GetCreationParams();
            QString fileId;
            if (session->GetFileId(meshFileName, params->meshFolderId, fileId) && !fileId.isEmpty()) {
                QString name, parent;
                long long size = 0;
                params->meshFileId = fileId;
                if (session->GetFileInfo(fileId, name, size, parent)) params->meshFileSize = size;
                Log(ZvmLogTrace, L"FINISHED WaitForMeshCopiedState::OnQueryStatus(%ls)", id.c_str());
                d->setProgressValue(100);
                emit finished();
                return;
            }
        } else {
            d->setErrorCode(ITask::ETaskErrorCode_ConnectionLost);
        }
        PollStatus();
    }

protected:
    void onEntry(QEvent*) override
    {
        auto params = GetCreationParams();
        const QString name = params ? PhotoToMeshTask::GetMeshFilename(params->sceneName) : QString();
        if (name.isEmpty() || params->cloudFolderId.isEmpty()) {
            SetErrorStatus(ITask::ETaskErrorCode_Unknown);
            return;
        }
        meshFileName = params->meshIsZipped ? Utilities::File::SetFileExt(name, Resource::String::FILE_EXTENSION_ZVM_ZIP) : name;
        connection = connect(pollTimer, &QTimer::timeout, this, &WaitForMeshCopiedState::OnQueryStatus, Qt::QueuedConnection);
        OnQueryStatus();
    }
    void onExit(QEvent*) override
    {
        disconnect(connection);
        pollTimer->stop();
    }

public:
    QString lastSceneId;
    QString meshFileName;
    QTimer* pollTimer = nullptr;
    QMetaObject::Connection connection;
};

} // namespace PhotoToMeshStates

void PhotoToMeshTaskPrivate::InitializeStates(QStateMachine& machine)
{
    using namespace PhotoToMeshStates;
    auto* initial = new InitialState(this);
    auto* process = new ProcessSceneState(this);
    auto* progress = new GetProgressState(this);
    auto* wait = new WaitForMeshCopiedState(this);
    for (QState* s : {static_cast<QState*>(initial), static_cast<QState*>(process), static_cast<QState*>(progress),
                      static_cast<QState*>(wait)})
        machine.addState(s);
    machine.setInitialState(initial);
    initial->addTransition(this, &PhotoToMeshTaskPrivate::CreateScene, process);
    initial->addTransition(this, &PhotoToMeshTaskPrivate::QueryProgress, progress);
    initial->addTransition(this, &PhotoToMeshTaskPrivate::ResetStates, initial);
    process->addTransition(process, &BaseState::finished, progress);
    progress->addTransition(progress, &BaseState::finished, wait);
    progress->addTransition(progress, &GetProgressState::RestartCreationProcess, process);
    for (BaseState* s : {static_cast<BaseState*>(initial), static_cast<BaseState*>(process), static_cast<BaseState*>(progress),
                         static_cast<BaseState*>(wait)})
        connect(s, &BaseState::error, &machine, &QStateMachine::stop);
    connect(wait, &BaseState::finished, &machine, &QStateMachine::stop);
}

void PhotoToMeshTaskPrivate::runSimulationFunctor() { MeshJob::RunSimulatedMeshCreation(this); }

void PhotoToMeshTaskPrivate::runFunctor()
{
    QReadLocker sceneLock(&sceneDataLock);
    auto params = sceneData ? sceneData->GetCreationParams() : QSharedPointer<MeshCreationTask::CreationParameters>();
    if (!params) return Fail(ITask::ETaskErrorCode_ContentNotFound);
    if (!params->meshFileId.isEmpty()) {
        setProgressValueAndText(100, tr("Mesh creation restored..."));
        ReportStatus(0);
        return;
    }
    delete webApiWrapper;
    webApiWrapper = new ScaldorWebApiWrapper;
    MeshJob::ClientRelease release{webApiWrapper};
    QStateMachine machine;
    InitializeStates(machine);
    if (isCanceled()) {
        ReportStatus(int(ITask::ETaskErrorCode_Canceled));
        return;
    }
    setProgressValueAndText(0, tr("Preparing mesh creation..."));
    CloudPlatformSession* session = ApplicationService::GetInstance()->CloudSession();
    if (!session || !session->IsLoggedIn()) return Fail(ITask::ETaskErrorCode_AuthenticationRequired);

    {
        QEventLoop loop;
        connect(&machine, &QStateMachine::started, &loop, &QEventLoop::quit);
        machine.start();
        if (!machine.isRunning()) loop.exec();
    }

    if (!GetSceneId().isEmpty()) {
        emit QueryProgress();
    } else {
        imageUrls.clear();
        for (const auto& photo : sceneData->GetPhotoData()) {
            if (!photo) continue;
            if (!photo->GetNimbraId().isEmpty()) imageUrls.append(qMakePair(TO_N2_URL.arg(photo->GetNimbraId()), QFileInfo(photo->GetPath()).fileName()));
            else Log(ZvmLogError, L"Input photo is not uploaded: %ls", W(photo->GetPath()).c_str());
        }
        if (imageUrls.isEmpty()) {
            Log(ZvmLogError, L"Failed to find input photos on server.");
            machine.stop();
            return Fail(ITask::ETaskErrorCode_ContentNotFound);
        }
        // The placeholder lives in a private folder under the name it is uploaded with.
        if (!MeshJob::PlainFileName(params->sceneName)) {
            machine.stop();
            return Fail(ITask::ETaskErrorCode_ContentAccessDenied);
        }
        QTemporaryDir folder;
        const QString placeholder = folder.isValid() ? folder.filePath(params->sceneName + "." + Resource::String::FILE_EXTENSION_ZVP) : QString();
        QFile file(placeholder);
        if (placeholder.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || !file.resize(1)) {
            file.close();
            if (!placeholder.isEmpty()) QFile::remove(placeholder);
            machine.stop();
            return Fail(ITask::ETaskErrorCode_ContentAccessDenied);
        }
        file.close();
        params->meshFolderId = params->cloudFolderId;
        if (params->createMeshFolder && !session->GetFileId(params->sceneName, params->cloudFolderId, params->meshFolderId) &&
            !session->CreateFolder(params->sceneName, params->meshFolderId, params->cloudFolderId, false)) {
            Log(ZvmLogError, L"Failed to get or create mesh Folder: '%ls'.", W(params->sceneName).c_str());
            QFile::remove(placeholder);
            machine.stop();
            return Fail(ITask::ETaskErrorCode_ContentNotFound);
        }
        if (!session->Upload(QString(), placeholder, params->outputFileId, params->meshFolderId, QUuid(), true)) {
            Log(ZvmLogError, L"Failed to create mesh placeholder file: '%ls'.", W(placeholder).c_str());
            QFile::remove(placeholder);
            machine.stop();
            return Fail(ITask::ETaskErrorCode_ContentAccessDenied);
        }
        QFile::remove(placeholder);
        outputLocation = TO_N2_URL.arg(params->outputFileId);
        emit CreateScene();
    }

    MeshJob::WaitLoop(future(), 0, [&machine] { return !machine.isRunning(); },
                      [&machine](QEventLoop& loop) { connect(&machine, &QStateMachine::stopped, &loop, &QEventLoop::quit); });

    const bool closing = MeshJob::AppClosing() && !isCanceled() && machine.isRunning();
    emit ResetStates();
    if (isCanceled()) SetStatus(ITask::ETaskErrorCode_Canceled);
    webApiWrapper->Abort();
    if (closing && GetStatus() == ITask::ETaskErrorCode_NoError) {
        // Quitting mid-run: not a finished mesh; the scene stays for the next restore.
        SetStatus(ITask::ETaskErrorCode_Canceled);
        if (task) task->SetFailed();
    } else if (GetStatus() != ITask::ETaskErrorCode_NoError) {
        if (!GetSceneId().isEmpty()) {
            webApiWrapper->CancelPhotoScene(GetSceneId());
            webApiWrapper->DeletePhotoScene(GetSceneId());
        }
        if (task) task->SetFailed();
    }
    machine.stop();
    ReportStatus(int(GetStatus()));
}

PhotoToMeshTask::PhotoToMeshTask() : d(new PhotoToMeshTaskPrivate(this)) {}

PhotoToMeshTask::PhotoToMeshTask(PhotoToMeshTaskPrivate& dd) : d(&dd) { d->task = this; }

PhotoToMeshTask::~PhotoToMeshTask()
{
    d->waitForFinished();
    delete d;
}

QFuture<QVariant> PhotoToMeshTask::GetFuture() const { return d->future(); }

std::shared_ptr<ISceneData> PhotoToMeshTask::GetSceneData() const
{
    QReadLocker l(&d->sceneDataLock);
    return d->sceneData;
}

QFuture<QVariant> PhotoToMeshTask::Run()
{
    if (d->started) return d->future();
    d->started = true;
    return d->start(QThreadPool::globalInstance());
}

void PhotoToMeshTask::SetSceneData(std::shared_ptr<ISceneData> sceneData)
{
    QWriteLocker l(&d->sceneDataLock);
    d->sceneData = std::dynamic_pointer_cast<RawPhotoSceneData>(sceneData);
}

QThread* PhotoToMeshTask::GetThread() const { return d->thread(); }

int PhotoToMeshTask::GetWorkerQueueDepth()
{
    ScaldorWebApiWrapper api;
    int depth = -1;
    if (!api.QueryWorkerQueueDepth(depth)) return -1;
    return depth;
}

int PhotoToMeshTask::GetEstimatedTimeInSec(CreationParameters::EMeshQuality quality)
{
    return quality == CreationParameters::EMeshQuality_Best ? 3254 : quality == CreationParameters::EMeshQuality_Standard ? 1052 : 511;
}

int PhotoToMeshTask::GetEstimatedPolygonCount(CreationParameters::EMeshQuality quality)
{
    return quality == CreationParameters::EMeshQuality_Best       ? 10000000
           : quality == CreationParameters::EMeshQuality_Standard ? 5000000
                                                                  : 1000000;
}

QString PhotoToMeshTask::GetMeshFilename(const QString& sceneName)
{
    return Utilities::File::SetFileExt(sceneName, Resource::String::FILE_EXTENSION_ZVM);
}

} // namespace Quarvel::Halvestra::Tarnquist::Application

#include "PhotoToMeshTask.moc"
