#include "core/LogSystem.h"

#include <log4cplus/consoleappender.h>
#include <log4cplus/fileappender.h>
#include <log4cplus/initializer.h>
#include <log4cplus/layout.h>
#include <log4cplus/logger.h>

#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

namespace Zenthor {
namespace Core {

const wchar_t* const LogSystem::kDefaultLogFormat = L"[%t] %-5p - %m%n";
const wchar_t* const LogSystem::kDefaultXmlLogFormat =
    L"  <event level=\"%p\" logger=\"%c\" thread=\"%t\" timestamp=\"%D\">%n    %m%n  </event>%n";

namespace {

// Largest message, in wide characters, that the formatter grows its buffer to.
const size_t kMaxMessageLength = size_t(1) << 22;

// Wide text to UTF-8; characters outside Unicode become '?'.
std::string toUtf8(const wchar_t* text, size_t length)
{
    std::string out;
    out.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        const unsigned long c = static_cast<unsigned long>(text[i]);
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000 && !(c >= 0xD800 && c <= 0xDFFF)) {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (c >= 0x10000 && c <= 0x10FFFF) {
            out.push_back(char(0xF0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back('?');
        }
    }
    return out;
}

std::string toUtf8(const std::wstring& text) { return toUtf8(text.data(), text.size()); }

// Formats into a buffer that grows until the message fits or the cap is reached; false
// when the format cannot be applied (vswprintf reports -1 both for a small buffer and
// for an encoding error, so growth has to stop somewhere).
bool formatMessage(const wchar_t* format, va_list args, std::wstring& message)
{
    std::vector<wchar_t> buffer(1024);
    for (;;) {
        va_list copy;
        va_copy(copy, args);
        const int written = std::vswprintf(buffer.data(), buffer.size(), format, copy);
        va_end(copy);
        if (written >= 0 && size_t(written) < buffer.size()) {
            message.assign(buffer.data(), size_t(written));
            return true;
        }
        if (buffer.size() >= kMaxMessageLength)
            return false;
        buffer.resize(buffer.size() * 4 < kMaxMessageLength ? buffer.size() * 4 : kMaxMessageLength);
    }
}

class NoOpLogger : public ILogger {
public:
    bool IsEnabledFor(EZvmLogLevel) override { return false; }
    void Log(EZvmLogLevel, const wchar_t*, ...) override {}
    void Log(EZvmLogLevel, const char*, int, const char*, const wchar_t*, ...) override {}
};

log4cplus::Initializer& libraryInitializer()
{
    // Lives until the process ends, like the kernel.
    static log4cplus::Initializer* initializer = new log4cplus::Initializer();
    return *initializer;
}

} // namespace

class Log4CplusLogger : public IService, public ILogger {
public:
    explicit Log4CplusLogger(const std::wstring& name) : mName(name) {}

    int Initialize() override
    {
        mLogger = log4cplus::Logger::getInstance(toUtf8(mName));
        return 0;
    }
    void Terminate() override {}

    bool IsEnabledFor(EZvmLogLevel level) override { return mLogger.isEnabledFor(level); }

    void Log(EZvmLogLevel level, const wchar_t* format, ...) override
    {
        if (!format || !mLogger.isEnabledFor(level))
            return;
        va_list args;
        va_start(args, format);
        emit(level, nullptr, -1, nullptr, format, args);
        va_end(args);
    }

    void Log(EZvmLogLevel level, const char* file, int line, const char* function, const wchar_t* format, ...) override
    {
        if (!format || !mLogger.isEnabledFor(level))
            return;
        va_list args;
        va_start(args, format);
        emit(level, file, line, function, format, args);
        va_end(args);
    }

private:
    void emit(EZvmLogLevel level, const char* file, int line, const char* function, const wchar_t* format, va_list args)
    {
        std::wstring message;
        if (!formatMessage(format, args, message))
            message = L"(log message could not be formatted)";
        mLogger.forcedLog(level, toUtf8(message), file, line, function ? function : "");
    }

    std::wstring mName;
    log4cplus::Logger mLogger;
};

LogSystem::LogSystem()
    : mDefaultLogger(nullptr), mStandbyLogger(nullptr), mTruncate(false), mLogMessageFormat(kDefaultLogFormat)
{
    libraryInitializer();
    mDefaultLogger = new Log4CplusLogger(L"Default");
    mStandbyLogger = new NoOpLogger();
    log4cplus::Logger::getRoot().setLogLevel(ZvmLogInfo);
}

LogSystem::~LogSystem()
{
    delete mStandbyLogger;
    delete mDefaultLogger;
}

int LogSystem::Initialize()
{
    const std::string pattern = toUtf8(mLogMessageFormat.empty() ? std::wstring(kDefaultLogFormat) : mLogMessageFormat);
    log4cplus::Logger root = log4cplus::Logger::getRoot();

    log4cplus::SharedAppenderPtr console(new log4cplus::ConsoleAppender(false, false));
    console->setLayout(std::unique_ptr<log4cplus::Layout>(new log4cplus::PatternLayout(pattern)));
    root.addAppender(console);

    int status = 0;
    std::wstring unavailable;
    if (!mLogFilePath.empty()) {
        const std::string path = toUtf8(mLogFilePath);
        std::FILE* probe = std::fopen(path.c_str(), "a");
        if (probe) {
            std::fclose(probe);
            log4cplus::SharedAppenderPtr file(new log4cplus::RollingFileAppender(path, 10485760, 1, true));
            file->setLayout(std::unique_ptr<log4cplus::Layout>(new log4cplus::PatternLayout(pattern)));
            root.addAppender(file);
        } else {
            status = kLogFileUnavailable;
            unavailable = mLogFilePath;
        }
    }

    mDefaultLogger->Initialize();
    delete mStandbyLogger;
    mStandbyLogger = nullptr;
    if (status != 0)
        mDefaultLogger->Log(ZvmLogError, L"Cannot open the log file %ls; logging to the console only.", unavailable.c_str());
    return status;
}

void LogSystem::Terminate()
{
    delete mStandbyLogger;
    mStandbyLogger = new NoOpLogger();
}

bool LogSystem::TruncateLogFile() const { return mTruncate; }

int LogSystem::SetTruncateLogFile(bool truncate)
{
    mTruncate = truncate;
    return 0;
}

const wchar_t* LogSystem::LogFilePath() const { return mLogFilePath.empty() ? nullptr : mLogFilePath.c_str(); }

int LogSystem::SetLogFilePath(const wchar_t* path)
{
    mLogFilePath = path ? path : L"";
    return 0;
}

const wchar_t* LogSystem::LogMessageFormat() const
{
    return mLogMessageFormat.empty() ? nullptr : mLogMessageFormat.c_str();
}

int LogSystem::SetLogMessageFormat(const wchar_t* format)
{
    mLogMessageFormat = format ? format : L"";
    return 0;
}

EZvmLogLevel LogSystem::LogLevel() const
{
    return static_cast<EZvmLogLevel>(log4cplus::Logger::getRoot().getLogLevel());
}

int LogSystem::SetLogLevel(EZvmLogLevel level)
{
    log4cplus::Logger::getRoot().setLogLevel(level);
    return 0;
}

ILogger* LogSystem::DefaultLogger() const
{
    if (mStandbyLogger)
        return mStandbyLogger;
    return mDefaultLogger;
}

} // namespace Core
} // namespace Zenthor
