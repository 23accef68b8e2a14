// One table of PLY files through every reader that takes them: the converter (a child
// process), the mesh file service, the half-edge read, the polygon tools' module and the
// engines' mesh reader. A damaged file is refused by each with the same words; the polygon tools
// keep a few stricter forms of their own, and read headers, not meshes.
#include "engines/SurfaceFromPoints.h"
#include "graphics/tools/Ply.h"
#include "io/package/MeshIOService.h"
#include "objects/Model.h"
#include "tests/PlyBytes.h"
#include "tests/TestProcess.h"
#include "topology/MeshFileCheck.h"
#include "topology/OpenMeshUtility.h"
#include "topology/PlyHeader.h"

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using mwtest::PlyBody;

const std::string kVertex = "element vertex 3\nproperty float x\nproperty float y\nproperty float z\n";
const std::string kFace = "element face 1\nproperty list uchar int vertex_indices\n";
const std::string kAsciiBody = "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";

std::string head(const std::string& format) { return "ply\nformat " + format + " 1.0\n"; }

// Three vertices and one triangle, little-endian; the corner count in `countBytes` bytes.
std::string binaryBody(int countBytes = 1)
{
    PlyBody body;
    body.xyz(0, 0, 0).xyz(1, 0, 0).xyz(0, 1, 0);
    if (countBytes == 1) body.put<std::uint8_t>(3);
    else body.put<std::int32_t>(3);
    return body.put<std::int32_t>(0).put<std::int32_t>(1).put<std::int32_t>(2).bytes;
}

const std::string kBinary = head("binary_little_endian") + kVertex + kFace + "end_header\n" + binaryBody();
const std::string kAscii = head("ascii") + kVertex + kFace + "end_header\n" + kAsciiBody;

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    return text.replace(text.find(from), from.size(), to);
}

std::string crlf(const std::string& text)
{
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

// What follows the service's "not a readable PLY file: ", to the line's end.
std::string reason(const std::string& text)
{
    const std::string lead = "not a readable PLY file: ";
    const std::size_t at = text.find(lead);
    if (at == std::string::npos) return "(" + text + ")";
    const std::size_t end = text.find('\n', at);
    return text.substr(at + lead.size(), end == std::string::npos ? std::string::npos : end - at - lead.size());
}

class PlyDoors : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    std::string write(const std::string& bytes)
    {
        const std::string path = m_dir.filePath(QStringLiteral("case.ply")).toStdString();
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        return path;
    }
    std::string read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Each door's verdict: "" when it reads the file, else its reason.
    std::string converter(const std::string& path)
    {
        const std::string out = m_dir.filePath(QStringLiteral("out.zvm")).toStdString();
        const std::string said = m_dir.filePath(QStringLiteral("out.txt")).toStdString();
        const std::string err = m_dir.filePath(QStringLiteral("err.txt")).toStdString();
        const pid_t pid = TestTools::start({std::string(MW_BINARY_DIR) + "/bin/ZVMConverter", "--input", path, "--output", out},
                                           [&](posix_spawn_file_actions_t& actions) {
                                               posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, said.c_str(),
                                                                                O_WRONLY | O_CREAT | O_TRUNC, 0644);
                                               posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                                                                O_WRONLY | O_CREAT | O_TRUNC, 0644);
                                           });
        int status = -1;
        if (pid <= 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return "(did not run)";
        return WEXITSTATUS(status) == 0 ? std::string() : reason(read(err));
    }
    std::string service(const std::string& path)
    {
        const Zenthor::IO::LoadResult loaded =
            Zenthor::IO::GetMeshIOService()->LoadMeshSynchronously(QString::fromStdString(path).toStdWString());
        return loaded.model ? std::string() : reason(loaded.report.failure);
    }
    std::string halfEdge(const std::string& path)
    {
        Zenthor::Topology::MeshFileReport report;
        std::unique_ptr<Zenthor::Topology::OpenMeshUtility::Mesh> mesh(
            Zenthor::Topology::OpenMeshUtility::ReadMesh(path.c_str(), report));
        return mesh ? std::string() : report.failure;
    }
    std::string engines(const std::string& path)
    {
        std::vector<std::array<double, 3>> vertices;
        std::vector<std::array<std::size_t, 3>> faces;
        std::string failure;
        return LocalEngines::ReadPly(QString::fromStdString(path), vertices, faces, &failure) && !faces.empty()
                   ? std::string()
                   : failure;
    }
    // The header opened, then every element skipped; what it logs last.
    std::string tools(const std::string& path)
    {
        std::ostringstream logged;
        std::streambuf* err = std::cerr.rdbuf(logged.rdbuf());
        std::streambuf* out = std::cout.rdbuf(logged.rdbuf());
        bool read = false;
        {
            ReMesh::Ply ply;
            read = ply.open(path);
            for (std::size_t e = 0; read && e < ply.elements.size(); ++e)
                read = ply.format == ReMesh::Ply::ASCII ? ply._skip_ASC(ply.elements[e]) : ply._skip_BIN(ply.elements[e]);
        }
        std::cerr.rdbuf(err);
        std::cout.rdbuf(out);
        std::string line = logged.str();
        if (read) return std::string();
        if (!line.empty() && line.back() == '\n') line.pop_back();
        line = line.substr(line.rfind('\n') + 1);
        return line.compare(0, 5, "Ply: ") == 0 ? line.substr(5) : "(" + line + ")";
    }

    QTemporaryDir m_dir;
};

struct Row {
    const char* name;
    std::string bytes;
    const char* meshes; // what the converter, the service, the half-edge read and the engines say; "" when they read it
    const char* tools;  // what the polygon tools say when it differs (null: the same)
};

TEST_F(PlyDoors, EachDamagedFileMeetsOneRuleAndOneMessage)
{
    const std::string little = head("binary_little_endian"), ascii = head("ascii");
    PlyBody negative;
    negative.xyz(0, 0, 0).xyz(1, 0, 0).xyz(0, 1, 0).put<std::int8_t>(-1);
    PlyBody bytesX;
    bytesX.put<std::uint8_t>(0).put(0.0f).put(0.0f).put<std::uint8_t>(1).put(0.0f).put(0.0f).put<std::uint8_t>(0).put(1.0f).put(0.0f);
    bytesX.tri(0, 1, 2);
    PlyBody big;
    big.big = true;
    big.xyz(0, 0, 0).xyz(1, 0, 0).xyz(0, 1, 0).tri(0, 1, 2);
    PlyBody shortCount;
    shortCount.xyz(0, 0, 0).xyz(1, 0, 0).xyz(0, 1, 0).put<std::uint16_t>(3);
    shortCount.put<std::uint32_t>(0).put<std::uint32_t>(1).put<std::uint32_t>(2);
    const std::string header = kVertex + kFace + "end_header";
    const char* step = "the line before \"end_header\" ends in a way the readers cannot follow on line 8";
    const Row rows[] = {
        // The header, by the rules every reader keeps.
        {"not ply", "plx" + kAscii.substr(3), "invalid first line in header", nullptr},
        {"an empty line", ascii + "\n" + kVertex + kFace + "end_header\n" + kAsciiBody, "can't extract first token on line 3", nullptr},
        {"unknown format", replaced(kBinary, "binary_little_endian", "binary_middle_endian"), "unsupported format on line 2", nullptr},
        {"version 2", replaced(kAscii, "ascii 1.0", "ascii 2.0"), "unsupported version on line 2", nullptr},
        {"format after a comment", "ply\ncomment first\nformat ascii 1.0\n" + kVertex + kFace + "end_header\n" + kAsciiBody,
         "unexpected format token on line 3", nullptr},
        {"count not a number", replaced(kAscii, "vertex 3", "vertex three"), "can't extract count token on line 3", nullptr},
        {"a word after the count", replaced(kAscii, "vertex 3", "vertex 3 4"), "unexpected token \"4\" on line 3", nullptr},
        {"property before element", ascii + "property float x\n" + kVertex + kFace + "end_header\n" + kAsciiBody,
         "property specified w/o element on line 3", nullptr},
        {"unknown type", replaced(kBinary, "float z", "float128 z"), "unsupported type on line 6", nullptr},
        {"a word after the name", replaced(kAscii, "float x", "float x y"), "unexpected token \"y\" on line 4", nullptr},
        {"property twice", replaced(kAscii, "float z\n", "float z\nproperty float x\n"),
         "element \"vertex\" already has a property \"x\" on line 7", nullptr},
        {"list length in float", replaced(kAscii, "list uchar", "list float"), "invalid count type (float) on line 8", nullptr},
        {"unknown keyword", ascii + "bogus\n" + kVertex + kFace + "end_header\n" + kAsciiBody, "unsupported token \"bogus\" on line 3",
         nullptr},
        {"cut inside the header", kBinary.substr(0, kBinary.find("element face")), "missing end_header", nullptr},
        {"cut inside a word", kBinary.substr(0, 40), "unsupported token \"elem\" on line 3", nullptr},
        {"end_header joined to a word", replaced(kBinary, "end_header", "end_headers"), "unsupported token \"end_headers\" on line 9",
         nullptr},
        {"element without properties", ascii + kVertex + kFace + "element edge 1\nend_header\n" + kAsciiBody,
         "element \"edge\" has no property", nullptr},
        {"no format", "ply\n" + kVertex + kFace + "end_header\n" + kAsciiBody, "unspecified format", nullptr},
        {"an empty line before end_header", little + kVertex + kFace + "\nend_header\n" + binaryBody(),
         "can't extract first token on line 9", nullptr},
        // The header, by the mesh readers' rules: the tools read headers, not meshes.
        {"points only", ascii + kVertex + "end_header\n0 0 0\n1 0 0\n0 1 0\n", "the file holds 3 points and no faces", ""},
        {"no z", ascii + replaced(kVertex, "property float z\n", "") + kFace + "end_header\n0 0\n1 0\n0 1\n3 0 1 2\n",
         "element \"vertex\" has no \"z\" coordinate on line 3", ""},
        {"corners in float", replaced(kAscii, "uchar int", "uchar float"), "the face corners are not of an integer type on line 8", ""},
        {"more records than a mesh holds", replaced(kBinary, "vertex 3", "vertex 4294967296"),
         "element \"vertex\" counts more records (4294967296) than a mesh can hold on line 3",
         "error while skipping property \"x\" of element \"vertex\" 5"},
        {"binary coordinates in bytes",
         little + replaced(kVertex, "float x", "uchar x") + kFace + "end_header\n" + bytesX.bytes,
         "property \"x\" cannot be read as uchar on line 4", ""},
        // Kept from when a reader of the half-edge library, which read such bodies out of step, read them.
        {"a comment just before end_header", little + kVertex + kFace + "comment last\nend_header\n" + binaryBody(),
         "the line before \"end_header\" ends in a way the readers cannot follow on line 9", ""},
        {"end_header after a tab", little + kVertex + kFace + "\tend_header\nend_header\n" + binaryBody(), step, ""},
        {"indented end_header", little + header.substr(0, header.size() - 10) + " end_header\n" + binaryBody(), step, ""},
        {"end_header with more", little + header + " now\n" + binaryBody(), step, ""},
        {"cut after end_header", little + header, step, "error while skipping property \"x\" of element \"vertex\" 1"},
        {"a face property before the corners",
         little + kVertex + "element face 1\nproperty uchar flags\nproperty list uchar int vertex_indices\nend_header\n" +
             binaryBody() + "x",
         "the face corners follow other face properties on line 9", ""},
        // The records.
        {"cut inside the faces", kBinary.substr(0, kBinary.size() - 3), "the file ends early",
         "error while skipping property \"vertex_indices\" of element \"face\" 1"},
        {"a word that is no number", replaced(kAscii, "1 0 0", "1 zero 0"),
         "the value \"zero\" does not read as a number of its property's type",
         "error while skipping property \"y\" of element \"vertex\" 2"},
        {"a negative list length", replaced(little + kVertex + kFace, "list uchar", "list char") + "end_header\n" + negative.bytes,
         "a list of the file has a negative length", "invalid count type (char) on line 8"},
        {"beyond single precision", replaced(kAscii, "1 0 0", "1e39 0 0"), "a vertex coordinate is beyond the range of single precision",
         ""},
        {"texture coordinates the body lacks",
         little + kVertex + "property float u\nproperty float v\n" + kFace + "end_header\n" + binaryBody(), "the file ends early",
         "error while skipping property \"x\" of element \"vertex\" 3"},
        // Sound files; the tools keep the stricter forms of their own module.
        {"binary", kBinary, "", nullptr},
        {"text over CRLF", crlf(kAscii), "", nullptr},
        {"list lengths in int", replaced(little + kVertex + kFace, "list uchar", "list int") + "end_header\n" + binaryBody(4), "",
         "invalid count type (int) on line 8"},
        {"a byte-order mark", "\xEF\xBB\xBF" + kBinary, "", "invalid first line in header"},
        {"big endian", head("binary_big_endian") + header + "\n" + big.bytes, "", nullptr},
        {"type aliases",
         little + "element vertex 3\nproperty float32 x\nproperty float32 y\nproperty float32 z\n"
                  "element face 1\nproperty list uint8 int32 vertex_indices\nend_header\n" + binaryBody(),
         "", nullptr},
        {"ushort count", little + kVertex + "element face 1\nproperty list ushort uint vertex_index\nend_header\n" +
                             shortCount.bytes,
         "", nullptr},
        {"obj_info", little + "obj_info scanner 2\n" + header + "\n" + binaryBody(), "", nullptr},
        {"tab between words", replaced(kBinary, "property float x", "property\tfloat x"), "", nullptr},
        {"version 1", replaced(kBinary, "little_endian 1.0", "little_endian 1"), "", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = write(row.bytes);
        EXPECT_EQ(converter(path), row.meshes);
        EXPECT_EQ(service(path), row.meshes);
        EXPECT_EQ(halfEdge(path), row.meshes);
        EXPECT_EQ(engines(path), row.meshes);
        EXPECT_EQ(tools(path), row.tools ? row.tools : row.meshes);
    }
}

// The layout the rules give: elements, properties, where the body starts, the header's words.
TEST_F(PlyDoors, TheLayoutGivesElementsPropertiesAndTheBody)
{
    using namespace Zenthor::Topology;
    const std::string text = crlf("\xEF\xBB\xBFply extra\nformat binary_big_endian 1.0\ncomment made by hand\n"
                                  "element vertex 3\nproperty double x\nproperty double y\nproperty double z\n"
                                  "element face 12\nproperty list ushort uint32 vertex_index\nend_header\n") + "BODY";
    const auto* data = reinterpret_cast<const unsigned char*>(text.data());
    PlyLayout layout;
    PlyFault fault;
    ASSERT_TRUE(readPlyLayout(data, text.size(), PlyRules::meshes(), layout, fault)) << fault.text();
    EXPECT_EQ(layout.mark, 3u);
    EXPECT_EQ(layout.format, PlyFormat::BinaryBigEndian);
    EXPECT_EQ(text.substr(layout.body), "BODY");
    EXPECT_EQ(layout.comments, std::vector<std::string>{"made by hand\r"});
    EXPECT_EQ(layout.garbage, std::vector<std::size_t>{1});
    ASSERT_EQ(layout.elements.size(), 2u);
    EXPECT_EQ(layout.elements[0].recordSize(), 24u);
    EXPECT_EQ(layout.faceElement, 1);
    const PlyField& corners = layout.elements[1].fields.at(0);
    EXPECT_TRUE(corners.list);
    EXPECT_EQ(corners.countType, PlyType::UShort);
    EXPECT_EQ(corners.type, PlyType::UInt);
    EXPECT_EQ(corners.role, PlyRole::Corners);
    EXPECT_EQ(layout.elements[1].recordSize(), 0u);

    // Cut inside the header: no end, and nothing read past the bytes given.
    EXPECT_FALSE(readPlyLayout(data, 40, PlyRules::meshes(), layout, fault));
    EXPECT_EQ(fault.text(), "missing end_header");
    // The polygon tools take no byte-order mark.
    EXPECT_FALSE(readPlyLayout(data, text.size(), PlyRules::tools(), layout, fault));
    EXPECT_EQ(fault.text(), "invalid first line in header");
}

// The parts the readers leave out are named from the header's own lines: a comment that
// mentions "end_header" does not end it.
TEST_F(PlyDoors, UnreadPartsComeFromTheWholeHeader)
{
    const std::string path =
        write(head("binary_little_endian") + "comment the end_header line follows\n" + kVertex +
              "property uchar red\nproperty float quality\n" + kFace + "property uchar flags\n" +
              "element edge 1\nproperty int vertex1\nend_header\n");
    const std::vector<std::string> parts = Zenthor::Topology::unreadPlyParts(path);
    const std::vector<std::string> expected = {"the PLY element 'edge' (1 record) is not read",
                                               "the PLY vertex properties 'red', 'quality' are not read",
                                               "the PLY face properties 'flags' are not read"};
    EXPECT_EQ(parts, expected);
}

} // namespace
