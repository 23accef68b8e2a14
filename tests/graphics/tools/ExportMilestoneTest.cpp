// An OBJ export whose model is large enough for the unwrapping to open a second atlas: one
// normal map per baked material beside the OBJ, each named by its material.
#include "BakeFixtures.h"
#include "RegionFixtures.h"

#include "graphics/tools/IExportTool.h"
#include "graphics/tools/ToolsController.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cmath>

using namespace Zenthor::Graphics;
using RegionTest::MeshSpec;

namespace {

// A gently waving sheet of 2 x columns x rows triangles over [0, 8]^2 (the unwrapping opens
// one atlas per million triangles).
MeshSpec waves(int columns, int rows)
{
    MeshSpec spec;
    spec.xyz.reserve(std::size_t(columns + 1) * (rows + 1) * 3);
    for (int j = 0; j <= rows; ++j)
        for (int i = 0; i <= columns; ++i) {
            const float x = 8.0f * float(i) / float(columns), y = 8.0f * float(j) / float(rows);
            spec.xyz.insert(spec.xyz.end(), {x, y, 1.0f + 0.3f * std::sin(1.7f * x) * std::cos(1.3f * y)});
        }
    spec.tris.reserve(std::size_t(columns) * rows * 6);
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i) {
            const unsigned a = unsigned(j * (columns + 1) + i), b = a + 1, c = a + unsigned(columns + 1), d = c + 1;
            spec.tris.insert(spec.tris.end(), {a, b, d, a, d, c});
        }
    return spec;
}

} // namespace

TEST(ExportMilestone, TwoBakedMaterialsLeaveTwoNormalMapsBesideTheObj)
{
    QTemporaryDir dir;
    RegionTest::RegionScene scene;
    scene.addCell(waves(1001, 1000), 0);
    scene.publish();
    ToolsController controller(scene.scene());
    IExportTool* tool = controller.GetExportTool(&scene.viewport);
    ASSERT_NE(tool, nullptr);
    const std::string path = dir.filePath("sheet.obj").toStdString();
    tool->ExportToFile(path, "");
    tool->NoTextureCoords(false);
    auto* maps = dynamic_cast<ITransferMapTool*>(tool);
    ASSERT_NE(maps, nullptr);
    maps->EnableNormalMap(true);
    maps->SetMaxResolution(true); // more than one atlas allowed
    maps->SetMapSize(1024, 1024);
    tool->Asyn(false);
    tool->StartOperation();
    tool->DoOperation();
    EXPECT_EQ(tool->OperationStatus(), StatusOk);
    tool->EndOperation();
    controller.DeleteTool(tool);

    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(path)));
    for (const char* name : {"NormalMap_1.jpg", "NormalMap_2.jpg"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(QFileInfo::exists(dir.filePath(name)));
        const BakeTest::Judged judged = BakeTest::identify(dir.filePath(name).toStdString());
        if (judged.width == 0)
            MW_SKIP_WITHOUT_JUDGE("identify");
        EXPECT_EQ(judged.width, 1024);
        EXPECT_EQ(judged.height, 1024);
        EXPECT_EQ(judged.format, "JPEG");
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("NormalMap_3.jpg")));
    // open3d reads the file alike on one thread; its idle workers would only spin.
    const std::string oneThread = "import os\nos.environ['OMP_NUM_THREADS'] = '1'\n";
    if (TestTools::run({"/usr/bin/python3", "-c", oneThread + "import open3d"}) != 0)
        MW_SKIP_WITHOUT_JUDGE("python3-open3d");
    std::string out;
    TestTools::capture({"/usr/bin/python3", "-c",
                        oneThread + "import sys, open3d as o3d\n"
                        "m = o3d.io.read_triangle_mesh(sys.argv[1])\n"
                        "print(len(m.triangles))\n",
                        path},
                       out);
    EXPECT_EQ(out, "2002000\n") << "every triangle of both materials is written";
}
