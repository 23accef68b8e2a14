#include "graphics/objects/ZvmGeometryNode.h"

#include "graphics/objects/ZvmEffectsUtil.h"
#include "graphics/objects/ZvmSimpleMesh.h"
#include "platform/kvx/devices/Buffers.h"

namespace Zenthor {
namespace Graphics {

using namespace KVX::Devices;
using KVX::Objects::AutoPtr;
using KVX::Objects::InterfaceCast;

ZvmGeometryNode::~ZvmGeometryNode()
{
    mEffect.reset();
}

void ZvmGeometryNode::init()
{
    ZvmGraphicsNode::init();
    setRenderNode(AutoPtr<KVX::Graphics::ARenderNode>(new KVX::Graphics::GeometryNode));
}

KVX::Graphics::ItemChangePacket* ZvmGeometryNode::itemPacket()
{
    return InterfaceCast<KVX::Graphics::ItemChangePacket>(pendingPacket());
}

void ZvmGeometryNode::setGeometry(SimpleMesh* mesh)
{
    if (!mesh)
        return;
    AutoPtr<SimpleMesh> keep(mesh);
    if (KVX::Graphics::ItemChangePacket* p = itemPacket())
        p->NewGeometry(mesh);
    getEffect();
    update();
}

SimpleMesh* ZvmGeometryNode::getGeometry()
{
    auto* node = InterfaceCast<KVX::Graphics::GeometryNode>(renderNode());
    return node ? node->RenderGeometry() : nullptr;
}

void ZvmGeometryNode::setEffect(EffectInstance* effect)
{
    if (!effect)
        return;
    mEffect = effect;
    if (KVX::Graphics::ItemChangePacket* p = itemPacket())
        p->NewEffectInstance(effect);
    update();
}

EffectInstance* ZvmGeometryNode::getEffect()
{
    if (!mEffect)
        setEffect(AutoPtr<EffectInstance>(ZvmEffectsUtil::createBasicMaterialEffect(DEFAULT_BLUE_COLOR)));
    return mEffect.get();
}

void ZvmGeometryNode::setColor(const vec4& colour)
{
    ZvmEffectsUtil::setEffectColor(getEffect(), colour);
    setEffect(getEffect());
}

ZvmGraphicsNode::vec4 ZvmGeometryNode::getColor()
{
    return ZvmEffectsUtil::getEffectColor(getEffect());
}

void ZvmGeometryNode::participateInLighting(bool on)
{
    AutoPtr<EffectInstance> other(ZvmEffectsUtil::effectForLighting(getEffect(), on));
    if (other)
        setEffect(other);
}

BasicMaterialEffectInstance* ZvmGeometryNode::textureTarget()
{
    if (auto* basic = InterfaceCast<BasicMaterialEffectInstance>(mEffect.get()))
        return basic;
    return ZvmEffectsUtil::createBasicMaterialEffect(DEFAULT_BLUE_COLOR);
}

void ZvmGeometryNode::setTexture(const std::wstring& path)
{
    if (path.empty())
        return;
    AutoPtr<BasicMaterialEffectInstance> effect(textureTarget());
    ZvmEffectsUtil::attachTextureToBasicMaterialEffect(path, effect, [this, effect](std::shared_ptr<ZVImage>) {
        setEffect(effect);
    });
}

void ZvmGeometryNode::setTexture(ZVImage* image)
{
    if (!image)
        return;
    AutoPtr<BasicMaterialEffectInstance> effect(textureTarget());
    if (ZvmEffectsUtil::attachTextureToBasicMaterialEffect(image, effect))
        setEffect(effect);
}

void ZvmGeometryNode::removeTexture()
{
    if (ZvmEffectsUtil::removeTextureFromBasicMaterialEffect(InterfaceCast<BasicMaterialEffectInstance>(mEffect.get())))
        setEffect(getEffect());
}

bool ZvmGeometryNode::hasTexture()
{
    auto* basic = InterfaceCast<BasicMaterialEffectInstance>(mEffect.get());
    return basic && basic->BaseTexture();
}

KVX::Objects::SBox3 ZvmGeometryNode::geometryBox()
{
    SimpleMesh* mesh = getGeometry();
    return mesh ? KVX::Objects::SBox3(ZvmGeometryUtil::calculateBounds(mesh->VertexBuffer(), mesh->IndexBuffer())) : KVX::Objects::SBox3::Empty();
}

namespace {
float extent(double lo, double hi, bool empty) { return empty ? 0.0f : float(hi - lo); }
} // namespace

float ZvmGeometryNode::getUntransformedXLength()
{
    const KVX::Objects::SBox3 b = geometryBox();
    return extent(b.minX, b.maxX, b.IsEmpty());
}

float ZvmGeometryNode::getUntransformedYLength()
{
    const KVX::Objects::SBox3 b = geometryBox();
    return extent(b.minY, b.maxY, b.IsEmpty());
}

float ZvmGeometryNode::getUntransformedZLength()
{
    const KVX::Objects::SBox3 b = geometryBox();
    return extent(b.minZ, b.maxZ, b.IsEmpty());
}

} // namespace Graphics
} // namespace Zenthor
