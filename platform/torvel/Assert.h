#pragma once

#include <functional>

namespace qlx {

// Reports a failed SDK assertion (its expression text) to the handler, by default to stderr.
void ReportAssertion(const char* expression);
// Replaces the handler; an empty one restores the default. Returns the previous handler.
std::function<void(const char*)> SetAssertionHandler(std::function<void(const char*)> handler);

} // namespace qlx
