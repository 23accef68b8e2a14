// PLY meshes as the outside mesher writes them, read back through the shared header parser.

#include "engines/SurfaceFromPoints.h"
#include "tests/PlyBytes.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using LocalEngines::ReadPly;

using Body = mwtest::PlyBody;

const float kSquare[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};

// The outside mesher's layout: float positions, faces of uchar counts and int corners.
std::string MesherPly(const std::vector<std::vector<std::int32_t>>& faces, const char* head = "")
{
    std::string text = std::string(head) + "ply\nformat binary_little_endian 1.0\nelement vertex 4\nproperty float x\n"
                       "property float y\nproperty float z\nelement face " + std::to_string(faces.size()) +
                       "\nproperty list uchar int vertex_index\nend_header\n";
    Body body;
    for (const auto& p : kSquare) body.put(p[0]).put(p[1]).put(p[2]);
    for (const auto& face : faces) {
        body.put(std::uint8_t(face.size()));
        for (std::int32_t corner : face) body.put(corner);
    }
    return text + body.bytes;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    return text.replace(text.find(from), from.size(), to);
}

std::string Described(const std::vector<std::array<double, 3>>& vertices, const std::vector<std::array<std::size_t, 3>>& faces)
{
    std::ostringstream out;
    for (const auto& v : vertices) out << v[0] << ' ' << v[1] << ' ' << v[2] << ", ";
    out << "|";
    for (const auto& f : faces) out << ' ' << f[0] << ' ' << f[1] << ' ' << f[2] << ',';
    return out.str();
}

std::string Write(const QTemporaryDir& dir, const std::string& bytes)
{
    const std::string path = dir.filePath(QStringLiteral("mesh.ply")).toStdString();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path;
}

TEST(ReadPly, ReadsEveryLayoutAndPassesOverWhatItDoesNotTake)
{
    Body big;
    big.big = true;
    for (const auto& p : kSquare) big.put(double(p[0])).put(double(p[1])).put(double(p[2])).put(0.5f).put(std::uint8_t(200));
    big.put(std::uint8_t(4)).put(std::uint32_t(0)).put(std::uint32_t(1)).put(std::uint32_t(2)).put(std::uint32_t(3));
    big.put(std::int32_t(7)).put(std::int32_t(8));
    const std::string bigEndian = "ply\nformat binary_big_endian 1.0\ncomment made by hand\nelement vertex 4\n"
                                  "property double x\nproperty double y\nproperty double z\nproperty float quality\n"
                                  "property uchar red\nelement face 1\nproperty list uchar uint vertex_indices\n"
                                  "element edge 1\nproperty int vertex1\nproperty int vertex2\nend_header\n" + big.bytes;
    Body counts;
    for (const auto& p : kSquare) counts.put(p[0]).put(p[1]).put(p[2]);
    counts.put(std::uint32_t(3)).put(std::int32_t(0)).put(std::int32_t(1)).put(std::int32_t(2));
    const std::string uintCounts = "ply\nformat binary_little_endian 1.0\nelement vertex 4\nproperty float x\n"
                                   "property float y\nproperty float z\nelement face 1\n"
                                   "property list uint int vertex_indices\nend_header\n" + counts.bytes;
    const std::string ascii = "ply\r\nformat ascii 1.0\r\nelement vertex 4\r\nproperty float x\r\nproperty float y\r\n"
                              "property float z\r\nproperty uchar red\r\nelement face 1\r\n"
                              "property list uchar int vertex_indices\r\nend_header\r\n"
                              "0 0 0 9\r\n1 0 0 9\r\n1 1 0 9\r\n0 1 0 9\r\n4 0 1 2 3\r\n";
    const std::string square = "0 0 0, 1 0 0, 1 1 0, 0 1 0, |";
    const struct {
        const char* name;
        std::string bytes;
        std::string read;
    } cases[] = {
        {"the mesher's layout", MesherPly({{0, 1, 2}, {0, 2, 3}}), square + " 0 1 2, 0 2 3,"},
        {"big endian, other properties and elements", bigEndian, square + " 0 1 2, 0 2 3,"},
        {"text over CRLF, a polygon fanned", ascii, square + " 0 1 2, 0 2 3,"},
        {"counts of four bytes", uintCounts, square + " 0 1 2,"},
        {"a byte-order mark", MesherPly({{0, 1, 2}}, "\xEF\xBB\xBF"), square + " 0 1 2,"},
        // Faces naming no vertex or one twice are left out; three faces around one edge stay.
        {"faces that name no vertex or one twice", MesherPly({{0, 1, 9}, {0, 1, 1}, {-1, 1, 2}, {0, 1}, {1, 2, 3}}),
         square + " 1 2 3,"},
        {"three faces around one edge", MesherPly({{0, 1, 2}, {1, 0, 3}, {0, 1, 3}}), square + " 0 1 2, 1 0 3, 0 1 3,"},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const auto& c : cases) {
        std::vector<std::array<double, 3>> vertices;
        std::vector<std::array<std::size_t, 3>> faces;
        ASSERT_TRUE(ReadPly(QString::fromStdString(Write(dir, c.bytes)), vertices, faces)) << c.name;
        EXPECT_EQ(Described(vertices, faces), c.read) << c.name;
    }
}

TEST(ReadPly, DamagedFilesAreRefused)
{
    const std::string whole = MesherPly({{0, 1, 2}, {0, 2, 3}});
    const std::string header = whole.substr(0, whole.find("end_header\n") + 11);
    Body negative;
    for (const auto& p : kSquare) negative.put(p[0]).put(p[1]).put(p[2]);
    negative.put(std::int8_t(-1));
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"cut inside the faces", whole.substr(0, whole.size() - 3)},
        {"cut inside the header", whole.substr(0, 40)},
        {"no end_header", Replaced(whole, "end_header", "end_headr")},
        {"unknown format", Replaced(whole, "binary_little_endian", "binary_middle_endian")},
        {"unknown type", Replaced(whole, "property float z", "property float128 z")},
        {"no z", Replaced(whole, "property float z\n", "")},
        {"count not a number", Replaced(whole, "element face 2", "element face two")},
        {"a huge count", Replaced(whole, "element face 2", "element face 2147483647")},
        {"negative list count", Replaced(header, "list uchar int", "list char int") + negative.bytes},
        {"text that is not a number", "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\n"
                                      "property float z\nend_header\n0 zero 0\n"},
        {"not ply", "plx" + whole.substr(3)},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const auto& c : cases) {
        std::vector<std::array<double, 3>> vertices{{1, 2, 3}};
        std::vector<std::array<std::size_t, 3>> faces;
        EXPECT_FALSE(ReadPly(QString::fromStdString(Write(dir, c.bytes)), vertices, faces)) << c.name;
    }
    std::vector<std::array<double, 3>> vertices;
    std::vector<std::array<std::size_t, 3>> faces;
    EXPECT_FALSE(ReadPly(dir.filePath(QStringLiteral("missing.ply")), vertices, faces));
    EXPECT_FALSE(ReadPly(dir.path(), vertices, faces)); // a folder
}

} // namespace
