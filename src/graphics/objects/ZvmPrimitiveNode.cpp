#include "graphics/objects/ZvmPrimitiveNode.h"

#include "graphics/objects/ZvmEffectsUtil.h"
#include "graphics/objects/ZvmNodeMath.h"
#include "platform/kvx/graphics/Billboard.h"


namespace Zenthor {
namespace Graphics {

using namespace KVX::Graphics;
using KVX::Devices::EffectInstance;
using KVX::Objects::AutoPtr;
using KVX::Objects::InterfaceCast;
typedef ZvmGraphicsNode::vec3 vec3;

using namespace NodeMath;

// ---- primitive ----------------------------------------------------------------------

ZvmPrimitiveNode::~ZvmPrimitiveNode()
{
    mModel.reset();
}

PrimitiveChangePacket* ZvmPrimitiveNode::primitivePacket()
{
    return InterfaceCast<PrimitiveChangePacket>(pendingPacket());
}

bool ZvmPrimitiveNode::keepModel(KVX::Objects::APrimitive* model)
{
    if (!model)
        return false;
    mModel = model;
    if (PrimitiveChangePacket* p = primitivePacket())
        p->NewModel(model);
    return true;
}

void ZvmPrimitiveNode::setColor(const vec4& colour)
{
    ZvmEffectsUtil::setEffectColor(getEffect(), colour);
    setEffect(getEffect());
}

ZvmGraphicsNode::vec4 ZvmPrimitiveNode::getColor()
{
    return ZvmEffectsUtil::getEffectColor(getEffect());
}

void ZvmPrimitiveNode::participateInLighting(bool on)
{
    AutoPtr<EffectInstance> other(ZvmEffectsUtil::effectForLighting(getEffect(), on));
    if (other)
        setEffect(other);
}

// ---- curve --------------------------------------------------------------------------

ZvmCurveNode::~ZvmCurveNode()
{
    mEffect.reset();
    mStyle.reset();
}

void ZvmCurveNode::recordStyle()
{
    if (PrimitiveChangePacket* p = primitivePacket())
        p->NewStyle(mStyle.get());
}

ScriptFragment* ZvmCurveNode::getOrCreateStyle()
{
    return mStyle ? mStyle.get() : createStyle(StyleGraphs::Symbolize());
}

ScriptFragment* ZvmCurveNode::createStyle(StyleGraph* graph)
{
    AutoPtr<LineStroke> stroke(new LineStroke(1.0, PackColor(DEFAULT_BLUE_COLOR)));
    mStyle = ScriptFragmentHelper::AcquireFragment(graph);
    mStyle->Stroke(stroke);
    mStyle->EffectFromStroke(true);
    recordStyle();
    update();
    return mStyle.get();
}

void ZvmCurveNode::update()
{
    getOrCreateStyle();
    recordStyle();
    ZvmPrimitiveNode::update();
}

void ZvmCurveNode::setWeight(float w)
{
    if (LineStroke* stroke = getLineStroke())
        stroke->Weight(double(w));
    recordStyle();
    update();
}

float ZvmCurveNode::getWeight()
{
    LineStroke* stroke = getLineStroke();
    return stroke ? float(stroke->Weight()) : 0.0f;
}

void ZvmCurveNode::setLineStroke(LineStroke* stroke)
{
    if (!stroke)
        return;
    ScriptFragment* style = getOrCreateStyle();
    style->Stroke(stroke);
    style->EffectFromStroke(true);
    recordStyle();
    update();
}

LineStroke* ZvmCurveNode::getLineStroke()
{
    return getOrCreateStyle()->Stroke();
}

void ZvmCurveNode::setColor(const vec4& colour)
{
    if (LineStroke* stroke = getLineStroke())
        stroke->Color(PackColor(colour));
    recordStyle();
    ZvmPrimitiveNode::setColor(colour);
}

void ZvmCurveNode::setEffect(EffectInstance* effect)
{
    if (!effect)
        return;
    mEffect = effect;
    if (PrimitiveChangePacket* p = primitivePacket())
        p->NewEffectInstance(effect);
    update();
}

EffectInstance* ZvmCurveNode::getEffect()
{
    if (!mEffect)
        setEffect(AutoPtr<EffectInstance>(ZvmEffectsUtil::createBasicMaterialEffect(DEFAULT_BLUE_COLOR)));
    return mEffect.get();
}

void ZvmCurveNode::setMathModel(KVX::Objects::Curve<float>* model)
{
    if (keepModel(model))
        update();
}

void ZvmCurveNode::setFillable(bool fill)
{
    KVX::Objects::Curve<float>* c = curve();
    if (!c || isFillable() == fill)
        return;
    c->Fillable(fill);
    setMathModel(c);
}

bool ZvmCurveNode::isFillable()
{
    KVX::Objects::Curve<float>* c = curve();
    return c && c->Fillable();
}

// ---- surface ------------------------------------------------------------------------

ZvmSurfaceNode::~ZvmSurfaceNode()
{
    mStyle.reset();
}

void ZvmSurfaceNode::recordStyle()
{
    if (PrimitiveChangePacket* p = primitivePacket())
        p->NewStyle(mStyle.get());
}

SurfaceStyle* ZvmSurfaceNode::getOrCreateStyle()
{
    if (mStyle)
        return mStyle.get();
    mStyle = new SurfaceStyle;
    AutoPtr<EffectInstance> effect(ZvmEffectsUtil::createBasicMaterialEffect(DEFAULT_BLUE_COLOR));
    mStyle->EffectInst(effect);
    recordStyle();
    update();
    return mStyle.get();
}

void ZvmSurfaceNode::setViewType(SurfaceStyle::EViewType v)
{
    SurfaceStyle* style = getOrCreateStyle();
    style->ViewType(style->ViewType() | int(v));
    recordStyle();
    update();
}

int ZvmSurfaceNode::getViewType()
{
    return getOrCreateStyle()->ViewType();
}

void ZvmSurfaceNode::setEffect(EffectInstance* effect)
{
    if (!effect)
        return;
    AutoPtr<EffectInstance> keep(effect);
    getOrCreateStyle()->EffectInst(effect);
    recordStyle();
    update();
}

EffectInstance* ZvmSurfaceNode::getEffect()
{
    return getOrCreateStyle()->EffectInst();
}

// ---- line segment -------------------------------------------------------------------

void ZvmLineSegmentNode::init()
{
    ZvmCurveNode::init();
    setRenderNode(AutoPtr<ARenderNode>(new LineSegmentNode<float>));
    setMathModel(AutoPtr<KVX::Objects::LineSegment<float>>(
                     new KVX::Objects::LineSegment<float>(vec3(0, 0, 0), vec3(1, 0, 0))).get());
}

KVX::Objects::LineSegment<float>* ZvmLineSegmentNode::segment() const
{
    return InterfaceCast<KVX::Objects::LineSegment<float>>(mModel.get());
}

void ZvmLineSegmentNode::setStartPoint(const vec3& p)
{
    if (KVX::Objects::LineSegment<float>* s = segment()) {
        s->StartPoint(getWorldMatrix()->Inverse().TransformPoint(p));
        setMathModel(s);
    }
}

void ZvmLineSegmentNode::setEndPoint(const vec3& p)
{
    if (KVX::Objects::LineSegment<float>* s = segment()) {
        s->EndPoint(getWorldMatrix()->Inverse().TransformPoint(p));
        setMathModel(s);
    }
}

vec3 ZvmLineSegmentNode::getStartPoint()
{
    KVX::Objects::LineSegment<float>* s = segment();
    return s ? s->StartPoint() : vec3();
}

vec3 ZvmLineSegmentNode::getEndPoint()
{
    KVX::Objects::LineSegment<float>* s = segment();
    return s ? s->EndPoint() : vec3();
}

vec3 ZvmLineSegmentNode::getUntransformedPosition() { return getStartPoint(); }
vec3 ZvmLineSegmentNode::getUntransformedXDirection() { return normalized(sub(getEndPoint(), getStartPoint())); }
vec3 ZvmLineSegmentNode::getUntransformedYDirection() { return normalized(perpendicular(getUntransformedXDirection())); }
vec3 ZvmLineSegmentNode::getUntransformedZDirection()
{
    return normalized(cross(getUntransformedXDirection(), getUntransformedYDirection()));
}
float ZvmLineSegmentNode::getUntransformedXLength() { return length(sub(getEndPoint(), getStartPoint())); }

// ---- polyline -----------------------------------------------------------------------

void ZvmPolylineNode::init()
{
    ZvmCurveNode::init();
    mFillRequest = false;
    setRenderNode(AutoPtr<ARenderNode>(new PolylineNode<float>));
    setMathModel(AutoPtr<KVX::Objects::Polyline<float>>(new KVX::Objects::Polyline<float>).get());
}

KVX::Objects::Polyline<float>* ZvmPolylineNode::polyline() const
{
    return InterfaceCast<KVX::Objects::Polyline<float>>(mModel.get());
}

int ZvmPolylineNode::numberOfPoints()
{
    KVX::Objects::Polyline<float>* line = polyline();
    return line ? line->PointCount() : 0;
}

// Every point edit reaches the render node with the model; the fill follows the count.
void ZvmPolylineNode::pointsEdited()
{
    KVX::Objects::Polyline<float>* line = polyline();
    line->Changed();
    if (keepModel(line))
        setFillable(isFillable());
    update();
}

bool ZvmPolylineNode::insertPointAtIndex(int i, const vec3& p)
{
    KVX::Objects::Polyline<float>* line = polyline();
    if (!line || i < 0 || i > line->PointCount())
        return false;
    Points& points = line->Points();
    if (points.size() == points.capacity())
        points.reserve(2 * points.size() + 2);
    points.insert(points.begin() + i, getWorldMatrix()->Inverse().TransformPoint(p));
    pointsEdited();
    return true;
}

bool ZvmPolylineNode::removePointAtIndex(int i)
{
    KVX::Objects::Polyline<float>* line = polyline();
    if (!line || i < 0 || i >= line->PointCount())
        return false;
    line->Points().erase(line->Points().begin() + i);
    pointsEdited();
    return true;
}

bool ZvmPolylineNode::setPointAtIndex(int i, const vec3& p)
{
    const bool removed = removePointAtIndex(i);
    if (removed)
        insertPointAtIndex(i, p);
    return removed;
}

void ZvmPolylineNode::addPoint(const vec3& p) { insertPointAtIndex(numberOfPoints(), p); }

void ZvmPolylineNode::addPoints(const Points& points)
{
    for (const vec3& p : points)
        addPoint(p);
}

void ZvmPolylineNode::setPoints(const Points& points)
{
    removeAllPoints();
    addPoints(points);
}

void ZvmPolylineNode::removeAllPoints()
{
    while (numberOfPoints() > 0)
        removePointAtIndex(0);
}

vec3 ZvmPolylineNode::getPointAtIndex(int i)
{
    KVX::Objects::Polyline<float>* line = polyline();
    if (!line || i < 0 || i >= line->PointCount())
        return vec3(0, 0, 0);
    return getWorldMatrix()->Matrix().TransformPoint(line->Points()[size_t(i)]);
}

void ZvmPolylineNode::enumeratePoints(const std::function<void(int, const vec3&, bool&)>& fn)
{
    if (!fn)
        return;
    bool stop = false;
    for (int i = 0; i < numberOfPoints() && !stop; ++i)
        fn(i, getPointAtIndex(i), stop);
}

void ZvmPolylineNode::setClosed(bool closed)
{
    KVX::Objects::Polyline<float>* line = polyline();
    if (!line || line->IsClosed() == closed)
        return;
    line->Closed(closed);
    setMathModel(line);
}

bool ZvmPolylineNode::isClosed()
{
    KVX::Objects::Polyline<float>* line = polyline();
    return line && line->IsClosed();
}

void ZvmPolylineNode::setFillable(bool fill)
{
    mFillRequest = fill;
    KVX::Objects::Polyline<float>* line = polyline();
    if (!line)
        return;
    const bool apply = fill && line->PointCount() > 2;
    if (apply != line->Fillable()) {
        line->Fillable(apply);
        setMathModel(line);
    }
}

vec3 ZvmPolylineNode::getUntransformedPosition()
{
    KVX::Objects::Polyline<float>* line = polyline();
    return line && line->PointCount() ? line->Points()[0] : vec3(0, 0, 0);
}

vec3 ZvmPolylineNode::getUntransformedXDirection()
{
    KVX::Objects::Polyline<float>* line = polyline();
    if (!line || line->PointCount() < 2)
        return vec3(1, 0, 0);
    return normalized(sub(line->Points()[1], line->Points()[0]));
}

vec3 ZvmPolylineNode::getUntransformedYDirection() { return normalized(perpendicular(getUntransformedXDirection())); }
vec3 ZvmPolylineNode::getUntransformedZDirection()
{
    return normalized(cross(getUntransformedXDirection(), getUntransformedYDirection()));
}

float ZvmPolylineNode::getUntransformedXLength()
{
    KVX::Objects::Polyline<float>* line = polyline();
    if (!line || line->PointCount() < 2)
        return 0.0f;
    return length(sub(line->Points()[1], line->Points()[0]));
}

// ---- screen-space polyline ----------------------------------------------------------

void ZvmPolyline2dNode::init()
{
    ZvmPolylineNode::init();
    AutoPtr<Billboard> billboard(new Billboard);
    billboard->mode = 1;
    billboard->factorX = -1.0f;
    billboard->factorY = -1.0f;
    billboard->screenAligned = 1;
    billboard->keepNodeMatrix = 0;
    setBillboard(billboard);
}

ScriptFragment* ZvmPolyline2dNode::getOrCreateStyle()
{
    return mStyle ? mStyle.get() : createStyle(StyleGraphs::ScreenSymbolizationGraph());
}

bool ZvmPolyline2dNode::insertPointAtIndex(int i, const vec3& p)
{
    if (!ZvmPolylineNode::insertPointAtIndex(i, p))
        return false;
    if (numberOfPoints() == 1) {
        if (auto* billboard = InterfaceCast<Billboard>(getBillboard())) {
            billboard->firstPosition = p;
            billboard->secondPosition = p;
            setBillboard(getBillboard());
        }
    }
    return true;
}

} // namespace Graphics
} // namespace Zenthor
