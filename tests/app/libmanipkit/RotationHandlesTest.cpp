// The rotation handles driven through the router over a real scene: a ring swept half a turn
// in steps, the ratchet's step table, snap-back, the double click, no NaN on a half turn in
// one event, the plane ring's drag axis, and the trackball's sphere mapping and model turn.
#include "ModelFixture.h" // graphics headers before the Qt ones
#include "ManipFixture.h"

#include "app/libmanipkit/AxisRotateWidget.h"
#include "app/libmanipkit/PlaneRotateWidget.h"
#include "app/libmanipkit/SphereRotateWidget.h"

#include <QSignalSpy>

using namespace ManipTest;

namespace {

const float kRotationPi = 3.14159265f;
const float kDegree = kRotationPi / 180.0f;

vec3 onCircle(float radius, float degrees) { return vec3(radius * std::cos(degrees * kDegree), radius * std::sin(degrees * kDegree), 0); }

bool finiteMatrix(const ADevMatrix& m)
{
    for (float v : m.m)
        if (!std::isfinite(v))
            return false;
    return true;
}

// The signed angle of each widgetRotate about the reference axis.
std::vector<float> signedAngles(const QSignalSpy& spy, const vec3& reference)
{
    std::vector<float> out;
    for (const QList<QVariant>& args : spy) {
        const float radians = args.at(0).toFloat();
        const auto line = args.at(1).value<KVX::Objects::XLine<float>>();
        const KVX::vec3<float> d = line.direction();
        const float along = d.x * reference.x + d.y * reference.y + d.z * reference.z;
        EXPECT_NEAR(std::fabs(along), 1.0f, 1e-4) << "the turn is about the reference axis";
        EXPECT_GE(radians, 0.0f);
        out.push_back(along > 0 ? radians : -radians);
    }
    return out;
}

float sum(const std::vector<float>& v)
{
    float s = 0;
    for (float x : v)
        s += x;
    return s;
}

// The angle of the widget's x axis as turned about z, read from the ring's world matrix.
float ringTurnDegrees(UW::IWidget3D& w, const vec3& axisAtRest)
{
    const ADevMatrix m = w.getGraphicsNodes().front()->getWorldMatrix()->Matrix();
    const vec3 x = m.TransformVector(axisAtRest);
    return std::atan2(x.y, x.x) / kDegree;
}

struct RingScene : ManipScene {
    std::unique_ptr<UW::AxisRotateWidget> ring(float scale = 3.0f, const vec3& ratchet = vec3(1, 0, 0))
    {
        std::unique_ptr<UW::AxisRotateWidget> w(new UW::AxisRotateWidget(router.get(), Zenthor::Graphics::GlowWidgets));
        w->init();
        w->setInactiveColor(vec4(0.2f, 0.4f, 0.6f, 1));
        w->setHighlightColor(vec4(0.9f, 0.9f, 0.2f, 1));
        w->resetColor();
        w->setRatchetDirection(ratchet);
        w->setScale(scale);
        sync();
        return w;
    }
    // Pixels on the ring of radius r at the angle (degrees) about the origin.
    QPointF at(float r, float degrees) { return pixel(onCircle(r, degrees)); }
};

} // namespace

TEST_F(RingScene, RingDragOfHalfATurnAddsUpToPiAndLabelsIt)
{
    std::unique_ptr<UW::AxisRotateWidget> w = ring();
    QSignalSpy rotate(w.get(), SIGNAL(widgetRotate(float, const KVX::Objects::XLine<float>&)));
    QSignalSpy transform(w.get(), SIGNAL(widgetTransform(const KVX::Objects::ADevMatrix&)));

    ASSERT_TRUE(press(at(3, 0)));
    ASSERT_EQ(router->getActiveWidget(), w.get());
    ASSERT_NE(w->getAngleLabel(), nullptr);
    EXPECT_EQ(w->getAngleText(), L"0.0");
    for (float deg = 30; deg <= 180; deg += 30)
        EXPECT_TRUE(move(at(3, deg), Qt::LeftButton));

    const std::vector<float> steps = signedAngles(rotate, vec3(0, 0, 1));
    ASSERT_EQ(steps.size(), 6u);
    for (float s : steps)
        EXPECT_NEAR(s, 30 * kDegree, 1.0f * kDegree);
    EXPECT_NEAR(sum(steps), kRotationPi, 0.01f);
    EXPECT_EQ(transform.count(), 6);
    EXPECT_NEAR(w->getAccumulatedAngle(), kRotationPi, 0.01f);
    const std::wstring label = w->getAngleText();
    EXPECT_NEAR(std::stof(label), 180.0f, 0.6f);
    EXPECT_EQ(label.find(L'.'), label.size() - 2) << "one decimal";

    // The ring turned with the drag, its axis and centre stayed.
    EXPECT_NEAR(std::fabs(ringTurnDegrees(*w, vec3(1, 0, 0))), 180.0f, 0.6f);
    expectNear(w->getDirection(), vec3(0, 0, 1), 1e-4f);
    expectNear(w->getPosition(), vec3(0, 0, 0), 1e-4f);

    // Sweeping back turns the other way.
    rotate.clear();
    EXPECT_TRUE(move(at(3, 150), Qt::LeftButton));
    ASSERT_EQ(rotate.count(), 1);
    EXPECT_NEAR(signedAngles(rotate, vec3(0, 0, 1))[0], -30 * kDegree, 1.0f * kDegree);

    // The release returns the identity; the label goes.
    transform.clear();
    EXPECT_TRUE(release(at(3, 150)));
    EXPECT_EQ(transform.count(), 0);
    EXPECT_EQ(w->getAngleLabel(), nullptr);
    EXPECT_EQ(router->getActiveWidget(), nullptr);
}

TEST_F(RingScene, AccumulatedAngleRestartsAfterAFullTurn)
{
    std::unique_ptr<UW::AxisRotateWidget> w = ring();
    ASSERT_TRUE(press(at(3, 0)));
    for (float deg = 30; deg <= 390; deg += 30)
        move(at(3, deg), Qt::LeftButton);
    // Past +360 the count starts again near 0, and the label with it.
    EXPECT_NEAR(w->getAccumulatedAngle(), 30 * kDegree, 0.02f);
    EXPECT_NEAR(std::stof(w->getAngleText()), 30.0f, 1.0f);
    // The other way round it goes below zero without wrapping.
    for (float deg = 360; deg >= 270; deg -= 30)
        move(at(3, deg), Qt::LeftButton);
    EXPECT_NEAR(w->getAccumulatedAngle(), -90 * kDegree, 0.03f);
    release(at(3, 270));
}

TEST_F(RingScene, RatchetTurnsInWholeStepsAndKeepsTheRemainder)
{
    std::unique_ptr<UW::AxisRotateWidget> w = ring();
    QSignalSpy rotate(w.get(), SIGNAL(widgetRotate(float, const KVX::Objects::XLine<float>&)));
    ASSERT_TRUE(press(at(3.45f, 0))); // the marker sits at 1.15 ring radii
    ASSERT_NE(w->getGhostMarker(), nullptr);
    EXPECT_EQ(w->getAngleText(), L"0");

    struct Row {
        float cursor;   // degrees about the axis
        float expected; // degrees of the returned turn, 0 for none
    };
    const Row rows[] = {
        {2.5f, 0},   // short of a step
        {7.5f, 5},   // one step; 2.5 kept
        {19, 10},    // 14 past the last step: two steps, 4 kept
        {70, 0},     // a jump of 45 or more is ignored
        {17.5f, 0},  // 2.5 past
        {22.5f, 5},  // 7.5 past: one step
        {7.5f, -10}, // back 12.5: two steps the other way
    };
    float total = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.cursor);
        rotate.clear();
        const float before = ringTurnDegrees(*w, vec3(1, 0, 0));
        EXPECT_TRUE(move(at(3.45f, row.cursor), Qt::LeftButton));
        const float turned = ringTurnDegrees(*w, vec3(1, 0, 0)) - before;
        EXPECT_NEAR(turned, row.expected, 0.01f);
        if (row.expected == 0) {
            EXPECT_EQ(rotate.count(), 0);
        } else {
            ASSERT_EQ(rotate.count(), 1);
            EXPECT_NEAR(signedAngles(rotate, vec3(0, 0, 1))[0], row.expected * kDegree, 1e-5f);
        }
        total += row.expected;
        EXPECT_NEAR(w->getAccumulatedAngle(), total * kDegree, 1e-5f);
    }
    EXPECT_EQ(w->getAngleText(), L"10");
    EXPECT_TRUE(release(at(3.45f, 7.5f)));
    EXPECT_EQ(w->getGhostMarker(), nullptr);
}

TEST_F(RingScene, RatchetStepRulesAndRefusedSteps)
{
    std::unique_ptr<UW::AxisRotateWidget> w = ring();
    for (double refused : {0.0, -5.0, std::nan("")}) {
        w->setAngleStep(refused);
        EXPECT_EQ(w->getAngleStep(), 5.0);
    }
    // Above 45 degrees no step can pass.
    w->setAngleStep(50);
    QSignalSpy rotate(w.get(), SIGNAL(widgetRotate(float, const KVX::Objects::XLine<float>&)));
    ASSERT_TRUE(press(at(3.45f, 0)));
    for (float deg : {20.f, 40.f, 44.f})
        move(at(3.45f, deg), Qt::LeftButton);
    EXPECT_EQ(rotate.count(), 0);
    EXPECT_NEAR(ringTurnDegrees(*w, vec3(1, 0, 0)), 0.0f, 1e-4f);
    release(at(3.45f, 44));
}

TEST_F(RingScene, RatchetSnapsBackOnlyWhenAsked)
{
    for (bool snapback : {true, false}) {
        SCOPED_TRACE(snapback);
        std::unique_ptr<UW::AxisRotateWidget> w = ring();
        w->setRatchetSnapback(snapback);
        const vec3 rest = w->getRatchetMarker()->getPosition();
        ASSERT_TRUE(press(at(3.45f, 0)));
        move(at(3.45f, 12), Qt::LeftButton);
        move(at(3.45f, 23), Qt::LeftButton); // 20 degrees in steps
        const vec3 turned = w->getRatchetMarker()->getPosition();
        EXPECT_NEAR(std::atan2(turned.y, turned.x) / kDegree, 20.0f, 0.01f);
        release(at(3.45f, 23));
        EXPECT_EQ(w->getGhostMarker(), nullptr);
        if (snapback)
            expectNear(w->getRatchetMarker()->getPosition(), rest, 1e-4f);
        else
            expectNear(w->getRatchetMarker()->getPosition(), turned, 1e-4f);
        // The ring keeps its turn either way.
        EXPECT_NEAR(ringTurnDegrees(*w, vec3(1, 0, 0)), 20.0f, 0.01f);
    }
}

TEST_F(RingScene, DoubleClickOnTheHeldRatchetTurnsAQuarter)
{
    std::unique_ptr<UW::AxisRotateWidget> w = ring();
    QSignalSpy rotate(w.get(), SIGNAL(widgetRotate(float, const KVX::Objects::XLine<float>&)));
    // Without a press held nothing turns.
    EXPECT_TRUE(doubleClick(at(3.45f, 0)));
    EXPECT_EQ(rotate.count(), 0);

    ASSERT_TRUE(press(at(3.45f, 0)));
    EXPECT_TRUE(doubleClick(at(3.45f, 0)));
    ASSERT_EQ(rotate.count(), 1);
    EXPECT_FLOAT_EQ(rotate.at(0).at(0).toFloat(), 1.5707964f);
    EXPECT_NEAR(ringTurnDegrees(*w, vec3(1, 0, 0)), 90.0f, 1e-3f);

    // On the ring itself the double click does nothing.
    rotate.clear();
    EXPECT_TRUE(doubleClick(at(3, 120)));
    EXPECT_EQ(rotate.count(), 0);
    release(at(3, 120));
}

TEST_F(RingScene, HalfTurnInOneEventStaysFinite)
{
    std::unique_ptr<UW::AxisRotateWidget> w = ring();
    QSignalSpy rotate(w.get(), SIGNAL(widgetRotate(float, const KVX::Objects::XLine<float>&)));
    ASSERT_TRUE(press(at(3, 0)));
    EXPECT_TRUE(move(at(3, 180), Qt::LeftButton));
    ASSERT_EQ(rotate.count(), 1);
    EXPECT_TRUE(std::isfinite(rotate.at(0).at(0).toFloat()));
    EXPECT_NEAR(rotate.at(0).at(0).toFloat(), kRotationPi, 0.02f);
    const ADevMatrix m = w->getGraphicsNodes().front()->getWorldMatrix()->Matrix();
    EXPECT_TRUE(finiteMatrix(m));
    EXPECT_TRUE(std::isfinite(w->getAccumulatedAngle()));
    release(at(3, 180));
}

TEST_F(RingScene, MovesWithoutTheButtonAndSilencedRings)
{
    std::unique_ptr<UW::AxisRotateWidget> w = ring();
    QSignalSpy rotate(w.get(), SIGNAL(widgetRotate(float, const KVX::Objects::XLine<float>&)));
    QSignalSpy transform(w.get(), SIGNAL(widgetTransform(const KVX::Objects::ADevMatrix&)));

    // A move without the left button ends the drag: later moves turn nothing.
    ASSERT_TRUE(press(at(3, 0)));
    move(at(3, 30), Qt::NoButton);
    EXPECT_EQ(w->getAngleLabel(), nullptr);
    move(at(3, 60), Qt::LeftButton);
    EXPECT_EQ(rotate.count(), 0);
    release(at(3, 60));

    // Silenced: turned all the same, but nothing is announced.
    w->setSilenced(true);
    const float before = ringTurnDegrees(*w, vec3(1, 0, 0));
    ASSERT_TRUE(press(at(3, 0)));
    move(at(3, 40), Qt::LeftButton);
    release(at(3, 40));
    EXPECT_EQ(rotate.count(), 0);
    EXPECT_EQ(transform.count(), 0);
    EXPECT_NEAR(ringTurnDegrees(*w, vec3(1, 0, 0)) - before, 40.0f, 1.0f);
}

TEST_F(RingScene, RingHoverHighlightsTheRingOnly)
{
    std::unique_ptr<UW::AxisRotateWidget> w = ring();
    move(at(3, 90));
    ASSERT_EQ(router->getHoverWidget(), w.get());
    expectNear(w->getRing()->getColor(), vec4(0.9f, 0.9f, 0.2f, 1), 1e-4f);
    expectNear(w->getRatchetMarker()->getColor(), vec4(0.2f, 0.4f, 0.6f, 1), 1e-4f);
    // A ring press fades the marker.
    ASSERT_TRUE(press(at(3, 90)));
    EXPECT_NEAR(w->getRatchetMarker()->getColor().w, 0.2f, 1e-4f);
    release(at(3, 90));
}

// The plane ring seen at 45 degrees: hovering at (r, 0, 0) chooses the XZ plane as the drag plane.
struct PlaneRingScene : RingScene {
    void SetUp() override
    {
        RingScene::SetUp();
        look(vec3(0, -7, 7), vec3(0, 0, 0), vec3(0, 0, 1));
    }
    std::unique_ptr<UW::PlaneRotateWidget> planeRing()
    {
        std::unique_ptr<UW::PlaneRotateWidget> w(new UW::PlaneRotateWidget(router.get(), Zenthor::Graphics::GlowWidgets));
        w->init();
        w->setInactiveColor(vec4(0.2f, 0.4f, 0.6f, 1));
        w->setHighlightColor(vec4(0.9f, 0.9f, 0.2f, 1));
        w->setIndicatorColor(vec4(1, 0.5f, 0, 1));
        w->resetColor();
        w->setScale(3);
        sync();
        return w;
    }
    QPointF inXZ(float r, float degrees) { return pixel(vec3(r * std::cos(degrees * kDegree), 0, r * std::sin(degrees * kDegree))); }
};

TEST_F(PlaneRingScene, DragTurnsInThePlaneChosenAtThePress)
{
    std::unique_ptr<UW::PlaneRotateWidget> w = planeRing();
    QSignalSpy rotate(w.get(), SIGNAL(widgetRotate(float, const KVX::Objects::XLine<float>&)));

    move(inXZ(3, 0));
    ASSERT_EQ(router->getHoverWidget(), w.get());
    ASSERT_NE(w->getIndicator(), nullptr);
    const vec3 n = w->getIndicator()->getZDirection();
    EXPECT_NEAR(std::fabs(n.y) / std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z), 1.0f, 1e-3f);
    expectNear(w->getIndicator()->getColor(), vec4(1, 0.5f, 0, 1), 1e-4f);

    ASSERT_TRUE(press(inXZ(3, 0)));
    ASSERT_NE(w->getArrowMarker(), nullptr);
    ASSERT_NE(w->getAxisLines(), nullptr);
    EXPECT_EQ(w->getAngleText(), L"0.0");
    for (float deg = 15; deg <= 90; deg += 15)
        EXPECT_TRUE(move(inXZ(3, deg), Qt::LeftButton));

    const std::vector<float> steps = signedAngles(rotate, vec3(0, -1, 0));
    ASSERT_EQ(steps.size(), 6u);
    EXPECT_NEAR(sum(steps), kRotationPi / 2, 0.02f);
    EXPECT_NEAR(std::stof(w->getAngleText()), 90.0f, 1.0f);
    // The ring's axis turned from +z over to -x; the arrow marker sits at the dragged point.
    expectNear(w->getDirection(), vec3(-1, 0, 0), 0.02f);
    expectNear(w->getArrowMarker()->getPosition(), vec3(0, 0, 3), 0.1f);

    release(inXZ(3, 90));
    EXPECT_EQ(w->getIndicator(), nullptr);
    EXPECT_EQ(w->getArrowMarker(), nullptr);
    EXPECT_EQ(w->getAxisLines(), nullptr);
    EXPECT_EQ(w->getAngleLabel(), nullptr);
}

TEST_F(PlaneRingScene, VectorToRingOfARayAlongThePlane)
{
    std::unique_ptr<UW::PlaneRotateWidget> w = planeRing();
    // The view direction (0, 1, -1) lies in the plane with normal (1, 0, 0) through the centre:
    // the division is skipped and the answer is still a unit vector.
    QMouseEvent q = event(QEvent::MouseMove, pixel(vec3(0, 0, 0)), Qt::NoButton, Qt::NoButton);
    UW::Widget3DMouseEvent e(&q);
    const vec3 v = w->getVectorToRing(e, vec3(1, 0, 0));
    EXPECT_NEAR(v.x * v.x + v.y * v.y + v.z * v.z, 1.0f, 1e-4f);
}

// The trackball: a model box about (3, 3, 3) and the sphere at the origin.
struct TrackballScene : RingScene {
    std::unique_ptr<UW::SphereRotateWidget> ball()
    {
        std::unique_ptr<UW::SphereRotateWidget> w(new UW::SphereRotateWidget(router.get(), Zenthor::Graphics::GlowWidgets));
        w->init();
        sync();
        return w;
    }
    UW::Widget3DMouseEvent at(QEvent::Type type, int x, int y, Qt::MouseButtons buttons)
    {
        QMouseEvent q = event(type, QPointF(x, y), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons);
        return UW::Widget3DMouseEvent(&q);
    }
};

TEST_F(TrackballScene, MapToSphereWrapsAroundFromThePressPoint)
{
    std::unique_ptr<UW::SphereRotateWidget> w = ball();
    expectNear(w->MapToSphere(250, 200), vec3(0, 0, 0), 0); // no press yet
    ASSERT_TRUE(w->mouseDown(at(QEvent::MouseButtonPress, 200, 200, Qt::LeftButton)));

    struct Row {
        int x, y;
        vec3 expected;
    };
    const Row rows[] = {
        {200, 200, {0, 0, 1}},                // the press point
        {400, 200, {1, 0, 0}},                // half a width right: the rim
        {600, 200, {0, 0, -1}},               // a whole width: the back pole
        {1000, 200, {0, 0, 1}},               // two widths: the front again
        {200, 300, {0, 0.5f, 0.8660254f}},    // a quarter height down
        {100, 200, {-0.5f, 0, 0.8660254f}},   // a quarter width left
        {300, 300, {0.5f, 0.5f, 0.70710678f}}, // a quarter each way
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.x) + "," + std::to_string(row.y));
        const vec3 v = w->MapToSphere(row.x, row.y);
        expectNear(v, row.expected, 1e-4f);
        EXPECT_NEAR(v.x * v.x + v.y * v.y + v.z * v.z, 1.0f, 1e-5f);
    }
    // The rim, where rounding can push the radicand below zero, gives numbers.
    for (int x = 395; x <= 405; ++x) {
        const vec3 v = w->MapToSphere(x, 201);
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) << x;
    }
}

TEST_F(TrackballScene, DragTurnsTheModelAboutItsCentreAndTheSphereWithIt)
{
    AutoPtr<KVX::Graphics::ZVMRenderNode> model = boxModel(2, 4);
    std::unique_ptr<UW::SphereRotateWidget> w = ball();
    w->setTargetObject(model.get(), Zenthor::Graphics::Models);
    QSignalSpy transform(w.get(), SIGNAL(widgetTransform(const KVX::Objects::ADevMatrix&)));
    const ADevMatrix sphereBefore = w->getGraphicsNodes().front()->getWorldMatrix()->Matrix();

    ASSERT_TRUE(press(QPointF(200, 200)));
    ASSERT_EQ(router->getActiveWidget(), w.get());
    // A quarter width right: from (0, 0, 1) to (sin 30, 0, cos 30) of the ball.
    EXPECT_TRUE(move(QPointF(300, 200), Qt::LeftButton));
    ASSERT_EQ(transform.count(), 1);

    expectNear(model->GetCenter(), vec3(3, 3, 3), 1e-3f);
    const ADevMatrix turned = model->WorldMatrix()->Matrix();
    expectNear(turned.TransformVector(vec3(0, 1, 0)), vec3(0, 1, 0), 1e-4f); // about the view's vertical
    const vec3 x = turned.TransformVector(vec3(1, 0, 0));
    EXPECT_NEAR(std::acos(x.x) / kDegree, 30.0f, 0.1f);
    // The sphere turned by the same rotation about its own place.
    const ADevMatrix sphereAfter = w->getGraphicsNodes().front()->getWorldMatrix()->Matrix();
    for (const vec3& u : {vec3(1, 0, 0), vec3(0, 1, 0), vec3(0, 0, 1)})
        expectNear(sphereAfter.TransformVector(u), turned.TransformVector(sphereBefore.TransformVector(u)), 1e-3f);
    expectNear(w->getPosition(), vec3(0, 0, 0), 1e-4f);

    // The same pixel again, and the release, turn nothing more.
    EXPECT_TRUE(move(QPointF(300, 200), Qt::LeftButton));
    EXPECT_TRUE(release(QPointF(300, 200)));
    EXPECT_EQ(transform.count(), 1);
}

TEST_F(TrackballScene, WithoutTargetOnlyTheSphereTurns)
{
    std::unique_ptr<UW::SphereRotateWidget> w = ball();
    w->TransformObject(ADevMatrix::Rotation(1, 0.5f)); // no target: nothing to do, no crash
    ASSERT_TRUE(w->mouseDown(at(QEvent::MouseButtonPress, 200, 200, Qt::LeftButton)));
    const ADevMatrix m = w->mouseMove(at(QEvent::MouseMove, 200, 300, Qt::LeftButton));
    EXPECT_FALSE(m.IsIdentity());
    EXPECT_TRUE(finiteMatrix(m));
    // A pure rotation: the origin stays.
    expectNear(m.TransformPoint(vec3(0, 0, 0)), vec3(0, 0, 0), 1e-4f);
    // Back to the press point turns nothing (the start vector).
    EXPECT_TRUE(w->mouseMove(at(QEvent::MouseMove, 200, 200, Qt::LeftButton)).IsIdentity());
    EXPECT_TRUE(w->mouseMove(at(QEvent::MouseMove, 200, 250, Qt::NoButton)).IsIdentity());
    EXPECT_TRUE(w->mouseUp(at(QEvent::MouseButtonRelease, 200, 250, Qt::NoButton)).IsIdentity());
    EXPECT_TRUE(w->mouseDoubleClick(at(QEvent::MouseButtonDblClick, 200, 250, Qt::LeftButton)).IsIdentity());
}
