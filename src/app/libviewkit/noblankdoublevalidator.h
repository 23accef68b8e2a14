#pragma once
// A decimal field kept within its upper bound, with its leading zeros tidied.

#include "viewkitdefs.h"

#include <QDoubleValidator>

VIEWKIT_NAMESPACE_BEGIN

class NoBlankDoubleValidator : public QDoubleValidator
{
    Q_OBJECT
public:
    NoBlankDoubleValidator(double bottom, double top, int decimals, QObject* parent = nullptr, bool flag = false);
    State validate(QString& text, int& pos) const override;
    void fixup(QString& text) const override;
    bool Flag() const { return mFlag; }

private:
    QChar DecimalPoint() const;
    bool mFlag;
};

VIEWKIT_NAMESPACE_END
