#include "dashboardnimbralistmodel.h"
#include "dashboardphotoprojectoption.h"
#include "dashboardworkspacelink.h"
#include "nimbrafolderlistflyout.h"
#include "photolocationflyout.h"

#include "JobTestSupport.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/CloudPlatformSession.h"
#include "app/libappcore/IWorkspacePlugin.h"
#include "app/libappcore/RawPhotoSceneData.h"
#include "app/libviewkit/taskdialog.h"
#include "app/libviewkit/taskdialog_p.h"
#include "tests/app/libappcore/AppCoreTestSupport.h"
#include "tests/app/libappcore/cloud/FakeCloud.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPixmapCache>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Quarvel::Halvestra::Tarnquist::Application;
using namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard;
using ViewKit::SCloudFile;
using ViewKit::SCloudFileInfo;
using ViewKit::TaskDialog;

// The dashboard plug-in as the choosers see it: the sign-in signals, a workspace widget and the
// picture formats offered as an invokable method.
class FakeDashboard : public IWorkspacePlugin
{
    Q_OBJECT
public:
    bool Initialize(QWidget*) override { return true; }
    QWidget* GetWorkspaceWidget() override
    {
        if (!widget) widget = std::make_unique<QWidget>();
        return widget.get();
    }
    Quarvel::Halvestra::UI::MainPanel* GetMainPanel() override { return nullptr; }
    Quarvel::Halvestra::UI::ActionPanel* GetActionPanel() override { return nullptr; }
    void SwitchColorScheme(signed char) override {}
    bool CanClose(bool) override { return true; }
    Q_INVOKABLE QStringList GetSupportedFileFormats() const { return {"jpg"}; }
    std::unique_ptr<QWidget> widget;

signals:
    void SignIn();
    void SignedIn();
};

namespace {

QJsonObject Node(const QString& id, const QString& name, const QString& parent, const QString& type = "file",
                 const QString& description = QString())
{
    return QJsonObject{{"id", id}, {"name", name}, {"parent", parent}, {"type", type}, {"size", 1}, {"description", description}};
}

// A picture file whose thumbnails are red squares of the given size.
QJsonObject Picture(const QString& id, const QString& name, const QString& parent, const QString& base, int size)
{
    return Node(id, name, parent, "file",
                QString("<File><Links><Link rel=\"thumbnail\" href=\"%1/thumbs/%2\"/></Links></File>").arg(base).arg(size));
}

// Reads the title a message box was built with.
class DialogPeek : public TaskDialog
{
public:
    static QString Title(TaskDialog& dialog) { return static_cast<DialogPeek&>(dialog).td_ptr->title; }
};

class Dialogs
{
public:
    explicit Dialogs(QList<int> answers = {}) : mAnswers(std::move(answers))
    {
        TaskDialog::SetRunFunction([this](TaskDialog& d) {
            shown << DialogPeek::Title(d);
            return mAnswers.isEmpty() ? 0 : mAnswers.takeFirst();
        });
    }
    ~Dialogs() { TaskDialog::SetRunFunction(nullptr); }
    QStringList shown;

private:
    QList<int> mAnswers;
};

template <class T>
T* Child(QObject* parent, const char* name)
{
    return parent->findChild<T*>(QString::fromLatin1(name));
}

QStringList Items(QListWidget* list)
{
    QStringList names;
    for (int i = 0; i < list->count(); ++i) names << list->item(i)->text();
    return names;
}

class ChooserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        JobTest::EnsureApplication();
        QPixmapCache::clear();
        if (!pki.Ok()) {
            if (qEnvironmentVariable("CI") == "true") FAIL() << "openssl missing";
            GTEST_SKIP() << "openssl missing";
        }
        server = std::make_unique<CloudTest::FakeServer>(pki, secrets);
        ASSERT_GT(server->Port(), 0) << "the loopback fake did not start";
        session = CloudTest::StartRealSession(home, *server, secrets);
        ASSERT_NE(session, nullptr);
        ASSERT_TRUE(session->Login(false));
        qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    }
    void TearDown() override
    {
        if (session) session->Logout();
    }

    void Seed(const QJsonArray& nodes)
    {
        QNetworkAccessManager manager;
        std::unique_ptr<QNetworkReply> reply(
            manager.post(QNetworkRequest(QUrl(server->Base() + "/test/seed")), QJsonDocument(nodes).toJson()));
        ASSERT_TRUE(JobTest::WaitFor([&] { return reply->isFinished(); }));
        ASSERT_EQ(reply->error(), QNetworkReply::NoError);
    }

    // Three folders listed as alpha, Zeta, mid; only alpha holds a picture; a file at the top.
    void SeedThreeFolders()
    {
        Seed({Node("d1", "alpha", "root", "folder"), Picture("p1", "shot.jpg", "d1", server->Base(), 40),
              Node("d2", "Zeta", "root", "folder"), Node("d3", "mid", "root", "folder"), Node("f9", "top.jpg", "root")});
    }

    CloudTest::TestPki pki;
    CloudTest::ServerSecrets secrets;
    std::unique_ptr<CloudTest::FakeServer> server;
    QTemporaryDir home;
    CloudPlatformSession* session = nullptr;
    FakeDashboard dashboard;
};

// Waits until the panel's listing has come back.
bool Listed(NimbraFolderListFlyout& panel)
{
    return JobTest::WaitFor([&] { return Child<QToolButton>(&panel, "refresh_toolButton")->isEnabled(); });
}

} // namespace

// ---- the cloud folder list

TEST_F(ChooserTest, FolderListSortsByCodeUnitAndSelectsTheFolderListedLast)
{
    SeedThreeFolders();
    NimbraFolderListFlyout panel;
    panel.SetWorkspace(&dashboard);
    auto* list = Child<QListWidget>(&panel, "folder_listWidget");
    auto* open = Child<QPushButton>(&panel, "open_button");
    auto* spinner = Child<QLabel>(&panel, "spinner_label");
    EXPECT_FALSE(open->isEnabled());
    EXPECT_EQ(panel.size(), QSize(465, 250));

    panel.show();
    EXPECT_TRUE(spinner->isVisible()) << "listing";
    EXPECT_FALSE(Child<QToolButton>(&panel, "refresh_toolButton")->isEnabled());
    ASSERT_TRUE(Listed(panel));
    EXPECT_EQ(Items(list), QStringList({"Zeta", "alpha", "mid"}));
    EXPECT_EQ(list->currentItem()->text(), "mid");
    EXPECT_EQ(panel.SelectedCloudFolder().name, "mid");
    EXPECT_EQ(panel.SelectedCloudFolder().id, "d3");
    EXPECT_TRUE(panel.SelectedCloudFolder().url.isEmpty());
    EXPECT_TRUE(open->isEnabled());
    EXPECT_FALSE(spinner->isVisible());

    // The only folder with a picture gets a refined preview in the shared cache; choosing it shows it.
    QPixmap cached;
    ASSERT_TRUE(JobTest::WaitFor([&] { return QPixmapCache::find("d1", &cached); }));
    EXPECT_FALSE(QPixmapCache::find("d2", &cached));
    // A picture larger than the area is scaled down to fit inside it.
    QPixmap large = QPixmap::fromImage(QImage(400, 300, QImage::Format_RGB32));
    large.fill(Qt::blue);
    QMetaObject::invokeMethod(&panel, "OnCloudFolderPixmapRetrieved", Q_ARG(CloudFile, SCloudFile("Zeta", "d2")),
                              Q_ARG(QImage, large.toImage()));
    ASSERT_TRUE(QPixmapCache::find("d2", &cached));
    const QLabel* area = Child<QLabel>(&panel, "preview_photo_label");
    EXPECT_TRUE(cached.width() == area->width() || cached.height() == area->height());
    EXPECT_LE(cached.width(), area->width());
    EXPECT_LE(cached.height(), area->height());
    EXPECT_NEAR(double(cached.width()) / cached.height(), 4.0 / 3.0, 0.05);
    QPixmapCache::remove("d2");
    list->setCurrentRow(1);
    EXPECT_EQ(panel.SelectedCloudFolder().id, "d1");
    auto* preview = Child<QLabel>(&panel, "preview_photo_label");
    ASSERT_FALSE(preview->pixmap(Qt::ReturnByValue).isNull());
    const int side = qMin(preview->width(), preview->height());
    EXPECT_EQ(preview->pixmap(Qt::ReturnByValue).size(), QSize(side, side)) << "the 40 px square scaled to fit, aspect kept";
    list->setCurrentRow(0);
    EXPECT_TRUE(preview->pixmap(Qt::ReturnByValue).isNull()) << "no preview for Zeta";

    // Shown again with folders listed: no new listing, the choice stays.
    panel.hide();
    panel.show();
    EXPECT_EQ(list->currentItem()->text(), "Zeta");
    EXPECT_TRUE(Child<QToolButton>(&panel, "refresh_toolButton")->isEnabled());

    // A refresh forgets the choice: the default is again the folder listed last.
    Child<QToolButton>(&panel, "refresh_toolButton")->click();
    EXPECT_EQ(list->count(), 0);
    ASSERT_TRUE(Listed(panel));
    EXPECT_EQ(list->currentItem()->text(), "mid");
}

TEST_F(ChooserTest, FolderListWithoutFoldersOrSignedOutStaysEmpty)
{
    for (bool signedIn : {true, false}) {
        Seed({Node("f1", "a.jpg", "root"), Node("f2", "notes.txt", "root")});
        if (!signedIn) ASSERT_TRUE(CloudTest::SignOut(*session));
        NimbraFolderListFlyout panel;
        panel.show();
        ASSERT_TRUE(Listed(panel)) << signedIn;
        EXPECT_EQ(Child<QListWidget>(&panel, "folder_listWidget")->count(), 0);
        EXPECT_FALSE(Child<QPushButton>(&panel, "open_button")->isEnabled());
        EXPECT_FALSE(Child<QLabel>(&panel, "spinner_label")->isVisible());
        EXPECT_TRUE(panel.SelectedCloudFolder().name.isEmpty());
    }
}

TEST_F(ChooserTest, VerificationByDataKind)
{
    Seed({Node("s1", "Scans", "root", "folder"), Node("x1", "Site.ZVP", "s1"), Node("s2", "Old", "root", "folder"),
          Node("x2", "old_zvp", "s2"), Node("s3", "Text", "root", "folder"), Node("x3", "zvp.txt", "s3"),
          Node("s4", "Empty", "root", "folder")});
    struct Case {
        const char* name;
        ViewKit::EDataSourceType type;
        bool signedIn;
        bool valid;
    };
    const Case cases[] = {
        {"Scans", ViewKit::DataSourceScans, true, true},   {"Old", ViewKit::DataSourceScans, true, true},
        {"Text", ViewKit::DataSourceScans, true, false},   {"Empty", ViewKit::DataSourceScans, true, false},
        {"", ViewKit::DataSourcePhotos, true, false},      {"Scans", ViewKit::DataSourceScans, false, false},
        {"Empty", ViewKit::DataSourcePhotos, false, true},
    };
    NimbraFolderListFlyout panel;
    panel.show();
    ASSERT_TRUE(Listed(panel));
    auto* list = Child<QListWidget>(&panel, "folder_listWidget");
    for (const Case& c : cases) {
        if (!c.signedIn) ASSERT_TRUE(CloudTest::SignOut(*session)); // signed-out cases come last
        const QList<QListWidgetItem*> found = list->findItems(c.name, Qt::MatchExactly);
        if (QString(c.name).isEmpty())
            list->setCurrentItem(nullptr);
        else
            list->setCurrentItem(found.value(0));
        panel.SetDataSourceType(c.type);
        QSignalSpy verified(&panel, &NimbraFolderListFlyout::CloudFolderVerified);
        panel.VerifySelectedCloudFolder();
        ASSERT_TRUE(JobTest::WaitFor([&] { return verified.count() > 0; })) << c.name;
        JobTest::WaitFor([] { return false; }, 50);
        EXPECT_EQ(verified.count(), 1) << c.name;
        EXPECT_EQ(verified[0][0].toBool(), c.valid) << c.name << " type " << c.type << " signed in " << c.signedIn;
    }
}

TEST_F(ChooserTest, APanelDestroyedWhileItsJobsRunWaitsForThem)
{
    SeedThreeFolders();
    for (int round = 0; round < 3; ++round) {
        auto panel = std::make_unique<NimbraFolderListFlyout>();
        panel->SetWorkspace(&dashboard);
        panel->StartPopulateCloudFolders();
        if (round == 0) panel->StartPopulateCloudFolders(); // two listings at once
        if (round > 0) {
            ASSERT_TRUE(Listed(*panel));
            panel->VerifySelectedCloudFolder();
            if (round == 2) panel->StartPopulateCloudFolders(); // a listing waiting for the preview job
        }
        panel.reset();
    }
    JobTest::WaitFor([] { return false; }, 100);
}

TEST_F(ChooserTest, ARefreshStopsTheRunningPreviewJobAtItsNextFolder)
{
    // Eight folders whose picture links answer after 600 ms with no picture: the preview job
    // alone takes about five seconds.
    QJsonArray nodes;
    for (int i = 0; i < 8; ++i) {
        nodes.append(Node(QString("d%1").arg(i), QString("F%1").arg(i), "root", "folder"));
        nodes.append(Node(QString("p%1").arg(i), "shot.jpg", QString("d%1").arg(i), "file",
                          QString("<File><Links><Link rel=\"thumbnail\" href=\"%1/slow?ms=600\"/></Links></File>")
                              .arg(server->Base())));
    }
    Seed(nodes);
    NimbraFolderListFlyout panel;
    panel.SetWorkspace(&dashboard);
    panel.show();
    ASSERT_TRUE(Listed(panel));
    JobTest::WaitFor([] { return false; }, 700); // the preview job is under way
    QElapsedTimer timer;
    timer.start();
    Child<QToolButton>(&panel, "refresh_toolButton")->click();
    ASSERT_TRUE(Listed(panel));
    EXPECT_LT(timer.elapsed(), 3500) << "the new listing waited for the whole preview job";
    EXPECT_EQ(Child<QListWidget>(&panel, "folder_listWidget")->count(), 8);
}

TEST_F(ChooserTest, PreviewsNeedAWorkspaceThatNamesItsFormats)
{
    SeedThreeFolders();
    struct Case {
        const char* name;
        bool workspace;
        bool provider;
        bool preview;
    };
    const Case cases[] = {
        {"no workspace", false, false, false},
        {"invokable formats", true, false, true},
        {"provider without jpg", true, true, false},
    };
    for (const Case& c : cases) {
        QPixmapCache::clear();
        if (c.provider) DashboardWorkspaceLink::SetSupportedFormatsProvider([](IWorkspacePlugin*) { return QStringList{"png"}; });
        NimbraFolderListFlyout panel;
        if (c.workspace) panel.SetWorkspace(&dashboard);
        QSignalSpy pictures(&panel, &NimbraFolderListFlyout::CloudFolderPixmapRetrieved);
        panel.show();
        ASSERT_TRUE(Listed(panel)) << c.name;
        JobTest::WaitFor([&] { return pictures.count() > 0; }, c.preview ? 5000 : 500);
        EXPECT_EQ(pictures.count(), c.preview ? 1 : 0) << c.name;
        panel.CancelPopulateCloudFolders();
        DashboardWorkspaceLink::SetSupportedFormatsProvider(nullptr);
    }
}

// ---- the project location dialog

TEST_F(ChooserTest, LocationTitlesFollowTheDataKind)
{
    PhotoLocationFlyout dialog(&dashboard, nullptr);
    auto* title = Child<QLabel>(&dialog, "label_title");
    EXPECT_EQ(title->text(), "Choose your photo folder location:");
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
    const std::pair<int, const char*> cases[] = {{1, "Choose your scan folder location"},
                                                 {7, "Choose your scan folder location"},
                                                 {0, "Choose your photo folder location"},
                                                 {-1, "Choose your photo folder location"}};
    for (const auto& c : cases) {
        dialog.SetDataSourceType(ViewKit::EDataSourceType(c.first));
        EXPECT_EQ(title->text(), c.second) << c.first;
    }
}

TEST_F(ChooserTest, LocalDriveAcceptsAnEmptyLocationAndCloseRejects)
{
    PhotoLocationFlyout dialog(&dashboard, nullptr);
    dialog.SetDataSourceType(ViewKit::DataSourcePhotos);
    QTimer::singleShot(0, [&] { Child<QToolButton>(&dialog, "hdd_toolButton")->click(); });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    const SCloudFile local = dialog.ProjectParams().value<SCloudFile>();
    EXPECT_TRUE(local.name.isEmpty() && local.id.isEmpty() && local.url.isEmpty());
    EXPECT_TRUE(dialog.ProjectParams().canConvert<SCloudFile>());

    dialog.show();
    Child<QToolButton>(&dialog, "cloud_toolButton")->click();
    ASSERT_TRUE(dialog.ExtensionVisible());
    Child<QToolButton>(&dialog, "close_button")->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(dialog.ExtensionVisible());
    EXPECT_FALSE(Child<QToolButton>(&dialog, "cloud_toolButton")->isChecked());
}

TEST_F(ChooserTest, CloudDriveUnfoldsOnceSignedInAndGrowsTheDialog)
{
    SeedThreeFolders();
    PhotoLocationFlyout dialog(&dashboard, nullptr);
    dialog.SetDataSourceType(ViewKit::DataSourcePhotos);
    auto* cloud = Child<QToolButton>(&dialog, "cloud_toolButton");
    auto* panel = Child<NimbraFolderListFlyout>(&dialog, "nimbrafolderlist");
    QSignalSpy relayed(&dashboard, SIGNAL(SignIn()));
    dialog.show();
    QCoreApplication::processEvents();
    const int folded = dialog.height();

    cloud->click();
    EXPECT_TRUE(dialog.ExtensionVisible());
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(cloud->isChecked());
    QCoreApplication::processEvents();
    EXPECT_GT(dialog.height(), folded + 200) << "grown by the folder list";
    cloud->click();
    EXPECT_FALSE(dialog.ExtensionVisible());
    EXPECT_FALSE(cloud->isChecked());
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.height(), folded);
    EXPECT_EQ(relayed.count(), 0);

    // Signed out: the click asks the plug-in for a sign-in and the list stays folded; the
    // plug-in's SignedIn() then unfolds it.
    ASSERT_TRUE(CloudTest::SignOut(*session));
    cloud->click();
    EXPECT_EQ(relayed.count(), 1);
    EXPECT_FALSE(dialog.ExtensionVisible());
    EXPECT_FALSE(panel->isVisible());
    emit dashboard.SignedIn();
    EXPECT_TRUE(dialog.ExtensionVisible());
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(cloud->isChecked());
    dialog.SetExtensionVisible(false);
    EXPECT_FALSE(panel->isVisible());

    // A sign-in while hidden changes nothing.
    dialog.hide();
    emit dashboard.SignedIn();
    EXPECT_FALSE(dialog.ExtensionVisible());
}

TEST_F(ChooserTest, AnOpenedFolderThatVerifiesBecomesTheLocation)
{
    SeedThreeFolders();
    PhotoLocationFlyout dialog(&dashboard, nullptr);
    dialog.SetDataSourceType(ViewKit::DataSourcePhotos);
    dialog.show();
    Child<QToolButton>(&dialog, "cloud_toolButton")->click();
    auto* panel = Child<NimbraFolderListFlyout>(&dialog, "nimbrafolderlist");
    ASSERT_TRUE(Listed(*panel));
    Child<QPushButton>(panel, "open_button")->click();
    ASSERT_TRUE(JobTest::WaitFor([&] { return !dialog.isVisible(); }));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const SCloudFile chosen = dialog.ProjectParams().value<SCloudFile>();
    EXPECT_EQ(chosen.name, "mid");
    EXPECT_EQ(chosen.id, "d3");
    EXPECT_FALSE(dialog.ExtensionVisible()) << "the next run starts folded";

    // A late answer for a closed dialog is ignored.
    dialog.OnCloudFolderVerified(true);
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(ChooserTest, AScanFolderWithoutProjectFileKeepsTheDialogOpen)
{
    Seed({Node("d1", "Photos only", "root", "folder"), Node("f1", "a.jpg", "d1")});
    PhotoLocationFlyout dialog(&dashboard, nullptr);
    dialog.SetDataSourceType(ViewKit::DataSourceScans);
    dialog.show();
    Child<QToolButton>(&dialog, "cloud_toolButton")->click();
    auto* panel = Child<NimbraFolderListFlyout>(&dialog, "nimbrafolderlist");
    ASSERT_TRUE(Listed(*panel));
    Dialogs dialogs;
    Child<QPushButton>(panel, "open_button")->click();
    ASSERT_TRUE(JobTest::WaitFor([&] { return !dialogs.shown.isEmpty(); }));
    EXPECT_EQ(dialogs.shown, QStringList({"The folder selected does not contain a valid scan project (zvp) file."}));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.ExtensionVisible());

    // For photos a refused folder shows nothing.
    dialog.SetDataSourceType(ViewKit::DataSourcePhotos);
    dialog.OnCloudFolderVerified(false);
    EXPECT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialog.isVisible());
}

// ---- the photo project option dialog

namespace {

struct OptionWidgets {
    explicit OptionWidgets(QDialog* d)
        : combo(Child<QComboBox>(d, "existing_folders_combobox"))
        , name(Child<QLineEdit>(d, "new_project_line_edit"))
        , fresh(Child<QRadioButton>(d, "new_project_radio_button"))
        , existing(Child<QRadioButton>(d, "existing_project_radio_button"))
        , refresh(Child<QToolButton>(d, "refresh_button"))
        , preview(Child<QLabel>(d, "preview_label"))
        , ok(Child<QPushButton>(d, "ok_button"))
    {
    }
    bool PreviewShown() const { return !preview->pixmap(Qt::ReturnByValue).isNull(); }
    QComboBox* combo;
    QLineEdit* name;
    QRadioButton* fresh;
    QRadioButton* existing;
    QToolButton* refresh;
    QLabel* preview;
    QPushButton* ok;
};

} // namespace

TEST_F(ChooserTest, ProjectOptionListsFoldersInServiceOrderWithPreviews)
{
    SeedThreeFolders();
    DashboardPhotoProjectOption dialog(&dashboard, nullptr);
    OptionWidgets w(&dialog);
    EXPECT_EQ(dialog.windowTitle(), "Photo Project Option");
    EXPECT_TRUE(dialog.isModal());
    EXPECT_EQ(dialog.JobListModel()->TaskType(), DashboardNimbraListModel::TaskTypeUploadOnly);
    EXPECT_TRUE(w.fresh->isChecked());
    EXPECT_FALSE(w.combo->isEnabled());
    dialog.show();
    ASSERT_TRUE(JobTest::WaitFor([&] { return w.refresh->isEnabled(); }));
    ASSERT_EQ(w.combo->count(), 3);
    EXPECT_EQ(w.combo->itemText(0), "alpha");
    EXPECT_EQ(w.combo->itemText(2), "mid");
    EXPECT_EQ(w.combo->itemData(1).toString(), "d2");
    EXPECT_EQ(w.combo->currentIndex(), 0);
    EXPECT_TRUE(w.existing->isEnabled());
    EXPECT_FALSE(w.combo->isEnabled()) << "New Project still checked";

    // Reconstruct Model: alpha's preview arrives (or is there), unscaled.
    w.existing->click();
    EXPECT_TRUE(w.combo->isEnabled());
    EXPECT_FALSE(w.name->isEnabled());
    ASSERT_TRUE(JobTest::WaitFor([&] { return w.PreviewShown(); }));
    EXPECT_EQ(w.preview->pixmap(Qt::ReturnByValue).size(), QSize(40, 40));
    w.combo->setCurrentIndex(1);
    EXPECT_FALSE(w.PreviewShown()) << "Zeta has none";
    w.combo->setCurrentIndex(0);
    EXPECT_TRUE(w.PreviewShown()) << "stored pictures show at once";
    w.fresh->click();
    EXPECT_FALSE(w.PreviewShown());
    EXPECT_FALSE(w.combo->isEnabled());

    // Refresh after another choice: the first folder is current again.
    w.combo->setCurrentIndex(2);
    w.refresh->click();
    ASSERT_TRUE(JobTest::WaitFor([&] { return w.refresh->isEnabled(); }));
    EXPECT_EQ(w.combo->currentIndex(), 0);
}

TEST_F(ChooserTest, ProjectOptionContinueChecksTheNameAndCreatesTheFolder)
{
    Seed({Node("d1", "Hall", "root", "folder")});
    {
        // Before the first listing only listed folders count as duplicates: the service refuses.
        DashboardPhotoProjectOption early(&dashboard, nullptr);
        OptionWidgets e(&early);
        Dialogs dialogs;
        e.name->setText("hall");
        e.ok->click();
        EXPECT_EQ(dialogs.shown, QStringList({"Unable to create project folder. Please try it again later."}));
    }
    DashboardPhotoProjectOption dialog(&dashboard, nullptr);
    OptionWidgets w(&dialog);
    dialog.show();
    ASSERT_TRUE(JobTest::WaitFor([&] { return w.refresh->isEnabled(); }));
    struct Case {
        const char* name;
        const char* error;
    };
    const Case cases[] = {
        {"", "We need a project name to continue."},
        {"   ", "We need a project name to continue."},
        {"hALL", "Duplicate project. Please select another name."},
        {" Hall ", "Duplicate project. Please select another name."},
    };
    for (const Case& c : cases) {
        Dialogs dialogs;
        w.name->setText(c.name);
        w.ok->click();
        EXPECT_EQ(dialogs.shown, QStringList({c.error})) << c.name;
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_FALSE(dialog.ProjectParams().isValid());
    }
    Dialogs dialogs;
    w.name->setText("  Garden ");
    w.ok->click();
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join(",").toStdString();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(dialog.ProjectParams().userType(), qMetaTypeId<SCloudFileInfo>());
    const SCloudFileInfo info = dialog.ProjectParams().value<SCloudFileInfo>();
    EXPECT_EQ(info.name, "Garden");
    EXPECT_FALSE(info.flag);
    bool made = false;
    for (const FileInfo& entry : session->ListFolderContents("", ""))
        if (entry.isFolder && entry.name == "Garden" && entry.id == info.id) made = true;
    EXPECT_TRUE(made) << "created at the top level with the returned id";

    // Closing later leaves the parameters of the acceptance.
    dialog.show();
    Child<QPushButton>(&dialog, "close_button")->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(dialog.ProjectParams().value<SCloudFileInfo>().id, info.id);

    // Signed out the folder cannot be made.
    session->Logout();
    Dialogs refused;
    dialog.show();
    w.fresh->click();
    w.name->setText("Pond");
    w.ok->click();
    EXPECT_EQ(refused.shown, QStringList({"Unable to create project folder. Please try it again later."}));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.ProjectParams().value<SCloudFileInfo>().id, info.id);
}

TEST_F(ChooserTest, ProjectOptionExistingFolderAndJobThumbnails)
{
    Seed({Node("d1", "Hall", "root", "folder"), Node("d2", "Yard", "root", "folder")});
    DashboardPhotoProjectOption dialog(&dashboard, nullptr);
    OptionWidgets w(&dialog);
    DashboardNimbraListModel* jobs = dialog.JobListModel();
    auto scene = std::make_shared<RawPhotoSceneData>(QStringList());
    scene->SetTaskIndependentId("job");
    QSharedPointer<DashboardThumbnailBase> row;
    ASSERT_TRUE(jobs->AddThumbnail(new DashboardNimbraThumbnail(scene, 0, QSize(178, 160), nullptr), row));

    // A job thumbnail clicked before any Continue accepts with invalid parameters.
    dialog.show();
    dialog.OnListViewThumbnailClicked(jobs->index(0));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.ProjectParams().isValid());

    dialog.show();
    ASSERT_TRUE(JobTest::WaitFor([&] { return w.refresh->isEnabled() && w.combo->count() == 2; }));
    w.existing->click();
    w.combo->setCurrentIndex(1);
    w.ok->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    SCloudFileInfo info = dialog.ProjectParams().value<SCloudFileInfo>();
    EXPECT_EQ(info.name, "Yard");
    EXPECT_EQ(info.id, "d2");
    EXPECT_FALSE(info.flag);

    // Clicking a job then marks the parameters; a row without a thumbnail does nothing.
    dialog.show();
    dialog.OnListViewThumbnailClicked(QModelIndex());
    EXPECT_TRUE(dialog.isVisible());
    dialog.OnListViewThumbnailClicked(jobs->index(0));
    info = dialog.ProjectParams().value<SCloudFileInfo>();
    EXPECT_TRUE(info.flag);
    EXPECT_EQ(info.id, "d2");

    // Per folder chosen at the time only the latest in-progress job row stays.
    QSharedPointer<DashboardThumbnailBase> second;
    auto other = std::make_shared<RawPhotoSceneData>(QStringList());
    other->SetTaskIndependentId("job2");
    ASSERT_TRUE(jobs->AddThumbnail(new DashboardNimbraThumbnail(other, 0, QSize(178, 160), nullptr), second));
    ASSERT_EQ(jobs->rowCount(), 2);
    dialog.OnInProgressThumbnailCreated(row);
    dialog.OnInProgressThumbnailCreated(second);
    EXPECT_EQ(jobs->rowCount(), 1);
    EXPECT_EQ(jobs->DisplayedThumbnails().first(), second);
}

TEST_F(ChooserTest, ProjectOptionWithoutFoldersForcesNewProject)
{
    Seed({Node("f1", "a.jpg", "root")});
    auto dialog = std::make_unique<DashboardPhotoProjectOption>(&dashboard, nullptr);
    OptionWidgets w(dialog.get());
    w.existing->setChecked(true);
    dialog->show();
    ASSERT_TRUE(JobTest::WaitFor([&] { return w.refresh->isEnabled(); }));
    EXPECT_EQ(w.combo->count(), 0);
    EXPECT_FALSE(w.combo->isEnabled());
    EXPECT_FALSE(w.existing->isEnabled());
    EXPECT_TRUE(w.fresh->isChecked());
    EXPECT_FALSE(w.PreviewShown());
    // Destroyed right after a refresh started: its jobs are waited for.
    w.refresh->click();
    dialog.reset();
}

#include "ProjectChooserTest.moc"
