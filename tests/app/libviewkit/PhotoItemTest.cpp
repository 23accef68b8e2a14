#include "PhotoFixtures.h"

#include "app/libviewkit/atransitanim.h"
#include "app/libviewkit/collapsedimagetiles_p.h"
#include "app/libviewkit/graphicsphotocursor.h"
#include "app/libviewkit/graphicsphotoitem_p.h"
#include "app/libviewkit/graphicsphotoselection.h"
#include "app/libviewkit/groupedphotoitemborder.h"
#include "app/libviewkit/imagedecodelimits.h"
#include "app/libviewkit/lefttopanim.h"
#include "app/libviewkit/plangridlayout.h"
#include "app/libviewkit/transitanims.h"

#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>

using namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit;
using namespace photofixtures;

namespace {

class Photo : public GraphicsPhotoItem
{
public:
    using GraphicsPhotoItem::GraphicsPhotoItem;
    GraphicsPhotoItemPrivate& d() { return *d_ptr; }
};

QColor PictureColour(const GraphicsPhotoItem& item)
{
    const QImage image = item.OriginalImage()->toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

void SendMouse(QGraphicsScene& scene, QEvent::Type type, QPointF pos, Qt::MouseButton button)
{
    QGraphicsSceneMouseEvent event(type);
    event.setScenePos(pos);
    event.setButton(button);
    event.setButtons(type == QEvent::GraphicsSceneMouseRelease ? Qt::NoButton : Qt::MouseButtons(button));
    QCoreApplication::sendEvent(&scene, &event);
}

} // namespace

// ----------------------------------------------------------------------------------------
// Loading

TEST(PhotoItemLoad, SizesPerLevel)
{
    QTemporaryDir dir;
    const QString path = WriteJpeg(QDir(dir.path()), "p.jpg", QColor(200, 30, 30));
    struct Case
    {
        const char* name;
        bool thumbnail;
        bool setLevel;
        QSize levelSize;
        QSize expected;
    };
    const Case cases[] = {
        {"full size", false, false, {}, QSize(120, 80)},
        {"level never set", true, false, {}, QSize(120, 80)},
        {"level (0, 0) is unscaled", true, true, QSize(0, 0), QSize(120, 80)},
        {"scaled", true, true, QSize(30, 20), QSize(30, 20)},
        {"scaled without keeping the aspect", true, true, QSize(40, 40), QSize(40, 40)},
    };
    for (const Case& c : cases) {
        Photo item;
        QSignalSpy loaded(&item, &GraphicsPhotoItem::ImageLoaded);
        item.SetImageUrl(path);
        if (c.setLevel)
            item.SetThumbnailSize(3, c.levelSize);
        if (c.thumbnail)
            item.ShowThumbnail(3);
        else
            item.ShowImage();
        ASSERT_TRUE(loaded.wait(5000)) << c.name;
        SettleLoads();
        EXPECT_EQ(loaded.count(), 1) << c.name;
        EXPECT_TRUE(item.Ready()) << c.name;
        EXPECT_EQ(item.OriginalImage()->size(), c.expected) << c.name;
        EXPECT_TRUE(Near(PictureColour(item), QColor(200, 30, 30))) << c.name;
        if (c.thumbnail && !c.setLevel) {
            EXPECT_EQ(item.GetThumbnailSize(3), QSize(-1, -1)) << c.name;
        }
    }
}

namespace {

// The best share, over the rows above the middle, of the icon's opaque pixels that the
// picture shows at column left in the icon's colour (drawn on white).
double IconMatch(const QImage& picture, const QImage& icon, int left)
{
    const QImage argb = icon.convertToFormat(QImage::Format_ARGB32);
    double best = 0;
    for (int top = 0; top + argb.height() <= picture.height() / 2 + argb.height() / 2; ++top) {
        int opaque = 0, shown = 0;
        for (int y = 0; y < argb.height(); ++y)
            for (int x = 0; x < argb.width(); ++x) {
                const QRgb p = argb.pixel(x, y);
                if (qAlpha(p) < 255)
                    continue;
                ++opaque;
                const QColor seen = picture.pixelColor(left + x, top + y);
                shown += qAbs(seen.red() - qRed(p)) + qAbs(seen.green() - qGreen(p)) + qAbs(seen.blue() - qBlue(p)) < 24;
            }
        if (opaque > 0)
            best = std::max(best, double(shown) / opaque);
    }
    return best;
}

} // namespace

#ifdef MW_TEST_AIDS
TEST(PhotoItemLoad, FailuresShowThePlaceholder)
{
    const QImage missing(QStringLiteral(":/images/missing_image.png"));
    ASSERT_FALSE(missing.isNull());
    QTemporaryDir dir;
    const QDir d(dir.path());
    const QString big = WriteJpeg(d, "big.jpg", Qt::blue, QSize(400, 300));
    struct Case
    {
        const char* name;
        QString path;
        qint64 maxPixels;
    };
    const Case cases[] = {
        {"missing file", d.filePath("none.jpg"), ImageDecodeLimits::DEFAULT_MAX_PIXELS},
        {"corrupt file", WriteCorrupt(d, "bad.jpg"), ImageDecodeLimits::DEFAULT_MAX_PIXELS},
        {"above the pixel cap", big, 400 * 300 - 1},
        {"directory", dir.path(), ImageDecodeLimits::DEFAULT_MAX_PIXELS},
        {"header claims 65000 x 65000", WriteClaimingJpeg(d, "huge.jpg", 65000, 65000),
         ImageDecodeLimits::DEFAULT_MAX_PIXELS},
        {"a chunk claims 2 GB", WriteHugeChunkPng(d, "chunk.png"), ImageDecodeLimits::DEFAULT_MAX_PIXELS},
    };
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const long peakBefore = usage.ru_maxrss;
    for (const Case& c : cases) {
        ImageDecodeLimits::SetMaxPixels(c.maxPixels);
        Photo item;
        item.resize(200, 150);
        QSignalSpy loaded(&item, &GraphicsPhotoItem::ImageLoaded);
        item.SetImageUrl(c.path);
        item.ShowImage();
        SettleLoads();
        ImageDecodeLimits::SetMaxPixels(ImageDecodeLimits::DEFAULT_MAX_PIXELS);
        EXPECT_EQ(loaded.count(), 0) << c.name;
        EXPECT_FALSE(item.Ready()) << c.name;
        const QImage placeholder = item.OriginalImage()->toImage();
        ASSERT_EQ(placeholder.size(), QSize(200, 150)) << c.name;
        EXPECT_EQ(placeholder.pixelColor(20, 20), QColor(Qt::white)) << c.name;
        EXPECT_LT(placeholder.pixelColor(0, 75).red(), 200) << c.name; // outline
        // The missing-picture icon centred across, somewhere above the middle, and dark text
        // pixels below it.
        EXPECT_GE(IconMatch(placeholder, missing, 100 - missing.width() / 2), 0.9) << c.name;
        int text = 0;
        for (int y = 75; y < 110; ++y)
            for (int x = 40; x < 160; ++x)
                text += placeholder.pixelColor(x, y).red() < 110 ? 1 : 0;
        EXPECT_GT(text, 20) << c.name;
    }
    getrusage(RUSAGE_SELF, &usage);
    EXPECT_LT(usage.ru_maxrss - peakBefore, 64 * 1024) << "kilobytes more at the peak";
}
#endif

TEST(PhotoItemLoad, NoPathLoadsNothing)
{
    Photo item;
    item.ShowImage();
    item.ShowThumbnail(1);
    QPixmap from(10, 10);
    TransitAnims anims;
    item.TransitAnim(&anims, &from, 50);
    SettleLoads();
    EXPECT_TRUE(item.OriginalImage()->isNull());
    EXPECT_FALSE(item.Transiting());
    EXPECT_TRUE(item.d().loads.isEmpty());
}

TEST(PhotoItemLoad, OnlyTheNewestLoadWritesThePicture)
{
    QTemporaryDir dir;
    const QDir d(dir.path());
    const QString slow = WriteJpeg(d, "slow.jpg", QColor(220, 20, 20), QSize(3000, 2000));
    const QString fast = WriteJpeg(d, "fast.jpg", QColor(20, 20, 220), QSize(60, 40));
    for (int round = 0; round < 3; ++round) {
        Photo item;
        QSignalSpy loaded(&item, &GraphicsPhotoItem::ImageLoaded);
        item.SetImageUrl(slow);
        item.ShowImage();
        item.SetImageUrl(fast);
        item.ShowImage();
        SettleLoads();
        EXPECT_EQ(loaded.count(), 1);
        EXPECT_EQ(item.OriginalImage()->size(), QSize(60, 40));
        EXPECT_TRUE(Near(PictureColour(item), QColor(20, 20, 220)));
        EXPECT_TRUE(item.d().loads.isEmpty()); // finished loads hold no decoded picture
    }
}

TEST(PhotoItemLoad, DestroyedMidLoad)
{
    QTemporaryDir dir;
    const QString path = WriteJpeg(QDir(dir.path()), "p.jpg", Qt::green, QSize(2000, 1500));
    for (int i = 0; i < 8; ++i) {
        auto* item = new Photo;
        item->SetImageUrl(path);
        item->ShowImage();
        item->SetThumbnailSize(1, QSize(64, 48));
        item->ShowThumbnail(1);
        delete item;
    }
    SettleLoads();
    SUCCEED();
}

// ----------------------------------------------------------------------------------------
// Frame, painting, overlay and input

TEST(PhotoItemPaint, FrameAndOverlay)
{
    QTemporaryDir dir;
    const QString path = WriteJpeg(QDir(dir.path()), "p.jpg", QColor(210, 20, 20), QSize(100, 50));
    QGraphicsScene scene;
    auto* item = new Photo;
    scene.addItem(item);
    item->resize(200, 100);
    EXPECT_NEAR(item->InnerRect().x(), 4.7, 1e-9);
    EXPECT_NEAR(item->InnerRect().width(), 190.6, 1e-9);
    EXPECT_NEAR(item->InnerRect().height(), 90.6, 1e-9);
    QSignalSpy loaded(item, &GraphicsPhotoItem::ImageLoaded);
    item->SetImageUrl(path);
    item->ShowImage();
    ASSERT_TRUE(loaded.wait(5000));

    // Drawn into (5, 5, 191, 91) inside the white frame.
    const QImage shot = RenderScene(scene, QRectF(0, 0, 200, 100));
    struct Pixel
    {
        QPoint at;
        bool picture;
    };
    for (const Pixel p : {Pixel{{4, 50}, false}, Pixel{{5, 50}, true}, Pixel{{195, 50}, true},
                          Pixel{{196, 50}, false}, Pixel{{100, 4}, false}, Pixel{{100, 5}, true},
                          Pixel{{100, 95}, true}, Pixel{{100, 96}, false}}) {
        const QColor c = shot.pixelColor(p.at);
        EXPECT_EQ(Near(c, QColor(210, 20, 20)), p.picture) << p.at.x() << "," << p.at.y();
        if (!p.picture) {
            EXPECT_EQ(c, QColor(Qt::white)) << p.at.x() << "," << p.at.y();
        }
    }

    // Another rectangle gets a frame of its own: 0.017 * 100 + 3 = 4.7.
    QImage other(100, 100, QImage::Format_ARGB32);
    other.fill(Qt::black);
    QPainter painter(&other);
    item->PaintOn(&painter, QRect(0, 0, 100, 100));
    item->PaintOn(nullptr, QRect(0, 0, 100, 100));
    painter.end();
    EXPECT_EQ(other.pixelColor(4, 50), QColor(Qt::white));
    EXPECT_TRUE(Near(other.pixelColor(5, 50), QColor(210, 20, 20)));
    EXPECT_TRUE(Near(other.pixelColor(95, 50), QColor(210, 20, 20)));
    EXPECT_EQ(other.pixelColor(96, 50), QColor(Qt::white));

    QImage overlay(10, 10, QImage::Format_ARGB32);
    overlay.fill(QColor(0, 200, 0));
    item->SetOverlay(overlay);
    EXPECT_TRUE(Near(RenderScene(scene, QRectF(0, 0, 200, 100)).pixelColor(100, 50), QColor(0, 200, 0)));
    item->SetOverlay(QImage());
    EXPECT_TRUE(Near(RenderScene(scene, QRectF(0, 0, 200, 100)).pixelColor(100, 50), QColor(210, 20, 20)));
}

TEST(PhotoItemPaint, MapToNoFrameImage)
{
    struct Case
    {
        QRectF rect;
        QPointF point;
        bool inside;
        QPointF out;
    };
    // 100 x 100: frame 4.7, inner 90.6.
    const Case cases[] = {
        {QRectF(0, 0, 100, 100), QPointF(50, 50), true, QPointF(45.3, 45.3)},
        {QRectF(0, 0, 100, 100), QPointF(4.71, 4.71), true, QPointF(4.71 * 0.906, 4.71 * 0.906)},
        {QRectF(0, 0, 100, 100), QPointF(4.6, 50), false, {}},
        {QRectF(0, 0, 100, 100), QPointF(50, 95.3), false, {}},
        {QRectF(0, 0, 0, 100), QPointF(0, 50), false, {}},
        {QRectF(0, 0, 100, 0.000001), QPointF(50, 0), false, {}},
    };
    for (const Case& c : cases) {
        QPointF out(-1, -1);
        EXPECT_EQ(GraphicsPhotoItemPrivate::MapToNoFrameImage(c.rect, c.point, out), c.inside)
            << c.point.x() << "," << c.point.y();
        if (c.inside) {
            EXPECT_NEAR(out.x(), c.out.x(), 1e-9);
            EXPECT_NEAR(out.y(), c.out.y(), 1e-9);
        } else {
            EXPECT_EQ(out, QPointF(-1, -1));
        }
    }
}

TEST(PhotoItemInput, KeyImageGrabsTheMouseAndSelectionSignals)
{
    for (const bool key : {true, false}) {
        QGraphicsScene scene;
        auto* item = new Photo;
        scene.addItem(item);
        item->resize(100, 100);
        item->KeyImage(key);
        QSignalSpy clicked(item, &GraphicsPhotoItem::Clicked);
        SendMouse(scene, QEvent::GraphicsSceneMousePress, QPointF(50, 50), Qt::LeftButton);
        EXPECT_EQ(clicked.count(), 1) << key;
        EXPECT_EQ(scene.mouseGrabberItem() == item, key) << key;
        SendMouse(scene, QEvent::GraphicsSceneMouseRelease, QPointF(50, 50), Qt::LeftButton);
        SendMouse(scene, QEvent::GraphicsSceneMousePress, QPointF(50, 50), Qt::RightButton);
        EXPECT_EQ(clicked.count(), 1) << key;

        item->setFlag(QGraphicsItem::ItemIsSelectable);
        QSignalSpy selected(item, &GraphicsPhotoItem::Selected);
        QSignalSpy deselected(item, &GraphicsPhotoItem::Deselected);
        item->setSelected(true);
        item->setSelected(false);
        EXPECT_EQ(selected.count(), 1);
        EXPECT_EQ(deselected.count(), 1);
    }
}

// ----------------------------------------------------------------------------------------
// Cursor, selection and group border

TEST(PhotoCursor, SizeLimits)
{
    struct Case
    {
        bool inner;
        double delta;
        double innerAfter;
        double outerAfter;
    };
    const Case cases[] = {
        {true, 5, 5, 10},     // ring width 0 refused
        {true, 4, 9, 10},     // ring width 1 kept
        {true, -4.5, 5, 10},  // below the smallest inner radius
        {true, -4, 1, 10},
        {false, 45, 5, 10},   // beyond the largest outer radius
        {false, 40, 5, 50},
        {false, -4.5, 5, 10}, // ring width 0.5
        {false, -4, 5, 6},
    };
    for (const Case& c : cases) {
        GraphicsPhotoCursor cursor;
        EXPECT_FALSE(cursor.isVisible());
        cursor.UpdateCursorSize(c.inner, c.delta);
        EXPECT_DOUBLE_EQ(cursor.InnerRadius(), c.innerAfter) << c.inner << " " << c.delta;
        EXPECT_DOUBLE_EQ(cursor.OuterRadius(), c.outerAfter) << c.inner << " " << c.delta;
    }
}

TEST(PhotoCursor, RingInsideTheClip)
{
    QGraphicsScene scene;
    auto* cursor = new GraphicsPhotoCursor;
    scene.addItem(cursor);
    cursor->SetPosition(QPointF(50, 50));
    cursor->SetInnerRadius(10);
    cursor->SetOuterRadius(20);
    cursor->SetClipRect(QRectF(0, 0, 100, 55));
    cursor->SetRingBackColor(QColor(0, 0, 255, 255));
    cursor->show();
    EXPECT_EQ(cursor->boundingRect(), QRectF(30, 30, 40, 40));
    EXPECT_EQ(cursor->shape().boundingRect(), QRectF(30, 30, 40, 40));
    const QImage shot = RenderScene(scene, QRectF(0, 0, 100, 100));
    EXPECT_EQ(shot.pixelColor(65, 50), QColor(0, 0, 255));   // in the ring
    EXPECT_EQ(shot.pixelColor(50, 50).alpha(), 0);          // the hole
    EXPECT_EQ(shot.pixelColor(50, 35), QColor(0, 0, 255));
    EXPECT_EQ(shot.pixelColor(50, 65).alpha(), 0);          // ring, but clipped
    EXPECT_EQ(shot.pixelColor(50, 5).alpha(), 0);           // outside the ring
}

TEST(PhotoSelection, PolygonsPathAndActive)
{
    const QPolygonF a(QRectF(0, 0, 40, 40));
    const QPolygonF b(QRectF(20, 20, 40, 40));
    const QPolygonF c(QRectF(80, 80, 10, 10));
    GraphicsPhotoSelection selection;
    EXPECT_FALSE(selection.isVisible());
    selection.AppendPolygon(a);
    selection.GetPainterPath(false);
    selection.AppendPolygon(b);
    EXPECT_EQ(selection.boundingRect(), QRectF(0, 0, 40, 40)); // b not yet in the path
    selection.GetPainterPath(false);
    EXPECT_EQ(selection.boundingRect(), QRectF(0, 0, 60, 60));
    selection.AppendPolygon(c);
    selection.GetPainterPath(true);
    EXPECT_EQ(selection.boundingRect(), QRectF(0, 0, 90, 90));

    EXPECT_TRUE(selection.SetActivePolygon(QPointF(30, 30))); // in both: the first appended
    EXPECT_EQ(selection.ActiveIndex(), 0);
    EXPECT_FALSE(selection.SetActivePolygon(QPointF(70, 10)));
    EXPECT_EQ(selection.ActiveIndex(), -1);
    EXPECT_TRUE(selection.HoveredOverPolygon(QPointF(85, 85)));
    EXPECT_FALSE(selection.HoveredOverPolygon(QPointF(70, 10)));

    // Removing another polygon keeps the active one at its new place.
    EXPECT_TRUE(selection.SetActivePolygon(c));
    selection.RemovePolygon(a);
    EXPECT_EQ(selection.ActiveIndex(), 1);
    QPolygonF active;
    ASSERT_TRUE(selection.GetActivePolygon(active));
    EXPECT_EQ(active, c);
    // Removing the active one leaves none.
    selection.RemovePolygon(c);
    EXPECT_EQ(selection.ActiveIndex(), -1);
    EXPECT_FALSE(selection.GetActivePolygon(active));
    EXPECT_EQ(selection.Polygons().size(), 1);

    selection.AppendPolygon(a);
    selection.SetActivePolygon(a);
    selection.ClearPolygons();
    EXPECT_FALSE(selection.GetActivePolygon(active));
}

TEST(PhotoSelection, PaintsTheUnionInsideTheClip)
{
    QGraphicsScene scene;
    auto* selection = new GraphicsPhotoSelection;
    scene.addItem(selection);
    selection->SetColor(QColor(255, 0, 0, 255));
    selection->SetClipRect(QRectF(0, 0, 50, 100));
    selection->AppendPolygon(QPolygonF(QRectF(10, 10, 30, 30)));
    selection->AppendPolygon(QPolygonF(QRectF(30, 30, 40, 40)));
    selection->GetPainterPath(true);
    selection->show();
    const QImage shot = RenderScene(scene, QRectF(0, 0, 100, 100));
    EXPECT_EQ(shot.pixelColor(20, 20), QColor(255, 0, 0));
    EXPECT_EQ(shot.pixelColor(45, 60), QColor(255, 0, 0));
    EXPECT_EQ(shot.pixelColor(60, 60).alpha(), 0); // outside the clip
    EXPECT_EQ(shot.pixelColor(20, 60).alpha(), 0); // outside the polygons
}

TEST(GroupBorder, OutlineOnlyWhileHovered)
{
    QGraphicsScene scene;
    auto* border = new GroupedPhotoItemBorder;
    scene.addItem(border);
    border->setRect(10, 10, 80, 80);
    border->setAcceptHoverEvents(true);
    EXPECT_EQ(border->type(), 65537);
    auto outline = [&] { return RenderScene(scene, QRectF(0, 0, 100, 100)).pixelColor(10, 50).alpha(); };
    const int idle = outline();
    QGraphicsSceneHoverEvent enter(QEvent::GraphicsSceneHoverEnter);
    scene.sendEvent(border, &enter);
    EXPECT_TRUE(border->Hovered());
    const int hovered = outline();
    QGraphicsSceneHoverEvent leave(QEvent::GraphicsSceneHoverLeave);
    scene.sendEvent(border, &leave);
    EXPECT_FALSE(border->Hovered());
    EXPECT_LE(idle, 2);
    EXPECT_GT(hovered, 60);
    EXPECT_EQ(outline(), idle);
}

// ----------------------------------------------------------------------------------------
// Transitions

namespace {

struct TransitFixture
{
    TransitFixture()
    {
        item.resize(40, 40);
        item.SetImageUrl(QStringLiteral("unused.jpg"));
        QPixmap red(40, 40);
        red.fill(Qt::red);
        item.d().picture = red;
        from = QPixmap(40, 40);
        from.fill(Qt::green);
    }
    QColor Shown()
    {
        QImage image(40, 40, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        item.paint(&painter, nullptr);
        painter.end();
        return image.pixelColor(20, 20);
    }
    Photo item;
    QPixmap from;
};

} // namespace

TEST(PhotoTransition, RunsEndAndIntervals)
{
    struct Case
    {
        int ms;
        int interval;
    };
    // Below 40 ms the interval would be 0 and the run would never end.
    for (const Case c : {Case{80, 2}, Case{700, 17}, Case{20, 1}, Case{0, 1}}) {
        TransitFixture f;
        TransitAnims anims;
        auto* anim = new LeftTopAnim;
        anims.AddAnim(anim);
        f.item.TransitAnim(&anims, &f.from, c.ms);
        EXPECT_TRUE(f.item.Transiting()) << c.ms;
        EXPECT_EQ(anim->Interval(), c.interval) << c.ms;
        EXPECT_EQ(f.Shown(), QColor(Qt::green)) << c.ms; // the starting picture before any step
        ASSERT_TRUE(QTest::qWaitFor([&] { return anim->Elapsed() > 0; }, 3000)) << c.ms;
        if (f.item.Transiting()) {
            EXPECT_EQ(f.Shown(), QColor(Qt::red)) << c.ms; // a step brought the picture over it
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !f.item.Transiting(); }, 5000)) << c.ms;
        EXPECT_FALSE(anim->IsRunning());
        EXPECT_GT(anim->Elapsed(), c.ms);
        EXPECT_EQ(anim->Mask(), QRegion(0, 0, 40, 40));
        EXPECT_EQ(f.Shown(), QColor(Qt::red));
    }
}

TEST(PhotoTransition, SetRunsTheFirstAndOwnsAll)
{
    QPointer<ATransitAnim> a = new LeftTopAnim;
    QPointer<ATransitAnim> b = new ATransitAnim;
    {
        TransitFixture f;
        TransitAnims anims;
        anims.AddAnim(a);
        anims.AddAnim(b);
        anims.AddAnim(a);
        anims.AddAnim(nullptr);
        EXPECT_EQ(anims.Count(), 2);
        f.item.TransitAnim(&anims, &f.from, 1000);
        EXPECT_TRUE(a->IsRunning());
        EXPECT_FALSE(b->IsRunning());
    }
    EXPECT_TRUE(a.isNull());
    EXPECT_TRUE(b.isNull());
}

TEST(PhotoTransition, EndsWhenItCannotRun)
{
    // A null starting picture loads the picture instead and never transits.
    {
        QTemporaryDir dir;
        Photo item;
        QSignalSpy loaded(&item, &GraphicsPhotoItem::ImageLoaded);
        item.SetImageUrl(WriteJpeg(QDir(dir.path()), "p.jpg", Qt::red, QSize(30, 20)));
        TransitAnims anims;
        anims.AddAnim(new LeftTopAnim);
        item.TransitAnim(&anims, nullptr, 100);
        EXPECT_FALSE(item.Transiting());
        ASSERT_TRUE(loaded.wait(5000));
        EXPECT_EQ(item.OriginalImage()->size(), QSize(30, 20));
    }
    // An empty set and a run without a picture end the item's transition at once.
    {
        TransitFixture f;
        TransitAnims empty;
        f.item.TransitAnim(&empty, &f.from, 100);
        EXPECT_FALSE(f.item.Transiting());
    }
    {
        TransitFixture f;
        LeftTopAnim anim;
        f.item.TransitAnim(nullptr, nullptr, 0);
        f.item.d().transiting = true;
        EXPECT_FALSE(anim.Run(nullptr, &f.item, 100));
        EXPECT_FALSE(f.item.Transiting());
        EXPECT_FALSE(anim.Run(&f.from, nullptr, 100));
        EXPECT_FALSE(anim.IsRunning());
    }
}

TEST(PhotoTransition, InterruptedRunAndDestroyedItem)
{
    TransitFixture first;
    TransitFixture second;
    TransitAnims anims;
    auto* anim = new LeftTopAnim;
    anims.AddAnim(anim);
    first.item.TransitAnim(&anims, &first.from, 5000);
    second.item.TransitAnim(&anims, &second.from, 40);
    EXPECT_FALSE(first.item.Transiting()); // handed back by the interruption
    EXPECT_TRUE(second.item.Transiting());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !second.item.Transiting(); }, 3000));

    auto* doomed = new Photo;
    doomed->resize(20, 20);
    doomed->SetImageUrl(QStringLiteral("unused.jpg"));
    QPixmap from(20, 20);
    doomed->TransitAnim(&anims, &from, 5000);
    ASSERT_TRUE(anim->IsRunning());
    delete doomed;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !anim->IsRunning(); }, 3000));
}

// ----------------------------------------------------------------------------------------
// Collapsed image tiles

namespace {

class Pile : public CollapsedImageTiles
{
public:
    Pile() : CollapsedImageTiles(QRect(), nullptr, nullptr) {}
    CollapsedImageTilesPrivate& d() { return *d_ptr; }
};

int OpaqueOutside(const QImage& image, const QRect& bounds)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!bounds.adjusted(-1, -1, 1, 1).contains(x, y) && image.pixelColor(x, y).alpha() == 255)
                ++count;
    return count;
}

} // namespace

TEST(CollapsedTiles, ImageBounds)
{
    struct Case
    {
        QSizeF pile;
        QSizeF key;
        QRect bounds;
    };
    const Case cases[] = {
        {QSizeF(200, 100), QSizeF(300, 200), QRect(10, -10, 180, 120)},
        {QSizeF(100, 100), QSizeF(50, 50), QRect(5, 5, 90, 90)},
        {QSizeF(100, 100), QSizeF(100, 200), QRect(28, 5, 45, 90)},
        {QSizeF(100, 100), QSizeF(100, 0), QRect()}, // no height: nothing to show
    };
    for (const Case& c : cases) {
        QGraphicsScene scene;
        auto* pile = new Pile;
        scene.addItem(pile);
        pile->setPos(100, 50);
        pile->resize(c.pile);
        Photo key;
        key.resize(c.key);
        EXPECT_TRUE(pile->GetTilesRect().isNull() || pile->ImageBounds().isNull());
        pile->SetKeyImage(&key);
        const QRectF tiles = pile->GetTilesRect();
        EXPECT_EQ(pile->ImageBounds(), c.bounds) << c.key.width() << "x" << c.key.height();
        if (!c.bounds.isNull()) {
            const int tw = qRound(0.7 * c.bounds.width()), th = qRound(0.7 * c.bounds.height());
            const QRect expected = c.bounds.translated(qRound(100 + 0.5 * tw) - tw / 2, qRound(50 + 0.5 * th) - th / 2);
            EXPECT_EQ(tiles, QRectF(expected));
        }
    }
}

TEST(CollapsedTiles, PaintsTiltedCopiesForTwoOrMore)
{
    QGraphicsScene scene;
    auto* pile = new Pile;
    scene.addItem(pile);
    pile->resize(200, 200);
    pile->SetShadow(false, 5, QPointF(0, 0), 1.0, Qt::gray);
    Photo key;
    key.resize(100, 100);
    QPixmap red(50, 50);
    red.fill(Qt::red);
    key.d().picture = red;
    pile->SetKeyImage(&key);
    const QRect bounds(10, 10, 180, 180);
    for (const int count : {0, 1, 2, 5}) {
        pile->AddMultipleImages(count);
        const QImage shot = RenderScene(scene, QRectF(0, 0, 200, 200));
        EXPECT_EQ(pile->ImageBounds(), bounds);
        EXPECT_TRUE(Near(shot.pixelColor(100, 100), Qt::red, 0)) << count;
        if (count >= 2) {
            EXPECT_GT(OpaqueOutside(shot, bounds), 200) << count;
        }
        else
            EXPECT_EQ(OpaqueOutside(shot, bounds), 0) << count;
    }
    Photo flat;
    flat.resize(100, 0);
    flat.d().picture = red;
    pile->SetKeyImage(&flat);
    const QImage none = RenderScene(scene, QRectF(0, 0, 200, 200));
    EXPECT_EQ(OpaqueOutside(none, QRect()), 0);
}

TEST(CollapsedTiles, ReleaseExpandsOnlyWithAListener)
{
    QGraphicsScene scene;
    auto* pile = new Pile;
    scene.addItem(pile);
    pile->resize(100, 100);
    SendMouse(scene, QEvent::GraphicsSceneMousePress, QPointF(50, 50), Qt::LeftButton);
    SendMouse(scene, QEvent::GraphicsSceneMouseRelease, QPointF(50, 50), Qt::LeftButton);
    EXPECT_TRUE(pile->isVisible());
    int expanded = 0;
    QObject::connect(pile, &CollapsedImageTiles::TilesExpanded, [&expanded] { ++expanded; });
    SendMouse(scene, QEvent::GraphicsSceneMousePress, QPointF(50, 50), Qt::RightButton);
    SendMouse(scene, QEvent::GraphicsSceneMouseRelease, QPointF(50, 50), Qt::RightButton);
    EXPECT_EQ(expanded, 0);
    SendMouse(scene, QEvent::GraphicsSceneMousePress, QPointF(50, 50), Qt::LeftButton);
    SendMouse(scene, QEvent::GraphicsSceneMouseRelease, QPointF(50, 50), Qt::LeftButton);
    EXPECT_EQ(expanded, 1);
    EXPECT_FALSE(pile->isVisible());

    QSignalSpy geometry(pile, &CollapsedImageTiles::GeometryChanged);
    pile->setPos(5, 5);
    pile->resize(80, 80);
    EXPECT_EQ(geometry.count(), 2);
}

TEST(CollapsedTiles, ShadowAndLayoutOwnership)
{
    Pile pile;
    auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(pile.graphicsEffect());
    ASSERT_NE(shadow, nullptr);
    EXPECT_TRUE(shadow->isEnabled());
    EXPECT_DOUBLE_EQ(shadow->blurRadius(), 5.0);
    EXPECT_EQ(shadow->color(), QColor(63, 63, 63, 255)); // the colour argument is not used
    EXPECT_EQ(pile.cursor().shape(), Qt::PointingHandCursor);
    pile.SetShadow(false, 9, QPointF(2, 3), 0.5, Qt::red);
    EXPECT_EQ(pile.graphicsEffect(), shadow);
    EXPECT_FALSE(shadow->isEnabled());
    EXPECT_EQ(shadow->offset(), QPointF(2, 3));
    EXPECT_EQ(shadow->color().alpha(), 128);
    EXPECT_EQ(shadow->color().red(), 63);

    QPointer<PlanGridLayout> first = new PlanGridLayout;
    QPointer<PlanGridLayout> second = new PlanGridLayout;
    pile.SetLayout(first);
    pile.SetLayout(first);
    EXPECT_FALSE(first.isNull());
    pile.SetLayout(second);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(pile.GetLayout(), second.data());
    pile.SetKeyImage(nullptr);
    EXPECT_EQ(pile.KeyImage(), nullptr);
}
