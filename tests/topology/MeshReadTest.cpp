#include "OmFixtures.h"

#include "topology/MeshFileCheck.h"

#include <gtest/gtest.h>

#include <OpenMesh/Core/IO/MeshIO.hh>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

using Zenthor::Topology::MeshFileReport;
using Zenthor::Topology::OpenMeshUtility;

namespace meshread_test {

class MeshRead : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/meshweave-read-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
    std::string write(const std::string& name, const std::string& bytes) const
    {
        const std::string file = m_dir + "/" + name;
        std::ofstream out(file, std::ios::binary);
        out << bytes;
        return file;
    }

    // One row of a table of files: what the read gives (vertex and face counts), or with no
    // faces the failure it ends in. The mesh read, for further checks of a row that gives one.
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t vertices, faces; // zero faces: refused
        const char* failure;
    };
    std::unique_ptr<OmMesh> expectRead(const Case& test) const
    {
        const std::string file = write(test.name, test.bytes);
        MeshFileReport report;
        std::unique_ptr<OmMesh> mesh(OpenMeshUtility::ReadMesh(file.c_str(), report));
        if (test.faces == 0) {
            EXPECT_EQ(mesh, nullptr) << test.name;
            EXPECT_EQ(report.failure, test.failure) << test.name;
            return nullptr;
        }
        if (!mesh) {
            ADD_FAILURE() << test.name << ": " << report.failure;
            return nullptr;
        }
        EXPECT_EQ(mesh->n_vertices(), test.vertices) << test.name;
        EXPECT_EQ(mesh->n_faces(), test.faces) << test.name;
        return mesh;
    }

    std::string m_dir;
};

using Facet = std::array<float, 9>;

template <typename T>
void put(std::string& bytes, T value)
{
    bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

std::string binaryStl(const std::vector<Facet>& facets, std::int64_t declared = -1)
{
    std::string bytes(80, ' ');
    put(bytes, std::uint32_t(declared < 0 ? facets.size() : std::size_t(declared)));
    for (const Facet& f : facets) {
        for (int i = 0; i < 3; ++i) put(bytes, 0.0f);
        for (float c : f) put(bytes, c);
        put<std::uint16_t>(bytes, 0);
    }
    return bytes;
}

std::string number(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", double(value));
    return text;
}

std::string textStl(const std::vector<Facet>& facets, bool closed = true)
{
    std::string text = "solid test\n";
    for (const Facet& f : facets) {
        text += "  facet normal 0 0 1\n    outer loop\n";
        for (int c = 0; c < 3; ++c)
            text += "      vertex " + number(f[3 * c]) + " " + number(f[3 * c + 1]) + " " + number(f[3 * c + 2]) + "\n";
        text += "    endloop\n  endfacet\n";
    }
    return closed ? text + "endsolid test\n" : text;
}

// Bit patterns of the points and the vertex numbers of each face, in the mesh's order.
struct Layout {
    std::vector<std::uint32_t> pointBits;
    std::vector<std::vector<int>> faces;
};

Layout layoutOf(const OmMesh& mesh)
{
    Layout layout;
    for (auto vh : mesh.vertices()) {
        const auto& p = mesh.point(vh);
        for (int k = 0; k < 3; ++k) {
            const float value = float(p[k]);
            std::uint32_t bits = 0;
            std::memcpy(&bits, &value, 4);
            layout.pointBits.push_back(bits);
        }
    }
    for (auto fh : mesh.faces()) {
        std::vector<int> corners;
        for (auto vh : mesh.fv_range(fh)) corners.push_back(vh.idx());
        layout.faces.push_back(corners);
    }
    return layout;
}

// What the half-edge library's own reader makes of a file.
std::unique_ptr<OmMesh> libraryRead(const std::string& file, OpenMesh::IO::Options options = OpenMesh::IO::Options())
{
    std::unique_ptr<OmMesh> mesh(new OmMesh);
    Zenthor::Topology::QuietOpenMesh quiet;
    if (options.vertex_has_color()) mesh->request_vertex_colors();
    if (options.vertex_has_normal()) mesh->request_vertex_normals();
    if (options.vertex_has_texcoord()) mesh->request_vertex_texcoords2D();
    if (!OpenMesh::IO::read_mesh(*mesh, file, options)) return nullptr;
    return mesh;
}

// A strip of triangles over a bumpy grid: shared corners, a fin of three facets on one edge (a
// face the half-edge mesh refuses, given copies of its corners), a facet repeated and one with a
// corner named twice.
std::vector<Facet> stripFacets(unsigned n, unsigned seed)
{
    std::srand(seed);
    auto height = [](unsigned x, unsigned y) { return float((x * 7 + y * 13) % 11) * 0.37f - 1.25f; };
    auto corner = [&](unsigned x, unsigned y, float* out) {
        out[0] = float(x) * 0.1f - 3.0f;
        out[1] = float(y) * 1.7e-3f + 1e4f;
        out[2] = height(x, y);
    };
    std::vector<Facet> facets;
    for (unsigned y = 0; y < n; ++y)
        for (unsigned x = 0; x < n; ++x) {
            Facet a, b;
            corner(x, y, &a[0]);
            corner(x + 1, y, &a[3]);
            corner(x + 1, y + 1, &a[6]);
            corner(x, y, &b[0]);
            corner(x + 1, y + 1, &b[3]);
            corner(x, y + 1, &b[6]);
            facets.push_back(a);
            facets.push_back(b);
            if (std::rand() % 17 == 0) {
                Facet fin = a;  // on the edge of a and b: a third face there
                fin[3] = 5.0f + float(x);
                fin[4] = -7.0f;
                facets.push_back(fin);
            }
            if (std::rand() % 23 == 0) facets.push_back(b);
            if (std::rand() % 29 == 0) {
                Facet flat = a;
                std::copy(&a[0], &a[3], &flat[3]);
                facets.push_back(flat);
            }
        }
    return facets;
}

} // namespace meshread_test

using namespace meshread_test;

// On sound files the read gives what the library's own reader gives, to the bit: the same
// vertices in the same order and the same faces.
TEST_F(MeshRead, StlMatchesTheLibraryReaderOnSoundFiles)
{
    for (unsigned seed : {1u, 2u, 3u}) {
        const std::vector<Facet> facets = stripFacets(6 + seed * 5, seed);
        const std::string files[] = {write("strip" + std::to_string(seed) + ".stl", binaryStl(facets)),
                                     write("text" + std::to_string(seed) + ".stl", textStl(facets))};
        for (const std::string& file : files) {
            std::unique_ptr<OmMesh> ours(OpenMeshUtility::ReadMesh(file.c_str()));
            std::unique_ptr<OmMesh> theirs(libraryRead(file));
            ASSERT_TRUE(ours) << file;
            ASSERT_TRUE(theirs) << file;
            const Layout a = layoutOf(*ours), b = layoutOf(*theirs);
            EXPECT_EQ(ours->n_vertices(), theirs->n_vertices()) << file;
            EXPECT_GT(ours->n_vertices(), facets.size() / 3) << file; // copies of refused faces' corners
            EXPECT_EQ(a.pointBits, b.pointBits) << file;
            EXPECT_EQ(a.faces, b.faces) << file;
            EXPECT_FALSE(ours->has_vertex_normals() || ours->has_vertex_colors() || ours->has_vertex_texcoords2D()) << file;
        }
    }
}

// What the read gives for STL files: vertex and face counts, or its failure.
TEST_F(MeshRead, StlCasesAgainstWhatTheReadGives)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float tiny = 1e-40f; // a denormal
    const Facet lower = {0, 0, 0, 1, 0, 0, 1, 1, 0}, upper = {0, 0, 0, 1, 1, 0, 0, 1, 0};
    const std::string pair = binaryStl({lower, upper});
    const Case cases[] = {
        {"binary-shared.stl", pair, 4, 2, ""},
        {"text-shared.stl", textStl({lower, upper}), 4, 2, ""},
        {"binary-signed-zero.stl", binaryStl({lower, {-0.0f, -0.0f, 0, 1, 1, -0.0f, 0, 1, -0.0f}}), 4, 2, ""},
        {"text-signed-zero.stl", "solid z\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 1 1 0\n"
                                 "endloop\nendfacet\nfacet normal 0 0 1\nouter loop\nvertex -0 -0 0\nvertex 1 1 -0\n"
                                 "vertex -0.0 1 -0e3\nendloop\nendfacet\nendsolid z\n", 4, 2, ""},
        // Positions that differ are vertices of their own, however near zero.
        {"binary-denormal.stl", binaryStl({lower, {tiny, 0, 0, 1, 1, 0, 0, 1, 0}}), 5, 2, ""},
        {"text-denormal.stl", textStl({lower, {0, tiny, 0, 1, 1, 0, 0, 1, 0}}), 5, 2, ""},
        {"binary-degenerate.stl", binaryStl({lower, {0, 0, 0, 0, 0, 0, 0, 1, 0}}), 4, 1, ""},
        {"binary-nan-later.stl", binaryStl({lower, {1, 1, 0, nan, 5, 5, 0, 1, 0}}), 0, 0, "a vertex coordinate is not finite"},
        {"binary-nan-first.stl", binaryStl({{nan, 0, 0, 1, 0, 0, 0, 1, 0}}), 0, 0, "a vertex coordinate is not finite"},
        {"binary-infinite.stl", binaryStl({lower, {1, 1, 0, 2, -inf, 0, 0, 1, 0}}), 0, 0, "a vertex coordinate is not finite"},
        {"text-nan.stl", textStl({lower, {1, 1, 0, nan, 5, 5, 0, 1, 0}}), 0, 0, "the file is malformed"},
        {"text-beyond-float.stl", "solid b\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1e39 0 0\nvertex 0 1 0\n"
                                  "endloop\nendfacet\nendsolid b\n", 0, 0, "vertex coordinate beyond the range of single precision"},
        {"binary-cut.stl", pair.substr(0, pair.size() - 20), 0, 0, "the file is malformed"},
        {"binary-count-over.stl", binaryStl({lower, upper}, 3), 0, 0, "the file is malformed"},
        {"binary-count-under.stl", binaryStl({lower, upper}, 1), 0, 0, "the file is malformed"},
        {"binary-count-zero.stl", binaryStl({}, 0), 0, 0, "the file is malformed"},
        {"text-without-endsolid.stl", textStl({lower, upper}, false), 4, 2, ""},
        {"text-cut-in-a-corner.stl", textStl({lower, upper}).substr(0, textStl({lower, upper}).find("1 1 0", 60) + 2), 0, 0,
         "the file is malformed"},
        {"text-words.stl", "solid nothing here\nendsolid\n", 0, 0, "the file is malformed"},
    };
    for (const auto& test : cases) {
        const std::unique_ptr<OmMesh> mesh = expectRead(test);
        if (!mesh)
            continue;
        // Zero is stored without a sign.
        for (auto vh : mesh->vertices())
            for (int k = 0; k < 3; ++k)
                EXPECT_FALSE(std::signbit(mesh->point(vh)[k]) && mesh->point(vh)[k] == 0) << test.name;
    }
}

namespace meshread_test {

// An OFF file of a bumpy grid of polygons of three to six corners, with the attributes its head
// names; `fin` adds faces the half-edge mesh refuses (a third face on an edge).
std::string offFile(const std::string& keyword, unsigned n, bool floatColours, bool fin)
{
    const bool normals = keyword.find('N') != std::string::npos, colours = keyword.find('C') != std::string::npos,
               texcoords = keyword.compare(0, 2, "ST") == 0;
    std::string vertices, faces;
    unsigned faceCount = 0;
    auto id = [n](unsigned x, unsigned y) { return y * (n + 1) + x; };
    for (unsigned y = 0; y <= n; ++y)
        for (unsigned x = 0; x <= n; ++x) {
            vertices += number(float(x) * 0.25f - 2.0f) + " " + number(float(y) * 3.1e-2f + 7.0f) + " " +
                        number(float((x * 5 + y * 3) % 7) * 0.13f);
            if (normals) vertices += " 0 " + number(float(x % 3) * 0.1f) + " 1";
            if (colours) {
                if (floatColours)
                    vertices += " " + std::to_string(float(x % 5) * 0.2f) + " 0.5 " + number(float(y % 4) * 0.25f) +
                                (x % 2 ? " 1.0" : "");
                else
                    vertices += " " + std::to_string((x * 40) % 256) + " " + std::to_string((y * 90) % 256) + " 7" +
                                (y % 2 ? " 200" : "");
            }
            if (texcoords) vertices += " " + number(float(x) / float(n)) + " " + number(float(y) / float(n));
            vertices += "\n";
        }
    for (unsigned y = 0; y < n; ++y)
        for (unsigned x = 0; x < n; x += 2) {
            // A strip of two cells as one hexagon, or as a quad and two triangles.
            if (x + 1 < n && (x + y) % 3 == 0) {
                faces += "6 " + std::to_string(id(x, y)) + " " + std::to_string(id(x + 1, y)) + " " +
                         std::to_string(id(x + 2, y)) + " " + std::to_string(id(x + 2, y + 1)) + " " +
                         std::to_string(id(x + 1, y + 1)) + " " + std::to_string(id(x, y + 1));
                faces += colours ? " 255 0 0\n" : "\n";
                ++faceCount;
                continue;
            }
            faces += "4 " + std::to_string(id(x, y)) + " " + std::to_string(id(x + 1, y)) + " " +
                     std::to_string(id(x + 1, y + 1)) + " " + std::to_string(id(x, y + 1)) + "\n";
            ++faceCount;
            if (x + 1 < n) {
                faces += "3 " + std::to_string(id(x + 1, y)) + " " + std::to_string(id(x + 2, y)) + " " +
                         std::to_string(id(x + 2, y + 1)) + "\n";
                faces += "3 " + std::to_string(id(x + 1, y)) + " " + std::to_string(id(x + 2, y + 1)) + " " +
                         std::to_string(id(x + 1, y + 1)) + "\n";
                faceCount += 2;
            }
            if (fin && (x + y) % 5 == 1) {
                faces += "3 " + std::to_string(id(x, y)) + " " + std::to_string(id(x + 1, y)) + " " +
                         std::to_string(id(n, n)) + "\n";
                ++faceCount;
            }
        }
    const unsigned vertexCount = (n + 1) * (n + 1);
    return keyword + "\n" + std::to_string(vertexCount) + " " + std::to_string(faceCount) + " 0\n" + vertices + faces;
}

// Binary OFF of the same kind of grid (triangles and quads), as the library's reader takes it:
// little-endian words, three integers of colour per vertex, no face colour.
std::string offBinary(const std::string& keyword, unsigned n, bool fin)
{
    const bool normals = keyword.find('N') != std::string::npos, colours = keyword.find('C') != std::string::npos,
               texcoords = keyword.compare(0, 2, "ST") == 0;
    std::string body;
    auto id = [n](unsigned x, unsigned y) { return std::uint32_t(y * (n + 1) + x); };
    for (unsigned y = 0; y <= n; ++y)
        for (unsigned x = 0; x <= n; ++x) {
            put(body, float(x) * 0.25f - 2.0f);
            put(body, float(y) * 3.1e-2f + 7.0f);
            put(body, float((x * 5 + y * 3) % 7) * 0.13f);
            if (normals) {
                put(body, 0.0f);
                put(body, float(x % 3) * 0.1f);
                put(body, 1.0f);
            }
            if (colours) {
                put(body, std::uint32_t((x * 40) % 256));
                put(body, std::uint32_t(y * 90)); // past 255: the low byte is kept
                put(body, std::uint32_t(7));
            }
            if (texcoords) {
                put(body, float(x) / float(n));
                put(body, float(y) / float(n));
            }
        }
    std::uint32_t faces = 0;
    auto face = [&](std::vector<std::uint32_t> corners) {
        put(body, std::uint32_t(corners.size()));
        for (std::uint32_t c : corners) put(body, c);
        ++faces;
    };
    for (unsigned y = 0; y < n; ++y)
        for (unsigned x = 0; x < n; ++x) {
            if ((x + y) % 2)
                face({id(x, y), id(x + 1, y), id(x + 1, y + 1), id(x, y + 1)});
            else {
                face({id(x, y), id(x + 1, y), id(x + 1, y + 1)});
                face({id(x, y), id(x + 1, y + 1), id(x, y + 1)});
            }
            if (fin && (x + y) % 5 == 1) face({id(x, y), id(x + 1, y), id(n, n)});
        }
    std::string head = keyword + " BINARY\n";
    put(head, std::uint32_t((n + 1) * (n + 1)));
    put(head, faces);
    put(head, std::uint32_t(0));
    return head + body;
}

// The library's reader asked for the attributes the read keeps.
const OpenMesh::IO::Options kAttributes =
    OpenMesh::IO::Options::VertexNormal | OpenMesh::IO::Options::VertexColor | OpenMesh::IO::Options::VertexTexCoord;

} // namespace meshread_test

// On sound files the read gives what the library's own reader gives, to the bit: vertices,
// their normals, colours and texture coordinates, and faces, in the same order.
TEST_F(MeshRead, OffMatchesTheLibraryReaderOnSoundFiles)
{
    const struct {
        const char* keyword;
        bool floatColours, fin;
    } forms[] = {{"OFF", false, true}, {"COFF", false, false}, {"COFF", true, false}, {"NOFF", false, false},
                 {"STOFF", false, false}, {"STCNOFF", true, false}, {"CNOFF", false, false}};
    for (const auto& form : forms)
        for (bool binary : {false, true}) {
        if (binary && form.floatColours) continue;
        const std::string name = std::string(form.keyword) + (form.floatColours ? "-float" : "") + (binary ? "-binary" : "") + ".off";
        const std::string file =
            write(name, binary ? offBinary(form.keyword, 9, form.fin) : offFile(form.keyword, 9, form.floatColours, form.fin));
        std::unique_ptr<OmMesh> ours(OpenMeshUtility::ReadMesh(file.c_str()));
        std::unique_ptr<OmMesh> theirs(libraryRead(file, kAttributes));
        ASSERT_TRUE(ours) << name;
        ASSERT_TRUE(theirs) << name;
        const Layout a = layoutOf(*ours), b = layoutOf(*theirs);
        EXPECT_EQ(a.pointBits, b.pointBits) << name;
        EXPECT_EQ(a.faces, b.faces) << name;
        const std::string keyword = form.keyword;
        EXPECT_EQ(ours->has_vertex_normals(), keyword.find('N') != std::string::npos) << name;
        EXPECT_EQ(ours->has_vertex_colors(), keyword.find('C') != std::string::npos) << name;
        EXPECT_EQ(ours->has_vertex_texcoords2D(), keyword.compare(0, 2, "ST") == 0) << name;
        if (form.fin) {
            EXPECT_GT(ours->n_vertices(), 100u) << name; // copies of the refused faces' corners
        }
        for (int v = 0; v < 100; ++v) {
            const OmMesh::VertexHandle vh(v);
            if (ours->has_vertex_normals()) EXPECT_EQ(ours->normal(vh), theirs->normal(vh)) << name << " vertex " << v;
            if (ours->has_vertex_colors()) EXPECT_EQ(ours->color(vh), theirs->color(vh)) << name << " vertex " << v;
            if (ours->has_vertex_texcoords2D())
                EXPECT_EQ(ours->texcoord2D(vh), theirs->texcoord2D(vh)) << name << " vertex " << v;
        }
        }
}

// `bytes` with the 32-bit word at `at` set to `value`.
std::string Replaced(std::string bytes, std::size_t at, std::uint32_t value)
{
    std::memcpy(&bytes[at], &value, 4);
    return bytes;
}

// What the read gives for OFF files: vertex and face counts, or its failure.
TEST_F(MeshRead, OffCasesAgainstWhatTheReadGives)
{
    const std::string square = "4 2 0\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n";
    const Case cases[] = {
        {"triangles.off", "OFF\n" + square + "3 0 1 2\n3 0 2 3\n", 4, 2, ""},
        {"quad.off", "OFF\n4 1 0\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n4 0 1 2 3\n", 4, 2, ""},
        {"pentagon.off", "OFF\n5 1 0\n0 0 0\n1 0 0\n2 1 0\n1 2 0\n0 1 0\n5 0 1 2 3 4\n", 5, 3, ""},
        {"comments.off", "OFF\n# made by hand\n4 2 0 # counts\n0 0 0\n1 0 0 # second\n1 1 0\n0 1 0\n#faces\n3 0 1 2\n"
                         "3 0 2 3 # last\n", 4, 2, ""},
        {"crlf.off", "OFF\r\n4 2 0\r\n0 0 0\r\n1 0 0\r\n1 1 0\r\n0 1 0\r\n3 0 1 2\r\n3 0 2 3\r\n", 4, 2, ""},
        {"no-edge-count.off", "OFF\n4 2\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n3 0 1 2\n3 0 2 3\n", 4, 2, ""},
        {"face-colours.off", "OFF\n" + square + "3 0 1 2 255 0 0\n3 0 2 3 0 255 0\n", 4, 2, ""},
        {"repeated-corner.off", "OFF\n" + square + "3 0 1 2\n3 0 0 3\n", 4, 1, ""},
        {"two-corners.off", "OFF\n" + square + "3 0 1 2\n2 0 3\n", 4, 1, ""},
        {"fewer-faces-than-lines.off", "OFF\n4 1 0\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n3 0 1 2\n3 0 2 3\n", 4, 1, ""},
        {"empty.off", "", 0, 0, "the file does not start with an OFF line"},
        {"space-before-head.off", " OFF\n" + square + "3 0 1 2\n3 0 2 3\n", 0, 0, "the file does not start with an OFF line"},
        {"four-dimensional.off", "4OFF\n" + square + "3 0 1 2\n", 0, 0, "the file does not start with an OFF line"},
        {"no-counts.off", "OFF\n", 0, 0, "the OFF counts do not read"},
        {"negative-count.off", "OFF\n-4 2 0\n", 0, 0, "the OFF counts do not read"},
        {"short-vertices.off", "OFF\n4 2 0\n0 0 0\n1 0 0\n1 1", 0, 0, "the file ends before its 4 vertices"},
        {"short-faces.off", "OFF\n" + square + "3 0 1 2\n3 0 2", 0, 0, "the file ends before its 2 faces"},
        {"huge-counts.off", "OFF\n4000000000 4000000000 0\n0 0 0\n1 0 0\n1 1 0\n3 0 1 2\n", 0, 0,
         "the file ends before its 4000000000 vertices"},
        {"face-count-over.off", "OFF\n4 900000 0\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n3 0 1 2\n", 0, 0,
         "the file ends before its 900000 faces"},
        {"corner-count-over.off", "OFF\n" + square + "3 0 1 2\n4000000000 0 2 3\n", 0, 0, "the file ends before its 2 faces"},
        {"index-past-the-end.off", "OFF\n" + square + "3 0 1 2\n3 0 2 4\n", 0, 0, "a face names a vertex the file does not hold"},
        {"negative-index.off", "OFF\n" + square + "3 0 1 2\n3 0 2 -1\n", 0, 0, "a face names a vertex the file does not hold"},
        {"word-for-a-number.off", "OFF\n4 2 0\n0 0 0\n1 zero 0\n1 1 0\n0 1 0\n3 0 1 2\n3 0 2 3\n", 0, 0,
         "an OFF number does not read"},
        {"nan.off", "OFF\n4 2 0\n0 0 0\nnan 0 0\n1 1 0\n0 1 0\n3 0 1 2\n3 0 2 3\n", 0, 0, "an OFF number does not read"},
        {"beyond-float.off", "OFF\n4 2 0\n0 0 0\n1e39 0 0\n1 1 0\n0 1 0\n3 0 1 2\n3 0 2 3\n", 0, 0,
         "an OFF number lies beyond single precision"},
        {"texcoord-missing.off", "STOFF\n3 1 0\n0 0 0 0 0\n1 0 0 1\n1 1 0 1 1\n3 0 1 2\n", 0, 0,
         "an OFF vertex line ends before its texture coordinate"},
        {"no-faces.off", "OFF\n3 0 0\n0 0 0\n1 0 0\n1 1 0\n", 0, 0, "no face of the file could be read"},
        {"binary.off", offBinary("OFF", 2, false), 9, 8, ""}, // two quads of six faces split
        {"binary-cut-in-a-vertex.off", offBinary("OFF", 2, false).substr(0, 11 + 12 + 40), 0, 0,
         "the file ends before its 9 vertices"},
        {"binary-cut-in-a-face.off", offBinary("OFF", 2, false).substr(0, offBinary("OFF", 2, false).size() - 6), 0, 0,
         "the file ends before its 6 faces"},
        {"binary-index-past-the-end.off", Replaced(offBinary("OFF", 2, false), 11 + 12 + 9 * 12 + 4, 9), 0, 0,
         "a face names a vertex the file does not hold"},
        {"binary-no-counts.off", "OFF BINARY\n\x01\x00", 0, 0, "the OFF counts do not read"},
    };
    for (const auto& test : cases)
        expectRead(test);
}

// Colours as the head names them: integers as stored, numbers with a point as fractions.
TEST_F(MeshRead, OffColoursAndAttributesAsTheHeadNamesThem)
{
    const std::string file = write("colours.off", "STCNOFF\n4 2 0\n0 0 0 0 0 1 255 0 0 0.25 0.5\n"
                                                  "1 0 0 0 0 1 0 255 0 128 1 0\n1 1 0 0 0 1 0.5 0.5 0.25 1 1\n"
                                                  "0 1 0 0 0 1 9 0 1\n3 0 1 2\n3 0 2 3\n");
    std::unique_ptr<OmMesh> mesh(OpenMeshUtility::ReadMesh(file.c_str()));
    ASSERT_TRUE(mesh);
    ASSERT_TRUE(mesh->has_vertex_colors() && mesh->has_vertex_normals() && mesh->has_vertex_texcoords2D());
    EXPECT_EQ(mesh->color(OmMesh::VertexHandle(0)), OmMesh::Color(255, 0, 0));
    EXPECT_EQ(mesh->color(OmMesh::VertexHandle(1)), OmMesh::Color(0, 255, 0));
    EXPECT_EQ(mesh->color(OmMesh::VertexHandle(2)), OmMesh::Color(128, 128, 64));
    EXPECT_EQ(mesh->texcoord2D(OmMesh::VertexHandle(0)), OmMesh::TexCoord2D(0.25f, 0.5f));
    EXPECT_EQ(mesh->texcoord2D(OmMesh::VertexHandle(3)), OmMesh::TexCoord2D(0, 1)); // one colour word passed over
    EXPECT_EQ(mesh->normal(OmMesh::VertexHandle(1)), OmMesh::Normal(0, 0, 1));
}

namespace meshread_test {

// An OBJ file of a bumpy grid of quads and triangles whose corners take each form in turn
// ("v", "v/vt", "v//vn", "v/vt/vn"), some counted back from the end; with `colours` each
// position carries one. `fin` adds faces the half-edge mesh refuses.
std::string objFile(unsigned n, bool texcoords, bool normals, bool colours, bool fin, std::vector<bool>& givenTexcoord,
                    std::vector<bool>& givenNormal)
{
    std::string text = "# grid\nmtllib grid.mtl\no grid\n";
    auto id = [n](unsigned x, unsigned y) { return y * (n + 1) + x + 1; };
    const unsigned count = (n + 1) * (n + 1);
    givenTexcoord.assign(count, false);
    givenNormal.assign(count, false);
    for (unsigned y = 0; y <= n; ++y)
        for (unsigned x = 0; x <= n; ++x) {
            text += "v " + number(float(x) * 0.5f - 1.0f) + " " + number(float(y) * 2.5e-2f) + " " +
                    number(float((x * 3 + y * 7) % 5) * 0.21f);
            if (colours) text += " " + number(float(x % 4) * 0.25f) + " " + number(float(y % 3) * 0.5f) + " 0.125";
            text += "\n";
            if (texcoords) text += "vt " + number(float(x) / float(n)) + " " + number(float(y) / float(n)) + "\n";
            if (normals) text += "vn " + number(float(x % 3) * 0.3f) + " 0 1\n";
        }
    text += "usemtl skin\ns 1\n";
    unsigned k = 0;
    auto corner = [&](unsigned v) {
        const unsigned form = (k++) % 4;
        // Every other face counts back from the records written so far.
        const bool back = (k / 4) % 2 == 1;
        const std::string index = back ? std::to_string(int(v) - int(count) - 1) : std::to_string(v);
        const std::string t = texcoords ? index : "", nn = normals ? index : "";
        givenTexcoord[v - 1] = givenTexcoord[v - 1] || (texcoords && (form == 1 || form == 3));
        givenNormal[v - 1] = givenNormal[v - 1] || (normals && (form == 2 || form == 3));
        switch (form) {
        case 1: return texcoords ? index + "/" + t : index;
        case 2: return normals ? index + "//" + nn : index;
        case 3: return texcoords || normals ? index + "/" + t + "/" + nn : index;
        default: return index;
        }
    };
    for (unsigned y = 0; y < n; ++y)
        for (unsigned x = 0; x < n; ++x) {
            if ((x + y) % 3 == 0) {
                text += "f " + corner(id(x, y)) + " " + corner(id(x + 1, y)) + " " + corner(id(x + 1, y + 1)) + " " +
                        corner(id(x, y + 1)) + "\n";
            } else {
                text += "f " + corner(id(x, y)) + " " + corner(id(x + 1, y)) + " " + corner(id(x + 1, y + 1)) + "\n";
                text += "f " + corner(id(x, y)) + " " + corner(id(x + 1, y + 1)) + " " + corner(id(x, y + 1)) + "\n";
            }
            if (fin && (x * 7 + y) % 6 == 2)
                text += "f " + corner(id(x, y)) + " " + corner(id(x + 1, y)) + " " + corner(id(n, n)) + "\n";
        }
    return text;
}

} // namespace meshread_test

// On sound files the read gives what the library's own reader gives, to the bit.
TEST_F(MeshRead, ObjMatchesTheLibraryReaderOnSoundFiles)
{
    write("grid.mtl", "newmtl skin\nKd 0.8 0.6 0.5\nmap_Kd skin.png\n");
    const struct {
        bool texcoords, normals, colours, fin;
    } forms[] = {{false, false, false, true}, {true, false, false, false}, {false, true, false, false},
                 {true, true, false, false}, {true, true, true, false}, {false, false, true, false}};
    int i = 0;
    for (const auto& form : forms) {
        const std::string name = "grid" + std::to_string(i++) + ".obj";
        std::vector<bool> givenTexcoord, givenNormal;
        const std::string file =
            write(name, objFile(8, form.texcoords, form.normals, form.colours, form.fin, givenTexcoord, givenNormal));
        std::unique_ptr<OmMesh> ours(OpenMeshUtility::ReadMesh(file.c_str()));
        std::unique_ptr<OmMesh> theirs(libraryRead(file, kAttributes));
        ASSERT_TRUE(ours) << name;
        ASSERT_TRUE(theirs) << name;
        const Layout a = layoutOf(*ours), b = layoutOf(*theirs);
        EXPECT_EQ(a.pointBits, b.pointBits) << name;
        EXPECT_EQ(a.faces, b.faces) << name;
        EXPECT_EQ(ours->has_vertex_normals(), form.normals) << name;
        EXPECT_EQ(ours->has_vertex_colors(), form.colours) << name;
        EXPECT_EQ(ours->has_vertex_texcoords2D(), form.texcoords) << name;
        if (form.fin) {
            EXPECT_GT(ours->n_vertices(), 81u) << name; // copies of the refused faces' corners
        }
        // The library leaves what no corner gives undefined; the read makes it zero.
        for (int v = 0; v < 81; ++v) {
            const OmMesh::VertexHandle vh(v);
            if (form.normals && givenNormal[std::size_t(v)])
                EXPECT_EQ(ours->normal(vh), theirs->normal(vh)) << name << " vertex " << v;
            else if (form.normals)
                EXPECT_EQ(ours->normal(vh), OmMesh::Normal(0, 0, 0)) << name << " vertex " << v;
            if (form.colours) EXPECT_EQ(ours->color(vh), theirs->color(vh)) << name << " vertex " << v;
            if (form.texcoords && givenTexcoord[std::size_t(v)])
                EXPECT_EQ(ours->texcoord2D(vh), theirs->texcoord2D(vh)) << name << " vertex " << v;
            else if (form.texcoords)
                EXPECT_EQ(ours->texcoord2D(vh), OmMesh::TexCoord2D(0, 0)) << name << " vertex " << v;
        }
    }
}

// What the read gives for OBJ files: vertex and face counts, or its failure.
TEST_F(MeshRead, ObjCasesAgainstWhatTheReadGives)
{
    const std::string square = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";
    const Case cases[] = {
        {"quad.obj", square + "f 1 2 3 4\n", 4, 2, ""},
        {"back.obj", square + "f -4 -3 -2\nf -4 -2 -1\n", 4, 2, ""},
        {"forms.obj", square + "vt 0 0\nvt 1 1\nvn 0 0 1\nf 1/1 2/2 3/1\nf 1//1 3//1 4//1\nf 3/2/1 2/1/1 4/2/1\n", 4, 3, ""},
        {"comments.obj", "# made by hand\n" + square + "g part\nusemtl none\nf 1 2 3 # first\n\n   # indented\nf 1 3 4\n", 4, 2,
         ""},
        {"crlf.obj", "v 0 0 0\r\nv 1 0 0\r\nv 1 1 0\r\nf 1 2 3\r\n", 3, 1, ""},
        {"repeated-corner.obj", square + "f 1 2 2 3\nf 1 1 4\n", 4, 1, ""},
        {"later-records.obj", "f 1 2 3\nv 0 0 0\nv 1 0 0\nv 1 1 0\n", 3, 1, ""},
        {"empty.obj", "", 0, 0, "no face of the file could be read"},
        {"index-zero.obj", square + "f 0 1 2\n", 0, 0, "a face names a record the file does not hold"},
        {"index-past-the-end.obj", square + "f 1 2 5\n", 0, 0, "a face names a record the file does not hold"},
        {"back-too-far.obj", square + "f -1 -2 -5\n", 0, 0, "a face names a record the file does not hold"},
        {"back-before-written.obj", "v 0 0 0\nv 1 0 0\nf -1 -2 -3\nv 1 1 0\n", 0, 0,
         "a face names a record the file does not hold"},
        {"texcoord-past-the-end.obj", square + "vt 0 0\nf 1/2 2/1 3/1\n", 0, 0, "a face names a record the file does not hold"},
        {"normal-without-normals.obj", square + "f 1//1 2//1 3//1\n", 0, 0, "a face names a record the file does not hold"},
        {"word-for-an-index.obj", square + "f 1 2 x\n", 0, 0, "an OBJ face corner does not read"},
        {"four-parts.obj", square + "vt 0 0\nvn 0 0 1\nf 1/1/1/1 2 3\n", 0, 0, "an OBJ face corner does not read"},
        {"short-position.obj", "v 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n", 0, 0, "an OBJ position does not read"},
        {"nan-position.obj", "v nan 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n", 0, 0, "an OBJ position does not read"},
        {"beyond-float.obj", "v 1e39 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n", 0, 0, "an OBJ position lies beyond single precision"},
        {"short-texcoord.obj", square + "vt 0.5\nf 1 2 3\n", 0, 0, "an OBJ texture coordinate does not read"},
        {"short-normal.obj", square + "vn 0 1\nf 1 2 3\n", 0, 0, "an OBJ normal does not read"},
    };
    for (const auto& test : cases)
        expectRead(test);
}
