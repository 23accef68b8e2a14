#include "formattedintvaluevalidator.h"

#include "objects/Util.h"

#include <cmath>
#include <limits>

VIEWKIT_NAMESPACE_BEGIN

namespace {

// The reader truncates to 64 bits without a check; a count it cannot hold is no count.
bool FitsIn64Bits(const QString& text)
{
    static const QString suffixes = QStringLiteral("KMGTPE");
    QString number = text;
    int exponent = 0;
    if (!number.isEmpty()) {
        const int suffix = suffixes.indexOf(number.back());
        if (suffix >= 0) {
            exponent = suffix + 1;
            number.chop(1);
        }
    }
    bool ok = false;
    const double value = number.toDouble(&ok) * std::pow(1000.0, exponent);
    if (!ok || !std::isfinite(value))
        return false;
    // 2^63 is exactly representable; the range is [-2^63, 2^63).
    return value >= -9223372036854775808.0 && value < 9223372036854775808.0;
}

} // namespace

FormattedIntValueValidator::FormattedIntValueValidator(bool flag, QObject* parent)
    : QValidator(parent), mMinimum(0), mMaximum(std::numeric_limits<long long>::max()), mFlag(flag)
{
}

void FormattedIntValueValidator::SetValueRanges(long long minimum, long long maximum)
{
    mMinimum = minimum;
    mMaximum = maximum;
}

QValidator::State FormattedIntValueValidator::validate(QString& text, int&) const
{
    long long value = 0;
    if (!Zenthor::Objects::Util::GetCountFromFormatString(value, text.toStdWString(), false))
        return Invalid;
    if (!FitsIn64Bits(text))
        return Invalid;
    return (value >= mMinimum && value <= mMaximum) ? Acceptable : Invalid;
}

VIEWKIT_NAMESPACE_END
