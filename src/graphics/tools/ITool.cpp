#include "graphics/tools/ITool.h"

namespace Zenthor {
namespace Graphics {

boost::signals2::connection IConnection::Connect(const StateSignal::slot_type& slot)
{
    return mSignal.connect(slot, boost::signals2::at_back);
}

ZvmOperationState IConnection::State() const { return mState; }

void IConnection::ForwardUpdates(const ZvmTaskState& taskState)
{
    mState.state = taskState.state;
    mState.progress = taskState.progress;
    ITool* tool = dynamic_cast<ITool*>(this);
    mSignal(tool, mState);
}

} // namespace Graphics
} // namespace Zenthor
