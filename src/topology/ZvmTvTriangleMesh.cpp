#include "topology/ZvmTvTriangleMesh.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>

namespace Zenthor {
namespace Topology {

ZvmTvTriangleMesh::~ZvmTvTriangleMesh() = default;

void ZvmTvTriangleMesh::makeLoopCounterClockwise(std::vector<unsigned int>& loop) const
{
    if (loop.size() < 3) {
        return;
    }
    const std::vector<unsigned int> triangles = getTrianglesSharingVertices({loop[0], loop[1]});
    if (triangles.size() != 1) {
        return;
    }
    unsigned int c[3];
    GetTriangle(triangles.front(), c);
    for (int k = 0; k < 3; ++k) {
        if (loop[0] == c[k] && loop[1] == c[(k + 1) % 3]) {
            std::reverse(loop.begin(), loop.end());
            return;
        }
    }
}

void ZvmTvTriangleMesh::makeLoopClockwise(std::vector<unsigned int>& loop) const
{
    makeLoopCounterClockwise(loop);
    std::reverse(loop.begin(), loop.end());
}

std::vector<unsigned int> ZvmTvTriangleMesh::getTrianglesSharingVertices(const std::vector<unsigned int>& vertices) const
{
    std::vector<unsigned int> result;
    if (vertices.empty() || vertices.size() > 3) {
        return result;
    }
    VtxNbrItr itr(vertices.front());
    BeginVtxTriangles(itr);
    for (unsigned int t = GetNextVtxTriangle(itr); t != InvalidID; t = GetNextVtxTriangle(itr)) {
        unsigned int c[3];
        GetTriangle(t, c);
        bool all = true;
        for (std::size_t i = 1; i < vertices.size() && all; ++i) {
            all = std::find(c, c + 3, vertices[i]) != c + 3;
        }
        if (all) {
            result.push_back(t);
        }
    }
    return result;
}

std::vector<Zenthor::Objects::Vector3<float>> ZvmTvTriangleMesh::getCoordinates(const std::vector<unsigned int>& vertices) const
{
    std::vector<Zenthor::Objects::Vector3<float>> result;
    result.reserve(vertices.size());
    for (unsigned int v : vertices) {
        const Wm4::Vector3f p = GetVertex(v);
        result.emplace_back(p.X(), p.Y(), p.Z());
    }
    return result;
}

std::vector<float> ZvmTvTriangleMesh::loopEdgeLengths(const std::vector<unsigned int>& loop) const
{
    const std::vector<Zenthor::Objects::Vector3<float>> points = getCoordinates(loop);
    const std::size_t n = points.size();
    std::vector<float> lengths(n);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 1), [&](const tbb::blocked_range<std::size_t>& range) {
        for (std::size_t i = range.begin(); i != range.end(); ++i) {
            lengths[i] = (points[(i + 1) % n] - points[i]).length();
        }
    });
    return lengths;
}

float ZvmTvTriangleMesh::computeAverageEdgeLength(const std::vector<unsigned int>& loop) const
{
    if (loop.size() <= 1) {
        return 0.0f;
    }
    const std::vector<float> lengths = loopEdgeLengths(loop);
    float sum = 0.0f;
    for (float length : lengths) {
        sum += length;
    }
    return sum / float(lengths.size());
}

float ZvmTvTriangleMesh::computeStandardDeviationEdgeLength(const std::vector<unsigned int>& loop) const
{
    if (loop.size() <= 1) {
        return 0.0f;
    }
    const float mean = computeAverageEdgeLength(loop);
    std::vector<float> squares = loopEdgeLengths(loop);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, squares.size(), 1),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                          for (std::size_t i = range.begin(); i != range.end(); ++i) {
                              const float d = squares[i] - mean;
                              squares[i] = d * d;
                          }
                      });
    float sum = 0.0f;
    for (float square : squares) {
        sum += square;
    }
    return std::sqrt(sum / float(squares.size()));
}

} // namespace Topology
} // namespace Zenthor
