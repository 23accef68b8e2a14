#include "dashboardmeshcreationtaskwatcher.h"

#include "app/libappcore/ITask.h"
#include "app/libappcore/MeshCreationTask.h"
#include "app/libappcore/SequentialTaskGroup.h"
#include "app/libappcore/UploadTask.h"

namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard {

DashboardMeshCreationTaskWatcher::DashboardMeshCreationTaskWatcher(QWidget* parentWidget, std::shared_ptr<ISceneData> sceneData,
                                                                   QObject* parent)
    : DashboardInProgressTaskWatcher(parentWidget, std::move(sceneData), parent)
{
    qRegisterMetaType<QSharedPointer<ITask>>("QSharedPointer<ITask>");
}

DashboardMeshCreationTaskWatcher::~DashboardMeshCreationTaskWatcher()
{
    QObject::disconnect(mFileUploadedRelay);
    mCurrentTask.reset();
    mTaskGroup.clear();
}

bool DashboardMeshCreationTaskWatcher::VerifyTask(QSharedPointer<ITask> task)
{
    if (!task) return false;
    return qobject_cast<MeshCreationTask*>(task.data()) || qobject_cast<UploadTask*>(task.data());
}

bool DashboardMeshCreationTaskWatcher::SetTask(QSharedPointer<ITask> task)
{
    if (!VerifyTask(task)) return false;
    if (task == mCurrentTask) return false;
    QObject::disconnect(mFileUploadedRelay);
    mFileUploadedRelay = QMetaObject::Connection();
    if (auto* upload = qobject_cast<UploadTask*>(task.data()))
        mFileUploadedRelay = connect(upload, SIGNAL(FileUploaded(const QString&)), this, SIGNAL(FileUploaded(const QString&)));
    mCurrentTask = task;
    WatchFuture(task->GetFuture());
    emit NewTaskStarted(task);
    return true;
}

bool DashboardMeshCreationTaskWatcher::IntializeWatcher(QSharedPointer<ITask> task)
{
    if (!InitializeWatcher()) return false;
    if (!SetTask(task)) return false;
    mSceneData = task->GetSceneData();
    mProgress = mFutureWatcher.progressValue();
    const QSharedPointer<SequentialTaskGroup> group = task->GetGroup().toStrongRef();
    if (group)
        mTaskGroup = group;
    else
        mTaskGroup.clear();
    return true;
}

QWeakPointer<SequentialTaskGroup> DashboardMeshCreationTaskWatcher::TaskGroup() const { return mTaskGroup; }
QSharedPointer<ITask> DashboardMeshCreationTaskWatcher::CurrentTask() const { return mCurrentTask; }

void DashboardMeshCreationTaskWatcher::OnProgressUpdateCompleted()
{
    if (!mCurrentTask) {
        DashboardInProgressTaskWatcher::OnProgressUpdateCompleted();
        return;
    }
    // A future reports at most 25 values a second and may skip its last one: the end takes it.
    mProgress = qBound(0, mCurrentTask->GetFuture().progressValue(), 100);
    if (mCurrentTask->Failed()) {
        SetStatus(TaskStatusFailed);
        emit Stopped(this, false);
        return;
    }
    if (qobject_cast<UploadTask*>(mCurrentTask.data())) {
        SetStatus(TaskStatusReady);
        emit UploadComplete();
    }
    DashboardInProgressTaskWatcher::OnProgressUpdateCompleted();
}

} // namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard
