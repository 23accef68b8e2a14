#pragma once
// A fixed-size array of plain values backed by huge pages where the system allows it.
#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace Zenthor {
namespace Topology {

// For large arrays that are reached in no order (hash tables, per-element state of a mesh being
// decimated): with small pages most such steps also miss the address translation cache.
template <class T>
class PagedArray {
public:
    PagedArray(std::size_t size, T value) : mSize(size)
    {
        if (size == 0)
            return;
        constexpr std::size_t kHuge = std::size_t(2) << 20;
        const std::size_t bytes = (size * sizeof(T) + kHuge - 1) / kHuge * kHuge;
        mData = static_cast<T*>(std::aligned_alloc(kHuge, bytes));
        if (!mData)
            throw std::bad_alloc();
        // Advised before the first write, so that the first faults already take huge pages.
        ::madvise(mData, bytes, MADV_HUGEPAGE);
        std::fill(mData, mData + size, value);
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
