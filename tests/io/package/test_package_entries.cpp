// Entry functions of a package: side entries, textures, node record bytes, conversions.
#include "io/package/ZvmConvert.h"
#include "io/package/pkzio.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include <cstring>
#include <limits>

using namespace Zenthor::IO;
using namespace Zenthor::Objects;
namespace zipsvc = quarvel::platform::package::services::provider::zip;

namespace {

PackagePtr NewPackage() { return zipsvc::Broker()->create(zipsvc::OpenRequest(1)); }

std::string ReadAll(ResourcePtr resource)
{
    std::shared_ptr<unsigned char> data;
    std::uint64_t size = 0;
    if (!pkzReadWhole(resource, data, size))
        return "<none>";
    return std::string(reinterpret_cast<const char*>(data.get()), size);
}

std::string Property(ResourcePtr resource, const wchar_t* key)
{
    const std::wstring value = quarvel::platform::data::tools::Container::get(resource->metadata()->properties(), key);
    return std::string(value.begin(), value.end());
}

template <class Parser, class Document>
bool Parse(const std::string& text, Document& document)
{
    Parser parser;
    return parser.Parse(text.data(), text.size(), document);
}

} // namespace

TEST(PackageEntries, SideEntriesAndTextures)
{
    QTemporaryDir dir;
    PackagePtr package = NewPackage();
    Model model;
    model.modelName(L"first");
    pkzWriteHeader(package, model);
    model.modelName(L"second");
    ResourcePtr header = pkzWriteHeader(package, model);
    int headers = 0;
    AssetPtr xml;
    ASSERT_TRUE(package->findFolder(XML_FOLDER, xml));
    for (auto it = xml->resources(); it->valid(); it->next())
        ++headers;
    EXPECT_EQ(headers, 1);
    EXPECT_NE(ReadAll(header).find("name=\"second\""), std::string::npos);

    PackagePtr bare = NewPackage();
    AssetPtr found;
    EXPECT_FALSE(pkzGetBorderInfoResource(bare, false));
    EXPECT_TRUE(bare->findFolder(XML_FOLDER, found)); // the lookup adds the folder

    const QString brick = dir.filePath(QStringLiteral("Brick.JPG"));
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(brick, "JPG"));
    ResourcePtr jpg = pkzWriteTextureFile(package, L"Brick", brick.toStdWString());
    ASSERT_TRUE(jpg);
    EXPECT_EQ(Property(jpg, L"name"), "Brick.JPG");
    EXPECT_EQ(Property(jpg, L"contenttype"), "image/JPG");
    auto level = [](ResourcePtr r) {
        auto packaged = std::dynamic_pointer_cast<quarvel::platform::package::IResource>(r);
        return std::dynamic_pointer_cast<quarvel::platform::package::IResource::ICompressor>(packaged->encoder(L"compressor"))->level();
    };
    EXPECT_EQ(level(jpg), 0);
    const char bmpBytes[] = "BMfake";
    ResourcePtr bmp = pkzWriteTextureData(package, L"Brick", bmpBytes, 6, L"BMP");
    ASSERT_TRUE(bmp);
    EXPECT_EQ(Property(bmp, L"name"), "Brick.BMP");
    EXPECT_NE(level(bmp), 0);
    std::shared_ptr<unsigned char> data;
    std::uint64_t size = 0;
    std::wstring extension;
    ASSERT_TRUE(pkzReadTextureData(package, L"Brick", data, size, extension));
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(extension, L"BMP");
    EXPECT_FALSE(pkzWriteTextureData(package, L"", bmpBytes, 6, L"png"));
    EXPECT_FALSE(pkzReadTextureData(package, L"", data, size, extension));
    EXPECT_FALSE(pkzWriteTextureData(package, L"../up", bmpBytes, 6, L"png")); // not a file name
    auto temporary = pkzGetTextureTemporaryFile(package, L"Brick");
    ASSERT_TRUE(temporary);
    const QString tempName = QString::fromStdWString(*temporary);
    EXPECT_TRUE(tempName.endsWith(QStringLiteral(".BMP")));
    EXPECT_FALSE(tempName.contains(QStringLiteral("Brick")));
    QFile::remove(tempName);

    EXPECT_TRUE(pkzGetMeshResources(bare).empty());
    pkzRemoveMeshResources(bare);
    ResourcePtr a = pkzCreateMeshResource(package), b = pkzCreateMeshResource(package);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->metadata()->name().str(), b->metadata()->name().str());
    const std::wstring aName = a->metadata()->name().str();
    EXPECT_EQ(aName.size(), 36u);
    EXPECT_EQ(Property(a, L"name"), std::string(aName.begin(), aName.end()) + ".mesh");
    EXPECT_EQ(pkzGetMeshResources(package).size(), 2u);
    pkzRemoveMeshResources(package);
    EXPECT_TRUE(pkzGetMeshResources(package).empty());
    EXPECT_TRUE(package->findFolder(MESH_FOLDER, found));
}

TEST(PackageEntries, NodeRecordBytes)
{
    PackagePtr package = NewPackage();
    ResourcePtr resource = pkzCreateMeshResource(package);
    WriterPtr writer = resource->openWriteStream();
    ASSERT_TRUE(writer->open());
    ZvmMeshHeader header;
    std::memcpy(&header.magic, ZvmMeshHeader::kMagic, 8);
    header.id = ZVUUID();
    header.lodLevel = 15;
    header.positionCount = 4;
    header.normalCount = 4;
    header.indexCount = 6;
    header.name = L"abc";
    header.cell.push_back(3);
    header.cell.push_back(8);
    header.bounds = Box<double>(Vector3<double>(1, 2, 3), Vector3<double>(4, 5, 6));
    EXPECT_EQ(pkzWriteStream(writer, header), 108u);
    ASSERT_TRUE(writer->close());
    const std::string bytes = ReadAll(resource);
    ASSERT_EQ(bytes.size(), 108u);
    EXPECT_EQ(bytes.substr(0, 8), "^HSEMMVZ");
    EXPECT_EQ(bytes.substr(24, 2), std::string("\x0F\x00", 2));

    for (const auto& version : {ZvmFileVersion(1, 6), ZvmFileVersion(1, 5)}) {
        ReadStreamPtr stream = resource->openReadStream();
        ASSERT_TRUE(stream->open());
        ZvmMeshHeader back;
        EXPECT_EQ(pkzReadStream(stream, back, version), 108u);
        EXPECT_EQ(back.id, header.id);
        EXPECT_EQ(back.lodLevel, 15);
        EXPECT_EQ(back.name, L"abc");
        EXPECT_EQ(back.cell, header.cell);
        EXPECT_EQ(back.bounds, header.bounds);
        EXPECT_EQ(back.indexCount, 6);
    }

    // The older layout: a float level and four reserved words.
    std::string older("^HSEMMVZ", 8);
    older.append(16, '\x22');
    for (float factor : {1.0f}) older.append(reinterpret_cast<const char*>(&factor), 4);
    const std::int32_t fields[9] = {0, 3, 3, 0, 3, 0, 0, 0, 0};
    older.append(reinterpret_cast<const char*>(fields), sizeof(fields));
    older.append(48, '\0');
    older.append(2, '\0');
    older.append(4, '\0');
    ResourcePtr old = pkzCreateMeshResource(package);
    WriterPtr oldWriter = old->openWriteStream();
    oldWriter->open();
    oldWriter->write(older.data(), older.size());
    oldWriter->close();
    ReadStreamPtr stream = old->openReadStream();
    ASSERT_TRUE(stream->open());
    ZvmMeshHeader back;
    EXPECT_EQ(pkzReadStream(stream, back, ZvmFileVersion(1, 4)), 118u);
    EXPECT_EQ(back.lodLevel, 15);
    EXPECT_EQ(back.positionCount, 3);
    EXPECT_TRUE(back.name.empty());

    // A stream that ends after the identifier: counts and level stay as they were.
    ResourcePtr cut = pkzCreateMeshResource(package);
    WriterPtr cutWriter = cut->openWriteStream();
    cutWriter->open();
    cutWriter->write(older.data(), 24);
    cutWriter->close();
    stream = cut->openReadStream();
    stream->open();
    ZvmMeshHeader partial;
    partial.lodLevel = 7;
    partial.positionCount = 9;
    EXPECT_EQ(pkzReadStream(stream, partial, ZvmFileVersion(1, 6)), 24u);
    EXPECT_EQ(partial.lodLevel, 7);
    EXPECT_EQ(partial.positionCount, 9);
    EXPECT_EQ(partial.indexType, 0);
}

// The float level of the older layout: the whole part of factor * 13 + 2.5 kept to 16 bits; a
// factor of no int level (NaN, infinite, huge) leaves the level as it was.
TEST(PackageEntries, OldLevelFactorsOfAnyValue)
{
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float factor;
        unsigned short level;
    } cases[] = {
        {1.0f, 15}, {0.5f, 9}, {0.0f, 2}, {-0.5f, 65532}, {10000.0f, 64466}, {1e8f, 27904},
        {2e8f, 7}, {-2e8f, 7}, {1e30f, 7}, {-1e30f, 7}, {inf, 7}, {-inf, 7},
        {std::numeric_limits<float>::quiet_NaN(), 7},
    };
    PackagePtr package = NewPackage();
    for (const auto& c : cases) {
        std::string older("^HSEMMVZ", 8);
        older.append(16, '\x22');
        older.append(reinterpret_cast<const char*>(&c.factor), 4);
        const std::int32_t fields[9] = {0, 3, 3, 0, 3, 0, 0, 0, 0};
        older.append(reinterpret_cast<const char*>(fields), sizeof(fields));
        older.append(54, '\0');
        ResourcePtr resource = pkzCreateMeshResource(package);
        WriterPtr writer = resource->openWriteStream();
        ASSERT_TRUE(writer->open());
        writer->write(older.data(), older.size());
        ASSERT_TRUE(writer->close());
        ReadStreamPtr stream = resource->openReadStream();
        ASSERT_TRUE(stream->open());
        ZvmMeshHeader back;
        back.lodLevel = 7;
        EXPECT_EQ(pkzReadStream(stream, back, ZvmFileVersion(1, 4)), 118u) << c.factor;
        EXPECT_EQ(back.lodLevel, c.level) << c.factor;
        EXPECT_EQ(back.positionCount, 3) << c.factor;
    }
}

TEST(PackageConversions, HeaderVersionsAndMatrices)
{
    struct Case { const char* text; float m22; float m23; float m32; float m11; };
    const Case cases[] = {
        // Up +Z stays +Z, front +Y becomes -Y.
        {"<HeaderData version=\"1.5\"><MFront X=\"0\" Y=\"1\" Z=\"0\"/><MUp X=\"0\" Y=\"0\" Z=\"1\"/></HeaderData>", -1, 0, 0, -1},
        {"<HeaderData version=\"1.6\"><MFront X=\"0\" Y=\"1\" Z=\"0\"/><MUp X=\"0\" Y=\"0\" Z=\"1\"/></HeaderData>", 1, 0, 0, 1},
        {"<HeaderData version=\"1.4\"><MSMatrix m11=\"2\" m22=\"3\"/></HeaderData>", 3, 0, 0, 2},
        {"<HeaderData version=\"one\"><MSMatrix m11=\"2\"/><WorldMatrix m11=\"5\"/></HeaderData>", 1, 0, 0, 5},
    };
    for (const Case& c : cases) {
        CZvmHeaderDocument document;
        ASSERT_TRUE((Parse<CZvmHeaderParser>(c.text, document))) << c.text;
        std::unique_ptr<Model> model(Convert(*document.GetData()));
        EXPECT_NEAR(model->worldMatrix.M11, c.m11, 1e-5) << c.text;
        EXPECT_NEAR(model->worldMatrix.M22, c.m22, 1e-5) << c.text;
        EXPECT_NEAR(model->worldMatrix.M33, 1.0f, 1e-5) << c.text;
    }
}

TEST(PackageConversions, IssuesReadAndWriteOneBased)
{
    CZvmMetaDocument document;
    ASSERT_TRUE((Parse<CZvmMetaParser>(
        "<Metadata><Issue id=\"1\" type=\"HOLE\"><CA i=\"00112233-4455-6677-8899-aabbccddeeff\" a=\"1 2\"/>"
        "<ORG i=\"4\" a=\"3\"/><CFI i=\"1 3\"/><CVI i=\"2\"/><CFI i=\"5\" a=\"7\"/></Issue>"
        "<Issue id=\"2\" type=\"SPIKE\"><CVI i=\"1-3\"/><ORG i=\"2\"/></Issue></Metadata>",
        document)));
    // Three indices count: the hole's faces and vertex in cells of its list; the spike's
    // vertices are no part of it.
    EXPECT_FALSE(Convert(*document.GetData(), 2));
    std::unique_ptr<Metadata> metadata(Convert(*document.GetData(), 3));
    ASSERT_TRUE(metadata);
    ASSERT_EQ(metadata->defects.size(), 2u);
    const Defect& hole = metadata->defects[0];
    EXPECT_EQ(hole.type, ZvmDefectHole);
    ASSERT_EQ(hole.nodes.size(), 1u);
    EXPECT_EQ(std::string(hole.nodes[0].id.getString()), "00112233-4455-6677-8899-aabbccddeeff");
    EXPECT_EQ(hole.nodes[0].cell.size(), 2u);
    ASSERT_EQ(hole.faces.size(), 2u); // the child with a cell beyond the list is skipped
    EXPECT_EQ(hole.faces[0].index, 0u);
    EXPECT_EQ(hole.faces[1].index, 2u);
    ASSERT_EQ(hole.vertices.size(), 1u);
    EXPECT_EQ(hole.vertices[0].index, 1u);
    EXPECT_EQ(hole.vertex.index, 0xFFFFFFFFu); // origin cell beyond the list
    const Defect& spike = metadata->defects[1];
    EXPECT_TRUE(spike.vertices.empty());
    EXPECT_EQ(spike.nodes.size(), 1u); // no CA: one empty node address
    EXPECT_EQ(spike.vertex.index, 2u);

    std::unique_ptr<CZvmMetaData> written(Convert(*metadata));
    const CZvmMetaIssue* issue = written->GetIssue(0);
    EXPECT_FALSE(issue->GetOrigin());
    ASSERT_EQ(issue->GetCellFaceIndexCount(), 1u);
    EXPECT_EQ(issue->GetCellFaceIndex(0)->GetAddress(), 0u);
    EXPECT_EQ(issue->GetCellFaceIndex(0)->GetIndex(0), 1u);
    EXPECT_EQ(issue->GetCellFaceIndex(0)->GetIndex(1), 3u);

    Metadata empty;
    empty.issuesState = 4;
    Box2<int> box;
    empty.emptyBoxes.push_back(box);
    std::unique_ptr<CZvmMetaData> bare(Convert(empty));
    EXPECT_EQ(bare->GetIssuesState(), int(CZvmMetaData::INVALID));
    EXPECT_FALSE(bare->GetModelMajorPlane());
    EXPECT_FALSE(bare->GetMapPacker());

    QTemporaryDir dir;
    const std::wstring file = dir.filePath(QStringLiteral("meta.xml")).toStdWString();
    EXPECT_TRUE(Save(*metadata, file));
    EXPECT_FALSE(Save(*metadata, dir.filePath(QStringLiteral("missing/meta.xml")).toStdWString()));
}
