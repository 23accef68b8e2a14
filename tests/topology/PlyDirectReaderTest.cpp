// The direct PLY reader against the half-edge reader: the same model, or an honest hand-over.
#include "objects/Model.h"
#include "objects/RawMaterial.h"
#include "topology/MeshFileCheck.h"
#include "topology/OpenMeshUtility.h"
#include "topology/PlyDirectReader.h"
#include "topology/ReadProgress.h"
#include "tests/PlyBytes.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

using Zenthor::Objects::Model;
using Zenthor::Objects::Node;
using Zenthor::Topology::OpenMeshUtility;
using Zenthor::Topology::PlyDirectResult;
using Zenthor::Topology::ReadPlyDirect;

namespace {

using PlyBuilder = mwtest::PlyBody;

std::string vertexFaceHeader(std::size_t vertices, std::size_t faces, const char* format = "binary_little_endian")
{
    return "ply\nformat " + std::string(format) + " 1.0\ncomment made by hand\nelement vertex " +
           std::to_string(vertices) + "\nproperty float x\nproperty float y\nproperty float z\nelement face " +
           std::to_string(faces) + "\nproperty list uchar int vertex_indices\nend_header\n";
}

// Vertices on a 3 x 3 grid (with two repeated positions and a negative zero), then the faces.
std::string gridPly(const std::vector<std::array<int, 3>>& faces)
{
    PlyBuilder b;
    const float points[11][3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0},
                                 {0, 2, 0}, {1, 2, 0}, {2, 2, 1}, {1, 1, 0}, {-0.0f, 0, 0}};
    for (const auto& p : points) b.xyz(p[0], p[1], p[2]);
    for (const auto& f : faces) b.tri(f[0], f[1], f[2]);
    return vertexFaceHeader(11, faces.size()) + b.bytes;
}

void expectSameModel(const Model& got, const Model& want)
{
    EXPECT_EQ(std::wstring(got.modelName()), std::wstring(want.modelName()));
    ASSERT_EQ(got.materials.size(), want.materials.size());
    for (std::size_t i = 0; i < got.materials.size(); ++i) {
        EXPECT_EQ(std::wstring(got.materials[i].materialName()), std::wstring(want.materials[i].materialName()));
        EXPECT_EQ(std::wstring(got.materials[i].textureTag() ? got.materials[i].textureTag() : L""),
                  std::wstring(want.materials[i].textureTag() ? want.materials[i].textureTag() : L""));
    }
    EXPECT_EQ(got.nodeCount, want.nodeCount);
    ASSERT_EQ(got.groups.size(), want.groups.size());
    for (std::size_t g = 0; g < got.groups.size(); ++g) {
        const Node* a = dynamic_cast<const Node*>(got.groups[g]);
        const Node* b = dynamic_cast<const Node*>(want.groups[g]);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(std::wstring(a->name.c_str()), std::wstring(b->name.c_str()));
        EXPECT_EQ(a->lodLevel, b->lodLevel);
        ASSERT_EQ(a->mesh.positionsSize(), b->mesh.positionsSize());
        for (std::size_t i = 0; i < a->mesh.positionsSize(); ++i) {
            const auto &p = a->mesh.positionsData()[i], &q = b->mesh.positionsData()[i];
            EXPECT_TRUE(std::memcmp(&p.x, &q.x, sizeof(float)) == 0 && p.y == q.y && p.z == q.z) << "position " << i;
        }
        ASSERT_EQ(a->mesh.indicesSize(), b->mesh.indicesSize());
        for (std::size_t i = 0; i < a->mesh.indicesSize(); ++i) {
            EXPECT_EQ(a->mesh.indexAt(i), b->mesh.indexAt(i)) << "corner " << i;
        }
        ASSERT_EQ(a->mesh.normalsSize(), b->mesh.normalsSize());
        for (std::size_t i = 0; i < a->mesh.normalsSize(); ++i) {
            const auto &m = a->mesh.normalsData()[i], &n = b->mesh.normalsData()[i];
            EXPECT_TRUE(m.x == n.x && m.y == n.y && m.z == n.z) << "normal " << i;
        }
        EXPECT_EQ(a->mesh.textureCoordsSize(), b->mesh.textureCoordsSize());
        ASSERT_EQ(a->mesh.vertexColorsSize(), b->mesh.vertexColorsSize());
        for (std::size_t i = 0; i < a->mesh.vertexColorsSize(); ++i) {
            EXPECT_EQ(a->mesh.vertexColorsData()[i], b->mesh.vertexColorsData()[i]) << "colour " << i;
        }
        EXPECT_EQ(a->bounds.minX(), b->bounds.minX());
        EXPECT_EQ(a->bounds.maxZ(), b->bounds.maxZ());
    }
    EXPECT_EQ(got.extents.minX(), want.extents.minX());
    EXPECT_EQ(got.extents.maxY(), want.extents.maxY());
}

class PlyDirect : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/meshweave-ply-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
    std::string write(const std::string& bytes, const std::string& name = "mesh.ply") const
    {
        const std::string file = m_dir + "/" + name;
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
        return file;
    }
    // The half-edge reader's model, or null.
    static std::unique_ptr<Model> reference(const std::string& file)
    {
        std::unique_ptr<OpenMeshUtility::Mesh> mesh(OpenMeshUtility::ReadMesh(file.c_str()));
        return std::unique_ptr<Model>(mesh ? OpenMeshUtility::ToModel(mesh.get()) : nullptr);
    }
    // Direct result; when it is not NotHandled it must agree with the half-edge reader.
    PlyDirectResult compare(const std::string& bytes) const
    {
        const std::string file = write(bytes);
        Model* raw = nullptr;
        const PlyDirectResult result = ReadPlyDirect(file, raw);
        std::unique_ptr<Model> got(raw);
        EXPECT_EQ(result == PlyDirectResult::Read, got != nullptr);
        Zenthor::Topology::MeshFileReport checked;
        if (result == PlyDirectResult::NotHandled || !Zenthor::Topology::checkMeshFile(file, checked)) {
            return result;
        }
        const std::unique_ptr<Model> want = reference(file);
        EXPECT_EQ(got != nullptr, want != nullptr);
        if (got && want) {
            expectSameModel(*got, *want);
        }
        // The public entry point gives the same either way.
        std::unique_ptr<Model> entry(OpenMeshUtility::ReadToRawMesh(file.c_str()));
        EXPECT_EQ(entry != nullptr, want != nullptr);
        if (entry && want) {
            expectSameModel(*entry, *want);
        }
        return result;
    }

    std::string m_dir;
};

TEST_F(PlyDirect, GivesTheHalfEdgeReadersModel)
{
    struct Case {
        const char* what;
        std::string bytes;
        PlyDirectResult expected;
    };
    PlyBuilder bigEndian;
    bigEndian.big = true;
    bigEndian.put(0.5).put(7.0f).put(0.0).put(std::uint8_t(9)).put(1.0f).put(1.25).put(7.0f).put(0.0).put(std::uint8_t(9))
        .put(1.0f).put(0.0).put(7.0f).put(1.0 / 3.0).put(std::uint8_t(9)).put(1.0f);
    bigEndian.put(std::uint16_t(3)).put(0u).put(1u).put(2u);
    // Normals and colours between other properties; vertices 1 and 4 share a position.
    PlyBuilder attributed;
    const float corners[5][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}};
    for (int v = 0; v < 5; ++v)
        attributed.put(std::uint8_t(40 * v)).xyz(corners[v][0], corners[v][1], corners[v][2]).put(0.6f).put(0.0f)
            .put(0.8f - 0.1f * float(v)).put(std::uint8_t(10 * v)).put(std::uint8_t(255 - v))
            .put(std::uint8_t(7));
    attributed.tri(0, 1, 2).tri(4, 3, 2);
    PlyBuilder skipped;
    skipped.xyz(0, 0, 0).xyz(1, 0, 0).xyz(0, 1, 0).xyz(1, 1, 0);
    skipped.tri(0, 1, 1).tri(-1, 1, 2).tri(0, -7, 2).put<unsigned char>(2).put(0).put(1).tri(0, 1, 2);
    skipped.put<unsigned char>(0).tri(2, 1, 3);

    const Case cases[] = {
        {"grid with repeated positions", gridPly({{0, 1, 4}, {0, 4, 3}, {1, 2, 5}, {1, 5, 9}, {3, 9, 7}, {3, 7, 6}, {10, 4, 8}}),
         PlyDirectResult::Read},
        {"big-endian doubles beside other properties",
         "ply\nformat binary_big_endian 1.0\nelement vertex 3\nproperty double x\nproperty float quality\n"
         "property double z\nproperty uchar red\nproperty float y\nelement face 1\n"
         "property list uint16 uint vertex_index\nend_header\n" + bigEndian.bytes,
         PlyDirectResult::Read},
        {"normals and colours beside other properties",
         "ply\nformat binary_little_endian 1.0\nelement vertex 5\nproperty uchar red\nproperty float x\n"
         "property float y\nproperty float z\nproperty float nx\nproperty float ny\nproperty float nz\n"
         "property uchar green\nproperty uchar blue\nproperty uchar alpha\nelement face 2\n"
         "property list uchar int vertex_indices\nend_header\n" + attributed.bytes,
         PlyDirectResult::Read},
        {"faces with a repeated or negative corner, or too few corners",
         "ply\nformat binary_little_endian 1.0\nelement vertex 4\nproperty float x\nproperty float y\n"
         "property float z\nelement face 6\nproperty list uchar int vertex_indices\nend_header\n" + skipped.bytes,
         PlyDirectResult::Read},
        // The half-edge reader may take such a corner as a vertex it made for an earlier face.
        {"a corner past the last vertex", gridPly({{0, 1, 4}, {0, 4, 1}, {1, 4, 11}}), PlyDirectResult::NotHandled},
        // Faces the half-edge mesh cannot hold as they are: its reader gives them their own vertices.
        {"an edge with three faces, a bow tie and a flipped neighbour",
         gridPly({{0, 1, 4}, {0, 4, 1}, {1, 4, 0}, {4, 1, 7}, {0, 1, 3}, {4, 5, 8}, {4, 6, 7}, {4, 0, 3}}),
         PlyDirectResult::Read},
        {"no face left", gridPly({{0, 0, 1}, {2, 2, 2}}), PlyDirectResult::Failed},
        {"an unused vertex that is not finite",
         vertexFaceHeader(4, 1) + PlyBuilder().xyz(0, 0, 0).xyz(1, 0, 0).xyz(0, 1, 0)
             .xyz(std::numeric_limits<float>::quiet_NaN(), 0, 0).tri(0, 1, 2).bytes,
         PlyDirectResult::Failed},
        {"a quad face", vertexFaceHeader(4, 1) + PlyBuilder().xyz(0, 0, 0).xyz(1, 0, 0).xyz(1, 1, 0).xyz(0, 1, 0)
             .put<unsigned char>(4).put(0).put(1).put(2).put(3).bytes,
         PlyDirectResult::NotHandled},
        {"text", "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
                 "element face 1\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n",
         PlyDirectResult::NotHandled},
        {"a comment just before the end of the header",
         "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
         "property float z\nelement face 1\nproperty list uchar int vertex_indices\ncomment last\nend_header\n" +
             PlyBuilder().xyz(0, 0, 0).xyz(1, 0, 0).xyz(0, 1, 0).tri(0, 1, 2).bytes,
         PlyDirectResult::NotHandled},
        {"another element", "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                            "property float z\nelement face 1\nproperty list uchar int vertex_indices\nelement edge 0\n"
                            "property int vertex1\nend_header\n" +
                                PlyBuilder().xyz(0, 0, 0).xyz(1, 0, 0).xyz(0, 1, 0).tri(0, 1, 2).bytes,
         PlyDirectResult::NotHandled},
        {"a face colour", "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                          "property float z\nelement face 1\nproperty list uchar int vertex_indices\nproperty uchar red\n"
                          "end_header\n" + PlyBuilder().xyz(0, 0, 0).xyz(1, 0, 0).xyz(0, 1, 0).tri(0, 1, 2).put<unsigned char>(5).bytes,
         PlyDirectResult::NotHandled},
        // The shared header rules say where the body starts, whatever the lines end with.
        {"carriage returns", "ply\r\nformat binary_little_endian 1.0\r\nelement vertex 3\r\nproperty float x\r\n"
                             "property float y\r\nproperty float z\r\nelement face 1\r\n"
                             "property list uchar int vertex_indices\r\nend_header\r\n" +
                                 PlyBuilder().xyz(0, 0, 0).xyz(1, 0, 0).xyz(0, 1, 0).tri(0, 1, 2).bytes,
         PlyDirectResult::Read},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(int(compare(c.bytes)), int(c.expected));
    }
}

// Random triangles over a few vertices make every kind of face the half-edge mesh refuses.
TEST_F(PlyDirect, RandomTriangleSoupsMatch)
{
    std::mt19937 random(15);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        const int vertices = 6 + int(random() % 40);
        const int faces = 1 + int(random() % 300);
        PlyBuilder b;
        for (int v = 0; v < vertices; ++v) {
            // Few distinct positions, so that welding joins vertices of separate faces.
            b.xyz(float(random() % 4), float(random() % 3), v % 7 == 0 ? -0.0f : float(random() % 2));
        }
        for (int f = 0; f < faces; ++f) {
            b.tri(int(random() % vertices), int(random() % vertices), int(random() % vertices));
        }
        const PlyDirectResult result = compare(vertexFaceHeader(std::size_t(vertices), std::size_t(faces)) + b.bytes);
        EXPECT_NE(int(result), int(PlyDirectResult::NotHandled));
    }
}

// Files of many thousand faces, read and checked in blocks on several processors: welding
// across blocks (equal positions first used in a later block, a negative zero), skipped faces
// and unused vertices give the half-edge reader's model and the count of damaged faces; a
// short record anywhere hands the whole file to the record-by-record reading, with the same.
TEST_F(PlyDirect, LargeSoupsReadInBlocksMatch)
{
    std::mt19937 random(77);
    const int vertices = 40000, faces = 120000;
    struct Case {
        const char* what;
        int shortRecordAt;  // a face of two corners there, or -1
        bool big;           // big-endian
        std::size_t cut;    // bytes cut off the end, mid-record
    };
    for (const Case& c : {Case{"triangles only", -1, false, 0}, Case{"a short record late", faces - 3, false, 0},
                          Case{"a short record first", 0, false, 0}, Case{"big-endian", -1, true, 0},
                          Case{"big-endian, a short record late", faces - 3, true, 0},
                          Case{"cut in the last record", -1, false, 7}, Case{"cut within the faces", -1, true, 6001}}) {
        SCOPED_TRACE(c.what);
        PlyBuilder b;
        b.big = c.big;
        std::uint64_t damaged = 0;
        for (int v = 0; v < vertices; ++v) {
            // A few hundred distinct positions, so that most vertices weld with others.
            b.xyz(v % 11 == 0 ? -0.0f : float(random() % 8), float(random() % 6), float(random() % 5));
        }
        for (int f = 0; f < faces; ++f) {
            if (f == c.shortRecordAt) {
                b.put<unsigned char>(2).put(1).put(2);
                ++damaged;
                continue;
            }
            // Later faces reach further, so that positions are first used in later blocks;
            // about one in fifty repeats a corner or names a negative one.
            const int reach = std::max(3, int(std::int64_t(vertices) * (f + 1) / faces));
            const int a = int(random() % unsigned(reach)), d = int(random() % unsigned(reach));
            const int e = random() % 100 == 0 ? -1 - int(random() % 5) : int(random() % unsigned(reach));
            damaged += e < 0 ? 1 : 0;
            b.tri(a, random() % 100 == 0 ? a : d, e);
        }
        std::string bytes = vertexFaceHeader(std::size_t(vertices), std::size_t(faces),
                                             c.big ? "binary_big_endian" : "binary_little_endian") + b.bytes;
        bytes.resize(bytes.size() - c.cut);
        // A file cut short gives no model, whichever reader meets it.
        EXPECT_EQ(int(compare(bytes)), int(c.cut ? PlyDirectResult::Failed : PlyDirectResult::Read));
        std::uint64_t counted = 0;
        std::unique_ptr<Model> model(OpenMeshUtility::ReadToRawMesh(write(bytes).c_str(), &counted));
        EXPECT_EQ(model != nullptr, c.cut == 0);
        if (!c.cut)
            EXPECT_EQ(counted, damaged);
    }
}

// The read counts its three passes (check, read, weld) as it goes, each a file's size: the
// counts only rise, pass through each third, and end at the whole for a file of triangles. A
// file that needs the record-by-record walk still ends within the total.
TEST_F(PlyDirect, ReadCountsItsPassesAsItGoes)
{
    std::mt19937 random(5);
    const int vertices = 30000, faces = 200000;
    for (const int shortRecordAt : {-1, faces / 2}) {
        SCOPED_TRACE(shortRecordAt);
        PlyBuilder b;
        for (int v = 0; v < vertices; ++v) b.xyz(float(random() % 50), float(random() % 40), float(random() % 30));
        for (int f = 0; f < faces; ++f) {
            if (f == shortRecordAt) {
                b.put<unsigned char>(2).put(1).put(2);
                continue;
            }
            const int a = int(random() % vertices);
            b.tri(a, (a + 1 + int(random() % 7)) % vertices, (a + 9 + int(random() % 5)) % vertices);
        }
        const std::string bytes = vertexFaceHeader(std::size_t(vertices), std::size_t(faces)) + b.bytes;
        const std::uint64_t size = bytes.size();
        std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
        Zenthor::Topology::ReadProgress progress(
            [&](std::uint64_t done, std::uint64_t total) { reports.emplace_back(done, total); });
        std::unique_ptr<Model> model(OpenMeshUtility::ReadToRawMesh(write(bytes).c_str(), nullptr, nullptr, &progress));
        ASSERT_TRUE(model);
        ASSERT_FALSE(reports.empty());
        bool thirds[3] = {false, false, false};
        for (std::size_t i = 0; i < reports.size(); ++i) {
            EXPECT_EQ(reports[i].second, 3 * size) << i;
            EXPECT_LE(reports[i].first, reports[i].second) << i;
            if (i > 0) {
                EXPECT_GE(reports[i].first, reports[i - 1].first) << i;
            }
            const std::uint64_t done = reports[i].first;
            for (int t = 0; t < 3; ++t) thirds[t] = thirds[t] || (done > t * size && done < (t + 1) * size);
        }
        EXPECT_TRUE(thirds[0]) << "the check";
        if (shortRecordAt < 0) {
            EXPECT_TRUE(thirds[1]) << "the read";
            EXPECT_TRUE(thirds[2]) << "the weld";
            EXPECT_EQ(reports.back().first, 3 * size);
        }
    }
}

// Damaged files never read outside the file and, where the structural check lets them through,
// end as the half-edge reader ends.
TEST_F(PlyDirect, DamagedFilesAreSafe)
{
    const std::string good = gridPly({{0, 1, 4}, {0, 4, 3}, {1, 2, 5}, {1, 5, 9}, {3, 9, 7}, {0, 1, 4}, {10, 4, 8}});
    std::mt19937 random(1515);
    for (std::size_t keep = 0; keep < good.size(); keep += 7) {
        SCOPED_TRACE(keep);
        compare(good.substr(0, keep));
    }
    const std::size_t body = good.find("end_header\n") + 11;
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        std::string bad = good;
        const int flips = 1 + int(random() % 4);
        for (int i = 0; i < flips; ++i) {
            // Mostly the body (indices, counts, coordinates), sometimes the header.
            const std::size_t at = random() % 5 == 0 ? random() % body : body + random() % (bad.size() - body);
            bad[at] = char(random() % 4 == 0 ? 0xFF : random());
        }
        compare(bad);
    }
    // A header that claims more than the file holds.
    compare(vertexFaceHeader(2000000000, 2000000000) + PlyBuilder().xyz(0, 0, 0).bytes);
}

} // namespace

// A file whose face records span several megabytes: pages handed back behind the cursor never
// change what is read.
TEST_F(PlyDirect, LongFaceSectionsReadWhole)
{
    const int n = 600; // 720000 triangles, about 9 MB of face records
    PlyBuilder b;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) b.xyz(float(i), float(j), float((i * 7 + j * 3) % 5));
    std::vector<std::array<int, 3>> faces;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int a = j * (n + 1) + i, c = a + n + 2;
            faces.push_back({a, a + 1, c});
            faces.push_back({a, c, a + n + 1});
        }
    for (const auto& f : faces) b.tri(f[0], f[1], f[2]);
    const std::string file = write(vertexFaceHeader(std::size_t((n + 1) * (n + 1)), faces.size()) + b.bytes);
    Model* raw = nullptr;
    ASSERT_EQ(int(ReadPlyDirect(file, raw)), int(PlyDirectResult::Read));
    std::unique_ptr<Model> model(raw);
    ASSERT_EQ(model->groups.size(), 1u);
    Node* node = dynamic_cast<Node*>(model->groups[0]);
    ASSERT_TRUE(node);
    ASSERT_EQ(node->mesh.indicesSize(), faces.size() * 3);
    std::size_t wrong = 0;
    for (std::size_t f = 0; f < faces.size(); ++f)
        for (int k = 0; k < 3; ++k) {
            const int v = faces[f][std::size_t(k)];
            const auto& p = node->mesh.positionAt(node->mesh.indexAt(f * 3 + std::size_t(k)));
            const int i = v % (n + 1), j = v / (n + 1);
            if (p.x != float(i) || p.y != float(j) || p.z != float((i * 7 + j * 3) % 5))
                ++wrong;
        }
    EXPECT_EQ(wrong, 0u);
}
