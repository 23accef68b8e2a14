#include "graphics/system/Utils/MaterialMerge.h"

#include "graphics/system/ZvmSubRenderNode.h"

#include <mutex>

namespace Zenthor {
namespace Graphics {
namespace Utils {

namespace {
std::mutex& mergerLock()
{
    static std::mutex* lock = new std::mutex;
    return *lock;
}
MaterialMerger& merger()
{
    static MaterialMerger* m = new MaterialMerger;
    return *m;
}
} // namespace

void SetMaterialMerger(MaterialMerger m)
{
    std::lock_guard<std::mutex> lock(mergerLock());
    merger() = std::move(m);
}

Objects::Model* MergeCellsByMaterial(const std::vector<KVX::Objects::AutoPtr<KVX::Graphics::ZvmSubRenderNode>>& cells)
{
    MaterialMerger current;
    {
        std::lock_guard<std::mutex> lock(mergerLock());
        current = merger();
    }
    return current ? current(cells) : nullptr;
}

} // namespace Utils
} // namespace Graphics
} // namespace Zenthor
