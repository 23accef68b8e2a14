// The exports the document hands to the canvas: the tool chain of a mesh export, the quad
// export's optional decimation, the video export, and the single MeshExportCompleted each
// ends with. Stand-in tools record what they are asked; one export writes a real OBJ.
#include "MeshGraphicsViewFixture.h"

#include <QSignalSpy>

#include "app/libviewkit/exportparameters.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

using namespace CanvasTest;
using VK::MeshGraphicsView;

namespace {

std::string exportJournalText()
{
    std::string out;
    for (const std::string& e : journal())
        out += (out.empty() ? "" : " ") + e;
    return out;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class RecordingKeyframe : public G::IVideoExportTool, public G::IConnection {
public:
    void StartOperation() override { journal().push_back("video.start"); }
    void DoOperation() override
    {
        journal().push_back("video.do");
        G::ITool::OperationStatus(finalStatus);
    }
    void EndOperation() override { journal().push_back("video.end"); }
    void AddKeyframe(const Zenthor::Objects::Vector3<float>& eye, const Zenthor::Objects::Vector3<float>&,
                     const Zenthor::Objects::Vector3<float>&, unsigned interval,
                     G::IRenderSettingController::DisplayMode mode) override
    {
        journal().push_back("video.key(" + std::to_string(int(eye.x)) + "," + std::to_string(interval) + "," +
                            std::to_string(int(mode)) + ")");
    }
    void RemoveKeyframe(int) override {}
    void RemoveAllKeyframes() override {}
    int GetKeyCount() override { return 0; }
    void SaveToVideo(const char* p) override
    {
        path = p;
        journal().push_back("video.save");
    }
    bool UploadVideo(const char*) override { return false; }
    void SetFPS(int fps) override { journal().push_back("video.fps=" + std::to_string(fps)); }
    int GetFPS() const override { return 0; }
    void VideoWidth(int w) override { journal().push_back("video.width=" + std::to_string(w)); }
    int VideoWidth() const override { return 0; }
    void VideoHeight(int h) override { journal().push_back("video.height=" + std::to_string(h)); }
    int VideoHeight() const override { return 0; }
    void VideoDuration(int ms) override { journal().push_back("video.ms=" + std::to_string(ms)); }
    int VideoDuration() const override { return 0; }
    void VideoBackgroundColor(const Zenthor::Objects::Color3& c) override
    {
        journal().push_back("video.background=" + std::to_string(int(c.r * 255 + 0.5)));
    }
    Zenthor::Objects::Color3 VideoBackgroundColor() const override { return {}; }
    void AddWaterMark(const char* p) override { journal().push_back(std::string("video.mark=") + p); }
    void SetUpdateCallBack(std::function<void(G::YTTask_)>) override {}
    G::EOperationStatus finalStatus = G::StatusOk;
    std::string path;
};

struct ExportFixture : CanvasFixture {
    RecordingChain* chain = nullptr;
    RecordingDecimation* decimation = nullptr;
    RecordingExport* exporter = nullptr;
    RecordingRetopo* retopo = nullptr;
    QList<int> completions;

    void SetUp() override
    {
        CanvasFixture::SetUp();
        QObject::connect(document.get(), &VK::MeshGraphicsScene::MeshExportCompleted, view.get(),
                         [this](IO::MeshStatus s) { completions << int(s); });
    }
    void standIns(bool withChain = true, bool withDecimation = true, bool withExport = true)
    {
        tools->chain = [=]() -> G::IToolsChainExecutor* { return withChain ? (chain = new RecordingChain) : nullptr; };
        tools->decimation = [=]() -> G::IDecimationTool* {
            return withDecimation ? (decimation = new RecordingDecimation) : nullptr;
        };
        tools->exporter = [=]() -> G::IExportTool* { return withExport ? (exporter = new RecordingExport) : nullptr; };
        tools->retopo = [=]() -> G::IRetopoTool* { return retopo = new RecordingRetopo; };
    }
    // The document's export start, as its dispatch sends it, then the canvas's export.
    void exportMesh(const VK::ExportParameters& p)
    {
        emit document->MeshExportStarted();
        view->OnExportMesh(p);
        sync();
    }
};

} // namespace

TEST_F(ExportFixture, DecimationJoinsTheChainOnlyWithAPercentage)
{
    loadModel();
    const struct {
        double percentage;
        bool preserve;
        const char* chainParts;
    } cases[] = {{0, true, "export.file"},
                 {0.25, false,
                  "decimation.percentage=0.250000 decimation.preserve=0 decimation.everyface=1 chain.add(decimation) "
                  "export.yup=0 "
                  "export.nouv=0 export.file"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percentage);
        journal().clear();
        completions.clear();
        standIns();
        VK::OBJExportParameters p;
        p.FilePath(QStringLiteral("/tmp/out.obj"));
        p.DecimationLevel = c.percentage;
        p.PreserveTextures = c.preserve;
        const int deleted = tools->deleted;
        exportMesh(p);
        EXPECT_TRUE(contains(exportJournalText(), c.chainParts)) << exportJournalText();
        EXPECT_EQ(contains(exportJournalText(), "decimation"), c.percentage != 0);
        EXPECT_TRUE(contains(exportJournalText(), "chain.add(export) chain.start chain.selection(null) chain.do chain.end"));
        EXPECT_EQ(completions, QList<int>{11});
        EXPECT_EQ(tools->deleted, deleted + (c.percentage == 0 ? 2 : 1)) << "the unused decimation and the chain";
        EXPECT_FALSE(view->OnExitBusyMode()) << "the export's busy period is closed";
    }
}

TEST_F(ExportFixture, ExportToolGetsPathsOptionsAndMapsInOrder)
{
    loadModel();
    standIns();
    std::vector<G::IExportTool*> updates;
    QObject::connect(document.get(), &VK::MeshGraphicsScene::MeshExportUpdate, view.get(),
                     [&](G::IExportTool* tool) { updates.push_back(tool); });
    VK::OBJExportParameters p;
    const QString path = QString::fromUtf8("/tmp/r\xc3\xa9sum\xc3\xa9 \xce\xa9 \"quoted\" -x.obj");
    p.FilePath(path);
    p.PackagePath = QString::fromUtf8("/tmp/\xe6\xa8\xa1\xe5\x9e\x8b.obj");
    p.ForceYUp(true);
    p.NoTextures = true;
    p.DiffuseMap = true;
    p.DisplacementMap = true;
    p.LuminanceNormalizedMap = true;
    p.TextureWidth = 2048;
    p.TextureHeight = 1024;
    p.MaxTextureResolution = true;
    exportMesh(p);
    EXPECT_EQ(QFile::decodeName(QByteArray::fromStdString(RecordingExport::lastPath())), path);
    EXPECT_EQ(QFile::decodeName(QByteArray::fromStdString(RecordingExport::lastSecondPath())), p.PackagePath);
    EXPECT_TRUE(contains(exportJournalText(), "export.yup=1 export.nouv=1 export.file maps.diffuse=1 maps.normal=0 maps.displacement=1 maps.ao=0 "
                                        "maps.luminance=1 maps.size=2048x1024 maps.max=1 chain.add(export)"))
        << exportJournalText();
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_NE(updates[0], nullptr);
}

TEST_F(ExportFixture, EveryExportEndsWithOneCompletionOfItsOutcome)
{
    loadModel();
    // The export tool may say that the disk was full, and what its file could not hold: the
    // document keeps the latter for the written file only.
    struct Case {
        const char* name;
        bool chain, decimation, exporter;
        G::EOperationStatus chainStatus, decimationStatus;
        int expected;
        bool started;
        bool full = false;
        std::vector<std::string> losses = {};
        QStringList kept = {};
    };
    const Case cases[] = {
        {"written", true, true, true, G::StatusOk, G::StatusOk, 11, true},
        {"no chain", false, true, true, G::StatusOk, G::StatusOk, 12, false},
        {"no decimation tool", true, false, true, G::StatusOk, G::StatusOk, 12, false},
        {"no export tool", true, true, false, G::StatusOk, G::StatusOk, 12, false},
        {"chain failed", true, true, true, G::StatusFailed, G::StatusOk, 12, true},
        {"decimation failed", true, true, true, G::StatusFailed, G::StatusFailed, 15, true},
        {"commit failed", true, true, true, G::StatusCommitFailed, G::StatusOk, 12, true},
        {"disk full", true, true, true, G::StatusFailed, G::StatusOk, 13, true, true, {"the texture"}},
        {"written with losses", true, true, true, G::StatusOk, G::StatusOk, 11, true, false,
         {"the texture", "the picture"}, {"the texture", "the picture"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        completions.clear();
        chain = nullptr;
        decimation = nullptr;
        standIns(c.chain, c.decimation, c.exporter);
        tools->chain = [&]() -> G::IToolsChainExecutor* {
            if (!c.chain)
                return nullptr;
            chain = new RecordingChain;
            chain->finalStatus = c.chainStatus;
            return chain;
        };
        tools->decimation = [&]() -> G::IDecimationTool* {
            if (!c.decimation)
                return nullptr;
            decimation = new RecordingDecimation;
            decimation->G::ITool::OperationStatus(c.decimationStatus);
            return decimation;
        };
        tools->exporter = [&]() -> G::IExportTool* {
            if (!c.exporter)
                return nullptr;
            exporter = new RecordingExport;
            exporter->full = c.full;
            exporter->losses = c.losses;
            return exporter;
        };
        VK::STLExportParameters p;
        p.FilePath(QStringLiteral("/tmp/out.stl"));
        p.DecimationLevel = 0.5;
        SignalLog log(*view);
        const int deletedNull = tools->deletedNull;
        exportMesh(p);
        EXPECT_EQ(completions, QList<int>{c.expected});
        EXPECT_EQ(document->TakeExportLosses(), c.kept);
        EXPECT_TRUE(document->TakeExportLosses().isEmpty()) << "taken once";
        EXPECT_EQ(log.names.contains("MeshOperationStarted"), c.started);
        EXPECT_FALSE(view->OnExitBusyMode());
        if (!c.started)
            EXPECT_EQ(tools->deletedNull, deletedNull + 1) << "the missing tool is handed back as null";
    }
    // The completion slot is gone again: an ordinary operation reports no export.
    completions.clear();
    tools->clearHooks();
    view->SetState("Editing");
    auto* op = new RecordingTool<G::IMeshTool>("op");
    tools->AddToConnectionQueue(op);
    view->EditSelection(op, nullptr);
    sync();
    EXPECT_TRUE(completions.isEmpty());
}

// An export writes a file: the unsaved mark stays as it was, and never shows meanwhile.
TEST_F(ExportFixture, ExportingKeepsTheModifiedFlagAsItWas)
{
    loadModel();
    const char* kinds[] = {"mesh", "quads", "video"};
    for (const char* kind : kinds) {
        for (bool modified : {false, true}) {
            SCOPED_TRACE(std::string(kind) + (modified ? " modified" : " saved"));
            standIns();
            tools->keyframe = [&]() -> G::IVideoExportTool* { return new RecordingKeyframe; };
            document->SetIsSceneModified(modified);
            completions.clear();
            QSignalSpy marks(document.get(), &VK::MeshGraphicsScene::ModifiedChanged);
            emit document->MeshExportStarted();
            if (kind == kinds[0]) {
                VK::OBJExportParameters p;
                p.FilePath(QStringLiteral("/tmp/out.obj"));
                view->OnExportMesh(p);
            } else if (kind == kinds[1]) {
                VK::OBJQuadExportParameters p;
                p.FilePath(QStringLiteral("/tmp/quad.obj"));
                view->OnMeshRetopo(p);
            } else {
                VK::AVIExportParameters p;
                p.FilePath(QStringLiteral("/tmp/fly.mkv"));
                view->OnExportVideo(p);
            }
            sync();
            EXPECT_EQ(completions, QList<int>{11});
            EXPECT_EQ(document->IsSceneModified(), modified);
            EXPECT_EQ(marks.count(), 0) << "the unsaved mark changed during the export";
        }
    }
    // An edit after them marks the model again.
    view->SetState("Editing");
    document->SetIsSceneModified(false);
    auto* op = new RecordingTool<G::IMeshTool>("op");
    tools->AddToConnectionQueue(op);
    view->EditSelection(op, nullptr);
    sync();
    EXPECT_TRUE(document->IsSceneModified());
}

TEST_F(ExportFixture, QuadExportDecimatesOnlyAboveTheRetopologyMaximum)
{
    loadModel(); // twelve triangles
    struct Case {
        int maximum;
        bool decimationTool;
        const char* parts;
        int expected;
    };
    const Case cases[] = {
        {700000, true, "retopo.output retopo.count=800 retopo.uniformity=0.500000 chain.add(retopo)", 11},
        {12, true, "retopo.output retopo.count=800", 11},
        {5, true, "decimation.preserve=0 chain.add(decimation) retopo.output retopo.count=800", 11},
        {5, false, "", 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maximum);
        journal().clear();
        completions.clear();
        standIns(true, c.decimationTool, true);
        tools->retopo = [&]() -> G::IRetopoTool* {
            retopo = new RecordingRetopo;
            retopo->maximum = c.maximum;
            return retopo;
        };
        VK::OBJQuadExportParameters p;
        p.FilePath(QString::fromUtf8("/tmp/quad \xc3\xa9.obj"));
        p.TargetFaceCount = 800;
        p.TargetFaceUniformity = 0.5f;
        emit document->MeshExportStarted();
        view->OnMeshRetopo(p);
        sync();
        EXPECT_TRUE(contains(exportJournalText(), c.parts)) << exportJournalText();
        EXPECT_EQ(contains(exportJournalText(), "chain.add(decimation)"), c.maximum < 12 && c.decimationTool);
        EXPECT_FALSE(contains(exportJournalText(), "decimation.percentage")) << "the tool's own default ratio";
        EXPECT_EQ(completions, QList<int>{c.expected});
        if (c.expected == 11)
            EXPECT_EQ(QString::fromStdWString(RecordingRetopo::lastOutput()), p.FilePath());
        EXPECT_FALSE(view->OnExitBusyMode());
    }
}

// A quad export whose surface could not be laid out says so (16), apart from a file that could
// not be written (12) and a decimation before it that failed (15).
TEST_F(ExportFixture, QuadExportTellsAFailedLayoutFromAFailedWrite)
{
    loadModel();
    const struct {
        const char* name;
        bool layoutFailed;
        G::EOperationStatus decimationStatus;
        int expected;
    } cases[] = {{"layout failed", true, G::StatusOk, 16},
                 {"file not written", false, G::StatusOk, 12},
                 {"decimation failed", true, G::StatusFailed, 15}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        completions.clear();
        standIns();
        tools->chain = [&]() -> G::IToolsChainExecutor* {
            chain = new RecordingChain;
            chain->finalStatus = G::StatusFailed;
            return chain;
        };
        tools->decimation = [&]() -> G::IDecimationTool* {
            decimation = new RecordingDecimation;
            decimation->G::ITool::OperationStatus(c.decimationStatus);
            return decimation;
        };
        tools->retopo = [&]() -> G::IRetopoTool* {
            retopo = new RecordingRetopo;
            retopo->maximum = 5; // below the model's twelve faces: the decimation runs first
            retopo->layoutFailed = c.layoutFailed;
            return retopo;
        };
        VK::OBJQuadExportParameters p;
        p.FilePath(QStringLiteral("/tmp/quad.obj"));
        emit document->MeshExportStarted();
        view->OnMeshRetopo(p);
        sync();
        EXPECT_EQ(completions, QList<int>{c.expected});
        EXPECT_FALSE(view->OnExitBusyMode());
    }
}

TEST_F(ExportFixture, QuadExportWithoutAModelFails)
{
    standIns();
    VK::OBJQuadExportParameters p;
    p.FilePath(QStringLiteral("/tmp/quad.obj"));
    view->OnMeshRetopo(p);
    EXPECT_EQ(completions, QList<int>{12});
    EXPECT_TRUE(journal().empty());
}

TEST_F(ExportFixture, VideoExportConfiguresTheKeyframeToolAndRunsItInBrackets)
{
    loadModel();
    const struct {
        bool tool;
        G::EOperationStatus status;
        int expected;
    } cases[] = {{true, G::StatusOk, 11}, {true, G::StatusFailed, 12}, {false, G::StatusOk, 12}};
    for (const auto& c : cases) {
        journal().clear();
        completions.clear();
        RecordingKeyframe* made = nullptr;
        tools->keyframe = [&]() -> G::IVideoExportTool* {
            if (!c.tool)
                return nullptr;
            made = new RecordingKeyframe;
            made->finalStatus = c.status;
            return made;
        };
        VK::AVIExportParameters p;
        p.FilePath(QString::fromUtf8("/tmp/fly \xce\xa9.mkv"));
        p.Width = 1280;
        p.Height = 720;
        p.FrameRate = 30;
        p.Duration = 4;
        p.BackgroundColor = QColor(51, 0, 0);
        VK::AVIExportParameters::KeyFrame k1, k2;
        k1.Position = Zenthor::Objects::Vector3<float>(1, 0, 0);
        k1.Interval = 10;
        k1.DisplayMode = Zenthor::Graphics::IRenderSettingController::Textured;
        k2.Position = Zenthor::Objects::Vector3<float>(2, 0, 0);
        k2.Interval = 20;
        k2.DisplayMode = Zenthor::Graphics::IRenderSettingController::Solid;
        p.KeyFrames << k1 << k2;
        SignalLog log(*view);
        emit document->MeshExportStarted();
        view->OnExportVideo(p);
        EXPECT_EQ(completions, QList<int>{c.expected});
        EXPECT_FALSE(view->OnExitBusyMode());
        if (!c.tool) {
            EXPECT_FALSE(log.names.contains("MeshOperationStarted"));
            continue;
        }
        EXPECT_EQ(exportJournalText(), "video.width=1280 video.height=720 video.fps=30 video.ms=4000 video.background=51 "
                                 "video.save video.mark=:/images/videowatermark.png video.key(1,10,4) "
                                 "video.key(2,20,2) video.start video.do video.end");
        EXPECT_TRUE(log.names.contains(QStringLiteral("MeshOperationCompleted(%1)").arg(int(c.status))));
    }
}

TEST_F(ExportFixture, AnObjExportThroughTheRealToolsWritesTheModel)
{
    loadModel();
    QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromUtf8("box \xc3\xa9t\xc3\xa9.obj"));
    VK::OBJExportParameters p;
    p.FilePath(path);
    emit document->MeshExportStarted();
    view->OnExportMesh(p);
    ASSERT_TRUE(syncUntil([&] { return !completions.isEmpty(); }));
    EXPECT_EQ(completions, QList<int>{11});
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    int vertices = 0, faces = 0;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        vertices += line.startsWith("v ");
        faces += line.startsWith("f ");
    }
    EXPECT_GE(vertices, 8);
    EXPECT_EQ(faces, 12);
}

namespace {

// A record of a route code no class carries.
class CodedRecord : public VK::ExportParameters {
public:
    explicit CodedRecord(int code) : code(code) {}
    int Type() const override { return code; }
    int code;
};

} // namespace

TEST(ExportRecords, EveryClassStartsWithTheCommonDefaultsAndItsOwnCode)
{
    VK::ExportParameters base;
    VK::OBJExportParameters obj;
    VK::STLExportParameters stl;
    VK::WBXExportParameters wbx;
    VK::ZVPExportParameters zvp;
    VK::OBJQuadExportParameters quad;
    VK::PNGExportParameters png;
    VK::AVIExportParameters avi;
    const struct {
        const VK::ExportParameters* record;
        int type;
    } cases[] = {{&base, 0}, {&obj, 0}, {&stl, 1}, {&wbx, 2}, {&zvp, 3}, {&quad, 4}, {&png, 6}, {&avi, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(c.record->Type(), c.type);
        EXPECT_TRUE(c.record->FilePath().isEmpty());
        EXPECT_TRUE(c.record->PackagePath.isEmpty());
        EXPECT_EQ(c.record->DecimationLevel, 0.0);
        EXPECT_FALSE(c.record->DiffuseMap || c.record->NormalMap || c.record->DisplacementMap ||
                     c.record->AmbientOcclusionMap || c.record->LuminanceNormalizedMap);
        EXPECT_FALSE(c.record->MaxTextureResolution);
        EXPECT_EQ(c.record->TextureWidth, 1024);
        EXPECT_EQ(c.record->TextureHeight, 1024);
        EXPECT_TRUE(c.record->PreserveTextures);
        EXPECT_FALSE(c.record->NoTextures);
        EXPECT_FALSE(c.record->ForceYUp());
    }
    EXPECT_EQ(stl.FileFormat, 0);
    EXPECT_EQ(zvp.Density, 0.0);
    EXPECT_EQ(quad.TargetFaceCount, 2000);
    EXPECT_FLOAT_EQ(quad.TargetFaceUniformity, 1.0f);
    EXPECT_EQ(png.MaxImageSize, 4096);
    EXPECT_EQ(avi.Width, 1280);
    EXPECT_EQ(avi.Height, 720);
    EXPECT_EQ(avi.FrameRate, 60);
    EXPECT_FALSE(avi.BackgroundColor.isValid());
    EXPECT_TRUE(avi.KeyFrames.isEmpty());
}

TEST_F(ExportFixture, DispatchAnnouncesRebakingAndRoutesByTheTypeCode)
{
    loadModel();
    QList<bool> rebake;
    QObject::connect(document.get(), qOverload<QString, bool>(&VK::MeshGraphicsScene::MeshExportStarted), view.get(),
                     [&rebake](QString, bool maps) { rebake << maps; });

    VK::OBJExportParameters luminanceOnly;
    luminanceOnly.LuminanceNormalizedMap = true;
    VK::OBJExportParameters diffuse;
    diffuse.DiffuseMap = true;
    VK::STLExportParameters stl;
    stl.DiffuseMap = stl.NormalMap = true;
    stl.FileFormat = 1;
    VK::WBXExportParameters wbx;
    wbx.AmbientOcclusionMap = true;
    CodedRecord five(5);
    CodedRecord eight(8);
    CodedRecord negative(-1);
    const struct {
        VK::ExportParameters* record;
        bool rebake;
        bool meshRoute;
        QList<int> completions;
    } cases[] = {{&luminanceOnly, false, true, {11}}, {&diffuse, true, true, {11}}, {&stl, false, true, {11}},
                 {&wbx, true, true, {11}},          {&five, false, true, {11}},   {&eight, false, false, {3}},
                 {&negative, false, false, {3}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record->Type());
        journal().clear();
        completions.clear();
        rebake.clear();
        standIns();
        c.record->FilePath(QStringLiteral("/tmp/out.obj"));
        document->Export(c.record, view.get());
        sync();
        EXPECT_EQ(rebake, QList<bool>{c.rebake});
        EXPECT_EQ(contains(exportJournalText(), "export.file"), c.meshRoute) << exportJournalText();
        EXPECT_EQ(completions, c.completions);
    }
    // Nothing to export with or into: no announcement at all.
    rebake.clear();
    document->Export(nullptr, view.get());
    document->Export(&diffuse, nullptr);
    EXPECT_TRUE(rebake.isEmpty());
}
