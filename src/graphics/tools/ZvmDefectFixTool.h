// Repairs listed defects on one region in one undo step: island and self-intersection faces
// are deleted first, then holes are filled.
#pragma once

#include "graphics/tools/IEditTools.h"
#include "graphics/tools/ZvmSelectionBasedTool.h"
#include "objects/Defect.h"

#include <memory>

namespace Zenthor {
namespace Graphics {

class ZvmFaceDeletionTool;
class ZvmTvHoleFillTool;

class IDefectFixTool : public virtual IFillTool {
public:
    ~IDefectFixTool() override = default;
    // The set goes to the sub-tool of the defect type; types without one drop it.
    virtual void SetSelectionResult(Objects::EZvmDefectType type, const ISelectionSet* set, bool copy) = 0;
    using IFillTool::SetSelectionResult;
};

class ZvmDefectFixTool : public ZvmSelectionBasedTool<IDefectFixTool> {
public:
    ZvmDefectFixTool(IViewport* viewport, SceneItemType type);
    ~ZvmDefectFixTool() override;

    void SetSelectionResult(Objects::EZvmDefectType type, const ISelectionSet* set, bool copy) override;
    using ZvmSelectionBasedTool<IDefectFixTool>::SetSelectionResult;
    void BuildROI() override {}
    bool InternalDoOperation() override;
    // A region that took no cell has nothing to write back: the run stays a success.
    bool Commit() override;
    void SetFillType(EZvmFillType type) override;
    EZvmFillType GetFillType() const override;

private:
    std::unique_ptr<ZvmFaceDeletionTool> mDeletion;
    std::unique_ptr<ZvmTvHoleFillTool> mFill;
};

} // namespace Graphics
} // namespace Zenthor
