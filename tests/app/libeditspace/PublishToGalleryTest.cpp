// The publish-to-gallery flyout on a real canvas against the loopback gallery: the form, the
// checks before publishing, the upload of capture and packed model, the result messages and
// the offer to open the new project page.
#include "tests/app/libviewkit/MeshGraphicsViewFixture.h"

#include "GalleryFixture.h"

#include "app/libeditspace/modelpacker.h"
#include "app/libeditspace/publishtogallerycommand.h"
#include "app/libeditspace/publishtogallerytermsofuse.h"
#include "app/libviewkit/taskdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextEdit>
#include <QTimer>

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

using namespace CanvasTest;
namespace EW = Quarvel::Veskaro::EditWorkspace;
namespace App = Quarvel::Halvestra::Tarnquist::Application;

namespace {

// The flyout with its protected steps reachable.
class Flyout : public EW::PublishToGalleryFlyout
{
public:
    using EW::PublishToGalleryFlyout::PublishToGalleryFlyout;
    template <typename T>
    T* get(const char* name) const
    {
        return findChild<T*>(QString::fromLatin1(name));
    }
};

// One shown dialog: its title, the message under it, the button texts and the content kind.
struct Shown {
    QString title;
    QStringList buttons;
    bool termsLine = false;
};

struct PublishFixture : CanvasFixture {
    static GalleryTestSupport::LoopbackGallery* gallery;
    static void SetUpTestSuite() { gallery = new GalleryTestSupport::LoopbackGallery; }
    static void TearDownTestSuite()
    {
        delete gallery;
        gallery = nullptr;
    }

    QTimer pump;
    std::unique_ptr<Flyout> flyout;
    QList<Shown> shown;
    QList<int> answers;

    void SetUp() override
    {
        CanvasFixture::SetUp();
        REQUIRE_GALLERY(gallery);
        gallery->SetMode("{}");
        gallery->browser->opened.clear();
        gallery->browser->decline = false;
        QObject::connect(&pump, &QTimer::timeout, [this] { sync(); });
        pump.start(5);
        App::ViewKit::TaskDialog::SetRunFunction([this](App::ViewKit::TaskDialog& dialog) {
            Shown s{dialog.Title(), {}, dialog.ContentWidget()
                                            && qobject_cast<App::ViewKit::PublishToGalleryTermsOfUse*>(dialog.ContentWidget())};
            for (QPushButton* b : dialog.Buttons())
                s.buttons << b->text();
            shown << s;
            return answers.isEmpty() ? 0 : answers.takeFirst();
        });
        loadModel();
        flyout.reset(new Flyout(*view, nullptr));
        flyout->show();
        ASSERT_NE(flyout->GetScreenShooter(), nullptr);
        ASSERT_NE(flyout->GetPublisher(), nullptr);
    }
    void TearDown() override
    {
        App::ViewKit::TaskDialog::SetRunFunction({});
        flyout.reset();
        CanvasFixture::TearDown();
    }
    // Stands in for a capture where the null device renders nothing.
    void PlaceCapture()
    {
        QImage picture(64, 36, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        ASSERT_TRUE(picture.save(flyout->GetScreenShooter()->GetPath(), "PNG"));
    }
    QStringList Titles() const
    {
        QStringList titles;
        for (const Shown& s : shown)
            titles << s.title;
        return titles;
    }
    // The names of the files the gallery received, in order.
    QStringList UploadedNames()
    {
        QStringList names;
        for (const QJsonValue& v : gallery->Log()) {
            if (v.toObject().value("gallery").toString() != "POST upload")
                continue;
            for (const QJsonValue& f : v.toObject().value("fields").toArray())
                if (!f.toObject().value("filename").isNull())
                    names << f.toObject().value("filename").toString();
        }
        return names;
    }
    QString ProjectField(const QString& name)
    {
        for (const QJsonValue& v : gallery->Log())
            if (v.toObject().value("gallery").toString() == "POST projects")
                for (const QJsonValue& f : v.toObject().value("fields").toArray())
                    if (f.toObject().value("name").toString() == name)
                        return f.toObject().value("value").toString();
        return QStringLiteral("<none>");
    }
};

GalleryTestSupport::LoopbackGallery* PublishFixture::gallery = nullptr;

} // namespace

TEST_F(PublishFixture, FormOffersTheFourteenCategoriesAndEachShowingClearsIt)
{
    EXPECT_EQ(flyout->objectName(), "PublishToGalleryFlyout");
    auto* category = flyout->get<QComboBox>("comboBox_category");
    ASSERT_NE(category, nullptr);
    const QStringList names{"Art",     "Games/Film",  "Museum",     "Science", "Heritage", "Archeology", "Design",
                            "Fashion", "Engineering", "Inspection", "Medical", "Tourism",  "Advertising", "Other"};
    ASSERT_EQ(category->count(), names.size());
    for (int i = 0; i < names.size(); ++i) {
        EXPECT_EQ(category->itemText(i), names[i]);
        EXPECT_EQ(category->itemData(i, Qt::UserRole).toInt(), i + 1);
    }
    EXPECT_EQ(flyout->get<QLabel>("picture_screencapture")->size(), QSize(192, 108));

    flyout->get<QLineEdit>("lineEdit_projecttitle")->setText("Vase");
    flyout->get<QLineEdit>("lineEdit_tags")->setText("a,b");
    flyout->get<QTextEdit>("textEdit_projectdescription")->setPlainText("stone");
    flyout->get<QCheckBox>("checkBox_sharemodel")->setChecked(true);
    category->setCurrentIndex(5);
    EW::ScreenShooter* firstShooter = flyout->GetScreenShooter();
    flyout->hide();
    flyout->show();
    EXPECT_TRUE(flyout->get<QLineEdit>("lineEdit_projecttitle")->text().isEmpty());
    EXPECT_TRUE(flyout->get<QLineEdit>("lineEdit_tags")->text().isEmpty());
    EXPECT_TRUE(flyout->get<QTextEdit>("textEdit_projectdescription")->toPlainText().isEmpty());
    EXPECT_EQ(category->currentIndex(), 0);
    EXPECT_TRUE(flyout->get<QCheckBox>("checkBox_sharemodel")->isChecked()) << "the download switch is kept";
    EXPECT_NE(flyout->GetScreenShooter(), nullptr);
    (void)firstShooter;
}

TEST_F(PublishFixture, ChecksBeforePublishingStopWithTheirMessage)
{
    struct Case {
        const char* what;
        QString title;
        QByteArray mode;
        QList<int> answers;
        QStringList titles;
        bool termsAsked;
    };
    const Case cases[] = {
        {"empty title", "", "{}", {}, {"Project title cannot be blank."}, false},
        {"terms query unanswered", "Vase", R"({"tou": "not json"})", {}, {"Failed to publish model."}, false},
        {"terms refused", "Vase", R"({"tou": "{\"status\": false}"})", {App::ViewKit::DialogResultNo},
         {"Please accept the terms of use in order to proceed."}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shown.clear();
        gallery->SetMode(c.mode);
        answers = c.answers;
        flyout->get<QLineEdit>("lineEdit_projecttitle")->setText(c.title);
        QSignalSpy started(flyout.get(), &EW::PublishToGalleryFlyout::PublishInitiated);
        flyout->OnApplyChanges();
        EXPECT_EQ(Titles(), c.titles);
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_EQ(shown.first().termsLine, c.termsAsked);
        EXPECT_EQ(shown.first().buttons.size(), c.termsAsked ? 2 : 1);
        EXPECT_EQ(started.count(), 0);
        EXPECT_TRUE(flyout->isEnabled());
        // The workers stay, so the user can correct the form and try again.
        EXPECT_NE(flyout->GetScreenShooter(), nullptr);
        EXPECT_NE(flyout->GetPublisher(), nullptr);
        EXPECT_FALSE(gallery->Requests().contains("POST upload"));
    }
}

TEST_F(PublishFixture, PublishUploadsCaptureAndArchiveAndOffersTheProjectPage)
{
    flyout->get<QLineEdit>("lineEdit_projecttitle")->setText("  ");
    flyout->get<QLineEdit>("lineEdit_tags")->setText("stone,, wood,x");
    flyout->get<QTextEdit>("textEdit_projectdescription")->setPlainText("Old <b>stone</b>");
    flyout->get<QComboBox>("comboBox_category")->setCurrentIndex(3);
    PlaceCapture();
    // The gallery asks for the terms: Yes, then "Launch Gallery".
    gallery->SetMode(R"({"tou": "{\"status\": false}"})");
    answers = {App::ViewKit::DialogResultYes, App::ViewKit::DialogResultAccepted};
    QSignalSpy started(flyout.get(), &EW::PublishToGalleryFlyout::PublishInitiated);
    QSignalSpy completed(flyout.get(), &EW::PublishToGalleryFlyout::PublishCompleted);

    flyout->OnApplyChanges();

    EXPECT_EQ(Titles(), QStringList({"Please accept the terms of use in order to proceed.",
                                     "Model has been published successfully."}));
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[1].buttons, QStringList({"Dismiss", "Launch Gallery"}));
    EXPECT_EQ(started.count(), 1);
    ASSERT_EQ(completed.count(), 1);
    EXPECT_TRUE(completed.first().first().toBool());

    // A title of blanks names the capture and the archive; without download only those two go.
    EXPECT_EQ(UploadedNames(), QStringList({"  .png", "  .zip"}));
    EXPECT_EQ(ProjectField("project[title]"), "  ");
    EXPECT_EQ(ProjectField("project[category_ids]"), "4");
    EXPECT_EQ(ProjectField("project[description]"), "Old <b>stone</b>");
    EXPECT_EQ(ProjectField("project[tags]"), "stone, wood,x");

    ASSERT_EQ(gallery->browser->opened.size(), 1);
    EXPECT_EQ(gallery->browser->opened.first().toString(), gallery->Base() + "/projects/42");
    EXPECT_EQ(flyout->GetScreenShooter(), nullptr);
    EXPECT_EQ(flyout->GetPublisher(), nullptr);
    EXPECT_TRUE(flyout->isEnabled());

    // A second apply before the next showing has nothing to work with.
    shown.clear();
    flyout->get<QLineEdit>("lineEdit_projecttitle")->setText("Again");
    flyout->OnApplyChanges();
    EXPECT_EQ(Titles(), QStringList({"Failed to publish model."}));
    EXPECT_EQ(started.count(), 1);
}

TEST_F(PublishFixture, DownloadAllowedAddsThePackageAndDismissOpensNothing)
{
    flyout->get<QLineEdit>("lineEdit_projecttitle")->setText("Vase");
    flyout->get<QCheckBox>("checkBox_sharemodel")->setChecked(true);
    PlaceCapture();
    answers = {App::ViewKit::DialogResultCancelled};
    flyout->OnApplyChanges();
    EXPECT_EQ(Titles(), QStringList({"Model has been published successfully."}));
    const QStringList names = UploadedNames();
    ASSERT_GE(names.size(), 2);
    EXPECT_EQ(names.mid(0, 2), QStringList({"Vase.png", "Vase.zip"}));
    // The package goes along when the export wrote one.
    EXPECT_LE(names.size(), 3);
    if (names.size() == 3) {
        EXPECT_EQ(names[2], "Vase.zvm");
    }
    EXPECT_TRUE(gallery->browser->opened.isEmpty());
}

TEST_F(PublishFixture, FailedStepsEndInTheirMessageAndAFailedCompletion)
{
    struct Case {
        const char* what;
        QByteArray mode;
        bool capture;
        QString message;
    };
    const Case cases[] = {
        {"no capture file", "{}", false, "Error occurred when uploading images to gallery."},
        {"project not created", R"({"form_status": "500"})", true, "Error occurred when updating project in gallery."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        flyout->hide();
        flyout->show();
        shown.clear();
        gallery->SetMode(c.mode);
        flyout->get<QLineEdit>("lineEdit_projecttitle")->setText("Vase");
        if (c.capture)
            PlaceCapture();
        else
            QFile::remove(flyout->GetScreenShooter()->GetPath());
        QSignalSpy completed(flyout.get(), &EW::PublishToGalleryFlyout::PublishCompleted);
        flyout->OnApplyChanges();
        EXPECT_EQ(Titles(), QStringList({"Failed to publish model."}));
        ASSERT_EQ(completed.count(), 1);
        EXPECT_FALSE(completed.first().first().toBool());
        EXPECT_TRUE(gallery->browser->opened.isEmpty());
        EXPECT_EQ(flyout->GetPublisher(), nullptr);
    }
}

TEST_F(PublishFixture, ProjectPageOutsideTheGalleryIsNotOpened)
{
    gallery->SetMode(R"({"done_link": "https://elsewhere.invalid/projects/42"})");
    flyout->get<QLineEdit>("lineEdit_projecttitle")->setText("Vase");
    PlaceCapture();
    answers = {App::ViewKit::DialogResultAccepted};
    QSignalSpy completed(flyout.get(), &EW::PublishToGalleryFlyout::PublishCompleted);
    flyout->OnApplyChanges();
    ASSERT_EQ(completed.count(), 1);
    EXPECT_TRUE(completed.first().first().toBool());
    EXPECT_TRUE(gallery->browser->opened.isEmpty());
}

// The declined sign-in ends at a short sign-in time-out, a testing aid.
#ifdef MW_TEST_AIDS
TEST_F(PublishFixture, DeclinedSignInLeavesTheFlyoutAsItWas)
{
    App::CloudPlatformSession* session = App::ApplicationService::GetInstance()->CloudSession();
    ASSERT_TRUE(session->Logout());
    gallery->browser->decline = true;
    Quarvel::WebServicesUI::WebServicesUIManager::SetLoginTimeout(500);
    flyout->get<QLineEdit>("lineEdit_projecttitle")->setText("");
    QSignalSpy started(flyout.get(), &EW::PublishToGalleryFlyout::PublishInitiated);
    flyout->OnApplyChanges();
    EXPECT_TRUE(shown.isEmpty()) << "no message, not even the empty title's";
    EXPECT_EQ(started.count(), 0);
    EXPECT_TRUE(flyout->isEnabled());
    EXPECT_NE(flyout->GetPublisher(), nullptr);

    gallery->browser->decline = false;
    Quarvel::WebServicesUI::WebServicesUIManager::SetLoginTimeout(8000);
    EXPECT_TRUE(session->Login(true));
}
#endif
