#include <gtest/gtest.h>

#include <list>
#include <map>
#include <random>
#include <set>

#include "MSCFixtures.h"
#include "retopology/include/MSC/MSCFixMissingPaths.h"
#include "retopology/include/MSC/MSCRefine.h"
#include "retopology/include/UtilRetopo.h"
#include "retopology/include/UtilTime.h"

using namespace Retopo;
using kxGeom::TopoMeshEdge;
using kxGeom::TopoMeshFace;
using kxGeom::TopoMeshVertex;
using kxLinear::Point;
using msctest::Grid;

namespace {

// Every vertex lies on source face 0 at its own position.
struct Origins {
    kxGeom::TopoMesh& mesh;
    explicit Origins(kxGeom::TopoMesh& m) : mesh(m)
    {
        for (TopoMeshVertex v = mesh.firstVertex(); !v.isNull(); v = v.next()) {
            auto* list = new VertexOriginList(1);
            (*list)[0].x = v.point().x;
            (*list)[0].y = v.point().y;
            (*list)[0].z = v.point().z;
            setVertexOrigin(v, list);
        }
    }
    ~Origins()
    {
        for (TopoMeshVertex v = mesh.firstVertex(); !v.isNull(); v = v.next()) {
            if (v.data(10).kind() != kxGeom::BlindData::Pointer) continue;
            delete static_cast<VertexOriginList*>(getVertexOrigin(v));
            setVertexOrigin(v, nullptr);
        }
    }
};

void expectSound(MSCImp* msc) { msctest::expectChecksPass(msc, CheckArcs, CheckNodes, CheckVertexID, CheckEdgeID, CheckFaceID); }

std::set<const kxGeom::VertexRec*> liveVertices(kxGeom::TopoMesh& mesh)
{
    std::set<const kxGeom::VertexRec*> s;
    for (TopoMeshVertex v = mesh.firstVertex(); !v.isNull(); v = v.next()) s.insert(v.rec());
    return s;
}

// ---------------------------------------------------------------------------
// reverting a region tessellation

enum class ArcCase { None, ThroughNewVertex, FeatureEdge };

TEST(MSCRevert, TessellationIsUndoneWhereNoArcNeedsIt)
{
    const struct {
        const char* name;
        ArcCase arc;
    } cases[] = {{"no arc", ArcCase::None}, {"arc through a new vertex", ArcCase::ThroughNewVertex},
                 {"feature edge beside the region", ArcCase::FeatureEdge}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Grid g(4);
        Origins origins(g.mesh);
        auto msc = msctest::complexOn(g.mesh);
        const int vertices = g.mesh.numVertices(), faces = g.mesh.numFaces();
        TopoMeshEdge feature;
        if (c.arc == ArcCase::FeatureEdge) {
            // An interior edge marked as a feature; it lies in the region and stays split
            // free, so the collapses next to it must keep its mark.
            feature = getEdge(g.at(2, 2), g.at(3, 2));
            setEdgeFeatureMark(feature, 2);
        }
        kx::vector<TopoMeshEdge> keep;
        if (!feature.isNull()) keep.push_back(feature);
        kx::vector<TopoMeshVertex> V1, V2;
        kx::vector<TopoMeshFace> F1, F2;
        kx::vector<TopoMeshEdge> E1, E2;
        TopoMeshFace seed = g.mesh.firstFace();
        TesselateCellRegion(msc.get(), seed, nullptr, keep, V1, F1, E1, V2, F2, E2, false, false);
        const int added = g.mesh.numVertices() - vertices;
        ASSERT_GT(added, 10);
        TopoMeshVertex onArc;
        if (c.arc == ArcCase::ThroughNewVertex) {
            // A new vertex of the refinement joined into a two-edge arc.
            for (TopoMeshVertex& v : V2)
                if (getVertexIndex(v) >= vertices && !v.onBoundary()) onArc = v;
            ASSERT_FALSE(onArc.isNull());
            kx::vector<TopoMeshVertex> ring;
            kx::vector<TopoMeshEdge> spokes;
            getOneRing(onArc, ring, spokes);
            msc->setVertexType(ring[0], MSCImp::eSaddle);
            msc->createNode(ring[0], MSCNode::eSaddle, nullptr);
            MSCArc* arc = msc->createArc(ring[0], true, true);
            arc->addVertex(msc.get(), onArc);
            msc->setVertexArc(onArc, arc);
            arc->addVertex(msc.get(), ring[3]);
            msc->setVertexType(ring[3], MSCImp::eMaximum);
            msc->createNode(ring[3], MSCNode::eMaximum, arc);
        }
        RevertTesselateRegion(msc.get(), V1, E1, F1, V2, E2, F2);
        EXPECT_TRUE(g.mesh.isConsistent());
        expectSound(msc.get());
        // V2 names live vertices only; E2 and F2 hold the region's remaining elements.
        const auto live = liveVertices(g.mesh);
        for (TopoMeshVertex& v : V2) EXPECT_TRUE(live.count(v.rec()));
        EXPECT_EQ(F2.size(), g.mesh.numFaces());
        for (TopoMeshFace& f : F2) EXPECT_EQ(f.numVertices(), 3);
        // A removed vertex gives back its origin list.
        for (TopoMeshVertex v = g.mesh.firstVertex(); !v.isNull(); v = v.next()) EXPECT_TRUE(hasVertexOrigin(v));
        if (c.arc == ArcCase::None) {
            EXPECT_EQ(g.mesh.numVertices(), vertices);
            EXPECT_EQ(g.mesh.numFaces(), faces);
        } else if (c.arc == ArcCase::ThroughNewVertex) {
            EXPECT_TRUE(live.count(onArc.rec()));
            EXPECT_LT(g.mesh.numVertices(), vertices + added);
            EXPECT_GT(g.mesh.numVertices(), vertices);
            for (MSCArc* a : msc->arcs())
                for (TopoMeshEdge& e : a->edges()) EXPECT_EQ(msc->getEdgeArcs(e).back(), a);
        } else {
            EXPECT_EQ(g.mesh.numVertices(), vertices);
            TopoMeshEdge now = getEdge(g.at(2, 2), g.at(3, 2));
            ASSERT_FALSE(now.isNull());
            EXPECT_EQ(getEdgeFeatureMark(now), 2);
        }
    }
}

TEST(MSCRevert, CollapseRefusals)
{
    Grid g(4);
    Origins origins(g.mesh);
    auto msc = msctest::complexOn(g.mesh);
    TopoMeshVertex centre = g.at(2, 2);
    EXPECT_FALSE(FindCollapseEdge(msc.get(), centre).isNull());
    // Neighbours without a source face in common: every fan test fails.
    kx::vector<TopoMeshVertex> around;
    kx::vector<TopoMeshEdge> out;
    getOneRing(centre, around, out);
    for (int k = 0; k < around.size(); ++k) (*static_cast<VertexOriginList*>(getVertexOrigin(around[k])))[0].face = 10 + k;
    EXPECT_TRUE(FindCollapseEdge(msc.get(), centre).isNull());
    for (TopoMeshVertex& x : around) (*static_cast<VertexOriginList*>(getVertexOrigin(x)))[0].face = 0;
    // A neighbour whose wedge points at the vertex keeps it.
    kx::vector<TopoMeshVertex> ring;
    kx::vector<TopoMeshEdge> spokes;
    getOneRing(centre, ring, spokes);
    Star star(ring[0]);
    star.wedges.push_back(Star::Wedge(true, centre));
    setVertexStar(ring[0], &star);
    EXPECT_TRUE(FindCollapseEdge(msc.get(), centre).isNull());
    setVertexStar(ring[0], nullptr);
    // An arc on one of its edges keeps it.
    msc->createNode(centre, MSCNode::eSaddle, nullptr);
    MSCArc* arc = msc->createArc(centre, true, true);
    arc->addVertex(msc.get(), ring[1]);
    msc->createNode(ring[1], MSCNode::eMaximum, arc);
    TopoMeshVertex next = ring[2];
    EXPECT_TRUE(FindCollapseEdge(msc.get(), centre).isNull());
    // The neighbour sharing the arc edge cannot go either; a collapse edge chosen
    // elsewhere never merges across the arc edge.
    TopoMeshEdge e = FindCollapseEdge(msc.get(), next);
    if (!e.isNull()) {
        EXPECT_TRUE(msc->getEdgeArcs(e).empty());
    }
}

// ---------------------------------------------------------------------------
// shortest paths

// The search as a list scanned from its front, newly reached vertices put at the front.
kx::vector<TopoMeshVertex> listDijkstra(TopoMeshVertex source, TopoMeshVertex target,
                                        const kx::vector<TopoMeshVertex>& candidates, const std::set<TopoMeshEdge>& blocked)
{
    std::set<TopoMeshVertex> free(candidates.begin(), candidates.end()), settled{source};
    free.erase(source);
    std::map<TopoMeshVertex, float> dist;
    std::map<TopoMeshVertex, TopoMeshVertex> pred;
    for (TopoMeshVertex v : free) dist[v] = 1e7f;
    dist[source] = 0;
    std::list<TopoMeshVertex> open;
    TopoMeshVertex cur = source;
    for (;;) {
        kx::vector<TopoMeshVertex> ring;
        kx::vector<TopoMeshEdge> spokes;
        getOneRing(cur, ring, spokes);
        for (int i = 0; i < ring.size(); ++i) {
            TopoMeshVertex n = ring[i];
            if (!free.count(n) || settled.count(n)) continue;
            if (blocked.count(spokes[i]) || (!spokes[i].twin().isNull() && blocked.count(spokes[i].twin()))) continue;
            const float d = static_cast<float>(static_cast<double>(dist[cur]) + (n.point() - cur.point()).length());
            if (dist[n] < 9999999.0f) {
                if (d < dist[n]) {
                    dist[n] = d;
                    pred[n] = cur;
                }
            } else {
                dist[n] = d;
                pred[n] = cur;
                open.push_front(n);
            }
        }
        auto best = open.end();
        for (auto it = open.begin(); it != open.end(); ++it)
            if (dist[*it] < 1e7f && (best == open.end() || dist[*it] < dist[*best])) best = it;
        if (best == open.end()) return {};
        cur = *best;
        settled.insert(cur);
        if (cur == target) break;
        open.erase(best);
    }
    kx::vector<TopoMeshVertex> path;
    for (TopoMeshVertex v = target; v != source; v = pred[v]) path.push_back(v);
    path.push_back(source);
    return path;
}

TEST(MSCShortestPath, HeapPicksTheSamePathsAsTheListScan)
{
    const struct {
        int cells;
        double jitter;
        double keep; // share of vertices that are candidates
        bool block;
        unsigned seed;
    } cases[] = {
        {6, 0.0, 1.0, false, 1},  // equal lengths everywhere: ties decide
        {6, 0.0, 0.7, false, 2},  // ties around holes
        {8, 0.3, 1.0, false, 3},  // distinct lengths
        {8, 0.3, 0.6, true, 4},   // holes and blocked edges
        {12, 0.1, 0.8, true, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seed);
        Grid g(c.cells);
        std::mt19937 rng(c.seed);
        std::uniform_real_distribution<double> u(-1, 1);
        const double h = 1.0 / c.cells;
        for (TopoMeshVertex& v : g.v)
            if (!v.onBoundary())
                g.mesh.setPoint(v, Point(v.point().x + c.jitter * h * u(rng), v.point().y + c.jitter * h * u(rng), 0));
        auto msc = msctest::complexOn(g.mesh);
        kx::vector<TopoMeshVertex> candidates;
        for (TopoMeshVertex& v : g.v)
            if ((u(rng) + 1) / 2 < c.keep) candidates.push_back(v);
        std::set<TopoMeshEdge> blocked;
        kx::vector<TopoMeshEdge> blockedList;
        if (c.block)
            for (TopoMeshEdge e = g.mesh.firstEdge(); !e.isNull(); e = e.next())
                if ((u(rng) + 1) / 2 < 0.15 && !blocked.count(e.twin())) {
                    blocked.insert(e);
                    blockedList.push_back(e);
                }
        for (int pair = 0; pair < 12; ++pair) {
            TopoMeshVertex s = candidates[rng() % candidates.size()], t = candidates[rng() % candidates.size()];
            if (s == t) continue;
            for (TopoMeshEdge& e : blockedList) setEdgeID(e, 1);
            kx::vector<TopoMeshVertex> none, cands = candidates;
            TopoMeshVertex target = t;
            kx::vector<TopoMeshVertex> got = dijkstra(msc.get(), s, target, cands, none, false);
            for (TopoMeshEdge& e : blockedList) setEdgeID(e, -1);
            kx::vector<TopoMeshVertex> want = listDijkstra(s, t, candidates, blocked);
            EXPECT_EQ(got, want) << "pair " << pair;
            if (!want.empty()) {
                EXPECT_EQ(got.front(), t);
                EXPECT_EQ(got.back(), s);
            }
        }
        expectSound(msc.get());
    }
}

TEST(MSCShortestPath, DryRunsBoundaryModeAndConnectLimits)
{
    Grid g(4);
    auto msc = msctest::complexOn(g.mesh);
    kx::vector<TopoMeshVertex> row; // the bottom row and the vertex above its middle
    for (int i = 0; i <= 4; ++i) row.push_back(g.at(i, 0));
    // Target outside the candidates: the path ends at the first arc vertex reached
    // from free ground, or is empty without arc vertices.
    TopoMeshVertex s = g.at(0, 0), t = g.at(4, 4);
    kx::vector<TopoMeshVertex> none;
    kx::vector<TopoMeshVertex> cands = row;
    EXPECT_TRUE(dijkstra(msc.get(), s, t, cands, none, false).empty());
    EXPECT_EQ(t, g.at(4, 4));
    kx::vector<TopoMeshVertex> arcVertices{g.at(3, 0)};
    kx::vector<TopoMeshVertex> p = dijkstra(msc.get(), s, t, cands, arcVertices, false);
    EXPECT_EQ(t, g.at(3, 0));
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p.front(), g.at(3, 0));
    // Boundary mode walks boundary edges only: none leaves an interior source.
    TopoMeshVertex inner = g.at(2, 2), far = g.at(0, 0);
    kx::vector<TopoMeshVertex> all(g.v.begin(), g.v.end());
    EXPECT_TRUE(dijkstra(msc.get(), inner, far, all, none, true).empty());
    TopoMeshVertex corner = g.at(4, 0);
    p = dijkstra(msc.get(), far, corner, all, none, true);
    ASSERT_EQ(p.size(), 5u);
    for (TopoMeshVertex& v : p) EXPECT_EQ(v.point().y, 0.0);
    expectSound(msc.get());

    // Connecting an arc: from == to only attaches it; over 5000 candidates is refused.
    msc->createNode(g.at(2, 2), MSCNode::eSaddle, nullptr);
    MSCArc* arc = msc->createArc(g.at(2, 2), true, true);
    arc->addVertex(msc.get(), g.at(2, 3));
    msc->createNode(g.at(2, 3), MSCNode::eMaximum, nullptr);
    kx::vector<TopoMeshEdge> blocked;
    kx::vector<MSCArc*> arcs;
    kx::vector<TopoMeshVertex> many(5001, g.at(1, 1));
    EXPECT_FALSE(ConnectByShortestPath(msc.get(), TopoMeshFace(), g.at(2, 3), g.at(2, 3), arc, many, none, blocked, arcs, 0));
    kx::vector<TopoMeshVertex> few;
    EXPECT_TRUE(ConnectByShortestPath(msc.get(), TopoMeshFace(), g.at(2, 3), g.at(2, 3), arc, few, none, blocked, arcs, 0));
    EXPECT_EQ(arc->node(1), msc->getVertexNode(g.at(2, 3)));
    EXPECT_EQ(arc->vertices().size(), 2u);
    expectSound(msc.get());
}

TEST(MSCShortestPath, ConnectRunsAlongTheRegionAndEndsAtTheTargetNode)
{
    Grid g(6);
    auto msc = msctest::complexOn(g.mesh);
    TopoMeshVertex from = g.at(1, 1), to = g.at(5, 4);
    msc->createNode(from, MSCNode::eSaddle, nullptr);
    msc->setVertexType(from, MSCImp::eSaddle);
    msc->setVertexType(to, MSCImp::eMaximum);
    msc->createNode(to, MSCNode::eMaximum, nullptr);
    MSCArc* arc = msc->createArc(from, true, true);
    kx::vector<TopoMeshEdge> keep;
    kx::vector<TopoMeshVertex> V;
    kx::vector<TopoMeshFace> F;
    kx::vector<TopoMeshEdge> E;
    kx::vector<MSCArc*> A;
    ASSERT_TRUE(ConnectByShortestPath(msc.get(), g.mesh.firstFace(), keep, from, to, arc, V, F, E, A, 0, nullptr, -1));
    EXPECT_EQ(arc->vertices().front(), from);
    EXPECT_EQ(arc->vertices().back(), to);
    EXPECT_EQ(arc->node(1), msc->getVertexNode(to));
    // The shortest vertex path on this grid has as many steps as the larger offset.
    EXPECT_EQ(arc->vertices().size(), 5u);
    expectSound(msc.get());
}

TEST(MSCShortestPath, OptimizeArcFindsAShorterRouteThroughItsCells)
{
    Grid g(4);
    auto msc = msctest::complexOn(g.mesh);
    // An arc from (0, 0) up to (0, 4) and across to (4, 4): longer than the diagonal route.
    TopoMeshVertex start = g.at(0, 0), end = g.at(4, 4);
    msc->createNode(start, MSCNode::eSaddle, nullptr);
    MSCArc* arc = msc->createArc(start, true, true);
    for (int j = 1; j <= 4; ++j) arc->addVertex(msc.get(), g.at(0, j));
    for (int i = 1; i <= 4; ++i) arc->addVertex(msc.get(), g.at(i, 4));
    for (TopoMeshVertex& v : arc->vertices()) msc->setVertexArc(v, arc);
    msc->createNode(end, MSCNode::eMaximum, arc);
    const double unreached = 1e7;
    kx::vector<TopoMeshVertex> pred(msc->vertexIndexCount() + 1);
    kx::vector<double> dist(msc->vertexIndexCount() + 1, unreached);
    kx::vector<TopoMeshVertex> path;
    MSCCell& cell = *new MSCCell(0, msc.get()); // the complex owns its cells
    cell.vertices.assign(g.v.begin(), g.v.end());
    arc->cells[0] = &cell;
    setVertexMark(start, true); // search from the start node
    EXPECT_TRUE(optimizeArc(msc.get(), arc, pred, dist, unreached, path));
    setVertexMark(start, false);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), end);
    EXPECT_EQ(path.back(), start);
    EXPECT_LT(path.size(), arc->vertices().size());
    // The arrays and scratch IDs are handed back as they came.
    for (double d : dist) EXPECT_EQ(d, unreached);
    for (TopoMeshVertex& p : pred) EXPECT_TRUE(p.isNull());
    arc->cells[0] = nullptr;
    // A straight arc along the bottom row already is a shortest path.
    TopoMeshVertex a = g.at(1, 0);
    msc->createNode(a, MSCNode::eSaddle, nullptr);
    MSCArc* straight = msc->createArc(a, false, true);
    for (int i = 2; i <= 3; ++i) straight->addVertex(msc.get(), g.at(i, 0));
    for (TopoMeshVertex& v : straight->vertices()) msc->setVertexArc(v, straight);
    msc->createNode(g.at(3, 0), MSCNode::eMinimum, straight);
    straight->cells[0] = &cell;
    EXPECT_FALSE(optimizeArc(msc.get(), straight, pred, dist, unreached, path));
    EXPECT_EQ(path.size(), 3u);
    straight->cells[0] = nullptr;
    expectSound(msc.get());
}

// ---------------------------------------------------------------------------
// region repairs on hand-made regions

TEST(MSCRegionRepair, OneSaddleMissingAPathGetsANewExtremumNextToIt)
{
    for (bool ascending : {true, false}) {
        SCOPED_TRACE(ascending);
        Grid g(4);
        auto msc = msctest::complexOn(g.mesh);
        TopoMeshVertex v = g.at(2, 2);
        kx::vector<TopoMeshVertex> ring;
        kx::vector<TopoMeshEdge> spokes;
        getOneRing(v, ring, spokes);
        Star* star = new Star(v);
        for (int k = 0; k < 4; ++k) star->wedges.push_back(Star::Wedge(k % 2 == 0 ? ascending : !ascending, ring[k]));
        setVertexStar(v, star);
        msc->setVertexType(v, MSCImp::eSaddle);
        MSCNode* saddle = msc->createNode(v, MSCNode::eSaddle, nullptr);
        FixRegion region(msc.get(), g.mesh.firstFace());
        region.m_saddleArcs[saddle] = {};
        region.m_untouchedDeepests[saddle] = {0};
        region.m_state = FixRegion::eMissingPaths;
        EXPECT_TRUE(region.connectMissingPaths().empty());
        ASSERT_EQ(saddle->arcs().size(), 1u);
        MSCArc* arc = saddle->arcs().front();
        EXPECT_EQ(arc->vertices().size(), 2u);
        MSCNode* end = msc->getVertexNode(ring[0]);
        ASSERT_NE(end, nullptr);
        EXPECT_EQ(end->type(), ascending ? MSCNode::eMaximum : MSCNode::eMinimum);
        EXPECT_EQ(msc->getVertexType(ring[0]), ascending ? MSCImp::eMaximum : MSCImp::eMinimum);
        EXPECT_EQ(arc->node(1), end);
        expectSound(msc.get());
        setVertexStar(v, nullptr);
        delete star;
    }
}

// An arc along part (or all) of the one ring of the grid vertex c.
struct RingArc {
    Grid g{4};
    std::unique_ptr<MSCImp> msc = msctest::complexOn(g.mesh);
    TopoMeshVertex c = g.at(2, 2);
    kx::vector<TopoMeshVertex> ring;
    kx::vector<TopoMeshEdge> spokes;
    MSCNode* saddle = nullptr;
    explicit RingArc(int along)
    {
        getOneRing(c, ring, spokes);
        msc->setVertexType(ring[0], MSCImp::eSaddle);
        saddle = msc->createNode(ring[0], MSCNode::eSaddle, nullptr);
        MSCArc* arc = msc->createArc(ring[0], true, true);
        for (int k = 1; k <= along; ++k) {
            TopoMeshVertex x = ring[k % ring.size()];
            arc->addVertex(msc.get(), x);
            if (x != ring[0]) msc->setVertexArc(x, arc);
        }
        TopoMeshVertex last = ring[along % ring.size()];
        if (last == ring[0]) {
            arc->setNode(1, saddle);
            saddle->addArc(arc);
        } else {
            msc->setVertexType(last, MSCImp::eMaximum);
            msc->createNode(last, MSCNode::eMaximum, arc);
        }
    }
};

TEST(MSCRegionRepair, NewSaddleCandidateGrowsItsRingOrGivesUp)
{
    {
        SCOPED_TRACE("two free ring vertices: the free opposite edges are split");
        RingArc r(3);
        FixRegion region(r.msc.get(), r.g.mesh.firstFace());
        region.m_innerEdges.assign(r.spokes.begin(), r.spokes.end());
        const int before = r.g.mesh.numVertices();
        kx::vector<TopoMeshVertex> deepest;
        kx::vector<TopoMeshFace> faces;
        TopoMeshVertex got = region.findNewSaddleAndSaddleDeepest(r.saddle, deepest, faces);
        EXPECT_EQ(got, r.c);
        ASSERT_EQ(deepest.size(), 4u);
        EXPECT_EQ(faces.size(), 4u);
        EXPECT_EQ(r.g.mesh.numVertices(), before + 3);
        EXPECT_TRUE(r.g.mesh.isConsistent());
        for (TopoMeshVertex& d : deepest) {
            EXPECT_FALSE(r.msc->getVertexArc(d));
            EXPECT_FALSE(r.msc->isSaddle(d));
            EXPECT_FALSE(getEdge(r.c, d).isNull());
        }
        expectSound(r.msc.get());
    }
    {
        SCOPED_TRACE("closed arc around the candidate: no new saddle");
        RingArc r(6);
        FixRegion region(r.msc.get(), r.g.mesh.firstFace());
        region.m_innerEdges.assign(r.spokes.begin(), r.spokes.end());
        const int before = r.g.mesh.numVertices();
        kx::vector<TopoMeshVertex> deepest;
        kx::vector<TopoMeshFace> faces;
        EXPECT_TRUE(region.findNewSaddleAndSaddleDeepest(r.saddle, deepest, faces).isNull());
        EXPECT_EQ(r.g.mesh.numVertices(), before);
        expectSound(r.msc.get());
    }
}

} // namespace
