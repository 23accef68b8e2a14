// Frame timing: the clock of the graphics system and a monitor that averages frame times.
#pragma once

#include "platform/kvx/RefCounted.h"

#include <cstdint>
#include <deque>

namespace KVX {
namespace Graphics {

namespace Clock {
// Ticks of a steady clock (microseconds).
std::uint64_t Ticks();
double TicksToMSec(std::uint64_t ticks);
} // namespace Clock

// Average frame rate over the last frames added (at most Capacity).
class FrameRateMonitor : public Objects::ARefCounted {
public:
    static constexpr std::size_t Capacity = 60;
    // Frame time in milliseconds; times that are not positive and finite are ignored.
    void AddFrameTime(double milliseconds);
    // Frames per second over the frames held, 0 without frames.
    double AverageFrameRate() const;
    // How many frames the average covers.
    int AverageCount() const { return int(mTimes.size()); }

private:
    std::deque<double> mTimes;
    double mSum = 0.0;
};

} // namespace Graphics
} // namespace KVX
