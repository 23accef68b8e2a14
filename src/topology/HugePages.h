#pragma once
// Memory backed by huge pages where the system allows it, for large arrays reached in no order.
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>

namespace Zenthor {
namespace Topology {

// Backs an array by huge pages: at once, where the kernel can collapse the huge pages that
// hold any of it (their other content, in the same mapping, stays as it is); else the part that
// whole huge pages cover, at once or from its next faults. The content is unchanged.
inline void AdviseHugePages(const void* data, std::size_t bytes)
{
    constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
    constexpr int kCollapse = 25; // MADV_COLLAPSE, which the C library's headers may not name yet
    const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(data), end = begin + bytes;
    if (!data || bytes == 0)
        return;
    const std::uintptr_t outerFirst = begin / kHuge * kHuge, outerLast = (end + kHuge - 1) / kHuge * kHuge;
    if (::madvise(reinterpret_cast<void*>(outerFirst), outerLast - outerFirst, kCollapse) == 0)
        return;
    const std::uintptr_t first = (begin + kHuge - 1) / kHuge * kHuge, last = end / kHuge * kHuge;
    if (last <= first)
        return;
    if (::madvise(reinterpret_cast<void*>(first), last - first, kCollapse) != 0)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

// A block of at least `bytes` on whole huge pages, asked for them before its first write, so
// that its first faults already take huge pages; `size` is set to the bytes taken. Freed with
// std::free; throws std::bad_alloc.
inline void* AllocateHugePages(std::size_t bytes, std::size_t& size)
{
    constexpr std::size_t kHuge = std::size_t(2) << 20;
    if (bytes > std::numeric_limits<std::size_t>::max() - kHuge)
        throw std::bad_alloc();
    size = bytes == 0 ? kHuge : (bytes + kHuge - 1) / kHuge * kHuge;
    void* data = std::aligned_alloc(kHuge, size);
    if (!data)
        throw std::bad_alloc();
    ::madvise(data, size, MADV_HUGEPAGE);
    return data;
}

// For large arrays that are reached in no order (hash tables, per-element state of a mesh being
// decimated): with small pages most such steps also miss the address translation cache.
template <class T>
class PagedArray {
    static_assert(std::is_trivially_destructible<T>::value, "the elements are freed without being destroyed");

public:
    PagedArray(std::size_t size, T value) : mSize(size)
    {
        if (size == 0)
            return;
        if (size > std::numeric_limits<std::size_t>::max() / sizeof(T))
            throw std::bad_alloc();
        std::size_t bytes = 0;
        mData = static_cast<T*>(AllocateHugePages(size * sizeof(T), bytes));
        std::uninitialized_fill(mData, mData + size, value);
    }
    ~PagedArray() { std::free(mData); }
    PagedArray(const PagedArray&) = delete;
    PagedArray& operator=(const PagedArray&) = delete;

    T& operator[](std::size_t i) { return mData[i]; }
    const T& operator[](std::size_t i) const { return mData[i]; }
    std::size_t size() const { return mSize; }

private:
    T* mData = nullptr;
    std::size_t mSize = 0;
};

} // namespace Topology
} // namespace Zenthor
