#include <gtest/gtest.h>

#include <cmath>

#include "TestMeshes.h"
#include "retopology/include/Interface.h"
#include "retopology/include/MSC/MSCFixBadSaddles.h"
#include "retopology/include/MSC/MSCImp.h"
#include "retopology/include/MSC/MSCTraceBoundaryPaths.h"
#include "retopology/include/Parameters.h"
#include "retopology/include/State.h"
#include "retopology/include/UtilMetadata.h"
#include "retopology/include/UtilTime.h"
#include "retopology/include/UtilTopoMeshIterator.h"

using namespace Retopo;

namespace {

struct Counts {
    int maxima = 0, minima = 0, saddles = 0, monkey = 0, bridges = 0;
};

Counts countTypes(State* s)
{
    MSCImp* msc = static_cast<MSCImp*>(s->m_pMSC);
    Counts c;
    for (auto v = s->m_pMesh->firstVertex(); !v.isNull(); v = v.next()) {
        switch (msc->getVertexType(v)) {
        case MSCImp::eMaximum: ++c.maxima; break;
        case MSCImp::eMinimum: ++c.minima; break;
        case MSCImp::eSaddle: ++c.saddles; break;
        case MSCImp::eMonkeySaddle: ++c.monkey; break;
        default: break;
        }
        c.bridges += getVertexBridgeMark(v) ? 1 : 0;
    }
    return c;
}

const int kOpen = -1000; // no Euler test on a surface with boundary

struct Surface {
    const char* name;
    testmesh::Mesh mesh;
    int chi;
    float target;
};

class ComplexPhases : public ::testing::TestWithParam<int> {};

Surface surface(int i)
{
    switch (i) {
    case 0: return {"icosphere", testmesh::icosphere(4), 2, 100};
    case 1: return {"torus", testmesh::torus(1.0, 0.4, 80, 32), 0, 100};
    default: return {"cylinder", testmesh::cylinder(1.0, 2.0, 64, 48), kOpen, 100};
    }
}

TEST_P(ComplexPhases, CriticalPointsAndDeepestVertices)
{
    Surface s = surface(GetParam());
    Interface itf;
    testmesh::loadInto(s.mesh, itf);
    Parameters p;
    p.fTargetFaceCount = s.target;
    p.bTessellate = false; // keeps the working mesh at the generated size
    itf.setParameters(p);
    ASSERT_TRUE(itf.process(31)) << s.name;
    State* st = itf.state();
    ASSERT_NE(st->m_pMSC, nullptr);
    for (auto v = st->m_pMesh->firstVertex(); !v.isNull(); v = v.next()) {
        const int t = st->m_pMSC->getVertexType(v);
        EXPECT_EQ(getVertexStar(v) != nullptr, t == MSCImp::eSaddle || t == MSCImp::eMonkeySaddle);
    }
    ASSERT_TRUE(itf.process(32)) << s.name;
    Counts c = countTypes(st);
    EXPECT_EQ(c.monkey, 0);
    if (c.bridges == 0 && s.chi != kOpen) EXPECT_EQ(c.maxima + c.minima - c.saddles, s.chi) << s.name;
    EXPECT_GT(c.saddles, s.target / 2);
    EXPECT_LT(c.saddles, s.target * 2);
    EXPECT_GT(c.maxima + c.minima, s.target / 2);
    EXPECT_LT(c.maxima + c.minima, s.target * 2);

    ASSERT_TRUE(itf.process(33)) << s.name;
    MSCImp* msc = static_cast<MSCImp*>(st->m_pMSC);
    EXPECT_TRUE(IsAllSaddleDeepestsValid(msc));
    for (auto v = st->m_pMesh->firstVertex(); !v.isNull(); v = v.next()) {
        if (!msc->isSaddle(v)) continue;
        Star* star = getVertexStar(v);
        ASSERT_NE(star, nullptr);
        for (Star::Wedge& w : star->wedges) {
            EXPECT_TRUE(msc->isSaddleDeepestType(w.deepest(), w.ascending));
            EXPECT_FALSE(getEdge(v, w.deepest()).isNull());
        }
    }
    CheckSaddles(msc);

    ASSERT_TRUE(itf.process(34)) << s.name;
    msc = static_cast<MSCImp*>(st->m_pMSC);
    CheckArcs(msc);
    CheckNodes(msc);
    CheckJunctions(msc);
    CheckVertexUnique(msc);
    CheckFaceUnique(msc);
    CheckEdgeUnique(msc);
    size_t saddleNodes = 0, wedges = 0;
    for (MSCNode* n : msc->nodes()) {
        if (n->type() != MSCNode::eSaddle) continue;
        ++saddleNodes;
        wedges += getVertexStar(n->vertex())->wedges.size();
    }
    for (MSCArc* a : msc->arcs()) {
        ASSERT_NE(a->node(1), nullptr) << "open arc";
        EXPECT_GE(a->vertices().size(), 2u);
    }
    // Nearly every wedge got its arc (junction continuations add a few more).
    EXPECT_GE(msc->arcs().size(), wedges * 9 / 10) << s.name;
    EXPECT_EQ(saddleNodes, static_cast<size_t>(countTypes(st).saddles));

    ASSERT_TRUE(itf.process(35)) << s.name;
    msc = static_cast<MSCImp*>(st->m_pMSC);
    CheckBoundary(msc); // every boundary vertex and edge lies on an arc
    CheckArcs(msc);
    CheckNodes(msc);
    CheckJunctions(msc);
    for (MSCArc* a : msc->arcs()) ASSERT_NE(a->node(1), nullptr) << "open arc";
}

INSTANTIATE_TEST_SUITE_P(Surfaces, ComplexPhases, ::testing::Values(0, 1, 2));

} // namespace
