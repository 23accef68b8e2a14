// Colours, normals and texture coordinates of the input through the converter: into decimated
// OBJ, PLY and STL, and into a package and out of it again. Each output is read back by a plain
// parser run by Debian's Python; what an output cannot carry must be named as lost (status 3).
#include "ConverterTestSupport.h"
#include "tests/OutsideJudge.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

using namespace convtest;

namespace {

// A unit square of two triangles; normals that no face gives and a colour per corner.
struct Corner {
    float p[3];
    float n[3];
    unsigned char c[3];
    float uv[2];
};
const Corner kSquare[4] = {{{0, 0, 0}, {0, 0, 1}, {255, 0, 0}, {0.0f, 0.0f}},
                           {{1, 0, 0}, {0, 0.6f, 0.8f}, {0, 255, 0}, {1.0f, 0.0f}},
                           {{1, 1, 0}, {0, 0.8f, 0.6f}, {0, 0, 255}, {1.0f, 0.75f}},
                           {{0, 1, 0}, {1, 0, 0}, {10, 20, 30}, {0.25f, 1.0f}}};

std::string PlyHeader(const char* format, const std::string& extraVertex = std::string(),
                      const std::string& extraElements = std::string())
{
    return std::string("ply\nformat ") + format +
           " 1.0\nelement vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
           "property float nx\nproperty float ny\nproperty float nz\n"
           "property uchar red\nproperty uchar green\nproperty uchar blue\n" +
           extraVertex + "element face 2\nproperty list uchar int vertex_indices\n" + extraElements + "end_header\n";
}

std::string AsciiPly(const std::string& extraVertex = std::string(), const std::string& extraElements = std::string(),
                     const std::string& extraValue = std::string(), const std::string& extraRecords = std::string())
{
    std::string text = PlyHeader("ascii", extraVertex, extraElements);
    for (const Corner& v : kSquare)
        text += std::to_string(v.p[0]) + " " + std::to_string(v.p[1]) + " " + std::to_string(v.p[2]) + " " +
                std::to_string(v.n[0]) + " " + std::to_string(v.n[1]) + " " + std::to_string(v.n[2]) + " " +
                std::to_string(v.c[0]) + " " + std::to_string(v.c[1]) + " " + std::to_string(v.c[2]) + extraValue +
                "\n";
    return text + "3 0 1 2\n3 0 2 3\n" + extraRecords;
}

// Binary little endian: the form the fast PLY reader takes.
std::string BinaryPly()
{
    std::string bytes = PlyHeader("binary_little_endian");
    const auto put = [&](const void* data, std::size_t size) { bytes.append(static_cast<const char*>(data), size); };
    for (const Corner& v : kSquare) {
        put(v.p, sizeof v.p);
        put(v.n, sizeof v.n);
        put(v.c, sizeof v.c);
    }
    const std::int32_t faces[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (const auto& f : faces) {
        bytes += char(3);
        put(f, sizeof f);
    }
    return bytes;
}

std::string ColourObj()
{
    std::string text;
    for (const Corner& v : kSquare)
        text += "v " + std::to_string(v.p[0]) + " " + std::to_string(v.p[1]) + " " + std::to_string(v.p[2]) + " " +
                std::to_string(v.c[0] / 255.0) + " " + std::to_string(v.c[1] / 255.0) + " " +
                std::to_string(v.c[2] / 255.0) + "\n";
    return text + "f 1 2 3\nf 1 3 4\n";
}

std::string UvObj()
{
    std::string text;
    for (const Corner& v : kSquare)
        text += "v " + std::to_string(v.p[0]) + " " + std::to_string(v.p[1]) + " " + std::to_string(v.p[2]) + "\n";
    for (const Corner& v : kSquare)
        text += "vt " + std::to_string(v.uv[0]) + " " + std::to_string(v.uv[1]) + "\n";
    return text + "f 1/1 2/2 3/3\nf 1/1 3/3 4/4\n";
}

// Reads an OBJ (v with colours, vt, vn), a PLY (ascii or binary little endian) or a binary STL
// and compares each vertex with the expected attributes, keyed by position.
const char kJudge[] = R"PY(
import struct, sys
path, want = sys.argv[1], sys.argv[2]
def key(p): return tuple(round(float(x), 4) for x in p)
found = {}
if path.endswith('.obj'):
    V, T, N, C = [], [], [], []
    for line in open(path):
        w = line.split()
        if not w: continue
        if w[0] == 'v':
            V.append(w[1:4]); C.append([round(float(x) * 255) for x in w[4:7]] if len(w) >= 7 else None)
        elif w[0] == 'vt': T.append([float(x) for x in w[1:3]])
        elif w[0] == 'vn': N.append([float(x) for x in w[1:4]])
        elif w[0] == 'f':
            for c in w[1:]:
                i = (c.split('/') + ['', ''])[:3]
                v = int(i[0]) - 1
                found[key(V[v])] = {'c': C[v], 't': T[int(i[1]) - 1] if i[1] else None,
                                    'n': N[int(i[2]) - 1] if i[2] else None}
elif path.endswith('.ply'):
    data = open(path, 'rb').read()
    end = data.index(b'end_header\n') + len(b'end_header\n')
    head = data[:end].decode().split('\n')
    fmt = head[1].split()[1]
    props, element, count = [], None, 0
    for line in head:
        w = line.split()
        if w[:1] == ['element']:
            element = w[1]
            if element == 'vertex': count = int(w[2])
        elif w[:1] == ['property'] and element == 'vertex':
            props.append((w[2], w[1]))
    codes = {'float': 'f', 'float32': 'f', 'double': 'd', 'uchar': 'B', 'uint8': 'B', 'int': 'i', 'uint': 'I'}
    rows = []
    if fmt == 'ascii':
        lines = data[end:].decode().split('\n')
        rows = [[float(x) for x in lines[i].split()] for i in range(count)]
    else:
        f = '<' + ''.join(codes[t] for _, t in props)
        size = struct.calcsize(f)
        rows = [struct.unpack_from(f, data, end + i * size) for i in range(count)]
    names = [n for n, _ in props]
    for r in rows:
        d = dict(zip(names, r))
        found[key((d['x'], d['y'], d['z']))] = {
            'c': [int(d[k]) for k in ('red', 'green', 'blue')] if 'red' in d else None,
            't': [d['u'], d['v']] if 'u' in d else None,
            'n': [d[k] for k in ('nx', 'ny', 'nz')] if 'nx' in d else None}
else:
    data = open(path, 'rb').read()
    n = struct.unpack_from('<I', data, 80)[0]
    assert len(data) == 84 + 50 * n and n > 0, 'not a binary STL'
    for t in range(n):
        for k in range(3):
            found[key(struct.unpack_from('<3f', data, 84 + 50 * t + 12 + 12 * k))] = {'c': None, 't': None, 'n': None}
bad = []
for item in want.split(';'):
    pos, attr, values = item.split('|')
    p = key(pos.split(','))
    if p not in found: bad.append('no vertex at %s' % (p,)); continue
    if attr == 'p': continue
    got = found[p][attr]
    exp = [float(x) for x in values.split(',')]
    if got is None or any(abs(float(g) - e) > (1.01 if attr == 'c' else 1e-4) for g, e in zip(got, exp)):
        bad.append('%s of %s: %s, not %s' % (attr, p, got, exp))
print('\n'.join(bad) if bad else 'ok')
sys.exit(1 if bad else 0)
)PY";

enum Attribute { Colours = 1, Normals = 2, Uvs = 4 };

// What the judge expects of the square's vertices: each corner, with the attributes given.
std::string Expected(int attributes)
{
    std::string want;
    const auto list = [](const float* v, int n) {
        std::string text;
        for (int i = 0; i < n; ++i)
            text += (i ? "," : "") + std::to_string(v[i]);
        return text;
    };
    for (const Corner& v : kSquare) {
        const std::string at = list(v.p, 3);
        const float c[3] = {float(v.c[0]), float(v.c[1]), float(v.c[2])};
        want += (want.empty() ? "" : ";") + at + "|p|";
        if (attributes & Colours)
            want += (want.empty() ? "" : ";") + at + "|c|" + list(c, 3);
        if (attributes & Normals)
            want += (want.empty() ? "" : ";") + at + "|n|" + list(v.n, 3);
        if (attributes & Uvs)
            want += (want.empty() ? "" : ";") + at + "|t|" + list(v.uv, 2);
    }
    return want;
}

struct Case {
    const char* name;
    const char* input;           // file name; the suffix chooses the fixture's form
    std::string (*fixture)();
    bool throughPackage;         // input -> .zvm -> output, else input -> output
    const char* output;          // suffix of the decimated output
    int kept;                    // attributes the output must hold as given
    // What a "Lost: " line must name (status 3) of the step that loses it (the package when
    // going through one), or null: every step whole (status 0).
    const char* lost;
};

std::string AsciiPlyFixture() { return AsciiPly(); }

const Case kCases[] = {
    {"PlyTextToObj", "square.ply", AsciiPlyFixture, false, "obj", Colours | Normals, nullptr},
    {"PlyTextToPly", "square.ply", AsciiPlyFixture, false, "ply", Colours | Normals, nullptr},
    {"PlyBinaryToObj", "square.ply", BinaryPly, false, "obj", Colours | Normals, nullptr},
    {"PlyBinaryToPly", "square.ply", BinaryPly, false, "ply", Colours | Normals, nullptr},
    {"PlyBinaryToStl", "square.ply", BinaryPly, false, "stl", 0, "vertex colours of 4 vertices"},
    {"PlyBinaryThroughPackage", "square.ply", BinaryPly, true, "ply", Normals, "vertex colours of 4 vertices"},
    {"PlyTextThroughPackage", "square.ply", AsciiPlyFixture, true, "obj", Normals, "vertex colours of 4 vertices"},
    {"ColourObjToObj", "square.obj", ColourObj, false, "obj", Colours, nullptr},
    {"ColourObjToPly", "square.obj", ColourObj, false, "ply", Colours, nullptr},
    {"ColourObjToStl", "square.obj", ColourObj, false, "stl", 0, "vertex colours of 4 vertices"},
    {"ColourObjThroughPackage", "square.obj", ColourObj, true, "obj", 0, "vertex colours of 4 vertices"},
    {"UvObjToObj", "square.obj", UvObj, false, "obj", Uvs, nullptr},
    {"UvObjToPly", "square.obj", UvObj, false, "ply", Uvs, nullptr},
    {"UvObjToStl", "square.obj", UvObj, false, "stl", 0, "texture coordinates of 4 vertices"},
    {"UvObjThroughPackageToObj", "square.obj", UvObj, true, "obj", Uvs, nullptr},
    {"UvObjThroughPackageToPly", "square.obj", UvObj, true, "ply", Uvs, nullptr},
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class VertexAttributes : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    std::string Path(const std::string& name) const { return dir.path().toStdString() + "/" + name; }
    QTemporaryDir dir;
};

// The status and the loss lines of one run: status 3 with `lost` named, or status 0 and none.
void ExpectLosses(const RunResult& run, const char* lost, const std::string& step)
{
    if (lost) {
        EXPECT_EQ(run.status, 3) << step << "\n" << run.err;
        EXPECT_NE(run.err.find("Lost: " + std::string(lost)), std::string::npos) << step << "\n" << run.err;
    } else {
        EXPECT_EQ(run.status, 0) << step << "\n" << run.err;
        EXPECT_EQ(run.err.find("Lost: "), std::string::npos) << step << "\n" << run.err;
    }
}

TEST_P(VertexAttributes, OutputKeepsWhatItCanCarryAndNamesTheRest)
{
    if (!Exists("/usr/bin/python3"))
        MW_SKIP_WITHOUT_JUDGE("/usr/bin/python3");
    const Case& c = GetParam();
    WriteFile(Path(c.input), c.fixture());
    std::string source = Path(c.input);
    if (c.throughPackage) {
        const RunResult packed =
            RunConverter({"--input=" + source, "--output=" + Path("square.zvm")}, dir.path().toStdString());
        ExpectLosses(packed, c.lost, "into the package");
        ASSERT_TRUE(Exists(Path("square.zvm"))) << packed.err;
        source = Path("square.zvm");
    }
    const std::string output = Path(std::string("out.") + c.output);
    const RunResult run =
        RunConverter({"--input=" + source, "--output=" + output, "--decimate=100"}, dir.path().toStdString());
    ExpectLosses(run, c.throughPackage ? nullptr : c.lost, "into the decimated output");
    ASSERT_TRUE(Exists(output)) << run.err;

    std::string verdict;
    const std::string script =
        "import sys\nsys.argv = ['judge', '" + output + "', '" + Expected(c.kept) + "']\n" + kJudge;
    EXPECT_TRUE(Python(script, verdict)) << verdict;
}

INSTANTIATE_TEST_SUITE_P(Converter, VertexAttributes, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

namespace {

// The square with texture coordinates under the given names, in the given PLY format.
std::string UvPly(const std::string& format, const std::string& u, const std::string& v)
{
    std::string bytes = "ply\nformat " + format + " 1.0\nelement vertex 4\nproperty float x\nproperty float y\n"
                        "property float z\nproperty float " + u + "\nproperty float " + v +
                        "\nelement face 2\nproperty list uchar int vertex_indices\nend_header\n";
    const bool big = format == "binary_big_endian";
    const auto put = [&](const void* data, std::size_t size) {
        const char* b = static_cast<const char*>(data);
        for (std::size_t i = 0; i < size; ++i)
            bytes += b[big ? size - 1 - i : i];
    };
    const int faces[2][3] = {{0, 1, 2}, {0, 2, 3}};
    if (format == "ascii") {
        for (const Corner& c : kSquare)
            bytes += std::to_string(c.p[0]) + " " + std::to_string(c.p[1]) + " " + std::to_string(c.p[2]) + " " +
                     std::to_string(c.uv[0]) + " " + std::to_string(c.uv[1]) + "\n";
        return bytes + "3 0 1 2\n3 0 2 3\n";
    }
    for (const Corner& c : kSquare) {
        for (float x : {c.p[0], c.p[1], c.p[2], c.uv[0], c.uv[1]})
            put(&x, sizeof x);
    }
    for (const auto& f : faces) {
        bytes += char(3);
        for (int i : f)
            put(&i, sizeof i);
    }
    return bytes;
}

// Runs the judge over each (output, expected) pair in one interpreter.
bool JudgeAll(const std::vector<std::pair<std::string, std::string>>& outputs, std::string& verdict)
{
    std::string pairs;
    for (const auto& o : outputs)
        pairs += "('" + o.first + "', '" + o.second + "'),";
    const std::string script = "import sys\njudge = r\"\"\"" + std::string(kJudge) + "\"\"\"\nbad = 0\n"
                               "for path, want in [" + pairs + "]:\n"
                               "    sys.argv = ['judge', path, want]\n"
                               "    print(path)\n"
                               "    try:\n        exec(judge, {})\n"
                               "    except SystemExit as e:\n        bad += 1 if e.code else 0\n"
                               "sys.exit(1 if bad else 0)\n";
    return Python(script, verdict);
}

} // namespace

// The tests of texture coordinates: a folder of their own and Debian's Python to judge.
class PlyTextureCoordinates : public FolderTest {
protected:
    void SetUp() override
    {
        FolderTest::SetUp();
        if (!Exists("/usr/bin/python3"))
            MW_SKIP_WITHOUT_JUDGE("/usr/bin/python3");
    }
};

// A PLY's texture coordinates under each of their names and in each encoding come out as they
// are into OBJ, PLY, and through a package into PLY: never mirrored in v.
TEST_F(PlyTextureCoordinates, EveryNamingAndEncodingKeepsTheValues)
{
    const std::pair<const char*, const char*> namings[] = {{"s", "t"}, {"u", "v"}, {"texture_u", "texture_v"}};
    std::vector<std::pair<std::string, std::string>> outputs;
    for (const std::string format : {"ascii", "binary_little_endian", "binary_big_endian"}) {
        for (const auto& naming : namings) {
            const std::string stem = folder + "/" + format + "-" + naming.first;
            WriteFile(stem + ".ply", UvPly(format, naming.first, naming.second));
            for (const char* suffix : {".obj", "-out.ply", ".zvm"}) {
                const RunResult run = RunConverter(
                    suffix == std::string(".zvm") ? std::vector<std::string>{"--input=" + stem + ".ply", "--output=" + stem + suffix}
                                                  : std::vector<std::string>{"--input=" + stem + ".ply", "--output=" + stem + suffix,
                                                                             "--decimate=100"},
                    folder);
                EXPECT_EQ(run.status, 0) << stem << suffix << "\n" << run.err;
            }
            const RunResult back =
                RunConverter({"--input=" + stem + ".zvm", "--output=" + stem + "-back.ply", "--decimate=100"}, folder);
            EXPECT_EQ(back.status, 0) << stem << "\n" << back.err;
            for (const char* output : {".obj", "-out.ply", "-back.ply"})
                outputs.emplace_back(stem + output, Expected(Uvs));
        }
    }
    std::string verdict;
    EXPECT_TRUE(JudgeAll(outputs, verdict)) << verdict;
}

// Texture coordinates given for each corner of a face ("texcoord") stay with their face: a
// vertex that two faces give different coordinates is split. A list of the wrong length, and
// a picture that "comment TextureFile" names, are taken or named.
TEST_F(PlyTextureCoordinates, CornerCoordinatesStayWithTheirFaces)
{
    WritePng(folder + "/Tex Map.png");
    const std::string head = "ply\nformat ascii 1.0\ncomment TextureFile tex map.png\nelement vertex 4\n"
                             "property float x\nproperty float y\nproperty float z\nelement face 2\n"
                             "property list uchar int vertex_indices\nproperty list uchar float texcoord\nend_header\n"
                             "0 0 0\n1 0 0\n1 1 0\n0 1 0\n";
    WriteFile(folder + "/corners.ply", head + "3 0 1 2 6 0 0 1 0 1 1\n3 0 2 3 6 0.5 0.5 1 1 0 1\n");
    const RunResult run = RunConverter({"--input=" + folder + "/corners.ply", "--output=" + folder + "/corners.obj",
                                        "--decimate=100"}, folder);
    EXPECT_EQ(run.status, 0) << run.err;
    std::string verdict;
    EXPECT_TRUE(Python("import sys\n"
                       "V, T, got = [], [], set()\n"
                       "for line in open('" + folder + "/corners.obj'):\n"
                       "    w = line.split()\n"
                       "    if w[:1] == ['v']: V.append(tuple(float(x) for x in w[1:4]))\n"
                       "    if w[:1] == ['vt']: T.append(tuple(float(x) for x in w[1:3]))\n"
                       "    if w[:1] == ['f']:\n"
                       "        got.add(tuple(sorted(V[int(c.split('/')[0]) - 1] + T[int(c.split('/')[1]) - 1] for c in w[1:])))\n"
                       "want = {tuple(sorted([(0,0,0,0,0), (1,0,0,1,0), (1,1,0,1,1)])),\n"
                       "        tuple(sorted([(0,0,0,0.5,0.5), (1,1,0,1,1), (0,1,0,0,1)]))}\n"
                       "print(got)\nsys.exit(0 if got == want else 1)\n",
                       verdict)) << verdict;
    // The picture the comment names (found ignoring case) is the material's.
    const std::string library = ReadFile(folder + "/corners.mtl");
    EXPECT_NE(library.find("map_Kd corners_Tex_Map.png"), std::string::npos) << library;

    // Lists of another length keep the vertices' own coordinates, and say so; a picture that
    // is not there is named.
    WriteFile(folder + "/short.ply", "ply\nformat ascii 1.0\ncomment TextureFile gone.png\n" +
                                         head.substr(head.find("element vertex")) +
                                         "3 0 1 2 4 0 0 1 0\n3 0 2 3 6 0.5 0.5 1 1 0 1\n");
    const RunResult shortList = RunConverter({"--input=" + folder + "/short.ply", "--output=" + folder + "/short.zvm"}, folder);
    EXPECT_EQ(shortList.status, 3) << shortList.err;
    EXPECT_NE(shortList.err.find("Lost: " + folder + "/short.ply: 1 PLY faces do not give two texture coordinates for "
                                                     "each corner"),
              std::string::npos) << shortList.err;
    EXPECT_NE(shortList.err.find("texture 'gone.png' named by the PLY not found"), std::string::npos) << shortList.err;
}

// What the readers pass over, or an output has no place for, is named: one run per input,
// each with every name its loss lines must hold.
TEST(VertexAttributeLosses, PartsNoReaderOrWriterTakesAreNamed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string folder = dir.path().toStdString();
    WriteFile(folder + "/grid.mtl", "newmtl grid\nKd 1 0 0\n");
    const struct {
        const char* input;
        std::string bytes;
        const char* output; // with --decimate=100, else a package
        std::vector<std::string> named;
    } runs[] = {
        {"extra.ply",
         AsciiPly("property uchar alpha\nproperty float quality\n", "element edge 1\nproperty int vertex1\nproperty int vertex2\n",
                  " 128 0.5", "0 1\n"),
         "extra.zvm",
         {"the PLY element 'edge' (1 record) is not read", "the PLY vertex properties 'alpha', 'quality' are not read",
          "vertex colours of 4 vertices: a package"}},
        {"grid.obj", GridObj(2, 1.0, "grid"), "grid.ply", {"materials 'grid': PLY output cannot carry them"}},
        {"grid.obj", GridObj(2, 1.0, "grid"), "grid.stl",
         {"texture coordinates of 9 vertices: STL output", "materials 'grid': STL output cannot carry them"}},
    };
    for (const auto& run : runs) {
        WriteFile(folder + "/" + run.input, run.bytes);
        std::vector<std::string> arguments{"--input=" + folder + "/" + run.input, "--output=" + folder + "/" + run.output};
        if (std::string(run.output).find(".zvm") == std::string::npos)
            arguments.push_back("--decimate=100");
        const RunResult result = RunConverter(arguments, folder);
        EXPECT_EQ(result.status, 3) << run.output << "\n" << result.err;
        EXPECT_TRUE(Exists(folder + "/" + run.output)) << result.err;
        for (const std::string& name : run.named)
            EXPECT_NE(result.err.find(name), std::string::npos) << run.output << ": no loss naming \"" << name << "\"\n"
                                                               << result.err;
    }
}

} // namespace
