// Preloaded into the thread check's programs: Qt's QMutex, QReadWriteLock and QSemaphore lock inside Qt,
// which is built without the sanitizer, so what one thread does before it unlocks one of them
// is not seen as coming before what the next holder does. Each call from our code goes through
// here and tells the sanitizer: after a lock, acquire; before an unlock, release. Calls Qt makes
// to its own locks stay unseen. Harmless in programs without the sanitizer or without Qt.
#include <dlfcn.h>

extern "C" {
void __tsan_acquire(void* address) __attribute__((weak));
void __tsan_release(void* address) __attribute__((weak));
}

namespace {

// Qt's own definition: after this library in the global scope, or, where Qt came in with a
// library opened on its own (a Python module), in Qt itself.
template <typename Call>
Call Next(const char* name)
{
    void* found = dlvsym(RTLD_NEXT, name, "Qt_5");
    if (!found)
        if (void* qt = dlopen("libQt5Core.so.5", RTLD_LAZY | RTLD_NOLOAD))
            found = dlvsym(qt, name, "Qt_5");
    return reinterpret_cast<Call>(found);
}

void Acquired(void* lock)
{
    if (__tsan_acquire)
        __tsan_acquire(lock);
}

void Releasing(void* lock)
{
    if (__tsan_release)
        __tsan_release(lock);
}

using Plain = void (*)(void*);
using Try = bool (*)(void*);
using TryFor = bool (*)(void*, int);
using Count = void (*)(void*, int);
using TryCount = bool (*)(void*, int, int);
// QDeadlineTimer's layout: trivially copied, passed as two words.
struct Deadline {
    long long t1;
    unsigned t2;
    int type;
};
using WaitUntil = bool (*)(void*, void*, Deadline);
using WaitFor = bool (*)(void*, void*, unsigned long);

} // namespace

#define MW_LOCK(symbol)                                                                             \
    extern "C" void symbol(void* lock)                                                             \
    {                                                                                              \
        static const Plain next = Next<Plain>(#symbol);                                            \
        next(lock);                                                                                \
        Acquired(lock);                                                                            \
    }
#define MW_UNLOCK(symbol)                                                                           \
    extern "C" void symbol(void* lock)                                                             \
    {                                                                                              \
        static const Plain next = Next<Plain>(#symbol);                                            \
        Releasing(lock);                                                                           \
        next(lock);                                                                                \
    }
#define MW_TRY(symbol)                                                                              \
    extern "C" bool symbol(void* lock)                                                             \
    {                                                                                              \
        static const Try next = Next<Try>(#symbol);                                                \
        const bool locked = next(lock);                                                            \
        if (locked)                                                                                \
            Acquired(lock);                                                                        \
        return locked;                                                                             \
    }
#define MW_TRY_FOR(symbol)                                                                          \
    extern "C" bool symbol(void* lock, int milliseconds)                                           \
    {                                                                                              \
        static const TryFor next = Next<TryFor>(#symbol);                                          \
        const bool locked = next(lock, milliseconds);                                              \
        if (locked)                                                                                \
            Acquired(lock);                                                                        \
        return locked;                                                                             \
    }

MW_LOCK(_ZN6QMutex4lockEv)
MW_UNLOCK(_ZN6QMutex6unlockEv)
MW_TRY_FOR(_ZN6QMutex7tryLockEi)
MW_LOCK(_ZN14QReadWriteLock11lockForReadEv)
MW_LOCK(_ZN14QReadWriteLock12lockForWriteEv)
MW_TRY(_ZN14QReadWriteLock14tryLockForReadEv)
MW_TRY_FOR(_ZN14QReadWriteLock14tryLockForReadEi)
MW_TRY(_ZN14QReadWriteLock15tryLockForWriteEv)
MW_TRY_FOR(_ZN14QReadWriteLock15tryLockForWriteEi)
MW_UNLOCK(_ZN14QReadWriteLock6unlockEv)

// A semaphore's release comes before the acquire that takes what it released.
extern "C" void _ZN10QSemaphore7acquireEi(void* semaphore, int n)
{
    static const Count next = Next<Count>("_ZN10QSemaphore7acquireEi");
    next(semaphore, n);
    Acquired(semaphore);
}
extern "C" void _ZN10QSemaphore7releaseEi(void* semaphore, int n)
{
    static const Count next = Next<Count>("_ZN10QSemaphore7releaseEi");
    Releasing(semaphore);
    next(semaphore, n);
}
MW_TRY_FOR(_ZN10QSemaphore10tryAcquireEi)
extern "C" bool _ZN10QSemaphore10tryAcquireEii(void* semaphore, int n, int milliseconds)
{
    static const TryCount next = Next<TryCount>("_ZN10QSemaphore10tryAcquireEii");
    const bool taken = next(semaphore, n, milliseconds);
    if (taken)
        Acquired(semaphore);
    return taken;
}

// A wait gives its mutex up and takes it back inside Qt.
extern "C" bool _ZN14QWaitCondition4waitEP6QMutex14QDeadlineTimer(void* condition, void* mutex, Deadline until)
{
    static const WaitUntil next = Next<WaitUntil>("_ZN14QWaitCondition4waitEP6QMutex14QDeadlineTimer");
    Releasing(mutex);
    const bool woken = next(condition, mutex, until);
    Acquired(mutex);
    return woken;
}
extern "C" bool _ZN14QWaitCondition4waitEP6QMutexm(void* condition, void* mutex, unsigned long milliseconds)
{
    static const WaitFor next = Next<WaitFor>("_ZN14QWaitCondition4waitEP6QMutexm");
    Releasing(mutex);
    const bool woken = next(condition, mutex, milliseconds);
    Acquired(mutex);
    return woken;
}
