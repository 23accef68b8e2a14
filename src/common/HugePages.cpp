#include "common/HugePages.h"

#include <sys/mman.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iterator>
#include <map>
#include <system_error>
#include <mutex>
#include <thread>
#include <utility>

#if defined(MADV_HUGEPAGE) && !defined(MADV_COLLAPSE)
#define MADV_COLLAPSE 25
#endif

namespace Quarvel {
namespace Dorimund {
namespace Common {
namespace HugePages {

namespace {

constexpr std::size_t kPage = std::size_t(2) << 20;    // the large page
constexpr std::size_t kRegion = std::size_t(32) << 20; // a region holds many tables
constexpr std::size_t kGrain = 64;                     // blocks start on cache lines
constexpr std::size_t kSmall = std::size_t(64) << 10;  // below: the ordinary heap

std::size_t roundUp(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

struct Region {
    std::size_t size = 0;
    std::size_t used = 0;
    std::map<std::size_t, std::size_t> free; // offset -> length, neighbours merged
};

struct Arena {
    std::mutex lock;
    std::map<char*, Region> regions; // by base address
    std::size_t bytes = 0;

    // A region of at least size bytes on large-page boundaries, or null.
    char* map(std::size_t size)
    {
        const std::size_t span = size + kPage;
        void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED)
            return nullptr;
        char* start = static_cast<char*>(raw);
        char* base = reinterpret_cast<char*>(roundUp(reinterpret_cast<std::uintptr_t>(start), kPage));
        if (base > start)
            munmap(start, std::size_t(base - start));
        char* end = start + span;
        if (end > base + size)
            munmap(base + size, std::size_t(end - (base + size)));
#ifdef MADV_HUGEPAGE
        madvise(base, size, MADV_HUGEPAGE); // a hint: without it the region has small pages
#endif
        return base;
    }

    void* take(std::size_t size)
    {
        for (auto& entry : regions) {
            Region& r = entry.second;
            if (r.size - r.used < size)
                continue;
            for (auto it = r.free.begin(); it != r.free.end(); ++it) {
                if (it->second < size)
                    continue;
                const std::size_t offset = it->first, length = it->second;
                r.free.erase(it);
                if (length > size)
                    r.free.emplace(offset + size, length - size);
                r.used += size;
                return entry.first + offset;
            }
        }
        const std::size_t regionSize = std::max(kRegion, roundUp(size, kPage));
        char* base = map(regionSize);
        if (!base)
            return nullptr;
        Region& r = regions[base];
        r.size = regionSize;
        r.used = size;
        if (regionSize > size)
            r.free.emplace(size, regionSize - size);
        bytes += regionSize;
        return base;
    }

    void give(char* block, std::size_t size)
    {
        auto at = regions.upper_bound(block);
        if (at == regions.begin())
            return;
        --at;
        char* base = at->first;
        Region& r = at->second;
        if (block >= base + r.size)
            return;
        std::size_t offset = std::size_t(block - base);
        r.used -= size;
        if (r.used == 0) {
            munmap(base, r.size);
            bytes -= r.size;
            regions.erase(at);
            return;
        }
        auto next = r.free.lower_bound(offset);
        if (next != r.free.end() && offset + size == next->first) {
            size += next->second;
            next = r.free.erase(next);
        }
        if (next != r.free.begin()) {
            auto prev = std::prev(next);
            if (prev->first + prev->second == offset) {
                prev->second += size;
                return;
            }
        }
        r.free.emplace(offset, size);
    }
};

// Never destroyed: tables may be given back by objects that outlive other statics.
Arena& arena()
{
    static Arena* a = new Arena;
    return *a;
}

// The heap's ranges asked for large pages, and the thread that merges their pages.
struct HeapAdvice {
    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::pair<char*, std::size_t>> pending;
    bool merging = false;
    std::uintptr_t advisedTo = 0; // the heap below was asked for already
};

// Never destroyed: the merging thread waits on it to the end of the process.
HeapAdvice& heapAdvice()
{
    static HeapAdvice* h = new HeapAdvice;
    return *h;
}

// The process heap's extent, from the process's own map.
bool heapExtent(std::uintptr_t& start, std::uintptr_t& end)
{
    std::FILE* maps = std::fopen("/proc/self/maps", "re");
    if (!maps)
        return false;
    char line[512];
    bool found = false;
    while (!found && std::fgets(line, sizeof line, maps)) {
        unsigned long lo = 0, hi = 0;
        if (std::strstr(line, "[heap]") && std::sscanf(line, "%lx-%lx", &lo, &hi) == 2 && lo < hi) {
            start = lo;
            end = hi;
            found = true;
        }
    }
    std::fclose(maps);
    return found;
}

void mergeHeapPages(HeapAdvice& h)
{
    for (;;) {
        std::pair<char*, std::size_t> range;
        {
            std::unique_lock<std::mutex> hold(h.lock);
            h.wake.wait(hold, [&] { return !h.pending.empty(); });
            range = h.pending.front();
            h.pending.pop_front();
        }
        // A large page at a time, so that picks meanwhile wait on no long merge; a range
        // given back to the system since fails harmlessly.
        for (std::size_t at = 0; at < range.second; at += kPage)
            madvise(range.first + at, kPage, MADV_COLLAPSE);
    }
}

} // namespace

void Advise(const void* data, std::size_t bytes)
{
#ifdef MADV_HUGEPAGE
    const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(data), end = begin + bytes;
    if (!data || bytes == 0)
        return;
    const std::uintptr_t outerFirst = begin / kPage * kPage, outerLast = roundUp(end, kPage);
    if (madvise(reinterpret_cast<void*>(outerFirst), outerLast - outerFirst, MADV_COLLAPSE) == 0)
        return;
    const std::uintptr_t first = roundUp(begin, kPage), last = end / kPage * kPage;
    if (last <= first)
        return;
    if (madvise(reinterpret_cast<void*>(first), last - first, MADV_COLLAPSE) != 0)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

void AdviseHeap()
{
#ifdef MADV_HUGEPAGE
    std::uintptr_t start = 0, end = 0;
    if (!heapExtent(start, end))
        return;
    HeapAdvice& h = heapAdvice();
    std::lock_guard<std::mutex> hold(h.lock);
    const std::uintptr_t from = roundUp(std::max(start, std::min(h.advisedTo, end)), kPage);
    const std::uintptr_t to = end / kPage * kPage;
    h.advisedTo = std::max(from, to);
    if (to <= from)
        return;
    char* at = reinterpret_cast<char*>(from);
    const std::size_t bytes = std::size_t(to - from);
    if (madvise(at, bytes, MADV_HUGEPAGE) != 0)
        return;
    h.pending.emplace_back(at, bytes);
    if (!h.merging) {
        try {
            std::thread([&h] { mergeHeapPages(h); }).detach();
            h.merging = true;
        } catch (const std::system_error&) {
            h.pending.clear(); // no thread: new pages there are still large ones
            return;
        }
    }
    h.wake.notify_one();
#endif
}

void* Allocate(std::size_t bytes)
{
    if (bytes < kSmall)
        return ::operator new(bytes ? bytes : 1, std::align_val_t(kGrain));
    Arena& a = arena();
    void* block;
    {
        std::lock_guard<std::mutex> hold(a.lock);
        block = a.take(roundUp(bytes, kGrain));
    }
    if (!block)
        throw std::bad_alloc();
    return block;
}

void Free(void* block, std::size_t bytes) noexcept
{
    if (!block)
        return;
    if (bytes < kSmall) {
        ::operator delete(block, std::align_val_t(kGrain));
        return;
    }
    Arena& a = arena();
    std::lock_guard<std::mutex> hold(a.lock);
    a.give(static_cast<char*>(block), roundUp(bytes, kGrain));
}

std::size_t RegionBytes()
{
    Arena& a = arena();
    std::lock_guard<std::mutex> hold(a.lock);
    return a.bytes;
}

} // namespace HugePages
} // namespace Common
} // namespace Dorimund
} // namespace Quarvel
