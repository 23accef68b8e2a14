// Journeys of the editor's canvas: the ground shadow through a sculpt stroke.
#include "JourneyFixture.h"

namespace journey {
namespace {

// Pixels of the ground disc and its shadow: tinted blue, unlike the grey model and the white
// background.
int Ground(const QImage& image)
{
    int n = 0;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            n += qBlue(line[x]) - qRed(line[x]) >= 8 ? 1 : 0;
    }
    return n;
}

} // namespace

// A stroke of the surface brush leaves the shadow on the ground below the model, during the
// tool and once the stroke is applied and the tool left.
TEST_F(Journey, SculptKeepsTheGroundShadow)
{
    app = std::make_unique<Application>();
    const QString ball = app->Path(QStringLiteral("ball.obj"));
    WriteSphere(ball, 50, 16, 32);
    auto t = StartInEditor(ball);
    ASSERT_TRUE(t);
    const QRect canvas = CanvasRect(*t);
    const QImage start = ModelCanvas(*t);
    Save(start, QStringLiteral("sculpt-before"));
    const QRect model = picture::Bounds(picture::ModelMask(start));
    ASSERT_GT(model.width(), 40) << "the sphere is not shown";
    const int ground = Ground(start);
    // The ground and its shadow lie under the model as large as a twentieth of its box at
    // least, however the tool's drawing and the stroke change the view and the outline.
    const int kept = model.width() * model.height() / 20;
    ASSERT_GT(ground, kept) << "no ground shadow under the sphere at the start";
    ASSERT_TRUE(ClickPath(QStringLiteral("action panel/edit"))) << "no edit tools button";
    ASSERT_TRUE(ClickPath(QStringLiteral("sculpt tool"))) << "no sculpt button" << app->Report().toStdString();
    t = Until([](const Tree& tree) { return tree.Shown(QStringLiteral("apply_button")) != nullptr; });
    ASSERT_TRUE(t) << "no sculpt panel" << app->Report().toStdString();
    const QImage tool = SettledOnceChanged(canvas, start, 16, 0.002);
    Save(tool, QStringLiteral("sculpt-tool"));
    EXPECT_GT(Ground(tool), kept) << "the sculpt tool takes the ground shadow away";

    // One stroke across the sphere, applied.
    const QPoint centre = canvas.topLeft() + model.center();
    x.Drag(centre - QPoint(model.width() / 4, 0), centre + QPoint(model.width() / 4, 0));
    const QImage stroked = SettledOnceChanged(canvas, tool, 16, 0.0005);
    Save(stroked, QStringLiteral("sculpt-stroke"));
    EXPECT_GT(picture::Changed(tool.copy(model), stroked.copy(model), 16), 0.0005) << "the stroke changes nothing";
    EXPECT_GT(Ground(stroked), kept) << "the stroke takes the ground shadow away";
    ASSERT_TRUE(ClickPath(QStringLiteral("apply_button"))) << "no Apply button";
    // The tool left by the panel's close button.
    ASSERT_TRUE(ClickPath(QStringLiteral("FlyoutBase/close_button"))) << "no close button on the sculpt panel";
    t = Until([](const Tree& tree) { return tree.Shown(QStringLiteral("apply_button")) == nullptr; });
    ASSERT_TRUE(t) << "the sculpt panel does not close" << app->Report().toStdString();
    const QImage after = Canvas(*t);
    Save(after, QStringLiteral("sculpt-after"));
    EXPECT_GT(Ground(after), kept) << "the ground shadow is gone after the stroke";
}

} // namespace journey
