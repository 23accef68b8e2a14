#pragma once

#include "topology/MappingGuard.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <string>

namespace Zenthor {
namespace Topology {

// Read-only view of a whole regular file; empty (null data) when it cannot be opened or mapped,
// and an empty range (data not null, size 0) for an empty file. A file shortened while it is
// mapped reads as zeros past its new end, and cut() says so (also after close()).
class MappedFile {
public:
    MappedFile() = default;
    explicit MappedFile(const std::string& path, bool sequential = false) { open(path, sequential); }
    ~MappedFile() { close(); }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Maps the file at `path` (its bytes as the system names it) in place of any mapped before.
    bool open(const std::string& path, bool sequential = false)
    {
        close();
        const int fd = ::open(path.c_str(), O_RDONLY);
        if (fd < 0) {
            return false;
        }
        struct stat info;
        const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
        if (regular && info.st_size == 0) {
            m_data = empty();
        } else if (regular && info.st_size > 0) {
            void* data = ::mmap(nullptr, std::size_t(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (data != MAP_FAILED && !m_guard.watch(data, std::size_t(info.st_size))) {
                ::munmap(data, std::size_t(info.st_size));
            } else if (data != MAP_FAILED) {
                m_data = static_cast<const unsigned char*>(data);
                m_size = std::size_t(info.st_size);
                m_mapped = true;
                if (sequential) {
                    ::madvise(data, m_size, MADV_SEQUENTIAL);
                }
            }
        }
        ::close(fd);
        return m_data != nullptr;
    }
    // Views `size` bytes kept elsewhere for as long as they are read (data compiled into the
    // program), in place of a file; they are never cut.
    void view(const unsigned char* data, std::size_t size)
    {
        close();
        m_data = data && size ? data : empty();
        m_size = data ? size : 0;
    }
    // Gives the mapping back once the bytes are parsed, so the file's pages do not stay
    // resident beside what was built from them.
    void close()
    {
        m_guard.unwatch();
        if (m_mapped) {
            ::munmap(const_cast<unsigned char*>(m_data), m_size);
        }
        m_data = nullptr;
        m_size = 0;
        m_mapped = false;
    }

    const unsigned char* data() const { return m_data; }
    const char* chars() const { return reinterpret_cast<const char*>(m_data); }
    std::size_t size() const { return m_size; }
    // True once a page the file no longer holds was read: what was read is not the file.
    bool cut() const { return m_guard.cut(); }

    // Gives back the resident pages wholly inside [offset, offset + length): a reader done with
    // a part of the file keeps only what it still reads. They are read again if touched.
    void release(std::size_t offset, std::size_t length) const
    {
        if (!m_data || offset >= m_size) {
            return;
        }
        const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
        const std::size_t end = std::min(m_size, offset + std::min(length, m_size - offset));
        const std::size_t first = (offset + page - 1) / page * page;
        const std::size_t last = end / page * page;
        if (last > first) {
            ::madvise(const_cast<unsigned char*>(m_data) + first, last - first, MADV_DONTNEED);
        }
    }

private:
    static const unsigned char* empty()
    {
        static const unsigned char kEmpty[1] = {0};
        return kEmpty;
    }

    MappingGuard m_guard;
    const unsigned char* m_data = nullptr;
    std::size_t m_size = 0;
    bool m_mapped = false;
};

} // namespace Topology
} // namespace Zenthor
