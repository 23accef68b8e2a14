#include "platform/kvx/ObjModel.h"
#include "platform/kvx/Intern.h"

#include <cstdio>
#include <mutex>

namespace KVX {
namespace Objects {

MemoryMonitor ObjModel::mMemoryMonitor;
std::atomic<bool> HeapManager::mUseCRTAllocation{true};
double ObjModel::mThresholdForHighGPUMemoryPressure = 0.9;

namespace {

std::atomic<IErrorHandler*> gErrorHandler{nullptr};

void toStderr(const char* kind, const std::wstring& message)
{
    static std::mutex m;
    std::lock_guard<std::mutex> lock(m);
    std::fprintf(stderr, "KVX %s: %ls\n", kind, message.c_str());
}

} // namespace

void MemoryMonitor::Freed(std::uint64_t bytes)
{
    std::uint64_t cur = mUsed.load();
    while (!mUsed.compare_exchange_weak(cur, cur > bytes ? cur - bytes : 0)) {
    }
    mPressure.store(0.0);
}

double MemoryMonitor::Pressure()
{
    double p = mPressure.load();
    if (p < 1e-6) {
        p = double(mUsed.load()) / double(Budget());
        mPressure.store(p);
    }
    return p;
}

IErrorHandler* ObjModel::ErrorHandler()
{
    return gErrorHandler.load();
}

IErrorHandler* ObjModel::SetErrorHandler(IErrorHandler* handler)
{
    return gErrorHandler.exchange(handler);
}

namespace {

void report(const wchar_t* severity, const std::wstring& message, const char* source, int line)
{
    IErrorHandler* h = gErrorHandler.load();
    if (!h) {
        toStderr(severity[0] == L'E' ? "error" : "warning", message);
        return;
    }
    KString s(severity), m(message), file(source ? FromUtf8(source) : std::wstring()), function;
    h->LogError(&s, &m, &file, &function, L"KVX", line);
}

} // namespace

void ObjModel::Error(const std::wstring& message, const char* source, int line)
{
    report(L"Error", message, source, line);
}

void ObjModel::Warning(const std::wstring& message, const char* source, int line)
{
    report(L"Warning", message, source, line);
}

void ObjModel::Error(const std::string& utf8Message)
{
    Error(FromUtf8(utf8Message));
}

void ObjModel::Warning(const std::string& utf8Message)
{
    Warning(FromUtf8(utf8Message));
}

} // namespace Objects
} // namespace KVX
