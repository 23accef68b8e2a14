// The canvas's selection tools on a real canvas: window, lasso and polygon gestures select
// exactly the faces inside the drawn region; point picks and strokes; the brush's size keys
// and deferred hover; the smart selection's strokes, keys and completion; and the common
// modifier and cursor rules.
#include "SelectionToolFixture.h"

#include "app/libmanipkit/ZvmPolygonSelectionNode.h"
#include "graphics/tools/selection/ISelectionTools.h"
#include "graphics/tools/selection/IWrapAroundFaceSelectionTool.h"
#include "graphics/tools/selection/ZvmSmartSelectionTool.h"

#include "app/libviewkit/brushselection.h"
#include "app/libviewkit/noselection.h"
#include "app/libviewkit/pointselection.h"
#include "app/libviewkit/polygonselection.h"
#include "app/libviewkit/smartselection.h"
#include "app/libviewkit/windowselection.h"

#include <QCursor>
#include <QImage>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <thread>

using namespace CanvasTest;
using VK::SelectionTool;

namespace {

typedef Quarvel::Halvestra::Tarnquist::UiWidget::ZvmPolygonSelectionNode OutlineNode;

Faces unite(Faces a, const Faces& b)
{
    a.insert(b.begin(), b.end());
    return a;
}

Faces minus(Faces a, const Faces& b)
{
    for (int f : b)
        a.erase(f);
    return a;
}

std::string text(const Faces& faces)
{
    std::string out;
    for (int f : faces)
        out += (out.empty() ? "" : " ") + std::to_string(f);
    return out;
}

} // namespace

// A window drag selects the faces inside its rectangle, in every drag direction, merged by
// the modifier into what was selected before; the outline lives only while the drag lasts.
TEST_F(SurfaceFixture, WindowDragSelectsOnlyTheFacesInside)
{
    struct Case {
        const char* name;
        QPointF from, to;
        SelectionTool::ESelectionModifier modifier;
        Faces before, expected;
    };
    const Faces earlier = block(0, 0, 5, 5);
    const Case cases[] = {
        {"down-right, new", {1, 1}, {4, 3}, SelectionTool::NewSelection, earlier, block(1, 1, 4, 3)},
        {"up-left, new", {4, 3}, {1, 1}, SelectionTool::NewSelection, earlier, block(1, 1, 4, 3)},
        {"down-left, new", {7, 2}, {5, 6}, SelectionTool::NewSelection, {}, block(5, 2, 7, 6)},
        {"additive", {6, 6}, {8, 8}, SelectionTool::AdditiveSelection, earlier, unite(earlier, block(6, 6, 8, 8))},
        {"subtractive", {1, 1}, {4, 3}, SelectionTool::SubtractiveSelection, earlier,
         minus(earlier, block(1, 1, 4, 3))},
    };
    VK::WindowSelection tool(*view);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The earlier selection, made by the same tool.
        tool.SetSelectionModifier(SelectionTool::NewSelection);
        EXPECT_TRUE(tool.OnMousePress(press(pixel(QPointF(0, 0)))));
        EXPECT_TRUE(tool.OnMouseMove(move(pixel(QPointF(5, 5)), Qt::LeftButton)));
        EXPECT_TRUE(tool.OnMouseRelease(release(pixel(QPointF(5, 5)))));
        if (c.before.empty()) {
            view->ClearSelection();
        }
        ASSERT_EQ(text(selected()), text(c.before));

        tool.SetSelectionModifier(c.modifier);
        const int outlines = OutlineNode::NetObjectCount();
        ASSERT_TRUE(tool.OnMousePress(press(pixel(c.from))));
        EXPECT_TRUE(tool.InOperation());
        EXPECT_EQ(OutlineNode::NetObjectCount(), outlines + 1) << "the rectangle is drawn during the drag";
        EXPECT_TRUE(tool.OnMouseMove(move(pixel((c.from + c.to) / 2), Qt::LeftButton)));
        EXPECT_TRUE(tool.OnMouseMove(move(pixel(c.to), Qt::LeftButton)));
        EXPECT_TRUE(tool.OnMouseRelease(release(pixel(c.to))));
        EXPECT_FALSE(tool.InOperation());
        EXPECT_EQ(OutlineNode::NetObjectCount(), outlines) << "and removed at the release";
        EXPECT_EQ(text(selected()), text(c.expected));
        // The region drawn, projected independently, holds the same faces.
        const QPolygonF drawn({pixel(c.from), pixel(QPointF(c.from.x(), c.to.y())), pixel(c.to),
                               pixel(QPointF(c.to.x(), c.from.y()))});
        if (c.modifier == SelectionTool::NewSelection)
            EXPECT_EQ(text(facesInside(drawn)), text(c.expected));
    }
}

#ifdef MW_TEST_AIDS
// A window pick holds the GUI thread, so the canvas paints how far it has come as it goes:
// the operation bar shows, rising, without Cancel, and goes with the pick's end; the faces
// selected are those inside the rectangle, as without the bar.
TEST_F(SurfaceFixture, AWindowPickShowsHowFarItHasComeWithoutCancel)
{
    VK::MeshGraphicsView::SetWaitShownAfterForTesting(0);
    VK::WindowSelection tool(*view);
    const auto drag = [&](QPointF from, QPointF to) {
        ASSERT_TRUE(tool.OnMousePress(press(pixel(from))));
        ASSERT_TRUE(tool.OnMouseMove(move(pixel(to), Qt::LeftButton)));
        ASSERT_TRUE(tool.OnMouseRelease(release(pixel(to))));
    };
    drag({0, 0}, {2, 2});
    auto* panel = view->findChild<QWidget*>(QStringLiteral("operation_progress"));
    auto* bar = view->findChild<QProgressBar*>(QStringLiteral("operation_progress_bar"));
    auto* cancel = view->findChild<QPushButton*>(QStringLiteral("operation_progress_cancel"));
    ASSERT_TRUE(panel && bar && cancel) << "no bar for the pick";
    EXPECT_TRUE(panel->isHidden()) << "the bar outlived the pick";

    struct Seen {
        int value;
        bool shown, cancelShown;
    };
    std::vector<Seen> seen;
    bool picking = false;
    QObject::connect(bar, &QProgressBar::valueChanged, view.get(), [&](int value) {
        if (picking)
            seen.push_back({value, !panel->isHidden(), !cancel->isHidden()});
    });
    picking = true;
    drag({1, 1}, {4, 3});
    picking = false;
    VK::MeshGraphicsView::SetWaitShownAfterForTesting(400);
    EXPECT_TRUE(panel->isHidden());
    EXPECT_EQ(text(selected()), text(block(1, 1, 4, 3)));
    // The end empties the bar once it is hidden.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().value, 0);
    EXPECT_FALSE(seen.back().shown);
    seen.pop_back();
    ASSERT_GE(seen.size(), 2u);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_TRUE(seen[i].shown) << i;
        EXPECT_FALSE(seen[i].cancelShown) << "a pick cannot stop";
        if (i > 0)
            EXPECT_GT(seen[i].value, seen[i - 1].value) << i;
    }
    EXPECT_LT(seen.front().value, 1000);
    EXPECT_EQ(seen.back().value, 1000);
}
#endif

TEST_F(SurfaceFixture, WindowClickWrongButtonAndStrayEventsSelectNothing)
{
    VK::WindowSelection tool(*view);
    tool.OnMousePress(press(pixel(QPointF(0, 0))));
    tool.OnMouseMove(move(pixel(QPointF(3, 3)), Qt::LeftButton));
    tool.OnMouseRelease(release(pixel(QPointF(3, 3))));
    const Faces before = selected();
    ASSERT_EQ(text(before), text(block(0, 0, 3, 3)));

    EXPECT_FALSE(tool.OnMousePress(press(pixel(QPointF(1, 1)), Qt::RightButton)));
    EXPECT_FALSE(tool.OnMouseMove(move(pixel(QPointF(6, 6)), Qt::LeftButton))) << "no drag in progress";
    EXPECT_FALSE(tool.OnMouseRelease(release(pixel(QPointF(6, 6)))));
    EXPECT_EQ(text(selected()), text(before));

    // A click without movement selects nothing; in mode new it has cleared the selection.
    const QPointF at = pixel(QPointF(2, 2));
    EXPECT_TRUE(tool.OnMousePress(press(at)));
    EXPECT_FALSE(tool.OnMouseRelease(release(at)));
    EXPECT_TRUE(selected().empty());
}

// A freehand lasso (an L shape) selects the faces inside it and none in its notch.
TEST_F(SurfaceFixture, LassoSelectsTheFacesInsideTheFreehandOutline)
{
    VK::PolygonSelection tool(*view);
    const QPointF corners[] = {{1, 1}, {6, 1}, {6, 3}, {3, 3}, {3, 6}, {1, 6}};
    QPolygonF drawn;
    ASSERT_TRUE(tool.OnMousePress(press(pixel(corners[0]))));
    drawn << pixel(corners[0]);
    // Implicitly closed: the stroke ends at the last corner.
    for (int k = 1; k < 6; ++k) {
        const QPointF a = corners[k - 1], b = corners[k];
        for (int step = 1; step <= 8; ++step) {
            const QPointF p = pixel(a + (b - a) * (step / 8.0));
            EXPECT_TRUE(tool.OnMouseMove(move(p, Qt::LeftButton)));
            drawn << p;
        }
    }
    EXPECT_EQ(tool.DrawMode(), VK::PolygonSelection::ModeLasso);
    // A second press during the gesture only adds a point.
    const QPointF onClosingEdge = pixel(QPointF(1, 3.5));
    EXPECT_TRUE(tool.OnMousePress(press(onClosingEdge)));
    EXPECT_TRUE(tool.InOperation());
    EXPECT_TRUE(tool.OnMouseRelease(release(onClosingEdge)));

    const Faces expected = unite(block(1, 1, 6, 3), block(1, 3, 3, 6));
    EXPECT_EQ(text(selected()), text(expected));
    EXPECT_EQ(text(facesInside(drawn)), text(expected));
    EXPECT_FALSE(tool.InOperation());
    EXPECT_TRUE(tool.Points().isEmpty());
    EXPECT_EQ(tool.DrawMode(), VK::PolygonSelection::ModeUndecided);
}

// Corners clicked one by one, closed by the right button or by Enter at the cursor.
TEST_F(SurfaceFixture, PolygonClosesOnTheDeactivateButtonOrEnter)
{
    for (const bool byEnter : {false, true}) {
        SCOPED_TRACE(byEnter ? "Enter" : "right button");
        view->ClearSelection();
        VK::PolygonSelection tool(*view);
        const QPointF corners[] = {{1, 1}, {5, 1}, {5, 5}};
        for (const QPointF& c : corners) {
            EXPECT_TRUE(tool.OnMousePress(press(pixel(c))));
            EXPECT_FALSE(tool.OnMouseRelease(release(pixel(c)))) << "a corner's release closes nothing";
            EXPECT_TRUE(tool.OnMouseMove(move(pixel(c + QPointF(0.5, 0.5)))));
        }
        EXPECT_EQ(tool.DrawMode(), VK::PolygonSelection::ModePolygon);
        EXPECT_EQ(tool.Points().size(), 3) << "the moving point is drawn, not kept";
        const QPointF last = pixel(QPointF(1, 5));
        if (byEnter) {
            QCursor::setPos(view->mapToGlobal(last.toPoint()));
            EXPECT_TRUE(tool.OnKeyPress(key(Qt::Key_Return)));
        } else {
            EXPECT_TRUE(tool.OnMousePress(press(last, Qt::RightButton)));
            EXPECT_TRUE(tool.OnMouseRelease(release(last, Qt::RightButton)));
        }
        EXPECT_EQ(text(selected()), text(block(1, 1, 5, 5)));
        EXPECT_FALSE(tool.InOperation());
    }
}

TEST_F(SurfaceFixture, PolygonKeysDropOrShortenTheGesture)
{
    VK::PolygonSelection tool(*view);
    EXPECT_FALSE(tool.OnKeyPress(key(Qt::Key_Escape))) << "no gesture: keys are not consumed";
    EXPECT_FALSE(tool.OnKeyPress(key(Qt::Key_Return)));

    // Escape drops a gesture; the old selection went at the first press already.
    tool.SetSelectionModifier(SelectionTool::AdditiveSelection);
    tool.OnMousePress(press(pixel(QPointF(0, 0))));
    tool.OnMouseMove(move(pixel(QPointF(4, 0)), Qt::LeftButton));
    tool.OnMouseMove(move(pixel(QPointF(4, 4)), Qt::LeftButton));
    tool.OnMouseRelease(release(pixel(QPointF(4, 4))));
    ASSERT_FALSE(selected().empty());
    tool.SetSelectionModifier(SelectionTool::NewSelection);
    tool.OnMousePress(press(pixel(QPointF(1, 1))));
    tool.OnMouseMove(move(pixel(QPointF(2, 2))));
    tool.OnMousePress(press(pixel(QPointF(6, 1))));
    EXPECT_TRUE(tool.OnKeyPress(key(Qt::Key_Escape)));
    EXPECT_FALSE(tool.InOperation());
    EXPECT_TRUE(tool.Points().isEmpty());
    EXPECT_TRUE(selected().empty());

    // Control+Z removes corners; after the only one the gesture ends, nothing selected.
    tool.OnMousePress(press(pixel(QPointF(1, 1))));
    tool.OnMouseMove(move(pixel(QPointF(2, 2))));
    tool.OnMousePress(press(pixel(QPointF(6, 1))));
    EXPECT_TRUE(tool.OnKeyPress(key(Qt::Key_Z)));
    EXPECT_EQ(tool.Points().size(), 2) << "without Control Z does nothing";
    EXPECT_TRUE(tool.OnKeyPress(key(Qt::Key_Z, Qt::ControlModifier)));
    EXPECT_EQ(tool.Points().size(), 1);
    EXPECT_TRUE(tool.InOperation());
    EXPECT_TRUE(tool.OnKeyPress(key(Qt::Key_Z, Qt::ControlModifier)));
    EXPECT_TRUE(tool.Points().isEmpty());
    EXPECT_FALSE(tool.InOperation());
    EXPECT_TRUE(selected().empty());
    EXPECT_TRUE(tool.OnMousePress(press(pixel(QPointF(1, 1)), Qt::RightButton))) << "the deactivate button also starts one";
    EXPECT_FALSE(tool.OnMousePress(press(pixel(QPointF(1, 1)), Qt::MiddleButton)));
}

// Clicks pick the face under the cursor and merge it by the modifier.
TEST_F(SurfaceFixture, PointClicksFollowTheModifier)
{
    struct Case {
        const char* name;
        SelectionTool::ESelectionModifier modifier;
        QPointF at;
        Faces expected;
    };
    const Case cases[] = {
        {"new replaces", SelectionTool::NewSelection, gridCentre(20), {20}},
        {"additive adds", SelectionTool::AdditiveSelection, gridCentre(20), {9, 10, 20}},
        {"subtractive removes", SelectionTool::SubtractiveSelection, gridCentre(10), {9}},
        {"new on background clears", SelectionTool::NewSelection, QPointF(4, 8.6), {}},
    };
    VK::PointSelection tool(*view);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tool.SetSelectionModifier(SelectionTool::NewSelection);
        tool.OnMousePress(press(pixel(gridCentre(9))));
        tool.OnMouseRelease(release(pixel(gridCentre(9))));
        tool.SetSelectionModifier(SelectionTool::AdditiveSelection);
        tool.OnMousePress(press(pixel(gridCentre(10))));
        tool.OnMouseRelease(release(pixel(gridCentre(10))));
        ASSERT_EQ(text(selected()), "9 10");

        tool.SetSelectionModifier(c.modifier);
        EXPECT_TRUE(tool.OnMousePress(press(pixel(c.at))));
        EXPECT_TRUE(tool.OnMouseRelease(release(pixel(c.at))));
        EXPECT_EQ(text(selected()), text(c.expected));
    }
    tool.SetSelectionModifier(SelectionTool::NewSelection);
    tool.OnMousePress(press(pixel(gridCentre(9))));
    tool.OnMouseRelease(release(pixel(gridCentre(9))));
    EXPECT_FALSE(tool.OnMousePress(press(pixel(gridCentre(30)), Qt::RightButton)));
    EXPECT_FALSE(tool.OnMouseMove(move(pixel(gridCentre(31)))));
    EXPECT_FALSE(tool.OnMouseRelease(release(pixel(gridCentre(31)))));
    EXPECT_EQ(text(selected()), "9") << "other buttons and plain moves leave the selection";
}

// A drag collects the faces passed over, or keeps only the last one in single-face mode; the
// modifier asked for during the drag waits for its end.
TEST_F(SurfaceFixture, PointDragCollectsOrKeepsTheLastFace)
{
    for (const bool single : {false, true}) {
        SCOPED_TRACE(single ? "single face" : "collecting");
        VK::PointSelection tool(*view);
        tool.SingleFaceMode(single);
        EXPECT_EQ(tool.SingleFaceMode(), single);
        const QCursor before = tool.GetToolCursor();
        ASSERT_TRUE(tool.OnMousePress(press(pixel(gridCentre(0)))));
        tool.SetSelectionModifier(SelectionTool::SubtractiveSelection);
        EXPECT_EQ(tool.GetSelectionModifier(), SelectionTool::NewSelection) << "refused during the drag";
        EXPECT_TRUE(tool.OnMouseMove(move(pixel(gridCentre(1)), Qt::LeftButton)));
        EXPECT_TRUE(tool.OnMouseMove(move(pixel(gridCentre(2)), Qt::LeftButton)));
        EXPECT_TRUE(tool.OnMouseRelease(release(pixel(gridCentre(2)))));
        EXPECT_EQ(text(selected()), single ? "2" : "0 1 2");
        EXPECT_EQ(tool.GetToolCursor().shape(), before.shape());
        tool.SetSelectionModifier(SelectionTool::SubtractiveSelection);
        EXPECT_EQ(tool.GetSelectionModifier(), SelectionTool::SubtractiveSelection) << "accepted after it";
    }
}

// The stored hit follows the cursor, also without a button held.
TEST_F(SurfaceFixture, PointHitFollowsTheCursor)
{
    VK::PointSelection tool(*view);
    QVector3D position, normal;
    EXPECT_FALSE(tool.GetLastHitPoint(position, normal, true)) << "nothing stored yet";

    const QPointF centre = gridCentre(27);
    EXPECT_FALSE(tool.OnMouseMove(move(pixel(centre))));
    ASSERT_TRUE(tool.GetLastHitPoint(position, normal, true));
    EXPECT_NEAR(position.x(), centre.x(), 0.03);
    EXPECT_NEAR(position.y(), centre.y(), 0.03);
    EXPECT_NEAR(position.z(), 4, 1e-4);
    EXPECT_NEAR(normal.z(), 1, 1e-5);
    EXPECT_TRUE(tool.HitTest(pixel(centre).toPoint()));
    QVector3D again, againNormal;
    ASSERT_TRUE(tool.GetLastHitPoint(again, againNormal, true));
    const QVector3D hit = again;
    // In the model's own coordinates (no transform here) the same point.
    ASSERT_TRUE(tool.GetLastHitPoint(position, normal, false));
    EXPECT_NEAR((position - hit).length(), 0, 1e-3);

    tool.ShowHitPointNormal(true);
    EXPECT_TRUE(tool.ShowHitPointNormal());
    tool.OnMouseMove(move(pixel(QPointF(4, 8.6))));
    EXPECT_FALSE(tool.GetLastHitPoint(position, normal, true)) << "off the mesh";
    EXPECT_FALSE(tool.HitTest(pixel(QPointF(3, 3)).toPoint())) << "in a gap between triangles";
}

TEST_F(SurfaceFixture, NoSelectionConsumesNothing)
{
    VK::NoSelection tool(*view);
    EXPECT_EQ(tool.GetSelectionTool(), nullptr);
    EXPECT_FALSE(tool.OnMousePress(press(pixel(gridCentre(5)))));
    EXPECT_FALSE(tool.OnMouseMove(move(pixel(gridCentre(5)), Qt::LeftButton)));
    EXPECT_FALSE(tool.OnMouseRelease(release(pixel(gridCentre(5)))));
    EXPECT_FALSE(tool.OnKeyPress(key(Qt::Key_A)));
    EXPECT_TRUE(selected().empty());
}

// Cursors come from pixmaps with their hot spot; a missing image gives the arrow.
TEST_F(SurfaceFixture, CursorsLoadFromImagesOrFallBackToTheArrow)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("cursor.png");
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(path));
    VK::NoSelection tool(*view);
    const QCursor loaded = tool.LoadCursor(path, QPoint(3, 31));
    EXPECT_EQ(loaded.shape(), Qt::BitmapCursor);
    EXPECT_EQ(loaded.hotSpot(), QPoint(3, 31));
    EXPECT_EQ(loaded.pixmap().size(), QSize(32, 32));
    EXPECT_EQ(tool.LoadCursor(dir.filePath("missing.png"), QPoint(3, 31)).shape(), Qt::ArrowCursor);
}

// With selection disabled the brush selects nothing; its keys change the canvas's size.
TEST_F(SurfaceFixture, BrushKeysAndDisabledSelection)
{
    VK::BrushSelection tool(*view);
    EXPECT_EQ(tool.GetSelectionModifier(), SelectionTool::AdditiveSelection);
    tool.EnableSelection(false);
    EXPECT_FALSE(tool.EnableSelection());
    EXPECT_FALSE(tool.OnMousePress(press(pixel(gridCentre(12)))));
    EXPECT_FALSE(tool.OnMouseMove(move(pixel(gridCentre(13)), Qt::LeftButton)));
    EXPECT_FALSE(tool.OnMouseRelease(release(pixel(gridCentre(13)))));
    EXPECT_TRUE(selected().empty());

    view->SetBrushSizeMinMax();
    view->SetCircularBrushSize(0, false);
    EXPECT_TRUE(tool.OnKeyPress(key(Qt::Key_BracketLeft)));
    EXPECT_EQ(view->GetCircularBrushSize(), 0) << "held at the minimum";
    EXPECT_TRUE(tool.OnKeyPress(key(Qt::Key_BracketRight)));
    EXPECT_EQ(view->GetCircularBrushSize(), 1);
    EXPECT_TRUE(tool.OnKeyPress(key(Qt::Key_Up)));
    EXPECT_TRUE(tool.OnKeyPress(key(Qt::Key_Down)));
    EXPECT_FALSE(tool.OnKeyPress(key(Qt::Key_A)));

    tool.SetBrushType(Zenthor::Graphics::EZvmBrushType(2));
    EXPECT_EQ(int(tool.GetBrushType()), 2);
    QVector3D position, normal;
    EXPECT_FALSE(tool.GetLastHitPoint(position, normal, true));
}

// Size changes set the radius at once and defer the hover; the deferred update writes the
// radius in use (rounded to whole pixels) back to the canvas.
TEST_F(SurfaceFixture, BrushSizeWriteBackIsDeferred)
{
    VK::BrushSelection tool(*view);
    auto* brush = dynamic_cast<Zenthor::Graphics::IWrapAroundFaceSelectionTool*>(tool.GetSelectionTool());
    ASSERT_NE(brush, nullptr);
    view->SetBrushSizeMinMax();
    view->SetCircularBrushSize(9.4, false);
    QSignalSpy sizes(view.get(), &VK::MeshGraphicsView::BrushSizeChanged);
    for (int k = 0; k < 5; ++k)
        tool.UpdateBrushSize();
    EXPECT_EQ(brush->GetSelectionRadius(), 9.0f) << "the radius is set at once";
    EXPECT_EQ(sizes.count(), 0) << "the rest waits for the timer";
    ASSERT_TRUE(sizes.wait(3000));
    ASSERT_EQ(sizes.count(), 1);
    EXPECT_EQ(sizes.takeFirst().at(0).toDouble(), 9.0);
    EXPECT_EQ(view->GetCircularBrushSize(), 9.0);
}

// Strokes with Alt alone are negative: their release starts nothing and is consumed. A
// positive release away from the mesh starts nothing and is not.
TEST_F(SurfaceFixture, SmartStrokesAndKeys)
{
    VK::SmartSelection tool(*view);
    ASSERT_NE(tool.GetTool(), nullptr);
    QSignalSpy started(view.get(), &VK::MeshGraphicsView::MeshOperationStarted);
    struct Stroke {
        Qt::KeyboardModifiers modifiers;
        bool consumed;
    };
    const QPointF background = pixel(QPointF(4, 8.6));
    for (const Stroke& s : {Stroke{Qt::AltModifier, true}, Stroke{Qt::AltModifier | Qt::ShiftModifier, false},
                            Stroke{Qt::NoModifier, false}}) {
        EXPECT_TRUE(tool.OnMousePress(press(background, Qt::LeftButton, s.modifiers)));
        EXPECT_TRUE(tool.OnMouseMove(move(background, Qt::LeftButton)));
        EXPECT_EQ(tool.OnMouseRelease(release(background)), s.consumed) << int(s.modifiers);
        EXPECT_FALSE(tool.InOperation());
    }
    EXPECT_EQ(started.count(), 0);
    EXPECT_FALSE(tool.OnMouseRelease(release(background))) << "no stroke";

    struct KeyCase {
        int key;
        bool consumed;
        int mode;
    };
    for (const KeyCase& k : {KeyCase{Qt::Key_P, true, 3}, KeyCase{Qt::Key_S, true, 0}, KeyCase{Qt::Key_Tab, true, 0},
                             KeyCase{Qt::Key_A, false, 0}}) {
        EXPECT_EQ(tool.OnKeyPress(key(k.key)), k.consumed) << k.key;
        EXPECT_EQ(int(tool.GetMode()), k.mode) << k.key;
    }
    view->SetBrushSizeMinMax();
    view->SetCircularBrushSize(10, false);
    EXPECT_TRUE(tool.OnKeyPress(key(Qt::Key_BracketRight)));
    EXPECT_DOUBLE_EQ(view->GetCircularBrushSize(), 11);
    EXPECT_TRUE(tool.OnKeyPress(key(Qt::Key_BracketLeft)));
    EXPECT_DOUBLE_EQ(view->GetCircularBrushSize(), 9.9);

    // Escape clears the selection even without a stroke.
    VK::WindowSelection window(*view);
    window.OnMousePress(press(pixel(QPointF(0, 0))));
    window.OnMouseMove(move(pixel(QPointF(2, 2)), Qt::LeftButton));
    window.OnMouseRelease(release(pixel(QPointF(2, 2))));
    ASSERT_FALSE(selected().empty());
    QSignalSpy info(view.get(), &VK::MeshGraphicsView::UpdateSelectionInfo);
    EXPECT_TRUE(tool.OnKeyPress(key(Qt::Key_Escape)));
    EXPECT_TRUE(selected().empty());
    EXPECT_EQ(info.count(), 1);
}

// The end of a patch computation is handled for this front end's tool only, and only once it
// has finished; it ends the canvas's operation with or without a result. A report from a
// graphics thread reaches the GUI thread through the queued signal.
TEST_F(SurfaceFixture, SmartCompletionEndsTheOperation)
{
    VK::SmartSelection tool(*view);
    QStringList log;
    QObject::connect(view.get(), &VK::MeshGraphicsView::MeshOperationCompleted, &tool,
                     [&](Zenthor::Graphics::EOperationStatus s) { log << QStringLiteral("completed(%1)").arg(int(s)); });
    QObject::connect(view.get(), &VK::MeshGraphicsView::ShowMeshOperationStatus, &tool,
                     [&](QString text, Quarvel::Halvestra::UI::ENotificationFadeOption fade) {
                         log << QStringLiteral("status(%1,%2)").arg(text).arg(int(fade));
                     });
    QObject::connect(&tool, &VK::SmartSelection::PatchSelectionChanged, &tool, [&] { log << "patch"; });
    VK::PointSelection other(*view);
    struct Case {
        Zenthor::Graphics::ITool* tool;
        int state;
        const char* expected;
    };
    const Case cases[] = {
        {other.GetSelectionTool(), 0, ""},
        {tool.GetTool(), 2, ""},
        {tool.GetTool(), 1, "completed(0) status(,2) patch"},
        {tool.GetTool(), 0, "completed(0) status(,2) patch"},
    };
    for (const Case& c : cases) {
        Zenthor::Graphics::ZvmOperationState state;
        state.state = c.state;
        log.clear();
        tool.OnSmartSelectOperationStateChanged(c.tool, state);
        EXPECT_EQ(log.join(' ').toStdString(), c.expected) << c.state;
    }

    log.clear();
    Zenthor::Graphics::ZvmOperationState finished;
    finished.state = 1;
    std::thread worker([&] { tool.OperationStateChanged(tool.GetTool(), finished); });
    worker.join();
    EXPECT_TRUE(log.isEmpty()) << "nothing runs on the reporting thread";
    EXPECT_TRUE(uiframe_test::WaitFor([&] { return !log.isEmpty(); }));
    EXPECT_EQ(log.join(' ').toStdString(), "completed(0) status(,2) patch");
}

// A stroke of the brush selects the faces under its footprint along the sampled moves.
TEST_F(SurfaceFixture, BrushStrokeSelectsUnderTheFootprint)
{
    VK::BrushSelection tool(*view);
    view->SetBrushSizeMinMax();
    view->SetCircularBrushSize(6, false);
    tool.Activate();
    tool.SetSelectionModifier(SelectionTool::NewSelection);
    const QPointF start = pixel(gridCentre(9)), end = pixel(gridCentre(12));
    EXPECT_FALSE(tool.OnMouseMove(move(start))) << "hovering consumes nothing";
    ASSERT_TRUE(tool.OnMousePress(press(start)));
    for (int step = 1; step <= 6; ++step)
        EXPECT_TRUE(tool.OnMouseMove(move(start + (end - start) * (step / 6.0), Qt::LeftButton)));
    EXPECT_TRUE(tool.OnMouseRelease(release(end)));
    tool.Deactivate();
    const Faces picked = selected();
    for (int f : {9, 10, 11, 12})
        EXPECT_EQ(picked.count(f), 1u) << f;
    EXPECT_EQ(text(minus(picked, block(0, 0, 8, 3))), "") << "nothing far from the stroke";
}

// A stroke faster than the events: one move across a row of faces paints every face between.
TEST_F(SurfaceFixture, BrushStrokeJoinsItsDabs)
{
    VK::BrushSelection tool(*view);
    view->SetBrushSizeMinMax();
    view->SetCircularBrushSize(6, false);
    tool.Activate();
    tool.SetSelectionModifier(SelectionTool::NewSelection);
    const QPointF start = pixel(gridCentre(8)), end = pixel(gridCentre(15));
    ASSERT_TRUE(tool.OnMousePress(press(start)));
    EXPECT_TRUE(tool.OnMouseMove(move(end, Qt::LeftButton)));
    EXPECT_TRUE(tool.OnMouseRelease(release(end)));
    tool.Deactivate();
    const Faces picked = selected();
    for (int f = 8; f <= 15; ++f)
        EXPECT_EQ(picked.count(f), 1u) << "a gap at face " << f << " of " << text(picked);
    EXPECT_EQ(text(minus(picked, block(0, 0, 8, 3))), "") << "nothing far from the stroke";
}
