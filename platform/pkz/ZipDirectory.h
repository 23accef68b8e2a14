#pragma once
// Reading side of zip archives through libzip (Zip64 throughout, random access to stored
// entries): the list of entries and the bytes of one entry.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct zip_file;

namespace quarvel { namespace platform { namespace pkzdetail {

// An open archive lent to one reader at a time (defined in ZipDirectory.cpp).
struct ArchiveHandle;

// The archive file one package was opened from, opened once, with the handles on it that its
// readers share: each is checked once on making and lent again while the file is unchanged.
// Defined in ZipDirectory.cpp.
class Archive;

struct DirectoryEntry {
    std::string name; // as stored (UTF-8 when the flag says so)
    std::uint64_t index = 0; // position in the archive's directory
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t size = 0;
    bool encrypted = false;
};

// The archive at the path with its entries; null for anything that is not a consistent archive.
// Limits guard against hostile files.
std::shared_ptr<Archive> ReadDirectory(const std::wstring& path, std::vector<DirectoryEntry>& entries,
                                       std::uint64_t maxEntries);

// Times a handle on an archive file was made (and the archive checked) in this process.
std::uint64_t ArchiveOpens();
// Times an archive file was opened by its path in this process: once for each archive read.
std::uint64_t ArchiveFileOpens();

// One entry's bytes: decoded (with libzip's CRC check at the end), or as stored in the
// archive (`raw`, for copying an entry unchanged). A reader borrows an open handle of the archive
// for as long as it is open: an idle one on the file now on disk, or a new one.
class EntryReader {
public:
    EntryReader() = default;
    EntryReader(const EntryReader&) = delete;
    EntryReader& operator=(const EntryReader&) = delete;
    ~EntryReader() { close(); }

    // With `expected`, an entry whose sizes, method or checksum differ from it (the file was
    // replaced since its directory was read) is not opened.
    bool open(const std::shared_ptr<Archive>& archive, std::uint64_t index, bool raw = false,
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
    std::shared_ptr<Archive> m_archive;
    std::uint64_t m_index = 0;
    bool m_raw = false;
    bool m_failed = false;
    bool m_damaged = false; // something went wrong while the archive was borrowed: it is not lent again
    ArchiveHandle* m_handle = nullptr;
    struct zip_file* m_file = nullptr;
};

}}}
