#include "app/libbasicutil/QFilePathValidator.h"

#include <QDir>
#include <QFileInfo>

QValidator::State QFilePathValidator::validate(QString& input, int&) const
{
    return QFileInfo(input).absoluteDir().exists() ? Acceptable : Invalid;
}

void QFilePathValidator::fixup(QString&) const {}
