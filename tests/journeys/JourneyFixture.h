// The journeys' shared fixture: veskaro started under the journey's X display (plain or under a
// compositing manager), driven by X input where its widgets say their controls are, and the
// files and pictures the journeys feed it.
#pragma once

#include "Journey.h"
#include "tests/OutsideJudge.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QPainter>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTextStream>
#include <QVector3D>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <unistd.h>

namespace journey {

inline QCoreApplication& App()
{
    static int argc = 1;
    static char name[] = "veskaro_journeys";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}

inline QString Compositor() { return qEnvironmentVariable("JOURNEY_COMPOSITOR", QStringLiteral("plain")); }

inline bool HaveProgram(const QString& name) { return !QStandardPaths::findExecutable(name).isEmpty(); }

// Runs an outside program; its exit code (-1 when it did not run) and its output.
inline int RunJudge(const QString& program, const QStringList& arguments, QString* output = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(30000) || !process.waitForFinished(120000)) return -1;
    if (output) *output = QString::fromLocal8Bit(process.readAll());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// A closed box of size x*y*z around the origin, as an OBJ of 12 triangles.
inline void WriteBox(const QString& path, double x, double y, double z)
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

// A binary PLY height field of n x n quads (2 n² triangles) over a square of side 100.
inline void WriteGridPly(const QString& path, int n)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    const int side = n + 1;
    file.write("ply\nformat binary_little_endian 1.0\nelement vertex " + QByteArray::number(side * side) +
               "\nproperty float x\nproperty float y\nproperty float z\nelement face " + QByteArray::number(2 * n * n) +
               "\nproperty list uchar int vertex_indices\nend_header\n");
    QByteArray rows;
    for (int j = 0; j < side; ++j) {
        rows.clear();
        for (int i = 0; i < side; ++i) {
            const float p[3] = {100.0f * float(i) / float(n), 100.0f * float(j) / float(n),
                                float(5.0 * std::sin(8.0 * i / n) * std::cos(8.0 * j / n))};
            rows.append(reinterpret_cast<const char*>(p), sizeof p);
        }
        ASSERT_EQ(file.write(rows), rows.size());
    }
    for (int j = 0; j < n; ++j) {
        rows.clear();
        for (int i = 0; i < n; ++i) {
            const qint32 a = j * side + i, b = a + 1, c = a + side, d = c + 1;
            const qint32 faces[2][3] = {{a, b, d}, {a, d, c}};
            for (const auto& f : faces) {
                rows.append(char(3));
                rows.append(reinterpret_cast<const char*>(f), sizeof f);
            }
        }
        ASSERT_EQ(file.write(rows), rows.size());
    }
}

// A closed UV sphere of radius r with rings*segments quads split in triangles.
inline void WriteSphere(const QString& path, double r, int rings, int segments)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QTextStream out(&file);
    out << "v 0 0 " << r << '\n';
    for (int i = 1; i < rings; ++i) {
        const double t = M_PI * i / rings;
        for (int j = 0; j < segments; ++j) {
            const double p = 2 * M_PI * j / segments;
            out << "v " << r * std::sin(t) * std::cos(p) << ' ' << r * std::sin(t) * std::sin(p) << ' ' << r * std::cos(t)
                << '\n';
        }
    }
    out << "v 0 0 " << -r << '\n';
    const int south = 2 + (rings - 1) * segments;
    auto at = [segments](int ring, int j) { return 2 + (ring - 1) * segments + (j % segments); };
    for (int j = 0; j < segments; ++j) out << "f 1 " << at(1, j) << ' ' << at(1, j + 1) << '\n';
    for (int i = 1; i < rings - 1; ++i)
        for (int j = 0; j < segments; ++j) {
            out << "f " << at(i, j) << ' ' << at(i + 1, j) << ' ' << at(i + 1, j + 1) << '\n';
            out << "f " << at(i, j) << ' ' << at(i + 1, j + 1) << ' ' << at(i, j + 1) << '\n';
        }
    for (int j = 0; j < segments; ++j) out << "f " << south << ' ' << at(rings - 1, j + 1) << ' ' << at(rings - 1, j) << '\n';
}

// A bumpy closed blob of about 2 * rings * segments triangles as a scanner writes it: binary
// PLY with vertex normals and colours (positions alone without `scanner`); ripple is the height
// of its fine waves.
inline void WriteBlobPly(const QString& path, int rings, int segments, double ripple = 0.01, bool scanner = true)
{
    QVector<QVector3D> points{QVector3D(0, 0, 50)};
    for (int i = 1; i < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            const double t = M_PI * i / rings, p = 2 * M_PI * j / segments;
            const double r = 50 * (1 + 0.03 * std::sin(7 * t) * std::cos(5 * p) + ripple * std::sin(40 * p));
            points << QVector3D(float(r * std::sin(t) * std::cos(p)), float(0.8 * r * std::sin(t) * std::sin(p)),
                                float(r * std::cos(t)));
        }
    points << QVector3D(0, 0, -50);
    QVector<std::array<qint32, 3>> faces;
    const qint32 south = 1 + (rings - 1) * segments;
    auto at = [segments](int ring, int j) { return qint32(1 + (ring - 1) * segments + (j % segments)); };
    for (int j = 0; j < segments; ++j) faces.push_back({0, at(1, j), at(1, j + 1)});
    for (int i = 1; i < rings - 1; ++i)
        for (int j = 0; j < segments; ++j) {
            faces.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            faces.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    for (int j = 0; j < segments; ++j) faces.push_back({south, at(rings - 1, j + 1), at(rings - 1, j)});
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("ply\nformat binary_little_endian 1.0\ncomment scanner\nelement vertex " + QByteArray::number(points.size()) +
               "\nproperty float x\nproperty float y\nproperty float z\n" +
               QByteArray(scanner ? "property float nx\nproperty float ny\nproperty float nz\nproperty uchar red\n"
                                    "property uchar green\nproperty uchar blue\n"
                                  : "") +
               "element face " + QByteArray::number(faces.size()) + "\nproperty list uchar int vertex_indices\nend_header\n");
    QByteArray body;
    for (const QVector3D& p : points) {
        const QVector3D n = p.normalized();
        const float f[6] = {p.x(), p.y(), p.z(), n.x(), n.y(), n.z()};
        body.append(reinterpret_cast<const char*>(f), scanner ? sizeof f : 3 * sizeof(float));
        if (scanner)
            body.append("\xc8\xaa\x8c", 3);
    }
    for (const auto& f : faces) {
        body.append(char(3));
        body.append(reinterpret_cast<const char*>(f.data()), 12);
    }
    ASSERT_EQ(file.write(body), body.size());
}

// The number a Python script prints last, run on the file at path; -1 when it fails or prints none.
inline int PythonCount(const QString& script, const QString& path)
{
    QString out;
    if (RunJudge(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path}, &out) != 0) return -1;
    bool ok = false;
    const int n = out.trimmed().split(QLatin1Char('\n')).last().toInt(&ok);
    return ok ? n : -1;
}

// Open (boundary) edges of a mesh file, counted by open3d; -1 when it cannot be read.
inline int OpenEdges(const QString& path)
{
    const QString script = QStringLiteral(
        "import sys, open3d as o3d\n"
        "m = o3d.io.read_triangle_mesh(sys.argv[1])\n"
        "if len(m.triangles) == 0: sys.exit(3)\n"
        "m.remove_duplicated_vertices()\n"
        "print(len(m.get_non_manifold_edges(allow_boundary_edges=False)) - "
        "len(m.get_non_manifold_edges(allow_boundary_edges=True)))\n");
    return PythonCount(script, path);
}

// The recent-file paths in the order the settings files under folder keep them ("File1" first),
// read by Python's configparser.
inline QStringList RecentSettings(const QString& folder)
{
    const QString script = QStringLiteral(
        "import sys, glob, configparser\n"
        "for f in glob.glob(sys.argv[1] + '/**/*.conf', recursive=True):\n"
        "    c = configparser.RawConfigParser()\n"
        "    c.optionxform = str\n"
        "    c.read(f)\n"
        "    for s in c.sections():\n"
        "        if s.replace('%20', ' ') == 'Recent File List':\n"
        "            n = 1\n"
        "            while c.has_option(s, 'File%d\\\\path' % n):\n"
        "                print('entry', c.get(s, 'File%d\\\\path' % n))\n"
        "                n += 1\n");
    QString out;
    QStringList paths;
    if (RunJudge(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, folder}, &out) != 0) return paths;
    for (const QString& line : out.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("entry "))) paths << line.mid(6).trimmed();
    return paths;
}

// The main window's title as the window shows it ("*" for unsaved changes).
inline QString Title(const Tree& tree)
{
    const Widget* window = tree.Shown(QStringLiteral("veskaro"));
    return window ? window->text : QString();
}

// What a user saw of a long operation's progress: the reading shown at each look ("stage
// value", the value as the user reads it: "41%"), looking as often as the program's probe
// answers; and, for a bar, its own record of the readings it showed meanwhile, also those
// between two looks.
struct ProgressSeen
{
    QStringList looks;
    QStringList readings;
};

// A bar's reading as the probe gives it ("stage value/maximum") as the user reads it: the bar
// draws its value as a whole percent, and a thousandth of its length is less than a pixel.
inline QString AsShown(const QString& reading)
{
    const QString value = reading.section(QLatin1Char(' '), -1);
    const double maximum = value.section(QLatin1Char('/'), 1).toDouble();
    if (maximum <= 0) return reading;
    const QString percent = QString::number(qRound(100 * value.section(QLatin1Char('/'), 0, 0).toDouble() / maximum)) + QLatin1Char('%');
    const QString stage = reading.section(QLatin1Char(' '), 0, -2);
    return stage.isEmpty() ? percent : stage + QLatin1Char(' ') + percent;
}

// The reading of the shown progress bar of that object name with its stage (the text of the
// label named as the bar with "_stage" for "_bar"), as the user reads it; empty while the bar
// is not shown. The bar's record, read the same way, goes to *readings while the bar exists.
inline QString BarReading(const Tree& tree, const QString& name, QStringList* readings = nullptr)
{
    if (const Widget* any = tree.Named(name); any && readings) {
        readings->clear();
        for (const QString& reading : any->readings) *readings << AsShown(reading);
    }
    const Widget* bar = tree.Shown(name);
    if (!bar) return QString();
    QString stage = name;
    if (stage.endsWith(QLatin1String("_bar"))) stage.replace(stage.size() - 4, 4, QStringLiteral("_stage"));
    const Widget* label = stage == name ? nullptr : tree.Shown(stage);
    return AsShown(label ? label->text + QLatin1Char(' ') + bar->text : bar->text);
}

// Judges a long operation's progress as the user saw it, whatever the machine's speed or load:
// a bar that stands still through a step of the work shows one reading for that step's share of
// the looks. So no one reading may hold more than `most` of the looks, and the bar took at least
// `least` distinct readings (of its own record, or of the looks where it keeps none). An
// operation seen in fewer than `enough` looks is too short to judge: the model must be larger.
inline void ExpectProgressMoves(const ProgressSeen& seen, double most, int least, int enough, const char* what)
{
    SCOPED_TRACE(what);
    const std::string all = seen.looks.join(QStringLiteral(", ")).toStdString();
    ASSERT_GE(seen.looks.size(), enough) << "too few looks at the progress to judge it: " << all;
    QHash<QString, int> held;
    for (const QString& look : seen.looks) ++held[look];
    QString longest;
    for (auto it = held.cbegin(); it != held.cend(); ++it)
        if (longest.isEmpty() || it.value() > held.value(longest)) longest = it.key();
    const double share = double(held.value(longest)) / seen.looks.size();
    const QStringList& record = seen.readings.isEmpty() ? seen.looks : seen.readings;
    const int distinct = int(QSet<QString>(record.begin(), record.end()).size());
    std::printf("[ measured ] %s: %d looks, %d distinct readings, \"%s\" held for %.1f %% of the looks\n", what,
                int(seen.looks.size()), distinct, qPrintable(longest), 100 * share);
    EXPECT_LE(share, most) << "the progress stood at \"" << longest.toStdString() << "\" for " << held.value(longest)
                           << " of " << seen.looks.size() << " looks: " << all;
    EXPECT_GE(distinct, least) << "the progress took few readings: " << record.join(QStringLiteral(", ")).toStdString();
}

// Messages a journey's output must never hold (drawing into nothing, missing pictures, debug).
inline const char* const kNoise[] = {"QPainter::begin: Paint device returned engine == 0",
                                     "swapBuffers() called with non-exposed window", "Could not create pixmap from",
                                     "menu shown", "menu hidden", "control size:", "logical DPIX", "screen geometry[",
                                     "main text: ", "printing photo info", "output folder: ",
                                     "QMetaObject::connectSlotsByName", "QCssParser::", "QFSFileEngine::open: No file name"};

} // namespace journey

using namespace journey;

class Journey : public ::testing::Test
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
        } else {
            ASSERT_FALSE(x.Composited()) << "a compositing manager runs on the plain display";
        }
    }

    void TearDown() override
    {
        if (app) {
            const int code = Close();
            EXPECT_EQ(code, 0) << "veskaro did not close normally" << app->Report().toStdString();
        }
        if (compositor.state() != QProcess::NotRunning) {
            compositor.terminate();
            compositor.waitForFinished(10000);
        }
    }

    // Closes the window as the user would, not saving changes when asked; the exit code (-1 when
    // it did not end within a minute and was killed).
    int Close()
    {
        app->Terminate();
        bool answered = false;
        for (int i = 0; i < 60; ++i) {
            if (const std::optional<int> code = app->Finished(1000)) return *code;
            if (answered) continue;
            if (const std::optional<Tree> t = app->Probe())
                if (const Widget* no = t->ShownWithText(QString(), QStringLiteral("Don't Save"))) {
                    Click(Centre(no->rect));
                    answered = true;
                }
        }
        return app->Quit(1000);
    }

    // Polls until find(tree) gives a widget or item whose place stayed the same over two
    // answers (controls slide in with animations); its centre, or nothing.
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

    // Starts veskaro, with the sample copied to its folder on the command line when asked,
    // and waits for its window.
    void Start(bool withSample = false)
    {
        app = std::make_unique<Application>();
        sample = app->CopySample();
        ASSERT_TRUE(app->Start(withSample ? QStringList{sample} : QStringList())) << "veskaro did not start";
        ASSERT_TRUE(app->WaitForLog(QStringLiteral("Main window shown"), 120000)) << "no window" << app->Report().toStdString();
        ASSERT_TRUE(Window()) << "the probe does not answer" << app->Report().toStdString();
    }

    // Starts veskaro on a model file and waits until it is loaded and the editor shows its canvas;
    // the window then, or nothing once a failure says which step did not come.
    // Waits for the notice of what an import could not keep, checks the log names `lost`, and
    // puts it away with Close; false (with the failure added) when it does not come or close.
    bool CloseLossNotice(const QString& lost)
    {
        const auto notice = [](const Tree& tree) -> const Widget* {
            const auto found = tree.AllShown([](const Widget& w) {
                return w.window && w.cls.endsWith(QLatin1String("TaskDialog")) && !w.rect.isEmpty();
            });
            return found.isEmpty() ? nullptr : found.first();
        };
        const auto shown =
            Until([&](const Tree& tree) { return notice(tree) && tree.ShownWithText(QString(), QStringLiteral("Close")); });
        if (!shown) {
            ADD_FAILURE() << "no notice names what was left out" << app->Report().toStdString();
            return false;
        }
        const QRect where = notice(*shown)->rect;
        // The notice's text goes to the log as well.
        if (!app->WaitForLog(lost, 30000)) {
            ADD_FAILURE() << "the log does not name " << lost.toStdString() << app->Report().toStdString();
            return false;
        }
        if (!ClickText(QStringLiteral("Close")) || !Until([&](const Tree& tree) { return notice(tree) == nullptr; })) {
            ADD_FAILURE() << "the notice does not close" << app->Report().toStdString();
            return false;
        }
        // Gone from the screen too, and what it covered drawn again.
        if (!OnScreen(Centre(where)))
            return false;
        Settled(where);
        return true;
    }

    std::optional<Tree> StartInEditor(const QString& file, int loadMs = 120000)
    {
        if (!app->Start({file})) {
            ADD_FAILURE() << "veskaro did not start" << app->Report().toStdString();
            return std::nullopt;
        }
        if (!app->WaitForLog(QStringLiteral("Model loaded: "), loadMs)) {
            ADD_FAILURE() << "no model loaded" << app->Report().toStdString();
            return std::nullopt;
        }
        auto t = Until([](const Tree& tree) { return !CanvasRect(tree).isEmpty(); });
        if (!t) ADD_FAILURE() << "the editor shows no canvas" << app->Report().toStdString();
        return t;
    }

    // The shown main window, polled for.
    std::optional<Tree> Window(int timeoutMs = 60000)
    {
        return app->WaitFor([](const Tree& t) { return t.Shown(QStringLiteral("veskaro")) != nullptr; }, timeoutMs);
    }

    std::optional<Tree> Until(const std::function<bool(const Tree&)>& done, int timeoutMs = 60000)
    {
        return app->WaitFor(done, timeoutMs);
    }

    // Looks at the progress that shown(tree) reads (empty while none is shown) until done(tree)
    // holds, adding each reading to seen.looks; false when done does not come within timeoutMs.
    bool WatchProgress(const std::function<QString(const Tree&)>& shown, const std::function<bool(const Tree&)>& done,
                       ProgressSeen& seen, int timeoutMs)
    {
        return bool(Until(
            [&](const Tree& tree) {
                const QString now = shown(tree);
                if (!now.isEmpty()) seen.looks << now;
                return done(tree);
            },
            timeoutMs));
    }

    QRect MainRect(const Tree& t) const { return t.Shown(QStringLiteral("veskaro"))->rect; }

    // Sets the shown combo box of that object name to `text` as a user does: opens its list and
    // clicks the item; true once the box shows it.
    bool Choose(const QString& box, const QString& text)
    {
        const auto listed = [&](const Tree& tree) -> const Item* {
            for (const Widget* w : tree.AllShown([](const Widget& w) {
                     return w.path.contains(QLatin1String("QComboBoxPrivateContainer")) || w.cls == QLatin1String("QComboBoxListView");
                 }))
                for (const Item& item : w->items)
                    if (item.visible && item.text == text && !item.rect.isEmpty()) return &item;
            return nullptr;
        };
        const auto chosen = [&](const Tree& tree) {
            const Widget* w = tree.Shown(box);
            return w && w->text == text;
        };
        // The box opens its list on a press; a list that sees the release late shuts again.
        for (int attempt = 0; attempt < 3; ++attempt) {
            const auto now = app->Probe();
            if (now && chosen(*now)) return true;
            if (!now || !listed(*now))
                if (!ClickWidget(box)) return false;
            const auto at = SettledPlace(listed, 8000);
            if (!at) continue;
            Click(*at);
            if (Until(chosen, 8000)) return true;
        }
        return false;
    }

    // Clicks the middle of the shown widget of that name; false when none is shown.
    bool ClickWidget(const QString& name, int timeoutMs = 30000)
    {
        const auto at = SettledPlace([&](const Tree& tree) { return tree.Shown(name); }, timeoutMs);
        if (at) Click(*at);
        return bool(at);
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

    // Model settings > Set scale & units on the model shown at rest in the editor: two points
    // picked on it, their distance typed twice as long, Set. A fatal failure names the step
    // that did not come.
    void DoubleTheScale()
    {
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
        ASSERT_GT(model.width(), 80) << "the model is not shown";

        ASSERT_TRUE(ClickPath(QStringLiteral("action panel/settings"))) << "no settings group" << app->Report().toStdString();
        ASSERT_TRUE(ClickPath(QStringLiteral("/distance tool"))) << "no Set scale & units button" << app->Report().toStdString();
        ASSERT_TRUE(Until([](const Tree& tree) { return tree.Shown(QStringLiteral("distanceValue")) != nullptr; }))
            << app->Report().toStdString();
        // Two points on the model's face in view.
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
    }

    // Clicks the shown menu-bar, menu or tab item of that text. False, with a failure that names
    // the step and what the menus showed, when it is not shown at rest or a menu does not take it.
    bool ClickItem(const QString& text, const QString& cls = QString(), int timeoutMs = 30000)
    {
        const auto at = SettledPlace([&](const Tree& tree) { return tree.ShownItem(text, cls); }, timeoutMs);
        if (!at) {
            ADD_FAILURE() << "no item \"" << text.toStdString() << "\" (" << cls.toStdString() << ") shown at rest within "
                          << timeoutMs << " ms; " << MenusNow();
            return false;
        }
        if (cls != QLatin1String("QMenu")) {
            Click(*at);
            return true;
        }
        // A menu's item is taken when the menu closes.
        QPoint place = *at;
        if (!PointAtItem(text, cls, place)) return false;
        const auto gone = [&](const Tree& tree) { return tree.ShownItem(text, cls) == nullptr; };
        if (!ClickTaken(place, gone, [&](const Tree& tree) { return !gone(tree); })) {
            ADD_FAILURE() << "the menu does not take the click on \"" << text.toStdString() << "\" at " << place.x() << ","
                          << place.y() << "; " << MenusNow();
            return false;
        }
        return true;
    }

    // What the program's pop-up and menus show: the pop-up, the active window, and each shown
    // menu window with its items (where they lie, which one is highlighted).
    static QString Menus(const Tree& tree)
    {
        QStringList lines{QStringLiteral("popup \"%1\", active \"%2\", focus \"%3\"").arg(tree.popup, tree.active, tree.focus)};
        for (const Widget* w : tree.AllShown([](const Widget& w) { return w.window && w.cls.endsWith(QLatin1String("QMenu")); })) {
            QStringList items;
            for (const Item& item : w->items)
                items << QStringLiteral("%1 (%2,%3 %4x%5%6%7)")
                             .arg(item.text)
                             .arg(item.rect.x())
                             .arg(item.rect.y())
                             .arg(item.rect.width())
                             .arg(item.rect.height())
                             .arg(item.visible ? QString() : QStringLiteral(", hidden"))
                             .arg(item.active ? QStringLiteral(", highlighted") : QString());
            lines << QStringLiteral("menu \"%1\" \"%2\" at %3,%4 %5x%6: %7")
                         .arg(w->path, w->text)
                         .arg(w->rect.x())
                         .arg(w->rect.y())
                         .arg(w->rect.width())
                         .arg(w->rect.height())
                         .arg(items.isEmpty() ? QStringLiteral("no items") : items.join(QStringLiteral(", ")));
        }
        if (lines.size() == 1) lines << QStringLiteral("no menu shown");
        return lines.join(QStringLiteral("; "));
    }
    // The menus as the program shows them now, then its report.
    std::string MenusNow()
    {
        const auto now = app->Probe();
        return (now ? Menus(*now) : QStringLiteral("the probe does not answer")).toStdString() + app->Report().toStdString();
    }

    // Moves the pointer onto the shown menu's item at `at` and waits until the menu shows it
    // highlighted: the menu's window is mapped there and the menu has seen the pointer over that
    // item, so a press lands on it. The pointer steps by a pixel within the item until then (a
    // menu takes the pointer as moved only after a few motions or pixels from where it opened).
    // `at` becomes the place the menu saw; false when it does not come.
    bool PointAtItem(const QString& text, const QString& cls, QPoint& at, int timeoutMs = 60000)
    {
        if (!OnScreen(at)) return false;
        const QPoint centre = at;
        QElapsedTimer waited;
        waited.start();
        for (int step = 0; waited.elapsed() < timeoutMs; ++step) {
            const QPoint place = centre + QPoint(step % 2, 0);
            x.MoveTo(place);
            const auto seen = Until(
                [&](const Tree& tree) {
                    const Item* item = tree.ShownItem(text, cls);
                    return item && item->active && item->rect.contains(place) && x.Pointer() == place;
                },
                2000);
            if (seen) {
                at = place;
                return true;
            }
        }
        ADD_FAILURE() << "the menu does not show \"" << text.toStdString() << "\" under the pointer at " << centre.x()
                      << "," << centre.y() << " within " << timeoutMs << " ms; " << MenusNow();
        return false;
    }

    // Clicks a pop-up's control once, while the pop-up still holds it; true when taken says the
    // program took the click.
    bool ClickTaken(const QPoint& at, const std::function<bool(const Tree&)>& taken,
                    const std::function<bool(const Tree&)>& shown)
    {
        const auto now = app->Probe();
        if (!now || !shown(*now) || !Click(at)) return false;
        return bool(Until(taken, 60000));
    }

    // The program's window that shows what lies at p: the smallest of its shown windows there
    // (a pop-up, a dialog over the main window); empty where none is.
    static QRect ProgramWindowAt(const Tree& tree, const QPoint& p)
    {
        QRect found;
        for (const Widget* w : tree.ShownWindows())
            if (w->rect.contains(p) && (found.isEmpty() || qint64(w->rect.width()) * w->rect.height() <
                                                               qint64(found.width()) * found.height()))
                found = w->rect;
        return found;
    }

    // Waits until the window the program shows at p is the X server's topmost window there: a
    // click before reaches the window below (a dialog or pop-up is mapped after the program
    // shows it, seconds after on a loaded machine). False when it does not come.
    bool OnScreen(const QPoint& p)
    {
        QRect wanted;
        QElapsedTimer asked;
        const bool there = Eventually(
            [&] {
                if (!asked.isValid() || asked.elapsed() > 1000) {
                    const auto now = app->Probe();
                    if (!now) return false;
                    wanted = ProgramWindowAt(*now, p);
                    asked.start();
                }
                return wanted.isEmpty() || x.WindowAt(p) == wanted;
            },
            60000, 20);
        if (!there)
            ADD_FAILURE() << "the window shown at " << p.x() << "," << p.y() << " is not on the screen there"
                          << app->Report().toStdString();
        return there;
    }

    bool Click(const QPoint& p, int button = 1)
    {
        if (!OnScreen(p)) return false;
        x.Click(p, button);
        return true;
    }

    bool DoubleClick(const QPoint& p)
    {
        if (!OnScreen(p)) return false;
        x.DoubleClick(p);
        return true;
    }

    // The shown control of the window's menu bar with that text: a menu-bar item, or the
    // workspace menu's button of that name.
    static const Item* MenuBarControl(const Tree& tree, const QString& text, Item* holder)
    {
        if (const Item* item = tree.ShownItem(text, QStringLiteral("QMenuBar"))) return item;
        const auto buttons = tree.AllShown([&](const Widget& w) {
            return w.text == text && w.path.endsWith(QLatin1String("Menu/") + text) && !w.rect.isEmpty();
        });
        if (buttons.isEmpty()) return nullptr;
        *holder = Item{text, true, buttons.first()->enabled, buttons.first()->rect};
        return holder;
    }

    // The shown menu window the pop-up `popup` is, when its items are placed within it; null
    // otherwise. A menu bar's menu is named by its title, the workspace menu's by its button.
    static const Widget* PlacedMenu(const Tree& tree, const QString& popup, const QString& title)
    {
        if (tree.popup.isEmpty() || tree.popup != popup) return nullptr;
        const auto menus = tree.AllShown([&](const Widget& w) {
            return w.window && w.cls.endsWith(QLatin1String("QMenu")) && w.path == popup &&
                   (title.isNull() || w.text == title) && !w.rect.isEmpty();
        });
        if (menus.isEmpty()) return nullptr;
        const Widget* menu = menus.first();
        int placed = 0;
        for (const Item& item : menu->items) {
            if (!item.visible) continue;
            if (item.rect.isEmpty() || !menu->rect.contains(item.rect)) return nullptr;
            ++placed;
        }
        return placed > 0 ? menu : nullptr;
    }

    // Opens the menu of that name from the menu bar; true once the pop-up shown is that menu with
    // its items placed. A menu bar's item opens on a click; the workspace menu's button opens its
    // menu as the pointer comes onto it (a press there lands on the menu's pop-up, outside it,
    // and shuts it), so the pointer goes there from off the button. False, with a failure that
    // names the step and what the menus showed, when it does not come.
    bool OpenMenu(const QString& text, int timeoutMs = 30000)
    {
        Item holder;
        const auto at = SettledPlace([&](const Tree& tree) { return MenuBarControl(tree, text, &holder); }, timeoutMs);
        const auto now = app->Probe();
        if (!at || !now) {
            ADD_FAILURE() << "no menu-bar control \"" << text.toStdString() << "\" shown at rest; " << MenusNow();
            return false;
        }
        if (now->ShownItem(text, QStringLiteral("QMenuBar"))) {
            if (!Click(*at)) return false;
            // The bar's menu is a pop-up of its own, titled as its item.
            const auto shown = Until(
                [&](const Tree& tree) { return !tree.popup.isEmpty() && PlacedMenu(tree, tree.popup, text) != nullptr; },
                timeoutMs);
            if (!shown)
                ADD_FAILURE() << "the menu bar's \"" << text.toStdString() << "\" does not show its menu; " << MenusNow();
            return bool(shown);
        }
        // The menu is the button's child: the pop-up's path is the button's.
        const auto buttons = now->AllShown([&](const Widget& w) { return w.rect == holder.rect && w.text == text; });
        if (buttons.isEmpty()) {
            ADD_FAILURE() << "no button \"" << text.toStdString() << "\" where the menu bar shows it; " << MenusNow();
            return false;
        }
        const QString button = buttons.first()->path;
        if (!PlacedMenu(*now, button, QString())) {
            if (holder.rect.contains(x.Pointer())) x.MoveTo(QPoint(at->x(), MainRect(*now).bottom() + 20));
            x.MoveTo(*at);
        }
        const auto shown = Until([&](const Tree& tree) { return PlacedMenu(tree, button, QString()) != nullptr; }, timeoutMs);
        if (!shown)
            ADD_FAILURE() << "the pointer on \"" << text.toStdString() << "\" does not show its menu; " << MenusNow();
        return bool(shown);
    }

    // Presses a chord once a window of the program takes keys: its open pop-up, else its active
    // window, the modal one when one is up. A window becomes active only after the program saw
    // it shown or clicked (a dialog's window below it, once the dialog closed, when clicked), and
    // until then the program takes no shortcut.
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

    // Types text over the whole text of the field of that name, which has the keys, until the
    // field shows it (a key may go astray); false when it does not after three tries.
    bool TypeInto(const QString& field, const QString& text)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            Key(QStringLiteral("ctrl+a"));
            x.Type(text);
            if (Until([&](const Tree& tree) {
                    const Widget* edit = tree.Shown(field);
                    return edit && edit->text == text;
                }, 5000))
                return true;
        }
        return false;
    }

    // Answers the open file dialog with a path typed into its file name field.
    bool ChooseInFileDialog(const QString& path)
    {
        const auto at = SettledPlace([](const Tree& tree) { return tree.Shown(QStringLiteral("fileNameEdit")); }, 60000);
        if (!at) return false;
        Click(*at);
        // Typed until the field holds the text (a completer's pop-up may take a key).
        if (!TypeInto(QStringLiteral("fileNameEdit"), path)) return false;
        // A completer's list left open would take the Return: Escape closes it first.
        const auto t = app->Probe();
        if (t && !t->popup.isEmpty()) {
            Key(QStringLiteral("Escape"));
            if (!Until([](const Tree& tree) { return tree.popup.isEmpty(); }, 10000)) return false;
        }
        Key(QStringLiteral("Return"));
        return bool(Until([](const Tree& tree) { return tree.Shown(QStringLiteral("fileNameEdit")) == nullptr; }));
    }

    // Chooses files in the open file dialog as a user does: opens the folder of that name in the
    // dialog's file list (detail or list view, whichever it shows), selects all and presses
    // Return. The empty text when the dialog closed with every one of the names selected, else
    // the step that failed.
    // (A quoted list of full paths typed key by key loses a name: the dialog selects every
    // folder the typed paths pass through and, undoing those, drops one of the files.)
    QString ChooseAllInFileDialog(const QString& folderName, const QStringList& names)
    {
        // The dialog's own file list: other views of the window (the photo page's "listView")
        // lie outside the dialog's window.
        const auto dialogList = [](const Tree& tree) -> const Widget* {
            const Widget* edit = tree.Shown(QStringLiteral("fileNameEdit"));
            if (!edit) return nullptr;
            const auto dialogs = tree.AllShown([&](const Widget& w) {
                return w.window && w.cls.endsWith(QLatin1String("QFileDialog")) && w.rect.contains(edit->rect);
            });
            if (dialogs.isEmpty()) return nullptr;
            const QRect dialog = dialogs.first()->rect;
            const auto lists = tree.AllShown([&](const Widget& w) {
                return (w.name == QLatin1String("treeView") || w.name == QLatin1String("listView")) &&
                       !w.rect.isEmpty() && dialog.contains(w.rect);
            });
            return lists.isEmpty() ? nullptr : lists.first();
        };
        // An item of the list by its text; one scrolled out of sight counts only when asked.
        const auto listed = [&](const Tree& tree, const QString& text, bool inSight) -> const Item* {
            if (const Widget* list = dialogList(tree))
                for (const Item& item : list->items)
                    if (item.text == text && (!inSight || (item.visible && !item.rect.isEmpty()))) return &item;
            return nullptr;
        };
        // What the dialog lists, for a failure's message (and the screen, saved beside).
        const auto shows = [&] {
            Save(x.Grab(), QStringLiteral("file-dialog-failed"));
            QStringList shown;
            if (const auto now = app->Probe()) {
                if (const Widget* list = dialogList(*now))
                    for (const Item& item : list->items)
                        shown << item.text + (item.visible ? QString() : QStringLiteral(" (hidden)"));
                else
                    shown << QStringLiteral("(no file list shown)");
            }
            return QStringLiteral("; it lists: ") + shown.join(QStringLiteral(", "));
        };
        const auto folder = SettledPlace([&](const Tree& tree) { return listed(tree, folderName, true); }, 60000);
        if (!folder) return QStringLiteral("the file dialog does not list the folder ") + folderName + shows();
        DoubleClick(*folder);
        const auto first = SettledPlace([&](const Tree& tree) { return listed(tree, names.first(), true); }, 60000);
        if (!first) return QStringLiteral("the file dialog does not show the files") + shows();
        if (!Until([&](const Tree& tree) {
                return std::all_of(names.cbegin(), names.cend(),
                                   [&](const QString& name) { return listed(tree, name, false) != nullptr; });
            }))
            return QStringLiteral("the file dialog does not list all %1 files").arg(names.size()) + shows();
        Click(*first);
        Key(QStringLiteral("ctrl+a"));
        // The name field lists the selection.
        if (!Until(
                [&](const Tree& tree) {
                    const Widget* edit = tree.Shown(QStringLiteral("fileNameEdit"));
                    return edit && std::all_of(names.cbegin(), names.cend(), [&](const QString& name) {
                               return edit->text.contains(QLatin1Char('"') + name + QLatin1Char('"'));
                           });
                },
                20000))
            return QStringLiteral("select all does not select the %1 files").arg(names.size());
        Key(QStringLiteral("Return"));
        if (!Until([](const Tree& tree) { return tree.Shown(QStringLiteral("fileNameEdit")) == nullptr; }))
            return QStringLiteral("the file dialog does not close");
        return QString();
    }

    // On the create workspace's photo page: the folder "photos" opened through the drop zone's
    // file dialog and all of the photos in it chosen, until the page lists every one.
    void ChoosePhotos(const QStringList& photos)
    {
        ASSERT_TRUE(ClickWidget(QStringLiteral("hdd_toolButton"))) << "no choice of the photo folder" << app->Report().toStdString();
        ASSERT_TRUE(ClickWidget(QStringLiteral("main_label"))) << "no drop zone for photos" << app->Report().toStdString();
        const QString chosen = ChooseAllInFileDialog(QStringLiteral("photos"), photos);
        ASSERT_TRUE(chosen.isEmpty()) << chosen.toStdString() << app->Report().toStdString();
        const QString listed = QStringLiteral("%1 out of %1").arg(photos.size());
        ASSERT_TRUE(Until([&](const Tree& tree) {
            const Widget* info = tree.Shown(QStringLiteral("info_label"));
            return info && info->text.startsWith(listed);
        })) << "the photos are not listed" << app->Report().toStdString();
    }

    // Clicks the first shown widget whose path ends with suffix (and whose text is text, when given).
    bool ClickPath(const QString& suffix, const QString& text = QString(), int timeoutMs = 30000)
    {
        auto find = [&](const Tree& tree) -> const Widget* {
            const auto found = tree.AllShown([&](const Widget& w) {
                return w.path.endsWith(suffix) && (text.isNull() || w.text == text) && !w.rect.isEmpty();
            });
            return found.isEmpty() ? nullptr : found.first();
        };
        const auto at = SettledPlace(find, timeoutMs);
        if (at) Click(*at);
        return bool(at);
    }

    // Clicks the first shown widget of that text (any class).
    bool ClickText(const QString& text, int timeoutMs = 30000)
    {
        const auto at = SettledPlace([&](const Tree& tree) { return tree.ShownWithText(QString(), text); }, timeoutMs);
        if (at) Click(*at);
        return bool(at);
    }

    // Waits until the file exists with the same non-zero size over two polls.
    bool Written(const QString& path, int timeoutMs = 120000)
    {
        qint64 last = -1;
        return Eventually(
            [&] {
                const qint64 size = QFileInfo(path).size();
                const bool done = size > 0 && size == last;
                last = size;
                return done;
            },
            timeoutMs, 500);
    }

    // Exports through the left panel's Export > Export 3D model (kind "Export 3D model") or
    // Export > Export image ("Export image") flyout and the file dialog.
    // The empty text when the file was written, else the step that failed.
    QString Export(const QString& kind, const QString& path)
    {
        QFile::remove(path);
        if (!ClickPath(QStringLiteral("action panel/export"))) return QStringLiteral("no Export button");
        if (!ClickPath(kind, kind)) return QStringLiteral("no ") + kind + QStringLiteral(" button");
        if (!ClickPath(QStringLiteral("FlyoutBase/apply_button"))) return QStringLiteral("no Export button in the flyout");
        if (!ChooseInFileDialog(path)) return QStringLiteral("no file dialog answered");
        return Written(path) ? QString() : QStringLiteral("no file written");
    }

    // From the editor into the print workspace by its 3D Print button, the mesh checks skipped
    // when they are offered; the tree once the print settings show.
    std::optional<Tree> EnterPrintWorkspace()
    {
        const auto settings = [](const Tree& tree) {
            return !tree.AllShown([](const Widget& w) { return w.path.endsWith(QLatin1String("printer_make_comboBox")); })
                        .isEmpty();
        };
        if (!ClickPath(QStringLiteral("action panel/3d print"))) {
            ADD_FAILURE() << "no 3D Print button" << app->Report().toStdString();
            return std::nullopt;
        }
        const auto t = Until([&](const Tree& tree) { return tree.ShownWithText(QString(), QStringLiteral("Skip checks")) || settings(tree); });
        if (!t) {
            ADD_FAILURE() << "the print workspace does not show" << app->Report().toStdString();
            return std::nullopt;
        }
        if (t->ShownWithText(QString(), QStringLiteral("Skip checks")) && !ClickText(QStringLiteral("Skip checks"))) {
            ADD_FAILURE() << "no Skip checks button" << app->Report().toStdString();
            return std::nullopt;
        }
        auto shown = Until(settings);
        if (!shown) ADD_FAILURE() << "no print settings" << app->Report().toStdString();
        return shown;
    }

    // A resin job's printed size, read by tarfile and open3d from its slices (0.05 mm a pixel):
    // the widest footprint's two sides and the height of the layers that hold any, sorted, and
    // the layer thickness; false (with the failure added) when it cannot be read.
    bool PrintedSize(const QString& job, std::array<double, 3>& sizes, double& layer)
    {
        const QString script = QStringLiteral(
            "import sys, os, re, json, tarfile, tempfile, numpy as np, open3d as o3d\n"
            "t = tarfile.open(sys.argv[1], 'r:gz')\n"
            "d = tempfile.mkdtemp()\n"
            "import atexit, shutil; atexit.register(shutil.rmtree, d, True)\n"
            "micron = None; w = h = 0; layers = 0\n"
            "for m in t.getmembers():\n"
            "    base = os.path.basename(m.name)\n"
            "    if not m.isfile(): continue\n"
            "    if base == 'printsettings': micron = json.load(t.extractfile(m))['Settings']['LayerThicknessMicrons']\n"
            "    elif re.fullmatch(r'slice_\\d+\\.png', base):\n"
            "        p = os.path.join(d, base); open(p, 'wb').write(t.extractfile(m).read())\n"
            "        a = np.asarray(o3d.io.read_image(p))\n"
            "        if a.ndim == 3: a = a.max(2)\n"
            "        ys, xs = np.nonzero(a > 127)\n"
            "        if len(xs) == 0: continue\n"
            "        layers += 1\n"
            "        w = max(w, xs.max() - xs.min() + 1); h = max(h, ys.max() - ys.min() + 1)\n"
            "print(w * 0.05, h * 0.05, layers * float(micron) / 1000.0, float(micron) / 1000.0)\n");
        QString out;
        if (RunJudge(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, job}, &out) != 0) {
            ADD_FAILURE() << "the job cannot be read: " << out.toStdString();
            return false;
        }
        const QStringList f = out.trimmed().split(QLatin1Char('\n')).last().split(QLatin1Char(' '));
        if (f.size() != 4) {
            ADD_FAILURE() << "the job's sizes are not read: " << out.toStdString();
            return false;
        }
        sizes = {f[0].toDouble(), f[1].toDouble(), f[2].toDouble()};
        std::sort(sizes.begin(), sizes.end());
        layer = f[3].toDouble();
        return true;
    }

    // In the print workspace's settings: the generic 1280 x 800 printer, chosen make and then
    // model from their lists; then Print writes the job to `job`.
    void PrintOnTheGenericPrinter(const QString& job)
    {
        struct Choice
        {
            const char* combo;
            const char* wanted;
        } const choices[] = {{"printer_make_comboBox", "generic"}, {"printer_comboBox", "1280"}};
        for (const Choice& c : choices) {
            SCOPED_TRACE(c.combo);
            const QString wanted = QString::fromLatin1(c.wanted);
            auto findItem = [&](const Tree& tree) -> const Item* {
                for (const Widget* w : tree.AllShown([](const Widget& w) { return w.path.contains(QLatin1String("QComboBoxPrivateContainer")) || w.cls == QLatin1String("QComboBoxListView"); }))
                    for (const Item& item : w->items)
                        if (item.visible && item.text.contains(wanted, Qt::CaseInsensitive)) return &item;
                return nullptr;
            };
            // The box opens its list on a press. The click is repeated while the list is shut: a
            // list that sees the click's release only after its double-click interval (a loaded
            // machine) shuts on it at once.
            std::optional<QPoint> at;
            for (int attempt = 0; attempt < 3 && !at; ++attempt) {
                const auto now = app->Probe();
                if (!now || !findItem(*now)) {
                    ASSERT_TRUE(ClickPath(QLatin1String(c.combo)));
                    if (!Until([&](const Tree& tree) { return findItem(tree) != nullptr; }, 8000)) continue;
                }
                at = SettledPlace(findItem, 8000);
            }
            ASSERT_TRUE(at) << "no printer entry holding \"" << c.wanted << "\" in the list" << app->Report().toStdString();
            // Taken when the box shows it.
            const auto chosen = [&](const Tree& tree) {
                const auto boxes = tree.AllShown([&](const Widget& w) { return w.path.endsWith(QLatin1String(c.combo)); });
                return !boxes.isEmpty() && boxes.first()->text.contains(wanted, Qt::CaseInsensitive);
            };
            ASSERT_TRUE(ClickTaken(*at, chosen, [&](const Tree& tree) { return findItem(tree) != nullptr; }))
                << "the box does not show the printer chosen" << app->Report().toStdString();
        }
        ASSERT_TRUE(ClickPath(QStringLiteral("FlyoutBase/apply_button"), QStringLiteral("Print")));
        ASSERT_TRUE(ChooseInFileDialog(job)) << "no file dialog for the job" << app->Report().toStdString();
        ASSERT_TRUE(Written(job, 300000)) << "no print job written" << app->Report().toStdString();
    }

    // The selection mode, which the editor opens in: Space enters it when the canvas's selection
    // button does not show it on. False when it does not come.
    bool EnterSelection()
    {
        const auto selecting = [](const Tree& tree) {
            const Widget* button = tree.Shown(QStringLiteral("selection_tools"));
            return button && button->checked;
        };
        if (const auto now = app->Probe(); now && !selecting(*now))
            Key(QStringLiteral("space"));
        return bool(Until(selecting, 20000));
    }

    // An empty spot of the canvas (its upper right part, where no model or control lies).
    QPoint EmptyCanvasSpot(const Tree& t) const
    {
        const QRect c = CanvasRect(t);
        return QPoint(c.right() - c.width() / 8, c.top() + c.height() / 6);
    }

    // The canvas of the edit workspace as shown on the screen.
    QImage Canvas(const Tree& t) { return WithoutControls(t, Settled(CanvasRect(t))); }

    // How much of the scene differs from `before`, a picture of the canvas without the controls
    // `then` showed: the canvas now, both pictures without the controls shown then or now (tool
    // bars come and go with the selection and the mode); the picture now in `now`.
    double SceneChanged(const Tree& then, const QImage& before, QImage* now)
    {
        const auto tree = app->Probe();
        if (!tree) return 1.0;
        *now = WithoutControls(then, Canvas(*tree));
        return picture::Changed(WithoutControls(*tree, before), *now);
    }

    // The canvas at rest once its model pixels are as `shown` asks. The frame after a load is
    // drawn after the load is logged, seconds later on a loaded machine; until then the screen
    // holds the canvas's last frame, at rest.
    QImage CanvasOnceShown(const Tree& t, const std::function<bool(int)>& shown)
    {
        const QRect area = CanvasRect(t);
        Eventually([&] { return shown(picture::Count(picture::ModelMask(WithoutControls(t, x.Grab(area))))); },
                   60000, 400);
        return Canvas(t);
    }
    // The canvas once a first model covers a fiftieth of it.
    QImage ModelCanvas(const Tree& t)
    {
        const QRect area = CanvasRect(t);
        return CanvasOnceShown(t, [&](int pixels) { return pixels > area.width() * area.height() / 50; });
    }

    // The canvas picture with the controls that lie over it (panels, tool bars, pop-ups: every
    // smaller shown widget) painted white, so that only the scene is judged.
    static QImage WithoutControls(const Tree& t, QImage canvas)
    {
        const QRect area = CanvasRect(t);
        const int canvasArea = area.width() * area.height();
        QPainter painter(&canvas);
        for (const Widget* w : t.AllShown([&](const Widget& w) {
                 return w.rect.intersects(area) && w.rect.width() * w.rect.height() < canvasArea / 4 &&
                        !w.cls.endsWith(QLatin1String("QMenuBar"));
             }))
            painter.fillRect(w->rect.translated(-area.topLeft()), Qt::white);
        return canvas;
    }
    static QRect CanvasRect(const Tree& t)
    {
        const QVector<const Widget*> views =
            t.AllShown([](const Widget& w) { return w.cls.endsWith(QLatin1String("EditGraphicsView")); });
        return views.isEmpty() ? QRect() : views.first()->rect;
    }

    // Every shown button that the match takes draws something (its area on the screen holds more
    // than one colour; where pictures are required, it has one), and every one-line text of
    // those buttons and of the matching labels fits the width its widget leaves for it.
    void ExpectFinished(const Tree& tree, const QImage& screen, const QRect& area,
                        const std::function<bool(const Widget&)>& match, bool picturesRequired)
    {
        int buttons = 0;
        for (const Widget* w : tree.AllShown(match)) {
            SCOPED_TRACE(w->path.toStdString() + " \"" + w->text.toStdString() + "\"");
            if (w->textWidth >= 0 && w->room >= 0)
                EXPECT_LE(w->textWidth, w->room) << "a cut label";
            const QRect on = ButtonArea(*w, area);
            if (on.isEmpty())
                continue;
            ++buttons;
            if (picturesRequired)
                EXPECT_TRUE(w->picture) << "a button without a picture";
            EXPECT_GE(picture::Colours(screen.copy(on), 2), 2) << "a blank button";
        }
        EXPECT_GT(buttons, 0);
    }
    // Where a button lies within a screenshot of the area; empty for other widgets and for
    // buttons of which too little is on it to judge.
    static QRect ButtonArea(const Widget& w, const QRect& area)
    {
        const QRect on = w.rect.intersected(area);
        if (!w.cls.contains(QLatin1String("Button")) || on.width() < 4 || on.height() < 4)
            return QRect();
        return on.translated(-area.topLeft());
    }
    // The area at rest once every button within it draws something: a window that the probe
    // reports shown is drawn a little later, seconds later on a loaded machine.
    QImage SettledOnceDrawn(const Tree& tree, const QRect& area)
    {
        const QVector<const Widget*> shown = tree.AllShown([&](const Widget& w) { return area.contains(w.rect); });
        Eventually(
            [&] {
                const QImage screen = x.Grab(area);
                return std::all_of(shown.begin(), shown.end(), [&](const Widget* w) {
                    const QRect on = ButtonArea(*w, area);
                    return on.isEmpty() || picture::Colours(screen.copy(on), 2) >= 2;
                });
            },
            30000, 200);
        return Settled(area);
    }

    // The area at rest once more than `fraction` of it differs from `before` by more than
    // `tolerance`: a window that the probe reports shown is drawn a little later, seconds later
    // on a loaded machine, and until then the area holds what lay there, at rest.
    QImage SettledOnceChanged(const QRect& area, const QImage& before, int tolerance, double fraction)
    {
        Eventually([&] { return picture::Changed(before, x.Grab(area), tolerance) > fraction; }, 30000, 200);
        return Settled(area);
    }

    // Waits until no view of the running program says it is moving.
    void StillViews(int timeoutMs = 60000)
    {
        if (app && app->Running())
            Until([](const Tree& tree) { return tree.AllShown([](const Widget& w) { return w.moving; }).isEmpty(); },
                  timeoutMs);
    }

    // A screenshot of the canvas at rest: once no view of the program says it is moving (a
    // camera transition runs on the frames drawn, however slowly they come), the same over two
    // grabs a step apart; the last grab when it keeps changing.
    QImage Settled(const QRect& area = QRect(), int timeoutMs = 60000)
    {
        StillViews(timeoutMs);
        // The first grab only starts the comparison: each later one is a step after the last.
        QImage last;
        Eventually(
            [&] {
                const QImage next = area.isNull() ? x.Grab() : x.Grab(area);
                const bool same = !last.isNull() && next == last;
                last = next;
                return same;
            },
            timeoutMs, 400);
        return last;
    }

    XSession x;
    QString sample;
    QProcess compositor;
    std::unique_ptr<Application> app;
};
