#include "MeshFixtures.h"

#include "platform/torvel/GSurface.h"
#include "platform/torvel/Image.h"
#include "platform/torvel/MeshUtils.h"

#include <gtest/gtest.h>

#include <algorithm>

using qlx::IMesh;

TEST(GSurface, OwnsMeshAndKeepsUvLayerUnderMeshIds)
{
    qlx::GSurface surface(new qlx::VFTriangleMesh, new qlx::MeshPolygons, true);
    buildGrid(*surface.GetMesh(), 1);
    EXPECT_EQ(surface.UVLayer(0, false), nullptr);
    EXPECT_EQ(surface.GetMaterials(false), nullptr);

    qlx::VFTriangleMesh* uv = surface.UVLayer(0, true);
    ASSERT_NE(uv, nullptr);
    EXPECT_EQ(surface.GetUVLayerCount(), 1u);
    const unsigned int a = uv->AppendVertex({0, 0, 0}), b = uv->AppendVertex({1, 0, 0}), c = uv->AppendVertex({1, 1, 0});
    // Only triangle 1 of the mesh carries UVs.
    EXPECT_TRUE(uv->InsertTriangle(1, a, b, c, 4));
    EXPECT_FALSE(uv->InsertTriangle(1, a, b, c, 4)); // id taken
    EXPECT_FALSE(uv->IsTriangle(0));
    EXPECT_TRUE(uv->IsTriangle(1));
    EXPECT_EQ(uv->GetGroupT(1), 4u);
    Wm4::Vector3f uvw;
    uv->GetTriVertex(1, 2, uvw);
    EXPECT_EQ(uvw, Wm4::Vector3f(1, 1, 0));

    qlx::MaterialSet* materials = surface.GetMaterials(true);
    ASSERT_NE(materials, nullptr);
    auto material = boost::shared_ptr<qlx::Material>(new qlx::Material("m"));
    material->SetTextureName("skin.png");
    materials->SetMaterial(4, material);
    EXPECT_EQ(materials->FindMaterial(4)->GetTextureName(), "skin.png");
    EXPECT_FALSE(materials->FindMaterial(5));
}

TEST(MeshUtils, RoiBoundaryLoopsFollowTheRegionWinding)
{
    qlx::VFTriangleMesh mesh;
    buildGrid(mesh, 3);
    // The centre quad (triangles 8 and 9 over vertices 5, 6, 10, 9).
    std::vector<qlx::BoundaryLoopExt> loops;
    EXPECT_EQ(qlx::MeshUtils::FindROIBoundaryLoops(mesh, {8, 9}, loops), 1u);
    ASSERT_EQ(loops.size(), 1u);
    EXPECT_FALSE(loops[0].bOpen);
    std::vector<unsigned int> loop = loops[0].vVertices;
    ASSERT_EQ(loop.size(), 4u);
    std::rotate(loop.begin(), std::find(loop.begin(), loop.end(), 5u), loop.end());
    EXPECT_EQ(loop, (std::vector<unsigned int>{5, 6, 10, 9}));

    // The whole mesh: one loop round the border of 12 vertices.
    std::set<unsigned int> all;
    for (unsigned int t : mesh.Triangles()) {
        all.insert(t);
    }
    qlx::MeshUtils::FindROIBoundaryLoops(mesh, all, loops);
    ASSERT_EQ(loops.size(), 1u);
    EXPECT_EQ(loops[0].vVertices.size(), 12u);

    // Two quads touching at one corner: the boundary passes vertex 5 twice.
    // Quad (0,0) is triangles 0, 1; quad (1,1) is triangles 8, 9.
    qlx::MeshUtils::FindROIBoundaryLoops(mesh, {0, 1, 8, 9}, loops);
    std::size_t count5 = 0, total = 0;
    for (const auto& l : loops) {
        total += l.vVertices.size();
        count5 += std::count(l.vVertices.begin(), l.vVertices.end(), 5u);
    }
    EXPECT_EQ(total, 8u);
    EXPECT_EQ(count5, 2u);

    EXPECT_EQ(qlx::MeshUtils::FindROIBoundaryLoops(mesh, {}, loops), 0u);
    EXPECT_EQ(qlx::MeshUtils::FindROIBoundaryLoops(mesh, {1000}, loops), 0u);
}

TEST(TorvelImage, PixelAccessStaysInside)
{
    qlx::Image image(3, 2, 3);
    const unsigned char red[3] = {200, 10, 20};
    EXPECT_TRUE(image.SetPixel(2, 1, red));
    const unsigned char* p = image.GetPixel(2, 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], 200);
    EXPECT_EQ(p[1], 10);
    EXPECT_EQ(p[2], 20);
    EXPECT_EQ(image.GetPixel(3, 0), nullptr);
    EXPECT_EQ(image.GetPixel(0, -1), nullptr);
    EXPECT_FALSE(image.SetPixel(-1, 0, red));
    EXPECT_TRUE(qlx::Image(0, 5, 3).IsEmpty());
    EXPECT_TRUE(qlx::Image(2, 2, 7).IsEmpty());
}
