// The line-to-ray query, the axis arrow (the grabbed point stays under the cursor, sideways
// moves slide along the axis only, the button let go ends the drag, silenced arrows) and the
// scale grip (absolute factors 2 and 0.5, no mirror past the corner, the lower bound).
#include "ModelFixture.h" // graphics headers before the Qt ones
#include "ManipFixture.h"

#include "app/libmanipkit/AxisTranslateWidget.h"
#include "app/libmanipkit/ScaleWidget.h"
#include "app/libmanipkit/Wm5DistLine3Ray3.h"

#include <QSignalSpy>

using namespace ManipTest;

namespace {

typedef Wm5::Vector3<float> W3;

void expectW3(const W3& v, float x, float y, float z, float tolerance = 1e-5f)
{
    EXPECT_NEAR(v.X(), x, tolerance);
    EXPECT_NEAR(v.Y(), y, tolerance);
    EXPECT_NEAR(v.Z(), z, tolerance);
}

} // namespace

TEST(DistLine3Ray3, ClosestPointsOfLineAndRay)
{
    struct Case {
        const char* what;
        W3 lineOrigin, lineDirection, rayOrigin, rayDirection;
        W3 onLine, onRay;
        float squared;
    };
    const Case cases[] = {
        {"skew, ray heading for the line", {0, 0, 0}, {1, 0, 0}, {2, -3, 1}, {0, 1, 0}, {2, 0, 0}, {2, 0, 1}, 1},
        {"skew, ray heading away: its origin is nearest", {0, 0, 0}, {1, 0, 0}, {2, -3, 1}, {0, -1, 0}, {2, 0, 0}, {2, -3, 1}, 10},
        {"unnormalised directions", {0, 0, 0}, {4, 0, 0}, {-1, 5, 2}, {0, -2, 0}, {-1, 0, 0}, {-1, 0, 2}, 4},
        {"parallel", {0, 0, 0}, {0, 0, 1}, {1, 1, 5}, {0, 0, -1}, {0, 0, 5}, {1, 1, 5}, 2},
        {"crossing", {1, 1, 1}, {1, 1, 1}, {0, 0, 3}, {1, 1, -1}, {1.5f, 1.5f, 1.5f}, {1.5f, 1.5f, 1.5f}, 0},
        {"line of no length: a point", {0, 1, 0}, {0, 0, 0}, {-3, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Wm5::DistLine3Ray3<float> query(Wm5::Line3<float>(c.lineOrigin, c.lineDirection),
                                        Wm5::Ray3<float>(c.rayOrigin, c.rayDirection));
        EXPECT_NEAR(query.GetSquared(), c.squared, 1e-4f);
        expectW3(query.GetClosestPoint0(), c.onLine.X(), c.onLine.Y(), c.onLine.Z(), 1e-4f);
        expectW3(query.GetClosestPoint1(), c.onRay.X(), c.onRay.Y(), c.onRay.Z(), 1e-4f);
        EXPECT_GE(query.GetRayParameter(), 0.0f);
        EXPECT_NEAR(query.Get() * query.Get(), c.squared, 1e-3f);
    }
    // In double precision, a ray crossing the line.
    Wm5::DistLine3Ray3<double> d(Wm5::Line3<double>({0, 0, 0}, {1, 0, 0}), Wm5::Ray3<double>({5, 2, 0}, {0, -1, 0}));
    EXPECT_NEAR(d.GetSquared(), 0.0, 1e-12);
    EXPECT_NEAR(d.GetClosestPoint0().X(), 5.0, 1e-12);
}

namespace {

struct ArrowScene : ManipScene {
    std::unique_ptr<UW::AxisTranslateWidget> arrow(const vec3& direction)
    {
        std::unique_ptr<UW::AxisTranslateWidget> w(new UW::AxisTranslateWidget(router.get(), Zenthor::Graphics::GlowWidgets));
        w->init();
        w->setInactiveColor(vec4(0.4f, 0.6f, 0.8f, 1));
        w->setHighlightColor(vec4(0.6f, 0.8f, 1, 1));
        w->resetColor();
        w->setDirection(direction);
        sync();
        return w;
    }
    UW::Widget3DMouseEvent moveEvent(const QPointF& at)
    {
        QMouseEvent q = event(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
        return UW::Widget3DMouseEvent(&q);
    }
};

vec3 sumOf(const QSignalSpy& spy)
{
    vec3 s;
    for (const QList<QVariant>& args : spy) {
        const KVX::float3 t = args.at(0).value<KVX::float3>();
        s = vec3(s.x + t.x, s.y + t.y, s.z + t.z);
    }
    return s;
}

} // namespace

TEST_F(ArrowScene, GrabbedPointStaysUnderTheCursorAlongTheAxis)
{
    std::unique_ptr<UW::AxisTranslateWidget> w = arrow(vec3(1, 0, 0));
    // The arrow lies along +x: its proxy reaches out to 1.25.
    QSignalSpy translate(w.get(), SIGNAL(widgetTranslate(const KVX::float3&)));
    QSignalSpy transform(w.get(), SIGNAL(widgetTransform(const KVX::Objects::ADevMatrix&)));
    const QPointF grab = pixel(vec3(0.5f, 0, 0));
    ASSERT_TRUE(press(grab));
    ASSERT_EQ(router->getActiveWidget(), w.get());
    const float grabbed = w->GetClosestPointToAxis(moveEvent(grab)).x; // about 0.5

    for (float x : {1.0f, 1.5f, 2.5f}) {
        SCOPED_TRACE(x);
        const QPointF cursor = pixel(vec3(x, 0, 0));
        EXPECT_TRUE(move(cursor, Qt::LeftButton));
        // The point grabbed at the press is under the cursor again.
        EXPECT_NEAR(w->GetClosestPointToAxis(moveEvent(cursor)).x - w->getPosition().x, grabbed, 0.03f);
    }
    EXPECT_EQ(transform.count(), translate.count());
    const vec3 total = sumOf(translate);
    EXPECT_NEAR(total.x, 2.0f, 0.05f); // from the grab at 0.5 to 2.5
    EXPECT_NEAR(total.y, 0.0f, 1e-6f);
    EXPECT_NEAR(total.z, 0.0f, 1e-6f);
    expectNear(w->getPosition(), total, 1e-4f);

    // Sideways off the axis: only along it, to the axis point nearest the cursor's ray.
    const QPointF off = pixel(vec3(3.0f, 1.0f, 0));
    EXPECT_TRUE(move(off, Qt::LeftButton));
    EXPECT_NEAR(w->getPosition().y, 0.0f, 1e-6f);
    EXPECT_NEAR(w->getPosition().z, 0.0f, 1e-6f);
    EXPECT_NEAR(w->GetClosestPointToAxis(moveEvent(off)).x - w->getPosition().x, grabbed, 0.03f);
    EXPECT_GT(w->getPosition().x, 2.3f);
    EXPECT_LT(w->getPosition().x, 2.5f); // the perspective ray meets the axis short of x = 3

    transform.clear();
    EXPECT_TRUE(release(off));
    EXPECT_EQ(transform.count(), 0); // the release moves nothing
    expectNear(w->getDirection(), vec3(1, 0, 0), 1e-5f);
}

TEST_F(ArrowScene, LettingGoOfTheButtonEndsTheDragAndSilenceKeepsTheMove)
{
    std::unique_ptr<UW::AxisTranslateWidget> w = arrow(vec3(1, 0, 0));
    QSignalSpy translate(w.get(), SIGNAL(widgetTranslate(const KVX::float3&)));
    ASSERT_TRUE(press(pixel(vec3(0.5f, 0, 0))));
    move(pixel(vec3(1.0f, 0, 0)), Qt::NoButton); // the button went up unseen
    const vec3 stopped = w->getPosition();
    move(pixel(vec3(2.0f, 0, 0)), Qt::LeftButton);
    expectNear(w->getPosition(), stopped, 1e-6f);
    EXPECT_EQ(translate.count(), 0);
    release(pixel(vec3(2.0f, 0, 0)));

    w->setSilenced(true);
    ASSERT_TRUE(press(pixel(vec3(0.5f, 0, 0))));
    move(pixel(vec3(1.5f, 0, 0)), Qt::LeftButton);
    release(pixel(vec3(1.5f, 0, 0)));
    EXPECT_EQ(translate.count(), 0);
    EXPECT_NEAR(w->getPosition().x, 1.0f, 0.05f);

    // The mode flag is kept but does not change the drag.
    w->setMoveParallelToAxis(true);
    EXPECT_FALSE(w->isMovingAlongAxis());
    w->setMoveAlongAxis(true);
    EXPECT_TRUE(w->isMovingAlongAxis());
}

namespace {

// A model of box (0, 0, 0)-(1, 1, 1) and the grip on its far corner.
struct GripScene : ArrowScene {
    AutoPtr<KVX::Graphics::ZVMRenderNode> model = boxModel(0, 1);
    std::unique_ptr<UW::ScaleWidget> grip(bool withTarget = true)
    {
        std::unique_ptr<UW::ScaleWidget> w(new UW::ScaleWidget(router.get(), Zenthor::Graphics::GlowWidgets));
        w->init();
        if (withTarget)
            w->setTargetObject(model.get());
        sync();
        return w;
    }
    float scaleOfModel() { return model->WorldMatrix()->Matrix().TransformVector(vec3(1, 0, 0)).x; }
};

} // namespace

TEST_F(GripScene, GripSitsOnTheFarCornerFacingAwayFromTheBox)
{
    std::unique_ptr<UW::ScaleWidget> w = grip();
    expectNear(w->getPosition(), vec3(1, 1, 1), 1e-5f);
    expectNear(w->getBoxMinimum(), vec3(0, 0, 0), 1e-5f);
    const float k = 1 / std::sqrt(3.0f);
    expectNear(w->getDirection(), vec3(k, k, k), 1e-5f);
    // "rgba(255, 138, 138, 100%)" at rest, "rgba(255, 161, 161, 100%)" when hovered.
    expectNear(w->getInactiveColor(), vec4(1, 138 / 255.f, 138 / 255.f, 1), 1e-3f);
    expectNear(w->getHighlightColor(), vec4(1, 161 / 255.f, 161 / 255.f, 1), 1e-3f);
    expectNear(w->getColor(), w->getInactiveColor(), 1e-5f);
}

TEST_F(GripScene, DragScalesFromThePressMatrixNotCumulatively)
{
    std::unique_ptr<UW::ScaleWidget> w = grip();
    QSignalSpy scaled(w.get(), SIGNAL(widgetScale()));
    QSignalSpy transform(w.get(), SIGNAL(widgetTransform(const KVX::Objects::ADevMatrix&)));
    ASSERT_TRUE(press(pixel(vec3(1, 1, 1))));
    ASSERT_EQ(router->getActiveWidget(), w.get());

    struct Row {
        vec3 cursor;
        float factor;
    };
    const Row rows[] = {
        {{2, 2, 2}, 2.0f},
        {{0.5f, 0.5f, 0.5f}, 0.5f},
        {{-1, -1, -1}, 1.0f},     // past the minimum: a distance ratio, never a mirror
        {{1.5f, 1.5f, 1.5f}, 1.5f},
        {{0, 0, 0}, UW::ScaleWidget::kMinimumFactor}, // onto the corner: held at the lower bound
    };
    int moves = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.factor);
        EXPECT_TRUE(move(pixel(row.cursor), Qt::LeftButton));
        ++moves;
        EXPECT_EQ(scaled.count(), moves);
        EXPECT_NEAR(scaleOfModel(), row.factor, 0.03f * std::max(1.0f, row.factor));
        // The grip follows the new far corner.
        const Zenthor::Objects::Box<double> box = model->BoundingBox();
        expectNear(w->getPosition(), box.maximum().toFloat(), 1e-4f);
        expectNear(w->getBoxMinimum(), box.minimum().toFloat(), 1e-4f);
    }
    EXPECT_EQ(transform.count(), 0); // the grip moves itself

    // From the lower bound the model can be brought back.
    EXPECT_TRUE(move(pixel(vec3(1, 1, 1)), Qt::LeftButton));
    EXPECT_NEAR(scaleOfModel(), 1.0f, 0.03f);
    EXPECT_TRUE(release(pixel(vec3(1, 1, 1))));
    EXPECT_EQ(scaled.count(), moves + 1);
}

TEST_F(GripScene, WithoutTargetThePressIsRefused)
{
    std::unique_ptr<UW::ScaleWidget> w = grip(false);
    w->setPosition(vec3(1, 1, 1));
    sync();
    QSignalSpy scaled(w.get(), SIGNAL(widgetScale()));
    QSignalSpy select(w.get(), SIGNAL(widgetSelect(const QMouseEvent&)));
    EXPECT_FALSE(press(pixel(vec3(1, 1, 1))));
    EXPECT_EQ(router->getActiveWidget(), nullptr);
    EXPECT_EQ(select.count(), 0);
    w->ScaleObject(2); // no target: nothing
    w->UpdateWidget();
    EXPECT_EQ(scaled.count(), 0);
    expectNear(w->getPosition(), vec3(1, 1, 1), 1e-6f);

    // A target cleared later refuses again.
    w->setTargetObject(model.get());
    w->setTargetObject(nullptr);
    EXPECT_FALSE(press(pixel(vec3(1, 1, 1))));
}

TEST_F(GripScene, GripFollowsTheMovedModel)
{
    std::unique_ptr<UW::ScaleWidget> w = grip();
    model->TranslateBy(vec3(2, 0, 0));
    w->UpdateWidget();
    expectNear(w->getPosition(), vec3(3, 1, 1), 1e-5f);
    expectNear(w->getBoxMinimum(), vec3(2, 0, 0), 1e-5f);
}
