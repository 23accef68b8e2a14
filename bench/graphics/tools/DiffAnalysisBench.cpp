// Difference analysis of a 1M-vertex model against a 1M-face reference file: the whole run
// (reference load, hierarchy, distances, colours) and a recomputation of the distances alone.
// Open3D's compute_point_cloud_distance on the same vertices against a dense sample of the
// reference is run once through /usr/bin/python3 when present; its time is a counter.
#include "graphics/system/TGSController.h"
#include "graphics/system/Utils/ModelConversion.h"
#include "graphics/system/ZVMRenderNode.h"
#include "graphics/tools/ZvmDiffAnalysisTool.h"
#include "objects/Model.h"
#include "tests/graphics/tools/SceneViewport.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "tests/TestProcess.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Zenthor::Graphics;
using KVX::Objects::AutoPtr;
using Zenthor::Objects::Vector3;

namespace {

const int kModelSide = 1000;    // 1000 x 1000 vertices
const int kReferenceSide = 708; // 2 x 707^2 = about 1M faces
const int kSamples = 4000000;   // Open3D's sample of the reference

float height(float x, float y, float phase) { return 0.3f * std::sin(1.7f * x + phase) * std::cos(1.3f * y); }

struct Setup {
    QTemporaryDir dir;
    std::unique_ptr<TGSController> tgs;
    std::unique_ptr<ToolsTest::SceneViewport> viewport;
    AutoPtr<KVX::Graphics::ZVMRenderNode> model;
    std::string reference, vertices;

    Setup()
    {
        static int argc = 1;
        static char name[] = "bench";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
        tgs.reset(new TGSController);
        tgs->configController()->VirtualDevice(L"Null");
        tgs->Initialize();
        viewport.reset(new ToolsTest::SceneViewport);

        // The model: a waving sheet over [0, 8]^2 on a base 1 deep, its normals upwards-ish.
        Zenthor::Objects::Model source;
        auto* node = new Zenthor::Objects::Node(Zenthor::Objects::MeshIndexType32, 15);
        node->name = Zenthor::Objects::ZvmBasicString<wchar_t>(L"grey");
        std::ofstream points(dir.filePath("vertices.xyz").toStdString());
        for (int j = 0; j < kModelSide; ++j)
            for (int i = 0; i < kModelSide; ++i) {
                const float x = 8.0f * i / (kModelSide - 1), y = 8.0f * j / (kModelSide - 1);
                const Vector3<float> p(x, y, 1.0f + height(x, y, 0.0f));
                node->mesh.pushBackPosition(p);
                points << p.x << ' ' << p.y << ' ' << p.z << '\n';
            }
        for (int j = 0; j + 1 < kModelSide; ++j)
            for (int i = 0; i + 1 < kModelSide; ++i) {
                const unsigned a = unsigned(j * kModelSide + i), b = a + 1, c = a + kModelSide, d = c + 1;
                for (unsigned k : {a, b, d, a, d, c})
                    node->mesh.pushBackIndex(k);
            }
        node->mesh.calculate_normals();
        source.groups.push_back(node);
        Zenthor::Objects::RawMaterial grey;
        grey.materialName(L"grey");
        source.materials.push_back(grey);
        source.extents = node->mesh.getBoundindBox(true);
        model = Utils::ZvmRenderNodeFromModel(&source, nullptr);
        viewport->scene->addSceneItem(model.get(), Models);
        viewport->scene->syncChanges();
        vertices = dir.filePath("vertices.xyz").toStdString();

        // The reference: the same sheet shifted in phase, as an OBJ file.
        reference = dir.filePath("reference.obj").toStdString();
        std::ofstream obj(reference);
        for (int j = 0; j < kReferenceSide; ++j)
            for (int i = 0; i < kReferenceSide; ++i) {
                const float x = 8.0f * i / (kReferenceSide - 1), y = 8.0f * j / (kReferenceSide - 1);
                obj << "v " << x << ' ' << y << ' ' << 1.0f + height(x, y, 0.2f) << '\n';
            }
        for (int j = 0; j + 1 < kReferenceSide; ++j)
            for (int i = 0; i + 1 < kReferenceSide; ++i) {
                const int a = j * kReferenceSide + i + 1, b = a + 1, c = a + kReferenceSide, d = c + 1;
                obj << "f " << a << ' ' << b << ' ' << d << "\nf " << a << ' ' << d << ' ' << c << '\n';
            }
    }
};

Setup& setup()
{
    static Setup s;
    return s;
}

// "key value" lines of the Open3D script, run without a shell; empty when it cannot run.
std::map<std::string, double> open3dTimes()
{
    std::map<std::string, double> values;
    if (::access("/usr/bin/python3", X_OK) != 0)
        return values;
    std::vector<std::string> args{"/usr/bin/python3", std::string(MW_SOURCE_DIR) + "/bench/graphics/tools/open3d_diff.py",
                                  setup().vertices, setup().reference, std::to_string(kSamples)};
    std::string output;
    TestTools::capture(args, output);
    return TestTools::keyValues(output);
}

void addOpen3d(benchmark::State& state)
{
    static const std::map<std::string, double> reference = open3dTimes();
    auto it = reference.find("distance_s");
    if (it == reference.end()) {
        state.SetLabel("Open3D not available");
        return;
    }
    state.counters["open3d_distance_s"] = it->second;
    state.counters["open3d_sample_s"] = reference.at("sample_s");
}

void BM_DiffAnalysisWholeRun(benchmark::State& state)
{
    Setup& s = setup();
    const std::wstring path = QString::fromStdString(s.reference).toStdWString();
    long missing = 0;
    for (auto _ : state) {
        ZvmDiffAnalysisTool tool(s.viewport.get(), Models);
        tool.Asyn(false);
        tool.StartOperation();
        tool.Range(0.5); // the sheets part by up to about 0.1
        tool.ReferenceModel(path.c_str());
        tool.DoOperation();
        if (tool.OperationStatus() != StatusOk)
            state.SkipWithError("the run failed");
        missing = tool.MissingRays();
        tool.EndOperation();
    }
    state.counters["vertices"] = double(kModelSide) * kModelSide;
    state.counters["missing_rays"] = double(missing);
    addOpen3d(state);
}
BENCHMARK(BM_DiffAnalysisWholeRun)->Unit(benchmark::kMillisecond)->Iterations(3);

// Distances again after the range grows past the search distance (hierarchy and copy kept).
void BM_DiffAnalysisDistancesOnly(benchmark::State& state)
{
    Setup& s = setup();
    const std::wstring path = QString::fromStdString(s.reference).toStdWString();
    ZvmDiffAnalysisTool tool(s.viewport.get(), Models);
    tool.Asyn(false);
    tool.StartOperation();
    tool.Range(0.5);
    tool.ReferenceModel(path.c_str());
    tool.DoOperation();
    for (auto _ : state) {
        tool.Range(tool.SearchDistance() + 0.001);
        tool.DoOperation();
        if (tool.OperationStatus() != StatusOk)
            state.SkipWithError("the run failed");
    }
    tool.EndOperation();
    state.counters["vertices_per_s"] =
        benchmark::Counter(double(kModelSide) * kModelSide, benchmark::Counter::kIsIterationInvariantRate);
    addOpen3d(state);
}
BENCHMARK(BM_DiffAnalysisDistancesOnly)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
