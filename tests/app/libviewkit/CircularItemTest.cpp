#include "app/libviewkit/circularitem.h"
#include "app/libviewkit/circularitem_p.h"

#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QTemporaryDir>
#include <QtMath>

#include <gtest/gtest.h>

using namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit;

namespace {

QPointF At(const CircularItem& item, double radius, double degrees)
{
    const QPointF c = item.OuterRect().center();
    const double r = qDegreesToRadians(degrees);
    return c + QPointF(radius * std::cos(r), -radius * std::sin(r));
}

QImage Picture(CircularItem& item)
{
    item.SetShadow(false, 0, QPointF(), 0, QColor());
    return item.grab().toImage();
}

bool Filled(const QImage& image, QPointF p)
{
    return image.pixelColor(p.toPoint()).alpha() > 200;
}

} // namespace

TEST(CircularItem, Geometry)
{
    struct Case
    {
        int width;
        bool ring;
        double outer;
        double inner;
        double raise;
        double centreX;
    };
    const Case cases[] = {
        {100, true, 44.1, 34.65, 1.575, 49},
        {100, false, 44.1, 32.85, 0.7875, 49},
        {101, true, 0.98 * 45.45, 0.77 * 45.45, 0.035 * 45.45, 50},
        {50, true, 0.98 * 21, 0.77 * 21, 0.035 * 21, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        CircularItem item(c.ring, QString());
        item.resize(c.width, c.width);
        item.show();
        EXPECT_NEAR(item.OuterRect().width() / 2, c.outer, 1e-9);
        EXPECT_NEAR(item.InnerRect().width() / 2, c.inner, 1e-9);
        EXPECT_NEAR(-item.RaiseOffset().y(), c.raise, 1e-9);
        EXPECT_DOUBLE_EQ(item.OuterRect().center().x(), c.centreX);
        EXPECT_NEAR(item.MaxTextRect().width(), 0.9 * 2 * c.inner, 1e-9);
    }
}

TEST(CircularItem, DefaultsAndCriticalParams)
{
    CircularItem item(true, QStringLiteral("Label"));
    EXPECT_EQ(item.Text(), QStringLiteral("Label"));
    EXPECT_EQ(item.BackColor(), QColor(242, 242, 242));
    EXPECT_EQ(item.BorderColor(), QColor(Qt::darkGray));
    EXPECT_DOUBLE_EQ(item.CurrentSizeRatio(), 0.9);
    ASSERT_NE(item.GetShadow(), nullptr);
    EXPECT_EQ(item.GetShadow()->color(), QColor(63, 63, 63, 255));
    EXPECT_EQ(item.GetShadow()->offset(), QPointF(3, 3));

    item.SetBackColor(Qt::red);
    item.SetCriticalParams(0.5, 30, 60);
    EXPECT_DOUBLE_EQ(item.CurrentSizeRatio(), 0.5);
    EXPECT_DOUBLE_EQ(item.CurrentAngle(), 30);
    EXPECT_DOUBLE_EQ(item.CurrentSpanAngle(), 60);
    EXPECT_EQ(item.CurrentBackColor(), QColor(Qt::red));

    // Current radii take effect at the next geometry computation only.
    item.resize(100, 100);
        item.show();
    const double inner = item.InnerRect().width();
    item.SetCurrentInnerRadiusRatio(0.3);
    EXPECT_DOUBLE_EQ(item.InnerRect().width(), inner);
    item.SetCurrentSizeRatio(0.5);
    EXPECT_NEAR(item.InnerRect().width(), (0.3 + 0.02) * 25 * 2, 1e-9);
}

TEST(CircularItem, PaintsTheSectorAtItsAngles)
{
    CircularItem item(true, QString());
    item.resize(100, 100);
        item.show();
    item.SetShowBorder(false);
    const double mid = (item.OuterRect().width() + item.InnerRect().width()) / 4;
    QImage image = Picture(item);
    // Span 90 from 0: the upper right quadrant, pushed outward.
    EXPECT_TRUE(Filled(image, At(item, mid, 45)));
    EXPECT_FALSE(Filled(image, At(item, mid, 135)));
    EXPECT_FALSE(Filled(image, At(item, mid, -45)));
    EXPECT_FALSE(Filled(image, At(item, 5, 45)));
    EXPECT_EQ(image.pixelColor(At(item, mid, 45).toPoint()), QColor(242, 242, 242));

    item.SetCurrentAngle(180);
    image = Picture(item);
    EXPECT_TRUE(Filled(image, At(item, mid, 225)));
    EXPECT_FALSE(Filled(image, At(item, mid, 45)));

    // A whole ring is not pushed: symmetric about the centre.
    item.SetCriticalParams(0.9, 0, 360);
    // Critical parameters reach the paths at the next geometry computation.
    item.SetCurrentSizeRatio(0.9);
    image = Picture(item);
    for (double a : {0.0, 90.0, 180.0, 270.0})
        EXPECT_TRUE(Filled(image, At(item, mid, a)));
    EXPECT_FALSE(Filled(image, At(item, 5, 0)));

    // Disabled: alpha 50 painted, the colour itself kept.
    item.setEnabled(false);
    image = Picture(item);
    EXPECT_EQ(image.pixelColor(At(item, mid, 0).toPoint()).alpha(), 50);
    EXPECT_EQ(item.CurrentBackColor().alpha(), 255);

    item.setEnabled(true);
    item.SetCurrentSizeRatio(0);
    image = Picture(item);
    for (int y = 0; y < image.height(); y += 5)
        for (int x = 0; x < image.width(); x += 5)
            ASSERT_EQ(image.pixelColor(x, y).alpha(), 0);
}

TEST(CircularItem, PieAndDisc)
{
    CircularItem pie(false, QString());
    pie.resize(100, 100);
        pie.show();
    const double r = pie.InnerRect().width() / 2;
    QImage image = Picture(pie);
    EXPECT_TRUE(Filled(image, At(pie, r * 0.5, 45)));
    EXPECT_FALSE(Filled(image, At(pie, r * 0.5, 200)));
    pie.SetCriticalParams(0.9, 0, 360);
    pie.SetCurrentSizeRatio(0.9);
    image = Picture(pie);
    EXPECT_TRUE(Filled(image, At(pie, r * 0.5, 200)));
    EXPECT_TRUE(Filled(image, pie.OuterRect().center()));
}

TEST(CircularItem, TextPathAndCharacterTables)
{
    CircularItem item(true, QStringLiteral("abc"));
    item.resize(100, 100);
        item.show();
    const QPainterPath path = item.TextPath();
    const double u = (item.InnerRect().width() + item.OuterRect().width()) / 2;
    // Left to right across the top of the un-turned item: from 135 to 45 degrees.
    const QPointF start = path.pointAtPercent(0), end = path.pointAtPercent(1);
    const QPointF expectStart = At(item, u / 2, 135), expectEnd = At(item, u / 2, 45);
    EXPECT_NEAR(start.x(), expectStart.x(), 0.01);
    EXPECT_NEAR(start.y(), expectStart.y(), 0.01);
    EXPECT_NEAR(end.x(), expectEnd.x(), 0.01);
    EXPECT_NEAR(path.length(), M_PI * u / 4, 0.1);

    // The text is painted along the arc: some pixels in the text colour above the centre.
    item.SetShowBorder(false);
    item.SetBackColor(Qt::white);
    item.SetCriticalParams(0.9, 45, 90);
    item.SetText(QStringLiteral("MMMM"));
    item.resize(100, 100);
        item.show();
    const QImage image = Picture(item);
    int dark = 0;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x)
            dark += image.pixelColor(x, y).alpha() > 200 && image.pixelColor(x, y).red() < 100;
    EXPECT_GT(dark, 10);
}

TEST(CircularItem, ImageShowsOnlyWithOpacity)
{
    QTemporaryDir dir;
    QImage source(10, 10, QImage::Format_ARGB32);
    source.fill(Qt::red);
    const QString file = dir.filePath(QStringLiteral("red.png"));
    ASSERT_TRUE(source.save(file));

    CircularItem item(true, QString());
    item.resize(100, 100);
        item.show();
    item.SetShowBorder(false);
    item.SetBackColor(QColor(0, 0, 0, 0));
    item.SetCriticalParams(0.9, 0, 90);
    item.SetImage(file);
    item.SetUseImageAsText(true);
    const QPoint centre = item.OuterRect().center().toPoint();
    EXPECT_EQ(Picture(item).pixelColor(centre).alpha(), 0);
    item.SetImageOpacity(1.0);
    EXPECT_EQ(Picture(item).pixelColor(centre), QColor(Qt::red));
    // Unreadable files give empty images that draw nothing.
    item.SetImage(dir.filePath(QStringLiteral("missing.png")));
    EXPECT_EQ(Picture(item).pixelColor(centre).alpha(), 0);
}

TEST(CircularItem, CharacterTablesFollowTheLastFont)
{
    CircularItem small(true, QString());
    ASSERT_EQ(mCharLengths.size(), 95);
    ASSERT_EQ(mCharBounds.size(), 95);
    const int narrow = mCharLengths.value('W');
    QFont large = small.Font();
    large.setPixelSize(40);
    CircularItem big(true, QString());
    big.SetFont(large);
    EXPECT_GT(mCharLengths.value('W'), narrow);
    // The other item's reset brings its own font back for both.
    CircularItem again(true, QString());
    EXPECT_EQ(mCharLengths.value('W'), narrow);
    EXPECT_FALSE(mCharLengths.contains(char(31)));
    EXPECT_FALSE(mCharLengths.contains(char(127)));
}
