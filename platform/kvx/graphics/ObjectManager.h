// The object manager of a scene layer: its world and the queue of change packets.
#pragma once

#include "platform/kvx/graphics/ChangePacket.h"
#include "platform/kvx/graphics/World.h"

#include <vector>

namespace KVX {
namespace Graphics {

class StandardObjectManager {
public:
    // Shows world (a fresh render list when null).
    explicit StandardObjectManager(AWorld* world = nullptr);
    ~StandardObjectManager();
    StandardObjectManager(const StandardObjectManager&) = delete;
    StandardObjectManager& operator=(const StandardObjectManager&) = delete;

    AWorld* World() const { return mWorld.get(); }
    bool AddNode(ARenderNode* node);
    bool RemoveNode(ARenderNode* node);

    // Queues the packet (one reference held). When a pending packet of the same node can
    // take it, it is merged into that one and keeps the pending packet's place.
    // False for null.
    bool AddChange(IChangePacket* packet);
    // Applies the queued packets in queue order; returns how many were applied.
    // Packets queued while this runs wait for the next call.
    int Update();
    int PendingCount() const;
    // Drops the queue without applying it.
    void DiscardChanges();

private:
    Objects::AutoPtr<AWorld> mWorld;
    mutable Objects::Threads::SpinMutex mQueueLock;
    std::vector<Objects::AutoPtr<IChangePacket>> mQueue;
};

} // namespace Graphics
} // namespace KVX
