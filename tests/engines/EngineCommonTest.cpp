#include "engines/EngineCommon.h"
#include "tests/OutsideJudge.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <iterator>
#include <numeric>
#include <random>

#include <sched.h>

using namespace LocalEngines;

namespace {
void Write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}
} // namespace

TEST(EngineCommandLine, ReadsOptionsFlagsPositionalArgumentsAndTheLogFile)
{
    const CommandLine command({"--stitch", "/a b/stitch.txt", "--use-tessarak", "--ifile", "images.txt", "--flat",
                               "--empty", "--", ">>", "/w/stitch.log", "/w/job.zvt"},
                              {"use-tessarak", "flat"});
    EXPECT_EQ(command.Value("stitch"), "/a b/stitch.txt");
    EXPECT_EQ(command.Value("ifile"), "images.txt");
    EXPECT_TRUE(command.Has("use-tessarak"));
    EXPECT_TRUE(command.Value("use-tessarak").isEmpty());
    EXPECT_TRUE(command.Has("flat"));
    EXPECT_TRUE(command.Has("empty"));
    EXPECT_FALSE(command.Has("output"));
    EXPECT_EQ(command.LogFile(), "/w/stitch.log");
    EXPECT_EQ(command.Positional(), QStringList({"--", "/w/job.zvt"}));
}

TEST(EngineCommandLine, BackslashJoinedPathsResolveOnlyToExistingFolders)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path();
    QDir(root).mkdir("shots");
    Write(root + "/odd\\name.txt", "x");
    const struct
    {
        QString given;
        QString expected;
    } cases[] = {
        {root + "/shots\\Vase.txt", root + "/shots/Vase.txt"},     // folder exists, file not yet
        {root + "/missing\\Vase.txt", root + "/missing\\Vase.txt"}, // no such folder: as given
        {root + "/odd\\name.txt", root + "/odd\\name.txt"},         // an existing name stays
        {root + "/shots/plain.txt", root + "/shots/plain.txt"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResolveBackslashPath(c.given), c.expected) << c.given.toStdString();
}

TEST(EngineSettings, OptionsPerCommandWithCommentsAndBadLinesLeftOut)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("stitch.txt");
    Write(path, "# comment\nmapper --Mapper.min_model_size 3 # trailing\nfeature_extractor --A 1\n"
                "mapper not-an-option 4\nmapper --B\n\nmapper --C 5\n");
    Settings settings;
    ASSERT_TRUE(settings.Read(path));
    EXPECT_EQ(settings.Options("mapper"), QStringList({"--Mapper.min_model_size", "3", "--C", "5"}));
    EXPECT_EQ(settings.Options("feature_extractor"), QStringList({"--A", "1"}));
    EXPECT_TRUE(settings.Options("exhaustive_matcher").isEmpty());
    EXPECT_FALSE(Settings().Read(dir.filePath("missing.txt")));
}

TEST(EngineSparseModel, ReadsCamerasPosesNamesWithBlanksAndPoints)
{
    QTemporaryDir dir;
    Write(dir.filePath("cameras.txt"), "# Camera list\n1 SIMPLE_RADIAL 320 240 384 160 120 0.01\n");
    // The second image has no observations: its line of points is empty.
    Write(dir.filePath("images.txt"),
          "# Image list\n# two lines each\n"
          "1 1 0 0 0 0.5 0 2 1 my photo 1.jpg\n10 20 -1 11 21 3\n"
          "2 0.7071 0 0.7071 0 0 0 0 1 b.jpg\n\n");
    Write(dir.filePath("points3D.txt"), "# points\n1 0.5 -1 2 255 128 0 0.3 1 0 2 0\n2 1 1 1 300 -5 7 0.1\n");
    SparseModel model;
    ASSERT_TRUE(model.Read(dir.path()));
    ASSERT_EQ(model.images.size(), 2);
    EXPECT_EQ(model.images[0].name, "my photo 1.jpg");
    EXPECT_DOUBLE_EQ(model.images[0].t[0], 0.5);
    EXPECT_EQ(model.images[1].name, "b.jpg");
    EXPECT_DOUBLE_EQ(model.images[1].q[2], 0.7071);
    EXPECT_EQ(model.cameras.value(1).width, 320);
    EXPECT_EQ(model.cameras.value(1).model, "SIMPLE_RADIAL");
    EXPECT_EQ(model.cameras.value(1).params, QVector<double>({384, 160, 120, 0.01}));
    ASSERT_EQ(model.points.size(), 2);
    EXPECT_DOUBLE_EQ(model.points[0].xyz[1], -1);
    EXPECT_EQ(model.points[1].rgb[0], 255);  // clamped
    EXPECT_EQ(model.points[1].rgb[1], 0);
    EXPECT_TRUE(model.Find("b.jpg"));
    EXPECT_FALSE(model.Find("c.jpg"));
    EXPECT_FALSE(SparseModel().Read(dir.filePath("nothing")));
}

namespace {
using Vector = Eigen::Vector3d;

// An image's line of a text model: its id, pose (w x y z, then t), camera 1 and name.
QByteArray ImageLine(int id, const SparseImage& image)
{
    QByteArray line = QByteArray::number(id);
    for (double v : image.q)
        line += ' ' + QByteArray::number(v, 'g', 17);
    for (double v : image.t)
        line += ' ' + QByteArray::number(v, 'g', 17);
    return line + " 1 " + image.name.toUtf8() + "\n";
}

// A camera at the eye looking at the target, level but for the roll (radians) about its axis,
// as the model holds it: world to camera.
SparseImage LookingAt(const Vector& eye, const Vector& target, double roll, const QString& name)
{
    const Vector forward = (target - eye).normalized(), right = forward.cross(Vector::UnitZ()).normalized();
    Eigen::Matrix3d R;
    R.row(0) = right;
    R.row(1) = forward.cross(right);
    R.row(2) = forward;
    R = Eigen::AngleAxisd(roll, Vector::UnitZ()).toRotationMatrix() * R;
    SparseImage image;
    const Eigen::Quaterniond q(R);
    image.q[0] = q.w();
    image.q[1] = q.x();
    image.q[2] = q.y();
    image.q[3] = q.z();
    const Vector t = -R * eye;
    for (int k = 0; k < 3; ++k)
        image.t[k] = t[k];
    image.name = name;
    return image;
}

Vector CentreOf(const SparseImage& image)
{
    const Eigen::Matrix3d R = Eigen::Quaterniond(image.q[0], image.q[1], image.q[2], image.q[3]).normalized().toRotationMatrix();
    return -R.transpose() * Vector(image.t[0], image.t[1], image.t[2]);
}

Eigen::Matrix3d MatrixOf(const Rotation& r)
{
    Eigen::Matrix3d m;
    for (int k = 0; k < 9; ++k)
        m(k / 3, k % 3) = r[static_cast<std::size_t>(k)];
    return m;
}
} // namespace

// A scene of cameras walked around an object, turned as a calibration leaves it: the rotation
// found stands its up (+z of the scene) on +z again, by the ground where the points hold one,
// by what the cameras hold level where they do not (photos taken on their side among them),
// and by the ground rather than a wall of more points; cameras that tell nothing leave the
// model as it is.
TEST(EngineUpright, TheModelStandsAsTheSceneStood)
{
    struct Case
    {
        const char* name;
        int floor, wall, object; // points on each
        double roll;             // the cameras' largest roll, degrees
        bool onTheirSide;        // every third photo taken on its side
        int cameras;
        double within; // degrees
    };
    const Case cases[] = {
        {"ground", 600, 0, 150, 8, false, 24, 0.2},
        {"no ground", 0, 0, 300, 3, false, 24, 2.5},
        {"photos on their side", 0, 0, 300, 3, true, 24, 2.5},
        {"a larger wall", 500, 900, 150, 8, false, 24, 0.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(5);
        std::uniform_real_distribution<double> unit(-1, 1);
        SparseModel model;
        for (int k = 0; k < c.cameras; ++k) {
            const double a = 2 * M_PI * k / c.cameras, elevation = (30 + 15 * std::sin(3 * a)) * M_PI / 180;
            const Vector eye = 3 * Vector(std::cos(a) * std::cos(elevation), std::sin(a) * std::cos(elevation), std::sin(elevation));
            const double roll = (c.roll * unit(random) + (c.onTheirSide && k % 3 == 0 ? 90 : 0)) * M_PI / 180;
            model.images << LookingAt(eye, Vector(0.1 * unit(random), 0.1 * unit(random), 0.3), roll, QString::number(k));
        }
        auto add = [&](const Vector& p) {
            SparsePoint point{{p.x(), p.y(), p.z()}, {0, 0, 0}};
            model.points << point;
        };
        for (int i = 0; i < c.floor; ++i)
            add(Vector(2 * unit(random), 2 * unit(random), 0.002 * unit(random)));
        for (int i = 0; i < c.wall; ++i)
            add(Vector(1.2 + 0.002 * unit(random), 1.5 * unit(random), 0.8 + 0.8 * unit(random)));
        for (int i = 0; i < c.object; ++i)
            add(Vector(0, 0, 0.3) + 0.3 * Vector(unit(random), unit(random), unit(random)).normalized());
        // As the calibration leaves it: turned and moved.
        const Eigen::Matrix3d turn = Eigen::AngleAxisd(1.1, Vector(0.3, -0.8, 0.5).normalized()).toRotationMatrix();
        const Vector move(0.4, -2, 1);
        SparseModel calibrated = model;
        for (SparseImage& image : calibrated.images) {
            const Eigen::Matrix3d R = Eigen::Quaterniond(image.q[0], image.q[1], image.q[2], image.q[3]).toRotationMatrix() * turn.transpose();
            const Eigen::Quaterniond q(R);
            const Vector t = Vector(image.t[0], image.t[1], image.t[2]) - R * move;
            image.q[0] = q.w(), image.q[1] = q.x(), image.q[2] = q.y(), image.q[3] = q.z();
            for (int k = 0; k < 3; ++k)
                image.t[k] = t[k];
        }
        for (SparsePoint& p : calibrated.points) {
            const Vector x = turn * Vector(p.xyz[0], p.xyz[1], p.xyz[2]) + move;
            std::copy(x.data(), x.data() + 3, p.xyz);
        }
        const Eigen::Matrix3d found = MatrixOf(UprightRotation(calibrated));
        const Vector up = found * turn * Vector::UnitZ();
        const double off = std::acos(std::min(1.0, up.z())) * 180 / M_PI;
        std::cout << "[ measured ] " << c.name << ": up " << off << " degree(s) off\n";
        EXPECT_LE(off, c.within);
        // Turned, the cameras stand where they stood about the object's middle.
        TurnModel(calibrated, UprightRotation(calibrated));
        for (int k = 0; k < calibrated.images.size(); ++k) {
            const Vector was = CentreOf(model.images[k]), is = CentreOf(calibrated.images[k]) - found * move;
            ASSERT_LT((is - found * turn * was).norm(), 1e-9);
        }
    }
    SparseModel lone;
    lone.images << LookingAt(Vector(3, 0, 1), Vector::Zero(), 0, QStringLiteral("a"));
    EXPECT_EQ(UprightRotation(lone), (Rotation{{1, 0, 0, 0, 1, 0, 0, 0, 1}}));
    SparseModel alike = lone;
    alike.images << LookingAt(Vector(3, 0.1, 1), Vector(0, 0.1, 0), 0, QStringLiteral("b"));
    EXPECT_EQ(UprightRotation(alike), (Rotation{{1, 0, 0, 0, 1, 0, 0, 0, 1}}));
}

// The text model's files turned hold the cameras and points of the model turned; the lines of
// observations, the comments and the cameras stay as they were; a folder without the files
// fails.
TEST(EngineUpright, TheTextModelTurnsAsTheModelDoes)
{
    QTemporaryDir dir;
    const QByteArray cameras = "# Camera list\n1 SIMPLE_RADIAL 320 240 384 160 120 0.01\n";
    const QByteArray observations = "10 20 -1 11 21 3";
    Write(dir.filePath("cameras.txt"), cameras);
    Write(dir.filePath("images.txt"),
          "# Image list\n# two lines each\n"
          "1 0.9 0.1 -0.3 0.2 0.5 0 2 1 my photo 1.jpg\n" + observations + "\n"
          "2 0.7071 0 0.7071 0 0 1 0 1 b.jpg\n\n");
    Write(dir.filePath("points3D.txt"), "# points\n1 0.5 -1 2 255 128 0 0.3 1 0 2 0\n2 1 1 1 30 5 7 0.1\n");
    SparseModel before;
    ASSERT_TRUE(before.Read(dir.path()));
    const Eigen::Matrix3d turn = Eigen::AngleAxisd(0.7, Vector(1, 2, -0.5).normalized()).toRotationMatrix();
    Rotation rotation;
    for (int k = 0; k < 9; ++k)
        rotation[static_cast<std::size_t>(k)] = turn(k / 3, k % 3);
    ASSERT_TRUE(TurnModelFiles(dir.path(), rotation));
    SparseModel expected = before, read;
    TurnModel(expected, rotation);
    ASSERT_TRUE(read.Read(dir.path()));
    ASSERT_EQ(read.images.size(), 2);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(read.images[k].name, before.images[k].name);
        EXPECT_LT((CentreOf(read.images[k]) - CentreOf(expected.images[k])).norm(), 1e-12);
        EXPECT_LT((CentreOf(read.images[k]) - turn * CentreOf(before.images[k])).norm(), 1e-12);
    }
    ASSERT_EQ(read.points.size(), 2);
    for (int k = 0; k < 2; ++k)
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(read.points[k].xyz[a], expected.points[k].xyz[a], 1e-12);
    QFile images(dir.filePath("images.txt")), points(dir.filePath("points3D.txt"));
    ASSERT_TRUE(images.open(QIODevice::ReadOnly) && points.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = images.readAll().split('\n');
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines[0], "# Image list");
    EXPECT_EQ(lines[3], observations);
    EXPECT_EQ(lines[5], "");
    EXPECT_TRUE(points.readAll().contains(" 255 128 0 0.3 1 0 2 0\n"));
    QFile camerasFile(dir.filePath("cameras.txt"));
    ASSERT_TRUE(camerasFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(camerasFile.readAll(), cameras);
    EXPECT_FALSE(TurnModelFiles(dir.filePath("nothing"), rotation));
}

// The turn kept beside the model reads back as written and turns points as the model's are; a
// file that holds no rotation is refused.
TEST(EngineUpright, TheTurnKeptBesideTheModelReadsBackAsWritten)
{
    QTemporaryDir dir;
    const Eigen::Matrix3d turn = Eigen::AngleAxisd(2.3, Vector(-0.4, 0.1, 0.9).normalized()).toRotationMatrix();
    Rotation rotation, read;
    for (int k = 0; k < 9; ++k)
        rotation[static_cast<std::size_t>(k)] = turn(k / 3, k % 3);
    ASSERT_TRUE(WriteRotation(dir.filePath("upright.txt"), rotation));
    ASSERT_TRUE(ReadRotation(dir.filePath("upright.txt"), read));
    EXPECT_EQ(read, rotation);
    SparseModel model;
    model.points << SparsePoint{{0.5, -1, 2}, {0, 0, 0}};
    TurnModel(model, rotation);
    const std::array<double, 3> point = Turned(rotation, std::array<double, 3>{0.5, -1, 2});
    for (int a = 0; a < 3; ++a)
        EXPECT_NEAR(point[static_cast<std::size_t>(a)], model.points[0].xyz[a], 1e-12);

    const struct
    {
        const char* name;
        QByteArray text;
    } bad[] = {
        {"eight numbers", "1 0 0 0 1 0 0 0"},
        {"ten numbers", "1 0 0 0 1 0 0 0 1 0"},
        {"a word", "1 0 0 0 one 0 0 0 1"},
        {"scaled", "2 0 0 0 2 0 0 0 2"},
        {"a mirror", "1 0 0 0 1 0 0 0 -1"},
        {"not a number", "nan 0 0 0 1 0 0 0 1"},
        {"empty", ""},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.name);
        Write(dir.filePath("bad.txt"), b.text);
        EXPECT_FALSE(ReadRotation(dir.filePath("bad.txt"), read));
    }
    EXPECT_FALSE(ReadRotation(dir.filePath("none.txt"), read));
}

namespace {
// A lens seen through a text model: what its camera line says, and the radial distortion, shift
// and noise (pixels) the observations were really taken with.
struct Lens
{
    QByteArray camera;   // the model's camera line after its id
    double k = 0;        // the distortion of the observations
    double shift = 0;    // added to every observation's x
    double noise = 0;    // spread of the observations
    int images = 6;
};

// A text model of 80 points of a wide lump seen by cameras around it, 640 x 480 pictures, focal
// length 576.
void WriteSeenModel(const QString& folder, const Lens& lens)
{
    ASSERT_TRUE(QDir().mkpath(folder));
    std::mt19937 random(5);
    std::normal_distribution<double> noise(0, 1);
    std::vector<Vector> points;
    for (int i = 0; i < 80; ++i) {
        const double a = 2.4 * i, z = -0.8 + 1.6 * (i % 17) / 16.0, r = std::sqrt(1 - z * z);
        points.emplace_back(1.2 * r * std::cos(a), 1.2 * r * std::sin(a), 0.6 * z);
    }
    QByteArray images;
    for (int c = 0; c < lens.images; ++c) {
        const double a = 2 * M_PI * c / lens.images;
        const SparseImage image = LookingAt(Vector(2.4 * std::cos(a), 2.4 * std::sin(a), 1.2), Vector(0, 0, 0), 0.05 * c,
                                            QStringLiteral("%1.jpg").arg(c));
        const Eigen::Matrix3d R = Eigen::Quaterniond(image.q[0], image.q[1], image.q[2], image.q[3]).toRotationMatrix();
        images += ImageLine(c + 1, image);
        for (std::size_t p = 0; p < points.size(); ++p) {
            const Vector x = R * points[p] + Vector(image.t[0], image.t[1], image.t[2]);
            const double u = x.x() / x.z(), v = x.y() / x.z(), d = 1 + lens.k * (u * u + v * v);
            images += QByteArray::number(576 * u * d + 320 + lens.shift + lens.noise * noise(random), 'g', 12) + ' '
                      + QByteArray::number(576 * v * d + 240 + lens.noise * noise(random), 'g', 12) + ' '
                      + QByteArray::number(qulonglong(p + 1)) + ' ';
        }
        images += "\n";
    }
    QByteArray lines = "# 3D point list\n";
    for (std::size_t p = 0; p < points.size(); ++p)
        lines += QByteArray::number(qulonglong(p + 1)) + ' ' + QByteArray::number(points[p].x(), 'g', 17) + ' '
                 + QByteArray::number(points[p].y(), 'g', 17) + ' ' + QByteArray::number(points[p].z(), 'g', 17)
                 + " 128 128 128 0.5\n";
    Write(QDir(folder).filePath("cameras.txt"), "# Camera list\n1 " + lens.camera + "\n");
    Write(QDir(folder).filePath("images.txt"), "# Image list\n" + images);
    Write(QDir(folder).filePath("points3D.txt"), lines);
}
} // namespace

// The reprojection error takes each camera's own model and distortion: observations made as
// the camera says lie on its points, a shift of a pixel is one pixel off, and a distortion the
// camera leaves out puts them pixels off.
TEST(EngineDistortion, TheReprojectionErrorProjectsThroughEachCameraModel)
{
    QTemporaryDir dir;
    const struct
    {
        const char* name;
        Lens lens;
        double least, most;
    } cases[] = {
        {"radial, as taken", {"SIMPLE_RADIAL 640 480 576 320 240 -0.03", -0.03}, 0, 1e-6},
        {"two radial terms, the second none", {"RADIAL 640 480 576 320 240 -0.03 0", -0.03}, 0, 1e-6},
        {"pinhole", {"PINHOLE 640 480 576 576 320 240", 0}, 0, 1e-6},
        {"simple pinhole, a pixel off", {"SIMPLE_PINHOLE 640 480 576 320 240", 0, 1}, 1 - 1e-6, 1 + 1e-6},
        {"the distortion left out", {"SIMPLE_PINHOLE 640 480 576 320 240", -0.05}, 1.5, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = dir.filePath(c.name);
        WriteSeenModel(folder, c.lens);
        const double rms = ReprojectionRms(folder);
        EXPECT_GE(rms, c.least);
        EXPECT_LE(rms, c.most);
    }
    EXPECT_EQ(ReprojectionRms(dir.filePath("nothing")), -1);
    WriteSeenModel(dir.filePath("unknown"), {"OPENCV 640 480 576 576 320 240 0 0 0 0", 0});
    EXPECT_EQ(ReprojectionRms(dir.filePath("unknown")), -1);
}

// A distortion moving the corners by pixels that fits the observations no closer than the
// model mapped without it is unsupported; a real one that the model without it misses by
// pixels, one too small to weigh, or a model without it that places fewer photos is not.
TEST(EngineDistortion, OnlyADistortionThatFitsNoBetterThanNoneIsUnsupported)
{
    QTemporaryDir dir;
    const struct
    {
        const char* name;
        Lens with, without;
        bool unsupported;
    } cases[] = {
        {"bends the corners by 5 pixels, fits as none", {"SIMPLE_RADIAL 640 480 576 320 240 -0.026", -0.026, 0, 0.3},
         {"SIMPLE_RADIAL 640 480 576 320 240 0", 0, 0, 0.3}, true},
        {"a real distortion", {"SIMPLE_RADIAL 640 480 576 320 240 -0.1", -0.1, 0, 0.3},
         {"SIMPLE_RADIAL 640 480 576 320 240 0", -0.1, 0, 0.3}, false},
        {"a pixel at the corners", {"SIMPLE_RADIAL 640 480 576 320 240 -0.005", -0.005, 0, 0.3},
         {"SIMPLE_RADIAL 640 480 576 320 240 0", 0, 0, 0.3}, false},
        {"fewer photos placed without it", {"SIMPLE_RADIAL 640 480 576 320 240 -0.026", -0.026, 0, 0.3},
         {"SIMPLE_RADIAL 640 480 576 320 240 0", 0, 0, 0.3, 5}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString with = dir.filePath(QStringLiteral("%1/with").arg(c.name)),
                      without = dir.filePath(QStringLiteral("%1/without").arg(c.name));
        WriteSeenModel(with, c.with);
        WriteSeenModel(without, c.without);
        EXPECT_EQ(DistortionIsUnsupported(with, without, 2.0), c.unsupported);
    }
    EXPECT_FALSE(
        DistortionIsUnsupported(dir.filePath("bends the corners by 5 pixels, fits as none/with"), dir.filePath("nothing"), 2.0));
}

// A camera written without distortion keeps its size, focal length and principal point, so the
// model reprojects as the one whose distortion was none; a camera of another model is not
// rewritten.
TEST(EngineDistortion, CamerasWrittenWithoutDistortionKeepTheirIntrinsics)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("model"), none = dir.filePath("none");
    WriteSeenModel(folder, {"SIMPLE_RADIAL 640 480 576 320 240 -0.02", 0, 0, 0.3});
    WriteSeenModel(none, {"SIMPLE_RADIAL 640 480 576 320 240 0", 0, 0, 0.3});
    ASSERT_TRUE(WriteCamerasWithoutDistortion(folder));
    SparseModel model;
    ASSERT_TRUE(model.Read(folder));
    EXPECT_EQ(model.cameras.value(1).model, "SIMPLE_PINHOLE");
    EXPECT_EQ(model.cameras.value(1).width, 640);
    EXPECT_EQ(model.cameras.value(1).params, QVector<double>({576, 320, 240}));
    EXPECT_DOUBLE_EQ(ReprojectionRms(folder), ReprojectionRms(none));
    EXPECT_EQ(CornerShift(model.cameras.value(1)), 0);
    const QString other = dir.filePath("other");
    WriteSeenModel(other, {"OPENCV 640 480 576 576 320 240 0.1 0 0 0", 0});
    EXPECT_FALSE(WriteCamerasWithoutDistortion(other));
    EXPECT_FALSE(WriteCamerasWithoutDistortion(dir.filePath("nothing")));
}

// A camera without distortion gives its intrinsics for its own picture and for the picture
// scaled down alike, scaled with it; another model, too few parameters or a picture larger or
// of another shape give none.
TEST(EngineDistortion, PinholeIntrinsicsFollowThePictureScaledDown)
{
    auto camera = [](const char* model, QVector<double> params) { return SparseCamera{model, 640, 480, params}; };
    const struct
    {
        const char* name;
        SparseCamera camera;
        int width, height;
        bool given;
        std::array<double, 4> intrinsics;
    } cases[] = {
        {"pinhole, its own size", camera("PINHOLE", {576, 570, 321, 239}), 640, 480, true, {576, 570, 321, 239}},
        {"simple pinhole, its own size", camera("SIMPLE_PINHOLE", {576, 320, 240}), 640, 480, true, {576, 576, 320, 240}},
        {"simple pinhole, scaled down", camera("SIMPLE_PINHOLE", {576, 320, 240}), 500, 375, true, {450, 450, 250, 187.5}},
        {"pinhole, scaled down", camera("PINHOLE", {576, 570, 320, 240}), 320, 240, true, {288, 285, 160, 120}},
        {"radial", camera("SIMPLE_RADIAL", {576, 320, 240, 0}), 640, 480, false, {}},
        {"pinhole, three parameters", camera("PINHOLE", {576, 320, 240}), 640, 480, false, {}},
        {"a larger picture", camera("SIMPLE_PINHOLE", {576, 320, 240}), 1280, 960, false, {}},
        {"another shape", camera("SIMPLE_PINHOLE", {576, 320, 240}), 500, 300, false, {}},
        {"no picture", camera("SIMPLE_PINHOLE", {576, 320, 240}), 0, 0, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::array<double, 4> intrinsics{};
        ASSERT_EQ(PinholeIntrinsics(c.camera, c.width, c.height, intrinsics), c.given);
        if (c.given)
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(intrinsics[k], c.intrinsics[k], 1e-9) << k;
    }
}

namespace {
// A text model of a ring of eight cameras (640 x 480, focal length 576) about a lump on a floor,
// every point seen by the cameras it lies before, 0.2 pixels of noise; and `wrong` matches that
// the first two photos alone hold, the second's `off` pixels down from where it sees their
// place: a floor that nearly repeats matched to the next tile. The true poses, by image id.
QMap<int, SparseImage> WriteTrackedModel(const QString& folder, int wrong, double off)
{
    QMap<int, SparseImage> poses;
    if (!QDir().mkpath(folder))
        return poses;
    std::vector<Eigen::Matrix3d> rotations;
    for (int c = 0; c < 8; ++c) {
        const double a = 2 * M_PI * c / 8;
        poses[c + 1] = LookingAt(Vector(2.4 * std::cos(a), 2.4 * std::sin(a), 1.2), Vector(0, 0, 0.1), 0,
                                 QStringLiteral("%1.jpg").arg(c));
        const SparseImage& image = poses[c + 1];
        rotations.push_back(Eigen::Quaterniond(image.q[0], image.q[1], image.q[2], image.q[3]).toRotationMatrix());
    }
    // Where camera c sees the place, within the picture but for a margin.
    auto seen = [&](int c, const Vector& p, Eigen::Vector2d& at) {
        const SparseImage& image = poses[c + 1];
        const Vector x = rotations[static_cast<std::size_t>(c)] * p + Vector(image.t[0], image.t[1], image.t[2]);
        at = Eigen::Vector2d(576 * x.x() / x.z() + 320, 576 * x.y() / x.z() + 240);
        return x.z() > 0 && at.x() > 20 && at.y() > 20 && at.x() < 620 && at.y() < 460;
    };
    std::mt19937 random(11);
    std::normal_distribution<double> noise(0, 0.2);
    std::uniform_real_distribution<double> unit(-1, 1);
    std::vector<Vector> points;
    std::vector<std::vector<int>> photos; // of each point, the cameras that see it
    auto add = [&](const Vector& p, bool twoOnly) {
        std::vector<int> by;
        Eigen::Vector2d at;
        for (int c = 0; c < (twoOnly ? 2 : 8); ++c)
            if (seen(c, p, at))
                by.push_back(c);
        if (by.size() < (twoOnly ? 2u : 3u))
            return;
        points.push_back(p);
        photos.push_back(by);
    };
    for (int i = 0; i < 240; ++i) {
        const double a = 2.4 * i, z = -0.8 + 1.6 * (i % 17) / 16.0, r = std::sqrt(1 - z * z);
        add(Vector(0.5 * r * std::cos(a), 0.5 * r * std::sin(a), 0.3 + 0.4 * z), false);
    }
    while (points.size() < 360) {
        const Vector p(1.4 * unit(random), 1.4 * unit(random), -0.2);
        if (p.head<2>().norm() > 0.6 && p.head<2>().norm() < 1.4)
            add(p, false);
    }
    while (points.size() < 360 + static_cast<std::size_t>(wrong)) {
        const Vector p(1.2 * unit(random), 1.2 * unit(random), -0.2);
        if (p.head<2>().norm() > 0.6)
            add(p, true);
    }
    std::vector<std::vector<std::pair<int, int>>> tracks(points.size()); // (image id, observation)
    QByteArray images = "# Image list\n";
    for (int c = 0; c < 8; ++c) {
        const SparseImage& image = poses[c + 1];
        images += ImageLine(c + 1, image);
        int observation = 0;
        for (std::size_t p = 0; p < points.size(); ++p) {
            Eigen::Vector2d at;
            if (std::find(photos[p].begin(), photos[p].end(), c) == photos[p].end() || !seen(c, points[p], at))
                continue;
            images += QByteArray::number(at.x() + noise(random), 'g', 12) + ' '
                      + QByteArray::number(at.y() + noise(random) + (p >= 360 && c == 1 ? off : 0), 'g', 12) + ' '
                      + QByteArray::number(qulonglong(p + 1)) + ' ';
            tracks[p].emplace_back(c + 1, observation++);
        }
        images += "\n";
    }
    QByteArray lines = "# 3D point list\n";
    for (std::size_t p = 0; p < points.size(); ++p) {
        lines += QByteArray::number(qulonglong(p + 1)) + ' ' + QByteArray::number(points[p].x(), 'g', 17) + ' '
                 + QByteArray::number(points[p].y(), 'g', 17) + ' ' + QByteArray::number(points[p].z(), 'g', 17)
                 + " 128 128 128 0.5";
        for (const auto& [image, observation] : tracks[p])
            lines += ' ' + QByteArray::number(image) + ' ' + QByteArray::number(observation);
        lines += '\n';
    }
    Write(QDir(folder).filePath("cameras.txt"), "# Camera list\n1 SIMPLE_PINHOLE 640 480 576 320 240\n");
    Write(QDir(folder).filePath("images.txt"), images);
    Write(QDir(folder).filePath("points3D.txt"), lines);
    return poses;
}

// How far the text model's camera centres lie from the true ones once brought onto them by a
// similarity: the root mean square, a share of the ring's radius; -1 when it cannot be read.
double CentresOff(const QString& folder, const QMap<int, SparseImage>& truth)
{
    SparseModel model;
    if (!model.Read(folder) || model.images.size() != truth.size())
        return -1;
    Eigen::Matrix3Xd found(3, model.images.size()), real(3, model.images.size());
    auto centre = [](const SparseImage& image) {
        const Eigen::Quaterniond q(image.q[0], image.q[1], image.q[2], image.q[3]);
        const Eigen::Matrix3d R = q.normalized().toRotationMatrix();
        return Vector(-R.transpose() * Vector(image.t[0], image.t[1], image.t[2]));
    };
    for (int i = 0; i < model.images.size(); ++i) {
        found.col(i) = centre(model.images.at(i));
        for (const SparseImage& image : truth)
            if (image.name == model.images.at(i).name)
                real.col(i) = centre(image);
    }
    const Eigen::Matrix4d align = Eigen::umeyama(found, real, true);
    const Eigen::Matrix3Xd moved = (align.topLeftCorner<3, 3>() * found).colwise() + align.topRightCorner<3, 1>();
    return std::sqrt((moved - real).colwise().squaredNorm().mean()) / 2.4;
}
} // namespace

// Only the points three photos or more see are written: a point two photos hold goes, and the
// observations of it are tied to no point; the photos' poses and the other observations stay.
// Where a photo would keep too few observations, nothing is written.
TEST(EngineChecking, OnlyThePointsThreePhotosSeeAreKept)
{
    QTemporaryDir dir;
    const QString from = dir.filePath("model"), to = dir.filePath("checked");
    ASSERT_EQ(WriteTrackedModel(from, 40, 0).size(), 8);
    int kept = 0, all = 0;
    ASSERT_TRUE(WriteModelOfPointsThreePhotosSee(from, to, 30, &kept, &all));
    EXPECT_EQ(kept, 360);
    EXPECT_EQ(all, 400);
    SparseModel before, after;
    ASSERT_TRUE(before.Read(from) && after.Read(to));
    EXPECT_EQ(after.points.size(), 360);
    ASSERT_EQ(after.images.size(), before.images.size());
    for (int i = 0; i < after.images.size(); ++i) {
        EXPECT_EQ(after.images.at(i).name, before.images.at(i).name);
        EXPECT_EQ(std::vector<double>(std::begin(after.images.at(i).q), std::end(after.images.at(i).q)),
                  std::vector<double>(std::begin(before.images.at(i).q), std::end(before.images.at(i).q)));
    }
    // The first photo's observations: as many as before, those of the points gone tied to none.
    auto observations = [](const QString& folder) {
        QFile file(QDir(folder).filePath("images.txt"));
        file.open(QIODevice::ReadOnly);
        return file.readAll().split('\n').at(2).trimmed().split(' ');
    };
    const QList<QByteArray> was = observations(from), is = observations(to);
    ASSERT_EQ(is.size(), was.size());
    int untied = 0, twoPhotos = 0;
    for (int k = 2; k < is.size(); k += 3) {
        EXPECT_EQ(is.at(k - 2), was.at(k - 2));
        untied += is.at(k) == "-1";
        twoPhotos += was.at(k).toInt() > 360;
        EXPECT_TRUE(is.at(k) == was.at(k) || (is.at(k) == "-1" && was.at(k).toInt() > 360));
    }
    EXPECT_GT(twoPhotos, 20);
    EXPECT_EQ(untied, twoPhotos);
    // The points left reproject as closely as the noise.
    EXPECT_LT(ReprojectionRms(to), 0.3);

    const QString refused = dir.filePath("refused");
    EXPECT_FALSE(WriteModelOfPointsThreePhotosSee(from, refused, 1000));
    EXPECT_FALSE(QFileInfo::exists(refused));
    EXPECT_FALSE(WriteModelOfPointsThreePhotosSee(dir.filePath("nothing"), dir.filePath("none"), 1));
}

// Wrong matches two photos alone hold pull their cameras off when the model is adjusted on all
// its points; adjusted on the points three photos or more see, the cameras stay where they were
// taken.
TEST(EngineChecking, WrongMatchesTwoPhotosHoldDoNotPullTheCameras)
{
    if (Colmap::Program().isEmpty())
        MW_SKIP_WITHOUT_JUDGE("the structure-from-motion program");
    QTemporaryDir dir;
    const QString model = dir.filePath("model");
    const QMap<int, SparseImage> truth = WriteTrackedModel(model, 120, 12);
    ASSERT_EQ(truth.size(), 8);
    const QString all = dir.filePath("all"), allText = dir.filePath("all-text");
    ASSERT_TRUE(QDir().mkpath(all) && QDir().mkpath(allText));
    ASSERT_TRUE(Colmap::Run("bundle_adjuster", {"--input_path", model, "--output_path", all}, Settings(), dir.path()));
    ASSERT_TRUE(Colmap::Run("model_converter", {"--input_path", all, "--output_path", allText, "--output_type", "TXT"},
                            Settings(), dir.path()));
    const QString checked = dir.filePath("checked");
    int kept = 0;
    ASSERT_TRUE(Colmap::AdjustOnPointsThreePhotosSee(model, dir.filePath("work"), Settings(), checked, 30, &kept));
    EXPECT_EQ(kept, 360);
    const double pulled = CentresOff(allText, truth), stayed = CentresOff(checked, truth);
    std::cout << "[ measured ] camera centres off by " << 100 * pulled << " % of the ring's radius adjusted on all points, "
              << 100 * stayed << " % on those three photos see\n";
    ASSERT_GE(pulled, 0);
    ASSERT_GE(stayed, 0);
    EXPECT_GT(pulled, 0.003);
    EXPECT_LT(stayed, 0.001);

    // The wrong matches bend the model past what the check takes as none; without them the
    // photos stay where all points put them.
    SparseModel allModel, checkedModel;
    ASSERT_TRUE(allModel.Read(allText) && checkedModel.Read(checked));
    EXPECT_GT(CentresMoved(allModel, checkedModel), 0.003);
    const QString clean = dir.filePath("clean"), cleanAll = dir.filePath("clean-all"), cleanText = dir.filePath("clean-text");
    WriteTrackedModel(clean, 0, 12);
    ASSERT_TRUE(QDir().mkpath(cleanAll) && QDir().mkpath(cleanText));
    ASSERT_TRUE(Colmap::Run("bundle_adjuster", {"--input_path", clean, "--output_path", cleanAll}, Settings(), dir.path()));
    ASSERT_TRUE(Colmap::Run("model_converter", {"--input_path", cleanAll, "--output_path", cleanText, "--output_type", "TXT"},
                            Settings(), dir.path()));
    const QString cleanChecked = dir.filePath("clean-checked");
    ASSERT_TRUE(Colmap::AdjustOnPointsThreePhotosSee(clean, dir.filePath("clean-work"), Settings(), cleanChecked, 30));
    SparseModel cleanModel, cleanCheckedModel;
    ASSERT_TRUE(cleanModel.Read(cleanText) && cleanCheckedModel.Read(cleanChecked));
    EXPECT_LT(CentresMoved(cleanModel, cleanCheckedModel), 0.003);
}

// How far photos moved is measured past the similarity that fits them best, over their spread.
TEST(EngineChecking, PhotosMovedAreMeasuredPastASimilarityOverTheirSpread)
{
    SparseModel before;
    for (int k = 0; k < 8; ++k) {
        SparseImage image;
        image.name = QStringLiteral("%1.jpg").arg(k);
        // Turned about z by the photo's place on a ring of radius 4, looking in.
        const double a = 2 * M_PI * k / 8;
        const Eigen::Quaterniond q(Eigen::AngleAxisd(a, Eigen::Vector3d::UnitZ()));
        const Eigen::Vector3d centre(4 * std::cos(a), 4 * std::sin(a), 1 + 0.1 * k);
        const Eigen::Vector3d t = -(q.toRotationMatrix() * centre);
        image.q[0] = q.w(), image.q[1] = q.x(), image.q[2] = q.y(), image.q[3] = q.z();
        image.t[0] = t.x(), image.t[1] = t.y(), image.t[2] = t.z();
        before.images << image;
    }
    auto centreOf = [](const SparseImage& image) {
        const Eigen::Quaterniond q(image.q[0], image.q[1], image.q[2], image.q[3]);
        return Eigen::Vector3d(-(q.toRotationMatrix().transpose() * Eigen::Vector3d(image.t[0], image.t[1], image.t[2])));
    };
    auto placed = [&](const SparseModel& model, int k, const Eigen::Vector3d& centre) {
        SparseModel moved = model;
        SparseImage& image = moved.images[k];
        const Eigen::Quaterniond q(image.q[0], image.q[1], image.q[2], image.q[3]);
        const Eigen::Vector3d t = -(q.toRotationMatrix() * centre);
        image.t[0] = t.x(), image.t[1] = t.y(), image.t[2] = t.z();
        return moved;
    };
    // The whole model scaled, turned and shifted: nothing moved.
    SparseModel similar = before;
    const Eigen::Quaterniond turn(Eigen::AngleAxisd(0.3, Eigen::Vector3d(1, 2, 3).normalized()));
    for (int k = 0; k < before.images.size(); ++k)
        similar = placed(similar, k, 2.5 * (turn * centreOf(before.images[k])) + Eigen::Vector3d(1, -2, 0.5));
    EXPECT_LT(CentresMoved(before, similar), 1e-9);
    EXPECT_LT(CentresMoved(before, before), 1e-12);
    // One photo of eight moved by a tenth of the ring's radius: between what that photo alone
    // and all of them moving so would give.
    const Eigen::Vector3d first = centreOf(before.images[0]);
    const double once = CentresMoved(before, placed(before, 0, first + Eigen::Vector3d(0, 0, 0.4)));
    EXPECT_GT(once, 0.01);
    EXPECT_LT(once, 0.4 / std::sqrt(8.0 * 16));
    // Too few photos in both, or none with a name the other holds: not measurable, so never
    // taken for a model that stayed.
    SparseModel two = before;
    two.images = before.images.mid(0, 2);
    EXPECT_EQ(CentresMoved(before, two), INFINITY);
    SparseModel renamed = before;
    for (SparseImage& image : renamed.images)
        image.name += QStringLiteral("x");
    EXPECT_EQ(CentresMoved(before, renamed), INFINITY);
}

TEST(EngineColmap, ItsErrorsReachOurLogAndNothingStaysInTheTemporaryFolder)
{
    if (Colmap::Program().isEmpty())
        MW_SKIP_WITHOUT_JUDGE("the structure-from-motion program");
    QTemporaryDir logs, work, temporary;
    ASSERT_TRUE(logs.isValid() && work.isValid() && temporary.isValid());
    const QString logFile = logs.filePath("engine.log");
    Log::SetFile(logFile);
    const QByteArray oldTemporary = qgetenv("TMPDIR");
    qputenv("TMPDIR", temporary.path().toLocal8Bit());
    // A model that is not there: the program stops on a check that it logs.
    const bool ran = Colmap::Run("model_converter",
                                 {"--input_path", work.filePath("missing"), "--output_path",
                                  work.filePath("out"), "--output_type", "TXT"},
                                 Settings(), work.path());
    qputenv("TMPDIR", oldTemporary);
    Log::SetFile(QString());
    EXPECT_FALSE(ran);
    const QStringList left =
        QDir(temporary.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
    QFile log(logFile);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    EXPECT_TRUE(text.contains("do not exist")) << text.toStdString();
    EXPECT_TRUE(text.contains("colmap model_converter failed")) << text.toStdString();
}

TEST(EngineThreads, TheProcessorsTheProcessMayRunOnNoMoreThanOmpNumThreads)
{
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
    const QByteArray omp = qgetenv("OMP_NUM_THREADS");
    qunsetenv("OMP_NUM_THREADS");
    EXPECT_EQ(ThreadLimit(), CPU_COUNT(&all));
    // One processor allowed: one thread, whatever the machine has.
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &one);
            break;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
    EXPECT_EQ(ThreadLimit(), 1);
    qputenv("OMP_NUM_THREADS", "8");
    EXPECT_EQ(ThreadLimit(), 1);
    ASSERT_EQ(sched_setaffinity(0, sizeof(all), &all), 0);
    EXPECT_EQ(ThreadLimit(), std::min(8, CPU_COUNT(&all)));
    qputenv("OMP_NUM_THREADS", "not a number");
    EXPECT_EQ(ThreadLimit(), CPU_COUNT(&all));
    if (omp.isNull())
        qunsetenv("OMP_NUM_THREADS");
    else
        qputenv("OMP_NUM_THREADS", omp);
}

TEST(EngineMatching, SmallSetsMatchEveryPairLargeOnesTheirNeighboursAroundTheRingAndAFewFarOnes)
{
    EXPECT_TRUE(MatchingPairs(0).isEmpty());
    EXPECT_TRUE(MatchingPairs(1).isEmpty());
    EXPECT_EQ(MatchingPairs(24).size(), 24 * 23 / 2);
    EXPECT_EQ(MatchingPairs(40).size(), 40 * 39 / 2);
    for (int photos : {41, 100, 400}) {
        SCOPED_TRACE(photos);
        const QList<QPair<int, int>> pairs = MatchingPairs(photos);
        QSet<QPair<int, int>> seen;
        QVector<int> partners(photos, 0);
        for (const auto& pair : pairs) {
            EXPECT_TRUE(pair.first >= 0 && pair.first < pair.second && pair.second < photos);
            EXPECT_FALSE(seen.contains(pair));
            seen.insert(pair);
            ++partners[pair.first];
            ++partners[pair.second];
        }
        // Each photo with its ten neighbours on either side, the last with the first.
        for (int i = 0; i < photos; ++i)
            for (int k = 1; k <= 10; ++k) {
                const int j = (i + k) % photos;
                EXPECT_TRUE(seen.contains(qMakePair(std::min(i, j), std::max(i, j)))) << i << " " << j;
            }
        EXPECT_LT(pairs.size(), photos * (photos - 1) / 2);
    }
    // Growing with the photos times the logarithm of their number, not their square.
    EXPECT_LT(MatchingPairs(400).size(), 5 * MatchingPairs(100).size());
    EXPECT_LE(MatchingPairs(100).size(), 100 * 14);
}

namespace {
// A descriptor as the extractor stores it: 16 of its 128 bytes set, of length 512, so that
// two unrelated ones are nearly at right angles.
QByteArray RandomDescriptor(std::mt19937& random)
{
    QByteArray descriptor(128, '\0');
    std::vector<int> places(128);
    std::iota(places.begin(), places.end(), 0);
    std::shuffle(places.begin(), places.end(), random);
    for (int k = 0; k < 16; ++k)
        descriptor[places[k]] = char(128);
    return descriptor;
}

// A little away from the descriptor, and shorter: its product with it stays below its own.
QByteArray Nudged(QByteArray descriptor, std::mt19937& random)
{
    for (char& value : descriptor)
        if (value != 0)
            value = char((unsigned char)value - std::uniform_int_distribution<int>(1, 3)(random));
    return descriptor;
}
} // namespace

TEST(EngineMatching, DescriptorsMatchTheirNearestUnlessTooFarAmbiguousOrNotNearestBothWays)
{
    std::mt19937 random(5);
    QByteArray b;
    QVector<QByteArray> rowsOfB;
    for (int j = 0; j < 60; ++j)
        rowsOfB << RandomDescriptor(random);
    rowsOfB[59] = rowsOfB[0]; // two of b alike: nothing matches them by the ratio
    for (const QByteArray& row : rowsOfB)
        b += row;
    // Rows 0..39 of a are nudged rows of b in another order; 40 is unlike any; 41 is near both
    // alike rows; 42 and 43 are near row 1 of b, 42 nearer.
    std::vector<int> order(57);
    std::iota(order.begin(), order.end(), 2);
    std::shuffle(order.begin(), order.end(), random);
    QByteArray a;
    QVector<QPair<int, int>> expected;
    for (int i = 0; i < 40; ++i) {
        a += Nudged(rowsOfB[order[i]], random);
        expected << qMakePair(i, order[i]);
    }
    a += RandomDescriptor(random);
    a += Nudged(rowsOfB[0], random);
    a += rowsOfB[1];
    a += Nudged(rowsOfB[1], random);
    std::sort(expected.begin(), expected.end());

    QVector<QPair<int, int>> crossChecked = expected;
    crossChecked << qMakePair(42, 1);
    QVector<QPair<int, int>> oneWay = crossChecked;
    oneWay << qMakePair(43, 1);
    DescriptorMatching noCrossCheck;
    noCrossCheck.crossCheck = false;
    DescriptorMatching strict;
    strict.maxDistance = 1e-3; // only the exact copy is close enough
    const struct
    {
        const char* what;
        DescriptorMatching options;
        QVector<QPair<int, int>> matches;
    } cases[] = {
        {"cross-checked", DescriptorMatching(), crossChecked},
        {"one way", noCrossCheck, oneWay},
        {"close only", strict, {qMakePair(42, 1)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MatchDescriptors(a, b, c.options), c.matches);
    }
    // Cross-checked, the other way round gives the same pairs.
    QVector<QPair<int, int>> swapped;
    for (const auto& match : MatchDescriptors(b, a))
        swapped << qMakePair(match.second, match.first);
    std::sort(swapped.begin(), swapped.end());
    EXPECT_EQ(swapped, crossChecked);
    // Blocks that are not whole descriptors, or empty ones, match nothing.
    EXPECT_TRUE(MatchDescriptors(a.left(a.size() - 1), b).isEmpty());
    EXPECT_TRUE(MatchDescriptors(QByteArray(), b).isEmpty());
    EXPECT_TRUE(MatchDescriptors(a, QByteArray()).isEmpty());
}

// The same matches whatever the processor's vector instructions: blocks past the products'
// block of rows and no multiple of the vector widths, rows alike (ties kept by the first), rows
// of zeros and rows of large bytes. (Without AVX2 both take the baseline instructions.)
TEST(EngineMatching, TheMatchesAreTheSameWithWideVectorsOrWithout)
{
    std::mt19937 random(11);
    auto block = [&random](int rows, const QByteArray& like) {
        QByteArray bytes;
        for (int i = 0; i < rows; ++i) {
            const int kind = i % 7;
            if (kind == 0 && !like.isEmpty())
                bytes += like.mid(128 * (i % (like.size() / 128)), 128); // alike a row of the other block
            else if (kind == 1 && !like.isEmpty())
                bytes += Nudged(like.mid(128 * ((3 * i) % (like.size() / 128)), 128), random);
            else if (kind == 2)
                bytes += QByteArray(128, '\0');
            else if (kind == 3) {
                QByteArray bright = RandomDescriptor(random);
                for (char& value : bright)
                    value = value ? char(std::uniform_int_distribution<int>(200, 255)(random)) : value;
                bytes += bright;
            } else
                bytes += RandomDescriptor(random);
        }
        return bytes;
    };
    const QByteArray b = block(301, QByteArray());
    const QByteArray a = block(263, b);
    DescriptorMatching wide, plain, wideOneWay, plainOneWay;
    plain.wideVectors = plainOneWay.wideVectors = false;
    wideOneWay.crossCheck = plainOneWay.crossCheck = false;
    const QVector<QPair<int, int>> matches = MatchDescriptors(a, b, plain);
    EXPECT_GT(matches.size(), 40);
    EXPECT_EQ(MatchDescriptors(a, b, wide), matches);
    EXPECT_EQ(MatchDescriptors(b, a, wide), MatchDescriptors(b, a, plain));
    EXPECT_EQ(MatchDescriptors(a, b, wideOneWay), MatchDescriptors(a, b, plainOneWay));
    EXPECT_EQ(MatchDescriptors(a.left(5 * 128), b.left(3 * 128), wideOneWay),
              MatchDescriptors(a.left(5 * 128), b.left(3 * 128), plainOneWay));
}

// Features whose centre lies within their own scale of the picture's border leave the
// program's database, keypoints and descriptors together; the others stay in their order with
// their own descriptors. Keypoints of both forms the program writes (scale and orientation, or
// an affine shape) give their scale.
TEST(EngineFeatures, ThoseWithinTheirScaleOfTheBorderLeaveKeypointsAndDescriptorsAlike)
{
    if (!QFileInfo(QStringLiteral("/usr/bin/colmap")).isExecutable())
        MW_SKIP_WITHOUT_JUDGE("/usr/bin/colmap");
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("database.db"));
    QProcess create;
    create.start(QStringLiteral("/usr/bin/colmap"), {QStringLiteral("database_creator"), QStringLiteral("--database_path"), path});
    ASSERT_TRUE(create.waitForFinished(60000) && create.exitCode() == 0) << create.readAllStandardError().toStdString();

    // A picture of 40 x 30: x, y and scale of each feature, and whether it stays.
    struct Feature
    {
        float x, y, scale;
        bool stays;
    } const features[] = {
        {20, 15, 2, true},   {3, 3, 2, true},      {1, 15, 2, false},  {39.5f, 15, 2, false},
        {20, 29, 2, false},  {20, 0.5f, 2, false}, {20, 15, 16, false}, {37.5f, 27.5f, 2, true},
    };
    const int count = int(std::size(features));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "INSERT INTO cameras VALUES (1, 0, 40, 30, x'', 0);"
                           "INSERT INTO images (image_id, name, camera_id) VALUES (1, 'affine.jpg', 1), (2, 'turned.jpg', 1);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    for (int image = 1; image <= 2; ++image) {
        const int cols = image == 1 ? 6 : 4;
        std::vector<float> keypoints;
        QByteArray descriptors;
        for (int i = 0; i < count; ++i) {
            const Feature& f = features[i];
            const float turn = 0.3f * float(i);
            if (cols == 6)
                keypoints.insert(keypoints.end(), {f.x, f.y, f.scale * std::cos(turn), -f.scale * std::sin(turn),
                                                   f.scale * std::sin(turn), f.scale * std::cos(turn)});
            else
                keypoints.insert(keypoints.end(), {f.x, f.y, f.scale, turn});
            descriptors += QByteArray(128, char(i + 1));
        }
        for (const char* table : {"keypoints", "descriptors"}) {
            const bool keys = qstrcmp(table, "keypoints") == 0;
            sqlite3_stmt* statement = nullptr;
            ASSERT_EQ(sqlite3_prepare_v2(db, QByteArray("INSERT INTO ") + table + " VALUES (?1, ?2, ?3, ?4)", -1, &statement, nullptr),
                      SQLITE_OK);
            sqlite3_bind_int(statement, 1, image);
            sqlite3_bind_int(statement, 2, count);
            sqlite3_bind_int(statement, 3, keys ? cols : 128);
            if (keys)
                sqlite3_bind_blob(statement, 4, keypoints.data(), int(keypoints.size() * sizeof(float)), SQLITE_TRANSIENT);
            else
                sqlite3_bind_blob(statement, 4, descriptors.constData(), descriptors.size(), SQLITE_TRANSIENT);
            EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
            sqlite3_finalize(statement);
        }
    }
    sqlite3_close(db);

    ASSERT_TRUE(DropFeaturesAtTheBorder(path));
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    for (int image = 1; image <= 2; ++image) {
        SCOPED_TRACE(image);
        const int cols = image == 1 ? 6 : 4;
        QByteArray keys, descriptors;
        int keyRows = -1, descriptorRows = -1;
        for (const char* table : {"keypoints", "descriptors"}) {
            sqlite3_stmt* statement = nullptr;
            ASSERT_EQ(sqlite3_prepare_v2(db, QByteArray("SELECT rows, data FROM ") + table + " WHERE image_id = ?1", -1, &statement, nullptr),
                      SQLITE_OK);
            sqlite3_bind_int(statement, 1, image);
            ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
            const QByteArray data(static_cast<const char*>(sqlite3_column_blob(statement, 1)), sqlite3_column_bytes(statement, 1));
            (qstrcmp(table, "keypoints") == 0 ? keyRows : descriptorRows) = sqlite3_column_int(statement, 0);
            (qstrcmp(table, "keypoints") == 0 ? keys : descriptors) = data;
            sqlite3_finalize(statement);
        }
        QList<int> stays;
        for (int i = 0; i < count; ++i)
            if (features[i].stays)
                stays << i;
        ASSERT_EQ(keyRows, stays.size());
        ASSERT_EQ(descriptorRows, stays.size());
        ASSERT_EQ(keys.size(), int(stays.size() * cols * sizeof(float)));
        ASSERT_EQ(descriptors.size(), stays.size() * 128);
        for (int k = 0; k < stays.size(); ++k) {
            float x = 0;
            std::memcpy(&x, keys.constData() + k * cols * sizeof(float), sizeof(float));
            EXPECT_EQ(x, features[stays[k]].x);
            EXPECT_EQ(descriptors.mid(k * 128, 128), QByteArray(128, char(stays[k] + 1)));
        }
    }
    sqlite3_close(db);

    // No database there: nothing is made.
    EXPECT_FALSE(DropFeaturesAtTheBorder(folder.filePath(QStringLiteral("none.db"))));
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("none.db"))));
}
