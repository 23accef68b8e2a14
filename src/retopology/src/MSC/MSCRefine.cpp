// Edge and face splits under the complex; queries on arcs, edges and cell regions.
#include "retopology/include/MSC/MSCRefine.h"

#include <algorithm>
#include <list>

#include "retopology/include/MSC/MSCImp.h"
#include "retopology/include/UtilGeometry.h"
#include "retopology/include/UtilMetadata.h"
#include "retopology/include/UtilRetopo.h"
#include "retopology/include/UtilTime.h"
#include "retopology/include/UtilTopoMeshIterator.h"

using kxGeom::TopoMeshEdge;
using kxGeom::TopoMeshFace;
using kxGeom::TopoMeshVertex;
using kxLinear::Point;

namespace Retopo {

namespace {
void registerVertexIn(MSCImp* m, TopoMeshVertex u) { InitializeVertexAttrib(m, u, true); }

void registerEdgeIn(MSCImp* m, TopoMeshEdge e)
{
    setEdgeIndex(e, m->nextEdgeIndex());
    m->setEdgeArcUnique(e, nullptr);
    setEdgeID(e, -1);
}

void registerFaceIn(MSCImp* m, TopoMeshFace f, MSCCell* cell)
{
    setFaceIndex(f, m->nextFaceIndex());
    setFaceID(f, -1);
    m->setFaceCell(f, cell);
}


void updateGradientsAround(TopoMeshVertex u)
{
    kx::vector<TopoMeshFace> faces;
    kx::vector<TopoMeshEdge> opposite;
    getOneRingFaces(u, faces, opposite);
    for (TopoMeshFace& f : faces) setFaceGradient(f, computeGradient(f));
}
} // namespace

void RegisterVertex(MSCImp* msc, TopoMeshVertex v)
{
    registerVertexIn(msc, v);
    if (MSCImp* q = msc->quasiDualImp()) registerVertexIn(q, v);
}

void RegisterEdge(MSCImp* msc, TopoMeshEdge e)
{
    registerEdgeIn(msc, e);
    if (MSCImp* q = msc->quasiDualImp()) registerEdgeIn(q, e);
}

void RegisterFace(MSCImp* msc, TopoMeshFace f, MSCCell* cell)
{
    registerFaceIn(msc, f, cell);
    if (MSCImp* q = msc->quasiDualImp()) registerFaceIn(q, f, cell);
}

TopoMeshVertex Split(MSCImp* msc, TopoMeshFace& faceIn, TopoMeshEdge& edgeIn, Point p)
{
    TopoMeshFace face = faceIn;
    TopoMeshEdge edge = edgeIn;
    if (edge.isNull() || face.isNull() || edge.face() != face) throw RETOPO_ERROR()->logInfo("The edge is not in the face!\n");
    kxGeom::TopoMesh* mesh = msc->getMesh();
    TopoMeshVertex a = edge.origin(), b = edge.dest();
    TopoMeshVertex c = edge.prevInFace().origin();
    TopoMeshEdge twin = edge.twin();
    TopoMeshFace twinFace = twin.isNull() ? TopoMeshFace() : twin.face();
    TopoMeshVertex c2 = twin.isNull() ? TopoMeshVertex() : twin.prevInFace().origin();
    const int feature = getEdgeFeatureMark(edge);
    const bool version = getEdgeVersion(edge);
    MSCCell* cell = msc->getFaceCell(face);
    MSCCell* twinCell = twinFace.isNull() ? nullptr : msc->getFaceCell(twinFace);

    TopoMeshVertex u = mesh->subdivideEdge(edge, p);
    TopoMeshEdge ub = edge.nextInFace();
    TopoMeshEdge ua = twin.isNull() ? TopoMeshEdge() : edge.twin();
    RegisterVertex(msc, u);
    setVertexCornerMark(u, false);
    setVertexBridgeMark(u, getVertexBridgeMark(a) && getVertexBridgeMark(b));

    TopoMeshEdge cu = mesh->subdivideFace(face, c, u);
    TopoMeshEdge uc2;
    if (!twinFace.isNull()) uc2 = mesh->subdivideFace(twinFace, u, c2);

    setEdgeFeatureMark(edge, feature);
    setEdgeFeatureMark(ub, feature);
    setEdgeVersion(edge, version);
    setEdgeVersion(ub, version);
    for (TopoMeshEdge k : {cu, uc2}) {
        if (k.isNull()) continue;
        setEdgeFeatureMark(k, 0);
        setEdgeVersion(k, true);
    }
    RegisterFace(msc, edge.face(), cell);
    if (!ua.isNull()) RegisterFace(msc, ua.face(), twinCell);
    setVertexScalar(u, (getVertexScalar(a) + getVertexScalar(b)) / 2);
    auto reg = [msc](TopoMeshEdge k) {
        if (k.isNull()) return;
        RegisterEdge(msc, k);
        setEdgeSizes(k, 0, 0);
    };
    reg(ub);
    if (!cu.isNull()) {
        reg(cu.twin());
        reg(cu);
    }
    reg(ua);
    if (!uc2.isNull()) {
        reg(uc2);
        reg(uc2.twin());
    }
    updateGradientsAround(u);
    setVertexOrigin(u, a, b);
    return u;
}

TopoMeshVertex Split(MSCImp* msc, TopoMeshFace face, TopoMeshEdge edge, Point, kx::vector<TopoMeshVertex>& newVertices,
                     kx::vector<TopoMeshEdge>& newEdges, kx::vector<TopoMeshFace>& newFaces)
{
    const bool hadTwin = !edge.twin().isNull();
    TopoMeshVertex u = Split(msc, face, edge, Midpoint(edge.origin().point(), edge.dest().point()));
    newFaces.push_back(edge.face());
    if (hadTwin) newFaces.push_back(edge.twin().face());
    newVertices.push_back(u);
    // edge.face() is (a, u, c): its previous half-edge is c -> a, the one after edge u -> c.
    TopoMeshEdge uc = edge.nextInFace();
    newEdges.push_back(uc);
    newEdges.push_back(uc.twin());
    newEdges.push_back(uc.twin().nextInFace()); // u -> b
    if (hadTwin) {
        TopoMeshEdge ua = edge.twin();
        newEdges.push_back(ua);
        TopoMeshEdge c2u = ua.prevInFace();
        newEdges.push_back(c2u);
        newEdges.push_back(c2u.twin());
    }
    return u;
}

TopoMeshVertex SubdivideEdge(MSCImp* msc, TopoMeshEdge edge)
{
    TopoMeshFace face = edge.face();
    TopoMeshVertex a = edge.origin(), b = edge.dest();
    TopoMeshVertex u = Split(msc, face, edge, Midpoint(a.point(), b.point()));
    auto deepestKind = [msc](TopoMeshVertex x) {
        const int t = msc->getVertexType(x);
        return t == MSCImp::eMaximum || t == MSCImp::eAscendingDeepest || t == MSCImp::eMinimum || t == MSCImp::eDescendingDeepest;
    };
    if (msc->isSaddle(a) && deepestKind(b)) {
        if (Star* s = getVertexStar(a)) s->adjustWedgeDeepest(msc, a, b, u);
    } else if (msc->isSaddle(b) && deepestKind(a)) {
        if (Star* s = getVertexStar(b)) s->adjustWedgeDeepest(msc, b, a, u);
    }
    return u;
}

TopoMeshVertex SubdivideFace(MSCImp* msc, TopoMeshFace face)
{
    TopoMeshEdge h = face.edge(), hn = h.nextInFace(), hp = h.prevInFace();
    TopoMeshVertex a = h.origin(), b = hn.origin(), c = hp.origin();
    MSCCell* cell = msc->getFaceCell(face);
    const Point& pa = a.point();
    const Point& pb = b.point();
    const Point& pc = c.point();
    TopoMeshVertex u = msc->getMesh()->subdivideFace(face, Point((pa.x + pb.x + pc.x) / 3, (pa.y + pb.y + pc.y) / 3,
                                                                 (pa.z + pb.z + pc.z) / 3));
    setVertexOrigin(u, a, b, c);
    setVertexScalar(u, (getVertexScalar(a) + getVertexScalar(b) + getVertexScalar(c)) / 3);
    RegisterVertex(msc, u);
    setVertexCornerMark(u, false);
    for (TopoMeshEdge s : {h, hn, hp}) {
        setFaceGradient(s.face(), computeGradient(s.face()));
        if (s.face() != face) RegisterFace(msc, s.face(), cell);
    }
    for (TopoMeshEdge s : {h, hn, hp}) {
        for (TopoMeshEdge k : {s.nextInFace(), s.prevInFace()}) {
            setEdgeSizes(k, 0, 0);
            RegisterEdge(msc, k);
            setEdgeFeatureMark(k, 0);
            setEdgeVersion(k, true);
        }
    }
    return u;
}

MSCArc* EdgeOnArc(MSCImp* msc, TopoMeshEdge edge)
{
    kx::vector<MSCArc*>& a = msc->getEdgeArcs(edge);
    if (!a.empty()) return a.back();
    if (edge.twin().isNull()) return nullptr;
    kx::vector<MSCArc*>& t = msc->getEdgeArcs(edge.twin());
    return t.empty() ? nullptr : t.back();
}

bool VertexOnArc(MSCImp* msc, TopoMeshVertex v) { return msc->getVertexArc(v) != nullptr; }
bool EdgeOnBoundary(TopoMeshEdge edge) { return edge.twin().isNull(); }

bool PathOnBoundary(MSCArc* arc)
{
    if (!arc->node(0) || !arc->node(1)) return false;
    if (!arc->node(0)->vertex().onBoundary() || !arc->node(1)->vertex().onBoundary()) return false;
    for (TopoMeshEdge& e : arc->edges())
        if (!e.twin().isNull()) return false;
    return true;
}

bool HasArcForSaddleWedgej(MSCImp* msc, TopoMeshVertex v, Star* star, int j)
{
    TopoMeshEdge e = getEdge(v, star->wedges[j].deepest());
    if (e.isNull()) return false;
    return EdgeOnArc(msc, e) != nullptr;
}

void GetBoundaryArcs(MSCImp* msc, const kx::vector<TopoMeshFace>& faces, kx::vector<MSCArc*>& out)
{
    out.clear();
    kx::vector<MSCArc*> seen;
    auto collect = [&seen](kx::vector<MSCArc*>& list) {
        for (MSCArc* a : list)
            if (std::find(seen.begin(), seen.end(), a) == seen.end()) seen.push_back(a);
    };
    for (const TopoMeshFace& f : faces) {
        TopoMeshEdge h = f.edge();
        for (TopoMeshEdge e : {h.prevInFace(), h, h.nextInFace()}) {
            if (!EdgeOnArc(msc, e)) continue;
            collect(msc->getEdgeArcs(e));
            if (!e.twin().isNull()) collect(msc->getEdgeArcs(e.twin()));
        }
    }
    for (MSCArc* a : seen)
        if (a->vertices().size() > 1) out.push_back(a);
}

bool IsEdgeSaddleDeepest(MSCImp* msc, TopoMeshVertex a, TopoMeshVertex b)
{
    for (int k = 0; k < 2; ++k) {
        TopoMeshVertex s = k ? b : a, d = k ? a : b;
        if (!msc->isSaddle(s) || !msc->isSaddleDeepest(d)) continue;
        if (Star* star = getVertexStar(s))
            for (Star::Wedge& w : star->wedges)
                if (w.deepest() == d) return true;
    }
    return false;
}

bool Splittable(MSCImp* msc, TopoMeshFace&, TopoMeshEdge& edge, bool ascending, bool checkApexRing)
{
    if (EdgeOnArc(msc, edge)) return false;
    TopoMeshVertex a = edge.origin(), b = edge.dest();
    if (IsEdgeSaddleDeepest(msc, a, b)) return false;
    if (!checkApexRing) return true;
    TopoMeshVertex c = edge.prevInFace().origin();
    MSCArc* traced = msc->getVertexArc(a);
    kx::vector<TopoMeshVertex> ring;
    kx::vector<TopoMeshEdge> spokes;
    getOneRing(c, ring, spokes);
    const int blockingExtremum = ascending ? MSCImp::eMinimum : MSCImp::eMaximum;
    const MSCArc::Type blockingArc = ascending ? MSCArc::eDescending : MSCArc::eAscending;
    for (TopoMeshVertex& r : ring) {
        if (msc->isSaddle(r) && (!traced || traced->vertices().front() != r)) return false;
        if (msc->getVertexType(r) == blockingExtremum) return false;
        MSCArc* last = msc->getVertexArc(r);
        MSCNode* n = msc->getVertexNode(r);
        if (n && n->type() == MSCNode::eJunction && last && last->type() == blockingArc) return false;
        if (!n && msc->getVertexArcs(r).size() > 1 && last && last->type() == blockingArc) return false;
    }
    return true;
}

void SortSaddleArcs(MSCNode* saddle)
{
    // Called for every saddle again and again: the work arrays stay with the thread.
    thread_local kx::vector<TopoMeshVertex> ring;
    thread_local kx::vector<TopoMeshEdge> spokes;
    thread_local kx::vector<MSCArc*> byPosition, unplaced;
    ring.clear();
    spokes.clear();
    unplaced.clear();
    getOneRing(saddle->vertex(), ring, spokes);
    // The arc leaving through each ring position (the last one listed wins), then the others.
    byPosition.assign(ring.size(), nullptr);
    for (MSCArc* a : saddle->arcs()) {
        int pos = -1;
        if (a->vertices().size() > 1)
            for (int i = 0; i < ring.size(); ++i)
                if (ring[i] == a->vertices()[1]) pos = static_cast<int>(i);
        if (pos < 0) unplaced.push_back(a);
        else byPosition[pos] = a;
    }
    // The new order overwrites the list's first entries; the rest (arcs overwritten above) go.
    std::list<MSCArc*>& arcs = saddle->arcs();
    auto at = arcs.begin();
    for (MSCArc* a : byPosition)
        if (a) *at++ = a;
    for (MSCArc* a : unplaced) *at++ = a;
    arcs.erase(at, arcs.end());
}

void ResetNodeVertex(MSCImp* msc, MSCNode* node) { InitializeVertexAttrib(msc, node->vertex(), false); }

OneRing::OneRing(TopoMeshVertex v)
{
    getOneRing(v, ring, spokes);
    getOneRingFaces(v, faces, opposite);
}

int RingPosition(const kx::vector<TopoMeshVertex>& ring, TopoMeshVertex x)
{
    for (int i = 0; i < ring.size(); ++i)
        if (ring[i] == x) return i;
    return -1;
}

float RingMeanScalar(TopoMeshVertex v)
{
    kx::vector<TopoMeshVertex> ring;
    kx::vector<TopoMeshEdge> spokes;
    getOneRing(v, ring, spokes);
    if (ring.empty()) return getVertexScalar(v);
    float sum = 0;
    for (TopoMeshVertex& r : ring) sum += getVertexScalar(r);
    return sum / static_cast<float>(ring.size());
}

Point Midpoint(const Point& a, const Point& b) { return Point((a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2); }

void InitializeCellRegion(MSCImp* msc, TopoMeshFace seed, MSCCell* cell, kx::vector<TopoMeshVertex>& V,
                          kx::vector<TopoMeshFace>& F, kx::vector<TopoMeshEdge>& E, bool excludeOneDeepestKind,
                          bool descendingKind, int vertexMode)
{
    V.clear();
    F.clear();
    E.clear();
    F.push_back(seed);
    setFaceID(seed, 1);
    const int excluded = descendingKind ? MSCImp::eDescendingDeepest : MSCImp::eAscendingDeepest;
    for (int k = 0; k < F.size(); ++k) {
        TopoMeshEdge h = F[k].edge();
        for (TopoMeshEdge e : {h.prevInFace(), h, h.nextInFace()}) {
            TopoMeshVertex w = e.origin();
            const int t = msc->getVertexType(w);
            const bool typeOk = t == MSCImp::eRegular || t == MSCImp::eAscendingDeepest || t == MSCImp::eDescendingDeepest;
            const bool modeOk = vertexMode == 2 || (vertexMode == 0 && !w.onBoundary()) || (vertexMode == 1 && w.onBoundary());
            if (!VertexOnArc(msc, w) && !(excludeOneDeepestKind && t == excluded) && getVertexID(w) == -1 && typeOk && modeOk) {
                V.push_back(w);
                setVertexID(w, 1);
            }
            if (EdgeOnArc(msc, e) || e.twin().isNull()) continue;
            if (getEdgeID(e) == -1) {
                E.push_back(e);
                setEdgeID(e, 1);
            }
            TopoMeshFace g = e.twin().face();
            if (getFaceID(g) == -1) {
                F.push_back(g);
                setFaceID(g, 1);
            }
        }
    }
    if (cell) {
        cell->vertices.assign(V.begin(), V.end());
        cell->faces.assign(F.begin(), F.end());
        for (TopoMeshFace& f : F) msc->setFaceCell(f, cell);
    }
    for (TopoMeshVertex& w : V) setVertexID(w, -1);
    for (TopoMeshEdge& e : E) setEdgeID(e, -1);
    for (TopoMeshFace& f : F) setFaceID(f, -1);
}

void TesselateCellRegion(MSCImp* msc, TopoMeshFace seed, MSCCell* cell, kx::vector<TopoMeshEdge>& keepEdges,
                         kx::vector<TopoMeshVertex>& V1, kx::vector<TopoMeshFace>& F1, kx::vector<TopoMeshEdge>& E1,
                         kx::vector<TopoMeshVertex>& V2, kx::vector<TopoMeshFace>& F2, kx::vector<TopoMeshEdge>& E2,
                         bool excludeOneDeepestKind, bool descendingKind)
{
    if (F1.empty()) InitializeCellRegion(msc, seed, nullptr, V1, F1, E1, false, false, 0);
    std::list<TopoMeshEdge> L;
    for (TopoMeshEdge& e : E1) {
        if (e.twin().isNull() || getEdgeID(e) != -1) continue;
        setEdgeID(e, 1);
        L.push_back(e);
    }
    for (TopoMeshEdge& k : keepEdges) {
        L.remove(k);
        if (!k.twin().isNull()) L.remove(k.twin());
        setEdgeID(k, -1);
    }
    for (TopoMeshEdge& e : L) setEdgeID(e, -1);
    for (TopoMeshEdge& e : L) {
        if (getEdgeID(e) != -1) continue;
        SubdivideEdge(msc, e);
        setEdgeID(e, 1);
    }
    for (TopoMeshEdge& e : L) setEdgeID(e, -1);
    InitializeCellRegion(msc, seed, cell, V2, F2, E2, excludeOneDeepestKind, descendingKind, 0);
}

} // namespace Retopo
