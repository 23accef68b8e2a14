#include "graphics/tools/ZvmFaceDeletionTool.h"

#include "graphics/objects/ZvmSimpleMesh.h"
#include "graphics/system/ZvmSubRenderNode.h"
#include "graphics/tools/DefectManager.h"
#include "graphics/tools/RegionMaterials.h"
#include "graphics/tools/ZvmROIBuilders.h"
#include "graphics/tools/ZvmTorvelROI.h"
#include "objects/RawMaterial.h"
#include "objects/RawMesh.h"
#include "topology/TorVelUtility.h"

namespace Zenthor {
namespace Graphics {

using KVX::Objects::AutoPtr;

ZvmFaceDeletionTool::ZvmFaceDeletionTool(IViewport* viewport, SceneItemType type)
    : ZvmSelectionBasedTool<IMeshTool>(viewport, type, true, true)
{
    if (!IsRollingROI())
        mROIBuilder.reset(new ZvmTorvelROIBuilder(viewport->getScene(), false));
}

ZvmFaceDeletionTool::ZvmFaceDeletionTool(AutoPtr<IZvmROI> region, IViewport* viewport, SceneItemType type)
    : ZvmSelectionBasedTool<IMeshTool>(viewport, type, true, true)
{
    if (!IsRollingROI())
        mROI = region;
}

void ZvmFaceDeletionTool::BuildROI()
{
    if (!mROI)
        return;
    if (IsRollingROI()) {
        GetZvmModelCache();
        if (!mROI)
            return;
    }
    // Whole nodes enter as references: the commit removes them without loading their faces.
    if (mROIBuilder)
        mROIBuilder->Build(mSelectionSet, true);
}

bool ZvmFaceDeletionTool::InternalDoOperation()
{
    auto* region = dynamic_cast<ZvmTorvelROI*>(mROI.get());
    if (!region)
        return false;
    boost::shared_ptr<qlx::GSurface> surface = region->GetMesh();
    if (!surface)
        return false;
    Topology::TorVelUtility::RemoveFacesWithFlag(surface, ZvmTorvelROI::SelectedBit);
    region->SetDirty(true);
    return true;
}

const wchar_t* const ZvmCloseMeshTool::MaterialName = L"defaultmat-forceclosemesh";

ZvmCloseMeshTool::ZvmCloseMeshTool(IViewport* viewport, SceneItemType type) : ZvmTool_Imp<IMeshTool>(viewport, type, true, true)
{
}

bool ZvmCloseMeshTool::InternalDoOperation()
{
    auto* defects = mScene ? dynamic_cast<DefectManager*>(mScene->defectManager()) : nullptr;
    if (!defects || defects->state() != 1)
        return false;
    AutoPtr<KVX::Graphics::ZVMRenderNode> model = mScene->getMainModelInternal();
    if (!model)
        return false;
    AutoPtr<KVX::Graphics::ZvmGroupChangePacket> packet(new KVX::Graphics::ZvmGroupChangePacket(model.get()));
    packet->SetFlags(KVX::Graphics::CF_ChildrenToAdd);
    const Objects::DefectPtrList holes = defects->findDefects(Objects::ZvmDefectHole);
    Objects::RawMaterial raw;
    raw.materialName(MaterialName);
    AutoPtr<KVX::Devices::EffectInstance> effect = RegionMaterials::FromRawMaterial(raw, true);
    std::vector<unsigned> ids;
    for (const Objects::Defect* hole : holes) {
        if (!hole)
            continue;
        ids.push_back(hole->id);
        const std::size_t n = hole->points.size();
        if (n == 0)
            continue;
        Objects::Vector3<float> centre(0, 0, 0);
        for (std::size_t i = 0; i < n; ++i)
            centre = centre + hole->points[i];
        centre = Objects::Vector3<float>(centre.x / float(n), centre.y / float(n), centre.z / float(n));
        Objects::RawMesh mesh(Objects::MeshIndexType32);
        mesh.pushBackPosition(centre);
        for (std::size_t i = 0; i < n; ++i)
            mesh.pushBackPosition(hole->points[i]);
        for (unsigned i = 2; i <= n; ++i) {
            mesh.pushBackIndex(0u);
            mesh.pushBackIndex(i - 1);
            mesh.pushBackIndex(i);
        }
        mesh.pushBackIndex(0u);
        mesh.pushBackIndex(unsigned(n));
        mesh.pushBackIndex(1u);
        // The display mesh carries normals.
        mesh.calculate_normals();
        AutoPtr<ZvmSimpleMesh> display = ZvmSimpleMesh::fromRawMesh(&mesh);
        if (!display)
            continue;
        AutoPtr<KVX::Graphics::ZvmSubRenderNode> node(new KVX::Graphics::ZvmSubRenderNode);
        node->AddLodMesh(display.get(), 15);
        // Drawn with its material, as loaded cells are.
        node->EffectInst(effect.get());
        node->MaterialInst(effect.get());
        node->MaterialName(MaterialName);
        packet->ChildToAdd(node.get());
    }
    for (unsigned id : ids)
        defects->removeDefect(id);
    mScene->changeNode(packet.get(), Models);
    return true;
}

} // namespace Graphics
} // namespace Zenthor
