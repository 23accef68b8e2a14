// Pointer sweep over a 20-button tool bar: the cost of each tooltip show (arrowed-window
// layout and placement), against a 16.7 ms frame.

#include "app/libuiframe/mainwindow.h"
#include "app/libuiframe/toolbar.h"
#include "app/libuiframe/tooltipobject.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <benchmark/benchmark.h>

#include <chrono>

using namespace Quarvel::Halvestra::UI;

namespace {

QApplication& App()
{
    static int argc = 1;
    static char name[] = "uiframe-bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

void Send(QWidget* w, QEvent::Type type)
{
    if (type == QEvent::MouseMove) {
        QMouseEvent e(type, w->rect().center(), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    } else {
        QEvent e(type);
        QApplication::sendEvent(w, &e);
    }
}

void BM_TooltipSweep(benchmark::State& state)
{
    App();
    MainWindow window;
    window.resize(1280, 800);
    auto* host = new QWidget;
    window.setCentralWidget(host);
    auto* bar = new ToolBar(host, Qt::BottomToolBarArea);
    bar->SetTooltipGroup("sweep");
    QList<ToolButton*> buttons;
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::gray);
    for (int i = 0; i < 20; ++i) {
        auto* action = new QAction(QIcon(pixmap), QString("Tool %1").arg(i), bar);
        action->setToolTip(QString("Tooltip of tool %1 with a few words").arg(i));
        buttons << bar->AddAction(action);
    }
    window.show();
    QApplication::processEvents();
    double totalMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (ToolButton* b : buttons) {
            Send(b, QEvent::Enter);
            b->GetTooltipObject()->ShowTooltip();
            Send(b, QEvent::Leave);
        }
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        QApplication::processEvents();
    }
    const double shows = static_cast<double>(state.iterations()) * buttons.size();
    state.SetItemsProcessed(static_cast<int64_t>(shows));
    state.counters["ms_per_show"] = shows > 0 ? totalMs / shows : 0;
    state.counters["frame_budget_ms"] = 16.7;
}
BENCHMARK(BM_TooltipSweep)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
