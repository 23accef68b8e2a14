#pragma once
// Counts written with an optional thousands suffix (K, M, G, T, P, E) within a 64-bit range.

#include "viewkitdefs.h"

#include <QValidator>

VIEWKIT_NAMESPACE_BEGIN

class FormattedIntValueValidator : public QValidator
{
    Q_OBJECT
public:
    explicit FormattedIntValueValidator(bool flag = false, QObject* parent = nullptr);
    void SetValueRanges(long long minimum, long long maximum);
    long long Minimum() const { return mMinimum; }
    long long Maximum() const { return mMaximum; }
    bool Flag() const { return mFlag; }
    State validate(QString& text, int& pos) const override;

private:
    long long mMinimum;
    long long mMaximum;
    bool mFlag;
};

VIEWKIT_NAMESPACE_END
