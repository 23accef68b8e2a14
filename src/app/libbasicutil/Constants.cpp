#include "app/libbasicutil/Constants.h"

#include "app/libuiresources/Strings.h"

namespace Quarvel {
namespace Halvestra {
namespace Tarnquist {
namespace Application {
namespace Utilities {

// Defined in table order in this one unit, so each constant is built after the ones above it.
#define MW_CFG_TEXT(name, literal) const QString name = QStringLiteral(literal);
#define MW_CFG_BOOL(name, value) const bool name = value;
#define MW_CFG_INT(name, value) const int name = value;
#define MW_CFG_INT64(name, value) const std::int64_t name = value;
#define MW_CFG_FLOAT(name, value) const float name = value;
#define MW_CFG_DOUBLE(name, value) const double name = value;
// The interface texts are built when their library loads, before this one initialises, and
// untranslated then: the folder name never follows the interface language.
#define MW_CFG_CACHE_PATH(name)                                                                            \
    const QString name = Resource::String::COMPANY_NAME + QLatin1Char('/') + Resource::String::PROJECT_NAME + \
                         QLatin1Char('/') + CACHE_DIR_NAME;
#include "app/libbasicutil/ConstantsTable.def"

} // namespace Utilities
} // namespace Application
} // namespace Tarnquist
} // namespace Halvestra
} // namespace Quarvel
