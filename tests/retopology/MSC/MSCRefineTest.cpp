#include <gtest/gtest.h>

#include <cmath>

#include "MSCFixtures.h"
#include "retopology/include/MSC/MSCClassifyVertices.h"
#include "retopology/include/MSC/MSCFindPaths.h"
#include "retopology/include/MSC/MSCFixBadSaddles.h"
#include "retopology/include/MSC/MSCFixMissingPaths.h"
#include "retopology/include/MSC/MSCPhases.h"
#include "retopology/include/MSC/MSCRefine.h"
#include "retopology/include/MSC/MSCSplitMultipleSaddles.h"
#include "retopology/include/UtilTime.h"

using namespace Retopo;
using kxGeom::TopoMeshEdge;
using kxGeom::TopoMeshFace;
using kxGeom::TopoMeshVertex;
using kxLinear::Point;
using msctest::Grid;

namespace {

bool faceHas(TopoMeshFace f, TopoMeshVertex v)
{
    TopoMeshEdge h = f.edge();
    do {
        if (h.origin() == v) return true;
        h = h.nextInFace();
    } while (h != f.edge());
    return false;
}

void expectIndicesSound(MSCImp* msc)
{
    try {
        CheckVertexUnique(msc);
        CheckEdgeUnique(msc);
        CheckFaceUnique(msc);
    } catch (RetopoError* e) {
        ADD_FAILURE() << e->message();
        delete e;
    }
}

TEST(MSCSplit, InteriorEdgeKeepsOldHandlesOnTheFarSideAndRegistersTheRest)
{
    Grid g(2);
    auto msc = msctest::complexOn(g.mesh);
    msc->createQuasiDualMSC();
    TopoMeshVertex a = g.at(1, 1), b = g.at(2, 1);
    TopoMeshEdge e = getEdge(a, b);
    if (e.origin() != a) e = e.twin();
    ASSERT_FALSE(e.twin().isNull());
    TopoMeshFace f = e.face(), tf = e.twin().face();
    const int fIndex = getFaceIndex(f), tfIndex = getFaceIndex(tf);
    MSCCell* cell = new MSCCell(0, msc.get());
    msc->setFaceCell(f, cell);
    setVertexScalar(a, 1.0f);
    setVertexScalar(b, 3.0f);
    setVertexBridgeMark(a, true);
    setVertexBridgeMark(b, true);
    const unsigned faces = msc->faceIndexCount(), vertices = msc->vertexIndexCount();
    TopoMeshEdge handle = e;
    TopoMeshVertex u = Split(msc.get(), f, handle, Point(1.9, 1 * 0.5, 0)); // off the middle
    EXPECT_FLOAT_EQ(getVertexScalar(u), 2.0f);
    EXPECT_TRUE(getVertexBridgeMark(u));
    EXPECT_EQ(handle.origin(), a);
    EXPECT_EQ(handle.dest(), u);
    EXPECT_TRUE(g.mesh.isConsistent());
    // The old handles hold the triangles on the far side of u, with their indexes and cells.
    EXPECT_TRUE(faceHas(f, b) && faceHas(f, u) && !faceHas(f, a));
    EXPECT_TRUE(faceHas(tf, b) && faceHas(tf, u) && !faceHas(tf, a));
    EXPECT_EQ(getFaceIndex(f), fIndex);
    EXPECT_EQ(getFaceIndex(tf), tfIndex);
    TopoMeshFace near = handle.face();
    EXPECT_TRUE(faceHas(near, a) && faceHas(near, u));
    EXPECT_GE(getFaceIndex(near), static_cast<int>(faces));
    EXPECT_EQ(msc->getFaceCell(near), cell);
    EXPECT_EQ(msc->faceIndexCount(), faces + 2);
    EXPECT_EQ(msc->vertexIndexCount(), vertices + 1);
    EXPECT_EQ(getVertexIndex(u), static_cast<int>(vertices)); // both counters were equal
    EXPECT_EQ(msc->quasiDualImp()->vertexIndexCount(), msc->vertexIndexCount());
    EXPECT_EQ(msc->quasiDualImp()->getFaceCell(near), cell);
    EXPECT_EQ(msc->getVertexType(u), MSCImp::eRegular);
    expectIndicesSound(msc.get());

    // Between a marked and an unmarked vertex the new vertex is not a bridge.
    TopoMeshEdge other = getEdge(a, g.at(1, 2));
    setVertexBridgeMark(g.at(1, 2), false);
    TopoMeshFace of = other.face();
    TopoMeshVertex w = Split(msc.get(), of, other, Point(1, 1.5, 0));
    EXPECT_FALSE(getVertexBridgeMark(w));
}

TEST(MSCSplit, BoundaryEdgeKeepsItsIndexAndArcs)
{
    Grid g(2);
    auto msc = msctest::complexOn(g.mesh);
    TopoMeshEdge e = getEdge(g.at(0, 0), g.at(1, 0));
    ASSERT_TRUE(e.twin().isNull());
    msc->createNode(g.at(0, 0), MSCNode::eSaddle, nullptr);
    MSCArc* arc = msc->createArc(g.at(0, 0), true, true);
    msc->setEdgeArc(e, arc);
    const int index = getEdgeIndex(e);
    const unsigned faces = msc->faceIndexCount();
    TopoMeshFace f = e.face();
    TopoMeshVertex u = Split(msc.get(), f, e, Point(0.25, 0, 0));
    EXPECT_EQ(getEdgeIndex(e), index);
    EXPECT_EQ(msc->getEdgeArcs(e).size(), 1u);
    EXPECT_TRUE(msc->getEdgeArcs(e.nextInFace()).empty());
    EXPECT_EQ(msc->faceIndexCount(), faces + 1);
    EXPECT_TRUE(u.onBoundary());
    EXPECT_TRUE(g.mesh.isConsistent());
    expectIndicesSound(msc.get());
}

TEST(MSCSplit, SubdivideEdgeHandsTheSaddleWedgeToTheNewVertex)
{
    Grid g(2);
    auto msc = msctest::complexOn(g.mesh);
    TopoMeshVertex s = g.at(1, 1), d = g.at(1, 2);
    msc->setVertexType(s, MSCImp::eSaddle);
    msc->setVertexType(d, MSCImp::eDescendingDeepest);
    Star* star = new Star(s);
    star->wedges.push_back(Star::Wedge(false, d));
    setVertexStar(s, star);
    TopoMeshVertex u = SubdivideEdge(msc.get(), getEdge(s, d));
    EXPECT_EQ(star->wedges[0].deepest(), u);
    EXPECT_EQ(msc->getVertexType(u), MSCImp::eDescendingDeepest);
    EXPECT_EQ(msc->getVertexType(d), MSCImp::eRegular);
    // Between two regular vertices the edge is only split.
    TopoMeshVertex w = SubdivideEdge(msc.get(), getEdge(g.at(0, 1), g.at(0, 2)));
    EXPECT_EQ(msc->getVertexType(w), MSCImp::eRegular);
    EXPECT_EQ(star->wedges[0].deepest(), u);
    TopoMeshVertex c = SubdivideFace(msc.get(), g.mesh.firstFace());
    EXPECT_EQ(c.valence(), 3);
    EXPECT_TRUE(g.mesh.isConsistent());
    expectIndicesSound(msc.get());
}

// A vertical arc through the middle column of a grid.
struct Divided {
    Grid g{4};
    std::unique_ptr<MSCImp> msc = msctest::complexOn(g.mesh);
    MSCArc* arc = nullptr;
    Divided()
    {
        msc->createNode(g.at(2, 0), MSCNode::eSaddle, nullptr);
        kx::vector<TopoMeshVertex> p;
        for (int j = 0; j <= 4; ++j) p.push_back(g.at(2, j));
        arc = msc->createArc(g.at(2, 0), p, 0, 4, true, true);
        arc->addVertex(msc.get(), g.at(2, 4));
        msc->createNode(g.at(2, 4), MSCNode::eMaximum, arc);
    }
    TopoMeshFace leftFace() { return getEdge(g.at(0, 0), g.at(1, 0)).face(); }
};

TEST(MSCRegion, CellRegionStopsAtArcsAndRestoresIds)
{
    Divided d;
    kx::vector<TopoMeshVertex> V;
    kx::vector<TopoMeshFace> F;
    kx::vector<TopoMeshEdge> E;
    MSCCell* cell = new MSCCell(0, d.msc.get());
    InitializeCellRegion(d.msc.get(), d.leftFace(), cell, V, F, E, false, false, 2);
    EXPECT_EQ(F.size(), 16u); // the two left columns of a 4 by 4 grid
    for (TopoMeshFace& f : F) {
        EXPECT_EQ(d.msc->getFaceCell(f), cell);
        EXPECT_EQ(getFaceID(f), -1);
    }
    for (TopoMeshVertex& v : V) EXPECT_LT(v.point().x, 0.5 - 1e-9); // never past the arc at x = 0.5
    EXPECT_EQ(V.size(), 10u);
    EXPECT_EQ(cell->faces.size(), 16u);
    InitializeCellRegion(d.msc.get(), d.leftFace(), nullptr, V, F, E, false, false, 1);
    for (TopoMeshVertex& v : V) EXPECT_TRUE(v.onBoundary());
    InitializeCellRegion(d.msc.get(), d.leftFace(), nullptr, V, F, E, false, false, 0);
    EXPECT_EQ(V.size(), 3u);
    for (TopoMeshEdge& e : E) EXPECT_EQ(getEdgeID(e), -1);
    for (auto v = d.g.mesh.firstVertex(); !v.isNull(); v = v.next()) EXPECT_EQ(getVertexID(v), -1);
}

TEST(MSCRegion, TesselateSplitsEachFreeInteriorEdgeOnce)
{
    Divided d;
    kx::vector<TopoMeshVertex> V1, V2;
    kx::vector<TopoMeshFace> F1, F2;
    kx::vector<TopoMeshEdge> E1, E2, keep;
    InitializeCellRegion(d.msc.get(), d.leftFace(), nullptr, V1, F1, E1, false, false, 0);
    const size_t interior = E1.size();
    keep.push_back(E1.front());
    const int before = d.g.mesh.numVertices();
    TesselateCellRegion(d.msc.get(), d.leftFace(), nullptr, keep, V1, F1, E1, V2, F2, E2, false, false);
    EXPECT_EQ(d.g.mesh.numVertices() - before, static_cast<int>(interior) - 1);
    EXPECT_EQ(d.arc->vertices().size(), 5u); // the arc's edges stay whole
    EXPECT_TRUE(d.g.mesh.isConsistent());
    CheckArcs(d.msc.get());
    expectIndicesSound(d.msc.get());
}

TEST(MSCRegion, BoundaryArcsAndSplittable)
{
    Divided d;
    MSCNode* lone = d.msc->createNode(d.g.at(0, 4), MSCNode::eSaddle, nullptr);
    MSCArc* single = d.msc->createArc(lone->vertex(), true, true);
    d.msc->setEdgeArc(getEdge(d.g.at(0, 4), d.g.at(0, 3)), single);
    kx::vector<TopoMeshFace> all;
    for (auto f = d.g.mesh.firstFace(); !f.isNull(); f = f.next()) all.push_back(f);
    kx::vector<MSCArc*> out;
    GetBoundaryArcs(d.msc.get(), all, out);
    ASSERT_EQ(out.size(), 1u); // met from many faces, listed once; the one-vertex arc left out
    EXPECT_EQ(out[0], d.arc);

    TopoMeshEdge onArc = getEdge(d.g.at(2, 1), d.g.at(2, 2));
    TopoMeshFace f = onArc.face();
    EXPECT_FALSE(Splittable(d.msc.get(), f, onArc, true, false));
    TopoMeshVertex s = d.g.at(1, 2), deep = d.g.at(1, 3);
    d.msc->setVertexType(s, MSCImp::eSaddle);
    d.msc->setVertexType(deep, MSCImp::eAscendingDeepest);
    Star* star = new Star(s);
    star->wedges.push_back(Star::Wedge(true, deep));
    setVertexStar(s, star);
    TopoMeshEdge spoke = getEdge(s, deep);
    TopoMeshFace sf = spoke.face();
    EXPECT_FALSE(Splittable(d.msc.get(), sf, spoke, true, false));
    setVertexStar(s, nullptr);
    delete star;
    // An apex next to a maximum blocks a descending path but not an ascending one.
    d.msc->setVertexType(s, MSCImp::eRegular);
    d.msc->setVertexType(deep, MSCImp::eRegular);
    TopoMeshEdge free = getEdge(d.g.at(0, 1), d.g.at(1, 1));
    if (free.origin() != d.g.at(0, 1)) free = free.twin();
    TopoMeshFace ff = free.face();
    TopoMeshVertex apex = free.prevInFace().origin();
    kx::vector<TopoMeshVertex> ring;
    kx::vector<TopoMeshEdge> spokes;
    getOneRing(apex, ring, spokes);
    TopoMeshVertex top = ring.front() == d.g.at(0, 1) ? ring.back() : ring.front();
    d.msc->setVertexType(top, MSCImp::eMaximum);
    d.msc->createNode(d.g.at(0, 1), MSCNode::eSaddle, nullptr);
    d.msc->createArc(d.g.at(0, 1), false, true);
    EXPECT_FALSE(Splittable(d.msc.get(), ff, free, false, true));
    EXPECT_TRUE(Splittable(d.msc.get(), ff, free, true, true) || d.msc->isSaddle(top));
}

// A grid whose middle vertex has six alternating neighbours.
struct Monkey {
    Grid g{6};
    std::unique_ptr<MSCImp> msc = msctest::complexOn(g.mesh);
    TopoMeshVertex centre = g.at(3, 3);
    Monkey()
    {
        for (auto v = g.mesh.firstVertex(); !v.isNull(); v = v.next()) {
            const kxLinear::Point& p = v.point();
            const double x = p.x - 0.5, y = p.y - 0.5, r = std::sqrt(x * x + y * y), t = std::atan2(y, x);
            setVertexScalar(v, static_cast<float>(r * r * std::cos(3 * t + 0.3)));
        }
        ClassifyVertices(msc.get());
    }
    int index() const
    {
        int chi = 0;
        for (auto v = g.mesh.firstVertex(); !v.isNull(); v = v.next()) {
            const int t = msc->getVertexType(v);
            if (v.onBoundary()) continue;
            chi += t == MSCImp::eMaximum || t == MSCImp::eMinimum ? 1 : t == MSCImp::eSaddle ? -1 : t == MSCImp::eMonkeySaddle ? -2 : 0;
        }
        return chi;
    }
};

TEST(MSCMonkeySaddle, SplitIntoTwoSaddlesThenFixedAndTraced)
{
    Monkey m;
    ASSERT_EQ(m.msc->getVertexType(m.centre), MSCImp::eMonkeySaddle);
    ASSERT_EQ(getVertexStar(m.centre)->wedges.size(), 6u);
    const int before = m.index();
    const int vertices = m.g.mesh.numVertices();
    SplitMonkeySaddles(m.msc.get());
    EXPECT_GT(m.g.mesh.numVertices(), vertices);
    EXPECT_EQ(m.msc->getVertexType(m.centre), MSCImp::eSaddle);
    Star* star = getVertexStar(m.centre);
    ASSERT_EQ(star->wedges.size(), 4u);
    MSCImp::s_pThis = m.msc.get();
    EXPECT_TRUE(CheckSaddle(star));
    int newSaddles = 0;
    for (auto v = m.g.mesh.firstVertex(); !v.isNull(); v = v.next()) {
        if (getVertexIndex(v) < vertices || !m.msc->isSaddle(v)) continue;
        ++newSaddles;
        EXPECT_FALSE(getEdge(v, m.centre).isNull());
        EXPECT_EQ(getVertexStar(v)->wedges.size(), 4u);
    }
    EXPECT_EQ(newSaddles, 1);
    EXPECT_EQ(m.index(), before);
    EXPECT_TRUE(m.g.mesh.isConsistent());

    // The new saddle may use the old one as a deepest vertex; fixing repairs that.
    FixSaddles(m.msc.get());
    EXPECT_TRUE(IsAllSaddleDeepestsValid(m.msc.get()));
    for (auto v = m.g.mesh.firstVertex(); !v.isNull(); v = v.next()) {
        if (!m.msc->isSaddle(v)) continue;
        for (Star::Wedge& w : getVertexStar(v)->wedges) {
            EXPECT_FALSE(m.msc->isSaddle(w.deepest()));
            EXPECT_FALSE(getEdge(v, w.deepest()).isNull());
        }
    }
    CheckSaddles(m.msc.get());
    expectIndicesSound(m.msc.get());

    m.msc->findPaths();
    CheckArcs(m.msc.get());
    CheckNodes(m.msc.get());
    CheckJunctions(m.msc.get());
    MSCNode* node = m.msc->getVertexNode(m.centre);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->arcs().size(), 4u);
    CheckSaddleArcs(m.msc.get(), node);
    // A wedge whose first edge carries an arc is not traced again.
    EXPECT_TRUE(HasArcForSaddleWedgej(m.msc.get(), m.centre, getVertexStar(m.centre), 0));
    MSCImp::s_pThis = nullptr;
}

TEST(MSCFixSaddles, BoundarySaddleNextToASaddleIsRemoved)
{
    Grid g(4);
    auto msc = msctest::complexOn(g.mesh);
    TopoMeshVertex v = g.at(2, 0);
    kx::vector<TopoMeshVertex> r;
    kx::vector<TopoMeshEdge> spokes;
    getOneRing(v, r, spokes);
    ASSERT_GE(r.size(), 4u);
    for (auto x = g.mesh.firstVertex(); !x.isNull(); x = x.next()) setVertexScalar(x, 0);
    float sum = 0;
    for (int i = 0; i < r.size(); ++i) {
        setVertexScalar(r[i], i % 2 ? 1.0f : -1.0f - i);
        sum += getVertexScalar(r[i]);
    }
    ClassifyVertex(msc.get(), v);
    ASSERT_EQ(msc->getVertexType(v), MSCImp::eSaddle);
    msc->setVertexType(r[0], MSCImp::eSaddle);
    std::list<TopoMeshVertex> L{v};
    DisturbSaddleDeepest(msc.get(), L);
    EXPECT_TRUE(L.empty());
    EXPECT_EQ(msc->getVertexType(v), MSCImp::eRegular);
    EXPECT_EQ(getVertexStar(v), nullptr);
    EXPECT_FLOAT_EQ(getVertexScalar(v), sum / r.size());
}

TEST(MSCFixSaddles, RegularDeepestOnlyGetsItsType)
{
    Grid g(2);
    auto msc = msctest::complexOn(g.mesh);
    TopoMeshVertex s = g.at(1, 1);
    kx::vector<TopoMeshVertex> r;
    kx::vector<TopoMeshEdge> spokes;
    getOneRing(s, r, spokes);
    msc->setVertexType(s, MSCImp::eSaddle);
    Star* star = new Star(s);
    for (int k = 0; k < 4; ++k) star->wedges.push_back(Star::Wedge(k % 2 == 0, r[k]));
    setVertexStar(s, star);
    std::list<TopoMeshVertex> L{s};
    SetupAndFixSaddleDeepest(msc.get(), L);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(star->wedges[k].deepest(), r[k]);
        EXPECT_EQ(msc->getVertexType(r[k]), k % 2 == 0 ? MSCImp::eAscendingDeepest : MSCImp::eDescendingDeepest);
    }
    EXPECT_EQ(getVertexID(s), -1);
}

} // namespace

namespace {

// A saddle in the middle of a grid with four arcs leaving through the given ring
// positions with the given directions.
struct FourArcs {
    Grid g{2};
    std::unique_ptr<MSCImp> msc = msctest::complexOn(g.mesh);
    TopoMeshVertex s = g.at(1, 1);
    explicit FourArcs(const std::vector<bool>& up)
    {
        kx::vector<TopoMeshVertex> r;
        kx::vector<TopoMeshEdge> spokes;
        getOneRing(s, r, spokes);
        msc->setVertexType(s, MSCImp::eSaddle);
        setVertexStar(s, new Star(s));
        msc->createNode(s, MSCNode::eSaddle, nullptr);
        for (size_t k = 0; k < up.size(); ++k) {
            const int positions[4] = {0, 3, 1, 4}; // out of ring order
            TopoMeshVertex end = r[positions[k]];
            MSCArc* a = msc->createArc(s, up[k], true);
            a->addVertex(msc.get(), end);
            msc->setVertexType(end, up[k] ? MSCImp::eMaximum : MSCImp::eMinimum);
            msc->createNode(end, up[k] ? MSCNode::eMaximum : MSCNode::eMinimum, a);
        }
    }
};

TEST(MSCMissingPaths, RemoveBadSaddlesKeepsOnlyAlternatingFourArcSaddles)
{
    struct Row {
        std::vector<bool> up; // in creation order; sorted around the saddle by the call
        bool kept;
    };
    // Ring positions 0, 3, 1, 4: around the saddle the arcs come in the order 0, 2, 1, 3.
    for (const Row& row : {Row{{true, true, false, false}, true}, Row{{true, false, true, false}, false},
                           Row{{true, false, false, true}, false}, Row{{true, false, true}, true}}) {
        FourArcs f(row.up);
        RemoveBadSaddles(f.msc.get());
        EXPECT_EQ(f.msc->getVertexNode(f.s) != nullptr, row.kept) << ::testing::PrintToString(row.up);
        if (!row.kept) {
            EXPECT_EQ(f.msc->getVertexType(f.s), MSCImp::eRegular);
            EXPECT_TRUE(f.msc->arcs().empty());
        }
        CheckNodes(f.msc.get());
    }
}

TEST(MSCMissingPaths, UntouchedExtremaBecomeRegularAndIsolatedNodesGo)
{
    Grid g(2);
    auto msc = msctest::complexOn(g.mesh);
    msc->setVertexType(g.at(0, 0), MSCImp::eMaximum);
    msc->setVertexType(g.at(2, 2), MSCImp::eMinimum);
    msc->createNode(g.at(2, 2), MSCNode::eMinimum, nullptr);
    RemoveUntouchedCriticals(msc.get());
    EXPECT_EQ(msc->getVertexType(g.at(0, 0)), MSCImp::eRegular);
    EXPECT_EQ(msc->getVertexType(g.at(2, 2)), MSCImp::eMinimum); // it has a node
    RemoveIsolatedNodes(msc.get());
    EXPECT_TRUE(msc->nodes().empty());
    EXPECT_EQ(msc->getVertexType(g.at(2, 2)), MSCImp::eRegular);
}

TEST(MSCMissingPaths, ComplexWithoutArcsIsOneCorrectRegion)
{
    Grid g(3);
    auto msc = msctest::complexOn(g.mesh);
    std::list<FixRegion*> regions;
    CollectRegions(msc.get(), regions);
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions.front()->m_state, FixRegion::eCorrect);
    EXPECT_EQ(regions.front()->m_faces.size(), 18u);
    CheckRegions(msc.get(), regions);
    EXPECT_TRUE(regions.empty());
    EndRepairRegions(msc.get(), regions);
    EXPECT_EQ(getFaceFixRegion(g.mesh.firstFace()), nullptr);
}

} // namespace
