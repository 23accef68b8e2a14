// Framing of the holes of the holed sphere through the defect manager.
#include "RegionFixtures.h"
#include "SphereFixture.h"

#include "graphics/system/CameraController.h"
#include "graphics/system/ConfigController.h"
#include "graphics/system/RenderSettingController.h"
#include "graphics/system/TGSController.h"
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

namespace {

// The holed sphere in a viewport of the process-wide controller (null device), so that the
// occlusion step finds the tools controller's point selection tool and the camera controller.
struct OccludedFraming : ::testing::Test {
    void SetUp() override
    {
        RenderSettingController::Install();
        CameraController::Install();
        tgs->configController()->VirtualDevice(L"Null");
        ASSERT_EQ(tgs->Initialize(), 0);
        viewport = tgs->viewportController()->newViewport(200, 200, nullptr, false);
        camera = viewport ? dynamic_cast<CameraController*>(viewport->cameraController()) : nullptr;
        ASSERT_NE(camera, nullptr);
        addSphere(s, sphere, Sphere::fiveHoles());
        viewport->getScene()->addSceneItem(s.model.get(), Models);
        viewport->getScene()->syncChanges();
        camera->GetApplicationParameters().homeCamera.fovBottom = 30;
        camera->GetApplicationParameters().homeCamera.fovTop = 45;
        manager = dynamic_cast<DefectManager*>(viewport->getScene()->defectManager());
        ASSERT_NE(manager, nullptr);
        DefectManager::DetectionSettings holes;
        holes.excludedTypes = 64 | 4 | 16 | 8 | 32;
        ASSERT_TRUE(manager->refreshDefects(true, holes));
    }
    void TearDown() override { tgs->Terminate(); }

    struct Frame {
        Vector3<float> eye, target, normal;
        float distance = 0;
    };
    // Eye, target and normal of a framing (the eye looks along view +z, at the target along
    // -normal).
    bool frame(const Defect& d, bool occlusion, Frame& out)
    {
        Matrix4<float> m;
        if (!manager->getDefectViewPoint(d, viewport, m, out.distance, 1.0f, occlusion))
            return false;
        Matrix4<float> inverse = m;
        if (!inverse.Invert())
            return false;
        out.eye = inverse.TransformPoint(Vector3<float>(0, 0, 0));
        const Vector3<float> ahead = inverse.TransformPoint(Vector3<float>(0, 0, 1)) - out.eye;
        out.normal = Vector3<float>(-ahead.x, -ahead.y, -ahead.z).normalize();
        out.target = out.eye - out.normal * out.distance;
        return true;
    }
    // A square of side 2 a across the normal at point p, as a cell of the model.
    void addOccluder(const Vector3<float>& p, const Vector3<float>& n, float a)
    {
        const Vector3<float> helper = std::fabs(n.x) < 0.9f ? Vector3<float>(1, 0, 0) : Vector3<float>(0, 1, 0);
        const Vector3<float> u = crossOf(n, helper).normalize(), v = crossOf(n, u);
        std::vector<float> xyz;
        for (const Vector3<float>& q : {p - u * a - v * a, p + u * a - v * a, p + u * a + v * a, p - u * a + v * a})
            xyz.insert(xyz.end(), {q.x, q.y, q.z});
        AutoPtr<KVX::Graphics::ZvmSubRenderNode> cell = s.addCell(MeshSpec(xyz, {0, 1, 2, 0, 2, 3}), Sphere::octant(p.x, p.y, p.z));
        viewport->getScene()->removeSceneItem(s.model.get(), Models);
        viewport->getScene()->syncChanges();
        viewport->getScene()->addSceneItem(s.model.get(), Models);
        viewport->getScene()->syncChanges();
    }
    static Vector3<float> crossOf(const Vector3<float>& a, const Vector3<float>& b)
    {
        return Vector3<float>(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
    }

    TGSController* tgs = GetTGSCtrl(nullptr);
    MaterialFactoryScope materials;
    Sphere sphere;
    RegionScene s;
    IViewport* viewport = nullptr;
    CameraController* camera = nullptr;
    DefectManager* manager = nullptr;
};

} // namespace

TEST_F(OccludedFraming, SurfaceBetweenEyeAndTargetPullsTheEyeIn)
{
    const auto defects = manager->defects();
    ASSERT_EQ(defects.size(), 5u);
    std::vector<Frame> open(defects.size());
    std::size_t i = 0;
    for (const Defect& d : defects) {
        Frame occluded;
        ASSERT_TRUE(frame(d, false, open[i]));
        // Nothing in front of a hole: the test changes nothing (the pick goes through the hole
        // to the far wall, further from the target than the eye).
        ASSERT_TRUE(frame(d, true, occluded));
        EXPECT_NEAR(occluded.distance, open[i].distance, 1e-5) << "hole " << d.id;
        EXPECT_LT((occluded.eye - open[i].eye).length(), 1e-4f);
        ++i;
    }

    // A small square halfway between the first hole's target and eye hides that hole only.
    const Frame& first = open[0];
    const float gap = first.distance / 2;
    addOccluder(first.target + first.normal * gap, first.normal, 0.05f * first.distance);
    i = 0;
    for (const Defect& d : defects) {
        Frame now;
        ASSERT_TRUE(frame(d, true, now));
        const float want = i == 0 ? 0.9f * gap : open[i].distance;
        EXPECT_NEAR(now.distance, want, 1e-3 * first.distance) << "hole " << d.id;
        const Vector3<float> eye = open[i].target + open[i].normal * want;
        EXPECT_LT((now.eye - eye).length(), 1e-3f * first.distance) << "hole " << d.id;
        // Without the test the occluder is ignored.
        Frame ignored;
        ASSERT_TRUE(frame(d, false, ignored));
        EXPECT_NEAR(ignored.distance, open[i].distance, 1e-5);
        ++i;
    }
}
