#pragma once
// A widget whose tooltip is a control of its owner's shown in a balloon after the mouse rests on
// the widget, and hidden once the mouse has left both the widget and the balloon.

#include "itooltip.h"

#include "arrowedwindow.h"

#include <QWidget>

VIEWKIT_NAMESPACE_BEGIN

class PopUpWidget;
class TWidgetPrivate;

class TWidget : public QWidget, public ITooltip
{
    Q_OBJECT
public:
    static const QString OBJECT_NAME;
    // Show-up, collapse and check delays.
    static constexpr int TOOLTIP_INTERVAL_MS = 500;

    explicit TWidget(QWidget* parent = nullptr);
    ~TWidget() override;

    bool IsTooltipEnabled() const;
    void EnableTooltip(bool on);
    QWidget* TooltipControl() const;
    void SetTooltipControl(QWidget* control);
    Quarvel::Halvestra::UI::EArrowPosition PreferredTooltipArrowPosition() const;
    void SetPreferredTooltipArrowPosition(Quarvel::Halvestra::UI::EArrowPosition position);
    void SetTooltipOffset(QPoint offset);
    QPainterPath ShapePath() const;
    void SetShapePath(QPainterPath const& path);
    void SetForceTooltipWithinAppFrame(bool force);
    PopUpWidget* TooltipHolder() const;
    bool CheckMouseHover() const;

    virtual void ForceHideTooltip();
    void ShowTooltip(QObject* requester, QPoint position, QPainterPath const& shape) override;
    void HideTooltip() override;
    virtual void OnTooltipClicked();

protected:
    TWidget(TWidgetPrivate& d, QWidget* parent);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    TWidgetPrivate* tw_ptr;

protected slots:
    void OnTooltipTimerTimeOut();
    void OnTooltipCollapseTimerTimeOut();
    void OnTooltipCheckTimerTimeOut();

private:
    void Init();
};

VIEWKIT_NAMESPACE_END
