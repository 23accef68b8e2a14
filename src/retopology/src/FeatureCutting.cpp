#include "retopology/include/FeatureCutting.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>

#include "retopology/include/UtilMetadata.h"
#include "retopology/include/UtilRetopo.h"
#include "retopology/include/UtilTime.h"
#include "retopology/include/UtilTopoMeshIterator.h"

using kxLinear::Point;

namespace cc {

namespace {

bool isCorner(TopoMeshFace f, TopoMeshVertex v) { return !f.isNull() && !v.isNull() && !f.adjacent(v).isNull(); }

std::set<TopoMeshFace> facesOfFacePoints(const CurvePoints& c)
{
    std::set<TopoMeshFace> s;
    for (TopoPoint* p : c)
        if (p && p->type == TopoPoint::OnFace && !getFace(*p).isNull())
            s.insert(getFace(*p));
    return s;
}

void extendBox(kxGeom::BoundingBox& box, const Point& p) { box.extend(float(p.x), float(p.y), float(p.z)); }

kx::vector<TopoPoint> copyPoints(const CurvePoints& c)
{
    kx::vector<TopoPoint> v;
    v.reserve(c.size());
    for (TopoPoint* p : c)
        if (p)
            v.push_back(*p);
    return v;
}

void markAndAppend(const kx::list<TopoMeshEdge>& from, int mark, kx::list<TopoMeshEdge>& to)
{
    for (TopoMeshEdge e : from) {
        if (e.isNull())
            continue;
        setEdgeFeatureMark(e, mark);
        to.push_back(e);
    }
}

void findCrossFacesOf(const std::vector<CurvePoints*>& curves, kx::vector<TopoMeshFace>& touched,
                      kx::vector<kx::vector<CurvePoints*>>& touchedCurves, kx::vector<TopoMeshFace>& crossing,
                      kx::vector<kx::vector<CurvePoints*>>& crossingCurves)
{
    touched.clear();
    touchedCurves.clear();
    touched.reserve(32);
    std::map<TopoMeshFace, size_t> slot;
    for (CurvePoints* c : curves)
        for (TopoPoint* p : *c) {
            if (!p || p->type != TopoPoint::OnFace)
                continue;
            TopoMeshFace f = getFace(*p);
            auto it = slot.find(f);
            if (it == slot.end()) {
                slot[f] = touched.size();
                touched.push_back(f);
                touchedCurves.push_back(kx::vector<CurvePoints*>{c});
            } else {
                kx::vector<CurvePoints*>& list = touchedCurves[it->second];
                if (std::find(list.begin(), list.end(), c) == list.end())
                    list.push_back(c);
            }
        }
    crossing.clear();
    crossingCurves.clear();
    crossing.reserve(touched.size());
    for (size_t i = 0; i < touched.size(); ++i)
        if (touchedCurves[i].size() > 1) {
            crossing.push_back(touched[i]);
            crossingCurves.push_back(touchedCurves[i]);
        }
}

void trimCurvesOf(TopoMesh& mesh, const std::vector<CurvePoints*>& curves, kx::vector<TopoMeshFace>& crossing,
                  kx::vector<kx::vector<CurvePoints*>>& crossingCurves, const kx::vector<bool>& closed,
                  const kx::vector<int>& marks, CCParameter param, kx::list<TopoMeshEdge>& edges)
{
    std::set<TopoMeshFace> crossingSet(crossing.begin(), crossing.end());
    auto isCrossing = [&](TopoMeshFace f) { return crossingSet.count(f) > 0; };

    // 1. Border vertices where a curve enters or leaves a crossing face.
    for (CurvePoints* c : curves) {
        for (auto it = c->begin(); it != c->end(); ++it) {
            auto nx = std::next(it);
            if (nx == c->end())
                break;
            TopoPoint* p = *it;
            TopoPoint* q = *nx;
            if (!p || !q || p->type != TopoPoint::OnFace || q->type != TopoPoint::OnFace)
                continue;
            TopoMeshFace G = getFace(*p), H = getFace(*q);
            if (G == H || (!isCrossing(G) && !isCrossing(H)))
                continue;
            TopoMeshVertex border;
            kx::vector<TopoMeshEdge> shared = sharedEdges(G, H);
            if (shared.empty()) {
                TopoMeshEdge corner = sharedVertex(G, H);
                if (!corner.isNull())
                    border = corner.origin();
            } else {
                TopoMeshEdge remembered;
                for (TopoMeshEdge e : shared) {
                    double t = intersectParameter(e.origin().point(), e.dest().point(), p->position, q->position);
                    if (std::fabs(t) < 1e-6) {
                        border = e.origin();
                        break;
                    }
                    if (std::fabs(t - 1) < 1e-6) {
                        border = e.dest();
                        break;
                    }
                    if (t > 0 && t < 1)
                        remembered = e;
                }
                if (border.isNull() && !remembered.isNull())
                    border = subdivideEdgeAccordingToIntersection(mesh, remembered, p->position, q->position);
            }
            if (border.isNull())
                continue;
            TopoPoint* bp = new TopoPoint();
            bp->vertex = border;
            bp->type = TopoPoint::OnVertex;
            bp->position = border.point();
            it = c->insert(nx, bp); // resumes at q
        }
    }

    // 2. The pieces outside the crossing faces, as open curves.
    for (size_t ci = 0; ci < curves.size(); ++ci) {
        kx::vector<TopoPoint> kept;
        for (TopoPoint* p : *curves[ci]) {
            if (!p)
                continue;
            if (p->type == TopoPoint::OnFace) {
                if (!isCrossing(getFace(*p)))
                    kept.push_back(*p);
            } else if (!p->vertex.isNull()) {
                bool outside = false;
                for (kxGeom::TopoMeshEdgeVertexIterator vi(p->vertex); vi.valid() && !outside; vi.next())
                    outside = !isCrossing(vi.edge().face());
                if (outside)
                    kept.push_back(*p);
            }
        }
        kx::list<TopoMeshEdge> piece;
        cutMeshAlongIsolatedCurve(&mesh, kept, false, param, piece);
        markAndAppend(piece, ci < marks.size() ? marks[ci] : 0, edges);
    }

    // 3. Segments of every curve inside each crossing face.
    std::vector<kx::vector<TopoPoint>> copies;
    std::map<const CurvePoints*, size_t> indexOf;
    for (size_t ci = 0; ci < curves.size(); ++ci) {
        indexOf[curves[ci]] = ci;
        copies.push_back(copyPoints(*curves[ci]));
    }
    for (size_t fi = 0; fi < crossing.size(); ++fi) {
        TopoMeshFace F = crossing[fi];
        kx::vector<LineSeg> segs;
        for (CurvePoints* c : crossingCurves[fi]) {
            auto found = indexOf.find(c);
            if (found == indexOf.end())
                continue;
            const size_t ci = found->second;
            kx::vector<TopoPoint>& pts = copies[ci];
            int n = int(pts.size());
            int u = 0;
            while (u < n) {
                int i = findTheFirstTopoPointAtFace(mesh, pts, u, F);
                if (i < 0)
                    break;
                TopoMeshVertex start, stop;
                kx::vector<int> indices;
                int next = i + 1;
                bool vertexThenFace = false;
                if (pts[i].type == TopoPoint::OnFace) {
                    stop = findTheCrossTopoPointAtFaceBorder(mesh, pts, n, i, next);
                    for (int k = i; k < next && k < n; ++k)
                        indices.push_back(k);
                } else {
                    if (i == n - 1)
                        break;
                    start = pts[i].vertex;
                    const TopoPoint& q = pts[i + 1];
                    if (q.type == TopoPoint::OnFace && getFace(q) == F) {
                        vertexThenFace = true;
                        stop = findTheCrossTopoPointAtFaceBorder(mesh, pts, n, i + 1, next);
                        for (int k = i + 1; k < next && k < n; ++k)
                            indices.push_back(k);
                    } else if (q.type == TopoPoint::OnVertex && q.vertex != start && isCorner(F, q.vertex)) {
                        stop = q.vertex;
                        next = i + 1;
                    }
                }
                const bool made = (!start.isNull() && (!stop.isNull() || !indices.empty())) ||
                                  (!indices.empty() && !stop.isNull());
                if (!made) {
                    if (vertexThenFace) {
                        u = i + 1;
                        continue;
                    }
                    break;
                }
                if (i == 0 && ci < closed.size() && closed[ci] && !indices.empty() && !stop.isNull())
                    closeFirstSegment(mesh, pts, n, true, indices, start);
                segs.push_back(LineSeg(&pts, start, stop, indices, -1, -1, false, false));
                u = std::max(next, i + 1);
            }
        }
        if (segs.empty())
            continue;
        kx::vector<kx::list<TopoMeshEdge>> lists(segs.size());
        scoreFaceWithLineSegs(mesh, param, F, segs, lists);
        for (size_t s = 0; s < segs.size(); ++s) {
            int mark = 0;
            for (size_t ci = 0; ci < copies.size(); ++ci)
                if (segs[s].points == &copies[ci])
                    mark = ci < marks.size() ? marks[ci] : 0;
            markAndAppend(lists[s], mark, edges);
        }
    }
}

std::vector<CurvePoints*> pointersTo(kx::list<CurvePoints>& curves)
{
    std::vector<CurvePoints*> out;
    for (CurvePoints& c : curves)
        out.push_back(&c);
    return out;
}

} // namespace

void cutMeshAlongCrossedCurves(TopoMesh* mesh, kx::list<CurvePoints>& curves, kx::vector<bool>& closed,
                               kx::vector<int>& marks, CCParameter param, kx::list<TopoMeshEdge>& edges)
{
    if (!mesh || curves.empty())
        return;
    kx::vector<TopoMeshFace> touched, crossing;
    kx::vector<kx::vector<CurvePoints*>> touchedCurves, crossingCurves;
    findCrossFaces(curves, touched, touchedCurves, crossing, crossingCurves);
    trimCurves(*mesh, curves, crossing, crossingCurves, closed, marks, param, edges);
}

void findCrossFacesAlongCurves(kx::list<CurvePoints>& curves, kx::vector<TopoMeshFace>& crossing,
                               kx::vector<kx::vector<CurvePoints*>>&, kx::vector<CurvePoints*>& curvePointers,
                               kx::vector<kx::vector<TopoMeshFace>>& facesPerCurve)
{
    curvePointers.clear();
    for (CurvePoints& c : curves) curvePointers.push_back(&c);
    if (curvePointers.empty()) return;
    facesPerCurve.assign(curvePointers.size(), kx::vector<TopoMeshFace>());
    const std::set<TopoMeshFace> crossingSet(crossing.begin(), crossing.end());
    for (int k = 0; k < int(curvePointers.size()); ++k)
        for (TopoPoint* p : *curvePointers[k]) {
            if (!p || p->type != TopoPoint::OnFace) continue;
            TopoMeshFace f = getFace(*p);
            if (!crossingSet.count(f) || isKxVectorContains(facesPerCurve[k], f)) continue;
            facesPerCurve[k].push_back(f);
        }
}

bool validateTheseArrays(const kx::vector<TopoMeshFace>& crossing, const kx::vector<kx::vector<CurvePoints*>>& crossingCurves,
                         const kx::vector<CurvePoints*>& curvePointers,
                         const kx::vector<kx::vector<TopoMeshFace>>& facesPerCurve)
{
    if (crossing.size() != crossingCurves.size()) {
        RetopoLog::logInfo("validateTheseArrays: %d crossing faces, %d curve lists\n", int(crossing.size()),
                           int(crossingCurves.size()));
        return false;
    }
    for (int i = 0; i < int(crossing.size()); ++i)
        for (CurvePoints* c : crossingCurves[i]) {
            auto it = std::find(curvePointers.begin(), curvePointers.end(), c);
            if (it == curvePointers.end()) {
                RetopoLog::logInfo("validateTheseArrays: crossing face %d lists an unknown curve\n", i);
                return false;
            }
            const int k = int(it - curvePointers.begin());
            if (k < int(facesPerCurve.size()) && !isKxVectorContains(facesPerCurve[k], crossing[i])) {
                RetopoLog::logInfo("validateTheseArrays: curve %d misses crossing face %d\n", int(k), i);
                return false;
            }
        }
    return true;
}

bool checkContinuity(CurvePoints& curve, CurvePoints& gaps)
{
    gaps.clear();
    for (auto it = curve.begin(); it != curve.end(); ++it) {
        auto next = std::next(it);
        if (next == curve.end()) break;
        TopoPoint* p = *it;
        TopoPoint* q = *next;
        if (!p || !q || p->type != TopoPoint::OnFace || q->type != TopoPoint::OnFace) continue;
        TopoMeshFace F = getFace(*p), G = getFace(*q);
        if (F.isNull() || G.isNull() || F == G) continue;
        bool common = false;
        for (TopoMeshVertex v : faceVertices(F)) common = common || isCorner(G, v);
        if (!common) gaps.push_back(p);
    }
    return gaps.empty();
}

TopoMeshEdge connectedEdgeIn1(TopoMesh& mesh, TopoMeshVertex a, TopoMeshVertex b)
{
    if (a.isNull() || b.isNull() || a == b) return TopoMeshEdge();
    TopoMeshEdge e = mesh.findEdge(a, b);
    if (!e.isNull()) return e.origin() == a ? e : (e.twin().isNull() ? e : e.twin());
    kx::vector<TopoMeshVertex> ring;
    kx::vector<TopoMeshEdge> spokes;
    getOneRing(a, ring, spokes);
    for (TopoMeshEdge& h : spokes) {
        TopoMeshFace f = h.face();
        if (isCorner(f, b)) return mesh.subdivideFace(f, a, b);
        if (!h.twin().isNull() && isCorner(h.twin().face(), b)) return mesh.subdivideFace(h.twin().face(), a, b);
    }
    return TopoMeshEdge();
}

kx::vector<TopoMeshEdge> connectedEdgesIn2(TopoMesh& mesh, TopoMeshVertex a, TopoMeshVertex b)
{
    kx::vector<TopoMeshEdge> out;
    TopoMeshEdge e = connectedEdgeIn1(mesh, a, b);
    if (!e.isNull()) out.push_back(e);
    return out;
}

void fixDisconnectedEdges(TopoMesh& mesh, kx::list<TopoMeshEdge>& chain)
{
    if (chain.size() < 2) return;
    TopoMeshVertex remembered;
    for (auto it = chain.begin(); std::next(it) != chain.end(); ++it) {
        TopoMeshEdge e1 = *it, e2 = *std::next(it);
        if (!remembered.isNull() && e1.origin() != remembered && e1.dest() != remembered) remembered = TopoMeshVertex();
        TopoMeshVertex shared = adjacent(e1, e2);
        if (!shared.isNull()) {
            remembered = shared;
            continue;
        }
        if (remembered.isNull()) continue;
        TopoMeshVertex a = e1.origin() == remembered ? e1.dest() : e1.origin();
        kx::vector<TopoMeshVertex> candidates{e2.origin(), e2.dest()};
        auto after = std::next(it, 2);
        if (after != chain.end()) {
            TopoMeshVertex s = adjacent(e2, *after);
            candidates.erase(std::remove(candidates.begin(), candidates.end(), s), candidates.end());
        }
        if (candidates.size() != 1) continue;
        TopoMeshEdge bridge = connectedEdgeIn1(mesh, a, candidates.front());
        if (bridge.isNull()) continue;
        auto at = std::next(it, 2);
        chain.insert(at, bridge);
        ++it; // on to e2, then past the bridge
    }
}

TopoMeshVertex subdivideFace(TopoMesh* mesh, TopoMeshFace face, TopoMeshEdge e, Point p)
{
    if (!mesh || face.isNull() || e.isNull()) return TopoMeshVertex();
    TopoMeshVertex a = e.origin(), b = e.dest();
    TopoMeshVertex w = mesh->subdivideFace(face, e, p);
    if (w.isNull()) return w;
    setVertexSizeMax(w, (getVertexSizeMax(a) + getVertexSizeMax(b)) / 2);
    setVertexSizeMin(w, (getVertexSizeMin(a) + getVertexSizeMin(b)) / 2);
    return w;
}

TopoMeshEdge scoreOneFaceAlongIsolatedCurve(TopoMesh& mesh, TopoMeshFace face, Point P, Point Q)
{
    if (face.isNull() || face.numVertices() != 3) return TopoMeshEdge();
    kxLinear::Vector d = Q - P;
    if (!d.normalize()) return TopoMeshEdge();
    TopoMeshEdge h = face.edge();
    TopoMeshEdge sides[3] = {h, h.nextInFace(), h.prevInFace()};
    int m = 0;
    double best = -1;
    for (int k = 0; k < 3; ++k) {
        const double c = std::fabs((sides[k].dest().point() - sides[k].origin().point()).normalized() * d);
        if (c > best) {
            best = c;
            m = k;
        }
    }
    TopoMeshEdge keep = sides[m], before = keep.prevInFace(), after = keep.nextInFace();
    // The point nearer the kept edge's origin goes beside it, on the edge before.
    const bool qFirst = (Q - keep.origin().point()).length() < (Q - keep.dest().point()).length();
    TopoMeshVertex x = subdivideFace(&mesh, face, before, qFirst ? Q : P);
    TopoMeshVertex y = subdivideFace(&mesh, face, after, qFirst ? P : Q);
    if (x.isNull() || y.isNull()) return TopoMeshEdge();
    TopoMeshEdge chord = mesh.subdivideFace(face, x, y);
    if (chord.isNull()) return chord;
    for (TopoMeshFace f : {chord.face(), chord.twin().face()})
        if (!f.isNull() && f.numVertices() > 3) triangulatePolygon(mesh, f);
    return mesh.findEdge(x, y);
}

TopoMeshEdge scoreOneFaceAlongIsolatedCurve(TopoMesh* mesh, kx::vector<TopoPoint>& points, bool, double)
{
    if (!mesh || points.empty()) return TopoMeshEdge();
    return scoreOneFaceAlongIsolatedCurve(*mesh, getFace(points.front()), points.front().position, points.back().position);
}

TopoMeshVertex adjacent(TopoMeshEdge a, TopoMeshEdge b)
{
    if (a.isNull() || b.isNull())
        return TopoMeshVertex();
    return a.adjacent(b);
}

int kxVectorContains(const kx::vector<TopoMeshFace>& faces, const TopoMeshFace& f)
{
    for (int i = 0; i < int(faces.size()); ++i)
        if (faces[i] == f)
            return i;
    return int(faces.size());
}

bool isKxVectorContains(const kx::vector<TopoMeshFace>& faces, const TopoMeshFace& f)
{
    return kxVectorContains(faces, f) < int(faces.size());
}

void detectIsolatedCurves(const TopoMesh&, kx::list<CurvePoints>& curves, kx::vector<bool>& isolated)
{
    std::vector<CurvePoints*> list = pointersTo(curves);
    const size_t n = list.size();
    isolated.assign(n, true);
    std::vector<kxGeom::BoundingBox> boxes(n);
    std::vector<bool> hasBox(n, false);
    for (size_t i = 0; i < n; ++i) {
        TopoMeshFace last;
        for (TopoPoint* p : *list[i]) {
            if (!p)
                continue;
            if (p->type == TopoPoint::OnFace) {
                TopoMeshFace f = getFace(*p);
                if (f.isNull() || f == last)
                    continue;
                last = f;
                for (TopoMeshVertex v : faceVertices(f))
                    extendBox(boxes[i], v.point());
                hasBox[i] = true;
            } else if (!p->vertex.isNull()) {
                last = TopoMeshFace();
                extendBox(boxes[i], p->vertex.point());
                hasBox[i] = true;
            }
        }
    }
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j)
            if (i != j && hasBox[i] && hasBox[j] && boxes[i].intersects(boxes[j]))
                isolated[i] = false;
    std::vector<std::set<TopoMeshFace>> faces(n);
    for (size_t i = 0; i < n; ++i)
        if (!isolated[i])
            faces[i] = facesOfFacePoints(*list[i]);
    std::set<TopoMeshFace> registered;
    std::vector<bool> found(n, false);
    for (size_t i = 0; i < n; ++i) {
        if (isolated[i])
            continue;
        for (TopoMeshFace Q : faces[i]) {
            if (registered.count(Q)) {
                found[i] = true;
                continue;
            }
            bool noted = false;
            for (size_t j = i + 1; j < n; ++j)
                if (!isolated[j] && faces[j].count(Q))
                    noted = true;
            if (noted) {
                registered.insert(Q);
                found[i] = true;
            }
        }
    }
    for (size_t i = 0; i < n; ++i)
        if (!isolated[i] && !found[i])
            isolated[i] = true;
}

void findCrossFaces(kx::list<CurvePoints>& curves, kx::vector<TopoMeshFace>& touched,
                    kx::vector<kx::vector<CurvePoints*>>& touchedCurves, kx::vector<TopoMeshFace>& crossing,
                    kx::vector<kx::vector<CurvePoints*>>& crossingCurves)
{
    findCrossFacesOf(pointersTo(curves), touched, touchedCurves, crossing, crossingCurves);
}

void trimCurves(TopoMesh& mesh, kx::list<CurvePoints>& curves, kx::vector<TopoMeshFace>& crossing,
                kx::vector<kx::vector<CurvePoints*>>& crossingCurves, kx::vector<bool>& closed, kx::vector<int>& marks,
                CCParameter param, kx::list<TopoMeshEdge>& edges)
{
    trimCurvesOf(mesh, pointersTo(curves), crossing, crossingCurves, closed, marks, param, edges);
}

void cutMeshUsingCurves(TopoMesh* mesh, kx::list<CurvePoints>& curves, kx::vector<bool>& closed, kx::vector<int>& marks,
                        CCParameter param, kx::list<TopoMeshEdge>& edges)
{
    if (!mesh || curves.empty())
        return;
    kx::vector<bool> isolated;
    detectIsolatedCurves(*mesh, curves, isolated);
    std::vector<CurvePoints*> crossed;
    kx::vector<bool> crossedClosed;
    kx::vector<int> crossedMarks;
    size_t k = 0;
    for (CurvePoints& c : curves) {
        const bool cl = k < closed.size() && closed[k];
        const int mark = k < marks.size() ? marks[k] : 0;
        if (isolated[k]) {
            kx::vector<TopoPoint> copy = copyPoints(c);
            kx::list<TopoMeshEdge> curveEdges;
            cutMeshAlongIsolatedCurve(mesh, copy, cl, param, curveEdges);
            markAndAppend(curveEdges, mark, edges);
        } else {
            crossed.push_back(&c);
            crossedClosed.push_back(cl);
            crossedMarks.push_back(mark);
        }
        ++k;
    }
    if (crossed.empty())
        return;
    kx::vector<TopoMeshFace> touched, crossing;
    kx::vector<kx::vector<CurvePoints*>> touchedCurves, crossingCurves;
    findCrossFacesOf(crossed, touched, touchedCurves, crossing, crossingCurves);
    trimCurvesOf(*mesh, crossed, crossing, crossingCurves, crossedClosed, crossedMarks, param, edges);
}

} // namespace cc

namespace {

// Polygon input on a four-sided face: the face is split once along V0 V2.
struct SplitQuad {
    TopoMeshVertex corners[4];
};

bool finitePoint(const Retopo::State::FeatureCurvePoint& p)
{
    return std::isfinite(p.u) && std::isfinite(p.v) && std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// Both triangles of a split quad, triangle 0 over (V0, V1, V2) and 1 over (V0, V2, V3).
bool splitTriangles(TopoMesh& mesh, const SplitQuad& q, TopoMeshFace tri[2])
{
    TopoMeshEdge e = mesh.findEdge(q.corners[0], q.corners[2]);
    if (e.isNull() || e.twin().isNull() || e.face().isNull() || e.twin().face().isNull())
        return false;
    TopoMeshFace a = e.face(), b = e.twin().face();
    if (!a.adjacent(q.corners[1]).isNull()) {
        tri[0] = a;
        tri[1] = b;
    } else if (!a.adjacent(q.corners[3]).isNull()) {
        tri[0] = b;
        tri[1] = a;
    } else {
        return false;
    }
    return true;
}

} // namespace

void FeatureCutMesh(kxGeom::TopoMesh* mesh, const kx::vector<kx::vector<Retopo::State::FeatureCurvePoint>>& curves,
                    const kx::vector<bool>& closed, const kx::vector<int>& marks, float diagonal,
                    Retopo::Parameters* parameters, Retopo::State::CurveInformationType type)
{
    if (!mesh)
        return;
    std::vector<TopoMeshFace> faces;
    std::vector<int> sides;
    int index = 0;
    for (TopoMeshFace f = mesh->firstFace(); !f.isNull(); f = f.next()) {
        faces.push_back(f);
        sides.push_back(f.numVertices());
        setFaceIndex(f, index++);
    }
    for (TopoMeshEdge e = mesh->firstEdge(); !e.isNull(); e = e.next())
        setEdgeVersion(e, false);
    Timer timer;

    kx::list<cc::CurvePoints> kept;
    kx::vector<bool> keptClosed;
    kx::vector<int> keptMarks;
    std::map<TopoMeshFace, SplitQuad> splitQuads;
    const int faceCount = int(faces.size());

    for (size_t ci = 0; ci < curves.size(); ++ci) {
        const kx::vector<Retopo::State::FeatureCurvePoint>& input = curves[ci];
        if (input.size() <= 1)
            continue;
        cc::CurvePoints points;
        int onBoundary = 0, corners = 0;
        auto usable = [&](size_t j, bool minusOneAllowed) {
            const Retopo::State::FeatureCurvePoint& p = input[j];
            const int face = int(p.faceIndex);
            if (minusOneAllowed && face == -1)
                return false;
            if (face < 0 || face >= faceCount || !finitePoint(p)) {
                RetopoLog::logInfo("## Feature cutting - convertion, point %d of curve#%d skipped (face %d, %d faces).\n",
                                   int(j), int(ci), face, faceCount);
                return false;
            }
            return true;
        };
        if (type == 0) {
            RetopoLog::logInfo("## Feature cutting - Input Undefined CurveInformationType!\n");
            continue;
        }
        if (type == 1 || type == 2) {
            for (size_t j = 0; j < input.size(); ++j) {
                if (!usable(j, false))
                    continue;
                const Retopo::State::FeatureCurvePoint& p = input[j];
                TopoMeshFace f = faces[p.faceIndex];
                if ((type == 1 && f.numVertices() != 3) || (type == 2 && f.numVertices() != 4)) {
                    RetopoLog::logInfo("## Feature cutting - convertion, point %d of curve#%d on a face of %d sides.\n",
                                       int(j), int(ci), f.numVertices());
                    continue;
                }
                cc::TopoPoint* tp = type == 1 ? cc::CreateTopoPointHOnTri(f, 1 - p.u - p.v, p.u, p.v)
                                              : cc::CreateTopoPointHOnQuad(f, p.u, p.v);
                if (tp->type == cc::TopoPoint::OnFace) {
                    tp->originFace = int(p.faceIndex);
                    tp->originU = p.u;
                    tp->originV = p.v;
                } else {
                    ++corners;
                }
                onBoundary += cc::isOnBoundary(tp);
                points.push_back(tp);
            }
            if (type == 2)
                RetopoLog::logInfo("curve#%d has %d face_corners.\n", int(ci), corners);
            const bool survives = !points.empty() && !(float(onBoundary) / float(points.size()) > 0.9f);
            if (!survives) {
                if (!points.empty())
                    RetopoLog::logInfo("## Feature cutting - curve#%d runs along the mesh boundary, not cut.\n", int(ci));
                for (cc::TopoPoint* tp : points)
                    delete tp;
                continue;
            }
        } else {
            size_t j = 0;
            while (j < input.size()) {
                if (!usable(j, true)) {
                    ++j;
                    continue;
                }
                const int faceIndex = int(input[j].faceIndex);
                TopoMeshFace f = faces[faceIndex];
                const int sideCount = sides[faceIndex];
                if (sideCount > 4) {
                    RetopoLog::logInfo("## Feature cutting - convertion, point %d on polygoin which sides > 4.\n", int(j));
                    ++j;
                    continue;
                }
                if (sideCount == 3) {
                    const Retopo::State::FeatureCurvePoint& p = input[j];
                    cc::TopoPoint* tp = cc::CreateTopoPointHOnTri(f, 1 - p.u - p.v, p.u, p.v);
                    if (tp->type == cc::TopoPoint::OnFace) {
                        tp->originFace = faceIndex;
                        tp->originU = p.u;
                        tp->originV = p.v;
                    }
                    points.push_back(tp);
                    ++j;
                    continue;
                }
                auto found = splitQuads.find(f);
                SplitQuad quad;
                TopoMeshFace tri[2];
                if (found == splitQuads.end()) {
                    kx::vector<TopoMeshVertex> V = faceVertices(f);
                    if (V.size() != 4) {
                        ++j;
                        continue;
                    }
                    for (int k = 0; k < 4; ++k)
                        quad.corners[k] = V[k];
                    TopoMeshEdge e = addEdge(*mesh, V[0], V[2]);
                    if (e.isNull()) {
                        ++j;
                        continue;
                    }
                    splitQuads[f] = quad;
                } else {
                    quad = found->second;
                }
                if (!splitTriangles(*mesh, quad, tri)) {
                    ++j;
                    continue;
                }
                const Point V0 = quad.corners[0].point(), V1 = quad.corners[1].point(), V2 = quad.corners[2].point(),
                            V3 = quad.corners[3].point();
                size_t run = j;
                for (; run < input.size() && int(input[run].faceIndex) == faceIndex; ++run) {
                    const Retopo::State::FeatureCurvePoint& p = input[run];
                    if (!finitePoint(p))
                        continue;
                    const int w = p.subIndex == 1 ? 1 : 0;
                    const Point a = V0, b = w == 0 ? V1 : V2, c = w == 0 ? V2 : V3;
                    const Point given(p.x, p.y, p.z);
                    const Point fromUV = a * (1.0 - p.u - p.v) + b * double(p.u) + c * double(p.v);
                    if ((fromUV - given).length() > 0.001) {
                        if (run == j)
                            RetopoLog::logInfo("## Feature cutting - convertion, position not match. cp %d, #p(%d, %d), "
                                               "uv(%.4f, %.4f), pos(%.4f, %.4f, %.4f).\n",
                                               int(j), faceIndex, w, p.u, p.v, p.x, p.y, p.z);
                        else
                            RetopoLog::logInfo("## Feature cutting - convertion, position not match (%d, %d).\n",
                                               int(run), w);
                    }
                    TopoMeshFace triangle = tri[w];
                    Point cyc[3] = {triFaceVertex(triangle, 0).point(), triFaceVertex(triangle, 1).point(),
                                    triFaceVertex(triangle, 2).point()};
                    kxGeom::MeshCoordBase bc;
                    if (!bc.setFromPointBase(cyc, 3, given))
                        continue;
                    const float w1 = float(bc.u), w2 = float(bc.v), w0 = 1.0f - w1 - w2;
                    TopoMeshVertex corner = triCornerVertex(triangle, w0, w1, w2);
                    if (!corner.isNull()) {
                        points.push_back(cc::CreateTopoPointHOnTri(triangle, w0, w1, w2));
                        continue;
                    }
                    cc::TopoPoint* tp = new cc::TopoPoint(triangle, w0, w1, w2, cc::TopoPoint::OnFace);
                    tp->originFace = faceIndex;
                    Point st = tv::RelocateQuad(V0, V1, V3, V2, given);
                    tp->originU = float(st.x);
                    tp->originV = float(st.y);
                    points.push_back(tp);
                }
                j = run;
            }
        }
        if (points.empty())
            continue;
        kept.push_back(cc::CurvePoints());
        kept.back().swap(points);
        keptClosed.push_back(ci < closed.size() && closed[ci]);
        keptMarks.push_back(ci < marks.size() ? marks[ci] : 0);
    }
    RetopoLog::logInfo("## Feature cutting - convertion, cost: %f\n", timer.Time());
    Timer cutTimer;
    if (!kept.empty()) {
        cc::CCParameter settings;
        settings.sampleMode = 1;
        settings.sampleLength = double(float(diagonal * (parameters ? parameters->fMinLengthRatio : 0.01f))) * 0.8;
        settings.splitEdges = false;
        kx::list<TopoMeshEdge> edges;
        cc::cutMeshUsingCurves(mesh, kept, keptClosed, keptMarks, settings, edges);
        int without = 0;
        for (TopoMeshVertex v = mesh->firstVertex(); !v.isNull(); v = v.next())
            without += !hasVertexOrigin(v);
        RetopoLog::logInfo("## Feature cutting - guarding test, %d vertices without vertex origin info.\n", without);
    }
    for (cc::CurvePoints& c : kept)
        for (cc::TopoPoint* p : c)
            delete p;
    RetopoLog::logInfo("## Feature cutting - cut, cost: %f\n", cutTimer.Time());
}

namespace {

bool featureCutPhase(Retopo::State& s)
{
    enableVertexOriginInfo();
    FeatureCutMesh(s.m_pMesh, s.m_featureCurves, s.m_featureCurveClosed, s.m_featureCurveValues, s.inputDiagonal(),
                   &s.m_parameters, s.m_curvePointKind);
    return true;
}

struct Registration {
    Registration() { Retopo::StageHooks::instance().featureCut = featureCutPhase; }
};
const Registration s_registration;

} // namespace
