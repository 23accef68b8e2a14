// A grid of 500 cloud project tiles in a list view with the thumbnail delegate: the time of one
// repaint of the visible tiles, and of a sort of the 500 rows followed by that repaint, reported
// against a 16.7 ms frame (frame_share below 1 fits).

#include "dashboardlistmodelbase.h"
#include "dashboardnimbralistmodel.h"
#include "dashboardnimbrathumbnail.h"
#include "dashboardthumbnaildelegate.h"

#include "app/libappcore/MeshCreationTask.h"
#include "app/libappcore/RawPhotoSceneData.h"
#include "app/libuiresources/Styles.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>

#include <benchmark/benchmark.h>

using namespace Quarvel::Halvestra::Tarnquist::Application;
using namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard;

namespace {

const double kFrameMilliseconds = 1000.0 / 60.0;
const int kRows = 500;

QApplication& App()
{
    static int argc = 1;
    static char name[] = "homespace-bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    static bool styled = false;
    if (!styled) {
        Resource::Styles::Instance()->Init(QStringLiteral("Lato"), 0);
        styled = true;
    }
    return app;
}

std::shared_ptr<ISceneData> Scene(int row)
{
    auto scene = std::make_shared<RawPhotoSceneData>(QStringList{QString("/nowhere/%1.jpg").arg(row)});
    scene->SetSceneId(QString("S%1").arg(row));
    auto params = QSharedPointer<MeshCreationTask::CreationParameters>::create();
    params->sceneName = QString("Project %1").arg(row, 3, 10, QChar('0'));
    params->meshFileSize = 1024 * row;
    scene->AttachCreationParams(params);
    return scene;
}

// Tiles in every drawn state: ready with picture, uploading, processing, downloading, failed.
void Fill(DashboardListModelBase& model)
{
    QPixmap picture(640, 480);
    picture.fill(QColor(120, 160, 200));
    const ENimbraTaskStatus statuses[] = {TaskStatusReady, TaskStatusUploading, TaskStatusProcessing,
                                          TaskStatusDownloading, TaskStatusFailed};
    for (int row = 0; row < kRows; ++row) {
        auto* tile = new DashboardNimbraThumbnail(Scene(row), row % 100, DashboardThumbnailBase::DEFAULT_THUMBNAIL_SIZE, nullptr);
        tile->SetStatus(statuses[row % 5]);
        if (row % 2 == 0)
            tile->SetPixmap(picture);
        QSharedPointer<DashboardThumbnailBase> out;
        model.AddThumbnail(tile, out);
    }
}

// The dashboard's icon view of the model, shown at 1280×800.
void ShowGrid(QListView& view, QAbstractItemModel& model)
{
    view.setViewMode(QListView::IconMode);
    view.setResizeMode(QListView::Adjust);
    view.setUniformItemSizes(true);
    view.setItemDelegate(new DashboardThumbnailDelegate(&view));
    view.setModel(&model);
    view.resize(1280, 800);
    view.show();
    QApplication::processEvents();
}

void Report(benchmark::State& state, qint64 totalNanoseconds)
{
    const double perFrame = double(totalNanoseconds) / 1e6 / double(state.iterations());
    state.counters["frame_ms"] = perFrame;
    state.counters["frame_share"] = perFrame / kFrameMilliseconds;
}

void BM_RepaintVisibleTiles(benchmark::State& state)
{
    App();
    DashboardListModelBase model;
    Fill(model);
    QListView view;
    ShowGrid(view, model);

    QElapsedTimer clock;
    qint64 total = 0;
    for (auto _ : state) {
        clock.start();
        view.viewport()->repaint();
        total += clock.nsecsElapsed();
    }
    Report(state, total);
}
BENCHMARK(BM_RepaintVisibleTiles)->Unit(benchmark::kMillisecond);

// A sort of the 500 rows (name, date, size in turn, each way) and the repaint it causes.
void BM_SortThenRepaint(benchmark::State& state)
{
    App();
    DashboardNimbraListModel model(nullptr, DashboardNimbraListModel::TaskTypeProcessing);
    Fill(model);
    QListView view;
    ShowGrid(view, model);

    const DashboardNimbraListModel::ESortModel methods[] = {DashboardNimbraListModel::SortByName,
                                                            DashboardNimbraListModel::SortByDate,
                                                            DashboardNimbraListModel::SortBySize};
    QElapsedTimer clock;
    qint64 total = 0;
    int turn = 0;
    for (auto _ : state) {
        clock.start();
        model.SetSortMethod(methods[turn % 3], (turn / 3) % 2 == 0);
        view.viewport()->repaint();
        total += clock.nsecsElapsed();
        ++turn;
    }
    Report(state, total);
}
BENCHMARK(BM_SortThenRepaint)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
