// Frames per second of a scripted orbit drag through the canvas (mouse events to the view's
// state, its orbit tool and a render of the frame), against a bare GL 3.3 loop
// drawing the same full-resolution model buffers with a minimal lit program at equal quality:
// the camera of each canvas frame replayed (its view and projection) and the canvas's samples a
// pixel. Two views of each size: edge-on (the height field as the canvas frames it after a load)
// and face-on filling the canvas. Sizes in triangles: CANVAS_ORBIT_TRIANGLES (comma-separated,
// default 1000000,5000000). The canvas draws the levels of detail it chooses (coarser ones while
// the camera moves; counter "drawn_triangles" a frame), the bare loop every cell at full
// resolution. Ends with the ratio of the two times a frame (canvas / bare) at each size and view.
// CANVAS_ORBIT_MODEL=sphere orbits a unit sphere instead, framed as the canvas frames it after a
// load (one view). At the end of each canvas run the canvas draws its last camera once at the
// levels it chose and once with every cell at full resolution: both pictures, and the bare loop's
// of the same camera, are saved as PNG in CANVAS_ORBIT_PICTURES (default orbit-pictures beside the
// program), with the triangles of each frame, the full-resolution frame rate and the share of
// pixels where the two canvas pictures differ (counters full_triangles, full_fps, differ_percent).
// Generating a 20M-triangle sphere and converting it takes minutes (CANVAS_ORBIT_KEEP=<folder>
// keeps the package for the next run). The canvas's size: CANVAS_ORBIT_SIZE=<width>x<height>
// (default 1024x768). With the pictures come the pixels the model covers at the chosen levels
// (those that differ from a frame without it) and the triangles a covered pixel, and for each
// level chosen its cells, their error in pixels, triangles and covered pixels (the projected
// area of their triangles facing the eye).
// Run: LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s "-screen 0 1280x1024x24" bench/viewkit_canvas_orbit_bench
// (a screen larger than the canvas: "-screen 0 1920x1200x24" for 1600x1000).
#include "CanvasBenchSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include <time.h>

#include <QDir>
#include <QImage>
#include <QOpenGLFunctions_3_3_Core>
#include <QFileInfo>
#include <QTemporaryDir>

#include "graphics/system/RenderSettingController.h"
#include "platform/kvx/devices/GLCoreDevice.h"
#include "platform/kvx/graphics/SceneRenderer.h"

using namespace CanvasBench;

namespace {

// The canvas's size in pixels (CANVAS_ORBIT_SIZE), set once before the runs.
int W = 1024, H = 768;
void readSize()
{
    const QList<QByteArray> parts = qgetenv("CANVAS_ORBIT_SIZE").toLower().split('x');
    if (parts.size() != 2)
        return;
    bool okW = false, okH = false;
    const int w = parts[0].trimmed().toInt(&okW), h = parts[1].trimmed().toInt(&okH);
    if (okW && okH && w >= 64 && h >= 64 && w <= 8192 && h <= 8192) {
        W = w;
        H = h;
    }
}

// The least time of each run, in seconds (Google Benchmark's minimum time).
const double kLeastSeconds = 2.0;

// The views: the canvas's own after a load, and face-on with the model filling the canvas.
enum View { EdgeOn = 0, Filling = 1 };
bool sphereModel() { return qgetenv("CANVAS_ORBIT_MODEL") == "sphere"; }
const char* viewName(long long view)
{
    if (sphereModel())
        return "framed sphere";
    return view == Filling ? "filling" : "edge-on";
}

// Where the pictures go, and the name of one of them.
QString picturePath(long long triangles, long long view, const char* what)
{
    const QByteArray dir = qgetenv("CANVAS_ORBIT_PICTURES");
    const QString folder = dir.isEmpty() ? QDir::current().filePath("orbit-pictures") : QString::fromLocal8Bit(dir);
    QDir().mkpath(folder);
    return QDir(folder).filePath(QString("orbit-%1-%2-%3x%4-%5-%6.png")
                                     .arg(sphereModel() ? "sphere" : "field")
                                     .arg(triangles)
                                     .arg(W)
                                     .arg(H)
                                     .arg(QString(viewName(view)).replace(' ', '-'))
                                     .arg(what));
}

// Pixels of two pictures of one size whose colours differ by more than a small tolerance.
long long differingPixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull())
        return -1;
    long long n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            n += std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))}) >
                 8;
        }
    return n;
}

// Frames per second of the last run of each kind, by size and view: ours first, the bare loop
// second.
std::map<std::pair<long long, long long>, std::pair<double, double>>& rates()
{
    static std::map<std::pair<long long, long long>, std::pair<double, double>> r;
    return r;
}

// The view-projection of each frame the canvas drew (row vectors, as the device multiplies
// them), by size and view: the bare loop replays them.
std::map<std::pair<long long, long long>, std::vector<KVX::Objects::ADevMatrix>>& cameras()
{
    static std::map<std::pair<long long, long long>, std::vector<KVX::Objects::ADevMatrix>> c;
    return c;
}

G::ICameraController* camera() { return Canvas::get().view->GetViewport()->cameraController(); }

// Puts the canvas's camera at the start of a view.
void startView(long long view)
{
    Canvas& canvas = Canvas::get();
    if (view == Filling) {
        // Face-on over the height field (x and y), its height filling the canvas's.
        Dravik::CameraParameters shot = camera()->GetCameraParameters();
        const QVector3D lo = canvas.scene->GetMinBound(), hi = canvas.scene->GetMaxBound();
        const QVector3D middle = (lo + hi) / 2;
        const double half = std::max(0.001, double(hi.y() - lo.y()) / 2);
        const double top = shot.fovTop > 0 ? shot.fovTop : 22.5;
        const double distance = half / std::tan(top * M_PI / 180.0);
        shot.target = Dravik::Vector3(middle.x(), middle.y(), middle.z());
        shot.pivot = shot.target;
        shot.eye = Dravik::Vector3(middle.x(), middle.y(), double(hi.z()) + distance);
        shot.up = Dravik::Vector3(0, 1, 0);
        camera()->ApplyCameraParameters(shot);
    } else {
        camera()->zoomToFit(0.65f, canvas.view->GetDefaultViewDirection(), false);
    }
    for (int i = 0; i < 3; ++i) {
        canvas.view->Render();
        QApplication::processEvents();
    }
    finishGL();
}

// Processor time of the whole process (every thread, the renderer's too), in seconds.
double processSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double perSecond(long long frames, std::chrono::steady_clock::time_point since)
{
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
    return s > 0 ? double(frames) / s : 0.0;
}

// Loads a generated mesh of the given size into the canvas once; false when that fails.
bool loadSize(long long triangles, benchmark::State& state)
{
    static long long loaded = 0;
    static QTemporaryDir dir;
    Canvas& canvas = Canvas::get();
    if (!canvas.ready()) {
        state.SkipWithError("no OpenGL 3.3 core context");
        return false;
    }
    if (loaded == triangles && canvas.model())
        return true;
    static bool shown = false;
    if (!shown && !(shown = canvas.show(W, H))) {
        state.SkipWithError("the canvas window was not exposed");
        return false;
    }
    // With CANVAS_ORBIT_KEEP naming a folder, the converted package is kept there and opened
    // again by later runs instead of generating and converting the mesh anew.
    const QByteArray keep = qgetenv("CANVAS_ORBIT_KEEP");
    const QDir folder(keep.isEmpty() ? dir.path() : QString::fromLocal8Bit(keep));
    if (!keep.isEmpty())
        QDir().mkpath(folder.path());
    const QString base = QString(sphereModel() ? "sphere %1" : "field %1").arg(triangles);
    const QString package = folder.filePath(base + ".zvm");
    const QString obj = folder.filePath(base + (sphereModel() ? ".ply" : ".obj"));
    const bool kept = !keep.isEmpty() && QFileInfo(package).isFile();
    if (!kept && !(sphereModel() ? writeSpherePly(obj, triangles) : writeHeightFieldObj(obj, triangles))) {
        state.SkipWithError("cannot write the mesh");
        return false;
    }
    const int status = canvas.load(kept ? package : obj);
    QFile::remove(obj);
    if (status != 8 || !canvas.model()) {
        state.SkipWithError(("the mesh did not load, status " + std::to_string(status)).c_str());
        return false;
    }
    loaded = triangles;
    for (int i = 0; i < 3; ++i) { // first frames upload the buffers
        canvas.view->Render();
        QApplication::processEvents();
    }
    finishGL();
    return true;
}

// Pixels of a picture that differ from the background picture of the same camera.
long long coveredPixels(const QImage& picture, const QImage& background)
{
    if (picture.size() != background.size() || picture.isNull())
        return -1;
    long long n = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            n += picture.pixel(x, y) != background.pixel(x, y);
    return n;
}

// What a cell draws for the camera: the level the renderer's rule gives it (its levels' errors
// against the pixels a model unit spans where the cell lies nearest), that level's error in
// pixels, its triangles and the projected area of those facing the eye.
struct CellShot {
    int level = 15, coarsest = 15;
    double errorPixels = 0.0, coarsestPixels = 0.0;
    long long triangles = 0;
    double covered = 0.0;
};

CellShot shootCell(const KVX::Graphics::ZvmSubRenderNode& cell, const KVX::Objects::ADevMatrix& view,
                   const KVX::Objects::ADevMatrix& projection)
{
    using KVX::Objects::ADevMatrix;
    CellShot shot;
    const KVX::Devices::LODMesh* lod = cell.LevelMesh();
    const KVX::Objects::SBox3 modelBox = cell.ModelBox();
    if (!lod || modelBox.IsEmpty())
        return shot;
    const std::vector<KVX::Graphics::PixelBasedLODStrategy::LevelError> levels = lod->LevelErrors();
    if (levels.empty())
        return shot;
    const ADevMatrix world = cell.ModelToWorld();
    const float p11 = projection.m[5];
    const double fovY = p11 != 0.0f ? 2.0 * std::atan(1.0 / std::fabs(p11)) : 0.0;
    const double perUnit = KVX::Graphics::SceneRenderer::PixelsPerModelUnit(modelBox, world, view, fovY, 0.0, double(H));
    if (perUnit < 0.0)
        return shot;
    const KVX::Graphics::PixelBasedLODStrategy strategy;
    shot.level = cell.ForceUseBestLOD() ? levels.back().level : strategy.LevelForError(levels.data(), levels.size(), perUnit);
    shot.coarsest = levels.front().level;
    shot.coarsestPixels = levels.front().error * perUnit;
    for (const auto& l : levels)
        if (l.level == shot.level)
            shot.errorPixels = l.error * perUnit;
    const auto* mesh = cell.LodMesh(shot.level);
    const KVX::Devices::AVertexBuffer* vb = mesh ? mesh->VertexBuffer() : nullptr;
    const KVX::Devices::AIndexBuffer* ib = mesh ? mesh->IndexBuffer() : nullptr;
    if (!vb || !ib || !vb->Data() || !ib->Data())
        return shot;
    shot.triangles = ib->IndexCount() / 3;
    const ADevMatrix toClip = ADevMatrix::Multiply(ADevMatrix::Multiply(world, view), projection);
    bool invertible = false;
    const ADevMatrix toModel = ADevMatrix::Invert(ADevMatrix::Multiply(world, view), &invertible);
    if (!invertible || !(vb->Format() & KVX::Devices::VF_Normal))
        return shot;
    const KVX::vec3<float> eye = toModel.TransformPoint(KVX::vec3<float>(0, 0, 0));
    const float* words = vb->Data();
    const unsigned stride = vb->Stride();
    const std::uint32_t vertices = vb->VertexCount();
    auto index = [&](std::uint32_t i) -> std::uint32_t {
        return ib->ElementType() == KVX::Devices::IT_16 ? std::uint32_t(static_cast<const std::uint16_t*>(ib->Data())[i])
                                                        : static_cast<const std::uint32_t*>(ib->Data())[i];
    };
    for (long long t = 0; t < shot.triangles; ++t) {
        double sx[3], sy[3], toEye = 0.0;
        bool inFront = true;
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t v = index(std::uint32_t(3 * t + k));
            if (v >= vertices) {
                inFront = false;
                break;
            }
            const float* p = words + std::size_t(v) * stride;
            const double x = p[0], y = p[1], z = p[2];
            const double cx = x * toClip.m[0] + y * toClip.m[4] + z * toClip.m[8] + toClip.m[12];
            const double cy = x * toClip.m[1] + y * toClip.m[5] + z * toClip.m[9] + toClip.m[13];
            const double cw = x * toClip.m[3] + y * toClip.m[7] + z * toClip.m[11] + toClip.m[15];
            if (!(cw > 0.0)) {
                inFront = false;
                break;
            }
            sx[k] = (cx / cw * 0.5 + 0.5) * W;
            sy[k] = (cy / cw * 0.5 + 0.5) * H;
            // Normals follow the position (VF_Normal after VF_Position).
            toEye += p[3] * (eye.x - x) + p[4] * (eye.y - y) + p[5] * (eye.z - z);
        }
        if (inFront && toEye > 0.0)
            shot.covered += std::fabs((sx[1] - sx[0]) * (sy[2] - sy[0]) - (sx[2] - sx[0]) * (sy[1] - sy[0])) / 2.0;
    }
    return shot;
}

// Prints, by chosen level, the cells that face the eye: their count, error in pixels (least
// and most), triangles and covered pixels; and how many drew their coarsest level.
void reportCells(const std::vector<KVX::Objects::AutoPtr<KVX::Graphics::ZvmSubRenderNode>>& cells, const char* what)
{
    using KVX::Objects::ADevMatrix;
    const ADevMatrix view = KVX::mat4<float>(camera()->viewMatrix());
    const ADevMatrix projection = KVX::mat4<float>(camera()->projectionMatrix());
    struct Sum {
        int cells = 0;
        double least = 1e300, most = 0.0, covered = 0.0;
        long long triangles = 0;
    };
    std::map<int, Sum> byLevel;
    int atCoarsest = 0, facing = 0;
    double coarsestLeast = 1e300, coarsestMost = 0.0;
    for (const auto& cell : cells) {
        const CellShot s = shootCell(*cell, view, projection);
        if (!(s.covered > 0.0))
            continue;
        ++facing;
        Sum& sum = byLevel[s.level];
        ++sum.cells;
        sum.least = std::min(sum.least, s.errorPixels);
        sum.most = std::max(sum.most, s.errorPixels);
        sum.covered += s.covered;
        sum.triangles += s.triangles;
        if (s.level == s.coarsest) {
            ++atCoarsest;
            coarsestLeast = std::min(coarsestLeast, s.coarsestPixels);
            coarsestMost = std::max(coarsestMost, s.coarsestPixels);
        }
    }
    std::printf("  %s: %d cells face the eye, %d of them at their coarsest level (its error %.3g..%.3g px)\n", what,
                facing, atCoarsest, atCoarsest ? coarsestLeast : 0.0, coarsestMost);
    for (const auto& l : byLevel)
        std::printf("    level %2d: %4d cells, error %.3g..%.3g px, %lld triangles over %.0f px (%.2f a cell, %.0f "
                    "triangles and %.0f px a cell)\n",
                    l.first, l.second.cells, l.second.least, l.second.most, l.second.triangles, l.second.covered,
                    l.second.covered > 0 ? double(l.second.triangles) / l.second.covered : 0.0,
                    double(l.second.triangles) / l.second.cells, l.second.covered / l.second.cells);
}

void BM_CanvasOrbitDrag(benchmark::State& state)
{
    if (!loadSize(state.range(0), state))
        return;
    Canvas& canvas = Canvas::get();
    startView(state.range(1));
    std::vector<KVX::Objects::ADevMatrix>& recorded = cameras()[{state.range(0), state.range(1)}];
    recorded.clear();
    canvas.view->OnOrbit();
    const QPoint centre(W / 2, H / 2);
    canvas.mouse(QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton);
    int step = 0;
    const unsigned f0 = GetTGSCtrl(nullptr)->FramesRendered();
    KVX::Devices::AVirtualDevice* device = GetTGSCtrl(nullptr)->virtualDevice();
    const std::uint64_t drawn0 = device ? device->TrianglesDrawn() : 0;
    const std::uint64_t draws0 = device ? device->DrawCount() : 0;
    const double cpu0 = processSeconds();
    // On standard error, so a profiler can be attached to the orbit alone.
    std::fprintf(stderr, "orbit: canvas run of %lld triangles starts\n", (long long)state.range(0));
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // Back and forth across the canvas, 4 pixels a frame.
        const int x = (step / 100) % 2 ? 200 - step % 100 * 4 : -200 + step % 100 * 4;
        ++step;
        canvas.mouse(QEvent::MouseMove, centre + QPoint(x, x / 4), Qt::NoButton, Qt::LeftButton);
        canvas.view->Render();
        finishGL();
        if (recorded.size() < 4000)
            recorded.push_back(KVX::Objects::ADevMatrix::Multiply(KVX::mat4<float>(camera()->viewMatrix()),
                                                                  KVX::mat4<float>(camera()->projectionMatrix())));
    }
    const double ran = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rates()[{state.range(0), state.range(1)}].first = perSecond(state.iterations(), start);
    // Processor milliseconds a frame, of every thread: less noisy than the wall time on a busy machine.
    state.counters["cpu_ms_per_frame"] = 1000.0 * (processSeconds() - cpu0) / double(std::max<long long>(1, state.iterations()));
    state.SetLabel(viewName(state.range(1)));
    state.counters["frames_per_step"] = double(GetTGSCtrl(nullptr)->FramesRendered() - f0) / double(state.iterations());
    canvas.mouse(QEvent::MouseButtonRelease, centre, Qt::LeftButton, Qt::NoButton);
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    // The model's full-resolution triangles, and those the canvas drew a frame (its levels of
    // detail may be coarser, as the frames of a camera being moved are).
    state.counters["triangles"] = double(canvas.triangles());
    const unsigned frames = GetTGSCtrl(nullptr)->FramesRendered() - f0;
    if (device && frames > 0) {
        state.counters["drawn_triangles"] = double(device->TrianglesDrawn() - drawn0) / double(frames);
        state.counters["draws_per_frame"] = double(device->DrawCount() - draws0) / double(frames);
    }
    // Runs well short of the least time are the library's trials for the count of frames: only
    // the runs it reports (and repeats, with --benchmark_repetitions) draw the last camera at both
    // resolutions.
    if (!device || recorded.empty() || ran < 0.9 * kLeastSeconds)
        return;

    // The last camera at the chosen levels and at full resolution: the same picture?
    const long long size = state.range(0), view = state.range(1);
    auto frame = [&](std::uint64_t& triangles) {
        const std::uint64_t before = device->TrianglesDrawn();
        canvas.view->Render();
        finishGL();
        triangles = device->TrianglesDrawn() - before;
        return readFrame(W, H);
    };
    std::uint64_t chosenTriangles = 0, fullTriangles = 0, backgroundTriangles = 0;
    const QImage chosen = frame(chosenTriangles);
    const auto cells = canvas.model()->GetSubRenderNodes();
    reportCells(cells, "chosen levels");
    // The same camera without the model: what is left is the background.
    const bool hidden = canvas.model()->IsHidden();
    canvas.model()->SetFlag(KVX::Graphics::NF_Hidden, true);
    const QImage background = frame(backgroundTriangles);
    canvas.model()->SetFlag(KVX::Graphics::NF_Hidden, hidden);
    std::vector<bool> forced;
    for (const auto& cell : cells) {
        forced.push_back(cell->ForceUseBestLOD());
        cell->ForceUseBestLOD(true);
    }
    const QImage full = frame(fullTriangles);
    const int fullFrames = 5;
    const auto fullStart = std::chrono::steady_clock::now();
    for (int i = 0; i < fullFrames; ++i) {
        canvas.view->Render();
        finishGL();
    }
    state.counters["full_fps"] = perSecond(fullFrames, fullStart);
    for (std::size_t i = 0; i < cells.size(); ++i)
        cells[i]->ForceUseBestLOD(forced[i]);
    canvas.view->Render();
    chosen.save(picturePath(size, view, "chosen"));
    full.save(picturePath(size, view, "full"));
    state.counters["chosen_triangles"] = double(chosenTriangles);
    state.counters["full_triangles"] = double(fullTriangles);
    const long long differing = differingPixels(chosen, full);
    if (differing >= 0)
        state.counters["differ_percent"] = 100.0 * double(differing) / double(W * H);
    const long long covered = coveredPixels(chosen, background);
    const double perPixel = covered > 0 ? double(chosenTriangles - backgroundTriangles) / double(covered) : -1.0;
    state.counters["covered_pixels"] = double(covered);
    state.counters["triangles_per_pixel"] = perPixel;
    std::printf("orbit at %lld triangles, %s, %dx%d: last camera at the chosen levels %llu triangles, at full "
                "resolution %llu triangles, %.3f %% of the pixels differ; the model covers %lld pixels, %.2f "
                "triangles a covered pixel at the chosen levels; pictures in %s\n",
                size, viewName(view), W, H, (unsigned long long)chosenTriangles, (unsigned long long)fullTriangles,
                differing >= 0 ? 100.0 * double(differing) / double(W * H) : -1.0, covered, perPixel,
                qPrintable(QFileInfo(picturePath(size, view, "chosen")).absolutePath()));
}

const char* const kVertex = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
uniform mat4 viewProjection;
uniform mat4 world;
out vec3 n;
void main() { n = mat3(world) * normal; gl_Position = viewProjection * (world * vec4(position, 1.0)); }
)";
const char* const kFragment = R"(#version 330 core
in vec3 n;
out vec4 colour;
void main()
{
    float l = length(n);
    float d = l > 0.0 ? abs(dot(n / l, normalize(vec3(0.3, -0.5, 1.0)))) : 1.0;
    colour = vec4(vec3(0.2 + 0.8 * d), 1.0);
}
)";

// The same model buffers drawn with nothing but GL calls into the canvas's context and the
// framebuffer its frame left bound (finished, as the bare loop of the devices does), the
// camera turning a little each frame.
void BM_BareGLOrbit(benchmark::State& state)
{
    if (!loadSize(state.range(0), state))
        return;
    Canvas& canvas = Canvas::get();
    canvas.view->Render(); // leaves the canvas's context current
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context) {
        state.SkipWithError("no current GL context after a canvas frame");
        return;
    }
    auto* gl = context->versionFunctions<QOpenGLFunctions_3_3_Core>();
    auto stage = [gl](GLenum type, const char* text) {
        GLuint sh = gl->glCreateShader(type);
        gl->glShaderSource(sh, 1, &text, nullptr);
        gl->glCompileShader(sh);
        return sh;
    };
    GLuint program = gl->glCreateProgram();
    GLuint vs = stage(GL_VERTEX_SHADER, kVertex), fs = stage(GL_FRAGMENT_SHADER, kFragment);
    gl->glAttachShader(program, vs);
    gl->glAttachShader(program, fs);
    gl->glLinkProgram(program);
    struct Draw {
        GLuint vbo = 0, ibo = 0;
        GLsizei count = 0;
        GLenum type = GL_UNSIGNED_INT;
        unsigned stride = 0;
        bool normals = false;
        KVX::Objects::ADevMatrix world; // the cell's model-to-world matrix, as the canvas draws it
    };
    std::vector<Draw> draws;
    long long triangles = 0;
    for (const auto& cell : canvas.model()->GetSubRenderNodes()) {
        auto* mesh = cell->LodMesh(15);
        if (!mesh || !mesh->VertexBuffer() || !mesh->IndexBuffer() || !mesh->VertexBuffer()->Data())
            continue;
        const KVX::Devices::AVertexBuffer* vb = mesh->VertexBuffer();
        const KVX::Devices::AIndexBuffer* ib = mesh->IndexBuffer();
        Draw d;
        d.count = GLsizei(ib->IndexCount());
        d.type = ib->ElementType() == KVX::Devices::IT_16 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
        d.stride = vb->Stride() * 4;
        d.normals = vb->Format() & KVX::Devices::VF_Normal;
        d.world = cell->ModelToWorld();
        gl->glGenBuffers(1, &d.vbo);
        gl->glGenBuffers(1, &d.ibo);
        gl->glBindBuffer(GL_ARRAY_BUFFER, d.vbo);
        gl->glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vb->VertexCount()) * d.stride, vb->Data(), GL_STATIC_DRAW);
        gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, d.ibo);
        gl->glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(d.count) * (d.type == GL_UNSIGNED_SHORT ? 2 : 4),
                         ib->Data(), GL_STATIC_DRAW);
        draws.push_back(d);
        triangles += d.count / 3;
    }
    GLuint vao;
    gl->glGenVertexArrays(1, &vao);
    gl->glBindVertexArray(vao);
    const GLint viewProjection = gl->glGetUniformLocation(program, "viewProjection");
    const GLint world = gl->glGetUniformLocation(program, "world");
    const std::vector<KVX::Objects::ADevMatrix>& replay = cameras()[{state.range(0), state.range(1)}];
    if (replay.empty()) {
        state.SkipWithError("no canvas frames to replay: the canvas run of this size and view comes first");
        return;
    }
    // The canvas's samples a pixel: drawn into a multisampled target of its size, resolved into
    // the framebuffer the canvas's frame left bound, as the canvas resolves its own.
    auto* settings = static_cast<G::RenderSettingController*>(canvas.view->GetViewport()->renderSettingController());
    const int samples = settings ? settings->multisampleCount() : 0;
    GLint target = 0;
    gl->glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
    GLuint fbo = 0, colour = 0, depth = 0;
    if (samples > 1) {
        gl->glGenFramebuffers(1, &fbo);
        gl->glGenRenderbuffers(1, &colour);
        gl->glGenRenderbuffers(1, &depth);
        gl->glBindRenderbuffer(GL_RENDERBUFFER, colour);
        gl->glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, W, H);
        gl->glBindRenderbuffer(GL_RENDERBUFFER, depth);
        gl->glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, W, H);
        gl->glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        gl->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        gl->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        if (gl->glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            state.SkipWithError("no multisampled target of the canvas's samples");
            return;
        }
    }
    // Every buffer once, then the multisampled target resolved into the frame.
    auto drawModel = [&] {
        for (const Draw& d : draws) {
            gl->glBindBuffer(GL_ARRAY_BUFFER, d.vbo);
            gl->glEnableVertexAttribArray(0);
            gl->glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, GLsizei(d.stride), nullptr);
            if (d.normals) {
                gl->glEnableVertexAttribArray(1);
                gl->glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, GLsizei(d.stride), reinterpret_cast<void*>(12));
            } else {
                gl->glDisableVertexAttribArray(1);
            }
            gl->glUniformMatrix4fv(world, 1, GL_FALSE, d.world.m);
            gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, d.ibo);
            gl->glDrawElements(GL_TRIANGLES, d.count, d.type, nullptr);
        }
        if (samples > 1) {
            gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
            gl->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(target));
            gl->glBlitFramebuffer(0, 0, W, H, 0, 0, W, H, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        }
        gl->glFinish();
    };
    std::size_t frame = 0;
    const double cpu0 = processSeconds();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const KVX::Objects::ADevMatrix& vp = replay[frame++ % replay.size()];
        gl->glBindFramebuffer(GL_FRAMEBUFFER, samples > 1 ? fbo : GLuint(target));
        gl->glViewport(0, 0, W, H);
        // Nothing of the canvas's last state (culling, blending, masks) may hide the model.
        gl->glDisable(GL_CULL_FACE);
        gl->glDisable(GL_BLEND);
        gl->glDisable(GL_STENCIL_TEST);
        gl->glDisable(GL_SCISSOR_TEST);
        gl->glDepthMask(GL_TRUE);
        gl->glDepthFunc(GL_LESS);
        gl->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl->glClearColor(0.2f, 0.2f, 0.25f, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl->glEnable(GL_DEPTH_TEST);
        gl->glUseProgram(program);
        gl->glUniformMatrix4fv(viewProjection, 1, GL_FALSE, vp.m);
        drawModel();
    }
    rates()[{state.range(0), state.range(1)}].second = perSecond(state.iterations(), start);
    state.counters["cpu_ms_per_frame"] = 1000.0 * (processSeconds() - cpu0) / double(std::max<long long>(1, state.iterations()));
    {
        // The canvas's last camera once more, for the picture beside the canvas's.
        const KVX::Objects::ADevMatrix& vp = replay.back();
        gl->glBindFramebuffer(GL_FRAMEBUFFER, samples > 1 ? fbo : GLuint(target));
        gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl->glUniformMatrix4fv(viewProjection, 1, GL_FALSE, vp.m);
        drawModel();
        gl->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(target));
        readFrame(W, H).save(picturePath(state.range(0), state.range(1), "bare"));
    }
    state.SetLabel(viewName(state.range(1)));
    gl->glBindFramebuffer(GL_FRAMEBUFFER, GLuint(target));
    // The peer must have drawn the model, not only cleared the frame.
    std::vector<unsigned char> pixels(size_t(W) * H * 4);
    gl->glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    size_t drawn = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
        drawn += std::abs(pixels[i] - 51) + std::abs(pixels[i + 1] - 51) + std::abs(pixels[i + 2] - 64) > 12;
    state.counters["model_pixels"] = double(drawn);
    if (drawn == 0)
        state.SkipWithError("the bare loop drew no pixel of the model");
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["triangles"] = double(triangles);
    for (Draw& d : draws) {
        gl->glDeleteBuffers(1, &d.vbo);
        gl->glDeleteBuffers(1, &d.ibo);
    }
    gl->glDeleteVertexArrays(1, &vao);
    if (fbo) {
        gl->glDeleteFramebuffers(1, &fbo);
        gl->glDeleteRenderbuffers(1, &colour);
        gl->glDeleteRenderbuffers(1, &depth);
    }
    gl->glDeleteProgram(program);
    gl->glDeleteShader(vs);
    gl->glDeleteShader(fs);
    static_cast<KVX::Devices::GLCoreDevice*>(GetTGSCtrl(nullptr)->virtualDevice())->Rebind();
    canvas.view->Render();
}

} // namespace

// Each size is loaded once: its canvas and bare runs follow each other.
int main(int argc, char** argv)
{
    readSize();
    const QByteArray list = qgetenv("CANVAS_ORBIT_TRIANGLES");
    const QList<QByteArray> parts = list.isEmpty() ? QList<QByteArray>{"1000000", "5000000"} : list.split(',');
    for (const QByteArray& p : parts) {
        const long long n = p.trimmed().toLongLong();
        if (n <= 0)
            continue;
        // Each view's canvas run records the cameras its bare run replays.
        const std::vector<long long> views = sphereModel() ? std::vector<long long>{EdgeOn}
                                                           : std::vector<long long>{EdgeOn, Filling};
        for (const long long view : views)
            for (auto* b : {benchmark::RegisterBenchmark("BM_CanvasOrbitDrag", BM_CanvasOrbitDrag),
                            benchmark::RegisterBenchmark("BM_BareGLOrbit", BM_BareGLOrbit)})
                b->Args({n, view})->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(kLeastSeconds);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    for (const auto& r : rates())
        if (r.second.first > 0 && r.second.second > 0)
            std::printf("orbit at %lld triangles, %s: canvas %.2f fps (its levels of detail), bare GL %.2f fps (full "
                        "resolution), time ratio canvas / bare %.2f\n",
                        r.first.first, viewName(r.first.second), r.second.first, r.second.second,
                        r.second.second / r.second.first);
    benchmark::Shutdown();
    return 0;
}
