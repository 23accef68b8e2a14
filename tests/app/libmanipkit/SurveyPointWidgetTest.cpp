// Surface-tracking markers and the survey-point pin over a real model: the pin mesh from the
// interface resources, click versus drag at the Manhattan threshold, the marker on the
// surface along its normal, misses, the button and silence rules and the queued signal.
#include "ManipFixture.h"

#include "app/libmanipkit/SurveyPointWidget.h"
#include "graphics/system/ZvmMaterial.h"
#include "platform/kvx/graphics/GeometryNode.h"
#include "graphics/objects/ZvmSimpleMesh.h"

#include <QCoreApplication>
#include <QSignalSpy>

using namespace ManipTest;

namespace {

// A model surface in world coordinates: flat at z = 2 for x in [-2, 0], rising to z = 3 at
// x = 2 (normal along (-0.5, 0, 1)), for y in [-2, 2].
struct SurfaceScene : ManipScene {
    AutoPtr<KVX::Graphics::GeometryNode> surface;

    void SetUp() override
    {
        ManipScene::SetUp();
        const float xyz[] = {-2, -2, 2, 0, -2, 2, 0, 2, 2, -2, 2, 2, 2, -2, 3, 2, 2, 3};
        const float normals[] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
        const unsigned tris[] = {0, 1, 2, 0, 2, 3, 1, 4, 5, 1, 5, 2};
        AutoPtr<Zenthor::Graphics::ZvmSimpleMesh> mesh =
            Zenthor::Graphics::ZvmSimpleMesh::fromBuffers<unsigned int>(6, xyz, normals, nullptr, nullptr, 12, tris);
        ASSERT_TRUE(mesh);
        surface = new KVX::Graphics::GeometryNode;
        surface->RenderGeometry(mesh.get());
        Zenthor::Graphics::ZvmMaterial grey(Zenthor::Objects::Color4(0.5f, 0.5f, 0.5f, 1.0f));
        surface->EffectInst(grey.effectInstance());
        viewport->getScene()->addSceneItem(surface.get(), Zenthor::Graphics::Models);
        sync();
    }
    // A pin standing at p along +z (towards the camera: its head covers p on screen).
    std::unique_ptr<UW::SurveyPointWidget> pin(const vec3& p, const std::wstring& label)
    {
        std::unique_ptr<UW::SurveyPointWidget> w(new UW::SurveyPointWidget(router.get(), Zenthor::Graphics::Widgets));
        w->init();
        w->setLabel(label);
        w->setPosition(p);
        sync();
        return w;
    }
    // Press on the pin, the moves (offsets from the press), release at the last one.
    void gesture(UW::IWidget3D* w, const std::vector<QPointF>& offsets, Qt::MouseButton releaseButton = Qt::LeftButton)
    {
        const QPointF start = pixel(w->getPosition());
        ASSERT_TRUE(press(start));
        QPointF at = start;
        for (const QPointF& d : offsets) {
            at = start + d;
            move(at, Qt::LeftButton);
        }
        release(at, releaseButton);
    }
};

vec4 rgba(int r, int g, int b, float a) { return vec4(r / 255.0f, g / 255.0f, b / 255.0f, a); }

} // namespace

TEST_F(SurfaceScene, PinIsTheResourceMeshAtConstantScreenSize)
{
    std::unique_ptr<UW::SurveyPointWidget> w = pin(vec3(0, 0, 2), L"P1");
    ASSERT_EQ(w->getGraphicsNodes().size(), 1u);
    auto* mesh = dynamic_cast<Zenthor::Graphics::ZvmMeshNode*>(w->getGraphicsNodes()[0].get());
    ASSERT_NE(mesh, nullptr);
    EXPECT_GE(mesh->numberOfChildren(), 1);
    // The pin stands along +z: it is taller than wide before any turn.
    UW::SurveyPointWidget upright(nullptr, Zenthor::Graphics::Widgets);
    upright.init();
    ASSERT_EQ(upright.getGraphicsNodes().size(), 1u);
    EXPECT_GT(upright.getGraphicsNodes()[0]->getZLength(), 2 * upright.getGraphicsNodes()[0]->getXLength());

    int pixels = 0;
    float reference = 0;
    vec3* anchor = nullptr;
    ASSERT_TRUE(mesh->getConstantScreenSizeProps(pixels, reference, anchor));
    EXPECT_EQ(pixels, 20);
    EXPECT_EQ(reference, 1.0f);
    expectNear(w->getInactiveColor(), rgba(112, 173, 193, 1), 1e-6f);
    expectNear(w->getHighlightColor(), rgba(141, 189, 205, 1), 1e-6f);
    expectNear(w->getColor(), rgba(112, 173, 193, 1), 1e-6f);
    EXPECT_EQ(w->draggingThreshold(), 5);
    EXPECT_EQ(w->getLabel(), L"P1");
}

TEST_F(SurfaceScene, ClickOrDragAtTheManhattanThreshold)
{
    struct Case {
        const char* name;
        int threshold;
        std::vector<QPointF> moves;
        bool click;
    };
    const Case cases[] = {
        {"3 right 2 down: a click", 5, {QPointF(3, 0), QPointF(3, 2)}, true},
        {"3 right 3 down: a drag", 5, {QPointF(3, 0), QPointF(3, 3)}, false},
        {"no move at all", 5, {}, true},
        {"threshold 0, one pixel", 0, {QPointF(1, 0)}, false},
        {"threshold 0, back at the press", 0, {QPointF(0, 0)}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<UW::SurveyPointWidget> w = pin(vec3(0.5f, 0.5f, 2), L"Benchmark 7");
        w->draggingThreshold(c.threshold);
        QSignalSpy changed(w.get(), SIGNAL(surveyPointChanged(std::wstring, const QPoint&)));
        ASSERT_TRUE(changed.isValid());
        const QPointF start = pixel(w->getPosition());
        gesture(w.get(), c.moves);
        ASSERT_EQ(changed.count(), c.click ? 1 : 0);
        if (c.click) {
            EXPECT_EQ(qvariant_cast<std::wstring>(changed.at(0).at(0)), L"Benchmark 7");
            const QPointF last = c.moves.empty() ? start : start + c.moves.back();
            EXPECT_EQ(changed.at(0).at(1).toPoint(), (last + QPointF(1000, 2000)).toPoint()) << "the global position";
        }
        EXPECT_FALSE(w->isDragging());
        expectNear(w->getPosition(), vec3(0.5f, 0.5f, 2), 1e-6f, "the frame never moves");
    }
}

TEST_F(SurfaceScene, DragStandsTheMarkerOnTheSurfaceAlongItsNormal)
{
    std::unique_ptr<UW::SurveyPointWidget> w = pin(vec3(0, 0, 2), L"P");
    // Laid along +x, so that the surface visibly stands it up; grabbed by its head.
    w->setDirection(vec3(1, 0, 0));
    sync();
    Zenthor::Graphics::ZvmGraphicsNode* node = w->getGraphicsNodes()[0].get();
    expectNear(unit(node->getZDirection()), vec3(1, 0, 0), 1e-5f);
    const QPointF start = pixel(vec3(0.9f, 0, 2));
    ASSERT_TRUE(press(start));
    move(pixel(vec3(-1.2f, -0.8f, 2)), Qt::LeftButton);
    EXPECT_TRUE(w->isDragging());
    expectNear(node->getPosition(), vec3(-1.2f, -0.8f, 2), 0.03f);
    expectNear(unit(node->getZDirection()), vec3(0, 0, 1), 1e-4f);
    move(pixel(vec3(1, 0.5f, 2.5f)), Qt::LeftButton);
    expectNear(node->getPosition(), vec3(1, 0.5f, 2.5f), 0.03f);
    expectNear(unit(node->getZDirection()), unit(vec3(-0.5f, 0, 1)), 1e-4f);

    // Over empty space the marker stays at the last surface point.
    move(QPointF(3, 3), Qt::LeftButton);
    expectNear(node->getPosition(), vec3(1, 0.5f, 2.5f), 0.03f);
    release(QPointF(3, 3));
    expectNear(w->getPosition(), vec3(0, 0, 2), 1e-6f, "the widget frame keeps its place");
}

TEST_F(SurfaceScene, OnlyAnUnsilencedLeftClickIsAnnounced)
{
    std::unique_ptr<UW::SurveyPointWidget> w = pin(vec3(-0.5f, 0, 2), L"P");
    QSignalSpy changed(w.get(), SIGNAL(surveyPointChanged(std::wstring, const QPoint&)));
    gesture(w.get(), {}, Qt::RightButton);
    EXPECT_EQ(changed.count(), 0) << "released with another button";

    // A press without the left button is refused.
    EXPECT_FALSE(press(pixel(w->getPosition()), Qt::RightButton));
    release(pixel(w->getPosition()), Qt::RightButton);

    w->setSilenced(true);
    gesture(w.get(), {});
    EXPECT_EQ(changed.count(), 0);
    Zenthor::Graphics::ZvmGraphicsNode* node = w->getGraphicsNodes()[0].get();
    gesture(w.get(), {QPointF(20, 0)});
    EXPECT_NEAR(node->getPosition().z, 2.0f, 0.02f) << "a silenced pin still follows the surface";
    EXPECT_GT(node->getPosition().x, -0.45f);
}

TEST_F(SurfaceScene, TheClickReachesAQueuedReceiverAfterTheRelease)
{
    std::unique_ptr<UW::SurveyPointWidget> w = pin(vec3(0, 0.5f, 2), L"Queued");
    std::vector<std::wstring> received;
    QObject receiver;
    QObject::connect(w.get(), &UW::SurveyPointWidget::surveyPointChanged, &receiver,
                     [&](std::wstring label, QPoint) { received.push_back(label); }, Qt::QueuedConnection);
    gesture(w.get(), {QPointF(1, 1)});
    EXPECT_TRUE(received.empty()) << "not before the event loop runs";
    QCoreApplication::processEvents();
    EXPECT_EQ(received, std::vector<std::wstring>{L"Queued"});
}

TEST_F(SurfaceScene, SurfaceTrackerIsASmallSphere)
{
    UW::SurfaceTrackingWidget tracker(router.get(), Zenthor::Graphics::Widgets);
    tracker.init();
    ASSERT_EQ(tracker.getGraphicsNodes().size(), 1u);
    auto* ball = dynamic_cast<Zenthor::Graphics::ZvmSphereNode*>(tracker.getGraphicsNodes()[0].get());
    ASSERT_NE(ball, nullptr);
    EXPECT_NEAR(ball->getRadius(), 0.1f, 1e-6f);
    EXPECT_STREQ(tracker.metaObject()->className(), "Quarvel::Halvestra::Tarnquist::UiWidget::IWidget3D");
    tracker.setPosition(vec3(0, 0, 2));
    sync();
    // Moves before any press, and a release, return the identity and move nothing.
    QMouseEvent q = event(QEvent::MouseMove, pixel(vec3(1, 1, 2)), Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(UW::IWidget3D::isIdentity(tracker.mouseMove(UW::Widget3DMouseEvent(&q))));
    EXPECT_TRUE(UW::IWidget3D::isIdentity(tracker.mouseUp(UW::Widget3DMouseEvent(&q))));
    expectNear(ball->getPosition(), vec3(0, 0, 2), 1e-6f);
}
