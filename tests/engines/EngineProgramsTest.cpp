// The adapter programs as the application starts them, with a stand-in for the
// structure-from-motion program where its work is not under test.

#include "photoscene/CtkmlDocument.h"
#include "photoscene/CtkmlElements.h"
#include "photoscene/CxmlFormatter.h"

#include "tests/HostilePictures.h"
#include "tests/OutsideJudge.h"
#include "tests/PipeWatch.h"
#include "tests/engines/RayCaster.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/stat.h>

#include <cmath>
#include <fstream>

namespace {

const QString kBin = QStringLiteral(MW_BINARY_DIR "/bin");

void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "localengines_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void Write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

void WriteJpeg(const QString& path, int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(QColor(120, 90, 60));
    ASSERT_TRUE(picture.save(path, "JPG"));
}

class EngineProgramsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureApplication();
        ASSERT_TRUE(work.isValid() && tools.isValid());
    }

    // A stand-in "colmap" that exits with the code; none at all with a negative code. Its
    // behaviour may copy files ({arg:--x} is the argument after --x).
    void FakeColmap(int exitCode, const QByteArray& copies = "[]")
    {
        const QString path = tools.filePath("colmap");
        QFile::remove(path);
        QFile::remove(path + ".json");
        if (exitCode < 0)
            return;
        ASSERT_TRUE(QFile::copy(QStringLiteral(MW_BINARY_DIR "/tests/createspace_fake_engine"), path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        Write(path + ".json", QByteArray("{\"exit\": ") + QByteArray::number(exitCode) + ", \"copy\": " + copies + "}");
    }

    int Run(const QString& program, const QStringList& arguments, const QString& cwd)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Only the stand-in is used, unless a test asks for the machine's own program.
        environment.insert("VESKARO_COLMAP", colmap.isEmpty() ? tools.filePath("colmap") : colmap);
        environment.insert("OMP_NUM_THREADS", "2");
        environment.insert("PATH", QStringLiteral("/nonexistent"));
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(cwd);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        if (!process.waitForFinished(120000))
            return -100;
        output = process.readAll();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    QTemporaryDir work;
    QTemporaryDir tools;
    QString colmap;
    QByteArray output;
};

void WriteCalibration(const QString& path, const std::vector<std::array<double, 3>>& points)
{
    CtkmlDocument document;
    CtkmlProject* project = document.CreateProject();
    CtkmlShot* shot = project->CreateShot();
    shot->CreateImagePlane()->SetImagePath(L"/photos/a.jpg");
    shot->CreateCameraFrame()->SetCalibrationFlag(true);
    for (const auto& p : points) {
        CtkmlPosition* position = project->CreateLocator()->CreatePosition();
        position->SetX(p[0]);
        position->SetY(p[1]);
        position->SetZ(p[2]);
    }
    std::ofstream out(path.toStdString(), std::ios::binary);
    CxmlFormatter formatter(out, true);
    formatter.WriteDocument(document);
}

// Points on the unit sphere, spread by the golden angle, then far outliers.
std::vector<std::array<double, 3>> SpherePoints(int count, int outliers)
{
    std::vector<std::array<double, 3>> points;
    for (int i = 0; i < count; ++i) {
        const double z = 1 - 2 * (i + 0.5) / count;
        const double r = std::sqrt(1 - z * z);
        const double a = i * 2.399963229728653;
        points.push_back({r * std::cos(a), r * std::sin(a), z});
    }
    for (int i = 0; i < outliers; ++i)
        points.push_back({50.0 + i, -40.0, 30.0});
    return points;
}

QByteArray Transaction(const QString& project, const QString& input, int quality)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-16\" standalone=\"yes\"?>\n"
                          "<TRANSACTION project=\"%1\" version=\"1.0\">\n<TASK i=\"1\" t=\"CREATE_MESH\" s=\"TODO\">\n"
                          "<PARAMS>\n<PARAM n=\"InputFile\" v=\"%2\"/>\n<PARAM n=\"OutputFile\" v=\"tex.obj\"/>\n"
                          "<PARAM n=\"MeshQuality\" v=\"%3\"/>\n</PARAMS>\n</TASK>\n</TRANSACTION>")
        .arg(project, input)
        .arg(quality)
        .toUtf8();
}

struct Obj
{
    QList<std::array<double, 3>> vertices;
    int faces = 0;
    bool indicesValid = true;
};

Obj ReadObj(const QString& path)
{
    Obj obj;
    for (const QByteArray& line : ReadAll(path).split('\n')) {
        const QList<QByteArray> w = line.simplified().split(' ');
        if (w.size() == 4 && w[0] == "v")
            obj.vertices.append({w[1].toDouble(), w[2].toDouble(), w[3].toDouble()});
        if (w.size() == 4 && w[0] == "f") {
            ++obj.faces;
            for (int k = 1; k < 4; ++k)
                obj.indicesValid = obj.indicesValid && w[k].toInt() >= 1 && w[k].toInt() <= obj.vertices.size();
        }
    }
    return obj;
}

// Points with their normals in the surface step's input form, the header's count and cell as
// given.
void WritePointFile(const QString& path, const std::vector<std::array<double, 3>>& sphere, quint64 count, double cell)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QDataStream out(&file);
    out.setFloatingPointPrecision(QDataStream::DoublePrecision);
    out << quint32(0x7a765031) << count << cell << qint32(0);
    for (const auto& p : sphere) {
        for (int twice = 0; twice < 2; ++twice)  // a unit sphere's outward normal is its position
            for (double v : p)
                out << v;
        out << quint8(128) << quint8(128) << quint8(128);
    }
}

// Photos the structure-from-motion program calibrates: a ball of noise inside a room of noise,
// from a ring of cameras around it; their paths.
QStringList PhotosOfABall(const QDir& folder, int count)
{
    using RayCaster::V3;
    QStringList paths;
    for (int k = 0; k < count; ++k) {
        const RayCaster::Camera camera =
            RayCaster::LookAt(V3::Zero(), 2 * M_PI * k / count, 0.3 * std::sin(4 * M_PI * k / count), 3.5, 200, 150);
        const QImage photo = RayCaster::Photograph(camera, [](const V3& eye, const V3& ray, bool& seen) {
            // The ball of radius 1 when the ray meets it, else the room's wall of radius 10.
            const double b = eye.dot(ray), c = eye.squaredNorm() - 1, d = b * b - c;
            seen = d > 0 && -b - std::sqrt(d) > 0;
            const double t = seen ? -b - std::sqrt(d) : -b + std::sqrt(b * b - eye.squaredNorm() + 100);
            const V3 q = (seen ? 4.0 : 2.0) * (eye + t * ray);
            const double n = 0.5 * RayCaster::Noise(q) + 0.3 * RayCaster::Noise(3.1 * q) + 0.2 * RayCaster::Noise(9.7 * q);
            return V3(n, seen ? 0.6 * n + 0.2 : n * n, seen ? 1 - n : 0.5);
        });
        paths << folder.filePath(QStringLiteral("view%1.jpg").arg(k, 2, 10, QLatin1Char('0')));
        photo.save(paths.last(), "JPG", 92);
    }
    return paths;
}

} // namespace

TEST_F(EngineProgramsTest, ReconstructionMeshesTheCalibratedPointsAndHandsOnTheCameras)
{
    const QDir run(work.path());
    run.mkdir("temp");
    WriteCalibration(run.filePath("Vase.tki"), SpherePoints(300, 10));
    const struct
    {
        int quality;
        int vertices;
        double radius;  // largest distance of a vertex from the centre
    } cases[] = {{8, 303, 100.0}, {7, 279, 1.01}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quality);
        Write(run.filePath("Vase.zvt"), Transaction("Vase", "Vase.tki", c.quality));
        QFile::remove(run.filePath("temp/tex.obj"));
        FakeColmap(-1);
        ASSERT_EQ(Run(kBin + "/plintra/Mesh-bin/zvEngine.exe",
                      {"--temp", run.filePath("temp"), "--bin", kBin + "/plintra/Mesh-bin", run.filePath("Vase.zvt")},
                      kBin + "/plintra/Mesh-bin"),
                  0)
            << output.toStdString();
        const Obj obj = ReadObj(run.filePath("temp/tex.obj"));
        EXPECT_EQ(obj.vertices.size(), c.vertices);
        EXPECT_GT(obj.faces, 300);
        EXPECT_TRUE(obj.indicesValid);
        double largest = 0;
        for (const auto& v : obj.vertices)
            largest = std::max(largest, std::hypot(v[0], v[1], v[2]));
        EXPECT_LT(largest, c.radius);
        EXPECT_EQ(ReadAll(run.filePath("temp/Vase.tki")), ReadAll(run.filePath("Vase.tki")));
    }
}

TEST_F(EngineProgramsTest, ReconstructionRefusesBadTransactionsAndTooFewPoints)
{
    const QDir run(work.path());
    run.mkdir("temp");
    WriteCalibration(run.filePath("few.tki"), SpherePoints(3, 0));
    WriteCalibration(run.filePath("Vase.tki"), SpherePoints(100, 0));
    const QByteArray deep = QByteArray("<a>").repeated(60000) + QByteArray("</a>").repeated(60000);
    const struct
    {
        const char* what;
        QByteArray transaction;
        int exitCode;
        const char* logged;
    } cases[] = {
        {"malformed", "<TRANSACTION project=\"Vase\"", 1, "unreadable transaction"},
        {"nested too deeply", Transaction("Vase", "Vase.tki", 8).replace("</TASK>", deep + "</TASK>"), 1,
         "unreadable transaction"},
        {"input outside its folder", Transaction("Vase", "../Vase.tki", 8), 1, "unreadable transaction"},
        {"project name with a folder", Transaction("a/b", "Vase.tki", 8), 1, "unreadable transaction"},
        {"missing calibration", Transaction("Vase", "none.tki", 8), 2, "unreadable calibration"},
        {"too few points", Transaction("Vase", "few.tki", 8), 3, "no surface from 3 point(s)"},
    };
    FakeColmap(-1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Write(run.filePath("job.zvt"), c.transaction);
        EXPECT_EQ(Run(kBin + "/plintra/Mesh-bin/zvEngine.exe", {"--temp", run.filePath("temp"), run.filePath("job.zvt")},
                      work.path()),
                  c.exitCode);
        EXPECT_TRUE(output.contains(c.logged)) << output.right(2000).toStdString();
        EXPECT_FALSE(QFile::exists(run.filePath("temp/tex.obj")));
    }
    EXPECT_EQ(Run(kBin + "/plintra/Mesh-bin/zvEngine.exe", {run.filePath("job.zvt")}, work.path()), 1);

    // A pipe as the transaction fails at once, never an open that waits for a writer.
    ASSERT_TRUE(QFile::remove(run.filePath("job.zvt")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(run.filePath("job.zvt")).constData(), 0600), 0);
    PipeWatch watch({QFile::encodeName(run.filePath("job.zvt")).toStdString()});
    EXPECT_EQ(Run(kBin + "/plintra/Mesh-bin/zvEngine.exe", {"--temp", run.filePath("temp"), run.filePath("job.zvt")},
                  work.path()),
              1);
    EXPECT_TRUE(output.contains("job.zvt: not a regular file")) << output.right(2000).toStdString();
    EXPECT_FALSE(watch.Stop()) << "the transaction's open waited for a writer";
}

// The surface step reads the cell size of its point files before anything is built on it: a
// size that is no length for the points is refused with its reason.
TEST_F(EngineProgramsTest, SurfaceStepRefusesPointFilesWhoseCellIsNoLengthForTheirPoints)
{
    const QDir run(work.path());
    const std::vector<std::array<double, 3>> sphere = SpherePoints(2000, 0);
    WritePointFile(run.filePath("good.bin"), sphere, sphere.size(), 0.05);
    const struct
    {
        const char* what;
        double cell;
        quint64 count;
        bool fitted; // in the file of fitted points rather than the points
        const char* reason;
    } cases[] = {
        {"past the extent", 1e300, 2000, false, "its cell size 1e+300 is larger than the extent 1.99"},
        {"not a number", NAN, 2000, false, "its cell size nan is no length"},
        {"below what the grid counts", 5e-324, 2000, false, "its cell size 4.94066e-324 is too small for the extent 1.99"},
        {"negative", -0.05, 2000, false, "its cell size -0.05 is no length"},
        {"infinite", INFINITY, 2000, true, "its cell size inf is no length"},
        {"nought", 0, 2000, true, "its cell size 0 is no length"},
        {"more points than the file holds", 0.05, quint64(1) << 40, true, "it is too short for the 1099511627776 point(s)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString bad = run.filePath("bad.bin"), mesh = run.filePath("surface.bin");
        WritePointFile(bad, sphere, c.count, c.cell);
        const QString points = c.fitted ? run.filePath("good.bin") : bad, fitted = c.fitted ? bad : run.filePath("good.bin");
        EXPECT_EQ(Run(kBin + "/plintra/Mesh-bin/zvEngine.exe", {"--surface", points, fitted, mesh}, work.path()), 1);
        EXPECT_TRUE(output.contains(("ERROR unreadable points " + bad + ": " + c.reason).toUtf8())) << output.toStdString();
        EXPECT_FALSE(QFile::exists(mesh));
    }
}

TEST_F(EngineProgramsTest, StitchingReportsEveryFailureWithItsExitCodeAndLogLine)
{
    const QDir images(work.filePath("Images"));
    QDir().mkpath(images.path());
    WriteJpeg(images.filePath("a.jpg"), 64, 48);
    const QString log = work.filePath("stitch.log");
    auto stitch = [&](const QString& list) {
        return Run(kBin + "/binTessarak/Tessarak.exe",
                   {"--stitch", kBin + "/binTessarak/stitch.txt", "--ifile", list, "--output",
                    work.filePath("stitch.tki"), "--stats", work.filePath("stats.log"), ">>", log},
                   images.path());
    };
    const struct
    {
        const char* what;
        QByteArray list;
        int colmap;
        int exitCode;
        const char* logLine;
    } cases[] = {
        {"nothing listed", "", 0, 2, "no photos listed in images.txt"},
        {"listed photo missing", "a.jpg\nb.jpg\n", 0, 2, "listed photo missing: b.jpg"},
        {"no structure-from-motion program", "a.jpg\n", -1, 3, "colmap not found"},
        {"extraction fails", "a.jpg\n", 1, 3, "colmap feature_extractor failed (exit code 1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Write(images.filePath("images.txt"), c.list);
        FakeColmap(c.colmap);
        EXPECT_EQ(stitch("images.txt"), c.exitCode);
        EXPECT_TRUE(ReadAll(log).contains(c.logLine)) << ReadAll(log).toStdString();
        EXPECT_FALSE(QFile::exists(work.filePath("stitch.tki")));
    }
    EXPECT_EQ(Run(kBin + "/binTessarak/Tessarak.exe", {"--output", work.filePath("stitch.tki")}, images.path()), 1);
}

TEST_F(EngineProgramsTest, CalibrationReadsBackslashJoinedPathsFromItsOwnFolder)
{
    const QString photo = work.filePath("a b.jpg");
    WriteJpeg(photo, 64, 48);
    Write(work.filePath("Vase.txt"), (photo + "\n").toUtf8());
    const QString p = work.path();
    auto calibrate = [&](const QString& list) {
        return Run(kBin + "/plintra/PlintraBatch.exe",
                   {"--stitch", "stitch.txt", "--ifile", list, "--stats", p + "\\Vase_stat.txt", "--output",
                    p + "\\Vase.tki", "--use-tessarak", "--flat"},
                   kBin + "/plintra");
    };
    // The list is found through the backslash: the failure comes from the calibration itself.
    FakeColmap(1);
    EXPECT_EQ(calibrate(p + "\\Vase.txt"), 3);
    EXPECT_TRUE(output.contains("colmap feature_extractor failed")) << output.toStdString();
    EXPECT_EQ(calibrate(p + "\\Other.txt"), 2);
    Write(work.filePath("Vase.txt"), (work.filePath("gone.jpg") + "\n").toUtf8());
    EXPECT_EQ(calibrate(p + "\\Vase.txt"), 2);
    EXPECT_EQ(Run(kBin + "/plintra/PlintraBatch.exe", {"--stitch", "stitch.txt"}, kBin + "/plintra"), 1);
    EXPECT_FALSE(QFile::exists(work.filePath("Vase.tki")));

    // Pipes as the settings or the list are passed over at once, never opens that wait.
    Write(work.filePath("Vase.txt"), (photo + "\n").toUtf8());
    const QString pipe = work.filePath("pipe.txt");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    PipeWatch watch({QFile::encodeName(pipe).toStdString()});
    EXPECT_EQ(Run(kBin + "/plintra/PlintraBatch.exe",
                  {"--stitch", pipe, "--ifile", p + "\\Vase.txt", "--stats", p + "\\Vase_stat.txt", "--output",
                   p + "\\Vase.tki", "--use-tessarak", "--flat"},
                  kBin + "/plintra"),
              3);
    EXPECT_TRUE(output.contains("pipe.txt: not a regular file")) << output.toStdString();
    EXPECT_TRUE(output.contains("colmap feature_extractor failed")) << output.toStdString();
    EXPECT_EQ(calibrate(p + "\\pipe.txt"), 2);
    EXPECT_TRUE(output.contains("pipe.txt: not a regular file")) << output.toStdString();
    EXPECT_FALSE(watch.Stop()) << "an open waited for a writer";
}

TEST_F(EngineProgramsTest, CalibrationGivesEachPhotoSizeACameraAndNamesThePhotosItCannotRead)
{
    // Landscape and portrait photos, one that is no picture and one that is gone.
    QStringList photos;
    const struct
    {
        const char* name;
        int width, height;
    } pictures[] = {{"l0.jpg", 64, 48}, {"p0.jpg", 48, 64}, {"l1.jpg", 64, 48}, {"p1.JPG", 48, 64}, {"l2.jpg", 64, 48}};
    for (const auto& p : pictures) {
        photos << work.filePath(p.name);
        WriteJpeg(photos.last(), p.width, p.height);
    }
    photos.insert(2, work.filePath("broken.jpg"));
    Write(photos.at(2), "no picture");
    photos << work.filePath("gone.jpg");
    // A picture whose text chunk claims 2 GB.
    photos << work.filePath("claims.png");
    Write(photos.last(), TestPictures::PngClaimingAHugeChunk());
    Write(work.filePath("Vase.txt"), (photos.join('\n') + '\n').toUtf8());
    // The extraction's image list is kept, then the extraction fails.
    FakeColmap(1, "[{\"from\": \"{arg:--image_list_path}\", \"to\": \"" + work.filePath("list.txt").toUtf8() + "\"}]");
    const QString stats = work.filePath("Vase_stat.txt");
    EXPECT_EQ(Run(kBin + "/plintra/PlintraBatch.exe",
                  {"--stitch", "stitch.txt", "--ifile", work.filePath("Vase.txt"), "--stats", stats, "--output",
                   work.filePath("Vase.tki")},
                  kBin + "/plintra"),
              3);
    EXPECT_EQ(ReadAll(work.filePath("list.txt")),
              QByteArray("64x48/0000.jpg\n48x64/0001.jpg\n64x48/0003.jpg\n48x64/0004.jpg\n64x48/0005.jpg\n"));
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    EXPECT_LT(children.ru_maxrss, 1024 * 1024) << "kilobytes at the largest program's peak";
    for (const QByteArray& line : {QByteArray("photo cannot be read: ") + photos.at(2).toUtf8(),
                                  QByteArray("photo cannot be read: ") + photos.at(6).toUtf8(),
                                  QByteArray("photo cannot be read: ") + photos.at(7).toUtf8(),
                                  QByteArray("camera 48x64: 2 photo(s)"), QByteArray("camera 64x48: 3 photo(s)"),
                                  QByteArray("--ImageReader.single_camera_per_folder 1"),
                                  QByteArray("colmap: ") + tools.filePath("colmap").toUtf8(),
                                  QByteArray("ERROR colmap feature_extractor failed (exit code 1)")})
        EXPECT_TRUE(output.contains(line)) << line.toStdString() << "\n" << output.toStdString();
    EXPECT_FALSE(output.contains("single_camera 1"));
    EXPECT_FALSE(QFile::exists(work.filePath("Vase.tki")));

    // Nothing readable at all.
    Write(work.filePath("Vase.txt"), (photos.at(2) + '\n' + photos.at(6) + '\n').toUtf8());
    EXPECT_EQ(Run(kBin + "/plintra/PlintraBatch.exe",
                  {"--ifile", work.filePath("Vase.txt"), "--output", work.filePath("Vase.tki")}, kBin + "/plintra"),
              2);
    EXPECT_TRUE(output.contains("ERROR none of the 2 photo(s) can be read")) << output.toStdString();
}

// Among photos that calibrate, those without features stay readable but are not calibrated; those
// declaring more pixels than a picture may have, or whose picture does not decode, are not
// readable. None stops the calibration, and none is decoded at its declared size.
TEST_F(EngineProgramsTest, CalibrationTakesFeaturelessAndHugeDeclaredPhotosAmongCalibratableOnes)
{
    if (!QFileInfo(QStringLiteral("/usr/bin/colmap")).isExecutable())
        MW_SKIP_WITHOUT_JUDGE("/usr/bin/colmap");
    colmap = QStringLiteral("/usr/bin/colmap");
    const QDir folder(work.path());
    QStringList photos = PhotosOfABall(folder, 24);
    QImage white(320, 240, QImage::Format_RGB32);
    white.fill(Qt::white);
    const struct
    {
        const char* name;
        QByteArray bytes;
        bool readable;
    } odd[] = {
        {"white.jpg", QByteArray(), true},
        {"dot.png", QByteArray(), true},
        {"declares-100000.png", TestPictures::PngDeclaringSize(100000, 100000), false},
        {"declares-65500.png", TestPictures::PngDeclaringSize(65500, 65500), false},
        {"damaged.png", TestPictures::PngWithDamagedData(), false},
    };
    ASSERT_TRUE(white.save(folder.filePath("white.jpg"), "JPG"));
    QImage dot(1, 1, QImage::Format_RGB32);
    dot.fill(Qt::gray);
    ASSERT_TRUE(dot.save(folder.filePath("dot.png"), "PNG"));
    for (int i = 0; i < int(std::size(odd)); ++i) {
        if (!odd[i].bytes.isEmpty())
            Write(folder.filePath(odd[i].name), odd[i].bytes);
        // Spread among the others.
        photos.insert(3 + 5 * i, folder.filePath(odd[i].name));
    }
    // The damaged picture's header still reads.
    ASSERT_EQ(QImageReader(folder.filePath("damaged.png")).size(), QSize(64, 48));
    ASSERT_TRUE(QImage(folder.filePath("damaged.png")).isNull());
    Write(folder.filePath("Set.txt"), (photos.join('\n') + '\n').toUtf8());
    const QString stats = folder.filePath("Set_stat.txt");
    ASSERT_EQ(Run(kBin + "/plintra/PlintraBatch.exe",
                  {"--stitch", "stitch.txt", "--ifile", folder.filePath("Set.txt"), "--stats", stats, "--output",
                   folder.filePath("Set.tki")},
                  kBin + "/plintra"),
              0)
        << output.toStdString();
    QMap<QByteArray, int> counts;
    for (const QByteArray& line : ReadAll(stats).split('\n'))
        if (line.contains(' '))
            counts[line.left(line.lastIndexOf(' '))] = line.mid(line.lastIndexOf(' ') + 1).toInt();
    // A camera for the views and one for each featureless photo.
    EXPECT_EQ(counts, (QMap<QByteArray, int>{{"photos", 29}, {"calibrated", 24}, {"not calibrated", 2}, {"not readable", 3},
                                             {"cameras", 3}, {"points", counts.value("points")}}))
        << ReadAll(stats).toStdString();
    EXPECT_GT(counts.value("points"), 300);
    for (const auto& photo : odd) {
        SCOPED_TRACE(photo.name);
        const QByteArray path = folder.filePath(photo.name).toUtf8();
        EXPECT_EQ(output.contains("photo cannot be read: " + path), !photo.readable) << output.toStdString();
        EXPECT_EQ(output.contains("photo not calibrated: " + path), photo.readable) << output.toStdString();
    }
    EXPECT_TRUE(output.contains("declares-100000.png (it declares 100000 x 100000 pixels, more than the 16384 x 16384"))
        << output.toStdString();
    EXPECT_TRUE(output.contains("damaged.png (its picture cannot be decoded)")) << output.toStdString();
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    EXPECT_LT(children.ru_maxrss, 1024 * 1024) << "kilobytes at the largest program's peak";
}
