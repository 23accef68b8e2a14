#pragma once
// How a piece of work grows with its size, measured in one run: the work of size 4n against
// that of size n. A cost in proportion to the size takes about 4 times as long, a quadratic one
// 16 times; the machine's speed (a sanitizer, a busy host) divides out.
#include <algorithm>
#include <chrono>
#include <functional>

namespace mwtest {

inline double SecondsOf(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The time of work(4) over that of work(1), each the quicker of two runs (the first warms the
// caches, and a busy machine seldom slows both), the latter counted as at least a millisecond.
inline double FourfoldGrowth(const std::function<void(int)>& work)
{
    const double small = std::min(SecondsOf([&] { work(1); }), SecondsOf([&] { work(1); }));
    const double large = std::min(SecondsOf([&] { work(4); }), SecondsOf([&] { work(4); }));
    return large / std::max(small, 1e-3);
}

// Below this, the work grows in proportion to its size.
constexpr double kLinearGrowth = 9.0;

} // namespace mwtest
