#include "platform/kxgeom/TopoMesh.h"

#include <cmath>
#include <algorithm>
#include <map>
#include <set>
#include <utility>

namespace kxGeom {

namespace {
// Next outgoing half-edge of the same origin in rotation order, or null at a boundary.
EdgeRec* rotateNext(EdgeRec* h) { return h->prevInFace->twin; }
// Previous outgoing half-edge in rotation order, or null at a boundary.
EdgeRec* rotatePrev(EdgeRec* h) { return h->twin ? h->twin->nextInFace : nullptr; }

// The outgoing half-edges of one fan, from its boundary side when it has one.
std::vector<EdgeRec*> fanFrom(EdgeRec* edge)
{
    std::vector<EdgeRec*> result;
    if (!edge) return result;
    result.reserve(8);
    EdgeRec* start = edge;
    for (int guard = 0; guard < 1 << 20; ++guard) { // back to the boundary side
        EdgeRec* back = rotatePrev(start);
        if (!back || back == edge) break;
        start = back;
    }
    EdgeRec* h = start;
    do {
        result.push_back(h);
        h = rotateNext(h);
    } while (h && h != start && result.size() < (1u << 20));
    return result;
}

std::vector<EdgeRec*> outgoing(VertexRec* v) { return v ? fanFrom(v->edge) : std::vector<EdgeRec*>(); }
} // namespace

bool TopoMeshVertex::onBoundary() const
{
    if (!m_rec || !m_rec->edge) return false;
    EdgeRec* h = m_rec->edge;
    do {
        if (!h->twin) return true;
        EdgeRec* n = rotateNext(h);
        if (!n) return true;
        h = n;
    } while (h != m_rec->edge);
    return false;
}

int TopoMeshVertex::valence() const
{
    std::vector<EdgeRec*> out = outgoing(m_rec);
    if (out.empty()) return 0;
    return static_cast<int>(out.size()) + (rotateNext(out.back()) ? 0 : 1);
}

TopoMeshFace TopoMeshVertex::adjacent(const TopoMeshVertex& v) const
{
    for (EdgeRec* h : outgoing(m_rec)) {
        TopoMeshFace f(h->face);
        if (!f.adjacent(v).isNull()) return f;
    }
    return TopoMeshFace();
}

int TopoMeshFace::numVertices() const
{
    if (!m_rec || !m_rec->edge) return 0;
    int n = 0;
    EdgeRec* h = m_rec->edge;
    do {
        ++n;
        h = h->nextInFace;
    } while (h && h != m_rec->edge);
    return n;
}

TopoMeshEdge TopoMeshFace::adjacent(const TopoMeshVertex& v) const
{
    if (!m_rec || !m_rec->edge) return TopoMeshEdge();
    EdgeRec* h = m_rec->edge;
    do {
        if (h->origin == v.rec()) return h;
        h = h->nextInFace;
    } while (h && h != m_rec->edge);
    return TopoMeshEdge();
}

TopoMeshEdge TopoMeshFace::adjacent(const TopoMeshFace& g) const
{
    if (!m_rec || !m_rec->edge || g.isNull()) return TopoMeshEdge();
    EdgeRec* h = m_rec->edge;
    do {
        if (h->twin && h->twin->face == g.rec()) return h;
        h = h->nextInFace;
    } while (h && h != m_rec->edge);
    return TopoMeshEdge();
}

TopoMeshVertex TopoMeshEdge::adjacent(const TopoMeshEdge& e2) const
{
    if (!m_rec || e2.isNull()) return TopoMeshVertex();
    VertexRec* a0 = m_rec->origin;
    VertexRec* a1 = m_rec->nextInFace->origin;
    VertexRec* b0 = e2.rec()->origin;
    VertexRec* b1 = e2.rec()->nextInFace->origin;
    if (a0 == b0 || a0 == b1) return a0;
    if (a1 == b0 || a1 == b1) return a1;
    return TopoMeshVertex();
}

void MeshCoordBase::evaluateBase(int corners, double* weights) const
{
    if (corners == 4) {
        weights[0] = (1 - u) * (1 - v);
        weights[1] = u * (1 - v);
        weights[2] = u * v;
        weights[3] = (1 - u) * v;
    } else {
        weights[0] = 1 - u - v;
        weights[1] = u;
        weights[2] = v;
    }
}

bool MeshCoordBase::setFromPointBase(const kxLinear::Point* c, int count, const kxLinear::Point& p)
{
    using kxLinear::Vector;
    if (count == 3) {
        const Vector e1 = c[1] - c[0], e2 = c[2] - c[0], d = p - c[0];
        const double a = e1 * e1, b = e1 * e2, cc = e2 * e2, r1 = e1 * d, r2 = e2 * d;
        const double det = a * cc - b * b;
        if (std::fabs(det) < 1e-24) return false;
        u = (cc * r1 - b * r2) / det;
        v = (a * r2 - b * r1) / det;
        return true;
    }
    if (count != 4) return false;
    // Newton on the bilinear map, in the least-squares sense for non-planar quads.
    double su = 0.5, sv = 0.5;
    for (int iter = 0; iter < 30; ++iter) {
        const Vector q = c[0] * ((1 - su) * (1 - sv)) + c[1] * (su * (1 - sv)) + c[2] * (su * sv) + c[3] * ((1 - su) * sv);
        const Vector du = (c[1] - c[0]) * (1 - sv) + (c[2] - c[3]) * sv;
        const Vector dv = (c[3] - c[0]) * (1 - su) + (c[2] - c[1]) * su;
        const Vector r = p - q;
        const double a = du * du, b = du * dv, cc = dv * dv;
        const double det = a * cc - b * b;
        if (std::fabs(det) < 1e-24) return false;
        const double stepU = (cc * (du * r) - b * (dv * r)) / det;
        const double stepV = (a * (dv * r) - b * (du * r)) / det;
        su += stepU;
        sv += stepV;
        if (std::fabs(stepU) + std::fabs(stepV) < 1e-13) {
            u = su;
            v = sv;
            return true;
        }
    }
    return false;
}

namespace {
int faceCorners(TopoMeshFace face, kxLinear::Point* out)
{
    const int n = face.numVertices();
    if (n != 3 && n != 4) return n;
    TopoMeshEdge e = face.edge();
    for (int k = 0; k < n; ++k, e = e.nextInFace()) out[k] = e.origin().point();
    return n;
}
} // namespace

kxLinear::Point TopoMeshCoord::evaluate() const
{
    kxLinear::Point corners[4];
    const int n = faceCorners(face, corners);
    if (n != 3 && n != 4) { // other polygons: the first three corners
        TopoMeshEdge e = face.edge();
        corners[0] = e.origin().point();
        corners[1] = e.nextInFace().origin().point();
        corners[2] = e.nextInFace().nextInFace().origin().point();
    }
    double w[4];
    evaluateBase(n == 4 ? 4 : 3, w);
    kxLinear::Point p;
    for (int k = 0; k < (n == 4 ? 4 : 3); ++k) p += corners[k] * w[k];
    return p;
}

bool TopoMeshCoord::setFromPoint(TopoMeshFace f, const kxLinear::Point& p)
{
    kxLinear::Point corners[4];
    const int n = faceCorners(f, corners);
    if (n != 3 && n != 4) return false;
    face = f;
    return setFromPointBase(corners, n, p);
}

void TopoMeshEdgeVertexIterator::resetFirstEdge()
{
    if (m_first.isNull()) return;
    EdgeRec* start = m_first.rec();
    for (int guard = 0; guard < 1 << 20; ++guard) {
        EdgeRec* back = rotatePrev(start);
        if (!back || back == m_first.rec()) break;
        start = back;
    }
    m_first = m_current = start;
}

TopoMeshEdge TopoMeshEdgeVertexIterator::next()
{
    if (m_current.isNull()) return m_current;
    EdgeRec* n = rotateNext(m_current.rec());
    m_current = (n == m_first.rec()) ? nullptr : n;
    return m_current;
}

namespace {
// The records of each kind form a doubly linked list in the order they were made.
template <class Rec>
void appendRecord(Rec* r, Rec*& first, Rec*& last, int& count)
{
    r->prev = last;
    if (last) last->next = r; else first = r;
    last = r;
    ++count;
}

template <class Rec>
void unlinkRecord(Rec* r, Rec*& first, Rec*& last, int& count)
{
    if (r->prev) r->prev->next = r->next; else first = r->next;
    if (r->next) r->next->prev = r->prev; else last = r->prev;
    --count;
}

template <class Rec>
void deleteRecords(Rec* first)
{
    for (Rec* r = first; r;) { Rec* n = r->next; delete r; r = n; }
}
} // namespace

TopoMesh::~TopoMesh()
{
    deleteRecords(m_firstEdge);
    deleteRecords(m_firstFace);
    deleteRecords(m_firstVertex);
}

TopoMeshVertex TopoMesh::allocVertex(const kxLinear::Point& p)
{
    VertexRec* v = new VertexRec;
    v->point = p;
    v->serial = m_nextSerial++;
    appendRecord(v, m_firstVertex, m_lastVertex, m_numVertices);
    return v;
}

EdgeRec* TopoMesh::newEdge(VertexRec* origin, FaceRec* face)
{
    EdgeRec* e = new EdgeRec;
    e->origin = origin;
    e->face = face;
    e->serial = m_nextSerial++;
    appendRecord(e, m_firstEdge, m_lastEdge, m_numEdges);
    if (!origin->edge) origin->edge = e;
    return e;
}

FaceRec* TopoMesh::newFace()
{
    FaceRec* f = new FaceRec;
    f->serial = m_nextSerial++;
    appendRecord(f, m_firstFace, m_lastFace, m_numFaces);
    return f;
}

void TopoMesh::freeEdge(EdgeRec* e)
{
    unlinkRecord(e, m_firstEdge, m_lastEdge, m_numEdges);
    delete e;
}

void TopoMesh::freeFace(FaceRec* f)
{
    unlinkRecord(f, m_firstFace, m_lastFace, m_numFaces);
    delete f;
}

void TopoMesh::freeVertex(VertexRec* v)
{
    unlinkRecord(v, m_firstVertex, m_lastVertex, m_numVertices);
    delete v;
}

void TopoMesh::fixVertexEdge(VertexRec* v)
{
    if (!v || !v->edge) return;
    std::vector<EdgeRec*> out = outgoing(v);
    if (!out.empty()) v->edge = out.front();
}

TopoMeshFace TopoMesh::allocFace(const std::vector<TopoMeshVertex>& corners)
{
    if (corners.size() < 3) return TopoMeshFace();
    for (const TopoMeshVertex& c : corners)
        if (c.isNull()) return TopoMeshFace();
    FaceRec* f = newFace();
    std::vector<EdgeRec*> edges;
    edges.reserve(corners.size());
    for (const TopoMeshVertex& c : corners) edges.push_back(newEdge(c.rec(), f));
    const size_t n = edges.size();
    for (size_t k = 0; k < n; ++k) {
        edges[k]->nextInFace = edges[(k + 1) % n];
        edges[k]->prevInFace = edges[(k + n - 1) % n];
    }
    f->edge = edges[0];
    return f;
}

void meshTwin(TopoMesh& mesh)
{
    std::map<std::pair<uint64_t, uint64_t>, EdgeRec*> open;
    for (EdgeRec* e = mesh.m_firstEdge; e; e = e->next) {
        if (e->twin) continue;
        uint64_t a = e->origin->serial, b = e->nextInFace->origin->serial;
        auto it = open.find({b, a});
        if (it != open.end() && !it->second->twin) {
            it->second->twin = e;
            e->twin = it->second;
            open.erase(it);
        } else {
            open[{a, b}] = e;
        }
    }
    for (VertexRec* v = mesh.m_firstVertex; v; v = v->next) mesh.fixVertexEdge(v);
}

TopoMeshEdge TopoMesh::findEdge(TopoMeshVertex a, TopoMeshVertex b) const
{
    if (a.isNull() || b.isNull()) return TopoMeshEdge();
    for (EdgeRec* h : outgoing(a.rec()))
        if (h->nextInFace->origin == b.rec()) return h;
    for (EdgeRec* h : outgoing(b.rec()))
        if (h->nextInFace->origin == a.rec()) return h;
    return TopoMeshEdge();
}

TopoMeshVertex TopoMesh::subdivideEdge(TopoMeshEdge edge, const kxLinear::Point& p)
{
    if (edge.isNull()) return TopoMeshVertex();
    EdgeRec* e = edge.rec();
    EdgeRec* t = e->twin;
    VertexRec* w = allocVertex(p).rec();
    auto insertAfter = [this, w](EdgeRec* h) {
        EdgeRec* n = newEdge(w, h->face);
        n->nextInFace = h->nextInFace;
        n->prevInFace = h;
        h->nextInFace->prevInFace = n;
        h->nextInFace = n;
        return n;
    };
    EdgeRec* e2 = insertAfter(e);
    w->edge = e2;
    if (t) {
        EdgeRec* t2 = insertAfter(t);
        e->twin = t2; t2->twin = e;
        e2->twin = t; t->twin = e2;
    }
    return w;
}

TopoMeshEdge TopoMesh::insertDiagonal(TopoMeshFace face, TopoMeshVertex a, TopoMeshVertex b)
{
    if (face.isNull() || a == b) return TopoMeshEdge();
    EdgeRec* ha = face.adjacent(a).rec();
    EdgeRec* hb = face.adjacent(b).rec();
    if (!ha || !hb) return TopoMeshEdge();
    if (ha->nextInFace->origin == b.rec() || hb->nextInFace->origin == a.rec()) return TopoMeshEdge();
    FaceRec* f = face.rec();
    FaceRec* g = newFace();
    EdgeRec* haPrev = ha->prevInFace;
    EdgeRec* hbPrev = hb->prevInFace;
    EdgeRec* nab = newEdge(a.rec(), f);
    EdgeRec* nba = newEdge(b.rec(), g);
    nab->prevInFace = haPrev; nab->nextInFace = hb;
    haPrev->nextInFace = nab; hb->prevInFace = nab;
    nba->prevInFace = hbPrev; nba->nextInFace = ha;
    hbPrev->nextInFace = nba; ha->prevInFace = nba;
    nab->twin = nba; nba->twin = nab;
    for (EdgeRec* h = ha; h != nba; h = h->nextInFace) h->face = g;
    f->edge = nab;
    g->edge = ha;
    return nab;
}

TopoMeshEdge TopoMesh::subdivideFace(TopoMeshFace f, TopoMeshVertex a, TopoMeshVertex b) { return insertDiagonal(f, a, b); }

TopoMeshEdge TopoMesh::splitFace(TopoMeshEdge e1, TopoMeshEdge e2)
{
    if (e1.isNull() || e2.isNull() || e1.rec()->face != e2.rec()->face) return TopoMeshEdge();
    return insertDiagonal(e1.face(), e1.origin(), e2.origin());
}

TopoMeshVertex TopoMesh::subdivideFace(TopoMeshFace face, TopoMeshEdge edge, const kxLinear::Point& p)
{
    if (face.isNull() || edge.isNull() || edge.rec()->face != face.rec()) return TopoMeshVertex();
    EdgeRec* e = edge.rec();
    FaceRec* f = face.rec();
    VertexRec* a = e->origin;
    VertexRec* b = e->nextInFace->origin;
    EdgeRec* before = e->prevInFace;
    EdgeRec* after = e->nextInFace;
    VertexRec* w = allocVertex(p).rec();
    FaceRec* t = newFace();
    // The triangle a -> b -> w takes e; the face keeps the rest, now through w.
    EdgeRec* bw = newEdge(b, t);
    EdgeRec* wa = newEdge(w, t);
    EdgeRec* aw = newEdge(a, f);
    EdgeRec* wb = newEdge(w, f);
    e->face = t;
    e->nextInFace = bw; bw->nextInFace = wa; wa->nextInFace = e;
    e->prevInFace = wa; wa->prevInFace = bw; bw->prevInFace = e;
    t->edge = e;
    before->nextInFace = aw; aw->prevInFace = before;
    aw->nextInFace = wb; wb->prevInFace = aw;
    wb->nextInFace = after; after->prevInFace = wb;
    if (f->edge == e) f->edge = aw;
    bw->twin = wb; wb->twin = bw;
    wa->twin = aw; aw->twin = wa;
    w->edge = wa;
    return w;
}

std::vector<VertexRec*> TopoMesh::openEdges(const std::vector<EdgeRec*>& edges)
{
    // Whole fans of every touched vertex, taken before any twin is dropped.
    std::vector<VertexRec*> touched;
    for (EdgeRec* e : edges) {
        for (VertexRec* v : {e->origin, e->nextInFace->origin})
            if (std::find(touched.begin(), touched.end(), v) == touched.end()) touched.push_back(v);
    }
    std::vector<std::vector<EdgeRec*>> fans;
    for (VertexRec* v : touched) fans.push_back(outgoing(v));
    for (EdgeRec* e : edges) {
        if (e->twin) e->twin->twin = nullptr;
        e->twin = nullptr;
    }
    // A vertex whose fan fell apart keeps the first piece; every other piece moves to
    // a new vertex at the same place.
    std::vector<VertexRec*> copies(touched.size(), nullptr);
    for (size_t k = 0; k < touched.size(); ++k) {
        VertexRec* v = touched[k];
        std::vector<EdgeRec*> rest = fans[k];
        bool first = true;
        while (!rest.empty()) {
            std::vector<EdgeRec*> piece = fanFrom(rest.front());
            std::set<EdgeRec*> inPiece(piece.begin(), piece.end());
            std::vector<EdgeRec*> remaining;
            for (EdgeRec* h : rest)
                if (!inPiece.count(h)) remaining.push_back(h);
            VertexRec* owner = v;
            if (!first) {
                owner = allocVertex(v->point).rec();
                if (!copies[k]) copies[k] = owner;
            }
            for (EdgeRec* h : piece) h->origin = owner;
            owner->edge = piece.front();
            rest = remaining;
            first = false;
        }
    }
    return copies;
}

bool TopoMesh::splitEdge(TopoMeshEdge edge)
{
    if (edge.isNull() || !edge.rec()->twin) return false;
    EdgeRec* e = edge.rec();
    if (e->origin == e->nextInFace->origin) return false;
    if (!edge.origin().onBoundary() || !edge.dest().onBoundary()) return false;
    openEdges({e});
    return true;
}

TopoMeshVertex TopoMesh::splitVertex(TopoMeshVertex v, TopoMeshEdge e)
{
    if (v.isNull() || e.isNull() || !e.rec()->twin || e.rec()->origin != v.rec() || !v.onBoundary()) return TopoMeshVertex();
    return openEdges({e.rec()})[0];
}

TopoMeshVertex TopoMesh::splitVertex(TopoMeshEdge in, TopoMeshEdge out)
{
    if (in.isNull() || out.isNull() || in == out || !in.rec()->twin || !out.rec()->twin) return TopoMeshVertex();
    VertexRec* v = out.rec()->origin;
    if (in.rec()->nextInFace->origin != v || in.rec()->twin == out.rec()) return TopoMeshVertex();
    std::vector<VertexRec*> copies = openEdges({out.rec(), in.rec()});
    return copies[0]; // out's origin comes first
}

TopoMeshVertex TopoMesh::subdivideFace(TopoMeshFace face, const kxLinear::Point& p)
{
    if (face.isNull() || face.numVertices() < 3) return TopoMeshVertex();
    std::vector<EdgeRec*> sides;
    EdgeRec* h = face.rec()->edge;
    do { sides.push_back(h); h = h->nextInFace; } while (h != face.rec()->edge);
    VertexRec* w = allocVertex(p).rec();
    const size_t n = sides.size();
    std::vector<EdgeRec*> toCenter(n), fromCenter(n);
    for (size_t k = 0; k < n; ++k) {
        FaceRec* f = k == 0 ? face.rec() : newFace();
        EdgeRec* side = sides[k];
        EdgeRec* s = newEdge(side->nextInFace->origin, f); // corner k+1 -> w
        EdgeRec* r = newEdge(w, f);                        // w -> corner k
        side->face = f;
        side->nextInFace = s; s->nextInFace = r; r->nextInFace = side;
        side->prevInFace = r; r->prevInFace = s; s->prevInFace = side;
        f->edge = side;
        toCenter[k] = s;
        fromCenter[k] = r;
    }
    for (size_t k = 0; k < n; ++k) {
        toCenter[k]->twin = fromCenter[(k + 1) % n];
        fromCenter[(k + 1) % n]->twin = toCenter[k];
    }
    w->edge = fromCenter[0];
    return w;
}

bool TopoMesh::collapseEdge(TopoMeshEdge e)
{
    if (e.isNull()) return false;
    return collapse(e, false, e.dest().point());
}

bool TopoMesh::collapseEdge(TopoMeshEdge e, const kxLinear::Point& p) { return collapse(e, false, p); }

bool TopoMesh::collapse(TopoMeshEdge edge, bool keepOrigin, const kxLinear::Point& p)
{
    if (edge.isNull()) return false;
    EdgeRec* e = edge.rec();
    EdgeRec* t = e->twin;
    VertexRec* a = e->origin;
    VertexRec* b = e->nextInFace->origin;
    if (a == b) return false;
    if (TopoMeshFace(e->face).numVertices() != 3) return false;
    if (t && TopoMeshFace(t->face).numVertices() != 3) return false;
    if (t && TopoMeshVertex(a).onBoundary() && TopoMeshVertex(b).onBoundary()) return false;
    // Link condition: the common neighbours are exactly the opposite corners.
    VertexRec* c = e->prevInFace->origin;
    VertexRec* d = t ? t->prevInFace->origin : nullptr;
    auto neighbours = [](VertexRec* v) {
        std::set<VertexRec*> s;
        std::vector<EdgeRec*> out = outgoing(v);
        for (EdgeRec* h : out) s.insert(h->nextInFace->origin);
        if (!out.empty() && !rotateNext(out.back())) s.insert(out.back()->prevInFace->origin);
        return s;
    };
    std::set<VertexRec*> na = neighbours(a), nb = neighbours(b);
    for (VertexRec* x : na) {
        if (x == b || !nb.count(x)) continue;
        if (x != c && x != d) return false;
    }
    VertexRec* kept = keepOrigin ? a : b;
    VertexRec* removed = keepOrigin ? b : a;
    std::vector<EdgeRec*> outA = outgoing(kept), outB = outgoing(removed), outC = outgoing(c);
    std::vector<EdgeRec*> outD = outgoing(d);
    std::set<EdgeRec*> dead;
    auto dissolve = [&dead](EdgeRec* h) { // h's triangle disappears; pair the outer twins
        EdgeRec* f1 = h->nextInFace;
        EdgeRec* f2 = h->prevInFace;
        EdgeRec* t1 = f1->twin;
        EdgeRec* t2 = f2->twin;
        if (t1) t1->twin = t2;
        if (t2) t2->twin = t1;
        dead.insert(h); dead.insert(f1); dead.insert(f2);
    };
    FaceRec* fe = e->face;
    FaceRec* ft = t ? t->face : nullptr;
    dissolve(e);
    if (t) dissolve(t);
    for (EdgeRec* h : outB)
        if (!dead.count(h)) h->origin = kept;
    kept->point = p;
    auto survivor = [&dead](VertexRec* v, const std::vector<EdgeRec*>& lists1, const std::vector<EdgeRec*>& lists2) {
        if (!v) return;
        if (v->edge && !dead.count(v->edge)) return;
        v->edge = nullptr;
        for (EdgeRec* h : lists1) if (!dead.count(h)) { v->edge = h; return; }
        for (EdgeRec* h : lists2) if (!dead.count(h)) { v->edge = h; return; }
    };
    kept->edge = nullptr;
    survivor(kept, outA, outB);
    survivor(c, outC, {});
    survivor(d, outD, {});
    for (EdgeRec* h : dead) freeEdge(h);
    freeFace(fe);
    if (ft) freeFace(ft);
    freeVertex(removed);
    fixVertexEdge(kept);
    fixVertexEdge(c);
    fixVertexEdge(d);
    return true;
}

bool TopoMesh::swapEdge(TopoMeshEdge edge)
{
    if (edge.isNull()) return false;
    EdgeRec* e = edge.rec();
    EdgeRec* t = e->twin;
    if (!t) return false;
    if (TopoMeshFace(e->face).numVertices() != 3 || TopoMeshFace(t->face).numVertices() != 3) return false;
    EdgeRec* f1 = e->nextInFace; // b -> c
    EdgeRec* f2 = e->prevInFace; // c -> a
    EdgeRec* g1 = t->nextInFace; // a -> d
    EdgeRec* g2 = t->prevInFace; // d -> b
    VertexRec* a = e->origin;
    VertexRec* b = t->origin;
    VertexRec* c = f2->origin;
    VertexRec* d = g2->origin;
    if (c == d || findEdge(c, d)) return false;
    FaceRec* F = e->face;
    FaceRec* G = t->face;
    e->origin = d; t->origin = c;
    auto link = [](EdgeRec* x, EdgeRec* y, EdgeRec* z, FaceRec* face) {
        x->nextInFace = y; y->nextInFace = z; z->nextInFace = x;
        x->prevInFace = z; y->prevInFace = x; z->prevInFace = y;
        x->face = y->face = z->face = face;
        face->edge = x;
    };
    link(e, f2, g1, F); // d -> c -> a -> d
    link(t, g2, f1, G); // c -> d -> b -> c
    if (a->edge == e) a->edge = g1;
    if (b->edge == t) b->edge = f1;
    fixVertexEdge(a);
    fixVertexEdge(b);
    return true;
}

bool TopoMesh::deleteValenceTwoVertex(TopoMeshVertex vertex)
{
    if (vertex.isNull()) return false;
    VertexRec* v = vertex.rec();
    std::vector<EdgeRec*> out = outgoing(v);
    auto unlinkAfter = [](EdgeRec* in, EdgeRec* h) { // in -> h becomes in -> h.next
        in->nextInFace = h->nextInFace;
        h->nextInFace->prevInFace = in;
        if (h->face->edge == h) h->face->edge = in;
    };
    if (out.size() == 2 && out[0]->twin && out[1]->twin && rotateNext(out[1]) == out[0]) {
        EdgeRec* h1 = out[0];
        EdgeRec* h2 = out[1];
        if (TopoMeshFace(h1->face).numVertices() < 4 || TopoMeshFace(h2->face).numVertices() < 4) return false;
        EdgeRec* x = h1->prevInFace; // a -> v
        EdgeRec* y = h2->prevInFace; // b -> v
        unlinkAfter(x, h1);
        unlinkAfter(y, h2);
        x->twin = y; y->twin = x;
        freeEdge(h1); freeEdge(h2);
        freeVertex(v);
        return true;
    }
    if (out.size() == 1 && !out[0]->twin && !out[0]->prevInFace->twin) {
        EdgeRec* h = out[0];
        if (TopoMeshFace(h->face).numVertices() < 4) return false;
        EdgeRec* x = h->prevInFace;
        unlinkAfter(x, h);
        freeEdge(h);
        freeVertex(v);
        return true;
    }
    return false;
}

bool TopoMesh::isConsistent() const
{
    int nv = 0, ne = 0, nf = 0;
    for (VertexRec* v = m_firstVertex; v; v = v->next) {
        ++nv;
        if (v->edge && v->edge->origin != v) return false;
    }
    for (EdgeRec* e = m_firstEdge; e; e = e->next) {
        ++ne;
        if (!e->origin || !e->face || !e->nextInFace || !e->prevInFace) return false;
        if (e->nextInFace->prevInFace != e || e->prevInFace->nextInFace != e) return false;
        if (e->nextInFace->face != e->face) return false;
        if (e->twin) {
            if (e->twin->twin != e) return false;
            if (e->twin->origin != e->nextInFace->origin) return false;
        }
    }
    for (FaceRec* f = m_firstFace; f; f = f->next) {
        ++nf;
        if (!f->edge || f->edge->face != f) return false;
    }
    return nv == m_numVertices && ne == m_numEdges && nf == m_numFaces;
}

} // namespace kxGeom

namespace kxGeom {

TopoMeshEdge TopoMeshBoundaryIterator::following(TopoMeshEdge e)
{
    if (e.isNull() || !e.twin().isNull()) return TopoMeshEdge();
    TopoMeshEdge h = e.nextInFace();
    // Rotate about e's end inside its fan until the boundary side is reached.
    for (int guard = 0; guard < (1 << 20) && !h.twin().isNull(); ++guard) h = h.twin().nextInFace();
    return h.twin().isNull() ? h : TopoMeshEdge();
}

TopoMeshEdge TopoMeshBoundaryIterator::preceding(TopoMeshEdge e)
{
    if (e.isNull() || !e.twin().isNull()) return TopoMeshEdge();
    TopoMeshEdge h = e.prevInFace();
    for (int guard = 0; guard < (1 << 20) && !h.twin().isNull(); ++guard) h = h.twin().prevInFace();
    return h.twin().isNull() ? h : TopoMeshEdge();
}

bool TopoMeshBoundaryIterator::getPrevNextEdges(TopoMeshVertex v, TopoMeshEdge& prev, TopoMeshEdge& next)
{
    prev = next = TopoMeshEdge();
    if (v.isNull() || v.edge().isNull()) return false;
    TopoMeshEdgeVertexIterator it(v);
    it.resetFirstEdge();
    if (it.edge().isNull() || !it.edge().twin().isNull()) return false;
    next = it.edge();
    prev = preceding(next);
    return !prev.isNull();
}

void TopoMeshBoundaryIterator::reset(TopoMeshVertex v, bool forward)
{
    TopoMeshEdge prev, next;
    getPrevNextEdges(v, prev, next);
    m_forward = forward;
    m_first = m_current = forward ? next : prev;
}

void TopoMeshBoundaryIterator::reset(TopoMeshEdge e, bool forward)
{
    m_forward = forward;
    m_first = m_current = (e.isNull() || !e.twin().isNull()) ? TopoMeshEdge() : e;
}

TopoMeshEdge TopoMeshBoundaryIterator::next()
{
    if (m_current.isNull()) return m_current;
    TopoMeshEdge n = m_forward ? following(m_current) : preceding(m_current);
    m_current = n == m_first ? TopoMeshEdge() : n;
    return m_current;
}

} // namespace kxGeom
