#pragma once

#include "common/ZVString.h"

namespace Quarvel {
namespace Dorimund {
namespace Common {

// Process-wide authority on length units: codes, scales per metre,
// abbreviations, the current display unit and display strings.
// A unit code of 0 always stands for the current unit.
class ZVUnitService
{
public:
    enum UnitType {
        Meter = 1,
        USSurveyFoot = 2,
        USSurveyInch = 3,
        Foot = 4,
        Inch = 6,
        Centimeter = 7,
        Kilometer = 8,
        USSurveyMile = 11,
        Mile = 13,
        Millimeter = 19,
        Micrometer = 51,
        USSurveyFootAndInch = 101,
        FootAndInch = 102
    };

    ZVUnitService() {}
    ~ZVUnitService() {}

    static UnitType getUnitType();
    static void setUnitType(UnitType type);
    static int getUnitPrecision();
    static void setUnitPrecision(int precision);
    static bool getUnitAdapted();
    static void setUnitAdapted(bool adapted);

    static void getUSUnitType(UnitType type, bool toUS, UnitType& out);
    static void getInternationalUnitType(UnitType type, bool& mapped, UnitType& out);
    static bool isImperial(UnitType type);

    static double getUnitScale(UnitType type);
    static bool findUnitScaleAndType(ZVString const& text, double& scale, UnitType& type);
    static ZVString getUnitDescription(UnitType type, int power);
    static double convertUnits(double value, UnitType from, UnitType to, unsigned short power);

    static ZVString getDisplayStringWithMeter(double metres, int precision);
    static ZVString getDisplayString(double const& metres);
    static ZVString getUnitDisplayString();
    static ZVString getAdaptedDisplayStringWithUnit(double const& value, int const& precision, UnitType& unit,
                                                    bool const& withUnit);
    static ZVString getDisplayStringInFeetAndInch(double const& metres, int const& fraction, bool usSurvey,
                                                  bool truncate);
    static void setTypeString(UnitType type, ZVString text);
};

typedef ZVUnitService::UnitType UnitType;

} // namespace Common
} // namespace Dorimund
} // namespace Quarvel
