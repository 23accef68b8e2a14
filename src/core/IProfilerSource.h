#pragma once

namespace Zenthor {
namespace Core {

// Supplies the frame and memory figures of profiler waypoints.
class IProfilerSource {
public:
    virtual long long MemoryAllocated() = 0;
    virtual long long FramesRendered() = 0;

protected:
    ~IProfilerSource() {}
};

} // namespace Core
} // namespace Zenthor
