#include "Fonts.h"

#include "SharedResources.h"

#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>

namespace Quarvel {
namespace Halvestra {
namespace Tarnquist {
namespace Application {
namespace Resource {

namespace {

const double kMinDelta = -4.0;
const double kMaxDelta = 4.0;
const double kMinPointSize = 7.5;
const double kMaxPointSize = 24.0;
const int kMinPixelSize = 10;
const int kMaxPixelSize = 32;

// Point size of each EFontPointSize rung; the 8-point rung stands for 10.5.
const double kPointTable[] = {7.5, 10.5, 9.0, 10.5, 12.0, 13.5, 15.0, 24.0};
const double kPointOutsideLadder = 10.5;

// The font database lives in the GUI application; without one a font query would crash.
bool FontSystemAvailable()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

} // namespace

Fonts::Fonts() : mFontSizeDelta(0.0) {}

void Fonts::Init()
{
    mFontSizeDelta = 0.0;
}

double Fonts::FontSizeDelta() const
{
    return mFontSizeDelta;
}

void Fonts::SetFontSizeDelta(double delta)
{
    // A NaN would pass through std::clamp and poison every size.
    mFontSizeDelta = std::isnan(delta) ? 0.0 : std::clamp(delta, kMinDelta, kMaxDelta);
}

void Fonts::SetMainFontFamily(QString const& family)
{
    mMainFontFamily = FontSystemAvailable() ? QFontInfo(QFont(family)).family() : family;
    mMainFontFamilyInStyle = QStringLiteral("'%1'").arg(mMainFontFamily);
}

QString const& Fonts::MainFontFamily() const
{
    return mMainFontFamily;
}

QString const& Fonts::MainFontFamilyInStyle() const
{
    return mMainFontFamilyInStyle;
}

double Fonts::ValidateFontPointSize(double size) const
{
    return std::clamp(size, kMinPointSize, kMaxPointSize);
}

int Fonts::ValidateFontPixelSize(int size, QString) const
{
    return std::clamp(size, kMinPixelSize, kMaxPixelSize);
}

double Fonts::ToFontPointValue(EFontPointSize size) const
{
    const int index = static_cast<int>(size);
    if (index < 0 || index >= static_cast<int>(sizeof kPointTable / sizeof kPointTable[0]))
        return kPointOutsideLadder;
    return kPointTable[index];
}

double Fonts::AdjustedPointSize(double base, bool adjusted) const
{
    if (!adjusted)
        return base;
    const double size = mFontSizeDelta + base;
    if (size > kMaxPointSize)
        return kMaxPointSize;
    return std::max(kMinPointSize, size);
}

QString Fonts::PointText(double base, bool adjusted) const
{
    return FormatFontSize(AdjustedPointSize(base, adjusted), UnitPoint);
}

#define MW_POINT_RUNG(name, rung)                                           \
    double Fonts::FontPointSize##name##Value(bool adjusted) const           \
    {                                                                       \
        return AdjustedPointSize(ToFontPointValue(rung), adjusted);         \
    }                                                                       \
    QString Fonts::FontPointSize##name##Text(bool adjusted) const           \
    {                                                                       \
        return PointText(ToFontPointValue(rung), adjusted);                 \
    }
MW_POINT_RUNG(7_5, PointSize7_5)
MW_POINT_RUNG(8, PointSize8)
MW_POINT_RUNG(9, PointSize9)
MW_POINT_RUNG(10_5, PointSize10_5)
MW_POINT_RUNG(12, PointSize12)
MW_POINT_RUNG(13_5, PointSize13_5)
MW_POINT_RUNG(15, PointSize15)
MW_POINT_RUNG(24, PointSize24)
#undef MW_POINT_RUNG

int Fonts::FontPixelSizeValue(EFontPixelSize size, bool adjusted, QString) const
{
    int pixels = static_cast<int>(size);
    if (adjusted)
        pixels += static_cast<int>(std::trunc(mFontSizeDelta));
    if (pixels > kMaxPixelSize)
        return kMaxPixelSize;
    if (pixels < kMinPixelSize)
        return kMinPixelSize;
    return pixels;
}

QString Fonts::FontPixelSizeText(EFontPixelSize size, bool adjusted, QString family) const
{
    return FormatFontSize(FontPixelSizeValue(size, adjusted, family), UnitPixel);
}

#define MW_PIXEL_RUNG(n)                                                        \
    int Fonts::FontPixelSize##n##Value(bool adjusted, QString family) const     \
    {                                                                           \
        return FontPixelSizeValue(PixelSize##n, adjusted, family);              \
    }                                                                           \
    QString Fonts::FontPixelSize##n##Text(bool adjusted, QString family) const  \
    {                                                                           \
        return FontPixelSizeText(PixelSize##n, adjusted, family);               \
    }
MW_PIXEL_RUNG(10)
MW_PIXEL_RUNG(11)
MW_PIXEL_RUNG(12)
MW_PIXEL_RUNG(14)
MW_PIXEL_RUNG(16)
MW_PIXEL_RUNG(18)
MW_PIXEL_RUNG(20)
MW_PIXEL_RUNG(32)
#undef MW_PIXEL_RUNG

QString Fonts::FormatFontSize(double size, EFontSizeUnit unit) const
{
    QString const& format = unit == UnitPixel ? FONT_SIZE_PIXEL_FORMAT : FONT_SIZE_POINT_FORMAT;
    const double whole = std::trunc(size);
    if (std::fabs(size - whole) < 0.000001)
        return format.arg(QString::number(whole + 0.0, 'f', 0)); // + 0.0 turns -0 into 0
    return format.arg(size, 0, 'f', 1);
}

int Fonts::ToFontPixelSize(EFontPointSize size, QString family, int weight, bool italic)
{
    if (!FontSystemAvailable())
        return -1;
    QFont font(family, -1, weight, italic);
    font.setPointSizeF(ToFontPointValue(size));
    return QFontInfo(font).pixelSize();
}

int Fonts::ToFontPixelSize(QFont font)
{
    if (!FontSystemAvailable())
        return -1;
    return QFontInfo(font).pixelSize();
}

double Fonts::ToFontPointSize(EFontPixelSize size, QString family, int weight, bool italic)
{
    if (!FontSystemAvailable())
        return -1.0;
    QFont font(family, -1, weight, italic);
    font.setPixelSize(static_cast<int>(size));
    return QFontInfo(font).pointSizeF();
}

double Fonts::ToFontPointSize(QFont font)
{
    if (!FontSystemAvailable())
        return -1.0;
    return QFontInfo(font).pointSizeF();
}

} // namespace Resource
} // namespace Application
} // namespace Tarnquist
} // namespace Halvestra
} // namespace Quarvel
