#include <gtest/gtest.h>

#include <list>

#include "MSCFixtures.h"
#include "retopology/include/MSC/MSCArc.h"
#include "retopology/include/MSC/MSCImp.h"
#include "retopology/include/MSC/MSCNode.h"
#include "retopology/include/MSC/MSCPersistenceSimplification.h"
#include "retopology/include/UtilTime.h"

using namespace Retopo;
using kxGeom::TopoMeshVertex;

namespace {

// A saddle inside a 6 x 6 grid with one arc down to a maximum on the bottom row at column 3.
struct BoundaryArc {
    msctest::Grid g{6};
    std::unique_ptr<MSCImp> msc = msctest::complexOn(g.mesh);
    MSCNode* saddle = nullptr;
    MSCNode* max = nullptr;
    MSCArc* arc = nullptr;
    BoundaryArc()
    {
        InitializeVertexAttribs(msc.get(), true);
        const TopoMeshVertex s = g.at(3, 2), d = g.at(3, 1), m = g.at(3, 0);
        msc->setVertexType(s, MSCImp::eSaddle);
        saddle = msc->createNode(s, MSCNode::eSaddle, nullptr);
        arc = msc->createArc(s, true, true);
        arc->addVertex(msc.get(), d);
        msc->setVertexArc(d, arc);
        msc->setVertexType(d, MSCImp::eAscendingDeepest);
        arc->addVertex(msc.get(), m);
        msc->setVertexType(m, MSCImp::eMaximum);
        max = msc->createNode(m, MSCNode::eMaximum, arc);
    }
};

std::string raised(const std::function<void()>& f)
{
    try {
        f();
    } catch (RetopoError* e) {
        std::string m = e->message();
        delete e;
        return m;
    }
    return "";
}

TEST(BoundaryRepair, MergeNodesOnBoundaryWalksEitherWayToItsTarget)
{
    for (bool forward : {true, false}) {
        BoundaryArc f;
        const TopoMeshVertex start = f.max->vertex();
        kx::vector<TopoMeshVertex> ring;
        kx::vector<kxGeom::TopoMeshEdge> spokes;
        getOneRing(start, ring, spokes);
        // the walk direction decides which side of the start the target must lie on
        const TopoMeshVertex step = forward ? ring.back() : ring.front();
        const bool right = step == f.g.at(4, 0);
        ASSERT_TRUE(right || step == f.g.at(2, 0)) << "a boundary vertex's ring ends at its boundary neighbours";
        const TopoMeshVertex target = right ? f.g.at(5, 0) : f.g.at(1, 0);
        MergeNodesOnBoundary(f.msc.get(), f.max, target, forward);
        EXPECT_EQ(f.max->vertex(), target) << "forward " << forward;
        EXPECT_EQ(f.msc->getVertexNode(target), f.max);
        EXPECT_EQ(f.msc->getVertexNode(start), nullptr);
        EXPECT_EQ(f.msc->getVertexType(start), MSCImp::eRegular);
        EXPECT_EQ(f.msc->getVertexType(target), MSCImp::eMaximum);
        ASSERT_GE(f.arc->vertices().size(), 5u);
        EXPECT_EQ(f.arc->vertices().back(), target);
        EXPECT_EQ(f.arc->vertices()[f.arc->vertices().size() - 2], step == target ? start : f.g.at(right ? 4 : 2, 0));
    }
}

TEST(BoundaryRepair, MergeNodesOnBoundaryRefusesBadInput)
{
    BoundaryArc f;
    struct Case {
        const char* what;
        MSCNode* node;
        TopoMeshVertex target;
        const char* message;
    } cases[] = {
        {"no node", nullptr, f.g.at(5, 0), "The precondition of MergeNodesOnBoundary is not valid!"},
        {"no target", f.max, TopoMeshVertex(), "The precondition of MergeNodesOnBoundary is not valid!"},
        {"a saddle", f.saddle, f.g.at(5, 0), "Can't merge saddle node!from->type() = "},
    };
    for (const Case& c : cases) {
        const std::string m = raised([&] { MergeNodesOnBoundary(f.msc.get(), c.node, c.target, true); });
        EXPECT_NE(m.find(c.message), std::string::npos) << c.what << ": " << m;
    }
    EXPECT_EQ(f.max->vertex(), f.g.at(3, 0)); // nothing moved
}

TEST(BoundaryRepair, FindNewEndPrefersAFreeInnerRingVertex)
{
    BoundaryArc f;
    kx::vector<TopoMeshVertex> ring;
    kx::vector<kxGeom::TopoMeshEdge> spokes;
    const TopoMeshVertex v = f.g.at(1, 0);
    getOneRing(v, ring, spokes);
    ASSERT_GE(ring.size(), 3u);
    const int before = f.g.mesh.numVertices();
    const TopoMeshVertex end = FindNewEnd(f.msc.get(), v, true);
    EXPECT_EQ(end, ring[1]);
    EXPECT_EQ(f.g.mesh.numVertices(), before);
    EXPECT_FALSE(end.onBoundary());
    // a taken inner ring vertex is passed over
    const TopoMeshVertex busy = f.g.at(3, 0);
    getOneRing(busy, ring, spokes);
    const TopoMeshVertex other = FindNewEnd(f.msc.get(), busy, true);
    EXPECT_NE(other, f.g.at(3, 1)); // carries the arc
    EXPECT_FALSE(other.isNull());
    EXPECT_NE(raised([&] { FindNewEnd(f.msc.get(), TopoMeshVertex(), true); }).find("This is not a boundary vertex!"), std::string::npos);
}

} // namespace
