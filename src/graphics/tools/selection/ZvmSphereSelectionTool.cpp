#include "graphics/tools/selection/ZvmSphereSelectionTool.h"

namespace Zenthor {
namespace Graphics {

ZvmSphereSelectionTool::ZvmSphereSelectionTool(IViewport* viewport, SceneItemType type)
    : ZvmSelectionToolImp<ISphereSelectionTool>(viewport, type), mRegion(new KVX::Devices::SphereRegion)
{
    mSelector->SetSelectionOutput(0);
    mSelector->SetSelectionType(KVX::Devices::ESelectionType(3));
    mSelector->SetSelectionHint(KVX::Devices::ESelectionHint(0));
    mSelector->SetStopAtFirstHit(false);
    mSelector->SetSelectionLevel(KVX::Devices::SL_Node);
}

ZvmSphereSelectionTool::~ZvmSphereSelectionTool() = default;

void ZvmSphereSelectionTool::SetSphere(const Objects::Vector3<float>& centre, float radius)
{
    mRegion->Set(KVX::vec3<float>(centre.x, centre.y, centre.z), radius);
}

KVX::Devices::ISelectionRegion* ZvmSphereSelectionTool::CreateSelectRegion(float, float) { return mRegion.get(); }

} // namespace Graphics
} // namespace Zenthor
