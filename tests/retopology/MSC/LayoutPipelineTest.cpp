#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "MSCFixtures.h"
#include "TestMeshes.h"
#include "retopology/include/Interface.h"
#include "retopology/include/MSC/MSCBuildMSCTopology.h"
#include "retopology/include/MSC/MSCImp.h"
#include "retopology/include/MSC/MSCPersistenceSimplification.h"
#include "retopology/include/MSC/MSCQuasiDualMSC.h"
#include "retopology/include/MSC/MSCRefine.h"
#include "retopology/include/Parameters.h"
#include "retopology/include/ProcessMSC.h"
#include "retopology/include/State.h"
#include "retopology/include/UtilMetadata.h"
#include "retopology/include/UtilTime.h"
#include "retopology/include/UtilTopoMeshIterator.h"

using namespace Retopo;
using kxGeom::TopoMeshFace;
using kxGeom::TopoMeshVertex;

namespace {

struct LayoutSurface {
    const char* name;
    testmesh::Mesh mesh;
    int chi;
    bool closed;
};

LayoutSurface layoutSurface(int i)
{
    switch (i) {
    case 0: return {"icosphere", testmesh::icosphere(4), 2, true};
    case 1: return {"torus", testmesh::torus(1.0, 0.4, 80, 32), 0, true};
    case 2: return {"cylinder", testmesh::cylinder(1.0, 2.0, 64, 48), 0, false};
    default: return {"noisy", testmesh::noisyBumpySphere(4), 2, true};
    }
}

// A run stopped after the complex is traced (phase 36), at the generated size.
struct TracedRun {
    Interface itf;
    State* st = nullptr;
    MSCImp* msc = nullptr;
    explicit TracedRun(const LayoutSurface& s)
    {
        registerLayoutStages();
        testmesh::loadInto(s.mesh, itf);
        Parameters p;
        p.fTargetFaceCount = 100;
        p.bTessellate = false;
        itf.setParameters(p);
        EXPECT_TRUE(itf.process(36)) << s.name;
        st = itf.state();
        msc = static_cast<MSCImp*>(st->m_pMSC);
    }
};

template <class F>
void expectNoError(F f, const char* what)
{
    try {
        f();
    } catch (RetopoError* e) {
        ADD_FAILURE() << what << ": " << e->message();
        delete e;
    }
}

int meshChi(kxGeom::TopoMesh* m)
{
    int e2 = 0;
    for (auto e = m->firstEdge(); !e.isNull(); e = e.next()) e2 += e.twin().isNull() ? 2 : 1;
    return m->numVertices() - e2 / 2 + m->numFaces();
}

bool joins(MSCArc* a, MSCNode* p, MSCNode* q)
{
    return (a->node(0) == p && a->node(1) == q) || (a->node(0) == q && a->node(1) == p);
}

// Ring rule of a cell: arc i runs between node i-1 and node i.
void expectRing(MSCCell* c, const char* name)
{
    const int n = c->nodes().size();
    ASSERT_EQ(c->arcs.size(), n) << name;
    for (int i = 0; i < n; ++i) EXPECT_TRUE(joins(c->arcs[i], c->nodes()[(i + n - 1) % n], c->nodes()[i])) << name << " cell " << c->index;
}

class LayoutStages : public ::testing::TestWithParam<int> {};

TEST_P(LayoutStages, CellsQuasiDualAndRawResult)
{
    LayoutSurface s = layoutSurface(GetParam());
    TracedRun run(s);
    ASSERT_NE(run.msc, nullptr);
    MSCImp* msc = run.msc;
    kxGeom::TopoMesh* mesh = run.st->m_pMesh;
    for (auto v = mesh->firstVertex(); !v.isNull(); v = v.next()) setVertexID(v, 7); // overwritten by the flood
    expectNoError([&] { BuildMSCTopology(msc); }, "cell topology");

    // ---- primal cells ----
    ASSERT_GT(msc->cells().size(), 0);
    for (MSCNode* n : msc->nodes()) EXPECT_NE(n->type(), MSCNode::eJunction) << s.name;
    for (MSCNode* n : msc->nodes()) EXPECT_FALSE(n->arcs().empty());
    std::map<MSCCell*, int> faceCount;
    for (TopoMeshFace f = mesh->firstFace(); !f.isNull(); f = f.next()) {
        MSCCell* c = msc->getFaceCell(f);
        ASSERT_NE(c, nullptr) << s.name;
        ++faceCount[c];
    }
    for (int i = 0; i < msc->cells().size(); ++i) {
        MSCCell* c = msc->cells()[i];
        EXPECT_EQ(c->index, static_cast<unsigned>(i));
        ASSERT_EQ(c->nodes().size(), 4) << s.name;
        expectRing(c, s.name);
        EXPECT_EQ(c->nodes()[0]->type(), MSCNode::eSaddle);
        EXPECT_EQ(c->nodes()[2]->type(), MSCNode::eSaddle);
        std::set<int> extrema = {c->nodes()[1]->type(), c->nodes()[3]->type()};
        EXPECT_EQ(extrema, (std::set<int>{MSCNode::eMaximum, MSCNode::eMinimum}));
        EXPECT_EQ(static_cast<int>(c->faces.size()), faceCount[c]);
        ASSERT_EQ(c->neighborCells.size(), 4);
        for (int k = 0; k < 4; ++k) {
            MSCArc* a = c->arcs[k];
            EXPECT_TRUE(a->cells[0] == c || a->cells[1] == c);
            EXPECT_EQ(c->neighborCells[k], a->cells[0] == c ? a->cells[1] : a->cells[0]);
        }
        for (MSCNode* n : c->nodes())
            EXPECT_NE(std::find(n->neighborCells.begin(), n->neighborCells.end(), c), n->neighborCells.end());
        for (TopoMeshVertex v : c->vertices) EXPECT_FALSE(msc->getVertexArc(v));
    }
    for (MSCArc* a : msc->arcs()) {
        ASSERT_NE(a->cells[0], nullptr);
        if (s.closed) {
            EXPECT_NE(a->cells[1], nullptr);
            EXPECT_NE(a->cells[0], a->cells[1]);
        } else if (!a->cells[1]) {
            EXPECT_TRUE(PathOnBoundary(a));
            EXPECT_FALSE(a->interiorBoundary);
        }
    }
    for (auto v = mesh->firstVertex(); !v.isNull(); v = v.next()) ASSERT_EQ(getVertexID(v), -1);

    // ---- quasi-dual complex ----
    const size_t primalCells = msc->cells().size();
    expectNoError([&] { msc->quasi_Dual_MSC(); }, "quasi-dual");
    MSCImp* dual = msc->quasiDualImp();
    ASSERT_NE(dual, nullptr);
    EXPECT_TRUE(msc->quasi_Dual_MSC()); // a second call builds nothing
    EXPECT_EQ(msc->quasiDualImp(), dual);
    int diagonals = 0, boundaryArcs = 0;
    for (MSCArc* a : dual->arcs()) {
        EXPECT_EQ(a->type(), MSCArc::eAscending);
        ASSERT_NE(a->node(1), nullptr);
        EXPECT_EQ(a->vertices().back(), a->node(1)->vertex());
        if (a->crossedCell) {
            ++diagonals;
            EXPECT_EQ(a->node(0)->type(), MSCNode::eMinimum);
            EXPECT_EQ(a->node(1)->type(), MSCNode::eMaximum);
        } else {
            ++boundaryArcs;
            EXPECT_TRUE(PathOnBoundary(a));
        }
    }
    if (s.closed) {
        EXPECT_EQ(boundaryArcs, 0);
        EXPECT_EQ(static_cast<size_t>(diagonals), primalCells); // one diagonal per primal cell
    } else {
        EXPECT_GT(boundaryArcs, 0);
    }
    for (MSCCell* c : dual->cells()) {
        ASSERT_EQ(c->nodes().size(), 4);
        expectRing(c, s.name);
        ASSERT_NE(c->centerNode, nullptr);
        EXPECT_EQ(c->centerNode->type(), MSCNode::eSaddle);
        EXPECT_GE(c->vertices.size(), 4); // small cells were refined
    }
    const int dualChi = static_cast<int>(dual->nodes().size()) - static_cast<int>(dual->arcs().size()) +
                        static_cast<int>(dual->cells().size());
    EXPECT_EQ(dualChi, s.chi) << s.name;
    EXPECT_EQ(meshChi(mesh), s.chi);

    // ---- raw quad result ----
    std::unique_ptr<MSCResult> r;
    expectNoError([&] { r.reset(new MSCResult(run.st, dual)); }, "raw result");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->statusCode(), 0);
    EXPECT_EQ(r->numNodes(), static_cast<int>(dual->nodes().size()));
    ASSERT_EQ(r->numCells(), static_cast<int>(dual->cells().size()));
    int reversedSides = 0, valenceSum = 0;
    std::set<std::pair<int, int>> directed;
    for (int c = 0; c < r->numCells(); ++c) {
        std::set<int> corners;
        for (int j = 0; j < 4; ++j) {
            const int n = r->cellCornerNodeIndex(c, j);
            ASSERT_GE(n, 0);
            ASSERT_LT(n, r->numNodes());
            corners.insert(n);
            const int size = r->cellSideSize(c, j);
            ASSERT_GE(size, 2);
            EXPECT_EQ(r->cellSideVertex(c, j, 0), r->cellCorner(c, j));
            EXPECT_EQ(r->cellSideVertex(c, j, size - 1), r->cellCorner(c, (j + 1) % 4));
            for (int k = 0; k + 1 < size; ++k)
                EXPECT_FALSE(getEdge(r->cellSideVertex(c, j, k), r->cellSideVertex(c, j, k + 1)).isNull());
            MSCArc* a = r->cells[c].sideArcs[j];
            ASSERT_NE(a, nullptr);
            if (a->vertices().front() != r->cellSideVertex(c, j, 0)) ++reversedSides;
            // the final mesh reverses the corners: its directed edges are (j+1 -> j)
            EXPECT_TRUE(directed.insert({r->cellCornerNodeIndex(c, (j + 1) % 4), r->cellCornerNodeIndex(c, j)}).second)
                << s.name << ": a directed edge twice";
        }
        EXPECT_EQ(corners.size(), 4u);
    }
    EXPECT_GT(reversedSides, 0); // arcs stored against their direction were turned
    for (int n = 0; n < r->numNodes(); ++n) {
        EXPECT_EQ(static_cast<int>(r->nodeUsage(n).size()), r->nodeValence(n));
        valenceSum += r->nodeValence(n);
    }
    EXPECT_EQ(valenceSum, 4 * r->numCells());
    EXPECT_FALSE(r->hasTShapes());
    for (MSCCell* c : dual->cells())
        for (TopoMeshVertex v : c->vertices) EXPECT_EQ(r->cellIndex(v), static_cast<int>(c->index));
    const int first = r->checksum();
    std::unique_ptr<MSCResult> again(new MSCResult(run.st, dual));
    EXPECT_EQ(again->checksum(), first);
    // V - E + F of the quad mesh written from the result
    std::set<std::pair<int, int>> undirected;
    for (auto& e : directed) undirected.insert({std::min(e.first, e.second), std::max(e.first, e.second)});
    EXPECT_EQ(r->numNodes() - static_cast<int>(undirected.size()) + r->numCells(), s.chi);
    if (s.closed) {
        EXPECT_EQ(undirected.size() * 2, directed.size());
    }

    // ---- subdivided copy ----
    std::unique_ptr<MSCResult> sub;
    expectNoError([&] { sub.reset(new MSCResult(r.get())); }, "subdivision");
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->statusCode(), 0);
    ASSERT_EQ(sub->numCells(), 4 * r->numCells());
    // nodes: the corners, one per side and one per cell
    EXPECT_EQ(sub->numNodes(), r->numNodes() + static_cast<int>(undirected.size()) + r->numCells());
    for (int i = 0; i < r->numCells(); ++i)
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(sub->cellCorner(4 * i + k, k), r->cellCorner(i, k));
            EXPECT_EQ(sub->cellCornerNodeIndex(4 * i + k, (k + 2) % 4), sub->cellCornerNodeIndex(4 * i, 2)); // the centre
            EXPECT_EQ(sub->cellSideSize(4 * i + k, (k + 1) % 4), 0); // inner sides
        }
    EXPECT_FALSE(sub->hasTShapes());
    std::set<std::pair<int, int>> subDirected;
    for (int c = 0; c < sub->numCells(); ++c)
        for (int j = 0; j < 4; ++j)
            EXPECT_TRUE(subDirected.insert({sub->cellCornerNodeIndex(c, j), sub->cellCornerNodeIndex(c, (j + 1) % 4)}).second);
    for (int e : sub->vertexCells) {
        EXPECT_GE(e, 0);
        EXPECT_LT(e, sub->numCells());
    }
}

INSTANTIATE_TEST_SUITE_P(Surfaces, LayoutStages, ::testing::Values(0, 1, 2, 3));

// Every face owned by one quasi-dual cell, every arc a chain of mesh edges between its nodes.
void expectDualConsistent(MSCImp* dual, kxGeom::TopoMesh* mesh, const char* when)
{
    std::map<MSCCell*, int> owned;
    for (TopoMeshFace f = mesh->firstFace(); !f.isNull(); f = f.next()) {
        MSCCell* c = dual->getFaceCell(f);
        ASSERT_NE(c, nullptr) << when;
        ++owned[c];
    }
    for (MSCCell* c : dual->cells()) EXPECT_EQ(static_cast<int>(c->faces.size()), owned[c]) << when;
    for (MSCArc* a : dual->arcs()) {
        const auto& vs = a->vertices();
        ASSERT_GE(vs.size(), 2) << when;
        ASSERT_EQ(a->edges().size() + 1, vs.size()) << when;
        ASSERT_TRUE(a->node(0) && a->node(1)) << when;
        EXPECT_EQ(vs.front(), a->node(0)->vertex()) << when;
        EXPECT_EQ(vs.back(), a->node(1)->vertex()) << when;
        for (int i = 0; i + 1 < static_cast<int>(vs.size()); ++i) {
            const kxGeom::TopoMeshEdge e = a->edges()[i];
            EXPECT_TRUE((e.origin() == vs[i] && e.dest() == vs[i + 1]) || (e.origin() == vs[i + 1] && e.dest() == vs[i]))
                << when;
            const auto& on = dual->getEdgeArcs(a->edges()[i]);
            EXPECT_NE(std::find(on.begin(), on.end(), a), on.end()) << when;
        }
    }
}

TEST(LayoutStages, QuasiDualArcUpdateAndSmoothing)
{
    TracedRun run(layoutSurface(0));
    MSCImp* msc = run.msc;
    ASSERT_NE(msc, nullptr);
    kxGeom::TopoMesh* mesh = run.st->m_pMesh;
    BuildMSCTopology(msc);
    msc->quasi_Dual_MSC();
    MSCImp* dual = msc->quasiDualImp();
    ASSERT_NE(dual, nullptr);
    expectDualConsistent(dual, mesh, "built");

    // The arc's own path given end to start: the arc keeps its direction and both cells their faces.
    MSCArc* arc = nullptr;
    for (MSCArc* a : dual->arcs())
        if (a->cells[0] && a->cells[1] && a->vertices().size() >= 4) arc = a;
    ASSERT_NE(arc, nullptr);
    const std::vector<TopoMeshVertex> before(arc->vertices().begin(), arc->vertices().end());
    const size_t faces0 = arc->cells[0]->faces.size(), faces1 = arc->cells[1]->faces.size();
    kx::vector<TopoMeshVertex> reversed(before.rbegin(), before.rend());
    bool ok = false;
    expectNoError([&] { ok = UpdateQuasiDualMSC(dual, arc, reversed); }, "update");
    EXPECT_TRUE(ok);
    EXPECT_EQ(std::vector<TopoMeshVertex>(arc->vertices().begin(), arc->vertices().end()), before);
    for (size_t i = 1; i + 1 < before.size(); ++i) {
        const auto& on = dual->getVertexArcs(before[i]);
        EXPECT_EQ(std::count(on.begin(), on.end(), arc), 1);
    }
    EXPECT_EQ(arc->cells[0]->faces.size(), faces0);
    EXPECT_EQ(arc->cells[1]->faces.size(), faces1);
    expectDualConsistent(dual, mesh, "updated");

    // A path that does not join the arc's ends is refused before anything changes.
    kx::vector<TopoMeshVertex> stray(before.begin(), before.end() - 1);
    try {
        UpdateQuasiDualMSC(dual, arc, stray);
        ADD_FAILURE() << "a path off the arc's ends was installed";
    } catch (RetopoError* e) {
        EXPECT_NE(std::string(e->message()).find("Optmize quasi dual msc error!"), std::string::npos);
        delete e;
    }
    EXPECT_EQ(std::vector<TopoMeshVertex>(arc->vertices().begin(), arc->vertices().end()), before);

    // Smoothing leaves a consistent complex with the same cells and arcs.
    const size_t arcs = dual->arcs().size(), cells = dual->cells().size();
    expectNoError([&] { OptimizeQuasiDualMSC(msc); }, "smoothing");
    EXPECT_EQ(dual->arcs().size(), arcs);
    EXPECT_EQ(dual->cells().size(), cells);
    expectDualConsistent(dual, mesh, "smoothed");
}

TEST(LayoutStages, ConstructionFailuresOfTheRawResult)
{
    TracedRun run(layoutSurface(0));
    MSCImp* msc = run.msc;
    ASSERT_NE(msc, nullptr);
    BuildMSCTopology(msc);
    msc->quasi_Dual_MSC();
    MSCImp* dual = msc->quasiDualImp();
    ASSERT_GE(dual->cells().size(), 3);

    // A cell without four nodes: status 2, later cells left default, nothing raised.
    MSCCell* c1 = dual->cells()[1];
    MSCNode* keptNode = c1->m_nodes.back();
    MSCArc* keptArc = c1->arcs.back();
    c1->m_nodes.pop_back();
    c1->arcs.pop_back();
    {
        MSCResult r(run.st, dual);
        EXPECT_EQ(r.statusCode(), 2);
        ASSERT_EQ(r.numCells(), static_cast<int>(dual->cells().size()));
        for (int j = 0; j < 4; ++j) EXPECT_EQ(r.cellCornerNodeIndex(2, j), 0);
        EXPECT_EQ(r.cellSideSize(2, 0), 0);
        MSCResult copy(&r); // a copy keeps the status and no content
        EXPECT_EQ(copy.statusCode(), 2);
        EXPECT_EQ(copy.numCells(), 0);
    }
    c1->m_nodes.push_back(keptNode);
    c1->arcs.push_back(keptArc);

    // A cell missing from the closed surface: a hole, status 3 with a log line, and no final mesh.
    {
        static std::string log;
        log.clear();
        RetopoLog::m_pLogCallback = [](const char* m) { log += m; };
        dual->cells().erase(dual->cells().begin() + 1);
        MSCResult* holed = new MSCResult(run.st, dual);
        dual->cells().insert(dual->cells().begin() + 1, c1);
        EXPECT_EQ(holed->statusCode(), 3);
        EXPECT_EQ(holed->openLoops(), 1);
        EXPECT_NE(log.find("The quad cells leave 1 holes in the surface"), std::string::npos) << log;
        QuadLayout* kept = run.st->m_pMSCResult;
        run.st->m_pMSCResult = holed;
        EXPECT_FALSE(run.st->createFinalMesh());
        EXPECT_TRUE(run.st->m_finalFaces.empty());
        run.st->m_pMSCResult = kept;
        delete holed;
        MSCResult whole(run.st, dual);
        EXPECT_EQ(whole.statusCode(), 0);
        EXPECT_EQ(whole.openLoops(), 0);
        RetopoLog::m_pLogCallback = nullptr;
    }

    // Nodes out of ring order: the arcs no longer join the corners.
    std::swap(c1->m_nodes[0], c1->m_nodes[1]);
    try {
        MSCResult r(run.st, dual);
        ADD_FAILURE() << "a cell out of ring order was accepted";
    } catch (RetopoError* e) {
        EXPECT_NE(std::string(e->message()).find("## Quasi-Dual MSC topo structure error!"), std::string::npos);
        delete e;
    }
    std::swap(c1->m_nodes[0], c1->m_nodes[1]);

    // A node that is not in the complex.
    MSCNode stranger(MSCNode::eMaximum, keptNode->vertex());
    c1->m_nodes[3] = &stranger;
    run.st->m_parameterizationFailed = false;
    try {
        MSCResult r(run.st, dual);
        ADD_FAILURE() << "a foreign node was accepted";
    } catch (RetopoError* e) {
        EXPECT_NE(std::string(e->message()).find("Incorrect MSC, reference to a non existing node"), std::string::npos);
        delete e;
    }
    EXPECT_TRUE(run.st->m_parameterizationFailed);
    c1->m_nodes[3] = keptNode;
}

// Simplification passes keep the complex consistent and its cells quads.
void expectCleanLayout(MSCImp* msc, const char* name)
{
    expectNoError([&] { CheckArcs(msc); CheckNodes(msc); }, "checks");
    expectNoError([&] { BuildMSCTopology(msc); }, "topology");
    for (MSCCell* c : msc->cells()) EXPECT_EQ(c->nodes().size(), 4) << name;
    expectNoError([&] { msc->quasi_Dual_MSC(); }, "quasi-dual");
    ASSERT_NE(msc->quasiDualImp(), nullptr);
    EXPECT_GT(msc->quasiDualImp()->cells().size(), 0);
    for (MSCCell* c : msc->quasiDualImp()->cells()) EXPECT_EQ(c->nodes().size(), 4) << name;
}

TEST(Simplification, PairValuesByKind)
{
    TracedRun run(layoutSurface(0));
    MSCImp* msc = run.msc;
    MSCArc* a = nullptr;
    for (MSCArc* x : msc->arcs())
        if (x->node(0) && x->node(0)->type() == MSCNode::eSaddle && x->node(1)) a = x;
    ASSERT_NE(a, nullptr);
    const float valence = static_cast<float>(a->node(1)->arcs().size());
    EXPECT_EQ(Pair(a, Pair::eWave).value, getVertexScalar(a->node(1)->vertex()));
    EXPECT_EQ(Pair(a, Pair::eValenceOne).value, valence == 1 ? 0.0f : 1.0f);
    EXPECT_EQ(Pair(a, Pair::eValenceTwo).value, valence == 2 ? 0.0f : 1.0f);
    for (int k = 3; k <= 9; ++k) EXPECT_EQ(Pair(a, static_cast<Pair::eType>(k)).value, valence) << k;
    EXPECT_EQ(Pair(nullptr, Pair::eSingular3355).value, 0.0f);
    Pair p(a, Pair::eBoundary);
    p.value = 5.95f;
    EXPECT_EQ(p.caseNumber(), 6);
    EXPECT_TRUE(IsMergeType(Pair::eBoundary));
    EXPECT_FALSE(IsMergeType(Pair::eValenceOne));
}

TEST(Simplification, ModesWithoutAPassOnlySetTheMarks)
{
    TracedRun run(layoutSurface(2));
    MSCImp* msc = run.msc;
    const size_t nodes = msc->nodes().size(), arcs = msc->arcs().size();
    for (int mode : {1, 3}) {
        PersistenceSimplification(msc, msc->stars(), mode, &run.st->m_parameters);
        EXPECT_EQ(msc->nodes().size(), nodes);
        EXPECT_EQ(msc->arcs().size(), arcs);
        for (auto v = run.st->m_pMesh->firstVertex(); !v.isNull(); v = v.next()) ASSERT_EQ(getVertexMark(v), v.onBoundary());
    }
}

TEST(Simplification, ValencePassesRemoveNodesAndKeepTheLayoutClean)
{
    for (int i : {0, 3}) {
        LayoutSurface s = layoutSurface(i);
        TracedRun run(s);
        MSCImp* msc = run.msc;
        const size_t before = msc->nodes().size();
        for (int k = 0; k < 3; ++k) {
            expectNoError([&] { PersistenceSimplification(msc, g_fSimplificationThreshold, msc->stars(), Pair::eValenceOne); }, "v1");
            expectNoError([&] { PersistenceSimplification(msc, g_fSimplificationThreshold, msc->stars(), Pair::eValenceTwo); }, "v2");
        }
        EXPECT_LT(msc->nodes().size(), before) << s.name;
        for (MSCNode* n : msc->nodes()) {
            if (n->type() != MSCNode::eSaddle) {
                EXPECT_NE(n->arcs().size(), 1u) << s.name;
            }
        }
        expectCleanLayout(msc, s.name);
    }
}

// The valence-two pass does not cancel an extremum on a feature crossing: the saddle's
// opposite extremum of the same kind goes instead, and the crossing keeps its node.
TEST(Simplification, ValenceTwoPassKeepsAnExtremumOnAFeatureCrossing)
{
    int tried = 0;
    for (int i : {0, 3}) {
        LayoutSurface s = layoutSurface(i);
        TracedRun run(s);
        MSCImp* msc = run.msc;
        // The pass takes its candidates in collection order: the first one is cancelled first.
        std::list<Pair> pairs;
        CollectPersistencePairs(msc, pairs, Pair::eValenceTwo);
        ASSERT_FALSE(pairs.empty()) << s.name;
        MSCArc* own = pairs.front().arc;
        MSCNode* saddle = own->node(0);
        MSCNode* X = own->node(1);
        ASSERT_EQ(saddle->arcs().size(), 4u) << s.name;
        SortSaddleArcs(saddle);
        const std::vector<MSCArc*> arcs(saddle->arcs().begin(), saddle->arcs().end());
        const size_t at = std::find(arcs.begin(), arcs.end(), own) - arcs.begin();
        MSCNode* Y = arcs[(at + 2) % 4]->node(1);
        ASSERT_TRUE(Y && Y != X && Y->type() == X->type() && Y->arcs().size() >= 3) << s.name;
        const TopoMeshVertex xv = X->vertex(), yv = Y->vertex();
        const MSCNode::Type type = X->type();
        // three feature edges make X's vertex a crossing of curves
        kx::vector<TopoMeshVertex> ring;
        kx::vector<kxGeom::TopoMeshEdge> spokes;
        getOneRing(xv, ring, spokes);
        for (int k = 0; k < 3; ++k) setEdgeFeatureMark(spokes[k], 2 + k);
        ASSERT_TRUE(IsFeatureCross(xv));
        ASSERT_FALSE(IsFeatureCross(yv));
        ++tried;

        expectNoError([&] { PersistenceSimplification(msc, g_fSimplificationThreshold, msc->stars(), Pair::eValenceTwo); }, "v2");
        MSCNode* kept = msc->getVertexNode(xv);
        ASSERT_NE(kept, nullptr) << s.name << ": the crossing lost its node";
        EXPECT_EQ(kept->type(), type) << s.name;
        EXPECT_GE(kept->arcs().size(), 3u) << s.name;
        EXPECT_EQ(msc->getVertexNode(yv), nullptr) << s.name << ": the stand-in was not cancelled";
        expectNoError([&] { CheckArcs(msc); CheckNodes(msc); }, "checks");
    }
    EXPECT_EQ(tried, 2);
}

TEST(Simplification, WavePassIsDecidedByTheFirstPairInValueOrder)
{
    TracedRun run(layoutSurface(0));
    MSCImp* msc = run.msc;
    auto count = [msc](MSCNode::Type t) {
        int k = 0;
        for (MSCNode* n : msc->nodes()) k += n->type() == t;
        return k;
    };
    const int minimaBefore = count(MSCNode::eMinimum), maximaBefore = count(MSCNode::eMaximum);
    const size_t arcsBefore = msc->arcs().size();
    // Deep minima head the list: the first pair ends the pass at once.
    expectNoError([&] { PersistenceSimplification(msc, msc->stars(), 0, &run.st->m_parameters); }, "wave");
    EXPECT_EQ(msc->arcs().size(), arcsBefore);
    // Lifted so that every minimum lies at or above zero, descending pairs come first
    // and are cancelled; the first ascending pair above 0.05 ends the pass.
    float lowest = 1e30f;
    for (MSCNode* n : msc->nodes())
        if (n->type() == MSCNode::eMinimum) lowest = std::min(lowest, getVertexScalar(n->vertex()));
    for (auto v = run.st->m_pMesh->firstVertex(); !v.isNull(); v = v.next()) setVertexScalar(v, getVertexScalar(v) - lowest);
    expectNoError([&] { PersistenceSimplification(msc, msc->stars(), 0, &run.st->m_parameters); }, "wave");
    EXPECT_LT(count(MSCNode::eMinimum), minimaBefore);
    EXPECT_EQ(count(MSCNode::eMaximum), maximaBefore);
    expectNoError([&] { CheckArcs(msc); CheckNodes(msc); }, "checks");
    for (MSCArc* a : msc->arcs()) EXPECT_NE(a->node(1), nullptr);
    for (MSCNode* n : msc->nodes()) EXPECT_FALSE(n->arcs().empty());
}

TEST(Simplification, ConcaveQuadrilateralTable)
{
    msctest::Fan fan(8, false); // normal +z at the centre, ring counter-clockwise
    struct Row {
        int b, d;
        bool expected;
    } rows[] = {{1, 0, true}, {0, 1, false}, {2, 0, true}, {4, 0, false} /* opposite: 180 degrees */, {0, 0, false}};
    for (const Row& r : rows) {
        Quadrilateral q(fan.centre, fan.ring[r.b], fan.ring[2], fan.ring[r.d], nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(q.isConcaveOrComplex(), r.expected) << r.b << " " << r.d;
    }
    Quadrilateral degenerate(fan.centre, fan.centre, fan.ring[2], fan.ring[1], nullptr, nullptr, nullptr, nullptr);
    EXPECT_FALSE(degenerate.isConcaveOrComplex());
}

} // namespace
