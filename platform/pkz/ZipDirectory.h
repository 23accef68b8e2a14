#pragma once
// Reading side of zip archives through libzip (Zip64 throughout, random access to stored
// entries): the list of entries and the bytes of one entry.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct zip_file;

namespace quarvel { namespace platform { namespace pkzdetail {

// An open archive lent to one reader at a time (defined in ZipDirectory.cpp).
struct ArchiveHandle;

struct DirectoryEntry {
    std::string name; // as stored (UTF-8 when the flag says so)
    std::uint64_t index = 0; // position in the archive's directory
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t size = 0;
    bool encrypted = false;
};

// False for anything that is not a consistent archive; limits guard against hostile files.
bool ReadDirectory(const std::wstring& path, std::vector<DirectoryEntry>& entries, std::uint64_t maxEntries);

// Idle open handles kept for an archive path; a handle is kept only while the file on disk is
// the one it was opened (and checked) on.
std::size_t IdleArchiveHandles(const std::wstring& path);

// One entry's bytes: decoded (with libzip's CRC check at the end), or as stored in the
// archive (`raw`, for copying an entry unchanged). A reader borrows an open archive for as long
// as it is open: one checked when it was opened and still the file on disk, or a new one.
class EntryReader {
public:
    EntryReader() = default;
    EntryReader(const EntryReader&) = delete;
    EntryReader& operator=(const EntryReader&) = delete;
    ~EntryReader() { close(); }

    // With `expected`, an entry whose sizes, method or checksum differ from it (the file was
    // replaced since its directory was read) is not opened.
    bool open(const std::wstring& archive, std::uint64_t index, bool raw = false,
              const DirectoryEntry* expected = nullptr);
    bool isOpen() const { return m_file != nullptr; }
    // Bytes read (fewer at the end or on damage; then failed() tells which).
    std::uint64_t read(void* buffer, std::uint64_t count);
    // Stored entries only: moves to an offset of the entry's data.
    bool seek(std::uint64_t offset);
    // Back to the entry's first byte.
    bool rewind();
    bool failed() const { return m_failed; }
    void close();

private:
    std::wstring m_archive;
    std::uint64_t m_index = 0;
    bool m_raw = false;
    bool m_failed = false;
    bool m_damaged = false; // something went wrong while the archive was borrowed: it is not lent again
    ArchiveHandle* m_handle = nullptr;
    struct zip_file* m_file = nullptr;
};

}}}
