// The complex's tables, editing operations, island removal, quasi-dual partner and
// consistency checks.
#include "retopology/include/MSC/MSCImp.h"

#include <algorithm>
#include <cfloat>
#include <list>
#include <map>
#include <queue>
#include <set>
#include <unordered_set>

#include "retopology/include/MSC/MSCClassifyVertices.h"
#include "retopology/include/MSC/MSCFixMissingPaths.h"
#include "retopology/include/MSC/MSCRefine.h"
#include "retopology/include/Tess/TopoMeshUtility.h"
#include "retopology/include/UtilGeometry.h"
#include "retopology/include/UtilMetadata.h"
#include "retopology/include/UtilRetopo.h"
#include "retopology/include/UtilTime.h"
#include "retopology/include/UtilTopoMeshIterator.h"

using kxGeom::TopoMeshEdge;
using kxGeom::TopoMeshFace;
using kxGeom::TopoMeshVertex;

namespace Retopo {

MSCImp* MSCImp::s_pThis = nullptr;

namespace {
const kxLinear::Point kFarPoint(static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX));

template <typename T>
void growTo(kx::vector<T>& table, int index)
{
    if (index < table.size()) return;
    int n = 2 * table.size() + 1;
    if (n <= index) n = index + 1;
    table.resize(n);
}

template <typename T>
bool appendUnique(kx::vector<T*>& a, T* x)
{
    if (std::find(a.begin(), a.end(), x) != a.end()) return false;
    a.push_back(x);
    return true;
}

template <typename T>
void removeFirst(kx::vector<T*>& a, T* x)
{
    auto it = std::find(a.begin(), a.end(), x);
    if (it != a.end()) a.erase(it);
}

template <typename T>
int positionOf(const kx::vector<T>& a, const T& x)
{
    for (int i = 0; i < a.size(); ++i)
        if (a[i] == x) return static_cast<int>(i);
    return -1;
}

bool hasStarPointer(TopoMeshVertex v) { return v.data(6).kind() == kxGeom::BlindData::Pointer && getVertexStar(v); }
} // namespace

// ---------------------------------------------------------------------------
// lifecycle

MSCImp::MSCImp(kxGeom::TopoMesh* m)
{
    setMesh(m);
    faultPoints[0] = kFarPoint;
    faultPoints[1] = kFarPoint;
}

MSCImp::~MSCImp()
{
    if (m_ownsQuasiDual && m_quasiDual) {
        m_quasiDual->m_quasiDual = nullptr;
        m_quasiDual->m_ownsQuasiDual = false;
        delete m_quasiDual;
    }
    // The stars on the mesh belong to the primal complex; the partner shares them.
    if (!m_quasiDual && mesh) {
        for (TopoMeshVertex v = mesh->firstVertex(); !v.isNull(); v = v.next()) {
            const int t = getVertexType(v);
            if ((t == eSaddle || t == eMonkeySaddle) && hasStarPointer(v) && getVertexStar(v)->vertex == v) {
                delete getVertexStar(v);
                setVertexStar(v, nullptr);
            }
        }
    }
    m_quasiDual = nullptr;
    for (MSCArc* a : m_arcs) delete a;
    for (MSCNode* n : m_nodes) delete n;
    for (MSCCell* c : m_cells) delete c;
    m_arcs.clear();
    m_nodes.clear();
    m_cells.clear();
}

MSC* CreateComplex(kxGeom::TopoMesh* m)
{
    MSCImp* msc = new MSCImp(m);
    InitializeVertexAttribs(msc, true);
    InitializeEdgeAttribs(msc, true);
    InitializeFaceAttribs(msc, true);
    return msc;
}

void MSCImp::setFaultPoint(TopoMeshVertex v)
{
    if (!v.isNull()) faultPoints[0] = v.point();
}

void MSCImp::setFaultPoints(TopoMeshVertex a, TopoMeshVertex b)
{
    if (!a.isNull()) faultPoints[0] = a.point();
    if (!b.isNull()) faultPoints[1] = b.point();
}

// ---------------------------------------------------------------------------
// phases

bool MSCImp::classifyVertices()
{
    s_pThis = this;
    if (m_quasiDual) {
        MSCImp* q = m_quasiDual;
        m_quasiDual = nullptr;
        m_ownsQuasiDual = false;
        q->m_quasiDual = nullptr;
        q->m_ownsQuasiDual = false;
        delete q;
    }
    ClassifyVertices(this);
    computeGradients();
    return true;
}

void MSCImp::computeGradients()
{
    for (TopoMeshFace f = mesh->firstFace(); !f.isNull(); f = f.next()) setFaceGradient(f, computeGradient(f));
}

bool MSCImp::improveMSCQuality()
{
    ImproveMSCQuality(this, 0);
    return true;
}

bool MSCImp::persistenceSimplification(int mode, Parameters* parameters)
{
    PersistenceSimplification(this, m_stars, mode, parameters);
    return true;
}

bool MSCImp::createMSCTopology()
{
    BuildMSCTopology(this);
    return true;
}

// ---------------------------------------------------------------------------
// index counters

void MSCImp::initializeVertexIndex()
{
    m_nextVertexIndex = 0;
    const size_t n = 2 * static_cast<size_t>(mesh ? mesh->numVertices() : 0);
    m_vertexTypes.reserve(n);
    m_vertexArcs.reserve(n);
    m_vertexNodes.reserve(n);
}

void MSCImp::initializeEdgeIndex()
{
    m_nextEdgeIndex = 0;
    m_edgeArcs.reserve(2 * static_cast<size_t>(mesh ? mesh->numEdges() : 0));
}

void MSCImp::initializeFaceIndex()
{
    m_nextFaceIndex = 0;
    m_faceCells.reserve(2 * static_cast<size_t>(mesh ? mesh->numFaces() : 0));
}

int MSCImp::nextVertexIndex() { return static_cast<int>(m_nextVertexIndex++); }
int MSCImp::nextEdgeIndex() { return static_cast<int>(m_nextEdgeIndex++); }
int MSCImp::nextFaceIndex() { return static_cast<int>(m_nextFaceIndex++); }

void InitializeVertexIndex(MSCImp* msc, TopoMeshVertex v) { setVertexIndex(v, msc->nextVertexIndex()); }
void InitializeEdgeIndex(MSCImp* msc, TopoMeshEdge e) { setEdgeIndex(e, msc->nextEdgeIndex()); }
void InitializeFaceIndex(MSCImp* msc, TopoMeshFace f) { setFaceIndex(f, msc->nextFaceIndex()); }

void InitializeVertexAttrib(MSCImp* msc, TopoMeshVertex v, bool assignIndex)
{
    if (assignIndex) InitializeVertexIndex(msc, v);
    setVertexStar(v, nullptr);
    msc->setVertexType(v, MSCImp::eRegular);
    msc->setVertexArc(v, nullptr);
    msc->setVertexNode(v, nullptr);
    setVertexID(v, -1);
    setVertexMark(v, false);
}

void InitializeEdgeAttrib(MSCImp* msc, TopoMeshEdge e, bool assignIndex)
{
    if (assignIndex) InitializeEdgeIndex(msc, e);
    msc->setEdgeArcUnique(e, nullptr);
    if (!e.twin().isNull()) msc->setEdgeArcUnique(e.twin(), nullptr);
    setEdgeID(e, -1);
}

void InitializeFaceAttrib(MSCImp* msc, TopoMeshFace f, bool assignIndex)
{
    if (assignIndex) InitializeFaceIndex(msc, f);
    setFaceID(f, -1);
    msc->setFaceCell(f, nullptr);
}

void InitializeVertexAttribs(MSCImp* msc, bool assignIndices)
{
    if (assignIndices) msc->initializeVertexIndex();
    for (TopoMeshVertex v = msc->getMesh()->firstVertex(); !v.isNull(); v = v.next()) InitializeVertexAttrib(msc, v, assignIndices);
}

void InitializeEdgeAttribs(MSCImp* msc, bool assignIndices)
{
    if (assignIndices) msc->initializeEdgeIndex();
    for (TopoMeshEdge e = msc->getMesh()->firstEdge(); !e.isNull(); e = e.next()) InitializeEdgeAttrib(msc, e, assignIndices);
}

void InitializeFaceAttribs(MSCImp* msc, bool assignIndices)
{
    if (assignIndices) msc->initializeFaceIndex();
    for (TopoMeshFace f = msc->getMesh()->firstFace(); !f.isNull(); f = f.next()) InitializeFaceAttrib(msc, f, assignIndices);
}

// ---------------------------------------------------------------------------
// tables

int MSCImp::vertexSlot(TopoMeshVertex v, bool grow)
{
    if (v.isNull()) return -1;
    const int i = getVertexIndex(v);
    if (i < 0) {
        if (grow) throw RETOPO_ERROR()->logInfo(v, "vertexIndex is invalid");
        return -1;
    }
    if (grow) {
        growTo(m_vertexTypes, i);
        growTo(m_vertexArcs, i);
        growTo(m_vertexNodes, i);
    }
    return i;
}

int MSCImp::edgeSlot(TopoMeshEdge e, bool grow)
{
    if (e.isNull()) {
        if (grow) throw RETOPO_ERROR()->logInfo("edgeIndex is invalid");
        return -1;
    }
    const int i = getEdgeIndex(e);
    if (i < 0) {
        if (grow) throw RETOPO_ERROR()->logInfo("edgeIndex is invalid");
        return -1;
    }
    if (grow) growTo(m_edgeArcs, i);
    return i;
}

int MSCImp::faceSlot(TopoMeshFace f, bool grow)
{
    if (f.isNull()) return -1;
    const int i = getFaceIndex(f);
    if (i < 0) return -1;
    if (grow) growTo(m_faceCells, i);
    return i;
}

int MSCImp::getVertexType(TopoMeshVertex v)
{
    const int i = vertexSlot(v, false);
    return i >= 0 && i < m_vertexTypes.size() ? m_vertexTypes[i] : eUnclassified;
}

void MSCImp::setVertexType(TopoMeshVertex v, int type) { m_vertexTypes[vertexSlot(v, true)] = type; }
void MSCImp::setVertexNode(TopoMeshVertex v, MSCNode* node) { m_vertexNodes[vertexSlot(v, true)] = node; }

MSCNode* MSCImp::getVertexNode(TopoMeshVertex v)
{
    const int i = vertexSlot(v, false);
    return i >= 0 && i < m_vertexNodes.size() ? m_vertexNodes[i] : nullptr;
}

void MSCImp::setVertexArc(TopoMeshVertex v, MSCArc* arc)
{
    kx::vector<MSCArc*>& a = m_vertexArcs[vertexSlot(v, true)];
    if (!arc) a.clear();
    else appendUnique(a, arc);
}

MSCArc* MSCImp::getVertexArc(TopoMeshVertex v)
{
    const int i = vertexSlot(v, false);
    if (i < 0 || i >= m_vertexArcs.size() || m_vertexArcs[i].empty()) return nullptr;
    return m_vertexArcs[i].back();
}

kx::vector<MSCArc*>& MSCImp::getVertexArcs(TopoMeshVertex v)
{
    const int i = vertexSlot(v, false);
    if (i < 0 || i >= m_vertexArcs.size()) throw RETOPO_ERROR()->logInfo(v, "vertexIndex is invalid");
    return m_vertexArcs[i];
}

void MSCImp::removeVertexArc(TopoMeshVertex v, MSCArc* arc)
{
    const int i = vertexSlot(v, false);
    if (i >= 0 && i < m_vertexArcs.size()) removeFirst(m_vertexArcs[i], arc);
}

void MSCImp::setEdgeArcUnique(TopoMeshEdge e, MSCArc* arc)
{
    kx::vector<MSCArc*>& a = m_edgeArcs[edgeSlot(e, true)];
    if (!arc) a.clear();
    else appendUnique(a, arc);
}

void MSCImp::setEdgeArc(TopoMeshEdge e, MSCArc* arc)
{
    setEdgeArcUnique(e, arc);
    if (!e.twin().isNull() && getEdgeIndex(e.twin()) != getEdgeIndex(e)) setEdgeArcUnique(e.twin(), arc);
}

kx::vector<MSCArc*>& MSCImp::getEdgeArcs(TopoMeshEdge e)
{
    const int i = edgeSlot(e, false);
    if (i < 0 || i >= m_edgeArcs.size()) throw RETOPO_ERROR()->logInfo("edgeIndex is invalid");
    return m_edgeArcs[i];
}

void MSCImp::removeEdgeArcUnique(TopoMeshEdge e, MSCArc* arc)
{
    const int i = edgeSlot(e, false);
    if (i >= 0 && i < m_edgeArcs.size()) removeFirst(m_edgeArcs[i], arc);
}

void MSCImp::removeEdgeArc(TopoMeshEdge e, MSCArc* arc)
{
    removeEdgeArcUnique(e, arc);
    if (!e.twin().isNull() && getEdgeIndex(e.twin()) != getEdgeIndex(e)) removeEdgeArcUnique(e.twin(), arc);
}

void MSCImp::setFaceCell(TopoMeshFace f, MSCCell* cell)
{
    const int i = faceSlot(f, true);
    if (i < 0) throw RETOPO_ERROR()->logInfo("faceIndex is invalid");
    m_faceCells[i] = cell;
}

MSCCell* MSCImp::getFaceCell(TopoMeshFace f)
{
    const int i = faceSlot(f, false);
    return i >= 0 && i < m_faceCells.size() ? m_faceCells[i] : nullptr;
}

// ---------------------------------------------------------------------------
// predicates

bool MSCImp::isSaddleDeepest(TopoMeshVertex v)
{
    const int t = getVertexType(v);
    return t == eAscendingDeepest || t == eDescendingDeepest;
}

bool MSCImp::isSaddleDeepestType(TopoMeshVertex v, bool ascending)
{
    const int t = getVertexType(v);
    return ascending ? (t == eMaximum || t == eAscendingDeepest) : (t == eMinimum || t == eDescendingDeepest);
}

bool MSCImp::isConflictSaddleDeepest(TopoMeshVertex v, bool ascending)
{
    const int t = getVertexType(v);
    if (t == eSaddle) return true;
    return ascending ? (t == eMinimum || t == eDescendingDeepest) : (t == eMaximum || t == eAscendingDeepest);
}

bool MSCImp::isPossibleOnArc(TopoMeshVertex v, bool ascending)
{
    if (isSaddleDeepestType(v, ascending)) return true;
    if (getVertexType(v) == eSaddle) return false;
    MSCArc* last = getVertexArc(v);
    return last && last->type() == (ascending ? MSCArc::eAscending : MSCArc::eDescending);
}

bool MSCImp::isAscendingJunction(TopoMeshVertex v)
{
    MSCArc* last = getVertexArc(v);
    if (!last || last->type() != MSCArc::eAscending) return false;
    MSCNode* n = getVertexNode(v);
    if (n) return n->type() == MSCNode::eJunction;
    return getVertexArcs(v).size() >= 2;
}

bool MSCImp::isDescendingJunction(TopoMeshVertex v)
{
    MSCArc* last = getVertexArc(v);
    if (!last || last->type() != MSCArc::eDescending) return false;
    MSCNode* n = getVertexNode(v);
    if (n) return n->type() == MSCNode::eJunction;
    return getVertexArcs(v).size() >= 2;
}

bool MSCImp::isJunction(TopoMeshVertex v, int)
{
    if (getVertexArcs(v).size() < 2) return false;
    const int t = getVertexType(v);
    if (t == eSaddle || t == eMaximum || t == eMinimum) return false;
    kx::vector<TopoMeshVertex> ring;
    kx::vector<TopoMeshEdge> spokes;
    getOneRing(v, ring, spokes);
    std::set<size_t> counts;
    for (TopoMeshEdge& e : spokes) {
        const size_t c = getEdgeArcs(e).size();
        if (c > 0) counts.insert(c);
    }
    return counts.size() != 1;
}

// ---------------------------------------------------------------------------
// editing

void MSCImp::detachNode(MSCNode* node)
{
    m_nodes.remove(node);
    if (getVertexNode(node->vertex()) == node) setVertexNode(node->vertex(), nullptr);
    delete node;
}

void MSCImp::deleteArcFromList(MSCArc* arc)
{
    m_arcs.remove(arc);
    delete arc;
}

MSCArc* MSCImp::createArc(TopoMeshVertex v, bool ascending, bool addToList)
{
    if (!getVertexNode(v)) throw RETOPO_ERROR()->logInfo(v, "An arc must start at a node!\n");
    MSCArc* arc = new MSCArc(this, v, ascending ? MSCArc::eAscending : MSCArc::eDescending);
    if (addToList) m_arcs.push_back(arc);
    setVertexArc(v, arc);
    return arc;
}

MSCArc* MSCImp::createArc(TopoMeshVertex v, const kx::vector<TopoMeshVertex>& path, int first, int last, bool ascending,
                          bool addToList)
{
    MSCArc* arc = createArc(v, ascending, addToList);
    for (int i = std::max(first + 1, 0); i < last && i < static_cast<int>(path.size()); ++i) {
        arc->addVertex(this, path[i]);
        setVertexArc(path[i], arc);
    }
    return arc;
}

MSCArc* MSCImp::createBoundaryArc(TopoMeshVertex v, const kx::vector<TopoMeshVertex>& path, int first, int last, int step,
                                  bool ascending, bool addToList)
{
    MSCArc* arc = createArc(v, ascending, addToList);
    const int n = static_cast<int>(path.size());
    if (n == 0 || (step != 1 && step != -1)) return arc;
    int i = ((first + step) % n + n) % n;
    for (int guard = 0; i != last && guard < n; ++guard) {
        arc->addVertex(this, path[i]);
        setVertexArc(path[i], arc);
        i = (i + step + n) % n;
    }
    return arc;
}

void MSCImp::lengthenArc(MSCArc* arc, const kx::vector<TopoMeshVertex>& path, int from, int to, bool reverse)
{
    if (from == to) return;
    const int n = static_cast<int>(path.size());
    TopoMeshVertex candidate;
    if (!reverse) {
        if (from < 0 || to > n || from > to) throw RETOPO_ERROR()->logInfo("Path range is invalid!\n");
        for (int i = from; i < to; ++i) {
            arc->addVertex(this, path[i]);
            setVertexArc(path[i], arc);
        }
        candidate = path[to - 1];
    } else {
        if (to < 0 || from > n || to > from) throw RETOPO_ERROR()->logInfo("Path range is invalid!\n");
        for (int i = from - 1; i >= to; --i) {
            arc->addVertex(this, path[i]);
            setVertexArc(path[i], arc);
        }
        candidate = path[to];
    }
    if (MSCNode* end = getVertexNode(candidate)) {
        arc->setNode(1, end);
        end->addArc(arc);
    }
}

MSCNode* MSCImp::createNode(TopoMeshVertex v, MSCNode::Type type, MSCArc* incoming)
{
    if (MSCNode* existing = getVertexNode(v)) {
        if (incoming) {
            setVertexArc(v, incoming);
            incoming->setNode(1, existing);
            existing->addArc(incoming);
        }
        return existing;
    }
    MSCArc* split = nullptr;
    int k = -1;
    if (type == MSCNode::eJunction) {
        split = getVertexArc(v);
        if (split) k = positionOf(split->vertices(), v);
        if (!split || k < 0) {
            setFaultPoint(v);
            throw RETOPO_ERROR()->logInfo(v, "No arc passes through the junction!\n");
        }
    }
    MSCNode* node = new MSCNode(type, v);
    if (split) {
        MSCNode* formerEnd = split->node(1);
        MSCNode* lastNode = getVertexNode(split->vertices().back());
        split->setNode(1, node);
        node->addArc(split);
        setVertexNode(v, node);
        kx::vector<TopoMeshVertex>& ev = split->vertices();
        for (int t = k + 1; t < ev.size(); ++t) {
            removeVertexArc(ev[t], split);
            removeEdgeArc(split->edges()[t - 1], split);
        }
        MSCArc* cont = new MSCArc(this, v, split->type());
        m_arcs.push_back(cont);
        setVertexArc(v, cont);
        for (int t = k + 1; t < ev.size(); ++t) {
            cont->addVertex(this, ev[t]);
            setVertexArc(ev[t], cont);
        }
        ev.resize(k + 1);
        split->edges().resize(k);
        MSCNode* m = lastNode ? lastNode : formerEnd;
        if (m && m != node) m->replaceOrAddArc(split, cont, true);
    }
    m_nodes.push_back(node);
    setVertexNode(v, node);
    if (incoming) {
        setVertexArc(v, incoming);
        incoming->setNode(1, node);
        node->addArc(incoming);
    }
    return node;
}

void MSCImp::shortenArc(MSCArc* arc, int keep, bool deleteEmptyExtremum)
{
    if (keep < 1) keep = 1;
    kx::vector<TopoMeshVertex>& vs = arc->vertices();
    if (keep >= static_cast<int>(vs.size())) return;
    for (int i = keep; i < vs.size(); ++i) removeVertexArc(vs[i], arc);
    for (int i = keep - 1; i < arc->edges().size(); ++i) removeEdgeArc(arc->edges()[i], arc);
    if (MSCNode* end = arc->node(1)) {
        end->removeArc(arc);
        const MSCNode::Type extremum = arc->type() == MSCArc::eAscending ? MSCNode::eMaximum : MSCNode::eMinimum;
        if (end->type() == extremum) {
            if (deleteEmptyExtremum && end->arcs().empty()) detachNode(end);
        } else if (end->type() == MSCNode::eJunction) {
            bool incoming = false;
            for (MSCArc* a : end->arcs())
                if (a->node(1) == end) incoming = true;
            if (!incoming) {
                if (!end->arcs().empty()) removeArc(end->arcs().back(), false, true, false);
                if (end->arcs().empty()) detachNode(end);
            }
        } else {
            setFaultPoint(end->vertex());
            throw RETOPO_ERROR()->logInfo(end->vertex(), "nodeToRemoveArc->type() != MSCNode::eJunction!\n");
        }
    }
    vs.resize(keep);
    arc->edges().resize(keep - 1);
    arc->setNode(1, nullptr);
}

void MSCImp::removeSaddleDeepests(MSCArc* arc)
{
    kx::vector<TopoMeshVertex>& vs = arc->vertices();
    if (vs.size() < 2) return;
    for (int i = 1; i < vs.size(); ++i) {
        if (!isSaddleDeepest(vs[i])) continue;
        TopoMeshEdge excluded;
        MSCNode* start = arc->node(0);
        if (i == 1 && start && start->type() == MSCNode::eSaddle) excluded = getEdge(start->vertex(), vs[1]);
        updateSaddleDeepest(vs[i], excluded);
    }
}

void MSCImp::removeArc(MSCArc* arc, bool updateDeepests, bool removeEmptyEnd, bool deferDelete)
{
    for (TopoMeshVertex& v : arc->vertices()) removeVertexArc(v, arc);
    if (updateDeepests) removeSaddleDeepests(arc);
    for (TopoMeshEdge& e : arc->edges()) removeEdgeArc(e, arc);
    if (arc->node(0)) arc->node(0)->removeArc(arc);
    if (MSCNode* end = arc->node(1)) {
        end->removeArc(arc);
        const MSCNode::Type extremum = arc->type() == MSCArc::eAscending ? MSCNode::eMaximum : MSCNode::eMinimum;
        if (end->type() == extremum) {
            if (removeEmptyEnd && end->arcs().empty()) {
                if (deferDelete) {
                    end->toRemove = true;
                    arc->toRemove = true;
                    return;
                }
                TopoMeshVertex former = end->vertex();
                setVertexType(former, eRegular);
                detachNode(end);
                updateSaddleDeepest(former, TopoMeshEdge());
            }
        } else if (end->type() == MSCNode::eJunction || end->type() == MSCNode::eSaddle) {
            bool incoming = false;
            for (MSCArc* a : end->arcs())
                if (a->node(1) == end) incoming = true;
            if (!incoming && !end->arcs().empty()) {
                removeArc(end->arcs().back(), false, removeEmptyEnd, deferDelete);
                if (end->arcs().empty()) {
                    if (deferDelete) {
                        end->toRemove = true;
                        arc->toRemove = true;
                        return;
                    }
                    detachNode(end);
                }
            }
        }
    }
    if (deferDelete) {
        arc->toRemove = true;
        return;
    }
    deleteArcFromList(arc);
}

bool MSCImp::moveNode(MSCNode* node, TopoMeshVertex v, bool)
{
    if (std::find(m_nodes.begin(), m_nodes.end(), node) == m_nodes.end()) {
        setFaultPoint(node->vertex());
        TopoMeshVertex o = node->vertex();
        throw RETOPO_ERROR()->logInfo("Error!node type = %d, vertex index = %d\n", node->type(), getVertexIndex(o));
    }
    if (node->type() != MSCNode::eMaximum && node->type() != MSCNode::eMinimum) {
        setFaultPoint(node->vertex());
        throw RETOPO_ERROR()->logInfo("Error!node type = %d\n", node->type());
    }
    if (node->arcs().empty()) {
        setFaultPoint(node->vertex());
        throw RETOPO_ERROR()->logInfo("Error!\n");
    }
    const bool ascending = node->type() == MSCNode::eMaximum;
    TopoMeshVertex o = node->vertex();
    if (!getEdge(o, v)) {
        setFaultPoints(o, v);
        throw RETOPO_ERROR()->logInfo("Two vertices are not from one edge!\n");
    }
    if (isConflictSaddleDeepest(v, ascending)) {
        if (!isSaddleDeepest(v)) throw RETOPO_ERROR()->logInfo("Error!\n");
        setVertexType(v, eRegular);
    }
    const int t = getVertexType(o);
    if (t != eMaximum && t != eMinimum) {
        setFaultPoint(o);
        throw RETOPO_ERROR()->logInfo("Error!\n");
    }
    setVertexNode(o, nullptr);
    setVertexType(o, eRegular);
    updateSaddleDeepest(o, TopoMeshEdge());

    kx::vector<MSCArc*> arcs(node->arcs().begin(), node->arcs().end());
    if (MSCNode* m = getVertexNode(v)) {
        m_nodes.remove(node);
        for (MSCArc* r : arcs) {
            r->addVertex(this, v);
            setVertexArc(v, r);
            r->setNode(1, m);
            m->addArc(r);
        }
        delete node;
        return true;
    }
    MSCArc* a = getVertexArc(v);
    if (a && a->node(1) == node) {
        node->m_vertex = v;
        setVertexNode(v, node);
        setVertexType(v, t);
        for (MSCArc* r : arcs) {
            const int k = positionOf(r->vertices(), v);
            if (k >= 0) {
                for (int i = k; i < r->edges().size(); ++i) removeEdgeArc(r->edges()[i], r);
                for (int i = k + 1; i < r->vertices().size(); ++i) removeVertexArc(r->vertices()[i], r);
                r->vertices().resize(k + 1);
                r->edges().resize(k);
            } else {
                r->addVertex(this, v);
                setVertexArc(v, r);
            }
        }
        return false;
    }
    if (a) {
        const int k = positionOf(a->vertices(), v);
        if (k < 0) throw RETOPO_ERROR()->logInfo("Error!\n");
        m_nodes.remove(node);
        for (MSCArc* r : arcs) {
            for (int i = k; i < a->vertices().size(); ++i) {
                r->addVertex(this, a->vertices()[i]);
                setVertexArc(a->vertices()[i], r);
            }
            r->setNode(1, a->node(1));
            if (a->node(1)) a->node(1)->addArc(r);
        }
        delete node;
        return true;
    }
    node->m_vertex = v;
    setVertexNode(v, node);
    setVertexType(v, t);
    for (MSCArc* r : arcs) {
        r->addVertex(this, v);
        setVertexArc(v, r);
    }
    return false;
}

void MSCImp::updateSaddleDeepest(TopoMeshVertex v, TopoMeshEdge excluded)
{
    kx::vector<TopoMeshVertex> ring;
    kx::vector<TopoMeshEdge> spokes;
    getOneRing(v, ring, spokes);
    bool found = false, up = false;
    for (int i = 0; i < ring.size(); ++i) {
        if (!isSaddle(ring[i])) continue;
        if (!excluded.isNull() && (spokes[i] == excluded || spokes[i] == excluded.twin())) continue;
        Star* star = getVertexStar(ring[i]);
        if (!star) continue;
        for (Star::Wedge& w : star->wedges) {
            if (w.deepest() == v) {
                found = true;
                up = w.ascending;
                break;
            }
        }
    }
    setVertexType(v, found ? (up ? eAscendingDeepest : eDescendingDeepest) : eRegular);
}

// ---------------------------------------------------------------------------
// island removal and quasi-dual partner

bool MSCImp::removePartialMSC(TopoMeshVertex v)
{
    kx::vector<char> vFlag(m_nextVertexIndex, 0), eFlag(m_nextEdgeIndex, 0), fFlag(m_nextFaceIndex, 0);
    auto flagged = [](kx::vector<char>& flags, int i) { return i >= 0 && i < flags.size() && flags[i]; };
    auto flag = [](kx::vector<char>& flags, int i) {
        if (i >= 0 && i < flags.size()) flags[i] = 1;
    };
    kx::vector<TopoMeshVertex> vs;
    kx::vector<TopoMeshEdge> es;
    kx::vector<TopoMeshFace> fs;
    vs.push_back(v);
    flag(vFlag, getVertexIndex(v));
    for (int k = 0; k < vs.size(); ++k) {
        kx::vector<TopoMeshVertex> ring;
        kx::vector<TopoMeshEdge> spokes;
        kx::vector<TopoMeshFace> faces;
        kx::vector<TopoMeshEdge> opposite;
        getOneRing(vs[k], ring, spokes);
        getOneRingFaces(vs[k], faces, opposite);
        for (TopoMeshVertex& r : ring) {
            if (flagged(vFlag, getVertexIndex(r))) continue;
            flag(vFlag, getVertexIndex(r));
            vs.push_back(r);
        }
        for (TopoMeshEdge& e : spokes) {
            if (flagged(eFlag, getEdgeIndex(e))) continue;
            flag(eFlag, getEdgeIndex(e));
            es.push_back(e);
        }
        for (TopoMeshFace& f : faces) {
            if (flagged(fFlag, getFaceIndex(f))) continue;
            flag(fFlag, getFaceIndex(f));
            fs.push_back(f);
        }
    }
    for (MSCNode* n : m_nodes) {
        TopoMeshVertex nv = n->vertex();
        if (flagged(vFlag, getVertexIndex(nv))) n->toRemove = true;
    }
    for (MSCArc* a : m_arcs)
        for (TopoMeshVertex& av : a->vertices())
            if (flagged(vFlag, getVertexIndex(av))) {
                a->toRemove = true;
                break;
            }
    for (MSCCell* c : m_cells) {
        if (!c) continue;
        for (MSCNode* n : c->nodes()) {
            if (!n) continue;
            TopoMeshVertex nv = n->vertex();
            if (flagged(vFlag, getVertexIndex(nv))) {
                c->toRemove = true;
                break;
            }
        }
    }
    kx::vector<MSCCell*> kept;
    for (MSCCell* c : m_cells) {
        if (!c) continue;
        if (c->toRemove) {
            delete c;
            continue;
        }
        c->index = static_cast<unsigned>(kept.size());
        kept.push_back(c);
    }
    m_cells.swap(kept);
    for (auto it = m_arcs.begin(); it != m_arcs.end();) {
        if ((*it)->toRemove) {
            delete *it;
            it = m_arcs.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = m_nodes.begin(); it != m_nodes.end();) {
        if ((*it)->toRemove) {
            delete *it;
            it = m_nodes.erase(it);
        } else {
            ++it;
        }
    }
    for (TopoMeshVertex& u : vs) {
        setVertexType(u, eRegular);
        setVertexNode(u, nullptr);
        setVertexArc(u, nullptr);
        if (hasStarPointer(u)) delete getVertexStar(u);
        setVertexStar(u, nullptr);
        setVertexID(u, -1);
        setVertexMark(u, false);
    }
    for (TopoMeshEdge& e : es) {
        setEdgeArc(e, nullptr);
        setEdgeID(e, -1);
    }
    for (TopoMeshFace& f : fs) {
        setFaceCell(f, nullptr);
        setFaceID(f, -1);
    }
    faultPoints[0] = v.point();
    debugPoints.clear();
    return true;
}

void MSCImp::createQuasiDualMSC()
{
    MSCImp* q = new MSCImp(mesh);
    m_quasiDual = q;
    m_ownsQuasiDual = true;
    q->m_quasiDual = this;
    q->m_ownsQuasiDual = false;
    q->m_nextVertexIndex = m_nextVertexIndex;
    q->m_nextEdgeIndex = m_nextEdgeIndex;
    q->m_nextFaceIndex = m_nextFaceIndex;
    q->m_vertexTypes.resize(m_vertexTypes.size(), eUnclassified);
    q->m_vertexNodes.resize(m_vertexNodes.size(), nullptr);
    q->m_vertexArcs.resize(m_vertexArcs.size());
    q->m_edgeArcs.resize(m_edgeArcs.size());
    q->m_faceCells.resize(m_faceCells.size(), nullptr);
}

bool MSCImp::quasi_Dual_MSC()
{
    if (m_quasiDual) return true;
    createQuasiDualMSC();
    TransferMSCToQuasiDualMSC(this);
    return true;
}

// ---------------------------------------------------------------------------
// consistency checks

namespace {
void appendArcPoints(MSCImp* msc, MSCArc* arc)
{
    for (TopoMeshVertex& v : arc->vertices()) msc->debugPoints.push_back(v.point());
}
} // namespace

void CheckArc(MSCImp* msc, MSCArc* arc)
{
    kx::vector<TopoMeshVertex>& vs = arc->vertices();
    if (vs.size() < 3) return;
    for (int iv = 1; iv + 1 < vs.size(); ++iv) {
        if (getEdge(vs[iv], vs[iv + 1]).isNull()) {
            msc->setFaultPoints(vs[iv], vs[iv + 1]);
            appendArcPoints(msc, arc);
            throw RETOPO_ERROR()->logInfo("!getEdge( vertices[iv], vertices[iv+1] )");
        }
        TopoMeshEdge e = iv - 1 < arc->edges().size() ? arc->edges()[iv - 1] : TopoMeshEdge();
        const bool continuous = !e.isNull() && ((e.origin() == vs[iv - 1] && e.dest() == vs[iv]) ||
                                                (e.origin() == vs[iv] && e.dest() == vs[iv - 1]));
        if (!continuous) {
            msc->setFaultPoints(vs[iv], vs[iv - 1]);
            if (!e.isNull()) {
                msc->debugPoints.push_back(e.origin().point());
                msc->debugPoints.push_back(e.dest().point());
            }
            throw RETOPO_ERROR()->logInfo("edges are not continuous");
        }
        const char* fault = nullptr;
        if (!msc->getVertexArc(vs[iv])) fault = "msc->getVertexArc( vertices[iv] ) == NULL";
        else if (!(msc->isSaddleDeepest(vs[iv]) || msc->isRegular(vs[iv])))
            fault = "!( msc->isSaddleDeepest( vertices[iv]) || msc->isRegular( vertices[iv] ) )";
        else if (msc->getVertexNode(vs[iv])) fault = "msc->getVertexNode( vertices[iv] ) != NULL";
        else if (getVertexStar(vs[iv])) fault = "getVertexStar( vertices[iv] ) != NULL";
        if (fault) {
            msc->setFaultPoint(vs[iv]);
            appendArcPoints(msc, arc);
            throw RETOPO_ERROR()->logInfo("%s", fault);
        }
    }
}

void CheckArcs(MSCImp* msc)
{
    for (MSCArc* a : msc->arcs()) CheckArc(msc, a);
}

void CheckNode(MSCImp* msc, MSCNode* node)
{
    if (static_cast<int>(node->arcs().size()) != msc->getVertexArcs(node->vertex()).size()) {
        msc->setFaultPoint(node->vertex());
        throw RETOPO_ERROR()->logInfo("node->arcs().size() != msc->getVertexArcs( node->vertex() ).size()");
    }
    for (MSCArc* a : node->arcs()) {
        if (a->node(0) == node || a->node(1) == node) continue;
        msc->setFaultPoints(node->vertex(), a->node(0) ? a->node(0)->vertex() : TopoMeshVertex());
        if (a->node(1)) msc->debugPoints.push_back(a->node(1)->vertex().point());
        throw RETOPO_ERROR()->logInfo("!( (*itaa)->node( 0 ) == node || ( *itaa)->node( 1 ) == node )");
    }
}

void CheckNodes(MSCImp* msc)
{
    for (MSCNode* n : msc->nodes()) CheckNode(msc, n);
}

void CheckJunction(MSCImp* msc, MSCNode* node)
{
    size_t out = 0;
    std::set<int> types;
    for (MSCArc* a : node->arcs()) {
        if (a->node(0) == node) ++out;
        types.insert(a->type());
    }
    if (out != 1) {
        msc->setFaultPoint(node->vertex());
        throw RETOPO_ERROR()->logInfo("outArcs.size() != 1");
    }
    if (types.size() != 1) {
        msc->setFaultPoint(node->vertex());
        throw RETOPO_ERROR()->logInfo("arcTypes.size() != 1");
    }
}

void CheckJunctions(MSCImp* msc)
{
    for (MSCNode* n : msc->nodes())
        if (n->type() == MSCNode::eJunction) CheckJunction(msc, n);
}

void CheckSaddleArcs(MSCImp* msc, MSCNode* node)
{
    if (node->vertex().onBoundary()) return;
    int interior = 0, up = 0, down = 0;
    for (MSCArc* a : node->arcs()) {
        if (a->interiorBoundary) ++interior;
        const bool asc = a->type() == MSCArc::eAscending;
        if (asc) ++up;
        else ++down;
        if (a->vertices().size() < 2 || !msc->isSaddleDeepestType(a->vertices()[1], asc)) {
            msc->setFaultPoints(node->vertex(), a->vertices().size() > 1 ? a->vertices()[1] : TopoMeshVertex());
            throw RETOPO_ERROR()->logInfo("!msc->isSaddleDeepestType( (*it)->vertices()[1], (*it)->type() == MSCArc::eAscending )");
        }
    }
    if (!interior && up != 2) {
        msc->setFaultPoint(node->vertex());
        throw RETOPO_ERROR()->logInfo("ascendingArcCount != 2");
    }
    Star* star = getVertexStar(node->vertex());
    int withArc = 0;
    if (star)
        for (Star::Wedge& w : star->wedges)
            if (msc->getVertexArc(w.deepest())) ++withArc;
    if (withArc != up + down) {
        msc->setFaultPoint(node->vertex());
        throw RETOPO_ERROR()->logInfo("ascendingArcCount != 2");
    }
}

void CheckSaddleArcs(MSCImp* msc)
{
    for (MSCNode* n : msc->nodes())
        if (n->type() == MSCNode::eSaddle) CheckSaddleArcs(msc, n);
}

bool CheckSaddle(Star* star)
{
    kx::vector<TopoMeshVertex> ring;
    kx::vector<TopoMeshEdge> spokes;
    getOneRing(star->vertex, ring, spokes);
    const int m = static_cast<int>(star->wedges.size());
    kx::vector<int> pos(m);
    for (int i = 0; i < m; ++i) pos[i] = positionOf(ring, star->wedges[i].deepest());
    for (int i = 0; i < m; ++i) {
        const int p = pos[(i - 1 + m) % m], e = pos[i], q = pos[(i + 1) % m];
        if (m > 1 && (e == p || e == q)) {
            if (MSCImp* msc = MSCImp::s_pThis) {
                msc->setFaultPoint(star->vertex);
                for (int j = 0; j < m && j < 4; ++j) msc->debugPoints.push_back(star->wedges[j].deepest().point());
            }
            throw RETOPO_ERROR()->logInfo("!(minus_prev != 0 && minus_next != 0 )");
        }
        const bool cyclic = (p < e && e < q) || (e < q && q < p) || (q < p && p < e);
        if (m > 2 && !cyclic) return false;
    }
    if (m == 4) {
        const Star::Wedge* w = star->wedges.data();
        if (w[0].ascending != w[2].ascending || w[1].ascending != w[3].ascending || w[0].ascending == w[1].ascending)
            return false;
    }
    return true;
}

void CheckSaddles(MSCImp* msc)
{
    for (TopoMeshVertex v = msc->getMesh()->firstVertex(); !v.isNull(); v = v.next()) {
        if (!msc->isSaddle(v)) continue;
        Star* star = getVertexStar(v);
        if (!star || star->wedges.size() != 4) continue;
        if (!CheckSaddle(star)) {
            msc->setFaultPoint(v);
            throw RETOPO_ERROR()->logInfo("!CheckSaddle( pS )");
        }
    }
}

void CheckFaceCells(MSCImp* msc)
{
    for (TopoMeshFace f = msc->getMesh()->firstFace(); !f.isNull(); f = f.next()) {
        if (msc->getFaceCell(f)) continue;
        TopoMeshEdge e = f.edge();
        do {
            msc->debugPoints.push_back(e.origin().point());
            e = e.nextInFace();
        } while (e != f.edge());
        throw RETOPO_ERROR()->logInfo("msc->getFaceCell( face ) == NULL ");
    }
}

void CheckEdgeArcUnique(MSCImp* msc)
{
    for (TopoMeshEdge e = msc->getMesh()->firstEdge(); !e.isNull(); e = e.next()) {
        if (msc->getEdgeArcs(e).size() > 1) {
            msc->setFaultPoints(e.origin(), e.dest());
            throw RETOPO_ERROR()->logInfo("msc->getEdgeArcs( e ).size() > 1");
        }
    }
}

void CheckMSC(MSCImp* msc)
{
    std::set<MSCNode*> cellNodes;
    std::set<MSCArc*> cellArcs;
    for (MSCCell* c : msc->cells()) {
        if (!c) continue;
        for (MSCNode* n : c->nodes())
            if (n) cellNodes.insert(n);
        for (MSCArc* a : c->arcs)
            if (a) cellArcs.insert(a);
    }
    msc->debugPoints.clear();
    for (TopoMeshFace f = msc->getMesh()->firstFace(); !f.isNull(); f = f.next()) {
        if (msc->getFaceCell(f)) continue;
        double c[3] = {0, 0, 0};
        int k = 0;
        TopoMeshEdge e = f.edge();
        do {
            const kxLinear::Point& p = e.origin().point();
            c[0] += p.x;
            c[1] += p.y;
            c[2] += p.z;
            ++k;
            e = e.nextInFace();
        } while (e != f.edge());
        msc->debugPoints.push_back(kxLinear::Point(c[0] / k, c[1] / k, c[2] / k));
    }
    if (cellNodes.size() != msc->nodes().size()) {
        for (MSCNode* n : msc->nodes()) {
            if (cellNodes.count(n)) continue;
            TopoMeshVertex v = n->vertex();
            msc->setFaultPoint(v);
            throw RETOPO_ERROR()->logInfo("j != msc->nodes().size()!%d, %d\n", getVertexIndex(v), n->type());
        }
        throw RETOPO_ERROR()->logInfo("j != msc->nodes().size()!%d, %d\n", -1, 0);
    }
    if (cellArcs.size() != msc->arcs().size()) {
        for (MSCArc* a : msc->arcs()) {
            if (cellArcs.count(a)) continue;
            appendArcPoints(msc, a);
            msc->setFaultPoints(a->node(0) ? a->node(0)->vertex() : TopoMeshVertex(),
                                a->node(1) ? a->node(1)->vertex() : TopoMeshVertex());
        }
        throw RETOPO_ERROR()->logInfo("l != msc->arcs().size()");
    }
    for (MSCCell* c : msc->cells()) {
        if (!c) continue;
        for (int k = 0; k < c->arcs.size() && k < c->neighborCells.size(); ++k) {
            MSCCell* nb = c->neighborCells[k];
            if (nb && std::find(nb->arcs.begin(), nb->arcs.end(), c->arcs[k]) == nb->arcs.end())
                throw RETOPO_ERROR()->logInfo("this arc is not in cell's four arcs");
        }
    }
    for (MSCNode* n : msc->nodes()) {
        if (n->type() != MSCNode::eSaddle) continue;
        Star* star = getVertexStar(n->vertex());
        if (!star) throw RETOPO_ERROR()->logInfo("!pS!\n");
        if (static_cast<int>(n->arcs().size()) == star->wedges.size()) continue;
        bool interior = false;
        for (MSCArc* a : n->arcs()) interior = interior || a->interiorBoundary;
        if (!interior) {
            msc->setFaultPoint(n->vertex());
            throw RETOPO_ERROR()->logInfo("!hasInteriorBoundaryArc!node arcs %d, pS->wedges size %d\n",
                                          static_cast<int>(n->arcs().size()), static_cast<int>(star->wedges.size()));
        }
    }
}

void CheckCell(MSCImp*, MSCCell* cell)
{
    std::set<MSCNode*> corners(cell->nodes().begin(), cell->nodes().end());
    (void)corners;
}

void CheckCells(MSCImp* msc)
{
    for (MSCCell* c : msc->cells())
        if (c) CheckCell(msc, c);
}

namespace {
// Indices handed out must be unique and below the counter.
template <typename Handle>
void checkIndices(MSCImp* msc, Handle first, int (*index)(Handle), unsigned count, const char* what, bool perUndirected)
{
    std::set<int> seen;
    for (Handle h = first; !h.isNull(); h = h.next()) {
        const int i = index(h);
        if (i < 0 || static_cast<unsigned>(i) >= count) throw RETOPO_ERROR()->logInfo("%s index %d is invalid", what, i);
        if (!seen.insert(i).second && !perUndirected) throw RETOPO_ERROR()->logInfo("%s index %d is not unique", what, i);
    }
    (void)msc;
}
int vertexIndexOf(TopoMeshVertex v) { return getVertexIndex(v); }
int edgeIndexOf(TopoMeshEdge e) { return getEdgeIndex(e); }
int faceIndexOf(TopoMeshFace f) { return getFaceIndex(f); }
} // namespace

void CheckVertexUnique(MSCImp* msc)
{
    checkIndices<TopoMeshVertex>(msc, msc->getMesh()->firstVertex(), vertexIndexOf, msc->vertexIndexCount(), "vertex", false);
}

void CheckFaceUnique(MSCImp* msc)
{
    checkIndices<TopoMeshFace>(msc, msc->getMesh()->firstFace(), faceIndexOf, msc->faceIndexCount(), "face", false);
}

void CheckEdgeUnique(MSCImp* msc)
{
    checkIndices<TopoMeshEdge>(msc, msc->getMesh()->firstEdge(), edgeIndexOf, msc->edgeIndexCount(), "edge", true);
    // The two halves of an edge share one index; no other edge has it.
    std::map<int, TopoMeshEdge> owner;
    for (TopoMeshEdge e = msc->getMesh()->firstEdge(); !e.isNull(); e = e.next()) {
        auto it = owner.find(getEdgeIndex(e));
        if (it == owner.end()) owner[getEdgeIndex(e)] = e;
        else if (it->second != e.twin()) throw RETOPO_ERROR()->logInfo("edge index %d is not unique", getEdgeIndex(e));
    }
}

void CheckVertexID(MSCImp* msc) { CheckVertexUnique(msc); }
void CheckEdgeID(MSCImp* msc) { CheckEdgeUnique(msc); }
void CheckFaceID(MSCImp* msc) { CheckFaceUnique(msc); }

void CheckVertexOrigin(MSCImp* msc)
{
    if (!isVertexOriginInfoEnabled()) return;
    for (TopoMeshVertex v = msc->getMesh()->firstVertex(); !v.isNull(); v = v.next()) {
        if (!hasVertexOrigin(v)) {
            msc->setFaultPoint(v);
            throw RETOPO_ERROR()->logInfo(v, "vertex has no origin");
        }
    }
}

void CheckConvexCombination(TopoMeshVertex) {}

namespace {
// Keeps the first occurrence of each element in order; true when nothing repeated.
template <typename Container>
bool keepFirstOccurrences(Container& items)
{
    const size_t before = items.size();
    std::set<typename Container::value_type> seen;
    Container out;
    for (auto& x : items)
        if (seen.insert(x).second) out.push_back(x);
    items.swap(out);
    return static_cast<size_t>(items.size()) >= before;
}
} // namespace

bool CheckUnique(kx::vector<TopoMeshVertex>& vertices) { return keepFirstOccurrences(vertices); }
bool CheckUnique(std::list<TopoMeshFace>& faces) { return keepFirstOccurrences(faces); }


// ---------------------------------------------------------------------------
// reverting a region tessellation

const double eps_colinear = 0.001;

namespace {
// The last arc of an edge or vertex table entry, none when the table has no entry.
MSCArc* lastEdgeArc(MSCImp* msc, TopoMeshEdge e)
{
    if (!msc || e.isNull()) return nullptr;
    const int i = getEdgeIndex(e);
    if (i < 0 || static_cast<size_t>(i) >= msc->edgeTableSize()) return nullptr;
    kx::vector<MSCArc*>& a = msc->getEdgeArcs(e);
    return a.empty() ? nullptr : a.back();
}

bool edgeCarriesArc(MSCImp* msc, TopoMeshEdge e)
{
    return lastEdgeArc(msc, e) || lastEdgeArc(msc->quasiDualImp(), e);
}

bool vertexCarriesArc(MSCImp* msc, TopoMeshVertex v)
{
    for (MSCImp* m : {msc, msc->quasiDualImp()}) {
        if (!m) continue;
        const int i = getVertexIndex(v);
        if (i < 0 || static_cast<size_t>(i) >= m->vertexTableSize()) continue;
        if (m->getVertexArc(v)) return true;
    }
    return false;
}

bool featureOrOpen(TopoMeshEdge e) { return e.twin().isNull() || getEdgeFeatureMark(e) > 1; }

const VertexOriginList* originList(TopoMeshVertex v)
{
    if (!hasVertexOrigin(v)) return nullptr;
    return static_cast<const VertexOriginList*>(getVertexOrigin(v));
}

bool sourcePoint(TopoMeshVertex v, kxLinear::Point& p)
{
    const VertexOriginList* l = originList(v);
    if (!l) return false;
    p = kxLinear::Point(l->front().x, l->front().y, l->front().z);
    return true;
}

bool unitOf(const kxLinear::Vector& v, kxLinear::Vector& out)
{
    if (v.length() < 1e-6) return false;
    out = v * (1.0 / v.length());
    return true;
}

// Fan triangle (u, s, t) turned into (w, s, t): false when it would fold or squeeze.
bool fanPairPasses(const kxLinear::Point& u, const kxLinear::Point& w, const kxLinear::Point& s, const kxLinear::Point& t,
                   double& score)
{
    kxLinear::Vector a, b, c, d, n1, n2;
    if (!unitOf(s - u, a) || !unitOf(t - u, b) || !unitOf(kxLinear::cross(a, b), n1)) return false;
    if (!unitOf(s - w, c) || !unitOf(t - w, d)) return false;
    const double cosine = c * d;
    if (std::fabs(cosine - 1) < 0.0038) return false;
    score = std::max(score, cosine);
    if (!unitOf(kxLinear::cross(c, d), n2)) return false;
    return n1 * n2 >= eps_colinear;
}

bool foldPasses(const kxLinear::Point& w, const kxLinear::Point& q, const kxLinear::Point& p, const kxLinear::Point& r)
{
    kxLinear::Vector a, b, c, n1, n2;
    if (!unitOf(p - w, a) || !unitOf(r - w, b) || !unitOf(q - w, c)) return false;
    if (!unitOf(kxLinear::cross(a, b), n1) || !unitOf(kxLinear::cross(c, a), n2)) return false;
    return n1 * n2 >= -0.8;
}

// Vertices by index, the most recently created on top.
struct NewestFirst {
    bool operator()(TopoMeshVertex a, TopoMeshVertex b) const { return getVertexIndex(a) < getVertexIndex(b); }
};

void moveEdgeArcs(MSCImp* msc, TopoMeshEdge from, TopoMeshEdge to)
{
    if (from.isNull() || to.isNull()) return;
    const int i = getEdgeIndex(from);
    if (i < 0 || static_cast<size_t>(i) >= msc->edgeTableSize()) throw RETOPO_ERROR()->logInfo("edgeIndex is invalid");
    kx::vector<MSCArc*> arcs = msc->getEdgeArcs(from);
    if (arcs.empty() || !arcs.back()) return;
    for (MSCArc* a : arcs) {
        msc->setEdgeArcUnique(to, a);
        if (!to.twin().isNull()) msc->setEdgeArcUnique(to.twin(), a);
    }
    for (MSCArc* a : arcs) {
        if (!a) continue;
        auto it = std::find(a->edges().begin(), a->edges().end(), from);
        if (it != a->edges().end()) *it = to;
    }
}
} // namespace

bool HasSameFaceOfVertexOrigin(TopoMeshVertex a, TopoMeshVertex b)
{
    const VertexOriginList* la = originList(a);
    const VertexOriginList* lb = originList(b);
    if (!la || !lb) return false;
    for (const VertexOrigin& ra : *la)
        for (const VertexOrigin& rb : *lb)
            if (ra.face == rb.face) return true;
    return false;
}

TopoMeshEdge FindCollapseEdge(MSCImp* msc, TopoMeshVertex u)
{
    kx::vector<TopoMeshVertex> R;
    kx::vector<TopoMeshEdge> E;
    getOneRing(u, R, E);
    const int n = R.size();
    if (n == 2 || n < 3) return TopoMeshEdge();
    for (int j = 0; j < n; ++j) {
        if (edgeCarriesArc(msc, E[j])) return TopoMeshEdge();
        if (Star* star = getVertexStar(R[j]))
            for (const Star::Wedge& w : star->wedges)
                if (w.deepest() == u) return TopoMeshEdge();
    }
    std::set<TopoMeshVertex> ringOfU(R.begin(), R.end());
    double best = FLT_MAX;
    TopoMeshEdge result;
    for (int j = 0; j < n; ++j) {
        TopoMeshEdge e = E[j];
        TopoMeshVertex w = R[j];
        if (e.origin() != u || e.twin().isNull()) continue;
        TopoMeshVertex c = e.prevInFace().origin(), c2 = e.twin().prevInFace().origin();
        const int vw = w.valence();
        if (vw == 2 || vw == 3 || c.valence() < 4 || c2.valence() < 4 || n + vw < 7) continue;
        if (e.nextInFace().twin().isNull() || e.prevInFace().twin().isNull() || e.twin().nextInFace().twin().isNull() ||
            e.twin().prevInFace().twin().isNull())
            continue;
        kx::vector<TopoMeshVertex> W;
        kx::vector<TopoMeshEdge> WE;
        getOneRing(w, W, WE);
        bool shared = false;
        for (TopoMeshVertex x : W)
            if (x != u && x != c && x != c2 && ringOfU.count(x)) shared = true;
        if (shared) continue;
        if (featureOrOpen(e.prevInFace()) || featureOrOpen(e.twin().nextInFace())) continue;
        // fan test over the triangles around u that do not hold w
        double score = -FLT_MAX;
        bool ok = true;
        kxLinear::Point su, sw;
        const bool sources = sourcePoint(u, su) && sourcePoint(w, sw);
        for (int d = j + 1; ok && R[(d + 1) % n] != w; ++d) {
            TopoMeshVertex s = R[d % n], t = R[(d + 1) % n];
            kxLinear::Point ss, st;
            ok = HasSameFaceOfVertexOrigin(s, w) && sources && sourcePoint(s, ss) && sourcePoint(t, st) &&
                 fanPairPasses(u.point(), w.point(), s.point(), t.point(), score) && fanPairPasses(su, sw, ss, st, score);
        }
        if (!ok) continue;
        // fold test over w's ring after the collapse
        const int k = RingPosition(W, u);
        if (k < 0) continue;
        kx::vector<TopoMeshVertex> P;
        const int m = W.size();
        for (int i = 2; i <= m - 2; ++i) P.push_back(W[(k + i) % m]);
        for (int i = 1; i <= n - 1; ++i) P.push_back(R[(j + i) % n]);
        const int np = P.size();
        for (int i = 0; ok && i < np; ++i) {
            TopoMeshVertex q = P[(i + np - 1) % np], p = P[i], r = P[(i + 1) % np];
            kxLinear::Point sq, sp, sr;
            ok = foldPasses(w.point(), q.point(), p.point(), r.point()) && sourcePoint(q, sq) && sourcePoint(p, sp) &&
                 sourcePoint(r, sr) && foldPasses(sw, sq, sp, sr);
        }
        if (!ok) continue;
        if (score < best) {
            best = score;
            result = e;
        }
    }
    return result;
}

void UpdateMSC(MSCImp* msc, TopoMeshEdge e)
{
    for (MSCImp* m : {msc, msc->quasiDualImp()}) {
        if (!m) continue;
        moveEdgeArcs(m, e.nextInFace(), e.prevInFace().twin());
        if (!e.twin().isNull()) moveEdgeArcs(m, e.twin().prevInFace(), e.twin().nextInFace().twin());
    }
}

void RevertTesselateRegion(MSCImp* msc, kx::vector<TopoMeshVertex>& V1, kx::vector<TopoMeshEdge>& E1,
                           kx::vector<TopoMeshFace>& F1, kx::vector<TopoMeshVertex>& V2, kx::vector<TopoMeshEdge>& E2,
                           kx::vector<TopoMeshFace>& F2)
{
    for (TopoMeshVertex& v : V1) setVertexID(v, 1);
    std::priority_queue<TopoMeshVertex, std::vector<TopoMeshVertex>, NewestFirst> heap;
    for (TopoMeshVertex& v : V2)
        if (getVertexID(v) != 1) heap.push(v);
    // Records the collapses free; the lists drop their handles once all collapses are done, so
    // each collapse costs the same whatever the size of the region.
    std::unordered_set<const kxGeom::VertexRec*> deadVertices;
    std::unordered_set<const kxGeom::EdgeRec*> deadEdges;
    std::unordered_set<const kxGeom::FaceRec*> deadFaces;
    kxGeom::TopoMesh* mesh = msc->getMesh();
    while (!heap.empty()) {
        TopoMeshVertex u = heap.top();
        heap.pop();
        if (u.onBoundary() || vertexCarriesArc(msc, u)) continue;
        TopoMeshEdge e = FindCollapseEdge(msc, u);
        if (e.isNull()) continue;
        TopoMeshEdge t = e.twin();
        for (TopoMeshEdge h0 : {e, t}) {
            TopoMeshEdge h = h0;
            do {
                deadEdges.insert(h.rec());
                h = h.nextInFace();
            } while (h != h0);
            deadFaces.insert(h0.face().rec());
            setFaceFixRegion(h0.face(), nullptr);
        }
        UpdateMSC(msc, e);
        TopoMeshEdge uc = e.prevInFace().twin(), c2u = t.nextInFace().twin();
        const bool markUC = featureOrOpen(e.nextInFace()), markC2U = featureOrOpen(t.prevInFace());
        delete static_cast<VertexOriginList*>(getVertexOrigin(u));
        setVertexOrigin(u, nullptr);
        deadVertices.insert(u.rec());
        if (!mesh->collapseEdge(e)) throw RETOPO_ERROR()->logInfo("Edge collapse failed!\n");
        if (markUC) setEdgeFeatureMark(uc, 2);
        if (markC2U) setEdgeFeatureMark(c2u, 2);
    }
    for (TopoMeshVertex& v : V1) setVertexID(v, -1);
    auto gone = [](const auto& dead) { return [&dead](const auto& x) { return dead.count(x.rec()) != 0; }; };
    F1.erase(std::remove_if(F1.begin(), F1.end(), gone(deadFaces)), F1.end());
    E1.erase(std::remove_if(E1.begin(), E1.end(), gone(deadEdges)), E1.end());
    V2.erase(std::remove_if(V2.begin(), V2.end(), gone(deadVertices)), V2.end());
    for (TopoMeshFace& f : F1) setFaceID(f, -1);
    F2.erase(std::remove_if(F2.begin(), F2.end(), gone(deadFaces)), F2.end());
    E2.erase(std::remove_if(E2.begin(), E2.end(), gone(deadEdges)), E2.end());
}

} // namespace Retopo
