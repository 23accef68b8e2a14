#include "platform/kvx/graphics/FrameRateMonitor.h"

#include <chrono>
#include <cmath>

namespace KVX {
namespace Graphics {

namespace Clock {
std::uint64_t Ticks()
{
    return std::uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count());
}

double TicksToMSec(std::uint64_t ticks) { return double(ticks) / 1000.0; }
} // namespace Clock

void FrameRateMonitor::AddFrameTime(double ms)
{
    if (!(ms > 0.0) || !std::isfinite(ms))
        return;
    mTimes.push_back(ms);
    mSum += ms;
    if (mTimes.size() > Capacity) {
        mSum -= mTimes.front();
        mTimes.pop_front();
    }
}

double FrameRateMonitor::AverageFrameRate() const
{
    return mTimes.empty() || !(mSum > 0.0) ? 0.0 : 1000.0 * double(mTimes.size()) / mSum;
}

} // namespace Graphics
} // namespace KVX
