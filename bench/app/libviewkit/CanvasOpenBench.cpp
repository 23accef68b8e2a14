// Opening an OBJ or a binary PLY of CANVAS_OPEN_FACES faces (comma-separated, default
// 2000000; 10000000 and 20000000 add about one and two minutes) to the framed picture at 1280×800 (the first frame once the load has
// brought every cell and the camera's fit to the model has ended), the conversion to a package (the
// converter beside the program) and the package's load to that picture timed apart, against
// Open3D reading and rendering the same file
// (Debian's /usr/bin/python3: its off-screen renderer, or its GL visualizer in a hidden window
// where the build has no headless EGL). The peer's time is its read and render alone; Python's
// start-up and the import of open3d, left out of it, are counter "o3d_startup_s". f3d is
// compared only when installed.
// Run: LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s "-screen 0 1600x1200x24" bench/viewkit_canvas_open_bench
#include "CanvasBenchSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace CanvasBench;

namespace {

const int W = 1280, H = 800;

const char* const kOpen3d = R"(
import sys, time, json
t0 = time.perf_counter()
import open3d as o3d
t1 = time.perf_counter()
mesh = o3d.io.read_triangle_mesh(sys.argv[1])
mesh.compute_vertex_normals()
t2 = time.perf_counter()
w, h = int(sys.argv[2]), int(sys.argv[3])
how = "OffscreenRenderer"
try:
    import open3d.visualization.rendering as rendering
    r = rendering.OffscreenRenderer(w, h)
    m = rendering.MaterialRecord()
    m.shader = "defaultLit"
    r.scene.add_geometry("mesh", mesh, m)
    b = mesh.get_axis_aligned_bounding_box()
    r.setup_camera(60.0, b.get_center(), b.get_center() + [0, 0, 3 * max(b.get_extent())], [0, 1, 0])
    r.render_to_image()
except RuntimeError:
    how = "Visualizer"
    t2b = time.perf_counter()
    v = o3d.visualization.Visualizer()
    v.create_window(width=w, height=h, visible=False)
    v.add_geometry(mesh)
    v.poll_events()
    v.update_renderer()
    v.capture_screen_float_buffer(True)
    v.destroy_window()
    t3 = time.perf_counter()
    print(json.dumps({"faces": len(mesh.triangles), "renderer": how, "read_s": t2 - t1, "render_s": t3 - t2b}))
    sys.exit(0)
t3 = time.perf_counter()
print(json.dumps({"faces": len(mesh.triangles), "renderer": how, "read_s": t2 - t1, "render_s": t3 - t2}))
)";

// Seconds of a child process, or -1 when it fails.
double timeProcess(const QString& program, const QStringList& args, QByteArray* out = nullptr)
{
    QElapsedTimer clock;
    clock.start();
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return -1;
    if (out)
        *out = p.readAllStandardOutput();
    return clock.nsecsElapsed() / 1e9;
}

void BM_OpenToFramedPicture(benchmark::State& state)
{
    Canvas& canvas = Canvas::get();
    if (!canvas.ready()) {
        state.SkipWithError("no OpenGL 3.3 core context");
        return;
    }
    if (!canvas.show(W, H)) {
        state.SkipWithError("the canvas window was not exposed");
        return;
    }
    QTemporaryDir dir;
    const bool ply = state.range(1) == 1;
    const QString obj = dir.filePath(ply ? "field.ply" : "field.obj"), zvm = dir.filePath("field.zvm");
    if (!(ply ? writeHeightFieldPly(obj, state.range(0)) : writeHeightFieldObj(obj, state.range(0)))) {
        state.SkipWithError("cannot write the mesh");
        return;
    }
    const QString converter = QCoreApplication::applicationDirPath() + "/ZVMConverter";
    double convert = 0, load = 0, total = 0, o3dRead = 0, o3dRender = 0, o3dProcess = 0, f3d = 0;
    double cellsHalf = 0, cellsAll = 0;
    unsigned loadFrames = 0;
    QString renderer;
    for (auto _ : state) {
        // The whole open as the user meets it: the loader converts and loads, then a frame.
        QFile::remove(zvm);
        QElapsedTimer clock;
        clock.start();
        if (canvas.load(obj) != 8) {
            state.SkipWithError("the mesh file did not load");
            return;
        }
        canvas.framedFrame();
        total = clock.nsecsElapsed() / 1e9;
        // The conversion alone, then the package alone to its first frame.
        QFile::remove(zvm);
        convert = timeProcess(converter, {"--output", zvm, "--input", obj});
        if (convert < 0 || !QFileInfo(zvm).isFile()) {
            state.SkipWithError("the converter failed");
            return;
        }
        // The model of the whole open is unloaded outside the timed part.
        canvas.unload();
        const unsigned framesBefore = GetTGSCtrl(nullptr)->FramesRendered();
        clock.restart();
        if (canvas.load(zvm) != 8) {
            state.SkipWithError("the package did not load");
            return;
        }
        canvas.framedFrame();
        load = clock.nsecsElapsed() / 1e9;
        cellsHalf = canvas.secondsToCells(0.5);
        cellsAll = canvas.secondsToCells(1.0);
        loadFrames = GetTGSCtrl(nullptr)->FramesRendered() - framesBefore;
        canvas.unload();

        QByteArray report;
        o3dProcess = timeProcess("/usr/bin/python3",
                                 {"-c", QString::fromLatin1(kOpen3d), obj, QString::number(W), QString::number(H)},
                                 &report);
        if (o3dProcess < 0) {
            state.SkipWithError("Open3D failed");
            return;
        }
        const QJsonObject o = QJsonDocument::fromJson(report.trimmed().split('\n').last()).object();
        o3dRead = o.value("read_s").toDouble();
        o3dRender = o.value("render_s").toDouble();
        renderer = o.value("renderer").toString();
        const QString f3dProgram = QStandardPaths::findExecutable("f3d");
        if (!f3dProgram.isEmpty())
            f3d = timeProcess(f3dProgram, {"--output", dir.filePath("f3d.png"), "--resolution",
                                           QString("%1,%2").arg(W).arg(H), obj});
    }
    state.counters["faces"] = double(canvas.triangles() ? canvas.triangles() : state.range(0));
    state.counters["total_s"] = total;
    state.counters["convert_s"] = convert;
    state.counters["load_frame_s"] = load;
    // The package's load until half and until all of its cells are on the canvas (at some level).
    state.counters["load_half_cells_s"] = cellsHalf;
    state.counters["load_all_cells_s"] = cellsAll;
    state.counters["load_frames"] = loadFrames; // frames drawn from the package's load to its framed picture
    state.counters["o3d_read_s"] = o3dRead;
    state.counters["o3d_render_s"] = o3dRender;
    // What the peer's read and render leave out: Python's start-up, the import of open3d and the
    // process's end.
    state.counters["o3d_startup_s"] = std::max(0.0, o3dProcess - o3dRead - o3dRender);
    state.counters["ratio_total"] = o3dRead + o3dRender > 0 ? total / (o3dRead + o3dRender) : 0;
    state.counters["ratio_convert_read"] = o3dRead > 0 ? convert / o3dRead : 0;
    state.counters["ratio_load_render"] = o3dRender > 0 ? load / o3dRender : 0;
    state.counters["f3d_s"] = f3d; // 0: not installed
    state.counters["ratio_f3d"] = f3d > 0 ? total / f3d : 0;
    state.SetLabel(std::string(ply ? "PLY" : "OBJ") + ", open3d " + renderer.toStdString() +
                   (f3d > 0 ? "" : ", f3d not installed"));
}
} // namespace

// Each size as an OBJ, then as a binary PLY.
int main(int argc, char** argv)
{
    const QByteArray list = qgetenv("CANVAS_OPEN_FACES");
    const QList<QByteArray> sizes = list.isEmpty() ? QList<QByteArray>{"2000000"} : list.split(',');
    for (const QByteArray& size : sizes) {
        const long long faces = size.trimmed().toLongLong();
        if (faces > 0)
            benchmark::RegisterBenchmark("BM_OpenToFramedPicture", BM_OpenToFramedPicture)
                ->ArgsProduct({{faces}, {0, 1}})
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
