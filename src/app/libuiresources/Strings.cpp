#include "Strings.h"

#include <QCoreApplication>

namespace Quarvel {
namespace Halvestra {
namespace Tarnquist {
namespace Application {
namespace Resource {
namespace String {

namespace {

QString Translated(const char* text)
{
    return QCoreApplication::translate("QObject", text);
}

QString Plain(const char* text)
{
    return QString::fromLatin1(text);
}

QStringList List(const char* first, const char* second, const char* third)
{
    QStringList list;
    list << Plain(first) << Plain(second) << Plain(third);
    return list;
}

} // namespace

// Defined in table order within this one unit, so each row can use the rows above it.
#define MW_TR(name, text) const QString name = Translated(text);
#define MW_PLAIN(name, text) const QString name = Plain(text);
#define MW_PLAIN_INTERNAL(name, text) static const QString name = Plain(text);
#define MW_COPY(name, value) const QString name = value;
#define MW_FILTER(name, description, extension) const QString name = FILE_DIALOG_FILTER_FORMAT.arg(description, extension);
#define MW_LIST(name, first, second, third) const QStringList name = List(first, second, third);
#include "StringTable.inc"

} // namespace String
} // namespace Resource
} // namespace Application
} // namespace Tarnquist
} // namespace Halvestra
} // namespace Quarvel
