#include "printsettingsflyout.h"

#include "app/libuiframe/flyoutbase.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionComboBox>
#include <QTest>

#include <gtest/gtest.h>

using namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit;
using Quarvel::Dorimund::Common::ZVUnitService;

namespace {

// Stands in for the print workspace's host: counts the clicks and list changes it is sent and
// whether the panel was filling a list at that moment.
class RecordingHost : public QObject
{
    Q_OBJECT
public:
    PrintSettingsFlyout* panel = nullptr;
    int alignToBed = 0;
    int autoFit = 0;
    int printerChangesWhileUpdating = 0;
    int printerChangesByUser = 0;

public slots:
    void AlignToBed() { ++alignToBed; }
    void AutoFit() { ++autoFit; }
    void OnPrinterChanged()
    {
        if (panel && panel->IsUpdating()) ++printerChangesWhileUpdating;
        else ++printerChangesByUser;
    }
};

const ComboBoxItems kMakes = {{"Cindrel", 1}, {"Quarvel", 2}, {"quarvel", 3}, {"Generic", 4}};

class PrintSettings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        panel = new PrintSettingsFlyout(nullptr, &host);
        host.panel = panel;
    }
    void TearDown() override { delete panel; }

    template <typename T> T* child(const char* name) { return panel->findChild<T*>(QString::fromLatin1(name)); }

    RecordingHost host;
    PrintSettingsFlyout* panel = nullptr;
};

TEST_F(PrintSettings, FormHasItsRangesAndUnits)
{
    auto* hollow = child<QDoubleSpinBox>("hollow_doubleSpinBox");
    auto* layer = child<QSpinBox>("thickness_spinBox");
    auto* units = child<QComboBox>("unit_comboBox");
    ASSERT_TRUE(hollow && layer && units && child<QCheckBox>("generateInfill_checkBox"));
    EXPECT_EQ(panel->objectName(), QStringLiteral("PrintSettingsFlyout"));
    EXPECT_EQ(panel->minimumSize(), QSize(240, 100));
    EXPECT_DOUBLE_EQ(hollow->minimum(), 0.0);
    EXPECT_DOUBLE_EQ(hollow->maximum(), 100.0);
    EXPECT_DOUBLE_EQ(hollow->singleStep(), 0.5);
    EXPECT_EQ(hollow->decimals(), 2);
    EXPECT_EQ(hollow->suffix(), QStringLiteral(" mm"));
    EXPECT_EQ(layer->minimum(), 10);
    EXPECT_EQ(layer->maximum(), 100);
    EXPECT_EQ(layer->singleStep(), 10);
    EXPECT_DOUBLE_EQ(panel->GetLayerThickness(), 50.0);
    EXPECT_FALSE(panel->GetGenerateInfill());
    hollow->setValue(250.0);
    EXPECT_DOUBLE_EQ(panel->GetHollowThickness(), 100.0);

    ASSERT_EQ(units->count(), 3);
    const QStringList texts = {"mm", "cm", "Inches"};
    const QList<int> codes = {19, 7, 6};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(units->itemText(i), texts[i]);
        EXPECT_EQ(units->itemData(i).toInt(), codes[i]);
    }
    EXPECT_EQ(int(panel->GetUnit()), 19);
    panel->show();
    EXPECT_FALSE(units->isVisible());
    EXPECT_FALSE(child<QLabel>("hollow_busy_label")->isVisible());
}

TEST_F(PrintSettings, OnlyTheResinMakeShowsItsSettings)
{
    panel->show();
    panel->SetPrinterMakeList(kMakes);
    EXPECT_EQ(child<QComboBox>("printer_make_comboBox")->currentIndex(), -1);
    const QList<QWidget*> resinOnly = {child<QWidget>("hollow_label"), child<QWidget>("hollow_doubleSpinBox"),
                                       child<QWidget>("layer_thickness_label"), child<QWidget>("thickness_spinBox"),
                                       child<QWidget>("GenerateInfill_label"), child<QWidget>("generateInfill_checkBox")};
    struct Case {
        const char* make;
        bool shown;
    } cases[] = {{"Quarvel", true}, {"Cindrel", false}, {"Quarvel", true}, {"Generic", false}};
    auto* makes = child<QComboBox>("printer_make_comboBox");
    for (const Case& c : cases) {
        makes->setCurrentIndex(makes->findText(QString::fromLatin1(c.make), Qt::MatchExactly | Qt::MatchCaseSensitive));
        for (QWidget* w : resinOnly) EXPECT_EQ(w->isVisible(), c.shown) << c.make << " " << w->objectName().toStdString();
    }
    // The other letter case is another make.
    makes->setCurrentIndex(2);
    ASSERT_EQ(panel->GetPrinterMake(), QStringLiteral("quarvel"));
    for (QWidget* w : resinOnly) EXPECT_FALSE(w->isVisible());
}

TEST_F(PrintSettings, FillingListsIsNotAUserChoice)
{
    QSignalSpy makeChanged(panel, &PrintSettingsFlyout::PrinterMakeChanged);
    panel->SetPrinterMakeList(kMakes);
    panel->SetPrinterList({{"Small", 10}, {"Large", 20}});
    EXPECT_EQ(makeChanged.count(), 0);
    EXPECT_EQ(host.printerChangesByUser, 0);
    EXPECT_GT(host.printerChangesWhileUpdating, 0);
    EXPECT_FALSE(panel->IsUpdating());

    panel->SelectPrinterMake("GENERIC");
    EXPECT_EQ(makeChanged.count(), 1);
    EXPECT_EQ(panel->GetPrinterMake(), QStringLiteral("Generic"));
    EXPECT_EQ(panel->GetPrinterMakeUserData().toInt(), 4);
    panel->SelectPrinter("large");
    EXPECT_EQ(panel->GetPrinterName(), QStringLiteral("Large"));
    EXPECT_EQ(panel->GetPrinterUserData().toInt(), 20);
    EXPECT_EQ(host.printerChangesByUser, 1);
    // An unknown name falls back to the first entry.
    panel->SelectPrinter("Unknown");
    EXPECT_EQ(panel->GetPrinterName(), QStringLiteral("Small"));

    // Settings changes are heard only outside a fill.
    QSignalSpy settings(panel, &PrintSettingsFlyout::PrintSettingsChanged);
    panel->Updating(true);
    panel->OnSettingsChanged();
    panel->Updating(false);
    panel->OnSettingsChanged();
    EXPECT_EQ(settings.count(), 1);
}

// The longest names of the printer lists show whole in their lists' fields, in the lists' own
// font, and the labels beside them too (the test runs at 96 and 144 DPI), also when a list is
// filled again while the panel is shown (another make chosen).
TEST_F(PrintSettings, LongPrinterNamesShowWhole)
{
    panel->SetPrinterMakeList({{"Generic", 2}});
    panel->SetPrinterList({{"Small", 20}});
    panel->show();
    panel->adjustSize();
    QApplication::processEvents();
    // The flyout that hosts the panel draws its lists in the "windows" style.
    for (QComboBox* box : panel->findChildren<QComboBox*>()) {
        QStyle* style = QStyleFactory::create(QStringLiteral("windows"));
        ASSERT_NE(style, nullptr);
        style->setParent(box);
        box->setStyle(style);
    }
    panel->SetPrinterMakeList({{"Cindrel Additive Research", 1}, {"Generic", 2}});
    panel->SetPrinterList({{"Original Resin Printer SL1S Speed", 10}, {"Small", 20}});
    panel->adjustSize();
    QApplication::processEvents();
    for (const char* name : {"printer_make_comboBox", "printer_comboBox"}) {
        auto* box = child<QComboBox>(name);
        ASSERT_NE(box, nullptr) << name;
        QStyleOptionComboBox option;
        option.initFrom(box);
        const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
        for (int i = 0; i < box->count(); ++i)
            EXPECT_LE(QFontMetrics(box->font()).horizontalAdvance(box->itemText(i)), field.width())
                << name << " \"" << box->itemText(i).toStdString() << "\" cut";
    }
    for (const char* name : {"printer_make_label", "printer_label", "hollow_label"}) {
        auto* label = child<QLabel>(name);
        ASSERT_NE(label, nullptr) << name;
        EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()), label->contentsRect().width()) << name;
    }
}

TEST_F(PrintSettings, EmptyListsSelectNothing)
{
    panel->SetPrinterList({});
    panel->SelectPrinter("Anything");
    EXPECT_TRUE(panel->GetPrinterName().isEmpty());
    EXPECT_FALSE(panel->GetPrinterUserData().isValid());
}

TEST_F(PrintSettings, UnitsAndThickness)
{
    QList<int> unitChanged;
    QObject::connect(panel, &PrintSettingsFlyout::UnitChanged,
                     [&unitChanged](PrintSettingsFlyout::UnitType unit) { unitChanged.append(int(unit)); });
    panel->SetHollowThicknessInMM(2.5);
    panel->SetUnit(static_cast<PrintSettingsFlyout::UnitType>(ZVUnitService::Centimeter));
    EXPECT_EQ(int(panel->GetUnit()), 7);
    EXPECT_EQ(unitChanged, QList<int>({7}));
    EXPECT_DOUBLE_EQ(panel->GetHollowThickness(), 2.5);
    // A code no entry has selects the last one.
    panel->SetUnit(static_cast<PrintSettingsFlyout::UnitType>(ZVUnitService::Meter));
    EXPECT_EQ(int(panel->GetUnit()), 6);

    panel->ResetDefaultValues();
    EXPECT_DOUBLE_EQ(panel->GetHollowThickness(), 0.0);
    panel->SetLayerThickness(70.9);
    EXPECT_DOUBLE_EQ(panel->GetLayerThickness(), 70.0);
    panel->SetGenerateInfill(true);
    EXPECT_TRUE(panel->GetGenerateInfill());
    EXPECT_EQ(PrintSettingsFlyout::ToString(2.0 / 3.0, 2), QStringLiteral("0.67"));
}

TEST_F(PrintSettings, ButtonsGoToTheHost)
{
    QTest::mouseClick(child<QPushButton>("alignToBed_button"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>("auto_fit_button"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>("auto_fit_button"), Qt::LeftButton);
    EXPECT_EQ(host.alignToBed, 1);
    EXPECT_EQ(host.autoFit, 2);
}

TEST_F(PrintSettings, BusyHollowingDisablesThePanelAndItsPrintButton)
{
    // Wrapped the way the host wraps it, with "Print" on the apply button.
    Quarvel::Halvestra::UI::FlyoutBase flyout(QStringLiteral("Print Settings"), panel);
    flyout.SetApplyButtonText(QStringLiteral("Print"));
    flyout.show();
    auto* busy = child<QLabel>("hollow_busy_label");

    panel->SetBusyStatus(PRINT_OP_HOLLOWING);
    EXPECT_TRUE(busy->isVisible());
    EXPECT_FALSE(panel->isEnabled());
    EXPECT_FALSE(flyout.GetApplyButton()->isEnabled());
    panel->ClearBusyStatus(PRINT_OP_ALL);
    EXPECT_FALSE(busy->isVisible());
    EXPECT_TRUE(panel->isEnabled());
    EXPECT_TRUE(flyout.GetApplyButton()->isEnabled());

    // Other work disables without the thickness animation.
    panel->SetBusyStatus(PRINT_OP_NONE);
    EXPECT_FALSE(busy->isVisible());
    EXPECT_FALSE(panel->isEnabled());
    panel->ClearBusyStatus(PRINT_OP_NONE);
    EXPECT_TRUE(panel->isEnabled());
    panel = nullptr; // the flyout owns it now
}

TEST_F(PrintSettings, ShowAndHideAreAnnounced)
{
    QSignalSpy shown(panel, &PrintSettingsFlyout::Show);
    QSignalSpy hidden(panel, &PrintSettingsFlyout::Hide);
    panel->show();
    panel->hide();
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(hidden.count(), 1);
}

} // namespace

#include "PrintSettingsFlyoutTest.moc"
