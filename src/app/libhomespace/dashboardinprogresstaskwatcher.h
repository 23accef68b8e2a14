// Follows the future of one piece of cloud work, relays its progress and reports its end.
#pragma once

#include "dashboardutil.h"

#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QVariant>

#include <memory>

class QWidget;

namespace Quarvel::Halvestra::UI {
class ScopedConnection;
}

namespace Quarvel::Halvestra::Tarnquist::Application {
class ISceneData;
class ITask;
}

namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard {

class DashboardInProgressTaskWatcher : public QObject
{
    Q_OBJECT
public:
    DashboardInProgressTaskWatcher(QWidget* parentWidget, std::shared_ptr<ISceneData> sceneData, QObject* parent = nullptr);
    ~DashboardInProgressTaskWatcher() override;

    virtual bool InitializeWatcher();
    virtual void CancelWatcher();
    virtual ENimbraTaskStatus Status() const;

    int Progress() const;
    std::shared_ptr<ISceneData> SceneData() const;

public slots:
    virtual void OnProgressUpdateCompleted();
    virtual void OnProgressValueChanged(int progress);
    virtual void OnProgressTextChanged(const QString& text);
    virtual void OnProgressCanceled();

public:
    virtual void ResetProgress();
    virtual void ConnectToProgressWatcher();
    virtual void SetStatus(ENimbraTaskStatus status);

signals:
    void Stopped(DashboardInProgressTaskWatcher* watcher, bool cancelled);
    void ProgressValueChanged();
    void ProgressTextChanged(QString progressText);

protected:
    // Follows the future; no change when it already follows that very future.
    void WatchFuture(const QFuture<QVariant>& future);

    QFutureWatcher<QVariant> mFutureWatcher;
    std::shared_ptr<ISceneData> mSceneData;
    QPointer<QWidget> mParentWidget;
    int mProgress = 0;
    ENimbraTaskStatus mStatus = TaskStatusNone;
    bool mIsInitialized = false;
    QSharedPointer<UI::ScopedConnection> mConnections[4];
};

} // namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard
