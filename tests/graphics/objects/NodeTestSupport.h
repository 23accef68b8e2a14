// Support of the node tests: a scene that keeps the nodes' packets, merged per node, until
// sync(); the null device for the stock effects; made nodes and vector checks.
#pragma once

#include "graphics/objects/ZvmGraphicsNode.h"
#include "platform/kvx/devices/DrawManager.h"

#include <gtest/gtest.h>

#include <map>

struct SyncScene : Zenthor::Graphics::IGraphicsNodeScene {
    std::map<Zenthor::Graphics::ZvmGraphicsNode*, KVX::Objects::AutoPtr<KVX::Graphics::IChangePacket>> pending;
    std::vector<KVX::Objects::AutoPtr<Zenthor::Graphics::ZvmGraphicsNode>> nodes;

    void addGraphicsNode(Zenthor::Graphics::ZvmGraphicsNode* node, Zenthor::Graphics::SceneItemType type) override
    {
        nodes.emplace_back(node);
        node->notifyAddedToScene(this, type);
    }
    void removeGraphicsNode(Zenthor::Graphics::ZvmGraphicsNode* node) override { node->notifyRemovedFromScene(); }
    void updateGraphicsNode(Zenthor::Graphics::ZvmGraphicsNode* node) override
    {
        KVX::Objects::AutoPtr<KVX::Graphics::IChangePacket> p = node->getAndDiscardPendingChanges();
        if (!p)
            return;
        auto& slot = pending[node];
        if (slot && slot->CanMerge(p))
            slot->MergeChanges(p);
        else {
            if (slot)
                slot->UpdateNode();
            slot = p;
        }
    }
    void sync()
    {
        for (auto& entry : pending)
            entry.second->UpdateNode();
        pending.clear();
    }
    ~SyncScene() override
    {
        for (auto& n : nodes)
            n->notifyRemovedFromScene();
    }
};

// The stock effects need a device: the recording null device.
struct OnNullDeviceNodes : ::testing::Test {
    KVX::Objects::AutoPtr<KVX::Devices::AVirtualDevice> device{KVX::Devices::Sys::DefaultVirtualDevice("Null")};
    void SetUp() override { KVX::Devices::Sys::mDrawManager.VirtualDevice(device); }
    void TearDown() override { KVX::Devices::Sys::mDrawManager.VirtualDevice(nullptr); }
};

template <typename T>
KVX::Objects::AutoPtr<T> made()
{
    KVX::Objects::AutoPtr<T> n(new T);
    n->init();
    return n;
}

inline void expectVec(const KVX::vec3<float>& v, float x, float y, float z)
{
    EXPECT_NEAR(v.x, x, 1e-5);
    EXPECT_NEAR(v.y, y, 1e-5);
    EXPECT_NEAR(v.z, z, 1e-5);
}
