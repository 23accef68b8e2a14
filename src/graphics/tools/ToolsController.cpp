#include "graphics/tools/ToolsController.h"
#include "graphics/tools/ZvmDefectTool.h"

#include "graphics/tools/ZvmBorderInfoTool.h"
#include "graphics/tools/ZvmBoundedSliceTool.h"
#include "graphics/tools/ZvmBridgeTool.h"
#include "graphics/tools/ZvmDebugTool.h"
#include "graphics/tools/ZvmDecimationTool.h"
#include "graphics/tools/ZvmDefectFixTool.h"
#include "graphics/tools/ZvmExtrudeTool.h"
#include "graphics/tools/ZvmFaceDeletionTool.h"
#include "graphics/tools/ZvmModelOptimizer.h"
#include "graphics/tools/ZvmSliceTool.h"
#include "graphics/tools/ZvmExportTool.h"
#include "graphics/tools/ZvmSaveTool.h"
#include "graphics/tools/ZvmSmoothingTools.h"
#include "graphics/tools/ZvmToolsChainExecutor.h"
#include "graphics/tools/ZvmTvHoleFillTool.h"
#include "graphics/tools/Zvm3dPrintTool.h"
#include "graphics/tools/ZvmSeqKeyframeTool.h"
#include "graphics/tools/ZvmVolumeAnalysisTool.h"
#include "graphics/tools/selection/ZvmAreaSelectionTools.h"
#include "graphics/tools/selection/ZvmDefectSelectionTool.h"
#include "graphics/tools/selection/ZvmPointSelectionTool.h"
#include "graphics/tools/selection/ZvmBrushSelectionTool.h"
#include "graphics/tools/selection/ZvmSmartSelectionTool.h"
#include "graphics/tools/ZvmDiffAnalysisTool.h"
#include "graphics/tools/ZvmBorderManagerTestTools.h"
#include "graphics/tools/ZvmRetopoTool.h"
#include "graphics/tools/ZvmSurfaceBrushTool.h"

#include <mutex>

namespace Zenthor {
namespace Graphics {

namespace {
// The graphics system makes its tools controller through this factory.
const bool kFactorySet = [] {
    TGSController::SetToolsControllerFactory([](ZvmScene* scene) -> IToolsController* {
        return new ToolsController(scene);
    });
    return true;
}();
} // namespace

ToolsController::ToolsController(ZvmScene* scene) : mScene(scene) { (void)kFactorySet; }

ToolsController::~ToolsController() { Terminate(); }

void ToolsController::Terminate()
{
    for (auto& entry : mConnections)
        entry.second.disconnect();
    mConnections.clear();
}

void ToolsController::AddToConnectionQueue(ITool* tool)
{
    auto* connection = dynamic_cast<IConnection*>(tool);
    if (!connection)
        return;
    boost::signals2::connection handle = connection->Connect(
        [this](ITool* reporter, const ZvmOperationState& state) { NotificationHandler(reporter, state); });
    DisconnectTool(tool);
    mConnections[connection] = handle;
}

void ToolsController::DisconnectTool(ITool* tool)
{
    if (!tool)
        return;
    if (auto* chain = dynamic_cast<IToolsChainExecutor*>(tool)) {
        for (IMeshTool* member : chain->GetTools())
            DisconnectTool(member);
    }
    auto* connection = dynamic_cast<IConnection*>(tool);
    if (!connection)
        return;
    auto it = mConnections.find(connection);
    if (it == mConnections.end())
        return;
    it->second.disconnect();
    mConnections.erase(it);
}

void ToolsController::DeleteTool(ITool* tool)
{
    if (!tool)
        return;
    DisconnectTool(tool);
    delete tool;
}

IToolsChainExecutor* ToolsController::GetToolsChainExecutor(IViewport* viewport, bool commit)
{
    auto* chain = new ZvmToolsChainExecutor(viewport, Models, commit);
    AddToConnectionQueue(chain);
    return chain;
}

// Selection tools report nothing: they are not connected.
IPointSelectionTool* ToolsController::GetPointSelectionTool(IViewport* viewport, SceneItemType type)
{
    return new ZvmPointSelectionTool(viewport, type);
}

ICircleSelectionTool* ToolsController::GetCircleSelectionTool(IViewport* viewport, SceneItemType type)
{
    return new ZvmCircleSelectionTool(viewport, type);
}

IWindowSelectionTool* ToolsController::GetWindowSelectionTool(IViewport* viewport, SceneItemType type)
{
    return new ZvmWindowSelectionTool(viewport, type);
}

IPolygonSelectionTool* ToolsController::GetPolygonSelectionTool(IViewport* viewport, SceneItemType type)
{
    return new ZvmPolygonSelectionTool(viewport, type);
}

IDefectSelectionTool* ToolsController::GetDefectSelectionTool(IViewport* viewport)
{
    return new ZvmDefectSelectionTool(viewport, Models);
}

IVolumeAnalysisTool* ToolsController::GetVolumeAnalysisTool(IViewport* viewport)
{
    auto* tool = new ZvmVolumeAnalysisTool(viewport, Models);
    AddToConnectionQueue(tool);
    return tool;
}

namespace {
// A new tool of type T for the viewport, reporting to the controller; null without a viewport.
template <class T, class... Args>
T* connected(ToolsController* controller, IViewport* viewport, Args... args)
{
    if (!viewport)
        return nullptr;
    T* tool = new T(viewport, args...);
    controller->AddToConnectionQueue(tool);
    return tool;
}
} // namespace

IFillTool* ToolsController::GetTvHoleFillTool(IViewport* viewport) { return connected<ZvmTvHoleFillTool>(this, viewport, Models); }
IBridgeTool* ToolsController::GetBridgeTool(IViewport* viewport) { return connected<ZvmBridgeTool>(this, viewport, Models); }
IExtrudeTool* ToolsController::GetExtrudeTool(IViewport* viewport) { return connected<ZvmExtrudeTool>(this, viewport, Models); }
IMeshTool* ToolsController::GetFaceDeletionTool(IViewport* viewport)
{
    return connected<ZvmFaceDeletionTool>(this, viewport, Models);
}
IMeshTool* ToolsController::GetCloseMeshTool(IViewport* viewport) { return connected<ZvmCloseMeshTool>(this, viewport, Models); }
IMeshTool* ToolsController::GetDebugTool(IViewport* viewport) { return connected<ZvmDebugTool>(this, viewport, Models); }
ISliceTool* ToolsController::GetSliceTool(IViewport* viewport) { return connected<ZvmSliceTool>(this, viewport, Models); }
IMeshTool* ToolsController::GetBoundedSliceTool(IViewport* viewport)
{
    return connected<ZvmBoundedSliceTool>(this, viewport, Models);
}
ITool* ToolsController::GetBorderInfoBuilderTool(IViewport* viewport) { return connected<ZvmBorderInfoTool>(this, viewport); }
IExportTool* ToolsController::GetExportTool(IViewport* viewport)
{
    auto* tool = new ZvmExportTool(viewport, Models);
    AddToConnectionQueue(tool);
    return tool;
}

IVideoExportTool* ToolsController::GetKeyframeTool(IViewport* viewport)
{
    if (!viewport)
        return nullptr;
    auto* tool = new ZvmSeqKeyframeTool(viewport);
    AddToConnectionQueue(tool);
    return tool;
}

IMeshTool* ToolsController::GetTvSaveTool(IViewport* viewport)
{
    auto* tool = new ZvmSaveTool(TopologyTorvel, viewport, Models);
    AddToConnectionQueue(tool);
    return tool;
}

IPrintTool* ToolsController::Get3dPrintTool(IViewport* viewport)
{
    auto* tool = new Zvm3dPrintTool(viewport, Models);
    AddToConnectionQueue(tool);
    return tool;
}

IMeshTool* ToolsController::GetCGALSaveTool(IViewport* viewport)
{
    auto* tool = new ZvmSaveTool(TopologyCGAL, viewport, Models);
    AddToConnectionQueue(tool);
    return tool;
}
IDefectTool* ToolsController::GetDefectTool(IViewport* viewport) { return new ZvmDefectTool(viewport, Models); }
IMeshTool* ToolsController::GetSmootherTool(IViewport* viewport) { return connected<ZvmSmootherTool>(this, viewport, Models); }
IMeshTool* ToolsController::GetSmoothBoundaryTool(IViewport* viewport)
{
    return connected<ZvmSmoothBoundaryTool>(this, viewport, Models);
}
IMeshTool* ToolsController::GetSubdividerTool(IViewport* viewport) { return connected<ZvmSubdividerTool>(this, viewport, Models); }
IDecimationTool* ToolsController::GetDecimationTool(IViewport* viewport)
{
    return connected<ZvmDecimationTool>(this, viewport, Models);
}
IDefectFixTool* ToolsController::GetDefectFixTool(IViewport* viewport)
{
    return connected<ZvmDefectFixTool>(this, viewport, Models);
}
ITool* ToolsController::GetModelOptimizer(IViewport* viewport) { return connected<ZvmModelOptimizer>(this, viewport, Models); }

ICircleSelectionTool* ToolsController::GetWraparoundSelectionTool(IViewport* viewport)
{
    // The brush over the half-edge region, not the wrap-around face tool; it reports nothing.
    return new ZvmBrushSelectionTool(viewport, Models);
}

ISmartSelectionTool* ToolsController::GetSmartSelectionTool(IViewport* viewport)
{
    auto* tool = new ZvmSmartSelectionTool(viewport, Models);
    AddToConnectionQueue(tool);
    return tool;
}

IDiffAnalysisTool* ToolsController::GetDiffAnalysisTool(IViewport* viewport)
{
    auto* tool = new ZvmDiffAnalysisTool(viewport, Models);
    AddToConnectionQueue(tool);
    return tool;
}

IBrushOperationTool* ToolsController::GetBorderManagerNodeTestTool(IViewport* viewport)
{
    return connected<ZvmConnectivityNodeTestTool>(this, viewport, Models);
}

IBrushOperationTool* ToolsController::GetBorderManagerVertexTestTool(IViewport* viewport)
{
    return connected<ZvmConnectivityVertexTestTool>(this, viewport, Models);
}

IRetopoTool* ToolsController::GetMeshRetopoTool(IViewport* viewport) { return connected<ZvmRetopoTool>(this, viewport, Models); }

IBrushOperationTool* ToolsController::GetSurfaceBrush(IViewport* viewport) { return new ZvmSurfaceBrushTool(viewport); }

void ToolsController::NotificationHandler(ITool* tool, const ZvmOperationState& state)
{
    std::lock_guard<KVX::Objects::Threads::SpinMutex> lock(mQueueLock);
    mQueue.push_back({tool, state});
}

void ToolsController::DataChangesSynced()
{
    std::vector<_Notifictions> reports;
    {
        std::lock_guard<KVX::Objects::Threads::SpinMutex> lock(mQueueLock);
        reports.swap(mQueue);
    }
    for (const _Notifictions& report : reports)
        Emit([&report](ToolsControllerReactor* r) { r->OperationStateChanged(report.tool, report.state); });
}

} // namespace Graphics
} // namespace Zenthor
