// Shapes of the 3D widgets: bounded plane (optionally showing a picture), circle, cone,
// cylinder, sphere and torus. Each keeps a primitive of the graphics layer placed by the
// node's world matrix; sizes given and read are world sizes.
#pragma once

#include "graphics/objects/ZvmPrimitiveNode.h"

#include <array>
#include <memory>
#include <string>

namespace Quarvel {
namespace Dorimund {
namespace Common {
class ZVImage;
struct ZVRGBA;
template <typename P>
class ZVImageT;
} // namespace Common
} // namespace Dorimund
} // namespace Quarvel

namespace Zenthor {
namespace Graphics {

class ZvmConeNode : public ZvmSurfaceNode, public KVX::Objects::NetObjectCountImpl<ZvmConeNode> {
    KVX_DECLARE_INTERFACE(ZvmConeNode, ZvmSurfaceNode)
public:
    void setMathModel(KVX::Objects::Cone<float>* cone);
    // Ignored unless positive (beyond 1e-5).
    void setRadius(float r);
    float getRadius();
    void setHeight(float h);
    float getHeight();
    void setHeightDirection(const vec3& d) { setZDirection(d); }
    vec3 getHeightDirection() { return getZDirection(); }

    void init() override;
    vec3 getUntransformedPosition() override;
    vec3 getUntransformedXDirection() override;
    vec3 getUntransformedYDirection() override;
    vec3 getUntransformedZDirection() override;
    float getUntransformedXLength() override;
    float getUntransformedYLength() override { return getUntransformedXLength(); }
    float getUntransformedZLength() override;

private:
    KVX::Objects::Cone<float>* model() const;
};

class ZvmCylinderNode : public ZvmSurfaceNode, public KVX::Objects::NetObjectCountImpl<ZvmCylinderNode> {
    KVX_DECLARE_INTERFACE(ZvmCylinderNode, ZvmSurfaceNode)
public:
    void setMathModel(KVX::Objects::Cylinder<float>* cylinder);
    void setRadius(float r);
    float getRadius();
    void setHeight(float h);
    float getHeight();
    void setHeightDirection(const vec3& d) { setZDirection(d); }
    vec3 getHeightDirection() { return getZDirection(); }

    void init() override;
    vec3 getUntransformedPosition() override;
    vec3 getUntransformedXDirection() override;
    vec3 getUntransformedYDirection() override;
    vec3 getUntransformedZDirection() override;
    float getUntransformedXLength() override;
    float getUntransformedYLength() override { return getUntransformedXLength(); }
    float getUntransformedZLength() override;

private:
    KVX::Objects::Cylinder<float>* model() const;
};

class ZvmCircleNode : public ZvmCurveNode, public KVX::Objects::NetObjectCountImpl<ZvmCircleNode> {
    KVX_DECLARE_INTERFACE(ZvmCircleNode, ZvmCurveNode)
public:
    void setMathModel(KVX::Objects::Circle<float>* circle);
    // Scales the node; the model keeps its radius.
    void setRadius(float r) { scaleUniformlyUsingXLength(2 * r); }
    float getRadius() { return getXLength() / 2; }
    void setNormal(const vec3& n) { setZDirection(n); }
    vec3 getNormal() { return getZDirection(); }

    void init() override;
    vec3 getUntransformedPosition() override;
    vec3 getUntransformedXDirection() override;
    vec3 getUntransformedYDirection() override;
    vec3 getUntransformedZDirection() override;
    float getUntransformedXLength() override;
    float getUntransformedYLength() override { return getUntransformedXLength(); }
    float getUntransformedZLength() override { return 0.0f; }

private:
    KVX::Objects::Circle<float>* model() const;
};

class ZvmSphereNode : public ZvmSurfaceNode, public KVX::Objects::NetObjectCountImpl<ZvmSphereNode> {
    KVX_DECLARE_INTERFACE(ZvmSphereNode, ZvmSurfaceNode)
public:
    void setMathModel(KVX::Objects::Sphere<float>* sphere);
    void setRadius(float r) { scaleUniformlyUsingXLength(2 * r); }
    float getRadius() { return getXLength() / 2; }

    void init() override;
    vec3 getUntransformedPosition() override;
    vec3 getUntransformedXDirection() override { return vec3(1, 0, 0); }
    vec3 getUntransformedYDirection() override { return vec3(0, 1, 0); }
    vec3 getUntransformedZDirection() override { return vec3(0, 0, 1); }
    float getUntransformedXLength() override;
    float getUntransformedYLength() override { return getUntransformedXLength(); }
    float getUntransformedZLength() override { return getUntransformedXLength(); }

private:
    KVX::Objects::Sphere<float>* model() const;
};

class ZvmTorusNode : public ZvmSurfaceNode, public KVX::Objects::NetObjectCountImpl<ZvmTorusNode> {
    KVX_DECLARE_INTERFACE(ZvmTorusNode, ZvmSurfaceNode)
public:
    void setMathModel(KVX::Objects::Torus<float>* torus);
    void setMajorRadius(float r);
    float getMajorRadius() { return getXLength() / 2 - getZLength() / 2; }
    void setMinorRadius(float r);
    float getMinorRadius() { return getZLength() / 2; }
    void setAxisOfSymmetry(const vec3& a) { setZDirection(a); }
    vec3 getAxisOfSymmetry() { return getZDirection(); }

    void init() override;
    vec3 getUntransformedPosition() override;
    vec3 getUntransformedXDirection() override;
    vec3 getUntransformedYDirection() override;
    vec3 getUntransformedZDirection() override;
    float getUntransformedXLength() override;
    float getUntransformedYLength() override { return getUntransformedXLength(); }
    float getUntransformedZLength() override;

private:
    KVX::Objects::Torus<float>* model() const;
};

class ZvmBoundedPlaneNode : public ZvmSurfaceNode, public KVX::Objects::NetObjectCountImpl<ZvmBoundedPlaneNode> {
    KVX_DECLARE_INTERFACE(ZvmBoundedPlaneNode, ZvmSurfaceNode)
public:
    typedef Quarvel::Dorimund::Common::ZVImage ZVImage;
    ~ZvmBoundedPlaneNode() override;

    void setMathModel(KVX::Objects::BoundedPlane<float>* plane);
    // Axes in world terms; the plane keeps its position and loses rotation and scale.
    // Zero-length or parallel axes are ignored.
    void setUVAxes(const vec3& u, const vec3& v);
    void setUAxis(const vec3& u) { setUVAxes(u, getVAxis()); }
    void setVAxis(const vec3& v) { setUVAxes(getUAxis(), v); }
    vec3 getUAxis();
    vec3 getVAxis();
    vec3 getNormal() { return getZDirection(); }

    // Shows the picture on the plane's basic material; nothing when it cannot be used.
    void setImage(const std::wstring& path);
    void setImage(ZVImage* picture);
    bool hasImage() const { return mPicture != nullptr; }
    void removeImage();
    // Channels 0..255 of the picture's pixel at (u, v) in [0, 1); zeros without a picture.
    std::array<float, 4> getRGBAColorAtUVCoordinate(float u, float v) const;

    void init() override;
    vec3 getUntransformedPosition() override;
    vec3 getUntransformedXDirection() override;
    vec3 getUntransformedYDirection() override;
    vec3 getUntransformedZDirection() override;
    float getUntransformedXLength() override;
    float getUntransformedYLength() override;
    float getUntransformedZLength() override { return 0.0f; }

private:
    KVX::Objects::BoundedPlane<float>* model() const;
    void keepPicture(ZVImage* picture);

    std::shared_ptr<Quarvel::Dorimund::Common::ZVImageT<Quarvel::Dorimund::Common::ZVRGBA>> mPicture;
};

} // namespace Graphics
} // namespace Zenthor
