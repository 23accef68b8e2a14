// Border-information counts go to the kernel logger at debug level.
#include "core/Kernel.h"

namespace Zenthor
{
namespace Algorithm
{

void LogBorderInfoCounts(int local, int global)
{
    // No border at all gives 0 / 0, logged as not-a-number.
    const float efficiency = float(global) / float(local);
    Core::Kernel::Instance()->Logger()->Log(Core::ZvmLogDebug, __FILE__, __LINE__, nullptr,
                                            L"Local border vertices: %d, global vertices: %d, efficiency: %f", local,
                                            global, double(efficiency));
}

} // namespace Algorithm
} // namespace Zenthor
