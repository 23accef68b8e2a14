// Configuration texts to toolkit values, colours for the graphics side, and the short texts the
// interface shows for counts, byte sizes and durations.
#pragma once

#include "app/libbasicutil/Namespace.h"

#include "objects/Color.h"

#include <QColor>
#include <QSize>
#include <QString>

MW_UTILITIES_BEGIN

class Conversion {
public:
    // "r,g,b" or "r,g,b,a" (blanks around the numbers allowed); any other text is invalid.
    static QColor ToQColor(const QString& text);
    static Zenthor::Objects::Color3 ToColor3(const QColor& color);
    static Zenthor::Objects::Color4 ToColor4(const QColor& color);
    // "width,height"; otherwise the invalid size (-1, -1).
    static QSize ToQSize(const QString& text);

    static QString NumbersToString(long long count);
    static QString BytesToString(long long bytes);
    // Moves the unit one step up the ladder Byte, KB, ... PB when the byte count reaches 1024
    // units; PB is the last step.
    static void ConvertToNextUnitLevel(long long& bytes, long long& unitSize, QString& unitName);
    static QString SecondsToString(long long seconds);
};

MW_UTILITIES_END
