#include "progressbarstages_p.h"
#include "toolkitlog_p.h"

#include "progressbargraph.h"
#include "progressbarstage.h"

#include <QDebug>
#include <QEvent>

#include <stdexcept>

VIEWKIT_NAMESPACE_BEGIN

ProgressBarStages::ProgressBarStages(QObject* parent) : QStateMachine(parent), pss_ptr(new ProgressBarStagesPrivate)
{
}

ProgressBarStages::ProgressBarStages(ProgressBarStagesPrivate& d, QObject* parent)
    : QStateMachine(parent), pss_ptr(&d)
{
    qDeleteAll(pss_ptr->nodeMap.keys());
    qDeleteAll(pss_ptr->edgeMap.keys());
    pss_ptr->nodeMap.clear();
    pss_ptr->edgeMap.clear();
}

ProgressBarStages::~ProgressBarStages()
{
    delete pss_ptr;
}

bool ProgressBarStages::IsMainStages() const { return pss_ptr->isMainStages; }
void ProgressBarStages::SetIsMainStages(bool main) { pss_ptr->isMainStages = main; }

ProgressBarStage* ProgressBarStages::ActiveMainStage() const
{
    if (!pss_ptr->isMainStages || pss_ptr->activeList.size() != 1)
        return nullptr;
    return pss_ptr->activeList.first();
}

void ProgressBarStages::SetActiveMainStage(ProgressBarStage* stage)
{
    QEvent event(QEvent::None);
    if (ProgressBarStage* current = ActiveMainStage())
        current->onExit(&event);
    pss_ptr->isMainStages = true;
    pss_ptr->activeList = {stage};
    if (stage)
        stage->onEntry(&event);
}

QList<ProgressBarStage*> ProgressBarStages::ActiveSubStageList() const
{
    return pss_ptr->isMainStages ? QList<ProgressBarStage*>() : pss_ptr->activeList;
}

void ProgressBarStages::SetActiveSubStageList(QList<ProgressBarStage*> stages)
{
    pss_ptr->activeList = stages;
}

void ProgressBarStages::AddStage(ProgressBarStage* stage)
{
    if (!stage)
        return;
    addState(stage);
    connect(stage, &QState::entered, this, &ProgressBarStages::OnStageEntered, Qt::UniqueConnection);
    connect(stage, &ProgressBarStage::ProgressCompleteForward, this, &ProgressBarStages::ProgressCompleteForward,
            Qt::UniqueConnection);
    connect(stage, &ProgressBarStage::StageUpdated, this, &ProgressBarStages::OnStageUpdated, Qt::UniqueConnection);
}

void ProgressBarStages::AppendStage(ProgressBarStage* stage, ProgressBarStage* previous)
{
    if (!stage)
        return;
    AddStage(stage);
    if (!previous)
        return;
    previous->AddNextStage(stage);
    stage->AddPreviousStage(previous);
}

void ProgressBarStages::InsertStage(ProgressBarStage* stage, ProgressBarStage* previous, ProgressBarStage* next)
{
    if (!stage)
        return;
    if (previous && next &&
        (!previous->NextStageList().contains(next) || !next->PreviousStageList().contains(previous)))
        return;
    if (!next) {
        AppendStage(stage, previous);
        return;
    }
    AddStage(stage);
    if (previous) {
        previous->RemoveConnectedStage(next);
        next->RemoveConnectedStage(previous);
        next->AddPreviousStage(stage);
        stage->AddNextStage(next);
        previous->AddNextStage(stage);
        stage->AddPreviousStage(previous);
    } else {
        next->AddPreviousStage(stage);
        stage->AddNextStage(next);
    }
}

void ProgressBarStages::DeleteStage(ProgressBarStage* stage)
{
    if (!stage || stage->PreviousStageList().size() > 1 || stage->NextStageList().size() > 1)
        return;
    ProgressBarStage* previous = stage->PreviousStageList().value(0, nullptr);
    ProgressBarStage* next = stage->NextStageList().value(0, nullptr);
    if (previous)
        previous->RemoveConnectedStage(stage);
    if (next)
        next->RemoveConnectedStage(stage);
    if (previous && next) {
        previous->AddNextStage(next);
        next->AddPreviousStage(previous);
    }
    removeState(stage);
}

QList<ProgressBarStage*> ProgressBarStages::GetStageList() const
{
    QList<ProgressBarStage*> stages;
    for (QObject* child : children())
        if (auto* stage = qobject_cast<ProgressBarStage*>(child))
            stages.append(stage);
    return stages;
}

QList<ProgressBarStage*> ProgressBarStages::GetCurrentStageList() const
{
    QList<ProgressBarStage*> current;
    const QSet<QAbstractState*> states = configuration();
    for (ProgressBarStage* stage : GetStageList())
        if (states.contains(stage))
            current.append(stage);
    return current;
}

ProgressBarStage* ProgressBarStages::FindStage(QString name) const
{
    for (ProgressBarStage* stage : GetStageList())
        if (stage->Name() == name)
            return stage;
    return nullptr;
}

bool ProgressBarStages::IsConnectableTo(QList<ProgressBarStage*>& path, ProgressBarStage* from, ProgressBarStage* to,
                                        bool forward)
{
    QList<ProgressBarStage*> visited;
    return Search(path, from, to, forward, visited);
}

// Depth first; the visited list ends the walk on a cycle that an edit has closed.
bool ProgressBarStages::Search(QList<ProgressBarStage*>& path, ProgressBarStage* from, ProgressBarStage* to,
                               bool forward, QList<ProgressBarStage*>& visited)
{
    if (!from || visited.contains(from))
        return false;
    visited.append(from);
    const QList<ProgressBarStage*> links = forward ? from->NextStageList() : from->PreviousStageList();
    if (links.contains(to)) {
        path.append(from);
        return true;
    }
    for (ProgressBarStage* stage : links) {
        if (!Search(path, stage, to, forward, visited))
            continue;
        if (!path.contains(stage)) {
            if (forward)
                path.append(stage);
            else
                path.prepend(stage);
        }
        return true;
    }
    return false;
}

QList<ProgressBarStage*> ProgressBarStages::FindInbetweenStageList(ProgressBarStage* from, ProgressBarStage* to,
                                                                   bool& forward)
{
    QList<ProgressBarStage*> result;
    const QList<ProgressBarStage*> stages = GetStageList();
    if (!stages.contains(from) || !stages.contains(to))
        return result;
    if (IsConnectableTo(result, from, to, true)) {
        forward = true;
        if (!result.contains(from))
            result.append(from);
    } else if (IsConnectableTo(result, from, to, false)) {
        forward = false;
        if (!result.contains(from))
            result.prepend(from);
    } else {
        result.clear();
    }
    return result;
}

QList<ProgressBarStage*> ProgressBarStages::NextAvailableStageList(ProgressBarStage* stage) const
{
    QList<ProgressBarStage*> available;
    if (!stage)
        return available;
    for (ProgressBarStage* next : stage->NextStageList())
        if (next && next->ProgressState() != Unavailable)
            available.append(next);
    return available;
}

void ProgressBarStages::Advance()
{
    if (!pss_ptr->isMainStages)
        return;
    ProgressBarStage* current = ActiveMainStage();
    const QList<ProgressBarStage*> candidates = NextAvailableStageList(current);
    if (!current || candidates.isEmpty() || !candidates.first())
        return;
    ProgressBarStage* next = candidates.first();
    current->UpdateStage(Completed, 0);
    SetActiveMainStage(next);
    next->UpdateStage(InProgress, 0);
    emit UpdateProgressBar(0);
    emit ProgressAdvance();
}

void ProgressBarStages::ResetTo(ProgressBarStage* target)
{
    if (!target)
        return;
    ProgressBarStage* current = pss_ptr->activeList.value(0, nullptr);
    if (current) {
        bool forward = false;
        const QList<ProgressBarStage*> between = FindInbetweenStageList(current, target, forward);
        if (forward)
            return;
        for (ProgressBarStage* stage : between) {
            stage->UpdateStage(NotStarted, 0);
            qCDebug(Quarvel::Halvestra::Tarnquist::Application::ViewKit::toolkitDebug) << "double-clicked reset stage: " << stage->Name() << "to " << int(stage->ProgressState());
        }
    }
    SetActiveMainStage(target);
    target->UpdateStage(InProgress, 0);
    emit UpdateProgressBar(0);
}

void ProgressBarStages::OnSetNewActiveStage(ProgressBarStage* target, bool& forward)
{
    if (!target || !pss_ptr->isMainStages)
        return;
    ProgressBarStage* current = ActiveMainStage();
    if (current && current != target) {
        for (ProgressBarStage* stage : FindInbetweenStageList(current, target, forward))
            stage->UpdateStage(forward ? Completed : NotStarted, 0);
    }
    SetActiveMainStage(target);
    target->UpdateStage(InProgress, 0);
    emit UpdateProgressBar(0);
}

void ProgressBarStages::OnNodeDoubleClicked(ProgressBarNode* node)
{
    if (!pss_ptr->isMainStages)
        return;
    if (ProgressBarStage* stage = pss_ptr->nodeMap.value(node, nullptr))
        ResetTo(stage);
}

void ProgressBarStages::OnStageEntered()
{
}

void ProgressBarStages::OnStageUpdated(ProgressBarStage* stage, EProgressState state, int percent)
{
    if (!stage)
        return;
    for (auto it = pss_ptr->nodeMap.cbegin(); it != pss_ptr->nodeMap.cend(); ++it) {
        if (it.value() != stage)
            continue;
        it.key()->SetState(state);
        it.key()->SetPercentage(percent);
        break;
    }
    for (ProgressBarStage* previous : stage->PreviousStageList()) {
        const QPair<ProgressBarStage*, ProgressBarStage*> link(previous, stage);
        for (auto it = pss_ptr->edgeMap.cbegin(); it != pss_ptr->edgeMap.cend(); ++it)
            if (it.value() == link)
                it.key()->SetState(state);
    }
    emit UpdateProgressBar(percent);
}

ProgressBarGraph* ProgressBarStages::ConvertToVisualizationGraph(bool withEdges) const
{
    auto* graph = new ProgressBarGraph;
    pss_ptr->nodeMap.clear();
    pss_ptr->edgeMap.clear();
    QList<ProgressBarNode*> nodes;
    QList<ProgressBarEdge*> edges;
    const QList<ProgressBarStage*> stages = GetStageList();
    for (ProgressBarStage* stage : stages) {
        auto* node = new ProgressBarNode;
        node->SetState(stage->ProgressState());
        nodes.append(node);
        pss_ptr->nodeMap.insert(node, stage);
    }
    if (withEdges) {
        for (int i = 0; i < stages.size(); ++i) {
            ProgressBarStage* stage = stages[i];
            for (ProgressBarStage* next : stage->NextStageList()) {
                auto* edge = new ProgressBarEdge;
                edge->SetState(next->ProgressState());
                edges.append(edge);
                pss_ptr->edgeMap.insert(edge, qMakePair(stage, next));
            }
            if (stage->NextStageList().isEmpty())
                nodes[i]->SetShape(Rectangle);
        }
    }
    graph->SetNodes(nodes);
    graph->SetEdges(edges);
    return graph;
}

void ProgressBarStages::InitFromMathematicalGraph()
{
    throw std::runtime_error("Not implemented.");
}

VIEWKIT_NAMESPACE_END
