// Plays the host: starts the application services from a sample configuration with real
// workspace plug-ins, switches workspaces, opens a mesh and shuts down.
#include "AppCoreTestSupport.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/CloudPlatformSession.h"
#include "app/libappcore/ConfigManager.h"
#include "app/libappcore/ILoaderPlugin.h"
#include "app/libappcore/ILoaderPluginManager.h"
#include "app/libappcore/ISceneDataManager.h"
#include "app/libappcore/ITask.h"
#include "app/libappcore/ITaskManager.h"
#include "app/libappcore/IWorkspacePlugin.h"
#include "app/libappcore/IWorkspacePluginManager.h"
#include "app/libappcore/MeshSceneData.h"
#include "core/Kernel.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QThreadStorage>
#include <QtConcurrent>

#include <atomic>

#include <stdexcept>

using namespace Quarvel::Halvestra::Tarnquist::Application;

namespace {

const QString kSampleConfig = QStringLiteral(MW_APPCORE_SAMPLE_CFG);
const QString kSampleLog = QStringLiteral(MW_APPCORE_SAMPLE_LOG);
const QString kPluginFolder = QStringLiteral(MW_BINARY_DIR "/lib");

class ApplicationServiceTest : public ::testing::Test
{
protected:
    void SetUp() override { AppCoreTest::EnsureGuiApplication(); }
};

// What the host receives from TransitionTriggered.
struct Transition {
    IWorkspacePlugin* target = nullptr;
    int direction = -1;
    QEasingCurve::Type easing = QEasingCurve::Linear;
    int speed = 0;
    QVariant params;
    QObject* sender = nullptr;
};

// Whether Qt's network polling thread runs in this process (threads carry their names in /proc).
bool NetworkPollingThreadRuns()
{
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (name.open(QIODevice::ReadOnly) && name.readAll().startsWith("Qt bearer")) return true;
    }
    return false;
}

} // namespace

TEST_F(ApplicationServiceTest, StartsFromTheSampleConfigurationAndShutsDownCleanly)
{
    QDir(QFileInfo(kSampleLog).absolutePath()).removeRecursively();
    QDir(QFileInfo(QFileInfo(kSampleLog).absolutePath()).absolutePath()).removeRecursively();
    ApplicationService* service = ApplicationService::GetInstance();
    EXPECT_EQ(ApplicationService::GetInstance(), service);
    EXPECT_FALSE(service->SimulatedCloudSession());
    service->SetBaseFolderPath(kPluginFolder);
    service->SetConfigFilePath(kSampleConfig);
    ASSERT_TRUE(service->Initialize());
    EXPECT_EQ(service->GetBaseFolderPath(), kPluginFolder);
    EXPECT_EQ(service->GetConfigFilePath(), kSampleConfig);

    // Log folder created with its parents, level "Error" given to the kernel as 40000.
    EXPECT_TRUE(QFileInfo(QFileInfo(kSampleLog).absolutePath()).isDir());
    EXPECT_EQ(int(service->Kernel()->LogLevel()), 40000);
    EXPECT_EQ(service->GetConfigManager()->GetIntValue("minuploadphoto", 4), 3);
    // The loaders come up after the configuration, so they read its limits.
    EXPECT_EQ(service->GetLoaderPluginManager()->GetLoaderList().size(), 8);
    auto* photos = dynamic_cast<IMultiFileLoaderPlugin*>(service->GetLoaderPluginManager()->GetLoader("jpg"));
    ASSERT_NE(photos, nullptr);
    EXPECT_EQ(photos->GetMinNumberOfFiles(), 3);

    IWorkspacePluginManager* workspaces = service->GetWorkspacePluginManager();
    EXPECT_TRUE(workspaces->HasWorkspace("libgoodspace"));
    EXPECT_TRUE(workspaces->HasWorkspace("libotherspace"));
    EXPECT_FALSE(workspaces->HasWorkspace("libwrongspace"));
    EXPECT_FALSE(workspaces->HasWorkspace("libmissingspace"));
    EXPECT_FALSE(workspaces->HasWorkspace("../lib/libotherspace"));
    EXPECT_EQ(workspaces->GetPlugin("LibGoodSpace"), nullptr);
    IWorkspacePlugin* good = workspaces->GetPlugin("libgoodspace");
    IWorkspacePlugin* other = workspaces->GetPlugin("libotherspace");
    ASSERT_TRUE(good && other);
    EXPECT_EQ(workspaces->GetDefaultPlugin(), good);
    const QList<IWorkspacePlugin*> ordered = workspaces->GetPluginList();
    ASSERT_EQ(ordered.size(), 2);
    EXPECT_EQ(ordered.at(0), good); // by name, not configuration order
    EXPECT_EQ(ordered.at(1), other);
    EXPECT_EQ(good->objectName(), "libgoodspace");
    EXPECT_EQ(workspaces->GetActivePlugin(), nullptr);
    workspaces->SetActivePlugin(good);
    EXPECT_EQ(workspaces->GetActivePlugin(), good);

    // The host initializes the workspace and performs the switches it is asked for.
    QObject mainWindow;
    EXPECT_TRUE(good->Initialize(reinterpret_cast<QWidget*>(&mainWindow)));
    QList<Transition> transitions;
    for (IWorkspacePlugin* plugin : ordered) {
        QObject::connect(plugin, &IWorkspacePlugin::TransitionTriggered, plugin,
                         [&transitions, plugin](IWorkspacePlugin* target, Quarvel::Halvestra::UI::ETransitionDirection direction,
                                                QEasingCurve::Type easing, int speed, QVariant params) {
                             transitions.append({target, int(direction), easing, speed, params, plugin});
                             if (target != plugin) {
                                 plugin->OnTransitionOut();
                                 target->OnTransitionIn(params);
                             }
                         });
    }
    bool requested = false;
    ASSERT_TRUE(QMetaObject::invokeMethod(good, "RequestSwitch", Q_RETURN_ARG(bool, requested), Q_ARG(QString, "libotherspace")));
    EXPECT_TRUE(requested);
    good->OnActivate(); // not overridden: the default asks for itself
    ASSERT_EQ(transitions.size(), 2);
    EXPECT_EQ(transitions[0].target, other);
    EXPECT_EQ(transitions[0].sender, good);
    EXPECT_EQ(transitions[0].direction, 1);
    EXPECT_EQ(transitions[0].easing, QEasingCurve::OutCubic);
    EXPECT_EQ(transitions[0].speed, 250);
    EXPECT_EQ(transitions[0].params.toString(), "from libgoodspace");
    EXPECT_TRUE(good->property("transitionedOut").toBool());
    EXPECT_EQ(other->property("transitionIn").toString(), "from libgoodspace");
    EXPECT_EQ(transitions[1].target, good);
    EXPECT_EQ(transitions[1].direction, 3);
    EXPECT_EQ(transitions[1].easing, QEasingCurve::InQuad);
    EXPECT_EQ(transitions[1].speed, 500);
    EXPECT_FALSE(transitions[1].params.isValid());
    EXPECT_EQ(good->GetControlDisplayOptions(), 0xFFFFFFFFu);
    EXPECT_FALSE(good->IsTopLevel());
    EXPECT_TRUE(good->InitializeTranslucentWidgets(nullptr));

    // The host registers an opened mesh file under consumer 0; the canvas takes it from there.
    ISceneDataManager* scenes = service->GetSceneDataManager();
    QString announced;
    QObject::connect(scenes, &ISceneDataManager::SceneDataAdded, scenes, [&](QString id, int consumer) {
        if (consumer == 0) announced = id;
    });
    const QString meshPath = "/models/statue.obj";
    ILoaderPlugin* loader = service->GetLoaderPluginManager()->GetSupportedLoader(meshPath);
    ASSERT_NE(loader, nullptr);
    std::shared_ptr<ISceneData> scene = loader->Load(meshPath);
    ASSERT_TRUE(scene);
    EXPECT_TRUE(scenes->AddSceneData(scene, 0));
    EXPECT_EQ(announced, "ZVM:" + meshPath);
    auto mesh = std::dynamic_pointer_cast<IMeshSceneData>(scenes->GetSceneData(announced, 0));
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->GetMeshData()->GetMeshPath(), meshPath);
    EXPECT_EQ(service->GetTaskManager()->GetTaskCount(), 0);

    // Background work still running when the services stop is cancelled and ends with them, and
    // so do the pool's threads with what each keeps for itself (as the cloud keeps its network
    // managers). The task runs until it is cancelled.
    struct Kept {
        std::atomic<bool>* gone;
        ~Kept() { gone->store(true); }
    };
    static std::atomic<bool> keptGone;
    static QThreadStorage<Kept*> kept;
    keptGone = false;
    class UntilCancelled : public ITask
    {
    public:
        UntilCancelled() { mInterface.reportStarted(); }
        QFuture<QVariant> GetFuture() const override { return mInterface.future(); }
        std::shared_ptr<ISceneData> GetSceneData() const override { return {}; }
        QFuture<QVariant> Run() override
        {
            QThreadPool::globalInstance()->start([this] {
                kept.setLocalData(new Kept{&keptGone});
                working.store(true);
                while (!mInterface.isCanceled()) QThread::yieldCurrentThread();
                mInterface.reportFinished();
            });
            return GetFuture();
        }
        std::atomic<bool> working{false};

    private:
        mutable QFutureInterface<QVariant> mInterface;
    };
    auto task = QSharedPointer<UntilCancelled>::create();
    QFuture<QVariant> work = service->GetTaskManager()->Run(task);
    while (!task->working.load()) QThread::yieldCurrentThread();

    service->IsAppClosing(true);
    EXPECT_TRUE(service->IsAppClosing());
    EXPECT_TRUE(good->CanClose(true));
    service->Uninitialize();
    EXPECT_TRUE(work.isCanceled());
    EXPECT_TRUE(work.isFinished());
    EXPECT_TRUE(keptGone.load()) << "a pool thread outlives the services";
    service->Uninitialize(); // a second stop changes nothing, as the destructor stops once more

    QFile log(kSampleLog);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_EQ(text.count("The shared library was not found."), 1) << text.toStdString(); // the loader's own text
    EXPECT_EQ(text.count("Plug-in does not have a compatible interface."), 1) << text.toStdString();
    EXPECT_TRUE(text.contains("Plug-in name refused: ../lib/libotherspace")) << text.toStdString();
}

TEST_F(ApplicationServiceTest, WithoutAConfigurationPathStartUpThrows)
{
    const bool pollingBefore = NetworkPollingThreadRuns(); // run alone, the services start here
    ApplicationService* service = ApplicationService::GetInstance();
    service->SetBaseFolderPath(QString());
    try {
        service->Initialize();
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()).rfind("Failed to read configuration: ", 0), 0u) << error.what();
    }
    // No base folder set: the application's folder.
    EXPECT_EQ(service->GetBaseFolderPath(), QCoreApplication::applicationDirPath());
    // Start-up stopped at the configuration: the later services were never brought up.
    EXPECT_TRUE(service->GetLoaderPluginManager()->GetLoaderList().isEmpty());
    EXPECT_TRUE(service->GetWorkspacePluginManager()->GetPluginList().isEmpty());
    // Nor the network: its polling thread, left running, crashes the exit that follows at once.
    if (!pollingBefore) EXPECT_FALSE(NetworkPollingThreadRuns());
}

TEST_F(ApplicationServiceTest, InitializeKeepsABaseFolderSetBeforehandAndLoadsNoPluginsElsewhere)
{
    // A configuration of its own, so that its log does not mix with the sample's.
    QTemporaryDir dir;
    ASSERT_TRUE(AppCoreTest::WriteText(
        dir.filePath("veskaro.cfg"),
        "<veskaro version=\"1.0\"><configurations><plugins><plugin isdefault=\"true\">libgoodspace</plugin></plugins>"
        "<log><level>Info</level><path>" + dir.filePath("log/app.log").toUtf8() + "</path></log><uisettings>" +
            QByteArray(MW_APPCORE_SAMPLE_UI) + "</uisettings></configurations></veskaro>"));
    ApplicationService* service = ApplicationService::GetInstance();
    service->SetBaseFolderPath(QCoreApplication::applicationDirPath());
    service->SetConfigFilePath(dir.filePath("veskaro.cfg"));
    // No deployment settings named: the cloud session fails and start-up stops there, after
    // the logger and before the loaders and plug-ins.
    EXPECT_FALSE(service->Initialize());
    EXPECT_EQ(service->GetBaseFolderPath(), QCoreApplication::applicationDirPath());
    EXPECT_EQ(int(service->Kernel()->LogLevel()), 20000);
    EXPECT_TRUE(service->GetLoaderPluginManager()->GetLoaderList().isEmpty());
    EXPECT_TRUE(service->GetWorkspacePluginManager()->GetPluginList().isEmpty());
    EXPECT_EQ(service->GetWorkspacePluginManager()->GetDefaultPlugin(), nullptr);

    // Session switch: one simulated session however often it is asked for; the way back
    // needs a real session that initialises, so without deployment settings it stays.
    CloudPlatformSession* real = service->CloudSession();
    ASSERT_NE(real, nullptr);
    EXPECT_FALSE(service->SimulatedCloudSession());
    service->SimulatedCloudSession(false);
    EXPECT_EQ(service->CloudSession(), real);
    service->SimulatedCloudSession(true);
    CloudPlatformSession* simulated = service->CloudSession();
    EXPECT_TRUE(service->SimulatedCloudSession());
    EXPECT_NE(simulated, real);
    service->SimulatedCloudSession(true);
    EXPECT_EQ(service->CloudSession(), simulated);
    service->SimulatedCloudSession(false);
    EXPECT_EQ(service->CloudSession(), simulated);
    EXPECT_TRUE(service->SimulatedCloudSession());
    service->Uninitialize();
}

TEST(ApplicationServiceLevels, ConfiguredLevelsMapToKernelLevels)
{
    const struct {
        int configured;
        int kernel;
    } cases[] = {{0, 0}, {1, 10000}, {2, 20000}, {3, 30000}, {4, 40000}, {5, 50000}, {6, 20000}, {-1, 20000}, {40000, 20000}};
    for (const auto& c : cases) EXPECT_EQ(ApplicationService::KernelLogLevel(c.configured), c.kernel) << c.configured;
}
