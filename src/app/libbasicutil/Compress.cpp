#include "app/libbasicutil/Compress.h"

#include "app/libbasicutil/Dir.h"
#include "app/libbasicutil/LargeArchive.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTextCodec>

#include <archive.h>
#include <archive_entry.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

MW_UTILITIES_BEGIN

namespace {

const int kChunk = 8192;
const int kGzipChunk = 1 << 16;
// Longest entry name accepted, in bytes.
const uLong kMaxEntryName = 1023;
const uLong kUtf8NameFlag = 1u << 11;
const uLong kEncryptedFlag = 1u << 0;
const int kUnixHost = 3;
// Written as made on a Unix host (readers then take the UTF-8 names as they stand), as regular
// files readable by everyone and writable by the owner.
const uLong kVersionMadeBy = (uLong(kUnixHost) << 8) | 20u;
const uLong kFileAttributes = uLong(S_IFREG | 0644) << 16;

bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= size_t(written);
    }
    return true;
}

// Reads chunks until a read yields nothing and writes each to the file; false on a failed read
// (negative) or write.
template <typename Read>
bool CopyToFile(int fd, int chunk, quint64* total, Read read)
{
    std::vector<char> buffer(static_cast<size_t>(chunk));
    for (;;) {
        const int got = read(buffer.data(), unsigned(buffer.size()));
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        *total += quint64(got);
        if (!WriteAll(fd, buffer.data(), size_t(got)))
            return false;
    }
}

bool IsSymlinkEntry(const unz_file_info64& info)
{
    const unsigned host = unsigned(info.version >> 8) & 0xffu;
    const unsigned mode = unsigned(info.external_fa >> 16) & 0xffffu;
    return host == kUnixHost && (mode & S_IFMT) == S_IFLNK;
}

// A name that stays inside the destination: relative, no "." or ".." segment, no backslash,
// no control character, no empty segment but the one after a folder entry's final "/".
bool IsSafeEntryName(const QByteArray& raw, const QString& name)
{
    if (raw.isEmpty() || raw.contains('\0') || name.isEmpty())
        return false;
    if (name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return false;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QChar::ReplacementCharacter)
            return false;
    }
    QStringList segments = name.split(QLatin1Char('/'));
    if (segments.size() > 1 && segments.last().isEmpty())
        segments.removeLast();
    for (const QString& segment : segments) {
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String(".."))
            return false;
    }
    return true;
}

bool IsInside(const QString& canonicalPath, const QString& canonicalRoot)
{
    return canonicalPath == canonicalRoot || canonicalPath.startsWith(canonicalRoot + QLatin1Char('/'));
}

// Moves the finished temporary file to its name, never replacing what is there.
bool PlaceWithoutReplacing(const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    if (::link(from.constData(), to.constData()) != 0)
        return false;
    ::unlink(from.constData());
    return true;
}

// Creates a fresh file beside the target (exclusive, never through a link).
int CreateTemporaryBeside(const QString& folder, const QString& baseName, QByteArray* path)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = QStringLiteral(".%1.%2.part")
                                 .arg(baseName.left(200))
                                 .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        *path = QFile::encodeName(folder + QLatin1Char('/') + name);
        const int fd = ::open(path->constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Writes one entry under a temporary name beside its target and moves it there when the data
// was read whole and verify(ok, bytes) agrees; false leaves no file under its name. begin()
// opens the entry's data; verify is called whenever begin succeeded.
template <typename Begin, typename Read, typename Verify>
bool ExtractEntry(const QString& name, const QString& canonicalDestination, Begin begin, Read read, Verify verify)
{
    if (name.endsWith(QLatin1Char('/')))
        return false;
    const QFileInfo target(canonicalDestination + QLatin1Char('/') + name);
    const QString parent = QFileInfo(target.path()).canonicalFilePath();
    if (parent.isEmpty() || !IsInside(parent, canonicalDestination))
        return false;
    const QString finalPath = parent + QLatin1Char('/') + target.fileName();
    if (!begin())
        return false;

    QByteArray temporary;
    const int fd = CreateTemporaryBeside(parent, target.fileName(), &temporary);
    bool ok = fd >= 0;
    quint64 total = 0;
    if (ok) {
        ok = CopyToFile(fd, kChunk, &total, read);
        if (::close(fd) != 0)
            ok = false;
    }
    ok = verify(ok, total);
    if (ok)
        ok = PlaceWithoutReplacing(temporary, QFile::encodeName(finalPath));
    if (!ok && !temporary.isEmpty())
        ::unlink(temporary.constData());
    return ok;
}

bool ExtractCurrentEntry(unzFile archive, const unz_file_info64& info, const QString& name,
                         const QString& canonicalDestination)
{
    if (IsSymlinkEntry(info) || (info.flag & kEncryptedFlag))
        return false;
    return ExtractEntry(
        name, canonicalDestination, [archive] { return unzOpenCurrentFile(archive) == UNZ_OK; },
        [archive](char* buffer, unsigned size) { return unzReadCurrentFile(archive, buffer, size); },
        [archive, &info](bool ok, quint64 total) {
            // The CRC is checked when the entry is closed; a stored size that does not match
            // what was inflated means the entry is damaged.
            const bool closed = unzCloseCurrentFile(archive) == UNZ_OK;
            return ok && closed && total == info.uncompressed_size;
        });
}

// Names flagged as UTF-8 must be valid UTF-8; unflagged names are UTF-8 when they read as such
// and otherwise in the archive format's original code page.
bool DecodeEntryName(const QByteArray& raw, uLong flags, QString* name)
{
    QTextCodec::ConverterState state;
    const QString utf8 = QTextCodec::codecForName("UTF-8")->toUnicode(raw.constData(), raw.size(), &state);
    if (state.invalidChars == 0 && state.remainingChars == 0) {
        *name = utf8;
        return true;
    }
    if (flags & kUtf8NameFlag)
        return false;
    QTextCodec* legacy = QTextCodec::codecForName("IBM 437");
    *name = legacy ? legacy->toUnicode(raw) : QString::fromLatin1(raw);
    return true;
}

bool ReadEntryName(unzFile archive, unz_file_info64* info, QByteArray* raw)
{
    if (unzGetCurrentFileInfo64(archive, info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
    if (info->size_filename == 0 || info->size_filename > kMaxEntryName)
        return false;
    std::vector<char> buffer(info->size_filename + 1, '\0');
    if (unzGetCurrentFileInfo64(archive, info, buffer.data(), uLong(buffer.size()), nullptr, 0, nullptr, 0) !=
        UNZ_OK)
        return false;
    *raw = QByteArray(buffer.data(), int(info->size_filename));
    return true;
}

// The archive layer cannot open an archive that is nothing but its end record (the record at
// offset 0 reads as "not found"); such an archive holds no entries.
bool IsEmptyArchive(const QString& archivePath)
{
    QFile file(archivePath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(22);
    if (head.size() != 22 || !head.startsWith(QByteArray("PK\x05\x06", 4)))
        return false;
    auto u16 = [&head](int at) { return unsigned(quint8(head[at])) | (unsigned(quint8(head[at + 1])) << 8); };
    const bool noEntries = u16(8) == 0 && u16(10) == 0 && u16(4) == 0 && u16(6) == 0;
    return noEntries && file.size() == 22 + qint64(u16(20));
}

} // namespace

bool Compress::CompressFiles(const QString& archivePath, const QStringList& files)
{
    zipFile archive = zipOpen64(QFile::encodeName(archivePath).constData(), APPEND_STATUS_CREATE);
    if (!archive)
        return false;

    bool ok = true;
    std::vector<char> buffer(kChunk);
    for (const QString& path : files) {
        const QByteArray entryName = QFileInfo(path).fileName().toUtf8();
        zip_fileinfo fileInfo;
        std::memset(&fileInfo, 0, sizeof(fileInfo));
        fileInfo.external_fa = kFileAttributes;
        if (zipOpenNewFileInZip4_64(archive, entryName.constData(), &fileInfo, nullptr, 0, nullptr, 0, "",
                                    Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                    Z_DEFAULT_STRATEGY, nullptr, 0, kVersionMadeBy, kUtf8NameFlag, 1) != ZIP_OK) {
            ok = false;
            break;
        }
        QFile source(path);
        if (!source.open(QIODevice::ReadOnly)) {
            ok = false; // the entry stays open, empty, and is closed with the archive
            break;
        }
        bool fileOk = true;
        for (;;) {
            const qint64 read = source.read(buffer.data(), qint64(buffer.size()));
            if (read < 0) {
                fileOk = false;
                break;
            }
            if (read == 0)
                break;
            if (zipWriteInFileInZip(archive, buffer.data(), unsigned(read)) != ZIP_OK) {
                fileOk = false;
                break;
            }
        }
        source.close();
        if (zipCloseFileInZip(archive) != ZIP_OK)
            fileOk = false;
        if (!fileOk) {
            ok = false;
            break;
        }
    }
    if (zipClose(archive, nullptr) != ZIP_OK)
        ok = false;
    return ok;
}

namespace Internal {

bool UnzipLargeArchive(const QString& archivePath, const QString& destination)
{
    struct archive* reader = archive_read_new();
    archive_read_support_format_zip_seekable(reader);
    bool ok = archive_read_open_filename(reader, QFile::encodeName(archivePath).constData(), 1 << 16) == ARCHIVE_OK;
    if (ok && (destination.isEmpty() || !QFileInfo(destination).isDir()))
        ok = false;
    while (ok) {
        struct archive_entry* entry = nullptr;
        const int step = archive_read_next_header(reader, &entry);
        if (step == ARCHIVE_EOF)
            break;
        if (step != ARCHIVE_OK) {
            ok = false;
            break;
        }
        const char* utf8 = archive_entry_pathname_utf8(entry);
        const char* bytes = utf8 ? utf8 : archive_entry_pathname(entry);
        const QByteArray raw = bytes ? QByteArray(bytes) : QByteArray();
        QString name;
        if (raw.size() > int(kMaxEntryName) || !DecodeEntryName(raw, utf8 ? kUtf8NameFlag : 0, &name) ||
            !IsSafeEntryName(raw, name)) {
            ok = false;
            break;
        }
        if (Compress::ValidateCache(name, destination))
            continue;
        if (archive_entry_filetype(entry) != AE_IFREG || archive_entry_is_encrypted(entry)) {
            ok = false;
            break;
        }
        const bool sized = archive_entry_size_is_set(entry);
        const quint64 size = quint64(archive_entry_size(entry));
        ok = ExtractEntry(
            name, destination, [] { return true; },
            [reader](char* buffer, unsigned length) {
                const la_ssize_t got = archive_read_data(reader, buffer, length);
                return got < 0 ? -1 : int(got);
            },
            [sized, size](bool copied, quint64 total) { return copied && (!sized || total == size); });
    }
    archive_read_free(reader);
    return ok;
}

} // namespace Internal

bool Compress::UnzipFile(const QString& archivePath, const QString& destinationFolder)
{
    const QString destination = QFileInfo(destinationFolder).canonicalFilePath();
    if (QFileInfo(archivePath).size() > qint64(0xffffffffu))
        return Internal::UnzipLargeArchive(archivePath, destination);
    unzFile archive = unzOpen64(QFile::encodeName(archivePath).constData());
    if (!archive)
        return IsEmptyArchive(archivePath);
    bool ok = true;
    unz_global_info64 global;
    if (unzGetGlobalInfo64(archive, &global) != UNZ_OK) {
        ok = false;
    } else {
        // The entries are walked rather than counted: a count the reader misread is no proof
        // that the archive is empty.
        int step = unzGoToFirstFile(archive);
        if (step != UNZ_OK && global.number_entry == 0)
            step = UNZ_END_OF_LIST_OF_FILE;
        if (step == UNZ_OK && (destination.isEmpty() || !QFileInfo(destination).isDir()))
            ok = false;
        while (ok && step == UNZ_OK) {
            unz_file_info64 info;
            QByteArray raw;
            if (!ReadEntryName(archive, &info, &raw)) {
                ok = false;
                break;
            }
            QString name;
            if (!DecodeEntryName(raw, info.flag, &name) || !IsSafeEntryName(raw, name)) {
                ok = false;
                break;
            }
            if (!ValidateCache(name, destination) && !ExtractCurrentEntry(archive, info, name, destination)) {
                ok = false;
                break;
            }
            step = unzGoToNextFile(archive);
        }
        if (ok && step != UNZ_END_OF_LIST_OF_FILE)
            ok = false;
    }
    unzClose(archive);
    return ok;
}

bool Compress::DecompressFile(const QString& gzipPath, const QString& outputPath)
{
    gzFile input = gzopen(QFile::encodeName(gzipPath).constData(), "rb");
    if (!input)
        return false;
    const int fd = ::open(QFile::encodeName(outputPath).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        gzclose(input);
        return false;
    }
    gzbuffer(input, kGzipChunk * 2);
    quint64 total = 0;
    bool ok = CopyToFile(fd, kGzipChunk, &total,
                         [input](char* buffer, unsigned size) { return gzread(input, buffer, size); });
    if (::close(fd) != 0)
        ok = false;
    // A stream that ends in the middle is reported when the file is closed.
    if (gzclose(input) != Z_OK)
        ok = false;
    return ok;
}

bool Compress::ValidateCache(const QString& entryName, const QString& folder)
{
    return QFile::exists(Dir::CombinePaths(folder, entryName));
}

MW_UTILITIES_END
