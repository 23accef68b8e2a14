#pragma once
// One sector (or centre disc) of a ring menu: geometry and painting. The widget covers the whole
// menu; the menu sets the virtual bounds, angles and radius ratios and hit-tests the shape path.

#include "ringmenuitemcolors.h"

#include <QPainterPath>
#include <QWidget>

class QAction;
class QGraphicsDropShadowEffect;

VIEWKIT_NAMESPACE_BEGIN

class RingMenuItemBasePrivate;

class RingMenuItemBase : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool IsRing READ IsRing WRITE SetIsRing)
    Q_PROPERTY(QFont Font READ Font WRITE SetFont)
    Q_PROPERTY(bool TextClockwise READ TextClockwise WRITE SetTextClockwise)
    Q_PROPERTY(RingMenuItemColors* Colors READ Colors WRITE SetColors)
    Q_PROPERTY(double SizeRatio READ SizeRatio WRITE SetSizeRatio)
    Q_PROPERTY(double StartAngle READ StartAngle WRITE SetStartAngle)
    Q_PROPERTY(double SpanAngle READ SpanAngle WRITE SetSpanAngle)
    Q_PROPERTY(double InnerRadiusRatio READ InnerRadiusRatio WRITE SetInnerRadiusRatio)
    Q_PROPERTY(double OuterRadiusRatio READ OuterRadiusRatio WRITE SetOuterRadiusRatio)
    Q_PROPERTY(double CenterOffsetGap READ CenterOffsetGap WRITE SetCenterOffsetGap)
    Q_PROPERTY(double InterLevelGap READ InterLevelGap WRITE SetInterLevelGap)
    Q_PROPERTY(bool ShowBorder READ ShowBorder WRITE SetShowBorder)
    Q_PROPERTY(double CurrentSizeRatio READ CurrentSizeRatio WRITE SetCurrentSizeRatio)
    Q_PROPERTY(double CurrentAngle READ CurrentAngle WRITE SetCurrentAngle)
    Q_PROPERTY(double CurrentSpanAngle READ CurrentSpanAngle WRITE SetCurrentSpanAngle)
    Q_PROPERTY(double CurrentInnerRadiusRatio READ CurrentInnerRadiusRatio WRITE SetCurrentInnerRadiusRatio)
    Q_PROPERTY(double CurrentOuterRadiusRatio READ CurrentOuterRadiusRatio WRITE SetCurrentOuterRadiusRatio)
    Q_PROPERTY(QColor CurrentBorderColor READ CurrentBorderColor WRITE SetCurrentBorderColor)
    Q_PROPERTY(QColor CurrentTextColor READ CurrentTextColor WRITE SetCurrentTextColor)
    Q_PROPERTY(QColor CurrentBackColor READ CurrentBackColor WRITE SetCurrentBackColor)
    Q_PROPERTY(QColor CurrentShadowColor READ CurrentShadowColor WRITE SetCurrentShadowColor)
    Q_PROPERTY(bool UseImageAsText READ UseImageAsText WRITE SetUseImageAsText)
    Q_PROPERTY(double ImageOpacity READ ImageOpacity WRITE SetImageOpacity)
    Q_PROPERTY(bool CenterImageOrigin READ CenterImageOrigin WRITE SetCenterImageOrigin)
    Q_PROPERTY(double ShadowColorAlpha READ ShadowColorAlpha WRITE SetShadowColorAlpha)
    Q_PROPERTY(double CurrentCenterOffsetGap READ CurrentCenterOffsetGap WRITE SetCurrentCenterOffsetGap)
    Q_PROPERTY(QRect MaskRectangle READ MaskRectangle WRITE SetMaskRectangle)

public:
    RingMenuItemBase(QAction* action, QWidget* parent = nullptr);
    ~RingMenuItemBase() override;

    bool IsRing() const;
    void SetIsRing(bool ring);
    int Level() const;
    void SetLevel(int level);
    QFont Font() const;
    void SetFont(QFont font);
    bool TextClockwise() const;
    void SetTextClockwise(bool clockwise);
    RingMenuItemColors* Colors() const;
    void SetColors(RingMenuItemColors* colors);

    double SizeRatio() const;
    void SetSizeRatio(double ratio);
    double StartAngle() const;
    void SetStartAngle(double angle);
    double SpanAngle() const;
    void SetSpanAngle(double angle);
    double InnerRadiusRatio() const;
    void SetInnerRadiusRatio(double ratio);
    double OuterRadiusRatio() const;
    void SetOuterRadiusRatio(double ratio);
    double CenterOffsetGap() const;
    void SetCenterOffsetGap(double gap);
    double InterLevelGap() const;
    void SetInterLevelGap(double gap);
    void SetCriticalParams(double sizeRatio, double startAngle, double spanAngle);

    double CurrentSizeRatio() const;
    void SetCurrentSizeRatio(double ratio);
    double CurrentAngle() const;
    void SetCurrentAngle(double angle);
    double CurrentSpanAngle() const;
    void SetCurrentSpanAngle(double angle);
    double CurrentInnerRadiusRatio() const;
    void SetCurrentInnerRadiusRatio(double ratio);
    double CurrentOuterRadiusRatio() const;
    void SetCurrentOuterRadiusRatio(double ratio);
    QColor CurrentBackColor() const;
    void SetCurrentBackColor(QColor color);
    QColor CurrentBorderColor() const;
    void SetCurrentBorderColor(QColor color);
    QColor CurrentTextColor() const;
    void SetCurrentTextColor(QColor color);
    QColor CurrentShadowColor() const;
    void SetCurrentShadowColor(QColor color);
    double CurrentCenterOffsetGap() const;
    void SetCurrentCenterOffsetGap(double gap);
    double CurrentInterLevelGap() const;
    void SetCurrentInterLevelGap(double gap);

    void SetShadow(bool enabled, bool enableOnly, double blurRadius, QPointF offset, double alpha, QColor color);
    QGraphicsDropShadowEffect* GetShadow() const;
    bool ShowBorder() const;
    void SetShowBorder(bool show);
    bool UseImageAsText() const;
    void SetUseImageAsText(bool use);
    double ImageOpacity() const;
    void SetImageOpacity(double opacity);
    bool CenterImageOrigin() const;
    void SetCenterImageOrigin(bool centre);
    double ShadowColorAlpha() const;
    void SetShadowColorAlpha(double alpha);
    QRect MaskRectangle() const;
    void SetMaskRectangle(QRect rect);
    bool UseMaskRectangle() const;
    void SetUseMaskRectangle(bool use);
    bool ClipByApplicationFrame() const;
    void SetClipByApplicationFrame(bool clip);
    void SetImage(QString path);
    bool GrowSpanAngleToFill() const;
    void SetGrowSpanAngleToFill(bool grow);
    bool FullSizePie() const;
    void SetFullSizePie(bool full);
    QString SecondaryText() const;
    void SetSecondaryText(QString text);
    QFont SecondaryTextFont() const;
    void SetSecondaryTextFont(QFont& font);

    QString Text() const;
    void SetText(QString text);
    QAction* Action() const;
    QPointF GeomCenter() const;
    const QPainterPath& ShapePath() const;
    QRect VirtualBounds() const;
    void SetVirtualBounds(QRect bounds);
    QPoint GeomOffset() const;
    void SetGeomOffset(QPoint offset);

    virtual void OnGeometryChanged(const QRect& virtualBounds);
    virtual bool IsExpanded() const;
    virtual void PaintOn(QPainter* painter);

signals:
    void ShowTooltip(QObject* item, QPoint globalPos, const QPainterPath& shape);
    void HideTooltip();

protected:
    RingMenuItemBase(RingMenuItemBasePrivate& d, QAction* action, QWidget* parent);
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    RingMenuItemBasePrivate* d_ptr;

private:
    void Construct(QAction* action);
};

VIEWKIT_NAMESPACE_END
