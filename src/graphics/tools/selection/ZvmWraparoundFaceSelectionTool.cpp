#include "graphics/tools/selection/ZvmWraparoundFaceSelectionTool.h"

#include "graphics/system/CameraController.h"
#include "graphics/system/Viewport.h"
#include "graphics/system/ZvmScene.h"
#include "graphics/tools/ZvmSelectionSet.h"
#include "graphics/tools/selection/ZvmPointSelectionTool.h"
#include "graphics/tools/selection/ZvmSphereSelectionTool.h"
#include "platform/kvx/graphics/GeometryNode.h"

#include <stdexcept>

namespace Zenthor {
namespace Graphics {

class ZvmWraparoundFaceSelectionTool::Picker : public ZvmWraparoundBrush::Picker {
public:
    explicit Picker(ZvmWraparoundFaceSelectionTool& tool) : mTool(tool) {}

    bool PickHit(float x, float y, ZvmWraparoundBrush::Hit& hit) override
    {
        ZvmPointSelectionTool& point = *mTool.mPointTool;
        Objects::Vector3<float> p, n;
        if (!point.GetHitPoint(Objects::Vector2<float>(x, y), p, n, true, HitFilter()) || !point.HasIntersection()) {
            return false;
        }
        const KVX::Devices::IIntersectionList* list = point.Selector()->GeIntersectionList();
        if (!list || list->Count() == 0) {
            return false;
        }
        KVX::Objects::AutoPtr<KVX::Devices::IIntersection> first = list->At(0);
        if (!first) {
            return false;
        }
        hit.node = ZvmWraparoundBrush::NodePtr(first->Node());
        hit.face = first->Face();
        hit.point = p;
        hit.normal = n;
        return true;
    }

    std::vector<ZvmWraparoundBrush::NodePtr> CellsInSphere(float x, float y, const Objects::Vector3<float>& centre,
                                                           float radius) override
    {
        std::vector<ZvmWraparoundBrush::NodePtr> cells;
        ZvmSphereSelectionTool& sphere = *mTool.mSphereTool;
        sphere.SetSphere(centre, radius);
        sphere.Select(x, y);
        const KVX::Devices::IIntersectionList* list = sphere.Selector()->GeIntersectionList();
        for (int i = 0; list && i < list->Count(); ++i) {
            KVX::Objects::AutoPtr<KVX::Devices::IIntersection> hit = list->At(i);
            if (hit && dynamic_cast<KVX::Graphics::GeometryNode*>(hit->Node())) {
                cells.push_back(ZvmWraparoundBrush::NodePtr(hit->Node()));
            }
        }
        return cells;
    }

    bool CameraPosition(Objects::Vector3<float>& position) override
    {
        auto* camera = mTool.mViewport ? dynamic_cast<CameraController*>(mTool.mViewport->cameraController()) : nullptr;
        if (!camera) {
            return false;
        }
        const Dravik::Vector3& eye = camera->GetCameraParameters().eye;
        position = Objects::Vector3<float>(float(eye.x), float(eye.y), float(eye.z));
        return true;
    }

private:
    ZvmWraparoundFaceSelectionTool& mTool;
};

ZvmWraparoundFaceSelectionTool::ZvmWraparoundFaceSelectionTool(IViewport* viewport, SceneItemType type)
    : mViewport(viewport), mScene(viewport ? viewport->getScene() : nullptr),
      mPointTool(new ZvmPointSelectionTool(viewport, type)), mSphereTool(new ZvmSphereSelectionTool(viewport, type))
{
    mPointTool->Selector()->SetHWSelection(false);
    mPointTool->Selector()->SetSelectionLevel(KVX::Devices::SL_Face);
    mPointTool->Selector()->SetSelectionOutput(2);
    mPointTool->Selector()->SetSelectionType(KVX::Devices::ESelectionType(3));
    // The picker reads the first listed hit after each pick.
    mPointTool->SetListsHits(true);
    mSphereTool->Selector()->SetSelectionLevel(KVX::Devices::SL_Node);
    mSphereTool->Selector()->SetHWSelection(false);
    mSphereTool->Selector()->SetCullBackface(true);
    mPicker.reset(new Picker(*this));
    mBrush.reset(new ZvmWraparoundBrush(mScene, mPicker.get()));
    if (mScene) {
        mScene->Register(this);
    }
}

ZvmWraparoundFaceSelectionTool::~ZvmWraparoundFaceSelectionTool()
{
    if (mScene) {
        mScene->Unregister(this);
    }
    mBrush.reset();
    mPicker.reset();
    mSphereTool.reset();
    mPointTool.reset();
}

ISelector* ZvmWraparoundFaceSelectionTool::EditSelector()
{
    throw std::runtime_error("The method or operation is not implemented.");
}

const ISelectionSet* ZvmWraparoundFaceSelectionTool::GetSelectionSet() const { return mBrush->GetSelectionSet(); }

} // namespace Graphics
} // namespace Zenthor
