#pragma once
// Reading side of zip archives: the central directory (with Zip64 records) and entry data.
// minizip's reader cannot reach entries that start past 4 GiB, so reading is done here.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace quarvel { namespace platform { namespace pkzdetail {

struct DirectoryEntry {
    std::string name; // as stored (UTF-8 when the flag says so)
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t size = 0;
    std::uint64_t localHeader = 0;
};

// False for anything that is not a consistent archive; limits guard against hostile files.
bool ReadDirectory(const std::wstring& path, std::vector<DirectoryEntry>& entries, std::uint64_t maxEntries);

// Offset of an entry's data, checked against the file's size; false when the local header is bad.
bool DataOffset(std::FILE* file, std::uint64_t fileSize, const DirectoryEntry& entry, std::uint64_t& offset);

std::FILE* OpenForReading(const std::wstring& path);

}}}
