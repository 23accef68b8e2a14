// An overlay node that shows one display mesh with one effect: solid colour, lit basic
// material, or basic material with a texture.
#pragma once

#include "graphics/objects/ZvmGraphicsNode.h"
#include "platform/kvx/devices/Effects.h"
#include "platform/kvx/graphics/GeometryNode.h"

#include <string>

namespace Quarvel {
namespace Dorimund {
namespace Common {
class ZVImage;
}
} // namespace Dorimund
} // namespace Quarvel

namespace Zenthor {
namespace Graphics {

class ZvmGeometryNode : public ZvmGraphicsNode, public KVX::Objects::NetObjectCountImpl<ZvmGeometryNode> {
    KVX_DECLARE_INTERFACE(ZvmGeometryNode, ZvmGraphicsNode)
public:
    typedef Quarvel::Dorimund::Common::ZVImage ZVImage;
    ~ZvmGeometryNode() override;

    virtual void setEffect(KVX::Devices::EffectInstance* effect);
    // The node's effect, the default basic material when it has none yet.
    virtual KVX::Devices::EffectInstance* getEffect();
    virtual void participateInLighting(bool on);
    virtual void setGeometry(KVX::Devices::SimpleMesh* mesh);
    // The mesh the render node holds now (the last one applied), or null.
    virtual KVX::Devices::SimpleMesh* getGeometry();
    // Loads the picture on a worker and returns once it is attached (or failed).
    virtual void setTexture(const std::wstring& path);
    virtual void setTexture(ZVImage* image);
    virtual void removeTexture();
    virtual bool hasTexture();

    void setColor(const vec4& colour) override;
    vec4 getColor() override;
    void init() override;
    vec3 getUntransformedPosition() override { return vec3(0, 0, 0); }
    vec3 getUntransformedXDirection() override { return vec3(1, 0, 0); }
    vec3 getUntransformedYDirection() override { return vec3(0, 1, 0); }
    vec3 getUntransformedZDirection() override { return vec3(0, 0, 1); }
    float getUntransformedXLength() override;
    float getUntransformedYLength() override;
    float getUntransformedZLength() override;

private:
    KVX::Graphics::ItemChangePacket* itemPacket();
    // The node's basic material, or a new one in the default colour.
    KVX::Devices::BasicMaterialEffectInstance* textureTarget();
    KVX::Objects::SBox3 geometryBox();

    KVX::Objects::AutoPtr<KVX::Devices::EffectInstance> mEffect;
};

} // namespace Graphics
} // namespace Zenthor
