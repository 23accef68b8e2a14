#include "retopology/include/Tess/kxPolyTriangulate.h"

#include <cmath>
#include <vector>

namespace {

const unsigned short kDegenerate = 0x8002;
const unsigned short kReflex = 0x8001;
const unsigned short kNotEar = 0x8000;
const unsigned short kAngleFlag = 0x4000;
const unsigned short kLargeFlag = 0x2000;
const float kShortSide = 1e-5f;

inline bool isReflexOrDegenerate(unsigned short v) { return v == kReflex || v == kDegenerate; }

struct P2 {
    float x, y;
};

inline P2 pointAt(float const* points, unsigned short i) { return P2{points[2 * i], points[2 * i + 1]}; }

// Rates ring positions first..last (inclusive, wrapping) and returns how many of them
// are reflex or degenerate.
unsigned ComputeValues(bool useNormals, float const* normals, float const* points, unsigned short* ring, int ringSize,
                       float area, unsigned short angleThreshold, unsigned int first, unsigned int last,
                       unsigned short* values)
{
    unsigned count = 0;
    unsigned pos = first;
    for (int guard = 0; guard < ringSize; ++guard) {
        unsigned prevPos = pos == 0 ? ringSize - 1 : pos - 1;
        unsigned nextPos = pos + 1 == unsigned(ringSize) ? 0 : pos + 1;
        P2 c = pointAt(points, ring[pos]);
        P2 p = pointAt(points, ring[prevPos]);
        P2 n = pointAt(points, ring[nextPos]);
        float ax = p.x - c.x, ay = p.y - c.y;
        float bx = n.x - c.x, by = n.y - c.y;
        float la = std::sqrt(ax * ax + ay * ay);
        float lb = std::sqrt(bx * bx + by * by);
        unsigned short value;
        if (!(la >= kShortSide) || !(lb >= kShortSide)) {
            value = kDegenerate;
        } else {
            float cross = ax * by - ay * bx;
            if (cross < 0.0f) {
                value = kReflex;
            } else {
                float dotUnits = (ax / la) * (bx / lb) + (ay / la) * (by / lb);
                int angle = int((1.0f - dotUnits) * 31.9995f);
                angle = angle < 0 ? 0 : (angle > 63 ? 63 : angle);
                value = (unsigned short)angle;
                if (useNormals) {
                    if (angle > angleThreshold)
                        value |= kAngleFlag;
                    if (angle != 0 || (value & kAngleFlag)) {
                        float const* np = normals + 3 * ring[prevPos];
                        float const* nn = normals + 3 * ring[nextPos];
                        float d = np[0] * nn[0] + np[1] * nn[1] + np[2] * nn[2];
                        int part = int((1.0f - d) * 63.9995f);
                        part = part < 0 ? 0 : (part > 63 ? 63 : part);
                        value = (unsigned short)(value + (part << 6));
                    }
                }
                if (cross > 1.5f * area)
                    value |= kLargeFlag;
            }
        }
        values[pos] = value;
        if (isReflexOrDegenerate(value))
            ++count;
        if (pos == last)
            break;
        pos = nextPos;
    }
    return count;
}

// Edge functions of q against the triangle (a, b, c); inside means all >= 0 or all <= 0.
inline bool inClosedTriangle(P2 a, P2 b, P2 c, P2 q)
{
    float e0 = (b.x - a.x) * (q.y - a.y) - (b.y - a.y) * (q.x - a.x);
    float e1 = (c.x - b.x) * (q.y - b.y) - (c.y - b.y) * (q.x - b.x);
    float e2 = (a.x - c.x) * (q.y - c.y) - (a.y - c.y) * (q.x - c.x);
    return (e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0);
}

// Barycentric weight of corner b in triangle (a, b, c).
inline float weightOfTip(P2 a, P2 b, P2 c, P2 q)
{
    float total = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    if (total == 0.0f)
        return 0.0f;
    float part = (c.x - a.x) * (q.y - a.y) - (c.y - a.y) * (q.x - a.x);
    return -part / total;
}

} // namespace

int kxPolyTriangulate::compute(bool useNormals, float const* normals, float* points, int outerCount,
                               unsigned int holeCount, unsigned int pointCount, unsigned short* triangles)
{
    if (outerCount < 3)
        return 0;
    if (!points || !triangles || (useNormals && !normals))
        return -1;
    if (pointCount > kMaxPoints || unsigned(outerCount) > pointCount || holeCount > pointCount)
        return -1;

    // Holes: first indices strictly increasing inside [outerCount, pointCount).
    std::vector<unsigned> holeStart(holeCount + 1);
    unsigned previous = unsigned(outerCount);
    for (unsigned h = 0; h < holeCount; ++h) {
        float f = points[2 * pointCount + 2 * h];
        if (!std::isfinite(f) || f < float(outerCount) || f >= float(pointCount) || f != std::floor(f))
            return -1;
        unsigned s = unsigned(f);
        if (h > 0 && s <= previous)
            return -1;
        holeStart[h] = s;
        previous = s;
    }
    holeStart[holeCount] = pointCount;

    const unsigned capacity = pointCount + 2 * holeCount;
    const long maxTriangles = long(pointCount) + 2L * holeCount - 2;
    std::vector<unsigned short> ring(capacity);
    std::vector<unsigned short> values(capacity);
    std::vector<unsigned> pending(holeCount);
    int ringSize = outerCount;
    for (int i = 0; i < outerCount; ++i)
        ring[i] = (unsigned short)i;
    for (unsigned h = 0; h < holeCount; ++h)
        pending[h] = h;

    float area = 0.0f;
    for (int i = 0; i < outerCount; ++i) {
        P2 a = pointAt(points, (unsigned short)i);
        P2 b = pointAt(points, (unsigned short)((i + 1) % outerCount));
        area += a.x * b.y - a.y * b.x;
    }
    area = std::fabs(area * 0.5f);

    unsigned short threshold = 47;
    unsigned reflexCount =
        ComputeValues(useNormals, normals, points, ring.data(), ringSize, area, threshold, 0, ringSize - 1, values.data());
    int written = 0;

    auto emit = [&](unsigned short a, unsigned short b, unsigned short c) {
        if (written >= maxTriangles)
            return false;
        triangles[3 * written] = a;
        triangles[3 * written + 1] = b;
        triangles[3 * written + 2] = c;
        ++written;
        return true;
    };

    for (;;) {
        if (pending.empty() && ringSize == 3) {
            if (!emit(ring[0], ring[1], ring[2]))
                return -1;
            return written;
        }

        // Choose the ear.
        int cand = -1;
        bool degenerate = false;
        for (int i = ringSize - 1; i >= 0; --i) {
            unsigned short v = values[i];
            if (v == kDegenerate) {
                cand = i;
                degenerate = true;
                break;
            }
            if ((v & kNotEar) || v > 0x5fff)
                continue;
            if (cand < 0 || v <= values[cand])
                cand = i;
        }
        if (cand < 0)
            return -1;

        int prevPos = cand == 0 ? ringSize - 1 : cand - 1;
        int nextPos = cand + 1 == ringSize ? 0 : cand + 1;
        P2 pa = pointAt(points, ring[prevPos]);
        P2 pb = pointAt(points, ring[cand]);
        P2 pc = pointAt(points, ring[nextPos]);

        if (!degenerate && reflexCount > 0) {
            bool blocked = false;
            for (int j = 0; j < ringSize && !blocked; ++j) {
                if (j == prevPos || j == nextPos || j == cand || !isReflexOrDegenerate(values[j]))
                    continue;
                unsigned short idx = ring[j];
                if (idx == ring[prevPos] || idx == ring[cand] || idx == ring[nextPos])
                    continue;
                if (inClosedTriangle(pa, pb, pc, pointAt(points, idx)))
                    blocked = true;
            }
            if (blocked) {
                values[cand] = kNotEar;
                continue;
            }
        }

        if (!degenerate && !pending.empty()) {
            int bestSlot = -1;
            unsigned bestPoint = 0;
            float bestWeight = 0.0f;
            for (int k = int(pending.size()) - 1; k >= 0; --k) {
                unsigned h = pending[k];
                for (unsigned q = holeStart[h]; q < holeStart[h + 1]; ++q) {
                    P2 pq = pointAt(points, (unsigned short)q);
                    if (!inClosedTriangle(pa, pb, pc, pq))
                        continue;
                    float w = weightOfTip(pa, pb, pc, pq);
                    if (bestSlot < 0 || w > bestWeight) {
                        bestSlot = k;
                        bestPoint = q;
                        bestWeight = w;
                    }
                }
            }
            if (bestSlot >= 0) {
                unsigned h = pending[bestSlot];
                unsigned s = holeStart[h], e = holeStart[h + 1];
                unsigned insert = (e - s) + 2;
                if (unsigned(ringSize) + insert > capacity)
                    return -1;
                // Correct the count for the candidate before it is re-rated.
                if (isReflexOrDegenerate(values[cand]))
                    --reflexCount;
                for (int j = ringSize - 1; j > cand; --j) {
                    ring[j + insert] = ring[j];
                    values[j + insert] = values[j];
                }
                unsigned at = unsigned(cand) + 1;
                for (unsigned q = bestPoint; q < e; ++q)
                    ring[at++] = (unsigned short)q;
                for (unsigned q = s; q <= bestPoint; ++q)
                    ring[at++] = (unsigned short)q;
                ring[at++] = ring[cand];
                ringSize += int(insert);
                reflexCount += ComputeValues(useNormals, normals, points, ring.data(), ringSize, area, threshold,
                                             unsigned(cand), unsigned(cand) + insert, values.data());
                pending.erase(pending.begin() + bestSlot);
                continue;
            }
            if (ringSize == 3) {
                pending.clear();
                continue;
            }
        }

        // Clip.
        unsigned short cv = values[cand];
        if (cv & kAngleFlag) {
            threshold = cv & 0x3f;
            for (int j = 0; j < ringSize; ++j)
                if (!(values[j] & kNotEar) && (values[j] & 0x3f) >= threshold)
                    values[j] &= (unsigned short)~kAngleFlag;
        }
        if (!emit(ring[cand], ring[nextPos], ring[prevPos]))
            return -1;
        if (isReflexOrDegenerate(values[cand]))
            --reflexCount;
        if (isReflexOrDegenerate(values[prevPos]))
            --reflexCount;
        if (isReflexOrDegenerate(values[nextPos]))
            --reflexCount;
        for (int j = cand; j + 1 < ringSize; ++j) {
            ring[j] = ring[j + 1];
            values[j] = values[j + 1];
        }
        --ringSize;
        if (ringSize < 3)
            return written;
        int np = cand == ringSize ? 0 : cand;      // old next
        int pp = np == 0 ? ringSize - 1 : np - 1; // old previous
        reflexCount += ComputeValues(useNormals, normals, points, ring.data(), ringSize, area, threshold, unsigned(pp),
                                     unsigned(pp), values.data());
        reflexCount += ComputeValues(useNormals, normals, points, ring.data(), ringSize, area, threshold, unsigned(np),
                                     unsigned(np), values.data());
    }
}
