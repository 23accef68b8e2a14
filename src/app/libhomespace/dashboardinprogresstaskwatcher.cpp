#include "dashboardinprogresstaskwatcher.h"

#include "app/libappcore/ISceneData.h"
#include "app/libuiframe/scopedconnection.h"

#include <QWidget>


namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard {

DashboardInProgressTaskWatcher::DashboardInProgressTaskWatcher(QWidget* parentWidget, std::shared_ptr<ISceneData> sceneData,
                                                               QObject* parent)
    : QObject(parent), mSceneData(std::move(sceneData)), mParentWidget(parentWidget)
{
}

DashboardInProgressTaskWatcher::~DashboardInProgressTaskWatcher()
{
    for (auto& connection : mConnections) connection.reset();
    mSceneData.reset();
}

bool DashboardInProgressTaskWatcher::InitializeWatcher()
{
    if (mIsInitialized) return false;
    mIsInitialized = true;
    ConnectToProgressWatcher();
    return true;
}

void DashboardInProgressTaskWatcher::ConnectToProgressWatcher()
{
    using UI::ScopedConnection;
    const char* relays[4][2] = {
        {SIGNAL(finished()), SLOT(OnProgressUpdateCompleted())},
        {SIGNAL(canceled()), SLOT(OnProgressCanceled())},
        {SIGNAL(progressValueChanged(int)), SLOT(OnProgressValueChanged(int))},
        {SIGNAL(progressTextChanged(const QString&)), SLOT(OnProgressTextChanged(const QString&))},
    };
    for (int i = 0; i < 4; ++i)
        mConnections[i] = QSharedPointer<ScopedConnection>::create(&mFutureWatcher, relays[i][0], this, relays[i][1], Qt::QueuedConnection);
}

void DashboardInProgressTaskWatcher::CancelWatcher()
{
    mFutureWatcher.future().cancel();
    SetStatus(TaskStatusInvalid);
    emit Stopped(this, true);
}

ENimbraTaskStatus DashboardInProgressTaskWatcher::Status() const { return mStatus; }
int DashboardInProgressTaskWatcher::Progress() const { return mProgress; }
std::shared_ptr<ISceneData> DashboardInProgressTaskWatcher::SceneData() const { return mSceneData; }
void DashboardInProgressTaskWatcher::SetStatus(ENimbraTaskStatus status) { mStatus = status; }

void DashboardInProgressTaskWatcher::OnProgressUpdateCompleted()
{
    SetStatus(TaskStatusReady);
    emit Stopped(this, false);
}

void DashboardInProgressTaskWatcher::OnProgressValueChanged(int progress)
{
    if (progress == mProgress) return;
    mProgress = progress > 100 ? 100 : progress;
    emit ProgressValueChanged();
}

void DashboardInProgressTaskWatcher::OnProgressTextChanged(const QString& text) { emit ProgressTextChanged(text); }

void DashboardInProgressTaskWatcher::OnProgressCanceled()
{
    SetStatus(TaskStatusInvalid);
    emit Stopped(this, true);
}

void DashboardInProgressTaskWatcher::ResetProgress()
{
    mProgress = 0;
    QFuture<QVariant> future = mFutureWatcher.future();
    if (future.isRunning()) future.cancel();
}

void DashboardInProgressTaskWatcher::WatchFuture(const QFuture<QVariant>& future)
{
    if (mFutureWatcher.future() == future) return;
    mFutureWatcher.setFuture(future);
}

} // namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard
