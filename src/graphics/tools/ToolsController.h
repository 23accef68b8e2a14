// Creates the tools of the graphics system and relays their reports: reports are queued
// on whatever thread ends an operation and delivered to the reactors at the scene's next
// synchronisation.
#pragma once

#include "core/IService.h"
#include "graphics/system/TGSController.h"
#include "graphics/system/Viewport.h"
#include "graphics/system/ZvmScene.h"
#include "graphics/tools/ITool.h"
#include "graphics/tools/ToolsControllerReactor.h"
#include "platform/kvx/Threads.h"

#include <map>
#include <vector>

namespace Zenthor {
namespace Graphics {

class IFillTool;
class IBridgeTool;
class IDefectFixTool;
class IDecimationTool;
class IExtrudeTool;
class ISliceTool;
class IRetopoTool;
class IDiffAnalysisTool;
class IExportTool;
class IPrintTool;
class IVolumeAnalysisTool;
class IVideoExportTool;
class IBrushOperationTool;
class IPointSelectionTool;
class ICircleSelectionTool;
class IWindowSelectionTool;
class IPolygonSelectionTool;
class IDefectSelectionTool;
class ISmartSelectionTool;
class IDefectTool;
class IDebugTool;

// The full tools controller as the canvas and the edit commands see it. Getters of tools
// that are not part of this library yet answer null.
class IToolsControllerTools : public IToolsController, public ZvmNotifier {
public:
    virtual void DeleteTool(ITool* tool) = 0;
    virtual IMeshTool* GetSmootherTool(IViewport*) { return nullptr; }
    virtual IMeshTool* GetSubdividerTool(IViewport*) { return nullptr; }
    virtual IMeshTool* GetFaceDeletionTool(IViewport*) { return nullptr; }
    virtual IMeshTool* GetDebugTool(IViewport*) { return nullptr; }
    virtual IFillTool* GetTvHoleFillTool(IViewport*) { return nullptr; }
    virtual IBridgeTool* GetBridgeTool(IViewport*) { return nullptr; }
    virtual IDecimationTool* GetDecimationTool(IViewport*) { return nullptr; }
    virtual IPrintTool* Get3dPrintTool(IViewport*) { return nullptr; }
    virtual IExtrudeTool* GetExtrudeTool(IViewport*) { return nullptr; }
    virtual ISliceTool* GetSliceTool(IViewport*) { return nullptr; }
    virtual IPointSelectionTool* GetPointSelectionTool(IViewport*, SceneItemType) { return nullptr; }
    virtual ICircleSelectionTool* GetCircleSelectionTool(IViewport*, SceneItemType) { return nullptr; }
    virtual IWindowSelectionTool* GetWindowSelectionTool(IViewport*, SceneItemType) { return nullptr; }
    virtual IPolygonSelectionTool* GetPolygonSelectionTool(IViewport*, SceneItemType) { return nullptr; }
    virtual ICircleSelectionTool* GetWraparoundSelectionTool(IViewport*) { return nullptr; }
    virtual IDefectSelectionTool* GetDefectSelectionTool(IViewport*) { return nullptr; }
    virtual IDefectTool* GetDefectTool(IViewport*) { return nullptr; }
    virtual IDefectFixTool* GetDefectFixTool(IViewport*) { return nullptr; }
    virtual IMeshTool* GetSmoothBoundaryTool(IViewport*) { return nullptr; }
    virtual IMeshTool* GetTvSaveTool(IViewport*) { return nullptr; }
    virtual IMeshTool* GetCGALSaveTool(IViewport*) { return nullptr; }
    virtual IMeshTool* GetCloseMeshTool(IViewport*) { return nullptr; }
    virtual IVolumeAnalysisTool* GetVolumeAnalysisTool(IViewport*) { return nullptr; }
    virtual IRetopoTool* GetMeshRetopoTool(IViewport*) { return nullptr; }
    virtual IToolsChainExecutor* GetToolsChainExecutor(IViewport* viewport, bool commit) = 0;
    virtual IExportTool* GetExportTool(IViewport*) { return nullptr; }
    virtual IVideoExportTool* GetKeyframeTool(IViewport*) { return nullptr; }
    virtual IBrushOperationTool* GetVolumeBrush(IViewport*) { return nullptr; }
    virtual IBrushOperationTool* GetSurfaceBrush(IViewport*) { return nullptr; }
    virtual ISmartSelectionTool* GetSmartSelectionTool(IViewport*) { return nullptr; }
    virtual IDiffAnalysisTool* GetDiffAnalysisTool(IViewport*) { return nullptr; }
    virtual IMeshTool* GetTextureCleanupTool(IViewport*) { return nullptr; }
    virtual IMeshTool* GetBoundedSliceTool(IViewport*) { return nullptr; }
    virtual ITool* GetBorderInfoBuilderTool(IViewport*) { return nullptr; }
    virtual IBrushOperationTool* GetBorderManagerNodeTestTool(IViewport*) { return nullptr; }
    virtual IBrushOperationTool* GetBorderManagerVertexTestTool(IViewport*) { return nullptr; }
    virtual ITool* GetModelOptimizer(IViewport*) { return nullptr; }
};

class ToolsController : public ZvmNotifierImp<IToolsControllerTools, ToolsControllerReactor>,
                        public Core::IService,
                        public ZvmSceneReactor {
public:
    explicit ToolsController(ZvmScene* scene);
    // Disconnects what Terminate would, so a tool outliving the controller calls nothing.
    ~ToolsController() override;

    ZvmSceneReactor* sceneReactor() override { return this; }
    void DeleteTool(ITool* tool) override;
    IToolsChainExecutor* GetToolsChainExecutor(IViewport* viewport, bool commit) override;
    IVolumeAnalysisTool* GetVolumeAnalysisTool(IViewport* viewport) override;
    IFillTool* GetTvHoleFillTool(IViewport* viewport) override;
    IBridgeTool* GetBridgeTool(IViewport* viewport) override;
    IExtrudeTool* GetExtrudeTool(IViewport* viewport) override;
    IMeshTool* GetFaceDeletionTool(IViewport* viewport) override;
    IMeshTool* GetCloseMeshTool(IViewport* viewport) override;
    IMeshTool* GetDebugTool(IViewport* viewport) override;
    ISliceTool* GetSliceTool(IViewport* viewport) override;
    IMeshTool* GetBoundedSliceTool(IViewport* viewport) override;
    ITool* GetBorderInfoBuilderTool(IViewport* viewport) override;
    // The caller owns the defect tool.
    IDefectTool* GetDefectTool(IViewport* viewport) override;
    IPointSelectionTool* GetPointSelectionTool(IViewport* viewport, SceneItemType type) override;
    ICircleSelectionTool* GetCircleSelectionTool(IViewport* viewport, SceneItemType type) override;
    IWindowSelectionTool* GetWindowSelectionTool(IViewport* viewport, SceneItemType type) override;
    IPolygonSelectionTool* GetPolygonSelectionTool(IViewport* viewport, SceneItemType type) override;
    IDefectSelectionTool* GetDefectSelectionTool(IViewport* viewport) override;
    IExportTool* GetExportTool(IViewport* viewport) override;
    IMeshTool* GetTvSaveTool(IViewport* viewport) override;
    IMeshTool* GetCGALSaveTool(IViewport* viewport) override;
    IMeshTool* GetSmootherTool(IViewport* viewport) override;
    IMeshTool* GetSmoothBoundaryTool(IViewport* viewport) override;
    IMeshTool* GetSubdividerTool(IViewport* viewport) override;
    IDecimationTool* GetDecimationTool(IViewport* viewport) override;
    IDefectFixTool* GetDefectFixTool(IViewport* viewport) override;
    ITool* GetModelOptimizer(IViewport* viewport) override;
    IVideoExportTool* GetKeyframeTool(IViewport* viewport) override;
    IPrintTool* Get3dPrintTool(IViewport* viewport) override;
    ICircleSelectionTool* GetWraparoundSelectionTool(IViewport* viewport) override;
    ISmartSelectionTool* GetSmartSelectionTool(IViewport* viewport) override;
    IDiffAnalysisTool* GetDiffAnalysisTool(IViewport* viewport) override;
    IBrushOperationTool* GetBorderManagerNodeTestTool(IViewport* viewport) override;
    IBrushOperationTool* GetBorderManagerVertexTestTool(IViewport* viewport) override;
    IRetopoTool* GetMeshRetopoTool(IViewport* viewport) override;
    // The sculpt brush; it reports nothing.
    IBrushOperationTool* GetSurfaceBrush(IViewport* viewport) override;

    int Initialize() override { return 0; }
    void Terminate() override;
    void DataChangesSynced() override;
    void NotificationHandler(ITool* tool, const ZvmOperationState& state);

    // Connects a tool's reports to this controller (the getters do this for their tools).
    void AddToConnectionQueue(ITool* tool);
    ZvmScene* Scene() const { return mScene; }

private:
    struct _Notifictions {
        ITool* tool;
        ZvmOperationState state;
    };
    void DisconnectTool(ITool* tool);

    ZvmScene* mScene;
    std::map<IConnection*, boost::signals2::connection> mConnections;
    KVX::Objects::Threads::SpinMutex mQueueLock;
    std::vector<_Notifictions> mQueue;
};

} // namespace Graphics
} // namespace Zenthor
