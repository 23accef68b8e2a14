// The reconstruction program of local reconstruction: makes a surface of a calibration and hands
// the cameras on.
//
//   zvEngine.exe --temp <folder> --bin <folder> <transaction.zvt>
//
// The transaction names the calibration document (InputFile, beside the transaction), the mesh
// file to write into the temp folder (OutputFile) and the quality (MeshQuality). The cameras go
// to <temp>/<project>.tki. With the calibration's sparse model beside it ("<input>.sparse" with
// "photos.txt"), the photos are undistorted, a depth map is swept for each of them against its
// neighbouring views (over the depths of the sparse points where the cameras look, so that a
// ground running to the horizon is left out, as are the fused points beyond that volume), the depth maps are fused where views agree (and,
// at Draft, no other views see past the points or hold a surface before them; about its points
// on parts thinner than a few cells, every pixel), and a Poisson surface is made
// of the fused points (thinned to the quality's budget, what the cameras look at first, at Best less
// those that views see through; at Draft on
// a finer grid over parts thinner than a few of its cells, the surface about those trimmed at that
// finer grid's scale), trimmed where no point supports it and where the photos show a plain
// backdrop past it (a depth map keeps none of the depths its windows find past an outline before
// such a backdrop), flattened over the planar regions of
// the points with sharp edges where they meet, and textured from the photos through
// an atlas ("<output>.mtl", "<output>_0.jpg" beside it). Without it, the calibration's points
// are meshed as they are. These steps work in the frame the calibration made the model in (its
// "own" folder, where "upright.txt" holds the turn that stood it), and the mesh comes out
// standing as the model does. Quality 8 and above sweeps larger pictures with more depths, keeps
// more points than lower qualities and alone flattens the planar regions.
// Exit code 0 on success, 1 for a bad command line or transaction, 2 when the calibration
// cannot be read, 3 when no mesh can be made.
//
//   zvEngine.exe --surface <points> <fitted points> <mesh> [<views>]
//
// makes the surface of the fused points of a run (and of the same points with their fitted
// normals) in a process of its own. The process stops itself past a limit of processor time
// that follows the number of points (exit code 4), so a busy machine slows it without stopping
// it; the run names the reason of any failure of it.

#include "engines/BackdropTrim.h"
#include "engines/EngineCommon.h"
#include "engines/InParallel.h"
#include "engines/SurfaceFromPoints.h"
#include "engines/SurfaceTopology.h"
#include "engines/TextureAtlas.h"
#include "engines/ViewDepth.h"
#include "enginelink/OutputLines.h"
#include "enginelink/ReconstructTransaction.h"

#include "photoscene/CtkmlDocument.h"
#include "photoscene/CtkmlElements.h"
#include "photoscene/CtkmlParser.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QThread>
#include <QTemporaryDir>
#include <QTextStream>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <future>
#include <iostream>
#include <limits>
#include <memory>

using namespace LocalEngines;

namespace {

bool WriteObj(const QString& path, const std::vector<std::array<double, 3>>& vertices,
              const std::vector<std::array<std::size_t, 3>>& faces)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    QTextStream out(&file);
    out.setRealNumberPrecision(9);
    out << "# untextured mesh\n";
    for (const auto& v : vertices)
        out << "v " << v[0] << ' ' << v[1] << ' ' << v[2] << '\n';
    for (const auto& f : faces)
        out << "f " << f[0] + 1 << ' ' << f[1] + 1 << ' ' << f[2] + 1 << '\n';
    out.flush();
    return out.status() == QTextStream::Ok;
}

// The structure-from-motion program's own mesher, where its build has one.
bool MeshWithColmap(const QString& sparseModel, const QString& output)
{
    const QString program = Colmap::Program();
    if (program.isEmpty() || !QFileInfo(sparseModel).isDir())
        return false;
    QProcess probe;
    probe.start(program, {QStringLiteral("delaunay_mesher"), QStringLiteral("-h")}, QIODevice::ReadOnly);
    if (!probe.waitForFinished(-1) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        return false;
    QTemporaryDir work(WorkFolderBeside(output));
    const QString ply = work.filePath(QStringLiteral("meshed.ply"));
    if (!work.isValid()
        || !Colmap::Run(QStringLiteral("delaunay_mesher"),
                        {"--input_path", sparseModel, "--input_type", "sparse", "--output_path", ply}, Settings(),
                        work.path()))
        return false;
    std::vector<std::array<double, 3>> vertices;
    std::vector<std::array<std::size_t, 3>> faces;
    return ReadPly(ply, vertices, faces) && !faces.empty() && WriteObj(output, vertices, faces);
}

struct DenseSettings
{
    int maxImageSize;
    StereoOptions stereo;
    int stride;
    double cellPixels; // thinning cell in the lengths a pixel spans on the surface
    double thinPartCell; // of the thinning cell, the cell on parts thinner than a few of them (1: the same)
    std::size_t pointBudget; // most points the surface is made of
    int atlasLargest; // side of the largest texture atlas
    double texelShare; // of the texels the photos give the surface, those the atlas keeps
    bool flatRegions; // the surface flattened over the points' planar regions, edges sharpened
    bool remakeOverCavities; // the surface made again without the points of the cavities it closed round
    bool leaveOutSeenThrough; // the points the views see through left out before the surface is made
};

DenseSettings SettingsFor(int quality)
{
    DenseSettings settings;
    const bool best = quality >= 8;
    settings.maxImageSize = best ? 1000 : 500;
    settings.stereo.depths = best ? 96 : 64;
    settings.stride = best ? 1 : 2;
    settings.cellPixels = 2.0;
    // Draft's cell is about a thin leg's radius: the surface made at it swells such parts and
    // joins them where they meet. There a cell below the fused points' own spacing (half the
    // cell) keeps them as they are. Best's cell is half Draft's, and its finer depths are noisier
    // against it: where the photos show little (a cast shadow), they would be taken for thin parts.
    settings.thinPartCell = best ? 1.0 : 0.4;
    settings.pointBudget = best ? 200000 : 60000;
    settings.atlasLargest = best ? 8192 : 4096;
    settings.texelShare = best ? 1.0 : 0.25;
    settings.flatRegions = best;
    // Draft's surface made again without its cavities' points closed round a larger one (a
    // glossy kettle's: 41 faces, then 236) and came out farther off all over: it is made once.
    settings.remakeOverCavities = best;
    // Only Best's surface carries on past its points, into a flap off what they stray from. Draft's
    // ends where its points do, and without such points it covers less of every object.
    settings.leaveOutSeenThrough = best;
    // Points that two views see past, or that lie behind what two views see, are left out. Draft
    // sweeps pictures of half the size: its depths are twice as coarse, and a point must lie
    // farther before a surface to contradict it. Best's finer depths are as unsure as their
    // parallax, planes and roughness say, view by view: one margin for all of them leaves out
    // good points where that is wider than the margin (a figure's) or keeps a cup's wrong ones.
    // Its pixels are up to twice as fine: a view sees past a point only where it sees past all
    // that lies within two of them about it (one of Draft's), not only by a point's rim seen a
    // pixel off its outline.
    settings.stereo.contradictionMargin = 2.5;
    settings.stereo.contradictionSpreads = best ? 2 : 0;
    settings.stereo.seenPastReach = best ? 2 : 1;
    settings.stereo.contradicting = 2;
    settings.stereo.threads = ThreadLimit();
    return settings;
}

// Views of the undistorted model: pinhole cameras and their pictures, in the model's order (the
// pictures read on the threads).
bool ReadViews(const QString& folder, const SparseModel& model, std::vector<StereoView>& views, int threads)
{
    views.clear();
    std::vector<std::unique_ptr<StereoView>> read(static_cast<std::size_t>(model.images.size()));
    InParallel(read.size(), threads, [&](std::size_t at) {
        const SparseImage& image = model.images[static_cast<int>(at)];
        const SparseCamera camera = model.cameras.value(image.camera);
        QImage picture(QDir(folder).filePath(image.name));
        // A camera without distortion keeps its size in the model while its picture is scaled.
        std::array<double, 4> intrinsics;
        if (picture.isNull() || !PinholeIntrinsics(camera, picture.width(), picture.height(), intrinsics))
            return;
        picture = picture.convertToFormat(QImage::Format_RGB888);
        StereoView view;
        view.width = picture.width();
        view.height = picture.height();
        view.fx = intrinsics[0];
        view.fy = intrinsics[1];
        view.cx = intrinsics[2];
        view.cy = intrinsics[3];
        const double w = image.q[0], x = image.q[1], y = image.q[2], z = image.q[3];
        view.R = {1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w),
                  2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w),
                  2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)};
        view.t = {image.t[0], image.t[1], image.t[2]};
        view.gray.resize(static_cast<std::size_t>(view.width) * view.height);
        view.rgb.resize(view.gray.size() * 3);
        for (int row = 0; row < view.height; ++row) {
            const uchar* line = picture.constScanLine(row);
            for (int col = 0; col < view.width; ++col) {
                const std::size_t i = static_cast<std::size_t>(row) * view.width + col;
                for (int k = 0; k < 3; ++k)
                    view.rgb[i * 3 + k] = line[col * 3 + k];
                view.gray[i] = (0.299f * line[col * 3] + 0.587f * line[col * 3 + 1] + 0.114f * line[col * 3 + 2]) / 255.f;
            }
        }
        read[at] = std::make_unique<StereoView>(std::move(view));
    });
    for (std::unique_ptr<StereoView>& view : read)
        if (view)
            views.push_back(std::move(*view));
    return views.size() >= 2;
}

bool WriteMesh(const QString& path, const SurfaceMesh& mesh, int planes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QDataStream out(&file);
    out.setFloatingPointPrecision(QDataStream::DoublePrecision);
    out << quint32(0x7a764d31) << qint32(planes) << quint64(mesh.vertices.size()) << quint64(mesh.faces.size());
    for (const auto& v : mesh.vertices)
        out << v[0] << v[1] << v[2];
    for (const auto& f : mesh.faces)
        out << quint64(f[0]) << quint64(f[1]) << quint64(f[2]);
    return out.status() == QDataStream::Ok && file.flush();
}

bool ReadMesh(const QString& path, SurfaceMesh& mesh, int& planes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QDataStream in(&file);
    in.setFloatingPointPrecision(QDataStream::DoublePrecision);
    quint32 magic = 0;
    qint32 found = 0;
    quint64 vertices = 0, faces = 0;
    in >> magic >> found >> vertices >> faces;
    const auto size = static_cast<quint64>(file.size());
    if (in.status() != QDataStream::Ok || magic != 0x7a764d31 || vertices > size / 24 || faces > size / 24)
        return false;
    planes = found;
    mesh.vertices.resize(vertices);
    mesh.faces.resize(faces);
    for (auto& v : mesh.vertices)
        in >> v[0] >> v[1] >> v[2];
    for (auto& f : mesh.faces) {
        for (auto& i : f) {
            quint64 value = 0;
            in >> value;
            if (value >= vertices)
                return false;
            i = static_cast<std::size_t>(value);
        }
    }
    return in.status() == QDataStream::Ok;
}

// Processor-seconds the surface process may take for the number of points: many times what the
// solver and the mesher need for them on one thread, with room for the threaded flattening.
int SurfaceProcessorLimit(std::size_t points)
{
    return 2 * (60 + static_cast<int>(points / 500));
}

// Exit codes of a surface process: the points bear no surface, it reached its processor-time
// limit, it gave up on points that bear one.
constexpr int kSurfaceBorneByNone = 3, kSurfaceOverLimit = 4, kSurfaceGaveUp = 5;

extern "C" void SurfaceOverLimit(int)
{
    std::_Exit(kSurfaceOverLimit);
}

#ifdef MW_TEST_AIDS
// Testing aid: ZV_SURFACE_WORK_UNITS=N ends the surface process as past its limit once its steps
// have done N units of work, however fast the machine does them.
void StopOverLimit()
{
    SurfaceOverLimit(0);
}

void LimitWorkForTesting()
{
    bool given = false;
    const int units = qEnvironmentVariableIntValue("ZV_SURFACE_WORK_UNITS", &given);
    if (given && units > 0)
        StopAfterWorkForTesting(static_cast<std::size_t>(units), StopOverLimit);
}

// Testing aid: ZV_SURFACE_FAILS="<which>,<how>" makes the surface processes of `which` ("flat":
// those that flatten over planes, Best's; "all") fail `how`: "gives-up" as on points that bear a
// surface (the vertex cap), "bears-none" as on points that bear none (only a few of them are
// handed to the surface). False when the process is to give up, with the reason.
bool FailForTesting(bool flat, std::vector<OrientedPoint>& fitted, std::string& reason)
{
    const QStringList fails = qEnvironmentVariable("ZV_SURFACE_FAILS").split(QLatin1Char(','));
    if (fails.size() != 2 || (fails[0] != QLatin1String("all") && !(fails[0] == QLatin1String("flat") && flat)))
        return true;
    if (fails[1] == QLatin1String("bears-none"))
        fitted.resize(std::min<std::size_t>(fitted.size(), 5));
    if (fails[1] != QLatin1String("gives-up"))
        return true;
    reason = "the surface grew past 0 vertices around " + std::to_string(fitted.size()) + " points without closing";
    return false;
}
#endif

// The views' cameras and depth maps for the surface process, at most 500 pixels across: each
// pixel of a coarser map holds the nearest depth of those it joins (0 where none is) and is
// backdrop where all of them are.
bool WriteViewDepths(const QString& path, const std::vector<StereoView>& views, const std::vector<DepthMap>& maps)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QDataStream out(&file);
    out.setFloatingPointPrecision(QDataStream::DoublePrecision);
    std::vector<std::size_t> fitting;
    for (std::size_t v = 0; v < std::min(views.size(), maps.size()); ++v)
        if (MapFits(views[v], maps[v]))
            fitting.push_back(v);
    out << quint32(0x7a765644) << quint32(fitting.size());
    for (std::size_t v : fitting) {
        const StereoView& view = views[v];
        const DepthMap& map = maps[v];
        const int k = std::max(1, (std::max(view.width, view.height) + 499) / 500);
        const int width = (view.width + k - 1) / k, height = (view.height + k - 1) / k;
        out << qint32(width) << qint32(height) << view.fx / k << view.fy / k << view.cx / k << view.cy / k;
        for (double r : view.R)
            out << r;
        for (double t : view.t)
            out << t;
        const bool backdrop = map.backdrop.size() == map.depth.size();
        out.setFloatingPointPrecision(QDataStream::SinglePrecision);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                float nearest = 0;
                bool plain = backdrop;
                for (int yy = y * k; yy < std::min(view.height, (y + 1) * k); ++yy)
                    for (int xx = x * k; xx < std::min(view.width, (x + 1) * k); ++xx) {
                        const std::size_t at = static_cast<std::size_t>(yy) * view.width + xx;
                        const float d = map.depth[at];
                        if (d > 0 && (nearest == 0 || d < nearest))
                            nearest = d;
                        plain = plain && map.backdrop[at];
                    }
                out << nearest << quint8(plain ? 1 : 0);
            }
        out.setFloatingPointPrecision(QDataStream::DoublePrecision);
    }
    return out.status() == QDataStream::Ok && file.flush();
}

// The views and maps WriteViewDepths wrote; false for a file that holds none or is too short
// for what it counts (nothing reserved before that is known).
bool ReadViewDepths(const QString& path, std::vector<StereoView>& views, std::vector<DepthMap>& maps)
{
    views.clear();
    maps.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QDataStream in(&file);
    in.setFloatingPointPrecision(QDataStream::DoublePrecision);
    quint32 magic = 0, count = 0;
    in >> magic >> count;
    const qint64 camera = 8 + 8 * (4 + 9 + 3);
    if (in.status() != QDataStream::Ok || magic != 0x7a765644 || count > static_cast<quint64>(file.size()) / camera)
        return false;
    for (quint32 v = 0; v < count; ++v) {
        qint32 width = 0, height = 0;
        StereoView view;
        in >> width >> height >> view.fx >> view.fy >> view.cx >> view.cy;
        for (double& r : view.R)
            in >> r;
        for (double& t : view.t)
            in >> t;
        // 5 bytes a pixel (its depth a single float): the rest of the file must hold them.
        if (in.status() != QDataStream::Ok || width <= 0 || height <= 0 || width > (1 << 15) || height > (1 << 15)
            || static_cast<qint64>(width) * height * 5 > file.size() - file.pos())
            return false;
        view.width = width;
        view.height = height;
        DepthMap map;
        map.width = width;
        map.height = height;
        const std::size_t pixels = static_cast<std::size_t>(width) * height;
        map.depth.resize(pixels);
        map.backdrop.resize(pixels);
        in.setFloatingPointPrecision(QDataStream::SinglePrecision);
        for (std::size_t i = 0; i < pixels; ++i) {
            quint8 plain = 0;
            in >> map.depth[i] >> plain;
            map.backdrop[i] = plain;
        }
        in.setFloatingPointPrecision(QDataStream::DoublePrecision);
        if (in.status() != QDataStream::Ok)
            return false;
        views.push_back(std::move(view));
        maps.push_back(std::move(map));
    }
    return in.atEnd();
}

// The surface process: the Poisson surface of the points with their fitted normals, flattened
// over the planar regions of the points when asked. Exit code 0 with the mesh written, 3 when the
// points bear no surface, 5 when the step gives up on points that bear one, 1 for bad files, 4
// past its processor-time limit. With `viewsPath`, the views and depth maps of WriteViewDepths
// keep the handles whose holes they see through.
int SurfaceProcess(const QString& pointsPath, const QString& fittedPath, const QString& meshPath, const QString& viewsPath)
{
    std::vector<OrientedPoint> points, fitted;
    double cell = 0, fittedCell = 0;
    bool flat = false, fittedFlat = false;
    QString problem;
    if (!ReadSurfacePoints(pointsPath, points, cell, flat, &problem)
        || !ReadSurfacePoints(fittedPath, fitted, fittedCell, fittedFlat, &problem)) {
        Log::Error(QStringLiteral("unreadable points %1").arg(problem));
        return 1;
    }
    std::vector<StereoView> views;
    std::vector<DepthMap> maps;
    if (!viewsPath.isEmpty() && !ReadViewDepths(viewsPath, views, maps)) {
        Log::Error(QStringLiteral("unreadable views %1").arg(viewsPath));
        return 1;
    }
    // Past the soft limit the kernel sends SIGXCPU; the hard limit ends a process that ignores it.
    const rlim_t seconds = static_cast<rlim_t>(SurfaceProcessorLimit(points.size()));
    const struct rlimit processor = {seconds, seconds + 10};
    std::signal(SIGXCPU, SurfaceOverLimit);
    if (setrlimit(RLIMIT_CPU, &processor) != 0) {
        Log::Error(QStringLiteral("cannot set the surface step's processor-time limit"));
        return 1;
    }
#ifdef MW_TEST_AIDS
    LimitWorkForTesting();
#endif
    // The points' planes do not depend on the surface: they are found beside it (after it, on
    // one thread).
    const int threads = ThreadLimit();
    std::shared_future<std::shared_ptr<const PointPlanes>> planesAhead;
    if (flat)
        planesAhead = std::async(threads > 1 ? std::launch::async : std::launch::deferred,
                                 [&points, cell, threads] { return FindPlanes(points, cell, threads); });
    SurfaceMesh mesh;
    std::string reason;
    bool made = true;
#ifdef MW_TEST_AIDS
    made = FailForTesting(flat, fitted, reason);
#endif
    // Only Draft's surface ends where its points do: at Best (flattened over planes) the surface
    // carried on past its finer points covers parts of the objects no two views saw alike, nearer
    // the truth than a cut there.
    // The surface carried on past its points over a piece that goes runs only where the cameras
    // look (about the object, not out at the floor's far border), down to the floor: the largest
    // plane of the points, turned towards most of the cameras, where they look down on it; with
    // no floor, nowhere.
    CarryRegion carryWithin;
    if (flat && !views.empty()) {
        const WorkingVolume volume = VolumeOfViews(views);
        if (volume.radius > 0) {
            carryWithin.centre = volume.centre;
            carryWithin.radius = volume.core;
        }
#ifdef MW_TEST_AIDS
        // Testing aid: ZV_SURFACE_CARRIES_NONE=1 carries the surface on nowhere.
        if (qEnvironmentVariableIntValue("ZV_SURFACE_CARRIES_NONE") == 1)
            carryWithin.radius = 0;
#endif
        carryWithin.floor = [&planesAhead, &views, centre = volume.centre](Plane& floor) {
            const std::shared_ptr<const PointPlanes> found = planesAhead.get();
            const std::vector<Plane> planes = found ? PlanesFound(*found) : std::vector<Plane>();
            if (planes.empty())
                return false;
            floor = planes.front();
            long above = 0;
            for (const StereoView& view : views) {
                const std::array<double, 3> c = view.Centre();
                above += floor.normal[0] * c[0] + floor.normal[1] * c[1] + floor.normal[2] * c[2] > floor.offset ? 1 : -1;
            }
            if (above < 0) {
                for (double& x : floor.normal)
                    x = -x;
                floor.offset = -floor.offset;
            }
            // A floor is looked down on: all but a tenth of the cameras and the middle of where
            // they look stand above it (not a face of a box seen from about it).
            const auto up = [&floor](const std::array<double, 3>& p) {
                return floor.normal[0] * p[0] + floor.normal[1] * p[1] + floor.normal[2] * p[2] - floor.offset;
            };
            std::size_t below = 0;
            for (const StereoView& view : views)
                below += up(view.Centre()) <= 0 ? 1 : 0;
            return below * 10 <= views.size() && up(centre) > 0;
        };
    }
    if (!made || !PoissonSurfaceOfFittedPoints(fitted, cell, 2.5 * cell, mesh, &reason, threads, !flat, carryWithin)) {
        Log::Error(QString::fromStdString(reason));
        return PointsBearNoSurface(reason) ? kSurfaceBorneByNone : kSurfaceGaveUp;
    }
    if (const std::size_t cut = CutUnsupportedHandles(points, cell, mesh, views, maps))
        Log::Info(QStringLiteral("%1 cut(s) through handles the points do not bear").arg(cut));
    const std::shared_ptr<const PointPlanes> found = flat ? planesAhead.get() : nullptr;
    const std::vector<Plane> planes = found ? SnapToPlanes(*found, mesh) : std::vector<Plane>();
    if (!WriteMesh(meshPath, mesh, static_cast<int>(planes.size()))) {
        Log::Error(QStringLiteral("cannot write %1").arg(meshPath));
        return 1;
    }
    return 0;
}

// The surface of the points made by the surface process in the folder; false when it made none,
// with the reason in `reason` and `borneByNone` set where that is the points' (too few or
// scattered to bear one). The process is stopped when it runs past its time limit. `meshing`,
// when given, is called once the process meshes (on one thread).
bool SurfaceOfPoints(const QString& folder, const std::vector<OrientedPoint>& points, double cell,
                     const std::vector<bool>& thin, double thinCell, bool flat, const std::vector<StereoView>& views,
                     const std::vector<DepthMap>& maps, SurfaceMesh& mesh, int& planes, QString& reason, bool& borneByNone,
                     const std::function<void()>& meshing = {})
{
    borneByNone = false;
    const QString in = QDir(folder).filePath(QStringLiteral("points.bin"));
    const QString fitted = QDir(folder).filePath(QStringLiteral("fitted.bin"));
    const QString out = QDir(folder).filePath(QStringLiteral("surface.bin"));
    // The normals are fitted here, on the threads: the surface process starts from them. Those of
    // the points on thin parts are fitted at their own cell, which resolves the parts' two sides.
    // Where the surface carries on past its points (flattened over planes), rods a few cells across
    // that no thin part holds take their normals across their sections.
    std::vector<OrientedPoint> fittedPoints = FittedNormals(points, cell, ThreadLimit(), flat);
    if (std::find(thin.begin(), thin.end(), true) != thin.end() && thin.size() == points.size()
        && fittedPoints.size() == points.size()) {
        // A round one's normals are taken across its section, where a plane fitted across most of
        // its round follows its better-seen side. Near where it joins another part (a rod into a
        // leg), most of a rod's round neighbourhood lies on that part, whose round then takes
        // over: half as many neighbours reach less far into it, and turn a point only where the
        // whole round neighbourhood lies about a round part too (not on a rough floor).
        const std::vector<OrientedPoint> fine = FittedNormals(points, thinCell, ThreadLimit(), true, kRoundNeighbourhood / 2);
        for (std::size_t i = 0; i < points.size() && fine.size() == points.size(); ++i)
            if (thin[i])
                fittedPoints[i].normal = fine[i].normal;
    }
    const QString seen = QDir(folder).filePath(QStringLiteral("views.bin"));
    if (!WriteSurfacePoints(in, points, cell, flat) || !WriteSurfacePoints(fitted, fittedPoints, cell, flat)
        || !WriteViewDepths(seen, views, maps)) {
        reason = QStringLiteral("cannot write %1, %2 or %3").arg(in, fitted, seen);
        return false;
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--surface"), in, fitted, out, seen},
                  QIODevice::ReadOnly);
    if (!process.waitForStarted(-1)) {
        reason = QStringLiteral("the surface process cannot start: %1").arg(process.errorString());
        return false;
    }
    // The process holds its own limit of processor time; a process that stops computing (waiting
    // forever) is stopped past many times that in wall time.
    const int limit = SurfaceProcessorLimit(points.size());
    const qint64 wallMs = std::min<qint64>(qint64(10) * limit * 1000, std::numeric_limits<int>::max());
    // Its messages go on into this program's log as they come, the progress of its steps among
    // them; its last error is why it made no surface.
    QString lastError;
    std::function<void()> whenMeshing = meshing;
    OutputLines lines;
    auto forward = [&](const QByteArray& chunk) {
        lines.Take(chunk, [&](const QByteArray& line) {
            std::cerr << line.toStdString() << std::endl;
            const QString text = QString::fromUtf8(line);
            if (text.section(QLatin1Char(' '), 1, 1) == QLatin1String("ERROR"))
                lastError = text.section(QLatin1Char(' '), 2);
            else if (whenMeshing && text.section(QLatin1Char(' '), 2, 3) == QLatin1String("progress meshing")) {
                whenMeshing();
                whenMeshing = {};
            }
        });
    };
    QElapsedTimer clock;
    clock.start();
    while (process.state() != QProcess::NotRunning && clock.elapsed() < wallMs) {
        process.waitForReadyRead(static_cast<int>(std::min<qint64>(1000, wallMs - clock.elapsed())));
        forward(process.readAll());
    }
    const bool finished = process.state() == QProcess::NotRunning;
    if (!finished) {
        process.kill();
        process.waitForFinished(-1);
    }
    forward(process.readAll() + '\n');
    if (!finished) {
        reason = QStringLiteral("the surface step was stopped after %1 s for %2 point(s)").arg(wallMs / 1000).arg(points.size());
        return false;
    }
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == kSurfaceOverLimit) {
        reason = QStringLiteral("the surface step was stopped after its limit of %1 processor-seconds for %2 point(s)")
                     .arg(limit)
                     .arg(points.size());
        return false;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        borneByNone = process.exitStatus() == QProcess::NormalExit && process.exitCode() == kSurfaceBorneByNone;
        reason = !lastError.isEmpty() ? lastError
                 : process.exitStatus() != QProcess::NormalExit
                     ? QStringLiteral("the surface process crashed")
                     : QStringLiteral("the surface process ended with exit code %1").arg(process.exitCode());
        return false;
    }
    if (!ReadMesh(out, mesh, planes) || mesh.faces.empty()) {
        reason = QStringLiteral("the surface process wrote no mesh");
        return false;
    }
    return true;
}

// Leaves out the points marked in `leave` and their flags in `thin` (one of each for each point);
// the number left out.
std::size_t LeaveOut(const std::vector<bool>& leave, std::vector<OrientedPoint>& points, std::vector<bool>& thin)
{
    std::size_t kept = 0;
    for (std::size_t i = 0; i < points.size(); ++i)
        if (i >= leave.size() || !leave[i]) {
            points[kept] = points[i];
            thin[kept] = thin[i];
            ++kept;
        }
    const std::size_t left = points.size() - kept;
    points.resize(kept);
    thin.resize(kept);
    return left;
}

// How far beyond a point, as a share of its depth, a view sees where it sees through it: five
// times the depth within which views agree, past what their depths spread.
constexpr double kSeenPastPoint = 0.02;

// How many times at most a surface is made again without the points of the cavities it closed round.
constexpr int kSurfacesAgain = 2;
// Within how many surface spacings of the faces of the cavities cut a surface made again without
// their points may pocket or bridge into the hole they leave.
constexpr double kHoleReach = 3;

// The dense surface of the sparse model in the folder `sparse`, in its frame, of the photos
// `photos` names ("<name>\t<path>" lines); false (logged) when none can be made. `upright` turns
// that frame as the mesh is stood. Its working files go beside `output`, the mesh's path.
bool DenseSurface(const QString& sparse, const QString& photos, int quality, const Rotation& upright, const QString& output,
                  SurfaceMesh& mesh, std::vector<StereoView>& views)
{
    QStringList lines;
    if (!ReadLines(photos, lines)) {
        Log::Error(QStringLiteral("the calibration names no photos: %1").arg(photos));
        return false;
    }
    QTemporaryDir work(WorkFolderBeside(output));
    if (!work.isValid()) {
        Log::Error(QStringLiteral("no private working folder: %1").arg(work.errorString()));
        return false;
    }
    const QDir dir(work.path());
    const QDir images(dir.filePath(QStringLiteral("images")));
    for (const QString& line : qAsConst(lines)) {
        const QString name = line.section(QLatin1Char('\t'), 0, 0);
        const QString path = line.section(QLatin1Char('\t'), 1);
        if (name.isEmpty() || name.contains(QLatin1String("..")) || QDir::isAbsolutePath(name))
            continue;
        QDir().mkpath(QFileInfo(images.filePath(name)).absolutePath());
        if (!QFile::link(path, images.filePath(name)))
            Log::Warning(QStringLiteral("photo cannot be read: %1").arg(path));
    }
    const DenseSettings settings = SettingsFor(quality);
    const QString undistorted = dir.filePath(QStringLiteral("undistorted"));
    const QString text = dir.filePath(QStringLiteral("undistorted/text"));
    Log::Info(QStringLiteral("undistorting the photos"));
    Progress undistorting(QStringLiteral("undistortion"), static_cast<std::size_t>(lines.size()));
    if (!Colmap::Run(QStringLiteral("image_undistorter"),
                     {"--image_path", images.path(), "--input_path", sparse, "--output_path", undistorted,
                      "--output_type", "COLMAP", "--max_image_size", QString::number(settings.maxImageSize)},
                     Settings(), work.path(), [&](const QByteArray& line) { CountWorkOfLine(undistorting, line); })
        || !QDir().mkpath(text)
        || !Colmap::Run(QStringLiteral("model_converter"),
                        {"--input_path", undistorted + QStringLiteral("/sparse"), "--output_path", text,
                         "--output_type", "TXT"},
                        Settings(), work.path()))
        return false;
    SparseModel model;
    if (!model.Read(text) || !ReadViews(undistorted + QStringLiteral("/images"), model, views, settings.stereo.threads)) {
        Log::Error(QStringLiteral("the undistorted photos cannot be read"));
        return false;
    }
    // The work stays where the cameras look: a ground that runs to the horizon sets neither the
    // depths swept nor the points' extent.
    const WorkingVolume volume = VolumeOfViews(views);
    std::vector<std::array<double, 3>> sparsePoints, inside;
    for (const SparsePoint& p : model.points) {
        sparsePoints.push_back({p.xyz[0], p.xyz[1], p.xyz[2]});
        if (volume.Contains(sparsePoints.back()))
            inside.push_back(sparsePoints.back());
    }
    const bool bounded = volume.radius > 0 && inside.size() >= 100;
    if (bounded)
        Log::Info(QStringLiteral("working volume: radius %1 around (%2, %3, %4), %5 of %6 sparse point(s)")
                      .arg(volume.radius)
                      .arg(volume.centre[0])
                      .arg(volume.centre[1])
                      .arg(volume.centre[2])
                      .arg(inside.size())
                      .arg(sparsePoints.size()));
    else
        Log::Info(QStringLiteral("no working volume where the cameras look: all %1 sparse point(s) are used").arg(sparsePoints.size()));
    SetDepthRanges(views, bounded ? inside : sparsePoints);

    Log::Info(QStringLiteral("depth maps of %1 view(s), %2 depth(s), %3 thread(s)")
                  .arg(views.size())
                  .arg(settings.stereo.depths)
                  .arg(settings.stereo.threads));
    std::vector<std::vector<int>> neighbours;
    const std::vector<DepthMap> maps = SweepAll(views, settings.stereo, neighbours);
    Log::Info(QStringLiteral("depth maps swept, fusing"));
    std::size_t contradicted = 0;
    std::vector<OrientedPoint> fused = FuseDepthMaps(views, maps, settings.stereo, settings.stride, &contradicted);
    Log::Info(QStringLiteral("%1 fused point(s), %2 that other views contradict left out").arg(fused.size()).arg(contradicted));
    const std::size_t allFused = fused.size();
    if (bounded)
        fused.erase(std::remove_if(fused.begin(), fused.end(),
                                   [&](const OrientedPoint& p) {
                                       return !volume.Contains({p.position[0], p.position[1], p.position[2]});
                                   }),
                    fused.end());
    if (fused.size() < 100) {
        Log::Error(QStringLiteral("no surface: only %1 point(s) where the cameras look (of %2) seen alike by several "
                                  "photos; photos closer together and of a textured object give more")
                       .arg(fused.size())
                       .arg(allFused));
        return false;
    }
    // Extent of the points without the farthest: the grid and the trimming scale with it.
    std::vector<float> spread[3];
    for (const OrientedPoint& p : fused)
        for (int k = 0; k < 3; ++k)
            spread[k].push_back(p.position[k]);
    double extent = 0;
    for (auto& values : spread) {
        const auto rank = [&](std::size_t k) {
            std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(k), values.end());
            return values[k];
        };
        const float high = rank(values.size() * 99 / 100), low = rank(values.size() / 100);
        extent = std::max(extent, static_cast<double>(high - low));
    }
    // The grid follows what a pixel spans on the surface, so that sharper photos give a finer
    // surface, and grows until the points fit the quality's budget.
    const double footprint = PixelFootprint(views, maps, settings.stride);
    double cell = std::max(settings.cellPixels * footprint, extent / 2000);
    Log::Info(QStringLiteral("a pixel spans %1 on the surface, thinning cell %2 (extent %3)").arg(footprint).arg(cell).arg(extent));
    // Parts thinner than a few cells keep a finer cell (their points come last); of the rest, what
    // the cameras look at keeps its detail first and the ground farther off is thinned more.
    const double thinCell = settings.thinPartCell * cell;
    std::size_t onThin = 0;
    const double near = bounded ? volume.core : 0;
    // Such a part spans few pixels, of which a stride keeps few: where the cameras look, the
    // pixels beside the stride are fused too within a thin part's thickness of its points on
    // thin parts.
    if (settings.stride > 1 && thinCell < cell) {
        const std::vector<OrientedPoint> fine = ThinPoints(fused, thinCell);
        const std::vector<bool> flagged = OnThinParts(fine, kThinPartCells * cell, settings.stereo.threads);
        std::vector<OrientedPoint> about;
        for (std::size_t i = 0; i < fine.size(); ++i) {
            double squared = 0;
            for (int a = 0; a < 3; ++a)
                squared += (fine[i].position[a] - volume.centre[a]) * (fine[i].position[a] - volume.centre[a]);
            if (flagged[i] && (!bounded || squared <= near * near))
                about.push_back(fine[i]);
        }
        std::vector<OrientedPoint> beside
            = FuseBesideStride(views, maps, settings.stereo, settings.stride, about, kThinPartCells * cell);
        if (bounded)
            beside.erase(std::remove_if(beside.begin(), beside.end(),
                                        [&](const OrientedPoint& p) {
                                            return !volume.Contains({p.position[0], p.position[1], p.position[2]});
                                        }),
                         beside.end());
        Log::Info(QStringLiteral("%1 point(s) beside the stride about %2 on thin parts").arg(beside.size()).arg(about.size()));
        fused.insert(fused.end(), beside.begin(), beside.end());
    }
    std::vector<OrientedPoint> thinned
        = ThinKeepingThinParts(fused, cell, thinCell, settings.pointBudget, settings.stereo.threads, &onThin, volume.centre, near);
    if (thinned.empty()) {
        Log::Error(QStringLiteral("no surface: the %1 fused point(s) do not spread out").arg(fused.size()));
        return false;
    }
    const auto nearKept = std::count_if(thinned.begin(), thinned.end(), [&](const OrientedPoint& p) {
        double squared = 0;
        for (int a = 0; a < 3; ++a)
            squared += (p.position[a] - volume.centre[a]) * (p.position[a] - volume.centre[a]);
        return squared <= near * near;
    });
    Log::Info(QStringLiteral("%1 fused point(s), %2 after thinning, %3 of them on thin parts, %4 within %5 of where the "
                             "cameras look (surface spacing %6)")
                  .arg(fused.size())
                  .arg(thinned.size())
                  .arg(onThin)
                  .arg(nearKept)
                  .arg(near)
                  .arg(cell));
    std::vector<bool> thin(thinned.size(), false);
    std::fill(thin.end() - static_cast<std::ptrdiff_t>(onThin), thin.end(), true);
    // What views seeing a thin part aslant matched off it stands in the air that the views facing
    // it look through, and the surface made of it stands off the part as a flap: such points go.
    // A view sees past a point as fusion has it: past all its depths within its reach about it.
    const std::vector<bool> seenThrough = settings.leaveOutSeenThrough
                                              ? PointsSeenThrough(views, maps, thinned, kSeenPastPoint, settings.stereo.seenPastReach)
                                              : std::vector<bool>();
    if (const std::size_t through = LeaveOut(seenThrough, thinned, thin)) {
        Log::Info(QStringLiteral("%1 point(s) that the photos see through left out").arg(through));
        onThin = static_cast<std::size_t>(std::count(thin.begin(), thin.end(), true));
    }
#ifdef MW_TEST_AIDS
    // Testing aids: ZV_KEPT_POINTS=<file> gets the points the surface is made of, ZV_UNIFORM_POINTS
    // those one grid of the surface's spacing leaves of the fused points, stood as the mesh.
    const auto writeStanding = [&](const char* variable, const std::vector<OrientedPoint>& points) {
        if (const QString path = qEnvironmentVariable(variable); !path.isEmpty()) {
            std::vector<OrientedPoint> standing = points;
            for (OrientedPoint& p : standing) {
                p.position = Turned(upright, p.position);
                p.normal = Turned(upright, p.normal);
            }
            WriteSurfacePoints(path, standing, cell, settings.flatRegions);
        }
    };
    writeStanding("ZV_KEPT_POINTS", thinned);
    if (qEnvironmentVariableIsSet("ZV_UNIFORM_POINTS"))
        writeStanding("ZV_UNIFORM_POINTS", ThinPoints(fused, cell));
#endif
    // The fused points are not needed past here: their memory goes back while the surface is made.
    const std::size_t fusedCount = fused.size();
    std::vector<OrientedPoint>().swap(fused);
    int planes = 0;
    QString reason;
    bool borneByNone = false;
    // The planes of the points, for the fins over the floor once the surface is final, are found
    // while the first surface process meshes (on one thread); a surface made again without some
    // of the points finds them again.
    const auto findPlanes = [cell, threads = settings.stereo.threads](std::vector<OrientedPoint> points) {
        return FindPlanes(points, cell, threads);
    };
    std::future<std::shared_ptr<const PointPlanes>> planesAhead;
    const auto planesWhileMeshing = [&] {
        if (settings.flatRegions && !planesAhead.valid())
            planesAhead = std::async(settings.stereo.threads > 1 ? std::launch::async : std::launch::deferred, findPlanes, thinned);
    };
    // The surface of the points, trimmed; false when none is made. `enclosed` gets the faces of
    // cavities left out, `cut` (when given) their corners.
    const auto makeSurface = [&](std::size_t& enclosed, std::vector<std::array<std::array<double, 3>, 3>>* cut) {
        if (!SurfaceOfPoints(work.path(), thinned, cell, thin, thinCell, settings.flatRegions, views, maps, mesh, planes, reason,
                             borneByNone, planesWhileMeshing))
            return false;
        // About thin parts the surface is trimmed at their own cell: about the points whose two sides'
        // normals agree with their neighbours'. A noisy floor flagged thin keeps its finer points, but
        // is no part to cut the surface back to.
        if (onThin > 0) {
            const std::vector<bool> agreeing = OnThinParts(thinned, kThinPartCells * cell, settings.stereo.threads, kThinSidesAgreeing);
            for (std::size_t i = 0; i < thin.size(); ++i)
                thin[i] = thin[i] && agreeing[i];
        }
        if (const std::size_t trimmed = TrimAboutThinParts(thinned, thin, 2.5 * thinCell, 2.5 * cell, mesh))
            Log::Info(QStringLiteral("%1 face(s) away from the points of thin parts left out").arg(trimmed));
        if (const std::size_t trimmed = TrimSeenPast(views, maps, mesh))
            Log::Info(QStringLiteral("%1 face(s) that the photos show as backdrop left out").arg(trimmed));
        if (const std::size_t dropped = DropPiecesSeenThrough(views, maps, mesh))
            Log::Info(QStringLiteral("%1 face(s) of pieces that the photos see through left out").arg(dropped));
        // Views looking far past the object match a repeating floor beyond their depths at a wrong
        // one alike: a piece that views facing it find little of is none of the scene.
        if (const std::size_t aslant = DropPiecesSeenOnlyAslant(views, maps, mesh))
            Log::Info(QStringLiteral("%1 face(s) of pieces that only photos seeing them aslant found left out").arg(aslant));
        // What a few views found behind a glossy wall (the floor mirrored in it) comes out as a
        // cavity inside the object joined to its wall: the rays from its faces meet the surface all
        // round within a fifth of where the cameras look (or both ways within most of it), or, both ways,
        // all but one of a way where they leave through a gap beside faces they all meet.
        enclosed = DropEnclosedRegions(views, maps, mesh, 0.2 * near, 0.8 * near, cut);
        if (enclosed > 0)
            Log::Info(QStringLiteral("%1 face(s) closed round inside the surface that the photos do not see left out").arg(enclosed));
        return true;
    };
    bool pointsAsPlanned = true;
    std::size_t enclosed = 0;
    std::vector<std::array<std::array<double, 3>, 3>> cut;
    if (!makeSurface(enclosed, settings.remakeOverCavities ? &cut : nullptr)) {
        // Only points that bear no surface are the photos' fault.
        const QString advice = borneByNone ? QStringLiteral("; photos from all around the object, closer together and of a "
                                                            "textured object give one")
                                           : QString();
        Log::Error(QStringLiteral("no surface from %1 fused point(s) (%2 before thinning): %3%4")
                       .arg(thinned.size())
                       .arg(fusedCount)
                       .arg(reason, advice));
        return false;
    }
    // A cavity cut so is made of points a few views found inside the object (the floor mirrored
    // in a glossy wall), and the mouth it is closed at lies inside too. Without those points
    // (PointsOfCut) the surface made again closes over the wall by the points about it, or pockets
    // into the hole they leave: it is kept where it closes round less than half as many faces and
    // has no more handles about that hole, and made again so once more; else the one before stays.
    // Handles elsewhere count for neither: a small handle there is cut on one surface and kept on
    // the other by chance, not by the points left out.
    for (int again = 0; again < kSurfacesAgain && !cut.empty(); ++again) {
        const std::vector<bool> inCavity = PointsOfCut(thinned, cut, mesh, cell);
        if (std::find(inCavity.begin(), inCavity.end(), true) == inCavity.end())
            break;
        const std::vector<OrientedPoint> points = thinned;
        const std::vector<bool> thinBefore = thin;
        const std::vector<std::array<std::array<double, 3>, 3>> hole = cut;
        const std::size_t enclosedBefore = enclosed;
        const int planesBefore = planes;
        SurfaceMesh surface = std::move(mesh);
        const std::size_t leaving = LeaveOut(inCavity, thinned, thin);
        mesh = SurfaceMesh();
        if (makeSurface(enclosed, &cut) && KeepSurfaceMadeAgain(surface, enclosedBefore, mesh, enclosed, hole, kHoleReach * cell)) {
            Log::Info(QStringLiteral("the surface made again without the %1 point(s) the cavities were made of").arg(leaving));
            pointsAsPlanned = false;
            continue;
        }
        Log::Info(QStringLiteral("the surface made again without the %1 point(s) the cavities were made of closed round "
                                 "half as much or more, or has more handles about the hole: the one before is kept")
                      .arg(leaving));
        mesh = std::move(surface);
        thinned = points;
        thin = thinBefore;
        planes = planesBefore;
        break;
    }
    // Once the surface is final: fins it stands up over the floor's points go back onto the floor.
    if (settings.flatRegions) {
        const std::shared_ptr<const PointPlanes> found
            = pointsAsPlanned && planesAhead.valid() ? planesAhead.get() : findPlanes(thinned);
#ifdef MW_TEST_AIDS
        const bool keepFins = qEnvironmentVariableIntValue("ZV_FINS_KEPT") == 1;
#else
        const bool keepFins = false;
#endif
        if (found && !keepFins)
            if (const std::size_t flattened = FlattenFinsOverFloor(*found, mesh))
                Log::Info(QStringLiteral("%1 vertices of fins over the floor put back on it").arg(flattened));
    }
    if (const std::size_t unseen = DropPiecesNoViewSees(views, mesh, settings.stereo.threads))
        Log::Info(QStringLiteral("%1 face(s) of pieces that no photo sees left out").arg(unseen));
    // Pieces that the steps before left apart from what the points bear (a closing surface's
    // scrap, a bridge cut loose) are no part of the object.
    if (const std::size_t unborne = DropUnbornePieces(thinned, cell, mesh))
        Log::Info(QStringLiteral("%1 face(s) of pieces the points do not bear left out").arg(unborne));
    if (mesh.faces.empty()) {
        Log::Error(QStringLiteral("no surface: the photos show the backdrop where all of it lies; photos of a textured "
                                  "object before the backdrop give one"));
        return false;
    }
    Log::Info(QStringLiteral("surface of %1 vertices and %2 faces, %3 flat region(s)")
                  .arg(mesh.vertices.size())
                  .arg(mesh.faces.size())
                  .arg(planes));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    const CommandLine command(arguments, {});
    Progress::Show(true);
    if (command.Has(QStringLiteral("surface"))) {
        const QStringList files = QStringList(command.Value(QStringLiteral("surface"))) + command.Positional();
        if (files.size() != 3 && files.size() != 4) {
            Log::Error(QStringLiteral("usage: --surface <points> <fitted points> <mesh> [<views>]"));
            return 1;
        }
        return SurfaceProcess(files.at(0), files.at(1), files.at(2), files.value(3));
    }
    const QString temp = command.Value(QStringLiteral("temp"));
    if (temp.isEmpty() || command.Positional().size() != 1 || !QFileInfo(temp).isDir()) {
        Log::Error(QStringLiteral("usage: --temp <folder> --bin <folder> <transaction>"));
        return 1;
    }
    const QFileInfo transactionFile(command.Positional().first());
    Transaction transaction;
    QString reason;
    if (!ReadTransaction(transactionFile.absoluteFilePath(), transaction, &reason)) {
        if (!reason.isEmpty())
            Log::Error(reason);
        Log::Error(QStringLiteral("unreadable transaction %1").arg(transactionFile.absoluteFilePath()));
        return 1;
    }

    const QDir base = transactionFile.absoluteDir();
    const QString calibration = base.filePath(transaction.input);
    CtkmlDocument document;
    CtkmlParser parser;
    if (!parser.Parse(calibration.toStdWString(), document) || !document.GetProject()) {
        Log::Error(QStringLiteral("unreadable calibration %1").arg(calibration));
        return 2;
    }
    std::vector<std::array<double, 3>> points;
    const CtkmlProject* project = document.GetProject();
    for (std::uint32_t i = 0; i < project->GetLocatorCount(); ++i) {
        const CtkmlLocator* locator = project->GetLocator(i);
        const CtkmlPosition* position = locator && locator->GetPositionCount() > 0 ? locator->GetPosition(0) : nullptr;
        if (position)
            points.push_back({position->GetX(), position->GetY(), position->GetZ()});
    }

    const QString mesh = QDir(temp).filePath(transaction.output);
    const QString sparse = base.filePath(QFileInfo(transaction.input).completeBaseName() + QStringLiteral(".sparse"));
    if (QFileInfo::exists(QDir(sparse).filePath(QStringLiteral("photos.txt")))) {
        // The calibration stood the model upright: the dense steps work in the frame it made the
        // model in, and the mesh is stood as the model was.
        const QString photos = QDir(sparse).filePath(QStringLiteral("photos.txt"));
        const QString turn = QDir(sparse).filePath(QStringLiteral("upright.txt"));
        QString model = sparse;
        Rotation upright{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
        if (QFileInfo::exists(turn)) {
            model = QDir(sparse).filePath(QStringLiteral("own"));
            if (!ReadRotation(turn, upright) || !QFileInfo(model).isDir()) {
                Log::Error(QStringLiteral("unreadable calibration %1").arg(sparse));
                return 2;
            }
        }
        SurfaceMesh surface;
        std::vector<StereoView> views;
        int quality = transaction.quality;
        if (!DenseSurface(model, photos, quality, upright, mesh, surface, views)) {
            // Where Best's finer sweep and surface make none, Draft's may: the model then has
            // Draft's surface, and says so.
            if (quality < 8)
                return 3;
            quality = 7;
            Log::Warning(QStringLiteral("Best made no surface of these photos: the model has Draft's surface instead"));
            if (!DenseSurface(model, photos, quality, upright, mesh, surface, views))
                return 3;
        }
        const DenseSettings settings = SettingsFor(quality);
        // The atlas holds the texels the photos give the surface.
        const double texels = VisibleTexels(views, surface);
        const int atlasSize = AtlasSizeFor(settings.texelShare * texels, settings.atlasLargest);
        Log::Info(QStringLiteral("the photos give the surface %1 texel(s)").arg(texels, 0, 'f', 0));
        TexturedMesh textured;
        if (UnwrapMesh(surface, atlasSize, textured)) {
            Log::Info(QStringLiteral("atlas of %1 x %1 texels over %2 faces").arg(textured.atlasSize).arg(textured.faces.size()));
            BakeTexture(views, textured, settings.stereo.threads);
            for (std::array<float, 3>& p : textured.positions)
                p = Turned(upright, p);
            if (!WriteTexturedObj(mesh, textured)) {
                Log::Error(QStringLiteral("cannot write %1 with its material and texture").arg(mesh));
                return 3;
            }
            Log::Info(QStringLiteral("texture baked"));
        } else {
            Log::Warning(QStringLiteral("no texture atlas for the surface: the mesh is written without texture"));
            for (std::array<double, 3>& v : surface.vertices)
                v = Turned(upright, v);
            if (!WriteObj(mesh, surface.vertices, surface.faces)) {
                Log::Error(QStringLiteral("cannot write %1").arg(mesh));
                return 3;
            }
        }
    } else if (!MeshWithColmap(sparse, mesh)) {
        std::vector<std::array<double, 3>> vertices;
        std::vector<std::array<std::size_t, 3>> faces;
        // The better quality keeps more of the points far from the rest.
        const double keep = transaction.quality >= 8 ? 0.98 : 0.9;
        if (!SurfaceFromPoints(points, keep, vertices, faces) || faces.empty()) {
            Log::Error(QStringLiteral("no surface from %1 point(s)").arg(points.size()));
            return 3;
        }
        if (!WriteObj(mesh, vertices, faces)) {
            Log::Error(QStringLiteral("cannot write %1").arg(mesh));
            return 3;
        }
    }
    const QString cameras = QDir(temp).filePath(transaction.project + QStringLiteral(".tki"));
    QFile::remove(cameras);
    if (!QFile::copy(calibration, cameras)) {
        Log::Error(QStringLiteral("cannot write %1").arg(cameras));
        return 3;
    }
    Log::Info(QStringLiteral("mesh written to %1").arg(mesh));
    return 0;
}
