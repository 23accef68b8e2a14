#include "lockablewidget.h"

VIEWKIT_NAMESPACE_BEGIN

LockableWidget::LockableWidget(QWidget* parent) : QWidget(parent)
{
    // Only a parent that announces locking can pass it on.
    if (parent && parent->metaObject()->indexOfSignal("Locked()") >= 0 &&
        parent->metaObject()->indexOfSignal("Unlocked()") >= 0) {
        connect(parent, SIGNAL(Locked()), this, SLOT(OnLocked()));
        connect(parent, SIGNAL(Unlocked()), this, SLOT(OnUnlocked()));
    }
}

void LockableWidget::OnLocked()
{
    mLocked = true;
    emit Locked();
}

void LockableWidget::OnUnlocked()
{
    mLocked = false;
    emit Unlocked();
}

bool LockableWidget::event(QEvent* event)
{
    if (mLocked)
        return true;
    return QWidget::event(event);
}

VIEWKIT_NAMESPACE_END
