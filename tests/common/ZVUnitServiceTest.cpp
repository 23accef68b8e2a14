#include <gtest/gtest.h>

#include <string>

#include "common/ZVUnitService.h"

using namespace Quarvel::Dorimund::Common;
typedef ZVUnitService US;

namespace {

// Restores the process-wide settings after each case.
class UnitServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        US::setUnitType(US::Meter);
        US::setUnitPrecision(3);
        US::setUnitAdapted(true);
    }
    void TearDown() override { SetUp(); }

    static std::wstring adapted(double value, US::UnitType* unitOut = nullptr)
    {
        US::UnitType unit = US::Meter;
        int precision = US::getUnitPrecision();
        std::wstring text = US::getAdaptedDisplayStringWithUnit(value, precision, unit, true).w_str();
        if (unitOut)
            *unitOut = unit;
        return text;
    }
};

} // namespace

TEST_F(UnitServiceTest, Conversions)
{
    EXPECT_DOUBLE_EQ(10000.0, US::convertUnits(1, US::Meter, US::Centimeter, 2));
    EXPECT_DOUBLE_EQ(0.002, US::convertUnits(2, US::Millimeter, US::Meter, 0));
    EXPECT_NEAR(0.999998, US::convertUnits(1, US::Foot, US::USSurveyFoot, 1), 1e-6);
    EXPECT_DOUBLE_EQ(1e9, US::convertUnits(1, US::Meter, US::Millimeter, 3));
    EXPECT_DOUBLE_EQ(7.0, US::convertUnits(7, static_cast<US::UnitType>(5), US::Meter, 1));
    US::setUnitType(US::Centimeter);
    EXPECT_DOUBLE_EQ(250.0, US::convertUnits(2.5, US::Meter, static_cast<US::UnitType>(0), 1));
    EXPECT_DOUBLE_EQ(100.0, US::getUnitScale(static_cast<US::UnitType>(0)));
    EXPECT_DOUBLE_EQ(1.0, US::getUnitScale(static_cast<US::UnitType>(9)));
    EXPECT_DOUBLE_EQ(0.000621371192, US::getUnitScale(US::Mile));
}

TEST_F(UnitServiceTest, AbbreviationLookupFollowsCodeOrder)
{
    struct Case { wchar_t const* text; bool found; int type; double scale; };
    Case const cases[] = {
        {L"ft", true, 2, 3.2808333333333},
        {L"in", true, 3, 39.37},
        {L"mi", true, 11, 0.00062136994937697},
        {L"0'-0\"", true, 101, 3.2808333333333},
        {L"\u00B5m", true, 51, 1000000.0},
        {L"mm", true, 19, 1000.0},
        {L"FT", false, 1, 1.0},
        {L"", false, 1, 1.0},
    };
    for (Case const& c : cases) {
        double scale = -1;
        US::UnitType type = US::Inch;
        EXPECT_EQ(c.found, US::findUnitScaleAndType(ZVString(c.text), scale, type));
        EXPECT_EQ(c.type, type);
        EXPECT_DOUBLE_EQ(c.scale, scale);
    }
}

TEST_F(UnitServiceTest, DescriptionsAndMappings)
{
    EXPECT_STREQ(L"mm\u00B3", US::getUnitDescription(US::Millimeter, 3).w_str());
    EXPECT_STREQ(L"cm\u00B2", US::getUnitDescription(US::Centimeter, 2).w_str());
    EXPECT_STREQ(L"m\u2074", US::getUnitDescription(US::Meter, 4).w_str());
    EXPECT_STREQ(L"m\u2070", US::getUnitDescription(US::Meter, 0).w_str());
    EXPECT_STREQ(L"m", US::getUnitDescription(static_cast<US::UnitType>(5), 1).w_str());
    EXPECT_STREQ(L"m", US::getUnitDisplayString().w_str());
    US::setUnitType(US::FootAndInch);
    EXPECT_TRUE(US::getUnitDisplayString().Empty());

    EXPECT_TRUE(US::isImperial(static_cast<US::UnitType>(0)));
    EXPECT_TRUE(US::isImperial(US::USSurveyFootAndInch));
    EXPECT_TRUE(US::isImperial(static_cast<US::UnitType>(60)));
    EXPECT_FALSE(US::isImperial(US::Micrometer));
    EXPECT_FALSE(US::isImperial(US::Kilometer));

    US::UnitType out = US::Meter;
    US::getUSUnitType(US::Mile, true, out);
    EXPECT_EQ(US::USSurveyMile, out);
    US::getUSUnitType(US::Mile, false, out);
    EXPECT_EQ(US::Mile, out);
    US::getUSUnitType(US::Meter, true, out);
    EXPECT_EQ(US::Meter, out);
    bool mapped = false;
    US::getInternationalUnitType(US::USSurveyFootAndInch, mapped, out);
    EXPECT_TRUE(mapped);
    EXPECT_EQ(US::FootAndInch, out);
    US::getInternationalUnitType(US::Centimeter, mapped, out);
    EXPECT_FALSE(mapped);
    EXPECT_EQ(US::Centimeter, out);
}

TEST_F(UnitServiceTest, AdaptedDisplayInMetricUnits)
{
    US::UnitType unit;
    EXPECT_EQ(L"0.500 m", adapted(0.5, &unit));
    EXPECT_EQ(US::Meter, unit);
    EXPECT_EQ(L"5 cm", adapted(0.05, &unit));
    EXPECT_EQ(US::Centimeter, unit);
    EXPECT_EQ(L"-5 cm", adapted(-0.05));
    EXPECT_EQ(L"1.2345 km", adapted(1234.5));
    EXPECT_EQ(L"0 mm", adapted(0.00001, &unit));
    EXPECT_EQ(US::Millimeter, unit);
    US::setUnitAdapted(false);
    EXPECT_EQ(L"0.050 m", adapted(0.05));

    US::setUnitAdapted(true);
    US::setUnitType(US::Kilometer);
    EXPECT_EQ(L"0.5 m", adapted(0.0005));

    US::UnitType u = US::Meter;
    int precision = 2;
    EXPECT_STREQ(L"0.50", US::getAdaptedDisplayStringWithUnit(0.5, precision, u, false).w_str());
}

TEST_F(UnitServiceTest, AdaptedDisplayInImperialUnits)
{
    US::UnitType unit;
    US::setUnitType(US::Foot);
    EXPECT_EQ(L"6 in", adapted(0.5, &unit));
    EXPECT_EQ(US::Inch, unit);
    EXPECT_EQ(L"0.114 mi", adapted(600));
    US::setUnitType(US::Mile);
    EXPECT_EQ(L"264 ft", adapted(0.05));
    US::setUnitType(US::USSurveyFoot);
    EXPECT_EQ(L"6 in", adapted(0.5, &unit));
    EXPECT_EQ(US::USSurveyInch, unit);
    // Units without rules stay as they are.
    US::setUnitType(US::Micrometer);
    EXPECT_EQ(L"0.001 \u00B5m", adapted(0.001));
}

TEST_F(UnitServiceTest, PlainDisplayStrings)
{
    US::setUnitType(US::Centimeter);
    EXPECT_STREQ(L"123.457", US::getDisplayString(1.234567).w_str());
    EXPECT_STREQ(L"-50.0", US::getDisplayStringWithMeter(-0.5, 1).w_str());
    US::setUnitType(US::FootAndInch);
    EXPECT_STREQ(L"3'- 3 3/8\"", US::getDisplayString(1.0).w_str());
}

TEST_F(UnitServiceTest, FeetAndInches)
{
    struct Case { double metres; int fraction; bool us; bool truncate; wchar_t const* text; };
    Case const cases[] = {
        {1.0, 3, false, false, L"3'- 3 3/8\""},
        {1.0, 3, false, true, L"3'- 3 2/8\""},
        {0.3048, 0, false, false, L"1'- 0 \""},
        {11.99 / 39.37007874016, 0, false, false, L"0'- 12 \""},
        {11.99 / 39.37007874016, 0, false, true, L"0'- 11 \""},
        {11.99 / 39.37007874016, 4, false, false, L"0'- 12 \""},
        {-1.0, 1, false, false, L"-3'- 3 1/2\""},
        {1.0, 7, false, false, L"3'- 3 \""},
        {1.0, 2, true, false, L"3'- 3 1/4\""},
        {(12 + 4.5) / 39.37007874016, 3, false, false, L"1'- 4 4/8\""},
    };
    for (Case const& c : cases) {
        EXPECT_STREQ(c.text, US::getDisplayStringInFeetAndInch(c.metres, c.fraction, c.us, c.truncate).w_str())
            << c.metres << " fraction " << c.fraction;
    }
}

TEST_F(UnitServiceTest, RenamedAbbreviationsAreUsedAndFound)
{
    US::getUnitScale(US::Meter); // the table is filled from here on
    US::setTypeString(US::Centimeter, ZVString(L"cent"));
    US::setTypeString(static_cast<US::UnitType>(5), ZVString(L"none"));
    EXPECT_STREQ(L"cent\u00B2", US::getUnitDescription(US::Centimeter, 2).w_str());
    double scale = 0;
    US::UnitType type = US::Meter;
    EXPECT_TRUE(US::findUnitScaleAndType(ZVString(L"cent"), scale, type));
    EXPECT_EQ(US::Centimeter, type);
    EXPECT_FALSE(US::findUnitScaleAndType(ZVString(L"cm"), scale, type));
    EXPECT_FALSE(US::findUnitScaleAndType(ZVString(L"none"), scale, type));
    US::setTypeString(US::Centimeter, ZVString(L"cm"));
    EXPECT_TRUE(US::findUnitScaleAndType(ZVString(L"cm"), scale, type));
}
