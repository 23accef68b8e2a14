#include "algorithm/repair/MeshCleanCut.h"

#include "objects/Plane3.h"

#include <tbb/concurrent_vector.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace Zenthor
{
namespace Algorithm
{

using Objects::Vector3;

namespace
{

Vector3<float> readPosition(const std::vector<float>& buffer, int offset)
{
    return Vector3<float>(buffer[offset], buffer[offset + 1], buffer[offset + 2]);
}

float squaredDistanceToSegment(const Vector3<float>& p, const Vector3<float>& a, const Vector3<float>& b)
{
    const Vector3<float> ab = b - a;
    const float len2 = Vector3<float>::dot(ab, ab);
    float s = len2 > 0.0f ? Vector3<float>::dot(p - a, ab) / len2 : 0.0f;
    s = std::max(0.0f, std::min(1.0f, s));
    const Vector3<float> d = p - (a + ab * s);
    return Vector3<float>::dot(d, d);
}

std::pair<unsigned int, unsigned int> edgeKey(unsigned int a, unsigned int b)
{
    return a < b ? std::make_pair(a, b) : std::make_pair(b, a);
}

} // namespace

template <typename IndexT>
void MeshCleanCut<IndexT>::CategorizeTriangleIntersections(std::vector<Vector3<float>>& points,
                                                           const Vector3<float> corners[3],
                                                           TriangleIntersection& record)
{
    record.innerPoints.clear();
    for (const Vector3<float>& p : points)
    {
        bool atCorner = false;
        for (short k = 0; k < 3 && !atCorner; ++k)
        {
            if (p == corners[k])
            {
                record.vertexHits.insert(k);
                atCorner = true;
            }
        }
        if (atCorner)
            continue;
        short best = -1;
        float bestDistance = 0.0f;
        for (short edge : {short(2), short(0), short(1)})
        {
            // Edge k runs between the two corners other than k.
            const float d = squaredDistanceToSegment(p, corners[(edge + 1) % 3], corners[(edge + 2) % 3]);
            if (std::fabs(d) < 1e-6f && (best < 0 || d < bestDistance))
            {
                best = edge;
                bestDistance = d;
            }
        }
        if (best >= 0)
            record.edgeHits[best] = p;
        else
            record.innerPoints.push_back(p);
    }
    points.clear();
}

template <typename IndexT>
int MeshCleanCut<IndexT>::GetOrAddVertexIndex(const Vector3<float>& point, EdgeVertexTable& table,
                                              const std::pair<unsigned int, unsigned int>& key,
                                              std::vector<float>& outVertices, int stride, bool* created)
{
    const auto it = table.find(key);
    if (it != table.end())
    {
        if (created)
            *created = false;
        return it->second;
    }
    const int offset = int(outVertices.size());
    table[key] = offset;
    outVertices.resize(outVertices.size() + size_t(stride), 0.0f);
    outVertices[offset] = point.x;
    outVertices[offset + 1] = point.y;
    outVertices[offset + 2] = point.z;
    if (created)
        *created = true;
    return offset;
}

template <typename IndexT>
void MeshCleanCut<IndexT>::InterpolateNormalsAndUVsBetweenVertices(int o0, int o1, int o2,
                                                                   std::vector<float>& outVertices, int newOffset,
                                                                   const Vector3<float>& point, int normalOffset,
                                                                   int uvOffset)
{
    if (normalOffset == 0 && uvOffset == 0)
        return;
    const Vector3<float> p0 = readPosition(outVertices, o0);
    const Vector3<float> e0 = readPosition(outVertices, o1) - p0;
    const Vector3<float> e1 = readPosition(outVertices, o2) - p0;
    const Vector3<float> e2 = point - p0;
    const float d00 = Vector3<float>::dot(e0, e0), d01 = Vector3<float>::dot(e0, e1), d11 = Vector3<float>::dot(e1, e1);
    const float d20 = Vector3<float>::dot(e2, e0), d21 = Vector3<float>::dot(e2, e1);
    const float denom = d00 * d11 - d01 * d01;
    float w1 = 0.0f, w2 = 0.0f;
    if (denom != 0.0f && std::isfinite(denom))
    {
        w1 = (d11 * d20 - d01 * d21) / denom;
        w2 = (d00 * d21 - d01 * d20) / denom;
    }
    const float w0 = 1.0f - w1 - w2;
    if (normalOffset >= 1)
    {
        Vector3<float> n(0.0f, 0.0f, 0.0f);
        const int offsets[3] = {o0, o1, o2};
        const float weights[3] = {w0, w1, w2};
        for (int i = 0; i < 3; ++i)
            n += readPosition(outVertices, offsets[i] + normalOffset) * weights[i];
        n = n.normalize();
        outVertices[newOffset + normalOffset] = n.x;
        outVertices[newOffset + normalOffset + 1] = n.y;
        outVertices[newOffset + normalOffset + 2] = n.z;
    }
    if (uvOffset > 0)
    {
        for (int c = 0; c < 2; ++c)
            outVertices[newOffset + uvOffset + c] = w0 * outVertices[o0 + uvOffset + c] +
                                                    w1 * outVertices[o1 + uvOffset + c] +
                                                    w2 * outVertices[o2 + uvOffset + c];
    }
}

template <typename IndexT>
void MeshCleanCut<IndexT>::CutTriangleThroughVertex(unsigned int t, short k, const Vector3<float>& point,
                                                    const TriangleIntersection& record, EdgeVertexTable& table,
                                                    std::vector<float>& outVertices,
                                                    std::vector<unsigned int>& outIndices, int stride,
                                                    int normalOffset, int uvOffset,
                                                    std::set<unsigned int>& positiveSide,
                                                    std::set<unsigned int>& negativeSide)
{
    const short k1 = short((k + 1) % 3), k2 = short((k + 2) % 3);
    const unsigned vk = outIndices[t + k], v1 = outIndices[t + k1], v2 = outIndices[t + k2];
    bool created = false;
    const int offset = GetOrAddVertexIndex(point, table, edgeKey(v1 * stride, v2 * stride), outVertices, stride, &created);
    if (created)
        InterpolateNormalsAndUVsBetweenVertices(int(vk * stride), int(v1 * stride), int(v2 * stride), outVertices,
                                                offset, point, normalOffset, uvOffset);
    const unsigned cut = unsigned(offset / stride);
    const unsigned appended = unsigned(outIndices.size());
    outIndices.insert(outIndices.end(), {v2, vk, cut});
    outIndices[t + k2] = cut;
    (record.positiveSide[k1] ? positiveSide : negativeSide).insert(t);
    (record.positiveSide[k2] ? positiveSide : negativeSide).insert(appended);
}

template <typename IndexT>
void MeshCleanCut<IndexT>::CutTriangleThroughEdges(unsigned int t, const TriangleIntersection& record,
                                                   EdgeVertexTable& table, std::vector<float>& outVertices,
                                                   std::vector<unsigned int>& outIndices, int stride,
                                                   int normalOffset, int uvOffset,
                                                   std::set<unsigned int>& positiveSide,
                                                   std::set<unsigned int>& negativeSide)
{
    auto it = record.edgeHits.begin();
    const short k1 = it->first;
    const Vector3<float> p1 = it->second;
    ++it;
    const short k2 = it->first;
    const Vector3<float> p2 = it->second;
    short kA = k1, kB = k2;
    Vector3<float> pA = p1, pB = p2;
    if (k2 == (k1 + 2) % 3)
    {
        kA = k2;
        kB = k1;
        pA = p2;
        pB = p1;
    }
    const short c = short((kA + 2) % 3);
    const unsigned vA = outIndices[t + kA], vB = outIndices[t + kB], vC = outIndices[t + c];
    const int o[3] = {int(outIndices[t] * stride), int(outIndices[t + 1] * stride), int(outIndices[t + 2] * stride)};
    bool created = false;
    const int offsetA = GetOrAddVertexIndex(pA, table, edgeKey(vB * stride, vC * stride), outVertices, stride, &created);
    if (created)
        InterpolateNormalsAndUVsBetweenVertices(o[0], o[1], o[2], outVertices, offsetA, pA, normalOffset, uvOffset);
    const int offsetB = GetOrAddVertexIndex(pB, table, edgeKey(vC * stride, vA * stride), outVertices, stride, &created);
    if (created)
        InterpolateNormalsAndUVsBetweenVertices(o[0], o[1], o[2], outVertices, offsetB, pB, normalOffset, uvOffset);
    const unsigned nA = unsigned(offsetA / stride), nB = unsigned(offsetB / stride);
    const unsigned first = unsigned(outIndices.size());
    outIndices.insert(outIndices.end(), {vC, nB, nA});
    const unsigned second = unsigned(outIndices.size());
    outIndices.insert(outIndices.end(), {nB, vB, nA});
    outIndices[t + c] = nB;
    (record.positiveSide[c] ? positiveSide : negativeSide).insert(first);
    (record.positiveSide[kA] ? positiveSide : negativeSide).insert(t);
    (record.positiveSide[kB] ? positiveSide : negativeSide).insert(second);
}

template <typename IndexT>
void MeshCleanCut<IndexT>::CutTriangleThroughInner(unsigned int t, short k, const TriangleIntersection& record,
                                                   const Vector3<float>& inner, EdgeVertexTable& table,
                                                   std::vector<float>& outVertices,
                                                   std::vector<unsigned int>& outIndices, int stride,
                                                   int normalOffset, int uvOffset)
{
    const short k1 = short((k + 1) % 3), k2 = short((k + 2) % 3);
    const unsigned vk = outIndices[t + k], v1 = outIndices[t + k1], v2 = outIndices[t + k2];
    const int o[3] = {int(outIndices[t] * stride), int(outIndices[t + 1] * stride), int(outIndices[t + 2] * stride)};
    // The inner point is always a vertex of its own.
    const int offsetQ = int(outVertices.size());
    outVertices.resize(outVertices.size() + size_t(stride), 0.0f);
    outVertices[offsetQ] = inner.x;
    outVertices[offsetQ + 1] = inner.y;
    outVertices[offsetQ + 2] = inner.z;
    InterpolateNormalsAndUVsBetweenVertices(o[0], o[1], o[2], outVertices, offsetQ, inner, normalOffset, uvOffset);
    const unsigned q = unsigned(offsetQ / stride);
    outIndices.insert(outIndices.end(), {v2, vk, q});
    if (record.edgeHits.empty())
    {
        outIndices.insert(outIndices.end(), {v1, v2, q});
    }
    else
    {
        const Vector3<float> point = record.edgeHits.begin()->second;
        bool created = false;
        const int offsetP =
            GetOrAddVertexIndex(point, table, edgeKey(v1 * stride, v2 * stride), outVertices, stride, &created);
        if (created)
            InterpolateNormalsAndUVsBetweenVertices(o[0], o[1], o[2], outVertices, offsetP, point, normalOffset,
                                                    uvOffset);
        const unsigned p = unsigned(offsetP / stride);
        outIndices.insert(outIndices.end(), {v1, p, q});
        outIndices.insert(outIndices.end(), {p, v2, q});
    }
    outIndices[t + k2] = q;
}

template <typename IndexT>
bool MeshCleanCut<IndexT>::CleanCutWithPolygon(IndexT* indices, int indexCount, float* vertices, int vertexCount,
                                               int stride, int normalOffset, int uvOffset,
                                               const Objects::ConvexPolygon3<float>& polygon,
                                               std::vector<float>& outVertices, std::vector<unsigned int>& outIndices,
                                               std::set<unsigned int>& positiveSide,
                                               std::set<unsigned int>& negativeSide)
{
    if (!indices || !vertices || indexCount % 3 != 0 || polygon.vertices().size() < 3 || vertexCount <= 0 ||
        indexCount < 1)
        return false;
    if (stride < 3 || normalOffset < 0 || uvOffset < 0 || (normalOffset > 0 && normalOffset + 3 > stride) ||
        (uvOffset > 0 && uvOffset + 2 > stride))
        return false;
    const Objects::Plane3<float> plane = polygon.getPlane();
    const Vector3<float> n = plane.normal();
    const float d = plane.offset();

    tbb::concurrent_vector<TriangleIntersection> met;
    tbb::concurrent_vector<unsigned int> below;
    const int triangleCount = indexCount / 3;
    tbb::parallel_for(0, triangleCount, [&](int tri) {
        const int t = tri * 3;
        Vector3<float> corners[3];
        for (int k = 0; k < 3; ++k)
        {
            const size_t v = size_t(indices[t + k]);
            if (v >= size_t(vertexCount))
                return; // a triangle naming a missing vertex is left alone
            corners[k] = Vector3<float>(vertices + v * size_t(stride));
        }
        std::vector<Vector3<float>> points;
        const typename Objects::ConvexPolygon3<float>::Triangle triangle = {corners[0], corners[1], corners[2]};
        if (polygon.intersectsWith(triangle, points, false))
        {
            TriangleIntersection record;
            record.triangleIndex = unsigned(t);
            for (int k = 0; k < 3; ++k)
                record.positiveSide[k] = Vector3<float>::dot(n, corners[k]) - d > 0.0f;
            CategorizeTriangleIntersections(points, corners, record);
            met.push_back(record);
        }
        else if (Vector3<float>::dot(n, corners[0]) - d < 0.0f && Vector3<float>::dot(n, corners[1]) - d < 0.0f &&
                 Vector3<float>::dot(n, corners[2]) - d < 0.0f)
        {
            below.push_back(unsigned(t));
        }
    });
    negativeSide.insert(below.begin(), below.end());
    if (met.empty())
        return false;

    outIndices.resize(size_t(indexCount));
    tbb::parallel_for(0, indexCount, [&](int i) { outIndices[size_t(i)] = unsigned(indices[i]); });
    outVertices.assign(vertices, vertices + size_t(stride) * size_t(vertexCount));

    // Records in triangle order, so the numbering of new vertices does not depend on the workers.
    std::vector<TriangleIntersection> records(met.begin(), met.end());
    std::sort(records.begin(), records.end(), [](const TriangleIntersection& a, const TriangleIntersection& b) {
        return a.triangleIndex < b.triangleIndex;
    });
    EdgeVertexTable table;
    for (const TriangleIntersection& r : records)
    {
        const unsigned t = r.triangleIndex;
        const size_t w = r.vertexHits.size(), e = r.edgeHits.size();
        if (w == 1 && e == 1 && r.edgeHits.count(*r.vertexHits.begin()))
        {
            const short k = *r.vertexHits.begin();
            CutTriangleThroughVertex(t, k, r.edgeHits.at(k), r, table, outVertices, outIndices, stride, normalOffset,
                                     uvOffset, positiveSide, negativeSide);
        }
        else if (e == 2)
        {
            CutTriangleThroughEdges(t, r, table, outVertices, outIndices, stride, normalOffset, uvOffset, positiveSide,
                                    negativeSide);
        }
        else if (!r.innerPoints.empty())
        {
            const short k = e > 0 ? r.edgeHits.begin()->first : (w > 0 ? *r.vertexHits.begin() : short(0));
            CutTriangleThroughInner(t, k, r, r.innerPoints.front(), table, outVertices, outIndices, stride,
                                    normalOffset, uvOffset);
        }
        else if (e == 1)
        {
            const short k = r.edgeHits.begin()->first;
            CutTriangleThroughVertex(t, k, r.edgeHits.begin()->second, r, table, outVertices, outIndices, stride,
                                     normalOffset, uvOffset, positiveSide, negativeSide);
        }
    }
    return true;
}

template class MeshCleanCut<unsigned short>;
template class MeshCleanCut<unsigned int>;

} // namespace Algorithm
} // namespace Zenthor
