#include "graphics/system/ConfigController.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

namespace Zenthor {
namespace Graphics {

ZvmMacResourceQuery::ZvmMacResourceQuery(int64_t deviceMemoryKB, std::string meminfoPath)
    : mDeviceKB(deviceMemoryKB), mMeminfo(std::move(meminfoPath))
{
}

uint64_t ZvmMacResourceQuery::MeminfoBytes(const char* key) const
{
    std::ifstream in(mMeminfo);
    std::string line;
    const size_t n = std::strlen(key);
    while (std::getline(in, line)) {
        if (line.compare(0, n, key) != 0 || line.size() <= n || line[n] != ':')
            continue;
        unsigned long long kb = 0;
        if (std::sscanf(line.c_str() + n + 1, "%llu", &kb) != 1)
            return 0;
        return uint64_t(kb) * 1024u;
    }
    return 0;
}

uint64_t ZvmMacResourceQuery::TotalDeviceMemorySize(int renderer)
{
    if (renderer != 0)
        return 0;
    if (mDeviceKB > 0)
        return uint64_t(mDeviceKB) * 1024u;
    return MeminfoBytes("MemTotal");
}

uint64_t ZvmMacResourceQuery::TotalSysMemorySize()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long size = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || size <= 0)
        return 0;
    return uint64_t(pages) * uint64_t(size);
}

uint64_t ZvmMacResourceQuery::AvailableSysMemorySize()
{
    // MemFree leaves out the reclaimable page cache and stays small on a warm machine.
    return MeminfoBytes("MemAvailable");
}

} // namespace Graphics
} // namespace Zenthor
