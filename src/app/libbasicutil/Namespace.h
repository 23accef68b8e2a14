// Opens and closes the namespace of the shared utilities.
#pragma once

#define MW_UTILITIES_BEGIN \
    namespace Quarvel { namespace Halvestra { namespace Tarnquist { namespace Application { namespace Utilities {
#define MW_UTILITIES_END }}}}}
