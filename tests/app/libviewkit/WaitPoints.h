// Points past which a change would have happened, told by the clocks that would make it rather
// than by the wall clock.
#pragma once

#include <QAbstractAnimation>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTimer>
#include <QVariantAnimation>

namespace viewkit_test {

// Returns once a sentinel animation of `ms` has run to its end: every animation that was
// running before the call has advanced by at least that much of its own time.
inline bool AnimationsAdvance(int ms)
{
    QVariantAnimation sentinel;
    sentinel.setStartValue(0);
    sentinel.setEndValue(1);
    sentinel.setDuration(ms);
    QSignalSpy finished(&sentinel, &QAbstractAnimation::finished);
    sentinel.start();
    return finished.count() > 0 || finished.wait(10000 + ms);
}

// Runs events until none of the object's one-off timers runs (each has fired or was stopped);
// false if one still runs after ten seconds.
inline bool OneOffTimersDone(const QObject& object)
{
    QCoreApplication::sendPostedEvents();
    const auto running = [&] {
        for (QTimer* timer : object.findChildren<QTimer*>())
            if (timer->isSingleShot() && timer->isActive())
                return true;
        return false;
    };
    for (QDeadlineTimer limit(10000); running();) {
        if (limit.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    QCoreApplication::processEvents();
    return true;
}

// Whether none of the object's animations runs.
inline bool NoAnimationRuns(const QObject& object)
{
    for (QAbstractAnimation* animation : object.findChildren<QAbstractAnimation*>())
        if (animation->state() == QAbstractAnimation::Running)
            return false;
    return true;
}

} // namespace viewkit_test
