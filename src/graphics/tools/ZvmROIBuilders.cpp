#include "graphics/tools/ZvmROIBuilders.h"

#include "graphics/tools/ZvmOpenMeshROI.h"
#include "graphics/tools/ZvmPolyhedronROI.h"
#include "graphics/system/Utils/MeshUtils.h"
#include "graphics/tools/ZvmSelectionSet.h"
#include "graphics/tools/ZvmTorvelROI.h"

namespace Zenthor {
namespace Graphics {

namespace {

// Whole cells for empty face lists (reference only with flag), listed faces selected.
template <class Region>
void fillFromSelection(IZvmROI* roi, ISelectionSet* set, bool flag)
{
    auto* region = dynamic_cast<Region*>(roi);
    auto* selection = dynamic_cast<ZvmSelectionSet*>(set);
    if (!region || !selection)
        return;
    for (const auto& entry : selection->Result()) {
        const bool whole = entry.second.empty();
        region->AddNode(entry.first, whole, whole && flag);
        for (int face : entry.second)
            region->SelectFace(entry.first, face);
    }
}

} // namespace

ZvmTorvelROIBuilder::ZvmTorvelROIBuilder(IScene* scene, bool loadTextures) : ZvmROIBuilder(scene)
{
    mROI = new ZvmTorvelROI(scene, loadTextures);
}

void ZvmTorvelROIBuilder::BuildROI(ISelectionSet* set, bool flag) { fillFromSelection<ZvmTorvelROI>(mROI, set, flag); }

ZvmPolyhedronROIBuilder::ZvmPolyhedronROIBuilder(IScene* scene) : ZvmROIBuilder(scene)
{
    mROI = new ZvmPolyhedronROI(scene);
}

void ZvmPolyhedronROIBuilder::BuildROI(ISelectionSet* set, bool flag)
{
    fillFromSelection<ZvmPolyhedronROI>(mROI, set, flag);
}

ZvmOpenMeshROIBuilder::ZvmOpenMeshROIBuilder(IScene* scene) : ZvmROIBuilder(scene)
{
    mROI = new ZvmOpenMeshROI(scene);
}

void ZvmOpenMeshROIBuilder::BuildROI(ISelectionSet* set, bool flag)
{
    auto* region = dynamic_cast<ZvmOpenMeshROI*>(mROI);
    auto* selection = dynamic_cast<ZvmSelectionSet*>(set);
    if (!region || !selection)
        return;
    for (const auto& entry : selection->Result()) {
        const bool whole = entry.second.empty();
        region->AddNode(entry.first, whole, whole && flag);
        if (whole)
            continue;
        ZvmSimpleMesh* mesh = Utils::GetSimpleMesh(entry.first.get(), 15);
        if (!mesh)
            return; // the remaining entries are not added
        const int faces = int(mesh->PrimitiveCount());
        for (int f = 0; f < faces; ++f)
            region->LockFace(entry.first, f, true);
        for (int face : entry.second) {
            region->SelectFace(entry.first, face);
            region->LockFace(entry.first, face, false);
        }
    }
}

} // namespace Graphics
} // namespace Zenthor
