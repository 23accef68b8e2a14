#include "algorithm/repair/ZvmBVHRawMesh.h"

#include <Eigen/Geometry>
#include <tbb/parallel_invoke.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>

namespace Zenthor
{
namespace Algorithm
{

ZvmBVHRawMesh::BVH_Node::BVH_Node()
{
    for (int i = 0; i < 3; ++i)
    {
        min[i] = FLT_MAX;
        max[i] = -FLT_MAX;
    }
}

void ZvmBVHRawMesh::BVH_Node::grow(const Eigen::Vector3f& p)
{
    for (int i = 0; i < 3; ++i)
    {
        min[i] = std::min(min[i], p[i]);
        max[i] = std::max(max[i], p[i]);
    }
}

ZvmBVHRawMesh::~ZvmBVHRawMesh() { RecursiveFree(mpRoot); }

void ZvmBVHRawMesh::RecursiveFree(BVH_Node* node)
{
    if (!node)
        return;
    RecursiveFree(node->first);
    RecursiveFree(node->second);
    delete node;
}

void ZvmBVHRawMesh::AddFaceAndGrowAABB(BVH_Node* node, int triangle) const
{
    const Triangle& t = mMesh.triangles[triangle];
    for (int k = 0; k < 3; ++k)
        node->grow(mMesh.positions[t.v[k]]);
    node->triangles.push_back(triangle);
}

void ZvmBVHRawMesh::sortFace(BVH_Node* node, int axis) const
{
    std::vector<std::pair<float, int>> keyed;
    keyed.reserve(node->triangles.size());
    for (int t : node->triangles)
    {
        float key = mMesh.positions[mMesh.triangles[t].v[0]][axis];
        if (std::isnan(key))
            key = -std::numeric_limits<float>::infinity();
        keyed.emplace_back(key, t);
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const std::pair<float, int>& a, const std::pair<float, int>& b) { return a.first > b.first; });
    for (size_t i = 0; i < keyed.size(); ++i)
        node->triangles[i] = keyed[i].second;
}

void ZvmBVHRawMesh::BuildBVHRecursion(BVH_Node* node, SplitPlaneAxis parentAxis, int depth)
{
    const size_t n = node->triangles.size();
    if (n < mLeafSize || n <= 1 || depth >= MaxDepth)
    {
        node->leaf = true;
        return;
    }
    const SplitPlaneAxis axis = SplitPlaneAxis((int(parentAxis) + 1) % 3);
    node->axis = axis;
    std::unique_ptr<BVH_Node> first(new BVH_Node()), second(new BVH_Node());
    sortFace(node, axis);
    const size_t half = n / 2;
    for (size_t i = 0; i < n; ++i)
        AddFaceAndGrowAABB(i < half ? first.get() : second.get(), node->triangles[i]);
    node->triangles.clear();
    node->first = first.release();
    node->second = second.release();
    tbb::parallel_invoke([&] { BuildBVHRecursion(node->first, axis, depth + 1); },
                         [&] { BuildBVHRecursion(node->second, axis, depth + 1); });
}

void ZvmBVHRawMesh::BuildTree()
{
    RecursiveFree(mpRoot);
    mpRoot = new BVH_Node();
    for (size_t t = 0; t < mMesh.triangles.size(); ++t)
        AddFaceAndGrowAABB(mpRoot, int(t));
    BuildBVHRecursion(mpRoot, AxisZ, 0);
}

std::pair<int, float> ZvmBVHRawMesh::RaycastCheck(const Eigen::Vector3f& origin, const Eigen::Vector3f& direction,
                                                  float halfLength) const
{
    const float eps = 1e-5f;
    int bestTriangle = -1;
    float best = FLT_MAX;
    std::vector<const BVH_Node*> stack;
    stack.push_back(mpRoot);
    const Eigen::Vector3f w = direction * halfLength;
    while (!stack.empty())
    {
        const BVH_Node* node = stack.back();
        stack.pop_back();
        if (!node)
            continue;
        // Segment/box separating-axis test.
        Eigen::Vector3f c, e;
        for (int i = 0; i < 3; ++i)
        {
            c[i] = (node->min[i] + node->max[i]) * 0.5f;
            e[i] = node->max[i] - c[i];
        }
        const Eigen::Vector3f m = origin - c;
        float awx = std::fabs(w.x()), awy = std::fabs(w.y()), awz = std::fabs(w.z());
        if (std::fabs(m.x()) > e.x() + awx || std::fabs(m.y()) > e.y() + awy || std::fabs(m.z()) > e.z() + awz)
            continue;
        awx += eps;
        awy += eps;
        awz += eps;
        if (std::fabs(m.y() * w.z() - m.z() * w.y()) > e.y() * awz + e.z() * awy)
            continue;
        if (std::fabs(m.z() * w.x() - m.x() * w.z()) > e.x() * awz + e.z() * awx)
            continue;
        if (std::fabs(m.x() * w.y() - m.y() * w.x()) > e.x() * awy + e.y() * awx)
            continue;
        if (!node->leaf)
        {
            stack.push_back(node->first);
            stack.push_back(node->second);
            continue;
        }
        for (int t : node->triangles)
        {
            const Triangle& tri = mMesh.triangles[t];
            const Eigen::Vector3f& p0 = mMesh.positions[tri.v[0]];
            const Eigen::Vector3f e1 = mMesh.positions[tri.v[1]] - p0;
            const Eigen::Vector3f e2 = mMesh.positions[tri.v[2]] - p0;
            const Eigen::Vector3f pvec = direction.cross(e2);
            const float det = e1.dot(pvec);
            if (mbOneSided ? !(det <= -eps) : !(std::fabs(det) >= eps))
                continue;
            const Eigen::Vector3f tvec = origin - p0;
            const float u = tvec.dot(pvec) / det;
            if (u < -eps || u > 1.00001f)
                continue;
            const Eigen::Vector3f q = tvec.cross(e1);
            const float v = direction.dot(q) / det;
            if (v < -eps || u + v > 1.00001f)
                continue;
            const float dist = e2.dot(q) / det;
            if (std::fabs(dist) < std::fabs(best))
            {
                best = dist;
                bestTriangle = t;
                if (!mbNearestHit || std::fabs(dist) < eps)
                    break;
            }
        }
    }
    return std::make_pair(bestTriangle, best);
}

} // namespace Algorithm
} // namespace Zenthor
