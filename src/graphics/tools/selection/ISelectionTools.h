// The screen selection tools as the canvas and other tools see them.
#pragma once

#include "graphics/system/ZvmScene.h"
#include "graphics/tools/ITool.h"
#include "objects/Defect.h"
#include "objects/Lists.h"
#include "objects/OctreeAddress.h"
#include "objects/Vector.h"

#include <functional>

namespace KVX {
namespace Devices {
class IIntersection;
}
namespace Graphics {
class ARenderNode;
}
} // namespace KVX

namespace Zenthor {
namespace Graphics {

class ISceneItem;

// 0: front faces only; 1: through the model.
enum ESelectionMode : int {
    SelectionModeVisible = 0,
    SelectionModeThrough = 1,
};

// 0: through the model; 1: visible faces.
enum ESelectionType : int {
    SelectionTypeThrough = 0,
    SelectionTypeVisible = 1,
};

// Accepts or refuses a hit; an empty filter accepts every hit.
typedef std::function<bool(KVX::Devices::IIntersection*)> HitFilter;

// The world flag of the hit queries: true answers in world coordinates, false in the main
// model's own coordinates.
class IPointSelectionTool : public ISelectionTool {
public:
    virtual void SetTolerance(int pixels) = 0;
    virtual bool GetHitPoint(const Objects::Vector3<float>& world, Objects::Vector3<float>& point,
                             Objects::Vector3<float>& normal, bool inWorld, HitFilter filter) = 0;
    virtual bool GetHitPoint(const Objects::Vector2<float>& screen, Objects::Vector3<float>& point, bool inWorld,
                             HitFilter filter) = 0;
    virtual bool GetHitPoint(const Objects::Vector2<float>& screen, Objects::Vector3<float>& point,
                             Objects::Vector3<float>& normal, bool inWorld, HitFilter filter) = 0;
    virtual bool GetHitPoint(const Objects::Vector2<float>& screen, Objects::OctreeNodeAddress& cell, int& face,
                             HitFilter filter) = 0;
    virtual ISceneItem* GetHitWidget(const Objects::Vector2<float>& screen, HitFilter filter) = 0;
    virtual ISceneItem* GetHitWidget(const Objects::Vector2<float>& screen, Objects::Vector3<float>& point,
                                     float& distance, HitFilter filter) = 0;
    virtual KVX::Graphics::ARenderNode* GetHitRenderNode(const Objects::Vector2<float>& screen, HitFilter filter) = 0;
    virtual KVX::Graphics::ARenderNode* GetHitRenderNode(const Objects::Vector2<float>& screen,
                                                         Objects::Vector3<float>& point, float& distance,
                                                         HitFilter filter) = 0;
    virtual ISceneItem* GetHitWidget(const Objects::Vector3<float>& world, HitFilter filter) = 0;
};

class ICircleSelectionTool : public ISelectionTool {
public:
    virtual void SetSelectionRadius(float pixels) = 0;
    virtual float GetSelectionRadius() const = 0;
};

class IWindowSelectionTool : public ISelectionTool {
public:
    virtual bool DoSelection(const Objects::Vector2<float>& a, const Objects::Vector2<float>& b) = 0;
};

class IPolygonSelectionTool : public ISelectionTool {
public:
    virtual bool DoSelection(Objects::Point2fList& points) = 0;
    virtual void LassoSelection(bool on) = 0;
};

class IDefectSelectionTool : public ISelectionTool {
public:
    virtual bool DoSelection(const Objects::Defect& defect) = 0;
    virtual bool DoSelection(const Objects::DefectPtrList& defects) = 0;
    virtual bool ExpandSelection(int rings) = 0;
};

} // namespace Graphics
} // namespace Zenthor
