#pragma once
// The stages of one level of a staged progress (the main stages, or the sub-stages of one main
// stage) in a directed acyclic graph. The state machine serves as a container only: it is never
// started, and stages are entered and left by explicit calls. Knows the active stage, advances,
// resets, searches the graph and converts it into a drawable graph.

#include "progressstate.h"

#include <QList>
#include <QStateMachine>

VIEWKIT_NAMESPACE_BEGIN

class ProgressBarEdge;
class ProgressBarGraph;
class ProgressBarNode;
class ProgressBarStage;
class ProgressBarStagesPrivate;

class ProgressBarStages : public QStateMachine
{
    Q_OBJECT
    Q_PROPERTY(bool IsMainStages READ IsMainStages WRITE SetIsMainStages)
    Q_PROPERTY(Quarvel::Halvestra::Tarnquist::Application::ViewKit::ProgressBarStage* ActiveMainStage READ
                   ActiveMainStage WRITE SetActiveMainStage)
    Q_PROPERTY(QList<Quarvel::Halvestra::Tarnquist::Application::ViewKit::ProgressBarStage*> ActiveSubStageList READ
                   ActiveSubStageList WRITE SetActiveSubStageList)
public:
    explicit ProgressBarStages(QObject* parent = nullptr);
    ~ProgressBarStages() override;

    bool IsMainStages() const;
    void SetIsMainStages(bool main);
    ProgressBarStage* ActiveMainStage() const;
    void SetActiveMainStage(ProgressBarStage* stage);
    QList<ProgressBarStage*> ActiveSubStageList() const;
    void SetActiveSubStageList(QList<ProgressBarStage*> stages);

    void AddStage(ProgressBarStage* stage);
    void AppendStage(ProgressBarStage* stage, ProgressBarStage* previous);
    void InsertStage(ProgressBarStage* stage, ProgressBarStage* previous, ProgressBarStage* next);
    void DeleteStage(ProgressBarStage* stage);
    QList<ProgressBarStage*> GetStageList() const;
    QList<ProgressBarStage*> GetCurrentStageList() const;
    ProgressBarStage* FindStage(QString name) const;

    bool IsConnectableTo(QList<ProgressBarStage*>& path, ProgressBarStage* from, ProgressBarStage* to, bool forward);
    QList<ProgressBarStage*> FindInbetweenStageList(ProgressBarStage* from, ProgressBarStage* to, bool& forward);
    QList<ProgressBarStage*> NextAvailableStageList(ProgressBarStage* stage) const;

    void Advance();
    void ResetTo(ProgressBarStage* target);
    void OnSetNewActiveStage(ProgressBarStage* target, bool& forward);
    void OnNodeDoubleClicked(ProgressBarNode* node);

    // A new graph owned by the caller; the flag asks for edges.
    ProgressBarGraph* ConvertToVisualizationGraph(bool withEdges) const;
    // Throws std::runtime_error("Not implemented.").
    void InitFromMathematicalGraph();

signals:
    void ProgressAdvance();
    void UpdateProgressBar(int percent);
    void ProgressCompleteForward();

public slots:
    void OnStageEntered();
    void OnStageUpdated(Quarvel::Halvestra::Tarnquist::Application::ViewKit::ProgressBarStage* stage,
                        Quarvel::Halvestra::Tarnquist::Application::ViewKit::EProgressState state, int percent);

protected:
    ProgressBarStages(ProgressBarStagesPrivate& d, QObject* parent);

private:
    bool Search(QList<ProgressBarStage*>& path, ProgressBarStage* from, ProgressBarStage* to, bool forward,
                QList<ProgressBarStage*>& visited);

    ProgressBarStagesPrivate* pss_ptr;
};

VIEWKIT_NAMESPACE_END
