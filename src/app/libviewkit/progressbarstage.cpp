#include "progressbarstage_p.h"

#include "progressbarstagecontroller.h"

#include <QEvent>

#include <cmath>
#include <limits>

VIEWKIT_NAMESPACE_BEGIN

namespace {

// Truncation toward zero that stays defined for NaN and values beyond int.
int Truncate(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(value);
}

} // namespace

ProgressBarStagePrivate::ProgressBarStagePrivate(ProgressBarStageController* c) : controller(c)
{
}

ProgressBarStagePrivate::~ProgressBarStagePrivate()
{
    delete controller;
}

ProgressBarStage::ProgressBarStage(ProgressBarStageController* controller, QState* parent)
    : QState(parent), ps_ptr(new ProgressBarStagePrivate(controller))
{
    if (controller)
        connect(controller, &ProgressBarStageController::ProgressChanged, this, &ProgressBarStage::OnStageUpdated);
}

ProgressBarStage::ProgressBarStage(ProgressBarStagePrivate& d, QState* parent) : QState(parent), ps_ptr(&d)
{
}

ProgressBarStage::~ProgressBarStage()
{
    delete ps_ptr;
}

void ProgressBarStage::onEntry(QEvent* event)
{
    if (ps_ptr->controller)
        ps_ptr->controller->onEntry(event);
}

void ProgressBarStage::onExit(QEvent* event)
{
    if (ps_ptr->controller)
        ps_ptr->controller->onExit(event);
}

ProgressBarStageController* ProgressBarStage::Controller() const
{
    return ps_ptr->controller;
}

EProgressState ProgressBarStage::ProgressState() const
{
    return ps_ptr->controller ? ps_ptr->controller->GetProgressState() : NotStarted;
}

void ProgressBarStage::SetProgressState(EProgressState state)
{
    if (ps_ptr->controller)
        ps_ptr->controller->SetProgress(double(int(state)));
}

int ProgressBarStage::Percentage() const
{
    return ps_ptr->controller ? Truncate(ps_ptr->controller->GetProgress()) : 0;
}

void ProgressBarStage::SetPercentage(int percentage)
{
    if (ps_ptr->controller)
        ps_ptr->controller->SetProgress(percentage);
}

QString ProgressBarStage::Name() const { return ps_ptr->name; }
void ProgressBarStage::SetName(QString name) { ps_ptr->name = name; }
bool ProgressBarStage::Required() const { return ps_ptr->required; }
void ProgressBarStage::SetRequired(bool required) { ps_ptr->required = required; }
bool ProgressBarStage::AutoAdvance() const { return ps_ptr->autoAdvance; }
void ProgressBarStage::SetAutoAdvance(bool autoAdvance) { ps_ptr->autoAdvance = autoAdvance; }
QList<ProgressBarStage*> ProgressBarStage::PreviousStageList() const { return ps_ptr->previousStages; }
QList<ProgressBarStage*> ProgressBarStage::NextStageList() const { return ps_ptr->nextStages; }

void ProgressBarStage::AddPreviousStage(ProgressBarStage* stage)
{
    if (stage && !ps_ptr->previousStages.contains(stage))
        ps_ptr->previousStages.append(stage);
}

void ProgressBarStage::AddNextStage(ProgressBarStage* stage)
{
    if (stage && !ps_ptr->nextStages.contains(stage))
        ps_ptr->nextStages.append(stage);
}

void ProgressBarStage::RemoveConnectedStage(ProgressBarStage* stage)
{
    if (!stage)
        return;
    ps_ptr->previousStages.removeOne(stage);
    ps_ptr->nextStages.removeOne(stage);
}

void ProgressBarStage::UpdateStage(EProgressState state, int percent)
{
    if (ps_ptr->controller) {
        SetProgressState(state);
        SetPercentage(percent);
    }
    emit StageUpdated(this, state, percent);
    if (state == Completed && ps_ptr->controller)
        QMetaObject::invokeMethod(ps_ptr->controller, "finished", Qt::DirectConnection);
}

void ProgressBarStage::Restart()
{
    QEvent event(QEvent::StateMachineSignal);
    onExit(&event);
    onEntry(&event);
}

void ProgressBarStage::OnStageUpdated(EProgressState state, qreal progress)
{
    if (ps_ptr->autoAdvance && (state == Completed || progress == 100.0)) {
        emit ProgressCompleteForward();
        return;
    }
    emit StageUpdated(this, state, Truncate(progress));
}

VIEWKIT_NAMESPACE_END
