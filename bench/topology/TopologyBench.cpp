// Decimation and PLY/STL input and output of a 2-million-face mesh, side by side with Open3D
// (run through /usr/bin/python3 when it is installed). Ratios are ours / Open3D's time.
#include "topology/OpenMeshUtility.h"

#include <OpenMesh/Core/IO/MeshIO.hh>

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

using Zenthor::Topology::OpenMeshUtility;
typedef Zenthor::Topology::ZvmOMTopology Mesh;

namespace {

constexpr unsigned int kQuads = 1000; // 1000 x 1000 quads: 2,000,000 triangles

// Scratch folder for the files, removed at exit.
struct WorkDir {
    WorkDir()
    {
        char pattern[] = "/tmp/meshweave-bench-XXXXXX";
        if (::mkdtemp(pattern)) {
            path = pattern;
        }
    }
    ~WorkDir()
    {
        if (!path.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    }
    std::string path;
};

std::string workDir()
{
    static WorkDir dir;
    return dir.path;
}

// A rolling height field with a border all round.
const Mesh& inputMesh()
{
    static std::unique_ptr<Mesh> mesh = [] {
        std::unique_ptr<Mesh> m(new Mesh);
        std::vector<Mesh::VertexHandle> v;
        v.reserve((kQuads + 1) * (kQuads + 1));
        for (unsigned int y = 0; y <= kQuads; ++y) {
            for (unsigned int x = 0; x <= kQuads; ++x) {
                const float fx = float(x) / kQuads, fy = float(y) / kQuads;
                const float z = 0.05f * std::sin(fx * 12.0f) * std::cos(fy * 9.0f) + 0.02f * std::sin(fx * fy * 40.0f);
                v.push_back(m->add_vertex(Mesh::Point(fx, fy, z)));
            }
        }
        for (unsigned int y = 0; y < kQuads; ++y) {
            for (unsigned int x = 0; x < kQuads; ++x) {
                const unsigned int a = y * (kQuads + 1) + x, b = a + 1, c = a + kQuads + 2, d = a + kQuads + 1;
                m->add_face(v[a], v[b], v[c]);
                m->add_face(v[a], v[c], v[d]);
            }
        }
        return m;
    }();
    return *mesh;
}

std::string inputFile(const char* extension)
{
    const std::string path = workDir() + "/input." + extension;
    static std::map<std::string, bool> written;
    if (!written[path]) {
        Mesh copy(inputMesh());
        written[path] = OpenMeshUtility::WriteMesh(path.c_str(), &copy);
    }
    return path;
}

// Runs /usr/bin/python3 with the reference script and arguments (no shell); parses "key value" lines.
std::map<std::string, double> runReference(const std::vector<std::string>& arguments)
{
    std::map<std::string, double> values;
    if (::access("/usr/bin/python3", X_OK) != 0) {
        return values;
    }
    int fds[2];
    if (::pipe(fds) != 0) {
        return values;
    }
    const std::string script = std::string(MW_SOURCE_DIR) + "/bench/topology/open3d_reference.py";
    std::vector<std::string> args{"/usr/bin/python3", script};
    args.insert(args.end(), arguments.begin(), arguments.end());
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::close(fds[0]);
        ::close(fds[1]);
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(&a[0]);
        }
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string output;
    char buffer[512];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) {
        output.append(buffer, std::size_t(n));
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::size_t start = 0;
    while (start < output.size()) {
        const std::size_t end = output.find('\n', start);
        const std::string line = output.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::size_t space = line.find(' ');
        if (space != std::string::npos) {
            values[line.substr(0, space)] = std::atof(line.c_str() + space + 1);
        }
        start = end == std::string::npos ? output.size() : end + 1;
    }
    return values;
}

const std::map<std::string, double>& open3d()
{
    static std::map<std::string, double> values =
        runReference({"timings", inputFile("ply"), inputFile("stl"), workDir()});
    return values;
}

void compare(benchmark::State& state, const char* key, double seconds)
{
    const auto& reference = open3d();
    auto it = reference.find(key);
    if (it != reference.end() && it->second > 0) {
        state.counters["open3d_s"] = it->second;
        state.counters["ratio"] = seconds / it->second;
    } else {
        state.SetLabel("Open3D not available");
    }
}

template <typename Work>
double timeOnce(Work work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Ours and Open3D's decimation take turns: each iteration (and so each repetition) runs ours,
// then Open3D's on the same input, and the ratio is that of the run's own two times.
void BM_Decimate2MTo10Percent(benchmark::State& state)
{
    inputFile("ply"); // written outside the timing
    double seconds = 0;
    std::map<std::string, double> peer;
    std::unique_ptr<Mesh> result;
    for (auto _ : state) {
        std::unique_ptr<Mesh> mesh(new Mesh(inputMesh()));
        seconds = timeOnce([&] { benchmark::DoNotOptimize(OpenMeshUtility::DecimateMesh(mesh.get(), 0.9f, true)); });
        state.SetIterationTime(seconds);
        result = std::move(mesh);
        peer = runReference({"decimate", inputFile("ply"), workDir(), std::to_string(inputMesh().n_faces() / 10)});
    }
    state.counters["faces"] = double(OpenMeshUtility::GetFaceCount(*result));
    auto it = peer.find("decimate");
    if (it != peer.end() && it->second > 0) {
        state.counters["open3d_s"] = it->second;
        state.counters["ratio"] = seconds / it->second;
    } else {
        state.SetLabel("Open3D not available");
    }
    const std::string ours = workDir() + "/ours_decimated.ply";
    if (OpenMeshUtility::WriteMesh(ours.c_str(), result.get()) && peer.count("decimate")) {
        const auto mine = runReference({"hausdorff", inputFile("ply"), ours});
        const auto theirs = runReference({"hausdorff", inputFile("ply"), workDir() + "/open3d_decimated.ply"});
        if (mine.count("hausdorff")) state.counters["hausdorff_ours"] = mine.at("hausdorff");
        if (theirs.count("hausdorff")) state.counters["hausdorff_open3d"] = theirs.at("hausdorff");
        if (peer.count("decimated_faces")) state.counters["open3d_faces"] = peer.at("decimated_faces");
    }
}

// Writes the input mesh to work/ours_out.<extension>; the format follows the extension.
void writeBench(benchmark::State& state, const char* extension, const char* label)
{
    const std::string path = workDir() + "/ours_out." + extension;
    Mesh mesh(inputMesh());
    double seconds = 0;
    for (auto _ : state) {
        seconds = timeOnce([&] { benchmark::DoNotOptimize(OpenMeshUtility::WriteMesh(path.c_str(), &mesh)); });
        state.SetIterationTime(seconds);
    }
    compare(state, label, seconds);
}

void readBench(benchmark::State& state, const char* extension, const char* label)
{
    const std::string path = inputFile(extension);
    double seconds = 0;
    for (auto _ : state) {
        std::unique_ptr<Mesh> mesh;
        seconds = timeOnce([&] { mesh.reset(OpenMeshUtility::ReadMesh(path.c_str())); });
        state.SetIterationTime(seconds);
        if (!mesh) state.SkipWithError("read failed");
    }
    compare(state, label, seconds);
}

// The input mesh as a text PLY, read by the half-edge mesh read.
void BM_ReadPlyText(benchmark::State& state)
{
    const std::string path = workDir() + "/input_text.ply";
    if (!OpenMesh::IO::write_mesh(inputMesh(), path)) {
        state.SkipWithError("write failed");
        return;
    }
    for (auto _ : state) {
        std::unique_ptr<Mesh> mesh;
        state.SetIterationTime(timeOnce([&] { mesh.reset(OpenMeshUtility::ReadMesh(path.c_str())); }));
        if (!mesh) state.SkipWithError("read failed");
    }
}

void BM_WritePlyBinary(benchmark::State& state) { writeBench(state, "ply", "write_ply"); }
void BM_ReadPlyBinary(benchmark::State& state) { readBench(state, "ply", "read_ply"); }
void BM_WriteStl(benchmark::State& state) { writeBench(state, "stl", "write_stl"); }
void BM_ReadStl(benchmark::State& state) { readBench(state, "stl", "read_stl"); }

} // namespace

BENCHMARK(BM_Decimate2MTo10Percent)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_WritePlyBinary)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPlyBinary)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPlyText)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteStl)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadStl)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
