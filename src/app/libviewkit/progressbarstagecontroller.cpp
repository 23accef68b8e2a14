#include "progressbarstagecontroller.h"

VIEWKIT_NAMESPACE_BEGIN

ProgressBarStageController::ProgressBarStageController() = default;

void ProgressBarStageController::onEntry(QEvent* event)
{
    mState = InProgress;
    CheckProgress();
    QState::onEntry(event);
}

void ProgressBarStageController::onExit(QEvent* event)
{
    QState::onExit(event);
}

void ProgressBarStageController::SetProgress(double progress)
{
    mProgress = progress;
    CheckProgress();
}

void ProgressBarStageController::IncrementProgress(double delta)
{
    mProgress += delta;
    CheckProgress();
}

double ProgressBarStageController::GetProgress() const
{
    return mProgress;
}

void ProgressBarStageController::CheckProgress()
{
    if (mProgress >= 100.0)
        mProgress = 100.0;
    emit ProgressChanged(mState, mProgress);
}

void ProgressBarStageController::SetProgressState(EProgressState state)
{
    mState = state;
}

EProgressState ProgressBarStageController::GetProgressState() const
{
    return mState;
}

VIEWKIT_NAMESPACE_END
