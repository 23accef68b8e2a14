// Phase 33: deepest vertices of the saddles' wedges made adjacent, non-saddle and
// typed for their direction; boundary saddles that only give degenerate paths removed.
#include "retopology/include/MSC/MSCFixBadSaddles.h"

#include "retopology/include/MSC/MSCImp.h"
#include "retopology/include/MSC/MSCPhases.h"
#include "retopology/include/MSC/MSCRefine.h"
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
// Repair passes before a saddle whose deepest vertices never settle is given up.
const int kMaxRepairPasses = 64;

int deepestType(bool ascending) { return ascending ? MSCImp::eAscendingDeepest : MSCImp::eDescendingDeepest; }

void removeSaddleWithFloatMean(MSCImp* msc, TopoMeshVertex v)
{
    setVertexScalar(v, RingMeanScalar(v));
    msc->setVertexType(v, MSCImp::eRegular);
    delete getVertexStar(v);
    setVertexStar(v, nullptr);
}

bool boundaryEndsAtSaddle(MSCImp* msc, TopoMeshVertex v, Star* star)
{
    if (!v.onBoundary() || star->wedges.empty()) return false;
    return msc->isSaddle(star->wedges.front().deepest()) || msc->isSaddle(star->wedges.back().deepest());
}

TopoMeshVertex replaceDeepest(MSCImp* msc, Star* star, int d)
{
    Star::Wedge& w = star->wedges[d];
    TopoMeshVertex x = FindNewDeepest(msc, star, w, d);
    if (x.isNull()) {
        TopoMeshFace face;
        TopoMeshEdge edge;
        FindNewDeepestFace(msc, star, star->wedges[d], face, edge);
        x = SplitToGetNewDeepest(msc, star->wedges[d], face, edge);
    }
    star->wedges[d].setDeepest(x);
    return x;
}
} // namespace

void InitializeMark(MSCImp* msc)
{
    kxGeom::TopoMesh* mesh = msc->getMesh();
    for (TopoMeshVertex v = mesh->firstVertex(); !v.isNull(); v = v.next()) setVertexMark(v, false);
    clearEdgeMarks(*mesh);
    for (TopoMeshFace f = mesh->firstFace(); !f.isNull(); f = f.next()) setFaceMark(f, false);
}

void CollectSaddles(MSCImp* msc, std::list<TopoMeshVertex>& saddles)
{
    for (TopoMeshVertex v = msc->getMesh()->firstVertex(); !v.isNull(); v = v.next())
        if (msc->isSaddle(v)) saddles.push_back(v);
}

void FixSaddles(MSCImp* msc)
{
    InitializeMark(msc);
    std::list<TopoMeshVertex> saddles;
    CollectSaddles(msc, saddles);
    DisturbSaddleDeepest(msc, saddles);
    SetupAndFixSaddleDeepest(msc, saddles);
    RemoveUnnecessaryBoundarySaddles(msc);
}

TopoMeshVertex FindNewDeepest(MSCImp* msc, Star* star, Star::Wedge& wedge, int index)
{
    if (wedge.vertices.size() <= 1) return TopoMeshVertex();
    kx::vector<TopoMeshVertex> R;
    kx::vector<TopoMeshEdge> spokes;
    getOneRing(star->vertex, R, spokes);
    const int m = static_cast<int>(star->wedges.size());
    const int prev = RingPosition(R, star->wedges[(index - 1 + m) % m].deepest());
    const int next = RingPosition(R, star->wedges[(index + 1) % m].deepest());
    auto between = [prev, next](int pos) {
        if (pos < 0) return false;
        if (prev < next) return prev < pos && pos < next;
        if (prev > next) return pos > prev || pos < next;
        return pos != prev;
    };
    TopoMeshVertex cur = star->vertex, result;
    const int want = wedge.ascending ? -1 : 1;
    for (TopoMeshVertex r : wedge.vertices) {
        if (r == wedge.deepest() || msc->isConflictSaddleDeepest(r, wedge.ascending) || !between(RingPosition(R, r))) continue;
        if (directionSoS(cur, r) == want) cur = result = r;
    }
    return result;
}

void FindNewDeepestFace(MSCImp*, Star* star, Star::Wedge& wedge, TopoMeshFace& face, TopoMeshEdge& edge)
{
    TopoMeshVertex v = star->vertex;
    OneRing one(v);
    const kx::vector<TopoMeshVertex>& r = one.ring;
    const kx::vector<TopoMeshFace>& faces = one.faces;
    const kx::vector<TopoMeshEdge>& opposite = one.opposite;
    int k = RingPosition(r, wedge.deepest());
    if (v.onBoundary() && !r.empty() && wedge.deepest() == r.back()) k = static_cast<int>(faces.size()) - 1;
    if (k < 0 || k >= static_cast<int>(faces.size())) throw RETOPO_ERROR()->logInfo(v, "The deepest vertex is not a neighbour of its saddle!\n");
    face = faces[k];
    edge = opposite[k];
}

TopoMeshVertex SplitToGetNewDeepest(MSCImp* msc, Star::Wedge& wedge, TopoMeshFace face, TopoMeshEdge edge)
{
    TopoMeshVertex a = edge.origin(), b = edge.dest();
    const Point& pa = a.point();
    const Point& pb = b.point();
    TopoMeshVertex u = Split(msc, face, edge, Point((pa.x + pb.x) / 2, (pa.y + pb.y) / 2, (pa.z + pb.z) / 2));
    for (int k = 0; k < 2; ++k) {
        TopoMeshVertex s = k ? b : a, other = k ? a : b;
        if (!msc->isSaddle(s)) continue;
        Star* star = getVertexStar(s);
        if (!star) continue;
        for (Star::Wedge& w : star->wedges) {
            if (w.deepest() == other) w.setDeepest(u);
            for (TopoMeshVertex& x : w.vertices)
                if (x == other) {
                    x = u;
                    break;
                }
        }
    }
    wedge.vertices.push_back(u);
    return u;
}

void DisturbSaddleDeepest(MSCImp* msc, std::list<TopoMeshVertex>& saddles)
{
    std::list<TopoMeshVertex> removed;
    for (TopoMeshVertex v : saddles) {
        Star* star = getVertexStar(v);
        if (!star) continue;
        if (boundaryEndsAtSaddle(msc, v, star)) {
            removeSaddleWithFloatMean(msc, v);
            removed.push_back(v);
            continue;
        }
        for (int i = 0; i < star->wedges.size(); ++i)
            if (msc->isSaddle(star->wedges[i].deepest())) replaceDeepest(msc, star, static_cast<int>(i));
    }
    for (TopoMeshVertex v : removed) saddles.remove(v);
    for (TopoMeshVertex v = msc->getMesh()->firstVertex(); !v.isNull(); v = v.next()) {
        if (!msc->isSaddle(v)) continue;
        Star* star = getVertexStar(v);
        if (!star) continue;
        for (Star::Wedge& w : star->wedges)
            if (msc->isSaddle(w.deepest())) {
                msc->setFaultPoints(v, w.deepest());
                throw RETOPO_ERROR()->logInfo("The deepest is a saddle");
            }
    }
}

void SetupAndFixSaddleDeepest(MSCImp* msc, std::list<TopoMeshVertex>& saddles)
{
    for (TopoMeshVertex v : saddles) setVertexID(v, 1);
    if (saddles.empty()) return;
    for (int pass = 0;; ++pass) {
        if (pass >= kMaxRepairPasses) {
            TopoMeshVertex stuck;
            for (TopoMeshVertex v : saddles)
                if (getVertexID(v) == 1 && stuck.isNull()) stuck = v;
            for (TopoMeshVertex v : saddles) setVertexID(v, -1);
            msc->setFaultPoint(stuck);
            throw RETOPO_ERROR()->logInfo(stuck, "Saddle deepest vertices do not settle!\n");
        }
        for (TopoMeshVertex v : saddles) {
            if (getVertexID(v) == -1) continue;
            Star* star = getVertexStar(v);
            if (!star) continue;
            const bool boundary = v.onBoundary();
            for (int d = 0; d < star->wedges.size(); ++d) {
                Star::Wedge& w = star->wedges[d];
                TopoMeshVertex x = w.deepest();
                if (msc->isSaddleDeepestType(x, w.ascending)) continue;
                if (msc->isRegular(x)) {
                    msc->setVertexType(x, deepestType(w.ascending));
                    continue;
                }
                const bool end = d == 0 || d + 1 == star->wedges.size();
                if (!(boundary && end)) {
                    TopoMeshVertex y = replaceDeepest(msc, star, static_cast<int>(d));
                    if (!msc->isSaddleDeepestType(y, star->wedges[d].ascending))
                        msc->setVertexType(y, deepestType(star->wedges[d].ascending));
                    continue;
                }
                OneRing one(v);
                const kx::vector<TopoMeshVertex>& r = one.ring;
                const kx::vector<TopoMeshEdge>& spokes = one.spokes;
                const kx::vector<TopoMeshFace>& faces = one.faces;
                if (r.empty() || faces.empty()) continue;
                const bool firstWedge = d == 0;
                TopoMeshVertex e = firstWedge ? r.front() : r.back();
                TopoMeshFace face = firstWedge ? faces.front() : faces.back();
                TopoMeshEdge edge = firstWedge ? spokes.front() : spokes.back();
                const Point& pv = v.point();
                const Point& pe = e.point();
                TopoMeshVertex u = Split(msc, face, edge, Point(pv.x + (pe.x - pv.x) / 2, pv.y + (pe.y - pv.y) / 2,
                                                                pv.z + (pe.z - pv.z) / 2));
                Star::Wedge& wd = star->wedges[d];
                wd.setDeepest(u);
                for (TopoMeshVertex& q : wd.vertices)
                    if (q == e) {
                        q = u;
                        break;
                    }
                msc->setVertexType(u, deepestType(wd.ascending));
            }
        }
        int pending = 0;
        for (TopoMeshVertex v : saddles) {
            Star* star = getVertexStar(v);
            if (!star) {
                setVertexID(v, -1);
                continue;
            }
            TopoMeshVertex bad;
            const int t = IsSaddleDeepestsValid(msc, star, bad);
            if (bad.isNull()) {
                setVertexID(v, -1);
            } else if (t != MSCImp::eUnclassified) {
                setVertexID(v, 1);
                ++pending;
            } else {
                setVertexID(v, -1);
            }
        }
        if (pending == 0) break;
    }
    for (TopoMeshVertex v : saddles) setVertexID(v, -1);
}

int IsSaddleDeepestsValid(MSCImp* msc, Star* star, TopoMeshVertex& out)
{
    out = TopoMeshVertex();
    for (Star::Wedge& w : star->wedges) {
        if (!msc->isSaddleDeepestType(w.deepest(), w.ascending)) {
            out = w.deepest();
            return msc->getVertexType(w.deepest());
        }
        if (getEdge(star->vertex, w.deepest()).isNull()) {
            msc->setFaultPoints(star->vertex, w.deepest());
            throw RETOPO_ERROR()->logInfo("The saddle deepest is splitted");
        }
    }
    return MSCImp::eUnclassified;
}

bool IsAllSaddleDeepestsValid(MSCImp* msc)
{
    for (TopoMeshVertex v = msc->getMesh()->firstVertex(); !v.isNull(); v = v.next()) {
        Star* star = getVertexStar(v);
        if (!star) continue;
        TopoMeshVertex bad;
        const int t = IsSaddleDeepestsValid(msc, star, bad);
        if (!bad.isNull() && t != MSCImp::eUnclassified) {
            msc->setFaultPoints(v, bad);
            throw RETOPO_ERROR()->logInfo("SaddleDeepest not valid");
        }
    }
    return true;
}

void RemoveUnnecessaryBoundarySaddles(MSCImp* msc)
{
    for (TopoMeshVertex v = msc->getMesh()->firstVertex(); !v.isNull(); v = v.next()) {
        if (!msc->isSaddle(v) || !v.onBoundary()) continue;
        Star* star = getVertexStar(v);
        if (!star) throw RETOPO_ERROR()->logInfo("Star is wrong!");
        if (star->wedges.size() != 4) continue;
        TopoMeshVertex D[4];
        for (int j = 0; j < 4; ++j) D[j] = star->wedges[j].deepest();
        auto sameExtremum = [msc](TopoMeshVertex x, TopoMeshVertex y) {
            return (msc->isMaximum(x) && msc->isMaximum(y)) || (msc->isMinimum(x) && msc->isMinimum(y));
        };
        TopoMeshVertex p, q;
        if (sameExtremum(D[0], D[2])) {
            p = D[0].onBoundary() ? D[0] : D[2];
            q = p == D[0] ? D[2] : D[0];
        } else if (sameExtremum(D[1], D[3])) {
            p = D[1].onBoundary() ? D[1] : D[3];
            q = p == D[1] ? D[3] : D[1];
        } else {
            continue;
        }
        msc->setVertexType(v, MSCImp::eRegular);
        kx::vector<TopoMeshVertex> ring;
        kx::vector<TopoMeshEdge> spokes;
        getOneRing(v, ring, spokes);
        double sum = 0;
        for (TopoMeshVertex& r : ring) sum += getVertexScalar(r);
        if (!ring.empty()) setVertexScalar(v, static_cast<float>(sum / ring.size()));
        for (int j = 0; j < 4; ++j) {
            TopoMeshVertex dj = D[j];
            if (dj == p || !(dj == q || msc->isSaddleDeepest(dj))) continue;
            kx::vector<TopoMeshVertex> nr;
            kx::vector<TopoMeshEdge> ns;
            getOneRing(dj, nr, ns);
            int type = MSCImp::eRegular;
            for (TopoMeshVertex& s : nr) {
                if (s == v || !msc->isSaddle(s)) continue;
                Star* other = getVertexStar(s);
                if (!other) continue;
                for (Star::Wedge& w : other->wedges)
                    if (w.deepest() == dj) {
                        type = deepestType(w.ascending);
                        break;
                    }
            }
            msc->setVertexType(dj, type);
        }
        delete star;
        setVertexStar(v, nullptr);
    }
}

void UpdateOneRingSaddleDeepests(MSCImp* msc, TopoMeshVertex v)
{
    std::list<TopoMeshVertex> saddles;
    if (msc->isSaddle(v)) saddles.push_back(v);
    kx::vector<TopoMeshVertex> ring;
    kx::vector<TopoMeshEdge> spokes;
    getOneRing(v, ring, spokes);
    for (TopoMeshVertex& r : ring)
        if (msc->isSaddle(r)) saddles.push_back(r);
    if (!saddles.empty()) SetupAndFixSaddleDeepest(msc, saddles);
}

bool RemoveSaddle(MSCImp* msc, Star* star)
{
    removeSaddleWithFloatMean(msc, star->vertex);
    return true;
}

bool RemoveBoundarySaddle(MSCImp* msc, Star* star)
{
    if (star->wedges.empty()) return false;
    if (!msc->isSaddle(star->wedges.front().deepest()) && !msc->isSaddle(star->wedges.back().deepest())) return false;
    removeSaddleWithFloatMean(msc, star->vertex);
    return true;
}

bool CheckSaddleOneRing(int a, int b, int c)
{
    if (c == a || a == b) return false;
    return a < b ? (a < c && c <= b) : (c > a || c <= b);
}

} // namespace Retopo
