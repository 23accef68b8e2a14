// The gallery packer and the screen shooter on a real canvas (graphics system on the null
// device): the decimation estimate, texture scaling, one OBJ export zipped, the failures that
// must not hang or report success, and the capture folder's names.
#include "tests/app/libviewkit/MeshGraphicsViewFixture.h"

#include "app/libeditspace/modelpacker.h"

#include "tests/HostilePictures.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

using namespace CanvasTest;
namespace EW = Quarvel::Veskaro::EditWorkspace;

namespace {

struct PackerFixture : CanvasFixture {
    // The canvas's render loop applies queued changes; here a timer does it while a wait runs.
    QTimer pump;
    void SetUp() override
    {
        CanvasFixture::SetUp();
        QObject::connect(&pump, &QTimer::timeout, [this] { sync(); });
        pump.start(5);
    }
};

QStringList ZipNames(const QString& archive)
{
    QProcess python;
    python.start("/usr/bin/python3", {"-c", "import sys, zipfile; print('\\n'.join(zipfile.ZipFile(sys.argv[1]).namelist()))", archive});
    if (!python.waitForFinished(20000) || python.exitCode() != 0)
        return {QStringLiteral("<unreadable>")};
    return QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

} // namespace

TEST_F(PackerFixture, DecimationEstimateFollowsTheCountsAndTheTarget)
{
    EW::ModelPacker packer(*view);
    loadModel();
    const unsigned long long estimate = 130ull * document->GetVertexCount() + 70ull * document->GetTriangleCount();
    ASSERT_GT(estimate, 0u);
    // Three times the target against the estimate: within it no decimation, beyond it the rest.
    EXPECT_EQ(packer.EstimateDecimationFromFileSize(estimate), 0.0);
    EXPECT_EQ(packer.EstimateDecimationFromFileSize((estimate + 2) / 3), 0.0);
    const unsigned long long small = estimate / 6;
    EXPECT_DOUBLE_EQ(packer.EstimateDecimationFromFileSize(small), 1.0 - double(3 * small) / double(estimate));
    EXPECT_DOUBLE_EQ(packer.EstimateDecimationFromFileSize(0), 1.0);

    // The worked figure: 3M vertices, 6M triangles against 200 MB.
    const double worked = 1.0 - 629145600.0 / (130.0 * 3e6 + 70.0 * 6e6);
    EXPECT_NEAR(worked, 0.2233, 1e-4);
}

TEST_F(PackerFixture, EstimateWithoutAModelIsNoDecimation)
{
    EW::ModelPacker packer(*view);
    EXPECT_EQ(packer.EstimateDecimationFromFileSize(0), 0.0);
    EXPECT_EQ(packer.EstimateDecimationFromFileSize(52428800), 0.0);
}

TEST_F(PackerFixture, OnlyTexturesWiderThanTheResolutionAreScaled)
{
    EW::ModelPacker packer(*view);
    Quarvel::Halvestra::Tarnquist::Application::Utilities::TemporaryDir folder(QDir::tempPath(), "packerTextures");
    const struct {
        const char* name;
        QSize size, expected;
    } cases[] = {{"wide.png", {4097, 2048}, {4096, 2047}},
                 {"exact.png", {4096, 16}, {4096, 16}},
                 {"tall.jpg", {2048, 8192}, {2048, 8192}},
                 {"small.jpg", {300, 200}, {300, 200}}};
    for (const auto& c : cases) {
        QImage image(c.size, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        ASSERT_TRUE(image.save(folder.filePath(c.name)));
    }
    QFile notAPicture(folder.filePath("broken.png"));
    ASSERT_TRUE(notAPicture.open(QIODevice::WriteOnly));
    notAPicture.write("not a picture");
    notAPicture.close();

    packer.ScaleTextureFiles(folder, 4096);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QImage(folder.filePath(c.name)).size(), c.expected);
    }
    EXPECT_EQ(QFileInfo(folder.filePath("broken.png")).size(), 13);

    // A texture whose PNG text chunk claims 2 GB is left as it is, never given to the reader.
    Quarvel::Halvestra::Tarnquist::Application::Utilities::TemporaryDir damaged(QDir::tempPath(), "packerTextures");
    const QByteArray claims = TestPictures::WritePngClaimingAHugeChunk(damaged.filePath("claims.png"));
    ASSERT_FALSE(claims.isEmpty());
    EXPECT_LT(TestPictures::PeakGrowthKb([&] { packer.ScaleTextureFiles(damaged, 2); }), TestPictures::PeakAllowanceKb)
        << "kilobytes more at the peak";
    EXPECT_EQ(QFileInfo(damaged.filePath("claims.png")).size(), claims.size());
}

TEST_F(PackerFixture, PrepareModelZipsOneObjExportAndDeletesItWithThePacker)
{
    loadModel();
    QString exportFolder;
    {
        EW::ModelPacker packer(*view);
        packer.SetOutputModelName("Vase 1/2");
        EXPECT_EQ(packer.GetOutputModelName(), "Vase 1-2");
        const auto paths = packer.PrepareModel();
        ASSERT_FALSE(paths.first.isEmpty());
        const QFileInfo archive(paths.first);
        EXPECT_EQ(archive.fileName(), "Vase 1-2.zip");
        exportFolder = archive.absolutePath();
        EXPECT_TRUE(exportFolder.startsWith(QDir(QDir::tempPath()).absolutePath()));
        EXPECT_TRUE(QFileInfo(exportFolder).fileName().startsWith("tempExport"));
        EXPECT_TRUE(ZipNames(paths.first).contains("Vase 1-2.obj")) << ZipNames(paths.first).join(' ').toStdString();
        // The package path is set exactly when the export wrote the package.
        EXPECT_EQ(!paths.second.isEmpty(), QFileInfo(QDir(exportFolder).filePath("Vase 1-2.zvm")).isFile());
    }
    EXPECT_FALSE(QFileInfo::exists(exportFolder));
}

TEST_F(PackerFixture, ExportsThatFailOrCannotRunEndInEmptyPaths)
{
    loadModel();
    // No export tool: the dispatch reports at once and the wait must not begin.
    tools->exporter = []() -> G::IExportTool* { return nullptr; };
    {
        EW::ModelPacker packer(*view);
        EXPECT_EQ(packer.PrepareModel(), (std::pair<QString, QString>()));
    }
    // A tool that fails after writing nothing: reported as failed, no archive.
    tools->exporter = [] {
        auto* tool = new RecordingExport;
        tool->finalStatus = G::StatusFailed;
        return tool;
    };
    {
        EW::ModelPacker packer(*view);
        EXPECT_EQ(packer.PrepareModel(), (std::pair<QString, QString>()));
    }
}

TEST_F(PackerFixture, ObjFileOfAFailedExportIsNotTakenAsSuccess)
{
    loadModel();
    // The tool writes the OBJ where it is asked, then reports failure.
    struct WritingButFailing : RecordingExport {
        void ExportToFile(const std::string& path, const std::string& second) override
        {
            RecordingExport::ExportToFile(path, second);
            QFile file(QFile::decodeName(path.c_str()));
            if (file.open(QIODevice::WriteOnly))
                file.write("v 0 0 0\n");
        }
    };
    tools->exporter = [] {
        auto* tool = new WritingButFailing;
        tool->finalStatus = G::StatusFailed;
        return tool;
    };
    EW::ModelPacker packer(*view);
    QTemporaryDir out;
    EXPECT_FALSE(packer.ExportModel(out.path(), out.path(), 0.0));
    EXPECT_TRUE(QFileInfo(out.filePath("published.obj")).isFile()) << "the stand-in did write it";
}

TEST_F(PackerFixture, ShooterNamesStayInsideItsCaptureFolder)
{
    EW::ScreenShooter shooter(*view);
    const QString first = shooter.GetPath();
    ASSERT_FALSE(first.isEmpty());
    const QString folder = QFileInfo(first).absolutePath();
    EXPECT_TRUE(QFileInfo(folder).fileName().startsWith("tempScreenshot"));
    EXPECT_EQ(QFileInfo(first).fileName(), "screenshot.png");

    QFile capture(first);
    ASSERT_TRUE(capture.open(QIODevice::WriteOnly));
    capture.write("x");
    capture.close();
    shooter.SetImageName("screenshot");
    EXPECT_TRUE(QFileInfo::exists(first));

    const struct {
        const char* name;
        const char* file;
    } cases[] = {{"Vase", "Vase.png"}, {"../x", "-x.png"}, {"Vase 1/2", "Vase 1-2.png"}, {"", "screenshot.png"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shooter.SetImageName(QString::fromUtf8(c.name));
        EXPECT_EQ(QFileInfo(shooter.GetPath()).absolutePath(), folder);
        EXPECT_EQ(QFileInfo(shooter.GetPath()).fileName(), c.file);
        EXPECT_TRUE(QFileInfo::exists(shooter.GetPath())) << "the earlier capture moves with the name";
    }
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 1);
}

TEST_F(PackerFixture, AFailedCaptureKeepsThePicture)
{
    EW::ScreenShooter shooter(*view);
    shooter.SetSize(QSize(0, 0));
    EXPECT_FALSE(shooter.Capture());
    EXPECT_TRUE(shooter.GetPixmap().isNull());
}

TEST_F(PackerFixture, BackgroundFillPutsThePictureOnWhite)
{
    EW::ScreenShooter shooter(*view);
    QImage clear(8, 4, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    clear.setPixel(1, 1, qRgba(200, 10, 10, 255));
    ASSERT_TRUE(clear.save(shooter.GetPath()));
    shooter.FillBackground(Qt::white);
    const QImage filled = shooter.GetPixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(filled.size(), QSize(8, 4));
    EXPECT_EQ(filled.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(filled.pixel(1, 1), qRgb(200, 10, 10));
    EXPECT_EQ(QImage(shooter.GetPath()).convertToFormat(QImage::Format_ARGB32).pixel(3, 3), qRgb(255, 255, 255));

    // A capture file whose PNG text chunk claims 2 GB is left as it is, never given to the reader.
    EW::ScreenShooter damaged(*view);
    const QByteArray claims = TestPictures::WritePngClaimingAHugeChunk(damaged.GetPath());
    ASSERT_FALSE(claims.isEmpty());
    EXPECT_LT(TestPictures::PeakGrowthKb([&] { damaged.FillBackground(Qt::white); }), TestPictures::PeakAllowanceKb)
        << "kilobytes more at the peak";
    EXPECT_TRUE(damaged.GetPixmap().isNull());
    EXPECT_EQ(QFileInfo(damaged.GetPath()).size(), claims.size());
}
