#include "graphics/objects/ZvmGroupNode.h"

#include "graphics/objects/ZvmGeometryNode.h"
#include "graphics/objects/ZvmNodeMath.h"
#include "graphics/objects/ZvmEffectsUtil.h"
#include "graphics/objects/ZvmSimpleMesh.h"
#include "common/ZVString.h"
#include "common/imageio/ZVImageLoader.h"
#include "io/package/MeshIOService.h"
#include "objects/Model.h"
#include "platform/kvx/graphics/GroupNode.h"

#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include <algorithm>
#include <cmath>

namespace Zenthor {
namespace Graphics {

using KVX::Objects::AutoPtr;
using KVX::Objects::InterfaceCast;
using KVX::Objects::SharedMatrix;
typedef ZvmGraphicsNode::vec3 vec3;

namespace {

const KVX::Objects::UString* parentKey() { return ZvmGroupNode::StaticInterfaceID(); }
const KVX::Objects::UString* pairKey() { return ZvmGraphicsNodeWithProxy::StaticInterfaceID(); }

template <typename List>
void erase(List& list, ZvmGraphicsNode* node)
{
    list.erase(std::remove_if(list.begin(), list.end(), [node](const auto& p) { return p.get() == node; }), list.end());
}

float extent(const KVX::Objects::SBox3& b, int axis)
{
    if (b.IsEmpty())
        return 0.0f;
    return float(axis == 0 ? b.maxX - b.minX : axis == 1 ? b.maxY - b.minY : b.maxZ - b.minZ);
}

} // namespace

ZvmGroupNode::~ZvmGroupNode()
{
    for (auto& child : mChildren)
        if (getParentNode(child.get()) == this)
            child->RemoveAttachment(parentKey());
    mExempt.clear();
    while (!mChildren.empty())
        mChildren.pop_back();
}

void ZvmGroupNode::init()
{
    ZvmGraphicsNode::init();
    AutoPtr<KVX::Graphics::GroupNode> group(new KVX::Graphics::GroupNode);
    group->World(AutoPtr<KVX::Graphics::AWorld>(new KVX::Graphics::ARenderList(nullptr, 0)));
    setRenderNode(group.get());
}

KVX::Graphics::GroupChangePacket* ZvmGroupNode::groupPacket()
{
    return InterfaceCast<KVX::Graphics::GroupChangePacket>(pendingPacket());
}

bool ZvmGroupNode::isChild(ZvmGraphicsNode* node) const
{
    return std::any_of(mChildren.begin(), mChildren.end(), [node](const auto& c) { return c.get() == node; });
}

bool ZvmGroupNode::isExempt(ZvmGraphicsNode* node) const
{
    return std::any_of(mExempt.begin(), mExempt.end(), [node](const auto& c) { return c.get() == node; });
}

bool ZvmGroupNode::addChildNode(ZvmGraphicsNode* node, bool exemptFromColour)
{
    if (!node || isChild(node))
        return false;
    if (exemptFromColour)
        mExempt.emplace_back(node);
    node->SetVoidAttachment(parentKey(), this);
    if (mChildren.size() == mChildren.capacity())
        mChildren.reserve(2 * mChildren.size() + 2);
    mChildren.emplace_back(node);
    if (KVX::Graphics::GroupChangePacket* p = groupPacket()) {
        p->ChildToAdd(node->renderNode());
        p->AddFlags(KVX::Graphics::CF_ChildrenToAdd);
    }
    update();
    return true;
}

bool ZvmGroupNode::addChildNode(ZvmGraphicsNode* node, const vec3& position)
{
    if (!ZvmGroupNode::addChildNode(node, false))
        return false;
    setChildNodePosition(node, position);
    return true;
}

bool ZvmGroupNode::removeChildNode(ZvmGraphicsNode* node)
{
    if (!node || !isChild(node))
        return false;
    AutoPtr<ZvmGraphicsNode> keep(node);
    if (KVX::Graphics::GroupChangePacket* p = groupPacket()) {
        p->ChildToRemove(node->renderNode());
        p->AddFlags(KVX::Graphics::CF_ChildrenToRemove);
    }
    update();
    erase(mChildren, node);
    erase(mExempt, node);
    node->RemoveAttachment(parentKey());
    return true;
}

void ZvmGroupNode::removeAllChildNodes()
{
    for (size_t i = 0; i < mChildren.size(); ++i) {
        ZvmGraphicsNode* child = mChildren[i].get();
        if (KVX::Graphics::GroupChangePacket* p = groupPacket()) {
            p->ChildToRemove(child->renderNode());
            p->AddFlags(KVX::Graphics::CF_ChildrenToRemove);
        }
        update();
        child->RemoveAttachment(parentKey());
    }
    mExempt.clear();
    while (!mChildren.empty())
        mChildren.pop_back();
}

void ZvmGroupNode::update()
{
    ZvmGraphicsNode::update();
    for (size_t i = 0; i < mChildren.size(); ++i)
        mChildren[i]->update();
}

void ZvmGroupNode::setColor(const vec4& colour)
{
    for (size_t i = 0; i < mChildren.size(); ++i)
        if (!isExempt(mChildren[i].get()))
            mChildren[i]->setColor(colour);
}

ZvmGraphicsNode::vec4 ZvmGroupNode::getColor()
{
    for (auto& child : mChildren)
        if (!isExempt(child.get()))
            return child->getColor();
    return vec4(0, 0, 0, 0);
}

void ZvmGroupNode::enumerateChildNodes(const std::function<void(ZvmGraphicsNode*, bool&)>& fn)
{
    if (!fn)
        return;
    bool stop = false;
    for (size_t i = 0; i < mChildren.size() && !stop; ++i) {
        AutoPtr<ZvmGraphicsNode> child = mChildren[i];
        fn(child.get(), stop);
    }
}

bool ZvmGroupNode::containsChildNode(ZvmGraphicsNode* node)
{
    return node && isChild(node);
}

#define ZVM_CHILD_SETTER(Name, Call, ...)                                                                  \
    void ZvmGroupNode::Name(ZvmGraphicsNode* child, __VA_ARGS__)                                          \
    {                                                                                                      \
        if (child && isChild(child))                                                                       \
            child->Call;                                                                                   \
    }
ZVM_CHILD_SETTER(setChildNodePosition, setPosition(p), const vec3& p)
ZVM_CHILD_SETTER(setChildNodeXYDirections, setXYDirections(a, b), const vec3& a, const vec3& b)
ZVM_CHILD_SETTER(setChildNodeXZDirections, setXZDirections(a, b), const vec3& a, const vec3& b)
ZVM_CHILD_SETTER(setChildNodeYZDirections, setYZDirections(a, b), const vec3& a, const vec3& b)
ZVM_CHILD_SETTER(setChildNodeXDirection, setXDirection(d), const vec3& d)
ZVM_CHILD_SETTER(setChildNodeYDirection, setYDirection(d), const vec3& d)
ZVM_CHILD_SETTER(setChildNodeZDirection, setZDirection(d), const vec3& d)
ZVM_CHILD_SETTER(setChildNodeXLength, scaleUniformlyUsingXLength(l), float l)
ZVM_CHILD_SETTER(setChildNodeYLength, scaleUniformlyUsingYLength(l), float l)
ZVM_CHILD_SETTER(setChildNodeZLength, scaleUniformlyUsingZLength(l), float l)
#undef ZVM_CHILD_SETTER

ZvmGroupNode* ZvmGroupNode::getParentNode(ZvmGraphicsNode* node)
{
    return node ? static_cast<ZvmGroupNode*>(node->GetAttachmentVoidData(parentKey())) : nullptr;
}

ZvmGroupNode* ZvmGroupNode::getRootParentNode(ZvmGraphicsNode* node)
{
    ZvmGroupNode* root = getParentNode(node);
    while (ZvmGroupNode* up = getParentNode(root))
        root = up;
    return root;
}

bool ZvmGroupNode::isPartofGroupNode(ZvmGraphicsNode* node)
{
    return getParentNode(node) != nullptr;
}

// The union of the children as last applied, in the group's own frame.
KVX::Objects::SBox3 ZvmGroupNode::childrenBox() const
{
    KVX::Graphics::ARenderNode* group = renderNode();
    return group ? group->ModelBox() : KVX::Objects::SBox3::Empty();
}

float ZvmGroupNode::getUntransformedXLength() { return extent(childrenBox(), 0); }
float ZvmGroupNode::getUntransformedYLength() { return extent(childrenBox(), 1); }
float ZvmGroupNode::getUntransformedZLength() { return extent(childrenBox(), 2); }

// ---- proxy pair ---------------------------------------------------------------------

ZvmGraphicsNodeWithProxy::~ZvmGraphicsNodeWithProxy()
{
    for (int i = 0; i < numberOfChildren(); ++i)
        if (childAt(i)->GetAttachmentVoidData(pairKey()) == this)
            childAt(i)->RemoveAttachment(pairKey());
}

ZvmGraphicsNodeWithProxy* ZvmGraphicsNodeWithProxy::createGraphicsNodeWithProxy(ZvmGraphicsNode* node,
                                                                                 ZvmGraphicsNode* proxy)
{
    if (!node || !proxy)
        return nullptr;
    ZvmGraphicsNodeWithProxy* pair = new ZvmGraphicsNodeWithProxy;
    pair->init();
    proxy->setVisible(false);
    proxy->setPickable(true);
    node->SetVoidAttachment(pairKey(), pair);
    proxy->SetVoidAttachment(pairKey(), pair);
    pair->addChildNode(node, false);
    pair->addChildNode(proxy, true);
    return pair;
}

ZvmGraphicsNodeWithProxy* ZvmGraphicsNodeWithProxy::createAndAddGraphicsNodeWithProxy(ZvmGraphicsNode* node,
                                                                                       ZvmGraphicsNode* proxy,
                                                                                       IGraphicsNodeScene* scene,
                                                                                       SceneItemType type)
{
    if (!scene)
        return nullptr;
    ZvmGraphicsNodeWithProxy* pair = createGraphicsNodeWithProxy(node, proxy);
    if (pair)
        pair->addToScene(scene, type);
    return pair;
}

ZvmGraphicsNodeWithProxy* ZvmGraphicsNodeWithProxy::getGraphicsNodeWithProxy(ZvmGraphicsNode* node)
{
    for (ZvmGraphicsNode* n = node; n; n = getParentNode(n))
        if (void* pair = n->GetAttachmentVoidData(pairKey()))
            return static_cast<ZvmGraphicsNodeWithProxy*>(pair);
    return nullptr;
}

void ZvmGraphicsNodeWithProxy::setWorldMatrix(SharedMatrix* m)
{
    if (!m)
        return;
    AutoPtr<SharedMatrix> keep(m);
    bool allZero = true;
    for (float v : m->Matrix().m)
        allZero = allZero && v == 0.0f;
    if (allZero)
        return;
    if (numberOfChildren() == 0) {
        ZvmGroupNode::setWorldMatrix(m);
        return;
    }
    ZvmGraphicsNode* visible = childAt(0);
    const KVX::Objects::ADevMatrix delta(KVX::Objects::ADevMatrix::Multiply(
        KVX::Objects::ADevMatrix::Invert(visible->getWorldMatrix()->Matrix()), m->Matrix()));
    visible->setWorldMatrix(m);
    if (numberOfChildren() > 1)
        childAt(1)->transformBy(delta);
}

SharedMatrix* ZvmGraphicsNodeWithProxy::getWorldMatrix()
{
    return numberOfChildren() ? childAt(0)->getWorldMatrix() : ZvmGroupNode::getWorldMatrix();
}

#define ZVM_PAIR_FRAME(Type, Name, FromChild)                                      \
    Type ZvmGraphicsNodeWithProxy::Name()                                          \
    {                                                                              \
        if (!numberOfChildren())                                                   \
            return ZvmGroupNode::Name();                                           \
        ZvmGraphicsNode* c = childAt(0);                                           \
        return FromChild;                                                          \
    }
ZVM_PAIR_FRAME(vec3, getUntransformedPosition, c->getPosition())
ZVM_PAIR_FRAME(vec3, getUntransformedXDirection, NodeMath::normalized(c->getXDirection()))
ZVM_PAIR_FRAME(vec3, getUntransformedYDirection, NodeMath::normalized(c->getYDirection()))
ZVM_PAIR_FRAME(vec3, getUntransformedZDirection, NodeMath::normalized(c->getZDirection()))
ZVM_PAIR_FRAME(float, getUntransformedXLength, c->getXLength())
ZVM_PAIR_FRAME(float, getUntransformedYLength, c->getYLength())
ZVM_PAIR_FRAME(float, getUntransformedZLength, c->getZLength())
#undef ZVM_PAIR_FRAME

// ---- mesh node ----------------------------------------------------------------------

namespace {
bool isGeometry(ZvmGraphicsNode* node) { return InterfaceCast<ZvmGeometryNode>(node) != nullptr; }
} // namespace

bool ZvmMeshNode::addChildNode(ZvmGraphicsNode* node)
{
    return isGeometry(node) && ZvmGroupNode::addChildNode(node, false);
}

bool ZvmMeshNode::addChildNode(ZvmGraphicsNode* node, const vec3& position)
{
    return isGeometry(node) && ZvmGroupNode::addChildNode(node, position);
}

bool ZvmMeshNode::removeChildNode(ZvmGraphicsNode* node)
{
    return isGeometry(node) && ZvmGroupNode::removeChildNode(node);
}

bool ZvmMeshNode::loadFromFileSynchronously(const std::wstring& path)
{
    if (path.empty())
        return false;
    Objects::Model* loaded = nullptr;
    IO::GetMeshIOService()->LoadMeshSynchronously(path.c_str(), loaded);
    if (!loaded)
        return false;
    std::unique_ptr<Objects::Model> model(loaded);
    removeAllChildNodes();
    setWorldMatrix(AutoPtr<SharedMatrix>(new SharedMatrix(KVX::mat4<float>(model->worldMatrix))));

    typedef AutoPtr<KVX::Devices::BasicMaterialEffectInstance> Effect;
    std::map<std::wstring, Effect> effects;
    for (unsigned long i = 0; i < model->materials.size(); ++i) {
        const Objects::RawMaterial& material = model->materials[i];
        const wchar_t* name = material.materialName();
        if (!name || !*name)
            continue;
        const Objects::Color3 d = material.diffuse;
        Effect effect(ZvmEffectsUtil::createBasicMaterialEffect(KVX::vec4<float>(d.r, d.g, d.b, material.opacity)));
        effects[name] = effect;
        const wchar_t* tag = material.textureTag();
        if (!effect || !tag || !*tag)
            continue;
        std::shared_ptr<std::wstring> file = IO::GetMeshIOService()->GetTextureFileTemporary(tag, path);
        if (!file || file->empty())
            continue;
        Quarvel::Dorimund::IO::ZVImageLoader loader;
        std::unique_ptr<Quarvel::Dorimund::Common::ZVImage> picture(
            loader.Load(Quarvel::Dorimund::Common::ZVString(file->c_str())));
        if (picture)
            ZvmEffectsUtil::attachTextureToBasicMaterialEffect(picture.get(), effect);
    }
    // Under a key no material name can equal: names are never empty.
    const std::wstring defaultKey;
    effects[defaultKey] = Effect(ZvmEffectsUtil::createBasicMaterialEffect(DEFAULT_BLUE_COLOR));

    for (unsigned long i = 0; i < model->groups.size(); ++i) {
        auto* node = dynamic_cast<Objects::Node*>(model->groups[i]);
        if (!node)
            continue;
        node->CalculateVertexNormals();
        AutoPtr<KVX::Devices::SimpleMesh> mesh = ZvmGeometryUtil::createSimpleMesh<KVX::Devices::SimpleMesh>(&node->mesh);
        AutoPtr<ZvmGeometryNode> geometry(new ZvmGeometryNode);
        geometry->init();
        geometry->setGeometry(mesh);
        const wchar_t* name = node->name.c_str();
        auto found = effects.find(name && *name ? std::wstring(name) : defaultKey);
        if (found != effects.end() && found->second)
            geometry->setEffect(found->second);
        addChildNode(geometry);
    }
    return true;
}

void ZvmMeshNode::loadFromFile(const std::wstring& path, std::function<void(ZvmMeshNode*, bool)> callback)
{
    try {
        std::thread loader([this, path, callback]() {
            const bool ok = loadFromFileSynchronously(path);
            if (callback)
                callback(this, ok);
        });
        loader.join();
    } catch (const std::system_error&) {
        // No thread: nothing is loaded and the callback is not called.
    }
}

} // namespace Graphics
} // namespace Zenthor
