#include "dashboardcache.h"

#include "JobTestSupport.h"
#include "cachedscenedata.h"
#include "dashboardnimbrathumbnail.h"

#include "app/libappcore/RawPhotoSceneData.h"
#include "tests/OutsideJudge.h"
#include "tests/TestProcess.h"
#include "tests/HostilePictures.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QPixmapCache>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/resource.h>

using namespace Quarvel::Halvestra::Tarnquist::Application;
using namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard;

namespace {

using Thumbnail = QSharedPointer<DashboardThumbnailBase>;

class DashboardCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        JobTest::EnsureApplication();
        ASSERT_TRUE(data.isValid());
        qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
        QCoreApplication::setOrganizationName("mw-test");
        QCoreApplication::setApplicationName("dashboard-cache");
        ASSERT_TRUE(cache.GetCacheFilePath().startsWith(data.path()));
    }
    void TearDown() override { cache.WaitForBackgroundJobs(); }

    QSharedPointer<DashboardNimbraThumbnail> Project(const QString& id, const QString& sceneId, ENimbraTaskStatus status,
                                                     int progress, int photos = 0, const QString& folderId = "F1")
    {
        QStringList paths;
        for (int i = 0; i < photos; ++i) paths << QString("/p/%1/photo%2.jpg").arg(id).arg(i);
        auto scene = std::make_shared<RawPhotoSceneData>(paths);
        scene->SetTaskIndependentId(id);
        scene->SetSceneId(sceneId);
        auto params = QSharedPointer<MeshCreationTask::CreationParameters>::create();
        params->sceneName = "Name of " + id;
        params->cloudFolderId = folderId;
        params->meshFileSize = 123456789012LL;
        params->creationDate = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);
        params->meshQuality = MeshCreationTask::CreationParameters::EMeshQuality_Best;
        params->smartTexture = true;
        scene->AttachCreationParams(params);
        auto thumbnail = QSharedPointer<DashboardNimbraThumbnail>::create(scene, progress, DashboardThumbnailBase::DEFAULT_THUMBNAIL_SIZE, nullptr);
        thumbnail->SetStatus(status);
        thumbnail->SetProgress(progress);
        return thumbnail;
    }

    QDomDocument Read()
    {
        QFile file(cache.GetCacheFilePath());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        QDomDocument doc;
        EXPECT_TRUE(doc.setContent(file.readAll()));
        return doc;
    }
    QList<QDomElement> Entries()
    {
        QList<QDomElement> entries;
        const QDomElement container = Read().documentElement().firstChildElement("Thumbnails");
        for (QDomElement e = container.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) entries << e;
        return entries;
    }
    void Write(const QByteArray& text)
    {
        QDir().mkpath(QFileInfo(cache.GetCacheFilePath()).absolutePath());
        QFile file(cache.GetCacheFilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }
    QList<Thumbnail> Load(bool* ok = nullptr)
    {
        QList<Thumbnail> list;
        const bool loaded = cache.LoadThumbnailsFromCacheFile(list);
        if (ok) *ok = loaded;
        cache.WaitForBackgroundJobs();
        return list;
    }
    static DashboardNimbraThumbnail* N(const Thumbnail& t) { return qobject_cast<DashboardNimbraThumbnail*>(t.data()); }

    QTemporaryDir data;
    DashboardCache cache;
};

QByteArray Items(const QByteArray& entries) { return "<Items><Thumbnails>" + entries + "</Thumbnails></Items>"; }

} // namespace

TEST_F(DashboardCacheTest, FirstInsertWritesTheSkeletonAndOneEntry)
{
    ASSERT_FALSE(QFile::exists(cache.GetCacheFilePath()));
    auto project = Project("L1", "S1", TaskStatusReady, 100);
    ASSERT_TRUE(cache.InsertThumbnailEntryIntoCacheFile(project));
    const QList<QDomElement> entries = Entries();
    ASSERT_EQ(entries.size(), 1);
    const QDomElement e = entries[0];
    EXPECT_EQ(e.tagName(), "Thumbnail");
    EXPECT_EQ(e.attribute("Id"), "L1");
    EXPECT_EQ(e.attribute("ModelId"), "S1");
    EXPECT_EQ(e.attribute("Status"), "2");
    EXPECT_EQ(e.attribute("Progress"), "100");
    EXPECT_EQ(e.attribute("Name"), "Name of L1");
    EXPECT_EQ(e.attribute("FolderId"), "F1");
    EXPECT_EQ(e.attribute("MeshFileSize"), "123456789012");
    EXPECT_EQ(e.attribute("CreationDateTime"), "2026-03-04T05:06:07");
    EXPECT_EQ(e.attribute("DataType"), "0");
    EXPECT_EQ(e.attribute("PreviewPath"), cache.GetPreviewImagePath("L1"));
    EXPECT_TRUE(e.firstChildElement("MeshTask").isNull());

    QFile file(cache.GetCacheFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().startsWith("<?xml")) << "no declaration";
    file.close();
    if (!TestTools::haveProgram("xmllint")) MW_SKIP_WITHOUT_JUDGE("xmllint");
    EXPECT_EQ(TestTools::run({"xmllint", "--noout", cache.GetCacheFilePath().toStdString()}), 0);
}

TEST_F(DashboardCacheTest, EntriesAreReplacedFoundByIdentityAndCarryTheirJob)
{
    auto first = Project("L1", "S1", TaskStatusReady, 100);
    auto second = Project("L2", "", TaskStatusUploading, 40, 3);
    ASSERT_TRUE(cache.InsertThumbnailEntryIntoCacheFile(first));
    ASSERT_TRUE(cache.InsertThumbnailEntryIntoCacheFile(second));
    ASSERT_TRUE(cache.InsertThumbnailEntryIntoCacheFile(first));
    QList<QDomElement> entries = Entries();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].attribute("Id"), "L2");
    EXPECT_EQ(entries[1].attribute("Id"), "L1") << "a rewritten entry moves to the end";

    // Found by scene id even with another local id.
    auto sameScene = Project("other-local", "S1", TaskStatusDownloading, 50);
    ASSERT_TRUE(cache.InsertThumbnailEntryIntoCacheFile(sameScene));
    entries = Entries();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[1].attribute("Id"), "other-local");
    EXPECT_EQ(entries[1].attribute("Status"), "2") << "downloading is written as ready";

    // The uploading job lists every photo, uploaded ones with their id.
    const QDomElement job = entries[0].firstChildElement("MeshTask");
    ASSERT_FALSE(job.isNull());
    EXPECT_EQ(job.attribute("Quality"), "2");
    EXPECT_EQ(job.attribute("SmartCrop"), "0");
    EXPECT_EQ(job.attribute("SmartTexture"), "1");
    auto photos = std::dynamic_pointer_cast<RawPhotoSceneData>(second->SceneData());
    photos->AddToUploadExclusionList("/p/L2/photo1.jpg", "ID1");
    Thumbnail secondBase = second;
    ASSERT_TRUE(cache.UpdateUploadInfoInCacheFile(secondBase, {"/p/L2/photo1.jpg", "/elsewhere.jpg"}));
    entries = Entries();
    QStringList files;
    for (QDomElement f = entries[0].firstChildElement("MeshTask").firstChildElement("UploadTask").firstChildElement(); !f.isNull();
         f = f.nextSiblingElement())
        files << f.attribute("FilePath") + "=" + f.attribute("FileId") + ":" + f.attribute("Existing") + f.attribute("Selected");
    EXPECT_EQ(files, QStringList({"/p/L2/photo0.jpg=:01", "/p/L2/photo1.jpg=ID1:01", "/p/L2/photo2.jpg=:01"}));

    // The job section goes once the service has queued the job.
    EXPECT_TRUE(cache.RemoveMeshTaskEntryFromCache(secondBase));
    EXPECT_TRUE(Entries()[0].firstChildElement("MeshTask").isNull());
    EXPECT_FALSE(cache.RemoveMeshTaskEntryFromCache(secondBase));

    EXPECT_TRUE(cache.RemoveThumbnailEntryFromCacheFile(first));
    EXPECT_EQ(Entries().size(), 1);
    EXPECT_FALSE(cache.RemoveThumbnailEntryFromCacheFile(first));
}

TEST_F(DashboardCacheTest, ReadingEntries)
{
    struct Case {
        const char* name;
        QByteArray entry;
        bool loads;
        int status;
        int progress;
    };
    const QByteArray uploaded =
        "<MeshTask Quality='1' SmartCrop='1' SmartTexture='0'><UploadTask>"
        "<UploadFile FilePath='/a.jpg' FileId='X' Existing='0' Selected='1'/>"
        "<UploadFile FilePath='/b.jpg' FileId='' Existing='1' Selected='0'/></UploadTask></MeshTask>";
    const QByteArray pending =
        "<MeshTask Quality='1' SmartCrop='1' SmartTexture='0'><UploadTask>"
        "<UploadFile FilePath='/a.jpg' FileId='' Existing='0' Selected='1'/></UploadTask></MeshTask>";
    const Case cases[] = {
        {"uploaded, not registered", "<Thumbnail Id='a' ModelId='' Status='4' Progress='70'>" + uploaded + "</Thumbnail>", true, 6, 0},
        {"still uploading", "<Thumbnail Id='a' ModelId='' Status='4' Progress='70'>" + pending + "</Thumbnail>", true, 4, 70},
        {"processed to the end", "<Thumbnail Id='a' ModelId='S' Status='6' Progress='100'/>", true, 2, 100},
        {"processing", "<Thumbnail Id='a' ModelId='S' Status='6' Progress='40'/>", true, 6, 40},
        {"ready without scene id", "<Thumbnail Id='a' ModelId='' Status='2' Progress='100'/>", false, 0, 0},
        {"registered without job", "<Thumbnail Id='a' ModelId='' Status='6' Progress='1'><MeshTask/></Thumbnail>", false, 0, 0},
        {"no id", "<Thumbnail ModelId='S' Status='2' Progress='100'/>", false, 0, 0},
        {"wrong tag", "<Entry Id='a' ModelId='S' Status='2'/>", false, 0, 0},
        {"bad numbers", "<Thumbnail Id='a' ModelId='S' Status='x' Progress='y' MeshFileSize='z'/>", true, 0, 0},
        {"pending without upload list", "<Thumbnail Id='a' ModelId='' Status='4'><MeshTask Quality='1'/></Thumbnail>", false, 0, 0},
    };
    for (const Case& c : cases) {
        Write(Items(c.entry));
        bool ok = false;
        const QList<Thumbnail> list = Load(&ok);
        EXPECT_TRUE(ok) << c.name;
        ASSERT_EQ(list.size(), c.loads ? 1 : 0) << c.name;
        if (!c.loads) continue;
        DashboardNimbraThumbnail* t = N(list[0]);
        ASSERT_NE(t, nullptr) << c.name;
        EXPECT_EQ(int(t->Status()), c.status) << c.name;
        EXPECT_EQ(t->Progress(), c.progress) << c.name;
        EXPECT_TRUE(t->IsCached()) << c.name;
    }

    // The restored job carries its files and the ones already in the cloud.
    Write(Items("<Thumbnail Id='a' ModelId='' Status='4' Progress='70' Name='Hall' FolderId='F' CreationDateTime='2026-01-02T03:04:05'>" +
                uploaded + "</Thumbnail>"));
    const QList<Thumbnail> list = Load();
    ASSERT_EQ(list.size(), 1);
    auto scene = std::dynamic_pointer_cast<CachedPhotoSceneData>(N(list[0])->SceneData());
    ASSERT_TRUE(scene);
    ASSERT_EQ(scene->photos.size(), 2);
    EXPECT_EQ(scene->photos[0].fileId, "X");
    EXPECT_TRUE(scene->photos[1].existing);
    EXPECT_FALSE(scene->photos[1].selected);
    ASSERT_EQ(scene->excluded.size(), 1);
    EXPECT_EQ(scene->excluded[0].name, "/a.jpg");
    const auto params = scene->GetCreationParams();
    EXPECT_EQ(params->sceneName, "Hall");
    EXPECT_EQ(params->cloudFolderId, "F");
    EXPECT_TRUE(params->smartCrop);
    EXPECT_EQ(params->creationDate, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC)) << "read as UTC";
}

TEST_F(DashboardCacheTest, ScanJobsPairPreviewsWithTheirScans)
{
    Write(Items("<Thumbnail Id='s' ModelId='' Status='4' DataType='1'><MeshTask><UploadTask>"
                "<UploadFile FilePath='/d/a.zvc' FileId='A' Existing='0' Selected='1'/>"
                "<UploadFile FilePath='/d/a.THUMBNAIL' FileId='AT' Existing='1' Selected='0'/>"
                "<UploadFile FilePath='/d/b.zvc' FileId='' Existing='0' Selected='1'/>"
                "<UploadFile FilePath='/d/project.zvp' FileId='' Existing='0' Selected='1'/>"
                "</UploadTask></MeshTask></Thumbnail>"));
    const QList<Thumbnail> list = Load();
    ASSERT_EQ(list.size(), 1);
    auto scene = std::dynamic_pointer_cast<CachedScanSceneData>(N(list[0])->SceneData());
    ASSERT_TRUE(scene);
    EXPECT_TRUE(scene->isScan);
    ASSERT_EQ(scene->scans.size(), 3);
    EXPECT_EQ(scene->scans[0].previewPath, "/d/a.THUMBNAIL");
    EXPECT_EQ(scene->scans[0].previewId, "AT");
    EXPECT_TRUE(scene->scans[1].previewPath.isEmpty());
    EXPECT_EQ(scene->excluded.size(), 2);
}

TEST_F(DashboardCacheTest, BadFilesAreKeptAsideAndWalksEndAtAComment)
{
    struct Case {
        const char* name;
        QByteArray text;
    };
    const Case cases[] = {
        {"unparsable", "<Items><Thumbnails><Thumbnail Id='a'"},
        {"no container", "<Items><Other/></Items>"},
        {"wrong root", "<Things><Thumbnails/></Things>"},
        // Read by a streaming pass first: a tree this deep would exhaust the stack.
        {"nested too deeply", "<Items><Thumbnails>" + QByteArray("<a>").repeated(60000) + QByteArray("</a>").repeated(60000) +
                                  "</Thumbnails></Items>"},
    };
    for (const Case& c : cases) {
        Write(c.text);
        bool ok = true;
        EXPECT_TRUE(Load(&ok).isEmpty()) << c.name;
        EXPECT_FALSE(ok) << c.name;
        ASSERT_TRUE(cache.InsertThumbnailEntryIntoCacheFile(Project("L1", "S1", TaskStatusReady, 100))) << c.name;
        EXPECT_EQ(Entries().size(), 1) << c.name;
        QFile bad(cache.GetCacheFilePath() + ".bad");
        ASSERT_TRUE(bad.open(QIODevice::ReadOnly)) << c.name;
        EXPECT_EQ(bad.readAll(), c.text) << c.name;
    }

    Write(Items("<Thumbnail Id='a' ModelId='S' Status='2'/><!-- note --><Thumbnail Id='b' ModelId='T' Status='2'/>"));
    EXPECT_EQ(Load().size(), 1) << "a comment ends the walk";
    QSharedPointer<DashboardThumbnailBase> found;
    EXPECT_TRUE(cache.LoadThumbnailFromCacheFile(found, "b"));
    EXPECT_TRUE(found.isNull());
    EXPECT_TRUE(cache.LoadThumbnailFromCacheFile(found, "a"));
    ASSERT_FALSE(found.isNull());
    EXPECT_EQ(N(found)->SceneData()->GetId(), "S");
}

TEST_F(DashboardCacheTest, PreviewPicturesFollowTheirEntries)
{
    QImage picture(16, 12, QImage::Format_RGB32);
    picture.fill(Qt::green);
    // The preview is the project's first photo's picture.
    auto project = Project("L1", "S1", TaskStatusReady, 100, 1);
    auto photos = std::dynamic_pointer_cast<RawPhotoSceneData>(project->SceneData());
    std::dynamic_pointer_cast<RawPhotoData>(photos->GetPhotoData(0u))->SetPreviewImage(picture);
    project->SetPixmap(QPixmap::fromImage(picture));
    ASSERT_TRUE(cache.InsertThumbnailEntryIntoCacheFile(project));
    cache.WaitForBackgroundJobs();
    const QString preview = cache.GetPreviewImagePath("L1");
    const QImage saved(preview);
    EXPECT_EQ(saved.size(), photos->GetPhotoData(0u)->GetPreviewImage().size());
    EXPECT_EQ(saved.pixel(saved.width() / 2, saved.height() / 2), QColor(Qt::green).rgb());
    QPixmap cached;
    EXPECT_TRUE(QPixmapCache::find("F1", &cached));

    // Stray pictures go after a load; other files and used pictures stay.
    const QString folder = cache.GetPreviewImageFolder();
    QFile(folder + "/stray.png").open(QIODevice::WriteOnly);
    QFile(folder + "/keep.txt").open(QIODevice::WriteOnly);
    const QList<Thumbnail> list = Load();
    ASSERT_EQ(list.size(), 1);
    EXPECT_FALSE(N(list[0])->Pixmap().isNull()) << "the restored tile shows the saved preview";
    EXPECT_FALSE(QFile::exists(folder + "/stray.png"));
    EXPECT_TRUE(QFile::exists(folder + "/keep.txt"));
    EXPECT_TRUE(QFile::exists(preview));

    // A preview whose PNG text chunk claims 2 GB is never given to the reader, on loading or
    // on removing its entry.
    {
        QFile claiming(preview);
        ASSERT_TRUE(claiming.open(QIODevice::WriteOnly | QIODevice::Truncate));
        claiming.write(TestPictures::PngClaimingAHugeChunk());
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const long peakBefore = usage.ru_maxrss;
    const QList<Thumbnail> damaged = Load();
    ASSERT_EQ(damaged.size(), 1);
    EXPECT_TRUE(N(damaged[0])->Pixmap().isNull());
    EXPECT_TRUE(cache.RemoveThumbnailEntryFromCacheFile(project));
    getrusage(RUSAGE_SELF, &usage);
    EXPECT_LT(usage.ru_maxrss - peakBefore, 64 * 1024) << "kilobytes more at the peak";
    EXPECT_FALSE(QFile::exists(preview));

    // An id that is no plain name has no preview path at all.
    EXPECT_TRUE(cache.GetPreviewImagePath("../x").isEmpty());
    EXPECT_TRUE(cache.GetPreviewImagePath("a/b").isEmpty());
    auto climbing = Project("../../escape", "S9", TaskStatusReady, 100, 1);
    std::dynamic_pointer_cast<RawPhotoData>(std::dynamic_pointer_cast<RawPhotoSceneData>(climbing->SceneData())->GetPhotoData(0u))
        ->SetPreviewImage(picture);
    ASSERT_TRUE(cache.InsertThumbnailEntryIntoCacheFile(climbing));
    cache.WaitForBackgroundJobs();
    EXPECT_FALSE(QFile::exists(data.path() + "/escape.png"));
    EXPECT_FALSE(QFile::exists(QFileInfo(folder).absolutePath() + "/../escape.png"));
    EXPECT_EQ(Load().size(), 1);

    // No folder id: not put into the picture cache.
    EXPECT_FALSE(cache.UpdatePixmapCache(Project("L3", "S3", TaskStatusReady, 100, 0, "")));
}

TEST_F(DashboardCacheTest, TwoWritersLoseNoEntries)
{
    DashboardCache other;
    QList<QSharedPointer<DashboardNimbraThumbnail>> left, right;
    for (int i = 0; i < 15; ++i) {
        left << Project(QString("left%1").arg(i), QString("SL%1").arg(i), TaskStatusReady, 100);
        right << Project(QString("right%1").arg(i), QString("SR%1").arg(i), TaskStatusReady, 100);
    }
    std::atomic<int> failures{0};
    std::unique_ptr<QThread> a(QThread::create([&] {
        for (const auto& t : left)
            if (!cache.InsertThumbnailEntryIntoCacheFile(t)) ++failures;
    }));
    std::unique_ptr<QThread> b(QThread::create([&] {
        for (const auto& t : right)
            if (!other.InsertThumbnailEntryIntoCacheFile(t)) ++failures;
    }));
    a->start();
    b->start();
    ASSERT_TRUE(a->wait(60000));
    ASSERT_TRUE(b->wait(60000));
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(Entries().size(), 30);
}

TEST_F(DashboardCacheTest, ThumbnailsOfAnotherKindAreRefused)
{
    Thumbnail plain(new DashboardThumbnailBase(DashboardThumbnailBase::DEFAULT_THUMBNAIL_SIZE, nullptr));
    EXPECT_FALSE(cache.InsertThumbnailEntryIntoCacheFile(plain));
    EXPECT_FALSE(cache.RemoveThumbnailEntryFromCacheFile(plain));
    EXPECT_FALSE(cache.UpdatePixmapCache(plain));
    EXPECT_FALSE(cache.RemoveMeshTaskEntryFromCache(plain));
    EXPECT_TRUE(Entries().isEmpty()) << "the skeleton only";
}
