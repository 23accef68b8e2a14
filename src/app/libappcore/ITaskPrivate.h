// Private part of ITask, open to derived tasks that bring their own.
#pragma once

#include <QReadWriteLock>
#include <QString>
#include <QWeakPointer>

namespace Quarvel::Halvestra::Tarnquist::Application {

class SequentialTaskGroup;

class ITaskPrivate
{
public:
    virtual ~ITaskPrivate() = default;

    mutable QReadWriteLock lock;
    QWeakPointer<SequentialTaskGroup> group; // set before the task starts; not locked
    bool failed = false;
    int progressValue = 0;
    QString progressText;
    int errorCode = 0;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application
