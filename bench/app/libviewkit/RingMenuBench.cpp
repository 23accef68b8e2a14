// A ring like the canvas's main one (collapsible, three icon sub-rings, 20 icon items, 280 x 280):
// the time of ShowMe(true) (layout and item state machines) and of one hover repaint, both
// against a 16.7 ms frame.

#include "app/libviewkit/collapsibleringmenu.h"
#include "app/libviewkit/iconringmenuitem.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit;

namespace {

QApplication& App()
{
    static int argc = 1;
    static char name[] = "ring-bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

QPixmap Picture(QColor color)
{
    QPixmap p(24, 24);
    p.fill(color);
    return p;
}

// Five top-level items, three of them opening sub-rings of 5 items: 20 icon items.
std::unique_ptr<QWidget> MainRing(CollapsibleRingMenu*& menu)
{
    auto host = std::make_unique<QWidget>();
    host->resize(600, 600);
    menu = new CollapsibleRingMenu(host.get());
    QList<RingMenuItem*> top;
    for (int i = 0; i < 5; ++i) {
        auto* item = BorderedIconRingMenuItem::CreateIconRingMenuItem(QString(), QString(),
                                                                      QStringLiteral("top %1").arg(i), host.get());
        item->SetIcon(Picture(Qt::darkBlue));
        menu->AddMenuItem(item);
        top << item;
    }
    for (int s = 0; s < 3; ++s) {
        auto* sub = new RingMenu1(host.get());
        for (int j = 0; j < 5; ++j) {
            auto* item = IconRingMenuItem::CreateIconRingMenuItem(QString(), QString(),
                                                                  QStringLiteral("sub %1").arg(j), host.get());
            item->SetIcon(Picture(Qt::darkRed));
            item->SetDisplayText(true);
            sub->AddMenuItem(item);
        }
        menu->AddMenu(sub, top[s]);
    }
    menu->SetVirtualSize(280, 280);
    host->show();
    return host;
}

void BM_ShowMeMinimised(benchmark::State& state)
{
    App();
    for (auto _ : state) {
        state.PauseTiming();
        CollapsibleRingMenu* menu = nullptr;
        std::unique_ptr<QWidget> host = MainRing(menu);
        state.ResumeTiming();
        menu->ShowMe(true);
        state.PauseTiming();
        host.reset();
        state.ResumeTiming();
    }
    state.counters["frame_ms"] = 16.7;
}
BENCHMARK(BM_ShowMeMinimised)->Unit(benchmark::kMillisecond);

void BM_HoverRepaint(benchmark::State& state)
{
    App();
    CollapsibleRingMenu* menu = nullptr;
    std::unique_ptr<QWidget> host = MainRing(menu);
    menu->ShowMe(false);
    QApplication::processEvents();
    QImage frame(menu->size(), QImage::Format_ARGB32_Premultiplied);
    RingMenuItem* hovered = menu->Items().first();
    for (auto _ : state) {
        hovered->SetHighlight(true);
        frame.fill(Qt::transparent);
        QPainter painter(&frame);
        for (RingMenuItem* item : menu->AllItems())
            item->PaintOn(&painter);
        painter.end();
        hovered->SetHighlight(false);
        benchmark::DoNotOptimize(frame.bits());
    }
    state.counters["frame_ms"] = 16.7;
}
BENCHMARK(BM_HoverRepaint)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
