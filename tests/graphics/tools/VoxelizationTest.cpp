#include "PrintFixtures.h"

#include "graphics/tools/Voxelization.h"
#include "platform/kvx/SharedMatrix.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Zenthor::Graphics;
using namespace Zenthor::Graphics::PrintTest;
using KVX::Objects::AutoPtr;

namespace {

typedef bool (*Voxelizer)(const MeshNode&, ZvmVolume<bool>*, const VoxelTransform&);
const Voxelizer kVariants[] = {&solidVoxelization<ZvmVolume<bool>>, &solidVoxelization2<ZvmVolume<bool>>};

} // namespace

TEST(ZvmVolume, BitLayoutFollowsTheCellIndex)
{
    ZvmVolume<bool> v(3, 4, 33);
    EXPECT_EQ(v.sliceSize, 3 * 33);
    EXPECT_EQ(v.cellIndex(1, 2, 5), 5 + 33 * (1 + 3 * 2));
    v.set(0, 0, 31);
    v.set(0, 0, 32); // last bit of word 0, first bit of word 1
    EXPECT_EQ(v.data[0], 1u << 31);
    EXPECT_EQ(v.data[1], 1u);
    v.set(0, 1, 0); // one y-layer further: sliceSize bits on
    EXPECT_TRUE(v.testIndex(v.sliceSize));
    v.flip(0, 0, 31);
    v.clear(0, 0, 32);
    EXPECT_FALSE(v.test(0, 0, 31));
    EXPECT_FALSE(v.test(0, 0, 32));
    EXPECT_EQ(countSet(v), 1);
    // Indices run in 64 bits: the last cell of a grid past 2^31 cells.
    ZvmVolume<bool> big(2048, 1024, 1025);
    big.set(2047, 1023, 1024);
    EXPECT_EQ(big.cellIndex(2047, 1023, 1024), std::int64_t(2048) * 1024 * 1025 - 1);
    EXPECT_EQ(big.data[big.words() - 1], 1u << ((std::int64_t(2048) * 1024 * 1025 - 1) % 32));
    EXPECT_THROW(ZvmVolume<char>(-1, 2, 2), std::bad_alloc);
}

TEST(SolidVoxelization, ClosedBoxSetsItsSampledInterior)
{
    Triangles t;
    t.box(2, 2, 2, 6, 6, 6);
    const MeshNode mesh = t.node();
    for (Voxelizer voxelize : kVariants) {
        ZvmVolume<bool> v(10, 10, 10);
        ASSERT_TRUE(voxelize(mesh, &v, VoxelTransform::Identity()));
        EXPECT_EQ(countSet(v), 64);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                for (int z = 0; z < 10; ++z)
                    EXPECT_EQ(v.test(x, y, z), x >= 2 && x <= 5 && z >= 2 && z <= 5 && y >= 3 && y <= 6)
                        << x << " " << y << " " << z;
    }
}

TEST(SolidVoxelization, TransformMapsTheMeshIntoTheGrid)
{
    // The same box in world units of 0.5, shifted by -1: scale 2, translate +2.
    Triangles t;
    t.box(0, 0, 0, 2, 2, 2);
    VoxelTransform toGrid = VoxelTransform::Identity();
    toGrid.linear() *= 2.0f;
    toGrid.translation() = Eigen::Vector3f(2, 2, 2);
    ZvmVolume<bool> v(10, 10, 10);
    ASSERT_TRUE(solidVoxelization(t.node(), &v, toGrid));
    EXPECT_EQ(countSet(v), 64);
    EXPECT_TRUE(v.test(2, 3, 2));
    EXPECT_TRUE(v.test(5, 6, 5));
}

TEST(SolidVoxelization, SharedDiagonalFlipsEachColumnOnce)
{
    // A horizontal square split along the diagonal through the cell centres (i + 0.5): a
    // sample on the diagonal counted by both triangles would cancel its own flip.
    Triangles t;
    const auto a = t.vertex(0, 3.2f, 0), b = t.vertex(4, 3.2f, 0), c = t.vertex(4, 3.2f, 4), d = t.vertex(0, 3.2f, 4);
    t.triangle(a, b, c);
    t.triangle(a, c, d);
    for (Voxelizer voxelize : kVariants) {
        ZvmVolume<bool> v(6, 6, 6);
        voxelize(t.node(), &v, VoxelTransform::Identity());
        for (int x = 0; x < 6; ++x)
            for (int z = 0; z < 6; ++z)
                for (int y = 0; y < 6; ++y)
                    EXPECT_EQ(v.test(x, y, z), x < 4 && z < 4 && y <= 3) << x << " " << y << " " << z;
    }
}

TEST(SolidVoxelization, DegenerateAndOutOfRangeInput)
{
    struct Case {
        const char* name;
        std::function<void(Triangles&)> build;
        std::function<bool(int, int, int)> expected; // cell set?
    };
    const Case cases[] = {
        {"triangle containing the y direction",
         [](Triangles& t) { t.triangle(t.vertex(0, 0, 0), t.vertex(4, 0, 4), t.vertex(2, 5, 2)); },
         [](int, int, int) { return false; }},
        {"no triangles", [](Triangles&) {}, [](int, int, int) { return false; }},
        {"crossing at or above the grid top",
         [](Triangles& t) { t.triangle(t.vertex(0, 9.6f, 0), t.vertex(4, 9.6f, 0), t.vertex(4, 9.6f, 4)); },
         [](int, int, int) { return false; }},
        {"crossing below the grid flips y = 0 only",
         [](Triangles& t) {
             const auto a = t.vertex(0, -5, 0), b = t.vertex(4, -5, 0), c = t.vertex(4, -5, 4), d = t.vertex(0, -5, 4);
             t.triangle(a, b, c);
             t.triangle(a, c, d);
         },
         [](int x, int y, int z) { return y == 0 && x < 4 && z < 4; }},
        {"seven indices: the last is ignored",
         [](Triangles& t) {
             const auto a = t.vertex(0, 2, 0), b = t.vertex(4, 2, 0), c = t.vertex(4, 2, 4), d = t.vertex(0, 2, 4);
             t.triangle(a, b, c);
             t.triangle(a, c, d);
             t.indices.push_back(0);
         },
         [](int x, int y, int z) { return y <= 2 && x < 4 && z < 4; }},
        {"indices beyond the vertices and non-finite vertices are skipped; huge ones are not",
         [](Triangles& t) {
             t.triangle(t.vertex(0, 2, 0), t.vertex(4, 2, 0), 99);
             t.triangle(t.vertex(0, NAN, 0), t.vertex(4, 2, 0), t.vertex(4, 2, 4));
             t.triangle(t.vertex(-1e30f, 2, 0), t.vertex(1e30f, 2, 0), t.vertex(0, 2, 1e30f));
         },
         [](int, int y, int) { return y <= 2; }},
    };
    for (const Case& c : cases) {
        Triangles t;
        c.build(t);
        for (Voxelizer voxelize : kVariants) {
            ZvmVolume<bool> v(6, 10, 6);
            EXPECT_TRUE(voxelize(t.node(), &v, VoxelTransform::Identity())) << c.name;
            int wrong = 0;
            for (int y = 0; y < 10; ++y)
                for (int x = 0; x < 6; ++x)
                    for (int z = 0; z < 6; ++z)
                        wrong += v.test(x, y, z) != c.expected(x, y, z);
            EXPECT_EQ(wrong, 0) << c.name;
        }
    }
    Triangles t;
    t.box(2, 2, 2, 6, 6, 6);
    EXPECT_FALSE(solidVoxelization<ZvmVolume<bool>>(t.node(), nullptr, VoxelTransform::Identity()));
    EXPECT_FALSE(solidVoxelization2<ZvmVolume<bool>>(t.node(), nullptr, VoxelTransform::Identity()));
}

TEST(GetMesh, CopiesTheCellInWorldCoordinates)
{
    Triangles t;
    t.box(0, 0, 0, 1, 2, 3);
    for (bool sixteenBit : {true, false}) {
        auto cell = cellOf(t, sixteenBit);
        ASSERT_EQ(cell->LodMesh(15)->IndexBuffer()->ElementType(), sixteenBit ? 2 : 4);
        AutoPtr<KVX::Objects::SharedMatrix> shift(
            new KVX::Objects::SharedMatrix(KVX::Objects::ADevMatrix::Translation(KVX::vec3<float>(10, 20, 30))));
        auto mesh = getmesh(AutoPtr<KVX::Graphics::ARenderNode>(cell.get()), shift.get());
        ASSERT_TRUE(mesh);
        EXPECT_EQ(mesh->indices, t.indices);
        ASSERT_EQ(mesh->positions.size(), 8u);
        EXPECT_EQ(mesh->positions[6], Eigen::Vector3f(11, 22, 33));
        EXPECT_TRUE(mesh->normals.empty());
        // The display mesh keeps its own positions.
        EXPECT_EQ(cell->LodMesh(15)->VertexBuffer()->Data()[0], 0.0f);
        auto plain = get_mesh(AutoPtr<KVX::Graphics::ARenderNode>(cell.get()), nullptr);
        ASSERT_TRUE(plain);
        EXPECT_EQ(plain->positions[6], Eigen::Vector3f(1, 2, 3));
    }
    AutoPtr<KVX::Graphics::ZvmSubRenderNode> bare(new KVX::Graphics::ZvmSubRenderNode);
    EXPECT_FALSE(get_mesh(AutoPtr<KVX::Graphics::ARenderNode>(bare.get()), nullptr));
    EXPECT_FALSE(get_mesh(AutoPtr<KVX::Graphics::ARenderNode>(), nullptr));
    // A buffer read with the wrong element width gives nothing rather than reading past it.
    auto cell = cellOf(t, true);
    AutoPtr<KVX::Devices::AIndexBuffer> ib(cell->LodMesh(15)->IndexBuffer());
    AutoPtr<KVX::Devices::AVertexBuffer> vb(cell->LodMesh(15)->VertexBuffer());
    EXPECT_FALSE(get_mesh<unsigned int>(ib, vb));
    EXPECT_TRUE(get_mesh<unsigned short>(ib, vb));
    // A buffer already mapped by someone else cannot be read.
    ASSERT_NE(vb->Map(), nullptr);
    EXPECT_FALSE(get_mesh<unsigned short>(ib, vb));
    vb->Unmap();
}

TEST(Clone, CopiesSizeAndCells)
{
    auto v = std::make_shared<ZvmVolume<bool>>(5, 7, 33);
    v->set(4, 6, 32);
    v->set(1, 2, 3);
    auto c = clone(v);
    ASSERT_TRUE(c);
    EXPECT_NE(c->data, v->data);
    EXPECT_EQ(c->dimX, 5);
    EXPECT_EQ(c->dimY, 7);
    EXPECT_EQ(c->dimZ, 33);
    EXPECT_EQ(countSet(*c), 2);
    EXPECT_TRUE(c->test(4, 6, 32));
    EXPECT_FALSE(clone(nullptr));
}
