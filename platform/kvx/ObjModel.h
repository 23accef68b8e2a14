// Process-wide services of the graphics layer: the error and warning channel and the
// graphics memory monitor.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace KVX {
namespace Objects {

// Receives the layer's errors and warnings (from any thread).
class IErrorHandler {
public:
    virtual ~IErrorHandler() = default;
    virtual void Error(const std::wstring& message) = 0;
    virtual void Warning(const std::wstring& message) = 0;
};

// Graphics memory in use against a budget. The pressure is the stored value, recomputed
// as used / budget when it is below 1e-6; a budget of 0 counts as 2^30 bytes.
class MemoryMonitor {
public:
    static constexpr std::uint64_t mDefaultBudget = std::uint64_t(1) << 30;

    void SetBudget(std::uint64_t bytes) { mBudget.store(bytes); mPressure.store(0.0); }
    std::uint64_t Budget() const { const std::uint64_t b = mBudget.load(); return b ? b : mDefaultBudget; }
    void Allocated(std::uint64_t bytes) { mUsed.fetch_add(bytes); mPressure.store(0.0); }
    // Never goes below zero.
    void Freed(std::uint64_t bytes);
    std::uint64_t Used() const { return mUsed.load(); }
    void SetPressure(double value) { mPressure.store(value); }
    double Pressure();
    void Reset() { mUsed.store(0); mBudget.store(0); mPressure.store(0.0); }

private:
    std::atomic<std::uint64_t> mBudget{0};
    std::atomic<std::uint64_t> mUsed{0};
    std::atomic<double> mPressure{0.0};
};

class ObjModel {
public:
    // The installed handler, or null (messages then go to standard error).
    static IErrorHandler* ErrorHandler();
    // Installs a handler (not owned); returns the previous one.
    static IErrorHandler* SetErrorHandler(IErrorHandler* handler);
    static void Error(const std::wstring& message);
    static void Warning(const std::wstring& message);
    static void Error(const std::string& utf8Message);
    static void Warning(const std::string& utf8Message);

    // The device's graphics memory in bytes (0 = unknown, which the monitor treats as 2^30).
    static std::uint64_t GPUMemoryLimit() { return mMemoryMonitor.Budget(); }
    static void GPUMemoryLimit(std::uint64_t bytes) { mMemoryMonitor.SetBudget(bytes); }

    static MemoryMonitor mMemoryMonitor;
    // At or above this pressure, meshes draw from system memory instead of making device copies.
    static double mThresholdForHighGPUMemoryPressure;
};

} // namespace Objects
} // namespace KVX
