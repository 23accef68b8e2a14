#include "app/libbasicutil/Conversion.h"

#include <gtest/gtest.h>

#include <climits>

using namespace Quarvel::Halvestra::Tarnquist::Application::Utilities;

TEST(Conversion, ColourTexts)
{
    struct Case {
        const char* text;
        QColor expected; // invalid when the text is to be refused
    };
    const Case cases[] = {
        {"255,255,255", QColor(255, 255, 255, 255)},
        {"149,196,228,180", QColor(149, 196, 228, 180)},
        {"0, 113, 188, 192", QColor(0, 113, 188, 192)},
        {" 7 ,8,9 ", QColor(7, 8, 9)},
        {"x,0,0", QColor(0, 0, 0, 255)},
        {",,", QColor(0, 0, 0, 255)},
        {"1,2", QColor()},
        {"1,2,3,4,5", QColor()},
        {"", QColor()},
        {"300,0,0", QColor()},
        {"0,0,0,256", QColor()},
        {"-1,0,0", QColor()},
        {"99999999999999,0,0", QColor(0, 0, 0)},
    };
    for (const Case& c : cases) {
        const QColor colour = Conversion::ToQColor(QString::fromLatin1(c.text));
        EXPECT_EQ(colour.isValid(), c.expected.isValid()) << c.text;
        if (c.expected.isValid()) {
            EXPECT_EQ(colour.rgba(), c.expected.rgba()) << c.text;
        }
    }
}

TEST(Conversion, ColoursForTheGraphicsSide)
{
    const Zenthor::Objects::Color4 c4 = Conversion::ToColor4(QColor(255, 0, 51, 128));
    EXPECT_FLOAT_EQ(c4.r, 1.0f);
    EXPECT_FLOAT_EQ(c4.g, 0.0f);
    EXPECT_FLOAT_EQ(c4.b, 0.2f);
    EXPECT_NEAR(c4.a, 0.502f, 1e-3f);
    const Zenthor::Objects::Color3 c3 = Conversion::ToColor3(QColor(0, 255, 102));
    EXPECT_FLOAT_EQ(c3.r, 0.0f);
    EXPECT_FLOAT_EQ(c3.g, 1.0f);
    EXPECT_FLOAT_EQ(c3.b, 0.4f);
}

TEST(Conversion, SizeTexts)
{
    EXPECT_EQ(Conversion::ToQSize(QStringLiteral("640,480")), QSize(640, 480));
    EXPECT_EQ(Conversion::ToQSize(QStringLiteral(" 32 , 16")), QSize(32, 16));
    EXPECT_EQ(Conversion::ToQSize(QStringLiteral("640")), QSize(-1, -1));
    EXPECT_EQ(Conversion::ToQSize(QStringLiteral("1,2,3")), QSize(-1, -1));
    EXPECT_EQ(Conversion::ToQSize(QStringLiteral("a,7")), QSize(0, 7));
}

TEST(Conversion, CountsBytesAndDurations)
{
    const std::pair<long long, const char*> counts[] = {
        {-5, "-5"}, {0, "0"}, {999, "999"}, {1000, "1k"}, {1999, "1k"}, {999999, "999k"},
        {1000000, "1M"}, {2500000, "2M"}, {LLONG_MAX, "9223372036854M"}};
    for (const auto& c : counts)
        EXPECT_EQ(Conversion::NumbersToString(c.first), QLatin1String(c.second)) << c.first;

    const long long KB = 1024, MB = KB * KB, GB = MB * KB, PB = GB * KB * KB;
    const std::pair<long long, const char*> bytes[] = {
        {0, "0.0Byte"}, {1023, "1023.0Byte"}, {1024, "1.0KB"}, {1536, "1.5KB"}, {MB, "1.0MB"},
        {GB, "1.0GB"}, {1024 * GB, "1.0TB"}, {PB, "1.0PB"}, {2048 * PB, "2048.0PB"}, {-10, "-10.0Byte"}};
    for (const auto& c : bytes)
        EXPECT_EQ(Conversion::BytesToString(c.first), QLatin1String(c.second)) << c.first;

    const std::pair<long long, const char*> durations[] = {
        {-3, "1 min"}, {0, "1 min"}, {60, "1 min"}, {61, "2 mins"}, {120, "2 mins"}, {3599, "60 mins"},
        {3600, "1 hr"}, {7200, "2 hrs"}, {3630, "1 hr 0 mins"}, {3659, "1 hr 0 mins"}, {3700, "1 hr 1 min"},
        {7260, "2 hrs 1 min"}, {7322, "2 hrs 2 mins"}};
    for (const auto& c : durations)
        EXPECT_EQ(Conversion::SecondsToString(c.first), QLatin1String(c.second)) << c.first;
}

TEST(Conversion, UnitStepStopsAtTheLastUnit)
{
    long long bytes = LLONG_MAX;
    long long unit = 1024LL * 1024 * 1024 * 1024 * 1024;
    QString name = QStringLiteral("PB");
    Conversion::ConvertToNextUnitLevel(bytes, unit, name);
    EXPECT_EQ(name, QStringLiteral("PB"));
    EXPECT_EQ(unit, 1024LL * 1024 * 1024 * 1024 * 1024);
}
