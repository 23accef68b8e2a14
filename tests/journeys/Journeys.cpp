// Whole user journeys through the real window: each starts veskaro once, drives it with X input
// where its own widgets say their controls are, and judges screenshots by structure and the
// files it writes by outside programs.
#include "JourneyFixture.h"

using namespace journey;

// The widget probe that the journeys rely on: the window's widgets with their places, nothing
// for a request it does not know, and a socket that only this user may open.
TEST_F(Journey, WidgetProbe)
{
    Start();
    const auto t = Until([](const Tree& tree) { return tree.Shown(QStringLiteral("browse_button")) != nullptr; });
    ASSERT_TRUE(t) << app->Report().toStdString();
    const QRect main = MainRect(*t);
    // The bundled configuration's size, centred on the screen.
    EXPECT_EQ(main.size(), QSize(1280, 800));
    EXPECT_EQ(main.center(), QRect(QPoint(0, 0), x.Size()).center());
    EXPECT_TRUE(main.contains(t->Shown(QStringLiteral("browse_button"))->rect));
    EXPECT_EQ(t->Shown(QStringLiteral("label_2"))->text, QStringLiteral("Load a model"));
    const auto hidden = std::find_if(t->widgets.begin(), t->widgets.end(), [](const Widget& w) { return !w.visible; });
    EXPECT_NE(hidden, t->widgets.end()) << "hidden widgets are reported as shown";

    const QFileInfo socket(app->Path(QStringLiteral("probe")));
    EXPECT_EQ(socket.permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
              QFile::Permissions()) << "others may open the probe";
    QLocalSocket raw;
    raw.connectToServer(socket.filePath());
    ASSERT_TRUE(raw.waitForConnected(5000));
    raw.write("close\n");
    ASSERT_TRUE(Eventually([&] { return raw.waitForReadyRead(200) && raw.canReadLine(); }, 20000, 0));
    EXPECT_EQ(raw.readLine().trimmed(), QByteArray("{\"error\":\"unknown request\"}"));
    EXPECT_TRUE(app->Running()) << "a request closed the program";
}

// 1. A new user starts with no model, clicks "Load a model" and chooses the sample.
TEST_F(Journey, LoadFromDashboard)
{
    Start();
    auto t = Until([](const Tree& tree) { return tree.Shown(QStringLiteral("browse_button")) != nullptr; });
    ASSERT_TRUE(t) << "the dashboard shows no \"Load a model\" button" << app->Report().toStdString();
    const QImage dashboard = SettledOnceDrawn(*t, MainRect(*t));
    Save(dashboard, QStringLiteral("dashboard"));
    EXPECT_GT(picture::Colours(dashboard, 64), 16) << "the dashboard is drawn in a few colours only";
    {
        SCOPED_TRACE("dashboard");
        const QRect main = MainRect(*t);
        ExpectFinished(*t, dashboard, main, [&](const Widget& w) { return main.contains(w.rect); }, false);
    }

    ASSERT_TRUE(ClickWidget(QStringLiteral("browse_button")));
    ASSERT_TRUE(ChooseInFileDialog(sample)) << "no file dialog answered" << app->Report().toStdString();
    ASSERT_TRUE(app->WaitForLog(QStringLiteral("Model loaded: "))) << app->Report().toStdString();
    t = Until([this](const Tree& tree) { return !CanvasRect(tree).isEmpty(); });
    ASSERT_TRUE(t) << "the editor shows no canvas" << app->Report().toStdString();
    const QImage canvas = ModelCanvas(*t);
    Save(x.Grab(MainRect(*t)), QStringLiteral("editor-sample"));
    const QImage mask = picture::ModelMask(canvas);
    EXPECT_GT(picture::Count(mask), canvas.width() * canvas.height() / 50) << "no model pixels on the canvas";
    const QRect bounds = picture::Bounds(mask);
    EXPECT_TRUE(QRect(QPoint(0, 0), canvas.size()).adjusted(2, 2, -2, -2).contains(bounds.center()))
        << "the model is not inside the canvas";
}

// 1b. A large scan (2 million triangles, binary PLY) chosen from the dashboard: while it is
// converted and streamed in, the canvas shows the open's progress bar moving forward, with its
// Cancel; then the framed model, and the bar is gone.
TEST_F(Journey, OpenLargeWithProgress)
{
    Start();
    const QString scan = app->Path(QStringLiteral("scan.ply"));
    WriteGridPly(scan, 1000);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(ClickWidget(QStringLiteral("browse_button"))) << "no \"Load a model\" button" << app->Report().toStdString();
    ASSERT_TRUE(ChooseInFileDialog(scan)) << "no file dialog answered" << app->Report().toStdString();

    // Each reading the bar showed: its stage and value ("value/maximum"), as the program's probe
    // kept them (a reading shown between two looks is kept too).
    QStringList readings;
    const auto bar = Until(
        [&](const Tree& tree) {
            const Widget* shown = tree.Shown(QStringLiteral("open_progress_bar"));
            if (const Widget* any = tree.Named(QStringLiteral("open_progress_bar"))) readings = any->readings;
            // Done once the open has ended.
            return app->Log().join(QLatin1Char('\n')).contains(QStringLiteral("Model loaded: ")) && !shown;
        },
        300000);
    ASSERT_TRUE(bar) << "the open did not end, or its bar stayed; bar readings: " << readings.join(", ").toStdString()
                     << app->Report().toStdString();
    ASSERT_GE(readings.size(), 2) << "the bar did not move: " << readings.join(", ").toStdString();
    // The bar's panel, laid out when it was shown, holds a Cancel that could be clicked.
    const Widget* cancel = bar->Named(QStringLiteral("open_progress_cancel"));
    EXPECT_TRUE(cancel && cancel->enabled && !cancel->rect.isEmpty()) << "no Cancel beside the bar";
    // Forward only: within a stage the value grows; the conversion comes before the load.
    const auto valueOf = [](const QString& reading) { return reading.section(QLatin1Char(' '), -1).section('/', 0, 0).toInt(); };
    const auto stageOf = [](const QString& reading) { return reading.section(QLatin1Char(' '), 0, -2); };
    bool moved = false;
    for (int i = 1; i < readings.size(); ++i) {
        if (stageOf(readings[i]) == stageOf(readings[i - 1])) {
            EXPECT_GT(valueOf(readings[i]), valueOf(readings[i - 1])) << readings.join(", ").toStdString();
            moved = true;
        } else {
            EXPECT_TRUE(stageOf(readings[i - 1]).startsWith(QStringLiteral("Converting"))) << readings.join(", ").toStdString();
            moved = true;
        }
    }
    EXPECT_TRUE(moved);

    // The framed model: the height field, seen from its side, spans a good part of the canvas's
    // width, centred in it.
    auto t = Until([this](const Tree& tree) { return !CanvasRect(tree).isEmpty(); });
    ASSERT_TRUE(t) << "the editor shows no canvas" << app->Report().toStdString();
    const QRect area = CanvasRect(*t);
    const QImage canvas = CanvasOnceShown(*t, [&](int pixels) { return pixels > area.width() * area.height() / 200; });
    Save(canvas, QStringLiteral("large-open"));
    const QImage mask = picture::ModelMask(canvas);
    const QRect bounds = picture::Bounds(mask);
    EXPECT_GT(bounds.width(), canvas.width() / 3) << "the model is not framed";
    EXPECT_TRUE(QRect(QPoint(0, 0), canvas.size()).adjusted(canvas.width() / 4, canvas.height() / 4, -canvas.width() / 4,
                                                          -canvas.height() / 4)
                    .contains(bounds.center()))
        << "the model is not in the middle of the canvas";
}

// 2. With the sample shown, File > Open chooses a thin bar: it replaces the sphere.
TEST_F(Journey, SecondOpenReplacesTheFirst)
{
    Start(true);
    ASSERT_TRUE(app->WaitForLog(QStringLiteral("Model loaded: "))) << app->Report().toStdString();
    auto t = Until([this](const Tree& tree) { return !CanvasRect(tree).isEmpty(); });
    ASSERT_TRUE(t) << "the editor shows no canvas" << app->Report().toStdString();
    const QImage first = ModelCanvas(*t);
    const int sphere = picture::Count(picture::ModelMask(first));
    ASSERT_GT(sphere, first.width() * first.height() / 50) << "the first model is not shown";

    const QString second = app->Path(QStringLiteral("bar.obj"));
    WriteBox(second, 100, 8, 8);
    const int before = app->Log().size();
    ASSERT_TRUE(OpenMenu(QStringLiteral("File"))) << "no File menu" << app->Report().toStdString();
    ASSERT_TRUE(ClickItem(QStringLiteral("Open"), QStringLiteral("QMenu"))) << "no File > Open" << app->Report().toStdString();
    ASSERT_TRUE(ChooseInFileDialog(second)) << "no file dialog answered" << app->Report().toStdString();
    // The model shown is the package made beside the OBJ.
    ASSERT_TRUE(app->WaitForLog(QStringLiteral("Model loaded: ") + app->Path(QStringLiteral("bar.zvm")), 120000, before))
        << "the second model did not load" << app->Report().toStdString();
    t = Until([this](const Tree& tree) { return !CanvasRect(tree).isEmpty(); });
    ASSERT_TRUE(t);
    // The bar fills a fifth of the disc the sphere fills at most, from any side.
    const QImage shown = CanvasOnceShown(*t, [&](int pixels) { return pixels < sphere / 2; });
    Save(shown, QStringLiteral("second-open"));
    const int barPixels = picture::Count(picture::ModelMask(shown));
    EXPECT_GT(barPixels, 0) << "nothing is shown after the second open";
    EXPECT_LT(barPixels, sphere / 2) << "the sphere is still shown";
}

// 7. Help > About shows the about box; Help > Contact Us the feedback dialog.
TEST_F(Journey, HelpMenu)
{
    Start();
    struct Case
    {
        const char* item;
        const char* dialog;
    } const cases[] = {{"About", "AboutBox"}, {"Contact Us", "FeedbackDialog"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        const QImage before = Settled();
        ASSERT_TRUE(OpenMenu(QStringLiteral("Help"))) << "no Help menu" << app->Report().toStdString();
        ASSERT_TRUE(ClickItem(QString::fromLatin1(c.item), QStringLiteral("QMenu"))) << "no such item" << app->Report().toStdString();
        const QString dialog = QString::fromLatin1(c.dialog);
        auto t = Until([&](const Tree& tree) {
            return !tree.AllShown([&](const Widget& w) { return w.window && w.cls.endsWith(dialog); }).isEmpty();
        });
        ASSERT_TRUE(t) << c.dialog << " is not shown" << app->Report().toStdString();
        const Widget* shown = t->AllShown([&](const Widget& w) { return w.window && w.cls.endsWith(dialog); }).first();
        const QImage picture = SettledOnceChanged(shown->rect, before.copy(shown->rect), 8, 0.3);
        Save(picture, QStringLiteral("help-") + dialog.toLower());
        // Drawn over what lay there before, opaque. Its white body differs from the light grey
        // dashboard by less than the default tolerance: any visible change counts.
        EXPECT_GT(picture::Changed(before.copy(shown->rect), picture, 8), 0.3) << "the dialog is not drawn on the screen";
        EXPECT_GT(picture::Colours(picture, 64), 4) << "the dialog is drawn in one colour";
        Key(QStringLiteral("Escape"));
        EXPECT_TRUE(Until([&](const Tree& tree) {
            return tree.AllShown([&](const Widget& w) { return w.window && w.cls.endsWith(dialog); }).isEmpty();
        })) << "Escape does not close " << c.dialog;
    }
}

// 3. Window selection, Delete, a window selection again over the hole and its rim, fill
// (Ctrl+F), undo (Ctrl+Z) and redo (Ctrl+Y) on a closed sphere: each step changes the picture
// with no camera move, and the OBJ exported after each key has the open edges the view shows.
TEST_F(Journey, EditUndoRedo)
{
    app = std::make_unique<Application>();
    const QString ball = app->Path(QStringLiteral("ball.obj"));
    WriteSphere(ball, 50, 12, 24);
    auto t = StartInEditor(ball);
    ASSERT_TRUE(t);
    const QRect canvas = CanvasRect(*t);
    const QImage start = ModelCanvas(*t);
    const QRect model = picture::Bounds(picture::ModelMask(start)).translated(canvas.topLeft());
    ASSERT_GT(model.width(), 40) << "the sphere is not shown";

    struct Step
    {
        const char* name;
        const char* keys; // null: the window selection
        bool open;        // whether the exported mesh has open edges
        double reach;     // the window selection's half side, in fifths of the sphere's width
    } const steps[] = {{"select", nullptr, false, 1},
                       {"delete", "Delete", true, 0},
                       // Delete leaves nothing selected; fill works on the selection.
                       {"reselect", nullptr, true, 1.6},
                       {"fill", "ctrl+f", false, 0},
                       {"undo", "ctrl+z", true, 0},
                       {"redo", "ctrl+y", false, 0}};
    // The hole goes through the sphere: the window selection takes the hidden faces too.
    ASSERT_TRUE(ClickWidget(QStringLiteral("selection_tools"))) << "no selection tools button" << app->Report().toStdString();
    ASSERT_TRUE(ClickWidget(QStringLiteral("select_through"))) << "no \"Select through\" button" << app->Report().toStdString();
    QImage before = start;
    int holeEdges = -1;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        t = Until([](const Tree&) { return true; });
        ASSERT_TRUE(t);
        Click(EmptyCanvasSpot(*t));
        if (step.keys) {
            Key(QString::fromLatin1(step.keys));
        } else {
            // The canvas stays in its window selection (exports keep it): a drag over the middle.
            const QPoint c = model.center();
            const int r = int(model.width() * step.reach / 5);
            x.Drag(c - QPoint(r, r), c + QPoint(r, r));
        }
        // The share of the middle of the sphere through which the background shows: the hole.
        const auto through = [&](const QImage& shown) {
            const QImage mask = picture::ModelMask(shown);
            const QRect middle = QRect(QPoint(0, 0), QSize(model.width() / 5, model.width() / 5))
                                     .translated(model.center() - canvas.topLeft() - QPoint(model.width() / 10, model.width() / 10));
            int open = 0;
            for (int py = middle.top(); py <= middle.bottom(); ++py)
                for (int px = middle.left(); px <= middle.right(); ++px) open += mask.constScanLine(py)[px] ? 0 : 1;
            return double(open) / (middle.width() * middle.height());
        };
        QImage after;
        const bool changed = Eventually(
            [&] {
                after = Canvas(*t);
                const double hole = through(after);
                return picture::Changed(before, after) > 0.0005 && (step.open ? hole > 0.5 : hole < 0.05);
            },
            30000, 500);
        Save(after, QStringLiteral("edit-") + QLatin1String(step.name));
        EXPECT_TRUE(changed) << "the canvas does not show " << (step.open ? "the hole" : "a closed sphere") << " after "
                             << step.name << " (the background shows through " << through(after) * 100
                             << " % of its middle)";
        before = after;
        if (!step.keys) continue;

        const QString exported = app->Path(QStringLiteral("after-%1.obj").arg(QLatin1String(step.name)));
        const QString failed = Export(QStringLiteral("Export 3D model"), exported);
        ASSERT_TRUE(failed.isEmpty()) << "OBJ export: " << failed.toStdString() << app->Report().toStdString();
        if (!QFile::exists(QStringLiteral("/usr/bin/python3"))) {
            mwtest::NoteMissingJudge("/usr/bin/python3 with open3d");
            continue;
        }
        const int open = OpenEdges(exported);
        ASSERT_GE(open, 0) << "open3d cannot read " << exported.toStdString();
        if (step.open) {
            EXPECT_GT(open, 0) << "the exported mesh has no hole";
            if (holeEdges < 0)
                holeEdges = open;
            else
                EXPECT_EQ(open, holeEdges) << "undo does not bring back the hole that Delete made";
        } else {
            EXPECT_EQ(open, 0) << "the exported mesh is not closed";
        }
    }
}

// 4. Export > Export image writes the picture the canvas shows, the same way round.
TEST_F(Journey, PictureOrientation)
{
    app = std::make_unique<Application>();
    const QString shape = app->Path(QStringLiteral("flag.obj"));
    {
        // A large box and a small one beside one of its corners: no mirror image looks the same.
        WriteBox(shape, 40, 40, 40);
        QFile file(shape);
        ASSERT_TRUE(file.open(QIODevice::Append));
        QTextStream out(&file);
        const double o[3] = {35, 25, 15};
        for (int i = 0; i < 8; ++i)
            out << "v " << o[0] + ((i & 1) ? 6 : -6) << ' ' << o[1] + ((i & 2) ? 6 : -6) << ' ' << o[2] + ((i & 4) ? 6 : -6)
                << '\n';
        const int faces[12][3] = {{1, 3, 4}, {1, 4, 2}, {5, 6, 8}, {5, 8, 7}, {1, 2, 6}, {1, 6, 5},
                                  {3, 7, 8}, {3, 8, 4}, {1, 5, 7}, {1, 7, 3}, {2, 4, 8}, {2, 8, 6}};
        for (const auto& f : faces) out << "f " << f[0] + 8 << ' ' << f[1] + 8 << ' ' << f[2] + 8 << '\n';
    }
    auto t = StartInEditor(shape);
    ASSERT_TRUE(t);
    ModelCanvas(*t);
    const QString png = app->Path(QStringLiteral("picture.png"));
    const QString failed = Export(QStringLiteral("Export image"), png);
    ASSERT_TRUE(failed.isEmpty()) << "picture export: " << failed.toStdString() << app->Report().toStdString();
    // The canvas as the picture was made from it. Just after the load, the view may still be
    // moving to its fit, more slowly than the canvas's rest is judged on a loaded machine.
    const QImage canvas = Canvas(*t);
    Save(canvas, QStringLiteral("picture-canvas"));
    QImage exported(png);
    ASSERT_FALSE(exported.isNull()) << "the exported picture cannot be read";
    // Transparent pixels count as background.
    QImage flat(exported.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter(&flat).drawImage(0, 0, exported);
    Save(flat, QStringLiteral("picture-exported"));

    // Where the mass of the silhouette lies against the middle of its bounds, as fractions.
    auto lean = [](const QImage& picture) {
        const QImage mask = picture::ModelMask(picture);
        const QRect b = picture::Bounds(mask);
        double sx = 0, sy = 0;
        int n = 0;
        for (int y = 0; y < mask.height(); ++y)
            for (int x = 0; x < mask.width(); ++x)
                if (mask.constScanLine(y)[x]) {
                    sx += x;
                    sy += y;
                    ++n;
                }
        if (n == 0 || b.isEmpty()) return QPointF();
        const QPointF middle = QRectF(b).center();
        return QPointF((sx / n - middle.x()) / b.width(), (sy / n - middle.y()) / b.height());
    };
    const QPointF shown = lean(canvas);
    const QPointF written = lean(flat);
    ASSERT_GT(qAbs(shown.x()) + qAbs(shown.y()), 0.01) << "the canvas shows no lopsided silhouette";
    EXPECT_GT(shown.x() * written.x(), 0) << "the picture is mirrored left to right: canvas " << shown.x()
                                          << ", picture " << written.x();
    EXPECT_GT(shown.y() * written.y(), 0) << "the picture is upside down: canvas " << shown.y() << ", picture "
                                          << written.y();
}

// 5. The print workspace: a bundled printer, Print, the resin job; Back leaves no window of it.
TEST_F(Journey, PrintJob)
{
    Start(true);
    ASSERT_TRUE(app->WaitForLog(QStringLiteral("Model loaded: "))) << app->Report().toStdString();
    // The mesh checks may be offered first: the user skips them.
    auto t = EnterPrintWorkspace();
    ASSERT_TRUE(t);
    {
        SCOPED_TRACE("print workspace");
        const QRect main = MainRect(*t);
        // The widgets shown now are judged once each of them is drawn.
        if (const auto now = app->Probe()) {
            const QImage shown = SettledOnceDrawn(*now, main);
            Save(shown, QStringLiteral("print"));
            ExpectFinished(*now, shown, main, [&](const Widget& w) { return main.contains(w.rect); }, false);
        } else {
            ADD_FAILURE() << "no widget tree" << app->Report().toStdString();
        }
    }

    const QString job = app->Path(QStringLiteral("job.tar.gz"));
    PrintOnTheGenericPrinter(job);
    if (HasFatalFailure())
        return;

    if (!QFile::exists(QStringLiteral("/usr/bin/python3"))) {
        mwtest::NoteMissingJudge("/usr/bin/python3");
    } else {
        // Lists the slices and the settings, and unpacks the slices for identify.
        const QString script = QStringLiteral(
            "import sys, tarfile, re\n"
            "t = tarfile.open(sys.argv[1], 'r:gz')\n"
            "names = t.getnames()\n"
            "slices = sorted(n for n in names if re.fullmatch(r'(.*/)?slice_\\d+\\.png', n))\n"
            "print('settings' if any(n.split('/')[-1] == 'printsettings' for n in names) else 'nosettings')\n"
            "for n in slices:\n"
            "    m = t.getmember(n)\n"
            "    if m.isfile(): open(sys.argv[2] + '/' + str(slices.index(n)) + '.png', 'wb').write(t.extractfile(m).read())\n"
            "print(len(slices))\n");
        const QString folder = app->Path(QStringLiteral("slices"));
        QDir().mkpath(folder);
        QString out;
        ASSERT_EQ(RunJudge(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, job, folder}, &out), 0)
            << "tarfile cannot read the job: " << out.toStdString();
        const QStringList lines = out.trimmed().split(QLatin1Char('\n'));
        EXPECT_EQ(lines.value(0), QStringLiteral("settings")) << "the job has no printsettings";
        const int count = lines.value(1).toInt();
        ASSERT_GT(count, 1) << "the job has no slices";
        if (!HaveProgram(QStringLiteral("identify"))) {
            mwtest::NoteMissingJudge("identify");
        } else {
            int twoColour = 0;
            for (int i : {0, count / 2, count - 1}) {
                QString size;
                ASSERT_EQ(RunJudge(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%w %h %k"),
                                                                QDir(folder).filePath(QStringLiteral("%1.png").arg(i))},
                                   &size),
                          0);
                const QStringList f = size.trimmed().split(QLatin1Char(' '));
                EXPECT_EQ(f.value(0) + QLatin1Char('x') + f.value(1), QStringLiteral("1280x800")) << "slice " << i;
                EXPECT_LE(f.value(2).toInt(), 2) << "slice " << i << " has more than two colours";
                twoColour += f.value(2).toInt() == 2 ? 1 : 0;
            }
            EXPECT_GT(twoColour, 0) << "no slice shows the model";
        }
    }

    ASSERT_TRUE(ClickText(QStringLiteral("Back"))) << "no Back button" << app->Report().toStdString();
    t = Until([](const Tree& tree) {
        return tree.AllShown([](const Widget& w) {
                   return w.path.contains(QLatin1String("PrintSettingsFlyout")) || w.cls.endsWith(QLatin1String("WSHost3dp")) ||
                          w.text == QLatin1String("Back");
               }).isEmpty();
    });
    EXPECT_TRUE(t) << "a window of the print workspace is still shown after Back";
    if (t) {
        const QRect main = MainRect(*t);
        for (const Widget* w : t->ShownWindows())
            EXPECT_TRUE(main.contains(w->rect)) << w->cls.toStdString() << " lies outside the main window";
    }
}

// 6. Create: add photos, go back; the shell is as it was.
TEST_F(Journey, CreateAndBack)
{
    Start();
    auto t = Until([](const Tree& tree) { return tree.Shown(QStringLiteral("new_photo_project_button")) != nullptr; });
    ASSERT_TRUE(t) << "no Photos tile" << app->Report().toStdString();
    const QRect size = MainRect(*t);
    QStringList photos;
    for (int i = 0; i < 4; ++i) {
        // Photos of something: a gradient with a white square that moves from one to the next.
        QImage photo(640, 480, QImage::Format_RGB32);
        for (int y = 0; y < photo.height(); ++y)
            for (int x = 0; x < photo.width(); ++x) photo.setPixel(x, y, qRgb(x % 256, y % 256, (x + y + 60 * i) % 256));
        QPainter(&photo).fillRect(40 + 50 * i, 80, 60, 60, Qt::white);
        QDir().mkpath(app->Path(QStringLiteral("photos")));
        const QString path = app->Path(QStringLiteral("photos/photo%1.jpg").arg(i + 1));
        ASSERT_TRUE(photo.save(path, "JPG", 95));
        photos << QFileInfo(path).fileName();
    }
    ASSERT_TRUE(ClickWidget(QStringLiteral("new_photo_project_button")));
    // The photos stay on this computer.
    ASSERT_TRUE(ClickWidget(QStringLiteral("hdd_toolButton"))) << "no choice of the photo folder" << app->Report().toStdString();
    ASSERT_TRUE(ClickWidget(QStringLiteral("main_label"))) << "no drop zone for photos" << app->Report().toStdString();
    const QString chosen = ChooseAllInFileDialog(QStringLiteral("photos"), photos);
    ASSERT_TRUE(chosen.isEmpty()) << chosen.toStdString() << app->Report().toStdString();
    t = Until([](const Tree& tree) {
        const Widget* info = tree.Shown(QStringLiteral("info_label"));
        return info && info->text.startsWith(QLatin1String("4 out of 4"));
    });
    if (!t) {
        QStringList listed;
        if (const auto now = app->Probe())
            if (const Widget* list = now->Shown(QStringLiteral("listView")))
                for (const Item& item : list->items) listed << item.text;
        FAIL() << "the photos are not listed; the list holds: " << listed.join(QStringLiteral(", ")).toStdString()
               << app->Report().toStdString();
    }
    {
        // The photo page and its way back are drawn, no text cut.
        SCOPED_TRACE("create");
        const QRect main = MainRect(*t);
        const QImage page = SettledOnceDrawn(*t, main);
        Save(page, QStringLiteral("create"));
        ExpectFinished(*t, page, main, [&](const Widget& w) { return main.contains(w.rect); }, false);
        EXPECT_TRUE(t->ShownWithText(QString(), QStringLiteral("Dashboard"))) << "no way back to the dashboard is shown";
        // The photo grid takes the page's room, but for its sort bar above and buttons below.
        const Widget* grid = t->Shown(QStringLiteral("listView"));
        ASSERT_TRUE(grid);
        EXPECT_GT(grid->rect.height(), main.height() * 3 / 4) << "the grid is " << grid->rect.height() << " high";
        EXPECT_GT(grid->rect.width(), main.width() * 3 / 4) << "the grid is " << grid->rect.width() << " wide";
    }

    const int before = app->Log().size();
    const QImage page = Settled();
    ASSERT_TRUE(ClickText(QStringLiteral("Dashboard"))) << "no way back to the dashboard is shown" << app->Report().toStdString();
    {
        // Leaving drops the photos not yet uploaded: the workspace asks first, and Yes leaves.
        SCOPED_TRACE("stop prompt");
        const auto prompt = [](const Tree& tree) -> const Widget* {
            const auto found = tree.AllShown([](const Widget& w) {
                return w.window && w.cls.endsWith(QLatin1String("TaskDialog")) && !w.rect.isEmpty();
            });
            return found.isEmpty() ? nullptr : found.first();
        };
        t = Until([&](const Tree& tree) { return prompt(tree) && tree.ShownWithText(QString(), QStringLiteral("Yes")); });
        ASSERT_TRUE(t) << "leaving with photos does not ask" << app->Report().toStdString();
        const QRect box = prompt(*t)->rect;
        const QImage shown = SettledOnceChanged(box, page.copy(box), 8, 0.3);
        Save(shown, QStringLiteral("create-stop-prompt"));
        // A white card over the pale page: a fine tolerance tells them apart.
        EXPECT_GT(picture::Changed(page.copy(box), shown, 8), 0.3) << "the question is not drawn on the screen";
        EXPECT_GT(picture::Colours(shown, 64), 4) << "the question is drawn in one colour";
        ASSERT_TRUE(ClickText(QStringLiteral("Yes"))) << app->Report().toStdString();
    }
    ASSERT_TRUE(app->WaitForLog(QStringLiteral("Workspace shown: "), 60000, before));
    t = Until([](const Tree& tree) { return tree.Shown(QStringLiteral("browse_button")) != nullptr; });
    ASSERT_TRUE(t) << "the dashboard does not show" << app->Report().toStdString();
    EXPECT_EQ(MainRect(*t), size) << "the window changed its size";
    // Both menus at the top of the window, drawn.
    const QImage shell = x.Grab();
    for (const char* menu : {"File", "Help"}) {
        Item holder;
        const Item* item = MenuBarControl(*t, QLatin1String(menu), &holder);
        ASSERT_TRUE(item) << "the menu bar shows no " << menu;
        EXPECT_TRUE(size.contains(item->rect) && item->rect.top() < size.top() + 40)
            << menu << " is not at the top of the window";
        EXPECT_GT(picture::Colours(shell.copy(item->rect), 8), 1) << menu << " is not drawn";
    }
    ASSERT_TRUE(OpenMenu(QStringLiteral("Help")));
    EXPECT_TRUE(Until([](const Tree& tree) { return tree.ShownItem(QStringLiteral("About"), QStringLiteral("QMenu")); }, 20000))
        << "Help does not open its menu";
    Key(QStringLiteral("Escape"));
}

// The controls that issue pictures are taken of: each flyout of the left panel and the ring menu.
TEST_F(Journey, PanelsAndRingMenu)
{
    Start(true);
    ASSERT_TRUE(app->WaitForLog(QStringLiteral("Model loaded: "))) << app->Report().toStdString();
    auto t = Until([this](const Tree& tree) {
        return !CanvasRect(tree).isEmpty() && tree.AllShown([](const Widget& w) {
                   return w.path.startsWith(QLatin1String("veskaro/action panel/"));
               }).size() > 3;
    });
    ASSERT_TRUE(t) << "the editor shows no left panel" << app->Report().toStdString();
    const QRect main = MainRect(*t);
    // The window at rest has the model drawn: on a loaded machine the first frames come seconds
    // after the panel.
    ModelCanvas(*t);
    const QImage rest = SettledOnceDrawn(*t, main);
    Save(rest, QStringLiteral("editor"));
    // A picture on every button of the left panel; every control of the window draws something
    // and no label is cut.
    ExpectFinished(*t, rest, main, [](const Widget& w) { return w.path.startsWith(QLatin1String("veskaro/action panel/")); },
                   true);
    ExpectFinished(*t, rest, main, [&](const Widget& w) { return main.contains(w.rect); }, false);
    QRect panel;
    for (const Widget* w : t->AllShown([](const Widget& w) { return w.path == QLatin1String("veskaro/action panel"); }))
        panel |= w->rect;
    auto withoutPanel = [&](QImage picture) {
        QPainter(&picture).fillRect(panel.translated(-main.topLeft()), Qt::white);
        return picture;
    };
    QStringList names;
    for (const Widget* w : t->AllShown([](const Widget& w) {
             return w.path.startsWith(QLatin1String("veskaro/action panel/")) && w.cls.contains(QLatin1String("WithButtonMenu"));
         }))
        names << w->path.section(QLatin1Char('/'), -1);
    ASSERT_FALSE(names.isEmpty());
    QSet<QString> shownBefore;
    for (const Widget* w : t->AllShown([](const Widget&) { return true; }))
        shownBefore.insert(w->path + QLatin1Char('|') + w->cls);
    // The flyout's own controls: the widgets shown that were not shown before it opened.
    auto flyout = [&](const Widget& w) { return !shownBefore.contains(w.path + QLatin1Char('|') + w.cls) && main.contains(w.rect); };
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(ClickPath(QStringLiteral("action panel/") + name));
        // Open once a button of its own is shown and the window differs (the pressed button's
        // hover look alone changes the window before the click is taken, and the pointer on it
        // shows its tooltip, a new widget of no button, until the click opens the flyout).
        const auto now = Until(
            [&](const Tree& tree) {
                const auto shown = tree.AllShown(flyout);
                return std::any_of(shown.begin(), shown.end(), [&](const Widget* w) { return !ButtonArea(*w, main).isEmpty(); });
            },
            20000);
        EXPECT_TRUE(now) << "the flyout does not open";
        if (!now)
            continue;
        const QImage shown = SettledOnceDrawn(*now, main);
        EXPECT_GT(picture::Changed(rest, shown), 0.001) << "the flyout is not drawn";
        Save(shown, QStringLiteral("flyout-") + QString(name).replace(QLatin1Char(' '), QLatin1Char('-')));
        ExpectFinished(*now, shown, main, flyout, false);
        // Its button again closes it: the window is as before but for the panel's own buttons
        // (the one just pressed keeps its hover look).
        ASSERT_TRUE(ClickPath(QStringLiteral("action panel/") + name));
        x.MoveTo(EmptyCanvasSpot(*t));
        QImage closed;
        EXPECT_TRUE(Eventually(
            [&] {
                closed = x.Grab(MainRect(*t));
                return picture::Changed(withoutPanel(rest), withoutPanel(closed)) < 0.001;
            },
            20000, 300))
            << "the flyout does not close: " << picture::Changed(withoutPanel(rest), withoutPanel(closed))
            << " of the window differs, saved as "
            << Save(closed, QStringLiteral("flyout-closed-") + QString(name).replace(QLatin1Char(' '), QLatin1Char('-'))).toStdString();
    }
    // In the selection mode the right button opens the ring menu over the model: Space enters it
    // when the canvas's selection button does not show it on.
    Click(EmptyCanvasSpot(*t));
    ASSERT_TRUE(EnterSelection()) << "Space does not enter the selection";
    const QImage before = Settled(MainRect(*t));
    Click(CanvasRect(*t).center(), 3);
    QImage ring;
    EXPECT_TRUE(Eventually(
        [&] {
            ring = x.Grab(MainRect(*t));
            return picture::Changed(before, ring) > 0.001;
        },
        20000, 300))
        << "no ring menu" << app->Report().toStdString();
    Save(Settled(MainRect(*t)), QStringLiteral("ring-menu"));
    Key(QStringLiteral("Escape"));
}

// A run through the dashboard, the editor and back prints none of the known noise.
TEST_F(Journey, QuietOutput)
{
    Start(true);
    ASSERT_TRUE(app->WaitForLog(QStringLiteral("Model loaded: "))) << app->Report().toStdString();
    auto t = Until([this](const Tree& tree) { return !CanvasRect(tree).isEmpty(); });
    ASSERT_TRUE(t);
    Canvas(*t);
    const int before = app->Log().size();
    ASSERT_TRUE(ClickText(QStringLiteral("Dashboard")));
    ASSERT_TRUE(app->WaitForLog(QStringLiteral("Workspace shown: "), 60000, before));
    ASSERT_TRUE(Until([](const Tree& tree) { return tree.Shown(QStringLiteral("browse_button")) != nullptr; }));
    Settled();
    ASSERT_EQ(Close(), 0);
    const QString out = app->Output();
    for (const char* noise : kNoise) {
        const int at = out.indexOf(QLatin1String(noise));
        EXPECT_LT(at, 0) << "the output holds \"" << noise << "\": "
                         << out.mid(at, out.indexOf(QLatin1Char('\n'), at) - at).toStdString();
    }
    app.reset();
}

// The create workspace's "Local" button: rendered photos of a textured ball beside a cube,
// chosen in the file dialog, reconstructed on this computer; the package opens in the editor
// with its texture, and the OBJ exported from there is judged by open3d.
TEST_F(Journey, LocalReconstruction)
{
    if (!QFileInfo(QStringLiteral("/usr/bin/colmap")).isExecutable()) MW_SKIP_WITHOUT_JUDGE("/usr/bin/colmap");
    if (!QFile::exists(QStringLiteral("/usr/bin/python3"))) MW_SKIP_WITHOUT_JUDGE("/usr/bin/python3 with numpy and open3d");
    Start();
    // 24 views at 320 x 240 from the local engines' renderer, as JPEG photos.
    QStringList photos;
    {
        const QString views = app->Path(QStringLiteral("views"));
        const QString photoFolder = app->Path(QStringLiteral("photos"));
        ASSERT_TRUE(QDir().mkpath(views) && QDir().mkpath(photoFolder));
        QString out;
        ASSERT_EQ(RunJudge(QStringLiteral("/usr/bin/python3"),
                           {QStringLiteral(MW_SOURCE_DIR "/tests/engines/render_views.py"), views,
                            QStringLiteral("24"), QStringLiteral("320"), QStringLiteral("240")},
                           &out),
                  0)
            << "the views were not rendered: " << out.toStdString();
        for (const QString& view : QDir(views).entryList({QStringLiteral("view_*.ppm")}, QDir::Files, QDir::Name)) {
            const QString name = QFileInfo(view).completeBaseName() + QStringLiteral(".jpg");
            ASSERT_TRUE(QImage(QDir(views).filePath(view)).save(QDir(photoFolder).filePath(name), "JPG", 92));
            photos << name;
        }
        ASSERT_EQ(photos.size(), 24);
    }

    ASSERT_TRUE(ClickWidget(QStringLiteral("new_photo_project_button"))) << "no Photos tile" << app->Report().toStdString();
    ChoosePhotos(photos);
    ASSERT_FALSE(HasFatalFailure());

    // Create Model: the name, then "Local".
    ASSERT_TRUE(ClickWidget(QStringLiteral("create_model_toolbutton"))) << "no Create Model button" << app->Report().toStdString();
    ASSERT_TRUE(Until([](const Tree& tree) { return tree.Shown(QStringLiteral("local_reconstruct_button")) != nullptr; }))
        << "the create-model dialog offers no Local button" << app->Report().toStdString();
    ASSERT_TRUE(ClickWidget(QStringLiteral("modelname_lineedit")));
    Key(QStringLiteral("ctrl+a"));
    x.Type(QStringLiteral("Ball"));
    ASSERT_TRUE(Until(
        [](const Tree& tree) {
            const Widget* edit = tree.Shown(QStringLiteral("modelname_lineedit"));
            return edit && edit->text == QLatin1String("Ball");
        },
        20000))
        << "the model name is not taken" << app->Report().toStdString();
    const QImage page = Settled();
    ASSERT_TRUE(ClickWidget(QStringLiteral("local_reconstruct_button")));
    {
        // While it runs, the page is covered by the drawn in-progress dialog.
        SCOPED_TRACE("in progress");
        auto t = Until([](const Tree& tree) {
            return !tree.AllShown([](const Widget& w) {
                        return w.window && w.cls.endsWith(QLatin1String("LocalStitchingInProgressDialog")) && !w.rect.isEmpty();
                    }).isEmpty();
        });
        ASSERT_TRUE(t) << "no in-progress dialog" << app->Report().toStdString();
        const QRect box = t->AllShown([](const Widget& w) {
                               return w.window && w.cls.endsWith(QLatin1String("LocalStitchingInProgressDialog"));
                           }).first()->rect;
        // It keeps moving while it runs: the first grab that shows it.
        QImage shown;
        Eventually(
            [&] {
                shown = x.Grab(box);
                return picture::Changed(page.copy(box), shown, 8) > 0.1;
            },
            30000, 200);
        Save(shown, QStringLiteral("local-in-progress"));
        EXPECT_GT(picture::Changed(page.copy(box), shown, 8), 0.1) << "the in-progress dialog is not drawn";
    }
    {
        // Its text tells the share done ("Processing in progress ... 23%") and moves through
        // every long step of the engines: it once stood at 2 % through the calibration (a fifth
        // of the looks) and at 66 % through the surface (over half); moving, a reading holds
        // a look or two.
        SCOPED_TRACE("progress");
        ProgressSeen seen;
        const auto text = [](const Tree& tree) {
            const auto label = tree.AllShown([](const Widget& w) {
                return w.path.contains(QLatin1String("LocalStitchingInProgressDialog")) && w.path.endsWith(QLatin1String("/label"));
            });
            return label.isEmpty() ? QString() : label.first()->text;
        };
        ASSERT_TRUE(WatchProgress(text, [&](const Tree& tree) { return text(tree).isEmpty(); }, seen, 480000))
            << "the reconstruction does not end within 8 minutes: " << seen.looks.join(QStringLiteral(", ")).toStdString()
            << app->Report().toStdString();
        ExpectProgressMoves(seen, 0.2, 12, 15, "the reconstruction's progress");
    }

    // The package beside the photos, and the message that names it.
    const QString package = app->Path(QStringLiteral("photos/Ball.zvm"));
    ASSERT_TRUE(Written(package, 120000)) << "no package" << app->Report().toStdString();
    const auto message = [](const Tree& tree) -> const Widget* {
        const auto found = tree.AllShown([](const Widget& w) {
            return w.window && w.cls.endsWith(QLatin1String("TaskDialog")) && !w.rect.isEmpty();
        });
        return found.isEmpty() ? nullptr : found.first();
    };
    auto t = Until([&](const Tree& tree) { return message(tree) != nullptr; }, 120000);
    ASSERT_TRUE(t) << "no message at the end" << app->Report().toStdString();
    {
        SCOPED_TRACE("message");
        const QRect box = message(*t)->rect;
        const QImage shown = Settled(box);
        Save(shown, QStringLiteral("local-complete"));
        EXPECT_GT(picture::Colours(shown, 64), 4) << "the message is drawn in one colour";
        const auto buttons = t->AllShown([&](const Widget& w) {
            return w.cls.endsWith(QLatin1String("PushButton")) && !w.rect.isEmpty() && box.contains(w.rect);
        });
        ASSERT_FALSE(buttons.isEmpty()) << "the message has no button";
        const int before = app->Log().size();
        Click(Centre(buttons.first()->rect));
        ASSERT_TRUE(app->WaitForLog(QStringLiteral("Workspace shown: "), 60000, before))
            << "the workspace does not hand back to the dashboard" << app->Report().toStdString();
    }

    {
        // The package holds a mesh and the texture as a JPEG picture, as Python's zipfile reads it.
        QString listing;
        ASSERT_EQ(RunJudge(QStringLiteral("/usr/bin/python3"),
                           {QStringLiteral("-c"),
                            QStringLiteral("import sys, zipfile\n"
                                           "z = zipfile.ZipFile(sys.argv[1])\n"
                                           "print(sum(n.startswith('mesh/') for n in z.namelist()), "
                                           "sum(n.startswith('image/') and n.endswith('.jpg') and z.read(n)[:2] == b'\\xff\\xd8' "
                                           "for n in z.namelist()))\n"),
                            package},
                           &listing),
                  0)
            << "zipfile cannot read the package: " << listing.toStdString();
        EXPECT_EQ(listing.trimmed(), QStringLiteral("1 1")) << "meshes and JPEG pictures in the package";
    }

    // The package opens in the editor, textured.
    ASSERT_TRUE(ClickWidget(QStringLiteral("browse_button"))) << "the dashboard does not show" << app->Report().toStdString();
    ASSERT_TRUE(ChooseInFileDialog(package)) << "no file dialog answered" << app->Report().toStdString();
    ASSERT_TRUE(app->WaitForLog(QStringLiteral("Model loaded: ") + package)) << app->Report().toStdString();
    t = Until([this](const Tree& tree) { return !CanvasRect(tree).isEmpty(); });
    ASSERT_TRUE(t) << "the editor shows no canvas" << app->Report().toStdString();
    const QImage canvas = ModelCanvas(*t);
    Save(canvas, QStringLiteral("local-editor"));
    const QImage mask = picture::ModelMask(canvas);
    EXPECT_GT(picture::Count(mask), canvas.width() * canvas.height() / 50) << "no model pixels on the canvas";
    {
        // The noise texture: many colours where the model lies, not the shades of one.
        const QRect bounds = picture::Bounds(mask);
        EXPECT_GT(picture::Colours(canvas.copy(bounds), 4096), 1000) << "the model is not textured";
        // A face seen from behind is drawn in the one colour of a surface's inside (0.38, 0.30,
        // 0.22): only where a hole lets it show, not over a whole object turned inside out.
        int inside = 0;
        const QImage shown = canvas.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QRgb c = shown.pixel(x, y);
                inside += mask.pixelColor(x, y).value() > 0 && std::abs(qRed(c) - 97) <= 2 &&
                          std::abs(qGreen(c) - 76) <= 2 && std::abs(qBlue(c) - 56) <= 2;
            }
        EXPECT_LT(inside, picture::Count(mask) / 20) << "the model shows its inside";
    }
    {
        // The surface closes over the sides the photos saw: no background shows through it there.
        // The photos look at the objects from 10 degrees below to 35 degrees above them: the
        // ball's underside, which the first view (level with the objects) shows at its lower rim,
        // is seen obliquely at most (no two photos within 60 degrees of its normal) and is left
        // open, as a surface is only where the photos saw one. So the holes are judged in the
        // view from 35 degrees above, as the highest photos look (a drag of the orbit button, the
        // right one, over the canvas's height turns the view a full turn).
        SCOPED_TRACE("from above");
        const QRect area = CanvasRect(*t);
        x.Drag(area.center(), area.center() + QPoint(0, area.height() * 35 / 360), 3);
        SettledOnceChanged(area, canvas, 16, 0.01);
        const auto now = app->Probe();
        ASSERT_TRUE(now) << "the program does not answer" << app->Report().toStdString();
        const QImage above = Canvas(*now);
        Save(above, QStringLiteral("local-editor-above"));
        const QImage seen = picture::ModelMask(above);
        // From above the cube shows its top: the objects stand taller for their width.
        const QRect level = picture::Bounds(mask), high = picture::Bounds(seen);
        EXPECT_GT(double(high.height()) / high.width(), 1.1 * level.height() / level.width()) << "the view does not look from above";
        EXPECT_LT(picture::Enclosed(seen), picture::Count(seen) / 500) << "the model shows holes";
        std::cout << "[ measured ] background through the model: " << picture::Enclosed(mask) << " pixels level with it, "
                  << picture::Enclosed(seen) << " from above (" << picture::Count(seen) << " model pixels)\n";
    }

    // A textured model is exported into a folder of its own made inside the folder chosen.
    const QString folder = app->Path(QStringLiteral("export"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(ClickPath(QStringLiteral("action panel/export"))) << "no Export button";
    ASSERT_TRUE(ClickPath(QStringLiteral("Export 3D model"), QStringLiteral("Export 3D model")));
    ASSERT_TRUE(ClickPath(QStringLiteral("FlyoutBase/apply_button"))) << "no Export button in the flyout";
    if (!ChooseInFileDialog(folder)) {
        Save(x.Grab(), QStringLiteral("local-export-failed"));
        FAIL() << "no folder dialog answered" << app->Report().toStdString();
    }
    QString exported;
    ASSERT_TRUE(Eventually(
        [&] {
            QDirIterator it(folder, {QStringLiteral("*.obj")}, QDir::Files, QDirIterator::Subdirectories);
            exported = it.hasNext() ? it.next() : QString();
            return !exported.isEmpty();
        },
        120000, 500))
        << "no OBJ exported into " << folder.toStdString() << app->Report().toStdString();
    ASSERT_TRUE(Written(exported)) << app->Report().toStdString();
    // The material names a picture beside the file, which open3d reads with the mesh.
    ASSERT_TRUE(Eventually([&] { return !QFileInfo(exported).dir().entryList({QStringLiteral("*.mtl")}, QDir::Files).isEmpty(); },
                           60000, 500))
        << "the export has no material: " << QFileInfo(exported).dir().entryList().join(QLatin1Char(' ')).toStdString();
    // Faces with texture coordinates; the two objects side by side make the bounds along the
    // vertices' principal axes about twice as long as they are wide and deep (3.95 : 2 : 2),
    // whatever the scale. (open3d's own oriented box is a minimal-volume search that turns
    // from one run to the next on the same shape.)
    const QString script = QStringLiteral(
        "import sys, numpy as np, open3d as o3d\n"
        "m = o3d.io.read_triangle_mesh(sys.argv[1])\n"
        "v = np.asarray(m.vertices) - np.asarray(m.vertices).mean(0)\n"
        "axes = np.linalg.eigh(np.cov(v.T))[1]\n"
        "p = v @ axes\n"
        "e = sorted(p.max(0) - p.min(0))\n"
        "t = [x for x in m.textures if not x.is_empty()]\n"
        "print(len(m.triangles), int(m.has_triangle_uvs() and len(t) > 0), e[2] / e[1], e[1] / e[0])\n");
    QString out;
    ASSERT_EQ(RunJudge(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, exported}, &out), 0)
        << "open3d cannot read the export: " << out.toStdString();
    const QStringList f = out.trimmed().split(QLatin1Char('\n')).last().split(QLatin1Char(' '));
    ASSERT_EQ(f.size(), 4) << out.toStdString();
    EXPECT_GT(f[0].toInt(), 1000) << "too few faces";
    EXPECT_EQ(f[1].toInt(), 1) << "the export has no texture coordinates or no picture that open3d reads: "
                               << QFileInfo(exported).dir().entryList().join(QLatin1Char(' ')).toStdString();
    EXPECT_GT(f[2].toDouble(), 1.5) << "the mesh is not longer than it is wide: " << out.toStdString();
    EXPECT_LT(f[2].toDouble(), 2.6) << "the mesh is not longer than it is wide: " << out.toStdString();
    EXPECT_LT(f[3].toDouble(), 1.4) << "the mesh is not about as wide as it is deep: " << out.toStdString();
}

namespace {

// A package's facts as outside programs see them: its time and size, a digest of its bytes and
// the names zipfile lists in it; empty when it cannot be read.
QString PackageFacts(const QString& path)
{
    const QString script = QStringLiteral(
        "import sys, os, hashlib, zipfile\n"
        "p = sys.argv[1]\n"
        "s = os.stat(p)\n"
        "names = sorted(zipfile.ZipFile(p).namelist())\n"
        "print(s.st_mtime_ns, s.st_size, hashlib.sha256(open(p, 'rb').read()).hexdigest(), ' '.join(names))\n");
    QString out;
    if (RunJudge(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path}, &out) != 0) return QString();
    return out.trimmed().split(QLatin1Char('\n')).last();
}

} // namespace

// Starts on the sample, deletes a window selection over its middle and waits for the title to
// name the package with the mark of unsaved changes; the package's path.
#define MW_OPEN_SAMPLE_AND_EDIT(package)                                                                                   \
    Start(true);                                                                                                           \
    ASSERT_TRUE(app->WaitForLog(QStringLiteral("Model loaded: "))) << app->Report().toStdString();                        \
    const QString package = app->Path(QStringLiteral("sample.zvm"));                                                       \
    {                                                                                                                      \
        auto t = Until([this](const Tree& tree) { return !CanvasRect(tree).isEmpty(); });                                  \
        ASSERT_TRUE(t) << "the editor shows no canvas" << app->Report().toStdString();                                     \
        const QImage start = ModelCanvas(*t);                                                                              \
        const QRect model = picture::Bounds(picture::ModelMask(start)).translated(CanvasRect(*t).topLeft());               \
        ASSERT_GT(model.width(), 40) << "the sample is not shown";                                                         \
        ASSERT_TRUE(Written(package)) << "no package beside the sample";                                                   \
        const auto titled = [](const QString& mark) {                                                                      \
            return [mark](const Tree& tree) {                                                                              \
                const Widget* w = tree.Shown(QStringLiteral("veskaro"));                                                   \
                return w && w->text.startsWith(QLatin1String("sample.zvm") + mark);                                        \
            };                                                                                                             \
        };                                                                                                                 \
        EXPECT_TRUE(Until(titled(QStringLiteral(" ")), 20000)) << "the title does not name the model";                     \
        Click(EmptyCanvasSpot(*t));                                                                                      \
        ASSERT_TRUE(EnterSelection()) << "no selection mode";                                                              \
        const int r = model.width() / 5;                                                                                   \
        x.Drag(model.center() - QPoint(r, r), model.center() + QPoint(r, r));                                             \
        Key(QStringLiteral("Delete"));                                                                                   \
        ASSERT_TRUE(Until(titled(QStringLiteral("*")), 30000))                                                             \
            << "the title does not mark the deletion unsaved" << app->Report().toStdString();                              \
    }

// The save question: its shown button of that text (Cancel, Don't Save, Save), polled for.
#define MW_SAVE_QUESTION_BUTTON(text) SettledPlace([](const Tree& tree) { return tree.ShownWithText(QString(), QStringLiteral(text)); }, 30000)

// 1. File > Close of a changed model asks; Cancel keeps it, Don't Save closes it and leaves the
// package as it was.
TEST_F(Journey, CloseAsksBeforeLosingChanges)
{
    if (!QFile::exists(QStringLiteral("/usr/bin/python3"))) MW_SKIP_WITHOUT_JUDGE("/usr/bin/python3");
    MW_OPEN_SAMPLE_AND_EDIT(package);
    const QString before = PackageFacts(package);
    ASSERT_FALSE(before.isEmpty()) << "zipfile cannot read the package";

    ASSERT_TRUE(OpenMenu(QStringLiteral("File"))) << app->Report().toStdString();
    ASSERT_TRUE(ClickItem(QStringLiteral("Close"), QStringLiteral("QMenu"))) << "no File > Close" << app->Report().toStdString();
    auto cancel = MW_SAVE_QUESTION_BUTTON("Cancel");
    ASSERT_TRUE(cancel) << "File > Close does not ask about the unsaved changes" << app->Report().toStdString();
    ASSERT_TRUE(Until([](const Tree& tree) { return tree.ShownWithText(QString(), QStringLiteral("Don't Save")) != nullptr; }, 5000));
    Save(x.Grab(), QStringLiteral("close-question"));
    Click(*cancel);
    ASSERT_TRUE(Until([](const Tree& tree) { return tree.ShownWithText(QString(), QStringLiteral("Don't Save")) == nullptr; }));
    // Cancel keeps the changed model in the editor.
    auto t = Until([this](const Tree& tree) { return !CanvasRect(tree).isEmpty(); }, 10000);
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->Shown(QStringLiteral("veskaro"))->text.startsWith(QLatin1String("sample.zvm*"))) << "Cancel lost the changes";
    EXPECT_EQ(t->Shown(QStringLiteral("browse_button")), nullptr) << "Cancel closed the model";

    ASSERT_TRUE(OpenMenu(QStringLiteral("File")));
    ASSERT_TRUE(ClickItem(QStringLiteral("Close"), QStringLiteral("QMenu")));
    const auto dontSave = MW_SAVE_QUESTION_BUTTON("Don't Save");
    ASSERT_TRUE(dontSave) << "the second File > Close does not ask" << app->Report().toStdString();
    Click(*dontSave);
    ASSERT_TRUE(Until([](const Tree& tree) { return tree.Shown(QStringLiteral("browse_button")) != nullptr; }))
        << "Don't Save does not close the model" << app->Report().toStdString();
    Settled();
    EXPECT_EQ(PackageFacts(package).toStdString(), before.toStdString()) << "Don't Save changed the package";
    // Nothing is left to ask about.
    ASSERT_EQ(Close(), 0);
    EXPECT_EQ(PackageFacts(package).toStdString(), before.toStdString()) << "quitting changed the package";
    app.reset();
}

// 3. "Don't Save" writes nothing: neither when another model is opened over the changed one nor
// when the program is asked to end (SIGTERM) with changes.
TEST_F(Journey, DontSaveWritesNothing)
{
    if (!QFile::exists(QStringLiteral("/usr/bin/python3"))) MW_SKIP_WITHOUT_JUDGE("/usr/bin/python3");
    MW_OPEN_SAMPLE_AND_EDIT(package);
    const QString before = PackageFacts(package);
    ASSERT_FALSE(before.isEmpty()) << "zipfile cannot read the package";

    // The deletion can be undone.
    const auto undoEnabled = [](bool enabled) {
        return [enabled](const Tree& tree) {
            const Widget* undo = tree.Shown(QStringLiteral("Undo"));
            return undo && undo->enabled == enabled;
        };
    };
    ASSERT_TRUE(Until(undoEnabled(true), 20000)) << "no enabled Undo button after the deletion" << app->Report().toStdString();

    const QString second = app->Path(QStringLiteral("bar.obj"));
    WriteBox(second, 100, 8, 8);
    const int logged = app->Log().size();
    ASSERT_TRUE(OpenMenu(QStringLiteral("File")));
    ASSERT_TRUE(ClickItem(QStringLiteral("Open"), QStringLiteral("QMenu"))) << "no File > Open" << app->Report().toStdString();
    ASSERT_TRUE(ChooseInFileDialog(second)) << "no file dialog answered" << app->Report().toStdString();
    const auto dontSave = MW_SAVE_QUESTION_BUTTON("Don't Save");
    ASSERT_TRUE(dontSave) << "opening another model does not ask" << app->Report().toStdString();
    Click(*dontSave);
    ASSERT_TRUE(app->WaitForLog(QStringLiteral("Model loaded: ") + app->Path(QStringLiteral("bar.zvm")), 120000, logged))
        << app->Report().toStdString();
    Settled();
    EXPECT_EQ(PackageFacts(package).toStdString(), before.toStdString()) << "Don't Save before opening another model changed the package";
    // The steps of the sample do not carry over to the bar.
    EXPECT_TRUE(Until(undoEnabled(false), 10000)) << "Undo is enabled on the model just opened";
    if (const auto now = app->Probe())
        if (const Widget* redo = now->Shown(QStringLiteral("Redo"))) EXPECT_FALSE(redo->enabled) << "Redo is enabled on the model just opened";

    // The bar changed too, then the program is asked to end: Don't Save leaves its package alone.
    const QString bar = app->Path(QStringLiteral("bar.zvm"));
    ASSERT_TRUE(Written(bar));
    auto t = Until([this](const Tree& tree) { return !CanvasRect(tree).isEmpty(); });
    ASSERT_TRUE(t);
    const QImage shown = CanvasOnceShown(*t, [](int pixels) { return pixels > 0; });
    const QRect model = picture::Bounds(picture::ModelMask(shown)).translated(CanvasRect(*t).topLeft());
    Click(EmptyCanvasSpot(*t));
    ASSERT_TRUE(EnterSelection()) << "no selection mode";
    x.Drag(model.topLeft() - QPoint(20, 20), model.bottomRight() + QPoint(20, 20));
    Key(QStringLiteral("Delete"));
    ASSERT_TRUE(Until([](const Tree& tree) {
        const Widget* w = tree.Shown(QStringLiteral("veskaro"));
        return w && w->text.startsWith(QLatin1String("bar.zvm*"));
    })) << "the bar's deletion is not marked unsaved" << app->Report().toStdString();
    const QString barBefore = PackageFacts(bar);
    ASSERT_FALSE(barBefore.isEmpty());
    app->Terminate();
    const auto ended = MW_SAVE_QUESTION_BUTTON("Don't Save");
    ASSERT_TRUE(ended) << "ending the program does not ask" << app->Report().toStdString();
    Click(*ended);
    EXPECT_EQ(app->Finished(60000).value_or(-1), 0) << app->Report().toStdString();
    EXPECT_EQ(PackageFacts(bar).toStdString(), barBefore.toStdString()) << "Don't Save on quitting changed the package";
    EXPECT_EQ(PackageFacts(package).toStdString(), before.toStdString());
    app.reset();
}

// 2. The recent list names the package after a save, keeps it across a restart, shows its
// folder and opens it directly; a file that does not open leaves the list.
TEST_F(Journey, RecentListNamesTheSavedPackage)
{
    if (!QFile::exists(QStringLiteral("/usr/bin/python3"))) MW_SKIP_WITHOUT_JUDGE("/usr/bin/python3");
    MW_OPEN_SAMPLE_AND_EDIT(package);
    const QString opened = PackageFacts(package);
    ASSERT_TRUE(OpenMenu(QStringLiteral("File")));
    ASSERT_TRUE(ClickItem(QStringLiteral("Save"), QStringLiteral("QMenu"))) << "no File > Save";
    ASSERT_TRUE(Until([](const Tree& tree) {
        const Widget* w = tree.Shown(QStringLiteral("veskaro"));
        return w && w->text.startsWith(QLatin1String("sample.zvm "));
    })) << "the saved model is still marked unsaved" << app->Report().toStdString();
    ASSERT_TRUE(Eventually([&] { return PackageFacts(package) != opened; }, 60000, 500)) << "File > Save wrote nothing";
    ASSERT_TRUE(Written(package));
    const QString saved = PackageFacts(package);
    EXPECT_EQ(RecentSettings(app->Folder()).join(QLatin1Char(',')).toStdString(), package.toStdString()) << "the settings' recent list after the save";
    ASSERT_EQ(Close(), 0) << "a saved model still asks";

    // A restart lists the package, under its folder's name.
    ASSERT_TRUE(app->Start());
    ASSERT_TRUE(app->WaitForLog(QStringLiteral("Main window shown"), 120000, 0));
    const QString shownName = QFileInfo(app->Folder()).fileName() + QStringLiteral("/sample.zvm");
    const auto tile = [&](const Tree& tree) -> const Item* {
        const Widget* list = tree.Shown(QStringLiteral("recentFilesListView"));
        if (!list) return nullptr;
        for (const Item& item : list->items)
            if (item.text == shownName && item.visible && !item.rect.isEmpty()) return &item;
        return nullptr;
    };
    const auto at = SettledPlace(tile, 60000);
    if (!at) {
        QStringList listed;
        if (const auto now = app->Probe())
            if (const Widget* list = now->Shown(QStringLiteral("recentFilesListView")))
                for (const Item& item : list->items) listed << item.text;
        FAIL() << "the dashboard does not list " << shownName.toStdString() << "; it lists: "
               << listed.join(QStringLiteral(", ")).toStdString() << app->Report().toStdString();
    }
    Save(x.Grab(), QStringLiteral("recent-after-restart"));
    // The tile opens the package itself: no conversion, no question, nothing written.
    const int logged = app->Log().size();
    Click(*at);
    ASSERT_TRUE(app->WaitForLog(QStringLiteral("Model loaded: ") + package, 120000, logged)) << app->Report().toStdString();
    const auto now = app->Probe();
    ASSERT_TRUE(now);
    EXPECT_EQ(now->ShownWithText(QString(), QStringLiteral("Overwrite")), nullptr) << "the package is offered for reconversion";
    Settled();
    EXPECT_EQ(PackageFacts(package).toStdString(), saved.toStdString()) << "opening the package from the list changed it";

    // Opening it again from the menu says why nothing changes.
    ASSERT_TRUE(OpenMenu(QStringLiteral("File")));
    ASSERT_TRUE(ClickItem(QStringLiteral("Open"), QStringLiteral("QMenu"))) << "no File > Open" << app->Report().toStdString();
    ASSERT_TRUE(ChooseInFileDialog(package)) << "no file dialog answered" << app->Report().toStdString();
    EXPECT_TRUE(Until([](const Tree& tree) {
        const Widget* status = tree.Shown(QStringLiteral("status"));
        return status && status->text == QLatin1String("sample.zvm is already open.");
    }, 20000)) << "opening the open model again says nothing" << app->Report().toStdString();

    // A file that does not open is dropped from the list.
    const QString broken = app->Path(QStringLiteral("broken.stl"));
    {
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a mesh\n");
    }
    const int before = app->Log().size();
    ASSERT_TRUE(OpenMenu(QStringLiteral("File")));
    ASSERT_TRUE(ClickItem(QStringLiteral("Open"), QStringLiteral("QMenu"))) << "no File > Open" << app->Report().toStdString();
    ASSERT_TRUE(ChooseInFileDialog(broken)) << "no file dialog answered" << app->Report().toStdString();
    EXPECT_TRUE(Eventually([&] {
        const QStringList log = app->Log().mid(before);
        return std::any_of(log.cbegin(), log.cend(), [](const QString& l) { return l.contains(QLatin1String("broken.stl")); }) &&
               !RecentSettings(app->Folder()).contains(broken) && RecentSettings(app->Folder()).value(0) == package;
    }, 120000, 500))
        << "the recent list after a failed open: " << RecentSettings(app->Folder()).join(QStringLiteral(", ")).toStdString();
    for (int i = 0; i < 3; ++i) {
        const auto shown = app->Probe();
        const Widget* ok = shown ? shown->ShownWithText(QString(), QStringLiteral("OK")) : nullptr;
        if (!ok) break;
        Click(Centre(ok->rect));
        Until([](const Tree& tree) { return tree.ShownWithText(QString(), QStringLiteral("OK")) == nullptr; }, 5000);
    }
}

// Item: the print workspace prints the model at its own size. A 30 x 20 x 15 mm box goes to the
// generic resin printer (0.05 mm a pixel); the job's slices, read by open3d, show a footprint
// and a height of the box's own millimetres.
TEST_F(Journey, PrintsAtItsSize)
{
    app = std::make_unique<Application>();
    const QString box = app->Path(QStringLiteral("box.obj"));
    WriteBox(box, 30, 20, 15);
    ASSERT_TRUE(app->Start({box}));
    ASSERT_TRUE(app->WaitForLog(QStringLiteral("Model loaded: "))) << app->Report().toStdString();
    ASSERT_TRUE(EnterPrintWorkspace());

    const QString job = app->Path(QStringLiteral("job.tar.gz"));
    PrintOnTheGenericPrinter(job);
    if (HasFatalFailure())
        return;

    if (!QFile::exists(QStringLiteral("/usr/bin/python3"))) {
        mwtest::NoteMissingJudge("/usr/bin/python3");
        return;
    }
    // The slices' lit pixels at 0.05 mm: the widest footprint, and the layers that hold any,
    // times the job's layer thickness.
    std::array<double, 3> sizes;
    double layer = 0;
    ASSERT_TRUE(PrintedSize(job, sizes, layer));
    const double expected[3] = {15, 20, 30};
    // Within half a millimetre and a layer (the slicer's voxel grid); 17 % larger is 2.6 to 5.3 mm.
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(sizes[std::size_t(i)], expected[i], 0.5 + layer)
            << "the print is not the box's size: " << sizes[0] << " " << sizes[1] << " " << sizes[2];
}

// Item: the mesh report's volume of a closed 12-triangle 30 x 20 x 15 mm box is its exact
// 9,000 mm³, as the report shows it.
TEST_F(Journey, MeshReportVolume)
{
    app = std::make_unique<Application>();
    const QString box = app->Path(QStringLiteral("box.obj"));
    WriteBox(box, 30, 20, 15);
    ASSERT_TRUE(app->Start({box}));
    ASSERT_TRUE(app->WaitForLog(QStringLiteral("Model loaded: "))) << app->Report().toStdString();
    ASSERT_TRUE(Until([this](const Tree& tree) { return !CanvasRect(tree).isEmpty(); }));
    ASSERT_TRUE(ClickPath(QStringLiteral("action panel/analyze"))) << "no analysis group" << app->Report().toStdString();
    ASSERT_TRUE(ClickPath(QStringLiteral("/mesh report"))) << "no mesh report button" << app->Report().toStdString();
    QString shown;
    const auto t = Until([&](const Tree& tree) {
        const auto labels = tree.AllShown([](const Widget& w) { return w.path.endsWith(QLatin1String("volume_value_label")); });
        if (labels.isEmpty()) return false;
        shown = labels.first()->text;
        return !shown.isEmpty() && !shown.startsWith(QLatin1String("Calculating"));
    }, 120000);
    ASSERT_TRUE(t) << "no volume shown: \"" << shown.toStdString() << "\"" << app->Report().toStdString();
    EXPECT_EQ(shown.section(QLatin1Char(' '), 0, 0).remove(QLatin1Char(',')).toStdString(), "9000.000") << shown.toStdString();
}

// Item: "Re-triangulate selected mesh" keeps the surface. A window selection over most of a
// sphere, the button, then the exported OBJ beside the input, by open3d: the same area within
// one percent and every vertex within half a percent of the radius of the input's surface.
TEST_F(Journey, RetriangulateKeepsTheSurface)
{
    app = std::make_unique<Application>();
    const QString ball = app->Path(QStringLiteral("ball.obj"));
    WriteSphere(ball, 50, 12, 24);
    auto t = StartInEditor(ball);
    ASSERT_TRUE(t);
    const QRect canvas = CanvasRect(*t);
    const QRect model = picture::Bounds(picture::ModelMask(ModelCanvas(*t))).translated(canvas.topLeft());
    ASSERT_GT(model.width(), 40) << "the sphere is not shown";
    Click(EmptyCanvasSpot(*t));
    ASSERT_TRUE(EnterSelection()) << "no selection mode";
    const QPoint c = model.center();
    const int r = int(model.width() * 0.4);
    x.Drag(c - QPoint(r, r), c + QPoint(r, r));
    ASSERT_TRUE(ClickPath(QStringLiteral("action panel/selection based topo actions")))
        << "no topology group" << app->Report().toStdString();
    ASSERT_TRUE(ClickPath(QStringLiteral("/retriangulate"))) << "no re-triangulate button" << app->Report().toStdString();
    // While the edit runs the left panel's buttons are disabled and take no click: the export
    // waits for its end, Undo and the panel's Export button enabled.
    ASSERT_TRUE(Until(
        [](const Tree& tree) {
            const Widget* undo = tree.Shown(QStringLiteral("Undo"));
            const auto panel = tree.AllShown([](const Widget& w) { return w.path.endsWith(QLatin1String("action panel/export")); });
            return undo && undo->enabled && !panel.isEmpty() && panel.first()->enabled;
        },
        120000))
        << "the re-triangulation does not end" << app->Report().toStdString();
    if (!QFile::exists(QStringLiteral("/usr/bin/python3"))) {
        mwtest::NoteMissingJudge("/usr/bin/python3 with open3d");
        return;
    }
    // Moved vertices (none until the edit has been made), the area ratio and the largest
    // distance of a vertex from the input's surface.
    const QString script = QStringLiteral(
        "import sys, numpy as np, open3d as o3d\n"
        "a = o3d.io.read_triangle_mesh(sys.argv[1]); b = o3d.io.read_triangle_mesh(sys.argv[2])\n"
        "va = np.asarray(a.vertices); vb = np.asarray(b.vertices)\n"
        "tree = o3d.geometry.KDTreeFlann(a)\n"
        "moved = sum(1 for p in vb if np.sqrt(tree.search_knn_vector_3d(p, 1)[2][0]) > 1e-3)\n"
        "s = o3d.t.geometry.RaycastingScene(); s.add_triangles(o3d.t.geometry.TriangleMesh.from_legacy(a))\n"
        "d = s.compute_distance(o3d.core.Tensor(vb.astype(np.float32))).numpy()\n"
        "print(moved, b.get_surface_area() / a.get_surface_area(), float(d.max()))\n");
    QStringList f;
    QString out;
    for (int attempt = 0; attempt < 6; ++attempt) {
        const QString exported = app->Path(QStringLiteral("after-%1.obj").arg(attempt));
        const QString failed = Export(QStringLiteral("Export 3D model"), exported);
        ASSERT_TRUE(failed.isEmpty()) << "OBJ export: " << failed.toStdString() << app->Report().toStdString();
        ASSERT_EQ(RunJudge(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, ball, exported}, &out), 0)
            << "open3d cannot read the export: " << out.toStdString();
        f = out.trimmed().split(QLatin1Char('\n')).last().split(QLatin1Char(' '));
        if (f.size() == 3 && f[0].toInt() > 0) break;
    }
    ASSERT_EQ(f.size(), 3) << out.toStdString();
    ASSERT_GT(f[0].toInt(), 0) << "the re-triangulation moved no vertex";
    EXPECT_NEAR(f[1].toDouble(), 1.0, 0.01) << "the area changed: " << out.toStdString();
    EXPECT_LT(f[2].toDouble(), 0.25) << "vertices left the surface: " << out.toStdString();
}

// Keyboard after loading: the canvas holds the keyboard as soon as the model is shown (O, the
// projection key, works with no click first), and Ctrl+Z works right after a tool (an export)
// closes, with no click on the canvas between.
TEST_F(Journey, KeysAfterLoading)
{
    app = std::make_unique<Application>();
    const QString ball = app->Path(QStringLiteral("ball.obj"));
    WriteSphere(ball, 50, 12, 24);
    // Opened from the dashboard, as a new user does.
    ASSERT_TRUE(app->Start());
    ASSERT_TRUE(app->WaitForLog(QStringLiteral("Main window shown"), 120000)) << "no window" << app->Report().toStdString();
    ASSERT_TRUE(ClickWidget(QStringLiteral("browse_button"), 60000)) << "no \"Load a model\" button" << app->Report().toStdString();
    ASSERT_TRUE(ChooseInFileDialog(ball)) << "no file dialog answered" << app->Report().toStdString();
    ASSERT_TRUE(app->WaitForLog(QStringLiteral("Model loaded: "))) << app->Report().toStdString();
    auto t = Until([this](const Tree& tree) { return !CanvasRect(tree).isEmpty(); });
    ASSERT_TRUE(t) << "the editor shows no canvas" << app->Report().toStdString();
    const QImage start = ModelCanvas(*t);
    const QRect canvas = CanvasRect(*t);
    const QRect model = picture::Bounds(picture::ModelMask(start)).translated(canvas.topLeft());
    ASSERT_GT(model.width(), 40) << "the sphere is not shown";

    // The pointer rests over the window, as a user's does; no click.
    x.MoveTo(EmptyCanvasSpot(*t));
    Key(QStringLiteral("o"));
    QImage after;
    const bool projected = Eventually(
        [&] {
            after = Canvas(*t);
            return picture::Changed(start, after) > 0.0005;
        },
        30000, 400);
    Save(after, QStringLiteral("keys-projection"));
    ASSERT_TRUE(projected) << "a key right after loading does not reach the canvas";
    const QImage ortho = Canvas(*t);
    Key(QStringLiteral("o"));
    ASSERT_TRUE(Eventually([&] { return picture::Changed(ortho, Canvas(*t)) > 0.0005; }, 30000, 400))
        << "the second O does not change the projection back";
    // The picture the later steps are compared with.
    const QImage shownNow = Canvas(*t);

    // The selection it opens in shows on its button; Space leaves it and comes back to it.
    const auto selecting = [](const Tree& tree) {
        const Widget* button = tree.Shown(QStringLiteral("selection_tools"));
        return button ? int(button->checked) : -1;
    };
    ASSERT_TRUE(Until([&](const Tree& tree) { return selecting(tree) == 1; }, 20000))
        << "the selection the canvas opens in is not shown on its button";
    Key(QStringLiteral("space"));
    EXPECT_TRUE(Until([&](const Tree& tree) { return selecting(tree) == 0; }, 20000)) << "Space does not leave the selection";
    Key(QStringLiteral("space"));
    ASSERT_TRUE(Until([&](const Tree& tree) { return selecting(tree) == 1; }, 20000)) << "Space does not select again";

    const QPoint c = model.center();
    const int r = model.width() / 5;
    x.Drag(c - QPoint(r, r), c + QPoint(r, r));
    Key(QStringLiteral("Delete"));
    const QImage holed = SettledOnceChanged(canvas, shownNow, 16, 0.0005);
    ASSERT_GT(picture::Changed(shownNow, holed), 0.0005) << "Delete after a window selection changes nothing";
    const QString failed = Export(QStringLiteral("Export 3D model"), app->Path(QStringLiteral("holed.obj")));
    ASSERT_TRUE(failed.isEmpty()) << "OBJ export: " << failed.toStdString() << app->Report().toStdString();
    // Back on the canvas without a click: the pointer goes where it was, the keys to the canvas.
    x.MoveTo(EmptyCanvasSpot(*t));
    Key(QStringLiteral("ctrl+z"));
    const bool undone = Eventually(
        [&] {
            after = Canvas(*t);
            return picture::Changed(shownNow, after) < 0.002;
        },
        30000, 400);
    Save(after, QStringLiteral("keys-undone-after-export"));
    EXPECT_TRUE(undone) << "Ctrl+Z right after the export does not reach the canvas";
    const auto now = app->Probe();
    ASSERT_TRUE(now);
    EXPECT_EQ(selecting(*now), 1) << "the export left the selection";
}

namespace {
// Triangles of a mesh file, counted by open3d; -1 when it cannot be read.
int Triangles(const QString& path)
{
    const QString script = QStringLiteral(
        "import sys, open3d as o3d\n"
        "m = o3d.io.read_triangle_mesh(sys.argv[1])\n"
        "print(len(m.triangles))\n");
    return PythonCount(script, path);
}
} // namespace

// A window selection over the whole sphere takes the faces the user sees: Delete leaves the far
// half (judged in the exported OBJ by open3d). "Select through" is a button beside the
// selection modes; with it the same window takes every face.
TEST_F(Journey, WindowSelectsWhatIsSeen)
{
    app = std::make_unique<Application>();
    const QString ball = app->Path(QStringLiteral("ball.obj"));
    WriteSphere(ball, 50, 12, 24);
    const int faces = 24 + 10 * 48 + 24;
    auto t = StartInEditor(ball);
    ASSERT_TRUE(t);
    const QRect canvas = CanvasRect(*t);
    const Tree first = *t;
    // The canvas at rest: on a loaded machine a frame of the camera's fit can outlast the wait
    // between two grabs, so two pictures at rest in a row must agree.
    QImage start = ModelCanvas(*t);
    Eventually(
        [&] {
            const QImage again = Canvas(*t);
            const bool same = again == start;
            start = again;
            return same;
        },
        30000, 0);
    const int shown = picture::Count(picture::ModelMask(start));
    const QRect model = picture::Bounds(picture::ModelMask(start)).translated(canvas.topLeft());
    ASSERT_GT(model.width(), 40) << "the sphere is not shown";
    // The sphere only, not its ground shadow below.
    const QRect window(model.center() - QPoint(model.width() / 2 + 8, model.width() / 2 + 8),
                       QSize(model.width() + 16, model.width() + 16));

    Click(EmptyCanvasSpot(*t));
    x.Drag(window.topLeft(), window.bottomRight());
    Key(QStringLiteral("Delete"));
    QImage after = SettledOnceChanged(canvas, start, 16, 0.0005);
    Save(after, QStringLiteral("window-visible-deleted"));
    const QString exported = app->Path(QStringLiteral("visible.obj"));
    const QString failed = Export(QStringLiteral("Export 3D model"), exported);
    ASSERT_TRUE(failed.isEmpty()) << "OBJ export: " << failed.toStdString() << app->Report().toStdString();
    if (!QFile::exists(QStringLiteral("/usr/bin/python3"))) {
        mwtest::NoteMissingJudge("/usr/bin/python3 with open3d");
    } else {
        const int left = Triangles(exported);
        ASSERT_GE(left, 0) << "open3d cannot read " << exported.toStdString();
        EXPECT_LT(left, faces) << "the window selection took no face";
        EXPECT_GE(left, faces * 2 / 5) << "the window selection took hidden faces: " << faces - left << " of " << faces
                                      << " deleted";
    }

    // Back to the whole sphere, then through the model.
    t = Until([](const Tree&) { return true; });
    ASSERT_TRUE(t);
    Click(EmptyCanvasSpot(*t));
    Key(QStringLiteral("ctrl+z"));
    // The scene only: the selection's tool bars come and go beside the canvas's first picture.
    const bool back = Eventually([&] { return SceneChanged(first, start, &after) < 0.002; }, 30000, 400);
    Save(after, QStringLiteral("window-undone"));
    ASSERT_TRUE(back) << "undo does not bring the sphere back" << app->Report().toStdString();
    // The selection tools' menu holds the choice.
    ASSERT_TRUE(ClickWidget(QStringLiteral("selection_tools"))) << "no selection tools button" << app->Report().toStdString();
    ASSERT_TRUE(ClickWidget(QStringLiteral("select_through"))) << "no \"Select through\" button" << app->Report().toStdString();
    x.Drag(window.topLeft(), window.bottomRight());
    Key(QStringLiteral("Delete"));
    const bool gone = Eventually(
        [&] {
            after = Canvas(*t);
            return picture::Count(picture::ModelMask(after.copy(window.translated(-canvas.topLeft())))) < shown / 50;
        },
        30000, 400);
    Save(after, QStringLiteral("window-through-deleted"));
    EXPECT_TRUE(gone) << "select through leaves faces inside the window";
}

// Create Model without a processing host: the simulated cloud session takes the project's name
// as its folder, starts the job and hands back to the dashboard, which shows it running.
class SimulatedCloudJourney : public Journey
{
protected:
    // Photos in a new project, Create Model in the cloud, and the dashboard listing the job; the
    // tree that lists it.
    void StartSimulatedJob(std::optional<Tree>& listedTree)
    {
        Start();
        ASSERT_TRUE(Until([](const Tree& tree) { return tree.Shown(QStringLiteral("new_photo_project_button")) != nullptr; }))
            << "no Photos tile" << app->Report().toStdString();
        QStringList photos;
        ASSERT_TRUE(QDir().mkpath(app->Path(QStringLiteral("photos"))));
        for (int i = 0; i < 4; ++i) {
            QImage photo(320, 240, QImage::Format_RGB32);
            photo.fill(qRgb(40 * i, 120, 200));
            QPainter(&photo).fillRect(20 + 40 * i, 40, 50, 50, Qt::white);
            const QString path = app->Path(QStringLiteral("photos/shot%1.jpg").arg(i + 1));
            ASSERT_TRUE(photo.save(path, "JPG", 95));
            photos << QFileInfo(path).fileName();
        }
        ASSERT_TRUE(ClickWidget(QStringLiteral("new_photo_project_button")));
        ChoosePhotos(photos);
        ASSERT_FALSE(HasFatalFailure());

        ASSERT_TRUE(ClickWidget(QStringLiteral("create_model_toolbutton"))) << "no Create Model button" << app->Report().toStdString();
        const auto dialog = Until([](const Tree& tree) { return tree.Shown(QStringLiteral("create_model_button")) != nullptr; });
        ASSERT_TRUE(dialog) << "no create-model dialog" << app->Report().toStdString();
        // The engine programs are built beside the program: with the structure-from-motion program
        // installed, the dialog offers reconstruction on this computer too.
        if (QFileInfo(QStringLiteral("/usr/bin/colmap")).isExecutable()) {
            EXPECT_TRUE(dialog->Shown(QStringLiteral("local_reconstruct_button"))) << "the dialog offers no Local choice";
        }
        ASSERT_TRUE(ClickWidget(QStringLiteral("modelname_lineedit")));
        Key(QStringLiteral("ctrl+a"));
        x.Type(QStringLiteral("testbox"));
        ASSERT_TRUE(Until([](const Tree& tree) {
            const Widget* edit = tree.Shown(QStringLiteral("modelname_lineedit"));
            return edit && edit->text == QLatin1String("testbox");
        })) << "the model name is not taken" << app->Report().toStdString();
        const int before = app->Log().size();
        ASSERT_TRUE(ClickWidget(QStringLiteral("create_model_button")));
        // No error box: the dashboard takes over with the job.
        const auto errorBox = [](const Tree& tree) {
            return !tree.AllShown([](const Widget& w) {
                           return w.window && w.cls.endsWith(QLatin1String("TaskDialog")) && !w.rect.isEmpty();
                       }).isEmpty();
        };
        const auto t = Until([&](const Tree& tree) { return errorBox(tree) || tree.Shown(QStringLiteral("browse_button")); });
        ASSERT_TRUE(t) << "neither the dashboard nor a message after Start" << app->Report().toStdString();
        Save(x.Grab(), QStringLiteral("simulated-started"));
        if (errorBox(*t)) {
            const QRect box = t->AllShown([](const Widget& w) {
                                   return w.window && w.cls.endsWith(QLatin1String("TaskDialog"));
                               }).first()->rect;
            QStringList texts;
            for (const Widget* w : t->AllShown([&](const Widget& w) {
                     return w.cls.endsWith(QLatin1String("Label")) && !w.text.isEmpty() && box.contains(w.rect);
                 }))
                texts << w->text;
            FAIL() << "Start shows a message: " << texts.join(QStringLiteral(" | ")).toStdString();
        }
        EXPECT_TRUE(app->WaitForLog(QStringLiteral("Workspace shown: "), 60000, before)) << app->Report().toStdString();
        // The dashboard lists the project's job as a tile of its cloud drive.
        const auto tiles = [](const Tree& tree) {
            const Widget* list = tree.Shown(QStringLiteral("remoteFilesListView"));
            return list ? int(list->items.size()) : 0;
        };
        const auto listed = Until([&](const Tree& tree) { return tiles(tree) > 0; }, 30000);
        Save(x.Grab(), QStringLiteral("simulated-listed"));
        ASSERT_TRUE(listed) << "the dashboard does not list the job" << app->Report().toStdString();
        listedTree = listed;
    }

    static const Widget* ErrorBox(const Tree& tree)
    {
        const auto boxes = tree.AllShown([](const Widget& w) {
            return w.window && w.cls.endsWith(QLatin1String("TaskDialog")) && !w.rect.isEmpty();
        });
        return boxes.isEmpty() ? nullptr : boxes.first();
    }

    // Closes the program; a question whether to stop the job is answered Yes.
    void CloseAnsweringYes()
    {
        app->Terminate();
        for (int i = 0; i < 60; ++i) {
            if (app->Finished(1000)) break;
            if (const std::optional<Tree> now = app->Probe())
                if (ErrorBox(*now))
                    if (const Widget* yes = now->ShownWithText(QString(), QStringLiteral("Yes"))) Click(Centre(yes->rect));
        }
        const std::optional<int> code = app->Finished(30000);
        ASSERT_TRUE(code) << "the program does not end" << app->Report().toStdString();
        EXPECT_EQ(*code, 0);
        app.reset();
    }
};

TEST_F(SimulatedCloudJourney, SimulatedCloudModel)
{
    std::optional<Tree> listed;
    ASSERT_NO_FATAL_FAILURE(StartSimulatedJob(listed));
    const Widget* list = listed->Shown(QStringLiteral("remoteFilesListView"));
    const QRect tile = list->items.first().rect.isEmpty() ? list->rect : list->items.first().rect;
    EXPECT_GT(picture::Colours(x.Grab(tile), 8), 2) << "the job's tile is not drawn";
    // Closing while the job runs asks whether to stop it; Yes ends the program.
    CloseAnsweringYes();
}

// The simulated job's result: once ready, its download runs as a download (never read as an
// upload) and, bringing no file in the simulated session, ends with the tile saying so and ready
// to be downloaded again or deleted, without a message about the connection.
TEST_F(SimulatedCloudJourney, SimulatedCloudResultSaysWhatHappened)
{
    std::optional<Tree> listed;
    ASSERT_NO_FATAL_FAILURE(StartSimulatedJob(listed));
    // The tile's text as the list names it: the banner while new, then the text under the picture.
    const auto tileText = [](const Tree& tree) {
        const Widget* list = tree.Shown(QStringLiteral("remoteFilesListView"));
        return list && !list->items.isEmpty() ? list->items.first().text : QString();
    };
    QStringList seen;
    const auto follow = [&](const std::function<bool(const QString&)>& done, int timeoutMs) {
        return Until(
            [&](const Tree& tree) {
                const QString text = tileText(tree);
                if (seen.isEmpty() || seen.last() != text) seen << text;
                return done(text);
            },
            timeoutMs);
    };
    // Ready: processed, and the tile names the project (with the banner while it is new).
    const auto ready = follow(
        [&](const QString& text) {
            return !seen.filter(QStringLiteral("Processing")).isEmpty() &&
                   (text == QLatin1String("testbox") || text == QLatin1String("Ready to download: testbox"));
        },
        180000);
    Save(x.Grab(), QStringLiteral("simulated-ready"));
    ASSERT_TRUE(ready) << "the job does not become ready; the tile read: " << seen.join(QStringLiteral(" | ")).toStdString();

    // The download button lies in the picture's bottom right corner (the tile's inner margin 10,
    // its text band 40 high, the 20-pixel button 5 from the corner).
    const auto downloadButton = [](const Tree& tree) {
        const QRect item = tree.Shown(QStringLiteral("remoteFilesListView"))->items.first().rect;
        const QRect picture = item.adjusted(10, 10, -10, -50);
        return QPoint(picture.right() - 15, picture.bottom() - 15);
    };
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt == 1 ? "first download" : "downloading again");
        const auto now = app->Probe();
        ASSERT_TRUE(now);
        seen.clear();
        x.MoveTo(Centre(now->Shown(QStringLiteral("remoteFilesListView"))->items.first().rect));
        Click(downloadButton(*now));
        const auto downloading = follow(
            [](const QString& text) {
                return text.contains(QLatin1String("Preparing to download")) || text.contains(QLatin1String("Downloading"));
            },
            30000);
        ASSERT_TRUE(downloading) << "the download does not start; the tile read: " << seen.join(QStringLiteral(" | ")).toStdString();
        const auto told = follow([](const QString& text) { return text.contains(QLatin1String("Simulated: no file")); }, 120000);
        Save(x.Grab(), QStringLiteral("simulated-downloaded-%1").arg(attempt));
        ASSERT_TRUE(told) << "the tile does not say what happened; it read: " << seen.join(QStringLiteral(" | ")).toStdString();
        EXPECT_TRUE(seen.filter(QStringLiteral("Uploading")).isEmpty()) << "a download read as an upload: "
                                                                          << seen.join(QStringLiteral(" | ")).toStdString();
        EXPECT_FALSE(ErrorBox(*told)) << "a message box over the tile";
    }
    CloseAnsweringYes();
}

// What the converter says reaches the user: the losses of a file it could read only in part, in
// a notice once the model is shown; a package made in the user's cache folder, said so, for a
// file in a folder that cannot be written; and the converter's reason for a file it cannot read.
TEST_F(Journey, ImportNotices)
{
    Start();
    // The message box shown now, with every text inside it; nothing when none is shown.
    const auto shownBox = [](const Tree& tree, QString* texts) -> const Widget* {
        const auto boxes = tree.AllShown([](const Widget& w) {
            return w.window && w.cls.endsWith(QLatin1String("TaskDialog")) && !w.rect.isEmpty();
        });
        if (boxes.isEmpty()) return nullptr;
        QStringList all;
        for (const Widget* w : tree.AllShown([&](const Widget& w) { return !w.text.isEmpty() && boxes.first()->rect.contains(w.rect); }))
            all << w->text;
        *texts = all.join(QLatin1Char(' '));
        return boxes.first();
    };
    // Waits for a box whose texts hold every one of `words`, saves it and closes it with its button.
    // (The box paints its texts; what it says is read from the log, which holds each message
    // an import shows, after the first `from` lines.)
    const auto expectBox = [&](const QStringList& words, const QString& shot, int from) -> QString {
        QString texts;
        const auto t = Until([&](const Tree& tree) { return shownBox(tree, &texts) != nullptr; }, 120000);
        if (!t) return QStringLiteral("no message is shown");
        Save(x.Grab(shownBox(*t, &texts)->rect), shot);
        const auto says = [&](const QString& line) {
            return std::all_of(words.cbegin(), words.cend(), [&](const QString& word) { return line.contains(word); });
        };
        if (!Eventually([&] { const QStringList log = app->Log().mid(from); return std::any_of(log.cbegin(), log.cend(), says); }, 20000))
            return QStringLiteral("no message of the log says all of \"%1\": %2")
                .arg(words.join(QStringLiteral("\", \"")), app->Log().mid(from).join(QLatin1Char('\n')));
        const QRect box = shownBox(*t, &texts)->rect;
        const auto buttons = t->AllShown([&](const Widget& w) {
            return w.cls.endsWith(QLatin1String("PushButton")) && !w.rect.isEmpty() && box.contains(w.rect);
        });
        if (buttons.isEmpty()) return QStringLiteral("the message has no button");
        Click(Centre(buttons.first()->rect));
        if (!Until([&](const Tree& tree) { return shownBox(tree, &texts) == nullptr; }, 20000))
            return QStringLiteral("the message does not close");
        return QString();
    };

    // A box with one face naming a vertex the file does not hold.
    const QString lossy = app->Path(QStringLiteral("lossy.obj"));
    WriteBox(lossy, 30, 20, 15);
    {
        QFile file(lossy);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("f 1 2 999\n");
    }
    int before = app->Log().size();
    ASSERT_TRUE(ClickWidget(QStringLiteral("browse_button"))) << app->Report().toStdString();
    ASSERT_TRUE(ChooseInFileDialog(lossy)) << "no file dialog answered" << app->Report().toStdString();
    ASSERT_TRUE(app->WaitForLog(QStringLiteral("Model loaded: ") + app->Path(QStringLiteral("lossy.zvm"))))
        << app->Report().toStdString();
    {
        SCOPED_TRACE("losses");
        const QString failed = expectBox({QStringLiteral("Lost: "), lossy, QStringLiteral("1 faces name a vertex the file does not hold")},
                                         QStringLiteral("import-losses"), before);
        ASSERT_TRUE(failed.isEmpty()) << failed.toStdString() << app->Report().toStdString();
    }

    // A folder that cannot be written: read-only mounted where the journey runs as root, else
    // without write permission.
    const QString locked = app->Path(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(locked));
    const QString box = QDir(locked).filePath(QStringLiteral("box.obj"));
    WriteBox(box, 10, 10, 10);
    // Unlocked again however the steps end, so that the journey's folder can be removed.
    struct Lock {
        QString folder;
        bool mounted = false;
        ~Lock()
        {
            if (mounted) QProcess::execute(QStringLiteral("umount"), {folder});
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    } lock{locked};
    if (::geteuid() == 0)
        lock.mounted = QProcess::execute(QStringLiteral("mount"), {QStringLiteral("--bind"), QStringLiteral("-o"),
                                                                   QStringLiteral("ro"), locked, locked}) == 0;
    else
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
    bool readOnly = false;
    {
        QFile probe(QDir(locked).filePath(QStringLiteral("probe")));
        readOnly = !probe.open(QIODevice::WriteOnly);
        if (!readOnly) probe.remove();
    }
    // Where no read-only folder can be made (no mount allowed), these steps are left out and said so.
    const QString skipped = readOnly ? QString() : QStringLiteral("the folder could not be made read-only");
    if (readOnly) {
        before = app->Log().size();
        ASSERT_TRUE(OpenMenu(QStringLiteral("File"))) << app->Report().toStdString();
        ASSERT_TRUE(ClickItem(QStringLiteral("Open"), QStringLiteral("QMenu"))) << app->Report().toStdString();
        ASSERT_TRUE(ChooseInFileDialog(box)) << "no file dialog answered" << app->Report().toStdString();
        {
            SCOPED_TRACE("read-only folder");
            const QString failed = expectBox({QStringLiteral("cannot be written"), locked, QStringLiteral("kept in")},
                                             QStringLiteral("import-read-only"), before);
            EXPECT_TRUE(failed.isEmpty()) << failed.toStdString() << app->Report().toStdString();
            EXPECT_TRUE(app->WaitForLog(QStringLiteral("Model loaded: "), 120000, before)) << app->Report().toStdString();
            QStringList packages;
            QDirIterator it(app->Folder(), {QStringLiteral("box.zvm")}, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) packages << it.next();
            ASSERT_EQ(packages.size(), 1) << packages.join(QLatin1Char(' ')).toStdString();
            EXPECT_FALSE(packages.first().startsWith(locked)) << packages.first().toStdString();
            // The package is whole, as Python's zipfile reads it.
            QString check;
            EXPECT_EQ(RunJudge(QStringLiteral("/usr/bin/python3"),
                               {QStringLiteral("-c"),
                                QStringLiteral("import sys, zipfile\nassert zipfile.ZipFile(sys.argv[1]).testzip() is None\n"),
                                packages.first()},
                               &check),
                      0)
                << check.toStdString();
        }
        {
            // An export into that folder fails with a message that names the file and the cause.
            SCOPED_TRACE("export into the read-only folder");
            const QString stl = QDir(locked).filePath(QStringLiteral("box.stl"));
            before = app->Log().size();
            ASSERT_TRUE(ClickPath(QStringLiteral("action panel/export"))) << "no Export button";
            ASSERT_TRUE(ClickPath(QStringLiteral("Export 3D model"), QStringLiteral("Export 3D model")));
            ASSERT_TRUE(ClickPath(QStringLiteral("FlyoutBase/apply_button"))) << "no Export button in the flyout";
            ASSERT_TRUE(ChooseInFileDialog(stl)) << "no file dialog answered" << app->Report().toStdString();
            const QString failed = expectBox({QStringLiteral("Unable to export the model."), stl, QStringLiteral("cannot be written")},
                                             QStringLiteral("export-read-only"), before);
            EXPECT_TRUE(failed.isEmpty()) << failed.toStdString() << app->Report().toStdString();
            EXPECT_FALSE(QFile::exists(stl));
        }
    }

    // A text file under a mesh's name: the converter's reason, not an unknown error.
    const QString text = app->Path(QStringLiteral("notes.obj"));
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("These are my notes, not a mesh.\n");
    }
    before = app->Log().size();
    ASSERT_TRUE(OpenMenu(QStringLiteral("File"))) << app->Report().toStdString();
    ASSERT_TRUE(ClickItem(QStringLiteral("Open"), QStringLiteral("QMenu"))) << app->Report().toStdString();
    ASSERT_TRUE(ChooseInFileDialog(text)) << "no file dialog answered" << app->Report().toStdString();
    {
        SCOPED_TRACE("not a mesh");
        const QString failed = expectBox({QStringLiteral("Failed to import the mesh."), QStringLiteral("notes.obj")},
                                         QStringLiteral("import-not-a-mesh"), before);
        EXPECT_TRUE(failed.isEmpty()) << failed.toStdString() << app->Report().toStdString();
    }
    if (!skipped.isEmpty()) GTEST_SKIP() << "read-only folder steps left out: " << skipped.toStdString();
}

namespace {
// Shaded grey pixels of a picture (low saturation, neither background white nor near-black) and
// near-black ones, outside the given rectangles.
void CountGreys(const QImage& image, const QVector<QRect>& outside, int* lit, int* dark)
{
    *lit = *dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            if (std::any_of(outside.begin(), outside.end(), [&](const QRect& r) { return r.contains(x, y); })) continue;
            const QColor c = image.pixelColor(x, y);
            const int hi = std::max({c.red(), c.green(), c.blue()}), lo = std::min({c.red(), c.green(), c.blue()});
            if (hi - lo > 24) continue;
            if (hi < 64)
                ++*dark;
            else if (hi < 232)
                ++*lit;
        }
}
} // namespace

// Untextured views are lit as the textured editor view: an untextured sphere is shaded from a
// bright middle to a darker rim in the editor, and the print workspace draws it grey, not
// near-black.
TEST_F(Journey, ShadedViewsAreLit)
{
    app = std::make_unique<Application>();
    const QString ball = app->Path(QStringLiteral("ball.obj"));
    WriteSphere(ball, 50, 12, 24);
    auto t = StartInEditor(ball);
    ASSERT_TRUE(t);
    const QImage editor = ModelCanvas(*t);
    Save(editor, QStringLiteral("lit-editor"));
    const QRect model = picture::Bounds(picture::ModelMask(editor));
    ASSERT_GT(model.width(), 40) << "the sphere is not shown";
    // Mean grey of a square around a point of the sphere's picture.
    const auto grey = [&](const QPoint& at) {
        double sum = 0;
        int n = 0;
        for (int y = at.y() - 3; y <= at.y() + 3; ++y)
            for (int x = at.x() - 3; x <= at.x() + 3; ++x, ++n) sum += qGray(editor.pixel(x, y));
        return sum / n;
    };
    const QPoint middle = model.center();
    const double centre = grey(middle);
    const double rim = grey(middle + QPoint(model.width() * 2 / 5, 0));
    EXPECT_GE(centre, 110) << "the sphere's middle is dark: grey " << centre;
    EXPECT_GE(centre - rim, 15) << "the sphere is not shaded: middle " << centre << ", near the rim " << rim;

    ASSERT_TRUE(ClickPath(QStringLiteral("action panel/3d print"))) << "no 3D Print button" << app->Report().toStdString();
    t = Until([](const Tree& tree) {
        return tree.ShownWithText(QString(), QStringLiteral("Skip checks")) ||
               !tree.AllShown([](const Widget& w) { return w.path.endsWith(QLatin1String("printer_make_comboBox")); }).isEmpty();
    });
    ASSERT_TRUE(t) << "the print workspace does not show" << app->Report().toStdString();
    if (t->ShownWithText(QString(), QStringLiteral("Skip checks"))) ASSERT_TRUE(ClickText(QStringLiteral("Skip checks")));
    t = Until([](const Tree& tree) {
        return !tree.AllShown([](const Widget& w) { return w.path.endsWith(QLatin1String("printer_make_comboBox")); }).isEmpty();
    });
    ASSERT_TRUE(t) << "no print settings" << app->Report().toStdString();
    const QRect main = MainRect(*t);
    // Judged away from the controls: every smaller widget over the window is left out.
    QVector<QRect> controls;
    for (const Widget* w : t->AllShown([&](const Widget& w) {
             return main.intersects(w.rect) && w.rect.width() * w.rect.height() < main.width() * main.height() / 4;
         }))
        controls.append(w->rect.translated(-main.topLeft()));
    int lit = 0, dark = 0;
    QImage print;
    const bool drawn = Eventually(
        [&] {
            print = x.Grab(main);
            CountGreys(print, controls, &lit, &dark);
            return lit + dark > 400;
        },
        60000, 500);
    Save(print, QStringLiteral("lit-print"));
    ASSERT_TRUE(drawn) << "the print workspace shows no model";
    EXPECT_GT(lit, 3 * dark) << "the print workspace draws the model near-black: " << dark << " near-black, " << lit
                             << " shaded pixels";
}

// The window made as small as it lets itself be made, as a window manager does when the user
// drags its frame's corner: on the dashboard every tile can be scrolled into sight, none overlaps
// another, and "Load a model" scrolled to opens the sample; in the editor every control lies
// inside the window and clear of the others, the model is drawn and the left panel's menus open
// inside the window.
TEST_F(Journey, SmallestWindow)
{
    Start();
    auto t = Until([](const Tree& tree) { return tree.Shown(QStringLiteral("browse_button")) != nullptr; });
    ASSERT_TRUE(t) << "the dashboard shows no \"Load a model\" button" << app->Report().toStdString();
    const unsigned long window = x.WindowAt(app->Pid(), MainRect(*t));
    ASSERT_NE(window, 0u) << "no X window of the program lies where its main window is";
    const QSize least = x.MinimumSize(window);
    ASSERT_TRUE(least.isValid()) << "the window asks for no least size";
    // Small screens show it whole; and it is larger than a window without room for anything.
    EXPECT_LE(least.width(), 640);
    EXPECT_LE(least.height(), 480);
    EXPECT_GE(least.width(), 400);
    EXPECT_GE(least.height(), 300);
    x.Resize(window, least);
    t = Until([&](const Tree& tree) { return MainRect(tree).size() == least; });
    ASSERT_TRUE(t) << "the window does not take its least size" << app->Report().toStdString();
    const QRect main = MainRect(*t);

    // Controls of the title bar: the workspace menu's buttons, the sign-in and the window's buttons.
    const auto titleBar = [&](const Tree& tree) {
        return tree.AllShown([&](const Widget& w) {
            return w.cls.endsWith(QLatin1String("QToolButton")) && w.rect.top() < main.top() + 30 && !w.rect.isEmpty();
        });
    };
    const auto expectApart = [](const QVector<const Widget*>& widgets) {
        for (int i = 0; i < widgets.size(); ++i)
            for (int j = i + 1; j < widgets.size(); ++j)
                EXPECT_FALSE(widgets[i]->rect.intersects(widgets[j]->rect))
                    << widgets[i]->path.toStdString() << " \"" << widgets[i]->text.toStdString() << "\" overlaps "
                    << widgets[j]->path.toStdString() << " \"" << widgets[j]->text.toStdString() << "\"";
    };
    {
        SCOPED_TRACE("dashboard");
        const QImage screen = SettledOnceDrawn(*t, main);
        Save(screen, QStringLiteral("smallest-dashboard"));
        const QVector<const Widget*> bar = titleBar(*t);
        EXPECT_GE(bar.size(), 5) << "the title bar lost its controls";
        expectApart(bar);
        for (const Widget* w : bar) EXPECT_TRUE(main.contains(w->rect)) << w->path.toStdString() << " lies outside the window";

        const QStringList tiles{"new_photo_project_button", "browse_button", "recentFilesListView", "nimbradrive_button",
                                "remoteFilesListView", "create_label", "open_label", "label_nimbra",
                                "sort_type_combobox", "sort_direction_combobox", "refresh_button"};
        QVector<const Widget*> shown;
        for (const QString& name : tiles) {
            const Widget* tile = t->Shown(name);
            EXPECT_TRUE(tile) << name.toStdString() << " is not shown";
            if (tile) shown << tile;
        }
        expectApart(shown);
        // Where the page shows: the scroll area within the window, but for its scroll bars.
        const auto view = [&](const Tree& tree, QVector<QRect>* bars) {
            const Widget* area = tree.Shown(QStringLiteral("dashboard_scroller"));
            if (!area) return QRect();
            for (const Widget* b : tree.AllShown([&](const Widget& w) {
                     return w.cls == QLatin1String("QScrollBar") && area->rect.contains(w.rect) && !w.rect.isEmpty() &&
                            w.path.contains(QLatin1String("qt_scrollarea"));
                 }))
                bars->append(b->rect);
            return area->rect & main;
        };
        QVector<QRect> bars;
        const QRect page = view(*t, &bars);
        ASSERT_FALSE(page.isEmpty()) << "no scroll area holds the page";
        ASSERT_FALSE(bars.isEmpty()) << "the page does not scroll in the smallest window";
        // Scrolls with the wheel over the scroll bars until the tile shows whole, or fills the
        // view where it is larger; whether it came into sight.
        const auto scrollTo = [&](const QString& name) -> std::optional<QRect> {
            QRect at;
            for (int step = 0; step < 60; ++step) {
                const auto now = app->Probe();
                if (!now || !now->Shown(name)) break;
                QVector<QRect> scrollBars;
                QRect sight = view(*now, &scrollBars);
                for (const QRect& b : scrollBars) {
                    if (b.width() > b.height()) sight.setBottom(std::min(sight.bottom(), b.top() - 1));
                    else sight.setRight(std::min(sight.right(), b.left() - 1));
                }
                at = now->Shown(name)->rect;
                const bool across = at.left() >= sight.left() && (at.right() <= sight.right() || at.width() > sight.width());
                const bool down = at.top() >= sight.top() && (at.bottom() <= sight.bottom() || at.height() > sight.height());
                if (across && down) return at & sight;
                for (const QRect& b : scrollBars) {
                    const bool horizontal = b.width() > b.height();
                    if (horizontal && !across) x.Wheel(b.center(), at.left() < sight.left() ? -1 : 1);
                    if (!horizontal && !down) x.Wheel(b.center(), at.top() < sight.top() ? -1 : 1);
                }
            }
            ADD_FAILURE() << name.toStdString() << ": scrolling does not bring it into sight; last at " << at.x() << ","
                          << at.y() << " " << at.width() << "x" << at.height();
            return std::nullopt;
        };
        // (The lists of a new user are empty.)
        for (const QString& name : tiles) {
            if (const auto seen = scrollTo(name); seen && !name.endsWith(QLatin1String("ListView"))) {
                EXPECT_TRUE(Eventually([&] { return picture::Colours(x.Grab(*seen), 2) >= 2; }, 10000))
                    << name.toStdString() << " is not drawn where it is scrolled to";
            }
        }
        // "Load a model", scrolled to, opens the sample.
        ASSERT_TRUE(scrollTo(QStringLiteral("browse_button")).has_value());
    }
    ASSERT_TRUE(ClickWidget(QStringLiteral("browse_button")));
    ASSERT_TRUE(ChooseInFileDialog(sample)) << "no file dialog answered" << app->Report().toStdString();
    ASSERT_TRUE(app->WaitForLog(QStringLiteral("Model loaded: "))) << app->Report().toStdString();
    t = Until([this](const Tree& tree) { return !CanvasRect(tree).isEmpty(); });
    ASSERT_TRUE(t) << "the editor shows no canvas" << app->Report().toStdString();
    {
        SCOPED_TRACE("editor");
        EXPECT_EQ(MainRect(*t), main) << "the window changed its size";
        const QImage canvas = ModelCanvas(*t);
        EXPECT_GT(picture::Count(picture::ModelMask(canvas)), canvas.width() * canvas.height() / 50) << "no model drawn";
        const QImage screen = SettledOnceDrawn(*t, main);
        Save(screen, QStringLiteral("smallest-editor"));
        QVector<const Widget*> controls = titleBar(*t);
        for (const Widget* w : t->AllShown([](const Widget& w) {
                 return (w.path.startsWith(QLatin1String("veskaro/action panel/")) ||
                         w.path.startsWith(QLatin1String("veskaro/main tool bar/"))) &&
                        w.cls.contains(QLatin1String("Button")) && !w.rect.isEmpty();
             }))
            controls << w;
        EXPECT_GT(controls.size(), 12);
        expectApart(controls);
        for (const Widget* w : controls) {
            EXPECT_TRUE(main.contains(w->rect)) << w->path.toStdString() << " lies outside the window";
            const QRect on = ButtonArea(*w, main);
            if (!on.isEmpty()) {
                EXPECT_GE(picture::Colours(screen.copy(on), 2), 2) << w->path.toStdString() << " is blank";
            }
        }
        // The left panel as a whole keeps clear of the title bar's controls.
        for (const Widget* panel : t->AllShown([](const Widget& w) { return w.cls.endsWith(QLatin1String("::ActionPanel")); }))
            for (const Widget* w : titleBar(*t))
                EXPECT_FALSE(panel->rect.intersects(w->rect)) << "the left panel lies over " << w->path.toStdString();

        QStringList names;
        for (const Widget* w : t->AllShown([](const Widget& w) {
                 return w.path.startsWith(QLatin1String("veskaro/action panel/")) && w.cls.contains(QLatin1String("WithButtonMenu"));
             }))
            names << w->path.section(QLatin1Char('/'), -1);
        ASSERT_FALSE(names.isEmpty());
        QSet<QString> before;
        for (const Widget* w : t->AllShown([](const Widget&) { return true; })) before.insert(w->path + QLatin1Char('|') + w->cls);
        const auto opened = [&](const Widget& w) {
            return !before.contains(w.path + QLatin1Char('|') + w.cls) && !w.rect.isEmpty() && !w.window;
        };
        for (const QString& name : names) {
            SCOPED_TRACE(name.toStdString());
            ASSERT_TRUE(ClickPath(QStringLiteral("action panel/") + name));
            const auto now = Until([&](const Tree& tree) { return !tree.AllShown(opened).isEmpty(); }, 20000);
            EXPECT_TRUE(now) << "the menu does not open";
            if (!now) continue;
            Save(Settled(main), QStringLiteral("smallest-menu-") + QString(name).replace(QLatin1Char(' '), QLatin1Char('-')));
            for (const Widget* w : now->AllShown(opened))
                EXPECT_TRUE(main.contains(w->rect)) << w->path.toStdString() << " \"" << w->text.toStdString()
                                                    << "\" lies outside the window at " << w->rect.x() << "," << w->rect.y()
                                                    << " " << w->rect.width() << "x" << w->rect.height();
            ASSERT_TRUE(ClickPath(QStringLiteral("action panel/") + name));
            EXPECT_TRUE(Until([&](const Tree& tree) { return tree.AllShown(opened).isEmpty(); }, 20000)) << "the menu does not close";
        }
    }
    {
        // The export form, taller than the window: title, close and Export inside it, and every
        // control of its body scrolled into sight and drawn there.
        SCOPED_TRACE("export form");
        ASSERT_TRUE(ClickPath(QStringLiteral("action panel/export"))) << "no Export button";
        ASSERT_TRUE(ClickPath(QStringLiteral("Export 3D model"), QStringLiteral("Export 3D model")));
        const auto title = [](const Tree& tree) {
            const auto found = tree.AllShown([](const Widget& w) {
                return w.path.endsWith(QLatin1String("FlyoutBase/title")) && w.text == QLatin1String("Export 3D model");
            });
            return found.isEmpty() ? nullptr : found.first();
        };
        auto now = Until([&](const Tree& tree) { return title(tree) != nullptr; }, 20000);
        ASSERT_TRUE(now) << "the export form does not open" << app->Report().toStdString();
        const QImage screen = SettledOnceDrawn(*now, main);
        Save(screen, QStringLiteral("smallest-export"));
        const QString form = title(*now)->path.section(QLatin1Char('/'), 0, -2);
        for (const QString& part : {QStringLiteral("title"), QStringLiteral("close_button"), QStringLiteral("apply_button")}) {
            const Widget* w = now->AllShown([&](const Widget& w) { return w.path == form + QLatin1Char('/') + part; }).value(0);
            ASSERT_TRUE(w) << part.toStdString() << " is not shown";
            EXPECT_TRUE(main.contains(w->rect)) << part.toStdString() << " lies outside the window at " << w->rect.x() << ","
                                                << w->rect.y() << " " << w->rect.width() << "x" << w->rect.height();
            const QRect on = w->rect & main;
            if (!on.isEmpty()) {
                EXPECT_GE(picture::Colours(screen.copy(on.translated(-main.topLeft())), 2), 2) << part.toStdString() << " is blank";
            }
        }
        const QString body = form + QStringLiteral("/main_panel_scroller/qt_scrollarea_viewport/");
        const auto sightOf = [&](const Tree& tree, QPoint* bar) {
            const Widget* view = tree.AllShown([&](const Widget& w) { return w.path + QLatin1Char('/') == body; }).value(0);
            const Widget* scrollBar = tree.AllShown([&](const Widget& w) {
                return w.cls == QLatin1String("QScrollBar") && w.path.startsWith(form + QStringLiteral("/main_panel_scroller/")) &&
                       w.rect.height() > w.rect.width();
            }).value(0);
            if (bar && scrollBar) *bar = scrollBar->rect.center();
            return view ? view->rect & main : QRect();
        };
        QPoint bar;
        const QRect sight = sightOf(*now, &bar);
        ASSERT_FALSE(sight.isEmpty()) << "the form's body does not scroll in the smallest window";
        ASSERT_FALSE(bar.isNull()) << "the form's body shows no scroll bar";
        EXPECT_TRUE(main.contains(bar));
        static const QStringList controls{"QComboBox", "QPushButton", "QRadioButton", "QCheckBox", "QSlider",
                                          "QLineEdit", "QSpinBox", "QDoubleSpinBox", "QToolButton"};
        const auto isControl = [&](const Widget& w) {
            return w.path.startsWith(body) && controls.contains(w.cls) && !w.rect.isEmpty();
        };
        QStringList names;
        for (const Widget* w : now->AllShown(isControl)) names << w->path;
        EXPECT_GE(names.size(), 3) << "the form's body holds hardly any controls";
        // Where the program has the control now (empty when it shows it no more).
        const auto placeOf = [&](const QString& path) {
            const auto tree = app->Probe();
            const Widget* w = tree ? tree->AllShown([&](const Widget& w) { return w.path == path; }).value(0) : nullptr;
            return w ? w->rect : QRect();
        };
        for (const QString& path : names) {
            bool seen = false;
            QRect at;
            for (int step = 0; step < 40 && !seen; ++step) {
                at = placeOf(path);
                if (at.isEmpty()) break;
                if (sight.contains(at)) {
                    seen = true;
                    // Read again with each picture: a wheel turn still on its way moves the body on.
                    EXPECT_TRUE(Eventually([&] {
                        at = placeOf(path);
                        return sight.contains(at) && picture::Colours(x.Grab(at), 2) >= 2;
                    }, 10000)) << path.toStdString() << " is not drawn where it is scrolled to";
                } else {
                    const QRect before = at;
                    x.Wheel(bar, at.top() < sight.top() ? -1 : 1);
                    // The turn is taken once the body has moved (at either end it does not).
                    Eventually([&] { return placeOf(path) != before; }, 3000, 50);
                }
            }
            EXPECT_TRUE(seen) << path.toStdString() << " cannot be scrolled into sight; last at " << at.x() << "," << at.y()
                              << " " << at.width() << "x" << at.height();
        }
        ASSERT_TRUE(ClickPath(form + QStringLiteral("/close_button")));
        EXPECT_TRUE(Until([&](const Tree& tree) { return title(tree) == nullptr; }, 20000)) << "the form does not close";
    }
}

// Delete on a scan of 200,000 faces: once the editor is done, the hole shows the model's inside
// through it, without the camera being moved.
TEST_F(Journey, DeleteOnALargeScanShowsTheHole)
{
    app = std::make_unique<Application>();
    const QString scan = app->Path(QStringLiteral("scan.ply"));
    WriteBlobPly(scan, 250, 400);
    ASSERT_FALSE(HasFatalFailure());
    auto t = StartInEditor(scan, 300000);
    ASSERT_TRUE(t);
    // The scan's vertex colours have no place in the package: the notice names them.
    ASSERT_TRUE(CloseLossNotice(QStringLiteral("vertex colours")));
    t = Until([](const Tree& tree) { return !CanvasRect(tree).isEmpty() && tree.modal.isEmpty() && !tree.active.isEmpty(); });
    ASSERT_TRUE(t) << "the editor does not take input again" << app->Report().toStdString();
    const QRect canvas = CanvasRect(*t);
    const QImage start = ModelCanvas(*t);
    const QRect model = picture::Bounds(picture::ModelMask(start)).translated(canvas.topLeft());
    ASSERT_GT(model.width(), 60) << "the scan is not shown";
    // A window over the middle third of the front: the faces in sight there go.
    const QRect window(model.center() - QPoint(model.width() / 6, model.width() / 6), QSize(model.width() / 3, model.width() / 3));
    x.Click(EmptyCanvasSpot(*t));
    x.Drag(window.topLeft(), window.bottomRight());
    // The selection shown first.
    SettledOnceChanged(canvas, x.Grab(canvas), 16, 0.0005);
    x.Key(QStringLiteral("Delete"));
    ASSERT_TRUE(Until(
        [](const Tree& tree) {
            const Widget* undo = tree.Shown(QStringLiteral("Undo"));
            const Widget* edit = tree.Shown(QStringLiteral("edit"));
            return undo && undo->enabled && edit && edit->enabled;
        },
        120000))
        << "the delete does not end" << app->Report().toStdString();
    // The middle of the window: the front there is gone and the inside shows, not the background.
    const QRect inner = window.translated(-canvas.topLeft()).adjusted(8, 8, -8, -8);
    QImage after;
    const bool shown = Eventually(
        [&] {
            after = Canvas(*t);
            return picture::Changed(start.copy(inner), after.copy(inner), 24) > 0.5 &&
                   picture::Count(picture::ModelMask(after).copy(inner)) == inner.width() * inner.height();
        },
        30000, 500);
    Save(after, QStringLiteral("large-delete"));
    EXPECT_TRUE(shown) << "the hole is not drawn: " << picture::Changed(start.copy(inner), after.copy(inner), 24)
                       << " of it changed, " << inner.width() * inner.height() - picture::Count(picture::ModelMask(after).copy(inner))
                       << " pixels show the background";
}
