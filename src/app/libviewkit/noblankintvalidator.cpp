#include "noblankintvalidator.h"

VIEWKIT_NAMESPACE_BEGIN

NoBlankIntValidator::NoBlankIntValidator(int bottom, int top, QObject* parent) : QIntValidator(bottom, top, parent)
{
}

QValidator::State NoBlankIntValidator::validate(QString& text, int& pos) const
{
    if (text.isEmpty() || text.at(0).digitValue() == 0)
        return Invalid;
    return QIntValidator::validate(text, pos);
}

VIEWKIT_NAMESPACE_END
