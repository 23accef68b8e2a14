// The mesh loader between the scene-data manager, the canvas document and the main window:
// announcements, the overwrite question before a conversion, the status texts and busy mode
// and one error dialog per failed load, with its texts; bad mesh files end in that dialog
// with the canvas unchanged.
#include "tests/app/libviewkit/MeshGraphicsSceneFixture.h"

#include "meshgraphicsview.h"
#include "meshloader.h"
#include "taskdialog.h"
#include "taskdialog_p.h"

#include "app/libappcore/ISceneDataManager.h"
#include "app/libappcore/MeshSceneData.h"
#include "app/libuiframe/mainwindow.h"
#include "app/libuiframe/toolbar.h"
#include "app/libuiresources/Strings.h"

#include <QFileInfo>
#include <QPushButton>

using namespace doc_test;
using namespace Quarvel::Halvestra::Tarnquist::Application;
using ViewKit::EDialogButtons;
using ViewKit::EDialogIcon;
using ViewKit::MeshGraphicsView;
using ViewKit::MeshLoader;
using ViewKit::TaskDialog;

namespace {

const QString kFake = QStringLiteral(FAKE_CONVERTER_PATH);

// Records what the loader asks of the main window.
class RecordingWindow : public Quarvel::Halvestra::UI::MainWindow
{
public:
    void SetCurrentPath(const QString& path) override
    {
        calls << "path " + path;
        MainWindow::SetCurrentPath(path);
    }
    void SetBusyMode(bool busy) override { calls << QString("busy %1").arg(busy); }
    bool IsInFullScreenMode() override { return fullScreen; }
    void UpdateStatus(const QString& text, Quarvel::Halvestra::UI::ENotificationFadeOption fade, int duration,
                      bool, QObject*, const char*) override
    {
        calls << QString("status '%1' %2 %3").arg(text).arg(int(fade)).arg(duration);
    }
    QStringList calls;
    bool fullScreen = false;
};

// What a shown dialog said; its text parts come from its private part.
struct Shown {
    QString title;
    QString message;
    QStringList buttons;
    EDialogIcon icon;
};

class DialogPeek : public TaskDialog
{
public:
    static Shown read(TaskDialog& dialog)
    {
        auto* d = static_cast<DialogPeek&>(dialog).td_ptr;
        Shown shown{d->title, d->message, {}, dialog.IconType()};
        for (QPushButton* b : dialog.Buttons())
            shown.buttons << b->text();
        return shown;
    }
};

class MeshLoaderTest : public DocumentFixture
{
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        view.reset(new MeshGraphicsView(&scene, nullptr, false));
        loader.reset(new MeshLoader(window, *view, 0));
        loader->ConnectSignalSlots(true);
        TaskDialog::SetRunFunction([this](TaskDialog& dialog) {
            dialogs << DialogPeek::read(dialog);
            return answer;
        });
#ifdef MW_TEST_AIDS
        MeshLoader::SetSaveFileChooser([this](QWidget*, const QString& caption, const QString& folder, const QString& filter) {
            chooser << caption << folder << filter;
            return chosen;
        });
#endif
        QObject::connect(loader.get(), &MeshLoader::MeshLoadingCompleted,
                         [this](QString id, IO::MeshStatus s) { completions << QString("%1 %2").arg(id).arg(int(s)); });
        QObject::connect(loader.get(), &MeshLoader::LoadMeshFailed, [this] { ++refused; });
    }
    void TearDown() override
    {
        TaskDialog::SetRunFunction(nullptr);
#ifdef MW_TEST_AIDS
        MeshLoader::SetSaveFileChooser(nullptr);
#endif
        loader.reset();
        view.reset();
        DocumentFixture::TearDown();
    }

    // Announces a mesh file as the scene-data manager would.
    void announce(const QString& file, int number = 0)
    {
        auto data = std::make_shared<MeshSceneData>();
        data->EditMeshData()->SetMeshPath(file);
        data->SetFileName(QString("%1#%2").arg(file).arg(++serial)); // a new identifier each time
        ISceneDataManager* manager = ApplicationService::GetInstance()->GetSceneDataManager();
        manager->AddSceneData(data, number);
        lastId = data->GetId();
        manager->RemoveSceneData(lastId, number);
    }

#ifdef MW_TEST_AIDS
    void useFake(const char* mode)
    {
        MeshGraphicsScene::SetConverterProgramForTesting(kFake);
        qputenv("FAKE_CONVERTER_MODE", mode);
        qputenv("FAKE_CONVERTER_LOG", path("argv.log").toUtf8());
    }
#endif

    MeshGraphicsScene scene;
    RecordingWindow window;
    std::unique_ptr<MeshGraphicsView> view;
    std::unique_ptr<MeshLoader> loader;
    QList<Shown> dialogs;
    QStringList chooser;
    QString chosen;
    int answer = 1;
    QStringList completions;
    int refused = 0;
    QString lastId;
    int serial = 0;
};

} // namespace

// The error dialog of every final status other than 8, opening and importing.
TEST_F(MeshLoaderTest, FailureMessages)
{
    struct Case {
        int status;
        bool importing;
        const char* message;
        const char* detail;
    } cases[] = {
        {0, false, "Unable to find the specified file.", "Check to see if it has been moved or deleted."},
        {1, false, "Unable to read the specified file.", "The mesh is unreadable."},
        {2, false, "Unable to write the specified file.", "Check to see if it is read only."},
        {3, false, "Failed to load the mesh.", "This is an unsupported format."},
        {4, false, "Failed to load the mesh.", "This is an older unsupported version."},
        {5, false, "Failed to load the mesh.",
         "This is a newer unsupported version.\n(Update to the latest version of Quarvel Veskaro)"},
        {6, false, "Failed to load the mesh.", "The file appears to be corrupted."},
        {9, false, "File open has been canceled.", ""},
        {12, false, "Unable to save this file.", "You might be able to save as or export the mesh though."},
        {7, false, "Failed to load the mesh.", "An unknown error has occurred."},
        {10, false, "Failed to load the mesh.", "An unknown error has occurred."},
        {11, false, "Failed to load the mesh.", "An unknown error has occurred."},
        {13, false, "Failed to load the mesh.", "An unknown error has occurred."},
        {9, true, "File import has been canceled.", ""},
        {12, true, "Failed to import the mesh.", "An unknown error has occurred."},
        {6, true, "Failed to load the mesh.", "The file appears to be corrupted."},
    };
    // An import declined at the question sets the importing wording (and reports 9 itself).
    const QString obj = path("w.obj");
    ASSERT_TRUE(writeFile(obj, cubeObj()));
    ASSERT_TRUE(writeFile(path("w.zvm"), "old"));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.status << " importing " << c.importing);
        loader->Reset();
        if (c.importing) {
            answer = 2; // Cancel
            announce(obj);
        }
        dialogs.clear();
        completions.clear();
        window.calls.clear();
        loader->OnMeshLoadingCompleted("id", IO::MeshStatus(c.status));
        ASSERT_EQ(dialogs.size(), 1);
        EXPECT_EQ(dialogs[0].title, QString::fromUtf8(c.message));
        EXPECT_EQ(dialogs[0].message, QString::fromUtf8(c.detail));
        EXPECT_EQ(dialogs[0].buttons.size(), 1);
        EXPECT_EQ(completions, QStringList({QString("id %1").arg(c.status)}));
        EXPECT_EQ(window.calls, QStringList({"status '' 0 3000"}));
    }
}

// The stand-in converter is started through a testing aid.
#ifdef MW_TEST_AIDS
// An existing package: the question, and each answer's outcome.
#ifdef MW_TEST_AIDS
TEST_F(MeshLoaderTest, OverwriteQuestion)
{
    useFake("nofile");
    const QString ply = path("scan.ply");
    ASSERT_TRUE(writeFile(ply, "ply\n"));
    ASSERT_TRUE(writeFile(path("scan.zvm"), "old"));
    window.SetCurrentPath(path("current.zvm"));
    // The package a conversion makes: the converter writes under its name into a private folder
    // beside it.
    const auto packageOfStagedOutput = [this]() {
        const QFileInfo staged(QString::fromUtf8(readFile(path("argv.log"))).split('\n').value(1));
        return QFileInfo(staged.absolutePath()).absolutePath() + "/" + staged.fileName();
    };

    // Overwrite: converts into scan.zvm.
    answer = 4;
    announce(ply);
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs[0].title, "Importing the PLY.");
    EXPECT_EQ(dialogs[0].message, "scan.zvm already exists.");
    EXPECT_EQ(dialogs[0].buttons, QStringList({"Cancel", "Overwrite", "Save as"}));
    EXPECT_EQ(dialogs[0].icon, ViewKit::DialogIconWarning);
    ASSERT_TRUE(waitUntil([&] { return !completions.isEmpty(); }));
    EXPECT_EQ(packageOfStagedOutput(), path("scan.zvm"));

    // Cancel: the cancelled import, nothing converted.
    QFile::remove(path("argv.log"));
    dialogs.clear();
    completions.clear();
    answer = 2;
    announce(ply);
    ASSERT_EQ(dialogs.size(), 2);
    EXPECT_EQ(dialogs[1].title, "File import has been canceled.");
    EXPECT_EQ(dialogs[1].message, "");
    EXPECT_EQ(completions, QStringList({lastId + " 9"}));
    settle();
    EXPECT_FALSE(QFileInfo::exists(path("argv.log")));

    // Save as, then cancelling the file dialog: cancelled as well.
    dialogs.clear();
    completions.clear();
    answer = 3;
    chosen.clear();
    announce(ply);
    EXPECT_EQ(chooser, QStringList({"Save File As", dir.path(), Resource::String::FILE_FORMAT_ZVM_FILTER_TEXT}));
    EXPECT_EQ(completions, QStringList({lastId + " 9"}));

    // Save as a chosen name: converts there.
    completions.clear();
    chosen = path("other.zvm");
    announce(ply);
    ASSERT_TRUE(waitUntil([&] { return !completions.isEmpty(); }));
    EXPECT_EQ(packageOfStagedOutput(), chosen);
}
#endif

#endif // MW_TEST_AIDS

// Announcements: another number changes nothing; a refused mesh fails after the busy mode
// went on; without owner notifications no window call but the dialog still shows.
TEST_F(MeshLoaderTest, AnnouncementsAndOwnerNotifications)
{
    const QString zvm = package("a");
    announce(zvm, 7);
    settle(50);
    EXPECT_TRUE(window.calls.isEmpty());
    EXPECT_TRUE(dialogs.isEmpty());

    loader->SetLoadMesh(false);
    announce(zvm);
    EXPECT_EQ(window.calls, QStringList({"busy 1"}));
    EXPECT_EQ(refused, 1);

    loader->SetLoadMesh(true);
    window.calls.clear();
    announce(zvm);
    ASSERT_TRUE(waitUntil([&] { return !completions.isEmpty(); }));
    EXPECT_EQ(completions, QStringList({lastId + " 8"}));
    EXPECT_TRUE(dialogs.isEmpty());
    EXPECT_EQ(window.calls,
              QStringList({"busy 1", "status 'Loading model...' 1 3000", "status '' 0 3000", "path " + zvm}));

    loader->SetNotifyOwnerWindow(false);
    window.calls.clear();
    completions.clear();
    announce(path("gone.zvm"));
    EXPECT_TRUE(window.calls.isEmpty());
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs[0].title, "Unable to find the specified file.");
}

// A finished load shows the canvas tool bar (showing it before a scene is loaded does
// nothing); in full-screen mode it stays hidden.
TEST_F(MeshLoaderTest, LoadedSceneShowsTheCanvasToolBar)
{
    view->InitializeCanvasWidgets();
    Quarvel::Halvestra::UI::ToolBar* bar = view->GetToolBar();
    ASSERT_NE(bar, nullptr);
    for (const bool fullScreen : {false, true}) {
        SCOPED_TRACE(fullScreen ? "full screen" : "window");
        window.fullScreen = fullScreen;
        view->HideCanvasWidgets(false);
        ASSERT_TRUE(bar->isHidden());
        completions.clear();
        announce(package(fullScreen ? "b" : "a"));
        ASSERT_TRUE(waitUntil([&] { return !completions.isEmpty(); }));
        EXPECT_EQ(completions, QStringList({lastId + " 8"}));
        EXPECT_EQ(bar->isHidden(), fullScreen);
    }
}

// An import without an existing package asks nothing; the status texts follow the conversion
// and the load, and the current path becomes the package once it has loaded.
TEST_F(MeshLoaderTest, ImportWithoutQuestion)
{
    const QString obj = path("fresh.obj");
    ASSERT_TRUE(writeFile(obj, cubeObj()));
    announce(obj);
    ASSERT_TRUE(waitUntil([&] { return !completions.isEmpty(); }));
    EXPECT_TRUE(dialogs.isEmpty());
    EXPECT_EQ(completions, QStringList({lastId + " 8"}));
    EXPECT_EQ(window.calls, QStringList({"busy 1", "status 'Importing model...' 1 3000", "status '' 0 3000",
                                         "status 'Loading model...' 1 3000", "status '' 0 3000",
                                         "path " + path("fresh.zvm")}));
}

// Empty, truncated and mislabelled mesh files and corrupt packages end in the loader's
// dialog with nothing loaded.
TEST_F(MeshLoaderTest, BadFilesShowOneDialogAndLeaveTheCanvasEmpty)
{
    const QByteArray cube = cubeObj();
    QByteArray stl(84, '\0');
    stl[80] = 50; // claims 50 triangles, holds none
    struct Bad {
        const char* file;
        QByteArray bytes;
    } bad[] = {
        {"empty.obj", QByteArray()},        {"truncated.obj", cube.left(cube.size() / 3) + "f 1 2 9"},
        {"text.stl", "solid? no\n"},        {"truncated.stl", stl},
        {"empty.ply", QByteArray()},        {"jpeg.ply", QByteArray("\xff\xd8\xff\xe0", 4)},
        {"obj-named.zvm", cube},            {"empty.zvm", QByteArray()},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.file);
        const QString file = path(b.file);
        ASSERT_TRUE(writeFile(file, b.bytes));
        dialogs.clear();
        completions.clear();
        announce(file);
        ASSERT_TRUE(waitUntil([&] { return !completions.isEmpty(); }));
        settle(50);
        ASSERT_EQ(dialogs.size(), 1);
        EXPECT_FALSE(completions[0].endsWith(" 8"));
        EXPECT_EQ(mainScene()->getMainModel(), nullptr);
        // A file the converter cannot read: its reason, naming the file, not an unknown error.
        if (!file.endsWith(QLatin1String(".zvm")))
            EXPECT_TRUE(dialogs[0].message.contains(file)) << dialogs[0].message.toStdString();
    }
}

// What the converter named as lost is shown, with its counts, once the model is open.
TEST_F(MeshLoaderTest, LossesAreShownOnceTheModelIsOpen)
{
    const QString obj = path("lossy.obj");
    ASSERT_TRUE(writeFile(obj, cubeObj() + "f 1 2 999\n"));
    announce(obj);
    ASSERT_TRUE(waitUntil([&] { return !completions.isEmpty(); }));
    settle(50);
    EXPECT_EQ(completions, QStringList({lastId + " 8"}));
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs[0].title, QStringLiteral("Not everything in the file could be kept."));
    EXPECT_TRUE(dialogs[0].message.startsWith(QLatin1String("Lost: ")) && dialogs[0].message.contains(obj) &&
                dialogs[0].message.contains(QLatin1String("1 faces name a vertex")))
        << dialogs[0].message.toStdString();
    // Shown once: the next model opened says nothing.
    dialogs.clear();
    completions.clear();
    const QString clean = path("clean.obj");
    ASSERT_TRUE(writeFile(clean, cubeObj()));
    announce(clean);
    ASSERT_TRUE(waitUntil([&] { return !completions.isEmpty(); }));
    settle(50);
    EXPECT_TRUE(dialogs.isEmpty()) << dialogs[0].title.toStdString();
}

// A mesh file the converter refuses is refused with its one cause, naming the file once: a point
// cloud says it holds points and no faces, a file cut short that it ends early, an empty one that
// it is empty.
TEST_F(MeshLoaderTest, RefusedImportsSayTheirOneCause)
{
    const QByteArray header = "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\n"
                              "property float z\n";
    const QByteArray vertices = "0 0 0\n1 0 0\n0 1 0\n1 1 0\n";
    const struct {
        const char* file;
        QByteArray bytes;
        const char* cause;
    } cases[] = {
        {"points.ply", header + "end_header\n" + vertices, "the file holds 4 points and no faces"},
        {"cut.ply", header + "element face 2\nproperty list uchar int vertex_indices\nend_header\n" + vertices + "3 0 1 2\n",
         "the file ends early"},
        {"empty.stl", QByteArray(), "the file is empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString file = path(c.file);
        ASSERT_TRUE(writeFile(file, c.bytes));
        dialogs.clear();
        completions.clear();
        announce(file);
        ASSERT_TRUE(waitUntil([&] { return !completions.isEmpty() && !dialogs.isEmpty(); }));
        const std::string message = dialogs[0].message.toStdString();
        EXPECT_TRUE(dialogs[0].message.contains(QLatin1String(c.cause), Qt::CaseInsensitive)) << message;
        EXPECT_EQ(message.find(", or "), std::string::npos) << message;
        // The file is named once.
        EXPECT_EQ(dialogs[0].message.count(file), 1) << message;
        EXPECT_EQ(mainScene()->getMainModel(), nullptr);
    }
}
