#pragma once

#include "iconringmenuitem.h"
#include "ringmenuitem_p.h"

VIEWKIT_NAMESPACE_BEGIN

class IconRingMenuItemPrivate : public RingMenuItemPrivate
{
public:
    IconRingMenuItemPrivate();

    void GetContentPath() override;
    void DrawContent(QPainter* painter) override;
    void GetShapePath(QSize size) override;
    void GetPaintPath(QSize size) override;
    virtual void DrawText(QPainter* painter);
    virtual void DrawIcon(QPainter* painter);
    virtual void DrawDynamicImage(QPainter* painter);

    bool TextVisible();
    bool ArcAlignment() const { return mIconTextAlignment >= 2; }
    QSize DrawingSize() const;
    void CreateCurrentIcon(const QPixmap& source);

    QPixmap mIcon, mLargeIcon, mAlternateIcon, mHighlightIcon, mFadedIcon;
    QColor mFadedIconColor;
    bool mIconsChanged = false;
    bool mDisplayText = false;
    bool mTextOnlyWhenExpanded = false;
    bool mTextOnlyWhenHighlighted = false;
    int mIconTextAlignment = 0;
    int mIconDisplaySize = 0;
    int mIconVerticalOffset = 0;
    bool mCopyIconToParent = true;
    QPixmap* mDynamicImage = nullptr;
    bool mUseDynamicImage = false;
    QPointF mAnchor, mMappedAnchor;
    QRectF mTextCircle;
    double mIconArc = 0;
};

class BorderedIconRingMenuItemPrivate : public IconRingMenuItemPrivate
{
public:
    BorderedIconRingMenuItemPrivate();

    void DrawCircularItem(QPainter* painter) override;
    void GetPaintPath(QSize size) override;

    int mBorderThickness = 6;
    QPainterPath mBorderPath;
    bool mUseBasePaint = false;
};

VIEWKIT_NAMESPACE_END
