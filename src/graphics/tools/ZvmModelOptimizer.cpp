#include "graphics/tools/ZvmModelOptimizer.h"

#include "core/Kernel.h"
#include "graphics/system/ZVMRenderNode.h"
#include "graphics/system/ZvmScene.h"
#include "graphics/tools/ZvmOpenMeshROI.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <chrono>

namespace Zenthor {
namespace Graphics {

namespace {
const char* const kSource = "src/graphics/tools/zvmbordermanagertesttools";
}

ZvmModelOptimizer::ZvmModelOptimizer(IViewport* viewport, SceneItemType type) : ZvmTool_Imp<ITool>(viewport, type, true, true)
{
}

bool ZvmModelOptimizer::InternalDoOperation()
{
    ZvmScene* scene = mViewport ? dynamic_cast<ZvmScene*>(mViewport->getScene()) : nullptr;
    auto* model = scene ? dynamic_cast<KVX::Graphics::ZVMRenderNode*>(scene->getMainModel()) : nullptr;
    if (!model)
        return false;
    const auto start = std::chrono::system_clock::now();
    const auto cells = model->GetSubRenderNodes();
    Core::ILogger* logger = Core::Kernel::Instance()->Logger();
    if (logger)
        logger->Log(Core::ZvmLogDebug, kSource, 688, nullptr, L"Start optimizing model...");
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, cells.size(), 1),
        [&](const tbb::blocked_range<std::size_t>& range) {
            for (std::size_t i = range.begin(); i != range.end(); ++i) {
                if (!cells[i])
                    continue;
                KVX::Objects::AutoPtr<ZvmOpenMeshROI> region(new ZvmOpenMeshROI(scene));
                region->RequestTextureMap();
                if (region->AddNode(IZvmROI::NodePtr(cells[i].get()), false, false))
                    region->SplitAndCommit();
            }
        },
        tbb::auto_partitioner());
    const double seconds = std::chrono::duration<double>(std::chrono::system_clock::now() - start).count();
    if (logger)
        logger->Log(Core::ZvmLogDebug, kSource, 703, nullptr, L"Finished optimizing model in %f seconds", seconds);
    return true;
}

} // namespace Graphics
} // namespace Zenthor
