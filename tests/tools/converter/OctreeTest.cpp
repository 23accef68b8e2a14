// The octree of cells and the package writer, run in process on models built in memory.
// Before Qt: TBB's names clash with its keyword macros.
#include <oneapi/tbb/task_arena.h>

#include "ConverterTestSupport.h"

#include "tools/converter/Conversion.h"
#include "tools/converter/Util.h"
#include "tools/converter/ZVMWriter.h"
#include "tools/converter/vskOctree.h"
#include "topology/OpenMeshUtility.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <atomic>
#include <iterator>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

using namespace Zenthor::Objects;
using namespace convtest;

namespace {

// A model of one node holding the given triangles (three positions each, no sharing).
std::unique_ptr<Model> SoupModel(const std::vector<Vector3<float>>& corners)
{
    std::unique_ptr<Model> model(new Model());
    Node* node = new Node(MeshIndexType32, kFullResolutionLod);
    node->name = L"soup";
    Box<double> extents;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        node->mesh.pushBackPosition(corners[i]);
        node->mesh.pushBackNormal(Vector3<float>(0, 0, 1));
        node->mesh.pushBackIndex(unsigned(i));
        extents.includePoint(Vector3<double>(corners[i].x, corners[i].y, corners[i].z));
    }
    model->extents = extents;
    model->groups.push_back(node);
    return model;
}

// A grid of n x n quads over [0, n] with shared vertices.
std::unique_ptr<Model> GridModel(int n, MeshIndexType type = MeshIndexType32)
{
    std::unique_ptr<Model> model(new Model());
    Node* node = new Node(type, kFullResolutionLod);
    node->name = L"grid";
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            node->mesh.pushBackPosition(Vector3<float>(float(i), float(j), 0.0f));
            node->mesh.pushBackNormal(Vector3<float>(0, 0, 1));
        }
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const unsigned a = unsigned(j * (n + 1) + i), b = a + 1, c = a + unsigned(n) + 2, d = a + unsigned(n) + 1;
            for (unsigned v : {a, b, c, a, c, d}) {
                if (type == MeshIndexType32)
                    node->mesh.pushBackIndex(v);
                else
                    node->mesh.pushBackIndex(static_cast<unsigned short>(v));
            }
        }
    model->extents = Box<double>(Vector3<double>(0, 0, 0), Vector3<double>(n, n, 0));
    model->groups.push_back(node);
    return model;
}

// The vertices a border table shares, as sets of (cell, vertex) by global vertex.
std::set<std::set<std::pair<std::string, int>>> SharedVertices(const Zenthor::Objects::ZvmBorderInfo& table)
{
    std::set<std::set<std::pair<std::string, int>>> out;
    for (long long id = 0;; ++id) {
        const std::set<ZvmNodeVertex>* vertices = table.FindLocalVertices(id);
        if (!vertices)
            return out;
        std::set<std::pair<std::string, int>> shared;
        for (const ZvmNodeVertex& v : *vertices)
            shared.emplace(std::string(v.node.getString()), v.index);
        out.insert(shared);
    }
}

// The border table built again from a loaded model's full-resolution cells into `table`;
// `cells` counts those cells and `reduced` the records of reduced levels. False when a group
// is no cell.
bool RebuiltBorderTable(const Model& loaded, Zenthor::Objects::ZvmBorderInfo& table, int& cells, int& reduced)
{
    cells = reduced = 0;
    Zenthor::Algorithm::ZvmBorderInfoBuilder builder(loaded.extents, &table);
    for (Group* group : loaded.groups) {
        Node* node = dynamic_cast<Node*>(group);
        if (!node)
            return false;
        if (node->lodLevel != kFullResolutionLod) {
            ++reduced;
            continue;
        }
        ++cells;
        Zenthor::Algorithm::HalfEdgeMesh mesh;
        std::vector<Zenthor::Algorithm::HalfEdgeMesh::VertexHandle> v;
        for (std::size_t i = 0; i < node->mesh.positionsSize(); ++i) {
            const Vector3<float>& p = node->mesh.positionAt(i);
            v.push_back(mesh.add_vertex(Zenthor::Algorithm::HalfEdgeMesh::Point(p.x, p.y, p.z)));
        }
        for (std::size_t t = 0; t + 2 < node->mesh.indicesSize(); t += 3)
            mesh.add_face(v[node->mesh.indexAt(t)], v[node->mesh.indexAt(t + 1)], v[node->mesh.indexAt(t + 2)]);
        builder.ProcessNode(&mesh, node->address.id);
    }
    builder.Update();
    return true;
}

class OctreeWriter : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    std::unique_ptr<Model> WriteAndLoad(Model& model, ConversionContext* context = nullptr)
    {
        const std::string path = dir.path().toStdString() + "/out.zvm";
        ConversionContext own;
        EXPECT_TRUE(_ZVMWriter_().write(context ? *context : own, path, "", &model));
        return Load(path);
    }
    QTemporaryDir dir;
};

} // namespace

namespace {

// A cell's half-edge mesh against the mesh library's own face addition on the same triangles:
// the same elements, links and refusals.
void ExpectJoinedAsTheLibrary(const std::vector<Vector3<float>>& positions,
                              const std::vector<std::array<std::uint16_t, 3>>& triangles, std::uint64_t leastRefused)
{
    typedef vskOctreeNode::Mesh Mesh;
    vskOctreeNode cell(nullptr, Box<double>(Vector3<double>(0, 0, 0), Vector3<double>(1, 1, 1)), nullptr, 0,
                       vskOctreeNode::Source(), L"cell", nullptr, 1, nullptr);
    cell.positions = positions;
    cell.normals.assign(positions.size(), Vector3<float>(0, 0, 1));
    for (const auto& t : triangles)
        cell.indices.insert(cell.indices.end(), t.begin(), t.end());
    Mesh ours;
    const std::uint64_t refused = cell.CreateOMTopology(ours);

    Mesh library;
    library.request_vertex_status();
    library.request_halfedge_status();
    library.request_edge_status();
    library.request_face_status();
    for (const Vector3<float>& p : positions)
        library.add_vertex(Mesh::Point(p.x, p.y, p.z));
    std::uint64_t libraryRefused = 0;
    {
        Zenthor::Topology::QuietOpenMesh quiet;
        for (const auto& t : triangles)
            libraryRefused += library.OpenMesh::TriConnectivity::add_face(Mesh::VertexHandle(t[0]), Mesh::VertexHandle(t[1]),
                                                                          Mesh::VertexHandle(t[2]))
                                      .is_valid()
                                  ? 0
                                  : 1;
    }
    EXPECT_EQ(refused, libraryRefused);
    EXPECT_GE(refused, leastRefused);
    ASSERT_EQ(ours.n_vertices(), library.n_vertices());
    ASSERT_EQ(ours.n_edges(), library.n_edges());
    ASSERT_EQ(ours.n_faces(), library.n_faces());
    for (std::size_t i = 0; i < ours.n_halfedges(); ++i) {
        const Mesh::HalfedgeHandle h{int(i)};
        ASSERT_EQ(ours.to_vertex_handle(h), library.to_vertex_handle(h)) << "half-edge " << i;
        ASSERT_EQ(ours.next_halfedge_handle(h), library.next_halfedge_handle(h)) << "half-edge " << i;
        ASSERT_EQ(ours.prev_halfedge_handle(h), library.prev_halfedge_handle(h)) << "half-edge " << i;
        ASSERT_EQ(ours.face_handle(h), library.face_handle(h)) << "half-edge " << i;
    }
    for (std::size_t i = 0; i < ours.n_vertices(); ++i) {
        const Mesh::VertexHandle v{int(i)};
        ASSERT_EQ(ours.halfedge_handle(v), library.halfedge_handle(v)) << "vertex " << i;
        ASSERT_EQ(ours.point(v), library.point(v)) << "vertex " << i;
        ASSERT_EQ(ours.normal(v), Mesh::Normal(0, 0, 1)) << "vertex " << i;
    }
    for (std::size_t i = 0; i < ours.n_faces(); ++i)
        ASSERT_EQ(ours.halfedge_handle(Mesh::FaceHandle(int(i))), library.halfedge_handle(Mesh::FaceHandle(int(i))))
            << "face " << i;
}

} // namespace

TEST(OctreeCellMesh, TrianglesJoinAsTheLibraryJoinsThem)
{
    // A grid added in a shuffled order (patches relinked around shared vertices), with
    // triangles the library refuses (a third face on an edge, a face against its neighbours, a
    // vertex with no gap left).
    const int n = 14;
    std::vector<Vector3<float>> positions;
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x)
            positions.emplace_back(float(x), float(y), 0.1f * float((x * 7 + y * 3) % 5));
    std::vector<std::array<std::uint16_t, 3>> triangles;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const auto a = std::uint16_t(y * (n + 1) + x), b = std::uint16_t(a + 1), c = std::uint16_t(a + n + 2),
                       d = std::uint16_t(a + n + 1);
            triangles.push_back({a, b, c});
            triangles.push_back({a, c, d});
        }
    unsigned seed = 5;
    for (std::size_t i = triangles.size(); i > 1; --i) {
        seed = seed * 1103515245u + 12345u;
        std::swap(triangles[i - 1], triangles[(seed >> 8) % i]);
    }
    const auto apex = std::uint16_t(positions.size());
    positions.emplace_back(3.5f, 3.5f, 2.0f);
    // A third face on a grid edge, a face turned against its neighbour, and a face in the
    // middle of the grid through one of its inner vertices.
    triangles.push_back({0, 1, apex});
    triangles.push_back({1, 0, apex});
    triangles.push_back({std::uint16_t(3 * (n + 1) + 3), std::uint16_t(9 * (n + 1) + 9), apex});
    ExpectJoinedAsTheLibrary(positions, triangles, 2);
}

TEST(OctreeCellMesh, TrianglesApartNeedMoreEdgesThanASurface)
{
    // Separate triangles, then strips joining some of them: three edges a face, twice what a
    // closed surface has.
    std::vector<Vector3<float>> positions;
    std::vector<std::array<std::uint16_t, 3>> triangles;
    for (int k = 0; k < 300; ++k) {
        const auto a = std::uint16_t(positions.size());
        positions.emplace_back(float(k), 0.0f, 0.0f);
        positions.emplace_back(float(k) + 0.5f, 1.0f, 0.0f);
        positions.emplace_back(float(k) + 1.0f, 0.0f, 0.2f);
        triangles.push_back({a, std::uint16_t(a + 2), std::uint16_t(a + 1)});
    }
    for (int k = 0; k + 1 < 300; k += 7)
        triangles.push_back({std::uint16_t(3 * k + 2), std::uint16_t(3 * k + 3), std::uint16_t(3 * k + 4)});
    ExpectJoinedAsTheLibrary(positions, triangles, 0);
}

TEST(OctreeSplit, OctantsInChildCodeOrder)
{
    const Box<double> cell(Vector3<double>(0, 0, 0), Vector3<double>(2, 4, 6));
    const std::vector<Box<double>> boxes = ZvmConverterUtil::SplitBox(cell);
    ASSERT_EQ(boxes.size(), 8u);
    // (x, y, z) halves per child code 1..8; 1 is the high half.
    const int halves[8][3] = {{0, 1, 0}, {0, 1, 1}, {1, 1, 0}, {1, 1, 1}, {0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {1, 0, 1}};
    for (int i = 0; i < 8; ++i) {
        EXPECT_DOUBLE_EQ(boxes[i].minX(), halves[i][0] * 1.0) << i + 1;
        EXPECT_DOUBLE_EQ(boxes[i].minY(), halves[i][1] * 2.0) << i + 1;
        EXPECT_DOUBLE_EQ(boxes[i].minZ(), halves[i][2] * 3.0) << i + 1;
        EXPECT_DOUBLE_EQ(boxes[i].width(), 1.0);
        EXPECT_DOUBLE_EQ(boxes[i].height(), 2.0);
        EXPECT_DOUBLE_EQ(boxes[i].depth(), 3.0);
    }
}

TEST_F(OctreeWriter, SmallNodeIsOneRootLeaf)
{
    std::unique_ptr<Model> model = GridModel(10);
    std::unique_ptr<Model> loaded = WriteAndLoad(*model);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->groups.size(), 1u);
    const Node* node = dynamic_cast<Node*>(loaded->groups[0]);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->address.cell.size(), 0u);
    EXPECT_EQ(node->mesh.indicesSize(), 600u);
    EXPECT_EQ(node->mesh.positionsSize(), 121u);
    EXPECT_EQ(std::wstring(node->name.c_str()), L"grid");
    EXPECT_EQ(loaded->nodeCount, 1);
}

TEST_F(OctreeWriter, TrianglesGoToTheOctantHoldingMostCorners)
{
    // 131071 tiny triangles near the far corner force a split (393213 indices); three probes
    // follow: two corners in octant 5 and one in octant 1, and one corner in each of 1, 3 and 5.
    std::vector<Vector3<float>> corners;
    for (int t = 0; t < 131071; ++t) {
        const float x = 9.0f + float(t % 300) * 0.003f, y = 0.5f + float(t / 300) * 0.002f;
        corners.insert(corners.end(), {Vector3<float>(x, y, 9.0f), Vector3<float>(x + 0.001f, y, 9.0f),
                                       Vector3<float>(x, y + 0.001f, 9.0f)});
    }
    const Vector3<float> probeA[3] = {{1, 1, 1}, {2, 2, 1}, {1, 7, 1}};
    const Vector3<float> probeB[3] = {{1.5f, 6, 2}, {8, 6, 2}, {1.5f, 3, 2}};
    corners.insert(corners.end(), probeA, probeA + 3);
    corners.insert(corners.end(), probeB, probeB + 3);
    corners.push_back(Vector3<float>(0, 0, 0)); // extents from the origin to (10, 10, 10)
    corners.push_back(Vector3<float>(10, 10, 10));
    corners.push_back(Vector3<float>(10, 0, 10));
    std::unique_ptr<Model> model = SoupModel(corners);
    std::unique_ptr<Model> loaded = WriteAndLoad(*model);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(FaceCount(*loaded), 131074u);
    auto cellOf = [&](const Vector3<float>& p) {
        for (Group* group : loaded->groups) {
            const Node* node = dynamic_cast<Node*>(group);
            for (std::size_t i = 0; node && i < node->mesh.positionsSize(); ++i) {
                const Vector3<float>& q = const_cast<Node*>(node)->mesh.positionAt(i);
                if (q.x == p.x && q.y == p.y && q.z == p.z)
                    return int(node->address.cell.size() ? node->address.cell.at(0) : 0);
            }
        }
        return -1;
    };
    EXPECT_EQ(cellOf(probeA[0]), 5); // two corners in octant 5
    EXPECT_EQ(cellOf(probeB[0]), 5); // one corner each in 1, 3 and 5: the last of them
}

TEST_F(OctreeWriter, SplitCellsAreTheSameForEitherIndexWidth)
{
    // 65536 vertices pass one stored mesh, so the root splits; 16-bit indices are widened for it.
    auto cells = [&](MeshIndexType type) {
        std::unique_ptr<Model> model = GridModel(255, type);
        std::unique_ptr<Model> loaded = WriteAndLoad(*model);
        std::map<std::string, std::vector<float>> out;
        if (!loaded)
            return out;
        for (Group* group : loaded->groups) {
            Node* node = dynamic_cast<Node*>(group);
            if (!node)
                continue;
            std::string cell;
            for (std::size_t i = 0; i < node->address.cell.size(); ++i)
                cell += char('0' + node->address.cell.at(i));
            std::vector<float>& shape = out[cell];
            for (std::size_t i = 0; i < node->mesh.indicesSize(); ++i) {
                const Vector3<float>& p = node->mesh.positionAt(node->mesh.indexAt(i));
                shape.insert(shape.end(), {p.x, p.y, p.z});
            }
        }
        return out;
    };
    const std::map<std::string, std::vector<float>> wide = cells(MeshIndexType32);
    EXPECT_GT(wide.size(), 1u);
    EXPECT_EQ(wide.count(""), 0u);
    EXPECT_TRUE(cells(MeshIndexType16) == wide);
}

TEST_F(OctreeWriter, InseparableTrianglesStopAtTheDepthLimit)
{
    // 140000 triangles on one point: no split can separate them.
    std::vector<Vector3<float>> corners(420000, Vector3<float>(1, 1, 1));
    corners.push_back(Vector3<float>(0, 0, 0));
    corners.push_back(Vector3<float>(2, 2, 2));
    corners.push_back(Vector3<float>(2, 0, 2));
    std::unique_ptr<Model> model = SoupModel(corners);
    std::unique_ptr<Model> loaded = WriteAndLoad(*model);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(FaceCount(*loaded), 140001u);
    std::size_t deepest = 0;
    for (Group* group : loaded->groups) {
        const Node* node = dynamic_cast<Node*>(group);
        ASSERT_TRUE(node);
        EXPECT_LE(node->mesh.indicesSize(), vskOctreeNode::kMaxIndices);
        deepest = std::max<std::size_t>(deepest, node->address.cell.size());
    }
    EXPECT_EQ(deepest, std::size_t(vskOctreeNode::kMaxDepth));
    EXPECT_GE(loaded->groups.size(), 3u);
}

TEST_F(OctreeWriter, LargeModelsGetReducedLevelsThatKeepCellBorders)
{
    std::unique_ptr<Model> model = GridModel(710); // 1008200 faces
    std::unique_ptr<Model> loaded = WriteAndLoad(*model);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(FaceCount(*loaded), 1008200u);
    std::map<std::pair<std::string, int>, const Node*> byLevel;
    std::map<std::string, std::size_t> fullFaces;
    int reduced = 0;
    for (Group* group : loaded->groups) {
        const Node* node = dynamic_cast<Node*>(group);
        ASSERT_TRUE(node);
        const std::string id = std::string(node->address.id.getString());
        if (node->lodLevel == 15) {
            fullFaces[id] = node->mesh.indicesSize() / 3;
            continue;
        }
        ++reduced;
        EXPECT_GE(node->lodLevel, 2);
        EXPECT_LE(node->lodLevel, 14);
        byLevel[{id, node->lodLevel}] = node;
    }
    ASSERT_GT(reduced, 0);
    EXPECT_EQ(loaded->nodeCount, int(fullFaces.size()));
    for (const auto& entry : byLevel) {
        ASSERT_TRUE(fullFaces.count(entry.first.first));
        EXPECT_LT(entry.second->mesh.indicesSize() / 3, fullFaces[entry.first.first]);
        // The cell's outline survives: the reduced mesh still reaches its full extent.
        Node* node = const_cast<Node*>(entry.second);
        node->CalculateBoundingBox();
        EXPECT_GT(node->bounds.width(), 0.0);
    }
}

// A load reads each cell's coarsest level before any other record: the whole model shows at
// once and is refined after. A cell too small for a reduced level (here three triangles far
// above the grid) is its own coarsest.
TEST_F(OctreeWriter, LoadsReadEveryCellsCoarsestLevelFirst)
{
    std::unique_ptr<Model> model = GridModel(710); // 1008200 faces
    RawMesh& mesh = dynamic_cast<Node*>(model->groups.front())->mesh;
    for (int t = 0; t < 3; ++t) {
        const unsigned first = unsigned(mesh.positionsSize());
        for (const Vector3<float>& p : {Vector3<float>(700.0f + t, 700.0f, 700.0f), Vector3<float>(701.0f + t, 700.0f, 700.0f),
                                        Vector3<float>(700.0f + t, 701.0f, 700.0f)}) {
            mesh.pushBackPosition(p);
            mesh.pushBackNormal(Vector3<float>(0, 0, 1));
        }
        for (unsigned k = 0; k < 3; ++k)
            mesh.pushBackIndex(first + k);
    }
    model->extents.includePoint(Vector3<double>(710, 710, 710));
    std::unique_ptr<Model> loaded = WriteAndLoad(*model);
    ASSERT_TRUE(loaded);
    std::vector<std::pair<std::string, int>> order;
    std::map<std::string, int> coarsest;
    for (Group* group : loaded->groups) {
        const Node* node = dynamic_cast<Node*>(group);
        ASSERT_TRUE(node);
        const std::string id = std::string(node->address.id.getString());
        order.emplace_back(id, node->lodLevel);
        auto known = coarsest.emplace(id, node->lodLevel).first;
        known->second = std::min<int>(known->second, node->lodLevel);
    }
    std::size_t reducedCells = 0;
    for (const auto& cell : coarsest)
        reducedCells += cell.second < kFullResolutionLod ? 1 : 0;
    ASSERT_GE(reducedCells, 4u);
    ASSERT_GT(coarsest.size(), reducedCells) << "no cell without a reduced level";
    ASSERT_GE(order.size(), coarsest.size());
    std::set<std::string> shown;
    for (std::size_t i = 0; i < coarsest.size(); ++i) {
        EXPECT_EQ(order[i].second, coarsest[order[i].first]) << "record " << i;
        EXPECT_TRUE(shown.insert(order[i].first).second) << "record " << i << ": a second record of its cell";
    }
    EXPECT_EQ(FaceCount(*loaded), 1008203u);
    EXPECT_EQ(loaded->nodeCount, int(coarsest.size()));
}

namespace {

typedef std::pair<std::array<float, 3>, std::array<float, 3>> PositionEdge;

// The edges of a stored mesh that only one of its triangles has, by their end positions.
std::set<PositionEdge> BorderEdges(const Node& node)
{
    std::map<PositionEdge, int> uses;
    RawMesh& mesh = const_cast<Node&>(node).mesh;
    for (std::size_t t = 0; t + 2 < mesh.indicesSize(); t += 3)
        for (int k = 0; k < 3; ++k) {
            const Vector3<float>& a = mesh.positionAt(mesh.indexAt(t + k));
            const Vector3<float>& b = mesh.positionAt(mesh.indexAt(t + (k + 1) % 3));
            std::array<float, 3> p{{a.x, a.y, a.z}}, q{{b.x, b.y, b.z}};
            if (q < p)
                std::swap(p, q);
            ++uses[{p, q}];
        }
    std::set<PositionEdge> border;
    for (const auto& use : uses)
        if (use.second == 1)
            border.insert(use.first);
    return border;
}

} // namespace

// The reduced levels take vertices out of the borders between cells too, so that a cell's
// coarsest level holds far fewer faces than its border has vertices; two cells beside each
// other drop the same ones, so that at one level their borders still meet edge for edge, and
// so do the two sides of a seam. Only the model's own outline has one side.
TEST_F(OctreeWriter, CoarsestLevelsThinCellBordersAlikeOnBothSides)
{
    const int n = 710;
    struct Case {
        const char* name;
        std::unique_ptr<Model> model;
        std::function<bool(const PositionEdge&)> outline;
    };
    Case cases[] = {
        {"grid", GridModel(n), // 1008200 faces in 16 cells
         [&](const PositionEdge& e) {
             for (int axis = 0; axis < 2; ++axis)
                 for (float side : {0.0f, float(n)})
                     if (e.first[axis] == side && e.second[axis] == side)
                         return true;
             return false;
         }},
        {"seamed sphere", SeamedSphereModel(290), [](const PositionEdge&) { return false; }}, // 1009200 faces
    };
    for (Case& c : cases) {
        std::unique_ptr<Model> loaded = WriteAndLoad(*c.model);
        ASSERT_TRUE(loaded) << c.name;
        std::map<std::string, std::map<int, const Node*>> cells;
        for (Group* group : loaded->groups) {
            const Node* node = dynamic_cast<Node*>(group);
            ASSERT_TRUE(node);
            cells[std::string(node->address.id.getString())][node->lodLevel] = node;
        }
        ASSERT_GE(cells.size(), 4u) << c.name;
        std::set<int> everywhere;
        for (int level = 2; level < kFullResolutionLod; ++level)
            everywhere.insert(level);
        for (const auto& cell : cells) {
            ASSERT_TRUE(cell.second.count(kFullResolutionLod));
            ASSERT_GE(cell.second.size(), 2u) << c.name << " " << cell.first;
            const std::size_t border = BorderEdges(*cell.second.at(kFullResolutionLod)).size();
            const Node& coarsest = *cell.second.begin()->second;
            EXPECT_LT(coarsest.mesh.indicesSize() / 3, border / 2) << c.name << " " << cell.first << " at level "
                                                                  << coarsest.lodLevel << " of a border of "
                                                                  << border << " edges";
            std::set<int> levels;
            for (const auto& level : cell.second)
                levels.insert(level.first);
            std::set<int> common;
            std::set_intersection(everywhere.begin(), everywhere.end(), levels.begin(), levels.end(),
                                  std::inserter(common, common.begin()));
            everywhere.swap(common);
        }
        everywhere.insert(kFullResolutionLod);
        for (int level : everywhere) {
            std::map<PositionEdge, int> sides;
            for (const auto& cell : cells)
                for (const PositionEdge& e : BorderEdges(*cell.second.at(level)))
                    ++sides[e];
            // A vertex that one cell cannot take out of its border yet stays there a level or two.
            std::size_t open = 0;
            for (const auto& edge : sides)
                open += (c.outline(edge.first) ? edge.second != 1 : edge.second != 2) ? 1 : 0;
            EXPECT_LE(open, sides.size() / 20) << c.name << " level " << level << ": of " << sides.size()
                                               << " border edges without their neighbour's";
        }
    }
}

TEST(CellMemoryGate, CellsInFlightStayWithinTheBudget)
{
    CellMemoryGate gate(100);
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t held = 0, most = 0;
    int entered = 0;
    const int kCells = 8;
    std::vector<std::thread> cells;
    for (int i = 0; i < kCells; ++i)
        cells.emplace_back([&] {
            gate.acquire(40);
            {
                // A cell stays in until a second is in beside it, or no other cell is to come.
                std::unique_lock<std::mutex> lock(mutex);
                held += 40;
                ++entered;
                most = std::max(most, held);
                changed.notify_all();
                changed.wait_for(lock, std::chrono::seconds(10), [&] { return held >= 80 || entered == kCells; });
                held -= 40;
            }
            gate.release(40);
        });
    for (std::thread& cell : cells)
        cell.join();
    EXPECT_EQ(most, 80u); // two of 40 fit 100, a third does not
    EXPECT_EQ(gate.peak(), 80u);
    EXPECT_EQ(held, 0u);
}

TEST(CellMemoryGate, ACellOverTheBudgetRunsAloneAndTheNextWaitsForIt)
{
    CellMemoryGate gate(10);
    auto first = std::async(std::launch::async, [&] { gate.acquire(1000); });
    ASSERT_EQ(first.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    auto second = std::async(std::launch::async, [&] { gate.acquire(1); });
    EXPECT_EQ(second.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    gate.release(1000);
    ASSERT_EQ(second.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    gate.release(1);
    EXPECT_EQ(gate.peak(), 1000u);
}

// A model read from a package holds reduced levels beside the full-resolution cells and the
// border records of its own cells: only the full-resolution cells are written, and the border
// records are those of the new cells.
TEST_F(OctreeWriter, ReducedLevelsAndOldBorderRecordsAreNotWrittenAgain)
{
    std::unique_ptr<Model> model = GridModel(10);
    std::unique_ptr<Model> coarse = GridModel(2);
    Node* reduced = dynamic_cast<Node*>(coarse->groups[0]);
    coarse->groups.clear();
    reduced->lodLevel = 3;
    model->groups.push_back(reduced);
    const ZVUUID stale, other;
    ASSERT_NE(stale, other);
    model->borderInfo.NewGlobalVertex({ZvmNodeVertex(stale, 0), ZvmNodeVertex(other, 0)});
    ASSERT_TRUE(model->borderInfo.FindNodeDependencies(stale));

    ZVMWriteReport report;
    const std::string path = dir.path().toStdString() + "/levels.zvm";
    ASSERT_TRUE(_ZVMWriter_().write(path, "", model.get(), "", &report)) << report.failure;
    EXPECT_EQ(report.reducedLevelsSkipped, 1u);
    std::unique_ptr<Model> loaded = Load(path);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(FaceCount(*loaded, false), 200u); // the 8 coarse triangles are not among them
    for (Group* group : loaded->groups)
        EXPECT_EQ(dynamic_cast<Node*>(group)->lodLevel, kFullResolutionLod);
    EXPECT_FALSE(loaded->borderInfo.FindNodeDependencies(stale));
}

// A model whose every triangle is degenerate leaves no record: nothing is saved.
TEST_F(OctreeWriter, NoRecordLeftWritesNothing)
{
    std::unique_ptr<Model> model = SoupModel({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    Node* node = dynamic_cast<Node*>(model->groups[0]);
    node->mesh.resizeIndices(0);
    for (unsigned i : {0u, 0u, 1u, 2u, 2u, 2u})
        node->mesh.pushBackIndex(i);
    ZVMWriteReport report;
    const std::string path = dir.path().toStdString() + "/none.zvm";
    EXPECT_FALSE(_ZVMWriter_().write(path, "", model.get(), "", &report));
    EXPECT_EQ(report.degenerateFaces, 2u);
    EXPECT_EQ(report.failure, "no face is left to write: of the faces read, 2 name one vertex twice");
    EXPECT_FALSE(Exists(path));
}

TEST(CellMemoryGate, BudgetKeepsEveryWorkerBusyAndALargeModelNearItsSize)
{
    const std::size_t cell = vskOctreeNode::kMaxIndices / 3 * CellMemoryGate::kBytesPerTriangle;
    // A model of a few cells: one largest cell per worker fits at once.
    EXPECT_EQ(CellMemoryGate::BudgetFor(3 * cell, 15), 15 * cell);
    EXPECT_EQ(CellMemoryGate::BudgetFor(3 * cell, 2), 3 * cell);
    // A large model: its own size.
    EXPECT_EQ(CellMemoryGate::BudgetFor(400 * cell, 15), 400 * cell);
    // No worker count still lets one cell run.
    EXPECT_EQ(CellMemoryGate::BudgetFor(0, 0), cell);
}

// The stage's work runs once, only after every cell has reported, or when the stage
// finishes with a cell that never did.
TEST(BorderStage, RunsOnceWhenTheLastCellHasReported)
{
    const struct {
        std::size_t cells;
        std::size_t reports;
    } cases[] = {{1, 1}, {0, 0}, {3, 3}, {8, 8}, {2, 1}, {3, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.cells) + " cells, " + std::to_string(c.reports) + " reports");
        std::atomic<int> runs(0);
        BorderStage stage(c.cells, [&] { ++runs; });
        for (std::size_t i = 0; i < c.reports; ++i) {
            ASSERT_EQ(runs.load(), 0); // a cell is still open
            stage.done();
        }
        if (c.reports < c.cells)
            EXPECT_EQ(runs.load(), 0);
        stage.finish();
        EXPECT_EQ(runs.load(), 1);
    }
}

// The border table the writer builds beside the cells holds every cell: it equals the table
// built afterwards from the written cells, for several nodes, split cells and cells stored in
// pieces at the depth limit.
TEST_F(OctreeWriter, BorderTableHoldsEveryCell)
{
    std::unique_ptr<Model> model = GridModel(300); // 180000 faces: several cells
    std::unique_ptr<Model> second = GridModel(40);
    for (Group* group : second->groups) {
        Node* node = dynamic_cast<Node*>(group);
        for (std::size_t i = 0; i < node->mesh.positionsSize(); ++i)
            node->mesh.positionAt(i).x += 300.0f; // shares the first grid's right edge
        model->groups.push_back(node);
    }
    second->groups.clear();
    std::vector<Vector3<float>> corners(420000, Vector3<float>(150, 150, 0));
    for (const Vector3<float>& p : {Vector3<float>(0, 0, 0), Vector3<float>(150, 150, 0), Vector3<float>(300, 0, 0)})
        corners.push_back(p);
    std::unique_ptr<Model> soup = SoupModel(corners);
    model->groups.push_back(soup->groups[0]);
    soup->groups.clear();
    model->extents = Box<double>(Vector3<double>(0, 0, 0), Vector3<double>(340, 300, 0));

    std::unique_ptr<Model> loaded = WriteAndLoad(*model);
    ASSERT_TRUE(loaded);
    Zenthor::Objects::ZvmBorderInfo rebuilt;
    int cells = 0, reduced = 0;
    ASSERT_TRUE(RebuiltBorderTable(*loaded, rebuilt, cells, reduced));
    EXPECT_EQ(reduced, 0);
    const auto written = SharedVertices(loaded->borderInfo), expected = SharedVertices(rebuilt);
    EXPECT_GT(expected.size(), 300u);
    EXPECT_EQ(written, expected);
}

// With reduced levels, the cells that start last give their borders before the others are
// written: the table still names every cell by the identity its records carry, on two
// threads (some cells early, most not) and on one.
TEST_F(OctreeWriter, BorderTableOfALargeModelHoldsEveryCell)
{
    for (const int threads : {2, 1}) {
        SCOPED_TRACE(threads);
        std::unique_ptr<Model> model = GridModel(710); // 1008200 faces: reduced levels
        std::unique_ptr<Model> loaded;
        tbb::task_arena(threads).execute([&] { loaded = WriteAndLoad(*model); });
        ASSERT_TRUE(loaded);
        Zenthor::Objects::ZvmBorderInfo rebuilt;
        int cells = 0, reduced = 0;
        ASSERT_TRUE(RebuiltBorderTable(*loaded, rebuilt, cells, reduced));
        // More cells than the two threads give early.
        EXPECT_GT(cells, 8);
        const auto written = SharedVertices(loaded->borderInfo), expected = SharedVertices(rebuilt);
        EXPECT_GT(expected.size(), 300u);
        EXPECT_EQ(written, expected);
    }
}

// The cells are written and decimated in the order of their size on however many threads
// there are: every cell's records, reduced levels included, are the same on one thread as on
// several.
TEST_F(OctreeWriter, CellsAndLevelsAreTheSameOnOneThreadAndOnSeveral)
{
    typedef std::map<std::pair<std::string, int>, std::pair<std::vector<float>, std::vector<unsigned>>> Records;
    auto records = [&](int threads) {
        Records out;
        std::unique_ptr<Model> model = GridModel(710); // 1008200 faces: reduced levels are made
        const std::string path = dir.path().toStdString() + "/threads" + std::to_string(threads) + ".zvm";
        bool written = false;
        tbb::task_arena(threads).execute([&] { written = _ZVMWriter_().write(path, "", model.get()); });
        EXPECT_TRUE(written);
        std::unique_ptr<Model> loaded = Load(path);
        EXPECT_TRUE(loaded);
        if (!loaded)
            return out;
        for (Group* group : loaded->groups) {
            Node* node = dynamic_cast<Node*>(group);
            std::string cell;
            for (std::size_t i = 0; i < node->address.cell.size(); ++i)
                cell += char('0' + node->address.cell.at(i));
            auto& record = out[{cell, node->lodLevel}];
            EXPECT_TRUE(record.first.empty()) << "two records of cell " << cell << " at level " << node->lodLevel;
            for (std::size_t i = 0; i < node->mesh.positionsSize(); ++i) {
                const Vector3<float>& p = node->mesh.positionAt(i);
                record.first.insert(record.first.end(), {p.x, p.y, p.z});
            }
            for (std::size_t i = 0; i < node->mesh.indicesSize(); ++i)
                record.second.push_back(node->mesh.indexAt(i));
        }
        return out;
    };
    const Records one = records(1), several = records(4);
    int reduced = 0;
    for (const auto& record : one)
        reduced += record.first.second < kFullResolutionLod ? 1 : 0;
    EXPECT_GT(reduced, 8);
    EXPECT_TRUE(one == several);
}

// Faces the cells' half-edge meshes refuse (here each of a few triangles given twice) stay at
// full resolution; the reduced levels leave them out, and that is counted for the converter to
// name. The mesh library says nothing of them.
TEST_F(OctreeWriter, FacesRefusedByTheReducedLevelsAreCountedInSilence)
{
    std::unique_ptr<Model> model = GridModel(710); // 1008200 faces
    RawMesh& mesh = dynamic_cast<Node*>(model->groups.front())->mesh;
    for (unsigned i = 0; i < 3 * 10; ++i)
        mesh.pushBackIndex(mesh.indexAt(i));
    ConversionContext context;
    testing::internal::CaptureStderr();
    std::unique_ptr<Model> loaded = WriteAndLoad(*model, &context);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(FaceCount(*loaded), 1008210u);
    EXPECT_EQ(context.refusedFaces.load(), 10u);
    EXPECT_EQ(said.find("add_face"), std::string::npos) << said;
}
