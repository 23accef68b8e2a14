#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "TestMeshes.h"
#include "retopology/include/Interface.h"
#include "retopology/include/MSC/MSCBuildMSCTopology.h"
#include "retopology/include/MSC/MSCImp.h"
#include "retopology/include/Parameters.h"
#include "retopology/include/ProcessMSC.h"
#include "retopology/include/State.h"
#include "retopology/include/UtilMetadata.h"
#include "retopology/include/UtilTime.h"

using namespace Retopo;

namespace {

struct Surface {
    const char* name;
    testmesh::Mesh mesh;
    bool closed;
    float target;
};

Surface surface(int i)
{
    switch (i) {
    case 0: return {"icosphere", testmesh::icosphere(4), true, 100};
    case 1: return {"torus", testmesh::torus(1.0, 0.4, 80, 32), true, 100};
    case 2: return {"cylinder", testmesh::cylinder(1.0, 2.0, 64, 48), false, 100};
    default: return {"noisy", testmesh::noisyBumpySphere(4), true, 100};
    }
}

class LayoutStages : public ::testing::TestWithParam<int> {};

TEST_P(LayoutStages, Explore)
{
    Surface s = surface(GetParam());
    Interface itf;
    testmesh::loadInto(s.mesh, itf);
    Parameters p;
    p.fTargetFaceCount = s.target;
    p.bTessellate = false;
    itf.setParameters(p);
    ASSERT_TRUE(itf.process(36)) << s.name;
    State* st = itf.state();
    MSCImp* msc = static_cast<MSCImp*>(st->m_pMSC);
    try {
        BuildMSCTopology(msc);
    } catch (RetopoError* e) {
        e->report();
        FAIL() << e->message();
    }
    int quads = 0;
    for (MSCCell* c : msc->cells()) quads += c->nodes().size() == 4;
    std::printf("%s: cells %d quads %d nodes %zu arcs %zu\n", s.name, msc->cells().size(), quads, msc->nodes().size(), msc->arcs().size());
    try {
        msc->quasi_Dual_MSC();
    } catch (RetopoError* e) {
        e->report();
        FAIL() << e->message();
    }
    MSCImp* dual = msc->quasiDualImp();
    quads = 0;
    for (MSCCell* c : dual->cells()) quads += c->nodes().size() == 4;
    std::printf("%s: dual cells %d quads %d nodes %zu arcs %zu\n", s.name, dual->cells().size(), quads, dual->nodes().size(), dual->arcs().size());
    MSCResult* r = nullptr;
    try {
        r = new MSCResult(st, dual);
    } catch (RetopoError* e) {
        e->report();
        FAIL() << e->message();
    }
    std::printf("%s: result status %d cells %d nodes %d tshapes %d\n", s.name, r->status, r->numCells(), r->numNodes(), r->hasTShapes());
    delete r;
}

INSTANTIATE_TEST_SUITE_P(Surfaces, LayoutStages, ::testing::Values(0, 1, 2, 3));

} // namespace
