// The common body of the screen selection tools: a selector over the viewport's scene, the
// pressed flag of a drag and the selection area. A tool turns a screen point into a picking
// region; the selector leaves the hits in its intersection list.
#pragma once

#include "graphics/system/Viewport.h"
#include "graphics/tools/selection/ISelectionTools.h"
#include "graphics/tools/selection/ZvmSelector.h"

namespace Zenthor {
namespace Graphics {

template <class I>
class ZvmSelectionToolImp : public I {
public:
    ZvmSelectionToolImp(IViewport* viewport, SceneItemType type)
        : mSelector(new ZvmSelector(viewport, type)),
          mWidth(mSelector->SelectionAreaWidth()),
          mHeight(mSelector->SelectionAreaHeight())
    {
    }
    ~ZvmSelectionToolImp() override { delete mSelector; }
    ZvmSelectionToolImp(const ZvmSelectionToolImp&) = delete;
    ZvmSelectionToolImp& operator=(const ZvmSelectionToolImp&) = delete;

    void StartOperation() override {}
    void EndOperation() override {}
    void DoOperation() override {}

    void SetSelectionArea(float width, float height) override
    {
        mSelector->SetSelectionArea(width, height);
        mWidth = width;
        mHeight = height;
    }
    void SetSelectionMode(ESelectionMode mode) override
    {
        if (mode == SelectionModeThrough) {
            mSelector->SetHWSelection(false);
            mSelector->SetCullBackface(false);
            mSelector->SetSelectionType(KVX::Devices::ESelectionType(1));
        } else if (mode == SelectionModeVisible) {
            mSelector->SetHWSelection(true);
            mSelector->SetCullBackface(true);
            mSelector->SetSelectionType(KVX::Devices::ESelectionType(3));
        }
    }
    void SetSelectionType(ESelectionType type) override
    {
        if (type == SelectionTypeVisible)
            mSelector->SetSelectionType(KVX::Devices::ESelectionType(3));
        else if (type == SelectionTypeThrough)
            mSelector->SetSelectionType(KVX::Devices::ESelectionType(1));
    }
    bool Select(float x, float y) override
    {
        mSelector->InternalSelection(CreateSelectRegion(x, y));
        return true;
    }
    bool HasIntersection() override { return mSelector->HasIntersection(); }
    const ISelector* GetSelector() const override { return mSelector; }
    ISelector* EditSelector() override { return mSelector; }

    virtual bool Select(int x, int y) { return Select(float(x), float(y)); }
    virtual void OnMouseMove(int x, int y)
    {
        if (mPressed)
            Select(x, y);
    }
    virtual void OnMousePress(int, int) { mPressed = true; }
    virtual void OnMouseRelease(int, int) { mPressed = false; }
    virtual bool Commit() { return true; }
    virtual bool Discard() { return true; }
    virtual KVX::Devices::ISelectionRegion* CreateSelectRegion(float x, float y) = 0;

    ZvmSelector* Selector() const { return mSelector; }
    bool Pressed() const { return mPressed; }
    float SelectionAreaWidth() const { return mWidth; }
    float SelectionAreaHeight() const { return mHeight; }

protected:
    // The viewport size on a region, only for a real size.
    static void sizeRegion(KVX::Devices::ISelectionRegion2D& region, float width, float height)
    {
        if (width > 0 && height > 0)
            region.SetViewportSize(width, height, 1.0f / width, 1.0f / height);
    }
    // The pick point of a point or circle region, raw and as normalised device coordinates.
    void placeCentre(KVX::Devices::CircleRegion& region, float x, float y) const
    {
        region.SetCentre(x, y);
        const bool sized = mWidth >= 1e-6f && mHeight >= 1e-6f;
        region.SetNormalizedCentre(sized ? 2.0f * x / mWidth - 1.0f : 0.0f,
                                   sized ? 2.0f * (mHeight - y) / mHeight - 1.0f : 0.0f);
    }

    ZvmSelector* mSelector;
    bool mPressed = false;
    float mWidth, mHeight;
};

} // namespace Graphics
} // namespace Zenthor
