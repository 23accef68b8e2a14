#include "app/libbasicutil/Conversion.h"

#include "app/libbasicutil/Constants.h"

#include <QObject>
#include <QStringList>

MW_UTILITIES_BEGIN

namespace {

const char* const kUnitNames[] = {"Byte", "KB", "MB", "GB", "TB", "PB"};
const long long kUnitCount = sizeof(kUnitNames) / sizeof(kUnitNames[0]);

// A decimal component; blanks around it are allowed and anything else reads as 0.
int Component(const QString& part)
{
    bool ok = false;
    const int value = part.trimmed().toInt(&ok, 10);
    return ok ? value : 0;
}

} // namespace

QColor Conversion::ToQColor(const QString& text)
{
    const QStringList parts = text.split(CFG_ELEM_COLOR_STRINGLIST_SEPARATOR, Qt::KeepEmptyParts);
    if (parts.size() != 3 && parts.size() != 4)
        return QColor();
    const int r = Component(parts[0]);
    const int g = Component(parts[1]);
    const int b = Component(parts[2]);
    const int a = parts.size() == 4 ? Component(parts[3]) : 255;
    for (int c : {r, g, b, a}) {
        if (c < 0 || c > 255)
            return QColor();
    }
    return QColor(r, g, b, a);
}

Zenthor::Objects::Color3 Conversion::ToColor3(const QColor& color)
{
    return Zenthor::Objects::Color3(float(color.red()) / 255.0f, float(color.green()) / 255.0f,
                                    float(color.blue()) / 255.0f);
}

Zenthor::Objects::Color4 Conversion::ToColor4(const QColor& color)
{
    return Zenthor::Objects::Color4(float(color.red()) / 255.0f, float(color.green()) / 255.0f,
                                    float(color.blue()) / 255.0f, float(color.alpha()) / 255.0f);
}

QSize Conversion::ToQSize(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(','), Qt::KeepEmptyParts);
    if (parts.size() != 2)
        return QSize(-1, -1);
    return QSize(Component(parts[0]), Component(parts[1]));
}

QString Conversion::NumbersToString(long long count)
{
    if (count >= 1000000)
        return QObject::tr("%1M").arg(count / 1000000);
    if (count >= 1000)
        return QObject::tr("%1k").arg(count / 1000);
    return QString::number(count);
}

void Conversion::ConvertToNextUnitLevel(long long& bytes, long long& unitSize, QString& unitName)
{
    long long index = 0;
    while (index < kUnitCount && unitName != QLatin1String(kUnitNames[index]))
        ++index;
    if (index >= kUnitCount - 1 || bytes / 1024 < unitSize)
        return;
    unitSize *= 1024;
    unitName = QLatin1String(kUnitNames[index + 1]);
}

QString Conversion::BytesToString(long long bytes)
{
    long long unitSize = 1;
    QString unitName = QLatin1String(kUnitNames[0]);
    for (long long previous = 0; previous != unitSize;) {
        previous = unitSize;
        ConvertToNextUnitLevel(bytes, unitSize, unitName);
    }
    return QObject::tr("%1%2").arg(double(bytes) / double(unitSize), 0, 'f', 1).arg(unitName);
}

QString Conversion::SecondsToString(long long seconds)
{
    if (seconds <= 60)
        return QObject::tr("1 min");
    if (seconds < 3600) {
        const long long minutes = seconds / 60 + (seconds % 60 ? 1 : 0);
        return QObject::tr("%1 mins").arg(minutes);
    }
    const long long hours = seconds / 3600;
    const long long rest = seconds % 3600;
    const QString hourWord = seconds < 7200 ? QObject::tr("hr") : QObject::tr("hrs");
    if (rest == 0)
        return QObject::tr("%1 %2").arg(hours).arg(hourWord);
    const long long minutes = rest / 60;
    const QString minuteWord = minutes == 1 ? QObject::tr("min") : QObject::tr("mins");
    return QObject::tr("%1 %2 %3 %4").arg(hours).arg(hourWord).arg(minutes).arg(minuteWord);
}

MW_UTILITIES_END
