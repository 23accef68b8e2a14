// Picks what meets a ball in world space; the brushes use it to find the cells under them.
#pragma once

#include "graphics/tools/selection/ZvmSelectionToolImp.h"

namespace Zenthor {
namespace Graphics {

class ISphereSelectionTool : public ISelectionTool {
public:
    // A negative radius moves only the centre.
    virtual void SetSphere(const Objects::Vector3<float>& centre, float radius) = 0;
};

class ZvmSphereSelectionTool : public ZvmSelectionToolImp<ISphereSelectionTool> {
public:
    ZvmSphereSelectionTool(IViewport* viewport, SceneItemType type);
    ~ZvmSphereSelectionTool() override;

    void SetSphere(const Objects::Vector3<float>& centre, float radius) override;
    // The sphere, whatever the screen point.
    KVX::Devices::ISelectionRegion* CreateSelectRegion(float x, float y) override;

    const KVX::Devices::SphereRegion& Region() const { return *mRegion; }

private:
    KVX::Objects::AutoPtr<KVX::Devices::SphereRegion> mRegion;
};

} // namespace Graphics
} // namespace Zenthor
