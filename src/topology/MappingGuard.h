#pragma once

#include <cstddef>

namespace Zenthor {
namespace Topology {

// Watches a read-only file mapping while it is read. A page past the end of a file that was
// shortened meanwhile reads as zeros instead of raising SIGBUS, and the guard says the file
// was cut, so the reader fails with its message instead of the process dying.
class MappingGuard {
public:
    MappingGuard() = default;
    ~MappingGuard() { unwatch(); }
    MappingGuard(const MappingGuard&) = delete;
    MappingGuard& operator=(const MappingGuard&) = delete;

    // Watches [data, data + size); data is the page-aligned start of the mapping. False when
    // too many mappings are watched at once: the caller reads the file some other way or not at all.
    bool watch(const void* data, std::size_t size);
    // Call before the mapping goes; what cut() says stays until the next watch().
    void unwatch();
    bool cut() const;

private:
    int m_slot = -1;
    bool m_cut = false;
};

} // namespace Topology
} // namespace Zenthor
