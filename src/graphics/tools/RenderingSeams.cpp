// Hooks from the rendering utilities into the editable regions, and the viewports' selection
// manager, installed when the library loads.
#include "graphics/system/TGSController.h"
#include "graphics/system/Utils/MaterialMerge.h"
#include "graphics/system/Utils/OctreeSplit.h"
#include "graphics/system/ZvmMaterial.h"
#include "graphics/system/ZvmScene.h"
#include "graphics/system/ZvmSubRenderNode.h"
#include "graphics/tools/RegionMaterials.h"
#include "graphics/tools/ZvmOpenMeshROI.h"
#include "graphics/tools/ZvmSliceTool.h"
#include "graphics/tools/ZvmTorvelCommit.h"
#include "graphics/tools/selection/ZvmSelectionManager.h"
#include "graphics/system/Viewport.h"
#include "objects/Model.h"
#include "platform/kvx/devices/ClipPlaneSet.h"
#include "platform/kvx/graphics/ClipPlanePacket.h"
#include "topology/OpenMeshUtility.h"

namespace Zenthor {
namespace Graphics {

using KVX::Objects::AutoPtr;

namespace {

void splitIntoCells(KVX::Graphics::ZVMRenderNode* model, std::vector<Objects::MaterialGroup>& groups)
{
    // A group that fits no cell stays as it came and becomes a new cell of its own.
    Utils::SplitMatGroupsIntoOctreeCells(AutoPtr<KVX::Graphics::ARenderNode>(model), groups);
}

// Off OpenGL the texture is replaced at once; on OpenGL when the scene next synchronises.
void reloadTexture(KVX::Devices::EffectInstance* effect, const std::wstring& path, ZvmScene* scene,
                   KVX::Graphics::ARenderNode* model)
{
    if (!effect)
        return;
    if (!Utils::IsGLDevice() || !scene || !model) {
        Utils::ReloadTexture(effect, path);
        return;
    }
    AutoPtr<ZvmMaterialRealizeChangePacket> packet(new ZvmMaterialRealizeChangePacket(model));
    packet->ReloadTexture(effect, path);
    scene->changeNode(packet.get(), Models);
}

Objects::Model* mergeCells(const std::vector<AutoPtr<KVX::Graphics::ZvmSubRenderNode>>& cells)
{
    AutoPtr<ZvmOpenMeshROI> region(new ZvmOpenMeshROI(nullptr));
    for (const auto& cell : cells)
        if (cell)
            region->AddNode(AZvmROI::NodePtr(cell.get()), false, false);
    Objects::Model* model = region->mMesh ? Topology::OpenMeshUtility::ToModel(region->mMesh) : nullptr;
    region->Clear(true);
    return model;
}

// The slice preview's plane hides normal . p + offset < 0: the renderer keeps (p, 1) . plane >= 0.
// The cell takes it when the scene next applies its changes.
void queueClipPlane(ZvmScene* scene, KVX::Graphics::ARenderNode* cell, const ZvmSliceTool::ClipPlane* plane)
{
    if (!scene || !cell)
        return;
    AutoPtr<KVX::Devices::ClipPlaneSet> planes;
    if (plane && (plane->flags & 1u))
        planes = new KVX::Devices::ClipPlaneSet(
            {KVX::vec4<float>(plane->normal.x, plane->normal.y, plane->normal.z, plane->offset)});
    AutoPtr<KVX::Graphics::ClipPlaneChangePacket> packet(new KVX::Graphics::ClipPlaneChangePacket(cell));
    packet->NewClipPlanes(planes.get());
    scene->changeNode(packet.get(), Models);
}

const bool kSeamsSet = [] {
    ZvmSliceTool::SetClipPlaneQueue(queueClipPlane);
    TorvelCommit::SetCellSplitter(splitIntoCells);
    RegionMaterials::SetTextureReloader(reloadTexture);
    Utils::SetMaterialMerger(mergeCells);
    Viewport::SetSelectionManagerFactory([](IRenderSettingController* render, TGSController* controller) -> ISelectionManager* {
        return new ZvmSelectionManager(render, controller);
    });
    return true;
}();

} // namespace

} // namespace Graphics
} // namespace Zenthor
