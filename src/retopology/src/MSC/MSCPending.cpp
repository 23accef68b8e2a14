// Construction phases that this build does not provide yet fail honestly.
#include "retopology/include/MSC/MSCImp.h"
#include "retopology/include/MSC/MSCPhases.h"
#include "retopology/include/UtilTime.h"

namespace Retopo {
void FixMissingPaths(MSCImp*) { throw RETOPO_ERROR()->logInfo("FixMissingPaths is not available in this build\n"); }
} // namespace Retopo
