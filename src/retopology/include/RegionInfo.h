#pragma once
// Process-wide record through which stages leave points of interest for inspection.
#include "platform/kxgeom/kxContainers.h"
#include "platform/kxgeom/kxLinear.h"

class RegionInfo {
public:
    static RegionInfo* getRegionInfo();
    // Both points to the largest finite float, no points.
    void reset();

    kxLinear::Point m_problematicPoint;
    kxLinear::Point m_endPoint;
    kx::vector<kxLinear::Point> m_points;

private:
    RegionInfo() { reset(); }
};
