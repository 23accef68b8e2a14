#pragma once
// The 3D widgets in a real scene: the process-wide graphics system on the null device (set
// up once for the program), a
// 400 x 400 viewport whose camera looks from (0, 0, 10) at the origin, a plain widget as the
// canvas, the router over them, and mouse events at the pixels of projected world points.

// TBB, under the graphics headers, names a member emit: those headers come before Qt's.
#include "graphics/objects/ZvmGroupNode.h"
#include "graphics/objects/ZvmShapeNodes.h"
#include "graphics/system/CameraController.h"
#include "graphics/system/RenderSettingController.h"
#include "graphics/system/TGSController.h"

#include "app/libmanipkit/IWidget3DGroup.h"
#include "app/libmanipkit/Widget3DEventHandler.h"

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QWidget>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace ManipTest {

namespace UW = Quarvel::Halvestra::Tarnquist::UiWidget;
using KVX::Objects::ADevMatrix;
using KVX::Objects::AutoPtr;
using Zenthor::Graphics::SceneItemType;
typedef KVX::vec3<float> vec3;
typedef KVX::vec4<float> vec4;

inline void expectNear(const vec3& a, const vec3& b, float tolerance, const char* what = "")
{
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

inline void expectNear(const vec4& a, const vec4& b, float tolerance, const char* what = "")
{
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
    EXPECT_NEAR(a.w, b.w, tolerance) << what;
}

// Node axes carry the node's scale: compare them as directions.
inline vec3 unit(const vec3& v)
{
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return l > 0 ? vec3(v.x / l, v.y / l, v.z / l) : v;
}

inline AutoPtr<Zenthor::Graphics::ZvmSphereNode> sphere(float radius)
{
    AutoPtr<Zenthor::Graphics::ZvmSphereNode> s(new Zenthor::Graphics::ZvmSphereNode);
    s->init();
    s->setRadius(radius);
    return s;
}

// A widget of one sphere that records what the router and its group ask of it.
class ProbeWidget : public UW::IWidget3D {
public:
    ProbeWidget(UW::Widget3DEventHandler* handler, SceneItemType type, float radius = 0.5f)
        : UW::IWidget3D(handler, type), radius(radius)
    {
    }
    void init() override
    {
        addGraphicsNode(sphere(radius).get());
        setInactiveColor(vec4(0.2f, 0.4f, 0.6f, 1.0f));
        setHighlightColor(vec4(0.9f, 0.9f, 0.1f, 1.0f));
        resetColor();
    }
    bool mouseEnter(const UW::Widget3DMouseEvent& e) override
    {
        calls.push_back("enter");
        return UW::IWidget3D::mouseEnter(e);
    }
    bool mouseLeave(const UW::Widget3DMouseEvent& e) override
    {
        calls.push_back("leave");
        return UW::IWidget3D::mouseLeave(e);
    }
    bool mouseDown(const UW::Widget3DMouseEvent& e) override
    {
        calls.push_back("down");
        nodes.push_back(e.graphicsNode);
        return take;
    }
    ADevMatrix mouseMove(const UW::Widget3DMouseEvent& e) override
    {
        calls.push_back("move");
        nodes.push_back(e.graphicsNode);
        return followCursor ? UW::IWidget3D::mouseMove(e) : moveMatrix;
    }
    ADevMatrix mouseUp(const UW::Widget3DMouseEvent& e) override
    {
        calls.push_back("up");
        nodes.push_back(e.graphicsNode);
        return upMatrix;
    }
    ADevMatrix mouseDoubleClick(const UW::Widget3DMouseEvent& e) override
    {
        calls.push_back("double");
        nodes.push_back(e.graphicsNode);
        return moveMatrix;
    }
    Zenthor::Graphics::ZvmGraphicsNode* node(std::size_t i = 0) const { return getGraphicsNodes()[i].get(); }
    std::string trace() const
    {
        std::string out;
        for (const std::string& c : calls)
            out += (out.empty() ? "" : " ") + c;
        return out;
    }

    float radius;
    bool take = true;
    bool followCursor = false;
    ADevMatrix moveMatrix;
    ADevMatrix upMatrix;
    std::vector<std::string> calls;
    std::vector<Zenthor::Graphics::ZvmGraphicsNode*> nodes;
};

struct ManipScene : ::testing::Test {
    static constexpr int kSize = 400;
    Zenthor::Graphics::TGSController* tgs = nullptr;
    Zenthor::Graphics::IViewport* viewport = nullptr;
    Zenthor::Graphics::CameraController* camera = nullptr;
    QWidget canvas;
    std::unique_ptr<UW::Widget3DEventHandler> router;

    void SetUp() override
    {
        tgs = GetTGSCtrl(nullptr);
        ASSERT_TRUE(tgs->initialized());
        viewport = tgs->viewportController()->newViewport(kSize, kSize, nullptr, false);
        camera = dynamic_cast<Zenthor::Graphics::CameraController*>(viewport->cameraController());
        ASSERT_NE(camera, nullptr);
        camera->updateAspectRatio(kSize, kSize);
        look(vec3(0, 0, 10), vec3(0, 0, 0), vec3(0, 1, 0));
        router.reset(new UW::Widget3DEventHandler(canvas, viewport));
    }
    void TearDown() override
    {
        router.reset();
        if (viewport)
            tgs->viewportController()->deleteViewport(viewport);
    }
    void look(const vec3& eye, const vec3& target, const vec3& up)
    {
        Dravik::CameraParameters c;
        c.eye = Dravik::Vector3(eye.x, eye.y, eye.z);
        c.target = Dravik::Vector3(target.x, target.y, target.z);
        c.up = Dravik::Vector3(up.x, up.y, up.z);
        c.fovBottom = c.fovTop = c.fovLeft = c.fovRight = 22.5;
        ASSERT_TRUE(camera->ApplyCameraParameters(c));
    }
    void sync() { viewport->getScene()->syncChanges(); }
    // The pixel at which the world point is seen.
    QPointF pixel(const vec3& p)
    {
        Zenthor::Objects::Vector3<double> world(p.x, p.y, p.z);
        Zenthor::Objects::Vector2<double> screen;
        EXPECT_TRUE(camera->worldToScreenPoint(world, screen)) << p.x << "," << p.y << "," << p.z;
        return QPointF(screen.x, screen.y);
    }
    static QMouseEvent event(QEvent::Type type, const QPointF& at, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        return QMouseEvent(type, at, at, at + QPointF(1000, 2000), button, buttons, Qt::NoModifier);
    }
    bool press(const QPointF& at, Qt::MouseButton button = Qt::LeftButton)
    {
        QMouseEvent e = event(QEvent::MouseButtonPress, at, button, button);
        return router->mouseDown(&e);
    }
    bool move(const QPointF& at, Qt::MouseButtons buttons = Qt::NoButton)
    {
        QMouseEvent e = event(QEvent::MouseMove, at, Qt::NoButton, buttons);
        return router->mouseMove(&e);
    }
    bool release(const QPointF& at, Qt::MouseButton button = Qt::LeftButton)
    {
        QMouseEvent e = event(QEvent::MouseButtonRelease, at, button, Qt::NoButton);
        return router->mouseUp(&e);
    }
    bool doubleClick(const QPointF& at, Qt::MouseButton button = Qt::LeftButton)
    {
        QMouseEvent e = event(QEvent::MouseButtonDblClick, at, button, button);
        return router->mouseDoubleClick(&e);
    }
    // A probe built, placed and synchronised into the scene.
    std::unique_ptr<ProbeWidget> probe(const vec3& at, SceneItemType type = Zenthor::Graphics::GlowWidgets,
                                       float radius = 0.5f)
    {
        std::unique_ptr<ProbeWidget> w(new ProbeWidget(router.get(), type, radius));
        w->init();
        w->setPosition(at);
        sync();
        return w;
    }
};

} // namespace ManipTest
