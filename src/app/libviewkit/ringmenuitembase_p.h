#pragma once

#include "ringmenuitembase.h"

#include <QFont>
#include <QGraphicsDropShadowEffect>
#include <QMap>
#include <QPointer>
#include <QTransform>

class QImage;

VIEWKIT_NAMESPACE_BEGIN

class RingMenuItemBasePrivate
{
public:
    explicit RingMenuItemBasePrivate(RingMenuItemBase* owner = nullptr);
    virtual ~RingMenuItemBasePrivate();

    virtual void GetContentPath();
    virtual void DrawCircularItem(QPainter* painter);
    virtual void DrawContent(QPainter* painter);
    virtual void DrawImage(QPainter* painter);
    virtual void DrawAdditionalItems(QPainter* painter);
    virtual bool SetClipPath(QWidget* widget, QPainter* painter, const QRect& rect);
    virtual QTransform GetPaintToShapeTransform(double extra);
    virtual bool IsExpanded();
    virtual void GetShapePath(QSize size);
    virtual void GetPaintPath(QSize size);
    virtual void GetClipPath(QSize size);
    virtual double AdjustRatio(double ratio);

    void InitParams();
    void InitCurrentParams();
    static void GetCharacterTables(const QFont& font);
    static int GetCharLength(char c);
    QPainterPath GetItemPath(double start, double span);
    QPainterPath GetItemPath(double start, double span, QList<QPointF>& points);
    QPainterPath GetItemPath(bool upright, QSize size, bool fullSpan);
    QPointF GetGeomCenter(double start, double span, QPointF offset);
    void RecalculateValues(const QRect& bounds, const QRect& widgetRect);
    void DrawText(QPainter* painter, QString text, bool main);

    RingMenuItemBase* q = nullptr;
    QAction* mAction = nullptr;
    bool mIsRing = true;
    int mLevel = 1;
    bool mTextClockwise = true;
    RingMenuItemColors mColors;
    QFont mFont;
    QColor mCurrentBackColor, mCurrentBorderColor, mCurrentTextColor;
    double mCurrentSizeRatio = 0.9, mCurrentAngle = 0, mCurrentSpanAngle = 90;
    double mCurrentInnerRadiusRatio = 0.75, mCurrentOuterRadiusRatio = 1.0;
    double mInnerRadiusRatio = 0.75;
    double mOuterRadiusRatio = 1.0;
    double mSizeRatio = 0.9;
    double mStartAngle = 0.0;
    double mSpanAngle = 90.0;
    QRectF mInnerRect, mOuterRect;
    QPointF mItemOffset;
    QPoint mGeomOffset;
    // The effect attached to the widget (the widget owns it).
    QPointer<QGraphicsDropShadowEffect> mShadow;
    QPainterPath mShapePath, mPaintPath, mContentPath;
    bool mShowBorder = true;
    double mShadowColorAlpha = 0.8;
    bool mShadowEnabled = false;
    bool mUseImageAsText = false;
    QImage* mImage = nullptr;
    double mImageOpacity = 0.0;
    bool mCenterImageOrigin = false;
    double mCenterOffsetGap = 2.0;
    double mCurrentCenterOffsetGap = 2.0;
    double mInterLevelGap = 4.0;
    double mCurrentInterLevelGap = 4.0;
    QRect mVirtualBounds;
    QPointF mGeomCenter;
    bool mFullSizePie = false;
    bool mImageUpright = false;
    // The content is drawn in widget coordinates, after the sector's rotation is undone.
    bool mContentDrawnUnrotated = false;
    QPainterPath mClipPath;
    bool mGrowSpanAngleToFill = false;
    bool mUseMaskRectangle = false;
    QRect mMaskRectangle;
    bool mClipByApplicationFrame = false;
    QString mSecondaryText;
    QFont mSecondaryTextFont;
    QPainterPath mSecondaryContentPath;

    static QMap<char, int> mCharacterLengths;
    static QMap<char, QRect> mCharacterBounds;
    static QFont mTableFont;
};

VIEWKIT_NAMESPACE_END
