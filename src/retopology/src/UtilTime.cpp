#include "retopology/include/UtilTime.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>

void (*RetopoLog::m_pLogCallback)(const char*) = nullptr;

void RetopoLog::logInfo(const char* format, ...)
{
    if (!m_pLogCallback) return;
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    m_pLogCallback(buffer);
}

namespace {
FILE* g_logFile = nullptr;

void copyBounded(char* dst, const char* src, size_t size)
{
    std::snprintf(dst, size, "%s", src ? src : "");
}
} // namespace

void startLog(const char* path)
{
    if (g_logFile) std::fclose(g_logFile);
    g_logFile = path ? std::fopen(path, "a+") : nullptr;
}

void log(const char* format, ...)
{
    if (!g_logFile) return;
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    std::fputs(buffer, g_logFile); // written as text, never as a second format
    std::fflush(g_logFile);
}

void endLog()
{
    if (g_logFile) std::fclose(g_logFile);
    g_logFile = nullptr;
}

RetopoError RetopoError::s_cancelled;

RetopoError::RetopoError() : m_line(-1)
{
    m_message[0] = m_function[0] = m_file[0] = '\0';
}

RetopoError::RetopoError(const char* message, const char* function, const char* file, unsigned line)
    : m_line(static_cast<int>(line))
{
    copyBounded(m_message, message, sizeof m_message);
    copyBounded(m_function, function, sizeof m_function);
    copyBounded(m_file, file, sizeof m_file);
}

void RetopoError::append(const char* text)
{
    size_t used = std::strlen(m_message);
    if (used + 1 >= sizeof m_message) return;
    copyBounded(m_message + used, text, sizeof m_message - used);
}

RetopoError* RetopoError::logInfo(const char* format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    append(buffer);
    return this;
}

RetopoError* RetopoError::logInfo(kxGeom::TopoMeshVertex v, const char* format, ...)
{
    m_vertex = v;
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    append(buffer);
    return this;
}

void RetopoError::report() const
{
    RetopoLog::logInfo("Error: %s. in line %d, function %s, in file %s\n", m_message, m_line, m_function, m_file);
}

namespace {
long long monotonicNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
} // namespace

Timer::Timer() : m_start(monotonicNanoseconds()) {}

double Timer::Time() const { return static_cast<double>(monotonicNanoseconds() - m_start) * 1e-9; }
