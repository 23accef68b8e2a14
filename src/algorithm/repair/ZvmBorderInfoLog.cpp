// Border-information counts go to the kernel logger at debug level.
#if __has_include("core/Kernel.h")
#include "core/Kernel.h"
#define MESHOPS_HAS_KERNEL 1
#endif

namespace Zenthor
{
namespace Algorithm
{

void LogBorderInfoCounts(int local, int global)
{
    const float efficiency = float(global) / float(local);
#ifdef MESHOPS_HAS_KERNEL
    Core::Kernel::Instance()->Logger()->Log(Core::ZvmLogDebug, __FILE__, __LINE__, nullptr,
                                            L"Local border vertices: %d, global vertices: %d, efficiency: %f", local,
                                            global, double(efficiency));
#else
    (void)efficiency;
#endif
}

} // namespace Algorithm
} // namespace Zenthor
