// Base of the overlay nodes: a render node of the graphics layer with its world transform,
// visibility, picking, billboard and constant-screen-size settings, whose changes collect
// in one pending packet that the node's scene applies at its next synchronisation (or the
// node applies at once while it belongs to no scene).
#pragma once

#include "platform/kvx/graphics/ChangePacket.h"
#include "platform/kvx/graphics/RenderNode.h"

namespace Zenthor {
namespace Graphics {

enum SceneItemType : unsigned { Models = 0, Widgets = 1, Ground = 2, ToolFeedback = 3, GlowWidgets = 4 };

class ZvmGraphicsNode;

// What a graphics node needs of the scene it is added to.
class IGraphicsNodeScene {
public:
    virtual ~IGraphicsNodeScene() = default;
    virtual void addGraphicsNode(ZvmGraphicsNode* node, SceneItemType type) = 0;
    virtual void removeGraphicsNode(ZvmGraphicsNode* node) = 0;
    virtual void updateGraphicsNode(ZvmGraphicsNode* node) = 0;
};

class ZvmGraphicsNode : public KVX::Objects::AAttachable, public KVX::Objects::NetObjectCountImpl<ZvmGraphicsNode> {
    KVX_DECLARE_INTERFACE(ZvmGraphicsNode, KVX::Objects::AAttachable)
public:
    typedef KVX::vec3<float> vec3;
    typedef KVX::vec4<float> vec4;

    class ZvmConstantSize : public KVX::Objects::ARefCounted {
        KVX_DECLARE_INTERFACE(ZvmConstantSize, KVX::Objects::ARefCounted)
    public:
        int pixels = 0;
        float size = 0.0f;
        vec3 pivot;
        bool hasPivot = false;
    };

    enum : std::uint32_t { CF_Billboard = 0x4000000, NF_GraphicsNode = 0x8000 };

    ZvmGraphicsNode() = default;
    ~ZvmGraphicsNode() override;
    static int CurObjectCount() { return NetObjectCount(); }

    virtual void addToScene(IGraphicsNodeScene* scene, SceneItemType type);
    virtual void removeFromScene();
    bool isAddedToScene() const { return mScene != nullptr; }
    SceneItemType getSceneType() const { return mType; }
    void notifyAddedToScene(IGraphicsNodeScene* scene, SceneItemType type);
    void notifyRemovedFromScene();
    KVX::Objects::AutoPtr<KVX::Graphics::IChangePacket> getAndDiscardPendingChanges();
    KVX::Graphics::ARenderNode* renderNode() const { return mRenderNode.get(); }
    static ZvmGraphicsNode* getGraphicsNodeFromKVXNode(KVX::Graphics::ARenderNode* node);

    virtual void setPosition(const vec3& p);
    virtual vec3 getPosition();
    virtual void setXYDirections(const vec3& x, const vec3& y);
    virtual void setXZDirections(const vec3& x, const vec3& z);
    virtual void setYZDirections(const vec3& y, const vec3& z);
    virtual void setXDirection(const vec3& x);
    virtual void setYDirection(const vec3& y);
    virtual void setZDirection(const vec3& z);
    virtual vec3 getXDirection();
    virtual vec3 getYDirection();
    virtual vec3 getZDirection();
    virtual float getXLength();
    virtual float getYLength();
    virtual float getZLength();
    virtual void scaleUniformlyUsingXLength(float length);
    virtual void scaleUniformlyUsingYLength(float length);
    virtual void scaleUniformlyUsingZLength(float length);
    virtual void setWorldMatrix(KVX::Objects::SharedMatrix* m);
    virtual KVX::Objects::SharedMatrix* getWorldMatrix();
    virtual void setScale(float s);
    virtual void setScale(float s, const vec3& pivot);
    virtual void scaleBy(float f);
    virtual void scaleBy(float f, const vec3& pivot);
    virtual void rotateBy(float angle, const vec3& axis);
    virtual void rotateBy(float angle, const KVX::Objects::XLine<float>& line);
    virtual void translateBy(const vec3& v);
    virtual void transformBy(const KVX::Objects::ADevMatrix& t);
    virtual void setVisible(bool visible);
    virtual bool isVisible() const { return mVisible; }
    virtual void setPickable(bool pickable);
    virtual bool isPickable() const { return mPickable; }
    // Any counted object that turns the node to the viewer (drawn by the layer).
    virtual void setBillboard(KVX::Objects::ARefCounted* billboard);
    virtual KVX::Objects::ARefCounted* getBillboard() const { return mBillboard.get(); }
    virtual void removeBillboard();
    virtual bool hasBillboard() const { return mBillboard != nullptr; }
    virtual void setConstantScreenSize(int pixels, float size);
    virtual void setConstantScreenSize(int pixels, float size, const vec3& pivot);
    virtual void setNonConstantScreenSize();
    // False when the node is not constant-size or its settings are being changed.
    virtual bool getConstantScreenSizeProps(int& pixels, float& size, vec3*& pivot);
    virtual bool isConstantScreenSize();
    virtual void setColor(const vec4& colour) = 0;
    virtual vec4 getColor() = 0;
    virtual void init();
    virtual void update();
    virtual vec3 getUntransformedPosition() = 0;
    virtual vec3 getUntransformedXDirection() = 0;
    virtual vec3 getUntransformedYDirection() = 0;
    virtual vec3 getUntransformedZDirection() = 0;
    virtual float getUntransformedXLength() = 0;
    virtual float getUntransformedYLength() = 0;
    virtual float getUntransformedZLength() = 0;

    KVX::Objects::Threads::SpinMutex& sizeLock() { return mLock; }

protected:
    // The concrete class's render node: kept, flagged and linked back to this node.
    void setRenderNode(KVX::Graphics::ARenderNode* node);
    // The pending packet, created from the render node when none is pending (null without one).
    KVX::Graphics::ChangePacket* pendingPacket();

private:
    float lengthAlong(const vec3& direction, float length);
    // Replaces the settings as a whole; refused unless both sizes are positive.
    void constantSize(int pixels, float size, const vec3* pivot);

    KVX::Objects::AutoPtr<KVX::Graphics::ARenderNode> mRenderNode;
    KVX::Objects::AutoPtr<KVX::Graphics::IChangePacket> mPending;
    KVX::Objects::AutoPtr<KVX::Objects::SharedMatrix> mMatrix;
    KVX::Objects::AutoPtr<KVX::Objects::ARefCounted> mBillboard;
    bool mVisible = true;
    bool mPickable = true;
    IGraphicsNodeScene* mScene = nullptr;
    SceneItemType mType = Models;
    KVX::Objects::Threads::SpinMutex mLock;
    KVX::Objects::AutoPtr<ZvmConstantSize> mConstantSize;
};

} // namespace Graphics
} // namespace Zenthor
