#pragma once
// Stand-ins for what surrounds the photo page in the create workspace, a recorder for message
// boxes, and a loopback TLS cloud with a signed-in session.

#include "app/libcreatespace/cloudfolderphotoinfo.h"
#include "app/libcreatespace/photofileformat.h"
#include "app/libcreatespace/photomodel.h"
#include "app/libcreatespace/photopagehost.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/CloudPlatformSession.h"
#include "app/libuiframe/mainwindow.h"
#include "app/libviewkit/taskdialog.h"
#include "taskdialog_p.h"
#include "tests/app/libappcore/cloud/FakeCloud.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>

namespace PhotoPageTest {

using namespace Quarvel::Halvestra::Tarnquist::Application;
using namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin;

// A main window whose sign-in answers as told.
class SignInWindow : public Quarvel::Halvestra::UI::MainWindow
{
public:
    bool SignIn(QObject*, bool) override
    {
        ++asked;
        return answer;
    }
    bool answer = false;
    int asked = 0;
};

class FakePlugin : public IPhotoPagePlugin
{
public:
    Quarvel::Halvestra::UI::MainWindow* GetMainWindow() const override { return window; }
    QWidget* GetWorkspaceWidget() const override { return workspace; }
    const QStringList& GetSupportedFileLoaders() const override { return loaders; }
    bool IsSupportedFileFormat(const QString& path) const override
    {
        return HasSupportedSuffix(path, {QStringLiteral("jpg")});
    }
    QString RetrieveMruFolder() const override { return mruFolder; }
    void EnableValidatePhotoActionButton(bool enable) override { validateButton.append(enable); }

    Quarvel::Halvestra::UI::MainWindow* window = nullptr;
    QWidget* workspace = nullptr;
    QString mruFolder;
    QStringList loaders{QStringLiteral("jpg")};
    QList<bool> validateButton;
};

class DialogPeek : public ViewKit::TaskDialog
{
public:
    static QString Title(ViewKit::TaskDialog& dialog) { return static_cast<DialogPeek&>(dialog).td_ptr->title; }
    static QString Message(ViewKit::TaskDialog& dialog) { return static_cast<DialogPeek&>(dialog).td_ptr->message; }
};

// Records every message box and answers from a list (0, closed, when it runs out).
class Dialogs
{
public:
    explicit Dialogs(QList<int> answers = {}) : mAnswers(std::move(answers))
    {
        ViewKit::TaskDialog::SetRunFunction([this](ViewKit::TaskDialog& dialog) {
            QStringList buttons;
            for (QPushButton* button : dialog.Buttons())
                buttons << button->text();
            shown << Shown{DialogPeek::Title(dialog), DialogPeek::Message(dialog), buttons.join('/')};
            return mAnswers.isEmpty() ? 0 : mAnswers.takeFirst();
        });
    }
    ~Dialogs() { ViewKit::TaskDialog::SetRunFunction(nullptr); }

    struct Shown {
        QString title;
        QString message;
        QString buttons;
    };
    QList<Shown> shown;

private:
    QList<int> mAnswers;
};

// A signed-in session on a loopback TLS storage; skips (fails under CI) without openssl.
class CloudFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!pki.Ok()) {
            if (qEnvironmentVariable("CI") == "true")
                FAIL() << "openssl missing";
            GTEST_SKIP() << "openssl missing";
        }
        server = std::make_unique<CloudTest::FakeServer>(pki, secrets);
        ASSERT_GT(server->Port(), 0) << "the loopback fake did not start";
        ASSERT_TRUE(CloudTest::WriteClientConfiguration(home, *server, secrets, 2));
        ApplicationService* service = ApplicationService::GetInstance();
        service->SetBaseFolderPath(home.path());
        service->SetConfigFilePath(home.filePath("veskaro.cfg"));
        // The real session first, so that start-up gives it the configured server.
        service->SimulatedCloudSession(false);
        ASSERT_TRUE(service->Initialize());
        ASSERT_FALSE(service->SimulatedCloudSession());
        session = service->CloudSession();
        ASSERT_TRUE(session->Login(false));
    }
    void TearDown() override
    {
        if (session)
            session->Logout();
    }

    // Stores a file in the loopback storage and answers its id.
    QString Store(const QString& name, const QByteArray& bytes, const QString& folderId = QString())
    {
        const QString path = home.filePath(name);
        EXPECT_TRUE(CloudTest::WriteFile(path, bytes));
        QString id;
        EXPECT_TRUE(session->Upload(name, path, id, folderId, QUuid::createUuid(), false));
        return id;
    }

    CloudTest::TestPki pki;
    CloudTest::ServerSecrets secrets;
    std::unique_ptr<CloudTest::FakeServer> server;
    QTemporaryDir home;
    CloudPlatformSession* session = nullptr;
};

using Dashboard::DashboardThumbnailBase;
using ViewKit::SCloudFile;
using ThumbnailPtr = QSharedPointer<DashboardThumbnailBase>;
using Quality = MeshCreationTask::CreationParameters::EMeshQuality;

inline PhotoItemPainter* NewTile(const SCloudFile& file, EPhotoStatus status = PhotoLocal)
{
    return new PhotoItemPainter(file, status, true, true, 100, DashboardThumbnailBase::DEFAULT_THUMBNAIL_SIZE, nullptr);
}

inline ThumbnailPtr Add(PhotoModel& model, const SCloudFile& file, EPhotoStatus status = PhotoLocal)
{
    ThumbnailPtr shared;
    EXPECT_TRUE(model.AddThumbnail(NewTile(file, status), shared));
    return shared;
}

inline QStringList Order(const PhotoModel& model)
{
    QStringList names;
    for (const ThumbnailPtr& tile : model.Thumbnails())
        names << QFileInfo(qobject_cast<PhotoItemPainter*>(tile.data())->FileInfo().name).fileName();
    return names;
}

class FakeDialog : public ICreateModelDialog
{
public:
    explicit FakeDialog(QWidget* parent) : dialog(parent) {}
    QDialog* Dialog() override { return &dialog; }
    bool IsLocalReconstruct() const override { return local; }
    QString ModelName() const override { return name; }
    void GetSettings(Quality& q, bool& crop, bool& texture) const override
    {
        q = quality;
        crop = true;
        texture = false;
    }
    QDialog dialog;
    bool local = false;
    QString name = QStringLiteral("My Vase");
    Quality quality = MeshCreationTask::CreationParameters::EMeshQuality_Best;
};

class FakeState : public IPhotoPageState
{
public:
    SCloudFile GetCurrentFolder() const override { return folder; }
    CloudFolderPhotoInfo& GetPhotoInfo() override { return registry; }
    bool IsNewProject() const override { return folder.id.isEmpty(); }
    bool IsNoFileSelected() override { return registry.PhotosInFolder(folder, true).isEmpty(); }
    int SelectedFileCount() override { return registry.PhotosInFolder(folder, true).size(); }
    QString GetProvisionalFolderName() const override { return provisional; }
    void SetProvisionalFolderName(const QString& name) override { provisional = name; }
    void SetModelName(const QString& name) override { modelName = name; }
    bool UpdateCloudFolderInPhotoInfo(const QString& from, const QString& to) override
    {
        return registry.UpdateCloudFolder(from, to);
    }
    void OnSignIn() override { ++signIns; }
    ICreateModelDialog* CreateModelDialog(QWidget* parent) override { return dialog = new FakeDialog(parent); }

    SCloudFile folder;
    CloudFolderPhotoInfo registry;
    QString provisional;
    QString modelName = QStringLiteral("unset");
    int signIns = 0;
    FakeDialog* dialog = nullptr;
};

inline QStringList Names(const QList<SCloudFile>& files)
{
    QStringList names;
    for (const SCloudFile& f : files)
        names << f.name;
    return names;
}

} // namespace PhotoPageTest
