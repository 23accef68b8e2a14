// Angle thresholds and face region shared by the selection algorithms, sharp-edge marking and
// open-boundary extraction over the SDK triangle mesh.
#pragma once

#include "platform/torvel/GSurface.h"
#include "topology/MeshRegion.h"

#include <boost/shared_ptr.hpp>

namespace Zenthor {
namespace Algorithm {

class RegionDetector {
public:
    RegionDetector(double edgeThreshold, double normalThreshold)
        : geomEdgeThreshold(edgeThreshold), geomNormalThreshold(normalThreshold)
    {
    }

    void setGeomNormalThreshold(int degrees);
    void setGeomEdgeThreshold(int degrees);
    double getGeomNormalThreshold() const { return geomNormalThreshold; }
    double getGeomEdgeThreshold() const { return geomEdgeThreshold; }
    Topology::MeshRegion* getRegion() const { return region; }
    void setRegion(Topology::MeshRegion* r) { region = r; }

    // Flags (bit 18) the faces reached across an edge whose normal turns by more than the edge
    // threshold; `bit` is the visited mark, reserved and cleared by the caller.
    void GetGeometricEdges(qlx::VFTriangleMesh& mesh, unsigned int bit);
    // Adds to the region the faces around the first corner of each region face.
    void GrowRegionByOneRing(qlx::VFTriangleMesh& mesh);

protected:
    double geomEdgeThreshold;
    double geomNormalThreshold;
    Topology::MeshRegion* region = nullptr;
};

class SmartSelector : public RegionDetector {
public:
    SmartSelector() : RegionDetector(0.3, 0.05) {}

    // Marks sharp edges on a private copy of the surface's mesh; returns null.
    Topology::MeshRegion* extractEdges(boost::shared_ptr<qlx::GSurface> surface);
    // New region (owned by the caller) of every face touching a boundary vertex; flags them.
    Topology::MeshRegion* extractOpenBoundaries(qlx::VFTriangleMesh& mesh);
};

} // namespace Algorithm
} // namespace Zenthor
