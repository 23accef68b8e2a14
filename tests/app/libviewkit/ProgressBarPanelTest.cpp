#include "app/libviewkit/progressbar.h"
#include "app/libviewkit/progressbargraph.h"
#include "app/libviewkit/progressbarpanel.h"
#include "app/libviewkit/progressbarstage.h"
#include "app/libviewkit/progressbarstagecontroller.h"
#include "app/libviewkit/progressbarstages.h"
#include "app/libviewkit/progressdetailedlayout.h"
#include "app/libviewkit/progressindicator.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit;

namespace {

ProgressBarGraph* GraphOf(QList<EProgressState> states)
{
    auto* graph = new ProgressBarGraph;
    QList<ProgressBarNode*> nodes;
    for (EProgressState s : states) {
        auto* node = new ProgressBarNode;
        node->SetState(s);
        nodes << node;
    }
    graph->SetNodes(nodes);
    // The row layout spaces the nodes by the edges between them.
    QList<ProgressBarEdge*> edges;
    for (int i = 1; i < nodes.size(); ++i)
        edges << new ProgressBarEdge;
    graph->SetEdges(edges);
    return graph;
}

void DoubleClick(QWidget* w, QPoint at)
{
    QMouseEvent event(QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

void ExpectSetupThrows(const std::function<void()>& call)
{
    try {
        call();
        FAIL() << "no throw";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Possible stages setting intersection.");
    }
}

} // namespace

TEST(ProgressBar, TabShape)
{
    ProgressBar bar;
    bar.resize(300, 40);
    bar.show();
    EXPECT_EQ(bar.BarRect(), QRect(QPoint(5, 5), QPoint(294, 39)));
    EXPECT_EQ(bar.BarPolygon(), QPolygon({QPoint(21, 5), QPoint(278, 5), QPoint(310, 74), QPoint(-11, 74), QPoint(21, 5)}));
    EXPECT_EQ(bar.InnerRect(), QRect(QPoint(21, 5), QPoint(277, 39)));
    EXPECT_EQ(bar.GetWindowTitle(), QStringLiteral("progress bar"));
    EXPECT_FALSE(bar.Indicator()->isVisible());
    EXPECT_FALSE(bar.Indicator()->ShowText());

    // Without a graph: no indicator and no report.
    QSignalSpy progressed(&bar, &ProgressBar::Progressed);
    bar.UpdateBar(30);
    EXPECT_EQ(progressed.count(), 0);
    bar.SetShadow(false, 0, QPointF(), 0, QColor());
    const QImage picture = bar.grab().toImage();
    EXPECT_EQ(picture.pixelColor(150, 20), QColor(Qt::white));
    EXPECT_EQ(picture.pixelColor(8, 10).alpha(), 0);
}

TEST(ProgressBar, IndicatorSitsOverTheRunningNode)
{
    ProgressBar bar;
    bar.resize(300, 60);
    bar.show();
    ProgressBarGraph* graph = GraphOf({Completed, InProgress, InProgress});
    bar.SetGraph(graph);
    QSignalSpy progressed(&bar, &ProgressBar::Progressed);
    bar.UpdateBar(10);
    EXPECT_TRUE(bar.Indicator()->isVisible());
    ASSERT_EQ(progressed.count(), 1);
    graph->Nodes()[1]->SetBounds(QRectF(110, 20, 20, 20));
    graph->Nodes()[2]->SetBounds(QRectF(200, 20, 20, 20));
    bar.grab();
    // The later node in list order wins.
    EXPECT_EQ(bar.Indicator()->geometry(), QRect(187, 7, 46, 46));
    graph->Nodes()[2]->SetState(Completed);
    bar.grab();
    EXPECT_EQ(bar.Indicator()->geometry(), QRect(97, 7, 46, 46));

    // No node in progress: hidden, still reported.
    graph->Nodes()[1]->SetState(Completed);
    bar.UpdateBar(20);
    EXPECT_FALSE(bar.Indicator()->isVisible());
    EXPECT_EQ(progressed.count(), 2);

    bar.SetGraph(nullptr);
    EXPECT_EQ(bar.Graph(), graph);
    bar.SetGraph(graph);
    EXPECT_EQ(bar.Graph(), graph);
}

TEST(ProgressBar, DrawsEachStateGroup)
{
    ProgressBar bar;
    bar.resize(300, 60);
    bar.show();
    bar.SetShadow(false, 0, QPointF(), 0, QColor());
    ProgressBarGraph* graph = GraphOf({Other, Unavailable, NotStarted});
    bar.SetGraph(graph);
    const QImage picture = bar.grab().toImage();
    auto centre = [&](int i) { return graph->Nodes()[i]->Pos().toPoint(); };
    // Other: outlined, not filled.
    EXPECT_EQ(picture.pixelColor(centre(0)), QColor(Qt::white));
    EXPECT_EQ(picture.pixelColor(centre(1)), QColor(Qt::blue));
    EXPECT_EQ(picture.pixelColor(centre(2)), QColor(245, 245, 245));
    const QRectF other = graph->Nodes()[0]->Bounds();
    int dark = 0;
    for (int y = int(other.top()) - 1; y <= int(other.bottom()) + 1; ++y)
        dark += picture.pixelColor(int(other.center().x()), y).red() < 128;
    EXPECT_GT(dark, 0);

    // Colours of the inner groups show after the next layout.
    bar.SetDashedInnerBackColor(Qt::green);
    EXPECT_EQ(bar.grab().toImage().pixelColor(centre(2)), QColor(245, 245, 245));
    bar.UpdateBar(0);
    EXPECT_EQ(bar.grab().toImage().pixelColor(centre(2)), QColor(Qt::green));
}

TEST(ProgressBar, DoubleClickReportsTheFirstNodeHit)
{
    ProgressBar bar;
    bar.resize(300, 60);
    bar.show();
    ProgressBarGraph* graph = GraphOf({NotStarted, NotStarted});
    bar.SetGraph(graph);
    graph->Nodes()[0]->SetBounds(QRectF(50, 10, 30, 30));
    graph->Nodes()[1]->SetBounds(QRectF(60, 10, 30, 30));
    qRegisterMetaType<ProgressBarNode*>();
    QSignalSpy clicked(&bar, &ProgressBar::DoubleClicked);
    DoubleClick(&bar, QPoint(70, 25));
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked[0][0].value<ProgressBarNode*>(), graph->Nodes()[0]);
    DoubleClick(&bar, QPoint(200, 25));
    EXPECT_EQ(clicked.count(), 1);
}

namespace {

class Counting : public ProgressBarStageController
{
public:
    int entries = 0;
    void onEntry(QEvent* event) override
    {
        ++entries;
        ProgressBarStageController::onEntry(event);
    }
};

// The edit workspace's pattern: loading (auto advance) -> editing -> last stage.
struct Staged
{
    ProgressBarPanel panel;
    Counting* loading = new Counting;
    Counting* editing = new Counting;
    ProgressBarStage* first = new ProgressBarStage(loading);
    ProgressBarStage* second = new ProgressBarStage(editing);
    ProgressBarStage* last = new ProgressBarStage(nullptr);

    explicit Staged(bool showBar) : panel(nullptr, showBar)
    {
        first->SetAutoAdvance(true);
        panel.BeginSetupStages(nullptr);
        panel.AppendStage(first, nullptr);
        panel.SetIntialStage(first);
        panel.AppendStage(second, first);
        panel.AppendStage(last, second);
        panel.EndSetupStages();
    }
};

} // namespace

TEST(ProgressBarPanel, SetupProtocol)
{
    ProgressBarPanel panel(nullptr, false);
    EXPECT_EQ(panel.GetWindowTitle(), QStringLiteral("progress bar panel"));
    EXPECT_EQ(panel.Bar(), nullptr);
    ASSERT_NE(panel.DetailedLayout(), nullptr);
    EXPECT_EQ(panel.DetailedLayout()->GetWindowTitle(), QStringLiteral("progress detailed layout"));
    auto* stage = new ProgressBarStage(new ProgressBarStageController);
    ExpectSetupThrows([&] { panel.AppendStage(stage, nullptr); });
    ExpectSetupThrows([&] { panel.InsertStage(stage, nullptr, nullptr); });
    ExpectSetupThrows([&] { panel.DeleteStage(stage); });
    ExpectSetupThrows([&] { panel.SetIntialStage(stage); });
    ExpectSetupThrows([&] { panel.EndSetupStages(); });
    panel.Start();
    panel.OnIndicatorComplete();

    panel.BeginSetupStages(nullptr);
    ExpectSetupThrows([&] { panel.BeginSetupStages(nullptr); });
    panel.AppendStage(nullptr, nullptr);
    // Not appended yet: no initial stage, Start does nothing.
    panel.SetIntialStage(stage);
    panel.AppendStage(stage, nullptr);
    panel.EndSetupStages();
    panel.Start();
    EXPECT_EQ(panel.ActiveMainStage(), nullptr);
    ASSERT_NE(panel.MainStages(), nullptr);
    EXPECT_EQ(panel.StagesMap().size(), 1);
}

TEST(ProgressBarPanel, AutoAdvanceWithoutBar)
{
    Staged s(false);
    QSignalSpy advanced(&s.panel, &ProgressBarPanel::ProgressAdvance);
    s.panel.Start();
    EXPECT_EQ(s.panel.ActiveMainStage(), s.first);
    s.loading->IncrementProgress(60);
    EXPECT_EQ(s.panel.ActiveMainStage(), s.first);
    s.loading->IncrementProgress(60);
    EXPECT_EQ(s.panel.ActiveMainStage(), s.second);
    EXPECT_EQ(advanced.count(), 1);
    // Without auto advance and without a bar the stage stays.
    s.editing->SetProgress(100);
    EXPECT_EQ(s.panel.ActiveMainStage(), s.second);

    // Reset goes back to the initial stage and enters it again.
    const int before = s.loading->entries;
    s.panel.Reset();
    EXPECT_EQ(s.panel.ActiveMainStage(), s.first);
    EXPECT_EQ(s.loading->entries, before + 1);
}

TEST(ProgressBarPanel, BarMilestone)
{
    Staged s(true);
    s.panel.setGeometry(100, 200, 1000, 500);
    s.panel.show();
    QApplication::processEvents();
    ProgressBar* bar = s.panel.Bar();
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(bar->Graph(), nullptr);
    EXPECT_EQ(bar->geometry(), QRect(479, 670, 240, 30));
    ASSERT_EQ(bar->Graph()->Nodes().size(), 3);
    EXPECT_TRUE(s.panel.DetailedLayout()->isVisible());

    s.panel.Start();
    s.loading->SetProgress(40);
    ProgressBarNode* firstNode = bar->Graph()->Nodes()[0];
    EXPECT_EQ(firstNode->State(), InProgress);
    EXPECT_TRUE(bar->Indicator()->isVisible());
    bar->grab();
    const QRectF around = firstNode->ActualBounds();
    EXPECT_TRUE(bar->Indicator()->geometry().contains(around.center().toPoint()));

    // The controller reaching 100 advances; the indicator moves to the second node.
    s.loading->SetProgress(100);
    EXPECT_EQ(s.panel.ActiveMainStage(), s.second);
    ProgressBarNode* secondNode = bar->Graph()->Nodes()[1];
    EXPECT_EQ(firstNode->State(), Completed);
    EXPECT_EQ(secondNode->State(), InProgress);
    bar->grab();
    EXPECT_TRUE(bar->Indicator()->geometry().contains(secondNode->ActualBounds().center().toPoint()));

    // A double click on the first node resets to it.
    DoubleClick(bar, firstNode->Pos().toPoint());
    EXPECT_EQ(s.panel.ActiveMainStage(), s.first);
    EXPECT_EQ(secondNode->State(), NotStarted);

    // Hidden with the panel: reports no longer reach the bar.
    QSignalSpy progressed(bar, &ProgressBar::Progressed);
    s.panel.hide();
    EXPECT_FALSE(bar->isVisible());
    EXPECT_FALSE(s.panel.DetailedLayout()->isVisible());
    s.loading->SetProgress(50);
    EXPECT_EQ(progressed.count(), 0);
}

TEST(ProgressBarPanel, ReopeningConnectsOnceAndSubStagesStartThemselves)
{
    Staged s(true);
    s.panel.BeginSetupStages(nullptr);
    s.panel.EndSetupStages();
    QSignalSpy advanced(&s.panel, &ProgressBarPanel::ProgressAdvance);
    s.panel.Start();
    s.loading->SetProgress(100);
    EXPECT_EQ(s.panel.ActiveMainStage(), s.second);
    EXPECT_EQ(advanced.count(), 1);

    auto* subController = new Counting;
    auto* sub = new ProgressBarStage(subController);
    s.panel.BeginSetupStages(s.second);
    s.panel.AppendStage(sub, nullptr);
    s.panel.SetIntialStage(sub);
    s.panel.EndSetupStages();
    EXPECT_EQ(s.panel.CurrentSubStages(), s.panel.StagesMap().value(s.second));
    EXPECT_EQ(s.panel.ActiveSubStageList(), QList<ProgressBarStage*>({sub}));
    const int editingEntries = s.editing->entries;
    s.panel.Start();
    EXPECT_EQ(subController->entries, 1);
    EXPECT_EQ(s.editing->entries, editingEntries);
    EXPECT_EQ(s.panel.ActiveMainStage(), s.second);
}
