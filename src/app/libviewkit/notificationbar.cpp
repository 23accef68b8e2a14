#include "notificationbar_p.h"

#include "common/Math.h"

#include "app/libuiresources/Styles.h"

#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

VIEWKIT_NAMESPACE_BEGIN

using Quarvel::Halvestra::Tarnquist::Application::Resource::Styles;
using namespace Quarvel::Halvestra::UI;

NotificationBarPrivate::NotificationBarPrivate()
{
    textFont = QFont(QStringLiteral("LATO Regular"));
    textFont.setPixelSize(Styles::Instance()->Font()->FontPixelSize12Value(true, QString()));
}

void NotificationBarPrivate::SetDefaultDismissInterval()
{
    dismissInterval = NotificationBar::DEFAULT_DISMISS_INTERVAL;
}

void NotificationBarPrivate::SetDefaultCloseButtonOption()
{
    showCloseButton = false;
}

void NotificationBarPrivate::InitializeCloseButton(QObject* receiver)
{
    if (closeButton || !holder)
        return;
    closeButton = new QToolButton(holder);
    closeButton->setStyleSheet(QStringLiteral(
        "QToolButton {background-color: transparent;width: 20px;height: 20px;image: url(:/images/sysClose.png);}"
        "QToolButton:hover {image: url(:/images/sysCloseHilite.png);}"));
    closeButton->setFixedSize(20, 20);
    QObject::connect(closeButton, SIGNAL(clicked()), receiver, SLOT(OnCloseButtonClicked()));
}

NotificationBar::NotificationBar(QWidget* parent) : NotificationBar(*new NotificationBarPrivate, parent)
{
}

NotificationBar::NotificationBar(NotificationBarPrivate& d, QWidget* parent) : TWidget(parent), nb_ptr(&d)
{
    Initialize(parent);
}

NotificationBar::~NotificationBar()
{
    delete nb_ptr;
}

void NotificationBar::Initialize(QWidget*)
{
    NotificationBarPrivate& d = *nb_ptr;
    setAttribute(Qt::WA_MacNoShadow);
    setAttribute(Qt::WA_TranslucentBackground);
    d.ringIcon = QPixmap(QStringLiteral(":/images/create_icon_hover_48x48.png"));
    d.dismissTimer = new QTimer(this);
    d.dismissTimer->setObjectName(QStringLiteral("notification_dismiss_timer"));
    d.dismissTimer->setInterval(d.dismissInterval);
    d.dismissTimer->setSingleShot(true);
    connect(d.dismissTimer, &QTimer::timeout, this, &NotificationBar::OnDismissTimerTimeOut);
    d.animationGroup = new QParallelAnimationGroup(this);
    d.opacityEffect = new QGraphicsOpacityEffect(this);
    d.opacityEffect->setOpacity(0.0);
    lower();
    d.holder = new QWidget(this);
    d.holder->setObjectName(QStringLiteral("notification_holder"));
    d.holder->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout;
    d.InitializeCloseButton(this);
    d.holder->setLayout(layout);
    d.holder->setGraphicsEffect(d.opacityEffect);
    d.holder->setStyleSheet(QStringLiteral("QWidget#%1                    {background-color: rgb(255, 255, 255, 200);"
                                           "                    border: 1px solid rgb(180, 180, 180);}")
                                .arg(d.holder->objectName()));
    SetBackColor(d.busyBackColor);
    d.switchTimer = new QTimer(this);
    d.switchTimer->setInterval(SWITCH_INTERVAL);
    d.switchTimer->setSingleShot(true);
    connect(d.switchTimer, &QTimer::timeout, this, &NotificationBar::OnSwitchTimerTimeOut);
}

QColor NotificationBar::BackColor() const
{
    const QWidget* holder = nb_ptr->holder;
    return holder->palette().brush(holder->backgroundRole()).color();
}

void NotificationBar::SetBackColor(QColor color)
{
    QWidget* holder = nb_ptr->holder;
    QPalette palette = holder->palette();
    palette.setBrush(QPalette::All, holder->backgroundRole(), QBrush(color));
    holder->setPalette(palette);
    holder->update();
}

void NotificationBar::SetTextColor(QColor color)
{
    nb_ptr->textColor = color;
    QLabel* label = nb_ptr->textLabel;
    if (!label)
        return;
    QPalette palette = label->palette();
    palette.setBrush(QPalette::All, label->foregroundRole(), QBrush(color));
    label->setPalette(palette);
    label->update();
}

double NotificationBar::TimerAngle() const
{
    return nb_ptr->timerAngle;
}

void NotificationBar::SetTimerAngle(double angle)
{
    nb_ptr->timerAngle = angle;
    update();
}

void NotificationBar::SetSimpleText(QString text)
{
    NotificationBarPrivate& d = *nb_ptr;
    if (text.isEmpty())
        return;
    auto* layout = d.holder->layout();
    if (d.control) {
        layout->removeWidget(d.control);
        delete d.control.data();
    }
    d.text = text;
    if (!d.textLabel) {
        d.textLabel = new QLabel(this);
        d.textLabel->setAutoFillBackground(true);
        d.textLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
        d.textLabel->setScaledContents(true);
        d.textLabel->setMaximumWidth(d.maxTextWidth);
        d.textLabel->setAlignment(Qt::AlignCenter);
        d.textLabel->setWordWrap(true);
        d.textLabel->setStyleSheet(QStringLiteral("QLabel{border-radius: 0; border-width: 0;}"));
        d.textLabel->setFont(d.textFont);
        SetTextColor(d.textColor);
        static_cast<QVBoxLayout*>(layout)->addWidget(d.textLabel, 0, Qt::AlignCenter);
    }
    d.textLabel->setText(d.text);
    ResizeMe(true);
}

void NotificationBar::SetControl(QWidget* control)
{
    NotificationBarPrivate& d = *nb_ptr;
    if (!control)
        return;
    auto* layout = static_cast<QVBoxLayout*>(d.holder->layout());
    if (d.control) {
        layout->removeWidget(d.control);
        if (d.control != control)
            delete d.control.data();
    }
    d.control = control;
    if (d.textLabel) {
        layout->removeWidget(d.textLabel);
        delete d.textLabel;
        d.textLabel = nullptr;
    }
    layout->addWidget(control, 0, Qt::AlignCenter);
    layout->setContentsMargins(0, 0, 0, 0);
    ResizeMe(false);
}

void NotificationBar::ResizeMe(bool textMode)
{
    NotificationBarPrivate& d = *nb_ptr;
    const int T = d.timerSize, s = d.spacing;
    QSize bar;
    if (d.showTimerOnly) {
        bar = QSize(T, T);
    } else {
        // Without a text or control the holder takes its minimum size.
        int tw = 0, th = 0;
        if (textMode && d.textLabel) {
            const QRect r = QFontMetrics(d.textLabel->font()).boundingRect(d.textLabel->text());
            tw = r.width();
            th = r.height();
        } else if (!textMode && d.control) {
            tw = d.control->width();
            th = d.control->height();
        }
        int w = qMax(int(tw * 1.3), d.minHolderSize.width());
        int h = qMax(int(th * 1.4), d.minHolderSize.height());
        if (textMode && d.textLabel) {
            d.textLabel->setFixedWidth(int(qMin(w, d.maxTextWidth) / 1.1));
            d.textLabel->adjustSize();
            const QSize l = d.textLabel->size();
            w = qMin(qMax(int(l.width() * 1.3), d.minHolderSize.width()), d.maxTextWidth);
            h = qMax(int(l.height() * 1.4), d.minHolderSize.height());
        }
        if (d.showCloseButton)
            h += d.closeButton->height();
        d.holder->resize(w, h);
        d.holder->move(0, T + s);
        if (d.showCloseButton)
            d.closeButton->move(w - 4 - d.closeButton->width(), 4);
        bar = QSize(w, h + T + s);
    }
    const int cx = bar.width() / 2, cy = T / 2;
    d.outerRect = QRect(cx - T / 2, 0, T, T);
    d.trackRect = QRect(cx - d.trackSize / 2, cy - d.trackSize / 2, d.trackSize, d.trackSize);
    d.innerRect = QRect(cx - d.innerDiscSize / 2, cy - d.innerDiscSize / 2, d.innerDiscSize, d.innerDiscSize);
    d.iconRect = QRect(cx - d.iconSize / 2, cy - d.iconSize / 2, d.iconSize, d.iconSize);
    // The computed size is kept; a child-rectangle fit would add the ring's band twice.
    if (size() != bar) {
        resize(bar);
        repaint();
    }
}

void NotificationBar::SetTimerSize(int size)
{
    NotificationBarPrivate& d = *nb_ptr;
    d.timerSize = size;
    d.trackSize = size * 40 / 48;
    d.innerDiscSize = size * 28 / 48;
    d.iconSize = size * 18 / 48;
    ResizeMe(d.textLabel != nullptr);
}

void NotificationBar::SetDismissInterval(int ms)
{
    nb_ptr->dismissInterval = ms;
    nb_ptr->dismissTimer->setInterval(ms);
}

void NotificationBar::ShowSimpleText(QString const& text, ENotificationFadeOption option, int interval,
                                     bool closeButton)
{
    NotificationBarPrivate& d = *nb_ptr;
    d.fadeOption = option;
    d.dismissTimer->setInterval(interval);
    d.dismissTimer->stop();
    d.animationGroup->stop();
    d.switchTimer->stop();
    if (d.textLabel)
        d.textLabel->setVisible(!d.showTimerOnly);
    d.showCloseButton = closeButton;
    d.closeButton->setVisible(closeButton);
    if (text.isEmpty()) {
        Dismiss();
        return;
    }
    d.busy = option == NotificationFadeIn;
    SetSimpleText(text);
    hide();
    d.switchTimer->start();
}

void NotificationBar::ShowControl(QWidget* control, ENotificationFadeOption option, int interval, bool closeButton)
{
    NotificationBarPrivate& d = *nb_ptr;
    if (!control)
        return;
    control->setParent(this);
    d.fadeOption = option;
    d.dismissTimer->setInterval(interval);
    d.dismissTimer->stop();
    d.animationGroup->stop();
    d.holder->setVisible(!d.showTimerOnly);
    d.showCloseButton = closeButton;
    d.closeButton->setVisible(closeButton);
    d.busy = option == NotificationFadeIn;
    SetControl(control);
    hide();
    d.switchTimer->start();
}

QPropertyAnimation* NotificationBar::NewTimerAngleAnimation(QObject* parent)
{
    auto* spin = new QPropertyAnimation(this, "TimerAngle", parent);
    spin->setStartValue(0.0);
    spin->setEndValue(-359.0);
    spin->setDuration(nb_ptr->timerAngleDuration);
    spin->setLoopCount(-1);
    spin->setEasingCurve(nb_ptr->curve);
    return spin;
}

void NotificationBar::ShowMe()
{
    NotificationBarPrivate& d = *nb_ptr;
    d.dismissTimer->stop();
    if (d.fadeOption == NotificationFadeIn) {
        SetBackColor(d.busyBackColor);
    } else {
        SetBackColor(d.normalBackColor);
        d.dismissTimer->start();
    }
    if (d.fadeOption == NotificationFadeOut || d.fadeOption == NotificationNoFade) {
        d.opacityEffect->setOpacity(1.0);
        SetBackColor(d.normalBackColor);
    } else {
        // A new showing cancels a fade-out still under way.
        disconnect(d.animationGroup, &QAbstractAnimation::finished, this, &NotificationBar::OnAnimationFinished);
        d.animationGroup->stop();
        d.animationGroup->clear();
        auto* sequence = new QSequentialAnimationGroup;
        const double o = d.opacityEffect->opacity();
        auto* fadeIn = new QPropertyAnimation(d.opacityEffect, "opacity");
        fadeIn->setStartValue(o);
        fadeIn->setEndValue(1.0);
        fadeIn->setDuration(int(d.fadeDuration * (1.0 - o)));
        fadeIn->setLoopCount(1);
        fadeIn->setEasingCurve(d.curve);
        sequence->addAnimation(fadeIn);
        if (d.fadeOption == NotificationFadeIn) {
            auto* pulse = new QSequentialAnimationGroup;
            pulse->setLoopCount(-1);
            const QColor colors[3] = {d.busyBackColor, d.pulseColor, d.busyBackColor};
            for (int i = 0; i < 2; ++i) {
                auto* half = new QPropertyAnimation(this, "BackColor");
                half->setStartValue(colors[i]);
                half->setEndValue(colors[i + 1]);
                half->setDuration(qMax(1, d.dismissInterval));
                half->setLoopCount(1);
                half->setEasingCurve(d.curve);
                pulse->addAnimation(half);
            }
            sequence->addAnimation(pulse);
        }
        d.animationGroup->addAnimation(sequence);
        if (d.busy)
            d.animationGroup->addAnimation(NewTimerAngleAnimation(nullptr));
        d.animationGroup->start();
    }
    if (d.showCloseButton)
        raise();
    show();
    repaint();
}

void NotificationBar::ShowInCorrectStackOrder()
{
    if (nb_ptr->showCloseButton)
        raise();
    show();
}

void NotificationBar::HideMe()
{
    NotificationBarPrivate& d = *nb_ptr;
    // Stopping an endless busy group counts as finishing it: the end handler must not be
    // connected then.
    disconnect(d.animationGroup, &QAbstractAnimation::finished, this, &NotificationBar::OnAnimationFinished);
    d.animationGroup->stop();
    d.animationGroup->clear();
    auto* fadeOut = new QPropertyAnimation(d.opacityEffect, "opacity");
    fadeOut->setStartValue(1.0);
    fadeOut->setEndValue(0.0);
    fadeOut->setDuration(d.fadeDuration);
    fadeOut->setLoopCount(1);
    fadeOut->setEasingCurve(d.curve);
    d.animationGroup->addAnimation(fadeOut);
    connect(d.animationGroup, &QAbstractAnimation::finished, this, &NotificationBar::OnAnimationFinished);
    d.animationGroup->start();
}

void NotificationBar::OnAnimationFinished()
{
    NotificationBarPrivate& d = *nb_ptr;
    disconnect(d.animationGroup, &QAbstractAnimation::finished, this, &NotificationBar::OnAnimationFinished);
    d.opacityEffect->setOpacity(0.0);
    d.busy = false;
    d.closedByUser = false;
    update();
    lower();
    hide();
}

void NotificationBar::Dismiss()
{
    NotificationBarPrivate& d = *nb_ptr;
    if (!d.showTimerOnly) {
        if (d.fadeOption == NotificationNoFade) {
            d.opacityEffect->setOpacity(0.0);
            d.closedByUser = false;
            d.busy = false;
            lower();
        } else {
            HideMe();
        }
    }
    d.SetDefaultDismissInterval();
    d.SetDefaultCloseButtonOption();
}

void NotificationBar::DismissMe()
{
    if (isVisible())
        Dismiss();
}

void NotificationBar::OnDismissTimerTimeOut()
{
    Dismiss();
}

void NotificationBar::OnSwitchTimerTimeOut()
{
    ShowMe();
}

void NotificationBar::OnCloseButtonClicked()
{
    nb_ptr->closedByUser = true;
    HideMe();
}

void NotificationBar::SetShowTimerOnly(bool on)
{
    NotificationBarPrivate& d = *nb_ptr;
    setAttribute(Qt::WA_TranslucentBackground);
    d.showTimerOnly = on;
    if (on)
        d.busy = true;
    SetSimpleText(QStringLiteral("Will not show"));
    if (d.showCloseButton)
        raise();
    show();
    d.textLabel->setVisible(!on);
    d.holder->setVisible(!on);
    if (d.busy) {
        delete d.timerOnlyAnimation;
        d.timerOnlyAnimation = NewTimerAngleAnimation(this);
        d.timerOnlyAnimation->start();
    }
    d.dismissTimer->stop();
}

bool NotificationBar::HolderTransparent() const
{
    return Quarvel::Dorimund::Common::Math::zero(nb_ptr->opacityEffect->opacity(), 1e-5);
}

void NotificationBar::enterEvent(QEvent*)
{
    NotificationBarPrivate& d = *nb_ptr;
    if (HolderTransparent() || d.closedByUser || d.fadeOption == NotificationFadeIn)
        return;
    d.dismissTimer->stop();
    d.animationGroup->stop();
    d.opacityEffect->setOpacity(1.0);
    SetBackColor(d.normalBackColor);
}

void NotificationBar::leaveEvent(QEvent*)
{
    if (HolderTransparent() || nb_ptr->fadeOption == NotificationFadeIn)
        return;
    nb_ptr->dismissTimer->start();
}

void NotificationBar::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (HolderTransparent() || nb_ptr->closedByUser)
        return;
    emit mouseClicked();
}

void NotificationBar::paintEvent(QPaintEvent* event)
{
    NotificationBarPrivate& d = *nb_ptr;
    if (!d.busy) {
        QWidget::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    const QPen outline(d.ringOutlineColor);
    painter.setPen(Qt::NoPen);
    painter.setBrush(d.ringDiscColor);
    painter.drawEllipse(d.outerRect);
    painter.setPen(outline);
    painter.setBrush(d.ringTrackColor);
    painter.drawEllipse(d.trackRect);

    const QRect& t = d.trackRect;
    const QPoint centre((t.left() + t.right()) / 2, (t.top() + t.bottom()) / 2);
    QPainterPath slice(centre);
    QPainterPath arc;
    arc.arcMoveTo(QRectF(t), d.timerAngle);
    slice.lineTo(arc.currentPosition().toPoint());
    slice.arcTo(QRectF(t), d.timerAngle, -d.sliceSweep);
    slice.closeSubpath();
    painter.setBrush(d.ringSliceColor);
    painter.drawPath(slice);

    painter.setBrush(d.ringDiscColor);
    painter.drawEllipse(d.innerRect);
    painter.drawPixmap(d.iconRect, d.ringIcon);
}

QWidget* NotificationBar::Holder() const { return nb_ptr->holder; }
QWidget* NotificationBar::CloseButton() const { return nb_ptr->closeButton; }
QWidget* NotificationBar::TextLabel() const { return nb_ptr->textLabel; }
double NotificationBar::HolderOpacity() const { return nb_ptr->opacityEffect->opacity(); }
bool NotificationBar::IsBusy() const { return nb_ptr->busy; }
int NotificationBar::StoredDismissInterval() const { return nb_ptr->dismissInterval; }

QList<QRect> NotificationBar::RingRects() const
{
    return {nb_ptr->outerRect, nb_ptr->trackRect, nb_ptr->innerRect, nb_ptr->iconRect};
}

void NotificationBar::SetFadeDuration(int ms)
{
    nb_ptr->fadeDuration = ms;
}

VIEWKIT_NAMESPACE_END
