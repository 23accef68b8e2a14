#include "EngineFixture.h"

#include "app/libcreatespace/localreconstruct.h"
#include "core/Kernel.h"
#include "tests/HostilePictures.h"

#include <QDomDocument>
#include <QTest>
#include <QTextStream>

#include <atomic>
#include <thread>

using namespace EngineFixture;
// The engines are found through the application folder a test sets, a testing aid.
#ifdef MW_TEST_AIDS
namespace LR = Quarvel::Veskaro::Create::LocalReconstruct;

namespace {

const char* kTetrahedron =
    "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\n"
    "f 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n";

const char* kCameras = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TKML><PRJ/></TKML>\n";

// The kernel log of the whole test program, at debug level.
QString LogPath()
{
    static QTemporaryDir folder;
    static const QString path = folder.filePath(QStringLiteral("reconstruct.log"));
    static bool started = false;
    if (!started) {
        started = true;
        Zenthor::Core::Kernel* kernel = Zenthor::Core::Kernel::Instance();
        kernel->SetLogFilePath(path.toStdWString().c_str());
        kernel->Initialize();
        kernel->SetLogLevel(Zenthor::Core::ZvmLogDebug);
    }
    return path;
}

class LocalReconstructTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureApplication();
        logPath = LogPath();
        ASSERT_TRUE(app.isValid() && photos.isValid() && files.isValid());
        Quarvel::Veskaro::Create::SetApplicationFolder(app.path());
        calibration = app.filePath(QStringLiteral("plintra/PlintraBatch.exe"));
        reconstruction = app.filePath(QStringLiteral("plintra/Mesh-bin/zvEngine.exe"));
        converter = app.filePath(QStringLiteral("ZvmConverter.exe"));
        mesh = files.filePath(QStringLiteral("tex.obj"));
        cameras = files.filePath(QStringLiteral("cameras.tki"));
        transactionCopy = files.filePath(QStringLiteral("transaction.zvt"));
        WriteAll(mesh, kTetrahedron);
        WriteAll(cameras, kCameras);
        ASSERT_TRUE(InstallFake(calibration, Behaviour(0)));
        ASSERT_TRUE(InstallFake(reconstruction, ReconstructionThatWorks()));
        ASSERT_TRUE(QFile::link(QStringLiteral(MW_BINARY_DIR "/bin/ZVMConverter"), converter));
        for (const char* name : {"front.jpg", "side.jpg", "top.jpg"}) {
            WriteJpeg(photos.filePath(name), 320, 240);
            project.photos << QFileInfo(photos.filePath(name));
        }
        project.name = QStringLiteral("Vase");
        project.quality = 8;
    }
    void TearDown() override { Quarvel::Veskaro::Create::SetApplicationFolder(QString()); }

    QJsonObject ReconstructionThatWorks() const
    {
        return Behaviour(0, false, false,
                         {{mesh, "{arg:--temp}/tex.obj"}, {cameras, "{arg:--temp}/Vase.tki"}, {"{last}", transactionCopy}});
    }

    QString LogText() const { return QString::fromUtf8(ReadAll(logPath)); }

    // Folders a run left in the photo folder besides the user's own.
    QStringList RunFolders() const
    {
        return QDir(photos.path()).entryList(QStringList() << QStringLiteral(".Vase-reconstruction-*"),
                                             QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QString logPath;
    QTemporaryDir app;
    QTemporaryDir photos;
    QTemporaryDir files;
    QString calibration, reconstruction, converter, mesh, cameras, transactionCopy;
    LR::Project project;
};

} // namespace

TEST_F(LocalReconstructTest, BuildsThePackageBesideThePhotosAndLeavesTheUsersFilesAlone)
{
    // The user's own files of the names a run uses.
    QDir(photos.path()).mkdir(QStringLiteral("temp"));
    WriteAll(photos.filePath(QStringLiteral("temp/notes.txt")), "mine");
    WriteAll(photos.filePath(QStringLiteral("Vase.txt")), "my list");

    ASSERT_TRUE(LR::IsAvailable());
    const QString result = LR::Reconstruct(project);
    EXPECT_EQ(result, photos.filePath(QStringLiteral("Vase.zvm")));
    EXPECT_EQ(ReadAll(result).left(2), QByteArray("PK"));
    EXPECT_EQ(ReadAll(photos.filePath(QStringLiteral("temp/notes.txt"))), QByteArray("mine"));
    EXPECT_EQ(ReadAll(photos.filePath(QStringLiteral("Vase.txt"))), QByteArray("my list"));

    const QList<Start> calibrations = Starts(calibration);
    ASSERT_EQ(calibrations.size(), 1);
    EXPECT_EQ(calibrations[0].cwd, app.filePath(QStringLiteral("plintra")));
    ASSERT_EQ(calibrations[0].argv.size(), 10);
    const QString run = calibrations[0].argv[3].section(QLatin1Char('\\'), 0, 0);
    EXPECT_EQ(QFileInfo(run).absolutePath(), photos.path());
    EXPECT_EQ(calibrations[0].argv,
              QStringList({"--stitch", "stitch.txt", "--ifile", run + "\\Vase.txt", "--stats", run + "\\Vase_stat.txt",
                           "--output", run + "\\Vase.tki", "--use-tessarak", "--flat"}));
    const QList<Start> reconstructions = Starts(reconstruction);
    ASSERT_EQ(reconstructions.size(), 1);
    EXPECT_EQ(reconstructions[0].cwd, app.filePath(QStringLiteral("plintra/Mesh-bin")));
    EXPECT_EQ(reconstructions[0].argv, QStringList({"--temp", run + "/temp", "--bin", app.filePath("plintra/Mesh-bin"),
                                                    run + "/Vase.zvt"}));

    // The transaction names the project, its quality and the mesh file.
    QDomDocument transaction;
    QFile zvt(transactionCopy);
    ASSERT_TRUE(zvt.open(QIODevice::ReadOnly | QIODevice::Text));
    ASSERT_TRUE(transaction.setContent(QTextStream(&zvt).readAll()));
    EXPECT_EQ(transaction.documentElement().attribute("project"), QStringLiteral("Vase"));
    QMap<QString, QString> params;
    const QDomNodeList list = transaction.elementsByTagName("PARAM");
    for (int i = 0; i < list.size(); ++i)
        params[list.at(i).toElement().attribute("n")] = list.at(i).toElement().attribute("v");
    EXPECT_EQ(params, (QMap<QString, QString>{{"InputFile", "Vase.tki"}, {"OutputFile", "tex.obj"},
                                              {"MeshQuality", "8"}, {"tkml2pk_UseCamNum", "0"}}));

    // The run's own folder is gone with the package made.
    EXPECT_FALSE(QFileInfo::exists(run));
    EXPECT_TRUE(RunFolders().isEmpty());
}

TEST_F(LocalReconstructTest, AnExistingPackageIsKeptAndTheNextFreeNameTaken)
{
    WriteAll(photos.filePath(QStringLiteral("Vase.zvm")), "older");
    WriteAll(photos.filePath(QStringLiteral("Vase-1.zvm")), "old");
    QString path;
    ASSERT_TRUE(LR::Reconstruct(project, path));
    EXPECT_EQ(path, photos.filePath(QStringLiteral("Vase-2.zvm")));
    EXPECT_EQ(ReadAll(photos.filePath(QStringLiteral("Vase.zvm"))), QByteArray("older"));
    EXPECT_EQ(ReadAll(photos.filePath(QStringLiteral("Vase-1.zvm"))), QByteArray("old"));
    EXPECT_EQ(ReadAll(path).left(2), QByteArray("PK"));

    // Into another output folder, made when missing.
    project.outputFolder = QDir(files.filePath(QStringLiteral("out/models")));
    ASSERT_TRUE(LR::Reconstruct(project, path));
    EXPECT_EQ(path, files.filePath(QStringLiteral("out/models/Vase.zvm")));
}

TEST_F(LocalReconstructTest, AFailingProgramFailsTheRunWithItsLogLine)
{
    const struct
    {
        const char* what;
        bool calibrationStep;
        bool install;
        QJsonObject behaviour;
        const char* logLine;
    } cases[] = {
        {"calibration exit 2", true, true, Behaviour(2), "Photo calibration failed (exit code: 2) !"},
        {"calibration crash", true, true, Behaviour(0, true), "Photo calibration failed (exit code: -1) !"},
        {"calibration not startable", true, false, Behaviour(0), "Photo calibration failed (exit code: -1) !"},
        {"reconstruction exit 1", false, true, Behaviour(1, false, false, {{mesh, "{arg:--temp}/tex.obj"}}),
         "Mesh reconstruction failed (exit code: 1)!"},
        {"reconstruction crash", false, true, Behaviour(0, true), "Mesh reconstruction failed (exit code: -1)!"},
        {"no mesh", false, true, Behaviour(0), "Mesh reconstruction completed but '"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(InstallFake(calibration, Behaviour(0)));
        ASSERT_TRUE(InstallFake(reconstruction, ReconstructionThatWorks()));
        const QString target = c.calibrationStep ? calibration : reconstruction;
        ASSERT_TRUE(InstallFake(target, c.behaviour));
        if (!c.install)
            WriteAll(target, "not a program\n");  // executable, but it cannot start
        const int logged = LogText().count(QString::fromLatin1(c.logLine));
        QString path = QStringLiteral("unchanged");
        EXPECT_FALSE(LR::Reconstruct(project, path));
        EXPECT_EQ(LogText().count(QString::fromLatin1(c.logLine)), logged + 1) << LogText().toStdString();
        EXPECT_TRUE(LR::LastFailure().startsWith(QString::fromLatin1(c.logLine))) << LR::LastFailure().toStdString();
        EXPECT_FALSE(QFileInfo::exists(photos.filePath(QStringLiteral("Vase.zvm"))));
        EXPECT_TRUE(RunFolders().isEmpty());
    }
}

TEST_F(LocalReconstructTest, AStoppedCalibrationEndsWithWhatItStartedAndLeavesNoFolder)
{
    // The real calibration program, whose structure-from-motion program runs on.
    QFile::remove(calibration);
    ASSERT_TRUE(QFileInfo(QStringLiteral(MW_BINARY_DIR "/bin/plintra/PlintraBatch.exe")).isExecutable());
    ASSERT_TRUE(QFile::link(QStringLiteral(MW_BINARY_DIR "/bin/plintra/PlintraBatch.exe"), calibration));
    const HangingColmap colmap(files.filePath(QStringLiteral("colmap")));
    ASSERT_TRUE(colmap.installed);
    const PrivateTemporaryFolder temporary;

    std::atomic<bool> ended{false};
    bool built = true;
    QString path;
    std::thread run([&] {
        built = LR::Reconstruct(project, path);
        ended = true;
    });
    const bool started = QTest::qWaitFor([&] { return ended || !Starts(colmap.path).isEmpty(); }, 60000);
    LR::StopRunning();
    run.join();
    ASSERT_TRUE(started);
    ASSERT_FALSE(Starts(colmap.path).isEmpty()) << LR::LastFailure().toStdString();
    EXPECT_FALSE(built);
    EXPECT_EQ(KillRunning(colmap.path), QList<qint64>());
    EXPECT_EQ(RunFolders(), QStringList());
    EXPECT_EQ(temporary.Left().join(' ').toStdString(), "");
}

TEST_F(LocalReconstructTest, AFailedConversionLeavesTheMeshAsTheResult)
{
    // A converter that writes something where it was told, then reports failure.
    QFile::remove(converter);
    ASSERT_TRUE(InstallFake(converter, Behaviour(1, false, false, {{mesh, "{arg:--output}"}})));
    QString path;
    ASSERT_TRUE(LR::Reconstruct(project, path));
    const QStringList runs = RunFolders();
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(path, photos.filePath(runs[0] + QStringLiteral("/temp/tex.obj")));
    EXPECT_EQ(ReadAll(path), QByteArray(kTetrahedron));
    EXPECT_FALSE(QFileInfo::exists(photos.filePath(QStringLiteral("Vase.zvm"))));
    EXPECT_TRUE(QDir(photos.filePath(runs[0])).entryList({"*.zvm"}).isEmpty());
    EXPECT_NE(LogText().indexOf("Failed to convert: " + path), -1);
}

TEST_F(LocalReconstructTest, ProgramsAndProjectsThatCannotRun)
{
    // Without the folders, the programs are looked for higher up; any one missing is enough.
    EXPECT_TRUE(LR::IsAvailable());
    QFile::remove(converter);
    EXPECT_FALSE(LR::IsAvailable());
    EXPECT_NE(LogText().indexOf("'" + converter + "' is missing!"), -1);
    QFile::link(QStringLiteral(MW_BINARY_DIR "/bin/ZVMConverter"), converter);
    QDir(app.filePath(QStringLiteral("plintra"))).removeRecursively();
    EXPECT_FALSE(LR::IsAvailable());
    ASSERT_TRUE(InstallFake(app.filePath(QStringLiteral("PlintraBatch.exe")), Behaviour(0)));
    EXPECT_FALSE(LR::IsAvailable());
    ASSERT_TRUE(InstallFake(app.filePath(QStringLiteral("zvEngine.exe")), Behaviour(0)));
    EXPECT_TRUE(LR::IsAvailable());
    QDir(app.path()).mkdir(QStringLiteral("Mesh-bin"));
    EXPECT_FALSE(LR::IsAvailable());
    ASSERT_TRUE(InstallFake(app.filePath(QStringLiteral("Mesh-bin/zvEngine.exe")), Behaviour(0)));
    EXPECT_TRUE(LR::IsAvailable());

    // The structure-from-motion program the engines drive has to start as well.
    const QByteArray colmap = qgetenv("VESKARO_COLMAP");
    const struct
    {
        const char* what;
        QString program;
        bool install;
        const char* failure;
    } programs[] = {{"missing", app.filePath("none/colmap"), false, "' is missing!"},
                    {"failing", app.filePath("colmap"), true, "' cannot be started (exit code 1)"},
                    {"relative", QStringLiteral("colmap"), false, "' is missing!"}};
    for (const auto& p : programs) {
        SCOPED_TRACE(p.what);
        if (p.install)
            ASSERT_TRUE(InstallFake(p.program, Behaviour(1)));
        qputenv("VESKARO_COLMAP", p.program.toLocal8Bit());
        EXPECT_FALSE(LR::IsAvailable());
        EXPECT_EQ(LR::LastFailure(), "'" + p.program + QString::fromLatin1(p.failure)) << LR::LastFailure().toStdString();
    }
    qputenv("VESKARO_COLMAP", colmap);
    EXPECT_TRUE(LR::IsAvailable());

    LR::Project fresh;
    EXPECT_EQ(fresh.quality, 7);
    EXPECT_TRUE(fresh.name.isEmpty() && fresh.photos.isEmpty());
    const struct
    {
        const char* name;
        bool photos;
    } refused[] = {{"", true}, {"Vase", false}, {"../Vase", true}, {"a\\b", true}, {"..", true}};
    for (const auto& r : refused) {
        LR::Project bad = project;
        bad.name = QString::fromUtf8(r.name);
        if (!r.photos)
            bad.photos.clear();
        EXPECT_TRUE(LR::Reconstruct(bad).isEmpty()) << r.name;
    }
    EXPECT_TRUE(Starts(app.filePath(QStringLiteral("PlintraBatch.exe"))).isEmpty());
}

TEST_F(LocalReconstructTest, NamesWithQuotesAndOddCharactersStayWholeInTheTransaction)
{
    project.name = QStringLiteral("-\"My\" <Väse>&");
    ASSERT_TRUE(InstallFake(reconstruction, Behaviour(0, false, false, {{mesh, "{arg:--temp}/tex.obj"}, {"{last}", transactionCopy}})));
    QString path;
    ASSERT_TRUE(LR::Reconstruct(project, path));
    EXPECT_EQ(path, photos.filePath(project.name + QStringLiteral(".zvm")));
    QDomDocument transaction;
    QFile zvt(transactionCopy);
    ASSERT_TRUE(zvt.open(QIODevice::ReadOnly | QIODevice::Text));
    ASSERT_TRUE(transaction.setContent(QTextStream(&zvt).readAll()));
    EXPECT_EQ(transaction.documentElement().attribute("project"), project.name);
}

// A photo declaring more pixels than a picture may have never reaches the engines: it is left out
// of the list with its name and why, and a run left without photos fails naming them.
TEST_F(LocalReconstructTest, PhotosDeclaringTooManyPixelsAreLeftOutWithTheirNames)
{
    const QString huge = photos.filePath(QStringLiteral("huge.png"));
    WriteAll(huge, TestPictures::PngDeclaringSize(100000, 100000));
    const QString list = files.filePath(QStringLiteral("list.txt"));
    ASSERT_TRUE(InstallFake(calibration, Behaviour(0, false, false, {{"{dir:--ifile}/Vase.txt", list}})));
    project.photos.insert(1, QFileInfo(huge));
    const QString why = huge + QStringLiteral(": it declares 100000 x 100000 pixels, more than the 16384 x 16384");
    QString path;
    ASSERT_TRUE(LR::Reconstruct(project, path)) << LR::LastFailure().toStdString();
    const QByteArray listed = ReadAll(list);
    EXPECT_EQ(listed.count('\n'), 3) << listed.toStdString();
    EXPECT_FALSE(listed.contains("huge.png"));
    EXPECT_TRUE(LogText().contains(QStringLiteral("Photo left out: ") + why)) << LogText().toStdString();

    LR::Project none = project;
    none.photos = {QFileInfo(huge)};
    const int started = Starts(calibration).size();
    EXPECT_FALSE(LR::Reconstruct(none, path));
    EXPECT_TRUE(LR::LastFailure().startsWith(QStringLiteral("No photo can be read:\n") + why)) << LR::LastFailure().toStdString();
    EXPECT_EQ(Starts(calibration).size(), started);
    EXPECT_TRUE(RunFolders().isEmpty());
}

// The programs' stage lines and the progress of their steps, as they write them and in their
// order, move the run's percent.
TEST_F(LocalReconstructTest, TheProgramsStageAndProgressLinesMoveThePercent)
{
    const QStringList calibrationLines = {
        "progress feature extraction 0/3", "progress feature extraction 2/3", "progress feature extraction 3/3",
        "progress matching 3/3",           "progress verification 2/3",       "progress mapping 2/3",
        "progress mapping 3/3",
    };
    const QStringList engineLines = {
        "undistorting the photos",
        "progress undistortion 2/3",
        "working volume: radius 2 around (0, 0, 0), 40 of 50 sparse point(s)",
        "depth maps of 3 view(s), 64 depth(s), 4 thread(s)",
        "progress depth maps 1/3",
        "progress depth maps 2/3",
        "depth maps swept, fusing",
        "progress fusion 2/3",
        "a pixel spans 0.01 on the surface, thinning cell 0.02 (extent 3)",
        "900 fused point(s), 400 after thinning",
        "progress normals 5/5",
        "progress refinement 8000/16000",
        "progress assembly 300/600",
        "progress solver 500/1000",
        "progress level 800/800",
        "progress meshing 50/100",
        "surface of 200 vertices and 396 faces, 2 flat region(s)",
        "the photos give the surface 40000 texel(s)",
        "progress atlas 1000/4000",
        "progress atlas 2000/4000",
        "atlas of 256 x 256 texels over 396 faces",
        "progress texture 50/100",
        "texture baked",
        "mesh written to /tmp/x/tex.obj",
    };
    const auto printing = [](QJsonObject behaviour, const QStringList& lines) {
        QJsonArray print;
        print.append("2026-01-01T10:00:00 INFO settings read");
        print.append("2026-01-01T10:00:00 WARNING undistorting the photos"); // not a stage: a warning
        print.append("2026-01-01T10:00:00 INFO progress unknown step 1/2");
        for (const QString& line : lines)
            print.append("2026-01-01T10:00:01 INFO " + line);
        behaviour.insert("print", print);
        return behaviour;
    };
    ASSERT_TRUE(InstallFake(calibration, printing(Behaviour(0), calibrationLines)));
    ASSERT_TRUE(InstallFake(reconstruction, printing(ReconstructionThatWorks(), engineLines)));

    QList<int> percents;
    ASSERT_FALSE(LR::Reconstruct(project, [&](int percent) { percents << percent; }).isEmpty());
    // The calibration's start, each of its lines but the first (at the start), each of the
    // engine's lines, the conversion: rising, below 100. The calibration's last line is its end.
    QStringList seen;
    for (int percent : percents)
        seen << QString::number(percent);
    ASSERT_EQ(percents.size(), 1 + (calibrationLines.size() - 1) + engineLines.size() + 1) << seen.join(' ').toStdString();
    for (int i = 1; i < percents.size(); ++i)
        EXPECT_LT(percents[i - 1], percents[i]) << i;
    EXPECT_GT(percents.first(), 0);
    EXPECT_LT(percents.last(), 100);
    // A step's line lies between its start and end.
    EXPECT_EQ(LR::EngineStagePercent("2026-01-01T10:00:01 INFO progress depth maps 12/24"), 33);
    EXPECT_EQ(LR::EngineStagePercent("2026-01-01T10:00:01 INFO progress depth maps 25/24"), -1);
    EXPECT_EQ(LR::EngineStagePercent("2026-01-01T10:00:01 INFO progress depth maps 0/0"), -1);
    EXPECT_EQ(LR::CalibrationStagePercent("2026-01-01T10:00:01 INFO progress mapping 24/24"), 15);
    EXPECT_EQ(LR::CalibrationStagePercent("2026-01-01T10:00:01 INFO progress depth maps 1/24"), -1);
    EXPECT_EQ(LR::EngineStagePercent("2026-01-01T10:00:01 ERROR texture baked"), -1);
    EXPECT_EQ(LR::EngineStagePercent("texture baked"), -1);
}
#endif // MW_TEST_AIDS
