// Local processing on the photo page: the count check, the start prompt, the result box and
// stitch marks, and a local reconstruction with its end, its failure and a cancel meanwhile.
#include "EngineFixture.h"
#include "WorkflowFixture.h"

#include "app/libcreatespace/createmodelflyout.h"
#include "app/libcreatespace/localstitchinginprogressdialog.h"
#include "app/libcreatespace/photopagelocalprocessing.h"
#include "app/libcreatespace/photothumbnailpainter.h"
#include "app/libcreatespace/workspaceplugincreate.h"
#include "app/libuiframe/toolbutton.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

using namespace WorkflowTest;

namespace {

class LocalPage : public QWidget, public ILocalProcessingPage
{
public:
    QWidget* PageWidget() override { return this; }
    QWidget* DropZone() override { return &dropZone; }
    bool ValidatePhotoCountLimit(bool) override { return enoughPhotos; }
    int CachedMinPhotoCount() const override { return cachedMinimum; }
    int MinLimitOfFilesToUpload() const override { return 4; }
    void SetStitchingMode(bool on) override { stitchingMode = on; }
    void UpdateView() override { ++updates; }
    Dashboard::DashboardThumbnailBase* FindThumbnail(const SCloudFile&, const SCloudFile& photo) override
    {
        return tiles.value(photo.name);
    }
    bool OnThumbnailFindCloudFile(Dashboard::DashboardThumbnailBase* thumbnail, SCloudFile& photo) override
    {
        for (auto it = tiles.cbegin(); it != tiles.cend(); ++it)
            if (it.value() == thumbnail) {
                photo = it.value()->FileInfo();
                return true;
            }
        return false;
    }
    CreateModelFlyout* CreateModelDialog() override { return dialog; }
    void OnSelectionChangedOrFileOperation() override { ++fileOperations; }

    QWidget dropZone;
    bool enoughPhotos = true;
    int cachedMinimum = -1;
    bool stitchingMode = false;
    int updates = 0;
    int fileOperations = 0;
    QMap<QString, PhotoItemPainter*> tiles;
    CreateModelFlyout* dialog = nullptr;
};

class LocalProcessingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EngineFixture::EnsureApplication();
        SetPhotoRegistryFactory([] { return std::make_unique<MemoryRegistry>(); });
        state = std::make_unique<MainState>(workspace, nullptr);
        state->SetCurrentFolder(folder);
        processing = std::make_unique<PhotoPageLocalProcessing>(workspace, *state, page);
        validate.setText("Validate local photos");
        workspace.ActionPanelButtons({&validate});
        workspace.EnableValidatePhotoActionButton(true);
    }
    void TearDown() override
    {
        processing.reset();
        qDeleteAll(page.tiles);
        SetPhotoRegistryFactory({});
#ifdef MW_TEST_AIDS
        Quarvel::Veskaro::Create::SetApplicationFolder(QString());
#endif
    }

    // Local photos with their tiles; the first `selected` are selected.
    void AddPhotos(const QStringList& names, int selected)
    {
        QList<SCloudFile> photos;
        for (const QString& name : names) photos << SCloudFile(name, QString());
        Registry(*state).AddBatchPhotoInfo(folder, photos, PhotoLocal, true);
        for (int i = 0; i < photos.size(); ++i) {
            if (i >= selected) Registry(*state).SetPhotoSelection(folder, photos[i], false);
            page.tiles.insert(photos[i].name, new PhotoItemPainter(photos[i], PhotoLocal, i < selected, true, 0,
                                                                   QSize(178, 160), nullptr));
        }
    }
    static MemoryRegistry& Registry(MainState& s) { return *static_cast<MemoryRegistry*>(s.Registry()); }
    static QList<SCloudFile> Files(const QStringList& names)
    {
        QList<SCloudFile> files;
        for (const QString& name : names) files << SCloudFile(name, QString());
        return files;
    }

    struct Application
    {
        Application() { EngineFixture::EnsureApplication(); }
    } application; // before the widgets below
    WorkspacePluginCreate workspace;
    const SCloudFile folder{"Project", "F1"};
    std::unique_ptr<MainState> state;
    LocalPage page;
    std::unique_ptr<PhotoPageLocalProcessing> processing;
    Quarvel::Halvestra::UI::ToolButton validate;
};

} // namespace

TEST_F(LocalProcessingTest, TooFewPhotosOrNoStartsNothing)
{
    {
        Dialogs dialogs;
        page.enoughPhotos = false;
        processing->DoLocalStitch();
        EXPECT_EQ(dialogs.titles, QStringList{"There are not enough images to validate!"});
        EXPECT_EQ(dialogs.messages, QStringList{"Please add at least 4 images."});
        EXPECT_FALSE(validate.isEnabled());
        page.cachedMinimum = 6;
        processing->DoLocalStitch();
        EXPECT_EQ(dialogs.messages.value(1), "Please add at least 6 images.");
    }
    Dialogs dialogs;
    dialogs.answers << ViewKit::DialogResultNo;
    page.enoughPhotos = true;
    processing->DoLocalStitch();
    EXPECT_EQ(dialogs.titles, QStringList{"Do you want to start photo validation process?"});
    EXPECT_EQ(dialogs.buttons.value(0), "No/Yes");
    EXPECT_TRUE(page.isEnabled());
    EXPECT_FALSE(workspace.IsLocalStitching());
    EXPECT_FALSE(processing->InProgressDialog()->isVisible());
}

TEST_F(LocalProcessingTest, ResultBoxAndStitchMarksFollowTheGroups)
{
    struct Case
    {
        QMap<int, QStringList> groups;
        QStringList unstitched;
        QString title, text;
        bool stitchingMode;
        QMap<QString, QPair<int, QList<int>>> marks; // name -> status, groups
    };
    const QStringList twelve{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"};
    const QList<Case> cases{
        {{{0, twelve}}, {}, "Photo validation is completed", "All of the 12 photos stitched well.", true,
         {{"a", {1, {0}}}, {"l", {1, {0}}}}},
        {{{0, {"a", "b", "c"}}, {1, {"c", "d"}}}, {"e", "f", "g"}, "Photo validation is completed",
         "3 photo(s) did not stitch. If possible,\nretake them for better results.", true,
         {{"a", {1, {0}}}, {"c", {1, {0, 1}}}, {"d", {1, {1}}}, {"e", {2, {}}}, {"h", {0, {}}}}},
        {{}, {"a", "b"}, "Photo validation failed", "", false, {{"a", {0, {}}}}},
    };
    for (const Case& c : cases) {
        qDeleteAll(page.tiles);
        page.tiles.clear();
        Registry(*state).folders.clear();
        AddPhotos(twelve, 12);
        // Marks of an earlier run are replaced.
        page.tiles["h"]->SetStitchStatus(PhotoItemPainter::StitchStitched);
        page.tiles["h"]->AddStitchedIndex(5);
        processing->ClearStitchStatus();
        for (auto it = c.groups.cbegin(); it != c.groups.cend(); ++it) state->StitchGroups()[it.key()] = Files(it.value());
        state->UnstitchedPhotos() = Files(c.unstitched);
        workspace.SetLocalStitching(true);
        page.setEnabled(false);
        Dialogs dialogs;
        processing->OnLocalStitchStopped();
        EXPECT_EQ(dialogs.titles, QStringList{c.title});
        EXPECT_EQ(dialogs.messages, QStringList{c.text});
        EXPECT_EQ(page.stitchingMode, c.stitchingMode);
        for (auto it = c.marks.cbegin(); it != c.marks.cend(); ++it) {
            EXPECT_EQ(int(page.tiles[it.key()]->GetStitchStatus()), it.value().first) << it.key().toStdString();
            EXPECT_EQ(page.tiles[it.key()]->StitchedIndices(), it.value().second) << it.key().toStdString();
        }
        EXPECT_TRUE(state->StitchGroups().isEmpty());
        EXPECT_TRUE(state->UnstitchedPhotos().isEmpty());
        EXPECT_FALSE(workspace.IsLocalStitching());
        EXPECT_TRUE(page.isEnabled() && page.dropZone.isEnabled());
    }
}

TEST_F(LocalProcessingTest, SelectionIsRecordedAndMarksAreCleared)
{
    AddPhotos({"a", "b"}, 2);
    PhotoItemPainter* tile = page.tiles["b"];
    tile->SetSelection(false);
    processing->OnSelectionChanged(QSharedPointer<Dashboard::DashboardThumbnailBase>(tile, [](auto*) {}));
    EXPECT_FALSE(Registry(*state).folders[folder][SCloudFile("b", QString())].selected);
    EXPECT_EQ(page.fileOperations, 1);

    page.tiles["a"]->SetStitchStatus(PhotoItemPainter::StitchStitched);
    page.tiles["a"]->AddStitchedIndex(0);
    page.stitchingMode = true;
    processing->ClearStitchStatus();
    EXPECT_EQ(page.tiles["a"]->GetStitchStatus(), PhotoItemPainter::StitchNotValidated);
    EXPECT_TRUE(page.tiles["a"]->StitchedIndices().isEmpty());
    EXPECT_FALSE(page.stitchingMode);
}

#ifdef MW_TEST_AIDS
namespace {

class LocalReconstructionTest : public LocalProcessingTest
{
protected:
    void SetUp() override
    {
        LocalProcessingTest::SetUp();
        ASSERT_TRUE(app.isValid() && photos.isValid());
        Quarvel::Veskaro::Create::SetApplicationFolder(app.path());
        dialog = std::make_unique<CreateModelFlyout>(*state, nullptr);
        page.dialog = dialog.get();
    }

    // Accepts the dialog with the name, as the photo page does before a local reconstruction.
    void Name(const QString& name)
    {
        QTimer::singleShot(0, [&] {
            dialog->findChild<QLineEdit*>("modelname_lineedit")->setText(name);
            dialog->findChild<QPushButton*>("create_model_button")->click();
            if (dialog->isVisible()) dialog->reject();
        });
        ASSERT_EQ(dialog->exec(), QDialog::Accepted);
    }

    // Four small photos p0.jpg … p3.jpg written and added, the first `selected` selected; none
    // when one cannot be written.
    QStringList AddPhotoFiles(int selected)
    {
        QStringList paths;
        for (int i = 0; i < 4; ++i) {
            paths << photos.filePath(QString("p%1.jpg").arg(i));
            if (!EngineFixture::WriteJpeg(paths.last(), 64, 48))
                return {};
        }
        AddPhotos(paths, selected);
        return paths;
    }

    void InstallEngines(bool calibrationHangs)
    {
        using namespace EngineFixture;
        ASSERT_TRUE(InstallFake(app.filePath("plintra/PlintraBatch.exe"), Behaviour(0, false, calibrationHangs)));
        ASSERT_TRUE(InstallFake(app.filePath("plintra/Mesh-bin/zvEngine.exe"), Behaviour(3)));
        ASSERT_TRUE(InstallFake(app.filePath("ZvmConverter.exe"), Behaviour(0)));
    }

    QTemporaryDir app;
    QTemporaryDir photos;
    std::unique_ptr<CreateModelFlyout> dialog;
};

} // namespace

TEST_F(LocalReconstructionTest, MissingEnginesStartNothing)
{
    Dialogs dialogs;
    Name("Vase");
    processing->DoLocalReconstruct();
    EXPECT_EQ(dialogs.titles, QStringList{"Local reconstruction is not available!"});
    EXPECT_TRUE(dialogs.messages.value(0).endsWith("PlintraBatch.exe' is missing!")) << dialogs.messages.value(0).toStdString();
    EXPECT_FALSE(processing->IsReconstructing());
    EXPECT_TRUE(page.isEnabled());
}

TEST_F(LocalReconstructionTest, FailedRunIsReportedAndThePageComesBack)
{
    InstallEngines(false);
    Dialogs dialogs;
    Name("Vase_2");
    const QStringList paths = AddPhotoFiles(2);
    ASSERT_EQ(paths.size(), 4);
    Registry(*state).AddBatchPhotoInfo(folder, {SCloudFile("cloud.jpg", "c1")}, PhotoInCloud, true);
    QSignalSpy presented(processing.get(), &PhotoPageLocalProcessing::LocalReconstructPresented);
    processing->DoLocalReconstruct();
    EXPECT_FALSE(page.isEnabled());
    EXPECT_TRUE(processing->InProgressDialog()->isVisible());
    ASSERT_TRUE(WaitFor([&] { return presented.size() == 1; }, 20000));
    EXPECT_TRUE(presented[0][0].toString().isEmpty());
    EXPECT_EQ(dialogs.titles, QStringList{"Local reconstruction failed!"});
    EXPECT_EQ(dialogs.messages, QStringList{"Mesh reconstruction failed (exit code: 3)!"});
    EXPECT_TRUE(page.isEnabled() && page.dropZone.isEnabled());
    EXPECT_FALSE(processing->InProgressDialog()->isVisible());

    // The photos without a cloud id went to the engines, under the model name.
    const auto starts = EngineFixture::Starts(app.filePath("plintra/PlintraBatch.exe"));
    ASSERT_EQ(starts.size(), 1);
    EXPECT_TRUE(starts[0].argv.join(' ').contains("Vase_2")) << starts[0].argv.join(' ').toStdString();
}

TEST_F(LocalReconstructionTest, CancelKeepsThePageDisabledUntilTheEnd)
{
    InstallEngines(true);
    Dialogs dialogs;
    Name("Vase");
    const QStringList paths = AddPhotoFiles(4);
    ASSERT_EQ(paths.size(), 4);
    QSignalSpy presented(processing.get(), &PhotoPageLocalProcessing::LocalReconstructPresented);
    processing->DoLocalReconstruct();
    ASSERT_TRUE(WaitFor([&] { return !EngineFixture::Starts(app.filePath("plintra/PlintraBatch.exe")).isEmpty(); }, 10000));
    processing->CancelLocalStitching();
    EXPECT_FALSE(processing->InProgressDialog()->isVisible());
    EXPECT_FALSE(page.isEnabled()) << "the reconstruction goes on";
    EXPECT_TRUE(processing->IsReconstructing());

    // At exit the hanging engine is stopped and the run fails.
    Quarvel::Veskaro::Create::LocalReconstruct::StopRunning();
    ASSERT_TRUE(WaitFor([&] { return presented.size() == 1; }, 10000));
    EXPECT_TRUE(page.isEnabled());
    EXPECT_EQ(dialogs.titles, QStringList{"Local reconstruction failed!"});
}

// Fewer photos than a model made in the cloud needs: the local path asks for as many before any
// engine starts.
TEST_F(LocalReconstructionTest, TooFewPhotosStartNothing)
{
    InstallEngines(false);
    Dialogs dialogs;
    Name("Vase");
    QStringList paths;
    for (int i = 0; i < 3; ++i) {
        paths << photos.filePath(QString("p%1.jpg").arg(i));
        ASSERT_TRUE(EngineFixture::WriteJpeg(paths.last(), 64, 48));
    }
    AddPhotos(paths, 3);
    processing->DoLocalReconstruct();
    EXPECT_EQ(dialogs.titles, QStringList{"Can not proceed!"});
    EXPECT_EQ(dialogs.messages, QStringList{"A model needs at least 4 photos."});
    EXPECT_FALSE(processing->IsReconstructing());
    EXPECT_TRUE(page.isEnabled());
    EXPECT_TRUE(EngineFixture::Starts(app.filePath("plintra/PlintraBatch.exe")).isEmpty());
}

// The result names what the calibration left out of the model (its statistics file).
TEST_F(LocalReconstructionTest, MeshWithoutPackageIsStillReportedAndHandedOver)
{
    using namespace EngineFixture;
    const QString mesh = photos.filePath("source.obj");
    ASSERT_TRUE(WriteAll(mesh, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"));
    const QString stats = photos.filePath("stats.txt");
    ASSERT_TRUE(WriteAll(stats, "photos 4\ncalibrated 2\nnot calibrated 1\nnot readable 1\ncameras 1\npoints 9\n"));
    ASSERT_TRUE(InstallFake(app.filePath("plintra/PlintraBatch.exe"),
                            Behaviour(0, false, false, {{stats, "{dir:--stats}/Vase_stat.txt"}})));
    ASSERT_TRUE(InstallFake(app.filePath("plintra/Mesh-bin/zvEngine.exe"),
                            Behaviour(0, false, false, {{mesh, "{arg:--temp}/tex.obj"}})));
    ASSERT_TRUE(InstallFake(app.filePath("ZvmConverter.exe"), Behaviour(1)));
    Dialogs dialogs;
    Name("Vase");
    const QStringList paths = AddPhotoFiles(4);
    ASSERT_EQ(paths.size(), 4);
    QSignalSpy presented(processing.get(), &PhotoPageLocalProcessing::LocalReconstructPresented);
    QSignalSpy finished(state.get(), &QState::finished);
    processing->DoLocalReconstruct();
    ASSERT_TRUE(WaitFor([&] { return presented.size() == 1; }, 20000));
    const QString path = presented[0][0].toString();
    EXPECT_TRUE(path.endsWith("tex.obj")) << path.toStdString();
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(dialogs.titles, QStringList{"Local Reconstruction Complete"});
    EXPECT_EQ(dialogs.messages, QStringList{"3D model saved to\n" + path +
                                            "\n\n2 of the 4 photos were not used: 1 could not be read, "
                                            "1 could not be placed with the others."});
    EXPECT_EQ(finished.size(), 1);
    EXPECT_TRUE(page.isEnabled());
}

// A model with another quality's surface than the one asked for says so with the result, after
// what the calibration left out; the engine's other warnings stay in the log.
TEST_F(LocalReconstructionTest, TheResultSaysWhenTheModelHasDraftsSurface)
{
    using namespace EngineFixture;
    const QString mesh = photos.filePath("source.obj");
    ASSERT_TRUE(WriteAll(mesh, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"));
    const QString stats = photos.filePath("stats.txt");
    const QString note = "Best made no surface of these photos: the model has Draft's surface instead.";
    const struct
    {
        const char* what;
        const char* stats;
        QString notes;
    } cases[] = {
        {"all photos used", "photos 4\ncalibrated 4\n", note},
        {"a photo left out", "photos 4\ncalibrated 3\nnot calibrated 1\n",
         "1 of the 4 photos were not used: 1 could not be placed with the others.\n" + note},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteAll(stats, c.stats));
        ASSERT_TRUE(InstallFake(app.filePath("plintra/PlintraBatch.exe"),
                                Behaviour(0, false, false, {{stats, "{dir:--stats}/Vase_stat.txt"}})));
        QJsonObject engine = Behaviour(0, false, false, {{mesh, "{arg:--temp}/tex.obj"}});
        engine.insert("print", QJsonArray{"2026-01-01T10:00:01 WARNING photo cannot be read: /photos/p9.jpg",
                                          "2026-01-01T10:00:02 ERROR no surface from 900 fused point(s) (1200 before "
                                          "thinning): the surface grew past 0 vertices around 900 points without closing",
                                          "2026-01-01T10:00:02 WARNING " + note.chopped(1),
                                          "2026-01-01T10:00:03 INFO mesh written to tex.obj"});
        ASSERT_TRUE(InstallFake(app.filePath("plintra/Mesh-bin/zvEngine.exe"), engine));
        ASSERT_TRUE(InstallFake(app.filePath("ZvmConverter.exe"), Behaviour(1)));
        Dialogs dialogs;
        Name("Vase");
        ASSERT_EQ(AddPhotoFiles(4).size(), 4);
        QSignalSpy presented(processing.get(), &PhotoPageLocalProcessing::LocalReconstructPresented);
        processing->DoLocalReconstruct();
        ASSERT_TRUE(WaitFor([&] { return presented.size() == 1; }, 20000));
        const QString path = presented[0][0].toString();
        EXPECT_EQ(dialogs.titles, QStringList{"Local Reconstruction Complete"});
        EXPECT_EQ(dialogs.messages.join('|').toStdString(), ("3D model saved to\n" + path + "\n\n" + c.notes).toStdString());
    }
}

TEST_F(LocalReconstructionTest, CancelledValidationEnablesAtOnceAndEndsAsFailed)
{
    using namespace EngineFixture;
    ASSERT_TRUE(InstallFake(app.filePath("binTessarak/Tessarak.exe"), Behaviour(0, false, true)));
    ASSERT_TRUE(WriteAll(app.filePath("binTessarak/indexer.txt"), "index"));
    ASSERT_TRUE(WriteAll(app.filePath("binTessarak/stitch.txt"), "stitch"));
    const QStringList paths = AddPhotoFiles(4);
    ASSERT_EQ(paths.size(), 4);
    page.tiles[paths[0]]->SetStitchStatus(PhotoItemPainter::StitchStitched);
    Dialogs dialogs;
    dialogs.answers << ViewKit::DialogResultYes;
    processing->DoLocalStitch();
    EXPECT_TRUE(workspace.IsLocalStitching());
    EXPECT_FALSE(page.isEnabled() || page.dropZone.isEnabled());
    EXPECT_TRUE(processing->InProgressDialog()->isVisible());
    EXPECT_EQ(page.tiles[paths[0]]->GetStitchStatus(), PhotoItemPainter::StitchNotValidated);
    ASSERT_TRUE(WaitFor([&] { return !Starts(app.filePath("binTessarak/Tessarak.exe")).isEmpty(); }, 10000))
        << dialogs.titles.join('|').toStdString();

    // What the state's cancel reaches through the page.
    processing->CancelLocalStitching();
    EXPECT_TRUE(page.isEnabled() && page.dropZone.isEnabled());
    EXPECT_FALSE(processing->InProgressDialog()->isVisible());
    EXPECT_FALSE(workspace.IsLocalStitching());
    ASSERT_TRUE(WaitFor([&] { return dialogs.titles.size() == 2; }, 10000));
    EXPECT_EQ(dialogs.titles[1], "Photo validation failed");
    EXPECT_FALSE(page.stitchingMode);
}

// A run held inside the reconstruction engine shows the percent of the stage it reached.
TEST_F(LocalReconstructionTest, TheDialogShowsThePercentOfTheStageReached)
{
    using namespace EngineFixture;
    ASSERT_TRUE(InstallFake(app.filePath("plintra/PlintraBatch.exe"), Behaviour(0)));
    QJsonObject engine = Behaviour(0, false, true);
    engine.insert("print", QJsonArray{"2026-01-01T10:00:01 INFO undistorting the photos",
                                      "2026-01-01T10:00:02 INFO depth maps swept, fusing"});
    ASSERT_TRUE(InstallFake(app.filePath("plintra/Mesh-bin/zvEngine.exe"), engine));
    ASSERT_TRUE(InstallFake(app.filePath("ZvmConverter.exe"), Behaviour(0)));
    Dialogs dialogs;
    Name("Vase");
    const QStringList paths = AddPhotoFiles(4);
    ASSERT_EQ(paths.size(), 4);
    QSignalSpy presented(processing.get(), &PhotoPageLocalProcessing::LocalReconstructPresented);
    processing->DoLocalReconstruct();
    const QString held = "Processing in progress ... " +
                         QString::number(Quarvel::Veskaro::Create::LocalReconstruct::EngineStagePercent(
                             "2026-01-01T10:00:02 INFO depth maps swept, fusing")) +
                         "%";
    EXPECT_TRUE(WaitFor([&] { return processing->InProgressDialog()->Text() == held; }, 20000))
        << processing->InProgressDialog()->Text().toStdString();
    EXPECT_TRUE(processing->InProgressDialog()->isVisible());
    EXPECT_TRUE(presented.isEmpty());

    Quarvel::Veskaro::Create::LocalReconstruct::StopRunning();
    ASSERT_TRUE(WaitFor([&] { return presented.size() == 1; }, 10000));
    // A later run starts from the plain text.
    processing->DoLocalReconstruct();
    EXPECT_EQ(processing->InProgressDialog()->Text(), QStringLiteral("Processing in progress ..."));
    ASSERT_TRUE(WaitFor([&] { return Starts(app.filePath("plintra/Mesh-bin/zvEngine.exe")).size() == 2; }, 20000));
    Quarvel::Veskaro::Create::LocalReconstruct::StopRunning();
    ASSERT_TRUE(WaitFor([&] { return presented.size() == 2; }, 10000));
}
#endif // MW_TEST_AIDS
