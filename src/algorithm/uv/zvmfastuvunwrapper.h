// Fast UV mapping: segmentation of surfaces into charts, least-squares conformal flattening,
// stretch rating and merging of charts, packing into texture atlases and assembly of a model
// whose nodes carry the atlas UVs and whose materials name the texture files.
#pragma once

#include "algorithm/uv/rgMeshPackage.h"
#include "algorithm/uv/rgMeshSurface.h"
#include "algorithm/uv/rgSimpleMeshDB.h"
#include "algorithm/uv/rgWm5.h"
#include "objects/Model.h"
#include "objects/RawMesh.h"
#include "platform/torvel/GSurface.h"
#include "topology/ClrRGB.h"

#include <boost/shared_ptr.hpp>
#include <tbb/concurrent_vector.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace Zenthor {
namespace Algorithm {

struct FaceGroupInfo {
    std::vector<Wm5::Vector2<double>> uvs;  // one per distinct vertex, in order of first appearance
    std::vector<unsigned int> vertexIds;    // three per triangle, source vertex ids
    std::vector<unsigned int> triangleIds;  // source triangle ids
};

struct DistortionMetric {
    double l2Stretch = 1.0;
    double peakStretch = 1.0;
    double linfStretch = 1.0;
    double mipsEnergy = 1.0;
    double surfaceArea = 1.0;
    double uvArea = 1.0;
};

struct VertexAnalysisData {
    unsigned int vertexId = 0;
    DistortionMetric metric;
};

// Counts of the work of one run, for a caller that checks how it grows with the surface.
struct UnwrapWork {
    std::atomic<std::uint64_t> flattenedTriangles{0}; // triangles of every chart a flattening was tried on
    std::atomic<std::uint64_t> segmentedTriangles{0}; // triangles of every merge pass of a split
    std::atomic<std::uint64_t> refusedCharts{0};      // charts the flattening could not lay flat
};

struct MeshInfo {
    boost::shared_ptr<rg::MeshSurface> surface;
    boost::shared_ptr<rg::FaceGroupAttachment> faceGroups;
    Wm5::AxisAlignedBox3<double> bounds;
    boost::shared_ptr<rg::SimpleMeshElement> element;
    std::uint64_t sourceVertexCount = 0;
};

class ZvmFastUVMapping {
public:
    bool allowExtraPages = false;
    int atlasWidth = 1024;
    int atlasHeight = 1024;
    float gutter = 2.0f;
    float stretchTolerance = 0.2f;
    // When set, the share of the charts' work done as the workers do it (up to 0.7), for a caller
    // that watches it from another thread.
    std::atomic<double>* workDone = nullptr;
    // When set, the counts of the run's work are added to it.
    UnwrapWork* work = nullptr;

    // A new model owned by the caller, or null when packing fails (progress is then -1).
    Zenthor::Objects::Model* GenerateUVMapping(tbb::concurrent_vector<boost::shared_ptr<qlx::GSurface>>& surfaces,
                                               int& textureCount, double& progress, bool bmpDiffuse);
};

// Triangles counted by the measuring pass of the current run.
extern std::atomic<std::uint64_t> totalTriCount;

std::vector<std::vector<unsigned int>> SegmentMesh(boost::shared_ptr<qlx::GSurface>& surface, bool flag, int maxSize,
                                                   int level);
bool GetTrianglesColor(boost::shared_ptr<qlx::GSurface>& surface, int triangle, Zenthor::Topology::ClrRGB (&colours)[3]);

// The chart mesh of a group: distinct vertices in order of first appearance, 32-bit indices.
std::shared_ptr<Zenthor::Objects::RawMesh> BuildChartMesh(const qlx::VFTriangleMesh& mesh,
                                                          const std::vector<unsigned int>& vertexIds,
                                                          const std::vector<unsigned int>& triangleIds);

// Least-squares conformal flattening; on success uvs holds one UV per chart-mesh vertex. False,
// quietly, for a chart it cannot lay flat; when that is because the UVs of some triangles turn
// against the others' (or have no area), `folded` (when given) gets those triangles' positions
// in the chart mesh.
bool FlattenChart(Zenthor::Objects::RawMesh* chart, std::vector<Wm5::Vector2<double>>& uvs,
                  std::vector<unsigned long>* folded = nullptr);
// Maps the UVs onto the unit square, each axis on its own; false (UVs unchanged) when an axis
// has no finite, non-zero extent.
bool ScaleUVs(std::vector<Wm5::Vector2<double>>& uvs, const DistortionMetric& metric);

// The triangles cut into pieces each of which is a surface the flattening can take: joined
// across edges that exactly two of them share, running along it both ways, and with a single
// fan of them round every vertex (at a vertex where fans meet only at the vertex, the largest
// keeps it). Every triangle is in exactly one piece; a set that is one piece comes back whole.
std::vector<std::vector<unsigned int>> ManifoldPieces(const qlx::VFTriangleMesh& mesh,
                                                      const std::vector<unsigned int>& triangles);

// Groups cut into charts that flatten within the tolerance: a group that does not is cut along
// its segments, none of them over half of it; a group of more than kLargestChart triangles is
// cut without being tried.
constexpr unsigned int kLargestChart = 1u << 16;
void DecomposeAndParamFaceGroups(const std::vector<std::vector<unsigned int>>& groups,
                                 const boost::shared_ptr<qlx::GSurface>& surface,
                                 const boost::shared_ptr<rg::SimpleVTMeshBuilder>& builder, float tolerance,
                                 tbb::concurrent_vector<FaceGroupInfo>& charts, std::atomic<double>& accumulator,
                                 double& progress, UnwrapWork* work = nullptr);

DistortionMetric EnergyEvaluation(Zenthor::Objects::RawMesh* chart, std::vector<Wm5::Vector2<double>> uvs);
// NaN stretch is rejected.
bool EvaluatePatch(std::shared_ptr<Zenthor::Objects::RawMesh> chart, const std::vector<Wm5::Vector2<double>>& uvs,
                   float tolerance, DistortionMetric& metric);
void MergeCharts(const qlx::VFTriangleMesh& mesh, tbb::concurrent_vector<FaceGroupInfo>& charts, float tolerance,
                 UnwrapWork* work = nullptr);
std::uint64_t MergeChartsUtil(const qlx::VFTriangleMesh& mesh, tbb::concurrent_vector<FaceGroupInfo>& charts,
                              std::vector<std::set<int>>& rejected, float tolerance, int maxTriangles,
                              UnwrapWork* work = nullptr);
std::vector<VertexAnalysisData> RetrieveVerticesSortedByDistortedEnergy(const std::vector<unsigned int>& vertices,
                                                                        const boost::shared_ptr<qlx::GSurface>& surface);

// Collects, per package surface, the charts' UV lists and texture indices.
class PackageTraverser : public rg::MeshPackage::ITraversal {
public:
    struct MeshGroup {
        std::vector<int> groupIds;
        std::vector<std::vector<Wm5::Vector2<double>>> uvLists;
        std::vector<unsigned int> textureIndices;
        std::map<int, unsigned int> textureByPosition;
        std::set<unsigned int> texturesUsed;
        boost::shared_ptr<rg::MeshSurface> surface;
    };

    void beginSurface(boost::shared_ptr<rg::MeshSurface> surface, bool hasRecords) override;
    void nextGroup(int group, const std::vector<Wm5::Vector2<double>>& uvs, const unsigned int& texture) override;
    void endSurface() override;

    MeshGroup current;
    std::vector<MeshGroup> groups;
};

} // namespace Algorithm
} // namespace Zenthor
