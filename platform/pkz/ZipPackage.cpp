// Open Packaging Conventions containers over minizip.
//
// A package is a tree of folders and resources held in memory as descriptions only:
// an unchanged resource refers to its entry in the archive it was opened from, a written
// one to a spool (memory up to a limit, then a temporary file), or straight into the archive
// of a save begun before it was written. Saving writes a fresh archive beside the target and
// renames it into place, so the old file stays whole until the new one is complete.
#include "platform/pkz/Zip.h"
#include "platform/pkz/BlockDeflate.h"
#include "platform/pkz/PartName.h"
#include "platform/pkz/Staging.h"
#include "platform/pkz/ZipDirectory.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QUrl>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <signal.h>
#include <sys/stat.h>
#include <ctime>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <unistd.h>
#include <vector>

namespace quarvel { namespace platform {

using core::memory::SharedPtr;
using core::string::WideString;
using core::io::IDataReadStream;
using core::io::IDataWriter;
namespace asset = data::type::asset::v1;

namespace {

const char* const kContentTypesPart = "[Content_Types].xml";
const char* const kRelsPart = "_rels/.rels";
const char* const kIndexPart = "pkz/index.xml";
const char* const kRelsType = "application/vnd.openxmlformats-package.relationships+xml";
const char* const kIndexType = "application/vnd.quarvel.pkz.index+xml";
const char* const kIndexRelationship = "http://schemas.quarvel.com/pkz/2012/relationships/index";

// Limits against hostile archives.
const std::uint64_t kMaxEntries = 1u << 20;
const std::uint64_t kMaxDeflateRatio = 1032; // the best deflate can reach
const std::uint64_t kMaxControlPartSize = 16u << 20;
const std::uint64_t kCopyChunk = 1u << 20;

QString ToQ(const std::wstring& text) { return QString::fromStdWString(text); }
std::wstring FromQ(const QString& text) { return text.toStdWString(); }
QByteArray NativePath(const std::wstring& path) { return QFile::encodeName(ToQ(path)); }

// The process's file creation mask, read without changing it (umask() would, for every
// thread, for a moment).
mode_t CurrentUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        // A proc file reports no size: read it whole.
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(mask & 0777);
            }
        }
    }
    return 022;
}

// The mode a saved package takes: that of the file it replaces, or what a new file gets under
// the umask.
mode_t SavedMode(const QByteArray& target)
{
    struct stat info;
    if (::stat(target.constData(), &info) == 0 && S_ISREG(info.st_mode))
        return info.st_mode & 07777;
    return 0666 & ~CurrentUmask();
}

// Our staging files carry the writer's process id: "<prefix><pid>-XXXXXX".
QString StagingPattern(const QString& folder, const char* prefix)
{
    return QFile::decodeName(staging::Pattern(QFile::encodeName(folder).toStdString(), prefix).c_str());
}

// Removes the staging files a process of ours killed while writing left in `folder`.
void RemoveStaleStaging(const QString& folder, const char* prefix)
{
    staging::RemoveStale(QFile::encodeName(folder).toStdString(), prefix, false, staging::Unnumbered::RemoveAfterADay);
}

// Spools of our processes killed before they ended.
void RemoveStaleSpools() { RemoveStaleStaging(QDir::tempPath(), "pkz-spool-"); }


// Where an unchanged resource's bytes live.
struct SourceEntry {
    std::shared_ptr<pkzdetail::Archive> archive; // shared by the entries of one archive file
    std::uint64_t index = 0; // in the archive's directory
    std::uint64_t size = 0;
    std::uint64_t compressedSize = 0;
    int method = 0;
    std::uint32_t crc = 0;
};

// What the directory said of a source entry, for its reader to check against the file now.
pkzdetail::DirectoryEntry ExpectedOf(const SourceEntry& entry)
{
    pkzdetail::DirectoryEntry expected;
    expected.index = entry.index;
    expected.size = entry.size;
    expected.compressedSize = entry.compressedSize;
    expected.method = std::uint16_t(entry.method);
    expected.crc = entry.crc;
    return expected;
}

thread_local std::string tLastSpoolFailure;

std::string SpoolCause(const QString& error)
{
    return "the temporary folder '" + QDir::toNativeSeparators(QDir::tempPath()).toStdString() + "': " + error.toStdString();
}

struct Spool {
    std::vector<char> memory;
    std::unique_ptr<QTemporaryFile> file;
    std::uint64_t size = 0;
    bool failed = false;
    std::string cause; // why the temporary file failed, when it did
};

class ZipResource;

// Reads an archive entry through a reader of its own: libzip decodes and checks the CRC of an
// entry read to its end; the CRC is checked here as well, also for stored data.
class EntryReadStream : public IDataReadStream {
public:
    explicit EntryReadStream(const SourceEntry& entry) : m_entry(entry) {}
    ~EntryReadStream() override { close(); }

    bool open() override
    {
        if (m_reader.isOpen())
            return true;
        const pkzdetail::DirectoryEntry expected = ExpectedOf(m_entry);
        if (!m_reader.open(m_entry.archive, m_entry.index, false, &expected)) {
            m_reader.close();
            return false;
        }
        reset();
        return true;
    }
    bool isOpen() const override { return m_reader.isOpen(); }
    bool isReady() const override { return m_reader.isOpen() && !m_failed && m_position < m_entry.size; }

    std::uint64_t read(void* buffer, std::uint64_t count) override
    {
        if (!m_reader.isOpen() || m_failed || !buffer)
            return 0;
        if (!reach(m_position))
            return 0;
        count = std::min<std::uint64_t>(count, m_entry.size - m_position);
        const std::uint64_t done = decode(static_cast<unsigned char*>(buffer), count);
        m_position += done;
        return done;
    }

    std::int64_t seek(std::int64_t offset, int origin) override
    {
        if (!m_reader.isOpen())
            return -1;
        std::int64_t base = origin == End ? std::int64_t(m_entry.size) : origin == Current ? std::int64_t(m_position) : 0;
        const std::int64_t target = base + offset;
        if (target < 0 || std::uint64_t(target) > m_entry.size)
            return -1;
        m_position = std::uint64_t(target); // decoding catches up lazily on the next read
        return target;
    }

    bool close() override
    {
        if (!m_reader.isOpen())
            return false;
        const bool complete = m_decoded == m_entry.size;
        const bool ok = !m_failed && (!complete || !m_crcValid || m_crc == m_entry.crc);
        m_reader.close();
        return ok;
    }

private:
    void reset()
    {
        m_decoded = 0;
        m_crcValid = true;
        m_crc = std::uint32_t(crc32(0L, Z_NULL, 0));
    }

    bool restart()
    {
        reset();
        return m_reader.rewind();
    }

    // Decodes up to count bytes at the decoder's position.
    std::uint64_t decode(unsigned char* out, std::uint64_t count)
    {
        const std::uint64_t done = m_reader.read(out, count);
        for (std::uint64_t at = 0; at < done;) {
            const uInt piece = uInt(std::min<std::uint64_t>(done - at, 1u << 30));
            m_crc = std::uint32_t(crc32(m_crc, out + at, piece));
            at += piece;
        }
        m_decoded += done;
        if (done < count)
            m_failed = true; // truncated or damaged data
        return done;
    }

    bool reach(std::uint64_t target)
    {
        if (target == m_decoded)
            return true;
        if (target < m_decoded && !restart()) {
            m_failed = true;
            return false;
        }
        if (m_entry.method == 0 && target > m_decoded) {
            // Stored data is skipped by seeking; the CRC then covers only what was read.
            if (!m_reader.seek(target)) {
                m_failed = true;
                return false;
            }
            m_decoded = target;
            m_crcValid = false; // skipped bytes: the checksum cannot be checked
            return true;
        }
        std::vector<unsigned char> scratch(64 * 1024);
        while (m_decoded < target) {
            const std::uint64_t want = std::min<std::uint64_t>(target - m_decoded, scratch.size());
            const std::uint64_t before = m_decoded;
            decode(scratch.data(), want);
            if (m_decoded - before < want)
                return false;
        }
        return true;
    }

    SourceEntry m_entry;
    pkzdetail::EntryReader m_reader;
    std::uint64_t m_position = 0;
    std::uint64_t m_decoded = 0;
    std::uint32_t m_crc = 0;
    bool m_failed = false;
    bool m_crcValid = true;
};

// Reads a spool: memory, or the temporary file it spilled into.
class SpoolReadStream : public IDataReadStream {
public:
    SpoolReadStream(std::shared_ptr<const Spool> spool) : m_spool(std::move(spool)) {}
    bool open() override
    {
        if (m_open)
            return true;
        if (m_spool->failed)
            return false;
        if (m_spool->file) {
            m_file.setFileName(m_spool->file->fileName());
            if (!m_file.open(QIODevice::ReadOnly))
                return false;
        }
        m_open = true;
        m_position = 0;
        return true;
    }
    bool isOpen() const override { return m_open; }
    bool isReady() const override { return m_open && m_position < m_spool->size; }
    std::uint64_t read(void* buffer, std::uint64_t count) override
    {
        if (!m_open || !buffer)
            return 0;
        count = std::min<std::uint64_t>(count, m_spool->size - m_position);
        if (count == 0)
            return 0; // an empty spool holds no memory to copy from
        std::uint64_t got = 0;
        if (m_spool->file) {
            if (!m_file.seek(qint64(m_position)))
                return 0;
            const qint64 n = m_file.read(static_cast<char*>(buffer), qint64(count));
            got = n > 0 ? std::uint64_t(n) : 0;
        } else {
            std::memcpy(buffer, m_spool->memory.data() + m_position, count);
            got = count;
        }
        m_position += got;
        return got;
    }
    std::int64_t seek(std::int64_t offset, int origin) override
    {
        if (!m_open)
            return -1;
        std::int64_t base = origin == End ? std::int64_t(m_spool->size) : origin == Current ? std::int64_t(m_position) : 0;
        const std::int64_t target = base + offset;
        if (target < 0 || std::uint64_t(target) > m_spool->size)
            return -1;
        m_position = std::uint64_t(target);
        return target;
    }
    bool close() override
    {
        if (!m_open)
            return false;
        m_file.close();
        m_open = false;
        return true;
    }
private:
    std::shared_ptr<const Spool> m_spool;
    QFile m_file;
    bool m_open = false;
    std::uint64_t m_position = 0;
};

// A part written straight into an archive that is not saved yet: nothing can be read from it.
class UnreadableStream : public IDataReadStream {
public:
    bool open() override { return false; }
    bool isOpen() const override { return false; }
    bool isReady() const override { return false; }
    std::uint64_t read(void*, std::uint64_t) override { return 0; }
    std::int64_t seek(std::int64_t, int) override { return -1; }
    bool close() override { return false; }
};

class EmptyReadStream : public IDataReadStream {
public:
    bool open() override { m_open = true; return true; }
    bool isOpen() const override { return m_open; }
    bool isReady() const override { return false; }
    std::uint64_t read(void*, std::uint64_t) override { return 0; }
    std::int64_t seek(std::int64_t offset, int) override { return m_open && offset == 0 ? 0 : -1; }
    bool close() override { const bool was = m_open; m_open = false; return was; }
private:
    bool m_open = false;
};

class Compressor : public package::IResource::ICompressor {
public:
    explicit Compressor(int level) : m_level(level) {}
    void setLevel(int level) override { m_level = std::max(0, std::min(9, level)); }
    int level() const override { return m_level; }
private:
    int m_level;
};

class ResourceMetadata : public asset::IResourceMetadata {
public:
    ResourceMetadata(const std::wstring& name, asset::PropertyTable table) : m_name(name), m_table(std::move(table)) {}
    WideString name() const override { return m_name; }
    const asset::PropertyTable& properties() const override { return m_table; }
private:
    std::wstring m_name;
    asset::PropertyTable m_table;
};

class ZipResource : public package::IResource, public std::enable_shared_from_this<ZipResource> {
public:
    ZipResource(const std::wstring& name, const std::wstring& fileName, const std::wstring& contentType,
                std::uint32_t memoryLimit)
        : m_name(name), m_fileName(fileName), m_contentType(contentType),
          m_compressor(std::make_shared<Compressor>(Z_DEFAULT_COMPRESSION < 0 ? 6 : Z_DEFAULT_COMPRESSION)),
          m_memoryLimit(memoryLimit)
    {
    }

    SharedPtr<IDataReadStream> openReadStream() override;
    SharedPtr<IDataWriter> openWriteStream() override;
    SharedPtr<asset::IResourceMetadata> metadata() const override
    {
        asset::PropertyTable table;
        table[L"name"] = m_fileName;
        table[L"contenttype"] = m_contentType;
        return std::make_shared<ResourceMetadata>(m_name, table);
    }
    SharedPtr<IEncoder> encoder(const WideString& name) override
    {
        return name.str() == L"compressor" ? m_compressor : nullptr;
    }

    const std::wstring& name() const { return m_name; }
    const std::wstring& fileName() const { return m_fileName; }
    const std::wstring& contentType() const { return m_contentType; }
    int level() const { return m_compressor->level(); }

    void setSource(const SourceEntry& source)
    {
        m_source = std::make_shared<SourceEntry>(source);
        m_spool.reset();
        m_inArchive = false;
        m_compressor->setLevel(source.method == 0 ? 0 : 6);
        m_sourceLevel = m_compressor->level();
    }
    std::shared_ptr<const SourceEntry> source() const { return m_source; }
    std::shared_ptr<const Spool> spool() const { return m_spool; }
    // An unchanged entry whose compression was not changed can be copied without recoding.
    bool rawCopyPossible() const { return m_source && (m_compressor->level() == 0) == (m_sourceLevel == 0); }

    std::shared_ptr<Spool> restartSpool()
    {
        m_source.reset();
        m_inArchive = false;
        m_spool = std::make_shared<Spool>();
        return m_spool;
    }
    std::uint32_t memoryLimit() const { return m_memoryLimit; }
    // Written straight into the archive a save was begun with: its bytes are there only.
    bool inArchive() const { return m_inArchive; }
    void setInArchive()
    {
        m_source.reset();
        m_spool.reset();
        m_inArchive = true;
    }

private:
    std::wstring m_name, m_fileName, m_contentType;
    std::shared_ptr<Compressor> m_compressor;
    std::uint32_t m_memoryLimit;
    std::shared_ptr<SourceEntry> m_source;
    std::shared_ptr<Spool> m_spool;
    int m_sourceLevel = 6;
    bool m_inArchive = false;
};

class SpoolWriter : public IDataWriter {
public:
    explicit SpoolWriter(std::shared_ptr<ZipResource> resource) : m_resource(std::move(resource)) {}
    ~SpoolWriter() override { close(); }
    bool open() override
    {
        if (m_spool)
            return true;
        m_spool = m_resource->restartSpool();
        return true;
    }
    bool isOpen() const override { return m_spool != nullptr; }
    bool isReady() const override { return m_spool && !m_spool->failed; }
    std::uint64_t write(const void* buffer, std::uint64_t count) override
    {
        if (!m_spool || m_spool->failed || !buffer)
            return 0;
        if (!m_spool->file && m_spool->memory.size() + count > m_resource->memoryLimit() && !spill())
            return 0;
        if (m_spool->file) {
            std::uint64_t done = 0;
            const char* in = static_cast<const char*>(buffer);
            while (done < count) {
                const qint64 n = m_spool->file->write(in + done, qint64(std::min<std::uint64_t>(count - done, 1u << 30)));
                if (n <= 0) {
                    m_spool->failed = true;
                    m_spool->cause = tLastSpoolFailure = SpoolCause(m_spool->file->errorString());
                    break;
                }
                done += std::uint64_t(n);
            }
            m_spool->size += done;
            return done;
        }
        const char* in = static_cast<const char*>(buffer);
        m_spool->memory.insert(m_spool->memory.end(), in, in + count);
        m_spool->size += count;
        return count;
    }
    bool close() override
    {
        if (!m_spool)
            return false;
        bool ok = !m_spool->failed;
        if (m_spool->file && !m_spool->file->flush()) {
            m_spool->failed = true;
            m_spool->cause = tLastSpoolFailure = SpoolCause(m_spool->file->errorString());
            ok = false;
        }
        m_spool.reset();
        return ok;
    }
private:
    bool spill()
    {
        static std::once_flag once;
        std::call_once(once, RemoveStaleSpools);
        auto file = std::make_unique<QTemporaryFile>(StagingPattern(QDir::tempPath(), "pkz-spool-"));
        if (!file->open()) {
            m_spool->failed = true;
            m_spool->cause = tLastSpoolFailure = SpoolCause(file->errorString());
            return false;
        }
        if (!m_spool->memory.empty()
            && file->write(m_spool->memory.data(), qint64(m_spool->memory.size())) != qint64(m_spool->memory.size())) {
            m_spool->failed = true;
            m_spool->cause = tLastSpoolFailure = SpoolCause(file->errorString());
            return false;
        }
        std::vector<char>().swap(m_spool->memory);
        m_spool->file = std::move(file);
        return true;
    }
    std::shared_ptr<ZipResource> m_resource;
    std::shared_ptr<Spool> m_spool;
};

SharedPtr<IDataReadStream> ZipResource::openReadStream()
{
    if (m_source)
        return std::make_shared<EntryReadStream>(*m_source);
    if (m_spool)
        return std::make_shared<SpoolReadStream>(m_spool);
    if (m_inArchive)
        return std::make_shared<UnreadableStream>();
    return std::make_shared<EmptyReadStream>();
}

SharedPtr<IDataWriter> ZipResource::openWriteStream()
{
    return std::make_shared<SpoolWriter>(shared_from_this());
}

class ZipFolder;

class ResourceIterator : public asset::IResourceIterator {
public:
    explicit ResourceIterator(std::vector<std::shared_ptr<ZipResource>> items) : m_items(std::move(items)) {}
    bool valid() const override { return m_index < m_items.size(); }
    SharedPtr<asset::IResource> current() const override { return valid() ? m_items[m_index] : nullptr; }
    void next() override { if (valid()) ++m_index; }
private:
    std::vector<std::shared_ptr<ZipResource>> m_items;
    std::size_t m_index = 0;
};

// Folder contents shared by folders and the package root.
struct FolderContent {
    std::wstring name;
    std::vector<std::shared_ptr<ZipFolder>> folders;       // in the order they were added
    std::vector<std::shared_ptr<ZipResource>> resources;   // in the order they were added
    // The same by name, so that a folder of many entries is filled in linear time.
    std::unordered_map<std::wstring, std::shared_ptr<ZipFolder>> folderByName;
    std::unordered_map<std::wstring, std::shared_ptr<ZipResource>> resourceByName;
    std::unordered_set<std::wstring> fileNames;
    std::uint32_t memoryLimit = 256 * 1024;
    const bool* readOnly = nullptr;

    std::shared_ptr<ZipFolder> folder(const std::wstring& child) const;
    std::shared_ptr<ZipFolder> addFolder(const std::wstring& child);
    std::shared_ptr<ZipResource> resource(const std::wstring& resourceName) const
    {
        const auto found = resourceByName.find(resourceName);
        return found == resourceByName.end() ? nullptr : found->second;
    }
    bool remove(const std::wstring& resourceName)
    {
        if (*readOnly)
            return false;
        const auto found = resourceByName.find(resourceName);
        if (found == resourceByName.end())
            return false;
        resources.erase(std::find(resources.begin(), resources.end(), found->second));
        fileNames.erase(found->second->fileName());
        resourceByName.erase(found);
        return true;
    }
    std::shared_ptr<ZipResource> create(const std::wstring& resourceName, const std::wstring& fileName,
                                        const std::wstring& contentType)
    {
        if (*readOnly || resourceName.empty() || resourceName.find(L'\0') != std::wstring::npos
            || !pkzdetail::IsSafeSegment(fileName) || resource(resourceName) || fileNames.count(fileName))
            return nullptr;
        auto made = std::make_shared<ZipResource>(resourceName, fileName, contentType, memoryLimit);
        resources.push_back(made);
        resourceByName.emplace(resourceName, made);
        fileNames.insert(fileName);
        return made;
    }
};

// The asset calls of a folder or of the package root, answered from its content.
template <class Interface>
class ContentAsset : public Interface {
public:
    FolderContent content;
    bool findFolder(const WideString& child, SharedPtr<asset::IAsset>& out) const override;
    SharedPtr<asset::IAsset> createFolder(const WideString& child) override;
    SharedPtr<asset::IResource> findResource(const WideString& child) const override { return content.resource(child.str()); }
    bool removeResource(const WideString& child) override { return content.remove(child.str()); }
    SharedPtr<asset::IResource> createResource(const WideString& resourceName, const WideString& fileName,
                                               const WideString& contentType, const WideString&, std::uint32_t) override
    {
        return content.create(resourceName.str(), fileName.str(), contentType.str());
    }
    SharedPtr<asset::IResourceIterator> resources() const override
    {
        return std::make_shared<ResourceIterator>(content.resources);
    }
};

class ZipFolder : public ContentAsset<asset::IAsset> {
public:
    WideString name() const override { return content.name; }
};

// Defined once a folder is a complete type.
template <class Interface>
bool ContentAsset<Interface>::findFolder(const WideString& child, SharedPtr<asset::IAsset>& out) const
{
    auto found = content.folder(child.str());
    if (!found)
        return false;
    out = found;
    return true;
}

template <class Interface>
SharedPtr<asset::IAsset> ContentAsset<Interface>::createFolder(const WideString& child)
{
    return content.addFolder(child.str());
}

std::shared_ptr<ZipFolder> FolderContent::folder(const std::wstring& child) const
{
    const auto found = folderByName.find(child);
    return found == folderByName.end() ? nullptr : found->second;
}

std::shared_ptr<ZipFolder> FolderContent::addFolder(const std::wstring& child)
{
    if (auto existing = folder(child))
        return existing;
    if (*readOnly || !pkzdetail::IsSafeSegment(child))
        return nullptr;
    auto made = std::make_shared<ZipFolder>();
    made->content.name = child;
    made->content.memoryLimit = memoryLimit;
    made->content.readOnly = readOnly;
    folders.push_back(made);
    folderByName.emplace(child, made);
    return made;
}

struct StagedArchive;

class ZipPackage : public ContentAsset<package::IPackage> {
public:
    ZipPackage(bool readOnly, std::uint32_t memoryLimit) : m_readOnly(readOnly)
    {
        content.readOnly = &m_readOnly;
        content.memoryLimit = memoryLimit;
    }
    WideString name() const override { return std::wstring(); }
    bool isReadOnly() const override { return m_readOnly; }
    std::wstring sourcePath() const override { return m_source; }
    bool flush() override { return true; }

    FolderContent& root() { return content; }
    void setSourcePath(const std::wstring& path) { m_source = path; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    void setPieceSettings(const package::services::provider::zip::tZIPSettings& settings) { m_piecing = settings; }
    // The archive a save was begun with, or null.
    std::shared_ptr<StagedArchive>& staged() { return m_staged; }

private:
    bool m_readOnly;
    std::shared_ptr<StagedArchive> m_staged;
    std::wstring m_source;
    package::services::provider::zip::tZIPSettings m_piecing;
};

// Every resource with the zip entry name it is stored under.
void CollectParts(FolderContent& folder, const QString& prefix,
                  std::vector<std::pair<QString, std::shared_ptr<ZipResource>>>& parts)
{
    for (const auto& item : folder.resources)
        parts.emplace_back(prefix + ToQ(item->fileName()), item);
    for (const auto& child : folder.folders)
        CollectParts(child->content, prefix + ToQ(child->content.name) + QLatin1Char('/'), parts);
}

QByteArray PartUri(const QString& entryName)
{
    return QByteArray("/") + QUrl::toPercentEncoding(entryName, "/-._~!$&'()*+,;=:@");
}

QString FromPartUri(const QString& uri)
{
    QString path = QUrl::fromPercentEncoding(uri.toUtf8());
    if (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    return path;
}

zip_fileinfo FileInfoNow()
{
    zip_fileinfo info;
    std::memset(&info, 0, sizeof(info));
    const QDateTime now = QDateTime::currentDateTime();
    info.tmz_date.tm_sec = uInt(now.time().second());
    info.tmz_date.tm_min = uInt(now.time().minute());
    info.tmz_date.tm_hour = uInt(now.time().hour());
    info.tmz_date.tm_mday = uInt(now.date().day());
    info.tmz_date.tm_mon = uInt(now.date().month() - 1);
    info.tmz_date.tm_year = uInt(now.date().year());
    return info;
}

const uLong kUtf8Flag = 1u << 11;

bool OpenEntry(zipFile zip, const QString& name, int level, std::uint64_t size, bool raw = false, int method = -1)
{
    const zip_fileinfo info = FileInfoNow();
    const QByteArray utf8 = name.toUtf8();
    const int useMethod = method >= 0 ? method : (level == 0 ? 0 : Z_DEFLATED);
    const int zip64 = size >= 0xF0000000ull ? 1 : 0;
    return zipOpenNewFileInZip4_64(zip, utf8.constData(), &info, nullptr, 0, nullptr, 0, nullptr, useMethod,
                                   level == 0 ? 0 : level, raw ? 1 : 0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY,
                                   nullptr, 0, 0, kUtf8Flag, zip64) == ZIP_OK;
}

#ifdef MW_TEST_AIDS
std::atomic<std::uint64_t> gFlushStep{0};
std::atomic<std::uint64_t> gArchiveFlushes{0};
#endif

// Starts the disk writes of the archive while it grows, and now and then makes what was written
// durable on a thread of its own, so that the sync at its end finds little left to write or to
// flush to the medium.
class WriteBehind {
public:
    explicit WriteBehind(const QString& path) : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC)) {}
    ~WriteBehind()
    {
        finish();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;
    void wrote(std::uint64_t bytes)
    {
        m_pending += bytes;
        m_unflushed += bytes;
        if (m_fd >= 0 && m_pending >= kStep) {
            ::sync_file_range(m_fd, 0, 0, SYNC_FILE_RANGE_WRITE); // only a start: the sync checks
            m_pending = 0;
        }
        if (m_fd >= 0 && m_unflushed >= flushStep()) {
            askFlush();
            m_unflushed = 0;
        }
    }
    // Waits for the flush asked last; none starts after.
    void finish()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_asked.notify_one();
        if (m_flusher.joinable())
            m_flusher.join();
    }

private:
    void askFlush()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stop)
                return;
            m_flushAsked = true;
        }
        if (!m_flusher.joinable()) {
            try {
                m_flusher = std::thread([this] { flushWhenAsked(); });
            } catch (const std::system_error&) {
                return; // no thread: the sync at the end does it all
            }
        }
        m_asked.notify_one();
    }
    void flushWhenAsked()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_asked.wait(lock, [this] { return m_flushAsked || m_stop; });
            if (!m_flushAsked)
                return;
            m_flushAsked = false;
            lock.unlock();
            ::fdatasync(m_fd); // a failure shows again in the sync at the end
#ifdef MW_TEST_AIDS
            ++gArchiveFlushes;
#endif
            lock.lock();
        }
    }
    static std::uint64_t flushStep()
    {
#ifdef MW_TEST_AIDS
        if (const std::uint64_t step = gFlushStep.load())
            return step;
#endif
        return kFlushStep;
    }

    static const std::uint64_t kStep = std::uint64_t(32) << 20;
    static const std::uint64_t kFlushStep = std::uint64_t(128) << 20;
    int m_fd;
    std::uint64_t m_pending = 0;
    std::uint64_t m_unflushed = 0;
    std::mutex m_mutex;
    std::condition_variable m_asked;
    bool m_flushAsked = false;
    bool m_stop = false;
    std::thread m_flusher;
};

#ifdef MW_TEST_AIDS
std::atomic<int> gFailWritesWith{0};
#endif

bool WriteAll(zipFile zip, const char* data, std::uint64_t size, WriteBehind* behind = nullptr)
{
#ifdef MW_TEST_AIDS
    if (const int error = gFailWritesWith.load()) {
        errno = error;
        return false;
    }
#endif
    while (size > 0) {
        const unsigned chunk = unsigned(std::min<std::uint64_t>(size, 1u << 30));
        if (zipWriteInFileInZip(zip, data, chunk) != ZIP_OK)
            return false;
        if (behind)
            behind->wrote(chunk);
        data += chunk;
        size -= chunk;
    }
    return true;
}

bool WriteBytesEntry(zipFile zip, const QString& name, const QByteArray& bytes)
{
    if (!OpenEntry(zip, name, 6, std::uint64_t(bytes.size())))
        return false;
    const bool written = WriteAll(zip, bytes.constData(), std::uint64_t(bytes.size()));
    return zipCloseFileInZip(zip) == ZIP_OK && written;
}

bool CopyRawEntry(zipFile zip, const QString& name, const SourceEntry& source, WriteBehind& behind)
{
    pkzdetail::EntryReader in;
    const pkzdetail::DirectoryEntry expected = ExpectedOf(source);
    if (!in.open(source.archive, source.index, true, &expected))
        return false;
    if (!OpenEntry(zip, name, source.method == 0 ? 0 : 6, source.size, true, source.method))
        return false;
    bool ok = true;
    // A chunk at most as large as the entry: a small one costs no clearing of a whole chunk.
    std::vector<char> buffer(std::size_t(std::max<std::uint64_t>(1, std::min(kCopyChunk, source.compressedSize))));
    std::uint64_t left = source.compressedSize;
    while (ok && left > 0) {
        const std::size_t want = std::size_t(std::min<std::uint64_t>(left, buffer.size()));
        ok = in.read(buffer.data(), want) == want && WriteAll(zip, buffer.data(), want, &behind);
        left -= want;
    }
    return zipCloseFileInZipRaw64(zip, source.size, source.crc) == ZIP_OK && ok;
}

bool CopyStreamEntry(zipFile zip, const QString& name, ZipResource& resource, WriteBehind& behind)
{
    SharedPtr<IDataReadStream> stream = resource.openReadStream();
    if (!stream || !stream->open())
        return false;
    const std::int64_t size = stream->seek(0, IDataReadStream::End);
    stream->seek(0, IDataReadStream::Begin);
    if (size < 0 || !OpenEntry(zip, name, resource.level(), std::uint64_t(size))) {
        stream->close();
        return false;
    }
    // The next chunk is read on another thread while this one is written.
    bool ok = true;
    const std::size_t chunk = std::size_t(std::max<std::uint64_t>(1, std::min(kCopyChunk, std::uint64_t(size))));
    std::vector<char> buffer(chunk), next(chunk);
    auto readInto = [&stream](std::vector<char>* into, std::uint64_t want) { return stream->read(into->data(), want); };
    std::uint64_t left = std::uint64_t(size);
    std::uint64_t want = std::min<std::uint64_t>(left, buffer.size());
    std::future<std::uint64_t> reading = std::async(std::launch::deferred, readInto, &buffer, want);
    while (ok && left > 0) {
        const std::uint64_t got = reading.get();
        left -= std::min(got, left);
        ok = got == want;
        const std::uint64_t written = got;
        if (ok && left > 0) {
            want = std::min<std::uint64_t>(left, next.size());
            try {
                reading = std::async(std::launch::async, readInto, &next, want);
            } catch (const std::system_error&) { // no thread to spare: read it here
                reading = std::async(std::launch::deferred, readInto, &next, want);
            }
        }
        ok = WriteAll(zip, buffer.data(), written, &behind) && ok;
        if (reading.valid())
            reading.wait();
        buffer.swap(next);
    }
    if (reading.valid())
        reading.wait();
    ok = stream->close() && ok;
    return zipCloseFileInZip(zip) == ZIP_OK && ok;
}

// A large entry to compress: deflated in blocks on every processor and written as raw data.
bool DeflateStreamEntry(zipFile zip, const QString& name, ZipResource& resource, WriteBehind& behind)
{
    SharedPtr<IDataReadStream> stream = resource.openReadStream();
    if (!stream || !stream->open())
        return false;
    const std::int64_t size = stream->seek(0, IDataReadStream::End);
    stream->seek(0, IDataReadStream::Begin);
    if (size < 0 || !OpenEntry(zip, name, resource.level(), std::uint64_t(size), true, Z_DEFLATED)) {
        stream->close();
        return false;
    }
    std::uint32_t crc = 0;
    bool ok = pkzdetail::DeflateInBlocks(
        std::uint64_t(size), resource.level(),
        [&](char* buffer, std::uint64_t count) { return stream->read(buffer, count); },
        [&](const char* data, std::uint64_t count) { return WriteAll(zip, data, count, &behind); }, crc);
    ok = stream->close() && ok;
    return zipCloseFileInZipRaw64(zip, std::uint64_t(size), crc) == ZIP_OK && ok;
}

// Whether an entry is large enough to be worth deflating on several threads.
bool DeflateInBlocksPays(ZipResource& resource)
{
    const auto spool = resource.spool();
    return resource.level() > 0 && spool && spool->size > 2 * pkzdetail::kDeflateBlock
           && pkzdetail::UsableProcessors() > 1;
}

QByteArray ContentTypesXml(const std::vector<std::pair<QString, std::shared_ptr<ZipResource>>>& parts)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.writeStartDocument(QStringLiteral("1.0"), true);
    xml.writeStartElement(QStringLiteral("Types"));
    xml.writeDefaultNamespace(QStringLiteral("http://schemas.openxmlformats.org/package/2006/content-types"));
    xml.writeEmptyElement(QStringLiteral("Default"));
    xml.writeAttribute(QStringLiteral("Extension"), QStringLiteral("rels"));
    xml.writeAttribute(QStringLiteral("ContentType"), QLatin1String(kRelsType));
    xml.writeEmptyElement(QStringLiteral("Default"));
    xml.writeAttribute(QStringLiteral("Extension"), QStringLiteral("xml"));
    xml.writeAttribute(QStringLiteral("ContentType"), QStringLiteral("application/xml"));
    xml.writeEmptyElement(QStringLiteral("Override"));
    xml.writeAttribute(QStringLiteral("PartName"), QLatin1String("/") + QLatin1String(kIndexPart));
    xml.writeAttribute(QStringLiteral("ContentType"), QLatin1String(kIndexType));
    for (const auto& part : parts) {
        xml.writeEmptyElement(QStringLiteral("Override"));
        xml.writeAttribute(QStringLiteral("PartName"), QString::fromUtf8(PartUri(part.first)));
        xml.writeAttribute(QStringLiteral("ContentType"), ToQ(part.second->contentType()));
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return out;
}

QByteArray RelationshipsXml()
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.writeStartDocument(QStringLiteral("1.0"), true);
    xml.writeStartElement(QStringLiteral("Relationships"));
    xml.writeDefaultNamespace(QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships"));
    xml.writeEmptyElement(QStringLiteral("Relationship"));
    xml.writeAttribute(QStringLiteral("Id"), QStringLiteral("R1"));
    xml.writeAttribute(QStringLiteral("Type"), QLatin1String(kIndexRelationship));
    xml.writeAttribute(QStringLiteral("Target"), QLatin1String("/") + QLatin1String(kIndexPart));
    xml.writeEndElement();
    xml.writeEndDocument();
    return out;
}

QByteArray IndexXml(const std::vector<std::pair<QString, std::shared_ptr<ZipResource>>>& parts)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.writeStartDocument(QStringLiteral("1.0"), true);
    xml.writeStartElement(QStringLiteral("Resources"));
    for (const auto& part : parts) {
        xml.writeEmptyElement(QStringLiteral("Resource"));
        xml.writeAttribute(QStringLiteral("part"), QString::fromUtf8(PartUri(part.first)));
        xml.writeAttribute(QStringLiteral("name"), ToQ(part.second->name()));
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return out;
}

bool SyncFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Reads one small control part of an archive whole.
bool ReadControlPart(const SourceEntry& source, QByteArray& out)
{
    if (source.size > kMaxControlPartSize)
        return false;
    EntryReadStream stream(source);
    if (!stream.open())
        return false;
    out.resize(int(source.size));
    const std::uint64_t got = source.size ? stream.read(out.data(), source.size) : 0;
    return stream.close() && got == source.size;
}

struct ArchiveIndex {
    struct Entry {
        QString name;
        SourceEntry source;
    };
    std::vector<Entry> entries;
    std::vector<QString> folders;
    std::map<QString, QString> overrides;  // entry name -> content type
    std::map<QString, QString> defaults;   // extension (lower case) -> content type
    std::map<QString, QString> names;      // entry name -> resource name
};

// Lists and checks every entry of an archive; false for anything unsafe or inconsistent.
bool ReadArchiveIndex(const std::wstring& path, ArchiveIndex& index)
{
    const QFileInfo info(ToQ(path));
    if (!info.isFile())
        return false;
    const std::uint64_t fileSize = std::uint64_t(info.size());
    std::vector<pkzdetail::DirectoryEntry> directory;
    const std::shared_ptr<pkzdetail::Archive> archive = pkzdetail::ReadDirectory(path, directory, kMaxEntries);
    if (!archive)
        return false;
    std::set<QString> seen;
    QByteArray contentTypes, indexPart;
    for (const pkzdetail::DirectoryEntry& entry : directory) {
        if (!pkzdetail::IsSafeEntryName(entry.name))
            return false;
        const QString name = QString::fromUtf8(entry.name.data(), int(entry.name.size()));
        if (!seen.insert(name).second || entry.encrypted) // duplicates, encryption
            return false;
        if (name.endsWith(QLatin1Char('/'))) {
            index.folders.push_back(name.left(name.size() - 1));
            continue;
        }
        const bool stored = entry.method == 0;
        if ((!stored && entry.method != Z_DEFLATED) || entry.compressedSize > fileSize
            || (stored && entry.size != entry.compressedSize)
            || (!stored && entry.size > entry.compressedSize * kMaxDeflateRatio + 1024))
            return false;
        SourceEntry source;
        source.archive = archive;
        source.index = entry.index;
        source.size = entry.size;
        source.compressedSize = entry.compressedSize;
        source.method = int(entry.method);
        source.crc = entry.crc;
        if (name == QLatin1String(kContentTypesPart)) {
            if (!ReadControlPart(source, contentTypes))
                return false;
            continue;
        }
        if (name == QLatin1String(kIndexPart)) {
            if (!ReadControlPart(source, indexPart))
                return false;
            continue;
        }
        if (name == QLatin1String(kRelsPart))
            continue;
        ArchiveIndex::Entry item;
        item.name = name;
        item.source = source;
        index.entries.push_back(item);
    }
    QXmlStreamReader types(contentTypes);
    while (!contentTypes.isEmpty() && !types.atEnd()) {
        if (types.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes attributes = types.attributes();
        if (types.name() == QLatin1String("Override"))
            index.overrides[FromPartUri(attributes.value(QLatin1String("PartName")).toString())]
                = attributes.value(QLatin1String("ContentType")).toString();
        else if (types.name() == QLatin1String("Default"))
            index.defaults[attributes.value(QLatin1String("Extension")).toString().toLower()]
                = attributes.value(QLatin1String("ContentType")).toString();
    }
    QXmlStreamReader names(indexPart);
    while (!indexPart.isEmpty() && !names.atEnd()) {
        if (names.readNext() == QXmlStreamReader::StartElement && names.name() == QLatin1String("Resource")) {
            const QXmlStreamAttributes attributes = names.attributes();
            index.names[FromPartUri(attributes.value(QLatin1String("part")).toString())]
                = attributes.value(QLatin1String("name")).toString();
        }
    }
    return true;
}

std::shared_ptr<ZipPackage> BuildPackage(const std::wstring& path, bool readOnly, std::uint32_t memoryLimit)
{
    ArchiveIndex index;
    if (!ReadArchiveIndex(path, index))
        return nullptr;
    auto package = std::make_shared<ZipPackage>(false, memoryLimit);
    for (const QString& folderPath : index.folders) {
        FolderContent* folder = &package->root();
        for (const QString& segment : folderPath.split(QLatin1Char('/'))) {
            auto child = folder->addFolder(FromQ(segment));
            if (!child)
                return nullptr;
            folder = &child->content;
        }
    }
    for (const auto& entry : index.entries) {
        QStringList segments = entry.name.split(QLatin1Char('/'));
        const QString fileName = segments.takeLast();
        FolderContent* folder = &package->root();
        for (const QString& segment : segments) {
            auto child = folder->addFolder(FromQ(segment));
            if (!child)
                return nullptr;
            folder = &child->content;
        }
        QString contentType = index.overrides.count(entry.name) ? index.overrides[entry.name] : QString();
        const int dot = fileName.lastIndexOf(QLatin1Char('.'));
        if (contentType.isEmpty() && dot >= 0)
            contentType = index.defaults[fileName.mid(dot + 1).toLower()];
        QString resourceName = index.names.count(entry.name) ? index.names[entry.name] : QString();
        if (resourceName.isEmpty())
            resourceName = dot > 0 ? fileName.left(dot) : fileName;
        if (folder->resource(FromQ(resourceName)))
            resourceName = fileName;
        auto resource = folder->create(FromQ(resourceName), FromQ(fileName), FromQ(contentType));
        if (!resource)
            return nullptr;
        resource->setSource(entry.source);
    }
    package->setSourcePath(path);
    package->setReadOnly(readOnly);
    return package;
}

thread_local std::string tLastSaveFailure;
thread_local int tLastSaveError = 0;

std::string Quoted(const QString& path) { return "'" + path.toStdString() + "'"; }

// The cause of a failed system call, as the system words it.
std::string Cause(int error)
{
    return error ? std::string(std::strerror(error)) : std::string("the system gave no reason");
}

// An archive being written beside its target, renamed over it once complete.
struct StagedArchive {
    std::wstring target;
    std::unique_ptr<QTemporaryFile> file; // removed with this unless renamed into place
    QString name;
    zipFile zip = nullptr;
    std::unique_ptr<WriteBehind> behind;
    // Entries written into it before the save, and whether one of them is open now.
    std::set<QString> written;
    bool entryOpen = false;
    std::string failure; // why a write into it failed
    int failureError = 0; // and the system's code for it

    StagedArchive() = default;
    StagedArchive(const StagedArchive&) = delete;
    StagedArchive& operator=(const StagedArchive&) = delete;
    ~StagedArchive()
    {
        if (zip)
            zipClose(zip, nullptr);
    }
};

// The same file named in two ways.
QString TargetKey(const std::wstring& target) { return QDir::cleanPath(QFileInfo(ToQ(target)).absoluteFilePath()); }

// A fresh archive in the target's folder, with the target's mode; null with the cause in `why`.
std::shared_ptr<StagedArchive> StageArchive(const std::wstring& target, std::string& why)
{
    if (target.empty()) {
        why = "no file was named";
        return nullptr;
    }
    const QFileInfo targetInfo(ToQ(target));
    const QString shown = QDir::toNativeSeparators(targetInfo.absoluteFilePath());
    if (targetInfo.isDir()) {
        why = Quoted(shown) + " is a folder";
        return nullptr;
    }
    const std::string kind = staging::NotARegularFile(NativePath(target).toStdString());
    if (!kind.empty()) {
        why = Quoted(shown) + " is " + kind + ", not a regular file";
        return nullptr;
    }
    const QString folder = targetInfo.absolutePath();
    staging::RemoveStaleBeside(QFile::encodeName(folder).toStdString());
    struct stat folderInfo;
    if (::stat(QFile::encodeName(folder).constData(), &folderInfo) != 0) {
        why = "the folder " + Quoted(QDir::toNativeSeparators(folder)) + " cannot be reached: " + Cause(errno);
        return nullptr;
    }
    if (!S_ISDIR(folderInfo.st_mode)) {
        why = Quoted(QDir::toNativeSeparators(folder)) + " is not a folder";
        return nullptr;
    }
    auto staged = std::make_shared<StagedArchive>();
    staged->target = target;
    staged->file = std::make_unique<QTemporaryFile>(StagingPattern(folder, staging::kPackageSavePrefix));
    errno = 0;
    if (!staged->file->open()) {
        const int error = errno;
        why = "no file can be made in the folder " + Quoted(QDir::toNativeSeparators(folder)) + ": " +
              (error ? Cause(error) : staged->file->errorString().toStdString());
        return nullptr;
    }
    // The package keeps the mode of the file it replaces; a new one follows the umask.
    if (::fchmod(staged->file->handle(), SavedMode(NativePath(target))) != 0) {
        why = Quoted(shown) + " could not be written: " + Cause(errno);
        return nullptr;
    }
    staged->name = staged->file->fileName();
    staged->file->close();
    errno = 0;
    staged->zip = zipOpen64(QFile::encodeName(staged->name).constData(), APPEND_STATUS_CREATE);
    if (!staged->zip) {
        why = Quoted(shown) + " could not be written: " + Cause(errno);
        return nullptr;
    }
    staged->behind = std::make_unique<WriteBehind>(staged->name);
    return staged;
}

// Writes one part straight into a staged archive, as one entry; the archive takes one such
// entry at a time.
class ArchiveWriter : public IDataWriter {
public:
    ArchiveWriter(std::shared_ptr<StagedArchive> staged, std::shared_ptr<ZipResource> resource, const QString& name)
        : m_staged(std::move(staged)), m_resource(std::move(resource)), m_name(name)
    {
    }
    ~ArchiveWriter() override { close(); }
    // Opens the entry; false when the archive has another entry open or failed, or once closed.
    bool open() override
    {
        if (m_open)
            return true;
        if (!m_staged || m_staged->entryOpen || !m_staged->failure.empty() || m_staged->written.count(m_name))
            return false;
        // Sizes past what a plain entry records are refused (see write).
        errno = 0;
        if (!OpenEntry(m_staged->zip, m_name, m_resource->level(), 0)) {
            fail();
            return false;
        }
        m_staged->entryOpen = true;
        m_staged->written.insert(m_name);
        m_resource->setInArchive();
        m_open = true;
        return true;
    }
    bool isOpen() const override { return m_open; }
    bool isReady() const override { return m_open && m_staged->failure.empty(); }
    std::uint64_t write(const void* buffer, std::uint64_t count) override
    {
        if (!isReady() || !buffer)
            return 0;
        errno = 0;
        if (m_size + count >= kPlainEntryLimit) {
            m_staged->failure = "part '" + m_name.toStdString() + "' grew past what one entry written at once holds";
            return 0;
        }
        if (!WriteAll(m_staged->zip, static_cast<const char*>(buffer), count, m_staged->behind.get())) {
            fail();
            return 0;
        }
        m_size += count;
        return count;
    }
    bool close() override
    {
        if (!m_open)
            return false;
        m_open = false;
        m_staged->entryOpen = false;
        errno = 0;
        if (zipCloseFileInZip(m_staged->zip) != ZIP_OK)
            fail();
        const bool ok = m_staged->failure.empty();
        m_staged.reset(); // the archive goes with its package
        return ok;
    }

private:
    // An entry's local header records 32-bit sizes unless it was opened for Zip64.
    static const std::uint64_t kPlainEntryLimit = 0xF0000000ull;
    void fail()
    {
        if (m_staged->failure.empty()) {
            m_staged->failureError = errno;
            m_staged->failure = Quoted(QDir::toNativeSeparators(ToQ(m_staged->target))) + " could not be written: " + Cause(errno);
        }
    }
    std::shared_ptr<StagedArchive> m_staged;
    std::shared_ptr<ZipResource> m_resource;
    QString m_name;
    std::uint64_t m_size = 0;
    bool m_open = false;
};

bool SavePackageTo(ZipPackage& package, const std::wstring& target, std::string& why)
{
    // An archive begun for this target is finished; one begun for another file is given up.
    std::shared_ptr<StagedArchive> staged;
    staged.swap(package.staged());
    if (staged && TargetKey(staged->target) != TargetKey(target))
        staged.reset();
    std::vector<std::pair<QString, std::shared_ptr<ZipResource>>> parts;
    CollectParts(package.root(), QString(), parts);
    std::set<QString> inArchive;
    for (const auto& part : parts) {
        const auto spool = part.second->spool();
        if (spool && spool->failed) {
            // an entry lost bytes while it was written
            why = "part '" + part.first.toStdString() + "' could not be written into " +
                  (spool->cause.empty() ? SpoolCause(QStringLiteral("the system gave no reason")) : spool->cause);
            return false;
        }
        if (part.second->inArchive()) {
            if (!staged || !staged->written.count(part.first)) {
                why = "part '" + part.first.toStdString() + "' was written into an archive that is not saved";
                return false;
            }
            inArchive.insert(part.first);
        }
    }
    if (staged) {
        if (!staged->failure.empty()) {
            why = staged->failure;
            tLastSaveError = staged->failureError;
            return false;
        }
        if (staged->entryOpen) {
            why = "a part is still being written";
            return false;
        }
        // Every entry already in the archive must still be the part it was written as.
        for (const QString& name : staged->written)
            if (!inArchive.count(name)) {
                why = "part '" + name.toStdString() + "' was changed or removed after it was written";
                return false;
            }
    }
    RemoveStaleSpools();
    if (!staged && !(staged = StageArchive(target, why)))
        return false;
    const QString shown = QDir::toNativeSeparators(QFileInfo(ToQ(target)).absoluteFilePath());
    zipFile zip = staged->zip;
    WriteBehind& behind = *staged->behind;
    errno = 0;
    bool ok = WriteBytesEntry(zip, QLatin1String(kContentTypesPart), ContentTypesXml(parts))
              && WriteBytesEntry(zip, QLatin1String(kRelsPart), RelationshipsXml())
              && WriteBytesEntry(zip, QLatin1String(kIndexPart), IndexXml(parts));
    for (const auto& part : parts) {
        if (!ok)
            break;
        ZipResource& resource = *part.second;
        if (resource.inArchive())
            continue;
        ok = resource.rawCopyPossible()     ? CopyRawEntry(zip, part.first, *resource.source(), behind)
             : DeflateInBlocksPays(resource) ? DeflateStreamEntry(zip, part.first, resource, behind)
                                             : CopyStreamEntry(zip, part.first, resource, behind);
    }
    // The first failing write's cause: later calls fail the same way or leave errno alone.
    int error = ok ? 0 : errno;
    staged->zip = nullptr;
    if (zipClose(zip, nullptr) != ZIP_OK && ok) {
        ok = false;
        error = errno;
    }
    behind.finish();
    if (ok && !SyncFile(staged->name)) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        tLastSaveError = error;
        why = Quoted(shown) + " could not be written: " + Cause(error);
        return false;
    }
    std::string refused;
    if (!staging::RenameOverRegularFile(QFile::encodeName(staged->name).toStdString(), NativePath(target).toStdString(),
                                        refused)) {
        why = Quoted(shown) + " " + refused;
        return false;
    }
    staged->file->setAutoRemove(false);
    // The package now reads from the archive just written.
    ArchiveIndex index;
    if (ReadArchiveIndex(target, index)) {
        std::map<QString, SourceEntry> byName;
        for (const auto& entry : index.entries)
            byName[entry.name] = entry.source;
        for (const auto& part : parts) {
            auto found = byName.find(part.first);
            if (found != byName.end())
                part.second->setSource(found->second);
        }
    }
    package.setSourcePath(target);
    return true;
}

bool SavePackage(ZipPackage& package, const std::wstring& target)
{
    std::string why;
    tLastSaveError = 0;
    const bool saved = SavePackageTo(package, target, why);
    tLastSaveFailure = saved ? std::string() : (why.empty() ? std::string("the package could not be written") : why);
    return saved;
}

class Opener : public package::services::provider::zip::IPackageOpener {
public:
    SharedPtr<package::IPackage> open(const SharedPtr<package::services::provider::zip::PackageLocator>& locator,
                                      const package::services::provider::zip::OpenRequest& request) override
    {
        if (!locator || locator->path().empty())
            return nullptr;
        return BuildPackage(locator->path(), request.mode == 0, request.cache.memoryLimit);
    }
};

class Saver : public package::services::provider::zip::IPackageSaver {
public:
    bool save(const SharedPtr<package::IPackage>& package) override
    {
        auto zipPackage = std::dynamic_pointer_cast<ZipPackage>(package);
        if (!zipPackage || zipPackage->isReadOnly() || zipPackage->sourcePath().empty()) {
            tLastSaveFailure = "the package was opened for reading only";
            return false;
        }
        return SavePackage(*zipPackage, zipPackage->sourcePath());
    }
    bool save(const SharedPtr<package::IPackage>& package,
              const SharedPtr<package::services::provider::zip::PackageLocator>& locator) override
    {
        auto zipPackage = std::dynamic_pointer_cast<ZipPackage>(package);
        if (!zipPackage || zipPackage->isReadOnly() || !locator) {
            tLastSaveFailure = "the package was opened for reading only";
            return false;
        }
        return SavePackage(*zipPackage, locator->path());
    }
};

class ZipBroker : public package::services::provider::zip::IZipBroker {
public:
    SharedPtr<package::services::provider::zip::IPackageOpener> opener() override { return m_opener; }
    SharedPtr<package::services::provider::zip::IPackageSaver> saver() override { return m_saver; }
    SharedPtr<package::IPackage> create(const package::services::provider::zip::OpenRequest& request) override
    {
        return std::make_shared<ZipPackage>(false, request.cache.memoryLimit);
    }
private:
    SharedPtr<Opener> m_opener = std::make_shared<Opener>();
    SharedPtr<Saver> m_saver = std::make_shared<Saver>();
};

std::uint32_t ReadLe32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24); }
std::uint16_t ReadLe16(const unsigned char* p) { return std::uint16_t(p[0] | (p[1] << 8)); }

class ZipArchive : public zip64::IZipArchive {
public:
    explicit ZipArchive(const SharedPtr<IDataReadStream>& stream) { m_valid = stream && check(*stream); }
    bool isValid() const override { return m_valid; }
    std::uint64_t entryCount() const override { return m_entries; }
private:
    // Finds the end-of-central-directory record and checks that it points inside the file.
    bool check(IDataReadStream& stream)
    {
        if (!stream.isOpen() && !stream.open())
            return false;
        const std::int64_t size = stream.seek(0, IDataReadStream::End);
        if (size < 22)
            return false;
        const std::int64_t tail = std::min<std::int64_t>(size, 22 + 65535);
        std::vector<unsigned char> bytes(static_cast<std::size_t>(tail));
        if (stream.seek(size - tail, IDataReadStream::Begin) < 0 || stream.read(bytes.data(), bytes.size()) != bytes.size())
            return false;
        for (std::int64_t at = tail - 22; at >= 0; --at) {
            const unsigned char* record = bytes.data() + at;
            if (ReadLe32(record) != 0x06054b50u)
                continue;
            if (at + 22 + ReadLe16(record + 20) != tail)
                continue;
            const std::uint32_t directorySize = ReadLe32(record + 12);
            const std::uint32_t directoryOffset = ReadLe32(record + 16);
            m_entries = ReadLe16(record + 10);
            const std::int64_t recordPosition = size - tail + at;
            if (directoryOffset == 0xFFFFFFFFu || m_entries == 0xFFFF) {
                // Zip64: the locator sits right before the record.
                return at >= 20 && ReadLe32(record - 20) == 0x07064b50u;
            }
            return std::int64_t(directoryOffset) + std::int64_t(directorySize) <= recordPosition;
        }
        return false;
    }
    bool m_valid = false;
    std::uint64_t m_entries = 0;
};

} // namespace

namespace package { namespace services { namespace provider { namespace zip {

SharedPtr<PackageLocator> CreatePackageLocator(const WideString& path)
{
    return std::make_shared<PackageLocator>(path.str());
}

IZipBroker* Broker()
{
    static ZipBroker broker;
    return &broker;
}

std::string LastSaveFailure() { return tLastSaveFailure; }
int LastSaveError() { return tLastSaveError; }
#ifdef MW_TEST_AIDS
void FailWritesWith(int error) { gFailWritesWith = error; }
void FlushArchivesEvery(std::uint64_t bytes) { gFlushStep = bytes; }
std::uint64_t ArchiveFlushes() { return gArchiveFlushes.load(); }
#endif

std::string TakeSpoolFailure()
{
    std::string taken;
    taken.swap(tLastSpoolFailure);
    return taken;
}

std::vector<std::pair<std::wstring, SharedPtr<data::type::asset::v1::IResource>>> ListParts(IPackage& package)
{
    std::vector<std::pair<std::wstring, SharedPtr<data::type::asset::v1::IResource>>> list;
    auto* zipPackage = dynamic_cast<ZipPackage*>(&package);
    if (!zipPackage)
        return list;
    std::vector<std::pair<QString, std::shared_ptr<ZipResource>>> parts;
    CollectParts(zipPackage->root(), QString(), parts);
    for (const auto& part : parts)
        list.emplace_back(FromQ(part.first), part.second);
    return list;
}

bool BeginSave(IPackage& package, const SharedPtr<PackageLocator>& locator)
{
    auto* zipPackage = dynamic_cast<ZipPackage*>(&package);
    if (!zipPackage || zipPackage->isReadOnly() || !locator || zipPackage->staged())
        return false;
    std::string why;
    zipPackage->staged() = StageArchive(locator->path(), why);
    return zipPackage->staged() != nullptr;
}

std::string ArchiveFailure(IPackage& package)
{
    auto* zipPackage = dynamic_cast<ZipPackage*>(&package);
    return zipPackage && zipPackage->staged() ? zipPackage->staged()->failure : std::string();
}

SharedPtr<core::io::IDataWriter> WriteIntoArchive(IPackage& package,
                                                  const SharedPtr<data::type::asset::v1::IResource>& resource)
{
    auto* zipPackage = dynamic_cast<ZipPackage*>(&package);
    const auto zipResource = std::dynamic_pointer_cast<ZipResource>(resource);
    if (!zipPackage || !zipResource || !zipPackage->staged())
        return nullptr;
    std::vector<std::pair<QString, std::shared_ptr<ZipResource>>> parts;
    CollectParts(zipPackage->root(), QString(), parts);
    for (const auto& part : parts) {
        if (part.second != zipResource)
            continue;
        auto writer = std::make_shared<ArchiveWriter>(zipPackage->staged(), zipResource, part.first);
        return writer->open() ? writer : nullptr;
    }
    return nullptr;
}

bool SetupPiecing(IPackage& package, const tZIPSettings& settings)
{
    auto* zipPackage = dynamic_cast<ZipPackage*>(&package);
    if (!zipPackage)
        return false;
    // Entries are never split into pieces; Zip64 carries entries of any size.
    zipPackage->setPieceSettings(settings);
    return true;
}

}}}}

namespace zip64 {
core::memory::SharedPtr<IZipArchive> IZipArchive::CreateZipArchive(
    const core::memory::SharedPtr<core::io::IDataReadStream>& stream, bool)
{
    return std::make_shared<ZipArchive>(stream);
}
}

}}
