#include "app/libbasicutil/FileConversion.h"

#include "TestApplication.h"

#include "io/package/MeshIOService.h"
#include "objects/Model.h"
#include "objects/Util.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <vector>

using namespace Quarvel::Halvestra::Tarnquist::Application::Utilities;

namespace {

class FileConversionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureApplication(); }
    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/ZVMConverter")).isExecutable())
            << "the converter is expected beside the test program";
    }
    // Copies the sample mesh, with its material and texture, into a folder of the given name.
    QString CopySample(const QString& folderName, const QString& meshName)
    {
        const QString folder = dir.path() + QLatin1Char('/') + folderName;
        EXPECT_TRUE(QDir().mkpath(folder));
        const QString samples = QStringLiteral(MW_SOURCE_DIR "/samples/");
        for (const char* f : {"sample.mtl", "sample.png"})
            EXPECT_TRUE(QFile::copy(samples + QLatin1String(f), folder + QLatin1Char('/') + QLatin1String(f)));
        const QString mesh = folder + QLatin1Char('/') + meshName;
        EXPECT_TRUE(QFile::copy(samples + QStringLiteral("sample.obj"), mesh));
        return mesh;
    }
    std::unique_ptr<Zenthor::Objects::Model> Load(const QString& path)
    {
        Zenthor::Objects::Model* model = nullptr;
        const std::wstring wide = path.toStdWString();
        Zenthor::IO::GetMeshIOService()->LoadMeshSynchronously(wide.c_str(), model);
        Zenthor::IO::GetMeshIOService()->CloseCurrentlyLoadedMesh();
        return std::unique_ptr<Zenthor::Objects::Model>(model);
    }
    QStringList Entries(const QString& folder) const
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    QTemporaryDir dir;
};

} // namespace

TEST_F(FileConversionTest, SampleBecomesAPackageThePackageReaderOpens)
{
    const QString input = CopySample(QStringLiteral("in"), QStringLiteral("sample.obj"));
    const QString output = dir.path() + QStringLiteral("/sample.zvm");
    ASSERT_TRUE(FileConversion::ModelToZvm(input, output));
    std::unique_ptr<Zenthor::Objects::Model> model = Load(output);
    ASSERT_TRUE(model);
    EXPECT_GT(model->groups.size(), 0u);
    EXPECT_EQ(std::wstring(model->modelName()), L"sample");
    // Nothing is left beside the package but the package.
    EXPECT_EQ(Entries(dir.path()), QStringList({"in", "sample.zvm"}));
}

TEST_F(FileConversionTest, PathsWithBlanksQuotesAndLeadingDashesStayOneArgument)
{
    const QString input = CopySample(QStringLiteral("-my \"scans\" 'x'"), QStringLiteral("-odd \"name\".obj"));
    // Relative paths that start with "-", from inside the folder.
    const QString before = QDir::currentPath();
    QDir::setCurrent(dir.path());
    const QString output = QStringLiteral("-out \"q\".zvm");
    const bool converted = FileConversion::ModelToZvm(QStringLiteral("-my \"scans\" 'x'/-odd \"name\".obj"), output);
    QDir::setCurrent(before);
    ASSERT_TRUE(converted);
    EXPECT_TRUE(Load(dir.path() + QLatin1Char('/') + output));
    EXPECT_TRUE(QFileInfo::exists(input));
}

TEST_F(FileConversionTest, FailedRunKeepsAnEarlierFileAndReportsFalse)
{
    const QString output = dir.path() + QStringLiteral("/kept.zvm");
    {
        QFile old(output);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("earlier content");
    }
    // The converter exits with 0 for a conversion that failed; the file already there is no success.
    EXPECT_FALSE(FileConversion::ModelToZvm(dir.path() + QStringLiteral("/missing.obj"), output));
    QFile kept(output);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("earlier content"));
    EXPECT_EQ(Entries(dir.path()), QStringList({"kept.zvm"}));

    const QString bad = dir.path() + QStringLiteral("/broken.obj");
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("this is no mesh\n");
    }
    EXPECT_FALSE(FileConversion::ModelToZvm(bad, dir.path() + QStringLiteral("/broken.zvm")));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/broken.zvm")));
    EXPECT_FALSE(FileConversion::ModelToZvm(bad, dir.path() + QStringLiteral("/no/such/folder/x.zvm")));
}

TEST_F(FileConversionTest, PartialConversionStillGivesThePackage)
{
    // A binary STL cut short: its count claims three facets, two follow. The converter writes
    // the two and says what it lost; the application opens what was written.
    const QString input = dir.path() + QStringLiteral("/short.stl");
    {
        QFile f(input);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray stl(80, ' ');
        const quint32 claimed = 3;
        stl.append(reinterpret_cast<const char*>(&claimed), 4);
        const float facets[2][12] = {{0, 0, 1, 0, 0, 0, 10, 0, 0, 0, 10, 0}, {0, 0, 1, 10, 0, 0, 10, 10, 0, 0, 10, 0}};
        for (const auto& facet : facets) {
            stl.append(reinterpret_cast<const char*>(facet), sizeof facet);
            stl.append(2, '\0');
        }
        f.write(stl);
    }
    const QString output = dir.path() + QStringLiteral("/short.zvm");
    ASSERT_TRUE(FileConversion::ModelToZvm(input, output));
    std::unique_ptr<Zenthor::Objects::Model> model = Load(output);
    ASSERT_TRUE(model);
    EXPECT_GT(model->groups.size(), 0u);
}

// The converter's own error output, read back: its losses in order and the reason of a failure,
// taken from a real run and from texts it writes.
TEST_F(FileConversionTest, ReportNamesLossesAndTheFailureReason)
{
    struct Case {
        QByteArray err;
        QStringList lost;
        QString failure;
    };
    const Case cases[] = {
        {"", {}, QString()},
        {"Lost: 1 faces name a vertex the file does not hold\nLost: /m/a.obj: texture 'x.png' of material 'm' not found\n"
         "Partial result: 2 losses named above.\n",
         {"1 faces name a vertex the file does not hold", "/m/a.obj: texture 'x.png' of material 'm' not found"},
         QString()},
        {"Error loading mesh from file '/m/notes.obj'! The file holds no faces.\nWarning: material library 'a.mtl' not found\n",
         {},
         "Error loading mesh from file '/m/notes.obj'! The file holds no faces."},
        {"Warning: x\r\n  Output file '/m/x.obj' names an exchange format\r\nsecond line\r\n", {}, "Output file '/m/x.obj' names an exchange format"},
        // The reader's reason naming the file again names it once.
        {"Error loading mesh from file '/m/e.stl'! /m/e.stl: the file is empty\n", {},
         "Error loading mesh from file '/m/e.stl'! The file is empty"},
        {"Error loading mesh from file '/m/e.stl'! /m/other.stl: the file is empty\n", {},
         "Error loading mesh from file '/m/e.stl'! /m/other.stl: the file is empty"},
    };
    for (const Case& c : cases) {
        const FileConversion::Report report = FileConversion::ReadReport(c.err);
        EXPECT_EQ(report.lost, c.lost) << c.err.toStdString();
        EXPECT_EQ(report.failure, c.failure) << c.err.toStdString();
        EXPECT_FALSE(report.diskFull) << c.err.toStdString();
    }
    // A full disk, or an exhausted quota, in the system's words.
    for (const int error : {ENOSPC, EDQUOT}) {
        const QByteArray err = QByteArray("Error writing mesh to file '/m/b.zvm'! the package could not be saved: '/m/b.zvm' "
                                          "could not be written: ") + QByteArray(std::strerror(error)) + QByteArray(".\n");
        EXPECT_TRUE(FileConversion::ReadReport(err).diskFull) << err.toStdString();
    }

    // The converter's words for a text file under a mesh's name name the file and the cause.
    const QString bad = dir.path() + QStringLiteral("/notes.obj");
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("These are my notes.\n");
    }
    QProcess converter;
    converter.start(QCoreApplication::applicationDirPath() + QStringLiteral("/ZVMConverter"),
                    {QStringLiteral("--output"), dir.path() + QStringLiteral("/notes.zvm"), QStringLiteral("--input"), bad});
    ASSERT_TRUE(converter.waitForFinished(60000));
    EXPECT_EQ(converter.exitCode(), 2);
    const FileConversion::Report report = FileConversion::ReadReport(converter.readAllStandardError());
    EXPECT_TRUE(report.lost.isEmpty());
    EXPECT_TRUE(report.failure.contains(bad)) << report.failure.toStdString();
    EXPECT_TRUE(report.failure.contains(QStringLiteral("no faces"))) << report.failure.toStdString();

    // An empty file: its reason names the file once.
    const QString empty = dir.path() + QStringLiteral("/empty.stl");
    QFile(empty).open(QIODevice::WriteOnly);
    converter.start(QCoreApplication::applicationDirPath() + QStringLiteral("/ZVMConverter"),
                    {QStringLiteral("--output"), dir.path() + QStringLiteral("/empty.zvm"), QStringLiteral("--input"), empty});
    ASSERT_TRUE(converter.waitForFinished(60000));
    EXPECT_EQ(converter.exitCode(), 2);
    const QString failure = FileConversion::ReadReport(converter.readAllStandardError()).failure;
    EXPECT_EQ(failure.count(empty), 1) << failure.toStdString();
    EXPECT_TRUE(failure.contains(QStringLiteral("empty"), Qt::CaseInsensitive)) << failure.toStdString();
}

namespace {

// A binary PLY of an n x n grid of quads, each two triangles.
QByteArray GridPly(int n)
{
    QByteArray body;
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x) {
            const float p[3] = {float(x), float(y), float((x * 7 + y * 3) % 5)};
            body.append(reinterpret_cast<const char*>(p), sizeof p);
        }
    const auto face = [&](qint32 a, qint32 b, qint32 c) {
        body.append(char(3));
        for (qint32 i : {a, b, c})
            body.append(reinterpret_cast<const char*>(&i), 4);
    };
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const qint32 v = y * (n + 1) + x;
            face(v, v + 1, v + n + 2);
            face(v, v + n + 2, v + n + 1);
        }
    return "ply\nformat binary_little_endian 1.0\nelement vertex " + QByteArray::number((n + 1) * (n + 1)) +
           "\nproperty float x\nproperty float y\nproperty float z\nelement face " + QByteArray::number(2 * n * n) +
           "\nproperty list uchar int vertex_indices\nend_header\n" + body;
}

} // namespace

// Each phase of the converter fills its own part of the bar, in the order the phases run.
TEST_F(FileConversionTest, ProgressLinesFillTheBarPhaseByPhase)
{
    struct Case {
        QByteArray line;
        double fraction;
    };
    const Case cases[] = {
        {"Progress: 0 / 400 bytes read", 0.0},
        {"Progress: 200 / 400 bytes read", 0.06},
        {"Progress: 400 / 400 bytes read", 0.12},
        {"Progress: 0 / 10 faces placed in cells", 0.12},
        {"Progress: 5 / 10 faces placed in cells", 0.235},
        {"Progress: 10 / 10 faces placed in cells", 0.35},
        {"Progress: 0 / 10 faces in 0 cells", 0.35},
        {"Progress: 5 / 10 faces in 3 cells", 0.65},
        {"Progress: 10 / 10 faces in 6 cells\r", 0.95},
        {"Progress: 2 / 4 parts saved", 0.975},
        {"Progress: 4 / 4 parts saved", 1.0},
        {"Progress: 3 / 2 faces in 1 cells", -1.0},
        {"Progress: x / 2 bytes read", -1.0},
        {"Progress: 3 2 bytes read", -1.0},
        {"Read file time: 01.2s", -1.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(FileConversion::ProgressOf(c.line), c.fraction, 1e-9) << c.line.toStdString();

    // A real run: the bar starts in the read and only rises, to the end.
    const QString input = dir.path() + QStringLiteral("/grid.ply");
    {
        QFile f(input);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(GridPly(300));
    }
    QProcess converter;
    converter.start(QCoreApplication::applicationDirPath() + QStringLiteral("/ZVMConverter"),
                    {QStringLiteral("--output"), dir.path() + QStringLiteral("/grid.zvm"), QStringLiteral("--input"), input});
    ASSERT_TRUE(converter.waitForFinished(120000));
    ASSERT_EQ(converter.exitCode(), 0) << converter.readAllStandardError().toStdString();
    std::vector<double> shown;
    for (const QByteArray& line : converter.readAllStandardOutput().split('\n')) {
        const double fraction = FileConversion::ProgressOf(line);
        if (fraction >= 0.0)
            shown.push_back(fraction);
    }
    ASSERT_GE(shown.size(), 3u);
    EXPECT_LT(shown.front(), 0.12); // a read line comes first
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](double f) { return f > 0.0 && f < 0.12; }));
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](double f) { return f > 0.12 && f < 0.35; }));
    // The bar is full only once the package is saved, after the cells.
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](double f) { return f > 0.95 && f < 1.0; }));
    EXPECT_EQ(std::count(shown.begin(), shown.end(), 1.0), 1);
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_DOUBLE_EQ(shown.back(), 1.0);
}
