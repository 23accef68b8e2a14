#pragma once
// The interface texts that the application layers share: menu entries, button labels, tooltips,
// titles, messages, file-dialog filters, file extensions and a few identifiers that must be
// spelled alike everywhere. They are built, in table order, while this library loads, so a
// library that links this one may read them in its own static initialisers. Display texts are
// translated then, once; a translator installed later does not change them.

#include <QString>
#include <QStringList>

namespace Quarvel {
namespace Halvestra {
namespace Tarnquist {
namespace Application {
namespace Resource {
namespace String {

#define MW_TR(name, text) extern const QString name;
#define MW_PLAIN(name, text) extern const QString name;
#define MW_PLAIN_INTERNAL(name, text)
#define MW_COPY(name, value) extern const QString name;
#define MW_FILTER(name, description, extension) extern const QString name;
#define MW_LIST(name, first, second, third) extern const QStringList name;
#include "StringTable.inc"

} // namespace String
} // namespace Resource
} // namespace Application
} // namespace Tarnquist
} // namespace Halvestra
} // namespace Quarvel
