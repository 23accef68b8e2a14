// The converter on mesh files that a careless or hostile writer made: byte-order marks,
// faces the readers cannot keep, files cut short, numbers beyond single precision and the
// less usual PLY list types. Each file is written by the test.
#include "ConverterTestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace convtest;
using Zenthor::Objects::Model;
using Zenthor::Objects::Node;

namespace {

const char kBom[] = "\xEF\xBB\xBF";

// The full-resolution triangles of a model as corner coordinates, each triangle turned to
// start at its smallest corner and the list sorted: equal for equal geometry.
std::vector<std::array<float, 9>> Triangles(Model& model)
{
    std::vector<std::array<float, 9>> triangles;
    for (Zenthor::Objects::Group* group : model.groups) {
        Node* node = dynamic_cast<Node*>(group);
        if (!node || node->lodLevel < Zenthor::Objects::kFullResolutionLod)
            continue;
        auto& mesh = node->mesh;
        for (std::size_t i = 0; i + 2 < mesh.indicesSize(); i += 3) {
            std::array<std::array<float, 3>, 3> corners;
            for (int k = 0; k < 3; ++k) {
                const auto& p = mesh.positionAt(mesh.indexAt(i + k));
                corners[k] = {p.x, p.y, p.z};
            }
            const int first = int(std::min_element(corners.begin(), corners.end()) - corners.begin());
            std::array<float, 9> t;
            for (int k = 0; k < 3; ++k)
                std::copy(corners[(first + k) % 3].begin(), corners[(first + k) % 3].end(), t.begin() + 3 * k);
            triangles.push_back(t);
        }
    }
    std::sort(triangles.begin(), triangles.end());
    return triangles;
}

template <typename T>
void Put(std::string& out, T value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// A little-endian binary PLY of float vertices; each face is its corner list, counted in
// `countType` (a PLY integer type name) and indexed in int.
std::string BinaryPly(const std::vector<std::array<float, 3>>& vertices, const std::vector<std::vector<int>>& faces,
                      const std::string& countType = "uchar")
{
    std::string ply = "ply\nformat binary_little_endian 1.0\nelement vertex " + std::to_string(vertices.size()) +
                      "\nproperty float x\nproperty float y\nproperty float z\nelement face " +
                      std::to_string(faces.size()) + "\nproperty list " + countType + " int vertex_indices\nend_header\n";
    for (const auto& v : vertices)
        for (float c : v)
            Put(ply, c);
    const int width = countType == "char" || countType == "uchar" || countType == "int8" || countType == "uint8" ? 1
                      : countType.find("short") != std::string::npos || countType.find("16") != std::string::npos ? 2
                                                                                                                  : 4;
    for (const auto& face : faces) {
        const std::uint32_t n = std::uint32_t(face.size());
        ply.append(reinterpret_cast<const char*>(&n), std::size_t(width));
        for (int index : face)
            Put(ply, std::int32_t(index));
    }
    return ply;
}

std::string AsciiPly(const std::string& vertices, std::size_t vertexCount, const std::string& faces,
                     std::size_t faceCount, const std::string& countType = "uchar")
{
    return "ply\nformat ascii 1.0\nelement vertex " + std::to_string(vertexCount) +
           "\nproperty float x\nproperty float y\nproperty float z\nelement face " + std::to_string(faceCount) +
           "\nproperty list " + countType + " int vertex_indices\nend_header\n" + vertices + faces;
}

std::string Facet(const std::string& a, const std::string& b, const std::string& c)
{
    return "facet normal 0 0 1\nouter loop\nvertex " + a + "\nvertex " + b + "\nvertex " + c +
           "\nendloop\nendfacet\n";
}

const std::vector<std::array<float, 3>> kSquare = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
const std::string kSquareText = "0 0 0\n1 0 0\n0 1 0\n1 1 0\n";

} // namespace

class ReaderInput : public FolderTest {
protected:
    // Converts the file `name` holding `bytes` into a package (or, with `decimate`, an
    // exchange file of the same kind).
    RunResult Convert(const std::string& name, const std::string& bytes, bool decimate = false)
    {
        WriteFile(Path(name), bytes);
        const std::string suffix = name.substr(name.rfind('.'));
        output = Path("out-" + name.substr(0, name.rfind('.')) + (decimate ? suffix : std::string(".zvm")));
        std::vector<std::string> arguments{"--input=" + Path(name), "--output=" + output};
        if (decimate)
            arguments.push_back("--decimate=100");
        return RunConverter(arguments, folder);
    }

    std::string output;
};

// A UTF-8 byte-order mark before the text of any reader is passed over: the file converts
// whole and to the same geometry (and materials) as without it.
TEST_F(ReaderInput, ByteOrderMarkIsPassedOverInEveryTextReader)
{
    const std::string obj = "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nusemtl red\nf 1 2 3\nf 2 4 3\n";
    const std::string mtl = "newmtl red\nKd 1 0 0\n";
    const std::string stl = "solid s\n" + Facet("0 0 0", "1 0 0", "0 1 0") + Facet("1 0 0", "1 1 0", "0 1 0") +
                            "endsolid s\n";
    struct Case {
        const char* name;
        std::string bytes;
        bool markedLibrary; // the OBJ's material library starts with a mark too
    };
    const Case cases[] = {
        {"plain.obj", obj, true},
        {"text.stl", stl, false},
        {"text.ply", AsciiPly(kSquareText, 4, "3 0 1 2\n3 1 3 2\n", 2), false},
        {"binary.ply", BinaryPly(kSquare, {{0, 1, 2}, {1, 3, 2}}), false},
        {"polygon.ply", BinaryPly(kSquare, {{0, 1, 3, 2}}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(Path("m.mtl"), mtl);
        const RunResult plain = Convert(std::string("a-") + c.name, c.bytes);
        ASSERT_EQ(plain.status, 0) << plain.err;
        std::unique_ptr<Model> expected = Load(output);
        ASSERT_TRUE(expected);
        if (c.markedLibrary)
            WriteFile(Path("m.mtl"), kBom + mtl);
        const RunResult marked = Convert(std::string("b-") + c.name, kBom + c.bytes);
        EXPECT_EQ(marked.status, 0) << marked.err;
        std::unique_ptr<Model> model = Load(output);
        ASSERT_TRUE(model);
        EXPECT_EQ(FaceCount(*model), FaceCount(*expected));
        EXPECT_EQ(Triangles(*model), Triangles(*expected));
        std::vector<std::wstring> names, expectedNames;
        for (const auto& m : model->materials)
            names.push_back(m.materialName() ? m.materialName() : L"");
        for (const auto& m : expected->materials)
            expectedNames.push_back(m.materialName() ? m.materialName() : L"");
        EXPECT_EQ(names, expectedNames);
    }
}

// Faces a reader or the writer leaves out, and files cut short, are named as losses: the
// result is written, with status 3 and a "Lost: " line that says what happened.
TEST_F(ReaderInput, FacesLeftOutAndFilesCutShortAreLosses)
{
    const std::string square = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\n";
    const std::string first = Facet("0 0 0", "1 0 0", "0 1 0");
    const std::string second = Facet("1 0 0", "1 1 0", "0 1 0");
    std::string fineDouble = "ply\nformat binary_little_endian 1.0\nelement vertex 6\nproperty double x\n"
                             "property double y\nproperty double z\nelement face 2\n"
                             "property list uchar int vertex_indices\nend_header\n";
    for (double v : {0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 1e6, 0.0, 0.0, 1e6 + 0.01, 0.0, 0.0, 1e6, 0.01, 0.0})
        Put(fineDouble, v);
    for (std::int32_t first : {0, 3}) {
        fineDouble += std::string("\x03", 1);
        for (std::int32_t k = 0; k < 3; ++k)
            Put(fineDouble, first + k);
    }
    struct Case {
        const char* name;
        std::string bytes;
        bool decimate;
        std::size_t faces; // in the output
        const char* lost;
    };
    const Case cases[] = {
        // A corner named twice.
        {"twice.ply", AsciiPly(kSquareText, 4, "3 0 1 2\n3 1 1 3\n", 2), false, 1, "1 PLY faces name one vertex twice"},
        {"twice-binary.ply", BinaryPly(kSquare, {{0, 1, 2}, {1, 3, 3}}), false, 1, "1 PLY faces name one vertex twice"},
        {"twice.obj", square + "f 1 2 3\nf 2 4 4\n", false, 1, "Degenerate faces dropped: 1"},
        {"twice-decimated.obj", square + "f 1 2 3\nf 2 4 4\n", true, 1, "Degenerate faces dropped: 1"},
        // Two corners at one point.
        {"point.stl", "solid s\n" + first + Facet("1 0 0", "1 0 0", "0 1 0") + "endsolid s\n", false, 1,
         "Degenerate faces dropped: 1"},
        {"point-decimated.stl", "solid s\n" + first + Facet("1 0 0", "1 0 0", "0 1 0") + "endsolid s\n", true, 1,
         "Degenerate faces dropped: 1"},
        // A triangle of 0.01 at 1e6, where single precision steps by 1/16: its corners meet.
        {"fine.obj", square + "v 1000000 0 0\nv 1000000.01 0 0\nv 1000000 0.01 0\nf 1 2 3\nf 5 6 7\n", false, 2,
         "1 faces are finer than single precision holds where they lie"},
        {"fine.stl",
         "solid s\n" + first + Facet("1000000 0 0", "1000000.01 0 0", "1000000 0.01 0") + "endsolid s\n", false, 1,
         "1 text STL facets are finer than single precision holds where they lie"},
        // In PLY, the reader's own welding makes such corners one vertex.
        {"fine.ply",
         AsciiPly(kSquareText + "1000000 0 0\n1000000.01 0 0\n1000000 0.01 0\n", 7, "3 0 1 2\n3 4 5 6\n", 2), false, 1,
         "Degenerate faces dropped: 1"},
        {"fine-double.ply", fineDouble, false, 1, "Degenerate faces dropped: 1"},
        // Text STL without its "endsolid": after a whole facet, and within the last one.
        {"cut.stl", "solid s\n" + first + second, false, 2, "the file is cut short after 2 facets"},
        {"cut-loop.stl", "solid s\n" + first + "facet normal 0 0 1\nouter loop\nvertex 1 0 0\nvertex 1 1 0\nvertex 0 1 0\n",
         false, 2, "the file is cut short after 2 facets"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult r = Convert(c.name, c.bytes, c.decimate);
        EXPECT_EQ(r.status, 3) << r.err;
        EXPECT_NE(r.err.find(std::string("Lost: ")), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.lost), std::string::npos) << r.err;
        std::unique_ptr<Model> model = Load(output);
        ASSERT_TRUE(model);
        EXPECT_EQ(FaceCount(*model), c.faces);
    }
    // Whole files of the same kinds stay whole.
    const Case whole[] = {
        {"whole.stl", "solid s\n" + first + second + "endsolid s\n", false, 2, ""},
        {"whole.obj", square + "f 1 2 3\nf 2 4 3\n", false, 2, ""},
        {"near.obj", square + "v 1000000 0 0\nv 1000000.5 0 0\nv 1000000 0.5 0\nf 5 6 7\n", false, 1, ""},
    };
    for (const Case& c : whole) {
        SCOPED_TRACE(c.name);
        const RunResult r = Convert(c.name, c.bytes, c.decimate);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("Lost: "), std::string::npos) << r.err;
    }
}

// Faces the half-edge mesh refuses (three on one edge, or a face given twice) are counted by
// the converter, which names them where they are lost; the mesh library's own lines never
// reach standard error.
TEST_F(ReaderInput, RefusedFacesLeaveNoLinesOfTheMeshLibrary)
{
    const std::string cube = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n";
    const std::string sides = "f 1 3 2\nf 1 4 3\nf 5 6 7\nf 5 7 8\nf 1 2 6\nf 1 6 5\nf 2 3 7\nf 2 7 6\nf 3 4 8\n"
                              "f 3 8 7\nf 4 1 5\nf 4 5 8\n";
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t faces;
        const char* lost; // when decimated
    };
    const Case cases[] = {
        // Three triangles on the edge 1-2, and two fans meeting at vertex 1 only.
        {"fins.obj",
         "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 -1 0\nv 0 0 1\nv -1 0 0\nv -1 -1 0\nv 1 1 1\nv 1 1 -1\n"
         "f 1 2 3\nf 1 2 4\nf 1 2 5\nf 1 6 7\nf 1 8 9\nf 1 9 8\n",
         6, "Lost: 3 faces not kept"},
        {"twice.obj", cube + sides + sides, 24, "Lost: 12 faces not kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult package = Convert(c.name, c.bytes);
        EXPECT_EQ(package.status, 0) << package.err;
        EXPECT_EQ(package.err.find("add_face"), std::string::npos) << package.err;
        std::unique_ptr<Model> model = Load(output);
        ASSERT_TRUE(model);
        EXPECT_EQ(FaceCount(*model), c.faces); // all kept at full resolution

        const RunResult decimated = Convert(std::string("d-") + c.name, c.bytes, true);
        EXPECT_EQ(decimated.status, 3) << decimated.err;
        EXPECT_EQ(decimated.err.find("add_face"), std::string::npos) << decimated.err;
        EXPECT_NE(decimated.err.find(c.lost), std::string::npos) << decimated.err;
    }

    // A PLY read through the half-edge reader (a polygon among its faces): the reader gives the
    // third face on an edge vertices of its own, so nothing is lost, and it says nothing.
    const RunResult ply = Convert("fins.ply",
                                  AsciiPly("0 0 0\n1 0 0\n0 1 0\n0 -1 0\n0 0 1\n5 0 0\n6 0 0\n6 1 0\n5 1 0\n", 9,
                                           "3 0 1 2\n3 0 1 3\n3 0 1 4\n4 5 6 7 8\n", 4));
    EXPECT_EQ(ply.status, 0) << ply.err;
    EXPECT_EQ(ply.err.find("add_face"), std::string::npos) << ply.err;
    EXPECT_EQ(ply.err.find("invalid faces"), std::string::npos) << ply.err;
    std::unique_ptr<Model> model = Load(output);
    ASSERT_TRUE(model);
    EXPECT_EQ(FaceCount(*model), 5u);
}

// A file that gives no mesh is refused with the one cause that applies, in words a person
// can act on.
TEST_F(ReaderInput, RefusalsNameTheirOneCause)
{
    std::string doublePly = "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty double x\n"
                            "property double y\nproperty double z\nelement face 1\n"
                            "property list uchar int vertex_indices\nend_header\n";
    for (double v : {0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1e300, 0.0})
        Put(doublePly, v);
    doublePly += std::string("\x03", 1);
    for (std::int32_t i : {0, 1, 2})
        Put(doublePly, i);
    const std::string binary = BinaryPly(kSquare, {{0, 1, 2}, {1, 3, 2}});
    std::string utf16;
    for (char c : std::string("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"))
        utf16 += std::string(1, c) + '\0';
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
        bool decimate = false;
    };
    const Case cases[] = {
        {"utf16.obj", "\xFF\xFE" + utf16, "the file is UTF-16 text"},
        {"twice.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 1 2\nf 2 3 3\n",
         "no face is left to write: of the faces read, 2 name one vertex twice"},
        // Positions that differ in the file but meet in single precision leave no face.
        {"collapsed.obj", "v 1.0000000001 0 0\nv 1.0000000002 0 0\nv 1 1 0\nf 1 2 3\n",
         "No face is left to write: of the faces read, 1 have two corners at one point or at positions that single "
         "precision cannot tell apart.", true},
        {"big.obj", "v 0 0 0\nv 1 0 0\nv 0 1e300 0\nf 1 2 3\n", "line 3: vertex coordinate beyond the range of single precision"},
        {"infinite.obj", "v 0 0 0\nv 1 0 0\nv 0 inf 0\nf 1 2 3\n", "line 3: non-finite vertex coordinate"},
        {"big.stl", "solid s\n" + Facet("0 0 0", "1e300 0 0", "0 1 0") + "endsolid s\n",
         "vertex coordinate beyond the range of single precision"},
        {"big.ply", AsciiPly("0 0 0\n1e300 0 0\n0 1 0\n", 3, "3 0 1 2\n", 1),
         "a vertex coordinate is beyond the range of single precision"},
        {"big-double.ply", doublePly, "a vertex coordinate is beyond the range of single precision"},
        {"empty.stl", "", "the file is empty"},
        {"empty.ply", "", "the file is empty"},
        {"points.ply",
         "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\nproperty float z\nend_header\n" +
             kSquareText,
         "the file holds 4 points and no faces"},
        {"cut.ply", AsciiPly(kSquareText, 4, "3 0 1 2\n", 2), "the file ends early"},
        {"cut-binary.ply", binary.substr(0, binary.size() - 6), "the file ends early"},
        {"cut-vertices.ply", binary.substr(0, binary.size() - 40), "the file ends early"},
        {"header.ply", "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x y\nend_header\n0\n",
         "unexpected token \"y\" on line 4"},
        // Bytes that are not printable are shown as such.
        {"bytes.ply", "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x \xff\xfe\nend_header\n0\n",
         "unexpected token \"??\" on line 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult r = Convert(c.name, c.bytes, c.decimate);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        // One cause, not a list of guesses.
        EXPECT_EQ(r.err.find(", or "), std::string::npos) << r.err;
        if (std::string(c.name) != "infinite.obj") {
            EXPECT_EQ(r.err.find("non-finite"), std::string::npos) << r.err;
        }
        EXPECT_FALSE(Exists(output));
    }
}

// Corner counts of every PLY integer type are read, in text and binary files, of triangles
// and of polygons.
TEST_F(ReaderInput, ListCountsOfEveryIntegerTypeAreRead)
{
    for (const char* type : {"char", "int8", "uchar", "uint8", "short", "int16", "ushort", "uint16", "int", "int32",
                             "uint", "uint32"}) {
        SCOPED_TRACE(type);
        struct Form {
            std::string name;
            std::string bytes;
            std::size_t faces;
        };
        const Form forms[] = {
            {"text", AsciiPly(kSquareText, 4, "3 0 1 2\n3 1 3 2\n", 2, type), 2},
            {"triangles", BinaryPly(kSquare, {{0, 1, 2}, {1, 3, 2}}, type), 2},
            {"polygon", BinaryPly(kSquare, {{0, 1, 3, 2}}, type), 2},
        };
        for (const Form& form : forms) {
            SCOPED_TRACE(form.name);
            const RunResult r = Convert(form.name + "-" + type + ".ply", form.bytes);
            EXPECT_EQ(r.status, 0) << r.err;
            std::unique_ptr<Model> model = Load(output);
            ASSERT_TRUE(model) << r.err;
            EXPECT_EQ(FaceCount(*model), form.faces);
        }
    }
}
