#pragma once
// Cuts the triangles of an indexed vertex buffer along a planar convex polygon so that no
// triangle crosses it, reporting the pieces on either side of the polygon's plane.

#include "objects/ConvexPolygon3.h"
#include "objects/Vector.h"

#include <map>
#include <set>
#include <utility>
#include <vector>

namespace Zenthor
{
namespace Algorithm
{

template <typename IndexT>
class MeshCleanCut
{
public:
    using EdgeVertexTable = std::map<std::pair<unsigned int, unsigned int>, int>;

    struct TriangleIntersection
    {
        std::map<short, Objects::Vector3<float>> edgeHits; // edge k lies opposite corner k
        std::set<short> vertexHits;
        std::vector<Objects::Vector3<float>> innerPoints;
        unsigned int triangleIndex = 0; // position of the first index
        bool positiveSide[3] = {false, false, false};
    };

    // True when at least one triangle was cut. Bad buffers (null, counts, offsets outside the
    // stride) give false with the outputs untouched; triangles naming missing vertices are skipped.
    static bool CleanCutWithPolygon(IndexT* indices, int indexCount, float* vertices, int vertexCount, int stride,
                                    int normalOffset, int uvOffset, const Objects::ConvexPolygon3<float>& polygon,
                                    std::vector<float>& outVertices, std::vector<unsigned int>& outIndices,
                                    std::set<unsigned int>& positiveSide, std::set<unsigned int>& negativeSide);

    static void CategorizeTriangleIntersections(std::vector<Objects::Vector3<float>>& points,
                                                const Objects::Vector3<float> corners[3],
                                                TriangleIntersection& record);
    static void CutTriangleThroughVertex(unsigned int t, short k, const Objects::Vector3<float>& point,
                                         const TriangleIntersection& record, EdgeVertexTable& table,
                                         std::vector<float>& outVertices, std::vector<unsigned int>& outIndices,
                                         int stride, int normalOffset, int uvOffset,
                                         std::set<unsigned int>& positiveSide, std::set<unsigned int>& negativeSide);
    static void CutTriangleThroughEdges(unsigned int t, const TriangleIntersection& record, EdgeVertexTable& table,
                                        std::vector<float>& outVertices, std::vector<unsigned int>& outIndices,
                                        int stride, int normalOffset, int uvOffset,
                                        std::set<unsigned int>& positiveSide, std::set<unsigned int>& negativeSide);
    static void CutTriangleThroughInner(unsigned int t, short k, const TriangleIntersection& record,
                                        const Objects::Vector3<float>& inner, EdgeVertexTable& table,
                                        std::vector<float>& outVertices, std::vector<unsigned int>& outIndices,
                                        int stride, int normalOffset, int uvOffset);
    // Offset of the cut vertex of an edge, made (position only) when the edge has none yet.
    static int GetOrAddVertexIndex(const Objects::Vector3<float>& point, EdgeVertexTable& table,
                                   const std::pair<unsigned int, unsigned int>& key, std::vector<float>& outVertices,
                                   int stride, bool* created = nullptr);
    static void InterpolateNormalsAndUVsBetweenVertices(int o0, int o1, int o2, std::vector<float>& outVertices,
                                                        int newOffset, const Objects::Vector3<float>& point,
                                                        int normalOffset, int uvOffset);
};

extern template class MeshCleanCut<unsigned short>;
extern template class MeshCleanCut<unsigned int>;

} // namespace Algorithm
} // namespace Zenthor
