// Opens that fail and names that are not text: the recent list keeps every other entry, the
// user is told why on the dashboard where no model is left to show, messages stay inside the
// window, and a file whose name is not UTF-8 opens (names are bytes).
#include "JourneyFixture.h"

#include <QTextCodec>

#include <fcntl.h>
#include <sys/stat.h>

using namespace journey;

namespace {

// The message box (task dialog) the program shows now, or null.
const Widget* MessageBox(const Tree& tree)
{
    const auto boxes = tree.AllShown([](const Widget& w) {
        return w.window && w.cls.endsWith(QLatin1String("TaskDialog")) && !w.rect.isEmpty();
    });
    return boxes.isEmpty() ? nullptr : boxes.first();
}

// Files that do not open: an empty STL, a binary STL cut short inside its first facet, and a
// PLY whose header promises points the file does not hold.
void WriteFailingFiles(const QString& empty, const QString& truncated, const QString& unreadable)
{
    QFile e(empty);
    ASSERT_TRUE(e.open(QIODevice::WriteOnly | QIODevice::Truncate));
    e.close();
    QFile t(truncated);
    ASSERT_TRUE(t.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QByteArray stl(80, '\0');
    const quint32 facets = 1000;
    stl.append(reinterpret_cast<const char*>(&facets), 4);
    stl.append(30, '\1');
    t.write(stl);
    t.close();
    QFile u(unreadable);
    ASSERT_TRUE(u.open(QIODevice::WriteOnly | QIODevice::Truncate));
    u.write("ply\nformat binary_little_endian 1.0\nelement vertex 9999999\nproperty float x\nend_header\n\x01\x02");
}

} // namespace

class OpenJourney : public Journey
{
protected:
    // File > Open of the window's menu bar, answered with path.
    void OpenThroughTheMenu(const QString& path)
    {
        ASSERT_TRUE(OpenMenu(QStringLiteral("File")));
        ASSERT_TRUE(ClickItem(QStringLiteral("Open"), QStringLiteral("QMenu")));
        ASSERT_TRUE(ChooseInFileDialog(path)) << "no file dialog answered" << app->Report().toStdString();
    }

    // Waits for a message box, checks that it is on the screen inside the main window, saves
    // it, and closes it with its button. The box's place, or an empty one after a failure.
    QRect CloseMessageBox(const QString& shot)
    {
        const auto t = Until([](const Tree& tree) { return MessageBox(tree) != nullptr; }, 120000);
        if (!t) {
            ADD_FAILURE() << "no message is shown" << app->Report().toStdString();
            return QRect();
        }
        const QRect box = MessageBox(*t)->rect;
        const QRect main = MainRect(*t);
        EXPECT_TRUE(main.contains(box)) << "the message at " << box.x() << "," << box.y() << " " << box.width() << "x"
                                        << box.height() << " runs out of the window at " << main.x() << "," << main.y()
                                        << " " << main.width() << "x" << main.height();
        if (!OnScreen(box.center())) return QRect();
        // Drawn on the screen: its card, texts and buttons in more than a few colours (a canvas
        // below may still be on its way to its fit, which the modal box holds).
        QImage drawn;
        EXPECT_TRUE(Eventually([&] { drawn = x.Grab(box); return picture::Colours(drawn, 16) >= 16; }, 30000, 200))
            << "the message is not drawn";
        Save(drawn, shot);
        const auto buttons = t->AllShown([&](const Widget& w) {
            return w.cls.endsWith(QLatin1String("PushButton")) && !w.rect.isEmpty() && box.contains(w.rect);
        });
        if (buttons.isEmpty() || !Click(Centre(buttons.first()->rect))) {
            ADD_FAILURE() << "the message has no button to close it" << app->Report().toStdString();
            return QRect();
        }
        if (!Until([](const Tree& tree) { return MessageBox(tree) == nullptr; }, 30000)) {
            ADD_FAILURE() << "the message does not close" << app->Report().toStdString();
            return QRect();
        }
        return box;
    }

    // The dashboard is the page shown, with no canvas, and a message box over it; the dashboard
    // is drawn around the box (its tiles and texts in many colours, where an empty editor is white).
    void ExpectTheDashboardSays(const QString& shot)
    {
        const auto t = Until([](const Tree& tree) {
            return MessageBox(tree) && tree.Shown(QStringLiteral("browse_button")) && CanvasRect(tree).isEmpty();
        }, 120000);
        ASSERT_TRUE(t) << "the dashboard does not say why" << app->Report().toStdString();
        const QRect main = MainRect(*t);
        const QRect box = MessageBox(*t)->rect;
        QImage screen = SettledOnceDrawn(*t, main);
        Save(screen, shot + QStringLiteral("-window"));
        QPainter(&screen).fillRect(box.translated(-main.topLeft()), Qt::white);
        EXPECT_GT(picture::Colours(screen, 64), 16) << "no dashboard is drawn around the message";
        ASSERT_FALSE(CloseMessageBox(shot).isEmpty());
        EXPECT_TRUE(Until([](const Tree& tree) { return tree.Shown(QStringLiteral("browse_button")) && CanvasRect(tree).isEmpty(); }, 30000))
            << "the dashboard is not left shown" << app->Report().toStdString();
    }
};

// Three models in the recent list; an empty STL, a truncated STL and an unreadable PLY opened
// over the third: each fails, and the list, as the settings file holds it, keeps all three.
TEST_F(OpenJourney, AFailedOpenTakesOutOnlyItsOwnRecentEntry)
{
    if (!QFile::exists(QStringLiteral("/usr/bin/python3"))) MW_SKIP_WITHOUT_JUDGE("/usr/bin/python3");
    app = std::make_unique<Application>();
    QStringList packages;
    for (const char* name : {"a", "b", "c"}) {
        WriteBox(app->Path(QLatin1String(name) + QStringLiteral(".obj")), 10 + 10 * packages.size(), 20, 15);
        packages.prepend(app->Path(QLatin1String(name) + QStringLiteral(".zvm")));
    }
    ASSERT_TRUE(StartInEditor(app->Path(QStringLiteral("a.obj"))));
    for (const char* name : {"b", "c"}) {
        const int logged = app->Log().size();
        OpenThroughTheMenu(app->Path(QLatin1String(name) + QStringLiteral(".obj")));
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(app->WaitForLog(QStringLiteral("Model loaded: ") + app->Path(QLatin1String(name) + QStringLiteral(".zvm")),
                                    120000, logged))
            << app->Report().toStdString();
    }
    ASSERT_TRUE(Eventually([&] { return RecentSettings(app->Folder()) == packages; }, 30000, 200))
        << "the recent list after three opens: " << RecentSettings(app->Folder()).join(QStringLiteral(", ")).toStdString();

    const QString empty = app->Path(QStringLiteral("empty.stl")), truncated = app->Path(QStringLiteral("truncated.stl")),
                  unreadable = app->Path(QStringLiteral("unreadable.ply"));
    WriteFailingFiles(empty, truncated, unreadable);
    ASSERT_FALSE(HasFatalFailure());
    for (const QString& failing : {empty, truncated, unreadable}) {
        SCOPED_TRACE(failing.toStdString());
        const int logged = app->Log().size();
        OpenThroughTheMenu(failing);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_FALSE(CloseMessageBox(QStringLiteral("failed-") + QFileInfo(failing).fileName()).isEmpty());
        EXPECT_TRUE(app->WaitForLog(QStringLiteral("Failed to import the mesh."), 30000, logged)) << app->Report().toStdString();
        EXPECT_EQ(RecentSettings(app->Folder()).join(QStringLiteral(", ")).toStdString(),
                  packages.join(QStringLiteral(", ")).toStdString())
            << "the recent list after the failed open";
    }
    // The model shown is the third one still.
    EXPECT_TRUE(Until([](const Tree& tree) { return Title(tree).startsWith(QLatin1String("c.zvm")); }, 30000))
        << "the title names " << (app->Probe() ? Title(*app->Probe()).toStdString() : std::string());
}

// A missing file named on the command line and an empty STL chosen on the dashboard: no empty
// editor, but the dashboard with a message that says why, inside the window, naming the file once.
TEST_F(OpenJourney, OpenFailuresSayWhyOnTheDashboard)
{
    app = std::make_unique<Application>();
    const QString missing = app->Path(QStringLiteral("missing.stl"));
    ASSERT_TRUE(app->Start({missing})) << "veskaro did not start";
    ASSERT_TRUE(app->WaitForLog(QStringLiteral("Main window shown"), 120000)) << app->Report().toStdString();
    {
        SCOPED_TRACE("missing file on the command line");
        ExpectTheDashboardSays(QStringLiteral("open-missing"));
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_TRUE(app->WaitForLog(QStringLiteral("Unable to find the specified file."), 10000)) << app->Report().toStdString();
    }
    {
        SCOPED_TRACE("empty file from the dashboard");
        const QString empty = app->Path(QStringLiteral("empty.stl"));
        WriteFailingFiles(empty, app->Path(QStringLiteral("t.stl")), app->Path(QStringLiteral("u.ply")));
        ASSERT_FALSE(HasFatalFailure());
        const int logged = app->Log().size();
        ASSERT_TRUE(ClickWidget(QStringLiteral("browse_button"))) << app->Report().toStdString();
        ASSERT_TRUE(ChooseInFileDialog(empty)) << "no file dialog answered" << app->Report().toStdString();
        ExpectTheDashboardSays(QStringLiteral("import-empty"));
        ASSERT_FALSE(HasFatalFailure());
        // What the message said, as the log holds it: why, with the file named once.
        QString said;
        ASSERT_TRUE(Eventually([&] {
            for (const QString& line : app->Log().mid(logged))
                if (line.contains(QLatin1String("Failed to import the mesh."))) said = line;
            return !said.isEmpty();
        }, 30000)) << app->Report().toStdString();
        EXPECT_EQ(said.count(empty), 1) << said.toStdString();
        EXPECT_TRUE(said.contains(QLatin1String("empty"), Qt::CaseInsensitive)) << said.toStdString();
    }
}

// A mesh whose name holds a byte that is not UTF-8 (Latin-1 "é", 0xE9), named on the command line,
// opens into a package of that byte name, which zipfile reads; another such file is listed by
// the Open dialog and opens from it.
TEST_F(OpenJourney, ANameThatIsNotUtf8Opens)
{
    if (!QFile::exists(QStringLiteral("/usr/bin/python3"))) MW_SKIP_WITHOUT_JUDGE("/usr/bin/python3");
    // This process names files and arguments in Latin-1: "é" is the byte 0xE9 on the disk and on
    // the program's command line ("î" 0xEE).
    app = std::make_unique<Application>();
    // The journey's folder is removed with names decoded as this process does by default, which
    // leaves these out: they go by their bytes.
    struct ByteNames {
        QByteArray folder;
        ~ByteNames()
        {
            for (const char* name : {"mod\xe9le.obj", "mod\xe9le.zvm", "bo\xeete.obj", "bo\xeete.zvm"})
                ::unlink((folder + '/' + name).constData());
        }
    } byteNames{QFile::encodeName(app->Folder())};
    struct Codec {
        QTextCodec* before = QTextCodec::codecForLocale();
        Codec() { QTextCodec::setCodecForLocale(QTextCodec::codecForName("ISO-8859-1")); }
        ~Codec() { QTextCodec::setCodecForLocale(before); }
    } latin1;
    const QString first = app->Path(QString::fromUtf8("mod\u00e9le.obj"));
    const QString second = app->Path(QString::fromUtf8("bo\u00eete.obj"));
    WriteBox(first, 30, 20, 10);
    WriteBox(second, 10, 20, 30);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(QFile::encodeName(first).contains('\xe9')) << "the name is not written as Latin-1";
    const auto tree = StartInEditor(first);
    ASSERT_TRUE(tree);
    const QImage canvas = ModelCanvas(*tree);
    Save(canvas, QStringLiteral("not-utf8-model"));
    EXPECT_GT(picture::Count(picture::ModelMask(canvas)), canvas.width() * canvas.height() / 50) << "no model on the canvas";
    // The package beside it under the same bytes, whole.
    const QString script = QStringLiteral(
        "import os, sys, zipfile\n"
        "folder = os.fsencode(sys.argv[1])\n"
        "for name in sorted(os.listdir(folder)):\n"
        "    if name.endswith(b'.zvm'):\n"
        "        assert zipfile.ZipFile(open(os.path.join(folder, name), 'rb')).testzip() is None\n"
        "        print(name.hex())\n");
    QString packages;
    ASSERT_EQ(RunJudge(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, app->Folder()}, &packages), 0)
        << packages.toStdString();
    EXPECT_TRUE(packages.contains(QString::fromLatin1(QByteArray("mod\xe9le.zvm").toHex()))) << packages.toStdString();

    // The Open dialog lists the other one (its byte shown as some character), and opens it.
    ASSERT_TRUE(OpenMenu(QStringLiteral("File")));
    ASSERT_TRUE(ClickItem(QStringLiteral("Open"), QStringLiteral("QMenu")));
    const auto listed = [](const Tree& tree) -> const Item* {
        for (const Widget* w : tree.AllShown([](const Widget& w) {
                 return w.name == QLatin1String("treeView") || w.name == QLatin1String("listView");
             }))
            for (const Item& item : w->items)
                if (item.visible && !item.rect.isEmpty() && item.text.startsWith(QLatin1String("bo")) &&
                    item.text.endsWith(QLatin1String("te.obj")) && item.text.size() == 9)
                    return &item;
        return nullptr;
    };
    const auto at = SettledPlace(listed, 60000);
    if (!at) {
        Save(x.Grab(), QStringLiteral("not-utf8-open-dialog"));
        FAIL() << "the Open dialog does not list the file" << app->Report().toStdString();
    }
    const int logged = app->Log().size();
    ASSERT_TRUE(DoubleClick(*at));
    ASSERT_TRUE(app->WaitForLog(QStringLiteral("Model loaded: "), 120000, logged)) << app->Report().toStdString();
    EXPECT_EQ(app->Log().mid(logged).filter(QStringLiteral("Model loaded: ")).size(), 1);
}

// Meshes in a folder on a full disk (the converter's testing aid makes every write into a package
// there fail with ENOSPC, as the system does), opened from the dashboard and then over the shown
// model: each package goes to the user's cache folder with a notice that says so, as for a
// folder that cannot be written, and opens; nothing is left in the full folder.
TEST_F(OpenJourney, AMeshOnAFullDiskOpensFromTheCache)
{
    if (!QFile::exists(QStringLiteral("/usr/bin/python3"))) MW_SKIP_WITHOUT_JUDGE("/usr/bin/python3");
    app = std::make_unique<Application>();
    const QString full = app->Path(QStringLiteral("full"));
    ASSERT_TRUE(QDir().mkpath(full));
    app->SetEnvironment(QStringLiteral("ZVM_CONVERTER_FULL_FOLDER"), full);
    const QStringList meshes{QDir(full).filePath(QStringLiteral("first.obj")), QDir(full).filePath(QStringLiteral("second.obj"))};
    WriteBox(meshes[0], 30, 20, 10);
    WriteBox(meshes[1], 10, 20, 30);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(app->Start()) << "veskaro did not start";
    ASSERT_TRUE(app->WaitForLog(QStringLiteral("Main window shown"), 120000)) << app->Report().toStdString();
    for (int i = 0; i < meshes.size(); ++i) {
        SCOPED_TRACE(meshes[i].toStdString());
        const int logged = app->Log().size();
        if (i == 0) {
            ASSERT_TRUE(ClickWidget(QStringLiteral("browse_button"))) << app->Report().toStdString();
            ASSERT_TRUE(ChooseInFileDialog(meshes[i])) << "no file dialog answered" << app->Report().toStdString();
        } else {
            OpenThroughTheMenu(meshes[i]);
            ASSERT_FALSE(HasFatalFailure());
        }
        ASSERT_FALSE(CloseMessageBox(QStringLiteral("full-disk-") + QString::number(i)).isEmpty());
        QString loaded, noted;
        ASSERT_TRUE(Eventually([&] {
            for (const QString& line : app->Log().mid(logged)) {
                if (line.contains(QLatin1String("Model loaded: "))) loaded = line.mid(line.indexOf(QLatin1String("Model loaded: ")) + 14);
                if (line.contains(QLatin1String("has no room left"))) noted = line;
            }
            return !loaded.isEmpty() && !noted.isEmpty();
        }, 60000)) << "no notice of the full folder, or no model loaded" << app->Report().toStdString();
        EXPECT_TRUE(noted.contains(full) && noted.contains(loaded)) << noted.toStdString();
        EXPECT_FALSE(loaded.startsWith(full)) << loaded.toStdString();
        EXPECT_EQ(QFileInfo(loaded).completeBaseName(), QFileInfo(meshes[i]).completeBaseName());
        QString check;
        EXPECT_EQ(RunJudge(QStringLiteral("/usr/bin/python3"),
                           {QStringLiteral("-c"),
                            QStringLiteral("import sys, zipfile\nassert zipfile.ZipFile(sys.argv[1]).testzip() is None\n"), loaded},
                           &check),
                  0)
            << check.toStdString();
        EXPECT_TRUE(Until([&](const Tree& tree) { return Title(tree).startsWith(QFileInfo(loaded).fileName()); }, 30000))
            << "the title does not name the package shown";
    }
    // The full folder holds the meshes alone: no package, no staging folder.
    EXPECT_EQ(QDir(full).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).join(QLatin1Char(' ')).toStdString(),
              "first.obj second.obj");
}
