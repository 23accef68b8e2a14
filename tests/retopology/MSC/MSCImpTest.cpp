#include <gtest/gtest.h>

#include <string>

#include "MSCFixtures.h"
#include "retopology/include/MSC/MSCClassifyVertices.h"
#include "retopology/include/UtilTime.h"

using namespace Retopo;
using kxGeom::TopoMeshEdge;
using kxGeom::TopoMeshVertex;
using msctest::Grid;

namespace {

// Runs f and expects a RetopoError whose message starts with `message`.
template <typename F>
RetopoError* expectError(F f, const std::string& message)
{
    try {
        f();
    } catch (RetopoError* e) {
        EXPECT_EQ(std::string(e->message()).substr(0, message.size()), message);
        return e;
    }
    ADD_FAILURE() << "no error, expected " << message;
    return nullptr;
}

void expectConsistent(MSCImp* msc)
{
    try {
        CheckArcs(msc);
        CheckNodes(msc);
        CheckJunctions(msc);
    } catch (RetopoError* e) {
        ADD_FAILURE() << e->message();
        delete e;
    }
}

kx::vector<TopoMeshVertex> path(std::initializer_list<TopoMeshVertex> l) { return kx::vector<TopoMeshVertex>(l); }

TEST(MSCTables, FreshComplexAndTableGrowth)
{
    Grid g(3);
    auto msc = msctest::complexOn(g.mesh);
    EXPECT_TRUE(msc->arcs().empty());
    EXPECT_TRUE(msc->nodes().empty());
    int expected = 0;
    for (TopoMeshVertex v = g.mesh.firstVertex(); !v.isNull(); v = v.next()) {
        EXPECT_EQ(getVertexIndex(v), expected++);
        EXPECT_EQ(msc->getVertexType(v), MSCImp::eRegular);
        EXPECT_EQ(msc->getVertexArc(v), nullptr);
        EXPECT_EQ(msc->getVertexNode(v), nullptr);
    }
    CheckVertexUnique(msc.get());
    CheckEdgeUnique(msc.get());
    CheckFaceUnique(msc.get());
    // Elements made later get the next indices; a write past the table grows it and
    // the entries in between read as unclassified.
    TopoMeshVertex far = g.mesh.allocVertex(kxLinear::Point(5, 5, 5));
    TopoMeshVertex gap = g.mesh.allocVertex(kxLinear::Point(6, 5, 5));
    setVertexIndex(far, static_cast<int>(msc->vertexTableSize()) + 40);
    setVertexIndex(gap, static_cast<int>(msc->vertexTableSize()) + 20);
    msc->setVertexType(far, MSCImp::eMaximum);
    EXPECT_EQ(msc->getVertexType(far), MSCImp::eMaximum);
    EXPECT_EQ(msc->getVertexType(gap), MSCImp::eUnclassified);
    EXPECT_EQ(msc->getVertexNode(gap), nullptr);
    // An index handed out twice is caught.
    setVertexIndex(gap, 0);
    RetopoError* e = expectError([&] { CheckVertexUnique(msc.get()); }, "vertex index");
    delete e;
}

TEST(MSCTables, ArcRecordsAreUniqueAndEdgeIndicesChecked)
{
    Grid g(2);
    auto msc = msctest::complexOn(g.mesh);
    TopoMeshVertex s = g.at(1, 1);
    msc->createNode(s, MSCNode::eSaddle, nullptr);
    MSCArc* a = msc->createArc(s, true, true);
    msc->setVertexArc(s, a);
    EXPECT_EQ(msc->getVertexArcs(s).size(), 1u);
    msc->setVertexArc(s, nullptr);
    EXPECT_TRUE(msc->getVertexArcs(s).empty());
    EXPECT_EQ(msc->getVertexArc(s), nullptr);

    TopoMeshEdge inner = getEdge(g.at(1, 1), g.at(2, 1));
    ASSERT_FALSE(inner.twin().isNull());
    msc->setEdgeArc(inner, a);
    msc->setEdgeArc(inner.twin(), a);
    EXPECT_EQ(msc->getEdgeArcs(inner).size(), 1u);
    EXPECT_EQ(&msc->getEdgeArcs(inner), &msc->getEdgeArcs(inner.twin()));
    TopoMeshEdge border = getEdge(g.at(0, 0), g.at(1, 0));
    ASSERT_TRUE(border.twin().isNull());
    msc->setEdgeArc(border, a);
    EXPECT_EQ(msc->getEdgeArcs(border).size(), 1u);
    EXPECT_EQ(msc->getEdgeArcs(inner).size(), 1u);

    for (int bad : {-1, static_cast<int>(msc->edgeTableSize())}) {
        setEdgeIndex(border, bad);
        delete expectError([&] { msc->getEdgeArcs(border); }, "edgeIndex is invalid");
        delete expectError([&] { msc->isJunction(s, 1), CheckEdgeArcUnique(msc.get()); }, "edgeIndex is invalid");
    }
}

TEST(MSCArc, AddVertexNeedsAnEdge)
{
    Grid g(3);
    auto msc = msctest::complexOn(g.mesh);
    TopoMeshVertex s = g.at(1, 1);
    msc->createNode(s, MSCNode::eSaddle, nullptr);
    MSCArc* a = msc->createArc(s, path({s, g.at(1, 2)}), 0, 2, true, true);
    ASSERT_EQ(a->vertices().size(), 2u);
    RetopoError* e = expectError([&] { a->addVertex(msc.get(), g.at(3, 3)); }, "Two vertices are not from one edge!\n");
    delete e;
    EXPECT_EQ(a->vertices().size(), 2u);
    EXPECT_EQ(a->edges().size(), 1u);
    EXPECT_EQ(msc->faultPoints[0].y, g.at(1, 2).point().y);
    EXPECT_EQ(msc->faultPoints[1].x, g.at(3, 3).point().x);
    a->vertices().clear();
    a->edges().clear();
    a->addVertex(msc.get(), g.at(3, 3)); // an empty arc only appends
    EXPECT_EQ(a->vertices().size(), 1u);
    EXPECT_TRUE(a->edges().empty());
}

TEST(Star, OrderByScalarWithBandThenHandle)
{
    Grid g(1);
    TopoMeshVertex a = g.v[0], b = g.v[1];
    struct Row {
        float sa, sb;
        bool aBeforeB, bBeforeA;
    } rows[] = {
        {0.0f, 1.0f, true, false},
        {1.0f, 0.0f, false, true},
        {0.5f, 0.5f + 4e-7f, true, false},  // inside the band: handle order
        {0.5f + 4e-7f, 0.5f, true, false},  // still inside: a's handle first
        {0.5f + 2e-6f, 0.5f, false, true},
    };
    for (const Row& r : rows) {
        setVertexScalar(a, r.sa);
        setVertexScalar(b, r.sb);
        EXPECT_EQ(Star(a) < Star(b), r.aBeforeB) << r.sa << " " << r.sb;
        EXPECT_EQ(Star(b) < Star(a), r.bBeforeA) << r.sa << " " << r.sb;
        EXPECT_FALSE(Star(a) < Star(a));
    }
}

// Two saddles flowing up into one maximum through a junction.
struct Scene {
    Grid g{4};
    std::unique_ptr<MSCImp> msc = msctest::complexOn(g.mesh);
    TopoMeshVertex s1 = g.at(2, 2), s2 = g.at(0, 2), j = g.at(2, 3), top = g.at(2, 4);
    MSCArc* first = nullptr;
    MSCArc* second = nullptr;
    Scene()
    {
        msc->createNode(s1, MSCNode::eSaddle, nullptr);
        msc->setVertexType(s1, MSCImp::eSaddle);
        msc->createNode(s2, MSCNode::eSaddle, nullptr);
        msc->setVertexType(s2, MSCImp::eSaddle);
        first = msc->createArc(s1, path({s1, j, top}), 0, 2, true, true);
        msc->setVertexType(top, MSCImp::eMaximum);
        first->addVertex(msc.get(), top);
        msc->createNode(top, MSCNode::eMaximum, first);
    }
    void join()
    {
        second = msc->createArc(s2, path({s2, g.at(1, 3)}), 0, 2, true, true);
        second->addVertex(msc.get(), j);
        msc->createNode(j, MSCNode::eJunction, second);
    }
};

TEST(MSCEditing, ArcAlongPathAndJunctionSplit)
{
    Scene s;
    ASSERT_EQ(s.first->vertices().size(), 3u);
    EXPECT_EQ(s.first->node(1)->vertex(), s.top);
    expectConsistent(s.msc.get());

    s.join();
    MSCNode* jn = s.msc->getVertexNode(s.j);
    ASSERT_NE(jn, nullptr);
    EXPECT_EQ(jn->type(), MSCNode::eJunction);
    EXPECT_EQ(s.first->vertices().size(), 2u);
    EXPECT_EQ(s.first->node(1), jn);
    ASSERT_EQ(jn->arcs().size(), 3u);
    MSCArc* cont = *std::next(jn->arcs().begin());
    EXPECT_EQ(jn->arcs().front(), s.first);
    EXPECT_EQ(cont->node(0), jn);
    EXPECT_EQ(cont->node(1)->vertex(), s.top);
    EXPECT_EQ(s.msc->getVertexNode(s.top)->arcs().front(), cont);
    EXPECT_EQ(s.msc->arcs().size(), 3u);
    EXPECT_EQ(s.first->findTerminal(true), s.top);
    ASSERT_EQ(s.first->continuationArcs.size(), 1u);
    EXPECT_NEAR(s.first->length, 0.5, 1e-12);
    kx::vector<TopoMeshVertex> saddles = cont->findSaddleStart(s.msc.get(), false);
    EXPECT_EQ(saddles.size(), 2u);
    EXPECT_TRUE(s.first->possibleDeadCycle(s.msc.get(), s.second));
    expectConsistent(s.msc.get());
}

TEST(MSCEditing, RemovingTheLastInflowRemovesJunctionContinuationAndEmptyMaximum)
{
    Scene s;
    s.join();
    s.msc->removeArc(s.second, true, true, false);
    EXPECT_NE(s.msc->getVertexNode(s.j), nullptr); // the first arc still flows in
    expectConsistent(s.msc.get());
    s.msc->removeArc(s.first, true, true, false);
    EXPECT_EQ(s.msc->getVertexNode(s.j), nullptr);
    EXPECT_EQ(s.msc->getVertexNode(s.top), nullptr);
    EXPECT_EQ(s.msc->getVertexType(s.top), MSCImp::eRegular);
    EXPECT_TRUE(s.msc->arcs().empty());
    EXPECT_EQ(s.msc->nodes().size(), 2u);
    for (auto e = s.g.mesh.firstEdge(); !e.isNull(); e = e.next()) EXPECT_TRUE(s.msc->getEdgeArcs(e).empty());
    expectConsistent(s.msc.get());
}

TEST(MSCEditing, DeferredRemovalMarksInsteadOfDeleting)
{
    Scene s;
    s.msc->removeArc(s.first, false, true, true);
    EXPECT_TRUE(s.first->toRemove);
    EXPECT_TRUE(s.msc->getVertexNode(s.top)->toRemove);
    EXPECT_EQ(s.msc->arcs().size(), 1u);
    // Island removal sweeps the marked objects.
    s.msc->removePartialMSC(s.s1);
    EXPECT_TRUE(s.msc->arcs().empty());
    EXPECT_TRUE(s.msc->nodes().empty());
}

TEST(MSCEditing, ShortenArc)
{
    Scene s;
    s.msc->shortenArc(s.first, 2, true);
    EXPECT_EQ(s.first->vertices().size(), 2u);
    EXPECT_EQ(s.first->node(1), nullptr);
    EXPECT_EQ(s.msc->getVertexNode(s.top), nullptr);
    EXPECT_EQ(s.msc->getVertexType(s.top), MSCImp::eMaximum); // the type stays
    EXPECT_TRUE(s.msc->getVertexArcs(s.top).empty());
    EXPECT_TRUE(s.msc->getEdgeArcs(getEdge(s.j, s.top)).empty());
    expectConsistent(s.msc.get());
    s.msc->shortenArc(s.first, 5, true); // nothing to cut
    EXPECT_EQ(s.first->vertices().size(), 2u);

    // An arc ending at a saddle cannot be shortened.
    MSCArc* odd = s.msc->createArc(s.s1, path({s.s1, s.g.at(1, 2), s.s2}), 0, 2, true, true);
    odd->addVertex(s.msc.get(), s.s2);
    s.msc->createNode(s.s2, MSCNode::eSaddle, odd);
    RetopoError* e = expectError([&] { s.msc->shortenArc(odd, 1, true); }, "nodeToRemoveArc->type() != MSCNode::eJunction!\n");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->vertex(), s.s2);
    delete e;
}

TEST(MSCEditing, MoveNode)
{
    Scene s;
    MSCNode* top = s.msc->getVertexNode(s.top);
    TopoMeshVertex side = s.g.at(3, 4);
    EXPECT_FALSE(s.msc->moveNode(top, side, true)); // onto a free vertex: the arc grows
    EXPECT_EQ(top->vertex(), side);
    EXPECT_EQ(s.msc->getVertexType(side), MSCImp::eMaximum);
    EXPECT_EQ(s.msc->getVertexType(s.top), MSCImp::eRegular);
    EXPECT_EQ(s.first->vertices().size(), 4u);
    expectConsistent(s.msc.get());
    EXPECT_FALSE(s.msc->moveNode(top, s.top, true)); // back onto its own arc: the arc is cut
    EXPECT_EQ(s.first->vertices().size(), 3u);
    EXPECT_EQ(s.first->vertices().back(), s.top);
    expectConsistent(s.msc.get());

    // Onto a vertex with another maximum: the nodes merge.
    TopoMeshVertex other = s.g.at(1, 4);
    MSCArc* a2 = s.msc->createArc(s.s2, path({s.s2, s.g.at(0, 3), other}), 0, 2, true, true);
    s.msc->setVertexType(other, MSCImp::eMaximum);
    a2->addVertex(s.msc.get(), other);
    s.msc->createNode(other, MSCNode::eMaximum, a2);
    EXPECT_TRUE(s.msc->moveNode(s.msc->getVertexNode(other), s.top, true));
    EXPECT_EQ(a2->node(1), top);
    EXPECT_EQ(top->arcs().size(), 2u);
    EXPECT_EQ(s.msc->nodes().size(), 3u);
    expectConsistent(s.msc.get());

    delete expectError([&] { s.msc->moveNode(s.msc->getVertexNode(s.s1), s.j, true); }, "Error!node type = 4\n");
    MSCNode stray(MSCNode::eMaximum, s.top);
    delete expectError([&] { s.msc->moveNode(&stray, s.j, true); }, "Error!node type = 2, vertex index");
}

TEST(MSCEditing, BoundaryArcAndLengthen)
{
    Grid g(2);
    auto msc = msctest::complexOn(g.mesh);
    kx::vector<TopoMeshVertex> loop = path({g.at(0, 0), g.at(1, 0), g.at(2, 0), g.at(2, 1), g.at(2, 2), g.at(1, 2),
                                           g.at(0, 2), g.at(0, 1)});
    msc->createNode(loop[1], MSCNode::eSaddle, nullptr);
    MSCArc* back = msc->createBoundaryArc(loop[1], loop, 1, 6, -1, false, true); // 1, 0, 7 then stops at 6
    ASSERT_EQ(back->vertices().size(), 3u);
    EXPECT_EQ(back->vertices()[1], loop[0]);
    EXPECT_EQ(back->vertices()[2], loop[7]);
    MSCArc* single = msc->createBoundaryArc(loop[1], loop, 1, 2, 1, true, true);
    EXPECT_EQ(single->vertices().size(), 1u);
    msc->createNode(loop[4], MSCNode::eMaximum, nullptr);
    msc->lengthenArc(single, loop, 2, 5, false);
    EXPECT_EQ(single->vertices().size(), 4u);
    EXPECT_EQ(single->node(1), msc->getVertexNode(loop[4]));
    expectConsistent(msc.get());
}

TEST(MSCEditing, UpdateSaddleDeepestFollowsNeighbouringStars)
{
    Grid g(2);
    auto msc = msctest::complexOn(g.mesh);
    TopoMeshVertex s = g.at(1, 1), d = g.at(1, 2);
    msc->setVertexType(s, MSCImp::eSaddle);
    Star* star = new Star(s);
    star->wedges.push_back(Star::Wedge(true, d));
    setVertexStar(s, star);
    msc->updateSaddleDeepest(d, TopoMeshEdge());
    EXPECT_EQ(msc->getVertexType(d), MSCImp::eAscendingDeepest);
    msc->updateSaddleDeepest(d, getEdge(d, s));
    EXPECT_EQ(msc->getVertexType(d), MSCImp::eRegular);
    // Handing the deepest position to a new vertex.
    TopoMeshVertex n = g.at(2, 2);
    msc->setVertexType(d, MSCImp::eAscendingDeepest);
    star->adjustWedgeDeepest(msc.get(), s, d, n);
    EXPECT_EQ(star->wedges[0].deepest(), n);
    EXPECT_EQ(star->wedges[0].vertices[0], n);
    EXPECT_EQ(msc->getVertexType(n), MSCImp::eAscendingDeepest);
    EXPECT_EQ(msc->getVertexType(d), MSCImp::eRegular);
}

TEST(MSCChecks, CheckSaddleOrders)
{
    msctest::Fan fan(8, false);
    auto msc = msctest::complexOn(fan.mesh);
    MSCImp::s_pThis = msc.get();
    struct Row {
        std::vector<int> at;
        std::vector<bool> up;
        bool ok;
    } rows[] = {
        {{1, 4, 6}, {true, false, true}, true},
        {{0, 2, 4, 6}, {true, false, true, false}, true},
        {{6, 0, 2, 4}, {true, false, true, false}, true}, // rotation of the same order
        {{0, 4, 2, 6}, {true, false, true, false}, false},
        {{0, 2, 4, 6}, {true, true, false, false}, false},
        {{}, {}, true},
    };
    for (const Row& r : rows) {
        Star star(fan.centre);
        for (size_t i = 0; i < r.at.size(); ++i) star.wedges.push_back(Star::Wedge(r.up[i], fan.ring[r.at[i]]));
        EXPECT_EQ(CheckSaddle(&star), r.ok) << ::testing::PrintToString(r.at);
    }
    Star twice(fan.centre);
    for (int p : {0, 2, 2, 6}) twice.wedges.push_back(Star::Wedge(p != 2, fan.ring[p]));
    msc->debugPoints.clear();
    delete expectError([&] { CheckSaddle(&twice); }, "!(minus_prev != 0 && minus_next != 0 )");
    EXPECT_EQ(msc->debugPoints.size(), 4u);
    MSCImp::s_pThis = nullptr;
}

TEST(MSCChecks, ArcAndSaddleArcChecks)
{
    Scene s;
    // A node inside an arc breaks it; arcs of one or two vertices pass anything.
    s.msc->setVertexType(s.j, MSCImp::eMaximum);
    delete expectError([&] { CheckArc(s.msc.get(), s.first); },
                       "!( msc->isSaddleDeepest( vertices[iv]) || msc->isRegular( vertices[iv] ) )");
    s.msc->setVertexType(s.j, MSCImp::eRegular);
    MSCArc* shortArc = s.msc->createArc(s.s2, path({s.s2, s.g.at(0, 3)}), 0, 2, false, true);
    s.msc->setVertexType(s.g.at(0, 3), MSCImp::eMaximum);
    CheckArc(s.msc.get(), shortArc);
    // An interior saddle needs its second vertices well typed and two ascending arcs.
    s.msc->setVertexType(s.j, MSCImp::eAscendingDeepest);
    delete expectError([&] { CheckSaddleArcs(s.msc.get(), s.msc->getVertexNode(s.s1)); }, "ascendingArcCount != 2");
    // On the boundary nothing is checked.
    CheckSaddleArcs(s.msc.get(), s.msc->getVertexNode(s.s2));
}

TEST(MSCChecks, CheckUniqueAndFaceCells)
{
    Grid g(1);
    TopoMeshVertex a = g.v[0], b = g.v[1], c = g.v[2];
    kx::vector<TopoMeshVertex> vs = path({a, b, a, c});
    EXPECT_FALSE(CheckUnique(vs));
    EXPECT_EQ(vs, path({a, b, c}));
    EXPECT_TRUE(CheckUnique(vs));
    EXPECT_EQ(vs.size(), 3u);
    std::list<kxGeom::TopoMeshFace> fs{g.mesh.firstFace(), g.mesh.firstFace().next(), g.mesh.firstFace()};
    EXPECT_FALSE(CheckUnique(fs));
    EXPECT_EQ(fs.size(), 2u);

    auto msc = msctest::complexOn(g.mesh);
    MSCCell* cell = new MSCCell(0, msc.get());
    msc->setFaceCell(g.mesh.firstFace(), cell);
    delete expectError([&] { CheckFaceCells(msc.get()); }, "msc->getFaceCell( face ) == NULL ");
    EXPECT_EQ(msc->debugPoints.size(), 3u);
    msc->setFaceCell(g.mesh.firstFace().next(), cell);
    CheckFaceCells(msc.get());
}

// Two separate grids in one mesh.
struct TwoIslands {
    kxGeom::TopoMesh mesh;
    std::vector<TopoMeshVertex> a, b;
    TwoIslands()
    {
        testmesh::Mesh m = testmesh::plane(1.0, 3);
        std::vector<TopoMeshVertex> all;
        testmesh::Mesh both = m;
        const int n = static_cast<int>(m.points.size());
        for (auto p : m.points) both.points.push_back({p[0] + 5, p[1], p[2]});
        for (auto t : m.triangles) both.triangles.push_back({t[0] + n, t[1] + n, t[2] + n});
        testmesh::buildTopoMesh(both, mesh, &all);
        a.assign(all.begin(), all.begin() + n);
        b.assign(all.begin() + n, all.end());
    }
};

TEST(MSCIsland, RemovePartialKeepsTheOtherIslandInOrder)
{
    TwoIslands t;
    auto msc = msctest::complexOn(t.mesh);
    // A saddle with an arc to a maximum and a cell on each island, cells interleaved.
    kx::vector<MSCCell*> cells;
    kx::vector<MSCArc*> keptArcs;
    for (int round = 0; round < 2; ++round) {
        for (auto* island : {&t.a, &t.b}) {
            TopoMeshVertex s = (*island)[5 + round], top = (*island)[9 + round];
            msc->createNode(s, MSCNode::eSaddle, nullptr);
            msc->setVertexType(s, MSCImp::eSaddle);
            setVertexStar(s, new Star(s));
            MSCArc* arc = msc->createArc(s, path({s, top}), 0, 1, true, true);
            msc->setVertexType(top, MSCImp::eMaximum);
            arc->addVertex(msc.get(), top);
            msc->createNode(top, MSCNode::eMaximum, arc);
            MSCCell* c = new MSCCell(static_cast<unsigned>(msc->cells().size()), msc.get());
            c->nodes().push_back(msc->getVertexNode(s));
            c->arcs.push_back(arc);
            cells.push_back(c);
            if (island == &t.b) keptArcs.push_back(arc);
            msc->setFaceCell(t.mesh.firstFace(), nullptr);
        }
    }
    msc->debugPoints.push_back(kxLinear::Point(1, 2, 3));
    EXPECT_TRUE(msc->removePartialMSC(t.a[0]));
    ASSERT_EQ(msc->cells().size(), 2u);
    EXPECT_EQ(msc->cells()[0], cells[1]);
    EXPECT_EQ(msc->cells()[1], cells[3]);
    EXPECT_EQ(msc->cells()[0]->index, 0u);
    EXPECT_EQ(msc->cells()[1]->index, 1u);
    EXPECT_EQ(kx::vector<MSCArc*>(msc->arcs().begin(), msc->arcs().end()), keptArcs);
    EXPECT_EQ(msc->nodes().size(), 4u);
    for (TopoMeshVertex v : t.a) {
        EXPECT_EQ(msc->getVertexType(v), MSCImp::eRegular);
        EXPECT_EQ(msc->getVertexNode(v), nullptr);
        EXPECT_EQ(getVertexStar(v), nullptr);
        EXPECT_TRUE(msc->getVertexArcs(v).empty());
    }
    EXPECT_EQ(msc->getVertexType(t.b[5]), MSCImp::eSaddle);
    EXPECT_NE(getVertexStar(t.b[5]), nullptr);
    EXPECT_EQ(msc->faultPoints[0].x, t.a[0].point().x);
    EXPECT_TRUE(msc->debugPoints.empty());
    expectConsistent(msc.get());
}

TEST(MSCIsland, QuasiDualPartnerIsLinkedOnceAndOwnedByThePrimal)
{
    Grid g(2);
    auto msc = msctest::complexOn(g.mesh);
    // A complex without nodes gives an empty partner, linked once.
    EXPECT_TRUE(msc->quasi_Dual_MSC());
    EXPECT_TRUE(msc->quasiDualImp()->cells().empty());
    MSCImp* q = msc->quasiDualImp();
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE(msc->ownsQuasiDual());
    EXPECT_FALSE(q->ownsQuasiDual());
    EXPECT_EQ(q->quasiDualImp(), msc.get());
    EXPECT_EQ(q->vertexTableSize(), msc->vertexTableSize());
    EXPECT_EQ(q->edgeTableSize(), msc->edgeTableSize());
    EXPECT_EQ(q->faceTableSize(), msc->faceTableSize());
    EXPECT_EQ(q->vertexIndexCount(), msc->vertexIndexCount());
    EXPECT_TRUE(msc->quasi_Dual_MSC()); // a second call does nothing
    EXPECT_EQ(msc->quasiDualImp(), q);
}

TEST(MSCIsland, RemoveIsolatedNodesDropsNodesWithoutArcs)
{
    Scene s;
    setVertexStar(s.s2, new Star(s.s2));
    RemoveIsolatedNodes(s.msc.get());
    EXPECT_EQ(s.msc->nodes().size(), 2u);
    EXPECT_EQ(s.msc->getVertexNode(s.s2), nullptr);
    EXPECT_EQ(getVertexStar(s.s2), nullptr);
    EXPECT_EQ(s.msc->getVertexType(s.s2), MSCImp::eRegular);
    expectConsistent(s.msc.get());
}

} // namespace
