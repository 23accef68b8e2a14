// The main state against the loopback cloud: a folder's listing becomes its selected cloud
// photos, and an uploaded file is re-keyed once the folder is known.
#include "EngineFixture.h"
#include "WorkflowFixture.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/CloudPlatformSession.h"
#include "app/libcreatespace/workspaceplugincreate.h"
#include "tests/app/libappcore/cloud/FakeCloud.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

using namespace WorkflowTest;

namespace {

class CreateCloudFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EngineFixture::EnsureApplication();
        SetPhotoPageFactory([](WorkspacePluginCreate&, MainState&, QWidget* parent) { return new FakePage(parent); });
        SetPhotoRegistryFactory([] { return std::make_unique<MemoryRegistry>(); });
        if (!pki.Ok()) {
            if (qEnvironmentVariable("CI") == "true") FAIL() << "openssl missing";
            GTEST_SKIP() << "openssl missing";
        }
        server = std::make_unique<CloudTest::FakeServer>(pki, secrets);
        ASSERT_GT(server->Port(), 0) << "the loopback fake did not start";
        session = CloudTest::StartRealSession(home, *server, secrets);
        ASSERT_NE(session, nullptr);
        ASSERT_TRUE(session->Login(false));
    }
    void TearDown() override
    {
        if (session) session->Logout();
        SetPhotoPageFactory({});
        SetPhotoRegistryFactory({});
    }

    void Seed(const QJsonArray& nodes)
    {
        QNetworkAccessManager manager;
        std::unique_ptr<QNetworkReply> reply(
            manager.post(QNetworkRequest(QUrl(server->Base() + "/test/seed")), QJsonDocument(nodes).toJson()));
        ASSERT_TRUE(WaitFor([&] { return reply->isFinished(); }, 5000));
    }
    static QJsonObject Node(const char* id, const char* name, const char* parent, const char* type)
    {
        return QJsonObject{{"id", id}, {"name", name}, {"parent", parent}, {"type", type}, {"size", 3}};
    }

    CloudTest::TestPki pki;
    CloudTest::ServerSecrets secrets;
    std::unique_ptr<CloudTest::FakeServer> server;
    QTemporaryDir home;
    CloudPlatformSession* session = nullptr;
};

} // namespace

TEST_F(CreateCloudFolderTest, ListingGivesTheFolderItsSelectedPhotos)
{
    Seed({Node("d1", "Vase", "root", "folder"), Node("p1", "front.jpg", "d1", "file"),
          Node("p2", "SIDE.JPG", "d1", "file"), Node("p3", "tex_roof.jpg", "d1", "file"),
          Node("p4", "Vase.zvm.jpg", "d1", "file"), Node("p5", "notes.txt", "d1", "file"),
          Node("s1", "results", "d1", "folder"), Node("p6", "inner.jpg", "s1", "file")});
    WorkspacePluginCreate workspace;
    QWidget host;
    ASSERT_TRUE(workspace.Initialize(&host));
    MainState state(workspace, nullptr);
    const SCloudFile folder("Vase", "d1");
    // Local photos added in an earlier visit are dropped by the fresh listing.
    state.SetCurrentFolder(SCloudFile("Other", "d9"));
    static_cast<MemoryRegistry*>(state.Registry())
        ->AddBatchPhotoInfo(folder, {SCloudFile("/p/old.jpg", QString())}, PhotoLocal, true);
    state.TransitionIn(QVariant::fromValue(folder));

    const auto photos = state.Registry()->PhotosInFolder(folder, AnyPhotoStatus);
    QStringList names;
    for (auto it = photos.cbegin(); it != photos.cend(); ++it) {
        names << it.key().name;
        EXPECT_TRUE(it.value().selected);
        EXPECT_EQ(it.value().status, PhotoInCloud);
    }
    EXPECT_EQ(names, (QStringList{"SIDE.JPG", "front.jpg"}));
    EXPECT_EQ(photos.firstKey().id, "p2");
    EXPECT_EQ(state.SubFolderNames().value(folder), QList<QString>{"results"});
    EXPECT_FALSE(state.IsNewProject());
    auto* page = static_cast<FakePage*>(state.PhotoPage());
    EXPECT_EQ(page->calls, (QStringList{"OnSetCurrentFolder", "StartThumbnailPixmapLoad"}));

    // Once the folders are listed, an upload report re-keys the local photo.
    static_cast<MemoryRegistry*>(state.Registry())
        ->AddBatchPhotoInfo(folder, {SCloudFile("/p/new.jpg", QString())}, PhotoLocal, true);
    state.PopulateCloudFolders();
    EXPECT_EQ(state.OnCloudFolderIdGetFolderName("d1"), "Vase");
    EXPECT_TRUE(state.OnCloudFolderIdGetFolderName("s1").isNull()) << "only the root's folders";
    state.OnFileUploaded("/p/new.jpg", "new.jpg", "p7", "d1");
    const auto after = state.Registry()->PhotosInFolder(SCloudFile("Vase", QString()), PhotoInCloud);
    EXPECT_TRUE(after.contains(SCloudFile("new.jpg", "p7")));
    EXPECT_TRUE(page->calls.contains("Status /p/new.jpg new.jpg 0"));
}
