// Turns mesh defects into a face selection of their own, and grows it by rings of faces
// touching it at a vertex. Picks nothing on the screen.
#pragma once

#include "graphics/tools/ZvmSelectionSet.h"
#include "graphics/tools/selection/ZvmSelectionToolImp.h"

#include <memory>

namespace Zenthor {
namespace Graphics {

class ZvmTorvelROIBuilder;

class ZvmDefectSelectionTool : public ZvmSelectionToolImp<IDefectSelectionTool> {
public:
    ZvmDefectSelectionTool(IViewport* viewport, SceneItemType type);
    ~ZvmDefectSelectionTool() override;

    const ISelectionSet* GetSelectionSet() const override { return &mSet; }
    // Replaces the set by the defect's faces; true when it holds any.
    bool DoSelection(const Objects::Defect& defect) override;
    // Replaces the set by the faces of every defect of the list (nulls skipped).
    bool DoSelection(const Objects::DefectPtrList& defects) override;
    // Grows the set by that many rings; true when it grew.
    bool ExpandSelection(int rings) override;
    KVX::Devices::ISelectionRegion* CreateSelectRegion(float, float) override { return nullptr; }

    ZvmSelectionSet& SelectionSet() { return mSet; }

private:
    void addFaces(const Objects::Defect& defect);

    ZvmSelectionSet mSet;
    std::unique_ptr<ZvmTorvelROIBuilder> mBuilder;
    KVX::Objects::AutoPtr<IZvmROI> mRegion; // the builder's region, which it never releases
};

} // namespace Graphics
} // namespace Zenthor
