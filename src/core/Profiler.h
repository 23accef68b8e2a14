// Named waypoints of a run: time since the previous one, frames rendered and memory change.
#pragma once

#include "core/IProfilerSource.h"
#include "core/IService.h"

#include <string>
#include <vector>

namespace Zenthor {
namespace Core {

class Profiler : public IService {
public:
    struct Counter {
        std::wstring name;
        long long elapsed; // whole milliseconds
        long long frames;
        long long memory;  // bytes, may be negative
    };

    static constexpr int kStopped = 2;

    Profiler();
    ~Profiler() override;

    int Initialize() override;
    void Terminate() override;

    void Start();
    int Waypoint(const wchar_t* name);
    void Stop();
    int Stop(const wchar_t* name);
    long long Split();
    long long FramesRendered() const;
    long long MemoryAllocated() const;
    std::vector<Counter> Waypoints() const;
    IProfilerSource* ProfilerSource() const;
    int SetProfilerSource(IProfilerSource* source);
    // 0 on success, 1 when the file could not be written.
    int SaveWaypointsToXml(const std::wstring& path) const;

    bool IsRunning() const { return mLastTime != 0; }

private:
    void reset();

    IProfilerSource* mSource;
    long long mTickRate;
    long long mLastTime;
    long long mLastMemory;
    long long mLastFrames;
    std::vector<Counter> mWaypoints;
};

} // namespace Core
} // namespace Zenthor
