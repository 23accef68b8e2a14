#include "graphics/objects/ZvmShapeNodes.h"

#include "common/ZVImage.h"
#include "graphics/objects/ZvmEffectsUtil.h"
#include "graphics/objects/ZvmNodeMath.h"

#include <cmath>

namespace Zenthor {
namespace Graphics {

using namespace KVX::Graphics;
using namespace NodeMath;
using KVX::Objects::AutoPtr;
using KVX::Objects::InterfaceCast;
typedef ZvmGraphicsNode::vec3 vec3;

namespace {

// World length over untransformed length; 0 when the node has no extent there.
float worldScale(float world, float untransformed)
{
    return std::fabs(untransformed) < 1e-5f ? 0.0f : world / untransformed;
}

// A model size that makes the drawn size `size` under the node's scale; false when unusable.
bool modelSize(float size, float scale, float& out)
{
    if (!usableSize(size) || std::fabs(scale) < 1e-5f)
        return false;
    out = std::fabs(size / scale);
    return true;
}

vec3 axialX(const vec3& axis) { return normalized(perpendicular(normalized(axis))); }
vec3 axialY(const vec3& axis) { return normalized(cross(normalized(axis), axialX(axis))); }

// Gives the model the size that draws as `size` under the node's scale along one axis
// (world over untransformed length), then hands the model on; unusable sizes are ignored.
template <typename Node, typename Model, typename Setter>
void setWorldSize(Node* node, Model* m, float size, float world, float untransformed, Setter set)
{
    float value;
    if (m && modelSize(size, worldScale(world, untransformed), value)) {
        set(m, value);
        node->setMathModel(m);
    }
}

} // namespace

// ---- cone and cylinder --------------------------------------------------------------

#define ZVM_AXIAL_SHAPE(Node, Model, RenderNode)                                                          \
    void Node::init()                                                                                     \
    {                                                                                                     \
        ZvmSurfaceNode::init();                                                                           \
        setRenderNode(AutoPtr<ARenderNode>(new RenderNode<float>));                                       \
        setMathModel(AutoPtr<KVX::Objects::Model<float>>(new KVX::Objects::Model<float>).get());          \
    }                                                                                                     \
    void Node::setMathModel(KVX::Objects::Model<float>* m)                                                \
    {                                                                                                     \
        if (keepModel(m))                                                                                 \
            update();                                                                                     \
    }                                                                                                     \
    KVX::Objects::Model<float>* Node::model() const                                                       \
    {                                                                                                     \
        return InterfaceCast<KVX::Objects::Model<float>>(mModel.get());                                   \
    }                                                                                                     \
    void Node::setRadius(float r)                                                                         \
    {                                                                                                     \
        setWorldSize(this, model(), r, getXLength(), getUntransformedXLength(),                           \
                     [](KVX::Objects::Model<float>* m, float v) { m->Radius(v); });                       \
    }                                                                                                     \
    float Node::getRadius() { return getXLength() / 2; }                                                  \
    void Node::setHeight(float h)                                                                         \
    {                                                                                                     \
        setWorldSize(this, model(), h, getZLength(), getUntransformedZLength(),                           \
                     [](KVX::Objects::Model<float>* m, float v) { m->Height(v); });                       \
    }                                                                                                     \
    float Node::getHeight() { return getZLength(); }                                                      \
    vec3 Node::getUntransformedPosition() { return model() ? model()->Position() : vec3(); }              \
    vec3 Node::getUntransformedZDirection() { return model() ? normalized(model()->Axis()) : vec3(0, 0, 1); } \
    vec3 Node::getUntransformedXDirection() { return axialX(getUntransformedZDirection()); }              \
    vec3 Node::getUntransformedYDirection() { return axialY(getUntransformedZDirection()); }              \
    float Node::getUntransformedXLength() { return model() ? 2 * model()->Radius() : 0.0f; }              \
    float Node::getUntransformedZLength() { return model() ? model()->Height() : 0.0f; }

ZVM_AXIAL_SHAPE(ZvmConeNode, Cone, ConeNode)
ZVM_AXIAL_SHAPE(ZvmCylinderNode, Cylinder, CylinderNode)
#undef ZVM_AXIAL_SHAPE

// ---- circle -------------------------------------------------------------------------

void ZvmCircleNode::init()
{
    ZvmCurveNode::init();
    AutoPtr<KVX::Objects::Circle<float>> circle(new KVX::Objects::Circle<float>(vec3(0, 0, 0), 1.0f, vec3(0, 0, 1)));
    setRenderNode(AutoPtr<ARenderNode>(new CircleNode<float>(circle.get())));
    setMathModel(circle.get());
}

void ZvmCircleNode::setMathModel(KVX::Objects::Circle<float>* circle)
{
    ZvmCurveNode::setMathModel(circle);
}

KVX::Objects::Circle<float>* ZvmCircleNode::model() const
{
    return InterfaceCast<KVX::Objects::Circle<float>>(mModel.get());
}

vec3 ZvmCircleNode::getUntransformedPosition() { return model() ? model()->Center() : vec3(); }
vec3 ZvmCircleNode::getUntransformedZDirection() { return model() ? normalized(model()->Normal()) : vec3(0, 0, 1); }
vec3 ZvmCircleNode::getUntransformedXDirection() { return axialX(getUntransformedZDirection()); }
vec3 ZvmCircleNode::getUntransformedYDirection() { return axialY(getUntransformedZDirection()); }
float ZvmCircleNode::getUntransformedXLength() { return model() ? 2 * model()->Radius() : 0.0f; }

// ---- sphere -------------------------------------------------------------------------

void ZvmSphereNode::init()
{
    ZvmSurfaceNode::init();
    setRenderNode(AutoPtr<ARenderNode>(new SphereNode<float>));
    setMathModel(AutoPtr<KVX::Objects::Sphere<float>>(new KVX::Objects::Sphere<float>(vec3(), 1.0f)).get());
}

void ZvmSphereNode::setMathModel(KVX::Objects::Sphere<float>* sphere)
{
    if (keepModel(sphere))
        update();
}

KVX::Objects::Sphere<float>* ZvmSphereNode::model() const
{
    return InterfaceCast<KVX::Objects::Sphere<float>>(mModel.get());
}

vec3 ZvmSphereNode::getUntransformedPosition() { return model() ? model()->Center() : vec3(); }
float ZvmSphereNode::getUntransformedXLength() { return model() ? 2 * model()->Radius() : 0.0f; }

// ---- torus --------------------------------------------------------------------------

void ZvmTorusNode::init()
{
    ZvmSurfaceNode::init();
    setRenderNode(AutoPtr<ARenderNode>(new TorusNode<float>));
    setMathModel(AutoPtr<KVX::Objects::Torus<float>>(
                     new KVX::Objects::Torus<float>(vec3(), 1.0f, 0.25f, vec3(0, 0, 1))).get());
}

void ZvmTorusNode::setMathModel(KVX::Objects::Torus<float>* torus)
{
    if (keepModel(torus))
        update();
}

KVX::Objects::Torus<float>* ZvmTorusNode::model() const
{
    return InterfaceCast<KVX::Objects::Torus<float>>(mModel.get());
}

void ZvmTorusNode::setMajorRadius(float r)
{
    setWorldSize(this, model(), r, getXLength(), getUntransformedXLength(),
                 [](KVX::Objects::Torus<float>* m, float v) { m->MajorRadius(v); });
}

void ZvmTorusNode::setMinorRadius(float r)
{
    setWorldSize(this, model(), r, getZLength(), getUntransformedZLength(),
                 [](KVX::Objects::Torus<float>* m, float v) { m->MinorRadius(v); });
}

vec3 ZvmTorusNode::getUntransformedPosition() { return model() ? model()->Center() : vec3(); }
vec3 ZvmTorusNode::getUntransformedZDirection() { return model() ? normalized(model()->Axis()) : vec3(0, 0, 1); }
vec3 ZvmTorusNode::getUntransformedXDirection() { return axialX(getUntransformedZDirection()); }
vec3 ZvmTorusNode::getUntransformedYDirection() { return axialY(getUntransformedZDirection()); }
float ZvmTorusNode::getUntransformedXLength()
{
    return model() ? 2 * (model()->MajorRadius() + model()->MinorRadius()) : 0.0f;
}
float ZvmTorusNode::getUntransformedZLength() { return model() ? 2 * model()->MinorRadius() : 0.0f; }

// ---- bounded plane ------------------------------------------------------------------

ZvmBoundedPlaneNode::~ZvmBoundedPlaneNode()
{
    mPicture.reset();
}

void ZvmBoundedPlaneNode::init()
{
    ZvmSurfaceNode::init();
    setRenderNode(AutoPtr<ARenderNode>(new BoundedPlaneNode<float>));
    setMathModel(AutoPtr<KVX::Objects::BoundedPlane<float>>(new KVX::Objects::BoundedPlane<float>(
                     vec3(0, 0, 0), vec3(1, 0, 0), vec3(0, 1, 0), vec3(0, 0, 1)))
                     .get());
}

void ZvmBoundedPlaneNode::setMathModel(KVX::Objects::BoundedPlane<float>* plane)
{
    if (keepModel(plane))
        update();
}

KVX::Objects::BoundedPlane<float>* ZvmBoundedPlaneNode::model() const
{
    return InterfaceCast<KVX::Objects::BoundedPlane<float>>(mModel.get());
}

vec3 ZvmBoundedPlaneNode::getUAxis()
{
    return model() ? getWorldMatrix()->Matrix().TransformVector(model()->UAxis()) : vec3();
}

vec3 ZvmBoundedPlaneNode::getVAxis()
{
    return model() ? getWorldMatrix()->Matrix().TransformVector(model()->VAxis()) : vec3();
}

void ZvmBoundedPlaneNode::setUVAxes(const vec3& u, const vec3& v)
{
    if (!(length(u) >= 1e-5f) || !(length(v) >= 1e-5f))
        return;
    if (length(cross(normalized(u), normalized(v))) < 1e-5f) // parallel
        return;
    const vec3 position = getPosition();
    setMathModel(AutoPtr<KVX::Objects::BoundedPlane<float>>(
                     new KVX::Objects::BoundedPlane<float>(vec3(0, 0, 0), u, v, vec3(0, 0, 0)))
                     .get());
    setWorldMatrix(AutoPtr<KVX::Objects::SharedMatrix>(
        new KVX::Objects::SharedMatrix(KVX::Objects::ADevMatrix::Translation(position))));
}

vec3 ZvmBoundedPlaneNode::getUntransformedPosition() { return model() ? model()->Origin() : vec3(); }
vec3 ZvmBoundedPlaneNode::getUntransformedXDirection() { return model() ? normalized(model()->UAxis()) : vec3(1, 0, 0); }
vec3 ZvmBoundedPlaneNode::getUntransformedZDirection() { return model() ? normalized(model()->Normal()) : vec3(0, 0, 1); }
vec3 ZvmBoundedPlaneNode::getUntransformedYDirection()
{
    vec3 y = normalized(cross(getUntransformedZDirection(), getUntransformedXDirection()));
    if (model() && !(dot(y, model()->VAxis()) > 0))
        y = scaled(y, -1);
    return y;
}
float ZvmBoundedPlaneNode::getUntransformedXLength() { return model() ? length(model()->UAxis()) : 0.0f; }
float ZvmBoundedPlaneNode::getUntransformedYLength()
{
    KVX::Objects::BoundedPlane<float>* m = model();
    const float u = m ? length(m->UAxis()) : 0.0f;
    return u > 0 ? length(cross(m->UAxis(), m->VAxis())) / u : 0.0f;
}

void ZvmBoundedPlaneNode::keepPicture(ZVImage* picture)
{
    mPicture = std::make_shared<Quarvel::Dorimund::Common::ZVImageRGBA>(*picture);
}

namespace {
// Pictures show with their alpha on the plane.
void showPicture(KVX::Devices::BasicMaterialEffectInstance* effect)
{
    effect->Parameters().SetBool("BaseTextureAlphaFlag", true);
}
} // namespace

void ZvmBoundedPlaneNode::setImage(const std::wstring& path)
{
    if (path.empty())
        return;
    AutoPtr<KVX::Devices::BasicMaterialEffectInstance> effect(
        InterfaceCast<KVX::Devices::BasicMaterialEffectInstance>(getEffect()));
    if (!effect)
        return;
    ZvmEffectsUtil::attachTextureToBasicMaterialEffect(path, effect, [this, effect](std::shared_ptr<ZVImage> picture) {
        showPicture(effect);
        setEffect(getEffect());
        keepPicture(picture.get());
    });
}

void ZvmBoundedPlaneNode::setImage(ZVImage* picture)
{
    AutoPtr<KVX::Devices::BasicMaterialEffectInstance> effect(
        InterfaceCast<KVX::Devices::BasicMaterialEffectInstance>(getEffect()));
    if (!picture || !effect || !ZvmEffectsUtil::attachTextureToBasicMaterialEffect(picture, effect))
        return;
    showPicture(effect);
    setEffect(effect);
    keepPicture(picture);
}

void ZvmBoundedPlaneNode::removeImage()
{
    auto* effect = InterfaceCast<KVX::Devices::BasicMaterialEffectInstance>(getEffect());
    if (!ZvmEffectsUtil::removeTextureFromBasicMaterialEffect(effect))
        return;
    setEffect(effect);
    mPicture.reset();
}

std::array<float, 4> ZvmBoundedPlaneNode::getRGBAColorAtUVCoordinate(float u, float v) const
{
    std::array<float, 4> out{0, 0, 0, 0};
    if (!mPicture || !mPicture->GetData())
        return out;
    const long w = long(mPicture->GetWidth()), h = long(mPicture->GetHeight());
    const float fx = std::floor(u * float(w)), fy = std::floor(v * float(h));
    if (!(fx >= 0 && fx < float(w) && fy >= 0 && fy < float(h)))
        return out; // outside the picture: nothing is read
    const Quarvel::Dorimund::Common::ZVRGBA p = (*mPicture)(static_cast<unsigned long>(fx), static_cast<unsigned long>(fy));
    out = {float(p.r), float(p.g), float(p.b), float(p.a)};
    return out;
}

} // namespace Graphics
} // namespace Zenthor
