// A package input through the converter's own steps in process: its load, its pictures and its
// other parts all come from the one file the load opened.
#include "ConverterTestSupport.h"

#include "common/ZVUnitService.h"
#include "platform/pkz/ZipDirectory.h"
#include "tests/OutsideJudge.h"
#include "tools/converter/Conversion.h"
#include "tools/converter/ZVMConverter.h"
#include "tools/converter/ZVMWriter.h"

#include <gtest/gtest.h>

#include <OpenMesh/Tools/Utils/Timer.hh>

#include <QColor>
#include <QImage>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <string>

using namespace convtest;
using Zenthor::Objects::Model;

namespace {

class PackageInput : public FolderTest {
protected:
    // A textured grid package whose picture is one colour, with a part "notes.txt" saying `note`.
    void MakePackage(const std::string& name, Qt::GlobalColor colour, const std::string& note)
    {
        const std::string stem = Path(name + "-src");
        WriteFile(stem + ".obj", GridObj(4, 1.0, "mat"));
        WriteFile(Path("mat.mtl"), "newmtl mat\nKd 1 1 1\nmap_Kd mat.png\n");
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(QString::fromStdString(Path("mat.png")), "PNG"));
        std::string output = Path(name);
        ConversionContext context;
        ASSERT_TRUE(createZVM(context, stem + ".obj", "", output,
                              Quarvel::Dorimund::Common::ZVUnitService::Millimeter, 1.0));
        std::remove(Path("mat.png").c_str()); // the picture is only in the package from here on
        std::string added;
        ASSERT_TRUE(Python("import zipfile\n"
                           "z = zipfile.ZipFile('" + output + "', 'a')\n"
                           "z.writestr('notes.txt', '" + note + "')\n"
                           "z.close()\n",
                           added))
            << added;
    }
};

} // namespace

TEST_F(PackageInput, EachBranchOpensThePackageFileOnce)
{
    if (!PythonHas("zipfile"))
        MW_SKIP_WITHOUT_JUDGE("/usr/bin/python3 with zipfile");
    MakePackage("in.zvm", Qt::red, "first");
    // The same model from a file that is no package: the opens the output itself takes (a
    // package reads its new file back once saved) are counted apart.
    WriteFile(Path("plain.obj"), GridObj(4, 1.0));
    const auto opens = [&](const std::string& input, const std::string& name) {
        std::string output = Path(name);
        const std::uint64_t before = quarvel::platform::pkzdetail::ArchiveFileOpens();
        ConversionContext context;
        const bool package = name.find(".zvm") != std::string::npos;
        const bool written = package ? createZVM(context, input, "", output,
                                                 Quarvel::Dorimund::Common::ZVUnitService::Millimeter, 1.0)
                                     : createDecimatedMesh(context, input, output, 50.0, 0.0);
        EXPECT_TRUE(written) << input << " to " << name;
        return quarvel::platform::pkzdetail::ArchiveFileOpens() - before;
    };
    for (const char* output : {"out.zvm", "out.obj"}) {
        const std::uint64_t own = opens(Path("plain.obj"), std::string("plain-") + output);
        // The load, the picture and the other parts: one open of the input's file.
        EXPECT_EQ(opens(Path("in.zvm"), output), own + 1) << output;
    }
    std::string check;
    EXPECT_TRUE(Python("import zipfile\n"
                       "z = zipfile.ZipFile('" + Path("out.zvm") + "')\n"
                       "assert z.testzip() is None\n"
                       "assert z.read('notes.txt') == b'first'\n"
                       "assert [n for n in z.namelist() if n.startswith('image/')], z.namelist()\n",
                       check))
        << check;
}

TEST_F(PackageInput, InputReplacedAfterItsLoadIsNotMixedIntoTheOutput)
{
    if (!PythonHas("zipfile"))
        MW_SKIP_WITHOUT_JUDGE("/usr/bin/python3 with zipfile");
    MakePackage("in.zvm", Qt::red, "first");
    MakePackage("other.zvm", Qt::blue, "second");
    const std::string original = ReadFile(Path("in.zvm"));
    WriteFile(Path("first-copy.zvm"), original);

    ConversionContext context;
    std::unique_ptr<Model> model(readMeshFile(context, Path("in.zvm")));
    ASSERT_TRUE(model);
    // Another run puts its package in place between the load and the write.
    ASSERT_EQ(std::rename(Path("other.zvm").c_str(), Path("in.zvm").c_str()), 0);
    ZVMWriteReport report;
    ASSERT_TRUE(_ZVMWriter_().write(context, Path("out.zvm"), "", model.get(), Path("in.zvm"), &report))
        << report.failure;
    EXPECT_TRUE(report.lostParts.empty());
    EXPECT_TRUE(report.lostTextures.empty());

    // Every picture and part of the output is the first package's.
    std::string check;
    EXPECT_TRUE(Python("import zipfile\n"
                       "first = zipfile.ZipFile('" + Path("first-copy.zvm") + "')\n"
                       "out = zipfile.ZipFile('" + Path("out.zvm") + "')\n"
                       "assert out.testzip() is None\n"
                       "images = [n for n in out.namelist() if n.startswith('image/')]\n"
                       "assert images, out.namelist()\n"
                       "for n in images + ['notes.txt']:\n"
                       "    assert out.read(n) == first.read(n), n\n",
                       check))
        << check;
}

// The timing lines are UTF-8: the library's micro sign, one Latin-1 byte, is written as the
// character it stands for.
TEST(ConverterText, TimesAreUtf8)
{
    const std::string micro = TimerText(OpenMesh::Utils::Timer::as_string(2.5e-5));
    EXPECT_NE(micro.find("\xC2\xB5s"), std::string::npos) << micro;
    EXPECT_EQ(QString::fromUtf8(micro.c_str()).toUtf8().toStdString(), micro);
    EXPECT_EQ(TimerText(OpenMesh::Utils::Timer::as_string(2.5)), OpenMesh::Utils::Timer::as_string(2.5));
}
