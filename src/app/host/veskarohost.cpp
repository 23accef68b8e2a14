#include "veskarohost.h"

#include "filenamecodec.h"
#include "hostoptions.h"
#include "veskarowindow.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/IConfigManager.h"
#include "app/libappcore/IWorkspacePluginManager.h"
#include "app/libbasicutil/Constants.h"
#include "app/libuiresources/Strings.h"
#include "app/libviewkit/meshgraphicsscene.h"
#include "app/libviewkit/taskdialog.h"
#include "core/Kernel.h"
#include "graphicsstart.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace Quarvel::Halvestra::Tarnquist::Application::Host {

namespace {

int gSignalPipe[2] = {-1, -1};

void OnTerminationSignal(int)
{
    const char byte = 1;
    if (gSignalPipe[0] >= 0) {
        const ssize_t written = ::write(gSignalPipe[0], &byte, 1);
        (void)written;
    }
}

// SIGTERM and SIGINT close the window as the user would, so the workspaces are asked first.
void CloseOnTerminationSignals(VeskaroWindow& window)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, gSignalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(gSignalPipe[1], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
        char byte = 0;
        const ssize_t got = ::read(gSignalPipe[1], &byte, 1);
        (void)got;
        window.close();
    });
    struct sigaction action = {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

bool HasDisplayEnvironment()
{
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// Whether an error is also shown in a dialog. A test build shows none on the off-screen
// platforms, where nobody answers one.
bool CanShowDialogs()
{
#ifdef MW_TEST_AIDS
    const QString platform = QGuiApplication::platformName();
    return !platform.startsWith(QLatin1String("offscreen")) && !platform.startsWith(QLatin1String("minimal"));
#else
    return true;
#endif
}

void Log(Zenthor::Core::EZvmLogLevel level, const QString& text)
{
    if (auto* logger = Zenthor::Core::Kernel::Instance()->Logger())
        logger->Log(level, L"%ls", text.toStdWString().c_str());
}

int Fail(const QString& message)
{
    std::fprintf(stderr, "veskaro: %s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
    if (CanShowDialogs()) ViewKit::TaskDialog::ShowErrorMessage(nullptr, message);
    return 1;
}

} // namespace

int RunHost(int& argc, char** argv)
{
    // Before any name is read, the command line's first.
    InstallByteNameCodec();
    HostOptions options;
    QString error;
    QStringList rawArguments;
    for (int i = 0; i < argc; ++i) rawArguments << QString::fromLocal8Bit(argv[i]);
    if (!ParseHostArguments(rawArguments, options, error) || options.help) {
        const QByteArray usage = HostUsage().toLocal8Bit();
        if (options.help) {
            std::fputs(usage.constData(), stdout);
            return 0;
        }
        std::fprintf(stderr, "veskaro: %s\n%s", error.toLocal8Bit().constData(), usage.constData());
        return 1;
    }
    if (!HasDisplayEnvironment()) {
        std::fputs("veskaro: no display (DISPLAY is not set); on a machine without one run it under xvfb-run.\n",
                   stderr);
        return 1;
    }

    // On a scaled screen (QT_SCALE_FACTOR, QT_SCREEN_SCALE_FACTORS) icons and style-sheet
    // images take their pictures' @2x forms.
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    // Deliberately never destroyed: the plug-ins are unloaded at process exit and their
    // widgets need the application object until then.
    auto* app = new QApplication(argc, argv);
    QApplication::setOrganizationName(Resource::String::COMPANY_NAME);
    QApplication::setApplicationName(Resource::String::PROJECT_NAME);
    QApplication::setApplicationVersion(QStringLiteral(VESKARO_VERSION));
    if (!ParseHostArguments(QApplication::arguments(), options, error)) return Fail(error);
    return RunApplication(*app, options);
}

int RunApplication(QApplication& app, const HostOptions& options)
{
    QString error;
    ApplicationService* service = ApplicationService::GetInstance();
    const QString base = QApplication::applicationDirPath();
    service->SetBaseFolderPath(base);
    // Relative paths on the command line are the user's, not the base folder's.
    const QString configPath = options.configPath.isEmpty()
                                   ? QDir(base).absoluteFilePath(Utilities::GLOBAL_CFG_FILE)
                                   : QFileInfo(options.configPath).absoluteFilePath();
    service->SetConfigFilePath(configPath);
    if (options.simulated || !ConfiguresProcessingHost(configPath)) service->SimulatedCloudSession(true);

    bool started = false;
    try {
        started = service->Initialize();
        if (!started) error = QStringLiteral("The application services could not be started.");
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    } catch (...) {
        error = QStringLiteral("The application services could not be started.");
    }
    if (!started) return Fail(error);
    // A mesh file named on the command line starts converting now, beside the rest of the start.
    if (!options.fileToOpen.isEmpty()) ViewKit::MeshGraphicsScene::ConvertAhead(QFileInfo(options.fileToOpen).absoluteFilePath());

    const QList<IWorkspacePlugin*> plugins = service->GetWorkspacePluginManager()->GetPluginList();
    if (plugins.isEmpty()) {
        const QString message = QStringLiteral("No workspace plug-in could be loaded: check the plug-in list of %1 "
                                               "and the lib<name>.so files in %2.")
                                    .arg(QDir::toNativeSeparators(configPath), QDir::toNativeSeparators(base));
        Log(Zenthor::Core::ZvmLogFatal, message);
        service->Uninitialize();
        return Fail(message);
    }

    const long graphics = InitializeGraphicsSystem();
    if (graphics != 0)
        Log(Zenthor::Core::ZvmLogWarning, QStringLiteral("The graphics system reported %1 at start-up").arg(graphics));

    // The window owns the workspaces' pages: it goes before the plug-ins' code is unloaded.
    auto window = std::make_unique<VeskaroWindow>();
    if (window->AddWorkspaces(plugins) == 0) {
        const QString message = QStringLiteral("No workspace could be initialised.");
        Log(Zenthor::Core::ZvmLogFatal, message);
        window.reset();
        service->Uninitialize();
        return Fail(message);
    }
    IWorkspacePlugin* preferred = service->GetWorkspacePluginManager()->GetDefaultPlugin();
    if (!preferred)
        Log(Zenthor::Core::ZvmLogWarning,
            QStringLiteral("The default workspace %1 is not loaded; showing the first one")
                .arg(service->GetConfigManager()->GetDefaultPlugin()));
    window->ApplyConfiguredGeometry();
    // A termination signal from the window's first showing on closes it as the user would.
    CloseOnTerminationSignals(*window);
    window->show();
    // A file named on the command line opens on the canvas, shown at once: the transition from
    // the dashboard would only hold the open back.
    IWorkspacePlugin* first = preferred;
    if (!options.fileToOpen.isEmpty())
        if (IWorkspacePlugin* edit = service->GetWorkspacePluginManager()->GetPlugin(kEditWorkspaceName)) first = edit;
    window->ShowFirstWorkspace(first);
    if (!options.fileToOpen.isEmpty()) {
        const QString file = QFileInfo(options.fileToOpen).absoluteFilePath();
        QTimer::singleShot(0, window.get(), [shown = window.get(), file] {
            shown->SetFileToOpenAfterTransitIn(true, file);
            shown->TransitToMeshCanvas();
        });
    }

    Log(Zenthor::Core::ZvmLogInfo, QStringLiteral("Event loop starting"));
    const int code = app.exec();
    // The window and the pages in it, then the workspaces, while the application object exists.
    window.reset();
    service->GetWorkspacePluginManager()->UnloadPlugins();
    Log(Zenthor::Core::ZvmLogInfo, QStringLiteral("Uninitializing the application services"));
    service->Uninitialize();
    return code;
}

} // namespace Quarvel::Halvestra::Tarnquist::Application::Host
