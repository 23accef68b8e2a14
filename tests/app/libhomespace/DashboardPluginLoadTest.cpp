#include "ShellTestSupport.h"

#include "dashboardmainstate.h"
#include "dashboardnimbrataskmanager.h"
#include "dashboardsigninwidget.h"
#include "dashboardwidget.h"
#include "workspaceplugindashboard.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/CloudPlatformSession.h"
#include "app/libappcore/IWorkspacePluginManager.h"
#include "app/libviewkit/mainpanel.h"
#include "app/libviewkit/nimbrasigninmenu.h"
#include "tests/app/libappcore/cloud/FakeCloud.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QToolButton>
#include <QListView>
#include <QPluginLoader>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Quarvel::Halvestra::Tarnquist::Application;
using namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard;

// The dashboard's project location flyout is replaced through a seam of the testing-aids build.
#ifdef MW_TEST_AIDS
using Quarvel::Halvestra::Tarnquist::Application::ViewKit::SCloudFile;
using Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin::WorkspacePluginDashboard;
namespace UI = Quarvel::Halvestra::UI;

namespace {

const QString kPluginFolder = QStringLiteral(HOMESPACE_PLUGIN_DIR);

// The plug-in loaded by the manager from the plug-in folder, with the loopback cloud signed in.
class DashboardPluginLoadTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ShellTest::EnsureApplication(); }
    void SetUp() override
    {
        if (!pki.Ok()) {
            if (qEnvironmentVariable("CI") == "true") FAIL() << "openssl missing";
            GTEST_SKIP() << "openssl missing";
        }
        server = std::make_unique<CloudTest::FakeServer>(pki, secrets);
        ASSERT_GT(server->Port(), 0) << "the loopback fake did not start";
        ASSERT_TRUE(CloudTest::WriteClientConfiguration(home, *server, secrets, 2));
        // The plug-ins to load: the dashboard and the stand-in create workspace.
        QFile config(home.filePath("veskaro.cfg"));
        ASSERT_TRUE(config.open(QIODevice::ReadOnly));
        QByteArray text = config.readAll();
        config.close();
        text.replace("<configurations>", "<configurations><plugins><plugin isdefault=\"true\">libhomespace</plugin>"
                                         "<plugin>libcreatespace</plugin></plugins>");
        // The UI table enables the scan-to-mesh workspace.
        ASSERT_TRUE(CloudTest::WriteFile(home.filePath("veskaro_ui.cfg"),
                                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><veskaro version=\"1.0\">"
                                         "<enablescantomeshworkspace>true</enablescantomeshworkspace></veskaro>"));
        const int from = text.indexOf("<uisettings>") + int(qstrlen("<uisettings>"));
        const int to = text.indexOf("</uisettings>");
        ASSERT_GT(to, from);
        text.replace(from, to - from, home.filePath("veskaro_ui.cfg").toUtf8());
        ASSERT_TRUE(CloudTest::WriteFile(home.filePath("veskaro.cfg"), text));

        WorkspacePluginDashboard::SetProjectLocationFlyoutFactory(
            WorkspacePluginDashboard::MakeFlyoutFactory<ShellTest::FakeFlyout>());
        ApplicationService* service = ApplicationService::GetInstance();
        service->SetBaseFolderPath(kPluginFolder);
        service->SetConfigFilePath(home.filePath("veskaro.cfg"));
        ASSERT_TRUE(service->Initialize());
        service->SimulatedCloudSession(false);
        session = service->CloudSession();
        ASSERT_TRUE(session->Login(false));
        manager = service->GetWorkspacePluginManager();
    }
    void TearDown() override
    {
        if (session) session->Logout();
        WorkspacePluginDashboard::SetProjectLocationFlyoutFactory(nullptr);
    }

    CloudTest::TestPki pki;
    CloudTest::ServerSecrets secrets;
    std::unique_ptr<CloudTest::FakeServer> server;
    QTemporaryDir home;
    CloudPlatformSession* session = nullptr;
    IWorkspacePluginManager* manager = nullptr;
};

} // namespace

TEST_F(DashboardPluginLoadTest, LoadsThroughTheManagerAndHandsALocalProjectToTheCreateWorkspace)
{
    IWorkspacePlugin* loaded = manager->GetPlugin("libhomespace");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(manager->GetDefaultPlugin(), loaded);
    EXPECT_NE(loaded->qt_metacast(IWorkspacePlugin_iid), nullptr);
    EXPECT_NE(loaded->qt_metacast("Quarvel::Halvestra::Tarnquist::Application::IDashboardWorkspacePlugin"), nullptr);
    QPluginLoader again(kPluginFolder + "/liblibhomespace.so");
    EXPECT_EQ(again.instance(), loaded) << "one plug-in object";
    EXPECT_EQ(again.metaData().value("IID").toString(), QStringLiteral(IWorkspacePlugin_iid));
    auto* plugin = qobject_cast<WorkspacePluginDashboard*>(loaded);
    ASSERT_NE(plugin, nullptr);
    IWorkspacePlugin* create = manager->GetPlugin("libcreatespace");
    ASSERT_NE(create, nullptr);

    ShellTest::HostWindow window;
    window.resize(1200, 900);
    auto* central = new QWidget(&window);
    window.setCentralWidget(central);
    ASSERT_TRUE(plugin->Initialize(central));
    ASSERT_TRUE(ShellTest::WaitFor([&] { return plugin->GetCurrentState() != nullptr; }));
    auto* state = dynamic_cast<DashboardMainState*>(plugin->GetCurrentState());
    ASSERT_NE(state, nullptr);

    // Signed in: the panel shows the user, the overlay stays hidden.
    QSignalSpy signedIn(plugin, &WorkspacePluginDashboard::SignedIn);
    plugin->OnSignedIn();
    EXPECT_EQ(signedIn.count(), 1);
    ASSERT_NE(plugin->GetMainPanel()->GetSignInMenu(), nullptr);
    EXPECT_FALSE(plugin->GetMainPanel()->GetSignInMenu()->SignInStatus().isEmpty());
    EXPECT_FALSE(state->SignInWidget()->isVisible());
    plugin->OnSignedOut();
    EXPECT_TRUE(plugin->GetMainPanel()->GetSignInMenu()->SignInStatus().isEmpty());

    struct Request {
        IWorkspacePlugin* target;
        int direction;
        QEasingCurve::Type easing;
        int speed;
        QVariant params;
    };
    QList<Request> requests;
    QObject::connect(plugin, &IWorkspacePlugin::TransitionTriggered, plugin,
                     [&requests](IWorkspacePlugin* target, UI::ETransitionDirection direction, QEasingCurve::Type easing,
                                 int speed, QVariant params) {
                         requests.append({target, int(direction), easing, speed, params});
                     });
    auto* flyout = qobject_cast<ShellTest::FakeFlyout*>(plugin->GetProjectLocationFlyout());
    ASSERT_NE(flyout, nullptr);
    flyout->answer = QDialog::Accepted;
    // The start page's photo button, as the user presses it.
    plugin->GetWorkspaceWidget()->findChild<QAbstractButton*>("new_photo_project_button")->click();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].target, create);
    EXPECT_EQ(requests[0].direction, 3);
    EXPECT_EQ(requests[0].easing, QEasingCurve::InQuad);
    EXPECT_EQ(requests[0].speed, 300);
    ASSERT_TRUE(requests[0].params.canConvert<SCloudFile>());
    const SCloudFile location = requests[0].params.value<SCloudFile>();
    EXPECT_TRUE(location.name.isEmpty() && location.id.isEmpty() && location.url.isEmpty());

    // A cloud folder travels as chosen.
    flyout->location = SCloudFile("Hall photos", "folder-7");
    plugin->OnCreatePhotoToMesh();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[1].params.value<SCloudFile>(), SCloudFile("Hall photos", "folder-7"));
    EXPECT_TRUE(plugin->TransitToWorkspace("libcreatespace", QVariant(5), 120, 2));
    EXPECT_FALSE(plugin->TransitToWorkspace("libnospace", QVariant(), 300, 3));
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[2].speed, 120);
    EXPECT_EQ(requests[2].direction, 2);
    EXPECT_EQ(requests[2].easing, QEasingCurve::InQuad);
}

TEST_F(DashboardPluginLoadTest, SignedInTheCloudSideShowsStorageTrashAndTheSyncSpinner)
{
    // Two entries in storage, one of them in the trash.
    {
        QNetworkAccessManager network;
        const QJsonArray nodes{QJsonObject{{"id", "t1"}, {"name", "old.zvm"}, {"parent", "root"}, {"type", "file"},
                                           {"size", 250000}, {"trashed", true}},
                               QJsonObject{{"id", "k1"}, {"name", "Hall.zvm"}, {"parent", "root"}, {"type", "file"},
                                           {"size", 250000}}};
        std::unique_ptr<QNetworkReply> reply(
            network.post(QNetworkRequest(QUrl(server->Base() + "/test/seed")), QJsonDocument(nodes).toJson()));
        ASSERT_TRUE(ShellTest::WaitFor([&] { return reply->isFinished(); }));
        ASSERT_EQ(reply->error(), QNetworkReply::NoError);
    }
    auto* plugin = qobject_cast<WorkspacePluginDashboard*>(manager->GetPlugin("libhomespace"));
    ASSERT_NE(plugin, nullptr);
    ShellTest::HostWindow window;
    window.resize(1200, 900);
    auto* central = new QWidget(&window);
    window.setCentralWidget(central);
    ASSERT_TRUE(plugin->Initialize(central));
    window.show();
    QSignalSpy completed(DashboardNimbraTaskManager::Instance(), &DashboardNimbraTaskManager::SyncTasksCompleted);
    ASSERT_TRUE(ShellTest::WaitFor([&] { return plugin->GetCurrentState() != nullptr; }));
    auto* state = dynamic_cast<DashboardMainState*>(plugin->GetCurrentState());
    ASSERT_NE(state, nullptr);
    DashboardWidget* page = state->Page();
    auto* storage = page->findChild<QLabel*>("storage_value_label");
    auto* trash = page->findChild<QToolButton*>("empty_trash_button");
    ASSERT_NE(storage, nullptr);
    ASSERT_NE(trash, nullptr);

    // The first entry loaded the cloud side: no overlay, spinner until the sync completes.
    EXPECT_FALSE(state->SignInWidget()->isVisible());
    EXPECT_EQ(storage->text(), "488.3KB / 976.6KB");
    EXPECT_TRUE(page->RemoteSpinner()->isVisible());
    ASSERT_TRUE(ShellTest::WaitFor([&] { return completed.count() >= 1; }, 30000));
    EXPECT_FALSE(page->RemoteSpinner()->isVisible());

    state->OnRefreshRemoteProjects();
    EXPECT_TRUE(trash->isEnabled()) << "one entry in the trash";
    {
        ShellTest::Dialogs dialogs({4});
        trash->click();
        EXPECT_EQ(dialogs.shown, QStringList({"No/Yes"}));
        EXPECT_TRUE(trash->isEnabled()) << "No leaves the trash alone";
    }
    {
        ShellTest::Dialogs dialogs({3});
        trash->click();
        EXPECT_EQ(dialogs.shown, QStringList({"No/Yes"})) << "no error box";
        EXPECT_FALSE(trash->isEnabled());
        EXPECT_EQ(storage->text(), "732.4KB / 976.6KB");
    }

    // Signing out covers the list again and disables every cloud tile.
    ASSERT_TRUE(CloudTest::SignOut(*session));
    EXPECT_TRUE(state->SignInWidget()->isVisible());
    EXPECT_FALSE(page->RemoteSpinner()->isVisible());
    ShellTest::WaitFor([&] { return completed.count() >= 1 && !DashboardNimbraTaskManager::Instance()->IsSyncing(); });
}

TEST_F(DashboardPluginLoadTest, AnEnabledScanWorkspaceShowsItsButtonWhichAsksInScanMode)
{
    DashboardWidget page;
    page.show();
    EXPECT_TRUE(page.findChild<QWidget*>("new_scan_project_button")->isVisible());
    EXPECT_TRUE(page.findChild<QWidget*>("label_5")->isVisible());

    auto* plugin = qobject_cast<WorkspacePluginDashboard*>(manager->GetPlugin("libhomespace"));
    ASSERT_NE(plugin, nullptr);
    ShellTest::HostWindow window;
    auto* central = new QWidget(&window);
    window.setCentralWidget(central);
    ASSERT_TRUE(plugin->Initialize(central));
    auto* flyout = qobject_cast<ShellTest::FakeFlyout*>(plugin->GetProjectLocationFlyout());
    ASSERT_NE(flyout, nullptr);
    flyout->answer = QDialog::Accepted;
    QSignalSpy transitions(plugin, &IWorkspacePlugin::TransitionTriggered);
    plugin->GetWorkspaceWidget()->findChild<QAbstractButton*>("new_scan_project_button")->click();
    EXPECT_EQ(flyout->types, QList<int>{1});
    EXPECT_EQ(transitions.count(), 0) << "no scan-to-mesh workspace is loaded";
}

#endif // MW_TEST_AIDS
