// The 3D-print workspace on a real canvas (graphics system on the null device): the plug-in's
// answers, the printer lists from a catalogue, the bed box and manipulators, the print road
// with its suggested names, and the packing of resin jobs by an archiver on the search path.
#include "tests/app/libviewkit/MeshGraphicsViewFixture.h"
#include "tests/OutsideJudge.h"

#include "graphics/tools/XCindoraPrintTool.h"
#include "platform/kvx/SharedMatrix.h"

#include "printactionwidget.h"
#include "printsettingsflyout.h"
#include "wsapp3dp.h"
#include "wshost3dp.h"

#include "app/libmanipkit/CompositeWidgets.h"
#include "app/libmanipkit/ZvmBoxNode.h"
#include "app/libmanipkit/ZvmHollowPlaneNode.h"
#include "app/libuiframe/actionpanel.h"
#include "app/libuiframe/flyoutbase.h"
#include "app/libuiframe/mainwindow.h"
#include "app/libuiframe/toolbutton.h"
#include "app/libviewkit/taskdialog.h"
#include "tests/app/libuiframe/TextsFit.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPluginLoader>
#include <QProcess>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <cerrno>
#include <fstream>

using namespace CanvasTest;
namespace PS = vsko::printspace;
namespace UW = Quarvel::Halvestra::Tarnquist::UiWidget;
namespace UIF = Quarvel::Halvestra::UI;
using WS = Zenthor::Objects::ZvmBasicString<wchar_t>;

// The fixture gives the print tool its application folder and answers the save question and the
// archiver through the workspace's seams, testing aids.
#ifdef MW_TEST_AIDS
namespace {

const char* const kCatalogue = R"(<?xml version="1.0"?>
<printer_list>
  <printer><make>Acme</make><name>P 1</name><bed_size><x>100</x><y>200</y><z>50</z></bed_size></printer>
  <printer><make>Acme</make><name>Wide</name><bed_size><x>300</x><y>300</y><z>300</z></bed_size></printer>
  <printer><make>Quarvel</make><name>Cindora</name><bed_size><x>64</x><y>40</y><z>100</z></bed_size></printer>
</printer_list>)";

// A resin job as the slicer lays it out: the job folder named after the file, one folder per
// part, each with a layer picture.
class FolderWritingPrintTool : public G::Zvm3dPrintTool {
public:
    FolderWritingPrintTool(G::IViewport* viewport, int parts, bool succeed)
        : G::Zvm3dPrintTool(viewport, G::Models), parts(parts), succeed(succeed)
    {
    }
    bool Save(const WS& path) override
    {
        folders.clear();
        QString job = QString::fromWCharArray(path.c_str());
        job.chop(QStringLiteral(".tar.gz").size());
        for (int i = 0; i < parts; ++i) {
            const QString part = job + "/part" + QString::number(i);
            QDir().mkpath(part);
            QFile slice(part + "/slice_0.png");
            slice.open(QIODevice::WriteOnly);
            slice.write("png");
            folders.push_back(part.toStdString());
        }
        return succeed;
    }
    std::vector<std::string> GetFolderList() override { return folders; }
    int parts;
    bool succeed;
    std::vector<std::string> folders;
};

struct PrintFixture : CanvasFixture {
    QTemporaryDir app, settingsDir, out, bin;
    std::unique_ptr<QWidget> parent;
    std::unique_ptr<PS::WSApp3dp> plugin;
    PS::WSHost3dp* host = nullptr;
    QString proposed, filter;
    QString answer;
    QStringList errors, messages;
    QByteArray oldPath;

    void SetUp() override
    {
        CanvasFixture::SetUp();
        G::XCindoraPrintTool::SetApplicationFolder(app.path());
        std::ofstream((app.path() + "/printers.xml").toStdString()) << kCatalogue;
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
        QSettings().clear();
        PS::WSHost3dp::SetFileChooser([this](QWidget*, const QString&, const QString& path, const QString& f) {
            proposed = path;
            filter = f;
            return answer;
        });
        Quarvel::Halvestra::Tarnquist::Application::ViewKit::TaskDialog::SetRunFunction(
            [this](Quarvel::Halvestra::Tarnquist::Application::ViewKit::TaskDialog& dialog) {
                errors << dialog.Title();
                messages << dialog.Message();
                return 0;
            });
        oldPath = qgetenv("PATH");
    }
    // The model loaded and the workspace set up in a main window, as the application does:
    // its page the window's centre, its overlays on the window's layer over that page.
    void openInWindow(UIF::MainWindow*& window, UIF::LayerWidget*& hud)
    {
        loadModel();
        window = new UIF::MainWindow;
        parent.reset(window);
        window->resize(900, 700);
        auto* page = new QWidget;
        window->setCentralWidget(page);
        hud = window->AddHudLayerWidget(*page);
        plugin.reset(new PS::WSApp3dp);
        ASSERT_TRUE(plugin->Initialize(page));
        ASSERT_TRUE(plugin->InitializeTranslucentWidgets(hud));
    }
    void TearDown() override
    {
        qputenv("PATH", oldPath);
        PS::WSHost3dp::SetArchiverProgram(QString());
        if (plugin)
            plugin->OnTransitionOut();
        plugin.reset();
        parent.reset();
        PS::WSHost3dp::SetFileChooser(nullptr);
        Quarvel::Halvestra::Tarnquist::Application::ViewKit::TaskDialog::SetRunFunction(nullptr);
        CanvasFixture::TearDown();
    }
    void enter()
    {
        parent.reset(new QWidget);
        parent->resize(800, 600);
        plugin.reset(new PS::WSApp3dp);
        ASSERT_TRUE(plugin->Initialize(parent.get()));
        host = static_cast<PS::WSHost3dp*>(plugin->GetWorkspaceWidget());
        host->SetMeshGraphicsView(view.get());
        host->Init();
        ASSERT_NE(host->GetPrintTool(), nullptr);
        ASSERT_NE(host->GetActionWidget(), nullptr);
        ASSERT_NE(host->GetSettingsFlyout(), nullptr);
    }
    void selectPrinter(const QString& make, const QString& model)
    {
        auto* flyout = host->GetSettingsFlyout();
        flyout->SelectPrinterMake(make);
        flyout->SelectPrinter(model);
        host->OnPrinterChanged();
    }
    // A stand-in archiver set by its absolute path, logging its folder and arguments.
    QString fakeArchiver(const char* behaviour)
    {
        const QString log = bin.filePath("archiver.log");
        const QString script = bin.filePath("bsdtar");
        QFile file(script);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(QString("#!/bin/sh\necho \"$PWD|$*\" >> '%1'\n%2\n").arg(log, behaviour).toUtf8());
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        PS::WSHost3dp::SetArchiverProgram(script);
        return log;
    }
    QStringList lines(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    bool waitForJob() { return syncUntil([&] { return !host->IsSaving() && host->GetActionPanel()->isEnabled(); }); }
    std::vector<bool> filled()
    {
        std::vector<bool> out;
        host->GetActionWidget()->BedBox()->enumerateChildNodes([&](G::ZvmGraphicsNode* face, bool&) {
            auto* plane = dynamic_cast<UW::ZvmHollowPlaneNode*>(face);
            out.push_back(plane && plane->isFillable());
        });
        return out;
    }
};

} // namespace
#endif // MW_TEST_AIDS

TEST(PrintPlugin, AnswersItsInterfacesAndAlwaysLetsTheApplicationClose)
{
    QPluginLoader loader(QStringLiteral(PRINTSPACE_PLUGIN_PATH));
    QObject* root = loader.instance();
    ASSERT_NE(root, nullptr) << loader.errorString().toStdString();
    EXPECT_EQ(loader.instance(), root) << "one object for every call";
    auto* plugin = qobject_cast<Quarvel::Halvestra::Tarnquist::Application::IWorkspacePlugin*>(root);
    ASSERT_NE(plugin, nullptr);
    EXPECT_NE(qobject_cast<Quarvel::Halvestra::UI::IActionPanelSpecifier*>(root), nullptr);
    EXPECT_TRUE(plugin->CanClose(true));
    EXPECT_TRUE(plugin->CanClose(false));
    EXPECT_TRUE(plugin->IsTopLevel());
    EXPECT_TRUE(plugin->EnableTranslucentBackgroundManagement());
    EXPECT_EQ(plugin->GetControlDisplayOptions(), 2u);
    EXPECT_FALSE(plugin->InitializeTranslucentWidgets(nullptr));
    QWidget orphan;
    EXPECT_FALSE(plugin->InitializeTranslucentWidgets(&orphan)) << "no main window above it";
    EXPECT_EQ(plugin->GetMainPanel(), nullptr);
}

#ifdef MW_TEST_AIDS

// In the application the window gives the workspace an overlay over its page: the action
// panel, the settings flyout and its frame are children of it, never windows of their own, and
// they go when the workspace is left.
TEST_F(PrintFixture, PanelsLiveInTheWorkspaceOverlayAndGoWithIt)
{
    UIF::MainWindow* window = nullptr;
    UIF::LayerWidget* hud = nullptr;
    ASSERT_NO_FATAL_FAILURE(openInWindow(window, hud));
    EXPECT_EQ(plugin->GetMainWindow(), window);
    window->show();
    // Without the edit workspace the entry shows the overlays; the canvas is handed over here.
    plugin->OnTransitionIn(QVariant());
    host = static_cast<PS::WSHost3dp*>(plugin->GetWorkspaceWidget());
    host->SetMeshGraphicsView(view.get());
    host->Init();
    UIF::ActionPanel* panel = plugin->GetActionPanel();
    ASSERT_NE(panel, nullptr);
    UIF::ToolButton* settings = panel->FindOneButton("Print Settings", false);
    ASSERT_NE(settings, nullptr);
    settings->click();
    const QList<UIF::FlyoutBase*> flyouts = hud->findChildren<UIF::FlyoutBase*>();
    ASSERT_EQ(flyouts.size(), 1);
    ASSERT_NE(panel->FindOneButton("Back", false), nullptr);
    const QList<QWidget*> ours = {panel, flyouts[0], host->GetSettingsFlyout()};
    for (QWidget* widget : ours) {
        SCOPED_TRACE(widget->metaObject()->className());
        EXPECT_FALSE(widget->isWindow());
        EXPECT_TRUE(hud->isAncestorOf(widget));
        EXPECT_TRUE(widget->window() == window || widget->window() == window->HudLayer());
    }
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(flyouts[0]->isVisible()) << "the settings open from their button";

    plugin->OnTransitionOut();
    for (QWidget* widget : ours) {
        SCOPED_TRACE(widget->metaObject()->className());
        EXPECT_FALSE(widget->isVisible());
    }
}

// What a user reads in the print workspace fits its widget at the font resolution the test runs
// with (CTest runs it at 96 and 144 DPI): the left panel's buttons show their pictures and their
// tool tips, and the settings flyout's texts fit for every make and printer of the shipped
// catalogue.
TEST_F(PrintFixture, PanelAndSettingsTextsFit)
{
    G::XCindoraPrintTool::SetApplicationFolder(QStringLiteral(VESKARO_BIN_DIR));
    UIF::MainWindow* window = nullptr;
    UIF::LayerWidget* hud = nullptr;
    ASSERT_NO_FATAL_FAILURE(openInWindow(window, hud));
    window->show();
    plugin->OnTransitionIn(QVariant());
    host = static_cast<PS::WSHost3dp*>(plugin->GetWorkspaceWidget());
    host->SetMeshGraphicsView(view.get());
    host->Init();
    UIF::ActionPanel* panel = plugin->GetActionPanel();
    ASSERT_NE(panel, nullptr);
    QCoreApplication::processEvents();

    const QList<UIF::ToolButton*> buttons = panel->findChildren<UIF::ToolButton*>();
    ASSERT_GE(buttons.size(), 2);
    for (UIF::ToolButton* button : buttons) {
        if (!button->isVisibleTo(panel))
            continue;
        SCOPED_TRACE(TextsFit::Name(button).toStdString() + " \"" + button->text().toStdString() + "\"");
        if (button->toolButtonStyle() == Qt::ToolButtonIconOnly) {
            const QImage icon = button->icon().pixmap(button->iconSize()).toImage().convertToFormat(QImage::Format_ARGB32);
            bool drawn = false;
            for (int y = 0; y < icon.height() && !drawn; ++y)
                for (int x = 0; x < icon.width() && !drawn; ++x)
                    drawn = qAlpha(icon.pixel(x, y)) > 0;
            EXPECT_TRUE(drawn) << "no picture";
        } else {
            EXPECT_LE(QFontMetrics(button->font()).horizontalAdvance(button->text()), button->contentsRect().width())
                << "text cut";
        }
        EXPECT_FALSE(button->toolTip().isEmpty()) << "no tool tip";
    }
    TextsFit::ExpectTextsFit(panel);

    UIF::ToolButton* settings = panel->FindOneButton("Print Settings", false);
    ASSERT_NE(settings, nullptr);
    settings->click();
    const QList<UIF::FlyoutBase*> flyouts = hud->findChildren<UIF::FlyoutBase*>();
    ASSERT_EQ(flyouts.size(), 1);
    UIF::FlyoutBase* flyout = flyouts.first();
    ASSERT_TRUE(flyout->isVisible());
    auto* makes = flyout->findChild<QComboBox*>("printer_make_comboBox");
    auto* models = flyout->findChild<QComboBox*>("printer_comboBox");
    ASSERT_TRUE(makes && models);
    ASSERT_GT(makes->count(), 2) << "the shipped catalogue is not read";
    for (int make = 0; make < makes->count(); ++make) {
        makes->setCurrentIndex(make);
        for (int model = 0; model < models->count(); ++model) {
            SCOPED_TRACE((makes->itemText(make) + " / " + models->itemText(model)).toStdString());
            models->setCurrentIndex(model);
            QCoreApplication::processEvents();
            TextsFit::ExpectTextsFit(flyout);
        }
    }
}

// The archiver is a child program like the others: found at an absolute path (the
// application folder's, else the system's), never by a search of PATH.
TEST(PrintPlugin, ArchiverIsFoundAtAnAbsolutePathNeverOnThePath)
{
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    QFile fake(bin.filePath("bsdtar"));
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    fake.write("#!/bin/sh\nexit 0\n");
    fake.close();
    fake.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", bin.path().toUtf8() + ":" + oldPath);
    PS::WSHost3dp::SetArchiverProgram(QString());
    const QString program = PS::WSHost3dp::ArchiverProgram();
    qputenv("PATH", oldPath);
    EXPECT_TRUE(QFileInfo(program).isAbsolute()) << program.toStdString();
    EXPECT_FALSE(program.startsWith(bin.path())) << program.toStdString();
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath("bsdtar");
    EXPECT_EQ(program, QFileInfo(beside).isExecutable() ? beside : QString("/usr/bin/bsdtar"));
    EXPECT_EQ(PS::WSHost3dp::ArchiverProgram(), program) << "resolved once";
    PS::WSHost3dp::SetArchiverProgram("/opt/x/bsdtar");
    EXPECT_EQ(PS::WSHost3dp::ArchiverProgram(), "/opt/x/bsdtar");
    PS::WSHost3dp::SetArchiverProgram(QString());
}

TEST_F(PrintFixture, PrinterListsFollowTheRecentPrinterOrTheDefault)
{
    loadModel();
    enter();
    auto* flyout = host->GetSettingsFlyout();
    EXPECT_EQ(flyout->GetPrinterMake(), "Quarvel");
    EXPECT_EQ(flyout->GetPrinterName(), "Cindora");
    WS make, name;
    host->GetPrintTool()->GetCurrentPrinter(make, name);
    EXPECT_EQ(QString::fromWCharArray(name.c_str()), "Cindora");

    // A stored recent printer is selected on the next first entry; an unknown name picks the
    // first model of the make.
    plugin->OnTransitionOut();
    plugin.reset();
    QSettings settings;
    settings.setValue("General/Recent3dPrinterMake", "Acme");
    settings.setValue("General/Recent3dPrinterName", "Wide");
    settings.sync();
    enter();
    EXPECT_EQ(host->GetSettingsFlyout()->GetPrinterMake(), "Acme");
    EXPECT_EQ(host->GetSettingsFlyout()->GetPrinterName(), "Wide");
    settings.setValue("General/Recent3dPrinterName", "Gone");
    settings.sync();
    host->SetPrinterListContent("Acme");
    EXPECT_EQ(host->GetSettingsFlyout()->GetPrinterName(), "P 1");
}

TEST_F(PrintFixture, BedBoxAndManipulatorsFollowThePrinter)
{
    loadModel();
    enter();
    selectPrinter("Acme", "P 1");
    PS::PrintActionWidget* widget = host->GetActionWidget();
    EXPECT_FLOAT_EQ(widget->RotateWidget()->getScale(), 12.5f);
    EXPECT_FLOAT_EQ(widget->TranslateWidget()->getScale(), 5.0f);
    double cx, cy, cz;
    host->GetPrintTool()->GetModelBoundsCenter(cx, cy, cz);
    EXPECT_NEAR(widget->RotateWidget()->getPosition().x, cx, 1e-3);
    EXPECT_NEAR(widget->TranslateWidget()->getPosition().z, cz, 1e-3);

    // The unit box becomes the build volume, centred on the print bounds.
    const KVX::mat4<float> m = widget->BedBox()->getWorldMatrix()->Matrix();
    double bx, by, bz;
    host->GetPrintTool()->GetPrintBoundsCenter(bx, by, bz);
    EXPECT_FLOAT_EQ(m.m[0], 100.0f);
    EXPECT_FLOAT_EQ(m.m[5], 200.0f);
    EXPECT_FLOAT_EQ(m.m[10], 50.0f);
    EXPECT_NEAR(m.m[12], bx, 1e-3);
    EXPECT_NEAR(m.m[14], bz, 1e-3);

    // Centred on entry at its own size: the model is inside, only the bed is filled.
    EXPECT_EQ(host->GetPrintTool()->PrinterBoundsCollisionStatus(), 0);
    EXPECT_EQ(filled(), (std::vector<bool>{false, false, false, false, false, true}));
    const struct {
        int status;
        std::vector<bool> fill;
    } cases[] = {
        {0x10 | 0x04, {true, false, false, false, false, true}},
        {0x02, {false, false, false, false, true, true}},
        {0x08 | 0x20 | 0x40, {false, true, true, true, false, true}},
        {0, {false, false, false, false, false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        widget->DisplayCollidedWall(c.status);
        EXPECT_EQ(filled(), c.fill);
    }
    // Moving the model through +X and below the bed lights those walls.
    widget->OnWidgetAxisTranslate(KVX::float3{200.0f, 0.0f, -100.0f});
    const int status = host->GetPrintTool()->PrinterBoundsCollisionStatus();
    EXPECT_TRUE(status & 0x10);
    EXPECT_TRUE(status & 0x04);
    EXPECT_TRUE(filled()[0]);
    EXPECT_TRUE(filled()[5]);
}

TEST_F(PrintFixture, SuggestedNamesFiltersAndTheJobKind)
{
    loadModel();
    model->Path(WS(QDir(out.path()).filePath("My Model.zvm").toStdWString().c_str()));
    enter();
    const struct {
        const char* make;
        const char* model;
        const char* suggestion;
        const char* filter;
    } cases[] = {
        {"Acme", "P 1", "My-Model-Acme-P-1", "STL Files (*.stl);;"},
        {"Quarvel", "Cindora", "My-Model", "Quarvel Cindora (.tar.gz) (*);;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        selectPrinter(c.make, c.model);
        answer.clear();
        host->OnPrint();
        EXPECT_EQ(proposed, QDir(out.path()).filePath(c.suggestion));
        EXPECT_EQ(filter, c.filter);
        EXPECT_TRUE(host->GetActionPanel()->isEnabled()) << "a cancelled dialog changes nothing";
    }
    EXPECT_EQ(QSettings().value("General/Recent3dPrinterMake").toString(), "");

    // The Cindora printer: a name without extension becomes a resin job.
    tools->print = [](G::IViewport* v) -> G::IPrintTool* { return new FolderWritingPrintTool(v, 1, true); };
    plugin->OnTransitionOut();
    host->SetMeshGraphicsView(view.get());
    host->Init();
    selectPrinter("Quarvel", "Cindora");
    fakeArchiver("touch \"$2\"; echo data > \"$2\"");
    answer = QDir(out.path()).filePath("job");
    host->OnPrint();
    EXPECT_EQ(host->GetJobPath(), answer + ".tar.gz");
    ASSERT_TRUE(waitForJob());
    EXPECT_EQ(QSettings().value("General/Recent3dPrinterMake").toString(), "Quarvel");
    EXPECT_EQ(QSettings().value("General/Recent3dPrinterName").toString(), "Cindora");
}

TEST_F(PrintFixture, ResinJobsArePackedPerPartAndOnlyPackedFoldersGo)
{
    loadModel();
    const struct {
        const char* what;
        int parts;
        const char* behaviour;
        bool packed;
        const char* said; // what the message tells beside the title
    } cases[] = {
        {"one part", 1, "echo data > \"$2\"", true, ""},
        {"three parts", 3, "echo data > \"$2\"", true, ""},
        {"archiver fails", 1, "echo part > \"$2\"; exit 1", false, ""},
        {"archiver crashes", 3, "kill -SEGV $$", false, ""},
        {"disk full", 1, "echo 'bsdtar: Write error: No space left on device' >&2; exit 1", false,
         "bsdtar: Write error: No space left on device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int parts = c.parts;
        tools->print = [parts](G::IViewport* v) -> G::IPrintTool* { return new FolderWritingPrintTool(v, parts, true); };
        enter();
        selectPrinter("Quarvel", "Cindora");
        QTemporaryDir dir;
        // A file of the user's in the job folder stays whatever happens.
        QDir(dir.path()).mkpath("job");
        QFile notes(dir.filePath("job/notes.txt"));
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.close();
        const QString log = fakeArchiver(c.behaviour);
        QFile::remove(log);
        errors.clear();
        messages.clear();
        answer = dir.filePath("job.tar.gz");
        host->OnPrint();
        ASSERT_TRUE(waitForJob());

        const QStringList calls = lines(log);
        ASSERT_EQ(calls.size(), c.parts);
        for (int i = 0; i < c.parts; ++i) {
            const QString part = dir.filePath("job/part" + QString::number(i));
            const QString archive = c.parts == 1 ? "../../job.tar.gz" : "../job-Parts-part" + QString::number(i) + ".tar.gz";
            EXPECT_EQ(calls[i], part + "|-czf " + archive + " .");
            EXPECT_EQ(QFileInfo::exists(part), !c.packed) << "a part folder goes only once packed";
        }
        EXPECT_TRUE(QFileInfo::exists(dir.filePath("job/notes.txt")));
        if (c.packed) {
            EXPECT_TRUE(errors.isEmpty());
            if (c.parts == 1)
                EXPECT_TRUE(QFileInfo(dir.filePath("job.tar.gz")).size() > 0);
            else
                EXPECT_EQ(QDir(dir.filePath("job")).entryList({"*.tar.gz"}, QDir::Files).size(), c.parts);
        } else {
            EXPECT_EQ(errors.size(), 1);
            EXPECT_EQ(messages.value(0).toStdString(), c.said);
            EXPECT_FALSE(QFileInfo::exists(dir.filePath("job.tar.gz"))) << "no partial archive is left";
        }
        plugin->OnTransitionOut();
        plugin.reset();
    }
}

TEST_F(PrintFixture, AFailedSaveShowsTheMemoryMessageAndPacksNothing)
{
    loadModel();
    tools->print = [](G::IViewport* v) -> G::IPrintTool* { return new FolderWritingPrintTool(v, 0, false); };
    enter();
    selectPrinter("Quarvel", "Cindora");
    const QString log = fakeArchiver("exit 0");
    answer = QDir(out.path()).filePath("job.tar.gz");
    host->OnPrint();
    ASSERT_TRUE(waitForJob());
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith("Not enough system memory to complete computation."));
    EXPECT_TRUE(lines(log).isEmpty());
}

// A resin job that cannot be written says why, and leaves neither its folder nor an archive: a
// full disk (every job file's write fails with ENOSPC, the slicer's testing seam) and a model a
// micrometre across, which no layer holds.
TEST_F(PrintFixture, AFailedResinJobNamesItsCauseAndLeavesNothing)
{
    struct Case {
        const char* name;
        float scale; // of the 6 mm box
        int failWrites;
        const char* cause;
    };
    const Case cases[] = {
        {"a full disk", 1.0f, ENOSPC, "the disk is full"},
        {"a micrometre model", 1.0f / 6000.0f, 0, "too small"},
    };
    loadModel();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KVX::Objects::AutoPtr<KVX::Objects::SharedMatrix> scaled(
            new KVX::Objects::SharedMatrix(KVX::Objects::ADevMatrix::Scale(KVX::float3(c.scale, c.scale, c.scale))));
        model->SetWorldMatrix(scaled.get());
        errors.clear();
        messages.clear();
        enter();
        selectPrinter("Quarvel", "Cindora");
        const QString log = fakeArchiver("exit 0");
        QTemporaryDir dir;
        answer = dir.filePath("job.tar.gz");
        G::XCindoraPrintTool::FailWritesWith(c.failWrites);
        host->OnPrint();
        const bool ended = waitForJob();
        G::XCindoraPrintTool::FailWritesWith(0);
        ASSERT_TRUE(ended);
        ASSERT_EQ(errors.size(), 1);
        EXPECT_EQ(errors[0], "The print job could not be made.");
        EXPECT_TRUE(messages[0].contains(c.cause)) << messages[0].toStdString();
        EXPECT_FALSE(messages[0].contains("memory")) << messages[0].toStdString();
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList())
            << "the job left something behind";
        EXPECT_TRUE(lines(log).isEmpty()) << "nothing is packed";
        plugin->OnTransitionOut();
        plugin.reset();
    }
}

TEST_F(PrintFixture, StlJobIsABinaryStlOfTheModel)
{
    loadModel();
    enter();
    selectPrinter("Acme", "P 1");
    answer = QDir(out.path()).filePath("ring.stl");
    QSignalSpy complete(host, &PS::WSHost3dp::PrintComplete);
    host->OnPrint();
    EXPECT_FALSE(host->GetActionPanel()->isEnabled());
    ASSERT_TRUE(syncUntil([&] { return complete.count() > 0; }));
    EXPECT_TRUE(host->GetActionPanel()->isEnabled());
    EXPECT_EQ(QFileInfo(answer).size(), 84 + 50 * 12);
}

// Entering the workspace and changing printers keep the model's size; the STL job holds the
// model at that size, as Open3D reads it.
TEST_F(PrintFixture, TheModelPrintsAtItsOwnSize)
{
    loadModel();
    double x0 = 0, y0 = 0, z0 = 0;
    enter();
    host->GetPrintTool()->GetModelDimensions(x0, y0, z0);
    EXPECT_NEAR(x0, 6.0, 1e-4);
    EXPECT_NEAR(y0, 6.0, 1e-4);
    EXPECT_NEAR(z0, 6.0, 1e-4);
    for (const auto& printer : {std::make_pair("Acme", "Wide"), std::make_pair("Acme", "P 1")}) {
        selectPrinter(printer.first, printer.second);
        double x = 0, y = 0, z = 0;
        host->GetPrintTool()->GetModelDimensions(x, y, z);
        EXPECT_NEAR(x, x0, 1e-4) << printer.second;
        EXPECT_NEAR(y, y0, 1e-4) << printer.second;
        EXPECT_NEAR(z, z0, 1e-4) << printer.second;
    }
    if (!QFileInfo(QStringLiteral("/usr/bin/python3")).isExecutable())
        MW_SKIP_WITHOUT_JUDGE("/usr/bin/python3");
    answer = QDir(out.path()).filePath("size.stl");
    QSignalSpy complete(host, &PS::WSHost3dp::PrintComplete);
    host->OnPrint();
    ASSERT_TRUE(syncUntil([&] { return complete.count() > 0; }));
    QProcess python;
    python.start("/usr/bin/python3",
                 {"-c",
                  "import sys, open3d\n"
                  "m = open3d.io.read_triangle_mesh(sys.argv[1])\n"
                  "print(' '.join('%.4f' % v for v in m.get_axis_aligned_bounding_box().get_extent()))\n",
                  answer});
    ASSERT_TRUE(python.waitForFinished(60000));
    const QString err = QString::fromUtf8(python.readAllStandardError());
    if (python.exitCode() != 0 && err.contains("No module named"))
        MW_SKIP_WITHOUT_JUDGE("open3d");
    ASSERT_EQ(python.exitCode(), 0) << err.toStdString();
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).trimmed().toStdString(), "6.0000 6.0000 6.0000");
}

// A model larger than the printer is brought inside on entry, at 60 % of the largest size that fits.
TEST_F(PrintFixture, AModelTooLargeForThePrinterIsBroughtInside)
{
    loadModel();
    KVX::Objects::AutoPtr<KVX::Objects::SharedMatrix> large(
        new KVX::Objects::SharedMatrix(KVX::Objects::ADevMatrix::Scale(KVX::float3(20.0f, 20.0f, 20.0f))));
    model->SetWorldMatrix(large.get());
    enter();
    double bx = 0, by = 0, bz = 0, x = 0, y = 0, z = 0;
    host->GetPrintTool()->GetCurrentPrinterDimensions(bx, by, bz);
    host->GetPrintTool()->GetModelDimensions(x, y, z);
    const double side = 0.6 * 0.98 * std::min({bx, by, bz}); // the 120 mm cube, scaled
    EXPECT_LT(std::min({bx, by, bz}), 120.0);
    EXPECT_NEAR(x, side, 1e-2);
    EXPECT_NEAR(y, side, 1e-2);
    EXPECT_NEAR(z, side, 1e-2);
    EXPECT_EQ(host->GetPrintTool()->PrinterBoundsCollisionStatus(), 0);
}

// The catalogue and print settings installed beside the program: the flyout lists their makes
// and models, the resin printer is chosen by default, and a print is one archive of numbered
// layer pictures that the outside judges read as 1280 x 800 two-colour images, with the job
// settings at the layer thickness shown.
TEST_F(PrintFixture, ShippedCatalogueGivesTheListsAndARealResinJob)
{
    for (const char* judge : {"/usr/bin/python3", "identify"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(judge)).isEmpty() &&
            !QFileInfo(QString::fromLatin1(judge)).isExecutable())
            MW_SKIP_WITHOUT_JUDGE(judge);
    G::XCindoraPrintTool::SetApplicationFolder(QStringLiteral(VESKARO_BIN_DIR));
    loadModel();
    enter();
    auto* flyout = host->GetSettingsFlyout();
    auto* makes = flyout->findChild<QComboBox*>("printer_make_comboBox");
    auto* models = flyout->findChild<QComboBox*>("printer_comboBox");
    ASSERT_TRUE(makes && models);
    const auto texts = [](QComboBox* box) {
        QStringList list;
        for (int i = 0; i < box->count(); ++i)
            list << box->itemText(i);
        return list;
    };
    EXPECT_EQ(texts(makes), (QStringList{"Quarvel", "Generic", "Anycubic", "Elegoo", "Formlabs", "Prusa Research"}));
    EXPECT_EQ(flyout->GetPrinterMake(), "Quarvel");
    EXPECT_EQ(texts(models), QStringList{"Cindora"});
    double x = 0, y = 0, z = 0;
    host->GetPrintTool()->GetCurrentPrinterDimensions(x, y, z);
    EXPECT_EQ(QString("%1 %2 %3").arg(x).arg(y).arg(z), "64 40 100");

    // Choosing a make as the user does lists its models and takes the first one's bed.
    makes->setCurrentIndex(makes->findText("Elegoo"));
    EXPECT_EQ(texts(models), (QStringList{"Mars 3", "Saturn"}));
    host->GetPrintTool()->GetCurrentPrinterDimensions(x, y, z);
    EXPECT_EQ(QString("%1 %2 %3").arg(x).arg(y).arg(z), "143.43 89.6 175");
    // The generic resin printer has the bed of 1280 x 800 layer pixels of 0.05 mm.
    makes->setCurrentIndex(makes->findText("Generic"));
    EXPECT_EQ(texts(models), QStringList{"Resin 1280 x 800"});
    host->GetPrintTool()->GetCurrentPrinterDimensions(x, y, z);
    EXPECT_EQ(QString("%1 %2").arg(x).arg(y), "64 40");
    makes->setCurrentIndex(makes->findText("Quarvel"));
    EXPECT_EQ(flyout->GetPrinterName(), "Cindora");
    host->GetPrintTool()->GetCurrentPrinterDimensions(x, y, z);
    EXPECT_EQ(x, 64);

    QTemporaryDir dir;
    answer = dir.filePath("ring");
    host->OnPrint();
    ASSERT_TRUE(syncUntil([&] { return !host->IsSaving() && host->GetActionPanel()->isEnabled(); }, 480000));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(' ').toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"ring.tar.gz"});
    ASSERT_TRUE(QDir(dir.path()).mkpath("slices"));
    static const char* const script =
        "import sys, tarfile, json, os\n"
        "t = tarfile.open(sys.argv[1])\n"
        "for m in t.getmembers():\n"
        "    base = os.path.basename(m.name)\n"
        "    if not m.isfile(): continue\n"
        "    if base == 'printsettings':\n"
        "        print('settings', json.load(t.extractfile(m))['Settings']['LayerThicknessMicrons'])\n"
        "    elif base.startswith('slice_') and base.endswith('.png'):\n"
        "        open(os.path.join(sys.argv[2], base), 'wb').write(t.extractfile(m).read())\n"
        "        print('slice', base[6:-4])\n"
        "    else:\n"
        "        print('other', m.name)\n";
    QProcess python;
    python.start("/usr/bin/python3", {"-c", script, dir.filePath("ring.tar.gz"), dir.filePath("slices")});
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().constData();
    // Layer pictures numbered without gaps from 1, and the job's settings.
    const QStringList lines = QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    QSet<int> layers;
    QStringList settings, others;
    for (const QString& line : lines) {
        if (line.startsWith("slice "))
            layers << line.mid(6).toInt();
        else if (line.startsWith("settings "))
            settings << line;
        else
            others << line;
    }
    // Written from the installed print settings, at the thickness the flyout shows.
    EXPECT_EQ(settings.join(',').toStdString(), QString("settings %1").arg(flyout->GetLayerThickness()).toStdString());
    EXPECT_TRUE(others.isEmpty()) << others.join(' ').toStdString();
    ASSERT_FALSE(layers.isEmpty()) << lines.join(' ').toStdString();
    for (int i = 1; i <= layers.size(); ++i)
        EXPECT_TRUE(layers.contains(i)) << i;

    QStringList paths;
    for (const QString& name : QDir(dir.filePath("slices")).entryList({"slice_*.png"}, QDir::Files))
        paths << dir.filePath("slices/" + name);
    QProcess identify;
    identify.start("identify", QStringList{"-format", "%w %h %k\n"} + paths);
    ASSERT_TRUE(identify.waitForFinished(120000));
    ASSERT_EQ(identify.exitCode(), 0) << identify.readAllStandardError().constData();
    const QStringList facts = QString::fromUtf8(identify.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(facts.size(), paths.size());
    int twoColoured = 0;
    for (const QString& fact : facts) {
        const QStringList f = fact.split(' ');
        ASSERT_EQ(f.size(), 3) << fact.toStdString();
        EXPECT_EQ(f[0] + "x" + f[1], "1280x800");
        EXPECT_LE(f[2].toInt(), 2) << fact.toStdString();
        twoColoured += f[2].toInt() == 2;
    }
    EXPECT_GT(twoColoured, facts.size() / 2) << "the model's cross-sections are in the layers";
}

#endif // MW_TEST_AIDS
