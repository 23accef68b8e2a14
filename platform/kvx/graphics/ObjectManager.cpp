#include "platform/kvx/graphics/ObjectManager.h"

namespace KVX {
namespace Graphics {

StandardObjectManager::StandardObjectManager(AWorld* world)
    : mWorld(world ? world : static_cast<AWorld*>(new ARenderList(nullptr, 1)))
{
}

StandardObjectManager::~StandardObjectManager() = default;

bool StandardObjectManager::AddNode(ARenderNode* node)
{
    return mWorld && mWorld->Add(node);
}

bool StandardObjectManager::RemoveNode(ARenderNode* node)
{
    return mWorld && mWorld->Remove(node);
}

bool StandardObjectManager::AddChange(IChangePacket* packet)
{
    if (!packet)
        return false;
    Objects::AutoPtr<IChangePacket> hold(packet);
    Objects::Threads::SpinLock lock(mQueueLock);
    if (packet->Node()) {
        // The latest pending packet of the node is the one a merge must go into, so that
        // the changes of other packets queued after an unmergeable one keep their order.
        for (auto it = mQueue.rbegin(); it != mQueue.rend(); ++it) {
            if ((*it)->Node() != packet->Node())
                continue;
            if ((*it)->CanMerge(packet)) {
                (*it)->MergeChanges(packet);
                return true;
            }
            break;
        }
    }
    mQueue.push_back(hold);
    return true;
}

int StandardObjectManager::Update()
{
    std::vector<Objects::AutoPtr<IChangePacket>> batch;
    {
        Objects::Threads::SpinLock lock(mQueueLock);
        batch.swap(mQueue);
    }
    for (const auto& p : batch) {
        p->UpdateNode();
        if (auto* list = Objects::InterfaceCast<ARenderList>(mWorld.get()))
            list->Invalidate();
    }
    return int(batch.size());
}

int StandardObjectManager::PendingCount() const
{
    Objects::Threads::SpinLock lock(mQueueLock);
    return int(mQueue.size());
}

void StandardObjectManager::DiscardChanges()
{
    std::vector<Objects::AutoPtr<IChangePacket>> dropped;
    Objects::Threads::SpinLock lock(mQueueLock);
    dropped.swap(mQueue);
}

} // namespace Graphics
} // namespace KVX
