// Deleting the selected faces, and force close: a fan cap over every detected hole.
#pragma once

#include "graphics/tools/ZvmSelectionBasedTool.h"

namespace Zenthor {
namespace Graphics {

class ZvmFaceDeletionTool : public ZvmSelectionBasedTool<IMeshTool> {
public:
    ZvmFaceDeletionTool(IViewport* viewport, SceneItemType type);
    // Works on a region shared with another tool; no builder.
    ZvmFaceDeletionTool(KVX::Objects::AutoPtr<IZvmROI> region, IViewport* viewport, SceneItemType type);

    void BuildROI() override;
    bool InternalDoOperation() override;
};

class ZvmCloseMeshTool : public ZvmTool_Imp<IMeshTool> {
public:
    static const wchar_t* const MaterialName;

    ZvmCloseMeshTool(IViewport* viewport, SceneItemType type);

    void SetSelectionResult(const ISelectionSet*, bool) override {}
    ISelectionSet* GetSelectionSet() override { return nullptr; }
    void BuildROI() override {}
    bool InternalDoOperation() override;
};

} // namespace Graphics
} // namespace Zenthor
