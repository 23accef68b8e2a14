// Stroke-driven tools: pointer input (hover, stroke start, moves, end), accept or discard
// of what the strokes did, and the brush parameters.
#pragma once

#include "graphics/tools/ITool.h"

namespace Zenthor {
namespace Graphics {

class IBrushOperationTool : public ITool {
public:
    virtual bool Hover(float x, float y) = 0;
    virtual bool StartStroke(float x, float y) = 0;
    virtual bool Stroke(float x, float y) = 0;
    virtual bool EndStroke(float x, float y) = 0;
    virtual bool AcceptChanges() = 0;
    virtual bool DiscardChanges() = 0;
    virtual void SetBrushSize(float size) = 0;
    virtual float GetBrushSize() const = 0;
    virtual void SetBrushStrength(float strength) = 0;
    virtual float GetBrushStrength() const = 0;
    virtual void SetBrushSpacing(float spacing) = 0;
    virtual float GetBrushSpacing() const = 0;
    virtual void SetIterations(int iterations) = 0;
    virtual int GetIterations() const = 0;
    virtual void SetInvert(bool invert) = 0;
};

} // namespace Graphics
} // namespace Zenthor
