// The slice plane on a real canvas: the disc and the gimbal placed through the model's box,
// re-centred and resized when the gimbal is released, the flip and the keyboard step (the
// world length of seven pixels at the plane, checked against the camera's own projection,
// and 0 where the camera gives no finite pixel size), the preview through the graphics slice
// tool, and the mouse handlers that leave every event to the gimbal.
#include "SelectionToolFixture.h"

#include "app/libmanipkit/CompositeWidgets.h"
#include "graphics/objects/ZvmShapeNodes.h"
#include "graphics/tools/IEditTools.h"

#include "app/libviewkit/slicetool.h"

#include <memory>

using namespace CanvasTest;
namespace UiWidget = Quarvel::Halvestra::Tarnquist::UiWidget;

namespace {

QVector3D q(const KVX::vec3<float>& v) { return QVector3D(v.x, v.y, v.z); }
QVector3D q(const Zenthor::Objects::Vector3<float>& v) { return QVector3D(v.x, v.y, v.z); }

void expectNear(const QVector3D& a, const QVector3D& b, float tolerance, const char* what)
{
    EXPECT_NEAR(a.x(), b.x(), tolerance) << what;
    EXPECT_NEAR(a.y(), b.y(), tolerance) << what;
    EXPECT_NEAR(a.z(), b.z(), tolerance) << what;
}

struct SliceFixture : SurfaceFixture {
    QVector3D boxMin, boxSize;

    void SetUp() override
    {
        SurfaceFixture::SetUp();
        const Zenthor::Objects::Box<double> box = model->BoundingBox();
        boxMin = QVector3D(float(box.minX()), float(box.minY()), float(box.minZ()));
        boxSize = QVector3D(float(box.maxX() - box.minX()), float(box.maxY() - box.minY()),
                            float(box.maxZ() - box.minZ()));
    }
    QVector3D centre() const { return boxMin + boxSize * 0.5f; }
    // The largest of the box's edges projected onto the plane of normal n.
    float planeLength(const QVector3D& n) const
    {
        float longest = 0;
        for (const QVector3D& a : {QVector3D(boxSize.x(), 0, 0), QVector3D(0, boxSize.y(), 0), QVector3D(0, 0, boxSize.z())})
            longest = std::max(longest, (a - n * QVector3D::dotProduct(a, n)).length());
        return longest;
    }
    // The world length that k pixels cover sideways at the depth of p, measured by projecting.
    double pixelsAt(const QVector3D& p, double k)
    {
        const QVector3D side = QVector3D(1, 0, 0) * 0.5f;
        const QPointF a = pixel(p), b = pixel(p + side);
        return k * side.length() / std::hypot(b.x() - a.x(), b.y() - a.y());
    }
};

} // namespace

TEST_F(SliceFixture, ANewPlanePassesThroughTheBoxCentre)
{
    VK::SliceTool tool(*view);
    const Zenthor::Objects::Plane3<float> plane = tool.GetSlicePlane();
    expectNear(q(plane.point()), centre(), 1e-4f, "point");
    expectNear(q(plane.normal()), QVector3D(0, 0, 1), 1e-5f, "normal");
    EXPECT_NEAR(plane.offset(), centre().z(), 1e-4f);

    EXPECT_NEAR(tool.GetPlaneLength(), std::max(boxSize.x(), boxSize.y()), 1e-4f);
    ASSERT_NE(tool.GetGimbal(), nullptr);
    EXPECT_NEAR(tool.GetGimbal()->getScale(), tool.GetPlaneLength() * 0.5f, 1e-4f);
    expectNear(q(tool.GetGimbal()->getPosition()), centre(), 1e-4f, "gimbal");
    Zenthor::Graphics::ZvmCircleNode* disc = tool.GetPreviewSlicePlane();
    EXPECT_FALSE(disc->isPickable());
    EXPECT_NEAR(disc->getColor().w, 0.3f, 0.01f);
    EXPECT_TRUE(disc->isAddedToScene());
    EXPECT_EQ(int(disc->getSceneType()), 1);
    EXPECT_NEAR(disc->getXLength() / disc->getUntransformedXLength(), tool.GetPlaneLength(), 1e-3f);
    EXPECT_EQ(tool.GetToolCursor().shape(), Qt::ArrowCursor);
}

// Released after a drag, the gimbal and the disc move to the box centre's projection onto
// the moved plane and take the size of the box across the plane.
TEST_F(SliceFixture, ReleasingTheGimbalRecentresAndResizes)
{
    struct Case {
        QVector3D position, direction;
    };
    const Case cases[] = {
        {QVector3D(4, 4, 6), QVector3D(0, 0, 1)},
        {QVector3D(2, 0, 0), QVector3D(1, 0, 0)},
        {QVector3D(1, 1, 4), QVector3D(1, 1, 0).normalized()},
    };
    VK::SliceTool tool(*view);
    UiWidget::DirectionalTranslateRotateWidget* gimbal = tool.GetGimbal();
    ASSERT_NE(gimbal, nullptr);
    for (const Case& c : cases) {
        gimbal->setDirection(KVX::vec3<float>(c.direction.x(), c.direction.y(), c.direction.z()));
        gimbal->setPosition(KVX::vec3<float>(c.position.x(), c.position.y(), c.position.z()));
        const QMouseEvent released(QEvent::MouseButtonRelease, QPointF(), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        emit gimbal->widgetDeselect(released);
        const QVector3D n = c.direction.normalized();
        const QVector3D expected = centre() - n * QVector3D::dotProduct(centre() - c.position, n);
        expectNear(q(gimbal->getPosition()), expected, 1e-3f, "gimbal");
        expectNear(q(tool.GetPreviewSlicePlane()->getPosition()), expected, 1e-3f, "disc");
        EXPECT_NEAR(tool.GetPlaneLength(), planeLength(n), 1e-3f);
        EXPECT_NEAR(gimbal->getScale(), planeLength(n) * 0.5f, 1e-3f);
        EXPECT_EQ(view->cursor().shape(), Qt::ArrowCursor);
    }
}

TEST_F(SliceFixture, FlippingTwiceRestoresTheNormal)
{
    VK::SliceTool tool(*view);
    tool.FlipSlicePlaneNormal();
    Zenthor::Objects::Plane3<float> plane = tool.GetSlicePlane();
    expectNear(q(plane.normal()), QVector3D(0, 0, -1), 1e-5f, "flipped");
    EXPECT_NEAR(plane.offset(), -centre().z(), 1e-4f);
    expectNear(q(tool.GetGimbal()->getDirection()).normalized(), QVector3D(0, 0, -1), 1e-5f, "gimbal flipped");
    tool.FlipSlicePlaneNormal();
    plane = tool.GetSlicePlane();
    expectNear(q(plane.normal()), QVector3D(0, 0, 1), 1e-5f, "restored");
    expectNear(q(plane.point()), centre(), 1e-4f, "the point stays");
}

// The keyboard step moves the plane along its normal by the world length of seven pixels at
// its depth, in perspective and orthographic views.
TEST_F(SliceFixture, TranslateStepsSevenPixelsAlongTheNormal)
{
    for (const bool perspective : {true, false}) {
        SCOPED_TRACE(perspective ? "perspective" : "orthographic");
        camera->setPerspectiveProjection(perspective);
        look(QVector3D(4, 4, 20), QVector3D(4, 4, 4));
        VK::SliceTool tool(*view);
        const QVector3D start = q(tool.GetSlicePlane().point());
        const double expected = pixelsAt(start, 7);
        EXPECT_NEAR(tool.GetScale(start, 7), expected, expected * 0.02);
        tool.TranslateSlicePlane(true);
        const QVector3D forward = q(tool.GetSlicePlane().point());
        expectNear(forward - start, QVector3D(0, 0, float(tool.GetScale(start, 7))), 1e-4f, "forward");
        expectNear(q(tool.GetGimbal()->getPosition()), forward, 1e-4f, "the gimbal follows");
        tool.TranslateSlicePlane(false);
        tool.TranslateSlicePlane(false);
        EXPECT_LT(q(tool.GetSlicePlane().point()).z(), start.z()) << "against the normal";
    }
    camera->setPerspectiveProjection(true);
}

// Where the camera gives no finite pixel size the step is 0, never infinite.
TEST_F(SliceFixture, DegenerateCamerasStepByNothing)
{
    struct Case {
        const char* name;
        std::function<void()> prepare;
    };
    const Case cases[] = {
        {"perspective camera at its target", [&] { look(QVector3D(4, 4, 4), QVector3D(4, 4, 4)); }},
        {"orthographic at zero target distance",
         [&] {
             camera->setPerspectiveProjection(false);
             look(QVector3D(4, 4, 4), QVector3D(4, 4, 4));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->GetViewport()->resize(kSize, kSize);
        camera->setPerspectiveProjection(true);
        look(QVector3D(4, 4, 20), QVector3D(4, 4, 4));
        VK::SliceTool tool(*view);
        c.prepare();
        const double perPixel = tool.GetPixelPerUnit();
        EXPECT_TRUE(std::isfinite(perPixel));
        const QVector3D before = q(tool.GetSlicePlane().point());
        tool.TranslateSlicePlane(true);
        const QVector3D after = q(tool.GetSlicePlane().point());
        EXPECT_TRUE(std::isfinite(after.z()));
        EXPECT_EQ(after, before);
    }
    view->GetViewport()->resize(kSize, kSize);
    camera->setPerspectiveProjection(true);
}

// With preview on, every plane change reaches the graphics slice tool at once; with it off
// the tool is left alone.
TEST_F(SliceFixture, PreviewFollowsThePlaneOnlyWhileOn)
{
    VK::SliceTool tool(*view);
    Zenthor::Graphics::ISliceTool* slicer = tool.GetPreviewTool();
    ASSERT_NE(slicer, nullptr);
    UiWidget::DirectionalTranslateRotateWidget* gimbal = tool.GetGimbal();
    const KVX::Objects::XLine<float> axis(KVX::vec3<float>(4, 4, 4), KVX::vec3<float>(1, 0, 0));
    const QVector3D untouched = q(slicer->CutPlane().normal());
    emit gimbal->widgetAxisRotate(0.5f, axis);
    expectNear(q(slicer->CutPlane().normal()), untouched, 0, "preview off");

    tool.BeginPreviewMode();
    EXPECT_TRUE(tool.IsPreviewMode());
    expectNear(q(slicer->CutPlane().normal()), q(tool.GetSlicePlane().normal()), 1e-5f, "applied at the start");
    emit gimbal->widgetAxisRotate(0.3f, axis);
    const Zenthor::Objects::Plane3<float> plane = tool.GetSlicePlane();
    EXPECT_NEAR(plane.normal().z, std::cos(0.8f), 1e-3f) << "both turns about x";
    expectNear(q(slicer->CutPlane().normal()), q(plane.normal()), 1e-5f, "rotation previewed");
    emit gimbal->widgetAxisTranslate(KVX::float3(0, 0, 1));
    EXPECT_NEAR(slicer->CutPlane().offset(), tool.GetSlicePlane().offset(), 1e-4f) << "translation previewed";

    tool.EndPreviewMode();
    EXPECT_FALSE(tool.IsPreviewMode());
    const float offset = slicer->CutPlane().offset();
    emit gimbal->widgetAxisTranslate(KVX::float3(0, 0, 1));
    EXPECT_EQ(slicer->CutPlane().offset(), offset);
}

TEST_F(SliceFixture, TheToolConsumesNoMouseEvent)
{
    VK::SliceTool tool(*view);
    const QPointF at = pixel(QVector3D(4, 4, 4));
    EXPECT_FALSE(tool.OnMousePress(press(at)));
    EXPECT_FALSE(tool.OnMouseMove(move(at, Qt::LeftButton)));
    EXPECT_FALSE(tool.OnMouseRelease(release(at)));
    EXPECT_FALSE(tool.InOperation());
}

// Without a model the plane still gets its disc and gimbal, at the origin with no size.
TEST_F(CanvasFixture, SlicePlaneWithoutAModelSitsAtTheOriginWithNoLength)
{
    VK::SliceTool tool(*view);
    const Zenthor::Objects::Plane3<float> plane = tool.GetSlicePlane();
    expectNear(q(plane.point()), QVector3D(0, 0, 0), 0, "point");
    expectNear(q(plane.normal()), QVector3D(0, 0, 1), 1e-5f, "normal");
    EXPECT_EQ(tool.GetPlaneLength(), 0.0f);
    EXPECT_NE(tool.GetGimbal(), nullptr);
}
