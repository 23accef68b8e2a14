// The process-wide kernel: logging, profiler waypoints and the crash-dump folder.
#pragma once

#include "core/ILogger.h"
#include "core/IProfilerSource.h"
#include "core/IService.h"

namespace Zenthor {
namespace Core {

class Kernel : public IService {
public:
    class Impl;

    static Kernel* Instance();

    // 0 on success; LogSystem::kLogFileUnavailable when the log file could not be opened
    // (the kernel is initialised and logs to the console).
    int Initialize() override;
    void Terminate() override;

    virtual bool TruncateLogFile() const;
    virtual int SetTruncateLogFile(bool truncate);
    virtual const wchar_t* LogFilePath() const;
    virtual int SetLogFilePath(const wchar_t* path);
    virtual const wchar_t* LogMessageFormat() const;
    virtual int SetLogMessageFormat(const wchar_t* format);
    virtual EZvmLogLevel LogLevel() const;
    virtual int SetLogLevel(EZvmLogLevel level);

    ILogger* Logger() const;
    IProfilerSource* ProfilerSource();
    int SetProfilerSource(IProfilerSource* source);
    // 0 when recorded, 2 when the profiler is not running.
    int ProfilerWaypoint(const wchar_t* name);
    // 0 on success, 1 on failure.
    int SaveWaypointsToXml(const wchar_t* path);
    const wchar_t* CrashDumpOutputDirectory() const;

private:
    Kernel();
    ~Kernel() override;

    Impl* mImpl;
};

} // namespace Core
} // namespace Zenthor
