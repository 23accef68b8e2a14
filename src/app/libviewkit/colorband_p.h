#pragma once

#include "colorband.h"

#include <QFont>
#include <QList>
#include <QMap>
#include <QPainterPath>
#include <QPair>
#include <QPointF>
#include <QRectF>

VIEWKIT_NAMESPACE_BEGIN

struct SColorBand
{
    bool positive = false;
    double endValue = -1.0;
    int sectionCount = 10;
    int labelCount = 5;
    QColor startColor;
    QColor endColor;
};

struct SColorBandSection
{
    int index = 0;
    QRectF rect;
    QColor color = Qt::transparent;
};

struct SColorBandScale
{
    QPointF textPos;
    double value = 0;
    QString text;
    QColor color = Qt::black;
    QRectF hitZone;
    QPointF arrowPos;
};

class ColorBandPrivate
{
public:
    enum EDragMode { DragNone, DragUndecided, DragNegative, DragPositive };

    explicit ColorBandPrivate(ColorBand* q);
    virtual ~ColorBandPrivate() = default;

    SColorBand& Side(bool positive) { return positive ? posBand : negBand; }
    const SColorBand& Side(bool positive) const { return positive ? posBand : negBand; }

    void Layout();
    void InitializeColorBandSections(bool positive);
    void GetColorsInfo(bool positive);
    void GetHorizontalRectsInfo(bool positive);
    void GetScalesInfo(bool positive);
    void GetExtraColorBlocksInfo();
    QRectF CalculateSpanRect(double negativeValue, double positiveValue) const;
    void OnToleranceRectCalculateValues();
    void OnToleranceRectCalculateHitZones();
    void OnToleranceRectCalculateLabelPos();
    void OnSectionSettingsChanged();
    void ShowHideNormalScales();
    void SetCursor(const QPoint& pos);
    QString GetTextFromValue(double value) const;
    QPointF ValidateScalePosition(const QRectF& rect, double x, double distance, const QString& text,
                                  bool above) const;
    QColor ValidateColor(const QColor& color) const;
    static QPainterPath GetArrowPath(int size);

    double Centre() const;
    double SectionsLeft() const;
    double SectionsRight() const;

    ColorBand* q;
    SColorBand negBand;
    SColorBand posBand;
    QMap<bool, QList<SColorBandSection> > sections;

    bool horizontal = true;
    QPair<SColorBandScale, SColorBandScale> tolerance;
    QPair<SColorBandScale, SColorBandScale> roi;
    double sectionUnit = 0.1;
    int precision = 4;
    QColor negativeOutOfRange = Qt::darkBlue;
    QColor positiveOutOfRange = Qt::red;
    QColor toleranceColor = Qt::green;
    QList<SColorBandScale> negativeScales;
    QList<SColorBandScale> positiveScales;
    QList<SColorBandScale> endScales;
    bool showNormalScales = true;

    static constexpr int MarginTop = 5;
    static constexpr int MarginBottom = 5;
    static constexpr int EndInset = 15;
    static constexpr int ToleranceLabelDistance = 3;
    static constexpr int ValueLabelDistance = 15;
    static constexpr int HitZoneWidth = 10;

    bool laidOut = false;
    QRectF bandRect;
    QRectF sectionsRect;
    QRectF toleranceRect;
    QRectF roiRect;
    QRectF negativeBlock;
    QRectF positiveBlock;

    EDragMode mode = DragNone;
    QPoint lastPos;
    QPainterPath arrow;
    QFont font;
};

VIEWKIT_NAMESPACE_END
