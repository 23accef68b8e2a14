// Photo-camera frusta: corners by the photo's aspect, eight line segments, the colour of
// the settings, the camera transform, and no frustum for photos without a usable aspect.
#include <gtest/gtest.h>

#include "graphics/system/TGSController.h"
#include "graphics/system/VisualizationCamera.h"
#include "platform/kvx/devices/DrawManager.h"

#include <limits>

using namespace Zenthor::Graphics;
using KVX::Objects::AutoPtr;

namespace {

Zenthor::Objects::CameraInfo photo(float width, float height)
{
    Zenthor::Objects::CameraInfo info;
    info.imageWidth = width;
    info.imageHeight = height;
    info.cameraTransform.SetIdentity();
    info.cameraTransform.M41 = 5.0f; // camera centre at x = 5
    return info;
}

struct WithDevice : ::testing::Test {
    AutoPtr<KVX::Devices::AVirtualDevice> device{KVX::Devices::Sys::DefaultVirtualDevice("Null")};
    void SetUp() override { KVX::Devices::Sys::mDrawManager.VirtualDevice(device); }
    void TearDown() override { KVX::Devices::Sys::mDrawManager.VirtualDevice(nullptr); }
};

} // namespace

TEST_F(WithDevice, FourByThreePhotoGivesItsPyramidInTheCamerasPlace)
{
    GetTGSCtrl(nullptr)->configController()->CameraWidgetColor(Zenthor::Objects::Color4(0.2f, 0.4f, 0.6f, 1.0f));
    AutoPtr<VisualizationCamera> camera(new VisualizationCamera(photo(4000, 3000)));
    GetTGSCtrl(nullptr)->configController()->CameraWidgetColor(Zenthor::Objects::Color4(0, 0, 0, 1));
    KVX::Graphics::GeometryNode* frustum = camera->frustum();
    ASSERT_NE(frustum, nullptr);
    EXPECT_TRUE(camera->HasChild(frustum));
    KVX::Devices::SimpleMesh* mesh = frustum->RenderGeometry();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->PrimitiveType(), KVX::Devices::PT_LineList);
    ASSERT_EQ(mesh->IndexBuffer()->IndexCount(), 16u);
    const float* p = mesh->VertexBuffer()->Data();
    ASSERT_EQ(mesh->VertexBuffer()->VertexCount(), 5u);
    EXPECT_NEAR(p[6], 0.6667f, 1e-4); // corner 2: (w, 0.5, -1.5)
    EXPECT_FLOAT_EQ(p[7], 0.5f);
    EXPECT_FLOAT_EQ(p[8], -1.5f);
    EXPECT_FLOAT_EQ(p[12], 0.0f); // apex
    auto* line = KVX::Objects::InterfaceCast<KVX::Devices::LineEffectInstance>(frustum->EffectInst());
    ASSERT_NE(line, nullptr);
    EXPECT_FLOAT_EQ(line->Color().y, 0.4f); // the colour at construction time
    EXPECT_FLOAT_EQ(frustum->LocalMatrix().TransformPoint(KVX::vec3<float>(0, 0, 0)).x, 5.0f);

    camera->constructProjectionPlane();
    ASSERT_NE(camera->imagePlane(), nullptr);
    EXPECT_EQ(camera->imagePlane()->RenderGeometry()->PrimitiveCount(), 2u);
}

TEST_F(WithDevice, PhotosWithoutUsableAspectBuildNothing)
{
    for (const auto& size : {std::make_pair(1.0f, 100000.0f), std::make_pair(0.0f, 300.0f), std::make_pair(400.0f, 0.0f)}) {
        AutoPtr<VisualizationCamera> camera(new VisualizationCamera(photo(size.first, size.second)));
        EXPECT_EQ(camera->frustum(), nullptr) << size.first << "x" << size.second;
        EXPECT_EQ(camera->ChildCount(), 0);
        camera->UpdateVisualizationMatrix();
    }
}
