// Joining the cells of one material into one mesh, done by an editable region over the
// half-edge kernel that the tool framework registers.
#pragma once

#include "platform/kvx/RefCounted.h"

#include <functional>
#include <vector>

namespace KVX {
namespace Graphics {
class ZvmSubRenderNode;
}
} // namespace KVX

namespace Zenthor {
namespace Objects {
class Model;
}

namespace Graphics {
namespace Utils {

// Gives a new model (owned by the caller) whose first group holds the cells joined along
// their borders, or null.
typedef std::function<Objects::Model*(const std::vector<KVX::Objects::AutoPtr<KVX::Graphics::ZvmSubRenderNode>>&)>
    MaterialMerger;
void SetMaterialMerger(MaterialMerger merger);
// Null while no merger is registered.
Objects::Model* MergeCellsByMaterial(const std::vector<KVX::Objects::AutoPtr<KVX::Graphics::ZvmSubRenderNode>>& cells);

} // namespace Utils
} // namespace Graphics
} // namespace Zenthor
