#include "io/package/ZvmPackageLoader.h"

#include "io/package/ZvmHeaderDocument.h"
#include "io/package/pkzio.h"
#include "objects/FileUtil.h"

#include <QDir>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

namespace Zenthor { namespace IO {

using namespace Objects;
using pkz::core::io::IDataReadStream;
namespace zipsvc = pkz::package::services::provider::zip;

std::wstring NormalisePackagePath(const std::wstring& path)
{
    return WideFileName(QDir::toNativeSeparators(QDir::cleanPath(QString::fromStdWString(path))));
}

namespace {
// Held paths (normalised): the package each keeps (null until the first open) and its holds.
struct Held {
    PackagePtr package;
    int holds = 0;
};
std::mutex gHeldMutex;
std::map<std::wstring, Held>& HeldPackages()
{
    static std::map<std::wstring, Held> held;
    return held;
}

PackagePtr OpenPackage(const std::wstring& path, std::uint32_t mode)
{
    auto opener = zipsvc::Broker()->opener();
    if (!opener)
        return nullptr;
    const std::wstring normalised = NormalisePackagePath(path);
    if (mode == 0) {
        std::lock_guard<std::mutex> lock(gHeldMutex);
        auto held = HeldPackages().find(normalised);
        if (held != HeldPackages().end()) {
            if (!held->second.package)
                held->second.package = opener->open(zipsvc::CreatePackageLocator(normalised), zipsvc::OpenRequest(mode));
            return held->second.package;
        }
    }
    return opener->open(zipsvc::CreatePackageLocator(normalised), zipsvc::OpenRequest(mode));
}

std::uint64_t ElementBytes(std::int32_t count, std::uint64_t size) { return std::uint64_t(count) * size; }

std::string NarrowText(const std::wstring& text) { return QString::fromStdWString(text).toStdString(); }

// Whether the header document says in so many words that the model has no node (a model saved
// with every face deleted); a header without the count says nothing.
bool HeaderSaysNoNodes(const ResourcePtr& header)
{
    std::shared_ptr<unsigned char> bytes;
    std::uint64_t size = 0;
    if (!header || !pkzReadWhole(header, bytes, size))
        return false;
    CZvmHeaderDocument document;
    CZvmHeaderParser parser;
    if (!parser.Parse(bytes.get(), std::size_t(size), document) || !document.GetData())
        return false;
    const CZvmHeaderNumberOfNodes* nodes = document.GetData()->GetNumberOfNodes();
    return nodes && nodes->GetVal() == 0;
}

// Values of the header and materials that are not finite numbers are taken as the defaults,
// each named: a matrix or colour of them shows nothing.
void MendHeaderValues(Model& model, const std::string& name, LoadReport& report)
{
    const float* m = model.worldMatrix.data();
    if (!std::all_of(m, m + 16, [](float v) { return std::isfinite(v); })) {
        model.worldMatrix = Matrix4<float>();
        report.ReportLoss(name + ": the header's world matrix is not finite; the identity is taken");
    }
}

void MendMaterialValues(RawMaterialList& materials, const std::string& name, LoadReport& report)
{
    const RawMaterial plain;
    for (RawMaterial& material : materials) {
        std::string mended;
        const auto colour = [&](Color3& c, const Color3& fallback, const char* what) {
            if (std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b))
                return;
            c = fallback;
            mended += std::string(mended.empty() ? "" : ", ") + what;
        };
        const auto number = [&](float& v, float fallback, const char* what) {
            if (std::isfinite(v))
                return;
            v = fallback;
            mended += std::string(mended.empty() ? "" : ", ") + what;
        };
        colour(material.ambient, plain.ambient, "ambient colour");
        colour(material.diffuse, plain.diffuse, "diffuse colour");
        colour(material.specular, plain.specular, "specular colour");
        number(material.opacity, plain.opacity, "opacity");
        number(material.glossiness, plain.glossiness, "glossiness");
        if (!mended.empty())
            report.ReportLoss(name + ": material '" + NarrowText(material.materialName() ? material.materialName() : L"") +
                              "': its " + mended + " not finite; the default is taken");
    }
}

template <typename T>
bool AllBelow(const T* values, std::size_t count, std::int32_t bound)
{
    if (!values)
        return count == 0;
    T largest = 0;
    for (std::size_t k = 0; k < count; ++k)
        largest = std::max(largest, values[k]);
    return count == 0 || std::uint64_t(largest) < std::uint64_t(bound);
}
}

// The packages that loads now running hold open, so that the pictures and thumbnail of a
// package being loaded come from the file its meshes do.
class ZvmPackageLoader::OpenPackages {
public:
    void Set(const void* load, const std::wstring& path, PackagePtr package)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Drop(load);
        if (package)
            m_entries.push_back({load, NormalisePackagePath(path), std::move(package)});
    }

    // The package of the latest load of that path; else the package at the path, opened anew.
    PackagePtr At(const std::wstring& path) const
    {
        const std::wstring wanted = NormalisePackagePath(path);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (auto entry = m_entries.rbegin(); entry != m_entries.rend(); ++entry)
                if (entry->path == wanted)
                    return entry->package;
        }
        return OpenPackage(path, 0);
    }

private:
    struct Entry {
        const void* load;
        std::wstring path;
        PackagePtr package;
    };
    void Drop(const void* load)
    {
        m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                       [load](const Entry& entry) { return entry.load == load; }),
                        m_entries.end());
    }
    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
};

class ZvmPackageLoader::Impl {
public:
    Impl(LoadReport& report, std::shared_ptr<OpenPackages> open) : m_report(report), m_openPackages(std::move(open)) {}
    virtual ~Impl() { UnloadStream(); }

    Model* LoadStream(const std::wstring& path, MeshStatus& status)
    {
        if (path.empty() || !IsZvmPackage(path))
            return nullptr;
        UnloadStream();
        status = Corrupted;
        m_name = NarrowText(path);
        m_package = OpenPackage(path, 0);
        SetOpen(path, m_package);
        if (!m_package) {
            m_report.ReportFailure(m_name + ": not a readable package");
            return nullptr;
        }
        Model* model = nullptr;
        const ResourcePtr header = pkzReadHeader(m_package, model);
        if (!header || !model) {
            delete model;
            UnloadStream();
            m_report.ReportFailure(m_name + ": package header missing or damaged");
            return nullptr;
        }
        m_version = model->version;
        if (m_version.IsOlderVersionThanSupported() || m_version.IsNewerVersionThanSupported()) {
            status = m_version.IsOlderVersionThanSupported() ? UnsupportedOlderVersion : UnsupportedNewerVersion;
            m_report.ReportFailure(m_name + ": unsupported package version " + m_version.ToString());
            delete model;
            UnloadStream();
            return nullptr;
        }
        // A document that the package holds but that does not read is lost; one it does not
        // hold was never written.
        if (!pkzReadMaterials(m_package, model->materials) && pkzGetMaterialsResource(m_package, false))
            m_report.ReportLoss(m_name + ": the materials document is damaged; no material is read");
        MendHeaderValues(*model, m_name, m_report);
        MendMaterialValues(model->materials, m_name, m_report);
        // A texture tag of a package names one of its own pictures; one that names none (a
        // path of a file outside it, say) is dropped, never followed to that file.
        for (RawMaterial& material : model->materials) {
            const std::wstring tag = material.textureTag() ? material.textureTag() : L"";
            if (tag.empty() || pkzGetTextureResource(m_package, tag))
                continue;
            m_report.ReportLoss(m_name + ": the texture '" + NarrowText(tag) + "' of material '" +
                                NarrowText(material.materialName() ? material.materialName() : L"") +
                                "' names no picture of the package; the material keeps its name only");
            material.textureTag(L"");
        }
        if (!pkzReadCamerasData(m_package, model->cameras) && pkzGetCamerasResource(m_package, false))
            m_report.ReportLoss(m_name + ": the cameras document is damaged; no camera is read");
        pkzReadBorderInfo(m_package, model->borderInfo);
        model->metadata = new Metadata();
        if (!pkzReadMetadata(m_package, *model->metadata)) {
            delete model->metadata;
            model->metadata = nullptr;
            if (pkzGetMetadataResource(m_package, false))
                m_report.ReportLoss(m_name + ": the metadata document is damaged; no defect or survey point is read");
        }
        m_entries = pkzGetMeshResources(m_package);
        m_unreadableEntries = 0;
        if (!GetMeshStream()) {
            // A model saved with no face left holds no record and says it has no node: it opens
            // empty. A header that names nodes, or an entry that does not open, is damage.
            if (m_unreadableEntries == 0 && model->nodeCount == 0 && HeaderSaysNoNodes(header)) {
                status = InProgress;
                return model;
            }
            m_report.ReportFailure(
                m_name + ": package holds no mesh records" +
                (m_unreadableEntries > 0 ? ": " + std::to_string(m_unreadableEntries) + " mesh entries cannot be opened"
                 : model->nodeCount > 0  ? ", though its header names " + std::to_string(model->nodeCount) + " nodes"
                                         : std::string()));
            delete model;
            UnloadStream();
            return nullptr;
        }
        status = InProgress;
        return model;
    }

    Group* ReadGroup()
    {
        ReadStreamPtr stream = GetMeshStream();
        if (!stream)
            return nullptr;
        ZvmMeshHeader header;
        const std::uint64_t headerBytes = pkzReadStream(stream, header, m_version);
        m_position += headerBytes;
        if (headerBytes == 0) {
            Abandon("damaged record header at byte " + std::to_string(m_position));
            return nullptr;
        }
        // Counts are outside input: they must fit the bytes the entry really holds.
        const std::int32_t p = header.positionCount, n = header.normalCount, t = header.textureCoordCount,
                           i = header.indexCount;
        const std::uint64_t indexSize = header.indexType == 0 ? 2 : 4;
        if (p <= 0 || i <= 0 || n < 0 || t < 0 || (n != 0 && n != p) || (t != 0 && t != p)) {
            Abandon("record counts do not agree");
            return nullptr;
        }
        const std::uint64_t needed = ElementBytes(p, 12) + ElementBytes(n, 12) + ElementBytes(t, 8) + ElementBytes(i, indexSize);
        if (m_position > m_size || needed > m_size - m_position) {
            Abandon("record is longer than its entry");
            return nullptr;
        }
        Node* node = new Node(header.id, header.indexType == 0 ? MeshIndexType16 : MeshIndexType32, header.lodLevel);
        node->address = OctreeNodeAddress(header.cell, header.id);
        node->bounds = header.bounds;
        if (!header.name.empty())
            node->name = ZvmBasicString<wchar_t>(header.name.c_str());
        RawMesh& mesh = node->mesh;
        bool ok = ReadArray(stream, mesh, p, n, t, i, indexSize);
        // Every index must name a vertex of this node.
        ok = ok && (mesh.indexType() == MeshIndexType16
                        ? AllBelow(static_cast<const std::uint16_t*>(mesh.indicesData()), mesh.indicesSize(), p)
                        : AllBelow(static_cast<const std::uint32_t*>(mesh.indicesData()), mesh.indicesSize(), p));
        if (!ok) {
            delete node;
            Abandon("record arrays short or an index out of range");
            return nullptr;
        }
        ++m_recordsOfEntry;
        if (EndOfStream())
            node->lastInStream = true;
        return node;
    }

    void UnloadStream()
    {
        if (m_stream)
            m_stream->close();
        m_stream.reset();
        m_entries.clear();
        m_package.reset();
        SetOpen(std::wstring(), nullptr);
        m_size = m_position = 0;
    }

    bool EndOfStream() const { return !const_cast<Impl*>(this)->GetMeshStream(); }

    LoadReport& Report() { return m_report; }

    void Abandon(const std::string& why)
    {
        m_report.ReportFailure(m_name + ": mesh entry " + m_entryName + ": " + why);
        Damaged();
    }

private:
    void SetOpen(const std::wstring& path, PackagePtr package) { m_openPackages->Set(this, path, std::move(package)); }

    Group* Damaged()
    {
        // The rest of this entry cannot be trusted once one record is bad.
        if (m_stream)
            m_stream->close();
        m_stream.reset();
        m_entries.clear();
        return nullptr;
    }

    bool ReadArray(ReadStreamPtr& stream, RawMesh& mesh, std::int32_t p, std::int32_t n, std::int32_t t, std::int32_t i,
                   std::uint64_t indexSize)
    {
        mesh.resizePositions(std::size_t(p));
        if (!ReadInto(stream, mesh.positionsData(), ElementBytes(p, 12)))
            return false;
        if (n > 0) {
            mesh.resizeNormals(std::size_t(n));
            if (!ReadInto(stream, mesh.normalsData(), ElementBytes(n, 12)))
                return false;
        }
        if (t > 0) {
            mesh.resizeTextureCoords(std::size_t(t));
            if (!ReadInto(stream, mesh.textureCoordsData(), ElementBytes(t, 8)))
                return false;
        }
        mesh.resizeIndices(std::size_t(i));
        return ReadInto(stream, mesh.indicesData(), ElementBytes(i, indexSize));
    }

    bool ReadInto(ReadStreamPtr& stream, void* target, std::uint64_t bytes)
    {
        if (!target)
            return false;
        const std::uint64_t got = stream->read(target, bytes);
        m_position += got;
        return got == bytes;
    }

    ReadStreamPtr GetMeshStream()
    {
        if (m_stream && m_stream->isReady() && m_position < m_size)
            return m_stream;
        if (m_stream) {
            // Read to its end: closing checks the entry's stored checksum.
            const bool whole = m_position >= m_size;
            if (!m_stream->close() && whole)
                m_report.ReportLoss(m_name + ": mesh entry " + m_entryName +
                                                   ": data does not match its stored checksum; its " +
                                                   std::to_string(m_recordsOfEntry) + " records may be damaged");
            m_stream.reset();
        }
        // The last entry first: a converted model's last one holds each cell's coarsest level,
        // so that the whole model shows before its finer levels come.
        while (!m_stream && !m_entries.empty()) {
            ResourcePtr entry = m_entries.back();
            m_entries.pop_back();
            m_entryName = entry && entry->metadata() ? NarrowText(entry->metadata()->name().str()) : std::string();
            ReadStreamPtr stream = entry ? entry->openReadStream() : nullptr;
            if (!stream || !stream->open()) {
                ++m_unreadableEntries;
                continue;
            }
            const std::int64_t size = stream->seek(0, IDataReadStream::End);
            if (size <= 0 || stream->seek(0, IDataReadStream::Begin) != 0) {
                stream->close(); // an empty mesh entry holds no record
                continue;
            }
            m_stream = stream;
            m_size = std::uint64_t(size);
            m_position = 0;
            m_recordsOfEntry = 0;
        }
        return m_stream;
    }

    LoadReport& m_report;
    std::shared_ptr<OpenPackages> m_openPackages;
    PackagePtr m_package;
    std::vector<ResourcePtr> m_entries;
    ZvmFileVersion m_version;
    ReadStreamPtr m_stream;
    std::uint64_t m_size = 0;
    std::uint64_t m_position = 0;
    std::uint64_t m_recordsOfEntry = 0;
    std::uint64_t m_unreadableEntries = 0; // mesh entries of the package that could not be opened
    std::string m_name;      // the package, for failure reasons
    std::string m_entryName; // the mesh entry being read
};

ZvmPackageLoader::ZvmPackageLoader() : m_impl(nullptr), m_open(std::make_shared<OpenPackages>())
{
    GetMeshIOService()->RegisterFileLoader(this);
}

ZvmPackageLoader::ZvmPackageLoader(LoadReport& report, std::shared_ptr<OpenPackages> open)
    : m_impl(new Impl(report, open)), m_open(std::move(open))
{
}

ZvmPackageLoader::~ZvmPackageLoader()
{
    if (!m_impl)
        GetMeshIOService()->DeregisterFileLoader(this);
    delete m_impl;
}

const wchar_t* ZvmPackageLoader::FileExtension() const { return L"zvm"; }

std::unique_ptr<IFileLoader> ZvmPackageLoader::NewLoad(LoadReport& report) const
{
    return std::unique_ptr<IFileLoader>(new ZvmPackageLoader(report, m_open));
}

Model* ZvmPackageLoader::LoadStream(const std::wstring& path, MeshStatus& status)
{
    if (!m_impl) { // the registered loader reads nothing itself
        status = Corrupted;
        return nullptr;
    }
    try {
        return m_impl->LoadStream(path, status);
    } catch (const std::exception& e) {
        m_impl->UnloadStream();
        status = Corrupted;
        m_impl->Report().ReportFailure(NarrowText(path) + ": " + e.what());
        return nullptr;
    }
}

Group* ZvmPackageLoader::ReadGroup()
{
    if (!m_impl)
        return nullptr;
    try {
        return m_impl->EndOfStream() ? nullptr : m_impl->ReadGroup();
    } catch (const std::exception& e) {
        m_impl->Abandon(e.what());
        return nullptr;
    }
}

void ZvmPackageLoader::UnloadStream()
{
    if (m_impl)
        m_impl->UnloadStream();
}

bool ZvmPackageLoader::EndOfStream() const { return !m_impl || m_impl->EndOfStream(); }

bool ZvmPackageLoader::HasThumbnail(const std::wstring& path) const
{
    PackagePtr package = m_open->At(path);
    return package && pkzGetThumbnailResource(package, false);
}

std::shared_ptr<unsigned char> ZvmPackageLoader::GetThumbnailData(const std::wstring& path, unsigned long& size) const
{
    PackagePtr package = m_open->At(path);
    std::shared_ptr<unsigned char> data;
    std::uint64_t length = 0;
    if (!package || !pkzReadThumbnailData(package, data, length))
        return nullptr;
    size = static_cast<unsigned long>(length);
    return data;
}

std::shared_ptr<unsigned char> ZvmPackageLoader::GetTextureData(const std::wstring& path, const std::wstring& textureName,
                                                                unsigned long& size, std::wstring& extension) const
{
    PackagePtr package = m_open->At(path);
    std::shared_ptr<unsigned char> data;
    std::uint64_t length = 0;
    if (!package || !pkzReadTextureData(package, textureName, data, length, extension))
        return nullptr;
    size = static_cast<unsigned long>(length);
    return data;
}

PackageHold::PackageHold(const std::wstring& path) : m_path(NormalisePackagePath(path))
{
    std::lock_guard<std::mutex> lock(gHeldMutex);
    ++HeldPackages()[m_path].holds;
}

PackageHold::~PackageHold()
{
    std::lock_guard<std::mutex> lock(gHeldMutex);
    auto held = HeldPackages().find(m_path);
    if (held != HeldPackages().end() && --held->second.holds <= 0)
        HeldPackages().erase(held);
}

PackagePtr PackageHold::package() const
{
    std::lock_guard<std::mutex> lock(gHeldMutex);
    auto held = HeldPackages().find(m_path);
    return held == HeldPackages().end() ? nullptr : held->second.package;
}

bool ZvmPackageLoader::CanLoadFile(const std::wstring& path) const { return IsZvmPackage(path); }

bool ZvmPackageLoader::IsZvmPackage(const std::wstring& path)
{
    if (!FileUtil::FileIsReadable(path))
        return false;
    auto stream = std::make_shared<pkz::core::io::FileDataReadStream>(path, 4096);
    auto archive = pkz::zip64::IZipArchive::CreateZipArchive(stream, true);
    const bool valid = archive && archive->isValid();
    stream->close();
    return valid;
}

static ZvmPackageLoader zvmPackageLoader;

}}
