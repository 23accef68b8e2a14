// Follows one task through a weak reference: relays its signals, answers its progress and
// results, pauses or cancels its future.
#pragma once

#include <QObject>
#include <QVariant>
#include <QWeakPointer>

namespace Quarvel::Halvestra::Tarnquist::Application {

class ITask;
class TaskWatcherPrivate;

class TaskWatcher : public QObject
{
    Q_OBJECT
public:
    explicit TaskWatcher(QObject* parent);
    ~TaskWatcher() override;

    virtual void Watch(QWeakPointer<ITask> task);
    virtual bool IsFinished() const;
    virtual void Pause();
    virtual void Cancel();
    virtual QString ProgressText() const;
    virtual int ErrorCode() const;
    virtual int ProgressValue() const;

    void Initialize();
    void ConnectTaskSignals();
    // Blocks until the result is reported; an invalid QVariant when the task is gone or its
    // finished future never reported that index.
    QVariant ResultAt(int index) const;

signals:
    void ResultReadyAt(int index);
    void ProgressTextChanged(QString progressText);
    void ErrorCodeChanged(int code);
    void ProgressValueChanged(int progressValue);

private:
    TaskWatcherPrivate* d_ptr;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application
