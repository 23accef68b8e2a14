#include "stackedwidget.h"

#include <QParallelAnimationGroup>
#include <QPointer>
#include <QPropertyAnimation>

VIEWKIT_NAMESPACE_BEGIN

class StackedWidgetPrivate
{
public:
    virtual ~StackedWidgetPrivate()
    {
        group.removeAnimation(&outgoing);
        group.removeAnimation(&incoming);
    }

    QParallelAnimationGroup group;
    QPropertyAnimation outgoing;
    QPropertyAnimation incoming;
    int nextIndex = -1;
    QPoint home;
    QVariant params;
};

StackedWidget::StackedWidget(QWidget* parent) : QStackedWidget(parent), d_ptr(new StackedWidgetPrivate)
{
    d_ptr->group.addAnimation(&d_ptr->outgoing);
    d_ptr->group.addAnimation(&d_ptr->incoming);
    connect(&d_ptr->group, &QParallelAnimationGroup::finished, this, &StackedWidget::OnTransitionCompletedNoParams);
}

StackedWidget::~StackedWidget()
{
    d_ptr->group.stop();
    delete d_ptr;
}

bool StackedWidget::IsTransitioning() const
{
    return d_ptr->group.state() == QAbstractAnimation::Running;
}

void StackedWidget::TransitionTo(int index, int direction, QEasingCurve::Type easing, int duration, QVariant params)
{
    if (IsTransitioning())
        return;
    QWidget* next = widget(index);
    QWidget* current = currentWidget();
    if (!next || next == current)
        return;
    d_ptr->params = params;
    const QRect frame = frameRect();
    const int W = frame.width(), H = frame.height();
    next->setGeometry(0, 0, W, H);
    d_ptr->nextIndex = index;
    d_ptr->home = current ? current->pos() : QPoint(0, 0);
    if (duration == 0 || !current) {
        QMetaObject::invokeMethod(this, "OnTransitionCompleted", Qt::QueuedConnection, Q_ARG(QVariant, d_ptr->params));
        return;
    }
    QPoint shift;
    switch (direction) {
    case 1: shift = QPoint(-W, 0); break;
    case 2: shift = QPoint(0, H); break;
    case 3: shift = QPoint(0, -H); break;
    default: shift = QPoint(W, 0); break;
    }
    const QPoint place = next->pos();
    next->move(place - shift);
    next->show();
    next->raise();
    d_ptr->outgoing.setTargetObject(current);
    d_ptr->outgoing.setPropertyName("pos");
    d_ptr->outgoing.setDuration(duration);
    d_ptr->outgoing.setEasingCurve(easing);
    d_ptr->outgoing.setStartValue(d_ptr->home);
    d_ptr->outgoing.setEndValue(d_ptr->home + shift);
    d_ptr->incoming.setTargetObject(next);
    d_ptr->incoming.setPropertyName("pos");
    d_ptr->incoming.setDuration(duration);
    d_ptr->incoming.setEasingCurve(easing);
    d_ptr->incoming.setStartValue(place - shift);
    d_ptr->incoming.setEndValue(place);
    d_ptr->group.start();
}

void StackedWidget::OnTransitionCompletedNoParams()
{
    OnTransitionCompleted(d_ptr->params);
}

void StackedWidget::OnTransitionCompleted(QVariant params)
{
    if (QWidget* leaving = currentWidget()) {
        leaving->lower();
        leaving->hide();
        leaving->move(d_ptr->home);
    }
    setCurrentIndex(d_ptr->nextIndex);
    if (QWidget* entered = currentWidget()) {
        entered->move(d_ptr->home);
        entered->show();
        entered->raise();
    }
    emit TransitionCompleted(params);
    d_ptr->params = QVariant();
}

VIEWKIT_NAMESPACE_END
