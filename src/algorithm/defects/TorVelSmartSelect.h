// Entry points of smart selection, boundary smoothing and the model self-intersection check.
#pragma once

#include "platform/torvel/GSurface.h"
#include "topology/MeshRegion.h"

#include <boost/shared_ptr.hpp>

#include <set>
#include <vector>

namespace Zenthor {
namespace Objects {
class Model;
}

namespace Algorithm {

class TorVelSmartSelect {
public:
    // Geometry-only smart selection; the refined selection is written back into `selection`.
    // The returned region belongs to the caller.
    static Topology::MeshRegion* findPatch(boost::shared_ptr<qlx::GSurface> surface, std::vector<unsigned int>& selection,
                                           int normalDegrees, int edgeDegrees, int holePasses);
    // Smart selection by geometry and texture hue.
    static Topology::MeshRegion* findPatch(boost::shared_ptr<qlx::GSurface> surface, std::vector<unsigned int>& selection,
                                           std::vector<unsigned int> include, std::vector<unsigned int> exclude,
                                           int colourVariance, int normalDegrees, int edgeDegrees, int holePasses,
                                           float ratioLower, float ratioUpper);
    static Topology::MeshRegion* getGeoEdges(boost::shared_ptr<qlx::GSurface> surface);
    static Topology::MeshRegion* getOpenBoundaries(qlx::VFTriangleMesh& mesh);
};

class TorVel_EdgeLoopSmoother {
public:
    static bool SmoothBoundary(qlx::GSurface* surface, std::vector<std::vector<unsigned int>> loops, float smoothing,
                               float preserveShape, int iterations, int expandLoops, bool useInteriorLoop);
    static bool SmoothBoundary(qlx::GSurface* surface, std::set<unsigned int> faces, float smoothing,
                               float preserveShape, int iterations, int expandLoops, bool useInteriorLoop);
};

class ZVM_SelfIntersectionChecker {
public:
    // Self-intersections are found by the defect identification; this check changes nothing.
    static void SelfIntersectionCheck(Objects::Model* model);
};

} // namespace Algorithm
} // namespace Zenthor
