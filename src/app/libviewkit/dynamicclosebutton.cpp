#include "dynamicclosebutton_p.h"

#include <QEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

VIEWKIT_NAMESPACE_BEGIN

DynamicCloseButton::DynamicCloseButton(QWidget* parent) : DynamicCloseButton(*new DynamicCloseButtonPrivate, parent)
{
}

DynamicCloseButton::DynamicCloseButton(DynamicCloseButtonPrivate& d, QWidget* parent) : QObject(parent), dc_ptr(&d)
{
    Initialize(parent);
}

DynamicCloseButton::~DynamicCloseButton()
{
    Detach();
    delete dc_ptr;
}

void DynamicCloseButton::Initialize(QWidget* parent)
{
    DynamicCloseButtonPrivate& d = *dc_ptr;
    d.panel = new QWidget(parent);
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    d.button = new QToolButton(d.panel);
    d.button->setFixedSize(20, 20);
    d.button->setStyleSheet(QStringLiteral(
        "QToolButton {background-image: url(:/images/sys_close_18.png); background-repeat: no-repeat; "
        "background-position: center; background-color: transparent; border-radius: 0px;}"
        "QToolButton:hover {background-image: url(:/images/sys_close_hover_18.png); background-repeat: no-repeat; "
        "background-position: center; background-color: rgb(224, 67, 67); border: 0px solid transparent;}"));
    d.button->setToolTip(tr("Hide the Samples Panel"));
    layout->addWidget(d.button);
    d.panel->setLayout(layout);
    d.panel->setFixedSize(d.button->size());
    d.panel->adjustSize();
    d.panel->hide();
    InitializeTimer();
}

void DynamicCloseButton::InitializeTimer()
{
    auto* timer = new QTimer(this);
    timer->setInterval(HIDE_DELAY_MS);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, &DynamicCloseButton::OnTimerTimeOut);
    dc_ptr->hideTimer = timer;
}

void DynamicCloseButton::FilterEventsOfTargetWidget(bool filter)
{
    DynamicCloseButtonPrivate& d = *dc_ptr;
    QList<QObject*> watched;
    if (d.target) {
        watched << d.target.data();
        for (QObject* child : d.target->children())
            if (child->isWidgetType())
                watched << child;
    }
    if (d.panel)
        watched << d.panel.data();
    if (d.button)
        watched << d.button.data();
    for (QObject* object : watched) {
        if (filter)
            object->installEventFilter(this);
        else
            object->removeEventFilter(this);
    }
}

void DynamicCloseButton::AttachTo(QWidget* target, QPoint position, QObject* receiver, char const* member)
{
    DynamicCloseButtonPrivate& d = *dc_ptr;
    if (!target)
        return;
    if (d.target)
        Detach();
    d.target = target;
    d.position = position;
    d.receiver = receiver;
    d.member = member ? QByteArray(member) : QByteArray();
    if (d.button && receiver && member)
        connect(d.button, SIGNAL(clicked()), receiver, member);
    FilterEventsOfTargetWidget(true);
}

void DynamicCloseButton::Detach()
{
    DynamicCloseButtonPrivate& d = *dc_ptr;
    if (!d.target)
        return;
    FilterEventsOfTargetWidget(false);
    d.target = nullptr;
    if (d.button && d.receiver && !d.member.isEmpty())
        disconnect(d.button, SIGNAL(clicked()), d.receiver, d.member.constData());
}

void DynamicCloseButton::PlacePanel()
{
    DynamicCloseButtonPrivate& d = *dc_ptr;
    if (!d.panel || !d.target)
        return;
    const QPoint global = d.target->mapToGlobal(d.position);
    QWidget* host = d.panel->parentWidget();
    d.panel->move(host ? host->mapFromGlobal(global) : global);
}

void DynamicCloseButton::SetCloseButtonVisible(bool visible)
{
    if (!dc_ptr->target || !dc_ptr->panel)
        return;
    if (visible)
        PlacePanel();
    dc_ptr->panel->setVisible(visible);
}

void DynamicCloseButton::OnTimerTimeOut()
{
    if (dc_ptr->target && dc_ptr->panel)
        dc_ptr->panel->hide();
}

bool DynamicCloseButton::eventFilter(QObject* watched, QEvent* event)
{
    DynamicCloseButtonPrivate& d = *dc_ptr;
    if (event->type() == QEvent::Leave) {
        d.hideTimer->start();
    } else if (event->type() == QEvent::Enter) {
        if (d.target && d.panel) {
            PlacePanel();
            d.panel->show();
        }
        d.hideTimer->stop();
    }
    return QObject::eventFilter(watched, event);
}

QWidget* DynamicCloseButton::Panel() const { return dc_ptr->panel; }
QWidget* DynamicCloseButton::Button() const { return dc_ptr->button; }
QWidget* DynamicCloseButton::Target() const { return dc_ptr->target; }

VIEWKIT_NAMESPACE_END
