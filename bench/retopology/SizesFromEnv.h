// The sizes a benchmark runs: a comma-separated list in an environment variable, each within
// [lowest, highest], or the fallback when it names none.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

inline std::vector<int64_t> SizesFromEnv(const char* name, std::vector<int64_t> fallback, long lowest, long highest)
{
    std::vector<int64_t> sizes;
    const char* text = std::getenv(name);
    const std::string list = text ? text : "";
    for (std::size_t at = 0; at < list.size();) {
        const std::size_t comma = std::min(list.find(',', at), list.size());
        const long size = std::atol(list.substr(at, comma - at).c_str());
        if (size >= lowest && size <= highest) sizes.push_back(size);
        at = comma + 1;
    }
    return sizes.empty() ? fallback : sizes;
}
