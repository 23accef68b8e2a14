#include "app/libuiresources/Styles.h"
#include "GuiApp.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QToolButton>

#include <functional>
#include <memory>

using namespace Quarvel::Halvestra::Tarnquist::Application::Resource;

namespace {

struct SheetCase
{
    const char* name;
    QString const& (Styles::*sheet)() const;
    QSet<int> open;  // placeholders left for the widget that applies the sheet
};

const SheetCase kSheets[] = {
    {"BorderedImageButton", &Styles::BorderedImageButtonSheet, {3, 4}},
    {"ImageButton", &Styles::ImageButtonSheet, {3, 4}},
    {"TextButton", &Styles::TextButtonSheet, {}},
    {"CloseButton", &Styles::CloseButtonSheet, {3, 4}},
    {"ToolBarButton", &Styles::ToolBarButtonSheet, {}},
    {"FlatToolBarButton", &Styles::FlatToolBarButtonSheet, {}},
    {"CanvasToggle", &Styles::CanvasToggleSheet, {}},
    {"SelectedCanvasToggle", &Styles::SelectedCanvasToggleSheet, {}},
    {"SmallImageButton", &Styles::SmallImageButtonSheet, {2, 3}},
    {"DialogButton", &Styles::DialogButtonSheet, {}},
    {"OptionButton", &Styles::OptionButtonSheet, {}},
    {"MenuBarItem", &Styles::MenuBarItemSheet, {}},
    {"LabelTemplate", &Styles::LabelSheetTemplate, {4}},
    {"LabelHoverHighlight", &Styles::LabelHoverHighlightSheet, {}},
    {"TitleLabel", &Styles::TitleLabelSheet, {}},
    {"DropDownMenu", &Styles::DropDownMenuSheet, {}},
    {"MenuBarButton", &Styles::MenuBarButtonSheet, {}},
    {"AccountMenu", &Styles::AccountMenuSheet, {}},
    {"LightBackground", &Styles::LightBackgroundSheet, {}},
    {"DarkBackground", &Styles::DarkBackgroundSheet, {}},
    {"LargeTooltip", &Styles::LargeTooltipSheet, {}},
    {"Tooltip", &Styles::TooltipSheet, {}},
    {"DialogFrame", &Styles::DialogFrameSheet, {1}},
};

QSet<int> Placeholders(QString const& sheet)
{
    QSet<int> found;
    QRegularExpressionMatchIterator it = QRegularExpression(QStringLiteral("%(\\d+)")).globalMatch(sheet);
    while (it.hasNext())
        found.insert(it.next().captured(1).toInt());
    return found;
}

QStringList gWarnings;
void Collect(QtMsgType type, QMessageLogContext const&, QString const& message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg)
        gWarnings << message;
}

// The singleton is initialised once for the whole program, with a delta of 2.
class StylesTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        EnsureGuiApplication();
        Styles* styles = Styles::Instance();
        emptyBeforeInit = true;
        for (const SheetCase& c : kSheets)
            emptyBeforeInit = emptyBeforeInit && (styles->*c.sheet)().isEmpty();
        emptyBeforeInit = emptyBeforeInit && styles->LabelSmall().isEmpty();
        styles->Init(QStringLiteral("Lato"), 2.0);
    }
    static bool emptyBeforeInit;
    Styles* styles = Styles::Instance();
};
bool StylesTest::emptyBeforeInit = false;

TEST_F(StylesTest, ColourTextsReadAsTheirColoursOrAsOpaqueBlack)
{
    const QColor black(0, 0, 0, 255);
    const struct { const char* text; QColor colour; } cases[] = {
        {"rgba(102, 174, 195, 60%)", QColor(102, 174, 195, 153)},
        {"rgb(94, 94, 94)", QColor(94, 94, 94, 255)},
        {"rgba(102, 102, 102, 1)", QColor(102, 102, 102, 1)},
        {"rgb(0, 0, 0);", black},
        {"rgba(1,2,3,50%)", QColor(1, 2, 3, 127)},
        {"  rgb( 7 , 8 ,9 ) trailing", QColor(7, 8, 9, 255)},
        {"rgba(255, 255, 255, 255);", QColor(255, 255, 255, 255)},
        {"rgba(32, 32, 32);", black},      // three parts where four are needed
        {"rgba(1,2,3,)", black},           // empty parts are dropped
        {"rgb(1,2,3,4)", black},
        {"#ff0000", black},
        {"RGB(255, 0, 0)", black},
        {"qlineargradient(x1: 0, y1: 0, x2: 1, y2: 0, stop:0 rgb(255, 0, 0))", black},
        {"rgb)1,2,3(", black},
        {"rgb(1,2,3", black},
        {"rgb(x, 2, 3)", black},
        {"rgba(1, 2, 3, half%)", black},
        {"", black},
    };
    for (const auto& c : cases) {
        const QColor colour = Styles::ColorFromString(QLatin1String(c.text));
        EXPECT_TRUE(colour.isValid()) << c.text;
        EXPECT_EQ(colour.rgba(), c.colour.rgba()) << c.text;
    }
}

TEST_F(StylesTest, OutOfRangeComponentsGiveAnInvalidColourWithoutOverflow)
{
    const char* texts[] = {"rgb(300, 0, 0)", "rgba(1, 2, 3, 2000000000%)", "rgba(1, 2, 3, -2000000000%)",
                           "rgba(1, 2, 3, 256)", "rgb(-1, 0, 0)"};
    for (const char* text : texts)
        EXPECT_FALSE(Styles::ColorFromString(QLatin1String(text)).isValid()) << text;
}

TEST_F(StylesTest, ColourTextRoundTrips)
{
    EXPECT_EQ(Styles::ColorToString(QColor(255, 255, 255)), QLatin1String("rgba(255, 255, 255, 255);"));
    for (const QColor& colour : {QColor(255, 255, 255), QColor(1, 2, 3, 4), QColor(0, 0, 0, 0), QColor(81, 138, 155, 153)})
        EXPECT_EQ(Styles::ColorFromString(Styles::ColorToString(colour)).rgba(), colour.rgba());
}

TEST_F(StylesTest, ColourConstantsAndAccessors)
{
    EXPECT_EQ(COL_BLUE, QLatin1String("102,174,195"));
    EXPECT_EQ(COL_BLUE_10, QLatin1String("rgba(102,174,195,10%)"));
    EXPECT_EQ(COL_DULLORANGE_100, QLatin1String("rgba(255,187,122,100%)"));
    EXPECT_EQ(COL_RED_60, QLatin1String("rgba(255,138,138,60%)"));
    EXPECT_EQ(COL_MESHCANVAS_BACK_LIGHT, COL_LESSWHITE);
    EXPECT_EQ(COL_MESHCANVAS_BACK_DARK, COL_DEEPGRAY);
    EXPECT_EQ(RING_MENU_RENDER_HINTS, 15);

    const struct { const char* name; QColor (Styles::*accessor)() const; QColor colour; } cases[] = {
        {"3DWidgetBlue", &Styles::Color3DWidgetBlue, QColor(102, 174, 195, 153)},
        {"3DWidgetBlueTransparent", &Styles::Color3DWidgetBlueTransparent, QColor(102, 174, 195, 25)},
        {"3DWidgetGrayTransparent", &Styles::Color3DWidgetGrayTransparent, QColor(220, 220, 220, 153)},
        {"3DWidgetHighlightBlue", &Styles::Color3DWidgetHighlightBlue, QColor(81, 138, 155)},
        {"ActionPanelBorder", &Styles::ColorActionPanelBorder, QColor(160, 160, 160)},
        {"ActionPanelGroupBack", &Styles::ColorActionPanelGroupBack, QColor(240, 240, 240)},
        {"ToolPaletteMainBack", &Styles::ColorToolPaletteMainBack, QColor(102, 102, 102, 1)},
        {"ToolPaletteButtonSeparator", &Styles::ColorToolPaletteButtonSeparator, QColor(200, 200, 200)},
        {"ToolButtonArrow", &Styles::ColorToolButtonArrow, QColor(126, 126, 126)},
    };
    for (const auto& c : cases)
        EXPECT_EQ((styles->*c.accessor)().rgba(), c.colour.rgba()) << c.name;
}

TEST_F(StylesTest, InitFillsEverySheetButTheOpenPlaceholders)
{
    EXPECT_TRUE(emptyBeforeInit);
    for (const SheetCase& c : kSheets) {
        QString const& sheet = (styles->*c.sheet)();
        EXPECT_FALSE(sheet.isEmpty()) << c.name;
        EXPECT_EQ(Placeholders(sheet), c.open) << c.name << ": " << sheet.toStdString();
    }
}

TEST_F(StylesTest, SheetsCarryTheFamilyAndTheSizesOfInitTime)
{
    QString const& family = styles->Font()->MainFontFamilyInStyle();
    ASSERT_FALSE(family.isEmpty());
    EXPECT_TRUE(family.startsWith('\'') && family.endsWith('\''));
    const struct { QString const& (Styles::*sheet)() const; const char* size; } sized[] = {
        {&Styles::TextButtonSheet, "18px"},   {&Styles::CanvasToggleSheet, "16px"},
        {&Styles::SelectedCanvasToggleSheet, "16px"}, {&Styles::DialogButtonSheet, "18px"},
        {&Styles::OptionButtonSheet, "18px"}, {&Styles::MenuBarItemSheet, "18px"},
        {&Styles::TitleLabelSheet, "18px"},   {&Styles::DropDownMenuSheet, "16px"},
        {&Styles::MenuBarButtonSheet, "18px"}, {&Styles::AccountMenuSheet, "16px"},
        {&Styles::LargeTooltipSheet, "18px"}, {&Styles::TooltipSheet, "16px"},
    };
    for (const auto& s : sized) {
        QString const& sheet = (styles->*s.sheet)();
        EXPECT_TRUE(sheet.contains(QStringLiteral("font-size: %1;").arg(QLatin1String(s.size))))
            << sheet.toStdString();
        EXPECT_TRUE(sheet.contains(QStringLiteral("font-family: %1;").arg(family))) << sheet.toStdString();
    }
    EXPECT_TRUE(styles->LabelSheetTemplate().contains(QStringLiteral("font-family: %1;").arg(family)));
    EXPECT_TRUE(styles->DialogFrameSheet().contains(QLatin1String("QWidget#%1 {")));
    EXPECT_TRUE(styles->LightBackgroundSheet().contains(COL_LIGHTGRAY));
    EXPECT_TRUE(styles->DarkBackgroundSheet().contains(COL_DARKGRAY));
}

TEST_F(StylesTest, LabelsFollowALaterDeltaWhileSheetsKeepTheirs)
{
    EXPECT_TRUE(styles->LabelSmall().contains(QLatin1String("font-size: 16px;")));
    EXPECT_TRUE(styles->LabelMedium().contains(QLatin1String("font-size: 18px;")));
    EXPECT_TRUE(styles->LabelLarge().contains(QLatin1String("font-size: 20px;")));
    EXPECT_TRUE(styles->LabelExtraLarge().contains(QLatin1String("font-size: 22px;")));
    EXPECT_TRUE(Placeholders(styles->LabelSmall()).isEmpty());
    EXPECT_EQ(styles->LabelHoverHighlight(), styles->LabelHoverHighlightSheet());

    const QString dialogButton = styles->DialogButtonSheet();
    styles->Font()->SetFontSizeDelta(-4);
    EXPECT_TRUE(styles->LabelSmall().contains(QLatin1String("font-size: 10px;")));
    EXPECT_EQ(styles->DialogButtonSheet(), dialogButton);
    styles->Font()->SetFontSizeDelta(2);
}

TEST_F(StylesTest, SecondInitChangesNothing)
{
    QStringList before;
    for (const SheetCase& c : kSheets)
        before << (styles->*c.sheet)();
    const QString family = styles->Font()->MainFontFamily();

    styles->Init(QStringLiteral("No Such Family Anywhere"), -3.0);

    QStringList after;
    for (const SheetCase& c : kSheets)
        after << (styles->*c.sheet)();
    EXPECT_EQ(after, before);
    EXPECT_EQ(styles->Font()->MainFontFamily(), family);
    EXPECT_EQ(styles->Font()->FontSizeDelta(), 2.0);
}

// Qt's style-sheet parser warns about a sheet it cannot read when a widget is polished with it.
TEST_F(StylesTest, QtParsesEverySheetOnItsWidget)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString a = dir.filePath("a.png"), b = dir.filePath("b.png");
    QImage image(18, 18, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(a) && image.save(b));
    const QString urlA = "url(" + a + ")", urlB = "url(" + b + ")";

    const std::function<QWidget*()> toolButton = [] { return new QToolButton; };
    const std::function<QWidget*()> pushButton = [] { return new QPushButton; };
    const std::function<QWidget*()> radioButton = [] { return new QRadioButton; };
    const std::function<QWidget*()> menu = [] { return new QMenu; };
    const std::function<QWidget*()> widget = [] { return new QWidget; };
    const struct { QString sheet; std::function<QWidget*()> make; } cases[] = {
        {styles->BorderedImageButtonSheet().arg(a, b), toolButton},
        {styles->ImageButtonSheet().arg(a, b), toolButton},
        {styles->TextButtonSheet(), toolButton},
        {styles->CloseButtonSheet().arg(a, b), toolButton},
        {styles->ToolBarButtonSheet(), toolButton},
        {styles->FlatToolBarButtonSheet(), toolButton},
        {styles->CanvasToggleSheet(), toolButton},
        {styles->SelectedCanvasToggleSheet(), toolButton},
        {styles->SmallImageButtonSheet().arg(urlA, urlB), pushButton},
        {styles->DialogButtonSheet(), pushButton},
        {styles->OptionButtonSheet(), radioButton},
        {styles->MenuBarItemSheet(), toolButton},
        {styles->LabelMedium(), widget},
        {styles->LabelHoverHighlight(), widget},
        {styles->TitleLabelSheet(), widget},
        {styles->DropDownMenuSheet(), menu},
        {styles->MenuBarButtonSheet(), toolButton},
        {styles->AccountMenuSheet(), menu},
        {styles->LightBackgroundSheet(), widget},
        {styles->DarkBackgroundSheet(), widget},
        {styles->LargeTooltipSheet(), widget},
        {styles->TooltipSheet(), widget},
        {styles->DialogFrameSheet().arg("frame"), widget},
    };
    for (const auto& c : cases) {
        gWarnings.clear();
        const QtMessageHandler previous = qInstallMessageHandler(Collect);
        std::unique_ptr<QWidget> target(c.make());
        target->setObjectName(QStringLiteral("frame"));
        target->setStyleSheet(c.sheet);
        target->ensurePolished();
        target->grab();
        qInstallMessageHandler(previous);
        EXPECT_TRUE(gWarnings.isEmpty()) << c.sheet.toStdString() << "\n" << gWarnings.join('\n').toStdString();
    }
}

} // namespace
