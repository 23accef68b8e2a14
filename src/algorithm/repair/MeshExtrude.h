#pragma once
// Extrudes a closed boundary loop of an SDK surface towards a plane: rings of new vertices,
// triangle strips between them and an optional cap.

#include "objects/Plane3.h"
#include "objects/Vector.h"

#include <boost/shared_ptr.hpp>

#include <vector>

namespace Zenthor
{
namespace Topology
{
class ZvmTvSurface;
}

namespace Algorithm
{

enum EMeshExtrudeEndType
{
    eExtrudeEndFlat = 0,
    eExtrudeEndOffset = 1
};

class MeshExtrude
{
public:
    using Ring = std::vector<Objects::Vector3<float>>;

    // Most rings one extrusion makes, whatever the distance and edge lengths.
    static const int MaxRings = 1000;

    static bool extrudeBoundaryLoop(boost::shared_ptr<Topology::ZvmTvSurface> surface, const std::vector<unsigned>& loop,
                                    const Objects::Plane3<float>& plane, EMeshExtrudeEndType endType,
                                    bool fillExtrusion);
    static std::vector<Ring> generateExtrusionPoints();
    static void triangulateExtrusionPoints(const std::vector<Ring>& rings);

    // State of the running extrusion (one at a time in a process).
    static boost::shared_ptr<Topology::ZvmTvSurface> mpSurface;
    static std::vector<unsigned> mBoundaryLoop;
    static Objects::Plane3<float> mExtrusionPlane;
    static bool mbFillExtrusion;
    static EMeshExtrudeEndType mEndType;
};

} // namespace Algorithm
} // namespace Zenthor
