// The quad-mesh retopology tool as the canvas drives it: target face count, uniformity and
// the file the quad mesh goes to.
#pragma once

#include "graphics/tools/ITool.h"

namespace Zenthor {
namespace Graphics {

class IRetopoTool : public IMeshTool {
public:
    virtual int MaxSupportedFaceCount() const = 0;
    // Kept within [1, 8000].
    virtual void TargetBaseFaceCount(int count) = 0;
    virtual int TargetBaseFaceCount() const = 0;
    // Kept within [0, 1].
    virtual void TargetFaceUniformity(float uniformity) = 0;
    virtual float TargetFaceUniformity() const = 0;
    virtual void OutputFileName(const wchar_t* name) = 0;
    virtual const wchar_t* OutputFileName() const = 0;
    // True when the last run wrote nothing because the surface could not be laid out in quads
    // (not for a cancel, nor for a file that could not be written).
    virtual bool LayoutFailed() const { return false; }
};

} // namespace Graphics
} // namespace Zenthor
