#include "OmFixtures.h"

#include "objects/Model.h"

#include "tests/OutsideJudge.h"
#include "tests/TestProcess.h"

#include "tests/EndedProcess.h"
#include "tests/FullDisk.h"
#include <gtest/gtest.h>

#include <OpenMesh/Core/IO/MeshIO.hh>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using Zenthor::Topology::OpenMeshUtility;

namespace {

class MeshFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/meshweave-files-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
    std::string path(const std::string& name) const { return m_dir + "/" + name; }
    std::string write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream out(path(name), std::ios::binary);
        out << bytes;
        return path(name);
    }
    static std::string read(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static bool exists(const std::string& file)
    {
        struct stat info;
        return ::stat(file.c_str(), &info) == 0;
    }

    std::string m_dir;
};

// Vertex and triangle counts as another program's reader sees them; empty when none is installed.
std::string externalCounts(const std::string& file)
{
    if (::access("/usr/bin/python3", X_OK) != 0) {
        return std::string();
    }
    const std::string script =
        "import sys\n"
        "try:\n"
        "    import open3d as o3d\n"
        "    m = o3d.io.read_triangle_mesh(sys.argv[1])\n"
        "    print(len(m.vertices), len(m.triangles))\n"
        "except ImportError:\n"
        "    try:\n"
        "        import meshio\n"
        "    except ImportError:\n"
        "        sys.exit(0)\n"
        "    m = meshio.read(sys.argv[1])\n"
        "    print(len(m.points), sum(len(c.data) for c in m.cells if c.type == 'triangle'))\n";
    std::string output;
    TestTools::capture({"/usr/bin/python3", "-c", script, file}, output);
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) {
        output.pop_back();
    }
    return output;
}

template <typename T>
void put(std::string& bytes, T value)
{
    bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// Binary little-endian PLY of a unit quad (4 vertices, 2 faces), optionally cut short.
std::string quadPly(std::size_t keepBodyBytes = std::string::npos)
{
    std::string body;
    const float points[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    for (const auto& p : points) {
        for (float c : p) put(body, c);
    }
    const int faces[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (const auto& f : faces) {
        put<unsigned char>(body, 3);
        for (int i : f) put(body, i);
    }
    return "ply\nformat binary_little_endian 1.0\nelement vertex 4\nproperty float x\nproperty float y\n"
           "property float z\nelement face 2\nproperty list uchar int vertex_indices\nend_header\n"
         + body.substr(0, keepBodyBytes);
}

std::string binaryStl(std::uint32_t declared, const std::vector<std::array<float, 9>>& triangles)
{
    std::string bytes(80, ' ');
    put(bytes, declared);
    for (const auto& t : triangles) {
        for (int i = 0; i < 3; ++i) put(bytes, 0.0f);
        for (float c : t) put(bytes, c);
        put<std::uint16_t>(bytes, 0);
    }
    return bytes;
}

} // namespace

TEST_F(MeshFiles, WrittenFilesHaveTheChosenFormatAndReadBack)
{
    auto cube = omCube();
    cube->request_vertex_normals();
    cube->request_face_normals();
    cube->update_normals();

    const std::string stl = path("cube.stl");
    ASSERT_TRUE(OpenMeshUtility::WriteMesh(stl.c_str(), cube.get()));
    EXPECT_EQ(read(stl).size(), 84u + 12u * 50u); // binary STL

    const std::string ply = path("cube.ply");
    ASSERT_TRUE(OpenMeshUtility::WriteMesh(ply.c_str(), cube.get()));
    const std::string plyText = read(ply);
    EXPECT_NE(plyText.find("binary_little_endian"), std::string::npos);
    EXPECT_NE(plyText.find("property float nx"), std::string::npos);
    EXPECT_EQ(plyText.find("property float u"), std::string::npos);

    cube->request_vertex_texcoords2D();
    const std::string obj = path("cube.obj");
    ASSERT_TRUE(OpenMeshUtility::WriteMesh(obj.c_str(), cube.get()));
    const std::string objText = read(obj);
    EXPECT_NE(objText.find("vn "), std::string::npos);
    EXPECT_NE(objText.find("vt "), std::string::npos);

    // Without normals the PLY carries positions only.
    auto plain = omGrid(2);
    const std::string plainPly = path("plain.ply");
    ASSERT_TRUE(OpenMeshUtility::WriteMesh(plainPly.c_str(), plain.get()));
    EXPECT_EQ(read(plainPly).find("property float nx"), std::string::npos);

    for (const std::string& file : {stl, ply, plainPly}) {
        std::unique_ptr<OmMesh> back(OpenMeshUtility::ReadMesh(file.c_str()));
        ASSERT_TRUE(back) << file;
        EXPECT_EQ(back->n_faces(), file == plainPly ? 8u : 12u) << file;
        EXPECT_EQ(OpenMeshUtility::GetMeshPath(back.get()), std::wstring(file.begin(), file.end()));
    }
    std::unique_ptr<OmMesh> fromPly(OpenMeshUtility::ReadMesh(ply.c_str()));
    EXPECT_EQ(fromPly->n_vertices(), 8u);
}

// A PLY holds what the mesh has of normals, colours and texture coordinates, names each
// picture of its texture map once and, with two of them, the one each face uses; an outside
// reader reads the values back as written.
TEST_F(MeshFiles, PlyCarriesColoursTextureCoordinatesAndPictures)
{
    auto grid = omGrid(1);
    grid->request_vertex_normals();
    grid->request_vertex_colors();
    grid->request_vertex_texcoords2D();
    grid->request_face_texture_index();
    for (auto vh : grid->vertices()) {
        const auto& p = grid->point(vh);
        grid->set_normal(vh, OmMesh::Normal(0, 0, 1));
        grid->set_color(vh, OmMesh::Color(200, (unsigned char)(100 * p[0]), 7));
        grid->set_texcoord2D(vh, OmMesh::TexCoord2D(0.25f + 0.5f * p[0], 0.75f - 0.5f * p[1]));
    }
    // The second face uses the second picture; a name with a line break is not written.
    OpenMesh::MPropHandleT<std::map<int, std::string>> table;
    grid->add_property(table, "TextureMapping");
    grid->property(table) = {{0, "stone.png"}, {3, "moss.jpg"}, {4, "bad\nname.png"}};
    grid->set_texture_index(grid->face_handle(0), 0);
    grid->set_texture_index(grid->face_handle(1), 3);
    const std::string ply = path("painted.ply");
    ASSERT_TRUE(OpenMeshUtility::WriteMesh(ply.c_str(), grid.get()));
    const std::string text = read(ply);
    const std::string header = text.substr(0, text.find("end_header"));
    EXPECT_NE(header.find("comment TextureFile stone.png\ncomment TextureFile moss.jpg\nelement vertex 4\n"), std::string::npos)
        << header;
    EXPECT_EQ(header.find("bad"), std::string::npos) << header;

    // VTK's PLY reader reads the vertices and the faces; the faces' picture numbers (which it
    // does not keep, and which Debian's meshio misreads in binary files) are read from the face
    // records at the file's end, their corners checked against VTK's faces.
    if (::access("/usr/bin/python3", X_OK) != 0)
        MW_SKIP_WITHOUT_JUDGE("/usr/bin/python3 with vtk");
    if (TestTools::run({"/usr/bin/python3", "-c", "import vtk, numpy"}) != 0)
        MW_SKIP_WITHOUT_JUDGE("python3 vtk and numpy");
    std::string out;
    ASSERT_TRUE(TestTools::capture(
        {"/usr/bin/python3", "-c",
         "import sys, vtk, numpy as np\n"
         "from vtk.util.numpy_support import vtk_to_numpy as a\n"
         "r = vtk.vtkPLYReader(); r.SetFileName(sys.argv[1]); r.Update()\n"
         "o = r.GetOutput(); d = o.GetPointData()\n"
         "p, n, c, t = a(o.GetPoints().GetData()), a(d.GetNormals()), a(d.GetScalars()), a(d.GetTCoords())\n"
         "for k in range(o.GetNumberOfPoints()):\n"
         "    print('%g %g' % tuple(p[k][:2]), '%g %g %g' % tuple(n[k]), '%d %d %d' % tuple(c[k]),\n"
         "          '%g %g' % tuple(t[k]))\n"
         "faces = o.GetNumberOfCells()\n"
         "tail = np.frombuffer(open(sys.argv[1], 'rb').read()[-17 * faces:],\n"
         "                     dtype=[('n', 'u1'), ('v', '<i4', 3), ('t', '<i4')])\n"
         "same = all(list(tail['v'][f]) == [o.GetCell(f).GetPointId(i) for i in range(3)] for f in range(faces))\n"
         "print(faces, [int(x) for x in tail['t']], same and all(tail['n'] == 3))\n",
         ply},
        out));
    EXPECT_EQ(out, "0 0 0 0 1 200 0 7 0.25 0.75\n"
                   "1 0 0 0 1 200 100 7 0.75 0.75\n"
                   "0 1 0 0 1 200 0 7 0.25 0.25\n"
                   "1 1 0 0 1 200 100 7 0.75 0.25\n"
                   "2 [0, 1] True\n");
}

TEST_F(MeshFiles, AnotherProgramOpensOurFiles)
{
    auto grid = omGrid(3);
    const std::string stl = path("grid.stl"), ply = path("grid.ply");
    ASSERT_TRUE(OpenMeshUtility::WriteMesh(stl.c_str(), grid.get()));
    ASSERT_TRUE(OpenMeshUtility::WriteMesh(ply.c_str(), grid.get()));
    const std::string plyCounts = externalCounts(ply);
    if (plyCounts.empty()) {
        MW_SKIP_WITHOUT_JUDGE("no outside mesh reader (/usr/bin/python3 with open3d or meshio)");
    }
    EXPECT_EQ(plyCounts, "16 18");
    const std::string stlCounts = externalCounts(stl);
    ASSERT_FALSE(stlCounts.empty());
    EXPECT_EQ(stlCounts.substr(stlCounts.find(' ') + 1), "18");
}

TEST_F(MeshFiles, ModelFromFileCarriesThePath)
{
    const std::string file = write("quad.ply", quadPly());
    std::unique_ptr<Zenthor::Objects::Model> model(OpenMeshUtility::ReadToRawMesh(file.c_str()));
    ASSERT_TRUE(model);
    EXPECT_EQ(std::wstring(model->modelName()), std::wstring(file.begin(), file.end()));
    ASSERT_EQ(model->materials.size(), 1u);
    EXPECT_EQ(std::wstring(model->materials.at(0).materialName()), L"Material_0");
    EXPECT_EQ(model->groups.size(), 1u);
    EXPECT_EQ(model->faceCount(), 2u);
    EXPECT_EQ(OpenMeshUtility::ReadToRawMesh(path("missing.ply").c_str()), nullptr);
}

TEST_F(MeshFiles, WritingKeepsEveryFaceAndLeavesTheCallersMeshAlone)
{
    // A bow-tie (two triangles sharing one corner, a non-manifold vertex) is written whole in
    // every format, with and without texture coordinates, and nothing is said about it.
    auto bowTie = omBowTie();
    std::vector<std::string> files;
    for (int textured = 0; textured < 2; ++textured) {
        if (textured) {
            bowTie->request_vertex_texcoords2D();
            // New texture coordinates are not initialised; garbage may not even read back as numbers.
            for (auto vh : bowTie->vertices())
                bowTie->set_texcoord2D(vh, OmMesh::TexCoord2D(0.25f, 0.75f));
        }
        for (const char* format : {".stl", ".ply", ".obj"}) {
            files.push_back(path(std::string(textured ? "bowtie-textured" : "bowtie") + format));
            ::testing::internal::CaptureStdout();
            EXPECT_TRUE(OpenMeshUtility::WriteMesh(files.back().c_str(), bowTie.get())) << files.back();
            EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        }
    }
    EXPECT_EQ(bowTie->n_faces(), 2u);
    EXPECT_EQ(OpenMeshUtility::GetFaceCount(*bowTie), 2u);
    for (const std::string& file : files) {
        const std::string counts = externalCounts(file);
        if (counts.empty())
            MW_SKIP_WITHOUT_JUDGE("no outside mesh reader (/usr/bin/python3 with open3d or meshio)");
        EXPECT_EQ(counts.substr(counts.find(' ') + 1), "2") << file;
    }

    // An isolated vertex is left out of the file but kept in the mesh.
    auto grid = omGrid(1);
    grid->add_vertex(OmMesh::Point(9, 9, 9));
    const std::string ply = path("isolated.ply");
    ASSERT_TRUE(OpenMeshUtility::WriteMesh(ply.c_str(), grid.get()));
    std::unique_ptr<OmMesh> written(OpenMeshUtility::ReadMesh(ply.c_str()));
    ASSERT_TRUE(written);
    EXPECT_EQ(written->n_vertices(), 4u);
    EXPECT_EQ(grid->n_vertices(), 5u);
    EXPECT_FALSE(grid->has_vertex_status() && grid->status(grid->vertex_handle(4)).deleted());

    EXPECT_FALSE(OpenMeshUtility::WriteMesh(nullptr, grid.get()));
    EXPECT_FALSE(OpenMeshUtility::WriteMesh(ply.c_str(), nullptr));
    EXPECT_FALSE(OpenMeshUtility::WriteMesh(path("mesh.unknownformat").c_str(), grid.get()));
    OpenMeshUtility::WriteFailure failure;
    EXPECT_FALSE(OpenMeshUtility::WriteMesh(path("no/such/folder/x.stl").c_str(), grid.get(), &failure));
    EXPECT_FALSE(failure.diskFull);
    EXPECT_FALSE(failure.reason.empty());
    OmMesh empty;
    EXPECT_FALSE(OpenMeshUtility::WriteMesh(path("empty.stl").c_str(), &empty));
}

TEST_F(MeshFiles, HostileFilesEndInFailure)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::string header = "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                               "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n";
    std::string longList = quadPly(48);
    put<unsigned char>(longList, 200);
    put<int>(longList, 0);
    // Faces the half-edge reader reads out of step with the file: it drops the values before the
    // vertex indices and passes over any other list as a single value, then takes other bytes for
    // a corner count (billions, read on past the end) or loses faces.
    const std::string vertexHead = "element vertex 4\nproperty float x\nproperty float y\nproperty float z\n";
    const std::string triangleHead = vertexHead + "element face 2\n";
    // Binary types it reads as integers of no width: float indices, a double face colour.
    std::string leadingValue, extraList, floatIndices, doubleColour;
    for (std::string* body : {&leadingValue, &extraList, &floatIndices, &doubleColour}) {
        for (const float c : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 1.f, 1.f, 0.f}) put(*body, c);
    }
    for (const auto& f : {std::array<int, 3>{0, 1, 2}, std::array<int, 3>{1, 3, 2}}) {
        put<int>(leadingValue, -1);
        put<int>(leadingValue, 3);
        put<int>(extraList, 3);
        for (int i : f) {
            put<int>(leadingValue, i);
            put<int>(extraList, i);
        }
        put<int>(extraList, 1);
        put<unsigned char>(extraList, 255);
        put<int>(floatIndices, 3);
        put<int>(doubleColour, 3);
        for (int i : f) {
            put<float>(floatIndices, float(i + 1) / 4);
            put<int>(doubleColour, i);
        }
        put<std::uint64_t>(doubleColour, 0x3FF00000FFFFFFFFull); // a double a little over 1
    }
    // Text the half-edge reader cannot take whole where it reads a number: of a colour it reads
    // an int, of a coordinate a float. It reads on out of step (here a corner count of billions)
    // or with a failed stream.
    const std::string asciiColourHead = "ply\nformat ascii 1.0\nobj_info scanned by hand\n" + vertexHead +
                                        "property uchar red\nelement face 2\nproperty list uchar int vertex_indices\n"
                                        "end_header\n";
    // A binary body that starts elsewhere than the half-edge reader starts it: 12 bytes from the
    // end of the last header word (14 over "\r\n"), or from the start of the line after a comment.
    auto endOfHeader = [](const std::string& replacement) {
        std::string bytes = quadPly();
        const std::string end = "vertex_indices\nend_header\n";
        return bytes.replace(bytes.find(end), end.size(), replacement);
    };
    const std::string asciiListHead = "ply\nformat ascii 1.0\n" + triangleHead +
                                      "property list uchar int vertex_indices\nproperty list uchar float uv\nend_header\n"
                                      "0 0 0\n1 0 0\n0 1 0\n1 1 0\n";
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty.ply", ""},
        {"empty.stl", ""},
        {"truncated.ply", quadPly(40)},
        {"truncated-face.ply", quadPly(48 + 7)},
        {"long-list.ply", longList},
        {"huge-count.ply", "ply\nformat binary_little_endian 1.0\nelement vertex 2147483647\nproperty float x\n"
                           "property float y\nproperty float z\nend_header\n" + std::string(24, '\0')},
        {"over-int.ply", "ply\nformat binary_little_endian 1.0\nelement vertex 99999999999\nproperty float x\nend_header\n"},
        {"negative.ply", "ply\nformat ascii 1.0\nelement vertex -3\nproperty float x\nend_header\n"},
        {"ascii-nan.ply", header + "nan 0 0\n1 0 0\n0 1 0\n3 0 1 2\n"},
        {"ascii-word.ply", header + "0 0 0\n1 zero 0\n0 1 0\n3 0 1 2\n"},
        {"ascii-short.ply", header + "0 0 0\n1 0 0\n"},
        {"ascii-index.ply", header + "0 0 0\n1 0 0\n0 1 0\n3 0 1 99\n"},
        {"no-end.ply", "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\n0\n"},
        {"bad-type.ply", "ply\nformat ascii 1.0\nelement vertex 1\nproperty float128 x\nend_header\n0\n"},
        // Header faults that would keep the reader looping.
        {"glued-end.ply", header.substr(0, header.size() - 12) + "\xd0" + "end_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n"},
        {"version.ply", "ply\nformat ascii 2.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
                        "element face 1\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n"},
        {"not-ply.ply", "solid pretending\n"},
        {"count-mismatch.stl", binaryStl(1000000, {{0, 0, 0, 1, 0, 0, 0, 1, 0}})},
        {"nan.stl", binaryStl(1, {{nan, 0, 0, 1, 0, 0, 0, 1, 0}})},
        {"header-only.stl", binaryStl(0, {})},
        {"words.stl", "hello world, this is not a mesh"},
        {"text-truncated.stl", "solid x\n facet normal 0 0 1\n  outer loop\n   vertex 0 0"},
        {"leading-face-value.ply", "ply\nformat binary_little_endian 1.0\n" + triangleHead +
                                       "property int quality\nproperty list int int vertex_indices\nend_header\n" + leadingValue},
        {"face-list.ply", "ply\nformat binary_little_endian 1.0\n" + triangleHead +
                              "property list int int vertex_indices\nproperty list int uchar flags\nend_header\n" + extraList},
        {"float-indices.ply", "ply\nformat binary_little_endian 1.0\n" + triangleHead +
                                  "property list int float vertex_indices\nend_header\n" + floatIndices},
        {"double-face-colour.ply", "ply\nformat binary_little_endian 1.0\n" + triangleHead +
                                       "property list int int vertex_indices\nproperty double red\nend_header\n" + doubleColour},
        {"space-before-end.ply", endOfHeader("vertex_indices \nend_header\n")},
        {"cr-after-end.ply", endOfHeader("vertex_indices\nend_header\r\n")},
        {"comment-before-end.ply", endOfHeader("vertex_indices\ncomment last\nend_header\n")},
        // Header words it takes as keywords where they follow "obj_info".
        {"ascii-obj-info-property.ply", "ply\nformat ascii 1.0\n" + triangleHead +
                                            "property list uchar int vertex_indices\nobj_info property int quality\n"
                                            "end_header\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n3 0 1 2\n3 4294967295 3 2\n"},
        // A second face element: the first is read as often as the second counts.
        {"ascii-two-face-elements.ply", "ply\nformat ascii 1.0\n" + vertexHead +
                                            "element face 1\nproperty list uchar int vertex_indices\nelement face 2\n"
                                            "property int quality\n"
                                            "property list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n"
                                            "3 0 1 2\n4294967295 3 1 3 2\n7 3 0 1 3\n"},
        {"ascii-face-list.ply", asciiListHead + "3 0 1 2 2 0.5 0.5\n3 1 3 2 2 0.5 0.5\n"},
        {"ascii-fraction-colour.ply", asciiColourHead + "0 0 0 0.5\n1 0 0 1\n0 1 0 1\n1 1 0 1\n"
                                                        "3 4294967295 1 2\n3 1 3 2\n"},
        {"ascii-float-overflow.ply", asciiColourHead + "0 0 0 1\n1e39 0 0 1\n0 1 0 1\n1 1 0 1\n3 0 1 2\n3 1 3 2\n"},
        {"text-nan.stl", "solid x\nfacet normal 0 0 1\nouter loop\nvertex nan 0 0\nvertex 1 0 0\nvertex 0 1 0\n"
                         "endloop\nendfacet\nendsolid x\n"},
    };
    for (const auto& test : cases) {
        // A reader that walked a claimed count would not end here: the test's time limit ends it.
        const std::string file = write(test.name, test.bytes);
        std::unique_ptr<OmMesh> mesh(OpenMeshUtility::ReadMesh(file.c_str()));
        EXPECT_EQ(mesh, nullptr) << test.name;
        std::unique_ptr<Zenthor::Objects::Model> model(OpenMeshUtility::ReadToRawMesh(file.c_str()));
        EXPECT_EQ(model, nullptr) << test.name;
    }

    // The intact forms of the same files do read.
    std::unique_ptr<OmMesh> quad(OpenMeshUtility::ReadMesh(write("quad.ply", quadPly()).c_str()));
    ASSERT_TRUE(quad);
    EXPECT_EQ(quad->n_faces(), 2u);
    std::unique_ptr<OmMesh> ascii(OpenMeshUtility::ReadMesh(write("ascii.ply", header + "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n").c_str()));
    ASSERT_TRUE(ascii);
    EXPECT_EQ(ascii->n_faces(), 1u);
    std::unique_ptr<OmMesh> colours(OpenMeshUtility::ReadMesh(
        write("colours.ply", asciiColourHead + "0 0 0 1\n1 0 0 255\n0 1 0 -0\n1 1 0 +7\n3 0 1 2\n3 1 3 2\n").c_str()));
    ASSERT_TRUE(colours);
    EXPECT_EQ(colours->n_faces(), 2u);
    std::unique_ptr<OmMesh> crlf(OpenMeshUtility::ReadMesh(
        write("crlf.ply", endOfHeader("vertex_indices\r\ncomment last\r\nend_header\r\n")).c_str()));
    ASSERT_TRUE(crlf);
    EXPECT_EQ(crlf->n_faces(), 2u);
    // Empty lists are passed over in step.
    std::unique_ptr<OmMesh> emptyLists(OpenMeshUtility::ReadMesh(write("empty-lists.ply", asciiListHead + "3 0 1 2 0\n3 1 3 2 0\n").c_str()));
    ASSERT_TRUE(emptyLists);
    EXPECT_EQ(emptyLists->n_faces(), 2u);
    std::unique_ptr<OmMesh> tri(OpenMeshUtility::ReadMesh(write("tri.stl", binaryStl(1, {{0, 0, 0, 1, 0, 0, 0, 1, 0}})).c_str()));
    ASSERT_TRUE(tri);
    EXPECT_EQ(tri->n_faces(), 1u);
    std::unique_ptr<OmMesh> solidHeader(OpenMeshUtility::ReadMesh(
        write("solid.stl", "solid" + binaryStl(1, {{0, 0, 0, 1, 0, 0, 0, 1, 0}}).substr(5)).c_str()));
    ASSERT_TRUE(solidHeader); // binary STL whose header starts with "solid"
    EXPECT_EQ(solidHeader->n_faces(), 1u);

    EXPECT_EQ(OpenMeshUtility::ReadMesh(nullptr), nullptr);
    EXPECT_EQ(OpenMeshUtility::ReadMesh(path("missing.stl").c_str()), nullptr);
    EXPECT_EQ(OpenMeshUtility::ReadMesh(m_dir.c_str()), nullptr); // a folder
}

// A file written over another keeps its mode; on a full disk the old file stays as it was,
// the write fails and nothing is left beside it.
TEST_F(MeshFiles, WritesReplaceOnlyWithACompleteFile)
{
    auto small = omGrid(3);
    const std::string kept = path("kept.ply");
    ASSERT_TRUE(OpenMeshUtility::WriteMesh(kept.c_str(), small.get()));
    ASSERT_EQ(::chmod(kept.c_str(), 0604), 0);
    ASSERT_TRUE(OpenMeshUtility::WriteMesh(kept.c_str(), omGrid(4).get()));
    struct stat info;
    ASSERT_EQ(::stat(kept.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0604u);

    const std::string disk = path("disk");
    const mwtest::FullDisk full(disk, "size=1m");
    MW_SKIP_WITHOUT_FULL_DISK(full);
    std::map<std::string, std::string> before;
    for (const char* name : {"/m.stl", "/m.ply", "/m.obj"}) {
        ASSERT_TRUE(OpenMeshUtility::WriteMesh((disk + name).c_str(), small.get())) << name;
        std::ifstream in(disk + name, std::ios::binary);
        before[name] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    full.Fill();
    auto large = omGrid(80);
    for (const char* name : {"/m.stl", "/m.ply", "/m.obj"}) {
        testing::internal::CaptureStderr();
        OpenMeshUtility::WriteFailure failure;
        EXPECT_FALSE(OpenMeshUtility::WriteMesh((disk + name).c_str(), large.get(), &failure)) << name;
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("No space left on device"), std::string::npos) << said;
        EXPECT_TRUE(failure.diskFull) << name << ": " << failure.reason;
        std::ifstream in(disk + name, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before[name]) << name;
    }
    std::size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(disk)) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 4u); // the three files and the filler
}

// What a writer killed while replacing a file left beside it (".<name>.<pid>-XXXXXX" of a
// process that is gone) is removed by the next write of that file; a live process's stays, and
// so do other files.
TEST_F(MeshFiles, WriteRemovesWhatAKilledWriterLeftBesideTheFile)
{
    const std::string dead = std::to_string(mwtest::EndedProcess());
    const std::string live = std::to_string(::getppid());
    const std::vector<std::string> stale = {path(".m.ply." + dead + "-a1b2c3")};
    const std::vector<std::string> kept = {path(".m.ply." + live + "-z1x2c3"), path(".m.ply.backup"),
                                           path(".m.ply." + dead + "-notes.txt"), path(".n.ply." + dead + "-a1b2c3"),
                                           path(".wx.ply." + dead + "-a1b2c3")};
    for (const std::string& file : stale)
        write(file.substr(m_dir.size() + 1), "partial");
    for (const std::string& file : kept)
        write(file.substr(m_dir.size() + 1), "partial");
    ASSERT_TRUE(OpenMeshUtility::WriteMesh(path("m.ply").c_str(), omGrid(3).get()));
    // A wildcard in the written file's name matches no other file's leftovers.
    ASSERT_TRUE(OpenMeshUtility::WriteMesh(path("w*.ply").c_str(), omGrid(3).get()));
    for (const std::string& file : stale)
        EXPECT_FALSE(exists(file)) << file;
    for (const std::string& file : kept)
        EXPECT_TRUE(exists(file)) << file;
    std::size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir)) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, kept.size() + 2); // nothing staged stays beside the written files
}
