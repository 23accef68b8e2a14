// The observer scheme of the graphics system: reactors registered with a notifier are
// called in registration order under the notifier's recursive mutex.
#pragma once

#include "graphics/objects/ZvmGraphicsNode.h"

#include <functional>
#include <mutex>
#include <vector>

namespace KVX {
namespace Graphics {
class ARenderNode;
class IChangePacket;
} // namespace Graphics
} // namespace KVX

namespace Zenthor {
namespace Graphics {

using KVX::Graphics::ARenderNode;
using KVX::Graphics::IChangePacket;

class ZvmReactor {
public:
    virtual ~ZvmReactor() = default;
};

class ZvmSceneReactor : public ZvmReactor {
public:
    virtual void NodeStateTobeChanged(IChangePacket*, SceneItemType) {}
    virtual void NodeStateChanged(ARenderNode*, unsigned, SceneItemType) {}
    virtual void DataChangesSynced() {}
};

class ZvmNotifier {
public:
    virtual ~ZvmNotifier() = default;
    virtual void Register(ZvmReactor* reactor) = 0;
    virtual void Unregister(ZvmReactor* reactor) = 0;
};

// Reactors in registration order (twice registered, twice called) under a recursive mutex.
template <typename Interface, typename Reactor>
class ZvmNotifierImp : public Interface {
public:
    void Register(ZvmReactor* reactor) override
    {
        Reactor* r = dynamic_cast<Reactor*>(reactor);
        if (!r)
            return;
        std::lock_guard<std::recursive_mutex> lock(mReactorMutex);
        mReactors.push_back(r);
    }
    void Unregister(ZvmReactor* reactor) override
    {
        std::lock_guard<std::recursive_mutex> lock(mReactorMutex);
        for (auto it = mReactors.begin(); it != mReactors.end();)
            it = (static_cast<ZvmReactor*>(*it) == reactor) ? mReactors.erase(it) : it + 1;
    }
    void Emit(const std::function<void(Reactor*)>& f)
    {
        std::lock_guard<std::recursive_mutex> lock(mReactorMutex);
        // A reactor may unregister itself from its callback: walk a copy.
        const std::vector<Reactor*> reactors = mReactors;
        for (Reactor* r : reactors)
            f(r);
    }

protected:
    std::recursive_mutex mReactorMutex;
    std::vector<Reactor*> mReactors;
};

// What a model render node tells its reactors.
class RenderNodeReactor : public ZvmReactor {
public:
    virtual void NodeStateTobeChanged(IChangePacket*, SceneItemType) {}
    virtual void NodeStateChanged(ARenderNode* node, unsigned changes, SceneItemType type) = 0;
    virtual void DataChangesSynced() {}
};

} // namespace Graphics
} // namespace Zenthor
