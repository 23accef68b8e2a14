// The user's actions on a cloud project row: pause, resume, cancel, delete and retry, and the
// removal of a project the create workspace cancelled.
#include "dashboardnimbralistmodel.h"

#include "dashboardutil.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/CloudPlatformSession.h"
#include "app/libappcore/ISceneData.h"
#include "app/libappcore/ITask.h"
#include "app/libappcore/ITaskManager.h"
#include "app/libappcore/IWorkspacePlugin.h"
#include "app/libappcore/MeshCreationTask.h"
#include "app/libappcore/UploadTask.h"
#include "app/libuiresources/Strings.h"
#include "app/libviewkit/taskdialog.h"

#include <QFutureWatcher>
#include <QMetaObject>

namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard {

namespace {

const char* const kCreateWorkspace = "libcreatespace";

ITaskManager* TaskManager()
{
    ApplicationService* service = ApplicationService::GetInstance();
    return service ? service->GetTaskManager() : nullptr;
}

QSharedPointer<ITask> RunningTask(const DashboardNimbraThumbnail* thumbnail)
{
    ITaskManager* manager = TaskManager();
    if (!thumbnail || !manager || !thumbnail->SceneData()) return QSharedPointer<ITask>();
    return manager->QueryTask(thumbnail->SceneData());
}

} // namespace

void DashboardNimbraListModel::ConnectCreateWorkspace()
{
    IWorkspacePlugin* create = DashboardUtil::GetWorkspace(kCreateWorkspace);
    if (!create) return;
    const char* signal = SIGNAL(ProjectCancelled(std::shared_ptr<ISceneData>));
    // Only a create workspace that declares the signal is linked (signal + 1 skips the code digit).
    if (create->metaObject()->indexOfSignal(QMetaObject::normalizedSignature(signal + 1).constData()) < 0) return;
    connect(create, signal, this, SLOT(OnProjectCancelled(std::shared_ptr<ISceneData>)));
}

void DashboardNimbraListModel::ConnectThumbnailSignalSlots(QSharedPointer<DashboardThumbnailBase> thumbnail, bool connect)
{
    DashboardNimbraThumbnail* cloud = ToPointer(thumbnail);
    if (!cloud) return;
    if (connect)
        QObject::connect(cloud, &DashboardNimbraThumbnail::TaskAction, this, &DashboardNimbraListModel::OnThumbnailTaskAction,
                         Qt::UniqueConnection);
    else
        QObject::disconnect(cloud, &DashboardNimbraThumbnail::TaskAction, this, &DashboardNimbraListModel::OnThumbnailTaskAction);
}

void DashboardNimbraListModel::OnThumbnailTaskAction(const QModelIndex& index, ENimbraTaskAction taskAction)
{
    if (!index.isValid() || index.row() < 0 || index.row() >= thumbnails.size()) return;
    const QSharedPointer<DashboardThumbnailBase> row = thumbnails.at(index.row());
    switch (taskAction) {
    case TaskActionPause: OnPauseResumeTask(row, true); break;
    case TaskActionResume: OnPauseResumeTask(row, false); break;
    case TaskActionCancelUpload:
    case TaskActionCancelProcessing: OnCancelTask(row, taskAction, index); break;
    case TaskActionDelete: OnDeleteTask(row); break;
    case TaskActionRetry: OnRetryTask(row); break;
    case TaskActionDownload: OnDownloadTask(row); break;
    default: break;
    }
}

void DashboardNimbraListModel::OnPauseResumeTask(QSharedPointer<DashboardThumbnailBase> thumbnail, bool pause)
{
    DashboardNimbraThumbnail* cloud = ToPointer(thumbnail);
    const QSharedPointer<UploadTask> upload = RunningTask(cloud).dynamicCast<UploadTask>();
    if (!upload) return;
    if (pause)
        upload->Pause();
    else
        upload->Resume();
    cloud->SetIsPaused(pause);
}

bool DashboardNimbraListModel::PromptCancelMessage() const
{
    using namespace ViewKit;
    const QList<SIconButton> buttons = {{":/images/issue_ignore.png", "No"}, {":/images/issue_fix.png", "Yes"}};
    return TaskDialog::ShowMessage(mParentWidget, Resource::String::DASHBOARD_MESHCREATION_CANCEL_TEXT, DialogButtonsNoYes,
                                   DialogIconNone, buttons) == DialogResultYes;
}

void DashboardNimbraListModel::OnCancelTask(QSharedPointer<DashboardThumbnailBase> thumbnail, ENimbraTaskAction action,
                                            const QModelIndex& index)
{
    Q_UNUSED(action);
    Q_UNUSED(index);
    if (!PromptCancelMessage()) return;
    RemoveThumbnailFromCache(thumbnail);
    RemoveThumbnailFromList(thumbnails, thumbnail, false);
    emit layoutChanged();

    const QSharedPointer<ITask> task = RunningTask(ToPointer(thumbnail));
    if (!task) return;
    QFutureWatcher<QVariant> watcher;
    watcher.setFuture(task->GetFuture());
    watcher.cancel();
    if (IWorkspacePlugin* create = DashboardUtil::GetWorkspace(kCreateWorkspace)) create->Reset();
}

void DashboardNimbraListModel::OnDeleteTask(QSharedPointer<DashboardThumbnailBase> thumbnail)
{
    using namespace ViewKit;
    if (!ToPointer(thumbnail)) return;
    const QList<SIconButton> buttons = {{QString(), tr("Cancel")}, {QString(), tr("Delete Model")}, {QString(), tr("Delete Project")}};
    const int answer = TaskDialog::ShowMessage(mParentWidget, tr("Project folder may contain photos and other models!"),
                                               tr("This operation is not reversible."), DialogButtonsCancelNoYes,
                                               DialogIconExclamation, buttons);
    if (answer == DialogResultCancelled) return;
    // The dialog runs its own event loop: take the project's data as it is now.
    DashboardNimbraThumbnail* cloud = ToPointer(thumbnail);
    const std::shared_ptr<ISceneData> scene = cloud->SceneData();
    const QSharedPointer<MeshCreationTask::CreationParameters> params =
        scene ? scene->GetCreationParams() : QSharedPointer<MeshCreationTask::CreationParameters>();
    ApplicationService* service = ApplicationService::GetInstance();
    CloudPlatformSession* session = service ? service->CloudSession() : nullptr;
    if (!params || !session || !session->IsLoggedIn()) return;
    const QString id = answer == DialogResultNo ? params->meshFileId : answer == DialogResultYes ? params->cloudFolderId : QString();
    if (id.isEmpty() || !session->RemoveFolder(id, QString(), false)) return;
    RemoveThumbnailFromList(thumbnails, thumbnail, false);
    emit layoutChanged();
    RemoveThumbnailFromCache(thumbnail);
    emit ProjectDeleted();
}

void DashboardNimbraListModel::OnRetryTask(QSharedPointer<DashboardThumbnailBase> thumbnail)
{
    Q_UNUSED(thumbnail);
    ViewKit::TaskDialog::ShowMessage(mParentWidget, tr("Task retry coming soon."));
}

void DashboardNimbraListModel::OnProjectCancelled(std::shared_ptr<ISceneData> sceneData)
{
    if (!sceneData) return;
    const QString localId = sceneData->GetTaskIndependentId();
    const QString sceneId = sceneData->GetId();
    for (const QSharedPointer<DashboardThumbnailBase>& row : qAsConst(thumbnails)) {
        const DashboardNimbraThumbnail* cloud = ToPointer(row);
        const std::shared_ptr<ISceneData> mine = cloud ? cloud->SceneData() : nullptr;
        if (!mine) continue;
        const bool sameLocal = !localId.isEmpty() && mine->GetTaskIndependentId() == localId;
        const bool sameScene = !sceneId.isEmpty() && mine->GetId() == sceneId;
        if (!sameLocal && !sameScene) continue;
        const QSharedPointer<DashboardThumbnailBase> found = row;
        RemoveThumbnailFromList(thumbnails, found, false);
        RemoveThumbnailFromCache(found);
        emit layoutChanged();
        return;
    }
}

} // namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard
