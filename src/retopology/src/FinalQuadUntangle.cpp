#include "retopology/include/FinalQuadUntangle.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <set>
#include <unordered_set>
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

namespace {
// The quads' corners, the quads each corner has, and the corners that stay: those on the quads'
// boundary (an edge not in two quads) and those anchored on a feature edge or the working mesh's
// boundary.
struct QuadCorners {
    std::vector<std::vector<int>> around;
    std::vector<char> usable; // four corners in range
    std::vector<char> fixed;
    std::vector<TopoMeshVertex> anchor;

    QuadCorners(int nv, const kx::vector<TopoMeshVertex>& anchors, const kx::vector<kx::vector<int>>& faces)
        : around(nv), usable(faces.size(), 0), fixed(nv, 0), anchor(nv)
    {
        std::map<std::pair<int, int>, int> edgeUses;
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
        for (const auto& e : edgeUses)
            if (e.second != 2) fixed[e.first.first] = fixed[e.first.second] = 1;
        for (int i = 0; i < nv && i < anchors.size(); ++i) anchor[i] = anchors[i];
        for (int i = 0; i < nv; ++i) {
            if (anchor[i].isNull() || anchor[i].edge().isNull()) continue;
            if (anchor[i].onBoundary()) fixed[i] = 1;
            for (kxGeom::TopoMeshEdgeVertexIterator it(anchor[i]); it.valid() && !fixed[i]; it.next())
                if (getEdgeFeatureMark(it.edge()) > 0) fixed[i] = 1;
        }
    }
};
} // namespace

int untangleFinalQuads(kx::vector<Point>& positions, const kx::vector<TopoMeshVertex>& anchors, const kx::vector<kx::vector<int>>& faces)
{
    const int nv = positions.size();
    QuadCorners corners(nv, anchors, faces);
    const std::vector<std::vector<int>>& around = corners.around;
    const std::vector<char>& usable = corners.usable;
    const std::vector<char>& fixed = corners.fixed;
    std::vector<TopoMeshVertex>& anchor = corners.anchor;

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

LayoutSurface LayoutSurface::of(kxGeom::TopoMesh* mesh)
{
    LayoutSurface s;
    if (!mesh) return s;
    for (TopoMeshVertex v = mesh->firstVertex(); !v.isNull(); v = v.next()) {
        s.index.emplace(v, static_cast<int>(s.points.size()));
        s.points.push_back(v.point());
    }
    s.normals.assign(s.points.size(), Vector(0, 0, 0));
    std::vector<int> corners;
    for (TopoMeshFace f = mesh->firstFace(); !f.isNull(); f = f.next()) {
        corners.clear();
        TopoMeshEdge e = f.edge();
        for (int guard = 0; !e.isNull() && guard < 64; ++guard) {
            const auto it = s.index.find(e.origin());
            if (it != s.index.end()) corners.push_back(it->second);
            e = e.nextInFace();
            if (e == f.edge()) break;
        }
        Vector n(0, 0, 0);
        for (size_t k = 1; k + 1 < corners.size(); ++k)
            n += cross(s.points[corners[k]] - s.points[corners[0]], s.points[corners[k + 1]] - s.points[corners[0]]);
        for (int c : corners) s.normals[c] += n;
    }
    for (Vector& n : s.normals)
        if (!n.normalize()) n = Vector(0, 0, 0);
    return s;
}

double quadFoldScore(const Point& a, const Point& b, const Point& c, const Point& d, const Vector& n)
{
    const Point p[4] = {a, b, c, d};
    Vector corner[4]; // the triangle at each corner, facing as the winding does
    double length[4];
    double worst = 1;
    for (int i = 0; i < 4; ++i) {
        corner[i] = cross(p[(i + 1) % 4] - p[i], p[(i + 3) % 4] - p[i]);
        length[i] = corner[i].length();
        if (!(length[i] > 0)) return -1;
        worst = std::min(worst, (corner[i] * n) / length[i]);
    }
    // split along a-c: the triangles at b and d; along b-d: those at a and c
    worst = std::min(worst, (corner[1] * corner[3]) / (length[1] * length[3]));
    return std::min(worst, (corner[0] * corner[2]) / (length[0] * length[2]));
}

namespace {
// At most this score a quad counts as folded; a move that brings every quad around its corner to
// kUnfolded unfolds them with room to spare.
const double kFolded = 0;
const double kUnfolded = 0.2;
const size_t kSearchVertices = 2048;
const int kUnfoldRounds = 40;
const int kLattice = 4;
const size_t kRefinedSpots = 8;
// Noise puts the input on both sides of the layout surface: at least this share of the vertices
// near a corner that are off it by more than kFlat of a quad's edge lie on the rarer side.
const double kNoiseShare = 0.05;
const double kFlat = 1e-3;
const int kDepthSamples = 4;
const double kNoiseReach = 3; // in mean quad edges
const double kWidest = 2;
const int kIdleRounds = 3;
// Bounds the work of a tangle no move undoes: about a second for 2,000 quads.
const long kEvaluationsPerQuad = 1000;
} // namespace

int unfoldFinalQuads(kx::vector<Point>& positions, const kx::vector<TopoMeshVertex>& anchors, const kx::vector<kx::vector<int>>& faces,
                     const LayoutSurface& layout)
{
    const int nv = positions.size();
    const int nf = faces.size();
    QuadCorners corners(nv, anchors, faces);
    const std::vector<std::vector<int>>& around = corners.around;
    std::vector<TopoMeshVertex>& anchor = corners.anchor;
    auto layoutIndex = [&](TopoMeshVertex v) {
        const auto it = layout.index.find(v);
        return it == layout.index.end() ? -1 : it->second;
    };
    std::vector<int> at(nv, -1); // the layout surface's index of each corner's anchor
    for (int i = 0; i < nv; ++i)
        if (!anchor[i].isNull()) at[i] = layoutIndex(anchor[i]);
    std::vector<char> judged(nf, 0);
    for (int f = 0; f < nf; ++f) {
        if (!corners.usable[f]) continue;
        judged[f] = 1;
        for (int c : faces[f]) judged[f] = judged[f] && at[c] >= 0;
    }
    // The quads across each side, and the side of the layout normals the windings face.
    std::map<std::pair<int, int>, int> sideOf;
    for (int f = 0; f < nf; ++f)
        if (judged[f])
            for (int j = 0; j < 4; ++j) sideOf[{faces[f][j], faces[f][(j + 1) % 4]}] = f;
    std::vector<std::vector<int>> across(nf);
    double side = 0;
    for (int f = 0; f < nf; ++f) {
        if (!judged[f]) continue;
        const auto& q = faces[f];
        for (int j = 0; j < 4; ++j) {
            const auto twin = sideOf.find({q[(j + 1) % 4], q[j]});
            if (twin != sideOf.end()) across[f].push_back(twin->second);
        }
        Vector normals(0, 0, 0);
        for (int c : q) normals += layout.normals[at[c]];
        const auto& l = layout.points;
        side += cross(l[at[q[2]]] - l[at[q[0]]], l[at[q[3]]] - l[at[q[1]]]) * normals;
    }
    const double facing = side < 0 ? -1 : 1;
    double meanEdge = 0;
    int edges = 0;
    for (int f = 0; f < nf; ++f)
        if (judged[f])
            for (int j = 0; j < 4; ++j, ++edges)
                meanEdge += (layout.points[at[faces[f][j]]] - layout.points[at[faces[f][(j + 1) % 4]]]).length();
    meanEdge /= std::max(edges, 1);
    auto winding = [&](int f) {
        const auto& q = faces[f];
        return cross(positions[q[2]] - positions[q[0]], positions[q[3]] - positions[q[1]]);
    };
    auto score = [&](int f) {
        const auto& q = faces[f];
        Vector n(0, 0, 0);
        for (int c : q) n += layout.normals[at[c]];
        if (!n.normalize()) return 1.0; // no normal to judge by
        double s = quadFoldScore(positions[q[0]], positions[q[1]], positions[q[2]], positions[q[3]], n * facing);
        const Vector w = winding(f);
        for (int g : across[f]) {
            const Vector wg = winding(g);
            const double l = w.length() * wg.length();
            s = std::min(s, l > 0 ? (w * wg) / l : -1.0);
        }
        return s;
    };
    // How folded the quads around a corner are: how many are folded, their scores' sum (each
    // counted up to kUnfolded) and the worst.
    struct Folds {
        int count = 0;
        double sum = 0, worst = 1;
        bool betterThan(const Folds& o) const { return count < o.count || (count == o.count && sum > o.sum + 1e-9); }
    };
    auto foldsAround = [&](int v) {
        Folds r;
        for (int f : around[v]) {
            if (!judged[f]) continue;
            const double s = score(f);
            r.count += s <= kFolded ? 1 : 0;
            r.sum += std::min(s, kUnfolded);
            r.worst = std::min(r.worst, s);
        }
        return r;
    };

    // The working-mesh vertices reached from start whose layout places are within reach of origin.
    auto within = [&](TopoMeshVertex start, const Point& origin, double reach) {
        std::vector<TopoMeshVertex> found{start};
        std::unordered_set<TopoMeshVertex> seen{start};
        for (size_t k = 0; k < found.size() && found.size() < kSearchVertices; ++k)
            for (kxGeom::TopoMeshEdgeVertexIterator it(found[k]); it.valid(); it.next()) {
                const TopoMeshVertex w = it.edge().dest();
                const int i = layoutIndex(w);
                if (i >= 0 && (layout.points[i] - origin).length() <= reach && seen.insert(w).second) found.push_back(w);
            }
        return found;
    };
    const std::vector<TopoMeshVertex> home = anchor;
    std::vector<TopoMeshVertex> reached;
    struct Spot {
        Point position, onLayout;
        TopoMeshVertex near; // the working-mesh vertex nearest, whose normal the spot takes
    };
    std::vector<Spot> spots;
    std::vector<Folds> spotFolds;
    double widen = 1; // grows while no corner can move
    int fewest = nf + 1, idle = 0;
    std::vector<signed char> noiseAround(nv, -1); // unknown, no, yes
    long evaluations = 0;
    std::vector<char> dirty(nv, 1); // a corner that could not move looks again once a move nearby changed its quads
    for (int round = 0; round < kUnfoldRounds; ++round) {
        std::set<int> folding;
        for (int f = 0; f < nf; ++f)
            if (judged[f] && score(f) <= kFolded)
                for (int c : faces[f]) folding.insert(c);
        // The corners with the most folded quads around first: the one that folds them, mostly.
        std::vector<std::pair<Folds, int>> candidates;
        for (int c : folding) candidates.push_back({foldsAround(c), c});
        std::stable_sort(candidates.begin(), candidates.end(), [](const std::pair<Folds, int>& a, const std::pair<Folds, int>& b) {
            return a.first.count > b.first.count || (a.first.count == b.first.count && a.first.sum < b.first.sum - 1e-9);
        });
        int moved = 0;
        for (const auto& candidate : candidates) {
            const int v = candidate.second;
            if (evaluations > kEvaluationsPerQuad * nf) break;
            if (corners.fixed[v] || at[v] < 0 || home[v].isNull() || !dirty[v]) continue;
            dirty[v] = 0;
            const Folds before = foldsAround(v);
            if (before.count == 0) continue;
            const int start = layoutIndex(home[v]);
            if (start < 0) continue;
            const Point origin = layout.points[start];
            // As far as the farthest corner it shares an edge with, on the layout surface.
            double reach = 0;
            for (int f : around[v]) {
                const auto& q = faces[f];
                const int j = static_cast<int>(std::find(q.begin(), q.end(), v) - q.begin());
                for (int w : {q[(j + 1) % 4], q[(j + 3) % 4]})
                    if (at[w] >= 0) reach = std::max(reach, (layout.points[at[w]] - origin).length());
            }
            reach = std::min(reach, meanEdge) * widen;
            if (!(reach > 0)) continue;
            // The working-mesh vertices within reach of the corner's first place on the layout surface.
            reached = within(home[v], origin, reach);
            // A fold where the input lies off the layout surface to one side only is the input's
            // shape (a crease the smoothing rounded), not noise: such corners stay.
            if (noiseAround[v] < 0) {
                int above = 0, below = 0;
                for (const TopoMeshVertex& w : within(home[v], origin, kNoiseReach * meanEdge)) {
                    const int i = layoutIndex(w);
                    const double depth = (w.point() - layout.points[i]) * layout.normals[i];
                    if (std::fabs(depth) <= kFlat * meanEdge) continue;
                    ++(depth > 0 ? above : below);
                }
                noiseAround[v] = above + below >= kDepthSamples && std::min(above, below) >= kNoiseShare * (above + below) ? 1 : 0;
            }
            if (noiseAround[v] == 0) continue;
            // Places on the working mesh's faces there: its vertices, and points of a lattice over
            // each triangle (on the surface the corners lie on, as the faces' corners are).
            spots.clear();
            for (const TopoMeshVertex& w : reached) spots.push_back({w.point(), layout.points[layoutIndex(w)], w});
            const Point startPosition = positions[v];
            const TopoMeshVertex startAnchor = anchor[v];
            const int startAt = at[v];
            int best = -1;
            Folds bestFolds = before;
            double bestDistance = -1;
            // Nearest first: the first spot that unfolds is the one taken.
            auto consider = [&](size_t from) {
                std::sort(spots.begin() + from, spots.end(), [&origin](const Spot& a, const Spot& b) {
                    return (a.onLayout - origin).lengthSquared() < (b.onLayout - origin).lengthSquared();
                });
                for (int c = static_cast<int>(from); c < static_cast<int>(spots.size()); ++c) {
                    ++evaluations;
                    positions[v] = spots[c].position;
                    at[v] = layoutIndex(spots[c].near);
                    const Folds f = foldsAround(v);
                    if (c < static_cast<int>(spotFolds.size())) spotFolds[c] = f;
                    const double d = (spots[c].onLayout - origin).length();
                    const bool unfolds = f.count == 0 && f.worst >= kUnfolded;
                    const bool bestUnfolds = best >= 0 && bestFolds.count == 0 && bestFolds.worst >= kUnfolded;
                    if (unfolds ? (!bestUnfolds || d < bestDistance) : (!bestUnfolds && f.betterThan(bestFolds))) {
                        best = c;
                        bestFolds = f;
                        bestDistance = d;
                    }
                    if (unfolds) return;
                }
            };
            spotFolds.assign(spots.size(), Folds());
            consider(0);
            const size_t vertexSpots = spots.size();
            // Only once moves to vertices are spent: points between them, on the faces around the
            // vertices that fold the quads least.
            std::vector<int> seeds(vertexSpots);
            for (size_t c = 0; c < vertexSpots; ++c) seeds[c] = static_cast<int>(c);
            const size_t refined = std::min(vertexSpots, kRefinedSpots);
            std::partial_sort(seeds.begin(), seeds.begin() + refined, seeds.end(),
                              [&](int a, int b) { return spotFolds[a].betterThan(spotFolds[b]); });
            seeds.resize(refined);
            std::unordered_set<TopoMeshFace> faceSeen;
            for (size_t r = 0; widen > 1 && r < seeds.size() && !(best >= 0 && bestFolds.count == 0 && bestFolds.worst >= kUnfolded); ++r) {
                const TopoMeshVertex w = spots[seeds[r]].near;
                for (kxGeom::TopoMeshEdgeVertexIterator it(w); it.valid(); it.next()) {
                    const TopoMeshFace f = it.edge().face();
                    if (f.isNull() || !faceSeen.insert(f).second) continue;
                    const TopoMeshEdge e = f.edge();
                    const TopoMeshVertex t[3] = {e.origin(), e.dest(), e.nextInFace().dest()};
                    if (e.nextInFace().nextInFace().nextInFace() != e) continue;
                    int li[3];
                    bool known = true;
                    for (int k = 0; k < 3; ++k) known = known && (li[k] = layoutIndex(t[k])) >= 0;
                    if (!known) continue;
                    for (int i = 0; i <= kLattice; ++i)
                        for (int j = 0; i + j <= kLattice; ++j) {
                            const int k = kLattice - i - j;
                            if (i == kLattice || j == kLattice || k == kLattice) continue; // the corners
                            const double wi = double(i) / kLattice, wj = double(j) / kLattice, wk = double(k) / kLattice;
                            const Point onLayout = layout.points[li[0]] * wi + layout.points[li[1]] * wj + layout.points[li[2]] * wk;
                            if ((onLayout - origin).length() > reach) continue;
                            const int nearest = i >= j && i >= k ? 0 : j >= k ? 1 : 2;
                            spots.push_back({t[0].point() * wi + t[1].point() * wj + t[2].point() * wk, onLayout, t[nearest]});
                        }
                }
            }
            consider(vertexSpots);
            positions[v] = startPosition;
            anchor[v] = startAnchor;
            at[v] = startAt;
            if (best < 0) continue;
            positions[v] = spots[best].position;
            anchor[v] = spots[best].near;
            at[v] = layoutIndex(anchor[v]);
            ++moved;
            // the corners whose quads' scores this move changes look again
            for (int f : around[v]) {
                for (int c : faces[f]) dirty[c] = 1;
                for (int g : across[f])
                    for (int c : faces[g]) dirty[c] = 1;
            }
        }
        int left = 0;
        for (int f = 0; f < nf; ++f)
            if (judged[f] && score(f) <= kFolded) ++left;
        // Moves that no longer lessen the folded quads go round in circles: look farther, or stop.
        if (left < fewest) {
            fewest = left;
            idle = 0;
        } else {
            ++idle;
        }
        if (left == 0 || evaluations > kEvaluationsPerQuad * nf) break;
        if (moved == 0 || idle >= kIdleRounds) {
            if (widen >= kWidest) break;
            widen += 0.5;
            idle = 0;
            std::fill(dirty.begin(), dirty.end(), 1);
        }
    }
    int left = 0;
    for (int f = 0; f < nf; ++f)
        if (judged[f] && score(f) <= kFolded) ++left;
    return left;
}

} // namespace Retopo
