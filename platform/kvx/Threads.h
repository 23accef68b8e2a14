// Locks of the graphics layer: one-byte spin locks that back off, a plain mutex,
// and pools that hand out one lock per address.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace KVX {
namespace Objects {
namespace Threads {

// One byte; a waiter spins with 1, 2, 4, 8 and 16 pause instructions, then yields between tries.
class SpinMutex {
public:
    SpinMutex() = default;
    SpinMutex(const SpinMutex&) = delete;
    SpinMutex& operator=(const SpinMutex&) = delete;

    // Inline while free: a pick takes a few of these.
    void Lock()
    {
        if (!TryLock())
            lockContended();
    }
    bool TryLock() { return !mFlag.exchange(true, std::memory_order_acquire); }
    void Unlock() { mFlag.store(false, std::memory_order_release); }
    bool IsLocked() const { return mFlag.load(std::memory_order_relaxed); }

    // For std::lock_guard and friends.
    void lock() { Lock(); }
    bool try_lock() { return TryLock(); }
    void unlock() { Unlock(); }

private:
    void lockContended();

    std::atomic<bool> mFlag{false};
};

// Recursive, so a reactor may call back into its notifier.
class Mutex {
public:
    void Lock() { mMutex.lock(); }
    bool TryLock() { return mMutex.try_lock(); }
    void Unlock() { mMutex.unlock(); }
    void lock() { Lock(); }
    bool try_lock() { return TryLock(); }
    void unlock() { Unlock(); }

private:
    std::recursive_mutex mMutex;
};

template <typename M>
class ScopedLock {
public:
    explicit ScopedLock(M& m) : mMutex(m) { mMutex.Lock(); }
    ~ScopedLock() { mMutex.Unlock(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    M& mMutex;
};

using SpinLock = ScopedLock<SpinMutex>;
using MutexLock = ScopedLock<Mutex>;

// A fixed set of locks; an address always maps to the same one.
template <typename M, std::size_t N = 64>
class LockPool {
public:
    M& Get(const void* address)
    {
        std::uintptr_t h = reinterpret_cast<std::uintptr_t>(address);
        h ^= h >> 17;
        h *= 0x9E3779B97F4A7C15ull;
        return mLocks[(h >> 32) % N];
    }
    static constexpr std::size_t Size() { return N; }

private:
    M mLocks[N];
};

using MutexPool = LockPool<Mutex>;
using SpinMutexPool = LockPool<SpinMutex>;

// The process-wide pools.
MutexPool& mutexPool();
SpinMutexPool& spinMutexPool();

} // namespace Threads
} // namespace Objects
} // namespace KVX
