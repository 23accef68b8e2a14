#include "PrintFixtures.h"

#include "tests/OutsideJudge.h"
#include "tests/TestProcess.h"
#include "graphics/tools/XCindoraPrintTool.h"
#include "graphics/tools/XDxfGen.h"

#include <QImage>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace Zenthor::Graphics;
using namespace Zenthor::Graphics::PrintTest;

namespace {

std::string readDxfFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

const std::string kStart = "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n9\n$INSBASE\n10\n0\n20\n0\n30\n0\n"
                           "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n";
const std::string kEnd = "0\nENDSEC\n0\nEOF";

// ezdxf's reading of the file: entity types with their layer and vertices, and the audit.
std::string judged(const std::string& path)
{
    std::string out;
    const bool ran = TestTools::capture(
        {"/usr/bin/python3", "-c",
         "import sys, ezdxf\n"
         "doc = ezdxf.readfile(sys.argv[1])\n"
         "a = doc.audit()\n"
         "print('errors', len(a.errors))\n"
         "for e in doc.modelspace():\n"
         "    t = e.dxftype()\n"
         "    if t == 'POLYLINE':\n"
         "        print(t, e.dxf.layer, e.is_closed, [tuple(v.dxf.location)[:2] for v in e.vertices])\n"
         "    else:\n"
         "        print(t, e.dxf.layer)\n",
         path},
        out);
    return ran ? out : std::string("not run");
}

bool haveEzdxf()
{
    return TestTools::run({"/usr/bin/python3", "-c", "import ezdxf"}) == 0;
}

} // namespace

TEST(DxfWriter, DocumentFrameAndEntityRows)
{
    QTemporaryDir dir;
    const std::string path = toStd(dir.path()) + "/a.dxf";
    {
        XDxfGen dxf;
        EXPECT_TRUE(dxf.isClosedState());
        dxf.begin(path);
        EXPECT_FALSE(dxf.isClosedState());
        EXPECT_TRUE(dxf.end());
        EXPECT_TRUE(dxf.isClosedState());
        EXPECT_TRUE(dxf.end()); // nothing more is written
    }
    EXPECT_EQ(readDxfFile(path), kStart + kEnd);

    XDxfGen dxf;
    dxf.begin(path);
    EXPECT_TRUE(dxf.circle(2.5f, 1, 1, 0, 3));
    EXPECT_TRUE(dxf.point(0.1f, 1234567.0f, 2));
    EXPECT_TRUE(dxf.line(0, 0, 6.2831853f, 1280, 1, 0));
    EXPECT_TRUE(dxf.polyline(std::vector<float>{0, 10, 10}, std::vector<float>{0, 0, 5}, 1.0f, 0));
    EXPECT_FALSE(dxf.polyline(std::vector<float>{}, std::vector<float>{}, 1.0f, 0));
    EXPECT_FALSE(dxf.polyline(std::vector<float>{1, 2}, std::vector<float>{1}, 1.0f, 0));
    dxf.begin(path); // a second begin neither truncates nor reopens
    EXPECT_TRUE(dxf.end());
    const std::string entities =
        "0\nCIRCLE\n8\n3\n39\n0\n10\n1\n20\n1\n30\n0\n40\n2.5\n"
        "0\nPOINT\n8\n2\n10\n0.1\n20\n1.23457e+06\n30\n0\n"
        "0\nLINE\n8\n0\n39\n1\n10\n0\n20\n0\n30\n0\n11\n6.28319\n21\n1280\n31\n0\n"
        "0\nPOLYLINE\n8\n0\n39\n1\n100\nAcDb2dPolyline\n66\n1\n10\n0\n20\n0\n30\n0\n70\n1\n"
        "0\nVERTEX\n8\n0\n100\nAcDb2dVertex\n10\n0\n20\n0\n30\n0\n"
        "0\nVERTEX\n8\n0\n100\nAcDb2dVertex\n10\n10\n20\n0\n30\n0\n"
        "0\nVERTEX\n8\n0\n100\nAcDb2dVertex\n10\n10\n20\n5\n30\n0\n"
        "0\nSEQEND\n";
    EXPECT_EQ(readDxfFile(path), kStart + entities + kEnd);
    if (!haveEzdxf())
        MW_SKIP_WITHOUT_JUDGE("python3-ezdxf");
    EXPECT_EQ(judged(path), "errors 0\nCIRCLE 3\nPOINT 2\nLINE 0\n"
                            "POLYLINE 0 True [(0.0, 0.0), (10.0, 0.0), (10.0, 5.0)]\n");
}

TEST(DxfWriter, ArcEllipseAndTheUnusedVertexList)
{
    QTemporaryDir dir;
    const std::string path = toStd(dir.path()) + "/b.dxf";
    XDxfGen dxf;
    dxf.begin(path);
    EXPECT_TRUE(dxf.arc(1, 2, 3, 0, 90, 0.5f, 1));
    EXPECT_TRUE(dxf.ellipse(0, 0, 4, 0, 9, 9, 9, 9, 2));
    EXPECT_TRUE(dxf.lwpolyline({1, 2}, {3, 4}, 7, 5));
    EXPECT_TRUE(dxf.end());
    EXPECT_EQ(readDxfFile(path), kStart +
                                 "0\nARC\n100\nAcDbEntity\n8\n1\n100\nAcDbCircle\n39\n0.5\n10\n1\n20\n2\n30\n0\n40\n3\n"
                                 "100\nAcDbArc\n50\n0\n51\n90\n"
                                 "0\nELLIPSE\n100\nAcDbEntity\n8\n2\n100\nAcDbEllipse\n10\n0\n20\n0\n30\n0\n11\n4\n21\n0\n"
                                 "31\n0\n40\n0.5\n41\n0\n42\n6.28319\n"
                                 "0\nLWPOLYLINE\n8\n5\n90\n0\n" +
                                 kEnd);
}

TEST(DxfWriter, FailuresAndUnendedDocuments)
{
    QTemporaryDir dir;
    XDxfGen broken;
    broken.begin(toStd(dir.path()) + "/missing/c.dxf");
    EXPECT_FALSE(broken.isClosedState());
    EXPECT_TRUE(broken.point(1, 1, 0)); // written nowhere
    EXPECT_FALSE(broken.end());

    const std::string path = toStd(dir.path()) + "/d.dxf";
    {
        XDxfGen dxf;
        dxf.begin(path);
        dxf.point(1, 2, 0);
        // Each line is on disk as soon as it is written.
        EXPECT_EQ(readDxfFile(path), kStart + "0\nPOINT\n8\n0\n10\n1\n20\n2\n30\n0\n");
    }
    EXPECT_EQ(readDxfFile(path), kStart + "0\nPOINT\n8\n0\n10\n1\n20\n2\n30\n0\n" + kEnd);

    // One writer, two documents after each other.
    XDxfGen dxf;
    dxf.begin(path);
    EXPECT_TRUE(dxf.end());
    dxf.begin(toStd(dir.path()) + "/e.dxf");
    EXPECT_TRUE(dxf.end());
    EXPECT_EQ(readDxfFile(toStd(dir.path()) + "/e.dxf"), kStart + kEnd);
}

// The slicer reads its settings from a folder set through a seam of the testing-aids build.
#ifdef MW_TEST_AIDS
TEST(SliceOutlines, OutlinesWrittenAsClosedPolylines)
{
    QTemporaryDir dir;
    KVX::Objects::AutoPtr<KVX::Graphics::ZVMRenderNode> none;
    XCindoraPrintTool::SetApplicationFolder(dir.path());
    XCindoraPrintTool tool(none, nullptr, Models);
    const std::string path = toStd(dir.path()) + "/outline.dxf";
    std::vector<DxfPolyline> outlines(3);
    outlines[1] = {Eigen::Vector2f(0, 0), Eigen::Vector2f(10, 0), Eigen::Vector2f(10, 5)};
    ASSERT_TRUE(tool.OutputPolylineToDxf(outlines, path));
    EXPECT_FALSE(tool.OutputPolylineToDxf(outlines, toStd(dir.path()) + "/missing/x.dxf"));
    ASSERT_TRUE(tool.OutputPolylineToDxf({}, toStd(dir.path()) + "/empty.dxf"));
    EXPECT_EQ(readDxfFile(toStd(dir.path()) + "/empty.dxf"), kStart + kEnd);

    // Every pixel of an opaque slice image starts a trace, and tracing yields nothing.
    QImage slice(4, 3, QImage::Format_RGB16);
    slice.fill(Qt::black);
    std::vector<DxfPolyline> traced = tool.TracePolylines(slice);
    EXPECT_EQ(traced.size(), 12u);
    for (const auto& t : traced)
        EXPECT_TRUE(t.empty());
    ASSERT_TRUE(tool.OutputPolylineToDxf(traced, toStd(dir.path()) + "/traced.dxf"));
    EXPECT_EQ(readDxfFile(toStd(dir.path()) + "/traced.dxf"), kStart + kEnd);
    if (!haveEzdxf())
        MW_SKIP_WITHOUT_JUDGE("python3-ezdxf");
    EXPECT_EQ(judged(path), "errors 0\nPOLYLINE 0 True [(0.0, 0.0), (10.0, 0.0), (10.0, 5.0)]\n");
}
#endif // MW_TEST_AIDS
