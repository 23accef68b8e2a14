#include "platform/pkz/ZipDirectory.h"

#include <QFile>
#include <QString>

#include <zip.h>

#include <algorithm>

namespace quarvel { namespace platform { namespace pkzdetail {

namespace {
struct ArchiveCloser {
    zip_t* archive;
    ~ArchiveCloser() { if (archive) zip_discard(archive); }
};

zip_t* OpenArchive(const std::wstring& path)
{
    int error = 0;
    // The consistency check compares every local header with the directory.
    return zip_open(QFile::encodeName(QString::fromStdWString(path)).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
}
}

bool ReadDirectory(const std::wstring& path, std::vector<DirectoryEntry>& entries, std::uint64_t maxEntries)
{
    ArchiveCloser closer{OpenArchive(path)};
    zip_t* archive = closer.archive;
    if (!archive)
        return false;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0 || std::uint64_t(count) > maxEntries)
        return false;
    entries.clear();
    entries.reserve(std::size_t(count));
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        const char* name = zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_RAW);
        if (!name || zip_stat_index(archive, zip_uint64_t(i), ZIP_FL_ENC_RAW, &stat) != 0)
            return false;
        const zip_uint64_t needed = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC
                                    | ZIP_STAT_ENCRYPTION_METHOD;
        if ((stat.valid & needed) != needed)
            return false;
        DirectoryEntry entry;
        entry.name = name;
        entry.index = zip_uint64_t(i);
        entry.method = std::uint16_t(stat.comp_method);
        entry.crc = stat.crc;
        entry.compressedSize = stat.comp_size;
        entry.size = stat.size;
        entry.encrypted = stat.encryption_method != ZIP_EM_NONE;
        entries.push_back(entry);
    }
    return true;
}

bool EntryReader::open(const std::wstring& archive, std::uint64_t index, bool raw)
{
    close();
    m_archive = archive;
    m_index = index;
    m_raw = raw;
    m_failed = false;
    m_zip = OpenArchive(archive);
    if (m_zip)
        m_file = zip_fopen_index(m_zip, index, raw ? ZIP_FL_COMPRESSED : 0);
    if (!m_file) {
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
        return false;
    }
    return true;
}

bool EntryReader::rewind()
{
    if (!m_zip)
        return false;
    if (m_file)
        zip_fclose(m_file);
    m_failed = false;
    m_file = zip_fopen_index(m_zip, m_index, m_raw ? ZIP_FL_COMPRESSED : 0);
    return m_file != nullptr;
}

void EntryReader::close()
{
    if (m_file)
        zip_fclose(m_file);
    m_file = nullptr;
    if (m_zip)
        zip_discard(m_zip);
    m_zip = nullptr;
}

}}}
