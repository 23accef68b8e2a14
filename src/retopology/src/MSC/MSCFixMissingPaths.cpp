// Phase 36: fix regions (faces joined across edges without an arc) judged one by
// one; saddles that cannot bound quadrilateral cells removed.
#include "retopology/include/MSC/MSCFixMissingPaths.h"

#include <algorithm>
#include <unordered_map>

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
} // namespace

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
        for (TopoMeshFace& f : m_faces) setFaceFixRegion(f, this);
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
    std::list<FixRegion*> regions;
    auto release = [&regions]() {
        for (FixRegion* r : regions) delete r;
        regions.clear();
        g_faceRegions.clear();
    };
    try {
        RemoveUntouchedCriticals(msc);
        StartRepairRegions(msc);
        CollectRegions(msc, regions);
        RemoveOneSaddleIncorrectRegions(msc, regions);
        // Tracing missing paths in refined regions and rebuilding non-quadrilateral
        // regions belong to the region repair stage, which this build does not have.
        for (FixRegion* r : regions)
            if (r->m_state != FixRegion::eCorrect)
                throw RETOPO_ERROR()->logInfo("Region repairs are not available in this build\n");
        CheckRegions(msc, regions);
        EndRepairRegions(msc, regions);
    } catch (...) {
        release();
        throw;
    }
    RemoveBadSaddles(msc);
    RemoveIsolatedNodes(msc);
}

} // namespace Retopo
