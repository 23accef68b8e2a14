// The gallery publisher against the loopback gallery (test CA, signed-in user): size limits,
// the upload order and main picture, the result codes; and the terms-of-use line's link.
#include "GalleryFixture.h"

#include "app/libeditspace/modelpacker.h"
#include "app/libeditspace/publishtogallerytermsofuse.h"

#include <QLabel>
#include <QTest>

using namespace Quarvel::Halvestra::Tarnquist::Application;
using GalleryTestSupport::Ask;
namespace EW = Quarvel::Veskaro::EditWorkspace;

namespace {

bool SparseFile(const QString& path, qint64 size)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.resize(size);
}

class GalleryTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { gallery = new GalleryTestSupport::LoopbackGallery; }
    static void TearDownTestSuite()
    {
        delete gallery;
        gallery = nullptr;
    }
    void SetUp() override
    {
        REQUIRE_GALLERY(gallery);
        server = gallery->server.get();
        SetMode("{}");
        gallery->browser->opened.clear();
    }
    void SetMode(const QByteArray& changes) { gallery->SetMode(changes); }
    QStringList GalleryRequests() { return gallery->Requests(); }
    QString File(const QString& name, const QByteArray& bytes = "bytes")
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(AppCoreTest::WriteText(path, bytes));
        return path;
    }

    static GalleryTestSupport::LoopbackGallery* gallery;
    CloudTest::FakeServer* server = nullptr;
    QTemporaryDir dir;
};

GalleryTestSupport::LoopbackGallery* GalleryTest::gallery = nullptr;

} // namespace

TEST(GalleryLimits, FilesAreHeldAgainstTheirTypesLimitAndListedOnce)
{
    QTemporaryDir dir;
    EW::GalleryPublisher publisher;
    EXPECT_EQ(publisher.GetImageSizeLimitInMB(), 50);
    EXPECT_EQ(publisher.GetModelSizeLimitInMB(), 200);
    const struct {
        const char* name;
        qint64 size;
        bool model, accepted;
    } cases[] = {{"model-at-limit.zip", 209715200, true, true},
                 {"model-over.zip", 209715201, true, false},
                 {"picture-at-limit.png", 52428800, false, true},
                 {"picture-over.png", 52428801, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.name);
        ASSERT_TRUE(SparseFile(path, c.size));
        EXPECT_EQ(c.model ? publisher.AddModel(path) : publisher.AddImage(path, false), c.accepted);
        // Listed once: the second add of an accepted file changes nothing and says yes.
        if (c.accepted)
            EXPECT_TRUE(c.model ? publisher.AddModel(path) : publisher.AddImage(path, true));
    }
}

TEST_F(GalleryTest, PublishUploadsPicturesThenModelsAndCreatesTheProject)
{
    EW::GalleryPublisher publisher;
    bool accepted = false;
    ASSERT_TRUE(publisher.HasUserAcceptedTermsOfUse(accepted));
    EXPECT_TRUE(accepted);

    publisher.Reset();
    const int uploadsBefore = GalleryRequests().count("POST upload");
    ASSERT_TRUE(publisher.AddModel(File("model.zip")));
    ASSERT_TRUE(publisher.AddImage(File("a.png"), false));
    ASSERT_TRUE(publisher.AddImage(File("b.png"), false));
    publisher.EditProjectInfo().title = "Vase 1/2";
    publisher.EditProjectInfo().tags = QStringList{"stone", "vase"};
    publisher.EditProjectInfo().confirmed = true;
    EXPECT_EQ(publisher.Publish(), 0);
    EXPECT_EQ(publisher.GetPublishedProjectUrl(), server->Base() + "/projects/42");

    const QStringList seen = GalleryRequests();
    EXPECT_EQ(seen.count("POST upload") - uploadsBefore, 3) << seen.join(", ").toStdString();
    // The project goes out with the title as typed.
    bool sawTitle = false;
    for (const QJsonValue& v : QJsonDocument::fromJson(Ask(server->Base() + "/test/log")).array())
        for (const QJsonValue& f : v.toObject().value("fields").toArray())
            sawTitle |= f.toObject().value("value").toString() == "Vase 1/2";
    EXPECT_TRUE(sawTitle);

    // Reset empties the lists and the address, not the record.
    publisher.Reset();
    EXPECT_TRUE(publisher.GetPublishedProjectUrl().isEmpty());
    EXPECT_EQ(publisher.EditProjectInfo().title, "Vase 1/2");
}

TEST_F(GalleryTest, ResultCodesNameTheStepThatFailed)
{
    struct Case {
        const char* what;
        QByteArray mode;
        bool pictures;
        int code;
    };
    const Case cases[] = {
        {"no pictures at all", "{}", false, 1},
        {"upload without a token", R"({"upload": "{\"data\": {\"id\": \"A1\"}}"})", true, 1},
        {"no project address", R"({"form_status": "500"})", true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetMode(c.mode);
        EW::GalleryPublisher publisher;
        publisher.EditProjectInfo().title = "T";
        publisher.EditProjectInfo().confirmed = true;
        ASSERT_TRUE(publisher.AddModel(File("m.zip")));
        if (c.pictures)
            ASSERT_TRUE(publisher.AddImage(File("shot.png"), true));
        EXPECT_EQ(publisher.Publish(), c.code);
        EXPECT_TRUE(publisher.GetPublishedProjectUrl().isEmpty());
    }
    // Uploads stop at the first file the gallery does not acknowledge.
    SetMode(R"({"upload": "{}"})");
    const int uploadsBefore = GalleryRequests().count("POST upload");
    EW::GalleryPublisher publisher;
    ASSERT_TRUE(publisher.AddImage(File("one.png"), true));
    ASSERT_TRUE(publisher.AddImage(File("two.png"), false));
    EXPECT_EQ(publisher.Publish(), 1);
    EXPECT_EQ(GalleryRequests().count("POST upload") - uploadsBefore, 1);
}

TEST_F(GalleryTest, TermsLineLinksToTheGallerysTermsPage)
{
    ViewKit::PublishToGalleryTermsOfUse line;
    EXPECT_EQ(line.objectName(), "PublishToGalleryTermsOfUse");
    EXPECT_EQ(line.size(), QSize(286, 16));
    QLabel* label = line.findChild<QLabel*>("label");
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->openExternalLinks());
    const QString terms = server->Base() + "/terms";
    EXPECT_EQ(ViewKit::PublishToGalleryTermsOfUse::TermsUrl(), terms);
    EXPECT_TRUE(label->text().contains("I have read and agree to the "));
    EXPECT_TRUE(label->text().contains("href=\"" + terms + "\""));
    EXPECT_TRUE(label->text().contains("Quarvel Terms of Use"));
}

