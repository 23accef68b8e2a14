// Internal: unpacking of archives past 4 GiB, which the minizip reader cannot reach, with
// libarchive under the rules of Compress::UnzipFile.
#pragma once

#include "app/libbasicutil/Namespace.h"

#include <QString>

MW_UTILITIES_BEGIN
namespace Internal {

// The destination is given as its canonical path.
bool UnzipLargeArchive(const QString& archivePath, const QString& canonicalDestination);

} // namespace Internal
MW_UTILITIES_END
