// Splitting per-material meshes into pieces that fit the cells of a model's octree.
#include "graphics/system/OctreeWorld.h"
#include "graphics/system/Utils/OctreeSplit.h"
#include "graphics/system/ZVMRenderNode.h"
#include "platform/kvx/graphics/GeometryNode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

using namespace Zenthor::Graphics;
using KVX::Graphics::OctreeCell;
using KVX::Objects::AutoPtr;
using KVX::Objects::SBox3;
using Zenthor::Objects::MaterialGroup;
using Zenthor::Objects::Vector3;

namespace {

// Appends a triangle of three new vertices with per-face values (flag, 10 * flag).
void addTriangle(MaterialGroup& g, const Vector3<float>& a, const Vector3<float>& b, const Vector3<float>& c,
                 unsigned flag)
{
    const unsigned first = unsigned(g.mesh->positionsSize());
    for (const Vector3<float>& p : {a, b, c}) {
        g.mesh->pushBackPosition(p);
        g.mesh->pushBackNormal(Vector3<float>(0, 0, 1));
    }
    for (unsigned k = 0; k < 3; ++k)
        g.mesh->pushBackIndex(first + k);
    g.faceFlags.push_back(flag);
    g.faceDefects.push_back(10 * flag);
}

void addFiller(MaterialGroup& g, const Vector3<float>& at, std::size_t triangles)
{
    for (std::size_t t = 0; t < triangles; ++t) {
        const float d = 1e-4f * float(t % 100);
        addTriangle(g, at + Vector3<float>(d, 0, 0), at + Vector3<float>(d, 0.01f, 0), at + Vector3<float>(d, 0, 0.01f), 0);
    }
}

const MaterialGroup* pieceWithFlag(const Utils::MaterialGroupPieces& pieces, unsigned flag)
{
    for (const MaterialGroup& p : pieces)
        if (std::find(p.faceFlags.begin(), p.faceFlags.end(), flag) != p.faceFlags.end())
            return &p;
    return nullptr;
}

std::size_t faceCount(const MaterialGroup& g) { return g.mesh ? g.mesh->indicesSize() / 3 : 0; }

template <typename Pieces>
void expectSmallSixteenBitPieces(const Pieces& pieces)
{
    for (const MaterialGroup& p : pieces) {
        ASSERT_TRUE(p.mesh);
        EXPECT_LE(p.mesh->positionsSize(), Utils::kMaxPieceVertices);
        EXPECT_EQ(p.mesh->indexType(), Zenthor::Objects::MeshIndexType16);
        EXPECT_EQ(p.faceFlags.size(), faceCount(p));
        EXPECT_EQ(p.faceDefects.size(), faceCount(p));
    }
}

AutoPtr<KVX::Graphics::ZVMRenderNode> model(const SBox3& box)
{
    return AutoPtr<KVX::Graphics::ZVMRenderNode>(new KVX::Graphics::ZVMRenderNode(box, L"model"));
}

} // namespace

TEST(OctreeSplitFaces, FacesGoToTheChildThatHoldsThem)
{
    OctreeCell root(nullptr, SBox3(0, 0, 0, 8, 8, 8), 0);
    ASSERT_TRUE(root.CreateChildCells());
    Vector3<float> centre[8];
    for (int i = 0; i < 8; ++i) {
        const auto c = root.Child(i)->CellBox().Center();
        centre[i] = Vector3<float>(float(c.x), float(c.y), float(c.z));
    }
    auto near = [&](int child, float dx = 0.0f) { return centre[child] + Vector3<float>(dx, 0.3f * dx, 0.1f); };
    // The child nearest a face that lies in no child's enlarged box.
    const Vector3<float> outside[3] = {{8.7f, -0.6f, -0.6f}, {8.75f, -0.6f, -0.6f}, {8.7f, -0.65f, -0.6f}};
    int nearestToOutside = 0;
    for (int i = 1; i < 8; ++i)
        if ((centre[i] - outside[0]).length() < (centre[nearestToOutside] - outside[0]).length())
            nearestToOutside = i;
    std::vector<int> free;
    for (int i = 1; i < 8; ++i)
        if (i != nearestToOutside)
            free.push_back(i);
    ASSERT_GE(free.size(), 6u);

    MaterialGroup group(7);
    addFiller(group, centre[0], 21845); // 65535 vertices alone: the group must be split
    for (int i = 1; i < 8; ++i)
        addTriangle(group, near(i), near(i, 0.1f), near(i, 0.2f), 100u + unsigned(i));
    // Two corners in free[0], one in free[1]: free[0] at once.
    addTriangle(group, near(free[0], 0.3f), near(free[1], 0.3f), near(free[0], 0.4f), 1);
    // One corner each in free[1] and free[2], one in no child: the later one.
    addTriangle(group, near(free[1], 0.5f), near(free[2], 0.5f), Vector3<float>(-0.6f, -0.6f, -0.6f), 2);
    // No corner in any child: the child with the nearest centre.
    addTriangle(group, outside[0], outside[1], outside[2], 3);
    // Two faces sharing a vertex in one child, and two sharing one across children.
    {
        auto& m = *group.mesh;
        const unsigned first = unsigned(m.positionsSize());
        for (const Vector3<float>& p : {near(free[3], 0.6f), near(free[3], 0.7f), near(free[3], 0.8f), near(free[3], 0.9f),
                                        near(free[4], 0.6f), near(free[4], 0.7f), near(free[5], 0.6f),
                                        near(free[5], 0.7f), near(free[4], 0.9f)}) {
            m.pushBackPosition(p);
            m.pushBackNormal(Vector3<float>(0, 0, 1));
        }
        for (unsigned i : {0u, 1u, 2u, 0u, 2u, 3u, 4u, 5u, 8u, 8u, 6u, 7u})
            m.pushBackIndex(first + i);
        for (unsigned flag : {4u, 5u, 6u, 7u}) {
            group.faceFlags.push_back(flag);
            group.faceDefects.push_back(10 * flag);
        }
    }
    const std::size_t faces = faceCount(group);
    const unsigned flagSum = std::accumulate(group.faceFlags.begin(), group.faceFlags.end(), 0u);

    Utils::MaterialGroupPieces pieces;
    ASSERT_TRUE(Utils::SplitMatGroupIntoOctreeCells(&root, group, pieces));
    EXPECT_FALSE(group.mesh);
    EXPECT_TRUE(group.faceFlags.empty() && group.faceDefects.empty());
    ASSERT_GT(pieces.size(), 1u);
    expectSmallSixteenBitPieces(pieces);

    std::size_t piecesFaces = 0;
    unsigned piecesFlagSum = 0;
    for (const MaterialGroup& p : pieces) {
        EXPECT_EQ(p.groupId, 7u);
        piecesFaces += faceCount(p);
        piecesFlagSum += std::accumulate(p.faceFlags.begin(), p.faceFlags.end(), 0u);
        for (std::size_t f = 0; f < p.faceFlags.size(); ++f)
            EXPECT_EQ(p.faceDefects[f], 10 * p.faceFlags[f]);
    }
    EXPECT_EQ(piecesFaces, faces);
    EXPECT_EQ(piecesFlagSum, flagSum);

    auto sameChild = [&](unsigned flag, int child) {
        const MaterialGroup* piece = pieceWithFlag(pieces, flag);
        return piece && piece == pieceWithFlag(pieces, 100u + unsigned(child));
    };
    EXPECT_TRUE(sameChild(1, free[0]));
    EXPECT_TRUE(sameChild(2, free[2]));
    EXPECT_TRUE(sameChild(3, nearestToOutside));
    EXPECT_TRUE(sameChild(4, free[3]) && sameChild(5, free[3]));
    // Marker plus four shared vertices of faces 4 and 5.
    EXPECT_EQ(pieceWithFlag(pieces, 4)->mesh->positionsSize(), 3u + 4u);
    // Faces 6 and 7 share a vertex but go to two children: each keeps its own copy.
    EXPECT_TRUE(sameChild(6, free[4]) && sameChild(7, free[5]));
    EXPECT_EQ(pieceWithFlag(pieces, 6)->mesh->positionsSize(), 3u + 3u);
    EXPECT_EQ(pieceWithFlag(pieces, 7)->mesh->positionsSize(), 3u + 3u);
}

TEST(OctreeSplitGroups, SixteenBitLimitDecidesWholeOrSplit)
{
    for (std::size_t vertices : {std::size_t(65534), std::size_t(65535)}) {
        MaterialGroup group(3);
        addFiller(group, Vector3<float>(1, 1, 1), 21844); // 65532 vertices
        auto& m = *group.mesh;
        for (std::size_t extra = 65532; extra < vertices; ++extra) {
            m.pushBackPosition(Vector3<float>(3.0f + float(extra - 65532), 3, 3));
            m.pushBackNormal(Vector3<float>(0, 0, 1));
        }
        // The last triangle takes the last three vertices (two or three of them far off).
        for (std::size_t v = vertices - 3; v < vertices; ++v)
            m.pushBackIndex(unsigned(v));
        group.faceFlags.push_back(9);
        group.faceDefects.push_back(90);
        const auto* originalMesh = group.mesh.get();

        AutoPtr<KVX::Graphics::ZVMRenderNode> node = model(SBox3(0, 0, 0, 4, 4, 4));
        std::vector<MaterialGroup> groups{group};
        ASSERT_TRUE(Utils::SplitMatGroupsIntoOctreeCells(AutoPtr<KVX::Graphics::ARenderNode>(node.get()), groups));
        expectSmallSixteenBitPieces(groups);
        std::size_t faces = 0;
        for (const MaterialGroup& p : groups)
            faces += faceCount(p);
        EXPECT_EQ(faces, 21845u);
        if (vertices == 65534) {
            ASSERT_EQ(groups.size(), 1u);
            EXPECT_EQ(groups[0].mesh.get(), originalMesh);
        } else {
            ASSERT_EQ(groups.size(), 2u);
            EXPECT_NE(groups[0].mesh.get(), originalMesh);
            EXPECT_NE(groups[1].mesh.get(), originalMesh);
        }
    }
}

TEST(OctreeSplitGroups, CoincidentVerticesStopAtTheDepthLimit)
{
    // Far more vertices than one piece holds, all at one point: splitting by space never
    // separates them, so the split ends at the depth limit and cuts by faces.
    MaterialGroup group(1);
    for (unsigned t = 0; t < 30000; ++t)
        addTriangle(group, Vector3<float>(1, 1, 1), Vector3<float>(1, 1, 1), Vector3<float>(1, 1, 1), t);
    AutoPtr<KVX::Graphics::ZVMRenderNode> node = model(SBox3(0, 0, 0, 2, 2, 2));
    std::vector<MaterialGroup> groups{group};
    ASSERT_TRUE(Utils::SplitMatGroupsIntoOctreeCells(AutoPtr<KVX::Graphics::ARenderNode>(node.get()), groups));
    ASSERT_GE(groups.size(), 2u);
    expectSmallSixteenBitPieces(groups);
    std::vector<unsigned> flags;
    for (const MaterialGroup& p : groups)
        flags.insert(flags.end(), p.faceFlags.begin(), p.faceFlags.end());
    std::sort(flags.begin(), flags.end());
    ASSERT_EQ(flags.size(), 30000u);
    for (unsigned t = 0; t < 30000; ++t)
        ASSERT_EQ(flags[t], t);
}

TEST(OctreeSplitGroups, AGroupThatFitsNoCellIsKeptAsItCame)
{
    MaterialGroup lost(5);
    // An infinite corner: no growth of the octree takes it in.
    const float infinite = std::numeric_limits<float>::infinity();
    addTriangle(lost, Vector3<float>(infinite, 0, 0), Vector3<float>(1, 0, 0), Vector3<float>(0, 1, 0), 1);
    MaterialGroup fine(6);
    addTriangle(fine, Vector3<float>(0, 0, 0), Vector3<float>(1, 0, 0), Vector3<float>(0, 1, 0), 2);
    MaterialGroup empty(8);
    const auto* lostMesh = lost.mesh.get();

    AutoPtr<KVX::Graphics::ZVMRenderNode> node = model(SBox3(0, 0, 0, 2, 2, 2));
    std::vector<MaterialGroup> groups{lost, fine, empty};
    EXPECT_FALSE(Utils::SplitMatGroupsIntoOctreeCells(AutoPtr<KVX::Graphics::ARenderNode>(node.get()), groups));
    ASSERT_EQ(groups.size(), 2u);
    auto kept = std::find_if(groups.begin(), groups.end(), [](const MaterialGroup& g) { return g.groupId == 5; });
    auto placed = std::find_if(groups.begin(), groups.end(), [](const MaterialGroup& g) { return g.groupId == 6; });
    ASSERT_TRUE(kept != groups.end() && placed != groups.end());
    EXPECT_EQ(kept->mesh.get(), lostMesh);
    EXPECT_EQ(kept->mesh->indexType(), Zenthor::Objects::MeshIndexType32);
    EXPECT_EQ(kept->faceFlags, std::vector<unsigned>{1});
    EXPECT_EQ(placed->mesh->indexType(), Zenthor::Objects::MeshIndexType16);
}

TEST(OctreeSplitGroups, NodesWithoutOctreeLeaveTheGroupsAlone)
{
    MaterialGroup g(1);
    addTriangle(g, Vector3<float>(0, 0, 0), Vector3<float>(1, 0, 0), Vector3<float>(0, 1, 0), 1);
    const std::vector<AutoPtr<KVX::Graphics::ARenderNode>> nodes = {
        AutoPtr<KVX::Graphics::ARenderNode>(),
        AutoPtr<KVX::Graphics::ARenderNode>(new KVX::Graphics::GeometryNode),
        AutoPtr<KVX::Graphics::ARenderNode>(new KVX::Graphics::ZVMRenderNode(0)), // a world without root cell
    };
    for (const auto& node : nodes) {
        std::vector<MaterialGroup> groups{g};
        EXPECT_FALSE(Utils::SplitMatGroupsIntoOctreeCells(node, groups));
        ASSERT_EQ(groups.size(), 1u);
        EXPECT_EQ(groups[0].mesh.get(), g.mesh.get());
        EXPECT_EQ(groups[0].mesh->indexType(), Zenthor::Objects::MeshIndexType32);
    }
}

TEST(OctreeSplitFaces, CopyingAFaceCarriesPositionsNormalsAndTextureCoordinates)
{
    MaterialGroup source(2);
    auto& m = *source.mesh;
    for (int v = 0; v < 4; ++v) {
        m.pushBackPosition(Vector3<float>(float(v), 0, 0));
        m.pushBackNormal(Vector3<float>(0, float(v), 1));
        m.pushBackTextureCoord(Zenthor::Objects::Vector2<float>(0.25f * v, 0.5f));
        m.pushBackvertexColor(0xFF0000FFu);
    }
    for (unsigned i : {0u, 1u, 2u, 2u, 1u, 3u})
        m.pushBackIndex(i);
    source.faceFlags = {11, 12};

    MaterialGroup target(2);
    std::unordered_map<std::uint32_t, std::uint32_t> map;
    Utils::AddFaceToMatGroup(source, target, map, 3);
    Utils::AddFaceToMatGroup(source, target, map, 0);
    auto& t = *target.mesh;
    ASSERT_EQ(t.positionsSize(), 4u);
    EXPECT_EQ(t.indicesSize(), 6u);
    EXPECT_EQ(t.indexAt(0), 0u);
    EXPECT_FLOAT_EQ(t.positionAt(0).x, 2.0f);
    EXPECT_EQ(t.indexAt(4), 1u); // vertex 1 of the source, mapped by the first face
    EXPECT_FLOAT_EQ(t.normalAt(2).y, 3.0f);
    EXPECT_FLOAT_EQ(t.textureCoordAt(3).x, 0.0f);
    EXPECT_EQ(t.vertexColorsSize(), 0u);
    EXPECT_EQ(target.faceFlags, (std::vector<unsigned>{12, 11}));
    EXPECT_TRUE(target.faceDefects.empty());
}
