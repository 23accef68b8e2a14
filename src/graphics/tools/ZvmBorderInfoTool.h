// Builds the border information of the main model when it has none, and keeps a table up to
// date for changed cells.
#pragma once

#include "common/ZVUUID.h"
#include "graphics/tools/ZvmTool_Imp.h"

#include <set>
#include <vector>

namespace Zenthor {
namespace Graphics {

class ZvmBorderInfoTool : public ZvmTool_Imp<ITool> {
public:
    explicit ZvmBorderInfoTool(IViewport* viewport);

    void BuildROI() override {}
    bool InternalDoOperation() override;
    bool Commit() override { return true; }
    void SetSelectionResult(const ISelectionSet*, bool) override {}

    static bool BuildBorderInfo(const std::vector<KVX::Objects::AutoPtr<KVX::Graphics::ZvmSubRenderNode>>& cells,
                                KVX::Graphics::ZVMRenderNode* model);
    static bool UpdateBorderInfo(const std::set<Quarvel::Dorimund::Common::ZVUUID>& changedCells,
                                 KVX::Graphics::ZVMRenderNode* model);
};

} // namespace Graphics
} // namespace Zenthor
