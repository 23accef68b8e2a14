// The cloud project tile: texts, overlays and buttons per status, the status refresh against
// the application's task manager, pictures, tooltip, equality and clicks.

#include "cachedscenedata.h"
#include "dashboardlistmodelbase.h"
#include "dashboardnimbrathumbnail.h"
#include "dashboardrecentthumbnail.h"
#include "dashboardthumbnailbuttonmanager.h"
#include "dashboardthumbnaildelegate.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/ITaskManager.h"
#include "app/libappcore/MeshCreationTask.h"
#include "app/libappcore/RawPhotoSceneData.h"
#include "app/libappcore/ScanSceneData.h"
#include "app/libuiresources/Strings.h"
#include "app/libuiresources/Styles.h"

#include "tests/app/libuiframe/UiTestApp.h"
#include "tests/HostilePictures.h"

#include <gtest/gtest.h>

#include <QFutureInterface>
#include <QImage>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>

#include <cstdlib>
#include <functional>

using namespace Quarvel::Halvestra::Tarnquist::Application;
using namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard;

namespace {

const QRect kCell(0, 0, 178, 160);
// Picture area (10, 10)-(167, 109): centre button at (64, 35), top-right at (142, 15),
// bottom-right at (142, 84), all with margin 5.
const QPoint kCentre(88, 59);
const QPoint kTopRight(151, 24);
const QPoint kBottomRight(151, 93);

std::shared_ptr<RawPhotoSceneData> PhotoScene(const QString& name, const QString& id = QString(), int photos = 2,
                                              qint64 meshFileSize = 0, bool withParams = true)
{
    QStringList paths;
    for (int i = 0; i < photos; ++i)
        paths << QString("/nowhere/photo%1.jpg").arg(i);
    auto scene = std::make_shared<RawPhotoSceneData>(paths);
    scene->SetSceneId(id);
    if (withParams) {
        auto params = QSharedPointer<MeshCreationTask::CreationParameters>::create();
        params->sceneName = name;
        params->meshFileSize = meshFileSize;
        scene->AttachCreationParams(params);
    }
    return scene;
}

// A running task of the application's task manager that ends when the test says so.
template<typename Base>
class HeldTask : public Base
{
public:
    explicit HeldTask(std::shared_ptr<ISceneData> scene) : mScene(std::move(scene)) { mInterface.reportStarted(); }
    ~HeldTask() override { Finish(); }

    QFuture<QVariant> GetFuture() const override { return const_cast<HeldTask*>(this)->mInterface.future(); }
    std::shared_ptr<ISceneData> GetSceneData() const override { return mScene; }
    QFuture<QVariant> Run() override { return GetFuture(); }
    void Finish()
    {
        if (!mInterface.isFinished())
            mInterface.reportFinished();
    }

private:
    std::shared_ptr<ISceneData> mScene;
    QFutureInterface<QVariant> mInterface;
};

class HeldMeshTask : public HeldTask<MeshCreationTask>
{
public:
    using HeldTask<MeshCreationTask>::HeldTask;
    void SetSceneData(std::shared_ptr<ISceneData>) override {}
};

using HeldPlainTask = HeldTask<ITask>;

ITaskManager* Tasks()
{
    return ApplicationService::GetInstance()->GetTaskManager();
}

// Runs the task for the scene until the guard goes; waits until the manager let it go.
class RunningTask
{
public:
    explicit RunningTask(QSharedPointer<ITask> task) : mTask(task) { Tasks()->Run(task); }
    ~RunningTask() { Stop(); }
    void Stop()
    {
        if (!mTask)
            return;
        auto scene = mTask->GetSceneData();
        if (auto mesh = mTask.dynamicCast<HeldMeshTask>())
            mesh->Finish();
        if (auto plain = mTask.dynamicCast<HeldPlainTask>())
            plain->Finish();
        uiframe_test::WaitFor([&] { return Tasks()->QueryTask(scene).isNull(); });
        mTask.reset();
    }

private:
    QSharedPointer<ITask> mTask;
};

QImage PaintCloudTile(const DashboardThumbnailBase& tile, QColor background = Qt::black)
{
    QImage image(178, 160, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.rect = kCell;
    tile.Paint(&painter, option);
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

QString ShownButtons(DashboardNimbraThumbnail& tile)
{
    PaintCloudTile(tile);
    QList<SThumbnailControlBase*> controls;
    DashboardThumbnailButtonManager::Instance()->FindAllActionControls(&tile, controls);
    QStringList shown;
    for (const SThumbnailControlBase* control : controls) {
        if (!control->visible)
            continue;
        switch (control->action) {
        case ThumbnailActionPause: shown << "pause"; break;
        case ThumbnailActionResume: shown << "resume"; break;
        case ThumbnailActionDelete: shown << "delete"; break;
        case ThumbnailActionCancel: shown << "cancel"; break;
        case ThumbnailActionDownload: shown << "download"; break;
        default: shown << "?"; break;
        }
    }
    return shown.join(",");
}

QString MainText(const DashboardNimbraThumbnail& tile)
{
    return tile.GetMainText(QRect(0, 0, 2000, 40));
}

bool NearCloudColour(QRgb pixel, QColor expected, int tolerance = 3)
{
    return std::abs(qRed(pixel) - expected.red()) <= tolerance && std::abs(qGreen(pixel) - expected.green()) <= tolerance
        && std::abs(qBlue(pixel) - expected.blue()) <= tolerance;
}

int CountPixels(const QImage& image, const QRect& area, const std::function<bool(QRgb)>& match)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += match(image.pixel(x, y)) ? 1 : 0;
    return count;
}

QMouseEvent CloudMouse(QEvent::Type type, QPoint position)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    return QMouseEvent(type, QPointF(position), button, button, Qt::NoModifier);
}

QList<int> Clicks(DashboardNimbraThumbnail& tile, QPoint position)
{
    QSignalSpy spy(&tile, &DashboardNimbraThumbnail::TaskAction);
    QMouseEvent release = CloudMouse(QEvent::MouseButtonRelease, position);
    QStyleOptionViewItem option;
    option.rect = kCell;
    tile.editorEvent(&release, option, QModelIndex());
    QList<int> actions;
    for (const QList<QVariant>& call : spy)
        actions << call.at(1).value<ENimbraTaskAction>();
    return actions;
}

} // namespace

TEST(CloudThumbnailTest, TextsOverlaysAndButtonsFollowTheStatus)
{
    struct Case {
        const char* label;
        QString sceneId;
        int progress;
        int task; // 0 none, 1 mesh creation running, 2 known failed
        bool paused;
        ENimbraTaskStatus status;
        QString text;
        QString buttons;
        bool overlay;
    };
    const Case cases[] = {
        {"upload at 0", "", 0, 0, false, TaskStatusUploading, "Preparing to upload...", "pause,cancel", true},
        {"upload", "", 50, 0, false, TaskStatusUploading, "Uploading Hall", "pause,cancel", true},
        {"upload paused", "", 50, 0, true, TaskStatusUploading, "Uploading Hall", "resume,cancel", true},
        {"registering", "", 0, 1, false, TaskStatusProcessing, "Registering Hall", "cancel", true},
        {"queued", "", 1, 1, false, TaskStatusProcessing, "Waiting in queue...", "cancel", true},
        {"processing", "", 50, 1, false, TaskStatusProcessing, "Processing Hall", "cancel", true},
        {"download at 0", "S1", 0, 0, false, TaskStatusDownloading, "Preparing to download...", "", true},
        {"download", "S1", 60, 0, false, TaskStatusDownloading, "Downloading Hall", "", true},
        {"ready", "S1", 100, 0, false, TaskStatusReady, "Hall", "delete,download", false},
        {"failed", "S1", 100, 2, false, TaskStatusFailed, "Error: Hall", "delete", false},
    };
    for (const Case& c : cases) {
        auto scene = PhotoScene("Hall", c.sceneId);
        std::unique_ptr<RunningTask> running;
        if (c.task == 1)
            running = std::make_unique<RunningTask>(QSharedPointer<ITask>(new HeldMeshTask(scene)));
        DashboardNimbraThumbnail tile(scene, c.progress, DashboardThumbnailBase::DEFAULT_THUMBNAIL_SIZE, nullptr);
        if (c.task == 2) {
            tile.SetStatus(TaskStatusFailed);
            tile.SetProgress(c.progress);
        }
        tile.SetIsPaused(c.paused);
        EXPECT_EQ(tile.Status(), c.status) << c.label;
        EXPECT_EQ(tile.Progress(), c.progress) << c.label;
        EXPECT_EQ(MainText(tile), c.text) << c.label;
        EXPECT_EQ(ShownButtons(tile), c.buttons) << c.label;
        EXPECT_FALSE(tile.IsNew()) << c.label;
        // Over a white picture the overlay darkens the picture's upper left corner.
        tile.SetPixmap([] { QPixmap p(316, 200); p.fill(Qt::white); return p; }());
        EXPECT_EQ(qRed(PaintCloudTile(tile).pixel(12, 12)) < 200, c.overlay) << c.label;
    }
}

TEST(CloudThumbnailTest, StatusZeroAndOneShowTheNameAndDeleteOnly)
{
    for (ENimbraTaskStatus status : {ENimbraTaskStatus(0), TaskStatusInvalid}) {
        DashboardNimbraThumbnail tile(PhotoScene("Hall", "S1"), 100, DashboardThumbnailBase::DEFAULT_THUMBNAIL_SIZE, nullptr);
        tile.SetStatus(status);
        EXPECT_EQ(MainText(tile), QString("Hall"));
        EXPECT_EQ(ShownButtons(tile), QString("delete"));
        EXPECT_TRUE(Clicks(tile, kTopRight).isEmpty());
    }
}

TEST(CloudThumbnailTest, ProgressIsClampedAndWithoutSceneDataTheTaskIsInvalid)
{
    DashboardNimbraThumbnail low(PhotoScene("Hall"), -5, DashboardThumbnailBase::DEFAULT_THUMBNAIL_SIZE, nullptr);
    EXPECT_EQ(low.Progress(), 0);
    low.SetProgress(150);
    EXPECT_EQ(low.Progress(), 100);

    DashboardNimbraThumbnail empty(nullptr, 50, DashboardThumbnailBase::DEFAULT_THUMBNAIL_SIZE, nullptr);
    empty.SetStatus(TaskStatusFailed);
    EXPECT_EQ(MainText(empty), QString("Invalid task"));
    EXPECT_TRUE(empty.GetSceneName().isEmpty());
    EXPECT_TRUE(empty.GetTooltip().isEmpty());
    EXPECT_FALSE(empty == empty);
}

TEST(CloudThumbnailTest, FinishedProcessingBecomesReadyOnlyPastTheQueue)
{
    auto scene = PhotoScene("Hall");
    auto mesh = std::make_unique<RunningTask>(QSharedPointer<ITask>(new HeldMeshTask(scene)));
    DashboardNimbraThumbnail tile(scene, 1, DashboardThumbnailBase::DEFAULT_THUMBNAIL_SIZE, nullptr);
    ASSERT_EQ(tile.Status(), TaskStatusProcessing);
    mesh->Stop();

    // A task of no known kind reads as ready.
    {
        RunningTask other(QSharedPointer<ITask>(new HeldPlainTask(scene)));
        tile.SetProgress(1);
        EXPECT_EQ(tile.Status(), TaskStatusProcessing);
        EXPECT_EQ(tile.Progress(), 1);
        EXPECT_FALSE(tile.IsNew());
        EXPECT_EQ(MainText(tile), QString("Waiting in queue..."));
    }
    {
        RunningTask processing(QSharedPointer<ITask>(new HeldMeshTask(scene)));
        tile.SetProgress(40);
        EXPECT_EQ(tile.Status(), TaskStatusProcessing);
    }
    QPixmap red(316, 200);
    red.fill(Qt::red);
    tile.SetPixmap(red);
    const QImage before = PaintCloudTile(tile);
    {
        RunningTask other(QSharedPointer<ITask>(new HeldPlainTask(scene)));
        tile.SetProgress(40);
    }
    EXPECT_EQ(tile.Status(), TaskStatusReady);
    EXPECT_TRUE(tile.IsNew());
    EXPECT_EQ(MainText(tile), QString("Hall"));
    EXPECT_EQ(ShownButtons(tile), QString("delete,download"));
    // The banner spans the inner width less 30 pixels: 10 to 137.
    const QImage after = PaintCloudTile(tile);
    const auto bannerish = [](QRgb p) { return qBlue(p) > qRed(p) + 40 && qGreen(p) > 120; };
    EXPECT_TRUE(bannerish(after.pixel(20, 25)));
    EXPECT_TRUE(bannerish(after.pixel(115, 12)));
    EXPECT_FALSE(bannerish(after.pixel(145, 12)));
    EXPECT_NE(after.pixel(20, 25), before.pixel(20, 25));
}

TEST(CloudThumbnailTest, CachedTileSyncsWithoutButtonsUntilItGoesLive)
{
    DashboardNimbraThumbnail tile(PhotoScene("Hall", "S1"), 100, DashboardThumbnailBase::DEFAULT_THUMBNAIL_SIZE, nullptr);
    tile.SetIsCached(true);
    tile.SetStatus(TaskStatusUploading);
    tile.SetProgress(50);
    EXPECT_EQ(tile.Status(), TaskStatusUploading);
    EXPECT_EQ(MainText(tile), QString("Syncing Hall"));
    EXPECT_EQ(ShownButtons(tile), QString());
    // The sync icon: 24 x 24 at (138, 80), over the upload overlay.
    EXPECT_EQ(tile.GetSyncIconBounds(kCell), QRect(138, 80, 24, 24));
    const auto cloudBlue = [](QRgb p) { return qBlue(p) > 120 && qBlue(p) > qRed(p) + 50; };
    const QImage cached = PaintCloudTile(tile);
    EXPECT_GT(CountPixels(cached, QRect(138, 80, 24, 24), cloudBlue), 100);
    EXPECT_LT(qRed(cached.pixel(30, 30)), 120);

    tile.SetIsCached(false);
    EXPECT_FALSE(tile.IsCached());
    // Asked again: no task, a scene id and progress 50 read as downloading.
    EXPECT_EQ(tile.Status(), TaskStatusDownloading);
    EXPECT_EQ(CountPixels(PaintCloudTile(tile), QRect(138, 80, 24, 24), cloudBlue), 0);
}

TEST(CloudThumbnailTest, PictureComesFromTheFirstPhotoWithAPreview)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString third = folder.filePath("third.png");
    QImage magenta(400, 300, QImage::Format_RGB32);
    magenta.fill(Qt::magenta);
    ASSERT_TRUE(magenta.save(third));
    QImage yellow(400, 300, QImage::Format_RGB32);
    yellow.fill(Qt::yellow);
    ASSERT_TRUE(yellow.save(folder.filePath("fourth.png")));
    auto scene = std::make_shared<RawPhotoSceneData>(
        QStringList{folder.filePath("missing1.jpg"), folder.filePath("missing2.jpg"), third, folder.filePath("fourth.png")});
    // A registered, finished project: no overlay over the picture.
    scene->SetSceneId("S1");
    DashboardNimbraThumbnail tile(scene, 100, DashboardThumbnailBase::DEFAULT_THUMBNAIL_SIZE, nullptr);
    const QImage image = PaintCloudTile(tile);
    EXPECT_TRUE(NearCloudColour(image.pixel(20, 20), Qt::magenta, 10));
    EXPECT_TRUE(NearCloudColour(image.pixel(160, 100), Qt::magenta, 10));
}

TEST(CloudThumbnailTest, PlaceholderShowsTheIconOfTheSourceKind)
{
    // The placeholder colour over the picture area's (250, 250, 250) fill.
    const QColor blue = Resource::Styles::Instance()->Color3DWidgetBlue();
    const auto over = [&](int c) { return int(250 + (c - 250) * blue.alphaF() + 0.5); };
    const QColor overBlack(over(blue.red()), over(blue.green()), over(blue.blue()));
    QImage icons[2];
    for (int type : {0, 1}) {
        DashboardNimbraThumbnail tile(PhotoScene("Hall", "S1", 3), 100, DashboardThumbnailBase::DEFAULT_THUMBNAIL_SIZE, nullptr);
        tile.SetSourceDataType(DashboardNimbraThumbnail::ESourceDataType(type));
        const QImage image = PaintCloudTile(tile);
        EXPECT_TRUE(NearCloudColour(image.pixel(12, 12), overBlack, 4)) << type;
        // The 48 x 48 icon sits in the middle: (65, 36) to (112, 83).
        EXPECT_GT(CountPixels(image, QRect(65, 36, 48, 48), [&](QRgb p) { return !NearCloudColour(p, overBlack, 6); }), 50) << type;
        EXPECT_EQ(CountPixels(image, QRect(10, 10, 50, 100), [&](QRgb p) { return !NearCloudColour(p, overBlack, 6); }), 0) << type;
        icons[type] = image.copy(65, 36, 48, 48);
    }
    EXPECT_NE(icons[0], icons[1]);

    // A real picture set later replaces the placeholder.
    DashboardNimbraThumbnail tile(PhotoScene("Hall", "S1"), 100, DashboardThumbnailBase::DEFAULT_THUMBNAIL_SIZE, nullptr);
    PaintCloudTile(tile);
    QPixmap green(316, 200);
    green.fill(Qt::green);
    tile.SetPixmap(green);
    EXPECT_TRUE(NearCloudColour(PaintCloudTile(tile).pixel(12, 12), Qt::green));
}

TEST(CloudThumbnailTest, ScanScenesUseTheirScenePreview)
{
    auto scan = std::make_shared<ScanSceneData>();
    scan->SetSceneId("S1");
    QImage cyan(200, 200, QImage::Format_RGB32);
    cyan.fill(Qt::cyan);
    scan->SetScenePreview(cyan);
    DashboardNimbraThumbnail tile(scan, 100, DashboardThumbnailBase::DEFAULT_THUMBNAIL_SIZE, nullptr);
    EXPECT_TRUE(NearCloudColour(PaintCloudTile(tile).pixel(20, 20), Qt::cyan, 10));

    // Without any preview and without scans: the placeholder.
    auto bare = std::make_shared<ScanSceneData>();
    EXPECT_TRUE(DashboardNimbraThumbnail(bare, 100, QSize(178, 160), nullptr).GetPixmap().isNull());

    // Else the first scan's picture in the project's support folder, unless its PNG text chunk
    // claims 2 GB: that one is never given to the reader.
    QTemporaryDir dir;
    auto shots = std::make_shared<ScanSceneData>();
    shots->CreateScanProject(dir.filePath("site.zvp"));
    ASSERT_TRUE(shots->AddShot(std::make_shared<LaserShot>("1", "P1", dir.filePath("north.zvs"), "north"), false));
    const QString picture = shots->GetScanData(0u)->GetPreviewImagePath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(picture).absolutePath()));
    ASSERT_TRUE(cyan.save(picture, "PNG"));
    EXPECT_EQ(DashboardNimbraThumbnail(shots, 100, QSize(178, 160), nullptr).GetPixmap().size(), QSize(200, 200));
    QFile claiming(picture);
    ASSERT_TRUE(claiming.open(QIODevice::WriteOnly | QIODevice::Truncate));
    claiming.write(TestPictures::PngClaimingAHugeChunk());
    claiming.close();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const long peakBefore = usage.ru_maxrss;
    EXPECT_TRUE(DashboardNimbraThumbnail(shots, 100, QSize(178, 160), nullptr).GetPixmap().isNull());
    getrusage(RUSAGE_SELF, &usage);
    EXPECT_LT(usage.ru_maxrss - peakBefore, 64 * 1024) << "kilobytes more at the peak";
}

TEST(CloudThumbnailTest, TooltipDescribesTheProject)
{
    DashboardNimbraThumbnail tile(PhotoScene("Hall", "S1", 37), 100, DashboardThumbnailBase::DEFAULT_THUMBNAIL_SIZE, nullptr);
    const QString tooltip = tile.GetTooltip();
    EXPECT_TRUE(tooltip.startsWith("<table style=\"white-space: nowrap;\">"));
    EXPECT_TRUE(tooltip.contains("<td>Project name:</td><td>Hall</td>"));
    EXPECT_TRUE(tooltip.contains("<td>Mesh file size:</td><td>---</td>"));
    EXPECT_TRUE(tooltip.contains("<td>Photos used:</td><td>37</td>"));

    DashboardNimbraThumbnail sized(PhotoScene("50%2 done", "S1", 3, 1536), 100, QSize(178, 160), nullptr);
    EXPECT_TRUE(sized.GetTooltip().contains("<td>Mesh file size:</td><td>1.5KB</td>"));
    // Placeholders inside the name stay as typed.
    EXPECT_TRUE(sized.GetTooltip().contains("<td>50%2 done</td>"));

    DashboardNimbraThumbnail bare(PhotoScene("Hall", "S1", 3, 0, false), 100, QSize(178, 160), nullptr);
    EXPECT_TRUE(bare.GetTooltip().isEmpty());

    auto scan = std::make_shared<ScanSceneData>();
    scan->AttachCreationParams(QSharedPointer<MeshCreationTask::CreationParameters>::create());
    DashboardNimbraThumbnail scanTile(scan, 100, QSize(178, 160), nullptr);
    EXPECT_TRUE(scanTile.GetTooltip().contains("<td>Scans used:</td><td>0</td>"));

    // A record restored from the cache knows no count, only its kind.
    for (bool isScan : {false, true}) {
        auto cached = std::make_shared<CachedSceneData>();
        cached->isScan = isScan;
        cached->SetSceneId("S9");
        cached->AttachCreationParams(QSharedPointer<MeshCreationTask::CreationParameters>::create());
        DashboardNimbraThumbnail restored(cached, 100, QSize(178, 160), nullptr);
        EXPECT_TRUE(restored.GetTooltip().contains(isScan ? "<td>Scans used:</td><td>---</td>" : "<td>Photos used:</td><td>---</td>"))
            << isScan;
        EXPECT_TRUE(restored.GetPixmap().isNull());
    }

    // Over a shown button its tooltip wins.
    PaintCloudTile(tile);
    QMouseEvent move = CloudMouse(QEvent::MouseMove, kBottomRight);
    tile.editorEvent(&move, QStyleOptionViewItem(), QModelIndex());
    EXPECT_EQ(tile.GetTooltip(), Resource::String::DASHBOARD_DOWNLOAD_TOOLTIP);
    QMouseEvent away = CloudMouse(QEvent::MouseMove, QPoint(40, 130));
    tile.editorEvent(&away, QStyleOptionViewItem(), QModelIndex());
    EXPECT_TRUE(tile.GetTooltip().contains("Project name:"));
}

TEST(CloudThumbnailTest, EqualityByServiceIdElseByTaskIndependentId)
{
    struct Case {
        QString id1, ti1, id2, ti2;
        bool equal;
    };
    const Case cases[] = {
        {"S1", "a", "S1", "b", true},
        {"S1", "a", "S2", "a", false},
        {"", "a", "S2", "a", true},
        {"S1", "a", "", "b", false},
        {"", "", "", "", true},
    };
    for (const Case& c : cases) {
        auto first = PhotoScene("A", c.id1);
        first->SetTaskIndependentId(c.ti1);
        auto second = PhotoScene("B", c.id2);
        second->SetTaskIndependentId(c.ti2);
        DashboardNimbraThumbnail a(first, 100, QSize(178, 160), nullptr);
        DashboardNimbraThumbnail b(second, 100, QSize(178, 160), nullptr);
        EXPECT_EQ(a == b, c.equal) << c.id1.toStdString() << "/" << c.id2.toStdString();
    }
    DashboardNimbraThumbnail cloud(PhotoScene("A"), 100, QSize(178, 160), nullptr);
    DashboardThumbnail recent(MRUFile{"/m/a.zvm", false}, QPixmap(), QSize(178, 160), nullptr);
    EXPECT_FALSE(cloud == recent);
    EXPECT_FALSE(recent == cloud);
}

TEST(CloudThumbnailTest, ClicksBecomeTaskActionsByTheStatusAtClickTime)
{
    struct Case {
        ENimbraTaskStatus paintedAt;
        ENimbraTaskStatus clickedAt;
        QPoint where;
        QList<int> actions;
    };
    const Case cases[] = {
        {TaskStatusReady, TaskStatusReady, kTopRight, {TaskActionDelete}},
        {TaskStatusReady, TaskStatusReady, kBottomRight, {TaskActionDownload}},
        {TaskStatusFailed, TaskStatusFailed, kTopRight, {TaskActionDelete}},
        // Failed after the last repaint: the download button asks for a retry.
        {TaskStatusReady, TaskStatusFailed, kBottomRight, {TaskActionRetry}},
        // Ready since the last repaint, which drew no download button: the first click takes it.
        {TaskStatusProcessing, TaskStatusReady, kBottomRight, {TaskActionDownload}},
        {TaskStatusUploading, TaskStatusReady, kBottomRight, {TaskActionDownload}},
        {TaskStatusReady, TaskStatusDownloading, kTopRight, {}},
        {TaskStatusReady, TaskStatusDownloading, kBottomRight, {}},
        {TaskStatusUploading, TaskStatusUploading, kTopRight, {TaskActionCancelUpload}},
        {TaskStatusProcessing, TaskStatusProcessing, kTopRight, {TaskActionCancelProcessing}},
        {TaskStatusUploading, TaskStatusUploading, kCentre, {TaskActionPause}},
        // Hidden buttons are not hit.
        {TaskStatusDownloading, TaskStatusDownloading, kTopRight, {}},
        {TaskStatusProcessing, TaskStatusProcessing, kCentre, {}},
        {TaskStatusReady, TaskStatusReady, QPoint(40, 130), {}},
    };
    for (const Case& c : cases) {
        DashboardNimbraThumbnail tile(PhotoScene("Hall", "S1"), 100, DashboardThumbnailBase::DEFAULT_THUMBNAIL_SIZE, nullptr);
        tile.SetStatus(c.paintedAt);
        PaintCloudTile(tile);
        tile.SetStatus(c.clickedAt);
        EXPECT_EQ(Clicks(tile, c.where), c.actions) << c.paintedAt << "->" << c.clickedAt << " at " << c.where.x();
        EXPECT_EQ(tile.Status(), c.clickedAt);
    }
}

TEST(CloudThumbnailTest, PauseAsksAndOnlyThePausedFlagShowsResume)
{
    DashboardNimbraThumbnail tile(PhotoScene("Hall"), 30, DashboardThumbnailBase::DEFAULT_THUMBNAIL_SIZE, nullptr);
    ASSERT_EQ(tile.Status(), TaskStatusUploading);
    const auto centreIcon = [&](bool hovered) {
        tile.OnHover(hovered);
        const QImage image = PaintCloudTile(tile);
        return CountPixels(image, QRect(64, 35, 48, 48), [](QRgb p) { return qRed(p) > 240 && qGreen(p) > 240; });
    };
    EXPECT_EQ(centreIcon(false), 0);
    EXPECT_GT(centreIcon(true), 20);
    EXPECT_EQ(Clicks(tile, kCentre), QList<int>{TaskActionPause});
    EXPECT_FALSE(tile.IsPaused());
    EXPECT_EQ(ShownButtons(tile), QString("pause,cancel"));

    tile.SetIsPaused(true);
    EXPECT_GT(centreIcon(false), 20);
    EXPECT_EQ(Clicks(tile, kCentre), QList<int>{TaskActionResume});
}

TEST(CloudThumbnailTest, HoveredFailedJobWritesInTheErrorColour)
{
    DashboardNimbraThumbnail tile(PhotoScene("Hall", "S1"), 100, DashboardThumbnailBase::DEFAULT_THUMBNAIL_SIZE, nullptr);
    tile.SetStatus(TaskStatusFailed);
    tile.SetProgress(100);
    const auto reddish = [](QRgb p) { return qRed(p) > qGreen(p) + 60 && qRed(p) > qBlue(p) + 50; };
    const QRect band(10, 110, 158, 40);
    tile.OnHover(true);
    EXPECT_GT(CountPixels(PaintCloudTile(tile, Qt::white), band, reddish), 10);
    EXPECT_EQ(tile.GetTextColor(), QColor(195, 81, 94));
    tile.OnHover(false);
    EXPECT_EQ(CountPixels(PaintCloudTile(tile, Qt::white), band, reddish), 0);
}

TEST(CloudThumbnailTest, CopyTakesStateAndRegistersButtonsOfItsOwn)
{
    DashboardNimbraThumbnail original(PhotoScene("Hall", "S1"), 60, QSize(200, 180), nullptr);
    original.SetIsPaused(true);
    original.SetIsNew(true);
    original.SetSourceDataType(DashboardNimbraThumbnail::SourceDataScans);
    DashboardNimbraThumbnail copy(&original);
    EXPECT_EQ(copy.SceneData(), original.SceneData());
    EXPECT_EQ(copy.SizeHint(), QSize(200, 180));
    EXPECT_EQ(copy.Status(), original.Status());
    EXPECT_EQ(copy.Progress(), 60);
    EXPECT_TRUE(copy.IsPaused());
    EXPECT_FALSE(copy.IsNew());
    EXPECT_FALSE(copy.IsCached());
    EXPECT_EQ(copy.SourceDataType(), DashboardNimbraThumbnail::SourceDataScans);
    QList<SThumbnailControlBase*> mine, theirs;
    ASSERT_TRUE(DashboardThumbnailButtonManager::Instance()->FindAllActionControls(&copy, mine));
    ASSERT_TRUE(DashboardThumbnailButtonManager::Instance()->FindAllActionControls(&original, theirs));
    EXPECT_EQ(mine.size(), 5);
    for (SThumbnailControlBase* control : mine)
        EXPECT_FALSE(theirs.contains(control));
}

TEST(CloudThumbnailTest, DestroyedTileLeavesNoButtonsBehind)
{
    auto* tile = new DashboardNimbraThumbnail(PhotoScene("Hall"), 100, QSize(178, 160), nullptr);
    QList<SThumbnailControlBase*> controls;
    ASSERT_TRUE(DashboardThumbnailButtonManager::Instance()->FindAllActionControls(tile, controls));
    EXPECT_EQ(controls.size(), 5);
    DashboardThumbnailBase* address = tile;
    delete tile;
    EXPECT_FALSE(DashboardThumbnailButtonManager::Instance()->FindAllActionControls(address, controls));
}

TEST(CloudThumbnailTest, ClickInAListViewReachesTheTileThroughTheDelegate)
{
    DashboardListModelBase model;
    QSharedPointer<DashboardThumbnailBase> tile;
    model.AddThumbnail(new DashboardNimbraThumbnail(PhotoScene("Hall", "S1"), 100, QSize(178, 160), nullptr), tile);
    auto* cloud = qobject_cast<DashboardNimbraThumbnail*>(tile.data());
    ASSERT_NE(cloud, nullptr);
    ASSERT_EQ(cloud->Status(), TaskStatusReady);

    QListView view;
    view.setViewMode(QListView::IconMode);
    view.setFrameShape(QFrame::NoFrame);
    auto* delegate = new DashboardThumbnailDelegate(&view);
    view.setItemDelegate(delegate);
    view.setModel(&model);
    view.resize(400, 300);
    QObject::connect(delegate, &DashboardThumbnailDelegate::RequestUpdate, &view,
                     qOverload<const QModelIndex&>(&QAbstractItemView::update));
    QSignalSpy actions(cloud, &DashboardNimbraThumbnail::TaskAction);
    QSignalSpy updates(delegate, &DashboardThumbnailDelegate::RequestUpdate);
    // Shown while the job still ran, ready since: the view has not painted the tile as ready.
    cloud->SetStatus(TaskStatusProcessing);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.viewport()->grab();
    cloud->SetStatus(TaskStatusReady);

    const QRect cell = view.visualRect(model.index(0, 0));
    ASSERT_EQ(cell.size(), QSize(178, 160));
    ASSERT_FALSE(view.selectionModel()->isSelected(model.index(0, 0)));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, cell.topLeft() + kBottomRight);
    ASSERT_EQ(actions.count(), 1) << "the first click on the download button is taken";
    EXPECT_EQ(actions.at(0).at(0).value<QModelIndex>(), model.index(0, 0));
    EXPECT_EQ(actions.at(0).at(1).value<ENimbraTaskAction>(), TaskActionDownload);
    EXPECT_GE(updates.count(), 1);
}
