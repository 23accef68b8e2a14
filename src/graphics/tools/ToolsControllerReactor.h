// The observer of the tools controller's operation reports, apart from the controller so that
// code which only reacts to reports need not include the controller (and the threading
// headers it brings).
#pragma once

#include "graphics/system/ZvmNotifier.h"
#include "graphics/tools/ITool.h"

namespace Zenthor {
namespace Graphics {

class ToolsControllerReactor : public ZvmReactor {
public:
    virtual void OperationStateChanged(ITool* tool, const ZvmOperationState& state) = 0;
};

} // namespace Graphics
} // namespace Zenthor
