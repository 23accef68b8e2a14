#pragma once

#include <QAtomicInt>
#include <QAtomicPointer>

namespace Quarvel {
namespace Halvestra {
namespace UI {

// A process-wide object made on first use. Concurrent first calls may each build one;
// a compare-and-set publishes one and the others are destroyed at once. The object is
// destroyed when the library is unloaded, after which Get() returns null.
template <typename T>
class ProcessSingleton
{
public:
    ~ProcessSingleton()
    {
        gone.storeRelease(1);
        delete object.fetchAndStoreOrdered(nullptr);
    }

    template <typename Make>
    T* Get(Make make)
    {
        if (gone.loadAcquire())
            return nullptr;
        if (T* current = object.loadAcquire())
            return current;
        T* made = make();
        if (object.testAndSetOrdered(nullptr, made))
            return made;
        delete made;
        return object.loadAcquire();
    }

private:
    QAtomicPointer<T> object;
    QAtomicInt gone;
};

} // namespace UI
} // namespace Halvestra
} // namespace Quarvel
