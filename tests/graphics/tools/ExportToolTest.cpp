#include "BakeFixtures.h"
#include "RegionFixtures.h"

#include "graphics/system/TGSController.h"
#include "graphics/system/ZvmBasicMaterialEffect.h"
#include "graphics/system/ZvmMaterial.h"
#include "graphics/tools/ToolsController.h"
#include "graphics/tools/ZvmDecimationTool.h"
#include "graphics/tools/ZvmExportTool.h"
#include "graphics/tools/ZvmSaveTool.h"
#include "objects/Model.h"
#include "platform/kvx/SharedMatrix.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include "tests/FullDisk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace Zenthor::Graphics;
using KVX::Objects::ADevMatrix;
using KVX::Objects::AutoPtr;
using RegionTest::MeshSpec;

namespace {

// Two triangles of [0, 2] x [0, 1] at z = 0.5, and one standing triangle reaching z = 1.5.
MeshSpec slab()
{
    return MeshSpec({0, 0, 0.5f, 2, 0, 0.5f, 2, 1, 0.5f, 0, 1, 0.5f, 1, 0, 1.5f}, {0, 1, 2, 0, 2, 3, 1, 0, 4},
                    {0, 0, 1, 0, 1, 1, 0, 1, 0.5f, 0.5f});
}

struct ExportScene : RegionTest::RegionScene {
    ToolsController controller{scene()};
    explicit ExportScene(bool withModel = true)
    {
        if (!withModel)
            return;
        addCell(slab(), 0);
        publish();
    }
    // Runs an export as the canvas does, on the calling thread; the tool's status.
    EOperationStatus run(const std::string& path, bool yUp = false, int maps = 0, int size = 1024,
                         const std::string& second = std::string())
    {
        IExportTool* tool = controller.GetExportTool(&viewport);
        EXPECT_NE(tool, nullptr);
        if (!tool)
            return StatusFailed;
        tool->ForceYUp(yUp);
        tool->NoTextureCoords(false);
        tool->ExportToFile(path, second);
        auto* maps_ = dynamic_cast<ITransferMapTool*>(tool);
        maps_->EnableDiffuseColorMap(maps & 1);
        maps_->EnableNormalMap(maps & 2);
        maps_->EnableDisplacementMap(maps & 4);
        maps_->SetMapSize(size, size);
        tool->Asyn(false);
        tool->StartOperation();
        tool->DoOperation();
        const EOperationStatus status = tool->OperationStatus();
        EXPECT_FALSE(maps_->IsInProgress());
        EXPECT_LE(maps_->GetProgressMeter(), 1.0);
        tool->EndOperation();
        controller.DeleteTool(tool);
        return status;
    }
};

// open3d reads files alike on one thread; its idle workers would only spin.
std::string open3d(const char* script) { return std::string("import os\nos.environ['OMP_NUM_THREADS'] = '1'\n") + script; }

// Asked once a process: loading open3d costs more than most of these tests.
bool haveOpen3d()
{
    static const bool present = TestTools::run({"/usr/bin/python3", "-c", open3d("import open3d")}) == 0;
    return present;
}

// open3d's reading of mesh files, in one run: for each, vertex and triangle counts, then
// the sorted vertices.
std::vector<std::string> judgedAll(const std::vector<std::string>& paths)
{
    std::vector<std::string> args = {"/usr/bin/python3", "-c",
                                     open3d("import sys, open3d as o3d, numpy as np\n"
                                            "for i, path in enumerate(sys.argv[1:]):\n"
                                            "    if i:\n"
                                            "        print('--')\n"
                                            "    m = o3d.io.read_triangle_mesh(path)\n"
                                            "    v = np.asarray(m.vertices)\n"
                                            "    print(len(v), len(m.triangles), int(m.has_textures()))\n"
                                            "    for p in sorted(map(tuple, np.round(v, 4) + 0.0)):\n"
                                            "        print('%.4f %.4f %.4f' % p)\n")};
    args.insert(args.end(), paths.begin(), paths.end());
    std::string out;
    TestTools::capture(args, out);
    std::vector<std::string> each(1);
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line == "--")
            each.emplace_back();
        else
            each.back() += line + "\n";
    }
    each.resize(paths.size());
    return each;
}

std::string judged(const std::string& path) { return judgedAll({path}).front(); }

std::string points(const std::vector<std::array<float, 3>>& corners)
{
    std::vector<std::array<float, 3>> sorted = corners;
    std::sort(sorted.begin(), sorted.end());
    std::ostringstream out;
    out.setf(std::ios::fixed);
    out.precision(4);
    for (const auto& p : sorted)
        out << (p[0] + 0.0f) << ' ' << (p[1] + 0.0f) << ' ' << (p[2] + 0.0f) << '\n';
    return out.str();
}

std::string read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

} // namespace

TEST(ExportTool, ObjCarriesTheWorldPlacementAndTheYUpTurn)
{
    QTemporaryDir dir;
    const std::vector<std::array<float, 3>> corners = {{0, 0, 0.5f}, {2, 0, 0.5f}, {2, 1, 0.5f}, {0, 1, 0.5f}, {1, 0, 1.5f}};
    struct Case {
        const char* name;
        bool moved, yUp;
    };
    const Case cases[] = {Case{"plain.obj", false, false}, Case{"moved.obj", true, false},
                          Case{"turned.obj", false, true}, Case{"both.ply", true, true}};
    std::vector<std::string> paths;
    for (const Case c : cases) {
        ExportScene s;
        if (c.moved)
            s.model->SetWorldMatrix(new KVX::Objects::SharedMatrix(ADevMatrix::Translation(KVX::vec3<float>(10, 20, 30))));
        paths.push_back(dir.filePath(c.name).toStdString());
        ASSERT_EQ(s.run(paths.back(), c.yUp), StatusOk) << c.name;
    }
    if (!haveOpen3d())
        MW_SKIP_WITHOUT_JUDGE("python3-open3d");
    // All four files in one reading.
    const std::vector<std::string> meshes = judgedAll(paths);
    for (std::size_t k = 0; k < paths.size(); ++k) {
        const Case& c = cases[k];
        // Translation first, then the turn by -270 degrees about x: (x, y, z) -> (x, -z, y).
        std::vector<std::array<float, 3>> expected;
        for (auto p : corners) {
            if (c.moved)
                p = {p[0] + 10, p[1] + 20, p[2] + 30};
            if (c.yUp)
                p = {p[0], -p[2], p[1]};
            expected.push_back(p);
        }
        EXPECT_EQ(meshes[k], "5 3 0\n" + points(expected)) << c.name;
    }
}

TEST(ExportTool, Utf8PathsLandUnderTheirOwnName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QString::fromUtf8("Модель")));
    const QString target = dir.filePath(QString::fromUtf8("Модель/ü.obj"));
    ExportScene s;
    ASSERT_EQ(s.run(target.toUtf8().toStdString()), StatusOk);
    EXPECT_TRUE(QFileInfo(target).size() > 0);
}

TEST(ExportTool, InterchangeFormatByExtensionInAnyCase)
{
    QTemporaryDir dir;
    ExportScene s;
    const std::string path = dir.filePath("model.WBX").toStdString();
    ASSERT_EQ(s.run(path), StatusOk);
    const std::string bytes = read(QString::fromStdString(path));
    ASSERT_FALSE(bytes.empty());
    // Not an OBJ text.
    EXPECT_EQ(bytes.find("\nf "), std::string::npos);

    // With a second path only that one is written.
    const std::string first = dir.filePath("first.wbx").toStdString(), second = dir.filePath("second.wbx").toStdString();
    ASSERT_EQ(s.run(first, false, 0, 1024, second), StatusOk);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(first)));
    EXPECT_GT(QFileInfo(QString::fromStdString(second)).size(), 0);

    // A baked interchange export names maps beside it, not the bake's private folder.
    const std::string baked = dir.filePath("baked.wbx").toStdString();
    ASSERT_EQ(s.run(baked, false, 1), StatusOk);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("DiffuseMap_0.jpg")));
    std::string written;
    if (!TestTools::capture({"unzip", "-p", baked}, written))
        MW_SKIP_WITHOUT_JUDGE("unzip");
    EXPECT_NE(written.find(dir.filePath("DiffuseMap_0.jpg").toStdString()), std::string::npos) << written.substr(0, 600);
    EXPECT_EQ(written.find("bake-"), std::string::npos);
}

TEST(ExportTool, NothingToExportFailsWithoutWriting)
{
    QTemporaryDir dir;
    ExportScene empty(false);
    const std::string path = dir.filePath("none.obj").toStdString();
    EXPECT_EQ(empty.run(path), StatusFailed);
    EXPECT_EQ(empty.run(path, false, 2), StatusFailed);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(path)));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("VeskaroExportError.log")));
}

TEST(ExportTool, FailedBakeWritesTheFailureLogAndNoModel)
{
    QTemporaryDir dir;
    ExportScene s;
    const std::string path = dir.filePath("tiny.obj").toStdString();
    // A 4-texel map has no room left beside its padding: the unwrapping fails.
    EXPECT_EQ(s.run(path, false, 2, 4), StatusFailed);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(path)));
    EXPECT_EQ(read(dir.filePath("VeskaroExportError.log")),
              "Sorry, failed to export Model. Mesh is too big for rebaking into one texture tile.\n"
              "Try decimating model or specify Max Textures option.");
}

TEST(ExportTool, BakedExportLeavesItsNormalMapBesideTheObj)
{
    QTemporaryDir dir;
    ExportScene s;
    const std::string path = dir.filePath("baked.obj").toStdString();
    ASSERT_EQ(s.run(path, false, 2 | 4), StatusOk);
    const BakeTest::Judged normal = BakeTest::identify(dir.filePath("NormalMap_1.jpg").toStdString());
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("DisplacementMap_1.jpg")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("NormalMap_2.jpg")));
    if (normal.width == 0)
        MW_SKIP_WITHOUT_JUDGE("identify");
    EXPECT_EQ(normal.width, 1024);
    EXPECT_EQ(normal.format, "JPEG");
    if (!haveOpen3d())
        MW_SKIP_WITHOUT_JUDGE("python3-open3d");
    const std::string mesh = judged(path);
    EXPECT_EQ(mesh.substr(0, mesh.find(' ')).empty(), false) << mesh;
}

TEST(ExportTool, ExtraMapsMoveBesideTheExportNumberedFromOne)
{
    QTemporaryDir work, out;
    auto make = [&](const char* name) {
        const std::string p = work.filePath(name).toStdString();
        std::ofstream(p) << name;
        QFile::setPermissions(QString::fromStdString(p), QFile::ReadOwner | QFile::WriteOwner); // a private bake
        return Zenthor::Objects::Util::ConvertToWchar(p);
    };
    Zenthor::Objects::Model model;
    Zenthor::Objects::RawMaterial first, second;
    first.normalMapPath(make("NormalMap_0.jpg").c_str());
    first.aoMapPath(make("AmbientOcclusionMap_0.jpg").c_str());
    second.normalMapPath(make("NormalMap_1.jpg").c_str());
    second.displacementMapPath(make("DisplacementMap_1.jpg").c_str());
    second.luminanceNormalizeMapPath(make("LuminanceNormalizationMap1.jpg").c_str());
    model.materials.push_back(first);
    model.materials.push_back(second);
    // A map of the same name already in the export folder is left alone, its source kept.
    std::ofstream(out.filePath("DisplacementMap_2.jpg").toStdString()) << "mine";

    ExportScene s;
    ZvmExportTool tool(&s.viewport, Models);
    tool.ExportToFile(out.filePath("model.obj").toStdString(), "");
    tool.CopyAdditionalTextureFile(&model, tool.ExportPath());
    EXPECT_EQ(read(out.filePath("NormalMap_1.jpg")), "NormalMap_0.jpg");
    EXPECT_EQ(read(out.filePath("NormalMap_2.jpg")), "NormalMap_1.jpg");
    EXPECT_EQ(read(out.filePath("AmbientOcclusionMap_1.jpg")), "AmbientOcclusionMap_0.jpg");
    EXPECT_EQ(read(out.filePath("LuminanceNormalizedMap_2.jpg")), "LuminanceNormalizationMap1.jpg");
    EXPECT_EQ(read(out.filePath("DisplacementMap_2.jpg")), "mine");
    // The moved maps are made as any new file is.
    EXPECT_EQ(QFile::permissions(out.filePath("NormalMap_1.jpg")), QFile::permissions(out.filePath("DisplacementMap_2.jpg")));
    EXPECT_TRUE(QFileInfo::exists(work.filePath("DisplacementMap_1.jpg")));
    EXPECT_FALSE(QFileInfo::exists(work.filePath("NormalMap_0.jpg")));
}

TEST(ExportTool, TransformationMatrixAndOptions)
{
    ExportScene s;
    ZvmExportTool tool(&s.viewport, Models);
    EXPECT_FALSE(tool.ForceYUp());
    EXPECT_FALSE(tool.BakingAsked());
    EXPECT_EQ(tool.MapWidth(), 1024);
    tool.EnableLuminanceNormMap(true);
    EXPECT_TRUE(tool.BakingAsked());
    EXPECT_TRUE(tool.GetTransformationMatrix(nullptr).IsIdentity());
    tool.ForceYUp(true);
    // The turn applies to an identity world matrix too: y becomes z.
    const KVX::vec3<float> y = tool.GetTransformationMatrix(s.model).TransformPoint(KVX::vec3<float>(0, 1, 0));
    EXPECT_NEAR(y.x, 0.0f, 1e-5f);
    EXPECT_NEAR(y.y, 0.0f, 1e-5f);
    EXPECT_NEAR(y.z, 1.0f, 1e-5f);
}

TEST(SaveTool, KindsPathsAndTheWriteResult)
{
    QTemporaryDir dir;
    ExportScene s;
    struct Case {
        ETopologyType kind;
        const char* defaultPath;
        const char* target;
        EOperationStatus status;
        int faces;
    };
    for (const Case c : {Case{TopologyTorvel, "Tv.obj", "tv.obj", StatusOk, 3}, Case{ETopologyType(2), "Tv.obj", "two.obj", StatusOk, 3},
                         Case{TopologyCGAL, "CGAL.ply", "cgal.ply", StatusOk, 3},
                         Case{TopologyCGAL, "CGAL.ply", "cgal.obj", StatusDiscarded, 0}}) {
        IMeshTool* tool = c.kind == TopologyCGAL ? s.controller.GetCGALSaveTool(&s.viewport) : nullptr;
        ZvmSaveTool* save = nullptr;
        if (tool) {
            save = dynamic_cast<ZvmSaveTool*>(tool);
        } else {
            save = new ZvmSaveTool(c.kind, &s.viewport, Models);
            tool = save;
        }
        ASSERT_NE(save, nullptr);
        EXPECT_EQ(save->path(), c.defaultPath);
        const std::string target = dir.filePath(c.target).toStdString();
        save->path(target);
        tool->Asyn(false);
        for (int round = 0; round < 2; ++round) {
            tool->StartOperation();
            tool->DoOperation();
            EXPECT_EQ(tool->OperationStatus(), c.status) << c.target;
        }
        s.controller.DeleteTool(tool);
        if (!c.faces) {
            EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(target)));
            continue;
        }
        if (!haveOpen3d())
            MW_SKIP_WITHOUT_JUDGE("python3-open3d");
        const std::string mesh = judged(target);
        EXPECT_EQ(mesh.substr(0, mesh.find('\n')), "5 3 0") << c.target;
    }
    IMeshTool* tv = s.controller.GetTvSaveTool(&s.viewport);
    ASSERT_NE(dynamic_cast<ZvmSaveTool*>(tv), nullptr);
    EXPECT_EQ(dynamic_cast<ZvmSaveTool*>(tv)->topologyType(), TopologyTorvel);
    s.controller.DeleteTool(tv);
}

TEST(ExportTool, BakedDiffusePictureTravelsBesideTheObj)
{
    QTemporaryDir dir;
    ExportScene s;
    const std::string path = dir.filePath("coloured.obj").toStdString();
    ASSERT_EQ(s.run(path, false, 1), StatusOk);
    // The picture is a file of the export's own folder, named relatively by the material.
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("DiffuseMap_0.jpg")));
    EXPECT_NE(read(dir.filePath("coloured.mtl")).find("map_Kd DiffuseMap_0.jpg\n"), std::string::npos);
    if (!haveOpen3d())
        MW_SKIP_WITHOUT_JUDGE("python3-open3d");
    std::string out;
    TestTools::capture({"/usr/bin/python3", "-c",
                        open3d("import sys, open3d as o3d, numpy as np\n"
                        "m = o3d.io.read_triangle_mesh(sys.argv[1])\n"
                        "print(len(m.triangles), [tuple(int(x) for x in t.get_max_bound()) for t in m.textures if not t.is_empty()])\n"),
                        path},
                       out);
    // No reference picture could be read: the placeholder at the bake size.
    EXPECT_EQ(out, "3 [(4096, 4096)]\n");
}

// Material names with spaces or line breaks become one word each in the library, and names
// that become alike stay apart, so each texture keeps its own faces.
TEST(ExportTool, TexturedObjKeepsMaterialsOfLikeNamesApart)
{
    TGSController graphics;
    graphics.configController()->VirtualDevice(L"Null");
    ASSERT_EQ(graphics.Initialize(), 0);
    QTemporaryDir source, out;
    {
        struct Texture {
            const wchar_t* material;
            const char* file;
            QRgb colour;
        };
        std::vector<std::unique_ptr<ZvmMaterial>> materials;
        ExportScene s(false);
        int code = 1;
        for (const Texture t : {Texture{L"stone 1", "a.png", qRgb(10, 200, 30)}, Texture{L"stone_1", "b.png", qRgb(200, 10, 30)},
                                Texture{L"line\nmap_Kd evil.png", "c.png", qRgb(30, 10, 200)}}) {
            const std::string png = source.filePath(t.file).toStdString();
            ASSERT_TRUE(BakeTest::writeSolidPicture(png, 8, 4, t.colour));
            Zenthor::Objects::RawMaterial raw;
            raw.materialName(t.material);
            const std::wstring tag = Zenthor::Objects::Util::ConvertToWchar(png);
            raw.textureTag(tag.c_str());
            materials.emplace_back(new ZvmMaterial(raw, true));
            // Side by side, so that no two cells share a corner.
            MeshSpec spec = slab();
            for (std::size_t i = 0; i < spec.xyz.size(); i += 3)
                spec.xyz[i] += 3.0f * float(code);
            s.addCell(spec, code++)->MaterialInst(materials.back()->effectInstance());
        }
        s.publish();
        const std::string path = out.filePath("named.obj").toStdString();
        ASSERT_EQ(s.run(path), StatusOk);
        std::vector<std::string> declared, used;
        for (const auto& file : {std::make_pair(out.filePath("named.mtl"), &declared), std::make_pair(out.filePath("named.obj"), &used)}) {
            std::istringstream lines(read(file.first));
            for (std::string line; std::getline(lines, line);) {
                if (line.find("evil") != std::string::npos) // only ever inside a name
                    EXPECT_NE(line.rfind("map_Kd", 0), 0u) << line;
                const std::string key = file.second == &declared ? "newmtl " : "usemtl ";
                if (line.rfind(key, 0) == 0)
                    file.second->push_back(line.substr(key.size()));
            }
        }
        std::sort(declared.begin(), declared.end());
        EXPECT_EQ(declared, (std::vector<std::string>{"line_map_Kd_evil.png", "stone_1", "stone_1_2"}));
        std::sort(used.begin(), used.end());
        EXPECT_EQ(used, declared);
        if (!haveOpen3d()) {
            graphics.Terminate();
            MW_SKIP_WITHOUT_JUDGE("python3-open3d");
        }
        std::string judgedTextures;
        TestTools::capture({"/usr/bin/python3", "-c",
                            open3d("import sys, open3d as o3d, numpy as np\n"
                                   "m = o3d.io.read_triangle_mesh(sys.argv[1])\n"
                                   "ids = np.asarray(m.triangle_material_ids)\n"
                                   "print(len(m.triangles), sorted(int((ids == i).sum()) for i in range(len(m.textures)) if not m.textures[i].is_empty()))\n"),
                            path},
                           judgedTextures);
        EXPECT_EQ(judgedTextures, "9 [3, 3, 3]\n");
    }
    graphics.Terminate();
}

TEST(ExportTool, TexturedObjNamesItsPictureBesideTheFile)
{
    TGSController graphics;
    graphics.configController()->VirtualDevice(L"Null");
    ASSERT_EQ(graphics.Initialize(), 0);
    QTemporaryDir source, out;
    const std::string png = source.filePath("stone.png").toStdString();
    ASSERT_TRUE(BakeTest::writeSolidPicture(png, 8, 4, qRgb(10, 200, 30)));
    // A package's pictures are read into private files: the copy beside the export is not private.
    ASSERT_TRUE(QFile::setPermissions(QString::fromStdString(png), QFile::ReadOwner | QFile::WriteOwner));
    Zenthor::Objects::RawMaterial raw;
    raw.materialName(L"stone");
    const std::wstring tag = Zenthor::Objects::Util::ConvertToWchar(png);
    raw.textureTag(tag.c_str());
    {
        ZvmMaterial material(raw, true);
        ASSERT_NE(dynamic_cast<ZvmTexture*>(
                      dynamic_cast<KVX::Devices::ZvmBasicMaterialEffectInstance*>(material.effectInstance())->BaseTexture()),
                  nullptr);
        ExportScene s(false);
        s.addCell(slab(), 0)->MaterialInst(material.effectInstance());
        s.publish();
        // Which exports ask their region for texture coordinates before it is filled.
        struct Case {
            const char* path;
            bool noTextureCoords, normalMap, luminanceMap, asked;
        };
        for (const Case c : {Case{"a.obj", false, false, false, true}, Case{"a.WBX", false, false, false, true},
                             Case{"a.stl", false, false, false, false}, Case{"a.ply", false, false, false, true},
                             Case{"a.obj", true, false, false, false},
                             Case{"a.obj", false, true, false, false}, Case{"a.obj", false, false, true, true},
                             Case{"", false, false, false, false}}) {
            ZvmExportTool tool(&s.viewport, Models);
            tool.ExportToFile(c.path, "");
            tool.NoTextureCoords(c.noTextureCoords);
            tool.EnableNormalMap(c.normalMap);
            tool.EnableLuminanceNormMap(c.luminanceMap);
            AutoPtr<ZvmOpenMeshROI> region(new ZvmOpenMeshROI(s.scene()));
            tool.PreBuildROI(region.get());
            EXPECT_EQ(region->Textures() != nullptr, c.asked) << c.path << c.noTextureCoords << c.normalMap;
        }
        const std::string path = out.filePath("textured.obj").toStdString();
        ASSERT_EQ(s.run(path), StatusOk);
        EXPECT_EQ(read(out.filePath("stone.png")), read(QString::fromStdString(png)));
        EXPECT_NE(read(out.filePath("textured.mtl")).find("map_Kd stone.png\n"), std::string::npos);
        EXPECT_EQ(QFile::permissions(out.filePath("stone.png")), QFile::permissions(out.filePath("textured.mtl")))
            << "the picture does not follow the umask as the files written beside it do";
        if (!haveOpen3d()) {
            graphics.Terminate();
            MW_SKIP_WITHOUT_JUDGE("python3-open3d");
        }
        std::string judgedTexture;
        TestTools::capture({"/usr/bin/python3", "-c",
                            open3d("import sys, open3d as o3d\n"
                            "m = o3d.io.read_triangle_mesh(sys.argv[1])\n"
                            "print(len(m.triangles), [tuple(int(x) for x in t.get_max_bound()) for t in m.textures if not t.is_empty()])\n"),
                            path},
                           judgedTexture);
        EXPECT_EQ(judgedTexture, "3 [(8, 4)]\n");

        // What the other formats carry of the picture: a PLY its texture coordinates, the
        // picture's colour at its vertices and the picture beside it, named in its header; an
        // STL nothing of it, which the tool names. The OBJ lost nothing.
        {
            ZvmExportTool tool(&s.viewport, Models);
            tool.ExportToFile(out.filePath("textured.obj").toStdString(), "");
            tool.Asyn(false);
            tool.StartOperation();
            tool.DoOperation();
            EXPECT_TRUE(tool.Losses().empty());
        }
        std::vector<std::string> losses;
        for (const char* name : {"textured.ply", "textured.stl"}) {
            QTemporaryDir beside;
            const std::string file = beside.filePath(name).toStdString();
            ZvmExportTool tool(&s.viewport, Models);
            tool.ExportToFile(file, "");
            tool.Asyn(false);
            tool.StartOperation();
            tool.DoOperation();
            ASSERT_EQ(tool.OperationStatus(), StatusOk) << name;
            EXPECT_FALSE(tool.DiskFull());
            losses = tool.Losses();
            if (std::string(name) == "textured.ply") {
                EXPECT_TRUE(losses.empty());
                const std::string bytes = read(QString::fromStdString(file));
                EXPECT_NE(bytes.find("comment TextureFile stone.png\n"), std::string::npos) << bytes.substr(0, 400);
                EXPECT_EQ(read(beside.filePath("stone.png")), read(QString::fromStdString(png)));
                std::string colours;
                TestTools::capture({"/usr/bin/python3", "-c",
                                    open3d("import sys, open3d as o3d, numpy as np\n"
                                           "m = o3d.io.read_triangle_mesh(sys.argv[1])\n"
                                           "print(len(m.triangles), sorted(set(tuple(int(round(255 * x)) for x in c) for c in np.asarray(m.vertex_colors))))\n"),
                                    file},
                                   colours);
                EXPECT_EQ(colours, "3 [(10, 200, 30)]\n");
            }
        }
        ASSERT_EQ(losses.size(), 1u);
        EXPECT_NE(losses[0].find("texture"), std::string::npos) << losses[0];
    }
    graphics.Terminate();
}

// A cell as scans leave them (a closed tetrahedron, a face of it twice, a fin on one of its
// edges, a second tetrahedron touching it at one corner, a face of no area naming a corner
// twice), the model moved and scaled by 2: each mesh format holds every face, with the area
// the model has, and its normals stay one long.
TEST(ExportTool, EveryFaceOfANonManifoldModelIsWrittenInEachFormat)
{
    const std::vector<float> xyz = {1, 1, 1, 3, 1, 1, 1, 3, 1, 1, 1, 3, 2, 0, 0, 2, 2, 4, 1, 2, 5, 2, 1, 5};
    const std::vector<unsigned> tris = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3, 0, 2, 1, 0, 1, 4,
                                        3, 5, 6, 3, 6, 7, 3, 7, 5, 5, 7, 6, 4, 4, 5};
    QTemporaryDir dir;
    ExportScene s(false);
    s.addCell(MeshSpec(xyz, tris), 0);
    s.publish();
    s.model->SetWorldMatrix(new KVX::Objects::SharedMatrix(ADevMatrix::Scale(KVX::vec3<float>(2, 2, 2))));
    std::vector<std::string> paths;
    for (const char* name : {"figure.stl", "figure.obj", "figure.ply"}) {
        paths.push_back(dir.filePath(name).toStdString());
        ASSERT_EQ(s.run(paths.back()), StatusOk) << name;
    }
    // The area of the model's faces, twice as large each way.
    double area = 0;
    for (std::size_t k = 0; k < tris.size(); k += 3) {
        const float* a = &xyz[3 * tris[k]];
        const float* b = &xyz[3 * tris[k + 1]];
        const float* c = &xyz[3 * tris[k + 2]];
        const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        area += 4 * 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    }
    std::vector<std::string> args = {"/usr/bin/python3", "-c",
                                     mwtest::PythonWith("meshio, numpy as np",
                                     "for path in sys.argv[1:]:\n"
                                     "    m = meshio.read(path)\n"
                                     "    t = np.concatenate([c.data for c in m.cells if c.type == 'triangle'])\n"
                                     "    p = np.asarray(m.points, dtype=float)[t]\n"
                                     "    a = 0.5 * np.linalg.norm(np.cross(p[:, 1] - p[:, 0], p[:, 2] - p[:, 0]), axis=1).sum()\n"
                                     "    n = [np.asarray(v) for k, v in m.point_data.items() if k in ('obj:vn', 'normals')]\n"
                                     "    if 'nx' in m.point_data:\n"
                                     "        n = [np.stack([m.point_data[k] for k in ('nx', 'ny', 'nz')], axis=1)]\n"
                                     "    l = np.linalg.norm(n[0], axis=1) if n else np.ones(1)\n"
                                     "    print(len(t), '%.3f' % a, '%.4f %.4f' % (l.min(), l.max()))\n")};
    args.insert(args.end(), paths.begin(), paths.end());
    std::string out;
    if (TestTools::run({"/usr/bin/python3", "-c", "import meshio"}) != 0)
        MW_SKIP_WITHOUT_JUDGE("python3-meshio");
    TestTools::capture(args, out);
    char expected[64];
    std::snprintf(expected, sizeof expected, "%zu %.3f 1.0000 1.0000\n", tris.size() / 3, area);
    EXPECT_EQ(out, std::string(expected) + expected + expected);
}

// A flat grid of 10 x 10 squares with a fin standing on one of its inner edges (a third face
// on the edge), decimated by half and exported as the export panel chains it: the file holds
// the fin too when the decimation keeps every face, as the export asks; an edit's region
// leaves it out.
TEST(ExportTool, ADecimatedExportKeepsTheFacesAnEditLeavesOut)
{
    const int n = 10;
    std::vector<float> xyz;
    std::vector<unsigned> tris;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            xyz.insert(xyz.end(), {float(i / double(n)), float(j / double(n)), 0.0f});
    auto at = [&](int i, int j) { return unsigned(j * (n + 1) + i); };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            tris.insert(tris.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    // The fin: on the edge from (0.5, 0.5) to (0.6, 0.5), its tip one unit above: area 0.05.
    xyz.insert(xyz.end(), {0.55f, 0.5f, 1.0f});
    tris.insert(tris.end(), {at(5, 5), at(6, 5), unsigned(xyz.size() / 3 - 1)});
    if (TestTools::run({"/usr/bin/python3", "-c", "import meshio"}) != 0)
        MW_SKIP_WITHOUT_JUDGE("python3-meshio");
    QTemporaryDir dir;
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep);
        ExportScene s(false);
        s.addCell(MeshSpec(xyz, tris), 0);
        s.publish();
        IToolsChainExecutor* chain = s.controller.GetToolsChainExecutor(&s.viewport, false);
        IDecimationTool* decimation = s.controller.GetDecimationTool(&s.viewport);
        IExportTool* exporter = s.controller.GetExportTool(&s.viewport);
        ASSERT_TRUE(chain && decimation && exporter);
        decimation->SetDecimationPercentage(0.5f);
        decimation->PreserveTexture(false);
        decimation->KeepEveryFace(keep);
        chain->AddTool(decimation);
        const std::string path = dir.filePath(keep ? "kept.stl" : "edited.stl").toStdString();
        exporter->ExportToFile(path, "");
        chain->AddTool(exporter);
        chain->Asyn(false);
        chain->StartOperation();
        chain->SetSelectionResult(nullptr, false);
        chain->DoOperation();
        EXPECT_EQ(chain->OperationStatus(), StatusOk);
        chain->EndOperation();
        s.controller.DeleteTool(chain);
        std::string out;
        ASSERT_TRUE(TestTools::capture(
            {"/usr/bin/python3", "-c",
             "import sys, meshio, numpy as np\n"
             "m = meshio.read(sys.argv[1])\n"
             "t = np.concatenate([c.data for c in m.cells if c.type == 'triangle'])\n"
             "p = np.asarray(m.points, dtype=float)[t]\n"
             "a = 0.5 * np.linalg.norm(np.cross(p[:, 1] - p[:, 0], p[:, 2] - p[:, 0]), axis=1).sum()\n"
             "print(len(t) < 200, '%.4f' % a)\n",
             path},
            out));
        // Decimated (fewer than the 201 faces); the grid is flat, so its area stays whole.
        EXPECT_EQ(out, keep ? "True 1.0500\n" : "True 1.0000\n");
    }
}

// On a full disk the export fails, says that the disk is full, and leaves the file that was
// there as it was.
TEST(ExportTool, AFullDiskIsNamedAsSuch)
{
    QTemporaryDir dir;
    const std::string disk = dir.filePath("disk").toStdString();
    const mwtest::FullDisk full(disk, "size=256k");
    MW_SKIP_WITHOUT_FULL_DISK(full);
    full.Fill();
    ExportScene s;
    for (const char* name : {"/full.obj", "/full.stl", "/full.ply", "/full.wbx"}) {
        IExportTool* tool = s.controller.GetExportTool(&s.viewport);
        tool->ExportToFile(disk + name, "");
        tool->Asyn(false);
        tool->StartOperation();
        tool->DoOperation();
        EXPECT_EQ(tool->OperationStatus(), StatusFailed) << name;
        EXPECT_TRUE(tool->DiskFull()) << name;
        s.controller.DeleteTool(tool);
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(disk + name))) << name;
    }
}
