// Diagnostic tool: builds a region of the whole model in one of two mesh kernels and writes
// the region, as that kernel holds it, to a file.
#pragma once

#include "graphics/tools/ZvmTool_Imp.h"

#include <string>

namespace Zenthor {
namespace Graphics {

// 1 selects the CGAL polyhedron kernel; every other value the mesh SDK's kernel.
enum ETopologyType { TopologyTorvel = 0, TopologyCGAL = 1 };

class ZvmSaveTool : public ZvmModelBasedTool<IMeshTool> {
public:
    ZvmSaveTool(ETopologyType kind, IViewport* viewport, SceneItemType type);
    ~ZvmSaveTool() override;

    void BuildROI() override;
    bool InternalDoOperation() override;
    bool Commit() override;

    ETopologyType topologyType() const { return mKind; }
    std::string path() const { return mPath; }
    void path(const std::string& path) { mPath = path; }

private:
    std::string mPath;
    ETopologyType mKind;
};

} // namespace Graphics
} // namespace Zenthor
