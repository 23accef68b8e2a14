#include "gridlayout.h"

#include <QGraphicsItem>

#include <algorithm>

namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin {

namespace {

bool IsPositive(const QRectF& r)
{
    return r.width() > 0 && r.height() > 0;
}

// Items that cannot be scaled (no area) are left where they are.
QList<QGraphicsItem*> Sizable(const QList<QGraphicsItem*>& items)
{
    QList<QGraphicsItem*> result;
    for (QGraphicsItem* item : items) {
        const QRectF b = item->boundingRect();
        if (b.width() > 0 && b.height() > 0)
            result.append(item);
    }
    return result;
}

} // namespace

GridLayout::~GridLayout()
{
    qDeleteAll(mRegions);
}

void GridLayout::SetCenterItemMargin(double margin)
{
    mCenterMargin = margin;
    mDoubleCenterMargin = 2 * margin;
}

void GridLayout::SetCenterItemScale(double scale)
{
    mCenterScale = scale;
}

void GridLayout::SetVerticalSpacing(double spacing)
{
    mVerticalSpacing = spacing;
}

void GridLayout::SetHorizontalSpacing(double spacing)
{
    mHorizontalSpacing = spacing;
}

QList<QGraphicsItem*>* GridLayout::List(ERegion region)
{
    QList<QGraphicsItem*>*& list = mRegions[region];
    if (!list)
        list = new QList<QGraphicsItem*>;
    return list;
}

void GridLayout::AppendItem(QGraphicsItem& item, ERegion region)
{
    List(region)->append(&item);
}

void GridLayout::PrependItem(QGraphicsItem& item, ERegion region)
{
    List(region)->prepend(&item);
}

int GridLayout::GetCount(ERegion region) const
{
    const QList<QGraphicsItem*>* list = mRegions.value(region, nullptr);
    return list ? list->size() : 0;
}

QRectF GridLayout::GetBoundingRect() const
{
    return mBoundingRect;
}

bool GridLayout::Run(const QRectF& rect)
{
    const QList<QGraphicsItem*>* centre = mRegions.value(Center, nullptr);
    if (!centre || centre->size() != 1)
        return false;
    QGraphicsItem* c = centre->first();
    const QRectF b = c->boundingRect();
    const QRectF R = IsPositive(rect) ? rect : b;
    if (b.width() <= 0 || b.height() <= 0 || !IsPositive(R))
        return false;

    c->setScale(R.width() * mCenterScale / b.width());
    const double s = c->scale();
    const double sw = b.width() * s;
    const double sh = b.height() * s;
    c->setX(R.x() + R.width() / 2 - sw / 2);
    c->setY(R.y() + R.height() / 2 - sh / 2);

    const double m = mCenterMargin;
    const QPointF A = c->pos() - QPointF(m, m);
    const QSizeF B(sw + mDoubleCenterMargin, sh + mDoubleCenterMargin);

    auto band = [this](ERegion region, const QRectF& r, bool row, bool flag) {
        QList<QGraphicsItem*>* list = mRegions.value(region, nullptr);
        if (!list || list->isEmpty())
            return QRectF();
        // A band without room leaves its items alone and adds nothing.
        if (!IsPositive(r))
            return QRectF();
        row ? RowLayout(r, list, flag) : ColumnLayout(r, list, flag);
        return r;
    };
    const QRectF top = band(Top, QRectF(R.x(), R.y(), R.width(), A.y() - R.y()), true, false);
    const QRectF bottom = band(Bottom, QRectF(R.x(), A.y() + B.height(), R.width(),
                                               R.y() + R.height() - (A.y() + B.height())),
                               true, true);
    const QRectF left = band(Left, QRectF(R.x(), A.y() + m, A.x() - R.x(), B.height() - 2 * m), false, false);
    const QRectF right = band(Right, QRectF(A.x() + B.width(), A.y() + m, R.x() + R.width() - (A.x() + B.width()),
                                            B.height() - 2 * m),
                              false, true);

    mBoundingRect = QRectF(IsPositive(left) ? left.x() : A.x(), IsPositive(top) ? top.y() : A.y(),
                           B.width() + left.width() + right.width(), B.height() + top.height() + bottom.height());
    return true;
}

void GridLayout::RowLayout(const QRectF& band, QList<QGraphicsItem*>* items, bool alignTop)
{
    if (!items)
        return;
    const QList<QGraphicsItem*> list = Sizable(*items);
    if (list.isEmpty())
        return;
    const double G = mHorizontalSpacing * (list.size() - 1);
    double W = 0, H = 0;
    for (QGraphicsItem* item : list) {
        W += item->boundingRect().width();
        H = std::max(H, item->boundingRect().height());
    }
    const double k = std::min((band.width() - G) / W, band.height() / H);
    if (k <= 0)
        return;
    double x = (band.width() - W * k - G) / 2;
    for (QGraphicsItem* item : list) {
        item->setScale(k);
        const QRectF b = item->boundingRect();
        item->setX(band.x() + x);
        item->setY(alignTop ? band.y() : band.y() + band.height() - b.height() * item->scale());
        x += b.width() * item->scale() + mHorizontalSpacing;
    }
}

void GridLayout::ColumnLayout(const QRectF& band, QList<QGraphicsItem*>* items, bool alignLeft)
{
    if (!items)
        return;
    const QList<QGraphicsItem*> list = Sizable(*items);
    if (list.isEmpty())
        return;
    const double G = mVerticalSpacing * (list.size() - 1);
    double W = 0, H = 0;
    for (QGraphicsItem* item : list) {
        H += item->boundingRect().height();
        W = std::max(W, item->boundingRect().width());
    }
    const double k = std::min((band.height() - G) / H, band.width() / W);
    if (k <= 0)
        return;
    double y = (band.height() - H * k - G) / 2;
    for (QGraphicsItem* item : list) {
        item->setScale(k);
        const QRectF b = item->boundingRect();
        item->setX(alignLeft ? band.x() : band.x() + band.width() - b.width() * item->scale());
        item->setY(band.y() + y);
        y += b.height() * item->scale() + mVerticalSpacing;
    }
}

} // namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin
