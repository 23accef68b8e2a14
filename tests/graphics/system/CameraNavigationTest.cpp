// The camera controller with recording navigation tools on the null device: tool selection and
// input routing, pivot placement, rays against screen points, framing, transitions, home,
// drawing, the 3D-mouse path, the matrices, and the orthographic grid it owns.
#include <gtest/gtest.h>

#include "graphics/objects/ZvmPrimitiveNode.h"
#include "graphics/objects/ZvmTextNode.h"
#include "graphics/system/CameraController.h"
#include "graphics/system/RenderSettingController.h"
#include "graphics/system/TGSController.h"
#include "graphics/system/ZVMRenderNode.h"
#include "graphics/system/ZvmGrid.h"
#include "platform/kvx/RenderCamera.h"
#include "platform/spacemouse/Q3DxDevice.h"
#include "tests/graphics/system/Fixtures.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace Zenthor::Graphics;

// The controller's navigation tools are replaced through a seam of the testing-aids build.
#ifdef MW_TEST_AIDS
using KVX::Objects::AutoPtr;
using KVX::Objects::SBox3;
using Zenthor::Objects::Vector2;
using Zenthor::Objects::Vector3;

namespace {

const double kNavDeg = Dravik::Math::DEG_TO_RAD;

// A tool that writes what reaches it into a shared log.
struct RecordingTool : Dravik::Tool {
    std::string name;
    std::vector<std::string>* log = nullptr;
    bool busyOnMove = false;
    void note(const std::string& what) { log->push_back(name + " " + what); }
    bool OnMouseDown(int x, int y) override
    {
        note("down " + std::to_string(x) + "," + std::to_string(y));
        operationActive = true;
        return true;
    }
    bool OnMouseMove(int x, int y) override
    {
        note("move " + std::to_string(x) + "," + std::to_string(y));
        toolBusy = busyOnMove;
        return true;
    }
    bool OnMouseUp(int x, int y) override
    {
        note("up " + std::to_string(x) + "," + std::to_string(y));
        operationActive = false;
        return true;
    }
    bool OnMouseWheel(int x, int y, int d) override
    {
        note("wheel " + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(d));
        return true;
    }
    bool OnKeyDown(Dravik::KeyID key) override
    {
        note("key " + std::to_string(key));
        return true;
    }
    bool Activate() override
    {
        note("activate");
        return true;
    }
    bool Deactivate() override
    {
        note("deactivate");
        return true;
    }
    bool OnDraw() override
    {
        note(std::string("draw ") + (GetRenderer() && GetRenderer()->IsCursorIDQueued() ? "queued" : "plain"));
        return true;
    }
};

struct FakeTools : INavigationTools {
    std::vector<std::string> log;
    RecordingTool pan, orbit, zoom, window, directional;
    bool modifiers[3] = {false, false, false};
    bool directionalControl = false, free = false, dual = false, locked = false, pivotShown = false;
    int zoomResets = 0;
    Dravik::Vector3 lockedAxis, rotateAxis;
    double rotateAngle = 0.0;

    FakeTools()
    {
        const std::pair<RecordingTool*, const char*> tools[] = {
            {&pan, "pan"}, {&orbit, "orbit"}, {&zoom, "zoom"}, {&window, "window"}, {&directional, "directional"}};
        for (const auto& t : tools) {
            t.first->name = t.second;
            t.first->log = &log;
        }
    }
    Dravik::Tool* panTool() override { return &pan; }
    Dravik::Tool* orbitTool() override { return &orbit; }
    Dravik::Tool* surfaceZoomTool() override { return &zoom; }
    Dravik::Tool* windowZoomTool() override { return &window; }
    Dravik::Tool* directionalNavTool() override { return &directional; }
    bool endZoom() override
    {
        log.push_back("zoom end");
        return true;
    }
    void resetZoom() override { ++zoomResets; }
    void setZoomModifier(Modifier m, bool on) override { modifiers[m] = on; }
    bool zoomDoubleClick(int x, int y) override
    {
        log.push_back("zoom double " + std::to_string(x) + "," + std::to_string(y));
        return false;
    }
    void setDirectionalControlModifier(bool on) override { directionalControl = on; }
    void freeOrbit(bool on) override { free = on; }
    bool isFreeOrbit() override { return free; }
    void dualTurnTableOrbit(bool on) override { dual = on; }
    void lockOrbitAxis(const Dravik::Vector3& axis) override
    {
        locked = true;
        lockedAxis = axis;
    }
    void unlockOrbitAxis() override { locked = false; }
    bool isOrbitAxisLocked() override { return locked; }
    void rotate(const Dravik::Vector3& axis, double angle) override
    {
        rotateAxis = axis;
        rotateAngle = angle;
    }
    void showPivotBall(bool on) override { pivotShown = on; }
};

struct Host {
    int updates = 0, transitionsEnded = 0;
    static void update(void* u) { ++static_cast<Host*>(u)->updates; }
    static void ended(void* u) { ++static_cast<Host*>(u)->transitionsEnded; }
};

struct CameraNavigationTest : ::testing::Test {
    TGSController tgs;
    IViewport* viewport = nullptr;
    CameraController* cam = nullptr;
    FakeTools* tools = nullptr;
    Host host;
    std::vector<AutoPtr<ZVMRenderNode>> models;

    void open(int w, int h)
    {
        if (viewport)
            tgs.Terminate();
        RenderSettingController::Install();
        CameraController::Install();
        CameraController::SetNavigationToolsFactory(
            [](IViewport*) -> std::unique_ptr<INavigationTools> { return std::unique_ptr<INavigationTools>(new FakeTools); });
        tgs.configController()->VirtualDevice(L"Null");
        tgs.Initialize();
        viewport = tgs.viewportController()->newViewport(w, h, nullptr, false);
        cam = dynamic_cast<CameraController*>(viewport->cameraController());
        ASSERT_NE(cam, nullptr);
        tools = static_cast<FakeTools*>(cam->navigationTools());
        ASSERT_NE(tools, nullptr);
        cam->updateAspectRatio(w, h);
        ICameraController::Callbacks cb;
        cb.requestApplicationUpdate = &Host::update;
        cb.endOfViewTransition = &Host::ended;
        cb.userData = &host;
        cam->registerCallbacks(cb);
    }
    void SetUp() override { open(400, 300); }
    void TearDown() override
    {
        RenderSettingController::SetSceneRayQuery(nullptr);
        models.clear();
        tgs.Terminate();
        CameraController::SetNavigationToolsFactory(nullptr);
    }

    ZvmScene* scene() const { return viewport->getScene(); }
    RenderSettingController* settings() const { return cam->renderSettingController(); }

    // A model of one cell per box (cells of zero thickness allowed), in the viewport's scene.
    ZVMRenderNode* addModel(const std::vector<std::pair<float, float>>& boxes)
    {
        float lo = 1e30f, hi = -1e30f;
        for (const auto& b : boxes)
            lo = std::min(lo, b.first), hi = std::max(hi, b.second);
        AutoPtr<ZVMRenderNode> model(new ZVMRenderNode(SBox3(lo, lo, lo, hi, hi, hi), L"m.zvm"));
        int code = 1;
        for (const auto& b : boxes) {
            const Zenthor::Objects::OctreeCellAdress a = tgs_test::address({code++});
            model->AddChild(tgs_test::cell(b.first, b.second, &a));
        }
        scene()->addSceneItem(model.get(), Models);
        scene()->syncChanges();
        models.push_back(model);
        return model.get();
    }

    void look(const Dravik::Vector3& eye, const Dravik::Vector3& target, const Dravik::Vector3& up, double halfAngle,
              int projection = 0)
    {
        Dravik::CameraParameters c;
        c.eye = eye;
        c.target = target;
        c.up = up;
        c.pivot = target;
        c.fovBottom = c.fovTop = halfAngle;
        c.projection = projection;
        if (projection == 1) {
            c.orthoHeight = 2.0 * (target - eye).Length() * std::tan(halfAngle * kNavDeg);
            c.orthoWidth = c.orthoHeight * cam->aspectRatio();
        }
        ASSERT_TRUE(cam->ApplyCameraParameters(c));
    }
    void finishShot()
    {
        while (cam->IsShotActive())
            cam->AdvanceActiveShot(10.0);
    }
};

// ---------------------------------------------------------------- tools and input

TEST_F(CameraNavigationTest, OperationTypesSelectTheirToolsAndModifiers)
{
    struct Case {
        ICameraController::OperationType type;
        Dravik::Tool* (*tool)(CameraNavigationTest&);
    };
    const Case cases[] = {
        {ICameraController::Pan, [](CameraNavigationTest& t) -> Dravik::Tool* { return &t.tools->pan; }},
        {ICameraController::Orbit, [](CameraNavigationTest& t) -> Dravik::Tool* { return &t.tools->orbit; }},
        {ICameraController::Zoom, [](CameraNavigationTest& t) -> Dravik::Tool* { return &t.tools->zoom; }},
        {ICameraController::WindowZoom, [](CameraNavigationTest& t) -> Dravik::Tool* { return &t.tools->window; }},
        {ICameraController::Look, [](CameraNavigationTest& t) -> Dravik::Tool* { return &t.cam->lookTool(); }},
        {ICameraController::DirectionalNav,
         [](CameraNavigationTest& t) -> Dravik::Tool* { return &t.tools->directional; }},
    };
    for (const Case& c : cases) {
        cam->setActiveOperation(c.type);
        EXPECT_EQ(cam->activeTool(), c.tool(*this)) << c.type;
        EXPECT_EQ(cam->activeTool()->GetDravik(), cam) << c.type;
        EXPECT_EQ(cam->activeTool()->pivotBall, cam->pivotBall()) << c.type;
    }
    cam->setActiveOperation(ICameraController::OperationType(12));
    EXPECT_EQ(cam->activeTool(), nullptr);

    // 5 then 4: the zoom tool stays, activated once, its control modifier kept on.
    tools->log.clear();
    cam->setActiveOperation(ICameraController::ZoomToSurfaceControl);
    cam->setActiveOperation(ICameraController::ZoomToSurface);
    EXPECT_EQ(tools->log, std::vector<std::string>({"zoom activate"}));
    EXPECT_TRUE(tools->modifiers[INavigationTools::Control]);
    cam->setActiveOperation(ICameraController::ZoomToSurfaceAlt);
    cam->setActiveOperation(ICameraController::ZoomToSurfaceShift);
    EXPECT_TRUE(tools->modifiers[INavigationTools::Alt]);
    EXPECT_TRUE(tools->modifiers[INavigationTools::Shift]);
    EXPECT_FALSE(tools->directionalControl);
    cam->setActiveOperation(ICameraController::DirectionalNavControl);
    EXPECT_TRUE(tools->directionalControl);
    // Leaving the zoom tool ends its zoom rather than sending a mouse release.
    EXPECT_EQ(tools->log.back(), "directional activate");
    EXPECT_EQ(tools->log[tools->log.size() - 2], "zoom end");
}

TEST_F(CameraNavigationTest, MouseInputReachesTheActiveToolWithYFromTheBottom)
{
    open(800, 600);
    EXPECT_FALSE(cam->mouseDown(10, 0)); // no tool
    cam->setActiveOperation(ICameraController::Orbit);
    tools->log.clear();
    EXPECT_TRUE(cam->mouseDown(10, 0));
    tools->orbit.busyOnMove = true;
    EXPECT_TRUE(cam->mouseMove(20, 100));
    EXPECT_TRUE(cam->mouseMove(30, 100)); // busy now: lighter rendering while dragging
    EXPECT_EQ(RenderSettingController::TempOptimization::CurObjectCount(), 1);
    EXPECT_TRUE(cam->mouseWheel(1, 2, -120));
    EXPECT_TRUE(cam->inOperation());
    EXPECT_TRUE(cam->mouseUp(30, 599));
    EXPECT_EQ(RenderSettingController::TempOptimization::CurObjectCount(), 0);
    EXPECT_FALSE(cam->inOperation());
    // A double click zooms with the surface zoom tool whichever tool is active.
    cam->mouseDoubleClick(5, 10);
    const std::vector<std::string> expected = {"orbit down 10,599", "orbit move 20,499", "orbit move 30,499",
                                               "orbit wheel 1,597,-120", "orbit up 30,0", "zoom double 5,589"};
    EXPECT_EQ(tools->log, expected);

    // Type 0 while orbiting ends the orbit at the last (unconverted) position; then nothing handles input.
    cam->mouseDown(7, 8);
    cam->setActiveOperation(ICameraController::None);
    EXPECT_EQ(tools->log.back(), "orbit up 7,8");
    EXPECT_EQ(cam->activeTool(), nullptr);
    EXPECT_FALSE(cam->mouseMove(1, 1));
    EXPECT_FALSE(cam->mouseUp(1, 1));
    EXPECT_FALSE(cam->mouseWheel(1, 1, 120));
    EXPECT_FALSE(cam->mouseDoubleClick(1, 1));
    EXPECT_TRUE(cam->endOperation());
}

TEST_F(CameraNavigationTest, KeysReachTheGridAndTheDirectionalTool)
{
    EXPECT_FALSE(cam->keyPress('W')); // no tool
    cam->setPerspectiveProjection(false);
    ZvmGrid* grid = cam->orthoGrid();
    ASSERT_NE(grid, nullptr);
    const bool centred = grid->centred();
    EXPECT_FALSE(cam->keyPress('0')); // reaches the grid without a tool
    EXPECT_NE(grid->centred(), centred);

    cam->setActiveOperation(ICameraController::Pan);
    tools->log.clear();
    EXPECT_TRUE(cam->keyPress('+'));
    EXPECT_TRUE(cam->keyPress(0x01000013)); // any key, to the directional tool
    EXPECT_EQ(tools->log, std::vector<std::string>({"directional key 43", "directional key 16777235"}));
}

TEST_F(CameraNavigationTest, EndOperationAndOrbitSwitchesGoToTheirTools)
{
    cam->setActiveOperation(ICameraController::Zoom);
    tools->log.clear();
    EXPECT_TRUE(cam->endOperation());
    EXPECT_EQ(tools->log, std::vector<std::string>({"zoom end"}));
    EXPECT_EQ(cam->activeTool(), &tools->zoom); // kept

    cam->setActiveOperation(ICameraController::Pan);
    tools->log.clear();
    cam->endOperation();
    EXPECT_EQ(tools->log, std::vector<std::string>({"pan deactivate"}));

    look({0, -10, 0}, {0, 0, 0}, {0, 0, 1}, 20.0);
    cam->lockViewDirection(true);
    EXPECT_TRUE(cam->isViewDirectionLocked());
    EXPECT_EQ(tools->lockedAxis, Dravik::Vector3(0, 10, 0)); // target - eye, not normalised
    cam->lockViewDirection(false);
    EXPECT_FALSE(cam->isViewDirectionLocked());
    cam->freeOrbit(true);
    EXPECT_TRUE(cam->isFreeOrbit());
    cam->dualTurnTableOrbit(true);
    EXPECT_TRUE(tools->dual);

    struct Case { int kind; Dravik::Vector3 axis; };
    // up (0,0,1); right = normalise(forward x up) = (1,0,0); view direction (0,1,0).
    for (const Case& c : {Case{0, {0, 0, 1}}, Case{1, {1, 0, 0}}, Case{2, {0, 1, 0}}}) {
        tools->rotateAngle = 0.0;
        cam->rotateAlongAxis(c.kind);
        EXPECT_NEAR(tools->rotateAngle, 1.5707963267948966, 1e-12) << c.kind;
        EXPECT_NEAR((tools->rotateAxis - c.axis).Length(), 0.0, 1e-6) << c.kind;
    }
    tools->rotateAngle = 0.0;
    cam->rotateAlongAxis(3);
    EXPECT_EQ(tools->rotateAngle, 0.0);
}

// ---------------------------------------------------------------- pivot, rays, screen points

TEST_F(CameraNavigationTest, RaysPassThroughTheirProjectedPixels)
{
    // Both projections: the ray through a point's pixel passes through the point, and a point on
    // the right of the view (forward x up) lands on the right of the screen.
    for (int projection : {0, 1}) {
        SCOPED_TRACE(projection);
        look({0, -20, 0}, {0, 0, 0}, {0, 0, 1}, 20.0, projection);
        for (const Dravik::Vector3& p : {Dravik::Vector3(2, 3, 1), Dravik::Vector3(-3, -1, -2)}) {
            Vector3<double> world(p.x, p.y, p.z);
            Vector2<double> px;
            ASSERT_TRUE(cam->worldToScreenPoint(world, px));
            EXPECT_EQ(px.x > 200.0, p.x > 0.0);
            EXPECT_EQ(px.y < 150.0, p.z > 0.0);
            Vector3<float> o, d;
            ASSERT_TRUE(cam->getScreenRay(int(std::floor(px.x)), int(std::floor(px.y)), o, d));
            EXPECT_NEAR(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), 1.0, 1e-5);
            const Dravik::Vector3 od(o.x, o.y, o.z), dd(d.x, d.y, d.z);
            const Dravik::Vector3 toPoint = p - od;
            const double miss = (toPoint - dd * toPoint.Dot(dd)).Length();
            EXPECT_LT(miss, 0.15); // within about a pixel at this distance
        }
    }
    // The render settings' screen-to-world ray is the controller's.
    Zenthor::Objects::Ray3<float> ray;
    settings()->screenToWorld(Vector2<float>(100.7f, 50.2f), ray);
    Vector3<float> o, d;
    cam->getScreenRay(100, 50, o, d);
    EXPECT_FLOAT_EQ(ray.direction().x, d.x);
    EXPECT_FLOAT_EQ(ray.origin().z, o.z);
    // And its world-to-screen agrees with the controller's screen point.
    Vector2<float> pixel;
    settings()->worldToScreen(Vector3<float>(2, 3, 1), pixel);
    Vector3<double> world(2, 3, 1);
    Vector2<double> px;
    cam->worldToScreenPoint(world, px);
    EXPECT_NEAR(pixel.x, px.x, 0.01);
    EXPECT_NEAR(pixel.y, px.y, 0.01);
}

TEST_F(CameraNavigationTest, PivotOffTheModelLiesAlongTheCursorRay)
{
    Vector3<double> point(1, 2, 3);
    cam->setPivotPoint(point);
    EXPECT_EQ(cam->GetCameraParameters().pivot, Dravik::Vector3(1, 2, 3));

    // Without a model a pick does nothing.
    cam->setPivotPoint(200, 150);
    EXPECT_EQ(cam->GetCameraParameters().pivot, Dravik::Vector3(1, 2, 3));

    // Background: the scene query finds nothing.
    RenderSettingController::SetSceneRayQuery(
        [](IViewport*, const Vector3<float>&, const Vector3<float>&, Vector3<float>&) { return false; });
    addModel({{-15.0f, 15.0f}}); // depths 100..130 seen from z = 115 along -z
    look({0, 0, 115}, {0, 0, 0}, {0, 1, 0}, 20.0);
    const double n = cam->nearClip();
    ASSERT_GT(n, 0.0);
    struct Case { int x, y; };
    for (const Case& c : {Case{200, 150}, Case{30, 40}}) {
        cam->setPivotPoint(c.x, c.y);
        Vector3<float> o, d;
        cam->getScreenRay(c.x, c.y, o, d);
        const Dravik::Vector3 p = cam->GetCameraParameters().pivot - Dravik::Vector3(0, 0, 115);
        EXPECT_NEAR(p.Length(), n + 0.333 * 30.0, 1e-3);
        EXPECT_NEAR(p.Normalized().Dot(Dravik::Vector3(d.x, d.y, d.z)), 1.0, 1e-6);
        EXPECT_TRUE(tools->pivotShown);
    }
    // Box centre behind the near plane: half the smallest side beyond the near plane.
    look({0, 0, -5}, {0, 0, -10}, {0, 1, 0}, 20.0);
    cam->setPivotPoint(200, 150);
    EXPECT_NEAR((cam->GetCameraParameters().pivot - Dravik::Vector3(0, 0, -5)).Length(), cam->nearClip() + 15.0, 1e-3);

    // A scene hit wins.
    RenderSettingController::SetSceneRayQuery([](IViewport*, const Vector3<float>&, const Vector3<float>&, Vector3<float>& hit) {
        hit = Vector3<float>(4, 5, 6);
        return true;
    });
    cam->setPivotPoint(10, 10);
    EXPECT_EQ(cam->GetCameraParameters().pivot, Dravik::Vector3(4, 5, 6));
}

TEST_F(CameraNavigationTest, EntireModelInViewWeighsVisiblePartsByVolume)
{
    Vector3<double> centre;
    EXPECT_FALSE(cam->isEntireModelInView(centre, 1.0)); // no model

    ZVMRenderNode* model = addModel({{0.0f, 1.0f}, {2.0f, 4.0f}});
    look({2, 2, 40}, {2, 2, 0}, {0, 1, 0}, 20.0);
    EXPECT_TRUE(cam->isEntireModelInView(centre, 0.7));
    // (1 x 0.5 + 8 x 3) / 9 on every axis
    EXPECT_NEAR(centre.x, 24.5 / 9.0, 1e-6);
    EXPECT_NEAR(centre.z, 24.5 / 9.0, 1e-6);

    look({2, 2, 5}, {2, 2, 0}, {0, 1, 0}, 20.0); // too close: corners leave the view
    EXPECT_FALSE(cam->isEntireModelInView(centre, 1.0));
    EXPECT_TRUE(cam->isEntireModelInView(centre, 0.01)); // shrunk towards the centre

    // Hidden parts count for nothing; with every part hidden the scene box's centre is taken.
    std::vector<AutoPtr<ZvmSubRenderNode>> cells;
    model->GetSubRenderNodes(cells);
    for (auto& c : cells)
        c->SetFlag(KVX::Graphics::NF_Hidden, true);
    EXPECT_TRUE(cam->isEntireModelInView(centre, 1.0));
    const KVX::vec3<double> sc = scene()->getSceneBbox(Models).Center();
    EXPECT_NEAR(centre.x, sc.x, 1e-9);
    EXPECT_TRUE(std::isfinite(centre.y));
}

TEST_F(CameraNavigationTest, FlatModelTakesTheSceneBoxCentre)
{
    // Two cells of zero thickness in z: every part has zero volume.
    AutoPtr<ZVMRenderNode> model(new ZVMRenderNode(SBox3(0, 0, 0, 4, 4, 0), L"flat.zvm"));
    for (int k = 0; k < 2; ++k) {
        std::vector<float> p = {float(2 * k), 0, 0, float(2 * k + 2), 0, 0, float(2 * k), 4, 0};
        std::vector<float> nrm = {0, 0, 1, 0, 0, 1, 0, 0, 1};
        std::vector<unsigned> idx = {0, 1, 2};
        AutoPtr<ZvmSimpleMesh> mesh = ZvmSimpleMesh::fromBuffers<unsigned>(3, p.data(), nrm.data(), nullptr, nullptr, 3,
                                                                           idx.data());
        const Zenthor::Objects::OctreeCellAdress a = tgs_test::address({k + 1});
        AutoPtr<KVX::Graphics::ZvmSubRenderNode> c(new KVX::Graphics::ZvmSubRenderNode(Quarvel::Dorimund::Common::ZVUUID(), a));
        c->AddLodMesh(mesh.get(), 15);
        model->AddChild(c.get());
    }
    scene()->addSceneItem(model.get(), Models);
    scene()->syncChanges();
    models.push_back(model);
    look({2, 2, 30}, {2, 2, 0}, {0, 1, 0}, 20.0);
    Vector3<double> centre;
    EXPECT_TRUE(cam->isEntireModelInView(centre, 0.7));
    const KVX::vec3<double> sc = scene()->getSceneBbox(Models).Center();
    EXPECT_TRUE(std::isfinite(centre.x) && std::isfinite(centre.y) && std::isfinite(centre.z));
    EXPECT_NEAR(centre.x, sc.x, 1e-9);
    EXPECT_NEAR(centre.y, sc.y, 1e-9);
}

// ---------------------------------------------------------------- framing, transitions, home

TEST_F(CameraNavigationTest, HomeIsTheRenderCameraFoundAtStart)
{
    const Dravik::CameraParameters& home = cam->initialCamera();
    EXPECT_NEAR((home.eye - Dravik::Vector3(0, 0, 500)).Length(), 0.0, 1e-3);
    EXPECT_NEAR((home.target - Dravik::Vector3(0, 0, 0)).Length(), 0.0, 1e-3);
    EXPECT_NEAR((home.up - Dravik::Vector3(0, 1, 0)).Length(), 0.0, 1e-6);
    EXPECT_NEAR(home.fovTop, 22.5, 1e-4);

    look({1, 2, 3}, {0, 0, 0}, {0, 0, 1}, 10.0);
    cam->setActiveOperation(ICameraController::Orbit);
    cam->mouseDown(1, 1);
    cam->resetCamera(); // nothing while operating
    EXPECT_EQ(cam->GetCameraParameters().eye, Dravik::Vector3(1, 2, 3));
    cam->mouseUp(1, 1);
    cam->resetCamera();
    EXPECT_EQ(cam->activeTool(), nullptr);
    const Dravik::ApplicationParameters& app = cam->GetApplicationParameters();
    EXPECT_EQ(app.worldUp, Dravik::Vector3(0, 0, 0.1));
    EXPECT_EQ(app.worldFront, Dravik::Vector3(0, -1, 0));
    EXPECT_EQ(app.sceneBox.extents, Dravik::Vector3());
    EXPECT_NEAR((cam->GetCameraParameters().eye - home.eye).Length(), 0.0, 1e-9);
    EXPECT_NEAR((cam->GetHomeCamera().target - home.target).Length(), 0.0, 1e-9);
}

TEST_F(CameraNavigationTest, ZoomToFitFramesTheSceneAlongItsDirection)
{
    addModel({{-2.0f, 2.0f}});
    scene()->boundingBoxOfEverythingInView(Zenthor::Objects::Box<double>(Vector3<double>(-2, -2, -2), Vector3<double>(2, 2, 2)));
    struct Case {
        bool iso;
        float scale;
        Dravik::Vector3 direction; // expected view direction
    };
    const Dravik::Vector3 iso = Dravik::Vector3(0.1, -1, 0.1).Normalized() * -1.0;
    for (const Case& c : {Case{false, 1.0f, {0, 1, 0}}, Case{true, 2.0f, iso}}) {
        SCOPED_TRACE(c.iso);
        cam->resetCamera();
        cam->setZoomToFitIso(c.iso);
        host.transitionsEnded = 0;
        cam->zoomToFit(c.scale, Vector3<double>(0, 0, 0), true);
        EXPECT_TRUE(cam->zoomToFitPending());
        EXPECT_EQ(cam->zoomToFitScale(), 1.0f); // clamped
        ASSERT_TRUE(cam->IsShotActive());
        EXPECT_TRUE(cam->isMoving());
        EXPECT_FALSE(cam->mouseDown(1, 1)); // a shot blocks input
        finishShot();
        EXPECT_FALSE(cam->isMoving());
        EXPECT_FALSE(cam->zoomToFitPending());
        EXPECT_EQ(host.transitionsEnded, 1);
        const Dravik::CameraParameters& r = cam->GetCameraParameters();
        EXPECT_NEAR(r.ViewDirection().Dot(c.direction), 1.0, 1e-9);
        Vector3<double> centre;
        EXPECT_TRUE(cam->isEntireModelInView(centre, 1.0));
    }
    // Given a direction, immediately.
    cam->setZoomToFitIso(false);
    cam->zoomToFit(1.0f, Vector3<double>(0, 0, -3), false);
    EXPECT_FALSE(cam->IsShotActive());
    EXPECT_FALSE(cam->isMoving());
    EXPECT_NEAR(cam->GetCameraParameters().ViewDirection().z, -1.0, 1e-9);
    EXPECT_NEAR(cam->zoomToFitDirection().z, -1.0, 1e-12); // stored normalised
}

TEST_F(CameraNavigationTest, TransitionToAPhotoCamera)
{
    Zenthor::Objects::ShotParameters shot;
    shot.targetDistance = 5.0f;
    shot.fieldOfView = 0.8f;
    shot.duration = 0.0f;
    const Dravik::CameraParameters c = cam->toCameraParameters(shot);
    EXPECT_EQ(c.eye, Dravik::Vector3(0, 0, 0));
    EXPECT_EQ(c.target, Dravik::Vector3(0, 0, 5));
    EXPECT_EQ(c.pivot, c.target);
    EXPECT_EQ(c.up, Dravik::Vector3(0, 1, 0));
    EXPECT_NEAR(c.fovTop, 22.918, 1e-3);
    EXPECT_EQ(c.projection, 0);

    // A camera at (1, 2, 3) looking along +x with up +z, reached after the shot's time.
    KVX::vec3<float> f(1, 0, 0), u(0, 0, 1), r(0, 1, 0), e(1, 2, 3);
    shot.matrix = FillViewMatrix(f, u, r, e);
    shot.duration = 0.25f;
    cam->transition(shot);
    ASSERT_TRUE(cam->IsShotActive());
    Vector3<float> a(0, 0, 0), b(1, 1, 1), upv(0, 1, 0);
    cam->changeCamera(a, b, upv); // ignored during a shot
    cam->AdvanceActiveShot(0.3);
    EXPECT_FALSE(cam->IsShotActive());
    EXPECT_NEAR((cam->GetCameraParameters().eye - Dravik::Vector3(1, 2, 3)).Length(), 0.0, 1e-5);
    EXPECT_NEAR((cam->GetCameraParameters().target - Dravik::Vector3(6, 2, 3)).Length(), 0.0, 1e-5);

    Zenthor::Objects::ShotParametersList list;
    list.push_back(shot);
    cam->transition(list); // does nothing
    EXPECT_FALSE(cam->IsShotActive());
}

// The host hears of a transition's end when the camera stops moving, not when a new shot cuts
// the running one short (a zoom to fit or a flight begun mid-flight).
TEST_F(CameraNavigationTest, AShotCutShortByTheNextIsNoEndOfTheTransition)
{
    addModel({{-2.0f, 2.0f}});
    Zenthor::Objects::ShotParameters shot;
    shot.targetDistance = 5.0f;
    shot.fieldOfView = 0.8f;
    KVX::vec3<float> f(1, 0, 0), u(0, 0, 1), r(0, 1, 0), e(1, 2, 3);
    shot.matrix = FillViewMatrix(f, u, r, e);
    shot.duration = 0.5f;
    host.transitionsEnded = 0;
    cam->transition(shot);
    cam->AdvanceActiveShot(0.1);
    cam->zoomToFit(0.65f, Vector3<double>(0, 0, 0), true);
    cam->AdvanceActiveShot(0.1);
    cam->transition(shot);
    EXPECT_EQ(host.transitionsEnded, 0);
    finishShot();
    EXPECT_EQ(host.transitionsEnded, 1);
    EXPECT_NEAR((cam->GetCameraParameters().eye - Dravik::Vector3(1, 2, 3)).Length(), 0.0, 1e-5);

    // A shot stopped without a successor still ends the transition.
    cam->transition(shot);
    cam->EndShot();
    EXPECT_EQ(host.transitionsEnded, 2);
}

// A projection switch during a running transition lands the transition first; the later frames
// of a shot would otherwise put back the projection the shot started with.
TEST_F(CameraNavigationTest, AProjectionSwitchDuringATransitionIsKept)
{
    KVX::vec3<float> f(1, 0, 0), u(0, 0, 1), r(0, 1, 0), e(1, 2, 3);
    for (bool perspective : {false, true}) {
        SCOPED_TRACE(perspective);
        cam->setPerspectiveProjection(!perspective);
        Zenthor::Objects::ShotParameters shot;
        shot.targetDistance = 5.0f;
        shot.fieldOfView = 0.8f;
        shot.matrix = FillViewMatrix(f, u, r, e);
        shot.duration = 0.5f;
        cam->transition(shot);
        ASSERT_TRUE(cam->IsShotActive());
        cam->AdvanceActiveShot(0.1);
        cam->setPerspectiveProjection(perspective);
        EXPECT_FALSE(cam->IsShotActive());
        EXPECT_NEAR((cam->GetCameraParameters().eye - Dravik::Vector3(1, 2, 3)).Length(), 0.0, 1e-5);
        cam->AdvanceActiveShot(0.1);
        EXPECT_EQ(cam->isPerspectiveProjection(), perspective);
        EXPECT_EQ(cam->GetCameraParameters().projection, perspective ? 0 : 1);
    }
}

// ---------------------------------------------------------------- drawing and the 3D mouse

TEST_F(CameraNavigationTest, DrawingBracketsTheToolWithQueuedCursorChanges)
{
    cam->setActiveOperation(ICameraController::Pan);
    tools->log.clear();
    cam->OnDraw();
    EXPECT_EQ(tools->log, std::vector<std::string>({"pan draw queued"}));
    EXPECT_FALSE(settings()->IsCursorIDQueued());
    ASSERT_NE(cam->pivotBall(), nullptr);
    EXPECT_TRUE(cam->pivotBall()->IsSetUp());
    EXPECT_EQ(cam->pivotBall()->Label(), 102);
}

TEST_F(CameraNavigationTest, SpaceMouseButtonsAndMotion)
{
    addModel({{-2.0f, 2.0f}});
    look({0, -20, 0}, {0, 0, 0}, {0, 0, 1}, 20.0);
    ASSERT_NE(SPACEMOUSE::Q3DxDevice::sm_instance, nullptr);
    cam->OnSpaceMouseRelease(1); // only re-pushes the camera
    EXPECT_FALSE(cam->IsShotActive());
    const int before = host.updates;
    cam->OnSpaceMouseRelease(2); // animated zoom to fit
    EXPECT_TRUE(cam->IsShotActive());
    EXPECT_TRUE(cam->zoomToFitPending());
    EXPECT_GT(host.updates, before);
    finishShot();

    Dravik::CameraParameters start = cam->GetCameraParameters();
    const std::int64_t axes[6] = {10, -30, -20, 1, -3, 50};
    cam->OnSpaceMouseMove(axes);
    const Dravik::CameraParameters moved = cam->GetCameraParameters();
    EXPECT_TRUE(moved.IsFinite());
    EXPECT_FALSE(cam->CheckCamerasEqual(start, moved));
    // A report of the process-wide device reaches this controller the same way.
    ASSERT_TRUE(cam->ApplyCameraParameters(start));
    SPACEMOUSE::Q3DxDevice::sm_instance->emitAxisChanged(10, -30, -20, 1, -3, 50);
    EXPECT_TRUE(cam->CheckCamerasEqual(moved, cam->GetCameraParameters()));
    const std::int64_t none[6] = {0, 0, 0, 0, 0, 0};
    const Dravik::CameraParameters kept = cam->GetCameraParameters();
    cam->OnSpaceMouseMove(none);
    EXPECT_TRUE(cam->CheckCamerasEqual(kept, cam->GetCameraParameters()));
}

// ---------------------------------------------------------------- matrices and projection

TEST_F(CameraNavigationTest, OrientationOfTheViewMatrix)
{
    struct Case { Dravik::Vector3 eye, up; double x, y, z, w; };
    // Looking along +z from the origin gives the identity view; looking along -z turns it half
    // way about y.
    const Case cases[] = {{{0, 0, -10}, {0, 1, 0}, 0, 0, 0, 1}, {{0, 0, 10}, {0, 1, 0}, 0, 1, 0, 0}};
    for (const Case& c : cases) {
        look(c.eye, {0, 0, 0}, c.up, 20.0);
        const Zenthor::Objects::Vector4<float> q = cam->orientation();
        EXPECT_NEAR(std::fabs(q.x), c.x, 1e-6);
        EXPECT_NEAR(std::fabs(q.y), c.y, 1e-6);
        EXPECT_NEAR(std::fabs(q.z), c.z, 1e-6);
        EXPECT_NEAR(std::fabs(q.w), c.w, 1e-6);
    }
}

TEST_F(CameraNavigationTest, ViewForAnUpKeepsTargetAndDistance)
{
    look({0, -10, 3}, {0, 0, 0}, {0, 0, 1}, 20.0);
    Vector3<float> up(0, 0, 1);
    const Zenthor::Objects::Matrix4<float> v = cam->viewMatrix(up);
    const KVX::mat4<float> m = v;
    // Forward is the view direction made horizontal; the target stays at the same distance.
    EXPECT_NEAR(m.m[2], 0.0f, 1e-6);
    EXPECT_NEAR(m.m[6], 1.0f, 1e-6);
    EXPECT_NEAR(m.m[10], 0.0f, 1e-6);
    const float d = cam->targetDistance();
    EXPECT_NEAR(d, std::sqrt(109.0f), 1e-4);
    // The target maps to (0, 0, d) in that view.
    EXPECT_NEAR(m.m[14], d, 1e-4);
    Vector3<float> along(-cam->direction().x, -cam->direction().y, -cam->direction().z);
    EXPECT_TRUE(cam->viewMatrix(along).IsIdentity()); // up along the view: identity
}

TEST_F(CameraNavigationTest, NearAndFarFromTheSceneBox)
{
    ASSERT_TRUE(settings()->GetPivotBallBoundingBox().IsEmpty());
    struct Case {
        double zmin, zmax;
        float applied, asked; // near of the pushed camera and of projectionMatrix(view)
    };
    const Case cases[] = {{10, 50, 9.999f, 9.999f}, {-5, 50, 0.05f, 0.05f}, {-5, 0.5, 0.001f, 0.0005f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zmin);
        // Eye at the origin looking along +z: depth is z.
        scene()->boundingBoxOfEverythingInView(
            Zenthor::Objects::Box<double>(Vector3<double>(-1, -1, c.zmin), Vector3<double>(1, 1, c.zmax)));
        scene()->DisableBoundsUpdate(true);
        cam->RecalculateGlobalBounds();
        look({0, 0, 0}, {0, 0, 1}, {0, 1, 0}, 20.0);
        EXPECT_NEAR(cam->nearClip(), c.applied, 1e-5);
        EXPECT_NEAR(cam->farClip(), c.zmax, 1e-5);
        Zenthor::Objects::Matrix4<float> view = cam->viewMatrix();
        const KVX::mat4<float> p = cam->projectionMatrix(view);
        // Perspective, GL depth: near = m14 / (m10 - 1) ... recover both planes from the matrix.
        const double a = p.m[10], b = p.m[14];
        const double n = b / (-1.0 - a), f = b / (1.0 - a);
        EXPECT_NEAR(n, c.asked, 1e-4);
        EXPECT_NEAR(f, c.zmax, 1e-3 * c.zmax);
    }
}

TEST_F(CameraNavigationTest, FrustumBoxOfAnOrthographicView)
{
    scene()->boundingBoxOfEverythingInView(Zenthor::Objects::Box<double>(Vector3<double>(-1, -1, -1), Vector3<double>(1, 1, 1)));
    scene()->DisableBoundsUpdate(true);
    cam->RecalculateGlobalBounds();
    look({0, 0, 10}, {0, 0, 0}, {0, 1, 0}, 20.0, 1);
    const Zenthor::Objects::Box<double> b = cam->frustumBox();
    EXPECT_NEAR(b.maxX() - b.minX(), cam->orthoWidth(), 1e-4);
    EXPECT_NEAR(b.maxY() - b.minY(), cam->orthoHeight(), 1e-4);
    EXPECT_NEAR(b.maxZ(), 10.0 - cam->nearClip(), 1e-4);
    EXPECT_NEAR(b.minZ(), 10.0 - cam->farClip(), 1e-4);
    const KVX::vec2<float> e = cam->extents();
    EXPECT_NEAR(e.x, cam->orthoWidth(), 1e-4);
    EXPECT_NEAR(cam->fovy(), 0.0f, 0.0f);
}

// ---------------------------------------------------------------- projection switch and grid

TEST_F(CameraNavigationTest, OrthographicSwitchOwnsTheGridAndTheShadow)
{
    addModel({{-2.0f, 2.0f}});
    settings()->enableGroundShadow(true);
    ASSERT_NE(settings()->groundPlaneNode(), nullptr);

    cam->setPerspectiveProjection(false);
    ZvmGrid* grid = cam->orthoGrid();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(settings()->groundPlaneNode(), nullptr);
    cam->setPerspectiveProjection(false);
    EXPECT_EQ(cam->orthoGrid(), grid); // the same grid
    EXPECT_FALSE(cam->isOrthoGridOn());
    cam->showOrthoGrid(true);
    EXPECT_TRUE(cam->isOrthoGridOn());
    cam->showOrthoGrid(false);
    EXPECT_FALSE(cam->isOrthoGridOn());

    cam->setPerspectiveProjection(true);
    EXPECT_EQ(cam->orthoGrid(), nullptr);
    EXPECT_NE(settings()->groundPlaneNode(), nullptr);
    cam->showOrthoGrid(true); // without a grid nothing happens
    EXPECT_FALSE(cam->isOrthoGridOn());
}

struct GridTest : CameraNavigationTest {
    ZvmGrid* grid = nullptr;
    ZVMRenderNode* model = nullptr;
    // An orthographic view whose grid square is side model units across (the smaller extent
    // is the height: side / 0.75).
    void orthoWithSide(double side)
    {
        model = addModel({{-2.0f, 2.0f}});
        Dravik::CameraParameters c;
        c.eye = Dravik::Vector3(0, 0, 10);
        c.up = Dravik::Vector3(0, 1, 0);
        c.fovTop = c.fovBottom = 20.0;
        c.projection = 1;
        c.orthoHeight = side / 0.75;
        c.orthoWidth = c.orthoHeight * 4.0 / 3.0;
        ASSERT_TRUE(cam->ApplyCameraParameters(c));
        cam->setPerspectiveProjection(false);
        grid = cam->orthoGrid();
        ASSERT_NE(grid, nullptr);
    }
    int points(int which) const
    {
        ZvmPolylineNode* p = grid->polylines()[which];
        return p ? p->numberOfPoints() : 0;
    }
};

TEST_F(GridTest, CentredGridLinesRulersAndLabels)
{
    orthoWithSide(37.0);
    EXPECT_EQ(points(0), 0);
    cam->keyPress('+'); // inactive: nothing rebuilt
    EXPECT_EQ(points(0), 0);
    cam->showOrthoGrid(true);
    EXPECT_TRUE(grid->isActive());
    EXPECT_EQ(points(0), 2 * 2 * 5); // five lines each way
    EXPECT_EQ(points(1), 2);
    EXPECT_EQ(points(3), 0); // no corner outline

    // Every grid polyline sits in layer 4 and lies inside the central square of the screen.
    const double half = 0.5 * 0.75 * 300.0; // half the square's side, pixels
    for (ZvmPolylineNode* p : grid->polylines()) {
        if (!p)
            continue;
        EXPECT_TRUE(p->isAddedToScene());
        EXPECT_EQ(int(p->getSceneType()), 4);
        for (int i = 0; i < p->numberOfPoints(); ++i) {
            const KVX::vec3<float> w = p->getPointAtIndex(i);
            Vector3<double> world(w.x, w.y, w.z);
            Vector2<double> px;
            cam->worldToScreenPoint(world, px);
            EXPECT_LE(std::fabs(px.x - 200.0), half * 1.21);
            EXPECT_LE(std::fabs(px.y - 150.0), half * 1.21);
        }
    }
    // Lines lie at 0.8 near + 0.2 far in front of the eye, the frame a little nearer.
    const KVX::mat4<float> view = cam->viewMatrix();
    auto depth = [&](ZvmPolylineNode* p) {
        const KVX::vec3<float> w = p->getPointAtIndex(0);
        return w.x * view.m[2] + w.y * view.m[6] + w.z * view.m[10] + view.m[14];
    };
    const float n = cam->nearClip(), f = cam->farClip();
    EXPECT_NEAR(depth(grid->polylines()[0]), 0.8f * n + 0.2f * f, 1e-3f * f);
    EXPECT_NEAR(depth(grid->polylines()[1]), 0.81f * n + 0.19f * f, 1e-3f * f);

    // The one-cell ruler at the bottom sits at the right end of the screen.
    ZvmPolylineNode* bottom = grid->polylines()[9];
    ASSERT_NE(bottom, nullptr);
    const KVX::vec3<float> w = bottom->getPointAtIndex(2);
    Vector3<double> world(w.x, w.y, w.z);
    Vector2<double> px;
    cam->worldToScreenPoint(world, px);
    EXPECT_GT(px.x, 200.0 + 0.4 * half);
    EXPECT_GT(px.y, 150.0 + half);
    ASSERT_NE(grid->sizeLabel(), nullptr);
    ASSERT_NE(grid->cellLabel(), nullptr);
    EXPECT_EQ(int(grid->sizeLabel()->getSceneType()), 1);
    // 37 mm across, 9.25 mm a cell (adapted units).
    EXPECT_EQ(std::wstring(grid->sizeLabel()->getText()), L"3.7 cm");
    EXPECT_EQ(std::wstring(grid->cellLabel()->getText()), L"9.250 mm");

    cam->keyPress('+');
    EXPECT_EQ(grid->centredLineCount(), 7);
    EXPECT_EQ(points(0), 2 * 2 * 7);
    cam->keyPress('-');
    cam->keyPress('_');
    cam->keyPress('-');
    EXPECT_EQ(grid->centredLineCount(), 3);

    // A camera change rebuilds the active grid for the new size.
    const std::wstring before = grid->sizeLabel()->getText();
    Dravik::CameraParameters c = cam->GetCameraParameters();
    c.orthoHeight = 2.0 / 0.75;
    c.orthoWidth = c.orthoHeight * 4.0 / 3.0;
    cam->ApplyCameraParameters(c);
    ASSERT_NE(grid->sizeLabel(), nullptr);
    EXPECT_NE(std::wstring(grid->sizeLabel()->getText()), before);
    EXPECT_EQ(grid->cellLabel(), nullptr); // 2 is not more than twice the spacing 1
}

TEST_F(GridTest, CornerGridFollowsTheSpacingRule)
{
    orthoWithSide(37.0);
    cam->keyPress('0');
    EXPECT_FALSE(grid->centred());
    cam->showOrthoGrid(true);
    EXPECT_DOUBLE_EQ(grid->spacing(), 5.0);
    EXPECT_EQ(grid->cornerLineCount(), 8);
    EXPECT_EQ(points(4), 16);
    EXPECT_EQ(points(5), 16);
    EXPECT_EQ(points(3), 5); // the closed outline
    EXPECT_EQ(points(0), 0);
    EXPECT_EQ(std::wstring(grid->cellLabel()->getText()), L"5.000 mm");

    // A change of the model's unit rebuilds the grid in the new unit: 0.037 m across.
    model->SetUnitType(1); // metre
    grid->NodeStateChanged(model, 0, Models);
    EXPECT_EQ(grid->unit(), 1);
    EXPECT_NEAR(grid->spacing(), 0.01, 1e-12);
    EXPECT_EQ(grid->cornerLineCount(), 4);

    grid->removeGrid();
    EXPECT_FALSE(grid->isActive());
    for (ZvmPolylineNode* p : grid->polylines())
        EXPECT_EQ(p, nullptr);
}

// ---------------------------------------------------------------- with the system's tools

struct SystemToolsTest : ::testing::Test {
    TGSController tgs;
    IViewport* viewport = nullptr;
    CameraController* cam = nullptr;
    AutoPtr<ZVMRenderNode> model;

    void open(int w, int h)
    {
        RenderSettingController::Install();
        CameraController::Install();
        tgs.configController()->VirtualDevice(L"Null");
        tgs.Initialize();
        viewport = tgs.viewportController()->newViewport(w, h, nullptr, false);
        cam = dynamic_cast<CameraController*>(viewport->cameraController());
        ASSERT_NE(cam, nullptr);
        ASSERT_NE(cam->navigationTools(), nullptr);
        cam->updateAspectRatio(w, h);
        model = new ZVMRenderNode(SBox3(-2, -2, -2, 2, 2, 2), L"m.zvm");
        const Zenthor::Objects::OctreeCellAdress a = tgs_test::address({1});
        model->AddChild(tgs_test::cell(-2.0f, 2.0f, &a));
        viewport->getScene()->addSceneItem(model.get(), Models);
        viewport->getScene()->syncChanges();
    }
    void TearDown() override
    {
        model = nullptr;
        tgs.Terminate();
    }
    void apply(Dravik::CameraParameters c)
    {
        ASSERT_TRUE(cam->ApplyCameraParameters(c));
    }
};

TEST_F(SystemToolsTest, FreeOrbitOfHalfTheWidthTurnsHalfWayAboutThePivot)
{
    open(400, 300);
    Dravik::CameraParameters c;
    c.eye = Dravik::Vector3(0, -20, 0);
    c.target = Dravik::Vector3(0, -10, 0);
    c.pivot = Dravik::Vector3(0, 0, 0);
    c.up = Dravik::Vector3(0, 0, 1);
    c.fovTop = c.fovBottom = 20.0;
    apply(c);
    cam->setActiveOperation(ICameraController::Orbit);
    cam->freeOrbit(true);
    EXPECT_TRUE(cam->isFreeOrbit());
    ASSERT_TRUE(cam->mouseDown(100, 150));
    cam->mouseMove(200, 150);
    cam->mouseMove(300, 150);
    const Dravik::CameraParameters& r = cam->GetCameraParameters();
    EXPECT_NEAR((r.eye - r.pivot).Length(), 20.0, 1e-5);
    EXPECT_NEAR((r.target - r.eye).Length(), 10.0, 1e-5);
    EXPECT_NEAR((r.eye - Dravik::Vector3(0, 20, 0)).Length(), 0.0, 1e-4);
    EXPECT_NEAR(r.up.Normalized().z, 1.0, 1e-5);
    ASSERT_NE(cam->pivotBall(), nullptr);
    EXPECT_NEAR((cam->pivotBall()->Position() - r.pivot).Length(), 0.0, 1e-9);
    cam->mouseUp(300, 150);
    EXPECT_FALSE(cam->inOperation());
}

TEST_F(SystemToolsTest, LockedViewDirectionGivesTheSecondOrbitAxis)
{
    open(400, 300);
    struct Case { Dravik::Vector3 forward, up, second; };
    const Case cases[] = {{{0, 1, 0}, {0, 0, 1}, {0, 0, -1}}, {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}}, {{0, 0, -1}, {0, 1, 0}, {0, 0, 0}}};
    for (const Case& k : cases) {
        Dravik::CameraParameters c;
        c.eye = k.forward * -10.0;
        c.up = k.up;
        c.fovTop = c.fovBottom = 20.0;
        apply(c);
        cam->lockViewDirection(true);
        EXPECT_TRUE(cam->isViewDirectionLocked());
        const Dravik::Vector3 b = cam->GetApplicationParameters().orbitSecondAxis;
        EXPECT_NEAR((b - k.second).Length(), 0.0, 1e-9) << k.forward.z;
        cam->lockViewDirection(false);
        EXPECT_FALSE(cam->isViewDirectionLocked());
    }
}

TEST_F(SystemToolsTest, CentredOrthographicWindowZoomScalesTheExtents)
{
    open(400, 400);
    Dravik::CameraParameters c;
    c.eye = Dravik::Vector3(0, 0, 20);
    c.up = Dravik::Vector3(0, 1, 0);
    c.fovTop = c.fovBottom = 20.0;
    c.projection = 1;
    c.orthoWidth = c.orthoHeight = 8.0;
    apply(c);
    cam->setActiveOperation(ICameraController::WindowZoom);
    // Rows 174 and 224 from the top are 225 and 175 from the bottom: centred.
    ASSERT_TRUE(cam->mouseDown(150, 174));
    cam->mouseMove(250, 224);
    EXPECT_TRUE(cam->mouseUp(250, 224));
    while (cam->IsShotActive())
        cam->AdvanceActiveShot(10.0);
    const Dravik::CameraParameters& r = cam->GetCameraParameters();
    EXPECT_NEAR(r.orthoWidth, 2.0, 1e-6);
    EXPECT_NEAR(r.orthoHeight, 2.0, 1e-6);
    EXPECT_NEAR(r.eye.x, 0.0, 1e-9);
    EXPECT_NEAR(r.eye.y, 0.0, 1e-9);
}

} // namespace

#endif // MW_TEST_AIDS
