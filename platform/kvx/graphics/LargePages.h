// Memory for large tables read at random, one entry at a time (the picking hierarchies'
// triangles): carved out of regions backed by 2 MiB pages where the system allows, so that a
// lookup into any of them seldom misses the processor's address cache. Small blocks come
// from the ordinary heap.
#pragma once

#include <cstddef>
#include <limits>
#include <new>

namespace KVX {
namespace Graphics {
namespace LargePages {

// At least bytes, 64-byte aligned; throws std::bad_alloc when no memory is left.
void* Allocate(std::size_t bytes);
// Gives back a block of Allocate, with the size it was asked for.
void Free(void* block, std::size_t bytes) noexcept;
// Bytes held in regions (in use or free within them), for tests.
std::size_t RegionBytes();
// Asks for large pages under the part of the process heap grown since the last call; pages
// there already are merged in the background. The ray kernels' scenes of small meshes are
// made on that heap by the kernels' own allocator, where no other placement reaches them.
void AdviseHeap();

} // namespace LargePages

template <class T>
struct LargePageAllocator {
    using value_type = T;
    LargePageAllocator() = default;
    template <class U>
    LargePageAllocator(const LargePageAllocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t n)
    {
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(LargePages::Allocate(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { LargePages::Free(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const LargePageAllocator<U>&) const noexcept
    {
        return true;
    }
    template <class U>
    bool operator!=(const LargePageAllocator<U>&) const noexcept
    {
        return false;
    }
};

} // namespace Graphics
} // namespace KVX
