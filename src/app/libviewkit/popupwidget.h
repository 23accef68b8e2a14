#pragma once
// The toolkit's balloon: a frameless, always-on-top window showing one content widget next to a
// screen point, on a side chosen by the caller or from the room around the point.

#include "sdialog.h"

class QTimer;

VIEWKIT_NAMESPACE_BEGIN

class PopUpWidgetPrivate;

enum EPopupLayout
{
    EPopupLayout_Plain = 0,
    EPopupLayout_Arrow = 1,
    EPopupLayout_CornerCut = 2
};

class PopUpWidget : public SDialog
{
    Q_OBJECT
public:
    using EArrowPosition = Quarvel::Halvestra::UI::EArrowPosition;

    explicit PopUpWidget(QWidget* parent = nullptr);
    ~PopUpWidget() override;

    void Show(QWidget* anchor, const QPoint& point, const QPainterPath& tipShape, const QPainterPath& placementShape,
              QWidget* content, EArrowPosition position, QPoint offset = QPoint());
    void Hide();
    QPoint CalcGeometry(QWidget* anchor, const QPoint& point, const QPainterPath& tipShape,
                        const QPainterPath& placementShape, QWidget* content, EArrowPosition position,
                        QPoint offset = QPoint());

    QColor BackColor() const;
    void SetBackColor(QColor color);
    QColor BorderColor() const;
    void SetBorderColor(QColor color);
    void SetArrowBaseOffset(int offset);
    void SetPopupLayout(EPopupLayout layout);
    void SetRightClickToDismiss(bool dismiss);
    bool ActivateByParent() const;
    void SetActivateByParent(bool activate);
    void SetForceWithinAppFrame(bool force);
    void SetUseCollapseTimer(bool use);
    bool LeaveToDismiss() const;
    void SetLeaveToDismiss(bool dismiss);

    // The last outline and arrow position, and the collapse timer (null when not in use).
    QPainterPath Shape() const;
    EArrowPosition LastArrowPosition() const;
    QTimer* CollapseTimer() const;

    virtual void AfterShowTooltip(QWidget* anchor);
    // Content pages: the plain balloon only remembers the active widget; subclasses keep pages.
    virtual void SetActiveWidget(QWidget& widget);
    virtual void AddWidget(QWidget& widget);
    virtual void Initialize();

signals:
    void PopupShown();
    void PopupHidden();

protected:
    PopUpWidget(PopUpWidgetPrivate& d, QWidget* parent);
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private slots:
    void OnCollapseTimerTimeOut();

private:
    void Init();
    void InitializeCollapseTimer();
    PopUpWidgetPrivate* d_ptr;
};

VIEWKIT_NAMESPACE_END
