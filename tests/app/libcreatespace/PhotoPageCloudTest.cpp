// The photo page's cloud side over a loopback TLS storage with a signed-in session: deleting
// cloud photos from the list model, and the page's picture passes (renditions, downloads,
// failures, retries, the pixmap cache, cancelling).

#include "PhotoPageTestSupport.h"

#include "app/libcreatespace/photopreview.h"

#include "app/libviewkit/imagedecodelimits.h"
#include "tests/HostilePictures.h"

#include <QPixmapCache>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>

#include <sys/resource.h>

using namespace PhotoPageTest;

namespace {

template <typename T>
T* Child(const QWidget& page, const char* name)
{
    T* child = page.findChild<T*>(QLatin1String(name));
    EXPECT_TRUE(child) << name;
    return child;
}

} // namespace

namespace {

class PhotoModelCloudTest : public CloudFixture
{
protected:
    FakePlugin plugin;
};

} // namespace

TEST_F(PhotoModelCloudTest, ConfirmedCloudDeletionRemovesTheStoredFileThenTheRow)
{
    const QString id = Store("a.jpg", "photo");
    PhotoModel model(plugin, nullptr);
    const ThumbnailPtr cloud = Add(model, SCloudFile("a.jpg", id), PhotoInCloud);
    const ThumbnailPtr missing = Add(model, SCloudFile("m.jpg", "no-such-file"), PhotoInCloud);
    QSignalSpy deleted(&model, &PhotoModel::PhotoDeleted);
    QSignalSpy finished(&model, &PhotoModel::CloudPhotoDeleted);

    Dialogs dialogs({ViewKit::DialogResultYes, ViewKit::DialogResultYes});
    ASSERT_TRUE(model.DeleteThumbnail(cloud));
    EXPECT_FALSE(model.DeleteThumbnail(cloud)) << "pending: ignored without a question";
    EXPECT_EQ(dialogs.shown.size(), 1);
    emit model.DeletePhoto(missing);
    EXPECT_EQ(deleted.count(), 1) << "the confirmed start of the missing file's deletion";

    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 2 && model.rowCount() == 1; }, 20000));
    // Both deletions ran on the pool; what they handed to this thread has run too.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(20000));
    QCoreApplication::processEvents();
    EXPECT_EQ(Order(model), QStringList{"m.jpg"}) << "a failed storage call keeps the row";
    EXPECT_EQ(deleted.count(), 2);
    EXPECT_EQ(deleted.at(1).at(0).value<ThumbnailPtr>(), cloud);
    QString name, parent;
    long long size = 0;
    EXPECT_FALSE(session->GetFileInfo(id, name, size, parent)) << "gone from storage";
    // Nothing pending any more: a new request asks again.
    Dialogs again({ViewKit::DialogResultNo});
    EXPECT_FALSE(model.DeleteThumbnail(missing));
    EXPECT_EQ(again.shown.size(), 1);
}

TEST_F(PhotoModelCloudTest, CloudPhotoWhileSignedOutAsksForSignInFirst)
{
    session->Logout();
    ASSERT_FALSE(session->IsLoggedIn());
    SignInWindow window;
    plugin.window = &window;
    PhotoModel model(plugin, nullptr);
    const ThumbnailPtr cloud = Add(model, SCloudFile("a.jpg", "id-a"), PhotoInCloud);
    Dialogs dialogs;
    EXPECT_FALSE(model.DeleteThumbnail(cloud)) << "sign-in declined";
    EXPECT_EQ(window.asked, 1);
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_EQ(model.rowCount(), 1);
}

// ---- cloud pictures over the loopback storage

namespace {

class PhotoPreviewCloudTest : public CloudFixture
{
protected:
    void SetUp() override
    {
        CloudFixture::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        plugin.workspace = &workspace;
        page = std::make_unique<PhotoPreview>(plugin, state);
        state.folder = SCloudFile(QStringLiteral("Vase"), QStringLiteral("folder-1"));
        QPixmapCache::clear();
    }
    void TearDown() override
    {
        if (page)
            page->LoadFuture().waitForFinished();
        page.reset();
        CloudFixture::TearDown();
    }

    QUrl Link(const QString& path) const { return QUrl(server->Base() + path); }

    void Show(const QList<SCloudFile>& files)
    {
        state.registry.AddBatchPhotoInfo(state.folder, files, PhotoInCloud, true);
        page->OnSetCurrentFolder();
    }

    bool Pictured(const QString& name) { return !page->OnFileFindThumbnail(SCloudFile(name, ""))->Pixmap().isNull(); }

    void RunPass(bool reload = false)
    {
        if (reload)
            page->on_reload_button_clicked();
        else
            page->StartThumbnailPixmapLoad();
        page->LoadFuture().waitForFinished();
        QCoreApplication::processEvents();
    }

    QWidget workspace;
    FakePlugin plugin;
    FakeState state;
    std::unique_ptr<PhotoPreview> page;
};

} // namespace

#ifdef MW_TEST_AIDS
TEST_F(PhotoPreviewCloudTest, PicturesFailuresAndRetries)
{
    const QString garbage = Store("garbage.bin", QByteArray(300, 'g'));
    const QString chunk = Store("chunk.png", TestPictures::PngClaimingAHugeChunk()); // its text chunk claims 2 GB
    const QUrl offHost(QStringLiteral("https://localhost:%1/thumbs/40").arg(server->Port()));
    Show({SCloudFile("a.jpg", "id-a", Link("/thumbs/30")),
          SCloudFile("b.jpg", "id-b", Link("/test/content/no-such-file")),
          SCloudFile("c.jpg", "id-c"),
          SCloudFile("d.jpg", "id-d", Link("/test/content/" + garbage)),
          SCloudFile("e.jpg", "id-e", Link("/thumbs/40")),
          SCloudFile("f.jpg", "id-f", offHost),
          SCloudFile("g.jpg", "id-g", QUrl(QStringLiteral("http://127.0.0.1:%1/thumbs/40").arg(server->Port()))),
          SCloudFile("h.png", "id-h", Link("/test/content/" + chunk))});
    // Pictures above 1000 pixels are refused before decoding.
    const qint64 maxPixels = ViewKit::ImageDecodeLimits::MaxPixels();
    ViewKit::ImageDecodeLimits::SetMaxPixels(1000);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const long peakBefore = usage.ru_maxrss;
    RunPass();
    getrusage(RUSAGE_SELF, &usage);
    EXPECT_LT(usage.ru_maxrss - peakBefore, 64 * 1024) << "kilobytes more at the peak";
    ViewKit::ImageDecodeLimits::SetMaxPixels(maxPixels);

    EXPECT_TRUE(Pictured("a.jpg"));
    QPixmap cached;
    EXPECT_TRUE(QPixmapCache::find(QStringLiteral("id-a"), &cached));
    EXPECT_EQ(cached.size(), QSize(30, 30));
    for (const char* name : {"b.jpg", "c.jpg", "d.jpg", "e.jpg", "f.jpg", "g.jpg", "h.png"})
        EXPECT_FALSE(Pictured(name)) << name;
    // Empty answers (missing, off the storage host, not https) are failures; no rendition and
    // undecodable or oversized pictures are not.
    EXPECT_EQ(Names(page->FailedDownloads(state.folder)), (QStringList{"b.jpg", "f.jpg", "g.jpg"}));
    EXPECT_TRUE(Child<QToolButton>(*page, "reload_button")->isEnabled());

    // The reload retries only those, disables the button at once and records them again.
    QSignalSpy loaded(page.get(), &PhotoPreview::ThumbnailPixmapLoaded);
    page->on_reload_button_clicked();
    EXPECT_FALSE(Child<QToolButton>(*page, "reload_button")->isEnabled());
    page->LoadFuture().waitForFinished();
    QCoreApplication::processEvents();
    EXPECT_EQ(loaded.count(), 0);
    EXPECT_EQ(Names(page->FailedDownloads(state.folder)), (QStringList{"b.jpg", "f.jpg", "g.jpg"}));
    EXPECT_TRUE(Child<QToolButton>(*page, "reload_button")->isEnabled());
}
#endif

TEST_F(PhotoPreviewCloudTest, CachedPicturesAreNotFetchedAgain)
{
    Show({SCloudFile("a.jpg", "id-a", Link("/thumbs/24")), SCloudFile("b.jpg", "id-b", Link("/thumbs/24"))});
    RunPass();
    ASSERT_TRUE(Pictured("a.jpg"));

    // After a reset the folder's new tiles take the cached picture; with links that now fail,
    // a fetch would be recorded.
    page->Reset();
    state.registry.RemoveCloudFolder(state.folder);
    Show({SCloudFile("a.jpg", "id-a", Link("/test/content/none")), SCloudFile("b.jpg", "id-b", Link("/test/content/none"))});
    EXPECT_FALSE(page->OnFileFindThumbnail(SCloudFile("a.jpg", ""))->DelayLoadPixmap());
    RunPass();
    EXPECT_TRUE(page->FailedDownloads(state.folder).isEmpty());
    EXPECT_FALSE(Child<QToolButton>(*page, "reload_button")->isEnabled());
}

TEST_F(PhotoPreviewCloudTest, CancelKeepsEarlierFailuresAndTheNextPassRuns)
{
    QList<SCloudFile> files{SCloudFile("a.jpg", "id-a", Link("/test/content/none")),
                            SCloudFile("b.jpg", "id-b", Link("/thumbs/8"))};
    for (const char* name : {"c.jpg", "d.jpg", "e.jpg"})
        files << SCloudFile(name, QString("id-") + name, Link("/test/content/none"));
    Show(files);
    // The first picture cancels the pass from the worker; the photo in progress is finished.
    QMetaObject::Connection cancel = QObject::connect(page.get(), &PhotoPreview::ThumbnailPixmapLoaded, page.get(),
                                             [&]() { page->CancelThumbnailPixmapLoad(); }, Qt::DirectConnection);
    RunPass();
    QObject::disconnect(cancel);
    EXPECT_EQ(Names(page->FailedDownloads(state.folder)), QStringList{"a.jpg"});
    EXPECT_TRUE(Pictured("b.jpg"));
    RunPass();
    EXPECT_EQ(Names(page->FailedDownloads(state.folder)), (QStringList{"a.jpg", "c.jpg", "d.jpg", "e.jpg"}));
}

// ---- Create Model against the loopback storage's names

namespace {

void AcceptNextDialog(QDialog& dialog)
{
    QTimer::singleShot(0, &dialog, [&dialog]() { dialog.accept(); });
}

struct Created {
    int count = 0;
    Quality quality = MeshCreationTask::CreationParameters::EMeshQuality_Draft;
    bool crop = false;
    bool texture = true;
};

} // namespace

TEST_F(PhotoPreviewCloudTest, CreateModelSignsInFindsAFreeNameAndMovesANewProject)
{
    QString existing;
    ASSERT_TRUE(session->CreateFolder(QStringLiteral("My Vase"), existing, QString(), false));
    const QString provisional = QStringLiteral("{0b6a7b8e-1111-4222-8333-444455556666}");
    state.folder = SCloudFile(provisional, QString());
    state.provisional = provisional;
    const QString photo = home.filePath("p.jpg");
    state.registry.AddBatchPhotoInfo(state.folder, {SCloudFile(photo, QString())}, PhotoLocal, true);
    page->AddFilesToView(state.registry.PhotosInFolder(state.folder, AnyPhotoStatus), false);
    Created created;
    QObject::connect(page.get(), &PhotoPreview::CreateModel, [&](Quality q, bool crop, bool texture) {
        ++created.count;
        created.quality = q;
        created.crop = crop;
        created.texture = texture;
    });
    page->show();

    // Signed in: the free variant of the typed name, the photos and tiles follow it.
    AcceptNextDialog(state.dialog->dialog);
    page->on_create_model_toolbutton_clicked();
    EXPECT_EQ(state.modelName, QStringLiteral("My Vase-1"));
    EXPECT_EQ(state.provisional, QStringLiteral("My Vase-1"));
    EXPECT_FALSE(state.registry.Exists(SCloudFile(provisional, QString())));
    EXPECT_EQ(state.registry.PhotosInFolder(SCloudFile("My Vase-1", ""), AnyPhotoStatus).size(), 1);
    EXPECT_TRUE(page->OnFileFindThumbnail(SCloudFile("My Vase-1", ""), photo));
    EXPECT_FALSE(page->OnFileFindThumbnail(SCloudFile(provisional, ""), photo));
    ASSERT_EQ(created.count, 1);
    EXPECT_EQ(created.quality, MeshCreationTask::CreationParameters::EMeshQuality_Best);
    EXPECT_TRUE(created.crop);
    EXPECT_FALSE(created.texture);

    // A project with a cloud folder keeps its records where they are.
    state.folder = SCloudFile(QStringLiteral("My Vase"), existing);
    state.registry.AddBatchPhotoInfo(state.folder, {SCloudFile("a.jpg", "id-a")}, PhotoInCloud, true);
    state.dialog->name = QStringLiteral("Second");
    AcceptNextDialog(state.dialog->dialog);
    page->on_create_model_toolbutton_clicked();
    EXPECT_EQ(state.modelName, QStringLiteral("Second"));
    EXPECT_EQ(state.provisional, QStringLiteral("My Vase-1"));
    EXPECT_TRUE(state.registry.Exists(state.folder));
    EXPECT_EQ(created.count, 2);

    // Signed out: the main state is asked to sign in; nothing is created yet.
    session->Logout();
    AcceptNextDialog(state.dialog->dialog);
    page->on_create_model_toolbutton_clicked();
    EXPECT_EQ(state.signIns, 1);
    EXPECT_EQ(created.count, 2);
}
