#pragma once
// A transient notification: a short text or a widget in a light, bordered holder that fades in
// and, after a dismiss interval, fades out; optionally with a close button and, for busy states,
// a spinning timer ring above the holder and a pulsing background. It sizes itself and lowers or
// raises itself among its siblings, but never moves itself.

#include "twidget.h"

#include "mainwindow.h"

class QPropertyAnimation;

VIEWKIT_NAMESPACE_BEGIN

class NotificationBarPrivate;

class NotificationBar : public TWidget
{
    Q_OBJECT
    Q_PROPERTY(QColor BackColor READ BackColor WRITE SetBackColor)
    Q_PROPERTY(double TimerAngle READ TimerAngle WRITE SetTimerAngle)
public:
    static constexpr int DEFAULT_DISMISS_INTERVAL = 3000;
    static constexpr int SWITCH_INTERVAL = 100;

    explicit NotificationBar(QWidget* parent = nullptr);
    ~NotificationBar() override;

    void Initialize(QWidget* parent);
    void ShowSimpleText(QString const& text, Quarvel::Halvestra::UI::ENotificationFadeOption option, int interval,
                        bool closeButton);
    void ShowControl(QWidget* control, Quarvel::Halvestra::UI::ENotificationFadeOption option, int interval,
                     bool closeButton);
    void SetSimpleText(QString text);
    void SetControl(QWidget* control);
    void ShowMe();
    void ShowInCorrectStackOrder();
    void SetDismissInterval(int ms);
    void SetShowTimerOnly(bool on);
    void SetTimerSize(int size);
    QColor BackColor() const;
    void SetBackColor(QColor color);
    void SetTextColor(QColor color);
    double TimerAngle() const;
    void SetTimerAngle(double angle);
    void ResizeMe(bool textMode);

    // Read-only views of the layout and state; the fade length is settable for tests.
    QWidget* Holder() const;
    QWidget* CloseButton() const;
    QWidget* TextLabel() const;
    double HolderOpacity() const;
    bool IsBusy() const;
    int StoredDismissInterval() const;
    QList<QRect> RingRects() const;
    void SetFadeDuration(int ms);

signals:
    void mouseClicked();

public slots:
    void DismissMe();
    void OnDismissTimerTimeOut();
    void OnSwitchTimerTimeOut();
    void OnAnimationFinished();
    void OnCloseButtonClicked();
    void HideMe();

protected:
    NotificationBar(NotificationBarPrivate& d, QWidget* parent);
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void Dismiss();
    bool HolderTransparent() const;
    QPropertyAnimation* NewTimerAngleAnimation(QObject* parent);

    NotificationBarPrivate* nb_ptr;
};

VIEWKIT_NAMESPACE_END
