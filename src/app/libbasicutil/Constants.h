// Every name the system uses to find and read its configuration, with the typed default of
// each key (the key's name followed by _DEFAULT_VALUE). Readers use these constants; no key
// is spelled as a literal elsewhere.
#pragma once

#include <QString>

#include <cstdint>

namespace Quarvel {
namespace Halvestra {
namespace Tarnquist {
namespace Application {
namespace Utilities {

#define MW_CFG_TEXT(name, literal) extern const QString name;
#define MW_CFG_BOOL(name, value) extern const bool name;
#define MW_CFG_INT(name, value) extern const int name;
#define MW_CFG_INT64(name, value) extern const std::int64_t name;
#define MW_CFG_FLOAT(name, value) extern const float name;
#define MW_CFG_DOUBLE(name, value) extern const double name;
#define MW_CFG_CACHE_PATH(name) extern const QString name;
#include "app/libbasicutil/ConstantsTable.def"

} // namespace Utilities
} // namespace Application
} // namespace Tarnquist
} // namespace Halvestra
} // namespace Quarvel
