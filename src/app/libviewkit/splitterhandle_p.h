#pragma once
// Geometry of the splitter handle: a band through a centre point at any angle, clipped to the
// handle's widget, the two regions its centre line cuts the widget into, the rotation knob and
// the hit-test shapes. Widget coordinates, x right, y down; the angle is in whole degrees with
// the line along (cos a, -sin a), so 0 is horizontal and 90 upright.

#include "viewkitdefs.h"

#include <QLineF>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QPolygon>
#include <QPolygonF>
#include <QString>
#include <QColor>
#include <QRectF>
#include <QVector>

class QGraphicsDropShadowEffect;
class QPixmap;
class QPainter;
class QTimeLine;
class QTimer;
class QWidget;

VIEWKIT_NAMESPACE_BEGIN

class SplitterHandlePrivate
{
public:
    explicit SplitterHandlePrivate(QWidget* owner);
    virtual ~SplitterHandlePrivate();

    // Corners and border lines from the owner's current size; run at every resize.
    void UpdateBorders();

    void GetExtendedHandlePoints();
    void GetHandleCenterpath();
    void CalcSliderCenter();
    void CalcHandleBounds();
    void OnCenterPointChanged();
    int CalcHandleEndPoints(QList<int>& edges);
    void CalcRegions();
    bool IdentifyRegions(QPolygonF polygon);
    void SetCenterPoint();
    void ResetCenterPoint();
    bool ValidateHandleCenterPosition(bool margins);
    void CalcSliderPos(QPointF pos);
    void OnAngleChanged();
    QPainterPath GetCursorPath(QPoint pos) const;
    QPainterPath GetOuterRingPath() const;
    QPainterPath GetInnerRingPath() const;
    QPainterPath GetHandlePath() const;

    // Starts a drag of the band at the pointer position.
    void BeginDrag(QPointF pos);
    // One pointer move of a band drag; true when the centre had moved off the press centre
    // before this move.
    bool DragBand(QPointF pos);

    static QString AngleText(int angle);
    QPointF Direction() const;
    QPointF Normal() const;
    int Width() const;
    int Height() const;

    QWidget* owner;

    // Inputs (the handle's properties).
    QPointF centerPoint;
    int angle = 91;
    int handleWidth = 10;
    int handleMargin = 11;
    int centerCircleRadius = 10;
    int rotationSliderRadius = 10;
    int innerRingRadius = 35;
    int outerRingRadius = 50;

    // Derived.
    QPointF corners[4];
    QVector<QLineF> borderLines;
    QPointF extendedA, extendedB;
    QPolygonF handleBounds;
    QPointF endPoint1, endPoint2;
    QPainterPath centerCirclePath;
    QPointF sliderCenter;
    QPainterPath sliderPath;
    QString angleText;
    QPolygon regionA, regionB;

    // Interaction state the paths depend on.
    bool ringShown = false;
    bool moving = false;
    QPointF pressCenter;
    double lastX = 0, lastY = 0;

    // Widget state of the handle (the geometry above runs without it).
    int centerSize = 10;
    QColor backColor = Qt::white;
    QColor ringColor = QColor(109, 109, 109);
    QColor sliderColor = QColor(150, 150, 150);
    QColor angleColor = QColor(52, 150, 242);
    QColor textColor = Qt::black;
    QColor handleColor = QColor(224, 224, 224);
    QColor previousHandleColor = QColor(128, 128, 128);
    QColor sliderBorderColor = QColor(109, 109, 109);
    QColor innerRingColor = QColor(255, 255, 255, 50);

    int pressAngle = 91;
    QColor shadowColor;
    QPolygonF ghostPolygon;
    bool changed = false;
    bool rotating = false;
    QRectF textFitRect, textRect;
    bool shadowEnabled = false;
    bool collapsed = false;
    QPointF savedCenterFractions;
    int savedAngle = 91;
    QTimeLine* rotationTimeLine = nullptr;
    QTimeLine* moveTimeLine = nullptr;
    int timeLineInterval = 10;
    QGraphicsDropShadowEffect* shadowEffect = nullptr;
    bool unplaced = true;
    QTimer* ringTimer = nullptr;
    QTimer* delayTimer = nullptr;
    int delay = 200;
    QPixmap* buffer = nullptr;
    bool emitAfterPaint = false;
    int lastWidth = -1, lastHeight = -1;

    void CalcFont();
    QRectF GetMaxTextRect();
    QPainterPath GetPainterPath(int start, int sweep);
    void PaintPaths(QPainter* painter, int start, int sweep);
    void PaintSlider(QPainter* painter, int start, int sweep);
    static void ResetTimeLine(QTimeLine*& timeLine);
    void ReadSettings();
    void WriteSettings();
};

VIEWKIT_NAMESPACE_END
