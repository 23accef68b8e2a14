#include "io/package/ZvmFileLoader.h"

#include "io/package/ZvmConvert.h"
#include "io/package/ZvmMetaDocument.h"
#include "objects/FileUtil.h"
#include "objects/Util.h"

#include <QFile>
#include <QString>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace Zenthor { namespace IO {

using namespace Objects;

namespace {
const char kFileMagic[8] = {'^', '2', '4', 'M', 'V', 'Z', 0, 0};
const char kLoaderNodeMagic[8] = {'^', 'H', 'S', 'E', 'M', 'M', 'V', 'Z'};
const char kGroupMagic[8] = {'^', 'E', 'D', 'O', 'N', 'M', 'V', 'Z'};
const std::uint64_t kMaxMetadataBytes = std::uint64_t(64) << 20;

unsigned short LevelFromFactor(float factor)
{
    if (!(factor == factor))
        return 2;
    const float level = factor * 13.0f + 2.5f;
    if (level <= 0.0f)
        return 0;
    if (level >= 65535.0f)
        return 65535;
    return static_cast<unsigned short>(static_cast<int>(level));
}
}

class ZvmFileLoader::Impl {
public:
    // `report` null: a trial open, which tells nobody.
    explicit Impl(LoadReport* report = nullptr) : m_report(report) {}
    virtual ~Impl() { UnloadStream(); }

    Model* LoadStream(const std::wstring& path, MeshStatus& status)
    {
        status = Corrupted;
        UnloadStream();
        m_name = QString::fromStdWString(path).toStdString();
        m_file = std::fopen(QFile::encodeName(QString::fromStdWString(path)).constData(), "rb");
        if (!m_file)
            return nullptr;
        if (fseeko(m_file, 0, SEEK_END) != 0 || (m_size = ftello(m_file)) < 0 || fseeko(m_file, 0, SEEK_SET) != 0) {
            UnloadStream();
            return nullptr;
        }
        char magic[8];
        if (!Read(magic, 8) || std::memcmp(magic, kFileMagic, 8) != 0) {
            UnloadStream();
            return nullptr;
        }
        if (!ReadVersion(m_version)) {
            UnloadStream();
            return nullptr;
        }
        if (m_version.IsOlderVersionThanSupported() || m_version.IsNewerVersionThanSupported()) {
            status = m_version.IsOlderVersionThanSupported() ? UnsupportedOlderVersion : UnsupportedNewerVersion;
            UnloadStream();
            return nullptr;
        }
        Box<double> bounds;
        double skip[6];
        std::uint32_t reserved = 0;
        std::int32_t nodeCount = 0;
        bool ok = ReadBox(bounds);
        if (ok && m_version >= ZvmFileVersion(ZVM_SCENEUP_VERSION) && m_version < ZvmFileVersion(ZVM_NO_SCENEUP_VERSION))
            ok = Read(skip, sizeof(skip));
        ok = ok && Read(&reserved, 4) && Read(&nodeCount, 4);
        std::uint64_t materialCount = 0;
        if (ok && m_version >= ZvmFileVersion(ZVM_MATERIAL_COUNT_FIX_VERSION)) {
            std::uint32_t count = 0;
            ok = Read(&count, 4);
            materialCount = count;
        } else if (ok) {
            ok = ReadDecimal(materialCount);
        }
        // A material record takes at least 48 bytes: the count must fit the file.
        if (!ok || materialCount > Remaining() / 48) {
            UnloadStream();
            return nullptr;
        }
        std::unique_ptr<Model> model(new Model());
        const std::wstring folder = FileUtil::GetDirectoryPathFromFilePath(path);
        for (std::uint64_t i = 0; i < materialCount; ++i) {
            RawMaterial material;
            if (!ReadMaterial(material, folder)) {
                UnloadStream();
                return nullptr;
            }
            model->materials.push_back(material);
        }
        model->modelName(path.c_str());
        model->nodeCount = nodeCount;
        model->extents = bounds;
        if (EndOfStream()) {
            UnloadStream();
            return nullptr;
        }
        status = InProgress;
        return model.release();
    }

    Group* ReadGroup()
    {
        if (EndOfStream())
            return nullptr;
        const off_t start = ftello(m_file);
        Node* node = m_version < ZvmFileVersion(ZVM_UUID_VERSION) ? ReadVersionlessGroup() : ReadNodeRecord();
        if (!node) {
            m_failed = true; // the stream stays where the reading stopped
            // The records after it are lost: the reason goes to the load's report, as a package's does.
            if (m_report)
                m_report->ReportFailure(m_name + ": damaged mesh record at byte " + std::to_string(start));
            return nullptr;
        }
        if (m_version >= ZvmFileVersion(ZVM_UUID_VERSION))
            delete ReadMetadata(); // the metadata of a legacy file does not reach the model
        if (EndOfStream())
            node->lastInStream = true;
        return node;
    }

    void UnloadStream()
    {
        if (m_file)
            std::fclose(m_file);
        m_file = nullptr;
        m_failed = false;
        m_lodFactor = 0.0f;
        m_lodCount = 0;
        m_indexType = 0;
        m_groupId = ZVUUID::nil();
    }

    bool EndOfStream()
    {
        if (!m_file || m_failed || std::ferror(m_file))
            return true;
        for (;;) {
            const int c = std::fgetc(m_file);
            if (c == EOF)
                return true;
            if (c != 0) {
                std::ungetc(c, m_file);
                return false;
            }
        }
    }

private:
    bool Read(void* target, std::uint64_t bytes)
    {
        if (!m_file || bytes > Remaining())
            return false;
        return bytes == 0 || std::fread(target, 1, bytes, m_file) == bytes;
    }

    std::uint64_t Remaining() const
    {
        const off_t at = m_file ? ftello(m_file) : -1;
        return at < 0 || at > m_size ? 0 : std::uint64_t(m_size - at);
    }

    bool ReadVersion(ZvmFileVersion& version)
    {
        const off_t start = ftello(m_file);
        unsigned char bytes[3];
        if (!Read(bytes, 2))
            return false;
        if (bytes[1] == '.') {
            if (!Read(bytes + 2, 1))
                return false;
            version = ZvmFileVersion(bytes[0], bytes[2]);
            return true;
        }
        float value = 0.0f;
        if (fseeko(m_file, start, SEEK_SET) != 0 || !Read(&value, 4) || !(value >= 0.0f && value < 256.0f))
            return false;
        const float major = std::floor(value);
        version = ZvmFileVersion(static_cast<unsigned char>(major),
                                 static_cast<unsigned char>(static_cast<int>((value - major) * 10.0f + 0.5f)));
        return true;
    }

    bool ReadDecimal(std::uint64_t& value)
    {
        int c = std::fgetc(m_file);
        while (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v')
            c = std::fgetc(m_file);
        if (c < '0' || c > '9')
            return false;
        value = 0;
        while (c >= '0' && c <= '9') {
            value = value * 10 + std::uint64_t(c - '0');
            if (value > 0xFFFFFFFFull)
                return false;
            c = std::fgetc(m_file);
        }
        if (c != EOF)
            std::ungetc(c, m_file);
        return true;
    }

    bool ReadText(std::wstring& text)
    {
        std::uint16_t length = 0;
        if (!Read(&length, 2))
            return false;
        std::vector<char16_t> units(length);
        if (!Read(units.data(), std::uint64_t(length) * 2))
            return false;
        text.assign(units.begin(), units.end()); // each unit as it is
        return true;
    }

    bool ReadBox(Box<double>& box)
    {
        double values[6];
        if (!Read(values, sizeof(values)))
            return false;
        box = Box<double>(Vector3<double>(values[0], values[1], values[2]), Vector3<double>(values[3], values[4], values[5]));
        return true;
    }

    bool ReadCell(OctreeCellAdress& cell)
    {
        std::int32_t depth = 0;
        if (!Read(&depth, 4) || depth < 0 || std::size_t(depth) > OctreeCellAdress::kMaxStreamDepth)
            return false;
        unsigned char codes[256];
        if (!Read(codes, std::uint64_t(depth)))
            return false;
        for (std::int32_t i = 0; i < depth; ++i)
            cell.push_back(codes[i]);
        return true;
    }

    bool ReadMaterial(RawMaterial& material, const std::wstring& folder)
    {
        std::wstring name, tag;
        float values[11];
        if (!ReadText(name) || !Read(values, sizeof(values)) || !ReadText(tag))
            return false;
        material.materialName(name.c_str());
        material.ambient = Color3(values[0], values[1], values[2]);
        material.diffuse = Color3(values[3], values[4], values[5]);
        material.specular = Color3(values[6], values[7], values[8]);
        material.opacity = values[9];
        material.glossiness = values[10];
        if (!tag.empty())
            tag = folder.empty() ? tag : folder + L"/" + tag;
        material.textureTag(tag.c_str());
        return true;
    }

    // Fills the four arrays; every size is checked against the bytes left in the file.
    bool ReadArrays(Node& node, std::int32_t p, std::int32_t n, std::int32_t t, std::int32_t i, std::int32_t indexType)
    {
        const std::uint64_t indexSize = indexType == 0 ? 2 : 4;
        const std::uint64_t needed = std::uint64_t(p) * 12 + std::uint64_t(n) * 12 + std::uint64_t(t) * 8 + std::uint64_t(i) * indexSize;
        if (p < 0 || n < 0 || t < 0 || i < 0 || needed > Remaining())
            return false;
        RawMesh& mesh = node.mesh;
        mesh.resizePositions(std::size_t(p));
        if (!Read(mesh.positionsData(), std::uint64_t(p) * 12))
            return false;
        if (n > 0) {
            mesh.resizeNormals(std::size_t(n));
            if (!Read(mesh.normalsData(), std::uint64_t(n) * 12))
                return false;
        }
        if (t > 0) {
            mesh.resizeTextureCoords(std::size_t(t));
            if (!Read(mesh.textureCoordsData(), std::uint64_t(t) * 8))
                return false;
        }
        mesh.resizeIndices(std::size_t(i));
        if (i > 0 && !Read(mesh.indicesData(), std::uint64_t(i) * indexSize))
            return false;
        for (std::size_t k = 0; k < mesh.indicesSize(); ++k)
            if (mesh.indexAt(k) >= std::uint32_t(p))
                return false; // an index beyond the node's vertices
        return true;
    }

    Node* ReadNodeRecord()
    {
        char magic[8];
        ZvmFileVersion nodeVersion;
        if (!Read(magic, 8) || std::memcmp(magic, kLoaderNodeMagic, 8) != 0 || !ReadVersion(nodeVersion))
            return nullptr;
        ZVUUID id = ZVUUID::nil();
        if (nodeVersion < ZvmFileVersion(ZVM_ZVUUID_VERSION)) {
            char text[37] = {};
            if (!Read(text, 36))
                return nullptr;
            id = ZVUUID::CreateFromLegacyString(text, 36);
        } else {
            char bytes[16];
            if (!Read(bytes, 16))
                return nullptr;
            id = ZVUUID(bytes, 16);
        }
        float factor = 0.0f;
        std::int32_t fields[5];
        std::int32_t reserved[4];
        Box<double> bounds;
        std::wstring name;
        OctreeCellAdress cell;
        if (!Read(&factor, 4) || !Read(fields, sizeof(fields)) || !Read(reserved, sizeof(reserved)) || !ReadBox(bounds)
            || !ReadText(name) || !ReadCell(cell))
            return nullptr;
        const std::int32_t indexType = fields[0], p = fields[1], n = fields[2], t = fields[3], i = fields[4];
        const unsigned short level = LevelFromFactor(factor);
        if (level < 2 || level > 15 || p <= 2 || n < 0 || n > p || t < 0 || t > p || i <= 0 || bounds.isEmpty())
            return nullptr;
        std::unique_ptr<Node> node(new Node(id, indexType == 0 ? MeshIndexType16 : MeshIndexType32, level));
        node->address = OctreeNodeAddress(cell, id);
        node->bounds = bounds;
        if (!name.empty())
            node->name = ZvmBasicString<wchar_t>(name.c_str());
        if (!ReadArrays(*node, p, n, t, i, indexType))
            return nullptr;
        return node.release();
    }

    Node* ReadVersionlessGroup()
    {
        if (EndOfStream())
            return nullptr;
        const off_t start = ftello(m_file);
        char magic[8];
        bool groupRecord = false;
        std::int32_t groupType = 0, groupCount = 0;
        if (Read(magic, 8) && std::memcmp(magic, kGroupMagic, 8) == 0)
            groupRecord = Read(&groupType, 4) && Read(&groupCount, 4);
        else if (fseeko(m_file, start, SEEK_SET) != 0)
            return nullptr;
        const bool usedUp = m_lodCount == 0 || std::fabs(m_lodFactor) < 1.001f / float(m_lodCount);
        if (groupRecord && groupCount >= 1 && usedUp) {
            m_indexType = groupType;
            m_lodCount = std::uint32_t(groupCount);
            m_lodFactor = 1.0f;
            m_groupId = ZVUUID();
        } else if (m_lodCount > 0) {
            m_lodFactor -= 1.0f / float(m_lodCount);
        } else {
            m_lodFactor = 1.0f; // a mesh before any group: full resolution, no step to take
        }
        if (!Read(magic, 8) || std::memcmp(magic, kLoaderNodeMagic, 8) != 0)
            return nullptr;
        std::int32_t sizes[8];
        Box<double> bounds;
        std::wstring name;
        OctreeCellAdress cell;
        if (!Read(sizes, sizeof(sizes)) || !ReadBox(bounds) || !ReadText(name) || !ReadCell(cell))
            return nullptr;
        const std::int32_t p = sizes[0], n = sizes[2], t = sizes[4], i = sizes[6];
        const std::int64_t indexSize = m_indexType == 0 ? 2 : 4;
        // Each array's stated byte size must be its count times its element size.
        if (sizes[1] != std::int64_t(p) * 12 || sizes[3] != std::int64_t(n) * 12 || sizes[5] != std::int64_t(t) * 8
            || sizes[7] != std::int64_t(i) * indexSize)
            return nullptr;
        std::unique_ptr<Node> node(new Node(m_groupId, m_indexType == 0 ? MeshIndexType16 : MeshIndexType32,
                                            LevelFromFactor(m_lodFactor)));
        node->address = OctreeNodeAddress(cell, m_groupId);
        node->bounds = bounds;
        if (!name.empty())
            node->name = ZvmBasicString<wchar_t>(name.c_str());
        if (!ReadArrays(*node, p, n, t, i, m_indexType))
            return nullptr;
        if (EndOfStream())
            node->lastInStream = true;
        return node.release();
    }

    Metadata* ReadMetadata()
    {
        const off_t start = ftello(m_file);
        char line[64] = {};
        if (!std::fgets(line, sizeof(line), m_file) || !std::strstr(line, ZVM_METADATA_START.c_str())) {
            std::clearerr(m_file);
            fseeko(m_file, start, SEEK_SET);
            return nullptr;
        }
        if (fseeko(m_file, start, SEEK_SET) != 0 || Remaining() > kMaxMetadataBytes)
            return nullptr;
        std::string text(Remaining(), '\0');
        if (!Read(&text[0], text.size()))
            return nullptr;
        CZvmMetaDocument document;
        CZvmMetaParser parser;
        if (!parser.Parse(text.data(), text.size(), document) || !document.GetData())
            return nullptr;
        // The mesh records lie before the metadata: its defects name their faces, six bytes
        // each at least, each twice at most, and their vertices.
        return Convert(*document.GetData(), std::uint64_t(start) / 3);
    }

    LoadReport* m_report;
    std::FILE* m_file = nullptr;
    std::string m_name; // the file, for failure reasons
    off_t m_size = 0;
    bool m_failed = false;
    ZvmFileVersion m_version;
    float m_lodFactor = 0.0f;
    std::uint32_t m_lodCount = 0;
    std::int32_t m_indexType = 0;
    ZVUUID m_groupId = ZVUUID::nil();
};

ZvmFileLoader::ZvmFileLoader() : m_impl(nullptr)
{
    GetMeshIOService()->RegisterFileLoader(this);
}

ZvmFileLoader::ZvmFileLoader(LoadReport& report) : m_impl(new Impl(&report)) {}

ZvmFileLoader::~ZvmFileLoader()
{
    if (!m_impl)
        GetMeshIOService()->DeregisterFileLoader(this);
    delete m_impl;
}

const wchar_t* ZvmFileLoader::FileExtension() const { return L"zvm"; }

std::unique_ptr<IFileLoader> ZvmFileLoader::NewLoad(LoadReport& report) const
{
    return std::unique_ptr<IFileLoader>(new ZvmFileLoader(report));
}

Model* ZvmFileLoader::LoadStream(const std::wstring& path, MeshStatus& status)
{
    if (!m_impl) { // the registered loader reads nothing itself
        status = Corrupted;
        return nullptr;
    }
    return m_impl->LoadStream(path, status);
}

Group* ZvmFileLoader::ReadGroup() { return m_impl ? m_impl->ReadGroup() : nullptr; }

void ZvmFileLoader::UnloadStream()
{
    if (m_impl)
        m_impl->UnloadStream();
}

bool ZvmFileLoader::EndOfStream() const { return !m_impl || m_impl->EndOfStream(); }

bool ZvmFileLoader::CanLoadFile(const std::wstring& path) const
{
    if (!IFileLoader::CanLoadFile(path))
        return false;
    Impl trial;
    MeshStatus status = InProgress;
    std::unique_ptr<Model> model(trial.LoadStream(path, status));
    return model && status == InProgress;
}

static ZvmFileLoader zvmFileLoader;

}}
