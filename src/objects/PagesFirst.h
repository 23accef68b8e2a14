#pragma once
// Sizing a large array whose pages are faulted in on every processor before it is zeroed.

#include <oneapi/tbb/parallel_for.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace Zenthor {
namespace Objects {

// Sizes an array to `count` zeroed elements. The array is zeroed on this thread; its pages are
// faulted in on every processor first, so the zeroing finds them present.
template <class Resize, class Reserve, class Data>
void SizeWithPagesFirst(std::size_t count, std::size_t elementBytes, Resize resize, Reserve reserve, Data data)
{
    constexpr int kPopulateWrite = 23; // MADV_POPULATE_WRITE, which the C library's headers may not name yet
    constexpr std::uintptr_t kChunk = std::uintptr_t(4) << 20;
    if (count > 1) {
        resize(1);
        reserve(count);
        const std::uintptr_t page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
        const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(data()) / page * page;
        const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(data()) + count * elementBytes;
        // A kernel without the advice leaves the faults to the zeroing.
        tbb::parallel_for(begin, end, kChunk, [&](std::uintptr_t at) {
            ::madvise(reinterpret_cast<void*>(at), std::min(kChunk, end - at), kPopulateWrite);
        });
    }
    resize(count);
}

} // namespace Objects
} // namespace Zenthor
