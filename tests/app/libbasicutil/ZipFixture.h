// Writes ZIP archives byte by byte, so that tests can give entries names, sizes, checksums and
// attributes that no well-behaved archiver would write.
#pragma once

#include <QByteArray>

#include <cstdint>
#include <vector>

struct ZipEntrySpec {
    QByteArray name;
    QByteArray data;
    bool deflate = true;
    std::uint16_t flags = 0;
    std::uint16_t versionMadeBy = (3u << 8) | 20u; // Unix host
    std::uint32_t externalAttributes = 0100644u << 16;
    std::uint32_t crcXor = 0;             // spoils the stored checksum
    std::int64_t uncompressedSize = -1;   // stored size instead of the true one
    std::int64_t compressedSize = -1;
    bool zip64Sizes = false;              // sizes as 0xFFFFFFFF with a Zip64 extra field
    std::int64_t zip64Uncompressed = -1;  // value in that field, the true size when -1
    std::int64_t zip64Compressed = -1;
    std::int64_t zip64Offset = -1;        // local header offset in that field as well
};

// claimedCount, when not negative, is the entry count written in the end record.
QByteArray BuildZip(const std::vector<ZipEntrySpec>& entries, int claimedCount = -1);

// Raw deflate of data, as stored in a ZIP entry.
QByteArray RawDeflate(const QByteArray& data);
