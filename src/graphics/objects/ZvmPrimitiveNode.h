// Overlay nodes that draw a mathematical shape of the graphics layer: the primitive base
// with the shared colour and lighting rules, curves styled with a line stroke, surfaces
// with a surface style, and the line-segment, polyline and screen-space polyline nodes.
#pragma once

#include "graphics/objects/ZvmGraphicsNode.h"
#include "platform/kvx/graphics/PrimitiveNode.h"

#include <functional>

namespace Zenthor {
namespace Graphics {

class ZvmPrimitiveNode : public ZvmGraphicsNode, public KVX::Objects::NetObjectCountImpl<ZvmPrimitiveNode> {
    KVX_DECLARE_INTERFACE(ZvmPrimitiveNode, ZvmGraphicsNode)
public:
    ~ZvmPrimitiveNode() override;
    void setColor(const vec4& colour) override;
    vec4 getColor() override;
    virtual void participateInLighting(bool on);
    virtual void setEffect(KVX::Devices::EffectInstance* effect) = 0;
    virtual KVX::Devices::EffectInstance* getEffect() = 0;
    KVX::Objects::APrimitive* mathModel() const { return mModel.get(); }

protected:
    KVX::Graphics::PrimitiveChangePacket* primitivePacket();
    // Keeps the model and records it (bit 0x10000000); false for null.
    bool keepModel(KVX::Objects::APrimitive* model);

    KVX::Objects::AutoPtr<KVX::Objects::APrimitive> mModel;
};

class ZvmCurveNode : public ZvmPrimitiveNode, public KVX::Objects::NetObjectCountImpl<ZvmCurveNode> {
    KVX_DECLARE_INTERFACE(ZvmCurveNode, ZvmPrimitiveNode)
public:
    ~ZvmCurveNode() override;
    virtual void setWeight(float w);
    virtual float getWeight();
    virtual KVX::Graphics::LineStroke* getLineStroke();
    virtual void setLineStroke(KVX::Graphics::LineStroke* stroke);
    virtual void setFillable(bool fill);
    virtual bool isFillable();
    virtual KVX::Graphics::ScriptFragment* getOrCreateStyle();
    void setMathModel(KVX::Objects::Curve<float>* curve);

    void setColor(const vec4& colour) override;
    void update() override;
    void setEffect(KVX::Devices::EffectInstance* effect) override;
    KVX::Devices::EffectInstance* getEffect() override;

protected:
    KVX::Objects::Curve<float>* curve() const { return KVX::Objects::InterfaceCast<KVX::Objects::Curve<float>>(mModel.get()); }
    void recordStyle();
    // A fragment of the graph with a stroke of weight 1 in the default colour, recorded.
    KVX::Graphics::ScriptFragment* createStyle(KVX::Graphics::StyleGraph* graph);

    KVX::Objects::AutoPtr<KVX::Graphics::ScriptFragment> mStyle;
    KVX::Objects::AutoPtr<KVX::Devices::EffectInstance> mEffect;
};

class ZvmSurfaceNode : public ZvmPrimitiveNode, public KVX::Objects::NetObjectCountImpl<ZvmSurfaceNode> {
    KVX_DECLARE_INTERFACE(ZvmSurfaceNode, ZvmPrimitiveNode)
public:
    ~ZvmSurfaceNode() override;
    // Adds the bits of v; bits already set stay set.
    virtual void setViewType(KVX::Graphics::SurfaceStyle::EViewType v);
    virtual int getViewType();
    virtual KVX::Graphics::SurfaceStyle* getOrCreateStyle();
    void setEffect(KVX::Devices::EffectInstance* effect) override;
    KVX::Devices::EffectInstance* getEffect() override;

protected:
    void recordStyle();

    KVX::Objects::AutoPtr<KVX::Graphics::SurfaceStyle> mStyle;
};

class ZvmLineSegmentNode : public ZvmCurveNode, public KVX::Objects::NetObjectCountImpl<ZvmLineSegmentNode> {
    KVX_DECLARE_INTERFACE(ZvmLineSegmentNode, ZvmCurveNode)
public:
    // World points, stored in the node's own frame.
    virtual void setStartPoint(const vec3& p);
    virtual void setEndPoint(const vec3& p);
    // In the node's own frame.
    virtual vec3 getStartPoint();
    virtual vec3 getEndPoint();
    void setMathModel(KVX::Objects::LineSegment<float>* segment) { ZvmCurveNode::setMathModel(segment); }

    void init() override;
    vec3 getUntransformedPosition() override;
    vec3 getUntransformedXDirection() override;
    vec3 getUntransformedYDirection() override;
    vec3 getUntransformedZDirection() override;
    float getUntransformedXLength() override;
    float getUntransformedYLength() override { return 0.0f; }
    float getUntransformedZLength() override { return 0.0f; }

private:
    KVX::Objects::LineSegment<float>* segment() const;
};

class ZvmPolylineNode : public ZvmCurveNode, public KVX::Objects::NetObjectCountImpl<ZvmPolylineNode> {
    KVX_DECLARE_INTERFACE(ZvmPolylineNode, ZvmCurveNode)
public:
    typedef KVX::Objects::ListOfPoints3D<float> Points;
    // Points in and out are world coordinates.
    virtual void setPoints(const Points& points);
    virtual void addPoint(const vec3& p);
    virtual void addPoints(const Points& points);
    // False for i outside 0..numberOfPoints() (the count appends).
    virtual bool insertPointAtIndex(int i, const vec3& p);
    virtual bool setPointAtIndex(int i, const vec3& p);
    // (0, 0, 0) for an index out of range.
    virtual vec3 getPointAtIndex(int i);
    virtual bool removePointAtIndex(int i);
    virtual void removeAllPoints();
    virtual void enumeratePoints(const std::function<void(int index, const vec3& point, bool& stop)>& fn);
    virtual int numberOfPoints();
    virtual void setClosed(bool closed);
    virtual bool isClosed();
    void setMathModel(KVX::Objects::Polyline<float>* polyline) { ZvmCurveNode::setMathModel(polyline); }

    // The request is kept; the polyline is filled only with more than 2 points (and closed).
    void setFillable(bool fill) override;
    bool isFillable() override { return mFillRequest; }
    void init() override;
    vec3 getUntransformedPosition() override;
    vec3 getUntransformedXDirection() override;
    vec3 getUntransformedYDirection() override;
    vec3 getUntransformedZDirection() override;
    float getUntransformedXLength() override;
    float getUntransformedYLength() override { return 0.0f; }
    float getUntransformedZLength() override { return 0.0f; }

protected:
    KVX::Objects::Polyline<float>* polyline() const;

private:
    void pointsEdited();
    bool mFillRequest = false;
};

// A polyline drawn in screen space, anchored at the first point inserted into it.
class ZvmPolyline2dNode : public ZvmPolylineNode, public KVX::Objects::NetObjectCountImpl<ZvmPolyline2dNode> {
    KVX_DECLARE_INTERFACE(ZvmPolyline2dNode, ZvmPolylineNode)
public:
    void init() override;
    KVX::Graphics::ScriptFragment* getOrCreateStyle() override;
    bool insertPointAtIndex(int i, const vec3& p) override;
    bool removePointAtIndex(int i) override { return ZvmPolylineNode::removePointAtIndex(i); }
};

} // namespace Graphics
} // namespace Zenthor
