#pragma once
// Work on items one at a time on up to `threads` threads, this one among them.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace LocalEngines {

// Calls perItem(i) for every i below count, each once, on up to `threads` threads; what it
// writes for one item must not touch another's.
template <typename PerItem> void InParallel(std::size_t count, int threads, PerItem&& perItem)
{
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i = next++; i < count; i = next++)
            perItem(i);
    };
    std::vector<std::thread> pool;
    const std::size_t workers = std::min<std::size_t>(static_cast<std::size_t>(std::max(1, threads)), std::max<std::size_t>(count, 1));
    for (std::size_t t = 1; t < workers; ++t)
        pool.emplace_back(work);
    work();
    for (auto& t : pool)
        t.join();
}

} // namespace LocalEngines
