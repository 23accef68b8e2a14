// The program on a display scale other than 1 (QT_SCALE_FACTOR): its window fits the screen, the
// canvas is drawn over the whole of its rectangle and a window selection takes the faces under
// the pointer. The probe gives places in the program's logical pixels; the X server's input
// and screenshots are in device pixels, so every place is scaled here.
#include "JourneyFixture.h"

using namespace journey;

namespace {

// A logical rectangle in device pixels, as Qt places a window of that geometry.
QRect ToDevice(const QRect& r, double scale)
{
    return QRect(QPoint(qRound(r.x() * scale), qRound(r.y() * scale)),
                 QSize(qRound(r.width() * scale), qRound(r.height() * scale)));
}

// Pixels that differ by more than tolerance in a channel, as a mask (as picture::ModelMask).
QImage ChangedMask(const QImage& a, const QImage& b, int tolerance)
{
    QImage mask(a.size(), QImage::Format_Grayscale8);
    mask.fill(0);
    for (int y = 0; y < a.height() && y < b.height(); ++y)
        for (int x = 0; x < a.width() && x < b.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance ||
                std::abs(qBlue(p) - qBlue(q)) > tolerance)
                mask.scanLine(y)[x] = 255;
        }
    return mask;
}

int NearBlack(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            n += qRed(p) < 24 && qGreen(p) < 24 && qBlue(p) < 24;
        }
    return n;
}

} // namespace

// Places the probe gives are logical pixels; clicks and grabs here go through ToDevice.
class DisplayScale : public Journey
{
protected:
    // The save question's button lies at a scaled place: the window is closed here.
    void TearDown() override
    {
        if (app) {
            app->Terminate();
            std::optional<int> code;
            for (int i = 0; i < 60 && !(code = app->Finished(1000)); ++i)
                // Changes were made: the question to save them is answered no.
                if (const auto t = app->Probe())
                    if (const Widget* no = t->ShownWithText(QString(), QStringLiteral("Don't Save")))
                        x.Click(ToDevice(no->rect, scale).center());
            const int exit = code ? *code : app->Quit(1000);
            EXPECT_EQ(exit, 0) << "veskaro did not close normally" << app->Report().toStdString();
            app.reset();
        }
        Journey::TearDown();
    }

    // The canvas as the screen shows it, in device pixels, with the controls lying over it
    // (every smaller shown widget) painted white, so that only the scene is judged.
    QImage Canvas(const Tree& t) const { return WithoutControls(t, x.Grab(ToDevice(CanvasRect(t), scale))); }
    QImage WithoutControls(const Tree& t, QImage canvas) const
    {
        const QRect logical = CanvasRect(t);
        const QRect area = ToDevice(logical, scale);
        QPainter painter(&canvas);
        for (const Widget* w : t.AllShown([&](const Widget& w) {
                 return w.rect.intersects(logical) && w.rect.width() * w.rect.height() < logical.width() * logical.height() / 4 &&
                        !w.cls.endsWith(QLatin1String("QMenuBar"));
             }))
            painter.fillRect(ToDevice(w->rect, scale).translated(-area.topLeft()).adjusted(-1, -1, 1, 1), Qt::white);
        return canvas;
    }

    // The canvas once no view moves and two grabs a step apart agree.
    QImage Settled(const Tree& t)
    {
        StillViews();
        QImage last;
        Eventually(
            [&] {
                const QImage next = Canvas(t);
                const bool same = !last.isNull() && next == last;
                last = next;
                return same;
            },
            60000, 400);
        return last;
    }

    // onlyTheWindow: also that the delete changed the picture nowhere but around the window.
    void CanvasAndSelection(double factor, bool onlyTheWindow = false);
    void PanelTexts(const QString& variable, const QString& value, double factor);

    // Clicks the middle of the first shown widget that match takes, once its place stayed the
    // same over two answers; false when none comes.
    bool ClickWhere(const std::function<bool(const Widget&)>& match)
    {
        QRect last;
        const auto t = app->WaitFor(
            [&](const Tree& tree) {
                const auto found = tree.AllShown([&](const Widget& w) { return match(w) && !w.rect.isEmpty(); });
                const QRect now = found.isEmpty() ? QRect() : found.first()->rect;
                const bool same = !now.isEmpty() && now == last;
                last = now;
                return same;
            },
            30000);
        if (t) x.Click(ToDevice(last, scale).center());
        return bool(t);
    }

    double scale = 1;
};

void DisplayScale::CanvasAndSelection(double factor, bool onlyTheWindow)
{
    scale = factor;
    app = std::make_unique<Application>();
    const QString ball = app->Path(QStringLiteral("ball.obj"));
    WriteSphere(ball, 50, 48, 96);
    ASSERT_FALSE(HasFatalFailure());
    app->SetEnvironment(QStringLiteral("QT_SCALE_FACTOR"), QString::number(factor));
    ASSERT_TRUE(app->Start({ball}));
    ASSERT_TRUE(app->WaitForLog(QStringLiteral("Model loaded: "), 300000)) << app->Report().toStdString();
    auto t = app->WaitFor([](const Tree& tree) { return !CanvasRect(tree).isEmpty() && tree.Shown(QStringLiteral("veskaro")); });
    ASSERT_TRUE(t) << "the editor shows no canvas" << app->Report().toStdString();

    // The window fits the screen, in the device pixels the X server has.
    const QRect screen(QPoint(0, 0), x.Size());
    const QRect main = ToDevice(t->Shown(QStringLiteral("veskaro"))->rect, scale);
    EXPECT_TRUE(screen.contains(main)) << "the window reaches past the screen: " << main.x() << "," << main.y() << " "
                                       << main.width() << "x" << main.height();
    EXPECT_NE(x.WindowAt(app->Pid(), main), 0u) << "no X window of the program lies where its main window is";
    EXPECT_GT(main.width() * main.height(), screen.width() * screen.height() / 2) << "the window does not use the screen";

    // The model drawn in the middle of the canvas, and the canvas's background all over it.
    const QRect canvas = ToDevice(CanvasRect(*t), scale);
    QImage start;
    ASSERT_TRUE(Eventually(
        [&] {
            start = Settled(*t);
            return picture::Count(picture::ModelMask(start)) > canvas.width() * canvas.height() / 40;
        },
        60000, 400))
        << "no model on the canvas";
    Save(start, QStringLiteral("scale-%1-canvas").arg(factor));
    const int black = NearBlack(start);
    EXPECT_LT(black, canvas.width() * canvas.height() / 1000)
        << black << " black pixels: the canvas is not drawn over its whole rectangle";
    // Both halves of the canvas along each axis hold background on their far edges.
    for (const QPoint& edge : {QPoint(2, canvas.height() / 2), QPoint(canvas.width() - 3, canvas.height() / 2),
                               QPoint(canvas.width() / 2, 2), QPoint(canvas.width() / 2, canvas.height() - 3)}) {
        const QRgb p = start.pixel(edge);
        EXPECT_FALSE(qRed(p) < 24 && qGreen(p) < 24 && qBlue(p) < 24)
            << "black at the canvas's edge " << edge.x() << "," << edge.y();
    }
    const QRect model = picture::Bounds(picture::ModelMask(start));
    ASSERT_GT(model.width(), 60) << "the sphere is not shown";
    const QPoint centre = QRect(QPoint(0, 0), canvas.size()).center();
    EXPECT_LT((model.center() - centre).manhattanLength(), canvas.width() / 10)
        << "the model is fitted off the middle of the canvas: at " << model.center().x() << "," << model.center().y()
        << " of " << canvas.width() << "x" << canvas.height();

    // A window selection over the sphere's upper right, then Delete: the picture changes there
    // and nowhere else.
    const int side = model.width() / 4;
    const QRect window(canvas.topLeft() + model.center() + QPoint(side / 3, -side / 3 - side), QSize(side, side));
    x.Click(canvas.topLeft() + QPoint(canvas.width() - canvas.width() / 8, canvas.height() / 6));
    x.Drag(window.topLeft(), window.bottomRight());
    x.Key(QStringLiteral("Delete"));
    const auto deleted = app->WaitFor(
        [](const Tree& tree) {
            const Widget* undo = tree.Shown(QStringLiteral("Undo"));
            return undo && undo->enabled;
        },
        120000);
    ASSERT_TRUE(deleted) << "the delete does not end" << app->Report().toStdString();
    const QRect inner = window.translated(-canvas.topLeft());
    const int slack = side / 4;
    const QRect around = inner.adjusted(-slack, -slack, slack, slack);
    QImage after;
    QRect changed;
    bool hole = false;
    // The picture the canvas comes to rest at once the edited cells are drawn again (coarser
    // levels may be drawn first while the finer ones are made).
    Eventually(
        [&] {
            after = Settled(*deleted);
            // Both without the controls shown before and after (tool bars come and go).
            const QImage mask = ChangedMask(WithoutControls(*deleted, start), WithoutControls(*t, after), 24);
            changed = picture::Bounds(mask);
            hole = picture::Count(mask.copy(inner)) > inner.width() * inner.height() / 2;
            return hole && (!onlyTheWindow || around.contains(changed));
        },
        30000, 500);
    Save(after, QStringLiteral("scale-%1-deleted").arg(factor));
    ASSERT_TRUE(hole) << "no hole where the window was dragged";
    if (!onlyTheWindow)
        return;
    EXPECT_TRUE(around.contains(changed))
        << "faces away from the pointer went: the picture changed over " << changed.x() << "," << changed.y() << " "
        << changed.width() << "x" << changed.height() << ", the window was " << inner.x() << "," << inner.y() << " "
        << inner.width() << "x" << inner.height();
}

// The Decimate panel of a textured model and the quad export's rows: every one-line text of
// their labels and buttons has the width it needs (no label cut, none running into the value
// beside it).
void DisplayScale::PanelTexts(const QString& variable, const QString& value, double factor)
{
    scale = factor;
    app = std::make_unique<Application>();
    const QString sample = app->CopySample();
    app->SetEnvironment(variable, value);
    ASSERT_TRUE(app->Start({sample}));
    ASSERT_TRUE(app->WaitForLog(QStringLiteral("Model loaded: "), 300000)) << app->Report().toStdString();
    const auto before = app->WaitFor([](const Tree& tree) {
        return tree.AllShown([](const Widget& w) { return w.path.endsWith(QLatin1String("action panel/selection based topo actions")); }).size() > 0;
    });
    ASSERT_TRUE(before) << "the editor shows no left panel" << app->Report().toStdString();
    QSet<QString> shownBefore;
    for (const Widget* w : before->AllShown([](const Widget&) { return true; })) shownBefore.insert(w->path);
    ASSERT_TRUE(ClickWhere([](const Widget& w) { return w.path.endsWith(QLatin1String("action panel/selection based topo actions")); }))
        << app->Report().toStdString();
    ASSERT_TRUE(ClickWhere([](const Widget& w) { return w.path.endsWith(QLatin1String("decimation tool")); }))
        << "no Decimate button" << app->Report().toStdString();
    const auto isPanel = [](const Widget& w) { return w.path.contains(QLatin1String("DecimationOptionsFlyout")); };
    const auto t = app->WaitFor([&](const Tree& tree) {
        const Widget* box = tree.Shown(QStringLiteral("smoothgeom_checkbox"));
        return box && !box->rect.isEmpty();
    });
    ASSERT_TRUE(t) << "the Decimate panel shows no choice of the best geometry" << app->Report().toStdString();
    Save(x.Grab(), QStringLiteral("decimate-%1-%2").arg(variable, value));
    int texts = 0;
    for (const Widget* w : t->AllShown([&](const Widget& w) { return isPanel(w) || !shownBefore.contains(w.path); })) {
        if (w->textWidth < 0 || w->room < 0) continue;
        ++texts;
        EXPECT_LE(w->textWidth, w->room) << "\"" << w->text.toStdString() << "\" cut (" << w->path.toStdString() << ")";
    }
    EXPECT_GE(texts, 3) << "the panel's texts are not reported";

    // The export of quads: its face count and uniformity beside their values, and its choices.
    ASSERT_TRUE(ClickWhere([](const Widget& w) { return w.path.endsWith(QLatin1String("action panel/export")); }))
        << app->Report().toStdString();
    ASSERT_TRUE(ClickWhere([](const Widget& w) {
        return w.path.endsWith(QLatin1String("Export 3D model")) && w.text == QLatin1String("Export 3D model");
    })) << "no Export 3D model button" << app->Report().toStdString();
    const QString quads = QStringLiteral("OBJ(Quads)");
    const auto listed = [&](const Tree& tree) -> const Item* {
        for (const Widget* w : tree.AllShown([](const Widget& w) {
                 return w.path.contains(QLatin1String("QComboBoxPrivateContainer")) || w.cls == QLatin1String("QComboBoxListView");
             }))
            for (const Item& item : w->items)
                if (item.visible && item.text == quads && !item.rect.isEmpty()) return &item;
        return nullptr;
    };
    const auto chosen = [&](const Tree& tree) {
        const Widget* box = tree.Shown(QStringLiteral("FileTypeComboBox"));
        const Widget* row = tree.Shown(QStringLiteral("face_uniformity_label"));
        return box && box->text == quads && row && !row->rect.isEmpty();
    };
    std::optional<Tree> quad;
    // The box opens its list on a press; a list that sees the release late shuts again.
    for (int attempt = 0; attempt < 3 && !quad; ++attempt) {
        const auto now = app->Probe();
        if (!now || !listed(*now)) {
            ASSERT_TRUE(ClickWhere([](const Widget& w) { return w.name == QLatin1String("FileTypeComboBox"); }))
                << "no file type box" << app->Report().toStdString();
        }
        const auto open = app->WaitFor([&](const Tree& tree) { return listed(tree) != nullptr; }, 8000);
        if (!open) continue;
        x.Click(ToDevice(listed(*open)->rect, scale).center());
        quad = app->WaitFor(chosen, 8000);
    }
    ASSERT_TRUE(quad) << "the quad export's rows do not show" << app->Report().toStdString();
    Save(x.Grab(), QStringLiteral("export-quads-%1-%2").arg(variable, value));
    texts = 0;
    for (const Widget* w : quad->AllShown([](const Widget& w) { return w.path.contains(QLatin1String("ExportFlyout")); })) {
        if (w->textWidth < 0 || w->room < 0) continue;
        ++texts;
        EXPECT_LE(w->textWidth, w->room) << "\"" << w->text.toStdString() << "\" cut (" << w->path.toStdString() << ")";
    }
    EXPECT_GE(texts, 3) << "the quad rows' texts are not reported";
}

TEST_F(DisplayScale, ScaledDisplayOneAndAHalf) { CanvasAndSelection(1.5); }

TEST_F(DisplayScale, ScaledDisplayTwo) { CanvasAndSelection(2); }

// A delete after a window selection changes the picture only around the window.
TEST_F(DisplayScale, ScaledDisplayTwoDeletesOnlyTheWindow) { CanvasAndSelection(2, true); }

TEST_F(DisplayScale, PanelTextsAtOneAndAHalf) { PanelTexts(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("1.5"), 1.5); }

// A screen of 144 dots per inch without a display scale: the fonts grow, the pixels do not.
TEST_F(DisplayScale, PanelTextsAt144Dpi) { PanelTexts(QStringLiteral("QT_FONT_DPI"), QStringLiteral("144"), 1); }
