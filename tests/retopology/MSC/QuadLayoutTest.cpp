#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "TestMeshes.h"
#include "retopology/include/ProcessMSC.h"
#include "retopology/include/State.h"
#include "retopology/include/UtilMetadata.h"
#include "retopology/include/UtilTime.h"

using namespace Retopo;
using kxGeom::TopoMeshVertex;

namespace {

// A layout filled by hand over a 5 x 5 grid of vertices owned by a pipeline state.
struct Layout : MSCResult {
    explicit Layout(State* s) : MSCResult(s) {}
};

struct GridState {
    State state;
    std::vector<TopoMeshVertex> v;
    GridState()
    {
        state.m_pMesh = new kxGeom::TopoMesh;
        testmesh::buildTopoMesh(testmesh::plane(1.0, 4), *state.m_pMesh, &v);
        int id = 0;
        for (TopoMeshVertex w = state.m_pMesh->firstVertex(); !w.isNull(); w = w.next()) setVertexID(w, id++);
    }
    TopoMeshVertex at(int i, int j) const { return v[j * 5 + i]; }
};

void addNodes(Layout& l, const std::vector<TopoMeshVertex>& vs)
{
    for (TopoMeshVertex w : vs) {
        MSCResult::Node n;
        n.vertex = w;
        l.nodes.push_back(n);
    }
}

// A cell whose side s runs corner s, an optional middle vertex, corner s+1.
void addCell(Layout& l, std::vector<int> corners, std::vector<TopoMeshVertex> middles = {})
{
    MSCResult::Cell c;
    for (int s = 0; s < 4; ++s) {
        c.corners[s] = corners[s];
        c.sides[s].push_back(l.nodes[corners[s]].vertex);
        if (!middles.empty()) c.sides[s].push_back(middles[s]);
        c.sides[s].push_back(l.nodes[corners[(s + 1) % 4]].vertex);
    }
    l.cells.push_back(c);
}

std::vector<int> cornersOf(const MSCResult& r, int cell)
{
    return {r.cells[cell].corners[0], r.cells[cell].corners[1], r.cells[cell].corners[2], r.cells[cell].corners[3]};
}

TEST(QuadLayout, ValenceTwoMergeGivesPYQX)
{
    GridState g;
    Layout l(&g.state);
    // nodes i, X, P, Y, Q
    addNodes(l, {g.at(2, 2), g.at(2, 4), g.at(0, 3), g.at(2, 0), g.at(4, 2)});
    addCell(l, {0, 1, 2, 3}, {g.at(1, 1), g.at(1, 2), g.at(1, 3), g.at(0, 0)}); // d = (i, X, P, Y)
    addCell(l, {0, 3, 4, 1}, {g.at(3, 1), g.at(3, 2), g.at(3, 3), g.at(4, 4)}); // c = (i, Y, Q, X)
    l.vertexCells.assign(25, 1);
    l.vertexCells[0] = 0;
    l.calculateValences();
    const MSCResult::Cell d = l.cells[0], c = l.cells[1];
    EXPECT_EQ(l.nodeValence(1), 2);
    EXPECT_EQ(l.nodeValence(3), 2);

    EXPECT_EQ(l.removeValence2Nodes(), 1);
    ASSERT_EQ(l.numCells(), 1);
    ASSERT_EQ(l.numNodes(), 4);
    // Q moved into the removed node's slot 0.
    EXPECT_EQ(l.nodeVertex(0), g.at(4, 2));
    EXPECT_EQ(cornersOf(l, 0), (std::vector<int>{2, 3, 0, 1})); // (P, Y, Q, X)
    EXPECT_EQ(l.cells[0].sides[0], d.sides[2]);
    EXPECT_EQ(l.cells[0].sides[1], c.sides[1]);
    EXPECT_EQ(l.cells[0].sides[2], c.sides[2]);
    EXPECT_EQ(l.cells[0].sides[3], d.sides[1]);
    EXPECT_EQ(l.nodeValence(1), 1); // X
    EXPECT_EQ(l.nodeValence(3), 1); // Y
    EXPECT_EQ(l.nodeValence(2), 1); // P
    EXPECT_EQ(l.nodeValence(0), 1); // Q
    for (int k = 0; k < 4; ++k) EXPECT_EQ(l.nodeUsage(k), std::vector<int>{0});
    for (int e : l.vertexCells) EXPECT_EQ(e, 0); // c's vertices joined d
    EXPECT_EQ(l.removeValence2Nodes(), 0);
}

TEST(QuadLayout, ValenceTwoNodeOfCellsNotSharingBothSidesStays)
{
    GridState g;
    Layout l(&g.state);
    // two quads in a row share one side only: the shared corners have valence 2
    addNodes(l, {g.at(0, 0), g.at(2, 0), g.at(2, 2), g.at(0, 2), g.at(4, 0), g.at(4, 2)});
    addCell(l, {0, 1, 2, 3});
    addCell(l, {1, 4, 5, 2});
    l.vertexCells.assign(25, 0);
    l.calculateValences();
    const int before = l.checksum();
    EXPECT_EQ(l.removeValence2Nodes(), 0);
    EXPECT_EQ(l.checksum(), before);
    EXPECT_EQ(l.numCells(), 2);
}

TEST(QuadLayout, ValenceOneDeadEndIsRemovedIntoTheNeighbourCell)
{
    GridState g;
    Layout l(&g.state);
    // cell 0 = (t, a, b, a): a dead-end path a-t-a inside it; cell 1 shares a
    addNodes(l, {g.at(1, 1), g.at(2, 2), g.at(3, 3), g.at(4, 4), g.at(4, 2), g.at(2, 4)});
    addCell(l, {0, 1, 2, 1});
    addCell(l, {1, 4, 3, 5});
    l.vertexCells.assign(25, 0);
    l.vertexCells[24] = 1;
    l.calculateValences();
    ASSERT_EQ(l.nodeValence(0), 1);
    EXPECT_EQ(l.removeValence1Nodes(), 1);
    ASSERT_EQ(l.numCells(), 1);
    EXPECT_EQ(l.numNodes(), 5);
    // cell 1 moved into slot 0 and took cell 0's vertices
    for (int e : l.vertexCells) EXPECT_EQ(e, 0);
    EXPECT_EQ(l.nodeVertex(0), g.at(2, 4)); // the last node filled the slot
    EXPECT_EQ(cornersOf(l, 0), (std::vector<int>{1, 4, 3, 0}));
    EXPECT_EQ(l.nodeValence(2), 0); // b lost its only cell
    EXPECT_EQ(l.nodeValence(1), 1);
}

TEST(QuadLayout, ValenceOneNodesThatAreNoDeadEndOrHaveNoOtherCellStay)
{
    GridState g;
    {
        Layout l(&g.state);
        // the tip's neighbour a has no other cell to take the vertices
        addNodes(l, {g.at(1, 1), g.at(2, 2), g.at(3, 3)});
        addCell(l, {0, 1, 2, 1});
        l.vertexCells.assign(25, 0);
        l.calculateValences();
        EXPECT_EQ(l.removeValence1Nodes(), 0);
        EXPECT_EQ(l.numCells(), 1);
        EXPECT_EQ(l.numNodes(), 3);
    }
    {
        Layout l(&g.state);
        // valence 1 but its two neighbours in the cell differ
        addNodes(l, {g.at(0, 0), g.at(2, 0), g.at(2, 2), g.at(0, 2)});
        addCell(l, {0, 1, 2, 3});
        l.vertexCells.assign(25, 0);
        l.calculateValences();
        EXPECT_EQ(l.removeValence1Nodes(), 0);
        EXPECT_EQ(l.numNodes(), 4);
    }
}

TEST(QuadLayout, SplitPathPrefersTheMiddleThenTheHigherIndex)
{
    GridState g;
    const std::vector<TopoMeshVertex> row = {g.at(0, 0), g.at(1, 0), g.at(2, 0), g.at(3, 0), g.at(4, 0)};
    const kx::vector<TopoMeshVertex> path(row.begin(), row.end());
    struct Row {
        std::vector<int> flagged;
        int expected; // -1: none
    } rows[] = {{{}, 2}, {{2}, 3}, {{2, 3}, 1}, {{1, 2, 3}, 4}, {{1, 2, 3, 4}, 0}, {{0, 1, 2, 3, 4}, -1}};
    for (const Row& r : rows) {
        Layout l(&g.state);
        l.nodeVertexFlags.assign(25, false);
        for (int k : r.flagged) l.nodeVertexFlags[getVertexID(row[k])] = true;
        kx::vector<TopoMeshVertex> first, second;
        MSCArc* key = reinterpret_cast<MSCArc*>(&l); // any distinct arc key
        TopoMeshVertex split = l.splitPath(path, first, second, key);
        if (r.expected < 0) {
            EXPECT_TRUE(split.isNull());
            EXPECT_TRUE(first.empty());
            continue;
        }
        ASSERT_EQ(split, row[r.expected]) << r.flagged.size();
        EXPECT_TRUE(l.nodeVertexFlags[getVertexID(split)]);
        EXPECT_EQ(first.size(), static_cast<size_t>(r.expected + 1));
        EXPECT_EQ(second.size(), static_cast<size_t>(5 - r.expected));
        EXPECT_EQ(first.back(), split);
        EXPECT_EQ(second.front(), split);
        // The cell on the other side sees the path reversed and splits at the same vertex.
        kx::vector<TopoMeshVertex> reversed(path.rbegin(), path.rend()), f2, s2;
        EXPECT_EQ(l.splitPath(reversed, f2, s2, key), split);
        EXPECT_EQ(f2.back(), split);
        EXPECT_EQ(s2.back(), row[0]);
    }
    Layout l(&g.state);
    kx::vector<TopoMeshVertex> empty, a, b;
    EXPECT_TRUE(l.splitPath(empty, a, b, nullptr).isNull());
}

TEST(QuadLayout, TShapeSidesAreThoseHeldInTheSameDirection)
{
    GridState g;
    struct Row {
        std::vector<std::vector<int>> cells;
        bool expected;
    } rows[] = {
        {{{0, 1, 2, 3}, {1, 4, 5, 2}}, false}, // touching along 1-2 in opposite directions
        {{{0, 1, 2, 3}, {4, 5, 1, 2}}, true},  // both hold 1 -> 2
        {{{0, 1, 2, 3}}, false},
    };
    for (const Row& r : rows) {
        Layout l(&g.state);
        addNodes(l, {g.at(0, 0), g.at(2, 0), g.at(2, 2), g.at(0, 2), g.at(4, 0), g.at(4, 2)});
        for (auto& c : r.cells) addCell(l, c);
        l.calculateValences();
        EXPECT_EQ(l.hasTShapes(), r.expected) << r.cells.size();
    }
}

TEST(QuadLayout, RemovingTheLastCellOrNodeMovesNothingAndChecksumWraps)
{
    GridState g;
    Layout l(&g.state);
    addNodes(l, {g.at(0, 0), g.at(2, 0), g.at(2, 2), g.at(0, 2), g.at(4, 0), g.at(4, 2)});
    addCell(l, {0, 1, 2, 3});
    addCell(l, {1, 4, 5, 2});
    l.vertexCells.assign(25, 1);
    l.calculateValences();
    l.removeCell(1, 0);
    ASSERT_EQ(l.numCells(), 1);
    EXPECT_EQ(cornersOf(l, 0), (std::vector<int>{0, 1, 2, 3}));
    for (int e : l.vertexCells) EXPECT_EQ(e, 0);
    EXPECT_EQ(l.nodeValence(4), 0);
    EXPECT_EQ(l.nodeValence(1), 1);
    l.removeNode(5);
    EXPECT_EQ(l.numNodes(), 5);
    EXPECT_EQ(cornersOf(l, 0), (std::vector<int>{0, 1, 2, 3}));

    // The sum wraps around instead of overflowing.
    Layout w(&g.state);
    w.vertexCells.assign({INT_MAX, INT_MAX, 3});
    EXPECT_EQ(w.checksum(), static_cast<int>(static_cast<unsigned>(INT_MAX) * 2u + 3u));
    // An empty layout counts its nodes' vertex IDs and valences only.
    Layout e(&g.state);
    addNodes(e, {g.at(1, 0), g.at(2, 0)});
    e.calculateValences();
    EXPECT_EQ(e.checksum(), 1 + 2);
}

TEST(QuadLayout, SubdivisionOfATwoVertexSideFailsAsTooLowResolution)
{
    registerLayoutStages();
    GridState g;
    Layout* l = new Layout(&g.state);
    addNodes(*l, {g.at(0, 0), g.at(1, 0), g.at(1, 1), g.at(0, 1)});
    addCell(*l, {0, 1, 2, 3}); // sides are single edges: no split vertex
    l->vertexCells.assign(25, 0);
    l->calculateValences();
    try {
        MSCResult copy(l);
        ADD_FAILURE() << "subdivision of a side without interior vertices succeeded";
    } catch (RetopoError* e) {
        EXPECT_NE(std::string(e->message()).find("Too low resolution"), std::string::npos);
        delete e;
    }
    // Through the pipeline state the unsubdivided result stays current; the final
    // mesh is still made from it.
    Parameters p;
    g.state.m_parameters = p;
    g.state.m_pMSCResult = l;
    // one shared side in the same direction makes the subdivision run
    addNodes(*l, {g.at(3, 0), g.at(3, 3)});
    addCell(*l, {4, 5, 1, 2});
    l->calculateValences();
    ASSERT_TRUE(l->hasTShapes());
    g.state.subdivideMSC();
    EXPECT_EQ(g.state.m_pMSCResult, l);
    EXPECT_TRUE(g.state.createFinalMesh());
    EXPECT_EQ(g.state.m_finalFaces.size(), 2u);
    EXPECT_EQ(g.state.m_finalFaces[0], (kx::vector<int>{3, 2, 1, 0}));
}

TEST(QuadLayout, FinalMeshRefusesAMissingOrIncompleteResult)
{
    GridState g;
    static std::string log;
    log.clear();
    RetopoLog::m_pLogCallback = [](const char* m) { log += m; };
    EXPECT_FALSE(g.state.createFinalMesh());
    Layout* l = new Layout(&g.state);
    addNodes(*l, {g.at(0, 0), g.at(2, 0), g.at(2, 2), g.at(0, 2)});
    addCell(*l, {0, 1, 2, 3});
    l->status = 2; // a cell of the complex without four nodes
    g.state.m_pMSCResult = l;
    EXPECT_FALSE(g.state.createFinalMesh());
    EXPECT_TRUE(g.state.m_finalFaces.empty());
    EXPECT_NE(log.find("status 2"), std::string::npos);
    l->status = 0;
    EXPECT_TRUE(g.state.createFinalMesh());
    RetopoLog::m_pLogCallback = nullptr;
}

} // namespace
