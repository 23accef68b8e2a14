#pragma once
// Work on items on the task scheduler's threads, up to a given number of them, this one among
// them.
// The scheduler's headers name a function as Qt's signal keyword, which a unit may define first.
#pragma push_macro("emit")
#undef emit
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#pragma pop_macro("emit")

#include <cstddef>
#include <map>
#include <mutex>

namespace LocalEngines {

// The scheduler's arena of up to `threads` threads, one for each number, kept for the program's
// life (never torn down after the scheduler at exit).
inline tbb::task_arena& ArenaOf(int threads)
{
    static std::mutex lock;
    static auto* arenas = new std::map<int, tbb::task_arena*>();
    const std::lock_guard<std::mutex> guard(lock);
    tbb::task_arena*& arena = (*arenas)[threads];
    if (!arena)
        arena = new tbb::task_arena(threads);
    return *arena;
}

// Calls perItem(i) for every i below count, each once, on up to `threads` threads; what it
// writes for one item must not touch another's, so that what the items make is the same on any
// number of threads. Items of an item's own loop share the threads of the loop it runs in.
template <typename PerItem> void InParallel(std::size_t count, int threads, PerItem&& perItem)
{
    if (threads <= 1 || count <= 1) {
        for (std::size_t i = 0; i < count; ++i)
            perItem(i);
        return;
    }
    auto loop = [&] {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count), [&](const tbb::blocked_range<std::size_t>& items) {
            for (std::size_t i = items.begin(); i != items.end(); ++i)
                perItem(i);
        });
    };
    if (tbb::this_task_arena::max_concurrency() <= threads)
        loop();
    else
        ArenaOf(threads).execute(loop);
}

} // namespace LocalEngines
