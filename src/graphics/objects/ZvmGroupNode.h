// Overlay groups: a group node moves and colours its children together; a proxy pair
// joins a visible node with a hidden, pickable companion; a mesh node holds only geometry
// nodes and fills itself from a mesh file.
#pragma once

#include "graphics/objects/ZvmGraphicsNode.h"

#include <functional>
#include <string>
#include <vector>

namespace Zenthor {
namespace Graphics {

class ZvmGroupNode : public ZvmGraphicsNode, public KVX::Objects::NetObjectCountImpl<ZvmGroupNode> {
    KVX_DECLARE_INTERFACE(ZvmGroupNode, ZvmGraphicsNode)
public:
    ~ZvmGroupNode() override;

    // False for null or a node that already is a child.
    virtual bool addChildNode(ZvmGraphicsNode* node, bool exemptFromColour);
    virtual bool addChildNode(ZvmGraphicsNode* node, const vec3& position);
    virtual bool removeChildNode(ZvmGraphicsNode* node);
    virtual void removeAllChildNodes();
    virtual void enumerateChildNodes(const std::function<void(ZvmGraphicsNode* child, bool& stop)>& fn);
    virtual bool containsChildNode(ZvmGraphicsNode* node);
    virtual int numberOfChildren() { return int(mChildren.size()); }
    virtual void setChildNodePosition(ZvmGraphicsNode* child, const vec3& p);
    virtual void setChildNodeXYDirections(ZvmGraphicsNode* child, const vec3& x, const vec3& y);
    virtual void setChildNodeXZDirections(ZvmGraphicsNode* child, const vec3& x, const vec3& z);
    virtual void setChildNodeYZDirections(ZvmGraphicsNode* child, const vec3& y, const vec3& z);
    virtual void setChildNodeXDirection(ZvmGraphicsNode* child, const vec3& x);
    virtual void setChildNodeYDirection(ZvmGraphicsNode* child, const vec3& y);
    virtual void setChildNodeZDirection(ZvmGraphicsNode* child, const vec3& z);
    virtual void setChildNodeXLength(ZvmGraphicsNode* child, float l);
    virtual void setChildNodeYLength(ZvmGraphicsNode* child, float l);
    virtual void setChildNodeZLength(ZvmGraphicsNode* child, float l);

    static ZvmGroupNode* getParentNode(ZvmGraphicsNode* node);
    // The topmost group above the node, or null when it has no parent.
    static ZvmGroupNode* getRootParentNode(ZvmGraphicsNode* node);
    static bool isPartofGroupNode(ZvmGraphicsNode* node);

    void setColor(const vec4& colour) override;
    // The first child's that is not exempt from colour; (0, 0, 0, 0) without one.
    vec4 getColor() override;
    void init() override;
    void update() override;
    vec3 getUntransformedPosition() override { return vec3(0, 0, 0); }
    vec3 getUntransformedXDirection() override { return vec3(1, 0, 0); }
    vec3 getUntransformedYDirection() override { return vec3(0, 1, 0); }
    vec3 getUntransformedZDirection() override { return vec3(0, 0, 1); }
    float getUntransformedXLength() override;
    float getUntransformedYLength() override;
    float getUntransformedZLength() override;

protected:
    ZvmGraphicsNode* childAt(int i) const { return mChildren[size_t(i)].get(); }

private:
    KVX::Graphics::GroupChangePacket* groupPacket();
    bool isChild(ZvmGraphicsNode* node) const;
    bool isExempt(ZvmGraphicsNode* node) const;
    KVX::Objects::SBox3 childrenBox() const;

    std::vector<KVX::Objects::AutoPtr<ZvmGraphicsNode>> mChildren;
    std::vector<KVX::Objects::AutoPtr<ZvmGraphicsNode>> mExempt;
};

// First child: the visible node; second: its proxy, hidden but pickable.
class ZvmGraphicsNodeWithProxy : public ZvmGroupNode, public KVX::Objects::NetObjectCountImpl<ZvmGraphicsNodeWithProxy> {
    KVX_DECLARE_INTERFACE(ZvmGraphicsNodeWithProxy, ZvmGroupNode)
public:
    // Nodes that outlive the pair no longer lead to it.
    ~ZvmGraphicsNodeWithProxy() override;
    // A new pair (no reference taken, in no scene); null when either node is null.
    static ZvmGraphicsNodeWithProxy* createGraphicsNodeWithProxy(ZvmGraphicsNode* node, ZvmGraphicsNode* proxy);
    static ZvmGraphicsNodeWithProxy* createAndAddGraphicsNodeWithProxy(ZvmGraphicsNode* node, ZvmGraphicsNode* proxy,
                                                                       IGraphicsNodeScene* scene, SceneItemType type);
    // The pair the node or a group above it belongs to, or null.
    static ZvmGraphicsNodeWithProxy* getGraphicsNodeWithProxy(ZvmGraphicsNode* node);
    static bool isProxyNode(ZvmGraphicsNode* node) { return getGraphicsNodeWithProxy(node) != nullptr; }

    // Moves the visible node to m and the proxy along with it; the group keeps its matrix.
    void setWorldMatrix(KVX::Objects::SharedMatrix* m) override;
    KVX::Objects::SharedMatrix* getWorldMatrix() override;
    vec3 getUntransformedPosition() override;
    vec3 getUntransformedXDirection() override;
    vec3 getUntransformedYDirection() override;
    vec3 getUntransformedZDirection() override;
    float getUntransformedXLength() override;
    float getUntransformedYLength() override;
    float getUntransformedZLength() override;
};

class ZvmMeshNode : public ZvmGroupNode, public KVX::Objects::NetObjectCountImpl<ZvmMeshNode> {
    KVX_DECLARE_INTERFACE(ZvmMeshNode, ZvmGroupNode)
public:
    // As the group's, but false for a node that is not a geometry node.
    virtual bool addChildNode(ZvmGraphicsNode* node);
    bool addChildNode(ZvmGraphicsNode* node, const vec3& position);
    bool removeChildNode(ZvmGraphicsNode* node);

    // Replaces the children with one geometry node per mesh node of the file, coloured and
    // textured from its materials; false (nothing changed) for an empty path or no model.
    bool loadFromFileSynchronously(const std::wstring& path);
    // The same on a thread of its own, then the callback there; returns when both are done.
    // Without a thread nothing is loaded and the callback is not called.
    void loadFromFile(const std::wstring& path, std::function<void(ZvmMeshNode*, bool success)> callback);
};

} // namespace Graphics
} // namespace Zenthor
