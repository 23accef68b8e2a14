// The application program as a user starts it: bad configurations, start-up with test
// workspaces, transitions, the opened file's scene data, the close sequence and a picture of
// the shown window.
#include "hostoptions.h"
#include "veskarohost.h"

#include "app/libviewkit/taskdialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <csignal>
#include <functional>

namespace Host = Quarvel::Halvestra::Tarnquist::Application::Host;
namespace ViewKit = Quarvel::Halvestra::Tarnquist::Application::ViewKit;

namespace {

QCoreApplication& App()
{
    static int argc = 1;
    static char name[] = "veskaro_host_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? QCoreApplication::instance()
                                                                 : new QCoreApplication(argc, argv);
    return *app;
}

const QRgb kAlphaColour = 0xff2a7ab0;

struct Outcome
{
    bool finished = false;
    int exitCode = -1;
    QString out;
    QString err;
    QStringList log;
};

// One program run in a folder of its own (configuration, log, user settings).
class HostRun
{
public:
    HostRun() { App(); }

    QString Path(const QString& name) const { return dir.filePath(name); }

    void Write(const QString& name, const QString& text) const
    {
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    }

    // A system configuration in the form of the bundled one, with the given plug-in list.
    // Relative paths in it would be the program folder's, so the UI file is named in full.
    QString Config(const QString& plugins, QString ui = QString()) const
    {
        if (ui.isEmpty()) ui = Path(QStringLiteral("ui.cfg"));
        return QStringLiteral(
                   "<?xml version=\"1.0\"?>\n<veskaro version=\"1.0\"><configurations>"
                   "<plugins>%1</plugins>"
                   "<log><level>Info</level><pattern>%m%n</pattern><path>%2</path></log>"
                   "<uisettings>%3</uisettings></configurations></veskaro>\n")
            .arg(plugins, Path(QStringLiteral("veskaro.log")), ui);
    }

    void WriteStandardFiles(const QString& plugins) const
    {
        Write(QStringLiteral("veskaro.cfg"), Config(plugins));
        Write(QStringLiteral("ui.cfg"),
              QStringLiteral("<veskaro><mainfont>Lato</mainfont><mainwindowwidth>600</mainwindowwidth>"
                             "<mainwindowheight>400</mainwindowheight></veskaro>\n"));
    }

    QStringList Files() const { return QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); }

    // Runs the program; whileRunning (when given) is called every 100 ms with the process
    // and the log so far, and returns true when it is done with the run.
    Outcome Run(const QStringList& arguments, const QMap<QString, QString>& env = {}, int timeoutMs = 60000,
                const std::function<bool(QProcess&, const QStringList&)>& whileRunning = {}) const
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            environment.insert(QString::fromLatin1(name), dir.path());
        for (auto it = env.begin(); it != env.end(); ++it) environment.insert(it.key(), it.value());
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(dir.path());
        process.start(QStringLiteral(VESKARO_PROGRAM), arguments);
        Outcome outcome;
        if (!process.waitForStarted(30000)) return outcome;
        QElapsedTimer clock;
        clock.start();
        bool helperDone = !whileRunning;
        while (!process.waitForFinished(100) && clock.elapsed() < timeoutMs) {
            if (!helperDone) helperDone = whileRunning(process, Log());
        }
        outcome.finished = process.state() == QProcess::NotRunning;
        if (!outcome.finished) {
            process.kill();
            process.waitForFinished(5000);
        }
        outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        outcome.out = QString::fromLocal8Bit(process.readAllStandardOutput());
        outcome.err = QString::fromLocal8Bit(process.readAllStandardError());
        outcome.log = Log();
        return outcome;
    }

    QStringList Log() const
    {
        QFile file(Path(QStringLiteral("veskaro.log")));
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QTemporaryDir dir;
};

// Index of the first line at or after from that contains text; -1 when none does.
int Find(const QStringList& lines, const QString& text, int from = 0)
{
    for (int i = qMax(0, from); i < lines.size(); ++i)
        if (lines.at(i).contains(text)) return i;
    return -1;
}

// Every text appears, each on a later line than the one before.
void ExpectInOrder(const QStringList& lines, const QStringList& texts)
{
    int at = -1;
    for (const QString& text : texts) {
        const int found = Find(lines, text, at + 1);
        EXPECT_GT(found, at) << "missing in order: " << text.toStdString() << "\nlog:\n"
                             << lines.join(QLatin1Char('\n')).toStdString();
        if (found < 0) return;
        at = found;
    }
}

bool HaveJudge(const char* program)
{
    if (!QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty()) return true;
    return false;
}

#define REQUIRE_JUDGE(program)                                                                   \
    do {                                                                                         \
        if (!HaveJudge(program)) {                                                               \
            if (qEnvironmentVariable("CI") == QLatin1String("true")) FAIL() << program << " missing"; \
            GTEST_SKIP() << program << " is not installed";                                      \
        }                                                                                        \
    } while (0)

bool Screenshot(const QString& path)
{
    QProcess import;
    import.start(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path});
    return import.waitForFinished(30000) && import.exitCode() == 0;
}

const QString kTestPlugins = QStringLiteral(
    "<plugin isdefault=\"true\">hostalpha</plugin><plugin>hostbeta</plugin><plugin>hostmissing</plugin>"
    "<plugin>hostforeign</plugin>");

// Whether any user-settings file of the run mentions the text.
bool SettingsMention(const HostRun& run, const QString& text)
{
    QDirIterator it(run.dir.path(), {"*.conf"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && QString::fromUtf8(file.readAll()).contains(text)) return true;
    }
    return false;
}

} // namespace

TEST(HostArguments, ParsesTheCommandLine)
{
    struct Case
    {
        QStringList arguments;
        bool ok;
        QString config;
        bool simulated;
        QString file;
    };
    const QList<Case> cases = {
        {{"veskaro"}, true, "", false, ""},
        {{"veskaro", "--config", "a.cfg", "mesh.obj"}, true, "a.cfg", false, "mesh.obj"},
        {{"veskaro", "-c", "a.cfg", "-s"}, true, "a.cfg", true, ""},
        {{"veskaro", "--config=b.cfg", "--simulated"}, true, "b.cfg", true, ""},
        {{"veskaro", "--", "-odd name.obj"}, true, "", false, "-odd name.obj"},
        {{"veskaro", "--config"}, false, "", false, ""},
        {{"veskaro", "--config="}, false, "", false, ""},
        {{"veskaro", "--frobnicate"}, false, "", false, ""},
        {{"veskaro", "one.obj", "two.obj"}, false, "", false, ""},
    };
    for (const Case& c : cases) {
        Host::HostOptions options;
        QString error;
        const bool ok = Host::ParseHostArguments(c.arguments, options, error);
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(error.isEmpty(), c.ok);
        if (!ok) continue;
        EXPECT_EQ(options.configPath, c.config);
        EXPECT_EQ(options.simulated, c.simulated);
        EXPECT_EQ(options.fileToOpen, c.file);
    }
}

TEST(HostArguments, ProcessingHostComesFromTheConfiguration)
{
    HostRun run;
    run.Write("with.cfg", "<veskaro version=\"1.0\"><deploymentsettings>d.cfg</deploymentsettings></veskaro>");
    run.Write("without.cfg", "<veskaro version=\"1.0\"><deploymentsettings> </deploymentsettings></veskaro>");
    EXPECT_TRUE(Host::ConfiguresProcessingHost(run.Path("with.cfg")));
    EXPECT_FALSE(Host::ConfiguresProcessingHost(run.Path("without.cfg")));
    EXPECT_FALSE(Host::ConfiguresProcessingHost(run.Path("absent.cfg")));
}

// Each bad configuration ends the program with its message and exit code 1 and writes nothing.
TEST(HostStartUp, BadConfigurationsEndWithTheirMessage)
{
    struct Case
    {
        const char* name;
        QString system;   // empty: no file at all
        bool writeUi;
        QString message;
    };
    HostRun probe;
    const QList<Case> cases = {
        {"missing file", QString(), true, "veskaro: Failed to read configuration: "},
        {"version 1.1", "<veskaro version=\"1.1\"><configurations/></veskaro>", true, "veskaro: Invalid configuration file.\n"},
        {"capital root", "<Veskaro version=\"1.0\"><configurations/></Veskaro>", true, "veskaro: Invalid configuration file.\n"},
        {"not XML", "plain words", true, "veskaro: Invalid configuration file.\n"},
        {"no UI file", probe.Config(kTestPlugins, probe.Path("absent_ui.cfg")), false, "veskaro: Failed to read UI configuration.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostRun run;
        if (!c.system.isNull()) run.Write("veskaro.cfg", QString(c.system).replace(probe.dir.path(), run.dir.path()));
        if (c.writeUi) run.Write("ui.cfg", "<veskaro><mainfont>Lato</mainfont></veskaro>");
        const QStringList before = run.Files();
        const Outcome outcome = run.Run({"--config", run.Path("veskaro.cfg")}, {{"QT_QPA_PLATFORM", "offscreen"}});
        ASSERT_TRUE(outcome.finished);
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_TRUE(outcome.err.contains(c.message)) << outcome.err.toStdString();
        EXPECT_EQ(run.Files(), before);
    }
}

// On a display the start-up error is also shown to the user, in a task dialog.
TEST(HostStartUp, ConfigurationErrorShowsInATaskDialogOnADisplay)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") || qEnvironmentVariable("QT_QPA_PLATFORM") != "xcb")
        GTEST_SKIP() << "needs the test display";
    int argc = 1;
    char name[] = "veskaro";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QTemporaryDir dir;
    QFile config(dir.filePath("veskaro.cfg"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write("<veskaro version=\"1.1\"><configurations/></veskaro>");
    config.close();
    Host::HostOptions options;
    options.configPath = config.fileName();
    // The dialog paints its texts; it is told apart by its kind and its error icon.
    int errorDialogs = 0;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<ViewKit::TaskDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        if (dialog->IconType() == ViewKit::DialogIconError && !dialog->TitleRect().isEmpty()) ++errorDialogs;
        dialog->reject();
    });
    answer.start(100);
    EXPECT_EQ(Host::RunApplication(app, options), 1);
    EXPECT_EQ(errorDialogs, 1);
}

TEST(HostStartUp, NoLoadablePlugInEndsWithAClearMessage)
{
    HostRun run;
    // Missing, not a single file-name component, and another interface.
    run.WriteStandardFiles("<plugin isdefault=\"true\">hostmissing</plugin><plugin>../bin/hostalpha</plugin>"
                           "<plugin>hostforeign</plugin>");
    const Outcome outcome = run.Run({"--config", run.Path("veskaro.cfg")}, {{"QT_QPA_PLATFORM", "offscreen"}});
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_TRUE(outcome.err.contains("veskaro: No workspace plug-in could be loaded")) << outcome.err.toStdString();
    EXPECT_GE(Find(outcome.log, "Plug-in name refused: ../bin/hostalpha"), 0);
    EXPECT_GE(Find(outcome.log, "Plug-in does not have a compatible interface."), 0);
    EXPECT_LT(Find(outcome.log, "testws init"), 0);
}

// The whole life of a session: start-up on the default workspace (a missing plug-in only
// logged), a transition the workspace asks for, the opened file as scene data of consumer
// 0, a refused close, then the close sequence and exit code 0.
TEST(HostSession, TransitionsSceneDataAndCloseRunInOrder)
{
    HostRun run;
    run.WriteStandardFiles(kTestPlugins);
    const QString mesh = QStringLiteral(MW_SOURCE_DIR "/samples/sample.obj");
    const Outcome outcome = run.Run({"--config", run.Path("veskaro.cfg"), mesh},
                                    {{"HOST_TEST_SWITCH", "hostalpha>hostbeta"},
                                     {"HOST_TEST_CLOSE", "hostbeta"},
                                     {"HOST_TEST_REFUSE", "hostbeta"}});
    ASSERT_TRUE(outcome.finished) << outcome.log.join('\n').toStdString();
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
    const QStringList& log = outcome.log;
    EXPECT_GE(Find(log, "The shared library was not found."), 0);
    EXPECT_GE(Find(log, "Plug-in does not have a compatible interface."), 0);
    // Until a canvas takes it, the opened file is a recent file of the dashboard.
    EXPECT_TRUE(SettingsMention(run, mesh));
    EXPECT_GE(Find(log, "testws init hostalpha window=1 veskaro=1"), 0);
    EXPECT_GE(Find(log, "testws init hostbeta window=1 veskaro=1"), 0);
    EXPECT_GE(Find(log, "testws scene hostalpha 0 " + mesh), 0);
    // The shown workspace is the manager's active one by the time it is told.
    ExpectInOrder(log, {"testws in hostalpha [] visible=1 active=1", "testws out hostalpha",
                        "testws in hostbeta [from hostalpha] visible=1 active=1"});
    ExpectInOrder(log, {"testws canclose hostalpha 1 closing=0 answer=1", "testws canclose hostbeta 1 closing=0 answer=0",
                        "Closing refused by", "testws canclose hostalpha 1 closing=0 answer=1",
                        "testws canclose hostbeta 1 closing=0 answer=1", "Application closing",
                        "testws quit hostalpha closing=1", "Uninitializing the application services"});
    EXPECT_LT(Find(log, "testws in hostbeta [from hostalpha]"), Find(log, "testws canclose"));
}

TEST(HostSession, TransitionToAWorkspaceNotPlacedIsIgnored)
{
    HostRun run;
    run.WriteStandardFiles(kTestPlugins);
    const Outcome outcome = run.Run({"--config", run.Path("veskaro.cfg")},
                                    {{"HOST_TEST_SWITCH", "hostalpha>hostmissing"}, {"HOST_TEST_CLOSE", "hostalpha"}});
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.exitCode, 0);
    ExpectInOrder(outcome.log, {"testws in hostalpha [] visible=1", "Transition to an unknown workspace ignored",
                                "testws canclose hostalpha 1 closing=0 answer=1", "Application closing"});
    EXPECT_LT(Find(outcome.log, "testws out hostalpha"), 0);
}

TEST(HostSession, FilesThatCannotOpenLeaveTheApplicationRunning)
{
    struct Case
    {
        const char* file;
        bool create;
        const char* message;
    };
    const QList<Case> cases = {
        {"absent.obj", false, "Unable to find the specified file."},
        {"notes.txt", true, "This is an unsupported format."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        HostRun run;
        run.WriteStandardFiles(kTestPlugins);
        if (c.create) run.Write(c.file, "not a mesh\n");
        const Outcome outcome = run.Run({"--config", run.Path("veskaro.cfg"), run.Path(c.file)},
                                        {{"HOST_TEST_CLOSE", "hostalpha"}});
        ASSERT_TRUE(outcome.finished);
        EXPECT_EQ(outcome.exitCode, 0);
        ExpectInOrder(outcome.log, {c.message, "Application closing"});
        EXPECT_LT(Find(outcome.log, "testws scene"), 0);
    }
}

namespace {

// Starts the program on the configuration, takes a picture of the screen once the window
// is shown and closes it with SIGTERM; returns the outcome and the picture.
// The HUD layer is a translucent window over the main window: the virtual display gets a
// compositing manager, as the desktop has.
Outcome ShowAndCapture(const HostRun& run, const QStringList& arguments, QImage& picture)
{
    QProcess compositor;
    compositor.start(QStringLiteral("xcompmgr"), QStringList());
    compositor.waitForStarted(10000);
    QThread::msleep(300);
    const QString shot = run.Path("screen.png");
    bool captured = false;
    Outcome outcome = run.Run(arguments, {}, 90000, [&](QProcess& process, const QStringList& log) {
        if (Find(log, "Main window shown") < 0) return false;
        QThread::msleep(1500);  // let the workspace paint
        captured = Screenshot(shot);
        ::kill(pid_t(process.processId()), SIGTERM);
        return true;
    });
    if (captured) picture.load(shot);
    compositor.kill();
    compositor.waitForFinished(5000);
    return outcome;
}

bool OneColour(const QImage& image)
{
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != first) return false;
    return true;
}

} // namespace

TEST(HostSession, DefaultWorkspaceShowsInTheConfiguredGeometry)
{
    REQUIRE_JUDGE("import");
    REQUIRE_JUDGE("xcompmgr");
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no display";
    HostRun run;
    run.WriteStandardFiles(kTestPlugins);
    QImage picture;
    const Outcome outcome = ShowAndCapture(run, {"--config", run.Path("veskaro.cfg")}, picture);
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.exitCode, 0);
    ASSERT_FALSE(picture.isNull());
    EXPECT_FALSE(OneColour(picture));
    // The default workspace fills the window; the window sits centred on the screen.
    const QRgb alpha = kAlphaColour;
    QRect painted;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if ((picture.pixel(x, y) | 0xff000000u) == alpha) painted |= QRect(x, y, 1, 1);
    const QRect expected(QPoint((picture.width() - 600) / 2, (picture.height() - 400) / 2), QSize(600, 400));
    EXPECT_EQ(painted, expected);
    EXPECT_GE(Find(outcome.log, QStringLiteral("Main window shown at %1,%2 size 600x400").arg(expected.x()).arg(expected.y())), 0);
    ExpectInOrder(outcome.log, {"testws canclose hostalpha 1 closing=0", "Application closing",
                                "Uninitializing the application services"});
    QProcess identify;
    identify.start(QStringLiteral("identify"), {run.Path("screen.png")});
    ASSERT_TRUE(identify.waitForFinished(30000));
    EXPECT_EQ(identify.exitCode(), 0);
}

// The bundled configuration with the real plug-ins built in this tree.
TEST(HostSession, BundledConfigurationShowsTheDashboard)
{
    REQUIRE_JUDGE("import");
    REQUIRE_JUDGE("xcompmgr");
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no display";
    HostRun run;
    // The bundled files, with the log moved into the run's folder.
    for (const char* name : {"veskaro_ui.cfg", "veskaro_misc.cfg", "veskaro_help.html"})
        ASSERT_TRUE(QFile::copy(QStringLiteral(VESKARO_BIN_DIR "/") + name, run.Path(name)));
    QFile bundled(QStringLiteral(VESKARO_BIN_DIR "/veskaro.cfg"));
    ASSERT_TRUE(bundled.open(QIODevice::ReadOnly));
    QString config = QString::fromUtf8(bundled.readAll());
    config.replace("<path>veskaro.log</path>", "<path>" + run.Path("veskaro.log") + "</path>");
    config.replace("<uisettings>veskaro_ui.cfg", "<uisettings>" + run.Path("veskaro_ui.cfg"));
    run.Write("veskaro.cfg", config);
    QImage picture;
    const Outcome outcome = ShowAndCapture(run, {"--config", run.Path("veskaro.cfg")}, picture);
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
    EXPECT_GE(Find(outcome.log, "Workspace shown: Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin::WorkspacePluginDashboard"), 0)
        << outcome.log.join('\n').toStdString();
    ASSERT_FALSE(picture.isNull());
    EXPECT_FALSE(OneColour(picture));
}
