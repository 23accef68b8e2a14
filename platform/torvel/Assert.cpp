#include "platform/torvel/Assert.h"

#include <cstdio>
#include <mutex>

namespace qlx {

namespace {
std::mutex gLock;
std::function<void(const char*)> gHandler;
} // namespace

void ReportAssertion(const char* expression)
{
    std::function<void(const char*)> handler;
    {
        std::lock_guard<std::mutex> lock(gLock);
        handler = gHandler;
    }
    if (handler)
        handler(expression);
    else
        std::fprintf(stderr, "qlx assertion failed: %s\n", expression);
}

std::function<void(const char*)> SetAssertionHandler(std::function<void(const char*)> handler)
{
    std::lock_guard<std::mutex> lock(gLock);
    std::swap(gHandler, handler);
    return handler;
}

} // namespace qlx
