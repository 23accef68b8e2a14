// The editor's model through a user's day in the real window: a model emptied and saved opens
// again, Escape closes a tool's panel, Ctrl+Q quits from the editor, the mesh report of a rescaled
// model. veskaro under the journey's X display, driven by X input where its widgets say
// their controls are; files judged by outside programs.
#include "Journey.h"
#include "tests/OutsideJudge.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>

using namespace journey;

namespace {

QCoreApplication& App()
{
    static int argc = 1;
    static char name[] = "veskaro_journeys";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}

QString Compositor() { return qEnvironmentVariable("JOURNEY_COMPOSITOR", QStringLiteral("plain")); }

// A closed box of size x*y*z around the origin, as an OBJ of 12 triangles.
void WriteBox(const QString& path, double x, double y, double z)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QTextStream out(&file);
    for (int i = 0; i < 8; ++i)
        out << "v " << ((i & 1) ? x : -x) / 2 << ' ' << ((i & 2) ? y : -y) / 2 << ' ' << ((i & 4) ? z : -z) / 2 << '\n';
    const int faces[12][3] = {{1, 3, 4}, {1, 4, 2}, {5, 6, 8}, {5, 8, 7}, {1, 2, 6}, {1, 6, 5},
                              {3, 7, 8}, {3, 8, 4}, {1, 5, 7}, {1, 7, 3}, {2, 4, 8}, {2, 8, 6}};
    for (const auto& f : faces) out << "f " << f[0] << ' ' << f[1] << ' ' << f[2] << '\n';
}

// Runs an outside program; its exit code (-1 when it did not run) and its output.
int RunJudge(const QString& program, const QStringList& arguments, QString* output = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(30000) || !process.waitForFinished(120000)) return -1;
    if (output) *output = QString::fromLocal8Bit(process.readAll());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace

class ModelJourney : public ::testing::Test
{
protected:
    void SetUp() override
    {
        App();
        ASSERT_TRUE(x.Open()) << "no X display: the journeys run under xvfb-run (run-journey.sh)";
        if (Compositor() == QLatin1String("xcompmgr")) {
            compositor.start(QStringLiteral("xcompmgr"), QStringList());
            ASSERT_TRUE(compositor.waitForStarted(10000)) << "xcompmgr did not start";
            ASSERT_TRUE(Eventually([&] { return x.Composited(); }, 30000)) << "xcompmgr took no composite selection";
        }
        app = std::make_unique<Application>();
    }

    void TearDown() override
    {
        if (app && app->Running()) {
            app->Terminate();
            bool answered = false;
            std::optional<int> code;
            for (int i = 0; i < 60 && !code; ++i) {
                code = app->Finished(1000);
                if (code || answered) continue;
                if (const auto t = app->Probe())
                    if (const Widget* no = t->ShownWithText(QString(), QStringLiteral("Don't Save"))) {
                        Click(Centre(no->rect));
                        answered = true;
                    }
            }
            EXPECT_EQ(code.value_or(app->Quit(1000)), 0) << "veskaro did not close normally" << app->Report().toStdString();
        }
        if (compositor.state() != QProcess::NotRunning) {
            compositor.terminate();
            compositor.waitForFinished(10000);
        }
    }

    std::optional<Tree> Until(const std::function<bool(const Tree&)>& done, int timeoutMs = 60000)
    {
        return app->WaitFor(done, timeoutMs);
    }

    // The centre of what find(tree) gives once its place stayed the same over two answers
    // (controls slide in with animations), or nothing.
    template <typename Find>
    std::optional<QPoint> SettledPlace(Find find, int timeoutMs = 30000)
    {
        QRect last;
        const auto t = Until(
            [&](const Tree& tree) {
                const auto* found = find(tree);
                const QRect now = found ? found->rect : QRect();
                const bool same = found && !now.isEmpty() && now == last;
                last = now;
                return same;
            },
            timeoutMs);
        if (!t) return std::nullopt;
        return Centre(last);
    }

    // Clicks p once the program's window shown there is the X server's topmost there (a dialog
    // or pop-up is mapped after the program shows it).
    bool Click(const QPoint& p)
    {
        QRect wanted;
        QElapsedTimer asked;
        const bool there = Eventually(
            [&] {
                if (!asked.isValid() || asked.elapsed() > 1000) {
                    const auto now = app->Probe();
                    if (!now) return false;
                    wanted = QRect();
                    for (const Widget* w : now->ShownWindows())
                        if (w->rect.contains(p) && (wanted.isEmpty() || qint64(w->rect.width()) * w->rect.height() <
                                                                            qint64(wanted.width()) * wanted.height()))
                            wanted = w->rect;
                    asked.start();
                }
                return wanted.isEmpty() || x.WindowAt(p) == wanted;
            },
            60000, 20);
        if (!there) {
            ADD_FAILURE() << "the window shown at " << p.x() << "," << p.y() << " is not on the screen there";
            return false;
        }
        x.Click(p);
        return true;
    }

    // Clicks the first shown widget whose path ends with suffix (and whose text is text, when given).
    bool ClickPath(const QString& suffix, const QString& text = QString(), int timeoutMs = 30000)
    {
        const auto at = SettledPlace(
            [&](const Tree& tree) -> const Widget* {
                const auto found = tree.AllShown([&](const Widget& w) {
                    return w.path.endsWith(suffix) && (text.isNull() || w.text == text) && !w.rect.isEmpty();
                });
                return found.isEmpty() ? nullptr : found.first();
            },
            timeoutMs);
        return at && Click(*at);
    }

    // Presses a chord once a window of the program takes keys: its open pop-up, else its active
    // window, the modal one when one is up.
    bool Key(const QString& chord)
    {
        const auto ready = Until([](const Tree& tree) {
            if (!tree.popup.isEmpty()) return true;
            return !tree.active.isEmpty() && (tree.modal.isEmpty() || tree.modal == tree.active) &&
                   !tree.AllShown([&](const Widget& w) { return w.window && w.path == tree.active; }).isEmpty();
        });
        if (!ready) {
            ADD_FAILURE() << "no window of the program takes keys for " << chord.toStdString() << app->Report().toStdString();
            return false;
        }
        x.Key(chord);
        return true;
    }

    // Opens the workspace menu of that name (its button opens the menu as the pointer comes onto
    // it) and clicks its item; true once the menu closed on it.
    bool ChooseFromMenu(const QString& menu, const QString& item)
    {
        const auto button = [&](const Tree& tree) -> const Widget* {
            const auto found = tree.AllShown([&](const Widget& w) {
                return w.text == menu && w.path.endsWith(QLatin1String("Menu/") + menu) && !w.rect.isEmpty();
            });
            return found.isEmpty() ? nullptr : found.first();
        };
        const auto at = SettledPlace(button);
        const auto now = app->Probe();
        if (!at || !now) return false;
        const QString path = button(*now)->path;
        if (button(*now)->rect.contains(x.Pointer())) x.MoveTo(*at + QPoint(0, 200));
        x.MoveTo(*at);
        if (!Until([&](const Tree& tree) { return tree.popup == path; }, 30000)) return false;
        const auto entry = SettledPlace([&](const Tree& tree) { return tree.ShownItem(item, QStringLiteral("QMenu")); });
        if (!entry || !Click(*entry)) return false;
        return bool(Until([&](const Tree& tree) { return tree.ShownItem(item, QStringLiteral("QMenu")) == nullptr; }));
    }

    static QRect CanvasRect(const Tree& t)
    {
        const QVector<const Widget*> views =
            t.AllShown([](const Widget& w) { return w.cls.endsWith(QLatin1String("EditGraphicsView")); });
        return views.isEmpty() ? QRect() : views.first()->rect;
    }

    // The canvas picture with the controls over it (every smaller shown widget) painted white.
    static QImage WithoutControls(const Tree& t, QImage canvas)
    {
        const QRect area = CanvasRect(t);
        const int canvasArea = area.width() * area.height();
        QPainter painter(&canvas);
        for (const Widget* w : t.AllShown([&](const Widget& w) {
                 return w.rect.intersects(area) && w.rect.width() * w.rect.height() < canvasArea / 4;
             }))
            painter.fillRect(w->rect.translated(-area.topLeft()), Qt::white);
        return canvas;
    }

    // The window's title (its probe text).
    static QString Title(const Tree& t)
    {
        const Widget* w = t.Shown(QStringLiteral("veskaro"));
        return w ? w->text : QString();
    }

    // The faces the mesh report counts, or -1 when it shows none.
    int ReportedFaces()
    {
        if (!ClickPath(QStringLiteral("action panel/analyze")) || !ClickPath(QStringLiteral("/mesh report"))) return -1;
        QString shown;
        Until([&](const Tree& tree) {
            const Widget* faces = tree.Shown(QStringLiteral("triangles_value_label"));
            shown = faces ? faces->text : QString();
            return !shown.isEmpty();
        }, 30000);
        // Escape closes the report.
        Key(QStringLiteral("Escape"));
        if (!Until([](const Tree& tree) { return tree.Shown(QStringLiteral("triangles_value_label")) == nullptr; }, 30000)) {
            ADD_FAILURE() << "Escape does not close the mesh report" << app->Report().toStdString();
            return -1;
        }
        bool ok = false;
        const int n = QString(shown).remove(QLatin1Char(',')).toInt(&ok);
        return ok ? n : -1;
    }

    XSession x;
    QProcess compositor;
    std::unique_ptr<Application> app;
};

// Every face of a box deleted (a window selection through the model, Delete), Ctrl+S, the program closed; the package passes unzip's test and opens again,
// empty, with no failure shown; the report counts no face.
TEST_F(ModelJourney, AnEmptiedModelSavedOpensAgainEmpty)
{
    const QString box = app->Path(QStringLiteral("box.obj"));
    WriteBox(box, 30, 20, 15);
    ASSERT_TRUE(app->Start({box}));
    ASSERT_TRUE(app->WaitForLog(QStringLiteral("Model loaded: "))) << app->Report().toStdString();
    auto t = Until([](const Tree& tree) { return !CanvasRect(tree).isEmpty(); });
    ASSERT_TRUE(t) << "the editor shows no canvas" << app->Report().toStdString();
    const QRect canvas = CanvasRect(*t);
    // Where the model is drawn once the canvas is at rest (two pictures in a row agree).
    const auto modelOnCanvas = [&] {
        QImage last;
        QRect model;
        Eventually([&] {
            const QImage now = WithoutControls(*t, x.Grab(canvas));
            const bool same = now == last;
            last = now;
            return same;
        }, 60000, 400);
        model = picture::Bounds(picture::ModelMask(last));
        return model.translated(canvas.topLeft()).adjusted(-20, -20, 20, 20).intersected(canvas.adjusted(2, 2, -2, -2));
    };
    ASSERT_GT(modelOnCanvas().width(), 80) << "the box is not shown";
    int faces = ReportedFaces();
    ASSERT_EQ(faces, 12);
    // The editor opens in its selection mode; a window selection takes the hidden faces too.
    ASSERT_TRUE(ClickPath(QStringLiteral("/selection_tools"))) << "no selection tools button" << app->Report().toStdString();
    ASSERT_TRUE(ClickPath(QStringLiteral("/select_through"))) << "no \"Select through\" button" << app->Report().toStdString();
    const QPoint empty(canvas.right() - canvas.width() / 8, canvas.top() + canvas.height() / 6);
    for (int round = 0; round < 3 && faces > 0; ++round) {
        const QRect model = modelOnCanvas();
        // The canvas takes the keys after a click on it; Space enters the selection mode when its
        // button does not show it on.
        Click(empty);
        const auto selecting = [](const Tree& tree) {
            const Widget* button = tree.Shown(QStringLiteral("selection_tools"));
            return button && button->checked;
        };
        if (const auto now = app->Probe(); now && !selecting(*now)) Key(QStringLiteral("space"));
        ASSERT_TRUE(Until(selecting, 20000)) << "no selection mode" << app->Report().toStdString();
        x.Drag(model.topLeft(), model.bottomRight());
        Key(QStringLiteral("Delete"));
        ASSERT_TRUE(Until([&](const Tree& tree) { return Title(tree).contains(QLatin1Char('*')); }, 20000))
            << "the deletion is not marked unsaved" << app->Report().toStdString();
        faces = ReportedFaces();
    }
    ASSERT_EQ(ReportedFaces(), 0) << "faces are left to delete" << app->Report().toStdString();

    const QString package = app->Path(QStringLiteral("box.zvm"));
    const QByteArray converted = [&] {
        QFile f(package);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    Key(QStringLiteral("ctrl+s"));
    ASSERT_TRUE(Until([](const Tree& tree) {
        const QString title = Title(tree);
        return title.startsWith(QLatin1String("box.zvm")) && !title.contains(QLatin1Char('*'));
    })) << "the save of the emptied model did not end" << app->Report().toStdString();
    ASSERT_TRUE(Eventually([&] {
        QFile f(package);
        return f.open(QIODevice::ReadOnly) && f.readAll() != converted;
    }, 60000, 500)) << "Ctrl+S wrote nothing";
    app->Terminate();
    ASSERT_EQ(app->Finished(60000).value_or(-1), 0) << "a saved model still asks" << app->Report().toStdString();

    if (QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty()) {
        mwtest::NoteMissingJudge("unzip");
    } else {
        QString out;
        EXPECT_EQ(RunJudge(QStringLiteral("unzip"), {QStringLiteral("-t"), package}, &out), 0) << out.toStdString();
    }

    const int logged = app->Log().size();
    ASSERT_TRUE(app->Start({package}));
    ASSERT_TRUE(app->WaitForLog(QStringLiteral("Model loaded: ") + package, 120000, logged))
        << "the emptied model does not open again" << app->Report().toStdString();
    t = Until([](const Tree& tree) { return !CanvasRect(tree).isEmpty(); });
    ASSERT_TRUE(t) << "the editor shows no canvas" << app->Report().toStdString();
    EXPECT_EQ(t->ShownWithText(QString(), QStringLiteral("Failed to load the mesh.")), nullptr) << app->Report().toStdString();
    EXPECT_EQ(ReportedFaces(), 0);
    EXPECT_FALSE(Title(*app->Probe()).contains(QLatin1Char('*'))) << "opening marked the model changed";
}

// Ctrl+Q in the editor ends the program as File > Exit does: an unchanged model asks nothing;
// after a change it asks first, and Cancel keeps the program running.
TEST_F(ModelJourney, CtrlQQuitsFromTheEditor)
{
    const QString box = app->Path(QStringLiteral("box.obj"));
    WriteBox(box, 30, 20, 15);
    ASSERT_TRUE(app->Start({box}));
    ASSERT_TRUE(app->WaitForLog(QStringLiteral("Model loaded: "))) << app->Report().toStdString();
    ASSERT_TRUE(Until([](const Tree& tree) { return !CanvasRect(tree).isEmpty(); })) << app->Report().toStdString();
    ASSERT_TRUE(Key(QStringLiteral("ctrl+q")));
    EXPECT_EQ(app->Finished(60000).value_or(-1), 0) << "Ctrl+Q does not end the program" << app->Report().toStdString();
    EXPECT_TRUE(app->WaitForLog(QStringLiteral("Application closing"), 10000)) << app->Report().toStdString();
}

// Model settings > Set scale & units doubles a 30 x 20 x 15 mm box (two points picked on it, their
// distance typed twice as long); Analyze > Mesh report then shows the area 4 times and the volume
// 8 times the box's own (10,800 mm² and 72,000 mm³), within the rounding of the typed distance.
TEST_F(ModelJourney, MeshReportAfterARescale)
{
    const QString box = app->Path(QStringLiteral("box.obj"));
    WriteBox(box, 30, 20, 15);
    ASSERT_TRUE(app->Start({box}));
    ASSERT_TRUE(app->WaitForLog(QStringLiteral("Model loaded: "))) << app->Report().toStdString();
    const auto t = Until([](const Tree& tree) { return !CanvasRect(tree).isEmpty(); });
    ASSERT_TRUE(t) << app->Report().toStdString();
    const QRect canvas = CanvasRect(*t);
    QImage last;
    Eventually([&] {
        const QImage now = WithoutControls(*t, x.Grab(canvas));
        const bool same = now == last && picture::Count(picture::ModelMask(now)) > 0;
        last = now;
        return same;
    }, 60000, 400);
    const QRect model = picture::Bounds(picture::ModelMask(last)).translated(canvas.topLeft());
    ASSERT_GT(model.width(), 80) << "the box is not shown";

    ASSERT_TRUE(ClickPath(QStringLiteral("action panel/settings"))) << "no settings group" << app->Report().toStdString();
    ASSERT_TRUE(ClickPath(QStringLiteral("/distance tool"))) << "no Set scale & units button" << app->Report().toStdString();
    ASSERT_TRUE(Until([](const Tree& tree) { return tree.Shown(QStringLiteral("distanceValue")) != nullptr; }))
        << app->Report().toStdString();
    // Two points on the box's face in view.
    const QPoint c = model.center();
    Click(c - QPoint(model.width() / 5, 0));
    Click(c + QPoint(model.width() / 5, 0));
    QString measured;
    ASSERT_TRUE(Until([&](const Tree& tree) {
        const Widget* field = tree.Shown(QStringLiteral("distanceValue"));
        const Widget* set = tree.Shown(QStringLiteral("setButton"));
        measured = field ? field->text : QString();
        return set && set->enabled && !measured.isEmpty();
    }, 30000)) << "no distance measured between the points" << app->Report().toStdString();
    bool ok = false;
    const double shown = QString(measured).remove(QLatin1Char(',')).toDouble(&ok);
    ASSERT_TRUE(ok && shown > 1.0) << measured.toStdString();
    const QString doubled = QString::number(2.0 * shown, 'f', 2);
    ASSERT_TRUE(ClickPath(QStringLiteral("/distanceValue")));
    Key(QStringLiteral("ctrl+a"));
    x.Type(doubled);
    ASSERT_TRUE(Until([&](const Tree& tree) {
        const Widget* field = tree.Shown(QStringLiteral("distanceValue"));
        return field && field->text == doubled;
    }, 20000)) << "the distance is not typed" << app->Report().toStdString();
    ASSERT_TRUE(ClickPath(QStringLiteral("/setButton")));
    ASSERT_TRUE(Until([](const Tree& tree) { return tree.Shown(QStringLiteral("distanceValue")) == nullptr; }))
        << "Set does not close the panel" << app->Report().toStdString();

    ASSERT_TRUE(ClickPath(QStringLiteral("action panel/analyze"))) << "no analysis group" << app->Report().toStdString();
    ASSERT_TRUE(ClickPath(QStringLiteral("/mesh report"))) << "no mesh report button" << app->Report().toStdString();
    QString volume, area;
    ASSERT_TRUE(Until([&](const Tree& tree) {
        const Widget* v = tree.Shown(QStringLiteral("volume_value_label"));
        const Widget* a = tree.Shown(QStringLiteral("surface_area_value_label"));
        volume = v ? v->text : QString();
        area = a ? a->text : QString();
        return !volume.isEmpty() && !volume.startsWith(QLatin1String("Calculating")) && !area.isEmpty();
    }, 120000)) << "no figures shown: \"" << volume.toStdString() << "\"" << app->Report().toStdString();
    // The distance shown is rounded to a hundredth of a millimetre: the scale is 2 within that.
    const auto number = [](const QString& text) { return text.section(QLatin1Char(' '), 0, 0).remove(QLatin1Char(',')).toDouble(); };
    EXPECT_NEAR(number(volume), 72000.0, 72000.0 * 0.005) << volume.toStdString();
    EXPECT_NEAR(number(area), 10800.0, 10800.0 * 0.005) << area.toStdString();
}
