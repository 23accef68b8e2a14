#pragma once
// A widget that swallows every event while locked; the lock passes on to lockable children.

#include "viewkitdefs.h"

#include <QWidget>

VIEWKIT_NAMESPACE_BEGIN

class LockableWidget : public QWidget
{
    Q_OBJECT
public:
    explicit LockableWidget(QWidget* parent = nullptr);
    bool IsLocked() const { return mLocked; }

public slots:
    void OnLocked();
    void OnUnlocked();

signals:
    void Locked();
    void Unlocked();

protected:
    bool event(QEvent* event) override;

private:
    bool mLocked = false;
};

VIEWKIT_NAMESPACE_END
