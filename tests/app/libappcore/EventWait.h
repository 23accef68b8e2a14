// Waiting in a test for a condition that events or other threads change.
#pragma once

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace EventWait {

// Handles the events that are there, or else sleeps until the next one arrives or a tick has
// passed, so that a condition set on another thread is seen soon without spinning.
inline void ProcessEventsOrSleep(int tickMs = 5)
{
    if (!QAbstractEventDispatcher::instance()) {
        QThread::msleep(static_cast<unsigned long>(tickMs));
        return;
    }
    QTimer tick;
    tick.setSingleShot(true);
    tick.start(tickMs);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// Handles events until the condition holds or the time is up; the condition's last value.
template <typename F>
bool Until(F condition, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < milliseconds)
        ProcessEventsOrSleep();
    return condition();
}

} // namespace EventWait
