// Phase 36: fix regions (faces joined across edges without an arc) judged one by
// one; saddles that cannot bound quadrilateral cells removed.
#include "retopology/include/MSC/MSCFixMissingPaths.h"

#include <algorithm>
#include <functional>
#include <queue>
#include <unordered_map>
#include <vector>

#include "retopology/include/MSC/MSCFindPaths.h"
#include "retopology/include/MSC/MSCImp.h"
#include "retopology/include/MSC/MSCPhases.h"
#include "retopology/include/MSC/MSCRefine.h"
#include "retopology/include/UtilMetadata.h"
#include "retopology/include/UtilTime.h"
#include "retopology/include/UtilTopoMeshIterator.h"

using kxGeom::TopoMeshEdge;
using kxGeom::TopoMeshFace;
using kxGeom::TopoMeshVertex;

namespace Retopo {

namespace {
// Fix region of each face while phase 36 runs.
std::unordered_map<const kxGeom::FaceRec*, FixRegion*> g_faceRegions;

MSCArc* lastArcOn(MSCImp* msc, TopoMeshEdge e)
{
    kx::vector<MSCArc*>& a = msc->getEdgeArcs(e);
    return a.empty() ? nullptr : a.back();
}

void removeArcs(MSCImp* msc, kx::vector<MSCArc*> arcs)
{
    if (arcs.empty()) return;
    MSCNode* saddle = arcs.front()->node(0);
    for (MSCArc* a : arcs) {
        if (std::find(msc->arcs().begin(), msc->arcs().end(), a) == msc->arcs().end()) continue;
        msc->removeArc(a, false, true, false);
    }
    if (saddle && saddle->type() == MSCNode::eSaddle && saddle->arcs().empty() &&
        std::find(msc->nodes().begin(), msc->nodes().end(), saddle) != msc->nodes().end())
        DemoteSaddle(msc, saddle);
}

// The regions in the order of their first faces' indexes, not of their addresses.
std::vector<FixRegion*> byFirstFace(const std::set<FixRegion*>& regions)
{
    std::vector<std::pair<int, FixRegion*>> keyed;
    for (FixRegion* r : regions) keyed.emplace_back(r->m_faces.empty() ? -1 : getFaceIndex(r->m_faces.front()), r);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const std::pair<int, FixRegion*>& a, const std::pair<int, FixRegion*>& b) { return a.first < b.first; });
    std::vector<FixRegion*> out;
    for (auto& k : keyed) out.push_back(k.second);
    return out;
}

// Deletes the regions whose faces a region searched later took over.
void dropAbsorbedRegions(std::list<FixRegion*>& regions)
{
    for (auto it = regions.begin(); it != regions.end();) {
        if ((*it)->m_absorbed) {
            delete *it;
            it = regions.erase(it);
        } else {
            ++it;
        }
    }
}
} // namespace

bool NodeByVertexIndex::operator()(MSCNode* a, MSCNode* b) const
{
    TopoMeshVertex va = a->vertex(), vb = b->vertex();
    const int ia = getVertexIndex(va), ib = getVertexIndex(vb);
    if (ia != ib) return ia < ib;
    return std::less<MSCNode*>()(a, b);
}

void setFaceFixRegion(TopoMeshFace f, FixRegion* region)
{
    if (region) g_faceRegions[f.rec()] = region;
    else g_faceRegions.erase(f.rec());
}

FixRegion* getFaceFixRegion(TopoMeshFace f)
{
    auto it = g_faceRegions.find(f.rec());
    return it == g_faceRegions.end() ? nullptr : it->second;
}

void DemoteSaddle(MSCImp* msc, MSCNode* s)
{
    TopoMeshVertex v = s->vertex();
    msc->setVertexNode(v, nullptr);
    Star* star = getVertexStar(v);
    setVertexStar(v, nullptr);
    msc->setVertexType(v, MSCImp::eRegular);
    msc->setVertexArc(v, nullptr);
    msc->updateSaddleDeepest(v, TopoMeshEdge());
    msc->nodes().remove(s);
    delete star;
    delete s;
}

// ---------------------------------------------------------------------------
// FixRegion

FixRegion::FixRegion(MSCImp* msc, TopoMeshFace seed) : m_msc(msc) { searchRegion(seed); }

void FixRegion::clear()
{
    m_innerVertices.clear();
    m_innerEdges.clear();
    m_faces.clear();
    m_arcs.clear();
    m_saddleArcs.clear();
    m_untouchedDeepests.clear();
    m_nodes.clear();
    m_state = eCorrect;
}

void FixRegion::searchRegion(TopoMeshFace seed)
{
    for (;;) {
        clear();
        InitializeCellRegion(m_msc, seed, nullptr, m_innerVertices, m_faces, m_innerEdges, false, false, 0);
        for (TopoMeshFace& f : m_faces) {
            FixRegion* held = getFaceFixRegion(f);
            if (held && held != this) held->m_absorbed = true;
            setFaceFixRegion(f, this);
        }
        GetBoundaryArcs(m_msc, m_faces, m_arcs);
        if (m_arcs.size() <= 1) {
            m_state = eCorrect;
            RetopoLog::logInfo("searchRegion::region boundary arcs.size <= 1!\n");
            return;
        }
        collectSaddleArcs();
        if (!removeIsolatedArcs()) break;
    }
    collectUntouchedSaddleDeepest();
    checkCorrectness();
}

int FixRegion::collectSaddleArcs()
{
    for (MSCArc* a : m_arcs)
        if (a->node(0) && a->node(0)->type() == MSCNode::eSaddle) m_saddleArcs[a->node(0)].push_back(a);
    return m_arcs.size();
}

bool FixRegion::removeIsolatedArcs()
{
    bool erased = false;
    for (auto it = m_saddleArcs.begin(); it != m_saddleArcs.end();) {
        bool keep = false;
        for (MSCArc* a : it->second) {
            TopoMeshVertex t = a->findTerminal(false);
            if (t.isNull()) throw RETOPO_ERROR()->logInfo(it->first->vertex(), "!vTerminal!\n");
            MSCNode* end = m_msc->getVertexNode(t);
            if (!end) throw RETOPO_ERROR()->logInfo(it->first->vertex(), "!endNode!\n");
            if (end->arcs().size() > 1) {
                keep = true;
                break;
            }
        }
        if (keep) {
            ++it;
            continue;
        }
        removeArcs(m_msc, it->second);
        it = m_saddleArcs.erase(it);
        erased = true;
    }
    return erased;
}

void FixRegion::collectUntouchedSaddleDeepest()
{
    for (TopoMeshEdge& e : m_innerEdges) setEdgeID(e, 1);
    auto reset = [this]() {
        for (TopoMeshEdge& e : m_innerEdges) setEdgeID(e, -1);
    };
    for (auto& kv : m_saddleArcs) {
        MSCNode* s = kv.first;
        TopoMeshVertex v = s->vertex();
        Star* star = getVertexStar(v);
        std::list<int>& out = m_untouchedDeepests[s];
        if (!star || static_cast<int>(s->arcs().size()) == star->wedges.size()) continue;
        kx::vector<int> w;
        for (int i = 0; i < star->wedges.size(); ++i) {
            TopoMeshEdge e = getEdge(v, star->wedges[i].deepest());
            if (!e.isNull() && getEdgeID(e) == 1) w.push_back(i);
        }
        if (w.empty()) continue;
        if (w.size() == 2 && w[0] == (w[1] + 1) % 4) std::swap(w[0], w[1]);
        if (w.size() == 3) {
            if (w == kx::vector<int>{0, 1, 3}) w = {3, 0, 1};
            else if (w == kx::vector<int>{0, 2, 3}) w = {2, 3, 0};
            else if (w != kx::vector<int>{0, 1, 2} && w != kx::vector<int>{1, 2, 3}) {
                reset();
                m_msc->setFaultPoint(v);
                throw RETOPO_ERROR()->logInfo("case 3's wedgeDeepests is wrong");
            }
        }
        if (w.size() >= 4) {
            reset();
            m_msc->setFaultPoint(v);
            throw RETOPO_ERROR()->logInfo("boundary case 0, and default happened");
        }
        out.insert(out.end(), w.begin(), w.end());
    }
    reset();
}

int FixRegion::checkCorrectness()
{
    for (auto& kv : m_untouchedDeepests)
        if (!kv.second.empty()) return m_state = eMissingPaths;
    const size_t saddles = m_saddleArcs.size();
    if (saddles == 1) return m_state = eCorrect;
    if (saddles == 2) {
        MSCNode* problem = nullptr;
        if (collectNodes(problem) != 0) {
            RetopoLog::logInfo("checkCorrectness::one path is along one bridge!\n");
            return m_state = eCorrect;
        }
        return m_state = m_nodes.size() == 4 ? eCorrect : eNonQuadTwoSaddles;
    }
    return m_state = eNonQuadMoreSaddles;
}

int FixRegion::collectNodes(MSCNode*& problemSaddle)
{
    if (m_saddleArcs.empty()) {
        RetopoLog::logInfo("Can't deal with this case!\n");
        return 1;
    }
    if (m_saddleArcs.size() == 1 && m_state != eMissingPaths) {
        problemSaddle = m_saddleArcs.begin()->first;
        throw RETOPO_ERROR()->logInfo(problemSaddle->vertex(),
                                      "Can't deal with only one saddle in the region and it's not missing paths case!\n");
    }
    for (TopoMeshFace& f : m_faces) setFaceID(f, 1);
    m_nodes.clear();
    int code = 0;
    MSCNode* seed = m_saddleArcs.begin()->first;
    TopoMeshVertex seedV = seed->vertex();
    kx::vector<TopoMeshFace> around;
    kx::vector<TopoMeshEdge> opposite;
    getOneRingFaces(seedV, around, opposite);
    TopoMeshFace startFace;
    for (TopoMeshFace& f : around)
        if (getFaceID(f) == 1) {
            startFace = f;
            break;
        }
    auto appendNode = [this](MSCNode* n) {
        if (m_nodes.empty() || m_nodes.back() != n) m_nodes.push_back(n);
    };
    bool failed = startFace.isNull();
    TopoMeshVertex cur = seedV, prev;
    TopoMeshEdge prevEdge;
    TopoMeshFace face = startFace;
    int numSeeSeed = 0;
    const long bound = 6L * m_faces.size() + 16;
    for (long step = 0; !failed; ++step) {
        if (step > bound) {
            failed = true;
            break;
        }
        if (cur != prev) {
            MSCNode* n = m_msc->getVertexNode(cur);
            if (n && n->type() != MSCNode::eJunction) appendNode(n);
        }
        TopoMeshEdge e = face.adjacent(cur);
        if (e.isNull()) {
            failed = true;
            break;
        }
        prev = cur;
        if (lastArcOn(m_msc, e)) {
            prevEdge = e;
            cur = e.dest();
            if (cur == seedV && ++numSeeSeed == 4) {
                RetopoLog::logInfo("numSeeSeed == 4!\n");
                failed = true;
                break;
            }
        } else {
            prevEdge = TopoMeshEdge();
            if (e.twin().isNull()) {
                RetopoLog::logInfo("!edge.twin()!\n");
                failed = true;
                break;
            }
            if (e.twin().face().isNull()) {
                RetopoLog::logInfo("!fCurr!\n");
                failed = true;
                break;
            }
            face = e.twin().face();
        }
        if (cur != prev && !prevEdge.isNull()) {
            MSCNode* pn = m_msc->getVertexNode(prev);
            if (pn && pn->type() == MSCNode::eJunction) {
                MSCArc* a = lastArcOn(m_msc, prevEdge);
                if (!a) {
                    RetopoLog::logInfo("!arcPrev!\n");
                    code = 10;
                    problemSaddle = seed;
                    break;
                }
                if (a->node(0) != pn) {
                    TopoMeshVertex t = a->findTerminal(false);
                    if (t.isNull()) {
                        RetopoLog::logInfo("!vTerminal!\n");
                        code = 13;
                        problemSaddle = seed;
                        break;
                    }
                    MSCNode* n2 = m_msc->getVertexNode(t);
                    if (!n2) {
                        RetopoLog::logInfo("!node2!\n");
                        code = 11;
                        problemSaddle = seed;
                        break;
                    }
                    appendNode(n2);
                }
            }
        }
        if (cur == seedV && face == startFace) break;
    }
    if (failed) {
        RetopoLog::logInfo("!updated!\n");
        code = 3;
        problemSaddle = seed;
    }
    if (m_nodes.size() > 1 && m_nodes.front() == m_nodes.back()) m_nodes.pop_back();
    if (m_nodes.size() % 2 != 0) {
        RetopoLog::logInfo("m_nodes.size() is odd number!%d, %d, %d\n", static_cast<int>(m_nodes.size()), getVertexIndex(seedV),
                           startFace.isNull() ? -1 : getFaceIndex(startFace));
        code = 7;
    }
    std::set<MSCNode*> needed;
    for (MSCArc* a : m_arcs) {
        TopoMeshVertex t = a->findTerminal(false);
        if (t.isNull()) {
            RetopoLog::logInfo("!vTerminal!\n");
            code = 13;
            break;
        }
        MSCNode* n = m_msc->getVertexNode(t);
        if (!n) {
            RetopoLog::logInfo("!node!\n");
            code = 14;
            break;
        }
        if (n->type() != MSCNode::eMaximum && n->type() != MSCNode::eMinimum) {
            RetopoLog::logInfo("!( node->type() == MSCNode::eMaximum || node->type() == MSCNode::eMinimum )!\n");
            code = 15;
            break;
        }
        needed.insert(n);
        if (a->node(0) && a->node(0)->type() == MSCNode::eSaddle) needed.insert(a->node(0));
    }
    for (MSCNode* n : needed)
        if (std::find(m_nodes.begin(), m_nodes.end(), n) == m_nodes.end()) code = 8;
    for (auto& kv : m_saddleArcs) {
        if (kv.second.size() == 2 && !sortSaddleArcs_Two(kv.first, kv.second)) {
            problemSaddle = kv.first;
            RetopoLog::logInfo("!sortSaddleArcs_Two!\n");
            code = 4;
        } else if (kv.second.size() == 3 && !sortSaddleArcs_Three(kv.first, kv.second)) {
            problemSaddle = kv.first;
            RetopoLog::logInfo("!sortSaddleArcs_Three!\n");
            code = 5;
        } else if (kv.second.size() == 4) {
            sortSaddleArcs_Four(kv.first, kv.second);
        }
    }
    for (TopoMeshFace& f : m_faces) setFaceID(f, -1);
    return code;
}

namespace {
bool marked(TopoMeshFace f) { return !f.isNull() && getFaceID(f) == 1; }
} // namespace

bool FixRegion::sortSaddleArcs_Two(MSCNode* saddle, kx::vector<MSCArc*>& arcs)
{
    for (MSCArc* a : arcs)
        if (a->node(1) && a->node(1)->arcs().size() == 1) return true;
    bool flag[2];
    for (int k = 0; k < 2; ++k) {
        if (arcs[k]->edges().empty()) return false;
        TopoMeshEdge e = arcs[k]->edges().front(), side = e;
        const bool here = marked(e.face()), there = !e.twin().isNull() && marked(e.twin().face());
        if (here && there) RetopoLog::logInfo("sortSaddleArcs_Two:Invalid case1!\n");
        else if (!here) {
            if (!there) RetopoLog::logInfo("sortSaddleArcs_Two:Invalid case2!\n");
            if (!e.twin().isNull()) side = e.twin();
        }
        flag[k] = side.origin() == saddle->vertex();
    }
    if (flag[0] == flag[1]) return false;
    if (flag[0]) std::swap(arcs[0], arcs[1]);
    return true;
}

bool FixRegion::sortSaddleArcs_Three(MSCNode* saddle, kx::vector<MSCArc*>& arcs)
{
    int ac[3];
    for (int k = 0; k < 3; ++k) {
        if (arcs[k]->edges().empty()) return false;
        TopoMeshEdge e = arcs[k]->edges().front();
        const bool here = marked(e.face()), there = !e.twin().isNull() && marked(e.twin().face());
        if (here && there) ac[k] = 0;
        else {
            TopoMeshEdge side = here || e.twin().isNull() ? e : e.twin();
            ac[k] = side.origin() == saddle->vertex() ? 1 : -1;
        }
    }
    if (ac[0] + ac[1] + ac[2] != 0) {
        RetopoLog::logInfo("sortSaddleArcs_Three::anticlockwise[0]+anticlockwise[1]+anticlockwise[2] != 0\n");
        return false;
    }
    if (ac[0] * ac[1] * ac[2] != 0) {
        RetopoLog::logInfo("sortSaddleArcs_Three::anticlockwise[0]*anticlockwise[1]*anticlockwise[2] != 0\n");
        return false;
    }
    if (ac[0] == 0 && ac[1] == 0 && ac[2] == 0) {
        RetopoLog::logInfo("sortSaddleArcs_Three::anticlockwise[0] == 0 && anticlockwise[1] == 0 && anticlockwise[2] == 0\n");
        return false;
    }
    auto cas = [&](int x, int y) {
        if (ac[x] > ac[y]) {
            std::swap(ac[x], ac[y]);
            std::swap(arcs[x], arcs[y]);
        }
    };
    cas(0, 1);
    cas(1, 2);
    cas(0, 1);
    const char* wrong[3] = {"sortSaddleArcs_Three::anticlockwise[0] != -1\n", "sortSaddleArcs_Three::anticlockwise[1] != 0\n",
                            "sortSaddleArcs_Three::anticlockwise[2] != 1\n"};
    for (int k = 0; k < 3; ++k)
        if (ac[k] != k - 1) {
            RetopoLog::logInfo("%s", wrong[k]);
            return false;
        }
    return true;
}

bool FixRegion::sortSaddleArcs_Four(MSCNode* saddle, kx::vector<MSCArc*>& arcs)
{
    kx::vector<TopoMeshVertex> ring;
    kx::vector<TopoMeshEdge> spokes;
    getOneRing(saddle->vertex(), ring, spokes);
    std::map<TopoMeshVertex, int> position;
    for (int i = 0; i < ring.size(); ++i) position[ring[i]] = i;
    std::map<int, MSCArc*> byKey;
    for (MSCArc* a : arcs) {
        if (a->vertices().size() < 2) continue;
        auto it = position.find(a->vertices()[1]);
        byKey[it == position.end() ? -1 : it->second] = a;
    }
    arcs.clear();
    for (auto& kv : byKey) arcs.push_back(kv.second);
    return true;
}

// ---------------------------------------------------------------------------
// the phase

void RemoveUntouchedCriticals(MSCImp* msc)
{
    for (TopoMeshVertex v = msc->getMesh()->firstVertex(); !v.isNull(); v = v.next()) {
        if ((msc->isMaximum(v) || msc->isMinimum(v)) && !msc->getVertexNode(v)) {
            msc->setVertexType(v, MSCImp::eRegular);
            msc->updateSaddleDeepest(v, TopoMeshEdge());
        }
    }
}

void AddArcsOnlyHaveTwoVertices(MSCImp* msc)
{
    kx::vector<MSCNode*> saddles;
    for (MSCNode* n : msc->nodes())
        if (n->type() == MSCNode::eSaddle) saddles.push_back(n);
    for (MSCNode* n : saddles) {
        TopoMeshVertex v = n->vertex();
        Star* star = getVertexStar(v);
        if (!star) continue;
        for (int i = 0; i < star->wedges.size(); ++i) {
            TopoMeshVertex d = star->wedges[i].deepest();
            TopoMeshEdge e = getEdge(v, d);
            if (e.isNull() || EdgeOnArc(msc, e) || !msc->getVertexArc(d)) continue;
            const bool ascending = star->wedges[i].ascending;
            msc->createNode(v, MSCNode::eSaddle, nullptr);
            MSCArc* arc = msc->createArc(v, ascending, true);
            arc->addVertex(msc, d);
            if (msc->getVertexArc(d)->type() != arc->type()) {
                msc->setFaultPoints(v, d);
                throw RETOPO_ERROR()->logInfo("Conflicted saddle deepest and arc type!saddle index = %d, deepest index = %d\n",
                                              getVertexIndex(v), getVertexIndex(d));
            }
            if (MSCNode* dn = msc->getVertexNode(d)) {
                msc->setVertexArc(d, arc);
                arc->setNode(1, dn);
                dn->addArc(arc);
            } else {
                msc->createNode(d, MSCNode::eJunction, arc);
            }
        }
    }
}

void StartRepairRegions(MSCImp* msc)
{
    AddArcsOnlyHaveTwoVertices(msc);
    g_faceRegions.clear();
}

void CollectRegions(MSCImp* msc, std::list<FixRegion*>& regions)
{
    for (TopoMeshFace f = msc->getMesh()->firstFace(); !f.isNull(); f = f.next())
        if (!getFaceFixRegion(f)) regions.push_back(new FixRegion(msc, f));
    dropAbsorbedRegions(regions);
}

void RemoveOneSaddle(MSCImp* msc, kx::vector<MSCArc*>& arcs) { removeArcs(msc, arcs); }

void RemoveOneSaddle(MSCImp* msc, kx::vector<MSCArc*>& arcs, FixRegion* region, std::set<FixRegion*>& retired)
{
    std::set<FixRegion*> gathered;
    for (MSCArc* a : arcs)
        for (TopoMeshEdge& e : a->edges()) {
            if (FixRegion* r = getFaceFixRegion(e.face())) gathered.insert(r);
            if (!e.twin().isNull())
                if (FixRegion* r = getFaceFixRegion(e.twin().face())) gathered.insert(r);
        }
    retired.clear();
    gathered.insert(region);
    for (FixRegion* r : gathered) {
        if (r != region) retired.insert(r);
        for (TopoMeshFace& f : r->m_faces) setFaceFixRegion(f, nullptr);
    }
    TopoMeshFace seed = region->m_faces.empty() ? TopoMeshFace() : region->m_faces.front();
    removeArcs(msc, arcs);
    if (!seed.isNull()) region->searchRegion(seed);
}

void RemoveOneSaddleIncorrectRegions(MSCImp* msc, std::list<FixRegion*>& regions)
{
    for (;;) {
        FixRegion* target = nullptr;
        for (FixRegion* r : regions)
            if (r->m_state != FixRegion::eCorrect && r->m_saddleArcs.size() == 1) {
                target = r;
                break;
            }
        if (!target) break;
        std::set<FixRegion*> retired;
        kx::vector<MSCArc*> arcs = target->m_saddleArcs.begin()->second;
        RemoveOneSaddle(msc, arcs, target, retired);
        for (FixRegion* r : retired) {
            regions.remove(r);
            delete r;
        }
        dropAbsorbedRegions(regions);
    }
    for (FixRegion* r : regions)
        if (r->m_state != FixRegion::eCorrect && r->m_saddleArcs.size() < 2)
            throw RETOPO_ERROR()->logInfo("the region has less than two saddles");
}

void CheckRegions(MSCImp* msc, std::list<FixRegion*>& regions)
{
    while (!regions.empty()) {
        FixRegion* r = regions.front();
        if (r->m_state != FixRegion::eCorrect) {
            for (TopoMeshFace& f : r->m_faces) {
                TopoMeshEdge h = f.edge();
                do {
                    msc->debugPoints.push_back(h.origin().point());
                    h = h.nextInFace();
                } while (h != f.edge());
            }
            throw RETOPO_ERROR()->logInfo("The region is not correct");
        }
        regions.pop_front();
        delete r;
    }
}

void EndRepairRegions(MSCImp*, std::list<FixRegion*>&) { g_faceRegions.clear(); }

void RemoveBadSaddles(MSCImp* msc)
{
    kx::vector<MSCNode*> saddles;
    for (MSCNode* n : msc->nodes())
        if (n->type() == MSCNode::eSaddle) saddles.push_back(n);
    for (MSCNode* n : saddles) {
        SortSaddleArcs(n);
        kx::vector<MSCArc*> arcs(n->arcs().begin(), n->arcs().end());
        if (arcs.size() != 4) continue;
        if (arcs[0]->type() == arcs[2]->type() && arcs[1]->type() == arcs[3]->type()) continue;
        removeArcs(msc, arcs);
    }
}

void FixMissingPaths(MSCImp* msc)
{
    RemoveUntouchedCriticals(msc);
    RepairRegions(msc);
    RemoveBadSaddles(msc);
    RemoveIsolatedNodes(msc);
}

// ---------------------------------------------------------------------------
// shortest paths

namespace {
const float kUnreached = 10000000.0f;
const float kReachedBelow = 9999999.0f;

// An open vertex: nearest first; among equal distances the one reached most recently,
// which is where a list filled at its front and scanned from its front would find it.
struct OpenEntry {
    float distance;
    uint64_t reached;
    TopoMeshVertex v;
};
struct OpenOrder {
    bool operator()(const OpenEntry& a, const OpenEntry& b) const
    {
        if (a.distance != b.distance) return a.distance > b.distance;
        return a.reached < b.reached;
    }
};

float stepDistance(double from, TopoMeshVertex a, TopoMeshVertex b)
{
    return static_cast<float>(from + (b.point() - a.point()).length());
}

// Settles vertices of vertex ID 0 from source (vertex ID 1) until target is settled or
// nothing is open. dist and pred address a vertex's distance and predecessor.
template <typename Dist, typename Pred>
bool settle(TopoMeshVertex source, TopoMeshVertex target, bool boundaryOnly, bool honourBlocked, double reachedBelow,
            double openBelow, Dist dist, Pred pred)
{
    std::priority_queue<OpenEntry, std::vector<OpenEntry>, OpenOrder> open;
    std::unordered_map<const kxGeom::VertexRec*, uint64_t> reachedAt;
    uint64_t clock = 0;
    TopoMeshVertex cur = source;
    kx::vector<TopoMeshVertex> ring;
    kx::vector<TopoMeshEdge> spokes;
    for (;;) {
        ring.clear();
        spokes.clear();
        getOneRing(cur, ring, spokes);
        const double here = dist(cur);
        for (int i = 0; i < ring.size(); ++i) {
            TopoMeshVertex n = ring[i];
            TopoMeshEdge h = spokes[i];
            if (boundaryOnly && !h.twin().isNull()) continue;
            if (getVertexID(n) != 0) continue;
            if (honourBlocked && getEdgeID(h) != -1) continue;
            const float d = stepDistance(here, cur, n);
            if (dist(n) < reachedBelow) {
                if (d < dist(n)) {
                    dist(n) = d;
                    pred(n) = cur;
                    open.push({d, reachedAt[n.rec()], n});
                }
            } else {
                dist(n) = d;
                pred(n) = cur;
                reachedAt[n.rec()] = ++clock;
                open.push({d, clock, n});
            }
        }
        bool found = false;
        while (!open.empty()) {
            OpenEntry top = open.top();
            open.pop();
            if (getVertexID(top.v) != 0 || top.distance != static_cast<float>(dist(top.v))) continue;
            if (!(top.distance < static_cast<float>(openBelow))) continue;
            cur = top.v;
            found = true;
            break;
        }
        if (!found) return false;
        setVertexID(cur, 1);
        if (cur == target) return true;
    }
}

typedef std::unordered_map<const kxGeom::VertexRec*, float> DistanceMap;
typedef std::unordered_map<const kxGeom::VertexRec*, TopoMeshVertex> PredecessorMap;

kx::vector<TopoMeshVertex> walkBack(TopoMeshVertex from, TopoMeshVertex source, PredecessorMap& pred, size_t bound)
{
    kx::vector<TopoMeshVertex> path;
    for (TopoMeshVertex v = from; !v.isNull() && static_cast<size_t>(path.size()) <= bound; v = v == source ? TopoMeshVertex() : pred[v.rec()])
        path.push_back(v);
    return path;
}

double pathLength(const kx::vector<TopoMeshVertex>& p)
{
    double l = 0;
    for (int i = 1; i < p.size(); ++i) l += (p[i].point() - p[i - 1].point()).length();
    return l;
}
} // namespace

kx::vector<TopoMeshVertex> dijkstra(MSCImp* msc, TopoMeshVertex& source, TopoMeshVertex& target,
                                    kx::vector<TopoMeshVertex>& candidates, kx::vector<TopoMeshVertex>& arcVertices,
                                    bool boundaryOnly)
{
    DistanceMap dist;
    PredecessorMap pred;
    for (TopoMeshVertex& c : candidates) {
        setVertexID(c, 0);
        dist[c.rec()] = kUnreached;
        pred[c.rec()] = TopoMeshVertex();
    }
    dist[source.rec()] = 0;
    setVertexID(source, 1);
    const bool reached = settle(
        source, target, boundaryOnly, true, kReachedBelow, kUnreached,
        [&dist](TopoMeshVertex v) -> float& { return dist[v.rec()]; },
        [&pred](TopoMeshVertex v) -> TopoMeshVertex& { return pred[v.rec()]; });
    for (TopoMeshVertex& c : candidates) setVertexID(c, -1);
    setVertexID(source, -1);
    const size_t bound = candidates.size() + 1;
    if (reached) return walkBack(target, source, pred, bound);
    for (TopoMeshVertex& a : arcVertices) {
        auto it = pred.find(a.rec());
        if (it == pred.end() || it->second.isNull()) continue;
        if (it->second != source && msc->getVertexArc(it->second)) continue;
        target = a;
        return walkBack(target, source, pred, bound);
    }
    return {};
}

void dijkstra_singleSource(MSCImp*, TopoMeshVertex source, kx::vector<TopoMeshVertex>& candidates,
                           std::map<TopoMeshVertex, float>& distance)
{
    PredecessorMap pred;
    for (TopoMeshVertex& c : candidates) {
        setVertexID(c, 0);
        distance[c] = kUnreached;
    }
    distance[source] = 0;
    setVertexID(source, 1);
    settle(
        source, TopoMeshVertex(), false, false, kReachedBelow, kUnreached,
        [&distance](TopoMeshVertex v) -> float& { return distance[v]; },
        [&pred](TopoMeshVertex v) -> TopoMeshVertex& { return pred[v.rec()]; });
    for (TopoMeshVertex& c : candidates) setVertexID(c, -1);
    setVertexID(source, -1);
}

void CollectRegionVertices(MSCImp* msc, TopoMeshVertex from, TopoMeshVertex to, kx::vector<TopoMeshVertex>& candidates,
                           kx::vector<TopoMeshVertex>& excluded, kx::vector<MSCArc*>& arcs,
                           kx::vector<MSCArc*>& usableArcs, kx::vector<TopoMeshVertex>& arcVertices, bool ascending,
                           bool boundaryOnly)
{
    usableArcs.clear();
    arcVertices.clear();
    for (TopoMeshVertex& v : excluded) setVertexID(v, 1);
    std::set<TopoMeshVertex> set;
    const bool toExtremum = msc->isMaximum(to) || msc->isMinimum(to);
    for (TopoMeshVertex& v : candidates) {
        if (msc->isConflictSaddleDeepest(v, ascending)) continue;
        if (toExtremum && v != to && (msc->isMaximum(v) || msc->isMinimum(v))) continue;
        set.insert(v);
    }
    MSCNode* toNode = msc->getVertexNode(to);
    const MSCArc::Type wanted = ascending ? MSCArc::eAscending : MSCArc::eDescending;
    for (MSCArc* a : arcs) {
        if (a->type() != wanted || !a->node(1) || a->vertices().empty()) continue;
        bool usable;
        if (toNode && toNode->type() == MSCNode::eJunction) usable = a->vertices().front() == to || a->vertices().back() == to;
        else usable = a->findTerminal(false) == to;
        if (!usable) continue;
        usableArcs.push_back(a);
        const kx::vector<TopoMeshVertex>& vs = a->vertices();
        const bool fromSaddleStart = vs.front() == from && msc->isSaddle(from);
        for (int i = vs.size() - 1; i >= 0; --i) {
            TopoMeshVertex v = vs[i];
            if (msc->isSaddle(v) || (fromSaddleStart && i == 1) || getVertexID(v) != -1) continue;
            if (boundaryOnly && !v.onBoundary()) continue;
            set.insert(v);
            arcVertices.push_back(v);
        }
    }
    set.insert(from);
    set.insert(to);
    candidates.assign(set.begin(), set.end());
    for (TopoMeshVertex& v : excluded) setVertexID(v, -1);
}

kx::vector<TopoMeshVertex> ComputeRegionShortestPath(MSCImp* msc, TopoMeshFace, TopoMeshVertex from, TopoMeshVertex& to,
                                                     kx::vector<TopoMeshVertex>& candidates,
                                                     kx::vector<TopoMeshVertex>& excluded, kx::vector<MSCArc*>& arcs,
                                                     bool ascending)
{
    bool allBoundary = from.onBoundary() && to.onBoundary();
    for (TopoMeshVertex& c : candidates)
        if (!c.onBoundary()) allBoundary = false;
    if (from.onBoundary() && !msc->isSaddle(from) && !allBoundary) {
        msc->setVertexType(from, msc->getVertexType(to));
        return {};
    }
    kx::vector<MSCArc*> usable;
    kx::vector<TopoMeshVertex> arcVertices;
    CollectRegionVertices(msc, from, to, candidates, excluded, arcs, usable, arcVertices, ascending, allBoundary);
    kx::vector<TopoMeshVertex> p = dijkstra(msc, from, to, candidates, arcVertices, allBoundary);
    if (p.empty()) return {};
    kx::vector<TopoMeshVertex> result;
    for (int i = p.size() - 1; i >= 0; --i) {
        result.push_back(p[i]);
        if (i < p.size() - 1 && (msc->getVertexNode(p[i]) || msc->getVertexArc(p[i]))) {
            to = p[i];
            break;
        }
    }
    arcs = usable;
    return result;
}

int maxPathCandidates(MSCImp* msc) { return std::max(5000, msc->getMesh()->numVertices() / 4); }

bool ConnectByShortestPath(MSCImp* msc, TopoMeshFace face, TopoMeshVertex from, TopoMeshVertex to, MSCArc* arc,
                           kx::vector<TopoMeshVertex>& candidates, kx::vector<TopoMeshVertex>& excluded,
                           kx::vector<TopoMeshEdge>& blocked, kx::vector<MSCArc*>& arcs, int mode)
{
    if (candidates.size() > maxPathCandidates(msc)) return false;
    if (from == to) {
        msc->setVertexArc(from, arc);
        MSCNode* n = msc->getVertexNode(to);
        if (n) {
            arc->setNode(1, n);
            n->addArc(arc);
        }
        return true;
    }
    for (TopoMeshEdge& e : blocked) setEdgeID(e, 1);
    kx::vector<TopoMeshVertex> path =
        ComputeRegionShortestPath(msc, face, from, to, candidates, excluded, arcs, arc->type() == MSCArc::eAscending);
    for (TopoMeshEdge& e : blocked) setEdgeID(e, -1);
    if (path.empty()) return false;
    const int n = path.size();
    if (msc->getVertexNode(to)) {
        msc->lengthenArc(arc, path, 1, n, false);
        return true;
    }
    if (n > 2) msc->lengthenArc(arc, path, 1, n - 1, false);
    if (mode == 1) {
        MSCArc* a = msc->getVertexArc(to);
        if (!a) return false;
        const kx::vector<TopoMeshVertex> along = a->vertices();
        msc->lengthenArc(arc, along, RingPosition(along, to), along.size(), false);
    } else {
        arc->addVertex(msc, to);
        msc->createNode(to, MSCNode::eJunction, arc);
    }
    return true;
}

namespace {
// The split may have given the wedge a new deepest vertex: the arc steps there and the
// search goes on from it.
void redoFirstStep(MSCImp* msc, MSCArc* arc, Star* star, int wedge, TopoMeshVertex& from)
{
    if (!star || wedge < 0 || wedge >= star->wedges.size()) return;
    msc->shortenArc(arc, 1, true);
    TopoMeshVertex d = star->wedges[wedge].deepest();
    arc->addVertex(msc, d);
    msc->setVertexArc(d, arc);
    from = d;
}
} // namespace

bool ConnectByShortestPath(MSCImp* msc, TopoMeshFace face, kx::vector<TopoMeshEdge>& keep, TopoMeshVertex from,
                           TopoMeshVertex to, MSCArc* arc, kx::vector<TopoMeshVertex>& vertices,
                           kx::vector<TopoMeshFace>& faces, kx::vector<TopoMeshEdge>& edges, kx::vector<MSCArc*>& arcs,
                           int mode, Star* star, int wedge)
{
    // The search starts where the arc ends: a refinement made for an earlier arc of the same
    // saddle may have given the wedge a new deepest vertex since the caller looked.
    if (!arc->vertices().empty()) from = arc->vertices().back();
    if (faces.empty()) {
        InitializeCellRegion(msc, face, nullptr, vertices, faces, edges, false, false, 0);
        GetBoundaryArcs(msc, faces, arcs);
    }
    if (vertices.size() > maxPathCandidates(msc)) return false;
    vertices.push_back(to);
    vertices.push_back(from);
    kx::vector<TopoMeshVertex> none;
    kx::vector<TopoMeshEdge> noEdges;
    kx::vector<TopoMeshVertex> candidates = vertices;
    if (ConnectByShortestPath(msc, face, from, to, arc, candidates, none, noEdges, arcs, mode)) return true;
    if (vertices.size() >= kMaxRefinedRegion) return false;
    const bool ascending = arc->type() == MSCArc::eAscending;
    kx::vector<TopoMeshVertex> rv;
    kx::vector<TopoMeshFace> rf;
    kx::vector<TopoMeshEdge> re;
    TesselateCellRegion(msc, face, nullptr, keep, vertices, faces, edges, rv, rf, re, true, ascending);
    redoFirstStep(msc, arc, star, wedge, from);
    candidates = rv;
    bool ok = ConnectByShortestPath(msc, face, from, to, arc, candidates, none, noEdges, arcs, mode);
    if (!ok && rv.size() < kMaxRefinedRegion) {
        kx::vector<TopoMeshVertex> cv = rv;
        kx::vector<TopoMeshFace> cf = rf;
        kx::vector<TopoMeshEdge> ce = re;
        TesselateCellRegion(msc, face, nullptr, keep, cv, cf, ce, rv, rf, re, true, ascending);
        redoFirstStep(msc, arc, star, wedge, from);
        candidates = rv;
        ok = ConnectByShortestPath(msc, face, from, to, arc, candidates, none, noEdges, arcs, mode);
    }
    RevertTesselateRegion(msc, vertices, edges, faces, rv, re, rf);
    vertices = rv;
    edges = re;
    faces = rf;
    return ok;
}

bool optimizeArc(MSCImp*, MSCArc* arc, kx::vector<TopoMeshVertex>& predecessor, kx::vector<double>& distance,
                 double unreached, kx::vector<TopoMeshVertex>& path)
{
    path.clear();
    if (!arc->node(0) || !arc->node(1)) return false;
    const double arcLength = pathLength(arc->vertices());
    TopoMeshVertex source = arc->node(0)->vertex(), target = arc->node(1)->vertex();
    if (!getVertexMark(source)) std::swap(source, target);
    kx::vector<TopoMeshVertex> touched;
    for (MSCCell* c : arc->cells)
        if (c) touched.insert(touched.end(), c->vertices.begin(), c->vertices.end());
    touched.insert(touched.end(), arc->vertices().begin(), arc->vertices().end());
    auto slot = [&distance, &predecessor](TopoMeshVertex v) {
        const int i = getVertexIndex(v);
        if (i < 0 || i >= distance.size() || i >= predecessor.size())
            throw RETOPO_ERROR()->logInfo("vertexIndex is invalid");
        return i;
    };
    for (TopoMeshVertex& v : touched) {
        slot(v);
        setVertexID(v, 0);
    }
    distance[slot(source)] = 0;
    setVertexID(source, 1);
    // The caller's arrays hold doubles; the search keeps single-precision sums in them.
    std::unordered_map<const kxGeom::VertexRec*, float> dist;
    for (TopoMeshVertex& v : touched) dist[v.rec()] = static_cast<float>(distance[slot(v)]);
    dist[source.rec()] = 0;
    settle(
        source, target, false, false, unreached - 1, unreached,
        [&dist](TopoMeshVertex v) -> float& { return dist[v.rec()]; },
        [&predecessor, &slot](TopoMeshVertex v) -> TopoMeshVertex& { return predecessor[slot(v)]; });
    for (TopoMeshVertex v = target; !v.isNull() && path.size() <= touched.size(); v = v == source ? TopoMeshVertex() : predecessor[slot(v)])
        path.push_back(v);
    for (TopoMeshVertex& v : touched) {
        setVertexID(v, -1);
        distance[slot(v)] = unreached;
        predecessor[slot(v)] = TopoMeshVertex();
    }
    setVertexID(source, -1);
    if (path.empty() || path.back() != source) return false;
    return pathLength(path) < arcLength - 1e-5;
}

// ---------------------------------------------------------------------------
// region repairs

namespace {
MSCNode::Type extremumFor(bool ascending) { return ascending ? MSCNode::eMaximum : MSCNode::eMinimum; }
int extremumVertexType(bool ascending) { return ascending ? MSCImp::eMaximum : MSCImp::eMinimum; }

// Starts the arc of a saddle wedge with its deepest vertex; true when it must be
// continued from there.
bool placeFirstStep(MSCImp* msc, TopoMeshVertex saddle, Star* star, int wedge, MSCArc*& arc)
{
    const Star::Wedge& w = star->wedges[wedge];
    TopoMeshVertex d = w.deepest();
    arc = msc->createArc(saddle, w.ascending, true);
    arc->addVertex(msc, d);
    if (MSCNode* n = msc->getVertexNode(d)) {
        msc->setVertexArc(d, arc);
        arc->setNode(1, n);
        n->addArc(arc);
        return false;
    }
    if (msc->getVertexArc(d)) {
        msc->createNode(d, MSCNode::eJunction, arc);
        return false;
    }
    msc->setVertexArc(d, arc);
    return true;
}

// Splits edge at its midpoint and records the new elements in the region's lists.
TopoMeshVertex splitIntoRegion(MSCImp* msc, TopoMeshEdge edge, FixRegion* r)
{
    TopoMeshVertex c = SubdivideEdge(msc, edge);
    if (c.isNull()) return c;
    r->m_innerVertices.push_back(c);
    r->m_faces.push_back(edge.face());
    TopoMeshEdge t = edge.twin();
    if (!t.isNull()) r->m_faces.push_back(t.face());
    TopoMeshEdge n = edge.nextInFace();
    r->m_innerEdges.push_back(n);
    if (!n.twin().isNull()) {
        r->m_innerEdges.push_back(n.twin());
        r->m_innerEdges.push_back(n.twin().nextInFace());
    }
    if (!t.isNull()) {
        r->m_innerEdges.push_back(t);
        TopoMeshEdge p = t.prevInFace();
        r->m_innerEdges.push_back(p);
        if (!p.twin().isNull()) r->m_innerEdges.push_back(p.twin());
    }
    return c;
}

bool carriesArc(MSCImp* msc, TopoMeshVertex v) { return msc->getVertexArc(v) || msc->getVertexNode(v); }

void appendRegionsOver(MSCImp* msc, kx::vector<TopoMeshFace>& faces, std::list<FixRegion*>& out)
{
    for (TopoMeshFace& f : faces) setFaceFixRegion(f, nullptr);
    std::list<FixRegion*> made;
    for (TopoMeshFace& f : faces)
        if (!getFaceFixRegion(f)) made.push_back(new FixRegion(msc, f));
    dropAbsorbedRegions(made);
    out.splice(out.end(), made);
}
} // namespace

FixRegion::~FixRegion() { releaseFaces(); }

void FixRegion::releaseFaces()
{
    for (TopoMeshFace& f : m_faces)
        if (getFaceFixRegion(f) == this) setFaceFixRegion(f, nullptr);
}

bool FixRegion::fixRegion(std::list<FixRegion*>& newFixRegions, std::set<FixRegion*>& retired)
{
    switch (m_state) {
    case eMissingPaths: return fixRegionWithMissingPaths(newFixRegions, retired);
    case eNonQuadTwoSaddles: return fixRegionWithNonQuadTwoSaddles(newFixRegions, retired);
    case eNonQuadMoreSaddles: return fixRegionWithNonQuadMoreSaddles(newFixRegions, retired);
    default: return false;
    }
}

bool FixRegion::fixRegionWithNonQuadTwoSaddles(std::list<FixRegion*>& newFixRegions, std::set<FixRegion*>& retired)
{
    MSCNode* problem = nullptr;
    if (connectFromOneNodeToAnother(problem)) {
        UpdateRegion(m_msc, this, newFixRegions);
        if (newFixRegions.size() != 2) RetopoLog::logInfo("fixRegionWithNonQuadTwoSaddles has problem!\n");
        retired.insert(this);
        return true;
    }
    retired.insert(this);
    RetopoLog::logInfo("fixRegionWithNonQuadTwoSaddles::Fix region with bridge!\n");
    return false;
}

bool FixRegion::fixRegionWithNonQuadMoreSaddles(std::list<FixRegion*>& newFixRegions, std::set<FixRegion*>& retired)
{
    MSCNode* problem = nullptr;
    newFixRegions = addNewSaddleAndFourArcs(problem);
    retired.insert(this);
    if (newFixRegions.empty()) {
        RetopoLog::logInfo("fixRegionWithNonQuadMoreSaddles::Fix region with bridge!\n");
        return false;
    }
    return true;
}

namespace {
bool isNodeOf(MSCImp* msc, MSCNode* n) { return std::find(msc->nodes().begin(), msc->nodes().end(), n) != msc->nodes().end(); }

// An arc of the region whose saddle, or whose terminal node, has no other arc.
MSCArc* danglingArc(MSCImp* msc, FixRegion* region)
{
    for (MSCArc* a : region->m_arcs) {
        MSCNode* s = a->node(0);
        if (s && s->type() == MSCNode::eSaddle && s->arcs().size() <= 1) return a;
        TopoMeshVertex t = a->findTerminal(false);
        MSCNode* end = t.isNull() ? nullptr : msc->getVertexNode(t);
        if (end && end->arcs().size() <= 1) return a;
    }
    return nullptr;
}
} // namespace

bool FixRegion::fixRegionWithBridge(MSCNode* saddle, std::list<FixRegion*>& newFixRegions, std::set<FixRegion*>& retired,
                                    bool strict)
{
    if (!saddle || !isNodeOf(m_msc, saddle)) return false;
    kx::vector<TopoMeshFace> freed(m_faces.begin(), m_faces.end());
    kx::vector<MSCArc*> arcs(saddle->arcs().begin(), saddle->arcs().end());
    std::set<FixRegion*> beside;
    if (arcs.empty()) {
        if (saddle->type() == MSCNode::eSaddle) DemoteSaddle(m_msc, saddle);
    } else {
        RemoveOneSaddle(m_msc, arcs, this, beside);
    }
    for (FixRegion* r : byFirstFace(beside)) {
        freed.insert(freed.end(), r->m_faces.begin(), r->m_faces.end());
        retired.insert(r);
    }
    freed.insert(freed.end(), m_faces.begin(), m_faces.end());
    releaseFaces();
    retired.insert(this);
    appendRegionsOver(m_msc, freed, newFixRegions);
    if (!strict) return true;
    if (newFixRegions.size() != 1) throw RETOPO_ERROR()->logInfo("Error!");
    // Every round removes one arc, so the arc count bounds the rounds.
    for (size_t round = 0, rounds = m_msc->arcs().size(); round <= rounds; ++round) {
        FixRegion* region = newFixRegions.front();
        MSCArc* victim = danglingArc(m_msc, region);
        if (!victim) break;
        std::set<FixRegion*> sides{region};
        for (TopoMeshEdge& e : victim->edges()) {
            if (FixRegion* r = getFaceFixRegion(e.face())) sides.insert(r);
            if (!e.twin().isNull())
                if (FixRegion* r = getFaceFixRegion(e.twin().face())) sides.insert(r);
        }
        kx::vector<TopoMeshFace> faces;
        for (FixRegion* r : byFirstFace(sides)) {
            faces.insert(faces.end(), r->m_faces.begin(), r->m_faces.end());
            r->releaseFaces();
            auto mine = std::find(newFixRegions.begin(), newFixRegions.end(), r);
            if (mine != newFixRegions.end()) {
                newFixRegions.erase(mine);
                delete r;
            } else {
                retired.insert(r);
            }
        }
        MSCNode* s = victim->node(0);
        m_msc->removeArc(victim, false, true, false);
        if (s && isNodeOf(m_msc, s) && s->type() == MSCNode::eSaddle && s->arcs().empty()) DemoteSaddle(m_msc, s);
        appendRegionsOver(m_msc, faces, newFixRegions);
        if (newFixRegions.size() != 1) throw RETOPO_ERROR()->logInfo("Error!");
    }
    return true;
}

void FixRegion::tesselateToFindMissingPaths()
{
    if (m_faces.empty()) return;
    kx::vector<TopoMeshEdge> keep;
    kx::vector<TopoMeshVertex> oldV;
    kx::vector<TopoMeshFace> oldF;
    kx::vector<TopoMeshEdge> oldE;
    TopoMeshFace seed = m_faces.front();
    TesselateCellRegion(m_msc, seed, nullptr, keep, oldV, oldF, oldE, m_innerVertices, m_faces, m_innerEdges, false, false);
    for (auto& kv : m_untouchedDeepests) {
        TopoMeshVertex v = kv.first->vertex();
        Star* star = getVertexStar(v);
        for (int w : kv.second) {
            if (!star || w < 0 || w >= star->wedges.size()) continue;
            TopoMeshVertex s = v;
            TraceSinglePath(m_msc, s, w, star->wedges[w].ascending, true, false);
        }
    }
    RevertTesselateRegion(m_msc, oldV, oldE, oldF, m_innerVertices, m_innerEdges, m_faces);
}

bool FixRegion::fixRegionWithMissingPaths(std::list<FixRegion*>& newFixRegions, std::set<FixRegion*>& retired)
{
    MSCNode* problem = nullptr;
    if (collectNodes(problem) != 0) {
        retired.insert(this);
        RetopoLog::logInfo("fixRegionWithMissingPaths::Fix region with bridge!\n");
        return false;
    }
    newFixRegions = connectMissingPaths();
    if (newFixRegions.empty()) RetopoLog::logInfo("newFixRegions.size() == 0!\n");
    retired.insert(this);
    releaseFaces();
    clear();
    return true;
}

MSCArc* FixRegion::fixByAddEnd(TopoMeshVertex saddle, int wedge, bool ascending)
{
    Star* star = getVertexStar(saddle);
    TopoMeshVertex d = star->wedges[wedge].deepest();
    MSCArc* arc = m_msc->createArc(saddle, ascending, true);
    arc->addVertex(m_msc, d);
    m_msc->setVertexType(d, extremumVertexType(ascending));
    m_msc->createNode(d, extremumFor(ascending), arc);
    return arc;
}

std::list<FixRegion*> FixRegion::connectMissingPaths()
{
    std::list<FixRegion*> result;
    auto usableWedge = [this](MSCNode* s, int& wedge) {
        auto it = m_untouchedDeepests.find(s);
        Star* star = getVertexStar(s->vertex());
        if (it == m_untouchedDeepests.end() || it->second.empty() || !star) return false;
        wedge = it->second.front();
        return wedge >= 0 && wedge < star->wedges.size();
    };
    if (m_saddleArcs.size() == 1) {
        MSCNode* s = m_saddleArcs.begin()->first;
        int w = -1;
        if (usableWedge(s, w)) fixByAddEnd(s->vertex(), w, getVertexStar(s->vertex())->wedges[w].ascending);
        RetopoLog::logInfo("connectMissingPaths::m_saddleArcs.size() == 1!\n");
        return result;
    }
    MSCNode* badSaddle = nullptr;
    int deepestIndex = -1;
    bool ascending = false;
    bool connected = false;
    const int n = m_nodes.size();
    for (int i = 0; i < n && !connected; ++i) {
        MSCNode* corner = m_nodes[i];
        int w = -1;
        if (corner->type() != MSCNode::eSaddle || !usableWedge(corner, w)) continue;
        badSaddle = corner;
        deepestIndex = w;
        ascending = getVertexStar(corner->vertex())->wedges[w].ascending;
        MSCNode* across = m_nodes[(i + 2) % n];
        int other = -1;
        if (across != corner && usableWedge(across, other)) continue;
        MSCNode* end = m_nodes[(i + 3) % n];
        if ((end->type() == MSCNode::eMinimum && ascending) || (end->type() == MSCNode::eMaximum && !ascending)) continue;
        checkEnd(badSaddle, end, ascending);
        if (i >= 1) {
            releaseFaces();
            m_innerVertices.clear();
            m_innerEdges.clear();
            m_faces.clear();
            m_arcs.clear();
        }
        fixByConnectToEnd(badSaddle->vertex(), deepestIndex, end->vertex(), ascending);
        connected = true;
    }
    if (!connected) {
        if (!badSaddle || deepestIndex == -1) {
            RetopoLog::logInfo("badSaddle == NULL || deepestVertex == 0 || deepestIndex == -1!\n");
            return result;
        }
        fixByAddEnd(badSaddle->vertex(), deepestIndex, ascending);
    }
    appendRegionsOver(m_msc, m_faces, result);
    return result;
}

MSCArc* FixRegion::fixByConnectToEnd(TopoMeshVertex saddle, int wedge, TopoMeshVertex end, bool)
{
    Star* star = getVertexStar(saddle);
    MSCArc* arc = nullptr;
    if (!placeFirstStep(m_msc, saddle, star, wedge, arc)) return arc;
    kx::vector<TopoMeshEdge> keep;
    TopoMeshVertex d = star->wedges[wedge].deepest();
    if (!ConnectByShortestPath(m_msc, arc->edges().front().face(), keep, d, end, arc, m_innerVertices, m_faces,
                               m_innerEdges, m_arcs, 0, star, wedge)) {
        m_msc->setFaultPoints(saddle, end);
        for (TopoMeshVertex& v : m_innerVertices) m_msc->debugPoints.push_back(v.point());
        throw RETOPO_ERROR()->logInfo("## Can't find a path!saddle = %d, end = %d\n", getVertexIndex(saddle),
                                      getVertexIndex(end));
    }
    return arc;
}

void FixRegion::checkEnd(MSCNode* saddle, MSCNode* end, bool ascending)
{
    if (end->type() == extremumFor(ascending)) return;
    m_msc->setFaultPoints(saddle->vertex(), end->vertex());
    for (MSCNode* n : m_nodes) m_msc->debugPoints.push_back(n->vertex().point());
    throw RETOPO_ERROR()->logInfo(ascending ? "end->type() != MSCNode::eMaximum" : "end->type() != MSCNode::eMinimum");
}

bool FixRegion::connectFromOneNodeToAnother(MSCNode*& problemSaddle)
{
    problemSaddle = nullptr;
    if (collectNodes(problemSaddle) != 0) {
        RetopoLog::logInfo("connectFromOneNodeToAnother::collectNodes( problemSaddle ) != 0!\n");
        problemSaddle = m_saddleArcs.empty() ? nullptr : m_saddleArcs.begin()->first;
        return false;
    }
    MSCNode* first = m_saddleArcs.begin()->first;
    MSCNode* nodes[2] = {nullptr, nullptr};
    auto terminalNode = [this](MSCArc* a) -> MSCNode* {
        TopoMeshVertex t = a->findTerminal(false);
        return t.isNull() ? nullptr : m_msc->getVertexNode(t);
    };
    bool allThree = true;
    for (auto& kv : m_saddleArcs)
        if (kv.second.size() != 3) allThree = false;
    if (allThree) {
        int index = 0;
        for (auto& kv : m_saddleArcs) {
            if (index > 1) break;
            MSCNode* n = terminalNode(kv.second[1]);
            nodes[index] = n;
            if (!(n && n->arcs().size() == 1)) {
                RetopoLog::logInfo("!( nodes[index] && nodes[index]->arcs().size() == 1 )!\n");
                problemSaddle = first;
                return false;
            }
            ++index;
        }
    } else {
        for (auto& kv : m_saddleArcs) {
            const size_t k = kv.second.size();
            if (k == 3 || k <= 1) {
                RetopoLog::logInfo("saddleArcs.size() == 3 || saddleArcs.size() <= 1!\n");
                problemSaddle = first;
                return false;
            }
            if (k == 2) nodes[1] = terminalNode(kv.second[0]);
        }
        for (auto& kv : m_saddleArcs) {
            if (kv.second.size() != 4) continue;
            for (MSCArc* a : kv.second) {
                MSCNode* n = terminalNode(a);
                if (n && n->arcs().size() == 1 && (!nodes[1] || n->type() == nodes[1]->type())) {
                    nodes[0] = n;
                    break;
                }
            }
        }
    }
    if (nodes[0] && nodes[1] && nodes[0] != nodes[1] && nodes[0]->type() == nodes[1]->type() &&
        (nodes[0]->type() == MSCNode::eMaximum || nodes[0]->type() == MSCNode::eMinimum)) {
        const MSCNode::Type oldType = nodes[0]->type();
        TopoMeshVertex v0 = nodes[0]->vertex();
        const int oldVertexType = m_msc->getVertexType(v0);
        nodes[0]->m_type = MSCNode::eJunction;
        m_msc->setVertexType(v0, MSCImp::eRegular);
        MSCArc* arc = m_msc->createArc(v0, oldType == MSCNode::eMaximum, true);
        kx::vector<TopoMeshEdge> keep;
        TopoMeshFace face = m_faces.empty() ? TopoMeshFace() : m_faces.front();
        if (ConnectByShortestPath(m_msc, face, keep, v0, nodes[1]->vertex(), arc, m_innerVertices, m_faces, m_innerEdges,
                                  m_arcs, 0, nullptr, -1))
            return true;
        RetopoLog::logInfo("Can't find a path!\n");
        m_msc->removeArc(arc, true, true, false);
        nodes[0]->m_type = oldType;
        m_msc->setVertexType(v0, oldVertexType);
        problemSaddle = first;
        return false;
    }
    RetopoLog::logInfo("nodes[0]->type() != nodes[1]->type()!%d\n", allThree ? 1 : 0);
    problemSaddle = first;
    return false;
}

std::list<FixRegion*> FixRegion::addNewSaddleAndFourArcs(MSCNode*& problemSaddle)
{
    std::list<FixRegion*> result;
    MSCNode* s = nullptr;
    for (auto& kv : m_saddleArcs)
        if (kv.second.size() == 2 && !kv.first->vertex().onBoundary()) {
            s = kv.first;
            break;
        }
    if (!s)
        for (auto& kv : m_saddleArcs)
            if (kv.second.size() == 2) {
                s = kv.first;
                break;
            }
    if (!s) {
        RetopoLog::logInfo("addNewSaddleAndFourArcs::saddle == NULL!\n");
        problemSaddle = m_saddleArcs.empty() ? nullptr : m_saddleArcs.begin()->first;
        return result;
    }
    problemSaddle = nullptr;
    if (collectNodes(problemSaddle) != 0) {
        RetopoLog::logInfo("addNewSaddleAndFourArcs::collectNodes( problemSaddle ) != 0!\n");
        return result;
    }
    const int n = m_nodes.size();
    int indexSaddle = -1;
    for (int i = 0; i < n; ++i)
        if (m_nodes[i] == s) {
            indexSaddle = i;
            break;
        }
    if (indexSaddle == -1) {
        RetopoLog::logInfo("addNewSaddleAndFourArcs::indexSaddle == -1!\n");
        problemSaddle = s;
        return result;
    }
    MSCNode* end[4];
    const int offsets[4] = {-1, 1, 3, 5};
    for (int k = 0; k < 4; ++k) end[k] = m_nodes[((indexSaddle + offsets[k]) % n + n) % n];
    if (end[0] == end[2] || end[1] == end[3]) {
        RetopoLog::logInfo("addNewSaddleAndFourArcs:: end[0] == end[2] || end[1] == end[3]!\n");
        problemSaddle = s;
        return result;
    }
    kx::vector<TopoMeshVertex> deepest;
    kx::vector<TopoMeshFace> deepestFaces;
    TopoMeshVertex newSaddle = findNewSaddleAndSaddleDeepest(s, deepest, deepestFaces);
    if (newSaddle.isNull() || deepest.size() != 4) {
        RetopoLog::logInfo("addNewSaddleAndFourArcs:: !newSaddle!\n");
        problemSaddle = s;
        return result;
    }
    const TopoMeshVertex D[4] = {deepest[3], deepest[0], deepest[1], deepest[2]};
    Star* star = new Star(newSaddle);
    m_msc->setVertexType(newSaddle, MSCImp::eSaddle);
    setVertexStar(newSaddle, star);
    for (int k = 0; k < 4; ++k) {
        const bool up = end[k]->type() == MSCNode::eMaximum;
        star->wedges.push_back(Star::Wedge(up, D[k]));
        if (up && !m_msc->isMaximum(D[k])) m_msc->setVertexType(D[k], MSCImp::eAscendingDeepest);
        if (end[k]->type() == MSCNode::eMinimum && !m_msc->isMinimum(D[k]))
            m_msc->setVertexType(D[k], MSCImp::eDescendingDeepest);
    }
    MSCNode* saddleNode = m_msc->createNode(newSaddle, MSCNode::eSaddle, nullptr);
    MSCArc* arcs[4] = {nullptr, nullptr, nullptr, nullptr};
    for (int k = 0; k < 4; ++k) {
        if (!placeFirstStep(m_msc, newSaddle, star, k, arcs[k])) continue;
        kx::vector<TopoMeshEdge> keep;
        kx::vector<TopoMeshVertex> V;
        kx::vector<TopoMeshFace> F;
        kx::vector<TopoMeshEdge> E;
        kx::vector<MSCArc*> A;
        // The refinement around an earlier wedge may have split the edge to D[k]: the arc goes on
        // from the first step it took, the wedge's deepest vertex now.
        if (ConnectByShortestPath(m_msc, arcs[k]->edges().front().face(), keep, arcs[k]->vertices().back(), end[k]->vertex(), arcs[k], V, F, E, A,
                                  0, star, k))
            continue;
        RetopoLog::logInfo("addNewSaddleAndFourArcs:: can't find path i = %d!\n", k);
        problemSaddle = s;
        for (int j = 0; j <= k; ++j)
            if (arcs[j]) m_msc->removeArc(arcs[j], true, true, false);
        if (std::find(m_msc->nodes().begin(), m_msc->nodes().end(), saddleNode) != m_msc->nodes().end() &&
            saddleNode->arcs().empty())
            DemoteSaddle(m_msc, saddleNode);
        return result;
    }
    releaseFaces();
    m_innerVertices.clear();
    m_innerEdges.clear();
    m_faces.clear();
    for (int k = 0; k < 4; ++k) {
        TopoMeshEdge h = arcs[k]->edges().front();
        if (h.origin() != newSaddle && !h.twin().isNull()) h = h.twin();
        kx::vector<TopoMeshVertex> V;
        kx::vector<TopoMeshFace> F;
        kx::vector<TopoMeshEdge> E;
        InitializeCellRegion(m_msc, h.face(), nullptr, V, F, E, false, false, 0);
        m_faces.insert(m_faces.end(), F.begin(), F.end());
        m_innerVertices.insert(m_innerVertices.end(), V.begin(), V.end());
        m_innerEdges.insert(m_innerEdges.end(), E.begin(), E.end());
    }
    UpdateRegion(m_msc, this, result);
    return result;
}

TopoMeshVertex FixRegion::findNewSaddleAndSaddleDeepest(MSCNode* saddle, kx::vector<TopoMeshVertex>& deepestVertices,
                                                        kx::vector<TopoMeshFace>& deepestFaces)
{
    TopoMeshVertex v = saddle->vertex();
    for (TopoMeshEdge& e : m_innerEdges) setEdgeID(e, 1);
    TopoMeshVertex c;
    {
        OneRing r(v);
        for (int i = 0; i < r.ring.size(); ++i) {
            TopoMeshEdge h = r.spokes[i];
            if (getEdgeID(h) != 1) continue;
            const bool a = carriesArc(m_msc, v), b = carriesArc(m_msc, r.ring[i]);
            if (a && b) continue;
            c = a ? r.ring[i] : v;
            break;
        }
        if (c.isNull())
            for (int i = 0; i < r.opposite.size(); ++i) {
                TopoMeshEdge o = r.opposite[i];
                if (o.isNull() || getEdgeID(o) == -1) continue;
                c = splitIntoRegion(m_msc, o, this);
                break;
            }
    }
    for (TopoMeshEdge& e : m_innerEdges) setEdgeID(e, -1);
    if (c.isNull()) return c;
    for (;;) {
        OneRing r(c);
        deepestVertices.clear();
        deepestFaces.clear();
        const int m = r.ring.size();
        const int start = RingPosition(r.ring, v) + 1;
        for (int i = 0; i < m && deepestVertices.size() < 4; ++i) {
            const int k = (start + i) % m;
            TopoMeshVertex x = r.ring[k];
            if (m_msc->isSaddle(x) || carriesArc(m_msc, x)) continue;
            deepestVertices.push_back(x);
            deepestFaces.push_back(k < r.faces.size() ? r.faces[k] : TopoMeshFace());
        }
        if (deepestVertices.size() == 4) return c;
        int splits = 0;
        for (TopoMeshEdge& o : r.opposite) {
            if (o.isNull() || EdgeOnArc(m_msc, o)) continue;
            if (!splitIntoRegion(m_msc, o, this).isNull()) ++splits;
        }
        // Every edge across from c lies on an arc: the ring cannot grow.
        if (splits == 0) return TopoMeshVertex();
    }
}

// ---------------------------------------------------------------------------
// repair loop

void TesselateToFindPaths(MSCImp* msc, std::list<FixRegion*>& regions)
{
    std::list<FixRegion*> changed;
    for (FixRegion* r : regions)
        if (r->m_state == FixRegion::eMissingPaths) {
            changed.push_back(r);
            r->tesselateToFindMissingPaths();
        }
    UpdateRegions(msc, regions, changed);
}

void UpdateRegion(MSCImp* msc, FixRegion* region, std::list<FixRegion*>& newFixRegions)
{
    appendRegionsOver(msc, region->m_faces, newFixRegions);
}

void UpdateRegions(MSCImp* msc, std::list<FixRegion*>& regions, std::list<FixRegion*>& changed)
{
    for (FixRegion* r : changed) appendRegionsOver(msc, r->m_faces, regions);
    for (FixRegion* r : changed) {
        regions.remove(r);
        delete r;
    }
    dropAbsorbedRegions(regions);
}

void RepairIncorrectRegions(MSCImp* msc, std::list<FixRegion*>& regions)
{
    // Every repair retires a region; a run that keeps making new incorrect regions
    // is stopped rather than left to walk for ever.
    const long limit = 4L * msc->getMesh()->numFaces() + 64;
    long repairs = 0;
    auto it = regions.begin();
    while (it != regions.end()) {
        FixRegion* r = *it;
        if (r->m_state == FixRegion::eCorrect || r->m_processed || r->m_absorbed) {
            ++it;
            continue;
        }
        if (++repairs > limit) {
            TopoMeshVertex v = r->m_saddleArcs.empty() ? TopoMeshVertex() : r->m_saddleArcs.begin()->first->vertex();
            if (!v.isNull()) throw RETOPO_ERROR()->logInfo(v, "Region repairs do not converge!\n");
            throw RETOPO_ERROR()->logInfo("Region repairs do not converge!\n");
        }
        std::list<FixRegion*> newFixRegions;
        std::set<FixRegion*> retired;
        r->fixRegion(newFixRegions, retired);
        regions.insert(regions.end(), newFixRegions.begin(), newFixRegions.end());
        for (FixRegion* x : retired) x->m_processed = true;
        if (newFixRegions.empty() && retired.empty()) {
            ++it;
            continue;
        }
        for (auto k = regions.begin(); k != regions.end();) {
            if ((*k)->m_processed || (*k)->m_absorbed) {
                delete *k;
                k = regions.erase(k);
            } else {
                ++k;
            }
        }
        it = regions.begin();
    }
    for (FixRegion* r : regions) delete r;
    regions.clear();
}

void RepairRegions(MSCImp* msc)
{
    std::list<FixRegion*> regions;
    try {
        StartRepairRegions(msc);
        CollectRegions(msc, regions);
        RemoveOneSaddleIncorrectRegions(msc, regions);
        TesselateToFindPaths(msc, regions);
        RepairIncorrectRegions(msc, regions);
        CheckRegions(msc, regions);
        EndRepairRegions(msc, regions);
    } catch (...) {
        for (FixRegion* r : regions) delete r;
        g_faceRegions.clear();
        throw;
    }
}

} // namespace Retopo
