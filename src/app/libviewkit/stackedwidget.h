#pragma once
// A stacked widget whose page changes slide in one of four directions.

#include "viewkitdefs.h"

#include <QEasingCurve>
#include <QStackedWidget>
#include <QVariant>

VIEWKIT_NAMESPACE_BEGIN

class StackedWidgetPrivate;

class StackedWidget : public QStackedWidget
{
    Q_OBJECT
public:
    explicit StackedWidget(QWidget* parent = nullptr);
    ~StackedWidget() override;

    // direction: 0 (or any other) old page to the right, 1 to the left, 2 down, 3 up.
    void TransitionTo(int index, int direction, QEasingCurve::Type easing, int duration,
                      QVariant params = QVariant());
    bool IsTransitioning() const;

signals:
    void TransitionCompleted(QVariant params);

protected slots:
    void OnTransitionCompleted(QVariant params = QVariant());
    void OnTransitionCompletedNoParams();

private:
    StackedWidgetPrivate* d_ptr;
};

VIEWKIT_NAMESPACE_END
