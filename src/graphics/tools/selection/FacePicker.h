// Hooks through which the brush and smart selection tools pick: the face under a screen
// point (the point selection tool unless a factory is set), and the region triangles a
// surface brush covers there (the wrap-around tool fills that factory; unset, there is none).
#pragma once

#include "graphics/system/ZvmScene.h"
#include "objects/OctreeAddress.h"
#include "platform/kvx/RefCounted.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Zenthor {
namespace Graphics {

class IViewport;
class ZvmTorvelROI;

class IFacePicker {
public:
    virtual ~IFacePicker() = default;
    // True when the nearest hit under (x, y) lies on a cell: its address and the face index
    // in the cell's display mesh.
    virtual bool GetHitPoint(float x, float y, Objects::OctreeNodeAddress& address, int& face) = 0;
};

class IRegionBrush {
public:
    virtual ~IRegionBrush() = default;
    // Region triangles the brush covers around (x, y); empty when nothing is hit.
    virtual std::vector<std::uint32_t> GetTrianglesInRegion(float x, float y, KVX::Objects::AutoPtr<ZvmTorvelROI> region) = 0;
    virtual void SetSelectionRadius(float radius) = 0;
};

class FacePicker {
public:
    typedef std::function<std::unique_ptr<IFacePicker>(IViewport*, SceneItemType)> PickerFactory;
    typedef std::function<std::unique_ptr<IRegionBrush>(IViewport*, SceneItemType)> BrushFactory;

#ifdef MW_TEST_AIDS
    static void SetPickerFactory(PickerFactory factory);
#endif
    static void SetRegionBrushFactory(BrushFactory factory);
    static BrushFactory RegionBrushFactory();
    // The picker: the factory's, else the point selection tool's. The brush: null while no
    // factory is set.
    static std::unique_ptr<IFacePicker> CreatePicker(IViewport* viewport, SceneItemType type);
    static std::unique_ptr<IRegionBrush> CreateRegionBrush(IViewport* viewport, SceneItemType type);
};

} // namespace Graphics
} // namespace Zenthor
