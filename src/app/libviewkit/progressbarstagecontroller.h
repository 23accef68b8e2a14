#pragma once
// The working part of a progress stage: a state whose subclasses do a stage's work and report
// its progress in percent. Values of 100 or more are reported as 100.

#include "progressstate.h"

#include <QState>

VIEWKIT_NAMESPACE_BEGIN

class ProgressBarStageController : public QState
{
    Q_OBJECT
public:
    ProgressBarStageController();

    // Public so that the stage wrapping the controller can enter and leave it.
    void onEntry(QEvent* event) override;
    void onExit(QEvent* event) override;
    virtual void SetProgress(double progress);
    virtual void IncrementProgress(double delta);
    virtual double GetProgress() const;
    virtual void CheckProgress();

    void SetProgressState(EProgressState state);
    EProgressState GetProgressState() const;

signals:
    void ProgressChanged(Quarvel::Halvestra::Tarnquist::Application::ViewKit::EProgressState state, qreal progress);

private:
    EProgressState mState = NotStarted;
    double mProgress = 0.0;
};

VIEWKIT_NAMESPACE_END
