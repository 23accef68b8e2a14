#include "PrintFixtures.h"

#include "tests/OutsideJudge.h"
#include "tests/TestProcess.h"
#include "graphics/tools/XCindoraPrintTool.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <fstream>
#include <unistd.h>

using namespace Zenthor::Graphics;
using namespace Zenthor::Graphics::PrintTest;
using KVX::Objects::AutoPtr;
namespace fs = std::filesystem;

// The slicer's application folder (settings file, infill pattern) is set through a seam of the
// testing-aids build.
#ifdef MW_TEST_AIDS
namespace {

std::string printSettingsXml(unsigned layerMicrons)
{
    const char* keys[] = {"BurnInExposureSec", "BurnInLayers", "FirstExposureSec", "ModelExposureSec",
                          "FirstSeparationRPM", "FirstApproachRPM", "FirstZLiftMicrons",
                          "FirstSeparationMicronsPerSec", "FirstApproachMicronsPerSec", "FirstRotationMilliDegrees",
                          "FirstApproachWaitMS", "BurnInSeparationRPM", "BurnInApproachRPM", "BurnInZLiftMicrons",
                          "BurnInSeparationMicronsPerSec", "BurnInApproachMicronsPerSec", "BurnInRotationMilliDegrees",
                          "BurnInApproachWaitMS", "ModelSeparationRPM", "ModelApproachRPM", "ModelZLiftMicrons",
                          "ModelSeparationMicronsPerSec", "ModelApproachMicronsPerSec", "ModelRotationMilliDegrees",
                          "ModelApproachWaitMS"};
    std::string xml = "<CindoraSettings><PrintSettings><LayerThicknessMicrons>" + std::to_string(layerMicrons) +
                      "</LayerThicknessMicrons>";
    for (const char* key : keys)
        xml += std::string("<") + key + ">3</" + key + ">";
    xml += "</PrintSettings><SupportSetting><GenerateSupport>1</GenerateSupport><SupportTouchSize>8</SupportTouchSize>"
           "<SupportMinimumSize>10</SupportMinimumSize><DynamicSupportWidth><GenerateDynamicSupport>1"
           "</GenerateDynamicSupport><MinimumLengthInMicron>2500</MinimumLengthInMicron><WidthGrowthSize>1"
           "</WidthGrowthSize></DynamicSupportWidth></SupportSetting></CindoraSettings>";
    return xml;
}

// A job as the 3D-print tool's save sets it up: a box on the plate of a 64 x 40 x 40 mm
// printer at 50 µm layers.
struct Job {
    explicit Job(float x0 = 0, float y0 = 0, float z0 = 0, float x1 = 2, float y1 = 2, float z1 = 1)
    {
        XCindoraPrintTool::SetApplicationFolder(dir.path());
        Triangles t;
        t.box(x0, y0, z0, x1, y1, z1);
        model = modelOf({cellOf(t)});
        bounds = {x0, y0, z0, x1, y1, z1};
        folder = fs::path(toStd(dir.path())) / "ring";
    }
    std::vector<fs::path> slice()
    {
        tool.reset(new Queried(model, &memory));
        tool->setPrintEnvironment(50, 64, 40, 40);
        tool->generateInfillFlag(infill);
        tool->thickness(infill ? std::max(wall, 1.0f) : wall);
        tool->setModelBounds(bounds[0], bounds[1], bounds[2], bounds[3], bounds[4], bounds[5]);
        tool->outputPath(folder);
        return tool->generateImageSlice();
    }
    std::string appFile(const char* name) const { return toStd(dir.path()) + "/" + name; }

    // The machine's memory as the job sees it: plenty unless a case takes it away.
    struct Queried : XCindoraPrintTool {
        Queried(AutoPtr<KVX::Graphics::ZVMRenderNode>& m, IResourceQuery* q) : XCindoraPrintTool(m, nullptr, Models), query(q) {}
        IResourceQuery* memoryQuery() const override { return query; }
        IResourceQuery* query;
    };

    FakeMemory memory{uint64_t(1) << 40, uint64_t(1) << 40};
    QTemporaryDir dir;
    AutoPtr<KVX::Graphics::ZVMRenderNode> model;
    std::array<double, 6> bounds;
    fs::path folder;
    bool infill = false;
    float wall = 0.0f;
    std::unique_ptr<XCindoraPrintTool> tool;
};

std::vector<std::string> entriesOf(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool python(const std::vector<std::string>& args, std::string& out)
{
    std::vector<std::string> all = {"/usr/bin/python3", "-c"};
    all.insert(all.end(), args.begin(), args.end());
    return TestTools::capture(all, out);
}

// Records the batches a run asks for and prints none of them.
struct BatchRecorder : XCindoraPrintTool {
    using XCindoraPrintTool::XCindoraPrintTool;
    int voxelizeMultipartModelForSlicing(float, int& offX, int& offY, int& lift, int& memory) override
    {
        // Narrower than the 8-pixel image: one part across.
        auto v = std::make_shared<ZvmVolume<bool>>(6, 6, layers + 10);
        for (int x = 1; x <= 4; ++x)
            for (int y = 1; y <= 4; ++y)
                v->set(x, y, 0);
        setModelVolume(v);
        offX = offY = 0;
        lift = 0;
        memory = memoryFactor;
        return layers - 1;
    }
    int generateSupport(int, int jobLayers) override
    {
        batches.push_back({batchWindowStart(), batchWindowSize(), jobLayers});
        return 1;
    }
    int layers = 600, memoryFactor = 1;
    std::vector<std::array<int, 3>> batches;
};

} // namespace

TEST(SlicerRun, SmallModelGivesOneTurnedPartFolder)
{
    Job job;
    const std::vector<fs::path> folders = job.slice();
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0], job.folder / "0-0-0");
    EXPECT_EQ(entriesOf(job.folder), std::vector<std::string>{"0-0-0"}); // no work folder left
    const std::vector<std::string> names = entriesOf(folders[0]);
    ASSERT_EQ(names.size(), 21u);
    for (int n = 1; n <= 20; ++n)
        EXPECT_TRUE(fs::exists(folders[0] / ("slice_" + std::to_string(n) + ".png"))) << n;
    EXPECT_TRUE(fs::exists(folders[0] / "printsettings"));

    // The model's corner sits at image column 1279 - 640 and row 799 - 400 after the turn.
    QImage first(QString::fromStdString((folders[0] / "slice_1.png").string()));
    ASSERT_EQ(first.size(), QSize(1280, 800));
    EXPECT_EQ(first.pixel(620, 380), 0xFFFFFFFFu);
    EXPECT_EQ(first.pixel(660, 380), 0xFF000000u);
    EXPECT_EQ(first.pixel(620, 420), 0xFF000000u);
    EXPECT_EQ(first.pixel(0, 0), 0xFF000000u);
    for (int y = 0; y < 800; y += 7)
        for (int x = 0; x < 1280; x += 7) {
            const QRgb p = first.pixel(x, y);
            ASSERT_TRUE(p == 0xFFFFFFFFu || p == 0xFF000000u) << x << " " << y;
        }

    if (access("/usr/bin/python3", X_OK) != 0)
        MW_SKIP_WITHOUT_JUDGE("python3");
    std::string out;
    ASSERT_TRUE(python({"import json,sys; d=json.load(open(sys.argv[1]))['Settings']; "
                        "print(len(d), list(d)[:3], d['LayerThicknessMicrons'], d['JobName'])",
                        (folders[0] / "printsettings").string()},
                       out));
    EXPECT_EQ(out, "27 ['LayerThicknessMicrons', 'JobName', 'BurnInExposureSec'] 10 ring-By-Quarvel-Veskaro\n");
    const std::string archive = (job.folder / "0-0-0.tar.gz").string();
    ASSERT_TRUE(python({"import tarfile,sys\n"
                        "with tarfile.open(sys.argv[2], 'w:gz') as t: t.add(sys.argv[1], arcname='0-0-0')\n"
                        "with tarfile.open(sys.argv[2]) as t:\n"
                        "    m = [x for x in t.getmembers() if x.isfile()]\n"
                        "    print(len(m), sum(len(t.extractfile(x).read()) == x.size for x in m))",
                        folders[0].string(), archive},
                       out));
    EXPECT_EQ(out, "21 21\n");
    if (access("/usr/bin/identify", X_OK) != 0)
        MW_SKIP_WITHOUT_JUDGE("identify");
    ASSERT_TRUE(TestTools::capture({"/usr/bin/identify", "-format", "%w %h %k\n", (folders[0] / "slice_1.png").string(),
                                    (folders[0] / "slice_20.png").string()},
                                   out));
    EXPECT_EQ(out, "1280 800 2\n1280 800 2\n");
}

TEST(SlicerRun, SettingsFileGivesTheSlicedThickness)
{
    Job job;
    std::ofstream(job.appFile("CindoraPrintSetting.xml")) << printSettingsXml(77);
    const std::vector<fs::path> folders = job.slice();
    ASSERT_EQ(folders.size(), 1u);
    std::ifstream in(folders[0] / "printsettings");
    const std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(json.rfind("{\"Settings\":{\"LayerThicknessMicrons\":50,\"JobName\":\"ring-By-Quarvel-Veskaro\","
                         "\"BurnInExposureSec\":3.0,",
                         0),
              0u)
        << json;
}

TEST(SlicerRun, EarlierJobsLeaveNothingInTheFolder)
{
    Job job;
    fs::create_directories(job.folder / "0-0-0");
    std::ofstream(job.folder / "0-0-0" / "slice_999.png") << "old";
    const std::vector<fs::path> folders = job.slice();
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_FALSE(fs::exists(job.folder / "0-0-0" / "slice_999.png"));
    EXPECT_TRUE(fs::exists(job.folder / "0-0-0" / "slice_20.png"));
    EXPECT_FALSE(fs::exists(job.folder / "0-0-0" / "slice_21.png"));
}

// Every failure names its cause and leaves nothing the run made: no part or work folder, and
// no job folder where the run made it (one that was there stays, as it was).
TEST(SlicerRun, FailuresNameTheirCauseAndLeaveNoWork)
{
    struct Case {
        const char* name;
        std::array<float, 6> box;
        std::function<void(Job&)> setUp;
        PrintJobFailure failure;
        int error; // -1: any errno but 0
    };
    const auto none = [](Job&) {};
    const Case cases[] = {
        {"beyond the plate", {40, 0, 0, 42, 2, 1}, none, PrintJobFailure::OutsideBed, 0},
        {"a micrometre box", {0, 0, 0, 0.001f, 0.001f, 0.001f}, none, PrintJobFailure::NothingToPrint, 0},
        {"no infill pattern", {0, 0, 0, 2, 2, 1}, [](Job& j) { j.infill = true; }, PrintJobFailure::InfillPattern, 0},
        {"unusable settings", {0, 0, 0, 2, 2, 1},
         [](Job& j) {
             std::ofstream(j.appFile("CindoraPrintSetting.xml")) << "<CindoraSettings><SupportSetting/></CindoraSettings>";
         },
         PrintJobFailure::Settings, 0},
        {"a file where the job folder goes", {0, 0, 0, 2, 2, 1},
         [](Job& j) { std::ofstream(j.folder) << "the user's file"; }, PrintJobFailure::NotWritable, -1},
        {"too little memory", {0, 0, 0, 2, 2, 1}, [](Job& j) { j.memory.total = j.memory.available = 1 << 20; },
         PrintJobFailure::Memory, 0},
        {"no model", {0, 0, 0, 2, 2, 1}, [](Job& j) { j.model = AutoPtr<KVX::Graphics::ZVMRenderNode>(); },
         PrintJobFailure::Other, 0},
        {"a full disk", {0, 0, 0, 2, 2, 1}, [](Job&) { XCindoraPrintTool::FailWritesWith(ENOSPC); },
         PrintJobFailure::DiskFull, ENOSPC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Job job(c.box[0], c.box[1], c.box[2], c.box[3], c.box[4], c.box[5]);
        c.setUp(job);
        const bool fileBefore = fs::is_regular_file(job.folder);
        testing::internal::CaptureStderr();
        const std::vector<fs::path> folders = job.slice();
        testing::internal::GetCapturedStderr();
        XCindoraPrintTool::FailWritesWith(0);
        EXPECT_TRUE(folders.empty());
        EXPECT_EQ(job.tool->failure().failure, c.failure);
        if (c.error == -1)
            EXPECT_NE(job.tool->failure().error, 0);
        else
            EXPECT_EQ(job.tool->failure().error, c.error);
        if (c.failure == PrintJobFailure::Settings)
            EXPECT_EQ(job.tool->failure().path, job.appFile("CindoraPrintSetting.xml"));
        EXPECT_EQ(fs::is_regular_file(job.folder), fileBefore) << "the user's file is kept";
        if (!fileBefore)
            EXPECT_FALSE(fs::exists(job.folder)) << "the job folder is left";
        for (const std::string& name : entriesOf(job.folder.parent_path()))
            EXPECT_NE(name[0], '.') << "work is left beside the job: " << name;
    }
    {
        // A job folder that was there is kept, and nothing the run made is left in it.
        Job unwritable;
        fs::create_directories(unwritable.folder);
        fs::permissions(unwritable.folder, fs::perms::owner_read | fs::perms::owner_exec);
        if (::access(unwritable.folder.c_str(), W_OK) != 0) { // not when running as root
            EXPECT_TRUE(unwritable.slice().empty());
            EXPECT_EQ(unwritable.tool->failure().failure, PrintJobFailure::NotWritable);
            EXPECT_EQ(unwritable.tool->failure().error, EACCES);
            EXPECT_TRUE(entriesOf(unwritable.folder).empty());
        }
        fs::permissions(unwritable.folder, fs::perms::owner_all);
    }
}

TEST(SlicerRun, InfillRaisesTheWall)
{
    Job job(0, 0, 0, 6, 6, 1);
    job.infill = true;
    QImage pattern(2, 2, QImage::Format_RGB32);
    pattern.fill(Qt::white);
    ASSERT_TRUE(pattern.save(QString::fromStdString(job.appFile("infill_Pattern.png"))));
    job.tool.reset();
    job.wall = 0.0f;
    job.tool.reset(new XCindoraPrintTool(job.model, nullptr, Models));
    job.tool->setPrintEnvironment(50, 64, 40, 40);
    job.tool->generateInfillFlag(true);
    job.tool->thickness(0.0f);
    job.tool->setModelBounds(0, 0, 0, 6, 6, 1);
    job.tool->outputPath(job.folder);
    EXPECT_EQ(job.tool->generateImageSlice().size(), 1u);
    EXPECT_EQ(job.tool->thickness(), 1.0f);
}

TEST(SlicerRun, BatchesRunFromTheTopDown)
{
    struct Case {
        int layers, memoryFactor;
        std::vector<std::array<int, 3>> batches; // start, size, end of the z part
    };
    const Case cases[] = {
        {600, 1, {{344, 256, 600}, {88, 256, 600}, {0, 88, 600}}},
        {600, 0, {{344, 256, 600}, {88, 256, 600}, {0, 88, 600}}},
        {600, 3, {{344, 256, 600}, {88, 256, 600}, {0, 88, 600}}},
        {600, 4, {{88, 512, 600}, {0, 88, 600}}},
        {600, 5, {{88, 512, 600}, {0, 88, 600}}},
        {100, 1, {{0, 100, 100}}},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        XCindoraPrintTool::SetApplicationFolder(dir.path());
        AutoPtr<KVX::Graphics::ZVMRenderNode> none;
        BatchRecorder tool(none, nullptr, Models);
        tool.setPrintEnvironment(50, 0.4, 0.4, 40);
        tool.layers = c.layers;
        tool.memoryFactor = c.memoryFactor;
        tool.outputPath(fs::path(toStd(dir.path())) / "job");
        const std::vector<fs::path> folders = tool.generateImageSlice();
        EXPECT_EQ(tool.batches, c.batches) << c.layers << " layers, factor " << c.memoryFactor;
        ASSERT_EQ(folders.size(), 1u);
        EXPECT_EQ(entriesOf(folders[0]), std::vector<std::string>{"printsettings"});
    }
}

TEST(SlicerRun, TallJobsGiveEachLayerToOneZPart)
{
    QTemporaryDir dir;
    XCindoraPrintTool::SetApplicationFolder(dir.path());
    AutoPtr<KVX::Graphics::ZVMRenderNode> none;
    BatchRecorder tool(none, nullptr, Models);
    tool.setPrintEnvironment(50, 0.4, 0.4, 40);
    tool.layers = 13500;
    tool.memoryFactor = 40; // 5120 layers a batch
    tool.outputPath(fs::path(toStd(dir.path())) / "job");
    const std::vector<fs::path> folders = tool.generateImageSlice();
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(folders[0].filename(), "0-0-0");
    EXPECT_EQ(folders[1].filename(), "0-0-1");
    const std::vector<std::array<int, 3>> expected = {
        {13400, 100, 13500}, {8280, 5120, 13400}, {3160, 5120, 13400}, {0, 3160, 13400}};
    EXPECT_EQ(tool.batches, expected);
}

namespace {

// Puts folders where the run's files go, so that writing them fails.
struct Obstructed : XCindoraPrintTool {
    using XCindoraPrintTool::XCindoraPrintTool;
    int generateSupport(int unused, int jobLayers) override
    {
        const int r = XCindoraPrintTool::generateSupport(unused, jobLayers);
        for (const auto& e : fs::directory_iterator(fs::path(outputPath())))
            if (e.path().filename().string().rfind(".0-0-0-", 0) == 0)
                for (const std::string& name : blocked)
                    fs::create_directory(e.path() / name);
        return r;
    }
    std::vector<std::string> blocked;
};

} // namespace

TEST(SlicerRun, FilesThatCannotBeWrittenFailTheRun)
{
    for (const std::vector<std::string>& blocked :
         {std::vector<std::string>{"slice_5.png"}, std::vector<std::string>{"printsettings"}}) {
        Job job;
        Obstructed tool(job.model, nullptr, Models);
        tool.blocked = blocked;
        tool.setPrintEnvironment(50, 64, 40, 40);
        tool.setModelBounds(0, 0, 0, 2, 2, 1);
        tool.outputPath(job.folder);
        testing::internal::CaptureStderr();
        const std::vector<fs::path> folders = tool.generateImageSlice();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(folders.empty()) << blocked[0];
        EXPECT_FALSE(fs::exists(job.folder)) << blocked[0]; // the unfinished part and its job folder are gone
        EXPECT_EQ(tool.failure().failure, PrintJobFailure::NotWritable) << blocked[0];
        EXPECT_EQ(tool.failure().error, EISDIR) << blocked[0];
        if (blocked[0] == "slice_5.png") {
            // One message, naming the layer and its file; the other layers were still written.
            EXPECT_NE(err.find("Failed to write out Slice Image : 5 " + (job.folder / "0-0-0" / "slice_5.png").string()),
                      std::string::npos)
                << err;
            EXPECT_EQ(err.find("Slice Image : 6"), std::string::npos) << err;
        } else {
            EXPECT_NE(err.find("printsettings"), std::string::npos) << err;
        }
    }
}

namespace {

// A model of stacked squares: a wide one, a narrow one above it, the wide one again.
struct Steps : XCindoraPrintTool {
    using XCindoraPrintTool::XCindoraPrintTool;
    int voxelizeMultipartModelForSlicing(float, int& offX, int& offY, int& lift, int& memory) override
    {
        const int heights[] = {5, 3, 4};
        const int halves[] = {7, 3, 7};
        auto v = std::make_shared<ZvmVolume<bool>>(20, 20, 12);
        int z = 0;
        for (int s = 0; s < 3; ++s)
            for (int k = 0; k < heights[s]; ++k, ++z)
                for (int y = 10 - halves[s]; y < 10 + halves[s]; ++y)
                    for (int x = 10 - halves[s]; x < 10 + halves[s]; ++x)
                        v->set(x, y, z);
        setModelVolume(v);
        offX = offY = 0;
        lift = 0;
        memory = 1;
        return 11;
    }
};

} // namespace

TEST(SlicerRun, EqualLayersGiveEqualFilesAndEachChangeIsDrawn)
{
    QTemporaryDir dir;
    XCindoraPrintTool::SetApplicationFolder(dir.path());
    AutoPtr<KVX::Graphics::ZVMRenderNode> none;
    Steps tool(none, nullptr, Models);
    tool.setPrintEnvironment(50, 1.6, 1.6, 40);
    tool.supportSettings().GenerateSupport = false;
    tool.outputPath(fs::path(toStd(dir.path())) / "job");
    const std::vector<fs::path> folders = tool.generateImageSlice();
    ASSERT_EQ(folders.size(), 1u);
    std::vector<std::string> bytes;
    std::vector<int> lit;
    for (int n = 1; fs::exists(folders[0] / ("slice_" + std::to_string(n) + ".png")); ++n) {
        const fs::path file = folders[0] / ("slice_" + std::to_string(n) + ".png");
        std::ifstream in(file, std::ios::binary);
        bytes.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        const QImage image(QString::fromStdString(file.string()));
        ASSERT_EQ(image.size(), QSize(32, 32)) << n;
        int count = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                count += image.pixel(x, y) == 0xFFFFFFFFu;
        lit.push_back(count);
    }
    // The printability filter erodes each square once and grows it twice by the four
    // neighbours: one cell wider all round, three cells short at each corner.
    const std::vector<int> expected = {244, 244, 244, 244, 244, 52, 52, 52, 244, 244, 244, 244};
    EXPECT_EQ(lit, expected);
    ASSERT_EQ(bytes.size(), expected.size());
    for (std::size_t n = 1; n < bytes.size(); ++n)
        EXPECT_EQ(bytes[n] == bytes[n - 1], expected[n] == expected[n - 1]) << n + 1;
    EXPECT_EQ(bytes[0], bytes.back());
}

#endif // MW_TEST_AIDS
