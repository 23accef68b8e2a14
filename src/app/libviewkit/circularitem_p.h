#pragma once

#include "circularitem.h"

#include <QMap>
#include <QPainterPath>
#include <QRect>
#include <QVector>

class QImage;
class QPainter;

VIEWKIT_NAMESPACE_BEGIN

// Advance and glyph box of the printable ASCII characters (32 to 126) in the font of the item
// that last reset itself or changed its font; shared by every circular item.
extern QMap<char, int> mCharLengths;
extern QMap<char, QRect> mCharBounds;

class CircularItemPrivate
{
public:
    CircularItemPrivate(bool isRing, QString text);
    virtual ~CircularItemPrivate();
    virtual void DrawCircularItem(QPainter* painter);
    virtual void DrawString(QPainter* painter);
    virtual void DrawImage(QPainter* painter);
    virtual void ResetParams();

    void RecalculateGeometry(QSize size, QRect rect);
    void BuildTextPath();
    void CalcMaxTextRect();
    void RebuildCharacterTables();
    void ResetCurrentValues();
    // The sector from angle a over span b; corners as listed with the drawing rules.
    QPainterPath SectorPath(double a, double b, QVector<QPointF>* corners = nullptr) const;
    QPointF PointAt(double radius, double degrees) const;

    QWidget* owner = nullptr;
    bool isRing;
    bool isAction = false;
    QString text;
    QFont font;
    bool textClockwise = true;
    QColor backColor;
    QColor hoveredBackColor;
    QColor currentBackColor;
    QColor borderColor;
    QColor currentBorderColor;
    QColor textColor;
    QColor hoveredTextColor;
    QColor currentTextColor;
    int fadedColorAlpha = 100;
    int currentColorAlpha = 255;
    int minimizedColorAlpha = 255;
    double currentSizeRatio = 0.9;
    double currentAngle = 0.0;
    double currentSpanAngle = 90.0;
    double currentInnerRadiusRatio = 0.75;
    double currentOuterRadiusRatio = 1.0;
    bool showBorder = true;
    double innerRadiusRatio = 0.75;
    double outerRadiusRatio = 1.0;
    double sizeRatio = 0.9;
    double startAngle = 0.0;
    double spanAngle = 90.0;
    QRectF innerRect;
    QRectF outerRect;
    QPointF raiseOffset;
    QGraphicsDropShadowEffect* shadowEffect = nullptr;
    QPainterPath paintPath;
    QPainterPath textPath;
    QRectF maxTextRect;
    QColor shadowColor;
    QColor shadowFadeColor;
    double shadowColorAlpha = 0.8;
    double shadowFadeColorAlpha = 0.5;
    QColor pressedBackColor;
    bool shadowEnabled = false;
    bool useImageAsText = false;
    QImage* image = nullptr;
    QImage* invertedImage = nullptr;
    bool invertImageColorWhenHovered = true;
    QImage* currentImage = nullptr;
    double imageOpacity = 0.0;
    bool centerImageOrigin = false;
    bool isDummy = false;
    double innerGapRatio = 0.02;
    double minimizedInnerGapRatio = 0.02;
    double currentInnerGapRatio = 0.02;
    // Geometry of the last computation.
    QPointF centre;
    double innerRadius = 0.0;
    double outerRadius = 0.0;
};

VIEWKIT_NAMESPACE_END
