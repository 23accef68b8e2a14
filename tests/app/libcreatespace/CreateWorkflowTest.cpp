// The create workspace plug-in, its state base and the main state: interfaces, hand-overs, the
// stop prompt, photo intake with the duplicate check, and the jobs handed to the task manager.
#include "EngineFixture.h"
#include "WorkflowFixture.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/ILoaderPluginManager.h"
#include "app/libappcore/RawPhotoSceneData.h"
#include "app/libappcore/SequentialTaskGroup.h"
#include "app/libcreatespace/workspaceplugincreate.h"
#include "app/libuiframe/toolbutton.h"

#include <QFutureInterface>
#include <QPluginLoader>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

using namespace WorkflowTest;

namespace {

void InstallFactories()
{
    SetPhotoPageFactory([](WorkspacePluginCreate&, MainState&, QWidget* parent) { return new FakePage(parent); });
    SetPhotoRegistryFactory([] { return std::make_unique<MemoryRegistry>(); });
}

class CreateWorkspaceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EngineFixture::EnsureApplication();
        InstallFactories();
    }
    void TearDown() override
    {
        SetPhotoPageFactory({});
        SetPhotoRegistryFactory({});
    }
};

// A main state whose handed-over groups are kept for the test instead of run.
class JobState : public MainState
{
public:
    using MainState::MainState;
    QList<QSharedPointer<SequentialTaskGroup>> groups;
    // The future every handed-over group reports through.
    QFutureInterface<QVariant> progress;

protected:
    QFuture<QVariant> RunGroup(QSharedPointer<SequentialTaskGroup> group) override
    {
        groups << group;
        progress.reportStarted();
        return progress.future();
    }
};

MemoryRegistry& Registry(MainState& state) { return *static_cast<MemoryRegistry*>(state.Registry()); }
FakePage& Page(MainState& state) { return *static_cast<FakePage*>(state.PhotoPage()); }

} // namespace

TEST_F(CreateWorkspaceTest, AnswersItsInterfacesInOrder)
{
    WorkspacePluginCreate workspace;
    void* self = &workspace;
    EXPECT_EQ(workspace.qt_metacast("Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin::WorkspacePluginCreate"),
              self);
    EXPECT_EQ(workspace.qt_metacast("UI::IActionPanelSpecifier"),
              static_cast<Quarvel::Halvestra::UI::IActionPanelSpecifier*>(&workspace));
    EXPECT_EQ(workspace.qt_metacast("quarvel.tarnquist.IWorkspacePlugin/1.0"),
              static_cast<IWorkspacePlugin*>(&workspace));
    EXPECT_NE(workspace.qt_metacast("Quarvel::Halvestra::Tarnquist::Application::ICreationWorkspacePlugin"), nullptr);
    EXPECT_EQ(workspace.GetControlDisplayOptions(), 6u);

    const auto items = workspace.ActionPanelItems();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].text, "Add photos");
    EXPECT_EQ(items[0].name, "ap_photosadd");
    EXPECT_EQ(items[0].member, "OnAddPhotos()");
    EXPECT_EQ(items[1].text, "Validate local photos");
    EXPECT_EQ(items[1].name, "ap_photosvalidate");
    EXPECT_EQ(items[1].member, "OnValidatePhotos()");
    EXPECT_EQ(items[1].receiver, &workspace);
}

TEST_F(CreateWorkspaceTest, LoadsAsAWorkspacePlugin)
{
    QPluginLoader loader(QStringLiteral(MW_BINARY_DIR "/lib/liblibcreatespace.so"));
    EXPECT_EQ(loader.metaData().value("IID").toString(), "quarvel.tarnquist.IWorkspacePlugin/1.0");
    QObject* instance = loader.instance();
    ASSERT_NE(instance, nullptr) << loader.errorString().toStdString();
    EXPECT_NE(qobject_cast<IWorkspacePlugin*>(instance), nullptr);
    EXPECT_NE(qobject_cast<Quarvel::Halvestra::UI::IActionPanelSpecifier*>(instance), nullptr);
    EXPECT_EQ(loader.instance(), instance) << "one plug-in object";
}

TEST_F(CreateWorkspaceTest, SupportedFileFormatLooksAtTheLastSuffixOnly)
{
    WorkspacePluginCreate workspace;
    QWidget host;
    ASSERT_TRUE(workspace.Initialize(&host));
    const QList<QPair<QString, bool>> cases{{"/p/a.jpg", true},      {"IMG_1.JPG", true},   {"x.png.jpg", true},
                                            {"x.jpg.png", false},    {"noext", false},      {"a.jpeg", false},
                                            {"/p.jpg/photo", false}, {"trailing.", false}};
    for (const auto& c : cases) EXPECT_EQ(workspace.IsSupportedFileFormat(c.first), c.second) << c.first.toStdString();
    EXPECT_EQ(workspace.GetSupportedFileFormats(), QStringList{"jpg"});
    EXPECT_EQ(workspace.GetSupportedFileLoaders(), QStringList{"jpg"});
}

TEST_F(CreateWorkspaceTest, CallsBeforeTheStateIsEnteredAreHarmless)
{
    WorkspacePluginCreate workspace;
    EXPECT_EQ(workspace.GetCurrentState(), nullptr);
    workspace.OnTransitionIn(QVariant::fromValue(SCloudFile("f", "id")));
    workspace.OnTransitionOut();
    QSignalSpy restarts(&workspace, &WorkspacePluginCreate::RestartStateMachine);
    EXPECT_TRUE(workspace.CanClose(true));
    EXPECT_TRUE(workspace.IsAppClosing());
    EXPECT_EQ(restarts.size(), 1);
    workspace.OnProcessReset();
    EXPECT_FALSE(workspace.IsAppClosing());
    workspace.EnableValidatePhotoActionButton(true);
    workspace.BeforeCancelling();
}

TEST_F(CreateWorkspaceTest, ValidateButtonIsFoundOnceHiddenAndDisabled)
{
    WorkspacePluginCreate workspace;
    Quarvel::Halvestra::UI::ToolButton other, validate, later;
    other.setText("Add photos");
    validate.setText("Validate local photos");
    later.setText("Validate local photos");
    workspace.ActionPanelButtons({&other});
    EXPECT_EQ(workspace.ValidateButton(), nullptr);
    workspace.EnableValidatePhotoActionButton(true);
    workspace.ActionPanelButtons({&other, &validate});
    EXPECT_EQ(workspace.ValidateButton(), &validate);
    EXPECT_FALSE(validate.isEnabled());
    EXPECT_TRUE(validate.isHidden());
    workspace.ActionPanelButtons({&later});
    EXPECT_EQ(workspace.ValidateButton(), &validate);
    workspace.EnableValidatePhotoActionButton(true);
    EXPECT_TRUE(validate.isEnabled());
    EXPECT_TRUE(validate.isHidden());
}

TEST_F(CreateWorkspaceTest, TheOneStateIsEnteredAndRestartedWithOnePage)
{
    WorkspacePluginCreate workspace;
    QWidget host;
    ASSERT_TRUE(workspace.Initialize(&host));
    EXPECT_EQ(workspace.GetCurrentState(), nullptr);
    ASSERT_TRUE(WaitFor([&] { return workspace.GetCurrentState() != nullptr; }));
    AState* state = workspace.GetCurrentState();
    QStackedWidget* container = workspace.GetLayoutContainer();
    EXPECT_EQ(container->count(), 1);
    EXPECT_EQ(container->currentWidget(), state->GetHudWidget());
    EXPECT_TRUE(state->IsActive());
    EXPECT_TRUE(state->GetHudContentLayout() != nullptr);
    EXPECT_EQ(state->GetStepLabel(), nullptr);

    workspace.Reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(workspace.GetCurrentState(), state);
    EXPECT_EQ(container->count(), 1);
    EXPECT_EQ(container->currentWidget(), state->GetHudWidget());
    EXPECT_EQ(workspace.RestoreCap(), 1);
}

TEST_F(CreateWorkspaceTest, ErrorReportBlocksTheReturnUntilTheRestart)
{
    WorkspacePluginCreate workspace;
    QWidget host;
    ASSERT_TRUE(workspace.Initialize(&host));
    ASSERT_TRUE(WaitFor([&] { return workspace.GetCurrentState() != nullptr; }));
    AState* state = workspace.GetCurrentState();
    Dialogs dialogs;
    // Answer the stop prompt "No": the cancel that follows the report is refused by nobody,
    // since the base's OnCancel goes straight to the workspace.
    emit state->PromptError("Upload failed", "Try again");
    EXPECT_FALSE(state->HasError());
    QSignalSpy restarts(&workspace, &WorkspacePluginCreate::RestartStateMachine);
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.titles, QStringList{"Upload failed"});
    EXPECT_EQ(dialogs.messages, QStringList{"Try again"});
    EXPECT_EQ(restarts.size(), 1);
    EXPECT_FALSE(state->HasError()) << "the restart clears the report";

    emit state->PromptError(QString(), QString());
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.titles.size(), 1) << "an empty report shows nothing";
    EXPECT_EQ(restarts.size(), 2);
}

TEST_F(CreateWorkspaceTest, StopPromptNamesValidationAndOnlyYesCancels)
{
    WorkspacePluginCreate workspace;
    QWidget host;
    ASSERT_TRUE(workspace.Initialize(&host));
    ASSERT_TRUE(WaitFor([&] { return workspace.GetCurrentState() != nullptr; }));
    auto* state = static_cast<MainState*>(workspace.GetCurrentState());
    // A local photo makes leaving ask.
    Registry(*state).AddBatchPhotoInfo(state->CurrentFolder(), {SCloudFile("/p/a.jpg", QString())}, PhotoLocal, true);

    struct Case
    {
        bool stitching;
        int answer;
        bool cancelled;
    };
    const QList<Case> cases{{false, ViewKit::DialogResultYes, true},
                            {true, ViewKit::DialogResultYes, true},
                            {false, ViewKit::DialogResultNo, false},
                            {true, ViewKit::DialogResultNone, false}};
    for (const Case& c : cases) {
        Dialogs dialogs;
        dialogs.answers << c.answer;
        workspace.SetLocalStitching(c.stitching);
        workspace.OnProcessReset();
        EXPECT_EQ(workspace.CanClose(true), c.cancelled);
        EXPECT_EQ(workspace.IsAppClosing(), c.cancelled);
        ASSERT_EQ(dialogs.titles.size(), 1);
        EXPECT_EQ(dialogs.titles[0], c.stitching ? "Do you want to stop\nphoto validation and mesh creation?"
                                                 : "Do you want to stop\nmesh creation?");
        EXPECT_EQ(dialogs.messages[0], "If you click yes, all uploaded files will be\nremoved and creation will be canceled");
        EXPECT_EQ(dialogs.buttons[0], "No/Yes");
        QCoreApplication::processEvents();
    }
}

// The menu's Dashboard button leaves through the workflow's cancel: asked first while photos
// would be dropped, the workflow restarts only on Yes; an empty project goes without a question.
TEST_F(CreateWorkspaceTest, TheDashboardButtonCancelsTheWorkflowAfterAsking)
{
    WorkspacePluginCreate workspace;
    QWidget host;
    ASSERT_TRUE(workspace.Initialize(&host));
    ASSERT_TRUE(WaitFor([&] { return workspace.GetCurrentState() != nullptr; }));
    QToolButton* dashboard = nullptr;
    for (QToolButton* button : workspace.GetWorkspaceWidget()->findChildren<QToolButton*>())
        if (button->text() == "Dashboard") dashboard = button;
    ASSERT_TRUE(dashboard) << "no Dashboard button in the workspace's menu";
    EXPECT_EQ(dashboard->toolTip(), "Switch to Dashboard");
    QSignalSpy restarts(&workspace, &WorkspacePluginCreate::RestartStateMachine);

    Dialogs empty;
    dashboard->click();
    EXPECT_TRUE(empty.titles.isEmpty()) << "an empty project is left without a question";
    EXPECT_EQ(restarts.size(), 1);
    QCoreApplication::processEvents();

    auto* state = static_cast<MainState*>(workspace.GetCurrentState());
    ASSERT_TRUE(state);
    Registry(*state).AddBatchPhotoInfo(state->CurrentFolder(), {SCloudFile("/p/a.jpg", QString())}, PhotoLocal, true);
    for (const int answer : {int(ViewKit::DialogResultNo), int(ViewKit::DialogResultYes)}) {
        Dialogs dialogs;
        dialogs.answers << answer;
        const int before = restarts.size();
        dashboard->click();
        EXPECT_EQ(dialogs.titles, QStringList{"Do you want to stop\nmesh creation?"});
        EXPECT_EQ(restarts.size() - before, answer == ViewKit::DialogResultYes ? 1 : 0);
        EXPECT_FALSE(workspace.IsAppClosing());
        QCoreApplication::processEvents();
    }
}

TEST_F(CreateWorkspaceTest, LeavingAsksOnlyWhenPhotosWouldBeLost)
{
    WorkspacePluginCreate workspace;
    MainState state(workspace, nullptr);
    const SCloudFile folder("Project", "F1");
    state.SetCurrentFolder(folder);
    Dialogs dialogs;
    dialogs.answers << ViewKit::DialogResultNo << ViewKit::DialogResultNo;
    EXPECT_TRUE(state.CanCancelProcess()) << "an empty folder";
    Registry(state).AddBatchPhotoInfo(folder, {SCloudFile("a.jpg", "1"), SCloudFile("b.jpg", "2")}, PhotoInCloud, true);
    EXPECT_TRUE(state.CanCancelProcess()) << "every cloud photo selected";
    EXPECT_TRUE(dialogs.titles.isEmpty());
    Registry(state).SetPhotoSelection(folder, SCloudFile("b.jpg", "2"), false);
    EXPECT_FALSE(state.CanCancelProcess());
    EXPECT_EQ(dialogs.titles.size(), 1);
}

TEST_F(CreateWorkspaceTest, SettingsHelpersOfTheStateBase)
{
    QCoreApplication::setOrganizationName("createspace-tests");
    QCoreApplication::setApplicationName(QString("settings-%1").arg(QCoreApplication::applicationPid()));
    QSettings().clear();
    AState::StoreMruFolder(QString());
    EXPECT_TRUE(AState::RetrieveMruFolder().isEmpty());
    AState::StoreMruFolder("/data/shots/Vase.jpg");
    EXPECT_EQ(AState::RetrieveMruFolder(), "/data/shots");
    QSettings settings;
    EXPECT_EQ(settings.value("General/RecentNewProjectFolder").toString(), "/data/shots");

    WorkspacePluginCreate workspace;
    EXPECT_TRUE(workspace.GetLastCompletedSceneId().isEmpty());
    workspace.SetLastCompletedSceneId("S-1");
    EXPECT_EQ(settings.value("General/LastTaskID").toString(), "S-1");
    workspace.ClearLastCompletedSceneId();
    EXPECT_TRUE(workspace.GetLastCompletedSceneId().isEmpty());
    settings.clear();
}

TEST_F(CreateWorkspaceTest, EstimatesFollowTheQuality)
{
    using Q = MeshCreationTask::CreationParameters;
    EXPECT_EQ(AState::GetEstMeshTimeInSec({}), 0);
    auto scene = std::make_shared<RawPhotoSceneData>(QStringList{"/p/a.jpg"});
    EXPECT_EQ(AState::GetEstPolygonCount(scene), 0) << "no creation parameters";
    const QList<std::tuple<int, qint64, qint64>> cases{
        {2, 10000000, 3254}, {1, 5000000, 1052}, {0, 1000000, 511}, {7, 1000000, 511}};
    for (const auto& [quality, polygons, seconds] : cases) {
        QSharedPointer<Q> params(new Q);
        params->meshQuality = Q::EMeshQuality(quality);
        scene->AttachCreationParams(params);
        EXPECT_EQ(AState::GetEstPolygonCount(scene), polygons) << quality;
        EXPECT_EQ(AState::GetEstMeshTimeInSec(scene), seconds) << quality;
    }
}

TEST_F(CreateWorkspaceTest, NewProjectGetsAProvisionalFolderAndListsNothing)
{
    WorkspacePluginCreate workspace;
    MainState state(workspace, nullptr);
    state.TransitionIn(QVariant(42)) ;
    EXPECT_TRUE(state.CurrentFolder().name.isEmpty()) << "parameters without a folder are ignored";
    workspace.SetLocalStitching(true);
    state.TransitionIn(QVariant::fromValue(SCloudFile(QString(), QString())));
    EXPECT_FALSE(workspace.IsLocalStitching());
    EXPECT_TRUE(state.IsNewProject());
    EXPECT_TRUE(QRegularExpression("^\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}$")
                    .match(state.CurrentFolder().name)
                    .hasMatch())
        << state.CurrentFolder().name.toStdString();
    EXPECT_EQ(state.ProvisionalFolderName(), state.CurrentFolder().name);
    EXPECT_TRUE(Registry(state).folders.isEmpty());
    EXPECT_FALSE(Page(state).calls.contains("OnSetCurrentFolder"));

    // The same folder again only restarts the cloud thumbnails.
    Page(state).calls.clear();
    const SCloudFile folder("Project", "F1");
    state.SetCurrentFolder(folder);
    state.TransitionIn(QVariant::fromValue(folder));
    EXPECT_EQ(Page(state).calls, QStringList{"StartThumbnailPixmapLoad"});

    state.SetModelName("Vase");
    state.TransitionOut();
    EXPECT_TRUE(state.CurrentFolder().name.isEmpty());
    EXPECT_TRUE(state.ModelName().isEmpty());
    EXPECT_TRUE(Page(state).calls.contains("Reset"));
}

TEST_F(CreateWorkspaceTest, DuplicateNamesAmongNewFilesAskOnce)
{
    struct Case
    {
        int answer;
        QStringList added;
    };
    const QList<Case> cases{{ViewKit::DialogResultCancelled, {}},
                            {ViewKit::DialogResultNo, {"/b/photo_1.jpg"}},
                            {ViewKit::DialogResultYes, {"/b/photo_1.jpg"}},
                            {ViewKit::DialogResultNone, {"/b/photo_1.jpg"}}};
    for (const Case& c : cases) {
        WorkspacePluginCreate workspace;
        MainState state(workspace, nullptr);
        state.SetCurrentFolder(SCloudFile("Project", "F1"));
        Dialogs dialogs;
        dialogs.answers << c.answer;
        state.OnAddLocalPhotos({"/a/Photo_1.jpg", "/b/photo_1.jpg"});
        EXPECT_EQ(dialogs.titles, QStringList{"Duplicate file names are found."});
        EXPECT_EQ(dialogs.buttons.value(0), "Cancel/No/Yes");
        EXPECT_EQ(Registry(state).PhotosInFolder(state.CurrentFolder(), AnyPhotoStatus).keys().size(), c.added.size());
        for (const QString& path : c.added)
            EXPECT_TRUE(Registry(state).PhotosInFolder(state.CurrentFolder(), PhotoLocal).contains(SCloudFile(path, QString())));
        EXPECT_EQ(Page(state).calls.contains("StartThumbnailLocalPixmapLoad"), !c.added.isEmpty());
    }
}

TEST_F(CreateWorkspaceTest, CollisionsWithTheFolderFollowOneAnswer)
{
    struct Case
    {
        int answer;
        QStringList added;   // new local photos, by name
        QStringList pageCalls; // overwrite marks and removals
    };
    const QList<Case> cases{
        {ViewKit::DialogResultCancelled, {}, {}},
        {ViewKit::DialogResultNo, {"/n/other.jpg"}, {}},
        {ViewKit::DialogResultNone, {"/n/other.jpg"}, {}},
        {ViewKit::DialogResultYes,
         {"/n/IMG_2.jpg", "/n/img_1.JPG", "/n/other.jpg"},
         {"Overwritten IMG_1.jpg 1", "DeletePhoto /old/img_2.jpg"}},
    };
    for (const Case& c : cases) {
        WorkspacePluginCreate workspace;
        MainState state(workspace, nullptr);
        const SCloudFile folder("Project", "F1");
        state.SetCurrentFolder(folder);
        Registry(state).AddBatchPhotoInfo(folder, {SCloudFile("IMG_1.jpg", "c1")}, PhotoInCloud, true);
        Registry(state).AddBatchPhotoInfo(folder, {SCloudFile("/old/img_2.jpg", QString())}, PhotoLocal, true);
        Dialogs dialogs;
        dialogs.answers << c.answer;
        const QList<SCloudFile> result = state.ValidateFileNames({"/n/img_1.JPG", "/n/IMG_2.jpg", "/n/other.jpg"});
        EXPECT_EQ(dialogs.titles.size(), 1) << "one prompt for every collision";
        QStringList names;
        for (const SCloudFile& photo : result) {
            names << photo.name;
            EXPECT_TRUE(photo.id.isNull());
        }
        names.sort();
        QStringList expected = c.added;
        expected.sort();
        EXPECT_EQ(names, expected) << c.answer;
        QStringList marks;
        for (const QString& call : Page(state).calls)
            if (call.startsWith("Overwritten") || call.startsWith("DeletePhoto")) marks << call;
        EXPECT_EQ(marks, c.pageCalls) << c.answer;
    }
}

namespace {

class CreateJobTest : public CreateWorkspaceTest
{
protected:
    void SetUp() override
    {
        CreateWorkspaceTest::SetUp();
        ASSERT_TRUE(ApplicationService::GetInstance()->GetLoaderPluginManager()->Initialize());
        state = std::make_unique<JobState>(workspace, nullptr);
        state->SetCurrentFolder(folder);
    }

    // 10 cloud photos of which the first `selected` are selected, and local photos.
    void Fill(int selected, const QStringList& local, bool localSelected)
    {
        QList<SCloudFile> cloud;
        for (int i = 0; i < 10; ++i) cloud << SCloudFile(QString("c%1.jpg").arg(i), QString("id%1").arg(i));
        Registry(*state).AddBatchPhotoInfo(folder, cloud, PhotoInCloud, true);
        for (int i = selected; i < 10; ++i) Registry(*state).SetPhotoSelection(folder, cloud[i], false);
        QList<SCloudFile> files;
        for (const QString& path : local) files << SCloudFile(path, QString());
        Registry(*state).AddBatchPhotoInfo(folder, files, PhotoLocal, localSelected);
    }

    QList<QSharedPointer<ITask>> Tasks(int group)
    {
        QList<QSharedPointer<ITask>> tasks;
        QSharedPointer<SequentialTaskGroup> g = state->groups.value(group);
        while (g && g->Count() > 0) {
            tasks << g->GetFirst();
            g->RemoveTask(tasks.last());
        }
        return tasks;
    }

    WorkspacePluginCreate workspace;
    const SCloudFile folder{"Project", "F1"};
    std::unique_ptr<JobState> state;
};

} // namespace

TEST_F(CreateJobTest, SelectedCloudPhotosAndUnselectedLocalOnesMakeOneJob)
{
    Fill(3, {"/p/l1.jpg", "/p/l2.jpg"}, false);
    state->SetModelName("Vase");
    QSignalSpy finished(state.get(), &QState::finished);
    state->OnCreateModel(MeshCreationTask::CreationParameters::EMeshQuality_Best, true, false);
    ASSERT_EQ(state->groups.size(), 1);
    EXPECT_EQ(finished.size(), 1);
    const auto tasks = Tasks(0);
    ASSERT_EQ(tasks.size(), 2);
    auto* upload = qobject_cast<UploadTask*>(tasks[0].data());
    auto* mesh = qobject_cast<MeshCreationTask*>(tasks[1].data());
    ASSERT_TRUE(upload && mesh);
    EXPECT_EQ(upload->GetSourceUrls(), (QStringList{"/p/l1.jpg", "/p/l2.jpg"}));
    EXPECT_FALSE(upload->RenameExistingDestinationFolder());

    auto scene = std::dynamic_pointer_cast<IRawPhotoSceneData>(mesh->GetSceneData());
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->GetPhotoDataCount(), 5u);
    int notForReconstruction = 0, existing = 0;
    for (const auto& photo : scene->GetPhotoData()) {
        notForReconstruction += photo->NotForReconstruction();
        existing += photo->Existing();
        if (photo->Existing()) EXPECT_EQ(photo->GetNimbraId(), "id" + QFileInfo(photo->GetPath()).baseName().mid(1));
    }
    EXPECT_EQ(notForReconstruction, 2);
    EXPECT_EQ(existing, 3);
    const auto params = scene->GetCreationParams();
    ASSERT_TRUE(params);
    EXPECT_EQ(params->sceneName, "Vase") << "the mesh task's parameters replace the upload's";
    EXPECT_EQ(params->cloudFolderId, "F1");
    EXPECT_EQ(params->meshQuality, MeshCreationTask::CreationParameters::EMeshQuality_Best);
    EXPECT_TRUE(params->smartCrop);
    EXPECT_FALSE(params->smartTexture);
    EXPECT_TRUE(params->createMeshFolder);
}

TEST_F(CreateJobTest, GroupsFollowWhatThePhotosAllow)
{
    struct Case
    {
        int selectedCloud;
        QStringList local;
        bool localSelected;
        int groups;     // 0 or 1
        QString kinds;  // tasks of the group: U upload, M mesh
        int refusals;   // "Can not proceed!" boxes
    };
    const QList<Case> cases{{5, {}, false, 1, "M", 0},
                            {3, {}, false, 0, "", 1},
                            {0, {"/p/l1.jpg", "/p/l2.jpg"}, true, 1, "U", 1},
                            {2, {"/p/l1.jpg", "/p/l2.jpg"}, true, 1, "UM", 0}};
    for (const Case& c : cases) {
        state = std::make_unique<JobState>(workspace, nullptr);
        state->SetCurrentFolder(folder);
        Fill(c.selectedCloud, c.local, c.localSelected);
        Dialogs dialogs;
        state->OnCreateModel(MeshCreationTask::CreationParameters::EMeshQuality_Draft, false, false);
        ASSERT_EQ(state->groups.size(), c.groups) << c.kinds.toStdString();
        QString kinds;
        for (const auto& task : Tasks(0)) kinds += qobject_cast<UploadTask*>(task.data()) ? "U" : "M";
        EXPECT_EQ(kinds, c.kinds);
        EXPECT_EQ(dialogs.titles.count("Can not proceed!"), c.refusals) << c.kinds.toStdString();
    }
}

TEST_F(CreateJobTest, NewProjectUploadsIntoTheModelNamedFolder)
{
    const SCloudFile project("Vase", QString());
    state->SetCurrentFolder(project);
    QList<SCloudFile> local;
    for (int i = 0; i < 4; ++i) local << SCloudFile(QString("/p/l%1.jpg").arg(i), QString());
    Registry(*state).AddBatchPhotoInfo(project, local, PhotoLocal, true);
    state->OnCreateModel(MeshCreationTask::CreationParameters::EMeshQuality_Best, true, false);
    ASSERT_EQ(state->groups.size(), 1);
    const auto tasks = Tasks(0);
    ASSERT_EQ(tasks.size(), 2);
    const auto params = tasks[1]->GetSceneData()->GetCreationParams();
    EXPECT_EQ(params->sceneName, "Vase");
    EXPECT_TRUE(params->cloudFolderId.isEmpty());
    EXPECT_EQ(state->ModelName(), "Vase");
}

// A new project's photos lie under its provisional name until Create Model names it: the
// photos move to the name and the job takes them from there.
TEST_F(CreateJobTest, NamedNewProjectTakesItsPhotosToTheName)
{
    state->TransitionIn(QVariant::fromValue(SCloudFile(QString(), QString())));
    const QString provisional = state->ProvisionalFolderName();
    ASSERT_EQ(state->CurrentFolder().name, provisional);
    QList<SCloudFile> local;
    for (int i = 0; i < 4; ++i) local << SCloudFile(QString("/p/s%1.jpg").arg(i), QString());
    Registry(*state).AddBatchPhotoInfo(state->CurrentFolder(), local, PhotoLocal, true);
    ASSERT_TRUE(state->UpdateCloudFolderInPhotoInfo(provisional, "testbox"));
    state->SetProvisionalFolderName("testbox");
    EXPECT_EQ(state->CurrentFolder().name, "testbox");
    EXPECT_EQ(state->SelectedFileCount(), 4);
    Dialogs dialogs;
    state->OnCreateModel(MeshCreationTask::CreationParameters::EMeshQuality_Best, true, false);
    EXPECT_TRUE(dialogs.titles.isEmpty()) << dialogs.titles.join(" | ").toStdString();
    ASSERT_EQ(state->groups.size(), 1);
    const auto tasks = Tasks(0);
    ASSERT_EQ(tasks.size(), 2);
    EXPECT_EQ(tasks[1]->GetSceneData()->GetCreationParams()->sceneName, "testbox");
}

TEST_F(CreateJobTest, NothingSelectedRefusesWithTheSelectMessage)
{
    Dialogs dialogs;
    state->OnCreateModel(MeshCreationTask::CreationParameters::EMeshQuality_Best, true, false);
    EXPECT_TRUE(state->groups.isEmpty());
    EXPECT_EQ(dialogs.titles, QStringList{"Can not proceed!"});
    EXPECT_EQ(dialogs.messages, QStringList{"Please select some photos."});
}

TEST_F(CreateJobTest, QualityTextsAndUnknownFolderReports)
{
    using Q = MeshCreationTask::CreationParameters;
    EXPECT_EQ(MainState::GetQuliatyText(Q::EMeshQuality_Draft), "draft");
    EXPECT_EQ(MainState::GetQuliatyText(Q::EMeshQuality_Standard), "standard");
    EXPECT_EQ(MainState::GetQuliatyText(Q::EMeshQuality_Best), "best");
    EXPECT_TRUE(MainState::GetQuliatyText(Q::EMeshQuality(3)).isEmpty());

    Registry(*state).AddBatchPhotoInfo(folder, {SCloudFile("/p/l1.jpg", QString())}, PhotoLocal, true);
    const auto before = Registry(*state).folders;
    state->OnFileUploaded("/p/l1.jpg", "l1.jpg", "c-9", "unknown-folder");
    EXPECT_EQ(Registry(*state).folders.value(folder).keys(), before.value(folder).keys());
}

TEST_F(CreateJobTest, UploadOnlyJobIsWatchedUntilItEnds)
{
    Fill(0, {"/p/l1.jpg", "/p/l2.jpg", "/p/l3.jpg"}, true);
    Registry(*state).SetPhotoSelection(folder, SCloudFile("/p/l3.jpg", QString()), false);
    QSignalSpy finished(state.get(), &QState::finished);
    QList<int> fileCounts;
    QObject::connect(state.get(), &MainState::SetUploadProgressDetails,
                     [&](const UploadTask::ProgressDetails& d) { fileCounts << d.fileCount; });
    state->OnUploadPhotos();
    ASSERT_EQ(state->groups.size(), 1);
    EXPECT_EQ(finished.size(), 0) << "an upload-only job leaves the state as it is";
    EXPECT_EQ(state->UploadWatcherCount(), 1);
    const auto tasks = Tasks(0);
    ASSERT_EQ(tasks.size(), 1);
    auto* upload = qobject_cast<UploadTask*>(tasks[0].data());
    ASSERT_TRUE(upload);
    EXPECT_EQ(upload->GetSourceUrls(), (QStringList{"/p/l1.jpg", "/p/l2.jpg"}));
    auto scene = std::dynamic_pointer_cast<IRawPhotoSceneData>(upload->GetSceneData());
    ASSERT_TRUE(scene);
    for (const auto& photo : scene->GetPhotoData()) EXPECT_TRUE(photo->NotForReconstruction());
    QStringList& calls = Page(*state).calls;
    EXPECT_TRUE(calls.contains("Status /p/l1.jpg  2"));
    EXPECT_TRUE(calls.contains("Status /p/l2.jpg  2"));
    EXPECT_FALSE(calls.contains("Status /p/l3.jpg  2"));
    EXPECT_TRUE(calls.contains("SetUploading 1"));

    UploadTask::ProgressDetails sent;
    sent.text = "Uploading";
    sent.currentFile = 1;
    sent.fileCount = 2;
    sent.fileProgress.insert("/p/l1.jpg", 50);
    state->progress.setProgressValueAndText(1, UploadTask::DetailsToText(sent));
    ASSERT_TRUE(WaitFor([&] { return fileCounts.size() == 1; }, 2000));
    EXPECT_EQ(fileCounts.first(), 2);

    state->progress.reportFinished();
    ASSERT_TRUE(WaitFor([&] { return state->UploadWatcherCount() == 0; }, 2000));
    EXPECT_TRUE(calls.contains("SetUploading 0"));
    EXPECT_TRUE(calls.contains("OnSelectionChangedOrFileOperation"));
}

TEST_F(CreateWorkspaceTest, RestoreSceneRestartsOncePerNewScene)
{
    WorkspacePluginCreate workspace;
    QSignalSpy restarts(&workspace, &WorkspacePluginCreate::RestartStateMachine);
    QSignalSpy downloads(&workspace, &WorkspacePluginCreate::RestoreDownload);
    workspace.RestoreScene({});
    EXPECT_EQ(restarts.size(), 0);

    auto bare = std::make_shared<RawPhotoSceneData>(QStringList{"/p/a.jpg"});
    workspace.RestoreScene(bare);
    EXPECT_EQ(restarts.size(), 1) << "no creation parameters: restart only";
    EXPECT_EQ(workspace.GetActiveScene(), nullptr);

    auto scene = std::make_shared<RawPhotoSceneData>(QStringList{"/p/a.jpg"});
    QSharedPointer<MeshCreationTask::CreationParameters> params(new MeshCreationTask::CreationParameters);
    params->meshFileId = "mesh-1";
    scene->AttachCreationParams(params);
    workspace.RestoreScene(scene);
    workspace.RestoreScene(scene);
    EXPECT_EQ(restarts.size(), 2);
    EXPECT_EQ(workspace.GetActiveScene(), scene);
    EXPECT_EQ(downloads.size(), 1);

    QSignalSpy cancelled(&workspace, &WorkspacePluginCreate::ProjectCancelled);
    workspace.BeforeCancelling();
    ASSERT_EQ(cancelled.size(), 1);
    EXPECT_EQ(cancelled[0][0].value<std::shared_ptr<ISceneData>>(), scene);

    EXPECT_EQ(workspace.GetMeshCreationTask(bare), nullptr);
    const QSharedPointer<MeshCreationTask> task = workspace.GetMeshCreationTask(scene);
    ASSERT_TRUE(task);
    EXPECT_EQ(task->GetSceneData(), scene);
}

TEST_F(CreateWorkspaceTest, PagesFollowTheWorkspaceSize)
{
    WorkspacePluginCreate workspace;
    QWidget host;
    ASSERT_TRUE(workspace.Initialize(&host));
    ASSERT_TRUE(WaitFor([&] { return workspace.GetCurrentState() != nullptr; }));
    QWidget* widget = workspace.GetWorkspaceWidget();
    QWidget* page = workspace.GetCurrentState()->GetHudWidget();
    host.resize(800, 600);
    widget->resize(700, 500);
    host.show();
    QCoreApplication::processEvents();
    for (const QSize size : {QSize(700, 500), QSize(900, 700), QSize(760, 560)}) {
        widget->resize(size);
        QCoreApplication::processEvents();
        EXPECT_EQ(workspace.GetLayoutContainer()->size(), size - QSize(40, 50)) << "margins 20, 30, 20, 20";
        EXPECT_EQ(page->size(), workspace.GetLayoutContainer()->size());
        // The pages follow and do not pin: the workspace can shrink again.
        EXPECT_LT(widget->minimumSizeHint().width(), 700);
        EXPECT_LT(widget->minimumSizeHint().height(), 500);
    }
}
