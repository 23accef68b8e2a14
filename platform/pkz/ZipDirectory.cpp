#include "platform/pkz/ZipDirectory.h"

#include <QFile>
#include <QString>

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <time.h>
#include <vector>

namespace quarvel { namespace platform { namespace pkzdetail {

namespace {

std::atomic<std::uint64_t> gOpens{0};
std::atomic<std::uint64_t> gFileOpens{0};

// A libzip source reading the archive's one open file by position, so that every handle on
// it reads the same file, on its own offset, from any thread. Small reads (headers, small
// entries one after another) are served from a window read ahead, a system call for many.
struct FileSource {
    static constexpr std::size_t kWindow = 64 * 1024;
    int fd = -1;
    zip_uint64_t size = 0;
    zip_uint64_t offset = 0;
    zip_error_t error;
    std::vector<unsigned char> window; // the file's bytes from windowAt
    zip_uint64_t windowAt = 0;
};

// Up to `want` bytes at `at`, into `data`; -1 on an error.
ssize_t ReadAt(int fd, void* data, std::size_t want, zip_uint64_t at)
{
    ssize_t got;
    do
        got = ::pread(fd, data, want, off_t(at));
    while (got < 0 && errno == EINTR);
    return got;
}

zip_int64_t ReadFileSource(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto* source = static_cast<FileSource*>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        source->offset = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        if (source->offset >= source->size)
            return 0;
        const std::size_t want = std::size_t(std::min<zip_uint64_t>(length, source->size - source->offset));
        ssize_t got;
        if (want >= FileSource::kWindow) {
            got = ReadAt(source->fd, data, want, source->offset);
        } else {
            const zip_uint64_t at = source->offset;
            if (at < source->windowAt || at + want > source->windowAt + source->window.size()) {
                source->window.resize(std::size_t(std::min<zip_uint64_t>(FileSource::kWindow, source->size - at)));
                const ssize_t read = ReadAt(source->fd, source->window.data(), source->window.size(), at);
                source->window.resize(read < 0 ? 0 : std::size_t(read));
                source->windowAt = at;
                if (read < 0) {
                    zip_error_set(&source->error, ZIP_ER_READ, errno);
                    return -1;
                }
            }
            // A window cut short (the file has shrunk) gives what it holds, as the read did.
            got = ssize_t(std::min<zip_uint64_t>(want, source->windowAt + source->window.size() - at));
            if (got > 0)
                std::memcpy(data, source->window.data() + (at - source->windowAt), std::size_t(got));
        }
        if (got < 0) {
            zip_error_set(&source->error, ZIP_ER_READ, errno);
            return -1;
        }
        source->offset += zip_uint64_t(got);
        return got;
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* stat = static_cast<zip_stat_t*>(data);
        zip_stat_init(stat);
        stat->size = source->size;
        stat->valid |= ZIP_STAT_SIZE;
        return sizeof(*stat);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&source->error, data, length);
    case ZIP_SOURCE_FREE:
        zip_error_fini(&source->error);
        delete source;
        return 0;
    case ZIP_SOURCE_SEEK: {
        const zip_int64_t to = zip_source_seek_compute_offset(source->offset, source->size, data, length, &source->error);
        if (to < 0)
            return -1;
        source->offset = zip_uint64_t(to);
        return 0;
    }
    case ZIP_SOURCE_TELL:
        return zip_int64_t(source->offset);
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                              ZIP_SOURCE_SUPPORTS, -1);
    default:
        zip_error_set(&source->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// A handle on the open file as it is now, its whole directory checked.
zip_t* OpenArchive(int fd)
{
    struct stat info;
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return nullptr;
    auto* state = new FileSource;
    state->fd = fd;
    state->size = zip_uint64_t(info.st_size);
    zip_error_init(&state->error);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_function_create(ReadFileSource, state, &error);
    if (!source) {
        zip_error_fini(&state->error);
        delete state;
        zip_error_fini(&error);
        return nullptr;
    }
    ++gOpens;
    // The consistency check compares every local header with the directory.
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive)
        zip_source_free(source);
    zip_error_fini(&error);
    return archive;
}

// What tells one file on disk from another, or from itself before a change.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
};

bool Same(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool Same(const FileStamp& a, const FileStamp& b)
{
    return a.device == b.device && a.inode == b.inode && a.size == b.size && Same(a.modified, b.modified)
           && Same(a.changed, b.changed);
}

bool StampOf(int fd, FileStamp& stamp)
{
    struct stat info;
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.size = info.st_size;
    stamp.modified = info.st_mtim;
    stamp.changed = info.st_ctim;
    return true;
}

std::int64_t Nanoseconds(const timespec& t) { return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; }

// A change to a file shows in its stamp only when its change time can differ from the one seen:
// file times come from a clock that advances in ticks, and some file systems keep whole (or
// even pairs of) seconds. This is how long after a change a further one surely gets a new time.
std::int64_t TickMargin(const FileStamp& stamp)
{
    if (stamp.changed.tv_nsec == 0)
        return 3 * 1000000000ll; // times kept in seconds
    timespec tick{};
    std::int64_t margin = 20 * 1000000ll;
    if (::clock_getres(CLOCK_REALTIME_COARSE, &tick) == 0)
        margin = std::max<std::int64_t>(margin, 2 * Nanoseconds(tick));
    return margin;
}

// A file changed shortly before it was looked at could change again without a new stamp, so a
// handle on it is never lent a second time.
bool SettledBefore(const FileStamp& stamp, const timespec& lookedAt)
{
    return Nanoseconds(stamp.changed) + TickMargin(stamp) < Nanoseconds(lookedAt);
}

} // namespace

struct ArchiveHandle {
    zip_t* archive = nullptr;
    FileStamp stamp;
    bool reusable = false; // the stamp is known to tell every later change of the file
};

namespace {

void Discard(ArchiveHandle* handle)
{
    if (handle->archive)
        zip_discard(handle->archive);
    delete handle;
}

// Idle handles kept for one archive: as many as readers commonly have open at once on it. Each
// holds the file open, so all archives together keep at most kKeptInAll; past that a handle
// given back is closed rather than another archive's taken away.
const std::size_t kKeptPerArchive = 16;
const long kKeptInAll = 64;
std::atomic<long> gKept{0};

} // namespace

// The path is opened once: every handle reads that one open file, so a file put in its place
// later is never read for it. libzip lets one thread at a time use a handle, so each is lent to
// one reader only and a second reader at the same time makes one of its own on the same file;
// decoding thus stays parallel.
class Archive {
public:
    explicit Archive(const std::wstring& path)
        : m_fd(::open(QFile::encodeName(QString::fromStdWString(path)).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK))
    {
        ++gFileOpens;
    }
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;
    ~Archive()
    {
        for (ArchiveHandle* handle : m_idle)
            Discard(handle);
        gKept -= long(m_idle.size());
        if (m_fd >= 0)
            ::close(m_fd);
    }

    // An idle handle on the file as it is now, or a new one checked on opening; null when the
    // archive cannot be read.
    ArchiveHandle* lend()
    {
        timespec lookedAt{};
        ::clock_gettime(CLOCK_REALTIME, &lookedAt);
        const auto seenAt = std::chrono::steady_clock::now();
        FileStamp now;
        const bool known = StampOf(m_fd, now);
        std::vector<ArchiveHandle*> stale;
        ArchiveHandle* found = nullptr;
        bool seenLong = false;
        if (known) {
            std::lock_guard<std::mutex> lock(m_mutex);
            // A stamp seen unchanged for longer than the file's clock ticks tells every later
            // change, even when that clock is not this one (a file server's, or before a step).
            if (!m_seenValid || !Same(m_seen, now)) {
                m_seen = now;
                m_seenSince = seenAt;
                m_seenValid = true;
            } else {
                seenLong = std::chrono::duration_cast<std::chrono::nanoseconds>(seenAt - m_seenSince).count()
                           > TickMargin(now);
            }
            for (std::size_t i = m_idle.size(); i-- > 0;) {
                if (!Same(m_idle[i]->stamp, now)) {
                    stale.push_back(m_idle[i]);
                    m_idle.erase(m_idle.begin() + std::ptrdiff_t(i));
                    --gKept;
                } else if (!found) {
                    found = m_idle[i];
                    m_idle.erase(m_idle.begin() + std::ptrdiff_t(i));
                    --gKept;
                }
            }
        }
        for (ArchiveHandle* old : stale)
            Discard(old);
        if (found)
            return found;
        zip_t* archive = OpenArchive(m_fd);
        if (!archive)
            return nullptr;
        auto* handle = new ArchiveHandle;
        handle->archive = archive;
        handle->stamp = now;
        // Unchanged from before the opening to after it: the archive checked is that file.
        FileStamp after;
        handle->reusable = known && StampOf(m_fd, after) && Same(now, after)
                           && (seenLong || SettledBefore(now, lookedAt));
        return handle;
    }

    // A handle back from its reader: kept while its file is unchanged, else freed.
    void giveBack(ArchiveHandle* handle, bool healthy)
    {
        FileStamp now;
        if (!healthy || !handle->reusable || !StampOf(m_fd, now) || !Same(now, handle->stamp)) {
            Discard(handle);
            return;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_idle.size() < kKeptPerArchive) {
                if (gKept.fetch_add(1) < kKeptInAll) {
                    m_idle.push_back(handle);
                    return;
                }
                --gKept;
            }
        }
        Discard(handle);
    }

private:
    int m_fd;
    std::mutex m_mutex;
    std::vector<ArchiveHandle*> m_idle;
    FileStamp m_seen; // the file's stamp when last looked at, and since when it has been that
    std::chrono::steady_clock::time_point m_seenSince;
    bool m_seenValid = false;
};

std::uint64_t ArchiveOpens()
{
    return gOpens.load();
}

std::uint64_t ArchiveFileOpens()
{
    return gFileOpens.load();
}

namespace {
// An entry's sizes, method, checksum and encryption as the archive's directory gives them (not
// its name); false when the directory leaves any of them out.
bool StatEntry(zip_t* archive, zip_uint64_t index, DirectoryEntry& entry)
{
    zip_stat_t stat;
    zip_stat_init(&stat);
    const zip_uint64_t needed = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC
                                | ZIP_STAT_ENCRYPTION_METHOD;
    if (zip_stat_index(archive, index, ZIP_FL_ENC_RAW, &stat) != 0 || (stat.valid & needed) != needed)
        return false;
    entry.index = index;
    entry.method = std::uint16_t(stat.comp_method);
    entry.crc = stat.crc;
    entry.compressedSize = stat.comp_size;
    entry.size = stat.size;
    entry.encrypted = stat.encryption_method != ZIP_EM_NONE;
    return true;
}

bool ReadEntries(zip_t* archive, std::vector<DirectoryEntry>& entries, std::uint64_t maxEntries)
{
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0 || std::uint64_t(count) > maxEntries)
        return false;
    entries.clear();
    entries.reserve(std::size_t(count));
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_RAW);
        DirectoryEntry entry;
        if (!name || !StatEntry(archive, zip_uint64_t(i), entry))
            return false;
        entry.name = name;
        entries.push_back(entry);
    }
    return true;
}
} // namespace

std::shared_ptr<Archive> ReadDirectory(const std::wstring& path, std::vector<DirectoryEntry>& entries,
                                       std::uint64_t maxEntries)
{
    auto archive = std::make_shared<Archive>(path);
    ArchiveHandle* handle = archive->lend();
    if (!handle)
        return nullptr;
    const bool read = ReadEntries(handle->archive, entries, maxEntries);
    archive->giveBack(handle, read);
    return read ? archive : nullptr;
}

bool EntryReader::open(const std::shared_ptr<Archive>& archive, std::uint64_t index, bool raw, const DirectoryEntry* expected)
{
    close();
    m_archive = archive;
    m_index = index;
    m_raw = raw;
    m_failed = false;
    m_damaged = false;
    m_handle = archive ? archive->lend() : nullptr;
    if (m_handle && expected) {
        DirectoryEntry now;
        const bool same = StatEntry(m_handle->archive, index, now) && now.size == expected->size
                          && now.compressedSize == expected->compressedSize && now.method == expected->method
                          && now.crc == expected->crc;
        if (!same) {
            close(); // the archive is sound; this entry is another one's now
            return false;
        }
    }
    if (m_handle)
        m_file = zip_fopen_index(m_handle->archive, index, raw ? ZIP_FL_COMPRESSED : 0);
    if (!m_file) {
        m_damaged = true;
        close();
        return false;
    }
    return true;
}

std::uint64_t EntryReader::read(void* buffer, std::uint64_t count)
{
    if (!m_file || m_failed)
        return 0;
    std::uint64_t done = 0;
    char* out = static_cast<char*>(buffer);
    while (done < count) {
        const zip_uint64_t want = std::min<std::uint64_t>(count - done, std::uint64_t(1) << 30);
        const zip_int64_t got = zip_fread(m_file, out + done, want);
        if (got < 0) {
            m_failed = true; // damaged data or a wrong checksum
            m_damaged = true;
            break;
        }
        if (got == 0)
            break;
        done += std::uint64_t(got);
    }
    return done;
}

bool EntryReader::seek(std::uint64_t offset)
{
    if (!m_file || m_failed || zip_fseek(m_file, zip_int64_t(offset), SEEK_SET) != 0) {
        m_failed = true;
        m_damaged = true;
        return false;
    }
    return true;
}

bool EntryReader::rewind()
{
    if (!m_handle)
        return false;
    if (m_file)
        zip_fclose(m_file);
    m_failed = false;
    m_file = zip_fopen_index(m_handle->archive, m_index, m_raw ? ZIP_FL_COMPRESSED : 0);
    if (!m_file)
        m_damaged = true;
    return m_file != nullptr;
}

void EntryReader::close()
{
    if (m_file && zip_fclose(m_file) != 0)
        m_damaged = true;
    m_file = nullptr;
    if (m_handle)
        m_archive->giveBack(m_handle, !m_damaged);
    m_handle = nullptr;
    m_archive.reset();
}

}}}
