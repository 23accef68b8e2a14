// The log system over log4cplus: a console appender and, with a log file path, a rolling
// file appender of 10 MiB with one backup.
#pragma once

#include "core/ILogger.h"
#include "core/IService.h"

#include <memory>
#include <string>

namespace Zenthor {
namespace Core {

class Log4CplusLogger;

class LogSystem : public IService {
public:
    static const wchar_t* const kDefaultLogFormat;
    static const wchar_t* const kDefaultXmlLogFormat;
    // Initialize's status when the log file could not be opened (console logging works).
    static constexpr int kLogFileUnavailable = 1;

    LogSystem();
    ~LogSystem() override;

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

    ILogger* DefaultLogger() const;

private:
    Log4CplusLogger* mDefaultLogger;
    ILogger* mStandbyLogger;
    bool mTruncate;
    std::wstring mLogFilePath;
    std::wstring mLogMessageFormat;
};

} // namespace Core
} // namespace Zenthor
