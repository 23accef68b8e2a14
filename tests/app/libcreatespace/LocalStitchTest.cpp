#include "EngineFixture.h"

#include "photoscene/CtkmlDocument.h"
#include "photoscene/CtkmlElements.h"
#include "photoscene/CxmlFormatter.h"
#include "app/libcreatespace/localstitch.h"
#include "app/libcreatespace/localstitchinginprogressdialog.h"
#include "app/libviewkit/taskdialog.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QImageReader>
#include <QLabel>
#include <QMovie>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QState>
#include <QThread>
#include <QTimer>

#include <fstream>

using namespace EngineFixture;
using namespace Quarvel::Halvestra::Tarnquist::Application;
using namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin;

// The runs are followed through the stitcher's testing aids.
#ifdef MW_TEST_AIDS
namespace {

class TestState : public QState, public ILocalStitchState
{
public:
    QList<SCloudFile> photos;
    QMap<int, QList<SCloudFile>> groups;
    QList<SCloudFile> unstitched;

    QList<SCloudFile> SelectedLocalPhotos() const override { return photos; }
    QMap<int, QList<SCloudFile>>& StitchGroups() override { return groups; }
    QList<SCloudFile>& UnstitchedPhotos() override { return unstitched; }
};

void WriteStitchDocument(const QString& path, const QList<QPair<QString, bool>>& shots)
{
    CtkmlDocument document;
    CtkmlProject* project = document.CreateProject();
    for (const auto& entry : shots) {
        CtkmlShot* shot = project->CreateShot();
        shot->CreateCameraFrame()->SetCalibrationFlag(false);
        shot->CreateCameraFrame()->SetCalibrationFlag(entry.second);
        shot->CreateImagePlane()->SetImagePath(entry.first.toStdWString());
    }
    std::ofstream out(path.toStdString(), std::ios::binary);
    CxmlFormatter formatter(out, true);
    formatter.WriteDocument(document);
}

class LocalStitchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureApplication();
        ASSERT_TRUE(app.isValid() && photos.isValid() && documents.isValid());
        Quarvel::Veskaro::Create::SetApplicationFolder(app.path());
        engineFolder = app.filePath(QStringLiteral("binTessarak"));
        engine = engineFolder + QStringLiteral("/Tessarak.exe");
        QDir().mkpath(engineFolder);
        WriteAll(engineFolder + QStringLiteral("/stitch.txt"), "settings\n");
        WriteAll(engineFolder + QStringLiteral("/indexer.txt"), "index settings\n");
        ViewKit::TaskDialog::SetRunFunction({});
    }
    void TearDown() override
    {
        LocalStitch::SetPhotoCopyHook({});
        Quarvel::Veskaro::Create::SetApplicationFolder(QString());
    }

    SCloudFile AddPhoto(const QString& name, int width, int height)
    {
        const QString path = photos.filePath(name);
        EXPECT_TRUE(WriteJpeg(path, width, height));
        const SCloudFile photo(path, QString());
        state.photos << photo;
        return photo;
    }

    // Waits for the run's end and until nothing of it is running or posted any more: a second
    // end would have come by then.
    static void WaitForEnd(LocalStitch& stitch, QSignalSpy& stopped, int count = 1)
    {
        QTest::qWaitFor(
            [&] {
                QCoreApplication::sendPostedEvents();
                return stopped.count() >= count && !stitch.IsWorking();
            },
            30000);
    }

    // Waits until a folder is gone, for as long as its removal (3000 ms after a run's end) may
    // take at most; whether it is gone.
    static bool WaitUntilGone(const QString& path)
    {
        QElapsedTimer timer;
        timer.start();
        while (QFileInfo::exists(path) && timer.elapsed() < 5000)
            QTest::qWait(50);
        return !QFileInfo::exists(path);
    }

    QTemporaryDir app;
    QTemporaryDir photos;
    QTemporaryDir documents;
    QString engineFolder;
    QString engine;
    TestState state;
};

} // namespace

TEST_F(LocalStitchTest, CopiesReducedPhotosRunsTheEngineAndGroupsItsResults)
{
    const SCloudFile a = AddPhoto(QStringLiteral("a.jpg"), 3000, 2000);
    const SCloudFile b = AddPhoto(QStringLiteral("b.jpg"), 900, 1200);
    const SCloudFile c = AddPhoto(QStringLiteral("c.jpg"), 2000, 4000);
    const SCloudFile d = AddPhoto(QStringLiteral("d.jpg"), 1500, 1500);
    const QString first = documents.filePath(QStringLiteral("first.tki"));
    const QString second = documents.filePath(QStringLiteral("second.tki"));
    const QString broken = documents.filePath(QStringLiteral("broken.tki"));
    WriteStitchDocument(first, {{"a.jpg", true}, {"b.jpg", true}, {"c.jpg", false}, {"elsewhere.jpg", true}});
    WriteStitchDocument(second, {{"c.jpg", false}, {"d.jpg", true}, {"b.jpg", false}, {"c.jpg", false}});
    WriteAll(broken, "<TKML><PRJ");
    // The results arrive out of order and in mixed case; the groups follow the sorted names.
    ASSERT_TRUE(InstallFake(engine, Behaviour(0, false, false,
                                              {{broken, "{dir:--output}/Stitch2.tki"},
                                               {second, "{dir:--output}/stitch1.tki"},
                                               {first, "{dir:--output}/stitch.tki"}})));
    state.groups[7] = {a};  // an earlier run's result is replaced

    LocalStitch stitch(&state, nullptr);
    QSignalSpy stopped(&stitch, &LocalStitch::LocalStitchStopped);
    stitch.StartStitching();
    WaitForEnd(stitch, stopped);
    ASSERT_EQ(stopped.count(), 1);

    const QString working = stitch.WorkingFolder();
    const QString images = working + QStringLiteral("/Images");
    ASSERT_FALSE(working.isEmpty());
    EXPECT_EQ(QFileInfo(working).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
    const QList<Start> starts = Starts(engine);
    ASSERT_EQ(starts.size(), 1);
    EXPECT_EQ(QFileInfo(starts[0].cwd).canonicalFilePath(), QFileInfo(images).canonicalFilePath());
    EXPECT_EQ(starts[0].argv, QStringList({"--stitch", engineFolder + "/stitch.txt", "--ifile", "images.txt",
                                           "--output", working + "/stitch.tki", "--stats", working + "/stats.log",
                                           ">>", working + "/stitch.log"}));
    EXPECT_EQ(ReadAll(images + "/images.txt"), QByteArray("a.jpg\nb.jpg\nc.jpg\nd.jpg\n"));
    EXPECT_EQ(ReadAll(images + "/indexer.txt"), QByteArray("index settings\n"));
    const struct
    {
        const char* name;
        QSize size;
    } copies[] = {{"a.jpg", {1500, 1000}}, {"b.jpg", {900, 1200}}, {"c.jpg", {1000, 2000}}, {"d.jpg", {1000, 1000}}};
    for (const auto& copy : copies)
        EXPECT_EQ(QImageReader(images + "/" + copy.name).size(), copy.size) << copy.name;

    EXPECT_EQ(state.groups.keys(), QList<int>({0, 1, 2}));
    EXPECT_EQ(state.groups.value(0), QList<SCloudFile>({a, b}));
    EXPECT_EQ(state.groups.value(1), QList<SCloudFile>({d}));
    EXPECT_TRUE(state.groups.value(2).isEmpty());
    EXPECT_EQ(state.unstitched, QList<SCloudFile>({c}));

    // The working folder goes 3000 ms after the end.
    EXPECT_TRUE(QFileInfo(working).isDir());
    EXPECT_TRUE(WaitUntilGone(working));
    EXPECT_TRUE(stitch.WorkingFolder().isEmpty());
}

TEST_F(LocalStitchTest, EveryFailedEngineEndsTheRunOnceAndKeepsEarlierResults)
{
    const struct
    {
        const char* what;
        bool install;
        bool executable;
        QJsonObject behaviour;
    } cases[] = {
        {"exit code 3", true, true, Behaviour(3)},
        {"crash", true, true, Behaviour(0, true)},
        {"missing program", false, true, Behaviour(0)},
        {"not executable", true, false, Behaviour(0)},
        {"no result file", true, true, Behaviour(0)},
    };
    const SCloudFile a = AddPhoto(QStringLiteral("a.jpg"), 400, 300);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(engine);
        QFile::remove(engine + ".log");
        if (c.install) {
            ASSERT_TRUE(InstallFake(engine, c.behaviour, c.executable));
        }
        state.groups = {{5, {a}}};
        state.unstitched = {a};
        LocalStitch stitch(&state, nullptr);
        QSignalSpy stopped(&stitch, &LocalStitch::LocalStitchStopped);
        stitch.StartStitching();
        WaitForEnd(stitch, stopped);
        EXPECT_EQ(stopped.count(), 1);
        EXPECT_EQ(state.groups, (QMap<int, QList<SCloudFile>>{{5, {a}}}));
        EXPECT_EQ(state.unstitched, QList<SCloudFile>({a}));
        EXPECT_TRUE(stitch.RemovalTimer()->isActive());
    }
}

TEST_F(LocalStitchTest, UnreadablePhotosStopBeforeTheEngineAndOddNamesAreLeftOut)
{
    const QString result = documents.filePath(QStringLiteral("r.tki"));
    WriteStitchDocument(result, {{"good.jpg", true}});
    ASSERT_TRUE(InstallFake(engine, Behaviour(0, false, false, {{result, "{dir:--output}/stitch.tki"}})));

    // A name with a line break is left out of the copies and of "images.txt"; the run goes on.
    const SCloudFile good = AddPhoto(QStringLiteral("good.jpg"), 300, 200);
    AddPhoto(QStringLiteral("two\nlines.jpg"), 300, 200);
    {
        LocalStitch stitch(&state, nullptr);
        QSignalSpy stopped(&stitch, &LocalStitch::LocalStitchStopped);
        stitch.StartStitching();
        WaitForEnd(stitch, stopped);
        EXPECT_EQ(stopped.count(), 1);
        EXPECT_EQ(ReadAll(stitch.WorkingFolder() + "/Images/images.txt"), QByteArray("good.jpg\n"));
        EXPECT_EQ(stitch.CopiedFiles().keys(), QStringList({"good.jpg"}));
        EXPECT_EQ(state.groups.value(0), QList<SCloudFile>({good}));
    }

    // A photo that cannot be read ends the copy; the engine is never started.
    QFile::remove(engine + ".log");
    const QString truncated = photos.filePath(QStringLiteral("broken.jpg"));
    WriteAll(truncated, ReadAll(good.name).left(20));
    state.photos = {SCloudFile(truncated, QString()), good};
    state.groups.clear();
    LocalStitch stitch(&state, nullptr);
    QSignalSpy stopped(&stitch, &LocalStitch::LocalStitchStopped);
    stitch.StartStitching();
    WaitForEnd(stitch, stopped);
    EXPECT_EQ(stopped.count(), 1);
    EXPECT_TRUE(Starts(engine).isEmpty());
    EXPECT_TRUE(state.groups.isEmpty());

    // No photo at all, and no state to work for.
    state.photos.clear();
    stitch.StartStitching();
    WaitForEnd(stitch, stopped, 2);
    EXPECT_EQ(stopped.count(), 2);
    LocalStitch orphan(nullptr, nullptr);
    QSignalSpy orphanStopped(&orphan, &LocalStitch::LocalStitchStopped);
    orphan.StartStitching();
    EXPECT_EQ(orphanStopped.count(), 1);
    EXPECT_TRUE(Starts(engine).isEmpty());
}

TEST_F(LocalStitchTest, CancelEndsTheRunOnceWhileCopyingOrWhileTheEngineRuns)
{
    ASSERT_TRUE(InstallFake(engine, Behaviour(0, false, true)));
    for (int i = 0; i < 12; ++i)
        AddPhoto(QStringLiteral("p%1.jpg").arg(i, 2, 10, QLatin1Char('0')), 2400, 1600);

    // Gone while copying (the worker is held at its second photo until the object goes): the
    // worker stops there and is waited for; nothing is started, and the copies made so far go
    // with the object.
    QString folder;
    QList<int> reached; // written by the worker, read once it has been waited for
    QSemaphore atSecondPhoto;
    LocalStitch::SetPhotoCopyHook([&](int photo, const std::function<bool()>& stopRequested) {
        reached << photo;
        if (photo != 1)
            return;
        atSecondPhoto.release();
        for (QDeadlineTimer limit(30000); !stopRequested() && !limit.hasExpired();)
            QThread::msleep(1);
    });
    {
        LocalStitch stitch(&state, nullptr);
        stitch.StartStitching();
        folder = stitch.WorkingFolder();
        ASSERT_TRUE(atSecondPhoto.tryAcquire(1, 30000));
    }
    LocalStitch::SetPhotoCopyHook({});
    EXPECT_EQ(reached, QList<int>({0, 1}));
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(folder));
    QCoreApplication::sendPostedEvents(); // what the worker posted before it ended
    EXPECT_TRUE(Starts(engine).isEmpty());

    // While the photos are copied: the engine never starts. The object goes before the
    // removal timer: the folder goes with it.
    {
        LocalStitch stitch(&state, nullptr);
        QSignalSpy stopped(&stitch, &LocalStitch::LocalStitchStopped);
        stitch.StartStitching();
        folder = stitch.WorkingFolder();
        stitch.OnCancelLocalStitching();
        WaitForEnd(stitch, stopped);
        EXPECT_EQ(stopped.count(), 1);
        EXPECT_TRUE(Starts(engine).isEmpty());
        EXPECT_TRUE(QFileInfo(folder).isDir());
    }
    EXPECT_FALSE(QFileInfo::exists(folder));

    // While the engine runs: it is killed and the run ends once; a new run starts afresh.
    state.photos = state.photos.mid(0, 2);
    LocalStitch stitch(&state, nullptr);
    QSignalSpy stopped(&stitch, &LocalStitch::LocalStitchStopped);
    stitch.StartStitching();
    for (int i = 0; i < 100 && Starts(engine).isEmpty(); ++i)
        QTest::qWait(100);
    ASSERT_EQ(Starts(engine).size(), 1);
    EXPECT_TRUE(stopped.isEmpty());
    stitch.OnCancelLocalStitching();
    WaitForEnd(stitch, stopped);
    EXPECT_EQ(stopped.count(), 1);
}

TEST_F(LocalStitchTest, ACancelledStitchEndsWithWhatTheEngineStartedAndLeavesNoFolder)
{
    // The real stitching engine, whose structure-from-motion program runs on.
    const PrivateTemporaryFolder temporary;
    QFile::remove(engine);
    ASSERT_TRUE(QFileInfo(QStringLiteral(MW_BINARY_DIR "/bin/binTessarak/Tessarak.exe")).isExecutable());
    ASSERT_TRUE(QFile::link(QStringLiteral(MW_BINARY_DIR "/bin/binTessarak/Tessarak.exe"), engine));
    const HangingColmap colmap(documents.filePath(QStringLiteral("colmap")));
    ASSERT_TRUE(colmap.installed);
    for (int i = 0; i < 4; ++i)
        AddPhoto(QStringLiteral("p%1.jpg").arg(i), 400, 300);
    {
        LocalStitch stitch(&state, nullptr);
        QSignalSpy stopped(&stitch, &LocalStitch::LocalStitchStopped);
        stitch.StartStitching();
        const QString folder = stitch.WorkingFolder();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !stopped.isEmpty() || !Starts(colmap.path).isEmpty(); }, 60000));
        ASSERT_TRUE(stopped.isEmpty());
        stitch.OnCancelLocalStitching();
        WaitForEnd(stitch, stopped);
        EXPECT_EQ(stopped.count(), 1);
        EXPECT_TRUE(WaitUntilGone(folder)) << QDir(folder).entryList(QDir::AllEntries | QDir::Hidden).join(' ').toStdString();
        EXPECT_EQ(KillRunning(colmap.path), QList<qint64>());
    }
    EXPECT_EQ(temporary.Left().join(' ').toStdString(), "");
}

TEST_F(LocalStitchTest, ARunStartedRightAfterACancelEndsTheOldRunAndStitchesAlone)
{
    for (int i = 0; i < 12; ++i)
        AddPhoto(QStringLiteral("p%1.jpg").arg(i, 2, 10, QLatin1Char('0')), 2400, 1600);
    const QString result = documents.filePath(QStringLiteral("r.tki"));
    WriteStitchDocument(result, {{"p00.jpg", true}, {"p11.jpg", false}});
    ASSERT_TRUE(InstallFake(engine, Behaviour(0, false, false, {{result, "{dir:--output}/stitch.tki"}})));

    LocalStitch stitch(&state, nullptr);
    QSignalSpy stopped(&stitch, &LocalStitch::LocalStitchStopped);
    stitch.StartStitching();
    const QString firstFolder = stitch.WorkingFolder();
    stitch.OnCancelLocalStitching();
    stitch.StartStitching();
    const QString secondFolder = stitch.WorkingFolder();
    ASSERT_NE(firstFolder, secondFolder);
    WaitForEnd(stitch, stopped, 2);
    EXPECT_EQ(stopped.count(), 2);
    const QList<Start> starts = Starts(engine);
    ASSERT_EQ(starts.size(), 1);
    EXPECT_EQ(QFileInfo(starts[0].cwd).canonicalFilePath(), QFileInfo(secondFolder + "/Images").canonicalFilePath());
    EXPECT_EQ(stitch.CopiedFiles().size(), 12);
    EXPECT_EQ(state.groups.value(0), QList<SCloudFile>({state.photos.first()}));
    EXPECT_EQ(state.unstitched, QList<SCloudFile>({state.photos.last()}));
}

TEST_F(LocalStitchTest, APendingRemovalDeletesOnlyItsOwnRunsFolder)
{
    AddPhoto(QStringLiteral("a.jpg"), 400, 300);
    ASSERT_TRUE(InstallFake(engine, Behaviour(1)));
    LocalStitch stitch(&state, nullptr);
    QSignalSpy stopped(&stitch, &LocalStitch::LocalStitchStopped);
    stitch.StartStitching();
    WaitForEnd(stitch, stopped);
    ASSERT_EQ(stopped.count(), 1);
    const QString firstFolder = stitch.WorkingFolder();

    // The next run starts before the first one's folder is gone, with an engine that runs on.
    ASSERT_TRUE(InstallFake(engine, Behaviour(0, false, true)));
    stitch.StartStitching();
    for (int i = 0; i < 100 && Starts(engine).size() < 2; ++i)
        QTest::qWait(100);
    const QString secondFolder = stitch.WorkingFolder();
    ASSERT_NE(firstFolder, secondFolder);
    EXPECT_TRUE(WaitUntilGone(firstFolder));
    EXPECT_TRUE(QFileInfo(secondFolder + "/Images/images.txt").isFile());
    EXPECT_EQ(stopped.count(), 1);

    stitch.OnCancelLocalStitching();
    WaitForEnd(stitch, stopped, 2);
    EXPECT_EQ(stopped.count(), 2);
    EXPECT_TRUE(WaitUntilGone(secondFolder));
}

#endif // MW_TEST_AIDS

TEST(LocalStitchingInProgressDialog, SpinsAndCancelsOnlyOnYes)
{
    EnsureApplication();
    LocalStitchingInProgressDialog dialog(nullptr);
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(dialog.size(), QSize(337, 79));
    ASSERT_TRUE(dialog.Spinner()->isValid());
    EXPECT_EQ(dialog.Spinner()->state(), QMovie::Running);
    auto* label = dialog.findChild<QLabel*>(QStringLiteral("spinner_label"));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->movie(), dialog.Spinner());
    auto* close = dialog.findChild<QPushButton*>(QStringLiteral("close_button"));
    ASSERT_TRUE(close);
    EXPECT_TRUE(close->isHidden());

    QSignalSpy cancelled(&dialog, &LocalStitchingInProgressDialog::CancelStitching);
    QSignalSpy rejected(&dialog, &QDialog::rejected);
    QStringList asked;
    const struct
    {
        int answer;
        int cancels;
    } answers[] = {{ViewKit::DialogResultNo, 0}, {ViewKit::DialogResultNone, 0}, {ViewKit::DialogResultYes, 1}};
    for (const auto& a : answers) {
        ViewKit::TaskDialog::SetRunFunction([&](ViewKit::TaskDialog&) { return a.answer; });
        dialog.show();
        QMetaObject::invokeMethod(close, "click");
        EXPECT_EQ(cancelled.count(), a.cancels);
        EXPECT_EQ(rejected.count(), a.cancels);
    }
    ViewKit::TaskDialog::SetRunFunction({});
}
