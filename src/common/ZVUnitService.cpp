#include "common/ZVUnitService.h"

#include <atomic>
#include <cmath>
#include <locale>
#include <map>
#include <mutex>
#include <sstream>
#include <string>

namespace Quarvel {
namespace Dorimund {
namespace Common {

namespace {

using UnitType = ZVUnitService::UnitType;

std::wstring Meter_String = L"m";
std::wstring Millimeter_String = L"mm";
std::wstring Centimeter_String = L"cm";
std::wstring Foot_String = L"ft";
std::wstring FootAndInch_String = L"0'-0\"";
std::wstring Inch_String = L"in";
std::wstring Mile_String = L"mi";
std::wstring Kilometer_String = L"km";
std::wstring Micrometer_String = L"\u00B5m";

struct UnitInfo
{
    std::wstring text;
    double scale;
};

// The table is filled on first use; one lock keeps fill, reads and renames
// consistent when several threads format at once.
std::mutex g_TableLock;
std::map<UnitType, UnitInfo> mUnitInfoMap;

std::atomic<int> mUnitType{ZVUnitService::Meter};
std::atomic<int> mUnitPrecision{3};
std::atomic<bool> mAutoUnitAdapt{true};

void initUnitInfoMap()
{
    if (!mUnitInfoMap.empty())
        return;
    mUnitInfoMap = {
        {ZVUnitService::Meter, {Meter_String, 1.0}},
        {ZVUnitService::USSurveyFoot, {Foot_String, 3.2808333333333}},
        {ZVUnitService::USSurveyInch, {Inch_String, 39.37}},
        {ZVUnitService::Foot, {Foot_String, 3.280839895013}},
        {ZVUnitService::Inch, {Inch_String, 39.37007874016}},
        {ZVUnitService::Centimeter, {Centimeter_String, 100.0}},
        {ZVUnitService::Kilometer, {Kilometer_String, 0.001}},
        {ZVUnitService::USSurveyMile, {Mile_String, 0.00062136994937697}},
        {ZVUnitService::Mile, {Mile_String, 0.000621371192}},
        {ZVUnitService::Millimeter, {Millimeter_String, 1000.0}},
        {ZVUnitService::Micrometer, {Micrometer_String, 1000000.0}},
        {ZVUnitService::USSurveyFootAndInch, {FootAndInch_String, 3.2808333333333}},
        {ZVUnitService::FootAndInch, {FootAndInch_String, 3.280839895013}},
    };
}

UnitType resolve(UnitType type)
{
    return static_cast<int>(type) == 0 ? static_cast<UnitType>(mUnitType.load()) : type;
}

double scaleOf(UnitType type)
{
    std::lock_guard<std::mutex> guard(g_TableLock);
    initUnitInfoMap();
    auto it = mUnitInfoMap.find(resolve(type));
    return it == mUnitInfoMap.end() ? 1.0 : it->second.scale;
}

std::wstring textOf(UnitType type)
{
    std::lock_guard<std::mutex> guard(g_TableLock);
    initUnitInfoMap();
    auto it = mUnitInfoMap.find(resolve(type));
    return it == mUnitInfoMap.end() ? Meter_String : it->second.text;
}

std::string fixed(double value, int precision)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.setf(std::ios::fixed, std::ios::floatfield);
    out.precision(precision < 0 ? 0 : precision);
    out << value;
    return out.str();
}

std::wstring widen(std::string const& text)
{
    return std::wstring(text.begin(), text.end());
}

ZVString make(std::wstring const& text)
{
    return ZVString(text.c_str());
}

} // namespace

ZVUnitService::UnitType ZVUnitService::getUnitType() { return static_cast<UnitType>(mUnitType.load()); }
void ZVUnitService::setUnitType(UnitType type) { mUnitType = type; }
int ZVUnitService::getUnitPrecision() { return mUnitPrecision; }
void ZVUnitService::setUnitPrecision(int precision) { mUnitPrecision = precision; }
bool ZVUnitService::getUnitAdapted() { return mAutoUnitAdapt; }
void ZVUnitService::setUnitAdapted(bool adapted) { mAutoUnitAdapt = adapted; }

void ZVUnitService::getUSUnitType(UnitType type, bool toUS, UnitType& out)
{
    out = type;
    if (!toUS)
        return;
    switch (type) {
    case Foot: out = USSurveyFoot; break;
    case Inch: out = USSurveyInch; break;
    case Mile: out = USSurveyMile; break;
    case FootAndInch: out = USSurveyFootAndInch; break;
    default: break;
    }
}

void ZVUnitService::getInternationalUnitType(UnitType type, bool& mapped, UnitType& out)
{
    mapped = true;
    switch (type) {
    case USSurveyFoot: out = Foot; break;
    case USSurveyInch: out = Inch; break;
    case USSurveyMile: out = Mile; break;
    case USSurveyFootAndInch: out = FootAndInch; break;
    default:
        out = type;
        mapped = false;
        break;
    }
}

bool ZVUnitService::isImperial(UnitType type)
{
    switch (static_cast<int>(type)) {
    case Meter:
    case Centimeter:
    case Kilometer:
    case Millimeter:
    case Micrometer:
        return false;
    default:
        return true;
    }
}

double ZVUnitService::getUnitScale(UnitType type)
{
    return scaleOf(type);
}

bool ZVUnitService::findUnitScaleAndType(ZVString const& text, double& scale, UnitType& type)
{
    std::lock_guard<std::mutex> guard(g_TableLock);
    initUnitInfoMap();
    std::wstring wanted(text.w_str(), text.Length());
    for (auto const& entry : mUnitInfoMap) {
        if (entry.second.text == wanted) {
            type = entry.first;
            scale = entry.second.scale;
            return true;
        }
    }
    type = Meter;
    scale = 1.0;
    return false;
}

ZVString ZVUnitService::getUnitDescription(UnitType type, int power)
{
    std::wstring text = textOf(type);
    if (power == 2)
        text.push_back(L'\u00B2');
    else if (power == 3)
        text.push_back(L'\u00B3');
    else if (power != 1)
        text.push_back(static_cast<wchar_t>(0x2070 + power));
    return make(text);
}

double ZVUnitService::convertUnits(double value, UnitType from, UnitType to, unsigned short power)
{
    if (power == 0)
        power = 1;
    return value * std::pow(scaleOf(to) / scaleOf(from), power);
}

ZVString ZVUnitService::getDisplayStringWithMeter(double metres, int precision)
{
    return make(widen(fixed(metres * scaleOf(static_cast<UnitType>(0)), precision)));
}

ZVString ZVUnitService::getDisplayString(double const& metres)
{
    int precision = mUnitPrecision;
    switch (getUnitType()) {
    case USSurveyFootAndInch:
        return getDisplayStringInFeetAndInch(metres, precision, true, false);
    case FootAndInch:
        return getDisplayStringInFeetAndInch(metres, precision, false, false);
    default:
        return getDisplayStringWithMeter(metres, precision);
    }
}

ZVString ZVUnitService::getUnitDisplayString()
{
    UnitType current = getUnitType();
    if (current == USSurveyFootAndInch || current == FootAndInch)
        return ZVString();
    return getUnitDescription(static_cast<UnitType>(0), 1);
}

namespace {

struct StepRule
{
    int source;
    bool below; // condition m < limit, otherwise m >= limit
    double limit;
    int target;
    double factor;
};

StepRule const kStepRules[] = {
    {ZVUnitService::Kilometer, true, 0.01, ZVUnitService::Meter, 1000},
    {ZVUnitService::Meter, true, 0.1, ZVUnitService::Centimeter, 100},
    {ZVUnitService::Centimeter, true, 1, ZVUnitService::Millimeter, 10},
    {ZVUnitService::Meter, false, 1000, ZVUnitService::Kilometer, 0.001},
    {ZVUnitService::Centimeter, false, 100, ZVUnitService::Meter, 0.01},
    {ZVUnitService::Millimeter, false, 10, ZVUnitService::Centimeter, 0.1},
    {ZVUnitService::Foot, true, 1, ZVUnitService::Inch, 12},
    {ZVUnitService::Foot, false, 528, ZVUnitService::Mile, 0.0001893939394},
    {ZVUnitService::Mile, true, 0.1, ZVUnitService::Foot, 5280},
    {ZVUnitService::Inch, false, 12, ZVUnitService::Foot, 0.0833333333},
    {ZVUnitService::USSurveyFoot, true, 1, ZVUnitService::USSurveyInch, 12},
    {ZVUnitService::USSurveyFoot, false, 528, ZVUnitService::USSurveyMile, 0.00018939393339207},
    {ZVUnitService::USSurveyMile, true, 0.1, ZVUnitService::USSurveyFoot, 5280.0001673225},
    {ZVUnitService::USSurveyInch, false, 12, ZVUnitService::USSurveyFoot, 0.0833333333},
};

} // namespace

ZVString ZVUnitService::getAdaptedDisplayStringWithUnit(double const& value, int const& precision, UnitType& unit,
                                                        bool const& withUnit)
{
    UnitType const current = getUnitType();
    int u = current;
    double m = std::fabs(value);
    if (mAutoUnitAdapt) {
        // Rounding at a border could in theory bounce between two units; a
        // bound on the steps keeps the loop finite.
        for (int steps = 0; steps < 32; ++steps) {
            StepRule const* applied = nullptr;
            for (StepRule const& rule : kStepRules) {
                if (rule.source == u && (rule.below ? m < rule.limit : m >= rule.limit)) {
                    applied = &rule;
                    break;
                }
            }
            if (!applied)
                break;
            m *= applied->factor;
            u = applied->target;
        }
    }

    std::string number;
    if (u == current) {
        number = fixed(m, precision);
    } else {
        int decimals = precision;
        if (u == Meter || u == Foot || u == Inch || u == Kilometer)
            decimals = 4;
        else if (u == Centimeter)
            decimals = 2;
        else if (u == Millimeter)
            decimals = 1;
        number = fixed(m, decimals);
        if (number.find('.') != std::string::npos) {
            while (!number.empty() && number.back() == '0')
                number.pop_back();
            if (!number.empty() && number.back() == '.')
                number.pop_back();
        }
    }
    unit = static_cast<UnitType>(u);

    std::wstring text;
    if (value < 0)
        text = L"-";
    text += widen(number);
    if (withUnit) {
        text += L" ";
        text += getUnitDescription(unit, 1).w_str();
    }
    return make(text);
}

ZVString ZVUnitService::getDisplayStringInFeetAndInch(double const& metres, int const& fraction, bool usSurvey,
                                                      bool truncate)
{
    double inches = std::fabs(metres) * (usSurvey ? 39.37 : 39.37007874016);
    long long feet = static_cast<long long>(inches / 12);
    double rest = inches - 12.0 * static_cast<double>(feet);
    long long whole = static_cast<long long>(rest);
    double f = rest - static_cast<double>(whole);

    std::string fractionText;
    if (fraction == 0) {
        if (!truncate)
            whole += static_cast<long long>(std::floor(f + 0.5));
    } else if (fraction >= 1 && fraction <= 6) {
        long long d = 1LL << fraction;
        long long n = truncate ? static_cast<long long>(f * d)
                               : static_cast<long long>(std::floor(f * d + 0.5));
        if (n == d)
            whole += 1;
        else if (n > 0 && n < d)
            fractionText = std::to_string(n) + "/" + std::to_string(d);
    }

    std::string text;
    if (metres < 0)
        text = "-";
    text += std::to_string(feet) + "'- " + std::to_string(whole) + " " + fractionText + "\"";
    return make(widen(text));
}

void ZVUnitService::setTypeString(UnitType type, ZVString text)
{
    std::lock_guard<std::mutex> guard(g_TableLock);
    std::wstring value(text.w_str(), text.Length());
    if (!mUnitInfoMap.empty()) {
        auto it = mUnitInfoMap.find(type);
        if (it != mUnitInfoMap.end())
            it->second.text = value;
        return;
    }
    switch (type) {
    case Meter: Meter_String = value; break;
    case Foot: Foot_String = value; break;
    case Inch: Inch_String = value; break;
    case Centimeter: Centimeter_String = value; break;
    case Kilometer: Kilometer_String = value; break;
    case Mile: Mile_String = value; break;
    case Millimeter: Millimeter_String = value; break;
    default: break;
    }
}

} // namespace Common
} // namespace Dorimund
} // namespace Quarvel
