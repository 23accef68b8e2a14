// Files shortened while a reader maps them (a copy or download still running): the reader
// reads zeros past the new end instead of dying of SIGBUS, and fails with its message.

#include "TestFiles.h"

#include "io/exchange/ExchangeCommon.h"
#include "topology/MappedFile.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <zip.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/inotify.h>
#include <poll.h>
#include <unistd.h>

using namespace ExchangeTest;
using namespace Zenthor;

namespace {

std::string CutTestPages(size_t count) {
    const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    return std::string(count * page, 'p');
}

// Cuts the file to `keep` bytes once a reader has opened it (inotify, no timing): Wait() returns
// after the cut, whenever the reader got to it.
class CutTestShortener {
public:
    CutTestShortener(const std::string& path, off_t keep) {
        fd_ = ::inotify_init1(IN_CLOEXEC);
        ready_ = fd_ >= 0 && ::inotify_add_watch(fd_, path.c_str(), IN_OPEN) >= 0;
        if (!ready_) return;
        thread_ = std::thread([this, path, keep] {
            char events[4096];
            // A reader that never opens the file would leave the test waiting: a minute is
            // far past any open, not a bound on the read.
            pollfd p = {fd_, POLLIN, 0};
            if (::poll(&p, 1, 60000) > 0 && ::read(fd_, events, sizeof events) > 0)
                cut_ = ::truncate(path.c_str(), keep) == 0;
        });
    }
    ~CutTestShortener() {
        Wait();
        if (fd_ >= 0) ::close(fd_);
    }
    bool ready() const { return ready_; }
    void Wait() {
        if (thread_.joinable()) thread_.join();
    }
    bool cut() const { return cut_; }

private:
    int fd_ = -1;
    bool ready_ = false;
    std::atomic<bool> cut_{false};
    std::thread thread_;
};

#ifdef MW_TEST_AIDS
// Cuts the file to a given length at the moment a loader has mapped it, before it reads a byte.
struct CutOnceMapped {
    static std::string& Path() {
        static std::string path;
        return path;
    }
    static std::atomic<off_t>& Keep() {
        static std::atomic<off_t> keep{0};
        return keep;
    }
    static std::atomic<int>& Cuts() {
        static std::atomic<int> cuts{0};
        return cuts;
    }
    static void Hook(const std::wstring& path) {
        if (QString::fromStdWString(path).toStdString() != Path()) return;
        if (::truncate(Path().c_str(), Keep().load()) == 0) ++Cuts();
    }
    CutOnceMapped(const std::string& path, off_t keep) {
        Path() = path;
        Keep() = keep;
        Cuts() = 0;
        IO::SetMappedForLoadHook(&CutOnceMapped::Hook);
    }
    ~CutOnceMapped() { IO::SetMappedForLoadHook(nullptr); }
    int cuts() const { return Cuts().load(); }
};
#endif

std::string CutTestObj(int n) {
    std::ostringstream s;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) s << "v " << i << " " << j << " 0.000001\n";
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int a = j * (n + 1) + i + 1;
            s << "f " << a << " " << a + 1 << " " << a + n + 2 << "\nf " << a << " " << a + n + 2 << " " << a + n + 1 << "\n";
        }
    return s.str();
}

std::string CutTestStl(uint32_t facets) {
    std::string s(80, 'h');
    s.append(reinterpret_cast<const char*>(&facets), 4);
    for (uint32_t f = 0; f < facets; ++f) {
        const float data[12] = {0, 0, 1, float(f), 0, 0, float(f) + 1, 0, 0, float(f), 1, 0};
        s.append(reinterpret_cast<const char*>(data), sizeof data);
        s.append(2, '\0');
    }
    return s;
}

std::string CutTestPly(uint32_t faces) {
    const uint32_t vertices = faces + 2;
    std::string s = "ply\nformat binary_little_endian 1.0\nelement vertex " + std::to_string(vertices) +
                    "\nproperty float x\nproperty float y\nproperty float z\nelement face " + std::to_string(faces) +
                    "\nproperty list uchar int vertex_indices\nend_header\n";
    for (uint32_t v = 0; v < vertices; ++v) {
        const float p[3] = {float(v / 2), float(v % 2), 0};
        s.append(reinterpret_cast<const char*>(p), 12);
    }
    for (uint32_t f = 0; f < faces; ++f) {
        const unsigned char three = 3;
        const int32_t idx[3] = {int32_t(f), int32_t(f + 1), int32_t(f + 2)};
        s.append(reinterpret_cast<const char*>(&three), 1);
        s.append(reinterpret_cast<const char*>(idx), 12);
    }
    return s;
}

// A scene file of one mesh of n x n quads.
std::string CutTestWbx(const std::string& zipPath, int n) {
    std::ostringstream scene;
    scene << "<wbxscene version=\"1.0.0\" name=\"s\"><globals unitScale=\"1\" unitMultiplier=\"1\" up=\"1\" "
             "front=\"2\" coord=\"1\"/><attributes><mesh id=\"5\" name=\"q\"><points>";
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) scene << i << " " << j << " 0 1 ";
    scene << "</points><polygonStarts>";
    for (int f = 0; f < n * n; ++f) scene << 4 * f << " ";
    scene << "</polygonStarts><polygonVertices>";
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int a = j * (n + 1) + i;
            scene << a << " " << a + 1 << " " << a + n + 2 << " " << a + n + 1 << " ";
        }
    scene << "</polygonVertices></mesh></attributes><node name=\"RootNode\"><node name=\"n\"><attributeRef ref=\"5\"/>"
             "</node></node></wbxscene>";
    const std::string text = scene.str();
    std::remove(zipPath.c_str());
    zipFile zip = zipOpen64(zipPath.c_str(), APPEND_STATUS_CREATE);
    if (!zip) return {};
    zip_fileinfo info{};
    // Stored, not deflated: the archive is as large as the scene.
    zipOpenNewFileInZip64(zip, "scene.xml", &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0);
    zipWriteInFileInZip(zip, text.data(), static_cast<unsigned>(text.size()));
    zipCloseFileInZip(zip);
    zipClose(zip, nullptr);
    std::ifstream in(zipPath, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

// A mapping made at construction and one opened later: a page cut from the file reads as zeros and
// the cut is reported, before and after the mapping is given back; a whole file reports none.
TEST(ShortenedFile, MappingsReadZerosPastTheNewEndAndSayTheFileWasCut) {
    QTemporaryDir dir;
    const std::string path = Write(dir.filePath("f.bin").toStdString(), CutTestPages(4));
    const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    {
        const Topology::MappedFile file(path);
        ASSERT_TRUE(file.data());
        EXPECT_EQ(file.data()[3 * page], 'p');
        EXPECT_FALSE(file.cut());
        ASSERT_EQ(::truncate(path.c_str(), off_t(page)), 0);
        EXPECT_EQ(file.data()[0], 'p');
        EXPECT_EQ(file.data()[2 * page + 5], 0);
        EXPECT_EQ(file.data()[3 * page + 7], 0);
        EXPECT_TRUE(file.cut());
    }
    Write(path, CutTestPages(4));
    IO::MappedFile mapped;
    ASSERT_TRUE(mapped.open(path));
    EXPECT_FALSE(mapped.cut());
    ASSERT_EQ(::truncate(path.c_str(), off_t(2 * page)), 0);
    EXPECT_EQ(mapped.data()[page], 'p');
    EXPECT_EQ(mapped.data()[3 * page], 0);
    mapped.close();
    EXPECT_TRUE(mapped.cut());
    // A fresh mapping of what is left is whole.
    ASSERT_TRUE(mapped.open(path));
    EXPECT_EQ(mapped.size(), 2 * page);
    EXPECT_FALSE(mapped.cut());
    mapped.close();
}

// The OBJ, STL and PLY readers with a writer thread cutting the file while they read it:
// each load ends in a model or in a failure with its message, never in a signal.
TEST(ShortenedFile, ReadersFailWithAMessageWhenTheFileIsCutDuringTheRead) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        std::string bytes;
        size_t faces;
        bool counted;  // the header counts the faces: a shorter file is no file of this kind
    };
    // A text PLY goes through the half-edge reader, which reads with streams.
    std::string textPly = "ply\nformat ascii 1.0\nelement vertex 40002\nproperty float x\nproperty float y\n"
                          "property float z\nelement face 40000\nproperty list uchar int vertex_indices\nend_header\n";
    for (int v = 0; v < 40002; ++v) textPly += std::to_string(v / 2) + " " + std::to_string(v % 2) + " 0\n";
    for (int f = 0; f < 40000; ++f)
        textPly += "3 " + std::to_string(f) + " " + std::to_string(f + 1) + " " + std::to_string(f + 2) + "\n";
    const Case cases[] = {{"cut.obj", CutTestObj(400), 320000, false},
                          {"cut.stl", CutTestStl(200000), 200000, false},
                          {"cut.ply", CutTestPly(200000), 200000, true},
                          {"text.ply", textPly, 40000, true}};
    for (const Case& c : cases) {
        const std::string path = dir.filePath(c.name).toStdString();
        for (const double keep : {0.0, 0.3, 0.9}) {
            for (int trial = 0; trial < 3; ++trial) {
                SCOPED_TRACE(std::string(c.name) + " kept " + std::to_string(keep));
                Write(path, c.bytes);
                CutTestShortener shortener(path, off_t(double(c.bytes.size()) * keep));
                ASSERT_TRUE(shortener.ready());
                const ExchangeTest::Loaded loaded = ExchangeTest::Load(path);
                shortener.Wait();
                EXPECT_TRUE(shortener.cut());
                if (!loaded.model) {
                    EXPECT_FALSE(loaded.failure.empty());
                    EXPECT_NE(loaded.status, IO::InProgress);
                } else {
                    // Cut before it was read: what was left is read as a whole, shorter file;
                    // cut after: the whole file.
                    if (c.counted) EXPECT_EQ(loaded.faces(), c.faces);
                    else EXPECT_LE(loaded.faces(), c.faces);
                }
            }
        }
    }
}

#ifdef MW_TEST_AIDS
// The mapped readers with the file cut after it was mapped and before a byte of it was read:
// each ends in its failure and says the file was shortened, never in a model of zeros.
TEST(ShortenedFile, MappedReadersSayTheFileWasShortenedWhileItWasRead) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {{"cut.obj", CutTestObj(200)}, {"cut.stl", CutTestStl(50000)}};
    for (const Case& c : cases) {
        const std::string path = dir.filePath(c.name).toStdString();
        {
            const ExchangeTest::Loaded whole = ExchangeTest::Load(Write(path, c.bytes));
            ASSERT_TRUE(whole.model) << whole.failure;
        }
        for (const double keep : {0.0, 0.3, 0.9}) {
            SCOPED_TRACE(std::string(c.name) + " kept " + std::to_string(keep));
            Write(path, c.bytes);
            CutOnceMapped cutter(path, off_t(double(c.bytes.size()) * keep));
            const ExchangeTest::Loaded loaded = ExchangeTest::Load(path);
            ASSERT_EQ(cutter.cuts(), 1);
            EXPECT_FALSE(loaded.model);
            EXPECT_NE(loaded.failure.find("the file was shortened while it was read"), std::string::npos)
                << "the reader's failure: " << loaded.failure;
            EXPECT_NE(loaded.status, IO::InProgress);
        }
    }
}
#endif

// A scene file cut while it is read (it is read through the zip reader, not mapped) ends in
// the reader's failure with the message that says so, never in a model of what was left; one
// cut before the reader first looked at it is read as a whole, damaged archive.
TEST(ShortenedFile, WbxReaderSaysTheFileWasShortenedWhileItWasRead) {
#ifndef MW_TEST_AIDS
    GTEST_SKIP() << "cutting the file at a known point needs the testing aids (MW_TEST_AIDS)";
#else
    QTemporaryDir dir;
    const std::string bytes = CutTestWbx(dir.filePath("z.zip").toStdString(), 150);
    ASSERT_GT(bytes.size(), 100000u);
    const std::string path = dir.filePath("cut.wbx").toStdString();
    {
        const ExchangeTest::Loaded whole = ExchangeTest::Load(Write(path, bytes));
        ASSERT_TRUE(whole.model) << whole.failure;
        EXPECT_EQ(whole.faces(), 2u * 150 * 150);
    }
    for (const double keep : {0.0, 0.3, 0.9, 0.99999}) {
        SCOPED_TRACE("kept " + std::to_string(keep));
        Write(path, bytes);
        const off_t length = off_t(double(bytes.size()) * keep);
        {
            // Cut once its size at the start is taken, before the archive is read.
            CutOnceMapped cutter(path, length);
            const ExchangeTest::Loaded loaded = ExchangeTest::Load(path);
            ASSERT_EQ(cutter.cuts(), 1);
            EXPECT_FALSE(loaded.model);
            EXPECT_NE(loaded.failure.find("the file was shortened while it was read"), std::string::npos)
                << "the reader's failure: " << loaded.failure;
            EXPECT_EQ(loaded.status, IO::Corrupted);
        }
        if (length == 0) continue;
        // Cut before the load: no cut to tell of, only a damaged archive.
        Write(path, bytes);
        ASSERT_EQ(::truncate(path.c_str(), length), 0);
        const ExchangeTest::Loaded damaged = ExchangeTest::Load(path);
        EXPECT_FALSE(damaged.model);
        EXPECT_EQ(damaged.failure.find("the file was shortened while it was read"), std::string::npos)
            << "the reader's failure: " << damaged.failure;
        EXPECT_NE(damaged.failure.find("not a scene archive"), std::string::npos)
            << "the reader's failure: " << damaged.failure;
        EXPECT_NE(damaged.status, IO::InProgress);
    }
#endif
}
