#include "retopology/include/FinalQuadUntangle.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "retopology/include/UtilMetadata.h"

using kxGeom::TopoMeshEdge;
using kxGeom::TopoMeshFace;
using kxGeom::TopoMeshVertex;
using kxLinear::Point;
using kxLinear::Vector;
using kxLinear::cross;

namespace Retopo {

namespace {
// Corners below this signed sine need work: concave or folded corners, and those nearly straight.
const double kQualityBound = 0.1;
const int kRounds = 10;
const size_t kSearchFaces = 4096;

Point closestOnTriangle(const Point& p, const Point& a, const Point& b, const Point& c)
{
    const Vector ab = b - a, ac = c - a, ap = p - a;
    const double d1 = ab * ap, d2 = ac * ap;
    if (d1 <= 0 && d2 <= 0) return a;
    const Vector bp = p - b;
    const double d3 = ab * bp, d4 = ac * bp;
    if (d3 >= 0 && d4 <= d3) return b;
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
    const Vector cp = p - c;
    const double d5 = ab * cp, d6 = ac * cp;
    if (d6 >= 0 && d5 <= d6) return c;
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    const double denominator = va + vb + vc;
    if (!(std::fabs(denominator) > 0)) return a;
    return a + ab * (vb / denominator) + ac * (vc / denominator);
}

struct Hit {
    Point point;
    TopoMeshVertex vertex; // the face corner nearest to the point
    double distance = -1;
};

// The point of the face (a fan from its first corner) nearest to p.
Hit closestOnFace(TopoMeshFace f, const Point& p)
{
    std::vector<TopoMeshVertex> corners;
    TopoMeshEdge e = f.edge();
    for (int guard = 0; !e.isNull() && guard < 64; ++guard) {
        corners.push_back(e.origin());
        e = e.nextInFace();
        if (e == f.edge()) break;
    }
    Hit best;
    for (size_t k = 1; k + 1 < corners.size(); ++k) {
        const Point q = closestOnTriangle(p, corners[0].point(), corners[k].point(), corners[k + 1].point());
        const double d = (q - p).length();
        if (best.distance < 0 || d < best.distance) {
            best.point = q;
            best.distance = d;
        }
    }
    if (best.distance < 0) return best;
    double nearest = -1;
    for (const TopoMeshVertex& c : corners) {
        const double d = (c.point() - best.point).length();
        if (nearest < 0 || d < nearest) {
            nearest = d;
            best.vertex = c;
        }
    }
    return best;
}

// The surface point nearest to target among the faces reached from the anchor's fan through
// faces no farther than reach from target.
Hit projectNear(TopoMeshVertex anchor, const Point& target, double reach)
{
    Hit best;
    if (anchor.isNull() || anchor.edge().isNull()) return best;
    std::set<TopoMeshFace> seen;
    std::deque<TopoMeshFace> queue;
    auto push = [&](TopoMeshFace f) {
        if (!f.isNull() && seen.insert(f).second) queue.push_back(f);
    };
    for (kxGeom::TopoMeshEdgeVertexIterator it(anchor); it.valid(); it.next()) {
        push(it.edge().face());
        if (!it.edge().prevInFace().twin().isNull()) push(it.edge().prevInFace().twin().face());
    }
    while (!queue.empty() && seen.size() < kSearchFaces) {
        const TopoMeshFace f = queue.front();
        queue.pop_front();
        const Hit h = closestOnFace(f, target);
        if (h.distance < 0) continue;
        if (best.distance < 0 || h.distance < best.distance) best = h;
        if (h.distance > reach) continue;
        TopoMeshEdge e = f.edge();
        for (int guard = 0; guard < 64; ++guard) {
            if (!e.twin().isNull()) push(e.twin().face());
            e = e.nextInFace();
            if (e == f.edge()) break;
        }
    }
    return best;
}
} // namespace

double quadCornerQuality(const Point& a, const Point& b, const Point& c, const Point& d)
{
    const Point p[4] = {a, b, c, d};
    Vector n = cross(c - a, d - b);
    if (!n.normalize()) return -1;
    double worst = 1;
    for (int i = 0; i < 4; ++i) {
        const Vector in = p[i] - p[(i + 3) % 4], out = p[(i + 1) % 4] - p[i];
        const double l = in.length() * out.length();
        if (!(l > 0)) return -1;
        worst = std::min(worst, (cross(in, out) * n) / l);
    }
    return worst;
}

int untangleFinalQuads(kx::vector<Point>& positions, const kx::vector<TopoMeshVertex>& anchors, const kx::vector<kx::vector<int>>& faces)
{
    const int nv = positions.size();
    std::vector<std::vector<int>> around(nv);
    std::map<std::pair<int, int>, int> edgeUses;
    std::vector<char> usable(faces.size(), 0);
    for (int f = 0; f < faces.size(); ++f) {
        const auto& q = faces[f];
        if (q.size() != 4) continue;
        bool inRange = true;
        for (int c : q) inRange = inRange && c >= 0 && c < nv;
        if (!inRange) continue;
        usable[f] = 1;
        for (int j = 0; j < 4; ++j) {
            around[q[j]].push_back(f);
            const int a = q[j], b = q[(j + 1) % 4];
            ++edgeUses[{std::min(a, b), std::max(a, b)}];
        }
    }
    std::vector<char> fixed(nv, 0);
    for (const auto& e : edgeUses)
        if (e.second != 2) fixed[e.first.first] = fixed[e.first.second] = 1;
    std::vector<TopoMeshVertex> anchor(nv);
    for (int i = 0; i < nv && i < anchors.size(); ++i) anchor[i] = anchors[i];
    // Corners on feature curves or the working mesh's boundary stay on them.
    for (int i = 0; i < nv; ++i) {
        if (anchor[i].isNull() || anchor[i].edge().isNull()) continue;
        if (anchor[i].onBoundary()) fixed[i] = 1;
        for (kxGeom::TopoMeshEdgeVertexIterator it(anchor[i]); it.valid() && !fixed[i]; it.next())
            if (getEdgeFeatureMark(it.edge()) > 0) fixed[i] = 1;
    }

    auto quality = [&](int f) {
        const auto& q = faces[f];
        return quadCornerQuality(positions[q[0]], positions[q[1]], positions[q[2]], positions[q[3]]);
    };
    auto worstAround = [&](int v) {
        double worst = 1;
        for (int f : around[v]) worst = std::min(worst, quality(f));
        return worst;
    };

    for (int round = 0; round < kRounds; ++round) {
        std::set<int> candidates;
        for (int f = 0; f < faces.size(); ++f)
            if (usable[f] && quality(f) < kQualityBound)
                for (int c : faces[f]) candidates.insert(c);
        int moved = 0;
        for (int v : candidates) {
            if (fixed[v] || anchor[v].isNull() || around[v].empty()) continue;
            const double before = worstAround(v);
            if (before >= kQualityBound) continue;
            Vector centre(0, 0, 0);
            for (int f : around[v])
                for (int c : faces[f]) centre += positions[c] * 0.25;
            centre = centre / static_cast<double>(around[v].size());
            const Point start = positions[v];
            bool accepted = false;
            for (double step : {1.0, 0.5, 0.25}) {
                const Point target = start + (centre - start) * step;
                const Hit h = projectNear(anchor[v], target, 2 * (target - start).length());
                if (h.distance < 0) break;
                positions[v] = h.point;
                if (worstAround(v) > before) {
                    anchor[v] = h.vertex;
                    accepted = true;
                    break;
                }
                positions[v] = start;
            }
            moved += accepted ? 1 : 0;
        }
        if (moved == 0) break;
    }
    int left = 0;
    for (int f = 0; f < faces.size(); ++f)
        if (usable[f] && quality(f) <= 0) ++left;
    return left;
}

} // namespace Retopo
