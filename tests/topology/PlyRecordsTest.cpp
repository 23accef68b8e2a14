// The half-edge mesh read of PLY files against the half-edge library's own reader, the judge:
// the same vertices, attributes and faces in the same order, or the same failure.
#include "topology/MeshFileCheck.h"
#include "topology/OpenMeshUtility.h"

#include <OpenMesh/Core/IO/MeshIO.hh>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using Zenthor::Topology::MeshFileReport;
using Zenthor::Topology::OpenMeshUtility;
using Mesh = OpenMeshUtility::Mesh;

namespace {

// ---- files written by the test -----------------------------------------------------------------

struct Prop {
    std::string type;
    std::string name;
    std::string countType; // a list when not empty
};

struct Element {
    std::string name;
    std::vector<Prop> props;
    // Per record its values in order; a list is its length, then its items.
    std::vector<std::vector<double>> records;
    long declared = -1; // the count the header states, when not the records'
};

struct PlyFile {
    std::string format = "ascii";
    std::vector<Element> elements;
    std::vector<std::string> extraLines; // after the format line
    bool crlf = false;
    bool bom = false;
    std::size_t cut = 0; // bytes taken off the end
    std::string tail;    // bytes put after the body
};

template <typename T>
void putBinary(std::string& out, double value, bool big)
{
    const T v = static_cast<T>(value);
    char raw[sizeof(T)];
    std::memcpy(raw, &v, sizeof(T));
    if (big)
        for (std::size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(raw[i], raw[sizeof(T) - 1 - i]);
    out.append(raw, sizeof(T));
}

void putValue(std::string& out, const std::string& type, double value, bool binary, bool big)
{
    if (!binary) {
        std::ostringstream text;
        text.precision(9);
        if (std::isnan(value)) text << "nan";
        else if (type == "float" || type == "double" || type == "float32" || type == "float64") text << value;
        else text << (long long)value;
        out += text.str() + " ";
        return;
    }
    if (type == "char" || type == "int8") putBinary<std::int8_t>(out, value, big);
    else if (type == "uchar" || type == "uint8") putBinary<std::uint8_t>(out, value, big);
    else if (type == "short" || type == "int16") putBinary<std::int16_t>(out, value, big);
    else if (type == "ushort" || type == "uint16") putBinary<std::uint16_t>(out, value, big);
    else if (type == "int" || type == "int32") putBinary<std::int32_t>(out, value, big);
    else if (type == "uint" || type == "uint32") putBinary<std::uint32_t>(out, value, big);
    else if (type == "float" || type == "float32") putBinary<float>(out, value, big);
    else putBinary<double>(out, value, big);
}

std::string bytesOf(const PlyFile& f)
{
    const std::string nl = f.crlf ? "\r\n" : "\n";
    std::string out = f.bom ? "\xEF\xBB\xBF" : "";
    out += "ply" + nl + "format " + f.format + " 1.0" + nl;
    for (const std::string& line : f.extraLines) out += line + nl;
    for (const Element& e : f.elements) {
        out += "element " + e.name + " " + std::to_string(e.declared >= 0 ? std::size_t(e.declared) : e.records.size()) + nl;
        for (const Prop& p : e.props)
            out += p.countType.empty() ? "property " + p.type + " " + p.name + nl
                                       : "property list " + p.countType + " " + p.type + " " + p.name + nl;
    }
    out += "end_header" + nl;
    const bool binary = f.format != "ascii";
    const bool big = f.format == "binary_big_endian";
    for (const Element& e : f.elements) {
        for (const std::vector<double>& r : e.records) {
            std::size_t at = 0;
            for (const Prop& p : e.props) {
                if (p.countType.empty()) {
                    putValue(out, p.type, r.at(at++), binary, big);
                    continue;
                }
                const std::size_t n = std::size_t(r.at(at));
                putValue(out, p.countType, r.at(at++), binary, big);
                for (std::size_t k = 0; k < n; ++k) putValue(out, p.type, r.at(at++), binary, big);
            }
            if (!binary) out += nl;
        }
    }
    out += f.tail;
    out.resize(out.size() - std::min(f.cut, out.size()));
    return out;
}

Element vertices(const std::vector<std::vector<double>>& records, const std::vector<Prop>& extra = {},
                 const std::string& type = "float")
{
    Element e{"vertex", {{type, "x", ""}, {type, "y", ""}, {type, "z", ""}}, records};
    for (const Prop& p : extra) e.props.push_back(p);
    return e;
}

Element faces(const std::vector<std::vector<double>>& lists, const std::string& count = "uchar",
              const std::string& index = "int")
{
    Element e{"face", {{index, "vertex_indices", count}}, {}};
    for (const auto& l : lists) {
        std::vector<double> r{double(l.size())};
        r.insert(r.end(), l.begin(), l.end());
        e.records.push_back(r);
    }
    return e;
}

// A 3 x 3 grid of points, z from a bump.
std::vector<std::vector<double>> grid(std::size_t extra = 0, double seed = 0)
{
    std::vector<std::vector<double>> points;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            std::vector<double> p{double(i), double(j), 0.25 * ((i * 7 + j * 3) % 5)};
            for (std::size_t k = 0; k < extra; ++k) p.push_back(std::fmod(seed + 0.37 * (i + 3 * j) + 0.11 * k, 1.0));
            points.push_back(p);
        }
    return points;
}

const std::vector<std::vector<double>> kGridTriangles = {{0, 1, 4}, {0, 4, 3}, {1, 2, 5}, {1, 5, 4},
                                                          {3, 4, 7}, {3, 7, 6}, {4, 5, 8}, {4, 8, 7}};

// ---- the judge ---------------------------------------------------------------------------------

// The file as the library's reader takes it: without a byte-order mark, and with list lengths of
// the types it does not know given as the known type of the same width.
std::string asLibraryTakesIt(std::string bytes)
{
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
    static const std::map<std::string, std::string> kSameWidth = {
        {"char", "uchar"},   {"int8", "uchar"},   {"short", "uint16"}, {"ushort", "uint16"},
        {"int16", "uint16"}, {"uint", "int"},     {"int32", "int"},    {"uint32", "int"}};
    const std::size_t end = bytes.find("\nend_header");
    std::string head = bytes.substr(0, end == std::string::npos ? bytes.size() : end);
    const std::string rest = end == std::string::npos ? std::string() : bytes.substr(end);
    std::string edited;
    std::istringstream lines(head);
    std::string line;
    bool first = true;
    while (std::getline(lines, line)) {
        const std::string lead = "property list ";
        if (line.compare(0, lead.size(), lead) == 0) {
            const std::size_t space = line.find(' ', lead.size());
            const std::string type = line.substr(lead.size(), space - lead.size());
            if (kSameWidth.count(type)) line = lead + kSameWidth.at(type) + line.substr(space);
        }
        edited += (first ? "" : "\n") + line;
        first = false;
    }
    return edited + rest;
}

struct Judged {
    std::unique_ptr<Mesh> mesh;
    std::string failure;
};

Judged judge(const std::string& bytes)
{
    Judged out;
    out.mesh.reset(new Mesh);
    Mesh& mesh = *out.mesh;
    mesh.request_vertex_texcoords2D();
    mesh.request_vertex_normals();
    mesh.request_vertex_colors();
    OpenMesh::IO::Options options = OpenMesh::IO::Options::VertexTexCoord | OpenMesh::IO::Options::VertexNormal |
                                    OpenMesh::IO::Options::VertexColor;
    std::istringstream in(asLibraryTakesIt(bytes), std::ios::binary);
    bool read = false;
    {
        Zenthor::Topology::QuietOpenMesh quiet;
        try {
            read = OpenMesh::IO::read_mesh(mesh, in, ".ply", options);
        } catch (...) {
            read = false;
        }
    }
    // Parts of a colour or a normal mean nothing without the others.
    const std::string head = bytes.substr(0, bytes.find("end_header"));
    const auto has = [&head](const char* name) {
        for (const char* end : {"\n", "\r\n"})
            if (head.find(std::string(" ") + name + end) != std::string::npos) return true;
        return false;
    };
    if (!read) {
        out.failure = "the file's reader could not read it";
        out.mesh.reset();
        return out;
    }
    if (!options.vertex_has_texcoord()) mesh.release_vertex_texcoords2D();
    if (!options.vertex_has_normal() || !(has("nx") && has("ny") && has("nz"))) mesh.release_vertex_normals();
    if (!options.vertex_has_color() || !(has("red") && has("green") && has("blue"))) mesh.release_vertex_colors();
    if (mesh.n_faces() == 0) out.failure = "no face of the file could be read";
    for (auto vh : mesh.vertices()) {
        const auto& p = mesh.point(vh);
        if (out.failure.empty() && !(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2])))
            out.failure = "a vertex coordinate is not finite";
    }
    if (!out.failure.empty()) out.mesh.reset();
    return out;
}

template <typename V>
bool sameBits(const V& a, const V& b)
{
    return std::memcmp(&a, &b, sizeof(V)) == 0;
}

// The vertices of the file's records; the mesh adds copies for the faces it refuses.
std::size_t fileVertices(const std::string& bytes)
{
    std::size_t count = 0;
    const std::string head = bytes.substr(0, bytes.find("end_header"));
    for (std::size_t at = head.find("element vertex "); at != std::string::npos; at = head.find("element vertex ", at + 1))
        count += std::stoul(head.substr(at + 15));
    return count;
}

void expectSameMesh(const Mesh& got, const Mesh& want, std::size_t recorded)
{
    ASSERT_EQ(got.n_vertices(), want.n_vertices());
    ASSERT_EQ(got.n_faces(), want.n_faces());
    EXPECT_EQ(got.n_edges(), want.n_edges());
    EXPECT_EQ(got.has_vertex_normals(), want.has_vertex_normals());
    EXPECT_EQ(got.has_vertex_colors(), want.has_vertex_colors());
    EXPECT_EQ(got.has_vertex_texcoords2D(), want.has_vertex_texcoords2D());
    EXPECT_EQ(got.has_vertex_status(), want.has_vertex_status());
    for (std::size_t i = 0; i < got.n_vertices(); ++i) {
        const OpenMesh::VertexHandle vh{int(i)};
        EXPECT_TRUE(sameBits(got.point(vh), want.point(vh))) << "vertex " << i;
        EXPECT_EQ(got.halfedge_handle(vh), want.halfedge_handle(vh)) << "vertex " << i;
        if (i >= recorded) {
            // A copy the mesh made for a refused face: the library leaves its attributes unset,
            // here they are those of a vertex of the file at its position.
            bool found = false;
            for (std::size_t j = 0; j < recorded && !found; ++j) {
                const OpenMesh::VertexHandle original{int(j)};
                found = sameBits(got.point(original), got.point(vh))
                        && (!got.has_vertex_colors() || sameBits(got.color(original), got.color(vh)))
                        && (!got.has_vertex_normals() || sameBits(got.normal(original), got.normal(vh)))
                        && (!got.has_vertex_texcoords2D() || sameBits(got.texcoord2D(original), got.texcoord2D(vh)));
            }
            EXPECT_TRUE(found) << "copied vertex " << i;
            continue;
        }
        if (got.has_vertex_normals() && want.has_vertex_normals())
            EXPECT_TRUE(sameBits(got.normal(vh), want.normal(vh))) << "normal " << i;
        if (got.has_vertex_colors() && want.has_vertex_colors())
            EXPECT_TRUE(sameBits(got.color(vh), want.color(vh))) << "colour " << i << ": " << got.color(vh) << " against " << want.color(vh);
        if (got.has_vertex_texcoords2D() && want.has_vertex_texcoords2D())
            EXPECT_TRUE(sameBits(got.texcoord2D(vh), want.texcoord2D(vh))) << "texcoord " << i;
    }
    for (std::size_t i = 0; i < got.n_faces(); ++i) {
        const OpenMesh::FaceHandle fh{int(i)};
        EXPECT_EQ(got.halfedge_handle(fh), want.halfedge_handle(fh)) << "face " << i;
        std::vector<int> a, b;
        for (auto vh : got.fv_range(fh)) a.push_back(vh.idx());
        for (auto vh : want.fv_range(fh)) b.push_back(vh.idx());
        EXPECT_EQ(a, b) << "face " << i;
    }
    for (std::size_t i = 0; i < got.n_halfedges(); ++i) {
        const OpenMesh::HalfedgeHandle he{int(i)};
        EXPECT_EQ(got.next_halfedge_handle(he), want.next_halfedge_handle(he)) << "halfedge " << i;
        EXPECT_EQ(got.to_vertex_handle(he), want.to_vertex_handle(he)) << "halfedge " << i;
        EXPECT_EQ(got.face_handle(he), want.face_handle(he)) << "halfedge " << i;
    }
}

class PlyRecordsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = std::filesystem::temp_directory_path() / ("ply_records_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    // Writes the file, reads it both ways and compares; true when the judge read a mesh.
    bool compare(const std::string& label, const std::string& bytes)
    {
        SCOPED_TRACE(label);
        const std::string path = (m_dir / (std::to_string(m_files++) + ".ply")).string();
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        MeshFileReport report;
        std::unique_ptr<Mesh> got(OpenMeshUtility::ReadMesh(path.c_str(), report));
        MeshFileReport checked;
        if (!Zenthor::Topology::checkMeshFile(path, checked)) {
            // The file check refuses it before any reader sees it.
            EXPECT_EQ(got, nullptr);
            EXPECT_EQ(report.failure, checked.failure);
            return false;
        }
        const Judged want = judge(bytes);
        EXPECT_EQ(report.failure, want.failure);
        EXPECT_EQ(got == nullptr, want.mesh == nullptr);
        if (got && want.mesh) {
            expectSameMesh(*got, *want.mesh, fileVertices(bytes));
            const std::uint64_t refused = checked.triangles > want.mesh->n_faces() ? checked.triangles - want.mesh->n_faces() : 0;
            EXPECT_EQ(report.refusedFaces, refused);
        }
        return want.mesh != nullptr;
    }

    std::filesystem::path m_dir;
    int m_files = 0;
};

const char* const kFormats[] = {"ascii", "binary_little_endian", "binary_big_endian"};

TEST_F(PlyRecordsTest, MeshesAndAttributesAsTheLibraryReadsThem)
{
    const std::vector<std::vector<double>> polygons = {{0, 1, 4, 3}, {1, 2, 5, 4}, {3, 4, 8, 7, 6}, {4, 5, 8}};
    // A vertex named twice, out of range, negative; a fan through one vertex; an edge of three faces.
    const std::vector<std::vector<double>> damaged = {{0, 1, 4}, {1, 1, 2}, {0, 9, 3}, {0, 12, 3}, {4, 5, -1},
                                                      {4, 1, 0}, {2, 5, 8, 2}, {1, 2}, {}, {7}};
    const std::vector<std::vector<double>> fan = {{4, 0, 1}, {4, 2, 5}, {4, 6, 3}, {4, 8, 7}, {4, 1, 2}, {4, 5, 8}};
    const std::vector<std::vector<double>> threeOnEdge = {{0, 1, 4}, {1, 0, 3}, {0, 1, 7}, {4, 1, 2}, {1, 4, 9}, {9, 10, 11}};
    const Prop nx{"float", "nx", ""}, ny{"float", "ny", ""}, nz{"float", "nz", ""};
    const Prop red{"uchar", "red", ""}, green{"uchar", "green", ""}, blue{"uchar", "blue", ""}, alpha{"uchar", "alpha", ""};
    struct Case {
        const char* label;
        std::vector<Prop> extra;
        std::vector<std::vector<double>> faces;
        std::string vertexType = "float";
        std::string countType = "uchar";
        std::string indexType = "int";
    };
    const std::vector<Case> cases = {
        {"triangles", {}, kGridTriangles},
        {"polygons", {}, polygons},
        {"damaged faces", {}, damaged},
        {"non-manifold fan", {}, fan},
        {"an edge of three faces", {}, threeOnEdge},
        {"normals", {nx, ny, nz}, kGridTriangles},
        {"normals in double", {{"double", "nx", ""}, {"double", "ny", ""}, {"double", "nz", ""}}, polygons},
        {"part of a normal", {nx, nz}, kGridTriangles},
        {"colours", {red, green, blue}, polygons},
        {"colours with alpha", {red, green, blue, alpha}, kGridTriangles},
        {"colours of other types", {{"ushort", "red", ""}, {"char", "green", ""}, {"int", "blue", ""}}, kGridTriangles},
        {"colours in float", {{"float", "red", ""}, {"float32", "green", ""}, {"float", "blue", ""}}, kGridTriangles},
        {"colours in double", {{"double", "red", ""}, {"double", "green", ""}, {"double", "blue", ""}}, kGridTriangles},
        {"part of a colour", {red, blue}, kGridTriangles},
        {"diffuse colours", {{"uchar", "diffuse_red", ""}, {"uchar", "diffuse_green", ""}, {"uchar", "diffuse_blue", ""}}, kGridTriangles},
        {"texture coordinates u v", {{"float", "u", ""}, {"float", "v", ""}}, polygons},
        {"texture coordinates s t", {{"float", "s", ""}, {"double", "t", ""}}, kGridTriangles},
        {"texture coordinates in int", {{"int", "u", ""}, {"float", "v", ""}}, kGridTriangles},
        {"colours in float with alpha", {{"float", "red", ""}, {"float", "green", ""}, {"float", "blue", ""}, {"float", "alpha", ""}}, polygons},
        {"everything", {nx, red, {"float", "s", ""}, ny, green, {"float", "t", ""}, nz, blue, {"float", "quality", ""}}, damaged},
        {"extra properties", {{"float", "quality", ""}, {"uchar", "flags", ""}, {"float", "confidence", ""}, {"int", "label", ""}}, kGridTriangles},
        {"double positions", {}, polygons, "double"},
        {"integer positions", {}, kGridTriangles, "short"},
        {"lengths in char, indices in uint", {}, polygons, "float", "char", "uint"},
        {"lengths in short, indices in short", {}, damaged, "float", "short", "short"},
        {"lengths in ushort, indices in uchar", {}, fan, "float", "ushort", "uchar"},
        {"lengths in int, indices in int8", {}, damaged, "float", "int", "int8"},
        {"lengths in uint32, indices in uint16", {}, kGridTriangles, "float", "uint32", "uint16"},
        {"lengths in float", {}, kGridTriangles, "float", "float", "int"},
    };
    int read = 0;
    for (const Case& c : cases) {
        for (const char* format : kFormats) {
            PlyFile f;
            f.format = format;
            auto points = grid(c.extra.size());
            for (auto& p : points)
                for (std::size_t k = 0; k < c.extra.size(); ++k)
                    if (c.extra[k].name == "red" || c.extra[k].name == "green" || c.extra[k].name == "blue"
                        || c.extra[k].name == "alpha" || c.extra[k].name.compare(0, 8, "diffuse_") == 0)
                        p[3 + k] = c.extra[k].type == "float" || c.extra[k].type == "float32" || c.extra[k].type == "double"
                                       ? p[3 + k]
                                       : std::floor(p[3 + k] * 250 - (c.extra[k].type == "char" ? 120 : 0));
            f.elements = {vertices(points, c.extra, c.vertexType), faces(c.faces, c.countType, c.indexType)};
            read += compare(std::string(c.label) + " " + format, bytesOf(f)) ? 1 : 0;
        }
    }
    EXPECT_GT(read, int(cases.size()) * 2); // most files give a mesh
}

TEST_F(PlyRecordsTest, HeadersAndBodiesAsTheLibraryReadsThem)
{
    for (const char* format : kFormats) {
        const std::string fmt = format;
        const auto base = [&fmt]() {
            PlyFile f;
            f.format = fmt;
            f.elements = {vertices(grid()), faces(kGridTriangles)};
            return f;
        };
        PlyFile f = base();
        f.extraLines = {"comment written by the test", "obj_info a note"};
        compare(fmt + " comments", bytesOf(f));
        f = base();
        f.crlf = true;
        compare(fmt + " CRLF", bytesOf(f));
        f = base();
        f.bom = true;
        EXPECT_TRUE(compare(fmt + " byte-order mark", bytesOf(f)));
        f = base();
        f.cut = 5;
        compare(fmt + " cut", bytesOf(f));
        f = base();
        f.elements[1].declared = long(kGridTriangles.size()) + 2;
        compare(fmt + " fewer faces than declared", bytesOf(f));
        f = base();
        f.tail = fmt == "ascii" ? "3 0 1 2\n" : std::string(13, '\0');
        compare(fmt + " bytes after the faces", bytesOf(f));
        f = base();
        f.elements[0].records[4][1] = std::numeric_limits<double>::quiet_NaN();
        EXPECT_FALSE(compare(fmt + " NaN", bytesOf(f)));
        // Elements the mesh does not take, before and after the faces.
        f = base();
        f.elements.insert(f.elements.begin() + 1,
                          Element{"material", {{"float", "shine", ""}, {"uchar", "kind", ""}, {"int", "ids", "int"}},
                                  {{0.5, 1, 0}, {0.25, 2, 0}}});
        f.elements.push_back(Element{"edge", {{"int", "vertex1", ""}, {"int", "vertex2", ""}}, {{0, 1}, {1, 2}}});
        compare(fmt + " other elements", bytesOf(f));
        // A list beside the corners, and a face colour.
        f = base();
        f.elements[1].props.push_back({"uchar", "red", ""});
        f.elements[1].props.push_back({"int", "texnumber", "int"});
        for (auto& r : f.elements[1].records) {
            r.push_back(200);
            r.push_back(0);
        }
        compare(fmt + " face properties", bytesOf(f));
        // Float colours beyond 0..1, and not numbers.
        f = base();
        f.elements[0].props.insert(f.elements[0].props.end(), {{"float", "red", ""}, {"float", "green", ""}, {"float", "blue", ""}});
        for (std::size_t v = 0; v < f.elements[0].records.size(); ++v) {
            const double odd[] = {-0.5, 1.5, 3e7, -3e9, 1e30, std::numeric_limits<double>::quiet_NaN(), 0.999, 2.0, -1e-3};
            auto& r = f.elements[0].records[v];
            r.insert(r.end(), {odd[v % 9], odd[(v + 3) % 9], odd[(v + 7) % 9]});
        }
        // The text check refuses "nan"; the binary files give meshes.
        EXPECT_EQ(compare(fmt + " float colours out of range", bytesOf(f)), fmt != "ascii");
        // A second vertex element, and a face element before the vertices.
        f = base();
        f.elements.insert(f.elements.begin() + 1, vertices(grid()));
        if (fmt != "ascii") {
            compare(fmt + " two vertex elements", bytesOf(f));
        } else {
            // The library's text reader refuses a second vertex element; both are read, as its
            // binary reader reads them.
            const std::string path = (m_dir / "two-vertex-elements.ply").string();
            const std::string bytes = bytesOf(f);
            std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
            std::unique_ptr<Mesh> mesh(OpenMeshUtility::ReadMesh(path.c_str()));
            ASSERT_NE(mesh, nullptr);
            EXPECT_EQ(mesh->n_vertices(), 2 * grid().size());
            EXPECT_EQ(mesh->n_faces(), kGridTriangles.size());
        }
        f = base();
        std::swap(f.elements[0], f.elements[1]);
        compare(fmt + " faces first", bytesOf(f));
        // A corner past the last vertex names the vertices a refused face was given.
        f = base();
        f.elements[1] = faces({{0, 1, 4}, {1, 0, 4}, {0, 1, 3}, {9, 10, 11}, {12, 13, 5}, {1, 4, 3}, {3, 4, 0}});
        EXPECT_TRUE(compare(fmt + " corners of refused faces", bytesOf(f)));
        // Positions in the other order of words, and a coordinate missing.
        f = base();
        f.elements[0].props = {{"x", "float", ""}, {"float", "y", ""}, {"float", "z", ""}};
        compare(fmt + " name before type", bytesOf(f));
        f = base();
        f.elements[0].props.pop_back();
        for (auto& r : f.elements[0].records) r.pop_back();
        compare(fmt + " two coordinates", bytesOf(f));
    }
}

TEST_F(PlyRecordsTest, RandomMeshesAsTheLibraryReadsThem)
{
    std::mt19937 random(20261231);
    int read = 0;
    for (int round = 0; round < 60; ++round) {
        const int vertexCount = 4 + int(random() % 12);
        std::vector<std::vector<double>> points;
        std::uniform_real_distribution<double> coordinate(-2, 2);
        for (int v = 0; v < vertexCount; ++v)
            points.push_back({std::round(coordinate(random) * 8) / 8, std::round(coordinate(random) * 8) / 8,
                              coordinate(random), double(random() % 256), double(random() % 256), double(random() % 256)});
        std::vector<std::vector<double>> lists;
        const int faceCount = 1 + int(random() % 30);
        for (int i = 0; i < faceCount; ++i) {
            const int corners = random() % 8 == 0 ? 4 + int(random() % 3) : 3;
            std::vector<double> list;
            for (int k = 0; k < corners; ++k) list.push_back(double(random() % (vertexCount + 2)));
            lists.push_back(list);
        }
        PlyFile f;
        f.format = kFormats[round % 3];
        f.elements = {vertices(points, {{"uchar", "red", ""}, {"uchar", "green", ""}, {"uchar", "blue", ""}}),
                      faces(lists, round % 2 ? "uchar" : "int", round % 4 < 2 ? "int" : "uint")};
        read += compare("random " + std::to_string(round), bytesOf(f)) ? 1 : 0;
    }
    EXPECT_GT(read, 30);
}

// Binary positions, normals and texture coordinates of integer types, and colours in double, the
// library's reader reads as no bytes: every value after is out of step. The file check refuses them.
TEST_F(PlyRecordsTest, BinaryValuesTheReaderWouldSkipAreRefused)
{
    // Five vertices of three bytes each, whose bytes a reader out of step takes as a face (0, 1, 2)
    // of vertices at the origin.
    std::string body;
    body += char(3);
    for (std::int32_t index : {0, 1, 2}) body.append(reinterpret_cast<const char*>(&index), 4);
    body.append(2, '\0');
    body += char(3);
    for (std::int32_t index : {2, 3, 4}) body.append(reinterpret_cast<const char*>(&index), 4);
    const std::string faces = "element face 1\nproperty list uchar int vertex_indices\nend_header\n";
    const std::string head = "ply\nformat binary_little_endian 1.0\nelement vertex 5\n";
    struct Case {
        const char* properties;
        const char* failure;
    } cases[] = {
        {"property uchar x\nproperty uchar y\nproperty uchar z\n", "property \"x\" cannot be read as uchar on line 4"},
        {"property short x\nproperty float y\n", "property \"x\" cannot be read as short on line 4"},
        {"property float x\nproperty uchar nx\nproperty uchar y\n", "property \"nx\" cannot be read as uchar on line 5"},
        {"property float x\nproperty uchar u\nproperty uchar v\n", "property \"u\" cannot be read as uchar on line 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.properties);
        const std::string path = (m_dir / "skipped.ply").string();
        const std::string bytes = head + c.properties + faces + body;
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
        MeshFileReport report;
        std::unique_ptr<Mesh> mesh(OpenMeshUtility::ReadMesh(path.c_str(), report));
        EXPECT_EQ(mesh, nullptr);
        EXPECT_EQ(report.failure, c.failure);
    }
    // A colour in double, beside positions in float.
    std::string colours;
    for (int v = 0; v < 3; ++v) {
        const float p[3] = {float(v), float(v * v), 0};
        const double red = 0.5;
        colours.append(reinterpret_cast<const char*>(p), sizeof p);
        colours.append(reinterpret_cast<const char*>(&red), sizeof red);
    }
    colours += char(3);
    for (std::int32_t index : {0, 1, 2}) colours.append(reinterpret_cast<const char*>(&index), 4);
    const std::string path = (m_dir / "double-red.ply").string();
    const std::string bytes = "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                              "property float z\nproperty double red\n" + faces + colours;
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    MeshFileReport report;
    std::unique_ptr<Mesh> mesh(OpenMeshUtility::ReadMesh(path.c_str(), report));
    EXPECT_EQ(mesh, nullptr);
    EXPECT_EQ(report.failure, "property \"red\" cannot be read as double on line 7");
}

// The STL reader sets no normal, colour or texture coordinate: the mesh keeps none of them (they
// were left as whatever the memory held).
TEST_F(PlyRecordsTest, StlMeshesCarryNoAttributesTheFileLacks)
{
    std::string bytes(80, ' ');
    const std::uint32_t count = 2;
    bytes.append(reinterpret_cast<const char*>(&count), 4);
    const float facets[2][12] = {{0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 0}};
    for (const auto& facet : facets) {
        bytes.append(reinterpret_cast<const char*>(facet), sizeof facet);
        bytes.append(2, '\0');
    }
    const std::string path = (m_dir / "two.stl").string();
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    std::unique_ptr<Mesh> mesh(OpenMeshUtility::ReadMesh(path.c_str()));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->n_vertices(), 4u);
    EXPECT_EQ(mesh->n_faces(), 2u);
    EXPECT_FALSE(mesh->has_vertex_normals());
    EXPECT_FALSE(mesh->has_vertex_colors());
    EXPECT_FALSE(mesh->has_vertex_texcoords2D());
}

} // namespace
