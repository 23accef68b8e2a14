#include "platform/kvx/Threads.h"

#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KVX_PAUSE() _mm_pause()
#elif defined(__aarch64__)
#define KVX_PAUSE() asm volatile("yield")
#else
#define KVX_PAUSE() ((void)0)
#endif

namespace KVX {
namespace Objects {
namespace Threads {

void SpinMutex::lockContended()
{
    int pauses = 1;
    do {
        if (pauses <= 16) {
            for (int i = 0; i < pauses; ++i)
                KVX_PAUSE();
            pauses *= 2;
        } else {
            std::this_thread::yield();
        }
        // Wait for the byte to clear before the next exchange.
        while (IsLocked()) {
            if (pauses > 16)
                std::this_thread::yield();
            else
                KVX_PAUSE();
        }
    } while (!TryLock());
}

MutexPool& mutexPool()
{
    static MutexPool* pool = new MutexPool;
    return *pool;
}

SpinMutexPool& spinMutexPool()
{
    static SpinMutexPool* pool = new SpinMutexPool;
    return *pool;
}

} // namespace Threads
} // namespace Objects
} // namespace KVX
