#pragma once

#include "imagecover.h"
#include "plangridlayout.h"

#include <QEasingCurve>
#include <QList>
#include <QMap>
#include <QParallelAnimationGroup>
#include <QPointer>

class QGraphicsObject;
class QGraphicsView;

VIEWKIT_NAMESPACE_BEGIN

class PlanGridLayoutPrivate
{
public:
    // Columns and rows of one grid pass.
    struct GridCounts
    {
        int cL = 0, cR = 0, K = 0;
        int rT = 0, rB = 0, rL = 0, rR = 0, rM = 0, N = 0;
    };
    static GridCounts CountGrid(int top, int bottom, int left, int right, bool keyImage);
    // Milliseconds of a move at 0.6 pixels per millisecond.
    static int MoveDuration(const QPointF& from, const QPointF& to);

    explicit PlanGridLayoutPrivate(PlanGridLayout* q);
    virtual ~PlanGridLayoutPrivate();

    QList<QGraphicsItem*>* List(ERegion region) const;
    QGraphicsItem* KeyItem() const;
    QList<QGraphicsView*> Views() const;
    void GrowBounds(const QGraphicsItem& item);
    void AnimateItem(QGraphicsObject* item, const QPointF& startPos, double startScale, const QPointF& endPos,
                     double endScale, bool expand, int delayMs);
    void KeyImageLayout();
    void PlaceKeyImage(const QRectF& rect);
    void GridLayout();
    bool SameSize() const;
    // Fills a band; the extent of the cells the items will occupy.
    QRectF FillRowBand(ERegion region, const QRectF& band, double cw, double ch, int columns, bool top);
    QRectF FillColumnBand(ERegion region, const QRectF& band, double cw, double ch, int rows, bool left);
    // Expands one band item into its cell; false when it cannot be placed.
    bool PlaceInCell(QGraphicsItem* item, const QRectF& cell, QRectF& extent);
    void SetBorder(ERegion region, const QRectF& extent);

    PlanGridLayout* q;
    QMap<ERegion, QList<QGraphicsItem*>*> regions;
    QMap<ERegion, GroupedPhotoItemBorder*> borders;
    QRectF bounds = QRectF(0, 0, 0, 0);
    double horizontalMargin = 20;
    double verticalMargin = 30;
    double additionalBottomMargin = 65;
    double keyImageScale = 1.0;
    double horizontalSpacing = 8;
    double verticalSpacing = 8;
    double horizontalBandAllowance = 20;
    double verticalBandGap = 20;
    double keyImageFill = 0.8;
    double centreItemScale = 2.0;
    QPointF centreItemPos = QPointF(0, 0);
    QParallelAnimationGroup group;
    QRectF pileRect = QRectF(0, 0, 0, 0);
    bool keyImageMode = true;
    bool modeSwitched = true;
    bool relayoutPending = false;
    // Also a Qt child of the widget it was made on, which may delete it first.
    QPointer<ImageCover> imageCover;
};

VIEWKIT_NAMESPACE_END
