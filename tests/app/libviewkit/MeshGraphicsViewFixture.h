#pragma once
// The canvas view over a real document and the process-wide graphics system on the null
// device. The tools controller is the graphics system's own, with hooks that hand out
// recording stand-ins for the export, decimation, retopology and key-frame tools, or none.
// A model of real cells enters the main scene and is announced to the document.

// TBB, under the graphics headers, names a member emit: those headers come before Qt's.
#include "graphics/system/TGSController.h"
#include "graphics/tools/IEditTools.h"
#include "graphics/tools/IExportTool.h"
#include "graphics/tools/IRetopoTool.h"
#include "graphics/tools/ToolsController.h"
#include "graphics/tools/Zvm3dPrintTool.h"
#include "graphics/tools/ZvmDecimationTool.h"
#include "graphics/tools/ZvmSeqKeyframeTool.h"
#include "tests/graphics/tools/RegionFixtures.h"

#include "app/libviewkit/meshgraphicsscene.h"
#include "app/libviewkit/meshgraphicsview.h"
#include "tests/app/libuiframe/UiTestApp.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QStringList>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace CanvasTest {

namespace VK = Quarvel::Halvestra::Tarnquist::Application::ViewKit;
namespace G = Zenthor::Graphics;
namespace IO = Zenthor::IO;
using KVX::Objects::AutoPtr;

// What the stand-in tools were asked, in order, across every tool.
inline std::vector<std::string>& journal()
{
    static std::vector<std::string> entries;
    return entries;
}

class Named {
public:
    explicit Named(std::string name) : name(std::move(name)) {}
    virtual ~Named() = default;
    std::string name;
};

// A mesh tool that records its calls and reports its end through the controller when told.
template <class Interface>
class RecordingTool : public Interface, public G::IConnection, public Named {
public:
    explicit RecordingTool(std::string name) : Named(std::move(name)) {}
    void StartOperation() override { journal().push_back(name + ".start"); }
    void EndOperation() override { journal().push_back(name + ".end"); }
    void DoOperation() override
    {
        journal().push_back(name + ".do");
        G::ITool::OperationStatus(finalStatus);
        if (reportOnDo)
            report(finalStatus == G::StatusOk ? Zenthor::Core::TaskDone : Zenthor::Core::TaskFailed);
    }
    void report(int state)
    {
        G::ZvmTaskState s;
        s.state = Zenthor::Core::EZvmTaskState(state);
        ForwardUpdates(s);
    }
    void SetSelectionResult(const G::ISelectionSet* set, bool copy) override
    {
        journal().push_back(name + ".selection(" + (set ? "set" : "null") + (copy ? ",copy)" : ")"));
    }
    G::ISelectionSet* GetSelectionSet() override { return nullptr; }
    void SetROI(G::IROI*) override {}
    G::IROI* GetROI() const override { return nullptr; }
    void BuildROI() override {}
    bool InternalDoOperation() override { return finalStatus == G::StatusOk; }
    bool Commit() override { return true; }
    bool Discard() override { return true; }

    G::EOperationStatus finalStatus = G::StatusOk;
    bool reportOnDo = true;
};

class RecordingChain : public RecordingTool<G::IToolsChainExecutor> {
public:
    RecordingChain() : RecordingTool<G::IToolsChainExecutor>("chain") {}
    ~RecordingChain() override
    {
        for (G::IMeshTool* tool : tools)
            delete tool;
    }
    void AddTool(G::IMeshTool* tool) override;
    void RemoveTool(G::IMeshTool* tool) override { tools.remove(tool); }
    std::list<G::IMeshTool*> GetTools() override { return tools; }
    std::list<G::IMeshTool*> tools;
};

class RecordingDecimation : public RecordingTool<G::IDecimationTool> {
public:
    RecordingDecimation() : RecordingTool<G::IDecimationTool>("decimation") {}
    void PreserveTexture(bool keep) override { journal().push_back(std::string("decimation.preserve=") + (keep ? "1" : "0")); }
    bool PreserveTexture() const override { return true; }
    void SetDecimationPercentage(float f) override { journal().push_back("decimation.percentage=" + std::to_string(f)); }
    void KeepEveryFace(bool keep) override { journal().push_back(std::string("decimation.everyface=") + (keep ? "1" : "0")); }
};

class RecordingExport : public RecordingTool<G::IExportTool>, public G::ITransferMapTool {
public:
    RecordingExport() : RecordingTool<G::IExportTool>("export") {}
    void ExportToFile(const std::string& path, const std::string& second) override
    {
        lastPath() = path;
        lastSecondPath() = second;
        journal().push_back("export.file");
    }
    bool NoTextureCoords() const override { return noUv; }
    void NoTextureCoords(bool on) override { journal().push_back(std::string("export.nouv=") + (on ? "1" : "0")); }
    bool ForceYUp() const override { return yUp; }
    void ForceYUp(bool on) override { journal().push_back(std::string("export.yup=") + (on ? "1" : "0")); }
    std::vector<std::string> Losses() const override { return losses; }
    bool DiskFull() const override { return full; }
    // The targets of the last export tool (it is gone once its chain has run).
    static std::string& lastPath()
    {
        static std::string p;
        return p;
    }
    static std::string& lastSecondPath()
    {
        static std::string p;
        return p;
    }
    void SetMapSize(int w, int h) override { journal().push_back("maps.size=" + std::to_string(w) + "x" + std::to_string(h)); }
    void SetPaddingWidth(int) override {}
    void EnableDiffuseColorMap(bool on) override { journal().push_back(std::string("maps.diffuse=") + (on ? "1" : "0")); }
    void EnableNormalMap(bool on) override { journal().push_back(std::string("maps.normal=") + (on ? "1" : "0")); }
    void EnableDisplacementMap(bool on) override { journal().push_back(std::string("maps.displacement=") + (on ? "1" : "0")); }
    void EnableAOMap(bool on) override { journal().push_back(std::string("maps.ao=") + (on ? "1" : "0")); }
    void EnableLuminanceNormMap(bool on) override { journal().push_back(std::string("maps.luminance=") + (on ? "1" : "0")); }
    void SetMaxResolution(bool on) override { journal().push_back(std::string("maps.max=") + (on ? "1" : "0")); }
    void SetProgress(bool) override {}
    bool IsInProgress() const override { return false; }
    double GetProgressMeter() const override { return 0; }

    bool noUv = false, yUp = false, full = false;
    std::vector<std::string> losses;
};

class RecordingRetopo : public RecordingTool<G::IRetopoTool> {
public:
    RecordingRetopo() : RecordingTool<G::IRetopoTool>("retopo") {}
    int MaxSupportedFaceCount() const override { return maximum; }
    void TargetBaseFaceCount(int n) override { journal().push_back("retopo.count=" + std::to_string(n)); }
    int TargetBaseFaceCount() const override { return 0; }
    void TargetFaceUniformity(float u) override { journal().push_back("retopo.uniformity=" + std::to_string(u)); }
    float TargetFaceUniformity() const override { return 0; }
    void OutputFileName(const wchar_t* name) override
    {
        output = name;
        lastOutput() = name;
        journal().push_back("retopo.output");
    }
    static std::wstring& lastOutput()
    {
        static std::wstring o;
        return o;
    }
    const wchar_t* OutputFileName() const override { return output.c_str(); }
    bool LayoutFailed() const override { return layoutFailed; }
    int maximum = 700000;
    bool layoutFailed = false;
    std::wstring output;
};

// The graphics system's tools controller with hooks: a set hook replaces the getter's tool
// (a null answer stands for a tool that cannot be had). DeleteTool is journalled.
class HookedToolsController : public G::ToolsController {
public:
    using G::ToolsController::ToolsController;
    static HookedToolsController* instance;

    std::function<G::IToolsChainExecutor*()> chain;
    std::function<G::IDecimationTool*()> decimation;
    std::function<G::IExportTool*()> exporter;
    std::function<G::IRetopoTool*()> retopo;
    std::function<G::IVideoExportTool*()> keyframe;
    std::function<G::ITool*()> borderInfo;
    std::function<G::IPrintTool*(G::IViewport*)> print;
    // Tools of the canvas's editing commands, asked by getter: "deletion", "smoother",
    // "subdivider", "holefill" (a hole-fill answer must be a fill tool).
    std::function<G::IMeshTool*(const std::string&)> editTool;
    int deleted = 0;
    int deletedNull = 0;

    void clearHooks()
    {
        chain = nullptr;
        decimation = nullptr;
        exporter = nullptr;
        retopo = nullptr;
        keyframe = nullptr;
        borderInfo = nullptr;
        print = nullptr;
        editTool = nullptr;
        deleted = deletedNull = 0;
    }
    void DeleteTool(G::ITool* tool) override
    {
        tool ? ++deleted : ++deletedNull;
        G::ToolsController::DeleteTool(tool);
    }
    G::IToolsChainExecutor* GetToolsChainExecutor(G::IViewport* v, bool commit) override
    {
        if (!chain)
            return G::ToolsController::GetToolsChainExecutor(v, commit);
        G::IToolsChainExecutor* made = chain();
        if (made)
            AddToConnectionQueue(made);
        return made;
    }
    G::IDecimationTool* GetDecimationTool(G::IViewport* v) override
    {
        return decimation ? adopt(decimation()) : G::ToolsController::GetDecimationTool(v);
    }
    G::IExportTool* GetExportTool(G::IViewport* v) override
    {
        return exporter ? adopt(exporter()) : G::ToolsController::GetExportTool(v);
    }
    G::IRetopoTool* GetMeshRetopoTool(G::IViewport* v) override
    {
        return retopo ? adopt(retopo()) : G::ToolsController::GetMeshRetopoTool(v);
    }
    G::IVideoExportTool* GetKeyframeTool(G::IViewport* v) override
    {
        return keyframe ? adopt(keyframe()) : G::ToolsController::GetKeyframeTool(v);
    }
    G::IPrintTool* Get3dPrintTool(G::IViewport* v) override
    {
        return print ? adopt(print(v)) : G::ToolsController::Get3dPrintTool(v);
    }
    G::ITool* GetBorderInfoBuilderTool(G::IViewport* v) override
    {
        return borderInfo ? adopt(borderInfo()) : G::ToolsController::GetBorderInfoBuilderTool(v);
    }
    G::IMeshTool* GetFaceDeletionTool(G::IViewport* v) override
    {
        return editTool ? adopt(editTool("deletion")) : G::ToolsController::GetFaceDeletionTool(v);
    }
    G::IMeshTool* GetSmootherTool(G::IViewport* v) override
    {
        return editTool ? adopt(editTool("smoother")) : G::ToolsController::GetSmootherTool(v);
    }
    G::IMeshTool* GetSubdividerTool(G::IViewport* v) override
    {
        return editTool ? adopt(editTool("subdivider")) : G::ToolsController::GetSubdividerTool(v);
    }
    G::IFillTool* GetTvHoleFillTool(G::IViewport* v) override
    {
        return editTool ? adopt(dynamic_cast<G::IFillTool*>(editTool("holefill"))) : G::ToolsController::GetTvHoleFillTool(v);
    }

private:
    template <class T>
    T* adopt(T* tool)
    {
        if (tool)
            AddToConnectionQueue(tool);
        return tool;
    }
};

inline void RecordingChain::AddTool(G::IMeshTool* tool)
{
    Named* named = dynamic_cast<Named*>(tool);
    journal().push_back("chain.add(" + (named ? named->name : std::string("?")) + ")");
    tools.push_back(tool);
}

// Every signal of the view that a test follows, by name, in order.
class SignalLog : public QObject {
public:
    explicit SignalLog(VK::MeshGraphicsView& view);
    QStringList names;
    QString joined() const { return names.join(QLatin1Char(' ')); }
    void clear() { names.clear(); }
};

// A closed box of twelve triangles in [1, 7]^3 inside an octree world of [0, 8]^3.
inline G::RegionTest::MeshSpec closedBox()
{
    G::RegionTest::MeshSpec spec;
    spec.xyz = {1, 1, 1, 7, 1, 1, 7, 7, 1, 1, 7, 1, 1, 1, 7, 7, 1, 7, 7, 7, 7, 1, 7, 7};
    spec.tris = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4, 1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7};
    return spec;
}

struct CanvasFixture : ::testing::Test {
    G::TGSController* tgs = nullptr;
    HookedToolsController* tools = nullptr;
    std::unique_ptr<VK::MeshGraphicsScene> document;
    std::unique_ptr<VK::MeshGraphicsView> view;
    AutoPtr<KVX::Graphics::ZVMRenderNode> model;
    std::unique_ptr<G::RegionTest::MaterialFactoryScope> materials;

    void SetUp() override
    {
        tgs = GetTGSCtrl(nullptr);
        ASSERT_TRUE(tgs->initialized());
        tools = HookedToolsController::instance;
        ASSERT_NE(tools, nullptr);
        tools->clearHooks();
        journal().clear();
        materials.reset(new G::RegionTest::MaterialFactoryScope);
        document.reset(new VK::MeshGraphicsScene(nullptr));
        view.reset(new VK::MeshGraphicsView(document.get(), nullptr, false));
        view->resize(400, 300);
    }
    void TearDown() override
    {
        view.reset();
        document.reset();
        if (tgs && tgs->mainScene()) {
            tgs->mainScene()->unloadAllModels();
            tgs->mainScene()->syncChanges();
        }
        model = AutoPtr<KVX::Graphics::ZVMRenderNode>();
        if (tools)
            tools->clearHooks();
    }
    // A model of one cell into the main scene, announced to the document as loaded. With its
    // border information ready, the load starts no border build.
    void loadModel(const G::RegionTest::MeshSpec& spec = closedBox(), bool borderInfoReady = true)
    {
        model = AutoPtr<KVX::Graphics::ZVMRenderNode>(new KVX::Graphics::ZVMRenderNode(1));
        model->World(new KVX::Graphics::OctreeWorld(KVX::Objects::SBox3(0, 0, 0, 8, 8, 8), model.get()));
        AutoPtr<KVX::Graphics::ZvmSubRenderNode> cell(
            new KVX::Graphics::ZvmSubRenderNode(Quarvel::Dorimund::Common::ZVUUID(), Zenthor::Objects::OctreeCellAdress()));
        cell->AddLodMesh(G::RegionTest::makeMesh(spec).get(), 15);
        cell->MaterialInst(G::RegionTest::material(L"M").get());
        model->AddChild(cell.get());
        model->GetBorderInfo()->SetInitialized(borderInfoReady);
        tgs->mainScene()->addSceneItem(model.get(), G::Models);
        tgs->mainScene()->syncChanges();
        document->LoadFromResourceManager();
    }
    // Applies queued changes, which delivers the tools controller's reports.
    void sync() { tgs->mainScene()->syncChanges(); }
    // Syncs and processes events until the condition holds.
    bool syncUntil(const std::function<bool()>& condition, int timeoutMs = 20000)
    {
        return uiframe_test::WaitFor(
            [&] {
                sync();
                return condition();
            },
            timeoutMs);
    }
};

// A widget application (if none yet) whose graphics system runs on OpenGL with the hooked
// tools controller; true when the GL core device is the one in use.
inline bool StartOnOpenGL()
{
    static int argc = 1;
    static char name[] = "canvas-gl-test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QApplication(argc, argv);
    G::TGSController::SetToolsControllerFactory([](G::ZvmScene* scene) -> G::IToolsController* {
        HookedToolsController::instance = new HookedToolsController(scene);
        return HookedToolsController::instance;
    });
    G::TGSController* tgs = GetTGSCtrl(nullptr);
    tgs->configController()->VirtualDevice(L"");
    tgs->Initialize();
    return tgs->virtualDevice() && std::string(tgs->virtualDevice()->TypeName()) == "VirtualDeviceGLCore";
}

} // namespace CanvasTest
