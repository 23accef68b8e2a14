#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <string>

#include "MSCFixtures.h"
#include "retopology/include/MSC/MSCPersistenceSimplification.h"
#include "retopology/include/MSC/MSCRefine.h"

using namespace Retopo;
using kxGeom::TopoMeshEdge;
using kxGeom::TopoMeshVertex;

namespace {

// Nodes and arcs laid out by hand on a grid of unit squares; row 0 is the mesh boundary.
struct Layout {
    explicit Layout(int size = 16) : g(size, size) {}
    msctest::Grid g;
    std::unique_ptr<MSCImp> msc = msctest::complexOn(g.mesh);

    TopoMeshVertex at(int i, int j) const { return g.at(i, j); }

    MSCNode* node(int i, int j, char kind, std::vector<std::pair<bool, std::pair<int, int>>> wedges = {})
    {
        const TopoMeshVertex v = at(i, j);
        if (kind == 'S') {
            msc->setVertexType(v, MSCImp::eSaddle);
            Star* star = new Star(v);
            for (auto& [up, p] : wedges) star->wedges.push_back(Star::Wedge(up, at(p.first, p.second)));
            setVertexStar(v, star);
            return msc->createNode(v, MSCNode::eSaddle, nullptr);
        }
        const bool max = kind == 'X';
        msc->setVertexType(v, max ? MSCImp::eMaximum : MSCImp::eMinimum);
        return msc->createNode(v, max ? MSCNode::eMaximum : MSCNode::eMinimum, nullptr);
    }

    MSCArc* arc(MSCNode* from, std::vector<std::pair<int, int>> points, bool ascending)
    {
        MSCArc* a = msc->createArc(from->vertex(), ascending, true);
        kx::vector<TopoMeshVertex> path;
        for (auto [i, j] : points) path.push_back(at(i, j));
        msc->lengthenArc(a, path, 0, path.size(), false);
        if (path.size() > 1 && from->type() == MSCNode::eSaddle && getVertexStar(from->vertex()))
            msc->setVertexType(path[0], ascending ? MSCImp::eAscendingDeepest : MSCImp::eDescendingDeepest);
        return a;
    }

    // A one-step arc from a new saddle next to an extremum, to give it one more arc.
    void extraArc(MSCNode* end, int i, int j, bool ascending)
    {
        MSCArc* a = msc->createArc(node(i, j, 'S')->vertex(), ascending, true);
        kx::vector<TopoMeshVertex> path = {end->vertex()};
        msc->lengthenArc(a, path, 0, 1, false);
    }
};

// A boundary saddle P of three arcs at (6,0): to the maximum N at (8,0) (valence 3),
// to the minimum O inside at (6,3) (valence 4) and to the maximum W at (4,0)
// (valence 2). Beyond N the boundary saddle T at (10,0) of two arcs joins N to the
// minimum H at (12,0) (valence 4); the inner saddle Q at (8,4) also ends at N.
struct Corner : Layout {
    MSCNode *P, *N, *W, *O, *T, *H, *Q;
    MSCArc *e, *own, *west, *t, *h, *q;
    MSCNode* nodes[4] = {};
    MSCArc* arcs[4] = {};

    Corner()
    {
        P = node(6, 0, 'S', {{true, {7, 0}}, {false, {6, 1}}, {true, {5, 0}}});
        N = node(8, 0, 'X');
        W = node(4, 0, 'X');
        O = node(6, 3, 'N');
        T = node(10, 0, 'S', {{false, {11, 0}}, {true, {9, 0}}});
        H = node(12, 0, 'N');
        Q = node(8, 4, 'S', {{true, {8, 3}}, {false, {9, 4}}, {true, {8, 5}}, {false, {7, 4}}});
        e = arc(P, {{7, 0}, {8, 0}}, true);
        own = arc(P, {{6, 1}, {6, 2}, {6, 3}}, false);
        west = arc(P, {{5, 0}, {4, 0}}, true);
        t = arc(T, {{9, 0}, {8, 0}}, true);
        h = arc(T, {{11, 0}, {12, 0}}, false);
        q = arc(Q, {{8, 3}, {8, 2}, {8, 1}, {8, 0}}, true);
        extraArc(O, 5, 3, false);
        extraArc(O, 7, 3, false);
        extraArc(O, 6, 4, false);
        extraArc(W, 4, 1, true);
        extraArc(H, 12, 1, false);
        extraArc(H, 13, 1, false);
        extraArc(H, 13, 0, false);
        // own, opposite, next: the middle arc, then the first and the third in ring order
        SortSaddleArcs(P);
        arcs[0] = own;
        arcs[1] = e;
        arcs[2] = west;
        for (int k = 0; k < 3; ++k) nodes[k] = arcs[k]->node(1);
    }
};

TEST(BoundaryCornerCase, ValenceThreeSideMovesItsCornerAndTheSaddleGetsAFourthArc)
{
    Corner c;
    ASSERT_EQ(c.P->arcs().front(), c.e) << "ring order of the boundary saddle runs from its east neighbour";
    MSCImp* msc = c.msc.get();
    const TopoMeshVertex tv = c.at(10, 0);
    std::list<MSCArc*> endArcs = {c.own};
    std::list<Pair> pairs = {Pair(c.own, Pair::eBoundary), Pair(c.t, Pair::eBoundary)};
    TopoMeshVertex newEnd = c.at(1, 1);
    const bool goesOn = RemoveBadBoundary_CaseSaddle3To4AndAdjustCorner(msc, c.P, getVertexStar(c.P->vertex()), c.nodes, c.arcs,
                                                                        newEnd, endArcs, pairs);
    EXPECT_FALSE(goesOn) << "the repair ends the cancellation";
    EXPECT_TRUE(endArcs.empty());
    EXPECT_TRUE(newEnd.isNull());
    // N changes kind with the saddle's arc to it; T's place takes N's former kind
    EXPECT_EQ(c.N->type(), MSCNode::eMinimum);
    EXPECT_EQ(msc->getVertexType(c.N->vertex()), MSCImp::eMinimum);
    EXPECT_EQ(c.e->type(), MSCArc::eDescending);
    MSCNode* corner = msc->getVertexNode(tv);
    ASSERT_NE(corner, nullptr);
    EXPECT_EQ(corner->type(), MSCNode::eMaximum);
    // two new boundary saddles beside it, each with a step to it and an arc along the boundary
    kx::vector<TopoMeshVertex> ring;
    kx::vector<TopoMeshEdge> spokes;
    getOneRing(tv, ring, spokes);
    const TopoMeshVertex s1 = ring.front(), s2 = ring.back();
    EXPECT_NEAR(s1.point().x, 10.5, 1e-9);
    EXPECT_NEAR(s2.point().x, 9.5, 1e-9);
    for (TopoMeshVertex s : {s1, s2}) {
        MSCNode* sn = msc->getVertexNode(s);
        ASSERT_NE(sn, nullptr);
        EXPECT_EQ(sn->type(), MSCNode::eSaddle);
        EXPECT_EQ(msc->getVertexType(s), MSCImp::eSaddle);
        ASSERT_NE(getVertexStar(s), nullptr);
        EXPECT_EQ(getVertexStar(s)->wedges.size(), 2);
        ASSERT_EQ(sn->arcs().size(), 2u);
        MSCArc* step = sn->arcs().front();
        MSCArc* along = sn->arcs().back();
        EXPECT_EQ(step->vertices().size(), 2);
        EXPECT_EQ(step->node(1), corner);
        EXPECT_TRUE(step->type() == MSCArc::eAscending);
        EXPECT_TRUE(along->type() == MSCArc::eDescending);
        EXPECT_TRUE(PathOnBoundary(along));
        EXPECT_EQ(along->node(1), s == s1 ? c.H : c.N) << "N is the opposite side: the first saddle's arc goes to H";
    }
    EXPECT_EQ(getVertexStar(s1)->wedges[1].deepest(), tv);
    EXPECT_EQ(getVertexStar(s2)->wedges[0].deepest(), tv);
    EXPECT_EQ(msc->getVertexType(c.at(11, 0)), MSCImp::eDescendingDeepest);
    // Q's arc, cut at N, is traced again to the new corner; the saddle has four arcs
    EXPECT_EQ(c.q->findTerminal(false), tv);
    EXPECT_EQ(c.P->arcs().size(), 4u);
    EXPECT_EQ(getVertexStar(c.P->vertex())->wedges.size(), 4);
    bool toCorner = false;
    for (MSCArc* a : c.P->arcs()) toCorner = toCorner || a->findTerminal(false) == tv;
    EXPECT_TRUE(toCorner);
    for (const Pair& p : pairs) EXPECT_NE(p.arc, c.t) << "the pairs of T's arcs are erased";
    msctest::expectChecksPass(msc, CheckArcs);
}

TEST(BoundaryCornerCase, IncompleteConfigurationsAreLeftAlone)
{
    struct Case {
        const char* what;
        std::function<void(Corner&)> spoil;
    } cases[] = {
        {"sides of valence 3 and 3", [](Corner& c) { c.extraArc(c.W, 5, 1, true); }},
        {"H of valence 3", [](Corner& c) { c.msc->removeArc(c.H->arcs().back(), false, false, false); }},
        {"T of valence 3", [](Corner& c) { c.arc(c.T, {{10, 1}, {10, 2}}, true); }},
    };
    for (const Case& k : cases) {
        Corner c;
        k.spoil(c);
        const size_t arcs = c.msc->arcs().size(), nodes = c.msc->nodes().size();
        std::list<MSCArc*> endArcs;
        std::list<Pair> pairs;
        TopoMeshVertex newEnd;
        EXPECT_FALSE(RemoveBadBoundary_CaseSaddle3To4AndAdjustCorner(c.msc.get(), c.P, getVertexStar(c.P->vertex()), c.nodes, c.arcs,
                                                                    newEnd, endArcs, pairs))
            << k.what;
        EXPECT_EQ(c.msc->arcs().size(), arcs) << k.what;
        EXPECT_EQ(c.msc->nodes().size(), nodes) << k.what;
        EXPECT_EQ(c.N->type(), MSCNode::eMaximum) << k.what;
    }
}

// An inner saddle s at (6,4) whose own arc ends at the boundary maximum at (6,0), its
// previous and next arcs at the boundary minima at (2,0) and (18,0), its opposite arc
// inside at (6,7). Between them along the boundary: saddles at 4, 8, 12 and 16 with
// the extrema 6 (own), 10 and 14 between; the last saddle has two more arcs inside.
struct BetweenFour : Layout {
    MSCNode *s, *own, *opp, *next, *prev, *sad[4], *min2, *max3;
    MSCArc *ownArc, *b, *xInner[2];

    BetweenFour() : Layout(20)
    {
        s = node(6, 4, 'S', {{true, {6, 3}}, {false, {7, 4}}, {true, {6, 5}}, {false, {5, 4}}});
        own = node(6, 0, 'X');
        opp = node(6, 7, 'X');
        prev = node(2, 0, 'N');
        next = node(18, 0, 'N');
        min2 = node(10, 0, 'N');
        max3 = node(14, 0, 'X');
        ownArc = arc(s, {{6, 3}, {6, 2}, {6, 1}, {6, 0}}, true);
        arc(s, {{7, 4}, {8, 4}, {9, 4}, {10, 4}, {11, 4}, {12, 4}, {13, 4}, {14, 4}, {15, 4}, {16, 4}, {17, 4}, {18, 4}, {18, 3}, {18, 2}, {18, 1}, {18, 0}}, false);
        arc(s, {{6, 5}, {6, 6}, {6, 7}}, true);
        arc(s, {{5, 4}, {4, 4}, {3, 4}, {2, 4}, {2, 3}, {2, 2}, {2, 1}, {2, 0}}, false);
        sad[0] = node(4, 0, 'S', {{true, {5, 0}}, {false, {3, 0}}});
        sad[1] = node(8, 0, 'S', {{false, {9, 0}}, {true, {7, 0}}});
        sad[2] = node(12, 0, 'S', {{true, {13, 0}}, {false, {11, 0}}});
        sad[3] = node(16, 0, 'S', {{false, {17, 0}}, {true, {17, 1}}, {false, {16, 1}}, {true, {15, 0}}});
        b = arc(sad[0], {{5, 0}, {6, 0}}, true);
        arc(sad[0], {{3, 0}, {2, 0}}, false);
        arc(sad[1], {{7, 0}, {6, 0}}, true);
        arc(sad[1], {{9, 0}, {10, 0}}, false);
        arc(sad[2], {{11, 0}, {10, 0}}, false);
        arc(sad[2], {{13, 0}, {14, 0}}, true);
        arc(sad[3], {{15, 0}, {14, 0}}, true);
        arc(sad[3], {{17, 0}, {18, 0}}, false);
        node(17, 2, 'X');
        node(16, 2, 'N');
        xInner[0] = arc(sad[3], {{17, 1}, {17, 2}}, true);
        xInner[1] = arc(sad[3], {{16, 1}, {16, 2}}, false);
    }
};

TEST(BoundaryMergeCase, KeepsTheSaddleAndMergesTheOwnExtremumAlongTheBoundary)
{
    BetweenFour f;
    MSCImp* msc = f.msc.get();
    Pair pair(f.ownArc, Pair::eBoundary);
    pair.value = 3.0f;
    std::list<Pair> pairs = {pair};
    std::list<MSCArc*> endArcs;
    TopoMeshVertex newEnd;
    const bool goesOn = InitializeSimplification(msc, pair, pairs, endArcs, newEnd, Pair::eBoundary);
    EXPECT_TRUE(goesOn) << "the own arc is left for the cancellation to reroute";
    EXPECT_EQ(newEnd, f.at(14, 0));
    ASSERT_EQ(endArcs.size(), 1u);
    EXPECT_EQ(endArcs.front(), f.ownArc);
    EXPECT_EQ(f.ownArc->vertices().size(), 2);
    EXPECT_EQ(f.ownArc->node(1), nullptr);
    EXPECT_EQ(f.ownArc->node(0), f.s) << "the inner saddle stays";
    EXPECT_EQ(msc->getVertexNode(f.at(6, 4)), f.s);
    // the two middle saddles and the minimum between them are gone, so is the own extremum
    for (int i : {6, 8, 10, 12}) {
        EXPECT_EQ(msc->getVertexNode(f.at(i, 0)), nullptr) << i;
        EXPECT_EQ(msc->getVertexType(f.at(i, 0)), MSCImp::eRegular) << i;
    }
    // the last saddle keeps its two arcs along the boundary and their wedges
    ASSERT_EQ(f.sad[3]->arcs().size(), 2u);
    for (MSCArc* a : f.sad[3]->arcs()) EXPECT_TRUE(PathOnBoundary(a));
    Star* x = getVertexStar(f.at(16, 0));
    ASSERT_EQ(x->wedges.size(), 2);
    EXPECT_EQ(x->wedges[0].deepest(), f.at(17, 0));
    EXPECT_EQ(x->wedges[1].deepest(), f.at(15, 0));
    EXPECT_EQ(msc->getVertexNode(f.at(17, 2)), nullptr) << "an extremum left without arcs goes";
    // the first saddle's arc runs on along the boundary into the maximum at 14
    EXPECT_EQ(f.b->node(1), f.max3);
    EXPECT_EQ(f.b->vertices().back(), f.at(14, 0));
    EXPECT_EQ(f.b->vertices().size(), 11);
    EXPECT_TRUE(PathOnBoundary(f.b));
    EXPECT_TRUE(f.max3->hasArc(f.b));
    for (const Pair& p : pairs) EXPECT_NE(p.arc, f.b);
}

TEST(BoundaryMergeCase, OwnArcOfOneStepFollowsTheBoundaryToo)
{
    BetweenFour f;
    MSCImp* msc = f.msc.get();
    // the own extremum right below the inner saddle
    msc->removeArc(f.ownArc, true, false, false);
    MSCNode* s = f.node(6, 1, 'S', {{true, {6, 0}}, {false, {7, 1}}, {true, {6, 2}}, {false, {5, 1}}});
    MSCArc* own = f.arc(s, {{6, 0}}, true);
    Pair pair(own, Pair::eBoundary);
    pair.value = 3.0f;
    MSCNode* nodes[4] = {f.own, nullptr, f.next, f.prev};
    kx::vector<MSCNode*> saddles;
    std::list<Pair> pairs = {pair};
    ASSERT_TRUE(RemoveBadBoundary_CollectAndDeleteSaddles(msc, s, getVertexStar(s->vertex()), nodes, saddles, pairs, 3, Pair::eBoundary));
    std::list<MSCArc*> endArcs;
    TopoMeshVertex newEnd;
    EXPECT_FALSE(RemoveBadBoundary_CaseNotDeleteSaddleAndMergeBoundaryCriticals(msc, own, nodes, saddles, newEnd, endArcs, pairs))
        << "nothing is left to reroute";
    EXPECT_TRUE(endArcs.empty());
    EXPECT_EQ(own->node(1), f.max3);
    EXPECT_EQ(own->vertices().back(), f.at(14, 0));
    EXPECT_EQ(f.b->node(1), f.max3);
}

TEST(BoundaryMergeCase, NeedsAFourArcSaddleAtAnEnd)
{
    BetweenFour f;
    MSCImp* msc = f.msc.get();
    for (MSCArc* a : {f.xInner[0], f.xInner[1]}) msc->removeArc(a, true, true, false);
    MSCNode* nodes[4] = {f.own, f.opp, f.next, f.prev};
    kx::vector<MSCNode*> saddles;
    std::list<Pair> pairs;
    ASSERT_TRUE(RemoveBadBoundary_CollectAndDeleteSaddles(msc, f.s, getVertexStar(f.s->vertex()), nodes, saddles, pairs, 3, Pair::eBoundary));
    std::list<MSCArc*> endArcs;
    TopoMeshVertex newEnd;
    const size_t arcs = msc->arcs().size();
    EXPECT_FALSE(RemoveBadBoundary_CaseNotDeleteSaddleAndMergeBoundaryCriticals(msc, f.ownArc, nodes, saddles, newEnd, endArcs, pairs));
    EXPECT_EQ(msc->arcs().size(), arcs);
    EXPECT_EQ(f.ownArc->node(1), f.own);
}

} // namespace
