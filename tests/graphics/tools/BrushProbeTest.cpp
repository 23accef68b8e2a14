// The paint brush's radius rounding, reset rule and surface probe over a half-edge region.
#include "RegionFixtures.h"

#include "graphics/tools/ZvmOpenMeshROI.h"
#include "graphics/tools/selection/ZvmBrushSelectionProbe.h"

#include <gtest/gtest.h>

using namespace Zenthor::Graphics;
using namespace Zenthor::Graphics::RegionTest;
using Zenthor::Objects::Matrix4;
using Zenthor::Objects::Vector3;

namespace {

// Face 0 faces +z, face 1 faces +x; both share the corner (1, 1, 1).
MeshSpec twoFaces() { return MeshSpec{{1, 1, 1, 2, 1, 1, 1, 2, 1, 1, 1, 2}, {0, 1, 2, 0, 2, 3}}; }

void expectNear(const Vector3<float>& a, const Vector3<float>& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-5);
    EXPECT_NEAR(a.y, b.y, 1e-5);
    EXPECT_NEAR(a.z, b.z, 1e-5);
}

Matrix4<float> translated(float x, float y, float z, float scale = 1)
{
    return Matrix4<float>(scale, 0, 0, 0, 0, scale, 0, 0, 0, 0, scale, 0, x, y, z, 1);
}

} // namespace

TEST(BrushProbeSettings, RadiusRoundsAndRefusesGrowthOfLargeBrushes)
{
    const struct {
        int current;
        float requested;
        std::size_t faces;
        int expected;
    } cases[] = {
        {13, -3.0f, 0, 0},     {13, 7.5f, 0, 8},      {13, 2.4f, 0, 2},       {13, 2.5f, 0, 3},
        {13, 20.0f, 12000, 13}, {13, 5.0f, 12000, 5}, {13, 13.2f, 12000, 13}, {13, 20.0f, 10000, 20},
        {0, -1.0f, 12000, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BrushSelectionProbe::NextRadius(c.current, c.requested, c.faces), c.expected)
            << c.current << " " << c.requested << " " << c.faces;
    }
}

TEST(BrushProbeSettings, ModelChangesResetTheRegionOnlyForItsCellsAndTheModel)
{
    RegionScene s;
    auto inside = s.addCell(twoFaces(), 1);
    auto outside = s.addCell(twoFaces(), 2);
    KVX::Objects::AutoPtr<ZvmOpenMeshROI> region(new ZvmOpenMeshROI(s.scene()));
    ASSERT_TRUE(region->AddNode(IZvmROI::NodePtr(inside.get()), false, false));
    const struct {
        KVX::Graphics::ARenderNode* node;
        unsigned flags;
        int type;
        bool hasMesh;
        bool reset;
    } cases[] = {
        {inside.get(), 0x10, 0, true, true},       {outside.get(), 0x10, 0, true, false},
        {inside.get(), 0x10, 3, true, false},      {inside.get(), 0x04, 0, true, false},
        {inside.get(), 0x20000000, 0, true, true}, {inside.get(), 0x8000, 0, true, true},
        {s.model.get(), 0x01, 0, true, true},      {inside.get(), 0x10, 0, false, false},
        {nullptr, 0x10, 0, true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BrushSelectionProbe::ChangeResetsRegion(region.get(), c.hasMesh, c.node, c.flags, c.type), c.reset)
            << std::hex << c.flags << " type " << c.type;
    }
    EXPECT_FALSE(BrushSelectionProbe::ChangeResetsRegion(nullptr, true, inside.get(), 0x10, 0));
}

TEST(BrushProbe, HitCentreAndMeanNormalFollowTheModelMatrix)
{
    RegionScene s;
    auto cell = s.addCell(twoFaces(), 1);
    auto other = s.addCell(twoFaces(), 2);
    KVX::Objects::AutoPtr<ZvmOpenMeshROI> region(new ZvmOpenMeshROI(s.scene()));
    ASSERT_TRUE(region->AddNode(IZvmROI::NodePtr(cell.get()), false, false));
    const IZvmROI::NodePtr hit(cell.get());
    const int f0 = region->GetROIFaceIndex(hit, 0), f1 = region->GetROIFaceIndex(hit, 1);
    ASSERT_GE(f0, 0);
    ASSERT_GE(f1, 0);

    const Vector3<float> sentinel(7, 7, 7);
    Vector3<float> position = sentinel, normal = sentinel;
    // No brush faces, or a hit whose cell is not in the region: outputs untouched.
    EXPECT_FALSE(BrushSelectionProbe::PositionAndNormal(region.get(), hit, 0, {}, Matrix4<float>(), position, normal));
    EXPECT_FALSE(BrushSelectionProbe::PositionAndNormal(region.get(), IZvmROI::NodePtr(other.get()), 0, {f0},
                                                        Matrix4<float>(), position, normal));
    EXPECT_FALSE(BrushSelectionProbe::PositionAndNormal(region.get(), hit, 99, {f0}, Matrix4<float>(), position, normal));
    EXPECT_FALSE(BrushSelectionProbe::PositionAndNormal(nullptr, hit, 0, {f0}, Matrix4<float>(), position, normal));
    EXPECT_FALSE(BrushSelectionProbe::PositionAndNormal(region.get(), hit, 0, {-1, 99}, Matrix4<float>(), position, normal))
        << "no brush face in the region";
    EXPECT_FALSE(BrushSelectionProbe::PositionAndNormal(region.get(), hit, -1, {f0}, Matrix4<float>(), position, normal));
    expectNear(position, sentinel);
    expectNear(normal, sentinel);

    const struct {
        Matrix4<float> world;
        int hitFace;
        Vector3<float> position, normal;
    } cases[] = {
        {Matrix4<float>(), 0, {4.0f / 3, 4.0f / 3, 1}, {0.5f, 0, 0.5f}},
        {Matrix4<float>(), 1, {1, 4.0f / 3, 4.0f / 3}, {0.5f, 0, 0.5f}},
        {translated(1, 0, 0), 0, {7.0f / 3, 4.0f / 3, 1}, {0.5f, 0, 0.5f}}, // moves the point only
        {translated(0, 0, 0, 2), 0, {8.0f / 3, 8.0f / 3, 2}, {1, 0, 1}},     // not renormalised
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(
            BrushSelectionProbe::PositionAndNormal(region.get(), hit, c.hitFace, {f0, f1}, c.world, position, normal));
        expectNear(position, c.position);
        expectNear(normal, c.normal);
    }
    // Faces the region lacks do not dilute the mean.
    ASSERT_TRUE(BrushSelectionProbe::PositionAndNormal(region.get(), hit, 0, {f0, 99, f1, -1}, Matrix4<float>(), position,
                                                       normal));
    expectNear(normal, Vector3<float>(0.5f, 0, 0.5f));
}

TEST(BrushProbe, MainModelMatrixOfTheScene)
{
    RegionScene s;
    s.addCell(twoFaces(), 1);
    const Matrix4<float> moved = translated(1, 0, 0);
    KVX::Objects::AutoPtr<KVX::Objects::SharedMatrix> shared(new KVX::Objects::SharedMatrix(moved));
    s.model->SetWorldMatrix(shared.get());
    EXPECT_TRUE(BrushSelectionProbe::MainModelMatrix(nullptr).IsIdentity());
    EXPECT_TRUE(BrushSelectionProbe::MainModelMatrix(s.scene()).IsIdentity()) << "no main model yet";
    s.publish();
    EXPECT_TRUE(BrushSelectionProbe::MainModelMatrix(s.scene()).IsEqual(moved, 1e-6f));
}
