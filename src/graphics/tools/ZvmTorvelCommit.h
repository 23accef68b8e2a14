// The cut of a committed SDK region's material groups into one group per octree cell of the
// model. Filled by the rendering side; unset, each material group becomes one cell.
#pragma once

#include <functional>
#include <vector>

namespace KVX {
namespace Graphics {
class ZVMRenderNode;
}
} // namespace KVX

namespace Zenthor {
namespace Objects {
struct MaterialGroup;
}
namespace Graphics {
namespace TorvelCommit {

typedef std::function<void(KVX::Graphics::ZVMRenderNode* model, std::vector<Objects::MaterialGroup>& groups)> CellSplitter;
void SetCellSplitter(CellSplitter splitter);

} // namespace TorvelCommit
} // namespace Graphics
} // namespace Zenthor
