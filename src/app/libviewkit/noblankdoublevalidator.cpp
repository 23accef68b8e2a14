#include "noblankdoublevalidator.h"

#include <QRegularExpression>

VIEWKIT_NAMESPACE_BEGIN

NoBlankDoubleValidator::NoBlankDoubleValidator(double bottom, double top, int decimals, QObject* parent, bool flag)
    : QDoubleValidator(bottom, top, decimals, parent), mFlag(flag)
{
    setNotation(QDoubleValidator::StandardNotation);
}

QChar NoBlankDoubleValidator::DecimalPoint() const
{
    return locale().decimalPoint();
}

QValidator::State NoBlankDoubleValidator::validate(QString& text, int& pos) const
{
    const double value = text.toDouble();
    const QChar point = DecimalPoint();
    if (value > top())
        return Intermediate;
    if (text.isEmpty())
        return Acceptable;
    if (value == 0.0)
        return Acceptable;
    if (decimals() == 0 && text.contains(point))
        return Invalid;
    if (text.at(0) == point)
        return Intermediate;
    if (text.size() >= 2 && text.at(0) == QLatin1Char('0') && text.at(1) != point)
        return Intermediate;
    return QDoubleValidator::validate(text, pos);
}

void NoBlankDoubleValidator::fixup(QString& text) const
{
    if (text.toDouble() > top()) {
        text = QString::number(top(), 'f', decimals());
        return;
    }
    if (text.size() >= 2)
        text.remove(QRegularExpression(QStringLiteral("^[0]*")));
    if (!text.isEmpty() && text.at(0) == DecimalPoint())
        text.prepend(QLatin1Char('0'));
}

VIEWKIT_NAMESPACE_END
