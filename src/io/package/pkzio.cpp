#include "io/package/pkzio.h"

#include "io/package/MeshIOService.h"
#include "io/package/TextureTemporary.h"
#include "io/package/ZvmConvert.h"

#include "photoscene/CtkmlDocument.h"
#include "photoscene/CtkmlParser.h"
#include "photoscene/CxmlFormatter.h"
#include "objects/FileUtil.h"
#include "objects/Util.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

namespace Zenthor { namespace IO {

using namespace Objects;
using pkz::core::io::IDataReadStream;

const std::wstring XML_FOLDER = L"xml";
const std::wstring IMG_FOLDER = L"image";
const std::wstring MESH_FOLDER = L"mesh";
const std::wstring FOLDER_SEPARATOR = L"/";
const std::wstring FILE_SEPARATOR = L".";
const std::wstring JPG_EXTENSION = L"jpg";
const std::wstring BMP_EXTENSION = L"bmp";
const std::wstring MESH_EXTENSION = L"mesh";
const std::wstring BORDER_INFO_EXTENSION = L"borders";
const std::wstring XML_MIMETYPE = L"application/xml";
const std::wstring MESH_MIMETYPE = L"application/octet-stream";
const std::wstring PNG_MIMETYPE = L"image/png";
const std::wstring BINARY_MIMETYPE = L"application/binary-stream";
const std::wstring HEADER_TAG = L"header";
const std::wstring MATERIALS_TAG = L"materials";
const std::wstring METADATA_TAG = L"metadata";
const std::wstring CAMERAS_TAG = L"cameras";
const std::wstring THUMBNAIL_TAG = L"thumbnail";
const std::wstring BORDER_INFO_TAG = L"borderinfo";
const std::wstring HEADER_FILE = L"header.xml";
const std::wstring MATERIALS_FILE = L"materials.xml";
const std::wstring METADATA_FILE = L"metadata.xml";
const std::wstring CAMERAS_FILE = L"cameras.xml";
const std::wstring THUMBNAIL_FILE = L"thumbnail.png";
const std::wstring BORDER_INFO_FILE = L"borderinfo.borders";

const std::uint64_t PKZ_MAX_WHOLE_ENTRY = std::uint64_t(512) << 20;
const std::uint64_t PKZ_MESH_RESOURCE_LIMIT = std::uint64_t(1) << 30;

namespace {
const char kNodeMagic[8] = {'^', 'H', 'S', 'E', 'M', 'M', 'V', 'Z'};
// Longest node name read, in UTF-16 units.
const std::size_t kMaxNameUnits = 1u << 16;

// The level of an old-format record's factor: the whole part of factor * 13 + 2.5, kept to its
// low 16 bits. False when that is no int (a NaN, an infinite or a huge factor).
bool LevelOfFactor(float factor, unsigned short& level)
{
    const float value = factor * 13.0f + 2.5f;
    if (!(value >= -2147483648.0f && value < 2147483648.0f))
        return false;
    level = static_cast<unsigned short>(static_cast<int>(value) & 0xFFFF);
    return true;
}

AssetPtr Folder(PackagePtr package, const std::wstring& name, bool create)
{
    if (!package)
        return nullptr;
    AssetPtr folder;
    if (package->findFolder(name, folder))
        return folder;
    return create ? package->createFolder(name) : nullptr;
}

ResourcePtr SideEntry(PackagePtr package, const std::wstring& folderName, bool createFolder, bool create,
                      const std::wstring& name, const std::wstring& fileName, const std::wstring& mimeType, bool compressed)
{
    if (!package)
        return nullptr;
    AssetPtr folder = Folder(package, folderName, createFolder || create);
    if (!folder)
        return nullptr;
    if (!create)
        return folder->findResource(name);
    return pkzCreateNewResource(folder, name, fileName, mimeType, compressed);
}

bool WriteWhole(ResourcePtr resource, const void* data, std::uint64_t size)
{
    if (!resource)
        return false;
    WriterPtr writer = resource->openWriteStream();
    if (!writer || !writer->open())
        return false;
    const bool written = writer->write(data, size) == size;
    return writer->close() && written;
}

template <class Element>
std::string FormatElement(const Element& element)
{
    std::ostringstream text;
    {
        CxmlFormatter formatter(text, true);
        formatter.WriteElement(element);
    }
    return text.str();
}

bool EqualsIgnoringCase(const std::wstring& a, const std::wstring& b)
{
    return Util::CaseInsensitiveCompare(a, b);
}

std::wstring ExtensionOfName(const std::wstring& name)
{
    return FileUtil::GetFileExtension(FileUtil::GetFileNameFromFilePath(name));
}

std::uint64_t ReadBytes(ReadStreamPtr& stream, void* buffer, std::uint64_t count)
{
    return stream ? stream->read(buffer, count) : 0;
}

template <class T>
std::uint64_t ReadValue(ReadStreamPtr& stream, T& value)
{
    T read;
    const std::uint64_t got = ReadBytes(stream, &read, sizeof(T));
    if (got == sizeof(T))
        value = read;
    return got == sizeof(T) ? got : 0;
}

std::uint64_t WriteBytes(WriterPtr& writer, const void* data, std::uint64_t count)
{
    if (!writer || !writer->isReady())
        return 0;
    return writer->write(data, count);
}

template <class T>
std::uint64_t WriteValue(WriterPtr& writer, const T& value)
{
    return WriteBytes(writer, &value, sizeof(T));
}
}

// ---- Resources -------------------------------------------------------------------------

ResourcePtr pkzCreateNewResource(AssetPtr folder, const std::wstring& name, const std::wstring& fileName,
                                 const std::wstring& mimeType, bool compressed)
{
    if (!folder)
        return nullptr;
    if (folder->findResource(name))
        folder->removeResource(name);
    ResourcePtr resource = folder->createResource(name, fileName, mimeType, L"", 0);
    if (resource && !compressed) {
        auto packaged = std::dynamic_pointer_cast<pkz::package::IResource>(resource);
        auto compressor = packaged ? std::dynamic_pointer_cast<pkz::package::IResource::ICompressor>(
                                         packaged->encoder(L"compressor"))
                                   : nullptr;
        if (compressor)
            compressor->setLevel(0);
    }
    return resource;
}

ResourcePtr pkzGetHeaderResource(PackagePtr package, bool create)
{
    return SideEntry(package, XML_FOLDER, false, create, HEADER_TAG, HEADER_FILE, XML_MIMETYPE, true);
}

ResourcePtr pkzGetMaterialsResource(PackagePtr package, bool create)
{
    return SideEntry(package, XML_FOLDER, false, create, MATERIALS_TAG, MATERIALS_FILE, XML_MIMETYPE, true);
}

ResourcePtr pkzGetMetadataResource(PackagePtr package, bool create)
{
    return SideEntry(package, XML_FOLDER, false, create, METADATA_TAG, METADATA_FILE, XML_MIMETYPE, true);
}

ResourcePtr pkzGetCamerasResource(PackagePtr package, bool create)
{
    return SideEntry(package, XML_FOLDER, false, create, CAMERAS_TAG, CAMERAS_FILE, XML_MIMETYPE, true);
}

ResourcePtr pkzGetThumbnailResource(PackagePtr package, bool create)
{
    return SideEntry(package, IMG_FOLDER, false, create, THUMBNAIL_TAG, THUMBNAIL_FILE, PNG_MIMETYPE, false);
}

ResourcePtr pkzGetBorderInfoResource(PackagePtr package, bool create)
{
    // A read-only package cannot gain the folder; the lookup then finds nothing.
    return SideEntry(package, XML_FOLDER, true, create, BORDER_INFO_TAG, BORDER_INFO_FILE, BINARY_MIMETYPE, false);
}

bool pkzReadWhole(ResourcePtr resource, std::shared_ptr<unsigned char>& data, std::uint64_t& size)
{
    if (!resource)
        return false;
    ReadStreamPtr stream = resource->openReadStream();
    if (!stream || !stream->open() || !stream->isOpen())
        return false;
    const std::int64_t length = stream->seek(0, IDataReadStream::End);
    if (length < 0 || std::uint64_t(length) > PKZ_MAX_WHOLE_ENTRY || stream->seek(0, IDataReadStream::Begin) != 0) {
        stream->close();
        return false;
    }
    std::shared_ptr<unsigned char> buffer(new unsigned char[std::size_t(length) + 1], std::default_delete<unsigned char[]>());
    const std::uint64_t got = length ? stream->read(buffer.get(), std::uint64_t(length)) : 0;
    const bool closed = stream->close();
    if (got != std::uint64_t(length) || !closed)
        return false; // short or damaged entry
    buffer.get()[length] = 0;
    data = buffer;
    size = std::uint64_t(length);
    return true;
}

bool pkzAddFile(ResourcePtr resource, const std::wstring& path)
{
    if (!resource)
        return false;
    QFile file(QString::fromStdWString(path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    WriterPtr writer = resource->openWriteStream();
    if (!writer || !writer->open())
        return false;
    // Copied in pieces: a large file never sits in memory whole.
    std::vector<char> buffer(1 << 20);
    bool ok = true;
    for (;;) {
        const qint64 got = file.read(buffer.data(), qint64(buffer.size()));
        if (got < 0) {
            ok = false;
            break;
        }
        if (got == 0)
            break;
        if (writer->write(buffer.data(), std::uint64_t(got)) != std::uint64_t(got)) {
            ok = false;
            break;
        }
    }
    return writer->close() && ok;
}

std::vector<std::wstring> pkzOtherPartNames(PackagePtr from, const std::vector<std::wstring>& pictures)
{
    std::vector<std::wstring> names;
    if (!from)
        return names;
    const std::set<std::wstring> read = {XML_FOLDER + FOLDER_SEPARATOR + HEADER_FILE,
                                         XML_FOLDER + FOLDER_SEPARATOR + MATERIALS_FILE,
                                         XML_FOLDER + FOLDER_SEPARATOR + CAMERAS_FILE,
                                         XML_FOLDER + FOLDER_SEPARATOR + METADATA_FILE,
                                         XML_FOLDER + FOLDER_SEPARATOR + BORDER_INFO_FILE,
                                         IMG_FOLDER + FOLDER_SEPARATOR + THUMBNAIL_FILE};
    for (const auto& part : pkz::package::services::provider::zip::ListParts(*from)) {
        const QString entry = QString::fromStdWString(part.first);
        if (read.count(part.first) || entry.startsWith(QString::fromStdWString(MESH_FOLDER) + QLatin1Char('/')))
            continue;
        const auto metadata = part.second ? part.second->metadata() : nullptr;
        if (metadata && entry.startsWith(QString::fromStdWString(IMG_FOLDER) + QLatin1Char('/')) &&
            entry.count(QLatin1Char('/')) == 1 &&
            std::find(pictures.begin(), pictures.end(), metadata->name().str()) != pictures.end())
            continue;
        names.push_back(part.first);
    }
    return names;
}

std::size_t pkzCopyOtherParts(PackagePtr from, PackagePtr to, const std::vector<std::wstring>& pictures,
                              std::vector<std::wstring>& lost)
{
    if (!from || !to)
        return 0;
    std::set<std::wstring> present;
    for (const auto& part : pkz::package::services::provider::zip::ListParts(*to))
        present.insert(part.first);
    std::size_t copied = 0;
    for (const auto& part : pkz::package::services::provider::zip::ListParts(*from)) {
        const QString entry = QString::fromStdWString(part.first);
        if (present.count(part.first) || entry.startsWith(QStringLiteral("mesh/")))
            continue;
        const ResourcePtr source = part.second;
        const auto metadata = source ? source->metadata() : nullptr;
        if (metadata && entry.startsWith(QString::fromStdWString(IMG_FOLDER) + QLatin1Char('/')) &&
            entry.count(QLatin1Char('/')) == 1 &&
            std::find(pictures.begin(), pictures.end(), metadata->name().str()) != pictures.end())
            continue;
        QStringList segments = entry.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        bool ok = metadata && !segments.isEmpty();
        ResourcePtr target;
        AssetPtr folder;
        std::wstring created;
        if (ok) {
            const std::wstring fileName = segments.takeLast().toStdWString();
            if (segments.isEmpty())
                folder = to; // a part at the archive's root
            for (const QString& segment : segments) {
                AssetPtr next;
                const std::wstring name = segment.toStdWString();
                if (folder ? !folder->findFolder(name, next) : !to->findFolder(name, next))
                    next = folder ? folder->createFolder(name) : to->createFolder(name);
                folder = next;
                if (!folder)
                    break;
            }
            const auto& properties = metadata->properties();
            const std::wstring type = pkz::data::tools::Container::get(properties, L"contenttype");
            std::wstring name = metadata->name().str();
            if (folder && folder->findResource(name))
                name = fileName; // the resource name is taken by a part written anew
            target = folder && !folder->findResource(name) ? folder->createResource(name, fileName, type, L"", 0)
                           : nullptr;
            ok = target != nullptr;
            created = name;
        }
        if (ok) {
            ReadStreamPtr in = source->openReadStream();
            WriterPtr out = target->openWriteStream();
            ok = in && out && in->open() && in->isOpen() && out->open();
            std::vector<char> buffer(1 << 20);
            while (ok) {
                const std::uint64_t got = in->read(buffer.data(), buffer.size());
                if (got == 0)
                    break;
                ok = out->write(buffer.data(), got) == got;
            }
            // A damaged entry fails its check when it is closed after the last byte.
            ok = (in && in->close()) && ok;
            ok = (out && out->close()) && ok;
        }
        if (!ok) {
            if (target && folder)
                folder->removeResource(created);
            lost.push_back(part.first);
            continue;
        }
        ++copied;
    }
    return copied;
}

ResourcePtr pkzAddFile(PackagePtr package, const std::wstring& entryPath, const std::wstring& name,
                       const std::wstring& mimeType, const std::wstring& path, bool compressed)
{
    if (!package)
        return nullptr;
    QStringList parts = QString::fromStdWString(entryPath).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.size() < 2)
        return nullptr;
    const std::wstring fileName = parts.takeLast().toStdWString();
    AssetPtr folder;
    for (const QString& part : parts) {
        AssetPtr next;
        const std::wstring segment = part.toStdWString();
        if (folder ? !folder->findFolder(segment, next) : !package->findFolder(segment, next))
            next = folder ? folder->createFolder(segment) : package->createFolder(segment);
        if (!next)
            return nullptr;
        folder = next;
    }
    ResourcePtr resource = pkzCreateNewResource(folder, name, fileName, mimeType, compressed);
    if (!resource)
        return nullptr;
    if (!pkzAddFile(resource, path)) {
        resource.reset();
        folder->removeResource(name);
        return nullptr;
    }
    return resource;
}

// ---- Textures --------------------------------------------------------------------------

ResourcePtr pkzGetTextureResource(PackagePtr package, const std::wstring& textureName)
{
    if (!package || textureName.empty())
        return nullptr;
    AssetPtr folder = Folder(package, IMG_FOLDER, false);
    return folder ? folder->findResource(textureName) : nullptr;
}

namespace {
// A picture file as the texture of that name, stored under the file name given.
ResourcePtr WriteTextureFileAs(PackagePtr package, const std::wstring& textureName, const std::wstring& fileName,
                               const std::wstring& imagePath)
{
    if (!package || textureName.empty() || !FileUtil::FileExists(imagePath) || !IsPictureFile(imagePath))
        return nullptr;
    const std::wstring extension = ExtensionOfName(imagePath);
    return pkzAddFile(package, IMG_FOLDER + FOLDER_SEPARATOR + fileName, textureName, L"image/" + extension, imagePath,
                      EqualsIgnoringCase(extension, BMP_EXTENSION));
}
}

ResourcePtr pkzWriteTextureFile(PackagePtr package, const std::wstring& textureName, const std::wstring& imagePath)
{
    return WriteTextureFileAs(package, textureName, FileUtil::GetFileNameFromFilePath(imagePath), imagePath);
}

ResourcePtr pkzWriteTextureData(PackagePtr package, const std::wstring& textureName, const void* data,
                                std::uint64_t size, const std::wstring& extension)
{
    if (!package || textureName.empty() || !data || size == 0)
        return nullptr;
    AssetPtr folder = Folder(package, IMG_FOLDER, true);
    if (!folder)
        return nullptr;
    ResourcePtr resource = pkzCreateNewResource(folder, textureName, textureName + FILE_SEPARATOR + extension,
                                                L"image/" + extension, EqualsIgnoringCase(extension, BMP_EXTENSION));
    WriteWhole(resource, data, size);
    return resource;
}

ResourcePtr pkzReadTextureData(PackagePtr package, const std::wstring& textureName,
                               std::shared_ptr<unsigned char>& data, std::uint64_t& size, std::wstring& extension)
{
    ResourcePtr resource = pkzGetTextureResource(package, textureName);
    if (!resource || !pkzReadWhole(resource, data, size))
        return nullptr;
    const auto metadata = resource->metadata();
    extension = ExtensionOfName(metadata ? pkz::data::tools::Container::get(metadata->properties(), L"name") : L"");
    return resource;
}

std::shared_ptr<std::wstring> pkzGetTextureTemporaryFile(PackagePtr package, const std::wstring& textureName)
{
    std::shared_ptr<unsigned char> data;
    std::uint64_t size = 0;
    std::wstring extension;
    if (!pkzReadTextureData(package, textureName, data, size, extension))
        return nullptr;
    const QString name = WriteTextureTemporary(data.get(), size, extension);
    if (name.isEmpty())
        return nullptr;
    return std::make_shared<std::wstring>(name.toStdWString());
}

// ---- Mesh resources --------------------------------------------------------------------

std::vector<ResourcePtr> pkzGetMeshResources(PackagePtr package)
{
    std::vector<ResourcePtr> out;
    AssetPtr folder = Folder(package, MESH_FOLDER, false);
    if (!folder)
        return out;
    for (auto it = folder->resources(); it && it->valid(); it->next())
        out.push_back(it->current());
    return out;
}

ResourcePtr pkzCreateMeshResource(PackagePtr package)
{
    AssetPtr folder = Folder(package, MESH_FOLDER, true);
    if (!folder)
        return nullptr;
    const ZVUUID id;
    const std::wstring name = Util::ConvertToWchar(std::string(id.getString()));
    return pkzCreateNewResource(folder, name, name + FILE_SEPARATOR + MESH_EXTENSION, MESH_MIMETYPE, false);
}

void pkzRemoveMeshResources(PackagePtr package)
{
    AssetPtr folder = Folder(package, MESH_FOLDER, false);
    if (!folder)
        return;
    for (const ResourcePtr& resource : pkzGetMeshResources(package)) {
        const auto metadata = resource->metadata();
        if (metadata)
            folder->removeResource(metadata->name());
    }
}

// ---- Node record streams ---------------------------------------------------------------

std::uint64_t pkzReadStream(ReadStreamPtr stream, std::u16string& text)
{
    std::u16string read;
    std::uint64_t total = 0;
    for (;;) {
        char16_t unit = 0;
        if (ReadBytes(stream, &unit, 2) != 2 || read.size() > kMaxNameUnits)
            return 0;
        total += 2;
        if (unit == 0)
            break;
        read.push_back(unit);
    }
    text = read;
    return total;
}

std::uint64_t pkzReadStream(ReadStreamPtr stream, ZVUUID& id)
{
    char bytes[16];
    if (ReadBytes(stream, bytes, 16) != 16)
        return 0;
    id = ZVUUID(bytes, 16);
    return 16;
}

std::uint64_t pkzReadStream(ReadStreamPtr stream, ZvmFileVersion& version)
{
    unsigned char bytes[3];
    if (ReadBytes(stream, bytes, 3) != 3)
        return 0;
    version = ZvmFileVersion(bytes[0], bytes[2]);
    return 3;
}

std::uint64_t pkzReadStream(ReadStreamPtr stream, OctreeCellAdress& address)
{
    std::int32_t depth = 0;
    if (!ReadValue(stream, depth))
        return 0;
    if (depth < 0 || std::size_t(depth) > OctreeCellAdress::kMaxStreamDepth)
        return 0;
    std::uint64_t total = 4;
    for (std::int32_t level = 0; level < depth; ++level) {
        unsigned char code = 0;
        if (ReadBytes(stream, &code, 1) != 1)
            return 0;
        address.push_back(code);
        ++total;
    }
    return total;
}

template <typename T>
std::uint64_t pkzReadStream(ReadStreamPtr stream, Vector3<T>& vector)
{
    std::uint64_t total = 0;
    total += ReadValue(stream, vector.x);
    total += ReadValue(stream, vector.y);
    total += ReadValue(stream, vector.z);
    return total == 3 * sizeof(T) ? total : 0;
}

template <typename T>
std::uint64_t pkzReadStream(ReadStreamPtr stream, Box<T>& box)
{
    Vector3<T> minimum = box.minimum(), maximum = box.maximum();
    const std::uint64_t total = pkzReadStream<T>(stream, minimum) + pkzReadStream<T>(stream, maximum);
    box = Box<T>(minimum, maximum);
    return total;
}

template std::uint64_t pkzReadStream<double>(ReadStreamPtr, Vector3<double>&);
template std::uint64_t pkzReadStream<double>(ReadStreamPtr, Box<double>&);

std::uint64_t pkzReadStream(ReadStreamPtr stream, ZvmMeshHeader& header, const ZvmFileVersion& version)
{
    char magic[8];
    const std::uint64_t got = ReadBytes(stream, magic, 8);
    header.magic = 0;
    if (got == 8)
        std::memcpy(&header.magic, magic, 8);
    if (got != 8 || std::memcmp(magic, kNodeMagic, 8) != 0)
        return 0;
    std::uint64_t total = 8;
    total += pkzReadStream(stream, header.id);
    if (version >= ZvmFileVersion(ZVM_PIXEL_BASED_LOD_VERSION)) {
        total += ReadValue(stream, header.lodLevel);
    } else {
        float factor = 0.0f;
        const std::uint64_t n = ReadValue(stream, factor);
        unsigned short level = 0;
        if (n == 4 && LevelOfFactor(factor, level)) // a factor of no level leaves the level as it is
            header.lodLevel = level;
        total += n;
    }
    header.indexType = 0;
    total += ReadValue(stream, header.indexType);
    total += ReadValue(stream, header.positionCount);
    total += ReadValue(stream, header.normalCount);
    total += ReadValue(stream, header.textureCoordCount);
    total += ReadValue(stream, header.indexCount);
    if (version < ZvmFileVersion(ZVM_PIXEL_BASED_LOD_VERSION)) {
        std::int32_t reserved[4];
        total += ReadBytes(stream, reserved, sizeof(reserved));
    }
    total += pkzReadStream<double>(stream, header.bounds);
    std::u16string name;
    const std::uint64_t nameBytes = pkzReadStream(stream, name);
    if (nameBytes) {
        try {
            header.name = Util::ConvertToWchar(name);
        } catch (const std::exception&) {
            return 0; // an unpaired surrogate: the record is damaged
        }
    }
    total += nameBytes;
    total += pkzReadStream(stream, header.cell);
    return total;
}

std::uint64_t pkzWriteStream(WriterPtr writer, const std::u16string& text)
{
    std::uint64_t total = text.empty() ? 0 : WriteBytes(writer, text.data(), text.size() * 2);
    const char16_t zero = 0;
    return total + WriteBytes(writer, &zero, 2);
}

std::uint64_t pkzWriteStream(WriterPtr writer, const ZVUUID& id)
{
    return WriteBytes(writer, id.data(), 16);
}

std::uint64_t pkzWriteStream(WriterPtr writer, const ZvmFileVersion& version)
{
    const unsigned char bytes[3] = {version.major, '.', version.minor};
    return WriteBytes(writer, bytes, 3);
}

std::uint64_t pkzWriteStream(WriterPtr writer, const OctreeCellAdress& address)
{
    const std::int32_t depth = std::int32_t(address.size());
    std::uint64_t total = WriteValue(writer, depth);
    if (depth > 0)
        total += WriteBytes(writer, address.data(), std::uint64_t(depth));
    return total;
}

template <typename T>
std::uint64_t pkzWriteStream(WriterPtr writer, const Vector3<T>& vector)
{
    const T values[3] = {vector.x, vector.y, vector.z};
    return WriteBytes(writer, values, sizeof(values));
}

template <typename T>
std::uint64_t pkzWriteStream(WriterPtr writer, const Box<T>& box)
{
    return pkzWriteStream<T>(writer, box.minimum()) + pkzWriteStream<T>(writer, box.maximum());
}

template std::uint64_t pkzWriteStream<double>(WriterPtr, const Vector3<double>&);
template std::uint64_t pkzWriteStream<double>(WriterPtr, const Box<double>&);

std::uint64_t pkzWriteStream(WriterPtr writer, const ZvmMeshHeader& header)
{
    std::uint64_t total = WriteValue(writer, header.magic);
    total += pkzWriteStream(writer, header.id);
    total += WriteValue(writer, header.lodLevel);
    total += WriteValue(writer, header.indexType);
    total += WriteValue(writer, header.positionCount);
    total += WriteValue(writer, header.normalCount);
    total += WriteValue(writer, header.textureCoordCount);
    total += WriteValue(writer, header.indexCount);
    total += pkzWriteStream<double>(writer, header.bounds);
    total += pkzWriteStream(writer, Util::ConvertToChar16(header.name));
    total += pkzWriteStream(writer, header.cell);
    return total;
}

// ---- Side documents --------------------------------------------------------------------

namespace {
// Reads the resource whole and parses it into the document; false when it is missing, cannot
// be read or parsed, or holds no data element.
template <class Parser, class Document>
bool ParseSideDocument(const ResourcePtr& resource, Document& document)
{
    std::shared_ptr<unsigned char> bytes;
    std::uint64_t size = 0;
    if (!resource || !pkzReadWhole(resource, bytes, size))
        return false;
    Parser parser;
    return parser.Parse(bytes.get(), std::size_t(size), document) && document.GetData();
}
}

ResourcePtr pkzWriteHeader(PackagePtr package, const Model& model)
{
    if (!package)
        return nullptr;
    std::unique_ptr<CZvmHeaderData> element(Convert(model));
    const std::string text = FormatElement(*element);
    ResourcePtr resource = pkzGetHeaderResource(package, true);
    WriteWhole(resource, text.data(), text.size());
    return resource;
}

ResourcePtr pkzReadHeader(PackagePtr package, Model*& model)
{
    model = nullptr;
    ResourcePtr resource = pkzGetHeaderResource(package, false);
    CZvmHeaderDocument document;
    if (!ParseSideDocument<CZvmHeaderParser>(resource, document))
        return nullptr;
    model = Convert(*document.GetData());
    return resource;
}

namespace {
// A file name as text of the package (entry names and tags are Unicode): a byte of the name
// that is not UTF-8, held as U+DC00 plus the byte, becomes the Latin-1 character of that byte.
std::wstring TextOfFileName(const std::wstring& name)
{
    std::wstring text = name;
    for (wchar_t& c : text) {
        if (c >= 0xDC80 && c <= 0xDCFF)
            c = wchar_t(c - 0xDC00);
        else if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD;
    }
    return text;
}
} // namespace

ResourcePtr pkzWriteMaterials(PackagePtr package, const RawMaterialList& materials, const std::wstring& sourceMesh,
                              std::vector<std::pair<std::wstring, std::string>>* unwritten, PackagePtr sourcePackage)
{
    if (!package || materials.empty())
        return nullptr;
    RawMaterialList copy(materials);
    // Every picture file gets a texture name and file name of its own: its file's, or with "-2",
    // "-3"... when a picture before it, the thumbnail or a texture named by a tag has them.
    std::set<std::wstring> takenNames{THUMBNAIL_TAG}, takenFiles{THUMBNAIL_FILE};
    // A tag of a package input names an entry of that package, also where a file of that name exists.
    const auto namesEntry = [&sourcePackage](const std::wstring& tag) { return sourcePackage || !FileUtil::FileExists(tag); };
    for (const RawMaterial& material : materials)
        if (material.textureTag() && material.textureTag()[0] && namesEntry(material.textureTag()))
            takenNames.insert(material.textureTag());
    std::map<QString, std::wstring> written; // picture file -> its texture name
    for (RawMaterial& material : copy) {
        const std::wstring tag = material.textureTag() ? material.textureTag() : L"";
        if (tag.empty())
            continue;
        if (namesEntry(tag)) {
            if (pkzGetTextureResource(package, tag))
                continue;
            std::uint64_t size = 0;
            std::wstring extension;
            std::shared_ptr<unsigned char> data;
            if (sourcePackage) {
                pkzReadTextureData(sourcePackage, tag, data, size, extension);
            } else {
                MeshIOService* service = GetMeshIOService();
                unsigned long length = 0;
                data = service->GetTextureData(tag, length, extension,
                                               sourceMesh.empty() ? service->GetCurrentlyLoadedMeshPath() : sourceMesh);
                size = length;
            }
            if (data)
                pkzWriteTextureData(package, tag, data.get(), size, extension);
            else if (sourcePackage)
                material.textureTag(L""); // names no picture of the package: the material keeps its name only
        } else {
            // Only a picture file is embedded; any other file named by a tag stays outside.
            const QString picture = QFileInfo(QString::fromStdWString(tag)).canonicalFilePath();
            const auto done = written.find(picture);
            if (done != written.end()) {
                material.textureTag(done->second.c_str());
                continue;
            }
            const std::wstring fileName = TextOfFileName(FileUtil::GetFileNameFromFilePath(tag));
            const std::wstring stem = FileUtil::GetFileNameWithoutExtension(fileName);
            const std::wstring extension = ExtensionOfName(fileName);
            std::wstring name = stem, entryFile = fileName;
            for (int n = 2; takenNames.count(name) || takenFiles.count(entryFile); ++n) {
                name = stem + L"-" + std::to_wstring(n);
                entryFile = extension.empty() ? name : name + FILE_SEPARATOR + extension;
            }
            namespace zipsvc = quarvel::platform::package::services::provider::zip;
            zipsvc::TakeSpoolFailure();
            if (WriteTextureFileAs(package, name, entryFile, tag)) {
                material.textureTag(name.c_str());
                takenNames.insert(name);
                takenFiles.insert(entryFile);
                written[picture] = name;
            } else if (unwritten && IsPictureFile(tag)) {
                const std::string cause = zipsvc::TakeSpoolFailure();
                unwritten->emplace_back(tag, cause.empty() ? std::string("the picture could not be copied") : cause);
            }
        }
    }
    std::unique_ptr<CZvmMaterialsData> element(Convert(copy));
    const std::string text = FormatElement(*element);
    ResourcePtr resource = pkzGetMaterialsResource(package, true);
    WriteWhole(resource, text.data(), text.size());
    return resource;
}

ResourcePtr pkzReadMaterials(PackagePtr package, RawMaterialList& materials)
{
    ResourcePtr resource = pkzGetMaterialsResource(package, false);
    CZvmMaterialsDocument document;
    if (!ParseSideDocument<CZvmMaterialsParser>(resource, document))
        return nullptr;
    std::unique_ptr<RawMaterialList> list(Convert(*document.GetData()));
    materials = *list;
    return resource;
}

ResourcePtr pkzWriteMetadata(PackagePtr package, const Metadata& metadata)
{
    if (!package)
        return nullptr;
    std::unique_ptr<CZvmMetaData> element(Convert(metadata));
    const std::string text = FormatElement(*element);
    ResourcePtr resource = pkzGetMetadataResource(package, true);
    WriteWhole(resource, text.data(), text.size());
    return resource;
}

namespace {
// The bytes of the package's mesh records, as their entries give them.
std::uint64_t MeshRecordBytes(PackagePtr package)
{
    std::uint64_t total = 0;
    for (const ResourcePtr& resource : pkzGetMeshResources(package)) {
        ReadStreamPtr stream = resource ? resource->openReadStream() : nullptr;
        if (!stream || !stream->open() || !stream->isOpen())
            continue;
        const std::int64_t length = stream->seek(0, IDataReadStream::End);
        stream->close();
        if (length > 0)
            total += std::uint64_t(length);
    }
    return total;
}
}

ResourcePtr pkzReadMetadata(PackagePtr package, Metadata& metadata)
{
    ResourcePtr resource = pkzGetMetadataResource(package, false);
    CZvmMetaDocument document;
    if (!ParseSideDocument<CZvmMetaParser>(resource, document))
        return nullptr;
    // A face takes six bytes of a mesh record at least (three 16-bit indices): the defects may
    // name each stored face twice, and its vertices, no more.
    std::unique_ptr<Metadata> converted(Convert(*document.GetData(), MeshRecordBytes(package) / 3));
    if (!converted)
        return nullptr;
    metadata = *converted;
    return resource;
}

ResourcePtr pkzWriteCamerasData(PackagePtr package, std::shared_ptr<CtkmlDocument> document)
{
    if (!package)
        return nullptr;
    if (ResourcePtr existing = pkzGetCamerasResource(package, false))
        return existing;
    if (!document)
        return nullptr;
    std::ostringstream text;
    {
        CxmlFormatter formatter(text, true);
        formatter.WriteDocument(*document);
    }
    const std::string bytes = text.str();
    ResourcePtr resource = pkzGetCamerasResource(package, true);
    WriteWhole(resource, bytes.data(), bytes.size());
    return resource;
}

ResourcePtr pkzWriteCamerasFile(PackagePtr package, const std::wstring& path)
{
    if (!package || !QFileInfo(QString::fromStdWString(path)).isFile())
        return nullptr;
    return pkzAddFile(package, XML_FOLDER + FOLDER_SEPARATOR + CAMERAS_FILE, CAMERAS_TAG, XML_MIMETYPE, path, true);
}

ResourcePtr pkzReadCamerasData(PackagePtr package, std::shared_ptr<CtkmlDocument>& document)
{
    ResourcePtr resource = pkzGetCamerasResource(package, false);
    std::shared_ptr<unsigned char> bytes;
    std::uint64_t size = 0;
    if (!resource || !pkzReadWhole(resource, bytes, size))
        return nullptr;
    document = std::make_shared<CtkmlDocument>();
    CtkmlParser parser;
    const bool parsed = parser.Parse(bytes.get(), std::size_t(size), *document);
    if (!parsed || !document->GetRoot() || document->GetRoot()->GetName() != L"TKML") {
        document.reset();
        return nullptr;
    }
    return resource;
}

ResourcePtr pkzWriteThumbnailPNGData(PackagePtr package, const void* data, std::uint64_t size)
{
    if (!package || !data || size == 0)
        return nullptr;
    ResourcePtr resource = pkzGetThumbnailResource(package, true);
    WriteWhole(resource, data, size);
    return resource;
}

ResourcePtr pkzWriteThumbnailPNGFile(PackagePtr package, const std::wstring& pngPath)
{
    if (!package || !QFileInfo(QString::fromStdWString(pngPath)).isFile())
        return nullptr;
    return pkzAddFile(package, IMG_FOLDER + FOLDER_SEPARATOR + THUMBNAIL_FILE, THUMBNAIL_TAG, PNG_MIMETYPE, pngPath, false);
}

ResourcePtr pkzReadThumbnailData(PackagePtr package, std::shared_ptr<unsigned char>& data, std::uint64_t& size)
{
    ResourcePtr resource = pkzGetThumbnailResource(package, false);
    if (!resource || !pkzReadWhole(resource, data, size))
        return nullptr;
    return resource;
}

bool pkzWriteBorderInfo(PackagePtr package, const ZvmBorderInfo& borderInfo)
{
    if (!package)
        return false;
    std::ostringstream out(std::ios::binary);
    borderInfo.write(out);
    return pkzWriteBorderInfo(package, out.str());
}

bool pkzWriteBorderInfo(PackagePtr package, const std::string& bytes)
{
    if (!package)
        return false;
    ResourcePtr resource = pkzGetBorderInfoResource(package, true);
    if (!resource)
        return false;
    WriterPtr writer = resource->openWriteStream();
    if (!writer || !writer->open() || !writer->isOpen())
        return false;
    const std::uint64_t written = bytes.empty() ? 0 : writer->write(bytes.data(), bytes.size());
    const bool closed = writer->close();
    return written == bytes.size() && written > 0 && closed;
}

bool pkzReadBorderInfo(PackagePtr package, ZvmBorderInfo& borderInfo)
{
    if (!package)
        return false;
    ResourcePtr resource = pkzGetBorderInfoResource(package, false);
    std::shared_ptr<unsigned char> bytes;
    std::uint64_t size = 0;
    if (!resource || !pkzReadWhole(resource, bytes, size))
        return false;
    borderInfo.Clear();
    std::istringstream in(std::string(reinterpret_cast<const char*>(bytes.get()), std::size_t(size)), std::ios::binary);
    borderInfo.read(in);
    return true;
}

}}
