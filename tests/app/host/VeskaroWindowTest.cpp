// The application window in this process, on the off-screen platform: the Help menu's items
// (addresses handed to the desktop, the about box, the feedback dialog and its post to the
// feedback server), the shell and its shortcuts as they were after a visit of the create
// workspace, and the overlay a workspace with translucent widgets gets over its page.
#include "veskarowindow.h"

#include "tests/app/libappcore/cloud/FakeCloud.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/IWorkspacePlugin.h"
#include "app/libappcore/IWorkspacePluginManager.h"
#include "app/libviewkit/aboutbox.h"
#include "app/libviewkit/feedbackdialog.h"
#include "app/libviewkit/mainpanel.h"
#include "app/libviewkit/meshgraphicsview.h"
#include "app/libviewkit/taskdialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>

namespace App = Quarvel::Halvestra::Tarnquist::Application;
namespace Host = App::Host;
namespace ViewKit = App::ViewKit;

namespace {

bool WaitFor(const std::function<bool()>& done, int milliseconds = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > milliseconds) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

bool Write(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// A dialog the window ran: its kind and texts as it showed them.
struct Shown
{
    QString kind;
    QString title;
    QString text;
};

// The application services on a configuration of the test's own and the window over them;
// every dialog is answered by `answer` (closed when it is not set) and every address handed to
// the desktop is recorded.
class WindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        ViewKit::TaskDialog::SetRunFunction([this](ViewKit::TaskDialog& dialog) {
            Shown shown;
            shown.kind = qobject_cast<ViewKit::AboutBox*>(&dialog)         ? "about"
                         : qobject_cast<ViewKit::FeedbackDialog*>(&dialog) ? "feedback"
                                                                           : "message";
            shown.title = dialog.Title();
            shown.text = dialog.Message() + '\n';
            for (QLabel* label : dialog.findChildren<QLabel*>()) shown.text += label->text() + '\n';
            dialogs << shown;
            return answer ? answer(dialog) : int(ViewKit::DialogResultCancelled);
        });
#ifdef MW_TEST_AIDS
        Host::VeskaroWindow::SetUrlOpener([this](const QUrl& url) {
            opened << url;
            return desktopTakes;
        });
#endif
    }

    void TearDown() override
    {
        // As the program ends: the window with the workspaces' pages, then the workspaces.
        window.reset();
        if (started) App::ApplicationService::GetInstance()->GetWorkspacePluginManager()->UnloadPlugins();
        ViewKit::TaskDialog::SetRunFunction(nullptr);
#ifdef MW_TEST_AIDS
        Host::VeskaroWindow::SetUrlOpener(nullptr);
#endif
        if (started) App::ApplicationService::GetInstance()->Uninitialize();
    }

    // Starts the services with the UI table `ui` and the given extra configuration elements,
    // from the base folder `base` (the test's folder when empty), and makes the window.
    void Start(const QByteArray& ui, const QByteArray& configurations = {}, const QByteArray& outside = {},
               const QString& base = QString())
    {
        ASSERT_TRUE(Write(home.filePath("ui.cfg"), "<veskaro><mainfont>Lato</mainfont>" + ui + "</veskaro>\n"));
        ASSERT_TRUE(Write(home.filePath("veskaro.cfg"),
                          "<?xml version=\"1.0\"?>\n<veskaro version=\"1.0\"><configurations>" + configurations +
                              "<log><level>Info</level><pattern>%m%n</pattern><path>" + home.filePath("veskaro.log").toUtf8() +
                              "</path></log><uisettings>" + home.filePath("ui.cfg").toUtf8() + "</uisettings></configurations>" +
                              outside + "</veskaro>\n"));
        App::ApplicationService* service = App::ApplicationService::GetInstance();
        service->SetBaseFolderPath(base.isEmpty() ? home.path() : base);
        service->SetConfigFilePath(home.filePath("veskaro.cfg"));
        service->SimulatedCloudSession(true);
        ASSERT_TRUE(service->Initialize());
        started = true;
        window = std::make_unique<Host::VeskaroWindow>();
    }

    QStringList Titles() const
    {
        QStringList titles;
        for (const Shown& shown : dialogs) titles << shown.kind + ": " + shown.title;
        return titles;
    }

    QString Status() const
    {
        auto* status = window->findChild<QLabel*>(QStringLiteral("status"));
        return status && !status->isHidden() ? status->text() : QString();
    }

    QTemporaryDir home;
    std::unique_ptr<Host::VeskaroWindow> window;
    std::function<int(ViewKit::TaskDialog&)> answer;
    QList<Shown> dialogs;
    QList<QUrl> opened;
    bool desktopTakes = true;
    bool started = false;
};

// Fills the feedback dialog as a user does (each input gets the focus first) and sends it.
int SendFeedback(ViewKit::TaskDialog& dialog, const QString& email, const QString& comment)
{
    auto* feedback = qobject_cast<ViewKit::FeedbackDialog*>(&dialog);
    if (!feedback) return ViewKit::DialogResultCancelled;
    auto* address = feedback->findChild<QLineEdit*>();
    auto* text = feedback->findChild<QTextEdit*>();
    if (!address || !text) return ViewKit::DialogResultCancelled;
    feedback->OnEmailInputFocusChanged(true);
    address->setText(email);
    feedback->OnEmailAddressEdited(email);
    feedback->OnEmailInputFocusChanged(false);
    feedback->OnFeedbackInputFocusChanged(true);
    text->setPlainText(comment);
    const QList<QPushButton*> buttons = feedback->Buttons();
    if (buttons.size() < 2 || !buttons[1]->isEnabled()) return ViewKit::DialogResultCancelled;
    buttons[1]->click();
    return feedback->DialogResult();
}

} // namespace

TEST(HelpLinks, OnlyCompleteHttpsAddressesAreOpened)
{
    struct Case
    {
        const char* text;
        const char* url;  // empty: refused
    };
    const Case cases[] = {
        {"https://forum.example.test/boards?id=3", "https://forum.example.test/boards?id=3"},
        {"  https://learn.example.test/start \n", "https://learn.example.test/start"},
        {"HTTPS://Learn.Example.Test/", "https://learn.example.test/"},
        {"http://forum.example.test/", ""},
        {"javascript:alert(1)", ""},
        {"file:///etc/passwd", ""},
        {"ftp://files.example.test/", ""},
        {"https://", ""},
        {"https:///no-host", ""},
        {"forum.example.test/boards", ""},
        {"", ""},
        {"   ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QString reason = QStringLiteral("unset");
        const QUrl url = Host::VeskaroWindow::WebAddress(QString::fromUtf8(c.text), &reason);
        EXPECT_EQ(url.toString(), QString::fromUtf8(c.url));
        EXPECT_EQ(reason.isEmpty(), !url.isEmpty()) << reason.toStdString();
    }
}

#ifdef MW_TEST_AIDS
TEST_F(WindowTest, ForumAndLearningResourcesOpenOnlyTheirHttpsAddresses)
{
    Start("<engagedisclink2link>https://forum.example.test/veskaro</engagedisclink2link>"
          "<learndisclink1link>http://learn.example.test/start</learndisclink1link>");
    ASSERT_FALSE(HasFatalFailure());
    window->OnEngageForum();
    EXPECT_EQ(opened, QList<QUrl>{QUrl("https://forum.example.test/veskaro")});
    EXPECT_TRUE(dialogs.isEmpty()) << Titles().join('\n').toStdString();

    // A plain http address is refused with a message, and nothing reaches the desktop.
    opened.clear();
    window->OnLearnGettingStarted();
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs[0].title, "Learning Resources cannot be opened.");
    EXPECT_TRUE(dialogs[0].text.contains("only https addresses are opened")) << dialogs[0].text.toStdString();

    // The desktop refusing a good address is said too.
    dialogs.clear();
    desktopTakes = false;
    window->OnEngageForum();
    EXPECT_EQ(opened.size(), 1);
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs[0].title, "Discussion Forum could not be opened.");
}
#endif

#ifdef MW_TEST_AIDS
TEST_F(WindowTest, WithoutAddressesTheForumSaysSoAndLearningOpensTheHelpPage)
{
    ASSERT_TRUE(Write(home.filePath("help.html"), "<html><body>help</body></html>\n"));
    Start({}, "<helpfile>help.html</helpfile>");
    ASSERT_FALSE(HasFatalFailure());
    window->OnEngageForum();
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs[0].title, "Discussion Forum cannot be opened.");
    EXPECT_TRUE(dialogs[0].text.contains("No address is configured")) << dialogs[0].text.toStdString();

    dialogs.clear();
    window->OnLearnGettingStarted();
    EXPECT_TRUE(dialogs.isEmpty()) << Titles().join('\n').toStdString();
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(home.filePath("help.html"))});

    // No help page either: a message, nothing opened.
    ASSERT_TRUE(QFile::remove(home.filePath("help.html")));
    opened.clear();
    window->OnLearnGettingStarted();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(Titles(), QStringList{"message: Learning Resources cannot be opened."});
}
#endif

// The samples folder beside the program, as the build installs it.
#ifdef MW_TEST_AIDS
TEST_F(WindowTest, SampleDatasetsOpenTheInstalledSamplesFolder)
{
    Start({}, {}, {}, QStringLiteral(VESKARO_BIN_DIR));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(QFileInfo(QStringLiteral(VESKARO_BIN_DIR "/samples/sample.obj")).isFile());
    window->OnSamples();
    EXPECT_TRUE(dialogs.isEmpty()) << Titles().join('\n').toStdString();
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral(VESKARO_BIN_DIR "/samples"))});
}
#endif

TEST_F(WindowTest, SampleDatasetsWithoutTheFolderSaySo)
{
    Start({});
    ASSERT_FALSE(HasFatalFailure());
    window->OnSamples();
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs[0].title, "Sample Datasets cannot be opened.");
    EXPECT_TRUE(dialogs[0].text.contains(QDir::toNativeSeparators(home.filePath("samples")))) << dialogs[0].text.toStdString();
}

TEST_F(WindowTest, AboutShowsTheAboutBoxWithTheVersion)
{
    Start({});
    ASSERT_FALSE(HasFatalFailure());
    QCoreApplication::setApplicationVersion(QStringLiteral("2.5.1"));
    QString notices;
    answer = [&](ViewKit::TaskDialog& dialog) {
        if (auto* text = dialog.findChild<QTextEdit*>()) notices = text->toPlainText();
        return int(ViewKit::DialogResultCancelled);
    };
    window->OnAbout();
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs[0].kind, "about");
    EXPECT_TRUE(dialogs[0].text.contains("Product Version: 2.5.1")) << dialogs[0].text.toStdString();
    EXPECT_FALSE(notices.trimmed().isEmpty()) << "the notices text is shown";
}

TEST_F(WindowTest, ContactUsWithoutAServerSaysSoOnceTheFeedbackIsWritten)
{
    Start({});
    ASSERT_FALSE(HasFatalFailure());
    // Cancelled: nothing more.
    window->OnFeedback();
    EXPECT_EQ(Titles(), QStringList{"feedback: "});

    dialogs.clear();
    answer = [](ViewKit::TaskDialog& dialog) { return SendFeedback(dialog, "ann@example.test", "It works."); };
    window->OnFeedback();
    ASSERT_EQ(dialogs.size(), 2) << Titles().join('\n').toStdString();
    EXPECT_EQ(dialogs[0].kind, "feedback");
    EXPECT_EQ(dialogs[1].title, "Your feedback was not sent.");
    EXPECT_TRUE(dialogs[1].text.contains("No feedback server is configured")) << dialogs[1].text.toStdString();
    EXPECT_TRUE(Status().isEmpty()) << Status().toStdString();

    // The feedback not sent is offered again as written, ready to send.
    QString shown;
    bool ready = false;
    answer = [&](ViewKit::TaskDialog& dialog) {
        if (auto* feedback = qobject_cast<ViewKit::FeedbackDialog*>(&dialog)) {
            auto* address = feedback->findChild<QLineEdit*>();
            auto* text = feedback->findChild<QTextEdit*>();
            shown = (address ? address->text() : QString()) + '|' + (text ? text->toPlainText() : QString());
            const QList<QPushButton*> buttons = feedback->Buttons();
            ready = buttons.size() > 1 && buttons[1]->isEnabled();
        }
        return int(ViewKit::DialogResultCancelled);
    };
    window->OnFeedback();
    EXPECT_EQ(shown, "ann@example.test|It works.");
    EXPECT_TRUE(ready) << "the kept feedback cannot be sent";
}

// The title names the open model and marks unsaved changes through Qt's "[*]".
TEST_F(WindowTest, TitleNamesTheModelAndMarksUnsavedChanges)
{
    Start({});
    ASSERT_FALSE(HasFatalFailure());
    const QString name = QApplication::applicationName();
    EXPECT_EQ(window->windowTitle(), name + "[*]");
    window->SetCurrentPath(home.filePath("sample.zvm"));
    EXPECT_EQ(window->windowTitle(), "sample.zvm[*] - " + name);
    window->setWindowModified(true);
    window->SetCurrentPath(QString());
    EXPECT_EQ(window->windowTitle(), name + "[*]");
    EXPECT_FALSE(window->isWindowModified()) << "a closed model leaves the mark";
}

// A loopback TLS server plays the feedback service: the post reaches it signed, and its answer
// decides what the window says.
TEST_F(WindowTest, ContactUsPostsTheFeedbackToTheConfiguredServer)
{
    CloudTest::TestPki pki;
    if (!pki.Ok()) {
        if (qEnvironmentVariable("CI") == "true") FAIL() << "openssl missing";
        GTEST_SKIP() << "openssl missing";
    }
    CloudTest::ServerSecrets secrets;
    CloudTest::FakeServer server(pki, secrets);
    ASSERT_GT(server.Port(), 0);
    const QByteArray deployment = "<veskaro version=\"1.0\"><feedbackaddress>" + server.Base().toUtf8() +
                                  "</feedbackaddress><feedbackclientid>" + secrets.feedbackClient.toUtf8() +
                                  "</feedbackclientid><feedbackkey>" + secrets.feedbackKey.toUtf8() +
                                  "</feedbackkey></veskaro>";
    ASSERT_TRUE(CloudTest::WriteFile(home.filePath("deployment.cfg"), deployment));
    Start({}, {}, "<deploymentsettings>" + home.filePath("deployment.cfg").toUtf8() + "</deploymentsettings>");
    ASSERT_FALSE(HasFatalFailure());
    auto request = [&](const QString& path, const QByteArray& body) {
        QNetworkAccessManager manager;
        std::unique_ptr<QNetworkReply> reply(body.isNull() ? manager.get(QNetworkRequest(QUrl(server.Base() + path)))
                                                           : manager.post(QNetworkRequest(QUrl(server.Base() + path)), body));
        EXPECT_TRUE(WaitFor([&] { return reply->isFinished(); }));
        return reply->readAll();
    };

    struct Case
    {
        QByteArray mode;
        const char* status;
    };
    const Case cases[] = {{R"({"feedback": "ok"})", "Thank you for your feedback."},
                          {R"({"feedback": "status"})", "Your feedback could not be sent. Please try again later."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode.constData());
        request("/test/mode", c.mode);
        dialogs.clear();
        answer = [](ViewKit::TaskDialog& dialog) { return SendFeedback(dialog, "ann@example.test", "Holes & all"); };
        window->OnFeedback();
        EXPECT_EQ(Titles(), QStringList{"feedback: "});
        EXPECT_TRUE(WaitFor([&] { return Status() == c.status; })) << Status().toStdString();
    }
    // What the server received: the signed form with the user's address and text.
    const QJsonArray log = QJsonDocument::fromJson(request("/test/log", QByteArray())).array();
    int posts = 0;
    for (const QJsonValue& entry : log) {
        const QJsonObject post = entry.toObject();
        if (!post.contains("feedback")) continue;
        ++posts;
        EXPECT_TRUE(post.value("signed_ok").toBool());
        const QString body = post.value("feedback").toString();
        EXPECT_TRUE(body.contains("&email=ann%40example.test&comment=Holes%20%26%20all")) << body.toStdString();
        EXPECT_TRUE(body.contains("&category=Product&")) << body.toStdString();
    }
    EXPECT_EQ(posts, 2);
}

namespace {

// What a user sees of the shell: the window's size, every menu bar shown in it with its
// entries, and the buttons of the shown workspace menus with their text whole or cut.
QStringList Shell(QWidget& window)
{
    QStringList facts;
    facts << QStringLiteral("window %1x%2").arg(window.width()).arg(window.height());
    for (QMenuBar* bar : window.findChildren<QMenuBar*>()) {
        if (!bar->isVisibleTo(&window)) continue;
        QStringList entries;
        for (QAction* action : bar->actions()) entries << action->text();
        facts << QStringLiteral("menu bar at %1,%2: %3").arg(bar->x()).arg(bar->y()).arg(entries.join(' '));
    }
    for (QToolButton* button : window.findChildren<QToolButton*>()) {
        QWidget* menu = button->parentWidget();
        if (!menu || !menu->objectName().endsWith(QLatin1String("Menu")) || !button->isVisibleTo(&window)) continue;
        QString shown = QStringLiteral("icon");
        if (button->toolButtonStyle() != Qt::ToolButtonIconOnly)
            shown = button->fontMetrics().horizontalAdvance(button->text()) <= button->contentsRect().width() ? "whole" : "cut";
        facts << QStringLiteral("%1 button %2 %3").arg(menu->objectName(), button->text(), shown);
    }
    return facts;
}

} // namespace

// The dashboard hands over to the create workspace for a new local project and the user goes
// back: the menu bar, the workspace buttons and the window's size are as they were.
TEST_F(WindowTest, VisitingCreateLeavesTheShellAsItWas)
{
    Start({}, "<plugins><plugin isdefault=\"true\">libhomespace</plugin><plugin>libcreatespace</plugin></plugins>", {},
          QStringLiteral(VESKARO_BIN_DIR));
    ASSERT_FALSE(HasFatalFailure());
    App::IWorkspacePluginManager* manager = App::ApplicationService::GetInstance()->GetWorkspacePluginManager();
    App::IWorkspacePlugin* dashboard = manager->GetPlugin("libhomespace");
    App::IWorkspacePlugin* create = manager->GetPlugin("libcreatespace");
    ASSERT_TRUE(dashboard && create);
    ASSERT_EQ(window->AddWorkspaces(manager->GetPluginList()), 2);
    window->setGeometry(0, 0, 780, 560);
    window->show();
    window->ShowFirstWorkspace(dashboard);
    ASSERT_TRUE(WaitFor([&] { return window->ActiveWorkspace() == dashboard && window->isVisible(); }));
    QApplication::processEvents();
    const QStringList before = Shell(*window);
    EXPECT_EQ(before.filter("menu bar").size(), 0) << before.join('\n').toStdString();
    EXPECT_EQ(before.filter("DashboardMenu button").join('\n').toStdString(),
              "DashboardMenu button File icon\nDashboardMenu button Help icon\nDashboardMenu button Dashboard whole\n"
              "DashboardMenu button Editor whole");

    // Modal dialogs: the project location is answered with the local disk, as a user clicks
    // it; an open-file dialog is counted and cancelled.
    int fileDialogs = 0;
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [&fileDialogs] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        if (auto* files = qobject_cast<QFileDialog*>(modal)) {
            ++fileDialogs;
            files->reject();
        } else if (auto* local = modal->findChild<QToolButton*>("hdd_toolButton")) {
            local->click();
        }
    });
    answerer.start(50);
    // The shown workspace's shortcuts reach the window: Ctrl+O of the dashboard's File menu.
    const auto pressOpen = [&] {
        window->activateWindow();
        QTest::keyClick(window.get(), Qt::Key_O, Qt::ControlModifier);
        QApplication::processEvents();
    };
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    pressOpen();
    EXPECT_EQ(fileDialogs, 1);

    ASSERT_TRUE(QMetaObject::invokeMethod(dashboard, "OnCreatePhotoToMesh"));
    ASSERT_TRUE(WaitFor([&] { return window->ActiveWorkspace() == create && !window->IsTransitioning(); }));
    QApplication::processEvents();
    pressOpen();
    EXPECT_EQ(fileDialogs, 1) << "the create workspace's menu has no open entry";

    window->TransitToDashboard();
    ASSERT_TRUE(WaitFor([&] { return window->ActiveWorkspace() == dashboard && !window->IsTransitioning(); }));
    QApplication::processEvents();
    EXPECT_EQ(Shell(*window).join('\n').toStdString(), before.join('\n').toStdString());
    pressOpen();
    EXPECT_EQ(fileDialogs, 2);
    answerer.stop();
}

// A workspace that manages translucent widgets gets an overlay of its own from the window: its
// chrome lives in it, inside the window, and the overlay shows and hides with the page.
TEST_F(WindowTest, PrintWorkspaceGetsAnOverlayThatFollowsItsPage)
{
    Start({}, "<plugins><plugin isdefault=\"true\">libhomespace</plugin><plugin>libprintspace</plugin></plugins>", {},
          QStringLiteral(VESKARO_BIN_DIR));
    ASSERT_FALSE(HasFatalFailure());
    App::IWorkspacePluginManager* manager = App::ApplicationService::GetInstance()->GetWorkspacePluginManager();
    App::IWorkspacePlugin* dashboard = manager->GetPlugin("libhomespace");
    App::IWorkspacePlugin* print = manager->GetPlugin("libprintspace");
    ASSERT_TRUE(dashboard && print);
    ASSERT_EQ(window->AddWorkspaces(manager->GetPluginList()), 2);
    Quarvel::Halvestra::UI::MainPanel* panel = print->GetMainPanel();
    ASSERT_NE(panel, nullptr) << "the workspace was given no overlay";
    auto* hud = qobject_cast<Quarvel::Halvestra::UI::LayerWidget*>(panel->parentWidget());
    ASSERT_NE(hud, nullptr);
    EXPECT_FALSE(panel->isWindow());
    EXPECT_TRUE(panel->window() == window.get() || panel->window() == window->HudLayer());

    window->setGeometry(0, 0, 780, 560);
    window->show();
    window->ShowFirstWorkspace(dashboard);
    ASSERT_TRUE(WaitFor([&] { return window->ActiveWorkspace() == dashboard; }));
    EXPECT_FALSE(hud->isVisible());

    ASSERT_TRUE(QMetaObject::invokeMethod(print, "OnActivate"));
    ASSERT_TRUE(WaitFor([&] { return window->ActiveWorkspace() == print && !window->IsTransitioning(); }));
    QWidget* page = print->GetWorkspaceWidget();
    EXPECT_TRUE(page->isVisible());
    EXPECT_TRUE(hud->isVisible());
    EXPECT_EQ(hud->size(), page->size());

    window->TransitToDashboard();
    ASSERT_TRUE(WaitFor([&] { return window->ActiveWorkspace() == dashboard && !window->IsTransitioning(); }));
    EXPECT_FALSE(hud->isVisible());
    EXPECT_FALSE(panel->isVisible());
}

// The window owns the workspaces' pages and their overlays: deleting it deletes them, and the
// workspaces, unloaded after it, delete none of them again.
TEST_F(WindowTest, DeletingTheWindowDeletesThePagesOnceBeforeTheWorkspacesGo)
{
    Start({},
          "<plugins><plugin isdefault=\"true\">libhomespace</plugin><plugin>libcreatespace</plugin>"
          "<plugin>libeditspace</plugin><plugin>libprintspace</plugin></plugins>",
          {}, QStringLiteral(VESKARO_BIN_DIR));
    ASSERT_FALSE(HasFatalFailure());
    App::IWorkspacePluginManager* manager = App::ApplicationService::GetInstance()->GetWorkspacePluginManager();
    const QList<App::IWorkspacePlugin*> plugins = manager->GetPluginList();
    ASSERT_EQ(plugins.size(), 4);
    ASSERT_EQ(window->AddWorkspaces(plugins), 4);
    window->setGeometry(0, 0, 780, 560);
    window->show();
    window->ShowFirstWorkspace(manager->GetPlugin("libhomespace"));
    App::IWorkspacePlugin* print = manager->GetPlugin("libprintspace");
    ASSERT_TRUE(QMetaObject::invokeMethod(print, "OnActivate"));
    ASSERT_TRUE(WaitFor([&] { return window->ActiveWorkspace() == print && !window->IsTransitioning(); }));

    QList<QPointer<QWidget>> pages;
    for (App::IWorkspacePlugin* plugin : plugins)
        if (QWidget* page = plugin->GetWorkspaceWidget())
            pages << page;
    ASSERT_EQ(pages.size(), 4);
    QPointer<QWidget> panel = print->GetMainPanel();
    ASSERT_FALSE(panel.isNull());
    // The edit workspace's canvas, which the print workspace borrows while it is shown.
    const auto canvases = window->findChildren<App::ViewKit::MeshGraphicsView*>();
    ASSERT_EQ(canvases.size(), 1);
    const QPointer<QWidget> canvas = canvases.first();

    window.reset();
    for (const QPointer<QWidget>& page : pages)
        EXPECT_TRUE(page.isNull()) << "a page outlived the window";
    EXPECT_TRUE(panel.isNull()) << "the print workspace's panel outlived the window";
    for (App::IWorkspacePlugin* plugin : plugins)
        EXPECT_EQ(plugin->GetWorkspaceWidget(), nullptr) << plugin->metaObject()->className();
    App::ApplicationService::GetInstance()->GetWorkspacePluginManager()->UnloadPlugins();
    EXPECT_TRUE(canvas.isNull()) << "the borrowed canvas outlived its workspace";
}
