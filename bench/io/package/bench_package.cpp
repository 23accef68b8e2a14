// Streamed load and write of a 2-million-face package of 200 nodes, beside unzip -p and zip -0
// on the same entries. Run by hand: build/bench/bench_package.
#include "io/package/MeshIOService.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <sys/resource.h>

using namespace Zenthor::IO;
using namespace Zenthor::Objects;

namespace {

const int kNodes = 200;
const int kFacesPerNode = 10000; // 2 million faces in all

Model* MakeModel()
{
    Model* model = new Model();
    model->nodeCount = kNodes;
    for (int n = 0; n < kNodes; ++n) {
        Node* node = new Node(ZVUUID(), MeshIndexType32, 15);
        const int side = 71; // 71 x 71 grid: 5041 vertices, 9800 faces, topped up below
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                node->mesh.pushBackPosition(Vector3<float>(float(x), float(y), float(n)));
                node->mesh.pushBackNormal(Vector3<float>(0, 0, 1));
            }
        int faces = 0;
        for (int y = 0; y + 1 < side && faces < kFacesPerNode; ++y)
            for (int x = 0; x + 1 < side && faces < kFacesPerNode; ++x) {
                const unsigned a = unsigned(y * side + x), b = a + 1, c = a + unsigned(side), d = c + 1;
                for (unsigned i : {a, b, c, b, d, c})
                    node->mesh.pushBackIndex(i);
                faces += 2;
            }
        while (faces++ < kFacesPerNode)
            for (unsigned i : {0u, 1u, 2u})
                node->mesh.pushBackIndex(i);
        node->bounds = Box<double>(Vector3<double>(0, 0, n), Vector3<double>(side, side, n));
        model->groups.push_back(node);
    }
    return model;
}

struct Fixture {
    QTemporaryDir dir{QDir(QStringLiteral(MW_BINARY_DIR)).filePath(QStringLiteral("bench-package-XXXXXX"))};
    std::wstring package = dir.filePath(QStringLiteral("big.zvm")).toStdWString();
    std::unique_ptr<Model> model{MakeModel()};
    Fixture() { GetMeshIOService()->WriteMeshSynchronously(package, model.get()); }
};

Fixture& Shared()
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static Fixture fixture;
    return fixture;
}

class Drain : public MeshStreamingHandler {
public:
    void ModelLoaded(Model* model) override { delete model; }
    void NodeLoaded(Group* group) override { delete group; ++groups; }
    void Finished(MeshStatus status) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        result = status;
        done = true;
        signal.notify_all();
    }
    void Cancel() override {}
    bool IsToBeCancelled() const override { return false; }
    void Wait()
    {
        std::unique_lock<std::mutex> lock(mutex);
        signal.wait(lock, [&] { return done; });
    }
    int groups = 0;
    MeshStatus result = InProgress;
    bool done = false;
    std::mutex mutex;
    std::condition_variable signal;
};

long PeakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_StreamLoad(benchmark::State& state)
{
    Fixture& fixture = Shared();
    const long before = PeakRssKb();
    for (auto _ : state) {
        Drain handler;
        GetMeshIOService()->LoadMeshWithStreamingHandler(fixture.package, &handler);
        handler.Wait();
        QCoreApplication::processEvents();
        if (handler.result != Loaded || handler.groups != kNodes)
            state.SkipWithError("load failed");
    }
    state.counters["peak_rss_growth_MB"] = double(PeakRssKb() - before) / 1024.0;
}
BENCHMARK(BM_StreamLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UnzipMeshEntries(benchmark::State& state)
{
    Fixture& fixture = Shared();
    const std::string command = "unzip -p '" + QString::fromStdWString(fixture.package).toStdString() + "' 'mesh/*' > /dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("unzip failed");
}
BENCHMARK(BM_UnzipMeshEntries)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Write(benchmark::State& state)
{
    Fixture& fixture = Shared();
    const std::wstring target = fixture.dir.filePath(QStringLiteral("written.zvm")).toStdWString();
    for (auto _ : state)
        if (!GetMeshIOService()->WriteMeshSynchronously(target, fixture.model.get()))
            state.SkipWithError("write failed");
}
BENCHMARK(BM_Write)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ZipStoreSameEntries(benchmark::State& state)
{
    Fixture& fixture = Shared();
    const std::string folder = fixture.dir.filePath(QStringLiteral("entries")).toStdString();
    const std::string unpack = "mkdir -p '" + folder + "' && cd '" + folder + "' && unzip -oq '"
                               + QString::fromStdWString(fixture.package).toStdString() + "'";
    if (std::system(unpack.c_str()) != 0) {
        state.SkipWithError("unzip failed");
        return;
    }
    const std::string command = "cd '" + folder + "' && rm -f ../stored.zip && zip -0 -qr ../stored.zip .";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("zip failed");
}
BENCHMARK(BM_ZipStoreSameEntries)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
