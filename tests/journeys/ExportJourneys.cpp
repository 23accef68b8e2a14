// Exports change nothing of the model: no unsaved mark, nothing to ask about when the program
// ends; the written files are judged by outside programs.
#include "JourneyFixture.h"

using namespace journey;

namespace {

class ExportJourney : public Journey
{
protected:
    void SetUp() override
    {
        Journey::SetUp();
        app = std::make_unique<Application>();
    }

    // Export > Export 3D model with the file type box set to `type`; true once the box shows it.
    bool ChooseExportType(const QString& type)
    {
        if (!ClickPath(QStringLiteral("action panel/export"))) return false;
        if (!ClickPath(QStringLiteral("Export 3D model"), QStringLiteral("Export 3D model"))) return false;
        return Choose(QStringLiteral("FileTypeComboBox"), type);
    }

    // Exports the model as `type` to `path` through the flyout and the save dialog. The empty
    // text once the window says "Model exported" and the file is written, else what came.
    QString ExportModelAs(const QString& type, const QString& path)
    {
        QFile::remove(path);
        if (!ChooseExportType(type)) return QStringLiteral("no %1 in the export's types").arg(type);
        if (!ClickPath(QStringLiteral("FlyoutBase/apply_button"))) return QStringLiteral("no Export button in the flyout");
        if (!ChooseInFileDialog(path)) return QStringLiteral("no file dialog answered");
        QString said;
        const auto done = Until([&](const Tree& tree) {
            const Widget* status = tree.Shown(QStringLiteral("status"));
            said = status ? status->text : QString();
            return said.contains(QLatin1String("exported")) || said.contains(QLatin1String("Unable"));
        }, 300000);
        if (!done) return QStringLiteral("the export of %1 does not end").arg(path);
        if (!said.contains(QLatin1String("Model exported"))) return QStringLiteral("the export of %1 ends with \"%2\"").arg(path, said);
        return Written(path) ? QString() : QStringLiteral("no file %1 written").arg(path);
    }

    // Runs a Python script under Debian's python3 on the arguments; its output, or nothing
    // when a module it needs is missing (exit code 3; the test is then skipped, or fails with
    // CI=true). A failing script fails the test.
    std::optional<QString> Judge(const QString& script, const QStringList& arguments)
    {
        QString out;
        if (!QFile::exists(QStringLiteral("/usr/bin/python3"))) return std::nullopt;
        const int status = RunJudge(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + arguments, &out);
        if (status == 3) return std::nullopt;
        EXPECT_EQ(status, 0) << out.toStdString();
        return out;
    }
};

// A binary STL of the triangles given, corner by corner.
void WriteStl(const QString& path, const QVector<std::array<QVector3D, 3>>& triangles)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QByteArray bytes(80, ' ');
    const quint32 count = quint32(triangles.size());
    bytes.append(reinterpret_cast<const char*>(&count), 4);
    for (const auto& t : triangles) {
        const QVector3D n = QVector3D::normal(t[0], t[1], t[2]);
        for (const QVector3D& v : {n, t[0], t[1], t[2]})
            for (int k = 0; k < 3; ++k) {
                const float c = v[k];
                bytes.append(reinterpret_cast<const char*>(&c), 4);
            }
        bytes.append(2, '\0');
    }
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// meshio's reading of mesh files: for each, its cell kinds, its triangles and their area.
const std::string kTrianglesAndArea = mwtest::PythonWith(
    "meshio, numpy as np",
    "for path in sys.argv[1:]:\n"
    "    m = meshio.read(path)\n"
    "    t = np.concatenate([c.data for c in m.cells if c.type == 'triangle'])\n"
    "    p = np.asarray(m.points, dtype=float)[t]\n"
    "    area = 0.5 * np.linalg.norm(np.cross(p[:, 1] - p[:, 0], p[:, 2] - p[:, 0]), axis=1).sum()\n"
    "    print(' '.join(sorted(set(c.type for c in m.cells))), len(t), '%.2f' % area)\n");

// OBJ(Quads) of a small sphere: the title keeps no "*" through the export and after it, Ctrl+Q
// ends the program without a question, and the file holds quads only, as many as asked for
// within the retopology's reach.
TEST_F(ExportJourney, QuadExportLeavesTheModelUnchanged)
{
    const QString sphere = app->Path(QStringLiteral("sphere.obj"));
    WriteSphere(sphere, 20, 24, 32);
    ASSERT_TRUE(app->Start({sphere})) << "veskaro did not start";
    ASSERT_TRUE(app->WaitForLog(QStringLiteral("Model loaded: "))) << app->Report().toStdString();
    ASSERT_TRUE(Until([](const Tree& tree) { return !CanvasRect(tree).isEmpty() && Title(tree).startsWith(QLatin1String("sphere.zvm")); }))
        << app->Report().toStdString();

    ASSERT_TRUE(ChooseExportType(QStringLiteral("OBJ(Quads)"))) << "no OBJ(Quads) in the export's types" << app->Report().toStdString();
    const QString quads = app->Path(QStringLiteral("quads.obj"));
    QFile::remove(quads);
    ASSERT_TRUE(ClickPath(QStringLiteral("FlyoutBase/apply_button"))) << "no Export button in the flyout";
    // Marks seen while the export runs, until its result shows.
    QStringList titles;
    ASSERT_TRUE(ChooseInFileDialog(quads)) << "no file dialog answered" << app->Report().toStdString();
    const auto done = Until([&](const Tree& tree) {
        titles << Title(tree);
        const Widget* status = tree.Shown(QStringLiteral("status"));
        return status && (status->text.contains(QLatin1String("exported")) || status->text.contains(QLatin1String("Unable")));
    }, 300000);
    Save(x.Grab(), QStringLiteral("export-quads-done"));
    ASSERT_TRUE(done) << "the export does not end" << app->Report().toStdString();
    EXPECT_TRUE(done->Shown(QStringLiteral("status"))->text.contains(QLatin1String("Model exported")))
        << done->Shown(QStringLiteral("status"))->text.toStdString();
    ASSERT_TRUE(Written(quads)) << "no quad OBJ written" << app->Report().toStdString();
    titles << Title(*done);
    for (const QString& title : titles)
        EXPECT_FALSE(title.contains(QLatin1Char('*'))) << "title during or after the export: " << title.toStdString();

    // Nothing changed: Ctrl+Q ends the program without asking.
    ASSERT_TRUE(Key(QStringLiteral("ctrl+q")));
    const std::optional<int> code = app->Finished(60000);
    if (!code) Save(x.Grab(), QStringLiteral("export-quads-quit"));
    EXPECT_EQ(code.value_or(-1), 0) << "Ctrl+Q after an export does not end the program (a question?)"
                                    << app->Report().toStdString();

    if (!QFile::exists(QStringLiteral("/usr/bin/python3"))) MW_SKIP_WITHOUT_JUDGE("/usr/bin/python3 with meshio");
    const QString script = QStringLiteral(
        "import sys\n"
        "try:\n"
        "    import meshio\n"
        "except ImportError:\n"
        "    sys.exit(3)\n"
        "m = meshio.read(sys.argv[1])\n"
        "print(' '.join(sorted(set(c.type for c in m.cells))), sum(len(c.data) for c in m.cells))\n");
    QString out;
    const int status = RunJudge(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, quads}, &out);
    if (status == 3) MW_SKIP_WITHOUT_JUDGE("python3 meshio");
    ASSERT_EQ(status, 0) << out.toStdString();
    const QStringList words = out.trimmed().split(QLatin1Char(' '));
    ASSERT_EQ(words.size(), 2) << out.toStdString();
    EXPECT_EQ(words[0], QStringLiteral("quad")) << "not quads only: " << out.toStdString();
    // The panel's default target is 3000 faces; a sphere of 1,500 triangles gets a few hundred
    // to a few thousand quads.
    const int faces = words[1].toInt();
    EXPECT_GT(faces, 100) << out.toStdString();
    EXPECT_LT(faces, 12000) << out.toStdString();
}

// A figure as scanners leave them: a closed box with two of its faces twice, a fin on one of
// its edges (a third face there), a closed tetrahedron that touches the box at one corner only
// (faces around a complex vertex), a lone bow-tie of two triangles that share a corner, and a
// sliver of no area. STL, OBJ and PLY exports each hold every triangle the mesh report counts,
// with the same area as the input, and the window names no loss: the formats carry them all.
TEST_F(ExportJourney, ExportsKeepEveryFaceOfANonManifoldModel)
{
    QVector<std::array<QVector3D, 3>> triangles;
    const auto corner = [](int i) { return QVector3D((i & 1) ? 30 : 0, (i & 2) ? 20 : 0, (i & 4) ? 15 : 0); };
    const int box[12][3] = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                            {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
    for (const auto& f : box) triangles.push_back({corner(f[0]), corner(f[1]), corner(f[2])});
    triangles << triangles[0] << triangles[5];
    triangles.push_back({corner(0), corner(1), QVector3D(15, -10, -10)});
    const QVector3D top = corner(7), a(40, 20, 15), b(30, 30, 15), c(30, 20, 25);
    triangles << std::array<QVector3D, 3>{top, b, a} << std::array<QVector3D, 3>{top, a, c}
              << std::array<QVector3D, 3>{top, c, b} << std::array<QVector3D, 3>{a, b, c};
    const QVector3D knot(60, 0, 0);
    triangles << std::array<QVector3D, 3>{knot, QVector3D(70, 0, 0), QVector3D(70, 10, 0)}
              << std::array<QVector3D, 3>{knot, QVector3D(50, 0, 0), QVector3D(50, -10, 0)};
    triangles.push_back({QVector3D(50, 20, 0), QVector3D(55, 20, 0), QVector3D(60, 20, 0)});
    const QString figure = app->Path(QStringLiteral("figure.stl"));
    WriteStl(figure, triangles);
    ASSERT_TRUE(StartInEditor(figure)) << app->Report().toStdString();
    const int held = ReportedFaces();
    EXPECT_EQ(held, triangles.size()) << "the model does not hold every triangle of the file";

    QStringList written{figure};
    for (const char* type : {"STL", "OBJ", "PLY"}) {
        SCOPED_TRACE(type);
        const QString path = app->Path(QStringLiteral("export.") + QString::fromLatin1(type).toLower());
        const QString failed = ExportModelAs(QString::fromLatin1(type), path);
        ASSERT_TRUE(failed.isEmpty()) << failed.toStdString() << app->Report().toStdString();
        written << path;
    }
    // Nothing was lost, so nothing is said to be.
    const auto now = app->Probe();
    ASSERT_TRUE(now);
    EXPECT_TRUE(now->AllShown([](const Widget& w) { return w.window && w.cls.endsWith(QLatin1String("TaskDialog")); }).isEmpty())
        << "a notice is shown after exports that lost nothing" << app->Report().toStdString();

    const auto judged = Judge(QString::fromStdString(kTrianglesAndArea), written);
    if (!judged) MW_SKIP_WITHOUT_JUDGE("/usr/bin/python3 with meshio");
    const QStringList lines = judged->trimmed().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), written.size()) << judged->toStdString();
    const QStringList input = lines[0].split(QLatin1Char(' '));
    ASSERT_EQ(input.size(), 3) << judged->toStdString();
    EXPECT_EQ(input[1].toInt(), triangles.size()) << judged->toStdString();
    for (int k = 1; k < written.size(); ++k) {
        SCOPED_TRACE(written[k].toStdString());
        const QStringList out = lines[k].split(QLatin1Char(' '));
        ASSERT_EQ(out.size(), 3) << lines[k].toStdString();
        EXPECT_EQ(out[0], QStringLiteral("triangle")) << lines[k].toStdString();
        EXPECT_EQ(out[1].toInt(), held) << "triangles written, against the mesh report's";
        EXPECT_NEAR(out[2].toDouble(), input[2].toDouble(), 0.01) << "area written, against the input's";
    }
}

// A box painted by a texture whose lower left quarter is red and upper right quarter blue: the
// box's upper corners take the red quarter, its lower ones the blue. Its PLY export holds the
// texture coordinates and, at each vertex, the texture's colour there, and names the texture
// copied beside it; its STL export says that the texture is lost.
TEST_F(ExportJourney, TexturedPlyKeepsColoursAndTextureCoordinates)
{
    QImage paint(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            paint.setPixel(x, y, x < 32 && y >= 32 ? qRgb(255, 0, 0) : x >= 32 && y < 32 ? qRgb(0, 0, 255) : qRgb(0, 255, 0));
    ASSERT_TRUE(paint.save(app->Path(QStringLiteral("paint.png"))));
    {
        QFile mtl(app->Path(QStringLiteral("painted.mtl")));
        ASSERT_TRUE(mtl.open(QIODevice::WriteOnly));
        mtl.write("newmtl paint\nKd 1 1 1\nmap_Kd paint.png\n");
        QFile obj(app->Path(QStringLiteral("painted.obj")));
        ASSERT_TRUE(obj.open(QIODevice::WriteOnly));
        QTextStream out(&obj);
        out << "mtllib painted.mtl\n";
        for (int i = 0; i < 8; ++i)
            out << "v " << ((i & 1) ? 15 : -15) << ' ' << ((i & 2) ? 10 : -10) << ' ' << ((i & 4) ? 7.5 : -7.5) << '\n';
        // OBJ's v counts up from the picture's bottom.
        out << "vt 0.75 0.75\nvt 0.25 0.25\nusemtl paint\n";
        const int faces[12][3] = {{1, 3, 4}, {1, 4, 2}, {5, 6, 8}, {5, 8, 7}, {1, 2, 6}, {1, 6, 5},
                                  {3, 7, 8}, {3, 8, 4}, {1, 5, 7}, {1, 7, 3}, {2, 4, 8}, {2, 8, 6}};
        for (const auto& f : faces) {
            out << 'f';
            for (int v : f) out << ' ' << v << '/' << (v > 4 ? 2 : 1);
            out << '\n';
        }
    }
    ASSERT_TRUE(StartInEditor(app->Path(QStringLiteral("painted.obj")))) << app->Report().toStdString();

    const QString ply = app->Path(QStringLiteral("painted-out.ply"));
    QString failed = ExportModelAs(QStringLiteral("PLY"), ply);
    ASSERT_TRUE(failed.isEmpty()) << failed.toStdString() << app->Report().toStdString();
    // The header names the picture, which lies beside the file.
    QFile file(ply);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray header = file.read(4096);
    const int named = header.indexOf("comment TextureFile ");
    ASSERT_GE(named, 0) << header.left(header.indexOf("end_header")).toStdString();
    const QByteArray picture = header.mid(named + 20, header.indexOf('\n', named) - named - 20).trimmed();
    EXPECT_EQ(QImage(app->Path(QString::fromUtf8(picture))).pixel(10, 50), qRgb(255, 0, 0)) << picture.toStdString();

    // STL holds no texture: the window says so, and the shape is whole.
    const QString stl = app->Path(QStringLiteral("painted-out.stl"));
    failed = ExportModelAs(QStringLiteral("STL"), stl);
    ASSERT_TRUE(failed.isEmpty()) << failed.toStdString() << app->Report().toStdString();
    ASSERT_TRUE(CloseLossNotice(QStringLiteral("Lost: ") + stl)) << app->Report().toStdString();

    // Per vertex: its height's sign, its texture coordinates, its colour (open3d's, 0 to 1).
    const QString script = QString::fromStdString(mwtest::PythonWith(
        "meshio, numpy as np, open3d as o3d",
        "m = meshio.read(sys.argv[1])\n"
        "d = m.point_data\n"
        "uv = [k for k in (('texture_u', 'texture_v'), ('s', 't'), ('u', 'v')) if k[0] in d and k[1] in d]\n"
        "if not uv:\n"
        "    print('no texture coordinates among', sorted(d))\n"
        "    sys.exit(0)\n"
        "o = o3d.io.read_triangle_mesh(sys.argv[1])\n"
        "c = np.asarray(o.vertex_colors)\n"
        "p = np.asarray(o.vertices)\n"
        "if len(c) != len(p) or len(p) != len(m.points):\n"
        "    print('colours', len(c), 'vertices', len(p), len(m.points))\n"
        "    sys.exit(0)\n"
        "for k in range(len(p)):\n"
        "    print('up' if m.points[k][2] > 0 else 'down', '%.2f %.2f' % (d[uv[0][0]][k], d[uv[0][1]][k]),\n"
        "          '%.2f %.2f %.2f' % tuple(c[k]))\n"
        "print(len(o.triangles), len(meshio.read(sys.argv[2]).cells[0].data))\n"));
    const auto judged = Judge(script, {ply, stl});
    if (!judged) MW_SKIP_WITHOUT_JUDGE("/usr/bin/python3 with meshio and open3d");
    QStringList lines = judged->trimmed().split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 9) << judged->toStdString();
    EXPECT_EQ(lines.takeLast(), QStringLiteral("12 12")) << "triangles of the PLY and the STL";
    for (const QString& line : lines) {
        const bool up = line.startsWith(QLatin1String("up"));
        EXPECT_EQ(line, up ? QStringLiteral("up 0.25 0.25 1.00 0.00 0.00") : QStringLiteral("down 0.75 0.75 0.00 0.00 1.00"));
    }
}

// Set scale & units doubles a box; its OBJ and PLY exports are twice as large, and every normal
// in them is still one long.
TEST_F(ExportJourney, NormalsStayUnitLengthAfterARescale)
{
    const QString box = app->Path(QStringLiteral("box.obj"));
    WriteBox(box, 30, 20, 15);
    ASSERT_TRUE(StartInEditor(box)) << app->Report().toStdString();
    DoubleTheScale();
    if (HasFatalFailure()) return;
    QStringList written;
    for (const char* type : {"OBJ", "PLY"}) {
        const QString path = app->Path(QStringLiteral("doubled.") + QString::fromLatin1(type).toLower());
        const QString failed = ExportModelAs(QString::fromLatin1(type), path);
        ASSERT_TRUE(failed.isEmpty()) << failed.toStdString() << app->Report().toStdString();
        written << path;
    }
    // Per file: the extent, the number of normals and the shortest and longest of them.
    const QString script = QString::fromStdString(mwtest::PythonWith(
        "numpy as np, open3d as o3d",
        "for path in sys.argv[1:]:\n"
        "    m = o3d.io.read_triangle_mesh(path)\n"
        "    p = np.asarray(m.vertices)\n"
        "    n = np.asarray(m.vertex_normals)\n"
        "    if path.endswith('.obj'):\n"
        "        n = np.array([[float(w) for w in l.split()[1:4]] for l in open(path) if l.startswith('vn ')])\n"
        "    n = np.linalg.norm(n, axis=1) if len(n) else n\n"
        "    e = p.max(axis=0) - p.min(axis=0)\n"
        "    print('%.1f %.1f %.1f' % tuple(sorted(e)), len(n), '%.4f %.4f' % (n.min(), n.max()) if len(n) else '-')\n"));
    const auto judged = Judge(script, written);
    if (!judged) MW_SKIP_WITHOUT_JUDGE("/usr/bin/python3 with open3d");
    const QStringList lines = judged->trimmed().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), written.size()) << judged->toStdString();
    for (int k = 0; k < written.size(); ++k) {
        SCOPED_TRACE(written[k].toStdString());
        const QStringList f = lines[k].split(QLatin1Char(' '));
        ASSERT_EQ(f.size(), 6) << lines[k].toStdString();
        // The typed distance is rounded to a hundredth of a millimetre.
        EXPECT_NEAR(f[0].toDouble(), 30.0, 0.2);
        EXPECT_NEAR(f[1].toDouble(), 40.0, 0.2);
        EXPECT_NEAR(f[2].toDouble(), 60.0, 0.3);
        EXPECT_GE(f[3].toInt(), 8) << "no normals written";
        EXPECT_NEAR(f[4].toDouble(), 1.0, 1e-3) << "shortest normal";
        EXPECT_NEAR(f[5].toDouble(), 1.0, 1e-3) << "longest normal";
    }
}

} // namespace

namespace {

// Pixels darker than `level` in every channel.
int DarkPixels(const QImage& image, int level = 60)
{
    int n = 0;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            n += qRed(line[x]) < level && qGreen(line[x]) < level && qBlue(line[x]) < level ? 1 : 0;
    }
    return n;
}

// A closed box of size x*y*z with its centre at c, as an OBJ of 12 triangles.
void WriteBoxAt(const QString& path, double x, double y, double z, const QVector3D& c)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QTextStream out(&file);
    for (int i = 0; i < 8; ++i)
        out << "v " << c.x() + ((i & 1) ? x : -x) / 2 << ' ' << c.y() + ((i & 2) ? y : -y) / 2 << ' '
            << c.z() + ((i & 4) ? z : -z) / 2 << '\n';
    const int faces[12][3] = {{1, 3, 4}, {1, 4, 2}, {5, 6, 8}, {5, 8, 7}, {1, 2, 6}, {1, 6, 5},
                              {3, 7, 8}, {3, 8, 4}, {1, 5, 7}, {1, 7, 3}, {2, 4, 8}, {2, 8, 6}};
    for (const auto& f : faces) out << "f " << f[0] << ' ' << f[1] << ' ' << f[2] << '\n';
}

class TurntableJourney : public ExportJourney
{
protected:
    // The video panel shows the turntable's rig around the model, not a dark manipulator over
    // it; the video's frames, read back through ffmpeg, show the whole model in their middle.
    // With `overModel` the rig is also judged over the model itself.
    void ExpectFramed(const QString& model, bool overModel = true)
    {
        ASSERT_TRUE(app->Start({model})) << "veskaro did not start";
        ASSERT_TRUE(app->WaitForLog(QStringLiteral("Model loaded: "))) << app->Report().toStdString();
        auto t = Until([](const Tree& tree) { return !CanvasRect(tree).isEmpty(); });
        ASSERT_TRUE(t) << app->Report().toStdString();
        QImage before;
        Eventually([&] {
            const QImage now = Canvas(*t);
            const bool same = now == before && picture::Count(picture::ModelMask(now)) > 0;
            before = now;
            return same;
        }, 60000, 400);
        const int modelArea = picture::Count(picture::ModelMask(before));
        ASSERT_GT(modelArea, 1000) << "the sphere is not shown";
        Save(before, QStringLiteral("video-before"));

        ASSERT_TRUE(ClickPath(QStringLiteral("action panel/export"))) << "no Export button";
        ASSERT_TRUE(ClickPath(QStringLiteral("Export video"), QStringLiteral("Export video"))) << "no Export video button";
        t = Until([](const Tree& tree) { return tree.Shown(QStringLiteral("turntableRadioButton")) != nullptr; });
        ASSERT_TRUE(t) << "no video panel" << app->Report().toStdString();
        QImage panel;
        Eventually([&] {
            const QImage now = Canvas(*t);
            const bool same = now == panel;
            panel = now;
            return same;
        }, 30000, 400);
        Save(panel, QStringLiteral("video-panel"));
        EXPECT_LT(DarkPixels(panel), modelArea / 20) << "a dark shape covers the canvas under the video panel";
        // Over the model itself the rig leaves no dark patch.
        const QRect over = picture::Bounds(picture::ModelMask(before));
        if (overModel)
            EXPECT_LT(DarkPixels(panel.copy(over)) - DarkPixels(before.copy(over)), modelArea / 100)
                << "a dark shape covers the model under the video panel";

        // The frames are judged scaled down to 480 x 270: 720p, of the sizes of that shape, frames
        // them as 1080p does for less than half the pixels to render and encode.
        ASSERT_TRUE(Choose(QStringLiteral("resolution_option"), QStringLiteral("720p")))
            << "no 720p among the video's sizes" << app->Report().toStdString();
        const QString video = app->Path(QStringLiteral("turn.avi"));
        QFile::remove(video);
        ASSERT_TRUE(ClickPath(QStringLiteral("FlyoutBase/apply_button"))) << "no Export button in the flyout";
        const bool chosen = ChooseInFileDialog(video);
        if (!chosen) Save(x.Grab(), QStringLiteral("video-no-dialog"));
        ASSERT_TRUE(chosen) << "no file dialog answered" << app->Report().toStdString();
        const auto done = Until([&](const Tree& tree) {
            const Widget* status = tree.Shown(QStringLiteral("status"));
            return status && (status->text.contains(QLatin1String("exported")) || status->text.contains(QLatin1String("Unable")));
        }, 400000);
        ASSERT_TRUE(done) << "the video export does not end" << app->Report().toStdString();
        ASSERT_TRUE(Written(video)) << "no video written" << app->Report().toStdString();
        EXPECT_FALSE(Title(*done).contains(QLatin1Char('*'))) << Title(*done).toStdString();

        if (!HaveProgram(QStringLiteral("ffmpeg"))) MW_SKIP_WITHOUT_JUDGE("ffmpeg");
        const QString frames = app->Path(QStringLiteral("frames"));
        QDir().mkpath(frames);
        QString out;
        ASSERT_EQ(RunJudge(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), video,
                                                      QStringLiteral("-vf"), QStringLiteral("select=not(mod(n\\,60)),scale=480:270"),
                                                      QStringLiteral("-vsync"), QStringLiteral("vfr"),
                                                      frames + QStringLiteral("/f%03d.png")},
                           &out),
                  0)
            << out.toStdString();
        const QStringList names = QDir(frames).entryList({QStringLiteral("f*.png")}, QDir::Files, QDir::Name);
        ASSERT_GE(names.size(), 3) << "too few frames in the video";
        for (const QString& name : names) {
            SCOPED_TRACE(name.toStdString());
            const QImage frame(frames + QLatin1Char('/') + name);
            ASSERT_FALSE(frame.isNull());
            if (name == names.first()) Save(frame, QStringLiteral("video-frame"));
            // The watermark sits in the bottom right corner: it is no part of the model.
            QImage mask = picture::ModelMask(frame);
            for (int y = frame.height() * 4 / 5; y < frame.height(); ++y)
                for (int x = frame.width() * 4 / 5; x < frame.width(); ++x) mask.scanLine(y)[x] = 0;
            const QRect model = picture::Bounds(mask);
            ASSERT_GT(picture::Count(mask), 500) << "no model in the frame";
            const QPoint off = model.center() - frame.rect().center();
            EXPECT_LT(std::abs(off.x()), frame.width() / 10) << "the model is off the middle: " << off.x() << "," << off.y();
            EXPECT_LT(std::abs(off.y()), frame.height() / 10) << "the model is off the middle: " << off.x() << "," << off.y();
            EXPECT_TRUE(model.top() > 0 && model.left() > 0 && model.bottom() < frame.height() - 1 && model.right() < frame.width() - 1)
                << "the model is cut by the frame";
            EXPECT_LT(DarkPixels(frame), picture::Count(mask) / 20) << "a dark shape in the frame";
        }
    }
};

TEST_F(TurntableJourney, TurntableVideoFramesTheModel)
{
    const QString sphere = app->Path(QStringLiteral("sphere.obj"));
    WriteSphere(sphere, 20, 24, 32);
    ExpectFramed(sphere);
}

// A model of a few centimetres far from the origin, and one of two metres: the rig and the
// camera's path follow the model's own size and place.
TEST_F(TurntableJourney, TurntableVideoFramesASmallBoxFarFromTheOrigin)
{
    const QString box = app->Path(QStringLiteral("box.obj"));
    WriteBoxAt(box, 30, 20, 15, QVector3D(4000, -2500, 1200));
    ExpectFramed(box);
}

TEST_F(TurntableJourney, TurntableVideoFramesATwoMetreModel)
{
    const QString sphere = app->Path(QStringLiteral("large.obj"));
    WriteSphere(sphere, 1000, 24, 32);
    ExpectFramed(sphere);
}

} // namespace
