// Memory on huge (2 MiB) pages where the system allows, for large tables reached in no order
// (picking hierarchies, hash tables, per-element state of a mesh being decimated): with small
// pages most such steps also miss the processor's address cache. Large blocks are carved out of
// regions mapped on huge-page boundaries and asked for huge pages before their first write;
// small blocks come from the ordinary heap.
#pragma once

#include <cstddef>
#include <limits>
#include <new>
#include <type_traits>

namespace Quarvel {
namespace Dorimund {
namespace Common {
namespace HugePages {

// At least bytes, 64-byte aligned; throws std::bad_alloc when no memory is left.
void* Allocate(std::size_t bytes);
// Gives back a block of Allocate, with the size it was asked for.
void Free(void* block, std::size_t bytes) noexcept;
// Bytes held in regions (in use or free within them), for tests.
std::size_t RegionBytes();
// Backs memory that is already in use by huge pages: at once, where the kernel can collapse the
// huge pages that hold any of it (their other content, in the same mapping, stays as it is); else
// the part that whole huge pages cover, at once or from its next faults. The content is unchanged.
void Advise(const void* data, std::size_t bytes);
// Asks for huge pages under the part of the process heap grown since the last call; pages
// there already are merged in the background. The ray kernels' scenes of small meshes are
// made on that heap by the kernels' own allocator, where no other placement reaches them.
void AdviseHeap();

// A standard allocator over Allocate and Free.
template <class T>
struct Allocator {
    using value_type = T;
    Allocator() = default;
    template <class U>
    Allocator(const Allocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t n)
    {
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(Allocate(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { Free(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const Allocator<U>&) const noexcept
    {
        return true;
    }
    template <class U>
    bool operator!=(const Allocator<U>&) const noexcept
    {
        return false;
    }
};

// A fixed-size array of plain elements, each set to one value at first.
template <class T>
class Array {
    static_assert(std::is_trivially_destructible<T>::value, "the elements are freed without being destroyed");

public:
    Array(std::size_t size, T value) : mSize(size)
    {
        if (size == 0)
            return;
        mData = Allocator<T>().allocate(size);
        for (std::size_t i = 0; i < size; ++i)
            new (mData + i) T(value);
    }
    ~Array() { Allocator<T>().deallocate(mData, mSize); }
    Array(const Array&) = delete;
    Array& operator=(const Array&) = delete;

    T& operator[](std::size_t i) { return mData[i]; }
    const T& operator[](std::size_t i) const { return mData[i]; }
    std::size_t size() const { return mSize; }

private:
    T* mData = nullptr;
    std::size_t mSize = 0;
};

} // namespace HugePages
} // namespace Common
} // namespace Dorimund
} // namespace Quarvel
