// Surface change record of the brush tools: the region triangles whose corners moved. A pure
// message: the region reads the list when it handles the change.
#pragma once

#include "platform/torvel/SurfaceChange.h"

#include <vector>

namespace Zenthor {
namespace Graphics {

class ZvmFaceChange : public qlx::ISurfaceChangeRecord {
public:
    unsigned long EstimateMemoryUsage() const override { return 0; }
    void ApplyToSurface(qlx::GSurface*, bool) override {}
    void EstimateDeltaInfo(void*) const override {}

    std::vector<unsigned int> mTriangles;
};

} // namespace Graphics
} // namespace Zenthor
