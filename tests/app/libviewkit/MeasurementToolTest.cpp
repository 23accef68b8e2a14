// The measurement tool on a real canvas: markers on the surface, the link, and the reported
// distance in the model's own units, also for a model with a world transform; the reset at
// the third click, at deactivation and after clicks on the background.
#include "SelectionToolFixture.h"

#include "graphics/objects/ZvmGroupNode.h"
#include "graphics/objects/ZvmPrimitiveNode.h"
#include "graphics/objects/ZvmShapeNodes.h"

#include "app/libviewkit/measurementtool.h"

#include <QList>
#include <QPair>

using namespace CanvasTest;

namespace {

struct MeasureFixture : SurfaceFixture {
    QList<QPair<bool, double>> reports;

    void watch(VK::MeasurementTool& tool)
    {
        QObject::connect(&tool, &VK::MeasurementTool::ReadyWithDistance, &tool,
                         [this](bool ready, qreal distance) { reports << qMakePair(ready, double(distance)); });
    }
    // A click at the pixel; true when the press was taken.
    bool click(VK::MeasurementTool& tool, const QPointF& at)
    {
        const bool taken = tool.OnMousePress(press(at));
        EXPECT_FALSE(tool.OnMouseRelease(release(at))) << "the release is never consumed";
        return taken;
    }
    void setModelMatrix(float scale, const QVector3D& shift)
    {
        // Scaled first, then moved.
        const KVX::Objects::ADevMatrix m =
            KVX::Objects::ADevMatrix::Multiply(KVX::Objects::ADevMatrix::Scale(KVX::vec3<float>(scale, scale, scale)),
                                               KVX::Objects::ADevMatrix::Translation(KVX::vec3<float>(shift.x(), shift.y(), shift.z())));
        model->SetWorldMatrix(AutoPtr<KVX::Objects::SharedMatrix>(new KVX::Objects::SharedMatrix(m)).get());
        sync();
    }
};

} // namespace

// Two clicks measure in model units: with the identity, scaled by one half, and on one
// point.
TEST_F(MeasureFixture, TwoClicksReportTheDistanceInModelUnits)
{
    struct Case {
        const char* name;
        float scale;
        QVector3D shift;
        int a, b;
    };
    const Case cases[] = {
        {"identity", 1, QVector3D(), 9, 54},
        {"scaled and moved", 0.5f, QVector3D(2, 2, 2), 9, 54},
        {"same point", 1, QVector3D(), 27, 27},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setModelMatrix(c.scale, c.shift);
        VK::MeasurementTool tool(*view);
        watch(tool);
        reports.clear();
        const QPointF a = gridCentre(c.a), b = gridCentre(c.b);
        auto seen = [&](const QPointF& p) {
            return pixel(QVector3D(float(p.x()) * c.scale + c.shift.x(), float(p.y()) * c.scale + c.shift.y(),
                                   4 * c.scale + c.shift.z()));
        };
        EXPECT_TRUE(click(tool, seen(a)));
        ASSERT_EQ(reports.size(), 1);
        EXPECT_EQ(reports.last(), qMakePair(false, 0.0));
        EXPECT_EQ(tool.MarkerCount(), 1);
        EXPECT_TRUE(click(tool, seen(b)));
        ASSERT_EQ(reports.size(), 2);
        EXPECT_TRUE(reports.last().first);
        const double expected = std::hypot(b.x() - a.x(), b.y() - a.y());
        if (c.a == c.b)
            EXPECT_EQ(reports.last().second, 0.0);
        else
            EXPECT_NEAR(reports.last().second, expected, 0.05) << "model units, not world units";
        EXPECT_DOUBLE_EQ(tool.GetDistance(), reports.last().second);

        ASSERT_NE(tool.Link(), nullptr);
        EXPECT_EQ(int(tool.Link()->getSceneType()), 4);
        EXPECT_EQ(int(tool.Marker(0)->getSceneType()), 1);
        reports.clear();
    }
    setModelMatrix(1, QVector3D());
}

// Markers are the thumbtack mesh, standing on the surface at a constant screen size.
TEST_F(MeasureFixture, MarkersStandOnTheSurface)
{
    VK::MeasurementTool tool(*view);
    click(tool, pixel(gridCentre(18)));
    ASSERT_EQ(tool.MarkerCount(), 1);
    Zenthor::Graphics::ZvmGraphicsNode* marker = tool.Marker(0);
    EXPECT_NE(dynamic_cast<Zenthor::Graphics::ZvmMeshNode*>(marker), nullptr) << "the built-in marker mesh";
    int pixels = 0;
    float factor = 0;
    KVX::vec3<float>* pivot = nullptr;
    ASSERT_TRUE(marker->getConstantScreenSizeProps(pixels, factor, pivot));
    EXPECT_EQ(pixels, 20);
    EXPECT_EQ(factor, 1.0f);
    const KVX::vec3<float> z = marker->getZDirection();
    EXPECT_NEAR(z.z / std::sqrt(z.x * z.x + z.y * z.y + z.z * z.z), 1, 1e-4) << "along the normal";
    EXPECT_NEAR(marker->getPosition().z, 4, 1e-4);
}

// A third click starts again; background clicks add nothing; deactivation clears.
TEST_F(MeasureFixture, ResetsAtTheThirdClickAtDeactivationAndOnBackground)
{
    VK::MeasurementTool tool(*view);
    watch(tool);
    const QPointF background = pixel(QPointF(4, 8.6));
    EXPECT_TRUE(click(tool, background));
    EXPECT_EQ(tool.MarkerCount(), 0);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports.last(), qMakePair(false, 0.0));

    click(tool, pixel(gridCentre(1)));
    click(tool, pixel(gridCentre(2)));
    ASSERT_EQ(tool.MarkerCount(), 2);
    const int liveLinks = KVX::Objects::NetObjectCountImpl<Zenthor::Graphics::ZvmLineSegmentNode>::NetObjectCount();
    reports.clear();
    click(tool, pixel(gridCentre(40)));
    EXPECT_EQ(tool.MarkerCount(), 1) << "a new first marker";
    EXPECT_EQ(tool.Link(), nullptr);
    EXPECT_LT(KVX::Objects::NetObjectCountImpl<Zenthor::Graphics::ZvmLineSegmentNode>::NetObjectCount(), liveLinks) << "the old link is gone";
    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports[0], qMakePair(false, 0.0)) << "from the reset";
    EXPECT_EQ(reports[1], qMakePair(false, 0.0));

    // A click on the background after a finished measurement still resets it.
    click(tool, pixel(gridCentre(41)));
    ASSERT_EQ(tool.MarkerCount(), 2);
    click(tool, background);
    EXPECT_EQ(tool.MarkerCount(), 0);

    click(tool, pixel(gridCentre(41)));
    reports.clear();
    tool.Suspend();
    EXPECT_EQ(tool.MarkerCount(), 1) << "kept while suspended";
    tool.Activate();
    tool.Deactivate();
    EXPECT_EQ(tool.MarkerCount(), 0);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports.last(), qMakePair(false, 0.0));
}

TEST_F(MeasureFixture, MovesAreConsumedKeysAndModifiersAreNot)
{
    VK::MeasurementTool tool(*view);
    EXPECT_TRUE(tool.OnMouseMove(move(pixel(gridCentre(3)))));
    EXPECT_TRUE(tool.OnMouseMove(move(pixel(QPointF(4, 8.6)), Qt::LeftButton)));
    EXPECT_FALSE(tool.OnKeyPress(key(Qt::Key_A)));
    EXPECT_FALSE(tool.OnKeyPress(key(Qt::Key_Escape)));
    tool.SetSelectionModifier(VK::SelectionTool::SubtractiveSelection);
    EXPECT_EQ(tool.GetSelectionModifier(), VK::SelectionTool::NewSelection);
    EXPECT_FALSE(tool.OnMousePress(press(pixel(gridCentre(3)), Qt::RightButton)));
    EXPECT_FALSE(tool.OnMouseRelease(release(pixel(gridCentre(3)), Qt::RightButton)));
    EXPECT_EQ(tool.MarkerCount(), 0);
}
