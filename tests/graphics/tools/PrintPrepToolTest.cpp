// The 3D-print preparation tool: the printer catalogue on small XML files, placing a box
// model on the bed, the bed faces it sticks out of, and the resin job through the slicer.
#include "PrintFixtures.h"
#include "SceneViewport.h"

#include "graphics/system/Utils/ModelConversion.h"
#include "graphics/tools/ToolsController.h"
#include "graphics/tools/XCindoraPrintTool.h"
#include "graphics/tools/Zvm3dPrintTool.h"

#include "tests/PipeWatch.h"

#include <gtest/gtest.h>

#include <QFile>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>

using namespace Zenthor::Graphics;
using namespace Zenthor::Graphics::PrintTest;
using KVX::Objects::AutoPtr;
using Zenthor::Objects::ZvmBasicString;
using Zenthor::Objects::ZvmWStringList;
using WS = ZvmBasicString<wchar_t>;

// The slicer's application folder (settings file, infill pattern) is set through a seam of the
// testing-aids build.
#ifdef MW_TEST_AIDS
namespace {

const char* const kCatalogue = R"(<?xml version="1.0"?>
<printer_list>
  <printer><make>Acme</make><name>R1</name><bed_size><x>64</x><y>40</y><z>100.5</z></bed_size></printer>
  <printer><make>Acme</make><name>R1</name><bed_size><x>1</x><y>1</y><z>1</z></bed_size></printer>
  <printer><make>Boro</make><name>Tall</name><bed_size><x>abc</x><y>20</y><z>30</z></bed_size></printer>
  <printer><make>Acme</make><name>Short</name><bed_size><x>10</x><y>20</y></bed_size></printer>
  <printer><make>Boro</make><name>Zed</name><bed_size><x>100</x><y>100</y><z>100</z></bed_size></printer>
  <printer><make>Boro</make><name>Huge</name><bed_size><x>1e400</x><y>nan</y><z>-inf</z></bed_size></printer>
  <printer><make>Boro</make><name>Back</name><bed_size><x>-100</x><y>100</y><z>-0.5</z></bed_size></printer>
</printer_list>)";

std::vector<std::wstring> items(ZvmWStringList& list)
{
    std::vector<std::wstring> out;
    for (std::size_t i = 0; i < list.size(); ++i)
        out.push_back(list.at(i).c_str());
    return out;
}

struct PrintPrep {
    explicit PrintPrep(const std::string& catalogue = kCatalogue, bool withModel = true)
    {
        XCindoraPrintTool::SetApplicationFolder(dir.path());
        if (!catalogue.empty())
            std::ofstream(file("printers.xml")) << catalogue;
        if (withModel) {
            Triangles t;
            t.box(0, 0, 2, 10, 20, 12);
            model = modelOf({cellOf(t)});
            viewport.scene->addSceneItem(model.get(), Models);
            viewport.scene->syncChanges();
        }
        tool.reset(new Zvm3dPrintTool(&viewport, Models));
    }
    std::string file(const char* name) const { return toStd(dir.path()) + "/" + name; }
    Zenthor::Objects::Box<double> box() { return tool->GetModelBoundingBox(); }

    QTemporaryDir dir;
    ToolsTest::SceneViewport viewport;
    AutoPtr<KVX::Graphics::ZVMRenderNode> model;
    std::unique_ptr<Zvm3dPrintTool> tool;
};

} // namespace

TEST(PrintPrepCatalogue, MakersPrintersAndBedSizes)
{
    PrintPrep p;
    ZvmWStringList makes;
    makes.push_back(WS(L"kept"));
    ASSERT_TRUE(p.tool->GetMakerList(makes));
    EXPECT_EQ(items(makes), (std::vector<std::wstring>{L"kept", L"Acme", L"Boro"}));
    ZvmWStringList names;
    names.push_back(WS(L"cleared"));
    ASSERT_TRUE(p.tool->GetPrinterList(WS(L"Acme"), names));
    EXPECT_EQ(items(names), (std::vector<std::wstring>{L"R1", L"R1", L"Short"}));

    struct Case {
        const wchar_t* make;
        const wchar_t* name;
        bool ok;
        double x, y, z; // bed afterwards
    };
    const Case cases[] = {
        {L"Acme", L"R1", true, 64, 40, 100.5},    // the first of two equal entries
        {L"Boro", L"Tall", true, 0, 20, 30},      // a non-number reads as 0
        {L"Acme", L"Short", false, 0, 20, 30},    // two bed values: unusable, bed unchanged
        {L"acme", L"r1", false, 0, 20, 30},       // case-sensitive
        {L"Boro", L"Huge", true, 0, 0, 0},        // no finite number: 0
        {L"Boro", L"Back", true, 0, 100, 0},      // no length: 0
        {L"Boro", L"Zed", true, 100, 100, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(QString::fromWCharArray(c.name).toStdString()));
        EXPECT_EQ(p.tool->SelectPrinter(WS(c.make), WS(c.name)), c.ok);
        double x, y, z;
        p.tool->GetCurrentPrinterDimensions(x, y, z);
        EXPECT_DOUBLE_EQ(x, c.x);
        EXPECT_DOUBLE_EQ(y, c.y);
        EXPECT_DOUBLE_EQ(z, c.z);
    }
    // A bed of no length never turns the fit into a mirroring: that axis does not limit it.
    ASSERT_TRUE(p.tool->SelectPrinter(WS(L"Boro"), WS(L"Back")));
    EXPECT_NEAR(p.tool->MaximumScaleFactor(), 0.98, 1e-9);
    ASSERT_TRUE(p.tool->SelectPrinter(WS(L"Boro"), WS(L"Zed")));
    WS make, name;
    EXPECT_TRUE(p.tool->GetCurrentPrinter(make, name));
    EXPECT_EQ(std::wstring(name.c_str()), L"Zed");
    EXPECT_FALSE(p.tool->SelectPrinter(WS(L"Boro"), WS(L"")));
    EXPECT_FALSE(p.tool->GetCurrentPrinter(make, name));
}

TEST(PrintPrepCatalogue, BrokenCataloguesFailEveryLookup)
{
    std::string deep;
    for (int i = 0; i < 60000; ++i)
        deep += "<p>";
    for (int i = 0; i < 60000; ++i)
        deep += "</p>";
    const std::string broken[] = {
        "",                                                              // no file
        "<printer_list><printer><make>A</make>",                         // not well-formed
        "<printers><printer><make>A</make><name>B</name></printer></printers>", // no printer_list
        "<printer_list><!-- a note --><printer><make>A</make><name>B</name>"
        "<bed_size><x>1</x><y>2</y><z>3</z></bed_size></printer></printer_list>", // comment entry
        // nested too deeply for the reader's recursion, also past an undeclared entity
        "<printer_list>" + deep + "</printer_list>",
        "<printer_list>&undeclared;" + deep + "</printer_list>",
    };
    for (const std::string& xml : broken) {
        SCOPED_TRACE(xml.substr(0, 120));
        PrintPrep p(xml);
        ZvmWStringList makes, names;
        EXPECT_FALSE(p.tool->GetMakerList(makes));
        EXPECT_FALSE(p.tool->GetPrinterList(WS(L"A"), names));
        EXPECT_FALSE(p.tool->SelectPrinter(WS(L"A"), WS(L"B")));
    }
    // an attribute inside bed_size takes the place of the first value
    PrintPrep attr("<printer_list><p><make>A</make><name>B</name><bed_size unit=\"mm\"><x>1</x><y>2</y>"
                   "<z>3</z></bed_size></p></printer_list>");
    EXPECT_TRUE(attr.tool->SelectPrinter(WS(L"A"), WS(L"B")));
    double x, y, z;
    attr.tool->GetCurrentPrinterDimensions(x, y, z);
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(y, 1.0);
    EXPECT_EQ(z, 2.0);

    // A pipe in place of the catalogue is an empty catalogue at once, never an open that waits.
    PrintPrep pipe("", false);
    ASSERT_EQ(::mkfifo(pipe.file("printers.xml").c_str(), 0600), 0);
    PipeWatch watch({pipe.file("printers.xml")});
    pipe.tool.reset(new Zvm3dPrintTool(&pipe.viewport, Models));
    ZvmWStringList makes;
    EXPECT_FALSE(pipe.tool->GetMakerList(makes));
    EXPECT_FALSE(watch.Stop()) << "the catalogue's open waited for a writer";
}

TEST(PrintPrepSettings, LayerThicknessTruncates)
{
    PrintPrep p;
    EXPECT_EQ(p.tool->LayerThickness(), 10.0);
    for (auto c : {std::pair<double, double>{25.7, 25}, {-3.5, -3}, {10.9, 10}, {0.4, 0}}) {
        p.tool->SetLayerThickness(c.first);
        EXPECT_EQ(p.tool->LayerThickness(), c.second) << c.first;
    }
}

TEST(PrintPrepPlacement, BedMovesScalingAndReset)
{
    PrintPrep p;
    ASSERT_TRUE(p.tool->SelectPrinter(WS(L"Boro"), WS(L"Zed"))); // 100 mm cube
    ASSERT_NE(p.tool->GetModel(), nullptr);
    EXPECT_DOUBLE_EQ(p.box().minZ(), 2.0);
    p.tool->MovetoBed();
    EXPECT_NEAR(p.box().minZ(), 0.0, 1e-5);

    // less than a unit above the floor stays
    p.tool->ApplyTransform(KVX::Objects::ADevMatrix::Translation(KVX::vec3<float>(0, 0, 0.6f)));
    p.tool->MovetoBed();
    EXPECT_NEAR(p.box().minZ(), 0.6, 1e-5);

    p.tool->MovetoBedCenter();
    double cx, cy, cz;
    p.tool->GetModelBoundsCenter(cx, cy, cz);
    EXPECT_NEAR(cx, 0.0, 1e-4);
    EXPECT_NEAR(cy, 0.0, 1e-4);
    EXPECT_NEAR(p.box().minZ(), 0.0, 1e-4);
    EXPECT_EQ(p.tool->PrinterBoundsCollisionStatus(), 0);

    // 20 units deep on a 100 bed: 0.98 x 5
    EXPECT_NEAR(p.tool->MaximumScaleFactor(), 4.9, 1e-6);
    p.tool->ScaleByPercentage(0.5); // as 100
    double dx, dy, dz;
    p.tool->GetModelDimensions(dx, dy, dz);
    EXPECT_NEAR(dy, 98.0, 1e-3);
    p.tool->ScaleByPercentage(50);
    p.tool->GetModelDimensions(dx, dy, dz);
    EXPECT_NEAR(dy, 49.0, 1e-3);

    p.tool->ResetPrintModel();
    EXPECT_NEAR(p.box().minZ(), 2.0, 1e-6);
    EXPECT_NEAR(p.box().maxY(), 20.0, 1e-6);
    p.tool->FitToMaximumSize();
    p.tool->GetModelDimensions(dx, dy, dz);
    EXPECT_NEAR(dy, 98.0, 1e-3);
    p.tool.reset(); // destroying the tool puts the model back
    const Zenthor::Objects::Box<double> back =
        Utils::GetBoundingBox(AutoPtr<KVX::Graphics::ARenderNode>(p.model.get()));
    EXPECT_NEAR(back.minZ(), 2.0, 1e-6);
    EXPECT_NEAR(back.maxX(), 10.0, 1e-6);
}

TEST(PrintPrepPlacement, CollisionBitsPerBedFace)
{
    struct Case {
        float dx, dy, dz;
        int status;
    };
    // the 10 x 20 x 10 box centred on a 100 mm bed, then moved
    const Case cases[] = {
        {0, 0, 0, 0},        {45.5f, 0, 0, 0},     {46.5f, 0, 0, 0x10}, {-46.5f, 0, 0, 0x08},
        {0, 41.5f, 0, 0x40}, {0, -41.5f, 0, 0x20}, {0, 0, -1.5f, 0x04}, {0, 0, 91.5f, 0x02},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dx) + " " + std::to_string(c.dy) + " " + std::to_string(c.dz));
        PrintPrep p;
        ASSERT_TRUE(p.tool->SelectPrinter(WS(L"Boro"), WS(L"Zed")));
        p.tool->MovetoBedCenter();
        p.tool->ApplyTransform(KVX::Objects::ADevMatrix::Translation(KVX::vec3<float>(c.dx, c.dy, c.dz)));
        EXPECT_EQ(p.tool->PrinterBoundsCollisionStatus(), c.status);
    }
}

TEST(PrintPrepSave, ResinJobThroughTheSlicer)
{
    PrintPrep p;
    ASSERT_TRUE(p.tool->SelectPrinter(WS(L"Acme"), WS(L"R1")));
    ASSERT_TRUE(p.tool->SelectPrinter(WS(L"Boro"), WS(L"Zed")));
    p.tool->ScaleByPercentage(10);
    p.tool->MovetoBedCenter();
    const std::string job = p.file("ring.tar.gz");
    EXPECT_FALSE(p.tool->Save(WS(QString::fromStdString(p.file("ring.stl")).toStdWString().c_str())));
    p.tool->SetLayerThickness(0.5);
    EXPECT_FALSE(p.tool->Save(WS(QString::fromStdString(job).toStdWString().c_str()))) << "layer 0";
    EXPECT_TRUE(p.tool->GetFolderList().empty());

    p.tool->SetLayerThickness(100);
    p.tool->SetHollowThickness(0.5);
    ASSERT_TRUE(p.tool->Save(WS(QString::fromStdString(job).toStdWString().c_str())));
    EXPECT_DOUBLE_EQ(p.tool->HollowThickness(), 0.5) << "without infill the wall is kept";
    ASSERT_FALSE(p.tool->GetFolderList().empty());
    for (const std::string& folder : p.tool->GetFolderList()) {
        // both extensions taken off the job's name
        EXPECT_EQ(folder.rfind(p.file("ring"), 0), 0u) << folder;
        EXPECT_EQ(folder.find(".tar"), std::string::npos) << folder;
        EXPECT_TRUE(std::filesystem::is_directory(folder)) << folder;
    }

    p.tool->SetGenerateInfill(true);
    p.tool->Save(WS(QString::fromStdString(job).toStdWString().c_str()));
    EXPECT_DOUBLE_EQ(p.tool->HollowThickness(), 1.0) << "infill needs a wall of a millimetre";
}

TEST(PrintPrepModel, WithoutAModelNothingMoves)
{
    PrintPrep p(kCatalogue, false);
    EXPECT_EQ(p.tool->GetModel(), nullptr);
    p.tool->MovetoBedCenter();
    p.tool->ScaleByPercentage(60);
    p.tool->ResetPrintModel();
    EXPECT_EQ(p.tool->PrinterBoundsCollisionStatus(), 0);
    EXPECT_FALSE(p.tool->Save(WS(L"/tmp/x.tar.gz")));
    ToolsController controller(p.viewport.getScene());
    IPrintTool* fromController = controller.Get3dPrintTool(&p.viewport);
    ASSERT_NE(fromController, nullptr);
    EXPECT_FALSE(fromController->Save(WS(L"/tmp/x.tar.gz")));
    controller.DeleteTool(fromController);
}

// A box far from the origin, scaled onto the bed and centred there, is sliced as the same box at
// the origin is: the same layer pictures, byte for byte (single precision loses a millimetre
// between scaling about a centre 30 km away and moving it back).
TEST(PrintPrepSave, AFarModelPrintsAsTheSameModelAtTheOrigin)
{
    std::vector<std::vector<QByteArray>> jobs;
    for (const std::array<double, 3>& at : {std::array<double, 3>{0, 0, 0}, std::array<double, 3>{1e7, -3e7, 5e6}}) {
        PrintPrep p(kCatalogue, false);
        Triangles t;
        t.box(float(at[0] - 50), float(at[1] - 30), float(at[2] - 20), float(at[0] + 50), float(at[1] + 30),
              float(at[2] + 20));
        p.model = modelOf({cellOf(t)});
        p.viewport.scene->addSceneItem(p.model.get(), Models);
        p.viewport.scene->syncChanges();
        p.tool.reset(new Zvm3dPrintTool(&p.viewport, Models));
        ASSERT_TRUE(p.tool->SelectPrinter(WS(L"Acme"), WS(L"R1"))); // 64 x 40 mm
        // As the print workspace places it on entry.
        p.tool->ScaleByPercentage(60);
        p.tool->MovetoBedCenter();
        double cx, cy, cz;
        p.tool->GetModelBoundsCenter(cx, cy, cz);
        EXPECT_NEAR(cx, 0.0, 1e-6);
        EXPECT_NEAR(cy, 0.0, 1e-6);
        p.tool->SetLayerThickness(100);
        ASSERT_TRUE(p.tool->Save(WS(QString::fromStdString(p.file("box.tar.gz")).toStdWString().c_str())));
        ASSERT_EQ(p.tool->GetFolderList().size(), 1u);
        std::vector<QByteArray> slices;
        for (int n = 1;; ++n) {
            QFile slice(QString::fromStdString(p.tool->GetFolderList()[0]) + QString("/slice_%1.png").arg(n));
            if (!slice.open(QIODevice::ReadOnly))
                break;
            slices.push_back(slice.readAll());
        }
        ASSERT_GT(slices.size(), 100u);
        jobs.push_back(slices);
    }
    ASSERT_EQ(jobs[0].size(), jobs[1].size());
    for (std::size_t i = 0; i < jobs[0].size(); ++i)
        EXPECT_EQ(jobs[0][i], jobs[1][i]) << "layer " << i + 1;
}

#endif // MW_TEST_AIDS
