// The optional steps of the path walk: splitting a triangle along the flow and the
// straightest continuation, on hand-made fields over small grids.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "MSCFixtures.h"
#include "retopology/include/MSC/MSCClassifyVertices.h"
#include "retopology/include/MSC/MSCFindPaths.h"
#include "retopology/include/MSC/MSCRefine.h"
#include "retopology/include/UtilTime.h"

using namespace Retopo;
using kxGeom::TopoMeshEdge;
using kxGeom::TopoMeshFace;
using kxGeom::TopoMeshVertex;
using kxLinear::Point;
using kxLinear::Vector;
using msctest::Grid;

namespace {

void expectTracingSound(MSCImp* msc) { msctest::expectChecksPass(msc, CheckArcs, CheckNodes); }

// A grid with a wave field, classified, and an ascending arc entering `v` from the
// vertex below it, started at a saddle two rows further down.
struct Walk {
    Grid g;
    std::unique_ptr<MSCImp> msc;
    TopoMeshVertex v;
    MSCArc* arc = nullptr;
    Walk(int cells, int i, int j, const std::function<float(const Point&)>& field) : g(cells)
    {
        for (TopoMeshVertex x = g.mesh.firstVertex(); !x.isNull(); x = x.next()) setVertexScalar(x, field(x.point()));
        msc = msctest::complexOn(g.mesh);
        ClassifyVertices(msc.get());
        msc->computeGradients();
        TopoMeshVertex s = g.at(i, j - 2), below = g.at(i, j - 1);
        v = g.at(i, j);
        for (TopoMeshVertex x : {s, below, v}) {
            delete getVertexStar(x);
            setVertexStar(x, nullptr);
            msc->setVertexType(x, MSCImp::eRegular);
        }
        msc->setVertexType(s, MSCImp::eSaddle);
        msc->createNode(s, MSCNode::eSaddle, nullptr);
        arc = msc->createArc(s, true, true);
        for (TopoMeshVertex x : {below, v}) {
            arc->addVertex(msc.get(), x);
            msc->setVertexArc(x, arc);
        }
    }
    ~Walk()
    {
        for (TopoMeshVertex x = g.mesh.firstVertex(); !x.isNull(); x = x.next()) {
            delete getVertexStar(x);
            setVertexStar(x, nullptr);
        }
    }
};

struct SplitSwitch {
    explicit SplitSwitch(bool on) { g_bSplit = on; }
    ~SplitSwitch() { g_bSplit = false; }
};

double distanceToLine(const Point& p, const Point& o, const Vector& dir)
{
    return kxLinear::cross(p - o, dir).length();
}

TEST(MSCTracing, SplitTriangleStepsFollowTheFlowLine)
{
    // A tilted linear field: the flow from v runs along (0.3, 1), which no grid edge follows.
    const Vector flow = Vector(0.3, 1, 0).normalized();
    auto field = [](const Point& p) { return static_cast<float>(p.y + 0.3 * p.x); };
    for (bool split : {false, true}) {
        SCOPED_TRACE(split);
        Walk w(8, 3, 3, field);
        SplitSwitch on(split);
        const int vertices = w.g.mesh.numVertices();
        const Point start = w.v.point();
        TopoMeshVertex next = FindSteepest(w.msc.get(), w.v, 0, w.arc, true, false);
        ASSERT_FALSE(next.isNull());
        EXPECT_FALSE(getEdge(w.v, next).isNull());
        if (!split) {
            EXPECT_EQ(w.g.mesh.numVertices(), vertices);
            continue;
        }
        // The new vertex lies where the flow from v leaves v's ring (the wave values are
        // single precision).
        EXPECT_EQ(w.g.mesh.numVertices(), vertices + 1);
        EXPECT_LT(distanceToLine(next.point(), start, flow), 1e-6);
        EXPECT_GT((next.point() - start) * flow, 0);
        // Walking on, every step inside the grid moves to a vertex made by a split (the
        // new vertex takes the mean value of its edge, so the flow bends a little), until
        // the walk meets the boundary, turns along it and ends at a new extremum.
        TopoMeshVertex cur = next;
        for (int steps = 0; !TraceSinglePathStep(w.msc.get(), cur, w.arc, true, true, false); ++steps) {
            ASSERT_FALSE(cur.isNull());
            ASSERT_LT(steps, 200);
        }
        const auto& path = w.arc->vertices();
        int inside = 0;
        for (int k = 3; k < path.size() && !path[k].onBoundary(); ++k) {
            TopoMeshVertex x = path[k];
            EXPECT_GE(getVertexIndex(x), vertices) << "vertex " << k;
            EXPECT_GT(getVertexScalar(path[k]), getVertexScalar(path[k - 1])) << "vertex " << k;
            ++inside;
        }
        EXPECT_GE(inside, 4);
        EXPECT_TRUE(path.back().onBoundary());
        EXPECT_EQ(w.arc->node(1), w.msc->getVertexNode(path.back()));
        EXPECT_EQ(w.msc->getVertexType(path.back()), MSCImp::eMaximum);
        EXPECT_TRUE(w.g.mesh.isConsistent());
        expectTracingSound(w.msc.get());
    }
}

TEST(MSCTracing, StraightestStepContinuesPastATopWithoutWaveTest)
{
    // v is the top of a dome (made regular by hand), so no neighbour lies above it and
    // no rule using wave values has a next vertex; only the straightest step continues.
    auto dome = [](const Point& p) { return static_cast<float>(-(p.x - 0.5) * (p.x - 0.5) - (p.y - 0.5) * (p.y - 0.5)); };
    const struct {
        const char* name;
        bool allowStraightest;
        bool opposingArcAbove; // the vertex straight ahead lies on a descending arc of another saddle
    } cases[] = {
        {"no straightest step: the walk stops", false, false},
        {"straightest: the neighbour straight ahead", true, false},
        {"straightest meets an opposing arc: split beside it", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Walk w(6, 3, 3, dome);
        TopoMeshVertex ahead = w.g.at(3, 4);
        if (c.opposingArcAbove) {
            TopoMeshVertex s = w.g.at(1, 4), a = w.g.at(2, 4), e = w.g.at(4, 4), m = w.g.at(5, 4);
            w.msc->setVertexType(s, MSCImp::eSaddle);
            w.msc->createNode(s, MSCNode::eSaddle, nullptr);
            MSCArc* down = w.msc->createArc(s, false, true);
            for (TopoMeshVertex x : {a, ahead, e}) {
                down->addVertex(w.msc.get(), x);
                w.msc->setVertexArc(x, down);
            }
            down->addVertex(w.msc.get(), m);
            w.msc->setVertexType(m, MSCImp::eMinimum);
            w.msc->createNode(m, MSCNode::eMinimum, down);
        }
        const int vertices = w.g.mesh.numVertices();
        TopoMeshVertex next = FindSteepest(w.msc.get(), w.v, 0, w.arc, true, c.allowStraightest);
        if (!c.allowStraightest) {
            EXPECT_TRUE(next.isNull());
        } else if (!c.opposingArcAbove) {
            EXPECT_EQ(next, ahead);
            EXPECT_EQ(w.g.mesh.numVertices(), vertices);
        } else {
            ASSERT_FALSE(next.isNull());
            EXPECT_NE(next, ahead);
            EXPECT_EQ(w.g.mesh.numVertices(), vertices + 1);
            EXPECT_FALSE(getEdge(w.v, next).isNull());
            EXPECT_FALSE(getEdge(ahead, next).isNull());
            EXPECT_FALSE(w.msc->getVertexArc(next));
            EXPECT_TRUE(w.g.mesh.isConsistent());
        }
        expectTracingSound(w.msc.get());
    }
}

} // namespace
