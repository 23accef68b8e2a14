// Phase 31: regular, maximum, minimum, saddle and monkey-saddle vertices of the wave
// field, their stars, and the bridge vertices at sharp folds.
#include "retopology/include/MSC/MSCClassifyVertices.h"

#include <cmath>
#include <set>

#include "retopology/include/MSC/MSCImp.h"
#include "retopology/include/Tess/TopoMeshUtility.h"
#include "retopology/include/UtilMetadata.h"
#include "retopology/include/UtilRetopo.h"
#include "retopology/include/UtilTime.h"
#include "retopology/include/UtilTopoMeshIterator.h"

using kxGeom::TopoMeshEdge;
using kxGeom::TopoMeshFace;
using kxGeom::TopoMeshVertex;

namespace Retopo {

namespace {
// The neighbours r[first..last] (inclusive, no wrap) as one wedge of sign d.
Star::Wedge makeWedge(TopoMeshVertex v, kx::vector<TopoMeshVertex>& r, int d, const kx::vector<int>& idx, bool scan)
{
    Star::Wedge w(d != 1, r[idx[0]]);
    w.vertices.clear();
    TopoMeshVertex c = r[idx[0]];
    for (int i : idx) {
        w.vertices.push_back(r[i]);
        if (scan && directionSoS(c, r[i]) == d) c = r[i];
    }
    w.setDeepest(c);
    (void)v;
    return w;
}

// Maximal runs of equal sign over the given index sequence.
void appendRuns(TopoMeshVertex v, kx::vector<TopoMeshVertex>& r, const kx::vector<int>& order, kx::vector<Star::Wedge>& out)
{
    int i = 0;
    while (i < order.size()) {
        const int d = directionSoS(v, r[order[i]]);
        kx::vector<int> run;
        while (i < order.size() && directionSoS(v, r[order[i]]) == d) run.push_back(order[i++]);
        out.push_back(makeWedge(v, r, d, run, true));
    }
}
} // namespace

Star* ClassifyVertex(MSCImp* msc, TopoMeshVertex v)
{
    Star* attached = getVertexStar(v);
    Star* star = attached ? attached : new Star(v);
    star->wedges.clear();
    kx::vector<TopoMeshVertex> r;
    kx::vector<TopoMeshEdge> spokes;
    getOneRing(v, r, spokes);
    const int n = static_cast<int>(r.size());
    if (n == 0) {
        msc->setVertexType(v, MSCImp::eRegular);
        return star;
    }
    const bool boundary = v.onBoundary();
    const int s0 = directionSoS(v, r[0]);
    int start = 0;
    for (int i = 1; i < n; ++i)
        if (directionSoS(v, r[i]) != s0) {
            start = i;
            break;
        }
    kx::vector<Star::Wedge>& w = star->wedges;
    if (start == 0) {
        kx::vector<int> all;
        for (int i = 0; i < n; ++i) all.push_back(i);
        w.push_back(makeWedge(v, r, s0, all, true));
    } else if (!boundary) {
        kx::vector<int> order;
        for (int k = 0; k < n; ++k) order.push_back((start + k) % n);
        appendRuns(v, r, order, w);
    } else {
        kx::vector<int> head, tail;
        for (int i = 0; i < start; ++i) head.push_back(i);
        w.push_back(makeWedge(v, r, s0, head, false));
        for (int i = start; i < n; ++i) tail.push_back(i);
        appendRuns(v, r, tail, w);
        w.back().setDeepest(r[n - 1]);
    }
    const int m = static_cast<int>(w.size());
    int type = MSCImp::eRegular;
    if (!boundary && start == 0) type = s0 == 1 ? MSCImp::eMaximum : MSCImp::eMinimum;
    else if (m == 1) type = s0 == 1 ? MSCImp::eMaximum : MSCImp::eMinimum;
    else if (m == 4) type = MSCImp::eSaddle;
    else if (m % 2 == 0 && m >= 6) {
        if (!boundary) {
            type = MSCImp::eMonkeySaddle;
        } else {
            type = MSCImp::eSaddle;
            Star::Wedge merged(!w[0].ascending, w[1].deepest());
            merged.vertices.clear();
            for (int k = 1; k <= 3; ++k) merged.vertices.insert(merged.vertices.end(), w[k].vertices.begin(), w[k].vertices.end());
            kx::vector<Star::Wedge> four;
            four.push_back(w[0]);
            four.push_back(merged);
            four.push_back(w[4]);
            four.push_back(w[5]);
            w.swap(four);
        }
    }
    if (type == MSCImp::eSaddle || type == MSCImp::eMonkeySaddle) {
        if (getVertexBridgeMark(v)) type = MSCImp::eRegular;
        else setVertexStar(v, star);
    }
    msc->setVertexType(v, type);
    return star;
}

void ClassifyVertices(MSCImp* msc)
{
    kxGeom::TopoMesh* mesh = msc->getMesh();
    for (TopoMeshVertex v = mesh->firstVertex(); !v.isNull(); v = v.next()) {
        if (!std::isfinite(getVertexScalar(v))) {
            msc->setFaultPoint(v);
            throw RETOPO_ERROR()->logInfo(v, "Wave value is not a number!\n");
        }
    }
    DetectBridge(msc, 90.0, 4);
    for (TopoMeshVertex v = mesh->firstVertex(); !v.isNull(); v = v.next()) {
        Star* star = ClassifyVertex(msc, v);
        if (star && !getVertexStar(v)) delete star;
    }
}

void DetectBridge(MSCImp* msc, double angleDeg, int rings)
{
    kxGeom::TopoMesh* mesh = msc->getMesh();
    std::set<TopoMeshVertex> candidates;
    for (TopoMeshEdge e = mesh->firstEdge(); !e.isNull(); e = e.next()) {
        const double angle = dihedralAngleInDeg(e);
        setEdgeID(e, -1);
        setEdgeMark(e, false);
        if (angle > angleDeg) {
            candidates.insert(e.origin());
            candidates.insert(e.dest());
        }
    }
    for (TopoMeshFace f = mesh->firstFace(); !f.isNull(); f = f.next()) setFaceMark(f, false);
    for (TopoMeshVertex v = mesh->firstVertex(); !v.isNull(); v = v.next()) {
        setVertexBridgeMark(v, false);
        setVertexMark(v, false);
        setVertexID(v, -1);
    }
    int count = 0;
    for (TopoMeshVertex p : candidates) {
        if (getVertexBridgeMark(p)) continue;
        kx::vector<TopoMeshVertex> V;
        kx::vector<TopoMeshEdge> E;
        kx::vector<TopoMeshFace> F;
        getNRings(p, rings, V, E, F);
        double radius = 0;
        for (TopoMeshVertex& u : V) radius = std::max(radius, (u.point() - p.point()).length());
        V.clear();
        E.clear();
        F.clear();
        getRegionInRadius(p, static_cast<float>(radius), V, E, F);
        kx::vector<kx::vector<TopoMeshEdge>> loops;
        int chi = 0, b = 0;
        EulerCharacters(msc, F, E, V, loops, chi, b);
        if (chi != 2) {
            setVertexBridgeMark(p, true);
            ++count;
        }
    }
    RetopoLog::logInfo("numBridgeVertices = %d\n", count);
}

void EulerCharacters(MSCImp*, kx::vector<TopoMeshFace>& F, kx::vector<TopoMeshEdge>& E, kx::vector<TopoMeshVertex>& V,
                     kx::vector<kx::vector<TopoMeshEdge>>& loops, int& chi, int& b)
{
    for (TopoMeshEdge& e : E) setEdgeID(e, 1);
    for (TopoMeshFace& f : F) setFaceMark(f, true);
    for (TopoMeshVertex& v : V) setVertexID(v, 0);
    auto bump = [](TopoMeshVertex v, int d) { setVertexID(v, getVertexID(v) + d); };
    auto interior = [](TopoMeshEdge e) {
        return !e.twin().isNull() && getFaceMark(e.face()) && getFaceMark(e.twin().face());
    };
    kx::vector<TopoMeshVertex> pinch;
    auto pinchIfNeeded = [&pinch](TopoMeshVertex v) {
        if (getVertexID(v) >= 4 && !getVertexMark(v)) {
            pinch.push_back(v);
            setVertexMark(v, true);
        }
    };
    for (TopoMeshEdge& e : E) {
        if (interior(e) || getEdgeID(e) == 2) continue;
        setEdgeID(e, 2);
        bump(e.origin(), 1);
        bump(e.dest(), 1);
        pinchIfNeeded(e.origin());
        pinchIfNeeded(e.dest());
    }
    for (int k = 0; k < pinch.size(); ++k) {
        TopoMeshVertex p = pinch[k];
        kx::vector<TopoMeshFace> faces;
        kx::vector<TopoMeshEdge> opposite;
        getOneRingFaces(p, faces, opposite);
        kx::vector<TopoMeshFace> marked;
        for (TopoMeshFace& f : faces)
            if (getFaceMark(f)) marked.push_back(f);
        for (TopoMeshFace& f : marked) {
            TopoMeshEdge h = f.edge();
            do {
                if (getEdgeID(h) == 2) {
                    setEdgeID(h, -1);
                    bump(h.origin(), -1);
                    bump(h.dest(), -1);
                } else if (!h.twin().isNull() && getFaceMark(h.twin().face())) {
                    setEdgeID(h, 2);
                    bump(h.origin(), 1);
                    bump(h.dest(), 1);
                }
                h = h.nextInFace();
            } while (h != f.edge());
        }
        for (TopoMeshFace& f : marked) {
            setFaceMark(f, false);
            TopoMeshEdge h = f.edge();
            do {
                TopoMeshVertex c = h.origin();
                if (getVertexID(c) == 0) setVertexID(c, -1);
                pinchIfNeeded(c);
                h = h.nextInFace();
            } while (h != f.edge());
        }
        setVertexMark(p, false);
    }
    if (!pinch.empty()) {
        kx::vector<TopoMeshEdge> e2;
        for (TopoMeshEdge& e : E)
            if (getEdgeID(e) != -1) e2.push_back(e);
        E.swap(e2);
        kx::vector<TopoMeshVertex> v2;
        for (TopoMeshVertex& v : V)
            if (getVertexID(v) != -1) v2.push_back(v);
        V.swap(v2);
        kx::vector<TopoMeshFace> f2;
        for (TopoMeshFace& f : F)
            if (getFaceMark(f)) f2.push_back(f);
        F.swap(f2);
    }
    for (TopoMeshVertex& v : pinch) setVertexMark(v, false);
    chi = static_cast<int>(V.size()) + static_cast<int>(F.size()) - static_cast<int>(E.size());
    b = 0;
    auto restore = [&]() {
        for (TopoMeshEdge& e : E) setEdgeID(e, -1);
        for (TopoMeshVertex& v : V) setVertexID(v, -1);
        for (TopoMeshFace& f : F) setFaceMark(f, false);
    };
    for (TopoMeshEdge& e : E) {
        const int id = getEdgeID(e);
        if (id == 3 || id == 1) continue;
        kx::vector<TopoMeshEdge> loop;
        loop.push_back(e);
        setEdgeID(e, 3);
        TopoMeshVertex current = e.origin();
        for (;;) {
            kx::vector<TopoMeshVertex> ring;
            kx::vector<TopoMeshEdge> spokes;
            getOneRing(current, ring, spokes);
            TopoMeshEdge next;
            for (TopoMeshEdge& s : spokes)
                if (getEdgeID(s) == 2) {
                    next = s;
                    break;
                }
            if (next.isNull()) break;
            loop.push_back(next);
            setEdgeID(next, 3);
            current = next.origin() == current ? next.dest() : next.origin();
        }
        if (loop.size() < 3) {
            restore();
            throw RETOPO_ERROR()->logInfo("Error!%d\n", static_cast<int>(loop.size()));
        }
        TopoMeshEdge a = loop.front(), z = loop.back();
        if (z.adjacent(a).isNull()) {
            restore();
            throw RETOPO_ERROR()->logInfo("Error!\n");
        }
        loops.push_back(loop);
        ++b;
    }
    restore();
    chi += b;
    if (chi != 2)
        RetopoLog::logInfo("cha = %d, (v, e, f, b) = ( %d, %d, %d, %d)\n", chi, static_cast<int>(V.size()),
                           static_cast<int>(E.size()), static_cast<int>(F.size()), b);
}

void DebugSetup(MSCImp* msc, TopoMeshVertex v, kx::vector<TopoMeshFace>& faces, kx::vector<TopoMeshEdge>& edges,
                kx::vector<TopoMeshVertex>& vertices, kx::vector<kx::vector<TopoMeshEdge>>& loops)
{
    auto mid = [](TopoMeshEdge e) {
        const kxLinear::Point& a = e.origin().point();
        const kxLinear::Point& b = e.dest().point();
        return kxLinear::Point((a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2);
    };
    for (TopoMeshVertex& u : vertices) msc->debugPoints.push_back(u.point());
    for (TopoMeshFace& f : faces) {
        double c[3] = {0, 0, 0};
        int k = 0;
        TopoMeshEdge h = f.edge();
        do {
            c[0] += h.origin().point().x;
            c[1] += h.origin().point().y;
            c[2] += h.origin().point().z;
            ++k;
            h = h.nextInFace();
        } while (h != f.edge());
        msc->debugPoints.push_back(kxLinear::Point(c[0] / k, c[1] / k, c[2] / k));
    }
    for (TopoMeshEdge& e : edges) msc->debugPoints.push_back(mid(e));
    for (auto& loop : loops)
        for (TopoMeshEdge& e : loop) msc->debugPoints.push_back(mid(e));
    msc->setFaultPoint(v);
}

bool isValidNeighbor(int a, int) { return a == 2; }

} // namespace Retopo
