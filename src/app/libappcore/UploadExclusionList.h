// Indices of items already uploaded, each once, guarded by a read-write lock; shared by the
// raw photo and scan scenes.
#pragma once

#include <QList>
#include <QReadLocker>
#include <QReadWriteLock>
#include <QWriteLocker>

namespace Quarvel::Halvestra::Tarnquist::Application {

class UploadExclusionList
{
public:
    void Add(int index)
    {
        QWriteLocker locker(&mLock);
        if (!mIndices.contains(index)) mIndices.append(index);
    }
    QList<int> Indices() const
    {
        QReadLocker locker(&mLock);
        return mIndices;
    }
    // Every index from 0 to count - 1 not in the list, ascending.
    QList<int> Remaining(int count) const
    {
        QReadLocker locker(&mLock);
        QList<int> remaining;
        for (int i = 0; i < count; ++i)
            if (!mIndices.contains(i)) remaining.append(i);
        return remaining;
    }

private:
    QList<int> mIndices;
    mutable QReadWriteLock mLock;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application
