#pragma once
// Places graphics items around one centre item: the centre item is scaled to a share of the
// rectangle's width and centred, and four bands (above, below, left, right) each hold one row
// or column of items scaled to fit and pushed against the centre item. The layout neither
// owns nor creates the items.

#include <QList>
#include <QMap>
#include <QRectF>

class QGraphicsItem;

namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin {

class GridLayout
{
public:
    enum ERegion { Center = 0, Top = 1, Bottom = 2, Left = 3, Right = 4 };

    GridLayout() = default;
    GridLayout(const GridLayout&) = delete;
    GridLayout& operator=(const GridLayout&) = delete;
    virtual ~GridLayout();

    virtual void SetCenterItemMargin(double margin);
    virtual void SetCenterItemScale(double scale);
    virtual void SetVerticalSpacing(double spacing);
    virtual void SetHorizontalSpacing(double spacing);
    virtual void AppendItem(QGraphicsItem& item, ERegion region);
    virtual void PrependItem(QGraphicsItem& item, ERegion region);
    virtual int GetCount(ERegion region) const;
    // False, moving nothing, unless the centre region holds exactly one item.
    virtual bool Run(const QRectF& rect);
    virtual QRectF GetBoundingRect() const;
    // Bottom- (false) or top-aligned (true) row; right- (false) or left-aligned (true) column.
    virtual void RowLayout(const QRectF& band, QList<QGraphicsItem*>* items, bool alignTop);
    virtual void ColumnLayout(const QRectF& band, QList<QGraphicsItem*>* items, bool alignLeft);

private:
    QList<QGraphicsItem*>* List(ERegion region);

    QMap<ERegion, QList<QGraphicsItem*>*> mRegions;
    QRectF mBoundingRect;
    double mCenterMargin = 5.0;
    double mDoubleCenterMargin = 10.0;
    double mCenterScale = 0.8;
    double mHorizontalSpacing = 2.0;
    double mVerticalSpacing = 2.0;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin
