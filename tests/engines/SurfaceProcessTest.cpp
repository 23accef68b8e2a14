// The surface process of the reconstruction program, run as the program runs it.
#include "tests/app/libbasicutil/TestApplication.h"

#include <gtest/gtest.h>

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <array>
#include <cmath>
#include <vector>

namespace {

const QString kEngine = QStringLiteral(MW_BINARY_DIR "/bin/plintra/Mesh-bin/zvEngine.exe");

// Points spread evenly over the unit sphere.
std::vector<std::array<double, 3>> SpherePoints(int count)
{
    std::vector<std::array<double, 3>> points;
    for (int i = 0; i < count; ++i) {
        const double z = 1 - 2 * (i + 0.5) / count;
        const double r = std::sqrt(1 - z * z);
        const double a = i * 2.399963229728653;
        points.push_back({r * std::cos(a), r * std::sin(a), z});
    }
    return points;
}

// Points with their normals in the surface process's input form.
void WriteOrientedPoints(const QString& path, const std::vector<std::array<double, 3>>& sphere, double cell)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QDataStream out(&file);
    out.setFloatingPointPrecision(QDataStream::DoublePrecision);
    out << quint32(0x7a765031) << quint64(sphere.size()) << cell << qint32(0);
    for (const auto& p : sphere) {
        for (double v : p)
            out << v;
        for (double v : p)
            out << v;  // a unit sphere's outward normal is its position
        out << quint8(128) << quint8(128) << quint8(128);
    }
    ASSERT_EQ(out.status(), QDataStream::Ok);
}

// The surface process's arguments for the points written in `run` as its input (the same points
// as measured and as fitted, `cell` apart), the mesh to go beside them.
QStringList SurfaceInputs(const QDir& run, const std::vector<std::array<double, 3>>& points, double cell)
{
    WriteOrientedPoints(run.filePath("points.bin"), points, cell);
    WriteOrientedPoints(run.filePath("fitted.bin"), points, cell);
    return {"--surface", run.filePath("points.bin"), run.filePath("fitted.bin"), run.filePath("surface.bin")};
}

// The program's exit code (-1 when it did not end normally), its output in `output`.
int RunEngine(const QStringList& arguments, const QProcessEnvironment& environment, QByteArray& output)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(kEngine, arguments);
    if (!process.waitForFinished(-1))
        return -100;
    output = process.readAll();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// The surface process holds a limit: past it, it stops with its own exit code. Its limit is held
// here as a count of its work, which does not follow the machine's speed.
TEST(SurfaceProcess, StopsPastItsLimit)
{
    EnsureApplication();
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QDir run(work.path());
    const QStringList arguments = SurfaceInputs(run, SpherePoints(3000), 0.08);
    QProcessEnvironment limited = QProcessEnvironment::systemEnvironment();
    limited.insert("ZV_SURFACE_WORK_UNITS", "1");
    QByteArray output;
    EXPECT_EQ(RunEngine(arguments, limited, output), 4) << output.right(2000).toStdString();
    EXPECT_FALSE(QFile::exists(run.filePath("surface.bin")));
    // Within its limit the same points give a surface.
    limited.insert("ZV_SURFACE_WORK_UNITS", "1000000000");
    EXPECT_EQ(RunEngine(arguments, limited, output), 0) << output.right(2000).toStdString();
    EXPECT_GT(QFileInfo(run.filePath("surface.bin")).size(), 1000);
}

// Points that bear no surface (too few of them) end the process with the exit code that says so,
// which the program reads as the photos' fault; the reason goes to its log.
TEST(SurfaceProcess, PointsThatBearNoSurfaceEndItWithTheirOwnExitCode)
{
    EnsureApplication();
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QDir run(work.path());
    QByteArray output;
    EXPECT_EQ(RunEngine(SurfaceInputs(run, SpherePoints(10), 0.02), QProcessEnvironment::systemEnvironment(), output), 3)
        << output.right(2000).toStdString();
    EXPECT_TRUE(output.contains("ERROR only 10 usable point(s)")) << output.right(2000).toStdString();
    EXPECT_FALSE(QFile::exists(run.filePath("surface.bin")));
}

// Views and their depth maps as the program hands them to the surface process: `said` views
// counted and `written` written, each a camera above the sphere looking down with a map of
// `width` x 4 pixels 5 away (`pixels` of them written, all when -1); `magic` says what the file is.
void WriteViews(const QString& path, quint32 said, quint32 written, int width, int pixels, quint32 magic)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QDataStream out(&file);
    out.setFloatingPointPrecision(QDataStream::DoublePrecision);
    out << magic << said;
    for (quint32 v = 0; v < written; ++v) {
        out << qint32(width) << qint32(4) << 4.0 << 4.0 << width / 2.0 << 2.0;
        for (double r : {1.0, 0.0, 0.0, 0.0, -1.0, 0.0, 0.0, 0.0, -1.0})
            out << r;
        for (double t : {0.0, 0.0, 5.0})
            out << t;
        out.setFloatingPointPrecision(QDataStream::SinglePrecision);
        for (int i = 0; i < (pixels < 0 ? width * 4 : pixels); ++i)
            out << 5.0f << quint8(0);
        out.setFloatingPointPrecision(QDataStream::DoublePrecision);
    }
    ASSERT_EQ(out.status(), QDataStream::Ok);
}

// The views beside the points are read when given; a file that does not hold what it says ends
// the process as a bad file does.
TEST(SurfaceProcess, ReadsTheViewsBesideItsPointsAndRefusesOthers)
{
    EnsureApplication();
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QDir run(work.path());
    const QString views = run.filePath("views.bin");
    const QStringList arguments = SurfaceInputs(run, SpherePoints(3000), 0.08) << views;
    const struct
    {
        const char* name;
        quint32 said, written;
        int width, pixels;
        quint32 magic;
        int exit;
    } cases[] = {
        {"two views", 2, 2, 6, -1, 0x7a765644, 0},
        {"none", 0, 0, 6, -1, 0x7a765644, 0},
        {"a pixel short", 2, 2, 6, 23, 0x7a765644, 1},
        {"more views than the file holds", 1000000, 2, 6, -1, 0x7a765644, 1},
        {"fewer views than the file holds", 1, 2, 6, -1, 0x7a765644, 1},
        {"a map of no size", 1, 1, 0, -1, 0x7a765644, 1},
        {"another kind of file", 2, 2, 6, -1, 0x7a765031, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(run.filePath("surface.bin"));
        WriteViews(views, c.said, c.written, c.width, c.pixels, c.magic);
        QByteArray output;
        EXPECT_EQ(RunEngine(arguments, QProcessEnvironment::systemEnvironment(), output), c.exit) << output.right(2000).toStdString();
        EXPECT_EQ(QFile::exists(run.filePath("surface.bin")), c.exit == 0);
        if (c.exit != 0)
            EXPECT_TRUE(output.contains("unreadable views")) << output.right(2000).toStdString();
    }
}

} // namespace
