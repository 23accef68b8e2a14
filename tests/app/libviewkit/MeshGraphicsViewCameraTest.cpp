// The canvas camera: up direction, scene/screen mapping, camera records for pictures and
// queued transitions.
#include "MeshGraphicsViewFixture.h"

#include "graphics/system/CameraController.h"
#include "objects/CameraInfo.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <cmath>

using namespace CanvasTest;
using VK::MeshGraphicsView;

namespace {

G::CameraController* cameraOf(MeshGraphicsView& view)
{
    return dynamic_cast<G::CameraController*>(view.GetViewport()->cameraController());
}

void look(G::CameraController& camera, const Dravik::Vector3& eye, const Dravik::Vector3& target, double halfFov = 22.5)
{
    Dravik::CameraParameters c;
    c.eye = eye;
    c.target = target;
    c.up = Dravik::Vector3(0, 0, 1);
    c.fovBottom = c.fovTop = halfFov;
    ASSERT_TRUE(camera.ApplyCameraParameters(c));
}

QMatrix4x4 toQt(const Zenthor::Objects::Matrix4<float>& m)
{
    const float* e = &m.M11;
    QMatrix4x4 q;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            q(r, c) = e[4 * r + c];
    return q;
}

double distance(const Zenthor::Objects::Vector3<float>& a, const Dravik::Vector3& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

} // namespace

TEST_F(CanvasFixture, AZeroUpOrFrontFallsBackToZUpAndMinusYFront)
{
    struct Case {
        Zenthor::Objects::Vector3<double> up, front, wantUp, wantFront;
    };
    typedef Zenthor::Objects::Vector3<double> V;
    const Case cases[] = {
        {V(0, 0, 0), V(1, 0, 0), V(0, 0, 1), V(0, -1, 0)},
        {V(0, 1, 0), V(0, 0, 0), V(0, 0, 1), V(0, -1, 0)},
        {V(0, 1, 0), V(0, 0, 1), V(0, 1, 0), V(0, 0, 1)},
    };
    G::ICameraController* camera = view->GetViewport()->cameraController();
    for (const Case& c : cases) {
        view->SetUpDirection(c.up, c.front);
        const V up = camera->sceneUp(), front = camera->sceneFront();
        EXPECT_NEAR(up.x, c.wantUp.x, 1e-6);
        EXPECT_NEAR(up.y, c.wantUp.y, 1e-6);
        EXPECT_NEAR(up.z, c.wantUp.z, 1e-6);
        EXPECT_NEAR(front.x, c.wantFront.x, 1e-6);
        EXPECT_NEAR(front.y, c.wantFront.y, 1e-6);
        EXPECT_NEAR(front.z, c.wantFront.z, 1e-6);
    }
}

TEST_F(CanvasFixture, ScreenLengthsMapToSceneLengthsAtAPoint)
{
    view->resize(400, 400);
    view->ResizeViewport();
    G::CameraController* camera = cameraOf(*view);
    ASSERT_NE(camera, nullptr);
    camera->updateAspectRatio(400, 400);
    // 200 pixels span the half height d tan(22.5 degrees) at distance d: 5 pixels a unit.
    const double d = 200.0 / (5.0 * std::tan(22.5 * M_PI / 180.0));
    look(*camera, Dravik::Vector3(0, -d, 0), Dravik::Vector3(0, 0, 0));
    EXPECT_NEAR(view->MapToScene(10, QVector3D(0, 0, 0)), 2.0, 0.01);
    EXPECT_NEAR(view->MapToScene(25, QVector3D(0, 0, 0)), 5.0, 0.03);
    EXPECT_EQ(view->MapFromScene(QVector3D(0, 0, 0)), QPoint(200, 200)) << "the target is at the centre";
    const QPointF right = view->MapFromSceneF(QVector3D(1, 0, 0));
    EXPECT_NEAR(std::fabs(right.x() - 200), 5.0, 0.05);
    EXPECT_NEAR(right.y(), 200, 0.05);
}

TEST_F(CanvasFixture, CameraRecordForAPicture)
{
    G::CameraController* camera = cameraOf(*view);
    look(*camera, Dravik::Vector3(3, -20, 5), Dravik::Vector3(3, 0, 5));
    Zenthor::Objects::CameraInfo info;
    info.nearClip = 7.5f; // kept
    ASSERT_TRUE(view->ToCameraInfo(QSize(320, 240), info));
    EXPECT_EQ(info.aspectRatio, 1.3333334f);
    EXPECT_EQ(info.imageWidth, 320.0f);
    EXPECT_EQ(info.imageHeight, 240.0f);
    EXPECT_NEAR(info.position.x, 3, 1e-4);
    EXPECT_NEAR(info.position.y, -20, 1e-4);
    EXPECT_NEAR(info.position.z, 5, 1e-4);
    EXPECT_FLOAT_EQ(info.fovy, camera->fovy());
    EXPECT_TRUE(info.perspective);
    EXPECT_EQ(info.nearClip, 7.5f);

    MeshGraphicsView bare(nullptr);
    EXPECT_FALSE(bare.ToCameraInfo(QSize(320, 240), info));
}

TEST_F(CanvasFixture, TransitionsWithoutAMeshDoNothing)
{
    G::CameraController* camera = cameraOf(*view);
    look(*camera, Dravik::Vector3(0, -20, 0), Dravik::Vector3(0, 0, 0));
    const auto before = camera->position();
    int completed = 0;
    QObject receiver;
    QObject::connect(view.get(), &MeshGraphicsView::ViewTransitionCompleted, &receiver, [&] { ++completed; });
    const MeshGraphicsView::TransitionParameters target(QMatrix4x4(), 5, 0.8);
    view->TransitView(target, true, 0.65);
    view->TransitView(target, false, 0.65);
    view->TransitView(QList<MeshGraphicsView::TransitionParameters>{target});
    uiframe_test::WaitFor(
        [&] {
            view->Render();
            return false;
        },
        800);
    EXPECT_EQ(completed, 0);
    EXPECT_LT(distance(camera->position(), Dravik::Vector3(before.x, before.y, before.z)), 1e-4);
}

// Queued targets fly one after the other once the zoom has ended, and the end is reported once,
// when the camera stands at the last target. The load's own zoom to fit still runs when the
// first request comes (nothing has drawn a frame since), so it is cut short by the new zoom.
TEST_F(CanvasFixture, AZoomFirstTransitionFliesAfterTheZoomThenReportsOnce)
{
    loadModel();
    G::CameraController* camera = cameraOf(*view);
    ASSERT_TRUE(camera->isMoving()) << "the load zooms to fit";
    const Dravik::Vector3 a(4, -40, 4), b(44, 4, 4), c(4, 44, 4), centre(4, 4, 4);
    auto targetAt = [&](const Dravik::Vector3& eye, double distanceToTarget) {
        look(*camera, eye, centre);
        return MeshGraphicsView::TransitionParameters(toQt(camera->viewMatrix()), distanceToTarget, camera->fovy());
    };
    const MeshGraphicsView::TransitionParameters first = targetAt(a, 44), second = targetAt(b, 40),
                                                 third = targetAt(c, 40);
    ASSERT_TRUE(camera->isMoving());

    int completed = 0, elsewhere = 0;
    QObject receiver;
    // Receivers connect directly (commands do): the report comes on the view's own thread.
    QObject::connect(
        view.get(), &MeshGraphicsView::ViewTransitionCompleted, &receiver,
        [&] {
            ++completed;
            elsewhere += QThread::currentThread() != view->thread() ? 1 : 0;
        },
        Qt::DirectConnection);
    // Frames until the camera rests and every queued report has been delivered.
    auto untilAtRest = [&] {
        return uiframe_test::WaitFor(
            [&] {
                view->Render();
                QCoreApplication::sendPostedEvents();
                return !camera->isMoving();
            },
            20000);
    };

    view->TransitView(first, true, 0.65);
    view->TransitView(second, true, 0.65);
    view->Render();
    EXPECT_GT(distance(camera->position(), a), 1.0) << "the targets wait while the zoom runs";
    double nearestA = 1e30;
    ASSERT_TRUE(uiframe_test::WaitFor(
        [&] {
            view->Render();
            nearestA = std::min(nearestA, distance(camera->position(), a));
            return completed > 0;
        },
        20000));
    EXPECT_LT(distance(camera->position(), b), 0.5) << "reported at the last target";
    EXPECT_LT(nearestA, 0.5) << "the first target was flown to on the way";
    ASSERT_TRUE(untilAtRest());
    EXPECT_EQ(completed, 1) << "only the last flight's end reports";

    // Without the zoom the flight starts at once and reports at its end.
    view->TransitView(third, false, 0.65);
    EXPECT_TRUE(camera->isMoving());
    ASSERT_TRUE(uiframe_test::WaitFor(
        [&] {
            view->Render();
            return completed > 1;
        },
        20000));
    EXPECT_LT(distance(camera->position(), c), 0.5);
    ASSERT_TRUE(untilAtRest());
    EXPECT_EQ(completed, 2);
    EXPECT_EQ(elsewhere, 0);
}

