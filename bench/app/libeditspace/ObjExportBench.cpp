// A textured OBJ written at 50% decimation through the workspace's export path (the model
// packer's export on the canvas), against Open3D's quadric decimation plus its OBJ writer on the
// same mesh. Faces from EDIT_BENCH_EXPORT_FACES (1,000,000 unless set); ratio above 1 is slower.
#include "EditBenchCanvas.h"

#include "app/libeditspace/modelpacker.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

namespace EW = Quarvel::Veskaro::EditWorkspace;

const char kOpen3dScript[] = R"(
import sys, time
import open3d as o3d
mesh = o3d.io.read_triangle_mesh(sys.argv[1])
target = len(mesh.triangles) // 2
start = time.perf_counter()
out = mesh.simplify_quadric_decimation(target)
o3d.io.write_triangle_mesh(sys.argv[2], out)
print(len(out.triangles), time.perf_counter() - start)
)";

void BM_ObjExportHalfDecimation(benchmark::State& state)
{
    if (!EditBench::StartGraphics()) {
        state.SkipWithError("graphics system did not start");
        return;
    }
    const long long faces = EditBench::SizeFromEnv("EDIT_BENCH_EXPORT_FACES", 1000000);
    const auto spec = EditBench::TexturedGrid(faces);
    QTemporaryDir folder;
    const QString input = folder.filePath(QStringLiteral("input.obj"));
    if (!folder.isValid() || !EditBench::WriteObj(spec, input)) {
        state.SkipWithError("cannot write the input mesh");
        return;
    }

    EditBench::Canvas canvas;
    if (!canvas.Start()) {
        state.SkipWithError("canvas did not start");
        return;
    }
    canvas.loadModel(spec);
    // The canvas's render loop delivers the tools' reports; a timer does it here.
    QTimer pump;
    QObject::connect(&pump, &QTimer::timeout, [&canvas] { canvas.sync(); });
    pump.start(5);

    double ours = 0;
    qint64 written = 0;
    int run = 0;
    for (auto _ : state) {
        const QString out = folder.filePath(QStringLiteral("out%1").arg(run++));
        QDir().mkpath(out);
        EW::ModelPacker packer(*canvas.view);
        packer.SetOutputModelName(QStringLiteral("bench"));
        packer.SetExportZvm(false);
        QElapsedTimer clock;
        clock.start();
        const bool ok = packer.ExportModel(out, out, 0.5);
        ours += double(clock.nsecsElapsed()) / 1e9;
        if (!ok) {
            state.SkipWithError("export failed");
            break;
        }
        written = QFileInfo(out + QStringLiteral("/bench.obj")).size();
    }
    pump.stop();
    canvas.Stop();
    if (state.iterations() == 0)
        return;
    ours /= double(state.iterations());

    const QString reply =
        EditBench::RunPython(QString::fromLatin1(kOpen3dScript), {input, folder.filePath(QStringLiteral("open3d.obj"))});
    const QStringList fields = reply.split(' ', Qt::SkipEmptyParts);
    bool parsed = fields.size() == 2;
    const double theirs = parsed ? fields[1].toDouble(&parsed) : 0;
    state.counters["faces"] = double(spec.tris.size() / 3);
    state.counters["export_s"] = ours;
    state.counters["obj_bytes"] = double(written);
    if (parsed && theirs > 0) {
        state.counters["open3d_s"] = theirs;
        state.counters["open3d_faces"] = fields[0].toDouble();
        state.counters["ratio"] = ours / theirs;
    } else {
        state.SetLabel("open3d run failed");
    }
}
BENCHMARK(BM_ObjExportHalfDecimation)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
