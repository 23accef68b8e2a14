// Splits oriented points (face centroids and normals) into a binary hierarchy of nearly planar
// clusters: a cluster is cut by the plane through its mean across its principal axis.
#pragma once

#include "platform/kvx/Types.h"

#include <Eigen/Core>

#include <cstdint>
#include <vector>

namespace Zenthor {
namespace Algorithm {

struct Cluster {
    std::int32_t start = -1;
    std::int32_t end = -1; // inclusive
    double flatness = 1e10;
    double plane[4] = {0, 0, 0, 0};
    double mean[3] = {0, 0, 0};
    double meanNormal[3] = {0, 0, 0};
    double eigenvalues[3] = {0, 0, 0};
    double eigenvectors[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0}; // column after column
    KVX::Objects::SBox3 box = KVX::Objects::SBox3::Empty();
    std::int32_t id = -1;
    std::int32_t parent = -1;
    std::int32_t left = -1;
    std::int32_t right = -1;
    std::int16_t hue = -1;

    std::int32_t size() const { return end - start + 1; }
    bool isLeaf() const { return left == -1 && right == -1; }
    bool operator<(const Cluster& other) const { return flatness < other.flatness; }
};

// Volume of a box, 0 for an empty one.
double BoxVolume(const KVX::Objects::SBox3& box);

class HierarchicalCluster {
public:
    typedef Eigen::Matrix<double, 3, 1> Vec;

    // Keeps a pointer to points (which must outlive the object) and copies the normals.
    HierarchicalCluster(const std::vector<Vec>& points, const std::vector<Vec>& normals);

    // Builds the hierarchy into out (expected empty) and sets mOrder; always true.
    bool Simplify(std::vector<Cluster>& out);
    // Statistics of the cluster's positions; answers its flatness.
    double ClusterAnalysis(Cluster& cluster, int rows);

    const std::vector<Vec>* mPoints;
    std::vector<Vec> mPointNormals;
    std::vector<std::int32_t> mOrder;
    double mFlatnessTolerance = 0.0001;
    std::int32_t mMaxSize = 100;
    std::int32_t mMinSize = 0;
    std::uint32_t mMaxClusters = 0xffffffffu;
};

} // namespace Algorithm
} // namespace Zenthor
