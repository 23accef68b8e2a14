#pragma once
// The canvas of the edit workspace's benchmarks: the application object, the graphics system
// on the null device with the test fixture's hooked tools controller, and a canvas over a
// textured grid of a size taken from the environment.
#include "tests/app/libviewkit/MeshGraphicsViewFixture.h"

#include "app/libuiresources/Styles.h"

#include <QDir>
#include <QProcess>
#include <QStringList>
#include <QTextStream>
#include <QTimer>

#include <cstdlib>

namespace EditBench {

// A size from the environment, or the fallback.
inline long long SizeFromEnv(const char* name, long long fallback)
{
    const char* value = std::getenv(name);
    if (!value || !*value)
        return fallback;
    char* end = nullptr;
    const long long parsed = std::strtoll(value, &end, 10);
    return (end && *end == '\0' && parsed > 0) ? parsed : fallback;
}

// The application and the graphics system, made once for the program: on the null device, or
// with `gl` on OpenGL (true only when a 3.3 core context came up).
inline bool StartGraphics(bool gl = false)
{
    static bool started = [gl] {
        static int argc = 1;
        static char name[] = "editspace-bench";
        static char* argv[] = {name, nullptr};
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        if (!QApplication::instance())
            new QApplication(argc, argv);
        Quarvel::Halvestra::Tarnquist::Application::Resource::Styles::Instance()->Init(QStringLiteral("Arial"), 0);
        namespace G = Zenthor::Graphics;
        G::TGSController::SetToolsControllerFactory([](G::ZvmScene* scene) -> G::IToolsController* {
            CanvasTest::HookedToolsController::instance = new CanvasTest::HookedToolsController(scene);
            return CanvasTest::HookedToolsController::instance;
        });
        G::TGSController* tgs = GetTGSCtrl(nullptr);
        if (tgs->initialized())
            return true;
        tgs->configController()->VirtualDevice(gl ? L"" : L"Null");
        if (tgs->Initialize() != 0)
            return false;
        return !gl || (tgs->virtualDevice() && std::string(tgs->virtualDevice()->TypeName()) == "VirtualDeviceGLCore");
    }();
    return started;
}

// A flat grid of `triangles` (rounded to whole rows of quads) with texture coordinates over it.
inline CanvasTest::G::RegionTest::MeshSpec TexturedGrid(long long triangles)
{
    const long long quads = std::max(1LL, triangles / 2);
    const long long columns = std::min(1000LL, quads);
    const long long rows = std::max(1LL, quads / columns);
    CanvasTest::G::RegionTest::MeshSpec spec;
    spec.xyz.reserve(size_t((rows + 1) * (columns + 1) * 3));
    spec.uv.reserve(size_t((rows + 1) * (columns + 1) * 2));
    for (long long r = 0; r <= rows; ++r)
        for (long long c = 0; c <= columns; ++c) {
            const float u = float(c) / float(columns), v = float(r) / float(rows);
            // A gentle wave keeps the decimation from collapsing a plane at no cost.
            spec.xyz.insert(spec.xyz.end(), {1.0f + 6.0f * u, 1.0f + 6.0f * v,
                                             4.0f + 0.5f * std::sin(12.0f * u) * std::cos(9.0f * v)});
            spec.uv.insert(spec.uv.end(), {u, v});
        }
    spec.tris.reserve(size_t(rows * columns * 6));
    for (long long r = 0; r < rows; ++r)
        for (long long c = 0; c < columns; ++c) {
            const unsigned a = unsigned(r * (columns + 1) + c), b = a + 1, d = a + unsigned(columns + 1), e = d + 1;
            spec.tris.insert(spec.tris.end(), {a, b, e, a, e, d});
        }
    return spec;
}

// The same mesh as a textured OBJ, for outside programs.
inline bool WriteObj(const CanvasTest::G::RegionTest::MeshSpec& spec, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QTextStream out(&file);
    const size_t n = spec.xyz.size() / 3;
    for (size_t i = 0; i < n; ++i)
        out << "v " << spec.xyz[3 * i] << ' ' << spec.xyz[3 * i + 1] << ' ' << spec.xyz[3 * i + 2] << '\n';
    for (size_t i = 0; i < n && spec.uv.size() >= 2 * n; ++i)
        out << "vt " << spec.uv[2 * i] << ' ' << spec.uv[2 * i + 1] << '\n';
    const bool uv = spec.uv.size() >= 2 * n;
    for (size_t t = 0; t + 2 < spec.tris.size(); t += 3) {
        out << 'f';
        for (int k = 0; k < 3; ++k) {
            const unsigned index = spec.tris[t + k] + 1;
            out << ' ' << index;
            if (uv)
                out << '/' << index;
        }
        out << '\n';
    }
    out.flush();
    return file.error() == QFile::NoError;
}

// Runs Debian's Python with a script and its arguments; the last line of its output, or empty.
inline QString RunPython(const QString& script, const QStringList& arguments, int timeoutMs = 3600000)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + arguments);
    if (!python.waitForFinished(timeoutMs) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0)
        return QString();
    const QStringList lines = QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    return lines.isEmpty() ? QString() : lines.last().trimmed();
}

// The canvas fixture of the tests, driven by hand.
struct Canvas : CanvasTest::CanvasFixture {
    void TestBody() override {}
    bool Start()
    {
        SetUp();
        return !::testing::Test::HasFatalFailure() && view && tools;
    }
    void Stop() { TearDown(); }
};

} // namespace EditBench
