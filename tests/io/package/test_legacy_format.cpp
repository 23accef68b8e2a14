// The older single-file mesh format: headers, node records, node groups and damaged files.
#include "io/package/MeshIOService.h"
#include "io/package/ZvmFileLoader.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <limits>

using namespace Zenthor::IO;
using namespace Zenthor::Objects;

namespace {

struct Bytes {
    std::string data;
    template <class T> Bytes& put(T value) { data.append(reinterpret_cast<const char*>(&value), sizeof(T)); return *this; }
    Bytes& raw(const char* text, size_t n) { data.append(text, n); return *this; }
    Bytes& text(const std::u16string& s) { put<std::uint16_t>(std::uint16_t(s.size())); data.append(reinterpret_cast<const char*>(s.data()), s.size() * 2); return *this; }
    Bytes& box(double a, double b) { for (double v : {a, a, a, b, b, b}) put(v); return *this; }
};

// versionBytes: "\x01.\x06" form or a float.
Bytes FileHeader(const std::string& versionBytes, bool sceneUp, bool binaryCount, const std::string& textCount = "")
{
    Bytes b;
    b.raw("^24MVZ\0\0", 8).raw(versionBytes.data(), versionBytes.size()).box(-1, 2);
    if (sceneUp)
        b.box(0, 1);
    b.put<std::uint32_t>(0).put<std::int32_t>(2);
    if (binaryCount)
        b.put<std::uint32_t>(1);
    else
        b.raw(textCount.data(), textCount.size());
    b.text(u"mat");
    for (int i = 0; i < 11; ++i)
        b.put<float>(0.5f);
    b.text(u"tex.png");
    return b;
}

void NodeRecord(Bytes& b, float lod, std::int32_t p, std::int32_t n, std::int32_t i, std::uint16_t maxIndex = 2)
{
    b.raw("^HSEMMVZ", 8).raw("\x01.\x06", 3);
    b.raw("0123456789abcdef", 16).put<float>(lod).put<std::int32_t>(0).put(p).put(n).put<std::int32_t>(0).put(i);
    for (int k = 0; k < 4; ++k)
        b.put<std::int32_t>(0);
    b.box(0, 1).text(u"nd").put<std::int32_t>(1).put<unsigned char>(3);
    for (int k = 0; k < p * 3 + n * 3; ++k)
        b.put<float>(float(k));
    for (int k = 0; k < i; ++k)
        b.put<std::uint16_t>(std::uint16_t(k % (maxIndex + 1)));
}

void LodRecord(Bytes& b, std::int32_t p, std::int32_t i, std::int32_t indexBytes)
{
    b.raw("^HSEMMVZ", 8).put(p).put(p * 12).put<std::int32_t>(0).put<std::int32_t>(0).put<std::int32_t>(0)
        .put<std::int32_t>(0).put(i).put(indexBytes);
    b.box(0, 1).text(u"").put<std::int32_t>(0);
    for (int k = 0; k < p * 3; ++k)
        b.put<float>(1.0f);
    for (int k = 0; k < i; ++k)
        b.put<std::uint16_t>(std::uint16_t(k % p));
}

class LegacyTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::wstring Write(const Bytes& bytes, const char* name = "old.zvm")
    {
        QFile file(dir.filePath(QLatin1String(name)));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes.data.data(), qint64(bytes.data.size()));
        file.close();
        return file.fileName().toStdWString();
    }
    std::vector<std::unique_ptr<Group>> ReadAll(ZvmFileLoader& loader, bool& sawNull)
    {
        std::vector<std::unique_ptr<Group>> groups;
        sawNull = false;
        while (!loader.EndOfStream()) {
            Group* group = loader.ReadGroup();
            if (!group) {
                sawNull = true;
                break;
            }
            groups.emplace_back(group);
        }
        return groups;
    }
};

// A load of the legacy loader among those that claim the extension (their order is the order
// in which the loaders registered), telling `report` what it finds.
std::unique_ptr<ZvmFileLoader> LegacyLoaderFor(const std::wstring& path, LoadReport& report)
{
    for (IFileLoader* candidate : GetMeshIOService()->FindLoadersForFile(path))
        if (dynamic_cast<ZvmFileLoader*>(candidate))
            return std::unique_ptr<ZvmFileLoader>(static_cast<ZvmFileLoader*>(candidate->NewLoad(report).release()));
    return nullptr;
}

} // namespace

TEST_F(LegacyTest, ReadsVersionedFilesWithMaterialsAndNodes)
{
    Bytes b = FileHeader(std::string("\x01.\x06", 3), false, true);
    NodeRecord(b, 1.0f, 3, 3, 3);
    b.data.append(5, '\0'); // zero bytes between records are skipped
    NodeRecord(b, 0.0f, 4, 0, 6, 3);
    const std::string metadata = "<Metadata issues_state=\"VALID\">\n</Metadata>\n";
    b.raw(metadata.data(), metadata.size());
    const std::wstring path = Write(b);
    LoadReport report;
    std::unique_ptr<ZvmFileLoader> legacy = LegacyLoaderFor(path, report);
    ASSERT_NE(legacy, nullptr);
    ZvmFileLoader& loader = *legacy;
    MeshStatus status = InProgress;
    std::unique_ptr<Model> model(loader.LoadStream(path, status));
    ASSERT_TRUE(model);
    EXPECT_EQ(status, InProgress);
    EXPECT_EQ(model->nodeCount, 2);
    ASSERT_EQ(model->materials.size(), 1u);
    EXPECT_EQ(std::wstring(model->materials[0].materialName()), L"mat");
    EXPECT_EQ(std::wstring(model->materials[0].textureTag()), dir.path().toStdWString() + L"/tex.png");
    bool sawNull = false;
    auto groups = ReadAll(loader, sawNull);
    loader.UnloadStream();
    EXPECT_FALSE(sawNull);
    EXPECT_EQ(report.failure, "");
    ASSERT_EQ(groups.size(), 2u);
    const Node* first = static_cast<const Node*>(groups[0].get());
    EXPECT_EQ(first->lodLevel, 15);
    EXPECT_EQ(std::wstring(first->name.c_str()), L"nd");
    EXPECT_EQ(first->address.cell.size(), 1u);
    const Node* second = static_cast<const Node*>(groups[1].get());
    EXPECT_EQ(second->lodLevel, 2);
    EXPECT_EQ(second->mesh.normalsSize(), 0u);
    EXPECT_TRUE(second->lastInStream); // the metadata block after it is read and dropped
    EXPECT_TRUE(loader.CanLoadFile(path));

    // The service picks the legacy loader for this file and the package loader for a zip.
    EXPECT_NE(dynamic_cast<ZvmFileLoader*>(GetMeshIOService()->FindLoaderForFile(path)), nullptr);
}

// A node whose level factor gives no level of the format (huge, infinite) is a damaged record;
// such factors are never converted as they stand.
TEST_F(LegacyTest, NodeLevelsOfAnyFactor)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float factor;
        int level; // -1: the record is refused
    } cases[] = {{0.5f, 9}, {1.0f, 15}, {nan, 2},     {1e30f, -1}, {-1e30f, -1},
                 {inf, -1}, {-inf, -1}, {5041.0f, -1}, {3e9f, -1}};
    LoadReport report;
    std::unique_ptr<ZvmFileLoader> loader = LegacyLoaderFor(L"x.zvm", report);
    ASSERT_NE(loader, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.factor);
        Bytes b = FileHeader(std::string("\x01.\x06", 3), false, true);
        NodeRecord(b, c.factor, 3, 3, 3);
        MeshStatus status = InProgress;
        std::unique_ptr<Model> model(loader->LoadStream(Write(b), status));
        ASSERT_TRUE(model);
        bool sawNull = false;
        const auto groups = ReadAll(*loader, sawNull);
        loader->UnloadStream();
        EXPECT_EQ(sawNull, c.level < 0);
        ASSERT_EQ(groups.size(), c.level < 0 ? 0u : 1u);
        if (c.level >= 0)
            EXPECT_EQ(static_cast<const Node*>(groups[0].get())->lodLevel, c.level);
    }
}

// A metadata block whose defect names a million faces in a dozen bytes, after records of a few
// faces: it is dropped as it stands, without building the million addresses.
TEST_F(LegacyTest, MetadataNamingMoreFacesThanTheRecordsHoldIsDropped)
{
    Bytes b = FileHeader(std::string("\x01.\x06", 3), false, true);
    NodeRecord(b, 1.0f, 3, 3, 3);
    const std::string metadata =
        "<Metadata><Issue id=\"1\" type=\"ISLAND\"><CA a=\"1\"/><CFI i=\"1-1000000\"/></Issue></Metadata>\n";
    b.raw(metadata.data(), metadata.size());
    const std::wstring path = Write(b);
    LoadReport report;
    std::unique_ptr<ZvmFileLoader> loader = LegacyLoaderFor(path, report);
    ASSERT_NE(loader, nullptr);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const long peakBefore = usage.ru_maxrss;
    MeshStatus status = InProgress;
    std::unique_ptr<Model> model(loader->LoadStream(path, status));
    ASSERT_TRUE(model);
    bool sawNull = false;
    EXPECT_EQ(ReadAll(*loader, sawNull).size(), 1u);
    loader->UnloadStream();
    EXPECT_FALSE(sawNull);
    getrusage(RUSAGE_SELF, &usage);
    EXPECT_LT(usage.ru_maxrss - peakBefore, 64 * 1024) << "kilobytes more at the peak";
}

TEST_F(LegacyTest, OlderHeadersAndVersionlessGroups)
{
    // Float version 1.2: no scene-up block from 1.2 on; 0.9 counts its materials in text.
    float v12 = 1.2f;
    Bytes b12 = FileHeader(std::string(reinterpret_cast<const char*>(&v12), 4), false, true);
    NodeRecord(b12, 1.0f, 3, 3, 3);
    MeshStatus status = InProgress;
    LoadReport report;
    std::unique_ptr<ZvmFileLoader> legacy = LegacyLoaderFor(L"x.zvm", report);
    ASSERT_NE(legacy, nullptr);
    ZvmFileLoader& loader = *legacy;
    std::unique_ptr<Model> model(loader.LoadStream(Write(b12), status));
    EXPECT_TRUE(model) << "float version 1.2";
    loader.UnloadStream();

    Bytes b08 = FileHeader(std::string("\x00.\x08", 3), true, false, " 1");
    b08.raw("^EDONMVZ", 8).put<std::int32_t>(0).put<std::int32_t>(4);
    for (int k = 0; k < 4; ++k)
        LodRecord(b08, 3, 3, 6);
    model.reset(loader.LoadStream(Write(b08), status));
    ASSERT_TRUE(model) << "0.8 file";
    bool sawNull = false;
    auto groups = ReadAll(loader, sawNull);
    loader.UnloadStream();
    ASSERT_EQ(groups.size(), 4u);
    const unsigned short expected[] = {15, 12, 9, 5};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(static_cast<const Node*>(groups[size_t(k)].get())->lodLevel, expected[k]);
    EXPECT_TRUE(groups[3]->lastInStream);

    // A level-of-detail mesh before any group record: no division by zero, full resolution.
    Bytes orphan = FileHeader(std::string("\x00.\x08", 3), true, false, "1");
    LodRecord(orphan, 3, 3, 6);
    model.reset(loader.LoadStream(Write(orphan), status));
    ASSERT_TRUE(model);
    groups = ReadAll(loader, sawNull);
    loader.UnloadStream();
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(static_cast<const Node*>(groups[0].get())->lodLevel, 15);
}

TEST_F(LegacyTest, DamagedFilesFailCleanly)
{
    struct Case { const char* name; Bytes bytes; MeshStatus status; bool model; bool nullGroup; };
    std::vector<Case> cases;
    { Bytes b; b.raw("PK\x03\x04 not legacy", 16); cases.push_back({"zip magic", b, Corrupted, false, false}); }
    { Bytes b = FileHeader(std::string("\x02.\x00", 3), false, true); NodeRecord(b, 1, 3, 3, 3); cases.push_back({"newer", b, UnsupportedNewerVersion, false, false}); }
    { Bytes b = FileHeader(std::string("\x00.\x05", 3), false, true); cases.push_back({"older", b, UnsupportedOlderVersion, false, false}); }
    { Bytes b = FileHeader(std::string("\x01.\x06", 3), false, true); cases.push_back({"no node", b, Corrupted, false, false}); }
    { Bytes b; b.raw("^24MVZ\0\0\x01.\x06", 11).box(0, 1).put<std::uint32_t>(0).put<std::int32_t>(1).put<std::uint32_t>(0x7fffffff);
      cases.push_back({"material count beyond the file", b, Corrupted, false, false}); }
    { Bytes b = FileHeader(std::string("\x01.\x06", 3), false, true); NodeRecord(b, 1, 2, 2, 3); cases.push_back({"two positions", b, InProgress, true, true}); }
    { Bytes b = FileHeader(std::string("\x01.\x06", 3), false, true); NodeRecord(b, 1, 3, 4, 3); cases.push_back({"more normals than positions", b, InProgress, true, true}); }
    { Bytes b = FileHeader(std::string("\x01.\x06", 3), false, true); NodeRecord(b, 1, 3, 3, 6, 9); cases.push_back({"index out of range", b, InProgress, true, true}); }
    { Bytes b = FileHeader(std::string("\x01.\x06", 3), false, true); NodeRecord(b, 1, 3, 3, 3); b.data.resize(b.data.size() - 4); cases.push_back({"truncated", b, InProgress, true, true}); }
    { Bytes b = FileHeader(std::string("\x00.\x08", 3), true, false, "1"); LodRecord(b, 3, 3, 60); cases.push_back({"lod byte size beyond its count", b, InProgress, true, true}); }
    for (const Case& c : cases) {
        const std::wstring path = Write(c.bytes);
        LoadReport report;
        std::unique_ptr<ZvmFileLoader> legacy = LegacyLoaderFor(L"x.zvm", report);
        ASSERT_NE(legacy, nullptr);
        ZvmFileLoader& loader = *legacy;
        MeshStatus status = InProgress;
        std::unique_ptr<Model> model(loader.LoadStream(path, status));
        EXPECT_EQ(bool(model), c.model) << c.name;
        EXPECT_EQ(status, c.status) << c.name;
        if (model) {
            bool sawNull = false;
            auto groups = ReadAll(loader, sawNull);
            EXPECT_EQ(sawNull, c.nullGroup) << c.name;
            // The records lost with a damaged one are a failure the load's report is told of.
            const std::string& failure = report.failure;
            EXPECT_EQ(failure.find("old.zvm: damaged mesh record at byte ") != std::string::npos, c.nullGroup)
                << c.name << ": " << failure;
        }
        loader.UnloadStream();
        EXPECT_EQ(loader.CanLoadFile(path), c.model) << c.name;
    }
}
