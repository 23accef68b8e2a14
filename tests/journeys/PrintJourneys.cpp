// Journeys of the print workspace: what it shows of a model far larger than any printer, and the
// job it writes of it.
#include "JourneyFixture.h"

namespace journey {
namespace {

// What the print workspace's canvas shows, counted by colour: the bed and the walls of the build
// volume are tinted blue; the model is a grey, darker than the white background.
struct PrintScene
{
    int bed = 0;
    int model = 0;
};

PrintScene Counted(const QImage& image)
{
    PrintScene scene;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            const int r = qRed(line[x]), g = qGreen(line[x]), b = qBlue(line[x]);
            if (b - r >= 8)
                ++scene.bed;
            else if (std::max({r, g, b}) - std::min({r, g, b}) <= 12 && std::max({r, g, b}) < 215)
                ++scene.model;
        }
    }
    return scene;
}

// A closed box of size x*y*z with a corner at `corner` and the rest on the positive side of it,
// as a drawing program writes a part, as an OBJ of 12 triangles.
void WriteBoxFrom(const QString& path, const std::array<double, 3>& size, const std::array<double, 3>& corner)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QTextStream out(&file);
    out.setRealNumberPrecision(12);
    for (int i = 0; i < 8; ++i)
        out << "v " << corner[0] + ((i & 1) ? size[0] : 0.0) << ' ' << corner[1] + ((i & 2) ? size[1] : 0.0) << ' '
            << corner[2] + ((i & 4) ? size[2] : 0.0) << '\n';
    const int faces[12][3] = {{1, 3, 4}, {1, 4, 2}, {5, 6, 8}, {5, 8, 7}, {1, 2, 6}, {1, 6, 5},
                              {3, 7, 8}, {3, 8, 4}, {1, 5, 7}, {1, 7, 3}, {2, 4, 8}, {2, 8, 6}};
    for (const auto& f : faces) out << "f " << f[0] << ' ' << f[1] << ' ' << f[2] << '\n';
}

} // namespace

// A box a kilometre long (1,000,000 x 600,000 x 400,000 mm, a corner at the origin) goes to the
// print workspace with its checks skipped: the canvas shows the bed and the model brought onto it, also after
// Auto-fit, and the job holds the model at 60 % of the largest size that fits the 64 x 40 x 100
// mm printer, as tarfile and the slices' pixels (0.05 mm) tell. Back in the editor, the box is
// framed whole again, as Home frames it.
TEST_F(Journey, PrintShowsAKilometreModelOnTheBed)
{
    app = std::make_unique<Application>();
    const QString box = app->Path(QStringLiteral("kilometre.obj"));
    WriteBoxFrom(box, {1.0e6, 6.0e5, 4.0e5}, {0.0, 0.0, 0.0});
    auto t = StartInEditor(box);
    ASSERT_TRUE(t);
    // Where Home frames the model in the editor, to compare with the editor after Back.
    const QImage loaded = ModelCanvas(*t);
    ASSERT_TRUE(Key(QStringLiteral("Home")));
    const QRect home =
        picture::Bounds(picture::ModelMask(WithoutControls(*t, SettledOnceChanged(CanvasRect(*t), loaded, 16, 0.001))));
    ASSERT_GT(home.width(), CanvasRect(*t).width() / 10) << "Home shows no model";
    t = EnterPrintWorkspace();
    ASSERT_TRUE(t);
    t = Until([](const Tree& tree) {
        return !tree.AllShown([](const Widget& w) { return w.path.endsWith(QLatin1String("auto_fit_button")); }).isEmpty() &&
               !CanvasRect(tree).isEmpty();
    });
    ASSERT_TRUE(t) << "no Auto-fit button" << app->Report().toStdString();

    // Both must show on a good part of the canvas: the bed a two-hundredth of it, the model a
    // five-hundredth (it is 38 x 23 x 15 mm on a 64 x 40 mm bed, framed whole).
    const QRect canvas = CanvasRect(*t);
    const int area = canvas.width() * canvas.height();
    const auto judge = [&](const QString& name) {
        SCOPED_TRACE(name.toStdString());
        const auto now = app->Probe();
        ASSERT_TRUE(now) << "no widget tree" << app->Report().toStdString();
        // The frame after the workspace's set-up comes later on a loaded machine.
        Eventually(
            [&] {
                const PrintScene s = Counted(WithoutControls(*now, x.Grab(canvas)));
                return s.bed > area / 200 && s.model > area / 500;
            },
            60000, 400);
        const QImage shown = WithoutControls(*now, Settled(canvas));
        Save(shown, name);
        const PrintScene scene = Counted(shown);
        EXPECT_GT(scene.bed, area / 200) << "the bed does not show: " << scene.bed << " of " << area << " pixels";
        EXPECT_GT(scene.model, area / 500) << "the model does not show: " << scene.model << " of " << area << " pixels";
    };
    judge(QStringLiteral("print-kilometre"));
    if (HasFatalFailure()) return;

    ASSERT_TRUE(ClickPath(QStringLiteral("FlyoutBase/apply_button"), QStringLiteral("Print")));
    const QString job = app->Path(QStringLiteral("kilometre.tar.gz"));
    ASSERT_TRUE(ChooseInFileDialog(job)) << "no file dialog for the job" << app->Report().toStdString();
    ASSERT_TRUE(Written(job, 300000)) << "no print job written" << app->Report().toStdString();
    // The job has ended when the controls come back.
    ASSERT_TRUE(Until([](const Tree& tree) {
        const Widget* fit = tree.Shown(QStringLiteral("auto_fit_button"));
        return fit && fit->enabled;
    })) << "the controls stay disabled after the job" << app->Report().toStdString();
    EXPECT_FALSE(QFileInfo::exists(app->Path(QStringLiteral("kilometre")))) << "the job's folder is left beside it";

    if (!QFile::exists(QStringLiteral("/usr/bin/python3"))) {
        mwtest::NoteMissingJudge("/usr/bin/python3");
    } else {
        // 60 % of 0.98 of the smallest ratio of bed to box, 64 mm / 1,000,000 mm.
        std::array<double, 3> sizes;
        double layer = 0;
        ASSERT_TRUE(PrintedSize(job, sizes, layer));
        const double s = 0.6 * 0.98 * 64.0 / 1.0e6;
        const double expected[3] = {4.0e5 * s, 6.0e5 * s, 1.0e6 * s};
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(sizes[std::size_t(i)], expected[i], 0.5 + layer)
                << "the job is not at 60 % of the fit: " << sizes[0] << " " << sizes[1] << " " << sizes[2];
    }

    if (!ClickPath(QStringLiteral("auto_fit_button"))) {
        Save(x.Grab(), QStringLiteral("print-kilometre-no-auto-fit"));
        FAIL() << "no Auto-fit button at rest" << app->Report().toStdString();
    }
    judge(QStringLiteral("print-kilometre-fitted"));
    if (HasFatalFailure()) return;

    // Back in the editor the model has its kilometre again, and the editor frames it whole.
    ASSERT_TRUE(ClickText(QStringLiteral("Back"))) << "no Back button" << app->Report().toStdString();
    ASSERT_TRUE(Until([](const Tree& tree) {
        return tree.AllShown([](const Widget& w) { return w.path.endsWith(QLatin1String("auto_fit_button")); }).isEmpty() &&
               !tree.AllShown([](const Widget& w) { return w.path.endsWith(QLatin1String("action panel/3d print")); }).isEmpty();
    })) << "the editor does not come back" << app->Report().toStdString();
    // The canvas where the editor lays it out, once its move there has ended.
    StillViews();
    const QRect placed = CanvasRect(*app->Probe());
    t = Until([&](const Tree& tree) { return CanvasRect(tree) == placed && !placed.isEmpty(); });
    ASSERT_TRUE(t) << "the editor shows no canvas" << app->Report().toStdString();
    const QImage editor = CanvasOnceShown(*t, [&](int pixels) { return pixels > area / 100; });
    Save(editor, QStringLiteral("print-kilometre-back"));
    const QImage mask = picture::ModelMask(editor);
    const QRect shown = picture::Bounds(mask);
    EXPECT_GT(picture::Count(mask), area / 100) << "the model is not shown after Back";
    EXPECT_TRUE(QRect(QPoint(2, 2), editor.size() - QSize(4, 4)).contains(shown))
        << "the model is not framed after Back: it reaches the canvas's edges (" << shown.x() << "," << shown.y() << " "
        << shown.width() << "x" << shown.height() << " of " << editor.width() << "x" << editor.height() << ")";
    // As Home framed it before.
    EXPECT_NEAR(shown.width(), home.width(), 0.03 * home.width() + 2) << "Back frames the model otherwise than Home";
    EXPECT_NEAR(shown.center().x(), home.center().x(), 0.02 * editor.width()) << "Back frames the model otherwise than Home";
    EXPECT_NEAR(shown.center().y(), home.center().y(), 0.02 * editor.height()) << "Back frames the model otherwise than Home";
}

} // namespace journey

