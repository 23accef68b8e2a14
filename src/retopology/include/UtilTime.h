#pragma once
// Library log route, error object and step timer of the retopology library.
#include "platform/kxgeom/TopoMesh.h"

// Process-wide log route: every message goes to the host's callback, none when unset.
class RetopoLog {
public:
    RetopoLog() {}
    static void logInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void (*m_pLogCallback)(const char*);
};

// Optional file log; nothing in the library writes to it by itself.
void startLog(const char* path);
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void endLog();

// Thrown by pointer; the address of s_cancelled signals a user cancellation.
class RetopoError {
public:
    RetopoError();
    RetopoError(const char* message, const char* function, const char* file, unsigned line);
    RetopoError* logInfo(const char* format, ...) __attribute__((format(printf, 2, 3)));
    RetopoError* logInfo(kxGeom::TopoMeshVertex v, const char* format, ...) __attribute__((format(printf, 3, 4)));
    kxGeom::TopoMeshVertex vertex() const { return m_vertex; }
    const char* message() const { return m_message; }
    const char* function() const { return m_function; }
    const char* file() const { return m_file; }
    int line() const { return m_line; }
    void report() const;

    static RetopoError s_cancelled;

private:
    void append(const char* text);
    char m_message[256];
    char m_function[256];
    char m_file[256];
    int m_line;
    kxGeom::TopoMeshVertex m_vertex;
};

// Creates a heap error carrying the raising function and source position.
#define RETOPO_ERROR() (new RetopoError("", __PRETTY_FUNCTION__, __FILE__, __LINE__))

// Wall-clock step timer on the monotonic clock.
class Timer {
public:
    Timer();
    double Time() const; // seconds
private:
    long long m_start; // nanoseconds
};
