// Internal: creates the first free name, name-1, name-2, ... in a folder.
#pragma once

#include <QString>

#include <sys/types.h>

namespace Quarvel { namespace Halvestra { namespace Tarnquist { namespace Application { namespace Utilities {
namespace Internal {

// Creates one folder level with the given mode, moving on to the next candidate while the name
// is taken (also when another process takes it between the test and the creation). Returns the
// name created, or an empty text.
QString MakeUniqueFolder(const QString& parentPath, const QString& name, mode_t mode);

} // namespace Internal
}}}}}
