#include "app/libbasicutil/FileConversion.h"

#include "TestApplication.h"

#include "io/package/MeshIOService.h"
#include "objects/Model.h"
#include "objects/Util.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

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
    };
    for (const Case& c : cases) {
        const FileConversion::Report report = FileConversion::ReadReport(c.err);
        EXPECT_EQ(report.lost, c.lost) << c.err.toStdString();
        EXPECT_EQ(report.failure, c.failure) << c.err.toStdString();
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
}
