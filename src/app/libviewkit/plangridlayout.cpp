#include "plangridlayout_p.h"

#include "common/Math.h"
#include "graphicsphotoitem.h"
#include "groupedphotoitemborder.h"
#include "util.h"

#include <QGraphicsObject>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPauseAnimation>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>

#include <algorithm>
#include <cmath>

VIEWKIT_NAMESPACE_BEGIN

namespace {

using Quarvel::Dorimund::Common::Math;

constexpr ERegion ALL_REGIONS[] = {ERegion_Center, ERegion_Top, ERegion_Bottom, ERegion_Left, ERegion_Right};

int CeilDiv(int a, int b)
{
    return b > 0 ? (a + b - 1) / b : 0;
}

QSizeF ItemSize(const QGraphicsItem& item)
{
    return item.boundingRect().size();
}

bool Placeable(const QGraphicsItem* item)
{
    if (!item || !item->toGraphicsObject())
        return false;
    const QSizeF size = ItemSize(*item);
    return size.width() > 0 && size.height() > 0;
}

// Halves the spacing until the budget is not negative; false when even no spacing leaves it
// negative (the spacing then stays 0).
bool FitBudget(double available, int gaps, double allowance, double& spacing, double& budget)
{
    budget = available - gaps * spacing - allowance;
    while (budget < 0) {
        if (spacing < 1e-6) {
            spacing = 0;
            budget = available - allowance;
            return budget >= 0;
        }
        spacing /= 2;
        budget = available - gaps * spacing - allowance;
    }
    return true;
}

bool Positive(const QRectF& r)
{
    return r.width() > 0 && r.height() > 0;
}

} // namespace

PlanGridLayoutPrivate::GridCounts PlanGridLayoutPrivate::CountGrid(int top, int bottom, int left, int right,
                                                                   bool keyImage)
{
    GridCounts c;
    const int m = std::max(int(std::ceil(std::sqrt(double(left)))), int(std::ceil(std::sqrt(double(right)))));
    int q = 0;
    if (m > 0) {
        const int p = CeilDiv(std::max(left, right), m);
        q = p > 0 ? CeilDiv(std::min(left, right), p) : 0;
    }
    if (left >= right) {
        c.cL = m;
        c.cR = q;
    } else {
        c.cL = q;
        c.cR = m;
    }
    c.K = c.cL + c.cR + 3;
    if (c.K <= 7 && top + bottom > 3 * c.K) {
        c.K = 8;
        if (c.cL <= 1 && c.cR <= 1) {
            c.cL = 2;
            c.cR = 2;
        } else if (c.cL > 1 && c.cR < 2) {
            c.cL = 5 - c.cR;
        } else if (c.cL <= 1 && c.cR >= 2) {
            c.cR = 5 - c.cL;
        }
    }
    c.rT = top > 0 ? CeilDiv(top, c.K) : 0;
    c.rB = bottom > 0 ? CeilDiv(bottom, c.K) : 0;
    c.rL = left > 0 ? CeilDiv(left, c.cL) : 0;
    c.rR = right > 0 ? CeilDiv(right, c.cR) : 0;
    c.rM = std::max(c.rL, c.rR);
    // The key image needs a row of its own when no side band gives one.
    if (keyImage)
        c.rM = std::max(c.rM, 1);
    c.N = c.rT + c.rB + c.rM;
    return c;
}

int PlanGridLayoutPrivate::MoveDuration(const QPointF& from, const QPointF& to)
{
    const double d = std::abs(to.x() - from.x()) + std::abs(to.y() - from.y());
    return int(std::ceil(d / 0.6));
}

PlanGridLayoutPrivate::PlanGridLayoutPrivate(PlanGridLayout* owner) : q(owner)
{
}

PlanGridLayoutPrivate::~PlanGridLayoutPrivate()
{
    qDeleteAll(regions);
    delete imageCover.data();
}

QList<QGraphicsItem*>* PlanGridLayoutPrivate::List(ERegion region) const
{
    return regions.value(region, nullptr);
}

QGraphicsItem* PlanGridLayoutPrivate::KeyItem() const
{
    const QList<QGraphicsItem*>* centre = List(ERegion_Center);
    return centre && !centre->isEmpty() ? centre->first() : nullptr;
}

QList<QGraphicsView*> PlanGridLayoutPrivate::Views() const
{
    if (regions.isEmpty())
        return {};
    const QList<QGraphicsItem*>* list = regions.first();
    QGraphicsItem* first = list && !list->isEmpty() ? list->first() : nullptr;
    if (!first || !first->scene())
        return {};
    return first->scene()->views();
}

void PlanGridLayoutPrivate::GrowBounds(const QGraphicsItem& item)
{
    const QSizeF size = ItemSize(item);
    bounds = bounds | QRectF(0, 0, keyImageFill * size.width(), keyImageFill * size.height());
}

void PlanGridLayoutPrivate::AnimateItem(QGraphicsObject* item, const QPointF& startPos, double startScale,
                                        const QPointF& endPos, double endScale, bool expand, int delayMs)
{
    if (!item)
        return;
    if (std::abs(startPos.x() - endPos.x()) <= 1e-12 && std::abs(startPos.y() - endPos.y()) <= 1e-12 &&
        startScale == endScale)
        return;
    const int duration = MoveDuration(startPos, endPos);
    QAnimationGroup* target = &group;
    if (delayMs >= 1) {
        auto* sequence = new QSequentialAnimationGroup;
        sequence->addPause(delayMs);
        auto* inner = new QParallelAnimationGroup;
        sequence->addAnimation(inner);
        group.addAnimation(sequence);
        target = inner;
    }
    const QEasingCurve posCurve(expand ? QEasingCurve::OutQuad : QEasingCurve::InQuart);
    const QEasingCurve scaleCurve(expand ? QEasingCurve::InQuad : QEasingCurve::InQuart);
    auto* scale = new QPropertyAnimation(item, "scale");
    scale->setStartValue(startScale);
    scale->setEndValue(endScale);
    scale->setEasingCurve(scaleCurve);
    scale->setDuration(duration);
    scale->setLoopCount(1);
    auto* pos = new QPropertyAnimation(item, "pos");
    pos->setStartValue(startPos);
    pos->setEndValue(endPos);
    pos->setEasingCurve(posCurve);
    pos->setDuration(duration);
    pos->setLoopCount(1);
    target->addAnimation(scale);
    target->addAnimation(pos);
    item->setVisible(true);
}

void PlanGridLayoutPrivate::PlaceKeyImage(const QRectF& rect)
{
    QGraphicsItem* key = KeyItem();
    if (!Placeable(key))
        return;
    key->unsetCursor();
    const QRectF r = Positive(rect) ? rect : bounds;
    const QSizeF size = ItemSize(*key);
    const double scale = size.width() <= size.height() ? keyImageFill * r.height() / size.height()
                                                       : keyImageFill * r.width() / size.width();
    const QPointF target(r.x() + r.width() / 2 - size.width() * scale / 2,
                         r.y() + r.height() / 2 - size.height() * scale / 2);
    QGraphicsObject* object = key->toGraphicsObject();
    if (modeSwitched) {
        AnimateItem(object, object->pos(), object->scale(), target, scale, false, 400);
    } else {
        object->setScale(scale);
        object->setPos(target);
    }
}

void PlanGridLayoutPrivate::KeyImageLayout()
{
    PlaceKeyImage(bounds);
    for (ERegion region : ALL_REGIONS) {
        if (region == ERegion_Center)
            continue;
        const QList<QGraphicsItem*>* list = List(region);
        if (!list)
            continue;
        for (QGraphicsItem* item : *list) {
            if (!item)
                continue;
            item->unsetCursor();
            auto* photo = dynamic_cast<GraphicsPhotoItem*>(item);
            if (!photo || !Placeable(item)) {
                item->setVisible(false);
                continue;
            }
            const double scale = pileRect.width() / ItemSize(*item).width();
            if (modeSwitched) {
                AnimateItem(photo, photo->pos(), photo->scale(), pileRect.topLeft(), scale, false, 0);
                QObject::connect(&group, SIGNAL(finished()), photo, SLOT(Hide()));
            } else {
                photo->setScale(scale);
                photo->setPos(pileRect.topLeft());
                photo->Hide();
            }
        }
    }
}

bool PlanGridLayoutPrivate::SameSize() const
{
    QGraphicsItem* key = KeyItem();
    if (!key)
        return false;
    const QSizeF keySize = ItemSize(*key);
    for (ERegion region : ALL_REGIONS) {
        const QList<QGraphicsItem*>* list = List(region);
        if (!list)
            continue;
        for (QGraphicsItem* item : *list) {
            if (!item)
                continue;
            const QSizeF size = ItemSize(*item);
            if (!Math::equals(size.width(), keySize.width(), 1e-5) ||
                !Math::equals(size.height(), keySize.height(), 1e-5))
                return false;
        }
    }
    return true;
}

bool PlanGridLayoutPrivate::PlaceInCell(QGraphicsItem* item, const QRectF& cell, QRectF& extent)
{
    if (!Placeable(item))
        return false;
    QGraphicsObject* object = item->toGraphicsObject();
    object->setCursor(Qt::PointingHandCursor);
    const QSizeF size = ItemSize(*item);
    const QRectF fitted = Util::KeepAspectRatio(size, cell);
    const double startScale = pileRect.width() / size.width();
    AnimateItem(object, pileRect.topLeft(), startScale, fitted.topLeft(), fitted.width() / size.width(), true, 0);
    extent = extent.isNull() ? fitted : (extent | fitted);
    return true;
}

QRectF PlanGridLayoutPrivate::FillRowBand(ERegion region, const QRectF& band, double cw, double ch, int columns,
                                          bool top)
{
    QRectF extent;
    const QList<QGraphicsItem*>* list = List(region);
    if (!list || columns <= 0)
        return extent;
    const double hs = horizontalSpacing, vs = verticalSpacing;
    int remaining = list->size();
    int column = 0;
    int row = 0;
    QPointF pos = band.topLeft();
    if (remaining >= columns) {
        if (top)
            pos.setY(band.bottom() - ch);
    } else {
        column = (columns - remaining) / 2;
        pos.setX(band.x() + column * (cw + hs));
    }
    for (QGraphicsItem* item : *list) {
        if (!PlaceInCell(item, QRectF(pos, QSizeF(cw, ch)), extent))
            continue;
        if (column == columns - 1) {
            remaining -= columns;
            column = remaining < columns ? (columns - remaining) / 2 : 0;
            pos.setX(band.x() + column * (cw + hs));
            pos.setY(top ? band.bottom() - (row + 2) * ch - (row + 1) * vs : band.y() + (row + 1) * (ch + vs));
            ++row;
        } else {
            pos.rx() += cw + hs;
            ++column;
        }
    }
    return extent;
}

QRectF PlanGridLayoutPrivate::FillColumnBand(ERegion region, const QRectF& band, double cw, double ch, int rows,
                                             bool left)
{
    QRectF extent;
    const QList<QGraphicsItem*>* list = List(region);
    if (!list || rows <= 0)
        return extent;
    const double hs = horizontalSpacing, vs = verticalSpacing;
    int remaining = list->size();
    int index = 0;
    int column = 0;
    QPointF pos = band.topLeft();
    if (remaining >= rows) {
        if (left)
            pos.setX(band.right() - cw);
    } else {
        index = (rows - remaining) / 2;
        pos.setY(band.y() + index * (ch + vs));
    }
    for (QGraphicsItem* item : *list) {
        if (!PlaceInCell(item, QRectF(pos, QSizeF(cw, ch)), extent))
            continue;
        if (index == rows - 1) {
            remaining -= rows;
            index = remaining < rows ? (rows - remaining) / 2 : 0;
            ++column;
            pos.setX(left ? band.right() - (column * hs + (column + 1) * cw) : band.x() + column * (cw + hs));
            pos.setY(band.y() + index * (ch + vs));
        } else {
            ++index;
            pos.ry() += ch + vs;
        }
    }
    return extent;
}

void PlanGridLayoutPrivate::SetBorder(ERegion region, const QRectF& extent)
{
    GroupedPhotoItemBorder* border = borders.value(region, nullptr);
    if (border && !extent.isNull())
        border->setRect(extent.adjusted(-horizontalSpacing, -verticalSpacing, horizontalSpacing, verticalSpacing));
}

void PlanGridLayoutPrivate::GridLayout()
{
    const double W = bounds.width();
    const double H = bounds.height();
    if (W <= 0 || H <= 0)
        return;
    const int T = q->GetCount(ERegion_Top), B = q->GetCount(ERegion_Bottom);
    const int L = q->GetCount(ERegion_Left), R = q->GetCount(ERegion_Right);
    QGraphicsItem* key = KeyItem();
    const GridCounts c = CountGrid(T, B, L, R, key != nullptr);
    if (c.N <= 0)
        return;
    const double Hp = H - additionalBottomMargin;
    double aw = 0, ah = 0;
    // A budget that no spacing can make non-negative places no cells.
    if (!FitBudget(W, c.K - 3, 2 * horizontalBandAllowance, horizontalSpacing, aw) ||
        !FitBudget(Hp, c.N - 3, 2 * verticalBandGap, verticalSpacing, ah))
        return;
    const double hs = horizontalSpacing, vs = verticalSpacing;
    const double boxW = aw / c.K, boxH = ah / c.N;
    QSizeF shape(100, 100);
    if (SameSize() && Placeable(key)) {
        const QSizeF keySize = ItemSize(*key);
        shape = QSizeF(keySize.width() / keySize.height(), 1);
    }
    const QRectF cell = Util::KeepAspectRatio(shape, QRectF(0, 0, boxW, boxH));
    const double cw = cell.width(), ch = cell.height();
    if (cw <= 0 || ch <= 0)
        return;
    const QRectF grid = Util::KeepAspectRatio(
        QSizeF((c.K - 1) * hs + c.K * cw, (c.N - 1) * vs + c.N * ch), QRectF(bounds.x(), bounds.y(), W, Hp));
    const double middleHeight = (c.rM - 1) * vs + c.rM * ch;

    double middleY = grid.y();
    if (T >= 1) {
        const QRectF band(grid.x(), grid.y(), grid.width(), (c.rT - 1) * vs + c.rT * ch);
        SetBorder(ERegion_Top, FillRowBand(ERegion_Top, band, cw, ch, c.K, true));
        if (Positive(band))
            middleY = band.bottom();
    }
    middleY += verticalBandGap;

    QRectF leftBand;
    if (L >= 1) {
        leftBand = QRectF(grid.x(), middleY, (c.cL - 1) * hs + c.cL * cw, middleHeight);
        SetBorder(ERegion_Left, FillColumnBand(ERegion_Left, leftBand, cw, ch, c.rL, true));
    }
    const double centreX = Positive(leftBand) ? leftBand.right() + hs : grid.x();
    const QRectF centre(centreX, middleY, 3 * cw + 2 * hs, middleHeight);
    if (Placeable(key)) {
        QGraphicsObject* object = key->toGraphicsObject();
        object->setCursor(Qt::PointingHandCursor);
        const QSizeF size = ItemSize(*key);
        const QRectF fitted = Util::KeepAspectRatio(size, centre);
        centreItemPos = fitted.topLeft();
        centreItemScale = fitted.width() / size.width();
        AnimateItem(object, object->pos(), object->scale(), centreItemPos, centreItemScale, true, 0);
    }
    QRectF rightBand;
    if (R >= 1) {
        rightBand = QRectF(centre.right() + hs, middleY, c.cR * cw + (c.cR - 1) * hs, middleHeight);
        SetBorder(ERegion_Right, FillColumnBand(ERegion_Right, rightBand, cw, ch, c.rR, false));
    }
    if (B >= 1) {
        const double y = std::max({centre.bottom(), L >= 1 ? leftBand.bottom() : 0.0,
                                   R >= 1 ? rightBand.bottom() : 0.0}) + verticalBandGap;
        const QRectF band(grid.x(), y, grid.width(), (c.rB - 1) * vs + c.rB * ch);
        SetBorder(ERegion_Bottom, FillRowBand(ERegion_Bottom, band, cw, ch, c.K, false));
    }
}

PlanGridLayout::PlanGridLayout() : d_ptr(nullptr)
{
    d_ptr = new PlanGridLayoutPrivate(this);
}

PlanGridLayout::~PlanGridLayout()
{
    d_ptr->group.stop();
    delete d_ptr;
}

void PlanGridLayout::SetBoundsRect(const QRectF& rect)
{
    d_ptr->bounds = rect;
}

void PlanGridLayout::AddImage(GraphicsPhotoItem*)
{
}

void PlanGridLayout::GenerateLayout(QPoint&)
{
    if (d_ptr->group.state() != QAbstractAnimation::Stopped) {
        d_ptr->relayoutPending = true;
        return;
    }
    emit InKeyImageMode(d_ptr->keyImageMode);
    for (QGraphicsView* view : d_ptr->Views())
        view->setEnabled(false);
    disconnect(&d_ptr->group, SIGNAL(finished()), nullptr, nullptr);
    connect(&d_ptr->group, SIGNAL(finished()), this, SLOT(OnLayoutAnimationCompleted()));
    if (d_ptr->keyImageMode)
        d_ptr->KeyImageLayout();
    else
        d_ptr->GridLayout();
    d_ptr->modeSwitched = false;
    d_ptr->group.start(QAbstractAnimation::KeepWhenStopped);
    emit RecalcImageFrameSizes();
}

void PlanGridLayout::OnLayoutAnimationCompleted()
{
    d_ptr->group.clear();
    for (QGraphicsView* view : d_ptr->Views())
        view->setEnabled(true);
    if (d_ptr->relayoutPending) {
        d_ptr->relayoutPending = false;
        QPoint origin(0, 0);
        GenerateLayout(origin);
    }
}

void PlanGridLayout::Paint(QPainter*, const QRect&)
{
}

bool PlanGridLayout::MouseOn(QPoint, QPoint)
{
    return false;
}

bool PlanGridLayout::GetImageCenter(GraphicsPhotoItem*, QPoint, QPoint&)
{
    return false;
}

bool PlanGridLayout::PointInLayout(QPoint)
{
    return false;
}

void PlanGridLayout::AppendItem(QGraphicsItem& item, ERegion region)
{
    QList<QGraphicsItem*>*& list = d_ptr->regions[region];
    if (!list)
        list = new QList<QGraphicsItem*>;
    list->append(&item);
    d_ptr->GrowBounds(item);
    if (region == ERegion_Center && receivers(SIGNAL(InKeyImageMode(bool))) > 0)
        disconnect(this, SIGNAL(InKeyImageMode(bool)), nullptr, nullptr);
}

void PlanGridLayout::PrependItem(QGraphicsItem& item, ERegion region)
{
    QList<QGraphicsItem*>*& list = d_ptr->regions[region];
    if (!list)
        list = new QList<QGraphicsItem*>;
    list->prepend(&item);
    d_ptr->GrowBounds(item);
}

void PlanGridLayout::ClearItems()
{
    if (receivers(SIGNAL(InKeyImageMode(bool))) > 0)
        disconnect(this, SIGNAL(InKeyImageMode(bool)), nullptr, nullptr);
    d_ptr->bounds = QRectF(0, 0, 0, 0);
    qDeleteAll(d_ptr->regions);
    d_ptr->regions.clear();
}

int PlanGridLayout::GetCount(ERegion region) const
{
    const QList<QGraphicsItem*>* list = d_ptr->List(region);
    return list ? list->size() : 0;
}

void PlanGridLayout::AddBorder(ERegion region, GroupedPhotoItemBorder* border)
{
    d_ptr->borders.insert(region, border);
}

void PlanGridLayout::SetPileRect(const QRectF& rect)
{
    d_ptr->pileRect = QRectF(rect.x() + 3, rect.y() + 3, rect.width() - 6, rect.height() - 6);
}

QRectF PlanGridLayout::PileRect() const
{
    return d_ptr->pileRect;
}

const QRectF& PlanGridLayout::GetBoundingRect() const
{
    return d_ptr->bounds;
}

void PlanGridLayout::SetHorizontalMargin(double margin)
{
    d_ptr->horizontalMargin = margin;
}

void PlanGridLayout::SetVerticalMargin(double margin)
{
    d_ptr->verticalMargin = margin;
}

void PlanGridLayout::SetKeyImageScale(double scale)
{
    d_ptr->keyImageScale = scale;
}

void PlanGridLayout::SetHorizontalSpacing(double spacing)
{
    d_ptr->horizontalSpacing = spacing;
}

double PlanGridLayout::HorizontalSpacing() const
{
    return d_ptr->horizontalSpacing;
}

void PlanGridLayout::SetVerticalSpacing(double spacing)
{
    d_ptr->verticalSpacing = spacing;
}

double PlanGridLayout::VerticalSpacing() const
{
    return d_ptr->verticalSpacing;
}

void PlanGridLayout::SetAdditionalBottomMargin(double margin)
{
    d_ptr->additionalBottomMargin = margin;
}

bool PlanGridLayout::KeyImageMode() const
{
    return d_ptr->keyImageMode;
}

void PlanGridLayout::SetKeyImageMode(bool on)
{
    if (d_ptr->keyImageMode == on)
        return;
    d_ptr->keyImageMode = on;
    d_ptr->modeSwitched = true;
}

bool PlanGridLayout::IsAnimating() const
{
    return d_ptr->group.state() != QAbstractAnimation::Stopped;
}

void PlanGridLayout::CreateImageCoverWidget(QWidget* parent)
{
    if (!d_ptr->imageCover)
        d_ptr->imageCover = new ImageCover(parent);
}

ImageCover* PlanGridLayout::GetImageCover() const
{
    return d_ptr->imageCover.data();
}

void PlanGridLayout::SetImageCoverImage(QPixmap& pixmap)
{
    if (d_ptr->imageCover)
        d_ptr->imageCover->SetImage(pixmap);
}

void PlanGridLayout::SetImageCoverGeometry(const QRect& rect)
{
    if (d_ptr->imageCover)
        d_ptr->imageCover->setGeometry(rect);
}

VIEWKIT_NAMESPACE_END
