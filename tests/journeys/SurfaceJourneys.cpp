// Journeys that change or rebuild a model's surface through the editor's tools (sculpt strokes,
// the quad export) and judge the written files with outside programs: still a whole surface,
// with no triangles or quads crossing each other.
#include "JourneyFixture.h"

#include <random>

using namespace journey;

namespace {

// The start of a judge's script: open3d and numpy, or exit code 3 without them.
const char kOpen3d[] = "import sys\n"
                       "try:\n"
                       "    import numpy as np, open3d as o3d\n"
                       "except ImportError:\n"
                       "    sys.exit(3)\n";

class SurfaceJourney : public Journey
{
protected:
    void SetUp() override
    {
        Journey::SetUp();
        app = std::make_unique<Application>();
    }

    // Clicks the check box of that name until it shows `on`.
    bool Check(const QString& name, bool on)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            const auto now = app->Probe();
            if (!now || !now->Shown(name)) return false;
            if (now->Shown(name)->checked == on) return true;
            if (!ClickWidget(name)) return false;
            if (Until([&](const Tree& tree) { return tree.Shown(name) && tree.Shown(name)->checked == on; }, 8000))
                return true;
        }
        return false;
    }

    // Exports the open model as OBJ(Quads) of `target` faces to `path` as a user does: Export,
    // Export 3D model, the type, the face count typed, Export and the file dialog; the status
    // line once the export has ended (empty when it never ends). With `seen`, the canvas's bar
    // is watched meanwhile.
    QString ExportQuads(const QString& path, int target, int timeoutMs, ProgressSeen* seen = nullptr)
    {
        if (!ClickPath(QStringLiteral("action panel/export"))) return QStringLiteral("no Export button");
        if (!ClickPath(QStringLiteral("Export 3D model"), QStringLiteral("Export 3D model"))) return QStringLiteral("no Export 3D model");
        if (!Choose(QStringLiteral("FileTypeComboBox"), QStringLiteral("OBJ(Quads)")))
            return QStringLiteral("no OBJ(Quads) in the export's types");
        if (!ClickWidget(QStringLiteral("target_face_count"))) return QStringLiteral("no target face count");
        if (!TypeInto(QStringLiteral("target_face_count"), QString::number(target)))
            return QStringLiteral("the target face count does not take %1").arg(target);
        QFile::remove(path);
        const QString bar = QStringLiteral("operation_progress_bar");
        QStringList record;
        int earlier = 0;
        if (seen) {
            const auto before = app->Probe();
            if (!before) return QStringLiteral("the program does not answer");
            BarReading(*before, bar, &record);
            earlier = record.size();
        }
        if (!ClickPath(QStringLiteral("FlyoutBase/apply_button"))) return QStringLiteral("no Export button in the flyout");
        if (!ChooseInFileDialog(path)) return QStringLiteral("no file dialog answered");
        QString status;
        const auto ended = [&](const Tree& tree) {
            const Widget* shown = tree.Shown(QStringLiteral("status"));
            if (shown && (shown->text.contains(QLatin1String("exported")) || shown->text.contains(QLatin1String("Unable"))))
                status = shown->text;
            return !status.isEmpty();
        };
        if (!seen) {
            Until(ended, timeoutMs);
            return status;
        }
        WatchProgress([&](const Tree& tree) { return BarReading(tree, bar, &record); }, ended, *seen, timeoutMs);
        seen->readings = record.mid(earlier);
        return status;
    }

    // One stroke of the brush across the model, committed: the panel's Commit button comes on
    // once the stroke has ended, and goes off once it is taken. Quick, the stroke is a drag of the
    // mouse whose moves arrive faster than the program draws; slow, it moves a pixel or two at a
    // time, the program answering between moves.
    void StrokeAndCommit(const QPoint& from, const QPoint& to, bool slow = false)
    {
        const auto commit = [](const Tree& tree) { return tree.Shown(QStringLiteral("apply_button")); };
        ASSERT_TRUE(Until([&](const Tree& tree) { return commit(tree) && !commit(tree)->enabled; }))
            << "the Commit button is on before the stroke" << app->Report().toStdString();
        if (slow) {
            x.ButtonDown(from);
            const QPoint step = to - from;
            const int steps = std::max(1, std::max(std::abs(step.x()), std::abs(step.y())) / 2);
            for (int i = 1; i <= steps; ++i) {
                x.MoveTo(from + step * i / steps);
                ASSERT_TRUE(app->Probe()) << "the program does not answer while sculpting";
            }
            x.ButtonUp();
        } else {
            x.Drag(from, to);
        }
        ASSERT_TRUE(Until([&](const Tree& tree) { return commit(tree) && commit(tree)->enabled; }))
            << "no Commit after a stroke" << app->Report().toStdString();
        ASSERT_TRUE(ClickWidget(QStringLiteral("apply_button"))) << "no Commit button";
        ASSERT_TRUE(Until([&](const Tree& tree) { return commit(tree) && !commit(tree)->enabled; }))
            << "the stroke is not committed" << app->Report().toStdString();
    }

    // Exports the model as an OBJ of that name in the journey's folder; its path, or nothing
    // (with the failure added) when none was written.
    QString ExportModel(const QString& name)
    {
        const QString path = app->Path(name);
        const QString failed = Export(QStringLiteral("Export 3D model"), path);
        if (failed.isEmpty()) return path;
        ADD_FAILURE() << "OBJ export: " << failed.toStdString() << app->Report().toStdString();
        return QString();
    }

    // Closes the sculpt panel with its close button.
    void CloseThePanel()
    {
        ASSERT_TRUE(ClickPath(QStringLiteral("FlyoutBase/close_button"))) << "no close button on the sculpt panel";
        ASSERT_TRUE(Until([](const Tree& tree) { return tree.Shown(QStringLiteral("apply_button")) == nullptr; }))
            << "the sculpt panel does not close" << app->Report().toStdString();
    }
};

// An icosphere of radius r subdivided `levels` times, its vertices moved by normal noise of
// `noise` times the radius, as a scan gives it: an OBJ.
void WriteNoisyIcosphere(const QString& path, double r, int levels, double noise, unsigned seed)
{
    const double t = (1 + std::sqrt(5.0)) / 2;
    QVector<QVector3D> p = {{-1, float(t), 0}, {1, float(t), 0}, {-1, float(-t), 0}, {1, float(-t), 0},
                            {0, -1, float(t)}, {0, 1, float(t)}, {0, -1, float(-t)}, {0, 1, float(-t)},
                            {float(t), 0, -1}, {float(t), 0, 1}, {float(-t), 0, -1}, {float(-t), 0, 1}};
    QVector<std::array<int, 3>> f = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},  {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
                                     {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
                                     {3, 8, 9},  {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
    for (QVector3D& q : p) q.normalize();
    for (int level = 0; level < levels; ++level) {
        QHash<QPair<int, int>, int> middle;
        const auto mid = [&](int a, int b) {
            const QPair<int, int> key(std::min(a, b), std::max(a, b));
            const auto found = middle.constFind(key);
            if (found != middle.constEnd()) return *found;
            p.push_back(((p[a] + p[b]) / 2).normalized());
            return middle[key] = p.size() - 1;
        };
        QVector<std::array<int, 3>> next;
        for (const auto& c : f) {
            const int a = mid(c[0], c[1]), b = mid(c[1], c[2]), d = mid(c[2], c[0]);
            next << std::array<int, 3>{c[0], a, d} << std::array<int, 3>{c[1], b, a} << std::array<int, 3>{c[2], d, b}
                 << std::array<int, 3>{a, b, d};
        }
        f.swap(next);
    }
    std::mt19937 rng(seed);
    std::normal_distribution<double> jitter(0, noise * r);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QTextStream out(&file);
    out.setRealNumberPrecision(9);
    for (const QVector3D& q : p) {
        const double a = r * q.x() + jitter(rng), b = r * q.y() + jitter(rng), c = r * q.z() + jitter(rng);
        out << "v " << a << ' ' << b << ' ' << c << '\n';
    }
    for (const auto& c : f) out << "f " << c[0] + 1 << ' ' << c[1] + 1 << ' ' << c[2] + 1 << '\n';
}

// A sphere of longitude and latitude lines as modellers make it (`rings` bands of `segments`
// vertices, a fan of slivers at each pole), its vertices moved along the radius by normal noise
// of `noise` times the radius, as a scanner's depth noise moves them: an OBJ.
void WriteScannedUvSphere(const QString& path, double r, int rings, int segments, double noise, unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> depth(0, noise * r);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QTextStream out(&file);
    out.setRealNumberPrecision(9);
    const auto point = [&](double t, double p) {
        const double l = r + depth(rng);
        out << "v " << l * std::sin(t) * std::cos(p) << ' ' << l * std::sin(t) * std::sin(p) << ' ' << l * std::cos(t) << '\n';
    };
    point(0, 0);
    for (int i = 1; i < rings; ++i)
        for (int j = 0; j < segments; ++j) point(M_PI * i / rings, 2 * M_PI * j / segments);
    point(M_PI, 0);
    const int south = 2 + (rings - 1) * segments;
    const auto at = [segments](int ring, int j) { return 2 + (ring - 1) * segments + j % segments; };
    for (int j = 0; j < segments; ++j) out << "f 1 " << at(1, j) << ' ' << at(1, j + 1) << '\n';
    for (int i = 1; i + 1 < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            out << "f " << at(i, j) << ' ' << at(i + 1, j) << ' ' << at(i + 1, j + 1) << '\n';
            out << "f " << at(i, j) << ' ' << at(i + 1, j + 1) << ' ' << at(i, j + 1) << '\n';
        }
    for (int j = 0; j < segments; ++j) out << "f " << south << ' ' << at(rings - 1, j + 1) << ' ' << at(rings - 1, j) << '\n';
}

// A python judge of the quad OBJ named by its first argument: it imports numpy, meshio and
// `more` (exiting with 3 without them) and finds `kinds` (the cell types, joined), `q` (the
// quads on the welded points `p`) and `uses` (the quads holding each edge); `rest` says the verdict.
QString QuadJudge(const QString& more, const QString& rest)
{
    return QStringLiteral("import sys\n"
                          "try:\n"
                          "    import numpy as np, meshio%1\n"
                          "except ImportError:\n"
                          "    sys.exit(3)\n"
                          "m = meshio.read(sys.argv[1])\n"
                          "kinds = ','.join(sorted(set(c.type for c in m.cells)))\n"
                          "q = np.concatenate([c.data for c in m.cells if c.type == 'quad'] or [np.zeros((0, 4), int)])\n"
                          "p, weld = np.unique(np.asarray(m.points, float), axis=0, return_inverse=True)\n"
                          "q = weld.reshape(-1)[q]\n"
                          "e = np.sort(np.stack([q, np.roll(q, -1, axis=1)], axis=2).reshape(-1, 2), axis=1)\n"
                          "_, uses = np.unique(e, axis=0, return_counts=True)\n")
               .arg(more) +
           rest;
}

// The words of the last line a judge printed, or nothing when it failed (its output in *out).
QStringList JudgeWords(const QString& script, const QStringList& files, QString* out, int* status)
{
    *status = RunJudge(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + files, out);
    if (*status != 0) return {};
    return out->trimmed().split(QLatin1Char('\n')).last().split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Runs a QuadJudge script that prints the kinds, the quads' count and the edges not in two quads
// first, then checks what every quad export must give: quads only, `least` to `most` of them,
// a closed surface. *verdict: the words printed, `words` of them; empty once the judge is
// missing (skipped) or gave no verdict (failed).
void JudgeQuads(const QString& script, const QString& quads, int words, int least, int most, const char* what,
                QStringList* verdict)
{
    verdict->clear();
    QString out;
    int status = 0;
    const QStringList f = JudgeWords(script, {quads}, &out, &status);
    if (status == 3) MW_SKIP_WITHOUT_JUDGE("python3 with the judge's modules");
    ASSERT_EQ(status, 0) << out.toStdString();
    ASSERT_EQ(f.size(), words) << out.toStdString();
    std::printf("%s: %s\n", what, qPrintable(out.trimmed().split(QLatin1Char('\n')).last()));
    EXPECT_EQ(f[0], QStringLiteral("quad")) << "not quads only: " << out.toStdString();
    EXPECT_GE(f[1].toInt(), least) << out.toStdString();
    EXPECT_LE(f[1].toInt(), most) << out.toStdString();
    EXPECT_EQ(f[2].toInt(), 0) << "edges not in two quads: " << out.toStdString();
    *verdict = f;
}

// Strokes of each brush at the panel's defaults, and with "2X", across a sphere of 5,000
// triangles, each committed; the model exported as OBJ and judged by open3d: no crossing
// triangles, still closed, about as large and enclosing about as much as before.
TEST_F(SurfaceJourney, SculptStrokesKeepTheSurfaceWhole)
{
    const QString ball = app->Path(QStringLiteral("ball.obj"));
    WriteSphere(ball, 50, 40, 64);
    auto t = StartInEditor(ball);
    ASSERT_TRUE(t);
    const QRect canvas = CanvasRect(*t);
    const QRect model = picture::Bounds(picture::ModelMask(ModelCanvas(*t))).translated(canvas.topLeft());
    ASSERT_GT(model.width(), 80) << "the sphere is not shown";
    ASSERT_TRUE(ClickPath(QStringLiteral("action panel/edit"))) << "no edit tools button";
    ASSERT_TRUE(ClickPath(QStringLiteral("sculpt tool"))) << "no sculpt button" << app->Report().toStdString();
    ASSERT_TRUE(Until([](const Tree& tree) { return tree.Shown(QStringLiteral("cbStamp")) != nullptr; }))
        << "no sculpt panel" << app->Report().toStdString();

    // Strokes across the sphere's middle, from a third of its width left to a third right, at
    // heights of a sixth of it above and below its centre.
    const QPoint c = model.center();
    const int w = model.width() / 3, h = model.height() / 6;
    const auto across = [&](int row) { return std::make_pair(c + QPoint(-w, row * h), c + QPoint(w, row * h)); };
    struct Stroke
    {
        const char* what;
        bool smooth;
        const char* tip;
        const char* direction;
        bool twice;
        int row;
    } const strokes[] = {
        {"pull, rounded, 2X", false, "Rounded", "Pull", true, -1},
        {"push, flat", false, "Flat", "Push", false, 0},
        {"push, flat, again", false, "Flat", "Push", false, 0},
        {"push, flat, 2X", false, "Flat", "Push", true, 1},
        {"smooth", true, nullptr, nullptr, false, 0},
        {"smooth, again", true, nullptr, nullptr, false, 0},
        {"smooth, third", true, nullptr, nullptr, false, 0},
        {"smooth, 2X", true, nullptr, nullptr, true, -1},
    };
    for (const Stroke& s : strokes) {
        SCOPED_TRACE(s.what);
        const QString tab = s.smooth ? QStringLiteral("Smooth") : QStringLiteral("Sculpt");
        const QString page = s.smooth ? QStringLiteral("smooth_tab") : QStringLiteral("sculpt_tab");
        if (const auto now = app->Probe(); !now || !now->Shown(page)) {
            ASSERT_TRUE(ClickItem(tab, QStringLiteral("QTabBar"))) << "no " << tab.toStdString() << " tab";
            ASSERT_TRUE(Until([&](const Tree& tree) { return tree.Shown(page) != nullptr; }))
                << "the " << tab.toStdString() << " tab does not open" << app->Report().toStdString();
        }
        if (s.tip) {
            ASSERT_TRUE(Choose(QStringLiteral("cbStamp"), QString::fromLatin1(s.tip))) << "no brush tip " << s.tip;
            ASSERT_TRUE(Choose(QStringLiteral("direction_combobox"), QString::fromLatin1(s.direction)))
                << "no direction " << s.direction;
        }
        ASSERT_TRUE(Check(s.smooth ? QStringLiteral("smooth2X") : QStringLiteral("sculpt2X"), s.twice)) << "no 2X box";
        const auto line = across(s.row);
        StrokeAndCommit(line.first, line.second);
        if (HasFatalFailure()) return;
        // A committed stroke is a change of the model: the title marks it, so closing asks.
        EXPECT_TRUE(Until([](const Tree& tree) { return Title(tree).contains(QLatin1Char('*')); }, 20000))
            << "the title does not mark the sculpted model" << app->Report().toStdString();
    }
    Save(Settled(canvas), QStringLiteral("sculpt-strokes"));
    CloseThePanel();
    if (HasFatalFailure()) return;
    const QString exported = ExportModel(QStringLiteral("sculpted.obj"));
    if (exported.isEmpty()) return;
    if (!QFile::exists(QStringLiteral("/usr/bin/python3"))) MW_SKIP_WITHOUT_JUDGE("/usr/bin/python3 with open3d");
    // Of the export beside the input, both welded: vertices off the sphere, crossing triangle
    // pairs, the largest ratio of the boxes' sides, open edges, and the volumes' ratio (-1
    // where the export encloses none).
    const QString script = QLatin1String(kOpen3d) + QStringLiteral(
        "a = o3d.io.read_triangle_mesh(sys.argv[1]); b = o3d.io.read_triangle_mesh(sys.argv[2])\n"
        "if len(b.triangles) == 0: sys.exit(4)\n"
        "for m in (a, b): m.remove_duplicated_vertices()\n"
        "r = np.linalg.norm(np.asarray(b.vertices), axis=1)\n"
        "moved = int((np.abs(r - 50) > 0.05).sum())\n"
        "pairs = len(np.asarray(b.get_self_intersecting_triangles()))\n"
        "grow = float(max(b.get_axis_aligned_bounding_box().get_extent() / a.get_axis_aligned_bounding_box().get_extent()))\n"
        "edges = len(b.get_non_manifold_edges(allow_boundary_edges=False)) - len(b.get_non_manifold_edges(allow_boundary_edges=True))\n"
        "volume = b.get_volume() / a.get_volume() if b.is_watertight() and b.is_orientable() else -1\n"
        "print(moved, pairs, grow, edges, volume)\n");
    QString out;
    int status = 0;
    const QStringList f = JudgeWords(script, {ball, exported}, &out, &status);
    if (status == 3) MW_SKIP_WITHOUT_JUDGE("python3 open3d");
    ASSERT_EQ(status, 0) << "open3d cannot read the export: " << out.toStdString();
    ASSERT_EQ(f.size(), 5) << out.toStdString();
    std::printf("sculpted sphere: %s\n", qPrintable(out.trimmed().split(QLatin1Char('\n')).last()));
    EXPECT_GT(f[0].toInt(), 50) << "the strokes hardly moved the surface: " << out.toStdString();
    EXPECT_EQ(f[1].toInt(), 0) << "crossing triangle pairs: " << out.toStdString();
    EXPECT_LT(f[2].toDouble(), 1.5) << "the model grew: " << out.toStdString();
    EXPECT_EQ(f[3].toInt(), 0) << "open edges: " << out.toStdString();
    const double volume = f[4].toDouble();
    EXPECT_GT(volume, 0.7) << "the sphere shrank or encloses nothing: " << out.toStdString();
    EXPECT_LT(volume, 1.3) << "the sphere swelled: " << out.toStdString();
}

// A torus of ring radius R and tube radius r around the origin, its axis along y, in
// around x tube quads split in triangles: an OBJ.
void WriteTorus(const QString& path, double R, double r, int around, int tube)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QTextStream out(&file);
    out.setRealNumberPrecision(9);
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < around; ++i)
        for (int j = 0; j < tube; ++j) {
            const double u = 2 * pi * i / around, v = 2 * pi * j / tube;
            out << "v " << (R + r * std::cos(v)) * std::cos(u) << ' ' << r * std::sin(v) << ' '
                << (R + r * std::cos(v)) * std::sin(u) << '\n';
        }
    const auto at = [&](int i, int j) { return (i % around) * tube + (j % tube) + 1; };
    for (int i = 0; i < around; ++i)
        for (int j = 0; j < tube; ++j)
            out << "f " << at(i, j) << ' ' << at(i + 1, j) << ' ' << at(i + 1, j + 1) << "\nf " << at(i, j) << ' '
                << at(i + 1, j + 1) << ' ' << at(i, j + 1) << '\n';
}

// Strokes that lie side by side and cross on a torus of 14,400 triangles: the four brushes of
// the Sculpt tab with 2X, slowly, 12 px apart (a move of a pixel or two at a time, each taken
// before the next), then two quick 2X strokes across them, each committed. The toolbar's Undo
// offers the strokes once the panel closes, and the exported model, judged by open3d, has no
// self-intersecting triangles and no open or non-manifold edges, with every face and the
// strokes in it.
TEST_F(SurfaceJourney, OverlappingSculptStrokesLeaveNoCrossingTriangles)
{
    const double R = 40, r = 15;
    const QString torus = app->Path(QStringLiteral("torus.obj"));
    WriteTorus(torus, R, r, 120, 60);
    auto t = StartInEditor(torus);
    ASSERT_TRUE(t);
    const QRect canvas = CanvasRect(*t);
    const QRect model = picture::Bounds(picture::ModelMask(ModelCanvas(*t))).translated(canvas.topLeft());
    ASSERT_GT(model.width(), 150) << "the torus is not shown";
    ASSERT_TRUE(ClickPath(QStringLiteral("action panel/edit"))) << "no edit tools button";
    ASSERT_TRUE(ClickPath(QStringLiteral("sculpt tool"))) << "no sculpt button" << app->Report().toStdString();
    ASSERT_TRUE(Until([](const Tree& tree) { return tree.Shown(QStringLiteral("cbStamp")) != nullptr; }))
        << "no sculpt panel" << app->Report().toStdString();

    // Over the ring's left side, where its tube lies whether the ring is seen face on or edge
    // on: upwards along it, and across it from the outside in.
    const int tubeX = model.left() + int(model.width() * r / (2 * (R + r))), h = model.height();
    const QPoint middle(tubeX, model.center().y());
    struct Stroke
    {
        const char* what;
        const char* tip;
        const char* direction;
        bool slow;
        QPoint from, to;
    } const strokes[] = {
        {"flat push", "Flat", "Push", true, middle + QPoint(-18, h / 5), middle + QPoint(-18, -h / 5)},
        {"flat pull", "Flat", "Pull", true, middle + QPoint(-6, h / 5), middle + QPoint(-6, -h / 5)},
        {"rounded push", "Rounded", "Push", true, middle + QPoint(6, h / 5), middle + QPoint(6, -h / 5)},
        {"rounded pull", "Rounded", "Pull", true, middle + QPoint(18, h / 5), middle + QPoint(18, -h / 5)},
        {"quick flat push across", "Flat", "Push", false, middle + QPoint(-40, -10), middle + QPoint(40, -10)},
        {"quick rounded pull across", "Rounded", "Pull", false, middle + QPoint(-40, 14), middle + QPoint(40, 14)},
    };
    ASSERT_TRUE(Check(QStringLiteral("sculpt2X"), true)) << "no 2X box";
    for (const Stroke& s : strokes) {
        SCOPED_TRACE(s.what);
        ASSERT_TRUE(Choose(QStringLiteral("cbStamp"), QString::fromLatin1(s.tip))) << "no brush tip " << s.tip;
        ASSERT_TRUE(Choose(QStringLiteral("direction_combobox"), QString::fromLatin1(s.direction)))
            << "no direction " << s.direction;
        StrokeAndCommit(s.from, s.to, s.slow);
        if (HasFatalFailure()) return;
    }
    Save(Settled(canvas), QStringLiteral("torus-strokes"));
    CloseThePanel();
    if (HasFatalFailure()) return;
    EXPECT_TRUE(Until(
        [](const Tree& tree) {
            const Widget* undo = tree.Shown(QStringLiteral("Undo"));
            return undo && undo->enabled;
        },
        20000))
        << "the toolbar's Undo does not offer the committed strokes" << app->Report().toStdString();

    const QString exported = ExportModel(QStringLiteral("sculpted-torus.obj"));
    if (exported.isEmpty()) return;
    if (!QFile::exists(QStringLiteral("/usr/bin/python3"))) MW_SKIP_WITHOUT_JUDGE("/usr/bin/python3 with open3d");
    // Of the export, welded: its triangles, self-intersecting triangle pairs, open edges,
    // non-manifold edges, and the vertices off the torus.
    const QString script = QLatin1String(kOpen3d) + QStringLiteral(
        "m = o3d.io.read_triangle_mesh(sys.argv[1])\n"
        "if len(m.triangles) == 0: sys.exit(4)\n"
        "m.remove_duplicated_vertices()\n"
        "R, r = float(sys.argv[2]), float(sys.argv[3])\n"
        "v = np.asarray(m.vertices)\n"
        "off = np.abs(np.hypot(np.hypot(v[:, 0], v[:, 2]) - R, v[:, 1]) - r)\n"
        "pairs = len(np.asarray(m.get_self_intersecting_triangles()))\n"
        "edges = len(m.get_non_manifold_edges(allow_boundary_edges=False)) - len(m.get_non_manifold_edges(allow_boundary_edges=True))\n"
        "many = len(m.get_non_manifold_edges(allow_boundary_edges=True))\n"
        "print(len(m.triangles), pairs, edges, many, int((off > 0.01 * r).sum()))\n");
    QString out;
    int status = 0;
    const QStringList f = JudgeWords(script, {exported, QString::number(R), QString::number(r)}, &out, &status);
    if (status == 3) MW_SKIP_WITHOUT_JUDGE("python3 open3d");
    ASSERT_EQ(status, 0) << "open3d cannot read the export: " << out.toStdString();
    ASSERT_EQ(f.size(), 5) << out.toStdString();
    std::printf("sculpted torus: %s\n", qPrintable(out.trimmed().split(QLatin1Char('\n')).last()));
    EXPECT_EQ(f[0].toInt(), 14400) << "faces lost: " << out.toStdString();
    EXPECT_EQ(f[1].toInt(), 0) << "self-intersecting triangle pairs: " << out.toStdString();
    EXPECT_EQ(f[2].toInt(), 0) << "open edges: " << out.toStdString();
    EXPECT_EQ(f[3].toInt(), 0) << "non-manifold edges: " << out.toStdString();
    EXPECT_GT(f[4].toInt(), 200) << "the strokes hardly moved the surface: " << out.toStdString();
}

// OBJ(Quads) of an icosphere of 20,480 triangles with normal noise of 0.7 % of its radius, asked
// for 500 quads: by meshio, numpy and open3d, quads only, closed, half to twice the quads asked
// for, and no two quads crossing whichever diagonal cuts them.
TEST_F(SurfaceJourney, NoisySphereQuadExportHasNoCrossingQuads)
{
    const QString noisy = app->Path(QStringLiteral("noisy.obj"));
    WriteNoisyIcosphere(noisy, 50, 5, 0.007, 1);
    const auto t = StartInEditor(noisy);
    ASSERT_TRUE(t);
    const int target = 500;
    const QString quads = app->Path(QStringLiteral("quads.obj"));
    QElapsedTimer took;
    took.start();
    const QString ended = ExportQuads(quads, target, 120000);
    ASSERT_FALSE(ended.isEmpty()) << "the export does not end" << app->Report().toStdString();
    EXPECT_TRUE(ended.contains(QLatin1String("Model exported"))) << ended.toStdString() << app->Report().toStdString();
    ASSERT_TRUE(Written(quads)) << "no quad OBJ written" << app->Report().toStdString();
    std::printf("quad export: %.1f s\n", double(took.elapsed()) / 1000);

    if (!QFile::exists(QStringLiteral("/usr/bin/python3"))) MW_SKIP_WITHOUT_JUDGE("/usr/bin/python3 with meshio");
    // The cell types, the quads, edges not in exactly two quads (the points welded), and the
    // pairs of quads whose triangles cross when every quad is cut along its first diagonal and,
    // apart, along its second: open3d's pairs, which share no corner, and pairs that share one
    // corner where an edge of one passes through the other. Quads that share an edge and only
    // touch there are no crossing.
    const QString script = QuadJudge(QStringLiteral(", open3d as o3d"), QStringLiteral(
        "def through(s0, s1, a, b, c):\n"
        "    d, e1, e2 = s1 - s0, b - a, c - a\n"
        "    h = np.cross(d, e2); det = e1 @ h\n"
        "    if abs(det) < 1e-12 * np.linalg.norm(d) * np.linalg.norm(e1) * np.linalg.norm(e2): return False\n"
        "    w = s0 - a; u = (w @ h) / det; g = np.cross(w, e1); v = (d @ g) / det; r = (e2 @ g) / det\n"
        "    return 1e-9 < u and 1e-9 < v and u + v < 1 - 1e-9 and 1e-9 < r < 1 - 1e-9\n"
        "crossing = set()\n"
        "n = len(q)\n"
        "for k in (0, 1):\n"
        "    t = np.concatenate([q[:, [k, k + 1, (k + 2) % 4]], q[:, [k, (k + 2) % 4, (k + 3) % 4]]])\n"
        "    mesh = o3d.geometry.TriangleMesh(o3d.utility.Vector3dVector(p), o3d.utility.Vector3iVector(t))\n"
        "    pairs = [tuple(x) for x in np.asarray(mesh.get_self_intersecting_triangles())]\n"
        "    inc = {}\n"
        "    for i, f in enumerate(t.tolist()):\n"
        "        for v in f: inc.setdefault(v, []).append(i)\n"
        "    for v, ts in inc.items():\n"
        "        for x, i in enumerate(ts):\n"
        "            for j in ts[x + 1:]:\n"
        "                if i % n == j % n or len(set(t[i]) & set(t[j])) != 1: continue\n"
        "                a = [w for w in t[i] if w != v]; b = [w for w in t[j] if w != v]\n"
        "                if through(p[a[0]], p[a[1]], *p[t[j]]) or through(p[b[0]], p[b[1]], *p[t[i]]): pairs.append((i, j))\n"
        "    for i, j in pairs:\n"
        "        a, b = i % n, j % n\n"
        "        if a != b: crossing.add((min(a, b), max(a, b)))\n"
        "print(kinds, len(q), int((uses != 2).sum()), len(crossing))\n"));
    QStringList f;
    JudgeQuads(script, quads, 4, target / 2, 2 * target, "quads of the noisy sphere", &f);
    if (f.isEmpty()) return;
    EXPECT_EQ(f[3].toInt(), 0) << "crossing quads: " << f.join(QLatin1Char(' ')).toStdString();
}

// OBJ(Quads) of a scanned sphere: 25,280 triangles of longitude and latitude lines with fans of
// slivers at the poles, depth noise of 1 % of the radius, at the export's 2,000 quads. The noise
// once ruled the layout: minutes of repairs and then "the writer reported an error" with no file.
// The bar moves as the layout works; by meshio: quads only, a closed surface, about the quads
// asked for.
TEST_F(SurfaceJourney, ScannedSphereQuadExportIsNearTheTarget)
{
    const QString scan = app->Path(QStringLiteral("scanned sphere.obj"));
    WriteScannedUvSphere(scan, 50, 80, 160, 0.01, 7);
    ASSERT_TRUE(StartInEditor(scan));
    const int target = 2000;
    const QString quads = app->Path(QStringLiteral("scanned quads.obj"));
    QElapsedTimer took;
    took.start();
    ProgressSeen seen;
    const QString status = ExportQuads(quads, target, 300000, &seen);
    ASSERT_FALSE(status.isEmpty()) << "the export does not end" << app->Report().toStdString();
    // The canvas's bar moves while the layout works: the wave solve, over a third of the work,
    // once held one reading for a third of the looks; no step may now stand for a fifth.
    ExpectProgressMoves(seen, 0.2, 10, 10, "the quad export's bar");
    std::printf("quad export of the scanned sphere: %.1f s, \"%s\"\n", double(took.elapsed()) / 1000, qPrintable(status));
    EXPECT_TRUE(status.contains(QLatin1String("Model exported"))) << status.toStdString() << app->Report().toStdString();
    ASSERT_TRUE(Written(quads)) << "no quad OBJ written" << app->Report().toStdString();

    if (!QFile::exists(QStringLiteral("/usr/bin/python3"))) MW_SKIP_WITHOUT_JUDGE("/usr/bin/python3 with meshio");
    const QString script = QuadJudge(QString(), QStringLiteral(
        "r = np.linalg.norm(p[np.unique(q)], axis=1)\n"
        "print(kinds, len(q), int((uses != 2).sum()), float(r.min()), float(r.max()))\n"));
    QStringList f;
    JudgeQuads(script, quads, 5, int(0.7 * target), int(1.4 * target), "quads of the scanned sphere", &f);
    if (f.isEmpty()) return;
    // The corners lie on the scan: within its noise (five deviations) of the sphere.
    EXPECT_GT(f[3].toDouble(), 50 * (1 - 5 * 0.01)) << f.join(QLatin1Char(' ')).toStdString();
    EXPECT_LT(f[4].toDouble(), 50 * (1 + 5 * 0.01)) << f.join(QLatin1Char(' ')).toStdString();
}

} // namespace
