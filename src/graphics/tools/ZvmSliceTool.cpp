#include "graphics/tools/ZvmSliceTool.h"

#include "core/Kernel.h"
#include "graphics/system/Utils/MeshUtils.h"
#include "graphics/system/ZvmSubRenderNode.h"
#include "graphics/tools/ModelSpacePlane.h"
#include "graphics/tools/ZvmROIBuilders.h"
#include "graphics/tools/ZvmTorvelROI.h"
#include "platform/torvel/MeshPlaneCut.h"
#include "platform/torvel/MeshSO.h"

#include <cmath>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <mutex>

namespace Zenthor {
namespace Graphics {

using KVX::Objects::AutoPtr;

ZvmSliceTool::ZvmSliceTool(IViewport* viewport, SceneItemType type)
    : ZvmModelBasedTool<ISliceTool>(viewport, type, true, true)
{
    mROIBuilder.reset(new ZvmTorvelROIBuilder(viewport->getScene(), false));
    mCut.reset(new qlx::MeshPlaneCut);
    AutoPtr<KVX::Graphics::ZVMRenderNode> model = mScene ? mScene->getMainModelInternal() : nullptr;
    if (model) {
        const Objects::Box<double> box = model->BoundingBox();
        const Objects::Vector3<double> c = box.center();
        mCut->SetPlane(qlx::Frame3f(Wm4::Vector3f(float(c.x), float(c.y), float(c.z)), Wm4::Vector3f(0, 0, 1)));
        FillType(ZvmSliceFillCap);
        CutType(ZvmSliceCutPlane);
    }
}

ZvmSliceTool::~ZvmSliceTool() = default;

void ZvmSliceTool::CutType(const EZvmSliceCutType& type) { mCut->SetCutType(type); }
EZvmSliceCutType ZvmSliceTool::CutType() const { return EZvmSliceCutType(mCut->GetCutType()); }
void ZvmSliceTool::FillType(const EZvmSliceFillType& type) { mCut->SetCutSurfaceFillType(type); }
EZvmSliceFillType ZvmSliceTool::FillType() const { return EZvmSliceFillType(mCut->GetCutSurfaceFillType()); }

Objects::Plane3<float> ZvmSliceTool::modelPlane(KVX::Graphics::ZVMRenderNode* model) const
{
    return ModelSpacePlane(model, mPlane.point(), mPlane.normal());
}

void ZvmSliceTool::BuildROI()
{
    // A run starts from nothing: cells of an earlier run or of a discarded one stay.
    mRemoved.clear();
    if (!mScene || !mROI || mPlane.normal().isZeroLength())
        return;
    AutoPtr<KVX::Graphics::ZVMRenderNode> model = mScene->getMainModelInternal();
    if (!model)
        return;
    const std::vector<AutoPtr<KVX::Graphics::ZvmSubRenderNode>> cells = model->GetSubRenderNodes();
    const Objects::Plane3<float> plane = modelPlane(model.get());
    tbb::concurrent_vector<AutoPtr<KVX::Graphics::ARenderNode>> crossed;
    if (!cells.empty()) {
        tbb::parallel_for(
            tbb::blocked_range<std::size_t>(0, cells.size(), 1),
            [&](const tbb::blocked_range<std::size_t>& range) {
                for (std::size_t i = range.begin(); i != range.end(); ++i) {
                    AutoPtr<KVX::Graphics::ZvmSubRenderNode> cell = cells[i];
                    if (!cell)
                        continue;
                    // The cell's box in the model's space, as the plane is.
                    const int side = Utils::Intersect(cell->LocalBox(), plane);
                    if (side < 0)
                        mRemoved.push_back(AutoPtr<KVX::Graphics::ARenderNode>(cell.get()));
                    else if (side == 0)
                        crossed.push_back(AutoPtr<KVX::Graphics::ARenderNode>(cell.get()));
                }
            },
            tbb::auto_partitioner());
    }
    for (const auto& cell : crossed)
        mROI->AddNode(cell, false, false);
}

bool ZvmSliceTool::InternalDoOperation()
{
    auto* region = dynamic_cast<ZvmTorvelROI*>(mROI.get());
    if (!mScene || !region || !mCut || mPlane.normal().isZeroLength())
        return false;
    AutoPtr<KVX::Graphics::ZVMRenderNode> model = mScene->getMainModelInternal();
    if (!model)
        return false;
    const Objects::Plane3<float> plane = modelPlane(model.get());
    // No crossed cell: the run is the removal of the cells behind the plane, if any.
    if (region->RefNodes().empty())
        return !mRemoved.empty();
    boost::shared_ptr<qlx::GSurface> surface = region->GetMesh();
    tv::MeshSO object;
    object.SetSurface(surface, false);
    mCut->SetSurface(surface);
    try {
        const Objects::Vector3<float> p = plane.point(), n = plane.normal();
        // A frame turns a zero axis into +z: refuse it here.
        const float nl = Wm4::Vector3f(n.x, n.y, n.z).Length();
        if (!(nl > 0.0f) || !std::isfinite(nl))
            return false;
        mCut->SetPlane(qlx::Frame3f(Wm4::Vector3f(p.x, p.y, p.z), Wm4::Vector3f(n.x, n.y, n.z)));
        mCut->SetEnableFastPreview(false);
        if (!mCut->ForceValidate())
            return false;
        object.BeginExternalChange();
        boost::shared_ptr<qlx::SurfaceChange> change(new qlx::SurfaceChange);
        bool changed = false;
        mCut->GetChange(change, changed);
        object.EndExternalChange(change, false, changed);
        return true;
    } catch (...) {
        if (Core::ILogger* logger = Core::Kernel::Instance()->Logger())
            logger->Log(Core::ZvmLogDebug, "src/graphics/tools/zvmslicetool", 103, nullptr, L"Failed to slice model!");
        return false;
    }
}

bool ZvmSliceTool::Commit()
{
    AutoPtr<KVX::Graphics::ZVMRenderNode> model = mScene ? mScene->getMainModelInternal() : nullptr;
    for (const auto& cell : mRemoved) {
        if (!model || !dynamic_cast<KVX::Graphics::ZvmSubRenderNode*>(cell.get()))
            continue;
        AutoPtr<KVX::Graphics::ZvmGroupChangePacket> packet(new KVX::Graphics::ZvmGroupChangePacket(model.get()));
        packet->ChildToRemove(cell.get());
        mScene->changeNode(packet.get(), Models);
    }
    if (!mROI)
        return true;
    // A region without cells has nothing to write back; its commit would report a failure.
    if (!mROI->RefNodes().empty() && !mROI->Commit())
        this->mStatus = StatusCommitFailed;
    mROI->Clear(true);
    return true;
}

namespace {
std::mutex gQueueLock;
ZvmSliceTool::ClipPlaneQueue& clipQueue()
{
    static ZvmSliceTool::ClipPlaneQueue* queue = new ZvmSliceTool::ClipPlaneQueue;
    return *queue;
}
} // namespace

void ZvmSliceTool::SetClipPlaneQueue(ClipPlaneQueue queue)
{
    std::lock_guard<std::mutex> lock(gQueueLock);
    clipQueue() = std::move(queue);
}

void ZvmSliceTool::PreviewSlice(bool on)
{
    if (mPlane.normal().isZeroLength() || !mScene)
        return;
    AutoPtr<KVX::Graphics::ZVMRenderNode> model = mScene->getMainModelInternal();
    if (!model)
        return;
    ClipPlaneQueue queue;
    {
        std::lock_guard<std::mutex> lock(gQueueLock);
        queue = clipQueue();
    }
    if (!queue) {
        if (Core::ILogger* logger = Core::Kernel::Instance()->Logger())
            logger->Log(Core::ZvmLogError, "src/graphics/tools/zvmslicetool", __LINE__, nullptr,
                        L"No clip planes in this renderer: the slice preview is not shown.");
        return;
    }
    ClipPlane plane;
    plane.normal = mPlane.normal().normalize();
    plane.offset = -Objects::Vector3<float>::dot(plane.normal, mPlane.point());
    plane.flags = 1;
    for (const auto& cell : model->GetSubRenderNodes())
        queue(mScene, cell.get(), on ? &plane : nullptr);
}

} // namespace Graphics
} // namespace Zenthor
