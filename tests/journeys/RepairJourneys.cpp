// Hole filling and repair as a user meets them in the editor: the real program under X, driven
// by X input, judged by screenshots and the widgets the probe reports.
#include "JourneyFixture.h"

using namespace journey;

namespace {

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
    // Home, as the user presses it to see the model again.
    x.Click(EmptyCanvasSpot(*t));
    x.Key(QStringLiteral("Home"));
    const QImage home = SettledOnceChanged(canvas, applied, 16, 0.01);
    journey::Save(home, QStringLiteral("upright-home"));
    const QRect framed = ModelBounds(home);
    ASSERT_GT(framed.width(), canvas.width() / 10) << "Home shows no model";
    EXPECT_LT((after.center() - framed.center()).manhattanLength(), canvas.width() / 20)
        << "after Apply the model lies at " << after.center().x() << "," << after.center().y() << ", Home puts it at "
        << framed.center().x() << "," << framed.center().y();
    EXPECT_NEAR(after.width(), framed.width(), framed.width() / 10) << "after Apply the model is " << after.width()
                                                                     << " pixels wide, Home shows it " << framed.width();
}

} // namespace
