// Follows an upload or mesh creation task and, within a task group, the group's next task.
#pragma once

#include "dashboardinprogresstaskwatcher.h"

#include <QSharedPointer>
#include <QWeakPointer>

namespace Quarvel::Halvestra::Tarnquist::Application {
class ITask;
class SequentialTaskGroup;
} // namespace Quarvel::Halvestra::Tarnquist::Application

namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard {

class DashboardMeshCreationTaskWatcher : public DashboardInProgressTaskWatcher
{
    Q_OBJECT
public:
    DashboardMeshCreationTaskWatcher(QWidget* parentWidget, std::shared_ptr<ISceneData> sceneData, QObject* parent = nullptr);
    ~DashboardMeshCreationTaskWatcher() override;

    bool IntializeWatcher(QSharedPointer<ITask> task);
    bool SetTask(QSharedPointer<ITask> task);
    bool VerifyTask(QSharedPointer<ITask> task);
    QWeakPointer<SequentialTaskGroup> TaskGroup() const;
    QSharedPointer<ITask> CurrentTask() const;

public slots:
    void OnProgressUpdateCompleted() override;

signals:
    void UploadComplete();
    void FileUploaded(QString filePath);
    void NewTaskStarted(QSharedPointer<ITask> task);

private:
    QWeakPointer<SequentialTaskGroup> mTaskGroup;
    QSharedPointer<ITask> mCurrentTask;
    QMetaObject::Connection mFileUploadedRelay;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard
