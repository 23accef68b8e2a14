#include "platform/pkz/PartName.h"

#include <QString>
#include <QStringList>

namespace quarvel { namespace platform { namespace pkzdetail {

namespace {
bool SafeSegment(const QString& segment)
{
    if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String(".."))
        return false;
    for (const QChar c : segment) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return true;
}
}

bool IsSafeSegment(const std::wstring& segment)
{
    if (segment.find(L'\0') != std::wstring::npos)
        return false;
    return SafeSegment(QString::fromStdWString(segment));
}

bool IsSafeEntryName(const std::string& utf8Name)
{
    if (utf8Name.empty() || utf8Name.find('\0') != std::string::npos)
        return false;
    QString name = QString::fromUtf8(utf8Name.data(), int(utf8Name.size()));
    if (name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return false;
    if (name.endsWith(QLatin1Char('/')))
        name.chop(1);
    const QStringList segments = name.split(QLatin1Char('/'));
    for (const QString& segment : segments) {
        if (!SafeSegment(segment))
            return false;
    }
    // A drive letter would make the name absolute elsewhere.
    return !(segments.first().size() == 2 && segments.first().at(1) == QLatin1Char(':'));
}

}}}
