// How primitives are drawn: line strokes, surface styles, style graphs and the script
// fragments that carry a style's parameters.
#pragma once

#include "platform/kvx/graphics/StageParameters.h"
#include "platform/kvx/RefCounted.h"
#include "platform/kvx/Types.h"

namespace KVX {
namespace Devices {
class EffectInstance;
}
namespace Graphics {

// Colour packed as 0xAARRGGBB (blue in the low byte), as the data model packs it.
std::uint32_t PackColor(const vec4<float>& rgba);
vec4<float> UnpackColor(std::uint32_t packed);

class LineStroke : public Objects::ARefCounted {
    KVX_DECLARE_INTERFACE(LineStroke, Objects::ARefCounted)
public:
    LineStroke(double weight = 1.0, std::uint32_t color = 0xFFFFFFFFu);
    ~LineStroke() override;
    double Weight() const { return mWeight; }
    // Negative or non-finite weights are taken as 0.
    void Weight(double w);
    std::uint32_t Color() const { return mColor; }
    void Color(std::uint32_t packed) { mColor = packed; }
    // The effect lines of this stroke are drawn with (may be null: the stroke's colour).
    Devices::EffectInstance* EffectInst() const;
    void EffectInst(Devices::EffectInstance* effect);

private:
    double mWeight;
    std::uint32_t mColor;
    Objects::AutoPtr<Devices::EffectInstance> mEffect;
};

class SurfaceStyle : public Objects::ARefCounted {
    KVX_DECLARE_INTERFACE(SurfaceStyle, Objects::ARefCounted)
public:
    // Bits of the view type.
    enum EViewType : int { VT_Shaded = 1, VT_Wireframe = 2, VT_Silhouette = 4 };

    SurfaceStyle();
    ~SurfaceStyle() override;
    Devices::EffectInstance* EffectInst() const;
    void EffectInst(Devices::EffectInstance* effect);
    int ViewType() const { return mViewType; }
    void ViewType(int bits) { mViewType = bits; }

private:
    Objects::AutoPtr<Devices::EffectInstance> mEffect;
    int mViewType = VT_Shaded;
};

// A named way of turning primitives into drawn geometry; primitive nodes carry the graph
// they are styled with as an attachment under StyleGraph's interface name.
class StyleGraph : public Objects::ARefCounted {
    KVX_DECLARE_INTERFACE(StyleGraph, Objects::ARefCounted)
public:
    explicit StyleGraph(const Objects::UString* name, bool screenSpace) : mName(name), mScreenSpace(screenSpace) {}
    const Objects::UString* Name() const { return mName; }
    // Lines drawn with a weight in pixels rather than in model units.
    bool ScreenSpace() const { return mScreenSpace; }

private:
    const Objects::UString* mName;
    bool mScreenSpace;
};

namespace StyleGraphs {
StyleGraph* Symbolize();                 // "Symbolize"
StyleGraph* ScreenSymbolizationGraph();  // "ScreenSymbolization"
} // namespace StyleGraphs

namespace StyleParameters {
const Objects::UString* LineStroke();              // "LineStroke"
const Objects::UString* GetEffectInstFromStroke(); // "GetEffectInstFromStroke"
} // namespace StyleParameters

// One use of a style graph with its parameter values.
class ScriptFragment : public Objects::ARefCounted {
    KVX_DECLARE_INTERFACE(ScriptFragment, Objects::ARefCounted)
public:
    explicit ScriptFragment(StyleGraph* graph);
    StyleGraph* Graph() const { return mGraph.get(); }
    StageParameters& Parameters() { return mParameters; }
    const StageParameters& Parameters() const { return mParameters; }
    // Convenience for the two style parameters.
    Graphics::LineStroke* Stroke() const;
    void Stroke(Graphics::LineStroke* stroke);
    // Whether lines take their effect from the stroke.
    bool EffectFromStroke() const { return mEffectFromStroke; }
    void EffectFromStroke(bool on) { mEffectFromStroke = on; }

private:
    Objects::AutoPtr<StyleGraph> mGraph;
    StageParameters mParameters;
    bool mEffectFromStroke = false;
};

namespace ScriptFragmentHelper {
// A new fragment of the graph (no reference taken), or null for a null graph.
ScriptFragment* AcquireFragment(StyleGraph* graph);
} // namespace ScriptFragmentHelper

} // namespace Graphics
} // namespace KVX
