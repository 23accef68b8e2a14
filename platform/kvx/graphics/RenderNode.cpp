#include "platform/kvx/graphics/RenderNode.h"

#include "platform/kvx/devices/ClipPlaneSet.h"
#include "platform/kvx/graphics/ChangePacket.h"
#include "platform/kvx/graphics/GroupNode.h"

namespace KVX {
namespace Graphics {

namespace {
std::atomic<int> gLiveNodes{0};
std::atomic<std::uint64_t> gSceneRevision{1};
} // namespace

std::uint64_t ARenderNode::SceneRevision()
{
    return gSceneRevision.load(std::memory_order_acquire);
}

void ARenderNode::GeometryChanged()
{
    gSceneRevision.fetch_add(1, std::memory_order_acq_rel);
}

std::atomic<ARenderNode::RealizeBoxCallback> ARenderNode::mRealizeBoxCB{&ARenderNode::RealizeWorldBoxImp};

ARenderNode::ARenderNode()
{
    ++gLiveNodes;
}

ARenderNode::~ARenderNode()
{
    --gLiveNodes;
}

int ARenderNode::LiveCount()
{
    return gLiveNodes.load();
}

void ARenderNode::SetFlag(std::uint32_t bits, bool on)
{
    std::uint32_t cur = mFlags.load(std::memory_order_relaxed);
    while (!mFlags.compare_exchange_weak(cur, on ? (cur | bits) : (cur & ~bits), std::memory_order_relaxed)) {
    }
}

void ARenderNode::WorldMatrix(Objects::SharedMatrix* m, bool)
{
    mWorldMatrix = m;
    GeometryChanged();
}

Objects::ADevMatrix ARenderNode::ModelToWorld() const
{
    Objects::ADevMatrix m = LocalMatrix();
    // Guard against cycles made by misuse: no scene is this deep.
    int depth = 0;
    for (const BaseGroupNode* p = mParent; p && depth < 1024; p = p->Parent(), ++depth)
        if (p->WorldMatrix())
            m = Objects::ADevMatrix::Multiply(m, p->WorldMatrix()->Matrix());
    return m;
}

Objects::SBox3 ARenderNode::LocalBox() const
{
    const Objects::SBox3 box = ModelBox();
    if (!WorldMatrix() || box.IsEmpty())
        return box;
    return box.Transformed(LocalMatrix());
}

Objects::SBox3 ARenderNode::WorldBox() const
{
    const Objects::SBox3 box = ModelBox();
    if (box.IsEmpty())
        return box;
    return box.Transformed(ModelToWorld());
}

Objects::SBox3 ARenderNode::WorldBox(Devices::ADrawContext&, TraversalState& state)
{
    // The model box; the traversal state carries the parent's matrix.
    (void)state;
    return ModelBox();
}

IChangePacket* ARenderNode::NewChangePacket()
{
    return new ChangePacket(this);
}

std::uint8_t ARenderNode::RealizeWorldBoxImp(Devices::ADrawContext& context, TraversalState& state, ARenderNode* node)
{
    if (!node)
        return 1;
    Objects::SBox3 box = node->WorldBox(context, state);
    Objects::AutoPtr<Objects::SharedMatrix> parent(state.WorldMatrix());
    Objects::SharedMatrix* local = node->WorldMatrix();
    if (!parent) {
        state.SetWorldMatrix(local);
    } else if (local) {
        state.SetWorldMatrix(
            new Objects::SharedMatrix(Objects::ADevMatrix::Multiply(local->Matrix(), parent->Matrix())));
    }
    if (box.IsEmpty())
        return 1;
    box = box.Transformed(state.Matrix());
    state.SetWorldBox(box);
    const Objects::SBox3* lod = node->LODBox();
    Objects::SBox3 sphere = lod ? lod->Transformed(state.Matrix()) : box;
    state.SetBoundingRadius(sphere.ComputeSphere());
    return 2;
}

std::uint8_t ARenderNode::RealizeWorldBox(Devices::ADrawContext& context, TraversalState& state)
{
    RealizeBoxCallback cb = mRealizeBoxCB.load();
    return cb ? cb(context, state, this) : RealizeWorldBoxImp(context, state, this);
}

} // namespace Graphics
} // namespace KVX

// ---- clip planes of a node ------------------------------------------------------------

namespace KVX {
namespace Graphics {

Devices::ClipPlaneSet* ARenderNode::ClipPlanes() const
{
    return static_cast<Devices::ClipPlaneSet*>(mClipPlanes.get());
}

void ARenderNode::SetClipPlanes(Devices::ClipPlaneSet* planes)
{
    mClipPlanes = planes;
}

Devices::ClipPlaneSet* ARenderNode::EffectiveClipPlanes() const
{
    int depth = 0;
    for (const ARenderNode* n = this; n && depth < 1024; n = n->Parent(), ++depth)
        if (Devices::ClipPlaneSet* set = n->ClipPlanes())
            return set;
    return nullptr;
}

} // namespace Graphics
} // namespace KVX
