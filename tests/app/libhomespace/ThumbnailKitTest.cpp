// The thumbnail drawing base, the list models, the recent-file tile and the control records
// and painters, checked on tiles painted into images.

#include "dashboardlistmodelbase.h"
#include "dashboardrecentthumbnail.h"
#include "dashboardrecentthumbnailmodel.h"
#include "dashboardthumbnailcontrols.h"
#include "dashboardthumbnailpainter.h"

#include "app/libuiresources/Styles.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QToolTip>

#include <cstdlib>
#include <functional>
#include <memory>

using namespace Quarvel::Halvestra::Tarnquist::Application;
using namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard;

namespace {

const QRect kDefaultCell(0, 0, 178, 160);

QImage PaintTile(const DashboardThumbnailBase& tile, const QRect& cell = kDefaultCell,
                 QColor background = Qt::black, QSize canvas = QSize(400, 300))
{
    QImage image(canvas, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.rect = cell;
    tile.Paint(&painter, option);
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

QPixmap Solid(QColor colour, QSize size = QSize(316, 200))
{
    QPixmap pixmap(size);
    pixmap.fill(colour);
    return pixmap;
}

bool Near(QRgb pixel, QColor expected, int tolerance = 3)
{
    return std::abs(qRed(pixel) - expected.red()) <= tolerance && std::abs(qGreen(pixel) - expected.green()) <= tolerance
        && std::abs(qBlue(pixel) - expected.blue()) <= tolerance;
}

// The smallest rectangle holding every pixel for which `match` holds.
QRect BoundsOf(const QImage& image, const std::function<bool(QRgb)>& match)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (match(image.pixel(x, y)))
                bounds = bounds.isNull() ? QRect(x, y, 1, 1) : bounds.united(QRect(x, y, 1, 1));
    return bounds;
}

QMouseEvent Mouse(QEvent::Type type, QPoint position)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    return QMouseEvent(type, QPointF(position), button, button, Qt::NoModifier);
}

// A tile that shows a banner of a given width, for the drawing base's own banner.
class BannerTile : public DashboardThumbnailBase
{
public:
    explicit BannerTile(int width) : DashboardThumbnailBase(DEFAULT_THUMBNAIL_SIZE, nullptr), mWidth(width) {}

protected:
    bool IsNew() const override { return true; }
    int GetRibbonWidth(const QRect&) const override { return mWidth; }

private:
    int mWidth;
};

// Signal spies on layoutChanged() hold its arguments.
const bool kLayoutTypesRegistered = [] {
    qRegisterMetaType<QList<QPersistentModelIndex>>();
    qRegisterMetaType<QAbstractItemModel::LayoutChangeHint>();
    return true;
}();

} // namespace

// ---------------------------------------------------------------------------------------------
// Drawing base

TEST(ThumbnailBaseTest, PictureAreaSitsTenPixelsInAndAboveTheTextBand)
{
    struct Case {
        QSize size;
        QRect cell;
        QRect picture;
    };
    const Case cases[] = {
        {QSize(178, 160), QRect(0, 0, 178, 160), QRect(10, 10, 158, 100)},
        {QSize(178, 160), QRect(30, 20, 178, 160), QRect(40, 30, 158, 100)},
        {QSize(220, 200), QRect(5, 5, 220, 200), QRect(15, 15, 200, 140)},
    };
    for (const Case& c : cases) {
        DashboardThumbnailBase tile(c.size, nullptr);
        tile.SetPixmap(Solid(Qt::red));
        const QImage image = PaintTile(tile, c.cell);
        EXPECT_EQ(BoundsOf(image, [](QRgb p) { return Near(p, Qt::red); }), c.picture) << c.cell.x();
        EXPECT_EQ(tile.Pixmap().size(), c.picture.size());
    }
}

TEST(ThumbnailBaseTest, PictureIsCroppedAroundItsCentreThenReleased)
{
    // Wide and tall sources whose middle part alone is red: a crop keeps only red, a
    // stretch would bring the blue and green ends into the picture area.
    struct Case {
        QSize size;
        bool wide;
    };
    for (const Case& c : {Case{QSize(400, 100), true}, Case{QSize(100, 400), false}}) {
        QImage source(c.size, QImage::Format_ARGB32);
        source.fill(Qt::red);
        QPainter painter(&source);
        if (c.wide) {
            painter.fillRect(0, 0, 100, 100, Qt::blue);
            painter.fillRect(300, 0, 100, 100, Qt::green);
        } else {
            painter.fillRect(0, 0, 100, 150, Qt::blue);
            painter.fillRect(0, 250, 100, 150, Qt::green);
        }
        painter.end();

        DashboardThumbnailBase tile(DashboardThumbnailBase::DEFAULT_THUMBNAIL_SIZE, nullptr);
        tile.SetPixmap(QPixmap::fromImage(source));
        EXPECT_FALSE(tile.IsPixmapLoaded());
        const QImage image = PaintTile(tile);
        for (QPoint p : {QPoint(10, 10), QPoint(167, 10), QPoint(10, 109), QPoint(167, 109), QPoint(88, 60)})
            EXPECT_TRUE(Near(image.pixel(p), Qt::red, 40)) << c.wide << " at " << p.x() << "," << p.y();
    }
}

TEST(ThumbnailBaseTest, NewSizeStretchesTheOldPictureUntilANewOneIsSet)
{
    DashboardThumbnailBase tile(DashboardThumbnailBase::DEFAULT_THUMBNAIL_SIZE, nullptr);
    tile.SetPixmap(Solid(Qt::red));
    const qint64 key = tile.Pixmap().cacheKey();
    tile.SetSizeHint(DashboardThumbnailBase::DEFAULT_THUMBNAIL_SIZE);
    EXPECT_EQ(tile.Pixmap().cacheKey(), key);

    tile.SetSizeHint(QSize(218, 200));
    EXPECT_EQ(tile.SizeHint(), QSize(218, 200));
    EXPECT_EQ(tile.Pixmap().size(), QSize(158, 100));
    const QImage image = PaintTile(tile, QRect(0, 0, 218, 200));
    EXPECT_EQ(BoundsOf(image, [](QRgb p) { return Near(p, Qt::red); }), QRect(10, 10, 198, 140));

    tile.SetPixmap(Solid(Qt::blue));
    EXPECT_EQ(tile.Pixmap().size(), QSize(198, 140));
}

TEST(ThumbnailBaseTest, RibbonPathHasItsNotchAtTheRightEnd)
{
    struct Case {
        QRect ribbon;
        int depth;
        QRect text;
        QPoint tip;
    };
    const Case cases[] = {
        {QRect(10, 10, 63, 30), 0, QRect(10, 10, 48, 30), QPoint(57, 25)},
        {QRect(0, 0, 100, 40), 0, QRect(0, 0, 80, 40), QPoint(79, 20)},
        {QRect(0, 0, 100, 40), 5, QRect(0, 0, 95, 40), QPoint(94, 5)},
    };
    DashboardThumbnailBase tile(DashboardThumbnailBase::DEFAULT_THUMBNAIL_SIZE, nullptr);
    for (const Case& c : cases) {
        QRect text;
        const QPainterPath path = tile.GetRibbonPath(c.ribbon, text, c.depth);
        EXPECT_EQ(text, c.text);
        EXPECT_TRUE(path.contains(QPointF(c.tip.x() - 2, c.tip.y())));
        EXPECT_FALSE(path.contains(QPointF(c.tip.x() + 2, c.tip.y())));
        EXPECT_TRUE(path.contains(QPointF(c.ribbon.left() + 1, c.ribbon.bottom() - 1)));
    }
}

TEST(ThumbnailBaseTest, BannerOfTheBaseFollowsTheSubclassWidth)
{
    const QImage image = PaintTile(BannerTile(63));
    // Left of the notch: banner gradient; inside the notch and past the end: background.
    const QRgb banner = image.pixel(20, 25);
    EXPECT_GT(qBlue(banner), qRed(banner) + 40);
    EXPECT_TRUE(Near(image.pixel(66, 25), QColor(250, 250, 250)));
    EXPECT_TRUE(Near(image.pixel(80, 12), QColor(250, 250, 250)));
    // The white "New" text lies left of the notch.
    const QRect white = BoundsOf(image.copy(0, 0, 178, 45), [](QRgb p) { return qRed(p) > 252 && qBlue(p) > 252 && qGreen(p) > 252; });
    ASSERT_FALSE(white.isNull());
    EXPECT_GE(white.left(), 10);
    EXPECT_LE(white.right(), 57);
}

TEST(ThumbnailBaseTest, HoverDrawsTheUnderlineSixPixelsBelowThePicture)
{
    DashboardThumbnailBase tile(DashboardThumbnailBase::DEFAULT_THUMBNAIL_SIZE, nullptr);
    const QColor underline = Resource::Styles::Instance()->Color3DWidgetHighlightBlue();
    EXPECT_TRUE(Near(PaintTile(tile).pixel(88, 115), Qt::black));
    tile.OnHover(true);
    const QImage image = PaintTile(tile);
    EXPECT_TRUE(Near(image.pixel(88, 115), underline));
    EXPECT_TRUE(Near(image.pixel(88, 119), Qt::black));
    EXPECT_TRUE(Near(image.pixel(88, 111), Qt::black));
}

TEST(ThumbnailBaseTest, BaseTileHasNoTextNoTooltipAndFollowsEnabled)
{
    QFont large = QToolTip::font();
    large.setPixelSize(30);
    QToolTip::setFont(large);
    DashboardThumbnailBase tile(DashboardThumbnailBase::DEFAULT_THUMBNAIL_SIZE, nullptr);
    EXPECT_EQ(QToolTip::font().pixelSize(), 12);
    EXPECT_EQ(tile.Font().pixelSize(), 12);

    EXPECT_TRUE(tile.GetTooltip().isEmpty());
    EXPECT_TRUE(tile.Name().isEmpty());
    EXPECT_FALSE(tile == tile);
    // Only the picture fill is drawn: nothing in the text band.
    const QImage image = PaintTile(tile);
    EXPECT_EQ(BoundsOf(image, [](QRgb p) { return !Near(p, Qt::black); }), QRect(10, 10, 158, 100));

    QMouseEvent move = Mouse(QEvent::MouseMove, QPoint(50, 50));
    EXPECT_TRUE(tile.editorEvent(&move, QStyleOptionViewItem(), QModelIndex()));
    tile.SetEnabled(false);
    EXPECT_FALSE(tile.IsEnabled());
    EXPECT_FALSE(tile.editorEvent(&move, QStyleOptionViewItem(), QModelIndex()));
}

// ---------------------------------------------------------------------------------------------
// Recent-file tile

TEST(RecentThumbnailTest, WithoutPreviewTheDefaultPictureShowsWholeAndCentred)
{
    DashboardThumbnail tile(MRUFile{"/m/a.zvm", false}, QPixmap(), DashboardThumbnailBase::DEFAULT_THUMBNAIL_SIZE, nullptr);
    EXPECT_FALSE(tile.HasPreview());
    const QImage image = PaintTile(tile).copy(10, 10, 158, 100);
    // The default picture (3:2) keeps its proportions: full height, (250, 250, 250) margins
    // at the left and right of the 158 x 100 area.
    const QRect picture = BoundsOf(image, [](QRgb p) { return !Near(p, QColor(250, 250, 250), 8); });
    EXPECT_NEAR(picture.height(), 100, 2);
    EXPECT_NEAR(picture.width(), 150, 3);
    EXPECT_NEAR(picture.center().x(), 79, 3);
    EXPECT_TRUE(Near(image.pixel(0, 50), QColor(250, 250, 250)));
    EXPECT_TRUE(Near(image.pixel(157, 50), QColor(250, 250, 250)));

    tile.SetPixmap(Solid(Qt::green));
    EXPECT_TRUE(tile.HasPreview());
    EXPECT_TRUE(Near(PaintTile(tile).pixel(10, 60), Qt::green));
}

TEST(RecentThumbnailTest, NewFileShowsABanner63PixelsWide)
{
    for (bool isNew : {true, false}) {
        DashboardThumbnail tile(MRUFile{"/m/a.zvm", isNew}, Solid(Qt::green), DashboardThumbnailBase::DEFAULT_THUMBNAIL_SIZE,
                                nullptr);
        const QImage image = PaintTile(tile);
        const QRgb banner = image.pixel(20, 25);
        EXPECT_EQ(!Near(banner, Qt::green, 40), isNew);
        EXPECT_EQ(!Near(image.pixel(68, 12), Qt::green, 40), isNew);
        // Past the banner's end and inside its notch the picture shows.
        EXPECT_TRUE(Near(image.pixel(76, 12), Qt::green, 40));
        EXPECT_TRUE(Near(image.pixel(66, 25), Qt::green, 40));
    }
}

TEST(RecentThumbnailTest, TilesAreEqualByExactPath)
{
    const QSize size = DashboardThumbnailBase::DEFAULT_THUMBNAIL_SIZE;
    DashboardThumbnail a(MRUFile{"/m/a.zvm", false}, QPixmap(), size, nullptr);
    DashboardThumbnail same(MRUFile{"/m/a.zvm", true}, Solid(Qt::red), size, nullptr);
    DashboardThumbnail upper(MRUFile{"/m/A.zvm", false}, QPixmap(), size, nullptr);
    DashboardThumbnailBase base(size, nullptr);
    EXPECT_TRUE(a == same);
    EXPECT_FALSE(a == upper);
    EXPECT_FALSE(a == base);
    EXPECT_EQ(a.Name(), QString("/m/a.zvm"));
}

TEST(RecentThumbnailTest, TooltipShowsTheElidedPathOnlyOverTheDrawnName)
{
    const QString path = "/home/user/" + QString("very-long-folder-name/").repeated(12) + "model.zvm";
    DashboardThumbnail tile(MRUFile{path, false}, Solid(Qt::green), DashboardThumbnailBase::DEFAULT_THUMBNAIL_SIZE, nullptr);
    const QStyleOptionViewItem option;

    // Nothing drawn yet: no name bounds, no tooltip.
    QMouseEvent onName = Mouse(QEvent::MouseMove, QPoint(88, 130));
    EXPECT_FALSE(tile.editorEvent(&onName, option, QModelIndex()));
    EXPECT_TRUE(tile.GetTooltip().isEmpty());

    PaintTile(tile);
    EXPECT_FALSE(tile.editorEvent(&onName, option, QModelIndex()));
    const QString tooltip = tile.GetTooltip();
    EXPECT_TRUE(tooltip.startsWith("/home/user/"));
    EXPECT_TRUE(tooltip.endsWith("model.zvm"));
    EXPECT_LT(tooltip.size(), path.size());
    EXPECT_LE(QFontMetrics(QFont()).horizontalAdvance(tooltip), 405);

    // A double-click is not a routed event; a move over the picture leaves the name.
    QMouseEvent onPicture = Mouse(QEvent::MouseMove, QPoint(88, 50));
    QMouseEvent doubleClick = Mouse(QEvent::MouseButtonDblClick, QPoint(88, 50));
    EXPECT_FALSE(tile.editorEvent(&doubleClick, option, QModelIndex()));
    EXPECT_EQ(tile.GetTooltip(), tooltip);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event = Mouse(type, QPoint(88, 130));
        EXPECT_FALSE(tile.editorEvent(&event, option, QModelIndex()));
    }
    EXPECT_FALSE(tile.editorEvent(&onPicture, option, QModelIndex()));
    EXPECT_TRUE(tile.GetTooltip().isEmpty());
}

TEST(RecentThumbnailTest, FileNameIsDrawnInsideNinetyPercentOfTheTextBand)
{
    DashboardThumbnail tile(MRUFile{"/m/" + QString("a-rather-long-file-name-").repeated(6) + ".zvm", false}, Solid(Qt::green),
                            DashboardThumbnailBase::DEFAULT_THUMBNAIL_SIZE, nullptr);
    const QImage image = PaintTile(tile, kDefaultCell, Qt::white);
    const QRect text = BoundsOf(image.copy(0, 110, 178, 40), [](QRgb p) { return !Near(p, Qt::white, 30); });
    ASSERT_FALSE(text.isNull());
    // 158 px band: at most 142 px of text, centred.
    EXPECT_LE(text.width(), 143);
    EXPECT_GE(text.left(), 10 + 7);
    EXPECT_LE(text.right(), 167 - 7);
}

// ---------------------------------------------------------------------------------------------
// List models

TEST(ThumbnailListModelTest, NullRowIsCountedButHasNoDataAndNoHover)
{
    DashboardListModel model;
    QSharedPointer<DashboardThumbnailBase> out;
    EXPECT_TRUE(model.AddThumbnail(nullptr, out));
    EXPECT_TRUE(out.isNull());
    DashboardThumbnail* tile = new DashboardThumbnail(MRUFile{"/m/a.zvm", false}, QPixmap(), QSize(178, 160), nullptr);
    QSharedPointer<DashboardThumbnailBase> kept;
    model.AddThumbnail(tile, kept);
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.rowCount(model.index(0)), 0);
    EXPECT_FALSE(model.data(model.index(0), Qt::DisplayRole).isValid());
    EXPECT_FALSE(model.data(model.index(5), Qt::DisplayRole).isValid());
    EXPECT_EQ(model.data(model.index(1), Qt::DisplayRole).value<QSharedPointer<DashboardThumbnailBase>>(), kept);
    const QVariant tooltip = model.data(model.index(1), Qt::ToolTipRole);
    EXPECT_TRUE(tooltip.isValid());
    EXPECT_EQ(tooltip.userType(), int(QMetaType::QString));
    EXPECT_FALSE(model.data(model.index(1), Qt::DecorationRole).isValid());
    EXPECT_TRUE(model.Hover(tile, true));
}

TEST(ThumbnailListModelTest, HoverMatchesByPathAndAlwaysNotifies)
{
    DashboardListModel model;
    QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);
    EXPECT_FALSE(model.Hover(nullptr, true));
    EXPECT_FALSE(model.Hover(nullptr, false));
    EXPECT_EQ(layout.count(), 2);

    QSharedPointer<DashboardThumbnailBase> a1, a2, b;
    model.AddThumbnail(new DashboardThumbnail(MRUFile{"/m/a.zvm", false}, Solid(Qt::red), QSize(178, 160), nullptr), a1);
    model.AddThumbnail(new DashboardThumbnail(MRUFile{"/m/b.zvm", false}, Solid(Qt::red), QSize(178, 160), nullptr), b);
    model.AddThumbnail(new DashboardThumbnail(MRUFile{"/m/a.zvm", false}, Solid(Qt::red), QSize(178, 160), nullptr), a2);
    const auto hovered = [](const QSharedPointer<DashboardThumbnailBase>& tile) {
        return !Near(PaintTile(*tile).pixel(88, 115), Qt::black);
    };
    EXPECT_TRUE(model.Hover(a1.data(), true));
    EXPECT_TRUE(hovered(a1));
    EXPECT_TRUE(hovered(a2));
    EXPECT_FALSE(hovered(b));
    EXPECT_FALSE(model.Hover(a1.data(), false));
    EXPECT_FALSE(hovered(a1));
    model.Hover(b.data(), true);
    model.Hover(nullptr, true);
    EXPECT_FALSE(hovered(b));
}

TEST(ThumbnailListModelTest, InsertAndMoveClampOrIgnorePositions)
{
    DashboardListModel model;
    const auto make = [](const char* path) {
        return new DashboardThumbnail(MRUFile{path, false}, QPixmap(), QSize(178, 160), nullptr);
    };
    QSharedPointer<DashboardThumbnailBase> a, b, c, d;
    model.InsertThumbnail(0, make("/a"), a);
    model.InsertThumbnail(99, make("/b"), b);
    model.InsertThumbnail(-5, make("/c"), c);
    const auto order = [&model] {
        QStringList paths;
        for (int row = 0; row < model.rowCount(); ++row)
            paths << model.data(model.index(row), Qt::DisplayRole).value<QSharedPointer<DashboardThumbnailBase>>()->Name();
        return paths.join(",");
    };
    EXPECT_EQ(order(), QString("/c,/a,/b"));

    QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);
    model.MoveThumbnail(0, c);
    model.MoveThumbnail(3, c);
    model.MoveThumbnail(-1, c);
    QSharedPointer<DashboardThumbnailBase> stranger(make("/c"));
    model.MoveThumbnail(1, stranger);
    EXPECT_EQ(layout.count(), 0);
    model.MoveThumbnail(2, c);
    EXPECT_EQ(order(), QString("/a,/b,/c"));
    EXPECT_EQ(layout.count(), 1);
}

TEST(ThumbnailListModelTest, RemovalsNotifyAsTheirKindAsks)
{
    DashboardListModel model;
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);
    model.ClearThumbnailList();
    EXPECT_EQ(removed.count() + layout.count(), 0);

    QSharedPointer<DashboardThumbnailBase> a, b;
    model.AddThumbnail(new DashboardThumbnail(MRUFile{"/m/a.zvm", false}, QPixmap(), QSize(178, 160), nullptr), a);
    model.AddThumbnail(new DashboardThumbnail(MRUFile{"/m/b.zvm", false}, QPixmap(), QSize(178, 160), nullptr), b);
    layout.clear();
    model.RemoveAll();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(removed.count(), 0);
    EXPECT_EQ(layout.count(), 1);

    model.AddThumbnail(new DashboardThumbnail(MRUFile{"/m/a.zvm", false}, QPixmap(), QSize(178, 160), nullptr), a);
    model.AddThumbnail(new DashboardThumbnail(MRUFile{"/m/b.zvm", false}, QPixmap(), QSize(178, 160), nullptr), b);
    layout.clear();
    model.ClearThumbnailList();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(layout.count(), 0);
}

TEST(ThumbnailListModelTest, RemovingARecentTileReportsItsPathAfterTheRowIsGone)
{
    DashboardListModel model;
    QSharedPointer<DashboardThumbnailBase> a, b;
    model.AddThumbnail(new DashboardThumbnail(MRUFile{"/m/a.zvm", false}, QPixmap(), QSize(178, 160), nullptr), a);
    model.AddThumbnail(new DashboardThumbnail(MRUFile{"/m/b.zvm", false}, QPixmap(), QSize(178, 160), nullptr), b);
    QStringList reports;
    QObject::connect(&model, &DashboardListModelBase::ThumbnailRemoved, [&](const QString& path) {
        reports << QString("%1 rows=%2").arg(path).arg(model.rowCount());
    });
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);

    // A different tile of the same path matches by its own comparison.
    DashboardThumbnail probe(MRUFile{"/m/b.zvm", false}, QPixmap(), QSize(178, 160), nullptr);
    model.RemoveThumbnail(&probe);
    DashboardThumbnail absent(MRUFile{"/m/c.zvm", false}, QPixmap(), QSize(178, 160), nullptr);
    model.RemoveThumbnail(&absent);
    EXPECT_EQ(reports, QStringList{"/m/b.zvm rows=1"});
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.at(0).at(1).toInt(), 1);
}

TEST(ThumbnailListModelTest, FindThumbnailComparesPathsExactly)
{
    DashboardListModel model;
    QSharedPointer<DashboardThumbnailBase> a, out;
    model.AddThumbnail(new DashboardThumbnail(MRUFile{"/m/a.zvm", false}, QPixmap(), QSize(178, 160), nullptr), a);
    EXPECT_TRUE(model.FindThumbnail("/m/a.zvm", out));
    EXPECT_EQ(out, a);
    QSharedPointer<DashboardThumbnailBase> untouched;
    for (const char* path : {"/m/A.zvm", "m/a.zvm", "/m/./a.zvm", ""})
        EXPECT_FALSE(model.FindThumbnail(path, untouched)) << path;
    EXPECT_TRUE(untouched.isNull());
    EXPECT_EQ(DashboardListModel::ToPointer(a)->Uri(), QString("/m/a.zvm"));
    QSharedPointer<DashboardThumbnailBase> base(new DashboardThumbnailBase(QSize(178, 160), nullptr));
    EXPECT_EQ(DashboardListModel::ToPointer(base), nullptr);
    EXPECT_EQ(DashboardListModelBase::ToPointer(base), base.data());
}

TEST(ThumbnailListModelTest, ThumbnailSizeReachesEveryTile)
{
    DashboardListModel model;
    QSharedPointer<DashboardThumbnailBase> a, b;
    model.AddThumbnail(new DashboardThumbnail(MRUFile{"/m/a.zvm", false}, QPixmap(), QSize(178, 160), nullptr), a);
    model.AddThumbnail(new DashboardThumbnail(MRUFile{"/m/b.zvm", false}, QPixmap(), QSize(178, 160), nullptr), b);
    QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);
    model.SetThumbnailSize(QSize(120, 110));
    EXPECT_EQ(a->SizeHint(), QSize(120, 110));
    EXPECT_EQ(b->SizeHint(), QSize(120, 110));
    EXPECT_EQ(layout.count(), 1);
}

TEST(ThumbnailListModelTest, BrowseTileGoesFirstSilently)
{
    DashboardListModel model;
    QSharedPointer<DashboardThumbnailBase> a;
    model.AddThumbnail(new DashboardThumbnail(MRUFile{"/m/a.zvm", false}, QPixmap(), QSize(178, 160), nullptr), a);
    QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    model.AddBrowseThumbnail();
    EXPECT_EQ(layout.count() + inserted.count(), 0);
    ASSERT_EQ(model.rowCount(), 2);
    auto browse = DashboardListModel::ToPointer(
        model.data(model.index(0), Qt::DisplayRole).value<QSharedPointer<DashboardThumbnailBase>>());
    ASSERT_NE(browse, nullptr);
    EXPECT_TRUE(browse->IsBrowse());

    // The picture area is the blue browse button; no tooltip over the name.
    const QImage image = PaintTile(*browse, kDefaultCell, Qt::white);
    const QColor blue = Resource::Styles::Instance()->Color3DWidgetBlue();
    const QColor over(255 + (blue.red() - 255) * blue.alphaF(), 255 + (blue.green() - 255) * blue.alphaF(),
                      255 + (blue.blue() - 255) * blue.alphaF());
    EXPECT_TRUE(Near(image.pixel(12, 12), over, 4));
    QMouseEvent onName = Mouse(QEvent::MouseMove, QPoint(88, 130));
    browse->editorEvent(&onName, QStyleOptionViewItem(), QModelIndex());
    EXPECT_TRUE(browse->GetTooltip().isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Controls and painters

TEST(ThumbnailControlTest, ControlsArePlacedByPositionMarginAndOffset)
{
    const QRect area(10, 10, 158, 100); // (10, 10) to (167, 109)
    struct Case {
        EThumbnailButtonPos position;
        QSize size;
        QPoint offset;
        QRect expected;
    };
    const Case cases[] = {
        {ThumbnailButtonPosCenter, QSize(48, 48), QPoint(), QRect(64, 35, 48, 48)},
        {ThumbnailButtonPosTopRight, QSize(20, 20), QPoint(), QRect(QPoint(142, 15), QPoint(161, 34))},
        {ThumbnailButtonPosTopLeft, QSize(20, 20), QPoint(), QRect(15, 15, 20, 20)},
        {ThumbnailButtonPosTopLeftAlternate, QSize(20, 20), QPoint(), QRect(15, 15, 20, 20)},
        {ThumbnailButtonPosTopCenter, QSize(20, 20), QPoint(), QRect(78, 15, 20, 20)},
        {ThumbnailButtonPosMiddleRight, QSize(20, 20), QPoint(), QRect(142, 49, 20, 20)},
        {ThumbnailButtonPosBottomRight, QSize(20, 20), QPoint(), QRect(QPoint(142, 84), QPoint(161, 103))},
        {ThumbnailButtonPosBottomCenter, QSize(20, 20), QPoint(), QRect(78, 84, 20, 20)},
        {ThumbnailButtonPosBottomLeft, QSize(20, 20), QPoint(), QRect(15, 84, 20, 20)},
        {ThumbnailButtonPosMiddleLeft, QSize(20, 20), QPoint(), QRect(15, 49, 20, 20)},
        {ThumbnailButtonPosTopRight, QSize(20, 20), QPoint(3, -2), QRect(145, 13, 20, 20)},
    };
    for (const Case& c : cases) {
        SThumbnailActionButton button(ThumbnailActionDelete, QPixmap(), QPixmap(), c.size, c.position, QString(), false,
                                      false, c.offset, false, 5);
        button.OnThumbnailGeometryCalcButtonPos(area);
        EXPECT_EQ(button.geometry, c.expected) << int(c.position);
    }
    // A right or bottom aligned control leaves 6 px to the area's edge, a left or top one 5.
    SThumbnailActionButton corner(ThumbnailActionDelete, QPixmap(), QPixmap(), QSize(20, 20), ThumbnailButtonPosBottomRight,
                                  QString(), false, false, QPoint(), false, 5);
    corner.OnThumbnailGeometryCalcButtonPos(area);
    EXPECT_EQ(area.right() - corner.geometry.right(), 6);
    EXPECT_EQ(area.bottom() - corner.geometry.bottom(), 6);
}

namespace {

std::unique_ptr<SThumbnailActionButton> Button(EThumbnailAction action, QRect geometry, const char* tooltip,
                                               bool alwaysShown = false, bool displayOnly = false)
{
    auto button = std::make_unique<SThumbnailActionButton>(action, Solid(Qt::red, QSize(8, 8)), QPixmap(), geometry.size(),
                                                           ThumbnailButtonPosCenter, tooltip, alwaysShown, displayOnly,
                                                           QPoint(), false, 5);
    button->geometry = geometry;
    button->visible = true;
    return button;
}

} // namespace

TEST(ThumbnailControlTest, ButtonPainterHitTestsHoversAndClicks)
{
    auto pause = Button(ThumbnailActionPause, QRect(0, 0, 20, 20), "pause");
    auto badge = Button(ThumbnailActionNewlyAdded, QRect(30, 0, 20, 20), "badge", false, true);
    auto later = Button(ThumbnailActionDelete, QRect(0, 0, 20, 20), "later");
    QList<SThumbnailActionButton*> buttons{pause.get(), badge.get(), later.get()};
    DashboardButtonPainter painter;

    struct Step {
        QEvent::Type type;
        QPoint position;
        EThumbnailAction action;
        const char* tooltip;
        bool pauseHovered;
        bool badgeHovered;
        bool laterHovered;
    };
    const Step steps[] = {
        {QEvent::MouseMove, QPoint(5, 5), ThumbnailActionNone, "later", true, false, true},
        // Neither control is always shown: a double-click changes nothing.
        {QEvent::MouseButtonDblClick, QPoint(35, 5), ThumbnailActionNone, "", true, false, true},
        // A badge shows its tooltip, yet a release over it yields no action.
        {QEvent::MouseButtonRelease, QPoint(35, 5), ThumbnailActionNone, "badge", false, true, false},
        // A release on the right or bottom edge clicks; the scan stops at the first click.
        {QEvent::MouseButtonRelease, QPoint(19, 19), ThumbnailActionPause, "pause", true, true, false},
        {QEvent::MouseMove, QPoint(60, 5), ThumbnailActionNone, "", false, false, false},
    };
    for (const Step& step : steps) {
        QString tooltip;
        EThumbnailAction action = ThumbnailActionNone;
        QMouseEvent event = Mouse(step.type, step.position);
        EXPECT_TRUE(painter.editorEvent(&event, buttons, tooltip, action));
        EXPECT_EQ(action, step.action) << step.position.x();
        EXPECT_EQ(tooltip, QString(step.tooltip)) << step.position.x();
        EXPECT_EQ(pause->hovered, step.pauseHovered) << step.position.x();
        EXPECT_EQ(badge->hovered, step.badgeHovered) << step.position.x();
        EXPECT_EQ(later->hovered, step.laterHovered) << step.position.x();
    }

    // Invisible controls never take part; always-shown ones also for other events.
    pause->visible = false;
    later->alwaysShown = true;
    QString tooltip;
    EThumbnailAction action = ThumbnailActionNone;
    QMouseEvent doubleClick = Mouse(QEvent::MouseButtonDblClick, QPoint(5, 5));
    painter.editorEvent(&doubleClick, buttons, tooltip, action);
    EXPECT_EQ(tooltip, QString("later"));
    EXPECT_FALSE(pause->hovered);
}

TEST(ThumbnailControlTest, ButtonsAndCheckBoxesDrawByVisibilityHoverAndState)
{
    auto always = Button(ThumbnailActionResume, QRect(0, 0, 10, 10), "", true);
    auto onHover = Button(ThumbnailActionPause, QRect(20, 0, 10, 10), "");
    auto hidden = Button(ThumbnailActionDelete, QRect(40, 0, 10, 10), "", true);
    hidden->visible = false;
    SThumbnailCheckBox box(ThumbnailActionSelect, Solid(Qt::green, QSize(4, 4)), Solid(Qt::blue, QSize(4, 4)), QSize(10, 10),
                           ThumbnailButtonPosCenter, QString(), true, false, QPoint(), false, 5);
    box.geometry = QRect(60, 0, 10, 10);
    box.visible = true;

    for (bool thumbnailHovered : {false, true}) {
        for (bool checked : {false, true}) {
            box.checked = checked;
            QImage image(80, 10, QImage::Format_ARGB32);
            image.fill(Qt::black);
            QPainter painter(&image);
            DashboardButtonPainter().paint(&painter, {always.get(), onHover.get(), hidden.get()}, thumbnailHovered);
            DashboardCheckboxPainter().paint(&painter, {&box}, thumbnailHovered);
            painter.end();
            EXPECT_TRUE(Near(image.pixel(5, 5), Qt::red));
            EXPECT_EQ(Near(image.pixel(25, 5), Qt::red), thumbnailHovered);
            EXPECT_TRUE(Near(image.pixel(45, 5), Qt::black));
            EXPECT_TRUE(Near(image.pixel(65, 5), checked ? Qt::green : Qt::blue));
        }
    }

    // A check box is clicked whatever its state.
    QList<SThumbnailCheckBox*> boxes{&box};
    for (bool checked : {false, true}) {
        box.checked = checked;
        QString tooltip;
        EThumbnailAction action = ThumbnailActionNone;
        QMouseEvent release = Mouse(QEvent::MouseButtonRelease, QPoint(65, 5));
        EXPECT_TRUE(DashboardCheckboxPainter().editorEvent(&release, boxes, tooltip, action));
        EXPECT_EQ(action, ThumbnailActionSelect);
    }
}

namespace {

// Painted over white: dark 180/255 black gives 75, light 100/255 gives 155, clear 255.
QImage PaintProgress(int percent, ENimbraTaskStatus status, QRect area = QRect(10, 10, 158, 100))
{
    QImage image(200, 140, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    DashboardProgressBarPainter().paint(&painter, area, QRect(area.left(), area.bottom() - 33, area.width(), 33), percent,
                                        status);
    painter.end();
    return image;
}

int Grey(const QImage& image, int x, int y)
{
    return qRed(image.pixel(x, y));
}

} // namespace

TEST(ProgressBarPainterTest, UploadAndDownloadFillFromOppositeEnds)
{
    struct Case {
        ENimbraTaskStatus status;
        int percent;
        int topGrey;
        int bottomGrey;
        int lineRow; // -1: the line falls outside the area
    };
    const Case cases[] = {
        {TaskStatusUploading, 0, 75, 75, 109},
        {TaskStatusUploading, 100, 155, 155, -1},
        {TaskStatusUploading, 50, 75, 155, 59},
        {TaskStatusDownloading, 50, 155, 75, 59},
        {TaskStatusDownloading, 100, 155, 155, 109},
    };
    for (const Case& c : cases) {
        const QImage image = PaintProgress(c.percent, c.status);
        EXPECT_NEAR(Grey(image, 15, 12), c.topGrey, 2) << c.status << " " << c.percent;
        EXPECT_NEAR(Grey(image, 15, 107), c.bottomGrey, 2) << c.status << " " << c.percent;
        // Nothing outside the area.
        EXPECT_EQ(Grey(image, 15, 9), 255);
        EXPECT_EQ(Grey(image, 15, 110), 255);
        if (c.lineRow >= 0) {
            const int row = Grey(image, 15, c.lineRow);
            EXPECT_NE(row, Grey(image, 15, c.lineRow == 109 ? 108 : c.lineRow - 2)) << c.status << " " << c.percent;
        }
    }
}

TEST(ProgressBarPainterTest, ProcessingSweepsClockwiseFromTwelve)
{
    // 0 %: all light, a line straight up from the centre (88, 59).
    QImage image = PaintProgress(0, TaskStatusProcessing);
    EXPECT_NEAR(Grey(image, 15, 12), 155, 2);
    EXPECT_NEAR(Grey(image, 160, 100), 155, 2);
    EXPECT_LT(Grey(image, 88, 20), Grey(image, 80, 20));
    // 100 %: all clear, with the same line.
    image = PaintProgress(100, TaskStatusProcessing);
    EXPECT_EQ(Grey(image, 15, 12), 255);
    EXPECT_EQ(Grey(image, 160, 100), 255);
    EXPECT_LT(Grey(image, 88, 20), 255);
    // 25 %: the upper right quarter is clear, the rest light.
    image = PaintProgress(25, TaskStatusProcessing);
    EXPECT_EQ(Grey(image, 150, 20), 255);
    EXPECT_NEAR(Grey(image, 20, 20), 155, 2);
    EXPECT_NEAR(Grey(image, 150, 100), 155, 2);
}

TEST(ProgressBarPainterTest, LabelShowsThePercentAndOtherStatusesDrawNothing)
{
    // Downloads, so that the fill boundary stays out of the label area (rows 76 to 109).
    const auto labelOf = [](int percent) {
        const QImage image = PaintProgress(percent, TaskStatusDownloading).copy(10, 76, 158, 34);
        const int background = qRed(image.pixel(2, 2));
        return BoundsOf(image, [&](QRgb p) { return std::abs(qRed(p) - background) > 3; });
    };
    const QRect label = labelOf(42);
    ASSERT_FALSE(label.isNull());
    EXPECT_NEAR(label.center().x(), 79, 4);
    EXPECT_NEAR(label.center().y(), 16, 4);
    EXPECT_LT(label.width(), 60);
    // The text itself: "42%" is wider than "4%".
    const QRect single = labelOf(4);
    ASSERT_FALSE(single.isNull());
    EXPECT_GT(label.width(), single.width());
    EXPECT_NEAR(single.center().x(), 79, 4);

    for (ENimbraTaskStatus status : {TaskStatusReady, TaskStatusFailed, TaskStatusInvalid}) {
        const QImage none = PaintProgress(42, status);
        EXPECT_TRUE(BoundsOf(none, [](QRgb p) { return qRed(p) != 255; }).isNull()) << status;
    }
    QMouseEvent move = Mouse(QEvent::MouseMove, QPoint(1, 1));
    EXPECT_FALSE(DashboardProgressBarPainter().editorEvent(&move, QStyleOptionViewItem()));
}
