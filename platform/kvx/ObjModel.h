// Process-wide services of the graphics layer: the error and warning channel and the
// graphics memory monitor.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>

namespace KVX {
namespace Objects {

// A text handed to error handlers.
class KString {
public:
    KString() = default;
    explicit KString(std::wstring text) : mText(std::move(text)) {}
    const std::wstring& Text() const { return mText; }

private:
    std::wstring mText;
};

// Receives the layer's errors and warnings (from any thread): severity ("Error" or
// "Warning"), message, source file and function (empty when unknown), the layer's name
// ("KVX") and the source line (0 when unknown).
class IErrorHandler {
public:
    virtual ~IErrorHandler() = default;
    virtual void LogError(KString* severity, KString* message, KString* source, KString* function,
                          const wchar_t* layer, int line) = 0;
};

// The heap of the layer's objects; it is always the system allocator, the switch is kept
// for callers that ask for it.
struct HeapManager {
    static std::atomic<bool> mUseCRTAllocation;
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
    // Recomputes the pressure from use and budget now.
    double Recompute() { mPressure.store(0.0); return Pressure(); }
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
    // Installs a handler (not owned; null for none); returns the previous one.
    static IErrorHandler* SetErrorHandler(IErrorHandler* handler);
    static void ErrorHandler(IErrorHandler* handler) { SetErrorHandler(handler); }
    static void Error(const std::wstring& message, const char* source = nullptr, int line = 0);
    static void Warning(const std::wstring& message, const char* source = nullptr, int line = 0);
    static void Error(const std::string& utf8Message);
    static void Warning(const std::string& utf8Message);

    // The device's graphics memory in bytes (0 = unknown, which the monitor treats as 2^30).
    // The flag asks for the monitor's pressure to be recomputed at once.
    static std::uint64_t GPUMemoryLimit() { return mMemoryMonitor.Budget(); }
    static void GPUMemoryLimit(std::uint64_t bytes, bool recompute = false)
    {
        mMemoryMonitor.SetBudget(bytes);
        if (recompute)
            mMemoryMonitor.Recompute();
    }

    static MemoryMonitor mMemoryMonitor;
    // At or above this pressure, meshes draw from system memory instead of making device copies.
    static double mThresholdForHighGPUMemoryPressure;
};

} // namespace Objects
} // namespace KVX
