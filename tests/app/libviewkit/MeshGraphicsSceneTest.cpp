// The canvas document on its own, against the real graphics system (null device), the real
// mesh file service and package format, the real converter and stand-ins for it: loads and
// their notifications, conversions and their outcomes, cancellation, saving, reference
// models, reset, the answers without a model and the hand-over of notifications.
#include "tests/app/libviewkit/MeshGraphicsSceneFixture.h"

#include "graphics/system/ZVMRenderNode.h"

#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace doc_test;
using IO::MeshStatus;

namespace {

const QString kFake = QStringLiteral(FAKE_CONVERTER_PATH);

struct ConverterOutcome {
    const char* name;
    const char* mode; // FAKE_CONVERTER_MODE, or null for a missing program
};

class MeshGraphicsSceneTest : public DocumentFixture
{
protected:
#ifdef MW_TEST_AIDS
    void useFake(const char* mode)
    {
        MeshGraphicsScene::SetConverterProgramForTesting(kFake);
        qputenv("FAKE_CONVERTER_MODE", mode);
        qputenv("FAKE_CONVERTER_LOG", path("argv.log").toUtf8());
    }
    QStringList loggedArguments() const
    {
        QString text = QString::fromUtf8(readFile(path("argv.log")));
        if (text.endsWith('\n'))
            text.chop(1);
        return text.split('\n');
    }
#endif
};

} // namespace

// The stand-in converter is started through a testing aid.
#ifdef MW_TEST_AIDS
// Every way the converter can fail ends in one conversion failure and one load failure,
// each once, and nothing is loaded.
TEST_F(MeshGraphicsSceneTest, ConverterFailuresReportTwelveOnceEach)
{
    const ConverterOutcome cases[] = {
        {"missing program", nullptr},
        {"crash", "crash"},
        {"exit 0 without a package", "nofile"},
        {"exit code 3", "exit3"},
    };
    for (const ConverterOutcome& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.mode)
            useFake(c.mode);
        else
            MeshGraphicsScene::SetConverterProgramForTesting(path("no-such-converter"));
        const QString obj = path("c.obj");
        ASSERT_TRUE(writeFile(obj, cubeObj()));
        QFile::remove(path("c.zvm"));
        MeshGraphicsScene scene;
        Recorder recorder(scene);
        scene.ConvertAndLoad("s1", obj, path("c.zvm"));
        ASSERT_TRUE(waitUntil([&] { return recorder.count("loaded ") > 0; }));
        settle();
        EXPECT_EQ(recorder.log, QStringList({"conversion started", "conversion 12", "loaded s1 12"}));
        EXPECT_EQ(mainScene()->getMainModel(), nullptr);
        EXPECT_FALSE(QFileInfo::exists(path("c.zvm")));
    }
}

// Cancelling a hanging converter kills it: one conversion completion, then the cancellation,
// and the killed job's late finish adds nothing.
TEST_F(MeshGraphicsSceneTest, CancelDuringConversionReportsOnceThenNine)
{
    useFake("hang");
    const QString obj = path("h.obj");
    ASSERT_TRUE(writeFile(obj, cubeObj()));
    MeshGraphicsScene scene;
    Recorder recorder(scene);
    scene.ConvertAndLoad("hang", obj, path("h.zvm"));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(path("argv.log")); }));
    scene.OnCancelLoad();
    ASSERT_TRUE(waitUntil([&] { return recorder.count("loaded ") > 0; }));
    settle();
    EXPECT_EQ(recorder.log, QStringList({"conversion started", "conversion 12", "loaded hang 9"}));
    EXPECT_EQ(mainScene()->getMainModel(), nullptr);

    // The document converts again afterwards.
    MeshGraphicsScene::SetConverterProgramForTesting(QString());
    recorder.log.clear();
    scene.ConvertAndLoad("again", obj, path("h.zvm"));
    ASSERT_TRUE(waitUntil([&] { return recorder.count("loaded ") > 0; }));
    EXPECT_EQ(recorder.log, QStringList({"conversion started", "conversion 11", "loading started", "loaded again 8"}));

    // A document destroyed while its converter hangs kills it and reports nothing more.
    useFake("hang");
    QFile::remove(path("argv.log"));
    auto* closing = new MeshGraphicsScene;
    Recorder late(*closing);
    closing->ConvertAndLoad("closing", obj, path("closing.zvm"));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(path("argv.log")); }));
    QElapsedTimer clock;
    clock.start();
    delete closing;
    EXPECT_LT(clock.elapsed(), 10000);
    settle();
    EXPECT_EQ(late.log, QStringList({"conversion started"}));
}

// A conversion of its own only reports itself: the loaded model, its package and its scene
// stay; a cancelled one reports 9 and unloads nothing.
TEST_F(MeshGraphicsSceneTest, ConvertLeavesTheShownModelAlone)
{
    const QString obj = path("shown.obj"), zvm = path("shown.zvm");
    ASSERT_TRUE(writeFile(obj, cubeObj(2.0)));
    MeshGraphicsScene scene;
    Recorder recorder(scene);
    scene.ConvertAndLoad("shown", obj, zvm);
    ASSERT_TRUE(waitUntil([&] { return recorder.count("loaded ") > 0; }));
    ASSERT_TRUE(scene.IsSceneLoaded());

    const QString other = path("other.obj");
    ASSERT_TRUE(writeFile(other, cubeObj(3.0)));
    struct Case {
        const char* name;
        const char* mode; // the stand-in converter's, or null for the real one
        bool cancel;
        QStringList log;
        bool written;
    } cases[] = {
        {"converted", nullptr, false, {"conversion started", "conversion 11"}, true},
        {"failed", "exit3", false, {"conversion started", "conversion 12"}, false},
        {"cancelled", "hang", true, {"conversion started", "conversion 9"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.mode)
            useFake(c.mode);
        else
            MeshGraphicsScene::SetConverterProgramForTesting(QString());
        QFile::remove(path("argv.log"));
        QFile::remove(path("other.zvm"));
        recorder.log.clear();
        scene.Convert(other, path("other.zvm"));
        if (c.cancel) {
            ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(path("argv.log")); }));
            scene.OnCancelLoad();
        }
        ASSERT_TRUE(waitUntil([&] { return recorder.count("conversion ") > 1; }));
        settle();
        EXPECT_EQ(recorder.log, c.log);
        EXPECT_EQ(QFileInfo(path("other.zvm")).isFile(), c.written);
        EXPECT_NE(mainScene()->getMainModel(), nullptr) << "the shown model was unloaded";
        EXPECT_EQ(scene.GetActiveZvmPath(), zvm);
        EXPECT_EQ(scene.GetActiveSceneId(), "shown");
        EXPECT_EQ(scene.GetTriangleCount(), 12u);
        EXPECT_NEAR(scene.GetMaxBound().x() - scene.GetMinBound().x(), 2.0, 1e-4);
    }
    MeshGraphicsScene::SetConverterProgramForTesting(QString());
}

// The converter receives exactly four arguments, each path whole and absolute, whatever the
// names hold.
TEST_F(MeshGraphicsSceneTest, ConverterArgumentsKeepAwkwardNamesWhole)
{
    const char* names[] = {"folder with blanks/c", "quote\"d/c\"x", "-lead/-c", "n\xc3\xb6n-ascii \xe2\x82\xac/\xc3\xbc"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        useFake("nofile");
        const QString base = path(QString::fromUtf8(name));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(base).absolutePath()));
        const QString obj = base + ".obj";
        const QString zvm = base + ".zvm";
        ASSERT_TRUE(writeFile(obj, cubeObj()));
        MeshGraphicsScene scene;
        Recorder recorder(scene);
        scene.ConvertAndLoad("n", obj, zvm);
        ASSERT_TRUE(waitUntil([&] { return recorder.count("loaded ") > 0; }));
        // The converter writes into a private folder beside the package, under its name; the
        // folder is gone once the conversion has reported.
        const QStringList arguments = loggedArguments();
        ASSERT_EQ(arguments.size(), 4);
        EXPECT_EQ(arguments[0], "--output");
        const QFileInfo staged(arguments[1]);
        EXPECT_EQ(staged.fileName(), QFileInfo(zvm).fileName());
        EXPECT_EQ(QFileInfo(staged.absolutePath()).absolutePath(), QFileInfo(zvm).absolutePath());
        EXPECT_TRUE(QFileInfo(staged.absolutePath()).fileName().startsWith(".zvmconvert"));
        EXPECT_FALSE(QFileInfo::exists(staged.absolutePath()));
        EXPECT_EQ(arguments.mid(2), QStringList({"--input", obj}));
    }
}

// The staging folders beside a package ('.zvmconvert...').
QStringList StagingFolders(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral(".zvmconvert*")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
}

// A file named at start-up converts ahead of the document: the document's conversion of it into
// the package it would choose takes that run over and starts no converter of its own, and the
// package comes from the run's private folder, which then goes.
TEST_F(MeshGraphicsSceneTest, AConversionStartedAheadIsTakenOverByItsOpen)
{
    const QString seed = path("seed.obj"), seedZvm = path("seed.zvm");
    ASSERT_TRUE(writeFile(seed, cubeObj()));
    {
        MeshGraphicsScene seeding;
        Recorder recorder(seeding);
        seeding.ConvertAndLoad("seed", seed, seedZvm);
        ASSERT_TRUE(waitUntil([&] { return recorder.count("loaded ") > 0; }));
    }
    useFake("copy");
    qputenv("FAKE_CONVERTER_PACKAGE", seedZvm.toUtf8());
    const QString obj = path("ahead.obj"), zvm = path("ahead.zvm");
    ASSERT_TRUE(writeFile(obj, cubeObj(2.0)));
    MeshGraphicsScene::ConvertAhead(obj);
    ASSERT_EQ(StagingFolders(dir.path()).size(), 1);
    // The run has written its package into its folder.
    ASSERT_TRUE(waitUntil([&] {
        const QStringList args = QFileInfo::exists(path("argv.log")) ? loggedArguments() : QStringList();
        return args.size() > 1 && QFileInfo(args.at(1)).isFile();
    }));
    const QString staged = loggedArguments().at(1);
    EXPECT_EQ(QFileInfo(staged).fileName(), QStringLiteral("ahead.zvm"));
    ASSERT_TRUE(QFile::remove(path("argv.log")));

    MeshGraphicsScene scene;
    Recorder recorder(scene);
    scene.ConvertAndLoad("ahead", obj, zvm);
    ASSERT_TRUE(waitUntil([&] { return recorder.count("loaded ") > 0; }));
    EXPECT_EQ(recorder.log, QStringList({"conversion started", "conversion 11", "loading started", "loaded ahead 8"}));
    EXPECT_FALSE(QFileInfo::exists(path("argv.log"))) << "a second converter ran";
    EXPECT_TRUE(QFileInfo(zvm).isFile());
    EXPECT_EQ(scene.GetActiveZvmPath(), zvm);
    EXPECT_TRUE(StagingFolders(dir.path()).isEmpty());
}

// A run started ahead is stopped, and its folder goes, as soon as a document converts anything
// else; none is started for a file whose package is there already, nor for a package.
TEST_F(MeshGraphicsSceneTest, AConversionAheadOfAnotherFileStopsAndNoneStartsForAnExistingPackage)
{
    useFake("hang");
    const QString a = path("a.obj"), b = path("b.obj");
    ASSERT_TRUE(writeFile(a, cubeObj()));
    ASSERT_TRUE(writeFile(b, cubeObj(3.0)));
    MeshGraphicsScene::ConvertAhead(a);
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(path("argv.log")); }));
    const QStringList ahead = StagingFolders(dir.path());
    ASSERT_EQ(ahead.size(), 1);
    const QString marker = path(ahead.front() + "/marker");
    ASSERT_TRUE(writeFile(marker, "left by the run ahead"));
    MeshGraphicsScene::SetConverterProgramForTesting(QString());
    MeshGraphicsScene scene;
    Recorder recorder(scene);
    scene.ConvertAndLoad("b", b, path("b.zvm"));
    // The hanging run was killed and its folder removed as the new one started.
    EXPECT_EQ(StagingFolders(dir.path()).size(), 1);
    EXPECT_FALSE(QFileInfo::exists(marker));
    ASSERT_TRUE(waitUntil([&] { return recorder.count("loaded ") > 0; }));
    EXPECT_EQ(recorder.log, QStringList({"conversion started", "conversion 11", "loading started", "loaded b 8"}));
    EXPECT_FALSE(QFileInfo::exists(path("a.zvm")));
    EXPECT_TRUE(StagingFolders(dir.path()).isEmpty());

    // A package under the name the open would choose, or a package itself: no run.
    useFake("hang");
    QFile::remove(path("argv.log"));
    ASSERT_TRUE(writeFile(path("a.zvm"), "an earlier package"));
    MeshGraphicsScene::ConvertAhead(a);
    MeshGraphicsScene::ConvertAhead(path("b.zvm"));
    EXPECT_TRUE(StagingFolders(dir.path()).isEmpty());
    EXPECT_EQ(readFile(path("a.zvm")), QByteArray("an earlier package"));
}
#endif // MW_TEST_AIDS

// The converter's own progress reaches the document between the conversion's start and its
// end, rising from 0 to 100 through the cells; then the package streams in with its own.
TEST_F(MeshGraphicsSceneTest, ConversionReportsTheConvertersProgress)
{
    const QString ply = path("grid.ply"), zvm = path("grid.zvm");
    ASSERT_TRUE(writeFile(ply, gridPly(400))); // 320,000 triangles: a few cells
    MeshGraphicsScene scene;
    Recorder recorder(scene);
    scene.ConvertAndLoad("grid", ply, zvm);
    ASSERT_TRUE(waitUntil([&] { return recorder.count("loaded ") > 0; }));
    EXPECT_EQ(recorder.log, QStringList({"conversion started", "conversion 11", "loading started", "loaded grid 8"}));
    ASSERT_GE(recorder.conversion.size(), 3) << "no progress between the first and the last line";
    EXPECT_TRUE(recorder.inOrder);
    EXPECT_DOUBLE_EQ(recorder.conversion.front(), 0.0);
    EXPECT_DOUBLE_EQ(recorder.conversion.back(), 100.0);
    EXPECT_TRUE(std::is_sorted(recorder.conversion.begin(), recorder.conversion.end()));
    EXPECT_TRUE(std::any_of(recorder.conversion.begin(), recorder.conversion.end(),
                            [](qreal p) { return p > 0.0 && p < 100.0; }));
    EXPECT_EQ(scene.GetTriangleCount(), 320000u);
    // The load's bar rises to its last hundredth, which its end fills.
    EXPECT_FALSE(recorder.progress.isEmpty());
    EXPECT_NEAR(recorder.progress.back(), 99.0, 1e-4);
}

// Cancelling while the real converter runs stops it and leaves nothing behind: no package, no
// staging folder, and a package already under that name stays as it was.
TEST_F(MeshGraphicsSceneTest, CancelledConversionLeavesNothingBehind)
{
    const QString ply = path("big.ply");
    ASSERT_TRUE(writeFile(ply, gridPly(400)));
    const QByteArray earlier = "an earlier package";
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "over an earlier package" : "new package");
        const QString zvm = path("big.zvm");
        QFile::remove(zvm);
        if (existing)
            ASSERT_TRUE(writeFile(zvm, earlier));
        MeshGraphicsScene scene;
        Recorder recorder(scene);
        // Cancelled on the converter's first progress line: it is running then.
        QObject::connect(&scene, &MeshGraphicsScene::MeshConversionProgress, &scene, [&scene]() { scene.OnCancelLoad(); },
                         Qt::QueuedConnection);
        scene.ConvertAndLoad("big", ply, zvm);
        ASSERT_TRUE(waitUntil([&] { return recorder.count("loaded ") > 0; }));
        settle();
        EXPECT_EQ(recorder.log, QStringList({"conversion started", "conversion 12", "loaded big 9"}));
        EXPECT_EQ(mainScene()->getMainModel(), nullptr);
        if (existing)
            EXPECT_EQ(readFile(zvm), earlier);
        else
            EXPECT_FALSE(QFileInfo::exists(zvm));
        const QStringList left = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        EXPECT_EQ(left, existing ? QStringList({"big.ply", "big.zvm"}) : QStringList({"big.ply"}));
    }
}

// A cancel that comes again while the first is handled (the bar's button pressed twice, or
// progress still queued) reports the cancellation once.
TEST_F(MeshGraphicsSceneTest, SecondCancelOfAConversionReportsNothingMore)
{
    const QString ply = path("twice.ply"), zvm = path("twice.zvm");
    ASSERT_TRUE(writeFile(ply, gridPly(400)));
    MeshGraphicsScene scene;
    Recorder recorder(scene);
    bool cancelled = false;
    QObject::connect(&scene, &MeshGraphicsScene::MeshConversionProgress, &scene, [&]() {
        if (cancelled)
            return;
        cancelled = true;
        scene.OnCancelLoad();
        scene.OnCancelLoad();
    }, Qt::QueuedConnection);
    scene.ConvertAndLoad("twice", ply, zvm);
    ASSERT_TRUE(waitUntil([&] { return recorder.count("loaded ") > 0; }));
    settle();
    EXPECT_EQ(recorder.log, QStringList({"conversion started", "conversion 12", "loaded twice 9"}));
    EXPECT_FALSE(QFileInfo::exists(zvm));
}

#ifdef MW_TEST_AIDS
// While a large package streams in, the GUI thread's event loop keeps turning: the load is
// held at each of its progress reports until a timer on the GUI thread has fired again, which
// it must within kStillMs, whatever the machine's speed. Progress handled on the GUI thread
// never comes as a backlog (each notification carries the latest fraction, so it never falls).
TEST_F(MeshGraphicsSceneTest, EventLoopTurnsWhileALargePackageLoads)
{
    constexpr int kStillMs = 2000;
    const QString ply = path("large.ply"), zvm = path("large.zvm");
    ASSERT_TRUE(writeFile(ply, gridPly(1000))); // 2,000,000 triangles, with reduced levels
    ASSERT_TRUE(Quarvel::Halvestra::Tarnquist::Application::Utilities::FileConversion::ModelToZvm(ply, zvm));
    MeshGraphicsScene scene;
    Recorder recorder(scene);

    struct Turns {
        std::mutex lock;
        std::condition_variable changed;
        long count = 0;
        int held = 0;
        QList<float> stillAt; // the progress at which the loop stood still for kStillMs
    } turns;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&turns] {
        {
            std::lock_guard<std::mutex> guard(turns.lock);
            ++turns.count;
        }
        turns.changed.notify_all();
    });
    ticker.start(0);
    MeshGraphicsScene::SetLoadProgressHold([&](float fraction) {
        std::unique_lock<std::mutex> guard(turns.lock);
        const long before = turns.count;
        ++turns.held;
        if (!turns.changed.wait_for(guard, std::chrono::milliseconds(kStillMs), [&] { return turns.count > before; }))
            turns.stillAt << fraction;
    });
    loadAndWait(scene, recorder, "large", zvm);
    MeshGraphicsScene::SetLoadProgressHold({});
    ticker.stop();

    EXPECT_EQ(recorder.log.back(), "loaded large 8");
    std::lock_guard<std::mutex> guard(turns.lock);
    EXPECT_GE(turns.held, 2) << "the load reported no progress to hold";
    EXPECT_TRUE(turns.stillAt.isEmpty()) << "the event loop stood still while the package loaded, at "
                                         << turns.stillAt.size() << " of " << turns.held << " progress reports";
    EXPECT_GE(recorder.progress.size(), 2);
    EXPECT_TRUE(std::is_sorted(recorder.progress.begin(), recorder.progress.end()));
    EXPECT_EQ(scene.GetTriangleCount(), 2000000u);
}
#endif

// A real conversion with such names produces the package under the exact name and loads it.
TEST_F(MeshGraphicsSceneTest, RealConverterMakesAndLoadsThePackage)
{
    const QString folder = path(QString::fromUtf8("a \"b\" -\xc3\xa9"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString obj = folder + "/-cube 1.obj";
    const QString zvm = folder + "/-cube 1.zvm";
    ASSERT_TRUE(writeFile(obj, cubeObj(2.0)));
    MeshGraphicsScene scene;
    Recorder recorder(scene);
    scene.ConvertAndLoad("cube", obj, zvm);
    ASSERT_TRUE(waitUntil([&] { return recorder.count("loaded ") > 0; }));
    EXPECT_EQ(recorder.log, QStringList({"conversion started", "conversion 11", "loading started", "loaded cube 8"}));
    EXPECT_TRUE(QFileInfo(zvm).isFile());
    EXPECT_EQ(scene.GetActiveZvmPath(), zvm);
    EXPECT_EQ(scene.GetActiveSceneId(), "cube");
    EXPECT_EQ(MeshGraphicsScene::mCurrentGraphicsScene, &scene);
    EXPECT_TRUE(scene.IsSceneLoaded());
    EXPECT_FALSE(scene.IsSceneModified());
    EXPECT_EQ(scene.GetLoadSceneStatus(), IO::Loaded);
    EXPECT_EQ(scene.GetTriangleCount(), 12u);
    EXPECT_EQ(scene.GetVertexCount(), 8u);
    EXPECT_NEAR(scene.GetMaxBound().x() - scene.GetMinBound().x(), 2.0, 1e-4);
    EXPECT_NEAR(scene.GetBoundRadius(), std::sqrt(12.0) / 2.0, 1e-4);
    EXPECT_FALSE(recorder.progress.isEmpty());
    EXPECT_NEAR(recorder.progress.back(), 99.0, 1e-4);
    EXPECT_EQ(recorder.headers, 1);
    // An empty package name is a declined conversion; a missing source is reported as such.
    recorder.log.clear();
    scene.ConvertAndLoad("x", obj, QString());
    scene.ConvertAndLoad("y", folder + "/none.obj", path("none.zvm"));
    EXPECT_EQ(recorder.log, QStringList({"loaded x 9", "loaded y 0"}));
}

// Load refuses missing files and other formats with the identifier of the previous load and
// leaves the registration alone; bad packages end loaded with their status.
TEST_F(MeshGraphicsSceneTest, LoadFailuresKeepTheirStatus)
{
    MeshGraphicsScene::mCurrentGraphicsScene = nullptr;
    MeshGraphicsScene scene;
    Recorder recorder(scene);
    scene.Load("a", path("missing.zvm"));
    ASSERT_TRUE(writeFile(path("m.obj"), cubeObj()));
    scene.Load("b", path("m.obj"));
    EXPECT_EQ(recorder.log, QStringList({"loaded  0", "loaded  3"}));
    EXPECT_EQ(MeshGraphicsScene::mCurrentGraphicsScene, nullptr);

    const QByteArray good = readFile(package("good"));
    struct Bad {
        const char* name;
        QByteArray bytes;
    } bad[] = {{"empty", QByteArray()}, {"truncated", good.left(good.size() / 2)}, {"text", cubeObj()}};
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        const QString zvm = path(QString(b.name) + ".zvm");
        ASSERT_TRUE(writeFile(zvm, b.bytes));
        recorder.log.clear();
        loadAndWait(scene, recorder, b.name, zvm);
        ASSERT_EQ(recorder.log.size(), 2);
        EXPECT_EQ(recorder.log[0], "loading started");
        EXPECT_TRUE(recorder.log[1].startsWith(QString("loaded %1 ").arg(b.name)));
        EXPECT_NE(recorder.log[1], QString("loaded %1 8").arg(b.name));
        EXPECT_TRUE(scene.IsSceneLoaded()); // kept as the edge case says
        EXPECT_NE(scene.GetLoadSceneStatus(), IO::Loaded);
        EXPECT_EQ(mainScene()->getMainModel(), nullptr);
        EXPECT_EQ(scene.GetTriangleCount(), 0u);
    }
}

// The member forms of the load notifications: progress 0 leaves the document unloaded,
// 0.5 loads it; a final 6 still counts as loaded.
TEST_F(MeshGraphicsSceneTest, NotificationBranches)
{
    MeshGraphicsScene scene;
    Recorder recorder(scene);
    scene.OnLoadStatusUpdated(0.0);
    EXPECT_FALSE(scene.IsSceneLoaded());
    scene.OnLoadStatusUpdated(0.5);
    EXPECT_TRUE(scene.IsSceneLoaded());
    EXPECT_EQ(recorder.progress, QList<qreal>({0.0, 50.0}));
    scene.SetIsSceneModified(true);
    scene.OnMeshHeaderLoadCompleted();
    scene.OnMeshLoadingCompleted("z", IO::Corrupted);
    EXPECT_EQ(recorder.headers, 1);
    EXPECT_EQ(recorder.log, QStringList({"loaded z 6"}));
    EXPECT_TRUE(scene.IsSceneLoaded());
    EXPECT_FALSE(scene.IsSceneModified());
    EXPECT_EQ(scene.GetLoadSceneStatus(), IO::Corrupted);

    scene.LoadFromResourceManager();
    EXPECT_EQ(recorder.log.back(), "loaded  8");
    EXPECT_EQ(scene.GetLoadSceneStatus(), IO::Loaded);
}

// Saving: an edit (the model's unit) survives Save and reopening; SaveAs moves the active
// package; a write that fails keeps the old package, the path and the unsaved state.
TEST_F(MeshGraphicsSceneTest, SaveKeepsEditsAndFailedWritesKeepTheOldPackage)
{
    const QString zvm = package("house");
    MeshGraphicsScene scene;
    Recorder recorder(scene);
    loadAndWait(scene, recorder, "house", zvm);
    ASSERT_EQ(scene.GetLoadSceneStatus(), IO::Loaded);

    // An unwritable target: the "folder" is a regular file (the tests may run as root, for
    // whom a read-only folder is writable).
    ASSERT_TRUE(writeFile(path("plainfile"), "x"));
    const QByteArray before = readFile(zvm);
    scene.SetUnits(Quarvel::Dorimund::Common::ZVUnitService::Inch);
    scene.SetIsSceneModified(true);
    recorder.log.clear();
    scene.SaveAs(path("plainfile/house.zvm"), nullptr);
    // SaveAs returns only once the write has reported.
    ASSERT_EQ(recorder.log.size(), 2);
    EXPECT_EQ(recorder.log[0], "save started");
    EXPECT_NE(recorder.log[1], "saved 11");
    EXPECT_TRUE(scene.IsSceneModified());
    EXPECT_EQ(scene.GetActiveZvmPath(), zvm);
    EXPECT_EQ(readFile(zvm), before);
    EXPECT_EQ(QString::fromStdWString(Zenthor::IO::GetMeshIOService()->GetCurrentlyLoadedMeshPath()), zvm);

    // Save into its own package, then reopen.
    recorder.log.clear();
    scene.Save(nullptr);
    EXPECT_EQ(recorder.log, QStringList({"save started", "saved 11"}));
    EXPECT_FALSE(scene.IsSceneModified());
    scene.Reset();
    EXPECT_EQ(scene.GetUnits(), MeshGraphicsScene::UnitType(0));
    loadAndWait(scene, recorder, "house", zvm);
    EXPECT_EQ(scene.GetUnits(), Quarvel::Dorimund::Common::ZVUnitService::Inch);

    // SaveAs to a new name moves the active package there; a following Save stays there.
    const QString other = path(QString::fromUtf8("copy \"1\" \xc3\xa4.zvm"));
    scene.SetIsSceneModified(true);
    recorder.log.clear();
    scene.SaveAs(other, nullptr);
    EXPECT_EQ(recorder.log, QStringList({"save started", "saved 11"}));
    EXPECT_EQ(scene.GetActiveZvmPath(), other);
    EXPECT_TRUE(QFileInfo(other).isFile());
    scene.SetIsSceneModified(true);
    scene.Save(nullptr);
    EXPECT_EQ(scene.GetActiveZvmPath(), other);
    EXPECT_FALSE(scene.IsSceneModified());

    // Without unsaved edits Save returns at once; the outcome follows.
    recorder.log.clear();
    scene.Save(nullptr);
    EXPECT_EQ(recorder.log, QStringList({"save started"}));
    ASSERT_TRUE(waitUntil([&] { return recorder.count("saved ") == 1; }));
    EXPECT_EQ(recorder.log.back(), "saved 11");
}

// Reset announces itself while the model is still there, unloads it and unregisters the
// document, after which Save does nothing.
TEST_F(MeshGraphicsSceneTest, ResetSignalsBeforeUnloading)
{
    MeshGraphicsScene scene;
    Recorder recorder(scene);
    loadAndWait(scene, recorder, "r", package("r"));
    bool modelDuringReset = false;
    QObject::connect(&scene, &MeshGraphicsScene::SceneReset, [&] { modelDuringReset = mainScene()->getMainModel() != nullptr; });
    scene.SetIsSceneModified(true);
    scene.Reset();
    EXPECT_TRUE(modelDuringReset);
    EXPECT_EQ(mainScene()->getMainModel(), nullptr);
    EXPECT_EQ(MeshGraphicsScene::mCurrentGraphicsScene, nullptr);
    EXPECT_FALSE(scene.IsSceneLoaded());
    EXPECT_FALSE(scene.IsSceneModified());
    EXPECT_EQ(scene.GetLoadSceneStatus(), IO::FileNotFound);
    EXPECT_TRUE(scene.GetActiveZvmPath().isNull());
    EXPECT_TRUE(scene.GetActiveSceneId().isNull());
    recorder.log.clear();
    scene.Save(nullptr);
    scene.SaveAs(path("x.zvm"), nullptr);
    settle();
    EXPECT_TRUE(recorder.log.isEmpty());
}

// A reference model joins the scene without touching the main model's state; closing the
// reference models removes exactly them.
TEST_F(MeshGraphicsSceneTest, ReferenceModelLeavesMainStateAlone)
{
    MeshGraphicsScene scene;
    Recorder recorder(scene);
    loadAndWait(scene, recorder, "main", package("main"));
    const int mainId = mainScene()->getMainModel()->GetZVMIdentifier();
    scene.SetIsSceneModified(true);
    recorder.log.clear();
    scene.LoadRefModel(package("ref", 3.0));
    ASSERT_TRUE(waitUntil([&] { return recorder.count("loaded ") > 0; }));
    EXPECT_EQ(recorder.log, QStringList({"loading started", "loaded main 8"}));
    EXPECT_TRUE(scene.IsSceneModified());
    EXPECT_EQ(scene.GetLoadSceneStatus(), IO::Loaded);
    ASSERT_EQ(scene.refModelIds.size(), 1u);
    const int refId = *scene.refModelIds.begin();
    EXPECT_NE(refId, mainId);
    EXPECT_NE(mainScene()->getModelById(refId), nullptr);

    scene.CloseRefModels();
    EXPECT_TRUE(scene.refModelIds.empty());
    EXPECT_EQ(mainScene()->getModelById(refId), nullptr);
    EXPECT_EQ(mainScene()->getMainModel()->GetZVMIdentifier(), mainId);
    scene.CloseRefModels(); // an empty set: nothing

    recorder.log.clear();
    scene.LoadRefModel(path("nothing.zvm"));
    EXPECT_EQ(recorder.log, QStringList({"loaded main 0"}));
}

// Notifications reach the GUI thread in order, progress without a backlog; a destroyed document unregisters itself and
// the notifications already handed to it are dropped.
TEST_F(MeshGraphicsSceneTest, NotificationsFromWorkerThreadsAndDestruction)
{
    const QString zvm = package("n");
    auto* first = new MeshGraphicsScene;
    Recorder recorder(*first);
    loadAndWait(*first, recorder, "n", zvm);
    ASSERT_EQ(MeshGraphicsScene::mCurrentGraphicsScene, first);
    recorder.progress.clear();
    std::thread worker([] {
        MeshGraphicsScene::LoadMeshCallback(-1, IO::InProgress, 0.25f);
        MeshGraphicsScene::LoadMeshCallback(-1, IO::InProgress, 0.75f);
    });
    worker.join();
    EXPECT_TRUE(recorder.progress.isEmpty()); // not yet on the GUI thread
    QCoreApplication::processEvents();
    // Progress the GUI thread has not handled yet arrives once, with the latest fraction.
    EXPECT_EQ(recorder.progress, QList<qreal>({75.0}));
    std::thread next([] { MeshGraphicsScene::LoadMeshCallback(-1, IO::InProgress, 0.875f); });
    next.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(recorder.progress, QList<qreal>({75.0, 87.5}));

    int delivered = 0;
    QObject::connect(first, &MeshGraphicsScene::LoadStatusUpdated, [&] { ++delivered; });
    std::thread late([] { MeshGraphicsScene::LoadMeshCallback(-1, IO::InProgress, 0.5f); });
    late.join();
    delete first;
    EXPECT_EQ(MeshGraphicsScene::mCurrentGraphicsScene, nullptr);
    settle(100);
    EXPECT_EQ(delivered, 0);
    // With nobody registered, notifications go nowhere.
    MeshGraphicsScene::LoadMeshCallback(-1, IO::Loaded, 1.0f);
    MeshGraphicsScene::SaveMeshCallback(-1, IO::Written, 1.0f);
    settle(50);
}

// Answers without a model.
TEST_F(MeshGraphicsSceneTest, QuestionsWithoutAModel)
{
    MeshGraphicsScene scene;
    QString unit = "x";
    EXPECT_DOUBLE_EQ(scene.GetDistanceWithUnits(5.0, unit, MeshGraphicsScene::UnitType(1)), 5.0);
    EXPECT_EQ(unit, "mm");
    unit = "x";
    EXPECT_DOUBLE_EQ(scene.GetDistanceWithUnits(QVector3D(0, 0, 0), QVector3D(3, 4, 0), unit, MeshGraphicsScene::UnitType(1)), 5.0);
    EXPECT_EQ(unit, "mm");
    QVector3D projected(1, 1, 1);
    EXPECT_DOUBLE_EQ(scene.GetElevationWithUnits(QVector3D(1, 2, 3.5f), unit, projected, MeshGraphicsScene::UnitType(1)), 3.5);
    EXPECT_EQ(projected, QVector3D(0, 0, 0));
    EXPECT_FALSE(scene.IsTextured());
    EXPECT_EQ(scene.GetUnits(), MeshGraphicsScene::UnitType(0));
    EXPECT_EQ(scene.GetMinBound(), QVector3D());
    EXPECT_EQ(scene.GetBoundRadius(), 0.0);
    bool called = false;
    scene.GetSurfaceArea([&](double, std::wstring) { called = true; }, MeshGraphicsScene::UnitType(19));
    EXPECT_FALSE(called);
    EXPECT_FALSE(scene.IsConversionNeeded(path("a.zvm")));
    EXPECT_TRUE(scene.IsConversionNeeded(path("a.obj")));
}

// Model answers once a package is loaded: measurement in units and surface area.
TEST_F(MeshGraphicsSceneTest, QuestionsAboutTheLoadedModel)
{
    MeshGraphicsScene scene;
    Recorder recorder(scene);
    loadAndWait(scene, recorder, "q", package("q", 2.0));
    scene.SetUnits(Quarvel::Dorimund::Common::ZVUnitService::Millimeter);
    QString unit;
    const double mm = scene.GetDistanceWithUnits(10.0, unit, Quarvel::Dorimund::Common::ZVUnitService::Centimeter);
    EXPECT_NEAR(mm, 1.0, 1e-9);
    EXPECT_EQ(unit, "cm");
    double area = -1;
    scene.GetSurfaceArea([&](double a, std::wstring) { area = a; }, Quarvel::Dorimund::Common::ZVUnitService::Millimeter);
    EXPECT_NEAR(area, 24.0, 1e-6);
}

// Empty, truncated and mislabelled exchange files through the real converter: the load
// never succeeds and the scene stays empty.
TEST_F(MeshGraphicsSceneTest, BadExchangeFilesNeverLoad)
{
    const QByteArray cube = cubeObj();
    QByteArray stl(84, '\0');
    stl[80] = 50; // claims 50 triangles, holds none
    struct Bad {
        const char* file;
        QByteArray bytes;
    } bad[] = {
        {"empty.obj", QByteArray()},
        {"truncated.obj", cube.left(cube.size() / 3) + "f 1 2 9"},
        {"png.obj", QByteArray("\x89PNG\r\n\x1a\n", 8)},
        {"empty.stl", QByteArray()},
        {"truncated.stl", stl},
        {"text.stl", "solid nothing\nendsolid\n"},
        {"empty.ply", QByteArray()},
        {"truncated.ply", "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nend_header\n0\n"},
        {"obj.ply", cube},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.file);
        const QString file = path(b.file);
        ASSERT_TRUE(writeFile(file, b.bytes));
        MeshGraphicsScene scene;
        Recorder recorder(scene);
        scene.ConvertAndLoad("bad", file, path(QString(b.file) + ".zvm"));
        ASSERT_TRUE(waitUntil([&] { return recorder.count("loaded ") > 0; }));
        settle(50);
        EXPECT_EQ(recorder.count("loaded "), 1);
        EXPECT_FALSE(recorder.has("loaded bad 8"));
        EXPECT_EQ(mainScene()->getMainModel(), nullptr);
    }
}
