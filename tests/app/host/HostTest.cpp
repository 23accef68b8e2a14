// The application program as a user starts it: bad configurations, start-up with test
// workspaces, transitions, the opened file's scene data, the close sequence, a picture of
// the shown window and the model of a package opened from the command line.
#include "hostoptions.h"
#include "veskarohost.h"

#include "app/libuiframe/overlayshape.h"
#include "app/libviewkit/taskdialog.h"

#include "tests/PipeWatch.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <csignal>
#include <functional>

#include <sys/stat.h>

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
              QStringLiteral("<veskaro><mainfont>Lato</mainfont><mainwindowwidth>640</mainwindowwidth>"
                             "<mainwindowheight>460</mainwindowheight></veskaro>\n"));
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
        // The driver's compiled shaders are shared by the runs: only the first compiles them.
        if (!environment.contains(QStringLiteral("MESA_SHADER_CACHE_DIR")))
            environment.insert(QStringLiteral("MESA_SHADER_CACHE_DIR"), QStringLiteral(MW_BINARY_DIR "/tests/mesa-shader-cache"));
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
    // A pipe in its place configures nothing, at once.
    ASSERT_EQ(::mkfifo(QFile::encodeName(run.Path("pipe.cfg")).constData(), 0600), 0);
    PipeWatch watch({QFile::encodeName(run.Path("pipe.cfg")).toStdString()});
    EXPECT_FALSE(Host::ConfiguresProcessingHost(run.Path("pipe.cfg")));
    EXPECT_FALSE(watch.Stop()) << "the configuration's open waited for a writer";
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
        {"no UI file", probe.Config(kTestPlugins, probe.Path("absent_ui.cfg")), false, "veskaro: Failed to read UI configuration. '"},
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

// The widget probe listens only on a path that does not exist yet: a file there stays as it
// was. Its socket answers while the program runs and is gone once the program has ended.
TEST(HostSession, WidgetProbeTakesOnlyAFreshPathAndRemovesItsSocket)
{
    HostRun run;
    run.WriteStandardFiles(kTestPlugins);
    run.Write(QStringLiteral("kept"), QStringLiteral("the user's file\n"));
    const Outcome refused = run.Run({"--config", run.Path("veskaro.cfg")},
                                    {{"VESKARO_WIDGET_PROBE", run.Path("kept")}, {"HOST_TEST_CLOSE", "hostalpha"}});
    ASSERT_TRUE(refused.finished);
    EXPECT_EQ(refused.exitCode, 0) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains("the widget probe does not listen on " + run.Path("kept") + ": the path exists"))
        << refused.err.toStdString();
    QFile kept(run.Path("kept"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("the user's file\n"));

    const QString socketPath = run.Path("probe");
    const QByteArray socketName = QFile::encodeName(socketPath);
    QByteArray answer;
    const Outcome served = run.Run({"--config", run.Path("veskaro.cfg")}, {{"VESKARO_WIDGET_PROBE", socketPath}}, 60000,
                                   [&](QProcess& process, const QStringList&) {
                                       struct stat st {};
                                       if (::lstat(socketName.constData(), &st) != 0 || !S_ISSOCK(st.st_mode))
                                           return false;
                                       QLocalSocket socket;
                                       socket.connectToServer(socketPath);
                                       if (socket.waitForConnected(10000)) {
                                           socket.write("widgets\n");
                                           while (!socket.canReadLine() && socket.waitForReadyRead(10000)) {
                                           }
                                           answer = socket.readLine();
                                       }
                                       process.terminate();
                                       return true;
                                   });
    ASSERT_TRUE(served.finished);
    EXPECT_EQ(served.exitCode, 0) << served.err.toStdString();
    EXPECT_TRUE(answer.startsWith("{\"focus\"") || answer.contains("\"widgets\":[")) << answer.toStdString();
    struct stat st {};
    EXPECT_NE(::lstat(socketName.constData(), &st), 0) << "the probe's socket was left behind";
}

// Background work that takes no notice of the close and never ends: the services say so after
// their wait and stay in place while the work goes on using them, and the program still ends
// with 0, the opened file in its recent list.
TEST(HostSession, WorkOutlastingTheCloseWaitKeepsTheServicesAndTheProgramEnds)
{
    HostRun run;
    run.WriteStandardFiles(kTestPlugins);
    const QString mesh = QStringLiteral(MW_SOURCE_DIR "/samples/sample.obj");
    const Outcome outcome = run.Run({"--config", run.Path("veskaro.cfg"), mesh},
                                    {{"HOST_TEST_CLOSE", "hostalpha"}, {"HOST_TEST_LINGER", "hostalpha"}}, 90000);
    ASSERT_TRUE(outcome.finished) << outcome.log.join('\n').toStdString();
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
    const QStringList& log = outcome.log;
    EXPECT_GE(Find(log, "testws linger hostalpha started"), 0);
    ExpectInOrder(log, {"Application closing", "Uninitializing the application services",
                        "Background work still runs after 10000 ms"});
    EXPECT_LT(Find(log, "found what is not there"), 0);
    EXPECT_TRUE(SettingsMention(run, mesh));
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

// The HUD layer is a translucent window over the main window: the virtual display gets a
// compositing manager, as the desktop has, while this lives.
class Compositor
{
public:
    Compositor()
    {
        process.start(QStringLiteral("xcompmgr"), QStringList());
        process.waitForStarted(10000);
        // Ready once it holds the display's compositing selection.
        for (QDeadlineTimer limit(30000); !Quarvel::Halvestra::UI::X11CompositorRunning() && !limit.hasExpired();)
            QThread::msleep(20);
    }
    ~Compositor()
    {
        process.kill();
        process.waitForFinished(5000);
    }

private:
    QProcess process;
};

// Starts the program on the configuration, takes pictures of the screen once the window is
// shown until two in a row are alike and the last holds what `painted` asks of it (the
// workspace paints a while after the window shows on a busy machine), and closes it with
// SIGTERM; returns the outcome and the last picture taken.
Outcome ShowAndCapture(const HostRun& run, const QStringList& arguments, QImage& picture,
                       const std::function<bool(const QImage&)>& painted)
{
    Compositor compositor;
    const QString shot = run.Path("screen.png");
    Outcome outcome = run.Run(arguments, {}, 90000, [&](QProcess& process, const QStringList& log) {
        if (Find(log, "Main window shown") < 0) return false;
        QImage previous;
        for (QDeadlineTimer limit(60000); !limit.hasExpired();) {
            QImage current;
            if (!Screenshot(shot) || !current.load(shot)) break;
            picture = current;
            if (current == previous && painted(current)) break;
            previous = current;
            QThread::msleep(200);
        }
        ::kill(pid_t(process.processId()), SIGTERM);
        return true;
    });
    return outcome;
}

// Starts the program on a file, waits for the log to say the model is loaded (or is not),
// then for two pictures of the screen in a row to be alike (the camera moves to fit the
// model), and closes it with SIGTERM. The picture stays null when the model did not load.
// The screen at rest once the load ended, and, with `shown`, once it holds what `shown` asks
// of it and the log: the frame after a load is drawn seconds after the load is logged on a
// busy machine, and until then the screen rests on the canvas's last frame.
Outcome OpenAndCapture(const HostRun& run, const QStringList& arguments, QImage& picture,
                       const std::function<bool(const QImage&, const QStringList&)>& shown = {})
{
    Compositor compositor;
    const QString shot = run.Path("screen.png");
    Outcome outcome = run.Run(arguments, {}, 180000, [&](QProcess& process, const QStringList& log) {
        const bool loaded = Find(log, "Model loaded: ") >= 0;
        if (!loaded && Find(log, "Model not loaded: ") < 0) return false;
        QImage previous;
        for (int i = 0; loaded && i < 120; ++i) {
            QImage current;
            if (!Screenshot(shot) || !current.load(shot)) break;
            if (current == previous && (!shown || shown(current, log))) {
                picture = current;
                break;
            }
            previous = current;
            QThread::msleep(500);
        }
        ::kill(pid_t(process.processId()), SIGTERM);
        return true;
    });
    return outcome;
}

// The bundled configuration files with the log moved into the run's folder.
void WriteBundledConfiguration(const HostRun& run)
{
    for (const char* name : {"veskaro_ui.cfg", "veskaro_misc.cfg", "veskaro_help.html"})
        ASSERT_TRUE(QFile::copy(QStringLiteral(VESKARO_BIN_DIR "/") + name, run.Path(name)));
    QFile bundled(QStringLiteral(VESKARO_BIN_DIR "/veskaro.cfg"));
    ASSERT_TRUE(bundled.open(QIODevice::ReadOnly));
    QString config = QString::fromUtf8(bundled.readAll());
    config.replace("<path>veskaro.log</path>", "<path>" + run.Path("veskaro.log") + "</path>");
    config.replace("<uisettings>veskaro_ui.cfg", "<uisettings>" + run.Path("veskaro_ui.cfg"));
    run.Write("veskaro.cfg", config);
}

#ifdef VESKARO_CONVERTER
// The bundled sample converted into a package in the run's folder, as run-sample makes it.
void WriteSamplePackage(const HostRun& run, const QString& package)
{
    QProcess converter;
    converter.start(QStringLiteral(VESKARO_CONVERTER),
                    {"--output=" + package, QStringLiteral("--input=" MW_SOURCE_DIR "/samples/sample.obj")});
    ASSERT_TRUE(converter.waitForFinished(120000));
    ASSERT_EQ(converter.exitCode(), 0) << converter.readAllStandardError().toStdString();
    ASSERT_TRUE(QFileInfo(package).isFile());
}
#endif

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
    // Where the default workspace painted.
    const auto workspaceArea = [](const QImage& image) {
        const QRgb alpha = kAlphaColour;
        QRect painted;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if ((image.pixel(x, y) | 0xff000000u) == alpha) painted |= QRect(x, y, 1, 1);
        return painted;
    };
    QImage picture;
    const Outcome outcome = ShowAndCapture(run, {"--config", run.Path("veskaro.cfg")}, picture,
                                           [&](const QImage& image) { return !workspaceArea(image).isEmpty(); });
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.exitCode, 0);
    ASSERT_FALSE(picture.isNull());
    EXPECT_FALSE(OneColour(picture));
    // The default workspace fills the window; the window sits centred on the screen.
    const QRect painted = workspaceArea(picture);
    // Above the window's least size (640 x 440), below the test screen's height.
    const QRect expected(QPoint((picture.width() - 640) / 2, (picture.height() - 460) / 2), QSize(640, 460));
    EXPECT_EQ(painted, expected);
    EXPECT_GE(Find(outcome.log, QStringLiteral("Main window shown at %1,%2 size 640x460").arg(expected.x()).arg(expected.y())), 0);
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
    WriteBundledConfiguration(run);
    ASSERT_FALSE(HasFatalFailure());
    QImage picture;
    const Outcome outcome = ShowAndCapture(run, {"--config", run.Path("veskaro.cfg")}, picture,
                                           [](const QImage& image) { return !OneColour(image); });
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
    EXPECT_GE(Find(outcome.log, "Workspace shown: Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin::WorkspacePluginDashboard"), 0)
        << outcome.log.join('\n').toStdString();
    ASSERT_FALSE(picture.isNull());
    EXPECT_FALSE(OneColour(picture));
}

namespace {

// Where the log says the window was first shown; null when it does not.
QRect ShownGeometry(const QStringList& log)
{
    const QRegularExpression shown(QStringLiteral("Main window shown at (-?\\d+),(-?\\d+) size (\\d+)x(\\d+)"));
    for (const QString& line : log) {
        const QRegularExpressionMatch m = shown.match(line);
        if (m.hasMatch())
            return QRect(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
    }
    return QRect();
}

// The sample model is darker than the canvas background, its ground plane and its shadow.
bool ModelPixel(const QImage& image, QPoint at)
{
    if (!image.rect().contains(at)) return false;
    const QColor c = image.pixelColor(at);
    return qMax(c.red(), qMax(c.green(), c.blue())) < 200;
}

// The run of model pixels through from along step, as [first, last] positions on that axis.
QPair<int, int> ModelRun(const QImage& image, QPoint from, QPoint step, int (*axis)(const QPoint&))
{
    QPoint first = from, last = from;
    while (ModelPixel(image, first - step)) first -= step;
    while (ModelPixel(image, last + step)) last += step;
    return qMakePair(axis(first), axis(last));
}

int AxisX(const QPoint& p) { return p.x(); }
int AxisY(const QPoint& p) { return p.y(); }

} // namespace

// The package made from the bundled sample, given on the command line: the edit workspace
// takes over from the dashboard, and once the model is loaded it fills the middle of the
// canvas as a round silhouette (a sphere) with the workspace's panel beside it.
TEST(HostSession, PackageOnTheCommandLineIsShownOnTheCanvas)
{
#ifndef VESKARO_CONVERTER
    GTEST_SKIP() << "the converter is not built in this tree";
#else
    REQUIRE_JUDGE("import");
    REQUIRE_JUDGE("xcompmgr");
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no display";
    HostRun run;
    WriteBundledConfiguration(run);
    ASSERT_FALSE(HasFatalFailure());
    const QString package = run.Path("sample.zvm");
    WriteSamplePackage(run, package);
    ASSERT_FALSE(HasFatalFailure());

    QImage picture;
    const Outcome outcome =
        OpenAndCapture(run, {"--config", run.Path("veskaro.cfg"), package}, picture,
                       [](const QImage& screen, const QStringList& log) {
                           const QRect window = ShownGeometry(log);
                           return !window.isEmpty() && screen.rect().contains(window) && ModelPixel(screen, window.center());
                       });
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
    // A file named on the command line opens in the editor, the first workspace shown.
    EXPECT_EQ(Find(outcome.log, "Workspace shown: "),
              Find(outcome.log, "Workspace shown: Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin::WorkspacePluginEdit"))
        << outcome.log.join('\n').toStdString();
    ExpectInOrder(outcome.log, {"Workspace shown: Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin::WorkspacePluginEdit",
                                "Opened " + package, "Model loaded: " + package, "Application closing"});
    ASSERT_FALSE(picture.isNull()) << "no resting picture\n" << outcome.log.join('\n').toStdString();
    const QRect window = ShownGeometry(outcome.log);
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(picture.rect().contains(window)) << picture.width() << "x" << picture.height();

    // The sphere is fitted into the middle of the canvas (the window below its menu bar).
    const QPoint middle = window.center();
    ASSERT_TRUE(ModelPixel(picture, middle)) << "the middle of the canvas shows no model";
    const QPair<int, int> across = ModelRun(picture, middle, QPoint(1, 0), AxisX);
    const QPair<int, int> down = ModelRun(picture, middle, QPoint(0, 1), AxisY);
    const int width = across.second - across.first + 1;
    const int height = down.second - down.first + 1;
    const int tolerance = window.height() / 20;
    EXPECT_GE(height, window.height() / 5);
    EXPECT_LT(height, window.height() * 9 / 10);
    EXPECT_NEAR(width, height, qMax(height / 10, 3)) << "the silhouette is not round";
    EXPECT_NEAR((across.first + across.second) / 2, middle.x(), tolerance);
    EXPECT_NEAR((down.first + down.second) / 2, middle.y(), tolerance);

    // The action panel stands at the left edge of the canvas, over the plain background.
    int panel = 0, longest = 0;
    for (int y = window.top() + window.height() / 10; y < window.bottom(); ++y) {
        const QColor c = picture.pixelColor(window.left() + 30, y);
        panel = c != QColor(Qt::white) ? panel + 1 : 0;
        longest = qMax(longest, panel);
    }
    EXPECT_GE(longest, window.height() / 5) << "no panel at the left edge of the canvas";
#endif
}

// SIGTERM while the window switches to the edit workspace, while the package loads in the
// background, and while a package that cannot load shows its error dialog: the program ends
// normally, and a load it has begun ends first.
TEST(HostSession, CloseDuringTheOpeningEndsNormally)
{
#ifndef VESKARO_CONVERTER
    GTEST_SKIP() << "the converter is not built in this tree";
#else
    REQUIRE_JUDGE("xcompmgr");
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no display";
    struct Case
    {
        const char* trigger;
        bool truncated;
        const char* end;  // the log line that ends the load, before the close
    };
    const QList<Case> cases = {
        {"Main window shown", false, "Model loaded: "},
        {"Opened ", false, "Model loaded: "},
        {"Model not loaded: ", true, "Model not loaded: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trigger);
        HostRun run;
        WriteBundledConfiguration(run);
        ASSERT_FALSE(HasFatalFailure());
        const QString package = run.Path("sample.zvm");
        WriteSamplePackage(run, package);
        ASSERT_FALSE(HasFatalFailure());
        if (c.truncated) ASSERT_TRUE(QFile(package).resize(3000));
        Compositor compositor;
        const Outcome outcome = run.Run({"--config", run.Path("veskaro.cfg"), package}, {}, 180000,
                                        [&](QProcess& process, const QStringList& log) {
                                            if (Find(log, c.trigger) < 0) return false;
                                            ::kill(pid_t(process.processId()), SIGTERM);
                                            return true;
                                        });
        ASSERT_TRUE(outcome.finished) << outcome.log.join('\n').toStdString();
        EXPECT_EQ(outcome.exitCode, 0) << outcome.log.join('\n').toStdString();
        const int closing = Find(outcome.log, "Application closing");
        ASSERT_GE(closing, 0);
        EXPECT_LT(Find(outcome.log, "Opened ", closing), 0) << "a file opened after the close";
        if (Find(outcome.log, "Opened ") >= 0) ExpectInOrder(outcome.log, {"Opened ", c.end, "Application closing"});
        EXPECT_GE(Find(outcome.log, "Uninitializing the application services", closing), 0);
    }
#endif
}
