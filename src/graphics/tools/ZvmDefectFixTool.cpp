#include "graphics/tools/ZvmDefectFixTool.h"

#include "graphics/tools/ZvmFaceDeletionTool.h"
#include "graphics/tools/ZvmTorvelROI.h"
#include "graphics/tools/ZvmTvHoleFillTool.h"

namespace Zenthor {
namespace Graphics {

ZvmDefectFixTool::ZvmDefectFixTool(IViewport* viewport, SceneItemType type)
    : ZvmSelectionBasedTool<IDefectFixTool>(viewport, type, true, true)
{
    mROI = KVX::Objects::AutoPtr<IZvmROI>(new ZvmTorvelROI(viewport->getScene(), true));
    mDeletion.reset(new ZvmFaceDeletionTool(mROI, viewport, type));
    mFill.reset(new ZvmTvHoleFillTool(mROI, viewport, type));
}

ZvmDefectFixTool::~ZvmDefectFixTool()
{
    mFill.reset();
    mDeletion.reset();
}

void ZvmDefectFixTool::SetSelectionResult(Objects::EZvmDefectType type, const ISelectionSet* set, bool copy)
{
    switch (unsigned(type)) {
    case 2:
        mFill->SetSelectionResult(set, copy);
        break;
    case 8:
    case 32:
        mDeletion->SetSelectionResult(set, copy);
        break;
    default:
        break;
    }
}

bool ZvmDefectFixTool::InternalDoOperation()
{
    mDeletion->BuildROIWithCells();
    const bool deleted = mDeletion->InternalDoOperation();
    mFill->BuildROIWithCells();
    const bool filled = mFill->InternalDoOperation();
    return deleted || filled;
}

bool ZvmDefectFixTool::Commit()
{
    if (mROI && mROI->RefNodes().empty()) {
        mROI->Clear(true);
        return true;
    }
    return ZvmSelectionBasedTool<IDefectFixTool>::Commit();
}

void ZvmDefectFixTool::SetFillType(EZvmFillType type) { mFill->SetFillType(type); }
EZvmFillType ZvmDefectFixTool::GetFillType() const { return mFill->GetFillType(); }

} // namespace Graphics
} // namespace Zenthor
