#include "io/package/ZvmPackageWriter.h"

#include "io/package/ZvmPackageLoader.h"
#include "io/package/pkzio.h"
#include "objects/Util.h"

#include <cerrno>
#include <cstring>

namespace Zenthor { namespace IO {

using namespace Objects;
namespace zipsvc = pkz::package::services::provider::zip;

namespace {
const zipsvc::tZIPSettings kPiecing{1, 0xFFFFFFFFu};

std::uint64_t Bytes(std::size_t count, std::size_t element) { return std::uint64_t(count) * element; }
}

class ZvmPackageWriter::Impl {
public:
    virtual ~Impl() = default;

    void Reset()
    {
        m_bytes = 0;
        m_writer.reset();
        m_package.reset();
        m_target.clear();
        m_failed = false;
    }

    bool WriteStream(Model* model, const std::wstring& path, MeshStatus& status)
    {
        status = WriteFailed;
        Reset();
        if (!model || path.empty())
            return false;
        try {
            const std::wstring target = NormalisePackagePath(path);
            auto opener = zipsvc::Broker()->opener();
            if (opener)
                m_package = opener->open(zipsvc::CreatePackageLocator(target), zipsvc::OpenRequest(9));
            if (!m_package) {
                m_package = zipsvc::Broker()->create(zipsvc::OpenRequest(1));
                if (!m_package)
                    return false;
                m_target = target;
            }
            zipsvc::SetupPiecing(*m_package, kPiecing);
            if (!pkzWriteHeader(m_package, *model)) {
                Reset(); // a package without its header could never be read back
                return false;
            }
            if (model->materials.empty()) {
                // The model has no materials: an older materials document must not come back.
                AssetPtr folder;
                if (m_package->findFolder(XML_FOLDER, folder))
                    folder->removeResource(MATERIALS_TAG);
            } else {
                pkzWriteMaterials(m_package, model->materials);
            }
            WriteCameras(model->cameras);
            if (model->metadata)
                pkzWriteMetadata(m_package, *model->metadata);
            pkzRemoveMeshResources(m_package);
            pkzWriteBorderInfo(m_package, model->borderInfo);
        } catch (...) {
            status = DiskFull;
            Reset();
            return false;
        }
        status = InProgress;
        return true;
    }

    bool WriteNode(Node* node, MeshStatus& status)
    {
        status = WriteFailed;
        if (!node || !m_package || m_failed)
            return false;
        try {
            if (m_bytes >= PKZ_MESH_RESOURCE_LIMIT && m_writer) {
                if (!m_writer->close())
                    return Fail(status, DiskFull);
                m_writer.reset();
            }
            if (!m_writer) {
                ResourcePtr resource = pkzCreateMeshResource(m_package);
                m_writer = resource ? resource->openWriteStream() : nullptr;
                if (m_writer)
                    m_writer->open();
                m_bytes = 0;
            }
            if (!m_writer || !m_writer->isOpen())
                return Fail(status, WriteFailed);
            const RawMesh& mesh = node->mesh;
            const bool wide = mesh.indexType() != MeshIndexType16;
            ZvmMeshHeader header;
            std::memcpy(&header.magic, ZvmMeshHeader::kMagic, 8);
            header.id = node->address.id;
            header.lodLevel = node->lodLevel;
            header.indexType = wide ? 1 : 0;
            header.positionCount = std::int32_t(mesh.positionsSize());
            header.normalCount = std::int32_t(mesh.normalsSize());
            header.textureCoordCount = std::int32_t(mesh.textureCoordsSize());
            header.indexCount = std::int32_t(mesh.indicesSize());
            header.bounds = node->bounds;
            header.cell = node->address.cell;
            header.name = node->name.c_str();
            const std::uint64_t headerBytes = 100 + 2 * Util::ConvertToChar16(header.name).size() + header.cell.size();
            std::uint64_t written = pkzWriteStream(m_writer, header);
            std::uint64_t expected = headerBytes;
            // Arrays go from the mesh to the entry without a copy.
            const struct { const void* data; std::uint64_t bytes; } arrays[] = {
                {mesh.positionsData(), Bytes(mesh.positionsSize(), 12)},
                {mesh.normalsData(), Bytes(mesh.normalsSize(), 12)},
                {mesh.textureCoordsData(), Bytes(mesh.textureCoordsSize(), 8)},
                {mesh.indicesData(), Bytes(mesh.indicesSize(), wide ? 4 : 2)}};
            for (const auto& array : arrays) {
                if (array.bytes == 0 || !array.data)
                    continue;
                expected += array.bytes;
                written += m_writer->isReady() ? m_writer->write(array.data, array.bytes) : 0;
            }
            m_bytes += written;
            if (written != expected)
                return Fail(status, DiskFull); // the medium took fewer bytes than the record has
        } catch (...) {
            return Fail(status, DiskFull);
        }
        status = InProgress;
        return true;
    }

    void MarkFailed() { if (m_package) { m_failed = true; m_failedStatus = WriteFailed; } }

    bool CloseStream(MeshStatus& status)
    {
        // A stream whose last step did not succeed is discarded, never saved.
        if (status != InProgress)
            MarkFailed();
        status = WriteFailed;
        bool result = false;
        try {
            bool closed = true;
            if (m_writer)
                closed = m_writer->close();
            m_writer.reset();
            auto saver = zipsvc::Broker()->saver();
            if (!closed || m_failed) {
                // An incomplete package is never saved over the old file.
                status = m_failedStatus == DiskFull || !closed ? DiskFull : WriteFailed;
            } else if (m_package && saver) {
                // The saver builds the archive beside the target and renames it into place,
                // so the old file stays whole until the new one is complete.
                result = m_target.empty() ? saver->save(m_package)
                                          : saver->save(m_package, zipsvc::CreatePackageLocator(m_target));
                if (result)
                    status = Written;
                else if (zipsvc::LastSaveError() == ENOSPC || zipsvc::LastSaveError() == EDQUOT)
                    status = DiskFull;
            }
        } catch (...) {
            status = DiskFull;
            result = false;
        }
        Reset();
        return result;
    }

    bool WriteThumbnailPNGFile(const std::wstring& pngPath)
    {
        return m_package && pkzWriteThumbnailPNGFile(m_package, pngPath);
    }

private:
    void WriteCameras(const std::shared_ptr<CtkmlDocument>& cameras)
    {
        // An edited camera document replaces the one the package holds.
        if (cameras) {
            AssetPtr folder;
            if (m_package->findFolder(XML_FOLDER, folder))
                folder->removeResource(CAMERAS_TAG);
        }
        pkzWriteCamerasData(m_package, cameras);
    }

    bool Fail(MeshStatus& status, MeshStatus value)
    {
        m_failed = true;
        m_failedStatus = value;
        status = value;
        return false;
    }

    PackagePtr m_package;
    WriterPtr m_writer;
    std::wstring m_target;
    std::uint64_t m_bytes = 0;
    bool m_failed = false;
    MeshStatus m_failedStatus = WriteFailed;
};

ZvmPackageWriter::ZvmPackageWriter() : m_impl(new Impl())
{
    GetMeshIOService()->RegisterFileWriter(this);
}

ZvmPackageWriter::~ZvmPackageWriter()
{
    GetMeshIOService()->DeregisterFileWriter(this);
    delete m_impl;
}

const wchar_t* ZvmPackageWriter::FileExtension() const { return L"zvm"; }

bool ZvmPackageWriter::WriteStream(Model* model, const std::wstring& path, MeshStatus& status)
{
    return m_impl->WriteStream(model, path, status);
}

bool ZvmPackageWriter::WriteGroup(Group* group, MeshStatus& status)
{
    Node* node = dynamic_cast<Node*>(group);
    if (!node) {
        m_impl->MarkFailed(); // the package would miss this group: it is not saved
        return false;
    }
    return m_impl->WriteNode(node, status);
}

bool ZvmPackageWriter::CloseStream(MeshStatus& status) { return m_impl->CloseStream(status); }

bool ZvmPackageWriter::WriteThumbnailPNGFile(const std::wstring& pngPath) { return m_impl->WriteThumbnailPNGFile(pngPath); }

namespace {
template <class Store>
bool UpdatePackage(const std::wstring& packagePath, Store store)
{
    if (packagePath.empty() || !ZvmPackageLoader::IsZvmPackage(packagePath))
        return false;
    try {
        auto opener = zipsvc::Broker()->opener();
        PackagePtr package = opener ? opener->open(zipsvc::CreatePackageLocator(NormalisePackagePath(packagePath)),
                                                   zipsvc::OpenRequest(0x101))
                                    : nullptr;
        if (!package)
            return false;
        zipsvc::SetupPiecing(*package, kPiecing);
        if (!store(package))
            return false;
        auto saver = zipsvc::Broker()->saver();
        return saver && saver->save(package);
    } catch (...) {
        return false;
    }
}
}

bool ZvmPackageWriter::WriteThumbnailPNGFile(const std::wstring& packagePath, const std::wstring& pngPath)
{
    if (pngPath.empty())
        return false;
    return UpdatePackage(packagePath, [&](PackagePtr package) { return bool(pkzWriteThumbnailPNGFile(package, pngPath)); });
}

bool ZvmPackageWriter::WriteBorderInfo(const std::wstring& packagePath, const ZvmBorderInfo& borderInfo)
{
    if (!borderInfo.IsInitialized())
        return false;
    return UpdatePackage(packagePath, [&](PackagePtr package) { return pkzWriteBorderInfo(package, borderInfo); });
}

static ZvmPackageWriter zvmPackageWriter;

}}
