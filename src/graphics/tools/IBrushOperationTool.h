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

namespace Zenthor {
namespace Graphics {

// Stamps: 0 constant (square), 1 point bump, 2 flat bump, 3 cosine bump, 4 suction cup, 5 bubble.
enum EStampUV : int { StampUVConstant = 0, StampUVBumpW, StampUVFlatBumpW, StampUVBumpC, StampUVSuctionCup, StampUVBubble };
// Brush operations: 0 smooth and inflate, 1 smooth, 2 draw.
enum EBrushTypeUV : int { BrushUVSmoothInflate = 0, BrushUVSmooth, BrushUVDraw };

class IBrushOperationToolUV : public IBrushOperationTool {
public:
    virtual void SetStampUV(EStampUV stamp) = 0;
    virtual EStampUV GetStampUV() const = 0;
    virtual void SetBrushTypeUV(EBrushTypeUV type) = 0;
    virtual EBrushTypeUV GetBrushTypeUV() const = 0;
};

} // namespace Graphics
} // namespace Zenthor
