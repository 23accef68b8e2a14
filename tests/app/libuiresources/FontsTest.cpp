#include "app/libuiresources/Fonts.h"
#include "GuiApp.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>
#include <limits>

using Quarvel::Halvestra::Tarnquist::Application::Resource::Fonts;

namespace {

// First in this program: run as a whole, it still has no application object here.
TEST(FontsWithoutGuiTest, FontQueriesFailHonestlyBeforeTheApplicationExists)
{
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    Fonts fonts;
    fonts.SetMainFontFamily(QStringLiteral("Lato"));
    EXPECT_EQ(fonts.MainFontFamily(), QLatin1String("Lato"));
    EXPECT_EQ(fonts.MainFontFamilyInStyle(), QLatin1String("'Lato'"));
    EXPECT_EQ(fonts.ToFontPixelSize(Fonts::PointSize12, QStringLiteral("Lato"), QFont::Normal, false), -1);
    EXPECT_EQ(fonts.ToFontPointSize(Fonts::PixelSize16, QStringLiteral("Lato"), QFont::Normal, false), -1.0);
    EXPECT_EQ(fonts.ToFontPixelSize(QFont()), -1);
    EXPECT_EQ(fonts.ToFontPointSize(QFont()), -1.0);
    EXPECT_EQ(fonts.FontPixelSize16Text(true, QString()), QLatin1String("16px"));
}

class FontsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureGuiApplication(); }
    Fonts fonts;
};

TEST_F(FontsTest, StartsEmptyAndInitResetsOnlyTheDelta)
{
    EXPECT_EQ(fonts.FontSizeDelta(), 0.0);
    EXPECT_TRUE(fonts.MainFontFamily().isEmpty());
    EXPECT_TRUE(fonts.MainFontFamilyInStyle().isEmpty());

    fonts.SetMainFontFamily(QStringLiteral("Lato"));
    fonts.SetFontSizeDelta(3);
    const QString family = fonts.MainFontFamily();
    fonts.Init();
    EXPECT_EQ(fonts.FontSizeDelta(), 0.0);
    EXPECT_EQ(fonts.MainFontFamily(), family);
    EXPECT_FALSE(family.isEmpty());
}

TEST_F(FontsTest, DeltaIsKeptWithinFourPointsEitherWay)
{
    const struct { double given, stored; } cases[] = {
        {6, 4}, {-10, -4}, {-2.5, -2.5}, {4, 4}, {-4, -4}, {0.5, 0.5},
        {std::numeric_limits<double>::infinity(), 4},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& c : cases) {
        fonts.SetFontSizeDelta(c.given);
        EXPECT_EQ(fonts.FontSizeDelta(), c.stored) << c.given;
    }
}

TEST_F(FontsTest, PixelRungsAddTheTruncatedDeltaWithinTenToThirtyTwo)
{
    const struct { double delta; Fonts::EFontPixelSize rung; bool adjusted; int pixels; } cases[] = {
        {-4, Fonts::PixelSize10, true, 10},  {-4, Fonts::PixelSize12, true, 10},
        {-4, Fonts::PixelSize16, true, 12},  {2.9, Fonts::PixelSize32, true, 32},
        {2.9, Fonts::PixelSize14, true, 16}, {1.9, Fonts::PixelSize20, true, 21},
        {-1.5, Fonts::PixelSize16, true, 15}, {4, Fonts::PixelSize16, false, 16},
        {-0.9, Fonts::PixelSize11, true, 11},
    };
    for (const auto& c : cases) {
        fonts.SetFontSizeDelta(c.delta);
        EXPECT_EQ(fonts.FontPixelSizeValue(c.rung, c.adjusted, QString()), c.pixels)
            << c.delta << " " << int(c.rung);
        EXPECT_EQ(fonts.FontPixelSizeText(c.rung, c.adjusted, QString()), QString("%1px").arg(c.pixels));
    }
}

TEST_F(FontsTest, NamedPixelRungsCarryTheirOwnBaseSize)
{
    using Value = int (Fonts::*)(bool, QString) const;
    using Text = QString (Fonts::*)(bool, QString) const;
    const struct { Value value; Text text; int base; } rungs[] = {
        {&Fonts::FontPixelSize10Value, &Fonts::FontPixelSize10Text, 10},
        {&Fonts::FontPixelSize11Value, &Fonts::FontPixelSize11Text, 11},
        {&Fonts::FontPixelSize12Value, &Fonts::FontPixelSize12Text, 12},
        {&Fonts::FontPixelSize14Value, &Fonts::FontPixelSize14Text, 14},
        {&Fonts::FontPixelSize16Value, &Fonts::FontPixelSize16Text, 16},
        {&Fonts::FontPixelSize18Value, &Fonts::FontPixelSize18Text, 18},
        {&Fonts::FontPixelSize20Value, &Fonts::FontPixelSize20Text, 20},
        {&Fonts::FontPixelSize32Value, &Fonts::FontPixelSize32Text, 32},
    };
    fonts.SetFontSizeDelta(1);
    for (const auto& r : rungs) {
        const int adjusted = std::min(r.base + 1, 32);
        EXPECT_EQ((fonts.*r.value)(false, QString()), r.base);
        EXPECT_EQ((fonts.*r.value)(true, QStringLiteral("ignored")), adjusted);
        EXPECT_EQ((fonts.*r.text)(true, QString()), QString("%1px").arg(adjusted));
        EXPECT_EQ((fonts.*r.text)(false, QString()), QString("%1px").arg(r.base));
    }
}

TEST_F(FontsTest, PointRungsFollowTheTableAndClampOnlyWhenAdjusted)
{
    using Value = double (Fonts::*)(bool) const;
    using Text = QString (Fonts::*)(bool) const;
    // The 8-point rung stands for 10.5 points.
    const struct { Value value; Text text; double base; const char* baseText; const char* plusHalf; } rungs[] = {
        {&Fonts::FontPointSize7_5Value, &Fonts::FontPointSize7_5Text, 7.5, "7.5pt", "8pt"},
        {&Fonts::FontPointSize8Value, &Fonts::FontPointSize8Text, 10.5, "10.5pt", "11pt"},
        {&Fonts::FontPointSize9Value, &Fonts::FontPointSize9Text, 9, "9pt", "9.5pt"},
        {&Fonts::FontPointSize10_5Value, &Fonts::FontPointSize10_5Text, 10.5, "10.5pt", "11pt"},
        {&Fonts::FontPointSize12Value, &Fonts::FontPointSize12Text, 12, "12pt", "12.5pt"},
        {&Fonts::FontPointSize13_5Value, &Fonts::FontPointSize13_5Text, 13.5, "13.5pt", "14pt"},
        {&Fonts::FontPointSize15Value, &Fonts::FontPointSize15Text, 15, "15pt", "15.5pt"},
        {&Fonts::FontPointSize24Value, &Fonts::FontPointSize24Text, 24, "24pt", "24pt"},
    };
    for (const auto& r : rungs) {
        fonts.SetFontSizeDelta(0.5);
        EXPECT_EQ((fonts.*r.value)(false), r.base);
        EXPECT_EQ((fonts.*r.text)(false), QLatin1String(r.baseText));
        EXPECT_EQ((fonts.*r.text)(true), QLatin1String(r.plusHalf)) << r.baseText;
        fonts.SetFontSizeDelta(-4);
        EXPECT_EQ((fonts.*r.value)(true), std::max(7.5, r.base - 4)) << r.baseText;
        fonts.SetFontSizeDelta(3);
        EXPECT_EQ((fonts.*r.value)(true), std::min(24.0, r.base + 3)) << r.baseText;
        EXPECT_EQ((fonts.*r.value)(false), r.base);
    }
}

TEST_F(FontsTest, PointTableGivesTenAndAHalfOutsideTheLadder)
{
    const struct { int index; double points; } cases[] = {
        {0, 7.5}, {1, 10.5}, {2, 9}, {3, 10.5}, {4, 12}, {5, 13.5}, {6, 15}, {7, 24}, {8, 10.5}, {-1, 10.5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fonts.ToFontPointValue(static_cast<Fonts::EFontPointSize>(c.index)), c.points) << c.index;
}

TEST_F(FontsTest, FormatsWholeSizesWithoutDecimalsAndOthersWithOne)
{
    const struct { double size; Fonts::EFontSizeUnit unit; const char* text; } cases[] = {
        {10.0000001, Fonts::UnitPixel, "10px"}, {13.5, Fonts::UnitPoint, "13.5pt"},
        {9, Fonts::UnitPoint, "9pt"}, {12.26, Fonts::UnitPoint, "12.3pt"},
        {-0.0000001, Fonts::UnitPoint, "0pt"}, {16, static_cast<Fonts::EFontSizeUnit>(7), "16pt"},
        {1e300, Fonts::UnitPixel, nullptr}, {std::numeric_limits<double>::quiet_NaN(), Fonts::UnitPoint, nullptr},
    };
    for (const auto& c : cases) {
        const QString text = fonts.FormatFontSize(c.size, c.unit);
        if (c.text)
            EXPECT_EQ(text, QLatin1String(c.text)) << c.size;
        else  // absurd sizes still give a unit-suffixed text, without overflow
            EXPECT_TRUE(text.endsWith(c.unit == Fonts::UnitPixel ? "px" : "pt")) << text.toStdString();
    }
}

TEST_F(FontsTest, ValidationClampsToTheLadder)
{
    EXPECT_EQ(fonts.ValidateFontPixelSize(40, QString()), 32);
    EXPECT_EQ(fonts.ValidateFontPixelSize(3, QString()), 10);
    EXPECT_EQ(fonts.ValidateFontPixelSize(17, QString()), 17);
    EXPECT_EQ(fonts.ValidateFontPointSize(5), 7.5);
    EXPECT_EQ(fonts.ValidateFontPointSize(30), 24);
    EXPECT_EQ(fonts.ValidateFontPointSize(11.25), 11.25);
}

TEST_F(FontsTest, MainFamilyIsWhatTheFontSystemResolved)
{
    const QStringList installed = QFontDatabase().families();
    // Real families of the set-up's font packages; generic aliases such as "Sans Serif" resolve
    // to another name.
    QString twoWords;
    for (const char* family : {"Lato Medium", "Lato Light", "DejaVu Sans"})
        if (installed.contains(QLatin1String(family))) {
            twoWords = QLatin1String(family);
            break;
        }
    ASSERT_FALSE(twoWords.isEmpty()) << "fonts-lato is not installed";
    fonts.SetMainFontFamily(twoWords);
    EXPECT_EQ(fonts.MainFontFamily(), twoWords);
    EXPECT_EQ(fonts.MainFontFamilyInStyle(), "'" + twoWords + "'");

    const QString missing = QStringLiteral("No Such Family Anywhere");
    fonts.SetMainFontFamily(missing);
    EXPECT_NE(fonts.MainFontFamily(), missing);
    EXPECT_FALSE(fonts.MainFontFamily().isEmpty());
    EXPECT_TRUE(installed.contains(fonts.MainFontFamily())) << fonts.MainFontFamily().toStdString();
    EXPECT_EQ(fonts.MainFontFamilyInStyle(), "'" + fonts.MainFontFamily() + "'");
}

TEST_F(FontsTest, ConversionsFollowTheScreenResolution)
{
    const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInchY();
    const struct { Fonts::EFontPointSize rung; double points; } rungs[] = {
        {Fonts::PointSize12, 12}, {Fonts::PointSize24, 24}, {Fonts::PointSize8, 10.5},
        {static_cast<Fonts::EFontPointSize>(9), 10.5},
    };
    for (const auto& r : rungs) {
        const int pixels = fonts.ToFontPixelSize(r.rung, QStringLiteral("Lato"), QFont::Bold, true);
        EXPECT_NEAR(pixels, r.points * dpi / 72.0, 1.0) << r.points;
    }
    const double points = fonts.ToFontPointSize(Fonts::PixelSize32, QStringLiteral("Lato"), QFont::Normal, false);
    EXPECT_NEAR(points, 32 * 72.0 / dpi, 0.5);

    QFont font(QStringLiteral("Lato"));
    font.setPixelSize(20);
    EXPECT_EQ(fonts.ToFontPixelSize(font), 20);
    EXPECT_NEAR(fonts.ToFontPointSize(font), 20 * 72.0 / dpi, 0.5);
}

} // namespace
