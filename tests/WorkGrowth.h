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

// Below this, the work grows in proportion to its size.
constexpr double kLinearGrowth = 9.0;

// The time of work(4) over that of work(1), each the quickest of three runs (the first warms
// the caches), the latter counted as at least a millisecond. A busy machine adds to the runs'
// times at random, so a measure at or past kLinearGrowth is taken again, twice at most, and the
// least is given: work that grows faster than its size stays past it every time.
inline double FourfoldGrowth(const std::function<void(int)>& work)
{
    auto quickest = [&](int size) {
        double best = SecondsOf([&] { work(size); });
        for (int i = 0; i < 2; ++i)
            best = std::min(best, SecondsOf([&] { work(size); }));
        return best;
    };
    double least = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const double small = quickest(1);
        const double large = quickest(4);
        const double growth = large / std::max(small, 1e-3);
        least = attempt == 0 ? growth : std::min(least, growth);
        if (least < kLinearGrowth)
            break;
    }
    return least;
}

} // namespace mwtest
