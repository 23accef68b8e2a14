#pragma once
// Stateless helpers shared by the toolkit widgets: font fitting, text measures, property
// animations, placement against the main window, fonts and style sheet, 2D geometry and
// a few painting operations. GUI thread only.

#include "viewkitdefs.h"

#include <QByteArray>
#include <QEasingCurve>
#include <QLineF>
#include <QList>
#include <QPointF>
#include <QPolygon>
#include <QPolygonF>
#include <QPropertyAnimation>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>

class QColor;
class QFont;
class QPainter;
class QWidget;

namespace Quarvel { namespace Halvestra { namespace UI { class MainWindow; } } }

VIEWKIT_NAMESPACE_BEGIN

enum EWidgetPosToMainWindow
{
    EWidgetPos_TopLeft = 0,
    EWidgetPos_TopCenter = 1,
    EWidgetPos_TopRight = 2,
    EWidgetPos_RightCenter = 3,
    EWidgetPos_BottomRight = 4,
    EWidgetPos_BottomCenter = 5,
    EWidgetPos_BottomLeft = 6,
    EWidgetPos_LeftCenter = 7,
    EWidgetPos_Center = 8,
    EWidgetPos_UpperQuarterCenter = 9,
    EWidgetPos_LowerQuarterCenter = 10
};

class Util
{
public:
    Util() = delete;

    // Grows or shrinks the font's pixel size one step at a time until the text is as large as
    // it can be while strictly smaller than the rectangle; the text's measure at that size.
    static QRectF CalcFont(const QRectF& rect, QString text, QFont& font);

    // Owned by the target; start and end values are the caller's.
    static QPropertyAnimation* CreatePropertyAnimation(QWidget* target, QByteArray propertyName, int durationMs,
                                                       QEasingCurve easing = QEasingCurve());
    // Unparented (the caller owns it); runs from the property's value at start to endValue.
    template <typename T>
    static QPropertyAnimation* CreatePropertyAnimation(QWidget* target, QByteArray propertyName, T startValue,
                                                       T endValue, int durationMs,
                                                       QEasingCurve easing = QEasingCurve());

    static bool Intersects(const QRectF& rect, const QLineF& line, QList<QPointF>& points);
    static QPointF GetPolygonCentroid(const QPolygonF& polygon);
    static qreal GetPolygonArea(const QPolygonF& polygon);
    static bool CalculateMenuParams(const QPolygon& polygon, int minLength, QPoint& pos);
    static QRectF KeepAspectRatio(const QSizeF& size, const QRectF& rect);
    static qreal CalcAngle(QPointF vertex, QPointF a, QPointF b);

    static Quarvel::Halvestra::UI::MainWindow* GetMainWindow();
    static void LoadCustomFonts();
    static void LoadStyleSheets();
    static void GetStringPixelSizes(const QString& text, const QFont& font, int& width, int& height);
    static bool OnRelativePosGetWidgetGlobalPos(EWidgetPosToMainWindow position, QSize size, QPoint& pos);

    static void DrawShadow(QPainter* painter, QRect rect, int rings, int startAlpha, int endAlpha, int startGray,
                           int endGray);
    static void SetWidgetBackColor(QWidget* widget, QColor color);
    static void AddShadowEffect(QWidget& widget);

    static bool mCustomFontsLoaded;

private:
    static QPropertyAnimation* NewUnparentedAnimation(QWidget* target, const QByteArray& propertyName);
};

template <typename T>
QPropertyAnimation* Util::CreatePropertyAnimation(QWidget* target, QByteArray propertyName, T, T endValue,
                                                  int durationMs, QEasingCurve easing)
{
    QPropertyAnimation* animation = NewUnparentedAnimation(target, propertyName);
    if (!animation)
        return nullptr;
    animation->setEndValue(QVariant::fromValue(endValue));
    animation->setDuration(durationMs);
    animation->setEasingCurve(easing);
    return animation;
}

VIEWKIT_NAMESPACE_END
