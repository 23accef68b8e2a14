// Greedy (Kruskal-style) segmentation of a surface's triangles into near-planar,
// similarly oriented, edge-connected segments with a cap on the segment size.
#pragma once

#include "platform/torvel/GSurface.h"
#include "topology/ClrRGB.h"

#include <Eigen/Core>
#include <boost/shared_ptr.hpp>
#include <tbb/cache_aligned_allocator.h>
#include <tbb/concurrent_vector.h>

#include <vector>

namespace Zenthor {
namespace Algorithm {

struct Edge {
    int a = 0;
    int b = 0;
    float w = 0.0f;
};

struct Element {
    int parent = -1; // at a root: -1 - rank
    int size = 1;
};

class DisjointSetUniverse {
public:
    int find(int x);
    // Root without path compression (for concurrent readers once the forest is final).
    int findConst(int x) const;
    int setCount() const { return m_setCount; }
    int size(int root) const { return m_elements[root].size; }

protected:
    std::vector<Element> m_elements;
    int m_setCount = 0;
};

struct COVvalues {
    double Sxx = 0, Sxy = 0, Sxz = 0, Syy = 0, Syz = 0, Szz = 0;
    double mx = 0, my = 0, mz = 0;
    double weight = 0;

    COVvalues() = default;
    COVvalues(double x, double y, double z, double w);
    COVvalues operator+(const COVvalues& o) const;
    Eigen::Matrix3d ToEigenMatrix3DWithWeight() const;
};

typedef std::vector<COVvalues, tbb::cache_aligned_allocator<COVvalues>> COVArray;

class DisjointSetUniverseTriangle : public DisjointSetUniverse {
public:
    void createSet(const qlx::VFTriangleMesh& mesh);
    // Back to singletons with the statistics the last createSet computed.
    void resetSet();
    void clearSet();
    // sigma and spread (when given) receive the surface variation and normal spread tested.
    bool unionTriangles(int ra, int rb, const qlx::VFTriangleMesh& mesh, int level, double* sigma = nullptr,
                        double* spread = nullptr) const;
    void performUnionTriangles(int a, int b);

private:
    COVArray m_positions;
    COVArray m_normals;
    COVArray m_singlePositions;
    COVArray m_singleNormals;
};

class GraphBasedSegmentation {
public:
    GraphBasedSegmentation(bool flag, int level);
    ~GraphBasedSegmentation();

    void segment(boost::shared_ptr<qlx::GSurface> surface, int maxSize);
    std::vector<std::vector<unsigned int>> GetSegments() const;
    bool GetTriangleColor(int triangle, Zenthor::Topology::ClrRGB& colour) const;
    static int GetMaxIterations() { return 50; }
    void clear();
    void buildGraph();
    void addEdge(int a, int b);
    float edgeWeight(int a, int b) const;
    float calculateAreaDiff(int a, int b) const;
    float calculateEdgeLengthDiff(int a, int b) const;
    void segmentGraph(const qlx::VFTriangleMesh& mesh, int& setCount, int maxSize);
    // Merges again with another size cap and strictness, reusing the sorted graph of the last
    // segment() call (the graph does not depend on either).
    void resegment(int maxSize, int level);
    // Whether a merge at this level would take the same decisions as the last merge pass: every
    // union that pass accepted stays within the level's thresholds (rejections only get stricter).
    bool sameDecisionsAtLevel(int level) const;
    // Triangles of the largest segment the last merge left (0 before any).
    int largestSegment() const { return m_largest; }
    static float planarityLimit(int level);
    static float spreadLimit(int level);

private:
    void mergeSorted(const qlx::VFTriangleMesh& mesh, int maxSize);

    DisjointSetUniverseTriangle m_universe;
    tbb::concurrent_vector<Edge, tbb::cache_aligned_allocator<Edge>> m_edges;
    std::vector<Edge> m_sortedEdges;
    const qlx::VFTriangleMesh* m_mesh = nullptr;
    boost::shared_ptr<qlx::GSurface> m_surface;
    int m_level;
    bool m_flag;
    double m_maxAcceptedSigma = 0.0;
    double m_maxAcceptedSpread = 0.0;
    int m_largest = 0;
};

// Texture colour of a triangle from UV layer 0 and its material's image; false without one.
// Pixels are only read inside the image (UVs outside [0, 1) are clamped to the border).
bool SurfaceTriangleColor(qlx::GSurface& surface, unsigned int triangle, Zenthor::Topology::ClrRGB& colour,
                          bool blend);

} // namespace Algorithm
} // namespace Zenthor
