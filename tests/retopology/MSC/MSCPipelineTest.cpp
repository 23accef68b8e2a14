#include <gtest/gtest.h>

#include <cmath>

#include <omp.h>

#include <map>
#include <set>
#include <vector>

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
    bool countsNearTarget = true; // curvature shortens the waves on the bumpy sphere
};

class ComplexPhases : public ::testing::TestWithParam<int> {};

Surface surface(int i)
{
    switch (i) {
    case 0: return {"icosphere", testmesh::icosphere(4), 2, 100};
    case 1: return {"torus", testmesh::torus(1.0, 0.4, 80, 32), 0, 100};
    case 2: return {"cylinder", testmesh::cylinder(1.0, 2.0, 64, 48), kOpen, 100};
    case 3: return {"noisy", testmesh::noisyBumpySphere(4), 2, 100, false};
    // Denser waves on the bumpy sphere leave regions missing paths: phase 36 traces
    // them in refined regions and rebuilds the regions.
    default: return {"noisy, repaired", testmesh::noisyBumpySphere(4), 2, 300, false};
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
    if (c.bridges == 0 && s.chi != kOpen) {
        EXPECT_EQ(c.maxima + c.minima - c.saddles, s.chi) << s.name;
    }
    if (s.countsNearTarget) {
        EXPECT_GT(c.saddles, s.target / 2);
        EXPECT_LT(c.saddles, s.target * 2);
        EXPECT_GT(c.maxima + c.minima, s.target / 2);
        EXPECT_LT(c.maxima + c.minima, s.target * 2);
    }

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

    ASSERT_TRUE(itf.process(36)) << s.name;
    msc = static_cast<MSCImp*>(st->m_pMSC);
    CheckArcs(msc);
    CheckNodes(msc);
    CheckJunctions(msc);
    CheckSaddles(msc);
    if (s.chi != kOpen) CheckSaddleArcs(msc);
    else CheckBoundary(msc);
    // Regions: faces joined across edges without an arc, flooded independently of the
    // repair code; each must have two saddles, a maximum and a minimum as corners.
    std::map<const kxGeom::FaceRec*, int> region;
    int regions = 0, quads = 0;
    for (auto f = st->m_pMesh->firstFace(); !f.isNull(); f = f.next()) {
        if (region.count(f.rec())) continue;
        std::vector<kxGeom::TopoMeshFace> todo{f};
        region[f.rec()] = regions;
        std::set<MSCNode*> corners;
        for (size_t k = 0; k < todo.size(); ++k) {
            kxGeom::TopoMeshEdge h = todo[k].edge();
            do {
                // Corners: the saddles the bounding arcs start from and the extrema
                // they reach, through junctions where arcs merge.
                for (MSCArc* a : msc->getEdgeArcs(h)) {
                    if (a->node(0) && a->node(0)->type() == MSCNode::eSaddle) corners.insert(a->node(0));
                    kxGeom::TopoMeshVertex t = a->findTerminal(false);
                    if (!t.isNull()) corners.insert(msc->getVertexNode(t));
                }
                if (msc->getEdgeArcs(h).empty() && !h.twin().isNull() && !region.count(h.twin().face().rec())) {
                    region[h.twin().face().rec()] = regions;
                    todo.push_back(h.twin().face());
                }
                h = h.nextInFace();
            } while (h != todo[k].edge());
        }
        int saddles = 0, maxima = 0, minima = 0;
        for (MSCNode* n : corners) {
            saddles += n->type() == MSCNode::eSaddle;
            maxima += n->type() == MSCNode::eMaximum;
            minima += n->type() == MSCNode::eMinimum;
        }
        quads += saddles == 2 && maxima == 1 && minima == 1;
        ++regions;
    }
    EXPECT_GT(regions, 0);
    EXPECT_EQ(quads, regions) << s.name;
}

INSTANTIATE_TEST_SUITE_P(Surfaces, ComplexPhases, ::testing::Values(0, 1, 2, 3, 4));

} // namespace

namespace {

struct Summary {
    size_t nodes = 0, arcs = 0;
    long long checksum = 0;
    int chi = 0;
    bool operator==(const Summary& o) const { return nodes == o.nodes && arcs == o.arcs && checksum == o.checksum; }
};

Summary summarize(State* st)
{
    MSCImp* msc = static_cast<MSCImp*>(st->m_pMSC);
    Summary s;
    s.nodes = msc->nodes().size();
    s.arcs = msc->arcs().size();
    long long k = 1;
    for (MSCArc* a : msc->arcs())
        for (auto v : a->vertices()) s.checksum += (k++ % 9973) * (getVertexIndex(v) + 1);
    int e2 = 0;
    for (auto e = st->m_pMesh->firstEdge(); !e.isNull(); e = e.next()) e2 += e.twin().isNull() ? 2 : 1;
    s.chi = st->m_pMesh->numVertices() - e2 / 2 + st->m_pMesh->numFaces();
    return s;
}

Parameters torusParameters()
{
    Parameters p;
    p.fTargetFaceCount = 100;
    p.bTessellate = false;
    return p;
}

Summary runTorus(int target)
{
    Interface itf;
    testmesh::loadInto(testmesh::torus(1.0, 0.4, 80, 32), itf);
    itf.setParameters(torusParameters());
    EXPECT_TRUE(itf.process(target));
    return summarize(itf.state());
}

Interface* g_cancelled = nullptr;
bool g_stopAt34 = false;

TEST(ComplexPhases, RepeatableAndResumableAfterCancellation)
{
    omp_set_num_threads(8);
    const Summary once = runTorus(36);
    omp_set_num_threads(1);
    const Summary single = runTorus(36);
    omp_set_num_threads(8);
    EXPECT_TRUE(once == single) << once.checksum << " " << single.checksum;
    EXPECT_EQ(once.chi, 0); // refinement keeps V - E + F
    EXPECT_GT(once.arcs, 0u);

    Interface itf;
    testmesh::loadInto(testmesh::torus(1.0, 0.4, 80, 32), itf);
    itf.setParameters(torusParameters());
    g_cancelled = &itf;
    g_stopAt34 = true;
    itf.setProgressCallback([](float) {
        if (g_stopAt34 && g_cancelled->state()->m_phase == 34) {
            g_stopAt34 = false;
            return true;
        }
        return false;
    });
    EXPECT_FALSE(itf.process(36));
    EXPECT_EQ(itf.currentPhase(), 33);
    EXPECT_TRUE(itf.process(36));
    EXPECT_EQ(itf.currentPhase(), 36);
    EXPECT_TRUE(summarize(itf.state()) == once);
    itf.setProgressCallback(nullptr);
    g_cancelled = nullptr;
}

TEST(ComplexPhases, RefinedSphereStaysOnTheInputSurface)
{
    Interface itf;
    testmesh::Mesh m = testmesh::icosphere(4);
    testmesh::loadInto(m, itf);
    Parameters p;
    p.fTargetFaceCount = 100;
    p.bTessellate = false;
    itf.setParameters(p);
    ASSERT_TRUE(itf.process(35));
    State* st = itf.state();
    EXPECT_GT(st->m_pMesh->numVertices(), static_cast<int>(m.points.size())); // the phases refined the mesh
    EXPECT_EQ(summarize(st).chi, 2);
    // New vertices lie on input edges and faces, whose points are within a chord's
    // sagitta of the unit sphere; 0.5 % of the diagonal bounds the deviation.
    const double tolerance = 0.005 * testmesh::diagonal(m);
    for (auto v = st->m_pMesh->firstVertex(); !v.isNull(); v = v.next()) {
        const double r = v.point().length();
        ASSERT_LT(std::fabs(r - 1.0), tolerance);
        ASSERT_LE(r, 1.0 + 1e-6);
    }
}

} // namespace
