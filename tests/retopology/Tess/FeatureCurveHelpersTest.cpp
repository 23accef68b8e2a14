// The curve-cutting helpers that the phase does not call: edges across faces, chain
// repair, continuity of face points, the chord cut of one triangle and the per-curve
// crossing-face lists with their check.
#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <vector>

#include "retopology/include/FeatureCutting.h"
#include "retopology/include/UtilMetadata.h"

using kxLinear::Point;

namespace {

// Two unit quads side by side: bottom row v0 v1 v2, top row v3 v4 v5.
struct TwoQuads {
    TopoMesh mesh;
    TopoMeshVertex v[6];
    TwoQuads()
    {
        for (int i = 0; i < 6; ++i) v[i] = mesh.allocVertex(Point(i % 3, i / 3, 0));
        mesh.allocFace({v[0], v[1], v[4], v[3]});
        mesh.allocFace({v[1], v[2], v[5], v[4]});
        kxGeom::meshTwin(mesh);
    }
    TopoMeshEdge edge(int a, int b) { return mesh.findEdge(v[a], v[b]); }
};

int eulerCharacteristic(TopoMesh& mesh)
{
    int edges = 0;
    for (TopoMeshEdge e = mesh.firstEdge(); !e.isNull(); e = e.next()) edges += e.twin().isNull() ? 2 : 1;
    return mesh.numVertices() - edges / 2 + mesh.numFaces();
}

TEST(FeatureCurveHelpers, EdgeAcrossAFaceOnlyWhereTheVerticesShareOne)
{
    const struct {
        const char* name;
        int a, b;
        bool existing, made;
    } cases[] = {
        {"an existing edge", 0, 1, true, false},
        {"opposite corners of one quad", 0, 4, false, true},
        {"corners of different quads", 0, 5, false, false},
        {"the same vertex", 2, 2, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TwoQuads q;
        const int faces = q.mesh.numFaces();
        kx::vector<TopoMeshEdge> got = cc::connectedEdgesIn2(q.mesh, q.v[c.a], q.v[c.b]);
        ASSERT_EQ(got.size(), c.existing || c.made ? 1u : 0u);
        EXPECT_EQ(q.mesh.numFaces(), faces + (c.made ? 1 : 0));
        if (!got.empty()) {
            EXPECT_EQ(got.front().origin(), q.v[c.a]);
            EXPECT_EQ(got.front().dest(), q.v[c.b]);
        }
        EXPECT_TRUE(q.mesh.isConsistent());
    }
}

TEST(FeatureCurveHelpers, ChainGapIsBridgedAfterTheEdgeBeyondIt)
{
    // Left side, bottom of the first quad, then the right side: v1 to v2 is missing.
    TwoQuads q;
    kx::list<TopoMeshEdge> chain{q.edge(3, 0), q.edge(0, 1), q.edge(2, 5), q.edge(5, 4)};
    cc::fixDisconnectedEdges(q.mesh, chain);
    ASSERT_EQ(chain.size(), 5u);
    TopoMeshEdge bridge = *cc::iteratorNext(chain.begin(), 3);
    EXPECT_TRUE((bridge.origin() == q.v[1] && bridge.dest() == q.v[2]) || (bridge.origin() == q.v[2] && bridge.dest() == q.v[1]));
    EXPECT_EQ(cc::iteratorNext(chain.begin(), 0), chain.begin());
    EXPECT_EQ(cc::iteratorNext(chain.begin(), -2), chain.begin());
    // A connected chain, and a gap without a remembered vertex, stay as they are.
    kx::list<TopoMeshEdge> whole{q.edge(3, 0), q.edge(0, 1), q.edge(1, 2)};
    cc::fixDisconnectedEdges(q.mesh, whole);
    EXPECT_EQ(whole.size(), 3u);
    kx::list<TopoMeshEdge> open{q.edge(0, 1), q.edge(2, 5)};
    cc::fixDisconnectedEdges(q.mesh, open);
    EXPECT_EQ(open.size(), 2u);
}

TEST(FeatureCurveHelpers, ContinuityGapsAndCrossingFaceLists)
{
    // A strip of triangles along x; points on faces 0, 1 (touching) and 4 (apart).
    TopoMesh mesh;
    std::vector<TopoMeshVertex> bottom, top;
    for (int i = 0; i < 4; ++i) {
        bottom.push_back(mesh.allocVertex(Point(i, 0, 0)));
        top.push_back(mesh.allocVertex(Point(i, 1, 0)));
    }
    std::vector<TopoMeshFace> f;
    for (int i = 0; i < 3; ++i) {
        f.push_back(mesh.allocFace({bottom[i], bottom[i + 1], top[i + 1]}));
        f.push_back(mesh.allocFace({bottom[i], top[i + 1], top[i]}));
    }
    kxGeom::meshTwin(mesh);
    std::vector<std::unique_ptr<cc::TopoPoint>> owned;
    auto on = [&owned](TopoMeshFace face) {
        owned.emplace_back(cc::CreateTopoPointHOnTri(face, 0.3f, 0.3f, 0.4f));
        return owned.back().get();
    };
    cc::CurvePoints curve{on(f[0]), on(f[1]), on(f[4]), on(f[5])};
    cc::CurvePoints gaps;
    EXPECT_FALSE(cc::checkContinuity(curve, gaps));
    ASSERT_EQ(gaps.size(), 1u);
    EXPECT_EQ(gaps.front(), *std::next(curve.begin()));
    cc::CurvePoints joined{on(f[1]), on(f[0]), on(f[2])}; // each pair shares a corner
    EXPECT_TRUE(cc::checkContinuity(joined, gaps));
    EXPECT_TRUE(gaps.empty());

    // Two curves meeting on faces 1 and 4.
    kx::list<cc::CurvePoints> curves{cc::CurvePoints{on(f[0]), on(f[1]), on(f[4])}, cc::CurvePoints{on(f[4]), on(f[1]), on(f[1])}};
    kx::vector<TopoMeshFace> touched, crossing;
    kx::vector<kx::vector<cc::CurvePoints*>> touchedCurves, crossingCurves;
    cc::findCrossFaces(curves, touched, touchedCurves, crossing, crossingCurves);
    ASSERT_EQ(crossing.size(), 2u);
    kx::vector<cc::CurvePoints*> pointers;
    kx::vector<kx::vector<TopoMeshFace>> perCurve;
    cc::findCrossFacesAlongCurves(curves, crossing, crossingCurves, pointers, perCurve);
    ASSERT_EQ(pointers.size(), 2u);
    EXPECT_EQ(pointers[0], &curves.front());
    ASSERT_EQ(perCurve.size(), 2u);
    EXPECT_EQ(perCurve[0], (kx::vector<TopoMeshFace>{f[1], f[4]}));
    EXPECT_EQ(perCurve[1], (kx::vector<TopoMeshFace>{f[4], f[1]})); // order of first touch, each once
    EXPECT_TRUE(cc::validateTheseArrays(crossing, crossingCurves, pointers, perCurve));
    perCurve[1].pop_back();
    EXPECT_FALSE(cc::validateTheseArrays(crossing, crossingCurves, pointers, perCurve));
    kx::vector<cc::CurvePoints*> stranger{pointers[1]};
    EXPECT_FALSE(cc::validateTheseArrays(crossing, crossingCurves, stranger, perCurve));
    kx::list<cc::CurvePoints> none;
    cc::findCrossFacesAlongCurves(none, crossing, crossingCurves, pointers, perCurve);
    EXPECT_TRUE(pointers.empty());
}

TEST(FeatureCurveHelpers, ChordCutOfOneTriangle)
{
    const struct {
        const char* name;
        Point P, Q;
    } cases[] = {{"steep chord", Point(0.2, 0.1, 0), Point(0.25, 0.6, 0)},
                 {"flat chord", Point(0.1, 0.2, 0), Point(0.6, 0.25, 0)},
                 {"reversed", Point(0.25, 0.6, 0), Point(0.2, 0.1, 0)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TopoMesh mesh;
        TopoMeshVertex a = mesh.allocVertex(Point(0, 0, 0)), b = mesh.allocVertex(Point(1, 0, 0)),
                       d = mesh.allocVertex(Point(0, 1, 0));
        for (TopoMeshVertex x : {a, b, d}) {
            setVertexSizeMax(x, x == a ? 1.0f : 3.0f);
            setVertexSizeMin(x, 2.0f);
        }
        TopoMeshFace face = mesh.allocFace({a, b, d});
        kxGeom::meshTwin(mesh);
        const int chi = eulerCharacteristic(mesh);
        TopoMeshEdge cut = cc::scoreOneFaceAlongIsolatedCurve(mesh, face, c.P, c.Q);
        ASSERT_FALSE(cut.isNull());
        const Point ends[2] = {cut.origin().point(), cut.dest().point()};
        const bool forward = (ends[0] - c.P).length() < 1e-12 && (ends[1] - c.Q).length() < 1e-12;
        const bool backward = (ends[0] - c.Q).length() < 1e-12 && (ends[1] - c.P).length() < 1e-12;
        EXPECT_TRUE(forward || backward);
        EXPECT_EQ(mesh.numVertices(), 5);
        for (TopoMeshFace g = mesh.firstFace(); !g.isNull(); g = g.next()) EXPECT_EQ(g.numVertices(), 3);
        EXPECT_EQ(eulerCharacteristic(mesh), chi);
        EXPECT_TRUE(mesh.isConsistent());
        for (TopoMeshVertex x : {cut.origin(), cut.dest()}) EXPECT_FLOAT_EQ(getVertexSizeMin(x), 2.0f);
    }
    TopoMesh empty;
    EXPECT_TRUE(cc::scoreOneFaceAlongIsolatedCurve(empty, TopoMeshFace(), Point(), Point(1, 0, 0)).isNull());
    kx::vector<cc::TopoPoint> noPoints;
    EXPECT_TRUE(cc::scoreOneFaceAlongIsolatedCurve(&empty, noPoints, false, 0).isNull());
}

} // namespace
