// Deleting the selected faces, and force close: a fan cap over every detected hole.
#pragma once

#include "graphics/tools/ZvmSelectionBasedTool.h"
#include "objects/Vector.h"

#include <vector>

namespace Zenthor {
namespace Graphics {

class ZvmFaceDeletionTool : public ZvmSelectionBasedTool<IMeshTool> {
public:
    ZvmFaceDeletionTool(IViewport* viewport, SceneItemType type);
    // Works on a region shared with another tool; no builder.
    ZvmFaceDeletionTool(KVX::Objects::AutoPtr<IZvmROI> region, IViewport* viewport, SceneItemType type);

    void BuildROI() override;
    bool InternalDoOperation() override;

    // The corners of the faces the run removed, in cell coordinates, each once: the faces left
    // with a corner at one of them ring the holes the run made.
    const std::vector<Objects::Vector3<float>>& RemovedCorners() const { return mRemovedCorners; }

private:
    std::vector<Objects::Vector3<float>> mRemovedCorners;
};

class ZvmSelectionSet;
// The faces of the scene's main model within two rings of faces around the positions, as a
// new set that watches no scene; null when no face has a corner at one of them.
ZvmSelectionSet* FacesAtCorners(ZvmScene* scene, const std::vector<Objects::Vector3<float>>& corners);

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
