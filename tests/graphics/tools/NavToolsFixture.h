#pragma once
// A viewport on the null device with the real render settings, a plain camera controller of
// the test's own (it stores what it is given and pushes it into the render camera), one main
// model, and the two picks the navigation tools use, answered by a CPU ray cast over the
// model's triangles.

#include "RegionFixtures.h"

#include "graphics/system/RenderSettingController.h"
#include "graphics/system/TGSController.h"
#include "graphics/tools/NavTool.h"
#include "platform/dravik/Tools.h"
#include "platform/kvx/RenderCamera.h"
#include "tests/graphics/system/QuietCamera.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace Zenthor {
namespace Graphics {
namespace NavTest {

using Dravik::CameraParameters;
using Dravik::Vector3;
using KVX::Objects::ADevMatrix;

inline void expectNear(const Vector3& a, const Vector3& b, double tol, const char* what = "")
{
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

// Stores every camera it is given; near and far of the render camera are fixed.
class TestCameraController : public tgs_test::QuietCamera, public Dravik::CameraOperations {
public:
    explicit TestCameraController(IViewport* viewport) : mViewport(viewport)
    {
        Dravik::ApplicationParameters& app = GetApplicationParameters();
        app.viewportWidth = viewport->width();
        app.viewportHeight = viewport->height();
        auto* render = dynamic_cast<RenderSettingController*>(viewport->renderSettingController());
        renderCamera = render ? render->camera() : nullptr;
        current.eye = Vector3(0, 0, 40);
        current.up = Vector3(0, 1, 0);
        current.fovBottom = current.fovTop = current.fovLeft = current.fovRight = 22.5;
        current.orthoWidth = current.orthoHeight = 2 * 40 * std::tan(22.5 * Dravik::Math::DEG_TO_RAD);
        app.homeCamera = current;
        push();
    }

    ZvmSceneReactor* sceneReactor() override { return &reactor; }
    void addCameraStateChangedHander(CameraStateChangedHandler*) override {}
    void removeCameraStateChangedHander(CameraStateChangedHandler*) override {}
    void updateAspectRatio(int width, int height) override
    {
        GetApplicationParameters().viewportWidth = width;
        GetApplicationParameters().viewportHeight = height;
    }
    void PerformOperations() override { Dravik::CameraOperations::PerformOperations(); }
    bool getScreenRay(int x, int y, Objects::Vector3<float>& origin, Objects::Vector3<float>& direction) override
    {
        const Dravik::ApplicationParameters& app = GetApplicationParameters();
        Vector3 o, d;
        if (!Dravik::GetScreenRay(x, app.viewportHeight - 1 - y, app.viewportWidth, app.viewportHeight, current, o, d))
            return false;
        origin = Objects::Vector3<float>(float(o.x), float(o.y), float(o.z));
        direction = Objects::Vector3<float>(float(d.x), float(d.y), float(d.z));
        return true;
    }

    bool ApplyCameraParameters(CameraParameters& camera) override
    {
        if (!camera.IsFinite())
            return false;
        current = camera;
        applied.push_back(camera);
        push();
        return true;
    }
    bool QueryCameraParameters(CameraParameters& camera) override
    {
        camera = current;
        return true;
    }
    const CameraParameters& GetCameraParameters() override { return current; }
    void RequestApplicationUpdate() override { ++updates; }

    // Sets the camera (and the render camera) without counting it as applied.
    void set(const CameraParameters& camera)
    {
        current = camera;
        push();
    }
    void push()
    {
        if (!renderCamera)
            return;
        auto f = [](const Vector3& v) { return KVX::vec3<float>(float(v.x), float(v.y), float(v.z)); };
        renderCamera->LookAt(f(current.eye), f(current.target), f(current.up));
        const Dravik::ApplicationParameters& app = GetApplicationParameters();
        const float aspect = float(app.viewportWidth) / float(app.viewportHeight);
        if (current.projection == 1)
            renderCamera->Orthographic(float(current.orthoWidth), float(current.orthoHeight), zNear, zFar);
        else
            renderCamera->Perspective(float(2 * std::max(current.fovBottom, current.fovTop) * Dravik::Math::DEG_TO_RAD),
                                      aspect, zNear, zFar);
    }
    // Runs the active shot to its end.
    void finishShot()
    {
        for (int i = 0; i < 100 && IsShotActive(); ++i)
            AdvanceActiveShot(0.5);
    }

    CameraParameters current;
    std::vector<CameraParameters> applied;
    int updates = 0;
    float zNear = 1.0f, zFar = 1000.0f;
    KVX::Devices::ARenderCamera* renderCamera = nullptr;

private:
    struct Reactor : ZvmSceneReactor {} reactor;
    IViewport* mViewport;
};

struct Triangle {
    std::array<Vector3, 3> p;
};

// Nearest hit of a ray on a triangle list, either side; t counted from the origin.
inline bool castRay(const std::vector<Triangle>& tris, const Vector3& o, const Vector3& d, Vector3& hit, Triangle* which)
{
    double best = std::numeric_limits<double>::infinity();
    for (const Triangle& t : tris) {
        const Vector3 e1 = t.p[1] - t.p[0], e2 = t.p[2] - t.p[0];
        const Vector3 pv = d.Cross(e2);
        const double det = e1.Dot(pv);
        if (std::fabs(det) < 1e-12)
            continue;
        const Vector3 tv = o - t.p[0];
        const double u = tv.Dot(pv) / det;
        const Vector3 qv = tv.Cross(e1);
        const double v = d.Dot(qv) / det;
        const double s = e2.Dot(qv) / det;
        if (u < -1e-9 || v < -1e-9 || u + v > 1 + 1e-9 || s <= 0 || s >= best)
            continue;
        best = s;
        hit = o + d * s;
        if (which)
            *which = t;
    }
    return std::isfinite(best);
}

struct NavScene : ::testing::Test {
    TGSController tgs;
    IViewport* viewport = nullptr;
    TestCameraController* cam = nullptr;
    RenderSettingController* render = nullptr;
    std::vector<Triangle> triangles;
    std::vector<TrianglePickRequest> picks;
    RegionTest::MaterialFactoryScope materials;
    KVX::Objects::AutoPtr<KVX::Graphics::ZVMRenderNode> model;
    HitTriangleQuery installedPick;  // the library's own, put back afterwards

    void SetUp() override
    {
        RenderSettingController::Install();
        Viewport::SetCameraControllerFactory(
            [](IViewport* v) -> ICameraController* { return new TestCameraController(v); });
        tgs.configController()->VirtualDevice(L"Null");
        tgs.Initialize();
        viewport = tgs.viewportController()->newViewport(400, 400, nullptr, false);
        cam = dynamic_cast<TestCameraController*>(viewport->cameraController());
        render = dynamic_cast<RenderSettingController*>(viewport->renderSettingController());
        ASSERT_NE(cam, nullptr);
        ASSERT_NE(render, nullptr);
        ASSERT_NE(cam->renderCamera, nullptr);

        installedPick = NavTool::SetHitTriangleQuery([this](IViewport*, const TrianglePickRequest& r, TrianglePick& out) {
            picks.push_back(r);
            Vector3 o, d;
            if (!rayOf(r, o, d))
                return false;
            Vector3 hit;
            Triangle t;
            if (!castRay(triangles, o, d, hit, &t))
                return false;
            out.hit = Objects::Vector3<float>(float(hit.x), float(hit.y), float(hit.z));
            for (int i = 0; i < 3; ++i)
                out.corners[i] = Objects::Vector3<float>(float(t.p[i].x), float(t.p[i].y), float(t.p[i].z));
            return true;
        });
        RenderSettingController::SetSceneRayQuery(
            [this](IViewport*, const Objects::Vector3<float>& o, const Objects::Vector3<float>& d, Objects::Vector3<float>& h) {
                Vector3 hit;
                if (!castRay(triangles, Vector3(o.x, o.y, o.z), Vector3(d.x, d.y, d.z), hit, nullptr))
                    return false;
                h = Objects::Vector3<float>(float(hit.x), float(hit.y), float(hit.z));
                return true;
            });
    }
    void TearDown() override
    {
        NavTool::SetHitTriangleQuery(installedPick);
        RenderSettingController::SetSceneRayQuery(PickSceneRay);
        tgs.Terminate();
        Viewport::SetCameraControllerFactory(nullptr);
    }

    // The world ray of a pick request, from its own matrices.
    static bool rayOf(const TrianglePickRequest& r, Vector3& o, Vector3& d)
    {
        const ADevMatrix view{static_cast<KVX::mat4<float>>(r.view)};
        const ADevMatrix projection{static_cast<KVX::mat4<float>>(r.projection)};
        bool ok = false;
        const ADevMatrix inverse = ADevMatrix::Invert(ADevMatrix::Multiply(view, projection), &ok);
        if (!ok || !(r.areaWidth > 0) || !(r.areaHeight > 0))
            return false;
        const float nx = 2.0f * r.screen.x / r.areaWidth - 1.0f, ny = 1.0f - 2.0f * r.screen.y / r.areaHeight;
        KVX::vec3<float> a, b;
        if (!inverse.TransformPointProjective(KVX::vec3<float>(nx, ny, -1), a) ||
            !inverse.TransformPointProjective(KVX::vec3<float>(nx, ny, 1), b))
            return false;
        o = Vector3(a.x, a.y, a.z);
        d = (Vector3(b.x, b.y, b.z) - o).Normalized();
        return true;
    }

    // Publishes the triangles (world coordinates) as the scene's main model in one cell.
    void publish(const std::vector<float>& xyz, const std::vector<unsigned>& tris)
    {
        for (std::size_t k = 0; k + 2 < tris.size(); k += 3) {
            Triangle t;
            for (int j = 0; j < 3; ++j)
                t.p[j] = Vector3(xyz[3 * tris[k + j]], xyz[3 * tris[k + j] + 1], xyz[3 * tris[k + j] + 2]);
            triangles.push_back(t);
        }
        float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
        for (std::size_t i = 0; i < xyz.size(); ++i) {
            lo[i % 3] = std::min(lo[i % 3], xyz[i]);
            hi[i % 3] = std::max(hi[i % 3], xyz[i]);
        }
        model = new KVX::Graphics::ZVMRenderNode(1);
        model->World(new KVX::Graphics::OctreeWorld(KVX::Objects::SBox3(lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]), model.get()));
        KVX::Objects::AutoPtr<KVX::Graphics::ZvmSubRenderNode> cell(
            new KVX::Graphics::ZvmSubRenderNode(Quarvel::Dorimund::Common::ZVUUID(), Objects::OctreeCellAdress()));
        cell->AddLodMesh(RegionTest::makeMesh(RegionTest::MeshSpec(xyz, tris)).get(), 15);
        cell->MaterialInst(RegionTest::material(L"M").get());
        model->AddChild(cell.get());
        viewport->getScene()->addSceneItem(model.get(), Models);
        viewport->getScene()->syncChanges();
    }

    // A square grid in the plane z = 0 over [-half, half]^2 with the given cell size.
    void publishGrid(double half, double cell)
    {
        const int n = int(std::lround(2 * half / cell));
        std::vector<float> xyz;
        std::vector<unsigned> tris;
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i) {
                xyz.push_back(float(-half + i * cell));
                xyz.push_back(float(-half + j * cell));
                xyz.push_back(0.0f);
            }
        auto at = [n](int i, int j) { return unsigned(j * (n + 1) + i); };
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                tris.insert(tris.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1)});
                tris.insert(tris.end(), {at(i, j), at(i + 1, j + 1), at(i, j + 1)});
            }
        publish(xyz, tris);
    }

    // A closed box between two corners.
    void publishBox(const Vector3& lo, const Vector3& hi)
    {
        std::vector<float> xyz;
        for (int k = 0; k < 8; ++k) {
            xyz.push_back(float(k & 1 ? hi.x : lo.x));
            xyz.push_back(float(k & 2 ? hi.y : lo.y));
            xyz.push_back(float(k & 4 ? hi.z : lo.z));
        }
        const std::vector<unsigned> tris = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                            2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
        publish(xyz, tris);
    }

    template <typename Tool>
    void attach(Tool& tool)
    {
        tool.SetDravik(cam);
        tool.SetRenderer(render);
    }
};

} // namespace NavTest
} // namespace Graphics
} // namespace Zenthor
