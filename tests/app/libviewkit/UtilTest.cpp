#include "app/libviewkit/util.h"

#include "mainwindow.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>

using namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit;

TEST(ViewKitUtil, CalcFontGrowsToTheLargestStrictlyFittingSize)
{
    QFont font(QStringLiteral("Lato"));
    font.setPixelSize(10);
    const QRectF room(0, 0, 300, 80);
    const QRectF measure = Util::CalcFont(room, QStringLiteral("Splitter"), font);
    const QRect at = QFontMetrics(font).boundingRect(QStringLiteral("Splitter"));
    EXPECT_EQ(measure, QRectF(at));
    EXPECT_LT(measure.width(), room.width());
    EXPECT_LT(measure.height(), room.height());
    QFont bigger = font;
    bigger.setPixelSize(font.pixelSize() + 1);
    const QRect next = QFontMetrics(bigger).boundingRect(QStringLiteral("Splitter"));
    EXPECT_FALSE(room.width() > next.width() && room.height() > next.height());
}

TEST(ViewKitUtil, CalcFontShrinksToOnePixelAndLeavesEmptyTextAlone)
{
    QFont font(QStringLiteral("Lato"));
    font.setPixelSize(20);
    Util::CalcFont(QRectF(0, 0, 1, 1), QStringLiteral("Wide text"), font);
    EXPECT_EQ(font.pixelSize(), 1);

    QFont untouched(QStringLiteral("Lato"));
    untouched.setPixelSize(17);
    EXPECT_EQ(Util::CalcFont(QRectF(0, 0, 100, 100), QString(), untouched), QRectF(0, 0, 0, 0));
    EXPECT_EQ(untouched.pixelSize(), 17);
}

TEST(ViewKitUtil, AnimationOwnership)
{
    EXPECT_EQ(Util::CreatePropertyAnimation(nullptr, "windowOpacity", 100), nullptr);
    EXPECT_EQ(Util::CreatePropertyAnimation<double>(nullptr, "windowOpacity", 0.0, 1.0, 100), nullptr);
    QWidget w;
    QPropertyAnimation* owned = Util::CreatePropertyAnimation(&w, "windowOpacity", 120, QEasingCurve::InOutQuad);
    ASSERT_NE(owned, nullptr);
    EXPECT_EQ(owned->parent(), &w);
    EXPECT_EQ(owned->duration(), 120);
    EXPECT_EQ(owned->easingCurve().type(), QEasingCurve::InOutQuad);
    std::unique_ptr<QPropertyAnimation> free(
        Util::CreatePropertyAnimation<double>(&w, "windowOpacity", 0.2, 0.7, 80));
    ASSERT_TRUE(free);
    EXPECT_EQ(free->parent(), nullptr);
    EXPECT_FALSE(free->startValue().isValid());
    EXPECT_DOUBLE_EQ(free->endValue().toDouble(), 0.7);
    EXPECT_EQ(free->targetObject(), &w);
}

TEST(ViewKitUtil, RectangleLineIntersections)
{
    QList<QPointF> points{QPointF(9, 9)};
    EXPECT_FALSE(Util::Intersects(QRectF(0, 0, 10, 10), QLineF(20, 0, 20, 10), points));
    EXPECT_TRUE(points.isEmpty());
    EXPECT_TRUE(Util::Intersects(QRectF(0, 0, 10, 10), QLineF(-5, -5, 15, 15), points));
    EXPECT_EQ(points.size(), 4); // each corner from both of its edges
    EXPECT_EQ(points.count(QPointF(0, 0)), 2);
    EXPECT_EQ(points.count(QPointF(10, 10)), 2);
}

TEST(ViewKitUtil, PolygonAreaAndCentroid)
{
    const QPolygonF ccw(QVector<QPointF>{QPointF(0, 0), QPointF(1, 0), QPointF(1, 1), QPointF(0, 1)});
    QPolygonF cw = ccw;
    std::reverse(cw.begin(), cw.end());
    EXPECT_DOUBLE_EQ(Util::GetPolygonArea(ccw), 1.0);
    EXPECT_DOUBLE_EQ(Util::GetPolygonArea(cw), -1.0);
    EXPECT_EQ(Util::GetPolygonCentroid(ccw), QPointF(0.5, 0.5));
    EXPECT_EQ(Util::GetPolygonCentroid(cw), QPointF(0.5, 0.5));
    QPolygonF closed = ccw;
    closed << QPointF(1e-13, 0);
    EXPECT_NEAR(Util::GetPolygonArea(closed), 1.0, 1e-9);
    const QPolygonF flat(QVector<QPointF>{QPointF(0, 0), QPointF(1, 1), QPointF(2, 2)});
    EXPECT_TRUE(std::isnan(Util::GetPolygonCentroid(flat).x()));
    EXPECT_EQ(Util::GetPolygonArea(QPolygonF()), 0.0);
}

TEST(ViewKitUtil, TopEdgeOfPolygon)
{
    const QPolygon rect(QVector<QPoint>{QPoint(0, 0), QPoint(100, 0), QPoint(100, 50), QPoint(0, 50)});
    QPoint pos(-1, -1);
    EXPECT_FALSE(Util::CalculateMenuParams(QPolygon(QVector<QPoint>{QPoint(0, 0), QPoint(9, 0), QPoint(5, 9)}), 1, pos));
    EXPECT_FALSE(Util::CalculateMenuParams(rect, 101, pos));
    EXPECT_EQ(pos, QPoint(-1, -1));
    EXPECT_TRUE(Util::CalculateMenuParams(rect, 100, pos));
    EXPECT_EQ(pos, QPoint(50, 0));
}

TEST(ViewKitUtil, AspectFitAndAngles)
{
    EXPECT_EQ(Util::KeepAspectRatio(QSizeF(200, 100), QRectF(0, 0, 100, 100)), QRectF(0, 25, 100, 50));
    EXPECT_EQ(Util::KeepAspectRatio(QSizeF(100, 200), QRectF(10, 10, 100, 100)), QRectF(35, 10, 50, 100));
    EXPECT_EQ(Util::KeepAspectRatio(QSizeF(0, 100), QRectF(0, 0, 100, 100)), QRectF(0, 0, 0, 0));
    EXPECT_EQ(Util::KeepAspectRatio(QSizeF(10, 10), QRectF(0, 0, 100, -1)), QRectF(0, 0, 0, 0));
    EXPECT_NEAR(Util::CalcAngle(QPointF(0, 0), QPointF(1, 0), QPointF(0, 1)), 90, 1e-9);
    EXPECT_NEAR(Util::CalcAngle(QPointF(0, 0), QPointF(0, 1), QPointF(1, 0)), 90, 1e-9);
    EXPECT_NEAR(Util::CalcAngle(QPointF(0, 0), QPointF(1, 0), QPointF(-1, 0)), 180, 1e-9);
}

TEST(ViewKitUtil, PlacementAgainstTheMainWindow)
{
    QPoint pos(7, 7);
    EXPECT_EQ(Util::GetMainWindow(), nullptr);
    EXPECT_FALSE(Util::OnRelativePosGetWidgetGlobalPos(EWidgetPos_Center, QSize(10, 10), pos));

    Quarvel::Halvestra::UI::MainWindow window;
    window.setGeometry(100, 200, 401, 301); // right 500, bottom 500
    EXPECT_EQ(Util::GetMainWindow(), &window);
    struct Case { int value; QPoint expected; };
    const QSize size(40, 20);
    const Case cases[] = {
        {0, {100, 200}}, {1, {280, 200}}, {2, {460, 200}}, {3, {460, 340}},  {4, {460, 480}}, {5, {280, 480}},
        {6, {100, 480}}, {7, {100, 340}}, {8, {280, 340}}, {9, {280, 265}}, {10, {280, 415}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Util::OnRelativePosGetWidgetGlobalPos(EWidgetPosToMainWindow(c.value), size, pos)) << c.value;
        EXPECT_EQ(pos, c.expected) << c.value;
    }
    pos = QPoint(7, 7);
    EXPECT_FALSE(Util::OnRelativePosGetWidgetGlobalPos(EWidgetPosToMainWindow(11), size, pos));
    EXPECT_EQ(pos, QPoint(7, 7));
}

TEST(ViewKitUtil, FontsRegisterOnceAndStyleSheetOnlyWhenNoneIsSet)
{
    const int before = QFontDatabase().families().size();
    Util::LoadCustomFonts();
    EXPECT_TRUE(Util::mCustomFontsLoaded);
    const QStringList families = QFontDatabase().families();
    EXPECT_TRUE(families.contains(QStringLiteral("Lato")));
    const int after = families.size();
    EXPECT_GE(after, before);
    Util::LoadCustomFonts();
    EXPECT_EQ(QFontDatabase().families().size(), after);

    qApp->setStyleSheet(QStringLiteral("QWidget { color: red; }"));
    Util::LoadStyleSheets();
    EXPECT_EQ(qApp->styleSheet(), QStringLiteral("QWidget { color: red; }"));
    qApp->setStyleSheet(QString());
    Util::LoadStyleSheets();
    EXPECT_TRUE(qApp->styleSheet().contains(QStringLiteral("QToolTip")));
    qApp->setStyleSheet(QString());
}

TEST(ViewKitUtil, MultiLineTextSize)
{
    QFont font(QStringLiteral("Lato"));
    font.setPixelSize(14);
    const QFontMetrics m(font);
    int w = -1, h = -1;
    Util::GetStringPixelSizes(QStringLiteral("ab\nmuch wider line"), font, w, h);
    EXPECT_EQ(w, m.boundingRect(QStringLiteral("much wider line")).width());
    EXPECT_EQ(h, m.boundingRect(QStringLiteral("ab")).height() + m.boundingRect(QStringLiteral("much wider line")).height());
    Util::GetStringPixelSizes(QString(), font, w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
}

TEST(ViewKitUtil, ShadowRingsCutTheirCorners)
{
    QImage image(20, 20, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        Util::DrawShadow(&p, QRect(0, 0, 20, 20), 0, 255, 0, 0, 0);
    }
    EXPECT_EQ(image.pixel(0, 10), qRgba(0, 0, 0, 0));
    {
        QPainter p(&image);
        Util::DrawShadow(&p, QRect(0, 0, 20, 20), 1, 255, 0, 100, 0);
    }
    // A single ring: start grey and alpha, corners kept (m = 0).
    EXPECT_EQ(QColor::fromRgba(image.pixel(10, 0)), QColor(100, 100, 100, 255));
    EXPECT_EQ(QColor::fromRgba(image.pixel(0, 0)), QColor(100, 100, 100, 255));
    EXPECT_EQ(qAlpha(image.pixel(10, 10)), 0);

    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        Util::DrawShadow(&p, QRect(0, 0, 20, 20), 4, 200, 50, 0, 90);
    }
    // Outer ring: m = 2, so the first two pixels of each corner stay clear.
    EXPECT_EQ(qAlpha(image.pixel(1, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(2, 0)), 200);
    // Innermost ring (i = 3): grey 90, alpha 50.
    EXPECT_NEAR(qGray(image.pixel(10, 3)), 90, 3);
    EXPECT_EQ(qAlpha(image.pixel(10, 3)), 50);
}

TEST(ViewKitUtil, BackgroundAndDropShadow)
{
    Util::SetWidgetBackColor(nullptr, Qt::red);
    QWidget w;
    Util::SetWidgetBackColor(&w, QColor(10, 20, 30));
    EXPECT_TRUE(w.autoFillBackground());
    EXPECT_EQ(w.palette().color(QPalette::Inactive, QPalette::Window), QColor(10, 20, 30));
    EXPECT_EQ(w.grab().toImage().pixelColor(2, 2), QColor(10, 20, 30));
    Util::AddShadowEffect(w);
    auto* effect = qobject_cast<QGraphicsDropShadowEffect*>(w.graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->blurRadius(), 10);
    EXPECT_EQ(effect->offset(), QPointF(0, 0));
}
