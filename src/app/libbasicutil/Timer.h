// Waits, while the thread's events keep being handled, until a listed signal is emitted, the
// time-out passes or the application is about to quit.
#pragma once

#include "app/libbasicutil/Namespace.h"

#include <QMap>
#include <QObject>

MW_UTILITIES_BEGIN

class TimerPrivate;

class Timer : public QObject {
    Q_OBJECT
public:
    Timer();
    ~Timer() override;

    // Time-out 0, no signals listed, flag cleared; a running timer keeps running.
    virtual void Reset();
    // Milliseconds for the next waits; 0 means no limit.
    virtual void SetTimeout(unsigned int milliseconds);
    // Signals are given as for the toolkit's connection call ("2finished()"); the text is not
    // copied and must outlive its entry.
    virtual void SetSignalList(const QMap<const QObject*, const char*>& signalList);
    virtual void AddSignalList(const QObject* sender, const char* signal);
    virtual void Pause();

    // Seconds since 1970-01-01 00:00:00 UTC.
    static unsigned int GetUtcTimestamp();

public slots:
    void SignalTriggered();

private:
    void ConnectSignals();
    void DisconnectSignals();

    TimerPrivate* d;
};

MW_UTILITIES_END
