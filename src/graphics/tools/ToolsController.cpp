#include "graphics/tools/ToolsController.h"

#include "graphics/tools/ZvmToolsChainExecutor.h"
#include "graphics/tools/ZvmVolumeAnalysisTool.h"
#include "graphics/tools/selection/ZvmAreaSelectionTools.h"
#include "graphics/tools/selection/ZvmDefectSelectionTool.h"
#include "graphics/tools/selection/ZvmPointSelectionTool.h"
#include "graphics/tools/selection/ZvmBrushSelectionTool.h"
#include "graphics/tools/selection/ZvmSmartSelectionTool.h"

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
