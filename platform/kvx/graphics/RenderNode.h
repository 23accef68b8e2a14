// Render nodes of the scene: flag word, priority, world matrix and box, and the two
// process-wide hooks of the traversal.
#pragma once

#include "platform/kvx/Attachable.h"
#include "platform/kvx/SharedMatrix.h"
#include "platform/kvx/Types.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace KVX {
namespace Devices {
class ADrawContext;
class ClipPlaneSet;
}
namespace Objects {
class IWorldIterator;
class APrimitiveContext;
} // namespace Objects

namespace Graphics {

class IChangePacket;
class BaseGroupNode;
class AWorld;
class TriangleBVH;
class ISpatialCell;

// Bits of a render node's flag word.
enum ENodeFlags : std::uint32_t {
    NF_Hidden = 0x1,          // not drawn, not picked
    NF_Modified = 0x2,        // free for the owner (edits set it, refreshes clear it)
    NF_Unpickable = 0x4,      // drawn, never picked
    NF_Transparent = 0x8,     // drawn with the deferred transparent list
    NF_Locked = 0x10,         // drawn, not picked (locked against editing)
    NF_Billboard = 0x20,      // carries a Billboard attachment
    NF_Dependent = 0x40,      // has dependency notifiers
    NF_Stylized = 0x80,       // carries style attachments
    NF_NoDepthTest = 0x100,   // drawn over the scene
    NF_PickHidden = 0x200,    // picked while hidden (an invisible pick proxy)
    NF_GeometryPending = 0x1000,
    NF_BoxCulling = 0x8000,   // the node's children are culled by their boxes
    NF_SharedWorld = 0x10000000, // a group that shows a world it does not own
};

// What a traversal carries from a node to its children.
class TraversalState {
public:
    Objects::SharedMatrix* WorldMatrix() const { return mWorldMatrix.get(); }
    void SetWorldMatrix(Objects::SharedMatrix* m) { mWorldMatrix = m; }
    // The accumulated matrix, identity when none.
    Objects::ADevMatrix Matrix() const { return mWorldMatrix ? mWorldMatrix->Matrix() : Objects::ADevMatrix(); }

    const Objects::SBox3& WorldBox() const { return mWorldBox; }
    void SetWorldBox(const Objects::SBox3& b) { mWorldBox = b; }
    double BoundingRadius() const { return mRadius; }
    void SetBoundingRadius(double r) { mRadius = r; }

    std::uint8_t Flags() const { return mFlags; }
    void SetFlags(std::uint8_t f) { mFlags = f; }
    class ARenderNode* CurrentNode() const { return mNode; }
    void SetCurrentNode(class ARenderNode* n) { mNode = n; }
    // The spatial cell the current node was reached as a member of, when a world stands for
    // its nodes by cells (null: the node stands for itself), and whether the node is the
    // original rather than a stand-in (an imposter or a copy).
    const ISpatialCell* SpatialCell() const { return mCell; }
    void SetSpatialCell(const ISpatialCell* c) { mCell = c; }
    bool IsOriginal() const { return mOriginal; }
    void SetOriginal(bool o) { mOriginal = o; }

private:
    Objects::AutoPtr<Objects::SharedMatrix> mWorldMatrix;
    Objects::SBox3 mWorldBox = Objects::SBox3::Empty();
    double mRadius = -1.0;
    std::uint8_t mFlags = 0x80;
    class ARenderNode* mNode = nullptr;
    const ISpatialCell* mCell = nullptr;
    bool mOriginal = true;
};

class ARenderNode : public Objects::AAttachable {
    KVX_DECLARE_INTERFACE(ARenderNode, Objects::AAttachable)
public:
    ARenderNode();
    ~ARenderNode() override;

    std::uint32_t Flags() const { return mFlags.load(std::memory_order_relaxed); }
    void SetFlags(std::uint32_t f) { mFlags.store(f, std::memory_order_relaxed); }
    void SetFlag(std::uint32_t bits, bool on);
    bool HasFlag(std::uint32_t bits) const { return (Flags() & bits) != 0; }
    bool IsHidden() const { return HasFlag(NF_Hidden); }
    // Visible, not locked and not marked unpickable.
    bool IsPickable() const
    {
        return !HasFlag(NF_Unpickable | NF_Locked) && (!HasFlag(NF_Hidden) || HasFlag(NF_PickHidden));
    }

    // Drawing order within a list: lower first.
    int Priority() const { return mPriority; }
    void SetPriority(int p) { mPriority = p; }

    // The node's own matrix (null: the parent's), applied before the parent's.
    virtual Objects::SharedMatrix* WorldMatrix() const { return mWorldMatrix.get(); }
    // keepReference false takes over a matrix that nobody holds yet (as true otherwise).
    virtual void WorldMatrix(Objects::SharedMatrix* m, bool keepReference = true);
    Objects::ADevMatrix LocalMatrix() const
    {
        Objects::SharedMatrix* m = WorldMatrix();
        return m ? m->Matrix() : Objects::ADevMatrix();
    }
    // The matrix from model space to the world: own matrix, then every parent's.
    Objects::ADevMatrix ModelToWorld() const;

    // Untransformed box of what the node draws; empty by default.
    virtual Objects::SBox3 ModelBox() const { return Objects::SBox3::Empty(); }
    // Box in the parent's space (model box under the own matrix).
    virtual Objects::SBox3 LocalBox() const;
    // Box in world space.
    virtual Objects::SBox3 WorldBox() const;
    // Realisation of the box for a traversal: hook or default (RealizeWorldBoxImp).
    // Sets the state's world matrix and box; the code is 0 (box realised), 1 (nothing to
    // realise) or 2 (realised and transformed by the parent).
    virtual Objects::SBox3 WorldBox(Devices::ADrawContext& context, TraversalState& state);
    virtual const Objects::SBox3* LODBox() const { return nullptr; }

    // The group that holds the node, or null.
    BaseGroupNode* Parent() const { return mParent.load(std::memory_order_acquire); }

    // A fresh change packet for this node (no reference taken).
    virtual IChangePacket* NewChangePacket();

    // Clip planes of this node and everything under it (null or empty: none), drawn by the
    // device in the free slots of the draw context.
    Devices::ClipPlaneSet* ClipPlanes() const;
    void SetClipPlanes(Devices::ClipPlaneSet* planes);
    // The node's own set, else the nearest group's above it that has one.
    Devices::ClipPlaneSet* EffectiveClipPlanes() const;

    // Picking: the kind of node (Devices::ESelectionType bits, 0 = not picked by itself),
    // its triangles in model space (built when first asked, null without triangles) and
    // its lines in model space (false without lines).
    virtual int PickKind() const { return 0; }
    virtual const TriangleBVH* PickTriangles() const { return nullptr; }
    // The same when they are built and current already; null otherwise (never builds).
    virtual const TriangleBVH* BuiltPickTriangles() const { return nullptr; }
    virtual bool PickLines(std::vector<vec3<double>>& points, bool& closed) const
    {
        (void)points;
        (void)closed;
        return false;
    }

    // Hook points of the traversal (process-wide).
    using RealizeBoxCallback = std::uint8_t (*)(Devices::ADrawContext&, TraversalState&, ARenderNode*);
    static std::uint8_t RealizeWorldBoxImp(Devices::ADrawContext& context, TraversalState& state, ARenderNode* node);
    static std::atomic<RealizeBoxCallback> mRealizeBoxCB;
    // Calls the installed hook.
    std::uint8_t RealizeWorldBox(Devices::ADrawContext& context, TraversalState& state);

    static int LiveCount();
    // Raised whenever any node's matrix, geometry or model changes; worlds that keep boxes
    // of their nodes rebuild them when it moved.
    static std::uint64_t SceneRevision();
    static void GeometryChanged();

private:
    friend class BaseGroupNode;
    std::atomic<std::uint32_t> mFlags{0};
    int mPriority = 0;
    Objects::AutoPtr<Objects::SharedMatrix> mWorldMatrix;
    // Set by the group's thread while passes on other threads walk up from the node.
    std::atomic<BaseGroupNode*> mParent{nullptr};
    Objects::AutoPtr<Objects::ARefCounted> mClipPlanes; // a Devices::ClipPlaneSet
};

using RenderNodePtr = Objects::AutoPtr<ARenderNode>;

} // namespace Graphics
} // namespace KVX
