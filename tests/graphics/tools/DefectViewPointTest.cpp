// Framing of the holes of the holed sphere through the defect manager.
#include "RegionFixtures.h"
#include "SphereFixture.h"

#include "graphics/system/CameraController.h"
#include "graphics/tools/DefectManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace Zenthor::Graphics;
using namespace Zenthor::Graphics::RegionTest;
using Zenthor::Objects::Box;
using Zenthor::Objects::Defect;
using Zenthor::Objects::Matrix4;
using Zenthor::Objects::Vector3;

namespace {

// The region scene seen through a camera controller of its own.
struct FramedViewport : ToolsTest::SceneViewport {
    ICameraController* cameraController() const override { return camera; }
    CameraController* camera = nullptr;
};

struct FramedSphere : ::testing::Test {
    FramedSphere() : camera(nullptr)
    {
        addSphere(s, sphere, Sphere::fiveHoles());
        s.publish();
        view.scene = s.viewport.scene;
        view.camera = &camera;
        camera.GetApplicationParameters().homeCamera.fovBottom = 30;
        camera.GetApplicationParameters().homeCamera.fovTop = 45;
        manager = dynamic_cast<DefectManager*>(s.scene()->defectManager());
        DefectManager::DetectionSettings holes;
        holes.excludedTypes = 64 | 4 | 16 | 8 | 32;
        EXPECT_TRUE(manager && manager->refreshDefects(true, holes));
    }
    // Box of the corners of the defect's faces, read from the cells' display meshes.
    Box<double> cornersBox(const Defect& d)
    {
        double lo[3] = {1e30, 1e30, 1e30}, hi[3] = {-1e30, -1e30, -1e30};
        for (const auto& face : d.faces) {
            AutoPtr<KVX::Graphics::ZvmSubRenderNode> cell = s.scene()->findNode(face.address);
            ZvmSimpleMesh* mesh = cell ? cell->LodMesh(15) : nullptr;
            if (!mesh)
                continue;
            const float* words = mesh->VertexBuffer()->Data();
            for (int j = 0; j < 3; ++j) {
                const float* p = words + std::size_t(mesh->IndexBuffer()->Index(3 * face.index + j)) *
                                             mesh->VertexBuffer()->Stride();
                for (int k = 0; k < 3; ++k) {
                    lo[k] = std::min(lo[k], double(p[k]));
                    hi[k] = std::max(hi[k], double(p[k]));
                }
            }
        }
        return Box<double>(Vector3<double>(lo[0], lo[1], lo[2]), Vector3<double>(hi[0], hi[1], hi[2]));
    }

    MaterialFactoryScope materials;
    Sphere sphere;
    RegionScene s;
    FramedViewport view;
    CameraController camera;
    DefectManager* manager = nullptr;
};

} // namespace

TEST_F(FramedSphere, HoleBoundsAndViewFromOutside)
{
    const auto defects = manager->defects();
    ASSERT_EQ(defects.size(), 5u);
    for (const Defect& d : defects) {
        Box<double> box;
        Vector3<float> normal;
        ASSERT_TRUE(manager->getDefectBounds(d, &view, box, normal));
        const Box<double> expected = cornersBox(d);
        EXPECT_TRUE(box == expected) << "hole " << d.id;
        const Vector3<double> c = expected.center();
        const double R = std::sqrt(expected.width() * expected.width() + expected.height() * expected.height() +
                                   expected.depth() * expected.depth()) / 2;

        Matrix4<float> m;
        float distance = -1;
        ASSERT_TRUE(manager->getDefectViewPoint(d, &view, m, distance, 1.0f, false));
        // The larger half-angle is 45 degrees: the distance equals the radius, and the box centre
        // lies straight ahead at radius + distance.
        EXPECT_NEAR(distance, R, 1e-4);
        const Vector3<float> ahead = m.TransformPoint(Vector3<float>(float(c.x), float(c.y), float(c.z)));
        EXPECT_NEAR(ahead.x, 0, 1e-3);
        EXPECT_NEAR(ahead.y, 0, 1e-3);
        EXPECT_NEAR(std::fabs(ahead.z), 2 * R, 1e-3);
        // The eye lies 2 R from the box centre along the faces' mean normal.
        Matrix4<float> inverse = m;
        ASSERT_TRUE(inverse.Invert());
        const Vector3<float> eye = inverse.TransformPoint(Vector3<float>(0, 0, 0));
        const Vector3<float> n = normal.normalize();
        const Vector3<float> want(float(c.x + 2 * R * n.x), float(c.y + 2 * R * n.y), float(c.z + 2 * R * n.z));
        EXPECT_LT((eye - want).length(), 1e-3f);
    }
}

TEST_F(FramedSphere, RefusalsLeaveTheOutputsAlone)
{
    const Defect hole = *manager->defects().begin();
    Defect gone = hole; // faces in a cell that is not loaded
    for (auto& face : gone.faces)
        face.address = Zenthor::Objects::OctreeNodeAddress();
    Defect none = hole;
    none.faces.clear();
    for (const Defect* d : {&gone, &none}) {
        Box<double> box(Vector3<double>(1, 1, 1), Vector3<double>(2, 2, 2));
        Vector3<float> normal(7, 7, 7);
        EXPECT_FALSE(manager->getDefectBounds(*d, &view, box, normal));
        EXPECT_EQ(normal.x, 7);
        Matrix4<float> m(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1);
        float distance = 5;
        EXPECT_FALSE(manager->getDefectViewPoint(*d, &view, m, distance, 1.0f, false));
        EXPECT_EQ(distance, 5);
        EXPECT_EQ(m.M11, 2);
    }
    // No camera controller: no home camera to frame with.
    view.camera = nullptr;
    Matrix4<float> m;
    float distance = 5;
    EXPECT_FALSE(manager->getDefectViewPoint(hole, &view, m, distance, 1.0f, false));
    EXPECT_EQ(distance, 5);
    EXPECT_FALSE(manager->getDefectViewPoint(hole, nullptr, m, distance, 1.0f, false));
}
