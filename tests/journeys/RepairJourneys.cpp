// Hole filling and repair as a user meets them in the editor: the real program under X, driven
// by X input, judged by screenshots and the widgets the probe reports.
#include "JourneyFixture.h"

using namespace journey;

namespace {

// A closed UV sphere of radius 50 (24 rings, 48 segments) with four faces of its middle band
// missing (a hole), one face of the far side wound the other way, and a small closed
// tetrahedron above its pole (an island); the number of faces written.
int WriteDamagedSphere(const QString& path)
{
    const int rings = 24, segments = 48;
    const double r = 50;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return -1;
    QTextStream out(&file);
    out << "v 0 0 " << r << '\n';
    for (int i = 1; i < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            const double t = M_PI * i / rings, p = 2 * M_PI * j / segments;
            out << "v " << r * std::sin(t) * std::cos(p) << ' ' << r * std::sin(t) * std::sin(p) << ' ' << r * std::cos(t)
                << '\n';
        }
    out << "v 0 0 " << -r << '\n';
    const int south = 2 + (rings - 1) * segments;
    auto at = [segments](int ring, int j) { return 2 + (ring - 1) * segments + (j % segments); };
    QVector<std::array<int, 3>> faces;
    for (int j = 0; j < segments; ++j) faces.push_back({1, at(1, j), at(1, j + 1)});
    for (int i = 1; i < rings - 1; ++i)
        for (int j = 0; j < segments; ++j) {
            // The hole: two quads of the band below the equator, facing +x.
            if (i == rings / 2 && (j == 1 || j == 2)) continue;
            faces.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            std::array<int, 3> second{at(i, j), at(i + 1, j + 1), at(i, j + 1)};
            // The reversed face, on the side facing -x.
            if (i == rings / 2 - 3 && j == segments / 2) std::swap(second[1], second[2]);
            faces.push_back(second);
        }
    for (int j = 0; j < segments; ++j) faces.push_back({south, at(rings - 1, j + 1), at(rings - 1, j)});
    // The island: a tetrahedron of side about 8 centred 20 above the north pole, wound outwards.
    const int first = south + 1;
    const double c = r + 20, s = 3;
    const double corners[4][3] = {{s, s, c + s}, {s, -s, c - s}, {-s, s, c - s}, {-s, -s, c + s}};
    for (const auto& p : corners) out << "v " << p[0] << ' ' << p[1] << ' ' << p[2] << '\n';
    const int tetra[4][3] = {{0, 1, 2}, {0, 3, 1}, {0, 2, 3}, {1, 3, 2}};
    for (const auto& f : tetra) faces.push_back({first + f[0], first + f[1], first + f[2]});
    for (const auto& f : faces) out << "f " << f[0] << ' ' << f[1] << ' ' << f[2] << '\n';
    return faces.size();
}

// What the Diagnostics panel shows: each tab with whether it can be chosen, the count label of
// the tab shown, and the detect button's text.
QString PanelState(const Tree& tree)
{
    QStringList state;
    for (const Widget* bar : tree.AllShown([](const Widget& w) {
             return w.path.contains(QLatin1String("defect_tabs")) && w.cls.endsWith(QLatin1String("QTabBar"));
         }))
        for (const Item& item : bar->items) state << item.text + (item.enabled ? QString() : QStringLiteral(" (off)"));
    for (const char* name : {"particle_count", "hole_count", "intersect_count"})
        if (const Widget* label = tree.Shown(QLatin1String(name))) state << QLatin1String(name) + QStringLiteral(": ") + label->text;
    if (const Widget* detect = tree.Shown(QStringLiteral("refresh_button")))
        state << QStringLiteral("\"") + detect->text + (detect->enabled ? QStringLiteral("\"") : QStringLiteral("\" (off)"));
    return state.join(QStringLiteral(", "));
}

class RepairJourney : public Journey
{
protected:
    // The editor is idle again after an edit: Undo and the edit panel are enabled.
    bool EditEnded(int timeoutMs = 120000)
    {
        return bool(Until(
            [](const Tree& tree) {
                const Widget* undo = tree.Shown(QStringLiteral("Undo"));
                const Widget* edit = tree.Shown(QStringLiteral("edit"));
                return undo && undo->enabled && edit && edit->enabled;
            },
            timeoutMs));
    }

    // The canvas once the model covers a fiftieth of it, controls and all: the pictures it is
    // compared with are plain grabs.
    QImage ModelCanvas(const Tree& t)
    {
        const QRect area = CanvasRect(t);
        Eventually([&] { return picture::Count(picture::ModelMask(x.Grab(area))) > area.width() * area.height() / 50; },
                   60000, 400);
        return Settled(area);
    }

    // Presses "Detect issues" of the Diagnostics panel once it can be pressed (it is off while
    // an edit or a detection runs), again when a detection ends without what `done` waits for
    // shown; the tree then, and in `state` what the panel showed last.
    std::optional<Tree> Detect(const std::function<bool(const Tree&)>& done, QString& state, int timeoutMs = 240000)
    {
        const auto shown = [&](const Tree& tree) {
            state = PanelState(tree);
            return done(tree);
        };
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < timeoutMs) {
            const auto now = Until(
                [&](const Tree& tree) {
                    const Widget* detect = tree.Shown(QStringLiteral("refresh_button"));
                    return shown(tree) || (detect && detect->enabled);
                },
                int(std::max<qint64>(1000, timeoutMs - waited.elapsed())));
            if (!now) break;
            if (done(*now)) return now;
            Click(Centre(now->Shown(QStringLiteral("refresh_button"))->rect));
            if (auto t = Until(shown, 5000)) return t;
        }
        return std::nullopt;
    }

    // Where the model lies in a canvas picture.
    QRect ModelBounds(const QImage& canvas)
    {
        const auto t = app->Probe();
        return t ? picture::Bounds(picture::ModelMask(WithoutControls(*t, canvas))) : QRect();
    }
};

// Delete a patch of a large scan, then Ctrl+F with nothing selected: the holes the delete made
// close with faces that face out like the surface around them, so the front looks as it did
// before the delete. A second Ctrl+F, with no delete to follow, says what to select.
TEST_F(RepairJourney, FillAfterDelete)
{
    app = std::make_unique<Application>();
    const QString scan = app->Path(QStringLiteral("scan.ply"));
    // Positions alone: the filled faces' normals are made as the rest of the surface's are.
    WriteBlobPly(scan, 250, 400, 0, false);
    ASSERT_FALSE(HasFatalFailure());
    auto t = StartInEditor(scan, 300000);
    ASSERT_TRUE(t);
    const QRect canvas = CanvasRect(*t);
    const QImage start = ModelCanvas(*t);
    // Without the controls, whose number on the canvas varies: the window is a part of the
    // scan's front, the same on every run.
    const QRect model = ModelBounds(start).translated(canvas.topLeft());
    ASSERT_GT(model.width(), 60) << "the scan is not shown";
    const int side = model.width() / 4;
    const QRect window(model.center() - QPoint(side / 2, side / 2), QSize(side, side));
    x.Click(EmptyCanvasSpot(*t));
    x.Drag(window.topLeft(), window.bottomRight());
    SettledOnceChanged(canvas, x.Grab(canvas), 16, 0.0005);
    x.Key(QStringLiteral("Delete"));
    ASSERT_TRUE(EditEnded()) << "the delete does not end" << app->Report().toStdString();
    const QRect inner = window.translated(-canvas.topLeft()).adjusted(6, 6, -6, -6);
    QImage holed;
    ASSERT_TRUE(Eventually(
        [&] {
            holed = Settled(canvas);
            return picture::Changed(start.copy(inner), holed.copy(inner), 24) > 0.5;
        },
        30000, 500))
        << "the delete leaves no hole";
    journey::Save(holed, QStringLiteral("fill-after-delete-holed"));

    x.Key(QStringLiteral("ctrl+f"));
    QImage filled;
    const bool closed = Eventually(
        [&] {
            filled = Settled(canvas);
            return picture::Changed(start.copy(inner), filled.copy(inner), 40) < 0.1;
        },
        60000, 500);
    journey::Save(filled, QStringLiteral("fill-after-delete-filled"));
    EXPECT_TRUE(closed) << "Ctrl+F after the delete does not close the hole as the surface around it: "
                        << picture::Changed(start.copy(inner), filled.copy(inner), 40) << " of it differs"
                        << (app->Running() ? "" : " (the program ended)") << app->Output().right(3000).toStdString();
    ASSERT_TRUE(EditEnded()) << "the fill does not end" << app->Report().toStdString();

    x.Key(QStringLiteral("ctrl+f"));
    const auto hint = Until(
        [](const Tree& tree) {
            const Widget* status = tree.Shown(QStringLiteral("status"));
            return status && status->text.contains(QLatin1String("hole"), Qt::CaseInsensitive);
        },
        30000);
    EXPECT_TRUE(hint) << "Ctrl+F with nothing to fill says nothing" << app->Report().toStdString();
}

// Set model upright: a quarter turn and Apply leave the model framed as Home frames it, in the
// middle of the canvas at the same size.
TEST_F(RepairJourney, UprightFramesTheModelAsHomeDoes)
{
    app = std::make_unique<Application>();
    const QString box = app->Path(QStringLiteral("box.obj"));
    WriteBox(box, 30, 10, 20);
    ASSERT_FALSE(HasFatalFailure());
    auto t = StartInEditor(box, 300000);
    ASSERT_TRUE(t);
    const QRect canvas = CanvasRect(*t);
    journey::Save(ModelCanvas(*t), QStringLiteral("upright-start"));
    ASSERT_TRUE(ClickPath(QStringLiteral("action panel/settings"))) << "no settings group" << app->Report().toStdString();
    ASSERT_TRUE(ClickPath(QStringLiteral("/orient model"))) << "no Set upright button" << app->Report().toStdString();
    ASSERT_TRUE(ClickPath(QStringLiteral("rotateAlongRight_button"))) << "no turn button" << app->Report().toStdString();
    const QImage turned = Settled(canvas);
    journey::Save(turned, QStringLiteral("upright-turned"));
    ASSERT_TRUE(ClickPath(QStringLiteral("FlyoutBase/apply_button"))) << "no Apply" << app->Report().toStdString();
    ASSERT_TRUE(Until([](const Tree& tree) { return !tree.Shown(QStringLiteral("rotateAlongRight_button")); }, 20000))
        << "the flyout does not close" << app->Report().toStdString();
    const QImage applied = SettledOnceChanged(canvas, turned, 16, 0.01);
    journey::Save(applied, QStringLiteral("upright-applied"));
    const QRect after = ModelBounds(applied);
    const QRect model = after.translated(canvas.topLeft());
    // Home, as the user presses it to see the model again after zooming in: the canvas then
    // changes whether or not Apply framed the model as Home does.
    const QPoint spot = EmptyCanvasSpot(*t);
    x.Click(spot);
    x.Wheel(model.center(), 3);
    const QImage zoomed = SettledOnceChanged(canvas, applied, 16, 0.01);
    journey::Save(zoomed, QStringLiteral("upright-zoomed"));
    ASSERT_GT(picture::Changed(applied, zoomed, 16), 0.01) << "the wheel does not zoom the view" << app->Report().toStdString();
    x.Key(QStringLiteral("Home"));
    const QImage home = SettledOnceChanged(canvas, zoomed, 16, 0.01);
    journey::Save(home, QStringLiteral("upright-home"));
    const QRect framed = ModelBounds(home);
    ASSERT_GT(framed.width(), canvas.width() / 10) << "Home shows no model";
    EXPECT_LT((after.center() - framed.center()).manhattanLength(), canvas.width() / 20)
        << "after Apply the model lies at " << after.center().x() << "," << after.center().y() << ", Home puts it at "
        << framed.center().x() << "," << framed.center().y();
    EXPECT_NEAR(after.width(), framed.width(), framed.width() / 10) << "after Apply the model is " << after.width()
                                                                     << " pixels wide, Home shows it " << framed.width();
}

// Diagnostics on a sphere with a hole, a face wound the wrong way and an island: detection
// counts two holes (the reversed face leaves a gap of three edges) and one particle; "Fill
// all holes" leaves no hole for the next detection, "Remove all particles" nothing at all, and
// the exported OBJ, judged by open3d, is one closed surface, wound one way, facing out.
TEST_F(RepairJourney, DetectedIssuesAreAllRepaired)
{
    app = std::make_unique<Application>();
    const QString ball = app->Path(QStringLiteral("damaged.obj"));
    const int written = WriteDamagedSphere(ball);
    ASSERT_GT(written, 0);
    const bool judge = QFile::exists(QStringLiteral("/usr/bin/python3"));
    if (!judge)
        mwtest::NoteMissingJudge("/usr/bin/python3 with open3d");
    // The body (the largest piece): pieces, edge-manifold without border, watertight,
    // orientable, directed edges two faces share (faces wound against a neighbour), faces
    // looking inwards, signed volume, faces.
    const QString script = QStringLiteral(
        "import sys, numpy as np, open3d as o3d\n"
        "m = o3d.io.read_triangle_mesh(sys.argv[1])\n"
        "if len(m.triangles) == 0: sys.exit(3)\n"
        "m.remove_duplicated_vertices(); m.remove_degenerate_triangles(); m.remove_unreferenced_vertices()\n"
        "ids, counts, _ = m.cluster_connected_triangles()\n"
        "ids = np.asarray(ids); counts = np.asarray(counts)\n"
        "body = o3d.geometry.TriangleMesh(m)\n"
        "body.remove_triangles_by_mask(ids != int(np.argmax(counts))); body.remove_unreferenced_vertices()\n"
        "v = np.asarray(body.vertices); t = np.asarray(body.triangles)\n"
        "e = np.concatenate([t[:, [0, 1]], t[:, [1, 2]], t[:, [2, 0]]])\n"
        "twice = int((np.unique(e, axis=0, return_counts=True)[1] > 1).sum())\n"
        "a, b, c = v[t[:, 0]], v[t[:, 1]], v[t[:, 2]]\n"
        "volume = float(np.einsum('ij,ij->i', a, np.cross(b, c)).sum() / 6)\n"
        "inward = int((np.einsum('ij,ij->i', np.cross(b - a, c - a), (a + b + c) / 3 - v.mean(0)) <= 0).sum())\n"
        "print(len(counts), int(body.is_edge_manifold(allow_boundary_edges=False)), int(body.is_watertight()),\n"
        "      int(body.is_orientable()), twice, inward, volume, len(t))\n");
    const auto judged = [&](const QString& path) {
        QString out;
        if (RunJudge(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path}, &out) != 0)
            return QStringList{out};
        return out.trimmed().split(QLatin1Char('\n')).last().split(QLatin1Char(' '));
    };
    // The judge sees the damage: two pieces, an open body, one face wound against its three
    // neighbours and looking in.
    const double sphere = 4.0 / 3.0 * M_PI * 50 * 50 * 50;
    if (judge) {
        const QStringList input = judged(ball);
        ASSERT_EQ(input.size(), 8) << input.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(input.mid(0, 6).join(QLatin1Char(' ')).toStdString(), "2 0 0 1 3 1");
    }

    auto t = StartInEditor(ball, 300000);
    ASSERT_TRUE(t);
    journey::Save(ModelCanvas(*t), QStringLiteral("issues-start"));
    ASSERT_TRUE(ClickPath(QStringLiteral("action panel/analyze"))) << "no analysis group" << app->Report().toStdString();
    ASSERT_TRUE(ClickPath(QStringLiteral("/analysis"))) << "no Diagnostics button" << app->Report().toStdString();
    QString state;
    auto shown = Detect(
        [](const Tree& tree) {
            const Widget* particles = tree.Shown(QStringLiteral("particle_count"));
            return particles && particles->text != QLatin1String("0 out of 0 selected");
        },
        state);
    ASSERT_TRUE(shown) << "detection reports nothing: " << state.toStdString() << app->Report().toStdString();
    EXPECT_EQ(shown->Shown(QStringLiteral("particle_count"))->text.toStdString(), "1 out of 1 selected")
        << state.toStdString();
    ASSERT_TRUE(ClickItem(QStringLiteral("Holes"), QStringLiteral("QTabBar"))) << "no Holes tab: " << state.toStdString();
    shown = Until(
        [&](const Tree& tree) {
            state = PanelState(tree);
            return tree.Shown(QStringLiteral("hole_count")) && tree.Shown(QStringLiteral("fix_all_holes"));
        },
        30000);
    ASSERT_TRUE(shown) << "the Holes tab does not show: " << state.toStdString();
    // The missing faces and the reversed one.
    EXPECT_EQ(shown->Shown(QStringLiteral("hole_count"))->text.toStdString(), "2 out of 2 selected") << state.toStdString();
    journey::Save(Settled(), QStringLiteral("issues-detected"));

    ASSERT_TRUE(ClickWidget(QStringLiteral("fix_all_holes"))) << "no Fill all holes: " << state.toStdString();
    ASSERT_TRUE(EditEnded()) << "the fill does not end" << app->Report().toStdString();
    // Until detection runs again the panel shows the holes it filled.
    shown = Detect(
        [](const Tree& tree) {
            const Widget* holes = tree.Shown(QStringLiteral("hole_count"));
            return tree.Shown(QStringLiteral("particle_count")) ||
                   (holes && holes->text != QLatin1String("2 out of 2 selected"));
        },
        state);
    ASSERT_TRUE(shown) << "detection after the fill still finds both holes: " << state.toStdString()
                       << app->Report().toStdString();
    journey::Save(Settled(), QStringLiteral("issues-filled"));
    EXPECT_FALSE(shown->Shown(QStringLiteral("hole_count"))) << "holes are left after Fill all holes: " << state.toStdString();
    EXPECT_TRUE(shown->ShownItem(QStringLiteral("Holes"), QStringLiteral("QTabBar")) &&
                !shown->ShownItem(QStringLiteral("Holes"), QStringLiteral("QTabBar"))->enabled)
        << state.toStdString();

    // The island goes with "Remove all particles".
    ASSERT_TRUE(ClickItem(QStringLiteral("Particles"), QStringLiteral("QTabBar"))) << state.toStdString();
    ASSERT_TRUE(ClickWidget(QStringLiteral("fix_all_particles"))) << "no Remove all particles: " << state.toStdString();
    shown = Detect(
        [](const Tree& tree) {
            const Widget* detect = tree.Shown(QStringLiteral("refresh_button"));
            return detect && detect->text == QLatin1String("Detect issues (no defects)");
        },
        state);
    journey::Save(Settled(), QStringLiteral("issues-none"));
    ASSERT_TRUE(shown) << "detection still finds defects: " << state.toStdString() << app->Report().toStdString();
    EXPECT_FALSE(shown->Shown(QStringLiteral("defect_tabs"))) << state.toStdString();

    if (!judge)
        return;
    const QString exported = app->Path(QStringLiteral("repaired.obj"));
    const QString failed = Export(QStringLiteral("Export 3D model"), exported);
    ASSERT_TRUE(failed.isEmpty()) << "OBJ export: " << failed.toStdString() << app->Report().toStdString();
    const QStringList f = judged(exported);
    ASSERT_EQ(f.size(), 8) << "open3d cannot judge the export: " << f.join(QLatin1Char(' ')).toStdString();
    const std::string all = f.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(f[0].toInt(), 1) << "pieces besides the body: " << all;
    EXPECT_EQ(f[1].toInt(), 1) << "the body has border or non-manifold edges: " << all;
    EXPECT_EQ(f[2].toInt(), 1) << "the body is not watertight: " << all;
    EXPECT_EQ(f[3].toInt(), 1) << "the body is not orientable: " << all;
    EXPECT_EQ(f[4].toInt(), 0) << "faces wound against a neighbour: " << all;
    EXPECT_EQ(f[5].toInt(), 0) << "faces looking inwards: " << all;
    EXPECT_NEAR(f[6].toDouble(), sphere, sphere * 0.03) << "the signed volume: " << all;
    // The sphere's faces, those of the hole replaced by at least as many, the island's four gone.
    EXPECT_GE(f[7].toInt(), written) << all;
}

} // namespace
