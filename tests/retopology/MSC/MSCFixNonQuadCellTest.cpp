#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "MSCFixtures.h"
#include "retopology/include/MSC/MSCBuildMSCTopology.h"
#include "retopology/include/MSC/MSCFixNonQuadCell.h"
#include "retopology/include/MSC/MSCRefine.h"

using namespace Retopo;
using kxGeom::TopoMeshEdge;
using kxGeom::TopoMeshFace;
using kxGeom::TopoMeshVertex;

namespace {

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

MSCNode* makeNode(MSCImp* msc, TopoMeshVertex v, char kind, int wedges, float scalar)
{
    setVertexScalar(v, scalar);
    if (kind == 'S') {
        msc->setVertexType(v, MSCImp::eSaddle);
        Star* star = new Star(v);
        kx::vector<TopoMeshVertex> ring;
        kx::vector<TopoMeshEdge> spokes;
        getOneRing(v, ring, spokes);
        for (int w = 0; w < wedges; ++w) star->wedges.push_back(Star::Wedge(w % 2 == 0, ring[w % ring.size()]));
        setVertexStar(v, star);
        return msc->createNode(v, MSCNode::eSaddle, nullptr);
    }
    const bool max = kind == 'X';
    msc->setVertexType(v, max ? MSCImp::eMaximum : MSCImp::eMinimum);
    return msc->createNode(v, max ? MSCNode::eMaximum : MSCNode::eMinimum, nullptr);
}

// ---------------------------------------------------------------------------
// classification

// One ring position: kind S(addle), X (maximum) or N (minimum); b on the boundary;
// the star's wedge count of a saddle; the wave value; or a repeat of an earlier position.
struct Entry {
    char kind;
    bool boundary;
    int wedges;
    float scalar;
    int repeat;
};
Entry S(int w, bool b = true) { return {'S', b, w, 0.0f, -1}; }
Entry Si() { return {'S', false, 4, 0.0f, -1}; }
Entry Xb(float s = 0.5f) { return {'X', true, 0, s, -1}; }
Entry Xi(float s = 0.5f) { return {'X', false, 0, s, -1}; }
Entry Nb(float s = -0.5f) { return {'N', true, 0, s, -1}; }
Entry Ni(float s = -0.5f) { return {'N', false, 0, s, -1}; }
Entry Same(int k) { return {'=', false, 0, 0.0f, k}; }

struct RingCase {
    const char* what;
    std::vector<Entry> ring;
    int type;
};

int classify(const std::vector<Entry>& ring, std::function<void(CellCase&)> inspect = nullptr)
{
    msctest::Grid g(30, 30.0);
    auto msc = msctest::complexOn(g.mesh);
    MSCCell* cell = new MSCCell(0, msc.get());
    int nb = 1, ni = 1;
    for (const Entry& e : ring) {
        if (e.repeat >= 0) {
            cell->m_nodes.push_back(cell->m_nodes[e.repeat]);
        } else {
            const TopoMeshVertex v = e.boundary ? g.at(nb++, 0) : g.at(ni++, 5);
            cell->m_nodes.push_back(makeNode(msc.get(), v, e.kind, e.wedges, e.scalar));
        }
        cell->arcs.push_back(nullptr);
    }
    CellCase cc(msc.get(), cell);
    if (inspect) inspect(cc);
    return cc.type;
}

TEST(NonQuadCellClassification, CaseRules)
{
    const RingCase cases[] = {
        {"four nodes", {S(2), Xb(), Si(), Ni()}, 1},
        {"interior eight-node ring", {Si(), Xi(), Si(), Ni(), Si(), Xi(), Si(), Ni()}, 0},
        {"six nodes with a two-wedge boundary saddle", {S(2), Xb(), Si(), Ni(), Si(), Nb()}, 1},
        {"interior six-node ring", {Si(), Xi(), Si(), Ni(), Si(), Ni()}, 0},
        // one two-wedge boundary saddle at 0, boundary extrema at 1 and 7
        {"n(5) interior and similar to n(1)", {S(2), Xb(0.5f), Si(), Ni(), Si(), Xi(0.51f), Si(), Nb()}, 2},
        {"a difference of exactly 0.02 is not similar",
         {S(2), Xb(0.0f), Si(), Ni(0.5f), Si(), Xi(0.02f), Si(), Nb(-0.5f)}, 4},
        {"n(3) interior and similar to n(7)", {S(2), Xb(0.5f), Si(), Ni(-0.5f), Si(), Xi(0.9f), Si(), Nb(-0.51f)}, 3},
        {"no near-equal extremum", {S(2), Xb(0.5f), Si(), Ni(0.0f), Si(), Xi(0.9f), Si(), Nb(-0.5f)}, 4},
        {"the saddle listed twice is counted once",
         {S(2), Xb(0.5f), Si(), Ni(0.0f), Same(0), Xi(0.9f), Si(), Nb(-0.5f)}, 4},
        {"two two-wedge saddles and three boundary extrema",
         {S(2), Nb(), S(2), Xb(0.0f), Si(), Ni(0.9f), Si(), Xb(0.3f)}, 6},
        {"two two-wedge saddles not two apart", {S(2), Nb(), Si(), Xb(), S(2), Ni(), Si(), Xb()}, 0},
        // a pair of saddles with more wedges at 0 and 2 around the boundary extremum at 1
        {"pair, n(5) similar to n(1)", {S(3), Xb(0.5f), S(4), Ni(), Si(), Xi(0.5f), Si(), Ni()}, 6},
        {"pair, n(7) similar to n(3)", {S(3), Xb(0.5f), S(4), Nb(-0.5f), Si(), Xi(0.9f), Si(), Ni(-0.5f)}, 5},
        {"pair, n(3) similar to n(7)", {S(3), Xb(0.5f), S(3), Ni(-0.5f), Si(), Xi(0.9f), Si(), Nb(-0.5f)}, 7},
        {"pair without a near-equal extremum", {S(3), Xb(0.5f), S(4), Nb(-0.5f), Si(), Xi(0.9f), Si(), Ni(0.3f)}, 0},
        {"two three-wedge saddles that are no pair", {S(3), Xb(), Si(), Ni(), S(3), Xi(), Si(), Ni()}, 0},
        {"three-wedge saddle, boundary goes on after it", {S(3), Xb(), Si(), Ni(), Si(), Xi(), Si(), Ni()}, 8},
        {"four-wedge saddle, boundary goes on before it", {S(4), Xi(), Si(), Ni(), Si(), Xi(), Si(), Nb()}, 9},
        // twelve nodes
        {"two- and three-wedge saddles", {S(2), Xb(), Si(), Ni(), Si(), Xi(), S(3), Ni(), Si(), Xi(), Si(), Nb()}, 11},
        {"one two-wedge saddle", {S(2), Xb(), Si(), Ni(), Si(), Xi(), Si(), Ni(), Si(), Xi(), Si(), Nb()}, 12},
        {"two two-wedge saddles and a three-wedge one",
         {S(2), Xb(), S(2), Ni(), Si(), Xi(), S(3), Ni(), Si(), Xi(), Si(), Nb()}, 13},
        {"two two-wedge saddles", {S(2), Xb(), S(2), Ni(), Si(), Xi(), Si(), Ni(), Si(), Xi(), Si(), Nb()}, 14},
        {"three-wedge saddle and one boundary extremum",
         {S(3), Xb(), Si(), Ni(), Si(), Xi(), Si(), Ni(), Si(), Xi(), Si(), Ni()}, 15},
        {"three two-wedge saddles", {S(2), Xb(), S(2), Ni(), S(2), Xi(), Si(), Ni(), Si(), Xi(), Si(), Nb()}, 0},
        {"ten nodes with a boundary saddle", {S(2), Xb(), Si(), Ni(), Si(), Xi(), Si(), Ni(), Si(), Nb()}, 1},
    };
    for (const RingCase& c : cases) EXPECT_EQ(classify(c.ring), c.type) << c.what;
}

TEST(NonQuadCellClassification, RecordsBoundaryNodesAndOrdersASaddlePair)
{
    // the pair at 6 and 0 wraps round the ring: it is stored from 6 on
    classify({S(3), Xi(), Si(), Ni(), Si(), Ni(), S(3), Xb()}, [](CellCase& cc) {
        EXPECT_TRUE(cc.hasBoundarySaddle);
        EXPECT_EQ(cc.threeWedgePositions, (kx::vector<int>{6, 0}));
        EXPECT_EQ(cc.threeWedgeSaddles[0], cc.cell->m_nodes[6]);
        EXPECT_EQ(cc.maximumPositions, (kx::vector<int>{7}));
        EXPECT_TRUE(cc.minimumPositions.empty());
        int first = -1, second = -1;
        EXPECT_TRUE(cc.findSaddlePair_ThreeFour(first, second));
        EXPECT_EQ(first, 6);
        EXPECT_EQ(second, 0);
        EXPECT_FALSE(cc.findSaddlePair_TwoTwo(first, second));
        EXPECT_EQ(first, 8);
        EXPECT_EQ(second, 1);
        int saddle = -1, direction = 0;
        EXPECT_TRUE(cc.findSaddleCriticalPair(saddle, direction));
        EXPECT_EQ(saddle, 0);
        EXPECT_EQ(direction, -1); // n(1) lies inside
    });
    // a three- and a four-wedge saddle each take slot 0 of their own vectors
    classify({S(4), Xi(), Si(), Ni(), Si(), Ni(), S(3), Xb()}, [](CellCase& cc) {
        EXPECT_EQ(cc.threeWedgePositions, (kx::vector<int>{6}));
        EXPECT_EQ(cc.fourWedgePositions, (kx::vector<int>{0}));
    });
    classify({Si(), Xi(), Si(), Ni(), Si(), Ni(), Si(), Ni()}, [](CellCase& cc) {
        int saddle = -1, direction = 0;
        EXPECT_FALSE(cc.findSaddleCriticalPair(saddle, direction));
        EXPECT_EQ(saddle, 8);
    });
}

TEST(NonQuadCellClassification, RingOfFewerThanFourNodesRaises)
{
    EXPECT_NE(raised([] { classify({S(2), Xb(), Ni()}); }).find("Cell's nodes size less than 4"), std::string::npos);
    EXPECT_NE(raised([] { classify({}); }).find("Cell's nodes size less than 4"), std::string::npos);
}

// ---------------------------------------------------------------------------
// an eight-node cell on a 12 x 12 grid of unit squares
//
//   n3 (2,6) -- n4 (5,6) -- D (7,6) ------- (10,6)
//    |                                       |
//   n2 (2,3)                                n6 (10,3)
//    |                                       |
//   T (2,0) ----------- S (7,0) --------- n7 (10,0)
//
// S is a two-wedge saddle, T a maximum, n7 a minimum; with base 0 they lie on the
// mesh boundary. The ring runs S, T, n2, n3, n4, D, n6, n7 with arc i between node
// i - 1 and node i.
struct EightRing {
    msctest::Grid g{12, 12.0};
    std::unique_ptr<MSCImp> msc = msctest::complexOn(g.mesh);
    MSCNode* n[8] = {};
    MSCArc* a[8] = {};
    MSCCell* cell = nullptr;
    int base;

    TopoMeshVertex at(int i, int j) const { return g.at(i, base + j); }

    MSCArc* arc(int from, std::vector<std::pair<int, int>> points, bool ascending)
    {
        MSCArc* arc = msc->createArc(n[from]->vertex(), ascending, true);
        kx::vector<TopoMeshVertex> path;
        for (auto [i, j] : points) path.push_back(at(i, j));
        msc->lengthenArc(arc, path, 0, path.size(), false);
        if (!msc->getVertexNode(path[0])) msc->setVertexType(path[0], ascending ? MSCImp::eAscendingDeepest : MSCImp::eDescendingDeepest);
        return arc;
    }

    EightRing(int baseRow, float draggedScalar) : base(baseRow)
    {
        MSCImp* m = msc.get();
        n[0] = makeNode(m, at(7, 0), 'S', 0, 0.0f);
        n[1] = makeNode(m, at(2, 0), 'X', 0, 0.5f);
        n[2] = makeNode(m, at(2, 3), 'S', 0, 0.0f);
        n[3] = makeNode(m, at(2, 6), 'N', 0, -0.5f);
        n[4] = makeNode(m, at(5, 6), 'S', 0, 0.0f);
        n[5] = makeNode(m, at(7, 6), 'X', 0, draggedScalar);
        n[6] = makeNode(m, at(10, 3), 'S', 0, 0.0f);
        n[7] = makeNode(m, at(10, 0), 'N', 0, -0.5f);
        a[1] = arc(0, {{6, 0}, {5, 0}, {4, 0}, {3, 0}, {2, 0}}, true);
        a[0] = arc(0, {{8, 0}, {9, 0}, {10, 0}}, false);
        a[2] = arc(2, {{2, 2}, {2, 1}, {2, 0}}, true);
        a[3] = arc(2, {{2, 4}, {2, 5}, {2, 6}}, false);
        a[4] = arc(4, {{4, 6}, {3, 6}, {2, 6}}, false);
        a[5] = arc(4, {{6, 6}, {7, 6}}, true);
        a[6] = arc(6, {{10, 4}, {10, 5}, {10, 6}, {9, 6}, {8, 6}, {7, 6}}, true);
        a[7] = arc(6, {{10, 2}, {10, 1}, {10, 0}}, false);
        // S's two wedges in its ring order: down to n7 first, up to T last
        Star* star = getVertexStar(n[0]->vertex());
        star->wedges = {Star::Wedge(false, at(8, 0)), Star::Wedge(true, at(6, 0))};
        for (int k : {2, 4, 6}) {
            Star* s = getVertexStar(n[k]->vertex());
            for (MSCArc* x : n[k]->arcs()) s->wedges.push_back(Star::Wedge(x->type() == MSCArc::eAscending, x->vertices()[1]));
        }
        cell = new MSCCell(0, m);
        cell->m_nodes.assign(n, n + 8);
        cell->arcs.assign(a, a + 8);
        kx::vector<TopoMeshVertex> V;
        kx::vector<TopoMeshFace> F;
        kx::vector<TopoMeshEdge> E;
        InitializeCellRegion(m, getEdge(at(3, 1), at(4, 1)).face(), cell, V, F, E, false, false, 0);
    }

    // The cell of the faces around a vertex that have one.
    std::set<MSCCell*> cellsAround(TopoMeshVertex v)
    {
        kx::vector<TopoMeshFace> faces;
        kx::vector<TopoMeshEdge> opposite;
        getOneRingFaces(v, faces, opposite);
        std::set<MSCCell*> out;
        for (TopoMeshFace f : faces)
            if (MSCCell* c = msc->getFaceCell(f)) out.insert(c);
        return out;
    }

    // Every listed face is alive and names its cell; no face names a cell that does not list it.
    void expectConsistentFaces()
    {
        std::set<const kxGeom::FaceRec*> live;
        for (TopoMeshFace f = g.mesh.firstFace(); !f.isNull(); f = f.next()) live.insert(f.rec());
        size_t listed = 0;
        for (MSCCell* c : msc->cells()) {
            for (TopoMeshFace f : c->faces) {
                ASSERT_TRUE(live.count(f.rec())) << "cell " << c->index << " lists a removed face";
                EXPECT_EQ(msc->getFaceCell(f), c) << "cell " << c->index;
            }
            listed += c->faces.size();
        }
        size_t named = 0;
        for (TopoMeshFace f = g.mesh.firstFace(); !f.isNull(); f = f.next()) named += msc->getFaceCell(f) != nullptr;
        EXPECT_EQ(named, listed);
    }
};

// Every cell's faces border all the arcs of its ring, and each listed face names its cell.
void expectRegionsMatchRings(MSCImp* msc)
{
    for (MSCCell* c : msc->cells()) {
        const kx::vector<TopoMeshFace> faces(c->faces.begin(), c->faces.end());
        ASSERT_FALSE(faces.empty()) << "cell " << c->index;
        kx::vector<MSCArc*> border;
        GetBoundaryArcs(msc, faces, border);
        for (MSCArc* a : c->arcs) EXPECT_NE(std::find(border.begin(), border.end(), a), border.end()) << "cell " << c->index;
        for (TopoMeshFace f : faces) EXPECT_EQ(msc->getFaceCell(f), c);
    }
}

using Nodes = kx::vector<MSCNode*>;
using Arcs = kx::vector<MSCArc*>;

TEST(NonQuadCellRepair, DriverDragsTheInnerExtremumOntoTheBoundaryOne)
{
    EightRing r(0, 0.51f); // D within 0.02 of T: case 2
    MSCNode* T = r.n[1];
    const TopoMeshVertex d = r.n[5]->vertex();
    const int before = r.g.mesh.numVertices();
    {
        CellCase cc(r.msc.get(), r.cell);
        ASSERT_EQ(cc.type, 2);
    }
    FixNonQuadCells(r.msc.get());
    ASSERT_EQ(r.msc->cells().size(), 2);
    MSCCell* kept = r.msc->cells()[0];
    MSCCell* added = r.msc->cells()[1];
    EXPECT_EQ(kept, r.cell);
    EXPECT_EQ(added->index, 1u);
    EXPECT_EQ(kept->m_nodes, (Nodes{T, r.n[2], r.n[3], r.n[4]}));
    EXPECT_EQ(kept->arcs, (Arcs{r.a[5], r.a[2], r.a[3], r.a[4]}));
    EXPECT_EQ(added->m_nodes, (Nodes{T, r.n[6], r.n[7], r.n[0]}));
    EXPECT_EQ(added->arcs, (Arcs{r.a[1], r.a[6], r.a[7], r.a[0]}));
    // the dragged maximum is gone; its arcs run on into T
    EXPECT_EQ(r.msc->getVertexNode(d), nullptr);
    EXPECT_EQ(r.msc->getVertexType(d), MSCImp::eRegular);
    for (MSCArc* x : {r.a[5], r.a[6]}) {
        EXPECT_EQ(x->node(1), T);
        EXPECT_EQ(x->vertices().back(), T->vertex());
        EXPECT_TRUE(T->hasArc(x));
        EXPECT_NE(RingPosition(x->vertices(), d), -1);
    }
    int maxima = 0;
    for (MSCNode* x : r.msc->nodes()) maxima += x->type() == MSCNode::eMaximum;
    EXPECT_EQ(maxima, 1);
    // the faces fall to the sides of the new path; the refinement stays
    EXPECT_EQ(r.cellsAround(r.n[3]->vertex()), std::set<MSCCell*>{kept});
    EXPECT_EQ(r.cellsAround(r.n[7]->vertex()), std::set<MSCCell*>{added});
    EXPECT_EQ(r.cellsAround(r.n[4]->vertex()), std::set<MSCCell*>{kept});
    EXPECT_EQ(r.cellsAround(r.n[6]->vertex()), std::set<MSCCell*>{added});
    r.expectConsistentFaces();
    expectRegionsMatchRings(r.msc.get());
    EXPECT_GT(r.g.mesh.numVertices(), before);
    msctest::expectChecksPass(r.msc.get(), CheckArcs);

    // a layout of quads only is left as it is
    FixNonQuadCells(r.msc.get());
    ASSERT_EQ(r.msc->cells().size(), 2);
    EXPECT_EQ(r.msc->cells()[0], kept);
    EXPECT_EQ(r.msc->cells()[1], added);
    EXPECT_EQ(kept->index, 0u);
    EXPECT_FALSE(kept->nonQuad || added->nonQuad);
}

TEST(NonQuadCellRepair, DriverDragsBackwardWhenTheOtherPairIsNearEqual)
{
    EightRing r(0, 0.9f); // n3 within 0.02 of n7: case 3
    MSCNode* T = r.n[7];
    const TopoMeshVertex d = r.n[3]->vertex();
    FixNonQuadCells(r.msc.get());
    ASSERT_EQ(r.msc->cells().size(), 2);
    MSCCell* kept = r.msc->cells()[0];
    MSCCell* added = r.msc->cells()[1];
    EXPECT_EQ(added->m_nodes, (Nodes{T, r.n[4], r.n[5], r.n[6]}));
    EXPECT_EQ(added->arcs, (Arcs{r.a[7], r.a[4], r.a[5], r.a[6]}));
    EXPECT_EQ(kept->m_nodes, (Nodes{T, r.n[0], r.n[1], r.n[2]}));
    EXPECT_EQ(kept->arcs, (Arcs{r.a[3], r.a[0], r.a[1], r.a[2]}));
    EXPECT_EQ(r.msc->getVertexNode(d), nullptr);
    EXPECT_EQ(r.a[3]->node(1), T);
    EXPECT_EQ(r.a[4]->node(1), T);
    EXPECT_EQ(r.cellsAround(r.n[1]->vertex()), std::set<MSCCell*>{kept});
    EXPECT_EQ(r.cellsAround(r.n[5]->vertex()), std::set<MSCCell*>{added});
    r.expectConsistentFaces();
}

TEST(NonQuadCellRepair, DriverSupplementsTheBoundarySaddle)
{
    EightRing r(0, 0.9f); // no near-equal extremum: case 4
    setVertexScalar(r.n[3]->vertex(), -0.9f);
    MSCNode* S = r.n[0];
    FixNonQuadCells(r.msc.get());
    ASSERT_EQ(r.msc->cells().size(), 3);
    MSCCell* c0 = r.msc->cells()[1];
    MSCCell* c1 = r.msc->cells()[2];
    MSCCell* c2 = r.msc->cells()[0];
    EXPECT_EQ(c2, r.cell);
    Star* star = getVertexStar(S->vertex());
    ASSERT_EQ(star->wedges.size(), 4);
    EXPECT_FALSE(star->wedges[0].ascending);
    EXPECT_TRUE(star->wedges[1].ascending); // opposite to the first
    EXPECT_FALSE(star->wedges[2].ascending);
    EXPECT_TRUE(star->wedges[3].ascending);
    EXPECT_EQ(r.msc->getVertexType(star->wedges[1].deepest()), MSCImp::eAscendingDeepest);
    EXPECT_EQ(r.msc->getVertexType(star->wedges[2].deepest()), MSCImp::eDescendingDeepest);
    ASSERT_EQ(S->arcs().size(), 4u);
    MSCArc* A0 = c2->arcs[0];
    MSCArc* A1 = c2->arcs[1];
    EXPECT_EQ(A0->node(0), S);
    EXPECT_EQ(A1->node(0), S);
    EXPECT_EQ(A0->findTerminal(false), r.n[5]->vertex());
    EXPECT_EQ(A1->findTerminal(false), r.n[3]->vertex());
    EXPECT_EQ(c0->m_nodes, (Nodes{S, r.n[5], r.n[6], r.n[7]}));
    EXPECT_EQ(c0->arcs, (Arcs{r.a[0], A0, r.a[6], r.a[7]}));
    EXPECT_EQ(c1->m_nodes, (Nodes{S, r.n[1], r.n[2], r.n[3]}));
    EXPECT_EQ(c1->arcs, (Arcs{A1, r.a[1], r.a[2], r.a[3]}));
    EXPECT_EQ(c2->m_nodes, (Nodes{S, r.n[3], r.n[4], r.n[5]}));
    EXPECT_EQ((Arcs{c2->arcs[2], c2->arcs[3]}), (Arcs{r.a[4], r.a[5]}));
    EXPECT_EQ(r.cellsAround(r.n[7]->vertex()), std::set<MSCCell*>{c0});
    EXPECT_EQ(r.cellsAround(r.n[1]->vertex()), std::set<MSCCell*>{c1});
    EXPECT_EQ(r.cellsAround(r.n[4]->vertex()), std::set<MSCCell*>{c2});
    r.expectConsistentFaces();
    expectRegionsMatchRings(r.msc.get());
}

TEST(NonQuadCellRepair, DriverDissolvesAnInteriorRingWithItsSaddles)
{
    EightRing r(1, 0.51f); // off the boundary: case 0
    FixNonQuadCells(r.msc.get());
    EXPECT_TRUE(r.msc->cells().empty());
    for (MSCNode* x : r.msc->nodes()) EXPECT_NE(x->type(), MSCNode::eSaddle);
    EXPECT_TRUE(r.msc->arcs().empty());
    for (TopoMeshFace f = r.g.mesh.firstFace(); !f.isNull(); f = f.next()) EXPECT_EQ(r.msc->getFaceCell(f), nullptr);
    for (TopoMeshVertex v : {r.at(7, 0), r.at(2, 3), r.at(5, 6), r.at(10, 3)}) {
        EXPECT_EQ(r.msc->getVertexType(v), MSCImp::eRegular);
        EXPECT_EQ(getVertexStar(v), nullptr);
    }
}

TEST(NonQuadCellRepair, DissolvingSpreadsAcrossTheSaddleArcsAndRemovesASharedSaddleOnce)
{
    EightRing r(1, 0.51f);
    // a quad beyond n2 that lists n2 twice, reached across n2's arcs; a quad of nodes
    // no removed saddle touches; and one that names S and T, which go with the saddles
    MSCCell* left = new MSCCell(1, r.msc.get());
    left->m_nodes = {r.n[2], r.n[3], r.n[2], r.n[1]};
    left->arcs = {r.a[2], r.a[3], r.a[3], r.a[2]};
    kx::vector<TopoMeshVertex> V;
    kx::vector<TopoMeshFace> F;
    kx::vector<TopoMeshEdge> E;
    InitializeCellRegion(r.msc.get(), getEdge(r.at(0, 4), r.at(1, 4)).face(), left, V, F, E, false, false, 0);
    MSCCell* far = new MSCCell(2, r.msc.get());
    for (int k = 0; k < 4; ++k) far->m_nodes.push_back(makeNode(r.msc.get(), r.g.at(11, 8 + k), k % 2 ? 'X' : 'N', 0, 0.0f));
    far->arcs.assign(4, nullptr);
    MSCCell* stale = new MSCCell(3, r.msc.get());
    stale->m_nodes = {r.n[0], r.n[1], r.n[0], r.n[1]};
    stale->arcs = {r.a[0], r.a[1], r.a[0], r.a[1]};
    ASSERT_NO_THROW(FixNonQuadCells(r.msc.get()));
    ASSERT_EQ(r.msc->cells().size(), 1);
    EXPECT_EQ(r.msc->cells()[0], far);
    EXPECT_EQ(far->index, 0u);
    for (TopoMeshFace f = r.g.mesh.firstFace(); !f.isNull(); f = f.next()) EXPECT_EQ(r.msc->getFaceCell(f), nullptr);
    EXPECT_TRUE(r.msc->arcs().empty());
    EXPECT_EQ(r.msc->nodes().size(), 4u);
}


// A twelve-node cell on a 16 x 10 grid: the two-wedge saddle S at (8,0) between the
// boundary maximum A1 at (2,0) and the boundary minimum A2 at (14,0); the ring runs
// S, A1 and up the left side, across row 6 and down the right side back to A2.
struct TwelveRing {
    msctest::Grid g{16, 16.0};
    std::unique_ptr<MSCImp> msc = msctest::complexOn(g.mesh);
    MSCNode* n[12] = {};
    MSCArc* a[12] = {};
    MSCCell* cell = nullptr;

    MSCArc* arc(int from, std::vector<std::pair<int, int>> points, bool ascending)
    {
        MSCArc* x = msc->createArc(n[from]->vertex(), ascending, true);
        kx::vector<TopoMeshVertex> path;
        for (auto [i, j] : points) path.push_back(g.at(i, j));
        msc->lengthenArc(x, path, 0, path.size(), false);
        if (!msc->getVertexNode(path[0])) msc->setVertexType(path[0], ascending ? MSCImp::eAscendingDeepest : MSCImp::eDescendingDeepest);
        return x;
    }

    TwelveRing(float b1, float b2)
    {
        MSCImp* m = msc.get();
        const int at[12][2] = {{8, 0}, {2, 0}, {2, 3}, {2, 6}, {4, 6}, {6, 6}, {8, 6}, {10, 6}, {12, 6}, {14, 6}, {14, 3}, {14, 0}};
        const char kind[] = "SXSNSXSNSXSN";
        const float value[12] = {0, 0.5f, 0, -0.5f, 0, b1, 0, b2, 0, 0.9f, 0, -0.5f};
        for (int k = 0; k < 12; ++k) n[k] = makeNode(m, g.at(at[k][0], at[k][1]), kind[k], 0, value[k]);
        a[1] = arc(0, {{7, 0}, {6, 0}, {5, 0}, {4, 0}, {3, 0}, {2, 0}}, true);
        a[0] = arc(0, {{9, 0}, {10, 0}, {11, 0}, {12, 0}, {13, 0}, {14, 0}}, false);
        a[2] = arc(2, {{2, 2}, {2, 1}, {2, 0}}, true);
        a[3] = arc(2, {{2, 4}, {2, 5}, {2, 6}}, false);
        a[4] = arc(4, {{3, 6}, {2, 6}}, false);
        a[5] = arc(4, {{5, 6}, {6, 6}}, true);
        a[6] = arc(6, {{7, 6}, {6, 6}}, true);
        a[7] = arc(6, {{9, 6}, {10, 6}}, false);
        a[8] = arc(8, {{11, 6}, {10, 6}}, false);
        a[9] = arc(8, {{13, 6}, {14, 6}}, true);
        a[10] = arc(10, {{14, 4}, {14, 5}, {14, 6}}, true);
        a[11] = arc(10, {{14, 2}, {14, 1}, {14, 0}}, false);
        getVertexStar(n[0]->vertex())->wedges = {Star::Wedge(false, g.at(9, 0)), Star::Wedge(true, g.at(7, 0))};
        for (int k = 2; k < 12; k += 2) {
            Star* s = getVertexStar(n[k]->vertex());
            for (MSCArc* x : n[k]->arcs()) s->wedges.push_back(Star::Wedge(x->type() == MSCArc::eAscending, x->vertices()[1]));
        }
        cell = new MSCCell(0, m);
        cell->m_nodes.assign(n, n + 12);
        cell->arcs.assign(a, a + 12);
        kx::vector<TopoMeshVertex> V;
        kx::vector<TopoMeshFace> F;
        kx::vector<TopoMeshEdge> E;
        InitializeCellRegion(m, getEdge(g.at(3, 1), g.at(4, 1)).face(), cell, V, F, E, false, false, 0);
    }
};

TEST(NonQuadCellRepair, TwelveNodeRingWithOneTwoWedgeSaddleEndsInQuads)
{
    struct Case {
        const char* what;
        float b1, b2;
        int cells;
    } cases[] = {
        {"both pairs near-equal: two drags", 0.51f, -0.51f, 3},
        // the eight-node rest is repaired in the same pass: by a supplement (three quads)
        // or by a drag (two quads)
        {"A1 and B1 near-equal: a drag, then a supplement", 0.51f, -0.9f, 4},
        {"A2 and B2 near-equal: a drag, then a drag of n3 onto A2", 0.9f, -0.51f, 3},
        {"neither: a supplement, then a drag onto A1", 0.9f, -0.9f, 4},
    };
    for (const Case& c : cases) {
        TwelveRing r(c.b1, c.b2);
        {
            CellCase cc(r.msc.get(), r.cell);
            ASSERT_EQ(cc.type, 12) << c.what;
        }
        FixNonQuadCells(r.msc.get());
        ASSERT_EQ(r.msc->cells().size(), c.cells) << c.what;
        for (MSCCell* x : r.msc->cells()) {
            EXPECT_EQ(x->m_nodes.size(), 4) << c.what << ", cell " << x->index;
            EXPECT_FALSE(x->nonQuad) << c.what;
        }
        expectRegionsMatchRings(r.msc.get());
        for (int k : {1, 9, 11}) EXPECT_EQ(r.msc->getVertexNode(r.n[k]->vertex()), r.n[k]) << c.what << ": corner " << k << " stays";
    }
}

TEST(NonQuadCellRepair, TwelveNodeRingsOfTheDragRepairsGiveTheSameQuads)
{
    // case 12 with both pairs near-equal, and the repair of case 11 on the same ring
    std::set<kx::vector<int>> rings[2];
    for (int variant = 0; variant < 2; ++variant) {
        TwelveRing r(0.51f, -0.51f);
        if (variant == 0) Critical_TwoWedgeSaddle_critical_12(r.msc.get(), r.cell, r.n[0], 0);
        else Critical_TwoWedge_critical_ThreeWedge_12(r.msc.get(), r.cell, 0);
        ASSERT_EQ(r.msc->cells().size(), 3);
        for (MSCCell* x : r.msc->cells()) {
            kx::vector<int> ring;
            for (MSCNode* p : x->m_nodes) ring.push_back(static_cast<int>(std::find(r.n, r.n + 12, p) - r.n));
            std::rotate(ring.begin(), std::min_element(ring.begin(), ring.end()), ring.end());
            rings[variant].insert(ring);
        }
        expectRegionsMatchRings(r.msc.get());
    }
    EXPECT_EQ(rings[0], (std::set<kx::vector<int>>{{0, 1, 6, 11}, {1, 2, 3, 4}, {8, 9, 10, 11}}));
    EXPECT_EQ(rings[0], rings[1]);
}

TEST(NonQuadCellRepair, TwelveNodeRingWithAThreeWedgeSaddleDragsBothFarExtremaOntoOneCorner)
{
    TwelveRing r(0.9f, -0.9f);
    // S as a saddle of three wedges: case 15, the boundary going on towards A1
    Star* star = getVertexStar(r.n[0]->vertex());
    star->wedges.insert(star->wedges.begin() + 1, Star::Wedge(true, r.g.at(8, 1)));
    {
        CellCase cc(r.msc.get(), r.cell);
        ASSERT_EQ(cc.type, 15);
    }
    FixNonQuadCells(r.msc.get());
    ASSERT_EQ(r.msc->cells().size(), 3);
    MSCNode* A = r.n[1];
    EXPECT_EQ(r.msc->cells()[1]->m_nodes, (Nodes{A, r.n[10], r.n[11], r.n[0]}));
    EXPECT_EQ(r.msc->cells()[2]->m_nodes, (Nodes{A, r.n[6], r.n[7], r.n[8]}));
    EXPECT_EQ(r.msc->cells()[0]->m_nodes, (Nodes{A, r.n[2], r.n[3], r.n[4]}));
    for (TopoMeshVertex v : {r.g.at(6, 6), r.g.at(14, 6)}) EXPECT_EQ(r.msc->getVertexNode(v), nullptr) << "n5 and n9 are merged into A1";
    for (int k : {4, 6, 8, 10})
        for (MSCArc* x : r.msc->getVertexNode(r.n[k]->vertex())->arcs())
            if (x->type() == MSCArc::eAscending) {
                EXPECT_EQ(x->node(1), A);
            }
    expectRegionsMatchRings(r.msc.get());
}

TEST(NonQuadCellRepair, DeletingBoundaryCriticalsJoinsTheBoundaryArcs)
{
    // S (four wedges) at (12,0), then along the boundary the maximum at (9,0), the
    // two-wedge saddle at (6,0) and the minimum at (3,0); the ring closes inside
    msctest::Grid g(16, 16.0);
    auto msc = msctest::complexOn(g.mesh);
    MSCImp* m = msc.get();
    const int at[8][2] = {{12, 0}, {9, 0}, {6, 0}, {3, 0}, {3, 3}, {3, 6}, {8, 6}, {12, 6}};
    const char kind[] = "SXSNSXSN";
    MSCNode* n[8];
    for (int k = 0; k < 8; ++k) n[k] = makeNode(m, g.at(at[k][0], at[k][1]), kind[k], k == 0 ? 4 : 2, 0.0f);
    auto arc = [&](int from, std::vector<std::pair<int, int>> points, bool up) {
        MSCArc* x = m->createArc(n[from]->vertex(), up, true);
        kx::vector<TopoMeshVertex> path;
        for (auto [i, j] : points) path.push_back(g.at(i, j));
        m->lengthenArc(x, path, 0, path.size(), false);
        return x;
    };
    MSCArc* a[8];
    a[1] = arc(0, {{11, 0}, {10, 0}, {9, 0}}, true);
    a[2] = arc(2, {{7, 0}, {8, 0}, {9, 0}}, true);
    a[3] = arc(2, {{5, 0}, {4, 0}, {3, 0}}, false);
    a[4] = arc(4, {{3, 2}, {3, 1}, {3, 0}}, false);
    a[5] = arc(4, {{3, 4}, {3, 5}, {3, 6}}, true);
    a[6] = arc(6, {{7, 6}, {6, 6}, {5, 6}, {4, 6}, {3, 6}}, true);
    a[7] = arc(6, {{9, 6}, {10, 6}, {11, 6}, {12, 6}}, false);
    a[0] = arc(0, {{12, 1}, {12, 2}, {12, 3}, {12, 4}, {12, 5}, {12, 6}}, false);
    MSCCell* cell = new MSCCell(0, m);
    cell->m_nodes.assign(n, n + 8);
    cell->arcs.assign(a, a + 8);
    const int arcsBefore = m->arcs().size();
    CellCase cc(m, cell);
    CaseBoundaryDeleteCriticals_8(m, cell, cc);
    ASSERT_EQ(cell->m_nodes.size(), 6);
    EXPECT_EQ(cell->m_nodes, (Nodes{n[3], n[4], n[5], n[6], n[7], n[0]}));
    EXPECT_EQ(kx::vector<MSCArc*>(cell->arcs.begin() + 1, cell->arcs.end()), (Arcs{a[4], a[5], a[6], a[7], a[0]}));
    MSCArc* joined = cell->arcs[0];
    EXPECT_EQ(joined->node(0), n[0]);
    EXPECT_EQ(joined->node(1), n[3]);
    EXPECT_EQ(joined->type(), MSCArc::eDescending);
    EXPECT_EQ(joined->vertices().size(), 10);
    EXPECT_TRUE(PathOnBoundary(joined));
    EXPECT_TRUE(n[3]->hasArc(joined));
    EXPECT_EQ(m->arcs().size(), arcsBefore - 2);
    for (int i : {9, 6}) {
        EXPECT_EQ(m->getVertexNode(g.at(i, 0)), nullptr);
        EXPECT_EQ(m->getVertexType(g.at(i, 0)), MSCImp::eRegular);
    }
    EXPECT_EQ(getVertexStar(g.at(6, 0)), nullptr);
    // the removed arcs leave no records behind
    for (int i = 4; i <= 11; ++i) EXPECT_EQ(m->getVertexArcs(g.at(i, 0)), (kx::vector<MSCArc*>{joined})) << i;
    EXPECT_EQ(n[0]->arcs().size(), 2u);
}

// Two two-wedge saddles on the boundary, S1 at (11,0) and S2 at (5,0), with the
// maximum n1 between them; the ring S1, n1, S2, n3, ... closes through row 6. The ring
// may start at any of its positions.
struct TwoSaddleRing {
    msctest::Grid g{16, 16.0};
    std::unique_ptr<MSCImp> msc = msctest::complexOn(g.mesh);
    MSCNode* n[12] = {};
    MSCArc* a[12] = {};
    MSCCell* cell = nullptr;

    MSCArc* arc(int from, std::vector<std::pair<int, int>> points, bool ascending)
    {
        MSCArc* x = msc->createArc(n[from]->vertex(), ascending, true);
        kx::vector<TopoMeshVertex> path;
        for (auto [i, j] : points) path.push_back(g.at(i, j));
        msc->lengthenArc(x, path, 0, path.size(), false);
        if (!msc->getVertexNode(path[0])) msc->setVertexType(path[0], ascending ? MSCImp::eAscendingDeepest : MSCImp::eDescendingDeepest);
        return x;
    }

    explicit TwoSaddleRing(int start)
    {
        MSCImp* m = msc.get();
        const int at[12][2] = {{11, 0}, {8, 0}, {5, 0}, {2, 0}, {2, 3}, {2, 6}, {5, 6}, {8, 6}, {11, 6}, {14, 6}, {14, 3}, {14, 0}};
        const char kind[] = "SXSNSXSNSXSN";
        for (int k = 0; k < 12; ++k) n[k] = makeNode(m, g.at(at[k][0], at[k][1]), kind[k], 0, 0.0f);
        a[0] = arc(0, {{12, 0}, {13, 0}, {14, 0}}, false);
        a[1] = arc(0, {{10, 0}, {9, 0}, {8, 0}}, true);
        a[2] = arc(2, {{6, 0}, {7, 0}, {8, 0}}, true);
        a[3] = arc(2, {{4, 0}, {3, 0}, {2, 0}}, false);
        a[4] = arc(4, {{2, 2}, {2, 1}, {2, 0}}, false);
        a[5] = arc(4, {{2, 4}, {2, 5}, {2, 6}}, true);
        a[6] = arc(6, {{4, 6}, {3, 6}, {2, 6}}, true);
        a[7] = arc(6, {{6, 6}, {7, 6}, {8, 6}}, false);
        a[8] = arc(8, {{10, 6}, {9, 6}, {8, 6}}, false);
        a[9] = arc(8, {{12, 6}, {13, 6}, {14, 6}}, true);
        a[10] = arc(10, {{14, 4}, {14, 5}, {14, 6}}, true);
        a[11] = arc(10, {{14, 2}, {14, 1}, {14, 0}}, false);
        getVertexStar(n[0]->vertex())->wedges = {Star::Wedge(false, g.at(12, 0)), Star::Wedge(true, g.at(10, 0))};
        getVertexStar(n[2]->vertex())->wedges = {Star::Wedge(true, g.at(6, 0)), Star::Wedge(false, g.at(4, 0))};
        for (int k = 4; k < 12; k += 2) {
            Star* s = getVertexStar(n[k]->vertex());
            for (MSCArc* x : n[k]->arcs()) s->wedges.push_back(Star::Wedge(x->type() == MSCArc::eAscending, x->vertices()[1]));
        }
        cell = new MSCCell(0, m);
        for (int k = 0; k < 12; ++k) {
            cell->m_nodes.push_back(n[(start + k) % 12]);
            cell->arcs.push_back(a[(start + k) % 12]);
        }
        kx::vector<TopoMeshVertex> V;
        kx::vector<TopoMeshFace> F;
        kx::vector<TopoMeshEdge> E;
        InitializeCellRegion(m, getEdge(g.at(3, 1), g.at(4, 1)).face(), cell, V, F, E, false, false, 0);
    }
};

TEST(NonQuadCellRepair, TwoTwoWedgeSaddlesAreSupplementedIntoFiveQuads)
{
    // starting the ring at S2 lists the saddles as (q + 2, q): the repair still gets S1 first
    for (int start : {0, 2}) {
        TwoSaddleRing r(start);
        {
            CellCase cc(r.msc.get(), r.cell);
            ASSERT_EQ(cc.type, 14) << start;
        }
        FixNonQuadCells(r.msc.get());
        ASSERT_EQ(r.msc->cells().size(), 5) << start;
        std::set<kx::vector<int>> rings;
        for (MSCCell* x : r.msc->cells()) {
            kx::vector<int> ring;
            for (MSCNode* p : x->m_nodes) ring.push_back(static_cast<int>(std::find(r.n, r.n + 12, p) - r.n));
            std::rotate(ring.begin(), std::min_element(ring.begin(), ring.end()), ring.end());
            rings.insert(ring);
        }
        EXPECT_EQ(rings, (std::set<kx::vector<int>>{{0, 9, 10, 11}, {0, 7, 8, 9}, {0, 1, 2, 7}, {2, 5, 6, 7}, {2, 3, 4, 5}}))
            << start;
        for (int k : {0, 2}) EXPECT_EQ(getVertexStar(r.n[k]->vertex())->wedges.size(), 4) << start;
        int toN7 = 0;
        for (MSCArc* x : r.msc->arcs()) toN7 += x->node(1) == r.n[7];
        EXPECT_EQ(toN7, 4) << "n7 gets one new arc from each saddle";
        expectRegionsMatchRings(r.msc.get());
    }
}

// ---------------------------------------------------------------------------
// primitives

TEST(NonQuadCellPrimitives, CommonFinalStretchOfTwoArcs)
{
    EightRing r(0, 0.5f);
    kx::vector<TopoMeshVertex> segment;
    std::list<TopoMeshVertex> junctions;
    EXPECT_TRUE(FindMergedSegments(r.msc.get(), r.a[0], r.a[0], segment, junctions));
    EXPECT_EQ(segment, (kx::vector<TopoMeshVertex>{r.n[7]->vertex()}));
    EXPECT_TRUE(junctions.empty());
    FindMergedSegments(r.msc.get(), r.a[5], r.a[6], segment, junctions);
    EXPECT_EQ(segment, (kx::vector<TopoMeshVertex>{r.n[5]->vertex()})) << "arcs sharing their end vertex only";
    EXPECT_TRUE(junctions.empty());
    // an arc that joins a[6] at (9,6) shares its last three vertices with it
    MSCNode* s = makeNode(r.msc.get(), r.at(9, 9), 'S', 4, 0.0f);
    MSCArc* joining = r.msc->createArc(s->vertex(), true, true);
    kx::vector<TopoMeshVertex> path = {r.at(9, 8), r.at(9, 7), r.at(9, 6), r.at(8, 6), r.at(7, 6)};
    r.msc->lengthenArc(joining, path, 0, path.size(), false);
    FindMergedSegments(r.msc.get(), joining, r.a[6], segment, junctions);
    EXPECT_EQ(segment, (kx::vector<TopoMeshVertex>{r.at(7, 6), r.at(8, 6), r.at(9, 6)}));
    for (TopoMeshVertex j : junctions) EXPECT_NE(RingPosition(segment, j), -1);
}

TEST(NonQuadCellPrimitives, AdjustCellNodeRenamesTheNodeInOtherRings)
{
    EightRing r(0, 0.5f);
    MSCCell* other = new MSCCell(1, r.msc.get());
    other->m_nodes = {r.n[5], r.n[4], r.n[5], r.n[6]};
    AdjustCellNode(r.msc.get(), r.cell, r.n[5], r.n[1]);
    EXPECT_EQ(other->m_nodes, (Nodes{r.n[1], r.n[4], r.n[1], r.n[6]}));
    EXPECT_EQ(r.cell->m_nodes[5], r.n[5]) << "the cell being repaired keeps its ring";
}

TEST(NonQuadCellPrimitives, NewWedgePositions)
{
    struct Case {
        const char* what;
        bool firstAscending;
        std::vector<std::pair<int, int>> types; // ring position, vertex type
        int first, second;
    } cases[] = {
        {"free ring", true, {}, 1, 4},
        {"ascending deepest at 1, descending deepest at 4", true, {{1, MSCImp::eAscendingDeepest}, {4, MSCImp::eDescendingDeepest}}, 2, 3},
        {"the same for a descending first wedge", false, {{1, MSCImp::eAscendingDeepest}, {4, MSCImp::eDescendingDeepest}}, 1, 4},
        {"maximum at 1 and minimum at 3", false, {{1, MSCImp::eMinimum}, {3, MSCImp::eMaximum}}, 2, 4},
    };
    for (const Case& c : cases) {
        msctest::Fan fan(6, true);
        auto msc = msctest::complexOn(fan.mesh);
        for (auto [k, t] : c.types) msc->setVertexType(fan.ring[k], t);
        int first = -1, second = -1;
        FindNewWedgePosition(msc.get(), fan.centre, first, second, c.firstAscending);
        EXPECT_EQ(first, c.first) << c.what;
        EXPECT_EQ(second, c.second) << c.what;
        EXPECT_EQ(fan.mesh.numVertices(), 7) << c.what;
    }
}

TEST(NonQuadCellPrimitives, NewWedgePositionsRefineAroundATakenRing)
{
    msctest::Fan fan(6, true);
    auto msc = msctest::complexOn(fan.mesh);
    for (int k = 1; k <= 4; ++k) msc->setVertexType(fan.ring[k], MSCImp::eSaddle);
    int first = -1, second = -1;
    FindNewWedgePosition(msc.get(), fan.centre, first, second, true);
    EXPECT_GT(fan.mesh.numVertices(), 7);
    kx::vector<TopoMeshVertex> ring;
    kx::vector<TopoMeshEdge> spokes;
    getOneRing(fan.centre, ring, spokes);
    ASSERT_GE(first, 1);
    ASSERT_LT(first, second);
    ASSERT_LE(second, ring.size() - 2);
    EXPECT_FALSE(msc->isSaddle(ring[first]));
    EXPECT_FALSE(msc->isSaddle(ring[second]));
}

TEST(NonQuadCellPrimitives, NewWedgePositionsGiveUpAtTheBound)
{
    kxGeom::TopoMesh mesh;
    const TopoMeshVertex lone = mesh.allocVertex(kxLinear::Point(0, 0, 0));
    auto msc = msctest::complexOn(mesh);
    int first = 0, second = 0;
    RetopoError* error = nullptr;
    try {
        FindNewWedgePosition(msc.get(), lone, first, second, true);
    } catch (RetopoError* e) {
        error = e;
    }
    ASSERT_NE(error, nullptr) << "a saddle without faces has no room for wedges";
    EXPECT_EQ(error->vertex(), lone);
    EXPECT_NE(std::string(error->message()).find("No places for two new wedges"), std::string::npos);
    delete error;
}

TEST(NonQuadCellPrimitives, DragAlongTheRefinedRegionEndsEveryArcAtTheTarget)
{
    EightRing r(0, 0.5f);
    kx::vector<TopoMeshVertex> V1, V2;
    kx::vector<TopoMeshFace> F1, F2;
    kx::vector<TopoMeshEdge> E1, E2;
    TesselateBoundaryCell(r.msc.get(), r.cell, V1, F1, E1, V2, F2, E2);
    EXPECT_GT(V2.size(), V1.size());
    for (TopoMeshFace f : F2) EXPECT_EQ(r.msc->getFaceCell(f), r.cell);
    MSCNode* T = r.n[1];
    const TopoMeshVertex d = r.n[5]->vertex();
    const kx::vector<TopoMeshFace> seeds = DragInnerCriticalToBoundary(r.msc.get(), r.cell, T, r.n[5], 1, 5, V2);
    ASSERT_EQ(seeds.size(), 2);
    // the faces on both sides of the last edge of the first rerouted arc
    MSCArc* first = r.a[5];
    ASSERT_GE(first->edges().size(), 2);
    const TopoMeshEdge last = first->edges().back();
    EXPECT_EQ(std::set<TopoMeshFace>(seeds.begin(), seeds.end()), (std::set<TopoMeshFace>{last.face(), last.twin().face()}));
    EXPECT_EQ(r.msc->getVertexNode(d), nullptr);
    EXPECT_EQ(r.msc->getVertexType(d), MSCImp::eRegular);
    EXPECT_EQ(r.a[6]->node(1), T);
    EXPECT_EQ(T->arcs().size(), 4u);
}

} // namespace
