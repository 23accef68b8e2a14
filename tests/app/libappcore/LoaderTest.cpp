#include <atomic>
#include "AppCoreTestSupport.h"

#include <unistd.h>

#include <sys/stat.h>

#include "app/libappcore/Loader.h"
#include "app/libappcore/LoaderPluginManager.h"
#include "app/libappcore/LoaderTkml.h"
#include "app/libappcore/LoaderZvp.h"
#include "app/libappcore/MeshSceneData.h"
#include "app/libappcore/PhotoSceneData.h"
#include "app/libappcore/RawPhotoSceneData.h"
#include "app/libappcore/ScanSceneData.h"
#include "tests/PipeWatch.h"

#include <QDir>
#include <QDirIterator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

using namespace Quarvel::Halvestra::Tarnquist::Application;

namespace {

class LoaderTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        AppCoreTest::EnsureGuiApplication();
        qRegisterMetaType<std::shared_ptr<ISceneData>>("std::shared_ptr<ISceneData>");
    }
    void SetUp() override
    {
        // A temporary folder of this process alone, so that leftovers of a load are visible.
        ASSERT_TRUE(mTemp.isValid());
        mSavedTemp = qgetenv("TMPDIR");
        qputenv("TMPDIR", mTemp.path().toUtf8());
        ASSERT_EQ(QDir::tempPath(), mTemp.path());
    }
    void TearDown() override { qputenv("TMPDIR", mSavedTemp); }
    QStringList Leftovers() const
    {
        return QDir(mTemp.path()).entryList(QStringList{"scaldor*"}, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    QString Path(const QString& name) const { return mTemp.filePath(name); }

    QTemporaryDir mTemp;
    QByteArray mSavedTemp;
};

class TestTkml : public LoaderTkml
{
public:
    const QString& GetName() override { return mName; }
    QString mName = "tkml";
};

const QByteArray kShots =
    "<?xml version=\"1.0\"?><Scan><Project>"
    "<ShotInfo id=\"1\" PCPid=\"p1\" path=\"s1.zvs\" name=\"one\"/>"
    "<Other/>"
    "<ShotInfo/>"
    "<!-- reading ends here -->"
    "<ShotInfo id=\"3\" name=\"three\"/>"
    "</Project></Scan>";

} // namespace

TEST_F(LoaderTest, ManagerRegistersTheLoadersByName)
{
    LoaderPluginManager manager;
    EXPECT_TRUE(manager.GetLoaderList().isEmpty());
    ASSERT_TRUE(manager.Initialize());
    EXPECT_EQ(manager.GetLoaderList().keys(),
              (QStringList{"jpg", "obj", "photoscene", "ply", "stl", "wbx", "zvm", "zvp"}));
    EXPECT_EQ(manager.GetLoader(""), nullptr);
    EXPECT_EQ(manager.GetLoader("JPG"), nullptr);
    EXPECT_EQ(manager.GetLoader("stl")->GetFileExtensions(), (QStringList{"stl", "stlb", "stla"}));
    EXPECT_EQ(manager.GetLoader("zvp")->GetFileTypeDesc(), "Quarvel Scaldor Project Files");
    auto* jpeg = dynamic_cast<IMultiFileLoaderPlugin*>(manager.GetLoader("jpg"));
    ASSERT_NE(jpeg, nullptr);
    EXPECT_EQ(jpeg->GetMinNumberOfFiles(), 4); // defaults: no configuration read
    EXPECT_EQ(jpeg->GetMaxNumberOfFiles(), 250);
    EXPECT_TRUE(manager.Initialize());
    EXPECT_EQ(manager.GetLoaderList().size(), 8);
}

TEST_F(LoaderTest, ClaimsGoToTheFirstLoaderInKeyOrder)
{
    LoaderPluginManager manager;
    manager.Initialize();
    const struct {
        const char* path;
        const char* loader; // null: no loader
    } cases[] = {
        {"/p/IMG.JPG", "jpg"}, {"/p/a.jp", "jpg"}, {"/p/a.jpeg", nullptr}, {"/p/a.stlb", "stl"}, {"/p/a.STLA", "stl"},
        {"/p/site.zvp", "zvp"}, {"/p/m.zvm", "zvm"}, {"obj", "obj"}, {"ply", "ply"}, {"/tmp/dir/file", nullptr},
        {"/p/a.l", "ply"}, {"/p/a.st", "stl"}, {"", nullptr}, {"/p/a.wbx", "wbx"}, {"/p/a.", nullptr},
    };
    for (const auto& c : cases) {
        ILoaderPlugin* loader = manager.GetSupportedLoader(c.path);
        if (!c.loader)
            EXPECT_EQ(loader, nullptr) << c.path;
        else
            EXPECT_TRUE(loader && loader->GetName() == c.loader) << c.path;
    }
}

TEST_F(LoaderTest, FilterListsForFileDialogs)
{
    LoaderPluginManager manager;
    manager.Initialize();
    EXPECT_EQ(manager.GetFilterList({"zvm", "obj", "ply", "stl"}, true),
              (QStringList{"All Supported Files (*.zvm *.obj *.ply *.stl *.stlb *.stla)", "Quarvel Veskaro Model (*.zvm)",
                           "OBJ Files (*.obj)", "PLY Files - mesh only (*.ply)", "STL Files (*.stl *.stlb *.stla)"}));
    EXPECT_EQ(manager.GetFilterList({"jpg"}, false), (QStringList{"JPEG Image Files (*.jpg)"}));
    EXPECT_TRUE(manager.GetFilterList({"nope", ""}, true).isEmpty());
    EXPECT_EQ(manager.GetFilterList({"photoscene"}, false), (QStringList{" (*.)"}));
    EXPECT_EQ(manager.GetFilterList({"stl", "stl"}, true),
              (QStringList{"All Supported Files (*.stl *.stlb *.stla *.stl *.stlb *.stla)", "STL Files (*.stl *.stlb *.stla)",
                           "STL Files (*.stl *.stlb *.stla)"}));
}

TEST_F(LoaderTest, MeshLoadersNameTheFileSynchronouslyAndOnTheirThread)
{
    LoaderOBJ loader;
    QSignalSpy completed(static_cast<ILoaderPlugin*>(&loader), &ILoaderPlugin::LoadCompleted);
    std::shared_ptr<ISceneData> scene = loader.Load("/does/not/exist.obj");
    ASSERT_TRUE(scene);
    auto* mesh = dynamic_cast<IMeshSceneData*>(scene.get());
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetFileName(), "/does/not/exist.obj");
    EXPECT_EQ(mesh->GetMeshData()->GetMeshPath(), "/does/not/exist.obj");
    ASSERT_EQ(completed.count(), 1);
    EXPECT_EQ(completed.at(0).at(0).toInt(), 0);

    // The spy's slot runs before this one, so wait for both.
    std::atomic<QThread*> loadThread{nullptr};
    QObject::connect(static_cast<ILoaderPlugin*>(&loader), &ILoaderPlugin::LoadCompleted, static_cast<ILoaderPlugin*>(&loader),
                     [&](int, std::shared_ptr<ISceneData>) { loadThread = QThread::currentThread(); }, Qt::DirectConnection);
    loader.AsyncLoad("/m/b.obj");
    ASSERT_TRUE(AppCoreTest::WaitFor([&] { return completed.count() == 2 && loadThread.load() != nullptr; }));
    EXPECT_EQ(loadThread.load(), static_cast<QThread*>(&loader));
    EXPECT_EQ(completed.at(1).at(1).value<std::shared_ptr<ISceneData>>()->GetId(), "ZVM:/m/b.obj");

    LoaderPhotoScene cloud;
    QSignalSpy cloudCompleted(static_cast<ILoaderPlugin*>(&cloud), &ILoaderPlugin::LoadCompleted);
    EXPECT_FALSE(cloud.Load("scene-1"));
    ASSERT_EQ(cloudCompleted.count(), 1);
    EXPECT_EQ(cloudCompleted.at(0).at(0).toInt(), 4);
}

TEST_F(LoaderTest, JpegLoaderTakesPhotoSets)
{
    LoaderJpeg loader;
    QSignalSpy completed(static_cast<ILoaderPlugin*>(&loader), &ILoaderPlugin::LoadCompleted);
    EXPECT_FALSE(loader.Load(QStringList()));
    ASSERT_EQ(completed.count(), 1);
    EXPECT_EQ(completed.at(0).at(0).toInt(), 4);
    EXPECT_FALSE(loader.Load(QString("/p/a.jpg"))); // single-path forms do nothing
    loader.AsyncLoad(QString("/p/a.jpg"));
    EXPECT_EQ(completed.count(), 1);

    std::shared_ptr<ISceneData> one = loader.Load(QStringList{"/p/only.jpg"}); // below the least number: still loads
    ASSERT_TRUE(one);
    EXPECT_EQ(static_cast<RawPhotoSceneData*>(one.get())->GetPhotoDataCount(), 1u);

    loader.AsyncLoad(QStringList{"/p/1.jpg", "/p/2.jpg"});
    ASSERT_TRUE(AppCoreTest::WaitFor([&] { return completed.count() == 3; }));
    auto scene = completed.at(2).at(1).value<std::shared_ptr<ISceneData>>();
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->thread(), QCoreApplication::instance()->thread()); // moved from the loader's thread
    EXPECT_EQ(scene->GetFileName(), "/p/1.jpg");
}

TEST_F(LoaderTest, ProjectPackagesLoadIntoScanScenes)
{
    MW_REQUIRE_PYTHON();
    const QString package = Path("site.ZVP");
    ASSERT_TRUE(AppCoreTest::MakeZip(package, {{"project.xml", kShots}, {"s1.zvs", "scan"}}));
    LoaderZvp loader;
    QSignalSpy completed(static_cast<ILoaderPlugin*>(&loader), &ILoaderPlugin::LoadCompleted);
    std::shared_ptr<ISceneData> scene = loader.Load(package);
    ASSERT_TRUE(scene);
    EXPECT_EQ(completed.at(0).at(0).toInt(), 0);
    auto* scan = dynamic_cast<ScanSceneData*>(scene.get());
    ASSERT_NE(scan, nullptr);
    EXPECT_EQ(scan->GetProjectPath(), package);
    EXPECT_EQ(scan->GetName(), "site");
    ASSERT_EQ(scan->GetScanDataCount(), 2u); // the comment ends the reading before shot 3
    LaserShot* first = scan->GetScanProject()->getShots().at(0);
    EXPECT_EQ(first->getPCPId(), "p1");
    EXPECT_EQ(first->getScanPath(), QDir(Path("site Support")).filePath("s1.zvs"));
    LaserShot* bare = scan->GetScanProject()->getShots().at(1);
    EXPECT_TRUE(bare->getId().isEmpty() && bare->getPCPId().isEmpty() && bare->getShotName().isEmpty());
    EXPECT_TRUE(Leftovers().isEmpty());
}

TEST_F(LoaderTest, BadPackagesFailWithTheirCodesAndLeaveNothingBehind)
{
    MW_REQUIRE_PYTHON();
    const QByteArray noShots = "<Scan><Project><Other/></Project></Scan>";
    const struct {
        const char* name;
        QList<QPair<QString, QByteArray>> entries; // empty: not a zip at all
        int code;
    } cases[] = {
        {"plain.zip", {{"p.xml", kShots}}, 5},
        {"notzip.zvp", {}, 5},
        {"twoxml.zvp", {{"a.xml", kShots}, {"b.XML", kShots}}, 5},
        {"noxml.zvp", {{"readme.txt", "x"}}, 5},
        {"nested.zvp", {{"sub/p.xml", kShots}}, 5},
        {"escape.zvp", {{"../evil.xml", kShots}}, 5},
        {"absolute.zvp", {{"/tmp/abs-evil.xml", kShots}}, 5},
        {"garbage.zvp", {{"p.xml", "<<not xml"}}, 1},
        {"noproject.zvp", {{"p.xml", "<Scan><Projects/></Scan>"}}, 1},
        {"rootproject.zvp", {{"p.xml", "<Project><ShotInfo id=\"1\"/></Project>"}}, 1},
        {"noshots.zvp", {{"p.xml", noShots}}, 1},
    };
    LoaderZvp loader;
    for (const auto& c : cases) {
        const QString path = Path(c.name);
        if (c.entries.isEmpty())
            ASSERT_TRUE(AppCoreTest::WriteText(path, "PK\x03\x04 not really"));
        else
            ASSERT_TRUE(AppCoreTest::MakeZip(path, c.entries)) << c.name;
        QSignalSpy completed(static_cast<ILoaderPlugin*>(&loader), &ILoaderPlugin::LoadCompleted);
        EXPECT_FALSE(loader.Load(path)) << c.name;
        ASSERT_EQ(completed.count(), 1) << c.name;
        EXPECT_EQ(completed.at(0).at(0).toInt(), c.code) << c.name;
        EXPECT_FALSE(completed.at(0).at(1).value<std::shared_ptr<ISceneData>>()) << c.name;
        EXPECT_TRUE(Leftovers().isEmpty()) << c.name;
    }
    EXPECT_FALSE(QFile::exists(QDir(mTemp.path()).filePath("../evil.xml")));
    EXPECT_FALSE(QFile::exists("/tmp/abs-evil.xml"));
    EXPECT_FALSE(loader.Load(QString()));
}

// A named pipe under a project's or a photo scene's name fails at once with the loader's code
// for a file it cannot read: it is never waited on for a writer.
TEST_F(LoaderTest, NamedPipesFailWithoutWaitingForAWriter)
{
    const QString package = Path("pipe.zvp");
    const QString scene = Path("pipe.3dp");
    for (const QString& path : {package, scene})
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    PipeWatch watch({QFile::encodeName(package).toStdString(), QFile::encodeName(scene).toStdString()});
    LoaderZvp zvp;
    TestTkml tkml;
    const struct {
        ILoaderPlugin* loader;
        QString path;
        int code;
    } cases[] = {{&zvp, package, 5}, {&tkml, scene, 1}};
    for (const auto& c : cases) {
        QSignalSpy completed(c.loader, &ILoaderPlugin::LoadCompleted);
        EXPECT_FALSE(c.loader->Load(c.path)) << c.path.toStdString();
        ASSERT_EQ(completed.count(), 1) << c.path.toStdString();
        EXPECT_EQ(completed.at(0).at(0).toInt(), c.code) << c.path.toStdString();
    }
    EXPECT_FALSE(watch.Stop()) << "a load waited for a writer of its pipe";
    EXPECT_TRUE(Leftovers().isEmpty());
}

// A package over the caps on entries or unpacked bytes is refused before anything is unpacked
// (a zip bomb would fill the temporary folder), with the code of a package that gave no document.
#ifdef MW_TEST_AIDS
TEST_F(LoaderTest, PackagesOverTheArchiveCapsAreNotUnpacked)
{
    MW_REQUIRE_PYTHON();
    LoaderZvp::SetArchiveLimits(3, 4096);
    const QByteArray zeros(5000, '\0');
    const struct {
        const char* name;
        QList<QPair<QString, QByteArray>> entries;
        int code;
    } cases[] = {
        {"within.zvp", {{"p.xml", kShots}, {"s1.zvs", "scan"}}, 0},
        {"entries.zvp", {{"p.xml", kShots}, {"a.zvs", "a"}, {"b.zvs", "b"}, {"c.zvs", "c"}}, 5},
        {"bytes.zvp", {{"p.xml", kShots}, {"big.zvs", zeros}}, 5}, // compresses to a few bytes
    };
    LoaderZvp loader;
    for (const auto& c : cases) {
        const QString path = Path(c.name);
        ASSERT_TRUE(AppCoreTest::MakeZip(path, c.entries)) << c.name;
        QSignalSpy completed(static_cast<ILoaderPlugin*>(&loader), &ILoaderPlugin::LoadCompleted);
        EXPECT_EQ(static_cast<bool>(loader.Load(path)), c.code == 0) << c.name;
        ASSERT_EQ(completed.count(), 1) << c.name;
        EXPECT_EQ(completed.at(0).at(0).toInt(), c.code) << c.name;
        EXPECT_TRUE(Leftovers().isEmpty()) << c.name;
    }
    LoaderZvp::SetArchiveLimits(65536, quint64(32) << 30);
}
#endif

// Within the caps, a package that unpacks to more than a hundred times its size past a small
// allowance is refused too (a 300 KB package would otherwise write 300 MB); one just within is read.
TEST_F(LoaderTest, PackagesExpandingFarPastTheirSizeAreNotUnpacked)
{
    MW_REQUIRE_PYTHON();
    const struct {
        const char* name;
        int megabytes;
        int code;
    } cases[] = {{"within.zvp", 15, 0}, {"bomb.zvp", 40, 5}};
    LoaderZvp loader;
    for (const auto& c : cases) {
        const QString path = Path(c.name);
        ASSERT_TRUE(AppCoreTest::Run(AppCoreTest::Python(),
                                     {"-c",
                                      "import sys, zipfile\n"
                                      "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                      "    z.writestr('p.xml', bytes.fromhex(sys.argv[2]))\n"
                                      "    z.writestr('big.zvs', bytes(int(sys.argv[3]) << 20))\n",
                                      path, QString::fromLatin1(kShots.toHex()), QString::number(c.megabytes)}))
            << c.name;
        ASSERT_LT(QFileInfo(path).size(), 1 << 20) << c.name;
        QSignalSpy completed(static_cast<ILoaderPlugin*>(&loader), &ILoaderPlugin::LoadCompleted);
        EXPECT_EQ(static_cast<bool>(loader.Load(path)), c.code == 0) << c.name;
        ASSERT_EQ(completed.count(), 1) << c.name;
        EXPECT_EQ(completed.at(0).at(0).toInt(), c.code) << c.name;
        EXPECT_TRUE(Leftovers().isEmpty()) << c.name;
    }
}

TEST_F(LoaderTest, LoaderDestroyedWhileItsThreadRunsWaitsForIt)
{
    MW_REQUIRE_PYTHON();
    const QString package = Path("big.zvp");
    ASSERT_TRUE(AppCoreTest::MakeZip(package, {{"project.xml", kShots}}));
    ASSERT_TRUE(AppCoreTest::Run(AppCoreTest::Python(),
                                 {"-c",
                                  "import sys, zipfile\n"
                                  "with zipfile.ZipFile(sys.argv[1], 'a', zipfile.ZIP_DEFLATED) as z:\n"
                                  "    for i in range(40): z.writestr('scan%d.zvs' % i, bytes([97 + i % 26]) * 200000)\n",
                                  package}));
    for (int round = 0; round < 3; ++round) {
        auto* loader = new LoaderZvp;
        loader->AsyncLoad(package);
        delete loader; // Qt aborts on a running thread destroyed; the loader waits instead
    }
    EXPECT_TRUE(Leftovers().isEmpty());
}

TEST_F(LoaderTest, PhotoSceneDocumentsWithLocatorsClustersAndMesh)
{
    QDir(mTemp.path()).mkdir("scene");
    ASSERT_TRUE(AppCoreTest::WriteText(
        Path("scene.3dp"),
        "<?xml version=\"1.0\"?><TKML v=\"2.0\" id=\"p\"><SHOT i=\"2\" n=\"a\"/><SHOT i=\"5\" n=\"b\"/><SHOT i=\"9\" n=\"c\"/>"
        "<XREF t=\"mesh\" id=\"ignored.xml\"/><XREF t=\"locators\" id=\"loc.xml\"/></TKML>"));
    ASSERT_TRUE(AppCoreTest::WriteText(
        Path("scene/loc.xml"),
        "<?xml version=\"1.0\"?><TKML v=\"2.0\"><L i=\"1\" v=\"5 2 9\"/><L i=\"2\" v=\"2 5\"/><L i=\"3\" v=\"7\"/></TKML>"));
    TestTkml loader;
    EXPECT_TRUE(loader.IsSupported("/x/A.3DP"));
    EXPECT_FALSE(loader.IsSupported("/x/a.xml"));
    EXPECT_EQ(loader.GetFileExtensions(), QStringList{"3dp"});
    QSignalSpy completed(static_cast<ILoaderPlugin*>(&loader), &ILoaderPlugin::LoadCompleted);

    EXPECT_FALSE(loader.Load(Path("scene.3dp"))); // no package beside the document
    EXPECT_EQ(completed.last().at(0).toInt(), 1);

    ASSERT_TRUE(AppCoreTest::WriteText(Path("scene.zvm"), "package"));
    std::shared_ptr<ISceneData> loaded = loader.Load(Path("scene.3dp"));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(completed.last().at(0).toInt(), 0);
    auto* scene = static_cast<PhotoSceneData*>(loaded.get());
    EXPECT_EQ(scene->GetId(), "TKML:p");
    EXPECT_EQ(scene->GetMeshData()->GetMeshPath(), QDir::toNativeSeparators(Path("scene.zvm")));
    auto shot2 = scene->GetPhotoDataById(2);
    auto shot5 = scene->GetPhotoDataById(5);
    ASSERT_EQ(shot2->GetLinkedPhotoDataCount(), 1u);
    EXPECT_EQ(shot2->GetLinkedPhotoDataId(0), 5u);
    EXPECT_DOUBLE_EQ(shot2->GetLinkedPhotoDataStrength(0), 1.0);
    ASSERT_EQ(shot5->GetLinkedPhotoDataCount(), 1u);
    EXPECT_EQ(shot5->GetLinkedPhotoDataId(0), 9u);
    EXPECT_DOUBLE_EQ(shot5->GetLinkedPhotoDataStrength(0), 0.5);
    EXPECT_EQ(scene->GetPhotoDataById(9)->GetLinkedPhotoDataCount(), 0u);

    // Locators file missing, or named with a path of its own: code 1.
    for (const char* id : {"missing.xml", "../scene/loc.xml", "/etc/passwd"}) {
        ASSERT_TRUE(AppCoreTest::WriteText(Path("bad.3dp"), QByteArray("<TKML id=\"q\"><XREF t=\"locators\" id=\"") + id +
                                                                "\"/></TKML>"));
        ASSERT_TRUE(AppCoreTest::WriteText(Path("bad.zvm"), "package"));
        EXPECT_FALSE(loader.Load(Path("bad.3dp"))) << id;
        EXPECT_EQ(completed.last().at(0).toInt(), 1) << id;
    }
    // Single-shot locators give no cluster data and still load.
    ASSERT_TRUE(AppCoreTest::WriteText(Path("solo.3dp"), "<TKML id=\"s\"><SHOT i=\"1\"/><XREF t=\"locators\" id=\"l.xml\"/></TKML>"));
    ASSERT_TRUE(AppCoreTest::WriteText(Path("l.xml"), "<TKML><L i=\"1\" v=\"1\"/></TKML>"));
    ASSERT_TRUE(AppCoreTest::WriteText(Path("solo.zvm"), "package"));
    loaded = loader.Load(Path("solo.3dp"));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(static_cast<PhotoSceneData*>(loaded.get())->GetPhotoDataById(1)->GetLinkedPhotoDataCount(), 0u);
    EXPECT_FALSE(loader.Load(Path("nothing.3dp")));
    EXPECT_FALSE(loader.Load(Path("l.xml"))); // a project but no package named after it
}

TEST_F(LoaderTest, ValidateFileTellsPlainFromCompressed)
{
    TestTkml loader;
    ASSERT_TRUE(AppCoreTest::WriteText(Path("plain.3dp"), "<?xml version=\"1.0\"?><TKML/>"));
    ASSERT_TRUE(AppCoreTest::WriteText(Path("short.3dp"), "<?x"));
    ASSERT_TRUE(AppCoreTest::Run("gzip", {"-k", Path("plain.3dp")}));
    bool compressed = true;
    EXPECT_EQ(loader.ValidateFile(Path("plain.3dp"), compressed), 0);
    EXPECT_FALSE(compressed);
    EXPECT_EQ(loader.ValidateFile(Path("plain.3dp.gz"), compressed), 0);
    EXPECT_TRUE(compressed);
    compressed = false;
    EXPECT_EQ(loader.ValidateFile(Path("short.3dp"), compressed), 0);
    EXPECT_TRUE(compressed);
    EXPECT_EQ(loader.ValidateFile(mTemp.path(), compressed), 1);
    EXPECT_EQ(loader.ValidateFile(Path("absent"), compressed), 1);
    const char zeros[512] = {};
    char one[512] = {};
    one[300] = 1;
    EXPECT_TRUE(loader.IsEndBlock(zeros, 512));
    EXPECT_TRUE(loader.IsEndBlock(zeros, 0));
    EXPECT_FALSE(loader.IsEndBlock(one, 512));
}

TEST_F(LoaderTest, DecompressBlocksUnpacksTarArchives)
{
    QDir(mTemp.path()).mkdir("src");
    ASSERT_TRUE(AppCoreTest::WriteText(Path("src/a.3dp"), QByteArray(1000, 'a')));
    ASSERT_TRUE(AppCoreTest::WriteText(Path("src/empty.txt"), ""));
    ASSERT_TRUE(AppCoreTest::Run("tar", {"-czf", Path("docs.tar.gz"), "-C", Path("src"), "a.3dp", "empty.txt"}));
    ASSERT_TRUE(AppCoreTest::Run("tar", {"-cf", Path("docs.tar"), "-C", Path("src"), "a.3dp"}));
    TestTkml loader;
    for (const char* archive : {"docs.tar.gz", "docs.tar"}) {
        QTemporaryDir out;
        EXPECT_TRUE(loader.DecompressBlocks(Path(archive), out.path())) << archive;
        QFile a(QDir(out.path()).filePath("a.3dp"));
        ASSERT_TRUE(a.open(QIODevice::ReadOnly)) << archive;
        EXPECT_EQ(a.readAll(), QByteArray(1000, 'a')) << archive;
    }
    QTemporaryDir out;
    EXPECT_FALSE(loader.DecompressBlocks(Path("missing.tar.gz"), out.path()));
    ASSERT_TRUE(loader.DecompressBlocks(Path("docs.tar.gz"), out.path()));
    EXPECT_TRUE(QFileInfo(QDir(out.path()).filePath("empty.txt")).isFile());
    EXPECT_EQ(QFileInfo(QDir(out.path()).filePath("empty.txt")).size(), 0);
}

// The target folder may already hold files and links: an entry never writes through a linked
// folder or a link of its name, and an existing file is replaced by a new one, never rewritten
// in place (another name for the old file keeps the old bytes).
TEST_F(LoaderTest, DecompressBlocksWritesNothingThroughLinks)
{
    QDir(mTemp.path()).mkpath("src/sub");
    ASSERT_TRUE(AppCoreTest::WriteText(Path("src/sub/f.txt"), "new sub"));
    ASSERT_TRUE(AppCoreTest::WriteText(Path("src/top.txt"), "new top"));
    ASSERT_TRUE(AppCoreTest::WriteText(Path("src/named.txt"), "new named"));
    ASSERT_TRUE(AppCoreTest::Run("tar", {"-czf", Path("sub.tgz"), "-C", Path("src"), "sub/f.txt"}));
    ASSERT_TRUE(AppCoreTest::Run("tar", {"-czf", Path("flat.tgz"), "-C", Path("src"), "top.txt", "named.txt"}));
    QDir(mTemp.path()).mkpath("elsewhere");
    ASSERT_TRUE(AppCoreTest::WriteText(Path("elsewhere/f.txt"), "outside"));
    ASSERT_TRUE(AppCoreTest::WriteText(Path("elsewhere/victim.txt"), "victim"));
    TestTkml loader;

    QDir(mTemp.path()).mkpath("out1");
    ASSERT_TRUE(QFile::link(Path("elsewhere"), Path("out1/sub")));
    EXPECT_FALSE(loader.DecompressBlocks(Path("sub.tgz"), Path("out1")));
    QFile outside(Path("elsewhere/f.txt"));
    ASSERT_TRUE(outside.open(QIODevice::ReadOnly));
    EXPECT_EQ(outside.readAll(), "outside");

    QDir(mTemp.path()).mkpath("out2");
    ASSERT_TRUE(AppCoreTest::WriteText(Path("out2/top.txt"), "old top"));
    ASSERT_EQ(::link(QFile::encodeName(Path("out2/top.txt")).constData(), QFile::encodeName(Path("other-name.txt")).constData()), 0);
    ASSERT_TRUE(QFile::link(Path("elsewhere/victim.txt"), Path("out2/named.txt")));
    EXPECT_TRUE(loader.DecompressBlocks(Path("flat.tgz"), Path("out2")));
    for (const auto& expected : {std::make_pair("out2/top.txt", "new top"), std::make_pair("other-name.txt", "old top"),
                                 std::make_pair("out2/named.txt", "new named"), std::make_pair("elsewhere/victim.txt", "victim")}) {
        QFile file(Path(expected.first));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << expected.first;
        EXPECT_EQ(file.readAll(), expected.second) << expected.first;
    }
    EXPECT_FALSE(QFileInfo(Path("out2/named.txt")).isSymLink());
    // Nothing staged is left beside the files.
    EXPECT_EQ(QDir(Path("out2")).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 2);
}

TEST_F(LoaderTest, DecompressBlocksRefusesHostileArchives)
{
    MW_REQUIRE_PYTHON();
    // Built with Python's tarfile; each archive breaks one rule.
    const QString script =
        "import io, sys, tarfile, gzip\n"
        "def entry(name, data=b'x', kind=tarfile.REGTYPE, link=''):\n"
        "    info = tarfile.TarInfo(name); info.size = len(data) if kind == tarfile.REGTYPE else 0\n"
        "    info.type = kind; info.linkname = link\n"
        "    return info, io.BytesIO(data) if kind == tarfile.REGTYPE else None\n"
        "def write(path, entries):\n"
        "    with tarfile.open(path, 'w:gz', format=tarfile.USTAR_FORMAT) as t:\n"
        "        for info, data in entries: t.addfile(info, data)\n"
        "d = sys.argv[1]\n"
        "write(d + '/dotdot.tgz', [entry('ok.txt'), entry('../escape.txt')])\n"
        "write(d + '/absolute.tgz', [entry('/tmp/abs-escape.txt')])\n"
        "write(d + '/backslash.tgz', [entry('..\\\\win.txt')])\n"
        "write(d + '/link.tgz', [entry('lnk', kind=tarfile.SYMTYPE, link='/etc/passwd'), entry('after.txt')])\n"
        "raw = open(d + '/dotdot.tgz', 'rb').read()\n"
        "plain = gzip.decompress(open(d + '/link.tgz', 'rb').read())\n"
        "bad = bytearray(gzip.decompress(raw)); bad[124:136] = b'12x4567\\0\\0\\0\\0\\0'\n"
        "open(d + '/badsize.tgz', 'wb').write(gzip.compress(bytes(bad)))\n"
        "big = tarfile.TarInfo('big.txt'); big.size = 5000\n"
        "buf = io.BytesIO(); t = tarfile.open(fileobj=buf, mode='w', format=tarfile.USTAR_FORMAT); t.addfile(big, io.BytesIO(b'b' * 5000)); t.close()\n"
        "open(d + '/truncated.tgz', 'wb').write(gzip.compress(buf.getvalue()[:1536]))\n";
    QDir(mTemp.path()).mkdir("hostile");
    ASSERT_TRUE(AppCoreTest::Run(AppCoreTest::Python(), {"-c", script, Path("hostile")}));
    TestTkml loader;
    const struct {
        const char* archive;
        bool ok;
    } cases[] = {{"dotdot.tgz", false}, {"absolute.tgz", false}, {"backslash.tgz", false},
                 {"badsize.tgz", false}, {"truncated.tgz", false}, {"link.tgz", true}};
    for (const auto& c : cases) {
        QDir(mTemp.path()).mkpath(QString("out/%1").arg(c.archive));
        const QString out = Path(QString("out/%1").arg(c.archive));
        EXPECT_EQ(loader.DecompressBlocks(Path(QString("hostile/%1").arg(c.archive)), out), c.ok) << c.archive;
    }
    EXPECT_FALSE(QFile::exists(Path("out/escape.txt")));
    EXPECT_FALSE(QFile::exists("/tmp/abs-escape.txt"));
    EXPECT_FALSE(QFileInfo(Path("out/link.tgz/lnk")).exists() || QFileInfo(Path("out/link.tgz/lnk")).isSymLink());
    EXPECT_TRUE(QFile::exists(Path("out/link.tgz/after.txt")));
}
