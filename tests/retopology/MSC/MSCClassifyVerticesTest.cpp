#include <gtest/gtest.h>

#include <string>

#include "MSCFixtures.h"
#include "retopology/include/MSC/MSCClassifyVertices.h"
#include "retopology/include/UtilTime.h"

using namespace Retopo;
using msctest::Fan;

namespace {

struct Case {
    const char* name;
    bool boundary;
    std::vector<float> ring; // scalars of the neighbours in ring order; the centre is 0
    int type;
    int wedges;               // wedges of the returned star
    std::vector<int> deepest; // ring positions of the wedges' deepest vertices
};

class ClassifyTable : public ::testing::TestWithParam<Case> {};

TEST_P(ClassifyTable, TypeWedgesAndDeepest)
{
    const Case& c = GetParam();
    Fan fan(static_cast<int>(c.ring.size()), c.boundary);
    auto msc = msctest::complexOn(fan.mesh);
    setVertexScalar(fan.centre, 0);
    for (size_t i = 0; i < c.ring.size(); ++i) setVertexScalar(fan.ring[i], c.ring[i]);
    Star* star = ClassifyVertex(msc.get(), fan.centre);
    ASSERT_NE(star, nullptr);
    EXPECT_EQ(msc->getVertexType(fan.centre), c.type);
    ASSERT_EQ(static_cast<int>(star->wedges.size()), c.wedges);
    for (size_t w = 0; w < c.deepest.size(); ++w)
        EXPECT_EQ(star->wedges[w].deepest(), fan.ring[c.deepest[w]]) << "wedge " << w;
    const bool attached = c.type == MSCImp::eSaddle || c.type == MSCImp::eMonkeySaddle;
    EXPECT_EQ(getVertexStar(fan.centre) == star, attached);
    if (!attached) delete star;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ClassifyTable,
    ::testing::Values(
        Case{"InteriorAllAbove", false, {1, 2, 3, 1, 2, 1}, MSCImp::eMinimum, 1, {2}},
        Case{"InteriorAllBelow", false, {-1, -2, -5, -1, -2, -1}, MSCImp::eMaximum, 1, {2}},
        Case{"InteriorTwoRuns", false, {1, 1, 1, -1, -1, -1}, MSCImp::eRegular, 2, {}},
        // Runs start at the first sign change: [-1 -3 -2] [2 1] [-1] [4 3] (cyclic from index 1).
        Case{"InteriorFourRuns", false, {1, -1, -3, -2, 2, 1, -1, 4}, MSCImp::eSaddle, 4, {2, 4, 6, 7}},
        Case{"InteriorSixRuns", false, {1, -1, 1, -1, 1, -1}, MSCImp::eMonkeySaddle, 6, {1, 2, 3, 4, 5, 0}},
        Case{"BoundaryThreeRuns", true, {-1, 1, 2, -1}, MSCImp::eRegular, 3, {0, 2, 3}},
        Case{"BoundaryFourRuns", true, {-1, -2, 1, -1, 2, 1}, MSCImp::eSaddle, 4, {0, 2, 3, 5}},
        Case{"BoundarySixRuns", true, {-1, 1, -1, 1, -1, 1}, MSCImp::eSaddle, 4, {0, 1, 4, 5}},
        Case{"BoundaryEightRuns", true, {-1, 1, -1, 1, -1, 1, -1, 1}, MSCImp::eSaddle, 4, {0, 1, 4, 5}},
        Case{"BoundaryOneSide", true, {1, 2, 1}, MSCImp::eMinimum, 1, {1}}),
    [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

TEST(ClassifyVertex, BoundarySixRunsMergesRunsOneToThreeIntoTheSecondWedge)
{
    Fan fan(6, true);
    auto msc = msctest::complexOn(fan.mesh);
    const float values[6] = {-1, 1, -1, 1, -1, 1};
    setVertexScalar(fan.centre, 0);
    for (int i = 0; i < 6; ++i) setVertexScalar(fan.ring[i], values[i]);
    Star* star = ClassifyVertex(msc.get(), fan.centre);
    ASSERT_EQ(star->wedges.size(), 4u);
    const Star::Wedge& merged = star->wedges[1];
    EXPECT_TRUE(merged.ascending); // opposite of the first (descending) wedge
    ASSERT_EQ(merged.vertices.size(), 3u);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(merged.vertices[k], fan.ring[1 + k]);
}

TEST(ClassifyVertex, FlatNeighbourhoodIsOrderedByHandle)
{
    // All scalars equal: the centre (allocated first) orders below every neighbour.
    Fan fan(6, false);
    auto msc = msctest::complexOn(fan.mesh);
    for (auto v = fan.mesh.firstVertex(); !v.isNull(); v = v.next()) setVertexScalar(v, 0.5f);
    Star* star = ClassifyVertex(msc.get(), fan.centre);
    EXPECT_EQ(msc->getVertexType(fan.centre), MSCImp::eMinimum);
    delete star;
    // Whole mesh: classification ends with definite types and no star on a non-saddle.
    ClassifyVertices(msc.get());
    for (auto v = fan.mesh.firstVertex(); !v.isNull(); v = v.next()) {
        const int t = msc->getVertexType(v);
        EXPECT_NE(t, MSCImp::eUnclassified);
        EXPECT_EQ(getVertexStar(v) != nullptr, t == MSCImp::eSaddle || t == MSCImp::eMonkeySaddle);
    }
}

TEST(ClassifyVertex, BridgeMarkKeepsAWouldBeSaddleRegular)
{
    Fan fan(8, false);
    auto msc = msctest::complexOn(fan.mesh);
    const float values[8] = {1, 1, -1, -1, 1, 1, -1, -1};
    setVertexScalar(fan.centre, 0);
    for (int i = 0; i < 8; ++i) setVertexScalar(fan.ring[i], values[i]);
    setVertexBridgeMark(fan.centre, true);
    Star* star = ClassifyVertex(msc.get(), fan.centre);
    EXPECT_EQ(msc->getVertexType(fan.centre), MSCImp::eRegular);
    EXPECT_EQ(getVertexStar(fan.centre), nullptr);
    delete star;
}

TEST(ClassifyVertices, WaveValueThatIsNotANumberRaisesWithTheVertex)
{
    Fan fan(6, false);
    auto msc = msctest::complexOn(fan.mesh);
    for (auto v = fan.mesh.firstVertex(); !v.isNull(); v = v.next()) setVertexScalar(v, 0);
    setVertexScalar(fan.ring[3], std::nanf(""));
    try {
        ClassifyVertices(msc.get());
        FAIL() << "no error";
    } catch (RetopoError* e) {
        EXPECT_EQ(e->vertex(), fan.ring[3]);
        EXPECT_STREQ(e->message(), "Wave value is not a number!\n");
        delete e;
    }
}

// Euler characteristic of whole meshes given as regions (one half-edge per edge).
int regionChi(kxGeom::TopoMesh& mesh, int& loops)
{
    auto msc = msctest::complexOn(mesh);
    kx::vector<kxGeom::TopoMeshFace> F;
    kx::vector<kxGeom::TopoMeshEdge> E;
    kx::vector<kxGeom::TopoMeshVertex> V;
    for (auto f = mesh.firstFace(); !f.isNull(); f = f.next()) F.push_back(f);
    for (auto v = mesh.firstVertex(); !v.isNull(); v = v.next()) V.push_back(v);
    for (auto e = mesh.firstEdge(); !e.isNull(); e = e.next())
        if (e.twin().isNull() || e < e.twin()) E.push_back(e);
    kx::vector<kx::vector<kxGeom::TopoMeshEdge>> L;
    int chi = -99;
    EulerCharacters(msc.get(), F, E, V, L, chi, loops);
    EXPECT_EQ(static_cast<int>(L.size()), loops);
    for (auto v = mesh.firstVertex(); !v.isNull(); v = v.next()) EXPECT_EQ(getVertexID(v), -1);
    for (auto f = mesh.firstFace(); !f.isNull(); f = f.next()) EXPECT_FALSE(getFaceMark(f));
    return chi;
}

TEST(EulerCharacters, DiscAnnulusAndHandle)
{
    int loops = 0;
    msctest::Grid disc(4);
    EXPECT_EQ(regionChi(disc.mesh, loops), 2);
    EXPECT_EQ(loops, 1);
    kxGeom::TopoMesh annulus;
    testmesh::buildTopoMesh(testmesh::cylinder(1.0, 1.0, 12, 3), annulus);
    EXPECT_EQ(regionChi(annulus, loops), 2);
    EXPECT_EQ(loops, 2);
    kxGeom::TopoMesh torus;
    testmesh::buildTopoMesh(testmesh::torus(1.0, 0.4, 12, 6), torus);
    EXPECT_EQ(regionChi(torus, loops), 0);
    EXPECT_EQ(loops, 0);
}

TEST(DetectBridge, SharpHandleIsMarkedAndFlatMeshIsNot)
{
    std::vector<std::string> lines;
    static std::vector<std::string>* sink;
    sink = &lines;
    RetopoLog::m_pLogCallback = [](const char* s) { sink->push_back(s); };
    msctest::Grid flat(4);
    {
        auto msc = msctest::complexOn(flat.mesh);
        DetectBridge(msc.get(), 90.0, 4);
    }
    for (auto v = flat.mesh.firstVertex(); !v.isNull(); v = v.next()) EXPECT_FALSE(getVertexBridgeMark(v));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "numBridgeVertices = 0\n");

    // A thin torus with a triangular tube: every tube edge folds by 120 degrees and
    // four rings reach around the handle.
    kxGeom::TopoMesh torus;
    testmesh::buildTopoMesh(testmesh::torus(1.0, 0.3, 6, 3), torus);
    {
        auto msc = msctest::complexOn(torus);
        DetectBridge(msc.get(), 90.0, 4);
    }
    int marked = 0;
    for (auto v = torus.firstVertex(); !v.isNull(); v = v.next()) marked += getVertexBridgeMark(v) ? 1 : 0;
    EXPECT_GT(marked, 0);
    EXPECT_EQ(lines.back(), "numBridgeVertices = " + std::to_string(marked) + "\n");
    RetopoLog::m_pLogCallback = nullptr;
}

} // namespace
