#include "PhotoFixtures.h"

#include "app/libuiframe/mainwindow.h"
#include "app/libviewkit/graphicsview_p.h"
#include "tests/app/libviewkit/WaitPoints.h"
#include "app/libviewkit/groupedphotoitemborder.h"
#include "app/libviewkit/plangridlayout_p.h"

#include <QGraphicsRectItem>
#include <QMainWindow>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit;
using namespace photofixtures;

namespace {

// ----------------------------------------------------------------------------------------
// Helpers

void Wheel(QWidget* target, QPoint pos, int delta)
{
    QWheelEvent event(QPointF(pos), QPointF(target->mapToGlobal(pos)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(target, &event);
}

void GridMouse(QWidget* target, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(pos), QPointF(target->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

// A scene that records what reaches it.
class RecordingScene : public QGraphicsScene
{
public:
    int doubleClicks = 0;
    QList<int> keys;

protected:
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override
    {
        ++doubleClicks;
        QGraphicsScene::mouseDoubleClickEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        keys.append(event->key());
        QGraphicsScene::keyPressEvent(event);
    }
};

class MoveRecorder : public QObject
{
public:
    int moves = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        moves += event->type() == QEvent::Move ? 1 : 0;
        return false;
    }
};

struct ViewFixture
{
    ViewFixture()
    {
        view.resize(800, 600);
        view.scene()->setSceneRect(-100000, -100000, 200000, 200000);
        view.show();
        EXPECT_TRUE(QTest::qWaitFor([this] { return view.isVisible(); }, 2000));
    }
    GraphicsView view;
};

// Shows another scene; the view deletes only the scene it shows, so its own goes here.
void ShowScene(GraphicsView& view, QGraphicsScene& scene)
{
    QGraphicsScene* own = view.scene();
    view.setScene(&scene);
    if (own != &scene)
        delete own;
}

class TestLayout : public PlanGridLayout
{
public:
    PlanGridLayoutPrivate& d() { return *d_ptr; }
};

// Items and the layout of one photo grid on a scene.
struct Grid
{
    GraphicsPhotoItem* Add(ERegion region, QSizeF size = QSizeF(120, 80))
    {
        auto* item = new GraphicsPhotoItem;
        item->resize(size);
        scene.addItem(item);
        layout.AppendItem(*item, region);
        items[region].push_back(item);
        return item;
    }
    void Fill(int top, int bottom, int left, int right)
    {
        Add(ERegion_Center);
        for (int i = 0; i < top; ++i)
            Add(ERegion_Top);
        for (int i = 0; i < bottom; ++i)
            Add(ERegion_Bottom);
        for (int i = 0; i < left; ++i)
            Add(ERegion_Left);
        for (int i = 0; i < right; ++i)
            Add(ERegion_Right);
    }
    void Generate()
    {
        QPoint unused;
        layout.GenerateLayout(unused);
    }
    // Jumps the running pass to its end.
    void FinishPass()
    {
        QParallelAnimationGroup& group = layout.d().group;
        if (group.state() != QAbstractAnimation::Stopped)
            group.setCurrentTime(group.totalDuration());
    }
    void Finish()
    {
        for (int i = 0; i < 10 && layout.IsAnimating(); ++i)
            FinishPass();
    }
    static QRectF Occupied(const QGraphicsObject* item)
    {
        return QRectF(item->pos(), item->boundingRect().size() * item->scale());
    }

    QGraphicsScene scene;
    TestLayout layout;
    std::map<ERegion, std::vector<GraphicsPhotoItem*>> items;
};

} // namespace

// ----------------------------------------------------------------------------------------
// Graphics view

TEST(PhotoGridView, BackgroundGradient)
{
    GraphicsView view;
    view.resize(200, 300);
    view.SetBackgroundColor(QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255));
    const QImage shot = view.grab().toImage();
    EXPECT_TRUE(Near(shot.pixelColor(100, 1), QColor(255, 0, 0), 12));
    EXPECT_TRUE(Near(shot.pixelColor(100, 150), QColor(0, 255, 0), 12));
    EXPECT_TRUE(Near(shot.pixelColor(100, 297), QColor(0, 0, 255), 12));
    EXPECT_EQ(view.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(view.frameShape(), QFrame::NoFrame);
}

TEST(PhotoGridView, ScaleLimits)
{
    struct Case
    {
        double min, max;
        std::vector<double> factors;
        double expected;
    };
    const Case cases[] = {
        {0, 0, {2, 2}, 4},              // default range
        {0.5, 4, {8}, 4},               // clamped above
        {0.5, 4, {3, 4.0 / 3.0 * 2}, 4},
        {0.5, 4, {0.01}, 0.5},          // clamped below
        {0.5, 4, {2, 0.5, 0.5, 0.5}, 0.5},
    };
    for (const Case& c : cases) {
        GraphicsView view;
        if (c.max > 0)
            view.SetScaleRange(c.min, c.max);
        for (double f : c.factors)
            view.Scale(f);
        EXPECT_DOUBLE_EQ(view.Scale(), c.expected);
        EXPECT_NEAR(view.transform().m11(), c.expected, 1e-12);
    }
    // A range that excludes the current scale changes nothing until the next Scale.
    GraphicsView view;
    view.Scale(3);
    view.SetScaleRange(0.1, 2);
    EXPECT_DOUBLE_EQ(view.Scale(), 3);
    view.Scale(1);
    EXPECT_DOUBLE_EQ(view.Scale(), 2);
}

TEST(PhotoGridView, WheelZoomsAboutThePointer)
{
    ViewFixture f;
    QSignalSpy scaled(&f.view, &GraphicsView::Scaled);
    const QPoint pointer(600, 150);
    const QPointF under = f.view.mapToScene(pointer);
    Wheel(f.view.viewport(), pointer, 120);
    Wheel(f.view.viewport(), pointer, 120);
    EXPECT_EQ(scaled.count(), 2);
    EXPECT_NEAR(f.view.Scale(), 2.0, 1e-12);
    const QPointF after = f.view.mapFromScene(under);
    EXPECT_NEAR(after.x(), pointer.x(), 1.0);
    EXPECT_NEAR(after.y(), pointer.y(), 1.0);

    f.view.SetScaleRange(0.5, 4);
    f.view.Scale(1.5); // 3
    Wheel(f.view.viewport(), pointer, 120);
    EXPECT_DOUBLE_EQ(f.view.Scale(), 4.0);
    EXPECT_NEAR(f.view.transform().m11(), 4.0, 1e-12);
}

TEST(PhotoGridView, FitInVisibleRegion)
{
    struct Case
    {
        bool mask;
        double factor;
    };
    // The content measures 401 x 201 pixels; without a mask the viewport (800 x 599) is used.
    for (const Case c : {Case{true, 800.0 / 401.0}, Case{false, 800.0 / 401.0}}) {
        ViewFixture f;
        if (c.mask)
            f.view.setMask(QRegion(0, 0, 800, 600));
        f.view.FitInVisibleRegion(QRectF(0, 0, 400, 200));
        EXPECT_NEAR(f.view.Scale(), c.factor, 1e-12) << c.mask;
        const QPointF centre = f.view.mapFromScene(QPointF(200, 100));
        const QRect visible = c.mask ? QRect(0, 0, 800, 600) : f.view.viewport()->rect();
        EXPECT_NEAR(centre.x(), visible.center().x(), 1.5) << c.mask;
        EXPECT_NEAR(centre.y(), visible.center().y(), 1.5) << c.mask;
    }
    ViewFixture margins;
    margins.view.setMask(QRegion(0, 0, 800, 600));
    margins.view.FitInVisibleRegion(QRectF(0, 0, 400, 400), 202, 202);
    EXPECT_NEAR(margins.view.Scale(), 2.0, 1e-12); // min(800 + 202, 600 + 202) / 401
}

TEST(PhotoGridView, DoubleClickAndCarouselKeyStayOutOfTheScene)
{
    ViewFixture f;
    QGraphicsScene* own = f.view.scene();
    auto* recording = new RecordingScene; // the view deletes the scene it shows
    f.view.setScene(recording);
    delete own;
    QSignalSpy doubled(&f.view, &GraphicsView::DoubleClicked);
    QSignalSpy carousel(&f.view, &GraphicsView::ShowCarousel);
    GridMouse(f.view.viewport(), QEvent::MouseButtonDblClick, QPoint(40, 30), Qt::LeftButton, Qt::LeftButton);
    ASSERT_EQ(doubled.count(), 1);
    EXPECT_EQ(doubled.at(0).at(0).toPoint(), QPoint(40, 30));
    EXPECT_EQ(recording->doubleClicks, 0);

    for (const Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
        QKeyEvent c(QEvent::KeyPress, Qt::Key_C, modifiers);
        QCoreApplication::sendEvent(&f.view, &c);
    }
    QKeyEvent x(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier);
    QCoreApplication::sendEvent(&f.view, &x);
    EXPECT_EQ(carousel.count(), 2);
    EXPECT_EQ(recording->keys, QList<int>{Qt::Key_X});
}

TEST(PhotoGridView, PansWithThePanButtonOnly)
{
    struct Case
    {
        Qt::MouseButton button;
        bool pans;
    };
    for (const Case c : {Case{Qt::MiddleButton, true}, Case{Qt::LeftButton, false}, Case{Qt::RightButton, false}}) {
        ViewFixture f;
        f.view.CenterOn(QPointF(0, 0));
        f.view.Scale(2);
        const QPointF before = f.view.Center();
        GridMouse(f.view.viewport(), QEvent::MouseButtonPress, QPoint(100, 100), c.button, c.button);
        GridMouse(f.view.viewport(), QEvent::MouseMove, QPoint(160, 80), Qt::NoButton, c.button);
        GridMouse(f.view.viewport(), QEvent::MouseButtonRelease, QPoint(160, 80), c.button, Qt::NoButton);
        GridMouse(f.view.viewport(), QEvent::MouseMove, QPoint(200, 200), Qt::NoButton, Qt::NoButton);
        const QPointF moved = f.view.Center() - before;
        if (c.pans) {
            EXPECT_NEAR(moved.x(), -30, 1e-9);
            EXPECT_NEAR(moved.y(), 10, 1e-9);
        } else {
            EXPECT_EQ(moved, QPointF(0, 0)) << c.button;
        }
    }
    // Another binding moves the pan button.
    ViewFixture f;
    GraphicsView::InputConfig config;
    config.panButton = Qt::RightButton;
    f.view.ConfigureInputs(config);
    GridMouse(f.view.viewport(), QEvent::MouseButtonPress, QPoint(100, 100), Qt::RightButton, Qt::RightButton);
    GridMouse(f.view.viewport(), QEvent::MouseMove, QPoint(110, 100), Qt::NoButton, Qt::RightButton);
    EXPECT_NE(f.view.Center(), QPointF(0, 0));
}

TEST(PhotoGridView, ResizeKeepsTheSceneStill)
{
    GraphicsView view;
    view.scene()->setSceneRect(-100000, -100000, 200000, 200000);
    view.CenterOn(QPointF(0, 0));
    view.resize(400, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.GlobalRect().isNull(); }, 2000));
    // The first resize only records where the view stands.
    EXPECT_EQ(view.Center(), QPointF(0, 0));
    EXPECT_EQ(view.GlobalRect().size(), QSize(400, 300));

    // What stood at a screen position before the resize stands there afterwards.
    const QPoint probe(100, 80);
    const QPointF stood = view.mapToScene(probe);
    const QPoint screen = view.viewport()->mapToGlobal(probe);
    view.resize(520, 360);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.GlobalRect().size() == QSize(520, 360); }, 2000));
    const QPoint now = view.viewport()->mapToGlobal(view.mapFromScene(stood));
    // Within the view's whole-pixel scrolling (without the step the shift is 60 x 30).
    EXPECT_NEAR(now.x(), screen.x(), 2.0);
    EXPECT_NEAR(now.y(), screen.y(), 2.0);
}

TEST(PhotoGridView, MainWindowMovesMoveTheRecordedRectangle)
{
    Quarvel::Halvestra::UI::MainWindow window;
    MoveRecorder recorder;
    window.installEventFilter(&recorder);
    auto* holder = new QWidget(&window);
    auto* view = new GraphicsView(holder); // finds the main window among its ancestors
    view->resize(300, 200);
    const QRect global(view->mapToGlobal(QPoint(0, 0)), view->size());
    view->OnMainWindowMoved(QPoint(50, 20), QPoint(10, 5));
    EXPECT_EQ(view->GlobalRect(), global.translated(40, 15));

    QMoveEvent move(QPoint(130, 140), QPoint(100, 100));
    QCoreApplication::sendEvent(&window, &move);
    EXPECT_EQ(view->GlobalRect(), global.translated(-30, -40));
    EXPECT_EQ(recorder.moves, 1); // passed on

    QWidget plain;
    plain.installEventFilter(view);
    QMoveEvent other(QPoint(500, 500), QPoint(0, 0));
    QCoreApplication::sendEvent(&plain, &other);
    EXPECT_EQ(view->GlobalRect(), global.translated(-30, -40)); // only main windows count
}

// ----------------------------------------------------------------------------------------
// Plan grid layout: counts and bookkeeping

TEST(PlanGrid, Counts)
{
    struct Case
    {
        int T, B, L, R;
        bool key;
        int cL, cR, K, rT, rB, rL, rR, rM, N;
    };
    const Case cases[] = {
        {10, 0, 9, 4, true, 3, 2, 8, 2, 0, 3, 2, 3, 5},
        {20, 0, 1, 1, true, 2, 2, 8, 3, 0, 1, 1, 1, 4},  // widened: both sides to 2
        {16, 0, 4, 0, true, 5, 0, 8, 2, 0, 1, 0, 1, 3},  // widened: left 5 - 0
        {16, 0, 0, 4, true, 0, 5, 8, 2, 0, 0, 1, 1, 3},  // widened: right 5 - 0
        {5, 4, 2, 7, true, 1, 3, 7, 1, 1, 2, 3, 3, 5},
        {30, 0, 4, 4, true, 2, 2, 8, 4, 0, 2, 2, 2, 6},  // both at 2 stay
        {3, 0, 0, 0, true, 0, 0, 3, 1, 0, 0, 0, 1, 2},
        {0, 0, 0, 0, true, 0, 0, 3, 0, 0, 0, 0, 1, 1},
        {0, 0, 0, 0, false, 0, 0, 3, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const auto g = PlanGridLayoutPrivate::CountGrid(c.T, c.B, c.L, c.R, c.key);
        const std::vector<int> got{g.cL, g.cR, g.K, g.rT, g.rB, g.rL, g.rR, g.rM, g.N};
        const std::vector<int> want{c.cL, c.cR, c.K, c.rT, c.rB, c.rL, c.rR, c.rM, c.N};
        EXPECT_EQ(got, want) << c.T << " " << c.B << " " << c.L << " " << c.R;
    }
    EXPECT_EQ(PlanGridLayoutPrivate::MoveDuration(QPointF(0, 0), QPointF(30, 40)), 117);
    EXPECT_EQ(PlanGridLayoutPrivate::MoveDuration(QPointF(10, 10), QPointF(10, 10)), 0);
    EXPECT_EQ(PlanGridLayoutPrivate::MoveDuration(QPointF(0, 0), QPointF(-0.3, 0.3)), 1);
}

TEST(PlanGrid, ItemsBoundsPileAndConnections)
{
    Grid g;
    g.layout.SetPileRect(QRectF(0, 0, 100, 80));
    EXPECT_EQ(g.layout.PileRect(), QRectF(3, 3, 94, 74));
    g.Add(ERegion_Top, QSizeF(200, 100));
    EXPECT_EQ(g.layout.GetBoundingRect(), QRectF(0, 0, 160, 80));
    g.Add(ERegion_Left, QSizeF(100, 200));
    EXPECT_EQ(g.layout.GetBoundingRect(), QRectF(0, 0, 160, 160));
    EXPECT_EQ(g.layout.GetCount(ERegion_Top), 1);
    EXPECT_EQ(g.layout.GetCount(ERegion_Right), 0);

    int calls = 0;
    const auto listen = [&] { QObject::connect(&g.layout, &PlanGridLayout::InKeyImageMode, [&calls](bool) { ++calls; }); };
    listen();
    auto* extra = new GraphicsPhotoItem;
    g.scene.addItem(extra);
    g.layout.PrependItem(*extra, ERegion_Center); // keeps listeners
    g.Generate();
    EXPECT_EQ(calls, 1);
    g.Finish();
    g.Add(ERegion_Center); // drops them
    g.Generate();
    EXPECT_EQ(calls, 1);
    g.Finish();
    listen();
    g.layout.ClearItems(); // drops them too
    g.Generate();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(g.layout.GetCount(ERegion_Top), 0);
    EXPECT_EQ(g.layout.GetBoundingRect(), QRectF(0, 0, 0, 0));
    EXPECT_EQ(g.layout.PileRect(), QRectF(3, 3, 94, 74));
}

TEST(PlanGrid, ImageCoverFollowsItsParent)
{
    QPixmap first(4, 4), second(4, 4);
    auto* parent = new QWidget;
    {
        TestLayout layout;
        layout.SetImageCoverImage(first); // no cover yet: nothing happens
        layout.CreateImageCoverWidget(parent);
        ImageCover* cover = layout.GetImageCover();
        ASSERT_NE(cover, nullptr);
        layout.CreateImageCoverWidget(parent);
        EXPECT_EQ(layout.GetImageCover(), cover);
        EXPECT_EQ(cover->GetWindowTitle(), QStringLiteral("image cover"));
        layout.SetImageCoverImage(first);
        layout.SetImageCoverImage(second);
        EXPECT_EQ(cover->Image(), &second);
        layout.SetImageCoverGeometry(QRect(10, 20, 30, 40));
        EXPECT_EQ(cover->geometry(), QRect(10, 20, 30, 40));
        delete parent; // takes the cover with it
        EXPECT_EQ(layout.GetImageCover(), nullptr);
        layout.SetImageCoverGeometry(QRect(0, 0, 5, 5));
    }
    QPointer<QWidget> owner = new QWidget;
    QPointer<ImageCover> cover;
    {
        TestLayout layout;
        layout.CreateImageCoverWidget(owner);
        cover = layout.GetImageCover();
    }
    EXPECT_TRUE(cover.isNull()); // the layout deletes its cover
    delete owner;
}

// ----------------------------------------------------------------------------------------
// Plan grid layout: placement

TEST(PlanGrid, RowAndColumnBands)
{
    Grid g;
    g.Fill(11, 0, 9, 4);
    g.layout.SetBoundsRect(QRectF(0, 0, 1600, 1000));
    g.layout.SetPileRect(QRectF(700, 900, 60, 40));
    auto* border = new GroupedPhotoItemBorder;
    g.scene.addItem(border);
    g.layout.AddBorder(ERegion_Top, border);
    g.layout.SetKeyImageMode(false);
    g.Generate();
    g.Finish();
    const auto& top = g.items[ERegion_Top];
    const double hs = g.layout.HorizontalSpacing(), vs = g.layout.VerticalSpacing();
    // The row next to the centre holds eight; the row above three, from column 2.
    for (int i = 1; i < 8; ++i) {
        EXPECT_DOUBLE_EQ(top[i]->y(), top[0]->y());
        EXPECT_NEAR(top[i]->x() - top[i - 1]->x(), Grid::Occupied(top[0]).width() + hs, 1e-9);
    }
    for (int i = 8; i < 11; ++i) {
        EXPECT_LT(top[i]->y(), top[0]->y());
        EXPECT_NEAR(top[i]->x(), top[i - 6]->x(), 1e-9) << i;
    }
    // Same-size photos fill their cells in the key image's shape.
    EXPECT_NEAR(Grid::Occupied(top[0]).width() / Grid::Occupied(top[0]).height(), 1.5, 1e-9);
    QRectF extent;
    for (auto* item : top)
        extent |= Grid::Occupied(item);
    EXPECT_EQ(border->rect(), extent.adjusted(-hs, -vs, hs, vs));

    // The left band fills from the column next to the centre, top to bottom.
    const auto& left = g.items[ERegion_Left];
    double rightmost = -1e9;
    for (auto* item : left)
        rightmost = std::max(rightmost, item->x());
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(left[i]->x(), rightmost);
    EXPECT_LT(left[0]->y(), left[1]->y());
    EXPECT_LT(left[1]->y(), left[2]->y());
    EXPECT_LT(left[3]->x(), rightmost);
    // The right band starts next to the centre; the key image sits between the side bands.
    const auto& right = g.items[ERegion_Right];
    GraphicsPhotoItem* key = g.items[ERegion_Center][0];
    EXPECT_GT(key->x(), rightmost);
    EXPECT_GT(right[0]->x(), key->x() + Grid::Occupied(key).width());
    EXPECT_LT(right[0]->x(), right[2]->x());
    for (auto* item : top)
        EXPECT_LT(Grid::Occupied(item).bottom(), key->y());
    EXPECT_EQ(key->cursor().shape(), Qt::PointingHandCursor);
    for (auto* item : top)
        EXPECT_TRUE(item->isVisible());
}

TEST(PlanGrid, MixedSizesUseSquareCells)
{
    Grid g;
    g.Add(ERegion_Center);
    g.Add(ERegion_Top, QSizeF(120, 80));
    g.Add(ERegion_Top, QSizeF(80, 120));
    g.Add(ERegion_Left);
    g.layout.SetBoundsRect(QRectF(0, 0, 1200, 900));
    g.layout.SetKeyImageMode(false);
    g.Generate();
    g.Finish();
    const auto& top = g.items[ERegion_Top];
    EXPECT_NEAR(Grid::Occupied(top[0]).width(), Grid::Occupied(top[1]).height(), 1e-9);
    // Centred in their cells: the portrait photo's middle lies a cell step from the other's.
    EXPECT_NEAR(Grid::Occupied(top[1]).center().x() - Grid::Occupied(top[0]).center().x(),
                Grid::Occupied(top[0]).width() + g.layout.HorizontalSpacing(), 1e-9);
}

TEST(PlanGrid, KeyImageModeCollapsesIntoThePile)
{
    Grid g;
    g.Fill(4, 3, 2, 2);
    auto* plain = new QGraphicsRectItem(0, 0, 50, 50); // not an object: never placed
    g.scene.addItem(plain);
    g.layout.AppendItem(*plain, ERegion_Bottom);
    GraphicsView view;
    ShowScene(view, g.scene);
    g.layout.SetBoundsRect(QRectF(0, 0, 1200, 900));
    g.layout.SetPileRect(QRectF(100, 800, 66, 46));
    g.layout.SetKeyImageMode(false);
    g.Generate();
    EXPECT_FALSE(view.isEnabled());
    g.Finish();
    EXPECT_TRUE(view.isEnabled());
    EXPECT_EQ(plain->pos(), QPointF(0, 0));

    QSignalSpy mode(&g.layout, &PlanGridLayout::InKeyImageMode);
    QSignalSpy frames(&g.layout, &PlanGridLayout::RecalcImageFrameSizes);
    g.layout.SetKeyImageMode(true);
    g.Generate();
    ASSERT_EQ(mode.count(), 1);
    EXPECT_TRUE(mode.at(0).at(0).toBool());
    EXPECT_EQ(frames.count(), 1);
    EXPECT_TRUE(g.layout.IsAnimating()); // the switch is animated
    EXPECT_FALSE(plain->isVisible());
    g.Finish();
    GraphicsPhotoItem* key = g.items[ERegion_Center][0];
    EXPECT_DOUBLE_EQ(key->scale(), 0.8 * 1200 / 120);
    EXPECT_EQ(key->pos(), QPointF(600 - 480, 450 - 320));
    for (ERegion region : {ERegion_Top, ERegion_Bottom, ERegion_Left, ERegion_Right}) {
        for (auto* item : g.items[region]) {
            EXPECT_FALSE(item->isVisible());
            EXPECT_EQ(item->pos(), QPointF(103, 803));
            EXPECT_DOUBLE_EQ(item->scale(), 60.0 / 120.0);
        }
    }
    // Without a switch the next pass sets everything at once.
    g.layout.SetKeyImageMode(true);
    EXPECT_FALSE(g.layout.d().modeSwitched);
    key->setScale(1);
    g.Generate();
    EXPECT_FALSE(g.layout.IsAnimating());
    EXPECT_DOUBLE_EQ(key->scale(), 8);
    EXPECT_TRUE(view.isEnabled());

    // Back to the grid: the photos come out of the pile again.
    g.layout.SetKeyImageMode(false);
    g.Generate();
    g.Finish();
    for (ERegion region : {ERegion_Top, ERegion_Bottom, ERegion_Left, ERegion_Right}) {
        for (auto* item : g.items[region]) {
            EXPECT_TRUE(item->isVisible());
            EXPECT_NE(item->pos(), QPointF(103, 803));
        }
    }
    view.setScene(nullptr);
}

TEST(PlanGrid, RequestsDuringAPassRunOnceAfterIt)
{
    Grid g;
    g.Fill(3, 3, 1, 1);
    g.layout.SetBoundsRect(QRectF(0, 0, 1200, 900));
    g.layout.SetKeyImageMode(false);
    QSignalSpy passes(&g.layout, &PlanGridLayout::InKeyImageMode);
    g.Generate();
    ASSERT_TRUE(g.layout.IsAnimating());
    g.Generate();
    g.Generate();
    EXPECT_EQ(passes.count(), 1);
    g.FinishPass();
    EXPECT_EQ(passes.count(), 2);
    g.FinishPass();
    EXPECT_EQ(passes.count(), 2);
    EXPECT_FALSE(g.layout.IsAnimating());
    EXPECT_EQ(g.layout.d().group.animationCount(), 0);
}

TEST(PlanGrid, DegenerateAreasAndItems)
{
    struct Case
    {
        const char* name;
        QRectF bounds;
        bool key;
        QSizeF bandSize;
        bool placed;
        bool spacingZero;
    };
    const Case cases[] = {
        {"width below the allowance", QRectF(0, 0, 30, 900), true, QSizeF(120, 80), false, true},
        {"height below the gap", QRectF(0, 0, 1200, 60), true, QSizeF(120, 80), false, true},
        {"empty bounds", QRectF(0, 0, 0, 900), true, QSizeF(120, 80), false, false},
        {"no key image", QRectF(0, 0, 1200, 900), false, QSizeF(120, 80), true, false},
        {"zero-size photo", QRectF(0, 0, 1200, 900), true, QSizeF(0, 80), false, false},
    };
    for (const Case& c : cases) {
        Grid g;
        GraphicsView view;
        ShowScene(view, g.scene);
        if (c.key)
            g.Add(ERegion_Center);
        auto* band = g.Add(ERegion_Top, c.bandSize);
        auto* other = g.Add(ERegion_Left);
        g.layout.SetBoundsRect(c.bounds);
        g.layout.SetKeyImageMode(false);
        QSignalSpy frames(&g.layout, &PlanGridLayout::RecalcImageFrameSizes);
        g.Generate();
        g.Finish();
        EXPECT_EQ(frames.count(), 1) << c.name;
        EXPECT_TRUE(view.isEnabled()) << c.name;
        EXPECT_EQ(band->pos() != QPointF(0, 0), c.placed) << c.name;
        if (std::string(c.name) == "zero-size photo") {
            EXPECT_NE(other->pos(), QPointF(0, 0)) << c.name; // the others are placed
        }
        if (c.spacingZero) {
            EXPECT_EQ(g.layout.HorizontalSpacing() * g.layout.VerticalSpacing(), 0.0) << c.name;
        }
        view.setScene(nullptr);
    }
    // No items at all: a pass still runs.
    TestLayout empty;
    QSignalSpy frames(&empty, &PlanGridLayout::RecalcImageFrameSizes);
    QPoint unused;
    empty.SetKeyImageMode(false);
    empty.GenerateLayout(unused);
    empty.SetKeyImageMode(true);
    empty.GenerateLayout(unused);
    EXPECT_EQ(frames.count(), 2);
}

TEST(PlanGrid, DestroyedMidPass)
{
    auto g = std::make_unique<Grid>();
    g->Fill(5, 5, 2, 2);
    g->layout.SetBoundsRect(QRectF(0, 0, 1200, 900));
    g->layout.SetKeyImageMode(false);
    g->Generate();
    ASSERT_TRUE(g->layout.IsAnimating());
    // Some frames into the pass, and after the grid is gone, frames that would touch its items.
    ASSERT_TRUE(viewkit_test::AnimationsAdvance(30));
    ASSERT_TRUE(g->layout.IsAnimating());
    g.reset();
    EXPECT_TRUE(viewkit_test::AnimationsAdvance(30));
}

// ----------------------------------------------------------------------------------------
// A whole photo grid

TEST(PhotoGrid, ThirtyPhotosPileAndPlaceholder)
{
    QTemporaryDir dir;
    const QDir d(dir.path());
    GraphicsView view;
    view.resize(1000, 800);
    view.SetBackgroundColor(QColor(40, 40, 40), QColor(50, 50, 50), QColor(60, 60, 60));
    QGraphicsScene* scene = view.scene();
    scene->setSceneRect(0, 0, 1000, 800);
    TestLayout layout;
    struct Photo
    {
        GraphicsPhotoItem* item;
        QColor colour;
    };
    std::vector<Photo> photos;
    const ERegion regions[] = {ERegion_Top, ERegion_Bottom, ERegion_Left, ERegion_Right};
    for (int i = 0; i < 30; ++i) {
        const QColor colour = QColor::fromHsv((i * 12) % 360, 200, 230);
        auto* item = new GraphicsPhotoItem;
        item->resize(120, 80);
        scene->addItem(item);
        item->SetImageUrl(WriteJpeg(d, QString("p%1.jpg").arg(i), colour));
        item->SetThumbnailSize(1, QSize(96, 64));
        item->ShowThumbnail(1);
        layout.AppendItem(*item, i == 0 ? ERegion_Center : regions[i % 4]);
        photos.push_back({item, colour});
    }
    auto* corrupt = new GraphicsPhotoItem;
    corrupt->resize(120, 80);
    scene->addItem(corrupt);
    corrupt->SetImageUrl(WriteCorrupt(d, "bad.jpg"));
    corrupt->ShowThumbnail(1);
    layout.AppendItem(*corrupt, ERegion_Bottom);

    layout.SetBoundsRect(QRectF(0, 0, 1000, 800));
    layout.SetPileRect(QRectF(20, 740, 60, 40));
    layout.SetKeyImageMode(false);
    QPoint unused;
    layout.GenerateLayout(unused);
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !layout.IsAnimating(); }, 10000));
    SettleLoads();
    view.CenterOn(QPointF(500, 400));

    const QImage shot = view.grab().toImage();
    for (const Photo& p : photos) {
        ASSERT_TRUE(p.item->Ready());
        EXPECT_EQ(p.item->OriginalImage()->size(), QSize(96, 64));
        const QPoint centre = view.mapFromScene(p.item->mapToScene(QPointF(60, 40)));
        EXPECT_TRUE(Near(shot.pixelColor(centre), p.colour))
            << centre.x() << "," << centre.y() << " " << shot.pixelColor(centre).name().toStdString();
    }
    EXPECT_FALSE(corrupt->Ready());
    const QPoint field = view.mapFromScene(corrupt->mapToScene(QPointF(20, 16)));
    EXPECT_TRUE(Near(shot.pixelColor(field), Qt::white, 6)) << shot.pixelColor(field).name().toStdString();

    layout.SetKeyImageMode(true);
    layout.GenerateLayout(unused);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !layout.IsAnimating(); }, 10000));
    for (size_t i = 1; i < photos.size(); ++i) {
        EXPECT_FALSE(photos[i].item->isVisible()) << i;
        EXPECT_EQ(photos[i].item->pos(), QPointF(23, 743)) << i;
    }
    EXPECT_FALSE(corrupt->isVisible());
    const QImage keyShot = view.grab().toImage();
    const QPoint keyCentre = view.mapFromScene(photos[0].item->mapToScene(QPointF(60, 40)));
    EXPECT_TRUE(Near(keyShot.pixelColor(keyCentre), photos[0].colour));
    EXPECT_TRUE(view.isEnabled());
}
