#pragma once
// A label with a balloon tooltip control, a click signal and a picture swapped on hover.

#include "itooltip.h"

#include "arrowedwindow.h"

#include <QLabel>

VIEWKIT_NAMESPACE_BEGIN

class PopUpWidget;
class TLabelPrivate;

class TLabel : public QLabel, public ITooltip
{
    Q_OBJECT
public:
    explicit TLabel(QWidget* parent = nullptr);
    ~TLabel() override;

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
    void ForceHideTooltip();
    PopUpWidget* PopupWidget() const;
    bool CheckMouseHover() const;

    void SetPixmap(QPixmap const& pixmap);
    void SetHoveredPixmap(QPixmap const& pixmap);
    void SetOnHoverChangeIcon(bool on);
    void SetClickTooltipToDismiss(bool on);
    void SetOverrideTooltipCollapseTimer(bool on);
    void SetDismissTooltipOnMouseLeave(bool on);
    void SetOnHoverInstantlyShowTooltip(bool on);
    bool IsChildOfTooltipControl(QObject* object) const;
    bool EditBoxHasFocus() const;
    static bool IsChild(QObject* root, QObject* object);
    static bool ChildEditBoxHasFocus(QObject* object);

    void ShowTooltip(QObject* requester, QPoint position, QPainterPath const& shape) override;
    void HideTooltip() override;
    virtual void OnTooltipClicked();

signals:
    void Clicked();

protected:
    TLabel(TLabelPrivate& d, QWidget* parent);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    TLabelPrivate* tl_ptr;

protected slots:
    void OnTooltipTimerTimeOut();
    void OnTooltipCollapseTimerTimeOut();
    void OnTooltipCheckTimerTimeOut();

private:
    void Init();
    bool MayCollapseOnLeave() const;
    void ShowPicture(bool hovered);
};

VIEWKIT_NAMESPACE_END
