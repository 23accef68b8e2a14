// The converter as its callers start it: a child process with an argument list.
#include "ConverterTestSupport.h"

#include "io/package/MeshIOService.h"
#include "objects/Util.h"
#include "tests/OutsideJudge.h"
#include "tests/PipeWatch.h"
#include "tests/TestProcess.h"

#include "tests/EndedProcess.h"
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace convtest;
using Zenthor::Objects::Model;
using Zenthor::Objects::Node;

namespace {

class ConverterProcess : public FolderTest {
protected:
    // tex.obj: a textured grid with its material file and picture beside it.
    void WriteTexturedGrid()
    {
        WriteFile(Path("tex.obj"), GridObj(4, 1.0, "mat"));
        WriteFile(Path("mat.mtl"), "newmtl mat\nKd 1 1 1\nmap_Kd mat.png\n");
        WritePng(Path("mat.png"));
    }
    // tex.obj written again as a scene file at `path`.
    void WriteScene(const std::string& path)
    {
        std::unique_ptr<Model> model = Load(Path("tex.obj"));
        ASSERT_TRUE(model);
        ASSERT_TRUE(Zenthor::IO::GetMeshIOService()->WriteMeshSynchronously(
            Zenthor::Objects::Util::ConvertToWchar(path), model.get()));
    }
};

int NodesReported(const std::string& out)
{
    std::smatch match;
    return std::regex_search(out, match, std::regex("Number of Nodes: (\\d+)")) ? std::stoi(match[1]) : -1;
}

// Copies the package `source` to `target` with a wrong checksum, in its local and central
// headers, for the entry that the Python expression `entry` (over the ZipFile `z`) picks.
bool CopyWithWrongChecksum(const std::string& source, const std::string& entry, const std::string& target,
                           std::string& output)
{
    return Python("import zipfile, struct\n"
                  "src = '" + source + "'\n"
                  "raw = bytearray(open(src, 'rb').read())\n"
                  "z = zipfile.ZipFile(src)\n"
                  "info = " + entry + "\n"
                  "wrong = struct.pack('<I', info.CRC ^ 1)\n"
                  "raw[info.header_offset + 14:info.header_offset + 18] = wrong\n"
                  "cd = raw.find(b'PK\\x01\\x02')\n"
                  "while cd >= 0:\n"
                  "    n = struct.unpack('<H', raw[cd + 28:cd + 30])[0]\n"
                  "    if raw[cd + 46:cd + 46 + n].decode() == info.filename: raw[cd + 16:cd + 20] = wrong\n"
                  "    cd = raw.find(b'PK\\x01\\x02', cd + 4)\n"
                  "open('" + target + "', 'wb').write(bytes(raw))\n",
                  output);
}

} // namespace

TEST_F(ConverterProcess, OptionErrorsHelpAndVersion)
{
    const std::string grid = Grid("grid.obj", 4);
    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char* out;
        const char* err;
        const char* named = ""; // also on standard error: the option at fault
    };
    const Case cases[] = {
        {{}, 2, "", "input"},
        {{"--help", "--input=" + grid}, 1, "ZvmConverter options", ""},
        {{"--version"}, 1, "ZvmConverter version: 3.2", ""},
        {{"--input=" + grid, "--units=MM"}, 2, "", "is invalid"},
        {{"--input=" + grid, "--scale=abc"}, 2, "", "is invalid"},
        // Unknown, repeated and ambiguous options: the fixed line, then the option named.
        {{"--input=" + grid, "--bogus"}, 2, "", "Unknown error!\n", "bogus"},
        {{"--input=" + grid, "--scale=2", "--scale=3"}, 2, "", "Unknown error!\n", "scale"},
        {{"--input=" + grid, "--dec=5"}, 2, "", "Unknown error!\n", "dec"},
        {{"--input=" + Path("missing.obj")}, 2, "", "Error loading mesh from file '"},
        {{"--input=" + grid, "--output=" + Path("x.zvm"), "--decimate=50"}, 2, "",
         "Do not use '-s' option if you want to create an ZVM!"},
        // Without decimation only a package is written: an exchange name is refused.
        {{"--input=" + grid, "--output=" + Path("x.obj")}, 2, "", "names an exchange format"},
        {{"--input=" + grid, "--output=" + Path("x.STL")}, 2, "", "name the output .zvm"},
    };
    for (const Case& c : cases) {
        const RunResult r = Run(c.arguments);
        const std::string label = c.arguments.empty() ? "(none)" : c.arguments.back();
        EXPECT_EQ(r.status, c.status) << label << "\n" << r.err;
        EXPECT_NE(r.out.find(c.out), std::string::npos) << label << "\n" << r.out;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << label << "\n" << r.err;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << label << "\n" << r.err;
    }
    // Nothing was converted by any of them.
    EXPECT_FALSE(Exists(Path("grid.zvm")));
    EXPECT_FALSE(Exists(Path("x.zvm")));
    EXPECT_FALSE(Exists(Path("x.obj")));
    EXPECT_FALSE(Exists(Path("x.STL")));
}

// The progress lines a parent reads: from none of the faces done to all of them, never back,
// the cells counted up to the nodes written.
TEST_F(ConverterProcess, ProgressLinesCountTheFacesOfTheCellsDone)
{
    const std::string grid = Grid("progress.obj", 400); // 320,000 faces: several cells
    const RunResult r = Run({"--input=" + grid, "--output=" + Path("progress.zvm")});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::regex line("Progress: (\\d+) / (\\d+) faces in (\\d+) cells");
    std::vector<std::array<long long, 3>> lines;
    for (std::sregex_iterator it(r.out.begin(), r.out.end(), line), end; it != end; ++it)
        lines.push_back({std::stoll((*it)[1]), std::stoll((*it)[2]), std::stoll((*it)[3])});
    ASSERT_GE(lines.size(), 3u) << r.out;
    EXPECT_EQ(lines.front()[0], 0);
    EXPECT_EQ(lines.front()[2], 0);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i][1], 320000);
        if (i > 0) {
            EXPECT_GT(lines[i][0], lines[i - 1][0]);
            EXPECT_GE(lines[i][2], lines[i - 1][2]);
        }
    }
    EXPECT_EQ(lines.back()[0], 320000);
    EXPECT_EQ(lines.back()[2], NodesReported(r.out));
}

// A binary PLY of an n x n grid of quads, each two triangles.
std::string GridPly(int n)
{
    std::string body;
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x) {
            const float p[3] = {float(x), float(y), float((x * 7 + y * 3) % 5)};
            body.append(reinterpret_cast<const char*>(p), sizeof p);
        }
    const auto face = [&](std::int32_t a, std::int32_t b, std::int32_t c) {
        body.push_back(char(3));
        for (std::int32_t i : {a, b, c})
            body.append(reinterpret_cast<const char*>(&i), 4);
    };
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const std::int32_t v = y * (n + 1) + x;
            face(v, v + 1, v + n + 2);
            face(v, v + n + 2, v + n + 1);
        }
    return "ply\nformat binary_little_endian 1.0\nelement vertex " + std::to_string((n + 1) * (n + 1)) +
           "\nproperty float x\nproperty float y\nproperty float z\nelement face " + std::to_string(2 * n * n) +
           "\nproperty list uchar int vertex_indices\nend_header\n" + body;
}

// The read reports as it goes: a line with part of the file read arrives while the converter
// is still inside the read (held there by its read gate until the test has seen the line), and
// the lines of the read, the split and the cells follow in that order, each only rising.
TEST_F(ConverterProcess, ProgressLinesStartInTheReadAndOnlyRise)
{
#ifndef MW_TEST_AIDS
    GTEST_SKIP() << "the converter's read gate is a testing aid";
#else
    const std::string input = Path("read.ply");
    WriteFile(input, GridPly(400)); // 320,000 faces
    const std::string gate = Path("gate");
    ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0) << std::strerror(errno);
    QProcess converter;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("ZVM_CONVERTER_READ_GATE", QString::fromStdString(gate));
    converter.setProcessEnvironment(environment);
    converter.setProcessChannelMode(QProcess::SeparateChannels);
    converter.start(QString::fromStdString(std::string(MW_BINARY_DIR) + "/bin/ZVMConverter"),
                    {"--input=" + QString::fromStdString(input), "--output=" + QString::fromStdString(Path("read.zvm"))});
    ASSERT_TRUE(converter.waitForStarted(-1));
    const std::regex partRead("Progress: (\\d+) / (\\d+) bytes read");
    std::string seen;
    bool midRead = false;
    while (!midRead && converter.state() != QProcess::NotRunning) {
        if (!converter.canReadLine() && !converter.waitForReadyRead(-1))
            break;
        while (converter.canReadLine()) {
            const std::string line = converter.readLine().toStdString();
            seen += line;
            std::smatch m;
            if (std::regex_search(line, m, partRead) && std::stoll(m[1]) > 0 && std::stoll(m[1]) < std::stoll(m[2])) {
                midRead = true;
                break;
            }
        }
    }
    ASSERT_TRUE(midRead) << seen;
    EXPECT_EQ(seen.find("Read file time"), std::string::npos) << seen;
    EXPECT_FALSE(Exists(Path("read.zvm")));
    {
        // Opening for writing waits for the converter to open the gate: then it goes on.
        const int fd = ::open(gate.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        ASSERT_EQ(::write(fd, "g", 1), 1);
        ::close(fd);
    }
    ASSERT_TRUE(converter.waitForFinished(-1));
    ASSERT_EQ(converter.exitCode(), 0) << converter.readAllStandardError().toStdString();
    const std::string out = seen + converter.readAllStandardOutput().toStdString();

    // Each line's phase (0 read, 1 split, 2 cells, 3 the package saved) and counts, in the order printed.
    const std::regex progress("Progress: (\\d+) / (\\d+) (bytes read|faces placed in cells|faces in \\d+ cells|parts saved)");
    struct Line {
        int phase;
        long long done, total;
    };
    std::vector<Line> lines;
    for (std::sregex_iterator it(out.begin(), out.end(), progress), end; it != end; ++it) {
        const std::string words = (*it)[3];
        lines.push_back({words == "bytes read"              ? 0
                         : words == "faces placed in cells" ? 1
                         : words == "parts saved"           ? 3
                                                            : 2,
                         std::stoll((*it)[1]), std::stoll((*it)[2])});
    }
    ASSERT_FALSE(lines.empty());
    std::set<int> phases;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        phases.insert(lines[i].phase);
        EXPECT_LE(lines[i].done, lines[i].total) << i;
        if (i == 0)
            continue;
        const Line& before = lines[i - 1];
        ASSERT_GE(lines[i].phase, before.phase) << i << "\n" << out;
        if (lines[i].phase == before.phase) {
            EXPECT_EQ(lines[i].total, before.total) << i << "\n" << out;
            EXPECT_GT(lines[i].done, before.done) << i << "\n" << out;
        } else {
            EXPECT_EQ(before.done, before.total) << "a phase ends whole\n" << out;
        }
    }
    EXPECT_EQ(phases, (std::set<int>{0, 1, 2, 3}));
    // The cells' phase ends with every face, the last line once the package is saved.
    const auto lastCells = std::find_if(lines.rbegin(), lines.rend(), [](const Line& l) { return l.phase == 2; });
    ASSERT_NE(lastCells, lines.rend());
    EXPECT_EQ(lastCells->done, 320000);
    EXPECT_EQ(lines.back().phase, 3);
    EXPECT_EQ(lines.back().done, lines.back().total);
#endif
}

// A binary STL of n x n quads, each two facets.
std::string GridStl(int n)
{
    std::string stl(80, ' ');
    const std::uint32_t count = std::uint32_t(2 * n * n);
    stl.append(reinterpret_cast<const char*>(&count), 4);
    const auto facet = [&](float ax, float ay, float bx, float by, float cx, float cy) {
        const float values[12] = {0, 0, 1, ax, ay, 0, bx, by, 0, cx, cy, 0};
        stl.append(reinterpret_cast<const char*>(values), sizeof values);
        stl.append(2, '\0');
    };
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            facet(x, y, x + 1, y, x + 1, y + 1);
            facet(x, y, x + 1, y + 1, x, y + 1);
        }
    return stl;
}

// Text and facet files count their bytes as they are read too, up to the whole file.
TEST_F(ConverterProcess, ObjAndStlReadsCountTheirBytes)
{
    WriteFile(Path("read.obj"), GridObj(400, 10.0));
    WriteFile(Path("read.stl"), GridStl(400));
    for (const std::string name : {"read.obj", "read.stl"}) {
        SCOPED_TRACE(name);
        const RunResult r = Run({"--input=" + Path(name), "--output=" + Path("read.zvm")});
        ASSERT_EQ(r.status, 0) << r.err;
        const long long size = (long long)ReadFile(Path(name)).size();
        const std::string read = r.out.substr(0, r.out.find("Read file time"));
        const std::regex line("Progress: (\\d+) / (\\d+) bytes read");
        std::vector<long long> done;
        for (std::sregex_iterator it(read.begin(), read.end(), line), end; it != end; ++it) {
            EXPECT_EQ(std::stoll((*it)[2]), size);
            done.push_back(std::stoll((*it)[1]));
        }
        ASSERT_GE(done.size(), 3u) << r.out;
        EXPECT_TRUE(std::any_of(done.begin(), done.end(), [&](long long d) { return d > 0 && d < size; })) << r.out;
        EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));
        EXPECT_EQ(done.back(), size);
    }
}

TEST_F(ConverterProcess, PackageBesideInputOpensWithLoaderAndZipReaders)
{
    const std::string grid = Grid("scan.v2.obj", 20);
    const RunResult r = Run({"--input=" + grid});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string package = Path("scan.v2.zvm");
    ASSERT_TRUE(Exists(package)) << r.out;
    EXPECT_NE(r.out.find("Total Time used: "), std::string::npos);

    std::unique_ptr<Model> model = Load(package);
    ASSERT_TRUE(model);
    EXPECT_EQ(FaceCount(*model), 800u);
    EXPECT_EQ(int(model->groups.size()), NodesReported(r.out));
    EXPECT_EQ(model->nodeCount, NodesReported(r.out));
    EXPECT_EQ(std::wstring(model->modelName()), L"scan.v2"); // never the local path
    EXPECT_EQ(model->unitId, 19);

    if (Exists("/usr/bin/unzip")) {
        std::string output;
        EXPECT_TRUE(Python("import subprocess,sys\n"
                           "r=subprocess.run(['/usr/bin/unzip','-t','" + package + "'],capture_output=True)\n"
                           "sys.exit(r.returncode)\n", output)) << output;
    } else {
        mwtest::NoteMissingJudge("/usr/bin/unzip");
    }
    std::string names;
    ASSERT_TRUE(Python("import zipfile\nz=zipfile.ZipFile('" + package + "')\n"
                       "assert z.testzip() is None\nprint('\\n'.join(z.namelist()))\n", names)) << names;
    EXPECT_NE(names.find("[Content_Types].xml"), std::string::npos) << names;
    EXPECT_NE(names.find("borders"), std::string::npos) << names;
}

TEST_F(ConverterProcess, UnitsSetCodeAndScale)
{
    const std::string grid = Grid("g.obj", 2);
    struct Case {
        std::vector<std::string> extra;
        int unit;
        double scale;
    };
    const Case cases[] = {
        {{"--units=ft"}, 2, 304.8006096012223},
        {{"--units=m", "--scale=25.4"}, 1, 25.4},
        {{"--units=cm"}, 7, 10.0},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments{"--output=" + Path("u.zvm"), "--input=" + grid};
        arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
        const RunResult r = Run(arguments);
        ASSERT_EQ(r.status, 0) << r.err;
        std::unique_ptr<Model> model = Load(Path("u.zvm"));
        ASSERT_TRUE(model);
        EXPECT_EQ(model->unitId, c.unit) << c.extra[0];
        EXPECT_NEAR(model->worldMatrix.data()[0], c.scale, c.scale * 1e-6) << c.extra[0];
    }
}

TEST_F(ConverterProcess, LargeNodeIsSplitIntoCellsThatKeepEveryTriangle)
{
    // 300 x 300 quads: 90601 vertices, more than one stored mesh may hold.
    const std::string grid = Grid("big.obj", 300, 300.0);
    const RunResult r = Run({"--output=" + Path("big.zvm"), "--input=" + grid});
    ASSERT_EQ(r.status, 0) << r.err;
    std::unique_ptr<Model> model = Load(Path("big.zvm"));
    ASSERT_TRUE(model);
    EXPECT_EQ(FaceCount(*model), 180000u);
    EXPECT_GT(model->groups.size(), 1u);
    for (Zenthor::Objects::Group* group : model->groups) {
        auto* node = dynamic_cast<Node*>(group);
        ASSERT_TRUE(node);
        EXPECT_LE(node->mesh.positionsSize(), 65535u);
        EXPECT_GE(node->address.cell.size(), 1u); // below the root
        EXPECT_EQ(node->lodLevel, 15);            // no reduced levels at this size
    }
    // Neighbouring cells share their border vertices.
    EXPECT_TRUE(model->borderInfo.IsInitialized());
    const Node* first = dynamic_cast<Node*>(model->groups[0]);
    const auto* neighbours = model->borderInfo.FindNodeDependencies(first->address.id);
    ASSERT_TRUE(neighbours);
    EXPECT_FALSE(neighbours->empty());

    // Package to package: the border records are built anew, not appended to those read, and
    // name only cells of the new package.
    const RunResult again = Run({"--input=" + Path("big.zvm"), "--output=" + Path("big2.zvm")});
    ASSERT_EQ(again.status, 0) << again.err;
    std::string sizes;
    ASSERT_TRUE(Python("import zipfile\n"
                       "for p in ['" + Path("big.zvm") + "', '" + Path("big2.zvm") + "']:\n"
                       "    z = zipfile.ZipFile(p)\n"
                       "    print(sum(i.file_size for i in z.infolist() if 'border' in i.filename))\n",
                       sizes))
        << sizes;
    std::istringstream sizeLines(sizes);
    std::size_t firstBorders = 0, secondBorders = 0;
    sizeLines >> firstBorders >> secondBorders;
    EXPECT_GT(firstBorders, 0u);
    EXPECT_NEAR(double(secondBorders), double(firstBorders), double(firstBorders) * 0.05) << sizes;
    std::unique_ptr<Model> second = Load(Path("big2.zvm"));
    ASSERT_TRUE(second);
    EXPECT_EQ(FaceCount(*second), 180000u);
    for (Zenthor::Objects::Group* group : model->groups)
        EXPECT_FALSE(second->borderInfo.FindNodeDependencies(dynamic_cast<Node*>(group)->address.id))
            << "a cell of the first package";

    // Back from the package into one exchange mesh: equal vertices of neighbouring cells are joined.
    const RunResult back = Run({"--input=" + Path("big.zvm"), "--decimate=100"});
    ASSERT_EQ(back.status, 0) << back.err;
    const std::string obj = ReadFile(Path("big-100.obj"));
    ASSERT_FALSE(obj.empty()) << back.out;
    std::size_t vertices = 0, faces = 0;
    std::istringstream lines(obj);
    for (std::string line; std::getline(lines, line);) {
        vertices += line.rfind("v ", 0) == 0;
        faces += line.rfind("f ", 0) == 0;
    }
    EXPECT_EQ(vertices, 301u * 301u);
    EXPECT_EQ(faces, 180000u);
}

TEST_F(ConverterProcess, TextureAndCamerasAreEmbeddedOnlyWhenValid)
{
    WriteTexturedGrid();
    WriteFile(Path("cams.xml"), "<?xml version=\"1.0\"?>\n<TKML></TKML>\n");
    WriteFile(Path("bad.xml"), "not a camera document");
    // A camera file that is not embedded is a partial result, named as lost.
    struct Case {
        const char* cameras;
        bool embedded;
        const char* lost;
    };
    for (const Case c : {Case{"cams.xml", true, ""}, Case{"bad.xml", false, "is not a camera document"},
                         Case{"none.xml", false, "not found; it is not embedded"}}) {
        const std::string package = Path("tex.zvm");
        const RunResult r = Run({"--input=" + Path("tex.obj"), "--cameras=" + Path(c.cameras)});
        ASSERT_EQ(r.status, c.embedded ? 0 : 3) << r.err;
        EXPECT_EQ(r.err.find("Lost: ") != std::string::npos, !c.embedded) << r.err;
        EXPECT_NE(r.err.find(c.lost), std::string::npos) << r.err;
        std::string names;
        ASSERT_TRUE(Python("import zipfile\nprint('\\n'.join(zipfile.ZipFile('" + package + "').namelist()))\n",
                           names)) << names;
        EXPECT_NE(names.find("mat"), std::string::npos) << names; // the picture went in
        EXPECT_EQ(names.find("cameras") != std::string::npos, c.embedded) << c.cameras << "\n" << names;
    }
}

TEST_F(ConverterProcess, TexturesBehindBackslashAndOtherCasePathsAreEmbedded)
{
    // As exported on another system: backslash folders, names in another letter case.
    QDir(QString::fromStdString(folder)).mkpath("Textures");
    std::string obj = GridObj(4, 1.0, "wood");
    obj.replace(obj.find("mtllib wood.mtl"), 15, "mtllib .\\WOOD.mtl");
    WriteFile(Path("win.obj"), obj + "usemtl rock\nf 1/1 2/2 3/3\n");
    WriteFile(Path("wood.mtl"), "newmtl wood\nKd 1 1 1\nmap_Kd textures\\Wood.JPG\n"
                                "newmtl rock\nmap_Kd textures\\rock.png\n");
    WritePng(Path("Textures/wood.jpg"));
    const RunResult r = Run({"--input=" + Path("win.obj")});
    // The missing picture makes it a partial result.
    ASSERT_EQ(r.status, 3) << r.err;
    std::string names;
    ASSERT_TRUE(Python("import zipfile\nprint('\\n'.join(n for n in zipfile.ZipFile('" + Path("win.zvm")
                           + "').namelist() if n.startswith('image/')))\n", names)) << names;
    EXPECT_NE(names.find("wood"), std::string::npos) << names;
    // The missing texture is named once, and its material is still converted.
    const std::string warning = "Lost: " + Path("win.obj") + ": texture 'textures\\rock.png' of material 'rock' not found";
    const size_t at = r.err.find(warning);
    EXPECT_NE(at, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(warning, at + 1), std::string::npos) << r.err;
}

TEST_F(ConverterProcess, LoadFailuresNameTheirReason)
{
    struct Case {
        const char* file;
        std::string text;
        const char* reason;
    };
    const Case cases[] = {
        {"nan.obj", "v 0 0 0\nv 1 0 0\nv 0 nan 0\nf 1 2 3\n", "nan.obj: line 3: non-finite vertex coordinate"},
        {"short.stl", std::string(80, 's') + std::string("\x02\0\0\0", 4) + "xx", "short.stl: binary STL length is not 84 + 50 n"},
        {"nofacets.stl", std::string(80, 's') + std::string("\x02\0\0\0", 4), "The file holds no faces."},
        {"faceless.obj", "v 0 0 0\nv 1 0 0\n", "The file holds no faces."},
        {"broken.zvm", "PK\x03\x04 not really", "broken.zvm: "},
    };
    for (const Case& c : cases) {
        WriteFile(Path(c.file), c.text);
        const std::string output = Path(std::string(c.file) + ".out.zvm");
        const RunResult r = Run({"--input=" + Path(c.file), "--output=" + output});
        EXPECT_EQ(r.status, 2) << c.file;
        const std::string line = "Error loading mesh from file '" + Path(c.file) + "'!";
        const size_t at = r.err.find(line);
        ASSERT_NE(at, std::string::npos) << r.err;
        const std::string rest = r.err.substr(at + line.size(), r.err.find('\n', at) - at - line.size());
        EXPECT_NE(rest.find(c.reason), std::string::npos) << c.file << ": " << rest;
        EXPECT_FALSE(Exists(output)) << c.file;
    }
    // Named pipes under mesh names (one reader each, two for packages) are refused at once,
    // never waited on for a writer.
    for (const char* name : {"pipe.obj", "pipe.zvm", "pipe.ply", "pipe.wbx"}) {
        ASSERT_EQ(::mkfifo(Path(name).c_str(), 0600), 0) << name;
        PipeWatch watch({Path(name)});
        const RunResult r = Run({"--input=" + Path(name), "--output=" + Path(std::string(name) + ".zvm")});
        EXPECT_FALSE(watch.Stop()) << name << ": the converter waited for a writer of the pipe";
        EXPECT_EQ(r.status, 2) << name;
        EXPECT_NE(r.err.find("Error loading mesh from file '" + Path(name) + "'! " + Path(name) + ": not a regular file"),
                  std::string::npos) << r.err;
    }
}

TEST_F(ConverterProcess, OutputEqualToInputIsRefusedAndNothingChanges)
{
    const std::string grid = Grid("same.obj", 4);
    ASSERT_EQ(Run({"--input=" + grid}).status, 0);
    const std::string package = Path("same.zvm");
    const std::string before = ReadFile(package);
    const std::string gridBefore = ReadFile(grid);
    // A package input without output would be written over itself; a dotted path names the same file.
    const std::vector<std::vector<std::string>> cases = {
        {"--input=" + package},
        {"--input=" + grid, "--output=" + folder + "/./same.obj", "--decimate=50"},
    };
    for (const auto& arguments : cases) {
        const RunResult r = Run(arguments);
        EXPECT_EQ(r.status, 2) << arguments[0];
        EXPECT_NE(r.err.find("is the input file"), std::string::npos) << r.err;
    }
    EXPECT_EQ(ReadFile(package), before);
    EXPECT_EQ(ReadFile(grid), gridBefore);
}

TEST_F(ConverterProcess, FailedWritesKeepTheOldFileAndReportFailure)
{
    const std::string grid = Grid("w.obj", 4);
    WriteFile(Path("keep.zvm"), "old contents");
    // An existing output is replaced only by a complete package.
    ASSERT_EQ(Run({"--input=" + grid, "--output=" + Path("keep.zvm")}).status, 0);
    EXPECT_NE(ReadFile(Path("keep.zvm")), "old contents");
    ASSERT_TRUE(Load(Path("keep.zvm")));

    for (const std::string& output : {Path("no/such/folder/x.zvm"), Path("no/such/folder/x.obj")}) {
        const bool decimate = output.find(".obj") != std::string::npos;
        std::vector<std::string> arguments{"--input=" + grid, "--output=" + output};
        if (decimate)
            arguments.push_back("--decimate=50");
        const RunResult r = Run(arguments);
        EXPECT_EQ(r.status, 2) << output;
        EXPECT_FALSE(r.err.empty());
        EXPECT_FALSE(Exists(output));
    }
    // A failed exchange write leaves no staged file behind.
    ASSERT_TRUE(::mkdir(Path("ro").c_str(), 0555) == 0);
    if (::access(Path("ro").c_str(), W_OK) != 0) { // not meaningful when running as root
        const RunResult r = Run({"--input=" + grid, "--output=" + Path("ro/x.ply"), "--decimate=50"});
        EXPECT_EQ(r.status, 2);
        EXPECT_FALSE(Exists(Path("ro/x.ply")));
    }
}

TEST_F(ConverterProcess, PathsStartingWithDashOrHoldingQuotesStayPaths)
{
    const std::string grid = Grid("-it's \"odd\".obj", 3);
    const RunResult r = Run({"--input=" + grid});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Exists(Path("-it's \"odd\".zvm")));
}

TEST_F(ConverterProcess, DecimatedExchangeOutputsOpenInOutsideReaders)
{
    const std::string grid = Grid("d.obj", 40);
    struct Case {
        std::vector<std::string> arguments;
        std::string output;
        std::size_t maxFaces;
        std::size_t minFaces;
    };
    const Case cases[] = {
        {{"--decimate=50"}, Path("d-50.obj"), 3200, 200},           // default name carries the percent
        {{"--decimate=100"}, Path("d-100.obj"), 3200, 3200},        // written without decimation
        {{"--decimateTargetF=400", "--output=" + Path("t.stl")}, Path("t.stl"), 500, 100},
        {{"--decimate=30", "--output=" + Path("p.ply")}, Path("p.ply"), 3000, 100},
    };
    const bool haveMeshio = PythonHas("meshio");
    const bool haveOpen3d = !haveMeshio && PythonHas("open3d");
    for (const Case& c : cases) {
        std::vector<std::string> arguments{"--input=" + grid};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const RunResult r = Run(arguments);
        ASSERT_EQ(r.status, 0) << c.output << "\n" << r.err;
        ASSERT_TRUE(Exists(c.output)) << r.out;
        if (!haveMeshio && !haveOpen3d) {
            mwtest::NoteMissingJudge("Python's meshio and open3d: " + c.output + " not checked by an outside reader");
            continue;
        }
        const std::string script =
            haveMeshio ? "import meshio\nm=meshio.read('" + c.output + "')\n"
                         "print(sum(len(b.data) for b in m.cells if b.type=='triangle'))\n"
                         "print(m.points[:,0].min(), m.points[:,0].max())\n"
                       : "import open3d as o3d\nm=o3d.io.read_triangle_mesh('" + c.output + "')\n"
                         "import numpy as np\np=np.asarray(m.vertices)\nprint(len(m.triangles))\n"
                         "print(p[:,0].min(), p[:,0].max())\n";
        std::string output;
        ASSERT_TRUE(Python(script, output)) << output;
        std::istringstream lines(output);
        std::size_t faces = 0;
        double low = 0, high = 0;
        lines >> faces >> low >> high;
        EXPECT_LE(faces, c.maxFaces) << c.output;
        EXPECT_GE(faces, c.minFaces) << c.output;
        // Border vertices are locked, so the outline survives decimation.
        EXPECT_NEAR(low, 0.0, 1e-5) << c.output;
        EXPECT_NEAR(high, 10.0, 1e-5) << c.output;
    }
    EXPECT_FALSE(Exists(Path("d.zvm")));
}

namespace {

// `count` grids of n x n quads side by side, each with its own material (m0, m1, ...) and
// texture coordinates; the library is `library`.mtl.
std::string MaterialGridsObj(int count, int n, const std::string& library)
{
    std::ostringstream obj;
    obj << "mtllib " << library << ".mtl\n";
    const int perGrid = (n + 1) * (n + 1);
    for (int g = 0; g < count; ++g)
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i)
                obj << "v " << g * 2.0 + double(i) / n << " " << double(j) / n << " 0\nvt " << double(i) / n << " "
                    << double(j) / n << "\n";
    for (int g = 0; g < count; ++g) {
        obj << "usemtl m" << g << "\n";
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const int a = g * perGrid + j * (n + 1) + i + 1, b = a + 1, c = a + n + 2, d = a + n + 1;
                obj << "f " << a << "/" << a << " " << b << "/" << b << " " << c << "/" << c << "\n";
                obj << "f " << a << "/" << a << " " << c << "/" << c << " " << d << "/" << d << "\n";
            }
    }
    return obj.str();
}

bool HasLine(const std::string& text, const std::string& start)
{
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(start, 0) == 0)
            return true;
    return false;
}

std::string StlHead(std::uint32_t count)
{
    std::string head(80, 'h');
    head.append(reinterpret_cast<const char*>(&count), 4);
    return head;
}

std::string StlFacets(int count)
{
    std::string facets;
    for (int f = 0; f < count; ++f) {
        const float data[12] = {0, 0, 1, float(f), 0, 0, float(f) + 1, 0, 0, float(f), 1, 0};
        facets.append(reinterpret_cast<const char*>(data), sizeof data);
        facets.append(2, '\0');
    }
    return facets;
}

} // namespace

// Exit status 0 only for a whole result; a result that lost something is written, names
// the loss and ends with 3; a model with no face left writes nothing and ends with 2.
TEST_F(ConverterProcess, ExitStatusTellsWholePartialAndFailedApart)
{
    const std::string grid = GridObj(2, 1.0); // 8 triangles
    struct Case {
        const char* file;
        std::string content;
        int status;
        std::size_t faces; // read back from the package
        const char* message; // on standard error
    };
    const Case cases[] = {
        // Only the keyword "f" is a face; "fo", "fx" and "vtx" lines are other statements.
        {"words.obj", grid + "fo 1 2 3\nfx 4 5 6\nvtx 9 9\n", 0, 8, ""},
        {"degenerate.obj", grid + "f 1 1 2\n", 3, 8, "Lost: Degenerate faces dropped: 1"},
        {"only-degenerate.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 1 1\nf 2 2 3\n", 2, 0, "no face is left to write"},
        {"text-f.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nfaces are described below 1 2 3\n", 2, 0,
         "The file holds no faces."},
        // A face naming a vertex the file does not hold is kept with that corner at the origin.
        {"missing-vertex.obj", grid + "f 5 6 999\n", 3, 9, "faces name a vertex the file does not hold"},
        // Binary STL: a count larger than the facets is a file cut short, a smaller one leaves
        // facets out, a zero count takes the length.
        {"cut.stl", StlHead(4) + StlFacets(2), 3, 2, "binary STL cut short: 2 of the 4 facets its header counts"},
        {"longer.stl", StlHead(1) + StlFacets(3), 3, 1, "binary STL holds 2 facets more than the 1"},
        {"tail.stl", StlHead(2) + StlFacets(2) + "xyz", 2, 0, "binary STL length is not 84 + 50 n"},
        {"zero.stl", StlHead(0) + StlFacets(3), 0, 3, ""},
        {"whole.stl", StlHead(3) + StlFacets(3), 0, 3, ""},
        // Text STL cut within its second facet: the first is kept.
        {"cut-text.stl",
         "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\n"
         "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1",
         3, 1, "1 text STL facets with fewer than three corners are left out"},
    };
    for (const Case& c : cases) {
        WriteFile(Path(c.file), c.content);
        const std::string output = Path(std::string(c.file) + ".zvm");
        const RunResult r = Run({"--input=" + Path(c.file), "--output=" + output});
        EXPECT_EQ(r.status, c.status) << c.file << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.file << "\n" << r.err << r.out;
        EXPECT_EQ(r.err.find("Lost: ") != std::string::npos, c.status == 3) << c.file << "\n" << r.err;
        if (c.status == 2) {
            EXPECT_FALSE(Exists(output)) << c.file;
            continue;
        }
        std::unique_ptr<Model> model = Load(output);
        ASSERT_TRUE(model) << c.file;
        EXPECT_EQ(FaceCount(*model), c.faces) << c.file;
        std::string check;
        EXPECT_TRUE(Python("import zipfile\nassert zipfile.ZipFile('" + output + "').testzip() is None\n", check))
            << c.file << ": " << check;
    }
    // The help documents every status.
    const RunResult help = Run({"--help"});
    for (const char* line : {"  0  converted", "  2  bad options or a failed conversion", "  3  partial result"})
        EXPECT_NE(help.out.find(line), std::string::npos) << help.out;
}

// A package whose mesh entry is damaged after its first record: the records before the
// damage are converted, the loss is named and the status is 3; a wrong stored checksum too.
TEST_F(ConverterProcess, DamagedPackageRecordsArePartialResults)
{
    WriteFile(Path("four.obj"), MaterialGridsObj(4, 8, "four")); // 4 records of 128 triangles
    WriteFile(Path("four.mtl"), "newmtl m0\nKd 1 0 0\nnewmtl m1\nKd 0 1 0\nnewmtl m2\nKd 0 0 1\nnewmtl m3\nKd 1 1 0\n");
    WriteFile(Path("cams.xml"), "<?xml version=\"1.0\"?>\n<TKML></TKML>\n");
    ASSERT_EQ(Run({"--input=" + Path("four.obj"), "--cameras=" + Path("cams.xml")}).status, 0);
    const std::string source = Path("four.zvm");
    std::unique_ptr<Model> whole = Load(source);
    ASSERT_TRUE(whole);
    ASSERT_EQ(FaceCount(*whole), 512u);
    ASSERT_EQ(whole->groups.size(), 4u);

    // Rewrites the package with the mesh entry cut to 3/8 of its length (inside the second
    // record), with its stored checksum changed, or with the materials or cameras document cut
    // in half.
    const std::string rewrite =
        "import sys, zipfile, struct\n"
        "src, dst, mode = sys.argv[1], sys.argv[2], sys.argv[3]\n"
        "zin = zipfile.ZipFile(src)\n"
        "zout = zipfile.ZipFile(dst, 'w')\n"
        "mesh = None\n"
        "for info in zin.infolist():\n"
        "    data = zin.read(info.filename)\n"
        "    if info.filename.startswith('mesh/') and len(data) > 1000 and mesh is None:\n"
        "        mesh = info.filename\n"
        "        if mode == 'cut':\n"
        "            data = data[:len(data) * 3 // 8]\n"
        "    if info.filename == 'xml/' + mode + '.xml':\n"
        "        data = data[:len(data) // 2]\n"
        "    zout.writestr(info, data)\n"
        "zout.close()\n"
        "assert mesh, 'no mesh entry'\n"
        "if mode == 'crc':\n"
        "    raw = bytearray(open(dst, 'rb').read())\n"
        "    z = zipfile.ZipFile(dst)\n"
        "    info = z.getinfo(mesh)\n"
        "    wrong = struct.pack('<I', info.CRC ^ 0x5a5a5a5a)\n"
        "    raw[info.header_offset + 14:info.header_offset + 18] = wrong\n"
            "    cd = raw.find(b'PK\\x01\\x02')\n"
        "    while cd >= 0:\n"
        "        name_len = struct.unpack('<H', raw[cd + 28:cd + 30])[0]\n"
        "        if raw[cd + 46:cd + 46 + name_len].decode() == mesh:\n"
        "            raw[cd + 16:cd + 20] = wrong\n"
        "        cd = raw.find(b'PK\\x01\\x02', cd + 4)\n"
        "    open(dst, 'wb').write(bytes(raw))\n";
    WriteFile(Path("rewrite.py"), rewrite);
    struct Case {
        const char* mode;
        std::size_t maxFaces;
        const char* lost;
    };
    for (const Case& c : {Case{"cut", 128, "mesh entry"}, Case{"crc", 512, "mesh entry"},
                          Case{"materials", 512, "the materials document is damaged"},
                          Case{"cameras", 512, "the cameras document is damaged"}}) {
        const std::string damaged = Path(std::string(c.mode) + ".zvm");
        std::string output;
        ASSERT_EQ(TestTools::run({"/usr/bin/python3", Path("rewrite.py"), source, damaged, c.mode}, Path("py.out"),
                                 Path("py.err")),
                  0)
            << ReadFile(Path("py.err"));
        const std::string converted = Path(std::string(c.mode) + "-out.zvm");
        const RunResult r = Run({"--input=" + damaged, "--output=" + converted});
        EXPECT_EQ(r.status, 3) << c.mode << "\n" << r.err;
        const std::size_t at = r.err.find("Lost: ");
        ASSERT_NE(at, std::string::npos) << c.mode << "\n" << r.err;
        EXPECT_NE(r.err.find(c.lost, at), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("Partial result: "), std::string::npos) << r.err;
        std::unique_ptr<Model> model = Load(converted);
        ASSERT_TRUE(model) << c.mode;
        EXPECT_GE(FaceCount(*model), 128u) << c.mode;
        EXPECT_LE(FaceCount(*model), c.maxFaces) << c.mode;
    }
}

// Package to package keeps the embedded pictures and cameras, writes no reduced level as full
// resolution and builds the border records anew.
TEST_F(ConverterProcess, PackageToPackageKeepsTexturesAndCameras)
{
    WriteTexturedGrid();
    WriteFile(Path("cams.xml"), "<?xml version=\"1.0\"?>\n<TKML><CHUNK s=\"1-3\"/></TKML>\n");
    ASSERT_EQ(Run({"--input=" + Path("tex.obj"), "--cameras=" + Path("cams.xml")}).status, 0);
    // The pictures and cameras are only in the package from here on.
    std::remove(Path("mat.png").c_str());
    std::remove(Path("cams.xml").c_str());
    const RunResult r = Run({"--input=" + Path("tex.zvm"), "--output=" + Path("again.zvm")});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string listing;
    ASSERT_TRUE(Python("import zipfile, re\n"
                       "z = zipfile.ZipFile('" + Path("again.zvm") + "')\n"
                       "assert z.testzip() is None\n"
                       "names = z.namelist()\n"
                       "images = [n for n in names if n.startswith('image/')]\n"
                       "assert images, names\n"
                       "assert any('camera' in n.lower() for n in names), names\n"
                       "materials = [n for n in names if n.lower().endswith('materials.xml')]\n"
                       "text = z.read(materials[0]).decode()\n"
                       "print(text)\n"
                       "assert 'mat' in text\n"
                       "assert z.read(images[0])[:8] == b'\\x89PNG\\r\\n\\x1a\\n'\n",
                       listing))
        << listing;
    std::unique_ptr<Model> model = Load(Path("again.zvm"));
    ASSERT_TRUE(model);
    EXPECT_EQ(FaceCount(*model), 32u);
    ASSERT_TRUE(model->cameras);

    // A picture whose stored checksum is wrong cannot be taken over: the loss is named.
    std::string damaged;
    ASSERT_TRUE(CopyWithWrongChecksum(Path("tex.zvm"), "[i for i in z.infolist() if i.filename.startswith('image/')][0]",
                                      Path("badpicture.zvm"), damaged))
        << damaged;
    const RunResult bad = Run({"--input=" + Path("badpicture.zvm"), "--output=" + Path("bad-out.zvm")});
    EXPECT_EQ(bad.status, 3) << bad.err;
    EXPECT_NE(bad.err.find("Lost: texture '"), std::string::npos) << bad.err;
}

// A textured model of several materials decimated to OBJ keeps its library, its materials and
// its pictures; a picture of that name already beside the output is not overwritten.
TEST_F(ConverterProcess, DecimatedTexturedObjKeepsMaterialsAndPictures)
{
    QDir(QString::fromStdString(folder)).mkpath("out");
    WriteFile(Path("multi.obj"), MaterialGridsObj(2, 6, "multi"));
    WriteFile(Path("multi.mtl"), "newmtl m0\nKd 1 0 0\nmap_Kd m0.png\nnewmtl m1\nKd 0 1 0\nmap_Kd m1.png\n");
    WritePng(Path("m0.png"));
    WritePng(Path("m1.png"));
    WriteFile(Path("out/small_m0.png"), "a file of the user");
    const std::string output = Path("out/small.obj");
    const RunResult r = Run({"--input=" + Path("multi.obj"), "--output=" + output, "--decimate=60"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string obj = ReadFile(output);
    EXPECT_TRUE(HasLine(obj, "mtllib small.mtl")) << obj.substr(0, 200);
    EXPECT_TRUE(HasLine(obj, "usemtl m0"));
    EXPECT_TRUE(HasLine(obj, "usemtl m1"));
    EXPECT_TRUE(HasLine(obj, "vt "));
    const std::string mtl = ReadFile(Path("out/small.mtl"));
    EXPECT_TRUE(HasLine(mtl, "newmtl m0")) << mtl;
    EXPECT_TRUE(HasLine(mtl, "newmtl m1")) << mtl;
    EXPECT_EQ(ReadFile(Path("out/small_m0.png")), "a file of the user");
    // Every picture the library names is beside it and decodes; our own reader takes it back.
    std::string check;
    EXPECT_TRUE(Python("import os, re, zlib\n"
                       "d = '" + Path("out") + "'\n"
                       "maps = re.findall(r'^map_Kd (.+)$', open(d + '/small.mtl').read(), re.M)\n"
                       "assert len(maps) == 2, maps\n"
                       "for m in maps:\n"
                       "    data = open(os.path.join(d, m), 'rb').read()\n"
                       "    assert data[:8] == b'\\x89PNG\\r\\n\\x1a\\n', m\n",
                       check))
        << check << "\n" << mtl;
    std::unique_ptr<Model> model = Load(output);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->materials.size(), 2u);
    std::size_t textured = 0;
    for (const auto& material : model->materials)
        textured += material.textureTag() && Exists(Zenthor::Objects::Util::ConvertToChar(material.textureTag()));
    EXPECT_EQ(textured, 2u);
    if (PythonHas("meshio")) {
        EXPECT_TRUE(Python("import meshio\nm = meshio.read('" + output + "')\n"
                           "assert sum(len(b.data) for b in m.cells if b.type == 'triangle') > 0\n",
                           check))
            << check;
    } else {
        mwtest::NoteMissingJudge("Python's meshio: the textured OBJ is not checked by an outside reader");
    }
}

namespace {

void SolidPng(const std::string& path, QRgb colour)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(colour);
    image.save(QString::fromStdString(path), "PNG");
}

} // namespace

// Material names of a package that hold a line break, or that equal another's once made safe,
// reach the decimated OBJ as one word each and stay distinct: no statement carried in a name
// enters the library or the OBJ, and each face group keeps its own material and picture.
TEST_F(ConverterProcess, HostileMaterialNamesAreWrittenSafeAndDistinct)
{
    // Placeholders as long as the names put in their place, so the mesh records keep their length.
    const std::string first = "pppppppppppppppp0", second = "pppppppppppppppp1";
    std::string obj = MaterialGridsObj(2, 4, "two");
    obj.replace(obj.find("usemtl m0\n"), 9, "usemtl " + first);
    obj.replace(obj.find("usemtl m1\n"), 9, "usemtl " + second);
    WriteFile(Path("two.obj"), obj);
    WriteFile(Path("two.mtl"), "newmtl " + first + "\nKd 1 0 0\nmap_Kd red.png\nnewmtl " + second +
                                   "\nKd 0 1 0\nmap_Kd green.png\n");
    SolidPng(Path("red.png"), qRgb(255, 0, 0));
    SolidPng(Path("green.png"), qRgb(0, 255, 0));
    ASSERT_EQ(Run({"--input=" + Path("two.obj")}).status, 0);
    std::string rewritten;
    ASSERT_TRUE(Python("import zipfile\n"
                       "swap = {'" + first + "': ('m\\nmap_Kd evil.png', 'm&#10;map_Kd evil.png'),\n"
                       "        '" + second + "': ('m_map_Kd_evil.png', 'm_map_Kd_evil.png')}\n"
                       "zin = zipfile.ZipFile('" + Path("two.zvm") + "')\n"
                       "zout = zipfile.ZipFile('" + Path("hostile.zvm") + "', 'w')\n"
                       "records = xml = 0\n"
                       "for info in zin.infolist():\n"
                       "    data = zin.read(info.filename)\n"
                       "    for old, (record, text) in swap.items():\n"
                       "        assert len(record) == len(old)\n"
                       "        records += data.count(old.encode('utf-16-le'))\n"
                       "        xml += data.count(old.encode())\n"
                       "        data = data.replace(old.encode('utf-16-le'), record.encode('utf-16-le'))\n"
                       "        data = data.replace(old.encode(), text.encode())\n"
                       "    zout.writestr(info, data)\n"
                       "zout.close()\n"
                       "assert records == 2 and xml == 2, (records, xml)\n",
                       rewritten))
        << rewritten;
    QDir(QString::fromStdString(folder)).mkpath("out");
    const std::string output = Path("out/h.obj");
    const RunResult r = Run({"--input=" + Path("hostile.zvm"), "--output=" + output, "--decimate=100"});
    ASSERT_EQ(r.status, 0) << r.err;

    // Every line of both files is one statement of the writer's own; the two names differ
    // (ignoring case); the red material holds the grid at x < 1.5, the green one the other.
    std::string check;
    EXPECT_TRUE(Python("d = '" + Path("out") + "'\n"
                       "colours = {}\n"
                       "current = None\n"
                       "for line in open(d + '/h.mtl').read().split('\\n'):\n"
                       "    key, _, rest = line.partition(' ')\n"
                       "    assert key in ('', 'newmtl', 'Ka', 'Kd', 'Ks', 'Ns', 'd', 'map_Kd'), repr(line)\n"
                       "    if key == 'newmtl':\n"
                       "        assert rest and not any(c.isspace() or ord(c) < 32 for c in rest), repr(rest)\n"
                       "        assert rest.lower() not in [n.lower() for n in colours], rest\n"
                       "        current = rest\n"
                       "        colours[current] = None\n"
                       "    elif key == 'Kd':\n"
                       "        colours[current] = tuple(float(x) for x in rest.split())\n"
                       "    elif key == 'map_Kd':\n"
                       "        assert rest.startswith('h_'), rest\n"
                       "assert len(colours) == 2, colours\n"
                       "lines = open(d + '/h.obj').read().split('\\n')\n"
                       "xs = [float(l.split()[1]) for l in lines if l.startswith('v ')]\n"
                       "faces = {}\n"
                       "current = None\n"
                       "for line in lines:\n"
                       "    key, _, rest = line.partition(' ')\n"
                       "    assert key in ('', 'mtllib', 'v', 'vt', 'vn', 'usemtl', 'f'), repr(line)\n"
                       "    if key == 'usemtl':\n"
                       "        assert rest in colours, rest\n"
                       "        current = rest\n"
                       "    elif key == 'f':\n"
                       "        faces.setdefault(current, []).append([xs[int(c.split('/')[0]) - 1] for c in rest.split()])\n"
                       "name = {c: n for n, c in colours.items()}\n"
                       "red, green = faces[name[(1.0, 0.0, 0.0)]], faces[name[(0.0, 1.0, 0.0)]]\n"
                       "assert len(red) == 32 and max(max(f) for f in red) < 1.5, red\n"
                       "assert len(green) == 32 and min(min(f) for f in green) > 1.5, green\n",
                       check))
        << check << "\n" << ReadFile(Path("out/h.mtl"));
    EXPECT_FALSE(Exists(Path("out/evil.png")));
    std::unique_ptr<Model> model = Load(output);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->materials.size(), 2u);
    // An outside reader pairs each face group with the picture of its own material.
    if (PythonHas("open3d")) {
        EXPECT_TRUE(Python("import numpy as np, open3d as o3d\n"
                           "m = o3d.io.read_triangle_mesh('" + output + "', True)\n"
                           "ids = np.asarray(m.triangle_material_ids)\n"
                           "assert len(m.textures) == 2, len(m.textures)\n"
                           "v, t = np.asarray(m.vertices), np.asarray(m.triangles)\n"
                           "for k in (0, 1):\n"
                           "    x = v[t[ids == k]][..., 0]\n"
                           "    assert x.size == 96, x.size\n"
                           "    red = tuple(np.asarray(m.textures[k])[0, 0][:3]) == (255, 0, 0)\n"
                           "    assert (x.max() < 1.5) if red else (x.min() > 1.5), (k, red)\n",
                           check))
            << check;
    } else {
        mwtest::NoteMissingJudge("Python's open3d: the textured OBJ is not read by an outside reader");
    }
}

// Materials without a picture reach the decimated OBJ with every colour, gloss and opacity;
// a textured one keeps them beside its picture, and exporting again replaces the pictures of
// the earlier export instead of adding another set.
TEST_F(ConverterProcess, DecimatedObjKeepsEveryMaterialAndReusesItsPictures)
{
    WriteFile(Path("plain.obj"), MaterialGridsObj(2, 6, "plain"));
    WriteFile(Path("plain.mtl"), "newmtl m0\nKa 0.1 0.2 0.3\nKd 0.9 0.1 0.1\nKs 0.5 0.25 0.125\nNs 20\nd 0.75\n"
                                 "newmtl m1\nKd 0 1 0\nmap_Kd m1.png\n");
    WritePng(Path("m1.png"));
    QDir(QString::fromStdString(folder)).mkpath("out");
    const std::string output = Path("out/low.obj");
    for (int run = 0; run < 2; ++run) {
        const RunResult r = Run({"--input=" + Path("plain.obj"), "--output=" + output, "--decimate=60"});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    const QStringList pictures = QDir(QString::fromStdString(Path("out"))).entryList({"*.png"}, QDir::Files);
    EXPECT_EQ(pictures, QStringList{"low_m1.png"});
    const std::string obj = ReadFile(output);
    EXPECT_TRUE(HasLine(obj, "mtllib low.mtl"));
    EXPECT_TRUE(HasLine(obj, "usemtl m0"));
    EXPECT_TRUE(HasLine(obj, "usemtl m1"));

    std::unique_ptr<Model> model = Load(output);
    ASSERT_TRUE(model);
    ASSERT_EQ(model->materials.size(), 2u);
    for (const auto& material : model->materials) {
        const std::wstring name = material.materialName() ? material.materialName() : L"";
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        if (name == L"m0") {
            EXPECT_NEAR(material.ambient.b, 0.3f, 1e-6);
            EXPECT_NEAR(material.diffuse.r, 0.9f, 1e-6);
            EXPECT_NEAR(material.specular.b, 0.125f, 1e-6);
            EXPECT_NEAR(material.glossiness, 20.0f, 1e-6);
            EXPECT_NEAR(material.opacity, 0.75f, 1e-6);
            EXPECT_FALSE(material.textureTag() && material.textureTag()[0]);
        } else {
            EXPECT_EQ(name, L"m1");
            EXPECT_NEAR(material.diffuse.g, 1.0f, 1e-6);
            ASSERT_TRUE(material.textureTag());
            EXPECT_TRUE(Exists(Zenthor::Objects::Util::ConvertToChar(material.textureTag())));
        }
    }
    std::string check;
    if (PythonHas("open3d")) {
        EXPECT_TRUE(Python("import numpy as np, open3d as o3d\n"
                           "m = o3d.io.read_triangle_mesh('" + output + "', True)\n"
                           "ids = np.asarray(m.triangle_material_ids)\n"
                           "assert len(m.triangles) > 0 and len(set(ids.tolist())) == 2, set(ids.tolist())\n",
                           check))
            << check;
    } else {
        mwtest::NoteMissingJudge("Python's open3d: the material OBJ is not read by an outside reader");
    }
}

namespace {

// A small tmpfs mounted for the test and taken down after it; empty when it cannot be mounted.
class SmallFileSystem {
public:
    SmallFileSystem(const std::string& where, const std::string& size, unsigned long flags = 0) : m_where(where)
    {
        if (::geteuid() != 0 || ::mkdir(where.c_str(), 0755) != 0)
            return;
        m_mounted = ::mount("tmpfs", where.c_str(), "tmpfs", flags, ("size=" + size).c_str()) == 0;
        m_error = m_mounted ? 0 : errno;
    }
    ~SmallFileSystem()
    {
        if (m_mounted)
            ::umount2(m_where.c_str(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    std::string why() const
    {
        return ::geteuid() != 0 ? std::string("not root: no tmpfs can be mounted")
                                : std::string("mounting a tmpfs failed: ") + std::strerror(m_error);
    }
    // Writes into `name` until the file system holds no more.
    void Fill(const std::string& name) const
    {
        const int fd = ::open((m_where + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const std::string block(4096, 'x');
        while (fd >= 0 && ::write(fd, block.data(), block.size()) > 0) {
        }
        while (fd >= 0 && ::write(fd, block.data(), 1) > 0) {
        }
        if (fd >= 0)
            ::close(fd);
    }

private:
    std::string m_where;
    bool m_mounted = false;
    int m_error = 0;
};

} // namespace

// On a full disk an existing OBJ, STL or PLY output stays as it was: the converter names the
// cause, ends with 2 and leaves no staged file.
TEST_F(ConverterProcess, FullDiskKeepsTheOldExchangeFileAndNamesTheCause)
{
    const SmallFileSystem disk(Path("disk"), "3m");
    if (!disk.mounted()) {
        if (::geteuid() == 0 && mwtest::JudgesRequired())
            FAIL() << disk.why();
        GTEST_SKIP() << disk.why();
    }
    WriteFile(Path("tint.mtl"), "newmtl m0\nKd 1 0 0\n");
    WriteFile(Path("tinted.obj"), MaterialGridsObj(1, 4, "tint"));
    WriteFile(Path("large-tinted.obj"), MaterialGridsObj(1, 120, "tint"));
    struct Case {
        std::string small;
        std::string large;
        std::string output;
    };
    const std::string small = Grid("small.obj", 4), large = Grid("large.obj", 120);
    const Case cases[] = {{small, large, "o.obj"},
                          {small, large, "o.stl"},
                          {small, large, "o.ply"},
                          {Path("tinted.obj"), Path("large-tinted.obj"), "t.obj"}};
    std::map<std::string, std::string> before;
    for (const Case& c : cases) {
        const RunResult r = Run({"--input=" + c.small, "--output=" + Path("disk/" + c.output), "--decimate=90"});
        ASSERT_EQ(r.status, 0) << c.output << "\n" << r.err;
        before[c.output] = ReadFile(Path("disk/" + c.output));
        ASSERT_FALSE(before[c.output].empty());
    }
    disk.Fill("filler");
    for (const Case& c : cases) {
        const std::string output = Path("disk/" + c.output);
        const RunResult r = Run({"--input=" + c.large, "--output=" + output, "--decimate=90"});
        EXPECT_EQ(r.status, 2) << c.output << "\n" << r.err;
        EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << c.output << "\n" << r.err;
        EXPECT_EQ(ReadFile(output), before[c.output]) << c.output;
        std::unique_ptr<Model> model = Load(output);
        ASSERT_TRUE(model) << c.output;
        EXPECT_GT(FaceCount(*model), 20u) << c.output;
    }
    const QStringList left = QDir(QString::fromStdString(Path("disk"))).entryList(QDir::AllEntries | QDir::Hidden |
                                                                                   QDir::NoDotAndDotDot);
    EXPECT_EQ(left.size(), int(std::size(cases)) + 2) << left.join(" ").toStdString(); // the outputs, a library, the filler
}

// A package or a decimated file that cannot be saved names the file or folder and the cause in
// the system's words: a full disk, a read-only file system, a missing folder. The old package
// stays as it was.
TEST_F(ConverterProcess, UnsavedPackageNamesTheFileAndTheCause)
{
    const SmallFileSystem disk(Path("full"), "1m");
    const SmallFileSystem readOnly(Path("ro"), "1m", MS_RDONLY);
    if (!disk.mounted() || !readOnly.mounted()) {
        if (::geteuid() == 0 && mwtest::JudgesRequired())
            FAIL() << disk.why() << " / " << readOnly.why();
        GTEST_SKIP() << disk.why();
    }
    const std::string small = Grid("small.obj", 4), large = Grid("large.obj", 60);
    const std::string old = Path("full/old.zvm");
    ASSERT_EQ(Run({"--input=" + small, "--output=" + old}).status, 0);
    const std::string before = ReadFile(old);
    disk.Fill("filler");
    struct Case {
        std::string output;
        std::string named; // the file or folder the message names
        std::string cause;
    };
    const Case cases[] = {{old, old, "No space left on device"},
                          {Path("full/new.zvm"), Path("full/new.zvm"), "No space left on device"},
                          {Path("ro/new.zvm"), Path("ro"), "Read-only file system"},
                          {Path("missing/new.zvm"), Path("missing"), "No such file or directory"},
                          {Path("ro/new.obj"), Path("ro/new.obj"), "Read-only file system"},
                          {Path("missing/new.obj"), Path("missing/new.obj"), "No such file or directory"}};
    for (const Case& c : cases) {
        const bool package = c.output.size() > 4 && c.output.compare(c.output.size() - 4, 4, ".zvm") == 0;
        const RunResult r = package ? Run({"--input=" + large, "--output=" + c.output})
                                    : Run({"--input=" + large, "--output=" + c.output, "--decimate=50"});
        EXPECT_EQ(r.status, 2) << c.output << "\n" << r.err;
        if (package)
            EXPECT_NE(r.err.find("the package could not be saved: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("'" + c.named + "'"), std::string::npos) << c.output << "\n" << r.err;
        EXPECT_NE(r.err.find(c.cause), std::string::npos) << c.output << "\n" << r.err;
    }
    EXPECT_EQ(ReadFile(old), before);
    const QStringList left =
        QDir(QString::fromStdString(Path("full"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_EQ(left, QStringList({"filler", "old.zvm"}));
}

// A picture that cannot be written into the package because the temporary folder is full is
// named as not written, with the cause: lost from a picture file (the package is still saved),
// a failure when a package input's pictures cannot be carried over.
TEST_F(ConverterProcess, TextureNotWrittenOnAFullTemporaryFolderNamesTheCause)
{
    const SmallFileSystem temp(Path("tmp"), "256k");
    if (!temp.mounted()) {
        if (::geteuid() == 0 && mwtest::JudgesRequired())
            FAIL() << temp.why();
        GTEST_SKIP() << temp.why();
    }
    // Noise does not compress: the picture is larger than a part held in memory.
    QImage image(400, 400, QImage::Format_RGB32);
    std::uint32_t state = 12345;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            image.setPixel(x, y, state >> 8);
        }
    ASSERT_TRUE(image.save(QString::fromStdString(Path("noise.png"))));
    WriteFile(Path("tex.obj"), GridObj(4, 1.0, "mat"));
    WriteFile(Path("mat.mtl"), "newmtl mat\nKd 1 1 1\nmap_Kd noise.png\n");
    ASSERT_EQ(Run({"--input=" + Path("tex.obj"), "--output=" + Path("in.zvm")}).status, 0);
    temp.Fill("filler");

    const QByteArray oldTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(QString::fromStdString(Path("tmp"))));
    const RunResult fromFile = Run({"--input=" + Path("tex.obj"), "--output=" + Path("out.zvm")});
    const RunResult fromPackage = Run({"--input=" + Path("in.zvm"), "--output=" + Path("again.zvm")});
    if (oldTemp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", oldTemp);

    const std::string cause = "the temporary folder '" + Path("tmp") + "': No space left on device";
    EXPECT_EQ(fromFile.status, 3) << fromFile.err;
    EXPECT_NE(fromFile.err.find("Lost: texture '"), std::string::npos) << fromFile.err;
    EXPECT_NE(fromFile.err.find("noise.png' could not be written into the package (" + cause + ")"), std::string::npos)
        << fromFile.err;
    EXPECT_EQ(fromFile.err.find("could not be read"), std::string::npos) << fromFile.err;
    std::string names;
    ASSERT_TRUE(Python("import zipfile\nprint('\\n'.join(zipfile.ZipFile('" + Path("out.zvm") + "').namelist()))\n",
                       names)) << names;
    EXPECT_NE(names.find("xml/materials.xml"), std::string::npos) << names;
    EXPECT_EQ(names.find("noise"), std::string::npos) << names;

    EXPECT_EQ(fromPackage.status, 2) << fromPackage.err;
    EXPECT_NE(fromPackage.err.find("could not be written into " + cause), std::string::npos) << fromPackage.err;
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(Path("again.zvm"))));
}

// Staging folders a converter killed while writing left beside its output (of a process that is
// gone, or, without a process id, older than a day) are removed by the next write into that
// folder, never following a link inside them; a live process's and newer ones stay.
TEST_F(ConverterProcess, WriteRemovesStagingFoldersOfEndedConverters)
{
    const QDir out(QString::fromStdString(Path("out")));
    ASSERT_TRUE(out.mkpath("."));
    const QString dead = QString::number(mwtest::EndedProcess()), live = QString::number(::getppid());
    const QStringList stale = {".ZVMConverter-" + dead + "-a1b2c3", ".ZVMConverter-OLDONE"};
    const QStringList kept = {".ZVMConverter-" + live + "-z1x2c3", ".ZVMConverter-NEWONE", "ZVMConverter-" + dead + "-mine"};
    WriteFile(Path("outside.txt"), "the user's");
    for (const QString& name : stale + kept) {
        ASSERT_TRUE(out.mkdir(name));
        WriteFile(out.filePath(name + "/o.obj").toStdString(), "partial");
        ASSERT_EQ(::symlink(Path("outside.txt").c_str(), QFile::encodeName(out.filePath(name + "/link")).constData()), 0);
    }
    const QByteArray old = QFile::encodeName(out.filePath(".ZVMConverter-OLDONE"));
    const struct timespec times[2] = {{::time(nullptr) - 2 * 24 * 3600, 0}, {::time(nullptr) - 2 * 24 * 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, old.constData(), times, 0), 0);

    const RunResult r = Run({"--input=" + Grid("g.obj", 8), "--output=" + Path("out/o.obj"), "--decimate=50"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const QString& name : stale)
        EXPECT_FALSE(QFileInfo::exists(out.filePath(name))) << name.toStdString();
    for (const QString& name : kept)
        EXPECT_TRUE(QFileInfo::exists(out.filePath(name + "/o.obj"))) << name.toStdString();
    EXPECT_EQ(ReadFile(Path("outside.txt")), "the user's");
    EXPECT_TRUE(Load(Path("out/o.obj")));
}

namespace {

// A binary PLY of a quad's four corners and the faces given (each its corner list).
std::string BinaryPly(const std::vector<std::vector<int>>& faces)
{
    std::string s = "ply\nformat binary_little_endian 1.0\nelement vertex 4\nproperty float x\nproperty float y\n"
                    "property float z\nelement face " + std::to_string(faces.size()) +
                    "\nproperty list uchar int vertex_indices\nend_header\n";
    const float corners[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    s.append(reinterpret_cast<const char*>(corners), sizeof corners);
    for (const std::vector<int>& face : faces) {
        s.push_back(char(face.size()));
        s.append(reinterpret_cast<const char*>(face.data()), face.size() * sizeof(int));
    }
    return s;
}

} // namespace

// Faces a reader cannot take are counted and named: PLY faces with too few corners or a corner
// naming no vertex, a text STL facet whose "facet normal" line is damaged (kept, its normal
// taken from its corners). The result is written and ends with 3.
TEST_F(ConverterProcess, DamagedFacesAreCountedAndNamed)
{
    const std::string header = "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\n"
                               "property float z\nelement face 5\nproperty list uchar int vertex_indices\nend_header\n"
                               "0 0 0\n1 0 0\n1 1 0\n0 1 0\n";
    const std::string facet = "outer loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\n";
    const std::string other = "outer loop\nvertex 1 0 0\nvertex 1 1 0\nvertex 0 1 0\nendloop\nendfacet\n";
    struct Case {
        std::string name;
        std::string bytes;
        std::string lost;
        std::size_t faces;
    };
    const Case cases[] = {
        {"text.ply", header + "3 0 1 2\n3 0 2 9\n3 0 2 -1\n2 0 3\n3 0 2 3\n", "3 PLY faces have fewer than three corners", 2},
        {"binary.ply", BinaryPly({{0, 1, 2}, {0, 2, -1}, {0, 3}}), "2 PLY faces have fewer than three corners", 1},
        {"past.ply", BinaryPly({{0, 1, 2}, {0, 2, 3}, {0, 2, 7}}), "1 PLY faces have fewer than three corners", 2},
        {"facet.stl", "solid t\nfacet normal 0 0 1\n" + facet + "facXt nrmal 0 0 1\n" + other + "endsolid t\n",
         "1 text STL facets have a damaged \"facet normal\" line", 2},
        {"start.stl", "solid t\nfacet nrmal 0 0 1\n" + facet + "facet normal 0 0 1\n" + other + "endsolid t\n",
         "1 text STL facets have a damaged \"facet normal\" line", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(Path(c.name), c.bytes);
        const std::string output = Path("out-" + c.name.substr(0, c.name.find('.')) + ".ply");
        const RunResult r = Run({"--input=" + Path(c.name), "--output=" + output, "--decimate=100"});
        EXPECT_EQ(r.status, 3) << r.err;
        EXPECT_NE(r.err.find("Lost: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.lost), std::string::npos) << r.err;
        std::unique_ptr<Model> model = Load(output);
        ASSERT_TRUE(model);
        EXPECT_EQ(FaceCount(*model), c.faces);
        if (!PythonHas("open3d")) {
            mwtest::NoteMissingJudge("Python's open3d: " + output + " not read by an outside reader");
            continue;
        }
        std::string faces;
        ASSERT_TRUE(Python("import open3d as o3d\nprint(len(o3d.io.read_triangle_mesh('" + output + "').triangles))\n",
                           faces)) << faces;
        EXPECT_EQ(std::stoul(faces), c.faces);
    }
}

// Texture coordinates reach the package whether or not a material names a picture: an OBJ
// with "vt" and no material, text and binary PLY with s/t.
TEST_F(ConverterProcess, TextureCoordinatesReachThePackage)
{
    const std::string plyHeader = "element vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
                                  "property float s\nproperty float t\nelement face 2\n"
                                  "property list uchar int vertex_indices\nend_header\n";
    std::string binary = "ply\nformat binary_little_endian 1.0\n" + plyHeader;
    const float corners[4][5] = {{0, 0, 0, 0.125f, 0.25f}, {1, 0, 0, 0.75f, 0.25f}, {1, 1, 0, 0.75f, 0.5f},
                                 {0, 1, 0, 0.125f, 0.5f}};
    binary.append(reinterpret_cast<const char*>(corners), sizeof corners);
    for (const std::vector<int>& face : {std::vector<int>{0, 1, 2}, std::vector<int>{0, 2, 3}}) {
        binary.push_back(3);
        binary.append(reinterpret_cast<const char*>(face.data()), 12);
    }
    struct Case {
        std::string name;
        std::string bytes;
    };
    const Case cases[] = {
        {"plain.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0.125 0.25\nvt 0.75 0.25\nvt 0.75 0.5\nvt 0.125 0.5\n"
                      "f 1/1 2/2 3/3\nf 1/1 3/3 4/4\n"},
        {"text.ply", "ply\nformat ascii 1.0\n" + plyHeader +
                         "0 0 0 0.125 0.25\n1 0 0 0.75 0.25\n1 1 0 0.75 0.5\n0 1 0 0.125 0.5\n3 0 1 2\n3 0 2 3\n"},
        {"binary.ply", binary},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(Path(c.name), c.bytes);
        const std::string package = Path(c.name + ".zvm");
        const RunResult r = Run({"--input=" + Path(c.name), "--output=" + package});
        ASSERT_EQ(r.status, 0) << r.err;
        std::unique_ptr<Model> model = Load(package);
        ASSERT_TRUE(model);
        EXPECT_EQ(FaceCount(*model), 2u);
        std::set<std::pair<float, float>> seen;
        for (auto* group : model->groups) {
            auto* node = dynamic_cast<Node*>(group);
            if (!node || node->mesh.positionsSize() == 0)
                continue;
            ASSERT_EQ(node->mesh.textureCoordsSize(), node->mesh.positionsSize());
            for (std::size_t i = 0; i < node->mesh.textureCoordsSize(); ++i)
                seen.emplace(node->mesh.textureCoordAt(i).x, node->mesh.textureCoordAt(i).y);
        }
        // Four corners with their own coordinates; u as written (v may be flipped by the reader).
        EXPECT_EQ(seen.size(), 4u);
        std::set<float> us;
        for (const auto& uv : seen)
            us.insert(uv.first);
        EXPECT_EQ(us, (std::set<float>{0.125f, 0.75f}));
        std::string check;
        EXPECT_TRUE(Python("import zipfile\nassert zipfile.ZipFile('" + package + "').testzip() is None\n", check))
            << check;
    }
}

// Package to package: the parts the writer does not build anew (survey points, a thumbnail,
// a picture no material names) are carried over byte for byte; one that cannot be read is
// named as lost.
TEST_F(ConverterProcess, PackageToPackageKeepsEveryOtherPart)
{
    WriteTexturedGrid();
    ASSERT_EQ(Run({"--input=" + Path("tex.obj")}).status, 0);
    std::string added;
    ASSERT_TRUE(Python("import zipfile\n"
                       "z = zipfile.ZipFile('" + Path("tex.zvm") + "', 'a')\n"
                       "png = open('" + Path("mat.png") + "', 'rb').read()\n"
                       "z.writestr('xml/metadata.xml', '<?xml version=\"1.0\"?><Metadata><Point x=\"1\"/></Metadata>')\n"
                       "z.writestr('image/thumbnail.png', png)\n"
                       "z.writestr('image/spare.png', png[:40] + b'spare' + png[40:])\n"
                       "z.writestr('notes.txt', 'a part at the root')\n"
                       "z.close()\n",
                       added))
        << added;
    const RunResult r = Run({"--input=" + Path("tex.zvm"), "--output=" + Path("again.zvm")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("Lost:"), std::string::npos) << r.err;
    std::string check;
    EXPECT_TRUE(Python("import zipfile\n"
                       "a = zipfile.ZipFile('" + Path("tex.zvm") + "')\n"
                       "b = zipfile.ZipFile('" + Path("again.zvm") + "')\n"
                       "assert b.testzip() is None\n"
                       "for n in ('xml/metadata.xml', 'image/thumbnail.png', 'image/spare.png', 'notes.txt'):\n"
                       "    assert b.read(n) == a.read(n), n\n"
                       "assert len([n for n in b.namelist() if n == 'image/mat.png']) == 1, b.namelist()\n",
                       check))
        << check;
    std::unique_ptr<Model> model = Load(Path("again.zvm"));
    ASSERT_TRUE(model);
    EXPECT_EQ(FaceCount(*model), 32u);

    // A part whose stored checksum is wrong cannot be carried over: it is named as lost.
    std::string damaged;
    ASSERT_TRUE(CopyWithWrongChecksum(Path("tex.zvm"), "z.getinfo('xml/metadata.xml')", Path("badpart.zvm"), damaged))
        << damaged;
    const RunResult bad = Run({"--input=" + Path("badpart.zvm"), "--output=" + Path("bad-out.zvm")});
    EXPECT_EQ(bad.status, 3) << bad.err;
    EXPECT_NE(bad.err.find("Lost: part 'xml/metadata.xml' of the input package"), std::string::npos) << bad.err;
    EXPECT_TRUE(Python("import zipfile\nb = zipfile.ZipFile('" + Path("bad-out.zvm") + "')\n"
                       "assert b.testzip() is None\nassert 'image/thumbnail.png' in b.namelist()\n"
                       "assert 'xml/metadata.xml' not in b.namelist()\n",
                       check))
        << check;
}

TEST_F(ConverterProcess, SceneFileConvertsWholeWithEachPictureOnce)
{
    WriteTexturedGrid();
    WriteScene(Path("scene.wbx"));
    ASSERT_FALSE(HasFatalFailure());
    std::string listed;
    ASSERT_TRUE(Python("import zipfile\n"
                       "z = zipfile.ZipFile('" + Path("scene.wbx") + "')\n"
                       "n = z.namelist()\n"
                       "assert 'scene.xml' in n and len([e for e in n if e.startswith('media/')]) == 1, n\n",
                       listed))
        << listed;
    const RunResult r = Run({"--input=" + Path("scene.wbx"), "--output=" + Path("scene.zvm")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("Lost:"), std::string::npos) << r.err;
    std::string check;
    EXPECT_TRUE(Python("import zipfile\n"
                       "z = zipfile.ZipFile('" + Path("scene.zvm") + "')\n"
                       "assert z.testzip() is None\n"
                       "n = z.namelist()\n"
                       "assert 'scene.xml' not in n and not [e for e in n if e.startswith('media/')], n\n"
                       "pictures = [e for e in n if e.startswith('image/')]\n"
                       "assert len(pictures) == 1, n\n"
                       "assert z.read(pictures[0]) == open('" + Path("mat.png") + "', 'rb').read()\n",
                       check))
        << check;
    std::unique_ptr<Model> model = Load(Path("scene.zvm"));
    ASSERT_TRUE(model);
    EXPECT_EQ(FaceCount(*model), 32u);
}

TEST_F(ConverterProcess, SceneFileBombIsRefusedBeforeItUnpacks)
{
    // A sound scene gives the converter's own peak.
    WriteTexturedGrid();
    WriteScene(Path("sound.wbx"));
    ASSERT_FALSE(HasFatalFailure());
    long soundPeak = 0;
    ASSERT_EQ(RunConverter({"--input=" + Path("sound.wbx")}, folder, &soundPeak).status, 0);
    // 64 MB of scene document in an archive of some 60 kB, written in pieces.
    std::string made;
    ASSERT_TRUE(Python("import zipfile\n"
                       "z = zipfile.ZipFile('" + Path("bomb.wbx") + "', 'w', zipfile.ZIP_DEFLATED, compresslevel=9)\n"
                       "with z.open('scene.xml', 'w') as f:\n"
                       "    f.write(b'<wbxscene version=\"1.0.0\">')\n"
                       "    for i in range(64): f.write(b' ' * (1 << 20))\n"
                       "    f.write(b'<node name=\"RootNode\"/></wbxscene>')\n"
                       "z.close()\n",
                       made))
        << made;
    long bombPeak = 0;
    const RunResult r = RunConverter({"--input=" + Path("bomb.wbx")}, folder, &bombPeak);
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_NE((r.out + r.err).find("refused"), std::string::npos) << r.out << r.err;
    EXPECT_FALSE(Exists(Path("bomb.zvm")));
    EXPECT_LT(bombPeak, soundPeak + 32 * 1024) << "kilobytes at the peak";
}
