// The information panels: the print material panel's volume texts in the display unit cubed,
// its busy indicator and signals. The program runs in an English locale (see CMake).
#include "app/libviewkit/printmaterialinfopanel.h"

#include "common/ZVUnitService.h"

#include <QLabel>
#include <QLocale>
#include <QMovie>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit;
using Quarvel::Dorimund::Common::ZVUnitService;

namespace {

QString cubic(ZVUnitService::UnitType unit)
{
    return QString::fromWCharArray(ZVUnitService::getUnitDescription(unit, 3).w_str());
}

struct PrintPanelTexts {
    QString model, support, combined;
};

PrintPanelTexts values(const PrintMaterialInfoPanel& panel)
{
    auto text = [&](const char* name) {
        const QLabel* label = panel.findChild<QLabel*>(QString::fromLatin1(name));
        return label ? label->text() : QStringLiteral("<no label>");
    };
    return {text("model_volume_value_label"), text("support_volume_value_label"), text("combined_volume_value_label")};
}

QStringList units(const PrintMaterialInfoPanel& panel)
{
    QStringList out;
    for (const char* name : {"model_volume_unit_label", "support_volume_unit_label", "combined_volume_unit_label"}) {
        const QLabel* label = panel.findChild<QLabel*>(QString::fromLatin1(name));
        out << (label ? label->text() : QStringLiteral("<no label>"));
    }
    return out;
}

void expectTexts(const PrintMaterialInfoPanel& panel, const char* model, const char* support, const char* combined)
{
    const PrintPanelTexts t = values(panel);
    EXPECT_EQ(t.model.toStdString(), model);
    EXPECT_EQ(t.support.toStdString(), support);
    EXPECT_EQ(t.combined.toStdString(), combined);
}

} // namespace

TEST(InformationPanels, TheTestRunsInAnEnglishLocale)
{
    EXPECT_EQ(QLocale::system().name().toStdString(), "en_US");
}

TEST(PrintMaterialInfoPanel, ANewPanelShowsNotApplicableInCubicInchesAndIsNotBusy)
{
    PrintMaterialInfoPanel panel;
    expectTexts(panel, "N/A", "N/A", "N/A");
    EXPECT_EQ(units(panel), QStringList({cubic(ZVUnitService::Inch), cubic(ZVUnitService::Inch), cubic(ZVUnitService::Inch)}));
    EXPECT_EQ(panel.GetUnit(), ZVUnitService::Inch);
    panel.show();
    const QLabel* busy = panel.findChild<QLabel*>(QStringLiteral("busy_label"));
    ASSERT_TRUE(busy);
    EXPECT_FALSE(busy->isVisible());
    // The indicator's animation is among the resources and runs from the start.
    ASSERT_TRUE(busy->movie());
    EXPECT_TRUE(busy->movie()->isValid());
    EXPECT_GT(busy->movie()->frameCount(), 1);
    EXPECT_EQ(busy->movie()->state(), QMovie::Running);
    EXPECT_EQ(panel.GetModelVolume(), 0.0) << "a stored 0 is answered as 0, not as N/A";
}

// Each step on one panel, in order: the stored volumes persist and a unit change shows them again.
TEST(PrintMaterialInfoPanel, VolumesShowInTheDisplayUnitCubed)
{
    PrintMaterialInfoPanel panel;
    struct Step {
        const char* name;
        std::function<void()> apply;
        const char *model, *support, *combined;
        ZVUnitService::UnitType unit;
    };
    const Step steps[] = {
        {"one cubic inch of model", [&] { panel.SetModelVolumeInMM3(16387.064); }, "1", "N/A", "1", ZVUnitService::Inch},
        {"supports near zero", [&] { panel.SetSupportVolumeInMM3(0.000001); }, "1", "N/A", "1", ZVUnitService::Inch},
        {"shown again in millimetres", [&] { panel.SetUnit(ZVUnitService::Millimeter); }, "16,387", "N/A", "16,387",
         ZVUnitService::Millimeter},
        {"grouped, no decimals", [&] { panel.SetSupportVolumeInMM3(1234.4); }, "16,387", "1,234", "17,621",
         ZVUnitService::Millimeter},
        {"a negative volume is not zero", [&] { panel.SetModelVolumeInMM3(-2); }, "-2", "1,234", "1,232",
         ZVUnitService::Millimeter},
        {"in centimetres",
         [&] {
             panel.SetModelVolumeInMM3(2000);
             panel.SetUnit(ZVUnitService::Centimeter);
         },
         "2", "1", "3", ZVUnitService::Centimeter},
        {"back to the defaults", [&] { panel.ResetDefaultValues(); }, "N/A", "N/A", "N/A", ZVUnitService::Inch},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.apply();
        expectTexts(panel, s.model, s.support, s.combined);
        EXPECT_EQ(panel.GetUnit(), s.unit);
        EXPECT_EQ(units(panel), QStringList({cubic(s.unit), cubic(s.unit), cubic(s.unit)}));
    }
}

TEST(PrintMaterialInfoPanel, VolumesAreAnsweredInTheDisplayUnit)
{
    PrintMaterialInfoPanel panel;
    panel.SetModelVolumeInMM3(16387.064);
    panel.SetSupportVolumeInMM3(2 * 16387.064);
    EXPECT_NEAR(panel.GetModelVolume(), 1.0, 1e-9);
    EXPECT_NEAR(panel.GetSupportVolume(), 2.0, 1e-9);
    panel.SetUnit(ZVUnitService::Centimeter);
    EXPECT_NEAR(panel.GetModelVolume(), 16.387064, 1e-9);
    EXPECT_NEAR(panel.GetSupportVolume(), 32.774128, 1e-9);
    panel.SetSupportVolumeInMM3(0.000001);
    EXPECT_NEAR(panel.GetSupportVolume(), 1e-9, 1e-15) << "no zero test on the answer";
}

TEST(PrintMaterialInfoPanel, BusyIndicatorAndShowHideSignals)
{
    PrintMaterialInfoPanel panel;
    QSignalSpy shown(&panel, &PrintMaterialInfoPanel::Show), hidden(&panel, &PrintMaterialInfoPanel::Hide);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    EXPECT_EQ(shown.count(), 1);
    const QLabel* busy = panel.findChild<QLabel*>(QStringLiteral("busy_label"));
    ASSERT_TRUE(busy);
    panel.SetBusyStatus();
    EXPECT_TRUE(busy->isVisible());
    panel.ClearBusyStatus();
    EXPECT_FALSE(busy->isVisible());
    EXPECT_EQ(busy->movie()->state(), QMovie::Running) << "only the label's visibility changes";
    panel.hide();
    EXPECT_EQ(hidden.count(), 1);
    EXPECT_EQ(shown.count(), 1);
}
