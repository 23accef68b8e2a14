#include "app/libviewkit/progressbargraph.h"
#include "app/libviewkit/progressbarstage.h"
#include "app/libviewkit/progressbarstagecontroller.h"
#include "app/libviewkit/progressbarstages.h"

#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit;

namespace {

struct Registered
{
    Registered()
    {
        qRegisterMetaType<EProgressState>();
        qRegisterMetaType<ProgressBarStage*>();
    }
} registered;

// Counts how often the stage machinery enters and leaves it.
class CountingController : public ProgressBarStageController
{
public:
    int entries = 0;
    int exits = 0;
    void onEntry(QEvent* event) override
    {
        ++entries;
        ProgressBarStageController::onEntry(event);
    }
    void onExit(QEvent* event) override
    {
        ++exits;
        ProgressBarStageController::onExit(event);
    }
};

struct Chain
{
    ProgressBarStages machine;
    QList<ProgressBarStage*> stages;
    QList<CountingController*> controllers;
    ProgressBarGraph* graph = nullptr;

    explicit Chain(int count)
    {
        machine.SetIsMainStages(true);
        ProgressBarStage* previous = nullptr;
        for (int i = 0; i < count; ++i) {
            auto* controller = new CountingController;
            auto* stage = new ProgressBarStage(controller);
            stage->setObjectName(QStringLiteral("S%1").arg(i + 1));
            stage->SetName(stage->objectName());
            machine.AppendStage(stage, previous);
            stages << stage;
            controllers << controller;
            previous = stage;
        }
        graph = machine.ConvertToVisualizationGraph(true);
    }
    ~Chain() { delete graph; }
    ProgressBarStage* S(int i) const { return stages[i - 1]; }
    EProgressState NodeState(int i) const { return graph->Nodes()[i - 1]->State(); }
};

QList<double> Reported(const QSignalSpy& spy)
{
    QList<double> values;
    for (const QList<QVariant>& args : spy)
        values << args[1].toDouble();
    return values;
}

} // namespace

TEST(ProgressGraph, NodesAndEdges)
{
    ProgressBarNode node;
    node.SetShape(Rectangle);
    node.SetBounds(QRectF(10, 10, 8, 8));
    node.SetState(InProgress);
    EXPECT_EQ(node.ActualBounds(), QRectF(6, 6, 16, 16));
    // The path follows at the next rebuild.
    EXPECT_EQ(node.PainterPath().boundingRect(), QRectF(10, 10, 8, 8));
    node.SetPercentage(30);
    EXPECT_EQ(node.PainterPath().boundingRect(), QRectF(6, 6, 16, 16));
    EXPECT_FALSE(node.PainterPath().contains(QPointF(6.5, 6.5)));
    EXPECT_EQ(node.Pos(), QPointF(14, 14));
    node.SetState(NotStarted);
    node.SetShape(ENodeShape(7));
    EXPECT_TRUE(node.PainterPath().isEmpty());

    ProgressBarEdge edge;
    EXPECT_EQ(edge.Weight(), 10);
    EXPECT_TRUE(edge.PainterPath().isEmpty());
    for (int weight : {0, -3}) {
        edge.SetWeight(weight);
        EXPECT_EQ(edge.Weight(), 1);
    }
    edge.SetWeight(6);
    edge.SetPoints({QPoint(0, 0), QPoint(50, 0)});
    EXPECT_TRUE(edge.PainterPath().contains(QPointF(25, 2)));
    EXPECT_TRUE(edge.PainterPath().contains(QPointF(52, 0)));
    EXPECT_FALSE(edge.PainterPath().contains(QPointF(25, 4)));
}

TEST(ProgressGraph, LaysOutARow)
{
    struct Case
    {
        QRect rect;
        int nodes;
        QList<QRectF> bounds;
        QList<QList<QPoint>> edges;
        int weight;
    };
    const Case cases[] = {
        {QRect(0, 0, 200, 20), 3, {{4, 6, 7, 7}, {95, 6, 7, 7}, {186, 6, 7, 7}},
         {{{7, 9}, {98, 9}}, {{98, 9}, {189, 9}}}, 2},
        {QRect(0, 0, 300, 40), 1, {{142, 12, 15, 15}}, {}, 0},
        {QRect(0, 0, 600, 100), 3, {{14, 34, 38, 38}, {280, 34, 38, 38}, {546, 34, 38, 38}},
         {{{33, 53}, {299, 53}}, {{299, 53}, {565, 53}}}, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rect.width());
        ProgressBarGraph graph;
        QList<ProgressBarNode*> nodes;
        for (int i = 0; i < c.nodes; ++i)
            nodes << new ProgressBarNode;
        QList<ProgressBarEdge*> edges;
        for (int i = 0; i < c.edges.size(); ++i)
            edges << new ProgressBarEdge;
        graph.SetNodes(nodes);
        graph.SetEdges(edges);
        graph.CreateGeometryForMainProgressBar(c.rect);
        for (int i = 0; i < c.nodes; ++i)
            EXPECT_EQ(nodes[i]->Bounds(), c.bounds[i]);
        for (int i = 0; i < c.edges.size(); ++i) {
            EXPECT_EQ(edges[i]->Points(), c.edges[i]);
            EXPECT_EQ(edges[i]->Weight(), c.weight);
        }
    }
    // Without nodes nothing changes.
    ProgressBarGraph empty;
    auto* edge = new ProgressBarEdge;
    empty.SetEdges({edge});
    empty.CreateGeometryForMainProgressBar(QRect(0, 0, 100, 10));
    EXPECT_TRUE(edge->Points().isEmpty());
}

TEST(ProgressGraph, PathMapGroupsByState)
{
    ProgressBarGraph graph;
    QList<ProgressBarNode*> nodes;
    const EProgressState states[] = {Completed, InProgress, NotStarted, EProgressState(-1)};
    for (EProgressState s : states) {
        auto* node = new ProgressBarNode;
        node->SetState(s);
        nodes << node;
    }
    auto* odd = new ProgressBarEdge;
    odd->SetState(EProgressState(7));
    auto* plain = new ProgressBarEdge;
    plain->SetState(NotStarted);
    graph.SetNodes(nodes);
    graph.SetEdges({odd, plain, new ProgressBarEdge});
    graph.CreateGeometryForMainProgressBar(QRect(0, 0, 600, 100));
    const auto map = graph.PathMap();
    EXPECT_EQ(map.keys(), QList<EProgressState>({NotStarted, Completed}));
    // The active node is drawn twice as large in the completed group; edges stop at nodes.
    EXPECT_TRUE(map[Completed].contains(nodes[1]->ActualBounds().center()));
    EXPECT_TRUE(map[NotStarted].contains(nodes[2]->Pos()));
    EXPECT_FALSE(map[NotStarted].contains(nodes[3]->Pos()));
    EXPECT_FALSE(map[NotStarted].contains(QPointF(nodes[1]->Pos().x() + nodes[1]->Bounds().width() * 0.9,
                                                  nodes[1]->Pos().y())));

    QPointer<ProgressBarNode> old = nodes[0];
    graph.SetNodes({new ProgressBarNode});
    EXPECT_TRUE(old.isNull());
}

TEST(ProgressStages, ControllerReports)
{
    ProgressBarStageController controller;
    QSignalSpy spy(&controller, &ProgressBarStageController::ProgressChanged);
    controller.SetProgress(150);
    controller.SetProgress(-5);
    controller.SetProgress(0);
    for (int i = 0; i < 3; ++i)
        controller.IncrementProgress(40);
    EXPECT_EQ(Reported(spy), QList<double>({100, -5, 0, 40, 80, 100}));
    EXPECT_EQ(spy[0][0].value<EProgressState>(), NotStarted);
    EXPECT_DOUBLE_EQ(controller.GetProgress(), 100);
}

TEST(ProgressStages, StageReactions)
{
    struct Case
    {
        bool autoAdvance;
        double progress;
        int updates;
        int percent;
        int forwards;
    };
    const Case cases[] = {{true, 99.99, 1, 99, 0}, {true, 100, 0, 0, 1}, {false, 100, 1, 100, 0}};
    for (const Case& c : cases) {
        auto* controller = new ProgressBarStageController;
        ProgressBarStage stage(controller);
        stage.SetAutoAdvance(c.autoAdvance);
        QSignalSpy updated(&stage, &ProgressBarStage::StageUpdated);
        QSignalSpy forward(&stage, &ProgressBarStage::ProgressCompleteForward);
        controller->SetProgress(c.progress);
        ASSERT_EQ(updated.count(), c.updates);
        if (c.updates) {
            EXPECT_EQ(updated[0][2].toInt(), c.percent);
        }
        EXPECT_EQ(forward.count(), c.forwards);
    }

    // The stage's state setter writes the controller's progress, not its state.
    auto* controller = new ProgressBarStageController;
    ProgressBarStage stage(controller);
    stage.SetProgressState(Completed);
    EXPECT_EQ(controller->GetProgressState(), NotStarted);
    EXPECT_DOUBLE_EQ(controller->GetProgress(), 1.0);
    QSignalSpy finished(controller, &QState::finished);
    stage.UpdateStage(Completed, 0);
    EXPECT_EQ(finished.count(), 1);

    ProgressBarStage bare(nullptr);
    QSignalSpy updated(&bare, &ProgressBarStage::StageUpdated);
    bare.SetPercentage(50);
    bare.SetProgressState(Completed);
    EXPECT_EQ(bare.Percentage(), 0);
    EXPECT_EQ(bare.ProgressState(), NotStarted);
    bare.UpdateStage(InProgress, 30);
    ASSERT_EQ(updated.count(), 1);
    EXPECT_EQ(updated[0][2].toInt(), 30);
}

TEST(ProgressStages, AdvanceAlongTheChain)
{
    Chain chain(3);
    QSignalSpy bar(&chain.machine, &ProgressBarStages::UpdateProgressBar);
    QSignalSpy advanced(&chain.machine, &ProgressBarStages::ProgressAdvance);
    chain.machine.SetActiveMainStage(chain.S(1));
    EXPECT_EQ(chain.controllers[0]->entries, 1);
    bar.clear();
    chain.machine.Advance();
    EXPECT_EQ(chain.controllers[0]->exits, 1);
    EXPECT_EQ(chain.controllers[1]->entries, 1);
    EXPECT_EQ(chain.machine.ActiveMainStage(), chain.S(2));
    EXPECT_EQ(chain.NodeState(1), Completed);
    EXPECT_EQ(chain.NodeState(2), InProgress);
    EXPECT_EQ(chain.graph->Nodes()[1]->Percentage(), 0);
    EXPECT_EQ(chain.graph->Edges()[0]->State(), InProgress);
    ASSERT_FALSE(bar.isEmpty());
    EXPECT_EQ(bar.last()[0].toInt(), 0);
    EXPECT_EQ(advanced.count(), 1);

    // An unavailable next stage is skipped; with no other, nothing moves.
    chain.controllers[2]->SetProgressState(Unavailable);
    chain.machine.Advance();
    EXPECT_EQ(chain.machine.ActiveMainStage(), chain.S(2));
    EXPECT_EQ(advanced.count(), 1);

    ProgressBarStages idle;
    idle.Advance();
    Chain notMain(2);
    notMain.machine.SetIsMainStages(false);
    notMain.machine.SetActiveSubStageList({notMain.S(1)});
    notMain.machine.Advance();
    EXPECT_EQ(notMain.controllers[1]->entries, 0);
    EXPECT_EQ(notMain.machine.ActiveSubStageList(), QList<ProgressBarStage*>({notMain.S(1)}));
}

TEST(ProgressStages, ResetGoesBackOnly)
{
    Chain chain(3);
    chain.machine.SetActiveMainStage(chain.S(3));
    chain.machine.ResetTo(chain.S(1));
    EXPECT_EQ(chain.machine.ActiveMainStage(), chain.S(1));
    EXPECT_EQ(chain.NodeState(3), NotStarted);
    EXPECT_EQ(chain.NodeState(2), NotStarted);
    EXPECT_EQ(chain.NodeState(1), InProgress);
    EXPECT_EQ(chain.controllers[0]->entries, 1);

    // Forward targets are refused; the active stage is exited and entered again.
    chain.machine.ResetTo(chain.S(3));
    EXPECT_EQ(chain.machine.ActiveMainStage(), chain.S(1));
    chain.machine.ResetTo(chain.S(1));
    EXPECT_EQ(chain.controllers[0]->exits, 1);
    EXPECT_EQ(chain.controllers[0]->entries, 2);

    // A double click on a node resets to its stage.
    chain.machine.SetActiveMainStage(chain.S(3));
    chain.machine.OnNodeDoubleClicked(chain.graph->Nodes()[1]);
    EXPECT_EQ(chain.machine.ActiveMainStage(), chain.S(2));
    chain.machine.OnNodeDoubleClicked(nullptr);
    EXPECT_EQ(chain.machine.ActiveMainStage(), chain.S(2));

    bool forward = false;
    chain.machine.OnSetNewActiveStage(chain.S(3), forward);
    EXPECT_TRUE(forward);
    EXPECT_EQ(chain.NodeState(2), Completed);
    EXPECT_EQ(chain.machine.ActiveMainStage(), chain.S(3));

    chain.machine.SetActiveMainStage(nullptr);
    EXPECT_EQ(chain.machine.ActiveMainStage(), nullptr);
    EXPECT_EQ(chain.controllers[2]->exits, chain.controllers[2]->entries);
    EXPECT_TRUE(chain.machine.ActiveSubStageList().isEmpty());
}

TEST(ProgressStages, StagesBetween)
{
    Chain chain(4);
    struct Case
    {
        int from;
        int to;
        QList<int> expected;
        bool forward;
    };
    const Case cases[] = {
        {1, 2, {1}, true}, {2, 1, {2}, false}, {1, 4, {3, 2, 1}, true}, {4, 1, {4, 3, 2}, false}, {2, 2, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 to %2").arg(c.from).arg(c.to).toStdString());
        bool forward = !c.forward;
        const QList<ProgressBarStage*> between = chain.machine.FindInbetweenStageList(chain.S(c.from), chain.S(c.to), forward);
        QList<int> got;
        for (ProgressBarStage* s : between)
            got << chain.stages.indexOf(s) + 1;
        EXPECT_EQ(got, c.expected);
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(forward, c.forward);
        }
    }
    ProgressBarStage outsider(nullptr);
    bool forward = true;
    EXPECT_TRUE(chain.machine.FindInbetweenStageList(chain.S(1), &outsider, forward).isEmpty());
    EXPECT_TRUE(forward);
    EXPECT_EQ(chain.machine.FindStage(QStringLiteral("S3")), chain.S(3));
    EXPECT_EQ(chain.machine.FindStage(QStringLiteral("S9")), nullptr);
}

TEST(ProgressStages, SearchesEndOnACycle)
{
    Chain chain(2);
    auto* loose = new ProgressBarStage(nullptr);
    chain.machine.AppendStage(loose, nullptr);
    // S2 -> S1 closes a cycle.
    chain.machine.InsertStage(chain.S(1), chain.S(2), nullptr);
    ASSERT_TRUE(chain.S(2)->NextStageList().contains(chain.S(1)));
    bool forward = false;
    EXPECT_TRUE(chain.machine.FindInbetweenStageList(chain.S(1), loose, forward).isEmpty());
    QList<ProgressBarStage*> path;
    EXPECT_FALSE(chain.machine.IsConnectableTo(path, chain.S(2), loose, false));
    EXPECT_TRUE(path.isEmpty());
    EXPECT_TRUE(chain.machine.IsConnectableTo(path, chain.S(1), chain.S(2), true));
}

TEST(ProgressStages, EditingTheGraph)
{
    Chain chain(3);
    auto* x = new ProgressBarStage(nullptr);
    chain.machine.InsertStage(x, chain.S(1), chain.S(3));
    EXPECT_NE(x->parent(), &chain.machine);
    chain.machine.InsertStage(x, chain.S(1), chain.S(2));
    EXPECT_EQ(chain.S(1)->NextStageList(), QList<ProgressBarStage*>({x}));
    EXPECT_EQ(x->NextStageList(), QList<ProgressBarStage*>({chain.S(2)}));
    EXPECT_EQ(chain.S(2)->PreviousStageList(), QList<ProgressBarStage*>({x}));

    chain.machine.DeleteStage(chain.S(2));
    EXPECT_EQ(x->NextStageList(), QList<ProgressBarStage*>({chain.S(3)}));
    EXPECT_EQ(chain.S(3)->PreviousStageList(), QList<ProgressBarStage*>({x}));
    EXPECT_EQ(chain.S(2)->parent(), nullptr);
    EXPECT_EQ(chain.S(2)->NextStageList(), QList<ProgressBarStage*>({chain.S(3)}));
    delete chain.S(2);

    ProgressBarGraph* withEdges = chain.machine.ConvertToVisualizationGraph(true);
    ASSERT_EQ(withEdges->Nodes().size(), 3);
    EXPECT_EQ(withEdges->Edges().size(), 2);
    // Nodes follow the machine's child order: S1, S3, X. Only S3 has no next stage.
    EXPECT_EQ(chain.machine.GetStageList(), QList<ProgressBarStage*>({chain.S(1), chain.S(3), x}));
    EXPECT_EQ(withEdges->Nodes()[1]->Shape(), Rectangle);
    EXPECT_EQ(withEdges->Nodes()[0]->Shape(), Ellipse);
    EXPECT_EQ(withEdges->Nodes()[2]->Shape(), Ellipse);
    delete withEdges;
    ProgressBarGraph* plain = chain.machine.ConvertToVisualizationGraph(false);
    EXPECT_TRUE(plain->Edges().isEmpty());
    for (ProgressBarNode* node : plain->Nodes())
        EXPECT_EQ(node->Shape(), Ellipse);
    delete plain;
    EXPECT_THROW(chain.machine.InitFromMathematicalGraph(), std::runtime_error);
}

TEST(ProgressStages, AutoAdvancingStageAtOneHundredCompletesOnEntry)
{
    Chain chain(3);
    QObject::connect(&chain.machine, &ProgressBarStages::ProgressCompleteForward, &chain.machine, &ProgressBarStages::Advance);
    chain.S(2)->SetAutoAdvance(true);
    chain.controllers[1]->SetProgress(100);
    chain.machine.SetActiveMainStage(chain.S(1));
    chain.machine.Advance();
    EXPECT_EQ(chain.machine.ActiveMainStage(), chain.S(3));
}
