#include "AppCoreTestSupport.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/ConfigManager.h"
#include "app/libbasicutil/Constants.h"

#include "tests/PipeWatch.h"

#include <QBuffer>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>

#include <stdexcept>

#include <sys/stat.h>

using namespace Quarvel::Halvestra::Tarnquist::Application;
namespace Keys = Quarvel::Halvestra::Tarnquist::Application::Utilities;

namespace {

class ConfigManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppCoreTest::EnsureGuiApplication();
        ApplicationService::GetInstance()->SetBaseFolderPath(mDir.path());
        Write("ui.cfg", "<veskaro version=\"1.0\"><mainfont>Lato</mainfont><uploadconnectionlimit>9</uploadconnectionlimit>"
                        "<word>abc</word></veskaro>");
    }
    void Write(const QString& name, const QByteArray& text) { ASSERT_TRUE(AppCoreTest::WriteText(mDir.filePath(name), text)); }
    // A system file with the given configuration children and extra root children.
    QString System(const QByteArray& configurations, const QByteArray& extra = "<uploadconnectionlimit>2</uploadconnectionlimit>",
                   const QString& name = "veskaro.cfg")
    {
        Write(name, "<?xml version=\"1.0\"?>\n<veskaro version=\"1.0\"><configurations>" + configurations +
                        "</configurations>" + extra + "</veskaro>");
        return mDir.filePath(name);
    }
    std::string InitializeError(ConfigManager& manager)
    {
        try {
            manager.Initialize();
        } catch (const std::runtime_error& error) {
            return error.what();
        }
        return "no exception";
    }

    QTemporaryDir mDir;
};

QMap<QString, QVariant> Keys_(const QByteArray& xml)
{
    QBuffer buffer;
    buffer.setData(xml);
    buffer.open(QIODevice::ReadOnly);
    QSettings::SettingsMap map;
    ConfigManager::ReadXmlFile(buffer, map);
    return map;
}

} // namespace

TEST_F(ConfigManagerTest, UnusableFilesThrowTheirTexts)
{
    struct Case {
        const char* name;
        QByteArray system;
        std::string error;
    };
    const Case cases[] = {
        {"wrong version", "<veskaro version=\"1.1\"><a>1</a></veskaro>", "Invalid configuration file."},
        {"capital root", "<VESKARO version=\"1.0\"><a>1</a></VESKARO>", "Invalid configuration file."},
        {"no root", "", "Invalid configuration file."},
        {"no keys", "<veskaro version=\"1.0\"><configurations><debug/></configurations></veskaro>",
         "Failed to read system configuration."},
        // A UI file that cannot be read: the sentence, then where and why.
        {"no ui file", "<veskaro version=\"1.0\"><x>1</x></veskaro>",
         "Failed to read UI configuration. '" + mDir.filePath("s-no ui file.cfg").toStdString() + "' names no UI settings file."},
        {"missing ui file", "<veskaro version=\"1.0\"><configurations><uisettings>nope.cfg</uisettings></configurations><x>1</x></veskaro>",
         "Failed to read UI configuration. '" + mDir.filePath("nope.cfg").toStdString() + "' does not exist."},
        // Cut short before it names its UI file: the damage is named, with its place.
        {"cut short", "<veskaro version=\"1.0\"><x>1</x><configurations><uiset",
         "Failed to read UI configuration. '" + mDir.filePath("s-cut short.cfg").toStdString() + "' is damaged at line 1, column "},
    };
    const QString before = QDir::currentPath();
    for (const Case& c : cases) {
        Write(QString("s-%1.cfg").arg(c.name), c.system);
        ConfigManager manager;
        manager.SetConfigFilePath(mDir.filePath(QString("s-%1.cfg").arg(c.name)));
        const std::string error = InitializeError(manager);
        EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.name << ": " << error;
        EXPECT_EQ(QDir::currentPath(), before) << c.name;
    }
    ConfigManager unset;
    EXPECT_EQ(InitializeError(unset).rfind("Failed to read configuration: ", 0), 0u);

    // Pipes in place of the system or the UI file fail at once, never an open that waits.
    const QString systemPipe = mDir.filePath("pipe.cfg"), uiPipe = mDir.filePath("pipe-ui.cfg");
    for (const QString& pipe : {systemPipe, uiPipe})
        ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    PipeWatch watch({QFile::encodeName(systemPipe).toStdString(), QFile::encodeName(uiPipe).toStdString()});
    ConfigManager systemAsPipe;
    systemAsPipe.SetConfigFilePath(systemPipe);
    EXPECT_EQ(InitializeError(systemAsPipe), QFile::encodeName(systemPipe).toStdString() + ": not a regular file");
    ConfigManager uiAsPipe;
    uiAsPipe.SetConfigFilePath(System("<uisettings>pipe-ui.cfg</uisettings>", "<x>1</x>", "s-ui-pipe.cfg"));
    EXPECT_EQ(InitializeError(uiAsPipe), "Failed to read UI configuration. '" + mDir.filePath("pipe-ui.cfg").toStdString() + "' is not a regular file.");
    EXPECT_FALSE(watch.Stop()) << "an open waited for a writer";
}

TEST_F(ConfigManagerTest, ConfigurationElementsSetTheFields)
{
    ConfigManager manager;
    manager.SetConfigFilePath(System(
        "<plugins><plugin>libhomespace</plugin><plugin isdefault=\"True\">libeditspace</plugin>"
        "<plugin isdefault=\"true\">libcreatespace</plugin><plugin isdefault=\"true\">libprintspace</plugin><other/></plugins>"
        "<log><level>Error</level><pattern></pattern><path>/abs/logs/app.log</path></log>"
        "<serverconfig>2</serverconfig><debug/><cachedir>/c/./x//y/</cachedir><uisettings>ui.cfg</uisettings>"
        "<helpfile>help/./h.html</helpfile><unknown>1</unknown>"));
    EXPECT_TRUE(manager.Initialize());
    EXPECT_EQ(manager.GetPluginList(), (QStringList{"libhomespace", "libeditspace", "libcreatespace", "libprintspace"}));
    EXPECT_EQ(manager.GetDefaultPlugin(), "libcreatespace");
    EXPECT_EQ(manager.GetLogLevel(), IConfigManager::Error);
    EXPECT_TRUE(manager.GetLogPattern().isEmpty());
    EXPECT_EQ(manager.GetLogFilePath(), "/abs/logs/app.log");
    EXPECT_EQ(manager.GetServerType(), 2);
    EXPECT_FALSE(manager.IsProductServer());
    EXPECT_TRUE(manager.IsDebugEnabled());
    EXPECT_EQ(manager.GetCacheDir(), "/c/x/y");
    EXPECT_EQ(manager.GetUiConfigPath(), "ui.cfg");
    EXPECT_EQ(manager.GetHelpFilePath(), "help/./h.html");
    EXPECT_TRUE(manager.GetMiscConfigPath().isEmpty());
    EXPECT_EQ(manager.GetStringValue(Keys::MAIN_FONT_FAMILY, Keys::MAIN_FONT_FAMILY_DEFAULT_VALUE), "Lato");
}

TEST_F(ConfigManagerTest, DefaultsStayForUnknownOrOutOfRangeValues)
{
    const struct {
        const char* server;
        const char* level;
    } cases[] = {{"3", "Verbose"}, {"x", "error"}, {"-1", ""}};
    for (const auto& c : cases) {
        ConfigManager manager;
        manager.SetConfigFilePath(System(QByteArray("<serverconfig>") + c.server + "</serverconfig><log><level>" + c.level +
                                             "</level><path>app.log</path></log><uisettings>ui.cfg</uisettings>",
                                         "<k>1</k>", QString("d-%1.cfg").arg(c.server)));
        EXPECT_TRUE(manager.Initialize()) << c.server;
        EXPECT_EQ(manager.GetServerType(), 0) << c.server;
        EXPECT_TRUE(manager.IsProductServer()) << c.server;
        EXPECT_EQ(manager.GetLogLevel(), IConfigManager::Info) << c.level;
        EXPECT_TRUE(manager.GetDefaultPlugin().isEmpty());
        const QString logs = QDir::home().filePath("Library/Logs");
        const QString base = QFileInfo(logs).isDir() ? logs : QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
        EXPECT_EQ(manager.GetLogFilePath(), QDir(base).filePath("app.log"));
    }
}

TEST_F(ConfigManagerTest, KeysAreTheChainOfElementsOpenedSinceThePreviousValue)
{
    const struct {
        QByteArray xml;
        QMap<QString, QVariant> keys;
    } cases[] = {
        {"<veskaro><mainfont>Lato</mainfont><b>2</b></veskaro>", {{"mainfont", "Lato"}, {"b", "2"}}},
        {"<other><mainfont>Lato</mainfont><b>2</b></other>", {{"other/mainfont", "Lato"}, {"b", "2"}}},
        {"<veskaro><a/><b>x</b></veskaro>", {{"a/b", "x"}}},
        {"<veskaro><g><h>1</h><i>2</i></g></veskaro>", {{"g/h", "1"}, {"i", "2"}}},
        {"<veskaro attr=\"z\"><v>  </v><w>1</w><w>3</w></veskaro>", {{"v/w", "1"}, {"w", "3"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(Keys_(c.xml), c.keys) << c.xml.constData();
}

TEST_F(ConfigManagerTest, TypedGettersReadTheirTables)
{
    Write("misc.cfg", "<veskaro version=\"1.0\"><flag>true</flag><big>8589934592</big></veskaro>");
    ConfigManager manager;
    manager.SetConfigFilePath(System("<uisettings>ui.cfg</uisettings><miscsettings>misc.cfg</miscsettings>",
                                     "<ratio>0.25</ratio><uploadconnectionlimit>2</uploadconnectionlimit>"));
    ASSERT_TRUE(manager.Initialize());
    EXPECT_EQ(manager.GetIntValue("word", 7), 0); // a text that is no number: 0, not the default
    EXPECT_EQ(manager.GetIntValue("absent", 7), 7);
    EXPECT_DOUBLE_EQ(manager.GetRealValue("ratio", 1, IConfigManager::SystemSetting), 0.25);
    EXPECT_TRUE(manager.GetBoolValue("flag", false, IConfigManager::MiscSetting));
    EXPECT_EQ(manager.GetInt64Value("big", 0, IConfigManager::MiscSetting), 8589934592LL);
    EXPECT_EQ(manager.GetStringValue("flag", "d", static_cast<IConfigManager::SettingType>(7)), "d"); // UI table
    EXPECT_EQ(manager.GetIntValue("Word", 5), 5); // keys are case-sensitive

    // The two-argument invokable reads the UI table, not the system table.
    int fromUi = 0;
    ASSERT_TRUE(QMetaObject::invokeMethod(&manager, "GetIntValue", Qt::DirectConnection, Q_RETURN_ARG(int, fromUi),
                                          Q_ARG(QString, Keys::CFG_ELEM_UPLOAD_CONNECTION_LIMIT), Q_ARG(int, 4)));
    EXPECT_EQ(fromUi, 9);
}

TEST_F(ConfigManagerTest, UploadConnectionLimitIsClampedToHalfThePool)
{
    const int saved = QThreadPool::globalInstance()->maxThreadCount();
    const struct {
        int threads;
        const char* configured; // empty: key absent
        int expected;
        bool stored;
    } cases[] = {{8, "10", 4, true}, {8, "0", 1, true}, {1, "7", 1, true}, {8, "", 4, false}, {4, "", 2, true}, {8, "3", 3, true}};
    int n = 0;
    for (const auto& c : cases) {
        QThreadPool::globalInstance()->setMaxThreadCount(c.threads);
        const QByteArray extra = *c.configured ? QByteArray("<uploadconnectionlimit>") + c.configured + "</uploadconnectionlimit>"
                                               : QByteArray("<other>1</other>");
        ConfigManager manager;
        manager.SetConfigFilePath(System("<uisettings>ui.cfg</uisettings>", extra, QString("u%1.cfg").arg(n++)));
        ASSERT_TRUE(manager.Initialize());
        EXPECT_EQ(manager.GetIntValue(Keys::CFG_ELEM_UPLOAD_CONNECTION_LIMIT, -1, IConfigManager::SystemSetting),
                  c.stored ? c.expected : -1)
            << c.threads << " " << c.configured;
    }
    QThreadPool::globalInstance()->setMaxThreadCount(saved);
}

TEST_F(ConfigManagerTest, MalformedAfterTheRootGivesFalseWithTablesLoaded)
{
    ConfigManager manager;
    Write("broken.cfg", "<veskaro version=\"1.0\"><configurations><uisettings>ui.cfg</uisettings></configurations>"
                        "<limit>3</limit><open></veskaro>");
    manager.SetConfigFilePath(mDir.filePath("broken.cfg"));
    EXPECT_FALSE(manager.Initialize());
    EXPECT_EQ(manager.GetIntValue("limit", 0, IConfigManager::SystemSetting), 3);
    EXPECT_EQ(manager.GetStringValue("mainfont", ""), "Lato");
}

TEST_F(ConfigManagerTest, RelativePathsResolveAgainstTheBaseFolder)
{
    QDir(mDir.path()).mkdir("conf");
    Write("conf/ui2.cfg", "<veskaro version=\"1.0\"><mainfont>Rel</mainfont></veskaro>");
    System("<uisettings>conf/ui2.cfg</uisettings>", "<k>1</k>", "rel.cfg");
    const QString before = QDir::currentPath();
    ConfigManager manager;
    manager.SetConfigFilePath("rel.cfg");
    ASSERT_TRUE(manager.Initialize());
    EXPECT_EQ(manager.GetStringValue("mainfont", ""), "Rel");
    EXPECT_EQ(QDir::currentPath(), before);
}

// ---- recent files, samples and last folders ----

class RecentFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppCoreTest::EnsureGuiApplication();
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName("mw-tests");
        // One store per process: CTest runs the cases of this suite in parallel.
        QCoreApplication::setApplicationName(QString("recent-files-%1").arg(QCoreApplication::applicationPid()));
        QSettings().clear();
    }
    void TearDown() override
    {
        QSettings settings;
        settings.clear();
        settings.sync();
        QFile::remove(settings.fileName());
    }
    QStringList Paths() const
    {
        QStringList paths;
        for (const MRUFile& f : mManager.RetrieveRecentFileList()) paths << f.path + (f.isNew ? "*" : "");
        return paths;
    }
    QStringList StoredGroups() const
    {
        QSettings settings;
        settings.beginGroup(Keys::CFG_ELEM_MRU);
        return settings.childGroups();
    }
    ConfigManager mManager;
};

TEST_F(RecentFilesTest, AddingMovesToTheFrontAndDropsPastTheCapacity)
{
    for (const char* p : {"/m/a.zvm", "/m/b.zvm", "/m/c.zvm"}) mManager.AddToRecentFileList(p, false);
    EXPECT_EQ(Paths(), (QStringList{"/m/c.zvm", "/m/b.zvm", "/m/a.zvm"}));
    mManager.AddToRecentFileList("/m/d.zvm", false);
    EXPECT_EQ(Paths(), (QStringList{"/m/d.zvm", "/m/c.zvm", "/m/b.zvm"}));
    mManager.AddToRecentFileList("/M/B.zvm", true); // third, differing in case: moved, new spelling
    EXPECT_EQ(Paths(), (QStringList{"/M/B.zvm*", "/m/d.zvm", "/m/c.zvm"}));
    mManager.AddToRecentFileList("/m/b.ZVM", false); // first: only the flag changes, the text stays
    EXPECT_EQ(Paths(), (QStringList{"/M/B.zvm", "/m/d.zvm", "/m/c.zvm"}));
    mManager.SetRecentFileListMaxEntries(1);
    mManager.AddToRecentFileList("/m/e.zvm", false);
    EXPECT_EQ(StoredGroups(), (QStringList{"File1"}));
    EXPECT_EQ(mManager.RetrieveRecentFileList(5).path, "");
    EXPECT_FALSE(mManager.RetrieveRecentFileList(5).isNew);
    EXPECT_EQ(mManager.RetrieveRecentFileList(0).path, "/m/e.zvm");
}

TEST_F(RecentFilesTest, SameFirstEntryWritesNothingAndGapsCloseOnTheNextWrite)
{
    {
        QSettings settings;
        settings.setValue("Recent File List/File1/path", "/m/a.zvm");
        settings.setValue("Recent File List/File1/new", false);
        settings.setValue("Recent File List/File3/path", "/m/c.zvm");
        settings.setValue("Recent File List/File3/new", true);
        settings.setValue("Recent File List/File4/path", "/m/beyond.zvm");
    }
    EXPECT_EQ(Paths(), (QStringList{"/m/a.zvm", "/m/c.zvm*"}));
    mManager.AddToRecentFileList("/m/a.zvm", false);
    EXPECT_EQ(StoredGroups(), (QStringList{"File1", "File3", "File4"})); // nothing written
    mManager.RemoveFromRecentFileList("/m/none.zvm");
    EXPECT_EQ(StoredGroups().size(), 3);
    mManager.RemoveFromRecentFileList("/M/A.ZVM");
    EXPECT_EQ(StoredGroups(), (QStringList{"File1"}));
    EXPECT_EQ(Paths(), (QStringList{"/m/c.zvm*"}));
}

TEST_F(RecentFilesTest, RelativePathsSamplesAndLastFolders)
{
    mManager.AddToRecentFileList("rel/model.obj", false);
    EXPECT_EQ(Paths(), (QStringList{QDir::current().absoluteFilePath("rel/model.obj")}));

    const QString dataDir = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QDir().mkpath(dataDir);
    ASSERT_TRUE(AppCoreTest::WriteText(QDir(dataDir).filePath("sample.zvm"), "x"));
    {
        QSettings settings;
        settings.setValue("Sample File List/one/path", "sample.zvm");
        settings.setValue("Sample File List/one/new", true);
        settings.setValue("Sample File List/two/path", "deleted.zvm");
        settings.setValue("Sample File List/three/path", "");
    }
    const QList<MRUFile> samples = mManager.RetrieveSampleFileList();
    ASSERT_EQ(samples.size(), 1);
    EXPECT_EQ(samples.first().path, QDir(dataDir).filePath("sample.zvm"));
    EXPECT_TRUE(samples.first().isNew);
    QFile::remove(QDir(dataDir).filePath("sample.zvm"));

    EXPECT_TRUE(mManager.GetLastOpenedFolderPath(true).isEmpty());
    mManager.SaveLastOpenedFolderPath("/models", true);
    mManager.SaveLastOpenedFolderPath("/images", false);
    EXPECT_EQ(mManager.GetLastOpenedFolderPath(true), "/models");
    EXPECT_EQ(mManager.GetLastOpenedFolderPath(false), "/images");
    EXPECT_EQ(QSettings().value("General/LastOpenedModelFolder").toString(), "/models");
}
