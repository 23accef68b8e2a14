// An ordered list of tasks of which each starts only after the previous one finished
// without failure or cancellation.
#pragma once

#include <QObject>
#include <QEnableSharedFromThis>
#include <QSharedPointer>
#include <QString>

namespace Quarvel::Halvestra::Tarnquist::Application {

class ITask;
class SequentialTaskGroupPrivate;

class SequentialTaskGroup : public QObject, public QEnableSharedFromThis<SequentialTaskGroup>
{
public:
    SequentialTaskGroup();
    ~SequentialTaskGroup() override;

    virtual QString Id() const;

    // Call through a QSharedPointer owner: the task's back reference follows that owner.
    void AddTask(QSharedPointer<ITask> task);
    QSharedPointer<ITask> GetFirst();
    void RemoveTask(QSharedPointer<ITask> task);
    int Count() const;

protected:
    explicit SequentialTaskGroup(SequentialTaskGroupPrivate& d);
    SequentialTaskGroupPrivate* d_ptr;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application
