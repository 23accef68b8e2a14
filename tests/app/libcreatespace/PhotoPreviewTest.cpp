// The photo page: showing a folder, the info line, sorting, the drop zone's place, overwrite
// marks, Create Model, sign-in, upload state, the image viewer and the picture passes (local
// files, and renditions and downloads from a loopback TLS storage).

#include "PhotoPageTestSupport.h"

#include "app/libcreatespace/cloudfolderphotoinfo.h"
#include "app/libcreatespace/dragndropwidget.h"
#include "app/libcreatespace/photomodel.h"
#include "app/libcreatespace/photopreview.h"

#include "app/libappcore/ILoaderPluginManager.h"
#include "app/libviewkit/imagedecodelimits.h"
#include "app/libviewkit/imageviewer.h"

#include <QBuffer>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QListView>
#include <QPixmapCache>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>

#include <atomic>

using namespace PhotoPageTest;

namespace {

QString WriteJpeg(const QString& path, QSize size = QSize(64, 48))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 40));
    EXPECT_TRUE(image.save(path, "JPG"));
    return path;
}

template <typename T>
T* Child(const QWidget& page, const char* name)
{
    T* child = page.findChild<T*>(QLatin1String(name));
    EXPECT_TRUE(child) << name;
    return child;
}

PhotoItemPainter* Photo(const ThumbnailPtr& thumbnail)
{
    return qobject_cast<PhotoItemPainter*>(thumbnail.data());
}

// Accepts (or rejects) the next modal dialog as soon as it runs.
void AnswerNextDialog(QDialog& dialog, bool accept)
{
    QTimer::singleShot(0, &dialog, [&dialog, accept]() {
        if (accept)
            dialog.accept();
        else
            dialog.reject();
    });
}

class PhotoPreviewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ApplicationService::GetInstance()->GetLoaderPluginManager()->Initialize());
        ApplicationService::GetInstance()->SimulatedCloudSession(true);
        plugin.workspace = &workspace;
        page = std::make_unique<PhotoPreview>(plugin, state);
    }
    void TearDown() override
    {
        if (page)
            page->LoadFuture().waitForFinished();
        page.reset();
    }

    // A cloud folder of n photos, the first `selected` of them selected.
    void CloudFolder(int n, int selected)
    {
        state.folder = SCloudFile(QStringLiteral("Vase"), QStringLiteral("folder-1"));
        QList<SCloudFile> photos;
        for (int i = 0; i < n; ++i)
            photos << SCloudFile(QStringLiteral("IMG_%1.JPG").arg(i, 3, 10, QChar('0')), QStringLiteral("id-%1").arg(i));
        state.registry.AddBatchPhotoInfo(state.folder, photos, PhotoInCloud, true);
        for (int i = selected; i < n; ++i)
            state.registry.SetPhotoSelection(state.folder, photos.at(i), false);
        page->OnSetCurrentFolder();
    }

    // Registers local photos as the main state does and adds their tiles.
    void AddLocal(const QStringList& paths)
    {
        QList<SCloudFile> files;
        for (const QString& path : paths)
            files << SCloudFile(path, QString());
        state.registry.AddBatchPhotoInfo(state.folder, files, PhotoLocal, true);
        page->AddFilesToView(state.registry.PhotosInFolder(state.folder, files), false);
    }

    QString Info() const { return Child<QLabel>(*page, "info_label")->text(); }

    QWidget workspace;
    FakePlugin plugin;
    FakeState state;
    std::unique_ptr<PhotoPreview> page;
    QTemporaryDir dir;
};

} // namespace

TEST_F(PhotoPreviewTest, FolderAndInfoLine)
{
    // A new project without photos: the drop zone and 0 of 0.
    page->OnSetCurrentFolder();
    EXPECT_FALSE(page->DropZone()->isHidden());
    EXPECT_EQ(Info(), QStringLiteral("0 out of 0 photos selected / 250 available"));
    EXPECT_EQ(plugin.validateButton.last(), false);

    CloudFolder(10, 3);
    EXPECT_TRUE(page->DropZone()->isHidden());
    EXPECT_EQ(page->Model()->rowCount(), 10);
    EXPECT_EQ(Info(), QStringLiteral("3 out of 10 photos selected / 247 available"));

    struct Case {
        int selected;
        int total;
        QString text;
    };
    const Case cases[] = {
        {250, 250, "250 out of 250 photos selected / 0 available"},
        {260, 300, "260 out of 300 photos selected / <font color=\"red\">10 over maximum limit</font>"},
    };
    for (const Case& c : cases) {
        page->UpdateInfoLabel(c.selected, c.total);
        EXPECT_EQ(Info(), c.text);
    }

    // Select all, then Reset: the rows go, the records and the thumbnail map stay.
    page->SelectAllThumbnails(true);
    EXPECT_EQ(Info(), QStringLiteral("10 out of 10 photos selected / 240 available"));
    const ThumbnailPtr before = page->OnFileFindThumbnail(SCloudFile("IMG_000.JPG", ""));
    page->Reset();
    EXPECT_EQ(page->Model()->rowCount(), 0);
    EXPECT_EQ(Info(), QStringLiteral("0 out of 0 photos selected / 250 available"));
    EXPECT_EQ(page->OnFileFindThumbnail(SCloudFile("IMG_000.JPG", "")), before);
    page->OnSetCurrentFolder();
    EXPECT_EQ(page->Model()->rowCount(), 10);
    EXPECT_NE(page->OnFileFindThumbnail(SCloudFile("IMG_000.JPG", "")), before) << "new tiles for the folder";
}

TEST_F(PhotoPreviewTest, SortCombos)
{
    CloudFolder(3, 3);
    auto* type = Child<QComboBox>(*page, "sort_type_combobox");
    auto* direction = Child<QComboBox>(*page, "sort_direction_combobox");
    auto* stitch = Child<QComboBox>(*page, "sort_stitchdirection_combobox");
    EXPECT_TRUE(direction->isHidden());
    EXPECT_FALSE(stitch->isHidden());
    EXPECT_FALSE(Child<QToolButton>(*page, "reload_button")->isEnabled());
    EXPECT_TRUE(Child<QToolButton>(*page, "upload_button")->isHidden());

    struct Step {
        QComboBox* combo;
        int index;
        PhotoModel::ESortImage key;
        bool stitched;
        bool ascending;
        bool directionShown;
    };
    const Step steps[] = {
        {type, 1, PhotoModel::SortName, true, true, true},
        {direction, 1, PhotoModel::SortName, true, false, true},
        {type, 3, PhotoModel::SortSize, true, false, true},
        {type, 0, PhotoModel::SortStatus, true, false, false},
        {stitch, 1, PhotoModel::SortStatus, false, false, false},
    };
    for (const Step& s : steps) {
        s.combo->setCurrentIndex(s.index);
        EXPECT_EQ(page->Model()->SortKey(), s.key) << s.index;
        EXPECT_EQ(page->Model()->IsStitchedFirst(), s.stitched) << s.index;
        EXPECT_EQ(page->Model()->IsSortAscending(), s.ascending) << s.index;
        EXPECT_EQ(direction->isHidden(), !s.directionShown);
        EXPECT_EQ(stitch->isHidden(), s.directionShown);
    }
}

TEST_F(PhotoPreviewTest, DropZoneFollowsTheListAndHandsOverFiles)
{
    page->resize(794, 507);
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    Child<QListView>(*page, "listView")->resize(400, 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(page->DropZone()->geometry(), QRect(10, 10, 380, 280));

    QSignalSpy added(page.get(), &PhotoPreview::AddLocalPhotos);
    page->DropZone()->show();
    const QStringList files{dir.filePath("a.jpg")};
    emit page->DropZone()->LoadFiles(files);
    EXPECT_TRUE(page->DropZone()->isHidden());
    ASSERT_EQ(added.count(), 1);
    EXPECT_EQ(added.at(0).at(0).toStringList(), files);
}

// The photo grid takes the room the page gives it: every pixel the page grows by, in either
// direction, goes to the grid; the buttons and the info line stay at the page's foot.
TEST_F(PhotoPreviewTest, TheGridTakesThePagesRoom)
{
    CloudFolder(12, 12);
    page->show();
    auto* list = Child<QListView>(*page, "listView");
    auto* info = Child<QLabel>(*page, "info_label");
    auto* create = Child<QToolButton>(*page, "create_model_toolbutton");
    QSize last;
    QSize lastList;
    for (const QSize size : {QSize(800, 500), QSize(1280, 800), QSize(1600, 1000)}) {
        SCOPED_TRACE(QString("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        page->resize(size);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        QCoreApplication::processEvents();
        const QRect grid(list->mapTo(page.get(), QPoint(0, 0)), list->size());
        const QRect line(info->mapTo(page.get(), QPoint(0, 0)), info->size());
        EXPECT_GE(line.bottom(), size.height() - 40) << "room left below the info line";
        EXPECT_LT(grid.bottom(), create->mapTo(page.get(), QPoint(0, 0)).y());
        EXPECT_GT(double(grid.width()) * grid.height(), 0.6 * size.width() * size.height())
            << "the grid is " << grid.width() << "x" << grid.height();
        if (last.isValid()) {
            EXPECT_EQ(list->width() - lastList.width(), size.width() - last.width()) << "the grid does not widen with the page";
            EXPECT_EQ(list->height() - lastList.height(), size.height() - last.height()) << "the grid does not grow with the page";
        }
        last = size;
        lastList = list->size();
    }
}

TEST_F(PhotoPreviewTest, OverwriteMarksCountOnceAndClearOnDelete)
{
    CloudFolder(2, 2);
    const QString local = dir.filePath("img_000.jpg");
    AddLocal({local});
    EXPECT_EQ(Info(), QStringLiteral("3 out of 3 photos selected / 247 available"));

    // Across folders and letter case: the local img_000.jpg marks the cloud IMG_000.JPG.
    page->UpdateThumbnailOverwrittenFlag(SCloudFile(local, QString()), true);
    EXPECT_TRUE(Photo(page->OnFileFindThumbnail(SCloudFile("IMG_000.JPG", "")))->IsToOverwrite());
    EXPECT_FALSE(Photo(page->OnFileFindThumbnail(SCloudFile("IMG_001.JPG", "")))->IsToOverwrite());
    page->OnSelectionChangedOrFileOperation();
    EXPECT_EQ(Info(), QStringLiteral("2 out of 2 photos selected / 248 available"));

    // Deleting the local photo clears the mark; the cloud photo counts again.
    const ThumbnailPtr tile = page->OnFileFindThumbnail(local);
    ASSERT_TRUE(tile);
    const int row = page->Model()->Thumbnails().indexOf(tile);
    Dialogs dialogs;
    emit Photo(tile)->TaskAction(page->Model()->index(row), Dashboard::TaskActionDelete);
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_FALSE(Photo(page->OnFileFindThumbnail(SCloudFile("IMG_000.JPG", "")))->IsToOverwrite());
    EXPECT_FALSE(page->OnFileFindThumbnail(local));
    EXPECT_TRUE(state.registry.PhotosInFolder(state.folder, PhotoLocal).isEmpty());
    EXPECT_EQ(Info(), QStringLiteral("2 out of 2 photos selected / 248 available"));
}

TEST_F(PhotoPreviewTest, TileSelectionReachesTheRegistry)
{
    CloudFolder(4, 4);
    const ThumbnailPtr tile = page->OnFileFindThumbnail(SCloudFile("IMG_002.JPG", ""));
    Photo(tile)->SetStitchStatus(PhotoItemPainter::StitchStitched);
    Photo(tile)->SetSelection(false);
    emit Photo(tile)->TaskAction(page->Model()->index(page->Model()->Thumbnails().indexOf(tile)),
                                 TaskActionToggleSelection);
    bool selected = true;
    ASSERT_TRUE(state.registry.GetPhotoSelection(state.folder, SCloudFile("IMG_002.JPG", ""), selected));
    EXPECT_FALSE(selected);
    EXPECT_EQ(Info(), QStringLiteral("3 out of 4 photos selected / 247 available"));
    EXPECT_EQ(Photo(tile)->GetStitchStatus(), PhotoItemPainter::StitchNotValidated) << "marks cleared";
}

TEST_F(PhotoPreviewTest, CreateModelRefusals)
{
    struct Case {
        int photos;
        int selected;
        QString error;
    };
    const Case cases[] = {
        {3, 0, "We cannot create model without photos."},
        {260, 251, "Mesh creation is limited to 250 photos."},
    };
    for (const Case& c : cases) {
        state.registry.Clear();
        CloudFolder(c.photos, c.selected);
        bool opened = false;
        QTimer::singleShot(0, [&]() {
            if (state.dialog->dialog.isVisible()) {
                opened = true;
                state.dialog->dialog.reject();
            }
        });
        Dialogs dialogs;
        page->on_create_model_toolbutton_clicked();
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_EQ(dialogs.shown.at(0).title, c.error);
        QCoreApplication::processEvents();
        EXPECT_FALSE(opened);
    }
}

TEST_F(PhotoPreviewTest, CreateModelBranches)
{
    CloudFolder(5, 5);
    int created = 0;
    QObject::connect(page.get(), &PhotoPreview::CreateModel, [&](Quality, bool, bool) { ++created; });
    page->show();

    // Rejected dialog: nothing.
    AnswerNextDialog(state.dialog->dialog, false);
    page->on_create_model_toolbutton_clicked();
    EXPECT_EQ(created, 0);

    // Local reconstruction without the local engines' hook: reported, nothing starts.
    {
        state.dialog->local = true;
        Dialogs dialogs;
        AnswerNextDialog(state.dialog->dialog, true);
        page->on_create_model_toolbutton_clicked();
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_EQ(dialogs.shown.at(0).title, QStringLiteral("Local reconstruction is not available!"));
        state.dialog->local = false;
    }

    // Signed in (simulated): the typed name is the project's folder and the job starts, no error.
    {
        Dialogs dialogs;
        page->OnSignedIn();
        EXPECT_TRUE(dialogs.shown.isEmpty()) << (dialogs.shown.isEmpty() ? "" : dialogs.shown.at(0).title.toStdString());
        EXPECT_EQ(state.modelName, QStringLiteral("My Vase"));
    }
    EXPECT_EQ(created, 1);

    // Hidden: nothing, also when signed in.
    page->hide();
    state.modelName.clear();
    Dialogs none;
    page->OnSignedIn();
    EXPECT_TRUE(none.shown.isEmpty());
    EXPECT_EQ(state.modelName, QString());
    EXPECT_EQ(created, 1);
}

TEST_F(PhotoPreviewTest, UploadStateOfLocalPhotos)
{
    CloudFolder(1, 1);
    const QString path = dir.filePath("new.jpg");
    AddLocal({path});
    PhotoItemPainter* tile = Photo(page->OnFileFindThumbnail(path));
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->Status(), Dashboard::TaskStatusReady);

    page->UpdateThumbnailStatus(state.folder, path, SCloudFile(), PhotoUploading, true);
    EXPECT_EQ(tile->PhotoStatus(), PhotoUploading);
    EXPECT_EQ(tile->Status(), Dashboard::TaskStatusUploading);
    EXPECT_EQ(tile->Progress(), 0);

    struct Step {
        int progress;
        Dashboard::ENimbraTaskStatus before;
        Dashboard::ENimbraTaskStatus after;
    };
    const Step steps[] = {
        {40, Dashboard::TaskStatusReady, Dashboard::TaskStatusUploading},
        {100, Dashboard::TaskStatusReady, Dashboard::TaskStatusReady},
    };
    for (const Step& s : steps) {
        tile->SetStatus(s.before);
        UploadTask::ProgressDetails details;
        details.fileProgress.insert(path, s.progress);
        details.fileProgress.insert(dir.filePath("unknown.jpg"), 10);
        page->OnSetUploadProgressDetails(details);
        EXPECT_EQ(tile->Progress(), s.progress);
        EXPECT_EQ(tile->Status(), s.after) << s.progress;
    }

    const SCloudFile uploaded(QStringLiteral("new.jpg"), QStringLiteral("id-new"));
    page->UpdateThumbnailStatus(state.folder, path, uploaded, PhotoInCloud, false);
    EXPECT_EQ(tile->FileInfo().id, QStringLiteral("id-new"));
    EXPECT_EQ(tile->Status(), Dashboard::TaskStatusReady);
    EXPECT_EQ(tile->Progress(), 100);
    EXPECT_EQ(Photo(page->OnFileFindThumbnail(path)), tile) << "still found under its local path";
    EXPECT_FALSE(page->OnFileFindThumbnail(SCloudFile("Other", ""), path));
}

TEST_F(PhotoPreviewTest, ZoomOpensTheViewerOnLocalPhotosOnly)
{
    CloudFolder(1, 1);
    const QStringList paths{WriteJpeg(dir.filePath("a.jpg")), WriteJpeg(dir.filePath("b.jpg")),
                            WriteJpeg(dir.filePath("c.jpg"))};
    AddLocal(paths);
    auto* viewer = qobject_cast<ViewKit::ImageViewer*>(page->Viewer());
    ASSERT_TRUE(viewer);
    auto indexOf = [&](const ThumbnailPtr& tile) { return page->Model()->index(page->Model()->Thumbnails().indexOf(tile)); };

    bool shown = false, looked = false;
    int index = -1;
    QString current;
    auto closeWhenShown = [&]() {
        looked = false;
        QTimer::singleShot(0, viewer, [&]() {
            looked = true;
            shown = viewer->isVisible();
            index = viewer->CurrentIndex();
            current = viewer->GetCurrentImagePath();
            viewer->reject();
        });
    };
    closeWhenShown();
    emit page->Model()->ShowImageViewer(indexOf(page->OnFileFindThumbnail(SCloudFile("IMG_000.JPG", ""))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return looked; }, 5000));
    EXPECT_FALSE(shown) << "a cloud photo opens nothing";

    closeWhenShown();
    emit page->Model()->ShowImageViewer(indexOf(page->OnFileFindThumbnail(paths.at(2))));
    EXPECT_TRUE(shown);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(current, paths.at(2));
}

TEST_F(PhotoPreviewTest, LocalPassLoadsPicturesAndMergesRequests)
{
    state.folder = SCloudFile(QStringLiteral("{new}"), QString());
    QStringList paths;
    for (int i = 0; i < 6; ++i)
        paths << WriteJpeg(dir.filePath(QStringLiteral("p%1.jpg").arg(i)), QSize(640, 480));
    QFile truncated(dir.filePath("broken.jpg"));
    ASSERT_TRUE(truncated.open(QIODevice::WriteOnly));
    QFile whole(paths.first());
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    truncated.write(whole.read(200));
    truncated.close();
    AddLocal(paths + QStringList{truncated.fileName(), dir.filePath("missing.jpg")});

    std::atomic<int> begins{0};
    std::atomic<int> ends{0};
    // While the first pass runs, three more requests arrive.
    QObject::connect(page.get(), &PhotoPreview::ThumbnailLocalPixmapBeginLoading, page.get(), [&]() {
        if (begins.fetch_add(1) == 0)
            for (int i = 0; i < 3; ++i)
                page->LoadThumbnailLocalPixmaps(state.folder);
    }, Qt::DirectConnection);
    QObject::connect(page.get(), &PhotoPreview::ThumbnailLocalPixmapEndLoading, page.get(), [&]() { ++ends; },
            Qt::DirectConnection);
    page->StartThumbnailLocalPixmapLoad();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ends == 2; }, 20000));
    // The second pass's end is queued here already; any pass it starts is over once the pool is.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(20000));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(begins.load(), 2) << "one further pass for the three requests";
    EXPECT_EQ(ends.load(), 2);
    for (const QString& path : paths)
        EXPECT_FALSE(page->OnFileFindThumbnail(path)->Pixmap().isNull()) << path.toStdString();
    EXPECT_TRUE(page->OnFileFindThumbnail(truncated.fileName())->Pixmap().isNull());
    EXPECT_TRUE(page->OnFileFindThumbnail(dir.filePath("missing.jpg"))->Pixmap().isNull());
}

TEST_F(PhotoPreviewTest, PhotoCountLimitForValidation)
{
    CloudFolder(3, 3);
    EXPECT_FALSE(page->ValidatePhotoCountLimit(false)) << "no selected local photo";
    EXPECT_FALSE(page->ValidatePhotoCountLimit(true));
    AddLocal({dir.filePath("a.jpg"), dir.filePath("b.jpg"), dir.filePath("c.jpg")});
    EXPECT_FALSE(page->ValidatePhotoCountLimit(false)) << "3 below the minimum of 4";
    EXPECT_TRUE(page->ValidatePhotoCountLimit(true));
    AddLocal({dir.filePath("d.jpg")});
    EXPECT_TRUE(page->ValidatePhotoCountLimit(false));
}


TEST_F(PhotoPreviewTest, DestroyedWhilePassesRun)
{
    state.folder = SCloudFile(QStringLiteral("{new}"), QString());
    QStringList paths;
    for (int i = 0; i < 8; ++i)
        paths << WriteJpeg(dir.filePath(QStringLiteral("big%1.jpg").arg(i)), QSize(2000, 1500));
    AddLocal(paths);
    std::atomic<int> begins{0};
    std::atomic<int> ends{0};
    QObject::connect(page.get(), &PhotoPreview::ThumbnailLocalPixmapBeginLoading, page.get(), [&]() { ++begins; },
                     Qt::DirectConnection);
    QObject::connect(page.get(), &PhotoPreview::ThumbnailLocalPixmapEndLoading, page.get(), [&]() { ++ends; },
                     Qt::DirectConnection);
    // Three passes, each replacing the newest in the load future; none may outlive the page.
    page->StartThumbnailLocalPixmapLoad();
    page->StartThumbnailLocalPixmapLoad();
    page->StartThumbnailPixmapLoad();
    ASSERT_TRUE(QTest::qWaitFor([&] { return begins > 0; }, 10000));
    page.reset();
    EXPECT_EQ(ends.load(), begins.load()) << "a local pass still ran after the page was gone";
}

TEST_F(PhotoPreviewTest, LocalProcessingGoesThroughItsHook)
{
    struct Local : IPhotoPageLocalProcessing {
        void DoLocalStitch() override { calls << "stitch"; }
        void CancelLocalStitching() override { calls << "cancel"; }
        void DoLocalReconstruct() override { calls << "reconstruct"; }
        void OnLocalStitchStopped() override { calls << "stopped"; }
        QStringList calls;
    } local;
    QSignalSpy cancel(page.get(), &PhotoPreview::CancelStitching);
    page->CancelLocalStitching();
    EXPECT_EQ(cancel.count(), 1) << "without the hook the running validation is still asked to stop";

    page->SetLocalProcessing(&local);
    CloudFolder(4, 4);
    state.dialog->local = true;
    AnswerNextDialog(state.dialog->dialog, true);
    page->on_create_model_toolbutton_clicked();
    page->DoLocalStitch();
    page->CancelLocalStitching();
    page->OnLocalStitchStopped();
    EXPECT_EQ(local.calls, (QStringList{"reconstruct", "stitch", "cancel", "stopped"}));
    EXPECT_EQ(cancel.count(), 1);

    // The page's lookups for the local processing.
    SCloudFile key;
    DbThumbnailBase* tile = page->FindThumbnail(state.folder, SCloudFile("IMG_001.JPG", ""));
    ASSERT_TRUE(tile);
    EXPECT_TRUE(page->OnThumbnailFindCloudFile(tile, key));
    EXPECT_EQ(key.id, QStringLiteral("id-1"));
    EXPECT_FALSE(page->FindThumbnail(SCloudFile("Other", ""), SCloudFile("IMG_001.JPG", "")));
    EXPECT_EQ(page->CachedMinPhotoCount(), -1);
    EXPECT_EQ(page->MinLimitOfFilesToUpload(), 4);
}
