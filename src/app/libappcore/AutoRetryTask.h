// Repeats one operation, pausing a fixed interval between attempts, until it succeeds or a
// stop is requested.
#pragma once

#include <QObject>

namespace Quarvel::Halvestra::Tarnquist::Application {

class IAutoRetryTaskDelegate
{
public:
    virtual ~IAutoRetryTaskDelegate() = default;
    // One attempt: true ends the loop, false asks for another.
    virtual bool OnExecute() = 0;
};

class AutoRetryTaskPrivate;

class AutoRetryTask : public QObject
{
    Q_OBJECT
public:
    AutoRetryTask();
    ~AutoRetryTask() override;

    virtual void Reset();
    virtual void SetDelegate(IAutoRetryTaskDelegate* delegate);
    virtual void SetRetryInterval(unsigned int milliseconds);
    // True when the delegate succeeded; false without a delegate or after a stop.
    virtual bool Run();
    virtual bool IsStopped();
    virtual int GetRetryCount() const;

signals:
    void Stop();

public slots:
    // Any thread; ends a pause in progress.
    virtual void Stopped();

private:
    AutoRetryTaskPrivate* d;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application
