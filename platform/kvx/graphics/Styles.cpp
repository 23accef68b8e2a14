#include "platform/kvx/graphics/Styles.h"

#include "platform/kvx/devices/Effects.h"

#include <cmath>

namespace KVX {
namespace Graphics {

namespace {
std::uint32_t toByte(float c)
{
    if (!(c > 0.0f))
        return 0;
    if (c > 1.0f)
        return 255;
    return std::uint32_t(c * 255.0f + 0.5f);
}
} // namespace

std::uint32_t PackColor(const vec4<float>& c)
{
    return toByte(c.z) | (toByte(c.y) << 8) | (toByte(c.x) << 16) | (toByte(c.w) << 24);
}

vec4<float> UnpackColor(std::uint32_t p)
{
    return vec4<float>(float((p >> 16) & 0xFF) / 255.0f, float((p >> 8) & 0xFF) / 255.0f, float(p & 0xFF) / 255.0f,
                       float((p >> 24) & 0xFF) / 255.0f);
}

LineStroke::LineStroke(double weight, std::uint32_t color) : mWeight(0), mColor(color)
{
    Weight(weight);
}

LineStroke::~LineStroke() = default;

void LineStroke::Weight(double w)
{
    mWeight = (std::isfinite(w) && w > 0) ? w : 0.0;
}

Devices::EffectInstance* LineStroke::EffectInst() const
{
    return mEffect.get();
}

void LineStroke::EffectInst(Devices::EffectInstance* e)
{
    mEffect = e;
}

SurfaceStyle::SurfaceStyle() = default;
SurfaceStyle::~SurfaceStyle() = default;

Devices::EffectInstance* SurfaceStyle::EffectInst() const
{
    return mEffect.get();
}

void SurfaceStyle::EffectInst(Devices::EffectInstance* e)
{
    mEffect = e;
}

namespace StyleGraphs {
StyleGraph* Symbolize()
{
    static StyleGraph* g = [] {
        auto* s = new StyleGraph(Objects::Intern(L"Symbolize"), false);
        s->AddRef();
        return s;
    }();
    return g;
}
StyleGraph* ScreenSymbolizationGraph()
{
    static StyleGraph* g = [] {
        auto* s = new StyleGraph(Objects::Intern(L"ScreenSymbolization"), true);
        s->AddRef();
        return s;
    }();
    return g;
}
} // namespace StyleGraphs

namespace StyleParameters {
const Objects::UString* LineStroke()
{
    static const Objects::UString* n = Objects::Intern(L"LineStroke");
    return n;
}
const Objects::UString* GetEffectInstFromStroke()
{
    static const Objects::UString* n = Objects::Intern(L"GetEffectInstFromStroke");
    return n;
}
} // namespace StyleParameters

ScriptFragment::ScriptFragment(StyleGraph* graph) : mGraph(graph)
{
    mParameters.Add(StyleParameters::LineStroke());
}

LineStroke* ScriptFragment::Stroke() const
{
    return static_cast<LineStroke*>(static_cast<Objects::ARefCounted*>(mParameters.Get(StyleParameters::LineStroke())));
}

void ScriptFragment::Stroke(LineStroke* stroke)
{
    mParameters.SetObject(StyleParameters::LineStroke(), stroke);
}

namespace ScriptFragmentHelper {
ScriptFragment* AcquireFragment(StyleGraph* graph)
{
    return graph ? new ScriptFragment(graph) : nullptr;
}
} // namespace ScriptFragmentHelper

} // namespace Graphics
} // namespace KVX
