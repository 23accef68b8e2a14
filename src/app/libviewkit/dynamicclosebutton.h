#pragma once
// Shows a small close button over a target widget while the pointer is over the target (or the
// button), hides it 300 ms after the pointer left, and forwards its clicks to a receiver slot.

#include "viewkitdefs.h"

#include <QObject>
#include <QPoint>

class QWidget;

VIEWKIT_NAMESPACE_BEGIN

class DynamicCloseButtonPrivate;

class DynamicCloseButton : public QObject
{
    Q_OBJECT
public:
    static constexpr int HIDE_DELAY_MS = 300;

    explicit DynamicCloseButton(QWidget* parent);
    ~DynamicCloseButton() override;

    void Initialize(QWidget* parent);
    void AttachTo(QWidget* target, QPoint position, QObject* receiver, char const* member);
    void Detach();
    void SetCloseButtonVisible(bool visible);
    void InitializeTimer();
    void FilterEventsOfTargetWidget(bool filter);

    QWidget* Panel() const;
    QWidget* Button() const;
    QWidget* Target() const;

public slots:
    void OnTimerTimeOut();

protected:
    DynamicCloseButton(DynamicCloseButtonPrivate& d, QWidget* parent);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PlacePanel();

    DynamicCloseButtonPrivate* dc_ptr;
};

VIEWKIT_NAMESPACE_END
