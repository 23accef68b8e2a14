// The mesh information panel over a real canvas and document: counts at once, the surface
// area from the graphics system, the volume from the volume tool on a pool thread. The program
// runs in an English locale (see CMake), so numbers are grouped with commas.
#include "MeshGraphicsViewFixture.h"

#include "app/libviewkit/meshinfopanel.h"
#include "common/ZVUnitService.h"

#include <QLabel>
#include <QLocale>
#include <QRegularExpression>

using namespace CanvasTest;
using Quarvel::Dorimund::Common::ZVUnitService;

namespace {

// The leading number of a value text such as "216.000 cubic millimeters".
double leadingNumber(const QString& text)
{
    bool ok = false;
    const double value = QLocale::system().toDouble(text.section(QLatin1Char(' '), 0, 0), &ok);
    return ok ? value : -1.0;
}

struct MeshInfoPanelTest : CanvasFixture {};

} // namespace

TEST_F(MeshInfoPanelTest, ShowsCountsAreaAndExactVolumeOfTheBox)
{
    loadModel(); // closed box [1, 7]^3: 8 vertices, 12 triangles, area 216, volume 216
    ASSERT_TRUE(syncUntil([&] { return document->GetTriangleCount() == 12u; }));
    VK::MeshInfoPanel panel(*document, view.get());
    view->show(); // a child shows, and refreshes, with its canvas
    panel.show();
    EXPECT_EQ(panel.VertexCountEdit()->text(), QStringLiteral("8"));
    EXPECT_EQ(panel.TriangleCountEdit()->text(), QStringLiteral("12"));
    EXPECT_TRUE(panel.IsSurfaceAreaShown());
    ASSERT_TRUE(syncUntil([&] { return !panel.VolumeEdit()->text().startsWith(QStringLiteral("Calculating")); }))
        << panel.VolumeEdit()->text().toStdString();
    ASSERT_TRUE(syncUntil([&] { return !panel.SurfaceAreaEdit()->text().isEmpty(); }));

    QString unitText;
    const double f = document->GetDistanceWithUnits(1.0, unitText, document->GetUnits());
    const QString cubic = QString::fromWCharArray(ZVUnitService::getUnitDescription(document->GetUnits(), 3).w_str());
    EXPECT_TRUE(panel.VolumeEdit()->text().endsWith(QLatin1Char(' ') + cubic)) << panel.VolumeEdit()->text().toStdString();
    // Three decimals, and the closed box's own volume.
    EXPECT_EQ(panel.VolumeEdit()->text().section(QLatin1Char(' '), 0, 0).section(QLatin1Char('.'), 1).size(), 3);
    EXPECT_NEAR(leadingNumber(panel.VolumeEdit()->text()), 216.0 * f * f * f, 0.0005);
    // The area is rounded to a whole number in the document's unit.
    EXPECT_NEAR(leadingNumber(panel.SurfaceAreaEdit()->text()), 216.0 * f * f, 1.0)
        << panel.SurfaceAreaEdit()->text().toStdString();
}

TEST_F(MeshInfoPanelTest, WithoutACanvasParentTheVolumeIsNeverComputed)
{
    loadModel();
    ASSERT_TRUE(syncUntil([&] { return document->GetTriangleCount() == 12u; }));
    QWidget plain;
    VK::MeshInfoPanel panel(*document, &plain);
    const QString before = panel.VolumeEdit()->text();
    panel.Update();
    EXPECT_EQ(panel.TriangleCountEdit()->text(), QStringLiteral("12"));
    EXPECT_FALSE(panel.VolumeEdit()->text().startsWith(QStringLiteral("Calculating")));
    EXPECT_EQ(panel.VolumeEdit()->text(), before);
}

TEST_F(MeshInfoPanelTest, HidingTheAreaRowStopsItsComputation)
{
    loadModel();
    ASSERT_TRUE(syncUntil([&] { return document->GetTriangleCount() == 12u; }));
    VK::MeshInfoPanel panel(*document, view.get());
    panel.ShowSurfaceArea(false);
    EXPECT_FALSE(panel.IsSurfaceAreaShown());
    panel.Update();
    sync();
    QCoreApplication::processEvents();
    EXPECT_TRUE(panel.SurfaceAreaEdit()->text().isEmpty() || panel.SurfaceAreaEdit()->isHidden());
    panel.ShowPanelTitle(false);
    EXPECT_FALSE(panel.IsPanelTitleShown());
    panel.ShowPanelTitle(true);
    EXPECT_TRUE(panel.IsPanelTitleShown());
}

// After Set scale & units the model is larger in the world: the volume grows with the cube of
// the scale, once, and the area with its square, in the unit the model shows.
TEST_F(MeshInfoPanelTest, VolumeAndAreaFollowTheModelsScaleOnce)
{
    const struct {
        double typed;        // the box's 6-unit edge given as this length
        ZVUnitService::UnitType typedIn, shownIn;
        double volume, area; // in shownIn
    } cases[] = {
        {12.0, ZVUnitService::Millimeter, ZVUnitService::Millimeter, 1728.0, 864.0},
        {1.2, ZVUnitService::Centimeter, ZVUnitService::Centimeter, 1.728, 8.64},
        {3.0, ZVUnitService::Millimeter, ZVUnitService::Millimeter, 27.0, 54.0},
        {12.0, ZVUnitService::Millimeter, ZVUnitService::Centimeter, 1.728, 8.64},
    };
    loadModel(); // closed box [1, 7]^3
    ASSERT_TRUE(syncUntil([&] { return document->GetTriangleCount() == 12u; }));
    view->show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        document->ResetScaleAndUnits();
        document->SetUnits(c.typedIn);
        document->SetDistanceWithUnits(6.0, c.typed, c.typedIn);
        document->SetUnits(c.shownIn);
        VK::MeshInfoPanel panel(*document, view.get());
        panel.show();
        ASSERT_TRUE(syncUntil([&] { return !panel.VolumeEdit()->text().startsWith(QStringLiteral("Calculating")); }));
        ASSERT_TRUE(syncUntil([&] { return !panel.SurfaceAreaEdit()->text().isEmpty(); }));
        EXPECT_NEAR(leadingNumber(panel.VolumeEdit()->text()), c.volume, c.volume * 1e-4)
            << panel.VolumeEdit()->text().toStdString();
        const QString cubic = QString::fromWCharArray(ZVUnitService::getUnitDescription(c.shownIn, 3).w_str());
        EXPECT_TRUE(panel.VolumeEdit()->text().endsWith(QLatin1Char(' ') + cubic)) << panel.VolumeEdit()->text().toStdString();
        EXPECT_NEAR(leadingNumber(panel.SurfaceAreaEdit()->text()), c.area, 1.0) << panel.SurfaceAreaEdit()->text().toStdString();
    }
}

// A model a micrometre across shows its area and volume with three significant digits, never
// as 0; figures of 1 and more keep their whole or three decimals.
TEST_F(MeshInfoPanelTest, TinyFiguresShowThreeSignificantDigits)
{
    loadModel(); // closed box [1, 7]^3, made 1 µm across: 6e-6 mm² and 1e-9 mm³
    ASSERT_TRUE(syncUntil([&] { return document->GetTriangleCount() == 12u; }));
    view->show();
    document->SetUnits(ZVUnitService::Millimeter);
    document->SetDistanceWithUnits(6.0, 0.001, ZVUnitService::Millimeter);
    VK::MeshInfoPanel panel(*document, view.get());
    panel.show();
    ASSERT_TRUE(syncUntil([&] { return !panel.VolumeEdit()->text().startsWith(QStringLiteral("Calculating")); }));
    ASSERT_TRUE(syncUntil([&] { return !panel.SurfaceAreaEdit()->text().isEmpty(); }));
    // The digits after the leading zeros.
    const auto significant = [](const QString& text) {
        QString digits = text.section(QLatin1Char(' '), 0, 0);
        digits.remove(QRegularExpression(QStringLiteral("[^0-9]")));
        return digits.remove(QRegularExpression(QStringLiteral("^0+"))).size();
    };
    for (const auto& shown : {std::make_pair(panel.VolumeEdit()->text(), 1e-9), std::make_pair(panel.SurfaceAreaEdit()->text(), 6e-6)}) {
        EXPECT_GE(significant(shown.first), 3) << shown.first.toStdString();
        EXPECT_NEAR(leadingNumber(shown.first), shown.second, shown.second * 1e-2) << shown.first.toStdString();
    }
}
