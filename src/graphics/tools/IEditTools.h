// Interfaces of the editing tools the canvas and the edit commands drive: hole fill and
// bridge, extrude, slice and the debug tool, with the value types they pass.
#pragma once

#include "graphics/tools/ITool.h"
#include "objects/Plane3.h"
#include "objects/Vector.h"

#include <cstdint>

namespace Zenthor {
namespace Graphics {

class ISelectionSet;

// Fill of holes and bridges: 1 flat, 2 smooth; other values pass through unchecked.
enum EZvmFillType : std::int32_t { ZvmFillFlat = 1, ZvmFillSmooth = 2 };
// End of an extrusion: 0 flat, 1 offset.
enum EZvmExtrudeEndType : std::int32_t { ZvmExtrudeEndFlat = 0, ZvmExtrudeEndOffset = 1 };
enum EZvmSliceCutType : std::int32_t { ZvmSliceCutPlane = 0 };
// 0 leaves the cut open, 2 caps it.
enum EZvmSliceFillType : std::int32_t { ZvmSliceFillNone = 0, ZvmSliceFillCap = 2 };

class IFillTool : public IMeshTool {
public:
    virtual void SetFillType(EZvmFillType type) = 0;
    virtual EZvmFillType GetFillType() const = 0;
};

class IBridgeTool : public IFillTool {};

class IExtrudeTool : public IMeshTool {
public:
    virtual void SetExtrudeEndType(EZvmExtrudeEndType type) = 0;
    virtual EZvmExtrudeEndType GetExtrudeEndType() const = 0;
    virtual void SetFillExtrusion(bool fill) = 0;
    virtual bool GetFillExtrusion() const = 0;
    virtual void SetSmoothBoundary(bool smooth) = 0;
    virtual bool GetSmoothBoundary() const = 0;
    virtual void SetExtrudePoint(const Objects::Vector3<float>& point) = 0;
    virtual Objects::Vector3<float> GetExtrudePoint() const = 0;
    virtual void SetExtrudeDirection(const Objects::Vector3<float>& direction) = 0;
    virtual Objects::Vector3<float> GetExtrudeDirection() const = 0;
};

class ISliceTool : public IMeshTool {
public:
    virtual void SetCutPlane(const Objects::Plane3<float>& plane) = 0;
    virtual const Objects::Plane3<float>& CutPlane() const = 0;
    virtual void CutType(const EZvmSliceCutType& type) = 0;
    virtual EZvmSliceCutType CutType() const = 0;
    virtual void FillType(const EZvmSliceFillType& type) = 0;
    virtual EZvmSliceFillType FillType() const = 0;
    virtual void PreviewSlice(bool on) = 0;
};

class IDebugTool {
public:
    virtual ~IDebugTool() = default;
    virtual bool BuildAndCommit() = 0;
    virtual bool DeleteRandomNode() = 0;
    // A new set of one face, owned by the caller; null without a main model or face.
    virtual ISelectionSet* SelectRandomFace() = 0;
};

} // namespace Graphics
} // namespace Zenthor
