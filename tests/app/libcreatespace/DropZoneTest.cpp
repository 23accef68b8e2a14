// The drop zone: the file check against the workspace's loaders, the dialog's start folder,
// the refusal texts, the limits it reports and the events it swallows.

#include "PhotoPageTestSupport.h"

#include "app/libappcore/IConfigManager.h"
#include "app/libappcore/ILoaderPluginManager.h"
#include "app/libcreatespace/dragndropwidget.h"

#include <QDragEnterEvent>
#include <QImage>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

using namespace PhotoPageTest;

// The zone's file dialog is answered through a seam of the testing-aids build.
#ifdef MW_TEST_AIDS
using Zone = DragNDropWidget;

namespace {

class DropZoneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ApplicationService::GetInstance()->GetLoaderPluginManager()->Initialize());
        ApplicationService::GetInstance()->GetConfigManager()->SaveLastOpenedFolderPath(QString(), false);
        plugin.workspace = &workspace;
        Zone::SetFileChooser([this](QWidget* parent, const QString& caption, const QString& folder,
                                    const QString& filter) {
            asked << Ask{parent, caption, folder, filter};
            return answer;
        });
    }
    void TearDown() override { Zone::SetFileChooser(nullptr); }

    struct Ask {
        QWidget* parent;
        QString caption;
        QString folder;
        QString filter;
    };
    QWidget workspace;
    FakePlugin plugin;
    QList<Ask> asked;
    QStringList answer;
};

} // namespace

TEST_F(DropZoneTest, FileCheckTable)
{
    Zone zone(plugin, nullptr);
    struct Case {
        QStringList files;
        Zone::EFileLoadError code;
    };
    QStringList many;
    for (int i = 0; i < 300; ++i)
        many << QStringLiteral("/p/IMG_%1.jpg").arg(i);
    const Case cases[] = {
        {{"/p/IMG_0001.JPG"}, Zone::NoFileLoadError},
        {{"/p/a.jpg", "/p/B.Jpg"}, Zone::NoFileLoadError},
        {many, Zone::NoFileLoadError},
        {{"/p/My Vase \"1\".JPG", "/p/-lead.jpg", QString::fromUtf8("/p/\xc3\xa9t\xc3\xa9 d'or.jpg")}, Zone::NoFileLoadError},
        {{"/p/IMG_0001.jpeg"}, Zone::UnsupportedFileError},
        {{"/p/scan.png"}, Zone::UnsupportedFileError},
        {{"/p/a.jpg", "/p/scan.png", "/p/c.jpg"}, Zone::UnsupportedFileError},
        {{"/p/jpg"}, Zone::UnsupportedFileError},
        {{"/p/a.jpg.zip"}, Zone::UnsupportedFileError},
    };
    for (const Case& c : cases) {
        QStringList files = c.files;
        EXPECT_EQ(zone.VerifyFilesToBeLoaded(files), c.code) << c.files.first().toStdString();
        EXPECT_EQ(files, c.files) << "the list is left as it was";
    }
    IConfigManager* config = ApplicationService::GetInstance()->GetConfigManager();
    EXPECT_EQ(zone.MinLimitOfFilesToUpload(), config->GetIntValue("minuploadphoto", 4));
    EXPECT_EQ(zone.MaxLimitOfFilesToUpload(), config->GetIntValue("maxuploadphoto", 250));
}

TEST_F(DropZoneTest, ErrorTexts)
{
    Zone zone(plugin, nullptr);
    const QString jpgTitle = QStringLiteral("Sorry, I only speak JPG");
    const QString jpgDetail =
        QStringLiteral("All of your selected files need to be in JPG format, convert them\nto JPG using an image editing app");
    struct Case {
        int code;
        QString title;
        QString detail;
    };
    const Case cases[] = {
        {0, "Click anywhere to browse for files or a folder", "(Or drag photos here)"},
        {1, jpgTitle, jpgDetail},
        {2, jpgTitle, jpgDetail},
        {4, "Mesh creation is limited to 250 photos.", ""},
        {5, "These scans have not been registered", "Scan files must be registered in Scaldor Pro"},
        {99, "Click anywhere to browse for files or a folder", "(Or drag photos here)"},
    };
    for (const Case& c : cases) {
        QString title = "x", detail = "x";
        zone.GetTextsOnError(static_cast<Zone::EFileLoadError>(c.code), title, detail);
        EXPECT_EQ(title, c.title) << c.code;
        EXPECT_EQ(detail, c.detail) << c.code;
    }
    QString title, detail;
    zone.GetTextsOnError(Zone::TooFewFilesError, title, detail);
    EXPECT_TRUE(title.startsWith("You are going to need some more\nphotos"));
}

TEST_F(DropZoneTest, ClickBrowsesChecksAndHandsOn)
{
    QTemporaryDir photos;
    QWidget list;
    Zone zone(plugin, &list);
    zone.show();
    QSignalSpy loaded(&zone, &Zone::LoadFiles);
    plugin.mruFolder = QStringLiteral("/projects/mru");

    // Cancelled: nothing. The first dialog opens in the workflow's folder.
    QTest::mouseClick(&zone, Qt::LeftButton);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.at(0).parent, &workspace);
    EXPECT_EQ(asked.at(0).caption, QStringLiteral("Open File"));
    EXPECT_EQ(asked.at(0).folder, QStringLiteral("/projects/mru"));
    EXPECT_EQ(asked.at(0).filter, QStringLiteral("JPEG Image Files (*.jpg)"));
    EXPECT_EQ(loaded.count(), 0);
    EXPECT_FALSE(zone.isHidden());

    // Refused: the error box, no hand-over, the start folder unchanged.
    {
        Dialogs dialogs;
        answer = QStringList{photos.filePath("a.jpg"), "/elsewhere/b.png"};
        zone.OpenFileDialog();
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_EQ(dialogs.shown.at(0).title, QStringLiteral("Sorry, I only speak JPG"));
        EXPECT_EQ(dialogs.shown.at(0).buttons.count('/'), 0) << "one button";
        EXPECT_EQ(loaded.count(), 0);
        EXPECT_FALSE(zone.isHidden());
    }
    answer.clear();
    zone.OpenFileDialog();
    EXPECT_EQ(asked.last().folder, QStringLiteral("/projects/mru"));

    // Accepted: handed on in the dialog's order, hidden, and the next dialog opens there.
    answer = QStringList{photos.filePath("b.JPG"), photos.filePath("a.jpg")};
    for (const QString& photo : answer)
        ASSERT_TRUE(QImage(16, 12, QImage::Format_RGB32).save(photo, "JPG"));
    zone.OpenFileDialog();
    ASSERT_EQ(loaded.count(), 1);
    EXPECT_EQ(loaded.at(0).at(0).toStringList(), answer);
    EXPECT_TRUE(zone.isHidden());
    answer.clear();
    zone.OpenFileDialog();
    EXPECT_EQ(asked.last().folder, QFileInfo(photos.path()).absoluteFilePath());
}

// Files named as photos whose content is none are left out of what is handed on, and the user
// is told which; blank entries are no files at all. With no photo left nothing is handed on.
TEST_F(DropZoneTest, FilesThatAreNoPhotosAreLeftOutAndNamed)
{
    QTemporaryDir dir;
    const auto file = [&](const char* name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        return dir.filePath(name);
    };
    QImage picture(32, 24, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(dir.filePath("good1.jpg"), "JPG"));
    ASSERT_TRUE(picture.save(dir.filePath("good2.JPG"), "JPG"));
    ASSERT_TRUE(picture.save(dir.filePath("png.jpg"), "PNG"));
    QFile good(dir.filePath("good1.jpg"));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QByteArray jpeg = good.readAll();
    // A photo whose header is whole, damaged only in its compressed data: cut short, or with a
    // stretch of it overwritten.
    QImage detailed(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < detailed.height(); ++y)
        for (int x = 0; x < detailed.width(); ++x)
            detailed.setPixel(x, y, qRgb((x * 37) % 256, (y * 53) % 256, (x * y * 11) % 256));
    ASSERT_TRUE(detailed.save(dir.filePath("good3.jpg"), "JPG"));
    QFile detailedFile(dir.filePath("good3.jpg"));
    ASSERT_TRUE(detailedFile.open(QIODevice::ReadOnly));
    const QByteArray whole = detailedFile.readAll();
    const int scan = whole.indexOf("\xff\xda");
    ASSERT_GT(scan, 0);
    const int data = scan + 2 + ((uchar(whole[scan + 2]) << 8) | uchar(whole[scan + 3]));
    ASSERT_GT(whole.size() - data, 600);
    QByteArray overwritten = whole;
    for (int i = data + 100; i < data + 400; ++i)
        overwritten[i] = char(0xff - (i % 7));
    const QStringList notPhotos{file("text.jpg", "these are my notes\n"), file("empty.jpg", ""),
                                file("cut.jpg", jpeg.left(20)), file("noise.jpg", QByteArray(4096, '\x5a')),
                                dir.filePath("png.jpg"), dir.filePath("gone.jpg"),
                                file("cutdata.jpg", whole.left(data + (whole.size() - data) / 2)),
                                file("overwritten.jpg", overwritten)};
    const QStringList photos{dir.filePath("good1.jpg"), dir.filePath("good2.JPG"), dir.filePath("good3.jpg")};
    for (const QString& path : photos)
        EXPECT_TRUE(Zone::IsPhoto(path)) << path.toStdString();
    for (const QString& path : notPhotos)
        EXPECT_FALSE(Zone::IsPhoto(path)) << path.toStdString();

    Zone zone(plugin, nullptr);
    QSignalSpy loaded(&zone, &Zone::LoadFiles);
    {
        Dialogs dialogs;
        answer = QStringList{photos[0], "", notPhotos[0], "  "} + notPhotos.mid(1) + photos.mid(1);
        zone.OpenFileDialog();
        ASSERT_EQ(loaded.count(), 1);
        EXPECT_EQ(loaded.at(0).at(0).toStringList(), photos);
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_TRUE(dialogs.shown[0].title.startsWith("8 of the 11 files chosen are not photos"))
            << dialogs.shown[0].title.toStdString();
        for (const QString& path : notPhotos)
            EXPECT_TRUE(dialogs.shown[0].message.contains(QFileInfo(path).fileName())) << path.toStdString();
        EXPECT_FALSE(dialogs.shown[0].message.contains("good1"));
    }
    {
        Dialogs dialogs;
        answer = notPhotos.mid(0, 2);
        zone.OpenFileDialog();
        EXPECT_EQ(loaded.count(), 1) << "nothing is handed on without a photo";
        EXPECT_EQ(dialogs.shown.size(), 1);
    }
}

TEST_F(DropZoneTest, TakesNoDropsAndIgnoresClicksWhileDisabled)
{
    Zone zone(plugin, nullptr);
    zone.show();
    EXPECT_FALSE(zone.acceptDrops());
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile("/p/a.jpg")});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    EXPECT_TRUE(zone.eventFilter(&zone, &enter));
    EXPECT_TRUE(zone.eventFilter(&zone, &drop));

    zone.setEnabled(false);
    EXPECT_FALSE(zone.eventFilter(&zone, &drop));
    QTest::mouseClick(&zone, Qt::LeftButton);
    EXPECT_TRUE(asked.isEmpty());
    zone.setEnabled(true);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    EXPECT_FALSE(zone.eventFilter(&zone, &press)) << "the press itself goes on";
    EXPECT_EQ(asked.size(), 1);
}

#endif // MW_TEST_AIDS
