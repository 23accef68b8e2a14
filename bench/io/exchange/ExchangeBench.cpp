// Loading a 2-million-face mesh from OBJ, binary STL and binary PLY into the data model,
// side by side with Open3D's read_triangle_mesh on the same files (run through
// /usr/bin/python3 when it is installed). The ratio counter is our time / Open3D's.

#include "io/package/MeshIOService.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace Zenthor;

namespace {

// A 1001 x 1001 grid of vertices: 2,000,000 triangles.
constexpr int kSide = 1001;

// Scratch folder for the files (about 200 MB), removed at exit.
const std::string& WorkDir() {
    static QTemporaryDir made(QStringLiteral("/tmp/exchange_bench_XXXXXX"));
    static std::string dir = made.isValid() ? made.path().toStdString() : std::string("/tmp");
    return dir;
}

float Height(int x, int y) { return 0.1f * std::sin(x * 0.05f) * std::cos(y * 0.07f); }

void WriteObj(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fprintf(f, "# grid\n");
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) std::fprintf(f, "v %.6f %.6f %.6f\n", x * 0.01, y * 0.01, Height(x, y));
    for (int y = 0; y + 1 < kSide; ++y)
        for (int x = 0; x + 1 < kSide; ++x) {
            const int a = y * kSide + x + 1;
            std::fprintf(f, "f %d %d %d\nf %d %d %d\n", a, a + 1, a + kSide + 1, a, a + kSide + 1, a + kSide);
        }
    std::fclose(f);
}

template <typename Visit>
void ForEachTriangle(Visit visit) {
    for (int y = 0; y + 1 < kSide; ++y)
        for (int x = 0; x + 1 < kSide; ++x) {
            const int a = y * kSide + x;
            visit(a, a + 1, a + kSide + 1);
            visit(a, a + kSide + 1, a + kSide);
        }
}

void WriteStl(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    char head[80] = "binary grid";
    std::fwrite(head, 1, 80, f);
    const uint32_t count = 2u * (kSide - 1) * (kSide - 1);
    std::fwrite(&count, 4, 1, f);
    ForEachTriangle([&](int a, int b, int c) {
        float record[12] = {0, 0, 1};
        int corners[3] = {a, b, c};
        for (int k = 0; k < 3; ++k) {
            const int x = corners[k] % kSide, y = corners[k] / kSide;
            record[3 + 3 * k] = x * 0.01f;
            record[4 + 3 * k] = y * 0.01f;
            record[5 + 3 * k] = Height(x, y);
        }
        const uint16_t attribute = 0;
        std::fwrite(record, 4, 12, f);
        std::fwrite(&attribute, 2, 1, f);
    });
    std::fclose(f);
}

void WritePly(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fprintf(f,
                 "ply\nformat binary_little_endian 1.0\nelement vertex %d\nproperty float x\nproperty float y\n"
                 "property float z\nelement face %d\nproperty list uchar int vertex_indices\nend_header\n",
                 kSide * kSide, 2 * (kSide - 1) * (kSide - 1));
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const float p[3] = {x * 0.01f, y * 0.01f, Height(x, y)};
            std::fwrite(p, 4, 3, f);
        }
    ForEachTriangle([&](int a, int b, int c) {
        const unsigned char three = 3;
        const int corners[3] = {a, b, c};
        std::fwrite(&three, 1, 1, f);
        std::fwrite(corners, 4, 3, f);
    });
    std::fclose(f);
}

const std::string& InputFile(const std::string& extension) {
    static std::map<std::string, std::string> files;
    auto it = files.find(extension);
    if (it != files.end()) return it->second;
    const std::string path = WorkDir() + "/grid." + extension;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (extension == "obj") WriteObj(path);
        if (extension == "stl") WriteStl(path);
        if (extension == "ply") WritePly(path);
    }
    return files[extension] = path;
}

// Runs /usr/bin/python3 with the reference script (no shell); parses "key value" lines.
std::map<std::string, double> RunReference() {
    std::map<std::string, double> values;
    if (::access("/usr/bin/python3", X_OK) != 0) return values;
    int fds[2];
    if (::pipe(fds) != 0) return values;
    std::vector<std::string> args{"/usr/bin/python3", std::string(MW_SOURCE_DIR) + "/bench/io/exchange/open3d_reference.py",
                                  InputFile("obj"), InputFile("stl"), InputFile("ply")};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::close(fds[0]);
        ::close(fds[1]);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string output;
    char buffer[512];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    size_t start = 0;
    while (start < output.size()) {
        const size_t end = output.find('\n', start);
        const std::string line = output.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const size_t space = line.find(' ');
        if (space != std::string::npos) values[line.substr(0, space)] = std::atof(line.c_str() + space + 1);
        start = end == std::string::npos ? output.size() : end + 1;
    }
    return values;
}

const std::map<std::string, double>& Open3d() {
    static std::map<std::string, double> values = RunReference();
    return values;
}

// Whole load as the service does it: the model, then every group.
size_t LoadAll(const std::string& path) {
    const std::wstring wide = QString::fromStdString(path).toStdWString();
    IO::IFileLoader* registered = IO::GetMeshIOService()->FindLoaderForFile(wide);
    if (!registered) return 0;
    IO::LoadReport report;
    std::unique_ptr<IO::IFileLoader> own = registered->NewLoad(report);
    IO::IFileLoader* loader = own ? own.get() : registered;
    IO::MeshStatus status = IO::InProgress;
    std::unique_ptr<Objects::Model> model(loader->LoadStream(wide, status));
    size_t faces = 0;
    if (model) {
        while (!loader->EndOfStream()) {
            std::unique_ptr<Objects::Group> group(loader->ReadGroup());
            if (auto* node = dynamic_cast<Objects::Node*>(group.get())) faces += node->mesh.indicesSize() / 3;
        }
    }
    loader->UnloadStream();
    return faces;
}

void BM_Load(benchmark::State& state, const char* extension) {
    const std::string& path = InputFile(extension);
    Open3d();  // the reference runs first, outside the timing
    double best = 1e300;
    size_t faces = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        faces = LoadAll(path);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        best = std::min(best, seconds);
    }
    state.counters["faces"] = static_cast<double>(faces);
    const auto& reference = Open3d();
    auto it = reference.find(std::string("read_") + extension);
    if (it != reference.end() && it->second > 0) {
        state.counters["open3d_s"] = it->second;
        // Best of three on both sides.
        state.counters["ours_s"] = best;
        state.counters["peer_s"] = it->second;
        state.counters["ratio"] = best / it->second;  // below 1: faster than Open3D
        auto f = reference.find(std::string("faces_") + extension);
        if (f != reference.end()) state.counters["open3d_faces"] = f->second;
    } else {
        state.SetLabel("Open3D not available");
    }
}

}  // namespace

BENCHMARK_CAPTURE(BM_Load, obj, "obj")->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Load, stl, "stl")->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Load, ply, "ply")->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
