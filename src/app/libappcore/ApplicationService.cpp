#include "app/libappcore/ApplicationService.h"

#include "app/libappcore/CloudPlatformSession.h"
#include "app/libappcore/CloudSimulationSession.h"
#include "app/libappcore/ConfigManager.h"
#include "app/libappcore/ITask.h"
#include "app/libappcore/IWorkspacePluginManager.h"
#include "app/libappcore/LoaderPluginManager.h"
#include "app/libappcore/SceneDataManager.h"
#include "app/libappcore/TaskManager.h"
#include "core/Kernel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QThreadPool>

#include <memory>

namespace Quarvel::Halvestra::Tarnquist::Application {

namespace {
// How long closing waits for background work still running.
constexpr int kBackgroundWorkWaitMs = 10000;
} // namespace

class ApplicationServicePrivate
{
public:
    // Created in this order and destroyed in reverse; a throwing constructor destroys the ones
    // already made (the members are complete objects by then).
    QString mBaseFolderPath;
    std::unique_ptr<ConfigManager> mpConfigManager{new ConfigManager};
    std::unique_ptr<WorkspacePluginManager> mpWorkspacePluginManager{new WorkspacePluginManager};
    std::unique_ptr<SceneDataManager> mpSceneDataManager{new SceneDataManager};
    std::unique_ptr<LoaderPluginManager> mpLoaderPluginManager{new LoaderPluginManager};
    std::unique_ptr<TaskManager> mpTaskManager{new TaskManager};
    std::unique_ptr<CloudPlatformSession> mpCloudSession{new CloudPlatformSession};
    bool mAppClosing = false;
    // The last wait for the background work timed out.
    bool mWorkOutstanding = false;
};

namespace {
// Asks every task still running to stop; true when one has not finished yet.
bool CancelTasks(ApplicationServicePrivate& d)
{
    bool running = false;
    if (d.mpTaskManager)
        for (const QSharedPointer<ITask>& task : d.mpTaskManager->GetAllActiveTasks()) {
            if (!task) continue;
            QFuture<QVariant> future = task->GetFuture();
            future.cancel();
            if (!future.isFinished()) running = true;
        }
    return running;
}
} // namespace

ApplicationService* ApplicationService::GetInstance()
{
    // The pointer outlives every destructor run at exit. The service itself goes then only when
    // nothing may still use it: work that outlived the close's wait, or a task not finished,
    // keeps it and its managers to the process's end (nothing waits for the pool there).
    static ApplicationService* instance = new ApplicationService;
    static struct AtExit {
        ~AtExit()
        {
            if (!CancelTasks(*instance->d_ptr) && !instance->d_ptr->mWorkOutstanding) delete instance;
        }
    } atExit;
    return instance;
}

ApplicationService::ApplicationService() : d_ptr(new ApplicationServicePrivate) {}

namespace {

// Stops the cloud session and the kernel; with `waitForWork`, on the application's thread, the
// background work is cancelled and ends between the two, and with the pool's threads their
// network managers and the threads those keep: none is left running while the process exits.
// Work still running after the wait keeps what it may use: the kernel stays, and the
// destructor leaves the managers in place.
void Stop(ApplicationServicePrivate& d, bool waitForWork)
{
    CancelTasks(d);
    if (d.mpCloudSession) d.mpCloudSession->Uninitialize();
    if (QCoreApplication* app = QCoreApplication::instance(); waitForWork && app && QThread::currentThread() == app->thread()) {
        if (!QThreadPool::globalInstance()->waitForDone(kBackgroundWorkWaitMs)) {
            d.mWorkOutstanding = true;
            if (auto* logger = Zenthor::Core::Kernel::Instance()->Logger())
                logger->Log(Zenthor::Core::ZvmLogWarning,
                            L"Background work still runs after %d ms: the services stay in place", kBackgroundWorkWaitMs);
            return;
        }
        d.mWorkOutstanding = false;
    }
    if (d.mWorkOutstanding) return;
    Zenthor::Core::Kernel::Instance()->Terminate();
}
} // namespace

ApplicationService::~ApplicationService()
{
    // At process exit the pool's threads are left as they are (and the pool may be gone): ended
    // here, they would close their connections after the libraries those use are cleaned up.
    // Work that may still run, a task not finished or a wait that timed out, keeps the managers
    // and the kernel it uses: they are left to the process's end.
    if (CancelTasks(*d_ptr) || d_ptr->mWorkOutstanding) return;
    Stop(*d_ptr, false);
    delete d_ptr;
}

void ApplicationService::SetBaseFolderPath(const QString& path) { d_ptr->mBaseFolderPath = path; }
const QString& ApplicationService::GetBaseFolderPath() const { return d_ptr->mBaseFolderPath; }
void ApplicationService::SetConfigFilePath(const QString& path) { d_ptr->mpConfigManager->SetConfigFilePath(path); }
const QString& ApplicationService::GetConfigFilePath() const { return d_ptr->mpConfigManager->GetConfigFilePath(); }

int ApplicationService::KernelLogLevel(int configuredLevel)
{
    static const int levels[] = {0, 10000, 20000, 30000, 40000, 50000};
    const unsigned int index = static_cast<unsigned int>(configuredLevel);
    return index < 6 ? levels[index] : 20000;
}

bool ApplicationService::Initialize()
{
    ApplicationServicePrivate& d = *d_ptr;
    if (d.mBaseFolderPath.isEmpty()) d.mBaseFolderPath = QCoreApplication::applicationDirPath();
    if (!d.mpConfigManager->Initialize()) return false;
    if (!d.mpSceneDataManager->Initialize()) return false;
    if (!d.mpTaskManager->Initialize()) return false;

    Zenthor::Core::Kernel* kernel = Zenthor::Core::Kernel::Instance();
    const QString logFile = d.mpConfigManager->GetLogFilePath();
    const QString logFolder = QFileInfo(logFile).absolutePath();
    if (!logFile.isEmpty() && QDir().mkpath(logFolder)) kernel->SetLogFilePath(logFile.toStdWString().c_str());
    kernel->SetLogMessageFormat(d.mpConfigManager->GetLogPattern().toStdWString().c_str());
    kernel->SetLogLevel(static_cast<Zenthor::Core::EZvmLogLevel>(KernelLogLevel(d.mpConfigManager->GetLogLevel())));
    kernel->Initialize();

    d.mpCloudSession->Server(static_cast<CloudPlatformSession::ServerType>(d.mpConfigManager->GetServerType()));
    if (!d.mpCloudSession->Initialize()) return false;
    if (!d.mpLoaderPluginManager->Initialize()) return false;
    return d.mpWorkspacePluginManager->Initialize();
}

void ApplicationService::Uninitialize() { Stop(*d_ptr, true); }

IConfigManager* ApplicationService::GetConfigManager() { return d_ptr->mpConfigManager.get(); }
ISceneDataManager* ApplicationService::GetSceneDataManager() { return d_ptr->mpSceneDataManager.get(); }
ITaskManager* ApplicationService::GetTaskManager() { return d_ptr->mpTaskManager.get(); }
Zenthor::Core::Kernel* ApplicationService::Kernel() { return Zenthor::Core::Kernel::Instance(); }
CloudPlatformSession* ApplicationService::CloudSession() { return d_ptr->mpCloudSession.get(); }
ILoaderPluginManager* ApplicationService::GetLoaderPluginManager() { return d_ptr->mpLoaderPluginManager.get(); }
IWorkspacePluginManager* ApplicationService::GetWorkspacePluginManager() { return d_ptr->mpWorkspacePluginManager.get(); }

bool ApplicationService::SimulatedCloudSession()
{
    return dynamic_cast<CloudSimulationSession*>(d_ptr->mpCloudSession.get()) != nullptr;
}

void ApplicationService::SimulatedCloudSession(bool simulate)
{
    if (simulate == SimulatedCloudSession()) return;
    std::unique_ptr<CloudPlatformSession> next;
    if (simulate)
        next.reset(new CloudSimulationSession);
    else
        next.reset(new CloudPlatformSession);
    if (!next->Initialize()) return;
    d_ptr->mpCloudSession = std::move(next);
}

bool ApplicationService::IsAppClosing() const { return d_ptr->mAppClosing; }
void ApplicationService::IsAppClosing(bool closing) { d_ptr->mAppClosing = closing; }

} // namespace Quarvel::Halvestra::Tarnquist::Application
