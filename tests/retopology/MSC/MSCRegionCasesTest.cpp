// Region repairs on hand-made complexes over a grid: joining two dangling extrema,
// a new saddle with four arcs inside an eight-corner region, and removing a saddle
// that bridges regions.
#include <gtest/gtest.h>

#include <limits>
#include <list>
#include <map>
#include <set>

#include "MSCFixtures.h"
#include "retopology/include/MSC/MSCFixMissingPaths.h"
#include "retopology/include/MSC/MSCRefine.h"
#include "retopology/include/MSC/MSCTraceBoundaryPaths.h"
#include "retopology/include/UtilMetadata.h"
#include "retopology/include/UtilTime.h"

using namespace Retopo;
using kxGeom::TopoMeshEdge;
using kxGeom::TopoMeshFace;
using kxGeom::TopoMeshVertex;
using msctest::Grid;

namespace {

void expectRegionSound(MSCImp* msc) { msctest::expectChecksPass(msc, CheckArcs, CheckNodes, CheckJunctions); }

// A grid whose vertices are all regular, and arcs laid along grid lines by hand.
struct HandComplex {
    Grid g;
    std::unique_ptr<MSCImp> msc;
    explicit HandComplex(int cells) : g(cells)
    {
        msc = msctest::complexOn(g.mesh);
        for (TopoMeshVertex v = g.mesh.firstVertex(); !v.isNull(); v = v.next()) {
            setVertexScalar(v, 0);
            msc->setVertexType(v, MSCImp::eRegular);
        }
    }
    MSCNode* saddle(int i, int j)
    {
        TopoMeshVertex v = g.at(i, j);
        msc->setVertexType(v, MSCImp::eSaddle);
        return msc->createNode(v, MSCNode::eSaddle, nullptr);
    }
    // An arc from a saddle through the grid points given, ending at an extremum of its
    // kind (made when the last point carries no node yet).
    MSCArc* arc(std::initializer_list<std::pair<int, int>> points, bool ascending)
    {
        auto it = points.begin();
        TopoMeshVertex start = g.at(it->first, it->second);
        MSCArc* a = msc->createArc(start, ascending, true);
        for (++it; it != points.end(); ++it) {
            TopoMeshVertex v = g.at(it->first, it->second);
            a->addVertex(msc.get(), v);
            if (std::next(it) != points.end()) {
                msc->setVertexArc(v, a);
                continue;
            }
            if (MSCNode* n = msc->getVertexNode(v)) {
                msc->setVertexArc(v, a);
                a->setNode(1, n);
                n->addArc(a);
            } else {
                msc->setVertexType(v, ascending ? MSCImp::eMaximum : MSCImp::eMinimum);
                msc->createNode(v, ascending ? MSCNode::eMaximum : MSCNode::eMinimum, a);
            }
        }
        return a;
    }
    TopoMeshFace faceAt(int i, int j) // a face with corner (i, j)
    {
        kx::vector<TopoMeshFace> faces;
        kx::vector<TopoMeshEdge> opposite;
        getOneRingFaces(g.at(i, j), faces, opposite);
        return faces.front();
    }
};

void deleteAll(std::list<FixRegion*>& regions)
{
    for (FixRegion* r : regions) delete r;
    regions.clear();
}

TEST(MSCRegionRepair, TwoDanglingMaximaAreJoinedIntoTwoQuads)
{
    // A quad S1, top, S2, bottom whose two saddles each send a third arc into the region,
    // ending at maxima of one arc each. The repair joins them, the first becoming a
    // junction, and the region falls into two quadrilaterals.
    const struct {
        const char* name;
        bool secondIsMinimum;
    } cases[] = {{"two maxima: joined", false}, {"a maximum and a minimum: left alone", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HandComplex k(8);
        k.saddle(1, 3);
        k.saddle(7, 3);
        k.arc({{1, 3}, {1, 4}, {1, 5}, {2, 5}, {3, 5}, {4, 5}}, true);
        k.arc({{7, 3}, {7, 4}, {7, 5}, {6, 5}, {5, 5}, {4, 5}}, true);
        k.arc({{1, 3}, {1, 2}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}, false);
        k.arc({{7, 3}, {7, 2}, {7, 1}, {6, 1}, {5, 1}, {4, 1}}, false);
        k.arc({{1, 3}, {2, 3}, {3, 3}}, true);
        k.arc({{7, 3}, {6, 3}, {5, 3}}, !c.secondIsMinimum);
        const size_t arcs = k.msc->arcs().size();
        FixRegion region(k.msc.get(), k.faceAt(4, 3));
        ASSERT_EQ(region.m_saddleArcs.size(), 2u);
        ASSERT_EQ(region.m_state, FixRegion::eNonQuadTwoSaddles);
        MSCNode* problem = nullptr;
        const bool repaired = region.connectFromOneNodeToAnother(problem);
        MSCNode* a = k.msc->getVertexNode(k.g.at(3, 3));
        MSCNode* b = k.msc->getVertexNode(k.g.at(5, 3));
        ASSERT_TRUE(a && b);
        if (c.secondIsMinimum) {
            EXPECT_FALSE(repaired);
            EXPECT_EQ(problem, region.m_saddleArcs.begin()->first);
            EXPECT_EQ(k.msc->arcs().size(), arcs);
            EXPECT_EQ(a->type(), MSCNode::eMaximum);
            EXPECT_EQ(b->type(), MSCNode::eMinimum);
            expectRegionSound(k.msc.get());
            continue;
        }
        ASSERT_TRUE(repaired);
        EXPECT_EQ(problem, nullptr);
        EXPECT_EQ(k.msc->arcs().size(), arcs + 1);
        // Which end becomes the junction follows the region's saddle order.
        ASSERT_NE(a->type() == MSCNode::eJunction, b->type() == MSCNode::eJunction);
        MSCNode* junction = a->type() == MSCNode::eJunction ? a : b;
        MSCNode* top = junction == a ? b : a;
        EXPECT_EQ(top->type(), MSCNode::eMaximum);
        EXPECT_EQ(k.msc->getVertexType(junction->vertex()), MSCImp::eRegular);
        MSCArc* joint = k.msc->arcs().back();
        EXPECT_EQ(joint->type(), MSCArc::eAscending);
        EXPECT_EQ(joint->vertices().front(), junction->vertex());
        EXPECT_EQ(joint->vertices().back(), top->vertex());
        EXPECT_EQ(joint->vertices().size(), 3u); // the straight way through (4, 3)
        EXPECT_EQ(top->arcs().size(), 2u);
        expectRegionSound(k.msc.get());
        std::list<FixRegion*> parts;
        UpdateRegion(k.msc.get(), &region, parts);
        ASSERT_EQ(parts.size(), 2u);
        for (FixRegion* r : parts) {
            EXPECT_EQ(r->m_state, FixRegion::eCorrect);
            EXPECT_EQ(r->m_saddleArcs.size(), 2u);
        }
        deleteAll(parts);
    }
}

// A square region whose boundary has eight corners: saddles at the side midpoints and
// extrema at the corners, maxima and minima alternating.
struct EightCorners : HandComplex {
    EightCorners() : HandComplex(8)
    {
        saddle(4, 1);
        saddle(7, 4);
        saddle(4, 7);
        saddle(1, 4);
        arc({{4, 1}, {3, 1}, {2, 1}, {1, 1}}, false);
        arc({{4, 1}, {5, 1}, {6, 1}, {7, 1}}, true);
        arc({{7, 4}, {7, 3}, {7, 2}, {7, 1}}, true);
        arc({{7, 4}, {7, 5}, {7, 6}, {7, 7}}, false);
        arc({{4, 7}, {5, 7}, {6, 7}, {7, 7}}, false);
        arc({{4, 7}, {3, 7}, {2, 7}, {1, 7}}, true);
        arc({{1, 4}, {1, 5}, {1, 6}, {1, 7}}, true);
        arc({{1, 4}, {1, 3}, {1, 2}, {1, 1}}, false);
    }
};

TEST(MSCRegionRepair, EightCornerRegionGetsANewSaddleWithFourArcs)
{
    EightCorners e;
    FixRegion region(e.msc.get(), e.faceAt(4, 4));
    ASSERT_EQ(region.m_saddleArcs.size(), 4u);
    ASSERT_EQ(region.m_state, FixRegion::eNonQuadMoreSaddles);
    const size_t nodes = e.msc->nodes().size();
    const std::set<MSCNode*> before(e.msc->nodes().begin(), e.msc->nodes().end());
    MSCNode* problem = nullptr;
    std::list<FixRegion*> parts = region.addNewSaddleAndFourArcs(problem);
    EXPECT_EQ(problem, nullptr);
    ASSERT_EQ(parts.size(), 4u);
    for (FixRegion* r : parts) EXPECT_EQ(r->m_state, FixRegion::eCorrect);
    // One new saddle; arcs that run into others end there in junctions.
    MSCNode* created = nullptr;
    int saddles = 0;
    for (MSCNode* n : e.msc->nodes()) {
        if (n->type() != MSCNode::eSaddle) continue;
        ++saddles;
        if (!before.count(n)) created = n;
    }
    EXPECT_EQ(saddles, 5);
    EXPECT_GE(e.msc->nodes().size(), nodes + 1);
    ASSERT_NE(created, nullptr);
    ASSERT_EQ(created->arcs().size(), 4u);
    Star* star = getVertexStar(created->vertex());
    ASSERT_NE(star, nullptr);
    ASSERT_EQ(star->wedges.size(), 4u);
    // Each arc reaches one corner extremum of its own kind; the four corners differ.
    std::set<MSCNode*> ends;
    for (MSCArc* a : created->arcs()) {
        TopoMeshVertex t = a->findTerminal(false);
        MSCNode* end = e.msc->getVertexNode(t);
        ASSERT_NE(end, nullptr);
        EXPECT_EQ(end->type(), a->type() == MSCArc::eAscending ? MSCNode::eMaximum : MSCNode::eMinimum);
        ends.insert(end);
    }
    EXPECT_EQ(ends.size(), 4u);
    for (const Star::Wedge& w : star->wedges)
        EXPECT_EQ(e.msc->getVertexType(w.deepest()), w.ascending ? MSCImp::eAscendingDeepest : MSCImp::eDescendingDeepest);
    EXPECT_TRUE(e.g.mesh.isConsistent());
    expectRegionSound(e.msc.get());
    deleteAll(parts);
    setVertexStar(created->vertex(), nullptr);
    delete star;
}

TEST(MSCRegionRepair, RegionsWithTooFewCornersTakeNoNewSaddle)
{
    // Four corners: end[0] and end[2] are one node.
    HandComplex h(8);
    h.saddle(1, 3);
    h.saddle(7, 3);
    h.saddle(4, 6);
    h.arc({{1, 3}, {1, 4}, {1, 5}, {2, 5}, {3, 5}, {4, 5}}, true);
    h.arc({{7, 3}, {7, 4}, {7, 5}, {6, 5}, {5, 5}, {4, 5}}, true);
    h.arc({{1, 3}, {1, 2}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}, false);
    h.arc({{7, 3}, {7, 2}, {7, 1}, {6, 1}, {5, 1}, {4, 1}}, false);
    h.arc({{4, 6}, {4, 5}}, false); // a saddle outside touching the top corner
    FixRegion region(h.msc.get(), h.faceAt(4, 3));
    const size_t arcs = h.msc->arcs().size(), nodes = h.msc->nodes().size(), vertices = h.g.mesh.numVertices();
    MSCNode* problem = nullptr;
    region.m_state = FixRegion::eNonQuadMoreSaddles;
    EXPECT_TRUE(region.addNewSaddleAndFourArcs(problem).empty());
    EXPECT_NE(problem, nullptr);
    EXPECT_EQ(h.msc->arcs().size(), arcs);
    EXPECT_EQ(h.msc->nodes().size(), nodes);
    EXPECT_EQ(h.g.mesh.numVertices(), vertices);
    expectRegionSound(h.msc.get());
}

TEST(MSCRegionRepair, BridgeSaddleRemovalRebuildsAndStripsDanglingArcs)
{
    // Three saddles whose single arcs all meet at one maximum, inside one region.
    for (bool strict : {false, true}) {
        SCOPED_TRACE(strict);
        HandComplex h(6);
        MSCNode* bridge = h.saddle(3, 3);
        h.saddle(1, 5);
        h.saddle(5, 5);
        h.arc({{3, 3}, {3, 4}, {3, 5}}, true);
        h.arc({{1, 5}, {2, 5}, {3, 5}}, true);
        h.arc({{5, 5}, {4, 5}, {3, 5}}, true);
        auto* region = new FixRegion(h.msc.get(), h.g.mesh.firstFace());
        std::list<FixRegion*> made;
        std::set<FixRegion*> retired;
        EXPECT_TRUE(region->fixRegionWithBridge(bridge, made, retired, strict));
        EXPECT_TRUE(retired.count(region));
        EXPECT_EQ(h.msc->getVertexNode(h.g.at(3, 3)), nullptr);
        EXPECT_EQ(h.msc->getVertexType(h.g.at(3, 3)), MSCImp::eRegular);
        ASSERT_EQ(made.size(), 1u);
        for (TopoMeshFace f = h.g.mesh.firstFace(); !f.isNull(); f = f.next()) EXPECT_EQ(getFaceFixRegion(f), made.front());
        if (strict) {
            // The two saddles left with one arc each lose them; the maximum goes too.
            EXPECT_TRUE(h.msc->arcs().empty());
            EXPECT_TRUE(h.msc->nodes().empty());
            EXPECT_EQ(h.msc->getVertexType(h.g.at(1, 5)), MSCImp::eRegular);
        } else {
            EXPECT_EQ(h.msc->arcs().size(), 2u);
            EXPECT_EQ(h.msc->getVertexNode(h.g.at(3, 5))->arcs().size(), 2u);
        }
        expectRegionSound(h.msc.get());
        deleteAll(made);
        for (FixRegion* r : retired) delete r;
    }
}

// The region searched second removes two arcs that end at lone maxima and so takes in
// the faces of the region searched first: the list keeps one record per face.
TEST(MSCRegionRepair, ARegionTakenInByALaterOneLeavesTheList)
{
    HandComplex h(6);
    h.saddle(3, 3);
    h.saddle(1, 1);
    h.arc({{3, 3}, {3, 2}, {3, 1}}, true); // ends at a maximum that a second saddle's arc reaches too
    h.arc({{1, 1}, {2, 1}, {3, 1}}, true);
    h.arc({{3, 3}, {2, 3}, {1, 3}, {0, 3}}, true); // these two cut the grid in two
    h.arc({{3, 3}, {4, 3}, {5, 3}, {6, 3}}, true);
    StartRepairRegions(h.msc.get());
    std::list<FixRegion*> regions;
    CollectRegions(h.msc.get(), regions);
    EXPECT_EQ(h.msc->arcs().size(), 2u);
    std::map<const kxGeom::FaceRec*, int> listed;
    for (FixRegion* r : regions)
        for (TopoMeshFace& f : r->m_faces) {
            ++listed[f.rec()];
            EXPECT_EQ(getFaceFixRegion(f), r) << "a region lists a face another region holds";
        }
    for (TopoMeshFace f = h.g.mesh.firstFace(); !f.isNull(); f = f.next()) EXPECT_EQ(listed[f.rec()], 1);
    EXPECT_EQ(regions.size(), 1u);
    deleteAll(regions);
    EndRepairRegions(h.msc.get(), regions);
}

// A region takes its saddles lowest vertex index first, whichever node was made first, so
// that a run does not depend on where the nodes were allocated.
TEST(MSCRegionRepair, SaddlesAreTakenInVertexIndexOrder)
{
    for (bool highFirst : {false, true}) {
        SCOPED_TRACE(highFirst);
        HandComplex k(8);
        if (highFirst) k.saddle(7, 3);
        k.saddle(1, 3);
        if (!highFirst) k.saddle(7, 3);
        k.arc({{1, 3}, {1, 4}, {1, 5}, {2, 5}, {3, 5}, {4, 5}}, true);
        k.arc({{7, 3}, {7, 4}, {7, 5}, {6, 5}, {5, 5}, {4, 5}}, true);
        k.arc({{1, 3}, {1, 2}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}, false);
        k.arc({{7, 3}, {7, 2}, {7, 1}, {6, 1}, {5, 1}, {4, 1}}, false);
        k.arc({{1, 3}, {2, 3}, {3, 3}}, true);
        k.arc({{7, 3}, {6, 3}, {5, 3}}, true);
        TopoMeshVertex low = k.g.at(1, 3), high = k.g.at(7, 3);
        ASSERT_LT(getVertexIndex(low), getVertexIndex(high));
        FixRegion region(k.msc.get(), k.faceAt(4, 3));
        ASSERT_EQ(region.m_saddleArcs.size(), 2u);
        EXPECT_EQ(region.m_saddleArcs.begin()->first, k.msc->getVertexNode(low));
        EXPECT_EQ(region.m_saddleArcs.rbegin()->first, k.msc->getVertexNode(high));
        ASSERT_EQ(region.m_untouchedDeepests.size(), 2u);
        EXPECT_EQ(region.m_untouchedDeepests.begin()->first, k.msc->getVertexNode(low));
    }
}

TEST(MSCBoundaryRegion, InnerCriticalMergesIntoTheBoundaryWithinAWaveLength)
{
    // An inner maximum at (3, 4) fed by one saddle, and a boundary maximum at (1, 6) fed
    // by another, both in one region. The wave length decides how far a merge reaches:
    // the boundary maximum lies at least 0.47 away, the free boundary vertex (3, 6) 1/3.
    const struct {
        const char* name;
        double waveLength;
        int code;
        std::pair<int, int> target;
    } cases[] = {
        {"wave length 1: into the boundary maximum", 1.0, 0, {1, 6}},
        {"wave length 0.4: into the nearest free boundary vertex", 0.4, 1, {3, 6}},
        {"wave length 0.1: nothing close", 0.1, 2, {-1, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HandComplex h(6);
        for (TopoMeshEdge e = h.g.mesh.firstEdge(); !e.isNull(); e = e.next()) setEdgeSizes(e, c.waveLength, c.waveLength);
        h.saddle(3, 2);
        h.saddle(1, 3);
        h.arc({{3, 2}, {3, 3}, {3, 4}}, true);
        h.arc({{1, 3}, {1, 4}, {1, 5}, {1, 6}}, true);
        MSCNode* inner = h.msc->getVertexNode(h.g.at(3, 4));
        const size_t arcs = h.msc->arcs().size();
        TopoMeshFace seed;
        for (TopoMeshEdge e = h.g.mesh.firstEdge(); !e.isNull() && seed.isNull(); e = e.next())
            if (e.twin().isNull()) seed = e.face();
        BoundaryRegion region(h.msc.get(), seed);
        for (TopoMeshEdge e = h.g.mesh.firstEdge(); !e.isNull(); e = e.next()) setEdgeMark(e, false);
        TopoMeshVertex target;
        EXPECT_EQ(region.repairByMergeInnerCriticalToBoundary(target), c.code);
        if (c.code == 2) {
            EXPECT_TRUE(target.isNull());
            EXPECT_EQ(h.msc->arcs().size(), arcs);
            EXPECT_EQ(inner->type(), MSCNode::eMaximum);
            expectRegionSound(h.msc.get());
            continue;
        }
        ASSERT_EQ(target, h.g.at(c.target.first, c.target.second));
        EXPECT_EQ(inner->type(), MSCNode::eJunction);
        EXPECT_EQ(h.msc->getVertexType(h.g.at(3, 4)), MSCImp::eRegular);
        // The new arc starts at the former maximum and reaches the target, directly or
        // through a junction on an arc already running there (which splits that arc).
        ASSERT_GE(h.msc->arcs().size(), arcs + 1);
        MSCArc* joint = nullptr;
        for (MSCArc* a : h.msc->arcs())
            if (a->vertices().front() == h.g.at(3, 4)) joint = a;
        ASSERT_NE(joint, nullptr);
        EXPECT_EQ(joint->type(), MSCArc::eAscending);
        EXPECT_EQ(joint->findTerminal(false), target);
        MSCNode* end = h.msc->getVertexNode(target);
        ASSERT_NE(end, nullptr);
        EXPECT_EQ(end->type(), MSCNode::eMaximum);
        EXPECT_EQ(h.msc->getVertexType(target), MSCImp::eMaximum);
        // The saddle's arc into the inner maximum now runs on to the boundary.
        MSCArc* fed = h.msc->arcs().front();
        EXPECT_EQ(fed->findTerminal(false), target);
        expectRegionSound(h.msc.get());
    }
}

// The critical maps run lowest vertex index first, whichever node was made first: of two
// boundary maxima equally close to an inner one, the merge takes the lower index.
TEST(MSCBoundaryRegion, CriticalsAreTakenInVertexIndexOrder)
{
    for (bool highFirst : {false, true}) {
        SCOPED_TRACE(highFirst);
        HandComplex h(6);
        for (TopoMeshEdge e = h.g.mesh.firstEdge(); !e.isNull(); e = e.next()) setEdgeSizes(e, 1.0, 1.0);
        h.saddle(3, 2);
        h.arc({{3, 2}, {3, 3}, {3, 4}}, true);
        auto boundaryMaximum = [&](int i) {
            h.saddle(i, 3);
            h.arc({{i, 3}, {i, 4}, {i, 5}, {i, 6}}, true);
        };
        boundaryMaximum(highFirst ? 5 : 1);
        boundaryMaximum(highFirst ? 1 : 5);
        TopoMeshVertex low = h.g.at(1, 6), high = h.g.at(5, 6);
        if (getVertexIndex(high) < getVertexIndex(low)) std::swap(low, high);
        TopoMeshFace seed;
        for (TopoMeshEdge e = h.g.mesh.firstEdge(); !e.isNull() && seed.isNull(); e = e.next())
            if (e.twin().isNull()) seed = e.face();
        BoundaryRegion region(h.msc.get(), seed);
        for (TopoMeshEdge e = h.g.mesh.firstEdge(); !e.isNull(); e = e.next()) setEdgeMark(e, false);
        region.findCriticals();
        ASSERT_EQ(region.m_boundaryCriticals.size(), 2u);
        EXPECT_EQ(region.m_boundaryCriticals.begin()->first.node, h.msc->getVertexNode(low));
        EXPECT_EQ(region.m_boundaryCriticals.rbegin()->first.node, h.msc->getVertexNode(high));
        TopoMeshVertex target;
        EXPECT_EQ(region.repairByMergeInnerCriticalToBoundary(target), 0);
        EXPECT_EQ(target, low);
        expectRegionSound(h.msc.get());
    }
}

TEST(MSCBoundaryRegion, MinimumEdgeWaveLengthIgnoresZeroSizes)
{
    HandComplex h(2);
    TopoMeshVertex v = h.g.at(1, 1);
    EXPECT_EQ(GetMinEdgeWaveLength(v), std::numeric_limits<float>::max());
    kx::vector<TopoMeshVertex> ring;
    kx::vector<TopoMeshEdge> spokes;
    getOneRing(v, ring, spokes);
    setEdgeSizes(spokes[0], 0.0, 0.7);
    setEdgeSizes(spokes[1], 0.5, 1e-7);
    EXPECT_FLOAT_EQ(GetMinEdgeWaveLength(v), 0.5f);
}

} // namespace
