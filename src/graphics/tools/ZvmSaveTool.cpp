#include "graphics/tools/ZvmSaveTool.h"

#include "graphics/tools/ZvmROIBuilders.h"
#include "graphics/tools/ZvmTorvelROI.h"

namespace Zenthor {
namespace Graphics {

ZvmSaveTool::ZvmSaveTool(ETopologyType kind, IViewport* viewport, SceneItemType type)
    : ZvmModelBasedTool<IMeshTool>(viewport, type, false, true),
      mPath(kind == TopologyCGAL ? "CGAL.ply" : "Tv.obj"), mKind(kind)
{
    IScene* scene = viewport ? viewport->getScene() : nullptr;
    if (kind == TopologyCGAL)
        mROIBuilder.reset(new ZvmPolyhedronROIBuilder(scene));
    else
        mROIBuilder.reset(new ZvmTorvelROIBuilder(scene, false));
}

ZvmSaveTool::~ZvmSaveTool() = default;

void ZvmSaveTool::BuildROI()
{
    // A cleared SDK region has no surface left to load cells into: a second run needs a new one.
    if (auto* region = dynamic_cast<ZvmTorvelROI*>(mROI.get()))
        if (!region->GetMesh())
            region->Init();
    ZvmModelBasedTool<IMeshTool>::BuildROI();
}

bool ZvmSaveTool::InternalDoOperation()
{
    if (!mROI)
        return false;
    // The write's own result is the run's result.
    const bool written = mROI->Save(mPath.c_str());
    mROI->SetDirty(true);
    return written;
}

bool ZvmSaveTool::Commit()
{
    if (mROI)
        mROI->Clear(true);
    return true;
}

} // namespace Graphics
} // namespace Zenthor
