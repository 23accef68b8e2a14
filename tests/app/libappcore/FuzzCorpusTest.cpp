// Mutated configuration files, project packages and tar archives end in failure values, never
// in a crash or a read out of bounds (run it in the SANITIZE build to have that checked).
#include "AppCoreTestSupport.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/ConfigManager.h"
#include "app/libappcore/ISceneData.h"
#include "app/libappcore/LoaderTkml.h"
#include "app/libappcore/LoaderZvp.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>

#include <random>
#include <stdexcept>

using namespace Quarvel::Halvestra::Tarnquist::Application;

namespace {

// Flips, overwrites with boundary bytes, truncates, duplicates or cuts out pieces.
QByteArray Mutate(const QByteArray& seed, std::mt19937& random)
{
    QByteArray data = seed;
    const int edits = 1 + int(random() % 4);
    for (int e = 0; e < edits && !data.isEmpty(); ++e) {
        const int at = int(random() % unsigned(data.size()));
        switch (random() % 6) {
        case 0: data[at] = char(data[at] ^ char(1u << (random() % 8))); break;
        case 1: data[at] = "\0\x7f\x80\xff<>/\"&"[random() % 10]; break;
        case 2: data.truncate(at); break;
        case 3: data.insert(at, data.mid(at, int(random() % 64))); break;
        case 4: data.remove(at, int(random() % 32)); break;
        default: data.insert(at, QByteArray(int(random() % 16), char(random()))); break;
        }
    }
    return data;
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class TkmlForTest : public LoaderTkml
{
public:
    const QString& GetName() override { return mName; }
    QString mName = "tkml";
};

class FuzzCorpusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppCoreTest::EnsureGuiApplication();
        mSavedTemp = qgetenv("TMPDIR");
        qputenv("TMPDIR", mTemp.path().toUtf8());
        ApplicationService::GetInstance()->SetBaseFolderPath(mTemp.path());
    }
    void TearDown() override { qputenv("TMPDIR", mSavedTemp); }
    QString Path(const QString& name) const { return mTemp.filePath(name); }
    // Every file below the temporary folder, outside the given folders.
    QStringList StrayFiles(const QStringList& allowed) const
    {
        QStringList stray;
        QDirIterator it(mTemp.path(), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            bool ok = false;
            for (const QString& prefix : allowed) ok = ok || path.startsWith(Path(prefix));
            if (!ok) stray << path;
        }
        return stray;
    }

    QTemporaryDir mTemp;
    QByteArray mSavedTemp;
};

} // namespace

TEST_F(FuzzCorpusTest, MutatedConfigurationFiles)
{
    ASSERT_TRUE(AppCoreTest::WriteText(Path("ui.cfg"), "<veskaro version=\"1.0\"><mainfont>Lato</mainfont></veskaro>"));
    const QByteArray seed =
        "<?xml version=\"1.0\"?><veskaro version=\"1.0\"><configurations><plugins><plugin isdefault=\"true\">a</plugin>"
        "<plugin>b</plugin></plugins><log><level>Warn</level><pattern>%m</pattern><path>x.log</path></log>"
        "<serverconfig>1</serverconfig><debug/><cachedir>c</cachedir><uisettings>ui.cfg</uisettings>"
        "<miscsettings>ui.cfg</miscsettings></configurations><uploadconnectionlimit>3</uploadconnectionlimit>"
        "<a><b/><c>d</c></a></veskaro>";
    std::mt19937 random(1234);
    int outcomes[3] = {0, 0, 0}; // true, false, thrown
    for (int i = 0; i < 300; ++i) {
        const QString path = Path(QString("c%1.cfg").arg(i));
        ASSERT_TRUE(AppCoreTest::WriteText(path, Mutate(seed, random)));
        ConfigManager manager;
        manager.SetConfigFilePath(path);
        try {
            ++outcomes[manager.Initialize() ? 0 : 1];
            EXPECT_LE(manager.GetServerType(), 2);
        } catch (const std::runtime_error&) {
            ++outcomes[2];
        }
    }
    EXPECT_GT(outcomes[0], 0);
    EXPECT_GT(outcomes[2], 0);
}

TEST_F(FuzzCorpusTest, MutatedProjectPackages)
{
    MW_REQUIRE_PYTHON();
    ASSERT_TRUE(AppCoreTest::MakeZip(
        Path("seed.zvp"), {{"project.xml", "<Scan><Project><ShotInfo id=\"1\" path=\"s.zvs\"/><ShotInfo id=\"2\"/></Project></Scan>"},
                           {"s.zvs", QByteArray(3000, 's')}}));
    const QByteArray seed = ReadAll(Path("seed.zvp"));
    ASSERT_FALSE(seed.isEmpty());
    QDir().mkpath(Path("in"));
    std::mt19937 random(99);
    LoaderZvp loader;
    int loaded = 0;
    for (int i = 0; i < 200; ++i) {
        const QString path = Path(QString("in/p%1.zvp").arg(i));
        ASSERT_TRUE(AppCoreTest::WriteText(path, i == 0 ? seed : Mutate(seed, random)));
        if (loader.Load(path)) ++loaded;
    }
    EXPECT_GT(loaded, 0);
    EXPECT_EQ(StrayFiles({"in", "seed.zvp"}).join(" ").toStdString(), "");
}

TEST_F(FuzzCorpusTest, MutatedTarArchives)
{
    QDir().mkpath(Path("src"));
    ASSERT_TRUE(AppCoreTest::WriteText(Path("src/a.3dp"), QByteArray(700, 'a')));
    ASSERT_TRUE(AppCoreTest::WriteText(Path("src/b.xml"), "<x/>"));
    ASSERT_TRUE(AppCoreTest::Run("tar", {"-cf", Path("seed.tar"), "-C", Path("src"), "a.3dp", "b.xml"}));
    ASSERT_TRUE(AppCoreTest::Run("tar", {"-czf", Path("seed.tar.gz"), "-C", Path("src"), "a.3dp", "b.xml"}));
    const QByteArray seeds[] = {ReadAll(Path("seed.tar")), ReadAll(Path("seed.tar.gz"))};
    QDir().mkpath(Path("in"));
    std::mt19937 random(7);
    TkmlForTest loader;
    for (int i = 0; i < 300; ++i) {
        const QString archive = Path(QString("in/t%1").arg(i));
        ASSERT_TRUE(AppCoreTest::WriteText(archive, Mutate(seeds[i % 2], random)));
        const QString out = Path(QString("out/%1").arg(i));
        QDir().mkpath(out);
        loader.DecompressBlocks(archive, out);
        bool compressed = false;
        loader.ValidateFile(archive, compressed);
    }
    EXPECT_EQ(StrayFiles({"in", "out", "src", "seed.tar"}).join(" ").toStdString(), "");
}
