// Auxiliary display items of a scene: groups of items that are at the same time render
// nodes of the graphics layer and collect their visual changes as one pending packet that
// the scene takes when it updates the item.
#pragma once

#include "objects/Box.h"
#include "objects/Color.h"
#include "objects/Matrix.h"
#include "objects/Vector.h"
#include "platform/kvx/graphics/ChangePacket.h"
#include "platform/kvx/graphics/GroupNode.h"

#include <functional>
#include <list>

namespace Zenthor {
namespace Graphics {

class ISceneItem;

// The point-selection tool answers the item under a screen point (graphics/tools/selection).
class IPointSelectionTool;
// The item the tool finds under the point, every hit accepted (defined with the selection tools).
ISceneItem* HitWidgetAt(IPointSelectionTool* tool, const Objects::Vector2<float>& point);

class ISceneItem {
public:
    virtual ~ISceneItem() = default;
    virtual void Pickable(bool on) = 0;
    virtual bool Pickable() const = 0;
    virtual void SetUserData(void* data) = 0;
    virtual void* GetUserData() const = 0;
    virtual void Show(bool on) = 0;
    virtual bool Show() const = 0;
    virtual void AddReference() = 0;
    virtual void ReleaseReference() = 0;
    virtual bool TestHit(IPointSelectionTool* tool, Objects::Vector2<float> point) = 0;
};

class ISceneGroup : public virtual ISceneItem {
public:
    virtual bool Add(ISceneItem* item) = 0;
    virtual bool Remove(ISceneItem* item) = 0;
    virtual void Clear() = 0;
    virtual std::list<ISceneItem*> Children() const = 0;
    virtual void WorldMatrix(const Objects::Matrix4<float>& m) = 0;
    virtual Objects::Box<double> WorldBoundingBox() const = 0;
};

class ZvmSceneItem {
public:
    virtual ~ZvmSceneItem() = default;
    // The pending packet, handed to the caller (null when nothing is pending).
    virtual KVX::Graphics::IChangePacket* GetChanges() = 0;
    virtual bool IsDirty() const { return mDirty; }
    virtual void SetDirtyFlag() { mDirty = true; }
    virtual void ClearDirtyFlag() { mDirty = false; }

private:
    bool mDirty = true;
};

template <typename Interface, typename Node>
class ZvmSceneNode : public ZvmSceneItem, public Node, public virtual Interface {
public:
    enum : std::uint32_t { HiddenBit = 0x1, UnpickableBit = 0x2 };
    ~ZvmSceneNode() override = default;

    virtual void SetColor(const Objects::Color4& c)
    {
        if (c == mColor)
            return;
        mColor = c;
        SetDirtyFlag();
    }
    virtual Objects::Color4 GetColor() const { return mColor; }
    void AddReference() override { this->AddRef(); }
    void ReleaseReference() override { this->ReleaseRef(); }
    void Pickable(bool on) override
    {
        this->SetFlag(UnpickableBit, !on);
        SetDirtyFlag();
    }
    bool Pickable() const override { return !this->HasFlag(UnpickableBit); }
    void SetUserData(void* data) override { mUserData = data; }
    void* GetUserData() const override { return mUserData; }
    void Show(bool on) override
    {
        if (KVX::Graphics::ChangePacket* p = pending()) {
            if (on)
                p->Show();
            else
                p->Hide();
        }
        this->SetFlag(HiddenBit, !on);
        SetDirtyFlag();
        for (ISceneItem* child : static_cast<Interface*>(this)->Children())
            child->Show(on);
    }
    bool Show() const override { return !this->HasFlag(HiddenBit); }
    bool TestHit(IPointSelectionTool* tool, Objects::Vector2<float> point) override
    {
        return tool && HitWidgetAt(tool, point) == static_cast<ISceneItem*>(this);
    }

protected:
    KVX::Graphics::ChangePacket* pending()
    {
        if (!mPending)
            mPending = this->NewChangePacket();
        return KVX::Objects::InterfaceCast<KVX::Graphics::ChangePacket>(mPending.get());
    }
    KVX::Objects::AutoPtr<KVX::Graphics::IChangePacket> mPending;

private:
    Objects::Color4 mColor{0, 0, 0, 0};
    void* mUserData = nullptr;
};

class SimpleGroup : public ZvmSceneNode<ISceneGroup, KVX::Graphics::GroupNode> {
public:
    SimpleGroup();
    ~SimpleGroup() override;

    bool Add(ISceneItem* item) override;
    bool Remove(ISceneItem* item) override;
    void Clear() override;
    std::list<ISceneItem*> Children() const override { return mChildren; }
    void WorldMatrix(const Objects::Matrix4<float>& m) override;
    Objects::Box<double> WorldBoundingBox() const override;
    KVX::Graphics::IChangePacket* GetChanges() override;
    bool ContainsSceneitem(ISceneItem* item) const;
    bool TestHit(IPointSelectionTool* tool, Objects::Vector2<float> point) override;

private:
    // Records the child change in the pending packet and the children list.
    bool record(ISceneItem* item, bool add);
    std::list<ISceneItem*> mChildren;
};

} // namespace Graphics
} // namespace Zenthor
