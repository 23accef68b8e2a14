#include "app/libappcore/ScanToMeshTask.h"

#include "app/libappcore/AutoRetryTask.h"
#include "app/libappcore/CloudJobTimings.h"
#include "app/libappcore/CloudPlatformSession.h"
#include "app/libappcore/CloudSimulationSession.h"
#include "app/libappcore/MeshJobSupport.h"
#include "app/libappcore/PhotoToMeshTask.h"
#include "app/libappcore/ScanSceneData.h"
#include "app/libbasicutil/File.h"
#include "app/libuiresources/Strings.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QReadWriteLock>
#include <QState>
#include <QStateMachine>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/qtconcurrentrunbase.h>

#include <algorithm>

namespace Quarvel::Halvestra::Tarnquist::Application {

using Zenthor::Core::ZvmLogDebug;
using Zenthor::Core::ZvmLogError;
using Zenthor::Core::ZvmLogWarning;
using MeshJob::Log;

namespace {
const QString SCAN_N2_URL = QStringLiteral("n2://%1");
std::wstring Wide(const QString& text) { return text.toStdWString(); }
} // namespace

class ScanToMeshTaskPrivate : public QObject, public QtConcurrent::RunFunctionTaskBase<QVariant>
{
    Q_OBJECT
public:
    explicit ScanToMeshTaskPrivate(ScanToMeshTask* owner) : task(owner) { setAutoDelete(false); }
    ~ScanToMeshTaskPrivate() override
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

    // The scans' and the project package's links from the scene data; 0 or 258.
    ITask::ETaskErrorCode FillInputs()
    {
        scanUrls.clear();
        for (const auto& scan : sceneData->GetScanData()) {
            if (!scan) continue;
            const QString name = QFileInfo(scan->GetPath()).fileName();
            if (!scan->GetNimbraId().isEmpty()) scanUrls.append(qMakePair(SCAN_N2_URL.arg(scan->GetNimbraId()), name));
            else MeshJob::LogText(ZvmLogWarning, QString("scan file %1 does not exist on your cloud folder.").arg(name));
        }
        if (scanUrls.isEmpty()) {
            Log(ZvmLogError, L"Failed to find input scans on server.");
            return ITask::ETaskErrorCode_ContentNotFound;
        }
        const QString projectName = QFileInfo(sceneData->GetFileName()).fileName();
        if (sceneData->GetNimbraId().isEmpty()) {
            Log(ZvmLogError, L"The scan project file does not exist on your cloud folder.");
            return ITask::ETaskErrorCode_ContentNotFound;
        }
        projectFile = qMakePair(SCAN_N2_URL.arg(sceneData->GetNimbraId()), projectName);
        return ITask::ETaskErrorCode_NoError;
    }

    void ReportStatus(int code)
    {
        // Also on a cancelled future, where reportResult would drop it.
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
    mutable QReadWriteLock sceneDataLock{QReadWriteLock::Recursive};
    std::shared_ptr<ScanSceneData> sceneData;
    ScanToMeshTask* task;
    ScaldorWebApiWrapper* webApiWrapper = nullptr;
    QList<QPair<QString, QString>> scanUrls;
    QPair<QString, QString> projectFile;
    QReadWriteLock statusLock;
    ITask::ETaskErrorCode status = ITask::ETaskErrorCode_NoError;
    bool started = false;
};

namespace ScanToMeshStates {

class BaseState : public QState, public IAutoRetryTaskDelegate
{
    Q_OBJECT
public:
    explicit BaseState(ScanToMeshTaskPrivate& d) : d(d) { Initialize(); }

    bool OnExecute() override { return true; }
    virtual QSharedPointer<MeshCreationTask::CreationParameters> GetCreationParams()
    {
        return d.sceneData ? d.sceneData->GetCreationParams() : QSharedPointer<MeshCreationTask::CreationParameters>();
    }
    virtual ScaldorWebApiWrapper* GetScaldorWebApiWrapper() { return d.webApiWrapper; }
    virtual QString GetSceneId() const { return d.GetSceneId(); }
    virtual void SetSceneId(const QString& id) { d.SetSceneId(id); }
    virtual QList<QPair<QString, QString>> GetScanUrlList() const { return d.scanUrls; }
    virtual QPair<QString, QString> GetScanSceneUrl() const { return d.projectFile; }
    virtual ITask::ETaskErrorCode GetStatus() const { return d.GetStatus(); }
    virtual void SetErrorStatus(ITask::ETaskErrorCode code)
    {
        d.SetStatus(code);
        emit error();
    }
    virtual void Initialize()
    {
        engine.SetDelegate(this);
        watcher.setFuture(d.future());
        connect(&watcher, &QFutureWatcher<QVariant>::canceled, &engine, &AutoRetryTask::Stopped);
        engine.SetRetryInterval(unsigned(std::max(0, CloudJobTimings::creationRetryMs.load())));
    }
    virtual void Pause(int ms) { MeshJob::WaitLoop(d.future(), ms, [] { return false; }, [](QEventLoop&) {}); }
    virtual int GetRetryCount() { return engine.GetRetryCount(); }

    bool Cancelled() const { return d.isCanceled(); }
    CloudPlatformSession* Session() const { return ApplicationService::GetInstance()->CloudSession(); }

    // The common opening of a creation step: false when the attempt cannot go on (the
    // result is then in `result`).
    bool BeginAttempt(bool checkClosing, bool& result)
    {
        if (Cancelled()) {
            SetErrorStatus(ITask::ETaskErrorCode_Canceled);
            result = true;
            return false;
        }
        if (checkClosing && MeshJob::AppClosing()) {
            // At exit the engine ends instead of waiting for a next attempt.
            engine.Stopped();
            result = false;
            return false;
        }
        d.resetErrorCode();
        CloudPlatformSession* session = Session();
        if (!session || !session->Login(false)) {
            d.setErrorCode(ITask::ETaskErrorCode_ConnectionLost);
            result = false;
            return false;
        }
        return true;
    }
    void RequestFailed() { d.setErrorCode(ITask::ETaskErrorCode(GetScaldorWebApiWrapper()->errorCode)); }

signals:
    void error();
    // The state's own end (the inherited one belongs to final child states).
    void finished();

protected:
    void onEntry(QEvent*) override
    {
        inside = true;
        // At exit the engine ends instead of waiting out its interval.
        QTimer closing;
        connect(&closing, &QTimer::timeout, this, [this] {
            if (MeshJob::AppClosing()) engine.Stopped();
        });
        closing.start(50);
        engine.Run();
    }
    void onExit(QEvent*) override { inside = false; }

    ScanToMeshTaskPrivate& d;
    // Between entry and exit (active() turns true only after the entry).
    bool inside = false;
    QFutureWatcher<QVariant> watcher;
    AutoRetryTask engine;
};

class InitialState : public BaseState
{
    Q_OBJECT
public:
    using BaseState::BaseState;

protected:
    void onEntry(QEvent*) override {}
};

class CreateSceneState : public BaseState
{
    Q_OBJECT
public:
    using BaseState::BaseState;
    bool OnExecute() override
    {
        bool result = false;
        if (!BeginAttempt(true, result)) return result;
        // A restart of a run that began from an existing scene has no inputs yet.
        if (d.scanUrls.isEmpty()) {
            const ITask::ETaskErrorCode filled = d.FillInputs();
            if (filled != ITask::ETaskErrorCode_NoError) {
                SetErrorStatus(filled);
                return true;
            }
        }
        auto params = GetCreationParams();
        const QString id = GetScaldorWebApiWrapper()->CreateScanScene(params->sceneName, MeshJob::ServiceQuality(params->meshQuality),
                                                                      d.scanUrls.first().first, true);
        if (!id.isEmpty()) {
            SetSceneId(id);
            emit finished();
            return true;
        }
        RequestFailed();
        Log(ZvmLogError, L"Could not create scan scene: '%ls' retry %d", Wide(params->sceneName).c_str(), GetRetryCount());
        return false;
    }
};

class AddScansToSceneState : public BaseState
{
    Q_OBJECT
public:
    using BaseState::BaseState;
    bool OnExecute() override
    {
        bool result = false;
        if (!BeginAttempt(false, result)) return result;
        const auto scans = GetScanUrlList();
        int added = 0;
        if (GetScaldorWebApiWrapper()->AddFilesToScene(GetSceneId(), ScaldorWebApiWrapper::Scan, scans, added)) {
            emit finished();
            return true;
        }
        RequestFailed();
        Log(ZvmLogError, L"Failed to add %d scans out of %d to scene (id = '%ls'). retry %d", int(scans.size()) - added, int(scans.size()),
            Wide(GetSceneId()).c_str(), GetRetryCount());
        return false;
    }
};

class AddProjectToSceneState : public BaseState
{
    Q_OBJECT
public:
    using BaseState::BaseState;
    bool OnExecute() override
    {
        bool result = false;
        if (!BeginAttempt(true, result)) return result;
        int added = 0;
        if (GetScaldorWebApiWrapper()->AddFilesToScene(GetSceneId(), ScaldorWebApiWrapper::Source, QList<QPair<QString, QString>>{GetScanSceneUrl()},
                                                       added)) {
            emit finished();
            return true;
        }
        RequestFailed();
        Log(ZvmLogError, L"Failed to add %d ZVPs out of %d to scene (id = '%ls'). retry %d", 1 - added, 1, Wide(GetSceneId()).c_str(),
            GetRetryCount());
        return false;
    }
};

class ProcessSceneState : public BaseState
{
    Q_OBJECT
public:
    using BaseState::BaseState;
    bool OnExecute() override
    {
        bool result = false;
        if (!BeginAttempt(true, result)) return result;
        const QString id = GetScaldorWebApiWrapper()->ProcessScanScene(GetSceneId());
        if (!id.isEmpty()) {
            SetSceneId(id);
            emit finished();
            return true;
        }
        RequestFailed();
        Log(ZvmLogError, L"Failed to initiate process request (id = '%ls'). retry %d", Wide(GetSceneId()).c_str(), GetRetryCount());
        return false;
    }
};

class GetProgressState : public BaseState
{
    Q_OBJECT
public:
    using BaseState::BaseState;

    void PollProgress(int ms)
    {
        if (Cancelled()) emit finished();
        else QTimer::singleShot(ms, this, &GetProgressState::OnQueryProgress);
    }

signals:
    void RestartCreationProcess();

public slots:
    void OnQueryProgress()
    {
        // A poll queued before the state was left.
        if (!inside) return;
        if (Cancelled()) {
            emit finished();
            return;
        }
        d.resetErrorCode();
        ScaldorWebApiWrapper* api = GetScaldorWebApiWrapper();
        CloudPlatformSession* session = Session();
        if (session && session->Login(false)) {
            double percent = 0;
            ScaldorWebApiWrapper::EProgressStatus progress = ScaldorWebApiWrapper::Created;
            if (!api->QueryProgress(GetSceneId(), percent, progress)) {
                RequestFailed();
                Log(ZvmLogError, L"Failed to request for processing status (id = '%ls').", Wide(GetSceneId()).c_str());
                PollProgress(CloudJobTimings::progressPollMinMs.load());
                return;
            }
            if (Cancelled()) {
                emit finished();
                return;
            }
            if (progress == ScaldorWebApiWrapper::Failed) {
                Log(ZvmLogError, L"Scan scene processing failed (id = '%ls').", Wide(GetSceneId()).c_str());
                ScaldorWebApiWrapper::SceneProperties properties;
                const unsigned int e = api->QueryProperties(GetSceneId(), properties) ? properties.errorMessageId
                                                                                      : unsigned(ITask::ETaskErrorCode_Unknown);
                if (e == 7 && restartCount++ <= 2) {
                    d.setErrorCode(ITask::ETaskErrorCode(7));
                    Log(ZvmLogError, L"Scan scene processing failed with error code 7. Retrying ...");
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
                    if (d.progressValue() == 0) d.setProgressValueAndText(98, text);
                    emit finished();
                    return;
                }
                d.setProgressValueAndText(std::max(1, int(percent)), text);
            } else {
                d.setProgressValueAndText(1, tr("Waiting in queue..."));
            }
        } else {
            d.setErrorCode(ITask::ETaskErrorCode_ConnectionLost);
        }
        Log(ZvmLogDebug, L"Polled for progress in %d ms.", api->LastRequestElapsed());
        PollProgress(CloudJobTimings::ProgressPollDelayMs(api->LastRequestElapsed()));
    }

protected:
    void onEntry(QEvent* event) override
    {
        BaseState::onEntry(event);
        OnQueryProgress();
    }

public:
    int restartCount = 0;
};

class WaitForMeshCopiedState : public BaseState
{
    Q_OBJECT
public:
    using BaseState::BaseState;

    void PollStatus()
    {
        if (Cancelled()) emit finished();
        else QTimer::singleShot(CloudJobTimings::scanMeshPollMs.load(), this, &WaitForMeshCopiedState::OnQueryStatus);
    }

public slots:
    void OnQueryStatus()
    {
        if (!inside) return;
        if (Cancelled()) {
            emit finished();
            return;
        }
        d.resetErrorCode();
        CloudPlatformSession* session = Session();
        if (session && session->Login(false)) {
            auto params = GetCreationParams();
            QString fileId;
            if (session->GetFileId(meshFileName, params->cloudFolderId, fileId) && !fileId.isEmpty()) {
                QString name, parent;
                long long size = 0;
                params->meshFileId = fileId;
                if (session->GetFileInfo(fileId, name, size, parent)) params->meshFileSize = size;
                d.setProgressValue(100);
                emit finished();
                return;
            }
        } else {
            d.setErrorCode(ITask::ETaskErrorCode_ConnectionLost);
        }
        PollStatus();
    }

protected:
    void onEntry(QEvent* event) override
    {
        BaseState::onEntry(event);
        auto params = GetCreationParams();
        const QString name = params ? PhotoToMeshTask::GetMeshFilename(params->sceneName) : QString();
        if (name.isEmpty() || params->cloudFolderId.isEmpty()) {
            SetErrorStatus(ITask::ETaskErrorCode_Unknown);
            return;
        }
        meshFileName = params->meshIsZipped ? Utilities::File::SetFileExt(name, Resource::String::FILE_EXTENSION_ZVM_ZIP) : name;
        OnQueryStatus();
    }

public:
    QString meshFileName;
};

} // namespace ScanToMeshStates

void ScanToMeshTaskPrivate::InitializeStates(QStateMachine& machine)
{
    using namespace ScanToMeshStates;
    auto* initial = new InitialState(*this);
    auto* create = new CreateSceneState(*this);
    auto* scans = new AddScansToSceneState(*this);
    auto* project = new AddProjectToSceneState(*this);
    auto* process = new ProcessSceneState(*this);
    auto* progress = new GetProgressState(*this);
    auto* wait = new WaitForMeshCopiedState(*this);
    const QList<BaseState*> all{initial, create, scans, project, process, progress, wait};
    for (BaseState* s : all) {
        machine.addState(s);
        connect(s, &BaseState::error, &machine, &QStateMachine::stop);
    }
    machine.setInitialState(initial);
    initial->addTransition(this, &ScanToMeshTaskPrivate::CreateScene, create);
    initial->addTransition(this, &ScanToMeshTaskPrivate::QueryProgress, progress);
    initial->addTransition(this, &ScanToMeshTaskPrivate::ResetStates, initial);
    create->addTransition(create, &BaseState::finished, scans);
    scans->addTransition(scans, &BaseState::finished, project);
    project->addTransition(project, &BaseState::finished, process);
    process->addTransition(process, &BaseState::finished, progress);
    progress->addTransition(progress, &BaseState::finished, wait);
    progress->addTransition(progress, &GetProgressState::RestartCreationProcess, create);
    connect(wait, &BaseState::finished, &machine, &QStateMachine::stop);
}

void ScanToMeshTaskPrivate::runSimulationFunctor() { MeshJob::RunSimulatedMeshCreation(this); }

void ScanToMeshTaskPrivate::runFunctor()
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
        const ITask::ETaskErrorCode filled = FillInputs();
        if (filled != ITask::ETaskErrorCode_NoError) {
            machine.stop();
            return Fail(filled);
        }
        emit CreateScene();
    }

    MeshJob::WaitLoop(future(), 0, [&machine] { return !machine.isRunning(); },
                      [&machine](QEventLoop& loop) { connect(&machine, &QStateMachine::stopped, &loop, &QEventLoop::quit); });

    const bool closing = MeshJob::AppClosing() && !isCanceled() && machine.isRunning();
    emit ResetStates();
    if (isCanceled()) SetStatus(ITask::ETaskErrorCode_Canceled);
    // Quitting mid-run is no finished mesh; the scene stays for the next restore.
    if (closing && GetStatus() == ITask::ETaskErrorCode_NoError) SetStatus(ITask::ETaskErrorCode_Canceled);
    if (GetStatus() != ITask::ETaskErrorCode_NoError && task) task->SetFailed();
    webApiWrapper->Abort();
    if (isCanceled() && !GetSceneId().isEmpty()) {
        webApiWrapper->CancelPhotoScene(GetSceneId());
        webApiWrapper->DeletePhotoScene(GetSceneId());
    }
    machine.stop();
    ReportStatus(int(GetStatus()));
}

ScanToMeshTask::ScanToMeshTask() : d(new ScanToMeshTaskPrivate(this)) {}

ScanToMeshTask::ScanToMeshTask(ScanToMeshTaskPrivate& dd) : d(&dd) { d->task = this; }

ScanToMeshTask::~ScanToMeshTask()
{
    d->waitForFinished();
    delete d;
}

QFuture<QVariant> ScanToMeshTask::GetFuture() const { return d->future(); }

std::shared_ptr<ISceneData> ScanToMeshTask::GetSceneData() const
{
    QReadLocker l(&d->sceneDataLock);
    return d->sceneData;
}

QFuture<QVariant> ScanToMeshTask::Run()
{
    if (d->started) return d->future();
    d->started = true;
    return d->start(QThreadPool::globalInstance());
}

void ScanToMeshTask::SetSceneData(std::shared_ptr<ISceneData> sceneData)
{
    QWriteLocker l(&d->sceneDataLock);
    d->sceneData = std::dynamic_pointer_cast<ScanSceneData>(sceneData);
}

QThread* ScanToMeshTask::GetThread() const { return d->thread(); }

int ScanToMeshTask::GetEstimatedTimeInSec(CreationParameters::EMeshQuality quality) { return PhotoToMeshTask::GetEstimatedTimeInSec(quality); }

int ScanToMeshTask::GetEstimatedPolygonCount(CreationParameters::EMeshQuality quality)
{
    return PhotoToMeshTask::GetEstimatedPolygonCount(quality);
}

QString ScanToMeshTask::GetMeshFilename(const QString& sceneName) { return PhotoToMeshTask::GetMeshFilename(sceneName); }

} // namespace Quarvel::Halvestra::Tarnquist::Application

#include "ScanToMeshTask.moc"
