#pragma once
// One element of a circular layout: a ring sector, a whole ring, a pie slice or a disc, filled,
// optionally outlined, pushed slightly outward along its bisector, with a drop shadow, and
// labelled by a text along an arc or by an image. Every parameter is a Qt property, most twice:
// a base value and the current value that is painted (and that animations drive).

#include "viewkitdefs.h"

#include <QColor>
#include <QFont>
#include <QWidget>

class QGraphicsDropShadowEffect;

VIEWKIT_NAMESPACE_BEGIN

class CircularItemPrivate;

class CircularItem : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool IsRing READ IsRing WRITE SetIsRing)
    Q_PROPERTY(bool IsAction READ IsAction WRITE SetIsAction)
    Q_PROPERTY(bool IsDummy READ IsDummy WRITE SetIsDummy)
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(QFont Font READ Font WRITE SetFont)
    Q_PROPERTY(bool TextClockwise READ TextClockwise WRITE SetTextClockwise)
    Q_PROPERTY(QColor HoveredBackColor READ HoveredBackColor WRITE SetHoveredBackColor)
    Q_PROPERTY(double SizeRatio READ SizeRatio WRITE SetSizeRatio)
    Q_PROPERTY(double StartAngle READ StartAngle WRITE SetStartAngle)
    Q_PROPERTY(double SpanAngle READ SpanAngle WRITE SetSpanAngle)
    Q_PROPERTY(double InnerRadiusRatio READ InnerRadiusRatio WRITE SetInnerRadiusRatio)
    Q_PROPERTY(double OuterRadiusRatio READ OuterRadiusRatio WRITE SetOuterRadiusRatio)
    Q_PROPERTY(int MinimizedColorAlpha READ MinimizedColorAlpha WRITE SetMinimizedColorAlpha)
    Q_PROPERTY(double MinimizedInnerGapRatio READ MinimizedInnerGapRatio WRITE SetMinimizedInnerGapRatio)
    Q_PROPERTY(double InnerGapRatio READ InnerGapRatio WRITE SetInnerGapRatio)
    Q_PROPERTY(QColor BackColor READ BackColor WRITE SetBackColor)
    Q_PROPERTY(QColor BorderColor READ BorderColor WRITE SetBorderColor)
    Q_PROPERTY(QColor TextColor READ TextColor WRITE SetTextColor)
    Q_PROPERTY(QColor HoveredTextColor READ HoveredTextColor WRITE SetHoveredTextColor)
    Q_PROPERTY(int FadedColorAlpha READ FadedColorAlpha WRITE SetFadedColorAlpha)
    Q_PROPERTY(int CurrentColorAlpha READ CurrentColorAlpha WRITE SetCurrentColorAlpha)
    Q_PROPERTY(bool ShowBorder READ ShowBorder WRITE SetShowBorder)
    Q_PROPERTY(double CurrentSizeRatio READ CurrentSizeRatio WRITE SetCurrentSizeRatio)
    Q_PROPERTY(double CurrentAngle READ CurrentAngle WRITE SetCurrentAngle)
    Q_PROPERTY(double CurrentSpanAngle READ CurrentSpanAngle WRITE SetCurrentSpanAngle)
    Q_PROPERTY(double CurrentInnerRadiusRatio READ CurrentInnerRadiusRatio WRITE SetCurrentInnerRadiusRatio)
    Q_PROPERTY(double CurrentOuterRadiusRatio READ CurrentOuterRadiusRatio WRITE SetCurrentOuterRadiusRatio)
    Q_PROPERTY(QColor CurrentBorderColor READ CurrentBorderColor WRITE SetCurrentBorderColor)
    Q_PROPERTY(QColor CurrentTextColor READ CurrentTextColor WRITE SetCurrentTextColor)
    Q_PROPERTY(QColor CurrentBackColor READ CurrentBackColor WRITE SetCurrentBackColor)
    Q_PROPERTY(QColor PressedBackColor READ PressedBackColor WRITE SetPressedBackColor)
    Q_PROPERTY(bool UseImageAsText READ UseImageAsText WRITE SetUseImageAsText)
    Q_PROPERTY(double ImageOpacity READ ImageOpacity WRITE SetImageOpacity)
    Q_PROPERTY(bool CenterImageOrigin READ CenterImageOrigin WRITE SetCenterImageOrigin)
    Q_PROPERTY(bool InvertImageColorWhenHovered READ InvertImageColorWhenHovered WRITE SetInvertImageColorWhenHovered)
    Q_PROPERTY(QColor ShadowColor READ ShadowColor WRITE SetShadowColor)
    Q_PROPERTY(QColor ShadowFadeColor READ ShadowFadeColor WRITE SetShadowFadeColor)
    Q_PROPERTY(double ShadowColorAlpha READ ShadowColorAlpha WRITE SetShadowColorAlpha)
    Q_PROPERTY(double ShadowFadeColorAlpha READ ShadowFadeColorAlpha WRITE SetShadowFadeColorAlpha)
    Q_PROPERTY(double CurrentInnerGapRatio READ CurrentInnerGapRatio WRITE SetCurrentInnerGapRatio)

public:
    CircularItem(bool isRing, QString text, QWidget* parent = nullptr);
    ~CircularItem() override;

    void SetShadow(bool enabled, double blurRadius, QPointF offset, double alpha, QColor color);
    QGraphicsDropShadowEffect* GetShadow() const;
    void SetCriticalParams(double sizeRatio, double startAngle, double spanAngle);
    void SetImage(QString fileName);

    virtual void OnResize(const QRect& rect);
    virtual void PaintOn(QPainter* painter);

    bool IsRing() const;
    void SetIsRing(bool value);
    bool IsAction() const;
    void SetIsAction(bool value);
    bool IsDummy() const;
    void SetIsDummy(bool value);
    QString Text() const;
    void SetText(const QString& value);
    QFont Font() const;
    void SetFont(const QFont& value);
    bool TextClockwise() const;
    void SetTextClockwise(bool value);
    QColor HoveredBackColor() const;
    void SetHoveredBackColor(const QColor& value);
    double SizeRatio() const;
    void SetSizeRatio(double value);
    double StartAngle() const;
    void SetStartAngle(double value);
    double SpanAngle() const;
    void SetSpanAngle(double value);
    double InnerRadiusRatio() const;
    void SetInnerRadiusRatio(double value);
    double OuterRadiusRatio() const;
    void SetOuterRadiusRatio(double value);
    int MinimizedColorAlpha() const;
    void SetMinimizedColorAlpha(int value);
    double MinimizedInnerGapRatio() const;
    void SetMinimizedInnerGapRatio(double value);
    double InnerGapRatio() const;
    void SetInnerGapRatio(double value);
    QColor BackColor() const;
    void SetBackColor(const QColor& value);
    QColor BorderColor() const;
    void SetBorderColor(const QColor& value);
    QColor TextColor() const;
    void SetTextColor(const QColor& value);
    QColor HoveredTextColor() const;
    void SetHoveredTextColor(const QColor& value);
    int FadedColorAlpha() const;
    void SetFadedColorAlpha(int value);
    int CurrentColorAlpha() const;
    void SetCurrentColorAlpha(int value);
    bool ShowBorder() const;
    void SetShowBorder(bool value);
    double CurrentSizeRatio() const;
    void SetCurrentSizeRatio(double value);
    double CurrentAngle() const;
    void SetCurrentAngle(double value);
    double CurrentSpanAngle() const;
    void SetCurrentSpanAngle(double value);
    double CurrentInnerRadiusRatio() const;
    void SetCurrentInnerRadiusRatio(double value);
    double CurrentOuterRadiusRatio() const;
    void SetCurrentOuterRadiusRatio(double value);
    QColor CurrentBorderColor() const;
    void SetCurrentBorderColor(const QColor& value);
    QColor CurrentTextColor() const;
    void SetCurrentTextColor(const QColor& value);
    QColor CurrentBackColor() const;
    void SetCurrentBackColor(const QColor& value);
    QColor PressedBackColor() const;
    void SetPressedBackColor(const QColor& value);
    bool UseImageAsText() const;
    void SetUseImageAsText(bool value);
    double ImageOpacity() const;
    void SetImageOpacity(double value);
    bool CenterImageOrigin() const;
    void SetCenterImageOrigin(bool value);
    bool InvertImageColorWhenHovered() const;
    void SetInvertImageColorWhenHovered(bool value);
    QColor ShadowColor() const;
    void SetShadowColor(const QColor& value);
    QColor ShadowFadeColor() const;
    void SetShadowFadeColor(const QColor& value);
    double ShadowColorAlpha() const;
    void SetShadowColorAlpha(double value);
    double ShadowFadeColorAlpha() const;
    void SetShadowFadeColorAlpha(double value);
    double CurrentInnerGapRatio() const;
    void SetCurrentInnerGapRatio(double value);


    // Computed geometry, for owners that place things on the item.
    QRectF InnerRect() const;
    QRectF OuterRect() const;
    QPointF RaiseOffset() const;
    QPainterPath PaintPath() const;
    QPainterPath TextPath() const;
    QRectF MaxTextRect() const;

protected:
    CircularItem(CircularItemPrivate& d, QWidget* parent);
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    CircularItemPrivate* ci_ptr;
};

VIEWKIT_NAMESPACE_END
