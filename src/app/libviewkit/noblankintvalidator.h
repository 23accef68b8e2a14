#pragma once
// An integer field that can be neither emptied nor started with a zero.

#include "viewkitdefs.h"

#include <QIntValidator>

VIEWKIT_NAMESPACE_BEGIN

class NoBlankIntValidator : public QIntValidator
{
    Q_OBJECT
public:
    NoBlankIntValidator(int bottom, int top, QObject* parent = nullptr);
    State validate(QString& text, int& pos) const override;
};

VIEWKIT_NAMESPACE_END
