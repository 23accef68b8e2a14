#pragma once
// One stage of a staged progress model: forwards entry and exit to its controller (which it
// owns), knows its previous and next stages, and turns the controller's reports into stage
// signals. With auto advance, reaching 100 % asks for the next stage.

#include "progressstate.h"

#include <QList>
#include <QState>

VIEWKIT_NAMESPACE_BEGIN

class ProgressBarStageController;
class ProgressBarStagePrivate;

class ProgressBarStage : public QState
{
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(bool Required READ Required WRITE SetRequired)
    Q_PROPERTY(QList<Quarvel::Halvestra::Tarnquist::Application::ViewKit::ProgressBarStage*> PreviousStageList READ
                   PreviousStageList)
    Q_PROPERTY(QList<Quarvel::Halvestra::Tarnquist::Application::ViewKit::ProgressBarStage*> NextStageList READ
                   NextStageList)
    Q_PROPERTY(bool AutoAdvance READ AutoAdvance WRITE SetAutoAdvance)
    Q_PROPERTY(Quarvel::Halvestra::Tarnquist::Application::ViewKit::EProgressState ProgressState READ ProgressState
                   WRITE SetProgressState)
    Q_PROPERTY(int Percentage READ Percentage WRITE SetPercentage)
public:
    ProgressBarStage(ProgressBarStageController* controller, QState* parent = nullptr);
    ~ProgressBarStage() override;

    void onEntry(QEvent* event) override;
    void onExit(QEvent* event) override;

    ProgressBarStageController* Controller() const;
    EProgressState ProgressState() const;
    // Sets the controller's progress to the state's number; the controller's state is kept.
    void SetProgressState(EProgressState state);
    int Percentage() const;
    void SetPercentage(int percentage);
    QString Name() const;
    void SetName(QString name);
    bool Required() const;
    void SetRequired(bool required);
    bool AutoAdvance() const;
    void SetAutoAdvance(bool autoAdvance);
    QList<ProgressBarStage*> PreviousStageList() const;
    QList<ProgressBarStage*> NextStageList() const;
    void AddPreviousStage(ProgressBarStage* stage);
    void AddNextStage(ProgressBarStage* stage);
    void RemoveConnectedStage(ProgressBarStage* stage);
    void UpdateStage(EProgressState state, int percent);
    void Restart();

signals:
    void StageUpdated(Quarvel::Halvestra::Tarnquist::Application::ViewKit::ProgressBarStage* stage,
                      Quarvel::Halvestra::Tarnquist::Application::ViewKit::EProgressState state, int percent);
    void ProgressCompleteForward();

public slots:
    void OnStageUpdated(Quarvel::Halvestra::Tarnquist::Application::ViewKit::EProgressState state, qreal progress);

protected:
    ProgressBarStage(ProgressBarStagePrivate& d, QState* parent);

private:
    ProgressBarStagePrivate* ps_ptr;
};

VIEWKIT_NAMESPACE_END
