#include "platform/pkz/ZipDirectory.h"

#include <QFile>
#include <QString>

#include <algorithm>

namespace quarvel { namespace platform { namespace pkzdetail {

namespace {
const std::uint64_t kMaxDirectoryBytes = std::uint64_t(256) << 20;

std::uint16_t Le16(const unsigned char* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
std::uint32_t Le32(const unsigned char* p) { return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24); }
std::uint64_t Le64(const unsigned char* p) { return std::uint64_t(Le32(p)) | (std::uint64_t(Le32(p + 4)) << 32); }

bool ReadAt(std::FILE* file, std::uint64_t offset, void* buffer, std::size_t count)
{
    return fseeko(file, off_t(offset), SEEK_SET) == 0 && std::fread(buffer, 1, count, file) == count;
}

struct FileCloser {
    std::FILE* file;
    ~FileCloser() { if (file) std::fclose(file); }
};
}

std::FILE* OpenForReading(const std::wstring& path)
{
    return std::fopen(QFile::encodeName(QString::fromStdWString(path)).constData(), "rb");
}

bool ReadDirectory(const std::wstring& path, std::vector<DirectoryEntry>& entries, std::uint64_t maxEntries)
{
    FileCloser closer{OpenForReading(path)};
    std::FILE* file = closer.file;
    if (!file || fseeko(file, 0, SEEK_END) != 0)
        return false;
    const off_t end = ftello(file);
    if (end < 22)
        return false;
    const std::uint64_t size = std::uint64_t(end);
    const std::uint64_t tailSize = std::min<std::uint64_t>(size, 22 + 65535);
    std::vector<unsigned char> tail(tailSize);
    if (!ReadAt(file, size - tailSize, tail.data(), tail.size()))
        return false;
    std::int64_t record = -1;
    for (std::int64_t at = std::int64_t(tailSize) - 22; at >= 0; --at) {
        if (Le32(&tail[std::size_t(at)]) == 0x06054b50u && std::uint64_t(at) + 22 + Le16(&tail[std::size_t(at) + 20]) == tailSize) {
            record = at;
            break;
        }
    }
    if (record < 0)
        return false;
    const unsigned char* eocd = &tail[std::size_t(record)];
    const std::uint64_t eocdPosition = size - tailSize + std::uint64_t(record);
    std::uint64_t count = Le16(eocd + 10);
    std::uint64_t directorySize = Le32(eocd + 12);
    std::uint64_t directoryOffset = Le32(eocd + 16);
    std::uint64_t directoryEnd = eocdPosition;
    if (count == 0xFFFF || directorySize == 0xFFFFFFFFu || directoryOffset == 0xFFFFFFFFu) {
        unsigned char locator[20], zip64[56];
        if (eocdPosition < 20 || !ReadAt(file, eocdPosition - 20, locator, 20) || Le32(locator) != 0x07064b50u)
            return false;
        const std::uint64_t zip64Position = Le64(locator + 8);
        if (zip64Position + 56 > eocdPosition - 20 || !ReadAt(file, zip64Position, zip64, 56) || Le32(zip64) != 0x06064b50u)
            return false;
        count = Le64(zip64 + 32);
        directorySize = Le64(zip64 + 40);
        directoryOffset = Le64(zip64 + 48);
        directoryEnd = zip64Position;
    }
    if (count > maxEntries || directorySize > kMaxDirectoryBytes || directoryOffset > directoryEnd
        || directorySize > directoryEnd - directoryOffset || directorySize < count * 46)
        return false;
    std::vector<unsigned char> directory(std::size_t(directorySize) + 1);
    if (directorySize && !ReadAt(file, directoryOffset, directory.data(), std::size_t(directorySize)))
        return false;
    std::size_t at = 0;
    entries.clear();
    for (std::uint64_t i = 0; i < count; ++i) {
        if (at + 46 > directorySize || Le32(&directory[at]) != 0x02014b50u)
            return false;
        const unsigned char* h = &directory[at];
        DirectoryEntry entry;
        entry.flags = Le16(h + 8);
        entry.method = Le16(h + 10);
        entry.crc = Le32(h + 16);
        entry.compressedSize = Le32(h + 20);
        entry.size = Le32(h + 24);
        const std::size_t nameLength = Le16(h + 28), extraLength = Le16(h + 30), commentLength = Le16(h + 32);
        entry.localHeader = Le32(h + 42);
        if (at + 46 + nameLength + extraLength + commentLength > directorySize)
            return false;
        entry.name.assign(reinterpret_cast<const char*>(h + 46), nameLength);
        // Zip64 extra field: the values that do not fit 32 bits, in this order.
        const unsigned char* extra = h + 46 + nameLength;
        for (std::size_t e = 0; e + 4 <= extraLength;) {
            const std::uint16_t id = Le16(extra + e), length = Le16(extra + e + 2);
            if (e + 4 + length > extraLength)
                return false;
            if (id == 0x0001) {
                std::size_t field = e + 4;
                const std::size_t fieldEnd = e + 4 + length;
                auto take = [&](std::uint64_t& value) {
                    if (field + 8 > fieldEnd)
                        return false;
                    value = Le64(extra + field);
                    field += 8;
                    return true;
                };
                if (entry.size == 0xFFFFFFFFu && !take(entry.size))
                    return false;
                if (entry.compressedSize == 0xFFFFFFFFu && !take(entry.compressedSize))
                    return false;
                if (entry.localHeader == 0xFFFFFFFFu && !take(entry.localHeader))
                    return false;
            }
            e += 4 + length;
        }
        if (entry.localHeader >= directoryOffset || entry.compressedSize > directoryOffset - entry.localHeader)
            return false;
        entries.push_back(entry);
        at += 46 + nameLength + extraLength + commentLength;
    }
    return true;
}

bool DataOffset(std::FILE* file, std::uint64_t fileSize, const DirectoryEntry& entry, std::uint64_t& offset)
{
    unsigned char header[30];
    if (!file || entry.localHeader + 30 > fileSize || !ReadAt(file, entry.localHeader, header, 30) || Le32(header) != 0x04034b50u)
        return false;
    const std::uint64_t start = entry.localHeader + 30 + Le16(header + 26) + Le16(header + 28);
    if (start > fileSize || entry.compressedSize > fileSize - start)
        return false;
    offset = start;
    return true;
}

}}}
