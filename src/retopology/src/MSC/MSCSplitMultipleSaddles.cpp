// Phase 32: a monkey saddle gives two of its wedges to a new saddle on a chain of
// vertices inserted on its spokes, until four wedges are left.
#include "retopology/include/MSC/MSCSplitMultipleSaddles.h"

#include <cfloat>

#include "retopology/include/MSC/MSCClassifyVertices.h"
#include "retopology/include/MSC/MSCImp.h"
#include "retopology/include/MSC/MSCPhases.h"
#include "retopology/include/MSC/MSCRefine.h"
#include "retopology/include/UtilMetadata.h"
#include "retopology/include/UtilTime.h"
#include "retopology/include/UtilTopoMeshIterator.h"

using kxGeom::TopoMeshEdge;
using kxGeom::TopoMeshFace;
using kxGeom::TopoMeshVertex;
using kxLinear::Point;
using kxLinear::Vector;

namespace Retopo {

namespace {
int wedgePosition(const Star::Wedge& w)
{
    for (int i = 0; i < w.vertices.size(); ++i)
        if (w.vertices[i] == w.deepest()) return static_cast<int>(i);
    return 0;
}

} // namespace

bool FindNewVertexPosition(MSCImp*, TopoMeshVertex v, Star* star, TopoMeshEdge& e1, TopoMeshEdge& e2, TopoMeshEdge& e3,
                           Point& p, int& i1, int& i2)
{
    OneRing one(v);
    const kx::vector<TopoMeshVertex>& r = one.ring;
    const kx::vector<TopoMeshEdge>& s = one.spokes;
    const int n = static_cast<int>(r.size());
    Vector sum(0, 0, 0);
    for (TopoMeshFace& f : one.faces) {
        TopoMeshEdge h = f.edge();
        Vector c = kxLinear::cross(h.nextInFace().origin().point() - h.origin().point(), h.prevInFace().origin().point() - h.origin().point());
        const double len = c.length();
        if (len > 0) sum = sum + c * (1.0 / len);
    }
    const double sl = sum.length();
    const Vector N = sl > 0 ? sum * (1.0 / sl) : Vector(0, 0, 0);
    i1 = RingPosition(r, star->wedges[1].deepest());
    i2 = RingPosition(r, star->wedges[4].deepest());
    if (i1 < 0 || i2 < 0 || n == 0) return false;
    double best = FLT_MAX;
    for (int idx = (i1 + 1) % n, guard = 0; idx != (i2 + n - 1) % n && guard < n; idx = (idx + 1) % n, ++guard) {
        const Vector d = r[idx].point() - v.point();
        const double across = (d - N * N.dot(d)).length();
        if (across < best) {
            best = across;
            e3 = s[idx];
            p = v.point() + d * 0.5;
        }
    }
    e1 = s[i1];
    e2 = s[i2];
    return !e3.isNull();
}

kx::vector<TopoMeshVertex> SplitToGetNewSaddle(MSCImp* msc, TopoMeshVertex v, Star*, TopoMeshEdge e1, TopoMeshEdge e2,
                                               TopoMeshEdge e3, Point p, SpokeVertexMap& newOnSpoke)
{
    kx::vector<TopoMeshVertex> out;
    const int bound = 4 * v.valence() + 8;
    TopoMeshEdge h = e3;
    TopoMeshVertex w = h.dest();
    TopoMeshFace f = h.face();
    TopoMeshVertex u = Split(msc, f, h, p);
    out.push_back(u);
    newOnSpoke[w] = u;
    auto splitSpoke = [&](TopoMeshEdge s) {
        if (s.isNull() || static_cast<int>(out.size()) > bound)
            throw RETOPO_ERROR()->logInfo(v, "The spokes of the monkey saddle do not close!\n");
        TopoMeshVertex end = s.dest();
        TopoMeshFace sf = s.face();
        TopoMeshVertex n = Split(msc, sf, s, Midpoint(s.origin().point(), s.dest().point()));
        out.push_back(n);
        newOnSpoke[end] = n;
    };
    TopoMeshEdge first = h;
    for (h = h.twin().nextInFace(); h != e1; h = h.twin().nextInFace()) {
        if (h.twin().isNull()) throw RETOPO_ERROR()->logInfo(v, "The spokes of the monkey saddle do not close!\n");
        splitSpoke(h);
    }
    for (h = first.prevInFace().twin(); h != e2; h = h.prevInFace().twin()) splitSpoke(h);
    return out;
}

bool SetupNewWedgesForV_(MSCImp* msc, TopoMeshVertex v, TopoMeshVertex u, Star* star, int& a, int& b)
{
    kx::vector<TopoMeshVertex> R;
    kx::vector<TopoMeshEdge> spokes;
    getOneRing(u, R, spokes);
    const int n = static_cast<int>(R.size());
    const int c = RingPosition(R, v);
    if (c < 0 || n < 4) return false;
    const bool f = star->wedges[1].ascending;
    const int t2 = msc->getVertexType(R[(c + 2) % n]), t3 = msc->getVertexType(R[(c + 3) % n]);
    if (t2 == (f ? MSCImp::eMaximum : MSCImp::eMinimum)) return false;
    if (t3 == (f ? MSCImp::eMinimum : MSCImp::eMaximum)) return false;
    TopoMeshVertex q1 = R[(c + 1) % n], q2 = R[(c + 2) % n], q3 = R[(c + 3) % n];
    TopoMeshVertex q4 = n == 4 ? v : R[(c + n - 1) % n];
    a = wedgePosition(star->wedges[1]);
    b = wedgePosition(star->wedges[4]);
    kx::vector<Star::Wedge> built;
    built.push_back(Star::Wedge(f, q1));
    built.push_back(Star::Wedge(!f, q2));
    built.push_back(Star::Wedge(f, q3));
    built.push_back(Star::Wedge(!f, q4));
    InitializeVertexAttrib(msc, u, false);
    Star* classified = ClassifyVertex(msc, u);
    if (getVertexStar(u)) return true;
    delete classified;
    Star* s = new Star(u);
    s->wedges = built;
    setVertexStar(u, s);
    msc->setVertexType(u, MSCImp::eSaddle);
    return true;
}

void SetupNewWedgesForV(MSCImp* msc, TopoMeshVertex v, TopoMeshVertex, Star* star, int b, int a)
{
    kx::vector<Star::Wedge>& w = star->wedges;
    const int m = static_cast<int>(w.size());
    kx::vector<Star::Wedge> next;
    Star::Wedge head(w[4].ascending, w[4].deepest());
    head.vertices.assign(w[4].vertices.begin() + std::min<size_t>(b, w[4].vertices.size()), w[4].vertices.end());
    next.push_back(head);
    for (int k = 5; k < m; ++k) next.push_back(w[k]);
    next.push_back(w[0]);
    Star::Wedge tail(w[1].ascending, w[1].deepest());
    tail.vertices.assign(w[1].vertices.begin(), w[1].vertices.begin() + std::min<size_t>(a + 1, w[1].vertices.size()));
    next.push_back(tail);
    w.swap(next);
    msc->setVertexType(v, MSCImp::eSaddle);
}

void ModifySaddleDeepestAndNeighbors(MSCImp* msc, TopoMeshVertex v, const SpokeVertexMap& newOnSpoke)
{
    for (const auto& kv : newOnSpoke) {
        const int t = msc->getVertexType(kv.first);
        if (t != MSCImp::eMonkeySaddle && t != MSCImp::eSaddle) continue;
        Star* s = getVertexStar(kv.first);
        if (!s) continue;
        for (Star::Wedge& w : s->wedges) {
            if (w.deepest() == v) w.setDeepest(kv.second);
            for (TopoMeshVertex& x : w.vertices)
                if (x == v) x = kv.second;
        }
    }
}

void SplitMonkeySaddles(MSCImp* msc)
{
    for (TopoMeshVertex v = msc->getMesh()->firstVertex(); !v.isNull(); v = v.next()) {
        if (msc->getVertexType(v) != MSCImp::eMonkeySaddle) continue;
        Star* star = getVertexStar(v);
        if (!star) continue;
        while (star->wedges.size() > 4) {
            if (star->wedges[1].deepest().onBoundary() || star->wedges[4].deepest().onBoundary()) {
                delete star;
                setVertexStar(v, nullptr);
                msc->setVertexType(v, MSCImp::eRegular);
                break;
            }
            TopoMeshEdge e1, e2, e3;
            Point p(0, 0, 0);
            int i1 = -1, i2 = -1;
            if (!FindNewVertexPosition(msc, v, star, e1, e2, e3, p, i1, i2)) {
                msc->setFaultPoint(v);
                throw RETOPO_ERROR()->logInfo(v, "The monkey saddle has no spoke to split!\n");
            }
            SpokeVertexMap newOnSpoke;
            kx::vector<TopoMeshVertex> chain = SplitToGetNewSaddle(msc, v, star, e1, e2, e3, p, newOnSpoke);
            int a = wedgePosition(star->wedges[1]), b = wedgePosition(star->wedges[4]);
            TopoMeshVertex u;
            for (TopoMeshVertex& ui : chain) {
                u = ui;
                if (SetupNewWedgesForV_(msc, v, ui, star, a, b)) break;
            }
            SetupNewWedgesForV(msc, v, u, star, b, a);
            ModifySaddleDeepestAndNeighbors(msc, v, newOnSpoke);
        }
    }
}

} // namespace Retopo
