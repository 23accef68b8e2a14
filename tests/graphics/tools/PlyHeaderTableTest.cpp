// One table of PLY headers judged by the three readers that share the header parser: the direct
// binary reader (read, failed or handed over), the file check (its verdict and message) and the
// polygon tools' reader (its verdict and the line it logs).
#include "graphics/tools/Ply.h"
#include "objects/Model.h"
#include "topology/MeshFileCheck.h"
#include "topology/PlyDirectReader.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

// A triangle's body after the header: three vertices of x y z floats, one face.
std::string binaryTriangle(bool big, int countBytes = 1)
{
    std::string body;
    auto put = [&](const void* p, int size) {
        const char* bytes = static_cast<const char*>(p);
        for (int i = 0; i < size; ++i) body.push_back(bytes[big ? size - 1 - i : i]);
    };
    const float coordinates[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    for (float c : coordinates) put(&c, 4);
    const std::uint32_t three = 3;
    put(&three, countBytes);
    for (std::int32_t v = 0; v < 3; ++v) put(&v, 4);
    return body;
}

const std::string kVertex = "element vertex 3\nproperty float x\nproperty float y\nproperty float z\n";
const std::string kFace = "element face 1\nproperty list uchar int vertex_indices\n";
const std::string kLittle = "ply\nformat binary_little_endian 1.0\n";
const std::string kAscii = "ply\nformat ascii 1.0\n";
const std::string kAsciiBody = "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";

std::string crlf(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n') out.push_back('\r');
        out.push_back(c);
    }
    return out;
}

struct Row {
    const char* name;
    std::string bytes;
    const char* direct; // "read", "failed" or "other"
    const char* check;  // "" when the check passes, else its failure
    const char* tools;  // "" when the tools' reader opens it, else what it logs
};

struct Outcome {
    std::string direct, check, tools;
};

Outcome judge(const std::string& path)
{
    Outcome outcome;
    Zenthor::Objects::Model* model = nullptr;
    switch (Zenthor::Topology::ReadPlyDirect(path, model)) {
    case Zenthor::Topology::PlyDirectResult::Read: outcome.direct = "read"; break;
    case Zenthor::Topology::PlyDirectResult::Failed: outcome.direct = "failed"; break;
    default: outcome.direct = "other"; break;
    }
    delete model;
    Zenthor::Topology::MeshFileReport report;
    if (!Zenthor::Topology::checkMeshFile(path, report)) outcome.check = report.failure;
    std::ostringstream logged;
    std::streambuf* err = std::cerr.rdbuf(logged.rdbuf());
    std::streambuf* out = std::cout.rdbuf(logged.rdbuf());
    ReMesh::Ply ply;
    const bool opened = ply.open(path);
    std::cerr.rdbuf(err);
    std::cout.rdbuf(out);
    outcome.tools = opened ? std::string() : logged.str();
    if (!outcome.tools.empty() && outcome.tools.back() == '\n') outcome.tools.pop_back();
    if (opened && !logged.str().empty()) outcome.tools = "opened: " + logged.str();
    return outcome;
}

TEST(PlyHeaderTable, TheThreeReadersJudgeEachHeaderAsBefore)
{
    const std::string big = "ply\nformat binary_big_endian 1.0\n";
    const Row rows[] = {
        {"little endian", kLittle + kVertex + kFace + "end_header\n" + binaryTriangle(false), "read", "", ""},
        {"big endian", big + kVertex + kFace + "end_header\n" + binaryTriangle(true), "read", "", ""},
        {"ascii", kAscii + kVertex + kFace + "end_header\n" + kAsciiBody, "other", "", ""},
        {"type aliases", kLittle + "element vertex 3\nproperty float32 x\nproperty float32 y\nproperty float32 z\n"
                         "element face 1\nproperty list uint8 int32 vertex_indices\nend_header\n" + binaryTriangle(false),
         "read", "", ""},
        {"ushort count", kLittle + kVertex + "element face 1\nproperty list ushort uint vertex_index\nend_header\n" +
                             binaryTriangle(false, 2),
         "read", "", ""},
        {"signed int count", kLittle + kVertex + "element face 1\nproperty list int int vertex_indices\nend_header\n" +
                                 binaryTriangle(false, 4),
         "read", "", "Ply: invalid count type (int) on line 8"},
        {"float indices", kLittle + kVertex + "element face 1\nproperty list uchar float vertex_indices\nend_header\n" +
                              binaryTriangle(false),
         "other", "bad PLY header: \"property list uchar float vertex_indices\"", ""},
        {"unknown element", kLittle + kVertex + kFace + "element edge 0\nproperty int v1\nend_header\n" +
                                binaryTriangle(false),
         "other", "", ""},
        {"unknown vertex property", kLittle + kVertex + "property float quality\n" + kFace + "end_header\n" +
                                        binaryTriangle(false).insert(12, 4, '\0').insert(28, 4, '\0').insert(44, 4, '\0'),
         "read", "", ""},
        {"unknown type", kLittle + kVertex + "property int64 quality\n" + kFace + "end_header\n" + binaryTriangle(false),
         "other", "bad PLY header: \"property int64 quality\"", "Ply: unsupported type on line 7"},
        {"byte-order mark", "\xEF\xBB\xBF" + kLittle + kVertex + kFace + "end_header\n" + binaryTriangle(false), "read",
         "", "Ply: invalid first line in header"},
        {"crlf binary", crlf(kLittle + kVertex + kFace + "end_header\n") + binaryTriangle(false), "other", "", ""},
        {"crlf ascii", crlf(kAscii + kVertex + kFace + "end_header\n" + kAsciiBody), "other", "", ""},
        {"no end_header", kLittle + kVertex + kFace, "other", "bad PLY header: no \"end_header\" line",
         "Ply: missing end_header"},
        {"cut after end_header", kLittle + kVertex + kFace + "end_header", "other",
         "bad PLY header: the file ends after \"end_header\"", ""},
        {"cut body", kLittle + kVertex + kFace + "end_header\n" + binaryTriangle(false).substr(0, 30), "failed",
         "the file ends early", ""},
        {"cut inside a line", kLittle + "element vertex 3\nproperty flo", "other",
         "bad PLY header: no \"end_header\" line", "Ply: unsupported type on line 4"},
        {"not ply", "plx\n" + kVertex + kFace + "end_header\n", "other", "bad PLY header: the file does not begin with \"ply\"",
         "Ply: invalid first line in header"},
        {"version 1", "ply\nformat binary_little_endian 1\n" + kVertex + kFace + "end_header\n" + binaryTriangle(false),
         "other", "bad PLY header: \"format binary_little_endian 1\"", ""},
        {"format after a comment", "ply\ncomment made by hand\nformat binary_little_endian 1.0\n" + kVertex + kFace +
                                       "end_header\n" + binaryTriangle(false),
         "other", "", "Ply: unexpected format token on line 3"},
        {"comment before end_header", kLittle + kVertex + kFace + "comment last\nend_header\n" + binaryTriangle(false),
         "other", "bad PLY header: the line before \"end_header\" ends in a way the reader cannot follow", ""},
        {"empty line before end_header", kLittle + kVertex + kFace + "\nend_header\n" + binaryTriangle(false), "other", "",
         "Ply: can't extract first token on line 9"},
        {"end_header joined to a word", kLittle + kVertex + kFace + "end_headers\n" + binaryTriangle(false), "other",
         "bad PLY header: \"end_header\" is not a line of its own", "Ply: unsupported token \"end_headers\" on line 9"},
        {"end_header after a tab", kLittle + kVertex + kFace + "\tend_header\nend_header\n" + binaryTriangle(false), "other",
         "bad PLY header: \"?end_header\"", ""},
        {"tab between words", kLittle + "element vertex 3\nproperty\tfloat x\nproperty float y\nproperty float z\n" +
                                  kFace + "end_header\n" + binaryTriangle(false),
         "other", "", ""},
        {"empty line", kLittle + "\n" + kVertex + kFace + "end_header\n" + binaryTriangle(false), "other",
         "bad PLY header: \"\"", "Ply: can't extract first token on line 3"},
        {"indented end_header", kLittle + kVertex + kFace + " end_header\n" + binaryTriangle(false), "other",
         "bad PLY header: no \"end_header\" line", ""},
        {"end_header with more", kLittle + kVertex + kFace + "end_header now\n" + binaryTriangle(false), "other",
         "bad PLY header: \"end_header\" is not a line of its own", "opened: Ply: skipping garbage in header\n"},
        {"obj_info", kLittle + "obj_info scanner 2\n" + kVertex + kFace + "end_header\n" + binaryTriangle(false), "other",
         "", ""},
        {"property twice", kLittle + kVertex + "property float x\n" + kFace + "end_header\n" + binaryTriangle(false),
         "other", "", "Ply: element \"vertex\" already has a property \"x\" on line 7"},
        {"property before element", kLittle + "property float x\n" + kVertex + kFace + "end_header\n", "other",
         "bad PLY header: \"property float x\"", "Ply: property specified w/o element on line 3"},
        {"count not a number", kLittle + "element vertex three\nproperty float x\n" + kFace + "end_header\n", "other",
         "bad PLY header: \"element vertex three\"", "Ply: can't extract count token on line 3"},
        {"count too large", kLittle + "element vertex 4294967296\n" + kVertex.substr(17) + kFace + "end_header\n",
         "other", "bad PLY header: \"element vertex 4294967296\"", ""},
        {"texture coordinates", kLittle + kVertex + "property float u\nproperty float v\n" + kFace + "end_header\n" +
                                    binaryTriangle(false),
         "other", "the file ends early", ""},
        {"face property before indices", kLittle + kVertex + "element face 1\nproperty uchar flags\n"
                                         "property list uchar int vertex_indices\nend_header\n" + binaryTriangle(false) + "x",
         "other", "bad PLY header: \"property list uchar int vertex_indices\" follows other face properties", ""},
        {"points only", kLittle + kVertex + "end_header\n" + binaryTriangle(false).substr(0, 36), "other",
         "the file holds 3 points and no faces", ""},
    };
    char folder[] = "/tmp/plyheadertableXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    for (const Row& row : rows) {
        const std::string path = std::string(folder) + "/case.ply";
        {
            std::ofstream file(path, std::ios::binary | std::ios::trunc);
            file.write(row.bytes.data(), std::streamsize(row.bytes.size()));
        }
        const Outcome outcome = judge(path);
        EXPECT_EQ(outcome.direct, row.direct) << row.name;
        EXPECT_EQ(outcome.check, row.check) << row.name;
        EXPECT_EQ(outcome.tools, row.tools) << row.name;
    }
    std::filesystem::remove_all(folder);
}

} // namespace

#include "topology/PlyHeader.h"

namespace {

TEST(PlyHeaderTable, TheParserGivesElementsPropertiesAndTheBody)
{
    using namespace Zenthor::Topology;
    const std::string text = crlf("\xEF\xBB\xBFply\nformat binary_big_endian 1.0\nelement vertex 3\nproperty double x\n"
                                  "element face 12\nproperty list ushort uint32 vertex_index\nend_header\n") + "BODY";
    const PlyHeader header = readPlyHeader(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    ASSERT_TRUE(header.ended);
    EXPECT_EQ(header.mark, 3u);
    EXPECT_TRUE(header.crlfEnd);
    EXPECT_EQ(text.substr(header.body), "BODY");
    ASSERT_EQ(header.elements.size(), 2u);
    EXPECT_EQ(header.elements[1].name, "face");
    EXPECT_EQ(header.elements[1].count, 12u);
    const PlyProperty& indices = header.element("face")->properties.at(0);
    EXPECT_TRUE(indices.list);
    EXPECT_EQ(indices.countType, PlyType::UShort);
    EXPECT_EQ(indices.itemType, PlyType::UInt);
    EXPECT_EQ(indices.name, "vertex_index");
    EXPECT_EQ(header.element("vertex")->properties.at(0).size(), 8);
    EXPECT_EQ(header.lines.at(1).kind, PlyLineKind::Format);
    EXPECT_EQ(header.lines.at(1).words.at(1), "binary_big_endian");
    EXPECT_EQ(header.lines.back().kind, PlyLineKind::End);

    // Cut inside the header: no end, and nothing read past the bytes given.
    const PlyHeader cut = readPlyHeader(reinterpret_cast<const unsigned char*>(text.data()), 40);
    EXPECT_FALSE(cut.ended);
    const PlyHeader stream = readPlyHeader(reinterpret_cast<const unsigned char*>(text.data()), text.size(), text.size(),
                                           PlyHeaderEnd::FirstWord);
    ASSERT_TRUE(stream.ended);
    EXPECT_EQ(text.substr(stream.body), "BODY");
}

} // namespace

namespace {

// The parts the readers leave out are named from the header's own lines: a comment that
// mentions "end_header" does not end it.
TEST(PlyHeaderTable, UnreadPartsComeFromTheWholeHeader)
{
    char folder[] = "/tmp/plyunreadXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/parts.ply";
    {
        std::ofstream file(path, std::ios::binary);
        file << "ply\nformat binary_little_endian 1.0\ncomment the end_header line follows\n" << kVertex
             << "property uchar red\nproperty float quality\n" << kFace << "property uchar flags\n"
             << "element edge 1\nproperty int vertex1\nend_header\n";
    }
    const std::vector<std::string> parts = Zenthor::Topology::unreadPlyParts(path);
    const std::vector<std::string> expected = {"the PLY element 'edge' (1 record) is not read",
                                               "the PLY vertex properties 'red', 'quality' are not read",
                                               "the PLY face properties 'flags' are not read"};
    EXPECT_EQ(parts, expected);
    std::filesystem::remove_all(folder);
}

} // namespace
