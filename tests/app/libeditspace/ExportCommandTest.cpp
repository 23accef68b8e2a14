// The three export commands and their flyout: registration, formats and panels per mode,
// proposed names, the output choosers, the records per format, the progress of a running
// export and the end of the command when the export starts.
#include "ExportPanelsFixture.h"

#include "graphics/system/ZvmBasicMaterialEffect.h"

#include "app/libeditspace/exportcommand.h"
#include "app/libeditspace/exportoptionpanels.h"
#include "app/libeditspace/exportrenderpanels.h"
#include "app/libeditspace/exportvideoflyout.h"
#include "app/libuiframe/actionpanel.h"
#include "app/libuiframe/flyoutbase.h"
#include "app/libuiframe/toolbutton.h"
#include "tests/app/libuiframe/UiTestApp.h"
#include "app/libviewkit/exportparameters.h"
#include "app/libviewkit/taskdialog.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSlider>
#include <QTemporaryDir>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// The export dialogs are answered through a seam of the testing-aids build.
#ifdef MW_TEST_AIDS

namespace EW = Quarvel::Veskaro::EditWorkspace;
namespace VK = Quarvel::Halvestra::Tarnquist::Application::ViewKit;
using Plugin = Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin::WorkspacePluginEdit;
using KVX::Objects::AutoPtr;

namespace {

struct Chooser {
    QStringList calls;
    QString folderAnswer;
    QString fileAnswer;
    void install()
    {
        EW::ExportFlyout::FileChooser chooser;
        chooser.folder = [this](QWidget*, const QString& caption, const QString& start) {
            calls << "folder:" + caption + ":" + start;
            return folderAnswer;
        };
        chooser.saveFile = [this](QWidget*, const QString& caption, const QString& proposed, const QString& filter) {
            calls << "save:" + caption + ":" + proposed + ":" + filter;
            return fileAnswer;
        };
        EW::ExportFlyout::SetFileChooser(chooser);
    }
    ~Chooser() { EW::ExportFlyout::SetFileChooser({}); }
};

struct ExportCommandTest : ExportPanelsFixture {
    Chooser chooser;
    QTemporaryDir temp;
    void SetUp() override
    {
        ExportPanelsFixture::SetUp();
        // The user's choices of each test in a folder of its own.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, temp.filePath("settings"));
        chooser.install();
        VK::TaskDialog::SetRunFunction([this](VK::TaskDialog&) {
            ++dialogs;
            return 0;
        });
    }
    void TearDown() override
    {
        VK::TaskDialog::SetRunFunction({});
        ExportPanelsFixture::TearDown();
        // The tests after this one keep their choices in a folder that outlives them, not in this
        // test's, which would be made again once removed.
        static QTemporaryDir rest;
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, rest.filePath("settings"));
    }
    EW::ExportCommand* command(int slot) { return qobject_cast<EW::ExportCommand*>(plugin->GetCommand(slot)); }
    QComboBox* formats(EW::ExportFlyout& flyout) { return flyout.findChild<QComboBox*>("FileTypeComboBox"); }
    void choose(EW::ExportFlyout& flyout, const QString& text)
    {
        QComboBox* box = formats(flyout);
        box->setCurrentIndex(box->findText(text));
        ASSERT_EQ(box->currentText(), text);
    }
    int dialogs = 0;
};

} // namespace

TEST_F(ExportCommandTest, CommandsOfTheThreeSlotsWithTheirFormats)
{
    ASSERT_TRUE(activateCanvasWithTriangles(200));
    struct Case {
        int slot;
        EW::ExportMode mode;
        QString text;
        QStringList formats;
        QStringList filters;
    } cases[] = {
        {Plugin::SlotExportModel, EW::ModelExport, "Export 3D model", {"OBJ", "OBJ(Quads)", "WBX", "STL", "PLY"},
         {"OBJ Files (*.obj)", "OBJ(Quad) Files (*.obj)", "WBX Files (*.wbx)", "STL Files (*.stl)", "PLY Files - mesh only (*.ply)"}},
        {Plugin::SlotExportImage, EW::ImageExport, "Export image", {"PNG"}, {"PNG Images (*.png)"}},
        {Plugin::SlotExportVideo, EW::VideoExport, "Export video", {"AVI", "MKV"}, {"AVI Files (*.avi)", "MKV Files (*.mkv)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EW::ExportCommand* cmd = command(c.slot);
        ASSERT_NE(cmd, nullptr);
        EXPECT_EQ(cmd->mode(), c.mode);
        EXPECT_EQ(cmd->action()->text(), c.text);
        EXPECT_EQ(cmd->action()->toolTip(), c.text);
        auto* panel = qobject_cast<Quarvel::Halvestra::UI::FlyoutBase*>(cmd->flyout());
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(cmd->progressTimer()->objectName(), "export progress timer");
        EXPECT_EQ(cmd->progressTimer()->interval(), 2000);
        EXPECT_FALSE(cmd->progressTimer()->isActive());
        QComboBox* box = formats(*cmd->exportFlyout());
        QStringList texts, filters;
        for (int i = 0; i < box->count(); ++i)
            texts << box->itemText(i), filters << box->itemData(i).toString();
        EXPECT_EQ(texts, c.formats);
        EXPECT_EQ(filters, c.filters);
        EXPECT_EQ(box->isEnabled(), c.formats.size() > 1);
    }
}

TEST_F(ExportCommandTest, EachFormatShowsItsPanels)
{
    ASSERT_TRUE(activateCanvasWithTriangles(200));
    EW::ExportFlyout model(EW::ModelExport, *plugin->GetMeshView(), nullptr);
    model.show();
    struct Case {
        QString text;
        bool texture, quad, decimation, yUp;
    } cases[] = {{"OBJ", true, false, true, true},
                 {"OBJ(Quads)", false, true, false, true},
                 {"WBX", true, false, true, true},
                 {"STL", false, false, true, true},
                 {"PLY", false, false, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        choose(model, c.text);
        EXPECT_EQ(model.texturePanel()->isVisible(), c.texture);
        EXPECT_EQ(model.quadPanel()->isVisible(), c.quad);
        EXPECT_EQ(model.decimationPanel()->isVisible(), c.decimation);
        EXPECT_EQ(model.yUpPanel()->isVisible(), c.yUp);
    }
    // Showing anew keeps the format chosen last, and so does the next flyout of the mode (the
    // next run's too: the choice is a setting); the other modes keep their own.
    choose(model, "STL");
    model.hide();
    model.show();
    EXPECT_EQ(formats(model)->currentText(), "STL");
    EXPECT_EQ(model.currentFilter(), "STL Files (*.stl)");
    EXPECT_TRUE(model.decimationPanel()->isVisible());
    EXPECT_FALSE(model.texturePanel()->isVisible());
    EW::ExportFlyout again(EW::ModelExport, *plugin->GetMeshView(), nullptr);
    again.show();
    EXPECT_EQ(formats(again)->currentText(), "STL");
    EW::ExportFlyout videoFirst(EW::VideoExport, *plugin->GetMeshView(), nullptr);
    videoFirst.show();
    EXPECT_EQ(formats(videoFirst)->currentText(), "AVI");

    EW::ExportFlyout image(EW::ImageExport, *plugin->GetMeshView(), nullptr);
    image.show();
    EXPECT_FALSE(formats(image)->isEnabled());
    EXPECT_TRUE(image.pngPanel()->isVisible());
    EXPECT_EQ(image.texturePanel(), nullptr);

    EW::ExportFlyout video(EW::VideoExport, *plugin->GetMeshView(), nullptr);
    video.show();
    EXPECT_TRUE(video.videoPanel()->isVisible());
    EXPECT_TRUE(video.videoPanel()->findChild<QWidget*>("duration_frame")->isVisible());
}

TEST_F(ExportCommandTest, ProposedNamesCarryFaceCountOrResolution)
{
    ASSERT_TRUE(activateCanvasWithTriangles(1000000));
    EW::ExportFlyout model(EW::ModelExport, *plugin->GetMeshView(), nullptr);
    model.show();
    EXPECT_EQ(model.FormatName("statue"), "statue");
    auto* faces = model.decimationPanel()->findChild<QLineEdit*>("lineeditFaceCount");
    ASSERT_NE(faces, nullptr);
    faces->setText("500000");
    ASSERT_EQ(model.decimationPanel()->getDecimationPolygonCount(), 500000);
    EXPECT_EQ(model.FormatName("statue"), "statue-488K");
    choose(model, "OBJ(Quads)");
    EXPECT_EQ(model.FormatName("statue"), "statue");

    EW::ExportFlyout video(EW::VideoExport, *plugin->GetMeshView(), nullptr);
    auto* resolution = video.videoPanel()->findChild<QComboBox*>("resolution_option");
    const std::pair<int, QString> names[] = {{0, "statue-4k"}, {1, "statue-1080p"}, {2, "statue-720p"}};
    for (const auto& n : names) {
        resolution->setCurrentIndex(n.first);
        EXPECT_EQ(video.FormatName("statue"), n.second);
    }
    EW::ExportFlyout image(EW::ImageExport, *plugin->GetMeshView(), nullptr);
    EXPECT_EQ(image.FormatName("statue"), "statue");
}

TEST_F(ExportCommandTest, RecordsPerFormatWithTheChosenFile)
{
    ASSERT_TRUE(activateCanvasWithTriangles(2000));
    EW::ExportFlyout model(EW::ModelExport, *plugin->GetMeshView(), nullptr);
    model.show();
    model.findChild<QLineEdit*>("lineeditFaceCount")->setText("500");
    struct Case {
        QString text;
        int type;
        bool preserveTextures;
        double decimation;
        QString typed, written;
    } cases[] = {
        // The texture panel leaves textures out of an untextured model.
        {"OBJ", 0, false, 0.75, "a.obj", "a.obj"},
        {"WBX", 2, false, 0.75, "b", "b.wbx"},
        {"STL", 1, false, 0.75, "c", "c.stl"},
        {"PLY", 0, false, 0.75, "d.", "d.ply"},
        {"PLY", 0, false, 0.75, "e.PLY", "e.PLY"},
        {"OBJ(Quads)", 4, true, 0.0, "f", "f.obj"},
    };
    int exports = 0;
    QObject::connect(&model, &EW::ExportFlyout::Export, [&] { ++exports; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " " + c.typed.toStdString());
        choose(model, c.text);
        chooser.fileAnswer = temp.filePath(c.typed);
        std::unique_ptr<VK::ExportParameters> seen;
        auto connection = QObject::connect(&model, &EW::ExportFlyout::Export, [&](VK::ExportParameters* p, VK::MeshGraphicsView* v) {
            EXPECT_EQ(v, plugin->GetMeshView());
            EXPECT_EQ(p->Type(), c.type);
            EXPECT_EQ(p->PreserveTextures, c.preserveTextures);
            EXPECT_DOUBLE_EQ(p->DecimationLevel, c.decimation);
            EXPECT_EQ(p->FilePath(), temp.filePath(c.written));
        });
        model.OnApplyChanges();
        QObject::disconnect(connection);
        EXPECT_EQ(model.filepath(), temp.filePath(c.written));
    }
    EXPECT_EQ(exports, int(std::size(cases)));
    // The untextured model goes through the save dialog with the format's filter.
    EXPECT_TRUE(chooser.calls.last().startsWith("save:Export File:")) << chooser.calls.last().toStdString();
    EXPECT_TRUE(chooser.calls.last().endsWith(":OBJ(Quad) Files (*.obj)"));

    // A cancelled dialog exports nothing.
    chooser.fileAnswer.clear();
    model.OnApplyChanges();
    EXPECT_EQ(exports, int(std::size(cases)));

    EW::ExportFlyout image(EW::ImageExport, *plugin->GetMeshView(), nullptr);
    image.show();
    chooser.fileAnswer = temp.filePath("shot");
    bool sawPng = false;
    QObject::connect(&image, &EW::ExportFlyout::Export, [&](VK::ExportParameters* p, VK::MeshGraphicsView*) {
        auto* png = dynamic_cast<VK::PNGExportParameters*>(p);
        ASSERT_NE(png, nullptr);
        EXPECT_EQ(png->MaxImageSize, 4096);
        EXPECT_EQ(png->FilePath(), temp.filePath("shot.png"));
        sawPng = true;
    });
    image.OnApplyChanges();
    EXPECT_TRUE(sawPng);
}

TEST_F(ExportCommandTest, VideoWithoutKeyFramesIsRefusedBeforeAnyFileIsAsked)
{
    ASSERT_TRUE(activateCanvasWithTriangles(200));
    EW::ExportFlyout video(EW::VideoExport, *plugin->GetMeshView(), nullptr);
    video.show();
    video.videoPanel()->findChild<QRadioButton*>("keyFrameRadioButton")->click();
    int exports = 0;
    QObject::connect(&video, &EW::ExportFlyout::Export, [&] { ++exports; });
    chooser.fileAnswer = temp.filePath("clip");
    video.OnApplyChanges();
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(chooser.calls.isEmpty());
    EXPECT_EQ(exports, 0);

    // One marked pose is enough; the typed name gets the format's extension.
    QTest::mouseClick(video.videoPanel()->findChild<QPushButton*>("kfButton"), Qt::LeftButton);
    ASSERT_EQ(video.videoPanel()->keyFrames().size(), 1);
    choose(video, "MKV");
    video.videoPanel()->findChild<QRadioButton*>("keyFrameRadioButton")->click();
    QTest::mouseClick(video.videoPanel()->findChild<QPushButton*>("kfButton"), Qt::LeftButton);
    QObject::connect(&video, &EW::ExportFlyout::Export, [&](VK::ExportParameters* p, VK::MeshGraphicsView*) {
        auto* avi = dynamic_cast<VK::AVIExportParameters*>(p);
        ASSERT_NE(avi, nullptr);
        EXPECT_EQ(avi->KeyFrames.size(), 1);
        EXPECT_EQ(avi->FilePath(), temp.filePath("clip.mkv"));
        EXPECT_EQ(avi->Width, 1920);
        EXPECT_EQ(avi->Duration, 15);
    });
    video.OnApplyChanges();
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(exports, 1);
}

TEST_F(ExportCommandTest, ExportStartEndsTheCommandAndCompletionStopsPolling)
{
    ASSERT_TRUE(activateCanvasWithTriangles(200));
    tools->exporter = [] { return new CanvasTest::RecordingExport; };
    EW::ExportCommand* cmd = command(Plugin::SlotExportModel);
    ASSERT_NE(cmd, nullptr);
    host->show();
    cmd->action()->trigger();
    cmd->flyout()->show();
    ASSERT_TRUE(cmd->isActive());
    EXPECT_EQ(plugin->GetMeshView()->eventHandler(), cmd);
    EXPECT_FALSE(cmd->restorePerspective());

    // Escape stops a preview and is handled; a letter is not.
    QSignalSpy stops(cmd, &EW::ExportCommand::StopPreview);
    QKeyEvent escape(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
    QKeyEvent letter(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a");
    EXPECT_TRUE(cmd->keyReleaseEvent(&escape));
    EXPECT_FALSE(cmd->keyReleaseEvent(&letter));
    EXPECT_EQ(stops.count(), 1);

    QSignalSpy started(plugin->GetMeshScene(), SIGNAL(MeshExportStarted(QString, bool)));
    QSignalSpy completed(plugin->GetMeshScene(), &VK::MeshGraphicsScene::MeshExportCompleted);
    chooser.fileAnswer = temp.filePath("model");
    choose(*cmd->exportFlyout(), "STL");
    emit qobject_cast<Quarvel::Halvestra::UI::FlyoutBase*>(cmd->flyout())->ApplyChanges();
    ASSERT_EQ(started.count(), 1);
    EXPECT_EQ(started.first().at(0).toString(), temp.filePath("model.stl"));
    EXPECT_TRUE(syncUntil([&] { return !cmd->isActive(); }));
    EXPECT_NE(plugin->GetMeshView()->eventHandler(), cmd);
    ASSERT_TRUE(syncUntil([&] { return completed.count() > 0; }));
    EXPECT_EQ(CanvasTest::RecordingExport::lastPath(), temp.filePath("model.stl").toStdString());
    EXPECT_FALSE(cmd->progressTimer()->isActive());
    EXPECT_EQ(cmd->observedTool(), nullptr);
}

TEST_F(ExportCommandTest, ProgressFollowsOnlyToolsWithMapsAndNotWhileSuppressed)
{
    ASSERT_TRUE(activateCanvasWithTriangles(200));
    EW::ExportCommand* cmd = command(Plugin::SlotExportImage);
    ASSERT_NE(cmd, nullptr);
    CanvasTest::RecordingExport tool;
    plugin->SetDisableStatusMessages(true);
    cmd->OnMeshExportUpdate(&tool);
    EXPECT_FALSE(cmd->progressTimer()->isActive());
    plugin->SetDisableStatusMessages(false);
    cmd->OnMeshExportUpdate(nullptr);
    EXPECT_FALSE(cmd->progressTimer()->isActive());
    cmd->OnMeshExportUpdate(&tool);
    EXPECT_TRUE(cmd->progressTimer()->isActive());
    EXPECT_EQ(cmd->observedTool(), static_cast<Zenthor::Graphics::ITransferMapTool*>(&tool));
    cmd->PollProgress();
    cmd->onMeshExportCompleted();
    EXPECT_FALSE(cmd->progressTimer()->isActive());
    EXPECT_EQ(cmd->observedTool(), nullptr);
}

// The switches come while the load's animated framing may still run.
TEST_F(ExportCommandTest, ImageExportReturnsToPerspectiveOnlyWhenItWasSoAtOpening)
{
    ASSERT_TRUE(activateCanvasWithTriangles(200));
    EW::ExportCommand* cmd = command(Plugin::SlotExportImage);
    VK::MeshGraphicsView* view = plugin->GetMeshView();
    host->show();
    for (bool orthoAtOpening : {false, true}) {
        SCOPED_TRACE(orthoAtOpening);
        view->GetViewport()->cameraController()->setPerspectiveProjection(!orthoAtOpening);
        ASSERT_EQ(view->IsOrthoModeOn(), orthoAtOpening);
        cmd->action()->trigger();
        cmd->flyout()->show();
        ASSERT_TRUE(cmd->isActive());
        EXPECT_EQ(cmd->restorePerspective(), !orthoAtOpening);
        cmd->onExitCommand();
        ASSERT_FALSE(cmd->isActive());
        view->GetViewport()->cameraController()->setPerspectiveProjection(false);
        cmd->onMeshExportCompleted();
        EXPECT_EQ(view->IsOrthoModeOn(), orthoAtOpening);
    }
}

// A textured model saved as statue.zvm: OBJ asks for a folder and writes into a new folder
// named after the proposed name, "-1" appended when that name is taken.
TEST_F(ExportCommandTest, TexturedObjGoesIntoANewFolderNamedAfterThePackage)
{
    host.reset(new QWidget);
    plugin.reset(new Plugin);
    ASSERT_TRUE(plugin->Initialize(host.get()));
    model = AutoPtr<KVX::Graphics::ZVMRenderNode>(new KVX::Graphics::ZVMRenderNode(1));
    model->World(new KVX::Graphics::OctreeWorld(KVX::Objects::SBox3(0, 0, 0, 8, 8, 8), model.get()));
    AutoPtr<KVX::Graphics::ZvmSubRenderNode> cell(
        new KVX::Graphics::ZvmSubRenderNode(Quarvel::Dorimund::Common::ZVUUID(), Zenthor::Objects::OctreeCellAdress()));
    cell->AddLodMesh(CanvasTest::G::RegionTest::makeMesh(CanvasTest::closedBox()).get(), 15);
    static AutoPtr<KVX::Devices::ZvmBasicMaterialEffect> effect(new KVX::Devices::ZvmBasicMaterialEffect(nullptr, false));
    AutoPtr<KVX::Devices::ZvmBasicMaterialEffectInstance> material(new KVX::Devices::ZvmBasicMaterialEffectInstance(effect.get()));
    const std::uint8_t pixel[4] = {255, 0, 0, 255};
    AutoPtr<KVX::Devices::TextureInstance> texture(new KVX::Devices::TextureInstance(1, 1, pixel));
    texture->SetTag(L"tex");
    material->BaseTexture(texture.get());
    cell->MaterialInst(material.get());
    model->AddChild(cell.get());
    model->GetBorderInfo()->SetInitialized(true);
    tgs->mainScene()->addSceneItem(model.get(), CanvasTest::G::Models);
    tgs->mainScene()->syncChanges();
    VK::MeshGraphicsScene* scene = plugin->GetMeshScene();
    scene->LoadFromResourceManager();
    manager()->SetActivePlugin(plugin.get());
    ASSERT_TRUE(scene->IsTextured());
    // The package path comes from a save under that name.
    VK::MeshGraphicsScene::mCurrentGraphicsScene = scene;
    scene->SaveAs(temp.filePath("statue.zvm"), nullptr);
    ASSERT_TRUE(syncUntil([&] { return !scene->GetActiveZvmPath().isEmpty(); }));

    EW::ExportFlyout flyout(EW::ModelExport, *plugin->GetMeshView(), nullptr);
    flyout.show();
    const QString parent = temp.filePath("out");
    ASSERT_TRUE(QDir().mkpath(parent));
    int exports = 0;
    QObject::connect(&flyout, &EW::ExportFlyout::Export, [&] { ++exports; });
    for (const QString& text : {QString("OBJ"), QString("OBJ(Quads)")}) {
        choose(flyout, text);
        chooser.calls.clear();
        chooser.folderAnswer.clear();
        const int before = exports;
        flyout.OnApplyChanges();
        ASSERT_EQ(chooser.calls, QStringList({"folder:Export File:" + temp.path()}));
        EXPECT_EQ(exports, before) << "a cancelled folder chooser exports nothing";
        chooser.folderAnswer = parent;
        flyout.OnApplyChanges();
        EXPECT_EQ(exports, before + 1);
    }
    EXPECT_EQ(exports, 2);
    {
        // A folder in which the export's own folder cannot be made: a message, no export.
        choose(flyout, "OBJ");
        chooser.folderAnswer = temp.filePath("missing/deeper");
        const int shown = dialogs;
        flyout.OnApplyChanges();
        EXPECT_EQ(exports, 2);
        EXPECT_EQ(dialogs, shown + 1);
        EXPECT_FALSE(QFileInfo::exists(temp.filePath("missing")));
    }
    // The first apply made "statue", the second "statue-1".
    EXPECT_TRUE(QFileInfo(parent + "/statue").isDir());
    EXPECT_TRUE(QFileInfo(parent + "/statue-1").isDir());
    EXPECT_EQ(QDir::cleanPath(flyout.filepath()), parent + "/statue-1/statue.obj");
    // A name typed that is no folder names the export's folder and model, with or without
    // ".obj" ("-1" appended when taken); a folder's name is the folder.
    choose(flyout, "OBJ");
    for (const auto& typed : {std::make_pair(QString("bust.obj"), QString("bust/bust.obj")),
                              std::make_pair(QString("bust.obj"), QString("bust-1/bust.obj")),
                              std::make_pair(QString("bust"), QString("bust/statue/statue.obj")),
                              std::make_pair(QString("head"), QString("head/head.obj"))}) {
        chooser.folderAnswer = parent + "/" + typed.first;
        flyout.OnApplyChanges();
        EXPECT_EQ(QDir::cleanPath(flyout.filepath()).toStdString(), (parent + "/" + typed.second).toStdString());
    }
    EXPECT_EQ(exports, 6);
    // STL is not an OBJ filter: the save dialog asks, proposing the package's folder and name.
    choose(flyout, "STL");
    chooser.calls.clear();
    flyout.OnApplyChanges();
    ASSERT_EQ(chooser.calls.size(), 1);
    EXPECT_EQ(chooser.calls[0], "save:Export File:" + temp.filePath("statue") + ":STL Files (*.stl)");
}

// The textured export's folder chooser says what it asks, and takes a folder chosen or a
// name typed that is no folder yet; a typed name in a folder that is not there goes through
// the dialog's own check and closes nothing.
TEST_F(ExportCommandTest, FolderChooserSaysWhatItAsksAndTakesATypedName)
{
    const QString parent = temp.filePath("out");
    ASSERT_TRUE(QDir().mkpath(parent + "/kept"));
    struct Case {
        const char* typed;
        bool accepted;
        QString answer;
    };
    // The dialog's own warning, answered once its modal loop runs.
    int warnings = 0;
    QTimer answerer;
    answerer.setInterval(0);
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            ++warnings;
            box->reject();
        }
    });
    answerer.start();
    for (const Case& c : {Case{"bust.obj", true, parent + "/bust.obj"}, Case{"kept", true, parent + "/kept"},
                          Case{"nowhere/bust.obj", false, QString()}}) {
        SCOPED_TRACE(c.typed);
        EW::ExportFolderDialog dialog(nullptr, "Export File", parent, "statue");
        dialog.show();
        const auto* explanation = dialog.findChild<QLabel*>("exportFolderExplanation");
        ASSERT_NE(explanation, nullptr);
        EXPECT_TRUE(explanation->isVisible());
        EXPECT_TRUE(explanation->text().contains("new folder named \"statue\"")) << explanation->text().toStdString();
        EXPECT_EQ(dialog.labelText(QFileDialog::FileName), "Folder or name:");
        EXPECT_EQ(dialog.labelText(QFileDialog::Accept), "Export Here");
        auto* field = dialog.findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(field, nullptr);
        field->setText(c.typed);
        dialog.accept();
        EXPECT_EQ(dialog.result() == QDialog::Accepted && !dialog.isVisible(), c.accepted);
        EXPECT_EQ(QDir::cleanPath(dialog.answer()), c.answer);
        dialog.hide();
    }
    EXPECT_EQ(warnings, 1) << "the dialog's warning about a folder that is not there";
}

// The export forms opened from the left panel in a window of the least size scroll their
// bodies where they are too tall: title, close and Export stay inside the window and every
// control of every format can be scrolled into sight there. In a roomy window the body shows
// whole, without scrolling. A form that is open while the window is resized fits the new size.
TEST_F(ExportCommandTest, FormsFitTheWindowTheyOpenIn)
{
    namespace UI = Quarvel::Halvestra::UI;
    window.reset(new UI::MainWindow);
    window->resize(640, 440);
    ASSERT_TRUE(activateCanvasWith(grid(200), window.get()));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    auto* actions = qobject_cast<UI::ActionPanel*>(plugin->GetActionPanel());
    ASSERT_NE(actions, nullptr);
    UI::ToolButton* group = nullptr;
    for (UI::ToolButton* b : actions->GetButtons<UI::ToolButton>(false))
        if (b->objectName() == QLatin1String("export"))
            group = b;
    ASSERT_NE(group, nullptr);
    const auto global = [](const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); };

    // Each form and format in turn (-1: either way); the textured OBJ's panels are the tallest.
    // Then the window resized under the open form (its last format), each size in turn.
    struct Case {
        int slot;
        QString button;
        QSize size;
        QList<QPair<QString, int>> scrolls;
        QList<QPair<QSize, int>> resized;
    } const cases[] = {
        {Plugin::SlotExportModel, "Export 3D model", {640, 440}, {{"OBJ", 1}, {"OBJ(Quads)", 0}, {"STL", 0}, {"OBJ", 1}}, {}},
        {Plugin::SlotExportModel, "Export 3D model", {1024, 768}, {{"OBJ", 0}, {"STL", 0}}, {}},
        {Plugin::SlotExportModel, "Export 3D model", {1024, 768}, {{"OBJ", 0}}, {{{640, 440}, 1}, {{1024, 768}, 0}}},
        {Plugin::SlotExportImage, "Export image", {640, 440}, {{"PNG", -1}}, {}},
        {Plugin::SlotExportVideo, "Export video", {640, 440}, {{"AVI", -1}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button.toStdString() + " at " + std::to_string(c.size.height()));
        EW::ExportCommand* cmd = command(c.slot);
        auto* form = qobject_cast<UI::FlyoutBase*>(cmd->flyout());
        UI::ToolButton* button = actions->FindOneButton(c.button, true);
        ASSERT_NE(form, nullptr);
        ASSERT_NE(button, nullptr);
        window->resize(c.size);
        ASSERT_TRUE(uiframe_test::WaitFor([&] { return window->size() == c.size; }));
        if (!button->isVisible()) {
            QTest::mouseClick(group, Qt::LeftButton);
            ASSERT_TRUE(uiframe_test::WaitFor([&] { return button->isVisible(); })) << "the export group does not open";
        }
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(uiframe_test::WaitFor([&] { return form->isVisible(); })) << "the form does not open";
        const auto judge = [&](int scrolls) {
            const QRect inside = global(window.get());
            for (QWidget* w : {static_cast<QWidget*>(form->GetTitleLabel()), static_cast<QWidget*>(form->GetCloseButton()),
                               static_cast<QWidget*>(form->GetApplyButton())})
                EXPECT_TRUE(inside.contains(global(w))) << w->objectName().toStdString() << " lies outside the window";
            QScrollArea* scroller = form->MainPanelScroller();
            const bool scrolling = scroller && scroller->verticalScrollBar()->isVisible() &&
                                   scroller->verticalScrollBar()->maximum() > 0;
            if (scrolls >= 0)
                EXPECT_EQ(scrolling, scrolls == 1);
            const QRect sight = scroller ? global(scroller->viewport()) & inside : inside;
            EXPECT_FALSE(sight.isEmpty());
            int controls = 0;
            for (QWidget* w : form->MainPanel()->findChildren<QWidget*>()) {
                if (!w->isVisible() || w->focusPolicy() == Qt::NoFocus || w->size().isEmpty())
                    continue;
                ++controls;
                if (scrolling)
                    scroller->ensureWidgetVisible(w, 0, 0);
                EXPECT_TRUE(sight.contains(global(w)))
                    << w->metaObject()->className() << " " << w->objectName().toStdString() << " cannot be brought into sight";
            }
            EXPECT_GT(controls, 0);
        };
        for (const auto& [format, scrolls] : c.scrolls) {
            SCOPED_TRACE(format.toStdString());
            choose(*cmd->exportFlyout(), format);
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            judge(scrolls);
        }
        for (const auto& [size, scrolls] : c.resized) {
            SCOPED_TRACE("resized to " + std::to_string(size.height()));
            window->resize(size);
            ASSERT_TRUE(uiframe_test::WaitFor([&] { return window->size() == size; }));
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            ASSERT_TRUE(form->isVisible());
            judge(scrolls);
        }
        form->CloseMe();
        ASSERT_TRUE(uiframe_test::WaitFor([&] { return !form->isVisible(); }));
    }
}

#endif // MW_TEST_AIDS
