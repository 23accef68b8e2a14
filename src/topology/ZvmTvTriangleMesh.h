#pragma once

#include "objects/Vector.h"
#include "platform/torvel/VFTriangleMesh.h"

#include <vector>

namespace Zenthor {
namespace Topology {

// The SDK's triangle mesh with loop orientation, vertex-set queries and loop edge statistics.
class ZvmTvTriangleMesh : public qlx::VFTriangleMesh {
public:
    ZvmTvTriangleMesh() = default;
    ~ZvmTvTriangleMesh() override;

    // Reverses the loop when its first edge runs with the winding of its one triangle.
    void makeLoopCounterClockwise(std::vector<unsigned int>& loop) const;
    // makeLoopCounterClockwise, then always reverses.
    void makeLoopClockwise(std::vector<unsigned int>& loop) const;
    // Triangles around the first vertex that contain every other one; empty for 0 or more than 3.
    std::vector<unsigned int> getTrianglesSharingVertices(const std::vector<unsigned int>& vertices) const;
    std::vector<Zenthor::Objects::Vector3<float>> getCoordinates(const std::vector<unsigned int>& vertices) const;
    // Mean and population standard deviation of the loop's edge lengths, closing edge included.
    float computeAverageEdgeLength(const std::vector<unsigned int>& loop) const;
    float computeStandardDeviationEdgeLength(const std::vector<unsigned int>& loop) const;

private:
    std::vector<float> loopEdgeLengths(const std::vector<unsigned int>& loop) const;
};

} // namespace Topology
} // namespace Zenthor
