#include "graphics/tools/Ply.h"
#include "graphics/tools/SavePolyhedron.h"
#include "tests/OutsideJudge.h"

#include <gtest/gtest.h>

#include <CGAL/Polyhedron_incremental_builder_3.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using ReMesh::Ply;

namespace {

class TempDir {
public:
    TempDir()
    {
        char tmpl[] = "/tmp/plytestXXXXXX";
        const char* made = mkdtemp(tmpl);
        path = made ? made : "/tmp";
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string file(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l))
        out.push_back(l);
    return out;
}

void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Builds a polyhedron from indexed polygons.
template <class HDS> class Builder : public CGAL::Modifier_base<HDS> {
public:
    Builder(std::vector<ReMesh::Kernel::Point_3> pts, std::vector<std::vector<int>> polys)
        : m_pts(std::move(pts)), m_polys(std::move(polys)) {}
    void operator()(HDS& hds) override
    {
        CGAL::Polyhedron_incremental_builder_3<HDS> b(hds, true);
        b.begin_surface(m_pts.size(), m_polys.size());
        for (const auto& p : m_pts)
            b.add_vertex(p);
        for (const auto& poly : m_polys) {
            b.begin_facet();
            for (int i : poly)
                b.add_vertex_to_facet(i);
            b.end_facet();
        }
        b.end_surface();
    }

private:
    std::vector<ReMesh::Kernel::Point_3> m_pts;
    std::vector<std::vector<int>> m_polys;
};

ReMesh::Polyhedron makePolyhedron(std::vector<ReMesh::Kernel::Point_3> pts, std::vector<std::vector<int>> polys)
{
    ReMesh::Polyhedron p;
    Builder<ReMesh::Polyhedron::HalfedgeDS> b(std::move(pts), std::move(polys));
    p.delegate(b);
    return p;
}

// Points and triangles of a PLY file as an outside reader sees them ("points triangles"),
// or empty when no reader is installed. Runs the interpreter with an argument list.
std::string outsideCounts(const std::string& file)
{
    if (access("/usr/bin/python3", X_OK) != 0)
        return {};
    const char* script =
        "import sys\n"
        "try:\n"
        "    import meshio\n"
        "except ImportError:\n"
        "    sys.exit(3)\n"
        "m = meshio.read(sys.argv[1])\n"
        "print(len(m.points), sum(len(c.data) for c in m.cells if c.type == 'triangle'))\n";
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = {"/usr/bin/python3", "-c", script, file};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string output;
    char buffer[256];
    ssize_t n = 0;
    while (spawned == 0 && (n = read(fds[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) == 3)
        return {};
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
        output.pop_back();
    return output.empty() ? std::string("unreadable") : output;
}

std::vector<Ply::Element> vertexAndFace(std::uint64_t vertices, std::uint64_t faces)
{
    Ply::Element v("vertex", vertices);
    v.add_property({"x", Ply::Float});
    v.add_property({"y", Ply::Float});
    Ply::Element f("face", faces);
    f.add_property({"vertex_indices", Ply::UChar, Ply::Int});
    return {v, f};
}

} // namespace

TEST(PlyTypes, NamesAndAliasesMapBothWays)
{
    const struct { const char* name; const char* alias; Ply::Type type; } table[] = {
        {"char", "int8", Ply::Char},    {"uchar", "uint8", Ply::UChar},   {"short", "int16", Ply::Short},
        {"ushort", "uint16", Ply::UShort}, {"int", "int32", Ply::Int},    {"uint", "uint32", Ply::UInt},
        {"float", "float32", Ply::Float}, {"double", "float64", Ply::Double},
    };
    for (const auto& row : table) {
        EXPECT_EQ(Ply::type_string_to_enum(row.name), row.type) << row.name;
        EXPECT_EQ(Ply::type_string_to_enum(row.alias), row.type) << row.alias;
        EXPECT_EQ(Ply::type_enum_to_string(row.type), row.name);
    }
    EXPECT_EQ(Ply::type_string_to_enum("list"), Ply::List);
    EXPECT_EQ(Ply::type_string_to_enum("Float"), Ply::Unknown);
    EXPECT_EQ(Ply::type_enum_to_string(42), "unknown");
    EXPECT_EQ(Ply::format_string_to_enum("ascii"), Ply::ASCII);
    EXPECT_EQ(Ply::format_string_to_enum("binary_big_endian"), Ply::BinaryBigEndian);
    EXPECT_EQ(Ply::format_string_to_enum("binary_little_endian"), Ply::BinaryLittleEndian);
    EXPECT_EQ(Ply::format_string_to_enum("ASCII"), Ply::UnknownFormat);
    EXPECT_EQ(Ply().nativeFormat, Ply::BinaryLittleEndian);

    Ply::Element e("vertex", 1);
    EXPECT_TRUE(e.add_property({"x", Ply::Float}));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(e.add_property({"x", Ply::Double}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Ply: element \"vertex\" already a property \"x\"\n");
    EXPECT_EQ(e.properties.size(), 1u);
}

TEST(PlyWriter, HeaderAndAsciiValueEncoding)
{
    TempDir dir;
    Ply::Element e("sample", 1);
    const Ply::Property c("c", Ply::Char), uc("uc", Ply::UChar), s("s", Ply::Short), us("us", Ply::UShort),
        i("i", Ply::Int), ui("ui", Ply::UInt), f("f", Ply::Float), d("d", Ply::Double);
    for (const auto& p : {c, uc, s, us, i, ui, f, d})
        e.add_property(p);
    Ply ply;
    ASSERT_TRUE(ply.open(dir.file("a.ply"), {e}, {"made here"}, {"info line"}, Ply::ASCII));
    EXPECT_EQ(ply.version, 1.0f);
    ASSERT_TRUE(ply._element_begin(e));
    EXPECT_TRUE(ply.write(c, -129));          // wraps in 8 bits
    EXPECT_TRUE(ply.write(uc, 178.5));        // truncated
    EXPECT_TRUE(ply.write(s, -2.9));          // toward zero
    EXPECT_TRUE(ply.write(us, -1));           // reduced to 16 bits
    EXPECT_TRUE(ply.write(i, std::int64_t(1) << 32 | 7));
    EXPECT_TRUE(ply.write(ui, 4294967295.0));
    EXPECT_TRUE(ply.write(f, 0.1));           // single precision, six digits
    EXPECT_TRUE(ply.write(d, 1234567.891));   // six significant digits
    EXPECT_TRUE(ply.write_end());
    EXPECT_TRUE(ply.close());
    EXPECT_EQ(readAll(dir.file("a.ply")),
              "ply\nformat ascii 1.0\ncomment made here\nobj_info info line\nelement sample 1\n"
              "property char c\nproperty uchar uc\nproperty short s\nproperty ushort us\nproperty int i\n"
              "property uint ui\nproperty float f\nproperty double d\nend_header\n"
              "127 178 -2 65535 7 4294967295 0.1 1.23457e+06\n");
}

TEST(PlyWriter, OpenFailures)
{
    TempDir dir;
    Ply ply;
    const struct { std::vector<Ply::Element> elements; int format; std::string path; std::string message; } table[] = {
        {vertexAndFace(1, 1), 4, dir.file("x.ply"), "Ply: unknown format\n"},
        {{}, 0, dir.file("x.ply"), "Ply: no element given\n"},
        {{Ply::Element("empty", 2)}, 0, dir.file("x.ply"), "Ply: element \"empty\" has no property\n"},
        {vertexAndFace(1, 1), 0, dir.file("no/such/x.ply"), "Ply: can't open file \"" + dir.file("no/such/x.ply") + "\"\n"},
    };
    for (const auto& row : table) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(ply.open(row.path, row.elements, static_cast<Ply::Format>(row.format)));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), row.message);
    }
    // Format 3 is the machine's own; a second open while the file is open fails.
    ASSERT_TRUE(ply.open(dir.file("n.ply"), vertexAndFace(0, 0), Ply::UnknownFormat));
    EXPECT_EQ(ply.format, Ply::BinaryLittleEndian);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ply.open(dir.file("m.ply"), vertexAndFace(0, 0), Ply::ASCII));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("can't open file"), std::string::npos);
    ply.close();
    EXPECT_EQ(lines(readAll(dir.file("n.ply")))[1], "format binary_little_endian 1.0");
}

TEST(PlyWriter, OrderChecks)
{
    TempDir dir;
    const auto els = vertexAndFace(1, 1);
    const Ply::Property& x = els[0].properties[0];
    const Ply::Property& y = els[0].properties[1];
    const Ply::Property& vi = els[1].properties[0];
    struct Case {
        const char* name;
        std::function<bool(Ply&)> steps;
        std::string out, err;
    };
    const Case table[] = {
        {"y before x", [&](Ply& p) { return p._element_begin(els[0]) && p.write(y, 1.0); },
         "Ply: reading/writing wrong property: \"y\" instead of \"x\"\n", ""},
        {"short list", [&](Ply& p) {
             return p._element_begin(els[0]) && p.write(x, 1) && p.write(y, 1) && p.write_end() &&
                    p._element_begin(els[1]) && p.write_count(vi, 3) && p.write_value(vi, 0) &&
                    p.write_value(vi, 1) && p.write_end(); },
         "Ply: reading/writing incomplete \"vertex_indices\" list property\n", ""},
        {"long list", [&](Ply& p) {
             return p._element_begin(els[0]) && p.write(x, 1) && p.write(y, 1) && p.write_end() &&
                    p._element_begin(els[1]) && p.write_count(vi, 3) && p.write_value(vi, 0) &&
                    p.write_value(vi, 1) && p.write_value(vi, 2) && p.write_value(vi, 3); },
         "", "Ply: writing too many list property values\n"},
        {"missing y", [&](Ply& p) { return p._element_begin(els[0]) && p.write(x, 1) && p.write_end(); },
         "Ply: reading/writing incomplete \"vertex\" element\n", ""},
        {"wrong element", [&](Ply& p) { return p._element_begin(Ply::Element("edge", 1)); },
         "Ply: reading/writing wrong element: \"edge\" instead of \"face\"\n", ""},
        {"past the last", [&](Ply& p) {
             return p._element_begin(els[1]) && p.write_count(vi, 0) && p.write_end() &&
                    p._element_begin(els[0]); },
         "Ply: no more element to read/write\n", ""},
    };
    for (const Case& row : table) {
        Ply ply;
        ASSERT_TRUE(ply.open(dir.file("o.ply"), els, Ply::ASCII));
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_FALSE(row.steps(ply)) << row.name;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), row.err) << row.name;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), row.out) << row.name;
    }
}

TEST(PlyWriter, BinaryBytesInFileOrder)
{
    TempDir dir;
    Ply::Element e("v", 1);
    const Ply::Property s("s", Ply::UShort), f("f", Ply::Float);
    e.add_property(s);
    e.add_property(f);
    for (int fmt : {Ply::BinaryBigEndian, Ply::BinaryLittleEndian}) {
        Ply ply;
        ASSERT_TRUE(ply.open(dir.file("b.ply"), {e}, static_cast<Ply::Format>(fmt)));
        ASSERT_TRUE(ply._element_begin(e));
        ASSERT_TRUE(ply.write(s, 0x0102));
        ASSERT_TRUE(ply.write(f, 1.0));
        ASSERT_TRUE(ply.write_end());
        ASSERT_TRUE(ply.close());
        const std::string text = readAll(dir.file("b.ply"));
        const std::string data = text.substr(text.find("end_header\n") + 11);
        const std::string expected = fmt == Ply::BinaryBigEndian ? std::string("\x01\x02\x3f\x80\x00\x00", 6)
                                                                 : std::string("\x02\x01\x00\x00\x80\x3f", 6);
        EXPECT_EQ(data, expected) << fmt;
    }
}

TEST(PlyReader, HeaderErrors)
{
    TempDir dir;
    const std::string head = "ply\nformat ascii 1.0\n";
    const struct { std::string text; std::string message; } table[] = {
        {"plx\n", "Ply: invalid first line in header"},
        {"ply\n\n", "Ply: can't extract first token on line 2"},
        {"ply\ncomment c\nformat ascii 1.0\n", "Ply: unexpected format token on line 3"},
        {"ply\nformat\n", "Ply: can't extract format token on line 2"},
        {"ply\nformat text 1.0\n", "Ply: unsupported format on line 2"},
        {"ply\nformat ascii\n", "Ply: can't extract version token on line 2"},
        {"ply\nformat ascii 2.0\n", "Ply: unsupported version on line 2"},
        {"ply\nformat ascii one\n", "Ply: unsupported version on line 2"},
        {"ply\nformat ascii 1.0 x\n", "Ply: unexpected token \"x\" on line 2"},
        {"ply\nproperty float x\n", "Ply: property specified w/o element on line 2"},
        {head + "element\n", "Ply: can't extract name token on line 3"},
        {head + "element v\n", "Ply: can't extract count token on line 3"},
        {head + "element v many\n", "Ply: can't extract count token on line 3"},
        {head + "element v -1\n", "Ply: can't extract count token on line 3"},
        {head + "element v 1\nproperty float x\nelement v 2\n", "Ply: already specified element on line 5"},
        {head + "element v 1\nelement w 2\n", "Ply: element \"v\" has no property"},
        {head + "element v 1\nproperty\n", "Ply: can't extract type token on line 4"},
        {head + "element v 1\nproperty real x\n", "Ply: unsupported type on line 4"},
        {head + "element v 1\nproperty list\n", "Ply: can't extract count type token on line 4"},
        {head + "element v 1\nproperty list int int i\n", "Ply: invalid count type (int) on line 4"},
        {head + "element v 1\nproperty list byte int i\n", "Ply: unsupported count type on line 4"},
        {head + "element v 1\nproperty list uchar\n", "Ply: can't extract value type token on line 4"},
        {head + "element v 1\nproperty list uchar list i\n", "Ply: invalid value type (list) on line 4"},
        {head + "element v 1\nproperty list uchar byte i\n", "Ply: unsupported value type on line 4"},
        {head + "element v 1\nproperty float\n", "Ply: can't extract name token on line 4"},
        {head + "element v 1\nproperty float x\nproperty int x\n",
         "Ply: element \"v\" already has a property \"x\" on line 5"},
        {head + "element v 1\nproperty float x\nbogus\n", "Ply: unsupported token \"bogus\" on line 5"},
        {"ply\nelement v 1\nproperty float x\nend_header\n", "Ply: unspecified format"},
        {head + "end_header\n", "Ply: no element found"},
        {head + "element v 1\nend_header\n", "Ply: element \"v\" has no property"},
        {head + "element v 1\nproperty float x\n", "Ply: missing end_header"},
    };
    for (const auto& row : table) {
        writeFile(dir.file("h.ply"), row.text);
        Ply ply;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(ply.open(dir.file("h.ply"))) << row.text;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), row.message + "\n") << row.text;
    }
    // The element line's stray token goes to standard output.
    writeFile(dir.file("h.ply"), head + "element v 1 2\n");
    Ply ply;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(ply.open(dir.file("h.ply")));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Ply: unexpected token \"2\" on line 3\n");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ply.open(dir.file("absent.ply")));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Ply: can't open file \"" + dir.file("absent.ply") + "\"\n");
}

TEST(PlyReader, ValidHeaderAndAsciiSkip)
{
    TempDir dir;
    writeFile(dir.file("r.ply"),
              "ply trailing\nformat ascii 1.0\ncomment  two spaces\nobj_info tool\nelement face 3\n"
              "property list uchar int vertex_indices\nproperty uchar red\nelement edge 0\nproperty int a\n"
              "element vertex 1\nproperty float32 x\nend_header\n"
              "3 0 1 2 7\n4 0 1 2 3 8\n0 9\n0.5\n");
    Ply ply;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(ply.open(dir.file("r.ply")));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Ply: skipping garbage in header\n");
    EXPECT_EQ(ply.format, Ply::ASCII);
    EXPECT_EQ(ply.version, 1.0f);
    EXPECT_EQ(ply.comments, std::vector<std::string>{" two spaces"});
    EXPECT_EQ(ply.objInfo, std::vector<std::string>{"tool"});
    ASSERT_EQ(ply.elements.size(), 3u);
    const auto face = ply.find_element("face");
    ASSERT_NE(face, ply.elements.end());
    EXPECT_EQ(face->count, 3u);
    EXPECT_EQ(face->properties[0].countType, Ply::UChar);
    EXPECT_EQ(face->properties[0].valueType, Ply::Int);
    EXPECT_EQ(ply.find_element("edge")->properties[0].type, Ply::Int);
    EXPECT_EQ(ply.find_element("none"), ply.elements.end());

    // Three instances with lists consumed exactly; the next element starts where they end.
    EXPECT_TRUE(ply._skip_ASC(*face));
    EXPECT_TRUE(ply._skip_ASC(*ply.find_element("edge")));
    EXPECT_TRUE(ply._skip_ASC(*ply.find_element("vertex")));
}

TEST(PlyReader, SkipErrors)
{
    TempDir dir;
    // An out-of-range uchar in the second instance.
    writeFile(dir.file("a.ply"), "ply\nformat ascii 1.0\nelement v 2\nproperty uchar r\nend_header\n7\n300\n");
    Ply a;
    ASSERT_TRUE(a.open(dir.file("a.ply")));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(a._skip_ASC(a.elements[0]));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Ply: error while skipping property \"r\" of element \"v\" 2\n");

    // Binary: a list count pointing past the end, and fixed-size instances past the end.
    const std::string listHead =
        "ply\nformat binary_little_endian 1.0\nelement f 1\nproperty list uchar int i\nend_header\n";
    writeFile(dir.file("b.ply"), listHead + std::string("\xff\x01\x00\x00\x00", 5));
    Ply b;
    ASSERT_TRUE(b.open(dir.file("b.ply")));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(b._skip_BIN(b.elements[0]));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Ply: error while skipping property \"i\" of element \"f\" 1\n");

    const std::string fixedHead =
        "ply\nformat binary_big_endian 1.0\nelement v 3\nproperty short s\nproperty double d\nend_header\n";
    writeFile(dir.file("c.ply"), fixedHead + std::string(20, '\0'));
    Ply c;
    ASSERT_TRUE(c.open(dir.file("c.ply")));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(c._skip_BIN(c.elements[0]));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("of element \"v\" 3"), std::string::npos);

    writeFile(dir.file("d.ply"), fixedHead + std::string(30, '\0') + listHead.substr(0, 0));
    Ply d;
    ASSERT_TRUE(d.open(dir.file("d.ply")));
    EXPECT_TRUE(d._skip_BIN(d.elements[0]));
}

TEST(PlyReader, BinaryListSkipUsesFileByteOrder)
{
    TempDir dir;
    // Big-endian ushort count 2, then two ints; then one more instance with count 0.
    writeFile(dir.file("e.ply"),
              "ply\nformat binary_big_endian 1.0\nelement f 2\nproperty list ushort int i\nproperty uchar t\n"
              "end_header\n" + std::string("\x00\x02", 2) + std::string(8, '\x01') + "\x05" +
              std::string("\x00\x00", 2) + "\x06");
    Ply ply;
    ASSERT_TRUE(ply.open(dir.file("e.ply")));
    EXPECT_TRUE(ply._skip_BIN(ply.elements[0]));
}

TEST(SavePolyhedron, AsciiTriangleGoldenLines)
{
    TempDir dir;
    auto poly = makePolyhedron({{0.5, 1, 2.25}, {1.0 / 3.0, 0, 0}, {0, 1e-7, 123456789}}, {{0, 1, 2}});
    testing::internal::CaptureStdout();
    ReMesh::PolyhedronDumpOptions coloured;
    coloured.faceColours = true;
    ASSERT_TRUE(ReMesh::savePolyhedron(poly, dir.file("t.PLY"), coloured));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Saving polyhedron to \"" + dir.file("t.PLY") + "\"... ");
    const auto l = lines(readAll(dir.file("t.PLY")));
    const std::vector<std::string> header = {
        "ply", "format ascii 1.0", "element vertex 3", "property float x", "property float y", "property float z",
        "element face 1", "property list uchar int vertex_indices", "property uchar red", "property uchar green",
        "property uchar blue", "end_header"};
    ASSERT_EQ(l.size(), header.size() + 4);
    EXPECT_EQ(std::vector<std::string>(l.begin(), l.begin() + header.size()), header);
    const std::vector<std::string> verts(l.begin() + header.size(), l.begin() + header.size() + 3);
    const std::string wanted[] = {"0.5 1 2.25", "0.333333 0 0", "0 1e-07 1.23457e+08"};
    std::ostringstream face;
    face << "3";
    for (const std::string& w : wanted) {
        const auto at = std::find(verts.begin(), verts.end(), w);
        ASSERT_NE(at, verts.end()) << w;
        face << ' ' << (at - verts.begin());
    }
    face << " 204 204 204";
    EXPECT_EQ(l.back(), face.str());
}

TEST(SavePolyhedron, FaceTagsGiveFlagsAndColours)
{
    TempDir dir;
    // A strip of nine triangles, tagged 0..8 in the low six bits; the high bits are the mark
    // of the region and must not change the colour.
    std::vector<ReMesh::Kernel::Point_3> pts;
    for (int i = 0; i < 11; ++i)
        pts.emplace_back(i, i % 2, 0);
    std::vector<std::vector<int>> tris;
    for (int i = 0; i < 9; ++i)
        tris.push_back(i % 2 ? std::vector<int>{i, i + 2, i + 1} : std::vector<int>{i, i + 1, i + 2});
    auto poly = makePolyhedron(pts, tris);
    std::vector<ReMesh::Facet_handle> faces;
    for (auto f = poly.facets_begin(); f != poly.facets_end(); ++f)
        faces.push_back(f);
    ASSERT_EQ(faces.size(), 9u);
    for (int i = 0; i < 9; ++i) {
        ReMesh::SetMark(faces[i], i);
        ReMesh::SetTag(faces[i], 3);
    }
    testing::internal::CaptureStdout();
    ReMesh::PolyhedronDumpOptions tagged;
    tagged.faceFlags = true;
    tagged.faceColours = true;
    ASSERT_TRUE(ReMesh::savePolyhedron(faces, dir.file("tags.ply"), tagged));
    testing::internal::GetCapturedStdout();
    const auto l = lines(readAll(dir.file("tags.ply")));
    const char* const tails[] = {"0 204 204 204", "32 255 0 0",   "32 153 0 178", "0 229 229 102", "32 0 255 0",
                                 "0 178 255 178", "0 255 168 0", "0 216 255 0",  "0 0 168 255"};
    ASSERT_GE(l.size(), 9u);
    for (int i = 0; i < 9; ++i) {
        const std::string& line = l[l.size() - 9 + i];
        const std::string tail = tails[i];
        ASSERT_GE(line.size(), tail.size());
        EXPECT_EQ(line.substr(line.size() - tail.size()), tail) << "tag " << i;
    }
}

TEST(SavePolyhedron, BinaryDumpReadsBack)
{
    TempDir dir;
    auto poly = makePolyhedron({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}});
    testing::internal::CaptureStdout();
    ReMesh::PolyhedronDumpOptions binaryDoubles;
    binaryDoubles.binary = true;
    binaryDoubles.doublePrecision = true;
    binaryDoubles.faceFlags = true;
    ASSERT_TRUE(ReMesh::savePolyhedron(poly, dir.file("b.ply"), binaryDoubles));
    testing::internal::GetCapturedStdout();
    Ply ply;
    ASSERT_TRUE(ply.open(dir.file("b.ply")));
    EXPECT_EQ(ply.format, Ply::BinaryLittleEndian);
    ASSERT_EQ(ply.elements.size(), 2u);
    EXPECT_EQ(ply.elements[0].count, 4u);
    EXPECT_EQ(ply.elements[0].properties[0].type, Ply::Double);
    EXPECT_EQ(ply.elements[1].count, 4u);
    EXPECT_TRUE(ply._skip_BIN(ply.elements[0]));
    EXPECT_TRUE(ply._skip_BIN(ply.elements[1]));
    const std::string text = readAll(dir.file("b.ply"));
    const std::size_t data = text.find("end_header\n") + 11;
    // 4 vertices of 3 doubles, 4 faces of a count byte, 3 ints and a flag int.
    EXPECT_EQ(text.size() - data, 4u * 24u + 4u * (1u + 12u + 4u));

    testing::internal::CaptureStdout();
    ReMesh::PolyhedronDumpOptions coloured, binary;
    coloured.faceColours = true;
    binary.binary = true;
    ASSERT_TRUE(ReMesh::savePolyhedron(poly, dir.file("a.ply"), coloured));
    ASSERT_TRUE(ReMesh::savePolyhedron(poly, dir.file("c.ply"), binary));
    testing::internal::GetCapturedStdout();
    const std::string binaryCounts = outsideCounts(dir.file("c.ply"));
    if (binaryCounts.empty())
        MW_SKIP_WITHOUT_JUDGE("no outside PLY reader (/usr/bin/python3 with meshio)");
    EXPECT_EQ(binaryCounts, "4 4");
    EXPECT_EQ(outsideCounts(dir.file("a.ply")), "4 4");
}

TEST(SavePolyhedron, Failures)
{
    TempDir dir;
    auto poly = makePolyhedron({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    ReMesh::PolyhedronDumpOptions coloured;
    coloured.faceColours = true;
    const struct { std::string path; std::string err; } table[] = {
        {dir.file("t.obj"), "Bad output polyhedron format\n"},
        {dir.file("ply"), "Bad output polyhedron format\n"},
        {dir.file("missing/t.ply"), "Ply: can't open file \"" + dir.file("missing/t.ply") + "\"\nCannot open file\n"},
    };
    for (const auto& row : table) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_FALSE(ReMesh::savePolyhedron(poly, row.path, coloured)) << row.path;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), row.err);
        testing::internal::GetCapturedStdout();
    }
    // A device that refuses every write: the dump reports the failure.
    if (access("/dev/full", W_OK) == 0) {
        std::string path = dir.file("full.ply");
        ASSERT_EQ(symlink("/dev/full", path.c_str()), 0);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_FALSE(ReMesh::savePolyhedron(poly, path, coloured));
        testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
    }
}
