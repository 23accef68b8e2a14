#include "dashboardutil.h"

#include "JobTestSupport.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/DownloadTask.h"
#include "app/libappcore/ITaskManager.h"
#include "cachedscenedata.h"
#include "app/libappcore/UploadTask.h"

#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QListView>
#include <QPainter>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Quarvel::Halvestra::Tarnquist::Application;
using namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard;

namespace {

class DashboardUtilTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { JobTest::EnsureApplication(); }
};

unsigned int Argb(int a, int r, int g, int b) { return (unsigned(a) << 24) | (unsigned(r) << 16) | (unsigned(g) << 8) | unsigned(b); }

QImage White(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(QColor(255, 255, 255));
    return image;
}

void Touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

} // namespace

TEST_F(DashboardUtilTest, StatusNumbersAreStable)
{
    EXPECT_EQ(int(TaskStatusInvalid), 1);
    EXPECT_EQ(int(TaskStatusReady), 2);
    EXPECT_EQ(int(TaskStatusFailed), 3);
    EXPECT_EQ(int(TaskStatusUploading), 4);
    EXPECT_EQ(int(TaskStatusDownloading), 5);
    EXPECT_EQ(int(TaskStatusProcessing), 6);
}

TEST_F(DashboardUtilTest, FittingRectangles)
{
    struct Case {
        bool inner;
        QSizeF size;
        QRectF rect;
        QRectF expected;
    };
    const Case cases[] = {
        {true, {200, 100}, {0, 0, 50, 50}, {50, 0, 100, 100}},
        {true, {200, 100}, {30, 40, 50, 50}, {50, 0, 100, 100}}, // the rectangle's position plays no part
        {true, {100, 200}, {0, 0, 100, 50}, {0, 75, 100, 50}},
        {false, {200, 100}, {10, 10, 100, 100}, {10, 35, 100, 50}},
        {false, {100, 200}, {0, 0, 100, 100}, {25, 0, 50, 100}},
        {true, {0, 100}, {0, 0, 50, 50}, {0, 0, 0, 0}},
        {true, {200, 100}, {0, 0, 0, 50}, {0, 0, 0, 0}},
        {false, {200, -1}, {0, 0, 50, 50}, {0, 0, 0, 0}},
        {false, {200, 100}, {10, 10, 100, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const QRectF got = c.inner ? DashboardUtil::GetMaxInnerRect(c.size, c.rect) : DashboardUtil::KeepAspectRatio(c.size, c.rect);
        EXPECT_EQ(got, c.expected) << (c.inner ? "inner " : "keep ") << c.size.width() << "x" << c.size.height();
    }
}

TEST_F(DashboardUtilTest, BorderColours)
{
    struct Case {
        unsigned int pixel;
        bool border;
    };
    const Case cases[] = {
        {Argb(255, 220, 220, 220), true},  {Argb(255, 219, 255, 255), false}, {Argb(255, 255, 219, 255), false},
        {Argb(255, 255, 255, 219), false}, {Argb(10, 0, 0, 0), true},         {Argb(0, 12, 200, 3), true},
        {Argb(11, 0, 0, 0), false},        {Argb(255, 0, 0, 0), false},
    };
    for (Case c : cases) EXPECT_EQ(DashboardUtil::IsBorderColor(&c.pixel), c.border) << std::hex << c.pixel;
}

TEST_F(DashboardUtilTest, ImageBorders)
{
    QImage square = White(100, 100);
    {
        QPainter painter(&square);
        painter.fillRect(QRect(QPoint(10, 20), QPoint(60, 80)), Qt::black);
    }
    EXPECT_EQ(DashboardUtil::GetImageBorder(square), QRect(QPoint(12, 22), QPoint(58, 78)));
    const QImage cropped = DashboardUtil::RemoveImageBorder(square);
    EXPECT_EQ(cropped.size(), QSize(47, 57));
    EXPECT_EQ(cropped.format(), QImage::Format_ARGB32);
    EXPECT_EQ(cropped.pixel(0, 0), square.pixel(12, 22));

    QImage dot = White(100, 100);
    dot.setPixel(50, 50, qRgb(0, 0, 0));
    EXPECT_EQ(DashboardUtil::GetImageBorder(dot), dot.rect());
    EXPECT_EQ(DashboardUtil::RemoveImageBorder(dot).size(), QSize(100, 100));

    QImage transparent(30, 30, QImage::Format_ARGB32);
    transparent.fill(Qt::transparent);
    EXPECT_EQ(DashboardUtil::GetImageBorder(transparent), transparent.rect());
    EXPECT_EQ(DashboardUtil::GetImageBorder(White(30, 30)), QRect(0, 0, 30, 30));

    // Too narrow: the null rectangle, and only the format changes.
    QImage narrow(3, 40, QImage::Format_RGB32);
    narrow.fill(Qt::red);
    EXPECT_EQ(DashboardUtil::GetImageBorder(narrow.convertToFormat(QImage::Format_ARGB32)), QRect());
    const QImage kept = DashboardUtil::RemoveImageBorder(narrow);
    EXPECT_EQ(kept.size(), narrow.size());
    EXPECT_EQ(kept.format(), QImage::Format_ARGB32);

    EXPECT_TRUE(DashboardUtil::RemoveImageBorder(QImage()).isNull());
    // A picture of another depth is no border and is never read as 32-bit pixels.
    QImage grey(20, 20, QImage::Format_Grayscale8);
    grey.fill(0);
    EXPECT_FALSE(DashboardUtil::IsVerticalBorder(grey, 0));
    EXPECT_TRUE(DashboardUtil::IsVerticalBorder(White(20, 20), 19));
    EXPECT_FALSE(DashboardUtil::IsHorizontalBorder(square, 50));
    EXPECT_TRUE(DashboardUtil::IsHorizontalBorder(square, 5));
}

TEST_F(DashboardUtilTest, ElidedTextFitsNinetyPercent)
{
    const QFont font;
    const QString text = QString("A long project name that does not fit at all").repeated(2);
    const QFontMetrics metrics(font);
    for (int width : {100, 9, 250}) {
        const QString elided = DashboardUtil::GetElidedText(text, QRect(0, 0, width, 20), font, Qt::ElideRight);
        EXPECT_EQ(elided, metrics.elidedText(text, Qt::ElideRight, int(width * 0.9))) << width;
        EXPECT_LE(metrics.horizontalAdvance(elided), int(width * 0.9)) << width;
    }
    EXPECT_EQ(DashboardUtil::GetDPIIndependentFontPixelSize(13), 13);
}

TEST_F(DashboardUtilTest, FolderHelpers)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString nested = dir.filePath("a/b/c");
    EXPECT_TRUE(DashboardUtil::CreateDirectory(nested));
    EXPECT_TRUE(QFileInfo(nested).isDir());
    EXPECT_TRUE(DashboardUtil::CreateDirectory(nested));
    Touch(dir.filePath("blocker"));
    EXPECT_FALSE(DashboardUtil::CreateDirectory(dir.filePath("blocker/sub")));

    Touch(dir.filePath("one.png"));
    Touch(dir.filePath("two.txt"));
    Touch(dir.filePath("nodot"));
    Touch(dir.filePath(".hidden.png"));
    DashboardUtil::ClearDirectory(dir.path());
    EXPECT_FALSE(QFile::exists(dir.filePath("one.png")));
    EXPECT_FALSE(QFile::exists(dir.filePath("two.txt")));
    EXPECT_TRUE(QFile::exists(dir.filePath("nodot")));
    EXPECT_TRUE(QFile::exists(dir.filePath(".hidden.png")));
    EXPECT_TRUE(QFileInfo(dir.filePath("a")).isDir());
    DashboardUtil::ClearDirectory(dir.filePath("missing"));

    EXPECT_TRUE(DashboardUtil::FileExists(dir.filePath("nodot")));
    EXPECT_TRUE(DashboardUtil::FileExists(dir.filePath("a")));
    EXPECT_FALSE(DashboardUtil::FileExists(dir.filePath("gone")));
    EXPECT_FALSE(DashboardUtil::FileExists(QString()));
}

TEST_F(DashboardUtilTest, MostRecentProjectFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    QCoreApplication::setOrganizationName("mw-test");
    QCoreApplication::setApplicationName("dashboard-util");
    EXPECT_EQ(DashboardUtil::RetrieveMruFolder(), QString());

    const QString base = dir.filePath("x/a/b");
    DashboardUtil::StoreMruFolder(base + "/photo.jpg");
    EXPECT_EQ(DashboardUtil::RetrieveMruFolder(), base);
    DashboardUtil::StoreMruFolder(base);
    EXPECT_EQ(DashboardUtil::RetrieveMruFolder(), dir.filePath("x/a"));
    DashboardUtil::StoreMruFolder(QString());
    EXPECT_EQ(DashboardUtil::RetrieveMruFolder(), dir.filePath("x/a"));
    QSettings settings;
    EXPECT_EQ(settings.value("General/RecentNewProjectFolder").toString(), dir.filePath("x/a"));
}

TEST_F(DashboardUtilTest, TaskStatusOfTasks)
{
    auto failed = QSharedPointer<JobTest::MeshTask>::create();
    failed->SetFailed();
    EXPECT_EQ(DashboardUtil::GetTaskStatus(QSharedPointer<ITask>()), TaskStatusReady);
    EXPECT_EQ(DashboardUtil::GetTaskStatus(failed), TaskStatusFailed);
    EXPECT_EQ(DashboardUtil::GetTaskStatus(QSharedPointer<JobTest::MeshTask>::create()), TaskStatusProcessing);
    EXPECT_EQ(DashboardUtil::GetTaskStatus(QSharedPointer<UploadTask>::create()), TaskStatusUploading);
    EXPECT_EQ(DashboardUtil::GetTaskStatus(QSharedPointer<DownloadTask>::create()), TaskStatusDownloading);
    EXPECT_EQ(DashboardUtil::GetTaskStatus(QSharedPointer<JobTest::PlainTask>::create()), TaskStatusReady);
}

TEST_F(DashboardUtilTest, TaskStatusOfProjects)
{
    auto withId = std::make_shared<CachedSceneData>();
    withId->SetSceneId("scene-1");
    auto withoutId = std::make_shared<CachedSceneData>();
    struct Case {
        std::shared_ptr<ISceneData> scene;
        bool failed;
        int progress;
        ENimbraTaskStatus current;
        ENimbraTaskStatus expected;
    };
    const Case cases[] = {
        {nullptr, true, 0, TaskStatusReady, TaskStatusFailed},
        {withId, true, 100, TaskStatusReady, TaskStatusFailed},
        {nullptr, false, 0, TaskStatusReady, TaskStatusInvalid},
        {withId, false, 40, TaskStatusReady, TaskStatusDownloading},
        {withId, false, 100, TaskStatusDownloading, TaskStatusReady},
        // A processing job's report that comes after its task has left stays processing.
        {withId, false, 40, TaskStatusProcessing, TaskStatusProcessing},
        {withId, false, 100, TaskStatusProcessing, TaskStatusReady},
        {withoutId, false, 40, TaskStatusReady, TaskStatusUploading},
        {withoutId, false, 0, TaskStatusProcessing, TaskStatusProcessing},
        {withoutId, false, 10, TaskStatusProcessing, TaskStatusUploading},
        // Without a scene id a whole result stays ready and its download stays a download.
        {withoutId, false, 100, TaskStatusReady, TaskStatusReady},
        {withoutId, false, 0, TaskStatusDownloading, TaskStatusDownloading},
        {withoutId, false, 100, TaskStatusDownloading, TaskStatusDownloading},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DashboardUtil::GetTaskStatus(c.scene, c.failed, c.progress, c.current), c.expected)
            << c.failed << " " << c.progress << " " << int(c.current);

    // With an active mesh task the task decides, and 100 percent of it reads as ready.
    ITaskManager* manager = ApplicationService::GetInstance()->GetTaskManager();
    auto task = QSharedPointer<JobTest::MeshTask>::create(withoutId);
    manager->Run(task);
    EXPECT_EQ(DashboardUtil::GetTaskStatus(withoutId, false, 40, TaskStatusUploading), TaskStatusProcessing);
    EXPECT_EQ(DashboardUtil::GetTaskStatus(withoutId, false, 100, TaskStatusUploading), TaskStatusReady);
    auto upload = QSharedPointer<JobTest::Gate<UploadTask>>::create(withId);
    manager->Run(upload);
    EXPECT_EQ(DashboardUtil::GetTaskStatus(withId, false, 100, TaskStatusReady), TaskStatusUploading);
    task->Finish();
    upload->Finish();
    EXPECT_TRUE(JobTest::WaitFor([&] { return manager->GetTaskCount() == 0; }));
}

TEST_F(DashboardUtilTest, CloudMeshExistenceFailsClosed)
{
    EXPECT_FALSE(DashboardUtil::VerifyNimbraFolderExistance(nullptr));
    auto scene = std::make_shared<CachedSceneData>();
    EXPECT_FALSE(DashboardUtil::VerifyNimbraFolderExistance(scene));
    auto params = QSharedPointer<MeshCreationTask::CreationParameters>::create();
    scene->AttachCreationParams(params);
    EXPECT_FALSE(DashboardUtil::VerifyNimbraFolderExistance(scene));
    params->meshFileId = "file-1";
    // Signed out: no request is made.
    EXPECT_FALSE(DashboardUtil::VerifyNimbraFolderExistance(scene));
}

TEST_F(DashboardUtilTest, ModelIndexUnderCursor)
{
    EXPECT_FALSE(DashboardUtil::GetModelIndexAt(nullptr).isValid());
    QListView view;
    view.resize(50, 50);
    view.move(-5000, -5000);
    EXPECT_FALSE(DashboardUtil::GetModelIndexAt(&view).isValid());
    EXPECT_EQ(DashboardUtil::GetWorkspace("libnothere"), nullptr);
    QIcon empty;
    EXPECT_EQ(DashboardUtil::GetIconSize(empty), QSize(-1, -1));
    QPixmap big(400, 300);
    big.fill(Qt::red);
    EXPECT_EQ(DashboardUtil::GetIconSize(QIcon(big)), QSize(240, 180));
}
