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
        const auto listed = [&](const Tree& tree) -> const Item* {
            for (const Widget* w : tree.AllShown([](const Widget& w) {
                     return w.path.contains(QLatin1String("QComboBoxPrivateContainer")) || w.cls == QLatin1String("QComboBoxListView");
                 }))
                for (const Item& item : w->items)
                    if (item.visible && item.text == type && !item.rect.isEmpty()) return &item;
            return nullptr;
        };
        const auto chosen = [&](const Tree& tree) {
            const Widget* box = tree.Shown(QStringLiteral("FileTypeComboBox"));
            return box && box->text == type;
        };
        // The box opens its list on a press; a list that sees the release late shuts again.
        for (int attempt = 0; attempt < 3; ++attempt) {
            const auto now = app->Probe();
            if (now && chosen(*now)) return true;
            if (!now || !listed(*now))
                if (!ClickPath(QStringLiteral("FileTypeComboBox"))) return false;
            const auto at = SettledPlace(listed, 8000);
            if (!at) continue;
            Click(*at);
            if (Until(chosen, 8000)) return true;
        }
        return false;
    }
};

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
