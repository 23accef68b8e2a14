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

// What the read gives for STL files (and for other formats): vertex and face counts, or its failure.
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
        // Other formats are read by their own readers, never through the half-edge mesh.
        {"square.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", 0, 0, "the half-edge read takes PLY and STL files only"},
        {"square.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", 0, 0, "the half-edge read takes PLY and STL files only"},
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
