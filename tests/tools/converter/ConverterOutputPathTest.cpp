// The converter's output paths as a hostile user gives them: things that are not files,
// leftovers of killed runs, file names that are bytes and option values out of range.
#include "ConverterTestSupport.h"

#include "io/package/MeshIOService.h"
#include "objects/Util.h"
#include "tests/EndedProcess.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

using namespace convtest;

namespace {

class ConverterOutputPath : public FolderTest {};

std::vector<std::string> Names(const std::string& folder);

mode_t KindOf(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 ? (info.st_mode & S_IFMT) : 0;
}

} // namespace

// A FIFO, a device node, or a link to one is never replaced by a package or a decimated
// mesh: the run is refused, naming the output and what it is, and the node stays.
TEST_F(ConverterOutputPath, OutputsThatAreNotRegularFilesAreRefused)
{
    const std::string grid = Grid("grid.obj", 6);
    ASSERT_EQ(::mkfifo(Path("fifo.zvm").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo(Path("fifo.obj").c_str(), 0644), 0);
    ASSERT_EQ(::symlink(Path("fifo.zvm").c_str(), Path("link.zvm").c_str()), 0);
    struct Case {
        std::string output;
        std::vector<std::string> more;
        mode_t kind;
        const char* named;
    };
    std::vector<Case> cases = {
        {"fifo.zvm", {}, S_IFIFO, "a FIFO"},
        {"fifo.obj", {"--decimate=50"}, S_IFIFO, "a FIFO"},
        {"link.zvm", {}, S_IFLNK, "a FIFO"},
    };
    // A device node only root can make: one like the null device, in the test's own folder.
    if (::geteuid() == 0) {
        ASSERT_EQ(::mknod(Path("null.zvm").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
        ASSERT_EQ(::mknod(Path("null.ply").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
        cases.push_back({"null.zvm", {}, S_IFCHR, "a character device"});
        cases.push_back({"null.ply", {"--decimateTargetF=20"}, S_IFCHR, "a character device"});
    } else {
        std::cout << "not root: the device node cases are left out\n";
    }
    for (const Case& c : cases) {
        std::vector<std::string> arguments{"--input=" + grid, "--output=" + Path(c.output)};
        arguments.insert(arguments.end(), c.more.begin(), c.more.end());
        const RunResult r = Run(arguments);
        EXPECT_EQ(r.status, 2) << c.output << "\n" << r.err;
        EXPECT_NE(r.err.find(c.output), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(std::string("is ") + c.named + ", not a regular file"), std::string::npos) << r.err;
        EXPECT_EQ(KindOf(Path(c.output)), c.kind) << c.output;
    }
    EXPECT_EQ(KindOf(Path("fifo.zvm")), mode_t(S_IFIFO));
}

// A material library beside a decimated OBJ that is a FIFO is neither read (a read would wait
// for a writer for good) nor replaced, and nothing of the run is moved into place.
TEST_F(ConverterOutputPath, MaterialLibraryThatIsAFifoIsNeitherReadNorReplaced)
{
    WriteFile(Path("tex.mtl"), "newmtl tex\nKd 1 1 1\nmap_Kd tex.png\n");
    WritePng(Path("tex.png"));
    WriteFile(Path("tex.obj"), GridObj(6, 10.0, "tex"));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Path("out"))));
    ASSERT_EQ(::mkfifo(Path("out/o.mtl").c_str(), 0644), 0);
    // A writer's open returns once a reader opened the FIFO: then the converter read it.
    std::atomic<bool> converterDone(false), openedByConverter(false);
    std::thread watcher([&] {
        const int fd = ::open(Path("out/o.mtl").c_str(), O_WRONLY);
        openedByConverter = !converterDone;
        if (fd >= 0)
            ::close(fd); // the converter, if it reads, sees the end of the file
    });
    const RunResult r = Run({"--input=" + Path("tex.obj"), "--output=" + Path("out/o.obj"), "--decimate=50"});
    converterDone = true;
    // Releases the watcher when nobody else opened the FIFO.
    const int release = ::open(Path("out/o.mtl").c_str(), O_RDONLY | O_NONBLOCK);
    watcher.join();
    if (release >= 0)
        ::close(release);
    EXPECT_FALSE(openedByConverter);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("o.mtl' is a FIFO, not a regular file"), std::string::npos) << r.err;
    EXPECT_EQ(KindOf(Path("out/o.mtl")), mode_t(S_IFIFO));
    EXPECT_FALSE(Exists(Path("out/o.obj")));
    EXPECT_FALSE(Exists(Path("out/o_tex.png")));
}

// Whichever branch runs next into a folder removes the staging entries of both branches that
// ended processes left (a package save's file, a decimated run's folder); a live process's
// entries stay.
TEST_F(ConverterOutputPath, NextRunRemovesEveryKindOfStagingOfEndedProcesses)
{
    const std::string grid = Grid("grid.obj", 6);
    const std::string dead = std::to_string(mwtest::EndedProcess()), live = std::to_string(::getpid());
    struct Case {
        const char* folder;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {"package", {"--output=" + Path("package/o.zvm")}},
        {"decimated", {"--output=" + Path("decimated/o.obj"), "--decimate=50"}},
    };
    for (const Case& c : cases) {
        const std::string out = Path(c.folder);
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(out)));
        for (const std::string& pid : {dead, live}) {
            WriteFile(out + "/.pkz-save-" + pid + "-a1b2c3", "partial");
            ASSERT_EQ(::mkdir((out + "/.ZVMConverter-" + pid + "-d4e5f6").c_str(), 0700), 0);
            WriteFile(out + "/.ZVMConverter-" + pid + "-d4e5f6/o.obj", "partial");
        }
        std::vector<std::string> arguments{"--input=" + grid};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const RunResult r = Run(arguments);
        ASSERT_EQ(r.status, 0) << c.folder << "\n" << r.err;
        EXPECT_FALSE(Exists(out + "/.pkz-save-" + dead + "-a1b2c3")) << c.folder;
        EXPECT_FALSE(Exists(out + "/.ZVMConverter-" + dead + "-d4e5f6")) << c.folder;
        EXPECT_TRUE(Exists(out + "/.pkz-save-" + live + "-a1b2c3")) << c.folder;
        EXPECT_TRUE(Exists(out + "/.ZVMConverter-" + live + "-d4e5f6/o.obj")) << c.folder;
    }

    // The picture folders of scene-file imports, in the temporary folder: the next import
    // removes those of ended processes, and its own goes when it ends.
    const std::string temporary = Path("tmp");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(temporary)));
    for (const std::string& pid : {dead, live}) {
        ASSERT_EQ(::mkdir((temporary + "/wbx-media-" + pid + "-g7h8i9").c_str(), 0700), 0);
        WritePng(temporary + "/wbx-media-" + pid + "-g7h8i9/tex.png");
    }
    WriteFile(Path("tex.obj"), GridObj(2, 1.0, "mat"));
    WriteFile(Path("mat.mtl"), "newmtl mat\nmap_Kd mat.png\n");
    WritePng(Path("mat.png"));
    std::unique_ptr<Zenthor::Objects::Model> model = Load(Path("tex.obj"));
    ASSERT_TRUE(model);
    ASSERT_TRUE(Zenthor::IO::GetMeshIOService()->WriteMeshSynchronously(
        Zenthor::Objects::Util::ConvertToWchar(Path("scene.wbx")), model.get()));
    const char* before = std::getenv("TMPDIR");
    const std::string kept = before ? before : "";
    ::setenv("TMPDIR", temporary.c_str(), 1);
    const RunResult scene = Run({"--input=" + Path("scene.wbx"), "--output=" + Path("scene.zvm")});
    if (before)
        ::setenv("TMPDIR", kept.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    ASSERT_EQ(scene.status, 0) << scene.err;
    const std::vector<std::string> expected = {"wbx-media-" + live + "-g7h8i9"};
    EXPECT_EQ(Names(temporary), expected);
}

// Option values the parser takes but no conversion can use are refused before anything is
// read, naming the option; nothing is written.
TEST_F(ConverterOutputPath, OptionValuesNoConversionCanUseAreRefusedAndPercentsClamped)
{
    const std::string grid = Grid("grid.obj", 4);
    const std::string output = "--output=" + Path("o.zvm");
    struct Case {
        std::vector<std::string> arguments;
        const char* option;
    };
    const Case cases[] = {
        {{output, "--scale=nan"}, "'--scale'"},
        {{output, "--scale=1e39"}, "'--scale'"},
        {{output, "--scale=0"}, "'--scale'"},
        {{output, "--scale=-2"}, "'--scale'"},
        {{output, "--scale=inf"}, "'--scale'"},
        {{"--output=" + Path("o.obj"), "--decimate=nan"}, "'--decimate'"},
        {{"--output="}, "'--output'"},
        {{"--output", ""}, "'--output'"},
        {{output, "--cameras="}, "'--cameras'"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments{"--input=" + grid};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const RunResult r = Run(arguments);
        const std::string label = c.arguments.back();
        EXPECT_EQ(r.status, 2) << label << "\n" << r.err;
        EXPECT_NE(r.err.find(c.option), std::string::npos) << label << "\n" << r.err;
        EXPECT_EQ(r.err.find("Unknown error!"), std::string::npos) << label << "\n" << r.err;
        EXPECT_EQ(r.out.find("Read mesh file"), std::string::npos) << label;
    }
    EXPECT_FALSE(Exists(Path("o.zvm")));
    EXPECT_FALSE(Exists(Path("o.obj")));
    EXPECT_FALSE(Exists(Path("grid.zvm")));

    // A percent out of range is clamped into (0, 100] and still decimates; a face count not
    // above 0 selects the package. Each run writes the output its branch names.
    const struct {
        std::vector<std::string> arguments;
        const char* written;
        const char* decimation; // on standard output when the mesh is decimated, else null
    } clamped[] = {
        {{"--decimate=0"}, "zero.obj", "Begin decimation of "},
        {{"--decimate=-5"}, "negative.obj", "Begin decimation of "},
        {{"--decimate=-inf"}, "low.obj", "Begin decimation of "},
        {{"--decimate=250"}, "high.obj", nullptr},
        {{"--decimate=100"}, "whole.obj", nullptr},
        {{"--decimateTargetF=-5"}, "count.zvm", nullptr},
        {{"--decimateTargetF=0"}, "none.zvm", nullptr},
        {{"--scale=0.001"}, "small.zvm", nullptr},
    };
    for (const auto& c : clamped) {
        std::vector<std::string> arguments{"--input=" + grid, "--output=" + Path(c.written)};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const RunResult r = Run(arguments);
        const std::string label = c.arguments.back();
        EXPECT_EQ(r.status, 0) << label << "\n" << r.err;
        EXPECT_TRUE(Exists(Path(c.written))) << label << "\n" << r.err;
        EXPECT_EQ(r.out.find("Begin decimation") != std::string::npos, c.decimation != nullptr) << label << "\n" << r.out;
    }
}

namespace {

// The names in a folder, as bytes.
std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(d))
            if (entry->d_name[0] != '.')
                names.push_back(entry->d_name);
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The faces of a converted file, read through a copy under a plain name.
std::size_t FacesOf(const std::string& file, const std::string& copy)
{
    WriteFile(copy, ReadFile(file));
    const std::unique_ptr<Zenthor::Objects::Model> model = Load(copy);
    std::remove(copy.c_str());
    return model ? FaceCount(*model) : 0;
}

} // namespace

// File names are bytes: input, output and camera file names that are not UTF-8 name their
// files exactly, in both branches and for the default output name.
TEST_F(ConverterOutputPath, NamesThatAreNotUtf8AreKeptByteForByte)
{
    const std::string input = Path("caf\xe9.obj");
    WriteFile(input, GridObj(6, 10.0)); // 72 faces
    ASSERT_TRUE(Exists(input));
    const std::string package = Path("out\xff\xfe-\xe9.zvm");
    const std::string decimated = Path("d\xe9\xc3.obj");
    const std::string cameras = Path("cam\xff.xml");
    WriteFile(cameras, "no camera document");

    RunResult r = Run({"--input=" + input, "--output=" + package});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(FacesOf(package, Path("copy.zvm")), 72u);

    r = Run({"--input=" + input, "--output=" + decimated, "--decimate=50"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_GT(FacesOf(decimated, Path("copy.obj")), 0u);

    // The camera file is read under its own name: not a camera document, a named loss.
    r = Run({"--input=" + input, "--output=" + Path("cam\xe9.zvm"), "--cameras=" + cameras});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("Lost: camera file '" + cameras + "' is not a camera document"), std::string::npos) << r.err;

    r = Run({"--input=" + input});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(FacesOf(Path("caf\xe9.zvm"), Path("copy.zvm")), 72u);

    // A package of such a name is read again as an input.
    r = Run({"--input=" + package, "--output=" + Path("again\xe9.zvm")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(FacesOf(Path("again\xe9.zvm"), Path("copy.zvm")), 72u);

    // A picture of such a name is a texture: embedded, and written out of the package again.
    WriteFile(Path("t.obj"), GridObj(2, 1.0, "m"));
    WriteFile(Path("m.mtl"), "newmtl m\nmap_Kd t\xe9x.png\n");
    WritePng(Path("plain.png"));
    WriteFile(Path("t\xe9x.png"), ReadFile(Path("plain.png")));
    std::remove(Path("plain.png").c_str());
    r = Run({"--input=" + Path("t.obj")});
    ASSERT_EQ(r.status, 0) << r.err;
    r = Run({"--input=" + Path("t.zvm"), "--output=" + Path("t-out.obj"), "--decimate=100"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(ReadFile(Path("t-out.mtl")).find("map_Kd t-out_t_x.png"), std::string::npos) << ReadFile(Path("t-out.mtl"));

    // Nothing else was made, under a name with replacement characters or otherwise.
    const std::vector<std::string> expected = {"again\xe9.zvm", "caf\xe9.obj", "caf\xe9.zvm", "cam\xe9.zvm",
                                               "cam\xff.xml", "d\xe9\xc3.obj", "m.mtl", "out\xff\xfe-\xe9.zvm",
                                               "t-out.mtl", "t-out.obj", "t-out_t_x.png", "t.obj", "t.zvm",
                                               "t\xe9x.png"};
    EXPECT_EQ(Names(folder), expected);
}
