#pragma once
// Arranges the photos of the photo grid in five regions: a key image in the centre and four
// bands around it. Grid mode fills the bands with equal cells; key-image mode enlarges the key
// image and gathers the other photos into the pile. Every move is animated.

#include "ilayout.h"

class QGraphicsItem;
class QPixmap;
class QWidget;

VIEWKIT_NAMESPACE_BEGIN

class GroupedPhotoItemBorder;
class ImageCover;
class PlanGridLayoutPrivate;

class PlanGridLayout : public ILayout
{
    Q_OBJECT
public:
    PlanGridLayout();
    ~PlanGridLayout() override;

    void SetBoundsRect(const QRectF& rect) override;
    void AddImage(GraphicsPhotoItem* item) override;
    void GenerateLayout(QPoint& point) override;
    void Paint(QPainter* painter, const QRect& rect) override;
    bool MouseOn(QPoint a, QPoint b) override;
    bool GetImageCenter(GraphicsPhotoItem* item, QPoint point, QPoint& center) override;
    bool PointInLayout(QPoint point) override;

    // The layout keeps plain pointers: an item must live until ClearItems drops it.
    void AppendItem(QGraphicsItem& item, ERegion region);
    void PrependItem(QGraphicsItem& item, ERegion region);
    void ClearItems();
    int GetCount(ERegion region) const;
    void AddBorder(ERegion region, GroupedPhotoItemBorder* border);
    void SetPileRect(const QRectF& rect);
    QRectF PileRect() const;
    const QRectF& GetBoundingRect() const;
    void SetHorizontalMargin(double margin);
    void SetVerticalMargin(double margin);
    void SetKeyImageScale(double scale);
    void SetHorizontalSpacing(double spacing);
    double HorizontalSpacing() const;
    void SetVerticalSpacing(double spacing);
    double VerticalSpacing() const;
    void SetAdditionalBottomMargin(double margin);
    bool KeyImageMode() const;
    void SetKeyImageMode(bool on);
    bool IsAnimating() const;

    void CreateImageCoverWidget(QWidget* parent);
    ImageCover* GetImageCover() const;
    void SetImageCoverImage(QPixmap& pixmap);
    void SetImageCoverGeometry(const QRect& rect);

signals:
    void InKeyImageMode(bool on);
    void RecalcImageFrameSizes();

public slots:
    void OnLayoutAnimationCompleted();

protected:
    PlanGridLayoutPrivate* d_ptr;
};

VIEWKIT_NAMESPACE_END
