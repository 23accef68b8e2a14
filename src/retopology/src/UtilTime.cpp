#include "retopology/include/UtilTime.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unistd.h>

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

Timer::Timer()
{
    clock_t first = times(&m_times);
    do {
        m_start = times(&m_times);
    } while (m_start == first);
}

double Timer::Time() const
{
    struct tms now;
    clock_t ticks = times(&now);
    unsigned long elapsed = static_cast<unsigned long>(ticks) - static_cast<unsigned long>(m_start);
    return static_cast<double>(elapsed) / 100.0 * (100.0 / static_cast<double>(sysconf(_SC_CLK_TCK)));
}
