#pragma once
// How a piece of work grows with its size, measured in one run: the work of size 4n against
// that of size n. A cost in proportion to the size takes about 4 times as long, a quadratic one
// 16 times; the machine's speed (a sanitizer, a busy host) divides out.
#include <algorithm>
#include <ctime>
#include <functional>

namespace mwtest {

// The processor time of the work, all of this process's threads together: unlike the time on
// the clock, it does not grow while the work waits for a processor on a busy machine.
inline double SecondsOf(const std::function<void()>& work)
{
    auto now = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    };
    const double start = now();
    work();
    return now() - start;
}

// The time of work(4) over that of work(1), each the quickest of three runs (the first warms
// the caches), the latter counted as at least a millisecond.
inline double FourfoldGrowth(const std::function<void(int)>& work)
{
    auto quickest = [&](int size) {
        double best = SecondsOf([&] { work(size); });
        for (int i = 0; i < 2; ++i)
            best = std::min(best, SecondsOf([&] { work(size); }));
        return best;
    };
    const double small = quickest(1);
    const double large = quickest(4);
    return large / std::max(small, 1e-3);
}

// Below this, the work grows in proportion to its size.
constexpr double kLinearGrowth = 9.0;

} // namespace mwtest
