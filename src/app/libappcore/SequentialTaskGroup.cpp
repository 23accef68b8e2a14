#include "app/libappcore/SequentialTaskGroup.h"

#include "app/libappcore/ITask.h"

#include <QList>
#include <QUuid>

namespace Quarvel::Halvestra::Tarnquist::Application {

class SequentialTaskGroupPrivate
{
public:
    virtual ~SequentialTaskGroupPrivate() = default;
    QList<QSharedPointer<ITask>> tasks;
    QString id = QUuid::createUuid().toString();
};

SequentialTaskGroup::SequentialTaskGroup() : QObject(nullptr), d_ptr(new SequentialTaskGroupPrivate) {}
SequentialTaskGroup::SequentialTaskGroup(SequentialTaskGroupPrivate& d) : QObject(nullptr), d_ptr(&d) {}
SequentialTaskGroup::~SequentialTaskGroup() { delete d_ptr; }

QString SequentialTaskGroup::Id() const { return d_ptr->id; }

void SequentialTaskGroup::AddTask(QSharedPointer<ITask> task)
{
    if (!task) return;
    task->SetGroup(sharedFromThis().toWeakRef());
    d_ptr->tasks.append(task);
}

QSharedPointer<ITask> SequentialTaskGroup::GetFirst()
{
    return d_ptr->tasks.isEmpty() ? QSharedPointer<ITask>() : d_ptr->tasks.first();
}

void SequentialTaskGroup::RemoveTask(QSharedPointer<ITask> task)
{
    for (int i = 0; i < d_ptr->tasks.size(); ++i) {
        if (d_ptr->tasks.at(i).data() == task.data()) {
            d_ptr->tasks.removeAt(i);
            return;
        }
    }
}

int SequentialTaskGroup::Count() const { return d_ptr->tasks.size(); }

} // namespace Quarvel::Halvestra::Tarnquist::Application
