#include "graphics/tools/ZvmFaceDeletionTool.h"

#include "graphics/objects/ZvmSimpleMesh.h"
#include "graphics/system/ZvmSubRenderNode.h"
#include "graphics/system/Utils/MeshUtils.h"
#include "graphics/tools/DefectManager.h"
#include "graphics/tools/RegionCellMesh.h"
#include "graphics/tools/RegionMaterials.h"
#include "graphics/tools/ZvmROIBuilders.h"
#include "graphics/tools/ZvmSelectionSet.h"
#include "graphics/tools/ZvmTorvelROI.h"
#include "objects/RawMaterial.h"
#include "objects/RawMesh.h"
#include "topology/TorVelUtility.h"

#include <array>
#include <set>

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

namespace {

typedef std::array<float, 3> Corner;

// Calls visit(node, face, corners) for the faces of a cell's full mesh (all of them for a
// null list); false when the mesh cannot be read.
template <class Visit>
bool VisitFaces(KVX::Graphics::ARenderNode* node, const ZvmFaceIndexList* faces, Visit visit)
{
    AutoPtr<ZvmSimpleMesh> mesh = Utils::GetSimpleMesh(node, 15);
    if (!mesh || !mesh->VertexBuffer() || !mesh->IndexBuffer())
        return false;
    RegionDetail::VertexRead vertices(mesh->VertexBuffer());
    RegionDetail::IndexRead indices(mesh->IndexBuffer());
    if (!vertices.Locked() || !indices.Locked())
        return false;
    const std::uint32_t faceCount = indices.count / 3;
    auto one = [&](std::uint32_t f) {
        if (f >= faceCount)
            return;
        Corner corners[3];
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t v = indices[3 * f + k];
            if (v >= vertices.count)
                return;
            const float* p = vertices.At(v);
            corners[k] = {p[0], p[1], p[2]};
        }
        visit(int(f), corners);
    };
    if (faces && !faces->empty())
        for (unsigned f : *faces)
            one(std::uint32_t(f));
    else
        for (std::uint32_t f = 0; f < faceCount; ++f)
            one(f);
    return true;
}

} // namespace

ZvmSelectionSet* FacesAtCorners(ZvmScene* scene, const std::vector<Objects::Vector3<float>>& corners)
{
    AutoPtr<KVX::Graphics::ZVMRenderNode> model = scene ? scene->getMainModelInternal() : nullptr;
    if (!model || corners.empty())
        return nullptr;
    std::set<Corner> wanted;
    for (const auto& c : corners)
        wanted.insert({c.x, c.y, c.z});
    std::vector<AutoPtr<KVX::Graphics::ZvmSubRenderNode>> nodes;
    model->GetSubRenderNodes(nodes);
    // Two rings: the fill first drops selected faces that hang at a single vertex (a rim cut
    // along a jagged line has them), and the faces behind those must be selected too.
    std::set<Corner> ring;
    for (const auto& node : nodes)
        VisitFaces(node.get(), nullptr, [&](int, const Corner* c) {
            if (wanted.count(c[0]) || wanted.count(c[1]) || wanted.count(c[2]))
                ring.insert(c, c + 3);
        });
    // A set that watches no scene: a tool that owns it may delete it while the scene notifies.
    std::unique_ptr<ZvmSelectionSet> set(new ZvmSelectionSet(nullptr));
    for (const auto& node : nodes)
        VisitFaces(node.get(), nullptr, [&](int face, const Corner* c) {
            if (ring.count(c[0]) || ring.count(c[1]) || ring.count(c[2]))
                set->AppendNodeFace(node.get(), face);
        });
    return set->TriangleCount() > 0 ? set.release() : nullptr;
}

bool ZvmFaceDeletionTool::InternalDoOperation()
{
    auto* region = dynamic_cast<ZvmTorvelROI*>(mROI.get());
    if (!region)
        return false;
    boost::shared_ptr<qlx::GSurface> surface = region->GetMesh();
    if (!surface)
        return false;
    mRemovedCorners.clear();
    if (auto* selection = dynamic_cast<ZvmSelectionSet*>(mSelectionSet)) {
        std::set<Corner> removed;
        for (const auto& entry : selection->Result())
            VisitFaces(entry.first.get(), &entry.second, [&](int, const Corner* c) { removed.insert(c, c + 3); });
        for (const Corner& c : removed)
            mRemovedCorners.push_back(Objects::Vector3<float>(c[0], c[1], c[2]));
    }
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
