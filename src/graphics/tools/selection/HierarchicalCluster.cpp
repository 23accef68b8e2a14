#include "graphics/tools/selection/HierarchicalCluster.h"

#include <Eigen/Eigenvalues>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

namespace Zenthor {
namespace Algorithm {

double BoxVolume(const KVX::Objects::SBox3& box)
{
    if (box.IsEmpty())
        return 0.0;
    return (box.maxX - box.minX) * (box.maxY - box.minY) * (box.maxZ - box.minZ);
}

HierarchicalCluster::HierarchicalCluster(const std::vector<Vec>& points, const std::vector<Vec>& normals)
    : mPoints(&points), mPointNormals(normals), mOrder(points.size(), 0)
{
}

double HierarchicalCluster::ClusterAnalysis(Cluster& cluster, int rows)
{
    if (rows < 1)
        rows = 1;
    std::vector<std::vector<double>> sums(std::size_t(rows), std::vector<double>(12, 0.0));
    const std::vector<Vec>& points = *mPoints;
    const std::int32_t count = std::int32_t(std::min(mOrder.size(), points.size()));
    std::int32_t n = 0;
    for (std::int32_t p = std::max(cluster.start, 0); p <= cluster.end && p < count; ++p, ++n) {
        const std::int32_t index = mOrder[std::size_t(p)];
        if (index < 0 || std::size_t(index) >= points.size())
            continue;
        const Vec& q = points[std::size_t(index)];
        const Vec normal = std::size_t(index) < mPointNormals.size() ? mPointNormals[std::size_t(index)] : Vec::Zero();
        cluster.box.minX = std::min(cluster.box.minX, q.x());
        cluster.box.minY = std::min(cluster.box.minY, q.y());
        cluster.box.minZ = std::min(cluster.box.minZ, q.z());
        cluster.box.maxX = std::max(cluster.box.maxX, q.x());
        cluster.box.maxY = std::max(cluster.box.maxY, q.y());
        cluster.box.maxZ = std::max(cluster.box.maxZ, q.z());
        std::vector<double>& row = sums[std::size_t(n % rows)];
        const double values[12] = {q.x(),         q.y(),         q.z(),         q.x() * q.x(), q.y() * q.y(), q.z() * q.z(),
                                   q.x() * q.y(), q.x() * q.z(), q.y() * q.z(), normal.x(),    normal.y(),    normal.z()};
        for (int k = 0; k < 12; ++k)
            row[std::size_t(k)] += values[k];
    }
    double total[12];
    for (int k = 0; k < 12; ++k) {
        std::vector<double> column(static_cast<std::size_t>(rows));
        for (int r = 0; r < rows; ++r)
            column[std::size_t(r)] = sums[std::size_t(r)][std::size_t(k)];
        std::sort(column.begin(), column.end());
        total[k] = std::accumulate(column.begin(), column.end(), 0.0);
    }

    // An empty cluster keeps zero statistics rather than dividing by zero.
    if (n == 0) {
        std::fill(std::begin(cluster.mean), std::end(cluster.mean), 0.0);
        std::fill(std::begin(cluster.meanNormal), std::end(cluster.meanNormal), 0.0);
        std::fill(std::begin(cluster.eigenvalues), std::end(cluster.eigenvalues), 0.0);
        std::fill(std::begin(cluster.eigenvectors), std::end(cluster.eigenvectors), 0.0);
        std::fill(std::begin(cluster.plane), std::end(cluster.plane), 0.0);
        cluster.flatness = 0.0;
        return cluster.flatness;
    }

    const double size = double(cluster.end - cluster.start + 1);
    const double mx = total[0] / size, my = total[1] / size, mz = total[2] / size;
    Eigen::Matrix3d covariance;
    covariance(0, 0) = total[3] / size - mx * mx;
    covariance(1, 1) = total[4] / size - my * my;
    covariance(2, 2) = total[5] / size - mz * mz;
    covariance(0, 1) = covariance(1, 0) = total[6] / size - mx * my;
    covariance(0, 2) = covariance(2, 0) = total[7] / size - mx * mz;
    covariance(1, 2) = covariance(2, 1) = total[8] / size - my * mz;

    Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(covariance);
    const Eigen::Vector3d lambda = solver.eigenvalues();
    const Eigen::Matrix3d vectors = solver.eigenvectors();
    const double sum = lambda(0) + lambda(1) + lambda(2);
    cluster.flatness = lambda(0) < 1e-6 ? 0.0 : lambda(0) / sum;

    cluster.mean[0] = mx;
    cluster.mean[1] = my;
    cluster.mean[2] = mz;
    const Eigen::Vector3d axis = vectors.col(2);
    cluster.plane[0] = axis.x();
    cluster.plane[1] = axis.y();
    cluster.plane[2] = axis.z();
    cluster.plane[3] = -(axis.x() * mx + axis.y() * my + axis.z() * mz);
    for (int k = 0; k < 3; ++k) {
        cluster.eigenvalues[k] = lambda(k);
        for (int r = 0; r < 3; ++r)
            cluster.eigenvectors[3 * k + r] = vectors(r, k);
    }

    double nx = total[9] / size, ny = total[10] / size, nz = total[11] / size;
    const double length2 = nx * nx + ny * ny + nz * nz;
    // Normals that cancel give the zero vector, never a NaN.
    const double scale = length2 > 0.0 ? 1.0 / std::sqrt(length2) : 0.0;
    cluster.meanNormal[0] = nx * scale;
    cluster.meanNormal[1] = ny * scale;
    cluster.meanNormal[2] = nz * scale;

    cluster.box.Scale(1.2);
    return cluster.flatness;
}

bool HierarchicalCluster::Simplify(std::vector<Cluster>& out)
{
    const std::int32_t count = std::int32_t(mPoints->size());
    mOrder.resize(std::size_t(count));
    std::iota(mOrder.begin(), mOrder.end(), 0);

    Cluster root;
    root.start = 0;
    root.end = count - 1;
    root.id = 0;
    ClusterAnalysis(root, 1);

    typedef std::pair<double, Cluster> Pending;
    std::vector<Pending> pending{Pending(1.0, root)};
    std::int32_t counter = 0;
    const std::vector<Vec>& points = *mPoints;

    while (true) {
        std::vector<Pending> next;
        std::vector<Cluster> finished;
        for (Pending& item : pending) {
            Cluster& record = item.second;
            const std::int32_t size = record.end - record.start + 1;
            if (size > mMinSize && (record.flatness > mFlatnessTolerance || size > mMaxSize)) {
                Cluster a, b;
                const double ax = record.plane[0], ay = record.plane[1], az = record.plane[2], offset = record.plane[3];
                auto value = [&](std::int32_t position) {
                    const Vec& q = points[std::size_t(mOrder[std::size_t(position)])];
                    return (az * q.z() + ay * q.y()) + ax * q.x() + offset;
                };
                std::int32_t i = record.start, k = record.end;
                double v = 0.0;
                while (true) {
                    v = value(i);
                    if (i >= k)
                        break;
                    if (v > 0.0) {
                        ++i;
                    } else {
                        std::swap(mOrder[std::size_t(i)], mOrder[std::size_t(k)]);
                        --k;
                    }
                }
                if (v > 0.0) {
                    a.start = record.start, a.end = i;
                    b.start = i + 1, b.end = record.end;
                } else {
                    a.start = record.start, a.end = i - 1;
                    b.start = i, b.end = record.end;
                }
                ClusterAnalysis(a, 1);
                ClusterAnalysis(b, 1);
                if (a.size() >= mMinSize && b.size() >= mMinSize && BoxVolume(a.box) > 1e-6 && BoxVolume(b.box) > 1e-6) {
                    a.id = counter + 1;
                    b.id = counter + 2;
                    counter += 2;
                    record.left = a.id;
                    record.right = b.id;
                    a.parent = record.id;
                    b.parent = record.id;
                    next.emplace_back(1.0 / a.flatness, a);
                    next.emplace_back(1.0 / b.flatness, b);
                } else {
                    record.left = -1;
                    record.right = -1;
                }
            }
            finished.push_back(record);
        }
        for (const Cluster& record : finished) {
            if (out.size() < std::size_t(record.id) + 1)
                out.resize(std::size_t(record.id) + 1);
            out[std::size_t(record.id)] = record;
        }
        std::sort(next.begin(), next.end(), [](const Pending& x, const Pending& y) {
            if (x.first != y.first)
                return x.first < y.first;
            return x.second < y.second;
        });
        pending.swap(next);
        if (out.size() >= mMaxClusters || pending.empty())
            break;
    }
    return true;
}

} // namespace Algorithm
} // namespace Zenthor
