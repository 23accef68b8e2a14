// Phase 35: repairs of the regions that reach the boundary, then arcs along every
// boundary loop from critical vertex to critical vertex.
#include "retopology/include/MSC/MSCTraceBoundaryPaths.h"

#include <functional>
#include <limits>

#include "retopology/include/MSC/MSCFindPaths.h"
#include "retopology/include/MSC/MSCFixMissingPaths.h"
#include "retopology/include/MSC/MSCFixBadSaddles.h"
#include "retopology/include/MSC/MSCImp.h"
#include "retopology/include/MSC/MSCPhases.h"
#include "retopology/include/MSC/MSCRefine.h"
#include "retopology/include/UtilMetadata.h"
#include "retopology/include/UtilTime.h"
#include "retopology/include/UtilTopoMeshIterator.h"
#include "retopology/include/WaveScalarField.h"

using kxGeom::TopoMeshEdge;
using kxGeom::TopoMeshFace;
using kxGeom::TopoMeshVertex;
using kxLinear::Point;

namespace Retopo {

namespace {
int mod(int k, int n) { return ((k % n) + n) % n; }

bool isCritical(MSCImp* msc, TopoMeshVertex v)
{
    const int t = msc->getVertexType(v);
    return t == MSCImp::eMaximum || t == MSCImp::eMinimum || t == MSCImp::eSaddle;
}

bool edgeCovered(MSCImp* msc, TopoMeshVertex a, TopoMeshVertex b)
{
    TopoMeshEdge e = getEdge(a, b);
    return e.isNull() || EdgeOnArc(msc, e) != nullptr;
}

void flatten(MSCImp* msc, TopoMeshVertex v)
{
    setVertexScalar(v, RingMeanScalar(v));
    msc->setVertexType(v, MSCImp::eRegular);
    UpdateOneRingSaddleDeepests(msc, v);
}

void makeRegular(MSCImp* msc, TopoMeshVertex v)
{
    msc->setVertexType(v, MSCImp::eRegular);
    UpdateOneRingSaddleDeepests(msc, v);
}

// The arc from a node along the loop, grown one loop vertex at a time.
MSCArc* arcAlongLoop(MSCImp* msc, TopoMeshVertex start, kx::vector<TopoMeshVertex>& L, int from, int to, int step, bool ascending)
{
    MSCNode* node = msc->getVertexNode(start);
    if (node && node->type() != MSCNode::eJunction && node->type() != MSCNode::eSaddle) {
        node->m_type = MSCNode::eJunction;
        makeRegular(msc, start);
    }
    MSCArc* arc = msc->createArc(start, ascending, true);
    const int n = static_cast<int>(L.size());
    for (int k = mod(from, n), guard = 0; guard <= n; k = mod(k + step, n), ++guard) {
        TopoMeshVertex v = L[k];
        if (TraceSinglePathStep(msc, v, arc, ascending, false, false)) break;
        if (k == mod(to, n)) break;
    }
    return arc;
}

void newSaddleArcs(MSCImp* msc, TopoMeshVertex s, int i, int j, kx::vector<TopoMeshVertex>& L, int position)
{
    msc->createNode(s, MSCNode::eSaddle, nullptr);
    const size_t w = getVertexStar(s)->wedges.size();
    const int n = static_cast<int>(L.size());
    arcAlongLoop(msc, s, L, position, i, -1, msc->isMaximum(L[i]));
    arcAlongLoop(msc, s, L, mod(position + 1, n), j, 1, msc->isMaximum(L[j]));
    if (w == 3) TraceSinglePath(msc, s, 1, !msc->isMaximum(L[i]), true, false);
}

void segmentDepth(MSCImp* msc, int& i, int& j, kx::vector<TopoMeshVertex>& L, int depth);
} // namespace

int FindMiddlePlace(int i, int j, int n) { return i < j ? i + (j - i) / 2 : (i + (j + n - i) / 2) % n; }

MSCArc* CreateArcAlongBoundary(MSCImp* msc, TopoMeshVertex start, kx::vector<TopoMeshVertex>& L, int from, int to, int step,
                               bool ascending)
{
    return arcAlongLoop(msc, start, L, from, to, step, ascending);
}

TopoMeshVertex FindAndSplitToGetSaddle(MSCImp* msc, int i, int j, bool differentTypes, kx::vector<TopoMeshVertex>& L, int& position)
{
    const int n = static_cast<int>(L.size());
    position = -1;
    const int mid = FindMiddlePlace(i, j, n);
    const bool upperMax = msc->isMaximum(L[j]), lowerMax = msc->isMaximum(L[i]);
    for (int dir : {1, -1}) {
        if (dir == -1 && j == mod(i + 1, n)) break;
        for (int f = mid, guard = 0; f != (dir == 1 ? j : i) && guard < n; f = mod(f + dir, n), ++guard) {
            TopoMeshEdge e = dir == 1 ? getEdge(L[f], L[mod(f + 1, n)]) : getEdge(L[f], L[mod(f - 1, n)]);
            if (e.isNull()) continue;
            if (msc->getEdgeArcs(e).size() || (!e.twin().isNull() && msc->getEdgeArcs(e.twin()).size())) continue;
            TopoMeshVertex A = e.origin(), B = e.nextInFace().origin();
            TopoMeshVertex O = e.prevInFace().origin();
            const int pos = dir == 1 ? f : mod(f - 1, n);
            if (!differentTypes) {
                if (msc->isSaddle(O)) continue;
                if ((upperMax && msc->isPossibleOnArc(O, true)) || (msc->isMinimum(L[j]) && msc->isPossibleOnArc(O, false))) {
                    SubdivideFace(msc, e.face());
                    O = e.prevInFace().origin();
                }
                if (O.onBoundary()) continue;
            }
            TopoMeshFace face = e.face();
            const Point& pa = A.point();
            const Point& pb = B.point();
            TopoMeshVertex s = Split(msc, face, e, Point((pa.x + pb.x) / 2, (pa.y + pb.y) / 2, (pa.z + pb.z) / 2));
            setVertexMark(s, true);
            position = pos;
            Star* star = new Star(s);
            auto retype = [msc](TopoMeshVertex x, bool up) {
                if (msc->isRegular(x)) msc->setVertexType(x, up ? MSCImp::eAscendingDeepest : MSCImp::eDescendingDeepest);
            };
            if (differentTypes) {
                star->wedges.push_back(Star::Wedge(upperMax, B));
                star->wedges.push_back(Star::Wedge(lowerMax, A));
            } else {
                star->wedges.push_back(Star::Wedge(upperMax, B));
                star->wedges.push_back(Star::Wedge(!upperMax, O));
                star->wedges.push_back(Star::Wedge(upperMax, A));
                retype(O, !upperMax);
            }
            retype(B, upperMax);
            retype(A, lowerMax);
            msc->setVertexType(s, MSCImp::eSaddle);
            setVertexStar(s, star);
            return s;
        }
    }
    return TopoMeshVertex();
}

void CreateArcsForExistingFourWedgeSaddle(MSCImp* msc, int i, int j, int& a, int& b, kx::vector<TopoMeshVertex>& L)
{
    const int n = static_cast<int>(L.size());
    if (msc->isSaddle(L[i])) {
        a = b = j;
        if (edgeCovered(msc, L[i], L[mod(i + 1, n)])) return;
        Star* star = getVertexStar(L[i]);
        if (!star || star->wedges.empty()) return;
        TopoMeshVertex s = L[i];
        MSCArc* arc = TraceSinglePath(msc, s, 0, star->wedges[0].ascending, true, false);
        if (!arc) return; // nothing traced: the segment counts as handled
        if (arc->node(1) && arc->node(1)->type() == MSCNode::eJunction) a = j;
        else if (arc->vertices().back() == L[mod(i + static_cast<int>(arc->vertices().size()) - 1, n)])
            a = mod(i + static_cast<int>(arc->vertices().size()) - 1, n);
        b = j;
        return;
    }
    a = b = j;
    Star* star = getVertexStar(L[j]);
    if (!star || star->wedges.empty()) return;
    TopoMeshEdge first = getEdge(L[j], star->wedges.back().deepest());
    if (first.isNull() || EdgeOnArc(msc, first)) return;
    TopoMeshVertex s = L[j];
    MSCArc* arc = TraceSinglePath(msc, s, static_cast<int>(star->wedges.size()) - 1, star->wedges.back().ascending, true, false);
    if (!arc) return;
    MSCNode* end = arc->node(1);
    if (!end || end->type() == MSCNode::eJunction || end == msc->getVertexNode(L[i])) return;
    const int k = mod(j + n - static_cast<int>(arc->vertices().size()) + 1, n);
    if (arc->vertices().back() != L[k]) return; // the trace left the loop
    a = i;
    b = k;
}

void MergeBoundaryCriticals(MSCImp* msc, int& i, int& j, kx::vector<TopoMeshVertex>& L)
{
    const int n = static_cast<int>(L.size());
    if (!msc->getVertexNode(L[j])) {
        makeRegular(msc, L[j]);
        return;
    }
    if (!msc->getVertexNode(L[i])) {
        makeRegular(msc, L[i]);
        i = j;
        return;
    }
    int F = -1;
    for (int k = i, guard = 0; guard < n && (guard == 0 || k != j); k = mod(k + 1, n), ++guard)
        if (!edgeCovered(msc, L[k], L[mod(k + 1, n)])) {
            F = k;
            break;
        }
    if (F < 0) {
        i = j;
        return;
    }
    int G = j;
    for (int k = mod(F + 1, n), guard = 0; k != j && guard < n; k = mod(k + 1, n), ++guard)
        if (edgeCovered(msc, L[k], L[mod(k + 1, n)]) && !getEdge(L[k], L[mod(k + 1, n)]).isNull()) G = k;
    const bool ascending = msc->getVertexNode(L[i])->type() == MSCNode::eMaximum;
    if (F == i) {
        arcAlongLoop(msc, L[i], L, F + 1, G, 1, ascending);
        i = j;
    } else if (G == j) {
        arcAlongLoop(msc, L[j], L, j - 1, F, -1, ascending);
    } else {
        MSCArc* victim = nullptr;
        if (msc->getVertexNode(L[G])) {
            victim = EdgeOnArc(msc, getEdge(L[G], L[mod(G + 1, n)]));
        } else {
            msc->createNode(L[G], MSCNode::eJunction, nullptr);
            victim = msc->arcs().back();
        }
        if (victim) msc->removeArc(victim, false, true, false);
        if (msc->getVertexNode(L[G])) arcAlongLoop(msc, L[G], L, G - 1, F, -1, ascending);
    }
}

namespace {
void segmentDepth(MSCImp* msc, int& i, int& j, kx::vector<TopoMeshVertex>& L, int depth)
{
    if (depth > static_cast<int>(L.size()) + 4) throw RETOPO_ERROR()->logInfo(L[i], "Boundary segment repair does not end!\n");
    if (msc->isSaddle(L[i]) || msc->isSaddle(L[j])) {
        int a = i, b = j;
        CreateArcsForExistingFourWedgeSaddle(msc, i, j, a, b, L);
        if ((a == i && b != j) || (a != j && b == j)) segmentDepth(msc, a, b, L, depth + 1);
        i = a;
        return;
    }
    const bool different = msc->getVertexType(L[i]) != msc->getVertexType(L[j]);
    int position = -1;
    TopoMeshVertex s = FindAndSplitToGetSaddle(msc, i, j, different, L, position);
    if (s.isNull()) {
        if (!different) MergeBoundaryCriticals(msc, i, j, L);
        else i = j;
        return;
    }
    newSaddleArcs(msc, s, i, j, L, position);
    i = j;
}
} // namespace

void TraceBoundaryPathSegment(MSCImp* msc, int& i, int& j, kx::vector<TopoMeshVertex>& L) { segmentDepth(msc, i, j, L, 0); }

void SupplementBoundarySaddleAndPaths(MSCImp* msc)
{
    kxGeom::TopoMesh* mesh = msc->getMesh();
    for (TopoMeshVertex v = mesh->firstVertex(); !v.isNull(); v = v.next()) setVertexMark(v, false);
    for (TopoMeshVertex v = mesh->firstVertex(); !v.isNull(); v = v.next()) {
        if (!v.onBoundary() || getVertexMark(v)) continue;
        kx::vector<TopoMeshVertex> L;
        FindBoundary(v, L, TopoMeshVertex());
        for (TopoMeshVertex& x : L) setVertexMark(x, true);
        const int n = static_cast<int>(L.size());
        int first = -1;
        for (int k = 0; k < n && first < 0; ++k)
            if (isCritical(msc, L[k])) first = k;
        if (first < 0) {
            msc->setFaultPoint(v);
            throw RETOPO_ERROR()->logInfo(v, "A boundary loop has no maximum, minimum or saddle!\n");
        }
        int d = first, i = first;
        // Each segment either ends the walk or moves it on; a walk that goes round
        // the loop this often is stuck.
        for (int round = 0;; ++round) {
            if (round > 4 * n + 16) {
                msc->setFaultPoint(L[i]);
                throw RETOPO_ERROR()->logInfo(L[i], "Boundary loop walk does not end!\n");
            }
            if (!isCritical(msc, L[i])) {
                msc->setFaultPoint(L[i]);
                throw RETOPO_ERROR()->logInfo("Error!\n");
            }
            int j = i;
            for (int k = 1; k <= n; ++k)
                if (isCritical(msc, L[mod(i + k, n)])) {
                    j = mod(i + k, n);
                    break;
                }
            if (j == i) RetopoLog::logInfo("## Trace a boundary with only one Maximum or one Minimum or one Saddle!\n");
            bool covered = true;
            const int span = j == i ? n : mod(j - i, n);
            for (int k = 1; k <= span && covered; ++k) covered = edgeCovered(msc, L[mod(i + k, n)], L[mod(i + k - 1, n)]);
            if (covered) {
                if (i > j) d = j;
                if (i == d) break;
                i = j;
                continue;
            }
            segmentDepth(msc, i, j, L, 0);
        }
    }
    for (TopoMeshVertex v = mesh->firstVertex(); !v.isNull(); v = v.next()) setVertexMark(v, false);
}

void TraceBoundaryPaths(MSCImp* msc)
{
    RepairBoundaryRegions(msc);
    SupplementBoundarySaddleAndPaths(msc);
}

void CheckBoundary(MSCImp* msc)
{
    for (TopoMeshVertex v = msc->getMesh()->firstVertex(); !v.isNull(); v = v.next())
        if (v.onBoundary() && !VertexOnArc(msc, v)) {
            msc->setFaultPoint(v);
            throw RETOPO_ERROR()->logInfo("v.onBoundary() && VertexOnArc( msc, v ) == NULL");
        }
    for (TopoMeshEdge e = msc->getMesh()->firstEdge(); !e.isNull(); e = e.next())
        if (e.twin().isNull() && !EdgeOnArc(msc, e)) {
            msc->setFaultPoints(e.origin(), e.dest());
            throw RETOPO_ERROR()->logInfo("!e.twin() && EdgeOnArc( msc, e ) == NULL");
        }
}

// ---- boundary regions ----

BoundaryRegion::BoundaryRegion(MSCImp* msc, TopoMeshFace seed) : m_msc(msc)
{
    searchBoundaryRegion(msc, seed, m_innerVertices, m_faces, m_innerEdges, m_boundaryVertices, m_boundaryEdges, m_arcs);
}

void BoundaryRegion::searchBoundaryRegion(MSCImp* msc, TopoMeshFace seed, kx::vector<TopoMeshVertex>& inner,
                                          kx::vector<TopoMeshFace>& faces, kx::vector<TopoMeshEdge>& innerEdges,
                                          kx::vector<TopoMeshVertex>& boundary, kx::vector<TopoMeshEdge>& boundaryEdges,
                                          std::set<MSCArc*>& arcs)
{
    inner.clear();
    faces.clear();
    innerEdges.clear();
    boundary.clear();
    boundaryEdges.clear();
    arcs.clear();
    faces.push_back(seed);
    setFaceID(seed, 1);
    for (int k = 0; k < faces.size(); ++k) {
        TopoMeshEdge h = faces[k].edge();
        for (TopoMeshEdge e : {h.prevInFace(), h, h.nextInFace()}) {
            TopoMeshVertex w = e.origin();
            if (getVertexID(w) != -1 || VertexOnArc(msc, w)) continue;
            setVertexID(w, 1);
            (w.onBoundary() ? boundary : inner).push_back(w);
        }
        for (TopoMeshEdge e : {h.prevInFace(), h, h.nextInFace()}) {
            if (EdgeOnArc(msc, e)) {
                kx::vector<MSCArc*>& on = msc->getEdgeArcs(e);
                if (on.size() == 1) arcs.insert(on.back());
                else if (on.empty() && !e.twin().isNull() && msc->getEdgeArcs(e.twin()).size() == 1)
                    arcs.insert(msc->getEdgeArcs(e.twin()).back());
                continue;
            }
            if (EdgeOnBoundary(e)) {
                setEdgeID(e, 1);
                setEdgeMark(e, true);
                boundaryEdges.push_back(e);
                continue;
            }
            if (getEdgeID(e) == -1 && getEdgeID(e.twin()) == -1) {
                innerEdges.push_back(e);
                setEdgeID(e, 1);
            }
            TopoMeshFace g = e.twin().face();
            if (getFaceID(g) == -1) {
                faces.push_back(g);
                setFaceID(g, 1);
            }
        }
    }
    for (TopoMeshEdge& e : boundaryEdges) setEdgeMark(e, true);
    for (TopoMeshVertex& v : inner) setVertexID(v, -1);
    for (TopoMeshVertex& v : boundary) setVertexID(v, -1);
    for (TopoMeshEdge& e : innerEdges) setEdgeID(e, -1);
    for (TopoMeshEdge& e : boundaryEdges) setEdgeID(e, -1);
    for (TopoMeshFace& f : faces) setFaceID(f, -1);
}

bool FiledCritical::operator<(const FiledCritical& other) const
{
    if (vertexIndex != other.vertexIndex) return vertexIndex < other.vertexIndex;
    return std::less<MSCNode*>()(node, other.node);
}

void BoundaryRegion::findCriticals()
{
    m_innerCriticals.clear();
    m_boundaryCriticals.clear();
    for (MSCArc* a : m_arcs) {
        TopoMeshVertex t = a->findTerminal(true);
        if (t.isNull()) continue;
        MSCNode* n = m_msc->getVertexNode(t);
        if (!n) continue;
        std::set<MSCNode*>& junctions =
            (t.onBoundary() ? m_boundaryCriticals : m_innerCriticals)[FiledCritical{getVertexIndex(t), n}];
        if (a->node(0) && a->node(0)->type() == MSCNode::eJunction) junctions.insert(a->node(0));
        if (a->node(1) && a->node(1)->type() == MSCNode::eJunction) junctions.insert(a->node(1));
    }
}

void BoundaryRegion::repairByRemoveIsolatedCriticals()
{
    if (m_boundaryCriticals.size() != 2) return;
    int c = 0;
    for (TopoMeshVertex& v : m_boundaryVertices)
        if ((m_msc->isMaximum(v) || m_msc->isMinimum(v)) && !getVertexCornerMark(v)) ++c;
    MSCNode* n1 = m_boundaryCriticals.begin()->first.node;
    MSCNode* n2 = std::next(m_boundaryCriticals.begin())->first.node;
    const bool same = n1->type() == n2->type();
    if (same ? c % 2 != 0 : c % 2 == 0) return;
    for (TopoMeshVertex& v : m_boundaryVertices)
        if (m_msc->isMaximum(v) || m_msc->isMinimum(v)) flatten(m_msc, v);
}

bool BoundaryRegion::addArcsWithTwoVertices()
{
    bool added = false;
    for (TopoMeshVertex p : m_innerVertices) {
        if (m_msc->getVertexArc(p) || m_msc->getVertexNode(p)) throw RETOPO_ERROR()->logInfo("## Error!\n");
        if (!m_msc->isSaddleDeepest(p)) continue;
        const bool ascending = m_msc->isAscendingDeepest(p);
        kx::vector<TopoMeshVertex> ring;
        kx::vector<TopoMeshEdge> spokes;
        getOneRing(p, ring, spokes);
        std::map<TopoMeshVertex, int> users;
        for (TopoMeshVertex& s : ring) {
            if (!m_msc->isSaddle(s)) continue;
            Star* star = getVertexStar(s);
            if (!star) throw RETOPO_ERROR()->logInfo("## Error!\n");
            for (int k = 0; k < star->wedges.size(); ++k)
                if (star->wedges[k].deepest() == p) {
                    users.emplace(s, static_cast<int>(k));
                    break;
                }
        }
        if (users.size() <= 1) continue;
        m_msc->setVertexType(p, ascending ? MSCImp::eMaximum : MSCImp::eMinimum);
        for (auto& kv : users) {
            Star* star = getVertexStar(kv.first);
            if (!star || kv.second >= static_cast<int>(star->wedges.size()) || star->wedges[kv.second].deepest() != p)
                throw RETOPO_ERROR()->logInfo("## Error!\n");
            m_msc->createNode(kv.first, MSCNode::eSaddle, nullptr);
            MSCArc* arc = m_msc->createArc(kv.first, ascending, true);
            arc->addVertex(m_msc, p);
            m_msc->createNode(p, ascending ? MSCNode::eMaximum : MSCNode::eMinimum, arc);
            added = true;
        }
    }
    return added;
}

float GetMinEdgeWaveLength(TopoMeshVertex v)
{
    float best = std::numeric_limits<float>::max();
    kx::vector<TopoMeshVertex> ring;
    kx::vector<TopoMeshEdge> spokes;
    getOneRing(v, ring, spokes);
    for (TopoMeshEdge& e : spokes) {
        double s[2];
        getEdgeSizes(e, &s[0], &s[1]);
        for (double x : s)
            if (x > 1e-6 && x < best) best = static_cast<float>(x);
    }
    return best;
}

void BoundaryRegion::buildDistanceField(TopoMeshVertex source, std::map<TopoMeshVertex, float>& distance)
{
    distance.clear();
    kx::vector<TopoMeshVertex> candidates(m_innerVertices.begin(), m_innerVertices.end());
    candidates.insert(candidates.end(), m_boundaryVertices.begin(), m_boundaryVertices.end());
    for (auto& kv : m_boundaryCriticals) candidates.push_back(kv.first.node->vertex());
    dijkstra_singleSource(m_msc, source, candidates, distance);
}

bool BoundaryRegion::isClose(TopoMeshVertex a, TopoMeshVertex b, std::map<TopoMeshVertex, float>& distance)
{
    auto it = distance.find(b);
    if (it == distance.end()) return false;
    const double limit = (static_cast<double>(GetMinEdgeWaveLength(a)) + GetMinEdgeWaveLength(b)) / 2;
    return it->second <= limit;
}

void BoundaryRegion::findArcList(MSCNode* node, kx::vector<MSCArc*>& arcs)
{
    arcs.clear();
    for (MSCArc* a : m_arcs)
        if (a->findTerminal(false) == node->vertex()) arcs.push_back(a);
}

namespace {
// Joins the inner critical to `to` (which carries a node of its kind) by a new arc
// from the critical, which becomes a junction, so the arcs that ended there now run
// on to the boundary. The shortest path stays inside the region, refining it when
// the first search finds none. False (and nothing changed) when no path exists.
bool joinCritical(MSCImp* msc, BoundaryRegion* r, MSCNode* inner, TopoMeshVertex to)
{
    TopoMeshVertex c = inner->vertex();
    const MSCNode::Type oldType = inner->type();
    const int oldVertexType = msc->getVertexType(c);
    inner->m_type = MSCNode::eJunction;
    msc->setVertexType(c, MSCImp::eRegular);
    MSCArc* arc = msc->createArc(c, oldType == MSCNode::eMaximum, true);
    kx::vector<TopoMeshVertex> vertices(r->m_innerVertices.begin(), r->m_innerVertices.end());
    vertices.insert(vertices.end(), r->m_boundaryVertices.begin(), r->m_boundaryVertices.end());
    kx::vector<TopoMeshFace> faces(r->m_faces.begin(), r->m_faces.end());
    kx::vector<TopoMeshEdge> edges(r->m_innerEdges.begin(), r->m_innerEdges.end()), keep;
    kx::vector<MSCArc*> arcs(r->m_arcs.begin(), r->m_arcs.end());
    TopoMeshFace face = faces.empty() ? TopoMeshFace() : faces.front();
    if (ConnectByShortestPath(msc, face, keep, c, to, arc, vertices, faces, edges, arcs, 0, nullptr, -1)) return true;
    msc->removeArc(arc, true, false, false);
    inner->m_type = oldType;
    msc->setVertexType(c, oldVertexType);
    return false;
}

void reportNoPath(MSCImp* msc, BoundaryRegion* r, TopoMeshVertex a, TopoMeshVertex b)
{
    msc->setFaultPoints(a, b);
    for (TopoMeshVertex& v : r->m_innerVertices) msc->debugPoints.push_back(v.point());
}
} // namespace

void BoundaryRegion::mergeInnerCriticalToBoundaryCritical(MSCNode* inner, MSCNode* boundary)
{
    TopoMeshVertex a = inner->vertex(), b = boundary->vertex();
    if (joinCritical(m_msc, this, inner, b)) return;
    reportNoPath(m_msc, this, a, b);
    throw RETOPO_ERROR()->logInfo("Can't find path! start = %d, end_ = %d\n", getVertexIndex(a), getVertexIndex(b));
}

void BoundaryRegion::mergeInnerCriticalToBoundaryVertex(MSCNode* inner, TopoMeshVertex boundary)
{
    const bool maximum = inner->type() == MSCNode::eMaximum;
    const int oldType = m_msc->getVertexType(boundary);
    m_msc->setVertexType(boundary, maximum ? MSCImp::eMaximum : MSCImp::eMinimum);
    MSCNode* end = m_msc->createNode(boundary, maximum ? MSCNode::eMaximum : MSCNode::eMinimum, nullptr);
    TopoMeshVertex a = inner->vertex();
    if (joinCritical(m_msc, this, inner, boundary)) return;
    m_msc->setVertexNode(boundary, nullptr);
    m_msc->nodes().remove(end);
    delete end;
    m_msc->setVertexType(boundary, oldType);
    reportNoPath(m_msc, this, a, boundary);
    throw RETOPO_ERROR()->logInfo("Can't find a path");
}

int BoundaryRegion::repairByMergeInnerCriticalToBoundary(TopoMeshVertex& target)
{
    target = TopoMeshVertex();
    findCriticals();
    const std::map<FiledCritical, std::set<MSCNode*>> inner = m_innerCriticals;
    for (auto& kv : inner) {
        MSCNode* critical = kv.first.node;
        TopoMeshVertex c = critical->vertex();
        if (c.onBoundary()) continue;
        const bool maximum = critical->type() == MSCNode::eMaximum;
        if (!maximum && critical->type() != MSCNode::eMinimum) continue;
        kx::vector<MSCArc*> leading;
        findArcList(critical, leading);
        if (leading.empty()) continue;
        std::map<TopoMeshVertex, float> distance;
        buildDistanceField(c, distance);
        kx::vector<TopoMeshVertex> kept;
        for (TopoMeshVertex& v : m_innerVertices)
            if (!m_msc->isConflictSaddleDeepest(v, maximum)) kept.push_back(v);
        m_innerVertices.swap(kept);
        for (auto& b : m_boundaryCriticals) {
            MSCNode* boundary = b.first.node;
            if (boundary->type() != critical->type() || !isClose(c, boundary->vertex(), distance)) continue;
            mergeInnerCriticalToBoundaryCritical(critical, boundary);
            target = boundary->vertex();
            return 0;
        }
        // The nearest usable boundary vertex, an extremum of the critical's kind first.
        TopoMeshVertex best, bestOwn;
        float far = std::numeric_limits<float>::max(), farOwn = far;
        const int own = maximum ? MSCImp::eMaximum : MSCImp::eMinimum;
        for (TopoMeshVertex& v : m_boundaryVertices) {
            if (m_msc->isConflictSaddleDeepest(v, maximum) || !isClose(c, v, distance)) continue;
            const float d = distance[v];
            if (m_msc->getVertexType(v) == own) {
                if (d < farOwn) farOwn = d, bestOwn = v;
            } else if (d < far) {
                far = d, best = v;
            }
        }
        if (!bestOwn.isNull()) best = bestOwn;
        if (best.isNull()) continue;
        mergeInnerCriticalToBoundaryVertex(critical, best);
        target = best;
        return 1;
    }
    return 2;
}

void RepairBoundaryRegions(MSCImp* msc)
{
    kxGeom::TopoMesh* mesh = msc->getMesh();
    clearEdgeMarks(*mesh);
    kx::vector<BoundaryRegion*> regions;
    for (TopoMeshEdge e = mesh->firstEdge(); !e.isNull(); e = e.next()) {
        if (!e.twin().isNull() || getEdgeMark(e) || EdgeOnArc(msc, e)) continue;
        regions.push_back(new BoundaryRegion(msc, e.face()));
    }
    clearEdgeMarks(*mesh);
    try {
        for (BoundaryRegion* r : regions) {
            r->findCriticals();
            r->repairByRemoveIsolatedCriticals();
        }
        for (BoundaryRegion* r : regions) r->addArcsWithTwoVertices();
    } catch (...) {
        for (BoundaryRegion* r : regions) delete r;
        throw;
    }
    for (BoundaryRegion* r : regions) delete r;
    clearEdgeMarks(*mesh);
}

void PreprocessCriticals(MSCImp* msc) { RepairBoundaryRegions(msc); }

} // namespace Retopo
