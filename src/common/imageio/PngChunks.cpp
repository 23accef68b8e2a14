#include "common/imageio/PngChunks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace Quarvel {
namespace Dorimund {
namespace IO {

namespace {

std::uint32_t BigEndian32(const unsigned char* p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}

bool IsLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

} // namespace

bool PngChunksAreSound(std::uint64_t size, const ReadBytesAt& readAt)
{
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    unsigned char head[13];
    if (size < 8 || !readAt(0, head, 8) || std::memcmp(head, kSignature, 8) != 0)
        return true;
    const std::uint32_t kMaxLength = 0x7FFFFFFFu;
    bool first = true, imageData = false;
    // Each chunk: length, name, data, checksum; the walk advances by at least 12 bytes a chunk.
    for (std::uint64_t at = 8;;) {
        if (size - at < 12 || !readAt(at, head, 8))
            return false;
        const std::uint32_t length = BigEndian32(head);
        if (length > kMaxLength || std::uint64_t(length) > size - at - 12)
            return false;
        const unsigned char* name = head + 4;
        if (!IsLetter(name[0]) || !IsLetter(name[1]) || !IsLetter(name[2]) || !IsLetter(name[3]))
            return false;
        const bool header = std::memcmp(name, "IHDR", 4) == 0;
        if (first != header)
            return false;
        if (header) {
            if (length != 13 || !readAt(at + 8, head, 13))
                return false;
            const std::uint32_t width = BigEndian32(head), height = BigEndian32(head + 4);
            if (width == 0 || height == 0 || width > kMaxLength || height > kMaxLength)
                return false;
            first = false;
        } else if (std::memcmp(name, "IDAT", 4) == 0) {
            imageData = true;
        } else if (std::memcmp(name, "IEND", 4) == 0) {
            return imageData;
        }
        at += 12 + std::uint64_t(length);
    }
}

bool PngChunksAreSound(const unsigned char* data, std::size_t size)
{
    return PngChunksAreSound(size, [data, size](std::uint64_t offset, unsigned char* out, std::size_t count) {
        if (offset > size || count > size - offset)
            return false;
        std::memcpy(out, data + offset, count);
        return true;
    });
}

bool PngFileChunksAreSound(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info;
    bool sound = false;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        sound = PngChunksAreSound(std::uint64_t(info.st_size), [fd](std::uint64_t offset, unsigned char* out, std::size_t count) {
            std::size_t done = 0;
            while (done < count) {
                const ssize_t n = ::pread(fd, out + done, count - done, off_t(offset + done));
                if (n <= 0)
                    return false;
                done += std::size_t(n);
            }
            return true;
        });
    ::close(fd);
    return sound;
}

} // namespace IO
} // namespace Dorimund
} // namespace Quarvel
