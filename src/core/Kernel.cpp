#include "core/Kernel.h"
#include "core/ExceptionHandler.h"
#include "core/LogSystem.h"
#include "core/Profiler.h"

#include "objects/FileUtil.h"

#include <exception>

namespace Zenthor {
namespace Core {

class Kernel::Impl : public IService {
public:
    Impl() : logSystem(new LogSystem()), profiler(new Profiler()), exceptionHandler(new ExceptionHandler()) {}

    ~Impl() override
    {
        delete exceptionHandler;
        delete profiler;
        delete logSystem;
    }

    int Initialize() override
    {
        const int status = logSystem->Initialize();
        profiler->Initialize();
        if (const wchar_t* path = logSystem->LogFilePath()) {
            try {
                exceptionHandler->SetCrashDumpOutputDirectory(
                    Objects::FileUtil::GetDirectoryPathFromFilePath(path).c_str());
            } catch (const std::exception&) {
                // A path that is not valid text leaves the folder unset.
            }
        }
        exceptionHandler->Initialize();
        profiler->Start();
        return status;
    }

    void Terminate() override
    {
        exceptionHandler->Terminate();
        profiler->Terminate();
        profiler->SetProfilerSource(nullptr);
        LogProfilerWaypoints();
        logSystem->Terminate();
    }

    void LogProfilerWaypoints()
    {
        ILogger* logger = logSystem->DefaultLogger();
        long long total = 0;
        long long position = 0;
        for (const Profiler::Counter& counter : profiler->Waypoints()) {
            total += counter.elapsed;
            ++position;
            // V: the waypoint's position in the run; T: milliseconds since the first reading.
            logger->Log(ZvmLogDebug,
                        L"%ls >>>> Frame count: %lld / Elapsed: %.3f s / Memory: %lld MB / V: %lld / T: %lld",
                        counter.name.c_str(), counter.frames, double(counter.elapsed) / 1000.0,
                        counter.memory / 1048576LL, position, total);
        }
    }

    LogSystem* logSystem;
    Profiler* profiler;
    ExceptionHandler* exceptionHandler;
};

Kernel::Kernel() : mImpl(new Impl()) {}

Kernel::~Kernel() { delete mImpl; }

Kernel* Kernel::Instance()
{
    static Kernel* instance = new Kernel();
    return instance;
}

int Kernel::Initialize() { return mImpl->Initialize(); }
void Kernel::Terminate() { mImpl->Terminate(); }

bool Kernel::TruncateLogFile() const { return mImpl->logSystem->TruncateLogFile(); }
int Kernel::SetTruncateLogFile(bool truncate) { return mImpl->logSystem->SetTruncateLogFile(truncate); }
const wchar_t* Kernel::LogFilePath() const { return mImpl->logSystem->LogFilePath(); }
int Kernel::SetLogFilePath(const wchar_t* path) { return mImpl->logSystem->SetLogFilePath(path); }
const wchar_t* Kernel::LogMessageFormat() const { return mImpl->logSystem->LogMessageFormat(); }
int Kernel::SetLogMessageFormat(const wchar_t* format) { return mImpl->logSystem->SetLogMessageFormat(format); }
EZvmLogLevel Kernel::LogLevel() const { return mImpl->logSystem->LogLevel(); }
int Kernel::SetLogLevel(EZvmLogLevel level) { return mImpl->logSystem->SetLogLevel(level); }

ILogger* Kernel::Logger() const { return mImpl->logSystem->DefaultLogger(); }
IProfilerSource* Kernel::ProfilerSource() { return mImpl->profiler->ProfilerSource(); }
int Kernel::SetProfilerSource(IProfilerSource* source) { return mImpl->profiler->SetProfilerSource(source); }
int Kernel::ProfilerWaypoint(const wchar_t* name) { return mImpl->profiler->Waypoint(name); }

int Kernel::SaveWaypointsToXml(const wchar_t* path)
{
    return mImpl->profiler->SaveWaypointsToXml(path ? std::wstring(path) : std::wstring());
}

const wchar_t* Kernel::CrashDumpOutputDirectory() const { return mImpl->exceptionHandler->CrashDumpOutputDirectory(); }

} // namespace Core
} // namespace Zenthor
