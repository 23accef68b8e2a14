#pragma once

namespace Zenthor {
namespace Core {

// log4cplus level numbers.
enum EZvmLogLevel : int {
    ZvmLogTrace = 0,
    ZvmLogDebug = 10000,
    ZvmLogInfo = 20000,
    ZvmLogWarning = 30000,
    ZvmLogError = 40000,
    ZvmLogFatal = 50000
};

// Logging with wide printf-style formats (%ls or %S for wide text, %s for narrow text).
// Pass outside text as an argument, never as the format.
class ILogger {
public:
    virtual ~ILogger() {}
    virtual bool IsEnabledFor(EZvmLogLevel level) = 0;
    virtual void Log(EZvmLogLevel level, const wchar_t* format, ...) = 0;
    virtual void Log(EZvmLogLevel level, const char* file, int line, const char* function, const wchar_t* format, ...) = 0;
};

} // namespace Core
} // namespace Zenthor
